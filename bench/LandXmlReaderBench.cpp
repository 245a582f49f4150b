// Importing a LandXML surface of about a million triangles (a 708 x 708 grid of points) into a
// model document, beside the bare streaming parse of the same file by libxml2 (the XML library
// under our reader) in the same run, so that the figure is the ratio of the two.
//
// The import's aim: at most 1.3 times the bare parse of the same run.
//
// The file is generated into the temporary folder on the first run (about 60 MB) and kept there;
// LANDXML_BENCH_FILE=<file> reads that file instead.
#include "BenchLabel.h"
#include "CadModelImplDocument.h"
#include "CadModelLandXMLReader.h"

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int LandXmlBenchGrid = 708; // 2 * 707^2 = 999,698 faces
// The import may take at most this many times the bare parse.
constexpr double LandXmlBudgetRatio = 1.3;

// Seconds per read of the bare parse in this run (0 while it has not run), which the import's
// row is measured against.
double LandXmlBareParseSeconds = 0;

void LandXmlBenchGenerate(const QString &aPath)
{
    QFile f(aPath + QStringLiteral(".part"));
    if (!f.open(QIODevice::WriteOnly))
        return;
    std::string chunk;
    chunk.reserve(1 << 20);
    const auto flush = [&] {
        f.write(chunk.data(), qint64(chunk.size()));
        chunk.clear();
    };
    chunk += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
             "<Surfaces><Surface name=\"DTM\"><Definition surfType=\"TIN\">\n<Pnts>\n";
    char line[160];
    const int n = LandXmlBenchGrid;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // Northing, easting, elevation with centimetre decimals, as survey software writes.
            const double z = 100.0 + 0.01 * ((r * 37 + c * 91) % 2000);
            std::snprintf(line, sizeof line, "<P id=\"%d\">%.3f %.3f %.2f</P>\n", r * n + c + 1, 5560000.0 + 2.5 * r,
                          6500000.0 + 2.5 * c, z);
            chunk += line;
        }
        if (chunk.size() > (1 << 20) - 4096)
            flush();
    }
    chunk += "</Pnts>\n<Faces>\n";
    for (int r = 0; r + 1 < n; ++r) {
        for (int c = 0; c + 1 < n; ++c) {
            const int a = r * n + c + 1, b = a + 1, d = a + n, e = d + 1;
            std::snprintf(line, sizeof line, "<F>%d %d %d</F>\n<F>%d %d %d</F>\n", a, b, e, a, e, d);
            chunk += line;
        }
        if (chunk.size() > (1 << 20) - 4096)
            flush();
    }
    chunk += "</Faces>\n</Definition></Surface></Surfaces>\n</LandXML>\n";
    flush();
    f.close();
    QFile::remove(aPath);
    QFile::rename(aPath + QStringLiteral(".part"), aPath);
}

const std::string &LandXmlBenchFile()
{
    static const std::string path = [] {
        if (const char *env = std::getenv("LANDXML_BENCH_FILE"); env && *env)
            return std::string(env);
        const QString generated = QDir::tempPath() + QStringLiteral("/carthis_landxml_1m_faces.xml");
        if (!QFileInfo::exists(generated))
            LandXmlBenchGenerate(generated);
        return generated.toStdString();
    }();
    return path;
}

void BM_LandXml_LibXml2BareParse(benchmark::State &state)
{
    const std::string &file = LandXmlBenchFile();
    long textBytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        xmlTextReaderPtr r =
            xmlReaderForFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_COMPACT);
        if (!r) {
            state.SkipWithError("cannot open the bench file");
            return;
        }
        textBytes = 0;
        while (xmlTextReaderRead(r) == 1) {
            const int type = xmlTextReaderNodeType(r);
            if (type == XML_READER_TYPE_ELEMENT) {
                benchmark::DoNotOptimize(xmlTextReaderConstLocalName(r));
                while (xmlTextReaderMoveToNextAttribute(r) == 1)
                    textBytes += long(std::strlen(reinterpret_cast<const char *>(xmlTextReaderConstValue(r))));
                xmlTextReaderMoveToElement(r);
            } else if (type == XML_READER_TYPE_TEXT) {
                textBytes += long(std::strlen(reinterpret_cast<const char *>(xmlTextReaderConstValue(r))));
            }
        }
        xmlFreeTextReader(r);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    LandXmlBareParseSeconds = seconds / double(state.iterations());
    state.counters["MB"] = double(QFileInfo(QString::fromStdString(file)).size()) / (1 << 20);
    state.counters["textMB"] = double(textBytes) / (1 << 20);
}
BENCHMARK(BM_LandXml_LibXml2BareParse)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LandXml_ImportSurface(benchmark::State &state)
{
    const QString file = QString::fromStdString(LandXmlBenchFile());
    qint64 faces = 0;
    double seconds = 0;
    for (auto _ : state) {
        // The same span as the row's own time: the document is made within it.
        const auto start = std::chrono::steady_clock::now();
        auto doc = CmDocument::Create();
        {
            TCadModelLandXMLReader reader(doc);
            if (!reader.ReadFile(file)) {
                state.SkipWithError(reader.ErrorText().toStdString().c_str());
                return;
            }
            faces = reader.FaceCount();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Freeing a million entities is not part of the import: the reader, which holds the
        // document as well, has gone, so that the document goes here.
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["faces"] = double(faces);
    if (LandXmlBareParseSeconds <= 0 || seconds <= 0) {
        state.SetLabel("no bare parse in this run to compare with (run BM_LandXml_LibXml2BareParse too)");
        return;
    }
    const double ratio = seconds / double(state.iterations()) / LandXmlBareParseSeconds;
    state.counters["x_bare_parse"] = ratio;
    state.SetLabel(benchsupport::Fixed2(ratio) + " x the bare parse (aim <= " + benchsupport::Fixed1(LandXmlBudgetRatio) +
                   ")" + (ratio > LandXmlBudgetRatio ? ", OVER THE BUDGET" : ""));
}
BENCHMARK(BM_LandXml_ImportSurface)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

/// The model's own share: the same million closed triangles added to a document without any
/// XML, so that the import's figure splits into parsing, the reader's work and the model's.
void BM_LandXml_ModelOnlySameFaces(benchmark::State &state)
{
    const int n = LandXmlBenchGrid;
    for (auto _ : state) {
        auto doc = CmDocument::Create();
        doc->SetActiveLayer(QStringLiteral("DTM"));
        {
            // The model space is held only while faces are added: the document alone holds it
            // when it goes, untimed, below.
            const auto ms = doc->Get_ModelSpace();
            TCadPoint3DArray face(3);
            for (int r = 0; r + 1 < n; ++r)
                for (int c = 0; c + 1 < n; ++c)
                    for (int k = 0; k < 2; ++k) {
                        face[0] = TCadPoint3D{2.5 * c, 2.5 * r, 100};
                        face[1] = TCadPoint3D{2.5 * (c + 1), 2.5 * (r + k), 100};
                        face[2] = TCadPoint3D{2.5 * (c + 1 - k), 2.5 * (r + 1), 100};
                        const auto poly = ms->Add3DPoly(face);
                        poly->Set_Closed(true);
                        poly->Set_PolyType(6);
                    }
        }
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LandXml_ModelOnlySameFaces)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
