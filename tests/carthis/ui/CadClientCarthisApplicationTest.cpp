#include "CadClientCarthisApplication.h"

#include "StdDialogs.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

bool ClientAppTopMost(QWidget *aWidget)
{
    return aWidget->windowHandle() && aWidget->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

/// A shown main window, the option "Zawsze na wierzchu" and the client over them.
struct TClientScene {
    QWidget Main;
    bool StayOnTop = true;
    int CadActivations = 0;
    std::shared_ptr<TCadClientCarthisApplication> Client;
    TMessageDialogHook Previous;

    TClientScene()
    {
        Main.setWindowTitle(QStringLiteral("Carthis"));
        Main.resize(300, 60);
        Main.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Main));
        Client = std::make_shared<TCadClientCarthisApplication>(
            &Main, [this] { return StayOnTop; }, [this] { ++CadActivations; });
        Client->RestoreStayOnTop();
    }
    ~TClientScene() { SetMessageDialogHook(Previous); }

    /// The message dialog records whether the main window was top-most while it showed.
    void RecordDialogs(std::vector<bool> &aTopMostDuring, int aAnswer)
    {
        Previous = SetMessageDialogHook([this, &aTopMostDuring, aAnswer](const QString &, TMsgDlgType, TMsgDlgButtons, qint64) {
            aTopMostDuring.push_back(ClientAppTopMost(&Main));
            return aAnswer;
        });
    }
};

} // namespace

// A message box never hides behind the top-most main window; the window's place comes back
// after it, as the option says.
TEST(CadClientCarthisApplication, MessageDialogLiftsStayOnTopForItsTime)
{
    for (const bool stayOnTop : {true, false}) {
        SCOPED_TRACE(stayOnTop);
        TClientScene scene;
        scene.StayOnTop = stayOnTop;
        scene.Client->RestoreStayOnTop();
        EXPECT_EQ(ClientAppTopMost(&scene.Main), stayOnTop);
        std::vector<bool> topMostDuring;
        scene.RecordDialogs(topMostDuring, mrNo);
        EXPECT_EQ(scene.Client->MessageDlg(QStringLiteral("Rysunek jest 2D."), TMsgDlgType::mtWarning, mbYes | mbNo, 0), mrNo);
        EXPECT_EQ(topMostDuring, std::vector<bool>{false});
        EXPECT_EQ(ClientAppTopMost(&scene.Main), stayOnTop);
        EXPECT_EQ(scene.Client->Get_StayOnTop(), stayOnTop);
    }
}

// A window hidden to the tray stays hidden while its message shows.
TEST(CadClientCarthisApplication, HiddenMainWindowStaysHiddenForAMessage)
{
    TClientScene scene;
    scene.Main.hide();
    std::vector<bool> topMostDuring;
    scene.RecordDialogs(topMostDuring, mrOk);
    EXPECT_EQ(scene.Client->MessageDlg(QStringLiteral("Nic nie zaimportowano"), TMsgDlgType::mtInformation, mbOK, 0), mrOk);
    EXPECT_EQ(topMostDuring.size(), 1u);
    EXPECT_FALSE(scene.Main.isVisible());
}

// A second window of the program that is active (a table window) leaves and rejoins the
// top-most band with the main window.
TEST(CadClientCarthisApplication, ActiveSecondWindowFollowsTheMainWindow)
{
    TClientScene scene;
    QWidget second;
    second.setWindowTitle(QStringLiteral("Tabela"));
    second.resize(200, 100);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    ASSERT_EQ(QApplication::activeWindow(), &second);

    scene.Client->RestoreStayOnTop();
    ASSERT_TRUE(ClientAppTopMost(&second));
    scene.Client->DisableStayOnTop();
    EXPECT_FALSE(ClientAppTopMost(&scene.Main));
    EXPECT_FALSE(ClientAppTopMost(&second));
    scene.Client->RestoreStayOnTop();
    EXPECT_TRUE(ClientAppTopMost(&scene.Main));
    EXPECT_TRUE(ClientAppTopMost(&second));

    // Bringing the program back without the focus keeps the band and the active window.
    scene.Client->AppBringToFront(false);
    EXPECT_TRUE(ClientAppTopMost(&scene.Main));
    EXPECT_EQ(QApplication::activeWindow(), &second);
}

// Handing the screen to the CAD program lifts stay-on-top; the CAD window is brought up only
// when asked; coming back restores the band.
TEST(CadClientCarthisApplication, SendToBackAndBringToFront)
{
    for (const bool cadFocus : {true, false}) {
        SCOPED_TRACE(cadFocus);
        TClientScene scene;
        scene.Client->AppSendToBack(cadFocus);
        EXPECT_FALSE(ClientAppTopMost(&scene.Main));
        EXPECT_EQ(scene.CadActivations, cadFocus ? 1 : 0);
        scene.Client->AppBringToFront(true);
        EXPECT_TRUE(ClientAppTopMost(&scene.Main));
    }
}

// Without stay-on-top, coming back brings the main window to the front and activates it.
TEST(CadClientCarthisApplication, BringToFrontActivatesWithoutStayOnTop)
{
    TClientScene scene;
    scene.StayOnTop = false;
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.hide(); // the CAD program took the focus; our other window is gone
    scene.Client->AppBringToFront(false);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&scene.Main));
    EXPECT_FALSE(ClientAppTopMost(&scene.Main));
}
