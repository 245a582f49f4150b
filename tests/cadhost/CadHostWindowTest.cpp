// The host shown in a window of the process: the window entry gives way to the window attached,
// which takes the host's caption and class while the host is registered; and whoever shows the
// drawing hears of every command the host ran.
#include "DocumentCadHost.h"

#include "AutomationRuntime.h"
#include "Corvane.h"
#include "DdeClient.h"
#include "FakeWaitClock.h"
#include "TopLevelWindows.h"
#include "WaitClock.h"

#include <gtest/gtest.h>

namespace {

class CadHostWindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        PlatformUnregisterWindowEntry(Shown);
        ClearAutomationRegistrations();
        ClearDdeServers();
    }

    // Entries of the process other than the window standing for the host's.
    static int OtherEntries(TWindowHandle aShown)
    {
        int entries = 0;
        for (const TTopLevelWindow &window : PlatformTopLevelWindows())
            entries += window.Handle != aShown;
        return entries;
    }

    // A window of the process that shows the drawing (an entry stands for it here: no GUI).
    const TWindowHandle Shown = PlatformRegisterWindowEntry(QStringLiteral("Talvane [rysunek.dxf]"), QStringLiteral("TTalvaneFrm"));
};

} // namespace

TEST_F(CadHostWindowTest, AttachedWindowTakesTheEntrysPlaceWhileRegistered)
{
    TDocumentCadHost host(cadAcad);
    host.AttachWindow(Shown);
    EXPECT_EQ(host.Window(), TWindowHandle(0)) << "nothing before Register";
    EXPECT_EQ(PlatformWindowClassName(Shown), QStringLiteral("TTalvaneFrm"));

    host.Register();
    EXPECT_EQ(host.Window(), Shown);
    EXPECT_EQ(OtherEntries(Shown), 0) << "the host made an entry of its own";
    EXPECT_EQ(PlatformFindWindow(QStringLiteral("AcadApplicationWindow"), QStringLiteral("AutoCAD - [Drawing1.dwg]")), Shown);
    const QVariant application = OleVariant(GetActiveOleObject(QStringLiteral("AutoCAD.Application")));
    EXPECT_EQ(OleGet(application, QStringLiteral("HWND")).toULongLong(), Shown);
    host.SetCaption(QStringLiteral("Rysunek"));
    EXPECT_EQ(PlatformWindowTitle(Shown), QStringLiteral("Rysunek"));

    // Back to an entry while registered, and to the window again.
    host.AttachWindow(0);
    EXPECT_NE(host.Window(), Shown);
    EXPECT_EQ(PlatformFindWindow(QStringLiteral("AcadApplicationWindow"), QStringLiteral("Rysunek")), host.Window());
    EXPECT_EQ(PlatformWindowClassName(Shown), QString()) << "the window kept the class it gave back";
    host.AttachWindow(Shown);
    EXPECT_EQ(host.Window(), Shown);
    EXPECT_EQ(OtherEntries(Shown), 0);

    // Unregistered, the window stays but is no CAD program's window.
    host.Unregister();
    EXPECT_EQ(host.Window(), TWindowHandle(0));
    EXPECT_EQ(PlatformFindWindow(QStringLiteral("AcadApplicationWindow"), QString()), TWindowHandle(0));
    EXPECT_EQ(PlatformWindowTitle(Shown), QStringLiteral("Rysunek"));
    EXPECT_EQ(OtherEntries(Shown), 0);
}

TEST_F(CadHostWindowTest, EveryCommandRanIsHeardOfAndNoRead)
{
    const auto clock = std::make_shared<TFakeWaitClock>();
    const std::shared_ptr<IWaitClock> previous = SetWaitClock(clock);
    {
        TDocumentCadHost host(cadAcad);
        host.Register();
        int heard = 0;
        host.SetOnCommandRan([&heard] { ++heard; });
        const QVariant application = OleVariant(GetActiveOleObject(QStringLiteral("AutoCAD.Application")));
        const QVariant document = OleGet(application, QStringLiteral("ActiveDocument"));
        struct Case {
            const char *What;
            std::function<void()> Call;
            int Heard;
        };
        const Case cases[] = {
            {"property read", [&] { OleGet(document, QStringLiteral("Name")); }, 0},
            {"variable read", [&] { OleCall(document, QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")}); }, 0},
            {"typed command", [&] { OleCall(document, QStringLiteral("SendCommand"), {QStringLiteral("_LINE\r")}); }, 1},
            {"failed call", [&] { EXPECT_ANY_THROW(OleCall(document, QStringLiteral("EvaluateLispExpression"), {QStringLiteral("(frob)")})); }, 1},
            {"property write", [&] { OleObject(application)->SetProperty(QStringLiteral("Visible"), true); }, 1},
            {"DDE execute", [&] { host.DdeExecute(host.DdeServices().first(), QStringLiteral("_LINE\r")); }, 1},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.What);
            heard = 0;
            try {
                c.Call();
            } catch (const EOleError &) {
                // a write the host refuses is a command that ran all the same
            }
            EXPECT_EQ(heard, c.Heard);
        }
        // A delayed command is heard of when it has run, not when it arrived.
        host.SetRunDelayMs(300);
        OleCall(document, QStringLiteral("SendCommand"), {QStringLiteral("_CMDACTIVE\r")});
        heard = 0;
        clock->Advance(299);
        EXPECT_EQ(heard, 0);
        clock->Advance(1);
        EXPECT_EQ(heard, 1);
        EXPECT_EQ(host.Trace().last(), QStringLiteral("Host: command CMDACTIVE"));
    }
    SetWaitClock(previous);
}
