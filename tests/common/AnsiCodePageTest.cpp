// The one encoder for code-page text: what a code page holds goes as its bytes, what it lacks is
// reported with its position and never replaced; the text-file writers refuse such text and leave
// the file as it was.
#include "AnsiCodePage.h"
#include "GeoTable.h"
#include "QStringPrint_p.h"
#include "RvxStrUtils.h"
#include "RvxUtils.h"
#include "SysErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An unopenable file reads as a marker text instead of an empty array, so a missing file cannot
// pass for an empty one when a test compares contents.
QByteArray ReadAll(const QString &aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Returns void because the ASSERT macros leave a function with a plain return. A failure here ends
// only this helper, and the calling test goes on, though it is marked failed.
void WriteRaw(const QString &aPath, const QByteArray &aBytes)
{
    QFile file(aPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(aBytes), aBytes.size());
}

} // namespace

// Each row fixes three things at once: the exact bytes, the position of the first character that
// fails, and that a failure yields no bytes at all.
TEST(AnsiCodePage, EncodesWhatTheCodePageHoldsAndPointsAtTheFirstCharacterItLacks)
{
    struct TCase {
        const char *Text; // UTF-8
        int CodePage;
        QByteArray Bytes;
        // Counted in QString's UTF-16 units, not in the UTF-8 bytes of Text, and -1 when
        // everything could be encoded. In "ąa中b" the answer is 2, although "ą" alone takes two
        // bytes in Text.
        qsizetype UnencodableAt;
    };
    const TCase cases[] = {
        {"Zażółć gęślą jaźń", 1250, QByteArray("Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"), -1},
        {"ŻÓŁW Ęą", 1250, QByteArray("\xAF\xD3\xA3W \xCA\xB9"), -1},
        {"€ 5", 1250, QByteArray("\x80 5"), -1},
        {"", 1250, QByteArray(), -1},
        {"Ж", 1250, QByteArray(), 0},
        {"ąa中b", 1250, QByteArray(), 2},
        // A look-alike ("a" for "ā") is no more the character than "?" is.
        {"ā", 1250, QByteArray(), 0},
        {"x😀", 1250, QByteArray(), 1},
        {"café ß", 1252, QByteArray("caf\xE9 \xDF"), -1},
        {"Łódź", 1252, QByteArray(), 0},
        {"Жук", 1251, QByteArray("\xC6\xF3\xEA"), -1},
        {"Zażółć Ж 中 😀", 65001, QByteArray("Zażółć Ж 中 😀"), -1},
        // A question mark of the text itself is no failure.
        {"a?b", 1250, QByteArray("a?b"), -1},
        // A multi-byte code page: two bytes for one character.
        {"中 a", 932, QByteArray("\x92\x86 a"), -1},
        {"中Ż", 932, QByteArray(), 1},
    };
    for (const TCase &c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        SCOPED_TRACE(std::string(c.Text) + " in " + std::to_string(c.CodePage));
        const TAnsiText encoded = EncodeAnsi(text, c.CodePage);
        EXPECT_TRUE(encoded.CodePageKnown);
        EXPECT_EQ(encoded.UnencodableAt, c.UnencodableAt);
        EXPECT_EQ(encoded.Ok(), c.UnencodableAt < 0);
        // A failing row expects an empty array, not the part that came before the bad character:
        // "ąa中b" gives nothing, even though code page 1250 holds "ąa".
        EXPECT_EQ(encoded.Bytes, c.Bytes);
    }
}

TEST(AnsiCodePage, ControlCharactersAndLoneSurrogates)
{
    const QString controls = QStringLiteral("a\t\r\n") + QChar(0) + QStringLiteral("b");
    // The length 6 is given because QByteArray would otherwise measure the literal up to its zero
    // byte and drop both that byte and the "b" after it.
    for (int codePage : {1250, 1252, 65001})
        EXPECT_EQ(EncodeAnsi(controls, codePage).Bytes, QByteArray("a\t\r\n\0b", 6)) << codePage;
    // A high surrogate followed by "c" instead of a low surrogate is no character, so even UTF-8,
    // which can encode every real one, has to report it. It stands after "ab", hence position 2.
    const QString lone = QStringLiteral("ab") + QChar(0xD800) + QStringLiteral("c");
    for (int codePage : {1250, 65001}) {
        const TAnsiText encoded = EncodeAnsi(lone, codePage);
        EXPECT_EQ(encoded.UnencodableAt, 2) << codePage;
        EXPECT_TRUE(encoded.Bytes.isEmpty()) << codePage;
    }
}

TEST(AnsiCodePage, CodePageWithoutConverterEncodesNothing)
{
    // The text is plain ASCII, so a failure can come only from the code page number. It shows as
    // CodePageKnown being false, apart from the case of a known code page that lacks a character.
    for (int codePage : {0, -1, 4, 99999}) {
        const TAnsiText encoded = EncodeAnsi(QStringLiteral("abc"), codePage);
        EXPECT_FALSE(encoded.CodePageKnown) << codePage;
        EXPECT_FALSE(encoded.Ok()) << codePage;
        EXPECT_TRUE(encoded.Bytes.isEmpty()) << codePage;
        EXPECT_TRUE(AnsiCodePageName(codePage).isEmpty()) << codePage;
        EXPECT_FALSE(AnsiCodePageHas(U'a', codePage)) << codePage;
    }
    EXPECT_EQ(AnsiCodePageName(1250), QStringLiteral("windows-1250"));
    EXPECT_EQ(AnsiCodePageName(65001), QStringLiteral("UTF-8"));
}

TEST(AnsiCodePage, TellsWhichCharactersACodePageHolds)
{
    struct TCase {
        char32_t CodePoint;
        int CodePage;
        bool Held;
    };
    // The numeric rows are edges of Unicode: 0x1F600 needs a surrogate pair in UTF-16, 0xD800 is a
    // lone surrogate, and 0x110000 is one past the last code point, so UTF-8 holds only the first
    // of them.
    const TCase cases[] = {
        {U'a', 1250, true},     {U'ł', 1250, true},    {U'€', 1250, true},      {U'Ж', 1250, false},
        {U'中', 1250, false},   {U'Ж', 1251, true},    {U'ł', 1252, false},     {U'é', 1252, true},
        {0x1F600, 65001, true}, {0xD800, 65001, false}, {0x110000, 65001, false}, {0x1F600, 1250, false},
        {0, 1250, true},       {U'中', 932, true},   {U'Ż', 932, false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(AnsiCodePageHas(c.CodePoint, c.CodePage), c.Held) << uint(c.CodePoint) << " in " << c.CodePage;
}

// The index counts UTF-16 units, yet a surrogate pair starting there is described as one
// character. A control character gets its number without the quoted glyph, and an index past the
// end gives an empty string.
TEST(AnsiCodePage, DescribesTheCharacterForMessages)
{
    EXPECT_EQ(AnsiCharacterDescription(QString::fromUtf8("aЖ"), 1), QString::fromUtf8("\"Ж\" (U+0416)"));
    EXPECT_EQ(AnsiCharacterDescription(QString::fromUtf8("😀"), 0), QString::fromUtf8("\"😀\" (U+1F600)"));
    EXPECT_EQ(AnsiCharacterDescription(QString(QChar(1)), 0), QStringLiteral("U+0001"));
    EXPECT_EQ(AnsiCharacterDescription(QStringLiteral("a"), 3), QString());
}

TEST(AnsiTextFiles, TextTheCodePageLacksIsRefusedAndTheFileKeptAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plik.txt"));
    const QByteArray old("old contents\r\n");
    // The first line fits code page 1250 and the second does not, so a writer that saved line by
    // line would already have damaged the file. It also makes 2 the line number expected in the
    // message.
    const QString foreign = QString::fromUtf8("Łąka\nЖук 1");

    WriteRaw(path, old);
    try {
        SaveTextFile(path, foreign);
        // Reached only when nothing was thrown. ADD_FAILURE records that and lets the test go on
        // to check the file.
        ADD_FAILURE() << "SaveTextFile took a character code page 1250 lacks";
    } catch (const Exception &e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("U+0416"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("wierszu 2"))) << message.toStdString();
    }
    EXPECT_EQ(ReadAll(path), old);

    // This writer takes the text first and the path second, and reports refusal by returning false
    // where SaveTextFile throws.
    EXPECT_FALSE(WriteTextFile(foreign, path));
    EXPECT_EQ(ReadAll(path), old);

    // What the code page holds is written as before.
    SaveTextFile(path, QString::fromUtf8("Żółw\n€"));
    // The lone line feed became CR LF and the last line gained an ending of its own, so two lines
    // of text give two CR LF pairs.
    EXPECT_EQ(ReadAll(path), QByteArray("\xAF\xF3\xB3w\r\n\x80\r\n"));
}

TEST(AnsiTextFiles, PointExportFailsOnANameTheCodePageLacks)
{
    QTemporaryDir dir;
    // Builds an active in-memory table with one point for each name; the caller owns it. The code
    // "k" is plain ASCII, so only a name can make an export fail.
    const auto table = [](const QStringList &aNames) {
        auto t = std::make_unique<TGeoTable>();
        t->SetGeoTableType(gttMemory);
        t->SetActive(true);
        for (const QString &name : aNames) {
            TGeoPointGNSS p;
            p.name = name;
            p.code = QStringLiteral("k");
            t->AddPointGNSS(p);
        }
        return t;
    };
    // The name that cannot be encoded comes second, so the export meets a good row before the bad
    // one.
    const auto foreign = table({QStringLiteral("Łąka"), QString::fromUtf8("Жук")});
    // A failed export leaves the file it would have replaced as it was.
    const QString earlier = dir.filePath(QStringLiteral("a.txt"));
    {
        // The inner block closes this QFile at its end, which puts the bytes on disk before the
        // export is tried on the same path.
        QFile old(earlier);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("1\t10\t20\t0\tk\r\n");
    }
    EXPECT_FALSE(foreign->ExportFile(earlier));
    EXPECT_EQ(ReadAll(earlier), QByteArray("1\t10\t20\t0\tk\r\n"));
    // With no earlier file at the path, a refused export must not leave a new one behind either,
    // not even an empty or partial file.
    EXPECT_FALSE(foreign->ExportFile2(dir.filePath(QStringLiteral("b.txt")), false));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("b.txt"))));
    // Without the foreign name the same export succeeds.
    const QString ok = dir.filePath(QStringLiteral("c.txt"));
    EXPECT_TRUE(table({QStringLiteral("Łąka")})->ExportFile(ok));
    // Only the start of the row is compared: "Łą" as the bytes A3 B9, then "ka" and the tab that
    // ends the name field.
    EXPECT_TRUE(ReadAll(ok).startsWith(QByteArray("\xA3\xB9ka\t")));
}
