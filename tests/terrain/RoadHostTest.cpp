// The road played on the CAD host: descriptions, mileage and crossbars drawn through the link's
// batch drawing commands, the host's drawing saved and read back with python3-ezdxf; crossbars
// found again in the host's drawing and renumbered there.
#include "RoadCommands.h"

#include "CadActiveProps.h"
#include "CadActiveSettings.h"
#include "CadBlocks.h"
#include "CadCommandState.h"
#include "CadConnectionScope.h"
#include "CadDrawTexts.h"
#include "CadHostTestSupport.h"
#include "CadModelImpl.h"
#include "CadPropertyCodes.h"
#include "../cadmodel/DxfTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

using namespace cadhosttest;

namespace {

// The saved drawing: references (name, x, y, rotation), texts (plain text, x, y, rotation; the
// alignment point of an aligned TEXT), the number of lines and the block definitions with their
// entity counts.
const char *const RoadDrawingScript = R"(
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
out = {'inserts': [], 'texts': [], 'lines': 0, 'blocks': {}}
for e in msp:
    t = e.dxftype()
    if t == 'INSERT':
        out['inserts'].append([e.dxf.name, e.dxf.insert.x, e.dxf.insert.y, e.dxf.rotation])
    elif t == 'TEXT':
        p = e.dxf.insert
        if e.dxf.get('halign', 0) or e.dxf.get('valign', 0):
            p = e.dxf.align_point
        out['texts'].append([e.dxf.text, p[0], p[1], e.dxf.get('rotation', 0.0), e.dxf.layer])
    elif t == 'MTEXT':
        out['texts'].append([e.plain_text().replace('\n', '|'), e.dxf.insert[0], e.dxf.insert[1],
                             e.dxf.get('rotation', 0.0), e.dxf.layer])
    elif t in ('LINE', 'LWPOLYLINE', 'POLYLINE'):
        out['lines'] += 1
for b in doc.blocks:
    if not b.name.startswith('*'):
        out['blocks'][b.name] = len(b)
print(json.dumps(out))
)";

class RoadHostTest : public CadHostTest
{
protected:
    void TearDown() override
    {
        CadBlockFolder.clear();
        CadUstnCellLibrary.clear();
        CadHostTest::TearDown();
    }
    void Use(THostColumn aColumn)
    {
        UseColumn(aColumn);
        ResetCadActiveSettingsCache();
        CadActiveAngle = 0;
        Host->Drawing()->Set_ActiveFontHeight(2.0);
    }
    QJsonObject Saved()
    {
        const QString path = TempFolder + QStringLiteral("road.dxf");
        Host->SaveDrawing(path);
        return dxftest::EzdxfScript(QLatin1String(RoadDrawingScript), {path});
    }
    static std::shared_ptr<ICadModelEntity> AxisOf(const TCadPoint3DArray &aVertices)
    {
        static auto doc = CmDocument::Create();
        return doc->Get_ModelSpace()->AddPolyline(aVertices);
    }
};

QJsonArray RoadFind(const QJsonArray &aList, const QString &aText)
{
    for (const QJsonValue &v : aList)
        if (v.toArray().at(0).toString() == aText)
            return v.toArray();
    return {};
}

double RoadDegrees360(double aDegrees)
{
    double d = std::fmod(aDegrees, 360.0);
    return d < 0 ? d + 360 : d;
}

} // namespace

TEST_F(RoadHostTest, BreakPointAxisDrawnIntoTheHost)
{
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        Use(column);
        TRoadTool tool;
        ASSERT_FALSE(CadBlockFolder.isEmpty());
        tool.AxisEntity = AxisOf({{0, 0, 0}, {100, 0, 0}, {200, 100, 0}});
        TRoadSettings settings;
        settings.PzTh = 1.6;
        settings.KmTh = 1.25;
        settings.PzLayer = QStringLiteral("OPISY");
        settings.KmLayer = QStringLiteral("KILOMETRAZ");
        ASSERT_TRUE(tool.DrawMileage(settings));
        EXPECT_TRUE(tool.wykreslonopzkm);
        EXPECT_FALSE(CadBatchMode);
        // A second run is asked about first; No draws nothing.
        const qsizetype before = Host->EntityHandles().size();
        EXPECT_FALSE(tool.DrawMileage(settings, [] { return false; }));
        EXPECT_EQ(Host->EntityHandles().size(), before);

        const QJsonObject saved = Saved();
        // The blocks come from our block files, each with its drawing.
        const QJsonObject blocks = saved.value(QStringLiteral("blocks")).toObject();
        EXPECT_GT(blocks.value(QStringLiteral("KM1")).toInt(), 0);
        EXPECT_GT(blocks.value(QStringLiteral("HM")).toInt(), 0);
        // KM1 at both ends, HM at 100 m (on the vertex) and 200 m; turned so that the block's Y
        // runs along the axis (clockwise active angle 90 - direction).
        struct TInsert {
            const char *Name;
            double X, Y, Rotation;
        };
        const TInsert inserts[] = {{"KM1", 0, 0, 270},
                                   {"HM", 100, 0, 315},
                                   {"HM", 170.7107, 70.7107, 315},
                                   {"KM1", 200, 100, 315}};
        const QJsonArray got = saved.value(QStringLiteral("inserts")).toArray();
        ASSERT_EQ(got.size(), qsizetype(std::size(inserts)));
        for (size_t i = 0; i < std::size(inserts); ++i) {
            const QJsonArray g = got.at(qsizetype(i)).toArray();
            EXPECT_EQ(g.at(0).toString(), QLatin1String(inserts[i].Name));
            EXPECT_NEAR(g.at(1).toDouble(), inserts[i].X, 1e-3);
            EXPECT_NEAR(g.at(2).toDouble(), inserts[i].Y, 1e-3);
            EXPECT_NEAR(RoadDegrees360(g.at(3).toDouble()), inserts[i].Rotation, 1e-6);
        }
        const QJsonArray texts = saved.value(QStringLiteral("texts")).toArray();
        // The break point's description at the end of its leader, on the description layer.
        const QJsonArray pz = RoadFind(texts, QStringLiteral("PZ1: km 0+100.00"));
        ASSERT_FALSE(pz.isEmpty());
        EXPECT_NEAR(pz.at(1).toDouble(), 73.1865, 1e-3);
        EXPECT_NEAR(pz.at(2).toDouble(), 29.7551, 1e-3);
        EXPECT_NEAR(RoadDegrees360(pz.at(3).toDouble()), 315, 1e-6);
        EXPECT_EQ(pz.at(4).toString(), QStringLiteral("OPISY"));
        const QJsonArray mark = RoadFind(texts, QStringLiteral("0+200"));
        ASSERT_FALSE(mark.isEmpty());
        EXPECT_EQ(mark.at(4).toString(), QStringLiteral("KILOMETRAZ"));
        EXPECT_FALSE(RoadFind(texts, QStringLiteral("W1|x=0.00|y=100.00")).isEmpty());
        EXPECT_FALSE(
            RoadFind(texts, QStringLiteral("KONIEC PROJEKTOWANEGO ODCINKA|W2=100.00,200.00|km: 0+241.42")).isEmpty());
        // Two leaders and the box.
        EXPECT_EQ(saved.value(QStringLiteral("lines")).toInt(), 3);
        ASSERT_EQ(tool.MileageReport.size(), 3u);
    }
}

TEST_F(RoadHostTest, CrossbarsFoundAgainAndRenumberedByChainage)
{
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        Use(column);
        TRoadTool tool;
        tool.AxisEntity = AxisOf({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
        tool.FillAxisGrid(false);
        TRoadSettings settings;
        settings.PoLayer = QStringLiteral("POPRZECZNIKI");
        settings.PoTh = 1.6;
        settings.PoOd = 0;
        {
            const TCadConnectionScope connection;
            // Drawn out of chainage order: LP-1 at 150 m (on the second straight), LP-2 at 20 m,
            // LP-3 at 50 m.
            ASSERT_TRUE(tool.Crossbars.DrawAt(tool.Axis, settings, tool.Names, 101, 50, tool.ActiveCanvas(), nullptr));
            ASSERT_TRUE(tool.Crossbars.DrawAt(tool.Axis, settings, tool.Names, 20, -1, tool.ActiveCanvas(), nullptr));
            ASSERT_TRUE(tool.Crossbars.DrawAt(tool.Axis, settings, tool.Names, 50, 2, tool.ActiveCanvas(), nullptr));
        }
        EXPECT_EQ(tool.Crossbars.Counter, 3);
        // A text on the layer that is no crossbar label.
        Host->Drawing()->Get_ModelSpace()->AddText(QStringLiteral("X-9"), TCadPoint3D{60, 13, 0}, 1.0)
            ->Set_LayerName(QStringLiteral("POPRZECZNIKI"));

        EXPECT_EQ(tool.RenumberCrossbars(settings), 3);
        EXPECT_EQ(tool.Crossbars.Counter, 3);
        ASSERT_EQ(tool.Crossbars.Report.size(), 3u);
        EXPECT_EQ(tool.Crossbars.Report[0].M, QStringLiteral("20,00"));
        EXPECT_EQ(tool.Crossbars.Report[1].M, QStringLiteral("50,00"));
        EXPECT_EQ(tool.Crossbars.Report[2].M, QStringLiteral("150,00"));

        const QJsonArray texts = Saved().value(QStringLiteral("texts")).toArray();
        // Each label 13 m left of the axis and 2.2 m ahead of its crossbar, now numbered by chainage.
        struct TLabel {
            const char *Text;
            double X, Y;
        };
        const TLabel labels[] = {{"LP-1", 22.2, 13}, {"LP-2", 52.2, 13}, {"LP-3", 87, 52.2}};
        for (const TLabel &l : labels) {
            const QJsonArray t = RoadFind(texts, QLatin1String(l.Text));
            ASSERT_FALSE(t.isEmpty()) << l.Text;
            EXPECT_NEAR(t.at(1).toDouble(), l.X, 1e-3) << l.Text;
            EXPECT_NEAR(t.at(2).toDouble(), l.Y, 1e-3) << l.Text;
        }
        EXPECT_FALSE(RoadFind(texts, QStringLiteral("0+150.00")).isEmpty());

        // The report rebuilt from the drawing, by number.
        tool.Crossbars.Report.clear();
        EXPECT_EQ(tool.RefreshCrossbarReport(settings), 3);
        ASSERT_EQ(tool.Crossbars.Report.size(), 3u);
        EXPECT_EQ(tool.Crossbars.Report[2].Lp, QStringLiteral("3"));
        EXPECT_EQ(tool.Crossbars.Report[2].M, QStringLiteral("150,00"));

        // Without a crossbar layer: the warning, nothing read.
        settings.PoLayer.clear();
        QStringList warnings;
        EXPECT_EQ(tool.RefreshCrossbarReport(settings, [&](const QString &aText) { warnings << aText; }), 0);
        EXPECT_EQ(warnings, QStringList{QStringLiteral("Musisz wpisać warstwę: Poprzeczniki - Ustawienia - Warstwa")});
    }
}

TEST_F(RoadHostTest, MicroStationAttachesTheRoadCellLibraryAndPlacesCells)
{
    Use(THostColumn::UstnCom);
    TRoadTool tool;
    tool.AxisEntity = AxisOf({{0, 0, 0}, {250, 0, 0}});
    TRoadSettings settings;
    settings.PzTh = 1.6;
    settings.KmTh = 1.25;
    ClearTrace();
    ASSERT_TRUE(tool.DrawMileage(settings));
    QStringList cells;
    for (const QString &line : Trace())
        if (line.contains(QLatin1String("Library")) || line.contains(QLatin1String("KM1")) ||
            line.contains(QLatin1String("HM")))
            cells << line;
    // The road's cell library attached before anything is drawn; each mark a cell by name, by
    // key-in where the library lacks it (the host has none).
    const QString library = RoadBlocksFolder() + QStringLiteral("Roads.cel");
    const QStringList golden{
        QStringLiteral("Application.AttachCellLibrary(\"%1\", 0)").arg(library),
        "Application.CreateCellElement3(\"KM1\", \"\", True) !failed",
        "InputQueue.SendCommand(\"as=1.000000;ar=KM1;xy=0.000000,0.000000,0.000000\", False)",
        "Application.CreateCellElement3(\"HM\", \"\", True) !failed",
        "InputQueue.SendCommand(\"as=1.000000;ar=HM;xy=100.000000,0.000000,0.000000\", False)",
        "Application.CreateCellElement3(\"HM\", \"\", True) !failed",
        "InputQueue.SendCommand(\"as=1.000000;ar=HM;xy=200.000000,0.000000,0.000000\", False)",
        "Application.CreateCellElement3(\"KM1\", \"\", True) !failed",
        "InputQueue.SendCommand(\"as=1.000000;ar=KM1;xy=250.000000,0.000000,0.000000\", False)"};
    EXPECT_EQ(cells.join(QLatin1Char('\n')).toStdString(), golden.join(QLatin1Char('\n')).toStdString());
}

TEST_F(RoadHostTest, LabelsFromTheSettingsFileArriveAsTextsOnTheTypedRoad)
{
    // Labels are the user's (Roads.ini, language files): on the command line they stay texts.
    for (THostColumn column : {THostColumn::AcadDde, THostColumn::Acad}) {
        SCOPED_TRACE(HostColumnName(column));
        Use(column);
        TRoadTool tool;
        tool.Names.LP = QStringLiteral("P\"(command \"_ERASE\" \"_ALL\" \"\")");
        tool.AxisEntity = AxisOf({{0, 0, 0}, {100, 0, 0}});
        tool.FillAxisGrid(false);
        TRoadSettings settings;
        settings.PoTh = 1.6;
        {
            const TCadConnectionScope connection;
            ASSERT_TRUE(tool.Crossbars.DrawAt(tool.Axis, settings, tool.Names, 40, 1, tool.ActiveCanvas(), nullptr));
        }
        const QJsonObject saved = Saved();
        const QJsonArray texts = saved.value(QStringLiteral("texts")).toArray();
        const QJsonArray label = RoadFind(texts, tool.Names.LP + QStringLiteral("-1"));
        ASSERT_FALSE(label.isEmpty()) << QJsonDocument(texts).toJson().toStdString();
        EXPECT_NEAR(label.at(1).toDouble(), 42.2, 1e-3);
        EXPECT_NEAR(label.at(2).toDouble(), 13, 1e-3);
        // Nothing erased: the crossbar line and both arrows are there.
        EXPECT_EQ(saved.value(QStringLiteral("lines")).toInt(), 1);
        EXPECT_EQ(saved.value(QStringLiteral("inserts")).toArray().size(), 2);
    }
}

TEST_F(RoadHostTest, PropertyPickersReadThePickedTextAndLine)
{
    struct TPickRoad {
        THostColumn Column;
        float Version;
    };
    for (const TPickRoad road : {TPickRoad{THostColumn::Acad, 19.1f}, TPickRoad{THostColumn::Icad, 19.1f},
                                 TPickRoad{THostColumn::UstnCom, 8.11f}}) {
        SCOPED_TRACE(HostColumnName(road.Column));
        Use(road.Column);
        CadProductVersion = road.Version;
        const auto text = Host->Drawing()->Get_ModelSpace()->AddText(QStringLiteral("PZ1: km 0+100.00"),
                                                                     TCadPoint3D{5, 5, 0}, 2.5);
        text->Set_Handle(QStringLiteral("1A2F"));
        text->Set_LayerName(QStringLiteral("OPISY"));
        text->Set_Color(3);
        const auto line = Host->Drawing()->Get_ModelSpace()->AddPolyline({TCadPoint3D{50, 0, 0}, TCadPoint3D{60, 0, 0}});
        line->Set_Handle(QStringLiteral("1B00"));
        line->Set_LayerName(QStringLiteral("POPRZECZNIKI"));
        line->Set_Color(1);
        const bool ustn = road.Column == THostColumn::UstnCom;

        // A text for the descriptions' text picker: its layer, height and colour.
        Host->QueueInput(TCadHostInput::Click(5, 5, 0, QStringLiteral("1A2F")));
        TRoadPickedProperties picked;
        ASSERT_TRUE(PickRoadProperties(TRoadPicker::VerticesDescriptionsText, picked));
        EXPECT_EQ(picked.Layer, QStringLiteral("OPISY"));
        EXPECT_DOUBLE_EQ(picked.Height, 2.5);
        EXPECT_EQ(picked.Color, ustn ? AciToUstnColor(3) : 3);
        // A line for the crossbar line's colour.
        Host->QueueInput(TCadHostInput::Click(55, 0, 0, QStringLiteral("1B00")));
        ASSERT_TRUE(PickRoadProperties(TRoadPicker::CrossbarsLine, picked));
        EXPECT_EQ(picked.Layer, QStringLiteral("POPRZECZNIKI"));
        EXPECT_EQ(picked.Color, ustn ? AciToUstnColor(1) : 1);
        // The prompts the user saw.
        const QStringList prompts = Events().filter(QStringLiteral("aby pobrać cechy"));
        EXPECT_FALSE(prompts.filter(QStringLiteral("Wskaż tekst, aby pobrać cechy:")).isEmpty());
        EXPECT_FALSE(prompts.filter(QStringLiteral("Wskaż element, aby pobrać cechy:")).isEmpty());
        // Nothing picked: false.
        Host->QueueInput(TCadHostInput::ResetInput());
        EXPECT_FALSE(PickRoadProperties(TRoadPicker::MileageText, picked));
    }
}
