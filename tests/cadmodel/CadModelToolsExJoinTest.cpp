// Joining complex entities into polylines, exploding them, and editing along polylines.
#include "CadModelToolsEx.h"

#include "CadModelImpl.h"
#include "CadVectors.h"
#include "EntityTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace entitytest;

namespace {

using entitytest::Pi;

// Anything that is not a vertex list, including a null pointer, gives an empty vector rather than
// a crash. A refused join passed straight in therefore fails on the vertex count in
// ExpectVertices.
std::vector<TCadPoint3D> VerticesOf(const std::shared_ptr<ICadModelEntity> &e)
{
    auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(e);
    std::vector<TCadPoint3D> v;
    for (int i = 0; line && i < line->Get_VertexCount(); ++i)
        v.push_back(line->Get_Vertex(i));
    return v;
}

// Compares X and Y only, so tests that care about heights check Z themselves. The size assertion
// guards the indexing below, but being a fatal check in a helper it leaves only this function, and
// the calling test runs on.
void ExpectVertices(const std::shared_ptr<ICadModelEntity> &e, const std::vector<TCadPoint3D> &aExpected,
                    const char *what = "")
{
    const auto v = VerticesOf(e);
    ASSERT_EQ(v.size(), aExpected.size()) << what;
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_NEAR(v[i].X, aExpected[i].X, 1e-9) << what << " vertex " << i;
        EXPECT_NEAR(v[i].Y, aExpected[i].Y, 1e-9) << what << " vertex " << i;
    }
}

// Gives one bulge per vertex, the last vertex included, and an empty vector for anything but a
// polyarc. Callers that index the result directly rely on the entity being a polyarc with enough
// vertices.
std::vector<double> BulgesOf(const std::shared_ptr<ICadModelEntity> &e)
{
    auto arc = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(e);
    std::vector<double> b;
    for (int i = 0; arc && i < arc->Get_VertexCount(); ++i)
        b.push_back(arc->GetBulge(i));
    return b;
}

// The result starts out null and is all that is returned, so a conversion that produces nothing
// shows up as a false pointer. The default tolerance of 0.0001 and the enabled multi-point mode
// apply wherever a test passes only the entity.
std::shared_ptr<ICadModelEntity> Join(const std::shared_ptr<ICadModelEntity> &e, double aTolerance = 0.0001,
                                      bool aMultiPoint = true)
{
    std::shared_ptr<ICadModelEntity> result;
    ConvertComplexToPolyline(e, aMultiPoint, result, aTolerance);
    return result;
}

} // namespace

// ----- joining -----

TEST(ModelToolsJoin, OpenLinesJoinAtEitherEndOverSeveralPasses)
{
    const std::vector<TCadPoint3D> expected = {P(0, 0), P(1, 0), P(2, 0), P(3, 0)};
    // The second piece is drawn from x = 2 back to x = 1, so its far end meets the chain and it
    // has to be turned round before its vertices can be appended.
    auto inOrder = Complex({Polyline({P(0, 0), P(1, 0)}, false), Polyline({P(2, 0), P(1, 0)}, false),
                            Polyline({P(2, 0), P(3, 0)}, false)});
    auto result = Join(inOrder);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Get_EntityType(), cmePolyline);
    EXPECT_FALSE(std::dynamic_pointer_cast<ICadModelVertexListEntity>(result)->Get_Closed());
    ExpectVertices(result, expected, "in order");
    EXPECT_EQ(inOrder->Get_Members()->Get_Count(), 3); // the members stay

    // The first member is the middle of the chain; the third attaches in front, reversed, after
    // the second has made the end reachable.
    auto shuffled = Complex({Polyline({P(2, 0), P(3, 0)}, false), Polyline({P(0, 0), P(1, 0)}, false),
                             Polyline({P(1, 0), P(2, 0)}, false)});
    // Starting from the piece 2-3, the member 0-1 touches nothing at first. Only when 1-2 has
    // moved the front of the chain to x = 1 does it fit, so a single walk over the members in
    // their order would leave it out.
    ExpectVertices(Join(shuffled), expected, "shuffled");

    // Ends within the tolerance join; beyond it they do not.
    auto gap = Complex({Polyline({P(0, 0), P(1, 0)}, false), Polyline({P(1.00005, 0), P(2, 0)}, false)});
    // The gap is 0.00005 wide: inside the tolerance of 0.0001 here, but five times the tolerance
    // of 0.00001 in the next call.
    EXPECT_TRUE(Join(gap, 0.0001));
    EXPECT_FALSE(Join(gap, 0.00001));
}

TEST(ModelToolsJoin, ForkOrForeignMemberGivesNoResult)
{
    // Three ends meet at (1, 0). Whichever two pieces are joined there, the third finds no free
    // end, and one leftover member means no result at all instead of a partial line.
    auto fork = Complex({Polyline({P(0, 0), P(1, 0)}, false), Polyline({P(1, 0), P(2, 0)}, false),
                         Polyline({P(1, 0), P(1, 5)}, false)});
    EXPECT_FALSE(Join(fork));
    // The first two lines would join on their own, yet the ring, which is closed and also touches
    // neither of them, costs the whole result.
    auto withClosed = Complex({Polyline({P(0, 0), P(1, 0)}, false), Polyline({P(1, 0), P(2, 0)}, false),
                               Polyline({P(5, 5), P(6, 5), P(6, 6)}, true)});
    EXPECT_FALSE(Join(withClosed));
    // The point lies exactly on the end of the line, so it is its kind and not its distance that
    // prevents the join.
    auto withPoint = Complex({Polyline({P(0, 0), P(1, 0)}, false), Point(P(1, 0))});
    EXPECT_FALSE(Join(withPoint));
    EXPECT_FALSE(Join(Complex({})));
    EXPECT_FALSE(Join(Polyline({P(0, 0), P(1, 0)}, false))); // not a complex entity
}

TEST(ModelToolsJoin, SingleMemberIsHandedOverAndRemoved)
{
    // The line is closed on purpose. Among several members a closed ring gives no result, but a
    // lone member is passed on as it is.
    auto line = Polyline({P(0, 0), P(1, 0)}, true);
    auto c = Complex({line});
    auto result = Join(c);
    // Compares addresses: the caller receives the member itself, not a copy.
    EXPECT_EQ(result.get(), static_cast<ICadModelEntity *>(line.get()));
    // Unlike a join of several members, which leaves them in place, this empties the complex
    // entity. Joining the same entity a second time would find it without members.
    EXPECT_EQ(c->Get_Members()->Get_Count(), 0);
}

TEST(ModelToolsJoin, ArcAndLineJoinIntoPolyarc)
{
    // The arc about (0, 0) with radius 1 starts at (1, 0) and sweeps a quarter turn to (0, 1),
    // which is where the line begins. Both lie at height 7.
    auto c = Complex({Arc(P(0, 0, 7), 1, 0, Pi / 2), Polyline({P(0, 1, 7), P(0, 3, 7)}, false)});
    // Heights must agree as well.
    EXPECT_FALSE(Join(Complex({Arc(P(0, 0, 7), 1, 0, Pi / 2), Polyline({P(0, 1), P(0, 3)}, false)})));
    auto result = Join(c);
    ASSERT_TRUE(result);
    // Must hold before the bulges are indexed below, because BulgesOf returns an empty vector for
    // a plain polyline.
    ASSERT_EQ(result->Get_EntityType(), cmePolyarc);
    ExpectVertices(result, {P(1, 0), P(0, 1), P(0, 3)});
    const auto bulges = BulgesOf(result);
    // A bulge is the tangent of a quarter of the sweep: for Pi / 2 that is tan(Pi / 8), about
    // 0.4142. It is stored at the vertex where the arc segment starts.
    EXPECT_NEAR(bulges[0], std::tan(Pi / 8), 1e-12);
    EXPECT_EQ(bulges[1], 0.0);
    EXPECT_EQ(bulges[2], 0.0);
    EXPECT_EQ(VerticesOf(result)[0].Z, 7.0); // the arc's vertices take the centre's height

    // The line first, the arc attached at the end run backwards: the bulge changes sign.
    auto reversed = Complex({Polyline({P(0, 3), P(0, 1)}, false), Arc(P(0, 0), 1, 0, Pi / 2)});
    auto r = Join(reversed);
    // The line ends at (0, 1), which is the end of the arc, so the arc is walked from there back
    // to its start at (1, 0).
    ExpectVertices(r, {P(0, 3), P(0, 1), P(1, 0)});
    EXPECT_NEAR(BulgesOf(r)[1], -std::tan(Pi / 8), 1e-12);
    EXPECT_EQ(BulgesOf(r)[2], 0.0);

    // A polyarc joined in front of the chain, both ways round.
    auto front = Complex({Polyline({P(3, 0), P(4, 0)}, false), Polyarc({{1, 0, 1}, {3, 0, 0}}, false)});
    auto f = Join(front);
    ExpectVertices(f, {P(1, 0), P(3, 0), P(4, 0)});
    // The bulge 1 belongs to the segment from x = 1 to x = 3 and must stay at the vertex that
    // starts it when the polyarc goes in front. The straight line contributes only zeros.
    EXPECT_EQ(BulgesOf(f), (std::vector<double>{1, 0, 0}));
    auto frontReversed = Complex({Polyline({P(3, 0), P(4, 0)}, false), Polyarc({{3, 0, 1}, {1, 0, 0}}, false)});
    auto fr = Join(frontReversed);
    ExpectVertices(fr, {P(1, 0), P(3, 0), P(4, 0)});
    // The polyarc runs from x = 3 to x = 1 and is turned to fit in front. Its bulge therefore
    // moves from the vertex at x = 3 to the one at x = 1, besides changing sign.
    EXPECT_EQ(BulgesOf(fr), (std::vector<double>{-1, 0, 0}));
}

TEST(ModelToolsJoin, NamelessBlockReferencesBecomeAPolyline)
{
    // The fourth reference is 0.00001 away from the first, within the tolerance of 0.0001. It is
    // taken as a return to the start: the line becomes closed and the near-duplicate is dropped,
    // leaving three vertices from four references.
    auto c = Complex({Symbol("", P(0, 0)), Symbol("", P(1, 0)), Symbol("", P(1, 1)), Symbol("", P(0, 0.00001))});
    auto result = Join(c, 0.0001, true);
    ASSERT_TRUE(result);
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelVertexListEntity>(result)->Get_Closed());
    ExpectVertices(result, {P(0, 0), P(1, 0), P(1, 1)});
    // The same entity gives nothing with the multi-point mode off, so references become vertices
    // only when the caller asks for it.
    EXPECT_FALSE(Join(c, 0.0001, false));
    // One named reference among the members is enough to refuse the conversion.
    auto named = Complex({Symbol("", P(0, 0)), Symbol("TREE", P(1, 0))});
    EXPECT_FALSE(Join(named));
}

TEST(ModelToolsJoin, StraightPolyarcBecomesPolylineWithItsIdentity)
{
    // A polyarc is accepted without being wrapped in a complex entity, provided all its bulges are
    // zero. The result is of another type, so handle, xdata, layer, selection and the closed flag
    // have to be carried over one by one.
    auto arc = Polyarc({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, true);
    arc->Set_Handle("2A");
    arc->Set_XDataString("NR=5");
    arc->Set_LayerName("ROADS");
    arc->Set_Selected(true);
    auto result = Join(arc);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Get_EntityType(), cmePolyline);
    EXPECT_EQ(result->Get_Handle(), "2A");
    EXPECT_EQ(result->Get_XDataString(), "NR=5");
    EXPECT_EQ(result->Get_LayerName(), "ROADS");
    EXPECT_TRUE(result->Get_Selected());
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelVertexListEntity>(result)->Get_Closed());
    ExpectVertices(result, {P(0, 0), P(2, 0), P(2, 2)});
    // A single bulge of 0.5 blocks the conversion, since a polyline could not hold the curve.
    EXPECT_FALSE(Join(Polyarc({{0, 0, 0.5}, {2, 0, 0}}, false)));
}

// ----- exploding -----

TEST(ModelToolsExplode, PolygonWithHolesAndComplexEntityStandWhereTheyWere)
{
    auto list = std::make_shared<CmEntities>();
    auto polygon = Polyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true);
    polygon->Set_Handle("P1");
    polygon->Set_LayerName("PARCELS");
    polygon->Set_Color(3);
    polygon->Set_XDataString("ID=7");
    auto hole1 = polygon->Interiors()->Add3DPoly(TCadPoint3DArray{P(1, 1), P(2, 1), P(2, 2)});
    auto hole2 = polygon->Interiors()->Add3DPoly(TCadPoint3DArray{P(5, 5), P(6, 5), P(6, 6)});
    list->AddObj(polygon, true);

    auto line1 = Polyline({P(20, 0), P(21, 0)}, false);
    auto line2 = Polyline({P(21, 0), P(22, 0)}, false);
    auto line3 = Polyline({P(22, 0), P(23, 0)}, false);
    // Only the third line gets a layer of its own. That decides below which members take over
    // properties and which keep theirs.
    line3->Set_LayerName("OWN");
    line2->Set_XDataString("OLD=1");
    auto complex = Complex({line1, line2, line3});
    complex->Set_Handle("C9");
    complex->Set_XDataString("KIND=ditch");
    complex->Set_LayerName("DITCHES");
    complex->Set_Color(5);
    list->AddObj(complex, true);

    ExplodeComplexEntities(list);

    // Two entities become six: the polygon with its two holes, then the three lines. The assertion
    // is fatal because the loop below indexes all six places.
    ASSERT_EQ(list->Get_Count(), 6);
    // Parts must stand directly behind the entity they came from, so the holes go between the
    // polygon and the lines and are not appended at the end. Comparing pointers also shows that
    // the parts are moved, not copied.
    const std::vector<ICadModelEntity *> expected = {polygon.get(), hole1.get(), hole2.get(),
                                                     line1.get(), line2.get(), line3.get()};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list->Item(i).get(), expected[size_t(i)]) << i;
        // The list owned the entities they came from, so it owns the parts.
        EXPECT_EQ(list->Item(i)->Get_Owner().get(), static_cast<ICadModelInterface *>(list.get())) << i;
    }
    // The old containers must be empty afterwards, otherwise the holes and members would be held
    // in two places.
    EXPECT_EQ(polygon->Interiors()->Get_Count(), 0);
    EXPECT_EQ(complex->Get_Members()->Get_Count(), 0);

    EXPECT_EQ(polygon->Get_Handle(), "P1");
    EXPECT_EQ(polygon->Get_XDataString(), "ID=7");
    // The first number matches the position the entity had before exploding: 0 for the polygon and
    // 1 for the complex entity, although its parts now begin at place 3. The second number counts
    // the parts, starting at 1 because part 0 bears the original handle.
    EXPECT_EQ(hole1->Get_Handle(), "cplx_0_1");
    EXPECT_EQ(hole2->Get_Handle(), "cplx_0_2");
    // Each further part points to the handle of the first part. This link is what allows the parts
    // to be gathered again later.
    EXPECT_EQ(hole2->Get_XDataString(), "LINK=P1");
    EXPECT_EQ(hole1->Get_LayerName(), "PARCELS"); // holes take the polygon's properties
    EXPECT_EQ(hole1->Get_Color(), 3);

    // The complex entity disappears, so its handle, xdata, layer and colour pass to its first
    // member, which stands for the whole from then on.
    EXPECT_EQ(line1->Get_Handle(), "C9");
    EXPECT_EQ(line1->Get_XDataString(), "KIND=ditch");
    EXPECT_EQ(line1->Get_LayerName(), "DITCHES");
    EXPECT_EQ(line1->Get_Color(), 5);
    EXPECT_EQ(line2->Get_Handle(), "cplx_1_1");
    EXPECT_EQ(line2->Get_XDataString(), "LINK=C9"); // its own xdata is replaced
    EXPECT_EQ(line2->Get_LayerName(), "DITCHES"); // from the first member
    EXPECT_EQ(line3->Get_Handle(), "cplx_1_2");
    EXPECT_EQ(line3->Get_LayerName(), "OWN"); // a member with a layer keeps its properties
    EXPECT_EQ(line3->Get_XDataString(), "LINK=C9");
    // The list finds the parts by their new handles, and no longer the complex entity.
    EXPECT_EQ(list->HandleToObject("cplx_1_1").get(), static_cast<ICadModelBaseObject *>(line2.get()));
    EXPECT_EQ(list->HandleToObject("C9").get(), static_cast<ICadModelBaseObject *>(line1.get()));
    EXPECT_EQ(list->HandleToObject("cplx_0_2").get(), static_cast<ICadModelBaseObject *>(hole2.get()));
}

TEST(ModelToolsExplode, NestedComplexesAndMemberHolesAreFlattened)
{
    auto list = std::make_shared<CmEntities>();
    auto ring = Polyline({P(0, 0), P(4, 0), P(4, 4)}, true);
    auto h1 = ring->Interiors()->Add3DPoly(TCadPoint3DArray{P(1, 1), P(2, 1), P(2, 2)});
    auto h2 = ring->Interiors()->Add3DPoly(TCadPoint3DArray{P(3, 1), P(3.5, 1), P(3.5, 2)});
    // The two points sit one level deeper than the ring, to show that they are numbered and linked
    // as if they were direct members of the outer entity.
    auto inner = Complex({Point(P(9, 9)), Point(P(8, 8))});
    auto outer = Complex({ring, inner});
    outer->Set_Handle("AA");
    auto before = Point(P(-1, -1));
    list->AddObj(before, true);
    list->AddObj(outer, true);
    list->AddObj(Complex({}), true); // a complex entity without members just goes

    ExplodeComplexEntities(list);

    // One untouched point, the ring, its two holes and the two inner points make six. The empty
    // complex entity adds nothing.
    ASSERT_EQ(list->Get_Count(), 6);
    EXPECT_EQ(list->Item(0).get(), static_cast<ICadModelEntity *>(before.get()));
    EXPECT_EQ(list->Item(1).get(), static_cast<ICadModelEntity *>(ring.get()));
    EXPECT_EQ(list->Item(2).get(), static_cast<ICadModelEntity *>(h1.get()));
    EXPECT_EQ(list->Item(3).get(), static_cast<ICadModelEntity *>(h2.get()));
    for (int i = 0; i < list->Get_Count(); ++i)
        EXPECT_NE(list->Item(i)->Get_EntityType(), cmeComplex);
    EXPECT_EQ(ring->Get_Handle(), "AA");
    EXPECT_EQ(h1->Get_Handle(), "cplx_1_1");
    // Numbering runs on across holes and nesting: the ring is part 0, the holes are parts 1 and 2,
    // so the first inner point is part 3. The leading 1 is the outer entity's place behind the
    // untouched point.
    EXPECT_EQ(list->Item(4)->Get_Handle(), "cplx_1_3");
    EXPECT_EQ(list->Item(5)->Get_XDataString(), "LINK=AA");
}

TEST(ModelToolsExplode, ExplodedPartsJoinBackIntoTheOriginalLine)
{
    // The round trip a reader and the CAD link make: the parts of an exploded chain carry the
    // links to their first part; gathered by those links they join into the same line.
    auto list = std::make_shared<CmEntities>();
    // The second line is stored backwards, and the arc about (8, 0) with radius 2 runs from (6, 0)
    // through (8, -2) to (10, 0). The chain thus needs both a reversal and a bulge to join.
    auto original = Complex({Polyline({P(0, 0), P(3, 4)}, false), Polyline({P(6, 0), P(3, 4)}, false),
                             Arc(P(8, 0), 2, Pi, Pi), Polyline({P(10, 0), P(10, -3)}, false)});
    original->Set_Handle("7F");
    // Has to come before the exploding, which takes the members out of the complex entity.
    auto joinedBefore = Join(original);
    ASSERT_TRUE(joinedBefore);
    // An unrelated point in front, which the gathering below must pass over.
    list->AddObj(Point(P(50, 50)), true);
    list->AddObj(original, true);

    ExplodeComplexEntities(list);
    ASSERT_EQ(list->Get_Count(), 5);

    auto gathered = std::make_shared<CmComplexEntity>();
    for (int i = 0; i < list->Get_Count(); ++i) {
        auto e = list->Item(i);
        // The first part is recognised by its handle, because it received the original one and has
        // no link; the others are recognised by their link. Copies are gathered, so the list keeps
        // its own parts.
        if (e->Get_Handle() == "7F" || e->Get_XDataString() == "LINK=7F")
            gathered->Get_Members()->AddObj(e->Copy(), true);
    }
    ASSERT_EQ(gathered->Get_Members()->Get_Count(), 4);
    EXPECT_EQ(gathered->Get_Members()->Item(3)->Get_Handle(), ""); // copies carry no handle
    auto joinedAfter = Join(gathered);
    ASSERT_TRUE(joinedAfter);
    ExpectVertices(joinedAfter, VerticesOf(joinedBefore));
    EXPECT_EQ(BulgesOf(joinedAfter), BulgesOf(joinedBefore));
    ExpectVertices(joinedAfter, {P(0, 0), P(3, 4), P(6, 0), P(10, 0), P(10, -3)});
    // The arc segment starts at vertex 2, at (6, 0). Its sweep of Pi gives tan(Pi / 4) = 1.
    EXPECT_NEAR(BulgesOf(joinedAfter)[2], 1.0, 1e-12); // the half circle below its centre, counter-clockwise
}

// ----- editing along polylines -----

TEST(ModelToolsEdit, ReversingAPolyarcKeepsItsArcs)
{
    const std::vector<TBulgedVertex> vertices = {{0, 0, 0.5}, {4, 0, 0}, {4, 3, -0.3}, {1, 5, 0.2}};
    for (bool closed : {false, true}) {
        auto arc = Polyarc(vertices, closed);
        // A second polyarc is needed because reversing changes the entity in place. The entity's
        // own Reverse serves as the reference for ReversePolyline.
        auto expected = Polyarc(vertices, closed);
        expected->Reverse();
        ASSERT_TRUE(ReversePolyline(arc));
        ExpectVertices(arc, VerticesOf(expected));
        EXPECT_EQ(BulgesOf(arc), BulgesOf(expected)) << closed;
        // new bulge k = -old bulge n-2-k, new last = -old last
        EXPECT_EQ(BulgesOf(arc), (std::vector<double>{0.3, -0.0, -0.5, -0.2}));
        // The outline is the same, walked the other way.
        const auto before = DenseOutline(vertices, closed, 400);
        std::vector<TBulgedVertex> reversedVertices;
        for (int i = 0; i < arc->Get_VertexCount(); ++i)
            reversedVertices.push_back({arc->Get_Vertex(i).X, arc->Get_Vertex(i).Y, arc->GetBulge(i)});
        // The distance check below cannot tell in which direction an outline is walked. For a
        // closed one the signed area can, as it changes sign with the direction; an open outline
        // encloses no area to compare.
        if (closed) {
            EXPECT_NEAR(CcwArea(DenseOutline(reversedVertices, true, 400)), -CcwArea(before), 1e-6);
        }
        for (const TCadPoint3D &p : DenseOutline(reversedVertices, closed, 400))
            EXPECT_LT(DistanceToOutline(before, closed, p.X, p.Y), 1e-3);
    }
    // An odd count: the middle bulge pairs with its neighbour.
    auto odd = Polyarc({{0, 0, 0.1}, {1, 0, 0.2}, {2, 0, 0.3}}, false);
    ASSERT_TRUE(ReversePolyline(odd));
    // With n = 3 the first two bulges, 0.1 and 0.2, swap places and change sign, while the last
    // only changes sign.
    EXPECT_EQ(BulgesOf(odd), (std::vector<double>{-0.2, -0.1, -0.3}));
}

TEST(ModelToolsEdit, ReversingOtherEntities)
{
    auto line = Polyline({P(0, 0, 1), P(1, 0, 2), P(2, 5, 3)}, false);
    EXPECT_TRUE(ReversePolyline(line));
    ExpectVertices(line, {P(2, 5), P(1, 0), P(0, 0)});
    // Heights travel with their vertices; ExpectVertices would not notice if they did not.
    EXPECT_EQ(line->Get_Vertex(0).Z, 3.0);
    auto single = Polyarc({{1, 1, 0.4}}, false);
    // A false result does not mean the entity is unchanged: with one vertex there is nothing to
    // reorder, yet its bulge is still negated.
    EXPECT_FALSE(ReversePolyline(single));
    EXPECT_EQ(single->GetBulge(0), -0.4);
    EXPECT_FALSE(ReversePolyline(Point(P(1, 1))));
}

TEST(ModelToolsEdit, PointAtDistance)
{
    auto line = Polyline({P(0, 0, 0), P(10, 0, 10), P(10, 10, 20)}, false);
    // Starts at a value that none of the calls should return, so a segment left unset would be
    // noticed.
    int segment = 7;
    TCadPoint3D p;
    GetPointAtDistance(line, segment, p, 0.0);
    EXPECT_EQ(segment, 0);
    ExpectPoint(p, 0, 0);
    // Distance is measured in plan: 10 for the first segment and 5 of the second. Height is
    // interpolated along the segment, from 10 halfway to 20, which gives 15.
    GetPointAtDistance(line, segment, p, 15.0);
    EXPECT_EQ(segment, 1);
    ExpectPoint(p, 10, 5);
    EXPECT_NEAR(p.Z, 15, 1e-9);
    // The line is 20 long in plan but about 28.3 in space, so 25 lies beyond the end only because
    // heights are left out of the length. Past the end the segment is -1 and the point is reset to
    // zero.
    GetPointAtDistance(line, segment, p, 25.0);
    EXPECT_EQ(segment, -1);
    EXPECT_TRUE(p.IsZero());

    // A semicircle of radius 1 from (0, 0) to (2, 0) counter-clockwise, then a line up.
    auto arc = Polyarc({{0, 0, 1}, {2, 0, 0}, {2, 3, 0}}, false);
    double before = 0, after = 0;
    // Pi / 2 is half the length of the semicircle. Both halves sweep a quarter turn, hence the
    // same bulge, tan(Pi / 8), before and after the point.
    GetPointAtDistanceEx(arc, segment, before, p, after, Pi / 2);
    EXPECT_EQ(segment, 0);
    ExpectPoint(p, 1, -1, 1e-12); // the bottom of the arc
    EXPECT_NEAR(before, std::tan(Pi / 8), 1e-12);
    EXPECT_NEAR(after, std::tan(Pi / 8), 1e-12);
    GetPointAtDistanceEx(arc, segment, before, p, after, Pi + 1.5);
    EXPECT_EQ(segment, 1);
    ExpectPoint(p, 2, 1.5, 1e-12);
    EXPECT_EQ(before, 0.0);
    // The whole length is Pi + 3, so this distance overshoots the end by 0.5.
    GetPointAtDistanceEx(arc, segment, before, p, after, Pi + 3.5);
    EXPECT_EQ(segment, -1);

    // Closed: the closing segment counts.
    auto square = Polyarc({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
    GetPointAtDistance(square, segment, p, 3.5);
    EXPECT_EQ(segment, 3);
    // Three sides use up 3 of the 3.5, and the rest leads halfway down from (0, 1) towards (0, 0).
    ExpectPoint(p, 0, 0.5);
}

TEST(ModelToolsEdit, InsertVertexSplitsArcsExactly)
{
    auto arc = Polyarc({{0, 0, 1}, {2, 0, 0}}, false);
    // Taken before the insertion, which changes the polyarc in place, to have the old curve for
    // comparison.
    const auto outlineBefore = DenseOutline({{0, 0, 1}, {2, 0, 0}}, false);
    // The return value is the index of the new vertex. The bulge 1 has to be replaced by two
    // bulges of tan(Pi / 8); leaving it at vertex 0 would draw a full semicircle to the new
    // vertex.
    EXPECT_EQ(InsertVertexAtDistance(arc, 0.001, Pi / 2), 1);
    ASSERT_EQ(arc->Get_VertexCount(), 3);
    ExpectPoint(arc->Get_Vertex(1), 1, -1, 1e-12);
    EXPECT_NEAR(arc->GetBulge(0), std::tan(Pi / 8), 1e-12);
    EXPECT_NEAR(arc->GetBulge(1), std::tan(Pi / 8), 1e-12);
    EXPECT_EQ(arc->GetBulge(2), 0.0);
    std::vector<TBulgedVertex> now;
    for (int i = 0; i < 3; ++i)
        now.push_back({arc->Get_Vertex(i).X, arc->Get_Vertex(i).Y, arc->GetBulge(i)});
    for (const TCadPoint3D &q : DenseOutline(now, false, 500))
        EXPECT_LT(DistanceToOutline(outlineBefore, false, q.X, q.Y), 1e-5);

    // Near an existing vertex nothing is inserted.
    EXPECT_EQ(InsertVertexAtDistance(arc, 0.01, Pi / 2 + 0.005), 1);
    EXPECT_EQ(arc->Get_VertexCount(), 3);
    // The polyarc is only Pi long, so 100 lies past its end and is answered with -1.
    EXPECT_EQ(InsertVertexAtDistance(arc, 0.01, 100), -1);

    auto line = Polyline({P(0, 0), P(10, 0)}, false);
    EXPECT_EQ(InsertVertexAtDistance(line, 0.5, 4), 1);
    ExpectVertices(line, {P(0, 0), P(4, 0), P(10, 0)});
}

TEST(ModelToolsEdit, SegmentsOfPolylinesAreCollectedOnce)
{
    auto list = std::make_shared<CmEntities>();
    list->AddObj(Polyline({P(0, 0), P(1, 0), P(1, 1)}, true), true);
    // Its first segment is the ring's second one drawn the other way, so direction does not count
    // when duplicates are sought.
    list->AddObj(Polyline({P(1, 1), P(1, 0), P(5, 0)}, false), true);
    list->AddObj(Polyarc({{7, 7, 0}, {8, 8, 0}}, false), true); // polyarcs are not collected
    list->AddObj(Complex({Polyline({P(9, 9), P(9, 10)}, false)}), true);
    TVectorList vectors;
    AddPolylineSegmentsToVectors(vectors, list);
    // The ring gives three segments, its closing one included, and the open line adds only (1, 0)
    // to (5, 0). The line inside the complex entity is not collected either, or there would be
    // five.
    ASSERT_EQ(vectors.Count(), 4);
    TCadVector3D last;
    last.WithCoordinates(1, 0, 0, 5, 0, 0);
    EXPECT_EQ(vectors.IndexOf(last, false), 3);
}
