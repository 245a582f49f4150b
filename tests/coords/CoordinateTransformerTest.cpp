// The configurable transformer: every mode against cs2cs on the catalogue's own definitions
// (tests/data/coords/xform_reference.txt, written by make_xform_reference.py beside it), the
// side steps of custom parameters, the failures and the warning about approximate operations.
#include "CoordinateTransformer.h"

#include "Corrections1965.h"
#include "ManagerTestSupport.h"
#include "RvxGridShift.h"
#include "SimpleCoordinateTransformer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <complex>
#include <set>
#include <thread>

using namespace cataloguetest;

namespace {

// One line of the reference file. Tol applies to both target coordinates and is in the units of
// the target system; Line serves only to locate a failing case.
struct TRefCase
{
    int Line;
    QString Source, Target;
    double E, N, E2, N2, Tol;
};

// Splits each line at '|' into source, target, E, N, expected E, expected N and tolerance. A line
// with another field count fails the test but is skipped, so the indexing up to f[6] stays in
// range. EXPECT is used because ASSERT needs a function returning void.
std::vector<TRefCase> ReadReference()
{
    std::vector<TRefCase> cases;
    for (const auto &[line, text] : ReferenceLines(QStringLiteral("coords/xform_reference.txt"))) {
        const QStringList f = text.split(QLatin1Char('|'));
        EXPECT_EQ(f.size(), 7) << line;
        if (f.size() != 7)
            continue;
        // QString::toDouble is locale-independent.
        cases.push_back({line, f[0], f[1], f[2].toDouble(), f[3].toDouble(), f[4].toDouble(), f[5].toDouble(),
                         f[6].toDouble()});
    }
    return cases;
}

// A catalogue entry on the ETRS89 / UTM 33N definition with the given custom parameters.
TProjectionData LocalEntry(const QString &aName, const QString &aCustom,
                           const QString &aDef = QStringLiteral("+proj=utm +zone=33 +ellps=GRS80 "
                                                                "+towgs84=0,0,0,0,0,0,0 +units=m +no_defs"))
{
    // Entries made with the default definition differ only in their custom parameters. A
    // transformation between two of them therefore shows the side step alone, with no change of
    // projection mixed in.
    return Entry(aName, true, 0, 0, 0, 1, 1, QStringLiteral("Polska"), aDef, aCustom);
}

// "localtrans" value with n coefficients: forward block, then inverse block.
QString LocalTrans(const std::vector<double> &aForward, const std::vector<double> &aInverse, int n)
{
    // The list begins with 0 and the coefficient count, then come both blocks. Each block holds
    // five normalisation values and n complex pairs, so n = 4 gives 2 + 13 + 13 = 28 values.
    // Seventeen significant digits let each double survive the trip through text.
    QStringList values{QStringLiteral("0"), QString::number(n)};
    for (double v : aForward)
        values << QString::number(v, 'g', 17);
    for (double v : aInverse)
        values << QString::number(v, 'g', 17);
    return QStringLiteral("localtrans=") + values.join(QLatin1Char(','));
}

} // namespace

TEST(CoordinateTransformer, EveryModeAgreesWithCs2csOnTheCatalogueDefinitions)
{
    TScratchCatalogue catalogue;
    const auto cases = ReadReference();
    // Without this an empty or unread reference file would skip the loop; the mode check at the
    // end would then be the only one to notice.
    ASSERT_GE(cases.size(), 10u);
    std::set<int> modes;
    for (const TRefCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("line %1: %2 -> %3").arg(c.Line).arg(c.Source, c.Target).toStdString());
        TCoordinateTransformer t;
        ASSERT_TRUE(t.SetProjections(c.Source, c.Target)) << qPrintable(t.Get_LastError());
        modes.insert(t.Get_TransformationMode());
        double e = 0, n = 0, z = 0;
        // The height 123.25 has an exact binary value, so it can be compared for equality after
        // the call.
        ASSERT_TRUE(t.Transform3D(c.E, c.N, 123.25, e, n, z));
        EXPECT_NEAR(e, c.E2, c.Tol);
        EXPECT_NEAR(n, c.N2, c.Tol);
        EXPECT_EQ(z, 123.25) << "heights pass through";
        EXPECT_TRUE(t.Get_Warning().isEmpty()) << qPrintable(t.Get_Warning());
        // And back through the cached inverse.
        const auto inverse = t.Get_InvertedTransformer();
        ASSERT_TRUE(inverse);
        // Asking twice must return the same object, which shows that the inverse is kept and not
        // built anew.
        EXPECT_EQ(inverse, t.Get_InvertedTransformer());
        double e0 = 0, n0 = 0;
        ASSERT_TRUE(inverse->Transform(e, n, e0, n0));
        // The way back ends in the units of the source, so the tolerance follows them: 1e-8 degree
        // of latitude is about 1 mm, matching the 0.001 m used for projected sources.
        const double back = t.Get_SourceIsLatLon() ? 1e-8 : 0.001;
        EXPECT_NEAR(e0, c.E, back);
        EXPECT_NEAR(n0, c.N, back);
    }
    // Guards the coverage of the reference file: if its cases stopped reaching one of these modes,
    // the coordinate checks alone would still pass. Mode 1 does not occur here and is tested with
    // the built-in pairs.
    EXPECT_EQ(modes, (std::set<int>{2, 3, 4}));
}

TEST(CoordinateTransformer, BuiltInPairsAndEpsgCodes)
{
    TScratchCatalogue catalogue;
    TCoordinateTransformer t;
    ASSERT_TRUE(t.SetProjections("2000/6", "1992"));
    // Mode 1 must give exactly the numbers of TSimpleCoordinateTransformer, hence the equality
    // checks without a tolerance.
    EXPECT_EQ(t.Get_TransformationMode(), 1);
    double e = 0, n = 0, e2 = 0, n2 = 0;
    ASSERT_TRUE(t.Transform(6512345.6, 5800123.4, e, n));
    TSimpleCoordinateTransformer simple;
    ASSERT_TRUE(simple.SetProjections("2000/6", "1992"));
    ASSERT_TRUE(simple.Transform(6512345.6, 5800123.4, e2, n2));
    EXPECT_EQ(e, e2);
    EXPECT_EQ(n, n2);

    // "EPSG:nnnn" names the catalogue system with that code, built-in ones included.
    ASSERT_TRUE(t.SetProjections("EPSG:2177", "epsg:2180"));
    EXPECT_EQ(t.Get_TransformationMode(), 1);
    ASSERT_TRUE(t.Transform(6512345.6, 5800123.4, e2, n2));
    EXPECT_EQ(e, e2);
    ASSERT_TRUE(t.SetProjections("EPSG:32634", "1992"));
    EXPECT_EQ(t.Get_TransformationMode(), 4);
    // The getter returns the name as it was given, not the catalogue name it resolves to.
    EXPECT_EQ(t.Get_SourceProjectionMame(), QStringLiteral("EPSG:32634"));
    // A code absent from the catalogue and a code that is not a number are both refused at
    // configuration, before a point is seen.
    EXPECT_FALSE(t.SetProjections("EPSG:999999", "1992"));
    EXPECT_FALSE(t.SetProjections("EPSG:x", "1992"));
    EXPECT_EQ(TCoordinateTransformer::ResolveSystemName("EPSG:4326"), QStringLiteral("WGS 84"));
}

TEST(CoordinateTransformer, FailuresAreReportedNeverPassedAsResults)
{
    TScratchCatalogue catalogue;
    // The definition is unusable, but the catalogue takes the entry; the failure shows only when
    // SetProjections needs it.
    catalogue.Manager().AddProjection(LocalEntry("Zepsuty", QString(), "+proj=nonsense +units=m"));
    TCoordinateTransformer t;
    // The value -1 marks untouched outputs, so a failing call that wrote to them would be noticed.
    double e = -1, n = -1;
    EXPECT_FALSE(t.Transform(500000, 5800000, e, n)) << "nothing configured";
    EXPECT_EQ(e, -1);

    struct Case
    {
        const char *Source, *Target;
    };
    // An empty source, an unknown target and an unusable definition on either side must end alike:
    // mode 0, an error text, and no transformer from TryCreate.
    for (const Case c : {Case{"", "1992"}, Case{"1992", "Atlantyda"}, Case{"Zepsuty", "WGS 84"},
                         Case{"2000/6", "Zepsuty"}}) {
        EXPECT_FALSE(t.SetProjections(c.Source, c.Target)) << c.Source << " " << c.Target;
        EXPECT_EQ(t.Get_TransformationMode(), 0);
        EXPECT_FALSE(t.Get_LastError().isEmpty());
        EXPECT_FALSE(t.Transform(500000, 5800000, e, n)) << "a failed configuration transforms nothing";
        std::shared_ptr<ICoordinate3DTransformer> created;
        EXPECT_FALSE(TCoordinateTransformer::TryCreate(c.Source, c.Target, created));
        EXPECT_FALSE(created);
    }
    EXPECT_TRUE(catalogue.Messages.join("").contains("nonsense")) << "PROJ's refusal is shown";

    // A point PROJ cannot transform fails and leaves the outputs alone.
    ASSERT_TRUE(t.SetProjections("WGS 84", "WGS 84 / UTM zone 33N"));
    // Latitude 100 lies beyond the pole and the second point has no longitude at all. The outputs
    // are checked after both calls, so neither failure may write to them.
    e = n = -1;
    EXPECT_FALSE(t.Transform(15, 100, e, n));
    EXPECT_FALSE(t.Transform(std::nan(""), 50, e, n));
    EXPECT_EQ(e, -1);
    EXPECT_EQ(n, -1);
}

TEST(CoordinateTransformer, WarnsWhenPROJCanOnlyApproximate)
{
    TScratchCatalogue catalogue;
    // Bessel without datum parameters: PROJ knows no datum shift to WGS 84.
    catalogue.Manager().AddProjection(LocalEntry(
        "Bez parametrów", QString(), "+proj=tmerc +lat_0=0 +lon_0=12 +k=1 +x_0=4500000 +y_0=0 +ellps=bessel +units=m"));
    TCoordinateTransformer t;
    // The warning does not make the configuration fail. SetProjections still returns true, so a
    // caller has to read Get_Warning to learn that results are approximate.
    ASSERT_TRUE(t.SetProjections("Bez parametrów", "WGS 84 / UTM zone 33N"));
    EXPECT_TRUE(t.Get_Warning().contains("przybliżone")) << qPrintable(t.Get_Warning());
    // The same transformer is configured again, so this also checks that the earlier warning is
    // cleared and not carried over.
    ASSERT_TRUE(t.SetProjections("DHDN / 3-degree Gauss-Kruger zone 4", "WGS 84 / UTM zone 33N"));
    EXPECT_TRUE(t.Get_Warning().isEmpty()) << "the same ellipsoid with +towgs84 is shifted";
}

TEST(CoordinateTransformer, LocalTransformationUsesPowersOfTwo)
{
    TScratchCatalogue catalogue;
    // s, x0p, y0p, x0w, y0w, then A0 .. A3 (real, imaginary).
    const std::vector<double> fwd{1e-3, 5500000, 500000, 5500000, 500000, 0.5, -0.25, 1000, 0, 3, -2, 0.5, 0.25};
    // Shares the normalisation values of the forward block but has other polynomial coefficients,
    // so reading the wrong block gives a different point. It is not the mathematical inverse of
    // the forward block, and the test does not try to go back through it.
    const std::vector<double> inv{1e-3, 5500000, 500000, 5500000, 500000, -0.5, 0.25, 1000, 0, -3, 2, 0.25, 0.5};
    const QString value = LocalTrans(fwd, inv, 4);
    EXPECT_EQ(value.count(QLatin1Char(',')) + 1, 28);
    catalogue.Manager().AddProjection(LocalEntry("Lokalny", value));
    catalogue.Manager().AddProjection(LocalEntry("Bazowy", QString()));

    // Computes the polynomial independently of the tested code. Northing is the real part and
    // easting the imaginary part, both reduced to the centre and scaled. The sum is A0 + A1·z +
    // A2·z² + A3·z⁴, and the target centre is added last.
    const auto expected = [](const std::vector<double> &b, double N, double E, double &N2, double &E2) {
        const std::complex<double> z(b[0] * (N - b[1]), b[0] * (E - b[2]));
        std::complex<double> w(b[5], b[6]);
        const int powers[] = {1, 2, 4};
        for (int k = 1; k < 4; ++k)
            w += std::complex<double>(b[5 + 2 * k], b[6 + 2 * k]) * std::pow(z, powers[k - 1]);
        N2 = w.real() + b[3];
        E2 = w.imag() + b[4];
    };
    // With scale 1e-3 this point gives z = 1.2 - 0.7i. The forward block then yields w = 1199.828
    // - 709.266i, so the result is about N 5501199.828, E 499290.734.
    const double E = 499300, N = 5501200;
    double e = 0, n = 0, en = 0, ee = 0;
    TCoordinateTransformer t;
    ASSERT_TRUE(t.SetProjections("Lokalny", "Bazowy"));
    EXPECT_EQ(t.Get_TransformationMode(), 2);
    ASSERT_TRUE(t.Transform(E, N, e, n));
    expected(fwd, N, E, en, ee);
    EXPECT_NEAR(e, ee, 1e-6);
    EXPECT_NEAR(n, en, 1e-6);
    // z³ in place of z⁴ would move the point by decimetres here.
    EXPECT_GT(std::abs(std::pow(std::complex<double>(1.2, -0.7), 3) - std::pow(std::complex<double>(1.2, -0.7), 4)),
              0.1);

    // The target side reads the inverse block.
    ASSERT_TRUE(t.SetProjections("Bazowy", "Lokalny"));
    ASSERT_TRUE(t.Transform(E, N, e, n));
    expected(inv, N, E, en, ee);
    EXPECT_NEAR(e, ee, 1e-6);
    EXPECT_NEAR(n, en, 1e-6);

    // With one value too few or too many the polynomial is off, while kor65 still applies.
    for (int cut : {-1, 1}) {
        // The trailing ";" ties the first replacement to the end of the inverse block. Cutting
        // there leaves 27 values and adding ",7" makes 29, while the declared count stays 4 and
        // still calls for 28.
        QString broken = value + ";kor65=6";
        if (cut < 0)
            broken.replace(QStringLiteral(",0.25,0.5;"), QStringLiteral(",0.25;"));
        else
            broken.replace(QStringLiteral(";kor65"), QStringLiteral(",7;kor65"));
        const QString name = QStringLiteral("Zły %1").arg(cut);
        catalogue.Manager().AddProjection(LocalEntry(name, broken));
        ASSERT_TRUE(t.SetProjections(name, "Bazowy"));
        ASSERT_TRUE(t.Transform(E, N, e, n));
        double kn = N, ke = E;
        // Both entries share one projection, so the expected result is the input with the
        // correction alone. The function takes northing first, unlike Transform, and changes its
        // arguments in place.
        ApplyKor65Correction(kn, ke, 6, true);
        EXPECT_NEAR(e, ke, 1e-6) << cut;
        EXPECT_NEAR(n, kn, 1e-6) << cut;
        // Without this check the comparison would also pass if neither side applied any
        // correction.
        EXPECT_GT(std::hypot(kn - N, ke - E), 0.001) << "the correction moves the point";
    }
}

TEST(CoordinateTransformer, GridShiftSideStepsInProjectedCoordinates)
{
    TScratchCatalogue catalogue;
    // Systems with grids are used from the user's own copy of the catalogue and its grid folder.
    ASSERT_TRUE(catalogue.Manager().PersonalizeProjections(false));
    const QString grids = catalogue.Manager().GetGridShiftFilesPath();
    ASSERT_FALSE(grids.isEmpty());
    ASSERT_TRUE(QDir().mkpath(grids));
    // A uniform shift of (0.5, -0.25) m over the area: first coordinate easting, second northing.
    const QString header = "400000\n5400000\n600000\n5600000\n2\n2\n";
    const QString dx = "5000\n5000\n5000\n5000\n5000\n5000\n5000\n5000\n5000\n";
    const QString dy = "-2500\n-2500\n-2500\n-2500\n-2500\n-2500\n-2500\n-2500\n-2500\n";
    // The catalogue entry names only the _dx file. The _dy file lies beside it under the matching
    // name and carries the second coordinate.
    ASSERT_TRUE(WriteBytes(grids + "/lokalna_dx.grd", (header + dx).toUtf8()));
    ASSERT_TRUE(WriteBytes(grids + "/lokalna_dy.grd", (header + dy).toUtf8()));
    catalogue.Manager().AddProjection(LocalEntry("Siatka", "gridshift=1,lokalna_dx.grd"));
    catalogue.Manager().AddProjection(LocalEntry("Bazowy", QString()));
    catalogue.Manager().AddProjection(LocalEntry("Poza folderem", "gridshift=1,../lokalna_dx.grd"));

    TCoordinateTransformer t;
    double e = 0, n = 0, e2 = 0, n2 = 0;
    ASSERT_TRUE(t.SetProjections("Bazowy", "Siatka")) << qPrintable(t.Get_LastError());
    ASSERT_TRUE(t.Transform(500000, 5500000, e, n));
    TGridShift grid(grids + "/lokalna_dx.grd");
    double sx = 0, sy = 0;
    // The expected shift is read through TGridShift and not written as a constant. The test thus
    // settles where and with which sign the shift is applied, not how the numbers in the file are
    // scaled.
    ASSERT_TRUE(grid.GetShift(500000, 5500000, sx, sy));
    EXPECT_NEAR(e, 500000 + sx, 1e-6);
    EXPECT_NEAR(n, 5500000 + sy, 1e-6);
    // As a target the system has the shift added, as a source it has it taken off. The shift is
    // the same all over the grid, so the way back must restore the point to within rounding.
    ASSERT_TRUE(t.SetProjections("Siatka", "Bazowy"));
    ASSERT_TRUE(t.Transform(e, n, e2, n2));
    EXPECT_NEAR(e2, 500000, 1e-6);
    EXPECT_NEAR(n2, 5500000, 1e-6);
    // Easting 100000 is west of the grid's limit of 400000. The call must fail, since returning
    // the point without its correction would look like a valid result.
    EXPECT_FALSE(t.Transform(100000, 5500000, e2, n2)) << "outside the grid the correction is missing";
    // The name climbs out of the grid folder with "..", and the refusal comes from SetProjections,
    // before any point is transformed.
    EXPECT_FALSE(t.SetProjections("Poza folderem", "Bazowy")) << "a grid outside the grid folder is refused";
}

TEST(CoordinateTransformer, GridShiftSideStepsInGeographicRadians)
{
    TScratchCatalogue catalogue;
    ASSERT_TRUE(catalogue.Manager().PersonalizeProjections(false));
    const QString grids = catalogue.Manager().GetGridShiftFilesPath();
    ASSERT_TRUE(QDir().mkpath(grids));
    // Longitude 14 .. 16 degrees, latitude 51 .. 53 degrees, in radians; shifts of a few metres
    // (5e-7 radians is about 3 m) growing to the east and the north.
    const double d = M_PI / 180;
    const QString header = QStringLiteral("%1\n%2\n%3\n%4\n2\n2\n")
                               .arg(14 * d, 0, 'g', 17)
                               .arg(51 * d, 0, 'g', 17)
                               .arg(16 * d, 0, 'g', 17)
                               .arg(53 * d, 0, 'g', 17);
    QStringList dx, dy;
    // Nine nodes again, but no longer uniform: the first shift grows with the row from 4e-7 to
    // 6e-7, the second with the column from -3e-7 to -1e-7. The correction therefore depends on
    // where the point lies.
    for (int r = 0; r <= 2; ++r)
        for (int c = 0; c <= 2; ++c) {
            dx << QString::number(4e-7 + 1e-7 * r);
            dy << QString::number(-3e-7 + 1e-7 * c);
        }
    ASSERT_TRUE(WriteBytes(grids + "/geo_dx.grd", (header + dx.join('\n') + '\n').toUtf8()));
    ASSERT_TRUE(WriteBytes(grids + "/geo_dy.grd", (header + dy.join('\n') + '\n').toUtf8()));
    catalogue.Manager().AddProjection(LocalEntry("SiatkaGeo", "gridshift=2,geo_dx.grd"));
    catalogue.Manager().AddProjection(LocalEntry("Bazowy", QString()));

    // Expected: to WGS 84, the grid's shift added in radians, back.
    TCoordinateTransformer toGeo, fromGeo, t;
    ASSERT_TRUE(toGeo.SetProjections("Bazowy", "WGS 84"));
    ASSERT_TRUE(fromGeo.SetProjections("WGS 84", "Bazowy"));
    double lon = 0, lat = 0;
    // The intermediate position is longitude then latitude in degrees, while the grid is laid out
    // in radians. This is why the lookup below multiplies by d and the call after it divides by d
    // again.
    ASSERT_TRUE(toGeo.Transform(500000, 5800000, lon, lat));
    TGridShift grid(grids + "/geo_dx.grd");
    double sx = 0, sy = 0;
    ASSERT_TRUE(grid.GetShift(lon * d, lat * d, sx, sy));
    double e = 0, n = 0, e2 = 0, n2 = 0;
    ASSERT_TRUE(fromGeo.Transform((lon * d + sx) / d, (lat * d + sy) / d, e, n));
    // The shift must move the point by more than a metre, well above the 1e-4 m tolerance used
    // below, so a step left out could not pass.
    EXPECT_GT(std::hypot(e - 500000, n - 5800000), 1.0);

    ASSERT_TRUE(t.SetProjections("Bazowy", "SiatkaGeo"));
    ASSERT_TRUE(t.Transform(500000, 5800000, e2, n2));
    EXPECT_NEAR(e2, e, 1e-4);
    EXPECT_NEAR(n2, n, 1e-4);
    // And back: the shift taken off on the source side.
    ASSERT_TRUE(t.SetProjections("SiatkaGeo", "Bazowy"));

    // The input already carries the shift, so the grid is read at a slightly different place than
    // on the way out. The result must still come back to the start within 1e-4 m.
    ASSERT_TRUE(t.Transform(e2, n2, e, n));
    EXPECT_NEAR(e, 500000, 1e-4);
    EXPECT_NEAR(n, 5800000, 1e-4);
    double b = 0, l = 0;
    // LocalToWGS must take the shift off as well: it has to return the position computed from the
    // uncorrected system, not the shifted one. Its arguments run northing, easting and its results
    // latitude, longitude.
    ASSERT_TRUE(t.LocalToWGS(n2, e2, b, l));
    EXPECT_NEAR(b, lat, 1e-9);
    EXPECT_NEAR(l, lon, 1e-9);
}

TEST(CoordinateTransformer, GeographicSystemsTakeAndGiveDegrees)
{
    TScratchCatalogue catalogue;
    TCoordinateTransformer t;
    ASSERT_TRUE(t.SetProjections("WGS 84", "ETRS89 / UTM zone 33N"));
    double b = 0, l = 0, n = 0, e = 0;
    // The argument order is latitude, longitude here, the reverse of Transform, which takes 15.0,
    // 52.0 for the same point further down.
    ASSERT_TRUE(t.LocalToWGS(52.0, 15.0, b, l)) << "a geographic source takes degrees here too";
    EXPECT_NEAR(b, 52.0, 1e-9);
    EXPECT_NEAR(l, 15.0, 1e-9);
    ASSERT_TRUE(t.WGStoLocal(52.0, 15.0, n, e));
    double e2 = 0, n2 = 0;
    ASSERT_TRUE(t.Transform(15.0, 52.0, e2, n2));
    EXPECT_NEAR(e, e2, 1e-6);
    EXPECT_NEAR(n, n2, 1e-6);
    ASSERT_TRUE(t.SetProjections("ETRS89 / UTM zone 33N", "WGS 84"));
    // The same method with a projected source takes metres and still gives degrees, so the units
    // of its input depend on the source while those of its output do not.
    ASSERT_TRUE(t.LocalToWGS(n2, e2, b, l));
    EXPECT_NEAR(b, 52.0, 1e-9);
    EXPECT_NEAR(l, 15.0, 1e-9);
}

TEST(CoordinateTransformer, TryAdjustCoordinatesFindsTheSystemOfAPoint)
{
    TScratchCatalogue catalogue;
    double e = 500000, n = 500000;
    // 1992 is the first enabled system whose rectangle holds (N 500000, E 500000).
    ASSERT_EQ(catalogue.Manager().GetProjectionNameByProjectedNE(n, e), QStringLiteral("1992"));
    ASSERT_TRUE(TCoordinateTransformer::TryAdjustCoordinates(e, n, "1992"));
    EXPECT_NEAR(e, 500000, 1e-6);
    EXPECT_NEAR(n, 500000, 1e-6);
    // e and n are both input and output: they enter as 1992 coordinates and leave in zone 7, whose
    // eastings lie around 7500000. The wide tolerance checks only that the zone is right.
    ASSERT_TRUE(TCoordinateTransformer::TryAdjustCoordinates(e, n, "2000/7"));
    EXPECT_NEAR(e, 7500000, 200000);
    e = -1e9;
    n = 5;
    EXPECT_FALSE(TCoordinateTransformer::TryAdjustCoordinates(e, n, "1992"));
    // When no system holds the point the call fails and the caller's values stay as they were.
    EXPECT_EQ(e, -1e9);
}

TEST(CoordinateTransformer, EachTransformerRunsOnItsOwnThread)
{
    TScratchCatalogue catalogue;
    std::vector<std::shared_ptr<ICoordinate3DTransformer>> transformers(4);
    for (auto &t : transformers)
        ASSERT_TRUE(TCoordinateTransformer::TryCreate("ETRS89 / UTM zone 33N", "S-JTSK / Krovak East North", t));
    double ref_e = 0, ref_n = 0;
    // The reference is computed before any thread starts, so the first transformer is not used
    // from two threads at once.
    ASSERT_TRUE(transformers[0]->Transform(500123.45, 5500321.5, ref_e, ref_n));
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (auto &t : transformers)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                double e = 0, n = 0;
                // Equality is exact because the same input through the same operation must give
                // the same bits. Failures are counted here and checked once after the joins, over
                // 4 × 2000 calls.
                if (!t->Transform(500123.45, 5500321.5, e, n) || e != ref_e || n != ref_n)
                    ++mismatches;
            }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}
