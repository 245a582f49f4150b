// The CAD host in its window, off screen: the editor window takes the place of the host's window
// entry (the link's searches and the application's HWND give it), keeps the host's caption, shows
// what the host's commands draw and erase, answers the host's waiting commands with the user's
// clicks, shares its view with the host both ways, and takes its registrations away when it goes.
// The program started without "cad-host" registers no host: every road of the link finds no
// program.
#include "CarthisCadHostWindow.h"

#include "AppIniFile.h"
#include "AutomationRuntime.h"
#include "CadCommandChannel.h"
#include "CadLinkEditor.h"
#include "CadLinkServicesImpl.h"
#include "CadLinkSettings.h"
#include "CadModelIntf.h"
#include "CarthisMain.h"
#include "Corvane.h"
#include "DdeClient.h"
#include "DocumentCadHost.h"
#include "FakeWaitClock.h"
#include "Lang.h"
#include "Registry.h"
#include "TalvaneMain.h"
#include "TopLevelWindows.h"
#include "VelmoraApplication.h"
#include "WaitClock.h"

#include "CarthisTestSettings.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>

#include <deque>
#include <functional>

#include <gtest/gtest.h>

namespace {

const QStringList CadHostProgIds = {
    QStringLiteral("AutoCAD.Application"), QStringLiteral("BricscadApp.AcadApplication"),
    QStringLiteral("ZwCAD+.Application"),  QStringLiteral("ICAD.Application"),
    QStringLiteral("ZWCAD.Application"),   QStringLiteral("Gcad.Application"),
    QStringLiteral("MicroStationDGN.Application")};

class CarthisCadHostWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        carthistest::StartTestSettings(Dir.path());
        GlobalLanguage()->SetLanguageFile(QString());
        PreviousClock = SetWaitClock(Clock);
    }
    void TearDown() override
    {
        SetWaitClock(PreviousClock);
        carthistest::EndTestSettings();
        ClearAutomationRegistrations();
        ClearDdeServers();
    }

    static QString Square() { return testsupport::DataPath(QStringLiteral("carthis/cadhost_square.dxf")); }

    /// Lets the window's delayed drawing start and waits until a drawing finished after aFrames.
    bool WaitForFrame(TTalvaneFrm *aEditor, int aFrames)
    {
        QElapsedTimer t;
        t.start();
        while (aEditor->FramesFinished() == aFrames && t.elapsed() < 20000) {
            Clock->Advance(1);
            QApplication::processEvents();
            QThread::yieldCurrentThread();
        }
        while (aEditor->IsRedrawing() && t.elapsed() < 20000) {
            QApplication::processEvents();
            QThread::yieldCurrentThread();
        }
        QApplication::processEvents();
        return aEditor->FramesFinished() != aFrames;
    }

    /// Pixels of the view about the world point that differ from aBackground.
    static int DrawnAbout(TTalvaneFrm *aEditor, const QColor &aBackground, double aX, double aY)
    {
        int px = 0, py = 0;
        aEditor->View().WorldToScreen(aX, aY, px, py);
        const QImage view = aEditor->GrabView();
        int drawn = 0;
        for (int y = py - 3; y <= py + 3; ++y)
            for (int x = px - 3; x <= px + 3; ++x)
                drawn += view.rect().contains(x, y) && view.pixelColor(x, y) != aBackground;
        return drawn;
    }

    /// Plays the user's steps into a wait for input, one at each rest of the wait on the clock,
    /// so that each lands in a wait of its own; Escape ends a wait still going on after them.
    void PlayDuringWaits(std::vector<std::function<void()>> aSteps, QWidget *aCanvas)
    {
        fSteps.assign(aSteps.begin(), aSteps.end());
        fRestsAfterSteps = 0;
        Clock->OnSleep = [this, aCanvas](qint64) {
            if (!fSteps.empty()) {
                const std::function<void()> step = std::move(fSteps.front());
                fSteps.pop_front();
                step();
            } else if (++fRestsAfterSteps == 300) {
                ADD_FAILURE() << "the wait went on after the user's last step";
                if (aCanvas)
                    QTest::keyClick(aCanvas, Qt::Key_Escape);
            }
        };
    }
    void StopPlaying()
    {
        EXPECT_TRUE(fSteps.empty()) << "the wait ended before the user's last step";
        fSteps.clear();
        Clock->OnSleep = nullptr;
    }

    /// The canvas pixel of a world point.
    static QPoint PixelOf(TTalvaneFrm *aEditor, double aX, double aY)
    {
        int px = 0, py = 0;
        aEditor->View().WorldToScreen(aX, aY, px, py);
        return {px, py};
    }

    QTemporaryDir Dir;
    std::deque<std::function<void()>> fSteps;
    int fRestsAfterSteps = 0;
    const std::shared_ptr<TFakeWaitClock> Clock = std::make_shared<TFakeWaitClock>();
    std::shared_ptr<IWaitClock> PreviousClock;
};

TWindowHandle CadHostHandleOf(QWidget *aWindow)
{
    return reinterpret_cast<TWindowHandle>(aWindow->windowHandle());
}

int CadHostWindowEntries()
{
    int entries = 0;
    for (const TTopLevelWindow &window : PlatformTopLevelWindows())
        entries += window.Handle % 2 == 1; // entries take odd handles, windows are aligned
    return entries;
}

void CadHostExpectNoneRegistered()
{
    for (const QString &progId : CadHostProgIds)
        EXPECT_ANY_THROW(GetActiveOleObject(progId)) << qPrintable(progId);
    for (const char *windowClass : {"AcadApplicationWindow", "IntelliCADApplicationWindow", "ZwCADApplicationWindow", "MstnTop"})
        EXPECT_EQ(PlatformFindWindow(QString::fromLatin1(windowClass), QString()), TWindowHandle(0)) << windowClass;
    TDdeClientConv conversation;
    for (const QString &service : AcadDdeServices())
        EXPECT_FALSE(conversation.SetLink(service, QStringLiteral("SYSTEM"))) << qPrintable(service);
    EXPECT_FALSE(conversation.SetLink(QStringLiteral("Ustn"), QStringLiteral("keyin")));
    EXPECT_EQ(CadHostWindowEntries(), 0);
}

} // namespace

TEST_F(CarthisCadHostWindowTest, EditorWindowTakesThePlaceOfTheEntryWithTheHostsCaptionAndClass)
{
    struct Case {
        int Platform;
        const char *Caption;
        const char *Class;
        const char *ProgId;
    };
    const Case cases[] = {
        {cadAcad, "AutoCAD - [cadhost_square.dxf]", "AcadApplicationWindow", "AutoCAD.Application"},
        {cadIcad, "progeCAD - [cadhost_square.dxf]", "IntelliCADApplicationWindow", "ICAD.Application"},
        {cadUstn, "MicroStation - cadhost_square.dxf", "MstnTop", "MicroStationDGN.Application"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Platform);
        const QString caption = QString::fromLatin1(c.Caption);
        const QString windowClass = QString::fromLatin1(c.Class);
        TDocumentCadHost host(c.Platform);
        host.OpenDrawing(Square());
        {
            TCarthisCadHostWindow window(host);
            EXPECT_EQ(RunningCarthisCadHostWindow(), &window);
            EXPECT_EQ(window.Editor()->CadDoc, host.Drawing());
            EXPECT_EQ(window.Editor()->windowTitle(), caption);
            CadHostExpectNoneRegistered(); // nothing before the window shows

            window.ShowAndRegister();
            const TWindowHandle handle = CadHostHandleOf(window.Editor());
            ASSERT_NE(handle, TWindowHandle(0));
            EXPECT_TRUE(host.IsRegistered());
            EXPECT_EQ(host.Window(), handle);
            EXPECT_EQ(ServerCadAppCount(), 0) << "the outside server is offered with the host";
            // The link's searches find the window by the host's title and class; no entry is left.
            EXPECT_EQ(PlatformFindWindow(windowClass, caption), handle);
            EXPECT_EQ(PlatformFindWindow(windowClass, QString()), handle);
            EXPECT_EQ(PlatformWindowClassName(handle), windowClass);
            EXPECT_EQ(CadHostWindowEntries(), 0);
            const QVariant application = OleVariant(GetActiveOleObject(QString::fromLatin1(c.ProgId)));
            EXPECT_EQ(OleGet(application, QStringLiteral("Caption")).toString(), caption);
            if (c.Platform != cadUstn) {
                EXPECT_EQ(OleGet(application, QStringLiteral("HWND")).toULongLong(), handle);
            }

            // The editor names its window after its file; the host's window keeps the caption.
            window.Editor()->SetFilePath(Dir.filePath(QStringLiteral("inny.dxf")));
            QApplication::processEvents();
            EXPECT_EQ(window.Editor()->windowTitle(), caption);
            EXPECT_EQ(PlatformWindowTitle(handle), caption);
            // A caption the host takes later is the window's too.
            host.SetCaption(QStringLiteral("Rysunek gospodarza"));
            EXPECT_EQ(PlatformFindWindow(windowClass, QStringLiteral("Rysunek gospodarza")), handle);

            // The window is the host's, not the link's built-in editor.
            EXPECT_EQ(GetCadLinkEditor(), nullptr);
        }
        // Gone with its window: nothing of the host is found any more.
        EXPECT_EQ(RunningCarthisCadHostWindow(), nullptr);
        EXPECT_FALSE(host.IsRegistered());
        CadHostExpectNoneRegistered();
        EXPECT_EQ(ServerCadAppCount(), -1) << "the outside server goes with the host";
    }
}

TEST_F(CarthisCadHostWindowTest, WhatTheHostsCommandsDrawAndEraseShowsAfterEachCommand)
{
    TDocumentCadHost host(cadAcad);
    host.OpenDrawing(Square());
    // Drawing commands of a CAD program: one adds the square's diagonal, one takes it away again
    // (a change the editor's own notice of added entities does not see).
    host.RegisterLispCall(QStringLiteral("DRAW-DIAGONAL"), [](TDocumentCadHost &aHost, const std::vector<TLispValue> &, size_t) {
        return TDocumentCadHost::TLispMatch{1, [&aHost] {
                                                aHost.Drawing()->Get_ModelSpace()->Add3DPoly(
                                                    TCadPoint3DArray{{0, 0, 0}, {100, 100, 0}});
                                                return true;
                                            }};
    });
    host.RegisterLispCall(QStringLiteral("ERASE-LAST"), [](TDocumentCadHost &aHost, const std::vector<TLispValue> &, size_t) {
        return TDocumentCadHost::TLispMatch{1, [&aHost] {
                                                const auto space = aHost.Drawing()->Get_ModelSpace();
                                                space->DeleteItem(space->Get_Count() - 1);
                                                return true;
                                            }};
    });
    TCarthisCadHostWindow window(host);
    TTalvaneFrm *editor = window.Editor();
    editor->resize(800, 600);
    window.ShowAndRegister();
    ASSERT_TRUE(WaitForFrame(editor, 0));
    // The square fills the view; its middle is empty.
    const QColor background = editor->GrabView().pixelColor(editor->GrabView().rect().center());
    EXPECT_EQ(DrawnAbout(editor, background, 50, 50), 0);
    EXPECT_GT(DrawnAbout(editor, background, 50, 0), 0);
    EXPECT_GT(DrawnAbout(editor, background, 0, 50), 0);

    // Typed through the link, as a command of the main window sends it.
    CadPlatform = cadAcad;
    CadUseOle = true;
    CadInteractive = false;
    int frames = editor->FramesFinished();
    EXPECT_EQ(SendCadCommand(QStringLiteral("(draw-diagonal)\r")), 1);
    EXPECT_EQ(host.Drawing()->Get_ModelSpace()->Get_Count(), 5);
    ASSERT_TRUE(WaitForFrame(editor, frames));
    EXPECT_GT(DrawnAbout(editor, background, 50, 50), 0) << "the diagonal drawn is not shown";
    EXPECT_GT(DrawnAbout(editor, background, 25, 25), 0);

    frames = editor->FramesFinished();
    EXPECT_EQ(SendCadCommand(QStringLiteral("(erase-last)\r")), 1);
    EXPECT_EQ(host.Drawing()->Get_ModelSpace()->Get_Count(), 4);
    ASSERT_TRUE(WaitForFrame(editor, frames));
    EXPECT_EQ(DrawnAbout(editor, background, 50, 50), 0) << "the diagonal erased is still shown";
    EXPECT_GT(DrawnAbout(editor, background, 50, 0), 0);
    EXPECT_TRUE(host.Trace().contains(QStringLiteral("Document.SendCommand(\"(erase-last)\\r\")")))
        << qPrintable(host.Trace().join(QLatin1Char('\n')));
    editor->grab().save(uitest::ArtifactFolder() + QStringLiteral("/CarthisCadHostWindow.png"), "PNG");

    // The host opens another drawing: the window shows it after the next command.
    host.OpenDrawing(Square());
    frames = editor->FramesFinished();
    EXPECT_EQ(SendCadCommand(QStringLiteral("(draw-diagonal)\r")), 1);
    ASSERT_TRUE(WaitForFrame(editor, frames));
    EXPECT_EQ(editor->CadDoc, host.Drawing());
    EXPECT_GT(DrawnAbout(editor, background, 50, 50), 0);

    // A drawing the user begins in the window stays there whatever the host's commands do.
    editor->NewDrawing();
    const std::shared_ptr<ICadModelDocument> own = editor->CadDoc;
    EXPECT_EQ(SendCadCommand(QStringLiteral("(erase-last)\r")), 1);
    for (int i = 0; i < 10; ++i) {
        Clock->Advance(1);
        QApplication::processEvents();
    }
    EXPECT_EQ(editor->CadDoc, own);
    EXPECT_EQ(host.Drawing()->Get_ModelSpace()->Get_Count(), 4);
    EXPECT_EQ(editor->windowTitle(), host.Caption());
}

TEST_F(CarthisCadHostWindowTest, ProgramStartedWithoutTheCommandRegistersNoHostAndEveryRoadFindsNoProgram)
{
    // The program as it starts: the main window with the built-in editor beside it.
    QPointer<TCarthisFrm> form = new TCarthisFrm(QStringList(), true);
    form->show();
    QApplication::processEvents();
    CadHostExpectNoneRegistered();
    EXPECT_EQ(ServerCadAppCount(), -1) << "no outside server without a host";

    int notRunning = 0;
    const TCadNotRunningHook previous = SetCadNotRunningHook([&notRunning](const QString &, const QString &) {
        ++notRunning;
        return 0;
    });
    struct Road {
        int Platform;
        bool Ole;
    };
    // The AutoCAD family and MicroStation over automation and over DDE (11: AutoCAD R14).
    for (const Road &road : {Road{cadAcad, true}, Road{cadIcad, true}, Road{cadUstn, true}, Road{cadAcad, false},
                             Road{cadAcadR14, false}, Road{cadUstn, false}}) {
        SCOPED_TRACE(testing::Message() << road.Platform << (road.Ole ? " automation" : " DDE"));
        CadPlatform = road.Platform;
        CadUseOle = road.Ole;
        CadInteractive = true;
        const int before = notRunning;
        EXPECT_EQ(SendCadCommand(QStringLiteral("_LINE\r")), 0);
        EXPECT_GT(notRunning, before) << "the user was not told that no CAD program runs";
    }
    SetCadNotRunningHook(previous);
    CadHostExpectNoneRegistered();
    delete form.data();
}

TEST_F(CarthisCadHostWindowTest, WaitingCommandTakesTheUsersClicksInTheWindow)
{
    TDocumentCadHost host(cadAcad);
    host.OpenDrawing(Square());
    TCarthisCadHostWindow window(host);
    TTalvaneFrm *editor = window.Editor();
    editor->resize(800, 600);
    window.ShowAndRegister();
    QApplication::processEvents();
    ASSERT_TRUE(host.HasInputSource());
    // 200 drawing units over the canvas's height: about 2.5 pixels a unit.
    host.SetView(50, 50, 200);
    QWidget *canvas = editor->Img;
    const double unit = editor->View().Scale();
    const QString bottomLine = QStringLiteral("2A");
    host.Drawing()->Get_ModelSpace()->Item(0)->Set_Handle(bottomLine);

    enum class TAct { Left, Right, Move, Escape, OtherTool, Close };
    struct TStep {
        TAct Act;
        double X = 0, Y = 0;
    };
    using TUse = TCadHostInputRequest::TUse;
    using TKind = TCadHostInput::TKind;
    struct Case {
        const char *Name;
        TUse Use;
        std::vector<std::array<double, 3>> Taken;
        std::vector<TStep> Steps;
        TKind Kind;
        double X, Y;
        bool OnBottomLine;
        const char *Trace;
    };
    const Case cases[] = {
        {"a point on nothing", TUse::Point, {}, {{TAct::Move, 60, 40}, {TAct::Left, 60, 40}}, TKind::Point, 60, 40, false,
         "input point"},
        // Every use gives the entity under the click: the host takes what its command needs.
        {"a point on a line", TUse::Point, {}, {{TAct::Left, 30, 1}}, TKind::Point, 30, 1, true, "input point"},
        {"an entity", TUse::Entity, {}, {{TAct::Left, 30, 1}}, TKind::Point, 30, 1, true, "input point"},
        {"snapped to the square's corner", TUse::Point, {}, {{TAct::Left, 101, 99}}, TKind::Point, 100, 100, false,
         "input point 100,100,0"},
        {"the corner of a rectangle", TUse::Corner, {{10, 10, 0}}, {{TAct::Left, 60, 40}}, TKind::Point, 60, 40, false,
         "input point"},
        {"right click", TUse::Shape, {{10, 10, 0}, {60, 10, 0}}, {{TAct::Right, 60, 40}}, TKind::Reset, 0, 0, false,
         "input reset for \"wskaż\""},
        {"Esc", TUse::Point, {}, {{TAct::Move, 60, 40}, {TAct::Escape}}, TKind::Escape, 0, 0, false,
         "input escape for \"wskaż\""},
        {"another tool", TUse::Entity, {}, {{TAct::OtherTool}}, TKind::Escape, 0, 0, false, "input escape"},
        {"the window closed", TUse::Point, {}, {{TAct::Close}}, TKind::Escape, 0, 0, false, "input escape"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        editor->show();
        editor->SetCadWorkingMode(0);
        QApplication::processEvents();
        host.ClearTrace();
        QString shownPrompt;
        std::vector<std::function<void()>> steps;
        for (const TStep &step : c.Steps) {
            steps.push_back([&, step] {
                shownPrompt = editor->StatusPrompt->text();
                const QPoint pixel = PixelOf(editor, step.X, step.Y);
                switch (step.Act) {
                case TAct::Left:
                    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, pixel);
                    break;
                case TAct::Right:
                    QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, pixel);
                    break;
                case TAct::Move:
                    QTest::mouseMove(canvas, pixel);
                    break;
                case TAct::Escape:
                    QTest::keyClick(canvas, Qt::Key_Escape);
                    break;
                case TAct::OtherTool:
                    editor->findChild<QAction *>(QStringLiteral("ButtonDrawLine"))->trigger();
                    break;
                case TAct::Close:
                    editor->close();
                    break;
                }
            });
        }
        PlayDuringWaits(steps, canvas);
        TCadHostInputRequest request;
        request.Use = c.Use;
        request.Prompt = QStringLiteral("wskaż");
        request.Taken = c.Taken;
        const TCadHostInput input = host.NextInput(request);
        StopPlaying();

        EXPECT_EQ(input.Kind, c.Kind);
        EXPECT_EQ(shownPrompt, QStringLiteral("wskaż")) << "the command's prompt is the window's pick prompt";
        if (c.Kind == TKind::Point) {
            EXPECT_NEAR(input.X, c.X, unit);
            EXPECT_NEAR(input.Y, c.Y, unit);
            EXPECT_DOUBLE_EQ(input.Z, 0);
            EXPECT_EQ(input.View, 1);
            EXPECT_EQ(input.Component, -1);
            EXPECT_EQ(input.Handle, c.OnBottomLine ? bottomLine : QString());
        }
        EXPECT_TRUE(host.Trace().join(QLatin1Char('\n')).contains(QString::fromUtf8(c.Trace)))
            << qPrintable(host.Trace().join(QLatin1Char('\n')));
        EXPECT_TRUE(editor->DrwEdLst.empty()) << "no rubber band is left behind";
        EXPECT_EQ(host.Drawing()->Get_ModelSpace()->Get_Count(), 4) << "an answer adds nothing to the drawing";
    }

    // Closed by the user, the window has no one at it: a waiting command is cancelled at once.
    ASSERT_FALSE(editor->isVisible());
    bool rested = false;
    Clock->OnSleep = [&](qint64) {
        rested = true;
        QTest::keyClick(canvas, Qt::Key_Escape);
    };
    EXPECT_EQ(host.NextInput({}).Kind, TKind::Escape);
    EXPECT_FALSE(rested) << "the closed window was waited for";
    Clock->OnSleep = nullptr;
}

TEST_F(CarthisCadHostWindowTest, WindowGoneWhileACommandWaitsCancelsTheCommand)
{
    TDocumentCadHost host(cadIcad);
    host.OpenDrawing(Square());
    auto window = std::make_unique<TCarthisCadHostWindow>(host);
    window->ShowAndRegister();
    QApplication::processEvents();
    PlayDuringWaits({[&] { window.reset(); }}, nullptr);
    TCadHostInputRequest request;
    request.Use = TCadHostInputRequest::TUse::Entity;
    request.Prompt = QStringLiteral("wskaż element");
    EXPECT_EQ(host.NextInput(request).Kind, TCadHostInput::TKind::Escape);
    StopPlaying();
    EXPECT_FALSE(host.HasInputSource());
    EXPECT_FALSE(host.IsRegistered());
}

TEST_F(CarthisCadHostWindowTest, RubberBandsOfCornerAndShapeRequestsRunFromThePointsTaken)
{
    TDocumentCadHost host(cadUstn);
    host.OpenDrawing(Square());
    TCarthisCadHostWindow window(host);
    TTalvaneFrm *editor = window.Editor();
    editor->resize(800, 600);
    window.ShowAndRegister();
    QApplication::processEvents();
    host.SetView(50, 50, 200);
    const double unit = editor->View().Scale();
    using TUse = TCadHostInputRequest::TUse;
    struct Case {
        const char *Name;
        TUse Use;
        std::vector<std::array<double, 3>> Taken;
        TCadPoint3DArray Band; // with the mouse at (60, 40)
    };
    const Case cases[] = {
        {"rectangle from its first corner", TUse::Corner, {{10, 10, 7}}, {{10, 10, 0}, {60, 10, 0}, {60, 40, 0}, {10, 40, 0}}},
        {"polygon through the points taken", TUse::Shape, {{10, 10, 0}, {30, 70, 0}},
         {{10, 10, 0}, {30, 70, 0}, {60, 40, 0}}},
        {"a point: no band", TUse::Point, {}, {}},
        {"a corner with nothing taken: no band", TUse::Corner, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TCadPoint3DArray band;
        bool bandShown = false;
        // Through a pixel beside it: a move to where the pointer already is sends no event.
        PlayDuringWaits({[&] {
                             QTest::mouseMove(editor->Img, PixelOf(editor, 60, 40) + QPoint(3, 3));
                             QTest::mouseMove(editor->Img, PixelOf(editor, 60, 40));
                         },
                         [&] {
                             bandShown = !editor->DrwEdLst.empty();
                             if (const auto polyline =
                                     std::dynamic_pointer_cast<ICadModelVertexListEntity>(editor->DrwEdLst.empty() ? nullptr : editor->DrwEdLst.front()))
                                 for (int v = 0; v < polyline->Get_VertexCount(); ++v)
                                     band.push_back(polyline->Get_Vertex(v));
                             uitest::SaveArtifact(editor, QStringLiteral("CarthisCadHostBand_") + QString::fromLatin1(c.Name));
                             QTest::keyClick(editor->Img, Qt::Key_Escape);
                         }},
                        editor->Img);
        TCadHostInputRequest request;
        request.Use = c.Use;
        request.Prompt = QStringLiteral("następny punkt");
        request.Taken = c.Taken;
        EXPECT_EQ(host.NextInput(request).Kind, TCadHostInput::TKind::Escape);
        StopPlaying();
        EXPECT_EQ(bandShown, !c.Band.empty());
        ASSERT_EQ(band.size(), c.Band.size());
        for (size_t i = 0; i < band.size(); ++i) {
            EXPECT_NEAR(band[i].X, c.Band[i].X, unit) << i;
            EXPECT_NEAR(band[i].Y, c.Band[i].Y, unit) << i;
            EXPECT_DOUBLE_EQ(band[i].Z, 0) << i;
        }
    }
}

TEST_F(CarthisCadHostWindowTest, HostsViewFollowsTheWindowAndTheWindowShowsTheHostsView)
{
    TDocumentCadHost host(cadAcad);
    host.OpenDrawing(Square());
    {
        TCarthisCadHostWindow window(host);
        TTalvaneFrm *editor = window.Editor();
        editor->resize(800, 600);
        window.ShowAndRegister();
        QApplication::processEvents();
        const auto expectHostHasTheWindowsView = [&] {
            const TCadHostView &view = host.View();
            EXPECT_DOUBLE_EQ(view.CentreX, editor->View().Center().X);
            EXPECT_DOUBLE_EQ(view.CentreY, editor->View().Center().Y);
            EXPECT_DOUBLE_EQ(view.Height, editor->View().Height());
            EXPECT_DOUBLE_EQ(view.Width, editor->View().Width());
            EXPECT_EQ(view.ScreenWidth, editor->Img->width());
            EXPECT_EQ(view.ScreenHeight, editor->Img->height());
        };
        {
            SCOPED_TRACE("shown");
            expectHostHasTheWindowsView();
            EXPECT_GT(host.View().ScreenWidth, host.View().ScreenHeight);
        }

        // The host sets its view (a zoom of the link): the window shows its centre and height, and
        // the host keeps the view as it set it.
        host.SetView(1234.5, -678.25, 40);
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(editor->View().Center().X, 1234.5);
        EXPECT_DOUBLE_EQ(editor->View().Center().Y, -678.25);
        EXPECT_NEAR(editor->View().Height(), 40, 1e-9);
        EXPECT_DOUBLE_EQ(host.View().Height, 40) << "the window gave the host's view back changed";
        EXPECT_DOUBLE_EQ(host.View().CentreX, 1234.5);
        // A view finer than the window shows: the window shows what it can, the host keeps its own.
        host.SetView(7, 8, 1e-7);
        QApplication::processEvents();
        EXPECT_GT(editor->View().Height(), 1e-7);
        EXPECT_EQ(host.View().Height, 1e-7) << "the window gave the host's view back changed";
        host.ZoomViewTo(0, 0, 100, 100);
        QApplication::processEvents();
        EXPECT_NEAR(editor->View().MinX(), 0 - (editor->View().Width() - 100) / 2, 1e-9);
        EXPECT_NEAR(editor->View().MinY(), 0, 1e-9) << "the square fills the window's height";
        EXPECT_NEAR(editor->View().MaxY(), 100, 1e-9);

        // The user zooms with the wheel: the host takes the window's view, without the host's hook
        // showing it back in the window.
        const double heightBefore = editor->View().Height();
        const QPoint middle = editor->Img->rect().center();
        QWheelEvent wheel(QPointF(middle), editor->Img->mapToGlobal(QPointF(middle)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor->Img, &wheel);
        QApplication::processEvents();
        EXPECT_LT(editor->View().Height(), heightBefore) << "the wheel did not zoom in";
        {
            SCOPED_TRACE("wheel");
            expectHostHasTheWindowsView();
        }
        // A zoom of the window's own (the zoom tool's window).
        editor->ZoomWindow({20, 20, 0}, {40, 30, 0});
        QApplication::processEvents();
        {
            SCOPED_TRACE("zoom window");
            expectHostHasTheWindowsView();
            EXPECT_NEAR(host.View().CentreX, 30, 1e-9);
            EXPECT_NEAR(host.View().CentreY, 25, 1e-9);
        }
        // A pan with the middle button.
        const TCadPoint3D centreBefore = editor->View().Center();
        QTest::mousePress(editor->Img, Qt::MiddleButton, Qt::NoModifier, middle);
        QTest::mouseMove(editor->Img, middle + QPoint(40, 0));
        QTest::mouseRelease(editor->Img, Qt::MiddleButton, Qt::NoModifier, middle + QPoint(40, 0));
        QApplication::processEvents();
        EXPECT_LT(editor->View().Center().X, centreBefore.X) << "the drag did not pan";
        {
            SCOPED_TRACE("pan");
            expectHostHasTheWindowsView();
        }
        // The window resized: SCREENSIZE and the width follow the canvas.
        editor->resize(500, 900);
        QApplication::processEvents();
        {
            SCOPED_TRACE("resize");
            expectHostHasTheWindowsView();
            EXPECT_LT(host.View().ScreenWidth, host.View().ScreenHeight);
        }
    }
    // Gone with its window: the host's view stays its own, and no one answers its commands.
    EXPECT_FALSE(host.HasInputSource());
    host.SetView(5, 6, 7);
    EXPECT_DOUBLE_EQ(host.View().Height, 7);
    EXPECT_EQ(host.NextInput({}).Kind, TCadHostInput::TKind::Escape);
}
