// Replays the seed corpus of the DXF reader's fuzz target: every file is read or refused with
// the reader's own error, and the truncated seed is refused; reading ahead changes nothing.
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelEntityFactory.h"
#include "CadModelImplDocument.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

TEST(DxfReaderCorpus, EverySeedIsReadOrRefusedWithAReadError)
{
    const auto seeds = testsupport::ReadCorpus(QStringLiteral("cadmodel/dxf/corpus"));
    ASSERT_GE(seeds.size(), 4u);
    for (const auto &seed : seeds) {
        const QString &name = seed.Name;
        SCOPED_TRACE(name.toStdString());
        const QByteArray &data = seed.Data;
        auto doc = CmDocument::Create();
        TCadModelDxfReader reader(doc);
        bool refused = false;
        try {
            reader.ReadDXFData(std::string_view(data.constData(), size_t(data.size())), name);
        } catch (const EDxfReadError &) {
            refused = true;
        }
        EXPECT_EQ(refused, name.startsWith(QStringLiteral("truncated")));
        if (!refused) {
            EXPECT_GT(doc->Get_ModelSpace()->Get_Count(), 0);
        }
    }
}

namespace {

// What a read of aData makes: the drawing as the writer writes it, or the error it raised.
std::string ReadAndWrite(const std::string &aData, qint64 aReadAheadFrom)
{
    auto doc = CmDocument::Create();
    TCadModelDxfReader reader(doc);
    reader.ReadAheadFromBytes = aReadAheadFrom;
    std::string outcome;
    try {
        reader.ReadDXFData(aData, QStringLiteral("mem.dxf"));
    } catch (const EDxfReadError &error) {
        outcome = "error at line " + std::to_string(error.Line()) + ": " + error.Message().toStdString() + "\n";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.dxf"));
    TCadModelDxfWriter writer(std::static_pointer_cast<ICadModelDocument>(doc));
    if (!writer.WriteFile(path))
        return outcome + "not written";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return outcome + "not read back";
    return outcome + file.readAll().toStdString();
}

std::string ManyLines(int aCount)
{
    std::string s;
    for (int i = 0; i < aCount; ++i) {
        s += "0\nLINE\n5\n" + std::to_string(100 + i) + "\n8\nW" + std::to_string(i % 7) + "\n10\n" + std::to_string(i)
             + ".5\n20\n-" + std::to_string(i) + "\n30\n0\n11\n" + std::to_string(i + 1) + "\n21\n2E1\n31\n+0.25\n";
        if (i % 997 == 0)
            s += "0\nTEXT\n8\nOPISY\n10\n1\n20\n2\n40\n1\n1\nDz. \\U+017Bor\\U+00F3w " + std::to_string(i) + "\n";
    }
    return s;
}

std::string Drawing(const std::string &aEntities)
{
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + aEntities
           + "0\nENDSEC\n0\nEOF\n";
}

} // namespace

// Reading ahead on a thread of its own gives the very drawing and the very error (message and
// line) of reading line by line: for the seeds and fixtures, and for drawings of many batches
// that end, break off or go wrong at any place, also across a batch's end.
TEST(DxfReaderCorpus, ReadingAheadGivesTheSameDrawingAndErrors)
{
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const auto &seed : testsupport::ReadCorpus(QStringLiteral("cadmodel/dxf/corpus")))
        inputs.emplace_back(seed.Name.toStdString(), seed.Data.toStdString());
    for (const char *name : {"entities.dxf", "hatch_holes.dxf", "hatch_curved_r2018.dxf", "extrusion_down.dxf",
                             "cyrillic_names.dxf", "tables_blocks.dxf"}) {
        QFile file(testsupport::DataPath(QStringLiteral("cadmodel/dxf/") + QLatin1String(name)));
        if (file.open(QIODevice::ReadOnly))
            inputs.emplace_back(name, file.readAll().toStdString());
    }
    const std::string many = ManyLines(12000); // several batches of groups
    inputs.emplace_back("many", Drawing(many));
    inputs.emplace_back("many, CR LF", [&] {
        std::string s;
        for (const char c : Drawing(many))
            s += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return s;
    }());
    inputs.emplace_back("bad group code late", Drawing(many + "x1\nLINE\n"));
    inputs.emplace_back("bad number late", Drawing(many + "0\nLINE\n10\n1,5\n20\n0\n11\n1\n21\n1\n"));
    inputs.emplace_back("cut off after a code", Drawing(many).substr(0, Drawing(many).size() - 4));
    inputs.emplace_back("cut off in a section", "0\nSECTION\n2\nENTITIES\n" + many);
    inputs.emplace_back("line too long as a value", Drawing(many + "0\nTEXT\n1\n" + std::string(TDxfTokenizer::MaxLineLength + 5, 'a') + "\n"));
    inputs.emplace_back("line too long as a code", Drawing(many + std::string(TDxfTokenizer::MaxLineLength + 5, '1') + "\nA\n"));
    inputs.emplace_back("long values", Drawing(many + "0\nTEXT\n10\n0\n20\n0\n40\n1\n1\n" + std::string(300000, 'b') + "\n"));
    inputs.emplace_back("no sections", many);
    inputs.emplace_back("empty", "");
    for (const auto &[name, data] : inputs) {
        SCOPED_TRACE(name);
        const std::string byLines = ReadAndWrite(data, std::numeric_limits<qint64>::max());
        const std::string ahead = ReadAndWrite(data, 0);
        EXPECT_EQ(ahead.substr(0, 300), byLines.substr(0, 300));
        EXPECT_TRUE(ahead == byLines);
    }
}

namespace {

// Counts the entities' layers and stops the reader at the given one.
struct TCancellingFactory : TCadModelEntityFactory
{
    TCadModelDxfReader *Reader = nullptr;
    int CancelAt = -1;
    int Layers = 0;
    void SetLayer(const QString &LayerName) override
    {
        TCadModelEntityFactory::SetLayer(LayerName);
        if (++Layers == CancelAt && Reader)
            Reader->Cancel();
    }
};

} // namespace

// A read stopped by the user while the thread reading ahead is batches ahead ends at once, the
// thread with it; the same reader then reads the next file whole.
TEST(DxfReaderCorpus, ReadingAheadStopsWithTheReadAndTheReaderReadsOn)
{
    const std::string drawing = Drawing(ManyLines(12000));
    TCancellingFactory factory;
    TCadModelDxfReader reader(&factory);
    factory.Reader = &reader;
    reader.ReadAheadFromBytes = 0;
    factory.CancelAt = 1500;
    try {
        reader.ReadDXFData(drawing, QStringLiteral("stopped.dxf"));
    } catch (const EDxfReadError &) {
        // a stopped read may say so; it must not go on
    }
    EXPECT_GE(factory.Layers, 1500);
    EXPECT_LT(factory.Layers, 3000) << "the read went on after it was stopped";

    factory.CancelAt = -1;
    factory.Layers = 0;
    reader.ReadDXFData(drawing, QStringLiteral("whole.dxf"));
    EXPECT_GE(factory.Layers, 12000);
}
