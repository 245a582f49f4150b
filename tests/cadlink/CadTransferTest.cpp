// The transfer of an entity collection into the drawing, apart from a CAD program's merge: the
// road and the prepared DXF's settings by platform and version, layer creation, the remapping of
// extended-data links (what is listed, what is written back), and whether an IntelliCAD program
// rewrote the links itself.
#include "CadEntityObjects.h"
#include "CadEntityXdata.h"
#include "CadLinkTestSupport.h"
#include "CadModelImplCurves.h"
#include "CadModelImplDocument.h"
#include "CadModelToolsEx.h"
#include "CadTransfer.h"
#include "CadTransfer_p.h"
#include "CadXdataScriptedCad.h"
#include "Corvane.h"
#include "XDataStringTools.h"

#include <string>
#include <vector>

using namespace cadlinktest;
using namespace cad_transfer_detail;

namespace {

// Turns the texts into std::string so that the vectors compare element by element, order and count
// included, and a failed comparison prints readable text.
std::vector<std::string> TransferTestTexts(const QStringList &aTexts)
{
    std::vector<std::string> out;
    for (const QString &text : aTexts)
        out.push_back(text.toStdString());
    return out;
}

// Fixture with two ways to set up the link. UseTransferPlatform only sets the link's globals and
// pretends a connection, which is enough for decisions by platform and version. UseScriptedCad
// registers a scripted program, which is needed wherever strings are stored on drawing entities or
// read from them. Each call starts from InitCorvaneUnit, so a test may call either one again for
// its next case.
class CadTransferTest : public CadLinkTempTest
{
protected:
    void SetUp() override
    {
        CadLinkTempTest::SetUp();
        InitXDataLinkKeys();
        CadInteractive = false;
        // The switch is a global that the road test flips in every row. TearDown puts the kept
        // value back so that the last row's setting does not reach the next test in the same
        // process.
        FKeptPolylineStyles = TransferAcad3DPolylineStyles;
    }
    void TearDown() override
    {
        TransferAcad3DPolylineStyles = FKeptPolylineStyles;
        Cad.reset();
        CadLinkTempTest::TearDown();
    }

    /// A link on the platform that takes itself for connected: nothing is asked of a CAD program
    /// unless a test registers one.
    void UseTransferPlatform(int aPlatform, float aVersion, const QString &aProduct)
    {
        // The unit is initialised first and the platform set afterwards; in the other order the
        // initialisation could overwrite the values the test asks for.
        InitCorvaneUnit();
        CadInteractive = false;
        CadPlatform = aPlatform;
        CadProductVersion = aVersion;
        CadProgramName = aProduct;
        // A test that wants automation calls switches this on again after the call and supplies
        // its own CadDocument, as the layer test does.
        CadUseOle = false;
        CadConnected = true;
    }

    /// The scripted IntelliCAD or AutoCAD program with the drawing entities of aHandles.
    TXdataScriptedCad &UseScriptedCad(int aPlatform, const QStringList &aHandles)
    {
        // Registrations of an earlier case are cleared before the new program registers, because
        // one test calls this in a loop and must not reach the previous program. The returned
        // reference is valid until the next call or TearDown, since both destroy the object in
        // Cad. The product name is progeCAD whichever platform is passed.
        InitCorvaneUnit();
        ClearAutomationRegistrations();
        CadInteractive = false;
        Cad = std::make_unique<TXdataScriptedCad>(aPlatform);
        for (const QString &h : aHandles)
            Cad->Handles.insert(h);
        Cad->Register();
        CadPlatform = aPlatform;
        CadProgramName = QStringLiteral("progeCAD");
        return *Cad;
    }

    /// Writes a string onto a drawing entity of the scripted program, as the CAD program's own
    /// merge would have left it.
    void StoreInDrawing(const QString &aHandle, const QString &aXdata)
    {
        // The result of ConnectCad decides whether this helper disconnects, so a connection that
        // was already open when it was called stays open.
        const bool opened = ConnectCad();
        QVariant object;
        CadHandleToObject(aHandle, object);
        ASSERT_EQ(WriteCadEntityXdata(object, QStringLiteral("ARVEX"), aXdata), 1) << aHandle.toStdString();
        if (opened)
            DisconnectCad();
    }
    // Reads through the link what the drawing entity carries. Any result other than 1 becomes
    // "<failed>", so an entity that cannot be read is not mistaken for one with an empty string.
    QString ReadFromDrawing(const QString &aHandle)
    {
        const bool opened = ConnectCad();
        QVariant object;
        CadHandleToObject(aHandle, object);
        QString text;
        const int result = GetCadEntityXdataString(object, QStringLiteral("ARVEX"), text);
        if (opened)
            DisconnectCad();
        return result == 1 ? text : QStringLiteral("<failed>");
    }

    // Null until UseScriptedCad is called; tests that use only UseTransferPlatform must not touch
    // it.
    std::unique_ptr<TXdataScriptedCad> Cad;

private:
    bool FKeptPolylineStyles = false;
};

// Adds a text entity whose handle and extended data the test chooses. The handle is what links in
// other strings refer to, so it must match the handle lists the test passes to the remapping. Text
// and position play no part.
std::shared_ptr<ICadModelEntity> TransferTestText(const std::shared_ptr<ICadModelEntities> &aList, const QString &aHandle,
                                                  const QString &aXdata)
{
    auto text = aList->AddText(QStringLiteral("t"), {0, 0, 0}, 1);
    text->Set_Handle(aHandle);
    text->Set_XDataString(aXdata);
    return text;
}

} // namespace

TEST_F(CadTransferTest, RoadAndPreparedDxfFollowPlatformAndVersion)
{
    using TOp = TCadModelDxfWriter::TComplexEntityOperation;
    // The rows sit on both sides of each limit. For MicroStation the prepared DXF is off at
    // 8.0499, on at 8.05, off again at 10.10 and on at 10.14, so a single minimum version would
    // not pass. The polyline style switch matters only for platforms 12 and 21: MicroStation 8 has
    // the styles either way, MicroStation 10 and the remaining programs never. The two rows of
    // platform 21 differ by product name alone, and only progeCAD reads back.
    const struct Case {
        int Platform;
        float Version;
        const char *Product;
        bool Dxf;
        bool MicroStation;     // dxfMicroStationMode
        bool PolyStyles;       // dxf3DPolySupportLStyle, the link's switch off
        bool PolyStylesSwitch; // the same with TransferAcad3DPolylineStyles on
        TOp Complex;
        bool ReadBack; // without relations and over-long extended data
    } cases[] = {
        {12, 19.1f, "AutoCAD", true, false, false, true, TOp::coCreateGroup, false},
        {21, 19.1f, "progeCAD", true, false, false, true, TOp::coCreateGroup, true},
        {21, 19.1f, "ZwCAD", true, false, false, true, TOp::coCreateGroup, false},
        {2, 8.0f, "MicroStation", false, true, true, true, TOp::coDrop, true},
        {2, 8.0499f, "MicroStation", false, true, true, true, TOp::coDrop, true},
        {2, 8.05f, "MicroStation", true, true, true, true, TOp::coDrop, true},
        {2, 8.1109578f, "MicroStation", true, true, true, true, TOp::coDrop, true},
        {2, 10.10f, "MicroStation", false, true, false, false, TOp::coDrop, true},
        {2, 10.14f, "MicroStation", true, true, false, false, TOp::coDrop, true},
        {31, 21.0f, "TurboCAD", false, false, false, false, TOp::coCreateGroup, true},
        {41, 2017.0f, "DesignCAD", false, false, false, false, TOp::coCreateGroup, true},
        {60, 19.0f, "CorelDRAW", false, false, false, false, TOp::coCreateGroup, true},
    };
    // The collection stays empty: the test looks at how the writers are set up and writes nothing,
    // so all rows can share it.
    auto entities = std::make_shared<CmEntities>();
    for (const Case &c : cases) {
        const std::string row = std::to_string(c.Platform) + " " + std::to_string(c.Version) + " " + c.Product;
        UseTransferPlatform(c.Platform, c.Version, QString::fromLatin1(c.Product));
        EXPECT_EQ(TransferUsesPreparedDxf(), c.Dxf) << row;

        TransferAcad3DPolylineStyles = false;
        TCadModelDxfWriter writer(entities);
        SetUpTransferDxfWriter(writer, false, 0);
        EXPECT_EQ(writer.dxfMicroStationMode, c.MicroStation) << row;
        EXPECT_EQ(writer.dxf3DPolySupportLStyle, c.PolyStyles) << row;
        EXPECT_EQ(writer.ComplexEntityOperation, c.Complex) << row;
        EXPECT_TRUE(writer.DxfWriterAutoConvertPolyline) << row;
        EXPECT_EQ(writer.DxfWriterFontName, "STANDARD") << row << ": no active style to be read";
        EXPECT_FALSE(writer.OldHandlesNeeded) << row;
        EXPECT_TRUE(writer.AssignNewHandlesNeeded) << row;
        // A second writer is set up for the other position of the switch, so that no value left by
        // the first setup can pass for a result of this one.
        TransferAcad3DPolylineStyles = true;
        TCadModelDxfWriter withStyles(entities);
        SetUpTransferDxfWriter(withStyles, false, 0);
        EXPECT_EQ(withStyles.dxf3DPolySupportLStyle, c.PolyStylesSwitch) << row;

        // With both arguments false the answer depends on the platform and product. Either
        // argument alone forces reading back, even in rows such as AutoCAD that otherwise do
        // without it.
        EXPECT_EQ(TransferReadsBack(false, false), c.ReadBack) << row;
        EXPECT_TRUE(TransferReadsBack(true, false)) << row << ": strings that did not travel";
        EXPECT_TRUE(TransferReadsBack(false, true)) << row << ": relations";
    }

    // Relations want the old handles; a start handle keeps the entities' own numbering.
    UseTransferPlatform(12, 19.1f, QStringLiteral("AutoCAD"));
    // The global is off only while the writer is set up and is back on before the checks. The
    // writer must therefore have taken the value during setup, or the last expectation would see
    // true.
    TransferAllowBlockAttributes = false;
    TCadModelDxfWriter writer(entities);
    // The opposite of the setup in the rows above, where no relations and a start handle of 0 gave
    // no old handles and newly assigned ones.
    SetUpTransferDxfWriter(writer, true, 0x2A0);
    TransferAllowBlockAttributes = true;
    EXPECT_TRUE(writer.OldHandlesNeeded);
    EXPECT_FALSE(writer.AssignNewHandlesNeeded);
    EXPECT_EQ(writer.StartHandle(), 0x2A0);
    EXPECT_FALSE(writer.DxfWriterAllowBlockAttributes);
}

TEST_F(CadTransferTest, LayersTakeTheColourOfTheirFirstEntity)
{
    auto doc = CmDocument::Create();
    auto ms = doc->Get_ModelSpace();
    // Layer A is drawn with 1, 2 and 3, and only the 1 may reach the colour list. The empty name
    // and the colours 0 and -1 are collected unchanged; they are translated later, when the layers
    // are created.
    const struct {
        const char *Layer;
        qint16 Colour;
    } drawn[] = {{"A", 1}, {"A", 2}, {"A", 3}, {"", 5}, {"Rowy", 0}, {"B", -1}};
    for (const auto &d : drawn) {
        auto e = ms->AddCircle({0, 0, 0}, 1);
        e->Set_LayerName(QString::fromUtf8(d.Layer));
        e->Set_Color(d.Colour);
    }
    auto ref = ms->InsertBlock({0, 0, 0}, QStringLiteral("DRZEWO"), 1, 1, 1, 0);
    ref->Set_LayerName(QStringLiteral("A"));
    // The attribute lies on a layer that no top-level entity uses, so "Opisy" gets into the list
    // only if attributes are visited too.
    auto attribute = ref->GetAttributes()->AddText(QStringLiteral("12"), {0, 0, 0}, 1);
    attribute->Set_LayerName(QStringLiteral("Opisy"));
    attribute->Set_Color(4);
    auto complex = std::make_shared<CmComplexEntity>();
    complex->Get_Members()->InsertBlock({0, 0, 0}, QStringLiteral("STUDNIA"), 1, 1, 1, 0);
    complex->Get_Members()->InsertBlock({0, 0, 0}, QStringLiteral("ZAWOR"), 1, 1, 1, 0);
    ms->AddObj(complex, true);
    ms->InsertBlock({0, 0, 0}, QStringLiteral("DRZEWO"), 1, 1, 1, 0);
    ms->InsertBlock({0, 0, 0}, QString(), 1, 1, 1, 0);
    // The last three items are the complex entity, the second DRZEWO and the insert without a
    // block name. Moving them to B, which already has its colour, keeps the layer name a new
    // entity starts with out of the expected lists.
    for (int i = ms->Get_Count() - 3; i < ms->Get_Count(); ++i)
        ms->Item(i)->Set_LayerName(QStringLiteral("B"));

    QStringList layers, blocks, colours;
    CollectLayersAndBlocks(true, true, ms, layers, blocks, colours);
    // The two lists run in parallel: the colour at an index belongs to the layer at the same
    // index, and CreateTransferLayers later takes them as such a pair.
    EXPECT_EQ(TransferTestTexts(layers), TransferTestTexts({"A", "", "Rowy", "B", "Opisy"}));
    EXPECT_EQ(TransferTestTexts(colours), TransferTestTexts({"1", "5", "0", "-1", "4"}));
    // Only the first member of a complex entity names a block to load; names come once.
    EXPECT_EQ(TransferTestTexts(blocks), TransferTestTexts({"DRZEWO", "STUDNIA"}));
    // Collecting also changes the entities: each top-level one ends with 256, the by-layer value
    // of AutoCAD's colour index. The circles drawn with 2 and 3 on A thus take on the layer's 1.
    for (int i = 0; i < ms->Get_Count(); ++i)
        EXPECT_EQ(ms->Item(i)->Get_Color(), 256) << i;
    EXPECT_EQ(attribute->Get_Color(), 256);

    // Nothing asked: nothing collected, nothing changed.
    auto other = CmDocument::Create()->Get_ModelSpace();
    other->AddCircle({0, 0, 0}, 1)->Set_Color(3);
    QStringList l2, b2, c2;
    CollectLayersAndBlocks(false, false, other, l2, b2, c2);
    EXPECT_TRUE(l2.isEmpty() && b2.isEmpty() && c2.isEmpty());
    EXPECT_EQ(other->Item(0)->Get_Color(), 3);

    // The drawing's layers: an existing one is taken instead (Add raises for it), "0" stands for
    // the empty name, a colour of 0 or less gives 7.
    UseTransferPlatform(12, 19.1f, QStringLiteral("AutoCAD"));
    CadUseOle = true;
    auto document = std::make_shared<TAutomationObject>();
    auto layerTable = std::make_shared<TAutomationObject>();
    QStringList calls;
    // Add and Item hand out the same kind of layer object, so the colour is traced alike for new
    // and existing layers, and the entry before it shows which way the layer was obtained.
    const auto layerObject = [&calls](const QString &aName) {
        auto layer = std::make_shared<TAutomationObject>();
        layer->Setter(QStringLiteral("color"), [&calls, aName](const QVariant &aValue) {
            calls << aName + QStringLiteral(".color=") + QString::number(aValue.toInt());
        });
        return OleVariant(layer);
    };
    layerTable->Method(QStringLiteral("Add"), [&](QVariantList &aArgs) {
        const QString name = aArgs.value(0).toString();
        // Recorded before the exception, so the trace shows the failed Add for "Rowy" followed by
        // the Item call that replaces it.
        calls << QStringLiteral("Add ") + name;
        if (name == QLatin1String("Rowy"))
            throw EOleError(QStringLiteral("Duplicate record name"));
        return layerObject(name);
    });
    layerTable->Method(QStringLiteral("Item"), [&](QVariantList &aArgs) {
        calls << QStringLiteral("Item ") + aArgs.value(0).toString();
        return layerObject(aArgs.value(0).toString());
    });
    document->Value(QStringLiteral("Layers"), OleVariant(layerTable));
    CadDocument = OleVariant(document);
    CreateTransferLayers(QStringLiteral("Import"), layers, colours);
    // The colour is also set on the layer that already existed: "Rowy" was collected with 0 and
    // gets 7 after being fetched by Item. B turns from -1 into 7 by the same rule, while 1, 5 and
    // 4 pass unchanged.
    EXPECT_EQ(TransferTestTexts(calls),
              TransferTestTexts({"Add A", "A.color=1", "Add 0", "0.color=5", "Add Rowy", "Item Rowy", "Rowy.color=7",
                                 "Add B", "B.color=7", "Add Opisy", "Opisy.color=4"}));
}

TEST_F(CadTransferTest, LayersAndBlocksStayAsTheyAreWhereThePlatformCannotMakeThem)
{
    // TurboCAD draws entity by entity and neither creates layers nor changes colours.
    UseTransferPlatform(31, 21.0f, QStringLiteral("TurboCAD"));
    auto ms = CmDocument::Create()->Get_ModelSpace();
    auto circle = ms->AddCircle({0, 0, 0}, 1);
    circle->Set_LayerName(QStringLiteral("A"));
    circle->Set_Color(3);
    TCadTransferReport report;
    TransferEntitiesToCad(ms, false, true, true, QStringLiteral("Import"), 0, &report);
    EXPECT_EQ(report.Road, "entities");
    EXPECT_EQ(report.Written, 1);
    // Collecting layers would have left 256 here, as in the test above; the kept 3 shows that the
    // entities were not altered on this road.
    EXPECT_EQ(circle->Get_Color(), 3);
}

TEST_F(CadTransferTest, RemapListsChangedStringsAttributesLeadersAndLaterComplexMembers)
{
    auto ms = CmDocument::Create()->Get_ModelSpace();
    TransferTestText(ms, QStringLiteral("10"), QStringLiteral("LINK=11"));
    TransferTestText(ms, QStringLiteral("11"), QStringLiteral("OPIS=bez powiązań"));
    auto ref = ms->InsertBlock({0, 0, 0}, QStringLiteral("B"), 1, 1, 1, 0);
    ref->Set_Handle(QStringLiteral("12"));
    ref->Set_XDataString(QStringLiteral("ID=1"));
    auto withLink = ref->GetAttributes()->AddText(QStringLiteral("a"), {0, 0, 0}, 1);
    withLink->Set_Handle(QStringLiteral("13"));
    withLink->Set_XDataString(QStringLiteral("LINK=10"));
    // An attribute without text is not listed, but its leader is.
    auto empty = ref->GetAttributes()->AddText(QString(), {0, 0, 0}, 1);
    empty->Set_Handle(QStringLiteral("14"));
    empty->Set_XDataString(QStringLiteral("LINK=10"));
    auto attributeLeader = std::make_shared<CmPolylineEntity>();
    attributeLeader->Set_Handle(QStringLiteral("15"));
    attributeLeader->Set_XDataString(QStringLiteral("obiekt=12"));
    empty->Set_Leader(attributeLeader);
    auto text = TransferTestText(ms, QStringLiteral("16"), QString());
    auto textLeader = std::make_shared<CmPolylineEntity>();
    textLeader->Set_Handle(QStringLiteral("17"));
    textLeader->Set_XDataString(QStringLiteral("LINK=16"));
    std::dynamic_pointer_cast<ICadModelTextEntity>(text)->Set_Leader(textLeader);
    // The complex entity and its first member share handle 18 but carry different links. Handle 18
    // must be listed once, with the complex entity's LINK=12 turned into LINK=A2, while the second
    // member is listed on its own as 19.
    auto complex = std::make_shared<CmComplexEntity>();
    auto first = complex->Get_Members()->AddCircle({0, 0, 0}, 1);
    first->Set_Handle(QStringLiteral("18"));
    first->Set_XDataString(QStringLiteral("LINK=10"));
    auto second = complex->Get_Members()->AddCircle({0, 0, 0}, 2);
    second->Set_Handle(QStringLiteral("19"));
    second->Set_XDataString(QStringLiteral("LINK=11"));
    ms->AddObj(complex, true);
    complex->Set_Handle(QStringLiteral("18"));
    complex->Set_XDataString(QStringLiteral("LINK=12"));

    // The lists pair by position: 10 becomes A0, 11 becomes A1 and so on. LINK=11 on entity 10
    // therefore has to come out as LINK=A1.
    const QStringList oldHandles{"10", "11", "12", "13", "14", "15", "16", "17", "18", "19"};
    const QStringList newHandles{"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9"};
    QStringList handles, xdatas;
    EXPECT_TRUE(CollectRemappedXData(ms, std::make_shared<THandleDictionary>(oldHandles, newHandles), handles, xdatas,
                                     false));
    // Handles are those of the entities at listing time (not remapped here: the strings only).
    EXPECT_EQ(TransferTestTexts(handles), TransferTestTexts({"10", "13", "15", "17", "18", "19"}));
    EXPECT_EQ(TransferTestTexts(xdatas),
              TransferTestTexts({"LINK=A1", "LINK=A0", "obiekt=A2", "LINK=A6", "LINK=A2", "LINK=A1"}));
    EXPECT_EQ(empty->Get_XDataString(), "LINK=10") << "an attribute without text is left alone";
    EXPECT_EQ(first->Get_XDataString(), "LINK=10") << "the first member stands for the complex entity";

    // Force lists every top-level entity, never the parts that did not change.
    QStringList forcedHandles, forcedXdatas;
    // The first run already rewrote the strings in place, and links such as A1 are not among the
    // old handles, so this run changes nothing. What it lists comes from force alone, which is why
    // 13, 15, 17 and 19 are missing.
    EXPECT_TRUE(CollectRemappedXData(ms, std::make_shared<THandleDictionary>(oldHandles, newHandles), forcedHandles,
                                     forcedXdatas, true));
    EXPECT_EQ(TransferTestTexts(forcedHandles), TransferTestTexts({"10", "11", "12", "16", "18"}));

    // Nothing to rewrite: false, nothing listed.
    std::vector<std::shared_ptr<ICadModelEntity>> listed;
    // No string refers to 77, so even a valid dictionary gives false when force is off.
    EXPECT_FALSE(RemapXDataLinksInEntities(ms, std::make_shared<THandleDictionary>(QStringList{"77"}, QStringList{"78"}),
                                           listed, false));
    EXPECT_TRUE(listed.empty());
}

TEST_F(CadTransferTest, RemapWritesTheChangedStringsBackOnlyWhenAskedTo)
{
    UseScriptedCad(cadIcad, {"2F0", "2F1", "2F2"});
    auto ms = CmDocument::Create()->Get_ModelSpace();
    TransferTestText(ms, QStringLiteral("2F0"), QStringLiteral("LINK=66"));
    TransferTestText(ms, QStringLiteral("2F1"), QStringLiteral("OPIS=łąka"));
    TransferTestText(ms, QStringLiteral("2F2"), QStringLiteral("obiekt=65;LINK=99"));

    // Links get the handles the drawing reported: LINK=66 becomes LINK=2F1 and obiekt=65 becomes
    // obiekt=2F0, while LINK=99 is in no list and stays. The last argument keeps the result in the
    // collection only.
    EXPECT_TRUE(RemapEntityHandles(ms, {"65", "66", "67"}, {"2F0", "2F1", "2F2"}, false));
    EXPECT_TRUE(Cad->Items(QStringLiteral("2F0")).isEmpty()) << "not stored";
    EXPECT_EQ(ms->Item(0)->Get_XDataString(), "LINK=2F1");

    // This call builds on the strings the first one left. The lists are in reverse order to show
    // that pairs count and not sorting: 2F1 becomes 301 and 2F0 becomes 300. The entities keep
    // their own handles, so the strings are written to, and read from, 2F0 and 2F2.
    EXPECT_TRUE(RemapEntityHandlesByLists(ms, {"2F1", "2F0"}, {"301", "300"}, true, false));
    EXPECT_EQ(ReadFromDrawing(QStringLiteral("2F0")), "LINK=301");
    EXPECT_TRUE(Cad->Items(QStringLiteral("2F1")).isEmpty()) << "unchanged: not written";
    EXPECT_EQ(ReadFromDrawing(QStringLiteral("2F2")), "obiekt=300;LINK=99");
}

TEST_F(CadTransferTest, IntelliCadThatKeptTheLinksIsToldFromOneThatDidNot)
{
    // The DXF numbered the entities 65, 66, 67; the drawing reported 2F0, 2F1, 2F2.
    const auto old = std::make_shared<TSimplySequentialHandleStringList>(0x65, 3);
    const QStringList reported{"2F0", "2F1", "2F2"};
    // Builds a fresh collection for each case in the state after a merge: the entities already
    // carry the reported handles, but their links still name the DXF's. On 2F1, LINK=67 means the
    // third entity, which the drawing calls 2F2.
    const auto collection = [] {
        auto ms = CmDocument::Create()->Get_ModelSpace();
        TransferTestText(ms, QStringLiteral("2F0"), QStringLiteral("OPIS=bez"));
        TransferTestText(ms, QStringLiteral("2F1"), QStringLiteral("LINK=67"));
        TransferTestText(ms, QStringLiteral("2F2"), QStringLiteral("LINK=65"));
        return ms;
    };
    const struct {
        const char *InDrawing; // the string the CAD program keeps on 2F1 after its merge
        bool Remapped;
    } cases[] = {
        {"LINK=2F2", true},  // the program rewrote the 1005 group itself
        {"LINK=67", false},  // it kept the DXF's handle
        {nullptr, true},     // the entity cannot be read: taken as remapped
    };
    for (const auto &c : cases) {
        // For the unreadable case the program knows 2F0 alone, so the entity with the first
        // changing link, 2F1, cannot be found in the drawing.
        UseScriptedCad(cadIcad, c.InDrawing ? reported : QStringList{"2F0"});
        if (c.InDrawing)
            StoreInDrawing(QStringLiteral("2F1"), QString::fromUtf8(c.InDrawing));
        const auto ms = collection();
        // Asked inside the transfer's connection.
        const bool opened = ConnectCad();
        // Remapping LINK=67 would give LINK=2F2. Finding that string on 2F1 in the drawing means
        // the program has done the work; finding LINK=67 means the link still has to.
        EXPECT_EQ(CadXDataAlreadyRemapped(ms, old, reported), c.Remapped) << (c.InDrawing ? c.InDrawing : "unreadable");
        if (opened)
            DisconnectCad();
        EXPECT_EQ(ms->Item(1)->Get_XDataString(), "LINK=67") << "the collection is not changed";
    }
    // No link changes at all: nothing to tell, taken as remapped.
    auto plain = CmDocument::Create()->Get_ModelSpace();
    TransferTestText(plain, QStringLiteral("2F0"), QStringLiteral("OPIS=bez"));
    // No connection is opened for this question, because with no link to change there is no
    // drawing entity to compare.
    EXPECT_TRUE(CadXDataAlreadyRemapped(plain, old, reported));
}
