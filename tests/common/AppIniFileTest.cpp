// Where the settings file is found, how values are read back, and the debug log's start.
#include "AppIniFile.h"
#include "DebugLog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// A program at <tmp>/bin/Carthis with the local application data at <tmp>/data.
class AppIniFileTest : public ::testing::Test
{
protected:
    // XDG_DATA_HOME must point into the temporary folder before InitAppIniFile and any settings
    // call, or the tests would work on the real settings of whoever runs them.
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        // qgetenv returns an empty array both for an unset variable and for an empty one, so the
        // flag is needed for TearDown to tell whether to restore or to unset it.
        FHadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        FOldXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(DataHome()));
        // Only the program's folder is made. The data folder is left out on purpose of the setup,
        // so that tests can check whether the settings code created it. No executable is needed at
        // Program(), just its path.
        QDir().mkpath(FTmp.path() + QStringLiteral("/bin"));
        InitAppIniFile(Program());
    }
    // Runs before FTmp, a member, is destroyed and removes its folder, so the log and the settings
    // are finished while their files still exist. The variable is put back last, as the whole
    // process shares it.
    void TearDown() override
    {
        DoneDebugLog();
        DoneAppIniFile();
        if (FHadXdg)
            qputenv("XDG_DATA_HOME", FOldXdg);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    QString Program() const { return FTmp.path() + QStringLiteral("/bin/Carthis"); }
    QString BesideProgram() const { return FTmp.path() + QStringLiteral("/bin/Carthis.ini"); }
    QString DataHome() const { return FTmp.path() + QStringLiteral("/data"); }
    // The place used when no ini lies beside the program. Its "/Velmora" folder does not exist
    // when a test starts.
    QString LocalIni() const { return DataHome() + QStringLiteral("/Velmora/Carthis.ini"); }

    QTemporaryDir FTmp;
    bool FHadXdg = false;
    QByteArray FOldXdg;
};

} // namespace

TEST_F(AppIniFileTest, ProgramFoldersAreNamedAfterTheProgram)
{
    EXPECT_EQ(GetAppSubFolder(), QStringLiteral("/Velmora/Carthis"));
    // A second InitAppIniFile replaces the first program path. The ".exe" ending is dropped, so
    // "Brenlow.exe" gives the folder "Brenlow" and the file "Brenlow.ini".
    InitAppIniFile(FTmp.path() + QStringLiteral("/bin/Brenlow.exe"));
    EXPECT_EQ(GetAppSubFolder(), QStringLiteral("/Velmora/Brenlow"));
    EXPECT_TRUE(GetAppCommonDataFolder().endsWith(QStringLiteral("/Velmora/Brenlow")));
    EXPECT_EQ(GetAppIniFileName(), LocalIni().replace(QStringLiteral("Carthis"), QStringLiteral("Brenlow")));
}

TEST_F(AppIniFileTest, IniBesideProgramWinsAndNothingIsCreatedInLocalData)
{
    testsupport::WriteFileBytes(BesideProgram(), "[Other]\nname=portable\n");
    EXPECT_EQ(GetAppIniFileName(), BesideProgram());
    // The section is an empty QString, which stands for [Other]; that is why the value written
    // under that heading is found.
    EXPECT_EQ(AppIniReadString(QString(), QStringLiteral("name"), QString()), QStringLiteral("portable"));
    AppIniWriteInteger(QStringLiteral("Opts"), QStringLiteral("n"), 7);
    // The whole file is compared, to show that a write keeps the existing lines and appends its
    // new section after a blank line.
    EXPECT_EQ(testsupport::ReadFileBytes(BesideProgram()), QByteArray("[Other]\nname=portable\n\n[Opts]\nn=7\n"));
    // Covers the folder as well as the file: neither looking up the name, nor reading, nor writing
    // touched the local data.
    EXPECT_FALSE(QFileInfo::exists(DataHome()));
}

TEST_F(AppIniFileTest, WithoutIniBesideProgramUsesLocalDataFolder)
{
    EXPECT_EQ(GetAppIniFileName(), LocalIni());
    EXPECT_TRUE(QFileInfo(DataHome() + QStringLiteral("/Velmora")).isDir()); // created on the way
    EXPECT_FALSE(QFileInfo::exists(LocalIni()));                             // reads create nothing
    // With no file to read, the caller's default comes back. The odd value -3 cannot be mistaken
    // for a zero from a failed conversion.
    EXPECT_EQ(AppIniReadInteger(QStringLiteral("Opts"), QStringLiteral("n"), -3), -3);
    EXPECT_FALSE(QFileInfo::exists(LocalIni()));
    AppIniWriteBool(QStringLiteral("Opts"), QStringLiteral("flag"), true);
    // The first write creates the file, and true is stored as 1.
    EXPECT_EQ(testsupport::ReadFileBytes(LocalIni()), QByteArray("[Opts]\nflag=1\n"));
    EXPECT_TRUE(AppIniReadBool(QStringLiteral("Opts"), QStringLiteral("flag"), false));
    EXPECT_FALSE(QFileInfo::exists(BesideProgram()));
}

// The order matters: the ini beside the program appears while the local one is held open, so the
// two reads tell a held file from a freshly chosen one.
TEST_F(AppIniFileTest, IniNameIsWorkedOutAgainAtEveryOpening)
{
    AppIniWriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("local"));
    EXPECT_TRUE(OpenAppIniFile());
    testsupport::WriteFileBytes(BesideProgram(), "[S]\nk=beside\n");
    // The open object stays on its file until closed.
    EXPECT_EQ(AppIniReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("local"));
    CloseAppIniFile();
    // Nothing is open now, so this read opens the settings itself and looks for the file again.
    // The one beside the program exists by this time and wins over the local one, which still says
    // "local".
    EXPECT_EQ(AppIniReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("beside"));
}

// Each row sets which files exist before the first read; the expected text is the value in the
// file that should have been used, or the empty default when there is none.
TEST_F(AppIniFileTest, LegacyIniIsCopiedOnceFromTheOlderFolders)
{
    struct Case {
        const char *name;
        bool inArvexVelmora, inArvex, alreadyMigrated;
        const char *expected;
    } cases[] = {
        {"only Arvex", false, true, false, "arvex"},
        {"only Arvex/Velmora", true, false, false, "arvex-velmora"},
        {"both: Arvex/Velmora first", true, true, false, "arvex-velmora"},
        {"already migrated: kept", true, true, true, "current"},
        {"none", false, false, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the settings file left by the row before would count as already migrated,
        // and the later rows would read its value instead of their own.
        QDir(DataHome()).removeRecursively();
        const QString arvexVelmora = DataHome() + QStringLiteral("/Arvex/Velmora/Carthis.ini");
        const QString arvex = DataHome() + QStringLiteral("/Arvex/Carthis.ini");
        if (c.inArvexVelmora)
            testsupport::WriteFileBytes(arvexVelmora, "[S]\nv=arvex-velmora\n");
        if (c.inArvex)
            testsupport::WriteFileBytes(arvex, "[S]\nv=arvex\n");
        if (c.alreadyMigrated)
            testsupport::WriteFileBytes(LocalIni(), "[S]\nv=current\n");
        // The read is what sets off the search and the copy, so the legacy files have to be in
        // place before it.
        EXPECT_EQ(AppIniReadString(QStringLiteral("S"), QStringLiteral("v"), QString()), QLatin1String(c.expected));
        // The legacy files stay where they were.
        EXPECT_EQ(QFileInfo::exists(arvexVelmora), c.inArvexVelmora);
        EXPECT_EQ(QFileInfo::exists(arvex), c.inArvex);
    }
}

TEST_F(AppIniFileTest, FailingLegacyCopyRaisesToTheOpener)
{
    // A folder where the legacy file should be cannot be copied.
    QDir().mkpath(DataHome() + QStringLiteral("/Arvex/Carthis.ini"));
    EXPECT_THROW(AppIniReadString(QStringLiteral("S"), QStringLiteral("v"), QString()), EAppIniFileError);
    // The failed opening leaves no object behind, so a later call starts afresh instead of finding
    // one half set up.
    EXPECT_EQ(AppIniFileObject(), nullptr);
}

TEST_F(AppIniFileTest, EmptySectionMeansOther)
{
    AppIniWriteString(QString(), QStringLiteral("key"), QStringLiteral("value"));
    EXPECT_EQ(testsupport::ReadFileBytes(LocalIni()), QByteArray("[Other]\nkey=value\n"));
    // Section and key are found whatever their case: "other" and "KEY" reach the "key" written
    // under [Other].
    EXPECT_EQ(AppIniReadString(QStringLiteral("other"), QStringLiteral("KEY"), QString()), QStringLiteral("value"));
    EXPECT_EQ(AppIniReadString(QString(), QStringLiteral("key"), QString()), QStringLiteral("value"));
}

// One comma or one point may mark the decimals, and a sign, an exponent and outer blanks are
// allowed. Two separators, inner blanks, trailing letters, "inf", "nan" and a number too large for
// a double such as "1e999" give the default. No valid row equals -9, so a fallback cannot be taken
// for a parsed value.
TEST_F(AppIniFileTest, ReadFloatAcceptsCommaOrPointAndFallsBackToDefault)
{
    struct Case {
        const char *text;
        double expected;
    } cases[] = {
        {"2,75", 2.75}, {"2.75", 2.75}, {" -1,5 ", -1.5}, {"+3", 3.0}, {"1e3", 1000.0}, {"1,5E-2", 0.015},
        {"abc", -9.0}, {"1,234,5", -9.0}, {"1.234,5", -9.0}, {"", -9.0}, {"1 234,5", -9.0},
        {"inf", -9.0}, {"nan", -9.0}, {"1e999", -9.0}, {"2,75x", -9.0},
    };
    // Holding the file open lets all the writes share one object. It is closed before the reads,
    // so the values have to come back from the file.
    ASSERT_TRUE(OpenAppIniFile());
    for (size_t i = 0; i < std::size(cases); ++i)
        AppIniWriteString(QStringLiteral("F"), QStringLiteral("k%1").arg(i), QString::fromLatin1(cases[i].text));
    CloseAppIniFile();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_DOUBLE_EQ(AppIniReadFloat(QStringLiteral("F"), QStringLiteral("k%1").arg(i), -9.0), cases[i].expected)
            << cases[i].text;
    EXPECT_DOUBLE_EQ(AppIniReadFloat(QStringLiteral("F"), QStringLiteral("missing"), 4.5), 4.5);
}

TEST_F(AppIniFileTest, WriteFloatUsesTheUsersFormatAndReadsBack)
{
    // The test programs run under a Polish locale: decimal comma, and no grouping in the file.
    AppIniWriteFloat(QStringLiteral("F"), QStringLiteral("a"), 2.75);
    // Large enough to show thousands grouping if there were any, and exact in binary because .125
    // is an eighth, so its text is not a matter of rounding.
    AppIniWriteFloat(QStringLiteral("F"), QStringLiteral("b"), 1234567.125);
    AppIniWriteFloat(QStringLiteral("F"), QStringLiteral("c"), -0.1);
    EXPECT_EQ(testsupport::ReadFileBytes(LocalIni()), QByteArray("[F]\na=2,75\nb=1234567,125\nc=-0,1\n"));
    EXPECT_DOUBLE_EQ(AppIniReadFloat(QStringLiteral("F"), QStringLiteral("a"), 0), 2.75);
    EXPECT_DOUBLE_EQ(AppIniReadFloat(QStringLiteral("F"), QStringLiteral("b"), 0), 1234567.125);
    EXPECT_DOUBLE_EQ(AppIniReadFloat(QStringLiteral("F"), QStringLiteral("c"), 0), -0.1);
    // Only the round trip is checked here; how 1e20 is spelled in the file is left open.
    AppIniWriteFloat(QStringLiteral("F"), QStringLiteral("d"), 1e20);
    EXPECT_DOUBLE_EQ(AppIniReadFloat(QStringLiteral("F"), QStringLiteral("d"), 0), 1e20);
}

// A read or write opens the settings if nobody has, and then closes them again; if a caller
// already holds them, it uses the same object and leaves it open.
TEST_F(AppIniFileTest, OperationsLeaveACallersOpenFileOpenAndCloseTheirOwn)
{
    AppIniReadString(QStringLiteral("S"), QStringLiteral("k"), QString());
    EXPECT_EQ(AppIniFileObject(), nullptr);

    ASSERT_TRUE(OpenAppIniFile());
    TIniFile *held = AppIniFileObject();
    ASSERT_NE(held, nullptr);
    // The result says who must close: true went to the call that opened the file, false means
    // someone else holds it. Closing after a false would take the file from its holder.
    EXPECT_FALSE(OpenAppIniFile()); // already open: not this call's to close
    AppIniWriteInteger(QStringLiteral("S"), QStringLiteral("n"), 12);
    EXPECT_EQ(AppIniReadInteger(QStringLiteral("S"), QStringLiteral("n"), 0), 12);
    EXPECT_EQ(AppIniFileObject(), held);
    EXPECT_EQ(held->ReadInteger(QStringLiteral("S"), QStringLiteral("n"), 0), 12);
    // Read from disk while the object is still held, so the value cannot have been waiting for the
    // close.
    EXPECT_EQ(testsupport::ReadFileBytes(LocalIni()), QByteArray("[S]\nn=12\n")); // written at once
    CloseAppIniFile();
    EXPECT_EQ(AppIniFileObject(), nullptr);
    CloseAppIniFile(); // nothing open: nothing happens
}

TEST_F(AppIniFileTest, DebugLogStartsWithTitleLineThenSeparatorAndProgram)
{
    // The switch has to be in the settings before InitDebugLog, which looks it up there.
    AppIniWriteBool(QStringLiteral("DEBUG"), QStringLiteral("log"), true);
    InitDebugLog(QStringLiteral("Carthis"));
    ASSERT_TRUE(DebugLogEnabled());
    // The log lies beside the settings file in use and shares its name, with "log" in place of
    // "ini".
    EXPECT_EQ(DebugLogFileName(), DataHome() + QStringLiteral("/Velmora/Carthis.log"));
    DebugLog(QStringLiteral("zażółć"));

    QStringList lines = QString::fromUtf8(testsupport::ReadFileBytes(DebugLogFileName())).split(QLatin1Char('\n'));
    // Title, separator, program line and the message make four; splitting after the last line end
    // adds an empty fifth.
    ASSERT_EQ(lines.size(), 5); // four lines and the final line end
    EXPECT_EQ(lines[0], QStringLiteral("Carthis  logfile"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" *******************")));
    EXPECT_EQ(lines[1].count(QLatin1Char('*')), 19);
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" Running App ") + Program()));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral(" zażółć")));
    // The line starts with the date and time: digits before the text.
    EXPECT_TRUE(lines[3].at(0).isDigit());
    EXPECT_TRUE(lines[4].isEmpty());

    // The next run appends without a second title line.
    InitDebugLog(QStringLiteral("Carthis"));
    lines = QString::fromUtf8(testsupport::ReadFileBytes(DebugLogFileName())).split(QLatin1Char('\n'));
    // The second start adds its separator and program line, so 5 pieces become 7. A repeated title
    // would make it 8.
    EXPECT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.filter(QStringLiteral("logfile")).size(), 1);
}

TEST_F(AppIniFileTest, DebugLogOffWritesNothing)
{
    AppIniWriteString(QStringLiteral("DEBUG"), QStringLiteral("log"), QStringLiteral("0"));
    InitDebugLog();
    EXPECT_FALSE(DebugLogEnabled());
    DebugLog(QStringLiteral("x"));
    EXPECT_FALSE(QFileInfo::exists(DataHome() + QStringLiteral("/Velmora/Carthis.log")));
}

TEST_F(AppIniFileTest, DebugLogBesideAPortableIniAndTitleFromApplication)
{
    testsupport::WriteFileBytes(BesideProgram(), "[DEBUG]\nlog=1\n");
    InitDebugLog();
    // The ini beside the program is the one in use, so the log goes to the program's folder and
    // not to the local data.
    EXPECT_EQ(DebugLogFileName(), FTmp.path() + QStringLiteral("/bin/Carthis.log"));
    const QString first = QString::fromUtf8(testsupport::ReadFileBytes(DebugLogFileName())).section(QLatin1Char('\n'), 0, 0);
    // InitDebugLog was called without a title, so the application's name takes its place.
    EXPECT_EQ(first, QCoreApplication::applicationName() + QStringLiteral("  logfile"));
}

// Logging is an aid and must not stop the program: with a folder where the log file should be,
// neither the start nor a later message may throw.
TEST_F(AppIniFileTest, DebugLogSwallowsAnUnwritableLogFile)
{
    AppIniWriteBool(QStringLiteral("DEBUG"), QStringLiteral("log"), true);
    QDir().mkpath(DataHome() + QStringLiteral("/Velmora/Carthis.log")); // a folder in its place
    EXPECT_NO_THROW(InitDebugLog());
    EXPECT_NO_THROW(DebugLog(QStringLiteral("x")));
}
