// The CAD host in its window, off screen: the editor window takes the place of the host's window
// entry (the link's searches and the application's HWND give it), keeps the host's caption, shows
// what the host's commands draw and erase, and takes its registrations away when it goes. The
// program started without "cad-host" registers no host: every road of the link finds no program.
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

#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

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
        InitAppIniFile(Dir.filePath(QStringLiteral("Carthis")));
        TRegistry::SetRootFile(HKEY_CURRENT_USER, Dir.filePath(QStringLiteral("hkcu.ini")));
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, Dir.filePath(QStringLiteral("hklm.ini")));
        InitCorvaneUnit();
        RegisterCadLinkServices();
        GlobalLanguage()->SetLanguageFile(QString());
        PreviousClock = SetWaitClock(Clock);
    }
    void TearDown() override
    {
        SetWaitClock(PreviousClock);
        DoneCorvaneUnit();
        SetCadLinkEditor(nullptr);
        SetCadLinkServices(nullptr);
        ClearAutomationRegistrations();
        ClearDdeServers();
        TRegistry::SetRootFile(HKEY_CURRENT_USER, QString());
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, QString());
        DoneAppIniFile();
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

    QTemporaryDir Dir;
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
