// The convert command with LandXML inputs and KML outputs: a road read into a drawing, a drawing
// written as KML in WGS 84 from the system given on the command line, and the refusals.
#include "CarthisRunSupport.h"
#include "CarthisJobs.h"

#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"
#include "CoordinateTransformer.h"

#include "../coords/ManagerTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Systems left out go on as null strings, which is how the tests below run a conversion with none
// named.
TCarthisRun ConvertKmlRun(const QString &aIn, const QString &aOut, const QString &aFrom = QString(),
                          const QString &aTo = QString())
{
    return RunConvertJob(aIn, aOut, aFrom, aTo);
}

} // namespace

TEST(ConvertLandXml, RoadBecomesADrawingAndBrokenFilesFail)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("droga.dxf"));
    const TCarthisRun run = ConvertKmlRun(QStringLiteral(CARTHIS_TEST_DATA "/gisformats/landxml/road.xml"), out);
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("odczytano obiektów: 4"))) << run.Out.toStdString();
    // Reading the drawing back counts what reached the file; the 4 in the report above is only
    // what convert says it read.
    const auto doc = CmDocument::Create();
    TCadModelDxfReader::Create(doc)->ReadDXF(out);
    EXPECT_EQ(doc->Get_ModelSpace()->Get_Count(), 4) << "two faces, the 2D axis and its 3D profile line";

    const QString broken = dir.filePath(QStringLiteral("zepsuty.xml"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text stops with Surface, Surfaces and LandXML still open, so the XML breaks off at its
    // end.
    f.write("<?xml version=\"1.0\"?>\n<LandXML>\n<Surfaces>\n<Surface name=\"S\">\n");
    // Convert opens the file by its path, so the bytes have to leave QFile's buffer first.
    f.close();
    const TCarthisRun bad = ConvertKmlRun(broken, dir.filePath(QStringLiteral("x.dxf")));
    EXPECT_EQ(bad.Status, cxDataError);
    EXPECT_TRUE(bad.Err.contains(QStringLiteral("zepsuty.xml")) && bad.Err.contains(QStringLiteral("wiersz")))
        << bad.Err.toStdString();
}

TEST(ConvertKml, WritesWgs84FromTheDrawingSystemOnly)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("mapa.dxf"));
    {
        const auto doc = CmDocument::Create();
        // In 2000/6 an x of 6500000 is the 18° meridian, so the second point, 100 m east of it,
        // lies at about 18.0014°.
        doc->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{TCadPoint3D{6500000, 5560000, 0}, TCadPoint3D{6500100, 5560100, 0}});
        TCadModelDxfWriter writer(doc);
        ASSERT_TRUE(writer.WriteFile(in));
    }
    const QString out = dir.filePath(QStringLiteral("mapa.kml"));
    // With no system named the metres cannot be turned into degrees: the run has to point at
    // --from and leave no file behind.
    const TCarthisRun noSystem = ConvertKmlRun(in, out);
    EXPECT_EQ(noSystem.Status, cxCantCreate);
    EXPECT_TRUE(noSystem.Err.contains(QStringLiteral("--from"))) << noSystem.Err.toStdString();
    EXPECT_FALSE(QFile::exists(out));

    // Source and target are the same, so the change to degrees can only come from writing the KML.
    const TCarthisRun run = ConvertKmlRun(in, out, QStringLiteral("2000/6"), QStringLiteral("2000/6"));
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    TCoordinateTransformer t;
    ASSERT_TRUE(t.SetProjections(QStringLiteral("2000/6"), QStringLiteral("WGS 84")));
    double lon = 0, lat = 0;
    ASSERT_TRUE(t.Transform(6500100, 5560100, lon, lat));
    QFile kml(out);
    ASSERT_TRUE(kml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(kml.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("%1,%2,0.0").arg(lon, 0, 'f', 10).arg(lat, 0, 'f', 10))) << text.toStdString();
    // Here lon is itself the expected value: this catches a transformer giving latitude first,
    // with which the text check could still agree.
    EXPECT_NEAR(lon, 18.0, 0.1);
}
