// Reading the capabilities of a WFS that offers 500 feature types: the WFS client (pull reader,
// tree, operations, parameters and feature types) beside libxml2's bare parse of the same file
// into its document tree, in the same run, so that the figure is a ratio.
#include "WFSService.h"
#include "XmlSaxReader.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <QDir>
#include <QFile>

#include <string>

namespace {

// The capabilities file, written once into the bench data folder.
const QString &WfsBenchFile()
{
    // The lambda runs on the first call only, and every benchmark here asks for the path before
    // its loop, so writing the file is not timed. A later run of the program writes the file anew.
    static const QString path = [] {
        const QString folder = QStringLiteral(CARTHIS_BENCH_DATA_DIR);
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/wfs-capabilities-500.xml");
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<wfs:WFS_Capabilities version=\"2.0.0\" xmlns:wfs=\"http://www.opengis.net/wfs/2.0\" "
                         "xmlns:ows=\"http://www.opengis.net/ows/1.1\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
                         "<ows:ServiceIdentification><ows:Title>Usługa WFS</ows:Title><ows:ServiceTypeVersion>2.0.0"
                         "</ows:ServiceTypeVersion></ows:ServiceIdentification>\n<ows:OperationsMetadata>\n";
        // Five operations, each with a GET and a POST address and an outputFormat parameter of two
        // values. The first literal is wrapped in QByteArray because two plain char pointers
        // cannot be added.
        for (const char *op : {"GetCapabilities", "DescribeFeatureType", "GetFeature", "GetPropertyValue", "ListStoredQueries"})
            xml += QByteArray("<ows:Operation name=\"") + op +
                   "\"><ows:DCP><ows:HTTP><ows:Get xlink:href=\"https://wfs.example.test/egib?\"/>"
                   "<ows:Post xlink:href=\"https://wfs.example.test/egib\"/></ows:HTTP></ows:DCP>"
                   "<ows:Parameter name=\"outputFormat\"><ows:AllowedValues><ows:Value>application/gml+xml; version=3.2"
                   "</ows:Value><ows:Value>text/xml; subtype=gml/3.1.1</ows:Value></ows:AllowedValues></ows:Parameter>"
                   "</ows:Operation>\n";
        // This parameter stands beside the operations rather than inside one, so the file has
        // parameters at both levels.
        xml += "<ows:Parameter name=\"version\"><ows:AllowedValues><ows:Value>2.0.0</ows:Value><ows:Value>1.1.0</ows:Value>"
               "</ows:AllowedValues></ows:Parameter>\n</ows:OperationsMetadata>\n<FeatureTypeList>\n";
        // The count is tied to the check in the service benchmark and to the file name; change all
        // three together.
        for (int i = 0; i < 500; ++i) {
            const QByteArray n = QByteArray::number(i);
            // Each type carries two keywords, a default and four other coordinate systems, two
            // formats, a bounding box and a metadata address. Only the number changes from one
            // type to the next.
            xml += "<FeatureType><Name>ewns:warstwa_" + n + "</Name><Title>Warstwa numer " + n +
                   "</Title><Abstract>Obiekty ewidencji gruntów i budynków, warstwa " + n +
                   "</Abstract><ows:Keywords><ows:Keyword>EGiB</ows:Keyword><ows:Keyword>działki</ows:Keyword>"
                   "</ows:Keywords><DefaultCRS>urn:ogc:def:crs:EPSG::2180</DefaultCRS>"
                   "<OtherCRS>urn:ogc:def:crs:EPSG::4326</OtherCRS><OtherCRS>urn:ogc:def:crs:EPSG::2176</OtherCRS>"
                   "<OtherCRS>urn:ogc:def:crs:EPSG::2177</OtherCRS><OtherCRS>urn:ogc:def:crs:EPSG::2178</OtherCRS>"
                   "<OutputFormats><Format>application/gml+xml; version=3.2</Format><Format>text/xml; subtype=gml/3.1.1"
                   "</Format></OutputFormats><ows:WGS84BoundingBox><ows:LowerCorner>20.851 52.097</ows:LowerCorner>"
                   "<ows:UpperCorner>21.271 52.368</ows:UpperCorner></ows:WGS84BoundingBox>"
                   "<MetadataURL xlink:href=\"https://metadata.example.test/" + n + "\"/></FeatureType>\n";
        }
        xml += "</FeatureTypeList>\n</wfs:WFS_Capabilities>\n";
        // The file object closes when the lambda returns, which flushes the text before a reader
        // can open the path.
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(xml);
        return file;
    }();
    return path;
}

void BM_WfsCapabilities_TWFSService(benchmark::State &state)
{
    const QString file = WfsBenchFile();
    for (auto _ : state) {
        // A new service for each iteration, so nothing is left over from the load before; building
        // and destroying its tree is part of the time.
        TWFSService service;
        service.LoadFrom(file);
        benchmark::DoNotOptimize(service.FeatureTypeList().size());
        // Without this a load that dropped feature types would merely look fast.
        if (service.FeatureTypeList().size() != 500)
            state.SkipWithError("feature types missing");
    }
    // The rate is file size times iterations over time. All three benchmarks here use the same
    // file, so their rates compare directly.
    state.SetBytesProcessed(state.iterations() * QFile(file).size());
}
BENCHMARK(BM_WfsCapabilities_TWFSService)->Unit(benchmark::kMillisecond);

void BM_WfsCapabilities_LibXml2Parse(benchmark::State &state)
{
    // libxml2 takes a plain char path, so the name is converted to the file system's encoding,
    // once and outside the loop.
    const std::string file = QFile::encodeName(WfsBenchFile()).toStdString();
    for (auto _ : state) {
        // The null encoding leaves libxml2 to follow the XML declaration, and XML_PARSE_NONET
        // keeps it from fetching anything over the network.
        xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET);
        if (!doc)
            state.SkipWithError("libxml2 refused the file");
        benchmark::DoNotOptimize(doc);
        // Freeing the tree is timed here, as the destruction of the service is in its benchmark.
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * QFile(WfsBenchFile()).size());
}
BENCHMARK(BM_WfsCapabilities_LibXml2Parse)->Unit(benchmark::kMillisecond);

// The pull reader alone, walking every node with its names and values as UTF-8 views: the floor
// under the client's own work.
void BM_WfsCapabilities_PullReaderWalk(benchmark::State &state)
{
    const QString file = WfsBenchFile();
    for (auto _ : state) {
        // Opening the file belongs to the work measured, as it does in the other two benchmarks.
        TXmlSaxReader reader(file);
        long bytes = 0;
        while (reader.ReadXml()) {
            // Adding the sizes makes the loop ask for both views on every node; the sum itself has
            // no other use.
            bytes += long(reader.LocalNameUtf8().size() + reader.ValueUtf8().size());
            // The first attribute is already current when the inner loop starts, hence do-while.
            // An element without attributes skips the loop. For attributes only the values are
            // read.
            if (reader.NodeType() == xntElement && reader.MoveToFirstAttribute()) {
                do
                    bytes += long(reader.ValueUtf8().size());
                while (reader.MoveToNextAttribute());
                // Takes the reader from the last attribute back to its element before the next
                // ReadXml.
                reader.MoveToElement();
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * QFile(file).size());
}
BENCHMARK(BM_WfsCapabilities_PullReaderWalk)->Unit(benchmark::kMillisecond);

} // namespace
