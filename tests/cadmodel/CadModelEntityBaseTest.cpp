// The entity base: defaults, colours, layer and linetype lookups, copies, the entity of no kind
// and the box-based hit tests.
#include "EntityTestSupport.h"

#include "CadModelImplCast.h"
#include "CadPropertyCodes.h"

#include <gtest/gtest.h>

using namespace entitytest;

TEST(CmEntity, NewEntityHasDefaultsAndNoBox)
{
    auto e = std::make_shared<CmEntity>();
    EXPECT_EQ(e->Get_Color(), 0);
    EXPECT_EQ(e->Get_DisplayColor(), 0);
    EXPECT_EQ(e->Get_Linetype(), QStringLiteral("0"));
    EXPECT_EQ(e->Get_LinetypeScale(), 1.0);
    EXPECT_TRUE(e->Get_Visible());
    EXPECT_FALSE(e->Get_Selected());
    EXPECT_EQ(e->Get_EntityType(), cmeNone);
    TCadPoint3D lo = P(5, 5), hi = P(5, 5);
    double size = 7;
    EXPECT_FALSE(e->GetBoundingBoxAndMaxSize(lo, hi, size));
    EXPECT_EQ(size, 0.0);
    EXPECT_FALSE(e->IsInsideRect(P(-1e9, -1e9), P(1e9, 1e9)));
    EXPECT_FALSE(e->IsCrossingRect(P(-1e9, -1e9), P(1e9, 1e9)));
    EXPECT_FALSE(e->IsInsidePolygon(Points({P(-1e3, -1e3), P(1e3, -1e3), P(1e3, 1e3), P(-1e3, 1e3)})));
}

TEST(CmEntity, DisplayColourFollowsTheColourIndex)
{
    struct Case
    {
        qint16 Color;
        int Expected;
    };
    const Case cases[] = {
        {0, -1},   // by block
        {256, -2}, // by layer
        {1, int(AciPalette[1])},
        {3, int(AciPalette[3])},
        {7, int(AciPalette[7])},
        {255, int(AciPalette[255])},
        {300, 0},
        {-1, 0},
    };
    for (const Case &c : cases) {
        auto e = std::make_shared<CmEntity>();
        e->Set_Color(c.Color);
        EXPECT_EQ(e->Get_DisplayColor(), c.Expected) << c.Color;
    }
    EXPECT_EQ(AciPalette[7], 0u) << "index 7 of the system's palette is black";

    // A derived palette colour is kept: a later palette lookup is not needed.
    auto e = std::make_shared<CmEntity>();
    e->Set_Color(3);
    const int derived = e->Get_DisplayColor();
    auto copy = std::dynamic_pointer_cast<CmEntity>(e->Copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Get_DisplayColor(), derived);

    // A display colour of its own makes the index 65535 (-1).
    e->Set_DisplayColor(255);
    EXPECT_EQ(e->Get_Color(), qint16(-1));
    EXPECT_EQ(quint16(e->Get_Color()), 65535);
    EXPECT_EQ(e->Get_DisplayColor(), 255);
}

TEST(CmEntity, LayerAndLinetypeAreLookedUpInTheDocument)
{
    auto doc = TestDocument::Create();
    auto layerA = doc->Layers->Add(QStringLiteral("A"));
    auto e = Point(P(1, 1));
    doc->ModelSpace->AddObj(e, true);

    e->Set_LayerName(QStringLiteral("A"));
    EXPECT_EQ(e->GetLayer().get(), std::dynamic_pointer_cast<ICadModelLayer>(layerA).get());
    e->Set_LayerName(QStringLiteral("missing"));
    EXPECT_FALSE(e->GetLayer());
    EXPECT_EQ(e->Get_LayerName(), QStringLiteral("missing"));

    // The linetype table gets the linetype when it lacks it; its pattern is taken.
    e->Set_Linetype(QStringLiteral("DASHED"));
    ASSERT_EQ(doc->Linetypes->Get_Count(), 1);
    auto linetype = std::dynamic_pointer_cast<TestLinetype>(doc->Linetypes->ItemObj(0));
    EXPECT_EQ(linetype->Get_Name(), QStringLiteral("DASHED"));
    EXPECT_EQ(e->GetLinetypeDefinition(), &linetype->Definition);

    // Without a document the name changes, the layer found before stays.
    auto free = Point(P(0, 0));
    doc->ModelSpace->AddObj(free, true);
    free->Set_LayerName(QStringLiteral("A"));
    doc->ModelSpace->DeleteObj(free);
    free->Set_Owner(nullptr);
    free->Set_LayerName(QStringLiteral("B"));
    EXPECT_EQ(free->Get_LayerName(), QStringLiteral("B"));
    EXPECT_EQ(free->GetLayer().get(), std::dynamic_pointer_cast<ICadModelLayer>(layerA).get());
}

// A drawing holds millions of entities on its layers: the entities of one layer and linetype
// share what they are drawn with (so many layers in turn that a short memory of them would not
// do), and a change of one entity leaves the others as they were.
TEST(CmEntity, EntitiesOfOneLayerShareTheirLookAndChangeAlone)
{
    const std::shared_ptr<CmDocument> doc = CmDocument::Create();
    const auto space = doc->Get_ModelSpace();
    const auto dashed = std::dynamic_pointer_cast<CmLinetype>(doc->Get_Linetypes()->Add(QStringLiteral("DASHED")));
    auto pattern = std::make_unique<TLDf>();
    pattern->ElLLst = {{1, 2.0, 0}, {2, 1.0, 0}};
    dashed->SetDefinition(std::move(pattern));
    constexpr int layers = 100;
    std::vector<std::shared_ptr<ICadModelEntity>> points;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < layers; ++i) {
            doc->SetActiveLayer(QStringLiteral("W%1").arg(i));
            doc->SetActiveLinetype(i % 2 ? QStringLiteral("DASHED") : QStringLiteral("CONTINUOUS"));
            points.push_back(space->AddPoint({double(i), double(round), 0}));
        }
    const auto model = [&](int round, int i) { return points[size_t(round * layers + i)]->QueryCmEntity(); };
    for (int i = 0; i < layers; ++i) {
        EXPECT_EQ(&model(0, i)->LayerNameRef(), &model(2, i)->LayerNameRef()) << i;
        EXPECT_EQ(&model(1, i)->LinetypeRef(), &model(2, i)->LinetypeRef()) << i;
    }
    EXPECT_NE(&model(0, 0)->LayerNameRef(), &model(0, 1)->LayerNameRef());

    const auto one = points[5], sibling = points[size_t(layers + 5)];
    const auto layerW5 = sibling->GetLayer();
    ASSERT_TRUE(layerW5);
    EXPECT_EQ(one->GetLinetypeDefinition(), dashed->GetDefinition());
    one->Set_LayerName(QStringLiteral("W6"));
    one->Set_Linetype(QStringLiteral("CONTINUOUS"));
    EXPECT_EQ(one->Get_LayerName(), QStringLiteral("W6"));
    EXPECT_EQ(one->GetLayer(), points[6]->GetLayer());
    EXPECT_EQ(one->GetLinetypeDefinition(), nullptr);
    EXPECT_EQ(sibling->Get_LayerName(), QStringLiteral("W5"));
    EXPECT_EQ(sibling->GetLayer(), layerW5);
    EXPECT_EQ(sibling->Get_Linetype(), QStringLiteral("DASHED"));
    EXPECT_EQ(sibling->GetLinetypeDefinition(), dashed->GetDefinition());
    // Moved to the layer of another, it draws as that one does.
    EXPECT_EQ(&one->QueryCmEntity()->LayerNameRef(), &points[6]->QueryCmEntity()->LayerNameRef());

    // A copy takes the names without the links; its original keeps them.
    const auto copy = std::dynamic_pointer_cast<CmEntity>(sibling->Copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Get_LayerName(), QStringLiteral("W5"));
    EXPECT_FALSE(copy->GetLayer());
    EXPECT_EQ(copy->GetLinetypeDefinition(), nullptr);
    EXPECT_EQ(sibling->GetLayer(), layerW5);
    EXPECT_EQ(sibling->GetLinetypeDefinition(), dashed->GetDefinition());
}

// Passes over many entities take the model's classes by their class instead of a cast: every
// entity class answers each interface as the cast does.
TEST(CmEntity, EntityAsAnInterfaceAnswersAsTheCast)
{
    const std::vector<std::shared_ptr<ICadModelEntity>> entities = {
        std::make_shared<CmPolylineEntity>(), std::make_shared<CmPolyarcEntity>(), std::make_shared<CmTextEntity>(),
        std::make_shared<CmSymbolEntity>(),   std::make_shared<CmInsertionPointEntity>(),
        std::make_shared<CmCircleEntity>(),   std::make_shared<CmArcEntity>(),    std::make_shared<CmEllipseEntity>(),
        std::make_shared<CmComplexEntity>(),  std::make_shared<CmEntity>(),       std::make_shared<CmVertexListEntity>(),
    };
    const auto same = [](ICadModelEntity *aEntity, auto *aInterface) {
        using TInterface = std::remove_pointer_t<decltype(aInterface)>;
        EXPECT_EQ(static_cast<void *>(CmEntityAs<TInterface>(aEntity)), static_cast<void *>(dynamic_cast<TInterface *>(aEntity)))
            << typeid(*aEntity).name() << " as " << typeid(TInterface).name();
    };
    for (const auto &entity : entities) {
        ICadModelEntity *const e = entity.get();
        same(e, static_cast<ICadModelVertexListEntity *>(nullptr));
        same(e, static_cast<ICadModelPolylineEntity *>(nullptr));
        same(e, static_cast<ICadModelPolyarcEntity *>(nullptr));
        same(e, static_cast<ICadModelInsertionPointEntity *>(nullptr));
        same(e, static_cast<ICadModelRotatedEntity *>(nullptr));
        same(e, static_cast<ICadModelTextEntity *>(nullptr));
        same(e, static_cast<ICadModelSymbolEntity *>(nullptr));
        same(e, static_cast<ICadModelComplexEntity *>(nullptr));
        same(e, static_cast<ICadModelArcEntity *>(nullptr));
    }
    EXPECT_EQ(CmEntityAs<ICadModelTextEntity>(nullptr), nullptr);
}

// The model's own linetypes, as a read drawing has them: the pattern is the linetype's own, for
// entities and layers alike, and a table item of the name that is no linetype leaves the
// pattern as it was.
TEST(CmEntity, ModelLinetypesGiveTheirPatternAndOtherNamedItemsNone)
{
    const std::shared_ptr<CmDocument> doc = CmDocument::Create();
    const auto dashed = std::dynamic_pointer_cast<CmLinetype>(doc->Get_Linetypes()->Add(QStringLiteral("DASHED")));
    ASSERT_TRUE(dashed);
    auto pattern = std::make_unique<TLDf>();
    pattern->ElLLst = {{1, 2.0, 0}, {2, 1.0, 0}};
    dashed->SetDefinition(std::move(pattern));
    doc->Get_Linetypes()->Add(QStringLiteral("PLAIN"));
    const auto stranger = std::make_shared<CmNamedObject>();
    stranger->Set_Name(QStringLiteral("OBCY"));
    doc->Get_Linetypes()->AddObj(stranger, true);
    const auto layer = std::dynamic_pointer_cast<ICadModelLayer>(doc->Get_Layers()->Add(QStringLiteral("A")));
    const auto e = doc->Get_ModelSpace()->AddPoint({1, 1, 0});

    const struct
    {
        const char *name;
        PLDf entity; // the pattern the entity has after it
        PLDf layer;  // and the layer
    } steps[] = {
        {"DASHED", dashed->GetDefinition(), dashed->GetDefinition()},
        {"OBCY", dashed->GetDefinition(), nullptr},
        {"PLAIN", nullptr, nullptr},
        {"DASHED", dashed->GetDefinition(), dashed->GetDefinition()},
        {"NOWY", nullptr, nullptr}, // made by the entity, found by the layer
    };
    for (const auto &step : steps) {
        e->Set_Linetype(QString::fromLatin1(step.name));
        layer->Set_Linetype(QString::fromLatin1(step.name));
        EXPECT_EQ(e->GetLinetypeDefinition(), step.entity) << step.name;
        EXPECT_EQ(layer->GetLinetypeDefinition(), step.layer) << step.name;
    }
    EXPECT_TRUE(doc->Get_Linetypes()->GetByName(QStringLiteral("NOWY")));
}

// Entities that take one linetype in turn: whatever happens to the table between two of them
// (the linetype's pattern replaced, the linetype renamed or removed, another of the name put
// before it, a named object of another family renamed to it), each entity gets what a fresh
// lookup of the name gives.
TEST(CmEntity, LinetypeTakenInTurnFollowsEveryChangeOfTheTable)
{
    const std::shared_ptr<CmDocument> doc = CmDocument::Create();
    const std::shared_ptr<ICadModelLinetypes> linetypes = doc->Get_Linetypes();
    auto patternOf = [](double aDash) {
        auto pattern = std::make_unique<TLDf>();
        pattern->ElLLst = {{1, aDash, 0}, {2, 1.0, 0}};
        return pattern;
    };
    auto addLinetype = [&](const QString &aName, double aDash) {
        const auto linetype = std::dynamic_pointer_cast<CmLinetype>(linetypes->Add(aName));
        linetype->SetDefinition(patternOf(aDash));
        return linetype;
    };
    const std::shared_ptr<CmLinetype> dashed = addLinetype(QStringLiteral("DASHED"), 2.0);
    // Each step: an entity takes the linetype twice (the second time as remembered), then the
    // table is changed; the next step's entity must see the change.
    auto take = [&] {
        const auto e = doc->Get_ModelSpace()->AddPoint({1, 1, 0});
        e->Set_Linetype(QStringLiteral("DASHED"));
        const auto again = doc->Get_ModelSpace()->AddPoint({2, 2, 0});
        again->Set_Linetype(QStringLiteral("DASHED"));
        EXPECT_EQ(again->GetLinetypeDefinition(), e->GetLinetypeDefinition());
        return e->GetLinetypeDefinition();
    };
    auto found = [&] {
        return std::dynamic_pointer_cast<ICadModelLinetype>(linetypes->GetByName(QStringLiteral("DASHED")));
    };

    EXPECT_EQ(take(), dashed->GetDefinition());
    dashed->SetDefinition(patternOf(3.0));
    EXPECT_EQ(take(), dashed->GetDefinition());

    // Renamed: the entities make a new DASHED, without a pattern.
    dashed->Set_Name(QStringLiteral("OLD"));
    EXPECT_EQ(take(), nullptr);
    const int count = linetypes->Get_Count();
    ASSERT_TRUE(found());
    EXPECT_NE(found()->GetObject(), dashed->GetObject());

    // Another DASHED put before the one found: it is the first of the name.
    const auto before = std::dynamic_pointer_cast<CmLinetype>(linetypes->CreateItem());
    before->Set_Name(QStringLiteral("DASHED"));
    before->SetDefinition(patternOf(4.0));
    linetypes->Insert(0, before);
    EXPECT_EQ(take(), before->GetDefinition());

    // Removed: the later DASHED (without a pattern) is found.
    linetypes->DeleteItem(0);
    EXPECT_EQ(take(), nullptr);
    EXPECT_EQ(linetypes->Get_Count(), count);

    // A named object of another family before it, renamed unheard of: it is then the first of
    // the name, no linetype, and the entity keeps the pattern it had.
    linetypes->DeleteObj(found());
    dashed->Set_Name(QStringLiteral("DASHED"));
    const auto symbol = std::make_shared<CmSymbolEntity>();
    symbol->Set_Name(QStringLiteral("S"));
    linetypes->Insert(0, symbol);
    const std::shared_ptr<CmLinetype> dots = addLinetype(QStringLiteral("DOTS"), 5.0);
    const auto e = doc->Get_ModelSpace()->AddPoint({3, 3, 0});
    e->Set_Linetype(QStringLiteral("DOTS"));
    EXPECT_EQ(take(), dashed->GetDefinition());
    symbol->Set_Name(QStringLiteral("DASHED"));
    e->Set_Linetype(QStringLiteral("DASHED"));
    EXPECT_EQ(linetypes->GetByName(QStringLiteral("DASHED"))->GetObject(), symbol->GetObject());
    EXPECT_EQ(e->GetLinetypeDefinition(), dots->GetDefinition());
}

// Entities that take one layer in turn, the table changed between two of them (the layer
// renamed, another of the name put before it, that one removed, the name given to an object of
// another family before it): each entity gets the layer a fresh lookup gives.
TEST(CmEntity, LayerTakenInTurnFollowsEveryChangeOfTheTable)
{
    const std::shared_ptr<CmDocument> doc = CmDocument::Create();
    const std::shared_ptr<ICadModelLayers> layers = doc->Get_Layers();
    const auto roads = std::dynamic_pointer_cast<ICadModelLayer>(layers->Add(QStringLiteral("DROGI")));
    auto take = [&] {
        const auto e = doc->Get_ModelSpace()->AddPoint({1, 1, 0});
        e->Set_LayerName(QStringLiteral("DROGI"));
        const auto again = doc->Get_ModelSpace()->AddPoint({2, 2, 0});
        again->Set_LayerName(QStringLiteral("DROGI"));
        EXPECT_EQ(again->GetLayer(), e->GetLayer());
        return e->GetLayer();
    };
    EXPECT_EQ(take(), roads);
    roads->Set_Name(QStringLiteral("STARE"));
    EXPECT_EQ(take(), nullptr);
    const auto before = std::dynamic_pointer_cast<ICadModelLayer>(layers->CreateItem());
    before->Set_Name(QStringLiteral("DROGI"));
    layers->Insert(0, before);
    EXPECT_EQ(take(), before);
    roads->Set_Name(QStringLiteral("DROGI"));
    EXPECT_EQ(take(), before);
    layers->DeleteItem(0);
    EXPECT_EQ(take(), roads);
    // An object of another family before it, renamed unheard of: found first, no layer.
    const auto symbol = std::make_shared<CmSymbolEntity>();
    symbol->Set_Name(QStringLiteral("S"));
    layers->Insert(0, symbol);
    EXPECT_EQ(take(), roads);
    symbol->Set_Name(QStringLiteral("DROGI"));
    EXPECT_EQ(take(), nullptr);
}

// A copy made for a list names that list as its owner from the start, or none; Copy() names the
// copied entity's owner. Neither is listed anywhere.
TEST(CmEntity, CopyOwnedByNamesTheOwnerGivenInsteadOfTheOriginals)
{
    auto doc = TestDocument::Create();
    auto e = Point(P(2, 3));
    doc->ModelSpace->AddObj(e, true);
    e->Set_Handle(QStringLiteral("1F"));
    e->Set_XDataString(QStringLiteral("ID=7"));
    const auto other = std::make_shared<CmEntities>();
    const std::shared_ptr<ICadModelInterface> otherOwner = other;

    const std::shared_ptr<ICadModelEntity> owned = e->CopyOwnedBy(otherOwner);
    const std::shared_ptr<ICadModelEntity> free = e->CopyOwnedBy(nullptr);
    const std::shared_ptr<ICadModelEntity> plain = e->Copy();
    ASSERT_TRUE(owned && free && plain);
    EXPECT_EQ(owned->Get_Owner().get(), otherOwner.get());
    EXPECT_FALSE(free->Get_Owner());
    EXPECT_EQ(plain->Get_Owner().get(), static_cast<ICadModelInterface *>(doc->ModelSpace.get()));
    for (const auto &copy : {owned, free, plain}) {
        EXPECT_NE(copy.get(), static_cast<ICadModelEntity *>(e.get()));
        EXPECT_TRUE(copy->Get_Handle().isEmpty());
        EXPECT_EQ(copy->Get_XDataString(), QStringLiteral("ID=7"));
        TCadPoint3D min, max;
        ASSERT_TRUE(copy->GetBoundingBox(min, max));
        EXPECT_EQ(min.X, 2.0);
        EXPECT_EQ(min.Y, 3.0);
    }
    EXPECT_EQ(doc->ModelSpace->Get_Count(), 1);
    EXPECT_EQ(other->Get_Count(), 0);
    // A class Copy does not know gives none either way.
    EXPECT_FALSE(std::make_shared<CmVertexListEntity>()->CopyOwnedBy(otherOwner));
}

TEST(CmEntity, BareEntityCopiesPropertiesAndRefusesGeometry)
{
    auto doc = TestDocument::Create();
    auto e = std::make_shared<CmEntity>();
    doc->ModelSpace->AddObj(e, true);
    e->Set_Handle(QStringLiteral("1F"));
    e->Set_XDataString(QStringLiteral("ID=7"));
    e->Set_Color(5);
    e->Set_Lineweight(35);
    e->Set_LinetypeScale(2.5);
    e->Set_Selected(true);

    auto copy = e->Copy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(typeid(*copy), typeid(CmEntity));
    EXPECT_EQ(copy->Get_EntityType(), cmeNone);
    EXPECT_TRUE(copy->Get_Handle().isEmpty());
    EXPECT_EQ(copy->Get_XDataString(), QStringLiteral("ID=7"));
    EXPECT_EQ(copy->Get_Color(), 5);
    EXPECT_EQ(copy->Get_Lineweight(), 35);
    EXPECT_EQ(copy->Get_LinetypeScale(), 2.5);
    EXPECT_TRUE(copy->Get_Selected());
    // The owner is referenced, but the copy is not in its list.
    EXPECT_EQ(copy->Get_Owner().get(), static_cast<ICadModelInterface *>(doc->ModelSpace.get()));
    EXPECT_EQ(doc->ModelSpace->Get_Count(), 1);

    TCadPoint3D result;
    PCadPoint3D key = nullptr;
    EXPECT_THROW(e->Move(P(1, 1)), EAbstractError);
    EXPECT_THROW(e->Move(P(0, 0), P(1, 1)), EAbstractError);
    EXPECT_THROW(e->Rotate(P(0, 0), 1.0), EAbstractError);
    EXPECT_THROW(e->ScaleEntity(P(0, 0), 2.0), EAbstractError);
    EXPECT_THROW(e->GetClosestPoint(P(0, 0), result), EAbstractError);
    EXPECT_THROW(e->GetClosestKeyPoint(P(0, 0), key), EAbstractError);
    EXPECT_FALSE(e->Offset(1.0));
}

TEST(CmEntity, CopyKnowsOnlyItsClasses)
{
    EXPECT_FALSE(std::make_shared<CmRotatedEntity>()->Copy());
    EXPECT_FALSE(std::make_shared<CmRotatedScaledEntity>()->Copy());
    EXPECT_FALSE(std::make_shared<CmRotatedScaledUniformEntity>()->Copy());
    EXPECT_FALSE(std::make_shared<CmVertexListEntity>()->Copy());
    const std::shared_ptr<CmEntity> known[] = {
        std::make_shared<CmEntity>(),       std::make_shared<CmInsertionPointEntity>(),
        std::make_shared<CmSymbolEntity>(), std::make_shared<CmTextEntity>(),
        std::make_shared<CmPolylineEntity>(), std::make_shared<CmPolyarcEntity>(),
    };
    for (const auto &e : known) {
        auto copy = e->Copy();
        ASSERT_TRUE(copy) << typeid(*e).name();
        EXPECT_EQ(typeid(*copy), typeid(*e));
    }
}

TEST(CmEntity, CopyingFromAnotherClassFailsWithInvalidCast)
{
    auto text = Text(QStringLiteral("A"), P(1, 2), 2);
    auto polyline = Polyline({P(0, 0), P(1, 1)}, false);
    EXPECT_THROW(text->CopyGeometryFromEntity(polyline), EInvalidCast);
    EXPECT_THROW(polyline->CopyGeometryFromEntity(text), EInvalidCast);
    EXPECT_THROW(text->CopySpecificPropertiesFromEntity(polyline), EInvalidCast);
    EXPECT_EQ(polyline->Get_VertexCount(), 2);
    ExpectPoint(text->Get_InsertionPoint(), 1, 2);
    // A polyline takes no bulges from a plain polyline.
    EXPECT_THROW(std::make_shared<CmPolyarcEntity>()->CopyGeometryFromEntity(polyline), EInvalidCast);
}

TEST(CmEntity, BoxTestsCountTouchingEdges)
{
    // The box of a polyline: (2, 2) - (6, 4).
    auto e = Polyline({P(2, 2), P(6, 4)}, false);
    struct Case
    {
        const char *Name;
        TCadPoint3D Lo, Hi;
        bool BBCrossing, Inside;
    };
    const Case cases[] = {
        {"around", P(0, 0), P(10, 10), true, true},
        {"exactly the box", P(2, 2), P(6, 4), true, true},
        {"touching the right edge from outside", P(6, 0), P(9, 9), true, false},
        {"touching a corner", P(6, 4), P(9, 9), true, false},
        {"beside", P(6.001, 0), P(9, 9), false, false},
        {"above", P(0, 4.5), P(10, 9), false, false},
        {"across", P(3, 0), P(4, 9), true, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(e->IsBBCrossingRect(c.Lo, c.Hi), c.BBCrossing) << c.Name;
        EXPECT_EQ(e->IsInsideRect(c.Lo, c.Hi), c.Inside) << c.Name;
    }
    double size = 0;
    TCadPoint3D lo, hi;
    ASSERT_TRUE(e->GetBoundingBoxAndMaxSize(lo, hi, size));
    EXPECT_EQ(size, 4.0);
}

TEST(CmEntity, DeleteRemovesItFromItsOwner)
{
    auto doc = TestDocument::Create();
    auto a = Point(P(1, 1)), b = Point(P(2, 2));
    doc->ModelSpace->AddObj(a, true);
    doc->ModelSpace->AddObj(b, true);
    a->Delete();
    ASSERT_EQ(doc->ModelSpace->Get_Count(), 1);
    EXPECT_EQ(doc->ModelSpace->ItemObj(0).get(), static_cast<ICadModelBaseObject *>(b.get()));
    auto loose = Point(P(3, 3));
    loose->Delete(); // no owner: nothing happens
}
