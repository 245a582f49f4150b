// Finding this program's own windows by title, the stay-on-top band, and enabling menu items
// and controls, with a GUI application running.
#include "RvxWinUtils.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QWindow>

// Runs the window and control helpers against live QWindow and widget objects of the test's own
// process, so a running GUI application is required. A window's handle is its QWindow address cast
// to TWindowHandle, and 0 stands for no window. Titles and flags are set through Qt, the helper is
// called with the handle, and the result is read back from the same Qt object.
TEST(OwnWindows, FindsByTitleContainedOrAtTheStartCaseSensitive)
{
    QWindow main, other;
    main.setTitle(QStringLiteral("Carthis - rysunek.dwg"));
    other.setTitle(QStringLiteral("Ustawienia Carthis"));
    main.show();
    other.show();
    const auto handle = [](QWindow &aWindow) { return reinterpret_cast<TWindowHandle>(&aWindow); };

    // Mode 0 accepts the text anywhere in the title and mode 1 just at its start: "rysunek"
    // follows "Carthis - ", so it is found with 0 and not with 1.
    EXPECT_EQ(FindWindowByTitle(QStringLiteral("rysunek"), 0), handle(main));
    EXPECT_EQ(FindWindowByTitle(QStringLiteral("Ustawienia"), 1), handle(other));
    EXPECT_EQ(FindWindowByTitle(QStringLiteral("rysunek"), 1), TWindowHandle(0)) << "only in the middle";
    EXPECT_EQ(FindWindowByTitle(QStringLiteral("RYSUNEK"), 0), TWindowHandle(0)) << "case-sensitive";
    // Programs other than this one cannot be seen on Linux.
    EXPECT_EQ(FindWindowByTitle(QStringLiteral("AutoCAD"), 0), TWindowHandle(0));

    EXPECT_EQ(GetWindowExeName(handle(main)), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_TRUE(GetWindowExeName(0).isEmpty());
    EXPECT_TRUE(GetWindowExeName(0x10).isEmpty());
}

TEST(OwnWindows, StayOnTopBandChangesWithoutMovingOrActivating)
{
    QWindow window;
    window.setTitle(QStringLiteral("Brenlow"));
    window.setGeometry(40, 50, 300, 200);
    window.show();
    const QRect geometry = window.geometry();
    const auto handle = reinterpret_cast<TWindowHandle>(&window);

    SetWindowTopMost(handle, true);
    EXPECT_TRUE(window.flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.geometry(), geometry);
    EXPECT_EQ(PlatformTopLevelWindows().value(0).Handle, handle) << "stay-on-top windows come first";
    SetWindowTopMost(handle, false);
    EXPECT_FALSE(window.flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.geometry(), geometry);
    EXPECT_FALSE(window.isActive());
    // The value is no window's address, so it must be matched against existing windows before
    // being used as a pointer.
    SetWindowTopMost(0x10, true); // not a window of ours: nothing happens
}

TEST(EnableMenuItems, SetsMenuItemsAndControlsAndPassesOverOthers)
{
    QAction action(QStringLiteral("Eksport"));
    QPushButton button(QStringLiteral("OK"));
    QObject plain;
    EnableMenuItems({&action, nullptr, &button, &plain}, false);
    EXPECT_FALSE(action.isEnabled());
    EXPECT_FALSE(button.isEnabled());
    // Calling setProperty with an undeclared name would add a dynamic property to a plain QObject,
    // and this check would then find it valid.
    EXPECT_FALSE(plain.property("enabled").isValid()) << "no property made up for other objects";
    EnableMenuItems({&action, &button}, true);
    EXPECT_TRUE(action.isEnabled());
    EXPECT_TRUE(button.isEnabled());
}
