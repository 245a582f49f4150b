// Entity lists: passes and enumeration order, geometry queries, bulk edits and selections.
#include "CadModelFakes.h"

#include <gtest/gtest.h>

using namespace cadfakes;

namespace {

// Makes one new pass and reads it to the end, so the order is the one the list is set to at the
// time of the call. GetCurrent is used without a null check, so the list may hold entities only;
// an item of another class would give null here.
QStringList Visit(ICadModelEntitiesCollection &aList)
{
    QStringList result;
    auto pass = aList.GetEnumerator();
    while (pass->MoveNext())
        result << pass->GetCurrent()->Get_Handle();
    return result;
}

// Entity number n is a single point at (n, 0), so a list of two has the box (0,0)-(1,0). The bulk
// edit test relies on these places; the pass tests look at the handles alone.
std::shared_ptr<CmEntities> ListOf(std::initializer_list<const char *> aHandles)
{
    auto list = std::make_shared<CmEntities>();
    double x = 0;
    for (const char *h : aHandles) {
        list->AddObj(FakeEntity::Make(QString::fromLatin1(h), P(x, 0), P(x, 0)), true);
        x += 1;
    }
    return list;
}

} // namespace

TEST(CadModelPasses, ForwardAndReverseOrder)
{
    auto list = ListOf({"0", "1", "2"});
    EXPECT_EQ(Visit(*list), QStringList({"0", "1", "2"}));
    list->SetDefaultReverseEnumerator();
    EXPECT_EQ(Visit(*list), QStringList({"2", "1", "0"}));
    list->SetDefaultEnumerator();
    EXPECT_EQ(Visit(*list), QStringList({"0", "1", "2"}));

    auto base = list->GetBaseEnumerator();
    int n = 0;
    // The handles are the digits 0, 1, 2 in list order, so comparing with n++ checks the order as
    // well as the count.
    while (base->MoveNext())
        EXPECT_EQ(base->GetCurrent()->Get_Handle(), QString::number(n++));
    EXPECT_EQ(n, 3);
    // A pass that has reached its end stays there: asking again gives false and does not start
    // over.
    EXPECT_FALSE(base->MoveNext());

    // Passes over an empty list must end at the first MoveNext in either direction.
    auto empty = std::make_shared<CmEntities>();
    EXPECT_FALSE(empty->GetBaseEnumerator()->MoveNext());
    EXPECT_FALSE(empty->GetEnumerator()->MoveNext());
    empty->SetDefaultReverseEnumerator();
    EXPECT_FALSE(empty->GetEnumerator()->MoveNext());
}

TEST(CadModelPasses, ItemsAppendedDuringAForwardPassAreVisitedButNotInAReversePass)
{
    auto list = ListOf({"0", "1", "2"});
    QStringList seen;
    auto pass = list->GetEnumerator();
    while (pass->MoveNext()) {
        seen << pass->GetCurrent()->Get_Handle();
        // The append is tied to the first item seen. Without this condition a pass that also
        // visits what is appended would add an item at each step and never end.
        if (seen.size() == 1)
            list->AddObj(FakeEntity::Make(QStringLiteral("3")), true);
    }
    // The pass was made when the list had three items, yet it reaches the fourth, so its end is
    // judged by the current count and not by the count at the start.
    EXPECT_EQ(seen, QStringList({"0", "1", "2", "3"}));

    // The list now holds 0 to 3. The reverse pass starts at place 3, and "4" is appended at place
    // 4, behind the position, so the walk down to 0 never meets it.
    list->SetDefaultReverseEnumerator();
    seen.clear();
    pass = list->GetEnumerator();
    while (pass->MoveNext()) {
        seen << pass->GetCurrent()->Get_Handle();
        if (seen.size() == 1)
            list->AddObj(FakeEntity::Make(QStringLiteral("4")), true);
    }
    EXPECT_EQ(seen, QStringList({"3", "2", "1", "0"}));

    // A reverse pass made over an empty list stays empty: it has no position to start from.
    auto late = std::make_shared<CmEntities>();
    late->SetDefaultReverseEnumerator();
    // The pass is made before the item is added. One made after the addition would have a last
    // place to start from.
    pass = late->GetEnumerator();
    late->AddObj(FakeEntity::Make(QStringLiteral("5")), true);
    EXPECT_FALSE(pass->MoveNext());
}

TEST(CadModelPasses, NonEntityItemsGiveAbsentEntities)
{
    auto list = std::make_shared<CmEntities>();
    list->AddObj(std::make_shared<CmNamedObject>(), true);
    list->AddObj(FakeEntity::Make(QStringLiteral("e")), true);
    // An object that is no entity still takes up a place, so the entity behind it is at place 1
    // and not 0.
    EXPECT_FALSE(list->Item(0));
    EXPECT_TRUE(list->Item(1));
    auto pass = list->GetEnumerator();
    // MoveNext succeeds although the current item is null. A caller must therefore end its loop on
    // MoveNext and check GetCurrent separately; ending on a null item would lose "e".
    ASSERT_TRUE(pass->MoveNext());
    EXPECT_FALSE(pass->GetCurrent());
    ASSERT_TRUE(pass->MoveNext());
    EXPECT_EQ(pass->GetCurrent()->Get_Handle(), QStringLiteral("e"));
    // The bulk operations skip what is not an entity.
    list->SelectAll();
    EXPECT_TRUE(list->Item(1)->Get_Selected());
}

// A list lends its items by place as entity views: a batch stops at the end, a place outside
// the list lends nothing, and an object that is no entity is lent as null.
TEST(CadModelPasses, LentEntitiesAreTheItemsFromThePlaceAskedToTheEnd)
{
    // The list becomes a, a non-entity, b, c at places 0 to 3, which is what the expected strings
    // below are read against.
    auto list = ListOf({"a"});
    list->AddObj(std::make_shared<CmNamedObject>(), true);
    list->AddObj(FakeEntity::Make(QStringLiteral("b")), true);
    list->AddObj(FakeEntity::Make(QStringLiteral("c")), true);
    const struct
    {
        int first;
        size_t room;
        const char *expected; // handles of the lent items, "-" for null
    } cases[] = {
        {0, 8, "a - b c"}, {0, 2, "a -"}, {2, 8, "b c"}, {3, 1, "c"},
        {4, 8, ""},        {-1, 8, ""},   {1, 0, ""},
    };
    for (const auto &c : cases) {
        // The size of the vector is the room offered. With first 2 and room 8 there are two items
        // left, so two are lent; with first 0 and room 2 the room is the limit, and the second
        // item lent is the null.
        std::vector<ICadModelEntity *> lent(c.room, nullptr);
        const int n = list->LendEntities(c.first, lent);
        QStringList got;
        // Only the first n slots may be read. The others also hold null from the fill above, so
        // the returned count alone tells a lent null from an unused slot.
        for (int i = 0; i < n; ++i)
            got << (lent[size_t(i)] ? lent[size_t(i)]->Get_Handle() : QStringLiteral("-"));
        EXPECT_EQ(got.join(u' '), QString::fromLatin1(c.expected)) << c.first << " " << c.room;
    }
    // The lent views are the list's own objects.
    ICadModelEntity *first[1] = {};
    // A plain array serves as well as a vector; its length of one limits the batch to the item at
    // place 3.
    ASSERT_EQ(list->LendEntities(3, first), 1);
    EXPECT_EQ(first[0], list->Item(3).get());
}

TEST(CadModelPasses, SavedChoicesAreRestoredInReverseOrder)
{
    auto list = ListOf({"0", "1", "2"});
    // Restoring before anything was saved does nothing.
    list->SetDefaultReverseEnumerator();
    list->RestoreCustomEnumerable();
    EXPECT_EQ(Visit(*list), QStringList({"2", "1", "0"}));

    list->SetDefaultEnumerator();
    // The saved choices form a stack: forward is saved first and reverse second, so the first
    // restore brings back reverse and the next one forward.
    list->SaveCustomEnumerable();          // forward
    list->SetDefaultReverseEnumerator();
    list->SaveCustomEnumerable();          // reverse
    auto order = ListOf({"b", "a"});
    // While another list is set, a pass over this list gives that list's items, here "b" and "a",
    // and none of its own.
    list->SetCustomEnumerator(order);      // another list's passes
    EXPECT_EQ(Visit(*list), QStringList({"b", "a"}));
    list->RestoreCustomEnumerable();
    EXPECT_EQ(Visit(*list), QStringList({"2", "1", "0"}));
    list->RestoreCustomEnumerable();
    EXPECT_EQ(Visit(*list), QStringList({"0", "1", "2"}));
    // One restore too many fails and keeps the current choice.
    list->SetDefaultReverseEnumerator();
    // Both saves are used up by now. This restore throws, while the one at the start of the test,
    // made before the first save, was ignored without an error.
    EXPECT_THROW(list->RestoreCustomEnumerable(), EListError);
    EXPECT_EQ(Visit(*list), QStringList({"2", "1", "0"}));
    // A list asked to take its passes from itself keeps its default order.
    list->SetCustomEnumerator(list);
    // Reverse order was in force just before, so the forward result shows that naming the list
    // itself also drops the earlier choice.
    EXPECT_EQ(Visit(*list), QStringList({"0", "1", "2"}));
}

TEST(CadModelPasses, ForEachStopsAtTheFirstResultInEnumerationOrder)
{
    auto list = ListOf({"0", "1", "2", "3"});
    QStringList visited;
    // The callback is handed an empty result and leaves it empty, which tells ForEach to go on.
    // With no result set on any item the walk reaches the end and returns null.
    auto none = list->ForEach([&](const std::shared_ptr<ICadModelEntity> &e, std::shared_ptr<ICadModelEntity> &result) {
        EXPECT_FALSE(result);
        visited << e->Get_Handle();
    });
    EXPECT_FALSE(none);
    EXPECT_EQ(visited, QStringList({"0", "1", "2", "3"}));

    visited.clear();
    list->SetDefaultReverseEnumerator();
    // The walk runs 3, 2, 1. The first handle below 2 is "1", the result is set there and "0" is
    // not visited.
    auto found = list->ForEach([&](const std::shared_ptr<ICadModelEntity> &e, std::shared_ptr<ICadModelEntity> &result) {
        visited << e->Get_Handle();
        if (e->Get_Handle().toInt() < 2)
            result = e;
    });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Get_Handle(), QStringLiteral("1"));
    EXPECT_EQ(visited, QStringList({"3", "2", "1"}));
}

TEST(CadModelEntitiesCollection, BoundingBoxCoversEveryEntityThatHasOne)
{
    auto list = std::make_shared<CmEntities>();
    // The corners start at values that no entity here has, so the check further down can show that
    // a failed call left lo as it was.
    TCadPoint3D lo = P(99, 99, 99), hi = P(99, 99, 99);
    EXPECT_FALSE(list->GetBoundingBox(lo, hi));
    // Even a huge rectangle holds nothing when the list is empty: the answer is false, not true
    // for want of a counterexample.
    EXPECT_FALSE(list->IsInsideRect(P(-1e9, -1e9), P(1e9, 1e9)));
    auto boxless = FakeEntity::Make(QStringLiteral("n"));
    boxless->HasBox = false;
    list->AddObj(boxless, true);
    EXPECT_FALSE(list->GetBoundingBox(lo, hi));
    EXPECT_TRUE(lo.IsEqual(P(99, 99, 99)));

    // Corners given in either order count.
    list->AddObj(FakeEntity::Make(QStringLiteral("a"), P(2, 5, 1), P(4, 1, -3)), true);
    list->AddObj(FakeEntity::Make(QStringLiteral("b"), P(-1, 2, 0), P(0, 3, 7)), true);
    // The corners of "a" sort to (2,1,-3)-(4,5,1) and those of "b" to (-1,2,0)-(0,3,7). Their
    // union is (-1,1,-3)-(4,5,7), and the entity without a box adds nothing to it.
    ASSERT_TRUE(list->GetBoundingBox(lo, hi));
    EXPECT_TRUE(lo.IsEqual(P(-1, 1, -3)));
    EXPECT_TRUE(hi.IsEqual(P(4, 5, 7)));

    EXPECT_TRUE(list->IsInsideRect(P(-1, 1), P(4, 5)));  // touching edges count
    // The lower edge at 1.5 cuts off the part of "a" that reaches down to y = 1, so the list is no
    // longer wholly inside.
    EXPECT_FALSE(list->IsInsideRect(P(-1, 1.5), P(4, 5)));
    // The box of "a" ends at x = 4. A rectangle from 3.5 overlaps it, while one from 4.5 is clear
    // of both boxes.
    EXPECT_TRUE(list->IsCrossingRect(P(3.5, 0), P(10, 10)));
    EXPECT_FALSE(list->IsCrossingRect(P(4.5, 0), P(10, 10)));
}

TEST(CadModelEntitiesCollection, NearestKeyPointKeepsTheFirstOfEqualDistances)
{
    // "L" and "R" both lie at distance 2 from the origin, so only the order of the pass can decide
    // between them. "F" is added first but is far away, which shows that being first is not
    // enough.
    auto doc = FakeDocument::Create();
    auto left = FakeEntity::Make(QStringLiteral("L"), P(-2, 0), P(-2, 0));
    auto right = FakeEntity::Make(QStringLiteral("R"), P(2, 0), P(2, 0));
    auto far = FakeEntity::Make(QStringLiteral("F"), P(9, 9), P(9, 9));
    for (auto &e : {far, left, right})
        doc->ModelSpace->AddObj(e, true);
    PCadPoint3D key = nullptr;
    ASSERT_TRUE(doc->ModelSpace->GetClosestKeyPoint(P(0, 0), false, key));
    EXPECT_EQ(key, &left->BoxMin); // the entity's own point, not a copy
    // In reverse order "R" comes before "L", so the same tie now goes to the other entity.
    doc->ModelSpace->SetDefaultReverseEnumerator();
    ASSERT_TRUE(doc->ModelSpace->GetClosestKeyPoint(P(0, 0), false, key));
    EXPECT_EQ(key, &right->BoxMin);

    std::shared_ptr<ICadModelEntity> nearest;
    // The reverse order is still in force, and the entity search settles the tie as the key point
    // search does.
    ASSERT_TRUE(doc->ModelSpace->GetClosestEntity(P(0, 0), false, nearest));
    EXPECT_EQ(nearest->Get_Handle(), QStringLiteral("R"));

    // Hidden entities and entities on switched-off layers are skipped when asked.
    right->Visible = false;
    auto layer = std::make_shared<FakeLayer>();
    layer->On = false;
    left->Layer = layer;
    // With "R" invisible and "L" on a layer that is off, the flag leaves "F" as the sole candidate
    // despite its distance.
    ASSERT_TRUE(doc->ModelSpace->GetClosestKeyPoint(P(0, 0), true, key));
    EXPECT_EQ(key, &far->BoxMin);
    ASSERT_TRUE(doc->ModelSpace->GetClosestEntity(P(0, 0), true, nearest));
    EXPECT_EQ(nearest->Get_Handle(), QStringLiteral("F"));
    far->Visible = false;
    // The pointer still holds the point of "F" from the search above. It is cleared first so that
    // the check below can show a failed search sets no point.
    key = nullptr;
    EXPECT_FALSE(doc->ModelSpace->GetClosestKeyPoint(P(0, 0), true, key));
    EXPECT_EQ(key, nullptr);
    // Here nearest is not cleared beforehand and still holds "F", so the null afterwards comes
    // from the failed search itself.
    EXPECT_FALSE(doc->ModelSpace->GetClosestEntity(P(0, 0), true, nearest));
    EXPECT_FALSE(nearest);
}

TEST(CadModelEntitiesCollection, BulkEditsReachEveryEntity)
{
    auto list = ListOf({"0", "1"});
    list->SelectAll();
    EXPECT_TRUE(list->Item(0)->Get_Selected() && list->Item(1)->Get_Selected());
    list->DeselectAll();
    EXPECT_FALSE(list->Item(0)->Get_Selected() || list->Item(1)->Get_Selected());
    list->Move(P(10, 20, 1));
    TCadPoint3D lo, hi;
    // The points (0,0) and (1,0) moved by (10,20,1) land on (10,20,1) and (11,20,1), which are the
    // two corners of the box.
    ASSERT_TRUE(list->GetBoundingBox(lo, hi));
    EXPECT_TRUE(lo.IsEqual(P(10, 20, 1)));
    EXPECT_TRUE(hi.IsEqual(P(11, 20, 1)));
    list->Rotate(P(0, 0), 1.0);
    list->Scale(P(0, 0), 2.0);
    for (int i = 0; i < 2; ++i) {
        auto e = std::dynamic_pointer_cast<FakeEntity>(list->Item(i));
        // The counters show that each entity got exactly one turn and one scaling. The resulting
        // places are not checked here.
        EXPECT_EQ(e->Rotations, 1);
        EXPECT_EQ(e->Scalings, 1);
    }
}

// ----- selections -----

namespace {

// Model space of the selection tests (rectangle of interest: (0,0)-(10,10)):
//   in    a point inside              edge  a box touching the right edge from inside
//   cross a line across the left edge out   a point outside
//   text  a text inside (kind 32)     sym   a block reference inside (kind 7)
//   hide  an invisible point inside   off   a point inside on a switched-off layer
struct SelectionFixture
{
    std::shared_ptr<FakeDocument> Doc = FakeDocument::Create();
    std::shared_ptr<FakeLayer> OffLayer = std::make_shared<FakeLayer>();

    SelectionFixture()
    {
        OffLayer->On = false;
        Add("in", P(5, 5), P(5, 5));
        Add("edge", P(8, 2), P(10, 4));
        Add("cross", P(-5, 5), P(3, 5), cmePolyline);
        Add("out", P(20, 20), P(20, 20));
        Add("text", P(2, 8), P(4, 9), cmeText);
        Add("sym", P(6, 6), P(7, 7), cmeSymbol);
        Add("hide", P(1, 1), P(1, 1))->Visible = false;
        Add("off", P(2, 2), P(2, 2))->Layer = OffLayer;
    }
    // Entities enter the model space in the order of the calls, and the expected lists follow that
    // order. The entity is returned so that its visibility or layer can be set afterwards. Without
    // a kind it counts as a point, even when its corners differ, as for "edge".
    std::shared_ptr<FakeEntity> Add(const char *h, TCadPoint3D lo, TCadPoint3D hi, int kind = cmePoint)
    {
        auto e = FakeEntity::Make(QString::fromLatin1(h), lo, hi, kind);
        Doc->ModelSpace->AddObj(e, true);
        return e;
    }
};

// The outline is built once and shared by the cases, so a selection must not change it. "edge"
// ends at x = 10, half a unit inside, and "cross" is still cut by the left side at x = -0.5.
const std::shared_ptr<IPointList> &Square()
{
    // Clear of every corner of the fixture, so that no entity merely touches it.
    static const auto square = Polygon({P(-0.5, -0.5), P(10.5, -0.5), P(10.5, 10.5), P(-0.5, 10.5)});
    return square;
}

} // namespace

TEST(CadModelSelectionSet, EachModeSelectsItsEntities)
{
    struct Case
    {
        const char *Name;
        std::function<void(ICadModelSelectionSet &)> Run;
        QStringList Expected;
    };
    const TCadPoint3D lo = P(0, 0), hi = P(10, 10);
    // The three flags after the corners or the outline choose linear entities, texts and symbols,
    // in that order; left out, they let all three in. A mode that does not belong to the call, an
    // unknown mode or a null outline selects nothing and raises no error, as the last cases show.
    const Case cases[] = {
        {"window", [&](ICadModelSelectionSet &s) { s.Select(cmsmWindow, lo, hi); },
         {"in", "edge", "text", "sym"}},
        {"crossing", [&](ICadModelSelectionSet &s) { s.Select(cmsmCrossing, lo, hi); },
         {"in", "edge", "cross", "text", "sym"}},
        {"all, hidden ones included", [&](ICadModelSelectionSet &s) { s.Select(cmsmAll, lo, hi); },
         {"in", "edge", "cross", "out", "text", "sym", "hide", "off"}},
        {"window, texts only", [&](ICadModelSelectionSet &s) { s.Select(cmsmWindow, lo, hi, false, true, false); },
         {"text"}},
        {"all, symbols and linear", [&](ICadModelSelectionSet &s) { s.Select(cmsmAll, lo, hi, true, false, true); },
         {"in", "edge", "cross", "out", "sym", "hide", "off"}},
        {"window polygon", [&](ICadModelSelectionSet &s) { s.SelectByPolygon(cmsmWindowPolygon, Square()); },
         {"in", "edge", "text", "sym"}},
        {"crossing polygon", [&](ICadModelSelectionSet &s) { s.SelectByPolygon(cmsmCrossingPolygon, Square()); },
         {"in", "edge", "cross", "text", "sym"}},
        {"fence",
         [&](ICadModelSelectionSet &s) {
             // The closing side from (9,12) back to (-1,4.5) counts too. The first side passes
             // "edge" at (8,3.15). The closing side meets "cross" near (-0.33,5) and the text near
             // (3.67,8). The point at (5,5) is enclosed but not touched, so it stays out.
             s.SelectByPolygon(cmsmFence, Polygon({P(-1, 4.5), P(9, 3), P(9, 12)}));
         },
         {"edge", "cross", "text"}},
        {"fence, linear only",
         [&](ICadModelSelectionSet &s) {
             // The side x = 2.5 meets "cross" and the text, and the side x = 6.5 meets the symbol.
             // The flags then drop the text and the symbol, which leaves "cross".
             s.SelectByPolygon(cmsmFence, Polygon({P(2.5, 0), P(2.5, 10), P(6.5, 10), P(6.5, 0)}), true, false, false);
         },
         {"cross"}},
        {"crossing mode 3", [&](ICadModelSelectionSet &s) { s.Select(3, lo, hi); }, {}},
        {"mode 4", [&](ICadModelSelectionSet &s) { s.Select(4, lo, hi); }, {}},
        {"rectangle mode by polygon", [&](ICadModelSelectionSet &s) { s.SelectByPolygon(cmsmWindow, Square()); }, {}},
        {"polygon mode by rectangle", [&](ICadModelSelectionSet &s) { s.Select(cmsmWindowPolygon, lo, hi); }, {}},
        {"empty window", [&](ICadModelSelectionSet &s) { s.Select(cmsmWindow, P(30, 30), P(40, 40)); }, {}},
        {"no polygon", [&](ICadModelSelectionSet &s) { s.SelectByPolygon(cmsmCrossingPolygon, nullptr); }, {}},
    };
    for (const Case &c : cases) {
        // Each case gets its own document, because a set adds to what it already lists and a
        // shared one would carry entities over from case to case.
        SelectionFixture f;
        auto set = f.Doc->AddSelectionSet(QStringLiteral("S"));
        c.Run(*set);
        // The comparison includes the order, so a set must list its entities in the order of the
        // model space.
        EXPECT_EQ(Handles(*set), c.Expected) << c.Name;
        // The selected entities stay owned by the model space.
        for (int i = 0; i < set->Get_Count(); ++i)
            EXPECT_EQ(set->ItemObj(i)->Get_Owner().get(),
                      static_cast<ICadModelInterface *>(f.Doc->ModelSpace.get())) << c.Name;
    }
}

TEST(CadModelSelectionSet, FollowsTheModelSpaceOrderAndAddsWithoutChecking)
{
    SelectionFixture f;
    auto set = f.Doc->AddSelectionSet(QStringLiteral("S"));
    // The order has to be set before Select is called, since the set takes its entities from the
    // model space in the order in force at that moment.
    f.Doc->ModelSpace->SetDefaultReverseEnumerator();
    set->Select(cmsmWindow, P(4, 4), P(8, 8));
    // The same window again adds the same two entities a second time. A caller who wants each
    // entity once has to take care of that itself.
    set->Select(cmsmWindow, P(4, 4), P(8, 8));
    EXPECT_EQ(Handles(*set), QStringList({"sym", "in", "sym", "in"}));
}

TEST(CadModelSelectionSet, SelectsNothingWithoutADocument)
{
    SelectionFixture f;
    // No owner at all.
    auto loose = std::make_shared<CmSelectionSet>();
    loose->Select(cmsmAll, P(0, 0), P(10, 10));
    loose->SelectByPolygon(cmsmWindowPolygon, Square());
    EXPECT_EQ(loose->Get_Count(), 0);
    // An owner that leads to no document.
    auto table = std::make_shared<FakeSelectionSets>();
    // The set does have an owner, the table, but the table belongs to no document, so there is no
    // model space to select from.
    auto orphan = std::dynamic_pointer_cast<ICadModelSelectionSet>(table->Add(QStringLiteral("S")));
    orphan->Select(cmsmAll, P(0, 0), P(10, 10));
    orphan->SelectByPolygon(cmsmCrossingPolygon, Square());
    EXPECT_EQ(orphan->Get_Count(), 0);
    // Without a document Delete finds nothing to remove the set from, so the table still lists it.
    orphan->Delete();
    EXPECT_EQ(table->Get_Count(), 1);
}

TEST(CadModelSelectionSet, DeleteRemovesTheSetFromItsDocument)
{
    SelectionFixture f;
    auto keep = f.Doc->AddSelectionSet(QStringLiteral("A"));
    auto gone = f.Doc->AddSelectionSet(QStringLiteral("B"));
    // The rectangle is a single point, but cmsmAll does not look at the corners, so the set lists
    // all eight entities before it is deleted.
    gone->Select(cmsmAll, P(0, 0), P(0, 0));
    gone->Delete();
    EXPECT_EQ(f.Doc->SelectionSets->Get_Count(), 1);
    // The two sides may be pointers to different interfaces of one object, so the underlying
    // objects are compared.
    EXPECT_EQ(f.Doc->SelectionSets->ItemObj(0)->GetObject(), keep->GetObject());
    // The entities it listed stay in the model space.
    EXPECT_EQ(f.Doc->ModelSpace->Get_Count(), 8);
}
