/*
 * Checks waiting for an answer file, and the registry helpers that read and write values as text.
 * WaitForFile runs against a fake clock and a window hook, so waits of many seconds take no real
 * time and the moment a window would open can be measured. The fixture installs both before each
 * test and collects the window requests; a test sets WindowAnswer to choose what the window
 * returns. The registry test uses the plain CadLinkTest fixture because it needs neither.
 */
#include "CadLinkTestSupport.h"
#include "CadLinkWait.h"

#include <QFile>

using namespace cadlinktest;

namespace {

class CadLinkWaitTest : public CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        SetWaitClock(Clock);
        // The hook captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed. It notes the fake time at which the window was asked for and answers at once.
        SetWaitWindowHook([this](const TWaitWindowRequest &aRequest) {
            Windows.push_back(aRequest);
            WindowShownAt = Clock->Now;
            return WindowAnswer;
        });
        File = Folder.filePath(QStringLiteral("odpowiedź.tmp"));
    }
    void TearDown() override
    {
        SetWaitWindowHook({});
        CadLinkTest::TearDown();
    }
    void WriteAnswer(const QByteArray &aText)
    {
        QFile file(File);
        // A failed assertion leaves only this helper; the calling test goes on with no file
        // written.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(aText);
    }

    std::shared_ptr<TFakeWaitClock> Clock = std::make_shared<TFakeWaitClock>();
    std::vector<TWaitWindowRequest> Windows;
    qint64 WindowShownAt = 0;
    int WindowAnswer = 0;
    QString File;
};

} // namespace

TEST_F(CadLinkWaitTest, FileThatIsAlreadyThereEndsTheWaitWithoutSleeping)
{
    WriteAnswer("123\n");
    EXPECT_EQ(WaitForFile(File, wfsExists, QStringLiteral("Komunikacja"), wfoPollThenWindow, 12, QString()), 1);
    EXPECT_EQ(WaitForFile(File, wfsNotEmpty, QStringLiteral("Komunikacja"), wfoPollThenWindow, 12, QString()), 2);
    EXPECT_EQ(Clock->Sleeps, 0);
    EXPECT_TRUE(Windows.empty());
}

TEST_F(CadLinkWaitTest, EmptyFileIsNotReadyUntilItHoldsACharacter)
{
    WriteAnswer("");
    const qint64 start = Clock->Now;
    Clock->OnSleep = [&](qint64 aNow) {
        // With 700 ms a pass the clock stands at 700, 1400 and 2100 ms after the start, so the
        // character arrives in the third sleep and the next look finds it.
        if (aNow - start >= 2100)
            WriteAnswer("1");
    };
    EXPECT_EQ(WaitForFile(File, wfsNotEmpty, QString(), wfoPollOnly, 12, QString()), 2);
    EXPECT_EQ(Clock->Sleeps, 3) << "700 ms a pass";
    EXPECT_EQ(WaitFileReady(File, wfsExists), 1);
    EXPECT_EQ(WaitFileReady(Folder.path(), wfsExists), 0) << "a folder is no answer";
}

TEST_F(CadLinkWaitTest, OptionsDecideWhetherAndWhenTheWindowShows)
{
    struct Case {
        int State;
        int Options;
        int Limit;
        qint64 PolledMs; // time spent polling before the window or the end
        bool Window;
    };
    // Polling stops once limit minus one seconds have passed: 12 gives 11000 ms and 5 gives 4000
    // ms. Passes of 700 ms for wfsNotEmpty overshoot to the sixth, 4200 ms. With wfoShowAtOnce one
    // pass is made before the window, 10 ms for wfsExists and 700 ms for wfsNotEmpty.
    const Case cases[] = {
        {wfsExists, wfoPollOnly, 5, 4000, false},
        {wfsNotEmpty, wfoPollOnly, 5, 4200, false},
        {wfsExists, wfoPollThenWindow, 12, 11000, true},
        {wfsExists, wfoShowAtOnce, 12, 10, true},
        {wfsNotEmpty, wfoShowAtOnce, 1, 700, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Options << "/" << c.State);
        Windows.clear();
        const qint64 start = Clock->Now;
        WindowAnswer = 0;
        const int result = WaitForFile(File, c.State, QStringLiteral("Komunikacja z AutoCAD..."), c.Options, c.Limit,
                                       QStringLiteral("Program AutoCAD nie odpowiedział."));
        EXPECT_EQ(result, 0);
        // Where a window opens, the time is taken at its opening; otherwise at the return of the
        // wait.
        const qint64 polled = (c.Window ? WindowShownAt : Clock->Now) - start;
        EXPECT_GE(polled, c.PolledMs);
        // The margin is slightly more than one 700 ms pass, so one extra look is tolerated and a
        // second is not.
        EXPECT_LT(polled, c.PolledMs + 710);
        ASSERT_EQ(Windows.size(), c.Window ? 1u : 0u);
        if (c.Window) {
            EXPECT_EQ(Windows[0].FileName, File);
            EXPECT_EQ(Windows[0].State, c.State);
            EXPECT_EQ(Windows[0].Info, QStringLiteral("Komunikacja z AutoCAD..."));
            EXPECT_EQ(Windows[0].Info2, QStringLiteral("Program AutoCAD nie odpowiedział."));
            EXPECT_EQ(Windows[0].Options, c.Options);
            EXPECT_EQ(Windows[0].Limit, c.Limit);
        }
    }
}

TEST_F(CadLinkWaitTest, WindowResultIsTheWaitsResultAndNoWindowIsAnAbort)
{
    WindowAnswer = 2;
    EXPECT_EQ(WaitForFile(File, wfsNotEmpty, QString(), wfoShowAtOnce, 12, QString()), 2);
    // An exception from the window must not escape the wait; it counts as an abort and gives 0.
    SetWaitWindowHook([](const TWaitWindowRequest &) -> int { throw std::runtime_error("window failed"); });
    EXPECT_EQ(WaitForFile(File, wfsExists, QString(), wfoShowAtOnce, 12, QString()), 0);
    SetWaitWindowHook({});
    EXPECT_EQ(WaitForFile(File, wfsExists, QString(), wfoShowAtOnce, 12, QString()), 0);
}

TEST_F(CadLinkTest, RegistryHelpersReadEveryKindAsText)
{
    const QString key = QStringLiteral("SOFTWARE\\Arvex\\Corvane\\ACAD");
    {
        // The inner block destroys the registry object, and with it the open key, before the
        // helpers open the same key on their own.
        TRegistry registry(HKEY_CURRENT_USER);
        ASSERT_TRUE(registry.OpenKey(key, true));
        registry.WriteInteger(QStringLiteral("useaxauto"), 1);
        registry.WriteInteger(QStringLiteral("negative"), -1);
        registry.WriteString(QStringLiteral("cvnIcadClassString"), QStringLiteral("Gcad.Application"));
        registry.WriteString(QStringLiteral("empty"), QString());
    }
    struct Case {
        const char *Name;
        QString Expected;
    };
    // A DWORD is read as unsigned, so the -1 written above comes back as 4294967295, which is 2 to
    // the power 32 minus 1. A missing value reads as an empty text and is no error.
    const Case cases[] = {
        {"useaxauto", QStringLiteral("1")},
        {"negative", QStringLiteral("4294967295")},
        {"cvnIcadClassString", QStringLiteral("Gcad.Application")},
        {"empty", QString()},
        {"absent", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, QString::fromLatin1(c.Name)), c.Expected) << c.Name;
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Arvex\\Brak"), QStringLiteral("useaxauto")),
              QString());

    quint32 type = 0;
    QByteArray buffer;
    quint32 size = 0;
    ASSERT_TRUE(RegReadValue(HKEY_CURRENT_USER, key, QStringLiteral("useaxauto"), type, buffer, size));
    EXPECT_EQ(type, quint32(REG_DWORD));
    EXPECT_EQ(size, 4u);
    EXPECT_FALSE(RegReadValue(HKEY_CURRENT_USER, key, QStringLiteral("empty"), type, buffer, size));

    // Writing: texts with Polish letters, DWORDs; refused sizes and kinds.
    RegWriteString(HKEY_CURRENT_USER, key, QStringLiteral("folder"), QStringLiteral("C:\\Mapy\\Żywiec"));
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, QStringLiteral("folder")), QStringLiteral("C:\\Mapy\\Żywiec"));
    // The length is given because the bytes contain zeros, and a plain C string would end after
    // the first byte. In little-endian order they make the number 2.
    const QByteArray dword("\x02\x00\x00\x00", 4);
    EXPECT_TRUE(RegWriteValue(HKEY_CURRENT_USER, key, QStringLiteral("mode"), REG_DWORD, dword, 4));
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, QStringLiteral("mode")), QStringLiteral("2"));
    // A DWORD is written only with a size of exactly 4, so -1, 3 and 5 are refused, and so is the
    // binary kind. The last check shows that the refused writes left the stored 2 alone.
    EXPECT_FALSE(RegWriteValue(HKEY_CURRENT_USER, key, QStringLiteral("mode"), REG_DWORD, dword, -1));
    EXPECT_FALSE(RegWriteValue(HKEY_CURRENT_USER, key, QStringLiteral("mode"), REG_DWORD, dword, 3));
    EXPECT_FALSE(RegWriteValue(HKEY_CURRENT_USER, key, QStringLiteral("mode"), REG_DWORD, dword, 5));
    EXPECT_FALSE(RegWriteValue(HKEY_CURRENT_USER, key, QStringLiteral("blob"), REG_BINARY, dword, 4));
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, QStringLiteral("mode")), QStringLiteral("2"));
}
