// Arcs to polylines played on the CAD host for AutoCAD (12), IntelliCAD (21) and MicroStation V8
// (2): the host's drawing is read, the new polylines are drawn into it and the sources replaced,
// deleted or kept; the drawing is then saved and read back with ezdxf, which must find the arcs
// and circles gone (or kept) and polylines whose vertices lie on the old curves with every chord
// within the sagitta.
#include "ArcsToPolylines.h"
#include "CadHostTestSupport.h"
#include "CadModelIntf.h"
#include "Corvane.h"
#include "../cadmodel/DxfTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace cadhosttest;

namespace {

// Per model-space entity: its kind, layer and, for polylines, the 2D vertices with their bulges.
const char *const ArcsHostEzdxf = R"PY(
import json, sys
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = []
for e in doc.modelspace():
    item = {"type": e.dxftype(), "layer": e.dxf.layer, "points": [], "bulges": []}
    if e.dxftype() == "LWPOLYLINE":
        item["points"] = [[p[0], p[1]] for p in e.get_points("xy")]
        item["bulges"] = [p[2] for p in e.get_points("xyb")]
        item["closed"] = bool(e.closed)
    elif e.dxftype() == "POLYLINE":
        item["points"] = [[v.dxf.location[0], v.dxf.location[1]] for v in e.vertices]
        item["bulges"] = [v.dxf.get("bulge", 0.0) for v in e.vertices]
        item["closed"] = bool(e.is_closed)
    elif e.dxftype() == "LINE":
        item["points"] = [[e.dxf.start[0], e.dxf.start[1]], [e.dxf.end[0], e.dxf.end[1]]]
    out.append(item)
json.dump({"entities": out}, sys.stdout)
)PY";

class ArcsToPolylinesHostTest : public CadHostTest
{
protected:
    // The column's host with a circle (r 10 about (100, 100), layer "granice"), an arc (r 20 about
    // (200, 100) from 0° to 90°, layer "luki") and a polyline of straights (layer "proste").
    void UseArcsHost(THostColumn aColumn)
    {
        UseColumn(aColumn);
        const auto space = Host->Drawing()->Get_ModelSpace();
        const auto circle = space->AddCircle(TCadPoint3D{100, 100, 0}, 10.0);
        circle->Set_LayerName(QStringLiteral("granice"));
        circle->Set_Handle(QStringLiteral("FFF0"));
        const auto arc = space->AddArc(TCadPoint3D{200, 100, 0}, 20.0, 0.0, std::numbers::pi / 2);
        arc->Set_LayerName(QStringLiteral("luki"));
        arc->Set_Handle(QStringLiteral("FFF1"));
        const auto straights = space->AddPolyline({TCadPoint3D{0, 0, 0}, TCadPoint3D{50, 0, 0}, TCadPoint3D{50, 30, 0}});
        straights->Set_LayerName(QStringLiteral("proste"));
        straights->Set_Handle(QStringLiteral("FFF2"));
    }
    QJsonArray SavedEntities()
    {
        const QString path = TempFolder + QStringLiteral("arcs.dxf");
        Host->SaveDrawing(path);
        const QJsonArray entities =
            dxftest::EzdxfScript(QString::fromUtf8(ArcsHostEzdxf), {path}).value(QStringLiteral("entities")).toArray();
        QFile::remove(path);
        return entities;
    }
    static int CountOf(const QJsonArray &aEntities, const QString &aType)
    {
        int n = 0;
        for (const QJsonValue &e : aEntities)
            n += e.toObject().value(QStringLiteral("type")).toString() == aType ? 1 : 0;
        return n;
    }
    // The polylines on a layer, as ezdxf read them.
    static std::vector<QJsonObject> PolylinesOn(const QJsonArray &aEntities, const QString &aLayer)
    {
        std::vector<QJsonObject> found;
        for (const QJsonValue &e : aEntities) {
            const QJsonObject o = e.toObject();
            const QString type = o.value(QStringLiteral("type")).toString();
            if ((type == QLatin1String("LWPOLYLINE") || type == QLatin1String("POLYLINE")) &&
                o.value(QStringLiteral("layer")).toString() == aLayer)
                found.push_back(o);
        }
        return found;
    }
    // Every vertex on the circle about (cx, cy) of radius r, no bulge left, every chord within
    // the sagitta.
    static void ExpectChords(const QJsonObject &aPolyline, double cx, double cy, double r, double aSagitta)
    {
        const QJsonArray points = aPolyline.value(QStringLiteral("points")).toArray();
        ASSERT_GT(points.size(), 4);
        for (const QJsonValue &b : aPolyline.value(QStringLiteral("bulges")).toArray())
            EXPECT_EQ(b.toDouble(), 0.0);
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QJsonArray a = points.at(i).toArray();
            EXPECT_NEAR(std::hypot(a.at(0).toDouble() - cx, a.at(1).toDouble() - cy), r, 1e-6);
            if (i + 1 == points.size())
                break;
            const QJsonArray b = points.at(i + 1).toArray();
            const double half = std::hypot(b.at(0).toDouble() - a.at(0).toDouble(), b.at(1).toDouble() - a.at(1).toDouble()) / 2;
            EXPECT_LE(r - std::sqrt(r * r - half * half), aSagitta + 1e-9);
        }
    }
};

} // namespace

TEST_F(ArcsToPolylinesHostTest, CurvesBecomePolylinesInTheHostDrawing)
{
    struct TArcsHostCase {
        THostColumn Column;
        int Mode;
    };
    const TArcsHostCase cases[] = {
        {THostColumn::Acad, atpReplace}, {THostColumn::Icad, atpReplace}, {THostColumn::UstnCom, atpReplace},
        {THostColumn::Acad, atpDelete},  {THostColumn::Icad, atpKeep},    {THostColumn::UstnCom, atpKeep},
    };
    for (const TArcsHostCase &c : cases) {
        SCOPED_TRACE(std::string(HostColumnName(c.Column)) + " mode " + std::to_string(c.Mode));
        UseArcsHost(c.Column);
        EXPECT_EQ(ConvertArcsToPolylines(false, false, c.Mode, 0.05), 2);
        const QJsonArray saved = SavedEntities();
        const int sources = c.Mode == atpKeep ? 1 : 0;
        EXPECT_EQ(CountOf(saved, QStringLiteral("CIRCLE")), sources);
        EXPECT_EQ(CountOf(saved, QStringLiteral("ARC")), sources);
        EXPECT_EQ(PolylinesOn(saved, QStringLiteral("proste")).size(), 1u) << "straights are no curves";
        // The new polylines on their sources' layers.
        const std::vector<QJsonObject> ring = PolylinesOn(saved, QStringLiteral("granice"));
        ASSERT_EQ(ring.size(), 1u);
        ExpectChords(ring.front(), 100, 100, 10, 0.05);
        const std::vector<QJsonObject> arc = PolylinesOn(saved, QStringLiteral("luki"));
        ASSERT_EQ(arc.size(), 1u);
        ExpectChords(arc.front(), 200, 100, 20, 0.05);
        // The arc's polyline runs from 0° to 90°.
        const QJsonArray points = arc.front().value(QStringLiteral("points")).toArray();
        const QJsonArray first = points.first().toArray(), last = points.last().toArray();
        EXPECT_NEAR(first.at(0).toDouble(), 220, 1e-6);
        EXPECT_NEAR(first.at(1).toDouble(), 100, 1e-6);
        EXPECT_NEAR(last.at(0).toDouble(), 200, 1e-6);
        EXPECT_NEAR(last.at(1).toDouble(), 120, 1e-6);
        EXPECT_EQ(LeftFiles(), QStringList()) << LeftFiles().join(u' ').toStdString();
    }
}

// A new polyline the drawing did not take leaves every source in place, in each mode that would
// remove them: its source is never deleted with nothing in its place, and no handle the drawing
// did not give back is deleted or linked to.
TEST_F(ArcsToPolylinesHostTest, SourcesStayWhenANewPolylineDoesNotReachTheDrawing)
{
    struct TArcsFailCase {
        THostColumn Column;
        int Mode;
        // The circle's polyline fails on every road the link tries: the automation call, then the
        // typed commands (the run's first on 21; the second on 12, after the read).
        std::map<QString, std::set<int>> Fails;
    };
    const TArcsFailCase cases[] = {
        {THostColumn::Acad, atpReplace, {{QStringLiteral("ModelSpace.AddPolyLine"), {1}}, {QStringLiteral("Document.SendCommand"), {2}}}},
        {THostColumn::Icad,
         atpDelete,
         {{QStringLiteral("ModelSpace.AddPolyLine"), {1}},
          {QStringLiteral("Application.RunCommand"), {1}},
          {QStringLiteral("Document.SendCommand"), {1}}}},
        {THostColumn::UstnCom, atpReplace, {{QStringLiteral("Model.CopyElement"), {1}}}},
    };
    for (const TArcsFailCase &c : cases) {
        SCOPED_TRACE(std::string(HostColumnName(c.Column)) + " mode " + std::to_string(c.Mode));
        UseArcsHost(c.Column);
        FailCalls(c.Fails);
        ConvertArcsToPolylines(false, false, c.Mode, 0.05);
        const QJsonArray saved = SavedEntities();
        EXPECT_EQ(CountOf(saved, QStringLiteral("CIRCLE")), 1) << Trace(true).join(u'\n').toStdString();
        EXPECT_EQ(CountOf(saved, QStringLiteral("ARC")), 1);
        EXPECT_EQ(PolylinesOn(saved, QStringLiteral("proste")).size(), 1u);
        // The circle's polyline is not in the drawing; the arc's is (drawn before the merge
        // stopped on 2, after the failure on 12 and 21).
        EXPECT_TRUE(PolylinesOn(saved, QStringLiteral("granice")).empty());
        EXPECT_EQ(LeftFiles(), QStringList()) << LeftFiles().join(u' ').toStdString();
    }
}
