// The CSV export of a table read back by Python's csv module in each encoding and separator,
// values that need quotes with quoting off, a character the Windows code page lacks, an
// unwritable target, the export settings, and the rows an export takes.
#include "AppIniFile.h"
#include "TableExport.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Rows chosen to be awkward: the first holds a semicolon, quotes, a comma, a tab, a bar and a
// space, the second a line break and a null string. Column 2 and row 2 are hidden, so "Ukryta" and
// "pominięty" must not turn up in an export.
TTableData CsvExportTable()
{
    TTableData d;
    d.Titles = {QStringLiteral("Nazwa"), QStringLiteral("Uwagi"), QStringLiteral("Ukryta"), QStringLiteral("Pole")};
    d.ColumnVisible = {true, true, false, true};
    d.Rows = {{QStringLiteral("Łąka; \"duża\""), QStringLiteral("a,b\tc|d e"), QStringLiteral("x"), QStringLiteral("12,5")},
              {QStringLiteral("dwie\nlinie"), QString(), QStringLiteral("y"), QStringLiteral("7")},
              {QStringLiteral("pominięty"), QStringLiteral("-"), QStringLiteral("z"), QStringLiteral("0")},
              {QStringLiteral("Żółw"), QStringLiteral("'"), QString(), QStringLiteral("")}};
    d.RowVisible = {true, true, false, true};
    return d;
}

// The rows of each file as Python's csv module reads them: one run of Python for all files,
// each line of aJobs "file<TAB>encoding<TAB>separator".
QJsonArray CsvExportReadBack(const QStringList &aJobs, QString &aError)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        // Without python3 the error text is set, and the calling test fails on it rather than
        // being skipped.
        aError = QStringLiteral("python3 is missing");
        return {};
    }
    QProcess p;
    // newline='' leaves the line ends to csv, so a break inside a quoted value is compared as it
    // was written. json.dumps escapes letters beyond ASCII, so the answer does not depend on
    // Python's output encoding.
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import csv, json, sys\n"
                                    "out = []\n"
                                    "for job in sys.stdin.read().split('\\n'):\n"
                                    "    if not job: continue\n"
                                    "    name, enc, sep = job.split('\\t\\t')\n"
                                    "    with open(name, newline='', encoding=enc) as f:\n"
                                    "        out.append(list(csv.reader(f, delimiter=sep)))\n"
                                    "print(json.dumps(out))\n")});
    p.write(aJobs.join(QLatin1Char('\n')).toUtf8());
    // sys.stdin.read() returns only at the end of input; with the channel open Python would wait
    // until the 120 s run out.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        aError = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// What CsvExportTable() leaves without its hidden column and row: three values in each of rows 0,
// 1 and 3. CSV cannot tell a null string from an empty one, so both are expected as empty.
QJsonArray CsvExportExpected(bool aTitles)
{
    QJsonArray rows;
    if (aTitles)
        rows.append(QJsonArray{QStringLiteral("Nazwa"), QStringLiteral("Uwagi"), QStringLiteral("Pole")});
    rows.append(QJsonArray{QStringLiteral("Łąka; \"duża\""), QStringLiteral("a,b\tc|d e"), QStringLiteral("12,5")});
    rows.append(QJsonArray{QStringLiteral("dwie\nlinie"), QString(), QStringLiteral("7")});
    rows.append(QJsonArray{QStringLiteral("Żółw"), QStringLiteral("'"), QString()});
    return rows;
}

} // namespace

TEST(TableExport, CsvReadBackByPythonInEachEncodingAndSeparator)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TTableData data = CsvExportTable();
    const std::vector<int> rows = TableRowsToExport(data, {}, false);
    struct Enc {
        TCsvEncoding Encoding;
        const char *Python;
    };
    // Python's utf-8-sig drops a byte order mark if there is one, and utf-16 takes the byte order
    // from it, so a mark does not end up in the first value.
    const Enc encodings[] = {{TCsvEncoding::ceUtf8, "utf-8-sig"}, {TCsvEncoding::ceUtf16, "utf-16"},
                             {TCsvEncoding::ceAnsi, "cp1250"}};
    QStringList jobs, traces;
    std::vector<bool> withTitles;
    // 3 encodings, 5 separators, quoting on or off and titles on or off make 60 files, t0.csv to
    // t59.csv. They are written first and read in one run; jobs, traces and withTitles share one
    // index.
    for (const Enc &e : encodings)
        for (int separ = 0; separ <= 4; ++separ)
            for (const bool quote : {false, true})
                for (const bool titles : {false, true}) {
                    TTableExportSettings settings;
                    settings.Separ = separ;
                    const TCsvExportOptions options{settings.Separator(), quote, titles};
                    traces << QStringLiteral("%1 sep %2 quote %3 titles %4").arg(e.Python).arg(separ).arg(quote).arg(titles);
                    const QString file = dir.filePath(QStringLiteral("t%1.csv").arg(jobs.size()));
                    QString error;
                    ASSERT_TRUE(SaveTableCsv(data, rows, options, e.Encoding, file, error)) << error.toStdString();
                    // Two tabs between the parts: the separator itself may be a tab.
                    jobs << file + QStringLiteral("\t\t") + QString::fromLatin1(e.Python) + QStringLiteral("\t\t")
                                + QString(options.Separator);
                    withTitles.push_back(titles);
                }
    QString error;
    const QJsonArray back = CsvExportReadBack(jobs, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Python can fail without an error text, for instance when the time runs out. The array is
    // then empty, and this check stops the test before rows are compared.
    ASSERT_EQ(back.size(), jobs.size());
    for (int i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(traces[i].toStdString());
        EXPECT_EQ(back[i].toArray(), CsvExportExpected(withTitles[size_t(i)]))
            << QJsonDocument(back[i].toArray()).toJson(QJsonDocument::Compact).toStdString();
    }
}

TEST(TableExport, QuotingAndTheClipboardText)
{
    struct Case {
        const char *Value;
        char Separator;
        bool Quote;
        const char *Expected;
    };
    // With quoting off a value is quoted only when it holds the separator, a quote or a line
    // break: "a;b" is quoted for ';' but not for ','. Quotes inside are doubled, and an empty
    // value gets a pair of quotes only with quoting on.
    const Case cases[] = {
        {"abc", ';', false, "abc"},     {"abc", ';', true, "\"abc\""},   {"a;b", ';', false, "\"a;b\""},
        {"a;b", ',', false, "a;b"},     {"a\"b", ',', false, "\"a\"\"b\""}, {"a\nb", ',', false, "\"a\nb\""},
        {"a\rb", '\t', false, "\"a\rb\""}, {"", ',', true, "\"\""},       {"", ',', false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(CsvQuoteValue(QString::fromUtf8(c.Value), QLatin1Char(c.Separator), c.Quote),
                  QString::fromUtf8(c.Expected));
    }
    TTableData data = CsvExportTable();
    data.Rows.resize(1);
    // With no visibility flags left, the row list {0} picks what is written. In the expected text
    // the comma, tab and bar need no quotes because ';' separates, and the last line ends in \r\n
    // too.
    data.RowVisible.clear();
    EXPECT_EQ(TableCsvText(data, {0}, {QLatin1Char(';'), false, true}),
              QStringLiteral("Nazwa;Uwagi;Pole\r\n\"Łąka; \"\"duża\"\"\";a,b\tc|d e;12,5\r\n"));
}

TEST(TableExport, FailuresLeaveNoFileAndKeepTheOldOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TTableData data = CsvExportTable();
    data.Rows[0][0] = QStringLiteral("Жук");
    const QString file = dir.filePath(QStringLiteral("old.csv"));
    testsupport::WriteFileBytes(file, "old");
    QString error;
    // A character the Windows code page lacks is reported, never written as "?".
    EXPECT_FALSE(SaveTableCsv(data, {0}, {}, TCsvEncoding::ceAnsi, file, error));
    EXPECT_TRUE(error.contains(QStringLiteral("U+0416"))) << error.toStdString();
    EXPECT_EQ(testsupport::ReadFileBytes(file), QByteArray("old"));
    // UTF-8 holds it.
    EXPECT_TRUE(SaveTableCsv(data, {0}, {}, TCsvEncoding::ceUtf8, file, error));
    EXPECT_TRUE(QString::fromUtf8(testsupport::ReadFileBytes(file)).contains(QStringLiteral("Жук")));
    // A folder as target, and a folder that does not exist.
    EXPECT_FALSE(SaveTableCsv(data, {0}, {}, TCsvEncoding::ceUtf8, dir.path(), error));
    EXPECT_TRUE(error.contains(dir.path()));
    const QString missing = dir.filePath(QStringLiteral("brak/x.csv"));
    EXPECT_FALSE(SaveTableCsv(data, {0}, {}, TCsvEncoding::ceUtf8, missing, error));
    EXPECT_TRUE(error.contains(missing));
    EXPECT_FALSE(QFile::exists(missing));
    // Neither the failed saves nor the good one may leave a temporary file beside old.csv.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("old.csv")}));
}

TEST(TableExport, RowsOfAnExport)
{
    const TTableData data = CsvExportTable();
    EXPECT_EQ(TableRowsToExport(data, {}, false), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(TableRowsToExport(data, {}, true), (std::vector<int>{0, 1, 3})); // nothing selected: all that pass
    // The selection {3, 2, 0} comes back in table order, and the hidden row 2 is dropped although
    // it is selected. With the last argument false, as in the next check, the selection is
    // ignored.
    EXPECT_EQ(TableRowsToExport(data, {3, 2, 0}, true), (std::vector<int>{0, 3}));
    EXPECT_EQ(TableRowsToExport(data, {3}, false), (std::vector<int>{0, 1, 3}));
}

TEST(TableExport, SettingsRoundTripAndDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    InitAppIniFile(dir.filePath(QStringLiteral("Carthis")));
    // SaveTo=7 and the unknown encoding name have to end as 0 and UTF-8. The other keys are
    // absent, so Quote, ColNa and the tab separator show the defaults.
    testsupport::WriteFileBytes(dir.filePath(QStringLiteral("Carthis.ini")),
                                "[{A5946F8C-B181-46AC-9325-FB30190DD166}]\nSaveTo=7\nEnc=Klingon\n");
    TTableExportSettings read;
    read.Read();
    EXPECT_EQ(read.SaveTo, 0);
    EXPECT_EQ(read.Enc, QStringLiteral("UTF-8"));
    EXPECT_TRUE(read.Quote);
    EXPECT_TRUE(read.ColNa);
    EXPECT_EQ(read.Separator(), QLatin1Char('\t'));
    // SaveTo, Separ, Quote, ColNa and Enc get values other than those just read, so a second
    // Read() that missed the written ones would be noticed.
    TTableExportSettings written;
    written.SaveTo = 2;
    written.Separ = 4;
    written.Quote = false;
    written.ColNa = false;
    written.Enc = QStringLiteral("Windows");
    written.SelExp = true;
    written.Write();
    TTableExportSettings again;
    again.Read();
    EXPECT_EQ(again.SaveTo, 2);
    EXPECT_EQ(again.Separator(), QLatin1Char('|'));
    EXPECT_FALSE(again.Quote);
    EXPECT_FALSE(again.ColNa);
    EXPECT_EQ(CsvEncodingFromName(again.Enc), TCsvEncoding::ceAnsi);
    EXPECT_TRUE(again.SelExp);
    // Only EXPECT checks follow InitAppIniFile(), so this call is reached even when one of them
    // fails; an ASSERT would return before it.
    DoneAppIniFile();
}
