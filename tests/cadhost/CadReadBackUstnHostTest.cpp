// Reading a MicroStation drawing back, end to end: the link reads the host's drawing through the
// in-process library's dump job (V8) and through its BASIC element-dump macro (V8 and V7), and
// what comes back is compared with the host's drawing saved as DXF and read by ezdxf: kinds,
// coordinates, handles, levels, colours, line styles and extended data.
#include "AttributeStore.h"
#include "CadEntityObjects.h"
#include "CadEntityXdata.h"
#include "CadConnectionScope.h"
#include "CadHostServer.h"
#include "CadHostTestSupport.h"
#include "CadHostUstnElements_p.h"
#include "CadModelIntf.h"
#include "CadModelUstnDumpReader.h"
#include "CadPropertyCodes.h"
#include "CadReadBack.h"
#include "CorvaneInprocCalls.h"
#include "CvnServer.h"
#include "RecordedCalls.h"
#include "RvxUtils.h"
#include "TestSupport.h"
#include "XDataStringTools.h"
#include "../cadmodel/DxfTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace cadhosttest;

namespace {

// What a surveyor's drawing holds that a reading back must keep: per model-space entity its kind,
// handle, layer, colour and line type resolved through the layer, the "ARVEX" data, and its
// defining points (a line's ends, a polyline's vertices, a circle's centre, an arc's centre and
// end points, an ellipse's centre and end points, a text's insertion point, a block reference's
// insertion point).
const char *const EzdxfEntities = R"PY(
import json, math, sys
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = []
for e in doc.modelspace():
    kind = e.dxftype()
    layer = doc.layers.get(e.dxf.layer)
    color = e.dxf.get("color", 256)
    if color == 256:
        color = abs(layer.dxf.color)
    linetype = e.dxf.get("linetype", "BYLAYER")
    if linetype.upper() == "BYLAYER":
        linetype = layer.dxf.get("linetype", "CONTINUOUS")
    item = {"type": kind, "handle": e.dxf.handle, "layer": e.dxf.layer, "color": color,
            "linetype": linetype.upper(), "points": []}
    if e.has_xdata("ARVEX"):
        item["xdata"] = "".join(str(v) for code, v in e.get_xdata("ARVEX") if code in (1000, 1005))
    if kind == "LINE":
        item["points"] = [list(e.dxf.start), list(e.dxf.end)]
    elif kind == "POLYLINE":
        item["points"] = [list(v.dxf.location) for v in e.vertices]
        item["bulges"] = [v.dxf.get("bulge", 0.0) for v in e.vertices]
        item["closed"] = bool(e.is_closed)
    elif kind == "LWPOLYLINE":
        item["points"] = [[p[0], p[1], e.dxf.elevation] for p in e.get_points("xy")]
        item["bulges"] = [p[2] for p in e.get_points("xyb")]
        item["closed"] = bool(e.closed)
    elif kind == "CIRCLE":
        item["points"] = [list(e.dxf.center)]
        item["radius"] = e.dxf.radius
    elif kind == "ARC":
        c = e.dxf.center
        item["points"] = [list(c), list(e.start_point), list(e.end_point)]
        item["radius"] = e.dxf.radius
    elif kind == "ELLIPSE":
        item["points"] = [list(e.dxf.center), list(e.start_point), list(e.end_point)]
        item["major"] = list(e.dxf.major_axis)
        item["ratio"] = e.dxf.ratio
        item["whole"] = math.isclose(abs(e.dxf.end_param - e.dxf.start_param), 2 * math.pi)
    elif kind == "TEXT":
        item["points"] = [list(e.dxf.insert)]
        item["text"] = e.dxf.text
        item["height"] = e.dxf.height
        item["rotation"] = math.radians(e.dxf.rotation)
    elif kind == "INSERT":
        item["points"] = [list(e.dxf.insert)]
        item["name"] = e.dxf.name
        item["rotation"] = math.radians(e.dxf.rotation)
        item["scale"] = e.dxf.xscale
        item["firstlayer"] = next(iter(doc.blocks[e.dxf.name])).dxf.layer
    out.append(item)
json.dump({"entities": out}, sys.stdout, ensure_ascii=False)
)PY";

constexpr double Tolerance = 1e-8;

enum class TRoad {
    Library,   // V8: the in-process library's dump job
    MacroCom,  // V8: the BASIC macro, element ids and extended data then read over automation
    MacroDde,  // V8 with automation off: the BASIC macro alone
    MacroV7    // MicroStation V7: the BASIC macro alone
};

struct TRoadCase {
    const char *Name;
    TRoad Road;
    THostColumn Column;
};

const TRoadCase Roads[] = {
    {"V8 library", TRoad::Library, THostColumn::UstnCom},
    {"V8 macro, ids over automation", TRoad::MacroCom, THostColumn::UstnCom},
    {"V8 macro, automation off", TRoad::MacroDde, THostColumn::UstnDde},
    {"V7 macro", TRoad::MacroV7, THostColumn::Ustn7Dde},
};

std::array<double, 3> PointOf(const QJsonValue &aValue)
{
    const QJsonArray a = aValue.toArray();
    return {a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble()};
}

void ExpectNear(const TCadPoint3D &aActual, const std::array<double, 3> &aExpected, const char *aWhat)
{
    EXPECT_NEAR(aActual.X, aExpected[0], Tolerance) << aWhat;
    EXPECT_NEAR(aActual.Y, aExpected[1], Tolerance) << aWhat;
    EXPECT_NEAR(aActual.Z, aExpected[2], Tolerance) << aWhat;
}

class CadReadBackUstnHostTest : public CadHostTest
{
protected:
    void TearDown() override
    {
        WithdrawCadHostServer();
        SetCorvaneProgramFolder(QString());
        CadHostTest::TearDown();
    }

    // The road's host with the fixture drawing, the drawing saved as DXF and read by ezdxf.
    void UseRoad(const TRoadCase &aRoad)
    {
        UseColumn(aRoad.Column);
        Host->OpenDrawing(testsupport::DataPath(QStringLiteral("cadhost/ustndump/plan.dxf")));
        const QString saved = TempFolder + QStringLiteral("saved.dxf");
        Host->SaveDrawing(saved);
        Peer = dxftest::EzdxfScript(QString::fromUtf8(EzdxfEntities), {saved}).value(QStringLiteral("entities")).toArray();
        ASSERT_FALSE(Peer.isEmpty());
        QFile::remove(saved);
        Road = aRoad.Road;
        if (Road == TRoad::Library) {
            const QString folder = TempFolder + QStringLiteral("program");
            ASSERT_TRUE(PlaceBuiltInprocLibrary(folder, CorvaneInprocLibFileName));
            SetCorvaneProgramFolder(folder);
            CadServerTested = -1;
            Server = OfferCadHostServer();
        }
    }

    // The handle the road gives an entity: the element id, or the file position where the
    // macro's positions are not turned into ids.
    QString ExpectedHandle(const QString &aDxfHandle) const
    {
        if (Road == TRoad::MacroDde || Road == TRoad::MacroV7)
            return QString::number(CadHostUstnFilePosition(*Host, aDxfHandle));
        return QString::number(aDxfHandle.toLongLong(nullptr, 16));
    }

    void ExpectEntity(const std::shared_ptr<ICadModelEntity> &aEntity, const QJsonObject &aPeer)
    {
        const QString kind = aPeer.value(QStringLiteral("type")).toString();
        const QString handle = aPeer.value(QStringLiteral("handle")).toString();
        SCOPED_TRACE(kind.toStdString() + " " + handle.toStdString());
        ASSERT_TRUE(aEntity);
        EXPECT_EQ(aEntity->Get_Handle(), ExpectedHandle(handle));
        // V7 has level numbers only: the level names stay behind. The automation form shows a
        // cell with its first component's level; a component on layer "0" is drawn on the
        // reference's layer.
        QString layer = aPeer.value(QStringLiteral("layer")).toString();
        if (Road == TRoad::MacroV7)
            layer.clear();
        else if (Road == TRoad::Library && kind == QLatin1String("INSERT")) {
            const QString first = aPeer.value(QStringLiteral("firstlayer")).toString();
            if (first != QLatin1String("0"))
                layer = first;
        }
        EXPECT_EQ(aEntity->Get_LayerName(), layer);
        // Block references show their components' symbology.
        if (kind != QLatin1String("INSERT")) {
            EXPECT_EQ(aEntity->Get_Color(), aPeer.value(QStringLiteral("color")).toInt());
        }
        if (Road == TRoad::Library && kind != QLatin1String("INSERT")) {
            const QString linetype = aPeer.value(QStringLiteral("linetype")).toString();
            // MicroStation's solid line is style "0".
            EXPECT_EQ(aEntity->Get_Linetype().toUpper(), linetype == QLatin1String("CONTINUOUS") ? QStringLiteral("0") : linetype);
        }
        const bool xdataRead = Road == TRoad::Library || Road == TRoad::MacroCom;
        EXPECT_EQ(aEntity->Get_XDataString(), xdataRead ? aPeer.value(QStringLiteral("xdata")).toString() : QString());

        const QJsonArray points = aPeer.value(QStringLiteral("points")).toArray();
        if (kind == QLatin1String("LINE") || kind == QLatin1String("LWPOLYLINE") || kind == QLatin1String("POLYLINE")) {
            // Arcs among the segments come back as a polyline with bulges (a complex chain).
            const QJsonArray bulges = aPeer.value(QStringLiteral("bulges")).toArray();
            const bool arcs = std::any_of(bulges.begin(), bulges.end(), [](const QJsonValue &aBulge) { return aBulge.toDouble() != 0; });
            ASSERT_EQ(aEntity->Get_EntityType(), arcs ? cmePolyarc : cmePolyline);
            const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity);
            ASSERT_EQ(line->Get_VertexCount(), points.size());
            for (int i = 0; i < points.size(); ++i)
                ExpectNear(line->Get_Vertex(i), PointOf(points.at(i)), "vertex");
            if (const auto polyarc = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(aEntity)) {
                for (int i = 0; i < points.size(); ++i)
                    EXPECT_NEAR(polyarc->GetBulge(i), bulges.at(i).toDouble(), Tolerance) << "bulge " << i;
            }
            EXPECT_EQ(std::dynamic_pointer_cast<ICadModelPolylineEntity>(aEntity)->Get_Closed(),
                      aPeer.value(QStringLiteral("closed")).toBool());
        } else if (kind == QLatin1String("CIRCLE")) {
            ASSERT_EQ(aEntity->Get_EntityType(), cmeCircle);
            const auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(aEntity);
            ExpectNear(circle->Get_InsertionPoint(), PointOf(points.at(0)), "centre");
            EXPECT_NEAR(circle->Get_Radius(), aPeer.value(QStringLiteral("radius")).toDouble(), Tolerance);
        } else if (kind == QLatin1String("ARC")) {
            ASSERT_EQ(aEntity->Get_EntityType(), cmeArc);
            const auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(aEntity);
            const TCadPoint3D c = arc->Get_InsertionPoint();
            const double r = arc->Get_Radius();
            const double a = arc->Get_StartAngle();
            const double s = arc->Get_SweepAngle();
            ExpectNear(c, PointOf(points.at(0)), "centre");
            EXPECT_NEAR(r, aPeer.value(QStringLiteral("radius")).toDouble(), Tolerance);
            ExpectNear(TCadPoint3D{c.X + r * std::cos(a), c.Y + r * std::sin(a), c.Z}, PointOf(points.at(1)), "start");
            ExpectNear(TCadPoint3D{c.X + r * std::cos(a + s), c.Y + r * std::sin(a + s), c.Z}, PointOf(points.at(2)), "end");
        } else if (kind == QLatin1String("ELLIPSE")) {
            ASSERT_EQ(aEntity->Get_EntityType(), cmeEllipse);
            const auto ellipse = std::dynamic_pointer_cast<ICadModelEllipseEntity>(aEntity);
            ExpectNear(ellipse->Get_InsertionPoint(), PointOf(points.at(0)), "centre");
            const std::array<double, 3> major = PointOf(aPeer.value(QStringLiteral("major")));
            const double length = std::hypot(major[0], major[1]);
            EXPECT_NEAR(ellipse->Get_MajorRadius(), length, Tolerance);
            EXPECT_NEAR(ellipse->Get_MinorRadius(), length * aPeer.value(QStringLiteral("ratio")).toDouble(), Tolerance);
            // The major axis runs clockwise from +Y; either of its two directions.
            const double rotation = ellipse->Get_Rotation();
            EXPECT_NEAR(std::sin(rotation) * major[1] - std::cos(rotation) * major[0], 0.0, Tolerance) << "major axis";
            EXPECT_EQ(!ellipse->IsPartial(), aPeer.value(QStringLiteral("whole")).toBool());
            ExpectNear(ellipse->GetStartPoint(), PointOf(points.at(1)), "start");
            ExpectNear(ellipse->GetEndPoint(), PointOf(points.at(2)), "end");
        } else if (kind == QLatin1String("TEXT")) {
            ASSERT_EQ(aEntity->Get_EntityType(), cmeText);
            const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity);
            EXPECT_EQ(text->Get_TextString(), aPeer.value(QStringLiteral("text")).toString());
            ExpectNear(text->Get_InsertionPoint(), PointOf(points.at(0)), "insertion");
            EXPECT_NEAR(text->Get_Height(), aPeer.value(QStringLiteral("height")).toDouble(), Tolerance);
            EXPECT_NEAR(text->Get_Rotation(), aPeer.value(QStringLiteral("rotation")).toDouble(), Tolerance);
        } else if (kind == QLatin1String("INSERT")) {
            ASSERT_EQ(aEntity->Get_EntityType(), cmeSymbol);
            const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity);
            EXPECT_EQ(symbol->Get_Name(), aPeer.value(QStringLiteral("name")).toString());
            ExpectNear(symbol->Get_InsertionPoint(), PointOf(points.at(0)), "insertion");
            // The macro's records carry no cell scale.
            if (Road == TRoad::Library) {
                EXPECT_NEAR(symbol->Get_XScale(), aPeer.value(QStringLiteral("scale")).toDouble(), Tolerance);
            }
            EXPECT_NEAR(symbol->Get_Rotation(), aPeer.value(QStringLiteral("rotation")).toDouble(), Tolerance);
        } else {
            ADD_FAILURE() << "no comparison for " << kind.toStdString();
        }
    }

    void ExpectEntities(const std::shared_ptr<ICadModelEntities> &aEntities, const QList<int> &aPeerIndexes)
    {
        ASSERT_TRUE(aEntities);
        ASSERT_EQ(aEntities->Get_Count(), aPeerIndexes.size());
        for (int i = 0; i < aPeerIndexes.size(); ++i)
            ExpectEntity(aEntities->Item(i), Peer.at(aPeerIndexes.at(i)).toObject());
    }

    QString PeerHandle(int aIndex) const { return Peer.at(aIndex).toObject().value(QStringLiteral("handle")).toString(); }

    QJsonArray Peer;
    TRoad Road = TRoad::Library;
    std::shared_ptr<TCadHostServer> Server;
};

} // namespace

TEST_F(CadReadBackUstnHostTest, AllSelectionAndOneElementComeBackAsTheDrawingHoldsThem)
{
    for (const TRoadCase &road : Roads) {
        SCOPED_TRACE(road.Name);
        UseRoad(road);
        QList<int> all;
        for (int i = 0; i < Peer.size(); ++i)
            all << i;

        std::shared_ptr<ICadModelEntities> entities;
        ReadAllCadEntities(entities);
        ExpectEntities(entities, all);

        // The selection in its order: the text, then the first line.
        Host->SetPickFirstSelection({PeerHandle(5), PeerHandle(0)});
        ReadSelectedCadEntities(entities);
        ExpectEntities(entities, {5, 0});

        if (road.Road == TRoad::Library) {
            ASSERT_TRUE(Server);
            EXPECT_EQ(Server->LibraryCalls().size(), 2u);
            for (const TCadHostLibraryCall &call : Server->LibraryCalls())
                EXPECT_EQ(call.Export, QStringLiteral("cvnDumpProc"));
        } else {
            std::shared_ptr<ICadModelEntity> one;
            GetCadModelEntityByHandle(ExpectedHandle(PeerHandle(3)), one);
            ExpectEntity(one, Peer.at(3).toObject());
        }
        // The dump and every file of the call are gone.
        EXPECT_EQ(LeftFiles(), QStringList()) << LeftFiles().join(u' ').toStdString();
    }
}

namespace {

// A dump written out by hand: "|" stands for the macro's lone CR, a line end for CR LF, and a
// "*" value for any number (a text's range, which the drawing model estimates).
bool MatchesHandWritten(const QString &aDump, const QString &aFixture)
{
    const QString expected = QString::fromUtf8(testsupport::ReadFileBytes(testsupport::DataPath(QStringLiteral("cadhost/ustndump/") + aFixture)));
    const QStringList want = QString(expected).replace(QLatin1Char('\n'), QStringLiteral("\r\n")).replace(QLatin1Char('|'), QLatin1Char('\r')).split(QLatin1Char('\r'));
    const QStringList got = aDump.split(QLatin1Char('\r'));
    if (want.size() != got.size()) {
        ADD_FAILURE() << aFixture.toStdString() << ": " << got.size() << " parts, " << want.size() << " expected\n"
                      << QString(aDump).replace(QLatin1Char('\r'), QLatin1Char('|')).toStdString();
        return false;
    }
    for (qsizetype i = 0; i < want.size(); ++i) {
        const bool any = want.at(i) == QLatin1String("*") || want.at(i) == QLatin1String("\n*");
        bool number = false;
        got.at(i).trimmed().toDouble(&number);
        if (any ? !number : got.at(i) != want.at(i)) {
            ADD_FAILURE() << aFixture.toStdString() << ": part " << i << " is \"" << got.at(i).toStdString()
                          << "\", expected \"" << want.at(i).toStdString() << "\"";
            return false;
        }
    }
    return true;
}

} // namespace

// The small drawing's dump, from the library's job and from the macro on V8 and V7, is the one
// written out by hand from the format.
TEST_F(CadReadBackUstnHostTest, DumpOfASmallDrawingIsTheOneWrittenByHand)
{
    const QString drawing = testsupport::DataPath(QStringLiteral("cadhost/ustndump/small.dxf"));
    {
        SCOPED_TRACE("library");
        UseColumn(THostColumn::UstnCom);
        Host->OpenDrawing(drawing);
        const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
        const QString folder = TempFolder + QStringLiteral("program");
        QDir().mkpath(folder);
        const QString base = folder + QStringLiteral("/CorvaneInprocLib");
        ASSERT_TRUE(QFile(base + QStringLiteral(".so")).open(QIODevice::WriteOnly));
        const QVariant serverObject = OleVariant(CreateObjectInCadHost(*Host, CvnServerProgId));
        const QString name = QStringLiteral("cvndump%1").arg(QCoreApplication::applicationPid());
        const QString parameters = GetTempDir() + name;
        const QString dump = TempFolder + QStringLiteral("dump.tmp");
        // The parameter file as the link writes it; the dump's text and the result.
        auto run = [&](const QString &aIdLine, const QString &aMode) {
            testsupport::WriteFileBytes(parameters, TDocumentCadHost::EncodeFileText(
                                                        QStringLiteral("\r\n%1\r\n\r\n%2\r\n%3\r\n").arg(dump, aIdLine, aMode)));
            OleCall(serverObject, QStringLiteral("RunCvnDllFunc"),
                    {OleVariant(Host->Application()), 8.11, cadUstn, base, QStringLiteral("cvnDumpProc"), name});
            const QString result = ReadCadFileText(parameters + QStringLiteral("_out"));
            const QString text = ReadCadFileText(dump);
            QFile::remove(parameters);
            QFile::remove(parameters + QStringLiteral("_out"));
            QFile::remove(dump);
            return std::make_pair(text, result);
        };
        const QString done = QStringLiteral("0.00000000\r\n0.00000000\r\n0.00000000\r\n1\r\n");
        const auto [all, allResult] = run(QString(), QStringLiteral("0"));
        EXPECT_TRUE(MatchesHandWritten(all, QStringLiteral("small-automation.txt")));
        EXPECT_EQ(allResult, done);
        // One element by its id, the selection in its order: the same blocks.
        const QStringList blocks = all.split(QStringLiteral("EndElement\r\n0\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(blocks.size(), 3);
        const QString end = QStringLiteral("EndElement\r\n0\r\n");
        EXPECT_EQ(run(QStringLiteral("27"), QStringLiteral("4")), std::make_pair(blocks[1] + end, done));
        Host->SetPickFirstSelection({QStringLiteral("1C"), QStringLiteral("1A")});
        EXPECT_EQ(run(QString(), QStringLiteral("1")), std::make_pair(blocks[2] + end + blocks[0] + end, done));
        // Mode 10: the geometry alone, no element ids.
        const auto [geometry, geometryResult] = run(QString(), QStringLiteral("10"));
        EXPECT_FALSE(geometry.contains(QStringLiteral("FilePos")));
        EXPECT_TRUE(geometry.contains(QStringLiteral("StartPoint\r\n 1.00500000000000E+0002\r\n")));
        EXPECT_EQ(geometryResult, done);
        EXPECT_EQ(server->LibraryCalls().size(), 4u);
    }
    for (const THostColumn column : {THostColumn::UstnDde, THostColumn::Ustn7Dde}) {
        const bool v8 = column == THostColumn::UstnDde;
        SCOPED_TRACE(v8 ? "V8 macro" : "V7 macro");
        UseColumn(column);
        Host->OpenDrawing(drawing);
        // The dump is taken when the macro has run, before the link reads and deletes it.
        QStringList dumps;
        Host->SetOnCommandRan([this, &dumps] {
            for (const QString &file : QDir(TempFolder).entryList({QStringLiteral("*.tmp")}, QDir::Files))
                dumps << ReadCadFileText(TempFolder + file);
        });
        std::shared_ptr<ICadModelEntities> entities;
        ReadAllCadEntities(entities);
        Host->SetOnCommandRan({});
        ASSERT_EQ(dumps.size(), 1);
        EXPECT_TRUE(MatchesHandWritten(dumps.front(), v8 ? QStringLiteral("small-basic-v8.txt") : QStringLiteral("small-basic-v7.txt")));
        ASSERT_TRUE(entities);
        EXPECT_EQ(entities->Get_Count(), 3);
    }
}

// V7 picks through the macro: the element under the click with the click's point, northing first;
// a reset picks nothing.
TEST_F(CadReadBackUstnHostTest, PickOnV7ReadsTheElementUnderTheClick)
{
    UseColumn(THostColumn::Ustn7Dde);
    Host->OpenDrawing(testsupport::DataPath(QStringLiteral("cadhost/ustndump/small.dxf")));
    Host->QueueInput(TCadHostInput::Click(105.5, 195.25, 1.5, QStringLiteral("1B")));
    double northing = 0, easting = 0, z = 0;
    std::shared_ptr<ICadModelEntity> entity;
    PickCadModelEntityEx(QStringLiteral("Wskaż napis"), northing, easting, z, entity);
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->Get_EntityType(), cmeText);
    EXPECT_EQ(entity->Get_Handle(), QStringLiteral("512"));
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelTextEntity>(entity)->Get_TextString(), QStringLiteral("Łąka"));
    EXPECT_DOUBLE_EQ(northing, 195.25);
    EXPECT_DOUBLE_EQ(easting, 105.5);
    EXPECT_DOUBLE_EQ(z, 1.5);
    EXPECT_TRUE(Events().contains(QStringLiteral("Host: element located 1B"))) << Events().join(u'\n').toStdString();

    Host->QueueInput(TCadHostInput::ResetInput());
    PickCadModelEntityEx(QStringLiteral("Wskaż napis"), northing, easting, z, entity);
    EXPECT_FALSE(entity);
    EXPECT_EQ(LeftFiles(), QStringList());
}

// A text holding a lone CR would shift every record after it: the library escapes it and all
// elements come back, the text whole; the macro, which cannot escape it, leaves that element out.
TEST_F(CadReadBackUstnHostTest, TextWithALoneCrComesBackThroughTheLibraryAndIsLeftOutOfTheMacro)
{
    for (const TRoadCase &road : {Roads[0], Roads[1]}) {
        SCOPED_TRACE(road.Name);
        UseRoad(road);
        Host->OpenDrawing(testsupport::DataPath(QStringLiteral("cadhost/ustndump/small.dxf")));
        std::dynamic_pointer_cast<ICadModelTextEntity>(Host->EntityByHandle(QStringLiteral("1B")))
            ->Set_TextString(QStringLiteral("Łą\rka"));
        std::shared_ptr<ICadModelEntities> entities;
        ReadAllCadEntities(entities);
        ASSERT_TRUE(entities);
        const QStringList events = Events();
        if (road.Road == TRoad::Library) {
            ASSERT_EQ(Server->LibraryCalls().size(), 1u);
            EXPECT_TRUE(Server->LibraryCalls().front().Loaded);
            EXPECT_TRUE(events.filter(QStringLiteral("BASIC")).isEmpty()) << events.join(u'\n').toStdString();
            ASSERT_EQ(entities->Get_Count(), 3);
            const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(entities->Item(1));
            ASSERT_TRUE(text);
            EXPECT_EQ(text->Get_Handle(), QStringLiteral("27"));
            EXPECT_EQ(text->Get_TextString(), QStringLiteral("Łą\rka"));
        } else {
            EXPECT_EQ(events.filter(QStringLiteral("Host: element 1B not dumped: ")).size(), 1) << events.join(u'\n').toStdString();
            ASSERT_EQ(entities->Get_Count(), 2);
            EXPECT_EQ(entities->Item(0)->Get_Handle(), QStringLiteral("26"));
            EXPECT_EQ(entities->Item(1)->Get_Handle(), QStringLiteral("28"));
        }
        EXPECT_EQ(LeftFiles(), QStringList());
    }
}

// On V8 the elements read back whose own data hold no attribute text take the records of the
// side-car store beside the design file (on the roads with automation); an element with its own
// text keeps it; single elements and the drawing read over automation fall back to the store as
// well. Without a store nothing changes and no store is made.
TEST_F(CadReadBackUstnHostTest, EmptyAttributeTextsComeFromTheStoreBesideTheDesignFile)
{
    for (const TRoadCase &road : Roads) {
        if (road.Column == THostColumn::Ustn7Dde)
            continue;
        SCOPED_TRACE(road.Name);
        UseRoad(road);
        const QString folder = TempFolder + QStringLiteral("design/");
        QDir().mkpath(folder);
        const QString design = folder + QStringLiteral("plan.dxf");
        QFile::remove(design);
        ASSERT_TRUE(QFile::copy(testsupport::DataPath(QStringLiteral("cadhost/ustndump/plan.dxf")), design));
        Host->OpenDrawing(design);
        const QString storeFile = design + QStringLiteral(".rvxb");

        // An element without data of its own and one with its own.
        int bare = -1, own = -1;
        for (int i = 0; i < Peer.size(); ++i) {
            const bool has = !Peer.at(i).toObject().value(QStringLiteral("xdata")).toString().isEmpty();
            if (has && own < 0)
                own = i;
            else if (!has && bare < 0)
                bare = i;
        }
        ASSERT_GE(bare, 0);
        ASSERT_GE(own, 0);
        const QString bareId = ExpectedHandle(PeerHandle(bare));
        const QString ownId = ExpectedHandle(PeerHandle(own));

        std::shared_ptr<ICadModelEntities> entities;
        ReadAllCadEntities(entities);
        ASSERT_TRUE(entities);
        const auto textOf = [&entities](const QString &aHandle) {
            for (int i = 0; i < entities->Get_Count(); ++i)
                if (entities->Item(i)->Get_Handle() == aHandle)
                    return entities->Item(i)->Get_XDataString();
            return QStringLiteral("<none>");
        };
        // The design file's name is asked over automation: the road without it reads no store.
        const bool automation = road.Column == THostColumn::UstnCom;
        EXPECT_EQ(textOf(bareId), QString());
        const QString ownText = textOf(ownId);
        EXPECT_EQ(ownText.isEmpty(), !automation) << "extended data are read over automation";
        EXPECT_FALSE(QFileInfo::exists(storeFile)) << "no store is made";

        {
            TAttributeStore store(storeFile);
            store.Set(AttributeStoreVersionKey, "1");
            store.Set(bareId, QByteArray("NR=5 \xA3\xB9ka"));
            store.Set(ownId, QByteArray("ZE_STORE"));
            store.Set(AttributeStoreDrawingKey, QByteArray("RYSUNEK=\xA3\xF3\x64\x9F"));
            store.Save();
        }
        ReadAllCadEntities(entities);
        ASSERT_TRUE(entities);
        EXPECT_EQ(textOf(bareId), automation ? QStringLiteral("NR=5 Łąka") : QString());
        EXPECT_EQ(textOf(ownId), ownText);

        if (automation) {
            const TCadConnectionScope connection;
            QVariant object;
            CadHandleToObject(bareId, object);
            QString text;
            EXPECT_EQ(GetCadEntityXdataString(object, QStringLiteral("ARVEX"), text), 1);
            EXPECT_EQ(text, QStringLiteral("NR=5 Łąka"));
            // Without the fallback, the element's own (empty) data.
            EXPECT_EQ(GetCadEntityXdata(object, QStringLiteral("ARVEX"), false, text), 0);
            EXPECT_EQ(text, QString());
            EXPECT_EQ(GetCadEntityXdataString(QVariant(), QStringLiteral("ARVEX"), text), 1);
            EXPECT_EQ(text, QStringLiteral("RYSUNEK=Łódź"));
        }
        QFile::remove(storeFile);
        QFile::remove(design);
        EXPECT_EQ(LeftFiles(), QStringList()) << LeftFiles().join(u' ').toStdString();
    }
}
