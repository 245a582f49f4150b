// The road drawn in the built-in editor (platform 50): one import into the editor's drawing,
// saved as DXF and read back with GDAL's DXF driver.
#include "RoadCommands.h"

#include "CadLinkEditor.h"
#include "CadLinkEditorTestSupport.h"
#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"
#include "Corvane.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// One feature as plain copies that outlive the dataset. X and Y are the first point of the
// geometry and stay 0 where it gives none.
struct TRoadGdalFeature {
    QString Layer, Style, Block;
    double X = 0, Y = 0;
    QString Geometry;
};

// Returns an empty list when the file cannot be opened or has no entities layer, so callers must
// check for that before judging the contents.
std::vector<TRoadGdalFeature> RoadReadWithGdal(const QString &aPath)
{
    // Drivers must be registered before the open call, or GDAL finds none for the file.
    GDALAllRegister();
    // Block references as features of their own, named by their block.
    CPLSetConfigOption("DXF_INLINE_BLOCKS", "FALSE");
    // The deleter closes the dataset on each return path; unique_ptr does not call it for null.
    std::unique_ptr<void, void (*)(void *)> ds(
        GDALOpenEx(aPath.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr),
        [](void *aDs) { GDALClose(aDs); });
    // The option is global to the process, so it is cleared at once to keep it from affecting
    // later reads.
    CPLSetConfigOption("DXF_INLINE_BLOCKS", nullptr);
    std::vector<TRoadGdalFeature> out;
    if (!ds)
        return out;
    OGRLayerH layer = GDALDatasetGetLayerByName(ds.get(), "entities");
    if (!layer)
        return out;
    OGR_L_ResetReading(layer);
    // Each feature belongs to the caller and is destroyed at the end of the pass. The definition,
    // style and geometry are borrowed from it, so all values are copied first.
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        TRoadGdalFeature r;
        const OGRFeatureDefnH defn = OGR_F_GetDefnRef(f);
        const auto field = [&](const char *aName) {
            // The index is -1 for a field the layer does not have; such a field and an unset one
            // both give an empty string.
            const int i = OGR_FD_GetFieldIndex(defn, aName);
            return i >= 0 && OGR_F_IsFieldSet(f, i) ? QString::fromUtf8(OGR_F_GetFieldAsString(f, i)) : QString();
        };
        r.Layer = field("Layer");
        r.Block = field("BlockName");
        const char *style = OGR_F_GetStyleString(f);
        r.Style = style ? QString::fromUtf8(style) : QString();
        if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) {
            r.Geometry = QString::fromUtf8(OGR_G_GetGeometryName(g));
            // A polygon reports no points of its own here, only its rings do, so it keeps X = Y =
            // 0.
            if (OGR_G_GetPointCount(g) > 0) {
                r.X = OGR_G_GetX(g, 0);
                r.Y = OGR_G_GetY(g, 0);
            }
        }
        out.push_back(r);
        OGR_F_Destroy(f);
    }
    return out;
}

} // namespace

TEST(RoadEditor, AxisDrawnInTheEditorInOneImportReadByGdal)
{
    InitCorvaneUnit();
    auto editor = std::make_shared<cadlinktest::TRecordingEditor>();
    const auto previous = SetCadLinkEditor(editor);
    CadPlatform = cadRvxCad;
    TRoadTool tool;
    auto axisDoc = CmDocument::Create();
    // A 100 m straight, then about 141.42 m at 45 degrees: the axis ends near 241.42 m, which
    // leaves hundred-metre marks at 100 and 200.
    tool.AxisEntity = axisDoc->Get_ModelSpace()->AddPolyline({{0, 0, 0}, {100, 0, 0}, {200, 100, 0}});
    TRoadSettings settings;
    settings.PzTh = 1.6;
    settings.KmTh = 1.25;
    settings.PzLayer = QStringLiteral("OPISY");
    settings.KmLayer = QStringLiteral("KILOMETRAZ");
    settings.PzCo = 3;
    const bool drawn = tool.DrawMileage(settings);
    // The globals are put back before the first assertion, since a failed ASSERT leaves the test
    // and would pass this editor on to the next one.
    SetCadLinkEditor(previous);
    CadPlatform = 0;
    ASSERT_TRUE(drawn);
    EXPECT_EQ(editor->Imports, 1);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("road.dxf"));
    ASSERT_TRUE(TCadModelDxfWriter(std::shared_ptr<ICadModelDocument>(editor->App->Document)).WriteFile(path));
    const std::vector<TRoadGdalFeature> features = RoadReadWithGdal(path);
    ASSERT_FALSE(features.empty());

    std::map<QString, int> blocks;
    int lines = 0;
    bool pz = false, mark = false;
    for (const TRoadGdalFeature &f : features) {
        // Order matters: block references are counted by name first, then texts are known by their
        // LABEL style, and only the rest can count as lines.
        if (!f.Block.isEmpty()) {
            ++blocks[f.Block];
            if (f.Block == QLatin1String("HM")) {
                EXPECT_EQ(f.Layer, QStringLiteral("KILOMETRAZ"));
            }
        } else if (f.Style.startsWith(QLatin1String("LABEL"))) {
            if (f.Style.contains(QLatin1String("PZ1: km 0+100.00"))) {
                pz = true;
                EXPECT_EQ(f.Layer, QStringLiteral("OPISY"));
                // Turned to run along its leader, across the 45-degree axis: -45 degrees.
                EXPECT_TRUE(f.Style.contains(QLatin1String("a:-45")) || f.Style.contains(QLatin1String("a:315")))
                    << f.Style.toStdString();
            }
            if (f.Style.contains(QLatin1String("0+200"))) {
                mark = true;
                EXPECT_EQ(f.Layer, QStringLiteral("KILOMETRAZ"));
            }
        } else if (f.Geometry == QLatin1String("LINESTRING") || f.Geometry == QLatin1String("POLYGON")) {
            ++lines;
        }
    }
    EXPECT_TRUE(pz);
    EXPECT_TRUE(mark);
    // KM1 stands at both ends of the axis and HM at 100 and 200 m. A block missing from the map
    // reads as 0 and fails the check.
    EXPECT_EQ(blocks[QStringLiteral("KM1")], 2);
    EXPECT_EQ(blocks[QStringLiteral("HM")], 2);
    // Two leaders and the coordinate box.
    EXPECT_EQ(lines, 3);
}
