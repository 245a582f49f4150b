// Map-sheet designations; see MapSheets.h.
#include "MapSheets.h"

#include <cmath>

namespace {

// Cuts toward zero, which equals rounding down only for values that are not negative. The sheet
// formulas therefore measure from a south, north or west edge that the point lies beyond.
double Trunc(double v)
{
    return std::trunc(v);
}

// The integer conversion avoids exponent notation: 7500000 as a double would print as 7.5e+06. The
// value must be finite, which GetMapSheetID checks first.
QString Num(double v)
{
    return QString::number(static_cast<qint64>(v));
}

QString Padded(double v, int aWidth)
{
    return QStringLiteral("%1").arg(static_cast<qint64>(v), aWidth, 10, QLatin1Char('0'));
}

// The quarter of a sheet with north edge Nt, west edge Ew, height h and width w: 1 north-west,
// 2 north-east, 3 south-west, 4 south-east. The sheet becomes that quarter.
int Quarter(double &Nt, double &Ew, double &h, double &w, double N, double E)
{
    // Both halves are decided before the edges and sizes change. A point on a middle line goes to
    // the southern or eastern quarter.
    const bool south = Nt - N >= h / 2, east = E - Ew >= w / 2;
    h /= 2;
    w /= 2;
    if (south)
        Nt -= h;
    if (east)
        Ew += w;
    return (south ? 3 : 1) + (east ? 1 : 0);
}

struct TBlock
{
    // Minimums belong to the block, maximums do not. The origins o (west) and m (south) are those
    // of a full 8000 by 5000 m block, even where only a strip is covered: block 1700 starts at
    // 78800 but counts from 72000, so only its last two columns occur.
    double NMin, NMax, EMin, EMax;
    int Base;
    double o, m;
};

// The special blocks of the Gromnik sheets outside the regular three by three blocks.
constexpr TBlock GromnikSpecialBlocks[] = {
    {55000, 56750, 80000, 88000, 1200, 80000, 55000},   {55000, 56750, 88000, 96000, 1500, 88000, 55000},
    {45000, 50000, 78800, 80000, 1700, 72000, 45000},   {50000, 55000, 78800, 80000, 1600, 72000, 50000},
    {40000, 45000, 104000, 104800, 1400, 104000, 40000}, {45000, 50000, 104000, 104800, 1300, 104000, 45000},
    {37500, 40000, 88000, 96000, 900, 88000, 35000},    {37500, 40000, 96000, 104000, 1000, 96000, 35000},
};

bool InGromnikWindow(double N, double E)
{
    return 37500 <= N && N <= 56750 && 78800 <= E && E < 104800;
}

// Gromnik sheets; false when the point lies in no block.
bool GromnikSheet(int Scale, QString &SheetID, double N, double E)
{
    int base = -1;
    double o = 0, m = 0;
    if (40000 <= N && N < 55000 && 80000 <= E && E < 104000) {
        // Blocks are numbered from the north-west. For N = 52300, E = 90100, r = 0 and c = 1 give
        // base 100, with m = 50000 and o = 88000.
        const double r = Trunc(3 * (1 - (N - 40000) / 15000)), c = Trunc(3 * (E - 80000) / 24000);
        base = int(3 * r + c) * 100;
        m = 40000 + 5000 * Trunc((N - 40000) / 5000);
        o = 80000 + 8000 * Trunc((E - 80000) / 8000);
    } else {
        for (const TBlock &b : GromnikSpecialBlocks)
            if (b.NMin <= N && N < b.NMax && b.EMin <= E && E < b.EMax) {
                base = b.Base;
                o = b.o;
                m = b.m;
                break;
            }
    }
    if (base < 0)
        return false;
    // Ten rows counted from the north and ten columns from the west. The example point has row 5
    // and column 2, hence 100 + 50 + 2 + 1 = 153.
    const double number = base + 10 * Trunc(10 * (1 - (N - m) / 5000)) + Trunc(10 * (E - o) / 8000) + 1;
    if (Scale == 1000) {
        SheetID = Num(number);
    } else if (Scale == 500) {
        // p and q are the offsets from the south-west corner of the 1:1000 sheet. In the example p
        // = 300 and q = 500, which gives 153b.
        const double p = N - (m + 500 * Trunc((N - m) / 500));
        const double q = E - (o + 800 * Trunc((E - o) / 800));
        const char letter = p >= 250 ? (q < 400 ? 'a' : 'b') : (q < 400 ? 'c' : 'd');
        SheetID = Num(number) + QLatin1Char(letter);
    }
    // True means that a block was found, even if the scale has no sheets and SheetID stayed empty;
    // the caller then tries no other system.
    return true;
}

bool In2000Area(double N, double E)
{
    return 5200000 < N && N < 6100000 && 5000000 < E && E < 8600000;
}

void Sheet2000(int Scale, QString &SheetID, double N, double E)
{
    // In2000Area limits the easting to seven digits starting with 5 to 8, so its first digit is
    // the zone.
    const QString digit = Num(Trunc(E)).left(1);
    const int z = digit.toInt();
    // Rows of 5 km and columns of 8 km are counted in whole kilometres. N = 5550250, E = 7423400
    // gives row 126 and column 11, so 7.126.11.
    const double row = Trunc((Trunc(N / 1000) - 4920) / 5);
    const double col = Trunc((Trunc((E - z * 1000000.0) / 1000) - 332) / 8);
    QString id = digit + QLatin1Char('.') + Padded(row, 3) + QLatin1Char('.') + Padded(col, 2);
    const double S = 4920000 + 5000 * row, W = z * 1000000.0 + 332000 + 8000 * col;
    if (Scale == 10000) {
        SheetID = id;
        return;
    }
    if (Scale == 5000) {
        // Adding 3 numbers the southern quarters 3 and 4; the northern half subtracts 2 to give 1
        // and 2.
        SheetID = id + QLatin1Char('.') + Num(Trunc(2 * (E - W) / 8000) - 2 * Trunc(2 * (N - S) / 5000) + 3);
        return;
    }
    // The 1:2000 sheets divide the 1:10000 sheet five by five, without the 1:5000 quarter. The
    // southern row starts at 21 and each row further north is 5 less; the point above gets 23.
    id += QLatin1Char('.') + Padded(Trunc(5 * (E - W) / 8000) - 5 * Trunc(5 * (N - S) / 5000) + 21, 2);
    if (Scale == 2000) {
        SheetID = id;
        return;
    }
    const double S2 = S + 1000 * Trunc((N - S) / 1000), W2 = W + 1600 * Trunc((E - W) / 1600);
    id += QLatin1Char('.') + Num(Trunc(2 * (E - W2) / 1600) - 2 * Trunc(2 * (N - S2) / 1000) + 3);
    if (Scale == 1000) {
        SheetID = id;
        return;
    }
    const double S3 = S2 + 500 * Trunc((N - S2) / 500), W3 = W2 + 800 * Trunc((E - W2) / 800);
    id += QLatin1Char('.') + Num(Trunc(2 * (E - W3) / 800) - 2 * Trunc(2 * (N - S3) / 500) + 3);
    if (Scale == 500)
        SheetID = id;
}

struct TZone1965
{
    int Zone;
    // The north-west corner of the zone's sheet grid, from which rows run south and columns east.
    double N0, E0;
    double NMin, NMax, EMin, EMax; ///< the zone's own window; a point must lie strictly inside
};

// In the order they are tried. Zone 5's sheet grid (origin 1 000 000, 128 000) reaches far
// beyond the zone: its window, the zone's own extent, keeps 1992 and GUGiK-80 coordinates of
// northern Poland out of it.
constexpr TZone1965 Zones1965[] = {
    {3, 6160000, 3264000, 5840000, 6160000, 3260000, 3729000},
    {4, 5800000, 3520000, 5423000, 5811000, 3510000, 3879000},
    {2, 6000000, 4352000, 5641000, 5975000, 4430000, 4770000},
    {1, 5680000, 4352000, 5280000, 5666000, 4410000, 4860000},
    {5, 1000000, 128000, 773000, 991000, 191000, 289000},
};

bool InZoneGrid(const TZone1965 &z, double N, double E)
{
    // The limits span ten rows of 40 km and ten columns of 64 km.
    const double t = z.N0 - N, g = E - z.E0;
    return 0 <= t && t <= 400000 && 0 <= g && g <= 640000;
}

bool InZoneWindow(const TZone1965 &z, double N, double E)
{
    return z.NMin < N && N < z.NMax && z.EMin < E && E < z.EMax;
}

// Builds the designation from coarse to fine, with Nt, Ew, h and w following the current sheet. In
// zone 1, N = 5551000, E = 4600500 gives 133 at 1:100000 and 133.224 at 1:10000.
void Sheet1965(int Scale, QString &SheetID, double N, double E, const TZone1965 &z)
{
    const double t = z.N0 - N, g = E - z.E0;
    const double row = Trunc(t / 40000), col = Trunc(g / 64000);
    QString id = Num(z.Zone) + Num(row) + Num(col);
    double Nt = z.N0 - 40000 * row, Ew = z.E0 + 64000 * col, h = 40000, w = 64000;
    // Captures id by reference, so each call publishes the designation as extended so far.
    const auto done = [&](int aScale) {
        if (Scale != aScale)
            return false;
        SheetID = id;
        return true;
    };
    if (done(100000))
        return;
    id += QLatin1Char('.') + Num(Quarter(Nt, Ew, h, w, N, E));
    if (done(50000))
        return;
    id += Num(Quarter(Nt, Ew, h, w, N, E));
    if (done(25000))
        return;
    id += Num(Quarter(Nt, Ew, h, w, N, E));
    if (done(10000))
        return;
    id += QLatin1Char('.');
    // A side branch: Quarter moves the sheet's edges, while the finer scales below must start from
    // the whole 1:10000 sheet.
    if (Scale == 5000) {
        SheetID = id + Num(Quarter(Nt, Ew, h, w, N, E));
        return;
    }
    const double r2 = Trunc((Nt - N) / 1000), c2 = Trunc((E - Ew) / 1600);
    // Numbers 01 to 25 run by rows from the north-west. In the example r2 = 4 and c2 = 0 give 21.
    id += Padded(5 * r2 + c2 + 1, 2);
    Nt -= 1000 * r2;
    Ew += 1600 * c2;
    h = 1000;
    w = 1600;
    if (done(2000))
        return;
    id += Num(Quarter(Nt, Ew, h, w, N, E));
    if (done(1000))
        return;
    SheetID = id + Num(Quarter(Nt, Ew, h, w, N, E));
}

} // namespace

void GetMapSheetID(int Scale, QString &SheetID, double N, double E)
{
    SheetID.clear();
    if (!std::isfinite(N) || !std::isfinite(E))
        return;
    if (InGromnikWindow(N, E) && GromnikSheet(Scale, SheetID, N, E))
        return;
    if (In2000Area(N, E)) {
        Sheet2000(Scale, SheetID, N, E);
        return;
    }
    // The windows of zones 2 and 1 overlap between northings 5641000 and 5666000; zone 2 stands
    // earlier in the table and takes those points.
    for (const TZone1965 &z : Zones1965)
        if (InZoneGrid(z, N, E) && InZoneWindow(z, N, E)) {
            Sheet1965(Scale, SheetID, N, E, z);
            return;
        }
}

void GetMapSheetID(int Scale, QString &SheetID, double N, double E, const QString &aSystemName)
{
    SheetID.clear();
    if (aSystemName.isEmpty()) {
        GetMapSheetID(Scale, SheetID, N, E);
        return;
    }
    if (!std::isfinite(N) || !std::isfinite(E))
        return;
    QString name = aSystemName;
    // Without the suffix "2000/7 ETRF89" has the six characters that the test below expects.
    name.remove(QStringLiteral(" ETRF89"));
    if (name.contains(QLatin1String("Gromnik"))) {
        if (InGromnikWindow(N, E))
            GromnikSheet(Scale, SheetID, N, E);
        return;
    }
    if (name.size() == 6 && name.startsWith(QLatin1String("2000/"))) {
        // The point must lie in the named zone.
        if (In2000Area(N, E) && Num(Trunc(E)).left(1) == name.right(1))
            Sheet2000(Scale, SheetID, N, E);
        return;
    }
    // Only the grid is tested, not the zone's window: the window serves to recognise a zone, and
    // here the name has already chosen it.
    if (name.size() == 6 && name.startsWith(QLatin1String("1965/")))
        for (const TZone1965 &z : Zones1965)
            if (Num(z.Zone) == name.right(1) && InZoneGrid(z, N, E))
                Sheet1965(Scale, SheetID, N, E, z);
}
