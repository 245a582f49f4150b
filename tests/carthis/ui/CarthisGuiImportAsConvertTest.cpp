// What "gui-import" puts into the built-in editor equals what "convert" writes for the same file
// (a GML that is no geoportal WFS answer: those are drawn by the geoportal reader with its rules):
// the same layers (names and colours), and per entity its layer, kind, vertex count, colour,
// holes and attributes. The editor's document (in this process, off screen) is compared with the
// DXF that convert writes, read back through the DXF reader; there a hole is a closed polyline
// whose extended data links it to its outline, in the editor an interior of the outline.
#include "CadClientApplicationIntf.h"
#include "AppIniFile.h"
#include "CadLinkEditor.h"
#include "CadLinkServicesImpl.h"
#include "CadModelDxfReader.h"
#include "CadModelImpl.h"
#include "CarthisGuiImport.h"
#include "CarthisMain.h"
#include "Corvane.h"
#include "Lang.h"
#include "Registry.h"
#include "TalvaneMain.h"
#include "VelmoraApplication.h"

#include "../CarthisRunSupport.h"
#include "TestSupport.h"
#include "../../gisformats/GdalTestSupport.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// One line per drawn object: its layer, kind, vertices, colour, its holes or further parts
// (vertex counts) and its attributes.
QString AsConvertLine(const std::shared_ptr<ICadModelEntity> &aEntity, const QString &aXData, QList<int> aParts)
{
    std::sort(aParts.begin(), aParts.end());
    QStringList parts;
    for (const int n : aParts)
        parts << QString::number(n);
    QString shape;
    if (const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity))
        shape = QStringLiteral("%1 vertices%2").arg(vertices->Get_VertexCount()).arg(vertices->Get_Closed() ? QStringLiteral(" closed") : QString());
    else if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity))
        shape = QStringLiteral("block ") + symbol->Get_Name();
    return QStringLiteral("%1 | kind %2 | %3 | colour %4 | parts [%5] | %6")
        .arg(aEntity->Get_LayerName())
        .arg(aEntity->Get_EntityType())
        .arg(shape)
        .arg(aEntity->Get_Color())
        .arg(parts.join(QLatin1Char(',')), aXData);
}

int AsConvertVertexCount(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity);
    return vertices ? vertices->Get_VertexCount() : -1;
}

// The holes of an outline, as vertex counts.
QList<int> AsConvertHoles(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    QList<int> holes;
    if (const auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aEntity))
        if (const auto interiors = ExistingInteriors(*polyline))
            for (int i = 0; i < interiors->Get_Count(); ++i)
                holes << AsConvertVertexCount(interiors->Item(i));
    return holes;
}

// The editor's drawing: an outline with its interiors, a feature of several parts as its first
// part with the others.
QStringList AsConvertEditorLines(const std::shared_ptr<ICadModelEntities> &aSpace)
{
    QStringList lines;
    for (int i = 0; i < aSpace->Get_Count(); ++i) {
        const auto e = aSpace->Item(i);
        if (e->Get_EntityType() != cmeComplex) {
            lines << AsConvertLine(e, e->Get_XDataString(), AsConvertHoles(e));
            continue;
        }
        const auto members = std::dynamic_pointer_cast<ICadModelComplexEntity>(e)->Get_Members();
        QList<int> parts = AsConvertHoles(members->Item(0));
        for (int k = 1; k < members->Get_Count(); ++k)
            parts << AsConvertVertexCount(members->Item(k)) << AsConvertHoles(members->Item(k));
        lines << AsConvertLine(members->Item(0), e->Get_XDataString(), parts);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The DXF read back: an entity whose extended data is only a link to another entity is a hole
// or a further part of it.
QStringList AsConvertDxfLines(const std::shared_ptr<ICadModelEntities> &aSpace)
{
    std::map<QString, QList<int>> parts;
    QSet<QString> handles;
    for (int i = 0; i < aSpace->Get_Count(); ++i)
        handles.insert(aSpace->Item(i)->Get_Handle());
    const auto linkOf = [&](const std::shared_ptr<ICadModelEntity> &e) {
        const QString xdata = e->Get_XDataString();
        const QString handle = xdata.startsWith(QLatin1String("LINK=")) ? xdata.mid(5) : QString();
        return handles.contains(handle) ? handle : QString();
    };
    for (int i = 0; i < aSpace->Get_Count(); ++i)
        if (const QString link = linkOf(aSpace->Item(i)); !link.isEmpty())
            parts[link] << AsConvertVertexCount(aSpace->Item(i));
    QStringList lines;
    for (int i = 0; i < aSpace->Get_Count(); ++i) {
        const auto e = aSpace->Item(i);
        if (linkOf(e).isEmpty())
            lines << AsConvertLine(e, e->Get_XDataString(), parts[e->Get_Handle()]);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The layers the drawn objects are on, with their colours.
QStringList AsConvertLayers(const std::shared_ptr<ICadModelDocument> &aDocument)
{
    QSet<QString> used;
    const auto space = aDocument->Get_ModelSpace();
    for (int i = 0; i < space->Get_Count(); ++i)
        used.insert(space->Item(i)->Get_LayerName());
    QStringList layers;
    for (const QString &name : used) {
        const auto layer = std::dynamic_pointer_cast<ICadModelLayer>(aDocument->Get_Layers()->GetByName(name));
        layers << QStringLiteral("%1 colour %2").arg(name).arg(layer ? layer->Get_Color() : -1);
    }
    std::sort(layers.begin(), layers.end());
    return layers;
}

// A shapefile of two parcels, one with a hole, with Polish attributes (UTF-8, declared).
void AsConvertWriteShapefile(const QString &aPath)
{
    OGRSpatialReference srs = gdaltest::Srs(2180);
    gdaltest::TDataset ds = gdaltest::CreateVector("ESRI Shapefile", aPath);
    char **options = CSLSetNameValue(nullptr, "ENCODING", "UTF-8");
    OGRLayer *layer = ds->CreateLayer("działki", &srs, wkbPolygon, options);
    CSLDestroy(options);
    ASSERT_TRUE(layer);
    gdaltest::AddStringField(layer, "NUMER");
    gdaltest::AddStringField(layer, "OBREB");
    gdaltest::AddFeature(layer,
                         "POLYGON ((500000 300000,500000 300100,500100 300100,500100 300000,500000 300000),"
                         "(500010 300010,500020 300010,500020 300020,500010 300010))",
                         {{"NUMER", "12/3"}, {"OBREB", QStringLiteral("Żółwin").toUtf8()}});
    gdaltest::AddFeature(layer, "POLYGON ((500100 300000,500200 300100,500200 300000,500100 300000))",
                         {{"NUMER", "12/4"}, {"OBREB", QStringLiteral("Łęczna–Świdnik").toUtf8()}});
}

class CarthisGuiImportAsConvertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        GDALAllRegister();
        InitAppIniFile(Dir.filePath(QStringLiteral("Carthis")));
        TRegistry::SetRootFile(HKEY_CURRENT_USER, Dir.filePath(QStringLiteral("hkcu.ini")));
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, Dir.filePath(QStringLiteral("hklm.ini")));
        InitCorvaneUnit();
        RegisterCadLinkServices();
        GlobalLanguage()->SetLanguageFile(QString());
        InitLanguageAndHelp(QString(), QString());
        testsupport::WriteFileBytes(Dir.filePath(QStringLiteral("Carthis.ini")), "[Main]\nRibbon=0\n");
    }
    void TearDown() override
    {
        delete Form.data();
        DoneCorvaneUnit();
        SetCadLinkEditor(nullptr);
        SetCadLinkServices(nullptr);
        SetCadClientApplication(nullptr);
        TRegistry::SetRootFile(HKEY_CURRENT_USER, QString());
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, QString());
        DoneAppIniFile();
    }

    QTemporaryDir Dir;
    QPointer<TCarthisFrm> Form;
};

TEST_F(CarthisGuiImportAsConvertTest, EditorHoldsWhatConvertWrites)
{
    const QString shapefile = Dir.filePath(QStringLiteral("Działki gminne.shp"));
    AsConvertWriteShapefile(shapefile);
    const QString gml = Dir.filePath(QStringLiteral("several_types.gml"));
    ASSERT_TRUE(QFile::copy(testsupport::DataPath(QStringLiteral("carthis/several_types.gml")), gml));

    for (const QString &input : {gml, shapefile}) {
        SCOPED_TRACE(input.toStdString());
        // Convert, read back.
        const QString converted = Dir.filePath(QStringLiteral("convert.dxf"));
        const TCarthisRun run = RunConvertJob(input, converted);
        ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
        const auto written = CmDocument::Create();
        {
            TCadModelDxfReader reader(std::static_pointer_cast<ICadModelDocument>(written));
            reader.ReadDXF(converted);
        }

        // The same file through the main window's import command into a new editor.
        delete Form.data();
        Form = new TCarthisFrm(QStringList(), true);
        Form->show();
        TTalvaneFrm *editor = Form->Editor();
        ASSERT_TRUE(editor);
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        TCarthisConsole console{outStream, errStream};
        ASSERT_EQ(CarthisGuiImportInto(*Form, {input}, Dir.filePath(QStringLiteral("editor.dxf")), console), 0)
            << err.toStdString();
        const QStringList editorLines = AsConvertEditorLines(editor->CadDoc->Get_ModelSpace());
        const QStringList convertLines = AsConvertDxfLines(written->Get_ModelSpace());
        EXPECT_EQ(editorLines.join(QLatin1Char('\n')).toStdString(), convertLines.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(AsConvertLayers(editor->CadDoc).join(QLatin1Char('\n')).toStdString(),
                  AsConvertLayers(written).join(QLatin1Char('\n')).toStdString());
        // The file has several layers and a hole, the attributes keep their Polish letters.
        EXPECT_GE(AsConvertLayers(written).size(), input == gml ? 3 : 1);
        EXPECT_TRUE(convertLines.join(QLatin1Char('\n')).contains(QStringLiteral("parts [4]"))
                    || convertLines.join(QLatin1Char('\n')).contains(QStringLiteral("parts [3]")));
        EXPECT_TRUE(editorLines.join(QLatin1Char('\n')).contains(QStringLiteral("Żółwin")));
    }
}

} // namespace
