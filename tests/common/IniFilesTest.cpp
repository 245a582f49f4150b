// The ini file keeps the text others wrote, matches names as the profile functions do, and
// keeps the file's code page.
#include "IniFiles.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Tests that write work on a copy in the temporary folder, so the shared fixture stays as it is
// for the others.
QString CopyFixture(const QTemporaryDir &aDir, const QString &aName)
{
    const QString target = aDir.filePath(aName);
    QFile::copy(testsupport::DataPath(QStringLiteral("common/ini/") + aName), target);
    // QFile::copy carries the source's permissions over, so a fixture checked out read-only would
    // give a copy that WriteString could not change.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

} // namespace

// The fixture holds [Main] and later [main], and [Dup] with both key=first and KEY=second. Names
// that differ only in case are the same name here, and the earliest entry decides what is read.
TEST(IniFile, ReadsNamesIgnoringCaseFirstWinsValuesTrimmedAndUnquoted)
{
    TIniFile ini(testsupport::DataPath(QStringLiteral("common/ini/edited.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MAIN"), QStringLiteral("name"), QString()), QStringLiteral("Kowalski"));
    // Trimming stops at the quotes, so the two spaces on each side inside them survive while the
    // quotes themselves are dropped.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Quoted"), QString()), QStringLiteral("  spaced  "));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Dup"), QStringLiteral("key"), QString()), QStringLiteral("first"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Dup"), QStringLiteral("not a key line"), QStringLiteral("d")), QStringLiteral("d"));
    // The repeated key is listed once, in its first spelling, and the line without an equals sign
    // is not listed at all.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Dup")), QStringList{QStringLiteral("key")});
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("Main"), QStringLiteral("Dup")}));
    // The text of the comment on the fixture's first line must not be taken for a section.
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("written by hand")));

    ini.SetStripQuotes(false);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Quoted"), QString()), QStringLiteral("\"  spaced  \""));
}

// Whole files are compared byte by byte, because reading the values back would not show a lost
// comment, a moved line or a changed line end.
TEST(IniFile, WriteChangesOnlyTheKeysLineAndKeepsCommentsOrderAndLineEnds)
{
    QTemporaryDir dir;
    const QString path = CopyFixture(dir, QStringLiteral("edited.ini"));
    TIniFile ini(path);
    // The line keeps its own spelling of the key: a write to NAME gives Name=Nowak. Only the first
    // [Main] is touched, so the later [main] still has "second section".
    ini.WriteString(QStringLiteral("main"), QStringLiteral("NAME"), QStringLiteral("Nowak"));
    // A new key goes right after the last key of the first matching section, before the blank line
    // that parts it from the next section.
    ini.WriteString(QStringLiteral("Main"), QStringLiteral("Added"), QStringLiteral("1"));
    // A missing section is added at the end of the file after one blank line, with the CRLF line
    // ends the rest of the file uses.
    ini.WriteString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(testsupport::ReadFileBytes(path), QByteArray("; written by hand\r\n[Main]\r\nName=Nowak\r\nQuoted=\"  spaced  \"\r\nAdded=1\r\n\r\n"
                                        "[main]\r\nName=second section\r\n\r\n[Dup]\r\nkey=first\r\nKEY=second\r\n"
                                        "not a key line\r\n\r\n[New]\r\nk=v\r\n"));
}

TEST(IniFile, DeletesKeysAndErasesEverySectionOfTheName)
{
    QTemporaryDir dir;
    const QString path = CopyFixture(dir, QStringLiteral("edited.ini"));
    TIniFile ini(path);
    // One call removes only the first match. With key=first gone, KEY=second becomes the first
    // match, and that is what the next read finds.
    ini.DeleteKey(QStringLiteral("Dup"), QStringLiteral("Key"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Dup"), QStringLiteral("key"), QString()), QStringLiteral("second"));
    // Unlike DeleteKey, this removes every match: [Main] and [main] both go with their keys and
    // blank lines. The comment above the first header belongs to no section and stays.
    ini.EraseSection(QStringLiteral("MAIN"));
    EXPECT_EQ(testsupport::ReadFileBytes(path), QByteArray("; written by hand\r\n[Dup]\r\nKEY=second\r\nnot a key line\r\n"));
    // The bytes are taken before the two calls with absent names, to show that deleting something
    // that is not there raises nothing and leaves the file alone.
    const QByteArray before = testsupport::ReadFileBytes(path);
    ini.EraseSection(QStringLiteral("absent"));
    ini.DeleteKey(QStringLiteral("Dup"), QStringLiteral("absent"));
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
}

TEST(IniFile, LineBreakInValueCannotStartAnotherKey)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("a.ini")));
    // Written as it stands, the value would put log=1 on a line of its own and the next read would
    // see it as a key. Each line break becomes one space, with \r\n counting as a single break, so
    // the value comes back as "x log=1 y".
    ini.WriteString(QStringLiteral("DEBUG"), QStringLiteral("note"), QStringLiteral("x\r\nlog=1\ny"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DEBUG"), QStringLiteral("log"), QStringLiteral("absent")), QStringLiteral("absent"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DEBUG"), QStringLiteral("note"), QString()), QStringLiteral("x log=1 y"));
}

// Each name would read back as something else: a ] closes the header early, an = ends the key too
// soon, a leading [ makes the line look like a header, and a line break splits it.
TEST(IniFile, NamesTheFormatCannotHoldAreRefused)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("a.ini")));
    EXPECT_THROW(ini.WriteString(QString(), QStringLiteral("k"), QStringLiteral("v")), EIniFileException);
    EXPECT_THROW(ini.WriteString(QStringLiteral("a]b"), QStringLiteral("k"), QStringLiteral("v")), EIniFileException);
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral("a=b"), QStringLiteral("v")), EIniFileException);
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral("[x"), QStringLiteral("v")), EIniFileException);
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral("a\nb"), QStringLiteral("v")), EIniFileException);
    // The names are refused before anything reaches the disk, so not even an empty file is left
    // behind.
    EXPECT_FALSE(QFile::exists(ini.FileName()));
}

TEST(IniFile, WriteIntoMissingFolderRaisesAndKeepsReadingTheDisk)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("missing/a.ini")));
    // The exception is caught by hand rather than with EXPECT_THROW because its message is checked
    // too.
    try {
        ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
        FAIL() << "no error";
    } catch (const EIniFileException &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Unable to write to "))) << e.what();
    }
    // The value that could not be saved must not linger in the object; the read gives the default,
    // as the disk has nothing.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST(IniFile, SeesWritesOfAnotherObjectOnTheSameFile)
{
    QTemporaryDir dir;
    TIniFile a(dir.filePath(QStringLiteral("a.ini")));
    TIniFile b(dir.filePath(QStringLiteral("a.ini")));
    // This read happens before the file exists, so b has already seen an empty state when a starts
    // writing.
    EXPECT_EQ(b.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
    // The three values have the same length, so the file's size does not change from "1" to "2" to
    // "3". A reader that noticed changes by size alone would return an old value here.
    for (const char *v : {"1", "2", "3"}) {
        a.WriteString(QStringLiteral("S"), QStringLiteral("k"), QString::fromLatin1(v));
        EXPECT_EQ(b.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QString::fromLatin1(v));
    }
    b.WriteString(QStringLiteral("S"), QStringLiteral("other"), QStringLiteral("x"));
    // This write must start from what b has just saved. If a wrote from its own earlier view,
    // other=x would be lost.
    a.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("4"));
    EXPECT_EQ(testsupport::ReadFileBytes(a.FileName()), QByteArray("[S]\nk=4\nother=x\n"));
}

// The expected value -1 stands for text that is refused. Spaces around a number are accepted but
// not inside it, a prefix needs digits after it, and values outside 32 bits are refused rather
// than wrapped. For example, $1F is 1 * 16 + 15 = 31, while 2147483648 is one too many.
TEST(IniFile, ReadIntegerAcceptsDecimalAndHexOnly)
{
    struct Case {
        const char *text;
        int expected;
    } cases[] = {
        {"12", 12}, {" -7 ", -7}, {"+5", 5}, {"$1F", 31}, {"0x10", 16}, {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX}, {"2147483648", -1}, {"99999999999", -1}, {"abc", -1}, {"1.5", -1},
        {"", -1}, {"1 2", -1}, {"$", -1}, {"0x", -1}, {"--1", -1},
    };
    for (const Case &c : cases) {
        int value = -1;
        // Setting -1 again on failure keeps the check independent of whatever the call left in
        // value.
        if (!IniTextToInt(QString::fromLatin1(c.text), value))
            value = -1;
        EXPECT_EQ(value, c.expected) << c.text;
    }
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("a.ini")));
    ini.WriteBool(QStringLiteral("S"), QStringLiteral("b"), true);
    // The word "true" is not a number, so the result has to follow the default; reading it with
    // both defaults proves that it does.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("t"), QStringLiteral("true"));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("b"), false));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("t"), true)); // not a number: default
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("t"), false));
}

TEST(IniFile, Windows1250FileKeepsItsCodePageUnlessACharacterHasNoPlaceInIt)
{
    QTemporaryDir dir;
    const QString path = CopyFixture(dir, QStringLiteral("cp1250.ini"));
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Tekst"), QStringLiteral("miasto"), QString()), QStringLiteral("Łódź"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Tekst"), QStringLiteral("napis"), QString()), QStringLiteral("zażółć gęślą jaźń"));

    // The letter ó exists in Windows-1250, so it is stored as the single byte F3 and the bytes of
    // the untouched napis line stay the same.
    ini.WriteString(QStringLiteral("Tekst"), QStringLiteral("miasto"), QStringLiteral("Kraków"));
    EXPECT_EQ(testsupport::ReadFileBytes(path), QByteArray("[Tekst]\nmiasto=Krak\xF3w\nnapis=za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1\n"));

    // Cyrillic letters have no place in Windows-1250, so the whole file moves to UTF-8 with a byte
    // order mark. The ó written before now takes two bytes, C3 B3.
    ini.WriteString(QStringLiteral("Tekst"), QStringLiteral("ru"), QStringLiteral("Жук"));
    const QByteArray utf8 = testsupport::ReadFileBytes(path);
    EXPECT_TRUE(utf8.startsWith("\xEF\xBB\xBF[Tekst]\nmiasto=Krak\xC3\xB3w\n"));
    // A new object has to recognise the encoding from the file alone. Reading napis as well shows
    // that the old text was converted along with the new key.
    TIniFile again(path);
    EXPECT_EQ(again.ReadString(QStringLiteral("Tekst"), QStringLiteral("ru"), QString()), QStringLiteral("Жук"));
    EXPECT_EQ(again.ReadString(QStringLiteral("Tekst"), QStringLiteral("napis"), QString()), QStringLiteral("zażółć gęślą jaźń"));
}

TEST(IniFile, DecodesBomUtf8AndFallsBackToWindows1250)
{
    // The byte A3 cannot start a character in UTF-8, so the third case falls back to Windows-1250.
    // Plain ASCII is valid in both and is reported as UTF-8. The literals are split before the d
    // because it is a hex digit and would otherwise join the escape in front of it.
    struct Case {
        QByteArray bytes;
        QString text;
        TIniEncoding encoding;
    } cases[] = {
        {QByteArray("\xEF\xBB\xBF\xC5\x81\xC3\xB3""d\xC5\xBA"), QStringLiteral("Łódź"), TIniEncoding::Utf8Bom},
        {QByteArray("\xC5\x81\xC3\xB3""d\xC5\xBA"), QStringLiteral("Łódź"), TIniEncoding::Utf8},
        {QByteArray("\xA3\xF3""d\x9F"), QStringLiteral("Łódź"), TIniEncoding::Windows1250},
        {QByteArray("plain"), QStringLiteral("plain"), TIniEncoding::Utf8},
    };
    for (const Case &c : cases) {
        // The call reports the encoding through this argument, so each case checks both the text
        // and the encoding it was read with.
        TIniEncoding encoding{};
        EXPECT_EQ(DecodeIniText(c.bytes, encoding), c.text);
        EXPECT_EQ(encoding, c.encoding);
    }
}

TEST(IniFile, WritingThroughASymlinkKeepsTheLink)
{
    // Users keep settings in a dotfiles folder and link them into place.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("real.ini"));
    const QString link = dir.filePath(QStringLiteral("link.ini"));
    // The value is on disk once this statement ends, so the link made next points to an existing
    // file.
    TIniFile(target).WriteString(QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("1"));
    ASSERT_TRUE(QFile::link(target, link));
    // Saving by putting a new file in the place of the path would turn the link into an ordinary
    // file and leave the target without b=2.
    TIniFile(link).WriteString(QStringLiteral("S"), QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testsupport::ReadFileBytes(target), QByteArray("[S]\na=1\nb=2\n"));
}
