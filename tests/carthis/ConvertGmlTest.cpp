// Convert of GML inputs: the reader is chosen by content, the features reach the DXF with their
// layers and attributes in easting-first order, and what batch cannot ask or do is a warning.
#include "CarthisCommandLine.h"
#include "CarthisJobs.h"

#include "CadModelDxfReader.h"
#include "CadModelImpl.h"
#include "TestSupport.h"

#include "../cadmodel/DxfTestSupport.h"
#include "../coords/ManagerTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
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
           "xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:egb=\"urn:przyklad:egib\"" +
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
    EXPECT_TRUE(run.Out.contains(QStringLiteral("odczytano obiektów: 3 (polilinia 2, wstawienie bloku 1), warstw: 3, bloków: 3")))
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
    // A point that lies in the 1992 system either way, under a short srsName that fixes no order.
    const QString in = dir.filePath(QStringLiteral("egib.gml"));
    testsupport::WriteFileBytes(
        in, ConvertGmlCollection("",
                                 "<gml:featureMember><egb:EGB_PunktGraniczny gml:id=\"P1\"><egb:geometria>"
                                 "<gml:Point gml:id=\"G1\" srsName=\"EPSG:2180\"><gml:pos>500000 "
                                 "300000</gml:pos></gml:Point></egb:geometria></egb:EGB_PunktGraniczny>"
                                 "</gml:featureMember>\n"));
    const TConvertGmlRun run = ConvertGml(in, dir.filePath(QStringLiteral("egib.dxf")));
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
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

// A base-map file goes through the base-map import with the shipped configuration: the DXF
// carries the catalogue's layers, the symbols with their blocks, the labels and the hachures.
TEST(ConvertGml, BaseMapFileIsImportedWithItsSymbolsLabelsAndHachures)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("mapa.dxf"));
    const TConvertGmlRun run =
        ConvertGml(testsupport::DataPath(QStringLiteral("gisformats/basemap2021/import2021.gml")), out);
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Import GML: Zakończono."))) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains(QStringLiteral("jako zwykły GML"))) << run.Err.toStdString();
    for (const char *personal : {"85010112345", "Józef", "Świątek", "Różana"})
        EXPECT_FALSE((run.Err + run.Out).contains(QString::fromUtf8(personal))) << personal;

    if (dxftest::PythonWithEzdxf().isEmpty())
        GTEST_SKIP() << "python3 with ezdxf is not installed";
    const QJsonObject dump = dxftest::EzdxfDump(out); // fails the test on any audit error
    QSet<QString> layers;
    for (const auto &layer : dump.value(QStringLiteral("layers")).toArray())
        layers.insert(layer.toString());
    for (const char *layer : {"BUD - Budynek", "DZE - Dzialka ewidencyjna", "DZE - Numer dzialki", "WOD - Nazwa wody",
                              "SKA - Skarpa umocniona", "SUW - Hydrant", "SUW - Przewod wodociagowy"})
        EXPECT_TRUE(layers.contains(QString::fromUtf8(layer))) << layer;

    const QJsonObject blocks = dump.value(QStringLiteral("blocks")).toObject();
    EXPECT_EQ(blocks.value(QStringLiteral("HYDRANT")).toArray().size(), 3) << "the block folder's definition";
    EXPECT_FALSE(blocks.value(QStringLiteral("STRZALKA")).toArray().isEmpty());
    EXPECT_FALSE(blocks.value(QStringLiteral("RZEDNA")).toArray().isEmpty());

    QStringList texts;
    QStringList inserts;
    QStringList attributes;
    int hachures = 0;
    for (const auto &item : dump.value(QStringLiteral("entities")).toArray()) {
        const QJsonObject e = item.toObject();
        const QString type = e.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("TEXT") || type == QLatin1String("MTEXT"))
            texts << e.value(QStringLiteral("text")).toString();
        if (type == QLatin1String("INSERT")) {
            inserts << e.value(QStringLiteral("name")).toString() + QLatin1Char('@') + e.value(QStringLiteral("layer")).toString();
            for (const auto &a : e.value(QStringLiteral("attribs")).toArray())
                attributes << a.toObject().value(QStringLiteral("tag")).toString() + QLatin1Char('=') +
                                  a.toObject().value(QStringLiteral("text")).toString();
        }
        if (e.value(QStringLiteral("layer")).toString() == QLatin1String("SKA - Skarpa umocniona") &&
            type != QLatin1String("TEXT"))
            ++hachures;
    }
    for (const char *label : {"12/3", "Staw Żółwi", "0001 Śródmieście"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(label))) << label << " in " << texts.join(" | ").toStdString();
    EXPECT_TRUE(inserts.contains("HYDRANT@SUW - Hydrant")) << inserts.join(" | ").toStdString();
    EXPECT_TRUE(inserts.contains("STRZALKA@BUD - Strzalka kierunku schodow")) << inserts.join(" | ").toStdString();
    EXPECT_TRUE(inserts.contains("RZEDNA@SUWP - Rzedna przewodu wodociagowego")) << inserts.join(" | ").toStdString();
    EXPECT_TRUE(attributes.contains("rz=101.25")) << attributes.join(" | ").toStdString();
    EXPECT_GT(hachures, 3) << "the slope's outline and its hachures";
}

TEST(ConvertGml, BrokenBaseMapFileFailsNamingFileAndLine)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("zla_mapa.gml"));
    testsupport::WriteFileBytes(in, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gml:FeatureCollection "
                                    "xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
                                    "xmlns:egb=\"ewidencjaGruntowIBudynkow:1.0\">\n<gml:featureMember>\n"
                                    "<egb:EGB_Budynek gml:id=\"a\">\n</egb:Y>\n");
    const TConvertGmlRun run = ConvertGml(in, dir.filePath(QStringLiteral("zla_mapa.dxf")));
    EXPECT_EQ(run.Status, cxDataError);
    EXPECT_TRUE(run.Err.contains(in)) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("wiersz 5"))) << run.Err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("zla_mapa.dxf"))));
}
