// Import rules built from object templates, and the special drawing rules (direction arrows,
// slope hachures) added after a base-map read.
#include "BaseMapTestSupport.h"
#include "CadModelImpl.h"
#include "KeyValueString.h"
#include "MapaZasImportRules.h"
#include "RecordingCadLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using basemaptest::TBaseMapState;
using testsupport::TRecordingCadLinkScope;

namespace {

// The element is given as prefix and name in one string and is cut at the colon: "ges:GES_Rzedna"
// gives GML_NsId "ges" and GML_El_Name "GES_Rzedna". A test then overrides just the fields it is
// about.
TCadObjTemplate MzirTemplate(const QString &aCode, const QString &aElement, const QString &aTarget,
                              const QString &aChilds = QString())
{
    TCadObjTemplate t;
    t.Code = aCode;
    t.Description = aCode;
    t.GML_NsId = aElement.section(QLatin1Char(':'), 0, 0);
    t.GML_El_Name = aElement.section(QLatin1Char(':'), 1);
    t.GML_Target = aTarget;
    t.GML_Childs = aChilds;
    // The layer is derived from the code, so "SURZ" gives "L_SURZ". An expected property string
    // thereby shows which template it was made from.
    t.CadProperties.Layer = QStringLiteral("L_") + aCode;
    t.CadProperties.Color = 3;
    t.CadProperties.Linetype = QStringLiteral("Continuous");
    t.CadProperties.Lineweight = 1;
    return t;
}

// Joins element, conditions and the KOD property of each rule with bars, so a single comparison
// covers the content and the order of the whole list. A rule without conditions shows two bars in
// a row, as in "ot:OT_Skarpa||OTRU".
QStringList MzirSummary(const TGmRuleList &aRules)
{
    QStringList out;
    for (const auto &r : aRules)
        out << r->XML_ElementName + QLatin1Char('|') + r->XML_ChildElements + QLatin1Char('|') +
                   KvGetValue(r->EntityProps, QStringLiteral("KOD"));
    return out;
}

} // namespace

// One template with a symbol and a label is converted, and the complete property string is
// compared, so a change in key order or number format fails here too. Copies of the same template
// then vary one field at a time.
TEST(MapaZasImportRules, TemplateGivesRuleWithPropertiesLabelsAndFixedAttributes)
{
    TBaseMapState state(3);
    TRecordingCadLinkScope cad;
    TCadObjTemplate t = MzirTemplate(QStringLiteral("SURZ"), QStringLiteral("ges:GES_UrzadzenieWodociagowe"),
                                      QStringLiteral("GM_Point"),
                                      QStringLiteral("rodzajUrzadz=hydrant;rodzajKomun=x;opis=$attr(brak)"));
    t.SymbolName = QStringLiteral("HYDRANT");
    t.TextCadProperties.Layer = QStringLiteral("OPIS");
    t.TextCadProperties.Color = 5;
    t.TextCadProperties.Lineweight = 0;
    t.TextProperties.Height = 2.5;
    t.TextProperties.ScaleFactor = 1;
    // Alignment number 10 has to come out as the letters CC in the TA_ keys. Height 2.5 is
    // likewise written with two decimals, as 2.50.
    t.TextProperties.Alignment = 10;
    t.TextProperties.AttrName = QStringLiteral("nr");
    // The AL name adds a second set of label keys. The same values stand once under a bare
    // underscore, as in LA_=OPIS, and once under the name, as in LA_numer=OPIS.
    KvSetValue(t.Extras, QStringLiteral("AL"), QStringLiteral("numer"));

    const auto r = TemplateToImportRule(t);
    // The rule pointer is dereferenced from here on, so a conversion that gives no rule has to end
    // the test now.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->XML_ElementName, "ges:GES_UrzadzenieWodociagowe");
    EXPECT_EQ(r->XML_NsId, "ges");
    EXPECT_EQ(r->DestType, "GM_Point");
    // Editable attributes and "rodzajKomun" are no conditions.
    EXPECT_EQ(r->XML_ChildElements, "rodzajUrzadz=hydrant");
    EXPECT_EQ(r->EntityProps.toStdString(), "KOD=SURZ;LA=L_SURZ;CO=3;LW=1;LS=Continuous;SN=HYDRANT;"
                              "LA_=OPIS;CO_=5;LW_=0;TH_=2.50;TS_=1.00;TA_=CC;"
                                           "LA_numer=OPIS;CO_numer=5;LW_numer=0;TH_numer=2.50;TS_numer=1.00;TA_numer=CC;"
                                           "AT=nr;AL=numer");
    EXPECT_TRUE(r->CoverSet.isEmpty());
    EXPECT_EQ(r->ChildObjRuleNum, 0);

    // A second label of a height point (ALTTEXT) replaces the attribute label's AT and AL.
    TCadObjTemplate alt = t;
    // The value is itself a list of pairs, held together by parentheses. The check below looks for
    // the pairs with semicolons on both sides, so the parentheses must be gone and the pairs must
    // stand among the other properties.
    KvSetValue(alt.Extras, QStringLiteral("ALTTEXT"), QStringLiteral("(LA_rzednaDolu=OPIS2;TH_rzednaDolu=1)"));
    const QString props = TemplateTextRuleProps(alt);
    EXPECT_TRUE(props.contains(QLatin1String(";LA_rzednaDolu=OPIS2;TH_rzednaDolu=1;"))) << props.toStdString();
    // With a second label present, the template's own label goes under the name rzednaGory and
    // keeps its layer OPIS.
    EXPECT_TRUE(props.contains(QLatin1String("LA_rzednaGory=OPIS"))) << props.toStdString();
    EXPECT_FALSE(props.contains(QLatin1String("AT="))) << props.toStdString();
    EXPECT_FALSE(props.contains(QLatin1String("AL="))) << props.toStdString();

    // A line (not a point) gets no symbol; a "null" target gives no rule.
    TCadObjTemplate line = t;
    // The copy still carries SymbolName HYDRANT, so a missing SN key can only come from the
    // changed target.
    line.GML_Target = QStringLiteral("GM_Curve");
    EXPECT_FALSE(TemplateToImportRule(line)->EntityProps.contains(QLatin1String("SN=")));
    line.GML_Target = QStringLiteral("null");
    EXPECT_FALSE(TemplateToImportRule(line));
    // An empty target counts like the word "null": the result is a null pointer, which callers
    // have to test before use.
    line.GML_Target.clear();
    EXPECT_FALSE(TemplateToImportRule(line));
}

// The LS property depends on the platform number of the CAD link as well as on the template's
// command. The same linetype KANSUP is therefore converted under several pairs of the two.
TEST(MapaZasImportRules, MultilineStylesFollowThePlatform)
{
    TBaseMapState state(3);
    TRecordingCadLinkScope cad;
    TCadObjTemplate t = MzirTemplate(QStringLiteral("SUKP"), QStringLiteral("ges:GES_PrzewodKanalizacyjny"),
                                      QStringLiteral("GM_Curve"));
    t.CadProperties.Linetype = QStringLiteral("KANSUP");
    struct Case {
        int Platform;
        const char *Command;
        const char *Linetype;
    };
    // Platform 12 with $CADMLINE puts "#1" before the name, and platform 21 with $CADMLINET(2)
    // puts "#0" there. The last case has the command of the first but platform 2 and keeps the
    // plain name, so the command alone does not decide.
    const Case cases[] = {
        {12, "$CADMLINE", "#1KANSUP"}, {21, "$CADMLINET(2)", "#0KANSUP"}, {11, "", "KANSUP"}, {2, "$CADMLINE", "KANSUP"},
    };
    for (const Case &c : cases) {
        // The platform has to be set before the conversion, since the finished rule holds the
        // linetype as plain text.
        cad.Link->Platform = c.Platform;
        t.UserCommand = QString::fromUtf8(c.Command);
        EXPECT_EQ(KvGetValue(TemplateToImportRule(t)->EntityProps, QStringLiteral("LS")), QString::fromUtf8(c.Linetype))
            << c.Platform << " " << c.Command;
    }
    // A command run after placing wins over the one run on placing.
    cad.Link->Platform = 12;
    t.UserCommand = QStringLiteral("$CADMLINE");
    // Platform and $CADMLINE are those of the first case, which gave "#1KANSUP". The plain name
    // expected now is therefore due to UserCommandAfter alone.
    t.UserCommandAfter = QStringLiteral("$OPIS(x,y)");
    EXPECT_EQ(KvGetValue(TemplateToImportRule(t)->EntityProps, QStringLiteral("LS")), "KANSUP");
}

// GmCreateImportRules has two results: the returned rule list, and the shared strings
// SlopeTopProps, SlopeBottomProps and DirectionArrowProps, which DrawSpecialRules draws with
// later. The test checks both for the same catalogue.
TEST(MapaZasImportRules, CatalogueGivesSortedRulesWithoutDuplicatesAndSlopeProperties)
{
    TBaseMapState state(3);
    TRecordingCadLinkScope cad;
    TCadObjTemplateBase templates;
    templates.Add(MzirTemplate(QStringLiteral("SUPP1"), QStringLiteral("ges:GES_PrzewodWodociagowy"), QStringLiteral("GM_Curve")));
    templates.Add(MzirTemplate(QStringLiteral("SUPP1"), QStringLiteral("ges:GES_PrzewodWodociagowy"), QStringLiteral("GM_Curve")));
    // This template is added after SUPP1 for the same element but has a condition. The expected
    // list puts it first, so the order of adding does not decide.
    templates.Add(MzirTemplate(QStringLiteral("SUPP2"), QStringLiteral("ges:GES_PrzewodWodociagowy"), QStringLiteral("GM_Curve"),
                                QStringLiteral("przebieg=naziemny")));
    TCadObjTemplate heightPoint = MzirTemplate(QStringLiteral("SURZ"), QStringLiteral("ges:GES_Rzedna"), QStringLiteral("GM_Point"));
    heightPoint.Description = QStringLiteral("Rzędna przewodu");
    // The network name in this extra becomes the condition rodzajSieci=wodociagowa of the height
    // point's rule, although GML_Childs is empty.
    KvSetValue(heightPoint.Extras, QStringLiteral("su_nazs2"), QStringLiteral("wodociagowa"));
    templates.Add(heightPoint);
    templates.Add(MzirTemplate(QStringLiteral("BUBD"), QStringLiteral("egb:EGB_Budynek"), QStringLiteral("GM_Surface")));
    templates.Add(MzirTemplate(QStringLiteral("XSUPKa"), QStringLiteral("ges:GES_PrzewodNiezidentyfikowany"), QStringLiteral("GM_Curve")));
    TCadObjTemplate top = MzirTemplate(QStringLiteral("OTRK"), QStringLiteral("ot:OT_Skarpa"), QStringLiteral("GM_Curve"),
                                        QStringLiteral("rodzajSkarpy=umocniona"));
    // The slope command stands in UserCommand here and in UserCommandAfter for OTRU below. Both
    // fields have to be recognised for the two property strings to be filled.
    top.UserCommand = QStringLiteral("$SKARPA");
    templates.Add(top);
    TCadObjTemplate bottom = MzirTemplate(QStringLiteral("OTRU"), QStringLiteral("ot:OT_Skarpa"), QStringLiteral("GM_Curve"));
    bottom.UserCommandAfter = QStringLiteral("$SKARPA");
    // A colour other than the helper's 3 keeps the bottom properties distinguishable from the top
    // ones.
    bottom.CadProperties.Color = 4;
    templates.Add(bottom);
    // The "null" target keeps the arrow out of the rule list. The template serves only to supply
    // the symbol and layer for DirectionArrowProps.
    TCadObjTemplate arrow = MzirTemplate(QStringLiteral("EGBP15"), QStringLiteral("egb:x"), QStringLiteral("null"));
    arrow.SymbolName = QStringLiteral("STRZALKA");
    templates.Add(arrow);

    // Nine templates go in and six rules come out: the second SUPP1, the conduit XSUPKa and the
    // arrow with its "null" target give none.
    const TGmRuleList rules = GmCreateImportRules(templates, 2);
    EXPECT_EQ(MzirSummary(rules),
              QStringList({"ot:OT_Skarpa|rodzajSkarpy=umocniona|OTRK", "ot:OT_Skarpa||OTRU",
                           // the conduit's course first; the duplicate template gave no second rule
                           "ges:GES_PrzewodWodociagowy|przebieg=naziemny|SUPP2", "ges:GES_PrzewodWodociagowy||SUPP1",
                           "egb:EGB_Budynek||BUBD",
                           // height points come last, told apart by the network of their conduit
                           "ges:GES_Rzedna|rodzajSieci=wodociagowa|SURZ"}));
    // The slope strings hold layer, colour and lineweight only. The linetype Continuous, which an
    // ordinary rule writes as LS, is left out.
    EXPECT_EQ(SlopeTopProps, "LA=L_OTRK;CO=3;LW=1");
    EXPECT_EQ(SlopeBottomProps, "LA=L_OTRU;CO=4;LW=1");
    EXPECT_EQ(DirectionArrowProps, "SN=STRZALKA;LA=L_EGBP15;CO=3;LW=1");

    // Conduits of unknown purpose have rules only in files of the producer that writes them.
    const TGmRuleList geoInfo = GmCreateImportRules(templates, 4);
    // The one extra rule is that of XSUPKa, so the producer number 4 gives seven rules where 2
    // gave six.
    EXPECT_EQ(geoInfo.size(), rules.size() + 1);
    EXPECT_TRUE(MzirSummary(geoInfo).contains("ges:GES_PrzewodNiezidentyfikowany||XSUPKa"));

    // A build without slope templates forgets the properties of the previous one.
    TCadObjTemplateBase plain;
    plain.Add(MzirTemplate(QStringLiteral("BUBD"), QStringLiteral("egb:EGB_Budynek"), QStringLiteral("GM_Surface")));
    EXPECT_EQ(GmCreateImportRules(plain, 2).size(), 1u);
    EXPECT_TRUE(SlopeTopProps.isEmpty());
    EXPECT_TRUE(DirectionArrowProps.isEmpty());
}

// The arrow's direction comes from the coordinates in the extended data, and its look from the
// properties stored by the last catalogue build. A change to either side shows up here.
TEST(MapaZasImportRules, DirectionArrowStandsAtTheFirstPointTurnedAlongTheLine)
{
    TBaseMapState state(3, false);
    TRecordingCadLinkScope cad;
    TCadObjTemplateBase templates;
    TCadObjTemplate arrow = MzirTemplate(QStringLiteral("EGBP15"), QStringLiteral("egb:x"), QStringLiteral("null"));
    arrow.SymbolName = QStringLiteral("STRZALKA");
    templates.Add(arrow);
    // The returned rules are not needed. The call is made for DirectionArrowProps, which has to be
    // set before DrawSpecialRules runs.
    GmCreateImportRules(templates, 2);

    const auto entities = std::make_shared<CmEntities>();
    struct Case {
        const char *Xdata;
        bool Arrow;
        double Rotation;
    };
    // The coordinates come in threes: x, y, height. Rotation counts counter-clockwise from north
    // and stays between 0 and a full turn: eastwards would be minus a quarter turn and is given as
    // three quarters. The westward case ends at height 1, which must not affect the angle.
    const Case cases[] = {
        {"KOD=EGBP15;poliliniaKierunkowa=$xyz[10 20 0 10 30 0]", true, 0},                   // northwards
        {"KOD=EGBP15;poliliniaKierunkowa=$xyz[0 0 0 -5 0 1]", true, std::numbers::pi / 2},   // westwards
        {"KOD=EGBP15;poliliniaKierunkowa=$xyz[0 0 0 0 -5 0]", true, std::numbers::pi},       // southwards
        {"KOD=EGBP15;poliliniaKierunkowa=$xyz[0 0 0 5 0 0]", true, 3 * std::numbers::pi / 2}, // eastwards
        {"KOD=EGBP15;poliliniaKierunkowa=$xyz[0 0 0]", false, 0},                             // one point
        {"KOD=EGBP15;poliliniaKierunkowa=$xyz[0 0 0 a 1 0]", false, 0},                       // not a number
        {"KOD=EGBP15", false, 0},
        {"KOD=EGBB;poliliniaKierunkowa=$xyz[0 0 0 5 0 0]", false, 0},
    };
    for (const Case &c : cases) {
        entities->Clear();
        // The polyline itself runs at 45 degrees, which matches none of the expected rotations, so
        // an angle taken from its vertices instead of the extended data would fail.
        const auto line = entities->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 1, 0}});
        line->Set_XDataString(QString::fromUtf8(c.Xdata));
        const TSpecialRulesReport report = DrawSpecialRules(entities, std::make_shared<CmEntities>(), 0.5);
        // The arrow is appended to the list that holds the line, so the count goes from 1 to 2.
        // Item(1) is read below and relies on this.
        ASSERT_EQ(entities->Get_Count(), c.Arrow ? 2 : 1) << c.Xdata;
        if (!c.Arrow)
            continue;
        EXPECT_EQ(report.Arrows, 1);
        const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entities->Item(1));
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->Get_Name(), "STRZALKA");
        EXPECT_EQ(symbol->Get_LayerName(), "L_EGBP15");
        // The last argument of DrawSpecialRules, 0.5, arrives as the scale of the symbol.
        EXPECT_DOUBLE_EQ(symbol->Get_XScale(), 0.5);
        EXPECT_NEAR(symbol->Get_Rotation(), c.Rotation, 1e-12) << c.Xdata;
    }

    // Deleted objects and a catalogue without the arrow's symbol get no arrow.
    entities->Clear();
    const auto removed = entities->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 1, 0}});
    removed->Set_XDataString(QStringLiteral("KOD=EGBP15;poliliniaKierunkowa=$xyz[0 0 0 5 0 0]"));
    // The layer name is what marks the object as deleted. Its extended data is that of the
    // eastward case, which did draw an arrow.
    removed->Set_LayerName(QStringLiteral("_usuniete_BUD"));
    DrawSpecialRules(entities, nullptr, 0.5);
    EXPECT_EQ(entities->Get_Count(), 1);
    // The layer is made ordinary again first, so that only the empty catalogue can be the reason
    // for the missing arrow.
    removed->Set_LayerName(QStringLiteral("BUD"));
    GmCreateImportRules(TCadObjTemplateBase(), 2);
    DrawSpecialRules(entities, nullptr, 0.5);
    EXPECT_EQ(entities->Get_Count(), 1);
}

// Runs the whole path for slopes: the catalogue supplies the properties, the markers split the
// outline into two edges, and the hachures between them go to a separate list.
TEST(MapaZasImportRules, SlopeHachuresTakeTheCatalogueProperties)
{
    TBaseMapState state(3, false);
    TRecordingCadLinkScope cad;
    TCadObjTemplateBase templates;
    TCadObjTemplate top = MzirTemplate(QStringLiteral("OTRK"), QStringLiteral("ot:OT_Skarpa"), QStringLiteral("GM_Curve"));
    top.UserCommand = QStringLiteral("$SKARPA");
    templates.Add(top);
    TCadObjTemplate bottom = MzirTemplate(QStringLiteral("OTRU"), QStringLiteral("ot:OT_Skarpa"), QStringLiteral("GM_Curve"));
    // Both templates name the command in the same field here, so telling top from bottom cannot
    // rest on which field holds it.
    bottom.UserCommand = QStringLiteral("$SKARPA");
    bottom.CadProperties.Color = 4;
    templates.Add(bottom);
    GmCreateImportRules(templates, 2);

    // A slope whose outline runs along its crest (y 0, height 5) and back along its foot (y 2,
    // height 3); the markers bound the crest.
    const auto slope = [](const std::shared_ptr<ICadModelEntities> &aEntities, const QString &aCode, double aLength) {
        const auto outline =
            aEntities->Add3DPoly(TCadPoint3DArray{{0, 0, 5}, {aLength, 0, 5}, {aLength, 2, 3}, {0, 2, 3}});
        outline->Set_Closed(true);
        // The first edge runs from koniecGorySkarpy along the ring to poczatekGorySkarpy, here
        // from (0, 0) to (aLength, 0), which is the crest. With the two swapped it would run round
        // over the foot instead.
        outline->Set_XDataString(QStringLiteral("KOD=") + aCode + QStringLiteral(";poczatekGorySkarpy=") +
                                 QString::number(aLength) + QStringLiteral(" 0;koniecGorySkarpy=0 0"));
        return outline;
    };

    const auto entities = std::make_shared<CmEntities>();
    const auto hachures = std::make_shared<CmEntities>();
    slope(entities, QStringLiteral("OTRK"), 10);
    TSpecialRulesReport report = DrawSpecialRules(entities, hachures, 0.5);
    EXPECT_EQ(report.Slopes, 1);
    EXPECT_EQ(entities->Get_Count(), 1) << "several hachures go as one complex into Hachures";
    ASSERT_EQ(hachures->Get_Count(), 1);
    const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(hachures->Item(0));
    ASSERT_TRUE(complex);
    const auto members = complex->Get_Members();
    EXPECT_GT(members->Get_Count(), 3);
    EXPECT_EQ(members->Get_Count(), report.Hachures);
    double longest = 0;
    double shortest = 1e9;
    for (int i = 0; i < members->Get_Count(); ++i) {
        const auto line = std::dynamic_pointer_cast<ICadModelPolylineEntity>(members->Item(i));
        ASSERT_TRUE(line);
        ASSERT_EQ(line->Get_VertexCount(), 2);
        EXPECT_EQ(line->Get_LayerName(), "L_OTRK");
        EXPECT_EQ(line->Get_Color(), 3);
        const TCadPoint3D a = line->Get_Vertex(0);
        const TCadPoint3D b = line->Get_Vertex(1);
        const double length = std::hypot(b.X - a.X, b.Y - a.Y);
        longest = std::max(longest, length);
        shortest = std::min(shortest, length);
        // A start at y 0 or y 2 gives exactly 1, while one halfway across, at y 1, would give 0.
        // The single check thus accepts both edges and nothing between them.
        EXPECT_NEAR(std::abs(a.Y - 1), 1, 1e-9) << "each hachure starts on an edge";
        EXPECT_NE(a.Z, b.Z) << "heights interpolated along the edges";
    }
    // The slope is 2 wide, so a full hachure measures 2 and a halved one 1.
    EXPECT_NEAR(longest, 2, 1e-6);
    EXPECT_NEAR(shortest, 1, 1e-6) << "long and short in turn";

    // Another slope code takes the properties of the other edge kind.
    entities->Clear();
    hachures->Clear();
    slope(entities, QStringLiteral("WSG"), 10);
    report = DrawSpecialRules(entities, hachures, 0.5);
    ASSERT_EQ(hachures->Get_Count(), 1);
    const auto other = std::dynamic_pointer_cast<ICadModelComplexEntity>(hachures->Item(0))->Get_Members();
    ASSERT_GT(other->Get_Count(), 0);
    EXPECT_EQ(other->Item(0)->Get_LayerName(), "L_OTRU");
    EXPECT_EQ(other->Item(other->Get_Count() - 1)->Get_Color(), 4);

    // A slope longer than the hachures' room: its hachures stop at the bound.
    entities->Clear();
    hachures->Clear();
    // Only the length grows and the width stays 2, so the large number of hachures comes from the
    // length alone.
    slope(entities, QStringLiteral("OTRK"), 20000);
    report = DrawSpecialRules(entities, hachures, 0.5);
    EXPECT_EQ(report.Hachures, cMaxSlopeHachures);
    ASSERT_EQ(hachures->Get_Count(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelComplexEntity>(hachures->Item(0))->Get_Members()->Get_Count(),
              cMaxSlopeHachures);

    // Without markers the slope keeps its outline only.
    entities->Clear();
    hachures->Clear();
    // The code alone would qualify as a slope, but without markers there is nothing to split the
    // outline at. It is counted in SlopesSkipped.
    entities->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}, {10, 2, 0}})->Set_XDataString(QStringLiteral("KOD=OTRK"));
    report = DrawSpecialRules(entities, hachures, 0.5);
    EXPECT_EQ(report.SlopesSkipped, 1);
    EXPECT_EQ(entities->Get_Count(), 1);
    EXPECT_EQ(hachures->Get_Count(), 0);
}
