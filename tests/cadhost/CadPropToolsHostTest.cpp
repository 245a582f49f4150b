// The picked-entity properties, the coordinate dump, tags into texts and level display against
// the CAD host: each road of the properties with the kinds of the fixture drawing, the
// coordinate lines of the CAD-model road, and tags and levels checked in the host's drawing saved
// as DXF and read by ezdxf.
#include "CadCoordinateDump.h"
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadEntityXdata.h"
#include "CadHostTestSupport.h"
#include "CadHostUstnElements_p.h"
#include "CadHostUstnTags.h"
#include "CadModelIntf.h"
#include "CadPickedProperties.h"
#include "CadPropertyCodes.h"
#include "CadShapeInput.h"
#include "CadUstnTags.h"
#include "TestSupport.h"
#include "../cadmodel/DxfTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace cadhosttest;

namespace {

// The texts, the "ARVEX" data of the entities and the layers' display, as ezdxf reads them.
const char *const PropToolsEzdxf = R"PY(
import json, sys
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = {"entities": [], "layers": {}}
for e in doc.modelspace():
    item = {"type": e.dxftype(), "handle": e.dxf.handle, "layer": e.dxf.layer}
    if e.dxftype() == "TEXT":
        item["text"] = e.dxf.text
        item["insert"] = list(e.dxf.insert)
    if e.has_xdata("ARVEX"):
        item["xdata"] = "".join(str(v) for code, v in e.get_xdata("ARVEX") if code in (1000, 1005))
    out["entities"].append(item)
for layer in doc.layers:
    out["layers"][layer.dxf.name] = layer.is_on()
json.dump(out, sys.stdout, ensure_ascii=False)
)PY";

// Relative path that Use resolves through testsupport::DataPath. The handles named in the tests
// come from this drawing, except 1A2F and 1B00, which Use adds.
const QString PropToolsDrawing = QStringLiteral("cadhost/ustn/elements.dxf");

// Output arguments of one property read, preset to values no test expects as a result. -7 in a
// number or "kept" in KindName after a read means the call left that output alone, which is how
// the tests tell "nothing read" from "read as zero or empty".
struct TPropToolsOutputs {
    double Weight = -7, Height = -7, Width = -7;
    QString KindName = QStringLiteral("kept"), LevelName, LineStyle, Font, CellName, TextString;
    int Color = -7, Justification = -7;

    // Passes the members as the output arguments and hands back the call's result unchanged. The
    // tests meet a positive result for an entity read, 0 for nothing read and -100 for a handle
    // prompt on the V7 macro road. A prompt starting with "#" names an entity; other text asks for
    // a pick.
    int Read(const QString &aPrompt)
    {
        return GetPickedEntityProperties(aPrompt, Weight, Height, Width, KindName, Color, Justification, LevelName,
                                         LineStyle, Font, CellName, TextString);
    }
};

class CadPropToolsHostTest : public CadHostTest
{
protected:
    // The column's host with the fixture drawing and a text of handle 1A2F.
    void Use(THostColumn aColumn, float aVersion = 8.11f)
    {
        UseColumn(aColumn);
        // The version chooses the road together with the column: UstnCom with 8.11 and UstnCom
        // with 7.0 are separate rows in the table of roads below.
        CadProductVersion = aVersion;
        Host->OpenDrawing(testsupport::DataPath(PropToolsDrawing));
        const auto text = Host->Drawing()->Get_ModelSpace()->AddText(QStringLiteral("Km 1+200"), TCadPoint3D{5, 5, 0}, 2);
        // A fixed handle lets the tests name the text without searching for it. MicroStation's
        // roads see the same entity as element id 6703, the decimal value of 1A2F.
        text->Set_Handle(QStringLiteral("1A2F"));
        text->Set_LayerName(QStringLiteral("Opisy"));
        // A polyline with an arc: MicroStation's complex chain, drawn 0.50 mm wide.
        const auto chain = Host->Drawing()->Get_ModelSpace()->AddPolyline(
            TCadPoint3DArray{TCadPoint3D{60, 0, 0}, TCadPoint3D{70, 0, 0}, TCadPoint3D{80, 5, 0}});
        // The bulge belongs to the segment that starts at vertex 0, from (60,0) to (70,0). It is
        // the tangent of a quarter of the arc's angle, so 0.5 gives about 106 degrees and, on a
        // chord of 10, a rise of 2.5. The second segment stays straight.
        chain->SetBulge(0, 0.5);
        chain->Set_Handle(QStringLiteral("1B00"));
        chain->Set_LayerName(QStringLiteral("Drogi"));
        chain->Set_Lineweight(50);
    }

    // The drawing saved and read by ezdxf.
    QJsonObject Peer()
    {
        // Each call saves the drawing as it stands at that moment, so a test that changes the
        // drawing again must call Peer again. The file is removed once the script's JSON has been
        // parsed, which keeps the temporary folder free for checks on leftovers.
        const QString saved = TempFolder + QStringLiteral("proptools.dxf");
        Host->SaveDrawing(saved);
        const QJsonObject peer = dxftest::EzdxfScript(QString::fromUtf8(PropToolsEzdxf), {saved});
        QFile::remove(saved);
        return peer;
    }
    static QJsonObject PeerEntity(const QJsonObject &aPeer, const QString &aHandle)
    {
        // Handles are hexadecimal text, so case is ignored: "1a2f" and "1A2F" name the same
        // entity.
        for (const QJsonValue &e : aPeer.value(QStringLiteral("entities")).toArray())
            if (e.toObject().value(QStringLiteral("handle")).toString().compare(aHandle, Qt::CaseInsensitive) == 0)
                return e.toObject();
        // An unknown handle gives an empty object. Its values then read as empty strings or zeros,
        // so the caller's comparison with a real text fails without a crash.
        return {};
    }
    // MicroStation's element id is the handle's value in decimal: "3E" becomes "62" and "1A2F"
    // becomes "6703". Text that is not hexadecimal would become "0".
    static QString ElementId(const QString &aHandle) { return QString::number(aHandle.toLongLong(nullptr, 16)); }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Properties

TEST_F(CadPropToolsHostTest, PropertiesOnEachRoadWithTheKinds)
{
    // One entity with the kind and layer expected of it. Kind is written as MicroStation names it;
    // the AutoCAD columns get their differing names inside the loop.
    struct TKind {
        const char *Handle;
        const char *Kind;
        const char *Layer;
    };
    // Line, line string, shape, circle, arc, text, cell, whole ellipse.
    const TKind kinds[] = {{"3E", "Line", "Drogi"},  {"40", "Line", "Drogi"},   {"41", "Shape", "Budynki"},
                           {"43", "Circle", "Opisy"}, {"44", "Arc", "Drogi"},   {"1A2F", "Text", "Opisy"},
                           {"48", "Symbol", "Drzewa"}, {"112", "Circle", "Drogi"}, {"1B00", "Line", "Drogi"}};
    // One way to the properties. Nine kinds on seven roads make 63 reads, and Name serves only to
    // tell them apart in a failure message.
    struct TRoad {
        const char *Name;
        THostColumn Column;
        float Version;
        bool ByHandle; // "#" prompts; else a pick
    };
    const TRoad roads[] = {{"AutoCAD", THostColumn::Acad, 19.1f, true},
                           {"IntelliCAD", THostColumn::Icad, 19.1f, true},
                           {"MicroStation V8", THostColumn::UstnCom, 8.11f, true},
                           {"MicroStation V8, picked", THostColumn::UstnCom, 8.11f, false},
                           {"macro, V8 over automation", THostColumn::UstnCom, 7.0f, false},
                           {"macro, V8 without automation", THostColumn::UstnDde, 7.0f, false},
                           {"macro, V7", THostColumn::Ustn7Dde, 7.0f, false}};
    for (const TRoad &road : roads) {
        for (const TKind &kind : kinds) {
            // Decides two things below: which kind names are expected, and whether the "#" prompt
            // carries the hexadecimal handle or the decimal element id.
            const bool acad = road.Column == THostColumn::Acad || road.Column == THostColumn::Icad;
            // The AutoCAD family names a polyline's kind "Line" and has no shape, the ellipse is its own kind.
            QString expected = QLatin1String(kind.Kind);
            if (acad && expected == QLatin1String("Shape"))
                expected = QStringLiteral("Line");
            if (acad && QLatin1String(kind.Handle) == QLatin1String("112"))
                expected = QStringLiteral("Ellipse");
            SCOPED_TRACE(std::string(road.Name) + " " + kind.Handle);
            // Set up again for each pair, so that a pick, a setting or a queued input left by one
            // read cannot reach the next.
            Use(road.Column, road.Version);
            const QString handle = QLatin1String(kind.Handle);
            const auto entity = Host->EntityByHandle(handle);
            ASSERT_TRUE(entity);
            TPropToolsOutputs out;
            int result = 0;
            if (road.ByHandle) {
                result = out.Read(QLatin1Char('#') + (acad ? handle : ElementId(handle)));
            } else {
                TCadPoint3D low, high;
                ASSERT_TRUE(entity->GetBoundingBox(low, high));
                // The click must be queued before the read that takes it. The corner of the
                // bounding box need not lie on the entity, as with a circle, so the click also
                // carries the handle of the entity it means.
                Host->QueueInput(TCadHostInput::Click(low.X, low.Y, 0, handle));
                result = out.Read(QStringLiteral("Wskaż element"));
            }
            EXPECT_GT(result, 0);
            EXPECT_EQ(out.KindName, expected);
            const bool macroV7 = road.Column == THostColumn::Ustn7Dde;
            // MicroStation V7 knows level numbers only.
            EXPECT_EQ(out.LevelName, macroV7 ? QString::number(CadHostUstnDumpElementOf(*Host, handle).LevelNumber)
                                             : QLatin1String(kind.Layer));
            if (handle == QLatin1String("1A2F")) {
                EXPECT_EQ(out.TextString, QStringLiteral("Km 1+200"));
                EXPECT_DOUBLE_EQ(out.Height, 2);
            }
            if (handle == QLatin1String("48")) {
                EXPECT_EQ(out.CellName, QStringLiteral("DRZEWO"));
            }
            // The line 3E has colour 1: MicroStation's number on MicroStation's roads.
            // V8 takes a complex element's weight from its first component (the host's components
            // carry no weight of their own: 0), the others the element's own.
            if (handle == QLatin1String("1B00")) {
                // Both conditions are needed: UstnCom with version 7.0 runs the macro road, where
                // the weight of the element itself is expected. For the chain that is the
                // converted lineweight 50, not the first component's.
                const bool v8 = road.Column == THostColumn::UstnCom && road.Version >= 8;
                EXPECT_EQ(out.Weight, v8 ? CadHostUstnGeometryOf(*Host, entity).Components.front().LineWeight
                                         : LineWeightToUstnWeight(50));
            }
            if (handle == QLatin1String("3E")) {
                // This expectation does not branch on the road: the AutoCAD columns must also
                // return the colour converted from index 1.
                EXPECT_EQ(out.Color, AciToUstnColor(1));
            }
            EXPECT_FALSE(CadColorsAreUstn) << "the import setting is left as it was";
            EXPECT_TRUE(LeftFiles().filter(QStringLiteral(".tmp")).isEmpty()) << LeftFiles().join(u' ').toStdString();
        }
    }
}

TEST_F(CadPropToolsHostTest, HandlePromptOfNoEntityReadsNothing)
{
    Use(THostColumn::Acad, 19.1f);
    TPropToolsOutputs out;
    // 1A30 is one past the text's handle. The result is 0 and KindName keeps its preset, so a
    // caller's variables survive a failed lookup.
    EXPECT_EQ(out.Read(QStringLiteral("#1A30")), 0);
    EXPECT_EQ(out.KindName, QStringLiteral("kept"));
    Use(THostColumn::Ustn7Dde, 7.0f);
    // The text 1A2F does exist here. The result is -100 because the V7 macro road does not answer
    // handle prompts, which keeps this case apart from the 0 of a missing entity.
    EXPECT_EQ(out.Read(QStringLiteral("#1A2F")), -100);
}

TEST_F(CadPropToolsHostTest, MacroLeavesTheLastPick)
{
    Use(THostColumn::UstnCom, 7.0f);
    Host->QueueInput(TCadHostInput::Click(0, 0, 0, QStringLiteral("3E")));
    TPropToolsOutputs out;
    EXPECT_EQ(out.Read(QStringLiteral("Wskaż")), 2);
    // The file position becomes the element's id over automation.
    EXPECT_EQ(CadLastPickHandle, ElementId(QStringLiteral("3E")));
    EXPECT_TRUE(CadLastPickModelRef.isEmpty());
    EXPECT_EQ(CadLastPickColor, out.Color);
    // A reset picks nothing.
    Host->QueueInput(TCadHostInput::ResetInput());
    // Fresh outputs are needed here: the first read has already overwritten its KindName, so it
    // could no longer show that the reset wrote nothing.
    TPropToolsOutputs none;
    EXPECT_EQ(none.Read(QStringLiteral("Wskaż")), 0);
    EXPECT_EQ(none.KindName, QStringLiteral("kept"));
}

// ---------------------------------------------------------------------------------------------
// Coordinates

TEST_F(CadPropToolsHostTest, CoordinateLinesOfSelectedPolylines)
{
    for (const THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        Use(column, 19.1f);
        // Two line strings and a circle, which gives no line.
        Host->SetPickFirstSelection({QStringLiteral("40"), QStringLiteral("43"), QStringLiteral("42")});
        // The name is both input and output: a dump that writes a file replaces "kept" with the
        // file's path, which the test then opens.
        QString fileName = QStringLiteral("kept");
        EXPECT_EQ(DumpUstnElementCoordinates(fileName, 4, 1), 1);
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
        // Each vertex gives one line ending in CR LF, with its index first, then X, Y and Z to six
        // decimals, and the entity's handle last. The index starts again at 0 for the next entity,
        // so four lines for 40 are followed by three for 42.
        EXPECT_EQ(QString::fromLatin1(file.readAll()), QStringLiteral("0 0.000000 20.000000 0.000000 0 40\r\n"
                                                                      "1 5.000000 22.000000 0.000000 0 40\r\n"
                                                                      "2 10.000000 20.000000 0.000000 0 40\r\n"
                                                                      "3 15.000000 25.000000 0.000000 0 40\r\n"
                                                                      "0 40.000000 20.000000 0.000000 0 42\r\n"
                                                                      "1 50.000000 20.000000 0.000000 0 42\r\n"
                                                                      "2 50.000000 30.000000 0.000000 0 42\r\n"));
        file.close();
        QFile::remove(fileName);

        // Nothing selected: no file, the name stays.
        Host->SetPickFirstSelection({});
        fileName = QStringLiteral("kept");
        // The result is 1 here as well, so it does not tell whether a file was written. Only the
        // unchanged name shows that.
        EXPECT_EQ(DumpUstnElementCoordinates(fileName, 4, 1), 1);
        EXPECT_EQ(fileName, QStringLiteral("kept"));
    }
}

// ---------------------------------------------------------------------------------------------
// Tags

TEST_F(CadPropToolsHostTest, TagsIntoTextsAndAttributes)
{
    Use(THostColumn::UstnCom);
    // A=1, B empty, C=x on the line string 40, with a hidden tag, and an attribute it had.
    SetCadHostUstnTags(*Host, QStringLiteral("40"),
                       {{QStringLiteral("A"), QStringLiteral("1"), false, {1, 21, 0}},
                        {QStringLiteral("B"), QString(), false, {2, 21, 0}},
                        {QStringLiteral("C"), QStringLiteral("x"), false, {3, 22, 0}},
                        {QStringLiteral("H"), QStringLiteral("ukryty"), true, {4, 23, 0}}});
    // The connection has to stand before the handle is turned into an object, and it stays open
    // until the drop is done because CadApplication is passed along.
    ASSERT_TRUE(ConnectCad());
    QVariant element;
    CadHandleToObject(ElementId(QStringLiteral("40")), element);
    ASSERT_EQ(WriteCadEntityXdata(element, QStringLiteral("ARVEX"), QStringLiteral("Nr=5")), 1);
    const QStringList before = Host->EntityHandles();
    DropElementTagsToTexts(CadApplication, element);
    DisconnectCad();

    // Counts on the host listing new entities after the existing ones: what lies past the old
    // length is what the drop added. The texts arrive in reverse tag order, C before A.
    const QStringList added = Host->EntityHandles().mid(before.size());
    ASSERT_EQ(added.size(), 2) << "one text for C and one for A";
    const QJsonObject peer = Peer();
    const QJsonObject textC = PeerEntity(peer, added.at(0));
    const QJsonObject textA = PeerEntity(peer, added.at(1));
    EXPECT_EQ(textC.value(QStringLiteral("type")).toString(), QStringLiteral("TEXT"));
    EXPECT_EQ(textC.value(QStringLiteral("text")).toString(), QStringLiteral("x"));
    EXPECT_EQ(textC.value(QStringLiteral("insert")).toArray().at(0).toDouble(), 3);
    EXPECT_EQ(textC.value(QStringLiteral("layer")).toString(), QStringLiteral("Drogi"));
    EXPECT_EQ(textA.value(QStringLiteral("text")).toString(), QStringLiteral("1"));
    // The earlier attribute stays first, the hidden tag follows as a plain H=ukryty, and each
    // visible tag becomes a $texthandle entry. Such an entry holds the decimal id of its new text
    // and the value in quotes, in the order the texts were made.
    EXPECT_EQ(PeerEntity(peer, QStringLiteral("40")).value(QStringLiteral("xdata")).toString(),
              QStringLiteral("Nr=5;H=ukryty;C=$texthandle[%1,\"x\"];A=$texthandle[%2,\"1\"]")
                  .arg(ElementId(added.at(0)), ElementId(added.at(1))));
    const std::vector<TCadHostUstnTag> left = CadHostUstnTags(*Host, QStringLiteral("40"));
    // The empty tag B makes no text and no attribute and stays on the element as a tag. The size
    // is asserted first because the next line reads element 0.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.at(0).Name, QStringLiteral("B"));
}

TEST_F(CadPropToolsHostTest, TagsOfPickedAndOfAllElements)
{
    Use(THostColumn::UstnCom);
    SetCadHostUstnTags(*Host, QStringLiteral("3E"), {{QStringLiteral("Nr"), QStringLiteral("12"), false, {0, 0, 0}}});
    SetCadHostUstnTags(*Host, QStringLiteral("41"), {{QStringLiteral("Typ"), QStringLiteral("mur"), false, {25, 25, 0}}});
    SetCadHostUstnTags(*Host, QStringLiteral("43"), {{QStringLiteral("Typ"), QStringLiteral("studnia"), true, {}}});

    Host->QueueInput(TCadHostInput::Click(0, 0, 0, QStringLiteral("3E")));
    // Called without ConnectCad, unlike DropElementTagsToTexts in the test above, which is given
    // the application and the element.
    DropTagsOfPickedElement();
    EXPECT_TRUE(CadHostUstnTags(*Host, QStringLiteral("3E")).empty());
    EXPECT_EQ(CadHostUstnTags(*Host, QStringLiteral("41")).size(), 1u) << "only the picked element";

    DropTagsOfAllElements();
    const QJsonObject peer = Peer();
    // The leading ";" is the separator with nothing ahead of it. The new text's id is not known
    // beforehand, so only the start of the entry is compared.
    EXPECT_TRUE(PeerEntity(peer, QStringLiteral("3E")).value(QStringLiteral("xdata")).toString().startsWith(QStringLiteral(";Nr=$texthandle[")));
    EXPECT_TRUE(PeerEntity(peer, QStringLiteral("41")).value(QStringLiteral("xdata")).toString().endsWith(QStringLiteral(",\"mur\"]")));
    // The circle's own attributes stay ahead of its tag's.
    EXPECT_EQ(PeerEntity(peer, QStringLiteral("43")).value(QStringLiteral("xdata")).toString(),
              QStringLiteral("ID=8;TYP=studnia;Typ=studnia"));
    QStringList texts;
    for (const QJsonValue &e : peer.value(QStringLiteral("entities")).toArray())
        if (e.toObject().value(QStringLiteral("type")).toString() == QLatin1String("TEXT"))
            texts << e.toObject().value(QStringLiteral("text")).toString();
    // The list also holds the fixture's texts and the one Use adds, so the checks ask for single
    // values and not for an exact list.
    EXPECT_TRUE(texts.contains(QStringLiteral("12")));
    EXPECT_TRUE(texts.contains(QStringLiteral("mur")));
    EXPECT_FALSE(texts.contains(QStringLiteral("studnia")));
}

// ---------------------------------------------------------------------------------------------
// Levels

TEST_F(CadPropToolsHostTest, LevelDisplayOffAndOn)
{
    Use(THostColumn::UstnCom);
    ASSERT_TRUE(ConnectCad());
    // "drogi" is written in lower case on purpose: the layer is Drogi, and the name must match
    // whatever its case. Budynki is not named and has to stay on.
    SetUstnLevelsDisplay({QStringLiteral("drogi"), QStringLiteral("Opisy")}, false);
    QJsonObject layers = Peer().value(QStringLiteral("layers")).toObject();
    EXPECT_FALSE(layers.value(QStringLiteral("Drogi")).toBool());
    EXPECT_FALSE(layers.value(QStringLiteral("Opisy")).toBool());
    EXPECT_TRUE(layers.value(QStringLiteral("Budynki")).toBool());
    EXPECT_TRUE(Events().contains(QStringLiteral("Host: levels rewritten")));
    // Switching Drogi on must leave Opisy off: the call changes the levels it is given and does
    // not reset the others. The drawing is saved and read again to see it.
    SetUstnLevelsDisplay({QStringLiteral("Drogi")}, true);
    layers = Peer().value(QStringLiteral("layers")).toObject();
    EXPECT_TRUE(layers.value(QStringLiteral("Drogi")).toBool());
    EXPECT_FALSE(layers.value(QStringLiteral("Opisy")).toBool());
    DisconnectCad();
}
