// CAD-model entities created as MicroStation elements in the host (platform 2, versions 8.11
// and 10.10), the saved drawing read by ezdxf: shapes, line strings, complex shapes and strings
// whose arcs keep their bulges, text nodes, scaled and turned cells, attribute links rewritten
// to the attribute texts, complex members with the complex's data, handles equal to the
// drawing's; and a host that refuses arcs, which gets a line string along them.
#include "CadHostTestSupport.h"
#include "../cadmodel/DxfTestSupport.h"

#include "CadModelImpl.h"
#include "CadModelImplCurves.h"
#include "CadPropertyCodes.h"
#include "CadUstnElements.h"
#include "Corvane.h"
#include "RvxGeometry.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <numbers>

namespace {

using namespace cadhosttest;

// What ezdxf reads of each model-space entity: kind, handle, layer, colour, vertices with bulges
// and closure, text, insertion point, scales and rotation, an ellipse's axes, ARVEX data.
const char *const UstnElemsHostScript = R"PY(
import json, sys
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
out = {"errors": [str(e.message) for e in auditor.errors], "entities": []}
for e in doc.modelspace():
    t = e.dxftype()
    item = {"type": t, "handle": e.dxf.handle, "layer": e.dxf.get("layer", "0"), "color": e.dxf.get("color", 256)}
    if t == "LWPOLYLINE":
        item["vertices"] = [[x, y, b] for x, y, _s, _e, b in e.get_points()]
        item["closed"] = bool(e.closed)
    elif t == "POLYLINE":
        item["vertices"] = [[v.dxf.location[0], v.dxf.location[1], v.dxf.get("bulge", 0.0)] for v in e.vertices]
        item["closed"] = bool(e.is_closed)
    elif t == "LINE":
        item["vertices"] = [[e.dxf.start[0], e.dxf.start[1], 0.0], [e.dxf.end[0], e.dxf.end[1], 0.0]]
        item["closed"] = False
    elif t == "TEXT":
        item["text"] = e.dxf.text
        item["justify"] = [e.dxf.get("halign", 0), e.dxf.get("valign", 0)]
        item["width"] = e.dxf.get("width", 1.0)
        # Where a justified text is placed: its alignment point; a left one: its insertion point.
        item["insert"] = list(e.dxf.align_point if item["justify"] != [0, 0] else e.dxf.insert)
    elif t == "MTEXT":
        item["text"] = e.plain_text()
        item["justify"] = [e.dxf.get("attachment_point", 1), 0]
        item["insert"] = list(e.dxf.insert)
    elif t == "INSERT":
        item["name"] = e.dxf.name
        item["insert"] = list(e.dxf.insert)
        item["scale"] = e.dxf.get("xscale", 1.0)
        item["rotation"] = e.dxf.get("rotation", 0.0)
    elif t == "ELLIPSE":
        item["center"] = list(e.dxf.center)
        item["major"] = list(e.dxf.major_axis)
        item["ratio"] = e.dxf.ratio
        item["start"] = list(e.start_point)
        item["end"] = list(e.end_point)
    if e.has_xdata("ARVEX"):
        item["xdata"] = [[code, str(v)] for code, v in e.get_xdata("ARVEX")]
    out["entities"].append(item)
json.dump(out, sys.stdout, ensure_ascii=False)
)PY";

struct TUstnElemsPeerEntity {
    QString Type, Handle, Layer, Text, Name;
    int Color = 0;
    std::vector<std::array<double, 3>> Vertices; // x, y, bulge
    bool Closed = false;
    std::array<double, 3> Insert{}, Major{};
    std::array<double, 3> Start{}, End{}; // an ellipse's end points as ezdxf computes them
    double Scale = 1, Rotation = 0, Ratio = 0;
    double Width = 1;             // a TEXT's width factor
    std::array<int, 2> Justify{}; // a TEXT's horizontal and vertical justification; an MTEXT's attachment point, 0
    QString XData; // the values joined by "|"
};

QHash<QString, TUstnElemsPeerEntity> UstnElemsReadPeer(TDocumentCadHost &aHost, const QString &aPath)
{
    aHost.SaveDrawing(aPath);
    const QJsonObject whole = dxftest::EzdxfScript(QString::fromUtf8(UstnElemsHostScript), {aPath});
    EXPECT_TRUE(whole.value(QStringLiteral("errors")).toArray().isEmpty());
    const auto triple = [](const QJsonValue &aValue) {
        const QJsonArray a = aValue.toArray();
        return std::array<double, 3>{a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble()};
    };
    QHash<QString, TUstnElemsPeerEntity> entities;
    for (const QJsonValue &value : whole.value(QStringLiteral("entities")).toArray()) {
        const QJsonObject o = value.toObject();
        TUstnElemsPeerEntity e;
        e.Type = o.value(QStringLiteral("type")).toString();
        e.Handle = o.value(QStringLiteral("handle")).toString().toUpper();
        e.Layer = o.value(QStringLiteral("layer")).toString();
        e.Color = o.value(QStringLiteral("color")).toInt();
        e.Text = o.value(QStringLiteral("text")).toString();
        e.Name = o.value(QStringLiteral("name")).toString();
        for (const QJsonValue &v : o.value(QStringLiteral("vertices")).toArray())
            e.Vertices.push_back(triple(v));
        e.Closed = o.value(QStringLiteral("closed")).toBool();
        if (o.contains(QStringLiteral("insert")))
            e.Insert = triple(o.value(QStringLiteral("insert")));
        if (o.contains(QStringLiteral("center")))
            e.Insert = triple(o.value(QStringLiteral("center")));
        if (o.contains(QStringLiteral("major")))
            e.Major = triple(o.value(QStringLiteral("major")));
        if (o.contains(QStringLiteral("start")))
            e.Start = triple(o.value(QStringLiteral("start")));
        if (o.contains(QStringLiteral("end")))
            e.End = triple(o.value(QStringLiteral("end")));
        e.Scale = o.value(QStringLiteral("scale")).toDouble(1);
        e.Rotation = o.value(QStringLiteral("rotation")).toDouble();
        e.Ratio = o.value(QStringLiteral("ratio")).toDouble();
        e.Width = o.value(QStringLiteral("width")).toDouble(1);
        const QJsonArray justify = o.value(QStringLiteral("justify")).toArray();
        e.Justify = {justify.at(0).toInt(), justify.at(1).toInt()};
        QStringList data;
        for (const QJsonValue &item : o.value(QStringLiteral("xdata")).toArray())
            data << item.toArray().at(1).toString();
        e.XData = data.join(QLatin1Char('|'));
        entities.insert(e.Handle, e);
    }
    return entities;
}

// The drawing's handle of an element id the link took as an entity's handle (decimal).
QString UstnElemsDrawingHandle(const QString &aElementId)
{
    bool ok = false;
    const qint64 id = aElementId.toLongLong(&ok);
    return ok ? QString::number(id, 16).toUpper() : QStringLiteral("<%1>").arg(aElementId);
}

class CadUstnElementsHostTest : public CadHostTest
{
protected:
    void StartHost(const char *aVersion, float aNumber)
    {
        UseColumn(THostColumn::UstnCom);
        Host->SetVersion(QLatin1String(aVersion));
        CadProductVersion = aNumber;
        // The design holds the cell the references name; its line is on layer 0, so that it shows
        // the reference's own symbology.
        const auto block = std::dynamic_pointer_cast<ICadModelBlock>(Host->Drawing()->Get_Blocks()->Add(QStringLiteral("SŁUP")));
        ASSERT_TRUE(block);
        auto line = std::make_shared<CmPolyarcEntity>();
        line->AppendVertex(0, 0, 0);
        line->AppendVertex(1, 0, 0);
        block->AddObj(line, true);
        Model = CmDocument::Create();
    }

    std::shared_ptr<ICadModelEntities> Entities() const { return Model->Get_ModelSpace(); }

    // A plain polyline (kind 2).
    std::shared_ptr<ICadModelPolylineEntity> Polyline(const TCadPoint3DArray &aPoints, bool aClosed, const QString &aData)
    {
        return Symbolised(Entities()->Add3DPoly(aPoints), aClosed, aData);
    }
    // A polyline with bulges (kind 23).
    std::shared_ptr<ICadModelPolyarcEntity> Bulged(const TCadPoint3DArray &aPoints, bool aClosed, const QString &aData)
    {
        return Symbolised(Entities()->AddPolyline(aPoints), aClosed, aData);
    }
    template <class T>
    std::shared_ptr<T> Symbolised(std::shared_ptr<T> polyline, bool aClosed, const QString &aData)
    {
        polyline->Set_Closed(aClosed);
        polyline->Set_LayerName(QStringLiteral("Działki"));
        polyline->Set_Color(3);
        polyline->Set_XDataString(aData);
        return polyline;
    }

    QString PeerPath() const { return TempFolder + QStringLiteral("/ustn-elements.dxf"); }

    std::shared_ptr<ICadModelDocument> Model;
};

TEST_F(CadUstnElementsHostTest, EntitiesBecomeElementsTheDrawingHolds)
{
    struct Version {
        const char *Text;
        float Number;
    } const versions[] = {{"08.11.09.357", 8.11f}, {"Version 10.10.00.00", 10.1f}};
    for (const Version &version : versions) {
        SCOPED_TRACE(version.Text);
        StartHost(version.Text, version.Number);
        auto shape = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, true, QStringLiteral("ID=1"));
        auto twoPoints = Polyline({{20, 0, 0}, {30, 0, 0}}, true, QStringLiteral("ID=2"));
        auto complexShape = Bulged({{40, 0, 0}, {50, 0, 0}, {50, 10, 0}, {40, 10, 0}}, true, QStringLiteral("ID=3"));
        complexShape->SetBulge(1, 0.5);
        complexShape->SetBulge(3, -0.25);
        auto complexString = Bulged({{60, 0, 0}, {70, 0, 0}, {70, 10, 0}}, false, QStringLiteral("ID=4"));
        complexString->SetBulge(0, 1);
        auto text = Entities()->AddText(QStringLiteral("pierwsza\r\ndruga"), TCadPoint3D{1, 50, 0}, 2.5);
        text->Set_XDataString(QStringLiteral("ID=5"));
        auto reference = Entities()->InsertBlock(TCadPoint3D{5, 60, 0}, QStringLiteral("SŁUP"), 2, 2, 2, std::numbers::pi / 6);
        reference->Set_Color(1);
        reference->Set_XDataString(QStringLiteral("NR=7;ID=6"));
        auto attribute = reference->GetAttributes()->AddText(QStringLiteral("7"), TCadPoint3D{5, 62, 0}, 1);
        attribute->Set_XDataString(QStringLiteral("AL=NR"));
        auto complex = std::make_shared<CmComplexEntity>();
        complex->Set_XDataString(QStringLiteral("ID=8"));
        auto first = complex->Get_Members()->AddPoint(TCadPoint3D{1, 70, 0});
        auto second = complex->Get_Members()->AddPoint(TCadPoint3D{2, 70, 0});
        Entities()->AddObj(complex, true);
        auto ellipse = std::make_shared<CmEllipseEntity>();
        Entities()->AddObj(ellipse, true);
        ellipse->Set_InsertionPoint(TCadPoint3D{1, 80, 0});
        ellipse->Set_MajorRadius(4);
        ellipse->Set_MinorRadius(2);
        ellipse->Set_Rotation(0); // major axis to the north
        ellipse->Set_XDataString(QStringLiteral("ID=9"));

        const TCadDrawCounts counts = CreateUstnElements(Entities());
        EXPECT_EQ(counts.Drawn, 8);
        EXPECT_EQ(counts.NotDrawn, 0);
        EXPECT_EQ(counts.Failed, 0);

        const QHash<QString, TUstnElemsPeerEntity> peer = UstnElemsReadPeer(*Host, PeerPath());
        const auto of = [&peer](const std::shared_ptr<ICadModelEntity> &aEntity) {
            const QString handle = UstnElemsDrawingHandle(aEntity->Get_Handle());
            EXPECT_TRUE(peer.contains(handle)) << handle.toStdString();
            return peer.value(handle);
        };

        // The shape: a closed polyline of its three vertices.
        const TUstnElemsPeerEntity s = of(shape);
        EXPECT_TRUE(s.Type.endsWith(QLatin1String("POLYLINE"))) << s.Type.toStdString();
        EXPECT_TRUE(s.Closed);
        EXPECT_EQ(s.Vertices.size(), 3u);
        EXPECT_EQ(s.Layer, QStringLiteral("Działki"));
        EXPECT_EQ(s.Color, UstnColorToAci(3));
        EXPECT_EQ(s.XData, QStringLiteral("ID=1"));

        // Two vertices closed: a line string of three points back to its start.
        const TUstnElemsPeerEntity t = of(twoPoints);
        EXPECT_FALSE(t.Closed);
        ASSERT_EQ(t.Vertices.size(), 3u);
        EXPECT_EQ(t.Vertices[2][0], 20);
        EXPECT_EQ(t.Vertices[2][1], 0);

        // The complexes keep every vertex and bulge: their arcs pass through the bulge mid points.
        for (const auto &[entity, closed] : {std::pair{complexShape, true}, std::pair{complexString, false}}) {
            const TUstnElemsPeerEntity c = of(entity);
            EXPECT_EQ(c.Type, QStringLiteral("LWPOLYLINE"));
            EXPECT_EQ(c.Closed, closed);
            ASSERT_EQ(int(c.Vertices.size()), entity->Get_VertexCount());
            for (int k = 0; k < entity->Get_VertexCount(); ++k) {
                EXPECT_NEAR(c.Vertices[size_t(k)][0], entity->Get_Vertex(k).X, 1e-9);
                EXPECT_NEAR(c.Vertices[size_t(k)][1], entity->Get_Vertex(k).Y, 1e-9);
                EXPECT_NEAR(c.Vertices[size_t(k)][2], entity->GetBulge(k), 1e-9) << k;
            }
        }
        EXPECT_EQ(of(complexShape).XData, QStringLiteral("ID=3"));

        const TUstnElemsPeerEntity node = of(text);
        EXPECT_EQ(node.Type, QStringLiteral("MTEXT"));
        EXPECT_EQ(node.Text, QStringLiteral("pierwsza\ndruga"));
        EXPECT_EQ(node.XData, QStringLiteral("ID=5"));

        const TUstnElemsPeerEntity cell = of(reference);
        EXPECT_EQ(cell.Type, QStringLiteral("INSERT"));
        EXPECT_EQ(cell.Name, QStringLiteral("SŁUP"));
        EXPECT_NEAR(cell.Scale, 2, 1e-9);
        EXPECT_NEAR(cell.Rotation, 30, 1e-9);
        EXPECT_NEAR(cell.Insert[0], 5, 1e-9);
        EXPECT_NEAR(cell.Insert[1], 60, 1e-9);
        EXPECT_EQ(cell.Color, UstnColorToAci(1));
        // The attribute is a text of its own, linked to the reference; the reference's link names it.
        const TUstnElemsPeerEntity label = of(attribute);
        EXPECT_EQ(label.Type, QStringLiteral("TEXT"));
        EXPECT_EQ(label.Text, QStringLiteral("7"));
        EXPECT_EQ(reference->Get_XDataString(), QStringLiteral("NR=$texthandle[%1,\"7\"];ID=6").arg(attribute->Get_Handle()));
        EXPECT_TRUE(cell.XData.contains(label.Handle, Qt::CaseInsensitive)) << cell.XData.toStdString();
        EXPECT_TRUE(label.XData.startsWith(QStringLiteral("LINK="))) << label.XData.toStdString();

        for (const auto &member : {first, second}) {
            const TUstnElemsPeerEntity m = of(member);
            EXPECT_EQ(m.XData, QStringLiteral("ID=8"));
            ASSERT_EQ(m.Vertices.size(), 2u);
            EXPECT_EQ(m.Vertices[0][0], m.Vertices[1][0]);
        }
        EXPECT_EQ(complex->Get_Handle(), first->Get_Handle());

        const TUstnElemsPeerEntity e = of(ellipse);
        EXPECT_EQ(e.Type, QStringLiteral("ELLIPSE"));
        EXPECT_NEAR(e.Major[0], 0, 1e-9);
        EXPECT_NEAR(e.Major[1], 4, 1e-9);
        EXPECT_NEAR(e.Ratio, 0.5, 1e-9);
        EXPECT_EQ(e.XData, QStringLiteral("ID=9"));
    }
}

// Texts are placed by the justification and widened by the width the link gives the active text
// style; a text node justifies its lines left top, as MicroStation's nodes do unless told
// otherwise (a multi-line text of the model hangs from its insertion point).
TEST_F(CadUstnElementsHostTest, TextsKeepTheirJustificationAndWidth)
{
    // The model's alignment codes and DXF's horizontal and vertical justification of each.
    const struct {
        int Alignment;
        std::array<int, 2> Justify;
    } cases[] = {{0, {0, 0}}, {1, {1, 0}}, {2, {2, 0}}, {6, {0, 3}}, {10, {1, 2}}, {11, {2, 2}}};
    for (const auto &[name, number] : {std::pair{"08.11.09.357", 8.11f}, std::pair{"Version 10.10.00.00", 10.1f}}) {
        SCOPED_TRACE(name);
        StartHost(name, number);
        std::vector<std::shared_ptr<ICadModelTextEntity>> texts;
        for (const auto &c : cases) {
            auto text = Entities()->AddText(QStringLiteral("Działka %1").arg(c.Alignment), TCadPoint3D{10.0 * c.Alignment, 5, 0}, 2);
            text->Set_Alignment(qint8(c.Alignment));
            text->Set_ScaleFactor(0.8);
            texts.push_back(text);
        }
        auto node = Entities()->AddText(QStringLiteral("pierwsza\r\ndruga"), TCadPoint3D{200, 5, 0}, 2);
        node->Set_Alignment(6);
        ASSERT_EQ(CreateUstnElements(Entities()).Drawn, int(std::size(cases)) + 1);

        const QHash<QString, TUstnElemsPeerEntity> peer = UstnElemsReadPeer(*Host, PeerPath());
        for (size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(cases[i].Alignment);
            const TUstnElemsPeerEntity t = peer.value(UstnElemsDrawingHandle(texts[i]->Get_Handle()));
            ASSERT_EQ(t.Type, QStringLiteral("TEXT"));
            EXPECT_EQ(t.Justify, cases[i].Justify);
            EXPECT_NEAR(t.Insert[0], 10.0 * cases[i].Alignment, 1e-9);
            EXPECT_NEAR(t.Insert[1], 5, 1e-9);
            EXPECT_NEAR(t.Width, 0.8, 1e-9);
        }
        const TUstnElemsPeerEntity n = peer.value(UstnElemsDrawingHandle(node->Get_Handle()));
        ASSERT_EQ(n.Type, QStringLiteral("MTEXT"));
        EXPECT_EQ(n.Justify[0], 1) << "top left";
        EXPECT_NEAR(n.Insert[0], 200, 1e-9);
        EXPECT_NEAR(n.Insert[1], 5, 1e-9);
    }
}

// Elliptic arcs become arc elements: the element the host made has the entity's centre, axes,
// rotation, start and span, so that it starts, passes and ends where the entity does; ezdxf
// finds the same end points in the saved drawing. The model keeps a counter-clockwise sweep
// negative: a positive one is the long way round.
TEST_F(CadUstnElementsHostTest, EllipticArcsBecomeArcElementsOfTheSameCurve)
{
    const double pi = std::numbers::pi;
    const struct {
        const char *Name;
        double Rotation, Start, Sweep;
        double Span; // counter-clockwise from the start
    } cases[] = {
        {"a short arc, the major axis turned east of north", pi / 6, 1, -0.5, 0.5},
        {"across parameter 0", 2, 5.5, -2, 2},
        {"a positive sweep: the long way round", 0, 0.5, 1, 2 * pi - 1},
        {"the major axis to the south-west", 5 * pi / 4, 3, -4, 4},
    };
    struct Version {
        const char *Text;
        float Number;
    } const versions[] = {{"08.11.09.357", 8.11f}, {"Version 10.10.00.00", 10.1f}};
    for (const Version &version : versions) {
        StartHost(version.Text, version.Number);
        std::vector<std::shared_ptr<CmEllipseEntity>> arcs;
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto &c = cases[i];
            auto arc = std::make_shared<CmEllipseEntity>();
            Entities()->AddObj(arc, true);
            arc->Set_InsertionPoint(TCadPoint3D{10.0 * double(i), 80, 0});
            arc->Set_MajorRadius(4);
            arc->Set_MinorRadius(1.5);
            arc->Set_Rotation(c.Rotation);
            arc->Set_StartAngle(c.Start);
            arc->Set_SweepAngle(c.Sweep);
            arc->Set_XDataString(QStringLiteral("ID=%1").arg(i));
            arcs.push_back(arc);
        }
        const TCadDrawCounts counts = CreateUstnElements(Entities());
        EXPECT_EQ(counts.Drawn, int(std::size(cases)));
        EXPECT_EQ(counts.Failed, 0);
        EXPECT_EQ(Host->Trace().filter(QStringLiteral("CreateArcElement2")).size(), qsizetype(std::size(cases)))
            << Host->Trace().join(QLatin1Char('\n')).toStdString();
        const QHash<QString, TUstnElemsPeerEntity> peer = UstnElemsReadPeer(*Host, PeerPath());

        const auto near = [](const TCadPoint3D &aGot, const TCadPoint3D &aWant, double aTolerance = 1e-9) {
            EXPECT_NEAR(aGot.X, aWant.X, aTolerance);
            EXPECT_NEAR(aGot.Y, aWant.Y, aTolerance);
        };
        const auto angle = [pi](double aGot, double aWant) {
            EXPECT_NEAR(std::remainder(aGot - aWant, 2 * pi), 0, 1e-12) << aGot << " for " << aWant;
        };
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto &c = cases[i];
            SCOPED_TRACE(std::string(version.Text) + ", " + c.Name);
            const std::shared_ptr<CmEllipseEntity> &arc = arcs[i];
            const QString handle = UstnElemsDrawingHandle(arc->Get_Handle());
            const auto made = std::dynamic_pointer_cast<CmEllipseEntity>(Host->EntityByHandle(handle));
            ASSERT_NE(made, nullptr) << handle.toStdString();
            near(made->Get_InsertionPoint(), arc->Get_InsertionPoint());
            EXPECT_NEAR(made->Get_MajorRadius(), 4, 1e-12);
            EXPECT_NEAR(made->Get_MinorRadius(), 1.5, 1e-12);
            angle(made->Get_Rotation(), c.Rotation);
            EXPECT_TRUE(made->IsPartial());
            double start = 0, span = 0;
            made->ParameterRange(start, span);
            angle(start, c.Start);
            EXPECT_NEAR(span, c.Span, 1e-12);
            // The same curve: its start, middle and end.
            near(made->GetStartPoint(), arc->GetStartPoint());
            near(made->PointAt(start + span / 2), arc->PointAt(c.Start + c.Span / 2));
            near(made->GetEndPoint(), arc->GetEndPoint());
            // The start on the major axis' side the rotation gives: parameter t lies at
            // a cos t along the axis (sin R, cos R) and b sin t to its left.
            const double a = 4 * std::cos(c.Start), b = 1.5 * std::sin(c.Start);
            near(made->GetStartPoint(), TCadPoint3D{10.0 * double(i) + a * std::sin(c.Rotation) - b * std::cos(c.Rotation),
                                                    80 + a * std::cos(c.Rotation) + b * std::sin(c.Rotation), 0});

            const TUstnElemsPeerEntity e = peer.value(handle);
            EXPECT_EQ(e.Type, QStringLiteral("ELLIPSE"));
            EXPECT_EQ(e.XData, QStringLiteral("ID=%1").arg(i));
            // The file keeps the axis and the parameters to its own precision.
            near(TCadPoint3D{e.Start[0], e.Start[1], 0}, arc->GetStartPoint(), 1e-6);
            near(TCadPoint3D{e.End[0], e.End[1], 0}, arc->GetEndPoint(), 1e-6);
        }
    }
}

// A host that refuses every arc: tried three times on 10.10, then a line string whose points lie
// on the arcs, every chord within 0.001 of its arc.
TEST_F(CadUstnElementsHostTest, RefusedArcsGiveALineStringAlongThem)
{
    StartHost("Version 10.10.00.00", 10.1f);
    Host->FailCall(QStringLiteral("Application.CreateArcElement3"), 0);
    auto polyline = Bulged({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, false, QStringLiteral("ID=1"));
    polyline->SetBulge(0, 0.4);
    polyline->SetBulge(1, -1);

    const TCadDrawCounts counts = CreateUstnElements(Entities());

    EXPECT_EQ(counts.Drawn, 1);
    EXPECT_EQ(Host->Trace().filter(QRegularExpression(QStringLiteral("CreateArcElement3.*!failed"))).size(), 3);
    const QHash<QString, TUstnElemsPeerEntity> peer = UstnElemsReadPeer(*Host, PeerPath());
    ASSERT_TRUE(peer.contains(UstnElemsDrawingHandle(polyline->Get_Handle())));
    const TUstnElemsPeerEntity line = peer.value(UstnElemsDrawingHandle(polyline->Get_Handle()));
    EXPECT_EQ(line.XData, QStringLiteral("ID=1"));
    ASSERT_GT(line.Vertices.size(), 6u);
    // Each point on its segment's arc (the drawing keeps 8 decimals); each chord's middle within
    // 0.001 of it.
    double xc[2], yc[2], radius[2], sweep[2], start[2];
    BulgeToArc(0, 0, 10, 0, 0.4, xc[0], yc[0], radius[0], sweep[0], start[0]);
    BulgeToArc(10, 0, 10, 10, -1, xc[1], yc[1], radius[1], sweep[1], start[1]);
    size_t corner = line.Vertices.size();
    for (size_t k = 0; k < line.Vertices.size(); ++k) {
        EXPECT_EQ(line.Vertices[k][2], 0) << "no bulges";
        if (line.Vertices[k][0] == 10 && line.Vertices[k][1] == 0)
            corner = k;
    }
    ASSERT_LT(corner, line.Vertices.size());
    for (size_t k = 0; k < line.Vertices.size(); ++k) {
        const int arc = k < corner ? 0 : k > corner ? 1 : -1;
        const double x = line.Vertices[k][0], y = line.Vertices[k][1];
        if (arc >= 0) {
            EXPECT_NEAR(std::hypot(x - xc[arc], y - yc[arc]), radius[arc], 1e-8) << k;
        }
        if (k > 0) {
            const int chordArc = k <= corner ? 0 : 1;
            const double mx = (x + line.Vertices[k - 1][0]) / 2, my = (y + line.Vertices[k - 1][1]) / 2;
            EXPECT_LE(radius[chordArc] - std::hypot(mx - xc[chordArc], my - yc[chordArc]), 0.001 + 1e-8) << k;
        }
    }
}

} // namespace
