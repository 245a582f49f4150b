// The built-in systems against reference values computed by PROJ for the corresponding EPSG
// definitions (tests/data/coords/proj_reference.txt, written by make_proj_reference.py beside
// it). Each row: accept, expect, tolerance.
#include "CatalogueTestSupport.h"
#include "DatumSteps.h"
#include "NationalSystems.h"
#include "SimpleCoordinateTransformer.h"
#include "TestSupport.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One reference line cut at blanks. Fields[0] holds the row kind, so the values start at index 1;
// Line is kept for failure messages.
struct TRefRow
{
    int Line = 0;
    QStringList Fields;
    double Num(int i) const
    {
        bool ok = false;
        const double v = Fields.at(i).toDouble(&ok); // QString::toDouble is locale-independent
        EXPECT_TRUE(ok) << "line " << Line << ": " << Fields.at(i).toStdString();
        return v;
    }
    // Rows are cut at blanks, so a system name carries underscores in their place: WGS_84 in the
    // file becomes WGS 84 here.
    QString Name(int i) const { return QString(Fields.at(i)).replace(QLatin1Char('_'), QLatin1Char(' ')); }
};

// Keeps the rows whose first field equals aKind, in file order. A kind that matches nothing gives
// an empty vector, so the callers assert a minimum count before looping; a loop over no rows would
// pass without checking anything.
std::vector<TRefRow> ReadRows(const QString &aKind)
{
    const auto lines = cataloguetest::ReferenceLines(QStringLiteral("coords/proj_reference.txt"));
    EXPECT_FALSE(lines.empty());
    std::vector<TRefRow> rows;
    for (const auto &[line, text] : lines) {
        const QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.at(0) == aKind)
            rows.push_back({line, fields});
    }
    return rows;
}

// Metres between two geographic positions close to each other.
double GeoDistance(double lat1, double lon1, double lat2, double lon2)
{
    // Metres per degree on a sphere, about 111 195. A degree of longitude is shortened by the
    // cosine of the latitude: at 52 degrees it is about 68 460 m. Longitudes are not wrapped at
    // 180, so both points must lie on the same side of it.
    const double m = 6371000.0 * 3.14159265358979323846 / 180.0;
    const double dn = (lat2 - lat1) * m, de = (lon2 - lon1) * m * std::cos(lat1 * 3.14159265358979323846 / 180.0);
    return std::hypot(dn, de);
}

} // namespace

// Every built-in system, forward and inverse, in both evaluations; round trips to 0.1 mm.
TEST(ProjReference, ProjectionsMatchProj)
{
    const auto rows = ReadRows(QStringLiteral("forward"));
    ASSERT_GT(rows.size(), 300u);
    QStringList systems;
    for (const TRefRow &r : rows) {
        const QString name = r.Name(1);
        systems << name;
        // The file gives easting before northing, while the projection functions below take and
        // return northing first.
        const double lat = r.Num(2), lon = r.Num(3), e = r.Num(4), n = r.Num(5), tol = r.Num(6);
        SCOPED_TRACE(QStringLiteral("line %1: %2").arg(r.Line).arg(name).toStdString());
        TSystemParameters p;
        ASSERT_TRUE(GetSystemParameters(name, p));
        const TProjectionKernel kernel(p);

        long double nx, ex;
        GKBLtoXY(p, lat, lon, nx, ex);
        EXPECT_NEAR(static_cast<double>(ex), e, tol);
        EXPECT_NEAR(static_cast<double>(nx), n, tol);
        double nf, ef;
        kernel.BLtoXY(lat, lon, nf, ef);
        EXPECT_NEAR(ef, e, tol);
        EXPECT_NEAR(nf, n, tol);

        long double bx, lx;
        // The inverse starts from the reference plane position, not from the forward result above,
        // so a forward error cannot cancel an inverse one.
        GKXYtoBL(p, n, e, bx, lx);
        EXPECT_LT(GeoDistance(lat, lon, static_cast<double>(bx), static_cast<double>(lx)), tol);
        double bf, lf;
        kernel.XYtoBL(n, e, bf, lf);
        EXPECT_LT(GeoDistance(lat, lon, bf, lf), tol);

        // Round trips, plane -> geographic -> plane.
        double n2, e2;
        // The input is the kernel's own inverse result, so the row's tolerance against PROJ plays
        // no part and one fixed limit serves all systems.
        kernel.BLtoXY(bf, lf, n2, e2);
        EXPECT_NEAR(n2, n, 1e-4);
        EXPECT_NEAR(e2, e, 1e-4);
        GKBLtoXY(p, bx, lx, nx, ex);
        EXPECT_NEAR(static_cast<double>(nx), n, 1e-4);
        EXPECT_NEAR(static_cast<double>(ex), e, 1e-4);
    }
    // A built-in system without a "forward" row fails below, so a new system needs reference rows
    // as well.
    systems.removeDuplicates();
    for (const QString &builtIn : TSimpleCoordinateTransformer::BuiltInNames())
        EXPECT_TRUE(systems.contains(builtIn)) << builtIn.toStdString() << " has no reference rows";
}

TEST(ProjReference, KrovakMatchesProj)
{
    const auto rows = ReadRows(QStringLiteral("krovak"));
    ASSERT_GT(rows.size(), 10u);
    for (const TRefRow &r : rows) {
        SCOPED_TRACE(r.Line);
        const double lat = r.Num(1), lon = r.Num(2), e = r.Num(3), n = r.Num(4), tol = r.Num(5);
        // Krovak East North is (-westing, -southing) without the 5 000 000 offsets.
        long double x, y;
        KrovakBLtoXYUncorrected(lat, lon, x, y);
        EXPECT_NEAR(static_cast<double>(5000000.0L - y), e, tol);
        EXPECT_NEAR(static_cast<double>(5000000.0L - x), n, tol);
        long double b, l;
        // The subtraction undoes itself: a reference northing of -1 100 000 goes in as x = 6 100
        // 000.
        KrovakXYtoBLUncorrected(5000000.0 - n, 5000000.0 - e, b, l);
        EXPECT_LT(GeoDistance(lat, lon, static_cast<double>(b), static_cast<double>(l)), tol);
    }
}

TEST(ProjReference, DatumStepsMatchProj)
{
    const auto rows = ReadRows(QStringLiteral("geo"));
    ASSERT_GT(rows.size(), 20u);
    for (const TRefRow &r : rows) {
        SCOPED_TRACE(r.Line);
        const TEllipsoidName datum = r.Fields.at(1) == QLatin1String("Bessel") ? elpBessel : elpKrasowsky;
        const double lat = r.Num(2), lon = r.Num(3), lat2 = r.Num(4), lon2 = r.Num(5), tol = r.Num(6);
        TEllipsoidData from, wgs;
        InitEllipsoidData(from, datum);
        InitEllipsoidData(wgs, elpWGS84);
        long double X, Y, Z, X1, Y1, Z1, B, L, H;
        BLHtoXYZT<long double>(from, lat, lon, 0, X, Y, Z);
        DatumToWGS84XYZ<long double>(datum, X, Y, Z, X1, Y1, Z1);
        XYZtoBLHT<long double>(wgs, X1, Y1, Z1, B, L, H);
        EXPECT_LT(GeoDistance(lat2, lon2, static_cast<double>(B), static_cast<double>(L)), tol);
        // And back out of the WGS 84 frame.
        BLHtoXYZT<long double>(wgs, lat2, lon2, H, X, Y, Z);
        // H from the forward step went back in with the reference position, because a point at
        // height 0 on the datum's ellipsoid generally has another height above WGS 84.
        WGS84ToDatumXYZ<long double>(datum, X, Y, Z, X1, Y1, Z1);
        XYZtoBLHT<long double>(from, X1, Y1, Z1, B, L, H);
        EXPECT_LT(GeoDistance(lat, lon, static_cast<double>(B), static_cast<double>(L)), tol);
    }
}

// The whole transformer, 1965 corrections off, and its inverse.
TEST(ProjReference, TransformerMatchesProj)
{
    const auto rows = ReadRows(QStringLiteral("transform"));
    ASSERT_GT(rows.size(), 50u);
    for (const TRefRow &r : rows) {
        SCOPED_TRACE(QStringLiteral("line %1").arg(r.Line).toStdString());
        std::shared_ptr<IInvertableCoordinateTransformer> t;
        ASSERT_TRUE(TSimpleCoordinateTransformer::TryCreate(r.Name(1), r.Name(2), t, false));
        // Transform takes and returns easting first, unlike the projection functions.
        const double e = r.Num(3), n = r.Num(4), e2 = r.Num(5), n2 = r.Num(6), tol = r.Num(7);
        double de, dn;
        ASSERT_TRUE(t->Transform(e, n, de, dn));
        EXPECT_NEAR(de, e2, tol);
        EXPECT_NEAR(dn, n2, tol);
        auto inverse = t->Get_InvertedTransformer();
        ASSERT_TRUE(inverse);
        // Starts from the computed target position rather than e2 and n2, so the limit below
        // measures the round trip alone.
        ASSERT_TRUE(inverse->Transform(de, dn, de, dn));
        EXPECT_NEAR(de, e, 1e-4);
        EXPECT_NEAR(dn, n, 1e-4);
    }
}
