// The link's active settings against the CAD host on every road it plays: each setting lands in
// the host's drawing (read back from the saved drawing with ezdxf), GetCadActiveSettings reads
// them back in MicroStation's numbers, and a name the command line would run arrives as a name.
#include "../cadmodel/DxfTestSupport.h"
#include "CadActiveProps.h"
#include "CadActiveSettings.h"
#include "CadCommandChannel.h"
#include "CadDrawingQueries.h"
#include "CadHostTestSupport.h"
#include "CadModelIntf.h"
#include "Corvane.h"

#include <QDir>

using namespace cadhosttest;

namespace {

std::string ShownLines(const QStringList &aLines)
{
    return aLines.join(QLatin1Char('\n')).toStdString();
}

// The header's current layer, colour, line type and weight and the layer names of a saved drawing.
QJsonObject SavedSettings(const QString &aPath)
{
    return dxftest::EzdxfScript(QStringLiteral("import ezdxf, json, sys\n"
                                      "doc = ezdxf.readfile(sys.argv[1])\n"
                                      "h = doc.header\n"
                                      "print(json.dumps({'layer': h.get('$CLAYER', ''), 'color': h.get('$CECOLOR', -9),"
                                      " 'linetype': h.get('$CELTYPE', ''), 'weight': h.get('$CELWEIGHT', -9),"
                                      " 'layers': [l.dxf.name for l in doc.layers],"
                                      " 'entities': len(doc.modelspace())}))\n"),
                       {aPath});
}

} // namespace

TEST_F(CadHostTest, ActiveSettingsLandInTheHostOnEveryRoad)
{
    struct TCase {
        THostColumn Column;
        const char *LineStyle; // what GetCadActiveSettings gives for DASHED
    };
    const TCase cases[] = {
        {THostColumn::Acad, "DASHED"},    {THostColumn::Icad, "DASHED"},    {THostColumn::Nano, "DASHED"},
        {THostColumn::AcadDde, nullptr},  {THostColumn::Acad11, nullptr},   {THostColumn::UstnCom, "DASHED"},
        {THostColumn::UstnDde, "2"},      {THostColumn::Ustn7Dde, "2"},
    };
    const QString layer = QStringLiteral("Drogi gminne");
    for (const TCase &c : cases) {
        SCOPED_TRACE(HostColumnName(c.Column));
        UseColumn(c.Column);
        ResetCadActiveSettingsCache();
        Host->Drawing()->Get_Linetypes()->GetOrCreate(QStringLiteral("CONTINUOUS"));
        Host->Drawing()->Get_Linetypes()->GetOrCreate(QStringLiteral("DASHED"));
        Host->Drawing()->Get_ModelSpace()->AddText(QStringLiteral("Łąka"), TCadPoint3D{10, 20, 0}, 2.0)
            ->Set_Handle(QStringLiteral("2A"));

        SetCadActiveLayer(layer);
        SetCadActiveUstnColor(3);
        SetCadLineWeight(3);
        SetCadLineType(QStringLiteral("DASHED"));
        const QStringList events = Events();

        const auto drawing = Host->Drawing();
        ASSERT_TRUE(drawing->Get_ActiveLayer()) << ShownLines(events);
        EXPECT_EQ(drawing->Get_ActiveLayer()->Get_Name(), layer) << ShownLines(events);
        EXPECT_EQ(drawing->Get_ActiveColor(), 1) << ShownLines(events);
        EXPECT_EQ(drawing->Get_ActiveLineweight(), 35) << ShownLines(events);
        ASSERT_TRUE(drawing->Get_ActiveLinetype()) << ShownLines(events);
        EXPECT_EQ(drawing->Get_ActiveLinetype()->Get_Name(), QStringLiteral("DASHED")) << ShownLines(events);

        const QString saved = QDir(Folder.path()).filePath(QStringLiteral("settings.dxf"));
        Host->SaveDrawing(saved);
        const QJsonObject dump = SavedSettings(saved);
        EXPECT_EQ(dump.value(QStringLiteral("layer")).toString(), layer);
        EXPECT_EQ(dump.value(QStringLiteral("color")).toInt(), 1);
        EXPECT_EQ(dump.value(QStringLiteral("linetype")).toString(), QStringLiteral("DASHED"));
        EXPECT_EQ(dump.value(QStringLiteral("weight")).toInt(), 35);
        EXPECT_EQ(dump.value(QStringLiteral("entities")).toInt(), 1);

        if (!c.LineStyle)
            continue; // no query without automation on the AutoCAD family
        double weight = -9, height = -9, width = -9;
        int color = -9, justification = -9;
        QString level, style, font;
        ClearTrace();
        EXPECT_EQ(GetCadActiveSettings(weight, height, width, color, justification, level, style, font), 1)
            << ShownLines(Trace(true));
        EXPECT_EQ(level, c.Column == THostColumn::Ustn7Dde ? QString::number(drawing->Get_Layers()->Get_Count()) : layer);
        EXPECT_EQ(color, 3);
        EXPECT_EQ(weight, 3);
        EXPECT_EQ(style, QLatin1String(c.LineStyle));
    }
}

TEST_F(CadHostTest, ActiveSettingsByLayerAndByBlockReadBackAsMinusOneAndMinusTwo)
{
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad, THostColumn::UstnCom, THostColumn::UstnDde}) {
        SCOPED_TRACE(HostColumnName(column));
        for (const auto &[aci, ustn] : {std::pair{256, -1}, std::pair{0, -2}}) {
            UseColumn(column);
            Host->Drawing()->Set_ActiveColor(aci);
            double weight = 0, height = 0, width = 0;
            int color = -9, justification = 0;
            QString level, style, font;
            EXPECT_EQ(GetCadActiveSettings(weight, height, width, color, justification, level, style, font), 1);
            EXPECT_EQ(color, ustn);
        }
    }
}

TEST_F(CadHostTest, ALayerNameThatWouldRunArrivesAsALayerAndErasesNothing)
{
    const QString name = QStringLiteral("(command \"_ERASE\" \"_ALL\" \"\")");
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad, THostColumn::AcadDde, THostColumn::Acad11,
                               THostColumn::UstnCom, THostColumn::UstnDde}) {
        SCOPED_TRACE(HostColumnName(column));
        UseColumn(column);
        ResetCadActiveSettingsCache();
        Host->Drawing()->Get_ModelSpace()->AddText(QStringLiteral("Łąka"), TCadPoint3D{10, 20, 0}, 2.0)
            ->Set_Handle(QStringLiteral("2A"));
        // Typed on every AutoCAD road: the layer table does not answer.
        if (column == THostColumn::Acad || column == THostColumn::Icad)
            Host->FailCall(QStringLiteral("Layers.Item"), 0);
        SetCadActiveLayer(name);
        const QString cleaned = QStringLiteral("(command __ERASE_ __ALL_ __)");
        EXPECT_EQ(Host->EntityHandles(), QStringList{QStringLiteral("2A")}) << ShownLines(Trace(true));
        ASSERT_TRUE(Host->Drawing()->Get_ActiveLayer()) << ShownLines(Trace(true));
        EXPECT_EQ(Host->Drawing()->Get_ActiveLayer()->Get_Name(), cleaned) << ShownLines(Trace(true));
    }
}

TEST_F(CadHostTest, LineTypeTheDrawingLacksIsContinuousOverAutomationAndMadeWhenTyped)
{
    UseColumn(THostColumn::Acad);
    Host->Drawing()->Get_Linetypes()->GetOrCreate(QStringLiteral("CONTINUOUS"));
    EXPECT_EQ(SetCadLineType(QStringLiteral("HIDDEN")), 2);
    EXPECT_EQ(Host->Drawing()->Get_ActiveLinetype()->Get_Name(), QStringLiteral("CONTINUOUS"));

    UseColumn(THostColumn::AcadDde);
    ResetCadActiveSettingsCache();
    SetCadLineType(QStringLiteral("HIDDEN"));
    ASSERT_TRUE(Host->Drawing()->Get_ActiveLinetype()) << ShownLines(Trace(true));
    EXPECT_EQ(Host->Drawing()->Get_ActiveLinetype()->Get_Name(), QStringLiteral("HIDDEN"));
}

TEST_F(CadHostTest, MicroStationKeyinsOfTheTextAndAngleSettings)
{
    UseColumn(THostColumn::UstnDde);
    CadActiveAngle = 0;
    UstnAngleMode = -1;
    UstnAngleFormat = -1;
    SendCadCommand(QStringLiteral("th=2.5;tw=2"));
    EXPECT_EQ(Host->Drawing()->Get_ActiveFontHeight(), 2.5);
    double weight = 0, height = 0, width = 0;
    int color = 0, justification = 0;
    QString level, style, font;
    EXPECT_EQ(GetCadActiveSettings(weight, height, width, color, justification, level, style, font), 1);
    EXPECT_EQ(height, 2.5);
    EXPECT_EQ(width, 2.0);

    // Over automation the angle is set in radians, counter-clockwise; the mode read makes the
    // key-in carry the same angle.
    UseColumn(THostColumn::UstnCom);
    UstnAngleMode = -1;
    EXPECT_EQ(SetCadActiveAngle(30), 0);
    EXPECT_NEAR(Host->Variable(QStringLiteral("MS_ACTIVEANGLE")).toDouble(), 330, 1e-9);
    EXPECT_TRUE(Events().contains(QStringLiteral("Host: active angle 330"))) << ShownLines(Events());
    EXPECT_EQ(SetCadActiveAngle(45), 1);
    EXPECT_NEAR(Host->Variable(QStringLiteral("MS_ACTIVEANGLE")).toDouble(), 315, 1e-9);
}
