// The link reads the drawing back from the CAD host on AutoCAD (12, over automation and over DDE)
// and IntelliCAD (21): the whole drawing, the selection, a pick and one handle through the LISP
// dump, and the drawing as a document through the DXF export. Every result is compared with the
// host's drawing saved as DXF and read by ezdxf (readback_ezdxf.py): kinds, coordinates, handles,
// layers, colours, line types and extended data.
#include "CadHostLisp.h"
#include "CadHostTestSupport.h"
#include "CadModelDxfWriter.h"
#include "CadModelImplDocument.h"
#include "CadModelIntf.h"
#include "CadPropertyCodes.h"
#include "CadReadBack.h"
#include "Corvane.h"
#include "DocumentCadHost.h"
#include "ReadBackPeer.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace cadreadbackhosttest {

using namespace cadhosttest;
using namespace readbackpeer;

// The fixture's handles fall from the first entity to the last; its entities lie in three runs:
// 100 INSERTs of PKT and a POINT on PUNKTY, then lines, polylines, circles and arcs ending with a
// POINT on 0, then texts, an MTEXT and an INSERT with two ATTRIBs on OPISY.
const QString FirstInsert = QStringLiteral("300");
const QString LwPolyline = QStringLiteral("299");
const QString Polyline3d = QStringLiteral("292");
const QString CentredText = QStringLiteral("288");
const QString AttributedInsert = QStringLiteral("285");
constexpr int TopLevelCount = 116;
constexpr int RunOnPunkty = 101;
constexpr int RunOnOpisy = 5;

// The attribute string the link makes of the ARVEX data: the strings joined, a point after "["
// written into the brackets. Numbers inside brackets are compared as numbers.
void ExpectSameXData(const QString &aActual, const QJsonValue &aPeer, const std::string &aWhat)
{
    if (aPeer.isUndefined()) {
        EXPECT_TRUE(aActual.isEmpty()) << aWhat << ": " << aActual.toStdString();
        return;
    }
    QString text;
    std::vector<double> numbers;
    for (const QJsonValue &item : aPeer.toArray()) {
        const QJsonArray pair = item.toArray();
        const int code = pair.at(0).toInt();
        if (code == 1000 || code == 1005)
            text += pair.at(1).toString();
        else if (code == 1011 && text.endsWith(QLatin1Char('[')))
            for (const QJsonValue &c : pair.at(1).toArray())
                numbers.push_back(c.toDouble());
    }
    QString outside;
    std::vector<double> inside;
    bool inBrackets = false;
    QString number;
    for (const QChar c : aActual) {
        if (inBrackets && (c == QLatin1Char(' ') || c == QLatin1Char(']'))) {
            if (!number.isEmpty())
                inside.push_back(number.toDouble());
            number.clear();
        } else if (inBrackets) {
            number += c;
            continue;
        }
        if (c == QLatin1Char('['))
            inBrackets = true;
        if (c == QLatin1Char(']'))
            inBrackets = false;
        if (c != QLatin1Char(' ') || !inBrackets)
            outside += c;
    }
    EXPECT_EQ(outside, text) << aWhat;
    ASSERT_EQ(inside.size(), numbers.size()) << aWhat << ": " << aActual.toStdString();
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_NEAR(inside[i], numbers[i], Tolerance) << aWhat;
}

void ExpectSameVertices(ICadModelEntity &aEntity, const QJsonObject &aPeer, const std::string &aWhat)
{
    auto *vertices = dynamic_cast<ICadModelVertexListEntity *>(&aEntity);
    ASSERT_NE(vertices, nullptr) << aWhat;
    const QJsonArray expected = aPeer.value(QStringLiteral("vertices")).toArray();
    ASSERT_EQ(vertices->Get_VertexCount(), expected.size()) << aWhat;
    for (int i = 0; i < expected.size(); ++i)
        ExpectNear(vertices->Get_Vertex(i), PointOf(expected.at(i)), aWhat + " vertex " + std::to_string(i));
    EXPECT_EQ(vertices->Get_Closed(), aPeer.value(QStringLiteral("closed")).toBool(false)) << aWhat;
    const QJsonArray bulges = aPeer.value(QStringLiteral("bulges")).toArray();
    auto *arcs = dynamic_cast<ICadModelPolyarcEntity *>(&aEntity);
    for (int i = 0; i < bulges.size(); ++i) {
        const double bulge = arcs && aEntity.Get_EntityType() == cmePolyarc ? arcs->GetBulge(i) : 0.0;
        EXPECT_NEAR(bulge, bulges.at(i).toDouble(), Tolerance) << aWhat << " bulge " << i;
    }
}

// One entity the link read against the same entity as ezdxf reads it from the saved drawing.
void ExpectSameEntity(ICadModelEntity &aEntity, const QJsonObject &aPeer)
{
    const QString kind = aPeer.value(QStringLiteral("type")).toString();
    const std::string what = (kind + QLatin1Char(' ') + aPeer.value(QStringLiteral("handle")).toString()).toStdString();
    EXPECT_EQ(aEntity.Get_Handle().toUpper(), Upper(aPeer.value(QStringLiteral("handle")))) << what;
    EXPECT_EQ(aEntity.Get_LayerName(), aPeer.value(QStringLiteral("layer")).toString()) << what;
    EXPECT_EQ(aEntity.Get_Color(), aPeer.value(QStringLiteral("color")).toInt()) << what;
    EXPECT_EQ(LinetypeName(aEntity.Get_Linetype()), Upper(aPeer.value(QStringLiteral("linetype")))) << what;
    ExpectSameXData(aEntity.Get_XDataString(), aPeer.value(QStringLiteral("xdata")), what);
    const int type = aEntity.Get_EntityType();
    auto *placed = dynamic_cast<ICadModelInsertionPointEntity *>(&aEntity);
    if (kind == QLatin1String("LINE") || kind == QLatin1String("LWPOLYLINE") || kind == QLatin1String("POLYLINE")) {
        EXPECT_TRUE(type == cmePolyline || type == cmePolyarc) << what << ": " << type;
        ExpectSameVertices(aEntity, aPeer, what);
    } else if (kind == QLatin1String("CIRCLE") || kind == QLatin1String("ARC")) {
        EXPECT_EQ(type, kind == QLatin1String("ARC") ? cmeArc : cmeCircle) << what;
        auto *circle = dynamic_cast<ICadModelCircleEntity *>(&aEntity);
        ASSERT_NE(circle, nullptr) << what;
        ExpectNear(circle->Get_InsertionPoint(), PointOf(aPeer.value(QStringLiteral("center"))), what);
        EXPECT_NEAR(circle->Get_Radius(), aPeer.value(QStringLiteral("radius")).toDouble(), Tolerance) << what;
        if (auto *arc = dynamic_cast<ICadModelArcEntity *>(&aEntity)) {
            // The dump gives the angles in radians with 8 decimals: the ends are as close as
            // that lets them be.
            const double tolerance = Tolerance * std::max(1.0, circle->Get_Radius());
            ExpectNear(arc->GetStartPoint(), PointOf(aPeer.value(QStringLiteral("start"))), what + " start", tolerance);
            ExpectNear(arc->GetEndPoint(), PointOf(aPeer.value(QStringLiteral("end"))), what + " end", tolerance);
        }
    } else if (kind == QLatin1String("TEXT") || kind == QLatin1String("MTEXT")) {
        EXPECT_EQ(type, cmeText) << what;
        auto *text = dynamic_cast<ICadModelTextEntity *>(&aEntity);
        ASSERT_NE(text, nullptr) << what;
        EXPECT_EQ(text->Get_TextString(), aPeer.value(QStringLiteral("text")).toString()) << what;
        EXPECT_NEAR(text->Get_Height(), aPeer.value(QStringLiteral("height")).toDouble(), Tolerance) << what;
        ExpectNear(text->Get_InsertionPoint(), PointOf(aPeer.value(QStringLiteral("insert"))), what);
    } else if (kind == QLatin1String("INSERT")) {
        EXPECT_EQ(type, cmeSymbol) << what;
        auto *symbol = dynamic_cast<ICadModelSymbolEntity *>(&aEntity);
        ASSERT_NE(symbol, nullptr) << what;
        EXPECT_EQ(symbol->Get_Name(), aPeer.value(QStringLiteral("name")).toString()) << what;
        ExpectNear(symbol->Get_InsertionPoint(), PointOf(aPeer.value(QStringLiteral("insert"))), what);
        const QJsonArray attribs = aPeer.value(QStringLiteral("attribs")).toArray();
        ASSERT_EQ(symbol->HasAttributes() ? symbol->GetAttributes()->Get_Count() : 0, attribs.size()) << what;
        for (int i = 0; i < attribs.size(); ++i) {
            const QJsonObject peer = attribs.at(i).toObject();
            const auto attribute = std::dynamic_pointer_cast<ICadModelTextEntity>(symbol->GetAttributes()->Item(i));
            ASSERT_NE(attribute, nullptr) << what;
            EXPECT_EQ(attribute->Get_TextString(), peer.value(QStringLiteral("text")).toString()) << what;
            // The dump keeps the tag as the attribute's string, the DXF reader as "AT=" and the tag.
            const QString tag = peer.value(QStringLiteral("tag")).toString();
            const QString kept = attribute->Get_XDataString();
            EXPECT_TRUE(kept == tag || kept.split(QLatin1Char(';')).contains(QStringLiteral("AT=") + tag))
                << what << ": " << kept.toStdString();
            ExpectNear(attribute->Get_InsertionPoint(), PointOf(peer.value(QStringLiteral("insert"))), what + " attribute");
        }
    } else if (kind == QLatin1String("POINT")) {
        EXPECT_EQ(type, cmePoint) << what;
        ASSERT_NE(placed, nullptr) << what;
        ExpectNear(placed->Get_InsertionPoint(), PointOf(aPeer.value(QStringLiteral("insert"))), what);
    } else {
        ADD_FAILURE() << "a kind the fixture does not hold: " << what;
    }
}

// The entities the link read, in their order, against the peer's entities of these handles.
void ExpectSameEntities(const std::shared_ptr<ICadModelEntities> &aRead, const TPeer &aPeer, const QStringList &aHandles)
{
    ASSERT_NE(aRead, nullptr);
    ASSERT_EQ(aRead->Get_Count(), aHandles.size());
    for (int i = 0; i < aHandles.size(); ++i) {
        const auto peer = aPeer.ByHandle.constFind(aHandles.at(i).toUpper());
        ASSERT_NE(peer, aPeer.ByHandle.constEnd()) << aHandles.at(i).toStdString();
        ExpectSameEntity(*aRead->Item(i), *peer);
    }
}

QStringList Reversed(QStringList aList)
{
    std::reverse(aList.begin(), aList.end());
    return aList;
}

class CadReadBackHostTest : public CadHostTest
{
protected:
    void SetUp() override
    {
        CadHostTest::SetUp();
        ResetCadDrawingExportRoad();
    }
    void TearDown() override
    {
        ResetCadDrawingExportRoad();
        CadHostTest::TearDown();
    }

    void Open(THostColumn aColumn)
    {
        UseColumn(aColumn);
        Host->OpenDrawing(testsupport::DataPath(QStringLiteral("cadhost/readback/drawing.dxf")));
        ClearTrace();
    }

    /// \brief The host's drawing as ezdxf reads it from the host's own save.
    TPeer Peer() { return ReadPeer(*Host, TempFolder + QStringLiteral("peer-saved.dxf")); }

    static QStringList Handles(const TPeer &aPeer)
    {
        QStringList handles;
        for (const QJsonObject &entity : aPeer.Entities)
            handles << Upper(entity.value(QStringLiteral("handle")));
        return handles;
    }
};

const THostColumn Columns[] = {THostColumn::Acad, THostColumn::AcadDde, THostColumn::Icad};


TEST_F(CadReadBackHostTest, TheWholeDrawingComesBackAsTheSavedDrawingHoldsIt)
{
    for (const THostColumn column : Columns) {
        SCOPED_TRACE(HostColumnName(column));
        Open(column);
        const TPeer peer = Peer();
        const QStringList fileOrder = Handles(peer);
        ASSERT_EQ(fileOrder.size(), TopLevelCount);
        ASSERT_EQ(fileOrder.first(), FirstInsert); // the saved drawing keeps the file's order
        // Automation gives ascending handles; DDE keeps the order the dump program walked.
        const QStringList order = CadUseOle ? Reversed(fileOrder) : fileOrder;
        std::shared_ptr<ICadModelEntities> all;
        ReadAllCadEntities(all);
        ExpectSameEntities(all, peer, order);

        // Mode 2: the trailing run on the last entity's layer.
        std::shared_ptr<ICadModelEntities> run;
        double n = 0, e = 0, z = 0;
        ReadCadEntities(2, QString(), n, e, z, QString(), run);
        const int kept = CadUseOle ? RunOnPunkty : RunOnOpisy;
        ExpectSameEntities(run, peer, order.mid(order.size() - kept));

        // Without extended data the link keeps none of the system's attribute strings.
        std::shared_ptr<ICadModelEntities> bare;
        ReadCadEntities(10, QString(), n, e, z, QString(), bare);
        ASSERT_NE(bare, nullptr);
        ASSERT_EQ(bare->Get_Count(), TopLevelCount);
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(u' ').toStdString();
    }
}

TEST_F(CadReadBackHostTest, TheSelectionAPickAndAHandleComeBackAlone)
{
    for (const THostColumn column : Columns) {
        SCOPED_TRACE(HostColumnName(column));
        Open(column);
        const TPeer peer = Peer();
        const QStringList selected{LwPolyline, CentredText, AttributedInsert};
        Host->SetPickFirstSelection(selected);
        std::shared_ptr<ICadModelEntities> selection;
        ReadSelectedCadEntities(selection);
        // The selection lists falling handles: automation gives them rising.
        ExpectSameEntities(selection, peer, CadUseOle ? Reversed(selected) : selected);

        // A pick: the entity with the point clicked (northing first).
        Host->QueueInput(TCadHostInput::Click(41.5, 40.25, 1.25, Polyline3d));
        std::shared_ptr<ICadModelEntity> picked;
        double x = 0, y = 0, z = 0;
        PickCadModelEntityEx(QStringLiteral("Wskaż obiekt"), x, y, z, picked);
        ASSERT_NE(picked, nullptr);
        ExpectSameEntity(*picked, peer.ByHandle.value(Polyline3d));
        EXPECT_DOUBLE_EQ(x, 40.25);
        EXPECT_DOUBLE_EQ(y, 41.5);

        for (const QString &handle : {LwPolyline, AttributedInsert, FirstInsert}) {
            std::shared_ptr<ICadModelEntity> one;
            GetCadModelEntityByHandle(handle, one);
            ASSERT_NE(one, nullptr) << handle.toStdString();
            ExpectSameEntity(*one, peer.ByHandle.value(handle));
        }
        std::shared_ptr<ICadModelEntity> none;
        GetCadModelEntityByHandle(QStringLiteral("FFFF"), none);
        EXPECT_EQ(none, nullptr);
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(u' ').toStdString();
    }
}

// The names of a table of the document, upper case, sorted.
QStringList TableNames(const std::shared_ptr<ICadModelNamedObjectCollection> &aTable)
{
    QStringList names;
    for (int i = 0; aTable && i < aTable->Get_Count(); ++i)
        if (const auto named = std::dynamic_pointer_cast<ICadModelNamedObject>(aTable->ItemObj(i)))
            names << named->Get_Name().toUpper();
    names.sort();
    return names;
}

QStringList PeerNames(const TPeer &aPeer, const char *aTable)
{
    QStringList names;
    // ezdxf gives every document it loads a DEFPOINTS layer of its own.
    for (const QJsonValue &name : aPeer.Whole.value(QLatin1String(aTable)).toArray())
        if (name.toString().compare(QLatin1String("DEFPOINTS"), Qt::CaseInsensitive) != 0)
            names << name.toString().toUpper();
    names.sort();
    return names;
}

// The blocks of the document named aName, with the number of entities each holds.
std::vector<int> BlocksNamed(const std::shared_ptr<ICadModelDocument> &aDocument, const QString &aName)
{
    std::vector<int> sizes;
    const auto blocks = aDocument->Get_Blocks();
    for (int i = 0; i < blocks->Get_Count(); ++i)
        if (const auto block = blocks->Item(i); block && block->Get_Name().compare(aName, Qt::CaseInsensitive) == 0)
            sizes.push_back(block->Get_Count());
    return sizes;
}

std::shared_ptr<ICadModelEntities> ModelSpaceOf(const std::shared_ptr<ICadModelDocument> &aDocument)
{
    return aDocument ? aDocument->Get_ModelSpace() : nullptr;
}


// Over automation the drawing comes as the CAD program's DXF export: all tables, each block once
// with its entities however often it is inserted; with SelectedOnly the tables stay whole and
// model space holds the selection alone.
TEST_F(CadReadBackHostTest, TheDocumentKeepsEveryTableAndEachBlockOnce)
{
    for (const THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        Open(column);
        const TPeer peer = Peer();
        std::shared_ptr<ICadModelDocument> document;
        ReadCadDrawingDocument(false, document);
        ASSERT_NE(document, nullptr);
        EXPECT_FALSE(Trace().filter(QStringLiteral("Document.Export(")).isEmpty());
        ExpectSameEntities(ModelSpaceOf(document), peer, Handles(peer));
        EXPECT_EQ(BlocksNamed(document, QStringLiteral("PKT")), std::vector<int>{2});
        EXPECT_EQ(BlocksNamed(document, QStringLiteral("DZ")).size(), 1u);
        EXPECT_EQ(TableNames(document->Get_Layers()), PeerNames(peer, "layers"));
        for (const char *linetype : {"DASHED", "CENTER"})
            EXPECT_TRUE(TableNames(document->Get_Linetypes()).contains(QLatin1String(linetype))) << linetype;

        const QStringList selected{LwPolyline, CentredText};
        Host->SetPickFirstSelection(selected);
        std::shared_ptr<ICadModelDocument> part;
        ReadCadDrawingDocument(true, part);
        ASSERT_NE(part, nullptr);
        ExpectSameEntities(ModelSpaceOf(part), peer, Reversed(selected));
        EXPECT_EQ(TableNames(part->Get_Layers()), PeerNames(peer, "layers"));
        EXPECT_EQ(BlocksNamed(part, QStringLiteral("PKT")), std::vector<int>{2});
        for (const char *linetype : {"DASHED", "CENTER"})
            EXPECT_TRUE(TableNames(part->Get_Linetypes()).contains(QLatin1String(linetype))) << linetype;
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(u' ').toStdString();
    }
}

// Without automation the link types "_dxfout" and waits for the file on the clock: a file that
// comes late is read; one that never comes is given up after the wait, and the drawing is read
// through the entity dump from then on, its tables made from what the entities name.
TEST_F(CadReadBackHostTest, TheTypedExportIsAwaitedOnTheClockBeforeTheDumpTakesOver)
{
    Open(THostColumn::AcadDde);
    const TPeer peer = Peer();
    // The host takes the command and writes the file at the fourth sleep of the link's wait, or
    // never.
    QString exportPath;
    bool writes = true;
    const auto previous = Host->LispCallRecogniser(QStringLiteral("COMMAND"));
    Host->RegisterLispCall(QStringLiteral("COMMAND"), [&](TDocumentCadHost &aHost, const std::vector<TLispValue> &aForms,
                                                          size_t aAt) -> TDocumentCadHost::TLispMatch {
        const auto &items = aForms.at(aAt).Items;
        if (items.size() == 4 && items.at(1).Text.contains(QLatin1String("dxfout"), Qt::CaseInsensitive))
            return {1, [&exportPath, &items] {
                        exportPath = items.at(2).Text;
                        return true;
                    }};
        return previous ? previous(aHost, aForms, aAt) : TDocumentCadHost::TLispMatch{};
    });
    int sleeps = 0;
    Clock->OnSleep = [&](qint64) {
        if (writes && !exportPath.isEmpty() && ++sleeps == 4)
            Host->SaveDrawing(exportPath);
    };

    const qint64 start = Clock->Now;
    std::shared_ptr<ICadModelDocument> late;
    ReadCadDrawingDocument(false, late);
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(exportPath.isEmpty());
    EXPECT_GT(Clock->Now, start);
    EXPECT_EQ(BlocksNamed(late, QStringLiteral("PKT")), std::vector<int>{2});
    ExpectSameEntities(ModelSpaceOf(late), peer, Handles(peer));
    EXPECT_TRUE(WaitWindows.empty());

    writes = false;
    exportPath.clear();
    const qint64 again = Clock->Now;
    std::shared_ptr<ICadModelDocument> dumped;
    ReadCadDrawingDocument(false, dumped);
    EXPECT_FALSE(exportPath.isEmpty());
    // The whole wait passed on the clock before the export was given up.
    EXPECT_GE(Clock->Now - again, 15000);
    ASSERT_NE(dumped, nullptr);
    ExpectSameEntities(ModelSpaceOf(dumped), peer, Handles(peer));
    // Tables of what the entities name: the inserted blocks once each, as placeholders.
    EXPECT_EQ(BlocksNamed(dumped, QStringLiteral("PKT")).size(), 1u);
    EXPECT_EQ(BlocksNamed(dumped, QStringLiteral("DZ")).size(), 1u);
    EXPECT_EQ(TableNames(dumped->Get_Layers()), PeerNames(peer, "layers"));

    // The road stays off: no further export is typed.
    exportPath.clear();
    std::shared_ptr<ICadModelDocument> next;
    ReadCadDrawingDocument(false, next);
    EXPECT_TRUE(exportPath.isEmpty());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(ModelSpaceOf(next)->Get_Count(), TopLevelCount);
    EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(u' ').toStdString();
}


// MicroStation (2) gives the drawing back through its element dump; the levels come with the
// colours the host's design gives them, in DXF colour indexes unless the model's colours are
// MicroStation's own numbers.
TEST_F(CadReadBackHostTest, MicroStationLevelsComeBackWithTheirColours)
{
    const struct {
        bool UstnColours;
        int Drogi, Opisy;
    } cases[] = {{false, 1, 3}, {true, AciToUstnColor(1), AciToUstnColor(3)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.UstnColours);
        UseColumn(THostColumn::UstnCom);
        const std::shared_ptr<ICadModelDocument> drawing = CmDocument::Create();
        for (const auto &[name, color] : {std::pair{"DROGI", 1}, {"OPISY", 3}})
            std::dynamic_pointer_cast<ICadModelLayer>(drawing->Get_Layers()->GetOrCreate(QString::fromLatin1(name)))->Set_Color(qint16(color));
        for (const char *name : {"DROGI", "OPISY"}) {
            const auto circle = drawing->Get_ModelSpace()->AddCircle(TCadPoint3D{10, 20, 0}, 5);
            circle->Set_LayerName(QString::fromLatin1(name));
        }
        const QString file = TempFolder + QStringLiteral("poziomy.dxf");
        TCadModelDxfWriter writer(drawing);
        ASSERT_TRUE(writer.WriteFile(file));
        Host->OpenDrawing(file);
        CadColorsAreUstn = c.UstnColours;
        std::shared_ptr<ICadModelDocument> read;
        ReadCadDrawingDocument(false, read);
        CadColorsAreUstn = false;
        ASSERT_NE(read, nullptr);
        for (const auto &[name, color] : {std::pair{"DROGI", c.Drogi}, {"OPISY", c.Opisy}}) {
            const auto layer = std::dynamic_pointer_cast<ICadModelLayer>(read->Get_Layers()->GetByName(QString::fromLatin1(name)));
            ASSERT_TRUE(layer) << name;
            EXPECT_EQ(layer->Get_Color(), color) << name;
        }
    }
}

} // namespace cadreadbackhosttest
