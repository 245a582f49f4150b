// String routines: replacement that cannot loop, splitting aware of parentheses and quotes,
// "name(args)" parsing, and the bit test.
#include "Bitwise.h"
#include "QStringPrint_p.h"
#include "RvxStrUtils.h"
#include "SysErrors.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks string and bit helpers, mostly through tables: a row holds an input and the expected
// result, and a mismatch prints the input so that the failing row can be found. The search helpers
// count positions from 1 and answer 0 for not found; the splitting and parsing helpers hand their
// results back through reference parameters or as a list. The tests share no state and can run in
// any order. The file-saving test works on disk in a temporary folder of its own.
struct ReplaceCase
{
    const char *text, *pattern, *replacement;
    bool quotes;
    const char *expected;
};

} // namespace

TEST(StringUtils, ReplaceAllCases)
{
    // The result depends on whether the replacement holds the pattern. Without it the text is
    // searched until no match is left, so "aaa" becomes "aa" and then "a"; with it, each original
    // match is replaced once.
    const ReplaceCase cases[] = {
        {"aaa", "aa", "a", false, "a"},              // the search starts again after each replacement
        {"aa", "a", "ab", false, "abab"},            // replacement holding the pattern: no endless loop
        {"x=\"x\"x", "x", "y", true, "y=\"x\"y"},    // quoted text is left alone
        {"a;b;c", ";", "", false, "abc"},
        {"abc", "", "z", false, "abc"},              // an empty pattern changes nothing
        {"a#b#", "#", "##", false, "a##b##"},        // pattern found in the old placeholder text
        {"!@##$#@#$#$#@a", "a", "aa", false, "!@##$#@#$#$#@aa"},
        {"\"a\"a", "a", "aa", true, "\"a\"aa"},
        {"", "a", "b", false, ""},
    };
    for (const ReplaceCase &c : cases)
    {
        QString s = QString::fromUtf8(c.text);
        ReplaceAllEx(s, QString::fromUtf8(c.pattern), QString::fromUtf8(c.replacement), c.quotes);
        EXPECT_EQ(s, QString::fromUtf8(c.expected)) << c.text << " / " << c.pattern;
    }
}

TEST(StringUtils, ReplaceAllHandlesLongTexts)
{
    // A single pass would halve the 12000 semicolons to 6000; only repeated replacement brings
    // them down to one.
    QString s = QString(";;").repeated(6000);
    ReplaceAll(s, QStringLiteral(";;"), QStringLiteral(";"));
    EXPECT_EQ(s, QStringLiteral(";"));
}

TEST(StringUtils, PositionsOutsideParentheses)
{
    // The semicolon at position 3 lies inside the parentheses and is skipped, so the one at 6 is
    // found.
    EXPECT_EQ(PosOutsideParens(";", "(a;b);c"), 6);
    EXPECT_EQ(PosOutsideParens(";", "(a;b)"), 0);
    EXPECT_EQ(PosOutsideParens("x", "x"), 1);
    // The search starts behind the opening parenthesis. From 2 the inner pair cancels out and 7
    // closes the outer one; from 1 the outer pair itself cancels out and nothing is left to close.
    EXPECT_EQ(FindClosingParen("(a(b)c)", 2), 7);
    EXPECT_EQ(FindClosingParen("(a(b)c)", 1), 0);
    EXPECT_EQ(FindClosingParen("(a)", 9), 0);

    QString before, after;
    EXPECT_TRUE(SplitAtStrOutsideParens("A=(x;y);B", ";", before, after));
    EXPECT_EQ(before, "A=(x;y)");
    EXPECT_EQ(after, "B");
    EXPECT_TRUE(SplitAtStr("A=(x;y);B", ";", before, after));
    EXPECT_EQ(before, "A=(x");
    EXPECT_FALSE(SplitAtStr("abc", ";", before, after));
}

TEST(StringUtils, SplitToStringListCases)
{
    // An empty item in the middle is kept, an empty one after the last separator is dropped, and
    // an empty text gives no items rather than one empty item.
    struct Case
    {
        const char *text;
        bool outside;
        QStringList expected;
    } cases[] = {
        {"a;(b;c);d", true, {"a", "(b;c)", "d"}},
        {"a;(b;c);d", false, {"a", "(b", "c)", "d"}},
        {"a;b;", false, {"a", "b"}},
        {"a;;b", true, {"a", "", "b"}},
        {"a\nb;c", true, {"a", "b", "c"}},   // line breaks split items too with the flag
        {"a\r\nb;c", false, {"a\r\nb", "c"}},
        {"", true, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitToStringList(c.text, ";", c.outside), c.expected) << c.text;
}

TEST(StringUtils, CharacterEditsAndQuotes)
{
    EXPECT_EQ(LastChar("abc"), "c");
    EXPECT_EQ(LastChar(""), "");
    QString s = "abc";
    DeleteLastChar(s);
    EXPECT_EQ(s, "ab");
    s = "(x)";
    DeleteFirstAndLastChar(s);
    EXPECT_EQ(s, "x");
    // Quotes go only as a matching pair, so a lone quote character does not count as both ends.
    const struct
    {
        const char *in, *out;
    } quotes[] = {{"\"a b\"", "a b"}, {"'a'", "a"}, {"'a\"", "'a\""}, {"\"", "\""}, {"\"\"", ""}};
    for (const auto &q : quotes)
    {
        QString t = q.in;
        StripQuotes(t);
        EXPECT_EQ(t, q.out) << q.in;
    }
}

TEST(StringUtils, ParseFunctionCallCases)
{
    // Quotes and nested brackets protect commas, outer quotes are removed, and blanks before an
    // argument stay. A missing or wrong closing bracket keeps the name but gives no arguments.
    struct Case
    {
        const char *text, *name;
        QStringList args;
    } cases[] = {
        {"Text(\"a,b\", 3)", "Text", {"a,b", " 3"}},
        {"Text(a", "Text", {}},
        {"F[x,(y,z)]", "F", {"x", "(y,z)"}},
        {"F(a[1,2],'q')", "F", {"a[1,2]", "q"}},
        {"F(a]", "F", {}},
        {"F()", "F", {}},
        {"Bare", "Bare", {}},
        {"not bare", "", {}},
        {"a,b", "", {}},
    };
    for (const Case &c : cases)
    {
        QString name;
        QStringList args;
        // No row expects -1, so a call that leaves the count unset fails.
        int count = -1;
        ParseFunctionCall(c.text, name, args, count);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(args, c.args) << c.text;
        EXPECT_EQ(count, c.args.size()) << c.text;
    }

    QString name;
    QStringList args;
    int count;
    // The count tells how many arguments were kept, not how many the text holds.
    ParseFunctionCall("F(1,2,3,4)", name, args, count, 3);
    EXPECT_EQ(args, QStringList({"1", "2", "3"}));
    EXPECT_EQ(count, 3);
}

TEST(StringUtils, ParseFunctionCallHasOneLimitOfHundredArguments)
{
    // Each argument equals its index, so a last one of "99" proves that the first hundred were
    // kept.
    QStringList many;
    for (int i = 0; i < 150; ++i)
        many << QString::number(i);
    QString name;
    QStringList args;
    int count = 0;
    ParseFunctionCall("F(" + many.join(',') + ")", name, args, count);
    ASSERT_EQ(count, cMaxFunctionCallArgs);
    EXPECT_EQ(cMaxFunctionCallArgs, 100);
    EXPECT_EQ(args.front(), "0");
    EXPECT_EQ(args.back(), "99");
    // Exactly 100 arguments still fit; the limit is inclusive.
    ParseFunctionCall("F(" + many.mid(0, 100).join(',') + ")", name, args, count);
    EXPECT_EQ(count, 100);
}

TEST(StringUtils, SaveTextFileWritesAnsiLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    // A lone line feed gains a carriage return, while an existing pair is not doubled.
    SaveTextFile(path, QString::fromUtf8("Łódź\nb\r\n"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The d is written as \x64 because a hex escape swallows every hex digit after it, and \xF3d
    // would be one escape.
    EXPECT_EQ(f.readAll(), QByteArray("\xA3\xF3\x64\x9F\r\nb\r\n"));

    EXPECT_THROW(SaveTextFile(dir.filePath("no/such/folder.txt"), "x"), Exception);
}

TEST(Bitwise, TestsOneBit)
{
    EXPECT_TRUE(IsBitSet(0x01, 0));
    EXPECT_TRUE(IsBitSet(0x80, 7));
    EXPECT_FALSE(IsBitSet(0x7F, 7));
    // Bits count from 0, so 0xFF fills bits 0 to 7 and bit 8 is clear.
    EXPECT_FALSE(IsBitSet(0xFF, 8));
}

// An ASCII name in any case answers as Qt's case-blind comparison does, plain ASCII or not.
TEST(StringUtils, SameAsciiNameNoCaseAgreesWithQt)
{
    // The pairs "@" and "`", "[" and "{" differ by 0x20 just as upper and lower case letters do,
    // so folding by that bit alone would wrongly match them.
    const struct {
        const char16_t *Text;
        const char *Name;
        bool Same;
    } cases[] = {
        {u"continuous", "CONTINUOUS", true}, {u"ByLayer", "BYLAYER", true}, {u"", "", true},
        {u"CONTINUOUS ", "CONTINUOUS", false}, {u"ByBlock", "BYLAYER", false}, {u"@", "`", false},
        {u"[", "{", false},                   {u"Ciągła", "CIAGLA", false}, {u"BYLAYEŔ", "BYLAYER", false},
        // Letters outside ASCII that fold into it (the Kelvin sign, the long s), and a text of
        // another length with one of them.
        {u"\u212Aelvin", "KELVIN", true},    {u"bylayer\u017F", "BYLAYERS", true}, {u"\u212A", "KK", false},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        const QLatin1String name(c.Name);
        EXPECT_EQ(SameAsciiNameNoCase(text, name), c.Same) << qPrintable(text);
        EXPECT_EQ(SameAsciiNameNoCase(text, name), text.compare(name, Qt::CaseInsensitive) == 0) << qPrintable(text);
    }
}
