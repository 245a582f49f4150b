// Temporary-file bookkeeping across runs and instances, and the deletion that never reaches
// outside the private temporary folder.
#include "TempFiles.h"

#include "AppIniFile.h"
#include "IniFiles.h"
#include "RvxUtils.h"
#include "ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Plays several program instances from one test process to check who may delete which temporary
// file, and when. BeginTempExRun with a process id and start time makes the following
// registrations belong to that instance; without arguments the test acts as itself again.
// AddTempFile writes a path into a section of the ini file, DoneTempEx ends the current run and
// deletes its own files, and InitTempEx works off what ended runs left behind. The tests therefore
// look at both the disk and the ini sections after each step.
struct TInstance
{
    qint64 Pid = 0;
    quint64 Start = 0;
};

// A process that has run and ended: its id names no running program any more (or, when the
// id was taken again meanwhile, one with another start time).
TInstance EndedInstance()
{
    QProcess process;
    process.start(QStringLiteral("/bin/sleep"), {QStringLiteral("0.2")});
    EXPECT_TRUE(process.waitForStarted());
    TInstance instance{process.processId(), 0};
    // The start time has to be read while the process still runs, which is why it sleeps for a
    // moment; the wait below then makes sure that it has ended.
    EXPECT_TRUE(ProcessStartTime(instance.Pid, instance.Start));
    EXPECT_TRUE(process.waitForFinished());
    return instance;
}

// Gives each test a fresh scratch home and thus an empty ini file, plus helpers to create files,
// read the lists and stand in for other instances.
class TempExTest : public ::testing::Test
{
protected:
    // The identity of the run lives outside the fixture, so it is reset before and after each
    // test; otherwise an identity borrowed by one test would carry over into the next.
    void SetUp() override { BeginTempExRun(); }
    void TearDown() override
    {
        // A test that stops early at a failed ASSERT may leave the sleeping process behind, so it
        // is ended here.
        if (FLive.state() != QProcess::NotRunning)
        {
            FLive.kill();
            FLive.waitForFinished();
        }
        BeginTempExRun();
    }

    // Another instance of the program that is still running.
    TInstance LiveInstance()
    {
        // A minute is far longer than a test takes, so the process counts as running until it is
        // killed.
        FLive.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        EXPECT_TRUE(FLive.waitForStarted());
        TInstance instance{FLive.processId(), 0};
        EXPECT_TRUE(ProcessStartTime(instance.Pid, instance.Start));
        return instance;
    }
    // Waiting after the kill matters: the next InitTempEx must find the process gone, not just
    // signalled.
    void EndLiveInstance()
    {
        FLive.kill();
        FLive.waitForFinished();
    }

    // Creates the file for real so that its deletion can be observed. Registering it is left to
    // the test, and the file is closed on return.
    static QString NewTempFile(const QByteArray &aContent = "x")
    {
        const QString name = UniqueTempName();
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(aContent);
        return name;
    }
    // Returns the paths without their keys, since the keys carry process ids and start times that
    // differ from run to run.
    static QStringList Listed(const QString &aSection)
    {
        TIniFile ini(GetAppIniFileName());
        QStringList paths;
        for (const QString &key : ini.ReadSection(aSection))
            paths << ini.ReadString(aSection, key, QString());
        return paths;
    }
    // Writes a line past AddTempFile, which lets a test plant a path that registration would
    // refuse or a key that names another owner.
    static void ListByHand(const QString &aSection, const QString &aKey, const QString &aPath)
    {
        TIniFile(GetAppIniFileName()).WriteString(aSection, aKey, aPath);
    }

    // Declared before the process so that it is built first and destroyed last: the ini file
    // already lies in the scratch folder when SetUp runs, and the real environment returns only
    // after the process object is gone.
    TScratchEnvironment FEnv;
    QProcess FLive;
};

} // namespace

TEST_F(TempExTest, FilesOfTheRunGoAtItsEndAndOutlivingFilesAtTheNextStart)
{
    const TInstance earlier = EndedInstance();
    // Under the identity of a process that has ended, the lines written below belong to a finished
    // run by the time InitTempEx looks at them.
    BeginTempExRun(earlier.Pid, earlier.Start); // the run that is about to end
    const QString thisRun = NewTempFile();
    const QString outliving = NewTempFile();
    ASSERT_TRUE(AddTempFile(thisRun, TEMP_FILE_THIS_RUN));
    ASSERT_TRUE(AddTempFile(outliving, TEMP_FILE_NEXT_RUN));
    EXPECT_EQ(Listed(QStringLiteral("NewTmpFiles")), QStringList{thisRun});
    EXPECT_EQ(Listed(QStringLiteral("OldTmpFiles")), QStringList{outliving});

    // The end of a run works off its own this-run list only; the other file has to survive until
    // the next start.
    DoneTempEx();
    EXPECT_FALSE(QFileInfo::exists(thisRun));
    EXPECT_TRUE(Listed(QStringLiteral("NewTmpFiles")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outliving));
    EXPECT_EQ(Listed(QStringLiteral("OldTmpFiles")), QStringList{outliving});

    BeginTempExRun(); // the next start
    InitTempEx();
    EXPECT_FALSE(QFileInfo::exists(outliving));
    EXPECT_TRUE(Listed(QStringLiteral("OldTmpFiles")).isEmpty());
}

TEST_F(TempExTest, KilledRunsFilesOfBothListsGoAtTheNextStartAndNothingIsOverwritten)
{
    // Two runs that were killed, each numbering its files from 1, then a third start.
    QStringList files;
    // No round calls DoneTempEx, just as a killed program would not, so the lines of both runs
    // pile up.
    for (int run = 0; run < 2; ++run)
    {
        const TInstance killed = EndedInstance();
        BeginTempExRun(killed.Pid, killed.Start);
        for (int kind : {TEMP_FILE_THIS_RUN, TEMP_FILE_NEXT_RUN})
        {
            files << NewTempFile();
            ASSERT_TRUE(AddTempFile(files.last(), kind));
        }
    }
    // Two runs with one file of each kind make 4 lines. Were the keys bare running numbers, the
    // second run would overwrite the first and leave 2.
    EXPECT_EQ(Listed(QStringLiteral("NewTmpFiles")).size() + Listed(QStringLiteral("OldTmpFiles")).size(), 4);
    const TIniFile ini(GetAppIniFileName());
    for (const QString &key : ini.ReadSection(QStringLiteral("NewTmpFiles")))
        EXPECT_TRUE(key.endsWith(QStringLiteral("-1"))) << key.toStdString(); // each run starts at 1

    BeginTempExRun();
    InitTempEx();
    for (const QString &file : files)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_TRUE(Listed(QStringLiteral("NewTmpFiles")).isEmpty());
    EXPECT_TRUE(Listed(QStringLiteral("OldTmpFiles")).isEmpty());
}

TEST_F(TempExTest, FilesOfAnotherLiveInstanceAreLeftAloneUntilItEnds)
{
    const TInstance other = LiveInstance();
    // The sleeping process stands in as the owner of the next two files.
    BeginTempExRun(other.Pid, other.Start);
    const QString othersNew = NewTempFile();
    const QString othersOld = NewTempFile();
    ASSERT_TRUE(AddTempFile(othersNew, TEMP_FILE_THIS_RUN));
    ASSERT_TRUE(AddTempFile(othersOld, TEMP_FILE_NEXT_RUN));

    BeginTempExRun(); // this instance starts while the other runs, then ends
    InitTempEx();
    const QString mine = NewTempFile();
    ASSERT_TRUE(AddTempFile(mine, TEMP_FILE_THIS_RUN));
    // Neither the start nor the end of this run may touch lines whose owner is still running; only
    // its own file goes.
    DoneTempEx();
    EXPECT_FALSE(QFileInfo::exists(mine));
    EXPECT_TRUE(QFileInfo::exists(othersNew));
    EXPECT_TRUE(QFileInfo::exists(othersOld));
    EXPECT_EQ(Listed(QStringLiteral("NewTmpFiles")), QStringList{othersNew});
    EXPECT_EQ(Listed(QStringLiteral("OldTmpFiles")), QStringList{othersOld});

    // Nothing but the owner's end changes here, and the same lines are now worked off.
    EndLiveInstance();
    BeginTempExRun();
    InitTempEx();
    EXPECT_FALSE(QFileInfo::exists(othersNew));
    EXPECT_FALSE(QFileInfo::exists(othersOld));
}

TEST_F(TempExTest, AReusedProcessIdDoesNotKeepADeadRunsFiles)
{
    const TInstance live = LiveInstance();
    const QString file = NewTempFile();
    // Same process id, other start time: the run that wrote the line has ended.
    ListByHand(QStringLiteral("NewTmpFiles"),
               QStringLiteral("%1-%2-1").arg(live.Pid).arg(live.Start + 12345), file);
    // The id does name a running process, so a check of the id alone would keep the file for good.
    // The differing start time gives the dead run away.
    InitTempEx();
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(TempExTest, LinesOfOlderVersionsAreWorkedOffAtStartWithTheWholePath)
{
    // Plain running numbers name no owner; a path may hold "=".
    const QString plain = NewTempFile();
    const QString withEquals = GetTempDir() + QStringLiteral("a=b.txt");
    // This is the other path up to its "=". A reader that cut the path there would delete this
    // file and leave the right one.
    const QString prefix = GetTempDir() + QStringLiteral("a");
    for (const QString &name : {withEquals, prefix})
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ListByHand(QStringLiteral("OldTmpFiles"), QStringLiteral("1"), plain);
    ListByHand(QStringLiteral("NewTmpFiles"), QStringLiteral("1"), withEquals);
    // This file was never created; a line whose file is already gone is dropped like one that was
    // worked off.
    ListByHand(QStringLiteral("NewTmpFiles"), QStringLiteral("2"), GetTempDir() + QStringLiteral("deleted-by-hand"));
    InitTempEx();
    EXPECT_FALSE(QFileInfo::exists(plain));
    EXPECT_FALSE(QFileInfo::exists(withEquals));
    EXPECT_TRUE(QFileInfo::exists(prefix));
    EXPECT_TRUE(Listed(QStringLiteral("NewTmpFiles")).isEmpty());
    EXPECT_TRUE(Listed(QStringLiteral("OldTmpFiles")).isEmpty());
}

TEST_F(TempExTest, NothingOutsideThePrivateTemporaryFolderIsDeleted)
{
    // The victim lies in the scratch folder too, so a failing test costs no real file.
    const QString outside = FEnv.Path(QStringLiteral("/outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    const QString victim = outside + QStringLiteral("/victim.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString temp = GetTempDir();
    // Both links have names inside the temporary folder but lead out of it, so comparing the path
    // text alone would let them through.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(temp + "file-link").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(temp + "folder-link").constData()), 0);

    struct Case
    {
        const char *What;
        QString Path;
    };
    const Case cases[] = {
        {"a path outside", victim},
        {"a way out through ..", temp + QStringLiteral("../../outside/victim.txt")},
        {"a link in the folder pointing out", temp + QStringLiteral("file-link")},
        {"a file below a linked folder", temp + QStringLiteral("folder-link/victim.txt")},
        {"a relative path", QStringLiteral("outside/victim.txt")},
        {"the folder itself", temp},
        {"a file not yet written outside", outside + QStringLiteral("/later.txt")},
    };
    int n = 0;
    for (const Case &c : cases)
    {
        // Each path is tried at two gates: registration must refuse it, and the line written by
        // hand then brings it before the deletion itself.
        EXPECT_FALSE(AddTempFile(c.Path, TEMP_FILE_THIS_RUN)) << c.What;
        ListByHand(QStringLiteral("NewTmpFiles"), QString::number(++n), c.Path);
    }
    DeleteOldTempFiles();
    EXPECT_TRUE(QFileInfo::exists(victim));
    // Asks about the link itself, because an existence check would follow it to the victim.
    EXPECT_TRUE(QFileInfo(temp + QStringLiteral("file-link")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(temp));
    EXPECT_TRUE(Listed(QStringLiteral("NewTmpFiles")).isEmpty()) << "refused lines are forgotten";
}

TEST_F(TempExTest, ALinkPointingInsideIsRemovedNotItsTarget)
{
    // The target is never registered, so its survival shows that the deletion took the link and
    // did not follow it.
    const QString target = NewTempFile();
    const QString link = GetTempDir() + QStringLiteral("inner-link");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(AddTempFile(link, TEMP_FILE_THIS_RUN));
    DoneTempEx();
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(TempExTest, AFileThatCannotBeDeletedStaysListedForTheNextPass)
{
    // A folder in place of the file cannot be deleted as a file; a file in a folder we may not
    // write cannot be unlinked (root may do it anyway, so that case needs an ordinary user).
    const QString folderInPlace = GetTempDir() + QStringLiteral("busy");
    // The inner folder keeps "busy" from being empty, so removing it as an empty folder would fail
    // as well.
    ASSERT_TRUE(QDir().mkpath(folderInPlace + QStringLiteral("/inner")));
    ASSERT_TRUE(AddTempFile(folderInPlace, TEMP_FILE_THIS_RUN));
    const QString locked = GetTempDir() + QStringLiteral("ro/locked.txt");
    ASSERT_TRUE(QDir().mkpath(GetTempDir() + QStringLiteral("ro")));
    {
        QFile file(locked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(AddTempFile(locked, TEMP_FILE_THIS_RUN));
    ::chmod(QFile::encodeName(GetTempDir() + QStringLiteral("ro")).constData(), 0500);

    // Both deletions are meant to fail here, and a failure must keep the line, or the file would
    // be forgotten and stay on disk.
    DoneTempEx();
    EXPECT_TRUE(Listed(QStringLiteral("NewTmpFiles")).contains(folderInPlace));
    if (::geteuid() != 0)
    {
        EXPECT_TRUE(QFileInfo::exists(locked));
        EXPECT_TRUE(Listed(QStringLiteral("NewTmpFiles")).contains(locked));
    }

    ::chmod(QFile::encodeName(GetTempDir() + QStringLiteral("ro")).constData(), 0700);
    // With the folder gone its line names a missing path, and "ro" is writable again, so the next
    // pass can finish both.
    ASSERT_TRUE(QDir(folderInPlace).removeRecursively());
    // The kept lines were written by this same, still running process; a new start picks them up
    // all the same.
    BeginTempExRun();
    InitTempEx();
    EXPECT_FALSE(QFileInfo::exists(locked));
    EXPECT_TRUE(Listed(QStringLiteral("NewTmpFiles")).isEmpty());
}

TEST_F(TempExTest, RegistrationsFromSeveralThreadsAreAllKept)
{
    QStringList files;
    // All files exist before the threads start, so the threads only read the list.
    for (int i = 0; i < 40; ++i)
        files << NewTempFile();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&files, t] {
            // Thread t takes files t, t + 4, t + 8 and so on: ten each, none twice. Two threads
            // drawing the same running number would overwrite a line and lose a file.
            for (int i = t; i < files.size(); i += 4)
                AddTempFile(files[i], TEMP_FILE_NEXT_RUN);
        });
    for (std::thread &thread : threads)
        thread.join();
    QStringList listed = Listed(QStringLiteral("OldTmpFiles"));
    // The order of the lines depends on how the threads interleave, so both lists are sorted
    // before comparing.
    listed.sort();
    files.sort();
    EXPECT_EQ(listed, files);
}

TEST_F(TempExTest, OtherKindsGoIntoTheDefaultSection)
{
    EXPECT_EQ(TempFilesSection(TEMP_FILE_THIS_RUN), QStringLiteral("NewTmpFiles"));
    EXPECT_EQ(TempFilesSection(TEMP_FILE_NEXT_RUN), QStringLiteral("OldTmpFiles"));
    const QString file = NewTempFile();
    // 7 is neither of the two known kinds; the file is still accepted and listed under "Other".
    ASSERT_TRUE(AddTempFile(file, 7));
    EXPECT_EQ(Listed(QStringLiteral("Other")), QStringList{file});
}
