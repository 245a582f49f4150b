// Searches, geometric comparison, duplicates, selection marks, layer filters and handle lists.
#include "CadModelToolsEx.h"

#include "CadModelImpl.h"
#include "EntityTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <random>

using namespace entitytest;

namespace {

using entitytest::Pi;

std::shared_ptr<CmEllipseEntity> Ellipse(TCadPoint3D aCentre)
{
    auto e = std::make_shared<CmEllipseEntity>();
    e->Set_InsertionPoint(aCentre);
    e->Set_MajorRadius(2);
    e->Set_MinorRadius(1);
    return e;
}

// Adding with true makes the list the owner of each entity; the checks on Get_Owner() further down
// depend on this.
std::shared_ptr<CmEntities> ListOf(const std::vector<std::shared_ptr<ICadModelEntity>> &aItems)
{
    auto list = std::make_shared<CmEntities>();
    for (const auto &e : aItems)
        list->AddObj(e, true);
    return list;
}

// Gives raw pointers in list order, so that expectations compare identity and order, not geometry.
// A null list gives an empty vector. The pointers keep nothing alive.
std::vector<ICadModelEntity *> Objects(const std::shared_ptr<ICadModelEntitiesCollection> &aList)
{
    std::vector<ICadModelEntity *> v;
    for (int i = 0; aList && i < aList->Get_Count(); ++i)
        v.push_back(aList->Item(i).get());
    return v;
}

// Runs the fast and the pairwise search with the same options and expects the same entities in the
// same order, so each test that calls this also checks one search against the other.
std::vector<ICadModelEntity *> Duplicates(const std::shared_ptr<ICadModelEntitiesCollection> &aList,
                                          bool layer = false, bool color = false, bool scale = false,
                                          bool style = false, bool weight = false)
{
    std::shared_ptr<ICadModelEntities> result;
    FindDuplicateEntities(aList, layer, color, result, scale, style, weight);
    // Read before the second call, which reuses result. The raw pointers stay valid because aList
    // still holds the entities.
    auto fast = Objects(result);
    FindDuplicateEntitiesPairwise(aList, layer, color, result, scale, style, weight);
    EXPECT_EQ(fast, Objects(result));
    return fast;
}

} // namespace

// ----- searches -----

TEST(ModelToolsSearch, FindsEntityByPartOfItsHandle)
{
    auto a = Point(P(0, 0));
    a->Set_Handle("3A");
    auto symbol = Symbol("TREE", P(1, 1));
    symbol->Set_Handle("40");
    auto attribute = symbol->GetAttributes()->AddText("12", P(1, 1), 1);
    // The text 2F sits in the middle of 12F0, so part of a handle is enough. The attribute is met
    // while its reference is walked, before b, whose handle is exactly 2F: order wins over an
    // exact match.
    attribute->Set_Handle("12F0");
    auto b = Point(P(2, 2));
    b->Set_Handle("2F");
    auto list = ListOf({a, symbol, b});
    std::shared_ptr<ICadModelEntity> found;
    EXPECT_TRUE(FindEntityByHandle(list, "2F", found));
    EXPECT_EQ(found.get(), static_cast<ICadModelEntity *>(attribute.get())); // before the next entity
    EXPECT_TRUE(FindEntityByHandle(list, "3A", found));
    EXPECT_EQ(found.get(), static_cast<ICadModelEntity *>(a.get()));
    // An empty text matches nothing, and found, still set by the search before, is cleared.
    EXPECT_FALSE(FindEntityByHandle(list, "", found));
    EXPECT_FALSE(found);
    EXPECT_FALSE(FindEntityByHandle(list, "ZZ", found));
}

TEST(ModelToolsSearch, PointInsideEntities)
{
    auto parcel = Polyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true);
    parcel->Interiors()->Add3DPoly(TCadPoint3DArray{P(4, 4), P(6, 4), P(6, 6), P(4, 6)});
    EXPECT_TRUE(IsPointInsideEntity(parcel, 2, 2));
    EXPECT_FALSE(IsPointInsideEntity(parcel, 5, 5)); // in the hole
    EXPECT_FALSE(IsPointInsideEntity(parcel, 12, 5));
    auto circle = Circle(P(0, 0), 2);
    EXPECT_TRUE(IsPointInsideEntity(circle, 2, 0)); // on the circle line
    EXPECT_FALSE(IsPointInsideEntity(circle, 2.001, 0));
    // One member that contains the point is enough: (1, 1) is far from the circle but lies in the
    // parcel. The member keeps its hole, so (5, 5) fails.
    auto complex = Complex({Circle(P(50, 50), 1), parcel});
    EXPECT_TRUE(IsPointInsideEntity(complex, 1, 1));
    EXPECT_FALSE(IsPointInsideEntity(complex, 5, 5));
    // Entities that enclose no area contain nothing: the point fails at its own position, and the
    // half circle fails at (0, 0.5), between its chord and its curve.
    EXPECT_FALSE(IsPointInsideEntity(Point(P(1, 1)), 1, 1));
    EXPECT_FALSE(IsPointInsideEntity(Arc(P(0, 0), 2, 0, Pi), 0, 0.5));
}

TEST(ModelToolsSearch, PointInsideTextBoxOrStrictlyInsideBox)
{
    auto text = Text("ABCD", P(0, 0), 1, 0); // 3 wide, 1.2 tall from its left base point
    EXPECT_TRUE(IsPointInsideTextBox(text, 1.5, 0.5));
    EXPECT_FALSE(IsPointInsideTextBox(text, 3.5, 0.5));
    // At x = 1 the line has y = 0.5, so (1, 1) is off the line but within its box from (0, 0) to
    // (4, 2). The box edge is excluded, while a circle includes its border.
    auto line = Polyline({P(0, 0), P(4, 2)}, false);
    EXPECT_TRUE(IsPointInsideTextBox(line, 1, 1));
    EXPECT_FALSE(IsPointInsideTextBox(line, 0, 1)); // on the box edge
    EXPECT_FALSE(IsPointInsideTextBox(std::make_shared<CmEntity>(), 0, 0));
}

TEST(ModelToolsSearch, TriangleAtPointGivesHeightOnItsPlane)
{
    // All three outlines cover (2, 3), and the first two come earlier in the list. flat is passed
    // over because its heights are zero, open because it is not closed, which leaves tin.
    auto flat = Polyline({P(0, 0), P(10, 0), P(0, 10)}, true);
    auto open = Polyline({P(0, 0, 1), P(10, 0, 1), P(0, 10, 1)}, false);
    auto tin = Polyline({P(0, 0, 100), P(10, 0, 110), P(0, 10, 120)}, true);
    auto list = ListOf({flat, open, tin});
    double z = -1;
    std::shared_ptr<ICadModelPolylineEntity> triangle;
    ASSERT_TRUE(FindTriangleAtPointEx(list, z, triangle, 2, 3));
    // Height grows by 10 over 10 units of x and by 20 over 10 units of y, so (2, 3) gives 100 + 2
    // + 6 = 108.
    EXPECT_NEAR(z, 100 + 2 + 2 * 3, 1e-9);
    EXPECT_EQ(triangle.get(), static_cast<ICadModelPolylineEntity *>(tin.get()));
    // A miss leaves z as it was but clears triangle. The point (9, 9) lies beyond the long side,
    // where x + y = 10.
    z = -1;
    EXPECT_FALSE(FindTriangleAtPointEx(list, z, triangle, 9, 9));
    EXPECT_FALSE(triangle);
    EXPECT_EQ(z, -1);
    EXPECT_TRUE(FindTriangleAtPoint(list, z, 1, 1));
}

TEST(ModelToolsSearch, ReferencePointOfAList)
{
    double x = -1, y = -1;
    EXPECT_FALSE(GetEntitiesReferencePoint(ListOf({}), x, y));
    EXPECT_TRUE(GetEntitiesReferencePoint(ListOf({Point(P(0, 0)), Polyline({P(5, 6), P(7, 8)}, false), Point(P(0, 0))}), x, y));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    // The middle one is at the origin: the last one not at the origin from the end.
    EXPECT_TRUE(GetEntitiesReferencePoint(ListOf({Circle(P(3, 4), 1), Point(P(0, 0)), Ellipse(P(9, 9))}), x, y));
    // The ellipse gives no reference point in spite of its centre at (9, 9), and a point at the
    // origin does not count, which leaves the circle's centre.
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_FALSE(GetEntitiesReferencePoint(ListOf({Point(P(0, 0))}), x, y));
    // A complex is represented by its member, here the text at (1, 2). For an ellipse x and y are
    // left alone, so a caller has to set them beforehand.
    x = y = 7;
    GetEntityReferencePoint(Complex({Text("A", P(1, 2), 1)}), x, y);
    EXPECT_EQ(x, 1);
    GetEntityReferencePoint(Ellipse(P(9, 9)), x, y);
    EXPECT_EQ(x, 1); // not written
}

// ----- comparisons and duplicates -----

TEST(ModelToolsCompare, SameGeometryCases)
{
    const std::vector<TCadPoint3D> square = {P(0, 0), P(4, 0), P(4, 4), P(0, 4)};
    std::vector<TCadPoint3D> squareOpen = square;
    squareOpen.push_back(P(0, 0));
    std::vector<TCadPoint3D> reversed(square.rbegin(), square.rend());
    auto withHole = [&](double holeX) {
        auto p = Polyline(square, true);
        p->Interiors()->Add3DPoly(TCadPoint3DArray{P(holeX, 1), P(holeX + 1, 1), P(holeX + 1, 2)});
        return p;
    };
    // The tolerance is strict: 0.00009 passes, 0.0001 does not. Arc angles are compared as
    // lengths: with radius 10, a difference of 0.000005 gives 0.00005 and passes, while 0.00002
    // gives 0.0002 and fails.
    struct Case
    {
        // Swapping A and B can change the answer: a complex A of two members equals a B of three
        // that starts with the same two, but not a B of one.
        std::shared_ptr<ICadModelEntity> A, B;
        bool Expected;
        const char *What;
    } cases[] = {
        {Polyline(square, true), Polyline(squareOpen, false), true, "closed against open with the first vertex repeated"},
        {Polyline(squareOpen, false), Polyline(square, true), true, "open against closed"},
        {Polyline(square, true), Polyline(square, false), false, "open without the repeated vertex"},
        {Polyline(square, true), Polyline(reversed, true), true, "reverse order"},
        {Polyline(square, true), Polyarc({{0, 0, 0.5}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, true), true, "bulges are not compared"},
        {Polyline({P(0, 0), P(1, 0)}, false), Polyline({P(0.00009, 0), P(1, 0)}, false), true, "within 0.0001"},
        {Polyline({P(0, 0), P(1, 0)}, false), Polyline({P(0.0001, 0), P(1, 0)}, false), false, "0.0001 apart"},
        {withHole(1), withHole(1), true, "equal holes"},
        {withHole(1), withHole(2), false, "different holes"},
        {withHole(1), Polyline(square, true), false, "hole count"},
        {Circle(P(1, 1), 2), Complex({Circle(P(1, 1), 2)}), true, "circle against a complex of one circle"},
        {Complex({Circle(P(1, 1), 2)}), Circle(P(1, 1), 2), true, "complex of one circle against a circle"},
        {Circle(P(1, 1), 2), Circle(P(1, 1), 2.001), false, "radius"},
        {Arc(P(0, 0), 10, 0, 1), Arc(P(0, 0), 10, 0.000005, 1), true, "start angles within 0.0001 along the arc"},
        {Arc(P(0, 0), 10, 0, 1), Arc(P(0, 0), 10, 0, 1.00002), false, "sweeps differ by 0.0002 along the arc"},
        {Ellipse(P(0, 0)), Ellipse(P(0, 0)), false, "ellipses are never equal"},
        {Text("A", P(1, 1), 1), Text("B", P(1, 1), 5), true, "texts by their insertion point"},
        {Point(P(1, 1)), Circle(P(1, 1), 0), false, "different kinds"},
        {Complex({Point(P(0, 0)), Point(P(1, 1))}), Complex({Point(P(0, 0)), Point(P(1, 1)), Point(P(2, 2))}), true, "more members in B"},
        {Complex({Point(P(0, 0)), Point(P(1, 1))}), Complex({Point(P(0, 0))}), false, "fewer members in B"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SameEntityGeometry(c.A, c.B), c.Expected) << c.What;
}

TEST(ModelToolsCompare, DuplicatesLeaveTheFirstOfEachGroupOut)
{
    // c is 0.00005 from a, inside the tolerance, so a, b and c form one group. a comes first and
    // is left out; b and c follow in list order.
    auto a = Point(P(1, 1)), b = Point(P(1, 1)), c = Point(P(1, 1.00005));
    auto list = ListOf({a, b, c, Point(P(2, 2))});
    EXPECT_EQ(Duplicates(list), (std::vector<ICadModelEntity *>{b.get(), c.get()}));

    // Ordered by the earliest entity each one equals: 3 equals 0, 2 equals only 1.
    auto p0 = Polyline({P(0, 0), P(1, 0)}, false);
    auto p1 = Point(P(9, 9)), p2 = Point(P(9, 9));
    // This is p0 run backwards, which counts as equal. It belongs to index 0 and so comes before
    // p2, whose first equal, p1, has index 1.
    auto p3 = Polyline({P(1, 0), P(0, 0)}, false);
    EXPECT_EQ(Duplicates(ListOf({p0, p1, p2, p3})), (std::vector<ICadModelEntity *>{p3.get(), p2.get()}));

    // Not owned: the entities stay with their list.
    std::shared_ptr<ICadModelEntities> result;
    FindDuplicateEntities(list, false, false, result, false, false, false);
    EXPECT_EQ(b->Get_Owner().get(), static_cast<ICadModelInterface *>(list.get()));
}

TEST(ModelToolsCompare, DuplicatesHonourEachComparedProperty)
{
    struct Case
    {
        const char *What;
        // Called twice for each case, to give two separate but equal entities; Change then alters
        // the second one.
        std::function<std::shared_ptr<ICadModelEntity>()> Make;
        std::function<void(ICadModelEntity &)> Change;
        int Option; // 0 layer, 1 colour, 2 scale, 3 linetype, 4 lineweight, -1 always compared
    } cases[] = {
        {"layer", [] { return Point(P(1, 1)); }, [](ICadModelEntity &e) { e.Set_LayerName("B"); }, 0},
        {"colour", [] { return Point(P(1, 1)); }, [](ICadModelEntity &e) { e.Set_Color(2); }, 1},
        {"linetype scale", [] { return Point(P(1, 1)); }, [](ICadModelEntity &e) { e.Set_LinetypeScale(2); }, 2},
        {"linetype", [] { return Point(P(1, 1)); }, [](ICadModelEntity &e) { e.Set_Linetype("DASHED"); }, 3},
        {"lineweight", [] { return Point(P(1, 1)); }, [](ICadModelEntity &e) { e.Set_Lineweight(50); }, 4},
        {"block scale", [] { return Symbol("TREE", P(1, 1)); },
         [](ICadModelEntity &e) { dynamic_cast<ICadModelSymbolEntity &>(e).Set_YScale(2); }, 2},
        {"block name", [] { return Symbol("TREE", P(1, 1)); },
         [](ICadModelEntity &e) { dynamic_cast<ICadModelSymbolEntity &>(e).Set_Name("BUSH"); }, -1},
        {"text", [] { return Text("12", P(1, 1), 1); },
         [](ICadModelEntity &e) { dynamic_cast<ICadModelTextEntity &>(e).Set_TextString("13"); }, -1},
        {"text height", [] { return Text("12", P(1, 1), 1); },
         [](ICadModelEntity &e) { dynamic_cast<ICadModelTextEntity &>(e).Set_Height(2); }, -1},
        {"text width factor", [] { return Text("12", P(1, 1), 1); },
         [](ICadModelEntity &e) { dynamic_cast<ICadModelTextEntity &>(e).Set_ScaleFactor(0.8); }, -1},
        {"geometry", [] { return Circle(P(1, 1), 1); },
         [](ICadModelEntity &e) { dynamic_cast<ICadModelCircleEntity &>(e).Set_Radius(1.5); }, -1},
    };
    for (const Case &c : cases) {
        auto first = c.Make(), second = c.Make();
        c.Change(*second);
        auto list = ListOf({first, second});
        // Turns on one option at a time. In the layer case, option 0 gives no duplicates because
        // the layers differ, and options 1 to 4 give one because the layer is not looked at. A -1
        // case gives none throughout.
        for (int option = 0; option < 5; ++option) {
            bool flags[5] = {false, false, false, false, false};
            // The index follows both the numbers in Option and the parameter order of Duplicates,
            // so the three have to change together.
            flags[option] = true;
            const bool differs = c.Option == -1 || c.Option == option;
            EXPECT_EQ(Duplicates(list, flags[0], flags[1], flags[2], flags[3], flags[4]).size(), differs ? 0u : 1u)
                << c.What << " with option " << option;
        }
        if (c.Option != -1) {
            EXPECT_EQ(Duplicates(list).size(), 1u) << c.What << " compared only when asked";
        }
    }
    // Rotation is not compared.
    auto t1 = Text("A", P(0, 0), 1, 12, 0.0), t2 = Text("A", P(0, 0), 1, 12, 1.0);
    EXPECT_EQ(Duplicates(ListOf({t1, t2}), true, true, true, true, true).size(), 1u);
}

TEST(ModelToolsCompare, FastDuplicateSearchAgreesWithPairwiseOnRandomData)
{
    // The fixed seed makes a failure repeatable. The order in which function arguments such as two
    // coord() calls are evaluated is left to the compiler, so another compiler may produce other
    // data.
    std::mt19937 rng(20240611);
    auto coord = [&] {
        // A coarse grid, so that many entities coincide, with jitter around the tolerance so that
        // equality is not transitive.
        const double base = double(rng() % 6);
        // Offsets of -0.00006, 0 and 0.00006 break transitivity: neighbours are 0.00006 apart and
        // equal, but the outer two are 0.00012 apart and differ. Merging chains of equal entities
        // would therefore give a different result from comparing pairs.
        const int jitter = int(rng() % 5);
        return base + (jitter == 0 ? 0.00006 : jitter == 1 ? -0.00006 : jitter == 2 ? 0.00003 : 0.0);
    };
    auto pt = [&] { return P(coord(), coord(), double(rng() % 2)); };
    std::function<std::shared_ptr<ICadModelEntity>(int)> make = [&](int depth) -> std::shared_ptr<ICadModelEntity> {
        // Cases 9 and 10 build complexes. At depth 2 the range shrinks to 0 to 8, so neither can
        // come up and the recursion ends.
        switch (rng() % (depth > 1 ? 9 : 11)) {
        case 0: return Point(pt());
        case 1: return Text(rng() % 2 ? "A" : "B", pt(), 1);
        case 2: return Circle(pt(), 1 + (rng() % 2));
        case 3: return Arc(pt(), 1, 0.5 * (rng() % 2), 1);
        case 4: return Symbol(rng() % 2 ? "T" : "U", pt());
        case 5: {
            // Repeating the first vertex and setting the closed flag are drawn independently, so
            // closed outlines appear in both forms that the comparison treats as equal.
            std::vector<TCadPoint3D> v = {pt(), pt()};
            if (rng() % 2)
                v.push_back(pt());
            if (rng() % 3 == 0)
                v.push_back(v.front());
            return Polyline(v, rng() % 3 == 0);
        }
        case 6: {
            auto a = Polyarc({{coord(), coord(), 0.5}, {coord(), coord(), 0}}, rng() % 2);
            return a;
        }
        case 7: return Ellipse(pt());
        case 8:
            if (rng() % 4 == 0)
                return Polyline({}, rng() % 2);
            return Point(pt());
        case 9: {
            std::vector<std::shared_ptr<ICadModelEntity>> members;
            const int count = int(rng() % 3);
            for (int k = 0; k < count; ++k)
                members.push_back(make(depth + 1));
            return Complex(members);
        }
        // A complex of one member can equal a bare entity, as with circles in SameGeometryCases,
        // so a search that split entities strictly by kind would miss pairs.
        default: return Complex({make(depth + 1)});
        }
    };
    auto list = std::make_shared<CmEntities>();
    for (int i = 0; i < 2500; ++i) {
        auto e = make(0);
        if (rng() % 3 == 0)
            e->Set_LayerName("B");
        if (rng() % 4 == 0)
            e->Set_Color(2);
        list->AddObj(e, true);
    }
    for (int flags = 0; flags < 4; ++flags) {
        // Bit 0 turns on the layer and bit 1 the colour, so the four passes cover their
        // combinations. The agreement of the two searches is checked inside Duplicates.
        const auto found = Duplicates(list, flags & 1, flags & 2, false, false, false);
        EXPECT_GT(found.size(), 100u); // the data does hold duplicates
    }
}

// ----- selections and layers -----

TEST(ModelToolsSelection, MarksCountsInversionAndDeletion)
{
    auto a = Point(P(0, 0)), b = Point(P(1, 1)), c = Point(P(2, 2));
    auto list = ListOf({a, b, c});
    EXPECT_FALSE(HasSelectedEntities(list));
    b->Set_Selected(true);
    EXPECT_TRUE(HasSelectedEntities(list));
    EXPECT_EQ(GetSelectedCount(list), 1);
    // The inversion swaps the mark on b for marks on a and c, so the deletion below leaves b.
    InvertSelection(list);
    EXPECT_EQ(GetSelectedCount(list), 2);
    EXPECT_FALSE(b->Get_Selected());
    DeleteSelectedEntities(list);
    EXPECT_EQ(Objects(list), (std::vector<ICadModelEntity *>{b.get()}));
}

TEST(ModelToolsSelection, EntitiesOnLayerAreListedNotOwned)
{
    auto a = Point(P(0, 0)), b = Point(P(1, 1)), c = Point(P(2, 2));
    a->Set_LayerName("ROADS");
    // Layer names are matched with their case here, so this one is not found under ROADS.
    b->Set_LayerName("roads");
    c->Set_LayerName("ROADS");
    auto list = ListOf({a, b, c});
    std::shared_ptr<ICadModelEntities> result;
    GetEntitiesOnLayer("ROADS", list, result);
    EXPECT_EQ(Objects(result), (std::vector<ICadModelEntity *>{a.get(), c.get()}));
    EXPECT_EQ(c->Get_Owner().get(), static_cast<ICadModelInterface *>(list.get()));
}

// ----- handle lists -----

namespace {

// Six objects with five different handles, since the complex and its first member share one. The
// drawing order is text, leader, complex, then the members.
struct THandleFixture
{
    std::shared_ptr<CmTextEntity> T;
    std::shared_ptr<CmPolylineEntity> L;
    std::shared_ptr<CmComplexEntity> C;
    std::shared_ptr<ICadModelEntity> M1, M2, M3;
    std::shared_ptr<CmEntities> List;

    THandleFixture()
    {
        T = Text("T", P(0, 0), 1);
        L = Polyline({P(0, 0), P(1, 1)}, false);
        // The leader is not an item of List; the handle functions have to reach it through the
        // text.
        T->Set_Leader(L);
        M1 = Point(P(1, 1));
        M2 = Point(P(2, 2));
        M3 = Point(P(3, 3));
        C = Complex({M1, M2, M3});
        T->Set_Handle("T");
        L->Set_Handle("L");
        C->Set_Handle("C");
        M1->Set_Handle("C");
        M2->Set_Handle("M2");
        M3->Set_Handle("M3");
        List = ListOf({T, C});
    }
    // Reads each object directly, M1 included, because GetEntityHandles lists the shared handle
    // once and would hide a mismatch.
    QStringList Handles() const
    {
        return {T->Get_Handle(), L->Get_Handle(), C->Get_Handle(), M1->Get_Handle(), M2->Get_Handle(), M3->Get_Handle()};
    }
};

} // namespace

TEST(ModelToolsHandles, ListFollowsTheDrawingOrder)
{
    THandleFixture f;
    EXPECT_EQ(GetEntityHandles(f.List), (QStringList{"T", "L", "C", "M2", "M3"}));

    auto symbol = Symbol("TREE", P(0, 0));
    symbol->Set_Handle("S");
    auto a1 = symbol->GetAttributes()->AddText("12", P(0, 0), 1);
    auto a2 = symbol->GetAttributes()->AddText("", P(0, 0), 1);
    auto a3 = symbol->GetAttributes()->AddText("x", P(0, 0), 1);
    a1->Set_Handle("A1");
    a2->Set_Handle("A2");
    a3->Set_Handle("A3");
    auto leader = Polyline({P(0, 0), P(2, 2)}, false);
    leader->Set_Handle("LA2");
    a2->Set_Leader(leader); // an empty attribute is skipped, its leader is not
    // Leaders follow the whole run of attributes: LA2 comes after A3, although its own attribute
    // stands before A3.
    EXPECT_EQ(GetEntityHandles(ListOf({symbol})), (QStringList{"S", "A1", "A3", "LA2"}));
}

TEST(ModelToolsHandles, AssignsOnlyAWholeList)
{
    THandleFixture f;
    // Handles are dealt out in list order: 1A to the text, 1B to the leader, 1C to both the
    // complex and M1, 1D to M2 and 1E to M3. Objects that shared a handle still share one.
    EXPECT_TRUE(AssignEntityHandles(f.List, {"1A", "1B", "1C", "1D", "1E"}));
    EXPECT_EQ(f.Handles(), (QStringList{"1A", "1B", "1C", "1C", "1D", "1E"}));
    EXPECT_EQ(GetEntityHandles(f.List), (QStringList{"1A", "1B", "1C", "1D", "1E"}));

    // A short or a long list would pair the handles with the wrong objects: nothing changes.
    THandleFixture shortList;
    const QStringList before = shortList.Handles();
    EXPECT_FALSE(AssignEntityHandles(shortList.List, {"1A", "1B", "1C", "1D"}));
    EXPECT_EQ(shortList.Handles(), before);
    EXPECT_FALSE(AssignEntityHandles(shortList.List, {"1A", "1B", "1C", "1D", "1E", "1F"}));
    EXPECT_EQ(shortList.Handles(), before);
    EXPECT_TRUE(AssignEntityHandles(ListOf({}), {}));
    // The model finds the entities by their new handles.
    EXPECT_EQ(f.List->HandleToObject("1E").get(), static_cast<ICadModelBaseObject *>(f.M3.get()));
}

// A reference's attributes and their leaders take the handles in the order the list gives them.
TEST(ModelToolsHandles, AssignsAttributesAndLeadersInListOrder)
{
    auto symbol = Symbol("TREE", P(0, 0));
    auto a1 = symbol->GetAttributes()->AddText("12", P(0, 0), 1);
    auto a2 = symbol->GetAttributes()->AddText("", P(0, 0), 1);
    auto leader = Polyline({P(0, 0), P(2, 2)}, false);
    a1->Set_Leader(leader);
    a2->Set_Handle("A2");
    auto line = Polyline({P(0, 0), P(1, 1)}, false);
    const auto list = ListOf({symbol, line});
    // Four handles are needed: for the reference, its first attribute, that attribute's leader and
    // the line. a2 has an empty text, takes none and keeps A2.
    EXPECT_FALSE(AssignEntityHandles(list, {"10", "11", "12"}));
    EXPECT_TRUE(AssignEntityHandles(list, {"10", "11", "12", "13"}));
    EXPECT_EQ((QStringList{symbol->Get_Handle(), a1->Get_Handle(), leader->Get_Handle(), line->Get_Handle(), a2->Get_Handle()}),
              (QStringList{"10", "11", "12", "13", "A2"}));
}
