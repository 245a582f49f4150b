// Which MicroStation runs, and over which channel, probed against hosts that play it: V8 and V7
// over automation, over DDE with the version they report, MicroStation XM by creation only, and
// the crash guard that stands before every guarded creation. The product version is read on every
// road into CadProductVersion.
#include "DocumentCadHost.h"

#include "AutomationRuntime.h"
#include "CadLinkStartup.h"
#include "CadLinkTestSupport.h"
#include "CadLinkWait.h"
#include "CadProductVersion.h"
#include "Corvane.h"
#include "Registry.h"
#include "StdDialogs.h"
#include "UserTempFolder.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using cadlinktest::CadLinkTest;
using cadlinktest::TScopedTmpDir;

// These two texts serve twice: Start registers the host under them, and the crash guard keeps its
// registry value under the same name, which is why Guard and SetGuard take a ProgID.
const QString V7ProgId = QStringLiteral("MicroStation.Application");
const QString V8ProgId = QStringLiteral("MicroStationDGN.Application");

// The first part names the probe function, ConnectUstnV8 or ConnectUstnV7. The Allow forms pass
// true to it, so the probe may end on the other platform where the plain forms answer false.
enum class TProbe { V8, V8AllowV7, V7, V7AllowV8 };

// What the host offers of MicroStation.
struct THostSetUp {
    QString Version;            ///< the version text it reports
    bool V7Object = false;      ///< its object registers as V7's ("MicroStation.Application")
    // Start looks at this only when V7Object is false; with both set the host registers under V7's
    // name alone.
    bool V8AlsoAsV7 = false;    ///< a V8 that answers under V7's name too
    // This flag and the next two are independent and go to SetOffers in this order. With all three
    // off the host is still registered, which is how the "nothing but the window" row differs from
    // having no host at all.
    bool RunningObject = true;
    bool OleClass = true;
    bool Dde = true;
    bool Vanished = false;      ///< the program died, leaving its registrations behind
    QString FailCall;           ///< a member whose first call fails
};

// A MicroStation reporting aVersion, as V7's object or V8's, offering the roads named.
THostSetUp Ustn(const QString &aVersion, bool aV7Object = false, bool aRunningObject = true, bool aOleClass = true,
                bool aDde = true)
{
    // V8AlsoAsV7, Vanished and FailCall have no parameter and keep their defaults; a test that
    // needs one sets it on the returned copy.
    THostSetUp setUp;
    setUp.Version = aVersion;
    setUp.V7Object = aV7Object;
    setUp.RunningObject = aRunningObject;
    setUp.OleClass = aOleClass;
    setUp.Dde = aDde;
    return setUp;
}

class CadUstnProbeTest : public CadLinkTest
{
protected:
    // A failed ASSERT leaves SetUp before the clock and the hook are installed. GoogleTest then
    // skips the test body but still runs TearDown, so TearDown has to cope with a half-built
    // fixture.
    void SetUp() override
    {
        CadLinkTest::SetUp();
        FTmp = std::make_unique<TScopedTmpDir>();
        ASSERT_TRUE(FTmp->IsValid());
        SetWaitClock(Clock);
        // A macro that never answers is not waited for: the user aborts the waiting window.
        SetWaitWindowHook([this](const TWaitWindowRequest &) {
            ++WaitWindows;
            return 0;
        });
    }
    void TearDown() override
    {
        // The hook captures this, so it is taken out while the fixture still exists; left
        // installed, a later wait would call into a destroyed object.
        SetWaitWindowHook({});
        Host.reset();
        FTmp.reset();
        CadLinkTest::TearDown();
    }

    // A fresh link and, unless aSetUp is empty, a registered host set up as asked.
    void Start(const std::optional<THostSetUp> &aSetUp)
    {
        // The old host goes first, then the unit is closed and what is left of the automation and
        // DDE registrations is cleared. Otherwise a host from the previous row could answer the
        // next probe.
        Host.reset();
        DoneCorvaneUnit();
        ClearAutomationRegistrations();
        ClearDdeServers();
        // Each start has a registry of its own: no crash guard values from an earlier start.
        TRegistry::SetRootFile(HKEY_CURRENT_USER, Folder.filePath(QStringLiteral("hkcu-%1.ini").arg(++FStarts)));
        // The unit is initialised after the registry root has moved to the new file. The messages
        // and counters are cleared after that, so the numbers a test compares hold nothing
        // recorded while the unit was closed or started.
        InitCorvaneUnit();
        Client->Messages.clear();
        NotRunningTexts.clear();
        WaitWindows = 0;
        if (!aSetUp)
            return;
        // The host is built as cadUstn even when it plays V7: the version text and the ProgIDs
        // alone make it a V7. The second product field is that version text.
        Host = std::make_unique<TDocumentCadHost>(cadUstn, TCadHostProduct{{}, aSetUp->Version, {}, {}});
        if (aSetUp->V7Object)
            Host->SetProgIds({V7ProgId});
        else if (aSetUp->V8AlsoAsV7)
            Host->SetProgIds({V8ProgId, V7ProgId});
        // Names and offers are settled before Register puts the host within reach of the link.
        // Vanish comes last, because a dead program can leave registrations behind only if it made
        // them first.
        Host->SetOffers({aSetUp->RunningObject, aSetUp->OleClass, aSetUp->Dde});
        Host->Register();
        if (!aSetUp->FailCall.isEmpty())
            Host->FailCall(aSetUp->FailCall, 1);
        if (aSetUp->Vanished)
            Host->Vanish();
    }

    // The answer is empty when no value was written for this ProgID, which the tables rely on to
    // show that a road never touched the guard.
    QString Guard(const QString &aProgId) const
    {
        return RegReadString(HKEY_CURRENT_USER, CadCrashGuardKey, aProgId);
    }
    void SetGuard(const QString &aProgId, const QString &aValue)
    {
        RegWriteString(HKEY_CURRENT_USER, CadCrashGuardKey, aProgId, aValue);
    }

    // Shared with the wait code through SetWaitClock, so the fixture and the link hold the same
    // clock.
    std::shared_ptr<TFakeWaitClock> Clock = std::make_shared<TFakeWaitClock>();
    std::unique_ptr<TDocumentCadHost> Host;
    int WaitWindows = 0;

private:
    std::unique_ptr<TScopedTmpDir> FTmp;
    // Numbers the registry files, hkcu-1.ini, hkcu-2.ini and so on, so that no two starts of one
    // test share guard values.
    int FStarts = 0;
};

bool RunProbe(TProbe aProbe)
{
    switch (aProbe) {
    case TProbe::V8:
        return ConnectUstnV8(false);
    case TProbe::V8AllowV7:
        return ConnectUstnV8(true);
    case TProbe::V7:
        return ConnectUstnV7(false);
    case TProbe::V7AllowV8:
        return ConnectUstnV7(true);
    }
    // Reached only for a value outside the enumeration; each named probe returns from the switch.
    return false;
}

const char *ProbeName(TProbe aProbe)
{
    switch (aProbe) {
    case TProbe::V8:
        return "ConnectUstnV8(False)";
    case TProbe::V8AllowV7:
        return "ConnectUstnV8(True)";
    case TProbe::V7:
        return "ConnectUstnV7(False)";
    case TProbe::V7AllowV8:
        return "ConnectUstnV7(True)";
    }
    return "";
}

} // namespace

// Each row starts a fresh link and host, puts the platform and road at their starting values, runs
// one probe and compares the global state it leaves. The columns together tell the roads apart: a
// running object is taken with nothing created, a guarded creation leaves a guard value, and a
// fall back to DDE turns UseOle off.
TEST_F(CadUstnProbeTest, ProbesFindPlatformAndRoadOfEveryMicroStation)
{
    const QString v8 = QStringLiteral("08.11.09.578");
    const QString v7 = QStringLiteral("07.01.05.02");
    const QString none;
    struct Case {
        const char *Road;
        TProbe Probe;
        std::optional<THostSetUp> Host;
        QString GuardBefore;   // the crash guard's value for the ProgID created, before the probe
        int Answer;            // the answer to the crash guard's question
        bool Result;
        int Platform;          // the platform after the probe (it starts on 2 for V8 probes, 1 for V7)
        bool UseOle;
        // 201 marks a MicroStation reached by creation with no DDE answering; the other rows stay
        // at 0.
        int Version;           // CadVersion after the probe
        int Created;           // objects the host's classes created
        int Questions;         // crash-guard questions asked
        QString GuardAfter;    // the guard's value afterwards (empty: none written)
        float ProductVersion;  // CadProductVersion afterwards (0: not read)
    };
    THostSetUp v8Com = Ustn(v8);
    THostSetUp v8Dde = Ustn(v8, false, false, true, true);
    THostSetUp v7Com = Ustn(v7, true);
    THostSetUp v7Dde = Ustn(v7, true, false, true, true);
    THostSetUp v7DdeOnly = Ustn(v7, true, false, false, true);
    // XM reports the same version text as the V8 hosts here. What sets it apart is that neither a
    // running object nor DDE answers, so creating its class is the one road left, and the probe
    // leaves the product version unread at 0.
    THostSetUp xm = Ustn(v8, false, false, true, false);
    THostSetUp windowOnly = Ustn(v8, false, false, false, false);
    THostSetUp v8AsV7 = Ustn(v8);
    v8AsV7.V8AlsoAsV7 = true;
    // Unlike v7DdeOnly, which offers no class, this host has the class registered and its first
    // creation fails. Both must fall back to DDE.
    THostSetUp v8DdeCreationFails = v8Dde;
    v8DdeCreationFails.FailCall = QStringLiteral("Class.Create");
    THostSetUp v8DdeDied = v8Dde;
    v8DdeDied.Vanished = true;
    THostSetUp xmDied = xm;
    xmDied.Vanished = true;

    // The guard rows show its values at work: 0 makes the probe ask, where Yes creates and stores
    // 1 while No stores 2; 1 creates and 2 refuses, both without a question. A refused or failed
    // creation still answers true when DDE has identified the program, but with UseOle off. In the
    // V8AllowV7 row of the dead program the version stays 0, which falls below 8.01, so the probe
    // ends on V7.
    const Case cases[] = {
        // V8 first
        {"V8 by COM", TProbe::V8, v8Com, none, mrYes, true, cadUstn, true, 0, 0, 0, none, 0},
        {"V8 by DDE, then guarded creation", TProbe::V8, v8Dde, none, mrYes, true, cadUstn, true, 0, 1, 0,
         QStringLiteral("1"), 8.1109578f},
        {"8.01 exactly is V8", TProbe::V8AllowV7, Ustn(QStringLiteral("08.01.00.00"), false, false, true, true), none,
         mrYes, true, cadUstn, true, 0, 1, 0, QStringLiteral("1"), 8.01f},
        {"DDE below 8.01 moving to V7 by COM", TProbe::V8AllowV7, v7Com, none, mrYes, true, cadUstn7, true, 0, 0, 0,
         none, 7.010502f},
        {"DDE below 8.01 moving to V7 by guarded creation", TProbe::V8AllowV7, v7Dde, none, mrYes, true, cadUstn7,
         true, 0, 1, 0, QStringLiteral("1"), 7.010502f},
        {"DDE below 8.01, V7 creation fails: V7 over DDE", TProbe::V8AllowV7, v7DdeOnly, none, mrYes, true, cadUstn7,
         false, 0, 0, 0, QStringLiteral("1"), 7.010502f},
        {"DDE below 8.01 without V7 allowed", TProbe::V8, v7Dde, none, mrYes, false, cadUstn, false, 0, 0, 0, none,
         7.010502f},
        {"XM by direct creation", TProbe::V8, xm, none, mrYes, true, cadUstn, true, 201, 1, 0, none, 0},
        {"nothing but the window", TProbe::V8AllowV7, windowOnly, none, mrYes, false, cadUstn, false, 0, 0, 0, none, 0},
        {"no MicroStation window", TProbe::V8AllowV7, std::nullopt, none, mrYes, false, cadUstn, true, 0, 0, 0, none, 0},
        // the crash guard
        {"guard 0, answer Yes: created again", TProbe::V8, v8Dde, QStringLiteral("0"), mrYes, true, cadUstn, true, 0,
         1, 1, QStringLiteral("1"), 8.1109578f},
        {"guard 0, answer No: refused and 2 stored", TProbe::V8, v8Dde, QStringLiteral("0"), mrNo, true, cadUstn,
         false, 0, 0, 1, QStringLiteral("2"), 8.1109578f},
        {"guard 2: refused without asking", TProbe::V8, v8Dde, QStringLiteral("2"), mrYes, true, cadUstn, false, 0, 0,
         0, QStringLiteral("2"), 8.1109578f},
        {"guard 1: created without asking", TProbe::V8, v8Dde, QStringLiteral("1"), mrYes, true, cadUstn, true, 0, 1,
         0, QStringLiteral("1"), 8.1109578f},
        {"creation fails: guard says it came back", TProbe::V8, v8DdeCreationFails, none, mrYes, true, cadUstn, false,
         0, 0, 0, QStringLiteral("1"), 8.1109578f},
        // V7 first
        {"V7 by COM", TProbe::V7AllowV8, v7Com, none, mrYes, true, cadUstn7, true, 0, 0, 0, none, 7.010502f},
        {"V7 by COM without V8 allowed goes on over DDE", TProbe::V7, v7Com, none, mrYes, true, cadUstn7, true, 0, 1,
         0, QStringLiteral("1"), 7.010502f},
        {"V8 answering as V7 moves to V8 by COM", TProbe::V7AllowV8, v8AsV7, none, mrYes, true, cadUstn, true, 0, 0, 0,
         none, 8.1109578f},
        {"V7 by DDE, then guarded creation", TProbe::V7, v7Dde, none, mrYes, true, cadUstn7, true, 0, 1, 0,
         QStringLiteral("1"), 7.010502f},
        {"V7 probe, DDE 8.01 or more moving to V8 by guarded creation", TProbe::V7AllowV8, v8Dde, none, mrYes, true,
         cadUstn, true, 0, 1, 0, QStringLiteral("1"), 8.1109578f},
        {"V7 probe, DDE 8.01 or more without V8 allowed", TProbe::V7, v8Dde, none, mrYes, false, cadUstn7, false, 0,
         0, 0, none, 8.1109578f},
        {"V7 probe, XM by guarded creation", TProbe::V7AllowV8, xm, none, mrYes, true, cadUstn, true, 201, 1, 0,
         QStringLiteral("1"), 0},
        {"V7 probe, XM without V8 allowed", TProbe::V7, xm, none, mrYes, false, cadUstn7, false, 0, 0, 0, none, 0},
        // a program that died: its registrations answer nothing
        {"died: DDE refuses the version macro", TProbe::V8, v8DdeDied, none, mrYes, false, cadUstn, false, 0, 0, 0,
         none, 0},
        {"died: V7 allowed, its creation fails", TProbe::V8AllowV7, v8DdeDied, none, mrYes, true, cadUstn7, false, 0,
         0, 0, QStringLiteral("1"), 0},
        {"died: XM creation fails", TProbe::V8, xmDied, none, mrYes, false, cadUstn, false, 0, 0, 0, none, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Road) + " / " + ProbeName(c.Probe));
        Start(c.Host);
        const bool v8First = c.Probe == TProbe::V8 || c.Probe == TProbe::V8AllowV7;
        // Each probe sets out from its own platform, and the rows that answer false expect to find
        // it unchanged.
        CadPlatform = v8First ? cadUstn : cadUstn7;
        CadUseOle = true;
        // What the probe creates under the guard: the object its platform names.
        const QString created = c.Platform == cadUstn7 ? V7ProgId : V8ProgId;
        // An empty GuardBefore writes nothing, so the probe meets a missing value and not an empty
        // one.
        if (!c.GuardBefore.isEmpty())
            SetGuard(created, c.GuardBefore);
        Client->Answer = c.Answer;

        // Starts as the opposite of the expected answer, so a probe that throws also fails the
        // comparison below.
        bool result = !c.Result;
        EXPECT_NO_THROW(result = RunProbe(c.Probe));
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(CadPlatform, c.Platform);
        EXPECT_EQ(CadUseOle, c.UseOle);
        EXPECT_EQ(CadVersion, c.Version);
        // Near 8.11 neighbouring floats lie about 0.00000095 apart, so this tolerance lets the
        // digits be summed up one step off and no more.
        EXPECT_NEAR(CadProductVersion, c.ProductVersion, 1e-6);
        EXPECT_EQ(Host ? Host->ObjectsCreated() : 0, c.Created);
        EXPECT_EQ(int(Client->Messages.size()), c.Questions);
        EXPECT_EQ(Guard(created), c.GuardAfter);
        // The probe is silent and leaves no connection open behind it.
        EXPECT_TRUE(NotRunningTexts.isEmpty()) << NotRunningTexts.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(CadConnected);
        EXPECT_EQ(WaitWindows, 0);
    }
}

TEST_F(CadUstnProbeTest, VersionTextsOnEveryRoadBecomeCadProductVersion)
{
    struct Case {
        const char *Road;
        int HostPlatform;      // 0: no host
        QString Text;          // the version text the host reports
        QStringList ProgIds;   // empty: the product's own
        int Platform;
        bool UseOle;
        // Two values stand for no version: -100 where the road offers no reading, as for AutoCAD
        // over DDE or CorelDRAW, and 0 where a reading was tried and gave nothing usable.
        float Expected;
        bool V8OrLater;
        bool Vanished;
    };
    const QStringList v7Ids{V7ProgId};
    const Case cases[] = {
        {"V8 by COM", cadUstn, QStringLiteral("08.11.09.578"), {}, cadUstn, true, 8.1109578f, true, false},
        {"CONNECT by COM", cadUstn, QStringLiteral("Version 10.14.02.01"), {}, cadUstn, true, 10.140201f, true, false},
        {"V8 by DDE", cadUstn, QStringLiteral("Wersja 8.11"), {}, cadUstn, false, 8.11f, true, false},
        {"V8 x64 by DDE", cadUstn, QStringLiteral("08.11.09.578 x64"), {}, cadUstn, false, 8.1109578f, true, false},
        {"V7 by DDE", cadUstn, QStringLiteral("07.01.05.02"), {}, cadUstn7, false, 7.010502f, false, false},
        {"V7 by COM (macro)", cadUstn, QStringLiteral("07.01.05.02"), v7Ids, cadUstn7, true, 7.010502f, false, false},
        {"too short on 2", cadUstn, QStringLiteral("8"), {}, cadUstn, true, 0, true, false},
        {"too short on 1", cadUstn, QStringLiteral("8"), {}, cadUstn7, false, 0, false, false},
        {"V8 died (COM)", cadUstn, QStringLiteral("08.11.09.578"), {}, cadUstn, true, 0, true, true},
        {"V8 died (DDE)", cadUstn, QStringLiteral("08.11.09.578"), {}, cadUstn, false, 0, true, true},
        {"AutoCAD 2021 by COM", cadAcad, QStringLiteral("24.1s (LMS Tech)"), {}, cadAcad, true, 24, false, false},
        {"AutoCAD 2013 by COM", cadAcad, QStringLiteral("19.1s (LMS Tech)"), {}, cadAcad, true, 19, false, false},
        {"AutoCAD over DDE", cadAcad, QStringLiteral("24.1s (LMS Tech)"), {}, cadAcad, false, -100, false, false},
        {"AutoCAD died", cadAcad, QStringLiteral("24.1s (LMS Tech)"), {}, cadAcad, true, 0, false, true},
        {"AutoCAD text that is no number", cadAcad, QStringLiteral("R24"), {}, cadAcad, true, 0, false, false},
        {"IntelliCAD by COM", cadIcad, QStringLiteral("22.2"), {}, cadIcad, true, 22, false, false},
        {"CorelDRAW has none", 0, QString(), {}, cadCorelDraw, true, -100, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Road);
        // Start can only build a MicroStation host, so it is asked for the clean link alone and
        // the row's host is made here.
        Start(std::nullopt);
        if (c.HostPlatform != 0) {
            Host = std::make_unique<TDocumentCadHost>(c.HostPlatform, TCadHostProduct{{}, c.Text, {}, {}});
            if (!c.ProgIds.isEmpty())
                Host->SetProgIds(c.ProgIds);
            Host->Register();
            if (c.Vanished)
                Host->Vanish();
        }
        CadPlatform = c.Platform;
        CadUseOle = c.UseOle;
        CadInteractive = false;
        // No row expects 1, so a reading that throws and leaves this untouched is noticed.
        float version = 1;
        EXPECT_NO_THROW(version = GetCadProductVersion());
        EXPECT_NEAR(version, c.Expected, 1e-6);
        EXPECT_EQ(CadProductVersion, version);
        // The other platforms' rows fill V8OrLater with false, but it is not compared for them.
        if (c.Platform == cadUstn || c.Platform == cadUstn7) {
            EXPECT_EQ(CadUstnV8OrLater, c.V8OrLater);
        }
        EXPECT_FALSE(CadConnected) << "the connection the reading opened is closed";
    }
}

TEST_F(CadUstnProbeTest, RedlineIsToldByFullNameOrProductCode)
{
    struct Case {
        bool UseOle;
        QString Path;
        int ProductCode;
        bool Redline;
    };
    const Case cases[] = {
        {true, QStringLiteral("C:/Bentley/BentleyRdl"), 0, true},
        {true, QStringLiteral("C:/Bentley/MicroStation"), 100, false}, // automation reads no product code
        {false, QString(), 100, true},
        {false, QString(), 7, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path.toStdString() + " " + std::to_string(c.ProductCode));
        Start(std::nullopt);
        Host = std::make_unique<TDocumentCadHost>(cadUstn, TCadHostProduct{{}, QStringLiteral("08.11.09.578"), c.Path, {}});
        // The code counts over DDE only: 100 means Redline there and 7 does not, while over
        // automation the path decides even with 100 set.
        Host->SetUstnProductCode(c.ProductCode);
        Host->Register();
        CadPlatform = cadUstn;
        CadUseOle = c.UseOle;
        // This reading is also what sets CadUstnRedline, so it has to run before the flag is
        // checked.
        EXPECT_NEAR(GetCadProductVersion(), 8.1109578f, 1e-6);
        EXPECT_EQ(CadUstnRedline, c.Redline);
    }
}

TEST_F(CadUstnProbeTest, VersionMacroLeavesNoFilesBehind)
{
    Start(Ustn(QStringLiteral("Wersja 8.11")));
    CadPlatform = cadUstn;
    // With automation off the version has to come through a macro, the road that writes files.
    CadUseOle = false;
    EXPECT_NEAR(GetCadProductVersion(), 8.11f, 1e-6);
    const QString temp = PlatformUserTempFolder();
    // An empty path would make QDir list the current directory, and the check below would look in
    // the wrong place.
    ASSERT_FALSE(temp.isEmpty());
    EXPECT_EQ(QDir(temp).entryList(QDir::Files), QStringList());
    // The macro the host ran is the one the link wrote for the reading.
    EXPECT_TRUE(Host->Trace().filter(QStringLiteral("Host: BASIC macro")).size() == 1) << Host->Trace().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Host->Trace().filter(QStringLiteral("unrecognised")).isEmpty()) << Host->Trace().join(QLatin1Char('\n')).toStdString();
}

TEST_F(CadUstnProbeTest, StartOnMicroStationProbesThenConnects)
{
    struct Case {
        const char *Road;
        int StartPlatform;
        // While detecting, the start may end on the other MicroStation platform, as the rows from
        // 2 to 1 and from 1 to 2 show.
        bool Detecting;
        THostSetUp Host;
        int Platform;
        int Version;
        bool UseOle;
        float ProductVersion;
    };
    const QString v8 = QStringLiteral("08.11.09.578");
    const QString v7 = QStringLiteral("07.01.05.02");
    // XM has a product version here, though the bare probe leaves it at 0: InitCadLink goes on to
    // connect after probing.
    const Case cases[] = {
        {"V8 by COM", cadUstn, false, Ustn(v8), cadUstn, 0, true, 8.1109578f},
        // The conversation that did not answer is closed, so the creation's object is taken.
        {"XM", cadUstn, false, Ustn(v8, false, false, true, false), cadUstn, 201, true, 8.1109578f},
        {"V7 found while detecting from 2", cadUstn, true, Ustn(v7, true), cadUstn7, 0, true, 7.010502f},
        {"V8 found while detecting from 1", cadUstn7, true, Ustn(v8), cadUstn, 0, true, 8.1109578f},
        {"V7 over DDE only", cadUstn7, false, Ustn(v7, true, false, false, true), cadUstn7, 0, false,
         7.010502f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Road);
        Start(c.Host);
        CadPlatform = c.StartPlatform;
        CadDetecting = c.Detecting;
        CadInteractive = false;
        bool opened = false;
        EXPECT_NO_THROW(opened = InitCadLink());
        EXPECT_TRUE(opened);
        EXPECT_TRUE(CadLinkActive);
        EXPECT_EQ(CadPlatform, c.Platform);
        EXPECT_EQ(CadVersion, c.Version);
        EXPECT_EQ(CadUseOle, c.UseOle);
        // The link must hold the host's own application object, not just any object; over DDE
        // there is none to compare.
        if (c.UseOle) {
            EXPECT_EQ(OleObject(CadApplication), Host->Application());
        }
        // Rows that start on platform 1 carry a ProductVersion too, but it is not compared.
        if (c.StartPlatform == cadUstn) {
            EXPECT_NEAR(CadProductVersion, c.ProductVersion, 1e-6);
        }
        // No VBA project is shipped here; a V7 never gets V8's.
        EXPECT_TRUE(CadVbaProjectFile.isEmpty());
        // A successful start leaves the link connected, unlike a probe, so it is closed before the
        // next Start destroys the host.
        DisconnectCad();
    }
}
