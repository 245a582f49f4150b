// The per-user temporary folder: private, ours, and never a folder or link someone else planted.
#include "UserTempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points TMPDIR at a fresh folder for one test and restores it afterwards.
class UserTempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOld = qgetenv("TMPDIR");
        FHadOld = qEnvironmentVariableIsSet("TMPDIR");
        ASSERT_TRUE(FBase.isValid());
        qputenv("TMPDIR", FBase.path().toLocal8Bit());
        FExpected = FBase.path() + QStringLiteral("/carthis-") + QString::number(::geteuid());
    }
    void TearDown() override
    {
        if (FHadOld)
            qputenv("TMPDIR", FOld);
        else
            qunsetenv("TMPDIR");
    }
    static mode_t ModeOf(const QString &aPath)
    {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(aPath).constData(), &st), 0);
        return st.st_mode;
    }

    QTemporaryDir FBase;
    QString FExpected;
    QByteArray FOld;
    bool FHadOld = false;
};

} // namespace

TEST_F(UserTempFolderTest, CreatesPrivateFolderNamedPerUser)
{
    EXPECT_EQ(PlatformUserTempFolder(), FExpected + "/");
    const mode_t mode = ModeOf(FExpected);
    EXPECT_TRUE(S_ISDIR(mode));
    EXPECT_EQ(mode & 07777, 0700u);
    EXPECT_EQ(PlatformUserTempFolder(), FExpected + "/"); // reused on the next call
}

TEST_F(UserTempFolderTest, NarrowsOwnFolderToPrivateMode)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(FExpected).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(FExpected).constData(), 0777), 0);
    EXPECT_EQ(PlatformUserTempFolder(), FExpected + "/");
    EXPECT_EQ(ModeOf(FExpected) & 07777, 0700u);
}

TEST_F(UserTempFolderTest, RefusesLinkOrFileInPlaceOfTheFolder)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), FExpected));
    const QString viaLink = PlatformUserTempFolder();
    ASSERT_FALSE(viaLink.isEmpty());
    EXPECT_NE(viaLink, FExpected + "/");
    EXPECT_TRUE(viaLink.startsWith(FExpected + "-"));
    EXPECT_EQ(ModeOf(viaLink.chopped(1)) & 07777, 0700u);
    EXPECT_TRUE(S_ISDIR(ModeOf(viaLink.chopped(1))));

    QFile::remove(FExpected);
    QFile file(FExpected);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString viaFile = PlatformUserTempFolder();
    EXPECT_TRUE(viaFile.startsWith(FExpected + "-"));
}

// A scoped folder is the process's temporary folder while it lives, the user's folder below it;
// afterwards TMPDIR is what it was (also when it was not set) and the folder is gone.
TEST_F(UserTempFolderTest, AScopedFolderIsTheTemporaryFolderWhileItLives)
{
    QString inside;
    {
        const TScopedTempFolder scoped;
        ASSERT_TRUE(scoped.IsValid());
        inside = scoped.Path();
        EXPECT_TRUE(inside.startsWith(FBase.path() + QStringLiteral("/carthis-run-"))) << inside.toStdString();
        EXPECT_EQ(qgetenv("TMPDIR"), QFile::encodeName(inside));
        EXPECT_EQ(ModeOf(inside) & 07777, 0700u);
        EXPECT_EQ(PlatformUserTempFolder(), inside + QStringLiteral("/carthis-") + QString::number(::geteuid()) + "/");
        QFile file(scoped.FilePath(QStringLiteral("Corvane_ustn_MergePreparedDxf_end.tmp")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(qgetenv("TMPDIR"), FBase.path().toLocal8Bit());
    EXPECT_FALSE(QFileInfo::exists(inside));
    EXPECT_EQ(PlatformUserTempFolder(), FExpected + "/");

    qunsetenv("TMPDIR");
    {
        const TScopedTempFolder scoped;
        EXPECT_EQ(qgetenv("TMPDIR"), QFile::encodeName(scoped.Path()));
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet("TMPDIR"));
}
