/*
 * Checks how lines of separated values are split, joined, recognised and loaded. SplitCsvLine and
 * JoinCsvValues do the work on one line, and TCsvStringList is a list of raw lines whose rows are
 * split or joined by its Separator. After loading, the separator has to be set or detected before
 * rows come apart into values; until then a line is one value. Splitting and joining are not exact
 * inverses, because quote characters inside a value can be lost.
 */
#include "CsvStringList.h"

#include "SysErrors.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct SplitCase
{
    const char *line;
    char separator;
    QStringList values;
};

} // namespace

TEST(CsvStringList, SplitsLinesByTheQuotingRules)
{
    // An empty line gives no values at all, while a lone separator gives two empty ones. A tab
    // follows its own quoting rules, so the same text can split differently under another
    // separator.
    const SplitCase cases[] = {
        {"", ',', {}},
        {",", ',', {"", ""}},
        {"a,b,", ',', {"a", "b", ""}},
        {"a,\"b,c\",d", ',', {"a", "b,c", "d"}},
        {"\"say \"\"hi\"\"\",x", ',', {"say hi", "x"}},     // every quote toggles and is dropped
        {"ab\"c,d", ',', {"abc,d"}},                          // a stray quote opens a quoted stretch
        {" a ; b ", ';', {" a ", " b "}},                     // blanks stay
        {"\"a\tb\"\tc", '\t', {"\"a", "b\"", "c"}},           // quotes do not protect a tab
        {"\"x\"\"y\"\t\"z\"", '\t', {"x\"y", "z"}},           // an enclosing pair goes, doubled quotes collapse
        {"a b  c", ' ', {"a", "b", "", "c"}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCsvLine(QString::fromUtf8(c.line), QLatin1Char(c.separator)), c.values);
    }
}

TEST(CsvStringList, JoinQuotesOnlyValuesHoldingTheSeparatorAndSplitsBack)
{
    // The third value holds quotes but no separator, so it is written as it is. Splitting then
    // drops its quotes, and the value returns as "Łódź stare".
    const QStringList values{"x,y", "z", "Łódź \"stare\"", ""};
    const QString line = JoinCsvValues(values, QLatin1Char(','));
    EXPECT_EQ(line, QStringLiteral("\"x,y\",z,Łódź \"stare\","));
    EXPECT_EQ(SplitCsvLine(line, QLatin1Char(',')), (QStringList{"x,y", "z", "Łódź stare", ""}));
    EXPECT_EQ(JoinCsvValues({}, QLatin1Char(',')), QString());
}

TEST(CsvStringList, DetectsTheSeparatorByKindNotPosition)
{
    struct Case
    {
        QString first;
        bool found;
        QChar separator;
    };
    // The cases fix the order of preference: tab, comma, semicolon, blank. In "a;b,c" the comma
    // wins although the semicolon comes first.
    for (const Case &c : {Case{"a;b,c", true, ','}, Case{"a b;c", true, ';'}, Case{"a\tb,c", true, '\t'},
                          Case{"a b", true, ' '}, Case{"abc", false, QChar(0)}}) {
        TCsvStringList list;
        // The second line holds a comma, yet "abc" must yield no separator, so only the first line
        // decides.
        list << c.first << "x,y";
        EXPECT_EQ(list.DetectCsvFormating(), c.found) << qPrintable(c.first);
        EXPECT_EQ(list.Separator, c.separator) << qPrintable(c.first);
    }
    TCsvStringList empty;
    EXPECT_FALSE(empty.DetectCsvFormating());
    EXPECT_EQ(empty.FieldCount(), 0);
}

TEST(CsvStringList, RowsAreValueArraysWithIndexErrors)
{
    TCsvStringList list;
    list << "a,b" << "c";
    EXPECT_EQ(list.GetValues(0), QStringList{"a,b"}) << "without a separator a line is one value";
    // The list keeps raw lines, so a separator set now also applies to lines added before it.
    list.Separator = QLatin1Char(',');
    list << "1,2,3,4,5";
    list[0] = QStringLiteral("a,b,c");
    EXPECT_EQ(list.FieldCount(), 3) << "only line 0 counts";
    list.SetValues(1, {"p;q", "r,s"});
    EXPECT_EQ(list[1], QStringLiteral("p;q,\"r,s\""));
    list.AddValues({"t"});
    EXPECT_EQ(list.back(), QStringLiteral("t"));
    // The list holds four lines by now, so 4 is the first index past the end.
    EXPECT_THROW(list.GetValues(4), EListError);
    EXPECT_THROW(list.SetValues(-1, {}), EListError);
}

TEST(CsvStringList, LoadsByByteOrderMarkElseAnsi)
{
    QTemporaryDir dir;
    const QString utf8 = dir.filePath("bom.csv"), ansi = dir.filePath("ansi.csv");
    QFile f1(utf8);
    ASSERT_TRUE(f1.open(QIODevice::WriteOnly));
    // The literal is split after the byte order mark because a hex escape takes in all hex digits
    // that follow, and the "0" would become part of it.
    f1.write("\xEF\xBB\xBF" "0,Polska,Polski\r\n5,Ukraina,\xD0\xA3\xD0\xBA\r\n");
    f1.close();
    QFile f2(ansi);
    ASSERT_TRUE(f2.open(QIODevice::WriteOnly));
    // The "d" is written as \x64 for the same reason: placed directly after \xF3 it would be read
    // as another hex digit.
    f2.write("1;\xA3\xF3\x64\x9F\n"); // "Łódź" in code page 1250
    f2.close();

    TCsvStringList list;
    ASSERT_TRUE(list.LoadFromFile(utf8));
    ASSERT_TRUE(list.DetectCsvFormating());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.GetValues(0), (QStringList{"0", "Polska", "Polski"}));
    EXPECT_EQ(list.GetValues(1)[2], QStringLiteral("Ук"));
    ASSERT_TRUE(list.LoadFromFile(ansi));
    // Loading replaces the earlier contents, and the final line end adds no empty line.
    EXPECT_EQ(list, QStringList{QStringLiteral("1;Łódź")});
    EXPECT_FALSE(list.LoadFromFile(dir.filePath("missing.csv")));
}
