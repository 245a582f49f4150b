// The model tools: kind and shape tests, kind names, linetype names, tables for entities,
// active properties, linetype patterns built from drawn entities.
#include "CadModelImplCurves.h"
#include "EntityTestSupport.h"
#include "CadModelImplDocument.h"
#include "CadModelTools.h"
#include "CadPropertyCodes.h"
#include "SysErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using entitytest::P;

std::shared_ptr<ICadModelEntities> Space(const std::shared_ptr<CmDocument> &doc)
{
    return doc->Get_ModelSpace();
}

} // namespace

TEST(CadModelTools, ClosedTestsTakeEndPointsWithinTolerance)
{
    auto doc = CmDocument::Create();
    auto ms = Space(doc);
    // The end points are 0.00005 apart. With true that gap counts as closed; with false it does
    // not. The two-vertex line below has the same gap but too few vertices to pass.
    auto nearlyClosed3 = ms->Add3DPoly({P(0, 0), P(5, 0), P(0.00005, 0)});
    auto nearlyClosed2 = ms->Add3DPoly({P(0, 0), P(0.00005, 0)});
    auto closedFlag = ms->Add3DPoly({P(0, 0), P(5, 0), P(5, 5)});
    closedFlag->Set_Closed(true);
    EXPECT_TRUE(IsEntityClosedEx(nearlyClosed3, true));
    EXPECT_FALSE(IsEntityClosedEx(nearlyClosed3, false));
    EXPECT_FALSE(IsEntityClosedEx(nearlyClosed2, true));
    EXPECT_TRUE(IsEntityClosed(closedFlag));
    EXPECT_TRUE(IsEntityClosed(ms->AddCircle(P(0, 0), 1)));
    EXPECT_FALSE(IsEntityClosed(ms->AddArc(P(0, 0), 1, 0, 1)));

    auto complex = std::make_shared<CmComplexEntity>();
    EXPECT_TRUE(IsClosedComplex(complex, true)); // no members passes
    EXPECT_TRUE(IsPolylineComplex(complex));
    // A complex passes while no member fails. The circle is closed but no polyline, so it ends
    // just the second test; the open line added later ends the first.
    complex->Get_Members()->AddCircle(P(0, 0), 1);
    EXPECT_TRUE(IsClosedComplex(complex, true));
    EXPECT_FALSE(IsPolylineComplex(complex));
    complex->Get_Members()->Add3DPoly({P(0, 0), P(1, 0)});
    EXPECT_FALSE(IsClosedComplex(complex, true));
    EXPECT_FALSE(IsClosedComplex(closedFlag, true)); // not a complex
}

TEST(CadModelTools, StraightAndTriangleTests)
{
    auto doc = CmDocument::Create();
    auto ms = Space(doc);
    auto arc = ms->AddPolyline({P(0, 0), P(1, 0), P(2, 0)});
    EXPECT_TRUE(IsStraightPolyline(arc));
    // Straightness has no tolerance: a bulge of 1e-12 already counts as curved. NaN is not equal
    // to zero either, so it fails too, whereas a check for a size above some limit would let it
    // through.
    arc->SetBulge(1, 1e-12);
    EXPECT_FALSE(IsStraightPolyline(arc));
    arc->SetBulge(1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(IsStraightPolyline(arc));
    EXPECT_TRUE(IsStraightPolyline(ms->Add3DPoly({P(0, 0), P(1, 1)})));
    EXPECT_FALSE(IsStraightPolyline(ms->AddCircle(P(0, 0), 1)));

    auto flat = ms->Add3DPoly({P(0, 0), P(1, 0), P(0, 1)});
    flat->Set_Closed(true);
    // One vertex above zero is enough, while the flat triangle is refused even when closed.
    // Testing raised before and after closing shows that the flag is required.
    auto raised = ms->Add3DPoly({P(0, 0), P(1, 0), P(0, 1, 0.5)});
    EXPECT_FALSE(IsTriangleEntity(raised)); // open
    raised->Set_Closed(true);
    EXPECT_FALSE(IsTriangleEntity(flat));
    EXPECT_TRUE(IsTriangleEntity(raised));
}

TEST(CadModelTools, TypeNamesAndLinetypeCodes)
{
    auto doc = CmDocument::Create();
    auto ms = Space(doc);
    auto closed = ms->Add3DPoly({P(0, 0), P(1, 0), P(1, 1)});
    closed->Set_Closed(true);
    auto open = ms->Add3DPoly({P(0, 0), P(1, 0)});
    // For these open lines PolyType decides the name: 2 gives Spline and 5 gives Shape. Where no
    // type is set, the closed flag chooses between Shape and Line.
    auto spline = ms->Add3DPoly({P(0, 0), P(1, 0)});
    spline->Set_PolyType(2);
    auto shape = ms->Add3DPoly({P(0, 0), P(1, 0)});
    shape->Set_PolyType(5);
    auto negative = ms->Add3DPoly({P(0, 0), P(1, 0)});
    negative->Set_PolyType(200); // -56 as a signed byte: neither spline nor shape
    const struct
    {
        std::shared_ptr<ICadModelEntity> Entity;
        const char *Name;
    } cases[] = {
        {closed, "Shape"},
        {open, "Line"},
        {spline, "Spline"},
        {shape, "Shape"},
        {negative, "Line"},
        {ms->AddArc(P(0, 0), 1, 0, 1), "Arc"},
        {ms->AddCircle(P(0, 0), 1), "Circle"},
        {ms->AddPoint(P(0, 0)), "Point"},
        {ms->AddText(QStringLiteral("t"), P(0, 0), 1), "Text"},
        {ms->InsertBlock(P(0, 0), QStringLiteral("B"), 1, 1, 1, 0), "Symbol"},
        {ms->AddEllipse(P(0, 0), P(2, 1, 0), P(0, 0, 1), 0, 0), "Unknown"},
        {std::make_shared<CmComplexEntity>(), "Complex"},
        {std::make_shared<CmEntity>(), "Unknown"},
    };
    // The entity type is printed on failure because Shape, Line and Unknown each occur in more
    // than one row.
    for (const auto &c : cases) {
        QString name;
        GetEntityTypeName(c.Entity, name);
        EXPECT_EQ(name, QLatin1String(c.Name)) << c.Entity->Get_EntityType();
    }

    // Names are changed in place. The codes 0, -1 and -2 become names; the number -3 and real
    // names pass through, and lower case is kept.
    const char *const codes[][2] = {{"0", "CONTINUOUS"}, {"-1", "BYLAYER"}, {"-2", "BYBLOCK"},
                                    {"-3", "-3"},        {"DASHED", "DASHED"}, {"continuous", "continuous"}};
    for (const auto &c : codes) {
        QString name = QLatin1String(c[0]);
        NormalizeLinetypeName(name);
        EXPECT_EQ(name, QLatin1String(c[1]));
    }
}

TEST(CadModelTools, EnsureTablesCreatesLayersLinetypesAndPlaceholderBlocks)
{
    auto source = CmDocument::Create();
    auto ms = Space(source);
    auto ref = ms->InsertBlock(P(0, 0), QStringLiteral("STUDNIA"), 1, 1, 1, 0);
    ref->Set_LayerName(QStringLiteral("Uzbrojenie"));
    // The attribute is not an item of the model space, so its layer reaches the target only if the
    // pass goes into the reference.
    auto attr = ref->GetAttributes()->AddText(QStringLiteral("12"), P(0, 0), 1);
    attr->Set_LayerName(QStringLiteral("Opisy"));
    auto line = ms->Add3DPoly({P(0, 0), P(1, 1)});
    line->Set_LayerName(QStringLiteral("Działki"));
    line->Set_Linetype(QStringLiteral("-2"));

    auto target = CmDocument::Create();
    // Afterwards the active layer and linetype are those of the line, the last entity in the list,
    // so a caller that needs other active values has to set them after this call.
    EnsureEntityTables(target, ms, true);
    for (const char *name : {"Uzbrojenie", "Opisy"})
        EXPECT_TRUE(target->Get_Layers()->GetByName(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(target->Get_Layers()->GetByName(QStringLiteral("Działki")));
    EXPECT_EQ(target->Get_ActiveLayer()->Get_Name(), QStringLiteral("Działki"));
    EXPECT_EQ(target->Get_ActiveLinetype()->Get_Name(), QStringLiteral("BYBLOCK"));
    // The target had no such block, so one is made with a single circle of radius 0.1 at the
    // origin.
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(target->Get_Blocks()->GetByName(QStringLiteral("STUDNIA")));
    ASSERT_TRUE(block);
    ASSERT_EQ(block->Get_Count(), 1);
    auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(block->Item(0));
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->Get_Radius(), 0.1);
    EXPECT_EQ(circle->Get_InsertionPoint().X, 0.0);

    // A second pass adds no second placeholder.
    EnsureEntityTables(target, ms, true);
    EXPECT_EQ(block->Get_Count(), 1);
}

TEST(CadModelTools, UniqueAndUsedLayerNames)
{
    auto doc = CmDocument::Create();
    doc->Get_Layers()->Add(QStringLiteral("A"));
    doc->Get_Layers()->Add(QStringLiteral("A2"));
    QString name;
    // A and A2 are taken, so the answer is A3; A1 is free but not offered, as numbering starts at
    // 2. Without a base name the result is NewLayer.
    GetUniqueLayerName(doc, QStringLiteral("A"), name);
    EXPECT_EQ(name, QStringLiteral("A3"));
    GetUniqueLayerName(doc, QString(), name);
    EXPECT_EQ(name, QStringLiteral("NewLayer"));

    auto ms = Space(doc);
    ms->AddPoint(P(0, 0))->Set_LayerName(QStringLiteral("Punkty"));
    auto text = ms->AddText(QStringLiteral("x"), P(0, 0), 1);
    text->Set_LayerName(QStringLiteral("PUNKTY")); // same name ignoring case
    auto leader = std::make_shared<CmPolylineEntity>();
    leader->Set_LayerName(QStringLiteral("Odnośniki"));
    text->Set_Leader(leader);
    auto complex = std::make_shared<CmComplexEntity>();
    complex->Set_LayerName(QStringLiteral("Złożone"));
    // A complex counts by its own layer, not by those of its members, so this name is absent from
    // the result. A text's leader does count.
    complex->Get_Members()->AddCircle(P(0, 0), 1)->Set_LayerName(QStringLiteral("Członek"));
    ms->AddObj(complex, true);
    EXPECT_EQ(GetUsedLayerNames(ms), (QStringList{QStringLiteral("Punkty"), QStringLiteral("Odnośniki"),
                                                  QStringLiteral("Złożone")}));

    QString text2;
    // Names are joined with a carriage return and line feed, with none at the end. Layer 0 comes
    // with the new document.
    GetNamedItemsText(doc->Get_Layers(), text2);
    EXPECT_EQ(text2, QStringLiteral("0\r\nA\r\nA2"));
}

TEST(CadModelTools, DocumentPropsGoToEntityWithExplicitDisplayColour)
{
    auto doc = CmDocument::Create();
    doc->SetActiveLayer(QStringLiteral("Budynki"));
    doc->SetActiveLinetype(QStringLiteral("DASHED"));
    doc->Set_ActiveColor(1);
    doc->Set_ActiveLineweight(25);
    doc->Set_ActiveFontHeight(3.5);
    auto text = std::make_shared<CmTextEntity>();
    ApplyDocumentPropsToEntity(doc, text);
    EXPECT_EQ(text->Get_LayerName(), QStringLiteral("Budynki"));
    EXPECT_EQ(text->Get_Linetype(), QStringLiteral("DASHED"));
    // The active colour 1 arrives as its palette entry in the display colour, so code that reads
    // Get_Color() does not see the index 1.
    EXPECT_EQ(text->Get_DisplayColor(), int(AciPalette[1]));
    EXPECT_EQ(text->Get_Color(), qint16(-1)); // 65535 as the model's 16-bit colour
    EXPECT_EQ(text->Get_Lineweight(), 25);
    EXPECT_EQ(text->Get_Height(), 3.5);

    auto copy = CmDocument::Create();
    CopyDocumentActiveProps(doc, copy);
    EXPECT_EQ(copy->Get_ActiveLayer()->Get_Name(), QStringLiteral("Budynki"));
    EXPECT_EQ(copy->Get_ActiveLinetype()->Get_Name(), QStringLiteral("DASHED"));
    EXPECT_EQ(copy->Get_ActiveColor(), 1);
    EXPECT_EQ(copy->Get_ActiveLineweight(), 25);
    EXPECT_EQ(copy->Get_ActiveFontHeight(), 3.5);
}

TEST(CadModelTools, EntityListEditsBoxAndNamedLookup)
{
    auto doc = CmDocument::Create();
    auto ms = Space(doc);
    auto a = ms->AddCircle(P(0, 0), 1);
    auto b = ms->AddPoint(P(10, 5, 2));
    // The key has to match whole: A is also the tail of XA, and a plain search for A= would damage
    // that pair. The separator goes with the removed pair.
    a->Set_XDataString(QStringLiteral("A=1;XA=2"));
    b->Set_XDataString(QStringLiteral("B=1"));

    RemoveXDataKey(ms, QStringLiteral("A"));
    EXPECT_EQ(a->Get_XDataString(), QStringLiteral("XA=2"));
    EXPECT_EQ(b->Get_XDataString(), QStringLiteral("B=1"));

    SetEntitiesColor(ms, 3);
    EXPECT_EQ(a->Get_Color(), 3);
    EXPECT_EQ(b->Get_Color(), 3);

    // The start values lie outside the true box and would survive if the function merely widened
    // them. The circle gives the minimum of -1, the point the maximum of 10, 5 and 2.
    TCadPoint3D mn = P(-99, -99), mx = P(99, 99);
    ASSERT_TRUE(GetEntitiesBoundingBox(ms, mn, mx));
    EXPECT_EQ(mn.X, -1.0);
    EXPECT_EQ(mn.Y, -1.0);
    EXPECT_EQ(mx.X, 10.0);
    EXPECT_EQ(mx.Y, 5.0);
    EXPECT_EQ(mx.Z, 2.0);
    auto empty = std::make_shared<CmEntities>();
    // An empty list returns false and leaves the caller's corners as they were.
    TCadPoint3D keep = P(7, 7);
    EXPECT_FALSE(GetEntitiesBoundingBox(empty, keep, keep));
    EXPECT_EQ(keep.X, 7.0);

    EXPECT_TRUE(FindNamedObject(doc->Get_Layers(), QStringLiteral("0")));
    EXPECT_FALSE(FindNamedObject(doc->Get_Layers(), QStringLiteral("O")));

    auto free = std::make_shared<CmEntities>();
    free->AddPoint(P(0, 0));
    auto doc2 = CreateDocumentForEntities(free);
    // The document takes the very list it is given, not a copy, so later changes to free also
    // change the drawing.
    EXPECT_EQ(doc2->Get_ModelSpace(), free);
}

TEST(CadModelTools, LinetypePatternFromDrawnEntities)
{
    auto doc = CmDocument::Create();
    auto ms = Space(doc);
    auto line = ms->Add3DPoly({P(5, 7), P(5, 8)});
    line->Set_Selected(true);
    auto unselected = ms->AddPoint(P(5, 9));
    (void)unselected;
    // After the name come the segment length 2 and the origin, y before x, so the line from (5, 7)
    // starts at zero. Y is 100 times a distance: 100 for the drawn length of 1 and 100 for the
    // rest up to 2. The unselected point adds no element.
    std::unique_ptr<TLDf> def(CreateLineDefinition(ms, QStringLiteral("KRESKA_Z_KROPKA_DLUGA_NAZWA"), 2, 7, 5));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->name.Text(), QStringLiteral("KRESKA_Z_KROPKA_DLUG"));
    ASSERT_EQ(def->ElLLst.size(), 3u);
    const TLDfElement expected[] = {{255, 0.0, 0.0}, {254, 0.0, 100.0}, {255, 0.0, 100.0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(def->ElLLst[size_t(i)].Code, expected[i].Code) << i;
        EXPECT_EQ(def->ElLLst[size_t(i)].X, expected[i].X) << i;
        EXPECT_DOUBLE_EQ(def->ElLLst[size_t(i)].Y, expected[i].Y) << i;
    }
    EXPECT_EQ(def->size, 1.0);
    // The selected entities were moved to the pattern's origin.
    EXPECT_EQ(line->Get_Vertex(0).X, 0.0);

    // A dot, with the running Y increments.
    auto dotLine = std::make_shared<CmEntities>();
    dotLine->Add3DPoly({P(0, 0), P(0, 0.5)})->Set_Selected(true);
    // Y holds the distance from the previous element's end, not the position: 0.5 to 1.5 gives
    // 100, not 150. With length 0 nothing follows the dot.
    dotLine->AddPoint(P(0, 1.5))->Set_Selected(true);
    std::unique_ptr<TLDf> dots(CreateLineDefinition(dotLine, QStringLiteral("D"), 0, 0, 0));
    ASSERT_EQ(dots->ElLLst.size(), 3u);
    EXPECT_EQ(dots->ElLLst[2].Code, 253);
    EXPECT_DOUBLE_EQ(dots->ElLLst[2].Y, 100.0);
}

TEST(CadModelTools, LinetypePatternAsksForTheSegmentLength)
{
    auto ms = std::make_shared<CmEntities>();
    ms->Add3DPoly({P(0, 0), P(0, 1)})->Set_Selected(true);
    QString asked;
    // A length of -1 makes the function ask, with the drawn length 1 as the proposal. The handler
    // captures asked by reference, so it must be replaced before the test ends.
    SetCadModelInputQuery([&asked](const QString &caption, const QString &, QString &value) {
        asked = caption + QLatin1Char('|') + value;
        value = QStringLiteral("2,5"); // the user's own decimal comma
        return true;
    });
    std::unique_ptr<TLDf> def(CreateLineDefinition(ms, QStringLiteral("L"), -1, 0, 0));
    EXPECT_EQ(asked, QStringLiteral("Potwierdź długość segmentu linii|1"));
    // The answer 2.5 less the drawn length 1 leaves 1.5, stored as 150.
    EXPECT_DOUBLE_EQ(def->ElLLst.back().Y, 150.0);

    SetCadModelInputQuery([](const QString &, const QString &, QString &value) {
        value = QStringLiteral("dużo");
        return true;
    });
    EXPECT_THROW(CreateLineDefinition(ms, QStringLiteral("L"), -1, 0, 0), EConvertError);
    // The handler outlives the call that sets it, so leaving it in place would let it answer in
    // later tests.
    SetCadModelInputQuery(nullptr);
}
