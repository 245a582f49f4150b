// The running objects' socket folder: private to the user (made 0700, a looser mode narrowed, a
// folder of the wrong kind refused), the socket names made safe, and no object where no program
// serves one.
#include "AutomationRuntime.h"
#include "RunningObjects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class RunningObjectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Runtime.isValid());
        FSaved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime.path()));
    }
    void TearDown() override
    {
        if (FSaved.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", FSaved);
    }
    static mode_t ModeOf(const QString &aPath)
    {
        struct stat info {};
        EXPECT_EQ(lstat(QFile::encodeName(aPath).constData(), &info), 0);
        return info.st_mode & 0777;
    }

    QTemporaryDir Runtime;

private:
    QByteArray FSaved;
};

} // namespace

TEST_F(RunningObjectsTest, FolderIsPrivateToTheUser)
{
    const QString folder = RunningObjectFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(Runtime.path() + QLatin1Char('/')));
    EXPECT_EQ(ModeOf(folder), 0700u);
    ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(RunningObjectFolder(), folder);
    EXPECT_EQ(ModeOf(folder), 0700u);

    // A link in the folder's place is not followed.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(Runtime.path(), folder));
    EXPECT_TRUE(RunningObjectFolder().isEmpty());
    EXPECT_TRUE(RunningObjectSocketPath(QStringLiteral("Carthis.Editor")).isEmpty());
}

TEST_F(RunningObjectsTest, SocketNamesAndNoServer)
{
    const QString folder = RunningObjectFolder();
    EXPECT_EQ(RunningObjectSocketPath(QStringLiteral("Carthis.Editor")), folder + QStringLiteral("/carthis.editor"));
    EXPECT_EQ(RunningObjectSocketPath(QStringLiteral("../x y/Ż")), folder + QStringLiteral("/.._x_y__"));
    EXPECT_EQ(RunningObjectSocketPath(QStringLiteral("..")), folder + QStringLiteral("/_.."));
    EXPECT_EQ(ConnectRunningObject(QStringLiteral("Carthis.Editor")), nullptr);
    EXPECT_THROW(GetActiveOleObject(QStringLiteral("Carthis.Editor")), EOleError);
    // A socket left by a server that died is no object either.
    QFile stale(RunningObjectSocketPath(QStringLiteral("Carthis.Stale")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    EXPECT_EQ(ConnectRunningObject(QStringLiteral("Carthis.Stale")), nullptr);
}
