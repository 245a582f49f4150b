// Pulling every node of a ~100 MB cadastral-shaped GML: our reader (names and values as UTF-8
// views, and as QString as a simple caller takes them), libxml2's bare streaming reader with the
// same options, and expat's SAX parse, on the same file in the same run, so that the figures are
// ratios. The producer scan of a file without producer marks reads the whole file too.
//
// The file comes from scripts/gen-cadastral-gml.py (fixed seed) into the temporary folder;
// XML_BENCH_FILE=<file> reads that file instead.
#include "GmlDetection.h"
#include "XmlSaxReader.h"

#include "BenchGeneratedFile.h"
#include "BenchMemory.h"

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>
#ifdef CARTHIS_BENCH_EXPAT
#include <expat.h>
#endif

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The path is settled on the first call and kept, so all contenders read one file even if the
// environment changes later.
const std::string &BenchFile()
{
    static const std::string path = [] {
        // A variable that is set but empty counts as not set.
        if (const char *env = std::getenv("XML_BENCH_FILE"); env && *env)
            return std::string(env);
        return benchsupport::GeneratedGmlFile("gen-cadastral-gml.py", "carthis_cadastral", 100);
    }();
    return path;
}

qint64 FileSize()
{
    return QFileInfo(QString::fromStdString(BenchFile())).size();
}

/// What every contender counts, so that each does the same work and none is optimised away.
struct TCounts {
    long Elements = 0;
    long Attributes = 0;
    // UTF-8 bytes in every walk but the QString one, which adds UTF-16 units: the letter ł counts
    // 2 in the former and 1 in the latter.
    long TextBytes = 0;
};

// Called after the loop, when the number of iterations is final. Only the element count is shown,
// since the text sums are not in the same unit for all walks.
void Report(benchmark::State &state, const TCounts &c, double peakMB)
{
    const qint64 size = FileSize();
    state.SetBytesProcessed(state.iterations() * size);
    // The divisor is 1,048,576, not a million.
    state.counters["file_MB"] = double(size) / (1 << 20);
    state.counters["elements"] = double(c.Elements);
    state.counters["peak_MB"] = peakMB;
}

TCounts WalkViews()
{
    TXmlSaxReader reader(QString::fromStdString(BenchFile()));
    TCounts c;
    while (reader.ReadXml()) {
        if (reader.NodeType() == xntElement) {
            ++c.Elements;
            // The name is not counted, so it is handed to the optimiser barrier to make sure it is
            // really fetched.
            benchmark::DoNotOptimize(reader.LocalNameUtf8().data());
            if (reader.MoveToFirstAttribute()) {
                do {
                    ++c.Attributes;
                    c.TextBytes += long(reader.ValueUtf8().size());
                } while (reader.MoveToNextAttribute());
                // From the last attribute back to the element, so that the next ReadXml starts
                // from there.
                reader.MoveToElement();
            }
        } else if (reader.NodeType() == xntText) {
            c.TextBytes += long(reader.ValueUtf8().size());
        }
    }
    // The loop ends the same way at the end of the file and at an error. The message tells them
    // apart, as a walk cut short would otherwise pass for a fast one; the counts so far are still
    // returned.
    if (reader.errorLineNumber() != 0)
        std::fprintf(stderr, "%s\n", qPrintable(reader.ErrorText()));
    return c;
}

// The same steps as WalkViews with names and values taken as QString, so the gap between the two
// is the price of making the strings.
TCounts WalkQStrings()
{
    TXmlSaxReader reader(QString::fromStdString(BenchFile()));
    TCounts c;
    while (reader.ReadXml()) {
        if (reader.NodeType() == xntElement) {
            ++c.Elements;
            benchmark::DoNotOptimize(reader.GetLocalName());
            if (reader.MoveToFirstAttribute()) {
                do {
                    ++c.Attributes;
                    c.TextBytes += reader.GetValue().size();
                } while (reader.MoveToNextAttribute());
                reader.MoveToElement();
            }
        } else if (reader.NodeType() == xntText) {
            c.TextBytes += reader.GetValue().size();
        }
    }
    return c;
}

TCounts WalkLibXml2()
{
    TCounts c;
    xmlTextReaderPtr r = xmlReaderForFile(BenchFile().c_str(), nullptr,
                                          XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_COMPACT);
    // A file that cannot be opened gives zero counts, which show in the elements counter.
    if (!r)
        return c;
    // The call returns 1 for a node, 0 at the end and -1 on an error, so both of the latter end
    // the walk.
    while (xmlTextReaderRead(r) == 1) {
        const int type = xmlTextReaderNodeType(r);
        if (type == XML_READER_TYPE_ELEMENT) {
            ++c.Elements;
            benchmark::DoNotOptimize(xmlTextReaderConstLocalName(r));
            // From an element this call goes to its first attribute, so no separate first step is
            // needed.
            while (xmlTextReaderMoveToNextAttribute(r) == 1) {
                ++c.Attributes;
                // The text belongs to the reader and is not freed here; it comes as a
                // zero-terminated string, so its length has to be counted.
                c.TextBytes += long(std::strlen(reinterpret_cast<const char *>(xmlTextReaderConstValue(r))));
            }
            xmlTextReaderMoveToElement(r);
        } else if (type == XML_READER_TYPE_TEXT) {
            c.TextBytes += long(std::strlen(reinterpret_cast<const char *>(xmlTextReaderConstValue(r))));
        }
    }
    xmlFreeTextReader(r);
    return c;
}

/// One contender: the file is made before the clock runs; peak memory is measured apart.
void RunWalk(benchmark::State &state, TCounts (*aWalk)())
{
    BenchFile();
    TCounts c;
    // Each walk overwrites the counts, so the report shows one pass and not a sum over the
    // iterations.
    for (auto _ : state)
        c = aWalk();
    Report(state, c, benchsupport::PeakMemoryMB([aWalk] { aWalk(); }));
}

void BM_XmlSaxReader_Utf8Views(benchmark::State &state)
{
    RunWalk(state, WalkViews);
}
BENCHMARK(BM_XmlSaxReader_Utf8Views)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_XmlSaxReader_QStrings(benchmark::State &state)
{
    RunWalk(state, WalkQStrings);
}
BENCHMARK(BM_XmlSaxReader_QStrings)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LibXml2TextReader_Bare(benchmark::State &state)
{
    RunWalk(state, WalkLibXml2);
}
BENCHMARK(BM_LibXml2TextReader_Bare)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

#ifdef CARTHIS_BENCH_EXPAT
void XMLCALL ExpatStart(void *aUser, const XML_Char *, const XML_Char **aAttributes)
{
    auto *c = static_cast<TCounts *>(aUser);
    ++c->Elements;
    // Names and values alternate up to a null pointer, so the step is two and the value is at
    // index 1: two attributes are four pointers and two rounds.
    for (; *aAttributes; aAttributes += 2) {
        ++c->Attributes;
        c->TextBytes += long(std::strlen(aAttributes[1]));
    }
}

// Expat may deliver one stretch of text in several calls and without a terminating zero, so the
// given lengths are added up.
void XMLCALL ExpatText(void *aUser, const XML_Char *, int aLen)
{
    static_cast<TCounts *>(aUser)->TextBytes += aLen;
}

TCounts WalkExpat()
{
    TCounts c;
    // With namespace handling on, a name arrives as its URI, a space and the local name. Expat
    // then keeps xmlns declarations out of the attributes, so its attribute count can be lower
    // than that of libxml2.
    XML_Parser p = XML_ParserCreateNS(nullptr, ' ');
    XML_SetUserData(p, &c);
    XML_SetStartElementHandler(p, ExpatStart);
    XML_SetCharacterDataHandler(p, ExpatText);
    std::FILE *f = std::fopen(BenchFile().c_str(), "rb");
    if (f) {
        // Pieces of 262,144 bytes, so the file is never held whole and each length fits the int
        // that XML_Parse takes.
        std::vector<char> buf(1 << 18);
        size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
            if (XML_Parse(p, buf.data(), int(n), 0) != XML_STATUS_OK)
                break;
        // The empty last call tells expat that the input is over; without it an unfinished
        // document would not be noticed.
        XML_Parse(p, nullptr, 0, 1);
        std::fclose(f);
    }
    XML_ParserFree(p);
    return c;
}

void BM_Expat_Bare(benchmark::State &state)
{
    RunWalk(state, WalkExpat);
}
BENCHMARK(BM_Expat_Bare)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif

void BM_DetectGmlProducer_WholeFile(benchmark::State &state)
{
    BenchFile();
    int code = -1;
    for (auto _ : state)
        code = DetectGmlProducer(QString::fromStdString(BenchFile()));
    // Counts the whole file for each iteration, which holds only for a file that the scan reads to
    // its end.
    state.SetBytesProcessed(state.iterations() * FileSize());
    // The code returned is shown beside the time, so a run on a file with producer marks can be
    // told apart.
    state.counters["code"] = code;
}
BENCHMARK(BM_DetectGmlProducer_WholeFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
