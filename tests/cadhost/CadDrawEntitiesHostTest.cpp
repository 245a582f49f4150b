// A small collection of CAD-model entities drawn one by one into the host with the link's drawing
// commands, the host's drawing saved and read with python3-ezdxf: each entity lies at its own
// place, carries the handle of its object in the drawing, and its ARVEX data is on that object. A
// command the host fails leaves its entity's handle and data as they were.
#include "CadActiveProps.h"
#include "CadBlocks.h"
#include "CadDrawEntities.h"
#include "CadHostTestSupport.h"
#include "CadModelImpl.h"
#include "CadModelImplCurves.h"
#include "../cadmodel/DxfTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <cmath>
#include <numbers>

using namespace cadhosttest;

namespace {

constexpr double DrawEntsHostPi = std::numbers::pi;

// Every model-space entity of the saved drawing: kind, handle, layer, colour, its points in world
// coordinates (start and end points of arcs and elliptical arcs as ezdxf computes them), texts,
// the references' names and the ARVEX strings joined as the link wrote them.
const char *const DrawEntsDumpScript = R"(
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
def xyz(p):
    return [float(p[0]), float(p[1]), float(p[2]) if len(p) > 2 else 0.0]
out = []
for e in doc.modelspace():
    t = e.dxftype()
    d = {'type': t, 'handle': e.dxf.handle.upper(), 'layer': e.dxf.get('layer', '0'), 'color': e.dxf.get('color', 256)}
    if t == 'LWPOLYLINE':
        d['points'] = [[p[0], p[1], 0.0] for p in e.get_points('xy')]
        d['bulges'] = [p[4] for p in e.get_points('xyseb')]
        d['closed'] = bool(e.closed)
    elif t == 'POLYLINE':
        d['points'] = [xyz(v.dxf.location) for v in e.vertices]
        d['bulges'] = [v.dxf.get('bulge', 0.0) for v in e.vertices]
        d['closed'] = bool(e.is_closed)
    elif t == 'MLINE':
        d['points'] = [xyz(v.location) for v in e.vertices]
        d['closed'] = bool(e.is_closed)
    elif t == 'LINE':
        d['points'] = [xyz(e.dxf.start), xyz(e.dxf.end)]
    elif t == 'POINT':
        d['insert'] = xyz(e.dxf.location)
    elif t == 'CIRCLE':
        d['center'] = xyz(e.dxf.center)
        d['radius'] = e.dxf.radius
    elif t == 'ARC':
        d['center'] = xyz(e.dxf.center)
        d['radius'] = e.dxf.radius
        d['start'] = xyz(e.start_point)
        d['end'] = xyz(e.end_point)
    elif t == 'ELLIPSE':
        d['center'] = xyz(e.dxf.center)
        d['radius'] = e.dxf.major_axis.magnitude
        d['ratio'] = e.dxf.ratio
        d['start'] = xyz(e.start_point)
        d['end'] = xyz(e.end_point)
        d['whole'] = abs(abs(e.dxf.end_param - e.dxf.start_param) - 6.283185307179586) < 1e-9
    elif t == 'TEXT':
        d['insert'] = xyz(e.dxf.insert)
        d['text'] = e.dxf.text
    elif t == 'MTEXT':
        d['insert'] = xyz(e.dxf.insert)
        d['text'] = e.text
    elif t == 'INSERT':
        d['insert'] = xyz(e.dxf.insert)
        d['name'] = e.dxf.name
        d['attribs'] = [[a.dxf.tag, a.dxf.text, a.dxf.handle.upper()] for a in e.attribs]
    if e.has_xdata('ARVEX'):
        d['xdata'] = ''.join(str(v) for code, v in e.get_xdata('ARVEX') if code in (1000, 1005))
    out.append(d)
print(json.dumps({'entities': out}, ensure_ascii=False))
)";

TCadPoint3D DrawEntsHostP(double x, double y, double z = 0)
{
    return TCadPoint3D{x, y, z};
}

// A key missing from the dump gives an empty array, and reading past its end gives undefined
// values that turn into 0. A missing point therefore comes out as (0, 0, 0) and fails the
// comparison with the fixture's far-off coordinates instead of stopping the test.
TCadPoint3D DrawEntsHostPoint(const QJsonValue &aValue)
{
    const QJsonArray a = aValue.toArray();
    return {a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble()};
}

// Each test picks a host with Use, fills Ms, runs DrawEntitiesByCommands and then reads the result
// back through SavedByHandle. Expectations come from the model entities themselves after drawing,
// because drawing may change their handles and data.
class CadDrawEntitiesHostTest : public CadHostTest
{
protected:
    // The block folder is not a member of the fixture, so it would outlive the test and still
    // point into this test's temporary folder. It is cleared before the base class does its own
    // teardown.
    void TearDown() override
    {
        CadBlockFolder.clear();
        CadHostTest::TearDown();
    }

    // Must come first in a test, and before WriteTreeBlock: it empties the block folder, so
    // calling it afterwards would lose the path to TREE.
    void Use(THostColumn aColumn)
    {
        UseColumn(aColumn);
        CadBlockFolder.clear();
        CadActiveAngle = 0;
        // This has to be the same application name the dump script looks for. Under another name
        // the script would write no 'xdata' key and the data comparisons would see an empty
        // string.
        CadXdataAppId = QStringLiteral("ARVEX");
    }

    // A block file written by another program: block TREE holds a circle and an attribute WYS.
    void WriteTreeBlock()
    {
        // The trailing slash is needed, since file names are simply appended to the folder string.
        const QString folder = TempFolder + QStringLiteral("bloki/");
        // The folder must exist before the script runs, because saving from ezdxf does not create
        // missing folders.
        QDir().mkpath(folder);
        dxftest::EzdxfScript(QStringLiteral(R"(
import sys, json, ezdxf
doc = ezdxf.new('R2000')
msp = doc.modelspace()
msp.add_circle((0, 0), 0.5)
msp.add_attdef('WYS', (0.6, 0), dxfattribs={'height': 0.5})
doc.saveas(sys.argv[1])
print(json.dumps({}))
)"),
                             {folder + QStringLiteral("TREE.DXF")});
        // The file name without its extension is the name the fixture passes to InsertBlock, and
        // the folder is set here so that the block can be found by that name.
        CadBlockFolder = folder;
    }

    // Saves the host's drawing and indexes its model-space entities by handle. Keys are upper
    // case, as the script writes them. A hash has no order, so a caller that does not know the new
    // handles passes aOrder to get the entities in the order ezdxf lists them.
    QHash<QString, QJsonObject> SavedByHandle(QList<QJsonObject> *aOrder = nullptr)
    {
        const QString saved = TempFolder + QStringLiteral("drawn.dxf");
        Host->SaveDrawing(saved);
        const QJsonArray entities =
            dxftest::EzdxfScript(QLatin1String(DrawEntsDumpScript), {saved}).value(QStringLiteral("entities")).toArray();
        QHash<QString, QJsonObject> byHandle;
        for (const QJsonValue &v : entities) {
            // An equal handle would replace the earlier entry here while aOrder keeps both, so the
            // size of the hash is the number of distinct handles.
            byHandle.insert(v.toObject().value(QStringLiteral("handle")).toString(), v.toObject());
            if (aOrder)
                aOrder->append(v.toObject());
        }
        return byHandle;
    }

    // Must stay declared before Ms: members are initialised in declaration order and Ms is taken
    // from this document.
    std::shared_ptr<CmDocument> Doc = CmDocument::Create();
    std::shared_ptr<ICadModelEntities> Ms = Doc->Get_ModelSpace();
};

// The fixture collection; every entity carries "ID=n" and the DXF handle "Dn".
struct TDrawEntsFixture {
    std::shared_ptr<ICadModelPolylineEntity> Open, Closed;
    std::shared_ptr<ICadModelPolyarcEntity> Bulged;
    // Attribute is not an entity of model space; it belongs to the attribute collection of Block.
    std::shared_ptr<ICadModelTextEntity> Text, Masked, Attribute;
    std::shared_ptr<ICadModelSymbolEntity> Block;
    std::shared_ptr<ICadModelCircleEntity> Circle;
    std::shared_ptr<ICadModelArcEntity> Arc, ClockwiseArc;
    std::shared_ptr<ICadModelEllipseEntity> Ellipse;
    std::shared_ptr<ICadModelInsertionPointEntity> Point;
    // Held by its concrete class because the fixture builds it directly and adds it to the
    // collection, unlike the others, which come from the collection's Add methods.
    std::shared_ptr<CmComplexEntity> Complex;
    std::shared_ptr<ICadModelCircleEntity> MemberCircle;
    std::shared_ptr<ICadModelPolylineEntity> MemberLine;
};

TDrawEntsFixture DrawEntsMakeFixture(ICadModelEntities &aMs, const std::shared_ptr<ICadModelEntities> &aMsPtr)
{
    TDrawEntsFixture f;
    int id = 0;
    // The counter is captured by reference so that each call moves it on. The leading D of the
    // handle is what the tests later use to tell an old handle from one given by the host.
    const auto mark = [&id](ICadModelEntity &e) {
        ++id;
        e.Set_Handle(QStringLiteral("D%1").arg(id));
        e.Set_XDataString(QStringLiteral("ID=%1").arg(id));
        e.Set_LayerName(QStringLiteral("WARSTWA"));
        // Keeps the colour within 1 to 7: entity 1 gets 2, entity 6 gets 7 and entity 7 wraps
        // round to 1.
        e.Set_Color(qint16(id % 7 + 1));
    };
    // Coordinates of this size expose lost precision. Doubles near 7450000 are about 1e-9 apart,
    // well inside the 1e-6 tolerance, while single-precision values are 0.5 apart and would fail
    // for an easting such as e0 + 91.2.
    const double e0 = 7450000, n0 = 5580000;
    f.Open = aMs.Add3DPoly(TCadPoint3DArray{DrawEntsHostP(e0, n0), DrawEntsHostP(e0 + 10, n0 + 5),
                                            DrawEntsHostP(e0 + 20, n0 - 3)});
    mark(*f.Open);
    f.Closed = aMs.Add3DPoly(TCadPoint3DArray{DrawEntsHostP(e0 + 30, n0), DrawEntsHostP(e0 + 40, n0),
                                              DrawEntsHostP(e0 + 40, n0 + 10), DrawEntsHostP(e0 + 30, n0 + 10)});
    // The four corners are given without repeating the first, so the last side exists only through
    // this flag.
    f.Closed->Set_Closed(true);
    mark(*f.Closed);
    f.Bulged = aMs.AddPolyline(TCadPoint3DArray{DrawEntsHostP(e0 + 50, n0), DrawEntsHostP(e0 + 60, n0),
                                                DrawEntsHostP(e0 + 60, n0 + 8)});
    // A bulge is the tangent of a quarter of the arc's angle, so 0.5 means about 106 degrees. On
    // this first segment, 10 long, the arc rises 0.5 * 10 / 2 = 2.5 above the chord.
    f.Bulged->SetBulge(0, 0.5);
    mark(*f.Bulged);
    f.Text = aMs.AddText(QStringLiteral("Łąka 1"), DrawEntsHostP(e0 + 70, n0 + 2), 2.5);
    f.Text->Set_Rotation(DrawEntsHostPi / 6);
    mark(*f.Text);
    f.Masked = aMs.AddText(QStringLiteral("maska"), DrawEntsHostP(e0 + 80, n0 + 4), 2);
    f.Masked->Set_Mask(true);
    mark(*f.Masked);
    f.Block = aMs.InsertBlock(DrawEntsHostP(e0 + 90, n0 + 6), QStringLiteral("TREE"), 2, 2, 2, 0);
    mark(*f.Block);
    // Has to follow mark, which would otherwise overwrite it with plain "ID=6". The value 12.50 is
    // deliberately written differently from the attribute's text 12.5, so the test can see which
    // of the two ends up in the link.
    f.Block->Set_XDataString(QStringLiteral("H=12.50;ID=6"));
    f.Attribute = f.Block->GetAttributes()->AddText(QStringLiteral("12.5"), DrawEntsHostP(e0 + 91.2, n0 + 6), 1);
    f.Attribute->Set_Handle(QStringLiteral("DA"));
    // AT names the block's attribute WYS and AL names the key H in the block's data; this is the
    // pair from which the expected link between key and text follows.
    f.Attribute->Set_XDataString(QStringLiteral("AT=WYS;AL=H"));
    f.Circle = aMs.AddCircle(DrawEntsHostP(e0 + 100, n0 + 5), 3);
    mark(*f.Circle);
    f.Arc = aMs.AddArc(DrawEntsHostP(e0 + 110, n0 + 5), 4, 30 * DrawEntsHostPi / 180, 130 * DrawEntsHostPi / 180);
    mark(*f.Arc);
    f.ClockwiseArc = aMs.AddArc(DrawEntsHostP(e0 + 120, n0 + 5), 4, DrawEntsHostPi / 2, 0);
    // The negative sweep makes the arc run clockwise through 60 degrees, from 90 down to 30. Its
    // start is then (e0 + 120, n0 + 9) and its end about (e0 + 123.46, n0 + 7).
    f.ClockwiseArc->Set_SweepAngle(-DrawEntsHostPi / 3);
    mark(*f.ClockwiseArc);
    // X and Y of the second point are the half-axes: the test expects a major axis of 6 and a
    // ratio of 2.5 / 6, about 0.417.
    f.Ellipse = aMs.AddEllipse(DrawEntsHostP(e0 + 130, n0 + 5), DrawEntsHostP(6, 2.5, DrawEntsHostPi / 5),
                               DrawEntsHostP(0.3, 1.7, 1), 0, 0);
    mark(*f.Ellipse);
    f.Point = aMs.AddPoint(DrawEntsHostP(e0 + 140, n0 + 5, 0));
    mark(*f.Point);
    f.Complex = std::make_shared<CmComplexEntity>();
    aMsPtr->AddObj(f.Complex, true);
    f.MemberLine = f.Complex->Get_Members()->Add3DPoly(
        TCadPoint3DArray{DrawEntsHostP(e0 + 150, n0), DrawEntsHostP(e0 + 155, n0 + 5)});
    mark(*f.MemberLine);
    // The circle must remain the last member added, since the test expects the complex to take
    // over the handle of exactly this member.
    f.MemberCircle = f.Complex->Get_Members()->AddCircle(DrawEntsHostP(e0 + 155, n0 + 5), 1);
    mark(*f.MemberCircle);
    mark(*f.Complex);
    return f;
}

// Compares X and Y only; the height is left out of the check.
void DrawEntsExpectAt(const QJsonObject &aSeen, const QString &aKey, const TCadPoint3D &aExpected, const char *aWhat)
{
    const TCadPoint3D p = DrawEntsHostPoint(aSeen.value(aKey));
    EXPECT_NEAR(p.X, aExpected.X, 1e-6) << aWhat << " " << aKey.toStdString();
    EXPECT_NEAR(p.Y, aExpected.Y, 1e-6) << aWhat << " " << aKey.toStdString();
}

void DrawEntsExpectVertices(const QJsonObject &aSeen, ICadModelVertexListEntity &aLine, const char *aWhat)
{
    const QJsonArray points = aSeen.value(QStringLiteral("points")).toArray();
    // Stops this helper before the loop when the counts differ, so no index runs past the shorter
    // list. A fatal assertion leaves only the function it stands in, and it needs that function to
    // return void.
    ASSERT_EQ(points.size(), aLine.Get_VertexCount()) << aWhat;
    for (int i = 0; i < aLine.Get_VertexCount(); ++i) {
        const TCadPoint3D p = DrawEntsHostPoint(points.at(i));
        EXPECT_NEAR(p.X, aLine.Get_Vertex(i).X, 1e-6) << aWhat << " vertex " << i;
        EXPECT_NEAR(p.Y, aLine.Get_Vertex(i).Y, 1e-6) << aWhat << " vertex " << i;
    }
}

TEST_F(CadDrawEntitiesHostTest, EntitiesLieAtTheirPlacesWithTheirHandlesAndData)
{
    // Both hosts go through the same expectations. The document is shared by the two passes, so
    // the collection is emptied and refilled each time; otherwise the second pass would start with
    // entities that already carry the first host's handles.
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        Use(column);
        WriteTreeBlock();
        Ms->Clear();
        const TDrawEntsFixture f = DrawEntsMakeFixture(*Ms, Ms);

        const TCadDrawCounts counts = DrawEntitiesByCommands(Ms);
        // The complex counts as one entity here; its two members sit in its own collection and add
        // nothing to the model-space count.
        EXPECT_EQ(counts.Drawn, Ms->Get_Count());
        EXPECT_EQ(counts.NotDrawn, 0);
        EXPECT_EQ(counts.Failed, 0);

        // Taken once after all drawing is done; the lookups below use the handles the entities
        // hold by now.
        const QHash<QString, QJsonObject> seen = SavedByHandle();
        // Each entity stands in the drawing under its new handle and carries its own data there.
        const auto check = [&seen](ICadModelEntity &e, const char *aWhat) -> QJsonObject {
            const QString handle = e.Get_Handle();
            EXPECT_FALSE(handle.startsWith(QLatin1Char('D'))) << aWhat << " kept its DXF handle";
            // Upper case to match the keys written by the script. An unknown handle gives an empty
            // object, which is still returned, so the checks that follow report failures rather
            // than stop.
            const QJsonObject object = seen.value(handle.toUpper());
            EXPECT_FALSE(object.isEmpty()) << aWhat << " has no object " << handle.toStdString();
            // Compared with the entity's present string, not the one the fixture set, because
            // drawing rewrites the block's data.
            EXPECT_EQ(object.value(QStringLiteral("xdata")).toString(), e.Get_XDataString()) << aWhat;
            EXPECT_EQ(object.value(QStringLiteral("layer")).toString(), e.Get_LayerName()) << aWhat;
            return object;
        };
        DrawEntsExpectVertices(check(*f.Open, "open polyline"), *f.Open, "open polyline");
        const QJsonObject closed = check(*f.Closed, "closed polyline");
        DrawEntsExpectVertices(closed, *f.Closed, "closed polyline");
        EXPECT_TRUE(closed.value(QStringLiteral("closed")).toBool());
        const QJsonObject bulged = check(*f.Bulged, "bulge polyline");
        DrawEntsExpectVertices(bulged, *f.Bulged, "bulge polyline");
        EXPECT_NEAR(bulged.value(QStringLiteral("bulges")).toArray().at(0).toDouble(), 0.5, 1e-9);
        DrawEntsExpectAt(check(*f.Text, "text"), QStringLiteral("insert"), f.Text->Get_InsertionPoint(), "text");
        const QJsonObject masked = check(*f.Masked, "masked text");
        EXPECT_EQ(masked.value(QStringLiteral("text")).toString(), QStringLiteral("maska"));
        DrawEntsExpectAt(check(*f.Circle, "circle"), QStringLiteral("center"), f.Circle->Get_InsertionPoint(), "circle");
        for (const auto &[arc, what] : {std::pair{f.Arc, "arc"}, std::pair{f.ClockwiseArc, "clockwise arc"}}) {
            const QJsonObject a = check(*arc, what);
            // Ends compared as a set: a clockwise arc is drawn as its counter-clockwise twin.
            const TCadPoint3D s = arc->GetStartPoint(), e = arc->GetEndPoint();
            const TCadPoint3D seenStart = DrawEntsHostPoint(a.value(QStringLiteral("start")));
            // For the clockwise arc the drawing starts at the model's end, about (e0 + 123.46, n0
            // + 7), so same is false and the two expected points are swapped. If neither end
            // matches, the swapped comparison fails and reports it.
            const bool same = std::hypot(seenStart.X - s.X, seenStart.Y - s.Y) < 1e-6;
            DrawEntsExpectAt(a, QStringLiteral("start"), same ? s : e, what);
            DrawEntsExpectAt(a, QStringLiteral("end"), same ? e : s, what);
        }
        const QJsonObject ellipse = check(*f.Ellipse, "ellipse");
        EXPECT_NEAR(ellipse.value(QStringLiteral("radius")).toDouble(), 6, 1e-9);
        EXPECT_NEAR(ellipse.value(QStringLiteral("ratio")).toDouble(), 2.5 / 6, 1e-9);
        DrawEntsExpectAt(ellipse, QStringLiteral("center"), f.Ellipse->Get_InsertionPoint(), "ellipse");
        // The model's arc runs from its start point backwards to its end point: counter-clockwise
        // in the drawing from the end point to the start point.
        DrawEntsExpectAt(ellipse, QStringLiteral("start"), f.Ellipse->GetStartPoint(), "ellipse");
        DrawEntsExpectAt(ellipse, QStringLiteral("end"), f.Ellipse->GetEndPoint(), "ellipse");
        DrawEntsExpectAt(check(*f.Point, "point"), QStringLiteral("insert"), f.Point->Get_InsertionPoint(), "point");

        // The block, its attribute text and the link of its key to that text.
        const QJsonObject block = check(*f.Block, "block");
        EXPECT_EQ(block.value(QStringLiteral("name")).toString(), QStringLiteral("TREE"));
        DrawEntsExpectAt(block, QStringLiteral("insert"), f.Block->Get_InsertionPoint(), "block");
        // With an attribute handle of 2F, for example, the string must read
        // H=$texthandle[2F,"12.50"];ID=6. The quoted value is the one from the block's data, and
        // the keys beside it stay untouched.
        EXPECT_EQ(f.Block->Get_XDataString(),
                  QStringLiteral("H=$texthandle[%1,\"12.50\"];ID=6").arg(f.Attribute->Get_Handle()));
        EXPECT_FALSE(f.Attribute->Get_Handle().startsWith(QLatin1Char('D')));

        // The complex: members with their own data, the complex's data on its last member's object.
        DrawEntsExpectVertices(seen.value(f.MemberLine->Get_Handle()), *f.MemberLine, "member line");
        EXPECT_EQ(seen.value(f.MemberLine->Get_Handle()).value(QStringLiteral("xdata")).toString(),
                  f.MemberLine->Get_XDataString());
        // The complex has no object of its own in the drawing, so it shares the circle's handle.
        // The data found there must be the complex's ID=14, not the circle's ID=13.
        EXPECT_EQ(f.Complex->Get_Handle(), f.MemberCircle->Get_Handle());
        EXPECT_EQ(seen.value(f.Complex->Get_Handle()).value(QStringLiteral("xdata")).toString(),
                  f.Complex->Get_XDataString());
    }
}

// Checks the host column where entities get no new handles. Objects are therefore matched by their
// place in the saved drawing, which must follow the order in which they were added to Ms.
TEST_F(CadDrawEntitiesHostTest, CommandRoadOfMicroStationDrawsAtTheRightPlaces)
{
    Use(THostColumn::UstnDde);
    Ms->Clear();
    auto line = Ms->Add3DPoly(TCadPoint3DArray{DrawEntsHostP(100, 200), DrawEntsHostP(110, 230)});
    line->Set_Handle(QStringLiteral("D1"));
    auto arc = Ms->AddArc(DrawEntsHostP(50, 60), 4, 30 * DrawEntsHostPi / 180, 130 * DrawEntsHostPi / 180);
    arc->Set_Handle(QStringLiteral("D2"));
    auto point = Ms->AddPoint(DrawEntsHostP(70, 80));
    point->Set_Handle(QStringLiteral("D3"));

    const TCadDrawCounts counts = DrawEntitiesByCommands(Ms);
    EXPECT_EQ(counts.Drawn, 3);
    // The command road names no objects: the entities keep their handles.
    EXPECT_EQ(line->Get_Handle(), QStringLiteral("D1"));
    EXPECT_EQ(arc->Get_Handle(), QStringLiteral("D2"));
    QList<QJsonObject> order;
    SavedByHandle(&order);
    // Guards the fixed indexes 0 to 2 used below.
    ASSERT_EQ(order.size(), 3);
    DrawEntsExpectVertices(order[0], *line, "line");
    // The arc goes as points along it: its ends are the arc's own.
    const QJsonArray arcPoints = order[1].value(QStringLiteral("points")).toArray();
    // Two points would be just the chord; at least one more is needed for the line to follow the
    // arc.
    ASSERT_GE(arcPoints.size(), 3);
    const TCadPoint3D first = DrawEntsHostPoint(arcPoints.first()), last = DrawEntsHostPoint(arcPoints.last());
    // Unlike in the other hosts' test, direction matters here: the first point must be the arc's
    // start, (50 + 4 cos 30°, 60 + 4 sin 30°), about (53.464, 62). The tolerance is 1e-3 instead
    // of 1e-6.
    EXPECT_NEAR(first.X, arc->GetStartPoint().X, 1e-3);
    EXPECT_NEAR(first.Y, arc->GetStartPoint().Y, 1e-3);
    EXPECT_NEAR(last.X, arc->GetEndPoint().X, 1e-3);
    EXPECT_NEAR(last.Y, arc->GetEndPoint().Y, 1e-3);
    DrawEntsExpectAt(order[2], QStringLiteral("insert"), point->Get_InsertionPoint(), "point");
}

// The failing point stands between two circles, so the test also shows that a failure does not
// stop the run and that its data does not land on a neighbour's object.
TEST_F(CadDrawEntitiesHostTest, FailedCommandLeavesTheEntitysHandleAndData)
{
    Use(THostColumn::Acad);
    Ms->Clear();
    auto before = Ms->AddCircle(DrawEntsHostP(10, 10), 1);
    before->Set_XDataString(QStringLiteral("ID=1"));
    auto failing = Ms->AddPoint(DrawEntsHostP(20, 20));
    failing->Set_Handle(QStringLiteral("D2"));
    failing->Set_XDataString(QStringLiteral("ID=2"));
    auto after = Ms->AddCircle(DrawEntsHostP(30, 30), 1);
    after->Set_XDataString(QStringLiteral("ID=3"));
    // Both roads of the point fail: its automation call and the typed command.
    FailCalls({{QStringLiteral("ModelSpace.AddPoint"), {1}}, {QStringLiteral("Document.SendCommand"), {0}}});

    const TCadDrawCounts counts = DrawEntitiesByCommands(Ms);
    // The failed entity is counted in Failed only, so the two counts add up to the three entities.
    EXPECT_EQ(counts.Drawn, 2);
    EXPECT_EQ(counts.Failed, 1);
    EXPECT_EQ(failing->Get_Handle(), QStringLiteral("D2"));
    EXPECT_EQ(failing->Get_XDataString(), QStringLiteral("ID=2"));
    const QHash<QString, QJsonObject> seen = SavedByHandle();
    // Exactly the two circles may be in the drawing; a third object would mean the point was drawn
    // after all.
    ASSERT_EQ(seen.size(), 2);
    // Had the point's data been attached to the object drawn last before it, this circle would
    // show ID=2.
    EXPECT_EQ(seen.value(before->Get_Handle()).value(QStringLiteral("xdata")).toString(), QStringLiteral("ID=1"));
    EXPECT_EQ(seen.value(after->Get_Handle()).value(QStringLiteral("xdata")).toString(), QStringLiteral("ID=3"));
}

} // namespace
