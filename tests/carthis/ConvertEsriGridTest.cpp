/*
 * Converts small ESRI ASCII grids to DXF through the convert job and checks the result. The good
 * grid is read back from the written drawing, so the test covers both reading the grid and writing
 * its faces. The bad one has to end in a data error that names the place, with no drawing left
 * behind.
 */
#include "CarthisRunSupport.h"
#include "CarthisJobs.h"

#include "CadModelDxfReader.h"
#include "CadModelImpl.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

TCarthisRun GridConvert(const QString &aIn, const QString &aOut)
{
    return RunConvertJob(aIn, aOut);
}

} // namespace

TEST(ConvertEsriGrid, GridBecomesOneClosedFacePerCompleteCell)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("teren.asc");
    const QString out = dir.filePath("teren.dxf");
    // Faces span the centres of neighbouring values, so 3 x 3 values give 2 x 2 faces. The one
    // that would use the -9999 corner is left out, hence 3.
    testsupport::WriteFileBytes(in, "NCOLS 3\nNROWS 3\nXLLCORNER 500000\nYLLCORNER 5800000\nCELLSIZE 1\nNODATA_VALUE -9999\n"
                                    "1.5 2 3\n4 5 6\n7 8 -9999\n");
    // The job's own CAD link takes the grid's faces into the drawing it writes.
    const TCarthisRun run = GridConvert(in, out);
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("odczytano obiektów: 3 (polilinia 3)"))) << run.Out.toStdString();

    const auto doc = CmDocument::Create();
    TCadModelDxfReader::Create(doc)->ReadDXF(out);
    const auto ms = doc->Get_ModelSpace();
    ASSERT_EQ(ms->Get_Count(), 3);
    const auto first = std::dynamic_pointer_cast<ICadModelPolylineEntity>(ms->Item(0));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Get_Closed());
    ASSERT_EQ(first->Get_VertexCount(), 4);
    // Bottom-left of the first cell: the centre of the cell with value 4.
    EXPECT_EQ(first->Get_Vertex(0).X, 500000.5);
    // The value 4 stands in the middle row, one cell above the bottom: 5800000 + 1 + 0.5.
    EXPECT_EQ(first->Get_Vertex(0).Y, 5800001.5);
    EXPECT_EQ(first->Get_Vertex(0).Z, 4);
    EXPECT_EQ(first->Get_Vertex(1).Z, 1.5);
}

TEST(ConvertEsriGrid, FailuresSayWhy)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.dxf");
    const QString bad = dir.filePath("bad.asc");
    testsupport::WriteFileBytes(bad, "ncols 2\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize 1\n1 2\n3 4,5\n");
    const TCarthisRun run = GridConvert(bad, out);
    EXPECT_EQ(run.Status, cxDataError);
    EXPECT_TRUE(run.Err.contains("bad.asc, wiersz 7")) << run.Err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}
