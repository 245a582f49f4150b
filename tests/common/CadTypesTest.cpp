// The point record's arithmetic, comparisons and text form, the box record, the linetype record
// and the free point functions.
#include "CadTypes.h"
#include "CadTypesHelpers.h"
#include "CadTypesTools.h"
#include "SysErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;

void ExpectPoint(const TCadPoint3D &p, double x, double y, double z, double tol = 0.0)
{
    if (tol == 0.0) {
        EXPECT_EQ(p.X, x);
        EXPECT_EQ(p.Y, y);
        EXPECT_EQ(p.Z, z);
    } else {
        EXPECT_NEAR(p.X, x, tol);
        EXPECT_NEAR(p.Y, y, tol);
        EXPECT_NEAR(p.Z, z, tol);
    }
}

} // namespace

TEST(CadPoint3D, ArithmeticChainsAndWorksComponentwise)
{
    TCadPoint3D p = CadPoint3D(1, 2, 3);
    p.Add(CadPoint3D(10, 20, 30)).Subtract(CadPoint3D(1, 1, 1)).Add(CadPoint3D(0, 0, 0.5));
    ExpectPoint(p, 10, 21, 32.5);

    p = CadPoint3D(2, 3, 4);
    p.Multiply(CadPoint3D(2, -1, 0.5));
    ExpectPoint(p, 4, -3, 2);
    p.Divide(CadPoint3D(4, 3, -2));
    ExpectPoint(p, 1, -1, -1);
    p.Offset(1, 2, 3);
    ExpectPoint(p, 2, 1, 2);
    p.Scale(-2);
    ExpectPoint(p, -4, -2, -4);
}

TEST(CadPoint3D, DivideByZeroComponentThrowsAfterEarlierComponents)
{
    TCadPoint3D p = CadPoint3D(6, 8, 10);
    EXPECT_THROW(p.Divide(CadPoint3D(2, 0, 5)), EZeroDivide);
    EXPECT_EQ(p.X, 3.0);
    EXPECT_EQ(p.Y, 8.0);
    EXPECT_EQ(p.Z, 10.0);

    TCadPoint3D zero = CadPoint3DZero();
    EXPECT_THROW(zero.Divide(CadPoint3DZero()), EMathError);

    TCadPoint3D big = CadPoint3D(1e300, 1, 1);
    EXPECT_THROW(big.Divide(CadPoint3D(1e-300, 1, 1)), EOverflow);
}

TEST(CadPoint3D, RotationsKeepZAndTurnCounterClockwise)
{
    TCadPoint3D p = CadPoint3D(1, 0, 7);
    p.Rotate(pi / 2);
    ExpectPoint(p, 0, 1, 7, 1e-15);

    TCadPoint3D origin = CadPoint3D(0, 0, 3);
    origin.Rotate(1.234);
    ExpectPoint(origin, 0, 0, 3);

    p = CadPoint3D(1, 0, 5);
    p.RotateAround(CadPoint3D(0, 0, 5), pi / 2);
    ExpectPoint(p, 0, 1, 5, 1e-15);

    p = CadPoint3D(12, 10, 9);
    p.RotateAround(CadPoint3D(10, 10, -100), pi);
    ExpectPoint(p, 8, 10, 9, 1e-12);
}

TEST(CadPoint3D, ScaleAroundScalesZAboutTheBaseToo)
{
    TCadPoint3D p = CadPoint3D(3, 4, 5);
    p.ScaleAround(CadPoint3D(1, 2, 3), 2);
    ExpectPoint(p, 5, 6, 7);
}

TEST(CadPoint3D, AngleToIsNotReducedToFullCircle)
{
    const TCadPoint3D o = CadPoint3DZero();
    EXPECT_DOUBLE_EQ(o.AngleTo(CadPoint3D(0, -1, 0)), -pi / 2);
    EXPECT_DOUBLE_EQ(o.AngleTo(CadPoint3D(-1, 0, 0)), pi);
    EXPECT_DOUBLE_EQ(o.AngleTo(CadPoint3D(1, 1, 9)), pi / 4);
    EXPECT_EQ(o.AngleTo(CadPoint3D(0, 0, 5)), 0.0);
    const TCadPoint3D q = CadPoint3D(-3, -0.0, 0);
    EXPECT_EQ(q.AngleTo(CadPoint3D(-3, 0.0, 0)), 0.0);
}

TEST(CadPoint3D, Distances)
{
    const TCadPoint3D a = CadPoint3D(1, 2, 3);
    const TCadPoint3D b = CadPoint3D(4, 6, 15);
    EXPECT_DOUBLE_EQ(a.Distance2D(b), 5.0);
    EXPECT_DOUBLE_EQ(a.Distance3D(b), 13.0);
}

TEST(CadPoint3D, IsEqualIsExactWhileSameCadPoint3DHasTolerance)
{
    const TCadPoint3D a = CadPoint3D(1, 2, 3);
    const TCadPoint3D b = CadPoint3D(1, 2, 3.0000000001);
    EXPECT_FALSE(a.IsEqual(b));
    EXPECT_TRUE(SameCadPoint3D(a, b));
    EXPECT_TRUE(a.IsEqual(CadPoint3D(1, 2, 3)));
}

TEST(CadPoint3D, SameAsIsStrictlyLess)
{
    const TCadPoint3D a = CadPoint3D(0, 0, 0);
    EXPECT_TRUE(a.SameAs(CadPoint3D(0.5, -0.5, 0.25), 0.75));
    EXPECT_FALSE(a.SameAs(CadPoint3D(0.5, 0, 0), 0.5));
    EXPECT_FALSE(a.SameAs(CadPoint3D(0, 0, -1), 0.5));
    EXPECT_FALSE(a.SameAs(a, 0.0));
}

TEST(CadPoint3D, ZeroOneAndCoordinateAccess)
{
    TCadPoint3D p = CadPoint3D(5, 6, 7);
    EXPECT_FALSE(p.IsZero());
    p.SetOne();
    ExpectPoint(p, 1, 1, 1);
    p.SetZero();
    EXPECT_TRUE(p.IsZero());
    EXPECT_FALSE(CadPoint3D(0, 0, 1e-300).IsZero());

    p = CadPoint3D(5, 6, 7);
    p.SetCoords(1, 2);
    ExpectPoint(p, 1, 2, 7);
    p.SetCoords(1, 2, 3);
    ExpectPoint(p, 1, 2, 3);
    p.SwapXY();
    ExpectPoint(p, 2, 1, 3);

    double x = 0, y = 0, z = 0;
    p.GetXY(x, y);
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(y, 1.0);
    p.GetXYZ(x, y, z);
    EXPECT_EQ(z, 3.0);
}

TEST(CadPointTools, SameXYToleranceTable)
{
    struct Case
    {
        double x1, y1, x2, y2;
        bool same;
    };
    const Case cases[] = {
        {0, 0, 0.0000999, 0, true},
        {0, 0, 0.0001, 0, false},
        {0, 0, 0, -0.0000999, true},
        {0, 0, 0, -0.0001, false},
        {500000.12345, 5600000.5, 500000.12349, 5600000.50009, true},
        {500000.12345, 5600000.5, 500000.12345, 5600000.5002, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SameXY(c.x1, c.y1, c.x2, c.y2), c.same)
            << c.x1 << " " << c.y1 << " / " << c.x2 << " " << c.y2;
        EXPECT_EQ(SameXYZ(c.x1, c.y1, 7, c.x2, c.y2, 7), c.same);
    }
    EXPECT_TRUE(SameCoord(1.0, 1.00009));
    EXPECT_FALSE(SameCoord(1.0, 1.00011));
    // 1.0001 - 1 is a hair below 0.0001 in binary, so it counts as the same position.
    EXPECT_TRUE(SameCoord(1.0, 1.0001));
    EXPECT_FALSE(SameXYZ(0, 0, 0, 0, 0, 0.0001));
}

TEST(CadPointTools, NewCadPoint3DMakesAnIndependentCopy)
{
    TCadPoint3D p = CadPoint3D(1, 2, 3);
    std::unique_ptr<TCadPoint3D> copy = NewCadPoint3D(p);
    p.X = 100;
    ExpectPoint(*copy, 1, 2, 3);
}

TEST(CadRect3D, CornerViewsShareStorage)
{
    TCadRect3D r;
    r.SetTopLeft(CadPoint3D(1, 2, 3));
    r.SetBottomRight(CadPoint3D(4, 5, 6));
    ExpectPoint(r.BottomLeft(), 1, 2, 3);
    ExpectPoint(r.TopRight(), 4, 5, 6);
    r.SetBottomLeft(CadPoint3D(7, 8, 9));
    EXPECT_EQ(r.Left, 7.0);
    EXPECT_EQ(r.Top, 8.0);
    EXPECT_EQ(r.Z1, 9.0);
    ExpectPoint(r.TopLeft(), 7, 8, 9);
    r.SetTopRight(CadPoint3D(-1, -2, -3));
    EXPECT_EQ(r.Right, -1.0);
    EXPECT_EQ(r.Bottom, -2.0);
    EXPECT_EQ(r.Z2, -3.0);
}

TEST(LinetypeDefinition, NameIsCutTo23Characters)
{
    TLDf l;
    l.name = QStringLiteral("KRESKOWA_DŁUGA_Z_KROPKĄ_I_JESZCZE");
    EXPECT_EQ(l.name.Text(), QStringLiteral("KRESKOWA_DŁUGA_Z_KROPKĄ"));
    EXPECT_EQ(l.name.Text().size(), 23);
    l.name = "DASHED";
    EXPECT_EQ(static_cast<const QString &>(l.name), QStringLiteral("DASHED"));

    PLDf heap = new TLDf;
    heap->ElLLst = {{255, 0.0, 50.0}, {254, 0.0, -25.0}};
    FreeLDf(heap);
    FreeLDf(nullptr);
}

TEST(CadPoint3DText, FromTextOrderAndTokenCounts)
{
    struct Case
    {
        const char *text;
        bool xFirst;
        double x, y, z;
    };
    const Case cases[] = {
        {"100 200 5", false, 200, 100, 5},
        {"100 200 5", true, 100, 200, 5},
        {"7", true, 0, 0, 7},
        {"7", false, 0, 0, 7},
        {"", true, 0, 0, 0},
        {"1  2", true, 1, 2, 0},
        {"  1   2   3   4 5", true, 1, 2, 3},
        {"-5.5 1e3 0,25", true, -5.5, 1000, 0.25},
    };
    for (const Case &c : cases) {
        TCadPoint3D p = CadPoint3D(9, 9, 9);
        p.FromText(QString::fromLatin1(c.text), c.xFirst);
        SCOPED_TRACE(c.text);
        ExpectPoint(p, c.x, c.y, c.z);
    }
}

TEST(CadPoint3DText, ToTextUsesInvariantFixedDecimals)
{
    EXPECT_EQ(CadPoint3D(1, 2.5, -0.25).ToText(3), QStringLiteral("1.000 2.500 -0.250"));
    EXPECT_EQ(CadPoint3D(5600123.456789, 7500000.1, 0).ToText(2),
              QStringLiteral("5600123.46 7500000.10 0.00"));
    TCadPoint3D back;
    back.FromText(CadPoint3D(1234.5678, -0.0001, 99).ToText(4), true);
    ExpectPoint(back, 1234.5678, -0.0001, 99);
}
