// Import rules: conditions, properties, key prefixes, order, rule files, and a small base map
// read through the rules into a document.
#include "BaseMapLabels.h"
#include "BaseMapTestSupport.h"
#include "CadModelImpl.h"
#include "CadModelImplCurves.h"
#include "CadModelImplDocument.h"
#include "CadModelImplEntity.h"
#include "CadModelRulesProcessing.h"
#include "KeyValueString.h"
#include "SlopeEdges.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using basemaptest::TBaseMapState;

namespace {

// The namespace id is taken from the text before the colon of the element name, so "ges:GES_X"
// gives "ges". A name without a colon would become its own id, since section returns the whole
// text then. Fields of the rule not set here keep their defaults, among them the link fields that
// LinkHeightPointRules fills in.
std::unique_ptr<TGM_rule> RulesTestRule(const QString &aDestType, const QString &aElement, const QString &aChildren,
                                        const QString &aProps)
{
    auto rule = std::make_unique<TGM_rule>();
    rule->DestType = aDestType;
    rule->XML_ElementName = aElement;
    rule->XML_NsId = aElement.section(QLatin1Char(':'), 0, 0);
    rule->XML_ChildElements = aChildren;
    rule->EntityProps = aProps;
    return rule;
}

// The four corners form a 20 by 5 rectangle whose first point is not repeated, so the closed flag
// alone makes it an outline. The tests use that flag to choose between an entity for a surface
// rule (closed) and one for a curve rule (open).
std::shared_ptr<ICadModelPolylineEntity> RulesTestLine(const std::shared_ptr<ICadModelEntities> &aEntities,
                                                       const QString &aLayer, const QString &aXData, bool aClosed)
{
    const auto line = aEntities->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {20, 0, 0}, {20, 5, 0}, {0, 5, 0}});
    line->Set_Closed(aClosed);
    line->Set_LayerName(aLayer);
    line->Set_XDataString(aXData);
    return line;
}

} // namespace

TEST(RulesProcessor, ConditionsOnAttributes)
{
    // Conditions are joined by "and": "a=1;c=1" fails on "a=1" because c is missing. Alternatives
    // with "|" may stand on either side and one common value is enough: "a=x|b" meets "a=b", while
    // "a=x|y" and "a=b|c" share none. The words true and false match 1 and 0, values are compared
    // with case, and empty conditions are met. A condition key has no prefix, yet finds
    // "ges:rodzajSieci" and the nested "ulica" inside parentheses.
    struct Case {
        const char *Attr;
        const char *Conditions;
        bool Meets;
    } const cases[] = {
        {"a=1;b=2", "", true},
        {"a=1;b=2", "a=1;b=2", true},
        {"a=1;b=2", "a=1;b=3", false},
        {"a=1", "a=1;c=1", false},
        {"a=1", "a=true", true},
        {"a=0", "a=false", true},
        {"a=1", "a=false", false},
        {"a=b", "a=a|b", true},
        {"a=x|b", "a=b", true},
        {"a=x|y", "a=b|c", false},
        {"a=B", "a=b", false},
        {"GNt=ges;ges:rodzajSieci=w", "rodzajSieci=w", true},
        {"GNt=ges;adres=(Adres=(ulica=Polna))", "ulica=Polna", true},
        {"a=", "a=", true},
    };
    auto rule = RulesTestRule(QStringLiteral("GM_Curve"), QStringLiteral("ges:GES_X"), QString(), QString());
    for (const Case &c : cases) {
        // One rule object serves all the rows, because the examination depends here on the
        // conditions and the attribute string; no entity or geometry takes part.
        rule->XML_ChildElements = QString::fromUtf8(c.Conditions);
        EXPECT_EQ(TCadModelRulesProcessor::GM_ExamineAttr(QString::fromUtf8(c.Attr), *rule), c.Meets)
            << c.Attr << " / " << c.Conditions;
    }
}

TEST(RulesProcessor, PrefixIsStrippedFromKeysOnly)
{
    // A key may stand at the start, after a semicolon, inside nested parentheses, in a "|"
    // alternative or in the attribute list right after another key, and loses its prefix in each
    // place. Values and quoted texts keep theirs: "ges:b=ges:c" becomes "b=ges:c". Another
    // namespace's prefix stays, and a key with no value, as in "a=1;ges:b", is still stripped.
    struct Case {
        const char *Attr;
        const char *Stripped;
    } const cases[] = {
        {"ges:a=1;ges:b=ges:c", "a=1;b=ges:c"},
        {"GNt=ges;ges:uwagi=zob. ges:x", "GNt=ges;uwagi=zob. ges:x"},
        {"ges:adres=(ges:Adres=(ges:ulica=ges:Polna))", "adres=(Adres=(ulica=ges:Polna))"},
        {"ges:a=(ges:x=1)|(ges:x=ges:2);ges:b=3", "a=(x=1)|(x=ges:2);b=3"},
        {"ges:a(ges:nil=\"ges:x y\" ges:r=\"ges:z\")=ges:v;ges:b=1", "a(nil=\"ges:x y\" r=\"ges:z\")=ges:v;b=1"},
        {"egb:a=ges:1", "egb:a=ges:1"},
        {"a=1;ges:b", "a=1;b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RemoveKeyPrefix(QString::fromUtf8(c.Attr), QStringLiteral("ges")), QString::fromUtf8(c.Stripped))
            << c.Attr;
}

TEST(RulesProcessor, PropertiesGivenToEntities)
{
    TBaseMapState state(2, false);
    // Expected results when a property is absent or unreadable: no CO, or "CO=x", gives colour 0,
    // no LS gives linetype "0", and no LW gives 15. LW is an index and not the weight itself: 3
    // gives 35 and 6 gives 100. An end date in the attribute string changes the layer:
    // koniecObiekt puts "_usuniete_" before the name, and the two spellings of the version's end
    // put "_nieaktualne_". LA_ does not alter the layer.
    struct Case {
        const char *Props;
        const char *XData;
        const char *Layer;
        int Colour;
        const char *Linetype;
        int Lineweight;
    } const cases[] = {
        {"LA=GESUT_woda;CO=4;LS=WOD;LW=3", "a=1", "GESUT_woda", 4, "WOD", 35},
        {"LA=GESUT_woda", "koniecObiekt=2020", "_usuniete_GESUT_woda", 0, "0", 15},
        {"LA=GESUT_woda;CO=x", "koniecWersjiObiektu=2020", "_nieaktualne_GESUT_woda", 0, "0", 15},
        {"LA=L;LA_=T;LW=6", "koniecWersjaObiekt=2020", "_nieaktualne_L", 0, "0", 100},
    };
    for (const Case &c : cases) {
        // A new document for each row, with the line starting on layer "x", so that a layer,
        // colour or linetype from an earlier row can't make a later one pass.
        const auto doc = CmDocument::Create();
        const auto line = RulesTestLine(doc->Get_ModelSpace(), QStringLiteral("x"), QString::fromUtf8(c.XData), false);
        TCadModelRulesProcessor::ApplyPropsToEntity(QString::fromUtf8(c.Props), line);
        EXPECT_EQ(line->Get_LayerName(), QString::fromUtf8(c.Layer)) << c.Props;
        EXPECT_EQ(line->Get_Color(), c.Colour) << c.Props;
        EXPECT_EQ(line->Get_Linetype(), QString::fromUtf8(c.Linetype)) << c.Props;
        EXPECT_EQ(line->Get_Lineweight(), c.Lineweight) << c.Props;
    }
    // A complex passes the properties to its members; a symbol gets its block name.
    const auto doc = CmDocument::Create();
    auto complex = std::make_shared<CmComplexEntity>();
    doc->Get_ModelSpace()->AddObj(complex, true);
    // The member starts with the block name DOT, so finding HYDRANT on it afterwards shows that SN
    // reached the symbol through the complex, not just the layer and colour.
    const auto member = complex->Get_Members()->InsertBlock(TCadPoint3D{}, QStringLiteral("DOT"), 1, 1, 1, 0);
    TCadModelRulesProcessor::ApplyPropsToEntity(QStringLiteral("LA=P;CO=3;SN=HYDRANT"), complex);
    EXPECT_EQ(member->Get_LayerName(), QStringLiteral("P"));
    EXPECT_EQ(member->Get_Color(), 3);
    EXPECT_EQ(member->Get_Name(), QStringLiteral("HYDRANT"));
}

// Comparing the texts would not show sharing, since two separate copies are equal too. Equal
// constData pointers mean that both QStrings use one buffer. The loop further down asks for 4500
// different numbers and then for 0 to 499 again, so a text that was dropped or replaced in between
// must still come back with the right content.
TEST(RulesProcessor, EntitiesOfOneRuleShareTheirPropertyTexts)
{
    TBaseMapState state(2, false);
    const auto doc = CmDocument::Create();
    const auto first = RulesTestLine(doc->Get_ModelSpace(), QStringLiteral("a"), QStringLiteral("a=1"), false);
    const auto second = RulesTestLine(doc->Get_ModelSpace(), QStringLiteral("b"), QStringLiteral("a=2"), false);
    const QString props = QStringLiteral("LA=GESUT_woda_Łódź;CO=4;LS=WOD");
    TCadModelRulesProcessor::ApplyPropsToEntity(props, first);
    TCadModelRulesProcessor::ApplyPropsToEntity(props, second);
    EXPECT_EQ(second->Get_LayerName(), QStringLiteral("GESUT_woda_Łódź"));
    EXPECT_EQ(second->Get_Linetype(), QStringLiteral("WOD"));
    // One copy of each text for all the entities, not one per entity.
    EXPECT_EQ(first->Get_LayerName().constData(), second->Get_LayerName().constData());
    EXPECT_EQ(first->Get_Linetype().constData(), second->Get_Linetype().constData());

    // The shared copy is the text asked for, whatever was asked before (past the bound too).
    for (int i = 0; i < 5000; ++i)
        EXPECT_EQ(RulesSharedText(QString::number(i % 4500)), QString::number(i % 4500));
    EXPECT_TRUE(RulesSharedText(QString()).isEmpty());
}

TEST(RulesProcessor, GeometryTypesAndEarlierRulesWin)
{
    TBaseMapState state(2, false);
    const auto doc = CmDocument::Create();
    const std::shared_ptr<ICadModelEntities> entities = doc->Get_ModelSpace();
    // The layer is the unrecognised prefix followed by the element name behind the colon. The
    // rules for "bt:BT_Obiekt" look for entities there once LayerPrefix is set below. All five
    // entities share this layer and the same attributes, so geometry alone decides which rule may
    // take them.
    const QString layer = QStringLiteral("_nierozpoznane_BT_Obiekt");
    const QString attr = QStringLiteral("GNt=bt;GOn=BT_Obiekt;bt:rodzaj=a");
    const auto open = RulesTestLine(entities, layer, attr, false);
    const auto closed = RulesTestLine(entities, layer, attr, true);
    const auto point = entities->InsertBlock(TCadPoint3D{}, QStringLiteral("DOT"), 1, 1, 1, 0);
    point->Set_LayerName(layer);
    point->Set_XDataString(attr);
    auto points = std::make_shared<CmComplexEntity>();
    entities->AddObj(points, true);
    points->Set_LayerName(layer);
    points->Set_XDataString(attr);
    points->Get_Members()->InsertBlock(TCadPoint3D{}, QStringLiteral("DOT"), 1, 1, 1, 0);
    auto bare = std::make_shared<CmEntity>();
    entities->AddObj(bare, true);
    bare->Set_LayerName(layer);
    bare->Set_XDataString(attr);

    TGmRuleList rules;
    const QString element = QStringLiteral("bt:BT_Obiekt");
    rules.push_back(RulesTestRule(QStringLiteral("GM_Surface"), element, QStringLiteral("rodzaj=a"), QStringLiteral("KOD=S1;LA=S")));
    // Same type, element and condition as the rule before it. The closed line meets both and must
    // get S1, because it is claimed by the rule that stands first in the list.
    rules.push_back(RulesTestRule(QStringLiteral("GM_Surface"), element, QStringLiteral("rodzaj=a"), QStringLiteral("KOD=S2;LA=S2")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Curve"), element, QString(), QStringLiteral("KOD=C1;LA=C")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Point"), element, QString(), QStringLiteral("KOD=P1;LA=P")));
    // When this rule's turn comes, the complex and the bare entity are still on the layer; the
    // checks below expect it to leave both alone.
    rules.push_back(RulesTestRule(QStringLiteral("GM_Polygon"), element, QString(), QStringLiteral("KOD=X;LA=X")));
    TCadModelRulesProcessor processor(entities, &rules);
    processor.LayerPrefix = UnrecognisedLayerPrefix;
    processor.AssignRulesToEntities(entities, rules, 2, nullptr);

    // The result begins with the rule's position in the list and its KOD, followed by the original
    // attributes with the "bt:" prefix removed from the key. RULE=0 is therefore tied to list
    // order: moving a rule changes the number written.
    EXPECT_EQ(closed->Get_XDataString(), QStringLiteral("RULE=0;KOD=S1;GNt=bt;GOn=BT_Obiekt;rodzaj=a"));
    EXPECT_EQ(closed->Get_LayerName(), QStringLiteral("S"));
    EXPECT_TRUE(open->Get_XDataString().startsWith(QLatin1String("RULE=2;KOD=C1;")));
    EXPECT_TRUE(point->Get_XDataString().startsWith(QLatin1String("RULE=3;KOD=P1;")));
    // A point rule never takes a complex of points; nor does any rule an entity without geometry.
    EXPECT_EQ(points->Get_LayerName(), layer);
    // Being selected is the mark that a rule has claimed an entity, so an unselected one was
    // passed over.
    EXPECT_FALSE(points->Get_Selected());
    EXPECT_EQ(bare->Get_LayerName(), layer);

    // Points joined into one straight polyline are a multi-point.
    rules.clear();
    rules.push_back(RulesTestRule(QStringLiteral("GM_MultiPoint"), element, QString(), QStringLiteral("KOD=MP;LA=MP")));
    // Clears the claims of the first run. The lines and the point taken then are now on layers S,
    // C and P, where the new rule does not look, so the complex and the new polyline are what it
    // finds on the unrecognised layer. The processor was given a pointer to this same list, so the
    // list is refilled rather than replaced.
    entities->DeselectAll();
    const auto joined = RulesTestLine(entities, layer, attr, false);
    processor.AssignRulesToEntities(entities, rules, 2, nullptr);
    EXPECT_EQ(joined->Get_LayerName(), QStringLiteral("MP"));
    EXPECT_EQ(points->Get_LayerName(), layer);
}

TEST(RulesProcessor, ProgressCancellationStopsTheRun)
{
    TBaseMapState state(2, false);
    const auto doc = CmDocument::Create();
    const std::shared_ptr<ICadModelEntities> entities = doc->Get_ModelSpace();
    // LayerPrefix is not set in this test, so the entities are on the plain element name. With 150
    // entities and one rule there are 150 pairs, enough for one progress report at the hundredth.
    for (int i = 0; i < 150; ++i)
        RulesTestLine(entities, QStringLiteral("BT_Obiekt"), QStringLiteral("a=1"), false);
    TGmRuleList rules;
    rules.push_back(RulesTestRule(QStringLiteral("GM_Curve"), QStringLiteral("bt:BT_Obiekt"), QString(), QStringLiteral("KOD=C;LA=C")));
    TCadModelRulesProcessor processor(entities, &rules);
    std::vector<double> reports;
    processor.AssignRulesToEntities(entities, rules, 2, [&](double aPercent, const QString &aText, bool &aContinue) {
        EXPECT_EQ(aText, QStringLiteral("Analizuję atrybuty..."));
        reports.push_back(aPercent);
        aContinue = false;
    });
    ASSERT_EQ(reports.size(), 1u);
    // The percentage is pairs reached over all pairs: 100 of 150, or about 66.7.
    EXPECT_NEAR(reports[0], 100.0 * 100 / 150, 1e-9);
    int claimed = 0;
    for (int i = 0; i < entities->Get_Count(); ++i)
        claimed += entities->Item(i)->Get_Selected() ? 1 : 0;
    // The report for the hundredth pair comes before that entity is handled, so stopping there
    // leaves entities 0 to 98 claimed. What was already claimed is not undone by the cancellation.
    EXPECT_EQ(claimed, 99);
}

// A rule takes only entities on its layer, and progress still counts every entity of every
// rule: the hundredth pair may fall on an entity of another layer.
TEST(RulesProcessor, RulesTakeTheirLayerAndProgressCountsEveryEntity)
{
    TBaseMapState state(2, false);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        const auto doc = CmDocument::Create();
        const std::shared_ptr<ICadModelEntities> entities = doc->Get_ModelSpace();
        // Even entities go on the first rule's layer and odd ones on the second's, 75 each. The
        // hundredth pair of the first rule is entity 99, which is odd, so it needs a report
        // although that rule skips it.
        for (int i = 0; i < 150; ++i)
            RulesTestLine(entities, i % 2 ? QStringLiteral("Inna") : QStringLiteral("BT_Obiekt"), QStringLiteral("a=1"),
                          false);
        TGmRuleList rules;
        rules.push_back(RulesTestRule(QStringLiteral("GM_Curve"), QStringLiteral("bt:BT_Obiekt"), QString(),
                                      QStringLiteral("KOD=C;LA=C")));
        rules.push_back(RulesTestRule(QStringLiteral("GM_Curve"), QStringLiteral("bt:Inna"), QString(),
                                      QStringLiteral("KOD=D;LA=D")));
        TCadModelRulesProcessor processor(entities, &rules);
        std::vector<double> reports;
        // Left empty when the run is not cancelled, which also covers running without any progress
        // function.
        TProgressCallbackProc callback;
        if (cancel)
            callback = [&](double aPercent, const QString &, bool &aContinue) {
                reports.push_back(aPercent);
                aContinue = false;
            };
        processor.AssignRulesToEntities(entities, rules, 2, callback);
        for (int i = 0; i < 150; ++i) {
            const auto entity = entities->Item(i);
            // Stopped at the hundredth pair (entity 99, of the other layer): the first rule took
            // the entities of its layer before it, the second rule none.
            const bool taken = cancel ? i % 2 == 0 && i < 99 : true;
            // In the cancelled run the first rule has taken 0, 2, ... 98, which is 50 entities,
            // and the second rule has not begun. In the full run both rules finish and every
            // entity is taken by the rule of its own layer.
            EXPECT_EQ(entity->Get_Selected(), taken) << i;
            if (taken) {
                EXPECT_EQ(entity->Get_LayerName(), i % 2 ? QStringLiteral("D") : QStringLiteral("C")) << i;
            }
        }
        if (cancel) {
            ASSERT_EQ(reports.size(), 1u);
            // The total is entities times rules, 150 * 2 = 300, so the report is about 33.3
            // percent. Counting just the entities on a rule's layer would give another figure and
            // another stopping point.
            EXPECT_NEAR(reports[0], 100.0 * 100 / 300, 1e-9);
        }
    }
}

TEST(RulesProcessor, DatePlaceholders)
{
    // "$gmldate" is also the beginning of "$gmldatetime". Replacing the shorter one first would
    // leave a date followed by "time", which the pattern rejects. The values depend on the clock,
    // so the anchored pattern checks their shape and that nothing else is left over.
    QString text = QStringLiteral("$gmldatetime;$gmldate;$datapom");
    FillGmlDatePlaceholders(text);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                                       "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d;\\d{4}-\\d\\d-\\d\\d;\\d{4}-\\d\\d-\\d\\d$"))
                    .match(text)
                    .hasMatch())
        << qPrintable(text);
}

TEST(RulesOrder, IsAConsistentOrdering)
{
    TBaseMapState state(3, false);
    TGmRuleList rules;
    const QString conduit = QStringLiteral("ges:GES_PrzewodWodociagowy");
    rules.push_back(RulesTestRule(QStringLiteral("GM_Point"), QStringLiteral("ges:GES_Rzedna"), QString(), QStringLiteral("KOD=R")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Curve"), conduit, QStringLiteral("a=1"), QStringLiteral("KOD=A")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Curve"), conduit, QStringLiteral("przebieg=n"), QStringLiteral("KOD=B")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Surface"), conduit, QString(), QStringLiteral("KOD=C")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Curve"), conduit, QString(), QStringLiteral("KOD=D;LS=#1supp")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Curve"), conduit, QStringLiteral("b=22"), QStringLiteral("KOD=E")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Curve"), conduit, QStringLiteral("b=23"), QStringLiteral("KOD=F")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Point"), QStringLiteral("ges:GES_SlupIMaszt"), QStringLiteral("zLatarnia=true"), QStringLiteral("KOD=G")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Point"), QStringLiteral("ges:GES_SlupIMaszt"), QStringLiteral("rodzajSlup=x"), QStringLiteral("KOD=H")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Point"), QStringLiteral("ges:GES_SlupIMaszt"), QStringLiteral("rodzajSieci=x"), QStringLiteral("KOD=I")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Surface"), QStringLiteral("bt:BT_Budynek"), QString(), QStringLiteral("KOD=J")));
    // Equal child elements: a rule of the code WLD comes first, whichever way round they are compared.
    rules.push_back(RulesTestRule(QStringLiteral("GM_Surface"), QStringLiteral("bt:BT_Woda"), QString(), QStringLiteral("KOD=K;LA=K")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Surface"), QStringLiteral("bt:BT_Woda"), QString(), QStringLiteral("KOD=WLD;LA=W")));

    for (size_t i = 0; i < rules.size(); ++i)
        for (size_t j = 0; j < rules.size(); ++j) {
            const int ab = CompareImportRules(*rules[i], *rules[j]);
            // Swapping the arguments must give exactly the opposite number. A sort whose
            // comparison contradicts itself has no dependable result, and the rule order decides
            // which rule wins an entity.
            EXPECT_EQ(ab, -CompareImportRules(*rules[j], *rules[i])) << i << " " << j;
            // Zero is allowed here just for a rule against itself. With no ties among different
            // rules the sorted list has one possible form, which is what lets the shuffled rounds
            // below expect the same codes.
            EXPECT_EQ(ab == 0, i == j) << i << " " << j;
        }

    // Each rule in this list has its own KOD, so the joined codes show the whole order as one
    // string that is easy to compare and to read on failure.
    const auto codes = [](const TGmRuleList &aRules) {
        QStringList list;
        for (const auto &rule : aRules)
            list.append(KvGetValue(rule->EntityProps, QStringLiteral("KOD")));
        return list.join(QLatin1Char(','));
    };
    SortImportRules(rules);
    const QString sorted = codes(rules);
    // The list groups rules by element. Within the conduit, the surface rule C comes before the
    // curves, and b=23 (F) comes before b=22 (E) and a=1 (A). The height rule R was added first
    // and must end last.
    EXPECT_EQ(sorted, QStringLiteral("H,G,I,C,B,D,F,E,A,WLD,K,J,R"));
    std::mt19937 random(24);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(rules.begin(), rules.end(), random);
        SortImportRules(rules);
        EXPECT_EQ(codes(rules), sorted) << round;
    }

    // Two WLD rules of equal keys compare equal both ways and keep their order in the list.
    auto first = RulesTestRule(QStringLiteral("GM_Surface"), QStringLiteral("bt:BT_Woda"), QString(), QStringLiteral("KOD=WLD;LA=1"));
    auto second = RulesTestRule(QStringLiteral("GM_Surface"), QStringLiteral("bt:BT_Woda"), QString(), QStringLiteral("KOD=WLD;LA=2"));
    EXPECT_EQ(CompareImportRules(*first, *second), 0);
    EXPECT_EQ(CompareImportRules(*second, *first), 0);
    TGmRuleList pair;
    // The rule with LA=2 is put in first on purpose. If the sort were unstable, or compared LA as
    // well, LA=1 could move to the front. The comparisons above must run before this point,
    // because moving the pointers into the list leaves both variables null.
    pair.push_back(std::move(second));
    pair.push_back(std::move(first));
    SortImportRules(pair);
    EXPECT_EQ(KvGetValue(pair[0]->EntityProps, QStringLiteral("LA")), QStringLiteral("2"));
}

TEST(RulesOrder, NetworkRulesAreLinkedToTheHeightPointsOfTheirNetwork)
{
    TBaseMapState state(3, false);
    const QString heights = QStringLiteral("ges:GES_Rzedna");
    TGmRuleList rules;
    // The third letter of KOD names the network here, G or W. The conduit and the device of
    // network G must get different height rules: rule 0 gets rule 4, whose layer ends in
    // "przewody", and rule 1 gets rule 6, whose layer is plain "SUGP". Rule 2 of network W gets
    // rule 5.
    rules.push_back(RulesTestRule(QStringLiteral("GM_Curve"), QStringLiteral("ges:GES_PrzewodGazowy"), QString(), QStringLiteral("KOD=SUGP01")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Point"), QStringLiteral("ges:GES_UrzadzeniaSiecGazowej"), QString(), QStringLiteral("KOD=SUGU01")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Point"), QStringLiteral("ges:GES_UrzadzeniaSiecWodociagowej"), QString(), QStringLiteral("KOD=SUWU01")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Point"), QStringLiteral("bt:BT_Budynek"), QString(), QStringLiteral("KOD=BUBD01")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Point"), heights, QString(), QStringLiteral("KOD=SUGR01;LA=SUGPprzewody")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Point"), heights, QString(), QStringLiteral("KOD=SUWR02;LA=SUWPurzadzenia")));
    rules.push_back(RulesTestRule(QStringLiteral("GM_Point"), heights, QString(), QStringLiteral("KOD=SUGR03;LA=SUGP")));
    LinkHeightPointRules(rules);
    // RuleNum is a position in the list counted from 0. As 0 is a real position too, the number
    // alone can't tell whether a rule is linked; an empty ChildObjAttrName does, as for the
    // building (3) and the height rule itself (4).
    struct Case {
        int Rule;
        const char *AttrName;
        int RuleNum;
    } const cases[] = {{0, "rzednaObiektu", 4}, {1, "rzednaObiektu", 6}, {2, "rzednaObiektu", 5}, {3, "", 0}, {4, "", 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(rules[size_t(c.Rule)]->ChildObjAttrName, QString::fromUtf8(c.AttrName)) << c.Rule;
        EXPECT_EQ(rules[size_t(c.Rule)]->ChildObjRuleNum, c.RuleNum) << c.Rule;
    }
    // Starts at 0, a valid position, so that -1 afterwards proves the search writes the index on a
    // miss too. The one height rule of network W serves the device rule above, and with true as
    // the third argument it is not found.
    int index = 0;
    EXPECT_EQ(FindHeightPointRule(rules, QStringLiteral("W"), true, index), nullptr);
    EXPECT_EQ(index, -1);
}

TEST(RulesFile, BrokenLinesAreReportedAndPassedOver)
{
    TGmRuleList rules;
    QStringList errors;
    const QString path = testsupport::DataPath(QStringLiteral("gisformats/basemap/rules.txt"));
    // Broken lines do not make loading fail: the result is true, the good rules are kept and each
    // bad line adds one message with the file path and its line number. Callers have to look at
    // the error list as well as the result.
    ASSERT_TRUE(LoadGmRuleFile(path, rules, errors));
    EXPECT_EQ(rules.size(), 7u);
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors[0].contains(path) && errors[0].contains(QLatin1String("wiersz 9:"))) << qPrintable(errors[0]);
    EXPECT_TRUE(errors[1].contains(QLatin1String("wiersz 10:")) && errors[1].contains(QLatin1String("GM_Solid")))
        << qPrintable(errors[1]);
    EXPECT_TRUE(errors[2].contains(QLatin1String("wiersz 12:")) && errors[2].contains(QLatin1String("Budynek")))
        << qPrintable(errors[2]);
    // The file gives the element with its prefix, and the loader must fill in the namespace id by
    // itself; the other tests do this in RulesTestRule.
    EXPECT_EQ(rules[4]->XML_NsId, QStringLiteral("ges"));
    EXPECT_EQ(rules[4]->XML_ChildElements, QStringLiteral("rodzajSieci=wodociagowa"));

    TGmRuleList none;
    errors.clear();
    // A file that can't be opened is the case that returns false, with one message and no rules
    // added.
    EXPECT_FALSE(LoadGmRuleFile(path + QStringLiteral(".brak"), none, errors));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(none.empty());
}

namespace {

/// The small base map as the GML reader gives it for the base-map import: prefixed keys, layers
/// named after the feature types behind the prefix of unrecognised objects, colour 7.
std::shared_ptr<CmDocument> RulesBaseMapFixture()
{
    auto doc = CmDocument::Create();
    const std::shared_ptr<ICadModelEntities> entities = doc->Get_ModelSpace();
    // The layer name and the GOn value in the attribute string must name the same type: the rules
    // find the entity by its layer, while RulesDescribe builds the label's type from GNt and GOn.
    const auto add = [&](const std::shared_ptr<ICadModelEntity> &aEntity, const char *aHandle, const char *aType,
                         const QString &aXData) {
        aEntity->Set_Handle(QString::fromUtf8(aHandle));
        aEntity->Set_LayerName(UnrecognisedLayerPrefix + QString::fromUtf8(aType));
        aEntity->Set_Color(7);
        aEntity->Set_XDataString(aXData);
    };
    const auto polygon = [&](TCadPoint3DArray aPoints, bool aClosed) {
        const auto line = entities->Add3DPoly(aPoints);
        line->Set_Closed(aClosed);
        return line;
    };
    // B1 to B4 share this outline and differ in what the rules look at: B2 has an end date, B3
    // another building class, and B4 is left open. B5 has the attributes of a building but no
    // geometry at all.
    const TCadPoint3DArray house = {{0, 0, 0}, {12, 0, 0}, {12, 9, 0}, {0, 9, 0}};
    add(polygon(house, true), "B1", "BT_Budynek",
        QStringLiteral("GNt=bt;GOn=BT_Budynek;bt:klasaWgPKOB=budynkiMieszkalne;bt:liczbaKondygnacjiNadziemnych=3;"
                       "bt:geometria=($geom=(id=P1;class=gml:Polygon))"));
    add(polygon(house, true), "B2", "BT_Budynek",
        QStringLiteral("GNt=bt;GOn=BT_Budynek;bt:klasaWgPKOB=budynkiMieszkalne;bt:liczbaKondygnacjiNadziemnych=1;"
                       "bt:koniecObiekt=2020-01-01T00:00:00;bt:geometria=($geom=(id=P2;class=gml:Polygon))"));
    add(polygon(house, true), "B3", "BT_Budynek",
        QStringLiteral("GNt=bt;GOn=BT_Budynek;bt:klasaWgPKOB=budynkiHandlowoUslugowe;bt:liczbaKondygnacjiNadziemnych=2"));
    add(polygon(house, false), "B4", "BT_Budynek", QStringLiteral("GNt=bt;GOn=BT_Budynek;bt:klasaWgPKOB=budynkiMieszkalne"));
    auto bare = std::make_shared<CmEntity>();
    entities->AddObj(bare, true);
    add(bare, "B5", "BT_Budynek", QStringLiteral("GNt=bt;GOn=BT_Budynek"));
    // The rodzajPunkt value lists the handles of two height points added below. The note's value
    // starts with "ges:" as if it were a key, and has to keep it when the keys lose their prefix.
    add(polygon({{0, 20, 0}, {50, 20, 0}, {80, 25, 0}}, false), "W1", "GES_PrzewodWodociagowy",
        QStringLiteral("GNt=ges;GOn=GES_PrzewodWodociagowy;ges:przebieg=naziemny;ges:srednica=110;"
                       "ges:rodzajPunkt=H1|H2;ges:uwagi=ges:do sprawdzenia"));
    // H9 is not the handle of any entity in this document, so this conduit refers to a point that
    // can't be found. In turn, no conduit names H3.
    add(polygon({{0, 30, 0}, {50, 30, 0}}, false), "W2", "GES_PrzewodWodociagowy",
        QStringLiteral("GNt=ges;GOn=GES_PrzewodWodociagowy;ges:srednica=160;ges:rodzajPunkt=H9"));
    for (const char *handle : {"H1", "H2", "H3"}) {
        const auto point = entities->InsertBlock(TCadPoint3D{10, 20, 101.5}, QStringLiteral("DOT"), 1, 1, 1, 0);
        add(point, handle, "GES_PunktOOkreslonejWysokosci",
            QStringLiteral("GNt=ges;GOn=GES_PunktOOkreslonejWysokosci;ges:rzedna=101.5"));
    }
    // The two attributes give the points where the outline is cut, and both are vertices of it:
    // (20, 40) is the third and (0, 45) the sixth. Their keys still have the "bt:" prefix here,
    // and the edges are looked up after the import has removed it.
    add(polygon({{0, 40, 0}, {10, 40, 0}, {20, 40, 0}, {20, 45, 0}, {10, 45, 0}, {0, 45, 0}}, true), "S1", "BT_Skarpa",
        QStringLiteral("GNt=bt;GOn=BT_Skarpa;bt:koniecGorySkarpy=20 40;bt:poczatekGorySkarpy=0 45"));
    add(polygon({{0, 50, 0}, {30, 50, 0}, {30, 80, 0}, {0, 80, 0}}, true), "D1", "EGB_DzialkaEwidencyjna",
        QStringLiteral("GNt=egb;GOn=EGB_DzialkaEwidencyjna;egb:idDzialki=146501_1.0001.123/4"));
    add(polygon({{0, 90, 0}, {5, 90, 0}}, false), "N1", "BT_Nieznany", QStringLiteral("GNt=bt;GOn=BT_Nieznany;bt:x=1"));
    return doc;
}

/// One line per entity: handle, kind, layer, colour, linetype, lineweight, block, label and
/// attribute string, TAB-separated.
QStringList RulesDescribe(const std::shared_ptr<ICadModelEntities> &aEntities)
{
    QStringList lines;
    for (int i = 0; i < aEntities->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = aEntities->Item(i);
        const QString xdata = entity->Get_XDataString();
        QString label;
        GetObjectLabel(xdata, KvGetValue(xdata, QStringLiteral("GNt")) + QLatin1Char(':') + KvGetValue(xdata, QStringLiteral("GOn")),
                       label);
        // The cast gives null for anything that isn't a symbol, and those entities get "-" in the
        // block column so that the number of columns stays the same.
        const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity);
        lines.append(QStringList{entity->Get_Handle(), QString::number(entity->Get_EntityType()), entity->Get_LayerName(),
                                 QString::number(entity->Get_Color()), entity->Get_Linetype(),
                                 QString::number(entity->Get_Lineweight()), symbol ? symbol->Get_Name() : QStringLiteral("-"),
                                 label, xdata}
                         .join(QLatin1Char('\t')));
    }
    return lines;
}

// Runs the whole import in its required order: sort, link, assign, describe, clean. Linking stores
// list positions, so sorting afterwards would leave the links pointing at other rules. The given
// list is changed in place, but the document is built anew, so repeated calls can be compared.
QStringList RulesImportFixture(TGmRuleList &aRules)
{
    SortImportRules(aRules);
    LinkHeightPointRules(aRules);
    const auto doc = RulesBaseMapFixture();
    TCadModelRulesProcessor processor(doc->Get_ModelSpace(), &aRules);
    processor.LayerPrefix = UnrecognisedLayerPrefix;
    processor.AssignRulesToEntities(doc->Get_ModelSpace(), aRules, 1, nullptr);

    // The slope's attribute keys lost their prefix, so its edges are found.
    const auto slope = std::dynamic_pointer_cast<ICadModelEntity>(doc->Get_ModelSpace()->HandleToObject(QStringLiteral("S1")));
    TSlopeEdge top;
    TSlopeEdge bottom;
    EXPECT_EQ(SplitSlopeOutline(slope, top, bottom), ssoSplit);
    // The six vertices are cut at (20, 40) and (0, 45). One edge runs (20,40), (20,45), (10,45),
    // (0,45) and the other (0,45), (0,40), (10,40), (20,40). Both cut points belong to both edges,
    // hence 4 + 4 from 6 vertices.
    EXPECT_EQ(top.Count(), 4);
    EXPECT_EQ(bottom.Count(), 4);

    // The description has to be taken before the cleaning, which removes the GNt key that the
    // label's type is built from and clears the selection marks, as the checks below show.
    QStringList lines = RulesDescribe(doc->Get_ModelSpace());
    CleanAppliedEntities(doc->Get_ModelSpace());
    EXPECT_FALSE(doc->Get_ModelSpace()->Item(0)->Get_Selected());
    EXPECT_FALSE(doc->Get_ModelSpace()->Item(0)->Get_XDataString().contains(QLatin1String("GNt=")));
    return lines;
}

} // namespace

TEST(RulesBaseMap, FixtureReadThroughTheRulesMatchesTheExpectedList)
{
    TBaseMapState state(2);
    TGmRuleList rules;
    QStringList errors;
    ASSERT_TRUE(LoadGmRuleFile(testsupport::DataPath(QStringLiteral("gisformats/basemap/rules.txt")), rules, errors));
    const QStringList actual = RulesImportFixture(rules);

    const QString expectedPath = testsupport::DataPath(QStringLiteral("gisformats/basemap/expected.txt"));
    QStringList expected;
    // Blank lines and lines starting with "#" in the expected list are skipped, so it can hold
    // remarks without shifting the comparison.
    for (const QString &line : QString::fromUtf8(testsupport::ReadFileBytes(expectedPath)).split(QLatin1Char('\n')))
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            expected.append(line);
    // Stops the test on a difference in length, since the loop below indexes both lists with one
    // counter. The message prints the whole actual list, in the form the expected file uses.
    ASSERT_EQ(actual.size(), expected.size()) << qPrintable(actual.join(QLatin1Char('\n')));
    for (int i = 0; i < actual.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "entity " << i;

    // Shuffled rule lists give the same import: the sort leaves no order to chance.
    std::mt19937 random(2026);
    for (int round = 0; round < 10; ++round) {
        std::shuffle(rules.begin(), rules.end(), random);
        // Resets the links left by the previous round. They are positions in the former order and
        // would mean nothing after the shuffle; each round has to start with unlinked rules, as
        // after loading.
        for (auto &rule : rules) {
            rule->ChildObjAttrName.clear();
            rule->ChildObjRuleNum = 0;
        }
        EXPECT_EQ(RulesImportFixture(rules), actual) << round;
    }
}

TEST(RulesCorpus, EverySeedIsReadWithItsBrokenLinesReported)
{
    TBaseMapState state(2, false);
    const auto seeds = testsupport::ReadCorpus(QStringLiteral("gisformats/basemap/corpus"));
    // Guards against a missing or empty corpus folder, with which the loop would check nothing and
    // the test would pass.
    ASSERT_GE(seeds.size(), 3u);
    // Each seed is used twice: as a rule file, and line by line as attribute strings of entities.
    // The contents are arbitrary, so the checks are rules that hold for any input and not exact
    // results.
    for (const auto &seed : seeds) {
        SCOPED_TRACE(qPrintable(seed.Name));
        TGmRuleList rules;
        QStringList errors;
        ASSERT_TRUE(LoadGmRuleFile(seed.Path, rules, errors));
        for (const QString &error : errors)
            EXPECT_TRUE(error.contains(seed.Path) && error.contains(QLatin1String("wiersz"))) << qPrintable(error);
        for (const auto &rule : rules) {
            EXPECT_FALSE(rule->XML_NsId.isEmpty());
            EXPECT_TRUE(rule->XML_ElementName.startsWith(rule->XML_NsId + QLatin1Char(':')));
        }
        SortImportRules(rules);
        LinkHeightPointRules(rules);
        const auto doc = CmDocument::Create();
        const std::shared_ptr<ICadModelEntities> entities = doc->Get_ModelSpace();
        for (const QString &line : QString::fromUtf8(seed.Data).split(QLatin1Char('\n'))) {
            // Takes the second field of the line and drops its first four characters, so
            // "GOn=BT_Skarpa" gives "BT_Skarpa". A line with fewer fields gives an empty text, and
            // the entity's layer is then the bare prefix.
            const auto outline = RulesTestLine(entities, UnrecognisedLayerPrefix + line.section(QLatin1Char(';'), 1, 1).mid(4),
                                               line, true);
            QString label;
            GetObjectLabel(line, line.left(40), label);
            // A "$" left in the label would mean that a placeholder of the label pattern was not
            // replaced. The first 40 characters of the line serve as the type name, so unknown and
            // malformed types are tried as well.
            EXPECT_FALSE(label.contains(QLatin1Char('$')));
            TSlopeEdge top;
            TSlopeEdge bottom;
            SplitSlopeOutline(outline, top, bottom);
            // The result of the split is ignored, as most lines need not describe a slope; what
            // matters is that the edge never reports more points than it has room for.
            EXPECT_LE(top.Count(), TSlopeEdge::MaxPoints);
        }
        TCadModelRulesProcessor processor(entities, &rules);
        processor.LayerPrefix = UnrecognisedLayerPrefix;
        EXPECT_NO_THROW(processor.AssignRulesToEntities(entities, rules, 4, nullptr));
    }
}
