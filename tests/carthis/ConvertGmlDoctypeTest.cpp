// A WFS answer that carries a document type with an internal entity: convert takes it for GML
// (the root element comes after the bracketed subset), refuses it on the declaration's line with
// the GML reader's words (exit 65), expands nothing, writes no output and nothing beside the
// input (no .gfs); the geoportal's own reader refuses the same bytes in the same words.
#include "CarthisRunSupport.h"
#include "CadModelImpl.h"
#include "CarthisCommandLine.h"
#include "ConvertFormats.h"
#include "ExitStatus.h"
#include "GeoportalGmlReader.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Line 3 declares the entity; the second feature's name uses it.
QByteArray DoctypeAnswer()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE wfs:FeatureCollection [\n"
           "  <!ENTITY x \"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX]>XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\">\n"
           "]>\n"
           "<wfs:FeatureCollection xmlns:wfs=\"http://www.opengis.net/wfs/2.0\" "
           "xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:ms=\"http://mapserver.gis.umn.edu/mapserver\">\n"
           " <wfs:member><ms:A03_Granice_gmin gml:id=\"g.1\"><ms:nazwa>Pierwsza</ms:nazwa>\n"
           "  <ms:msGeometry><gml:Point srsName=\"urn:ogc:def:crs:EPSG::2180\"><gml:pos>500000 600000</gml:pos>"
           "</gml:Point></ms:msGeometry></ms:A03_Granice_gmin></wfs:member>\n"
           " <wfs:member><ms:A03_Granice_gmin gml:id=\"g.2\"><ms:nazwa>&x;</ms:nazwa>\n"
           "  <ms:msGeometry><gml:Point srsName=\"urn:ogc:def:crs:EPSG::2180\"><gml:pos>500010 600010</gml:pos>"
           "</gml:Point></ms:msGeometry></ms:A03_Granice_gmin></wfs:member>\n"
           "</wfs:FeatureCollection>\n";
}

TEST(ConvertGmlDoctype, DocumentTypesWithASubsetAreToldAsGml)
{
    struct Case
    {
        const char *Text;
        TConvertInput Expected;
    };
    const Case cases[] = {
        {"<!DOCTYPE a [ <!ENTITY e \"v\"> ]><gml:FeatureCollection>", TConvertInput::Gml},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n<!ENTITY e \"]>\">\n] >\n<LandXML>", TConvertInput::LandXml},
        {"<!DOCTYPE kml SYSTEM \"k.dtd\"><kml>", TConvertInput::Kml},
        // A subset that never closes in the head is no XML the program can name.
        {"<!DOCTYPE a [ <!ENTITY e \"v\"> <gml:FeatureCollection>", TConvertInput::Ogr},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        const QString path = dir.filePath(QStringLiteral("in.xml"));
        testsupport::WriteFileBytes(path, c.Text);
        EXPECT_EQ(DetectConvertInput(path), c.Expected);
    }
}

TEST(ConvertGmlDoctype, AnAnswerWithAnEntityIsRefusedOnItsLineAndNothingIsWritten)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("odpowiedz.gml"));
    testsupport::WriteFileBytes(in, DoctypeAnswer());
    for (const char *name : {"out.dxf", "out.geojson"}) {
        SCOPED_TRACE(name);
        const QString out = dir.filePath(QLatin1String(name));
        const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), in, out});
        EXPECT_EQ(run.Status, cxDataError) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("deklaracje encji (<!ENTITY) nie są obsługiwane")))
            << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("3"))) << "the declaration's line: " << run.Err.toStdString();
        EXPECT_FALSE(run.Err.contains(QStringLiteral("XXXXXXXXXX"))) << run.Err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
        // Nothing beside the input: no schema file of GDAL's, no output.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("odpowiedz.gml")});
    }

    // The geoportal command's reader refuses the same bytes in the same words.
    const auto document = CmDocument::Create();
    TGeoportalGmlReader reader(document);
    reader.ReadGML(in);
    EXPECT_EQ(document->Get_ModelSpace()->Get_Count(), 0);
    const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), in, dir.filePath(QStringLiteral("out.dxf"))});
    ASSERT_FALSE(reader.ErrorText.isEmpty());
    EXPECT_TRUE(run.Err.contains(reader.ErrorText)) << run.Err.toStdString() << " / " << reader.ErrorText.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("odpowiedz.gml")});
}

} // namespace
