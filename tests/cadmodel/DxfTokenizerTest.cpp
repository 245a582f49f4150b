// The byte level of the DXF reader: lines, bounds, number parsers and text decoding.
#include "DxfTokenizer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives the lines the tokenizer finds in memory, the reference path for the tests that need no
// file. Each view is copied into a string of its own, so the result does not depend on how long a
// view from ReadLine stays valid. The name passed to the constructor stands in for a file path in
// error messages.
std::vector<std::string> Lines(const std::string &aData)
{
    TDxfTokenizer tk(aData, QStringLiteral("mem.dxf"));
    std::vector<std::string> out;
    std::string_view line;
    while (tk.ReadLine(line))
        out.emplace_back(line);
    return out;
}

} // namespace

TEST(DxfTokenizer, SplitsLfAndCrLfLinesAndKeepsTheLastLineWithoutEnd)
{
    // Both line ends are mixed in one input. The blanks before a group code belong to the line and
    // stay, and "HEADER" counts as a line although nothing ends it.
    EXPECT_EQ(Lines("  0\r\nSECTION\n  2\nHEADER"),
              (std::vector<std::string>{"  0", "SECTION", "  2", "HEADER"}));
    // Two LFs in a row enclose an empty line, which must be returned, but the LF after "b" ends
    // that line without starting a fourth.
    EXPECT_EQ(Lines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(Lines("").empty());
}

TEST(DxfTokenizer, RefusesALineLongerThanTheCapWithItsNumber)
{
    std::string data = "  0\nSECTION\n";
    // The overlong line is ten bytes past the cap and stands third, so the number expected in the
    // error differs from a count that never moved.
    data += std::string(size_t(TDxfTokenizer::MaxLineLength) + 10, 'x');
    data += "\n";
    TDxfTokenizer tk(data, QStringLiteral("long.dxf"));
    std::string_view line;
    ASSERT_TRUE(tk.ReadLine(line));
    ASSERT_TRUE(tk.ReadLine(line));
    try {
        tk.ReadLine(line);
        FAIL() << "an overlong line was accepted";
    } catch (const EDxfReadError &error) {
        // An exception of another type would not be caught here and would fail the test. The name
        // "long.dxf" holds no digit, so the "3" sought below must come from the rest of the
        // message.
        EXPECT_EQ(error.Line(), 3);
        EXPECT_TRUE(error.Message().contains(QStringLiteral("long.dxf")));
        EXPECT_TRUE(error.Message().contains(QStringLiteral("3")));
    }
}

TEST(DxfTokenizer, ReadsAFileAcrossBufferRefills)
{
    // More than two buffer chunks of short lines: no line may be lost or split at a refill.
    const QString path = QDir::tempPath() + QStringLiteral("/carthis_dxftok_test.txt");
    std::string data;
    // The numbers take 4,088,890 digits and the line ends 1,050,000 bytes, as LF and CR LF
    // alternate: about 5.1 MB in total. The text of each line is its own index, so a lost, doubled
    // or split line shows at once.
    const int count = 700000;
    for (int i = 0; i < count; ++i)
        data += std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    {
        // The inner scope closes the file, and so flushes it, before the tokenizer opens the same
        // path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data.data(), qint64(data.size()));
    }
    TDxfTokenizer tk(path);
    std::string_view line;
    int n = 0;
    bool inOrder = true;
    while (tk.ReadLine(line)) {
        // The result is gathered in one flag, as a check per line could report hundreds of
        // thousands of failures after a single slip. Once false it stays false.
        inOrder = inOrder && line == std::to_string(n);
        ++n;
    }
    EXPECT_EQ(n, count);
    EXPECT_TRUE(inOrder);
    // At the end the position counts the bytes of the file, line ends and dropped CRs included,
    // not the bytes handed out as lines.
    EXPECT_EQ(tk.Position(), qint64(data.size()));
    QFile::remove(path);
}

TEST(DxfTokenizer, FileLinesLongerThanOneReadArriveWholeAndOverlongOnesAreRefused)
{
    // A file is read a piece at a time; a line spanning many pieces still comes whole, and only
    // a line beyond the cap is an error, with its number.
    const QString path = QDir::tempPath() + QStringLiteral("/carthis_dxftok_long.txt");
    // One byte under the cap, so it must be accepted. The second half of the test appends "zz",
    // which makes it one byte over.
    const std::string longLine(size_t(TDxfTokenizer::MaxLineLength) - 1, 'y');
    // ASSERT_TRUE returns from the lambda alone: if the file cannot be opened the test is marked
    // failed but runs on. Opening with WriteOnly truncates, so the second call replaces the first
    // content.
    const auto write = [&](const std::string &aData) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(aData.data(), qint64(aData.size()));
    };
    // The two long lines have different ends, and a short line without an end follows them, which
    // shows that reading goes on at the right byte after a line put together from many pieces.
    write("  0\n" + std::string(300000, 'x') + "\r\n" + longLine + "\nEOF");
    {
        // The scope destroys this tokenizer before the same path is written again below.
        TDxfTokenizer tk(path);
        std::string_view line;
        ASSERT_TRUE(tk.ReadLine(line));
        EXPECT_EQ(line, "  0");
        ASSERT_TRUE(tk.ReadLine(line));
        EXPECT_EQ(line, std::string(300000, 'x'));
        ASSERT_TRUE(tk.ReadLine(line));
        EXPECT_EQ(line, longLine);
        ASSERT_TRUE(tk.ReadLine(line));
        EXPECT_EQ(line, "EOF");
        // The unended last line is returned once, and the next call reports the end.
        EXPECT_FALSE(tk.ReadLine(line));
    }
    write("  0\nSECTION\n" + longLine + "zz\nEOF\n");
    {
        TDxfTokenizer tk(path);
        std::string_view line;
        ASSERT_TRUE(tk.ReadLine(line));
        ASSERT_TRUE(tk.ReadLine(line));
        try {
            tk.ReadLine(line);
            ADD_FAILURE() << "an overlong line was accepted";
        } catch (const EDxfReadError &error) {
            EXPECT_EQ(error.Line(), 3);
        }
    }
    QFile::remove(path);
}

TEST(DxfTokenizer, LinesOfEveryLengthAtEveryPlaceMatchASimpleSplit)
{
    // Lines of 0 to 40 bytes, some ended by CR LF, some holding a lone CR, in memory and in a
    // file read in pieces, ending with and without an LF: each line exactly as a byte-by-byte
    // split gives it, wherever it lies against the reader's words and pieces.
    std::mt19937 random(7);
    // The seed is fixed and the output of mt19937 is set by the C++ standard, so each run builds
    // the same data and a failure can be repeated.
    std::string data;
    while (data.size() < 300000) {
        const size_t length = random() % 41;
        std::string line;
        for (size_t k = 0; k < length; ++k)
            line += char('a' + random() % 26);
        // The CR may land on the last byte of the line. Followed by CR LF this gives two CRs
        // before the LF, of which just one belongs to the line end; the other must stay in the
        // line.
        if (!line.empty() && random() % 9 == 0)
            line[random() % line.size()] = '\r';
        data += line + (random() % 4 == 0 ? "\r\n" : "\n");
    }
    const QString path = QDir::tempPath() + QStringLiteral("/carthis_dxftok_lengths.txt");
    // The texts end in turn with an LF, with an unended line, after nine bytes of the data, with
    // two empty lines, and with a CR that has no LF. The last one must give "12345678".
    for (const std::string &text : {data, data + "tail", data.substr(0, 9), std::string("\n\n"), std::string("12345678\r")}) {
        std::vector<std::string> expected;
        size_t from = 0;
        while (from < text.size()) {
            size_t lf = text.find('\n', from);
            const bool ended = lf != std::string::npos;
            // Without an LF the length is npos, and substr then takes the rest of the text.
            std::string line = text.substr(from, ended ? lf - from : std::string::npos);
            if (!line.empty() && line.back() == '\r') // the last line's CR goes as well
                line.pop_back();
            expected.push_back(line);
            // Moving past the LF can bring the position to the end of the text, which stops the
            // loop. Text ending in an LF therefore adds no empty line, as the tokenizer is
            // expected to behave.
            from = ended ? lf + 1 : text.size();
        }
        // The size printed on failure tells which of the texts was being read.
        EXPECT_EQ(Lines(text), expected) << text.size();
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text.data(), qint64(text.size()));
        }
        TDxfTokenizer tk(path);
        std::vector<std::string> fromFile;
        std::string_view line;
        while (tk.ReadLine(line))
            fromFile.emplace_back(line);
        EXPECT_EQ(fromFile, expected) << text.size();
        // The last ReadLine, which returned false, must not raise the line number.
        EXPECT_EQ(tk.LineNumber(), qint64(expected.size()));
    }
    QFile::remove(path);
}

TEST(DxfTokenizer, MissingFileIsAnErrorNamingIt)
{
    try {
        // The error must come from the constructor: FAIL follows it directly, with no ReadLine
        // between.
        TDxfTokenizer tk(QStringLiteral("/nonexistent/dir/x.dxf"));
        FAIL();
    } catch (const EDxfReadError &error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("/nonexistent/dir/x.dxf")));
    }
}

TEST(DxfParse, Numbers)
{
    struct Case { const char *text; bool ok; double value; };
    // Blanks around a number and a leading plus are accepted, a decimal comma and trailing letters
    // are not. Out of range is treated by direction: 1e400 is too large and refused, while 1e-400
    // is too small and becomes 0.
    const Case cases[] = {
        {"1.5", true, 1.5},      {"  -2.25  ", true, -2.25}, {"+3", true, 3.0},
        {".5", true, 0.5},       {"1E3", true, 1000.0},      {"1e-400", true, 0.0},
        {"1,5", false, 0},       {"", false, 0},             {"abc", false, 0},
        {"inf", false, 0},       {"nan", false, 0},          {"1e400", false, 0},      {"1e-400", true, 0.0},     {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001", true, 0.0},
        {"1.5x", false, 0},      {"--1", false, 0},          {"-", false, 0},
    };
    for (const Case &c : cases) {
        // No case expects -99, so a parser that reports success without storing a result is
        // caught. After a refusal the value is not checked.
        double value = -99;
        EXPECT_EQ(dxfparse::ParseDouble(c.text, value), c.ok) << c.text;
        if (c.ok) {
            // This comparison allows a difference of a few units in the last place; the next test
            // compares the exact bits.
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
}

TEST(DxfParse, PlainDecimalsGiveTheCorrectlyRoundedDouble)
{
    // Coordinates as drawings write them: every one must be the very double the general
    // conversion gives, at the limits of the short path too (16 to 20 digits, 22 decimals).
    const char *texts[] = {
        "0.1", "0.3", "123.45", "5621234.57", "7432101.1234567", "0.000001", "1.7976931348623157",
        "9007199254740992", "9007199254740993", "9007199254740993.0", "12345678901234567.89",
        "99999999999999999999", "0.1234567890123456789012", "0.12345678901234567890123",
        "4503599627370497.5", "00000000000000000001.5", "1.", "1.e5", "0",
    };
    for (const char *text : texts) {
        for (const std::string &signed_ : {std::string(text), "-" + std::string(text), " +" + std::string(text) + " "}) {
            const std::string_view digits = std::string_view(text);
            double expected = 0.0;
            // from_chars takes neither blanks nor a leading plus, so the reference is read from
            // the bare digits and the sign is applied afterwards. The check on ptr makes sure that
            // the whole text was read and not just a valid start of it.
            const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), expected);
            ASSERT_EQ(res.ptr, digits.data() + digits.size()) << text;
            if (signed_[0] == '-')
                expected = -expected;
            double value = -99;
            ASSERT_TRUE(dxfparse::ParseDouble(signed_, value)) << signed_;
            // The bytes are compared because == treats 0.0 and -0.0 as equal: "-0" must give the
            // negative zero that negating the reference gives.
            EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << signed_ << " " << value;
        }
    }
    // Numbers with one to nine decimals over a survey's range, as the bulk of a drawing.
    std::mt19937_64 random(42);
    for (int i = 0; i < 20000; ++i) {
        const unsigned long long whole = random() % 10000000000ULL;
        const int places = 1 + int(random() % 9);
        unsigned long long scale = 1;
        for (int k = 0; k < places; ++k)
            scale *= 10;
        char text[64];
        // The fraction is padded with zeros to its full number of places: 7 with three places is
        // written ".007", not ".7". With at most ten digits before the point and nine after, the
        // text fits the buffer easily.
        const int n = std::snprintf(text, sizeof text, "%llu.%0*llu", whole, places, random() % scale);
        double expected = 0.0, value = 0.0;
        std::from_chars(text, text + n, expected);
        ASSERT_TRUE(dxfparse::ParseDouble(std::string_view(text, size_t(n)), value)) << text;
        ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text;
    }
}

TEST(DxfParse, PlainDecimalShortPathTakesOnlyItsOwnForm)
{
    // The short path takes digits with at most one point between digits; anything else is the
    // general conversion's to judge (and to refuse where it must).
    struct Case { const char *text; bool plain; };
    // The two long fractions differ by a single zero and lie on either side of the limit.
    // 9007199254740993 is refused although it is all digits, since 2^53 + 1 has no exact double.
    const Case cases[] = {
        {"12", true},      {"1.5", true},    {"0.0", true},     {"123456789012345", true},
        {"0.000000000000000001", true},      {"0.0000000000000000001", false},  {"12345678901234567890", false},     {"1.2.3", false},  {"1..5", false},   {".5", false},
        {"5.", false},     {".", false},     {"", false},       {"-1", false},     {"1e5", false},
        {"1 ", false},     {" 1", false},    {"1,5", false},    {"9007199254740993", false},
    };
    for (const Case &c : cases) {
        double value = -99;
        EXPECT_EQ(ParseInvariantPlainDecimal(c.text, value), c.plain) << c.text;
    }
    double value = -99;
    // These begin with a valid number, "1.2" and "-1.", so a conversion that stopped there and
    // ignored the rest would wrongly succeed. "-5." is outside the short form too, yet must be
    // accepted.
    EXPECT_FALSE(dxfparse::ParseDouble("1.2.3", value));
    EXPECT_FALSE(dxfparse::ParseDouble("-1..5", value));
    EXPECT_TRUE(dxfparse::ParseDouble("-5.", value));
    EXPECT_EQ(value, -5.0);
}

TEST(DxfParse, Integers)
{
    struct Case { const char *text; bool ok; int value; };
    // The edges of a 32-bit int: 2147483647 passes and 2147483648 is refused rather than wrapped.
    // Blanks and tabs are allowed around the digits but not between them, and blanks alone are no
    // number.
    const Case cases[] = {
        {"  0", true, 0},   {"370", true, 370}, {" -3 ", true, -3}, {"+5", true, 5},
        {"", false, 0},     {"x", false, 0},    {"1.5", false, 0},  {"99999999999", false, 0},
        {"   ", false, 0},  {"10 ", true, 10},  {"\t10", true, 10}, {"999999999", true, 999999999},
        {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"1 0", false, 0}, {"12x", false, 0},
    };
    for (const Case &c : cases) {
        int value = -99;
        EXPECT_EQ(dxfparse::ParseInt(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    int value = 0;
    // Unlike ParseInt, which refuses "12x" above, this one stops at the first character that is no
    // digit and keeps what it has.
    EXPECT_TRUE(dxfparse::ParseLeadingInt("  12abc", value));
    EXPECT_EQ(value, 12);
}

TEST(DxfTextDecoder, ReplacesUnicodeEscapes)
{
    struct Case { QString in, out; };
    // An escape is a backslash, "U+" and four hex digits. With fewer than four characters left it
    // stays as written; with four that are not hex, the whole escape becomes one "?" and the text
    // after it is kept.
    const Case cases[] = {
        {QStringLiteral("\\U+00F3w"), QStringLiteral("ów")},
        {QStringLiteral("ab\\U+00"), QStringLiteral("ab\\U+00")},
        {QStringLiteral("\\U+zz12x"), QStringLiteral("?x")},
        {QStringLiteral("\\U+017C\\U+0142 \\U+1"), QStringLiteral("żł \\U+1")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TDxfTextDecoder::UnescapeUnicode(c.in), c.out) << c.in.toStdString();
}

// An ASCII value is unescaped from its bytes in one pass: the very result of the general
// replacement on the decoded text, for every form of escape, whole, cut off or malformed.
TEST(DxfTextDecoder, AnAsciiValueIsUnescapedAsTheGeneralReplacementDoes)
{
    // Forms where a quick parser could go astray: a sign or blank in place of a hex digit, a
    // lower-case u, a doubled backslash, a fifth digit, and escapes cut off at each point.
    const char *const cases[] = {
        "\\U+017Bor\\U+00F3w", "Dz. 1234/5 \\U+017Bor\\U+00F3w", "\\U+00F3", "ab\\U+00", "ab\\U+", "ab\\U",
        "ab\\", "\\", "\\U+zz12x", "\\U+12G4", "\\U+-123", "\\U+ 12a", "\\u+0041", "\\U-0041",
        "\\U+0041\\U+0042", "\\U+00410", "\\\\U+0041", "x\\U+abcdY\\U+ABCD", "\\U+0000", "\\U+FFFF\\U+1",
        "\\P\\U+017C\\L", "%%c\\U+0142%%d",
    };
    TDxfTextDecoder decoder;
    for (const char *raw : cases) {
        SCOPED_TRACE(raw);
        const QString general = TDxfTextDecoder::UnescapeUnicode(QString::fromLatin1(raw));
        EXPECT_EQ(TDxfTextDecoder::UnescapeAscii(raw), general);
        EXPECT_EQ(decoder.Decode(raw), general);
    }
    // The loop shows just that the ways agree; this fixed text shows that the shared result is
    // right.
    EXPECT_EQ(decoder.Decode("Dz. 1234/5 \\U+017Bor\\U+00F3w"), QStringLiteral("Dz. 1234/5 Żorów"));
    // A long value of escapes keeps no unused room.
    std::string many;
    // Each escape is seven bytes and gives one character, so 7000 bytes shrink to 1000. A buffer
    // sized for the input and kept as it is would fail the capacity check.
    for (int i = 0; i < 1000; ++i)
        many += "\\U+0142";
    const QString decoded = decoder.Decode(many);
    EXPECT_EQ(decoded, QString(1000, QChar(u'\u0142')));
    EXPECT_LT(decoded.capacity(), 1100);
}

TEST(DxfTextDecoder, DecodesTheCodePageItIsGiven)
{
    TDxfTextDecoder decoder;
    EXPECT_EQ(decoder.CodePage(), 1250);
    // Before anything is set the decoder uses page 1250. The escape \xB3 ends at "w" because that
    // is no hex digit; a letter from a to f there would be taken into the number.
    EXPECT_EQ(decoder.Decode("\xBF\xF3\xB3w"), QStringLiteral("żółw"));
    decoder.SetCodePage(1251);
    EXPECT_EQ(decoder.Decode("\xCF\xF0\xE8"), QStringLiteral("При"));
    decoder.SetUtf8();
    // Two bytes give one character here, where a single-byte page would give two.
    EXPECT_EQ(decoder.Decode("\xC5\xBC"), QStringLiteral("ż"));
    // The fallback is the default page, not the 1251 set earlier, and it also replaces the UTF-8
    // mode that was active.
    decoder.SetCodePage(987654); // unknown: the default single-byte page
    EXPECT_EQ(decoder.CodePage(), 1250);
}
