// Circles, arcs and ellipses: boxes, lengths and areas against geometry worked out independently
// (dense samples of the curve, the perimeter through the arithmetic-geometric mean), nearest points against a brute-force
// search, rectangle crossing and selections through an entity list.
#include "EntityTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <random>

using namespace entitytest;

namespace {

using entitytest::Pi;

// Dense points of a circular arc from aStart by the signed aSweep.
std::vector<TCadPoint3D> ArcSamples(TCadPoint3D c, double r, double aStart, double aSweep, int n = 20000)
{
    std::vector<TCadPoint3D> out;
    for (int i = 0; i <= n; ++i) {
        const double t = aStart + aSweep * i / n;
        out.push_back(P(c.X + r * std::cos(t), c.Y + r * std::sin(t)));
    }
    return out;
}

// Dense points of an ellipse built from the convention alone: the major axis is the +Y axis
// turned clockwise by the rotation; the minor axis is the major one turned counter-clockwise by
// a right angle. The parameter runs from t0 counter-clockwise by aSpan.
std::vector<TCadPoint3D> EllipseSamples(TCadPoint3D c, double a, double b, double rotation,
                                        double t0, double aSpan, int n = 20000)
{
    // +Y turned clockwise by the rotation.
    const double mx = std::cos(Pi / 2 - rotation), my = std::sin(Pi / 2 - rotation);
    const double nx = -my, ny = mx;
    std::vector<TCadPoint3D> out;
    for (int i = 0; i <= n; ++i) {
        const double t = t0 + aSpan * i / n;
        out.push_back(P(c.X + a * std::cos(t) * mx + b * std::sin(t) * nx,
                        c.Y + a * std::cos(t) * my + b * std::sin(t) * ny));
    }
    return out;
}

void SampleBox(const std::vector<TCadPoint3D> &aPoints, TCadPoint3D &lo, TCadPoint3D &hi)
{
    lo = hi = aPoints.front();
    for (const TCadPoint3D &p : aPoints) {
        lo.X = std::min(lo.X, p.X);
        lo.Y = std::min(lo.Y, p.Y);
        hi.X = std::max(hi.X, p.X);
        hi.Y = std::max(hi.Y, p.Y);
    }
}

double PathLength(const std::vector<TCadPoint3D> &aPoints)
{
    double sum = 0.0;
    for (size_t i = 1; i < aPoints.size(); ++i)
        sum += std::hypot(aPoints[i].X - aPoints[i - 1].X, aPoints[i].Y - aPoints[i - 1].Y);
    return sum;
}

// The perimeter of an ellipse through the arithmetic-geometric mean (Gauss), exact to rounding.
double AgmPerimeter(double a, double b)
{
    double an = a, bn = b, sum = (a * a - b * b) / 2, power = 0.5;
    while (std::fabs(an - bn) > 1e-15 * an) {
        const double cn = (an - bn) / 2;
        const double next = std::sqrt(an * bn);
        an = (an + bn) / 2;
        bn = next;
        power *= 2;
        sum += power * cn * cn;
    }
    return 4 * Pi / (an + bn) * (a * a - sum);
}

double NearestSampleDistance(const std::vector<TCadPoint3D> &aPoints, const TCadPoint3D &aRef)
{
    return DistanceToOutline(aPoints, false, aRef.X, aRef.Y);
}

bool AnySampleInRect(const std::vector<TCadPoint3D> &aPoints, TCadPoint3D lo, TCadPoint3D hi)
{
    for (const TCadPoint3D &p : aPoints)
        if (p.X >= lo.X && p.X <= hi.X && p.Y >= lo.Y && p.Y <= hi.Y)
            return true;
    return false;
}

} // namespace

TEST(CmCurves, KindsInterfacesAndDefaults)
{
    auto circle = std::make_shared<CmCircleEntity>();
    auto arc = std::make_shared<CmArcEntity>();
    auto ellipse = std::make_shared<CmEllipseEntity>();
    auto complex = std::make_shared<CmComplexEntity>();
    EXPECT_EQ(circle->Get_EntityType(), cmeCircle);
    EXPECT_EQ(arc->Get_EntityType(), cmeArc);
    EXPECT_EQ(ellipse->Get_EntityType(), cmeEllipse);
    EXPECT_EQ(complex->Get_EntityType(), cmeComplex);

    std::shared_ptr<ICadModelEntity> asEntity = circle;
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelArea>(asEntity));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(asEntity));
    asEntity = arc;
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelCircleEntity>(asEntity));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelArea>(asEntity));
    asEntity = ellipse;
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelArea>(asEntity));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelRotatedEntity>(asEntity));
    EXPECT_FALSE(std::dynamic_pointer_cast<ICadModelCircleEntity>(asEntity));
    asEntity = complex;
    EXPECT_FALSE(std::dynamic_pointer_cast<ICadModelArea>(asEntity));

    EXPECT_EQ(ellipse->Get_SweepAngle(), 6.283185307179586);
    EXPECT_FALSE(ellipse->IsPartial());
    EXPECT_EQ(arc->Get_SweepAngle(), 0.0);
    EXPECT_EQ(circle->Get_Radius(), 0.0);
    // A circle of radius 0 still has its box: the centre.
    TCadPoint3D lo, hi;
    EXPECT_TRUE(circle->GetBoundingBox(lo, hi));
    // Ellipses and complex entities have no offset.
    EXPECT_FALSE(ellipse->Offset(1.0));
    EXPECT_FALSE(complex->Offset(1.0));
}

TEST(CmCircleEntity, BoxLengthAndAreaAgainstSamples)
{
    struct Case { TCadPoint3D Centre; double Radius; };
    for (const Case &c : {Case{P(0, 0, 3), 5}, Case{P(-12.5, 7.25), 0.75}, Case{P(5e5, 5.6e6), 120}}) {
        auto circle = Circle(c.Centre, c.Radius);
        const auto samples = ArcSamples(c.Centre, c.Radius, 0, 2 * Pi);
        TCadPoint3D lo, hi, slo, shi;
        ASSERT_TRUE(circle->GetBoundingBox(lo, hi));
        SampleBox(samples, slo, shi);
        const double tol = 1e-9 * std::max(1.0, c.Radius) + 1e-7;
        ExpectPoint(lo, slo.X, slo.Y, tol, "min");
        ExpectPoint(hi, shi.X, shi.Y, tol, "max");
        EXPECT_EQ(lo.Z, c.Centre.Z);
        EXPECT_NEAR(circle->Length(), PathLength(samples), 1e-6 * c.Radius);
        // About the origin: far from it the shoelace sum would lose its digits.
        const auto atOrigin = ArcSamples(P(0, 0), c.Radius, 0, 2 * Pi);
        std::vector<TCadPoint3D> ring(atOrigin.begin(), atOrigin.end() - 1);
        EXPECT_NEAR(circle->Area(), std::fabs(CcwArea(ring)), 1e-6 * c.Radius * c.Radius);
    }
    // The box follows changes of the radius (the cache is dropped).
    auto circle = Circle(P(0, 0), 1);
    TCadPoint3D lo, hi;
    circle->GetBoundingBox(lo, hi);
    circle->Set_Radius(3);
    circle->GetBoundingBox(lo, hi);
    ExpectPoint(lo, -3, -3);
    circle->Move(P(1, 1, 0));
    circle->GetBoundingBox(lo, hi);
    ExpectPoint(hi, 4, 4);
}

TEST(CmArcEntity, BoxLengthAndAreaAgainstSamples)
{
    struct Case { double Start, Sweep; };
    const TCadPoint3D c = P(3, -2, 1.5);
    const double r = 4;
    for (const Case &k : {Case{0, Pi / 2}, Case{Pi / 3, Pi}, Case{5.5, 1.5}, Case{1, -2.5},
                          Case{0.2, 2 * Pi - 0.1}, Case{4, -Pi / 8}}) {
        SCOPED_TRACE(testing::Message() << "start " << k.Start << " sweep " << k.Sweep);
        auto arc = Arc(c, r, k.Start, k.Sweep);
        const auto samples = ArcSamples(c, r, k.Start, k.Sweep);
        TCadPoint3D lo, hi, slo, shi;
        ASSERT_TRUE(arc->GetBoundingBox(lo, hi));
        SampleBox(samples, slo, shi);
        ExpectPoint(lo, slo.X, slo.Y, 1e-6, "min");
        ExpectPoint(hi, shi.X, shi.Y, 1e-6, "max");
        EXPECT_EQ(hi.Z, c.Z);
        EXPECT_NEAR(arc->Length(), PathLength(samples), 1e-6);
        // The area is that of the full circle.
        EXPECT_DOUBLE_EQ(arc->Area(), Pi * r * r);
        ExpectPoint(arc->GetStartPoint(), samples.front().X, samples.front().Y, 1e-12, "start");
        ExpectPoint(arc->GetEndPoint(), samples.back().X, samples.back().Y, 1e-12, "end");
        ExpectPoint(arc->GetMidPoint(), samples[samples.size() / 2].X, samples[samples.size() / 2].Y,
                    1e-12, "mid");
    }
}

TEST(CmArcEntity, AnglesRotationScalingOffsetAndCopy)
{
    auto arc = Arc(P(0, 0), 2, -Pi / 2, Pi);
    EXPECT_DOUBLE_EQ(arc->Get_StartAngle(), 3 * Pi / 2);
    EXPECT_NEAR(arc->EndAngle(), Pi / 2, 1e-15);
    arc->Set_SweepAngle(-7.0); // stored unchanged
    EXPECT_EQ(arc->Get_SweepAngle(), -7.0);
    arc->Set_SweepAngle(Pi);

    // Rotating turns the centre about the base point and the start angle with it.
    arc->Rotate(P(1, 0), Pi / 2);
    ExpectPoint(arc->Get_InsertionPoint(), 1, -1);
    EXPECT_NEAR(std::cos(arc->Get_StartAngle()), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(arc->Get_SweepAngle(), Pi);
    ExpectPoint(arc->GetStartPoint(), 3, -1);

    arc->ScaleEntity(P(1, 1), 3);
    ExpectPoint(arc->Get_InsertionPoint(), 1, -5);
    EXPECT_DOUBLE_EQ(arc->Get_Radius(), 6);

    // Offset: a copy of the same class, radius |r + d|, start and sweep kept.
    arc->Set_PolyType(3);
    arc->Set_Handle(QStringLiteral("A1"));
    arc->Set_LayerName(QStringLiteral("L"));
    for (const auto &[distance, radius] : {std::pair{1.5, 7.5}, std::pair{-2.0, 4.0}, std::pair{-10.0, 4.0}}) {
        auto offset = std::dynamic_pointer_cast<CmArcEntity>(arc->Offset(distance));
        ASSERT_TRUE(offset) << distance;
        EXPECT_DOUBLE_EQ(offset->Get_Radius(), radius);
        EXPECT_DOUBLE_EQ(offset->Get_SweepAngle(), Pi);
        EXPECT_EQ(offset->Get_LayerName(), QStringLiteral("L"));
        EXPECT_TRUE(offset->Get_Handle().isEmpty());
        EXPECT_EQ(offset->Get_PolyType(), 3);
    }
    EXPECT_DOUBLE_EQ(arc->Get_Radius(), 6);
    auto disc = Circle(P(0, 0), 2);
    disc->Set_PolyType(4); // a filled circle: its copies and offsets are filled too
    auto circleOffset = disc->Offset(-1);
    ASSERT_TRUE(std::dynamic_pointer_cast<CmCircleEntity>(circleOffset));
    EXPECT_FALSE(std::dynamic_pointer_cast<CmArcEntity>(circleOffset));
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<CmCircleEntity>(circleOffset)->Get_Radius(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<CmCircleEntity>(circleOffset)->Get_PolyType(), 4);
    EXPECT_EQ(std::dynamic_pointer_cast<CmCircleEntity>(disc->CopyOwnedBy(nullptr))->Get_PolyType(), 4);

    // Geometry comes only from the same class.
    EXPECT_THROW(arc->CopyGeometryFromEntity(Circle(P(0, 0), 1)), EInvalidCast);
    EXPECT_THROW(Circle(P(0, 0), 1)->CopyGeometryFromEntity(std::make_shared<CmEllipseEntity>()),
                 EInvalidCast);
}

TEST(CmCircleEntity, NearestPointAgainstBruteForce)
{
    auto circle = Circle(P(1, 1, 7), 2);
    TCadPoint3D result;
    ASSERT_TRUE(circle->GetClosestPoint(P(1, 1), result));
    ExpectPoint(result, 3, 1);
    EXPECT_EQ(result.Z, 7);
    ASSERT_TRUE(circle->GetClosestPoint(P(1, -10), result));
    ExpectPoint(result, 1, -1, 1e-12);

    const auto samples = ArcSamples(P(1, 1), 2, 0, 2 * Pi);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-6, 8);
    for (int i = 0; i < 50; ++i) {
        const TCadPoint3D ref = P(u(rng), u(rng));
        ASSERT_TRUE(circle->GetClosestPoint(ref, result));
        EXPECT_NEAR(ref.Distance2D(result), NearestSampleDistance(samples, ref), 1e-6);
        EXPECT_NEAR(result.Distance2D(P(1, 1)), 2, 1e-12);
    }
    // The centre is the key point.
    PCadPoint3D key = nullptr;
    ASSERT_TRUE(circle->GetClosestKeyPoint(P(5, 5), key));
    ExpectPoint(*key, 1, 1);
}

TEST(CmArcEntity, NearestPointOnArcOrNearerEnd)
{
    auto arc = Arc(P(0, 0), 1, 0, Pi / 2);
    TCadPoint3D result;
    ASSERT_TRUE(arc->GetClosestPoint(P(-1, -0.1), result));
    ExpectPoint(result, 0, 1, 1e-12);
    ASSERT_TRUE(arc->GetClosestPoint(P(2, 2), result));
    ExpectPoint(result, std::sqrt(0.5), std::sqrt(0.5), 1e-12);
    // Equally near both ends: the end point.
    ASSERT_TRUE(arc->GetClosestPoint(P(-1, -1), result));
    ExpectPoint(result, 0, 1, 1e-12);

    for (const auto &[start, sweep] : {std::pair{0.5, 4.0}, std::pair{2.0, -2.5}}) {
        auto other = Arc(P(2, 3), 3, start, sweep);
        const auto samples = ArcSamples(P(2, 3), 3, start, sweep);
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> u(-5, 9);
        for (int i = 0; i < 50; ++i) {
            const TCadPoint3D ref = P(u(rng), u(rng));
            ASSERT_TRUE(other->GetClosestPoint(ref, result));
            EXPECT_NEAR(ref.Distance2D(result), NearestSampleDistance(samples, ref), 1e-6)
                << ref.X << " " << ref.Y;
        }
    }
}

TEST(CmCircleEntity, RectangleCrossing)
{
    auto circle = Circle(P(0, 0), 5);
    struct Case { TCadPoint3D Lo, Hi; bool Crossing; const char *What; };
    const Case cases[] = {
        {P(-1, -1), P(1, 1), false, "inside the circle"},
        {P(4, -1), P(6, 1), true, "over the line"},
        {P(-10, -10), P(10, 10), true, "containing the circle"},
        {P(4, 4), P(6, 6), false, "in the corner of the box, outside the circle"},
        {P(5, -1), P(7, 1), true, "touching at (5, 0)"},
        {P(6, -1), P(7, 1), false, "beside the box"},
        // Every corner lies outside, yet the strip cuts through the circle.
        {P(-6, -1), P(6, 1), true, "a strip across"},
        {P(-1, -8), P(1, 8), true, "a strip along Y"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(circle->IsCrossingRect(c.Lo, c.Hi), c.Crossing) << c.What;
}

TEST(CmArcEntity, RectangleCrossing)
{
    // A flat arc: its box decides, even where the arc itself misses the rectangle.
    auto flat = Arc(P(0, 0), 10, 0, Pi / 8);
    EXPECT_TRUE(flat->IsCrossingRect(P(9.5, 3.0), P(9.6, 3.5)));
    EXPECT_FALSE(flat->IsCrossingRect(P(11, 0), P(12, 1)));

    // A half circle over the X axis.
    auto half = Arc(P(0, 0), 5, 0, Pi);
    EXPECT_TRUE(half->IsCrossingRect(P(-1, 4), P(1, 6)));   // over the top of the arc
    EXPECT_FALSE(half->IsCrossingRect(P(-1, -1), P(1, 1)));  // inside, meets no side
    EXPECT_FALSE(half->IsCrossingRect(P(-1, -6), P(1, -4))); // the missing half: outside the box
    EXPECT_TRUE(half->IsCrossingRect(P(4, -1), P(6, 1)));    // at the start point
}

TEST(CmEllipseEntity, RotationIsTheMajorAxisClockwiseFromY)
{
    auto e = Ellipse(P(0, 0), 2, 1, 0);
    ExpectPoint(e->GetStartPoint(), 0, 2, 1e-12);
    TCadPoint3D lo, hi;
    ASSERT_TRUE(e->GetBoundingBox(lo, hi));
    ExpectPoint(lo, -1, -2, 1e-12);
    ExpectPoint(hi, 1, 2, 1e-12);

    e->Set_Rotation(Pi / 2);
    ExpectPoint(e->GetStartPoint(), 2, 0, 1e-12);
    ASSERT_TRUE(e->GetBoundingBox(lo, hi));
    ExpectPoint(lo, -2, -1, 1e-12);
    ExpectPoint(hi, 2, 1, 1e-12);

    // Rotation 30 degrees: the major axis points along (sin 30, cos 30), right of +Y.
    e->Set_Rotation(Pi / 6);
    ExpectPoint(e->GetStartPoint(), 1, std::sqrt(3.0), 1e-12);
    // The end point lies at parameter start - sweep: from 0 by pi/2 that is -pi/2, the minor
    // axis' end clockwise of the major one.
    e->Set_SweepAngle(Pi / 2);
    ExpectPoint(e->GetEndPoint(), std::cos(Pi / 6), -std::sin(Pi / 6), 1e-12);
    e->Set_StartAngle(-Pi / 2);
    EXPECT_DOUBLE_EQ(e->Get_StartAngle(), 3 * Pi / 2);
}

TEST(CmEllipseEntity, BoxLengthAndAreaAgainstIndependentFormulas)
{
    struct Case { double A, B, Rotation, Start, Sweep, ArcStart, ArcSpan; };
    // ArcStart and ArcSpan: the parameters the curve covers, counter-clockwise.
    const Case cases[] = {
        {2, 1, 0, 0, 2 * Pi, 0, 2 * Pi},
        {5, 3, 0.7, 0, 2 * Pi, 0, 2 * Pi},
        {10, 0.5, 2.9, 0, 0, 0, 2 * Pi}, // a creator's whole ellipse: sweep 0
        {4, 4, 1.0, 0, 2 * Pi, 0, 2 * Pi},
        {6, 2, 0.4, 0, Pi / 2, 0, 3 * Pi / 2},       // sweep s covers 2 pi - s
        {6, 2, 5.0, 1.2, 2.0, 1.2, 2 * Pi - 2.0},
        {3, 1, 2.2, 0.5, -Pi / 3, 0.5, Pi / 3},      // a creator's negative sweep covers -s
    };
    const TCadPoint3D c = P(100, -50, 2);
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "a " << k.A << " b " << k.B << " R " << k.Rotation
                                        << " start " << k.Start << " sweep " << k.Sweep);
        auto e = Ellipse(c, k.A, k.B, k.Rotation, k.Start, k.Sweep);
        const auto whole = EllipseSamples(c, k.A, k.B, k.Rotation, 0, 2 * Pi);
        const auto arc = EllipseSamples(c, k.A, k.B, k.Rotation, k.ArcStart, k.ArcSpan);

        // The box is that of the whole ellipse, for an arc of it too.
        TCadPoint3D lo, hi, slo, shi;
        ASSERT_TRUE(e->GetBoundingBox(lo, hi));
        SampleBox(whole, slo, shi);
        ExpectPoint(lo, slo.X, slo.Y, 1e-6, "min");
        ExpectPoint(hi, shi.X, shi.Y, 1e-6, "max");
        EXPECT_EQ(lo.Z, c.Z);
        EXPECT_TRUE(AnySampleInRect(arc, lo, hi));

        if (k.ArcSpan == 2 * Pi) {
            EXPECT_FALSE(e->IsPartial());
            EXPECT_NEAR(e->Length(), AgmPerimeter(k.A, k.B), 1e-9 * k.A);
        } else {
            EXPECT_TRUE(e->IsPartial());
        }
        EXPECT_NEAR(e->Length(), PathLength(arc), 1e-6 * k.A);
        const auto atOrigin = EllipseSamples(P(0, 0), k.A, k.B, k.Rotation, 0, 2 * Pi);
        std::vector<TCadPoint3D> ring(atOrigin.begin(), atOrigin.end() - 1);
        EXPECT_NEAR(e->Area(), std::fabs(CcwArea(ring)), 1e-6 * k.A * k.B);
        // The curve runs from the start point to the end point.
        ExpectPoint(e->GetStartPoint(), arc.front().X, arc.front().Y, 1e-9, "start");
        ExpectPoint(e->GetEndPoint(), arc.back().X, arc.back().Y, 1e-9, "end");
    }
}

// An elliptic arc from parameter 0 that does not sweep a whole turn is partial; before, any
// ellipse starting at 0 was taken whole and written as a full ellipse.
TEST(CmEllipseEntity, PartialUnlessAWholeTurnFromZero)
{
    struct Case { double Start, Sweep; bool Partial; };
    const Case cases[] = {
        {0, 2 * Pi, false}, {0, 0, false}, {0, -2 * Pi, false}, {0, 2 * Pi - 3e-9, false},
        {0, Pi, true}, {0, -Pi / 2, true}, {0, 2 * Pi - 1e-3, true}, {0, 1e-3, true},
        {0.5, 2 * Pi, true}, {0.5, Pi, true},
        {0, std::numeric_limits<double>::quiet_NaN(), true},
    };
    for (const Case &c : cases) {
        auto e = Ellipse(P(0, 0), 2, 1, 0, c.Start, c.Sweep);
        EXPECT_EQ(e->IsPartial(), c.Partial) << c.Start << " " << c.Sweep;
    }
    auto e = std::make_shared<CmEllipseEntity>();
    e->Set_StartAngle(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(e->IsPartial());
}

// Rotating an ellipse turns its curve with its centre; the rotation, measured clockwise, drops
// by the angle (adding it turned the ellipse the other way).
TEST(CmEllipseEntity, RotateTurnsTheCurveWithTheCentre)
{
    const TCadPoint3D base = P(3, -1);
    for (double angle : {Pi / 4, 1.0, -2.5}) {
        auto e = Ellipse(P(10, 4, 1), 5, 2, 0.3, 0.4, 1.0);
        std::vector<TCadPoint3D> before;
        for (int i = 0; i < 16; ++i)
            before.push_back(e->PointAt(i * Pi / 8));
        e->Rotate(base, angle);
        EXPECT_NEAR(e->Get_Rotation(), std::fmod(0.3 - angle + 4 * Pi, 2 * Pi), 1e-12);
        for (int i = 0; i < 16; ++i) {
            TCadPoint3D expected = before[size_t(i)];
            expected.RotateAround(base, angle);
            ExpectPoint(e->PointAt(i * Pi / 8), expected.X, expected.Y, 1e-9, "turned point");
        }
        // The parameters stay: the arc is the same part of the turned ellipse.
        EXPECT_DOUBLE_EQ(e->Get_StartAngle(), 0.4);
        EXPECT_DOUBLE_EQ(e->Get_SweepAngle(), 1.0);
    }

    auto e = Ellipse(P(1, 1), 2, 1, 0.5);
    e->ScaleEntity(P(0, 0), 2);
    ExpectPoint(e->Get_InsertionPoint(), 2, 2);
    EXPECT_EQ(e->Get_MajorRadius(), 4);
    EXPECT_EQ(e->Get_MinorRadius(), 2);
    EXPECT_EQ(e->Get_Rotation(), 0.5);
    e->Move(P(1, 0, 0));
    ExpectPoint(e->Get_InsertionPoint(), 3, 2);
}

// A crossing test must not miss ellipses: the curve meets the rectangle when some point of it
// lies in the rectangle, which dense samples tell independently.
TEST(CmEllipseEntity, CrossesARectangleWhereTheCurveMeetsIt)
{
    const TCadPoint3D c = P(10, 10);
    struct Shape { double A, B, Rotation, Start, Sweep; };
    const Shape shapes[] = {
        {4, 2, Pi / 6, 0, 2 * Pi},
        {4, 2, Pi / 6, 0, Pi / 2},    // three quarters from parameter 0
        {6, 1, 2.0, 1.0, -1.5},       // a short arc
        {3, 3, 0, 0, 2 * Pi},         // a circle
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> corner(2, 18), size(0.2, 6);
    for (const Shape &s : shapes) {
        auto e = Ellipse(c, s.A, s.B, s.Rotation, s.Start, s.Sweep);
        double start = 0, span = 0;
        e->ParameterRange(start, span);
        const auto samples = EllipseSamples(c, s.A, s.B, s.Rotation, start, span, 40000);
        int crossings = 0;
        for (int i = 0; i < 400; ++i) {
            const TCadPoint3D lo = P(corner(rng), corner(rng));
            const TCadPoint3D hi = P(lo.X + size(rng), lo.Y + size(rng));
            const bool expected = AnySampleInRect(samples, lo, hi);
            crossings += expected;
            EXPECT_EQ(e->IsCrossingRect(lo, hi), expected)
                << "shape a " << s.A << " sweep " << s.Sweep << " rect " << lo.X << " " << lo.Y
                << " " << hi.X << " " << hi.Y;
        }
        EXPECT_GT(crossings, 20);
    }

    auto e = Ellipse(c, 4, 2, 0);
    EXPECT_TRUE(e->IsCrossingRect(P(9, 13), P(11, 15)));   // over the top of the major axis
    EXPECT_FALSE(e->IsCrossingRect(P(9, 9), P(11, 11)));   // inside the ellipse
    EXPECT_TRUE(e->IsCrossingRect(P(0, 0), P(20, 20)));    // containing it
    EXPECT_FALSE(e->IsCrossingRect(P(11.8, 13.5), P(12.5, 14.5))); // box corner, off the curve
    // A half ellipse whose whole box reaches out of the rectangle but whose arc lies in it.
    auto half = Ellipse(c, 4, 2, Pi / 2, 0, Pi); // parameters 0 .. pi: the upper half
    EXPECT_TRUE(half->IsCrossingRect(P(5, 9.5), P(15, 13)));
    EXPECT_FALSE(half->IsCrossingRect(P(5, 6), P(15, 9.5)));

    // A flat ellipse is its major axis.
    auto flat = Ellipse(c, 4, 0, Pi / 2);
    EXPECT_TRUE(flat->IsCrossingRect(P(13, 9), P(15, 11)));
    EXPECT_FALSE(flat->IsCrossingRect(P(12, 10.5), P(13, 11)));
}

TEST(CmEllipseEntity, NearestPointAgainstBruteForce)
{
    const TCadPoint3D c = P(-4, 2, 5);
    struct Shape { double A, B, Rotation, Start, Sweep; };
    for (const Shape &s : {Shape{5, 2, 0.6, 0, 2 * Pi}, Shape{8, 0.5, 4.0, 0, 2 * Pi},
                           Shape{5, 2, 0.6, 1.0, 2.5}, Shape{3, 1, 1.5, 0, -2.0}}) {
        auto e = Ellipse(c, s.A, s.B, s.Rotation, s.Start, s.Sweep);
        double start = 0, span = 0;
        e->ParameterRange(start, span);
        const auto samples = EllipseSamples(c, s.A, s.B, s.Rotation, start, span, 100000);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> u(-12, 8);
        std::vector<TCadPoint3D> refs = {c, P(c.X + 0.1, c.Y)};
        for (int i = 0; i < 60; ++i)
            refs.push_back(P(u(rng), u(rng) + 2));
        for (const TCadPoint3D &ref : refs) {
            TCadPoint3D result;
            ASSERT_TRUE(e->GetClosestPoint(ref, result));
            EXPECT_NEAR(ref.Distance2D(result), NearestSampleDistance(samples, ref), 1e-6)
                << "a " << s.A << " ref " << ref.X << " " << ref.Y;
            // The result lies on the curve.
            EXPECT_LT(NearestSampleDistance(samples, result), 1e-6);
            EXPECT_EQ(result.Z, c.Z);
        }
    }
    // The key point is the centre.
    auto e = Ellipse(c, 5, 2, 0.6);
    PCadPoint3D key = nullptr;
    ASSERT_TRUE(e->GetClosestKeyPoint(P(100, 100), key));
    ExpectPoint(*key, c.X, c.Y);
}

TEST(CmEllipseEntity, CopyKeepsEveryField)
{
    auto e = Ellipse(P(1, 2, 3), 5, 2, 0.6, 1.0, 2.5);
    e->Set_XDeltaCenter(0.25);
    e->Set_YDeltaCenter(-0.5);
    e->Set_Color(3);
    e->Set_Handle(QStringLiteral("E1"));
    auto copy = std::dynamic_pointer_cast<CmEllipseEntity>(e->Copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Get_EntityType(), cmeEllipse);
    EXPECT_EQ(copy->Get_InsertionPoint().Z, 3);
    EXPECT_EQ(copy->Get_MajorRadius(), 5);
    EXPECT_EQ(copy->Get_MinorRadius(), 2);
    EXPECT_EQ(copy->Get_Rotation(), 0.6);
    EXPECT_EQ(copy->Get_StartAngle(), 1.0);
    EXPECT_EQ(copy->Get_SweepAngle(), 2.5);
    EXPECT_EQ(copy->Get_XDeltaCenter(), 0.25);
    EXPECT_EQ(copy->Get_YDeltaCenter(), -0.5);
    EXPECT_EQ(copy->Get_Color(), 3);
    EXPECT_TRUE(copy->Get_Handle().isEmpty());
    EXPECT_THROW(copy->CopyGeometryFromEntity(Circle(P(0, 0), 1)), EInvalidCast);
}

TEST(CmEntities, WindowAndCrossingSelectCurves)
{
    auto doc = TestDocument::Create();
    auto add = [&](const char *handle, const std::shared_ptr<CmEntity> &e) {
        e->Set_Handle(QString::fromLatin1(handle));
        doc->ModelSpace->AddObj(e, true);
    };
    // Rectangle of interest (0, 0) - (10, 10).
    add("circle in", Circle(P(5, 5), 2));
    add("circle across", Circle(P(5, 5), 6));       // every corner outside, the sides cut it
    add("circle around", Circle(P(5, 5), 20));      // the rectangle lies inside it
    add("arc out", Arc(P(5, 11), 3, Pi / 4, Pi / 2)); // above y = 11, its box above 10
    add("arc in", Arc(P(5, 5), 3, 0, Pi));
    add("ellipse in", Ellipse(P(5, 5), 4, 2, Pi / 2));
    add("ellipse across", Ellipse(P(10, 3), 3, 1, 0));
    add("ellipse beside", Ellipse(P(13, 13), 4, 2, Pi / 4)); // box reaches in, curve does not
    add("ellipse arc across", Ellipse(P(-2, 5), 4, 2, Pi / 2, 0, Pi)); // start at (2, 5)

    auto window = doc->AddSelectionSet(QStringLiteral("W"));
    window->Select(cmsmWindow, P(0, 0), P(10, 10));
    EXPECT_EQ(Handles(*window), QStringList({"circle in", "arc in", "ellipse in"}));
    auto crossing = doc->AddSelectionSet(QStringLiteral("C"));
    crossing->Select(cmsmCrossing, P(0, 0), P(10, 10));
    EXPECT_EQ(Handles(*crossing), QStringList({"circle in", "circle across", "arc in", "ellipse in",
                                               "ellipse across", "ellipse arc across"}));
    EXPECT_TRUE(doc->ModelSpace->IsCrossingRect(P(0, 0), P(10, 10)));

    // The nearest entity goes by the curves, not by their centres.
    std::shared_ptr<ICadModelEntity> nearest;
    ASSERT_TRUE(doc->ModelSpace->GetClosestEntity(P(12, 1.5), false, nearest));
    EXPECT_EQ(nearest->Get_Handle(), QStringLiteral("ellipse across"));
}
