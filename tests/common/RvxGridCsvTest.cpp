#include "RvxGridCsv.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(GridCsv, ReadsTheOlderUnquotedAndQuotedLines)
{
    struct Case {
        const char *line;
        char separator;
        QStringList cells;
    } cases[] = {
        {"a;;c", ';', {"a", "", "c"}},
        {"\"x,y\",z", ';', {"x,y", "z"}},
        {"a|b;c", ';', {"a;b", "c"}},        // "|" stands for ";" in unquoted fields
        {"_;b;_", ';', {"", "b", ""}},       // "_" stands for an empty cell
        {"a;b;", ';', {"a", "b", ""}},       // an empty last cell
        {"1,5\t2,5", '\t', {"1,5", "2,5"}},  // commas separate only on lines with quotes
        {"\"q\"\"x\";\"_\"", ';', {"q\"x", "_"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GridCsvSplitLine(QString::fromUtf8(c.line), QLatin1Char(c.separator)), c.cells) << c.line;
    EXPECT_EQ(GridCsvSeparator("a\tb;c"), QLatin1Char('\t'));
    EXPECT_EQ(GridCsvSeparator("a;b"), QLatin1Char(';'));
}

TEST(GridCsv, NastyCellsRoundTrip)
{
    const QList<QStringList> rows = {
        {"a|b", "c"},
        {"x;y", "\"cytat\"", "1,5"},
        {"_", "", ""},
        {""},
        {"tab\there", "łódź", "a,b"},
        {"linia 1\r\nlinia 2", "z"},
    };
    for (const QStringList &row : rows) {
        const QString line = GridCsvJoinLine(row);
        EXPECT_EQ(GridCsvSplitLine(line, QLatin1Char(';')), row) << qPrintable(line);
    }
    // Plain cells are written as before, unquoted; the last empty cell leaves a trailing ";".
    EXPECT_EQ(GridCsvJoinLine({"12,5", "b", ""}), "12,5;b;");
    EXPECT_EQ(GridCsvJoinLine({"a|b", "c"}), "\"a|b\";c");
}

TEST(GridCsv, FilesRoundTripAndFailuresAreReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.csv");
    const QStringList lines = {GridCsvJoinLine({"Zażółć", "x"}), GridCsvJoinLine({"a\r\nb", "c"}), QString(), "d"};
    QString error;
    ASSERT_TRUE(GridCsvWriteFile(path, lines, error)) << qPrintable(error);
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_TRUE(bytes.startsWith("Za\xBF\xF3\xB3\xE6;x\r\n")); // code page 1250, CR LF
    QStringList back;
    ASSERT_TRUE(GridCsvReadFile(path, back, error));
    EXPECT_EQ(back, lines);

    // A character outside code page 1250 switches the file to UTF-8 instead of losing it.
    const QStringList greek = {QString::fromUtf8("αβγ;ł")};
    ASSERT_TRUE(GridCsvWriteFile(path, greek, error));
    ASSERT_TRUE(GridCsvReadFile(path, back, error));
    EXPECT_EQ(back, greek);

    QStringList untouched = {"keep"};
    EXPECT_FALSE(GridCsvReadFile(dir.filePath("missing.csv"), untouched, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(untouched, QStringList{"keep"});
    EXPECT_FALSE(GridCsvWriteFile(dir.filePath("no/such/folder/t.csv"), lines, error));
}
