/*
 * Checks how convert picks its formats: the input's from the first content of the file, the
 * output's from the extension alone. Input that matches no known start is left to OGR, while an
 * output name that matches nothing is unknown.
 */
#include "ConvertFormats.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ConvertFormats, InputFormatComesFromTheContentNotTheName)
{
    struct Case {
        const char *name;
        QByteArray content;
        TConvertInput format;
    };
    // Most names carry a misleading extension. Grid keywords may come in any case and order but
    // must be whole words, so "ncolsX" is no grid. The .shp bytes need an explicit length because
    // they begin with zeros.
    const Case cases[] = {
        {"a.gml", "  0\r\nSECTION\r\n  2\r\nHEADER\r\n", TConvertInput::Dxf},
        {"b.txt", "999\ncomment\n  0\nSECTION\n", TConvertInput::Dxf},
        {"c.dxf", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- x > y -->\n<LandXML xmlns=\"a\">", TConvertInput::LandXml},
        {"d.xml", "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\">", TConvertInput::Kml},
        {"e.xml", "<?xml version=\"1.0\"?><!DOCTYPE x><wfs:FeatureCollection xmlns:wfs=\"w\">", TConvertInput::Gml},
        {"f.kml", "<gml:FeatureCollection>", TConvertInput::Gml},
        {"g.xml", "NCOLS 4\nnrows 3\nxllcorner 0\n", TConvertInput::EsriGrid},
        {"h.asc", "xllcenter\t0\nncols 4\n", TConvertInput::EsriGrid},
        {"i.shp", QByteArray("\x00\x00\x27\x0a", 4), TConvertInput::Ogr},
        {"j.asc", "ncolsX 4\n", TConvertInput::Ogr},
        {"k.csv", "x;y\n1;2\n", TConvertInput::Ogr},
        {"l.dxf", "", TConvertInput::Ogr},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        testsupport::WriteFileBytes(path, c.content);
        EXPECT_EQ(DetectConvertInput(path), c.format) << c.name;
    }
    // A missing file is no error at this stage: it gets the same answer as unrecognised content.
    EXPECT_EQ(DetectConvertInput(dir.filePath("missing.dxf")), TConvertInput::Ogr);
}

TEST(ConvertFormats, OutputFormatComesFromTheExtension)
{
    EXPECT_EQ(ConvertOutputForName("/a/b.DXF"), TConvertOutput::Dxf);
    EXPECT_EQ(ConvertOutputForName("out.shp"), TConvertOutput::Shapefile);
    EXPECT_EQ(ConvertOutputForName("out.gml"), TConvertOutput::Gml);
    EXPECT_EQ(ConvertOutputForName("out.geojson"), TConvertOutput::GeoJson);
    EXPECT_EQ(ConvertOutputForName("out.kml"), TConvertOutput::Kml);
    EXPECT_EQ(ConvertOutputForName("out.dwg"), TConvertOutput::Unknown);
    // Without a dot "dxf" is a bare file name, not an extension.
    EXPECT_EQ(ConvertOutputForName("dxf"), TConvertOutput::Unknown);
}
