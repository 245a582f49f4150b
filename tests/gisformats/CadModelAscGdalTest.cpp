// The grid reader, the cut-out and the contours against GDAL on the same files.
#include "AscTestSupport.h"
#include "CadModelAscReader.h"
#include "RecordingCadLink.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_api.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <functional>
#include <array>
#include <cmath>
#include <map>

namespace {

constexpr int kGdalCols = 40;
constexpr int kGdalRows = 30;

/// A hill with a patch of no-data values.
std::string AscGdalValue(int r, int c)
{
    // The patch is 3 rows by 4 columns. A cell needs four valid corners, so the patch rules out
    // every 2 x 2 window that touches it: 4 by 5, or 20 of the 29 * 39 = 1131 windows in the grid.
    if (r >= 12 && r <= 14 && c >= 20 && c <= 23)
        return "-9999";
    return asctest::HillText(r, c);
}

// A raster copied out of GDAL, so it stays usable after the dataset is closed. In Transform,
// element 0 is the left edge, 1 the cell width, 3 the top edge and 5 the cell height, which is
// negative because rows run downwards. The edges are those of the outer pixels, not their centres.
struct TAscGdalRaster {
    int Cols = 0, Rows = 0;
    std::array<double, 6> Transform{};
    bool HasNoData = false;
    double NoData = 0;
    std::vector<double> Values; // row by row from the top
    // Row 0 is the top row. The indices are not checked, so callers keep r below Rows and c below
    // Cols.
    double At(int r, int c) const { return Values[size_t(r) * size_t(Cols) + size_t(c)]; }
};

TAscGdalRaster AscGdalLoad(GDALDatasetH aDataset)
{
    TAscGdalRaster raster;
    raster.Cols = GDALGetRasterXSize(aDataset);
    raster.Rows = GDALGetRasterYSize(aDataset);
    GDALGetGeoTransform(aDataset, raster.Transform.data());
    GDALRasterBandH band = GDALGetRasterBand(aDataset, 1);
    int has = 0;
    // The number returned means something only when GDAL sets the flag, so both are kept.
    raster.NoData = GDALGetRasterNoDataValue(band, &has);
    raster.HasNoData = has != 0;
    // The buffer must have its full size before GDAL writes into it. Window and buffer have equal
    // dimensions, so nothing is resampled, and the two zero spacings mean tightly packed rows.
    raster.Values.resize(size_t(raster.Cols) * size_t(raster.Rows));
    EXPECT_EQ(GDALRasterIO(band, GF_Read, 0, 0, raster.Cols, raster.Rows, raster.Values.data(), raster.Cols,
                           raster.Rows, GDT_Float64, 0, 0),
              CE_None);
    return raster;
}

/// The grid as GDAL reads it, values as doubles.
TAscGdalRaster AscGdalOpen(const QString &aPath)
{
    GDALAllRegister();
    // Without this option GDAL reads the decimals of an ASCII grid as 32-bit floats, and the exact
    // comparisons of heights in the tests would fail on rounding alone.
    const char *const options[] = {"DATATYPE=Float64", nullptr};
    GDALDatasetH dataset = GDALOpenEx(aPath.toUtf8().constData(), GDAL_OF_RASTER, nullptr, options, nullptr);
    EXPECT_NE(dataset, nullptr) << aPath.toStdString();
    // EXPECT_NE records the failure but does not leave the function, so a null dataset has to be
    // turned away here. The caller then gets a raster with no rows or columns.
    if (!dataset)
        return {};
    TAscGdalRaster raster = AscGdalLoad(dataset);
    GDALClose(dataset);
    return raster;
}

QString AscGdalWrite(const QTemporaryDir &aDir, const QString &aName, const QStringList &aHeader,
                     const std::function<std::string(int, int)> &aValue = AscGdalValue)
{
    const QString path = aDir.filePath(aName);
    // The value lines are generated from the two constants whatever the header says, so a header
    // passed in has to declare 40 columns and 30 rows.
    testsupport::WriteFileBytes(path, asctest::GridText(aHeader, kGdalCols, kGdalRows, aValue));
    return path;
}

std::string AscGdalNumber(double aValue)
{
    char text[32];
    // to_chars gives the shortest text that reads back as the same double, with a point in any
    // locale, so the window edges reach GDAL unrounded. It writes no terminator, hence the string
    // is built from the start and end pointers.
    return std::string(text, std::to_chars(text, text + sizeof text, aValue).ptr);
}

} // namespace

TEST(AscReaderGdal, GeoreferencingAndValuesAgreeWithGdal)
{
    QTemporaryDir dir;
    // Both headers place the lower-left corner at 500000, 5800000. The second does it through the
    // cell centre, 500000.25 - 0.5 / 2, and shuffles the order and case of the keywords.
    const QStringList headers[] = {
        {"ncols 40", "nrows 30", "xllcorner 500000", "yllcorner 5800000", "cellsize 1", "nodata_value -9999"},
        {"CellSize 0.5", "NODATA_VALUE -9999", "yllcenter 5800000.25", "xllcenter 500000.25", "nrows 30", "ncols 40"},
    };
    for (const QStringList &header : headers) {
        const QString path = AscGdalWrite(dir, "g.asc", header);
        const TAscGdalRaster gdal = AscGdalOpen(path);
        const auto &gt = gdal.Transform;
        TAscReader reader(path);
        ASSERT_TRUE(reader.ReadFileProperties());
        TCadPoint3D bl, tr;
        reader.GetBoundingBox(bl, tr);
        EXPECT_DOUBLE_EQ(bl.X, gt[0]);
        EXPECT_DOUBLE_EQ(tr.Y, gt[3]);
        EXPECT_DOUBLE_EQ(tr.X, gt[0] + gdal.Cols * gt[1]);
        // The cell height in gt[5] is negative, so adding the rows moves down: with the first
        // header 5800030 + 30 * -1 = 5800000.
        EXPECT_DOUBLE_EQ(bl.Y, gt[3] + gdal.Rows * gt[5]);

        // Every corner of every cell handed out is a GDAL pixel centre with GDAL's value there,
        // and the cells are exactly the 2 x 2 windows without no-data.
        int expectedCells = 0;
        // Each window is counted by its lower-right pixel, which is why both loops start at 1.
        for (int r = 1; r < gdal.Rows; ++r)
            for (int c = 1; c < gdal.Cols; ++c)
                if (gdal.At(r, c) != gdal.NoData && gdal.At(r - 1, c) != gdal.NoData &&
                    gdal.At(r, c - 1) != gdal.NoData && gdal.At(r - 1, c - 1) != gdal.NoData)
                    ++expectedCells;
        const auto cells = asctest::ReadCells(path);
        EXPECT_EQ(int(cells.size()), expectedCells);
        for (const auto &cell : cells)
            for (const TCadPoint3D &p : cell) {
                // Dividing by the cell width counts from the pixel edge, and the half moves the
                // count to pixel centres: x 500000.5 gives 0.5 - 0.5 = 0, the first column. For
                // rows the negative gt[5] makes the count run down from the top.
                const double col = (p.X - gt[0]) / gt[1] - 0.5;
                const double row = (p.Y - gt[3]) / gt[5] - 0.5;
                // The distance to a whole number is checked before rounding, since rounding alone
                // would hide a corner that lies off the pixel centres.
                ASSERT_NEAR(col, std::round(col), 1e-9);
                ASSERT_NEAR(row, std::round(row), 1e-9);
                ASSERT_EQ(p.Z, gdal.At(int(std::round(row)), int(std::round(col))));
            }
    }
}

TEST(AscCutterGdal, CutOutMatchesGdalTranslateProjwin)
{
    QTemporaryDir dir;
    struct Grid {
        const char *name;
        QStringList header;
    };
    const Grid grids[] = {
        {"corner", {"ncols 40", "nrows 30", "xllcorner 500000", "yllcorner 5800000", "cellsize 1", "nodata_value -9999"}},
        {"centre", {"ncols 40", "nrows 30", "xllcenter 500000.25", "yllcenter 5800000.25", "cellsize 0.5",
                    "nodata_value -9999"}},
    };
    struct Area {
        const char *name;
        double left, bottom, right, top; // in cells from the grid's lower-left corner
    };
    // The limits are in cells, so the same areas serve both cell sizes: a left limit of 10.3 means
    // 500010.3 in the first grid and 500005.15 in the second. Limits ending in .5 run exactly
    // through pixel centres and test whether touching counts as overlapping.
    const Area areas[] = {
        {"inside", 10.3, 5.2, 20.7, 12.9},
        {"along grid lines", 10.5, 5.5, 20.5, 12.5},
        {"over the left and lower edges", -4, -3, 6.2, 4.1},
        {"over the no-data patch", 18.2, 13.1, 25.6, 19.4},
        {"within one cell", 7.6, 7.6, 7.9, 7.9},
        {"over the whole grid", -10, -10, 50, 50},
    };
    GDALAllRegister();
    for (const Grid &g : grids) {
        const QString source = AscGdalWrite(dir, QStringLiteral("%1.asc").arg(g.name), g.header);
        const TAscGdalRaster src = AscGdalOpen(source);
        const auto &gt = src.Transform;
        const double cs = gt[1];
        for (const Area &a : areas) {
            const std::string what = std::string(g.name) + ", " + a.name;
            const TCadRect3D area{gt[0] + a.left * cs, gt[3] - src.Rows * cs + a.bottom * cs, 0,
                                  gt[0] + a.right * cs, gt[3] - src.Rows * cs + a.top * cs, 0};
            const QString cut = dir.filePath("cut.asc");
            QStringList systems;
            // The callback notes each system it is asked about and returns the same area whichever
            // it is. One entry afterwards shows that the cutter asked exactly once.
            TAscFileCutter::Cutout(source, cut, [&](const QString &aSystem) {
                systems << aSystem;
                return area;
            }, nullptr);
            EXPECT_EQ(systems.size(), 1) << what;

            // The window by brute force: every cell between four pixel centres that touches the
            // area (closed rectangles), and the pixels at their corners.
            int c0 = INT_MAX, c1 = -1, r0 = INT_MAX, r1 = -1;
            for (int j = 0; j + 1 < src.Rows; ++j)
                for (int k = 0; k + 1 < src.Cols; ++k) {
                    const double xl = gt[0] + (k + 0.5) * cs, xr = xl + cs;
                    const double yt = gt[3] - (j + 0.5) * cs, yb = yt - cs;
                    // The area holds its smaller y in Top and its larger y in Bottom. With "along
                    // grid lines", cell 9 spans 9.5 to 10.5 and only touches the left limit 10.5,
                    // yet it counts; cell 20 counts in the same way on the right.
                    if (xl <= area.Right && xr >= area.Left && yb <= area.Bottom && yt >= area.Top) {
                        c0 = std::min(c0, k);
                        // Cell k lies between the centres of pixels k and k + 1, so the last pixel
                        // needed is one past the last cell. Cells 9 to 20 need pixels 9 to 21.
                        c1 = std::max(c1, k + 1);
                        r0 = std::min(r0, j);
                        r1 = std::max(r1, j + 1);
                    }
                }
            ASSERT_GE(c1, 0) << what;
            char **argv = nullptr;
            // The window is given as left, top, right, bottom along pixel edges, so the far sides
            // go one past the last pixel. Columns 9 to 21 of the first grid become 500009 to
            // 500022, which is 13 columns.
            for (const std::string &arg : {std::string("-of"), std::string("MEM"), std::string("-projwin"),
                                           AscGdalNumber(gt[0] + c0 * cs), AscGdalNumber(gt[3] - r0 * cs),
                                           AscGdalNumber(gt[0] + (c1 + 1) * cs), AscGdalNumber(gt[3] - (r1 + 1) * cs)})
                argv = CSLAddString(argv, arg.c_str());
            // The options are parsed from the list here, so the list can be freed at once, while
            // the options themselves must last until the translation is done.
            GDALTranslateOptions *options = GDALTranslateOptionsNew(argv, nullptr);
            CSLDestroy(argv);
            const char *const openOptions[] = {"DATATYPE=Float64", nullptr};
            GDALDatasetH sourceDataset =
                GDALOpenEx(source.toUtf8().constData(), GDAL_OF_RASTER, nullptr, openOptions, nullptr);
            GDALDatasetH translated = GDALTranslate("", sourceDataset, options, nullptr);
            GDALTranslateOptionsFree(options);
            ASSERT_NE(translated, nullptr) << what;
            // The values are copied out before either dataset is closed.
            const TAscGdalRaster expected = AscGdalLoad(translated);
            GDALClose(translated);
            GDALClose(sourceDataset);

            const TAscGdalRaster ours = AscGdalOpen(cut);
            EXPECT_EQ(ours.Cols, expected.Cols) << what;
            EXPECT_EQ(ours.Rows, expected.Rows) << what;
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(ours.Transform[size_t(i)], expected.Transform[size_t(i)], 1e-7) << what << " " << i;
            EXPECT_TRUE(ours.HasNoData) << what;
            EXPECT_EQ(ours.NoData, -9999) << what;
            // Exact equality is meant: both sides parse the same text as doubles, and the grid
            // holds no NaN, which would not equal itself.
            EXPECT_EQ(ours.Values, expected.Values) << what;
            // Every value line is complete: the cut-out is a rectangle.
            const QList<QByteArray> lines = testsupport::ReadFileBytes(cut).split('\n');
            for (int i = 6; i < 6 + ours.Rows; ++i)
                EXPECT_EQ(lines[i].trimmed().split(' ').size(), ours.Cols) << what << " line " << i;
        }
        // An area outside the grid writes nothing and removes an older cut-out.
        const QString cut = dir.filePath("cut.asc");
        // The last area above left a cut-out behind. Without that file the check for its removal
        // would pass even if nothing were removed.
        ASSERT_TRUE(QFile::exists(cut));
        TAscFileCutter::Cutout(source, cut, [&](const QString &) {
            return TCadRect3D{gt[0] - 100, gt[3] + 10, 0, gt[0] - 50, gt[3] + 50, 0};
        }, nullptr);
        EXPECT_FALSE(QFile::exists(cut)) << g.name;
    }
}

TEST(AscCutterGdal, ValuesAreCopiedAtFullPrecision)
{
    QTemporaryDir dir;
    // The values must come through as text: 6e-3 would turn into 0.006 if it were parsed and
    // printed again. The area covers the whole grid, so the origin stays the same, and as the
    // source has no no-data line, the cut-out gets none either.
    const QString source = dir.filePath("precise.asc");
    testsupport::WriteFileBytes(source, "ncols 3\nnrows 3\nxllcorner 0.123456789012\nyllcorner 7654321.987654321\n"
                                        "cellsize 0.1\n1.2345678901234567 2 3\n4 123.00000000000001 6e-3\n7 8 -9999\n");
    const QString cut = dir.filePath("cut.asc");
    TAscFileCutter::Cutout(source, cut, [](const QString &) { return TCadRect3D{0, 7654321, 0, 1, 7654323, 0}; },
                           nullptr);
    const QByteArray text = testsupport::ReadFileBytes(cut);
    EXPECT_EQ(text, "ncols 3\r\nnrows 3\r\nxllcorner 0.123456789012\r\nyllcorner 7654321.987654321\r\n"
                    "cellsize 0.1\r\n1.2345678901234567 2 3\r\n4 123.00000000000001 6e-3\r\n7 8 -9999\r\n");
}

namespace {

/// Contour lines by level, each a sorted list of lengths.
using TAscLevels = std::map<double, std::vector<double>>;

/// Default options that keep the length and level of every contour line handed over.
class TAscContourParams : public TAscReaderDefaultParams
{
public:
    using TAscReaderDefaultParams::TAscReaderDefaultParams;
    TAscLevels Levels;
    std::vector<std::vector<TCadPoint3D>> Lines;
    void ImportContours(const std::shared_ptr<ICadModelDocument> &aDocument,
                        const std::shared_ptr<ICadModelEntities> &aContours) override
    {
        TAscReaderDefaultParams::ImportContours(aDocument, aContours);
        for (int i = 0; i < aContours->Get_Count(); ++i) {
            const auto line = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aContours->Item(i));
            ASSERT_TRUE(line);
            EXPECT_EQ(line->Get_LayerName(), "CONTOURS");
            EXPECT_TRUE(line->Get_XDataString().contains(";ELEV=")) << line->Get_XDataString().toStdString();
            std::vector<TCadPoint3D> points;
            for (int v = 0; v < line->Get_VertexCount(); ++v)
                points.push_back(line->Get_Vertex(v));
            // A contour runs at one height, so the first vertex gives the level of the whole line.
            Levels[points.front().Z].push_back(line->Length());
            Lines.push_back(points);
        }
        // The lists are sorted after each call, because the order of the lines within a level
        // carries no meaning and the comparison pairs them by rank.
        for (auto &[level, lengths] : Levels)
            std::sort(lengths.begin(), lengths.end());
    }
};

std::shared_ptr<TAscContourParams> AscContoursOf(const QString &aPath, const QString &aInterval)
{
    // Process imports nothing unless a CAD link is registered, so the scoped link has to stay
    // alive until Process has returned. The returned parameters are shared and outlast it.
    testsupport::TScopedCadLink scoped(std::make_shared<testsupport::TRecordingCadLink>());
    auto params = std::make_shared<TAscContourParams>(CmDocument::Create());
    params->ImportAs3DFace = false;
    params->ImportAsContours = true;
    params->ContourInterval = aInterval;
    TCadModelAscReader::Process(aPath, params, nullptr);
    return params;
}

} // namespace

TEST(AscContoursGdal, ContoursMatchGdalContourPerLevelAndLength)
{
    const QString program = QStandardPaths::findExecutable("gdal_contour");
    if (program.isEmpty())
        GTEST_SKIP() << "gdal_contour is not installed";
    QTemporaryDir dir;
    const QString grid = AscGdalWrite(dir, "hill.asc", {"ncols 40", "nrows 30", "xllcorner 500000",
                                                        "yllcorner 5800000", "cellsize 1", "nodata_value -9999"});
    const auto ours = AscContoursOf(grid, "0,5");

    const QString shapefile = dir.filePath("peer.shp");
    QProcess peer;
    // The peer gets the same grid as doubles and the same interval; "0,5" above is the comma form
    // of 0.5.
    peer.start(program, {"--config", "AAIGRID_DATATYPE", "Float64", "-b", "1", "-a", "ELEV", "-i", "0.5", "-3d", "-f",
                         "ESRI Shapefile", grid, shapefile});
    ASSERT_TRUE(peer.waitForFinished(60000));
    ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    TAscLevels expected;
    GDALDatasetH lines = GDALOpenEx(shapefile.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    ASSERT_NE(lines, nullptr);
    OGRLayerH layer = GDALDatasetGetLayer(lines, 0);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        // The geometry belongs to the feature, so its length is taken before the feature is
        // destroyed.
        expected[OGR_F_GetFieldAsDouble(feature, OGR_F_GetFieldIndex(feature, "ELEV"))].push_back(
            OGR_G_Length(OGR_F_GetGeometryRef(feature)));
        OGR_F_Destroy(feature);
    }
    GDALClose(lines);
    for (auto &[level, lengths] : expected)
        std::sort(lengths.begin(), lengths.end());

    // A nearly empty result would make the comparison meaningless. Equal counts, together with
    // finding each expected level below, prove that both sides have the same levels.
    ASSERT_GT(expected.size(), 20u);
    ASSERT_EQ(ours->Levels.size(), expected.size());
    for (const auto &[level, lengths] : expected) {
        const auto found = ours->Levels.find(level);
        ASSERT_NE(found, ours->Levels.end()) << level;
        ASSERT_EQ(found->second.size(), lengths.size()) << "level " << level;
        for (size_t i = 0; i < lengths.size(); ++i)
            EXPECT_NEAR(found->second[i], lengths[i], 0.01) << "level " << level;
    }
}

TEST(AscContoursGdal, ContoursLieOnTheFacesOfEitherRegistration)
{
    QTemporaryDir dir;
    // Both headers describe one grid, since the corner 500000 plus half a cell is the centre
    // 500000.5. The lines are compared index by index, so their order and the order of their
    // vertices must agree too.
    const QString corner = AscGdalWrite(dir, "corner.asc", {"ncols 40", "nrows 30", "xllcorner 500000",
                                                            "yllcorner 5800000", "cellsize 1"}, asctest::HillText);
    const QString centre = AscGdalWrite(dir, "centre.asc", {"cellsize 1", "xllcenter 500000.5", "yllcenter 5800000.5",
                                                            "ncols 40", "nrows 30"}, asctest::HillText);
    const auto a = AscContoursOf(corner, "1");
    const auto b = AscContoursOf(centre, "1");
    ASSERT_FALSE(a->Lines.empty());
    ASSERT_EQ(a->Lines.size(), b->Lines.size());
    for (size_t i = 0; i < a->Lines.size(); ++i) {
        ASSERT_EQ(a->Lines[i].size(), b->Lines[i].size()) << "line " << i;
        for (size_t v = 0; v < a->Lines[i].size(); ++v)
            EXPECT_TRUE(asctest::SamePoint(a->Lines[i][v], b->Lines[i][v])) << "line " << i;
    }

    // A contour vertex among the grid points lies on an edge between two of them (where the faces
    // are), at the height interpolated along that edge. GDAL carries the lines on to the outer
    // edges of the outer cells, half a cell beyond the faces; those ends are left aside.
    const double x0 = 500000.5, ytop = 5800000.5 + (kGdalRows - 1);
    int checked = 0;
    const auto value = [](int r, int c) {
        const std::string text = asctest::HillText(r, c);
        double v = 0;
        std::from_chars(text.data(), text.data() + text.size(), v);
        return v;
    };
    for (const auto &line : a->Lines)
        for (const TCadPoint3D &p : line) {
            const double fx = p.X - x0, fy = ytop - p.Y;
            if (fx < 0 || fy < 0 || fx > kGdalCols - 1 || fy > kGdalRows - 1)
                continue;
            ++checked;
            const bool onColumn = std::abs(fx - std::round(fx)) < 1e-6;
            const bool onRow = std::abs(fy - std::round(fy)) < 1e-6;
            ASSERT_TRUE(onColumn || onRow) << p.X << " " << p.Y;
            double z = 0;
            // A vertex on a column lies between two rows. For fx 12 and fy 7.25 the height is that
            // of row 7 plus a quarter of the step to row 8. A vertex right on a grid point
            // satisfies both tests and is left to the other branch, where the neighbour gets a
            // weight of practically zero or one.
            if (onColumn && !onRow) {
                const int c = int(std::round(fx)), r = int(std::floor(fy));
                z = value(r, c) + (value(r + 1, c) - value(r, c)) * (fy - r);
            } else {
                const int r = int(std::round(fy)), c = int(std::floor(fx));
                z = value(r, c) + (value(r, c + 1) - value(r, c)) * (fx - c);
            }
            ASSERT_NEAR(z, p.Z, 1e-6) << p.X << " " << p.Y;
        }
    // Guards against a run in which nearly every vertex was skipped as lying outside the centres.
    EXPECT_GT(checked, 500);
}

TEST(AscContoursGdal, AnIntervalGivingTooManyLevelsIsRefused)
{
    QTemporaryDir dir;
    const QString grid = AscGdalWrite(dir, "hill.asc", {"ncols 40", "nrows 30", "xllcorner 0", "yllcorner 0",
                                                        "cellsize 1", "nodata_value -9999"});
    try {
        // The hill has more than 20 levels at an interval of 0.5, so it is at least 10 units high,
        // and steps of 0.00001 would need about a million levels.
        AscContoursOf(grid, "0.00001");
        ADD_FAILURE() << "accepted";
    } catch (const EAscReaderError &e) {
        EXPECT_TRUE(e.Message().contains("100000")) << e.Message().toStdString();
    }
}
