// The host's MicroStation face as elements, driven by the link: the element dump writer reads a
// fixture drawing through automation (the whole model, the selection, one handle) and its dump is
// read back into the CAD model; the host's drawing saved as DXF and read by ezdxf is the
// reference. Then the link's entity geometry (points, closing, vertex moves) on the same face,
// and the dump's failures.
#include "CadEntityGeometry.h"
#include "CadEntityObjects.h"
#include "CadHostTestSupport.h"
#include "CadHostUstnElements_p.h"
#include "CadLinkSettings.h"
#include "CadModelIntf.h"
#include "CadPropertyCodes.h"
#include "CadReadBack.h"
#include "Corvane.h"
#include "ReadBackPeer.h"
#include "../cadmodel/DxfTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <numbers>

using namespace cadhosttest;

namespace {

// What the reference reader sees of each model-space entity, in the drawing's own (world)
// coordinates, with "by layer" resolved.
const char *const ReferenceScript = R"PY(
import json, math, sys
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = []
def layer_of(e):
    return doc.layers.get(e.dxf.layer) if e.dxf.layer in doc.layers else None
for e in doc.modelspace():
    t = e.dxftype()
    layer = layer_of(e)
    color = e.dxf.get("color", 256)
    if color == 256 and layer is not None:
        color = abs(layer.dxf.color)
    ltype = e.dxf.get("linetype", "BYLAYER")
    if ltype.upper() == "BYLAYER" and layer is not None:
        ltype = layer.dxf.get("linetype", "Continuous")
    item = {"type": t, "handle": e.dxf.handle, "layer": e.dxf.layer, "color": color, "linetype": ltype}
    if t == "LINE":
        item["points"] = [list(e.dxf.start), list(e.dxf.end)]
    elif t == "LWPOLYLINE":
        item["points"] = [[p[0], p[1], e.dxf.elevation] for p in e.get_points("xy")]
        item["bulges"] = [p[4] for p in e.get_points()]
        item["closed"] = e.closed
    elif t == "POLYLINE":
        item["points"] = [list(v.dxf.location) for v in e.vertices]
        item["bulges"] = [v.dxf.get("bulge", 0) for v in e.vertices]
        item["closed"] = e.is_closed
    elif t in ("CIRCLE", "ARC"):
        ocs = e.ocs()
        item["center"] = list(ocs.to_wcs(e.dxf.center))
        item["radius"] = e.dxf.radius
        if t == "ARC":
            item["start"] = list(e.start_point)
            item["end"] = list(e.end_point)
    elif t == "ELLIPSE":
        item["center"] = list(e.dxf.center)
        item["major"] = list(e.dxf.major_axis)
        item["ratio"] = e.dxf.ratio
        item["whole"] = math.isclose(abs(e.dxf.end_param - e.dxf.start_param), 2 * math.pi)
        item["start"] = list(e.start_point)
        item["end"] = list(e.end_point)
    elif t in ("TEXT", "MTEXT"):
        item["insert"] = list(e.dxf.insert)
        item["text"] = e.dxf.text if t == "TEXT" else e.text
        item["height"] = e.dxf.height if t == "TEXT" else e.dxf.char_height
        item["rotation"] = e.dxf.get("rotation", 0)
    elif t == "INSERT":
        item["name"] = e.dxf.name
        item["insert"] = list(e.dxf.insert)
        item["rotation"] = e.dxf.rotation
        item["xscale"] = e.dxf.xscale
    if e.has_xdata("ARVEX"):
        item["xdata"] = "".join(str(v) for code, v in e.get_xdata("ARVEX") if code == 1000)
    out.append(item)
json.dump({"entities": out}, sys.stdout, ensure_ascii=False)
)PY";

using readbackpeer::PointOf;
using readbackpeer::Tolerance;

::testing::AssertionResult Near(const TCadPoint3D &aGot, const TCadPoint3D &aWanted)
{
    if (std::abs(aGot.X - aWanted.X) <= Tolerance && std::abs(aGot.Y - aWanted.Y) <= Tolerance &&
        std::abs(aGot.Z - aWanted.Z) <= Tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << aGot.X << ", " << aGot.Y << ", " << aGot.Z << ") wanted (" << aWanted.X
                                         << ", " << aWanted.Y << ", " << aWanted.Z << ")";
}

class CadHostUstnGeometryTest : public CadHostTest
{
protected:
    // MicroStation CONNECT over automation with the fixture drawing: its element dump writer is
    // the link's road for every read.
    void UseFixture()
    {
        UseColumn(THostColumn::UstnCom);
        Host->SetVersion(QStringLiteral("10.00.00.25"));
        CadProductVersion = 10.0f;
        Host->OpenDrawing(testsupport::DataPath(QStringLiteral("cadhost/ustn/elements.dxf")));
    }

    // The host's drawing as the reference reader sees it, by handle.
    QHash<QString, QJsonObject> Reference()
    {
        const QString path = TempFolder + QStringLiteral("saved.dxf");
        Host->SaveDrawing(path);
        QHash<QString, QJsonObject> byHandle;
        for (const QJsonValue &value : dxftest::EzdxfScript(QString::fromUtf8(ReferenceScript), {path}).value(QStringLiteral("entities")).toArray()) {
            const QJsonObject item = value.toObject();
            byHandle.insert(item.value(QStringLiteral("handle")).toString().toUpper(), item);
        }
        return byHandle;
    }

    // The element's handle as the dump names it: its id in decimal.
    static QString HexOfId(const QString &aId) { return QString::number(aId.toLongLong(), 16).toUpper(); }

    QVariant Element(const QString &aHexHandle)
    {
        const bool opened = ConnectCad();
        QVariant element;
        CadHandleToObject(QString::number(aHexHandle.toLongLong(nullptr, 16)), element);
        if (opened)
            DisconnectCad();
        return element;
    }

    // The handle of the first model-space entity that the test picks by a property.
    QString HandleWhere(const std::function<bool(const std::shared_ptr<ICadModelEntity> &)> &aTest)
    {
        for (const QString &handle : Host->EntityHandles())
            if (aTest(Host->EntityByHandle(handle)))
                return handle;
        ADD_FAILURE() << "no such entity in the fixture";
        return QString();
    }
    static bool IsType(const std::shared_ptr<ICadModelEntity> &aEntity, int aType) { return aEntity && aEntity->Get_EntityType() == aType; }
    static int Vertices(const std::shared_ptr<ICadModelEntity> &aEntity)
    {
        const auto list = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity);
        return list ? list->Get_VertexCount() : -1;
    }
    static bool Closed(const std::shared_ptr<ICadModelEntity> &aEntity)
    {
        const auto list = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity);
        return list && list->Get_Closed();
    }
};

// Every entity read back through the dump agrees with the reference: kind, handle, layer,
// colour, line type, extended data and coordinates; the block's components come once.
TEST_F(CadHostUstnGeometryTest, DumpOfTheWholeModelReadsBackAsTheDrawingHoldsIt)
{
    UseFixture();
    const QHash<QString, QJsonObject> reference = Reference();
    std::shared_ptr<ICadModelEntities> entities;
    ReadAllCadEntities(entities);
    ASSERT_TRUE(entities);
    // A text of several lines is a text node, which the dump reader passes over.
    const QString node = HandleWhere([](const auto &e) { return IsType(e, cmeText) && std::dynamic_pointer_cast<ICadModelTextEntity>(e)->Get_TextString().contains(QLatin1String("\\P")); });
    ASSERT_EQ(entities->Get_Count(), Host->EntityHandles().size() - 1);

    int symbols = 0;
    QSet<QString> seen;
    for (int i = 0; i < entities->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = entities->Item(i);
        const QString handle = HexOfId(entity->Get_Handle());
        SCOPED_TRACE(handle.toStdString());
        ASSERT_TRUE(reference.contains(handle));
        seen.insert(handle);
        const QJsonObject want = reference.value(handle);
        const QString type = want.value(QStringLiteral("type")).toString();
        EXPECT_EQ(entity->Get_XDataString(), want.value(QStringLiteral("xdata")).toString());
        if (want.value(QStringLiteral("name")).toString().startsWith(QLatin1Char('*'))) {
            // An unnamed cell comes back as a group of its parts, each on its own layer; the
            // group keeps the cell's layer and colour.
            const auto group = std::dynamic_pointer_cast<ICadModelComplexEntity>(entity);
            ASSERT_TRUE(group);
            EXPECT_EQ(entity->Get_LayerName(), want.value(QStringLiteral("layer")).toString());
            EXPECT_EQ(UstnColorToAci(AciToUstnColor(entity->Get_Color())), want.value(QStringLiteral("color")).toInt());
            ASSERT_EQ(group->Get_Members()->Get_Count(), 2);
            EXPECT_EQ(group->Get_Members()->Item(0)->Get_LayerName(), QStringLiteral("Budynki"));
            EXPECT_EQ(group->Get_Members()->Item(1)->Get_LayerName(), QStringLiteral("Opisy"));
            EXPECT_EQ(group->Get_Members()->Item(1)->Get_EntityType(), cmeCircle);
            continue;
        }
        EXPECT_EQ(entity->Get_LayerName(), want.value(QStringLiteral("layer")).toString());
        if (type != QLatin1String("INSERT")) {
            EXPECT_EQ(UstnColorToAci(AciToUstnColor(entity->Get_Color())), want.value(QStringLiteral("color")).toInt());
            const QString linetype = want.value(QStringLiteral("linetype")).toString();
            // MicroStation's solid line is style "0".
            if (linetype.compare(QLatin1String("Continuous"), Qt::CaseInsensitive) == 0)
                EXPECT_EQ(entity->Get_Linetype(), QStringLiteral("0"));
            else
                EXPECT_EQ(entity->Get_Linetype().toUpper(), linetype.toUpper());
        }
        if (type == QLatin1String("LINE") || type == QLatin1String("LWPOLYLINE") || type == QLatin1String("POLYLINE")) {
            const auto list = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entity);
            ASSERT_TRUE(list);
            const QJsonArray points = want.value(QStringLiteral("points")).toArray();
            ASSERT_EQ(list->Get_VertexCount(), points.size());
            for (int v = 0; v < points.size(); ++v)
                EXPECT_TRUE(Near(list->Get_Vertex(v), PointOf(points.at(v)))) << "vertex " << v;
            EXPECT_EQ(list->Get_Closed(), want.value(QStringLiteral("closed")).toBool());
            if (const auto arcs = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(entity)) {
                const QJsonArray bulges = want.value(QStringLiteral("bulges")).toArray();
                for (int v = 0; v < bulges.size(); ++v)
                    EXPECT_NEAR(arcs->GetBulge(v), bulges.at(v).toDouble(), Tolerance) << "bulge " << v;
            } else
                for (const QJsonValue &bulge : want.value(QStringLiteral("bulges")).toArray())
                    EXPECT_EQ(bulge.toDouble(), 0.0);
        } else if (type == QLatin1String("CIRCLE")) {
            const auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(entity);
            ASSERT_TRUE(IsType(entity, cmeCircle));
            EXPECT_TRUE(Near(circle->Get_InsertionPoint(), PointOf(want.value(QStringLiteral("center")))));
            EXPECT_NEAR(circle->Get_Radius(), want.value(QStringLiteral("radius")).toDouble(), Tolerance);
        } else if (type == QLatin1String("ARC")) {
            const auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(entity);
            ASSERT_TRUE(arc);
            EXPECT_TRUE(Near(arc->Get_InsertionPoint(), PointOf(want.value(QStringLiteral("center")))));
            EXPECT_NEAR(arc->Get_Radius(), want.value(QStringLiteral("radius")).toDouble(), Tolerance);
            // The same curve whichever way it runs: its two ends.
            const TCadPoint3D a = arc->GetStartPoint(), b = arc->GetEndPoint();
            const TCadPoint3D s = PointOf(want.value(QStringLiteral("start"))), e = PointOf(want.value(QStringLiteral("end")));
            EXPECT_TRUE((Near(a, s) && Near(b, e)) || (Near(a, e) && Near(b, s)));
        } else if (type == QLatin1String("ELLIPSE")) {
            const auto ellipse = std::dynamic_pointer_cast<ICadModelEllipseEntity>(entity);
            ASSERT_TRUE(ellipse);
            EXPECT_TRUE(Near(ellipse->Get_InsertionPoint(), PointOf(want.value(QStringLiteral("center")))));
            const TCadPoint3D major = PointOf(want.value(QStringLiteral("major")));
            const double length = std::hypot(major.X, major.Y);
            EXPECT_NEAR(ellipse->Get_MajorRadius(), length, Tolerance);
            EXPECT_NEAR(ellipse->Get_MinorRadius(), length * want.value(QStringLiteral("ratio")).toDouble(), Tolerance);
            // The major axis runs clockwise from +Y; either of its two directions.
            const double rotation = ellipse->Get_Rotation();
            EXPECT_NEAR(std::sin(rotation) * major.Y - std::cos(rotation) * major.X, 0.0, Tolerance) << "major axis";
            EXPECT_EQ(!ellipse->IsPartial(), want.value(QStringLiteral("whole")).toBool());
            EXPECT_TRUE(Near(ellipse->GetStartPoint(), PointOf(want.value(QStringLiteral("start"))))) << "start";
            EXPECT_TRUE(Near(ellipse->GetEndPoint(), PointOf(want.value(QStringLiteral("end"))))) << "end";
        } else if (type == QLatin1String("TEXT") || type == QLatin1String("MTEXT")) {
            if (entity->Get_EntityType() == cmeText) {
                const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(entity);
                EXPECT_TRUE(Near(text->Get_InsertionPoint(), PointOf(want.value(QStringLiteral("insert")))));
                EXPECT_EQ(text->Get_TextString(), want.value(QStringLiteral("text")).toString());
                EXPECT_NEAR(text->Get_Height(), want.value(QStringLiteral("height")).toDouble(), Tolerance);
                EXPECT_NEAR(text->Get_Rotation(), want.value(QStringLiteral("rotation")).toDouble() * std::numbers::pi / 180, 1e-12);
            }
        } else if (type == QLatin1String("INSERT")) {
            const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity);
            const QString name = want.value(QStringLiteral("name")).toString();
            ASSERT_TRUE(symbol);
            ++symbols;
            EXPECT_EQ(symbol->Get_Name(), name);
            EXPECT_TRUE(Near(symbol->Get_InsertionPoint(), PointOf(want.value(QStringLiteral("insert")))));
            const double rotation = want.value(QStringLiteral("rotation")).toDouble() * std::numbers::pi / 180;
            EXPECT_NEAR(std::remainder(symbol->Get_Rotation() - rotation, 2 * std::numbers::pi), 0.0, 1e-12);
            EXPECT_NEAR(symbol->Get_XScale(), want.value(QStringLiteral("xscale")).toDouble(), Tolerance);
        }
    }
    EXPECT_FALSE(seen.contains(node));
    EXPECT_EQ(seen.size(), reference.size() - 1);
    EXPECT_EQ(symbols, 100);
    // One block definition from the first instance: a circle and a line.
    const std::shared_ptr<ICadModelDocument> document = entities->Get_Document();
    if (document) {
        const auto block = std::dynamic_pointer_cast<ICadModelBlock>(document->Get_Blocks()->GetByName(QStringLiteral("DRZEWO")));
        ASSERT_TRUE(block);
        EXPECT_EQ(block->Get_Count(), 2);
    }
}

// The selection and one element by handle go through the same writer.
TEST_F(CadHostUstnGeometryTest, DumpOfTheSelectionAndOfOneHandle)
{
    UseFixture();
    const QString circle = HandleWhere([](const auto &aEntity) { return IsType(aEntity, cmeCircle); });
    const QString square = HandleWhere([](const auto &aEntity) { return Closed(aEntity); });
    Host->SetPickFirstSelection({square, circle});
    std::shared_ptr<ICadModelEntities> selected;
    ReadSelectedCadEntities(selected);
    ASSERT_TRUE(selected);
    ASSERT_EQ(selected->Get_Count(), 2);
    EXPECT_EQ(HexOfId(selected->Item(0)->Get_Handle()), square);
    EXPECT_EQ(Vertices(selected->Item(0)), 4);
    EXPECT_TRUE(Closed(selected->Item(0)));
    EXPECT_EQ(selected->Item(0)->Get_XDataString(), QStringLiteral("ID=7;OPIS=dom"));
    EXPECT_EQ(HexOfId(selected->Item(1)->Get_Handle()), circle);

    std::shared_ptr<ICadModelEntity> one;
    GetCadModelEntityByHandle(QString::number(circle.toLongLong(nullptr, 16)), one);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->Get_EntityType(), cmeCircle);
    EXPECT_EQ(one->Get_XDataString(), QStringLiteral("ID=8;TYP=studnia"));
}

// ReadCadEntityPoints on MicroStation reads the element through the dump by handle: the vertices
// of line work (a closed one back to its start), the placement point of the others.
TEST_F(CadHostUstnGeometryTest, EntityPointsComeThroughTheDumpRoad)
{
    UseFixture();
    struct Case {
        const char *Name;
        std::function<bool(const std::shared_ptr<ICadModelEntity> &)> Pick;
        int Kind;
        std::vector<TCadPoint3D> Points;
    };
    const Case cases[] = {
        {"line", [](const auto &e) { return Vertices(e) == 2; }, cmePolyline, {{0, 0, 0}, {10, 5, 0}}},
        {"line string", [](const auto &e) { return Vertices(e) == 4 && !Closed(e); }, cmePolyline, {{0, 20, 0}, {5, 22, 0}, {10, 20, 0}, {15, 25, 0}}},
        {"shape", [](const auto &e) { return Closed(e); }, cmePolyline, {{20, 20, 0}, {30, 20, 0}, {30, 30, 0}, {20, 30, 0}, {20, 20, 0}}},
        {"circle", [](const auto &e) { return IsType(e, cmeCircle); }, cmeCircle, {{50, 50, 0}}},
        {"arc", [](const auto &e) { return IsType(e, cmeArc); }, cmeArc, {{20, 40, 0}}},
        {"text", [](const auto &e) { return IsType(e, cmeText); }, cmeText, {{5, 5, 0}}},
        {"cell", [](const auto &e) { return IsType(e, cmeSymbol); }, cmeSymbol, {{100, 100, 0}}},
    };
    // The caller holds the connection, as the link's own callers do.
    ASSERT_TRUE(ConnectCad());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString handle = HandleWhere(c.Pick);
        std::shared_ptr<IPointList> points;
        int kind = -1;
        ASSERT_EQ(ReadCadEntityPoints(Element(handle), points, kind), 1);
        EXPECT_EQ(kind, c.Kind);
        ASSERT_EQ(points->Count(), int(c.Points.size()));
        for (int i = 0; i < points->Count(); ++i)
            EXPECT_TRUE(Near(points->Get_Item(i), c.Points[size_t(i)])) << "point " << i;
    }
    DisconnectCad();
}

// Closing an open line string makes it a shape that keeps its handle, place and extended data;
// a shape and a text are refused and stay as they were.
TEST_F(CadHostUstnGeometryTest, ClosingMakesAShapeInThePlaceOfTheLineString)
{
    UseFixture();
    const QString open = HandleWhere([](const auto &e) { return Vertices(e) == 4 && !Closed(e); });
    const QString shape = HandleWhere([](const auto &e) { return Closed(e); });
    const QString text = HandleWhere([](const auto &e) { return IsType(e, cmeText); });
    const qsizetype place = Host->EntityHandles().indexOf(open);
    TCadHostXData data;
    data.Codes << 1000;
    data.Values << QStringLiteral("ID=3;OPIS=rów");
    Host->SetEntityXData(open, CadXdataAppId, data);

    EXPECT_TRUE(CloseCadEntity(Element(open)));
    const std::shared_ptr<ICadModelEntity> closed = Host->EntityByHandle(open);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(Closed(closed));
    EXPECT_EQ(Vertices(closed), 4);
    EXPECT_EQ(closed->Get_LayerName(), QStringLiteral("Drogi"));
    EXPECT_EQ(Host->EntityHandles().indexOf(open), place);
    EXPECT_EQ(Host->EntityXData(open, CadXdataAppId), data);

    EXPECT_FALSE(CloseCadEntity(Element(shape)));
    EXPECT_FALSE(CloseCadEntity(Element(text)));
    EXPECT_TRUE(IsType(Host->EntityByHandle(text), cmeText));

    // The saved drawing holds the closed polyline under the old handle.
    const QJsonObject saved = Reference().value(open);
    EXPECT_TRUE(saved.value(QStringLiteral("closed")).toBool());
    EXPECT_EQ(saved.value(QStringLiteral("xdata")).toString(), QStringLiteral("ID=3;OPIS=rów"));
}

// A moved vertex is where the saved drawing has it; a vertex out of range and an element
// without vertices change nothing.
TEST_F(CadHostUstnGeometryTest, MovedVertexIsInTheSavedDrawing)
{
    UseFixture();
    const QString open = HandleWhere([](const auto &e) { return Vertices(e) == 4 && !Closed(e); });
    const QString circle = HandleWhere([](const auto &e) { return IsType(e, cmeCircle); });
    EXPECT_EQ(SetCadEntityVertex(Element(open), 2, 6.5, 23.25, 0.0), 1);
    EXPECT_EQ(SetCadEntityVertex(Element(open), 5, 1.0, 1.0, 0.0), 0);
    EXPECT_EQ(SetCadEntityVertex(Element(circle), 1, 1.0, 1.0, 0.0), 0);
    const QJsonArray points = Reference().value(open).value(QStringLiteral("points")).toArray();
    ASSERT_EQ(points.size(), 4);
    EXPECT_TRUE(Near(PointOf(points.at(0)), {0, 20, 0}));
    EXPECT_TRUE(Near(PointOf(points.at(1)), {6.5, 23.25, 0}));
    EXPECT_TRUE(Near(PointOf(points.at(3)), {15, 25, 0}));
}

// A member that raises fails the dump whole: no entity comes back and no dump file is left.
TEST_F(CadHostUstnGeometryTest, FailingMemberFailsTheDump)
{
    for (const char *member : {"Element.Type", "Model.Scan", "Element.IsComplexElement", "Element.GetVertices"}) {
        SCOPED_TRACE(member);
        UseFixture();
        Host->FailCall(QLatin1String(member), 0);
        std::shared_ptr<ICadModelEntities> entities;
        ReadAllCadEntities(entities);
        EXPECT_FALSE(entities && entities->Get_Count() > 0);
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(u' ').toStdString();
    }
}

// A handle that names no element reads nothing.
TEST_F(CadHostUstnGeometryTest, MissingElementReadsNothing)
{
    UseFixture();
    std::shared_ptr<ICadModelEntity> entity;
    GetCadModelEntityByHandle(QStringLiteral("999999"), entity);
    EXPECT_FALSE(entity);
    EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(u' ').toStdString();
}

// The model's own members: the scan keeps to the included types in drawing order, there are no
// attachments, created elements stay out of the model until added, and a component answers with
// the reference's "by block" symbology.
TEST_F(CadHostUstnGeometryTest, ModelMembersScanAddAndComponents)
{
    UseFixture();
    const QVariant app = OleVariant(Host->Application());
    const QVariant model = OleGet(app, QStringLiteral("ActiveModelReference"));
    const QVariant criteria = OleCall(app, QStringLiteral("CreateObjectInMicroStation"), {QStringLiteral("MicroStationDGN.ElementScanCriteria")});
    OleCall(criteria, QStringLiteral("ExcludeAllTypes"));
    OleCall(criteria, QStringLiteral("IncludeType"), {15});
    OleCall(criteria, QStringLiteral("IncludeType"), {16});
    QStringList types;
    const QVariant scan = OleCall(model, QStringLiteral("Scan"), {criteria});
    while (OleCall(scan, QStringLiteral("MoveNext")).toBool())
        types << OleGet(OleGet(scan, QStringLiteral("Current")), QStringLiteral("Type")).toString();
    // The circle, the two arcs and the whole ellipse.
    EXPECT_EQ(types, QStringList({QStringLiteral("15"), QStringLiteral("16"), QStringLiteral("16"), QStringLiteral("15")}));
    EXPECT_THROW(OleCall(OleGet(model, QStringLiteral("Attachments")), QStringLiteral("Item"), {1}), EOleError);
    Host->UstnState().AnnotationScale = 2.5;
    EXPECT_EQ(OleGet(model, QStringLiteral("AnnotationScaleFactor")).toDouble(), 2.5);

    // A text made from the fixture's text: its settings, out of the model, then added.
    const QString textHandle = HandleWhere([](const auto &e) { return IsType(e, cmeText); });
    const QVariant pattern = OleCall(model, QStringLiteral("GetElementByID"), {textHandle.toLongLong(nullptr, 16)});
    const QVariantMap origin{{QStringLiteral("X"), 0.0}, {QStringLiteral("Y"), 0.0}, {QStringLiteral("Z"), 0.0}};
    const QVariantMap identity{{QStringLiteral("RowX"), QVariantMap{{QStringLiteral("X"), 1.0}, {QStringLiteral("Y"), 0.0}, {QStringLiteral("Z"), 0.0}}},
                               {QStringLiteral("RowY"), QVariantMap{{QStringLiteral("X"), 0.0}, {QStringLiteral("Y"), 1.0}, {QStringLiteral("Z"), 0.0}}},
                               {QStringLiteral("RowZ"), QVariantMap{{QStringLiteral("X"), 0.0}, {QStringLiteral("Y"), 0.0}, {QStringLiteral("Z"), 1.0}}}};
    const QVariant sample = OleCall(app, QStringLiteral("CreateTextElement1"), {pattern, QStringLiteral("AAA"), origin, identity});
    const int count = Host->EntityHandles().size();
    EXPECT_EQ(OleGet(sample, QStringLiteral("ID")).toLongLong(), 0);
    EXPECT_EQ(OleGet(sample, QStringLiteral("Height")).toDouble(), 2.5);
    const QVariantMap range = OleGet(sample, QStringLiteral("Range")).toMap();
    const double low = range.value(QStringLiteral("Low")).toMap().value(QStringLiteral("Y")).toDouble();
    const double high = range.value(QStringLiteral("High")).toMap().value(QStringLiteral("Y")).toDouble();
    EXPECT_GT(high - low, 2.0);
    EXPECT_EQ(Host->EntityHandles().size(), count);
    EXPECT_THROW(OleCall(model, QStringLiteral("SelectElement"), {sample}), EOleError);
    OleCall(model, QStringLiteral("AddElement"), {sample});
    ASSERT_EQ(Host->EntityHandles().size(), count + 1);
    const QString added = Host->EntityHandles().constLast();
    EXPECT_EQ(OleGet(sample, QStringLiteral("ID")).toLongLong(), added.toLongLong(nullptr, 16));
    EXPECT_THROW(OleCall(model, QStringLiteral("AddElement"), {sample}), EOleError);
    // Replacing an element that is gone raises and changes nothing.
    OleCall(model, QStringLiteral("RemoveElement"), {sample});
    const QVariant square = OleCall(app, QStringLiteral("CreateShapeElement1"),
                                    {pattern, QVariantList{origin, QVariantMap{{QStringLiteral("X"), 1.0}, {QStringLiteral("Y"), 0.0}, {QStringLiteral("Z"), 0.0}},
                                                           QVariantMap{{QStringLiteral("X"), 1.0}, {QStringLiteral("Y"), 1.0}, {QStringLiteral("Z"), 0.0}}},
                                     0});
    EXPECT_THROW(OleCall(model, QStringLiteral("ReplaceElement"), {sample, square}), EOleError);
    EXPECT_EQ(Host->EntityHandles().size(), count);
    EXPECT_THROW(OleCall(app, QStringLiteral("CreateShapeElement1"), {pattern, QVariantList{origin, origin}, 0}), EOleError);

    // The odd trees are drawn in colour 2, the even ones by layer (Drzewa: 2 too); the circle is
    // by block: it takes the reference's colour; its layer 0 becomes the reference's layer.
    const QString tree = HandleWhere([](const auto &e) { return IsType(e, cmeSymbol); });
    const TCadHostUstnGeometry cell = CadHostUstnGeometryOf(*Host, Host->EntityByHandle(tree));
    EXPECT_EQ(cell.Type, 2);
    EXPECT_EQ(cell.CellName, QStringLiteral("DRZEWO"));
    ASSERT_EQ(cell.Components.size(), 2u);
    EXPECT_EQ(cell.Components[0].Type, 15);
    EXPECT_EQ(cell.Components[0].Level, QStringLiteral("Drzewa"));
    EXPECT_EQ(cell.Components[0].Color, AciToUstnColor(2));
    EXPECT_EQ(cell.Components[1].Level, QStringLiteral("Drzewa"));
    EXPECT_EQ(cell.Components[1].Color, AciToUstnColor(4));
}

} // namespace
