// The batch command "transform", driven with in-memory streams and files.
#include "TransformCommand.h"

#include "ExitStatus.h"
#include "ManagerTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs the "transform" command inside the test process and checks its status, its output lines and
// its messages. RunCommand feeds an argument list and a string as standard input to
// RunTransformCommand and returns the three results in a TRun; the progress test calls
// RunTransformCommand directly to pass one more argument. Results are expected on the output
// stream, with warnings, errors and the summary on the error stream. Many reference values come
// from cs2cs, either written into the tests or, for the large comparison, computed by running it.
struct TRun
{
    int Code = -1;
    QString Out, Err;
};

TRun RunCommand(const QStringList &aArgs, const QString &aInput = QString())
{
    // QTextStream needs a pointer to a string it may change, so the const argument is copied. The
    // streams keep pointers to this copy and to r's strings, which is why both are declared before
    // them.
    QString input = aInput;
    TRun r;
    QTextStream in(&input), out(&r.Out), err(&r.Err);
    r.Code = RunTransformCommand(aArgs, in, out, err);
    return r;
}

// Shared options without file names; tests that use files append the input path and, if wanted,
// the output path.
const QStringList From1992To2000 = {QStringLiteral("--from"), QStringLiteral("1992"), QStringLiteral("--to"),
                                    QStringLiteral("2000/6")};

} // namespace

// Comments and empty lines pass through; blanks or tabs separate; heights pass; bad lines give
// "* *" with their line number; the values agree with PROJ (EPSG:2180 -> EPSG:2177).
TEST(TransformCommand, TransformsLinesInOrder)
{
    // Seven lines: two to copy, three good points and two bad ones. The fifth writes its numbers
    // with decimal commas, "abc 12" has a field that is no number, and "1 2 3 4" has one field too
    // many.
    const QString input = QStringLiteral("# points\n"
                                         "\n"
                                         "507312.0568 125831.7086\n"
                                         "506870.6368\t453754.4813\t123.45\n"
                                         "506410,8271  781842,3606\n"
                                         "abc 12\n"
                                         "1 2 3 4\n");
    const TRun r = RunCommand(From1992To2000, input);
    EXPECT_EQ(r.Code, 1);
    const QStringList lines = r.Out.split(QLatin1Char('\n'));
    // Seven lines that each end in a line break split into eight parts, the last one empty. The
    // assertion also guards the indexing below.
    ASSERT_EQ(lines.size(), 8) << r.Out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("# points"));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[5], QStringLiteral("* *"));
    EXPECT_EQ(lines[6], QStringLiteral("* *"));
    // Values from cs2cs EPSG:2180 EPSG:2177 (northing first there).
    struct Expect
    {
        // Index into the split output, counted from 0, so 2 is the third input line.
        int Line;
        double E, N;
    } expected[] = {{2, 6580482.0928, 5429792.6523}, {3, 6575623.0200, 5757908.5374}, {4, 6570561.6085, 6086183.6187}};
    const QRegularExpression fourDecimals(QStringLiteral("^-?\\d+\\.\\d{4}$"));
    for (const Expect &x : expected) {
        const QStringList f = lines[x.Line].split(QLatin1Char(' '));
        ASSERT_GE(f.size(), 2);
        EXPECT_TRUE(fourDecimals.match(f[0]).hasMatch()) << f[0].toStdString();
        EXPECT_NEAR(f[0].toDouble(), x.E, 0.001);
        EXPECT_NEAR(f[1].toDouble(), x.N, 0.001);
    }
    // The height keeps its value but is printed like the coordinates, so 123.45 becomes 123.4500.
    // value(2) gives an empty string when the field is absent, which fails the comparison without
    // reading past the end.
    EXPECT_EQ(lines[3].split(QLatin1Char(' ')).value(2), QStringLiteral("123.4500"));
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Wiersz 6"))) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Wiersz 7")));
    EXPECT_TRUE(r.Err.contains(QStringLiteral("przeliczonych: 3")));
}

TEST(TransformCommand, UsageErrorsAndUnknownSystems)
{
    const TRun unknown = RunCommand({QStringLiteral("--from"), QStringLiteral("1993"), QStringLiteral("--to"), QStringLiteral("2000/6")});
    EXPECT_EQ(unknown.Code, cxUsage);
    EXPECT_TRUE(unknown.Err.contains(QStringLiteral("\"1993\"")));
    // The message for an unknown name must also offer the usable ones; these samples cover several
    // families of systems, including names with a slash, brackets or blanks.
    for (const char *name : {"1965/1", "GUGiK-80", "1942/21(6)", "2000/8", "WGS 84"})
        EXPECT_TRUE(unknown.Err.contains(QLatin1String(name))) << name;
    EXPECT_TRUE(unknown.Out.isEmpty());

    // Help that was asked for is a result, so it goes to standard output with cxOk, unlike the
    // usage error above, which leaves standard output empty.
    const TRun help = RunCommand({QStringLiteral("--help")});
    EXPECT_EQ(help.Code, cxOk);
    EXPECT_TRUE(help.Out.contains(QStringLiteral("--from")));
    EXPECT_TRUE(help.Out.contains(ExitStatusHelp())) << "the one table of exit statuses";
}

// Every way the command ends, with the status of the one table for all batch commands.
TEST(TransformCommand, ExitStatusesFollowTheCommonTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString in = dir.filePath(QStringLiteral("in.txt"));
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("500000 500000\n");
    // Closing writes the buffered line to disk before the command opens the file by its path.
    f.close();
    // A directory under the name of the output file makes opening it for writing fail, which gives
    // the cxCantCreate case.
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    struct Case
    {
        QStringList Args;
        int Status;
        const char *Message; // part of standard error
    };
    // Both option forms occur, "--from 1992" and "--from=1992". "1965/1 ETRF89" is a name that
    // IsPrjSupported accepts but TryCreate refuses, so it must still end as a usage error. The
    // fresh temporary directory ensures that "brak.txt" and "no folder" do not exist.
    const Case cases[] = {
        {{"--from", "1992"}, cxUsage, "--to"},
        {{"--to=1992"}, cxUsage, "--from"},
        {{"--from"}, cxUsage, "--from"},
        {{"--from=1992", "--to=2000/6", "--bogus"}, cxUsage, "--bogus"},
        {{"--from=1992", "--to=2000/6", "a", "b", "c"}, cxUsage, "Za dużo argumentów"},
        {{"--from=1993", "--to=1992"}, cxUsage, "\"1993\""},
        {{"--from=1992", "--to=Atlantyda"}, cxUsage, "\"Atlantyda\""},
        {{"--from=1965/1 ETRF89", "--to=1992"}, cxUsage, "1965/1 ETRF89"},
        {{"--from=WGS 84 / UTM zone 61N", "--to=1992"}, cxUsage, "UTM zone 61N"},
        {{"--from=1992", "--to=2000/6", dir.filePath("brak.txt")}, cxNoInput, "brak.txt"},
        {{"--from=1992", "--to=2000/6", dir.path()}, cxNoInput, "Nie można odczytać"},
        {{"--from=1992", "--to=2000/6", in, dir.filePath("folder")}, cxCantCreate, "folder"},
        {{"--from=1992", "--to=2000/6", in, dir.filePath("no folder/out.txt")}, cxCantCreate, "out.txt"},
        {{"--from=1992", "--to=2000/6", in, dir.filePath("out.txt")}, cxOk, "przeliczonych: 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.Args.join(QLatin1Char(' '))));
        // Each case gets a good point on standard input, so a status other than cxOk comes from
        // the arguments or the files and not from the data.
        const TRun r = RunCommand(c.Args, QStringLiteral("500000 500000\n"));
        EXPECT_EQ(r.Code, c.Status) << qPrintable(r.Err);
        EXPECT_TRUE(r.Err.contains(QString::fromUtf8(c.Message))) << qPrintable(r.Err);
    }
}

// Points the systems cannot hold are "* *" with their line and status 1, as cs2cs gives them;
// a point outside its system's area is transformed with a warning naming its line.
TEST(TransformCommand, PointsOutsideTheDomainOrNotComingBackAreRefused)
{
    // One input line with its expected outcome. An empty Output accepts any transformed point, as
    // for "6500000 5800000" from 2000/7, where the warning is what matters; an empty Warning
    // demands that no message names a line.
    struct Case
    {
        const char *Line, *From, *To;
        const char *Output;  // "* *", or the point the result must be within 1 mm (1e-8°) of
        const char *Warning; // part of standard error, "" for none beyond the summary
        int Status;
    };
    // Expected values from cs2cs (EPSG:2180 -> EPSG:2178 and back, columns easting first).
    const Case cases[] = {
        // 19°E lies west of zone 7 (19.5° .. 22.5°): placed, and the target's area warned about.
        {"500000 500000", "1992", "2000/7", "7363784.3150 5805499.0028",
         "Wiersz 1: przeliczony punkt leży poza obszarem układu \"2000/7\"", cxOk},
        {"21 91", "WGS 84", "1992", "* *", "Wiersz 1: współrzędne geograficzne poza zakresem", cxPartial},
        {"-181 52", "WGS 84", "1992", "* *", "Wiersz 1: współrzędne geograficzne poza zakresem", cxPartial},
        {"21 91", "EPSG:4326", "EPSG:2180", "* *", "Wiersz 1: współrzędne geograficzne poza zakresem", cxPartial},
        {"21 -90.000001", "WGS 84", "2000/7", "* *", "poza zakresem", cxPartial},
        {"50000000 50000000", "1992", "2000/7", "* *", "Wiersz 1: punktu nie można przeliczyć", cxPartial},
        {"50000000 50000000", "1992", "WGS 84", "* *", "Wiersz 1: punktu nie można umieścić", cxPartial},
        // The far side of the earth from the stereographic origin of GUGiK-80 (52°10'N 19°10'E).
        {"-160.8333333333 -52.1666666667", "WGS 84", "GUGiK-80", "* *", "Wiersz 1: punktu nie można umieścić", cxPartial},
        // An easting of zone 6 given as zone 7: transformed, and warned about.
        {"6500000 5800000", "2000/7", "1992", "", "Wiersz 1: punkt leży poza obszarem układu \"2000/7\"", cxOk},
        {"6500000 5800000", "2000/6", "1992", "", "", cxOk},
        // Latitude 90 and longitude 180 are still in the domain.
        {"180 0", "WGS 84", "WGS 84", "180.000000000 0.000000000", "", cxOk},
    };
    // Declared outside the loop, so one catalogue serves all the cases.
    cataloguetest::TScratchCatalogue catalogue;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Line) + " " + c.From + " -> " + c.To);
        const TRun r = RunCommand({QStringLiteral("--from"), QString::fromUtf8(c.From), QStringLiteral("--to"), QString::fromUtf8(c.To)},
                                  QString::fromUtf8(c.Line) + QLatin1Char('\n'));
        EXPECT_EQ(r.Code, c.Status) << qPrintable(r.Err);
        const QString out = r.Out.trimmed();
        const QString expected = QString::fromUtf8(c.Output);
        if (expected == QLatin1String("* *")) {
            EXPECT_EQ(out, expected);
        } else {
            const QStringList got = out.split(QLatin1Char(' '));
            ASSERT_EQ(got.size(), 2) << qPrintable(out);
            // "* *" also splits into two fields, so the size check alone would let a refused point
            // pass where Output is empty.
            EXPECT_NE(out, QStringLiteral("* *"));
            if (!expected.isEmpty()) {
                const QStringList want = expected.split(QLatin1Char(' '));
                // Picks the unit from the target's name: degrees for WGS 84, metres otherwise.
                // 1e-8 degrees of latitude is about 1.1 mm on the ground, so both tolerances are
                // about equally strict.
                const double tolerance = QString::fromUtf8(c.To).contains(QLatin1String("WGS")) ? 1e-8 : 0.001;
                EXPECT_NEAR(got[0].toDouble(), want[0].toDouble(), tolerance);
                EXPECT_NEAR(got[1].toDouble(), want[1].toDouble(), tolerance);
            }
        }
        // Tests the first character, so an empty text takes the else branch. There the summary may
        // still appear, but nothing containing "Wiersz".
        if (*c.Warning)
            EXPECT_TRUE(r.Err.contains(QString::fromUtf8(c.Warning))) << qPrintable(r.Err);
        else
            EXPECT_FALSE(r.Err.contains(QStringLiteral("Wiersz"))) << qPrintable(r.Err);
    }
}

// Past a hundred points outside the area only the count is given.
TEST(TransformCommand, WarningsOfAWholeFileInTheWrongZoneAreCounted)
{
    cataloguetest::TScratchCatalogue catalogue;
    QString input;
    // The leading 6 of the easting belongs to zone 6 while the command is told zone 7, so all 150
    // points lie outside the area. The northing grows by 1 m per line.
    for (int i = 0; i < 150; ++i)
        input += QStringLiteral("6500000 %1\n").arg(5800000 + i);
    const TRun r = RunCommand({QStringLiteral("--from=2000/7"), QStringLiteral("--to=1992")}, input);
    EXPECT_EQ(r.Code, cxOk);
    // The closing " (" occurs in the message for a single point, whereas the total has a colon
    // after the system's name. Without it the total would be counted too, giving 101.
    EXPECT_EQ(r.Err.count(QStringLiteral("poza obszarem układu \"2000/7\" (")), 100);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Wiersz 100:")));
    EXPECT_FALSE(r.Err.contains(QStringLiteral("Wiersz 101:")));
    // The total covers all 150 points, including the hundred already named one by one.
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Punktów poza obszarem układu \"2000/7\": 150.")));
}

// Geographic WGS 84 at either end: longitude first, 9 decimals, and back.
TEST(TransformCommand, GeographicEndsUseNineDecimals)
{
    const TRun toGeo = RunCommand({QStringLiteral("--from=1992"), QStringLiteral("--to=WGS 84")}, QStringLiteral("500000 500000\n"));
    ASSERT_EQ(toGeo.Code, 0) << toGeo.Err.toStdString();
    const QStringList f = toGeo.Out.trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(f.size(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{9}$")).match(f[0]).hasMatch()) << f[0].toStdString();
    // cs2cs EPSG:2180 EPSG:4326 gives 52.365947621 19.000000000.
    EXPECT_NEAR(f[0].toDouble(), 19.0, 1e-9);
    // Latitude is the second column here, although cs2cs prints it first for EPSG:4326.
    EXPECT_NEAR(f[1].toDouble(), 52.365947621, 1e-8);
    // The printed text is fed back unchanged, so the column order must suit both directions. Nine
    // decimals round by at most 5e-10 degrees, about 0.06 mm, which leaves the 1 mm tolerance
    // below intact.
    const TRun back = RunCommand({QStringLiteral("--from=WGS 84"), QStringLiteral("--to=1992")}, toGeo.Out);
    ASSERT_EQ(back.Code, 0);
    const QStringList g = back.Out.trimmed().split(QLatin1Char(' '));
    EXPECT_NEAR(g.value(0).toDouble(), 500000, 1e-3);
    EXPECT_NEAR(g.value(1).toDouble(), 500000, 1e-3);
}

// Asking for a 1965 zone while its correction table is incomplete says so, and still transforms.
TEST(TransformCommand, ReportsUnavailableCorrections)
{
    // Missing corrections are a notice and not a failure: the status stays 0, the message names
    // the zone, and the absence of an asterisk shows that the point was not refused.
    const TRun r = RunCommand({QStringLiteral("--from=1992"), QStringLiteral("--to=1965/3")}, QStringLiteral("400000 650000\n"));
    EXPECT_EQ(r.Code, 0);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("niedostępne"))) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("strefa 3")));
    EXPECT_FALSE(r.Out.contains(QLatin1Char('*')));
}

TEST(TransformCommand, FilesInAndOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The blank and the Polish letters check that such paths work unchanged as arguments.
    const QString in = dir.filePath(QStringLiteral("punkty wejściowe.txt")), out = dir.filePath(QStringLiteral("wynik.txt"));
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("507312.0568 125831.7086\n");
    f.close();
    TRun r = RunCommand(From1992To2000 + QStringList{in, out});
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // Compares the easting as text up to its third decimal; the fourth is left open, so a
    // difference in the last printed digit does not fail the test.
    EXPECT_TRUE(result.readAll().startsWith("6580482.092"));
    result.close();

    // With a terminal on standard error, a bar follows the reading of a larger file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Opening with WriteOnly emptied the file, so the earlier single point is gone and it holds
    // exactly 5000 lines.
    for (int i = 0; i < 5000; ++i)
        f.write("507312.0568 125831.7086\n");
    f.close();
    QString quiet, shown;
    for (bool progress : {false, true}) {
        QString input, output, err;
        QTextStream inS(&input), outS(&output), errS(&err);
        // Called directly because RunCommand does not pass the progress flag. With an input path
        // and no output path, the results arrive in outS.
        EXPECT_EQ(RunTransformCommand(From1992To2000 + QStringList{in}, inS, outS, errS, progress), 0);
        EXPECT_EQ(output.count(QLatin1Char('\n')), 5000);
        (progress ? shown : quiet) = err;
    }
    EXPECT_FALSE(quiet.contains(QLatin1Char('\r')));
    // The bar starts with a carriage return so that it redraws in place; the quiet run must not
    // contain that character at all. The output count above holds for both runs, so the bar adds
    // no lines to the results.
    EXPECT_TRUE(shown.contains(QStringLiteral("\r[#"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("przeliczonych: 5000")));

}

// 100,000 points against cs2cs EPSG:2180 EPSG:2177 (columns swapped to easting first), to 1 mm.
TEST(TransformCommand, AgreesWithCs2csOnHundredThousandPoints)
{
    const QString cs2cs = QStandardPaths::findExecutable(QStringLiteral("cs2cs"));
    if (cs2cs.isEmpty())
        GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    // A fixed seed gives the same points on each run, so a failure can be repeated.
    QRandomGenerator rng(2180);
    QString ours, theirs;
    const int count = 100000;
    for (int i = 0; i < count; ++i) {
        // Zone 6 of the 2000 system (16.5 .. 19.5 E) in 1992 coordinates.
        const double e = 320000 + rng.bounded(250000.0), n = 130000 + rng.bounded(650000.0);
        // Both texts hold the same values rounded to four decimals, so rounding the input adds no
        // difference. The second has the columns swapped because cs2cs takes northing first for
        // EPSG:2180.
        ours += QStringLiteral("%1 %2\n").arg(e, 0, 'f', 4).arg(n, 0, 'f', 4);
        theirs += QStringLiteral("%1 %2\n").arg(n, 0, 'f', 4).arg(e, 0, 'f', 4);
    }
    const TRun r = RunCommand(From1992To2000, ours);
    // Status 0 means that no line was refused. Standard error is cut to 500 characters to keep a
    // failure readable.
    ASSERT_EQ(r.Code, 0) << r.Err.left(500).toStdString();

    QProcess proc;
    proc.start(cs2cs, {QStringLiteral("-d"), QStringLiteral("4"), QStringLiteral("EPSG:2180"), QStringLiteral("EPSG:2177")});
    ASSERT_TRUE(proc.waitForStarted());
    proc.write(theirs.toUtf8());
    // cs2cs reads until its input ends; with the channel left open it would keep waiting and
    // waitForFinished would time out.
    proc.closeWriteChannel();
    ASSERT_TRUE(proc.waitForFinished(120000));
    const QStringList peer = QString::fromUtf8(proc.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList mine = r.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Equal counts make line i the same point in both lists, which the comparison below relies on.
    ASSERT_EQ(peer.size(), count);
    ASSERT_EQ(mine.size(), count);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    double worst = 0;
    for (int i = 0; i < count; ++i) {
        const QStringList p = peer[i].split(blanks, Qt::SkipEmptyParts), m = mine[i].split(QLatin1Char(' '));
        // p[0] is the northing from cs2cs, hence the crossed indices. Rounding both sides to four
        // decimals can add at most about 0.14 mm, well inside the 1 mm limit.
        const double d = std::hypot(m[0].toDouble() - p[1].toDouble(), m[1].toDouble() - p[0].toDouble());
        // Keeping the largest distance gives one check at the end, where a check per point could
        // print up to 100,000 failures.
        worst = std::max(worst, d);
    }
    EXPECT_LT(worst, 0.001);
}

// Catalogue names and "EPSG:nnnn" go through the configurable transformer; input and output stay
// easting (longitude) first even for EPSG:4326, whose official order is latitude first. Values
// from tests/data/coords/xform_reference.txt (cs2cs on the catalogue's definitions).
TEST(TransformCommand, CatalogueNamesAndEpsgCodes)
{
    cataloguetest::TScratchCatalogue catalogue;
    const TRun utm = RunCommand({QStringLiteral("--from=EPSG:2180"), QStringLiteral("--to=ETRS89 / UTM zone 33N")},
                                QStringLiteral("400000 600000 12.5\n"));
    EXPECT_EQ(utm.Code, 0) << qPrintable(utm.Err);
    // The exact text fixes the whole format: easting first, four decimals, single blanks, the
    // height passed through and a line break at the end.
    EXPECT_EQ(utm.Out, QStringLiteral("666804.2099 5903639.7848 12.5000\n"));

    const TRun fromGeo = RunCommand({QStringLiteral("--from=EPSG:4326"), QStringLiteral("--to=EPSG:2180")},
                                    QStringLiteral("19.5 52.1\n"));
    EXPECT_EQ(fromGeo.Code, 0) << qPrintable(fromGeo.Err);
    const QStringList xy = fromGeo.Out.split(QLatin1Char(' '));
    // The input has no height, so none may be added to the output.
    ASSERT_EQ(xy.size(), 2);
    EXPECT_NEAR(xy[0].toDouble(), 534238.3502, 0.005);
    EXPECT_NEAR(xy[1].toDouble(), 470546.1359, 0.005);

    const TRun toGeo = RunCommand({QStringLiteral("--from=UCS-2000 / Ukraine TM zone 8"), QStringLiteral("--to=EPSG:4326")},
                                  QStringLiteral("300500 5500500\n"));
    EXPECT_EQ(toGeo.Code, 0) << qPrintable(toGeo.Err);
    // Longitude comes first with nine decimals, as for the name "WGS 84", although this end is
    // given by its EPSG code.
    EXPECT_EQ(toGeo.Out, QStringLiteral("24.005256389 49.636148843\n"));

    const TRun unknown = RunCommand({QStringLiteral("--from=EPSG:1"), QStringLiteral("--to=1992")});
    EXPECT_EQ(unknown.Code, cxUsage);
    EXPECT_TRUE(unknown.Err.contains(QStringLiteral("EPSG:nnnn"))) << qPrintable(unknown.Err);

    // A point PROJ cannot transform is reported, not written as a result.
    const TRun bad = RunCommand({QStringLiteral("--from=WGS 84"), QStringLiteral("--to=ETRS89 / UTM zone 33N")},
                                QStringLiteral("15 100\n15 52\n"));
    // Latitude 100 is refused on the first line, and one refused point is enough for status 1 even
    // though "15 52" follows it.
    EXPECT_EQ(bad.Code, 1);
    EXPECT_TRUE(bad.Out.startsWith(QStringLiteral("* *\n")));
}
