// Parcel jobs and commands end to end: a recording CAD application picks, the local web server
// answers like the parcel service from the mosaic, and the drawing is checked afterwards.
#include "KvoGeoportal2.h"
#include "KvoGeoportal2Appl.h"
#include "KvoGeoportalDownloader.h"
#include "ParcelMosaicSupport.h"

#include "AsyncExec.h"
#include "CadClientApplicationIntf.h"
#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"
#include "FakeWaitClock.h"
#include "KeyValueString.h"
#include "LocalWebServer.h"
#include "MessageBus.h"
#include "MessageBusCommon.h"
#include "RecordingCadLink.h"

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <tuple>

using namespace parcelmosaic;

namespace {

// A drawing that takes imported entities into its model space, as the editor's does; told to
// fail, it takes none and says so as the CAD program's drawing does.
class TParcelTestDocument : public CmDocument, public ICadImportStatus
{
public:
    // Set to ctsFailed, this makes ImportEntities drop what it is given. The caller learns of it
    // only by asking LastTransferStatus, since ImportEntities returns nothing.
    TCadTransferStatus ImportStatus = ctsDone;
    QString Raises; // the error an import raises, when not empty
    explicit TParcelTestDocument(TCreateKey aKey) : CmDocument(aKey) {}
    // make_shared needs a public constructor, so TCreateKey is passed through it. Initialize
    // follows as a separate step, once a shared_ptr already owns the document.
    static std::shared_ptr<TParcelTestDocument> Make()
    {
        auto document = std::make_shared<TParcelTestDocument>(TCreateKey{});
        document->Initialize();
        return document;
    }
    TCadTransferStatus LastTransferStatus() const override { return ImportStatus; }
    void ImportEntities(const std::shared_ptr<ICadModelEntities> &aEntities, bool, qint64) override
    {
        // The raise is tested before the status, so a document with both set throws. The "raised"
        // case below relies on this: it sets ctsFailed as well as an error text.
        if (!Raises.isEmpty())
            throw Exception(Raises);
        if (ImportStatus == ctsFailed)
            return;
        // Copies go into the model space, so the caller's collection keeps its own entities.
        for (int i = 0; i < aEntities->Get_Count(); ++i)
            Get_ModelSpace()->AddObj(aEntities->Item(i)->Copy(), true);
    }
};

// Picks answered from queues (an empty queue cancels), prompts recorded.
class TParcelPickApplication : public testsupport::TRecordingCadApplication
{
public:
    // Picks are taken from the front, in the order a test pushed them. A test queues as many as
    // the job should get, and the next request then finds the queue empty and counts as a cancel.
    std::deque<TCadPoint3D> Points;
    std::deque<std::shared_ptr<ICadModelEntity>> Entities;
    std::deque<std::pair<TCadPoint3D, TCadPoint3D>> Rects;
    QStringList Prompts;
    // Counts pick requests of all three kinds, cancelled ones included: two queued points and the
    // cancel after them make 3.
    int Picks = 0;

    bool GetPoint(const QString &, TCadPoint3D &aPoint) override
    {
        ++Picks;
        if (Points.empty())
            return false;
        aPoint = Points.front();
        Points.pop_front();
        return true;
    }
    bool GetEntity(const QString &, std::shared_ptr<ICadModelEntity> &aEntity) override
    {
        ++Picks;
        if (Entities.empty())
            return false;
        aEntity = Entities.front();
        Entities.pop_front();
        return true;
    }
    bool GetRect(const QString &, TCadPoint3D &a, TCadPoint3D &b) override
    {
        ++Picks;
        if (Rects.empty())
            return false;
        // The pair is unpacked straight into the two output references; on a cancel they stay as
        // the caller left them.
        std::tie(a, b) = Rects.front();
        Rects.pop_front();
        return true;
    }
    void Prompt(const QString &aPrompt) override { Prompts << aPrompt; }
};

class TParcelClientApplication : public ICadClientApplication
{
public:
    // Replies to the questions, used front first. When they run out the answer is mrNo, so a
    // command that offers a repeat stops instead of looping on.
    std::deque<int> Answers;
    QStringList Questions;
    int MessageDlg(const QString &Msg, TMsgDlgType, TMsgDlgButtons, int) override
    {
        Questions << Msg;
        if (Answers.empty())
            return mrNo;
        const int a = Answers.front();
        Answers.pop_front();
        return a;
    }
    void AppBringToFront(bool) override {}
    void AppSendToBack(bool) override {}
    void DisableStayOnTop() override {}
    void RestoreStayOnTop() override {}
    bool Get_StayOnTop() override { return false; }
};

// The job's owner in the job tests.
class TParcelJobOwner : public TKvoGeoportal2::ICallback
{
public:
    // Tests wait for this to become 1 and then read the fields below, which JobEnded fills in the
    // same call.
    int Ended = 0;
    // The tests expect 1 when the job got as far as downloading, even if that was cancelled or the
    // drawing took nothing, and 2 when it had no pick or no CAD application.
    int EndCode = 0;
    // Starts at 1, a value no test here expects, so a result that was never stored shows up. The
    // expected ones are 0 for success, -1 for a lost connection, -2 for data errors and -3 for a
    // cancel.
    int RunResult = 1;
    QString Description;
    int CancelAfter = -1; // progress reports before a cancel
    int Reports = 0;
    void JobStarted(TKvoGeoportal2 &) override {}
    void JobEnded(TKvoGeoportal2 &aJob, int &aModalResult) override
    {
        // The result and its text are copied here, while the job is at hand as a reference; the
        // owner keeps no pointer to it. aModalResult is read and left unchanged.
        ++Ended;
        EndCode = aModalResult;
        RunResult = aJob.RunResult();
        Description = aJob.RunResultDescription();
    }
    void JobProgress(int aPosition, int, bool &aContinue) override
    {
        // Reports is compared before it is raised. With CancelAfter = 2 the first two reports see
        // 0 and 1 and go on, the third sees 2 and cancels, as do later ones. Reports with a
        // negative position are neither counted nor used to cancel, and with the default of -1 the
        // counter is not touched.
        if (aPosition >= 0 && CancelAfter >= 0 && Reports++ >= CancelAfter)
            aContinue = false;
    }
};

class KvoGeoportal2Test : public ::testing::Test
{
protected:
    // Swaps the process-wide services for test doubles and keeps the old ones for TearDown. If the
    // web server did not start, the assertion stops here and gtest does not run the test body.
    void SetUp() override
    {
        auto &server = testsupport::LocalWebServer::Instance();
        ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
        server.UseForDownloads();
        fBase = ServeMosaic(QStringLiteral("job"));
        // The old address has to be read before the new one is set, or TearDown would put back the
        // test's own.
        fOldBase = TKvoGeoportalDownloader::ServiceBaseUrl();
        TKvoGeoportalDownloader::SetServiceBaseUrl(fBase);
        // The cache outlives a single test. Parcels left in it could be answered without a request
        // and upset the request counts checked below.
        TKvoGeoportalDownloader::ClearCache();
        fLink = std::make_shared<testsupport::TRecordingCadLink>();
        fApp = std::make_shared<TParcelPickApplication>();
        fApp->ActiveDocument = TParcelTestDocument::Make();
        fLink->Application = fApp;
        fOldLink = SetCadLinkServices(fLink);
        fClient = std::make_shared<TParcelClientApplication>();
        SetCadClientApplication(fClient);
        // From here the waits between retries run on the fake clock, which stands still until
        // PumpUntil advances it.
        fOldClock = SetWaitClock(fClock);
    }
    void TearDown() override
    {
        SetWaitClock(fOldClock);
        SetCadClientApplication(nullptr);
        SetCadLinkServices(fOldLink);
        TKvoGeoportalDownloader::ClearCache();
        TKvoGeoportalDownloader::SetServiceBaseUrl(fOldBase);
        // The progress window handler one test installs captures that test's local variables by
        // reference, so it must not stay set after the test ends.
        TKvoGeoportal2Callback::SetProgressWindow(nullptr);
    }

    // Serves the events (and moves the fake clock on when only its timers are left) until the
    // condition holds.
    bool PumpUntil(const std::function<bool()> &aDone, int aTimeoutMs = 60000)
    {
        return QTest::qWaitFor(
            [&] {
                if (aDone())
                    return true;
                // While background work is pending the clock stays put, so time does not jump
                // ahead during a download. One step of 10000 ms is longer than the longest retry
                // wait, 7000 ms, so a single step covers any of them.
                if (TAsyncExec::PendingCount() == 0 && fClock->ActiveTimers() > 0)
                    fClock->Advance(10000);
                // The condition is not tested again right after the clock moved: the events this
                // set off must be handled first, and that happens before the next call.
                return false;
            },
            aTimeoutMs);
    }
    // Counts logged requests whose path starts with /uldk/. Those to /uldk-gone/ do not match, so
    // the dead server test counts its own. The log adds up over a test, so a second job in it adds
    // to the first one's count.
    static size_t Requests()
    {
        size_t n = 0;
        for (const QJsonObject &r : testsupport::LocalWebServer::Instance().Requests())
            if (r.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/uldk/")))
                ++n;
        return n;
    }
    // Looked up through the application at each call, so it follows a test that puts another
    // document in place.
    std::shared_ptr<ICadModelEntities> ModelSpace() { return fApp->ActiveDocument->Get_ModelSpace(); }
    int CountOnLayer(const QString &aLayer, int aKind)
    {
        int n = 0;
        const auto ms = ModelSpace();
        for (int i = 0; i < ms->Get_Count(); ++i)
            if (ms->Item(i)->Get_LayerName() == aLayer && ms->Item(i)->Get_EntityType() == aKind)
                ++n;
        return n;
    }
    // A parcel already in the drawing: the mosaic cell's outline with its identifier.
    void DrawCell(int i, int j)
    {
        // The corners go round the cell in order. The first is not repeated at the end; Set_Closed
        // supplies the last side.
        const TMosaicPoint a = MosaicVertex(i, j), b = MosaicVertex(i + 1, j), c = MosaicVertex(i + 1, j + 1),
                           d = MosaicVertex(i, j + 1);
        auto poly = ModelSpace()->Add3DPoly(TCadPoint3DArray{{a.X, a.Y, 0}, {b.X, b.Y, 0}, {c.X, c.Y, 0}, {d.X, d.Y, 0}});
        poly->Set_Closed(true);
        poly->Set_LayerName(QStringLiteral("Geoportal_dzialki-granice"));
        // Parcels are numbered row by row from 1, so cell (0, 0) is 1 and cell (1, 0) is 2. The
        // enclave cell and the triangle cell each take up one number more than other cells, so
        // cells after them in this order move up by one for each. The two cells themselves keep
        // the lower number.
        int n = j * kCells + i + 1;
        if (j > kEnclaveCell || (j == kEnclaveCell && i > kEnclaveCell))
            ++n;
        if (j > kTriangleCell || (j == kTriangleCell && i > kTriangleCell))
            ++n;
        // The same keys the job writes on the outlines it draws, cut down to the code and the
        // identifier. The number must agree with the mosaic's, or the cell would carry another
        // parcel's identifier.
        poly->Set_XDataString(QStringLiteral("KOD=GPDZI;id_localid=146518_8.0101.%1").arg(n));
    }
    // Builds the line in a document of its own, so the picked line does not add to the entities
    // counted in the active drawing.
    std::shared_ptr<ICadModelEntity> Polyline(const std::vector<TMosaicPoint> &aPoints)
    {
        auto scratch = CmDocument::Create();
        TCadPoint3DArray v;
        for (const TMosaicPoint &p : aPoints)
            v.push_back({p.X, p.Y, 0});
        return scratch->Get_ModelSpace()->Add3DPoly(v);
    }

    QString fBase, fOldBase;
    std::shared_ptr<testsupport::TRecordingCadLink> fLink;
    std::shared_ptr<ICadLinkServices> fOldLink;
    std::shared_ptr<TParcelPickApplication> fApp;
    std::shared_ptr<TParcelClientApplication> fClient;
    // gtest builds a new fixture object for each test, so every test gets a fake clock of its own.
    std::shared_ptr<TFakeWaitClock> fClock = std::make_shared<TFakeWaitClock>();
    std::shared_ptr<IWaitClock> fOldClock;
};

// One layer for each entity drawn per parcel: the outline, the text with the full identifier and
// the text with the parcel number alone.
const QString kBoundaries = QStringLiteral("Geoportal_dzialki-granice");
const QString kIds = QStringLiteral("Geoportal_dzialki-ID");
const QString kNumbers = QStringLiteral("Geoportal_dzialki-numery");

} // namespace

TEST_F(KvoGeoportal2Test, PointDrawsTheParcelWithAttributesAndLabels)
{
    const TMosaicPoint p = MosaicCellPoint(2, 7);
    fApp->Points.push_back({p.X, p.Y, 0});
    auto owner = std::make_shared<TParcelJobOwner>();
    // The call starts the job and takes the pick from the queue; the download then needs the event
    // loop, so the end has to be pumped for.
    TKvoGeoportal2::DzialkaWpunkcie(owner, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return owner->Ended == 1; }));
    EXPECT_EQ(owner->EndCode, 1);
    EXPECT_EQ(owner->RunResult, 0);
    EXPECT_EQ(owner->Description, QStringLiteral("Zakończono. Wczytano 1 działek. "));
    EXPECT_EQ(Requests(), 1u);
    const auto ms = ModelSpace();
    // Three entities for one parcel, read by index below, so the test also fixes their order:
    // outline, identifier, number.
    ASSERT_EQ(ms->Get_Count(), 3);
    auto outline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(ms->Item(0));
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->Get_LayerName(), kBoundaries);
    EXPECT_TRUE(outline->Get_Closed());
    EXPECT_EQ(outline->Get_VertexCount(), 4);
    // The whole string is compared, so the order of the keys counts as well as their values.
    EXPECT_EQ(outline->Get_XDataString(),
              QStringLiteral("KOD=GPDZI;id_localid=146518_8.0101.103;label=103;NAZWA_WOJ=mazowieckie;"
                             "NAZWA_POWIATU=warszawski zachodni;NAZWA_GMINY=Łomianki;NAZWA_OBREBU=Łomianki;NUMER_DZIALKI=103"));
    auto id = std::dynamic_pointer_cast<ICadModelTextEntity>(ms->Item(1));
    auto number = std::dynamic_pointer_cast<ICadModelTextEntity>(ms->Item(2));
    ASSERT_TRUE(id && number);
    EXPECT_EQ(id->Get_TextString(), QStringLiteral("146518_8.0101.103"));
    EXPECT_EQ(id->Get_LayerName(), kIds);
    EXPECT_EQ(id->Get_Alignment(), 7);
    EXPECT_DOUBLE_EQ(id->Get_Height(), 0.5);
    EXPECT_EQ(number->Get_TextString(), QStringLiteral("103"));
    EXPECT_EQ(number->Get_LayerName(), kNumbers);
    EXPECT_EQ(number->Get_Alignment(), 13);
    EXPECT_DOUBLE_EQ(number->Get_Height(), 2.5);
    EXPECT_TRUE(fApp->Prompts.contains(QStringLiteral("Zakończono. Wczytano 1 działek. ")));
    EXPECT_EQ(fApp->Prompts.last(), QStringLiteral("zakończone"));
    // Waited for instead of checked at once, because the job may still be counted just after it
    // told its owner that it ended.
    EXPECT_TRUE(PumpUntil([] { return TKvoGeoportal2::LiveJobs() == 0; }));
}

TEST_F(KvoGeoportal2Test, PointInADrawnParcelSendsNothing)
{
    // The picked point lies inside this outline. The job still ends as a finished run, with 0
    // parcels read, and the model space keeps just this one entity.
    DrawCell(4, 4);
    const TMosaicPoint p = MosaicCellPoint(4, 4);
    fApp->Points.push_back({p.X, p.Y, 0});
    auto owner = std::make_shared<TParcelJobOwner>();
    TKvoGeoportal2::DzialkaWpunkcie(owner, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return owner->Ended == 1; }));
    EXPECT_EQ(owner->Description, QStringLiteral("Zakończono. Wczytano 0 działek. "));
    EXPECT_EQ(Requests(), 0u);
    EXPECT_EQ(ModelSpace()->Get_Count(), 1);
}

TEST_F(KvoGeoportal2Test, LineThroughFiveParcelsTwoDrawn)
{
    DrawCell(2, 8);
    DrawCell(4, 8);
    // The line runs along row 8 from cell 1 to cell 5. Cells 2 and 4 are drawn already, which
    // leaves 1, 3 and 5: three requests.
    fApp->Entities.push_back(Polyline({MosaicCellPoint(1, 8), MosaicCellPoint(5, 8)}));
    auto owner = std::make_shared<TParcelJobOwner>();
    TKvoGeoportal2::DzialkaNaLinii(owner, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return owner->Ended == 1; }));
    EXPECT_EQ(Requests(), 3u);
    EXPECT_EQ(CountOnLayer(kBoundaries, cmePolyline), 2 + 3);
    // Three new parcels with two texts each make 6. The cells drawn beforehand have an outline but
    // no texts, so they add nothing here.
    EXPECT_EQ(CountOnLayer(kIds, cmeText) + CountOnLayer(kNumbers, cmeText), 6);
    // Looked for among the prompts, not in the owner's description, because the job goes on to ask
    // for another line before it ends.
    EXPECT_TRUE(fApp->Prompts.contains(QStringLiteral("Zakończono. Wczytano 3 działek. ")));
    EXPECT_EQ(fApp->Picks, 2); // the line, then the next pick that was cancelled
    EXPECT_EQ(owner->EndCode, 1);
}

// Parcels downloaded but not taken by the drawing are not reported read, and the job does not
// ask for the next line as after a run done in full. A transfer that raises ends the job all the
// same, its error said.
TEST_F(KvoGeoportal2Test, ParcelsTheDrawingDidNotTakeAreNotReportedRead)
{
    const struct {
        const char *Name;
        QString Raises;
        QString Told;
    } cases[] = {
        {"failed", QString(), QStringLiteral("Nie narysowano pobranych działek. ")},
        {"raised", QStringLiteral("Program CAD nie odpowiada."),
         QStringLiteral("Nie narysowano pobranych działek. Program CAD nie odpowiada.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Both cases run in one fixture, so the document, the prompts, the pick count, the request
        // log and the cache are reset by hand. With the cache left filled, the second case would
        // find its parcels there, as it picks the same line.
        fApp->ActiveDocument = TParcelTestDocument::Make();
        fApp->Prompts.clear();
        fApp->Picks = 0;
        testsupport::LocalWebServer::Instance().ClearLog();
        TKvoGeoportalDownloader::ClearCache();
        // Added straight to the model space, not through ImportEntities, so the failing import set
        // up below has no bearing on it.
        DrawCell(2, 8);
        const auto document = std::dynamic_pointer_cast<TParcelTestDocument>(fApp->ActiveDocument);
        document->ImportStatus = ctsFailed;
        document->Raises = c.Raises;
        // Cells 1 to 3 with cell 2 drawn, so two parcels are downloaded. Afterwards the model
        // space still holds only the cell drawn by the test.
        fApp->Entities.push_back(Polyline({MosaicCellPoint(1, 8), MosaicCellPoint(3, 8)}));
        auto owner = std::make_shared<TParcelJobOwner>();
        TKvoGeoportal2::DzialkaNaLinii(owner, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return owner->Ended == 1; }));
        EXPECT_EQ(Requests(), 2u);
        EXPECT_EQ(ModelSpace()->Get_Count(), 1);
        EXPECT_EQ(owner->Description, c.Told);
        EXPECT_TRUE(fApp->Prompts.filter(QStringLiteral("Wczytano")).isEmpty()) << qPrintable(fApp->Prompts.join('|'));
        EXPECT_TRUE(fApp->Prompts.contains(c.Told));
        // One pick and no second: after a failed transfer the job ends, where the run above went
        // on to ask for the next line.
        EXPECT_EQ(fApp->Picks, 1);
        EXPECT_EQ(owner->EndCode, 1);
        // The job must be gone before the next case replaces the active document.
        EXPECT_TRUE(PumpUntil([] { return TKvoGeoportal2::LiveJobs() == 0; }));
    }
}

TEST_F(KvoGeoportal2Test, TriangleAndEnclaveAreDrawn)
{
    const TMosaicPoint t = MosaicCellPoint(kTriangleCell, kTriangleCell);
    fApp->Points.push_back({t.X, t.Y, 0});
    auto owner = std::make_shared<TParcelJobOwner>();
    TKvoGeoportal2::DzialkaWpunkcie(owner, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return owner->Ended == 1; }));
    ASSERT_EQ(CountOnLayer(kBoundaries, cmePolyline), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelPolylineEntity>(ModelSpace()->Item(0))->Get_VertexCount(), 3);

    // A rectangle around the enclave's cell: the parcel and its enclave, each once.
    const TMosaicRing hole = MosaicEnclaveRing();
    // Two opposite corners of the enclave, moved out by 1.5 on each side, so the rectangle also
    // reaches into the parcel around it.
    fApp->Rects.push_back({{hole[0].X - 1.5, hole[0].Y - 1.5, 0}, {hole[2].X + 1.5, hole[2].Y + 1.5, 0}});
    auto area = std::make_shared<TParcelJobOwner>();
    TKvoGeoportal2::DzialkaProstokat(area, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return area->Ended == 1; }));
    EXPECT_EQ(area->Description, QStringLiteral("Zakończono. Wczytano 2 działek. "));
    // The triangle from the first job and the two parcels of this one. The requests add up the
    // same way, 1 + 2.
    EXPECT_EQ(CountOnLayer(kBoundaries, cmePolyline), 3);
    EXPECT_EQ(Requests(), 3u);
}

TEST_F(KvoGeoportal2Test, DeadServerIsRetriedTwentyTimesThenReported)
{
    auto &server = testsupport::LocalWebServer::Instance();
    TKvoGeoportalDownloader::SetServiceBaseUrl(server.HttpUrl(QStringLiteral("/uldk-gone/")));
    const TMosaicPoint p = MosaicCellPoint(1, 1);
    // How many requests one failed download makes (the download roads tried in turn).
    EXPECT_EQ(TKvoGeoportalDownloader::GetParcelAtPoint(p.X, p.Y, QString(), nullptr), -1);
    // Measured, not assumed, so the count below holds however many roads one download tries.
    const size_t perDownload = server.Requests().size();
    ASSERT_GE(perDownload, 1u);
    // The trial download above must not be counted with the job's own requests.
    server.ClearLog();
    fApp->Points.push_back({p.X, p.Y, 0});
    auto owner = std::make_shared<TParcelJobOwner>();
    const qint64 start = fClock->NowMs();
    TKvoGeoportal2::DzialkaWpunkcie(owner, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return owner->Ended == 1; }));
    EXPECT_EQ(owner->RunResult, -1);
    EXPECT_EQ(owner->Description, QStringLiteral("Problem z połączeniem internetowym. Wczytano 0 działek. "));
    size_t gone = 0;
    // startsWith gives a bool, which adds 1 for a matching path and 0 for any other.
    for (const QJsonObject &r : testsupport::LocalWebServer::Instance().Requests())
        gone += r.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/uldk-gone/"));
    EXPECT_EQ(gone, 21 * perDownload); // the first try and 20 retries
    // 1300 + 1600 + ... + 7000 ms passed on the fake clock, not on the real one.
    EXPECT_GE(fClock->NowMs() - start, 83000);
}

TEST_F(KvoGeoportal2Test, CancelEndsTheRunAndDrawsNothing)
{
    const TMosaicPoint a = MosaicVertex(0, 0), c = MosaicVertex(3, 3);
    // The rectangle covers 3 by 3 cells, drawn in by 0.5 to stay off the neighbours. That gives
    // the job several parcels to fetch, so the cancel at the third report comes before it is
    // through.
    fApp->Rects.push_back({{a.X + 0.5, a.Y + 0.5, 0}, {c.X - 0.5, c.Y - 0.5, 0}});
    auto owner = std::make_shared<TParcelJobOwner>();
    owner->CancelAfter = 2;
    TKvoGeoportal2::DzialkaProstokat(owner, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return owner->Ended == 1; }));
    EXPECT_EQ(owner->RunResult, -3);
    EXPECT_EQ(owner->Description, QStringLiteral("Przerwano pobieranie działek. "));
    EXPECT_EQ(owner->EndCode, 1);
    // The model space stays empty even if some parcels had arrived before the cancel.
    EXPECT_EQ(ModelSpace()->Get_Count(), 0);
}

TEST_F(KvoGeoportal2Test, WithoutCadOrPickTheJobEndsWithCodeTwo)
{
    auto owner = std::make_shared<TParcelJobOwner>();
    TKvoGeoportal2::DzialkaWpunkcie(owner, nullptr); // no point to pick
    // Checked without pumping: a job with nothing to work on must report its end before the
    // starting call returns.
    EXPECT_EQ(owner->Ended, 1);
    EXPECT_EQ(owner->EndCode, 2);
    EXPECT_EQ(owner->Description, QStringLiteral("Nie wskazano punktu"));
    // With no application there is nothing to ask for a line, and the job ends with the same code
    // as for a cancelled pick.
    fLink->Application = nullptr;
    auto none = std::make_shared<TParcelJobOwner>();
    TKvoGeoportal2::DzialkaNaLinii(none, nullptr);
    EXPECT_EQ(none->Ended, 1);
    EXPECT_EQ(none->EndCode, 2);
    EXPECT_TRUE(PumpUntil([] { return TKvoGeoportal2::LiveJobs() == 0; }));
}

TEST_F(KvoGeoportal2Test, PointCommandAsksAgainUntilThePickIsCancelled)
{
    for (int i : {1, 2})
        fApp->Points.push_back({MosaicCellPoint(i, 10).X, MosaicCellPoint(i, 10).Y, 0});
    // Unlike the job calls above, the command returns only when all is done, so nothing is pumped
    // here. Two points are served and the third request finds the queue empty; the 2 returned is
    // the code of that cancelled pick.
    EXPECT_EQ(TKvoGeoportal2Callback::DzialkaWpunkcie(QStringLiteral("Pobierz działkę z GUGiK ULDK")), 2);
    EXPECT_EQ(fApp->Picks, 3);
    EXPECT_EQ(Requests(), 2u);
    EXPECT_TRUE(fClient->Questions.isEmpty());
}

TEST_F(KvoGeoportal2Test, ErrorsOfferARepeatAtTheSamePlaceInItsOwnWindow)
{
    // The service answers with an error status.
    auto &server = testsupport::LocalWebServer::Instance();
    QDir().mkpath(server.Dir() + QStringLiteral("/site"));
    // Left empty, so the address /uldk/broken/ has no parcel to offer for any point.
    QFile bad(server.Dir() + QStringLiteral("/site/uldk-broken.txt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.close();
    TKvoGeoportalDownloader::SetServiceBaseUrl(server.HttpUrl(QStringLiteral("/uldk/broken/")));
    int windows = 0;
    // Stands in for the progress window: it runs the work, waits for the message that closes the
    // window and returns the code carried by it.
    TKvoGeoportal2Callback::SetProgressWindow([&](const QString &aCaption, const QString &aMessage, std::function<void()> aWork) {
        ++windows;
        EXPECT_EQ(aCaption, QStringLiteral("Proszę czekać..."));
        EXPECT_EQ(aMessage, QStringLiteral("Pobieranie działek z GUGiK ULDK"));
        int result = 0;
        QEventLoop loop;
        // Subscribed before the work starts, since the closing message may come while aWork is
        // still running.
        const quintptr handle = GetMessageBus().Subscribe<TMSB_ProgressBar *>(
            MSB_PROGRESS_BAR_CHANNEL, [&](TMSB_ProgressBar *const &m) {
                EXPECT_EQ(m->Title(), QStringLiteral("Pobierz"));
                if (m->CloseWindow()) {
                    result = int(m->CloseWindow());
                    loop.quit();
                }
            });
        aWork();
        // If the message came during aWork, the loop was not running yet and its quit had no
        // effect. Entering the loop now would wait for a message already delivered.
        if (!result)
            loop.exec();
        // The subscriber refers to the local loop and result, so it has to go before they do.
        GetMessageBus().Unsubscribe(handle);
        return result;
    });
    const TMosaicPoint p = MosaicCellPoint(6, 6);
    fApp->Points.push_back({p.X, p.Y, 0});
    // Yes to the first offer and no to the second: two runs, two windows and two questions.
    fClient->Answers = {mrYes, mrNo};
    EXPECT_EQ(TKvoGeoportal2Callback::DzialkaWpunkcie(QStringLiteral("Pobierz")), 1);
    EXPECT_EQ(windows, 2);
    ASSERT_EQ(fClient->Questions.size(), 2);
    EXPECT_EQ(fClient->Questions[0], TKvoGeoportal2Callback::RepeatQuestion());
    EXPECT_EQ(fApp->Picks, 1); // the repeat needs no pick
    size_t asked = 0;
    QString xy;
    for (const QJsonObject &r : server.Requests())
        if (r.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/uldk/broken/"))) {
            ++asked;
            const QString path = r.value(QStringLiteral("path")).toString();
            // Each path is compared with the one before it. The first has none to compare with, as
            // xy is still empty.
            if (!xy.isEmpty()) {
                EXPECT_EQ(path, xy); // the same place
            }
            xy = path;
        }
    // One request per run: an error answer is not retried by itself as a lost connection is, but
    // only when the user agrees.
    EXPECT_EQ(asked, 2u);
}

TEST_F(KvoGeoportal2Test, WholeMosaicByAreaSavedAsDxfReadByGdal)
{
    const TMosaicPoint a = MosaicVertex(0, 0), c = MosaicVertex(kCells, kCells);
    // Drawn in by 0.05 so the rectangle stays within the mosaic's outer edge and still reaches
    // into the cells along it.
    fApp->Rects.push_back({{a.X + 0.05, a.Y + 0.05, 0}, {c.X - 0.05, c.Y - 0.05, 0}});
    auto owner = std::make_shared<TParcelJobOwner>();
    TKvoGeoportal2::DzialkaProstokat(owner, nullptr);
    // A longer limit than the default, as the job sends one request for each parcel of the mosaic.
    ASSERT_TRUE(PumpUntil([&] { return owner->Ended == 1; }, 240000));
    const int parcels = int(MosaicParcels().size());
    EXPECT_EQ(owner->Description, QStringLiteral("Zakończono. Wczytano %1 działek. ").arg(parcels));
    EXPECT_EQ(Requests(), size_t(parcels));
    EXPECT_EQ(CountOnLayer(kBoundaries, cmePolyline), parcels);

    const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
    // Only the DXF part depends on this tool. The checks on the job above have run by now and a
    // failure there still counts.
    if (ogrinfo.isEmpty())
        GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("działki.dxf"));
    TCadModelDxfWriter writer(fApp->ActiveDocument);
    ASSERT_TRUE(writer.WriteFile(file));
    // GDAL reads the outlines and the numbers back: one of each per parcel.
    for (const QString &layer : {kBoundaries, kNumbers}) {
        QProcess gdal;
        gdal.start(ogrinfo, {QStringLiteral("-ro"), QStringLiteral("-q"), file, QStringLiteral("-sql"),
                             QStringLiteral("SELECT COUNT(*) FROM entities WHERE Layer = '%1'").arg(layer)});
        ASSERT_TRUE(gdal.waitForFinished(60000));
        const QString out = QString::fromUtf8(gdal.readAllStandardOutput());
        // The count must equal the number of parcels, so a lost outline or number and a doubled
        // one both fail.
        EXPECT_TRUE(out.contains(QStringLiteral("COUNT_* (Integer) = %1").arg(parcels)))
            << qPrintable(layer) << qPrintable(out) << gdal.readAllStandardError().constData();
    }
}

TEST_F(KvoGeoportal2Test, AreaRunWithErrorsDrawsWhatArrivedAndSaysWhatFailed)
{
    // The service lacks the parcel of cell (1, 0): its grid points are answered with an error.
    auto &server = testsupport::LocalWebServer::Instance();
    QFile holey(server.Dir() + QStringLiteral("/site/uldk-holey.txt"));
    ASSERT_TRUE(holey.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // One line per parcel with seven fields between bars: the outline as hex, the identifier, four
    // left empty and the number. Leaving out number 2 makes the hole at cell (1, 0).
    for (const TMosaicParcel &p : MosaicParcels())
        if (p.Number != QStringLiteral("2"))
            holey.write((MosaicEwkbHex(p.Rings) + QLatin1Char('|') + p.Id + QStringLiteral("|||||") + p.Number +
                         QLatin1Char('\n'))
                            .toUtf8());
    // Closing writes out what is still buffered, so the server finds the complete list when the
    // job starts.
    holey.close();
    TKvoGeoportalDownloader::SetServiceBaseUrl(server.HttpUrl(QStringLiteral("/uldk/holey/")));
    const TMosaicPoint a = MosaicCellPoint(0, 0), b = MosaicCellPoint(1, 0);
    // Spans the two neighbouring cells, of which the service knows only the first.
    fApp->Rects.push_back({{a.X - 3.2, a.Y - 3.2, 0}, {b.X + 3.2, b.Y + 3.2, 0}});
    auto owner = std::make_shared<TParcelJobOwner>();
    TKvoGeoportal2::DzialkaProstokat(owner, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return owner->Ended == 1; }));
    EXPECT_EQ(owner->RunResult, -2);
    // Only the start of the text is compared; what follows the last word, about the places that
    // failed, is left open. The two spaces after the first sentence are part of the expected text.
    EXPECT_TRUE(owner->Description.startsWith(QStringLiteral("Usługa GUGiK zwróciła błąd danych.  Wczytano 1 działek. Nie pobrano "
                                                             "działek w ")))
        << qPrintable(owner->Description);
    // The parcel that arrived is drawn all the same.
    EXPECT_EQ(CountOnLayer(kBoundaries, cmePolyline), 1);
}
