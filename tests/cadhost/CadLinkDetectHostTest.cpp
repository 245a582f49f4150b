// The link's start against hosts: detection of the running program on the fake clock, the window
// to choose by hand, product recognition, and the loader that types a connector program into the
// CAD program's window so that the program registers itself in the outside server. The outside
// server is the test's scripted one; the connector program's effect there is played by a LISP
// recogniser of the test, as the server side of the CAD program would register it.
#include "DocumentCadHost.h"

#include "AutomationRuntime.h"
#include "CadLinkDetect.h"
#include "CadLinkStartup.h"
#include "CadCommandChannel.h"
#include "CadHostServer.h"
#include "CadLinkTestSupport.h"
#include "CadLinkWait.h"
#include "Corvane.h"
#include "DdeClient.h"
#include "FakeWaitClock.h"
#include "Registry.h"
#include "SendKeys.h"
#include "StdDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace cadlinktest;

namespace {

// The wording is fixed by two tests: it is 191 characters long and each character typed costs 20
// ms. The closing 12 is the type code under which the program registers, so a change here moves
// both the expected times and the expected entry.
const QString DetectHostConnector12 = QStringLiteral(
    "(vl-load-com) (setq cvnapp (vlax-get-or-create-object \"CorvaneSvrConnector.CvnConApplication\")) "
    "(vlax-invoke-method cvnapp 'AddCadApp (vlax-get-Acad-Object) 0 12) (vlax-release-object cvnapp)");

// What the detection window went through.
struct TDetectRecord {
    QStringList Labels;       // consecutive repeats once
    std::vector<int> Progress;
    QStringList Events;       // "timer off", "timer on", "top-most off", "top-most on"
    bool TimerActive = false;
    bool TopMost = true;
    // Stays -1 until Close runs, so a window that never closed cannot pass for one closed at the
    // start.
    qint64 ClosedAtMs = -1;
    int Windows = 0;
};

// A detection window whose timer is a timer of the fake clock; its modal run moves the clock on.
// With AbortAtTick the button is pressed in place of that tick.
class TDetectHostWindow : public ICadDetectWindow
{
public:
    TDetectHostWindow(TFakeWaitClock &aClock, std::shared_ptr<TDetectRecord> aRecord, int aAbortAtTick)
        : FClock(aClock), FRecord(std::move(aRecord)), FAbortAtTick(aAbortAtTick)
    {
        ++FRecord->Windows;
    }
    // Blocks as a modal window would, but by moving the fake clock one interval at a time. Each
    // step fires the timer, and the link's tick or abort handler ends the run by calling Close.
    void Execute(int aIntervalMs, std::function<void()> aTick, std::function<void()> aAbort) override
    {
        FTimer = WaitClock().CreateTimer(TWaitTimerKind::Repeating, aIntervalMs, [this, aTick, aAbort] {
            // The count goes up before the comparison, so the first tick is 1 and an abort tick of
            // 0 is never reached. With 3, two ticks reach the link and the third presses the
            // button instead.
            if (++FTicks == FAbortAtTick)
                aAbort();
            else
                aTick();
        });
        // The timer must exist by now, because SetTimerActive uses it without a check.
        SetTimerActive(true);
        // Drops the "timer on" of the start just made. Whatever the list holds later comes from
        // the link's own switching during the run.
        FRecord->Events.clear();
        // The bound ends a detection that never closes its window, so that the test fails on its
        // expectations instead of hanging.
        for (int i = 0; i < 1000 && !FClosed; ++i)
            FClock.Advance(aIntervalMs);
        FTimer.reset();
    }
    void SetLabel(const QString &aText) override
    {
        if (FRecord->Labels.isEmpty() || FRecord->Labels.last() != aText)
            FRecord->Labels << aText;
    }
    void SetProgress(int aPercent) override { FRecord->Progress.push_back(aPercent); }
    // FTimer lives only from its creation in Execute to the reset at its end, so this is to be
    // called within that run.
    void SetTimerActive(bool aActive) override
    {
        FRecord->TimerActive = aActive;
        FRecord->Events << (aActive ? QStringLiteral("timer on") : QStringLiteral("timer off"));
        if (aActive)
            FTimer->Start();
        else
            FTimer->Stop();
    }
    void SetTopMost(bool aTopMost) override
    {
        FRecord->TopMost = aTopMost;
        FRecord->Events << (aTopMost ? QStringLiteral("top-most on") : QStringLiteral("top-most off"));
    }
    // Only marks the window as closed. It is called from inside a tick, and the loop in Execute
    // leaves once that step of the clock has returned.
    void Close() override
    {
        FClosed = true;
        FRecord->ClosedAtMs = FClock.Now;
    }

private:
    TFakeWaitClock &FClock;
    // Shared with the test, which reads the record after the window itself has been destroyed.
    std::shared_ptr<TDetectRecord> FRecord;
    int FAbortAtTick = 0;
    int FTicks = 0;
    bool FClosed = false;
    std::unique_ptr<IWaitTimer> FTimer;
};

// The connector program as the CAD side runs it: the program registers itself in the outside
// server under the type code it was given.
void DetectHostPlayConnector(TDocumentCadHost &aHost, std::shared_ptr<TScriptedCvnServer> aServer)
{
    // A load typed over DDE comes after "(command)" and its Enter, which the host would read as
    // one program with the load: here "(command)" ends the running command first.
    aHost.RegisterLispCall(QStringLiteral("command"), [](TDocumentCadHost &aRunning, const std::vector<TLispValue> &aForms,
                                                         size_t aAt) {
        TDocumentCadHost::TLispMatch match;
        // A bare "(command)" has its head as the only item. A call with arguments has more items
        // and is returned as an unfilled match.
        if (aForms.at(aAt).Items.size() == 1) {
            match.Consumed = 1;
            match.Run = [&aRunning] {
                aRunning.TraceEvent(QStringLiteral("cancel"));
                return true;
            };
        }
        return match;
    });
    // The host keeps the recogniser, so a weak reference stops it from holding the server alive,
    // whose entries in turn hold the host's application object.
    std::weak_ptr<TScriptedCvnServer> weakServer = aServer;
    aHost.RegisterLispCall(QStringLiteral("setq"), [weakServer](TDocumentCadHost &aRunning,
                                                                const std::vector<TLispValue> &aForms, size_t aAt) {
        TDocumentCadHost::TLispMatch match;
        const TLispValue &setq = aForms.at(aAt);
        // Three forms in a row are needed from this position on, and the bounds test must come
        // first because the later forms are read with at(). Function names are compared in upper
        // case although the program is written in lower case; the class name in quotes keeps its
        // case.
        if (aAt + 2 >= aForms.size() || setq.Items.size() != 3 || setq.Items.at(2).Head() != QLatin1String("VLAX-GET-OR-CREATE-OBJECT") ||
            setq.Items.at(2).Items.size() != 2 || setq.Items.at(2).Items.at(1).Text != QLatin1String("CorvaneSvrConnector.CvnConApplication"))
            return match;
        const TLispValue &invoke = aForms.at(aAt + 1);
        // The call has six items: the function, cvnapp, the method name, the application form, 0
        // and the type code. Another count means a different call, whose item 5 could not be taken
        // for the code.
        if (invoke.Head() != QLatin1String("VLAX-INVOKE-METHOD") || invoke.Items.size() != 6 ||
            aForms.at(aAt + 2).Head() != QLatin1String("VLAX-RELEASE-OBJECT"))
            return match;
        // Item 5 is the last argument: "0 12)" gives 12, and the program for the IntelliCAD family
        // gives 21.
        const int type = invoke.Items.at(5).Text.toInt();
        // The setq, the invoke and the release are taken together, so the host does not go on to
        // run the last two on their own.
        match.Consumed = 3;
        match.Run = [weakServer, type, &aRunning] {
            aRunning.TraceEvent(QStringLiteral("connector %1").arg(type));
            // The trace line is written even when the server is gone; only the registration is
            // left out then. For type 12 the new entry is {12, 0.0, the host's application
            // object}.
            if (auto server = weakServer.lock())
                server->Entries.push_back({type, 0.0, OleVariant(aRunning.Application())});
            return true;
        };
        return match;
    });
}

// Puts the link on a fake clock, gives it an empty program folder of its own and replaces the
// selection window by a canned answer. Times are checked exactly, which works only because nothing
// here waits for real.
class CadLinkDetectHostTest : public CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        SetWaitClock(Clock);
        // Read from the fake clock, so that Elapsed counts from the beginning of the test.
        Start = Clock->Now;
        SetCorvaneProgramFolder(Folder.filePath(QStringLiteral("program")));
        QDir().mkpath(Folder.filePath(QStringLiteral("program")));
        // The answer is read from SelectChoice when the window is asked for, so a test may set it
        // at any time before it connects. An empty choice stands for a cancelled window.
        SetCadSelectWindowHook([this](const QStringList &aNames) {
            SelectNames << aNames;
            ++SelectShown;
            return SelectChoice;
        });
    }
    void TearDown() override
    {
        // Both hooks capture the fixture and must be gone before it is destroyed.
        SetCadDetectWindowHook({});
        SetCadSelectWindowHook({});
        SetCorvaneProgramFolder(QString());
        CadLinkTest::TearDown();
    }
    // Windows made after this call all write into the one record returned. A test that loops
    // installs the hook again for each round to get a fresh record.
    std::shared_ptr<TDetectRecord> InstallDetectWindow(int aAbortAtTick = 0)
    {
        auto record = std::make_shared<TDetectRecord>();
        SetCadDetectWindowHook([this, record, aAbortAtTick](const QString &) {
            return std::make_unique<TDetectHostWindow>(*Clock, record, aAbortAtTick);
        });
        return record;
    }
    qint64 Elapsed() const { return Clock->Now - Start; }
    // Picks out only what was typed into the host's window; text sent over DDE does not appear
    // here, which lets a test tell the two ways apart.
    QStringList KeysTyped(const TDocumentCadHost &aHost) const
    {
        return aHost.Trace().filter(QStringLiteral("Host: keys "));
    }

    std::shared_ptr<TFakeWaitClock> Clock = std::make_shared<TFakeWaitClock>();
    // The clock runs on through the rounds of a looping test, so each such round that checks times
    // sets this anew.
    qint64 Start = 0;
    // Collects the names of every showing, so a window shown twice would double the list and fail
    // the comparison with the expected names.
    QStringList SelectNames;
    int SelectShown = 0;
    QString SelectChoice;
};

} // namespace

TEST_F(CadLinkDetectHostTest, DetectionTriesThePreferredPlatformsSilentlyAndStopsOnTheFirstThatAnswers)
{
    for (bool window : {true, false}) {
        SCOPED_TRACE(window ? "detection window" : "no window");
        // Each round sets the unit up and closes it down again, so the platform found in the first
        // round is not already known in the second.
        InitCorvaneUnit();
        Start = Clock->Now;
        // Removes the window installed by the round before; without this the round meant to have
        // no window would still get one.
        SetCadDetectWindowHook({});
        const std::shared_ptr<TDetectRecord> record = window ? InstallDetectWindow() : nullptr;
        TDocumentCadHost host(cadAcad);
        host.Register();

        // The preferred order of a fresh installation is 2, 1, 21, 12 ...; only AutoCAD runs.
        const bool opened = ConnectCad();
        EXPECT_EQ(CadPlatform, cadAcad);
        EXPECT_TRUE(opened && CadConnected && CadLinkActive);
        EXPECT_EQ(OleObject(CadApplication), host.Application());
        EXPECT_TRUE(NotRunningTexts.isEmpty()) << "the platforms tried first show no not-running window";
        EXPECT_TRUE(Client->Messages.empty());
        EXPECT_TRUE(CadInteractive);
        EXPECT_FALSE(CadUseAutoSettings) << "the channel found is kept for the run";
        EXPECT_FALSE(CadDetecting);
        if (record) {
            // A second of the bar alone, then one try per tick: AutoCAD on the fourth.
            EXPECT_EQ(record->ClosedAtMs - Start, 1400);
            EXPECT_EQ(record->Labels, QStringList({QStringLiteral("Wykrywanie platformy CAD..."),
                                                   QStringLiteral("Wykrywanie MicroStation V8/XM ..."),
                                                   QStringLiteral("Wykrywanie MicroStation 95/V7/SE/J ..."),
                                                   QStringLiteral("Wykrywanie IntelliCAD (GstarCAD/ZWCAD/progeCAD...) ..."),
                                                   QStringLiteral("Wykrywanie AutoCAD/BricsCAD ...")}));
            // The values run from step -9 to step 3, which makes thirteen. The tick that finds
            // AutoCAD is the fourteenth, at 1400 ms.
            ASSERT_EQ(record->Progress.size(), 13u);
            EXPECT_EQ(record->Progress.front(), 0);
            EXPECT_EQ(record->Progress.at(9), 52) << "(0 - -9) * 99 / 17";
            // The last value is step 12 from the start: 12 * 99 / 17 = 69.9, expected as 70, so
            // the percentage is rounded and not cut off.
            EXPECT_EQ(record->Progress.back(), 70);
            EXPECT_FALSE(record->TimerActive);
        } else {
            // Detection without a window keeps the same pace: one second and four tries of 100 ms.
            EXPECT_EQ(Elapsed(), 1400);
        }
        DisconnectCad();
        DoneCorvaneUnit();
    }
}

TEST_F(CadLinkDetectHostTest, DetectionFindingNothingShowsTheNotRunningWindowOnceAfterTheLastPlatform)
{
    const std::shared_ptr<TDetectRecord> record = InstallDetectWindow();
    EXPECT_FALSE(ConnectCad());
    EXPECT_EQ(CadPlatform, cadNone);
    EXPECT_FALSE(CadLinkActive);
    EXPECT_EQ(record->ClosedAtMs - Start, 1800) << "eight platforms after the bar's second";
    // Eighteen ticks make 17 steps after the first, and 17 * 99 / 17 = 99, so the bar reaches its
    // end just at the last platform.
    EXPECT_EQ(record->Progress.back(), 99);
    EXPECT_EQ(NotRunningTexts.size(), 1);
    EXPECT_TRUE(NotRunningTexts.value(0).startsWith(QStringLiteral("Program CAD w tej chwili nie jest uruchomiony")));
    // With no platform found the name is the general one, which also stands in the message checked
    // above.
    EXPECT_EQ(CadProgramName, QStringLiteral("CAD"));
    EXPECT_TRUE(CadInteractive);
    EXPECT_FALSE(CadDetecting) << "the detection is over";
}

TEST_F(CadLinkDetectHostTest, AbortedDetectionLeadsToTheSelectionWindow)
{
    struct Case {
        QString Choice;
        int Platform;
        int NotRunningShown;
    };
    const Case cases[] = {
        {QStringLiteral("AutoCAD/BricsCAD"), cadAcad, 0},
        {QString(), cadNone, 1}, // cancelled: nothing chosen, the start fails as a detection would
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Choice.toStdString());
        InitCorvaneUnit();
        Start = Clock->Now;
        // Messages and names add up over the rounds, so both lists are emptied for the counts to
        // belong to one case.
        NotRunningTexts.clear();
        SelectNames.clear();
        SelectChoice = c.Choice;
        // AutoCAD runs in both cases. The cancelled one thus shows that a running program is not
        // taken up when the user chose nothing.
        TDocumentCadHost host(cadAcad);
        host.Register();
        // The button is pressed while the bar still runs, before AutoCAD could be found.
        const std::shared_ptr<TDetectRecord> record = InstallDetectWindow(3);

        const bool opened = ConnectCad();
        EXPECT_EQ(SelectNames, QStringList({QStringLiteral("MicroStation V8/XM"), QStringLiteral("MicroStation 95/V7/SE/J"),
                                            QStringLiteral("IntelliCAD (GstarCAD/ZWCAD/progeCAD...)"),
                                            QStringLiteral("AutoCAD/BricsCAD"), QStringLiteral("AutoCAD R14"),
                                            QStringLiteral("DesignCAD"), QStringLiteral("TurboCAD"),
                                            QStringLiteral("Corel DRAW")}));
        // Closed by the third tick of 100 ms, so no further tick ran after the button.
        EXPECT_EQ(record->ClosedAtMs - Start, 300);
        EXPECT_EQ(CadPlatform, c.Platform);
        EXPECT_EQ(opened, c.Platform != cadNone);
        EXPECT_EQ(CadLinkActive, c.Platform != cadNone);
        EXPECT_EQ(NotRunningTexts.size(), c.NotRunningShown);
        if (c.Platform != cadNone) {
            EXPECT_EQ(OleObject(CadApplication), host.Application());
        }
        DisconnectCad();
        DoneCorvaneUnit();
    }
}

TEST_F(CadLinkDetectHostTest, ChoosingByHandWhenDetectionIsOffListsOnlySupportedPlatforms)
{
    TRegistry registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("SOFTWARE\\Arvex\\Corvane"), true));
    registry.WriteString(QStringLiteral("cvnAutoDetectPlatform"), QStringLiteral("0"));
    registry.CloseKey();
    // Given in another order than the window shows them: the names expected below come as 2, 21,
    // 12, so the list follows the link's own order and not this one.
    SetSupportedCadPlatforms({12, 21, 2});
    SelectChoice = QStringLiteral("IntelliCAD (GstarCAD/ZWCAD/progeCAD...)");
    TDocumentCadHost host(cadIcad);
    host.Register();

    EXPECT_TRUE(ConnectCad());
    EXPECT_EQ(SelectNames, QStringList({QStringLiteral("MicroStation V8/XM"), QStringLiteral("IntelliCAD (GstarCAD/ZWCAD/progeCAD...)"),
                                        QStringLiteral("AutoCAD/BricsCAD")}));
    EXPECT_EQ(CadPlatform, cadIcad);
    EXPECT_EQ(Elapsed(), 0) << "no detection ran";
    EXPECT_TRUE(CadUseAutoSettings) << "a platform chosen by hand leaves the channel to the settings";
    DisconnectCad();
}

TEST_F(CadLinkDetectHostTest, StartRecognisesProductVersionPrefixAndVbaProject)
{
    struct Case {
        int HostPlatform;
        QString Name;
        QString Version;
        QString Folder;       // the program's folder; the program file is made in it
        QString ProjectFile;  // the VBA project put where the link looks for it; empty: none
        // May differ from HostPlatform: ZwCAD 19.0 is met as an IntelliCAD host and continues as
        // AutoCAD under the name "ZwCAD+".
        int Platform;         // after the start
        int CadVersionAfter;
        QString ProgramName;
        // Sent ahead of commands to end a running one. The rows cover the Escape character,
        // "^C^C", "(command)" with Enter, and no prefix at all.
        QString Prefix;
        QString Project;      // the project chosen; empty: none
    };
    const QString esc(QChar(27));
    // The two rows for GstarCAD 12.0.1 differ only in the project file, so they show that product,
    // version and prefix do not depend on it. For GstarCAD 3.1 the folder's 2020 yields no version
    // number, and the name is expected with a capital S.
    const Case cases[] = {
        {cadIcad, QStringLiteral("ZwCAD"), QStringLiteral("19.0"), QString(), QString(), cadAcad, 0,
         QStringLiteral("ZwCAD+"), esc, QString()},
        {cadIcad, QStringLiteral("ZwCAD"), QStringLiteral("2020"), QString(), QString(), cadIcad, 217,
         QStringLiteral("ZwCAD"), esc, QString()},
        {cadIcad, QStringLiteral("GstarCAD"), QStringLiteral("12.0.1"), QStringLiteral("GstarCAD2012"),
         QStringLiteral("Corvane_1_gstar2012_3.vbi"), cadIcad, 223, QStringLiteral("GstarCAD"), QStringLiteral("^C^C"),
         QStringLiteral("Corvane_1_gstar2012_3.vbi")},
        {cadIcad, QStringLiteral("GstarCAD"), QStringLiteral("12.0.1"), QStringLiteral("GstarCAD2012"), QString(),
         cadIcad, 223, QStringLiteral("GstarCAD"), QStringLiteral("^C^C"), QString()},
        {cadIcad, QStringLiteral("GstarCAD"), QStringLiteral("3.1"), QStringLiteral("GstarCAD2020"), QString(),
         cadIcad, 0, QStringLiteral("GStarCAD"), esc, QString()},
        {cadIcad, QStringLiteral("progeCAD"), QStringLiteral("13.0"), QStringLiteral("progeCAD 2013 Professional"),
         QStringLiteral("Corvane_1_proge2013_2.vbi"), cadIcad, 233, QStringLiteral("progeCAD"), QStringLiteral("^C^C"),
         QStringLiteral("Corvane_1_proge2013_2.vbi")},
        {cadAcad, QStringLiteral("AutoCAD"), QStringLiteral("24.0s (LMS Tech)"), QString(), QStringLiteral("Corvane_1_2.dvb"),
         cadAcad, 0, QStringLiteral("AutoCAD"), QString(), QStringLiteral("Corvane_1_2.dvb")},
        {cadAcad, QStringLiteral("AutoCAD"), QStringLiteral("19.1s (LMS Tech)"), QString(), QString(), cadAcad, 0,
         QStringLiteral("AutoCAD"), QStringLiteral("(command)\r"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.Name + QLatin1Char(' ') + c.Version + QLatin1Char(' ') + c.Folder).toStdString());
        InitCorvaneUnit();
        QTemporaryDir programs;
        const QString projectFolder = Folder.filePath(QStringLiteral("program"));
        // The program folder is shared by all rows. Without this, the second GstarCAD 2012 row
        // would find the project left by the first and fail its expectation of none.
        for (const QString &file : QDir(projectFolder).entryList(QDir::Files))
            QFile::remove(QDir(projectFolder).filePath(file));
        if (!c.ProjectFile.isEmpty()) {
            // Opening for writing creates the file, and it is closed at the end of the block. An
            // empty file is enough, since only its being found is checked.
            QFile project(QDir(projectFolder).filePath(c.ProjectFile));
            ASSERT_TRUE(project.open(QIODevice::WriteOnly));
        }
        QString path;
        if (!c.Folder.isEmpty()) {
            path = programs.filePath(c.Folder);
            ASSERT_TRUE(QDir().mkpath(path));
            QFile program(path + QLatin1Char('/') + c.Name);
            ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        }
        TDocumentCadHost host(c.HostPlatform, {c.Name, c.Version, path, {}});
        host.Register();
        // The platform is set directly because InitCadLink is called without a detection before
        // it; only recognition of the product is tested here.
        CadPlatform = c.HostPlatform;

        const bool opened = InitCadLink();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(CadLinkActive);
        EXPECT_EQ(CadPlatform, c.Platform);
        EXPECT_EQ(CadVersion, c.CadVersionAfter);
        EXPECT_EQ(CadProgramName, c.ProgramName);
        EXPECT_EQ(CadCommandPrefix, c.Prefix);
        // Only the file name is compared, as the folder is a temporary one. With no project both
        // sides are empty.
        EXPECT_EQ(QFileInfo(CadVbaProjectFile).fileName(), c.Project);
        EXPECT_EQ(CadUseVba, !c.Project.isEmpty());
        if (c.HostPlatform == cadIcad) {
            EXPECT_FALSE(CadIcadPointObjects) << "the host offers no IntelliCAD point objects";
        }
        if (opened)
            DisconnectCad();
        DoneCorvaneUnit();
    }
}

TEST_F(CadLinkDetectHostTest, LoaderTypesTheConnectorIntoAnAutoCadWindowAndTheLinkWorksThroughTheServer)
{
    const std::shared_ptr<TScriptedCvnServer> server = RegisterScriptedCvnServer();
    TDocumentCadHost host(cadAcad);
    host.SetCaption(QStringLiteral("AutoCAD 2024 - [Rysunek1.dwg]"));
    host.Register();
    DetectHostPlayConnector(host, server);
    // The program answers neither automation nor DDE of its own: only its window is there.
    ClearAutomationRegistrations();
    ClearDdeServers();
    // The clearing above took away the outside server's registration too, so the server is put
    // back while the CAD program's own object stays unknown.
    RegisterActiveObject(QStringLiteral("CorvaneSvr.CvnApplication"), server->Object);
    const std::shared_ptr<TDetectRecord> record = InstallDetectWindow();

    const bool opened = ConnectCad();
    // The trace writes the text's double quotes as \" and the Enter as \r.
    EXPECT_EQ(KeysTyped(host), QStringList({QStringLiteral("Host: keys \"") +
                                            QString(DetectHostConnector12).replace(QLatin1Char('"'), QStringLiteral("\\\"")) +
                                            QStringLiteral("\\r\"")}));
    EXPECT_EQ(DetectHostConnector12.size(), 191);
    EXPECT_TRUE(host.Trace().contains(QStringLiteral("Host: connector 12")));
    // The detection's 1.8 s, then 20 ms for each character typed.
    EXPECT_EQ(record->ClosedAtMs - Start, 1800);
    // Typing takes 191 * 20 = 3820 ms, so the whole is 5620 ms. The closing Enter is in the typed
    // text but adds no time.
    EXPECT_EQ(Elapsed(), 1800 + 191 * 20);
    ASSERT_EQ(server->Entries.size(), 1u);
    EXPECT_EQ(CadPlatform, cadAcad);
    EXPECT_TRUE(CadUseServer);
    EXPECT_TRUE(opened && CadLinkActive);
    // Detection found nothing, yet the message stays away because the loader succeeded after it.
    EXPECT_TRUE(NotRunningTexts.isEmpty());
    DisconnectCad();

    // The link now works through the program's object from the server.
    host.ClearTrace();
    EXPECT_EQ(ShowCadPrompt(QStringLiteral("Import"), QStringLiteral("gotowe")), 1);
    const QStringList prompts = host.Trace().filter(QStringLiteral("Utility.Prompt("));
    ASSERT_EQ(prompts.size(), 1) << host.Trace().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(prompts.first().contains(QStringLiteral("Import: gotowe")));
}

TEST_F(CadLinkDetectHostTest, LoaderTypesNothingIntoAWindowThatIsNotACadProgram)
{
    struct Case {
        const char *What;
        QString Program; // empty: a window that takes no keys at all
        bool Server;
    };
    // Each row takes away one thing the loader needs and leaves the others in place. The window's
    // caption begins with "AutoCAD 2024" in all of them, so the caption alone must not be enough.
    const Case cases[] = {
        {"a program without CAD in its name", QStringLiteral("notepad.exe"), true},
        {"a window that takes no keys", QString(), true},
        {"no outside server", QStringLiteral("acad.exe"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        InitCorvaneUnit();
        // Must come before the server is registered: it removes the server of the round before,
        // which the row without a server would otherwise still find.
        ClearAutomationRegistrations();
        Start = Clock->Now;
        std::shared_ptr<TScriptedCvnServer> server = c.Server ? RegisterScriptedCvnServer() : nullptr;
        TDocumentCadHost host(cadAcad);
        host.SetCaption(QStringLiteral("AutoCAD 2024 - notatki.txt"));
        if (!c.Program.isEmpty())
            host.SetProgram(c.Program);
        host.Register();
        // Done after Register, which makes the window able to take keys; the window itself
        // remains.
        if (c.Program.isEmpty())
            UnregisterKeyReceiver(host.Window());

        ConnectCadByLoader();
        EXPECT_TRUE(KeysTyped(host).isEmpty());
        // The loader is called directly, so no detection time is in this. Zero means that not one
        // character was typed, as each would cost 20 ms.
        EXPECT_EQ(Elapsed(), 0);
        EXPECT_EQ(CadPlatform, cadNone);
        if (server) {
            EXPECT_TRUE(server->Entries.empty());
        }
        DoneCorvaneUnit();
    }
}

TEST_F(CadLinkDetectHostTest, LoaderForTheIntelliCadFamilyLoadsTheConnectorFromAFile)
{
    // AutoCAD's 12 is left out, so the connector is expected to be given the type code 21.
    SetSupportedCadPlatforms({21, 2});
    const std::shared_ptr<TScriptedCvnServer> server = RegisterScriptedCvnServer();
    TDocumentCadHost host(cadIcad, {QStringLiteral("ZwCAD"), QStringLiteral("2020"), {}, {}});
    host.Register();
    DetectHostPlayConnector(host, server);

    ConnectCadByLoader();
    const QStringList keys = KeysTyped(host);
    ASSERT_EQ(keys.size(), 1);
    // (load "NAME") with the file's name: the program itself waits in NAME.lsp.
    static const QRegularExpression load(QStringLiteral("^Host: keys \"\\(load \\\\\"([^\\\\]+)\\\\\"\\)\\\\r\"$"));
    const QRegularExpressionMatch match = load.match(keys.first());
    // Has to stop the test here on a mismatch, because the name captured is used in all the checks
    // that follow.
    ASSERT_TRUE(match.hasMatch()) << keys.first().toStdString();
    const QString name = match.captured(1);
    // The fixed part has 9 characters, so a name of 12 characters would take 20 * (9 + 12) = 420
    // ms. The Enter again counts for nothing.
    EXPECT_EQ(Elapsed(), 20 * (QStringLiteral("(load \"\")").size() + name.size()));
    EXPECT_TRUE(host.Trace().contains(QStringLiteral("Host: LISP load \"%1\"").arg(name)));
    EXPECT_TRUE(host.Trace().contains(QStringLiteral("Host: connector 21")));
    EXPECT_FALSE(QFileInfo::exists(name + QStringLiteral(".lsp"))) << "the loader's file is removed";
    ASSERT_EQ(server->Entries.size(), 1u);
    EXPECT_EQ(CadPlatform, cadIcad);
    EXPECT_TRUE(CadUseServer);
}

TEST_F(CadLinkDetectHostTest, AutoCadFoundOverDdeRegistersThroughTheServerWhenItRuns)
{
    const std::shared_ptr<TScriptedCvnServer> server = RegisterScriptedCvnServer();
    TDocumentCadHost host(cadAcad);
    host.Register();
    DetectHostPlayConnector(host, server);
    // Automation gives no document at the first try: the link falls back to DDE.
    host.FailCall(QStringLiteral("Application.ActiveDocument"), 1);

    const bool opened = ConnectCad();
    EXPECT_TRUE(host.Trace().contains(QStringLiteral("Host: connector 12"))) << host.Trace().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(server->Entries.size(), 1u);
    EXPECT_EQ(CadPlatform, cadAcad);
    EXPECT_TRUE(CadUseServer && CadUseOle) << "the program is used through the server's object";
    EXPECT_TRUE(opened && CadLinkActive);
    EXPECT_EQ(OleObject(CadApplication), host.Application());
    EXPECT_TRUE(KeysTyped(host).isEmpty()) << "nothing typed: the program went over DDE";
    EXPECT_TRUE(NotRunningTexts.isEmpty());
    // A lower bound only: 1400 ms to find AutoCAD as the fourth platform and at least two seconds
    // more before the link is up.
    EXPECT_GE(Elapsed(), 1400 + 2000);
    DisconnectCad();
}

TEST_F(CadLinkDetectHostTest, CrashGuardQuestionDuringDetectionHoldsTheDetectionWindow)
{
    // MicroStation's window is there without its object: the object may be created, and the
    // last creation never came back.
    const TWindowHandle mstn = PlatformRegisterWindowEntry(QStringLiteral("MicroStation"), QStringLiteral("MstnTop"));
    RegWriteString(HKEY_CURRENT_USER, CadCrashGuardKey, QStringLiteral("MicroStationDGN.Application"), QStringLiteral("0"));
    const std::shared_ptr<TDetectRecord> record = InstallDetectWindow();
    struct TSnapshot {
        bool TimerActive = true;
        bool TopMost = true;
    };
    std::vector<TSnapshot> atQuestion;
    class TAnsweringClient : public TRecordingClientApplication
    {
    public:
        std::function<void()> OnMessage;
        // Takes the window's state before the recording client answers, that is, while the
        // question is still open and the link has not yet resumed the detection.
        int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) override
        {
            OnMessage();
            return TRecordingClientApplication::MessageDlg(Msg, DlgType, Buttons, HelpCtx);
        }
    };
    auto client = std::make_shared<TAnsweringClient>();
    // The answer No declines the creation, so MicroStation is not connected and the remaining
    // platforms are tried.
    client->Answer = mrNo;
    client->OnMessage = [&] { atQuestion.push_back({record->TimerActive, record->TopMost}); };
    SetCadClientApplication(client);

    EXPECT_FALSE(ConnectCad());
    // Comes before the first ASSERT, which could leave the test early and let the window entry
    // stay for the tests after it.
    PlatformUnregisterWindowEntry(mstn);
    ASSERT_EQ(atQuestion.size(), 1u);
    EXPECT_FALSE(atQuestion.front().TimerActive) << "no further try starts under the question";
    EXPECT_FALSE(atQuestion.front().TopMost) << "the question is not hidden behind the window";
    // The window's own start was cleared from the list, so this entry can only come from the timer
    // being switched on again after the question.
    EXPECT_TRUE(record->Events.contains(QStringLiteral("timer on")));
    EXPECT_TRUE(record->Events.contains(QStringLiteral("top-most on")));
    EXPECT_EQ(record->ClosedAtMs - Start, 1800) << "the detection went on to its end";
}

TEST_F(CadLinkDetectHostTest, LoaderRegistersTheHostInTheServerThisProgramOffers)
{
    const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
    TDocumentCadHost host(cadAcad);
    host.SetCaption(QStringLiteral("AutoCAD 2024 - [Rysunek1.dwg]"));
    host.Register();
    RegisterCadHostServerLisp(host);
    // Only the window is there: the program's own object and DDE services are not found.
    for (const QString &progId : host.ProgIds()) {
        // The host's entries are overwritten one by one. Clearing all registrations, as another
        // test does, would also remove the server offered above.
        RegisterActiveObject(progId, nullptr);
        RegisterOleClass(progId, {});
    }
    ClearDdeServers();

    ConnectCadByLoader();
    // Withdrawn before the checks, so a failing ASSERT cannot leave the server on offer. The
    // entries stay readable through the pointer held here.
    WithdrawCadHostServer();
    EXPECT_EQ(KeysTyped(host).size(), 1);
    // Only the typing is counted, 3820 ms, since the loader is called without a detection before
    // it.
    EXPECT_EQ(Elapsed(), 191 * 20);
    ASSERT_EQ(server->Entries().size(), 1u);
    EXPECT_EQ(server->Entries().front().Platform, cadAcad);
    EXPECT_EQ(OleObject(server->Entries().front().Application), host.Application());
    EXPECT_EQ(CadPlatform, cadAcad);
    EXPECT_TRUE(CadUseServer);
}
