// Plain text exchange of sections without the window: distance–elevation files with their third
// field, the last section of a file, names of imported sections, the fitting of a measured
// profile, values keyed by point numbers, the lines of the exports, hectometre marks in any
// locale, the kilometre where a profile crosses a section, and cp1250 files.
#include "CrossSectionTextIO.h"

#include "ReportNumbers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>

namespace
{

// Split keeps empty parts, so a blank line reaches the parser as an empty string and a final
// newline adds one more. Whether a text ends in a newline thus decides if its last section is
// closed by an empty line or by the end of the list.
QStringList TextIOLines(const char *aText)
{
    return QString::fromUtf8(aText).split(QLatin1Char('\n'));
}

} // namespace

TEST(CrossSectionTextIO, FieldsSplitOnBlanksBarsAndControlsUpToTwenty)
{
    EXPECT_EQ(SectionTextFields(QStringLiteral("  5.0\t101.2 | brzeg  ")),
              (QStringList{QStringLiteral("5.0"), QStringLiteral("101.2"), QStringLiteral("brzeg")}));
    EXPECT_EQ(SectionTextFields(QStringLiteral("1 2 \"stary brzeg\"")).last(), QStringLiteral("stary brzeg"));
    QString many;
    for (int i = 0; i < 30; ++i)
        many += QString::number(i) + QLatin1Char(' ');
    EXPECT_EQ(SectionTextFields(many).size(), 20);
    EXPECT_TRUE(SectionTextFields(QStringLiteral(" \t ")).isEmpty());
    // Letters beyond ASCII belong to their field; other characters above "|" (box drawing of old
    // table listings, "~") separate, except between double quotes.
    EXPECT_EQ(SectionTextFields(QString::fromUtf8("5.0 101.2 łąka")),
              (QStringList{QStringLiteral("5.0"), QStringLiteral("101.2"), QString::fromUtf8("łąka")}));
    EXPECT_EQ(SectionTextFields(QString::fromUtf8("│5.0│101.2~Żółw│")),
              (QStringList{QStringLiteral("5.0"), QStringLiteral("101.2"), QString::fromUtf8("Żółw")}));
    EXPECT_EQ(SectionTextFields(QString::fromUtf8("1 2 \"a~b │ ć\"")).last(), QString::fromUtf8("a~b │ ć"));
    const auto blocks = ParseDistanceElevationText(TextIOLines("Przekrój\n0 100 brzeg\n5 101 Łąka\n\n"),
                                                   QStringLiteral("palik"), QStringLiteral("zw"));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].Name, QString::fromUtf8("Przekrój"));
    ASSERT_EQ(blocks[0].Rows.size(), 2u);
    EXPECT_EQ(blocks[0].Rows[1].PtDesc, QString::fromUtf8("Łąka"));
}

TEST(CrossSectionTextIO, DistanceElevationFileGivesNamedSections)
{
    const auto blocks = ParseDistanceElevationText(
        TextIOLines("P1\n0.0 100.5\n5.0 101.2\n\nP2\n2.0 99.0\n"), QStringLiteral("palik"), QStringLiteral("zw"));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].Name, QStringLiteral("P1"));
    ASSERT_EQ(blocks[0].Rows.size(), 2u);
    EXPECT_EQ(blocks[0].Rows[1].Dist, QStringLiteral("5.0"));
    EXPECT_EQ(blocks[0].Rows[1].H, QStringLiteral("101.2"));
    EXPECT_EQ(blocks[1].Name, QStringLiteral("P2"));
    ASSERT_EQ(blocks[1].Rows.size(), 1u);
    EXPECT_EQ(blocks[1].Rows[0].H, QStringLiteral("99.0"));
}

TEST(CrossSectionTextIO, LastSectionWithoutEmptyLineKeepsItsOwnName)
{
    // The file ends right after the last data line: that section is named by its own name line,
    // not left for the name of the section before it.
    const auto blocks = ParseDistanceElevationText(TextIOLines("P1\n0 100\n\nP2\n0 99\n3 98"),
                                                   QStringLiteral("palik"), QStringLiteral("zw"));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].Name, QStringLiteral("P2"));
    EXPECT_EQ(blocks[1].Rows.size(), 2u);

    // A name line right after the rows of a named section ends that section: its rows never
    // pass to the next name.
    const auto packed = ParseDistanceElevationText(TextIOLines("P1\n0 100\n5 101\nP2\n0 99\n3 98\n\n"),
                                                   QStringLiteral("palik"), QStringLiteral("zw"));
    ASSERT_EQ(packed.size(), 2u);
    EXPECT_EQ(packed[0].Name, QStringLiteral("P1"));
    ASSERT_EQ(packed[0].Rows.size(), 2u);
    EXPECT_EQ(packed[0].Rows[1].H, QStringLiteral("101"));
    EXPECT_EQ(packed[1].Name, QStringLiteral("P2"));
    ASSERT_EQ(packed[1].Rows.size(), 2u);
    EXPECT_EQ(packed[1].Rows[0].H, QStringLiteral("99"));

    // Rows after the last section with no name of their own come last, unnamed.
    const auto rest = ParseDistanceElevationText(TextIOLines("P1\n0 100\n\n7 1\n"), QStringLiteral("palik"),
                                                 QStringLiteral("zw"));
    // The empty line has already closed P1, so "7 1" cannot join it and comes back as a block of
    // its own. ImportedSectionPath refuses an empty name, so a caller has to name such a block
    // before asking for its path.
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_TRUE(rest[1].Name.isEmpty());
    EXPECT_EQ(rest[1].Rows.size(), 1u);
}

TEST(CrossSectionTextIO, ThirdFieldIsStakeWaterLevelOrDescription)
{
    // Stake and Water are the words written after "$" in Special; the data line itself marks a
    // stake with "p" whatever that word is. An empty Special or PtDesc means that the field must
    // stay empty.
    struct Case
    {
        const char *Line;
        const char *Stake;
        const char *Water;
        const char *Special;
        const char *PtDesc;
    } cases[] = {
        {"5.0 101.2 p", "palik", "zw", "$palik", ""},
        {"5.0 101.2 p", "mark", "wl", "$mark", ""},
        {"5.0 101.2 100.8", "palik", "zw", "$zw=100.8", ""},
        {"5.0 101.2 100,8", "mark", "wl", "$wl=100,8", ""},
        {"5.0 101.2 brzeg", "palik", "zw", "", "brzeg"},
        {"5.0 101.2 0", "palik", "zw", "", "0"},
        {"5.0 101.2 -1.5", "palik", "zw", "", "-1.5"},
        {"5.0 101.2 km5", "palik", "zw", "", "km5"}, // a text holding a digit is no water level
        {"5.0 101.2 p skarpa", "palik", "zw", "", "skarpa"}, // four fields: the fourth describes
        {"5.0 101.2", "palik", "zw", "", ""},
    };
    // A third field "p" becomes the stake word, a positive number becomes a water level with its
    // comma or point kept as written, and the other texts become the description. That includes 0
    // and -1.5, which are numbers but not positive.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Line);
        const auto blocks = ParseDistanceElevationText({QStringLiteral("N"), QString::fromUtf8(c.Line)},
                                                       QString::fromUtf8(c.Stake), QString::fromUtf8(c.Water));
        ASSERT_EQ(blocks.size(), 1u);
        ASSERT_EQ(blocks[0].Rows.size(), 1u);
        EXPECT_EQ(blocks[0].Rows[0].Special, QString::fromUtf8(c.Special));
        EXPECT_EQ(blocks[0].Rows[0].PtDesc, QString::fromUtf8(c.PtDesc));
    }
}

TEST(CrossSectionTextIO, ImportedNamesStayInTheWorkingFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    struct Case
    {
        // Slash, backslash and colon turn into one dash each, so a drive letter with colon and
        // backslash gives "C--a", with two dashes. Dots at the front of a longer name stay as they
        // are. Blanks around the name do not count, which is why " .. " is refused just like "..".
        const char *Name;
        const char *File; // empty: refused
    } cases[] = {
        {"P 12", "P 12.prt"},         {"km 1+200/L", "km 1+200-L.prt"}, {"..\\..\\etc", "..-..-etc.prt"},
        {"../x", "..-x.prt"},         {"C:\\a", "C--a.prt"},            {" Przekrój ", "Przekrój.prt"},
        {"..", ""},                   {" .. ", ""},                     {".", ""},
        {"", ""},                     {"   ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QString error;
        const QString path = ImportedSectionPath(QString::fromUtf8(c.Name), folder, error);
        if (*c.File == 0) {
            EXPECT_TRUE(path.isEmpty());
            EXPECT_FALSE(error.isEmpty());
        } else {
            EXPECT_EQ(path, folder + QString::fromUtf8(c.File));
            EXPECT_TRUE(error.isEmpty());
            // A path can begin with the folder's text and still lead out of it through "..", so
            // the parent directory is compared too.
            EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        }
    }
}

TEST(CrossSectionTextIO, FittingStretchesTheProfileIntoTheSection)
{
    // The file's total distance is its last line's first field.
    const QStringList lines = TextIOLines("0 1.0\n25 1.5 p\n40 2.0 0.5\n45 2.5 p 1.25\n-30 1.0\n50 3.0 brzeg\n");
    EXPECT_DOUBLE_EQ(ProfileTotalDistance(lines), 50.0);
    // Station = distance × Reduced / Total + Start, and height = file height × Scale +
    // StartHeight. Here both double, then move by 10 and by 100, so the profile's end at 50 lands
    // at station 110.
    TProfileFitting fit;
    fit.Total = 50;
    fit.Reduced = 100;
    fit.Start = 10;
    fit.StartHeight = 100;
    fit.Scale = 2;
    const auto points = FitProfilePoints(lines, fit, QStringLiteral("palik"), QStringLiteral("zw"));
    // -30 lands at -50: not positive, passed over.
    ASSERT_EQ(points.size(), 5u);
    EXPECT_DOUBLE_EQ(points[0].Station, 10.0);
    EXPECT_DOUBLE_EQ(points[1].Station, 60.0); // 25 × 100 / 50 + 10
    EXPECT_EQ(points[1].H, QStringLiteral("103.00")); // 1.5 × 2 + 100
    EXPECT_EQ(points[1].Special, QStringLiteral("$palik"));
    EXPECT_EQ(points[2].Special, QStringLiteral("$zw=100.50")); // level 0.5 above h0, not scaled
    // With a fourth field the stake carries its own height, added to StartHeight without Scale:
    // 100 + 1.25 = 101.25. ParseDistanceElevationText reads a fourth field as a description
    // instead, so the two readers differ here.
    EXPECT_EQ(points[3].Special, QStringLiteral("$palik=101.25"));
    EXPECT_TRUE(points[4].Special.isEmpty());
    EXPECT_DOUBLE_EQ(points[4].Station, 110.0);

    // A profile without length places nothing.
    fit.Total = 0;
    // Total is the divisor of the station formula, so zero has to be caught before a station is
    // worked out.
    EXPECT_TRUE(FitProfilePoints(lines, fit, QStringLiteral("palik"), QStringLiteral("zw")).empty());
}

TEST(CrossSectionTextIO, FittingReadsCommaSeparatedPairs)
{
    EXPECT_EQ(FittingLineText(QStringLiteral("25.0,1.5")), QStringLiteral("25.0 1.5"));
    EXPECT_EQ(FittingLineText(QStringLiteral("25,5")), QStringLiteral("25,5"));          // a decimal comma
    EXPECT_EQ(FittingLineText(QStringLiteral("25.0 1,5")), QStringLiteral("25.0 1,5")); // blanks already separate
    EXPECT_DOUBLE_EQ(ProfileTotalDistance({QStringLiteral("0.0,1.0"), QStringLiteral("48.5,2.0")}), 48.5);
}

TEST(CrossSectionTextIO, KeysMatchWholeNumbers)
{
    // A key is "p-" with the whole number, no letter before it and no digit or letter after it. In
    // "p-10 p-1" the first "p-1" met is the start of "p-10", so the search for 1 has to go on
    // after a failed match.
    struct Case
    {
        const char *Description;
        int Number;
        bool Match;
    } cases[] = {
        {"p-1", 1, true},        {"p-12", 1, false},      {"p-12", 12, true},    {"brzeg p-1 lewy", 1, true},
        {"p-1,p-2", 2, true},    {"p-1,p-2", 1, true},    {"p-10 p-1", 1, true}, {"sp-1", 1, false},
        {"p-1a", 1, false},      {"p-2", 1, false},       {"", 1, false},        {"(p-7)", 7, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Description);
        EXPECT_EQ(DescriptionHasPointKey(QString::fromUtf8(c.Description), c.Number), c.Match);
    }
    const auto values = ParseKeyedValues(TextIOLines("1 101.5\n12 99\n0.4 7\n1.6 8\nx\n"));
    // Of the five written lines two are dropped: "x" is no number, and 0.4 rounds to 0, which is
    // no point number. 1.6 rounds to 2 and stays.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].Number, 1);
    EXPECT_EQ(values[0].Value, QStringLiteral("101.5"));
    EXPECT_EQ(values[1].Number, 12);
    EXPECT_EQ(values[2].Number, 2);
}

TEST(CrossSectionTextIO, ExportLinesTakeTheRowsThatHoldTheirValues)
{
    const std::vector<TSectionExportRow> rows = {
        {QStringLiteral("1"), QStringLiteral("5000,10"), QStringLiteral("6000.20"), QStringLiteral("0.00"),
         QStringLiteral("100.50"), QStringLiteral("$palik=101.25")},
        {QString(), QStringLiteral("5001.00"), QStringLiteral("6001.00"), QStringLiteral("1.41"), QStringLiteral("100.60"),
         QStringLiteral("$mark")},
        {QStringLiteral("3"), QStringLiteral("5002.00"), QStringLiteral("6002.00"), QStringLiteral("2.83"),
         QStringLiteral("100.70"), QStringLiteral("$mark")},
        {QStringLiteral("4"), QString(), QString(), QStringLiteral("4.00"), QString(), QStringLiteral("$palik")},
        {QStringLiteral("5"), QStringLiteral("5003.00"), QStringLiteral("6003.00"), QString(), QStringLiteral("$x"),
         QStringLiteral("$paliki")},
    };
    // A line needs a distance and a height, so the fourth and fifth rows fall out. The second
    // row's missing number does not matter here, but it drops the row from the numbered export
    // below.
    EXPECT_EQ(DistanceElevationLines(rows),
              (QStringList{QStringLiteral("0.00 100.50"), QStringLiteral("1.41 100.60"), QStringLiteral("2.83 100.70")}));
    EXPECT_EQ(NumberDistanceElevationLines(rows),
              (QStringList{QStringLiteral("1 0.00 100.50"), QStringLiteral("3 2.83 100.70")}));
    std::vector<int> sources;
    // Both words count as stake marks. A height after "=" goes before the row's own, so the first
    // line ends in 101.25 and not in 100.50; the third row has no "=" and gives 100.70. The second
    // row is left out for want of a number.
    EXPECT_EQ(StakeLines(rows, QStringLiteral("palik"), QStringLiteral("mark"), &sources),
              (QStringList{QStringLiteral("1 5000,10 6000.20 101.25"), QStringLiteral("3 5002.00 6002.00 100.70")}));
    // Zero-based positions in rows, one for each line written. They lead back from a line to its
    // row although rows were skipped: the second line comes from rows[2].
    EXPECT_EQ(sources, (std::vector<int>{0, 2}));
    sources.clear();
    // Here a row without a number is kept, with "=" in the number's place, and the decimal comma
    // of 5000,10 comes out as a point, which the stake lines leave alone.
    EXPECT_EQ(PointLines(rows, &sources),
              (QStringList{QStringLiteral("1 5000.10 6000.20 100.50"), QStringLiteral("= 5001.00 6001.00 100.60"),
                           QStringLiteral("3 5002.00 6002.00 100.70")}));
    EXPECT_EQ(sources, (std::vector<int>{0, 1, 2}));
}

TEST(CrossSectionTextIO, HectometreMarksReadTheSameInEveryLocale)
{
    // A section from 50 to 250 along the easting: the mark 0 lies 50 m before its start.
    const TSectionStation first{50, 1000, 2000};
    // A station holds its distance and two coordinates, here with the easting last. The mark at
    // 100 lies 50 m past the start, at 2000 + 50 = 2050. The mark at 0 is found by running the
    // first segment backwards: 2000 - 50 = 1950.
    const std::vector<TSectionStation> vertices{{250, 1000, 2200}};
    EXPECT_EQ(HectometreMarkLines(first, vertices, QLocale(QLocale::Polish, QLocale::Poland)),
              (QStringList{QStringLiteral("0,0 1000,00 1950,00 0+000"), QStringLiteral("0,1 1000,00 2050,00 0+100"),
                           QStringLiteral("0,2 1000,00 2150,00 0+200")}));
    EXPECT_EQ(HectometreMarkLines(first, vertices, QLocale::c()),
              (QStringList{QStringLiteral("0.0 1000.00 1950.00 0+000"), QStringLiteral("0.1 1000.00 2050.00 0+100"),
                           QStringLiteral("0.2 1000.00 2150.00 0+200")}));

    struct Case
    {
        // Metres after the plus are padded to three digits. At -100 the whole kilometres are 0,
        // and an integer zero has no sign, so the minus must be written separately to give
        // "-0+100".
        double Metres;
        const char *Label;
    } cases[] = {{0, "0+000"}, {100, "0+100"}, {1200, "1+200"}, {12300, "12+300"}, {-100, "-0+100"}};
    for (const Case &c : cases)
        EXPECT_EQ(HectometreLabel(c.Metres), QString::fromUtf8(c.Label)) << c.Metres;
}

TEST(CrossSectionTextIO, HectometreMarksFollowEachSegmentAndNeverDivideByZero)
{
    // A bend at 150: marks before it on the first leg, after it on the second.
    const std::vector<TSectionStation> vertices{{150, 100, 0}, {250, 100, 100}};
    const QStringList lines = HectometreMarkLines({50, 0, 0}, vertices, QLocale::c());
    ASSERT_EQ(lines.size(), 3);
    // The mark at 100 is halfway along the leg from 50 to 150. The one at 200 is 50 m into the
    // second leg, at (100, 50); running on along the first leg would have put it at (150, 0).
    EXPECT_EQ(lines[1], QStringLiteral("0.1 50.00 0.00 0+100"));
    EXPECT_EQ(lines[2], QStringLiteral("0.2 100.00 50.00 0+200"));

    // A vertex at the distance of the first row: the mark sits on the vertex, not at infinity.
    const QStringList same = HectometreMarkLines({50, 10, 20}, {{50, 10, 20}, {150, 110, 20}}, QLocale::c());
    for (const QString &line : same)
        EXPECT_FALSE(line.contains(QStringLiteral("nan")) || line.contains(QStringLiteral("inf"))) << qPrintable(line);
    ASSERT_FALSE(same.isEmpty());
    EXPECT_EQ(same[0], QStringLiteral("0.0 10.00 20.00 0+000"));
}

TEST(CrossSectionTextIO, ProfileCrossingGivesTheKilometre)
{
    // The profile runs from kilometre 1+000 north 100 m, then east; the section crosses its
    // second leg 50 m along.
    const std::vector<TSectionStation> profile{{1000, 0, 0}, {1100, 0, 100}, {1200, 100, 100}};
    double at = 0;
    // The section meets the second leg 50 m past the bend, so the result is 1100 + 50. It is
    // measured in the profile's stations; the section's own 0 and 10 do not enter it.
    ASSERT_TRUE(ProfileCrossingDistance(profile, {{0, 50, 50}, {10, 50, 150}}, at));
    EXPECT_NEAR(at, 1150.0, 1e-9);
    EXPECT_EQ(KilometreText(at), QStringLiteral("1+150"));
    // Crossing the first leg: the first pair in the profile's order wins.
    ASSERT_TRUE(ProfileCrossingDistance(profile, {{0, -10, 30}, {10, 10, 30}, {20, 50, 90}, {30, 50, 120}}, at));
    // The section's last two points also cross the second leg, at 1150, so both values were
    // possible answers.
    EXPECT_NEAR(at, 1030.0, 1e-9);
    EXPECT_FALSE(ProfileCrossingDistance(profile, {{0, 500, 500}, {10, 600, 500}}, at));
    EXPECT_FALSE(ProfileCrossingDistance(profile, {{0, 50, 50}}, at));

    EXPECT_EQ(KilometreText(150), QStringLiteral("0+150"));
    EXPECT_EQ(KilometreText(0), QStringLiteral("0+000"));
    EXPECT_EQ(KilometreText(12345.6), QStringLiteral("12+346"));
}

TEST(CrossSectionTextIO, ExportFilesAreCp1250OrRefusedWithTheLine)
{
    QByteArray bytes;
    int bad = 0;
    QString error;
    ASSERT_TRUE(EncodeExportLines({QStringLiteral("1 łąka"), QStringLiteral("2 Żuraw")}, bytes, bad, error));
    // CR LF follows the last line too. A hex escape runs on as long as hex digits follow: "k" and
    // "u" end it here, but a letter from a to f would be taken into the number and need a split
    // literal.
    EXPECT_EQ(bytes, QByteArray("1 \xB3\xB9ka\r\n2 \xAFuraw\r\n"));
    EXPECT_FALSE(EncodeExportLines({QStringLiteral("1 łąka"), QStringLiteral("2 Жук")}, bytes, bad, error));
    EXPECT_EQ(bad, 2);
    EXPECT_TRUE(error.contains(QStringLiteral("Ж")));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains('?'));
}
