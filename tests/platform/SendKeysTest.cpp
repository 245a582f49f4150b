// Typing into windows: only registered key receivers get keys, in order, and a receiver that
// goes away while keys are typed gets no more.
#include "SendKeys.h"

#include <gtest/gtest.h>

namespace {

// A window entry that lives as long as the object and collects the keys typed into it. The
// receivers capture the object by reference, so it must stay where it was created.
struct TSendKeysWindow {
    TWindowHandle Handle = 0;
    QString Keys;
    explicit TSendKeysWindow(const QString &aTitle)
        : Handle(PlatformRegisterWindowEntry(aTitle, QStringLiteral("SendKeysTestWindow")))
    {
    }
    ~TSendKeysWindow()
    {
        // The receiver goes first because its callback writes to Keys. A test may have removed it
        // already; the second removal then just returns false.
        UnregisterKeyReceiver(Handle);
        PlatformUnregisterWindowEntry(Handle);
    }
};

} // namespace

TEST(SendKeys, TypesEveryKeyInOrderIntoAKeyReceiverOnly)
{
    TSendKeysWindow cad(QStringLiteral("AutoCAD 2024 - [Rysunek1.dwg]"));
    TSendKeysWindow other(QStringLiteral("Notatki - AutoCAD.txt"));
    ASSERT_TRUE(RegisterKeyReceiver(cad.Handle, QStringLiteral("acad.exe"), [&cad](QChar aKey) { cad.Keys += aKey; }));
    EXPECT_FALSE(RegisterKeyReceiver(0, QStringLiteral("acad.exe"), [](QChar) {}));
    // An empty callback is refused, so this window stays listed but takes no keys.
    EXPECT_FALSE(RegisterKeyReceiver(other.Handle, QStringLiteral("x.exe"), {}));

    // Brackets, quotes and non-ASCII letters must arrive as typed characters, with the final \r as
    // Enter.
    const QString text = QStringLiteral("(princ \"zażółć\")\r");
    TSendKeys keys;
    // Part of a title is enough to find the window; only the first of the two titles contains this
    // text.
    keys.GetWindowHandle(QStringLiteral("Rysunek1"));
    EXPECT_EQ(keys.WindowHandle, cad.Handle);
    EXPECT_TRUE(keys.SendKeys(text));
    EXPECT_EQ(cad.Keys, text);
    EXPECT_EQ(KeyReceiverProgramName(cad.Handle), QStringLiteral("acad.exe"));

    keys.WindowHandle = other.Handle;
    EXPECT_FALSE(keys.SendKeys(text)) << "a window that takes no keys gets nothing";
    EXPECT_TRUE(KeyReceiverProgramName(other.Handle).isEmpty());
    keys.IsChildWindow = true;
    keys.GetWindowHandle(QStringLiteral("Rysunek1"));
    EXPECT_EQ(keys.WindowHandle, 0u) << "no child windows to type into";

    EXPECT_TRUE(UnregisterKeyReceiver(cad.Handle));
    // The window entry still exists and only its receiver is gone, which is enough for SendKeys to
    // fail.
    keys.WindowHandle = cad.Handle;
    EXPECT_FALSE(keys.SendKeys(text));
    EXPECT_EQ(cad.Keys, text);
}

TEST(SendKeys, ReceiverGoingAwayWhileTypingGetsNoMoreKeys)
{
    TSendKeysWindow cad(QStringLiteral("BricsCAD V23"));
    // The callback removes itself while it is being called, so the sender has to look for the
    // receiver again before the next key.
    ASSERT_TRUE(RegisterKeyReceiver(cad.Handle, QStringLiteral("bricscad.exe"), [&cad](QChar aKey) {
        cad.Keys += aKey;
        if (aKey == QLatin1Char('\r'))
            UnregisterKeyReceiver(cad.Handle); // the program ends at the first Enter
    }));
    TSendKeys keys;
    keys.WindowHandle = cad.Handle;
    // Of the nine characters the first five arrive, "LINE" and Enter. The result is still true
    // although the rest found no receiver.
    EXPECT_TRUE(keys.SendKeys(QStringLiteral("LINE\r0,0\r")));
    EXPECT_EQ(cad.Keys, QStringLiteral("LINE\r"));
}
