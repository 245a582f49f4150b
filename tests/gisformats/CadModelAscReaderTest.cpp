/*
 * Tests the ASCII grid reader from header to finished faces, then the import built on it and the
 * cutter. Small grids are written to a temporary directory; the reader takes the header first and
 * then hands out one cell for each 2 x 2 group of valid heights, which the tests collect and
 * compare with positions worked out by hand. The import tests also need a registered CAD link,
 * since Process does nothing without one. Broken input has to end in an error that names the file,
 * whether it comes as an exception or through LastError().
 */
#include "AscTestSupport.h"
#include "CadModelAscReader.h"
#include "CadModelProjectionsTools.h"
#include "RecordingCadLink.h"

#include "../coords/ManagerTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using asctest::GridText;

namespace {

// The centres lie at x 10, 15, 20 and y 20, 25, 30, and the cells reach half a size further, from
// 7.5, 17.5 to 22.5, 32.5. The no-data line has to stay last, because one test drops it by taking
// the first five lines.
const QStringList kHeader3x3 = {"ncols 3", "nrows 3", "xllcenter 10", "yllcenter 20", "cellsize 5",
                                "NODATA_value -9999"};

QString WriteGrid(const QTemporaryDir &aDir, const QString &aName, const QByteArray &aText)
{
    const QString path = aDir.filePath(aName);
    testsupport::WriteFileBytes(path, aText);
    return path;
}

std::string Seq(int r, int c)
{
    // Numbers a grid three columns wide in reading order, so a height tells where it came from: 6
    // is row 1, column 2.
    return std::to_string(r * 3 + c + 1);
}

class TCancelAfter : public ICancelable
{
public:
    explicit TCancelAfter(int aChecks) : fLeft(aChecks) {}
    void Cancel() override { fLeft = 0; }
    // Each query uses up one check. After TCancelAfter(6), six queries answer false and the
    // seventh true, and later ones stay true because the counter only goes down. Cancel() makes
    // the very next query answer true.
    bool Canceled() override { return fLeft-- <= 0; }

private:
    int fLeft;
};

} // namespace

TEST(AscReader, HeaderIsReadByKeywordInAnyOrderAndCase)
{
    struct Case {
        const char *name;
        QStringList header;
        double xllcenter, yllcenter, cellsize;
        bool hasNoData;
        double nodata;
    };
    // The expected origin is the centre of the lower-left cell even when the header gives its
    // corner: 99 plus half of cell size 2 is 100. A decimal comma is accepted here in the header,
    // while the value lines refuse it.
    const Case cases[] = {
        {"usual", {"ncols 3", "nrows 2", "xllcenter 100", "yllcenter 200", "cellsize 2", "nodata_value -9999"},
         100, 200, 2, true, -9999},
        {"shuffled, upper case",
         {"CELLSIZE 2", "NODATA_VALUE -1", "YLLCENTER 200", "NROWS 2", "XLLCENTER 100", "NCOLS 3"},
         100, 200, 2, true, -1},
        {"corner registration", {"ncols 3", "nrows 2", "xllcorner 99", "yllcorner 199", "cellsize 2"}, 100, 200, 2,
         false, 0},
        {"without no-data, tabs and blanks", {"ncols\t  3", "  nrows 2", "xllCenter +100", "yllcenter 200.0", "cellsize 2"},
         100, 200, 2, false, 0},
        {"decimal comma in the header", {"ncols 3", "nrows 2", "xllcenter 100,5", "yllcenter 200", "cellsize 0,5"},
         100.5, 200, 0.5, false, 0},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString path = WriteGrid(dir, "h.asc", GridText(c.header, 3, 2, Seq));
        TAscReader reader(path);
        ASSERT_TRUE(reader.ReadFileProperties()) << c.name << ": " << reader.LastError().toStdString();
        EXPECT_EQ(reader.ncols(), 3) << c.name;
        EXPECT_EQ(reader.nrows(), 2) << c.name;
        EXPECT_DOUBLE_EQ(reader.xllcenter(), c.xllcenter) << c.name;
        EXPECT_DOUBLE_EQ(reader.yllcenter(), c.yllcenter) << c.name;
        EXPECT_DOUBLE_EQ(reader.cellsize(), c.cellsize) << c.name;
        EXPECT_EQ(reader.HasNoData(), c.hasNoData) << c.name;
        // Without a no-data line the reader has no value to compare, only the cleared flag.
        if (c.hasNoData) {
            EXPECT_EQ(reader.nodata_value(), c.nodata) << c.name;
        }
        // The values follow the header wherever it ends.
        EXPECT_EQ(asctest::ReadCells(path).size(), 2u) << c.name;
    }
}

TEST(AscReader, HeaderThatCannotBeReadIsRefusedWithFileAndLine)
{
    struct Case {
        const char *name;
        QStringList header;
        const char *reasonPart;
    };
    // The last column is the fragment the message has to contain. In the final case the origin
    // 1.7e308 is still a valid double, but three cells of 1e307 reach 2e308, beyond the largest
    // double of about 1.8e308. The number is expected in the printed form "1e+307", not as typed.
    const Case cases[] = {
        {"unknown keyword", {"ncols 3", "nrows 3", "xllcenter 0", "yllcenter 0", "cellsize 1", "dx 1"}, "dx"},
        {"repeated keyword", {"ncols 3", "nrows 3", "xllcenter 0", "xllcorner 0", "yllcenter 0", "cellsize 1"}, "xllcorner"},
        {"missing cell size", {"ncols 3", "nrows 3", "xllcenter 0", "yllcenter 0"}, "cellsize"},
        {"no columns", {"ncols 0", "nrows 3", "xllcenter 0", "yllcenter 0", "cellsize 1"}, "0"},
        {"negative cell size", {"ncols 3", "nrows 3", "xllcenter 0", "yllcenter 0", "cellsize -1"}, "-1"},
        {"value not a number", {"ncols 3", "nrows 3", "xllcenter 1.2.3", "yllcenter 0", "cellsize 1"}, "1.2.3"},
        {"fractional size", {"ncols 3.5", "nrows 3", "xllcenter 0", "yllcenter 0", "cellsize 1"}, "3.5"},
        // Cells whose corners no number can hold.
        {"cells beyond any number", {"ncols 3", "nrows 3", "xllcenter 0", "yllcenter 0", "cellsize 1e308"}, "1e+308"},
        {"origin at the edge of the numbers", {"ncols 3", "nrows 3", "xllcorner 1.7e308", "yllcorner 0", "cellsize 1e307"},
         "1e+307"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString path = WriteGrid(dir, "bad header.asc", GridText(c.header, 3, 3, Seq));
        TAscReader reader(path);
        EXPECT_FALSE(reader.ReadFileProperties()) << c.name;
        // A bad header is reported in two ways: ReadFileProperties returns false and leaves the
        // text in LastError(), while ReadFile throws. "wiersz" is the Polish word for line, so the
        // message has to give a position as well as the file and the reason.
        const QString error = reader.LastError();
        EXPECT_TRUE(error.contains("bad header.asc") && error.contains("wiersz ") && error.contains(c.reasonPart))
            << c.name << ": " << error.toStdString();
        EXPECT_THROW(reader.ReadFile(), EAscReaderError) << c.name;
    }
    TAscReader missing(dir.filePath("none.asc"));
    // A file that cannot be opened is no header error, so here ReadFileProperties itself throws.
    EXPECT_THROW(missing.ReadFileProperties(), EAscReaderError);
}

TEST(AscReader, ThreeByThreeGridGivesFourCellsInReadingOrder)
{
    QTemporaryDir dir;
    const auto cells = asctest::ReadCells(WriteGrid(dir, "g.asc", GridText(kHeader3x3, 3, 3, Seq)));
    ASSERT_EQ(cells.size(), 4u);
    // Values 1 2 3 / 4 5 6 / 7 8 9 from the top; the top row lies at y 30.
    const auto &first = cells[0];
    EXPECT_TRUE(asctest::SamePoint(first[TAscReader::tpTopLeft], TCadPoint3D{10, 30, 1}));
    EXPECT_TRUE(asctest::SamePoint(first[TAscReader::tpTopRight], TCadPoint3D{15, 30, 2}));
    EXPECT_TRUE(asctest::SamePoint(first[TAscReader::tpBottomLeft], TCadPoint3D{10, 25, 4}));
    EXPECT_TRUE(asctest::SamePoint(first[TAscReader::tpBottomRight], TCadPoint3D{15, 25, 5}));
    // Cell 3 is the lower-right one, with 5 6 above 8 9, spanning x 15 to 20 and y 20 to 25.
    const auto &last = cells[3];
    EXPECT_TRUE(asctest::SamePoint(last[TAscReader::tpBottomLeft], TCadPoint3D{15, 20, 8}));
    EXPECT_TRUE(asctest::SamePoint(last[TAscReader::tpTopRight], TCadPoint3D{20, 25, 6}));
}

TEST(AscReader, NoDataValueSuppressesTheCellsItTouchesAndIsOptional)
{
    QTemporaryDir dir;
    // The middle value is a corner of all four cells, so this single hole leaves none.
    const auto hole = [](int r, int c) { return r == 1 && c == 1 ? std::string("-9999") : Seq(r, c); };
    EXPECT_TRUE(asctest::ReadCells(WriteGrid(dir, "hole.asc", GridText(kHeader3x3, 3, 3, hole))).empty());
    // A corner hole takes only its own cell.
    const auto corner = [](int r, int c) { return r == 0 && c == 0 ? std::string("-9999") : Seq(r, c); };
    EXPECT_EQ(asctest::ReadCells(WriteGrid(dir, "corner.asc", GridText(kHeader3x3, 3, 3, corner))).size(), 3u);
    // Without the no-data line the same value is an ordinary height, and the first value line
    // is not taken for the no-data value.
    QStringList noNoData = kHeader3x3.mid(0, 5);
    const auto cells = asctest::ReadCells(WriteGrid(dir, "plain.asc", GridText(noNoData, 3, 3, hole)));
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0][TAscReader::tpBottomRight].Z, -9999);
    EXPECT_EQ(cells[0][TAscReader::tpTopLeft].Z, 1);
}

TEST(AscReader, NotANumberIsNoDataAsGdalWritesIt)
{
    // GDAL writes the no-data of a floating-point raster without a value of its own as "nan",
    // in the header and in the cells.
    QTemporaryDir dir;
    const QStringList header = {"ncols 3", "nrows 3", "xllcorner 6500000", "yllcorner 5600000", "cellsize 1"};
    const auto corner = [](int r, int c) { return r == 0 && c == 0 ? std::string("nan") : Seq(r, c); };
    const auto middle = [](int r, int c) { return r == 1 && c == 1 ? std::string("-NaN") : Seq(r, c); };
    // The empty string stands for a header without a no-data line. Even then a "nan" among the
    // values has to suppress its cells, whatever its sign or case.
    for (const char *noData : {"NODATA_value  nan", "NODATA_value -nan", "NODATA_value NAN", ""}) {
        QStringList h = header;
        if (*noData)
            h << QString::fromLatin1(noData);
        const auto cells = asctest::ReadCells(WriteGrid(dir, "c.asc", GridText(h, 3, 3, corner)));
        ASSERT_EQ(cells.size(), 3u) << noData;
        for (const auto &cell : cells)
            for (const TCadPoint3D &p : cell)
                EXPECT_TRUE(std::isfinite(p.Z)) << noData;
        // The top-left cell is gone, so the first one handed out is its right neighbour, whose
        // top-left height is 2.
        EXPECT_EQ(cells[0][TAscReader::tpTopLeft].Z, 2) << noData;
        EXPECT_TRUE(asctest::ReadCells(WriteGrid(dir, "m.asc", GridText(h, 3, 3, middle))).empty()) << noData;
    }
}

TEST(AscReader, CornerAndCentreRegisteredCopiesGiveTheSameFaces)
{
    QTemporaryDir dir;
    const QStringList centre = {"ncols 7", "nrows 5", "xllcenter 500000.5", "yllcenter 5800000.5", "cellsize 1"};
    const QStringList corner = {"nrows 5", "ncols 7", "yllcorner 5800000", "cellsize 1", "xllcorner 500000"};
    const auto a = asctest::ReadCells(WriteGrid(dir, "centre.asc", GridText(centre, 7, 5, asctest::HillText)));
    const auto b = asctest::ReadCells(WriteGrid(dir, "corner.asc", GridText(corner, 7, 5, asctest::HillText)));
    // Seven columns and five rows of values give 6 * 4 cells.
    ASSERT_EQ(a.size(), 24u);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(asctest::SamePoint(a[i][k], b[i][k])) << "cell " << i << " corner " << k;
    // The lower-left value sits at the centre of the lower-left cell.
    EXPECT_EQ(a[18][TAscReader::tpBottomLeft].X, 500000.5);
    EXPECT_EQ(a[18][TAscReader::tpBottomLeft].Y, 5800000.5);
}

TEST(AscReader, BoundingBoxIsTheAreaTheCellsCover)
{
    QTemporaryDir dir;
    TCadPoint3D bl, tr;
    // The files in this test hold a header and no values, which is enough because the box is
    // computed from the header alone. The width is 10 * 2 = 20 and the height 5 * 2 = 10.
    // Registered by centre, the box starts half a cell lower and further left, at 101 - 1 = 100.
    TAscReader corner(WriteGrid(dir, "a.asc", "ncols 10\nnrows 5\nxllcorner 100\nyllcorner 200\ncellsize 2\n"));
    ASSERT_TRUE(corner.ReadFileProperties());
    corner.GetBoundingBox(bl, tr);
    EXPECT_TRUE(asctest::SamePoint(bl, TCadPoint3D{100, 200, 0}));
    EXPECT_TRUE(asctest::SamePoint(tr, TCadPoint3D{120, 210, 0}));
    TAscReader centre(WriteGrid(dir, "b.asc", "ncols 10\nnrows 5\nxllcenter 101\nyllcenter 201\ncellsize 2\n"));
    ASSERT_TRUE(centre.ReadFileProperties());
    centre.GetBoundingBox(bl, tr);
    EXPECT_TRUE(asctest::SamePoint(bl, TCadPoint3D{100, 200, 0}));
    EXPECT_TRUE(asctest::SamePoint(tr, TCadPoint3D{120, 210, 0}));
}

TEST(AscReader, BigDataStartsAboveOneMillionValues)
{
    QTemporaryDir dir;
    // 1001 * 1000 is 1,001,000 values and counts as big, while exactly 1,000,000 does not: the
    // limit itself still belongs to the small grids.
    TAscReader big(WriteGrid(dir, "a.asc", "ncols 1001\nnrows 1000\nxllcenter 0\nyllcenter 0\ncellsize 1\n"));
    TAscReader notBig(WriteGrid(dir, "b.asc", "ncols 1000\nnrows 1000\nxllcenter 0\nyllcenter 0\ncellsize 1\n"));
    ASSERT_TRUE(big.ReadFileProperties());
    ASSERT_TRUE(notBig.ReadFileProperties());
    EXPECT_TRUE(big.IsBigData());
    EXPECT_FALSE(notBig.IsBigData());
}

TEST(AscReader, BadValuesStopTheReadingWithTheirLine)
{
    struct Case {
        const char *name;
        QByteArray text;
        const char *messagePart;
    };
    const QByteArray header = "ncols 3\nnrows 3\nxllcenter 0\nyllcenter 0\ncellsize 1\n";
    const Case cases[] = {
        {"decimal comma", header + "1 2 3\n4 5,5 6\n7 8 9\n", "wiersz 7"},
        {"text", header + "1 2 3\n4 5 6\n7 x 9\n", "wiersz 8"},
        {"ends early", header + "1 2 3\n4 5 6\n7 8\n", "8 z 9"},
        {"no values", header, "0 z 9"},
        {"endless word", header + QByteArray(300000, '7'), "256"},
        {"infinity", header + "1 2 3\n4 inf 6\n7 8 9\n", "inf"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString path = WriteGrid(dir, "v.asc", c.text);
        try {
            asctest::ReadCells(path);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EAscReaderError &e) {
            EXPECT_TRUE(e.Message().contains("v.asc") && e.Message().contains(c.messagePart))
                << c.name << ": " << e.Message().toStdString();
        }
    }
}

TEST(AscReader, CancellationStopsAfterTheCurrentValue)
{
    QTemporaryDir dir;
    const QString path = WriteGrid(dir, "g.asc", GridText(kHeader3x3, 3, 3, Seq));
    int cells = 0;
    // Six values are read (two rows), the seventh check stops the reading.
    TAscReader reader(path, std::make_shared<TCancelAfter>(6));
    // A cell is complete once its lower-right value arrives, so the fifth and sixth values yield
    // the two cells of the upper row.
    reader.SetOnReadTail([&](TAscReader &, const TAscReader::TTailPoints &) { ++cells; });
    // Cancelling is not a failure: ReadFile still returns true, and only Canceled() tells a
    // stopped run from a complete one.
    EXPECT_TRUE(reader.ReadFile());
    EXPECT_TRUE(reader.Canceled());
    EXPECT_EQ(cells, 2);
}

namespace {

/// Default options that also keep a copy of the contours handed to ImportContours.
class TAscReaderTestParams : public TAscReaderDefaultParams
{
public:
    using TAscReaderDefaultParams::TAscReaderDefaultParams;
    bool Accept = true;
    bool Setup(TAscReader &aReader, const std::shared_ptr<ICadModelApplication> &aApp,
               const std::shared_ptr<ICadModelDocument> &aDocument) override
    {
        // The column count is noted to show that the header has been read by the time Setup is
        // called.
        SeenColumns = aReader.ncols();
        // The base Setup stands first so that it runs even when Accept is false. A declined import
        // therefore still shows up in SetupCalled().
        return TAscReaderDefaultParams::Setup(aReader, aApp, aDocument) && Accept;
    }
    int SeenColumns = 0;
};

} // namespace

TEST(AscReaderProcess, FacesGoToTheTargetAsClosedQuadrilaterals)
{
    QTemporaryDir dir;
    const QString path = WriteGrid(dir, "g.asc", GridText(kHeader3x3, 3, 3, Seq));
    const auto link = std::make_shared<testsupport::TRecordingCadLink>();
    // The link is registered only while this object lives, so it must be in place before Process
    // and no other test sees it.
    testsupport::TScopedCadLink scoped(link);
    const auto target = CmDocument::Create();
    const auto params = std::make_shared<TAscReaderTestParams>(target);
    TCadModelAscReader::Process(path, params, nullptr);

    // The whole list is compared, so Process must ask for the application exactly once, and for
    // creating entities.
    EXPECT_EQ(link->PurposesAsked, std::vector<TCvnCadApplicationPurpose>{capEntitiesCreating});
    EXPECT_EQ(params->SeenColumns, 3);
    const auto faces = target->Get_ModelSpace();
    ASSERT_EQ(faces->Get_Count(), 4);
    // Faces are stored in the order in which the cells are read, so item 3 is the lower-right cell
    // with the heights 5 6 above 8 9.
    const auto face = std::dynamic_pointer_cast<ICadModelPolylineEntity>(faces->Item(3));
    ASSERT_TRUE(face);
    // The face has four vertices and does not repeat the first at the end; the closed flag
    // supplies the last side.
    EXPECT_TRUE(face->Get_Closed());
    ASSERT_EQ(face->Get_VertexCount(), 4);
    // Bottom-left, top-left, top-right, bottom-right.
    EXPECT_TRUE(asctest::SamePoint(face->Get_Vertex(0), TCadPoint3D{15, 20, 8}));
    EXPECT_TRUE(asctest::SamePoint(face->Get_Vertex(1), TCadPoint3D{15, 25, 5}));
    EXPECT_TRUE(asctest::SamePoint(face->Get_Vertex(2), TCadPoint3D{20, 25, 6}));
    EXPECT_TRUE(asctest::SamePoint(face->Get_Vertex(3), TCadPoint3D{20, 20, 9}));
    // The extent covers whole cells, so it goes half a cell beyond the outer centres: 10 - 2.5 =
    // 7.5 on the left and 30 + 2.5 = 32.5 at the top.
    EXPECT_TRUE(asctest::SamePoint(params->ExtentBottomLeft, TCadPoint3D{7.5, 17.5, 0}));
    EXPECT_TRUE(asctest::SamePoint(params->ExtentTopRight, TCadPoint3D{22.5, 32.5, 0}));
}

TEST(AscReaderProcess, NothingHappensWithoutCadDeclinedOrBrokenHeader)
{
    QTemporaryDir dir;
    const QString good = WriteGrid(dir, "g.asc", GridText(kHeader3x3, 3, 3, Seq));
    const auto target = CmDocument::Create();
    {
        // No CAD program: not even the header is read.
        auto params = std::make_shared<TAscReaderTestParams>(target);
        // This has to run before the scoped link below is created, as it relies on no link being
        // registered.
        TCadModelAscReader::Process(good, params, nullptr);
        EXPECT_FALSE(params->SetupCalled());
    }
    testsupport::TScopedCadLink scoped(std::make_shared<testsupport::TRecordingCadLink>());
    {
        auto params = std::make_shared<TAscReaderTestParams>(target);
        // The refusal comes from Setup, so the header has been read and the options asked, but no
        // face may follow.
        params->Accept = false;
        TCadModelAscReader::Process(good, params, nullptr);
        EXPECT_TRUE(params->SetupCalled());
    }
    {
        auto params = std::make_shared<TAscReaderTestParams>(target);
        const QString bad = WriteGrid(dir, "b.asc", "ncols 3\nnrows 3\ncellsize 0\nxllcenter 0\nyllcenter 0\n1 2 3\n");
        // Process turns a bad header into an exception, where ReadFileProperties would only return
        // false. The cell size of 0 is found before Setup, so the options are not consulted.
        EXPECT_THROW(TCadModelAscReader::Process(bad, params, nullptr), EAscReaderError);
        EXPECT_FALSE(params->SetupCalled());
    }
    // All three attempts share this target, so one count at the end covers them together.
    EXPECT_EQ(target->Get_ModelSpace()->Get_Count(), 0);
}

TEST(AscReaderProcess, DefaultOptionsSkipFacesOfABigGrid)
{
    QTemporaryDir dir;
    // 1,001,000 values lie just above the limit for big data. The options are left at their
    // defaults, which do import faces for the small grid tested above.
    const QString path = WriteGrid(dir, "big.asc", "ncols 1001\nnrows 1000\nxllcenter 0\nyllcenter 0\ncellsize 1\n");
    testsupport::TScopedCadLink scoped(std::make_shared<testsupport::TRecordingCadLink>());
    const auto target = CmDocument::Create();
    auto params = std::make_shared<TAscReaderDefaultParams>(target);
    // The values are never read: the file has none and no error comes.
    TCadModelAscReader::Process(path, params, nullptr);
    EXPECT_TRUE(params->SetupCalled());
    EXPECT_FALSE(params->GetImportAs3DFace());
    EXPECT_EQ(target->Get_ModelSpace()->Get_Count(), 0);
}

TEST(AscReaderProcess, ContourIntervalMustBeAPositiveNumber)
{
    struct Case {
        const char *text;
        double value; // 0: refused
    };
    // The whole text has to be one number after trimming. Blanks around it, a sign and a decimal
    // comma are accepted; anything after the number leads to refusal, not to a shortened value,
    // and so does 1e999, which is too large for a double.
    const Case cases[] = {{"0.25", 0.25}, {" 0,5 ", 0.5}, {"5", 5},     {"+1", 1},         {"", 0},
                          {"abc", 0},     {"-1", 0},      {"0", 0},     {"1;rm -rf /", 0}, {"nan", 0},
                          {"1e999", 0},   {"0.5 -a", 0},  {"\"1\"", 0}};
    for (const Case &c : cases) {
        if (c.value > 0) {
            EXPECT_EQ(TCadModelAscReader::ParseContourInterval(c.text), c.value) << c.text;
        } else {
            try {
                TCadModelAscReader::ParseContourInterval(c.text);
                ADD_FAILURE() << c.text << ": accepted";
            } catch (const EAscReaderError &e) {
                // "Odstęp warstwic" is Polish for contour interval. Case is ignored so that the
                // words may also open the sentence.
                EXPECT_TRUE(e.Message().contains("odstęp warstwic", Qt::CaseInsensitive)) << e.Message().toStdString();
            }
        }
    }
}

TEST(AscReader, FuzzCorpusIsReadOrRefusedWithTheFileNamed)
{
    // Each seed: the grid read (never more cells than the header allows, every cell a square of
    // the cell size) or refused with an error that names the file; the cut-out likewise.
    const auto seeds = testsupport::ReadCorpus(QStringLiteral("gisformats/asc/corpus"));
    // Without this a corpus that is missing or was not found would let the loop pass without
    // testing anything.
    ASSERT_GE(seeds.size(), 7u);
    QTemporaryDir dir;
    int read = 0;
    for (const auto &seed : seeds) {
        try {
            TAscReader reader(seed.Path);
            // A header refused without an exception ends this seed here, so it does not count as
            // read and is not passed to the cutter.
            if (!reader.ReadFileProperties()) {
                EXPECT_TRUE(reader.LastError().contains(seed.Name)) << reader.LastError().toStdString();
                continue;
            }
            qint64 cells = 0;
            reader.SetOnReadTail([&](TAscReader &aReader, const TAscReader::TTailPoints &aCell) {
                ++cells;
                EXPECT_DOUBLE_EQ(aCell[TAscReader::tpTopRight].X - aCell[TAscReader::tpBottomLeft].X, aReader.cellsize());
                EXPECT_DOUBLE_EQ(aCell[TAscReader::tpTopRight].Y - aCell[TAscReader::tpBottomLeft].Y, aReader.cellsize());
            });
            reader.ReadFile();
            // The cast comes before the multiplication, so the product is formed in 64 bits and
            // large dimensions cannot overflow an int.
            EXPECT_LE(cells, qint64(reader.ncols() - 1) * (reader.nrows() - 1)) << seed.Name.toStdString();
            ++read;
            // The output name is the same for all seeds, so a cut-out left by the previous one
            // would make the existence check below meaningless.
            QFile::remove(dir.filePath("cut.asc"));
            TAscFileCutter::Cutout(seed.Path, dir.filePath("cut.asc"),
                                   [](const QString &) { return TCadRect3D{-10, -10, 0, 10, 10, 0}; }, nullptr);
            // A grid without a complete cell ("nan" in its only cell) gives no cut-out.
            EXPECT_EQ(QFile::exists(dir.filePath("cut.asc")), cells > 0) << seed.Name.toStdString();
        } catch (const EAscReaderError &e) {
            EXPECT_TRUE(e.Message().contains(seed.Name)) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(read, 3) << "the two well-formed seeds and the one whose only cell has no height";
}

TEST(AscCutter, AreaIsAskedForInTheSystemOfTheGridsLowerLeftPoint)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    const QString source = WriteGrid(dir, "sheet.asc",
                                     GridText({"ncols 6", "nrows 5", "xllcorner 7500000", "yllcorner 5800000",
                                               "cellsize 1", "nodata_value -9999"},
                                              6, 5, [](int r, int c) { return std::to_string(r * 10 + c); }));
    // The point is the centre of the lower-left cell, half a unit inside the corner given in the
    // header. An empty name would mean that no system was found, and the comparison inside the
    // callback would prove nothing.
    const QString system = GetProjectionNameByPoint(TCadPoint3D{7500000.5, 5800000.5, 0});
    ASSERT_FALSE(system.isEmpty());
    QStringList asked;
    const QString cut = dir.filePath("cut.asc");
    // In the grid's system the area touches the cells between points 1 and 3 of rows 1 to 3 (from
    // the top); in any other it lies far away.
    TAscFileCutter::Cutout(source, cut, [&](const QString &aSystem) {
        asked << aSystem;
        // The centres lie at .5, so x 1.6 to 3.2 touches the cells from 1.5 to 3.5, which need
        // columns 1 to 3. In y, 1.7 to 2.9 likewise touches the cells from 1.5 to 3.5.
        return aSystem == system ? TCadRect3D{7500001.6, 5800001.7, 0, 7500003.2, 5800002.9, 0}
                                 : TCadRect3D{0, 0, 0, 1, 1, 0};
    }, nullptr);
    // Comparing the whole list shows both that the right system was named and that the area was
    // asked for only once.
    EXPECT_EQ(asked, QStringList{system});
    // Each value is row * 10 + column, so 11 in the first place shows that one row was cut from
    // the top and one column from the left. The corner moves by whole cells: 7500000 + 1 and
    // 5800000 + 1.
    EXPECT_EQ(testsupport::ReadFileBytes(cut), "ncols 3\r\nnrows 3\r\nxllcorner 7500001\r\nyllcorner 5800001\r\n"
                                               "cellsize 1\r\nnodata_value -9999\r\n11 12 13\r\n21 22 23\r\n"
                                               "31 32 33\r\n");
}
