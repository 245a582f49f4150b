// The base-map GML reader: a small file of the 2021 model read through the whole chain (GML
// reader, preparation, rules, cartographic objects) into a collection, checked entity by entity.
#include "BaseMapTestSupport.h"
#include "CadModelImpl.h"
#include "CadModelImplEntity.h"
#include "KeyValueString.h"
#include "MapaZasGmlReader.h"
#include "SlopeEdges.h"
#include "XmlSaxReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using basemaptest::TBaseMapState;

namespace {

// The namespace id is the part of the element name before the colon, so "egb:EGB_Budynek" gives
// "egb". A name without a colon would come back whole as its own namespace id.
std::unique_ptr<TGM_rule> MzrRule(const QString &aDestType, const QString &aElement, const QString &aProps)
{
    auto rule = std::make_unique<TGM_rule>();
    rule->DestType = aDestType;
    rule->XML_ElementName = aElement;
    rule->XML_NsId = aElement.section(QLatin1Char(':'), 0, 0);
    rule->EntityProps = aProps;
    return rule;
}

// The tests expect exact values that come from these property strings: layers, colours, line type,
// symbol name and label height. Changing a pair here means changing the checks too. No rule covers
// EGB_AdresNieruchomosci, so entity A1 shows how an object without a rule comes through.
TGmRuleList MzrRules2021()
{
    TGmRuleList rules;
    rules.push_back(MzrRule(QStringLiteral("GM_Surface"), QStringLiteral("egb:EGB_Budynek"),
                            QStringLiteral("KOD=EGBU01;LA=BUDYNKI;CO=2;LA_=BUDYNKI_OPIS;TH_=2")));
    rules.push_back(MzrRule(QStringLiteral("GM_Curve"), QStringLiteral("ges:GES_PrzewodWodociagowy"),
                            QStringLiteral("KOD=SUWP01;LA=SUWP;CO=5;LS=WOD")));
    rules.push_back(MzrRule(QStringLiteral("GM_Point"), QStringLiteral("ges:GES_Rzedna"),
                            QStringLiteral("KOD=SUWPR;LA=SUWP;CO=5;SN=RZW;AT=RZ;AL=rzednaGory")));
    rules.push_back(MzrRule(QStringLiteral("GM_Curve"), QStringLiteral("ot:OT_Skarpa"), QStringLiteral("KOD=OTSK;LA=SKARPY")));
    return rules;
}

// A linear search that returns the first entity with the handle, or null when none has it. Labels
// are reached by position or through their LINK value instead.
std::shared_ptr<ICadModelEntity> MzrByHandle(const std::shared_ptr<ICadModelEntities> &aEntities, const QString &aHandle)
{
    for (int i = 0; i < aEntities->Get_Count(); ++i)
        if (aEntities->Item(i)->Get_Handle() == aHandle)
            return aEntities->Item(i);
    return nullptr;
}

// Builds one line per entity with type, handle, layer and extended data separated by tabs, so that
// a failed check shows the whole collection at once.
QString MzrDump(const std::shared_ptr<ICadModelEntities> &aEntities)
{
    QString out;
    for (int i = 0; i < aEntities->Get_Count(); ++i) {
        const auto e = aEntities->Item(i);
        out += QString::number(e->Get_EntityType()) + QLatin1Char('\t') + e->Get_Handle() + QLatin1Char('\t')
               + e->Get_LayerName() + QLatin1Char('\t') + e->Get_XDataString();
        // The cast gives null for anything that is not a text, so only texts get the extra
        // bracketed column.
        if (const auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(e))
            out += QStringLiteral("\t[") + t->Get_TextString() + QLatin1Char(']');
        out += QLatin1Char('\n');
    }
    return out;
}

} // namespace

QString MzrFixture()
{
    return testsupport::DataPath(QStringLiteral("gisformats/basemap2021/mapa2021.gml"));
}

TEST(MapaZasGmlReader, File2021ReadThroughTheWholeChain)
{
    TBaseMapState state(3);
    BaseMapGeoCS = true; // the file's description says otherwise
    const auto entities = std::make_shared<CmEntities>();
    TGmRuleList rules = MzrRules2021();
    TMapaZasReadReport report;
    EXPECT_EQ(ReadMapaZasGml(MzrFixture(), entities, &rules, 0, 2, nullptr, false, 0.5, 0.5, &report), 0u);
    // The flag was set to true before the call, so false here can only have been written during
    // the read.
    EXPECT_FALSE(BaseMapGeoCS);
    // The trace text is built at this point, after the read, and is printed with any check that
    // fails from here to the end of the test.
    SCOPED_TRACE(MzrDump(entities).toStdString());
    // Five objects come first (B1, A1, the conduit, R1 and S1), then three labels at indexes 5 to
    // 7. The test stops here on another count because the labels are fetched by index below.
    ASSERT_EQ(entities->Get_Count(), 8);
    for (int i = 0; i < entities->Get_Count(); ++i) {
        const QString xdata = entities->Item(i)->Get_XDataString();
        // The call needs a string to write into, although the value is not used. The temporary
        // pointer lives until the end of the full expression, so the string outlasts the call.
        EXPECT_FALSE(KvTryGetValue(xdata, QStringLiteral("RULE"), *std::make_unique<QString>())) << i;
        EXPECT_FALSE(xdata.contains(QLatin1String("PrezentacjaGraficzna"))) << i;
    }

    // A building with a courtyard, turned counter-clockwise, its class and storeys as the first
    // label and the house number of its address as the second.
    const auto building = std::dynamic_pointer_cast<ICadModelPolylineEntity>(MzrByHandle(entities, QStringLiteral("B1")));
    ASSERT_TRUE(building);
    EXPECT_EQ(building->Get_LayerName(), QStringLiteral("BUDYNKI"));
    EXPECT_EQ(building->Get_Color(), 2);
    EXPECT_TRUE(building->Get_Closed());
    EXPECT_EQ(building->Get_VertexCount(), 4);
    EXPECT_LT(building->Area(), 0); // the model's signed area is positive for clockwise order
    EXPECT_EQ(building->Interiors()->Get_Count(), 1);
    const auto address = MzrByHandle(entities, QStringLiteral("A1"));
    ASSERT_TRUE(address);
    // The address has type cmeNone but still takes a place among the five objects, which is why
    // the labels start at index 5.
    EXPECT_EQ(address->Get_EntityType(), cmeNone);
    EXPECT_EQ(address->Get_LayerName(), QStringLiteral("EGB_AdresNieruchomosci"));

    const auto classLabel = std::dynamic_pointer_cast<ICadModelTextEntity>(entities->Item(5));
    const auto numberLabel = std::dynamic_pointer_cast<ICadModelTextEntity>(entities->Item(6));
    ASSERT_TRUE(classLabel && numberLabel);
    EXPECT_EQ(classLabel->Get_TextString(), QStringLiteral("m3"));
    // A label points to its object by handle through LINK, which is how its owner can be told once
    // both are in the same collection.
    EXPECT_EQ(classLabel->Get_XDataString(), QStringLiteral("LINK=B1"));
    // The layer and the height below match LA_ and TH_ of the building rule. The height stays 2
    // although the read was given 0.5 for its two last factors.
    EXPECT_EQ(classLabel->Get_LayerName(), QStringLiteral("BUDYNKI_OPIS"));
    EXPECT_DOUBLE_EQ(classLabel->Get_Height(), 2.0);
    EXPECT_EQ(classLabel->Get_Alignment(), 0);
    EXPECT_DOUBLE_EQ(classLabel->Get_InsertionPoint().X, 115);
    EXPECT_DOUBLE_EQ(classLabel->Get_InsertionPoint().Y, 125);
    EXPECT_EQ(numberLabel->Get_TextString(), QStringLiteral("15"));
    EXPECT_EQ(numberLabel->Get_Alignment(), 2);

    // A water conduit with an arc, found by its national identifier, labelled with a leader.
    const auto conduit = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(
        MzrByHandle(entities, QStringLiteral("PL.PZGiK.1465.GESUT_W1LOC_2021")));
    ASSERT_TRUE(conduit);
    EXPECT_EQ(conduit->Get_EntityType(), cmePolyarc);
    EXPECT_EQ(conduit->Get_Linetype(), QStringLiteral("WOD"));
    ASSERT_EQ(conduit->Get_VertexCount(), 3);
    // A bulge is the tangent of a quarter of the arc's angle. A quarter circle turns by pi/2, so
    // the value is tan(pi/8), about 0.4142; the tolerance leaves room for computing it from
    // coordinates.
    EXPECT_NEAR(conduit->GetBulge(1), std::tan(std::numbers::pi / 8), 1e-6);
    const auto conduitLabel = std::dynamic_pointer_cast<ICadModelTextEntity>(entities->Item(7));
    ASSERT_TRUE(conduitLabel);
    EXPECT_EQ(conduitLabel->Get_TextString(), QStringLiteral("w110"));
    EXPECT_EQ(conduitLabel->Get_XDataString(), QStringLiteral("LINK=PL.PZGiK.1465.GESUT_W1LOC_2021"));
    // The conduit rule has LA=SUWP but no LA_, so the label layer is the object's layer with "_O"
    // added, unlike the building's, which is named in its rule.
    EXPECT_EQ(conduitLabel->Get_LayerName(), QStringLiteral("SUWP_O"));
    EXPECT_EQ(conduitLabel->Get_Alignment(), 6);
    EXPECT_DOUBLE_EQ(conduitLabel->Get_Rotation(), 0.5);
    ASSERT_TRUE(conduitLabel->Get_Leader());
    const auto leader = conduitLabel->Get_Leader();
    // The leader underlines the text and ends at the object.
    ASSERT_EQ(leader->Get_VertexCount(), 3);
    EXPECT_DOUBLE_EQ(leader->Get_Vertex(2).X, 205);
    EXPECT_DOUBLE_EQ(leader->Get_Vertex(2).Y, 100);

    // Its height point: the network's height-point rule, turned by its presentation, the height
    // as a block attribute.
    const auto height = std::dynamic_pointer_cast<ICadModelSymbolEntity>(MzrByHandle(entities, QStringLiteral("R1")));
    ASSERT_TRUE(height);
    // The symbol name is the SN value of the height-point rule, and the scale matches the 0.5
    // passed to the read.
    EXPECT_EQ(height->Get_Name(), QStringLiteral("RZW"));
    EXPECT_DOUBLE_EQ(height->Get_XScale(), 0.5);
    // The expected angle is -0.5 brought into the range from 0 to 2 pi, about 5.783. A comparison
    // with -0.5 itself would fail although the direction is the same.
    EXPECT_NEAR(height->Get_Rotation(), 2 * std::numbers::pi - 0.5, 1e-12);
    ASSERT_TRUE(height->HasAttributes());
    ASSERT_EQ(height->GetAttributes()->Get_Count(), 1);
    const auto heightText = std::dynamic_pointer_cast<ICadModelTextEntity>(height->GetAttributes()->Item(0));
    EXPECT_EQ(heightText->Get_TextString(), QStringLiteral("101.23"));
    // The attribute carries the same AT and AL pairs as the rule, so the text can still be traced
    // to its tag and source property.
    EXPECT_EQ(heightText->Get_XDataString(), QStringLiteral("AT=RZ;AL=rzednaGory"));

    // The slope's markers read back in the file's order, so the outline splits at them.
    const auto slope = MzrByHandle(entities, QStringLiteral("S1"));
    ASSERT_TRUE(slope);
    EXPECT_EQ(KvGetValue(slope->Get_XDataString(), QStringLiteral("poczatekGorySkarpy")), QStringLiteral("20 0"));
    TSlopeEdge a, b;
    EXPECT_EQ(SplitSlopeOutline(slope, a, b), ssoSplit);

    // Nine features equal the five objects plus the four presentation objects counted next. The
    // label texts number four although only three label entities were added, so that count must
    // not be taken for the growth of the collection.
    EXPECT_EQ(report.Features, 9);
    EXPECT_EQ(report.Karto.KartoObjects, 4);
    EXPECT_EQ(report.Karto.ObjectsNotFound, 1);
    EXPECT_EQ(report.Karto.LabelTexts, 4);
    EXPECT_FALSE(report.Cancelled);
}

TEST(MapaZasGmlReader, ProgressReachesTheCallerAndStopsTheChain)
{
    TBaseMapState state(3);
    QStringList texts;
    const auto entities = std::make_shared<CmEntities>();
    TGmRuleList rules = MzrRules2021();
    TMapaZasReadReport report;
    ReadMapaZasGml(MzrFixture(), entities, &rules, 0, 2,
                   [&](double, const QString &text, bool &goOn) {
                       texts << text;
                       // The comparison is evaluated first, so goOn stays true for every other
                       // stage and turns false only at this one. The stage is recorded before the
                       // stop, so it must be in the list while the later one must not.
                       goOn = text != QStringLiteral("Analizuję atrybuty...");
                   },
                   false, 1, 1, &report);
    // value(0) gives an empty string when the list is empty, so a missing callback shows as a
    // failed check and not as an access out of range.
    EXPECT_EQ(texts.value(0), QStringLiteral("Odczyt pliku GML..."));
    EXPECT_TRUE(texts.contains(QStringLiteral("Analizuję atrybuty...")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Odczyt elementów redakcyjnych...")));
    EXPECT_TRUE(report.Cancelled);
    EXPECT_EQ(entities->Get_Count(), 5); // read and prepared, no labels
    EXPECT_EQ(report.Karto.LabelTexts, 0);
    // Stopping early must not leave the RULE key in the extended data; the entities stay in the
    // caller's collection after a cancelled run.
    for (int i = 0; i < entities->Get_Count(); ++i)
        EXPECT_FALSE(entities->Item(i)->Get_XDataString().contains(QLatin1String("RULE="))) << i;

    // Stopped while the file is read: nothing reported as an error.
    const auto stopped = std::make_shared<CmEntities>();
    // This callback refuses at its first call, whatever the stage. A stop by the caller has to be
    // told from a parse error, so Cancelled is set while the error line stays zero.
    ReadMapaZasGml(MzrFixture(), stopped, &rules, 0, 2, [](double, const QString &, bool &goOn) { goOn = false; }, false, 1,
                   1, &report);
    EXPECT_TRUE(report.Cancelled);
    EXPECT_EQ(report.ErrorLine, 0u);
}

TEST(MapaZasGmlReader, WithoutRulesAndOnBadPaths)
{
    TBaseMapState state(3);
    const auto entities = std::make_shared<CmEntities>();
    TMapaZasReadReport plain;
    ReadMapaZasGml(MzrFixture(), entities, nullptr, 0, 2, nullptr, false, 1, 1, &plain);
    // Without rules every class lacks its description: the objects keep their geometry and their
    // labels come as plain texts beside them, counted by class.
    ASSERT_EQ(entities->Get_Count(), 7);
    int plainTexts = 0;
    for (int i = 0; i < entities->Get_Count(); ++i)
        if (entities->Item(i)->Get_EntityType() == cmeText) {
            ++plainTexts;
            EXPECT_TRUE(entities->Item(i)->Get_LayerName().startsWith(QLatin1String("_nierozpoznane_"))) << i;
            EXPECT_TRUE(entities->Item(i)->Get_LayerName().endsWith(QLatin1String("_O"))) << i;
        }
    EXPECT_EQ(plainTexts, 2);
    // The counts are kept per class, so their sum has to match the number of text entities found
    // above.
    qint64 counted = 0;
    for (const auto &[name, count] : plain.Karto.PlainLabels)
        counted += count;
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(MzrByHandle(entities, QStringLiteral("B1"))->Get_LayerName(), QStringLiteral("_nierozpoznane_EGB_Budynek"));
    // The address keeps the bare class name as its layer, with rules or without, while the
    // building gets the prefix for an unrecognised class.
    EXPECT_EQ(MzrByHandle(entities, QStringLiteral("A1"))->Get_LayerName(), QStringLiteral("EGB_AdresNieruchomosci"));

    BaseMapGeoCS = true;
    const auto none = std::make_shared<CmEntities>();
    // A file that cannot be opened throws, while a malformed one returns a line number above zero.
    // After the throw both the flag and the collection must be as they were before the call.
    EXPECT_THROW(ReadMapaZasGml(QStringLiteral("/nonexistent/mapa.gml"), none, nullptr, 0, -1, nullptr, false, 1, 1),
                 EXmlReadError);
    EXPECT_TRUE(BaseMapGeoCS);
    EXPECT_EQ(none->Get_Count(), 0);

    // A file broken in the middle: the objects before the fault are processed as usual.
    QTemporaryDir dir;
    QFile source(MzrFixture());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    const QString broken = dir.filePath(QStringLiteral("broken.gml"));
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The copy keeps everything before the slope and then adds an end tag that does not match its
    // start tag, which an XML parser must report as an error. What followed the slope in the
    // fixture is dropped as well.
    out.write(whole.left(whole.indexOf("<ot:OT_Skarpa")) + "<ot:OT_Skarpa gml:id=\"S1\"><a></b>");
    // Closing flushes the buffered bytes, so the reader finds the complete text when it opens the
    // same path.
    out.close();
    const auto partial = std::make_shared<CmEntities>();
    TGmRuleList rules = MzrRules2021();
    EXPECT_GT(ReadMapaZasGml(broken, partial, &rules, 0, 2, nullptr, false, 1, 1), 0u);
    // Four equals the five objects without the slope. The building on its rule's layer shows that
    // the rules still ran after the parse error.
    ASSERT_EQ(partial->Get_Count(), 4);
    EXPECT_EQ(MzrByHandle(partial, QStringLiteral("B1"))->Get_LayerName(), QStringLiteral("BUDYNKI"));
}
