// The blocking parcel chain on the main thread against a parcel service that holds the
// connection: the user's stop (the download wait window's "Przerwij") ends the request at once as
// a cancel (-3), also in the middle of a line walk, and a service that keeps holding gives up on
// the program's clock as a connection failure, which the walk tries again after its pause.
#include "UldkServiceDzialki.h"
#include "KvoGeoportalDownloader.h"

#include "CadModelImpl.h"
#include "FakeWaitClock.h"
#include "LocalWebServer.h"
#include "MessageBus.h"
#include "MessageBusCommon.h"
#include "RvxInetTools.h"
#include "WaitClock.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class UldkDownloadStopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Error().isEmpty()) << qPrintable(Server.Error());
        Server.UseForDownloads();
        fOldBase = TKvoGeoportalDownloader::ServiceBaseUrl();
        TKvoGeoportalDownloader::SetServiceBaseUrl(Server.HttpsUrl(QStringLiteral("/fault/hold/uldk/")));
        TKvoGeoportalDownloader::ClearCache();
        fClock->OnSleep = [this](qint64) {
            ++Passes;
            if (OnPass)
                OnPass();
        };
        fOldClock = SetWaitClock(fClock);
        fDrawing = std::make_shared<CmEntities>();
        fHandle = GetMessageBus().Subscribe<TMSB_ICadModelEntitiesWraper *>(
            MSB_CAD_MODEL_ENTITIES_CHANNEL,
            [this](TMSB_ICadModelEntitiesWraper *const &aRequest) { aRequest->SetCadModelEntities(fDrawing); });
    }
    void TearDown() override
    {
        GetMessageBus().Unsubscribe(fHandle);
        SetWaitClock(fOldClock);
        TKvoGeoportalDownloader::ClearCache();
        TKvoGeoportalDownloader::SetServiceBaseUrl(fOldBase);
    }

    testsupport::LocalWebServer &Server = testsupport::LocalWebServer::Instance();
    std::shared_ptr<TFakeWaitClock> fClock = std::make_shared<TFakeWaitClock>();
    std::shared_ptr<IWaitClock> fOldClock;
    QString fOldBase;
    std::shared_ptr<CmEntities> fDrawing;
    quintptr fHandle = 0;
    std::function<void()> OnPass;
    int Passes = 0;
};

TEST_F(UldkDownloadStopTest, TheUsersStopEndsAHeldRequestAsACancel)
{
    QElapsedTimer sinceStop;
    OnPass = [&] {
        if (Passes == 3) {
            sinceStop.start();
            CancelDownload();
        }
    };
    bool delivered = false;
    const int code = TKvoGeoportalDownloader::GetParcelAtPoint(
        500000, 600000, QString(), [&](const QStringList &, const TPointList &, const TPointLists *) { delivered = true; });
    EXPECT_EQ(code, TKvoGeoportalDownloader::ResultCanceled);
    EXPECT_FALSE(delivered);
    EXPECT_LT(sinceStop.elapsed(), 1000);

    // In a line walk: the stop ends the walk as cancelled, without the retries.
    Passes = 0;
    TPointList line;
    line.AddPoint(600000, 500000, 0);
    line.AddPoint(600000, 500050, 0);
    TUldkServiceDzialki walk;
    auto model = std::make_shared<CmEntities>();
    const qint64 start = fClock->Now;
    EXPECT_EQ(walk.RunOnLine(model, line, nullptr), TUldkServiceDzialki::ResultCanceled);
    EXPECT_EQ(fClock->Now, start) << "no retry pause after a stop";
    EXPECT_EQ(model->Get_Count(), 0);
}

TEST_F(UldkDownloadStopTest, AHeldRequestGivesUpOnTheProgramsClock)
{
    OnPass = [&] { fClock->Now += 1000; };
    const qint64 start = fClock->Now;
    const int code = TKvoGeoportalDownloader::GetParcelAtPoint(500000, 600000, QString(), {});
    EXPECT_EQ(code, TKvoGeoportalDownloader::ResultDownloadFailed);
    EXPECT_EQ(LastDownloadEnd(), TDownloadEnd::TimedOut);
    EXPECT_GE(fClock->Now - start, DownloadStallTimeoutMs);
    EXPECT_LT(fClock->Now - start, DownloadStallTimeoutMs + 5000);
}

} // namespace
