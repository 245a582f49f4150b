// The rule by which a transformed point counts as placed, on the catalogue transformer that
// convert uses, and the comparison of system names.
#include "CheckedCoordinateTransformer.h"

#include "CoordinateTransformer.h"
#include "ManagerTestSupport.h"
#include "TransformCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Each case gets a fresh checked transformer, whose boolean result must be true exactly when the
// placement is Placed. A placed point is then compared bit for bit with the plain transformer, so
// the check may add a verdict but must not alter the coordinates.
TEST(CheckedCoordinateTransformer, RefusesWhatItCannotPlaceAndAgreesOtherwise)
{
    cataloguetest::TScratchCatalogue catalogue;
    struct Case {
        const char *From, *To;
        double E, N;
        TPlacement Expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The number pairs are easting then northing, and for a geographic source longitude then
    // latitude. That is why latitude 91 and longitude 180.5 fall outside the domain, while 19.5,
    // 52.1 is placed.
    const Case cases[] = {
        {"1992", "2000/7", 500000, 500000, TPlacement::Placed},
        {"EPSG:4326", "1992", 19.5, 52.1, TPlacement::Placed},
        {"WGS 84", "GUGiK-80", 19.1, 52.2, TPlacement::Placed},
        {"1965/3", "1992", 3500000, 5999000, TPlacement::Placed},
        {"1965/1", "2000/7", 4637000, 5467000, TPlacement::Placed},
        {"1965/5", "1992", 237000, 900000, TPlacement::Placed},
        {"EPSG:4326", "1992", 21, 91, TPlacement::OutsideDomain},
        {"EPSG:4326", "1992", 180.5, 52, TPlacement::OutsideDomain},
        {"1992", "2000/7", nan, 500000, TPlacement::OutsideDomain},
        {"1992", "2000/7", 50000000, 50000000, TPlacement::Failed},
        {"1992", "2000/7", 500000, -30000000, TPlacement::NotInvertible},
        {"EPSG:2180", "EPSG:2177", 500000, -30000000, TPlacement::NotInvertible},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.From) + " -> " + c.To + " " + std::to_string(c.E) + " " + std::to_string(c.N));
        TCheckedCoordinateTransformer checked;
        ASSERT_TRUE(checked.SetProjections(QString::fromUtf8(c.From), QString::fromUtf8(c.To))) << qPrintable(checked.Get_LastError());
        double e = -1, n = -1, z = -1;
        EXPECT_EQ(checked.Transform3D(c.E, c.N, 7, e, n, z), c.Expected == TPlacement::Placed);
        EXPECT_EQ(checked.LastPlacement(), c.Expected);
        if (c.Expected != TPlacement::Placed)
            continue;
        EXPECT_EQ(z, 7);
        TCoordinateTransformer plain;
        ASSERT_TRUE(plain.SetProjections(QString::fromUtf8(c.From), QString::fromUtf8(c.To)));
        double pe = 0, pn = 0;
        ASSERT_TRUE(plain.Transform(c.E, c.N, pe, pn));
        EXPECT_EQ(e, pe);
        EXPECT_EQ(n, pn);
        // Its inverse is checked the same way and brings the point back.
        const auto inverse = checked.Get_InvertedTransformer();
        ASSERT_TRUE(inverse);
        double be = 0, bn = 0;
        ASSERT_TRUE(inverse->Transform(e, n, be, bn));
        // The last argument says whether the input is in degrees, and here it is judged from size.
        // This holds because the projected eastings among the placed cases start at 237000, far
        // above 180.
        EXPECT_TRUE(SameInputPoint(c.E, c.N, be, bn, std::abs(c.E) <= 180));
    }
    TCheckedCoordinateTransformer unknown;
    EXPECT_FALSE(unknown.SetProjections(QStringLiteral("1992"), QStringLiteral("Atlantyda")));
    double e = 0, n = 0;
    EXPECT_FALSE(unknown.Transform(500000, 500000, e, n));
}

TEST(CheckedCoordinateTransformer, SameInputPointTolerances)
{
    // The metre tolerance applies to the distance, not to each axis. Offsets of 0.7 mm on both
    // axes make 0.99 mm and pass, while 0.8 mm on both make 1.13 mm and fail, although each is
    // below 1 mm.
    EXPECT_TRUE(SameInputPoint(500000, 500000, 500000.0007, 500000.0007, false));
    EXPECT_FALSE(SameInputPoint(500000, 500000, 500000.0008, 500000.0008, false)) << "1.1 mm";
    // 9e-9 degree of latitude is about 1 mm on the ground, so the degree tolerance is of the same
    // order as the metric one.
    EXPECT_TRUE(SameInputPoint(19, 52, 19 + 9e-9, 52 - 9e-9, true));
    EXPECT_FALSE(SameInputPoint(19, 52, 19, 52 + 2e-8, true));
    // The longitudes differ by 360 as numbers, so a plain subtraction would tell them apart.
    EXPECT_TRUE(SameInputPoint(180, 0, -180, 0, true)) << "one meridian";
    EXPECT_FALSE(SameInputPoint(0, 0, std::numeric_limits<double>::infinity(), 0, false));
}

TEST(CheckedCoordinateTransformer, SystemNamesStandingForOneSystem)
{
    cataloguetest::TScratchCatalogue catalogue;
    struct Case {
        const char *A, *B;
        bool Same;
    };
    // The EPSG prefix matches in either letter case, and two names for one catalogue system count
    // as the same.
    const Case cases[] = {
        {"1992", "1992", true},          {"EPSG:2180", "1992", true}, {"epsg:2180", "1992 ETRF89", true},
        {"2000/6", "EPSG:2177", true},   {"2000/6", "2000/7", false}, {"EPSG:2180", "EPSG:2177", false},
        {"EPSG:4326", "WGS 84", true},   {"GUGiK-80", "1992", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SameCoordinateSystem(QString::fromUtf8(c.A), QString::fromUtf8(c.B)), c.Same) << c.A << " / " << c.B;
}
