/*
 * Tests grid shifts against files written on the spot and against an NTv2 grid that comes with
 * PROJ. Text grids are a pair of files, one per shift component, read as type 1 and checked
 * against bilinear values worked out by hand. NTv2 grids are type 2, take longitude and latitude
 * in radians, and are checked against a fixed-point solution of a known field or against the
 * output of cs2cs. Throughout, a point outside the grid must give false and leave the caller's
 * variables as they were.
 */
#include "RvxGridShift.h"

#include "CatalogueTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace cataloguetest;

namespace {

// NTv2 shifts are asked for and returned in radians, while the test points are written in degrees.
constexpr double Deg = M_PI / 180.0;

// A text grid pair of the given layout and node values (first file, second file).
QString WriteTextGrids(const QTemporaryDir &aDir, const QString &aStem, const QString &aHeader,
                       const QStringList &aX, const QStringList &aY)
{
    // The returned path is that of the first file; the second differs from it in the _dy ending
    // alone, which is how the grid finds its partner. Values go one to a line, so line numbers in
    // error messages can be predicted.
    const QString dx = aDir.filePath(aStem + "_dx.grd");
    WriteBytes(dx, (aHeader + aX.join('\n') + '\n').toUtf8());
    WriteBytes(aDir.filePath(aStem + "_dy.grd"), (aHeader + aY.join('\n') + '\n').toUtf8());
    return dx;
}

// Shifts (arc-seconds) of the test's own NTv2 grid: linear in latitude and longitude, so that
// PROJ's bilinear interpolation reproduces them exactly anywhere inside.
double FieldLat(double aLat, double aLon) { return 1.0 + 0.5 * (aLat - 50) + 0.2 * (aLon - 14); }
// Positive to the east, unlike longitudes in an NTv2 file; the writer below flips the sign.
double FieldLonEast(double aLat, double aLon) { return -2.0 + 0.3 * (aLat - 50) - 0.1 * (aLon - 14); }

// Writes an NTv2 file (one sub-grid, 50..51 N, 14..16 E, 0.25 degree steps) of the field above.
QString WriteNtv2(const QTemporaryDir &aDir, const QString &aName)
{
    QByteArray bytes;
    // Every header record is 16 bytes, an 8-byte key and an 8-byte value; the last argument of
    // leftJustified also cuts longer text, so the records after it stay aligned.
    auto text = [&](const char *aKey, const char *aValue) {
        QByteArray k(aKey), v(aValue);
        bytes += k.leftJustified(8, ' ', true) + v.leftJustified(8, ' ', true);
    };
    auto integer = [&](const char *aKey, qint32 aValue) {
        bytes += QByteArray(aKey).leftJustified(8, ' ', true);
        // A 4-byte integer fills the first half of the value field, and the zeroed rest pads it to
        // 8 bytes.
        char b[8] = {};
        qToLittleEndian(aValue, b);
        bytes += QByteArray(b, 8);
    };
    auto real = [&](const char *aKey, double aValue) {
        bytes += QByteArray(aKey).leftJustified(8, ' ', true);
        char b[8];
        qToLittleEndian(aValue, b);
        bytes += QByteArray(b, 8);
    };
    // Arc-seconds with longitude positive to the west: 16 E becomes -57600 and is the east limit,
    // 14 E becomes -50400 and is the west limit, so the east limit is the smaller number.
    const double s = 50 * 3600.0, n = 51 * 3600.0, e = -16 * 3600.0, w = -14 * 3600.0, inc = 900.0;
    // Nodes, not cells: 1 degree in 0.25 degree steps has 5 rows, 2 degrees have 9 columns, and
    // GS_COUNT is 45.
    const int rows = 5, cols = 9;
    // Eleven records describe the file, from here to MINOR_T, and eleven the sub-grid, from
    // SUB_NAME to GS_COUNT. Adding or dropping a record means changing these counts.
    integer("NUM_OREC", 11);
    integer("NUM_SREC", 11);
    integer("NUM_FILE", 1);
    text("GS_TYPE", "SECONDS");
    text("VERSION", "NTv2.0");
    text("SYSTEM_F", "GRS80");
    text("SYSTEM_T", "GRS80");
    real("MAJOR_F", 6378137.0);
    real("MINOR_F", 6356752.314);
    real("MAJOR_T", 6378137.0);
    real("MINOR_T", 6356752.314);
    text("SUB_NAME", "TEST");
    text("PARENT", "NONE");
    text("CREATED", "20261214");
    text("UPDATED", "20261214");
    real("S_LAT", s);
    real("N_LAT", n);
    real("E_LONG", e);
    real("W_LONG", w);
    real("LAT_INC", inc);
    real("LONG_INC", inc);
    integer("GS_COUNT", rows * cols);
    // Rows run from south to north. Column 0 lies at 16 E and column 8 at -(-57600 + 7200) / 3600
    // = 14 E.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) { // from the east edge westwards
            const double lat = (s + r * inc) / 3600.0, lonEast = -(e + c * inc) / 3600.0;
            // Latitude shift, longitude shift turned positive west, then two accuracies left at
            // zero.
            const float values[4] = {float(FieldLat(lat, lonEast)), float(-FieldLonEast(lat, lonEast)), 0.f, 0.f};
            for (float v : values) {
                char b[4];
                qToLittleEndian(v, b);
                bytes += QByteArray(b, 4);
            }
        }
    bytes += QByteArray("END     ").append(QByteArray(8, '\0'));
    const QString path = aDir.filePath(aName);
    WriteBytes(path, bytes);
    return path;
}

} // namespace

TEST(GridShift, TextGridInterpolatesInsideItsCells)
{
    QTemporaryDir dir;
    // Bmin 0, Lmin 0, Bmax 10, Lmax 20, 2 columns, 1 row: nodes (r, c) hold 10r + c and 100 + 10r + c.
    const QString header = "0\n0 (Bmin)\n10\n20\n2.9 columns\n1\n";
    // Two columns and one row of cells need 3 x 2 = 6 nodes, listed row by row. The header also
    // shows that text after a number is ignored and that a column count of 2.9 is cut to 2.
    const QString file = WriteTextGrids(dir, "test", header, {"0", "1", "2", "10", "11", "12"},
                                        {"100", "101", "102", "110", "111", "112"});
    TGridShift grid(file);
    ASSERT_EQ(grid.GridType(), 1);
    EXPECT_EQ(grid.Cols, 2);
    EXPECT_EQ(grid.Rows, 1);
    struct Case
    {
        double b, l;
        bool inside;
        double dx, dy;
    };
    // At (2.5, 15) the point is a quarter up the row and halfway along the second column: 1.5 on
    // the lower edge, 11.5 on the upper, so 1.5 + 0.25 * 10 = 4. The upper limits 10 and 20
    // already count as outside, while less than one cell below the lower limits is still
    // extrapolated.
    const Case cases[] = {
        {0, 0, true, 0, 100},          {5, 5, true, 0.25 * (0 + 1 + 10 + 11), 100 + 0.25 * (0 + 1 + 10 + 11)},
        {0, 10, true, 1, 101},         {2.5, 15, true, 1.5 + 2.5, 101.5 + 2.5},
        {0, 20, false, 0, 0},          {10, 0, false, 0, 0},
        {0, -5, true, -0.5, 99.5},     {-4.9, 0, true, -4.9, 95.1}, // less than a cell below: extrapolated
        {0, -10.1, false, 0, 0},       {std::nan(""), 1, false, 0, 0},
    };
    for (const Case &c : cases) {
        // A value no node could give, which shows that a refused point leaves both outputs alone.
        double dx = -77, dy = -77;
        EXPECT_EQ(grid.GetShift(c.b, c.l, dx, dy), c.inside) << c.b << " " << c.l;
        EXPECT_NEAR(dx, c.inside ? c.dx : -77, 1e-12) << c.b << " " << c.l;
        EXPECT_NEAR(dy, c.inside ? c.dy : -77, 1e-12) << c.b << " " << c.l;
    }
    double x = 5, y = 5;
    // The shift at (5, 5) is (5.5, 105.5), which carries the point far outside the grid, so the
    // subtraction after it has to fail.
    ASSERT_TRUE(grid.AddShift(x, y));
    EXPECT_DOUBLE_EQ(x, 10.5);
    EXPECT_DOUBLE_EQ(y, 110.5);
    EXPECT_FALSE(grid.SubstractShift(x, y)) << "the shifted point lies past the upper edge";
    x = 2.5;
    y = 15;
    // The shift subtracted is the one read at the given point, here (4, 104); it is not a search
    // for the point that AddShift would have moved here.
    ASSERT_TRUE(grid.SubstractShift(x, y));
    EXPECT_DOUBLE_EQ(x, 2.5 - 4.0);
    EXPECT_DOUBLE_EQ(y, 15 - 104.0);
    double ox = 0, oy = 30;
    EXPECT_FALSE(grid.AddShift(ox, oy));
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 30);
}

TEST(GridShift, TextGridKeepsShiftsAtFullPrecision)
{
    QTemporaryDir dir;
    // Values finer than four decimals, which any rounding while reading would spoil. Four nodes
    // make a single cell, so halves along either side are plain averages.
    const QString file = WriteTextGrids(dir, "fine", "0\n0\n1\n1\n1\n1\n", {"0.00019", "-0.00019", "1.23456789", "0"},
                                        {"0.000012345", "0", "0", "0"});
    TGridShift grid(file);
    double dx = 0, dy = 0;
    ASSERT_TRUE(grid.GetShift(0, 0, dx, dy));
    EXPECT_DOUBLE_EQ(dx, 0.00019);
    EXPECT_DOUBLE_EQ(dy, 0.000012345);
    // Halfway between the first two nodes, 0.00019 and -0.00019 cancel out; the next check goes
    // halfway between the rows instead and averages the first and third values.
    ASSERT_TRUE(grid.GetShift(0, 0.5, dx, dy));
    EXPECT_DOUBLE_EQ(dx, 0.0);
    ASSERT_TRUE(grid.GetShift(0.5, 0, dx, dy));
    EXPECT_DOUBLE_EQ(dx, 0.5 * (0.00019 + 1.23456789));
}

TEST(GridShift, GridKindFollowsTheFileNames)
{
    QTemporaryDir dir;
    const QString header = "0\n0\n1\n1\n1\n1\n";
    // None of the three files has a partner. The first two serve as both components, so dx equals
    // dy, whereas the name ending in lower-case _dx calls for a _dy file and gives no grid without
    // it.
    WriteBytes(dir.filePath("one_dy.grd"), (header + "1\n2\n3\n4\n").toUtf8());
    WriteBytes(dir.filePath("CAPS_DX.GRD"), (header + "5\n6\n7\n8\n").toUtf8());
    WriteBytes(dir.filePath("lonely_dx.grd"), (header + "5\n6\n7\n8\n").toUtf8());
    struct Case
    {
        const char *name;
        int type;
        double dx, dy; // at the origin node
    };
    for (const Case &c : {Case{"one_dy.grd", 1, 1, 1}, Case{"CAPS_DX.GRD", 1, 5, 5}, Case{"lonely_dx.grd", 0, 0, 0},
                          Case{"missing.gsb", 0, 0, 0}, Case{"grid.txt", 0, 0, 0}}) {
        // A grid that cannot be found is no exception here: the type is 0, GetShift returns false
        // and the zeros set below remain.
        TGridShift grid(dir.filePath(c.name));
        EXPECT_EQ(grid.GridType(), c.type) << c.name;
        double dx = 0, dy = 0;
        EXPECT_EQ(grid.GetShift(0, 0, dx, dy), c.type != 0) << c.name;
        EXPECT_EQ(dx, c.dx) << c.name;
        EXPECT_EQ(dy, c.dy) << c.name;
    }
}

TEST(GridShift, BrokenTextGridsAreRefusedNamingFileAndLine)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *content;
        const char *where;
    };
    const Case cases[] = {
        {"0\nBmin?\n1\n1\n1\n1\n1\n2\n3\n4\n", "wiersz 2: brak liczby"},
        {"0\n0\n1\n1\n1\n1\n1\n2\n3\n", "wiersz 10: za mało wartości (3 z 4)"},
        {"0\n0\n1\n1\n1\n1\n1\n2,5\n3\n4\n", "wiersz 8: błędna wartość \"2,5\""},
        {"0\n0\n1\n1\n0\n1\n", "wiersz 5: nieprawidłowy zasięg"},
        {"0\n0\n1\n1\n1e9\n1e9\n", "wiersz 5: nieprawidłowy zasięg"},
        {"0\n0\n0\n1\n1\n1\n1\n2\n3\n4\n", "wiersz 5: nieprawidłowy zasięg"},
    };
    for (const Case &c : cases) {
        const QString dx = dir.filePath("bad_dx.grd");
        QFile::remove(dx);
        QFile::remove(dir.filePath("bad_dy.grd"));
        WriteBytes(dx, c.content);
        // The partner is well formed, so the error can come from the first file alone.
        WriteBytes(dir.filePath("bad_dy.grd"), "0\n0\n1\n1\n1\n1\n1\n2\n3\n4\n");
        try {
            TGridShift grid(dx);
            ADD_FAILURE() << "accepted: " << c.content;
        } catch (const EGridShiftError &e) {
            EXPECT_TRUE(e.Message().contains("bad_dx.grd")) << qPrintable(e.Message());
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.where))) << qPrintable(e.Message());
        }
    }
}

TEST(GridShift, Ntv2GridMadeByTheTestGivesItsInverseShiftAndFailsOutside)
{
    QTemporaryDir dir;
    const QString file = WriteNtv2(dir, "test.gsb");
    TGridShift grid(file);
    ASSERT_EQ(grid.GridType(), 2);
    for (const auto &[lon, lat] : {std::pair{14.3, 50.2}, std::pair{15.55, 50.9}, std::pair{15.0, 50.5}}) {
        // The datum change towards the grid's definition: the point p' with p' + shift(p') = p.
        double pLon = lon, pLat = lat;
        // Solves p' = p - shift(p') by repetition. The field changes by at most half an arc-second
        // per degree, so each pass cuts the error by a factor of thousands and 50 passes are
        // ample. At 15 E, 50.5 N the shifts are 1.45" in latitude and -1.95" in longitude, so p'
        // lies about that far south and east.
        for (int i = 0; i < 50; ++i) {
            const double sLat = FieldLat(pLat, pLon), sLon = FieldLonEast(pLat, pLon);
            pLon = lon - sLon / 3600.0;
            pLat = lat - sLat / 3600.0;
        }
        double dx = 0, dy = 0;
        ASSERT_TRUE(grid.GetShift(lon * Deg, lat * Deg, dx, dy)) << lon << " " << lat;
        // For this grid type dx is the longitude part and dy the latitude part; 1e-10 radians is
        // about 0.6 mm on the ground.
        EXPECT_NEAR(dx, (pLon - lon) * Deg, 1e-10) << lon << " " << lat;
        EXPECT_NEAR(dy, (pLat - lat) * Deg, 1e-10) << lon << " " << lat;
    }
    // The first point is too far east, the second too far north.
    for (const auto &[lon, lat] : {std::pair{20.0, 50.5}, std::pair{15.0, 52.0}}) {
        double x = lon * Deg, y = lat * Deg, dx = 7, dy = 7;
        EXPECT_FALSE(grid.GetShift(x, y, dx, dy)) << "outside the grid: " << lon << " " << lat;
        EXPECT_EQ(dx, 7);
        EXPECT_FALSE(grid.AddShift(x, y));
        EXPECT_EQ(x, lon * Deg);
        EXPECT_EQ(y, lat * Deg);
    }
}

TEST(GridShift, Ntv2GridShippedWithProjAgreesWithCs2cs)
{
    QTemporaryDir dir; // the grid folder holds nothing: BETA2007.gsb comes from PROJ's own folder
    TGridShift grid(dir.filePath("BETA2007.gsb"));
    ASSERT_EQ(grid.GridType(), 2);
    QProcess cs2cs;
    // The source has a zero datum shift and the target names the grid, so cs2cs applies the grid
    // in its inverse direction, the one GetShift is expected to give. Twelve decimals keep
    // rounding far below the tolerance.
    cs2cs.start("cs2cs", {"-f", "%.12f", "+proj=longlat", "+ellps=GRS80", "+towgs84=0,0,0,0,0,0,0", "+no_defs",
                          "+to", "+proj=longlat", "+ellps=GRS80", "+nadgrids=BETA2007.gsb", "+no_defs"});
    ASSERT_TRUE(cs2cs.waitForStarted());
    const std::pair<double, double> points[] = {{10.0, 50.0}, {7.25, 51.5}, {13.4, 52.52}};
    for (const auto &[lon, lat] : points)
        cs2cs.write(QByteArray::number(lon, 'f', 6) + ' ' + QByteArray::number(lat, 'f', 6) + '\n');
    // End of input makes cs2cs flush and exit; without it the wait below would time out.
    cs2cs.closeWriteChannel();
    ASSERT_TRUE(cs2cs.waitForFinished());
    const QList<QByteArray> lines = cs2cs.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Output columns are parted by a tab and spaces, which simplified() reduces to single
        // spaces; the height in the third column is not used.
        const QList<QByteArray> v = lines[i].simplified().split(' ');
        const double lonOut = v[0].toDouble(), latOut = v[1].toDouble(); // C locale: toDouble ignores it
        double dx = 0, dy = 0;
        ASSERT_TRUE(grid.GetShift(points[i].first * Deg, points[i].second * Deg, dx, dy));
        EXPECT_NEAR(dx, (lonOut - points[i].first) * Deg, 1e-10) << i;
        EXPECT_NEAR(dy, (latOut - points[i].second) * Deg, 1e-10) << i;
        // 1e-7 radians is about 0.6 m. Without this, two zero shifts would agree and pass.
        EXPECT_GT(std::hypot(dx, dy), 1e-7) << "BETA2007 moves points by metres";
    }
}
