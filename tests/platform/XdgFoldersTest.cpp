// The special folders map onto the XDG directories, honouring the environment as XDG defines it.
#include "XdgFolders.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Sets or clears an environment variable for the life of the object.
class TScopedEnv
{
public:
    // Only the pointer to the name is kept, so the name must outlive the object, as a string
    // literal does. A null aValue clears the variable.
    TScopedEnv(const char *aName, const char *aValue) : FName(aName)
    {
        // Kept apart from the old value because qgetenv gives an empty array both for an unset
        // variable and for one set to nothing, and the destructor must restore the right one.
        FHad = qEnvironmentVariableIsSet(aName);
        FOld = qgetenv(aName);
        if (aValue)
            qputenv(aName, aValue);
        else
            qunsetenv(aName);
    }
    ~TScopedEnv()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char *FName;
    bool FHad = false;
    QByteArray FOld;
};

} // namespace

TEST(XdgFolders, LocalAndRoamingAppDataAreXdgDataHome)
{
    TScopedEnv env("XDG_DATA_HOME", "/tmp/xdg-data-test/");
    EXPECT_EQ(GetSpecialFolder(CSIDL_LOCAL_APPDATA), QStringLiteral("/tmp/xdg-data-test"));
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), QStringLiteral("/tmp/xdg-data-test"));
}

TEST(XdgFolders, DataHomeFallsBackToLocalShareForUnsetOrRelativeVariable)
{
    const QString expected = QDir::homePath() + QStringLiteral("/.local/share");
    {
        TScopedEnv env("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(GetSpecialFolder(CSIDL_LOCAL_APPDATA), expected);
    }
    {
        // XDG has relative paths ignored, so this must give the same folder as an unset variable.
        TScopedEnv env("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(GetSpecialFolder(CSIDL_LOCAL_APPDATA), expected);
    }
}

TEST(XdgFolders, CommonAppDataIsFirstAbsoluteXdgDataDir)
{
    {
        // The relative entry and the empty one between the colons are skipped. The third is the
        // first absolute path and is returned without its trailing slash.
        TScopedEnv env("XDG_DATA_DIRS", "rel/dir::/srv/share/:/usr/share");
        EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_APPDATA), QStringLiteral("/srv/share"));
    }
    {
        TScopedEnv env("XDG_DATA_DIRS", nullptr);
        EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_APPDATA), QStringLiteral("/usr/local/share"));
    }
}

TEST(XdgFolders, FoldersWithoutLinuxCounterpartAreEmpty)
{
    // 999 and -1 cover numbers outside the named folders; they must give an empty string too.
    for (int csidl : {int(CSIDL_WINDOWS), int(CSIDL_SYSTEM), int(CSIDL_PROGRAM_FILES_COMMON), 999, -1})
        EXPECT_TRUE(GetSpecialFolder(csidl).isEmpty()) << csidl;
}

TEST(XdgFolders, UserFoldersAreAbsoluteWithoutTrailingSeparator)
{
    for (int csidl : {int(CSIDL_MYDOCUMENTS), int(CSIDL_PERSONAL), int(CSIDL_PROFILE), int(CSIDL_DESKTOP)}) {
        const QString path = GetSpecialFolder(csidl);
        EXPECT_TRUE(QDir::isAbsolutePath(path)) << csidl << " " << path.toStdString();
        // The length check lets the root folder through, since its path is nothing but the
        // separator.
        EXPECT_FALSE(path.size() > 1 && path.endsWith(QLatin1Char('/'))) << csidl;
    }
    EXPECT_EQ(GetSpecialFolder(CSIDL_PROFILE), QDir::homePath());
}
