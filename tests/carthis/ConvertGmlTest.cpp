// Convert of GML inputs: the reader is chosen by content, the features reach the DXF with their
// layers and attributes in easting-first order, and what batch cannot ask or do is a warning.
#include "CarthisCommandLine.h"
#include "CarthisJobs.h"

#include "CadModelDxfReader.h"
#include "CadModelImpl.h"
#include "TestSupport.h"

#include "../coords/ManagerTestSupport.h"

#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

struct TConvertGmlRun {
    int Status = -1;
    QString Out;
    QString Err;
};

TConvertGmlRun ConvertGml(const QString &aIn, const QString &aOut)
{
    TConvertGmlRun run;
    QTextStream out(&run.Out), err(&run.Err);
    run.Status = RunCarthisCommandLine({QStringLiteral("convert"), aIn, aOut}, out, err);
    out.flush();
    err.flush();
    return run;
}

QByteArray ConvertGmlCollection(const QByteArray &aHeaderExtra, const QByteArray &aMembers)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gml:FeatureCollection "
           "xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:egb=\"ewidencjaGruntowIBudynkow:1.0\"" +
           aHeaderExtra + ">\n" + aMembers + "</gml:FeatureCollection>\n";
}

} // namespace

TEST(ConvertGml, FeaturesReachTheDrawingWithLayersAttributesAndEastingFirst)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("dzialki.dxf"));
    const TConvertGmlRun run =
        ConvertGml(testsupport::DataPath(QStringLiteral("gisformats/gml/wfs20_members.gml")), out);
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("read 3 entities (polyline 2, block reference 1), 3 layers, 3 blocks")))
        << run.Out.toStdString();
    EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();

    const auto doc = CmDocument::Create();
    TCadModelDxfReader::Create(doc)->ReadDXF(out);
    const auto ms = doc->Get_ModelSpace();
    ASSERT_EQ(ms->Get_Count(), 3);
    EXPECT_EQ(ms->Item(0)->Get_LayerName(), QStringLiteral("dzialki"));
    EXPECT_TRUE(ms->Item(0)->Get_XDataString().contains(QStringLiteral("NAZWA_OBREBU=Żółkiewka Święta")))
        << ms->Item(0)->Get_XDataString().toStdString();
    const auto parcel = std::dynamic_pointer_cast<ICadModelVertexListEntity>(ms->Item(0));
    ASSERT_TRUE(parcel);
    EXPECT_DOUBLE_EQ(parcel->Get_Vertex(0).X, 800000) << "easting in X";
    EXPECT_DOUBLE_EQ(parcel->Get_Vertex(0).Y, 250000);
    EXPECT_EQ(ms->Item(2)->Get_LayerName(), QStringLiteral("punkty"));
    const auto dot = doc->Get_Blocks()->GetByName(QStringLiteral("DOT"));
    ASSERT_TRUE(dot) << "the points' block is written with them";
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelBlock>(dot)->Get_Count(), 1);
}

TEST(ConvertGml, WhatBatchCannotAskOrDoIsAWarning)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    // A base-map file (land register schema) whose point lies in the 1992 system either way.
    const QString in = dir.filePath(QStringLiteral("egib.gml"));
    testsupport::WriteFileBytes(
        in, ConvertGmlCollection(" xmlns:x=\"ewidencjaGruntowIBudynkow:1.0\"",
                                 "<gml:featureMember><egb:EGB_PunktGraniczny gml:id=\"P1\"><egb:geometria>"
                                 "<gml:Point gml:id=\"G1\" srsName=\"urn:ogc:def:crs:EPSG::2180\"><gml:pos>500000 "
                                 "300000</gml:pos></gml:Point></egb:geometria></egb:EGB_PunktGraniczny>"
                                 "</gml:featureMember>\n"));
    const TConvertGmlRun run = ConvertGml(in, dir.filePath(QStringLiteral("egib.dxf")));
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("jako zwykły GML"))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("zachowano kolejność z pliku"))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("EPSG:2180"))) << run.Err.toStdString();

    const auto doc = CmDocument::Create();
    TCadModelDxfReader::Create(doc)->ReadDXF(dir.filePath(QStringLiteral("egib.dxf")));
    ASSERT_EQ(doc->Get_ModelSpace()->Get_Count(), 1);
    const auto point = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(doc->Get_ModelSpace()->Item(0));
    ASSERT_TRUE(point);
    EXPECT_DOUBLE_EQ(point->Get_InsertionPoint().X, 500000) << "kept as the file lists it";
}

TEST(ConvertGml, BrokenFileFailsNamingFileAndLine)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("zly.gml"));
    testsupport::WriteFileBytes(in, ConvertGmlCollection("", "<gml:featureMember>\n<egb:X gml:id=\"a\">\n</egb:Y>\n"));
    const TConvertGmlRun run = ConvertGml(in, dir.filePath(QStringLiteral("zly.dxf")));
    EXPECT_EQ(run.Status, cxDataError);
    EXPECT_TRUE(run.Err.contains(in)) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("wiersz 5"))) << run.Err.toStdString();
}
