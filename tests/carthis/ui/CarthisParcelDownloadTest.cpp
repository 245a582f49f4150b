// "Pobierz działkę z GUGiK ULDK" from its menu item, as a user meets it: the command opens the
// program's progress window ("Proszę czekać...") and asks for a point in the editor while that
// window is open. The clicks and keys come through the window system, as the user's do, so a
// modal window that held them back would show here as a pick that never gets its click. The
// parcel service is the local web server answering from the parcel mosaic. The CAD link's wait
// window lets a pick through in the same way.
#include "CarthisWindowsTestSupport.h"
#include "KvoGeoportal2.h"
#include "KvoGeoportalDownloader.h"
#include "LocalWebServer.h"
#include "ParcelMosaicSupport.h"
#include "ProgressBarF.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "WaitFrm.h"

#include <QFile>
#include <QJsonObject>
#include <QMetaObject>
#include <QPushButton>
#include <QUrlQuery>

#include <cmath>

using carthistest::TCarthisWindowsTest;
using namespace parcelmosaic;

namespace {

const QString kPickPrompt = QStringLiteral("Wskaż punkt pobrania działki:");

class CarthisParcelDownloadTest : public TCarthisWindowsTest
{
protected:
    void SetUp() override
    {
        TCarthisWindowsTest::SetUp();
        if (HasFatalFailure())
            return;
        auto &server = testsupport::LocalWebServer::Instance();
        ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
        server.UseForDownloads();
        const QString base = ServeMosaic(QStringLiteral("editor"));
        ASSERT_FALSE(base.isEmpty());
        fOldBase = TKvoGeoportalDownloader::ServiceBaseUrl();
        TKvoGeoportalDownloader::SetServiceBaseUrl(base);
        TKvoGeoportalDownloader::ClearCache();
    }
    void TearDown() override
    {
        TKvoGeoportalDownloader::ClearCache();
        TKvoGeoportalDownloader::SetServiceBaseUrl(fOldBase);
        TCarthisWindowsTest::TearDown();
    }

    // The editor shows the mosaic's cell at ten pixels a metre.
    TMosaicPoint ShowCell(int i, int j)
    {
        const TMosaicPoint p = MosaicCellPoint(i, j);
        ShowDrawingAround({p.X, p.Y, 0}, 0.1);
        return p;
    }
    // The points the parcel requests asked for, in their order.
    static std::vector<TMosaicPoint> RequestedPoints()
    {
        std::vector<TMosaicPoint> points;
        for (const QJsonObject &r : testsupport::LocalWebServer::Instance().Requests()) {
            const QString path = r.value(QStringLiteral("path")).toString();
            if (!path.startsWith(QStringLiteral("/uldk/editor/")))
                continue;
            const QStringList xy =
                QUrlQuery(path.section(QLatin1Char('?'), 1)).queryItemValue(QStringLiteral("xy")).split(QLatin1Char(','));
            points.push_back({xy.value(0).toDouble(), xy.value(1).toDouble()});
        }
        return points;
    }
    static TfrmProgressBar *ProgressWindow()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *progress = qobject_cast<TfrmProgressBar *>(window); progress && progress->isVisible())
                return progress;
        return nullptr;
    }
    std::vector<std::shared_ptr<ICadModelEntity>> OnLayer(const QString &aLayer)
    {
        std::vector<std::shared_ptr<ICadModelEntity>> found;
        const auto ms = ModelSpace();
        for (int i = 0; i < ms->Get_Count(); ++i)
            if (ms->Item(i)->Get_LayerName() == aLayer)
                found.push_back(ms->Item(i));
        return found;
    }
    // The command's end: no window left open, the job gone.
    void ExpectCommandEnded()
    {
        EXPECT_EQ(ProgressWindow(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // The ended job goes once the events queued at its end are served (no time passes).
        for (int pass = 0; pass < 100 && TKvoGeoportal2::LiveJobs() > 0; ++pass)
            QCoreApplication::processEvents();
        EXPECT_EQ(TKvoGeoportal2::LiveJobs(), 0);
    }

    QString fOldBase;
};

// A click in the editor while "Proszę czekać..." is open asks the service for the clicked point
// and draws the parcel there: its outline with the parcel's attributes, its two labels. The
// command then asks for the next point; Escape ends it.
TEST_F(CarthisParcelDownloadTest, ParcelAtTheClickedPointIsDrawnIntoTheEditor)
{
    const TMosaicPoint p = ShowCell(2, 7);
    bool openAtPick = false, modalAtPick = true;
    Input->Then([&] {
        // The progress window is open around the pick, and lets the click through.
        openAtPick = ProgressWindow() != nullptr;
        modalAtPick = openAtPick && ProgressWindow()->isModal();
    });
    Input->UserClick(p.X, p.Y);
    Input->UserKey(Qt::Key_Escape);
    Trigger("MenuItemGUGiKToolsDownloadingPlot");

    EXPECT_TRUE(Input->Done());
    EXPECT_EQ(Input->Stuck, 0);
    EXPECT_TRUE(openAtPick);
    EXPECT_FALSE(modalAtPick);
    ASSERT_GE(Input->Prompts.size(), 2);
    EXPECT_TRUE(Input->Prompts[1].endsWith(kPickPrompt)) << qPrintable(Input->Prompts[1]);
    EXPECT_TRUE(Input->Prompts.last().endsWith(kPickPrompt)) << qPrintable(Input->Prompts.last());

    // One request, for the point clicked (a pixel is a tenth of a metre).
    const std::vector<TMosaicPoint> asked = RequestedPoints();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NEAR(asked[0].X, p.X, 0.1);
    EXPECT_NEAR(asked[0].Y, p.Y, 0.1);

    const auto outlines = OnLayer(QStringLiteral("Geoportal_dzialki-granice"));
    ASSERT_EQ(outlines.size(), 1u);
    const auto outline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(outlines[0]);
    ASSERT_TRUE(outline);
    EXPECT_TRUE(outline->Get_Closed());
    ASSERT_EQ(outline->Get_VertexCount(), 4);
    const TMosaicPoint corners[] = {MosaicVertex(2, 7), MosaicVertex(3, 7), MosaicVertex(3, 8), MosaicVertex(2, 8)};
    for (int v = 0; v < 4; ++v) {
        EXPECT_NEAR(outline->Get_Vertex(v).X, corners[v].X, 1e-6) << v;
        EXPECT_NEAR(outline->Get_Vertex(v).Y, corners[v].Y, 1e-6) << v;
    }
    EXPECT_EQ(outline->Get_XDataString(),
              QStringLiteral("KOD=GPDZI;id_localid=146518_8.0101.103;label=103;NAZWA_WOJ=mazowieckie;"
                             "NAZWA_POWIATU=warszawski zachodni;NAZWA_GMINY=Łomianki;NAZWA_OBREBU=Łomianki;NUMER_DZIALKI=103"));
    const auto ids = OnLayer(QStringLiteral("Geoportal_dzialki-ID"));
    const auto numbers = OnLayer(QStringLiteral("Geoportal_dzialki-numery"));
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_EQ(numbers.size(), 1u);
    const auto id = std::dynamic_pointer_cast<ICadModelTextEntity>(ids[0]);
    const auto number = std::dynamic_pointer_cast<ICadModelTextEntity>(numbers[0]);
    ASSERT_TRUE(id && number);
    EXPECT_EQ(id->Get_TextString(), QStringLiteral("146518_8.0101.103"));
    EXPECT_EQ(number->Get_TextString(), QStringLiteral("103"));
    EXPECT_EQ(ModelSpace()->Get_Count(), 3);
    ExpectCommandEnded();
    uitest::SaveScreenshot(Editor, QStringLiteral("CarthisParcelDownload-drawn"));
}

// Escape in the editor, "Przerwij" on the progress window and Escape on that window each end the
// pick and the command at once: no request, nothing drawn, no window left. The command then
// starts again and draws.
TEST_F(CarthisParcelDownloadTest, StopDuringThePickEndsTheCommandAndItStartsAgain)
{
    struct Case
    {
        const char *Way;
        int Cell;
        std::function<void(carthistest::TEditorInputPlayer &)> Stop;
    };
    const Case cases[] = {
        {"Escape in the editor", 1, [](carthistest::TEditorInputPlayer &aInput) { aInput.UserKey(Qt::Key_Escape); }},
        {"Przerwij", 4,
         [](carthistest::TEditorInputPlayer &aInput) {
             aInput.Then([] {
                 TfrmProgressBar *window = ProgressWindow();
                 ASSERT_TRUE(window);
                 QPushButton *stop = window->btnCancel;
                 EXPECT_EQ(stop->text(), QStringLiteral("Przerwij"));
                 QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                   stop->mapTo(window, stop->rect().center()));
             });
         }},
        {"Escape on the progress window", 9,
         [](carthistest::TEditorInputPlayer &aInput) {
             aInput.Then([] {
                 TfrmProgressBar *window = ProgressWindow();
                 ASSERT_TRUE(window);
                 QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
             });
         }},
    };
    int drawn = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Way);
        testsupport::LocalWebServer::Instance().ClearLog();
        const TMosaicPoint p = ShowCell(c.Cell, c.Cell);
        c.Stop(*Input);
        Trigger("MenuItemGUGiKToolsDownloadingPlot");
        EXPECT_TRUE(Input->Done());
        EXPECT_EQ(Input->Stuck, 0);
        EXPECT_TRUE(RequestedPoints().empty());
        EXPECT_EQ(ModelSpace()->Get_Count(), drawn);
        ExpectCommandEnded();

        // Started again, it takes its click.
        Input->UserClick(p.X, p.Y);
        Input->UserKey(Qt::Key_Escape);
        Trigger("MenuItemGUGiKToolsDownloadingPlot");
        EXPECT_TRUE(Input->Done());
        EXPECT_EQ(Input->Stuck, 0);
        EXPECT_EQ(RequestedPoints().size(), 1u);
        drawn += 3;
        EXPECT_EQ(ModelSpace()->Get_Count(), drawn);
        EXPECT_EQ(OnLayer(QStringLiteral("Geoportal_dzialki-granice")).size(), size_t(drawn / 3));
        ExpectCommandEnded();
    }
}

// The CAD link's wait window (waiting for the CAD program's answer, the CAD host's among them)
// lets a pick through in the same way: the pick answers while the wait goes on, and "Przerwij"
// ends the pick together with the wait.
TEST_F(CarthisParcelDownloadTest, CadWaitWindowLetsThePickThroughAndItsStopEndsIt)
{
    const auto application = std::dynamic_pointer_cast<TTalvaneApplication>(Editor->CadApplication);
    ASSERT_TRUE(application);
    const TMosaicPoint p = ShowCell(6, 6);
    const QString answerFile = Dir.filePath(QStringLiteral("answer.tmp"));
    struct TRun
    {
        bool Picked = false, ModalAtPick = true;
        TCadPoint3D Point{};
        int Wait = -1;
    };
    // A pick asked from inside the wait, as a command waiting for the CAD program asks it; the
    // answer file comes after a pick, as the CAD program's answer would.
    auto pickUnderTheWait = [&](const std::function<void(TWaitFrm &)> &aUser) {
        TRun run;
        TWaitFrm wait;
        wait.filetowait = answerFile;
        QFile::remove(answerFile);
        Input->Then([&] { run.ModalAtPick = !wait.isVisible() || wait.isModal(); });
        aUser(wait);
        QMetaObject::invokeMethod(
            &wait,
            [&] {
                run.Picked = application->GetPoint(QStringLiteral("Wskaż punkt:"), run.Point);
                if (run.Picked)
                    testsupport::WriteFileBytes(answerFile, "1");
            },
            Qt::QueuedConnection);
        run.Wait = wait.Execute();
        return run;
    };

    const TRun clicked = pickUnderTheWait([&](TWaitFrm &) { Input->UserClick(p.X, p.Y); });
    EXPECT_FALSE(clicked.ModalAtPick);
    EXPECT_TRUE(clicked.Picked);
    EXPECT_NEAR(clicked.Point.X, p.X, 0.1);
    EXPECT_NEAR(clicked.Point.Y, p.Y, 0.1);
    EXPECT_EQ(clicked.Wait, 1);

    const TRun stopped = pickUnderTheWait([&](TWaitFrm &aWait) {
        Input->Then([&aWait] {
            QTest::mouseClick(aWait.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              aWait.BitBtn1->mapTo(&aWait, aWait.BitBtn1->rect().center()));
        });
    });
    EXPECT_FALSE(stopped.Picked);
    EXPECT_EQ(stopped.Wait, 0);
    EXPECT_TRUE(Input->Done());
    EXPECT_EQ(Input->Stuck, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
