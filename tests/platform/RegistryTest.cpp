/*
 * Checks TRegistry against files in a temporary folder instead of the user's own settings. The
 * fixture gives each of the two root keys its own file before a test and releases both afterwards,
 * and the tests then open keys by path and read, write or delete below them. A TRegistry object
 * carries the open key, while the root files are set for the whole class, so several objects in
 * one test see the same data. That is how the tests tell what was stored from what one object
 * remembers.
 */
#include "Registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points both root keys at files in a fresh folder for the length of one test.
class RegistryFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // The user and machine folders do not exist yet; storing a key has to create them.
        TRegistry::SetRootFile(HKEY_CURRENT_USER, FDir.filePath("user/registry.ini"));
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, FDir.filePath("machine/registry.ini"));
    }
    void TearDown() override
    {
        // The fixture deletes FDir only after TearDown, so the root keys let go of its files
        // first. TearDown also runs when SetUp fails.
        TRegistry::SetRootFile(HKEY_CURRENT_USER, QString());
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, QString());
    }
    QTemporaryDir FDir;
};

} // namespace

TEST_F(RegistryFiles, MissingKeyOpensOnlyWhenCreated)
{
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("SOFTWARE\\Arvex\\Corvane", false));
    EXPECT_FALSE(reg.OpenKeyReadOnly("SOFTWARE\\Arvex\\Corvane"));
    // A failed open must leave nothing behind, not even an empty file.
    EXPECT_FALSE(QFile::exists(TRegistry::RootFile(HKEY_CURRENT_USER)));
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Arvex\\Corvane", true));
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Arvex\\Corvane");
    // A second object sees the key although no value was written: creating a key is enough to make
    // it exist.
    TRegistry other;
    EXPECT_TRUE(other.KeyExists("software\\arvex")); // parent keys exist, names ignore case
    EXPECT_TRUE(other.KeyExists("SOFTWARE\\ARVEX\\CORVANE"));
    // A key matches by whole path parts, so the beginning of a longer name is no key.
    EXPECT_FALSE(other.KeyExists("SOFTWARE\\Arv"));
}

TEST_F(RegistryFiles, ValuesRoundTripThroughTheFile)
{
    // Holds what a line-based file could trip over: quotes, a literal backslash followed by n next
    // to a real line break, an equals sign, brackets, a semicolon and non-ASCII letters.
    const QString nasty = QString::fromUtf8("zażółć \"gęślą\"\\n=[x]\r\nnowa; linia");
    {
        // The writer is gone at the end of this block, so the object below can only read what was
        // stored.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\SoftWare\\Arvex", true));
        reg.WriteString("ColorA", "00FF80");
        reg.WriteString("=odd name", nasty);
        reg.WriteString("", "default");
        reg.WriteInteger("Count", -5);
        reg.WriteString("colora", "112233"); // same value, other case: overwritten
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\ARVEX"));
    // Names come in the order of their first writing. The later write to "colora" changed the
    // value but neither the place nor the spelling, and the unnamed value is listed too.
    EXPECT_EQ(reg.GetValueNames(), (QStringList{"ColorA", "=odd name", "", "Count"}));
    EXPECT_EQ(reg.ReadString("COLORA"), "112233");
    EXPECT_EQ(reg.ReadString("=odd name"), nasty);
    EXPECT_EQ(reg.ReadString(""), "default");
    EXPECT_EQ(reg.ReadInteger("Count"), -5);
    EXPECT_TRUE(reg.ValueExists("count"));
    EXPECT_FALSE(reg.ValueExists("ColorB"));
    EXPECT_EQ(reg.ReadString("ColorB"), "");
    // Types are not converted: ColorA now holds "112233", which looks like a number but is still a
    // string. A missing value differs by reader, since ReadString gives an empty string and
    // ReadInteger throws.
    EXPECT_THROW(reg.ReadInteger("ColorA"), ERegistryException);
    EXPECT_THROW(reg.ReadString("Count"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
    EXPECT_THROW(reg.WriteString("ColorA", "0"), ERegistryException); // opened read-only
}

TEST_F(RegistryFiles, DeletesValuesAndKeys)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Arvex\\Corvane", true));
    reg.WriteString("Platform", "AutoCAD");
    reg.WriteString("Version", "24");
    ASSERT_TRUE(reg.OpenKey("Sub", true)); // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Arvex\\Corvane\\Sub");
    // The leading backslash starts from the root again; without it the path would be looked up
    // below Sub.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Arvex\\Corvane", false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{"Sub"});
    EXPECT_TRUE(reg.DeleteValue("platform"));
    EXPECT_FALSE(reg.DeleteValue("platform"));
    EXPECT_EQ(reg.GetValueNames(), QStringList{"Version"});
    reg.CloseKey();
    // Deleting a key takes its whole subtree along, here Corvane and Sub, so a second deletion
    // finds nothing.
    EXPECT_TRUE(reg.DeleteKey("SOFTWARE\\Arvex"));
    EXPECT_FALSE(reg.KeyExists("SOFTWARE\\Arvex\\Corvane\\Sub"));
    EXPECT_FALSE(reg.DeleteKey("SOFTWARE\\Arvex"));
}

TEST_F(RegistryFiles, RootKeysAreSeparateFiles)
{
    TRegistry machine(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey("SOFTWARE\\Arvex\\Corvane", true));
    machine.WriteString("Platform", "BricsCAD");
    TRegistry user(HKEY_CURRENT_USER);
    EXPECT_FALSE(user.OpenKey("SOFTWARE\\Arvex\\Corvane", false));
    EXPECT_TRUE(QFile::exists(FDir.filePath("machine/registry.ini")));
    EXPECT_FALSE(QFile::exists(FDir.filePath("user/registry.ini")));
}

TEST_F(RegistryFiles, UnwritableFileRaisesAndKeepsTheOldContent)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Arvex", true));
    // After this write registry.ini is a plain file, so a path that goes on below it can be
    // neither created nor opened.
    reg.WriteString("ColorA", "FFFFFF");
    // A folder where the file's folder should be: nothing can be written there.
    TRegistry::SetRootFile(HKEY_CURRENT_USER, TRegistry::RootFile(HKEY_CURRENT_USER) + "/blocked.ini");
    EXPECT_THROW(reg.WriteString("ColorA", "000000"), ERegistryException);
    TRegistry::SetRootFile(HKEY_CURRENT_USER, FDir.filePath("user/registry.ini"));
    // The same object reads the old value once the path is back, so the failed "000000" was not
    // kept in memory either.
    EXPECT_EQ(reg.ReadString("ColorA"), "FFFFFF");
}
