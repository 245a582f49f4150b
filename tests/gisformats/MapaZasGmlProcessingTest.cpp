// The base-map processor: object preparation, relations, special rule conditions, cartographic
// objects and their labels, on entities in the GML reader's attribute-string layout.
#include "BaseMapTestSupport.h"
#include "CadModelImpl.h"
#include "CadModelImplCurves.h"
#include "CadModelImplEntity.h"
#include "KeyValueString.h"
#include "MapaZasGmlProcessing.h"
#include "SlopeEdges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using basemaptest::TBaseMapState;

namespace {

// Adds a DOT block at unit scale without rotation. The default layer starts with the prefix of
// unrecognised objects, as for an entity that no rule has styled yet. The returned pointer refers
// to the entity inside the collection, so a test sees through it what the processor changed.
std::shared_ptr<ICadModelSymbolEntity> MzSymbol(const std::shared_ptr<ICadModelEntities> &aEntities, double x,
                                                double y, const QString &aHandle, const QString &aXData,
                                                const QString &aLayer = QStringLiteral("_nierozpoznane_P"))
{
    const auto s = aEntities->InsertBlock(TCadPoint3D{x, y, 0}, QStringLiteral("DOT"), 1, 1, 1, 0);
    s->Set_Handle(aHandle);
    s->Set_XDataString(aXData);
    s->Set_LayerName(aLayer);
    return s;
}

// Like MzSymbol, but for a polyline. Outlines need aClosed set; for open lines the default will
// do.
std::shared_ptr<ICadModelPolylineEntity> MzLine(const std::shared_ptr<ICadModelEntities> &aEntities,
                                                const TCadPoint3DArray &aPoints, const QString &aHandle,
                                                const QString &aXData, bool aClosed = false)
{
    const auto l = aEntities->Add3DPoly(aPoints);
    l->Set_Closed(aClosed);
    l->Set_Handle(aHandle);
    l->Set_XDataString(aXData);
    l->Set_LayerName(QStringLiteral("_nierozpoznane_L"));
    return l;
}

// Adds a complex entity that has no members yet. The caller fills it through Get_Members()
// afterwards, which works because the collection and the returned pointer share the object. This
// must happen before the processor runs.
std::shared_ptr<ICadModelComplexEntity> MzComplex(const std::shared_ptr<ICadModelEntities> &aEntities,
                                                  const QString &aHandle, const QString &aXData)
{
    auto c = std::make_shared<CmComplexEntity>();
    c->Set_Handle(aHandle);
    c->Set_XDataString(aXData);
    c->Set_LayerName(QStringLiteral("_nierozpoznane_C"));
    aEntities->AddObj(c, true);
    return c;
}

// Builds a rule from its element name and its property string. The namespace is the part before
// the colon, so "bt:BT_X" gives "bt". The caller owns the rule until it is moved into a rule list.
std::unique_ptr<TGM_rule> MzRule(const QString &aElement, const QString &aProps, const QString &aChildren = QString())
{
    auto rule = std::make_unique<TGM_rule>();
    rule->XML_ElementName = aElement;
    rule->XML_NsId = aElement.section(QLatin1Char(':'), 0, 0);
    rule->EntityProps = aProps;
    rule->XML_ChildElements = aChildren;
    rule->DestType = QStringLiteral("GM_Point");
    return rule;
}

// Gives null when the item is not a text, so callers test the result before using it. The index
// must exist.
std::shared_ptr<ICadModelTextEntity> MzText(const std::shared_ptr<ICadModelEntities> &aEntities, int aIndex)
{
    return std::dynamic_pointer_cast<ICadModelTextEntity>(aEntities->Item(aIndex));
}

} // namespace

TEST(MapaZasPrepare, GeometryMarkerMaterialAndIdentifiers)
{
    TBaseMapState state(2, false);
    // The geometry value shrinks to the marker $geom, with GPt=1 in front for a gml:Polygon or a
    // georeference. The four parts of a material id are joined with dots, as in P.1465.2020.7. A
    // gml:identifier leaves the string and becomes the handle, except where it starts with
    // urn:pzgik:id: and the old handle has no underscore, as in the NOUNDERSCORE row.
    struct Case {
        const char *In;
        const char *Handle;
        const char *Out;
        const char *HandleOut;
    } const cases[] = {
        {"GNt=bt;GOn=BT_Budynek;bt:geometria=($geom=(id=P1;class=gml:Polygon));bt:x=1", "B1",
         "GPt=1;GNt=bt;GOn=BT_Budynek;$geom;bt:x=1", "B1"},
        {"GNt=ot;GOn=OT_X;ot:geometria=($geom=(id=P1;class=ot:Punkt))", "B2", "GNt=ot;GOn=OT_X;$geom", "B2"},
        {"GNt=bt;GOn=BT_X;bt:geometria=;bt:georeferencja=(a=1)", "B3", "GPt=1;GNt=bt;GOn=BT_X;$geom", "B3"},
        {"GNt=bt;GOn=BT_X;bt:geometria=(c);bt:idMaterialu=(bt:BT_IdMaterialu=(bt:pierwszyCzlon=P;bt:drugiCzlon=1465;"
         "bt:trzeciCzlon=2020;bt:czwartyCzlon=7))",
         "B4", "GNt=bt;GOn=BT_X;$geom;bt:idMaterialu=P.1465.2020.7", "B4"},
        {"GNt=bt;GOn=BT_X;bt:geometria=(c);gml:identifier(codeSpace=\"x\")=urn:pzgik:id:PL.PZGiK.1465.BDOT500:A1B2",
         "PL.PZGiK.1465.BDOT500_A1B2_2020", "GNt=bt;GOn=BT_X;$geom", "urn:pzgik:id:PL.PZGiK.1465.BDOT500:A1B2"},
        {"GNt=bt;GOn=BT_X;bt:geometria=(c);gml:identifier=urn:pzgik:id:X", "NOUNDERSCORE", "GNt=bt;GOn=BT_X;$geom",
         "NOUNDERSCORE"},
        {"GNt=bt;GOn=BT_X;bt:geometria=(c);gml:identifier=urn:abc:1", "B7", "GNt=bt;GOn=BT_X;$geom", "urn:abc:1"},
    };
    for (const Case &c : cases) {
        // A new collection for each row, so that handles and identifiers of different rows cannot
        // meet.
        const auto entities = std::make_shared<CmEntities>();
        const auto line = MzLine(entities, {{0, 0, 0}, {1, 0, 0}}, QString::fromUtf8(c.Handle), QString::fromUtf8(c.In));
        TMapaZasCadModelProcessor processor(entities);
        processor.LayerPrefix = UnrecognisedLayerPrefix;
        // Plain lines are changed in place, which is why the pointer from MzLine shows the result.
        processor.PrepareEntities();
        EXPECT_EQ(line->Get_XDataString(), QString::fromUtf8(c.Out)) << c.In;
        EXPECT_EQ(line->Get_Handle(), QString::fromUtf8(c.HandleOut)) << c.In;
    }
}

TEST(MapaZasPrepare, OutlinesTurnCounterClockwiseExceptSlopes)
{
    TBaseMapState state(2, false);
    const auto entities = std::make_shared<CmEntities>();
    // Up, right, then down: clockwise, with a signed area of 5 x 5 = +25 in this model.
    const TCadPoint3DArray clockwise{{0, 0, 0}, {0, 5, 0}, {5, 5, 0}, {5, 0, 0}};
    const auto building = MzLine(entities, clockwise, QStringLiteral("B1"), QStringLiteral("GNt=bt;bt:geometria=(c)"), true);
    // The same outline with the key rodzajSkarpy, the only difference that makes it a slope; its
    // vertex order must stay as drawn.
    const auto slope = MzLine(entities, clockwise, QStringLiteral("S1"),
                              QStringLiteral("GNt=bt;bt:geometria=(c);bt:rodzajSkarpy=n"), true);
    TMapaZasCadModelProcessor processor(entities);
    processor.PrepareEntities();
    // The model's signed area is positive for clockwise order.
    EXPECT_LT(building->Area(), 0);
    EXPECT_GT(slope->Area(), 0);
}

TEST(MapaZasPrepare, ComplexObjectsFoldIntoPlainOnes)
{
    // Three complexes go in and three plain polylines come out at the same places in the
    // collection.
    TBaseMapState state(3, false);
    const auto entities = std::make_shared<CmEntities>();
    // A directional polyline: the object's line and the line of its direction.
    const auto directional = MzComplex(entities, QStringLiteral("D1"),
                                       QStringLiteral("GNt=ot;ot:geometria=(c);ot:poliliniaKierunkowa=(c)"));
    directional->Get_Members()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}});
    directional->Get_Members()->Add3DPoly(TCadPoint3DArray{{1, 2, 3}, {4, 5, 6}});
    const auto single = MzComplex(entities, QStringLiteral("D2"),
                                  QStringLiteral("GNt=ot;ot:geometria=(c);ot:poliliniaKierunkowa=(c)"));
    single->Get_Members()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}});
    // A direction with a single point is no direction: the object still becomes a polyline, and
    // the key stays with an empty value.
    single->Get_Members()->Add3DPoly(TCadPoint3DArray{{1, 2, 3}});
    // Two open lines that join into one.
    const auto joined = MzComplex(entities, QStringLiteral("J1"), QStringLiteral("GNt=ot;ot:geometria=(c)"));
    joined->Get_Members()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}});
    // Starts where the first line ends, at 10,0, so the two share a vertex: 2 + 2 - 1 = 3 in the
    // result.
    joined->Get_Members()->Add3DPoly(TCadPoint3DArray{{10, 0, 0}, {10, 10, 0}});

    TMapaZasCadModelProcessor processor(entities);
    processor.GmlType = 2;
    processor.PrepareEntities();
    ASSERT_EQ(entities->Get_Count(), 3);
    // Read from the collection again, because the pointers above still refer to the complexes that
    // were replaced.
    const auto first = entities->Item(0);
    EXPECT_EQ(first->Get_EntityType(), cmePolyline);
    // The replacement takes over the handle and the layer of the complex, so references to the
    // object keep working.
    EXPECT_EQ(first->Get_Handle(), QStringLiteral("D1"));
    EXPECT_EQ(first->Get_LayerName(), QStringLiteral("_nierozpoznane_C"));
    // The second member is not drawn any more; its points live on in the attribute string, with
    // four decimals for each coordinate.
    EXPECT_EQ(KvGetValue(first->Get_XDataString(), QStringLiteral("ot:poliliniaKierunkowa")),
              QStringLiteral("$xyz[1.0000 2.0000 3.0000 4.0000 5.0000 6.0000]"));
    EXPECT_EQ(entities->Item(1)->Get_EntityType(), cmePolyline);
    QString empty;
    // KvTryGetValue tells a key with an empty value from a missing key; the plain KvGetValue could
    // not show that difference here.
    EXPECT_TRUE(KvTryGetValue(entities->Item(1)->Get_XDataString(), QStringLiteral("ot:poliliniaKierunkowa"), empty));
    EXPECT_TRUE(empty.isEmpty());
    const auto line = std::dynamic_pointer_cast<ICadModelPolylineEntity>(entities->Item(2));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Get_VertexCount(), 3);
    EXPECT_EQ(line->Get_Handle(), QStringLiteral("J1"));
}

// The slope markers are written in the order in which the reader hands the file's axis order on
// (BaseMapGeoCS), so that splitting the outline finds both markers in either file order.
TEST(MapaZasPrepare, SlopeMarkersReadBackInTheFileOrder)
{
    // Runs the whole way for both axis orders: the markers are written by PrepareEntities, read as
    // text, then used to split the outline.
    for (const bool fileNorthingFirst : {true, false}) {
        TBaseMapState state(3, false);
        const auto entities = std::make_shared<CmEntities>();
        const auto slope = MzComplex(entities, QStringLiteral("S1"),
                                     QStringLiteral("GNt=ot;ot:geometria=(c);ot:poczatekGorySkarpy=(c)"));
        slope->Get_Members()->Add3DPoly(
            TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 8, 0}, {10, 8, 0}, {0, 8, 0}});
        // The order of the two points matters: the first marks the start of the top edge, the
        // second its end.
        slope->Get_Members()->InsertBlock(TCadPoint3D{20, 0, 0}, QStringLiteral("DOT"), 1, 1, 1, 0);
        slope->Get_Members()->InsertBlock(TCadPoint3D{0, 8, 0}, QStringLiteral("DOT"), 1, 1, 1, 0);
        TMapaZasCadModelProcessor processor(entities);
        // The processor's flag is the opposite of BaseMapGeoCS, which is set further down for the
        // splitter.
        processor.GM_GeoCS = !fileNorthingFirst;
        processor.PrepareEntities();
        const auto line = entities->Item(0);
        ASSERT_EQ(line->Get_EntityType(), cmePolyline);
        const QString xdata = line->Get_XDataString();
        // The marker at X 20, Y 0 is written as "0 20" when northing comes first and as "20 0"
        // otherwise.
        EXPECT_EQ(KvGetValue(xdata, QStringLiteral("ot:poczatekGorySkarpy")),
                  fileNorthingFirst ? QStringLiteral("0 20") : QStringLiteral("20 0"));
        // The input had no key for the end of the top edge; it is added from the second point.
        EXPECT_EQ(KvGetValue(xdata, QStringLiteral("ot:koniecGorySkarpy")),
                  fileNorthingFirst ? QStringLiteral("8 0") : QStringLiteral("0 8"));
        // The splitter is handed attribute names without a namespace, so "ot:" has to go first.
        line->Set_XDataString(RemoveKeyPrefix(xdata, QStringLiteral("ot")));
        BaseMapGeoCS = fileNorthingFirst;
        TSlopeEdge a, b;
        // Read in the wrong order, "20 0" would mean X 0, Y 20, which is no vertex of this
        // outline, so a mismatch of the two flags shows up here.
        EXPECT_EQ(SplitSlopeOutline(line, a, b), ssoSplit) << fileNorthingFirst;
    }
}

TEST(MapaZasPrepare, RelationsAndHouseNumbers)
{
    TBaseMapState state(3, false);
    const auto entities = std::make_shared<CmEntities>();
    // The handle carries a version at its end, "_2020", which references to the object leave out.
    MzLine(entities, {{0, 0, 0}, {1, 0, 0}}, QStringLiteral("PL.PZGiK.1465.BDOT500_A1B2_2020"),
           QStringLiteral("GNt=ot;ot:geometria=(c)"));
    // Has a matching handle but no geometry. References to it are expected to stay in their urn
    // form.
    const auto noGeometry = std::make_shared<CmEntity>();
    noGeometry->Set_Handle(QStringLiteral("PL.PZGiK.1465.BDOT500_C3_2020"));
    entities->AddObj(noGeometry, true);
    // One reference stands alone, the other two share a value separated by "|", and each part is
    // resolved by itself: "BDOT500:A1B2" becomes the handle ending in "BDOT500_A1B2_2020", while
    // the one to C3 stays.
    const auto referring = MzLine(entities, {{0, 0, 0}, {1, 0, 0}}, QStringLiteral("R1"),
                                  QStringLiteral("GNt=ot;ot:geometria=(c);obiektPrzedstawiany=urn:pzgik:id:PL.PZGiK.1465."
                                                 "BDOT500:A1B2;x=1;y=urn:pzgik:id:PL.PZGiK.1465.BDOT500:C3|"
                                                 "urn:pzgik:id:PL.PZGiK.1465.BDOT500:A1B2"));
    // Two addresses with the same handle, to see which number wins.
    for (const char *handle : {"ADR1", "ADR1"}) {
        const auto address = std::make_shared<CmEntity>();
        address->Set_Handle(QString::fromUtf8(handle));
        // The address list is recognised by class, so the layer name has to carry the class name
        // after the prefix.
        address->Set_LayerName(QStringLiteral("_nierozpoznane_EGB_AdresNieruchomosci"));
        // Three entities exist before the first address, so the first gets number 5; by then the
        // count is 4 and the second gets 7.
        address->Set_XDataString(entities->Get_Count() == 3 ? QStringLiteral("GNt=egb;egb:numerPorzadkowy=5")
                                                             : QStringLiteral("GNt=egb;egb:numerPorzadkowy=7"));
        entities->AddObj(address, true);
    }
    TMapaZasCadModelProcessor processor(entities);
    processor.GmlType = 2;
    processor.LayerPrefix = UnrecognisedLayerPrefix;
    processor.PrepareEntities();
    EXPECT_EQ(referring->Get_XDataString(),
              QStringLiteral("GNt=ot;$geom;obiektPrzedstawiany=PL.PZGiK.1465.BDOT500_A1B2_2020;x=1;"
                             "y=urn:pzgik:id:PL.PZGiK.1465.BDOT500:C3|PL.PZGiK.1465.BDOT500_A1B2_2020"));
    // The first address with a handle is kept; the 7 of the duplicate does not replace the 5.
    EXPECT_EQ(processor.EGBAdresList.value(QStringLiteral("ADR1")), QStringLiteral("5"));
}

TEST(MapaZasPrepare, PreProcessTakesCartographicObjectsOut)
{
    TBaseMapState state(2, false);
    // Type 0 sorts the entities, type 100 leaves them all in place.
    for (const int gmlType : {0, 100}) {
        const auto entities = std::make_shared<CmEntities>();
        MzLine(entities, {{0, 0, 0}, {1, 0, 0}}, QStringLiteral("O1"), QStringLiteral("GNt=bt;GOn=BT_X;bt:geometria=(c)"));
        MzSymbol(entities, 0, 0, QStringLiteral("K1"), QStringLiteral("GNt=bt;GOn=KR_ObiektKarto;bt:x=1"));
        // A plain CmEntity has no geometry; together with AllowUnknownEntities set to false it is
        // dropped for type 0.
        const auto none = std::make_shared<CmEntity>();
        none->Set_XDataString(QStringLiteral("GNt=bt;GOn=BT_Y"));
        entities->AddObj(none, true);
        TMapaZasCadModelProcessor processor(entities);
        processor.GmlType = gmlType;
        processor.AllowUnknownEntities = false;
        // The class name to take out depends on the file type, so both calls have to get the same
        // gmlType.
        processor.PreProcess(TMapaZasCadModelProcessor::ObiektKartoNameFromGmlType(gmlType));
        // For type 0 the cartographic symbol moves to kartoEntities and the entity without
        // geometry goes, which leaves the line. For type 100 all 3 remain.
        EXPECT_EQ(entities->Get_Count(), gmlType == 100 ? 3 : 1) << gmlType;
        EXPECT_EQ(processor.kartoEntities->Get_Count(), gmlType == 100 ? 0 : 1) << gmlType;
    }
}

TEST(MapaZasConditions, HeightPointsAndDoubleLineConduits)
{
    TBaseMapState state(2, false);
    // Height points: with the symbols rtpw01 and xwspx the rule is refused for a bottom height,
    // while other symbols take it. Conduits: a line style SUP, in either case or written as
    // #1SUPP, needs a large enough size. 800 passes, 500 does not, 500 with a horizontal size of
    // 1000 does, and no size at all does not. Other line styles have no such condition.
    struct Case {
        const char *Element;
        const char *Props;
        const char *Attr;
        bool Apply;
    } const cases[] = {
        {"bdz:BDZ_PunktOOkreslonejWysokosci", "SN=rtpw01", "bdz:rzednaDolu=1", false},
        {"bdz:BDZ_PunktOOkreslonejWysokosci", "SN=rtpw01", "bdz:rzednaGory=1", true},
        {"bdz:BDZ_PunktOOkreslonejWysokosci", "SN=xwspx", "bdz:rzednaDolu=1", false},
        {"bdz:BDZ_PunktOOkreslonejWysokosci", "SN=inny", "bdz:rzednaDolu=1", true},
        {"ges:GES_PrzewodWodociagowy", "LS=sup", "ges:srednica=800", true},
        {"ges:GES_PrzewodWodociagowy", "LS=SUP", "ges:srednica=500", false},
        {"ges:GES_PrzewodWodociagowy", "LS=#1SUPP", "ges:srednica=500;ges:wymiarPoziomy=1000", true},
        {"ges:GES_PrzewodWodociagowy", "LS=SUP", "ges:x=1", false},
        {"ges:GES_PrzewodWodociagowy", "LS=WOD", "ges:srednica=100", true},
    };
    const auto entities = std::make_shared<CmEntities>();
    TGmRuleList rules;
    // The processor gets the rule list by pointer, so the list is declared first and outlives it.
    TCadModelRulesProcessor rulesProcessor(entities, &rules);
    for (const Case &c : cases) {
        const auto entity = MzLine(entities, {{0, 0, 0}, {1, 0, 0}}, QStringLiteral("E"), QString::fromUtf8(c.Attr));
        // The rule lives for one row only and is handed over by reference, not added to the list.
        const auto rule = MzRule(QString::fromUtf8(c.Element), QString::fromUtf8(c.Props));
        EXPECT_EQ(TMapaZasCadModelProcessor::GM_ExamineSpecialAttr(rulesProcessor, entity, *rule, entities, rules),
                  c.Apply)
            << c.Element << " " << c.Props << " " << c.Attr;
    }
}

TEST(MapaZasConditions, NetworkHeightPointTakesTheRuleOfItsNetwork)
{
    TBaseMapState state(2, false);
    const auto entities = std::make_shared<CmEntities>();
    // The network lists its height points by handle, separated by "|". H2 is the second entry, so
    // the list has to be split to find it.
    MzLine(entities, {{0, 0, 0}, {1, 0, 0}}, QStringLiteral("G1"), QStringLiteral("rodzajSieci=gazowa;rodzajPunkt=H1|H2"));
    const auto listed = MzSymbol(entities, 0, 0, QStringLiteral("H2"), QStringLiteral("GNt=ges;ges:rzedna=1"));
    // No network lists H9, so its kind of network is unknown.
    const auto orphan = MzSymbol(entities, 0, 0, QStringLiteral("H9"), QStringLiteral("GNt=ges;ges:rzedna=1"));
    TGmRuleList rules;
    // Three rules for the same element, told apart by KOD alone. The calls below offer the first
    // one, and the function has to pick another from the list.
    rules.push_back(MzRule(QStringLiteral("ges:GES_PunktOOkreslonejWysokosci"), QStringLiteral("KOD=SUPWP;LA=SUPWprzewody")));
    rules.push_back(MzRule(QStringLiteral("ges:GES_PunktOOkreslonejWysokosci"), QStringLiteral("KOD=SUGP;LA=SUPG;SN=G")));
    rules.push_back(MzRule(QStringLiteral("ges:GES_PunktOOkreslonejWysokosci"), QStringLiteral("KOD=SUZP;LA=SUPZ;SN=Z")));
    TCadModelRulesProcessor rulesProcessor(entities, &rules);
    TMapaZasHeightPointIndex owners;
    // The owner of a point can be looked up without an index or through one; both ways must give
    // the same result.
    for (TMapaZasHeightPointIndex *index : {static_cast<TMapaZasHeightPointIndex *>(nullptr), &owners}) {
        // False although the point was styled: the fitting rule was applied inside the call, and
        // the caller must not put the offered rule on top. For H2 the network kind "gazowa" leads
        // to the rule SUGP and its layer SUPG.
        EXPECT_FALSE(TMapaZasCadModelProcessor::GM_ExamineSpecialAttr(rulesProcessor, listed, *rules[0], entities, rules, index));
        EXPECT_EQ(listed->Get_LayerName(), QStringLiteral("SUPG"));
        EXPECT_TRUE(listed->Get_Selected());
        EXPECT_FALSE(TMapaZasCadModelProcessor::GM_ExamineSpecialAttr(rulesProcessor, orphan, *rules[0], entities, rules, index));
        // Without an owner the point falls back to the rule SUZP.
        EXPECT_EQ(orphan->Get_LayerName(), QStringLiteral("SUPZ"));
        // The layers are wiped so that the second round cannot pass on what the first one left.
        listed->Set_LayerName(QString());
        orphan->Set_LayerName(QString());
    }
}

// ---------------------------------------------------------------------------------------------
// Cartographic objects and labels
// ---------------------------------------------------------------------------------------------

namespace {

/// A cartographic object of the older model: a complex of its anchor point and leader.
std::shared_ptr<ICadModelComplexEntity> MzKarto(const std::shared_ptr<ICadModelEntities> &aEntities,
                                                const QString &aHandle, const QString &aObject, const QString &aLabel,
                                                const QString &aExtra = QString())
{
    // The label text goes inside the nested parentheses of bt:etykieta, while aExtra is put after
    // them and so has to bring its own separator, ";" or "|".
    const auto k = MzComplex(aEntities, aHandle,
                             QStringLiteral("GNt=bt;GOn=KR_ObiektKarto;bt:obiektPrzedstawiany=") + aObject
                                 + QStringLiteral(";bt:etykieta=(bt:KR_Etykieta=(") + aLabel + QStringLiteral("))")
                                 + aExtra);
    // The handles of the two members end in _G and _L; MzLabelItem uses the same endings to refer
    // to them.
    const auto anchor = k->Get_Members()->InsertBlock(TCadPoint3D{100.5, 200.25, 0}, QStringLiteral("DOT"), 1, 1, 1, 0);
    anchor->Set_Handle(aHandle + QStringLiteral("_G"));
    // The description holds the justification and the position again as text, apart from the
    // position of the symbol itself.
    anchor->Set_XDataString(QStringLiteral("gml:description=just:LB x:100.5 y:200.25"));
    const auto leader = k->Get_Members()->Add3DPoly(TCadPoint3DArray{{150, 100, 0}, {200, 100, 0}});
    leader->Set_Handle(aHandle + QStringLiteral("_L"));
    return k;
}

// Writes one label whose geometry entries name the members made by MzKarto. aKarto must therefore
// be the handle given there, or the ids match no member.
QString MzLabelItem(const QString &aKarto, const QString &aText)
{
    return QStringLiteral("bt:tekst=") + aText + QStringLiteral(";bt:geometriaKarto=($geom=(id=") + aKarto
           + QStringLiteral("_G;class=gml:Point));bt:odnosnik=($geom=(id=") + aKarto
           + QStringLiteral("_L;class=gml:LineString))");
}

} // namespace

TEST(MapaZasKarto, LabelsAttachToSymbolsAndObjectsAndMissingObjectsAreKept)
{
    TBaseMapState state(2, false);
    const auto entities = std::make_shared<CmEntities>();
    // RULE is the index into the rule list filled below: 0 stands for the rule with KOD=X, 1 for
    // the one with KOD=Y.
    const auto symbol = MzSymbol(entities, 100, 200, QStringLiteral("O1"), QStringLiteral("RULE=0;KOD=X;numer=12"),
                                 QStringLiteral("PKT"));
    const auto line = MzLine(entities, {{0, 0, 0}, {10, 0, 0}}, QStringLiteral("O2"), QStringLiteral("RULE=1;KOD=Y;nazwa=Polna"));
    // The label text "12" equals the value of "numer" on the symbol; this attribute decides which
    // style keys apply.
    MzKarto(entities, QStringLiteral("K1"), QStringLiteral("O1"), MzLabelItem(QStringLiteral("K1"), QStringLiteral("12")),
            QStringLiteral(";bt:katObrotu=30"));
    MzKarto(entities, QStringLiteral("K2"), QStringLiteral("#O2"), MzLabelItem(QStringLiteral("K2"), QStringLiteral("Polna")));
    // No entity has the handle BRAK, so this label has no object to attach to.
    MzKarto(entities, QStringLiteral("K3"), QStringLiteral("BRAK"), MzLabelItem(QStringLiteral("K3"), QStringLiteral("7")));
    TGmRuleList rules;
    // AT and AL make the label a block attribute named NR that shows "numer". TH_numer=1.5 is more
    // specific than TH_=1.0 and wins.
    rules.push_back(MzRule(QStringLiteral("bt:BT_X"), QStringLiteral("KOD=X;AT=NR;AL=numer;TH_numer=1.5;TH_=1.0")));
    rules.push_back(MzRule(QStringLiteral("bt:BT_Y"), QStringLiteral("KOD=Y;LA_=OPISY;CO_=3")));

    TMapaZasCadModelProcessor processor(entities);
    processor.LayerPrefix = UnrecognisedLayerPrefix;
    // Must run before ReadKARTO: it moves the cartographic objects out of the drawing into the
    // collection that ReadKARTO works through.
    processor.PreProcess(QStringLiteral("KR_ObiektKarto"));
    ASSERT_TRUE(processor.ReadKARTO(rules, 0, nullptr));

    // The symbol: turned by its rotation, its label a block attribute.
    EXPECT_NEAR(symbol->Get_Rotation(), std::numbers::pi / 3, 1e-12);
    ASSERT_TRUE(symbol->HasAttributes());
    const auto attribute = std::dynamic_pointer_cast<ICadModelTextEntity>(symbol->GetAttributes()->Item(0));
    ASSERT_TRUE(attribute);
    EXPECT_EQ(attribute->Get_XDataString(), QStringLiteral("AT=NR;AL=numer"));
    EXPECT_EQ(attribute->Get_TextString(), QStringLiteral("12"));
    EXPECT_DOUBLE_EQ(attribute->Get_Height(), 1.5);
    // The justification "LB" of the anchor's description becomes alignment 12.
    EXPECT_EQ(attribute->Get_Alignment(), 12);
    // The position is taken crosswise: x:100.5 y:200.25 in the file gives X 200.25 and Y 100.5 in
    // the drawing.
    EXPECT_DOUBLE_EQ(attribute->Get_InsertionPoint().X, 200.25);
    EXPECT_DOUBLE_EQ(attribute->Get_InsertionPoint().Y, 100.5);

    // The line (referred to with "#"): a text linked to it; then the label of the missing object.
    ASSERT_EQ(entities->Get_Count(), 4);
    const auto linked = MzText(entities, 2);
    ASSERT_TRUE(linked);
    // The link holds the bare handle, although the reference was written as "#O2".
    EXPECT_EQ(linked->Get_XDataString(), QStringLiteral("LINK=O2"));
    EXPECT_EQ(linked->Get_LayerName(), QStringLiteral("OPISY"));
    EXPECT_EQ(linked->Get_Color(), 3);
    // The rule for KOD=Y gives no TH_ key, so this is the height used without one.
    EXPECT_DOUBLE_EQ(linked->Get_Height(), 0.9);
    ASSERT_TRUE(linked->Get_Leader());
    EXPECT_EQ(linked->Get_Leader()->Get_VertexCount(), 2);
    const auto kept = MzText(entities, 3);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Get_TextString(), QStringLiteral("7"));
    // The unresolved reference is kept on the text, so the label can still be traced to the object
    // it was made for.
    EXPECT_EQ(kept->Get_XDataString(), QStringLiteral("bt:obiektPrzedstawiany=BRAK"));
    EXPECT_EQ(processor.Report.ObjectsNotFound, 1);
    EXPECT_EQ(processor.Report.LabelsWithoutObject, 1);
    // All three labels count: the attribute, the linked text and the one without an object.
    EXPECT_EQ(processor.Report.LabelTexts, 3);
}

// The label items of a cartographic object are split at the "|" outside parentheses only; an
// empty item still gives a label, a "|" at the end none.
TEST(MapaZasKarto, LabelItemsSplitOutsideParentheses)
{
    TBaseMapState state(2, false);
    const auto entities = std::make_shared<CmEntities>();
    MzLine(entities, {{0, 0, 0}, {10, 0, 0}}, QStringLiteral("O2"), QStringLiteral("RULE=0;KOD=Y;nazwa=Polna"));
    // Closes one label and opens the next. Used twice in a row, it leaves an empty label in
    // between.
    const QString next = QStringLiteral("))|(bt:KR_Etykieta=(");
    MzKarto(entities, QStringLiteral("K2"), QStringLiteral("O2"),
            MzLabelItem(QStringLiteral("K2"), QStringLiteral("(a|b)")) + next + next
                + MzLabelItem(QStringLiteral("K2"), QStringLiteral("c")),
            QStringLiteral("|"));
    TGmRuleList rules;
    rules.push_back(MzRule(QStringLiteral("bt:BT_Y"), QStringLiteral("KOD=Y;LA_=OPISY")));
    TMapaZasCadModelProcessor processor(entities);
    processor.LayerPrefix = UnrecognisedLayerPrefix;
    processor.PreProcess(QStringLiteral("KR_ObiektKarto"));
    ASSERT_TRUE(processor.ReadKARTO(rules, 0, nullptr));
    QStringList texts;
    // Starts at 1, because item 0 is the line itself.
    for (int i = 1; i < entities->Get_Count(); ++i)
        if (const auto text = MzText(entities, i))
            texts << text->Get_TextString();
    // The "|" in "(a|b)" is inside parentheses and does not split. The empty label shows "-", and
    // the "|" added at the end of the object gives no fourth text.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("(a|b)"), QStringLiteral("-"), QStringLiteral("c")}));
}

// A cartographic object without a display code leaves the code look-up on for later ones.
TEST(MapaZasKarto, DisplayCodeIsDecidedPerObjectAndScaleFilters)
{
    TBaseMapState state(2, false);
    const auto entities = std::make_shared<CmEntities>();
    // Four symbols with the same attributes, so any difference between them afterwards comes from
    // their cartographic objects.
    const auto a = MzSymbol(entities, 0, 0, QStringLiteral("A"), QStringLiteral("ges:rodzajSieci=w"));
    const auto b = MzSymbol(entities, 0, 0, QStringLiteral("B"), QStringLiteral("ges:rodzajSieci=w"));
    const auto c = MzSymbol(entities, 0, 0, QStringLiteral("C"), QStringLiteral("ges:rodzajSieci=w"));
    const auto d = MzSymbol(entities, 0, 0, QStringLiteral("D"), QStringLiteral("ges:rodzajSieci=w"));
    // Comes first and has no display code; the second object must still get its look-up.
    MzKarto(entities, QStringLiteral("K1"), QStringLiteral("A"), QString());
    MzKarto(entities, QStringLiteral("K2"), QStringLiteral("B"), QString(), QStringLiteral(";bt:kodKarto=SUPW_X1"));
    MzKarto(entities, QStringLiteral("K3"), QStringLiteral("C"), QString(),
            QStringLiteral(";bt:kodKarto=SUPW_X1;bt:mianownikSkali=1000"));
    MzKarto(entities, QStringLiteral("K4"), QStringLiteral("D"), QString(), QStringLiteral(";bt:kodKarto=SUP_X1"));
    TGmRuleList rules;
    // This rule also asks for rodzajSieci=w, which the symbols fulfil once the prefix of the key
    // is left out.
    rules.push_back(MzRule(QStringLiteral("ges:GES_X"), QStringLiteral("KOD=SUPW_X1;LA=WODA;SN=W"), QStringLiteral("rodzajSieci=w")));
    rules.push_back(MzRule(QStringLiteral("ges:GES_X"), QStringLiteral("KOD=SUP_X1;LA=INNE")));
    TMapaZasCadModelProcessor processor(entities);
    processor.PreProcess(QStringLiteral("KR_ObiektKarto"));
    // 500 is the scale asked for. Only the third object names another denominator, 1000, and is
    // passed over; objects without a denominator take part.
    ASSERT_TRUE(processor.ReadKARTO(rules, 500, nullptr));
    EXPECT_NE(a->Get_LayerName(), QStringLiteral("WODA"));
    EXPECT_EQ(b->Get_LayerName(), QStringLiteral("WODA"));
    // The code that selected the rule is written into the attributes of the symbol, where later
    // steps can read it.
    EXPECT_EQ(KvGetValue(b->Get_XDataString(), QStringLiteral("KOD")), QStringLiteral("SUPW_X1"));
    // The SN key of the rule also replaces the block name, which was DOT.
    EXPECT_EQ(b->Get_Name(), QStringLiteral("W"));
    EXPECT_NE(c->Get_LayerName(), QStringLiteral("WODA")); // made for 1:1000
    EXPECT_NE(d->Get_LayerName(), QStringLiteral("INNE")); // "_" at the fourth place selects no rule
    EXPECT_EQ(processor.Report.SkippedByScale, 1);
}

TEST(MapaZasKarto, ProgressCancelStopsTheLabels)
{
    TBaseMapState state(2, false);
    const auto entities = std::make_shared<CmEntities>();
    MzLine(entities, {{0, 0, 0}, {10, 0, 0}}, QStringLiteral("O2"), QStringLiteral("nazwa=Polna"));
    MzKarto(entities, QStringLiteral("K1"), QStringLiteral("O2"), MzLabelItem(QStringLiteral("K1"), QStringLiteral("Polna")));
    TMapaZasCadModelProcessor processor(entities);
    processor.PreProcess(QStringLiteral("KR_ObiektKarto"));
    int calls = 0;
    // The callback answers through its goOn argument. One false is enough: ReadKARTO returns false
    // and does not ask again.
    EXPECT_FALSE(processor.ReadKARTO(TGmRuleList(), 0, [&](double, const QString &, bool &goOn) {
        ++calls;
        goOn = false;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(processor.Report.Cancelled);
    // Only the line is left: the cancel comes before the first label is drawn, and the
    // cartographic object was already taken out by PreProcess.
    EXPECT_EQ(entities->Get_Count(), 1);
}

TEST(MapaZasKarto, HeightLabelsOfTheNewModel)
{
    TBaseMapState state(3, false);
    const auto entities = std::make_shared<CmEntities>();
    MzLine(entities, {{0, 0, 0}, {10, 0, 0}}, QStringLiteral("O1"),
           QStringLiteral("RULE=0;KOD=OTKX;x=1;rzednaGory=123.456;rzednaDolu=120"));
    // The label has a justification but no text of its own, so what is shown has to come from the
    // heights of the object.
    const auto k = MzComplex(entities, QStringLiteral("K1"),
                             QStringLiteral("GNt=ot;GOn=PrezentacjaGraficzna;ot:obiektPrzedstawiany=O1;"
                                            "ot:etykieta=(ot:Etykieta=(ot:justyfikacja=4))"));
    k->Get_Members()->InsertBlock(TCadPoint3D{50, 60, 0}, QStringLiteral("DOT"), 1, 1, 1, 0);
    TGmRuleList rules;
    rules.push_back(MzRule(QStringLiteral("ot:OT_X"), QStringLiteral("KOD=OTKX;TH_=2")));
    TMapaZasCadModelProcessor processor(entities);
    processor.PreProcess(QStringLiteral("PrezentacjaGraficzna"));
    ASSERT_TRUE(processor.ReadKARTO(rules, 0, nullptr));
    // The line plus two texts: one label of an object with both heights becomes a pair.
    ASSERT_EQ(entities->Get_Count(), 3);
    const auto top = MzText(entities, 1);
    const auto bottom = MzText(entities, 2);
    ASSERT_TRUE(top && bottom);
    // Two decimals with rounding: 123.456 gives 123.46 and the whole number 120 gives 120.00.
    EXPECT_EQ(top->Get_TextString(), QStringLiteral("123.46"));
    EXPECT_EQ(top->Get_Alignment(), 12);
    EXPECT_EQ(bottom->Get_TextString(), QStringLiteral("120.00"));
    // The alignments differ, 12 for the top height and 6 for the bottom one, so the texts sit on
    // different sides of their insertion points.
    EXPECT_EQ(bottom->Get_Alignment(), 6);
    const auto leader = top->Get_Leader();
    ASSERT_TRUE(leader);
    ASSERT_GE(leader->Get_VertexCount(), 2);
    // Both vertices have the same Y, 0.2 above the insertion point of the lower text, so the
    // leader is a level line.
    EXPECT_NEAR(leader->Get_Vertex(0).Y, bottom->Get_InsertionPoint().Y + 0.2, 1e-9);
    EXPECT_NEAR(leader->Get_Vertex(1).Y, bottom->Get_InsertionPoint().Y + 0.2, 1e-9);
}

TEST(MapaZasKarto, EmptyLabelsAndHeightFormats)
{
    // Larger heights are rounded to two decimals, or to one when asked: 101.27 gives 101.3. The
    // short values 12 and 1.5 stay as they are, and so do text and an empty string.
    struct Case {
        const char *In;
        bool OneDecimal;
        const char *Out;
    } const cases[] = {
        {"123.456", false, "123.46"}, {"120", false, "120.00"}, {"12", false, "12"},   {"1.5", false, "1.5"},
        {"101.27", true, "101.3"},    {"abc", false, "abc"},    {"", false, ""},
    };
    {
        // Held in a block of its own, so that this state ends before the loop below makes the next
        // one.
        TBaseMapState state(3, false);
        for (const Case &c : cases) {
            QString v = QString::fromUtf8(c.In);
            TMapaZasCadModelProcessor::FormatHeightValue(v, c.OneDecimal);
            EXPECT_EQ(v, QString::fromUtf8(c.Out)) << c.In;
        }
    }
    // The same label without any text is dropped in model version 3 and drawn as "-" in version 2.
    for (const int version : {2, 3}) {
        TBaseMapState state(version, false);
        const auto entities = std::make_shared<CmEntities>();
        const auto line = MzLine(entities, {{0, 0, 0}, {1, 0, 0}}, QStringLiteral("O"), QStringLiteral("x=1"));
        TMapaZasCadModelProcessor processor(entities);
        // Declared with the interface type because ApplyLabelProps takes the pointer by reference
        // and can set it to null.
        std::shared_ptr<ICadModelTextEntity> text = std::make_shared<CmTextEntity>();
        QString options;
        const auto rule = MzRule(QStringLiteral("ot:OT_X"), QStringLiteral("KOD=Z"));
        processor.ApplyLabelProps(text, 1, options, rule.get(), line, entities);
        if (version == 3) {
            EXPECT_FALSE(text);
            EXPECT_EQ(entities->Get_Count(), 1);
        } else {
            ASSERT_TRUE(text);
            EXPECT_EQ(text->Get_TextString(), QStringLiteral("-"));
            // ApplyLabelProps itself adds the text to the collection; the test never does.
            EXPECT_EQ(entities->Get_Count(), 2);
        }
    }
}

// The storeys of a building are left to a block of it that lies on it and names it; the blocks
// are found by the building's handle, also in collections of any size.
TEST(MapaZasKarto, BuildingStoreysLeftToItsBlock)
{
    for (const bool blockOnBuilding : {true, false}) {
        TBaseMapState state(3, false);
        const auto entities = std::make_shared<CmEntities>();
        // The full label of the building is "m3": the kind "m" followed by its 3 storeys.
        const auto building = MzLine(entities, {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}, QStringLiteral("B"),
                                     QStringLiteral("KOD=EGBU01;rodzajWgKST=m;liczbaKondygnacjiNadziemnych=3"), true);
        // With 100 the block still names the building but lies beside it, and so does not count as
        // one of its blocks.
        const double offset = blockOnBuilding ? 0 : 100;
        MzLine(entities, {{offset + 1, 1, 0}, {offset + 1, 4, 0}, {offset + 4, 4, 0}}, QStringLiteral("BB"),
               QStringLiteral("KOD=EGBB01;budynekZBlokiemBud=B"), true);
        // Lies on the building but names B2. Handles are compared whole, so a reference that
        // merely begins with "B" must not take the storeys away from B.
        MzLine(entities, {{1, 1, 0}, {1, 4, 0}}, QStringLiteral("BX"), QStringLiteral("budynekZBlokiemBud=B2"));
        TMapaZasCadModelProcessor processor(entities);
        std::shared_ptr<ICadModelTextEntity> text = std::make_shared<CmTextEntity>();
        QString options;
        const auto rule = MzRule(QStringLiteral("egb:EGB_Budynek"), QStringLiteral("KOD=EGBU01"));
        processor.ApplyLabelProps(text, 2, options, rule.get(), building, entities);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->Get_TextString(), blockOnBuilding ? QStringLiteral("m") : QStringLiteral("m3"));
    }
}

// The style keys of a rule are read for the attribute a label shows, else the plain key, and a
// rule whose properties change is read anew by the same processor.
TEST(MapaZasKarto, LabelStyleKeysOfARulePerShownAttribute)
{
    TBaseMapState state(3, false);
    const auto entities = std::make_shared<CmEntities>();
    const auto line = MzLine(entities, {{0, 0, 0}, {1, 0, 0}}, QStringLiteral("O"),
                             QStringLiteral("KOD=Z;rzedna=12.5;nazwa=Wisła"));
    TMapaZasCadModelProcessor processor(entities);
    // A key with a name after the underscore holds for labels showing that attribute, one that
    // ends in the underscore for the rest. CO_ has no special form here, so colour 5 applies to
    // each row.
    const auto rule = MzRule(QStringLiteral("ot:OT_X"),
                             QStringLiteral("KOD=Z;LA_=OPIS;LA_rzedna=OPIS_H;TH_=2;TH_rzedna=3.5;CO_=5;TM_rzedna=1"));
    // Text is what the label holds before the call. Where it is empty, the attribute named by
    // "ref" supplies the shown value.
    struct Case {
        const char *Options;
        const char *Text;
        const char *Layer;
        double Height;
        bool Mask;
        const char *Shown;
    } const cases[] = {
        {"ref=rzedna", "", "OPIS_H", 3.5, true, "12.5"},
        {"", "Wisła", "OPIS", 2.0, false, "Wisła"},
        {"ref=rzedna", "", "OPIS_H", 3.5, true, "12.5"}, // asked again: the same answers
        {"ref=rzedna;wys=4", "", "OPIS_H", 4.0, true, "12.5"},
    };
    for (const Case &c : cases) {
        // Names the row in failure messages, since the checks below do not print it themselves.
        SCOPED_TRACE(c.Options);
        // A new text for each row, so no height, layer or mask carries over from the row before.
        std::shared_ptr<ICadModelTextEntity> text = std::make_shared<CmTextEntity>();
        text->Set_TextString(QString::fromUtf8(c.Text));
        QString options = QString::fromUtf8(c.Options);
        processor.ApplyLabelProps(text, 2, options, rule.get(), line, entities);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->Get_TextString(), QString::fromUtf8(c.Shown));
        EXPECT_EQ(text->Get_LayerName(), QString::fromUtf8(c.Layer));
        // The height given with the label itself, wys=4, goes before the rule's TH_rzedna=3.5,
        // which goes before TH_=2.
        EXPECT_DOUBLE_EQ(text->Get_Height(), c.Height);
        EXPECT_EQ(text->Get_Color(), 5);
        EXPECT_EQ(text->Get_Mask(), c.Mask);
    }
    // The same rule object with other properties: answers remembered for the rule must be tied to
    // its property string and not only to the object.
    rule->EntityProps = QStringLiteral("KOD=Z;LA_=NOWA;TH_=4");
    std::shared_ptr<ICadModelTextEntity> text = std::make_shared<CmTextEntity>();
    QString options = QStringLiteral("ref=rzedna");
    processor.ApplyLabelProps(text, 2, options, rule.get(), line, entities);
    ASSERT_TRUE(text);
    // LA_rzedna is gone, so the plain LA_ applies even though the label shows "rzedna"; the height
    // falls back to TH_=4 in the same way.
    EXPECT_EQ(text->Get_LayerName(), QStringLiteral("NOWA"));
    EXPECT_DOUBLE_EQ(text->Get_Height(), 4.0);
    // The new properties hold no colour key at all, so the text takes the colour of the object it
    // labels.
    EXPECT_EQ(text->Get_Color(), line->Get_Color());
}
