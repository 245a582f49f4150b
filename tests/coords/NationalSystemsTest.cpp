// System parameters by name, the two evaluations of the projection formulas, Krovak, and the
// geocentric conversions and datum steps.
#include "Corrections1965.h"
#include "DatumSteps.h"
#include "NationalSystems.h"
#include "SimpleCoordinateTransformer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST(NationalSystems, ParametersByName)
{
    TSystemParameters p;
    // Zone 34 is centred on 34 * 6 - 183 = 21 degrees east.
    ASSERT_TRUE(GetSystemParameters(QStringLiteral("WGS 84 / UTM zone 34N"), p));
    EXPECT_EQ(p.CentralMeridian, 21);
    EXPECT_EQ(p.FalseNorthing, 0);
    EXPECT_EQ(p.Ellipsoid, elpWGS84);
    ASSERT_TRUE(GetSystemParameters(QStringLiteral("WGS 84 / UTM zone 34S"), p));
    EXPECT_EQ(p.FalseNorthing, 10000000);
    // With no hemisphere letter the zone gets the southern false northing, the same as with S.
    ASSERT_TRUE(GetSystemParameters(QStringLiteral("WGS 84 / UTM zone 34"), p));
    EXPECT_EQ(p.FalseNorthing, 10000000);
    // Zones are 1 to 60.
    EXPECT_FALSE(GetSystemParameters(QStringLiteral("WGS 84 / UTM zone 0N"), p));
    EXPECT_FALSE(GetSystemParameters(QStringLiteral("WGS 84 / UTM zone 61N"), p));

    // The ETRF89 suffix selects the ellipsoid, while the plain name 1992 below gets WGS84. The
    // false easting carries the zone number: 7 * 1000000 + 500000.
    ASSERT_TRUE(GetSystemParameters(QStringLiteral("2000/7 ETRF89"), p));
    EXPECT_EQ(p.Ellipsoid, elpETRF89);
    EXPECT_EQ(p.FalseEasting, 7500000);
    ASSERT_TRUE(GetSystemParameters(QStringLiteral("1992"), p));
    EXPECT_EQ(p.Ellipsoid, elpWGS84);
    EXPECT_EQ(p.FalseNorthing, -5300000);

    // An unknown name fails, but the ellipsoid record is still filled for the ellipsoid held.
    TSystemParameters q;
    q.Ellipsoid = elpKrasowsky;
    // The suffix that 2000/7 takes is not accepted on a 1965 name.
    EXPECT_FALSE(GetSystemParameters(QStringLiteral("1965/1 ETRF89"), q));
    EXPECT_EQ(q.EllipsoidData.A, 6378245.0);
}

// The centres of the stereographic systems map to their false northing and easting.
TEST(NationalSystems, StereographicCentres)
{
    // Centres are written as degrees + minutes / 60 + seconds / 3600, so 1965/2 lies at 53°00'07"
    // N, 21°30'10" E.
    struct Case
    {
        const char *Name;
        double Lat, Lon;
    } cases[] = {{"1965/1", 50 + 37.5 / 60, 21 + 5.0 / 60},
                 {"1965/2", 53 + 7.0 / 3600, 21 + 30.0 / 60 + 10.0 / 3600},
                 {"1965/3", 53 + 35.0 / 60, 17 + 30.0 / 3600},
                 {"1965/4", 51 + 40.0 / 60 + 15.0 / 3600, 16 + 40.0 / 60 + 20.0 / 3600},
                 {"GUGiK-80", 52 + 10.0 / 60, 19 + 10.0 / 60}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TSystemParameters p;
        ASSERT_TRUE(GetSystemParameters(QLatin1String(c.Name), p));
        long double n, e;
        GKBLtoXY(p, c.Lat, c.Lon, n, e);
        // At the centre the projected offsets vanish, leaving just the false origin; 1 cm is
        // allowed for the rounding of the centres.
        EXPECT_NEAR(static_cast<double>(n), static_cast<double>(p.FalseNorthing), 0.01);
        EXPECT_NEAR(static_cast<double>(e), static_cast<double>(p.FalseEasting), 0.01);
    }
}

// The fast evaluation equals the term-by-term extended-precision one within 0.1 mm on random
// points over every system, forward and inverse, and whole transformations do too.
TEST(NationalSystems, FastEvaluationEqualsExtended)
{
    // A fixed seed repeats the same points on each run, so a failure can be reproduced.
    std::mt19937_64 rng(1965);
    std::uniform_real_distribution<double> unit(0, 1);
    QStringList names = TSimpleCoordinateTransformer::BuiltInNames();
    names << QStringLiteral("WGS 84 / UTM zone 34N") << QStringLiteral("S-JTSK/05");
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        TSystemParameters p;
        ASSERT_TRUE(GetSystemParameters(name, p));
        const TProjectionKernel kernel(p);
        const bool krovak = p.ProjectionType == ptKrovak;
        // Krovak points are spread around 17 E instead of the record's central meridian, and over
        // 47.8 to 51.1 N instead of 49 to 55 N.
        const double cm = krovak ? 17 : static_cast<double>(p.CentralMeridian);
        // 1992 and GUGiK-80 cover the whole country with one zone and are tried over a wider strip
        // than the zoned systems.
        const double halfWidth = name == QLatin1String("1992") || name == QLatin1String("GUGiK-80") ? 5.2 : 3.2;
        for (int i = 0; i < 2000; ++i) {
            const double lat = krovak ? 47.8 + 3.3 * unit(rng) : 49 + 6 * unit(rng);
            // Turns the 0..1 random number into -1..1, so points fall evenly on both sides of the
            // centre.
            const double lon = cm + halfWidth * (2 * unit(rng) - 1);
            long double nx, ex, bx, lx;
            if (krovak)
                KrovakBLtoXY(lat, lon, nx, ex);
            else
                GKBLtoXY(p, lat, lon, nx, ex);
            double nf, ef;
            kernel.BLtoXY(lat, lon, nf, ef);
            ASSERT_NEAR(nf, static_cast<double>(nx), 1e-4) << lat << " " << lon;
            ASSERT_NEAR(ef, static_cast<double>(ex), 1e-4) << lat << " " << lon;
            if (krovak)
                KrovakXYtoBL(nx, ex, bx, lx);
            else
                GKXYtoBL(p, nx, ex, bx, lx);
            double bf, lf;
            // The inverse starts from the extended result rather than from nf and ef, so an error
            // of the fast forward step cannot hide or add to one here.
            kernel.XYtoBL(static_cast<double>(nx), static_cast<double>(ex), bf, lf);
            // 1e-9 degrees is 0.1 mm.
            ASSERT_NEAR(bf, static_cast<double>(bx), 1e-9);
            ASSERT_NEAR(lf, static_cast<double>(lx), 1e-9);
        }
    }

    const char *pairs[][2] = {{"1992", "2000/6"}, {"1992", "1965/3"}, {"2000/7 ETRF89", "GUGiK-80"}, {"1965/1", "1942/21(6)"},
                              {"1965/5", "2000/6 ETRF89"}};
    for (const auto &pair : pairs) {
        SCOPED_TRACE(pair[0] + std::string(" -> ") + pair[1]);
        // Both transformers get the same pair and differ in the precision switch alone, so any gap
        // between their results comes from the evaluation.
        TSimpleCoordinateTransformer fast, extended;
        ASSERT_TRUE(fast.SetProjections(QLatin1String(pair[0]), QLatin1String(pair[1])));
        ASSERT_TRUE(extended.SetProjections(QLatin1String(pair[0]), QLatin1String(pair[1])));
        extended.Set_ExtendedPrecision(true);
        // Random points around the source system's image of central Poland.
        TSimpleCoordinateTransformer locate;
        // Points are drawn in 1992, easting 300 to 700 km and northing 150 to 750 km, then carried
        // into the source system, so one range serves every pair whatever its false origin.
        locate.SetProjections(QStringLiteral("1992"), QLatin1String(pair[0]));
        for (int i = 0; i < 500; ++i) {
            double e, n, e1, n1, e2, n2;
            locate.Transform(300000 + 400000 * unit(rng), 150000 + 600000 * unit(rng), e, n);
            ASSERT_TRUE(fast.Transform(e, n, e1, n1));
            ASSERT_TRUE(extended.Transform(e, n, e2, n2));
            ASSERT_NEAR(e1, e2, 1e-4);
            ASSERT_NEAR(n1, n2, 1e-4);
        }
    }
}

// Forward Modified Krovak subtracts the S-JTSK/05 correction, so that it and the inverse (which
// adds it) are each other's inverse.
TEST(NationalSystems, ModifiedKrovakForwardAndInverseAgree)
{
    for (double lat = 48.0; lat <= 51.0; lat += 0.5)
        for (double lon = 12.5; lon <= 22.5; lon += 2.5) {
            long double x, y, xr, yr, b, l;
            KrovakBLtoXY(lat, lon, x, y);
            KrovakBLtoXYUncorrected(lat, lon, xr, yr);
            long double c1, c2;
            // The correction is taken at the corrected point x, y, not at xr, yr. The inverse
            // knows nothing but the corrected point, so adding this same correction brings it back
            // to the uncorrected one exactly.
            SJTSK05Correction(x - 5000000, y - 5000000, c1, c2);
            EXPECT_NEAR(static_cast<double>(x), static_cast<double>(xr - c1), 1e-6);
            EXPECT_NEAR(static_cast<double>(y), static_cast<double>(yr - c2), 1e-6);
            // The correction must exceed 1 cm, otherwise the two comparisons above would hold even
            // if it were never applied.
            EXPECT_GT(std::hypot(static_cast<double>(c1), static_cast<double>(c2)), 0.01);
            KrovakXYtoBL(x, y, b, l);
            EXPECT_NEAR(static_cast<double>(b), lat, 1e-10); // 1e-10 degrees: 0.01 mm
            EXPECT_NEAR(static_cast<double>(l), lon, 1e-10);
        }
}

TEST(DatumSteps, RoundTripsAndMagnitudes)
{
    TEllipsoidData wgs;
    InitEllipsoidData(wgs, elpWGS84);
    long double X, Y, Z;
    // This geocentric point is used again for the datum steps below.
    BLHtoXYZT<long double>(wgs, 52.0L, 19.0L, 100.0L, X, Y, Z);
    long double B, L, H;
    XYZtoBLHT<long double>(wgs, X, Y, Z, B, L, H);
    // The factor 57.3 turns 1e-8 radians into degrees, about 6 cm on the ground; the height is
    // held to 0.1 mm.
    EXPECT_NEAR(static_cast<double>(B), 52.0, 1e-8 * 57.3);
    EXPECT_NEAR(static_cast<double>(L), 19.0, 1e-8 * 57.3);
    EXPECT_NEAR(static_cast<double>(H), 100.0, 1e-4);

    struct Case
    {
        TEllipsoidName Datum;
        double MinShift, MaxShift; // size of the step, metres
        // Bessel gets a looser limit because its two directions use slightly different
        // translations, for example 572.213 m one way and 572.203 m the other, as the scale test
        // below shows; going there and back therefore does not cancel to better than about a
        // centimetre.
        double RoundTrip;          // metres
    } cases[] = {{elpKrasowsky, 100, 200, 1e-5}, {elpETRF89, 0.03, 0.1, 1e-5}, {elpBessel, 500, 800, 0.02}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.Datum));
        long double X1, Y1, Z1, X2, Y2, Z2;
        DatumToWGS84XYZ<long double>(c.Datum, X, Y, Z, X1, Y1, Z1);
        // The size of the step is checked as well as the round trip, since a pair of functions
        // that changed nothing would pass the round trip perfectly.
        const double shift = std::sqrt(static_cast<double>((X1 - X) * (X1 - X) + (Y1 - Y) * (Y1 - Y) + (Z1 - Z) * (Z1 - Z)));
        EXPECT_GT(shift, c.MinShift);
        EXPECT_LT(shift, c.MaxShift);
        WGS84ToDatumXYZ<long double>(c.Datum, X1, Y1, Z1, X2, Y2, Z2);
        EXPECT_NEAR(static_cast<double>(X2), static_cast<double>(X), c.RoundTrip);
        EXPECT_NEAR(static_cast<double>(Y2), static_cast<double>(Y), c.RoundTrip);
        EXPECT_NEAR(static_cast<double>(Z2), static_cast<double>(Z), c.RoundTrip);
    }
}

// The S-JTSK step scales by 3.5378 ppm (not 35.378): the length of a geocentric vector grows by
// that factor, the rotation being length-preserving to first order.
TEST(DatumSteps, BesselScaleIsThreePointFiveppm)
{
    const long double X = 3950000, Y = 1200000, Z = 4850000;
    long double X1, Y1, Z1;
    BesselToWGS84XYZ<long double>(X, Y, Z, X1, Y1, Z1);
    // Taking off the translation leaves the scaled and rotated vector, whose length ratio to the
    // input gives the scale. The vector is about 6369 km long, so 3.5378 ppm lengthens it by some
    // 22.5 m, ten times less than 35.378 ppm would.
    X1 -= 572.213L;
    Y1 -= 85.334L;
    Z1 -= 461.94L;
    const long double ratio = std::sqrt((X1 * X1 + Y1 * Y1 + Z1 * Z1) / (X * X + Y * Y + Z * Z));
    EXPECT_NEAR(static_cast<double>(ratio - 1) * 1e6, 3.5378, 1e-3);
    long double X2, Y2, Z2;
    // The opposite step: adding this direction's own translation back to the result leaves the
    // input scaled down, hence the negative ppm. The constants added below must be those of the
    // inverse step, not the forward ones used for the input.
    WGS84ToBesselXYZ<long double>(X + 572.213L, Y + 85.334L, Z + 461.94L, X2, Y2, Z2);
    const long double back = std::sqrt(((X2 + 572.203L) * (X2 + 572.203L) + (Y2 + 85.328L) * (Y2 + 85.328L)
                                        + (Z2 + 461.934L) * (Z2 + 461.934L))
                                       / ((X + 572.213L) * (X + 572.213L) + (Y + 85.334L) * (Y + 85.334L)
                                          + (Z + 461.94L) * (Z + 461.94L)));
    EXPECT_NEAR(static_cast<double>(back - 1) * 1e6, -3.5378, 1e-3);
}
