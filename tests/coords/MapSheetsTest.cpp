// Map-sheet designations: the examples of the three sheet systems at every scale, sheet and
// zone edges, and the 1965 zone 5 kept to its own extent.
#include "MapSheets.h"

#include <gtest/gtest.h>

namespace {

struct TSheetCase
{
    double N, E;
    int Scale;
    const char *Sheet;
};

QString Sheet(int aScale, double N, double E, const QString &aSystem = QString())
{
    QString id = QStringLiteral("stale");
    if (aSystem.isNull())
        GetMapSheetID(aScale, id, N, E);
    else
        GetMapSheetID(aScale, id, N, E, aSystem);
    return id;
}

} // namespace

TEST(MapSheets, ExamplesOfEverySystemAndScale)
{
    const TSheetCase cases[] = {
        // 2000 zone 6
        {5800123.4, 6512345.6, 10000, "6.176.22"},
        {5800123.4, 6512345.6, 5000, "6.176.22.4"},
        {5800123.4, 6512345.6, 2000, "6.176.22.23"},
        {5800123.4, 6512345.6, 1000, "6.176.22.23.4"},
        {5800123.4, 6512345.6, 500, "6.176.22.23.4.3"},
        {5800123.4, 6512345.6, 250, ""},
        {5800123.4, 6512345.6, 100000, ""},
        // 1965 zone 3
        {5931234.5, 3512345.6, 100000, "353"},
        {5931234.5, 3512345.6, 50000, "353.4"},
        {5931234.5, 3512345.6, 25000, "353.42"},
        {5931234.5, 3512345.6, 10000, "353.424"},
        {5931234.5, 3512345.6, 5000, "353.424.3"},
        {5931234.5, 3512345.6, 2000, "353.424.16"},
        {5931234.5, 3512345.6, 1000, "353.424.163"},
        {5931234.5, 3512345.6, 500, "353.424.1633"},
        // Gromnik
        {47123.4, 91234.5, 1000, "455"},
        {47123.4, 91234.5, 500, "455c"},
        {47123.4, 91234.5, 2000, ""},
        {52000, 84000, 1000, "66"},
        {52000, 84000, 500, "66c"},
        {38000, 90000, 1000, "943"},
        {38000, 90000, 500, "943d"},
        {38000, 80000, 1000, ""}, // in the Gromnik window but in no block, and no other system's
        // Sheet edges belong to the sheet to their north-east: the south-west corner of a
        // 1:10 000 sheet of zone 6 is its south-west quarter all the way down.
        {5800000, 6508000, 500, "6.176.22.21.3.3"},
        {5799999.99, 6508000, 10000, "6.175.22"},
        {5800000, 6507999.99, 10000, "6.176.21"},
        // 1965 zone 3, 40 km south of its origin: the second row of 1:100 000 sheets.
        {6120000, 3300000, 100000, "310"},
        {6120000.01, 3300000, 100000, "300"},
        // Zone 3's window is exclusive: its north edge belongs to no zone.
        {6160000, 3300000, 100000, ""},
        // 1965 zone 5 inside its own extent.
        {850000, 250000, 100000, "531"},
        {850000, 250000, 50000, "531.4"},
        // 1992 and GUGiK-80 points of northern Poland: once zone 5 sheets, now none.
        {700000, 400000, 100000, ""},
        {650000, 600000, 10000, ""},
    };
    for (const TSheetCase &c : cases)
        EXPECT_EQ(Sheet(c.Scale, c.N, c.E), QString::fromUtf8(c.Sheet)) << c.N << " " << c.E << " 1:" << c.Scale;
}

TEST(MapSheets, ACallerThatKnowsTheSystemNamesIt)
{
    // A zone 5 grid point outside the zone's extent, when the caller says it is zone 5.
    EXPECT_EQ(Sheet(100000, 700000, 400000, "1965/5"), QStringLiteral("574"));
    // Inside zone 5's extent a 1992 point gets no zone 5 sheet.
    EXPECT_EQ(Sheet(100000, 850000, 250000), QStringLiteral("531"));
    EXPECT_EQ(Sheet(100000, 850000, 250000, "1992"), QString());
    EXPECT_EQ(Sheet(100000, 850000, 250000, "GUGiK-80"), QString());
    EXPECT_EQ(Sheet(100000, 850000, 250000, "1965/5"), QStringLiteral("531"));
    // The zone of a 2000 system must be the zone of the point.
    EXPECT_EQ(Sheet(500, 5800123.4, 6512345.6, "2000/6 ETRF89"), QStringLiteral("6.176.22.23.4.3"));
    EXPECT_EQ(Sheet(500, 5800123.4, 6512345.6, "2000/7"), QString());
    EXPECT_EQ(Sheet(1000, 5931234.5, 3512345.6, "1965/3"), QStringLiteral("353.424.163"));
    EXPECT_EQ(Sheet(1000, 5931234.5, 3512345.6, "1965/4"), QString()) << "outside zone 4's sheet grid";
    EXPECT_EQ(Sheet(1000, 47123.4, 91234.5, "Gromnik"), QStringLiteral("455"));
    EXPECT_EQ(Sheet(1000, 47123.4, 91234.5, ""), QStringLiteral("455")) << "an empty name: from the coordinates";
    EXPECT_EQ(Sheet(1000, std::nan(""), 91234.5), QString());
}
