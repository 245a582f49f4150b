/*
 * Checks how the link's settings are loaded and saved per platform, and how a running link is
 * handed to another program through command-line switches. The settings tests work on registry
 * values kept in two ini files of the test folder, which are deleted before each row so that rows
 * do not see each other's values. The command-line tests cover both directions: building the
 * switches, parsing them into a started link, and starting a recorder program whose received
 * arguments are compared. The link's state is global, so each row sets or resets what it depends
 * on before it acts.
 */
#include "CadLinkEditorTestSupport.h"
#include "CadLinkSettings.h"
#include "CadLinkTestSupport.h"
#include "Corvane.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <set>
#include <vector>

using namespace cadlinktest;

namespace {

const QString SettingsTestKey = QStringLiteral("SOFTWARE\\Arvex\\Corvane");

// One registry value to be put in place before a row loads the settings. Values under the common
// key apply to the link as a whole; the others belong to the platform whose code is the subkey.
struct TSettingsValue {
    TRegRootKey Root;
    const char *SubKey; // "" for the common key
    const char *Name;
    const char *Value;
};

void SettingsTestWrite(const std::vector<TSettingsValue> &aValues)
{
    for (const TSettingsValue &v : aValues) {
        // Tests the first character of the subkey: an empty text selects the common key itself,
        // "ACAD" the key below it with that name.
        const QString key = *v.SubKey ? SettingsTestKey + QLatin1Char('\\') + QLatin1String(v.SubKey) : SettingsTestKey;
        RegWriteString(v.Root, key, QString::fromLatin1(v.Name), QString::fromLatin1(v.Value));
    }
}

// Gives a set, so comparisons do not depend on the order in which names are stored; a key that
// cannot be opened gives an empty set.
std::set<QString> SettingsTestValueNames(TRegRootKey aRoot, const QString &aKey)
{
    TRegistry registry(aRoot);
    if (!registry.OpenKeyReadOnly(aKey))
        return {};
    const QStringList names = registry.GetValueNames();
    return std::set<QString>(names.begin(), names.end());
}

} // namespace

TEST_F(CadLinkTest, SettingsTakeTheUsersValueOverTheMachinesAndFallBackOnBadText)
{
    struct TCase {
        const char *What;
        int Platform;
        int Version;
        std::vector<TSettingsValue> Values;
        bool UseOle;
        int FirstPreferred;
        bool UseVba;
        const char *IcadClass;
    };
    const auto M = HKEY_LOCAL_MACHINE;
    const auto U = HKEY_CURRENT_USER;
    // The user's value normally wins over the machine's, and the machine's holds when the user has
    // none. Two rows break this pattern: version 201 of platform 2 uses COM although both roots
    // say 0, and cvnPlatform1 under the machine's key alone leaves the default 2. Unreadable text
    // differs by type: "x" as a number falls back to the default, while "yes" as a Boolean counts
    // as False.
    const TCase cases[] = {
        {"defaults", 12, 0, {}, true, 2, true, "ICAD.Application"},
        {"MicroStation V7 defaults to DDE", 1, 0, {}, false, 2, true, "ICAD.Application"},
        {"the user's value wins", 2, 0, {{M, "USTN", "useaxauto", "0"}, {U, "USTN", "useaxauto", "1"}}, true, 2, true,
         "ICAD.Application"},
        {"the machine's value holds without the user's", 12, 0, {{M, "ACAD", "useaxauto", "0"}}, false, 2, true,
         "ICAD.Application"},
        {"another platform's key is not read", 12, 0, {{U, "USTN", "useaxauto", "0"}}, true, 2, true,
         "ICAD.Application"},
        {"MicroStation XM forces COM", 2, 201, {{M, "USTNXM", "useaxauto", "0"}, {U, "USTNXM", "useaxauto", "0"}},
         true, 2, true, "ICAD.Application"},
        {"a first preferred platform only under the machine's key", 12, 0, {{M, "", "cvnPlatform1", "12"}}, true, 2,
         true, "ICAD.Application"},
        {"a first preferred platform under the user's key", 12, 0, {{U, "", "cvnPlatform1", "12"}}, true, 12, true,
         "ICAD.Application"},
        {"a preferred platform that is no number", 12, 0, {{U, "", "cvnPlatform1", "x"}}, true, 2, true,
         "ICAD.Application"},
        {"a Boolean other than 1 is False", 12, 0, {{U, "ACAD", "cvnUseVbaMacro", "yes"}}, true, 2, false,
         "ICAD.Application"},
        {"a text value", 21, 0, {{U, "ICAD", "cvnIcadClassString", "Gcad.Application"}}, true, 2, true,
         "Gcad.Application"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        QFile::remove(Folder.filePath(QStringLiteral("hkcu.ini")));
        QFile::remove(Folder.filePath(QStringLiteral("hklm.ini")));
        SettingsTestWrite(c.Values);
        CadPlatform = c.Platform;
        CadVersion = c.Version;
        // Both switches start as the opposite of what the row expects, so a setting that loading
        // does not write cannot pass by chance.
        CadUseOle = !c.UseOle;
        CadUseVba = !c.UseVba;
        LoadCadLinkSettings();
        EXPECT_EQ(CadUseOle, c.UseOle);
        EXPECT_EQ(CadPreferredPlatforms[0], c.FirstPreferred);
        // The rows change the first preferred platform at most, so the second must keep its
        // default 1.
        EXPECT_EQ(CadPreferredPlatforms[1], 1);
        EXPECT_EQ(CadUseVba, c.UseVba);
        EXPECT_EQ(CadIcadClassString, QString::fromLatin1(c.IcadClass));
    }
}

// The name sets are compared exactly, so a setting written under a platform it does not belong to
// fails just like a missing one. Platform 2 appears twice because its version picks the key: 201
// goes to USTNXM, where useaxauto is not written as COM is forced there.
TEST_F(CadLinkTest, SettingsAreWrittenUnderTheKeysOfTheirPlatformAndReadBack)
{
    struct TCase {
        int Platform;
        int Version;
        const char *Code;
        std::set<QString> Names;
    };
    const QString ole = QStringLiteral("useaxauto"), mode = QStringLiteral("cvnGetComObjMode"),
                  vba = QStringLiteral("cvnUseVbaMacro"), prefer = QStringLiteral("cvnPreferVbaMacro"),
                  lock = QStringLiteral("cvnlock"), pan = QStringLiteral("cvnUstnUsePanForZoomCenter");
    const TCase cases[] = {
        {1, 0, "USTN7", {ole, mode, lock, pan}},
        {2, 0, "USTN", {ole, mode, vba, prefer, lock, pan}},
        {2, 201, "USTNXM", {mode, vba, prefer, lock, pan}},
        {12, 0, "ACAD", {ole, vba, prefer, lock}},
        {21, 0, "ICAD",
         {lock, QStringLiteral("icadUseDXF"), QStringLiteral("icadTestRasterObjBug"), QStringLiteral("icadOnlyTFW"),
          QStringLiteral("cvnIcadClassString")}},
        {31, 0, "TCAD", {lock}},
        {41, 0, "DCAD", {lock, QStringLiteral("cvnDcadEx17DisableMacros")}},
        {50, 0, "RVXCAD", {lock}},
    };
    std::set<QString> common{QStringLiteral("cvnUseAutoSettings"), QStringLiteral("cvnAutoDetectPlatform"),
                             QStringLiteral("cvnCodePage")};
    // Adds cvnPlatform1 to cvnPlatform8, one name for each of the eight preferred platforms saved
    // below.
    for (int i = 1; i <= 8; ++i)
        common.insert(QStringLiteral("cvnPlatform%1").arg(i));
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Code);
        QFile::remove(Folder.filePath(QStringLiteral("hkcu.ini")));
        QFile::remove(Folder.filePath(QStringLiteral("hklm.ini")));
        CadPlatform = c.Platform;
        CadVersion = c.Version;
        // Loading first gives the settings that the row does not set their stored or default
        // values, so saving does not carry over those of the previous platform.
        LoadCadLinkSettings();
        CadKeepConnection = true;
        CadPreferredPlatforms = {12, 21, 2, 1, 11, 41, 31, 60};
        SaveCadLinkSettings();
        const QString key = SettingsTestKey + QLatin1Char('\\') + QLatin1String(c.Code);
        // Saving writes the same names under both roots, the machine's and the user's.
        for (TRegRootKey root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            EXPECT_EQ(SettingsTestValueNames(root, key), c.Names);
            EXPECT_EQ(SettingsTestValueNames(root, SettingsTestKey), common);
        }
        // Clears what was saved, so the values checked after the next load can only come from the
        // registry.
        CadKeepConnection = false;
        CadPreferredPlatforms = {};
        LoadCadLinkSettings();
        EXPECT_TRUE(CadKeepConnection);
        EXPECT_EQ(CadPreferredPlatforms[0], 12);
        EXPECT_EQ(CadPreferredPlatforms[2], 2);
    }
    // A value changed for one platform reaches that platform only.
    CadPlatform = 12;
    CadVersion = 0;
    LoadCadLinkSettings();
    CadUseOle = false;
    SaveCadLinkSettings();
    CadPlatform = 21;
    // The False just saved for platform 12 is still in the global variable here. Loading for
    // platform 21 must replace it with True, and returning to 12 must bring the saved False back.
    LoadCadLinkSettings();
    EXPECT_TRUE(CadUseOle);
    CadPlatform = 12;
    LoadCadLinkSettings();
    EXPECT_FALSE(CadUseOle);
}

// The platform is always written, but a channel switch appears only for a setting that differs
// from the default True. Platform 21 with PreferVba off therefore gives "/cad:21 /cadnoprefervba",
// and with everything on only "/cad:" and the number remain. The order of the switches is fixed,
// since whole texts are compared.
TEST_F(CadLinkTest, CadLinkCommandLineCarriesThePlatformAndEveryChannelSwitch)
{
    struct TCase {
        int Platform;
        bool UseOle, PreferVba, UseVba;
        const char *Expected;
    };
    const TCase cases[] = {
        {12, true, true, true, "/cad:12"},
        {2, false, true, true, "/cad:2 /cadddde"},
        {21, true, false, true, "/cad:21 /cadnoprefervba"},
        {12, true, true, false, "/cad:12 /cadnousevba"},
        {12, false, false, false, "/cad:12 /cadddde /cadnoprefervba /cadnousevba"},
        {50, true, true, true, "/cad:50"},
    };
    for (const TCase &c : cases) {
        CadPlatform = c.Platform;
        CadUseOle = c.UseOle;
        CadPreferVba = c.PreferVba;
        CadUseVba = c.UseVba;
        EXPECT_EQ(CadLinkCommandLine(), QString::fromLatin1(c.Expected));
    }
}

TEST_F(CadLinkTest, CommandLineSwitchesStartTheLinkTheyName)
{
    // Bit flags for what is available while a row runs, so a row can combine them, as Acad |
    // Server does.
    enum TWith { None = 0, Acad = 1, Server = 2, Editor = 4 };
    struct TCase {
        QStringList Parameters;
        int With;
        int Platform;
        bool UseOle, PreferVba, UseVba;
        bool LinkActive;
        bool UseServer;
    };
    // A malformed value stops the search: after "/cad:x", "/cvnsvr:-1" or "/cvnsvr:abc" the valid
    // "/cad:12" is not used, although AutoCAD is registered. An empty "/cad:" is passed over
    // instead. "/cvnsvr:5" fails because the server holds one entry, index 0. Upper and lower case
    // do not matter for "/cad:" and the channel switches, but "/recentcvnapp" is not recognised.
    // Without a server "/RecentCvnApp" finds nothing and a following "/cad:50" is taken.
    const TCase cases[] = {
        {{"/CAD:12"}, Acad, 12, true, true, true, true, false},
        {{"/cad:12", "/cadddde"}, Acad, 12, false, true, true, true, false},
        {{"/cad:12", "/cadnousevba", "/CADNOPREFERVBA"}, Acad, 12, true, false, false, true, false},
        {{"/cad:x", "/cad:12"}, Acad, 0, true, true, true, false, false},
        {{"/cad:", "/cad:12"}, Acad, 12, true, true, true, true, false},
        {{"/cvnsvr:-1", "/cad:12"}, Acad | Server, 0, true, true, true, false, false},
        {{"/cvnsvr:abc", "/cad:12"}, Acad | Server, 0, true, true, true, false, false},
        {{"/cvnsvr:0"}, Server, 12, true, true, true, true, true},
        {{"/cvnsvr:0"}, None, 0, true, true, true, false, false},
        {{"/cvnsvr:5"}, Server, 0, true, true, true, false, false},
        {{"/RecentCvnApp"}, Server, 12, true, true, true, true, true},
        {{"/recentcvnapp"}, Server, 0, true, true, true, false, false},
        {{"/RecentCvnApp"}, None, 0, true, true, true, false, false},
        {{"/RecentCvnApp", "/cad:50"}, Editor, 50, true, true, true, true, false},
        {{"/cad:50"}, Editor, 50, true, true, true, true, false},
    };
    // The AutoCAD family's VBA project is there, so that only the switches turn VBA off.
    {
        QFile project(Folder.filePath(QStringLiteral("Corvane_1_2.dvb")));
        ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    }
    SetCorvaneProgramFolder(Folder.path());
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Parameters.join(QLatin1Char(' ')).toStdString());
        // The resets have to come before anything is registered: a server or CAD program left from
        // the previous row would let a row succeed that expects no link.
        InitCorvaneUnit();
        SetCadLinkEditor(nullptr);
        ClearAutomationRegistrations();
        QFile::remove(Folder.filePath(QStringLiteral("hkcu.ini")));
        auto cad = MakeScriptedCad(QStringLiteral("ActiveDocument"), {QStringLiteral("Utility"), QStringLiteral("ModelSpace")});
        if (c.With & Acad)
            RegisterActiveObject(QStringLiteral("AutoCad.Application"), cad->App);
        std::shared_ptr<TScriptedCvnServer> server;
        if (c.With & Server) {
            server = RegisterScriptedCvnServer();
            // The only entry, so it is both the one at index 0 and the most recent; its platform
            // 12 is what the successful server rows expect in CadPlatform.
            server->Entries.push_back({12, 0.0, OleVariant(cad->App)});
        }
        auto editor = std::make_shared<TRecordingEditor>();
        if (c.With & Editor)
            SetCadLinkEditor(editor);
        // The texts add up over the rows, so the count is taken before the call and compared
        // afterwards.
        const qsizetype shownBefore = NotRunningTexts.size();

        ParseCadLinkCommandLine(c.Parameters);

        EXPECT_EQ(CadPlatform, c.Platform);
        EXPECT_EQ(CadUseOle, c.UseOle);
        EXPECT_EQ(CadPreferVba, c.PreferVba);
        EXPECT_EQ(CadUseVba, c.UseVba);
        EXPECT_EQ(CadLinkActive, c.LinkActive);
        EXPECT_EQ(CadUseServer, c.UseServer);
        EXPECT_FALSE(CadConnected) << "the start closes the connection it opened";
        EXPECT_EQ(NotRunningTexts.size(), shownBefore) << "nothing is said";
        EXPECT_TRUE(Client->Messages.empty());
        // Platform 50 is served by the recording editor and not by the scripted CAD program, so
        // the drawing name and VBA project are checked for platform 12 alone.
        if (c.LinkActive && c.Platform == 12) {
            EXPECT_EQ(CadDrawingFullName, cad->DrawingName) << "the link started over COM";
            EXPECT_EQ(QFileInfo(CadVbaProjectFile).fileName(), QStringLiteral("Corvane_1_2.dvb"));
        }
    }
    SetCorvaneProgramFolder(QString());
}


TEST_F(CadLinkTest, StartProgramWithCadLinkHandsTheLinkOverAsArguments)
{
    const QString recorder = WriteArgumentRecorder(Folder.path());
    ASSERT_FALSE(recorder.isEmpty());
    const QString folder = QFileInfo(recorder).absolutePath();
    auto cad = MakeScriptedCad(QStringLiteral("ActiveDocument"), {QStringLiteral("Utility"), QStringLiteral("ModelSpace")});
    RegisterActiveObject(QStringLiteral("AutoCad.Application"), cad->App);
    // A parameter that a command interpreter would act on reaches the program as it is.
    const QString tricky = QStringLiteral("$(touch %1/pwned); \"a b\" `x`").arg(folder);
    const QStringList parameters{QStringLiteral("plik punktów.txt"), tricky};

    // Without the server: the switches.
    CadPlatform = cadAcad;
    CadUseOle = true;
    ASSERT_TRUE(StartProgramWithCadLink(recorder, parameters));
    // The recorder's own folder stands first in its record. The caller's parameters follow
    // unchanged, spaces and Polish letters included, and the link's switches come last.
    EXPECT_EQ(RecordedArguments(recorder), QStringList({folder}) + parameters + QStringList{"/cad:12"});
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/pwned")));

    // With the server: the CAD program is registered there and its index passed.
    auto server = RegisterScriptedCvnServer();
    // An entry for another platform takes index 0, so the AutoCAD entry must get index 1. This
    // makes sure that the passed "/cvnsvr:1" is the index of the new entry and not a constant 0.
    server->Entries.push_back({21, 0.0, OleVariant(std::make_shared<TAutomationObject>())});
    CadVersion = 122;
    ASSERT_TRUE(StartProgramWithCadLink(recorder, parameters));
    EXPECT_EQ(RecordedArguments(recorder), QStringList({folder}) + parameters + QStringList{"/cvnsvr:1"});
    ASSERT_EQ(server->Entries.size(), 2u);
    EXPECT_EQ(server->Entries[1].Platform, cadAcad);
    EXPECT_EQ(server->Entries[1].Version, 122.0);
    // The entry has to hold the very object that was registered as running, since the started
    // program takes its connection from there.
    EXPECT_EQ(OleObject(server->Entries[1].Application), cad->App);
    EXPECT_FALSE(CadConnected);

    // Over DDE the server cannot take the program: the switches again.
    CadUseOle = false;
    ASSERT_TRUE(StartProgramWithCadLink(recorder, {}));
    EXPECT_EQ(RecordedArguments(recorder), (QStringList{folder, "/cad:12", "/cadddde"}));
    // Still two entries: the server was left alone, not given an entry that the switches then
    // bypassed.
    EXPECT_EQ(server->Entries.size(), 2u);
}

// With no CAD program registered the link has no platform, yet the program still starts, and gets
// no "/cad:" switch. CadInteractive must be True afterwards, so that suppressing the windows lasts
// no longer than the start itself.
TEST_F(CadLinkTest, StartProgramWithCadLinkWithoutAPlatformShowsNothingAndPassesTheParametersAlone)
{
    const QString recorder = WriteArgumentRecorder(Folder.path());
    ASSERT_TRUE(StartProgramWithCadLink(recorder, {QStringLiteral("-x")}));
    EXPECT_EQ(RecordedArguments(recorder), (QStringList{QFileInfo(recorder).absolutePath(), "-x"}));
    EXPECT_EQ(CadPlatform, 0);
    EXPECT_TRUE(NotRunningTexts.isEmpty()) << "the platform is chosen without the link's windows";
    EXPECT_TRUE(CadInteractive);
}

TEST_F(CadLinkTest, StartProgramWithCadLinkStartsOnlyAnExecutableFoundByItsRegistration)
{
    const QString recorder = WriteArgumentRecorder(Folder.path());
    // Registrations of the maker's programs in the common application-data folder.
    const QByteArray savedDataDirs = qgetenv("XDG_DATA_DIRS");
    // Points the common data folder at the test folder, so the registrations below are found there
    // and not those of the computer running the test.
    qputenv("XDG_DATA_DIRS", Folder.path().toUtf8());
    const QString apps = Folder.filePath(QStringLiteral("Arvex/Corvane/Apps"));
    ASSERT_TRUE(QDir().mkpath(apps));
    const QString notProgram = Folder.filePath(QStringLiteral("notes.txt"));
    {
        QFile text(notProgram);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("no program\n");
    }
    // Writes a registration file named after the program, whose path entry tells where the program
    // is. An assertion failing inside leaves only this lambda, not the test.
    auto registration = [&apps](const QString &aShortName, const QString &aPath) {
        QFile ini(apps + QLatin1Char('/') + aShortName + QStringLiteral(".ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[App]\npath=%1\n").arg(aPath).toUtf8());
    };
    registration(QStringLiteral("Quellin"), recorder);
    registration(QStringLiteral("Tessaro"), notProgram);
    // A folder as the registered path: it exists, but it is no program that can be started.
    registration(QStringLiteral("Rastello"), Folder.path());

    // The given path does not exist, but its file name "Quellin" matches a registration, so the
    // recorder named there is started with the parameters.
    EXPECT_TRUE(StartProgramWithCadLink(QStringLiteral("/nowhere/Quellin"), {QStringLiteral("1")}));
    EXPECT_EQ(RecordedArguments(recorder), (QStringList{QFileInfo(recorder).absolutePath(), "1"}));
    EXPECT_FALSE(StartProgramWithCadLink(QStringLiteral("/nowhere/Tessaro"), {}));
    EXPECT_FALSE(StartProgramWithCadLink(QStringLiteral("/nowhere/Rastello"), {}));
    // Neither the path nor a registration exists for this name. The next case is the reverse: the
    // file exists, but it is a text file without permission to execute.
    EXPECT_FALSE(StartProgramWithCadLink(QStringLiteral("/nowhere/Mirevu"), {}));
    EXPECT_FALSE(StartProgramWithCadLink(notProgram, {}));
    // The environment belongs to the whole process, so later tests would otherwise look for
    // registrations in this test's folder.
    qputenv("XDG_DATA_DIRS", savedDataDirs);
}
