// The entity creators: a document filled with every entity kind, the active properties that new
// entities take, the sweeps of arcs and ellipses, and the geometry of circles, arcs and ellipses
// checked against formulas and dense sampling that do not use the model's code.
#include "CadModelFakes.h"
#include "EntityTestSupport.h"
#include "CadModelImpl.h"
#include "CadPropertyCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using entitytest::Pi;

using entitytest::P;

// Starts inside out, with the minimum above the maximum, so that the first point added sets all
// four sides. A box with no points stays inside out and cannot match a real one. Only X and Y are
// kept.
struct TBox
{
    double MinX = 1e300, MinY = 1e300, MaxX = -1e300, MaxY = -1e300;
    void Add(double x, double y)
    {
        MinX = std::min(MinX, x);
        MinY = std::min(MinY, y);
        MaxX = std::max(MaxX, x);
        MaxY = std::max(MaxY, y);
    }
};

// Z is not compared. ASSERT_TRUE leaves this helper alone and not the test that called it, so the
// test goes on after an entity without a box.
void ExpectBox(ICadModelEntity &aEntity, const TBox &aExpected, double aTol, const char *aWhat)
{
    TCadPoint3D lo, hi;
    ASSERT_TRUE(aEntity.GetBoundingBox(lo, hi)) << aWhat;
    EXPECT_NEAR(lo.X, aExpected.MinX, aTol) << aWhat;
    EXPECT_NEAR(lo.Y, aExpected.MinY, aTol) << aWhat;
    EXPECT_NEAR(hi.X, aExpected.MaxX, aTol) << aWhat;
    EXPECT_NEAR(hi.Y, aExpected.MaxY, aTol) << aWhat;
}

// Dense sampling of a curve given by a parameter function: its box and its polygon length.
template<typename TPointAt>
void Sample(TPointAt &&aPointAt, double aFrom, double aSpan, TBox &aBox, double &aLength)
{
    // The step must be small enough for the callers' tolerance of 1e-6. For radius 10 and a sweep
    // of 255 degrees it is about 2.2e-5 radians, and the chord then strays from the arc by less
    // than 1e-9.
    constexpr int N = 200000;
    // The length is reset, but the box is only widened, so the caller has to pass a fresh box for
    // each curve.
    aLength = 0;
    double px = 0, py = 0;
    // Runs up to and including N, so that both ends of the curve are sampled; the extreme points
    // of an arc are often its ends. The first point has no predecessor and adds no length.
    for (int i = 0; i <= N; ++i) {
        double x, y;
        aPointAt(aFrom + aSpan * i / N, x, y);
        aBox.Add(x, y);
        if (i > 0)
            aLength += std::hypot(x - px, y - py);
        px = x;
        py = y;
    }
}

// The ellipse convention: the major axis points along (sin R, cos R); parameter t gives
// c + a cos t (sin R, cos R) + b sin t (-cos R, sin R).
void EllipsePoint(const TCadPoint3D &c, double a, double b, double R, double t, double &x, double &y)
{
    // With R = 0 the point for t = 0 is (c.X, c.Y + a) and the one for t = pi/2 is (c.X - b, c.Y),
    // so growing t runs counter-clockwise. With R = pi/2 the major axis lies along +X.
    x = c.X + a * std::cos(t) * std::sin(R) - b * std::sin(t) * std::cos(R);
    y = c.Y + a * std::cos(t) * std::cos(R) + b * std::sin(t) * std::sin(R);
}

std::shared_ptr<CmLinetype> LinetypeWithPattern(ICadModelDocument &aDoc, const QString &aName)
{
    // Add returns a general object, and the pattern can be set only through the model's own
    // linetype class. A null cast would fail at SetDefinition below.
    auto linetype = std::dynamic_pointer_cast<CmLinetype>(aDoc.Get_Linetypes()->Add(aName));
    auto definition = std::make_unique<TLDf>();
    definition->name = aName;
    definition->ElLLst = {{254, 0.0, 100.0}, {255, 0.0, 50.0}};
    // The linetype takes over the definition, and the local pointer is empty from here on.
    linetype->SetDefinition(std::move(definition));
    return linetype;
}

} // namespace

TEST(CadModelCreators, DocumentTakesEveryEntityKindWithTheActiveProperties)
{
    auto doc = CmDocument::Create();
    // A new document is not empty. The counts are fixed here because the rest of the test adds to
    // these tables.
    ASSERT_EQ(doc->Get_Layers()->Get_Count(), 1);
    ASSERT_EQ(doc->Get_Linetypes()->Get_Count(), 3);
    ASSERT_EQ(doc->Get_Blocks()->Get_Count(), 2);

    // The active properties have to be set before the first creator is called, because each entity
    // takes them at the moment it is made.
    doc->SetActiveLayer(QStringLiteral("OBIEKTY"));
    doc->Get_ActiveLayer()->Set_Color(5);
    // Differs from the layer's colour 5, so that the check below can tell the entity's own colour
    // from the layer's.
    doc->Set_ActiveColor(3);
    doc->Set_ActiveLineweight(35);
    auto dashed = LinetypeWithPattern(*doc, QStringLiteral("DASHED"));
    doc->SetActiveLinetype(QStringLiteral("DASHED"));
    doc->SetVariable(QStringLiteral("CELTSCALE"), 2.5);

    // A block whose definition is made by the same creators.
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("ZNAK")));
    // Made after the active properties were set, so this circle inside the block has to carry them
    // as well.
    block->AddCircle(P(0, 0), 0.5);

    auto ms = doc->Get_ModelSpace();
    auto text = ms->AddText(QStringLiteral("Łódź 12/3"), P(10, 20, 1), 1.2);
    auto poly3d = ms->Add3DPoly(TCadPoint3DArray{P(0, 0, 1), P(10, 0, 2), P(10, 10, 3)});
    auto list = std::make_shared<TInterfacedPointList>();
    list->AddPointList(TCadPoint3DArray{P(1, 1), P(2, 2)});
    auto polyFromList = ms->Add3DPoly(list);
    auto polyarc = ms->AddPolyline(TCadPoint3DArray{P(0, 0), P(4, 0), P(4, 3)});
    auto circle = ms->AddCircle(P(100, 200, 5), 7.5);
    auto point = ms->AddPoint(P(-1, -2, -3));
    auto arc = ms->AddArc(P(50, 50), 10, Pi / 3, 7 * Pi / 4);
    auto symbol = ms->InsertBlock(P(30, 40), QStringLiteral("ZNAK"), 2, 2, 1, Pi / 2);
    // The second argument packs the half axes 8 and 3 with the rotation 0.4, and the third packs
    // the start, the end and the sign of the direction.
    auto ellipse = ms->AddEllipse(P(-20, 5), P(8, 3, 0.4), P(0, 2 * Pi, 1), 0.1, 0.2);
    auto complex = std::make_shared<CmComplexEntity>();
    // The complex entity is added before its members are made. A list that leads to no document
    // gives its new entities the class defaults, so members made earlier would miss the active
    // properties.
    ms->AddObj(complex, true);
    complex->Get_Members()->AddCircle(P(0, 0), 1);
    complex->Get_Members()->AddArc(P(0, 0), 2, 0, Pi);
    auto bare = std::make_shared<CmEntity>();
    ms->AddObj(bare, true);

    // The rows must stay in the order in which the entities were added above, since row i is
    // compared with item i of the model space.
    const std::vector<std::pair<std::shared_ptr<ICadModelEntity>, int>> made = {
        {text, cmeText},         {poly3d, cmePolyline}, {polyFromList, cmePolyline}, {polyarc, cmePolyarc},
        {circle, cmeCircle},     {point, cmePoint},     {arc, cmeArc},               {symbol, cmeSymbol},
        {ellipse, cmeEllipse},   {complex, cmeComplex}, {bare, cmeNone}};
    ASSERT_EQ(ms->Get_Count(), int(made.size()));
    const std::shared_ptr<ICadModelDocument> asDoc = doc;
    for (size_t i = 0; i < made.size(); ++i) {
        const auto &[entity, kind] = made[i];
        EXPECT_EQ(ms->Item(int(i)), entity) << "in creation order, item " << i;
        EXPECT_EQ(entity->Get_EntityType(), kind);
        EXPECT_EQ(entity->Get_Document(), asDoc) << "kind " << kind;
        EXPECT_TRUE(entity->Get_Handle().isEmpty()) << "the model gives no handles";
    }

    // The creators gave every new entity the active properties; entities added otherwise keep
    // the defaults of their class.
    std::vector<std::shared_ptr<ICadModelEntity>> created;
    // These two kinds were added through AddObj and not by a creator, so they took no active
    // properties.
    for (const auto &[entity, kind] : made)
        if (kind != cmeComplex && kind != cmeNone)
            created.push_back(entity);
    // The circle in the block and the two members of the complex entity are not in the model space
    // list, but they come from the same creators and must pass the same checks.
    created.push_back(block->Item(0));
    created.push_back(complex->Get_Members()->Item(0));
    created.push_back(complex->Get_Members()->Item(1));
    for (const std::shared_ptr<ICadModelEntity> &entity : created) {
        const int kind = entity->Get_EntityType();
        EXPECT_EQ(entity->Get_LayerName(), QStringLiteral("OBIEKTY")) << kind;
        EXPECT_EQ(entity->GetLayer(), doc->Get_ActiveLayer()) << kind;
        EXPECT_EQ(entity->Get_Color(), 3) << kind;
        EXPECT_EQ(entity->Get_DisplayColor(), 0x00FF00) << kind;
        EXPECT_EQ(entity->Get_Lineweight(), 35) << kind;
        EXPECT_EQ(entity->Get_Linetype(), QStringLiteral("DASHED")) << kind;
        // Compares the pointers: the entity refers to the very definition that the linetype holds.
        EXPECT_EQ(entity->GetLinetypeDefinition(), dashed->GetDefinition()) << kind;
        EXPECT_DOUBLE_EQ(entity->Get_LinetypeScale(), 2.5) << kind;
    }
    EXPECT_EQ(bare->Get_Color(), 0);
    EXPECT_TRUE(bare->Get_LayerName().isEmpty());
    EXPECT_EQ(bare->Get_Linetype(), QStringLiteral("0"));

    // The geometry the creators were given.
    EXPECT_EQ(text->Get_TextString(), QStringLiteral("Łódź 12/3"));
    EXPECT_DOUBLE_EQ(text->Get_Height(), 1.2) << "not the active font height";
    EXPECT_TRUE(text->Get_InsertionPoint().IsEqual(P(10, 20, 1)));
    ASSERT_EQ(poly3d->Get_VertexCount(), 3);
    EXPECT_TRUE(poly3d->Get_Vertex(2).IsEqual(P(10, 10, 3)));
    EXPECT_FALSE(poly3d->Get_Closed());
    EXPECT_EQ(polyFromList->Get_VertexCount(), 2);
    ASSERT_EQ(polyarc->Get_VertexCount(), 3);
    // A polyline made from plain points has bulge 0 at each vertex, so its segments are straight
    // and its length is 4 + 3 = 7.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(polyarc->GetBulge(i), 0.0);
    EXPECT_DOUBLE_EQ(polyarc->Length(), 7.0);
    EXPECT_TRUE(point->Get_InsertionPoint().IsEqual(P(-1, -2, -3)));
    EXPECT_EQ(symbol->Get_Name(), QStringLiteral("ZNAK"));
    EXPECT_EQ(symbol->GetBlock(), block);
    EXPECT_DOUBLE_EQ(symbol->Get_XScale(), 2);
    EXPECT_DOUBLE_EQ(symbol->Get_Rotation(), Pi / 2);
    TBox symbolBox; // the block's circle of radius 0.5, scaled by 2 about the insertion point
    // The insertion point is (30,40) and the scaled radius 0.5 * 2 = 1. The quarter turn changes
    // nothing, because the circle is centred on the block's origin.
    symbolBox.Add(29, 39);
    symbolBox.Add(31, 41);
    ExpectBox(*symbol, symbolBox, 1e-9, "block reference");
    EXPECT_DOUBLE_EQ(ellipse->Get_XDeltaCenter(), 0.1);
    EXPECT_DOUBLE_EQ(ellipse->Get_YDeltaCenter(), 0.2);
    EXPECT_FALSE(ellipse->IsPartial());

    // Circles: box and area.
    TBox circleBox;
    circleBox.Add(92.5, 192.5);
    circleBox.Add(107.5, 207.5);
    ExpectBox(*circle, circleBox, 1e-12, "circle");
    EXPECT_NEAR(std::dynamic_pointer_cast<ICadModelArea>(circle)->Area(), Pi * 7.5 * 7.5, 1e-9);

    // The arc from 60 degrees to 315 degrees counter-clockwise.
    EXPECT_NEAR(arc->Get_SweepAngle(), 7 * Pi / 4 - Pi / 3, 1e-12);
    TBox arcBox;
    double arcLength = 0;
    Sample([](double t, double &x, double &y) { x = 50 + 10 * std::cos(t); y = 50 + 10 * std::sin(t); },
           Pi / 3, 7 * Pi / 4 - Pi / 3, arcBox, arcLength);
    // The arc passes the top, the left and the bottom of its circle but not the right, so the
    // largest x is that of its end: 50 + 10 cos 45 degrees, about 57.07 and not 60.
    ExpectBox(*arc, arcBox, 1e-6, "arc");
    EXPECT_NEAR(std::dynamic_pointer_cast<CmArcEntity>(arc)->Length(), arcLength, 1e-6);

    // The whole ellipse: box from the axis projections, area pi a b, perimeter by Ramanujan.
    const double a = 8, b = 3, R = 0.4;
    TBox ellipseBox;
    // In x the cosine term has amplitude a sin R and the sine term b cos R, and together they
    // reach the root of the sum of squares. For these values hx is about 4.16 and hy about 7.46.
    const double hx = std::sqrt(a * a * std::sin(R) * std::sin(R) + b * b * std::cos(R) * std::cos(R));
    const double hy = std::sqrt(a * a * std::cos(R) * std::cos(R) + b * b * std::sin(R) * std::sin(R));
    // The box is centred on (-20,5) as given; the two centre deltas 0.1 and 0.2 do not shift it.
    ellipseBox.Add(-20 - hx, 5 - hy);
    ellipseBox.Add(-20 + hx, 5 + hy);
    ExpectBox(*ellipse, ellipseBox, 1e-9, "ellipse");
    EXPECT_NEAR(std::dynamic_pointer_cast<ICadModelArea>(ellipse)->Area(), Pi * a * b, 1e-9);
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    const double ramanujan = Pi * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
    // The formula is itself an approximation, so the tolerance is relative. With h about 0.21 its
    // own error is far below one part in a million.
    EXPECT_NEAR(std::dynamic_pointer_cast<CmEllipseEntity>(ellipse)->Length(), ramanujan, 1e-6 * ramanujan);
}

TEST(CadModelCreators, ArcsMatchSampledGeometry)
{
    struct Case
    {
        double Cx, Cy, R, Start, End, Sweep;
    };
    // The sweep is end less start, with a whole turn added when that is negative. From 3 pi/2 to 0
    // the difference is -3 pi/2, which gives pi/2; from pi/4 to -pi/4 it is -pi/2, which gives 3
    // pi/2.
    const Case cases[] = {
        {0, 0, 1, 0, Pi / 2, Pi / 2},
        {5, -3, 2, 3 * Pi / 2, 0, Pi / 2},          // over the zero direction
        {0, 0, 4, Pi / 4, -Pi / 4, 3 * Pi / 2},     // end below start: the long way round
        {1, 1, 3, 2.9, 3.3, 0.4},                   // around 180 degrees
        {-7, 2, 1.5, -Pi / 2 + 0.1, Pi / 2 - 0.1, Pi - 0.2},
    };
    auto doc = CmDocument::Create();
    for (const Case &c : cases) {
        auto arc = doc->Get_ModelSpace()->AddArc(P(c.Cx, c.Cy), c.R, c.Start, c.End);
        EXPECT_NEAR(arc->Get_SweepAngle(), c.Sweep, 1e-12) << c.Start << " " << c.End;
        TBox box;
        double length = 0;
        // Sampled over the sweep written in the table and not the one the arc reports, so a wrong
        // sweep in the model cannot hide in the expected box and length.
        Sample([&c](double t, double &x, double &y) { x = c.Cx + c.R * std::cos(t); y = c.Cy + c.R * std::sin(t); },
               c.Start, c.Sweep, box, length);
        ExpectBox(*arc, box, 1e-6, "arc");
        EXPECT_NEAR(std::dynamic_pointer_cast<CmArcEntity>(arc)->Length(), length, 1e-6);
        // Checks the sampling itself against radius times sweep, without using the arc.
        EXPECT_NEAR(c.R * c.Sweep, length, 1e-6);
        EXPECT_NEAR(arc->GetStartPoint().X, c.Cx + c.R * std::cos(c.Start), 1e-9);
        EXPECT_NEAR(arc->GetEndPoint().Y, c.Cy + c.R * std::sin(c.End), 1e-9);
    }
}

TEST(CadModelCreators, EllipsesMatchFormulasAndSampledArcs)
{
    struct Case
    {
        double A, B, Rotation, Start, End, Sign;
        double Sweep;   // as the creator gives it: start less end into (-pi, pi], by the sign
        bool Partial;
    };
    // The sweep is start less end, times the sign. From 0 to pi/2 it is -pi/2, and with sign -1 it
    // is pi/2. From 0 to pi the value -pi lies just outside the range and becomes pi. From 1 to 1
    // + 3 pi/2 the value -3 pi/2 becomes pi/2. A whole turn comes out as 0.
    const Case cases[] = {
        {5, 3, 0, 0, 2 * Pi, 1, 0, false},
        {6, 2, Pi / 6, 0, Pi / 2, 1, -Pi / 2, true},
        {6, 2, Pi / 6, 0, Pi / 2, -1, Pi / 2, true},
        {4, 4, 1.0, Pi / 2, Pi, 1, -Pi / 2, true},
        {10, 1, 2.5, 0, Pi, 1, Pi, true}, // starts at 0 without a whole turn: partial
        {7, 5, 5.0, 1.0, 1.0 + 3 * Pi / 2, 1, Pi / 2, true},
    };
    auto doc = CmDocument::Create();
    const TCadPoint3D c = P(3, -4, 2);
    for (const Case &k : cases) {
        auto e = doc->Get_ModelSpace()->AddEllipse(c, P(k.A, k.B, k.Rotation), P(k.Start, k.End, k.Sign), 0, 0);
        auto model = std::dynamic_pointer_cast<CmEllipseEntity>(e);
        EXPECT_NEAR(e->Get_SweepAngle(), k.Sweep, 1e-12) << k.Start << " " << k.End << " " << k.Sign;
        EXPECT_EQ(e->IsPartial(), k.Partial) << k.Start << " " << k.End;

        // The box is that of the whole ellipse, also for an arc of it.
        TBox whole;
        double perimeter = 0;
        // Samples the full turn even when the entity is an arc, because the box and the area are
        // those of the whole ellipse.
        Sample([&](double t, double &x, double &y) { EllipsePoint(c, k.A, k.B, k.Rotation, t, x, y); }, 0, 2 * Pi,
               whole, perimeter);
        ExpectBox(*e, whole, 1e-6, "ellipse");
        EXPECT_NEAR(std::dynamic_pointer_cast<ICadModelArea>(e)->Area(), Pi * k.A * k.B, 1e-9);

        // The arc runs counter-clockwise from the start parameter to start less sweep.
        double span = std::fmod(-k.Sweep, 2 * Pi);
        // fmod keeps the sign of its first operand, so a positive sweep leaves a negative span
        // that needs a whole turn added. The last case has sweep pi/2, which gives -pi/2 and then
        // 3 pi/2, the distance from its start to its end.
        if (span <= 0)
            span += 2 * Pi;
        TBox arcBox;
        double arcLength = 0;
        Sample([&](double t, double &x, double &y) { EllipsePoint(c, k.A, k.B, k.Rotation, t, x, y); }, k.Start,
               k.Partial ? span : 2 * Pi, arcBox, arcLength);
        EXPECT_NEAR(model->Length(), arcLength, 1e-6 * arcLength) << k.Start << " " << k.End;
        double sx, sy;
        EllipsePoint(c, k.A, k.B, k.Rotation, k.Start, sx, sy);
        EXPECT_NEAR(e->GetStartPoint().X, sx, 1e-9);
        EXPECT_NEAR(e->GetStartPoint().Y, sy, 1e-9);
        // With sign -1 the arc from 0 has sweep pi/2 and so runs on to 3 pi/2, which is not the
        // end parameter pi/2 it was given. The end point is therefore compared for the positive
        // sign only.
        if (k.Sign > 0) {
            double ex, ey;
            EllipsePoint(c, k.A, k.B, k.Rotation, k.End, ex, ey);
            EXPECT_NEAR(e->GetEndPoint().X, ex, 1e-9) << "the end parameter as given";
            EXPECT_NEAR(e->GetEndPoint().Y, ey, 1e-9);
        }
    }
}

TEST(CadModelCreators, ArcAndEllipseSweepEdgeCases)
{
    auto ms = std::make_shared<CmEntities>();
    EXPECT_NEAR(ms->AddArc(P(0, 0), 1, 3 * Pi / 2, 0)->Get_SweepAngle(), Pi / 2, 1e-12);
    // Equal angles make an arc of no extent, not a full circle, and the result is exactly 0.
    EXPECT_EQ(ms->AddArc(P(0, 0), 1, 1.25, 1.25)->Get_SweepAngle(), 0.0);
    EXPECT_NEAR(ms->AddEllipse(P(0, 0), P(2, 1, 0), P(0, Pi / 2, 1), 0, 0)->Get_SweepAngle(), -Pi / 2, 1e-12);
    EXPECT_NEAR(ms->AddEllipse(P(0, 0), P(2, 1, 0), P(0, Pi / 2, -1), 0, 0)->Get_SweepAngle(), Pi / 2, 1e-12);
    auto full = ms->AddEllipse(P(0, 0), P(2, 1, 0), P(0, 2 * Pi, 1), 0, 0);
    // A whole ellipse also reports sweep 0, so the sweep alone cannot tell it from an empty arc;
    // IsPartial has to be asked.
    EXPECT_EQ(full->Get_SweepAngle(), 0.0);
    EXPECT_FALSE(full->IsPartial());
    // A degenerate circle is still made and added.
    auto dot = ms->AddCircle(P(1, 1), 0);
    EXPECT_EQ(ms->IndexOf(dot), ms->Get_Count() - 1);
}

TEST(CadModelCreators, EllipseCrossingARectangleIsSelectedByCrossing)
{
    auto doc = CmDocument::Create();
    // A long ellipse along +X (rotation pi/2 points the major axis along X).
    auto ellipse = doc->Get_ModelSpace()->AddEllipse(P(0, 0), P(10, 2, Pi / 2), P(0, 2 * Pi, 1), 0, 0);
    // The curve leaves this rectangle through its top and bottom edges at x = 10 * sqrt(0.75),
    // about 8.66, and reaches its tip at x = 10 within it.
    EXPECT_TRUE(ellipse->IsCrossingRect(P(8, -1), P(12, 1)));
    // The boxes of the two overlap, so a test by box would say yes. At the corner (3,0.5) the
    // ellipse equation gives 0.09 + 0.0625, well below 1, so the curve itself stays clear.
    EXPECT_FALSE(ellipse->IsCrossingRect(P(-3, -0.5), P(3, 0.5))) << "inside the ellipse, touching nothing";
    // The set has to come from the document's table, because a set without a document selects
    // nothing.
    auto set = std::dynamic_pointer_cast<ICadModelSelectionSet>(doc->Get_SelectionSets()->Add(QStringLiteral("S")));
    set->Select(cmsmCrossing, P(8, -1), P(12, 1));
    ASSERT_EQ(set->Get_Count(), 1);
    EXPECT_EQ(set->Item(0), std::dynamic_pointer_cast<ICadModelEntity>(ellipse));
}

TEST(CadModelCreators, FreeListsKeepTheClassDefaults)
{
    // With no document there are no active properties to take, so what the creators make keeps the
    // values its class starts with.
    auto list = std::make_shared<CmEntities>();
    auto circle = list->AddCircle(P(0, 0), 1);
    // An ordinary list becomes the owner of what it creates, unlike the selection set below.
    EXPECT_EQ(circle->Get_Owner(), std::static_pointer_cast<ICadModelInterface>(list));
    EXPECT_EQ(circle->Get_Document(), nullptr);
    EXPECT_EQ(circle->Get_Color(), 0);
    EXPECT_EQ(circle->Get_DisplayColor(), 0);
    EXPECT_TRUE(circle->Get_LayerName().isEmpty());
    EXPECT_EQ(circle->Get_Linetype(), QStringLiteral("0"));
    EXPECT_EQ(circle->Get_Lineweight(), 0);

    // A free selection set lists what it makes without owning it.
    auto set = std::make_shared<CmSelectionSet>();
    auto text = set->AddText(QStringLiteral("a"), P(0, 0), 2);
    EXPECT_EQ(text->Get_Owner(), nullptr);
    EXPECT_EQ(set->Get_Count(), 1);
    EXPECT_EQ(set->Item(0), std::dynamic_pointer_cast<ICadModelEntity>(text));

    // An absent point list makes an empty polyline.
    EXPECT_EQ(list->Add3DPoly(std::shared_ptr<IPoint3DList>())->Get_VertexCount(), 0);
}

TEST(CadModelCreators, SelectionSetOfADocumentGivesActivePropertiesWithoutOwning)
{
    auto doc = CmDocument::Create();
    doc->SetActiveLayer(QStringLiteral("W"));
    // Giving the active colour as a display colour leaves no colour index, and the new entity
    // shows this as -1.
    doc->Set_ActiveDisplayColor(0x123456);
    auto set = std::dynamic_pointer_cast<ICadModelSelectionSet>(doc->Get_SelectionSets()->Add(QStringLiteral("S")));
    // The set reaches the active properties through its document, but as with a free set the new
    // entity gets no owner.
    auto point = set->AddPoint(P(1, 1));
    EXPECT_EQ(point->Get_Owner(), nullptr);
    EXPECT_EQ(point->Get_LayerName(), QStringLiteral("W"));
    EXPECT_EQ(point->Get_Color(), -1) << "the colour is given by the display colour alone";
    EXPECT_EQ(point->Get_DisplayColor(), 0x123456);
    // The test sets no linetype, so this is the one a new document starts with as active.
    EXPECT_EQ(point->Get_Linetype(), QStringLiteral("BYLAYER"));
    // Creating through a selection set only lists the entity there; it does not enter the
    // drawing's model space.
    EXPECT_TRUE(doc->Get_ModelSpace()->IsEmpty());
}

TEST(CadModelCreators, ActivePropertiesGoOnlyOntoModelEntities)
{
    auto doc = CmDocument::Create();
    auto foreign = cadfakes::FakeEntity::Make(QStringLiteral("F"));
    // The fake offers the entity interface but is not derived from the model's own entity class,
    // which is what this call needs, so it is refused with an exception and not skipped.
    EXPECT_THROW(doc->ApplyActivePropsToEntity(foreign), EInvalidCast);
    doc->ApplyActivePropsToEntity(nullptr); // nothing to apply to

    // Without an active layer or linetype those two stay as they were.
    auto entity = std::make_shared<CmInsertionPointEntity>();
    entity->Set_LayerName(QStringLiteral("KEEP"));
    // Clearing the active layer and linetype is allowed. The next properties are then applied
    // without those two, and the entity's own layer name and linetype remain.
    doc->Set_ActiveLayer(nullptr);
    doc->Set_ActiveLinetype(nullptr);
    doc->Set_ActiveColor(256);
    doc->ApplyActivePropsToEntity(entity);
    EXPECT_EQ(entity->Get_LayerName(), QStringLiteral("KEEP"));
    EXPECT_EQ(entity->Get_Linetype(), QStringLiteral("0"));
    EXPECT_EQ(entity->Get_Color(), 256);
    EXPECT_EQ(entity->Get_DisplayColor(), -2) << "by layer, derived by the entity";
}

TEST(CadModelCreators, EntityOutlivingItsDocumentKeepsAReadableLinetypeDefinition)
{
    // Declared outside the inner block, so that the circle lives on when the document goes at the
    // end of it.
    std::shared_ptr<ICadModelEntity> circle;
    {
        auto doc = CmDocument::Create();
        // The returned linetype is not kept, since holding it here would keep it alive past the
        // document and defeat the test.
        LinetypeWithPattern(*doc, QStringLiteral("KRESKA"));
        doc->SetActiveLinetype(QStringLiteral("KRESKA"));
        circle = doc->Get_ModelSpace()->AddCircle(P(0, 0), 1);
        ASSERT_NE(circle->GetLinetypeDefinition(), nullptr);
    }
    // The entity reports null and not a stale pointer once its document has gone.
    EXPECT_EQ(circle->Get_Document(), nullptr);
    // The linetype went with the document; the pattern the entity took must still be there.
    const PLDf definition = circle->GetLinetypeDefinition();
    ASSERT_NE(definition, nullptr);
    // The name and the elements are read because a pointer to a destroyed definition would not be
    // null either; only the contents show that the entity keeps the pattern alive.
    EXPECT_EQ(definition->name.Text(), QStringLiteral("KRESKA"));
    EXPECT_EQ(definition->ElLLst, (std::vector<TLDfElement>{{254, 0.0, 100.0}, {255, 0.0, 50.0}}));
}
