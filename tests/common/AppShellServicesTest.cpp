/*
 * Checks that the language name is read from an ini file in the program's folder and then
 * remembered, and that the shared documents folder always comes back with a closing separator.
 */
#include "AppShellServices.h"

#include "ScratchEnvironment.h"

#include <gtest/gtest.h>

TEST(AppShellServices, LanguageNameComesFromLanguagesIniBesideTheProgram)
{
    TScratchEnvironment scratch;
    // An empty name forgets the remembered one, so the next read goes to the file again instead of
    // returning what an earlier test left.
    SetCurrentLanguageName(QString());
    EXPECT_EQ(CurrentLanguageName(), QStringLiteral("Polski")) << "without the file";
    QFile file(scratch.Path("/bin/Languages.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Language]\r\nName=Українська\r\n");
    file.close();
    EXPECT_EQ(CurrentLanguageName(), QStringLiteral("Polski")) << "read once per run";
    SetCurrentLanguageName(QString());
    EXPECT_EQ(CurrentLanguageName(), QStringLiteral("Українська"));
    SetCurrentLanguageName(QStringLiteral("Deutsch"));
    EXPECT_EQ(CurrentLanguageName(), QStringLiteral("Deutsch"));
    SetCurrentLanguageName(QString());
}

TEST(AppShellServices, CommonDocumentsFolderEndsWithTheSubFolderAndASeparator)
{
    TScratchEnvironment scratch;
    EXPECT_EQ(GetCommonDocumentsFolder(QStringLiteral("Grids")), scratch.Path("/usr/share/Velmora/Carthis/Grids/"));
    EXPECT_EQ(GetCommonDocumentsFolder(QString()), scratch.Path("/usr/share/Velmora/Carthis/"));
}
