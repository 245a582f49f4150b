// Running a program without a shell, the file manager, file times, the CAD-link client
// registrations, and the point-base library taken only from the program's own folders.
#include "RvxWinUtils.h"

#include "AppIniFile.h"
#include "Lang.h"
#include "Registry.h"
#include "ScratchEnvironment.h"
#include "ShellExecute.h"
#include "SysErrors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimeZone>

#include <unistd.h>

namespace {

// Creates missing parent folders, so callers can name any path under the scratch folder. The
// assertion leaves only this function on failure, and the calling test goes on.
void WriteFile(const QString &aName, const QByteArray &aContent, bool aExecutable = false)
{
    QDir().mkpath(QFileInfo(aName).absolutePath());
    QFile file(aName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << aName.toStdString();
    file.write(aContent);
    file.close();
    if (aExecutable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A missing file and an empty one both give an empty result. WaitForFile relies on this to treat a
// file that is not there yet as one without lines.
QByteArray ReadFile(const QString &aName)
{
    QFile file(aName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits for the lines that detached programs write.
QByteArray WaitForFile(const QString &aName, int aLines = 1)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000)
    {
        // Line ends are counted, not bytes, so a line that is only partly written does not end the
        // wait. After five seconds the result is empty, and the caller's comparison fails.
        const QByteArray content = ReadFile(aName);
        if (content.count('\n') >= aLines)
            return content;
        QThread::msleep(20);
    }
    return QByteArray();
}

// Puts scratch programs in front of PATH for one test.
class TPathGuard
{
public:
    // The old value is saved before the variable is changed. The folder goes in front, so the
    // scratch programs are found first while sh, printf and the like can still be found behind
    // them.
    explicit TPathGuard(const QString &aFolder) : FOld(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(aFolder) + ':' + FOld);
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    ~TPathGuard() { qputenv("PATH", FOld); }

private:
    QByteArray FOld;
};

// Names that a command interpreter would turn into something else.
const QStringList HostileNames = {
    QStringLiteral("a b.txt"),         QStringLiteral("q\"uote.txt"),      QStringLiteral("it's.txt"),
    QStringLiteral("x;touch pwned1"),  QStringLiteral("$(touch pwned2)"),  QStringLiteral("`touch pwned3`"),
    QStringLiteral("a & touch pwned4"), QStringLiteral("za\u017c\u00f3\u0142\u0107 ja\u017a\u0144.txt"),
};

} // namespace

TEST(RunBatchAndWait, PassesHostileFileNamesVerbatimAndWaits)
{
    TScratchEnvironment env;
    const QString work = env.Path(QStringLiteral("/work"));
    QDir().mkpath(work);
    // Sleeps first, so a caller that did not wait would find no list yet.
    WriteFile(env.Path(QStringLiteral("/bin/record")),
              "#!/bin/sh\nsleep 0.3\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n", true);

    // As with ShellExecute, a result above 32 means that the program was started, and the error
    // codes lie at or below it.
    EXPECT_GT(RunBatchAndWait(env.Path(QStringLiteral("/bin/record")), HostileNames, work, 0), 32);
    // The script writes args.txt under a relative name, so finding it in the work folder also
    // proves that the program ran there.
    EXPECT_EQ(QString::fromUtf8(ReadFile(work + QStringLiteral("/args.txt"))), HostileNames.join(QLatin1Char('\n')) + QLatin1Char('\n'));

    // The file names really reach a program that uses them, and none of them runs anything.
    EXPECT_GT(RunBatchAndWait(QStringLiteral("touch"), HostileNames, work, 0), 32);
    for (const QString &name : HostileNames)
        EXPECT_TRUE(QFileInfo::exists(work + QLatin1Char('/') + name)) << name.toStdString();
    // If a shell had parsed "x;touch pwned1", it would have run touch a second time and left a
    // file named pwned1 beside the others.
    for (const char *pwned : {"pwned1", "pwned2", "pwned3", "pwned4"})
        EXPECT_FALSE(QFileInfo::exists(work + QLatin1Char('/') + QLatin1String(pwned))) << pwned;
}

TEST(RunBatchAndWait, ParameterLineIsSplitWithoutInterpretation)
{
    TScratchEnvironment env;
    const QString work = env.Path(QStringLiteral("/work"));
    QDir().mkpath(work);
    // Placed in the work folder and not in a program folder, so that "./record" can only be found
    // relative to the folder passed in the call.
    WriteFile(work + QStringLiteral("/record"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n", true);
    // A program given relative to the working folder.
    EXPECT_GT(RunBatchAndWait(QStringLiteral("./record"),
                              QStringLiteral("-i \"in put.asc\" \"x;touch pwned\" $(touch pwned2) $HOME \"\"\"q\"\"\""), work, 0),
              32);
    // Quotes group words, and nothing else has a special meaning. $(touch pwned2) is cut at its
    // blank into two arguments, $HOME stays as it is, and in """q""" the doubled quotes inside the
    // outer pair each give one quote, which leaves "q".
    EXPECT_EQ(ReadFile(work + QStringLiteral("/args.txt")), QByteArray("-i\nin put.asc\nx;touch pwned\n$(touch\npwned2)\n$HOME\n\"q\"\n"));
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/pwned2")));
}

TEST(RunBatchAndWait, AProgramThatCannotStartEndsTheWaitAtOnce)
{
    TScratchEnvironment env;
    // Written without the executable flag: the file exists but cannot be run, and that gives a
    // different error from a missing one.
    WriteFile(env.Path(QStringLiteral("/bin/not-executable")), "#!/bin/sh\n");
    QElapsedTimer timer;
    timer.start();
    // The three calls cover a bare name that is looked up, a full path to nothing, and a file that
    // may not be run.
    EXPECT_EQ(RunBatchAndWait(QStringLiteral("no-such-program-carthis"), QStringList(), QString(), 0), SHELL_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RunBatchAndWait(env.Path(QStringLiteral("/bin/missing")), QStringList(), QString(), 0), SHELL_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RunBatchAndWait(env.Path(QStringLiteral("/bin/not-executable")), QStringList(), QString(), 0),
              SHELL_ERROR_NO_ASSOCIATION);
    // The limit covers all three calls together, so waiting on a program that never started would
    // exceed it.
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST(FileManager, OpensFoldersAndShowsFilesWithoutAShell)
{
    TScratchEnvironment env;
    const QString fakes = env.Path(QStringLiteral("/fakes"));
    const QString log = env.Path(QStringLiteral("/launched.txt"));
    // Each launch adds one line: the program's own path and its arguments, each followed by a bar.
    // A call with one argument gives "path|argument|". Appending keeps several launches in the
    // order they wrote.
    const QByteArray record = "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" >> '" + QFile::encodeName(log) + "'\necho >> '"
                              + QFile::encodeName(log) + "'\n";
    WriteFile(fakes + QStringLiteral("/xdg-open"), record, true);
    // Exit code 1 plays the part of a desktop where no file manager answers the message.
    WriteFile(fakes + QStringLiteral("/dbus-send"), record + "exit 1\n", true);
    // Must stay alive until the end of the test, because the launches below find xdg-open and
    // dbus-send through PATH.
    TPathGuard path(fakes);

    // The folder name holds a semicolon, a blank and $(x), which a shell would not pass on
    // unchanged.
    const QString folder = env.Path(QStringLiteral("/data/a;b $(x)"));
    const QString file = folder + QStringLiteral("/plik, nr 1.txt");
    WriteFile(file, "x");

    // Missing targets are refused. They come before the first successful call, so anything they
    // launched would show up as an extra line in the comparison below.
    EXPECT_FALSE(OpenFolderInExplorer(env.Path(QStringLiteral("/missing"))));
    EXPECT_FALSE(SelectFileInExplorer(env.Path(QStringLiteral("/missing.txt"))));
    EXPECT_TRUE(OpenFolderInExplorer(folder));
    EXPECT_EQ(WaitForFile(log), QFile::encodeName(fakes + QStringLiteral("/xdg-open|") + folder + QStringLiteral("|\n")));

    // No file manager answers: the file's folder is opened instead.
    QFile::remove(log);
    EXPECT_TRUE(SelectFileInExplorer(file));
    // Two lines are awaited, one from the failed message and one from xdg-open as the fallback.
    const QByteArray launched = WaitForFile(log, 2);
    EXPECT_TRUE(launched.contains("ShowItems|array:string:file://")) << launched.constData();
    // In the array argument of dbus-send a comma separates elements. The comma in "plik, nr 1.txt"
    // therefore has to arrive as %2C, or the name would be split into two addresses.
    EXPECT_TRUE(launched.contains("plik%2C%20nr%201.txt|")) << launched.constData();
    EXPECT_TRUE(launched.contains(QFile::encodeName(QStringLiteral("/xdg-open|") + folder + QStringLiteral("|\n"))))
        << launched.constData();

    // A file manager that answers shows the file itself.
    WriteFile(fakes + QStringLiteral("/dbus-send"), "#!/bin/sh\nexit 0\n", true);
    // The new dbus-send writes no log, so after this removal the file can come back only if
    // xdg-open was started.
    QFile::remove(log);
    EXPECT_TRUE(SelectFileInExplorer(file));
    // Something that should not happen cannot be polled for, so a launch by mistake gets a short
    // time to leave its line.
    QThread::msleep(200);
    EXPECT_FALSE(QFileInfo::exists(log));
}

TEST(FileTimes, GivesTheInstantsInStandardTime)
{
    TScratchEnvironment env;
    const QString name = env.Path(QStringLiteral("/times.txt"));
    WriteFile(name, "x");
    // A July date falls in daylight saving time in many zones. There the offset check below can
    // tell standard time from local summer time.
    const QDateTime july = QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC);
    {
        // The inner block closes the file before its times are read back.
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(july, QFileDevice::FileModificationTime));
    }
    QDateTime created, accessed, written;
    ASSERT_TRUE(GetFileTimes(name, created, accessed, written));
    EXPECT_EQ(written, july);
    // Comparing two QDateTime values compares instants only, so the offset needs its own check. In
    // Warsaw noon UTC has to come out as 13:00 with an offset of 3600 seconds, not as 14:00.
    EXPECT_EQ(written.offsetFromUtc(), QTimeZone::systemTimeZone().standardTimeOffset(july));
    EXPECT_TRUE(created.isValid());
    EXPECT_TRUE(accessed.isValid());
    EXPECT_FALSE(GetFileTimes(env.Path(QStringLiteral("/none.txt")), created, accessed, written));
}

TEST(DesktopHelpers, ShortPathAndWow64)
{
    TScratchEnvironment env;
    // The ".." part is resolved away, and a path that does not exist gives an empty string.
    EXPECT_EQ(GetShortPath(env.Path(QStringLiteral("/bin/../bin"))), env.Path(QStringLiteral("/bin")));
    EXPECT_TRUE(GetShortPath(env.Path(QStringLiteral("/nothing"))).isEmpty());
    QString message;
    const bool wow = IsWow64(message);
    EXPECT_EQ(message, wow ? QStringLiteral("Process is running on Wow64") : QStringLiteral("Process is NOT running on Wow64"));
    // Wow64 is for 32-bit processes, so a 64-bit build must answer no. For other builds the answer
    // is left open.
    if (sizeof(void *) == 8)
    {
        EXPECT_FALSE(wow);
    }
}

TEST(LinkApps, NewestRegistrationOfAnExistingProgramWins)
{
    TScratchEnvironment env;
    const QString common = env.Path(QStringLiteral("/usr/share"));
    EXPECT_EQ(GetLinkAppsFolder(), common + QStringLiteral("/Velmora/Corvane/Apps/"));
    const QString older = env.Path(QStringLiteral("/progs/older"));
    const QString newer = env.Path(QStringLiteral("/progs/newer"));
    WriteFile(older, "x");
    WriteFile(newer, "x");
    const QString a = common + QStringLiteral("/Arvex/Corvane/Apps/a.ini");
    const QString b = common + QStringLiteral("/Velmora/Corvane/Apps/Tool.ini");
    const QString gone = common + QStringLiteral("/Velmora/Corvane/Apps/c.ini");
    // The short name is in capitals here and in lower case in the third file, while the lookups
    // use "tool" and "Tool". Case must therefore not matter.
    WriteFile(a, "[App]\npath=" + QFile::encodeName(older) + "\nshortname=TOOL\n");
    WriteFile(b, "[App]\npath=" + QFile::encodeName(newer) + "\n"); // short name from the file name
    WriteFile(gone, "[App]\npath=" + QFile::encodeName(env.Path(QStringLiteral("/progs/gone"))) + "\nshortname=tool\n");
    // The expected order goes by folder and then by name, with the capital T of Tool.ini ahead of
    // the small c of c.ini.
    EXPECT_EQ(ListLinkAppIniFiles(), (QStringList{a, b, gone}));

    // Sets the time of the registration file, not of the program it names, since that is the time
    // by which registrations are ranked.
    const auto setWritten = [](const QString &aName, int aSecondsAgo) {
        QFile file(aName);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-aSecondsAgo), QFileDevice::FileModificationTime);
    };
    setWritten(a, 100);
    setWritten(b, 50);
    setWritten(gone, 0); // the newest, but its program does not exist
    // The third file is passed over, which leaves b at 50 seconds against a at 100, so the newer
    // program wins.
    EXPECT_EQ(FindLinkAppPath(QStringLiteral("tool")), newer);
    // Now a is 10 seconds old and b still 50, so the answer changes although no file contents did.
    setWritten(a, 10);
    EXPECT_EQ(FindLinkAppPath(QStringLiteral("Tool")), older);
    EXPECT_TRUE(FindLinkAppPath(QStringLiteral("other")).isEmpty());
}

namespace {

// The fake library installed at a place relative to the scratch folder.
class PointBaseTest : public ::testing::Test
{
protected:
    // The store, the warning handler and the language are process-wide. The handler one test sets
    // refers to that test's local variables, so it must not be left in place.
    void TearDown() override
    {
        SetInstalledProgramsStore(nullptr);
        SetCompanionWarningHandler(nullptr);
        GlobalLanguage()->SetLanguageFile(QString());
    }
    void InstallLibrary(const QString &aRelative)
    {
        // QFile::copy neither creates folders nor overwrites a file. The parent is made first, and
        // installing twice at the same place would fail the assertion.
        const QString target = FEnv.Path(aRelative);
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(QStringLiteral(CARTHIS_FAKE_RAVELIN), target));
    }
    // The canonical path has links resolved and is empty for a file that does not exist, so the
    // library has to be installed before this is called.
    QString Lib(const QString &aRelative) const { return QFileInfo(FEnv.Path(aRelative)).canonicalFilePath(); }

    TScratchEnvironment FEnv;
};

} // namespace

TEST_F(PointBaseTest, NotFoundWithoutTheLibrary)
{
    QString warned;
    int helpContext = 0;
    SetCompanionWarningHandler([&](const QString &aText, int aHelp) {
        warned = aText;
        helpContext = aHelp;
    });
    const QString base = FEnv.Path(QStringLiteral("/punkty.txt"));
    // The point file exists, so the error below can only be about the library.
    WriteFile(base, "1 2 3\n");
    EXPECT_TRUE(GetPointBaseLibPath().isEmpty());
    EXPECT_TRUE(GetMirevuExePath().isEmpty());
    EXPECT_TRUE(GetPointBaseFormats().isEmpty());
    EXPECT_EQ(LoadPointBase(TPointBaseCallback(), base),
              QStringLiteral("Nie znalazłem programu Mirevu. Program ten jest wymagany do korzystania z baz współrzędnych punktów"));
    // The same lack is reported in two ways: LoadPointBase returns its text, while this call
    // passes a longer one to the warning handler together with a help context.
    EXPECT_FALSE(CheckMirevuInstalled());
    EXPECT_EQ(warned, QStringLiteral("Nie znalazłem programu Mirevu. Program ten jest wymagany do korzystania z baz "
                                     "współrzędnych punktów (wystarczy wersja FREE)."));
    EXPECT_EQ(helpContext, 1001);
}

TEST_F(PointBaseTest, FoundBesideTheProgramOrInItsLibFolder)
{
    // With the library only in the lib folder, that copy is used. It stays there for the rest of
    // the test.
    InstallLibrary(QStringLiteral("/lib/libravelin.so"));
    EXPECT_EQ(GetPointBaseLibPath(), Lib(QStringLiteral("/lib/libravelin.so")));
    InstallLibrary(QStringLiteral("/bin/libravelin.so.1"));
    // The link target is relative and so stays within the program's folder. Such a link is
    // accepted.
    ASSERT_EQ(::symlink("libravelin.so.1", QFile::encodeName(FEnv.Path(QStringLiteral("/bin/libravelin.so"))).constData()), 0);
    // The copy in the program's folder now wins over the one in lib, and the path returned is that
    // of the real file, not of the link.
    EXPECT_EQ(GetPointBaseLibPath(), Lib(QStringLiteral("/bin/libravelin.so.1")));
    EXPECT_EQ(GetMirevuExePath(), FEnv.Path(QStringLiteral("/bin/Mirevu")));
    EXPECT_TRUE(CheckMirevuInstalled());
}

TEST_F(PointBaseTest, LibrariesInOtherFoldersAreRefused)
{
    // A link in the program's folder that leads elsewhere, and a viewer installed elsewhere.
    InstallLibrary(QStringLiteral("/elsewhere/libravelin.so"));
    ASSERT_EQ(::symlink(QFile::encodeName(FEnv.Path(QStringLiteral("/elsewhere/libravelin.so"))).constData(),
                        QFile::encodeName(FEnv.Path(QStringLiteral("/bin/libravelin.so"))).constData()),
              0);
    InstallLibrary(QStringLiteral("/opt/Velmora/Mirevu/libravelin.so"));
    // A runnable viewer beside the library makes this a complete installation, so it is the place
    // alone that leads to the refusal.
    WriteFile(FEnv.Path(QStringLiteral("/opt/Velmora/Mirevu/Mirevu")), "x", true);
    {
        // Where the viewer's installer records it: the user's registry.
        TRegistry reg(HKEY_CURRENT_USER);
        // The second argument creates the key, which a fresh environment does not have yet.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("SoftWare\\Velmora\\CurrentVersion\\Mirevu"), true));
        reg.WriteString(QStringLiteral("path"), FEnv.Path(QStringLiteral("/opt/Velmora/Mirevu")));
    }
    // This shows that the registration was read. The empty results below therefore mean that the
    // library was refused, not that the viewer was missed.
    EXPECT_EQ(FindInstalledProgram(QStringLiteral("Mirevu")), FEnv.Path(QStringLiteral("/opt/Velmora/Mirevu/Mirevu")));
    EXPECT_TRUE(GetPointBaseLibPath().isEmpty());
    EXPECT_TRUE(GetPointBaseFormats().isEmpty());
    EXPECT_FALSE(CheckMirevuInstalled());
}

TEST_F(PointBaseTest, InstalledProgramsComeFromTheStore)
{
    // Returns a fixed folder and notes the name it was asked for. Asked is mutable because
    // InstallFolder is const.
    class TStore : public IInstalledProgramsStore
    {
    public:
        QString Folder;
        mutable QString Asked;
        QString InstallFolder(const QString &aProgramName) const override
        {
            Asked = aProgramName;
            return Folder;
        }
    };
    auto store = std::make_shared<TStore>();
    store->Folder = FEnv.Path(QStringLiteral("/apps"));
    SetInstalledProgramsStore(store);
    // The store names a folder, but there is no such file in it yet, so the result is empty.
    EXPECT_TRUE(FindInstalledProgram(QStringLiteral("Viewer.bin")).isEmpty());
    // The store is asked without the extension, while the file itself is looked up under its full
    // name: "Viewer" in the store, "Viewer.bin" on disk.
    EXPECT_EQ(store->Asked, QStringLiteral("Viewer"));
    WriteFile(FEnv.Path(QStringLiteral("/apps/Viewer.bin")), "x", true);
    EXPECT_EQ(FindInstalledProgram(QStringLiteral("Viewer.bin")), FEnv.Path(QStringLiteral("/apps/Viewer.bin")));
}

TEST_F(PointBaseTest, FormatsAreTranslatedAndPointsArriveThroughTheCallback)
{
    InstallLibrary(QStringLiteral("/bin/libravelin.so"));
    // The string is made of pairs of a label and its patterns, separated by bars: three pairs
    // here. The labels are the Polish ones until a language file is set.
    EXPECT_EQ(GetPointBaseFormats(),
              QStringLiteral("Obsługiwane typy|*.txt;*.rvb|pliki tekstowe (*.txt)|*.txt|wszystkie pliki (*.*)|*.*"));
    const QString lng = FEnv.Path(QStringLiteral("/English.lng"));
    WriteFile(lng, "[Messages]\nmsgSupportedFormats=Supported types\nmsgTextFiles=text files\nmsgAllFiles=all files\n");
    GlobalLanguage()->SetLanguageFile(lng);
    // Only the three labels change. The patterns, including those shown in brackets, stay the
    // same.
    EXPECT_EQ(GetPointBaseFormats(), QStringLiteral("Supported types|*.txt;*.rvb|text files (*.txt)|*.txt|all files (*.*)|*.*"));

    const QString base = FEnv.Path(QStringLiteral("/baza punktów 1.txt"));
    const QString missing = FEnv.Path(QStringLiteral("/brak.txt"));
    // The library is present now, so the missing point file is what gets reported, with its path
    // at the end.
    EXPECT_EQ(LoadPointBase(TPointBaseCallback(), missing), QStringLiteral("Nie znalazłem bazy punktów ") + missing);
    WriteFile(base, "x");
    struct TPoint
    {
        QString Number, Code;
        double X, Y, H;
    };
    std::vector<TPoint> points;
    const QString error = LoadPointBase(
        [&points](const QString &aNumber, const QString &aCode, double aX, double aY, double aH) {
            points.push_back({aNumber, aCode, aX, aY, aH});
        },
        base);
    // An empty string means success, and any other result is the message to show.
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].Number, QStringLiteral("P1"));
    EXPECT_EQ(points[0].Code, QStringLiteral("1,1,[ ],NXYHK")); // the program's fixed settings
    // The fractions .25, .5 and .125 are exact in binary, so plain equality is enough and would
    // catch a coordinate that lost precision on the way.
    EXPECT_EQ(points[0].X, 5000000.25);
    EXPECT_EQ(points[0].Y, 6500000.5);
    EXPECT_EQ(points[0].H, 101.125);
    EXPECT_EQ(points[1].Number, base); // the file name arrives as it is
    // The letters outside ASCII check that text coming from the library is decoded properly.
    EXPECT_EQ(points[1].Code, QStringLiteral("łąka"));
    EXPECT_EQ(points[1].H, 1e20);

    // A failing callback stops taking points; its error arrives after the library returned.
    int calls = 0;
    // The exception has to reach the caller with its own type and not as a returned error text.
    EXPECT_THROW(LoadPointBase(
                     [&calls](const QString &, const QString &, double, double, double) {
                         ++calls;
                         throw EInvalidArgument(QStringLiteral("zły punkt"));
                     },
                     base),
                 EInvalidArgument);
    // The library delivers two points, as seen above. One call proves that the second was not
    // passed on after the first had failed.
    EXPECT_EQ(calls, 1);
}
