// Whole files of the DXF writer: the sample document in each complex-entity mode compared with
// the reviewed golden files, and read by independent readers (GDAL's DXF driver; ezdxf's
// strict reader and audit through python3); names in code page 1250 and beyond, patterned
// hatches and entities seen from below, as the peers read them.
//
// DXF_GOLDEN_UPDATE=1 rewrites the golden files (review the difference before committing).
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "DxfSampleDocument.h"
#include "DxfTestSupport.h"
#include "KeyValueString.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace dxftest;

namespace {

using TOp = TCadModelDxfWriter::TComplexEntityOperation;

// A writer mode paired with a short name. The name ends up in the output file name and in the
// failure messages, so the two values must stay together.
struct TMode
{
    TOp Op;
    // Part of the golden file's name as well: "drop" gives sample_drop.dxf, which is looked up
    // under the same name in the test data. A renamed mode needs its golden file renamed too.
    const char *Name;
};

// The order matters at index 1: the ezdxf test takes cModes[1] for its MicroStation file, and the
// golden test allows MicroStation only for coDropAndLink. A mode put in before that entry would
// make the two tests use different variants.
const TMode cModes[] = {{TOp::coDrop, "drop"},
                        {TOp::coDropAndLink, "droplink"},
                        {TOp::coCreateGroup, "group"},
                        {TOp::coLinkAndCreateGroup, "linkgroup"},
                        {TOp::coCreateBlock, "block"}};

// Writes the sample document into aDir and returns the path. The name is made of the mode and the
// MicroStation flag, so files of different variants share one directory without overwriting each
// other: cModes[1] with aMicroStation set gives sample_droplink_ms.dxf. The directory must outlive
// the use of the path, as it removes its files when destroyed.
QString WriteSample(const QTemporaryDir &aDir, const TMode &aMode, bool aMicroStation = false)
{
    auto doc = SampleDocument();
    TCadModelDxfWriter w(std::static_pointer_cast<ICadModelDocument>(doc));
    w.ComplexEntityOperation = aMode.Op;
    w.dxfMicroStationMode = aMicroStation;
    const QString path =
        aDir.filePath(QStringLiteral("sample_%1%2.dxf").arg(QLatin1String(aMode.Name), aMicroStation ? "_ms" : ""));
    // A fatal ASSERT can't be used in a function that returns a value, so a failed write is only
    // recorded here. The path is returned all the same, and the caller goes on to open whatever is
    // there.
    EXPECT_TRUE(w.WriteFile(path)) << path.toStdString();
    return path;
}

// Deleter for std::unique_ptr, so that a dataset is given back through GDALClose even when an
// ASSERT leaves the test early.
struct TGdalDatasetCloser
{
    void operator()(GDALDataset *aDs) const { GDALClose(aDs); }
};

/// The "\U+XXXX" escapes of a DXF text decoded.
QString UnescapeDxf(const char *aText)
{
    // A null pointer is taken as an empty text.
    QString s = QString::fromUtf8(aText ? aText : "");
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // An escape takes seven characters, "\U+" and four hex digits. The length check matters
        // because mid() returns fewer characters near the end of the string, and a cut-off escape
        // such as "\U+41" would otherwise still parse as a number.
        if (s.mid(i, 3) == QLatin1String("\\U+") && i + 7 <= s.size()) {
            bool ok = false;
            const ushort code = s.mid(i + 3, 4).toUShort(&ok, 16);
            // When the four characters are no hex number, only the backslash is copied below and
            // the scan goes on with the next character, so the text comes through unchanged.
            if (ok) {
                out += QChar(code);
                // Six here and one from the loop's own increment step over the seven characters:
                // in "\U+0105x" an escape found at index 0 leads on to index 7, the "x".
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

} // namespace

// Byte-for-byte comparison, so a change in number formatting, handle order or line ends shows up
// as well as one in content. With the environment variable set the golden files are overwritten
// and nothing is compared, so such a run passes whatever the writer produced.
TEST(DxfWriterFiles, SampleDocumentMatchesGoldenFiles)
{
    QTemporaryDir dir;
    const bool update = qEnvironmentVariableIsSet("DXF_GOLDEN_UPDATE");
    for (const TMode &mode : cModes) {
        for (bool ms : {false, true}) {
            // MicroStation mode is covered in one combination only, which makes six golden files:
            // five modes and one MicroStation variant.
            if (ms && mode.Op != TOp::coDropAndLink)
                continue;
            const QString path = WriteSample(dir, mode, ms);
            const QString golden = testsupport::DataPath(
                QStringLiteral("cadmodel/dxf/%1").arg(QFileInfo(path).fileName()));
            const QByteArray actual = ReadAll(path);
            if (update) {
                QFile out(golden);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write(actual);
                continue;
            }
            const QByteArray expected = ReadAll(golden);
            if (actual == expected)
                continue;
            // Show the first line that differs.
            const QList<QByteArray> a = Lines(actual), e = Lines(expected);
            // Runs over the common length only. When one file is the beginning of the other no
            // line differs here, and the line count check after the loop reports it.
            for (qsizetype i = 0; i < std::min(a.size(), e.size()); ++i) {
                if (a[i] != e[i]) {
                    // A non-fatal failure, so the remaining modes are still compared and one run
                    // shows which of them changed. The index is raised by one to give the line
                    // number an editor shows.
                    ADD_FAILURE() << mode.Name << (ms ? " (MicroStation)" : "") << ": line " << i + 1 << " is \""
                                  << a[i].toStdString() << "\", expected \"" << e[i].toStdString() << "\"";
                    break;
                }
            }
            EXPECT_EQ(a.size(), e.size()) << mode.Name;
        }
    }
}

// Each mode must open without a GDAL error, give features with unique handles, and carry the
// Polish text and layer name through. The same count of 24 is expected in all modes, so a mode may
// change how entities are tied together but not how many GDAL sees.
TEST(DxfWriterFiles, GdalReadsEveryMode)
{
    GDALAllRegister();
    QTemporaryDir dir;
    for (const TMode &mode : cModes) {
        const QString path = WriteSample(dir, mode);
        // GDAL keeps the last error until it is reset. Without this, an error left by an earlier
        // mode or test would fail the CE_None check for this file.
        CPLErrorReset();
        std::unique_ptr<GDALDataset, TGdalDatasetCloser> ds(
            GDALDataset::Open(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
        ASSERT_TRUE(ds) << mode.Name << ": " << CPLGetLastErrorMsg();
        ASSERT_EQ(ds->GetLayerCount(), 1);
        OGRLayer *layer = ds->GetLayer(0);
        QStringList handles;
        bool polishText = false, polishLayer = false;
        for (auto &f : *layer) {
            handles << QString::fromUtf8(f->GetFieldAsString("EntityHandle"));
            // GDAL hands the "\U+" escapes on as they are; decoded they are the model's texts.
            if (UnescapeDxf(f->GetFieldAsString("Text")) == QStringLiteral("Zażółć gęślą jaźń"))
                polishText = true;
            if (UnescapeDxf(f->GetFieldAsString("Layer")) == QStringLiteral("Drogi_żwirowe"))
                polishLayer = true;
            // A feature must bring either a geometry or a text. GetFieldAsString returns an empty
            // string rather than null for an unset field, so looking at its first character is
            // enough to tell whether there is a text.
            EXPECT_TRUE((f->GetGeometryRef() && !f->GetGeometryRef()->IsEmpty()) || f->GetFieldAsString("Text")[0])
                << mode.Name << " " << f->GetFieldAsString("EntityHandle");
        }
        // Checked after the loop and not right after opening, because errors can also be raised
        // while the features are being read.
        EXPECT_EQ(CPLGetLastErrorType(), CE_None) << mode.Name << ": " << CPLGetLastErrorMsg();
        // Every model-space object: 21 entities, the leaders of the text and of an attribute,
        // the two attributes and the second member of the complex.
        EXPECT_EQ(handles.size(), 24) << mode.Name << " " << handles.join(u' ').toStdString();
        // Counting again after duplicates are removed shows that the handles are unique: two
        // entities with one handle would pass the first count with 24 and fail this one with 23.
        handles.removeDuplicates();
        EXPECT_EQ(handles.size(), 24) << mode.Name;
        EXPECT_TRUE(polishText) << mode.Name;
        EXPECT_TRUE(polishLayer) << mode.Name;
    }
}

// Writes all files first and hands them to one python process, with the script as its first
// argument and the six paths after it. The verdict comes from the exit code and the printed output
// together.
TEST(DxfWriterFiles, EzdxfReadsAndAuditsEveryMode)
{
    const QString python = PythonWithEzdxf();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with ezdxf (Debian package python3-ezdxf) is not installed";
    QTemporaryDir dir;
    QStringList args{testsupport::DataPath(QStringLiteral("cadmodel/dxf/check_ezdxf.py"))};
    for (const TMode &mode : cModes)
        args << WriteSample(dir, mode);
    args << WriteSample(dir, cModes[1], true);
    QProcess p;
    // Error output is merged into standard output, so that a python traceback appears in the
    // failure messages and is covered by the search for "ERROR".
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(python, args);
    // False both when python could not be started and when it has not finished after two minutes.
    // Either way there is no exit code worth checking, so the test stops here.
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString output = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("ERROR"))) << output.toStdString();
    // Proof that the script really read the files: output that is merely free of "ERROR" could
    // also be empty.
    EXPECT_TRUE(output.contains(QStringLiteral("Drogi_żwirowe"))) << output.toStdString();
    std::cout << output.toStdString();
}

namespace {

using TGdalDataset = std::unique_ptr<GDALDataset, TGdalDatasetCloser>;

// Opens a file read-only for the tests below. A failure is recorded with GDAL's message and a null
// dataset is returned, so callers must check the result before they use it. Drivers are registered
// here too, which lets a test run alone.
TGdalDataset OpenWithGdal(const QString &aPath)
{
    GDALAllRegister();
    CPLErrorReset();
    TGdalDataset ds(GDALDataset::Open(aPath.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    EXPECT_TRUE(ds) << aPath.toStdString() << ": " << CPLGetLastErrorMsg();
    return ds;
}

/// What ezdxf's plain reader (ezdxf.readfile, which refuses what it finds invalid) finds in a
/// file, names with their "\U+" escapes decoded by ezdxf, and what its recovering reader fixes.
const char *const cEzdxfNames = R"PY(
import json, sys
import ezdxf
from ezdxf import recover

def dec(s):
    return ezdxf.decode_dxf_unicode(s) if ezdxf.has_dxf_unicode(s) else s

path = sys.argv[1]
doc = ezdxf.readfile(path)
out = {
    "layers": [dec(layer.dxf.name) for layer in doc.layers],
    "blocks": {dec(b.name): [e.dxftype() for e in b] for b in doc.blocks
               if not b.name.lower().startswith(("*model_space", "*paper_space"))},
    "extmin": list(doc.header["$EXTMIN"]),
    "extmax": list(doc.header["$EXTMAX"]),
    "entities": [],
}
for e in doc.modelspace():
    item = {"type": e.dxftype(), "layer": dec(e.dxf.layer)}
    if e.dxftype() == "INSERT":
        item["name"] = dec(e.dxf.name)
    elif e.dxftype() == "TEXT":
        item["text"] = dec(e.dxf.text)
    elif e.dxftype() == "MTEXT":
        item["text"] = dec(e.text)
    elif e.dxftype() == "HATCH":
        item.update(pattern=e.dxf.pattern_name, solid=e.dxf.solid_fill, paths=len(e.paths),
                    scale=e.dxf.pattern_scale, angle=e.dxf.pattern_angle)
    out["entities"].append(item)
_, auditor = recover.readfile(path)
out["fixes"] = [f"{f.code}: {f.message}" for f in auditor.fixes]
out["errors"] = [f"{f.code}: {f.message}" for f in auditor.errors]
json.dump(out, sys.stdout, ensure_ascii=False)
)PY";

// The strings of a JSON array in their order. A value that is not an array, a missing key
// included, gives an empty list, and an element that is not a string gives an empty one.
QStringList JsonStrings(const QJsonValue &aValue)
{
    QStringList out;
    for (const QJsonValue &v : aValue.toArray())
        out << v.toString();
    return out;
}

} // namespace

// Polish names (code page 1250 holds them) are written as their bytes, so that readers that
// take the file's code page and nothing more (GDAL) show them; Cyrillic ones as "\U+" escapes.
// Names with characters DXF forbids are replaced and kept apart. ezdxf's plain reader takes the
// file whole; its recovering reader finds nothing to fix (3D polylines in a block included).
TEST(DxfWriterFiles, PolishAndCyrillicNamesReachGdalAndEzdxf)
{
    auto P = [](double x, double y, double z = 0.0) { return TCadPoint3D{x, y, z}; };
    const QString polish = QStringLiteral("Działki ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ");
    const QString cyrillic = QStringLiteral("Опоры");
    const QString polishBlock = QStringLiteral("Słup_ŻÓŁW");
    const QString cyrillicBlock = QStringLiteral("Блок");
    const QString polishText = QStringLiteral("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ");
    const QString cyrillicText = QStringLiteral("Привет, мир");
    auto doc = CmDocument::Create();
    auto layers = doc->Get_Layers();
    // The last two names are chosen to collide: with its forbidden colon replaced, "app:0abc"
    // becomes "app_0abc", which exists already. The file must then hold "app_0abc" and
    // "app_0abc_2", or the entities of two layers would end up on one.
    for (const QString &name : {polish, cyrillic, QStringLiteral("app:0abc"), QStringLiteral("app_0abc")})
        layers->Add(name);
    auto pole = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(polishBlock));
    pole->AddCircle(P(0, 0), 0.5);
    // The 3D polyline inside a block is there for the recovering reader's check. The order, circle
    // first and polyline second, is what the block listing from ezdxf is compared with further
    // down.
    pole->Add3DPoly({P(0, 0, 0), P(1, 1, 2)})->Set_LayerName(polish);
    std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(cyrillicBlock))->AddCircle(P(0, 0), 1);
    auto ms = doc->Get_ModelSpace();
    // ezdxf's plain reader makes a SEQEND of its own for every block reference and polyline, on
    // the entity's layer, and refuses a layer name with "\U+" escapes there: the Cyrillic layer
    // holds texts only.
    ms->InsertBlock(P(10, 10), polishBlock, 1, 1, 1, 0)->Set_LayerName(polish);
    ms->InsertBlock(P(20, 10), cyrillicBlock, 1, 1, 1, 0)->Set_LayerName(polish);
    ms->AddText(polishText, P(0, 20), 2.0)->Set_LayerName(polish);
    ms->AddText(cyrillicText, P(0, 25), 2.0)->Set_LayerName(cyrillic);
    ms->Add3DPoly({P(0, 0, 1), P(5, 0, 2)})->Set_LayerName(QStringLiteral("app:0abc"));
    ms->Add3DPoly({P(0, 5, 1), P(5, 5, 2)})->Set_LayerName(QStringLiteral("app_0abc"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nazwy.dxf"));
    TCadModelDxfWriter writer(std::static_pointer_cast<ICadModelDocument>(doc));
    ASSERT_TRUE(writer.WriteFile(path)) << writer.LastError().toStdString();

    const QByteArray bytes = ReadAll(path);
    QStringEncoder cp1250("windows-1250");
    // The header must name the code page, as a reader needs it to turn the single-byte letters
    // back into text. The group code is expected right-aligned in three columns.
    EXPECT_TRUE(bytes.contains("$DWGCODEPAGE\r\n  3\r\nansi_1250\r\n"));
    // The line breaks on both sides make the match a whole value line, so a name found only as
    // part of a longer value does not count.
    for (const QString &name : {polish, polishBlock, polishText})
        EXPECT_TRUE(bytes.contains(QByteArray("\r\n") + QByteArray(cp1250.encode(name)) + "\r\n")) << name.toStdString();
    EXPECT_FALSE(bytes.contains("\\U+0105")) << "a letter of code page 1250 escaped";
    // The first three letters of the Cyrillic text, "При", as escapes. Code page 1250 has no byte
    // for them.
    EXPECT_TRUE(bytes.contains("\\U+041F\\U+0440\\U+0438"));
    QStringList written;
    // Group 2 of a LAYER record is its name. Decoding as Latin-1 garbles the Polish names but
    // leaves ASCII intact, and the checks below look only at the colon and the "app" names.
    for (const auto &layer : Objects(Groups(bytes), "LAYER"))
        written << QString::fromLatin1(Value(layer, "2"));
    EXPECT_EQ(written.filter(QStringLiteral(":")), QStringList());
    EXPECT_TRUE(written.contains(QStringLiteral("app_0abc")) && written.contains(QStringLiteral("app_0abc_2")))
        << written.join(u'|').toStdString();

    // GDAL: the layer and text of every feature.
    {
        TGdalDataset ds = OpenWithGdal(path);
        ASSERT_TRUE(ds);
        QSet<QString> gdalLayers, gdalTexts;
        for (auto &f : *ds->GetLayer(0)) {
            gdalLayers << QString::fromUtf8(f->GetFieldAsString("Layer"));
            if (f->GetFieldAsString("Text")[0])
                gdalTexts << QString::fromUtf8(f->GetFieldAsString("Text"));
        }
        // Looked for without decoding any escapes: the Polish name has to arrive readable from
        // GDAL itself. Only the Cyrillic names go through UnescapeDxf below.
        EXPECT_TRUE(gdalLayers.contains(polish)) << QStringList(gdalLayers.values()).join(u'|').toStdString();
        EXPECT_TRUE(gdalTexts.contains(polishText));
        // GDAL 3.6 hands "\U+" escapes on as they are; decoded they are the names.
        QSet<QString> decodedLayers, decodedTexts;
        for (const QString &l : gdalLayers)
            decodedLayers << UnescapeDxf(l.toUtf8().constData());
        for (const QString &t : gdalTexts)
            decodedTexts << UnescapeDxf(t.toUtf8().constData());
        EXPECT_TRUE(decodedLayers.contains(cyrillic));
        EXPECT_TRUE(decodedTexts.contains(cyrillicText));
        EXPECT_TRUE(gdalLayers.contains(QStringLiteral("app_0abc")) && gdalLayers.contains(QStringLiteral("app_0abc_2")));
    }

    // Our reader: the names as written, the two "app" layers apart.
    {
        auto back = CmDocument::Create();
        TCadModelDxfReader(back).ReadDXF(path);
        for (const QString &name : {polish, cyrillic, QStringLiteral("app_0abc"), QStringLiteral("app_0abc_2")})
            EXPECT_TRUE(back->Get_Layers()->GetByName(name)) << name.toStdString();
        EXPECT_TRUE(back->Get_Blocks()->GetByName(polishBlock));
        EXPECT_TRUE(back->Get_Blocks()->GetByName(cyrillicBlock));
    }

    // The ezdxf part comes last, as skipping leaves the test at once. The byte, GDAL and
    // own-reader checks above thus run on machines without ezdxf too.
    if (PythonWithEzdxf().isEmpty())
        GTEST_SKIP() << "python3 with ezdxf (Debian package python3-ezdxf) is not installed";
    const QJsonObject dump = EzdxfScript(QString::fromUtf8(cEzdxfNames), {path});
    const QStringList ezLayers = JsonStrings(dump.value(QStringLiteral("layers")));
    for (const QString &name : {polish, cyrillic, QStringLiteral("app_0abc"), QStringLiteral("app_0abc_2")})
        EXPECT_TRUE(ezLayers.contains(name)) << name.toStdString() << " in " << ezLayers.join(u'|').toStdString();
    const QJsonObject blocks = dump.value(QStringLiteral("blocks")).toObject();
    EXPECT_EQ(JsonStrings(blocks.value(polishBlock)), (QStringList{QStringLiteral("CIRCLE"), QStringLiteral("POLYLINE")}));
    EXPECT_EQ(JsonStrings(blocks.value(cyrillicBlock)), QStringList{QStringLiteral("CIRCLE")});
    QStringList inserted, texts;
    for (const QJsonValue &v : dump.value(QStringLiteral("entities")).toArray()) {
        const QJsonObject e = v.toObject();
        if (e.value(QStringLiteral("type")).toString() == QLatin1String("INSERT"))
            inserted << e.value(QStringLiteral("name")).toString();
        // Only TEXT and MTEXT items carry this key in the script's output. Layer and text are
        // joined into one string, so a text that landed on the wrong layer fails the comparison.
        if (e.contains(QStringLiteral("text")))
            texts << e.value(QStringLiteral("layer")).toString() + u'/' + e.value(QStringLiteral("text")).toString();
    }
    // Lists and not sets are compared, so the references and texts must also keep the order in
    // which they were added to model space.
    EXPECT_EQ(inserted, (QStringList{polishBlock, cyrillicBlock}));
    EXPECT_EQ(texts, (QStringList{polish + u'/' + polishText, cyrillic + u'/' + cyrillicText}));
    EXPECT_EQ(JsonStrings(dump.value(QStringLiteral("fixes"))), QStringList());
    EXPECT_EQ(JsonStrings(dump.value(QStringLiteral("errors"))), QStringList());
}

// A patterned hatch with an island, read and written again: one shape with its hole, drawn
// with its pattern, as GDAL and ezdxf see both the fixture and our file.
TEST(DxfWriterFiles, PatternedHatchKeepsItsHolesAndPattern)
{
    auto doc = CmDocument::Create();
    TCadModelDxfReader(doc).ReadDXF(testsupport::DataPath(QStringLiteral("cadmodel/dxf/hatch_holes.dxf")));
    std::shared_ptr<ICadModelPolylineEntity> patterned;
    for (int i = 0; i < doc->Get_ModelSpace()->Get_Count(); ++i) {
        auto e = doc->Get_ModelSpace()->Item(i);
        // The comma belongs to the match: it ends the pattern name, so a longer name that merely
        // begins with ANSI31 is not taken.
        if (KvGetValue(e->Get_XDataString(), DxfHatchPatternKey()).startsWith(QLatin1String("ANSI31,")))
            patterned = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e);
    }
    // Null when no entity carries the pattern, and also when the one that does is no polyline,
    // since the cast in the loop then fails.
    ASSERT_TRUE(patterned);
    EXPECT_EQ(KvGetValue(patterned->Get_XDataString(), DxfHatchPatternKey()), QStringLiteral("ANSI31,0,0.5"));
    EXPECT_EQ(patterned->Get_VertexCount(), 4);
    ASSERT_EQ(patterned->Interiors()->Get_Count(), 1);
    auto hole = std::dynamic_pointer_cast<ICadModelPolylineEntity>(patterned->Interiors()->Item(0));
    ASSERT_TRUE(hole);
    // Together with the next line this fixes the hole's position and its vertex order: corner 0
    // lies at X 10 and corner 2 at Y 320.
    EXPECT_DOUBLE_EQ(hole->Get_Vertex(0).X, 10.0);
    EXPECT_DOUBLE_EQ(hole->Get_Vertex(2).Y, 320.0);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kreskowanie.dxf"));
    TCadModelDxfWriter writer(std::static_pointer_cast<ICadModelDocument>(doc));
    ASSERT_TRUE(writer.WriteFile(path)) << writer.LastError().toStdString();

    // Our reader: the same shape, hole and pattern.
    auto back = CmDocument::Create();
    TCadModelDxfReader(back).ReadDXF(path);
    // Counted so that exactly one patterned shape must come back. A hole written as a second
    // patterned hatch would give 2, a lost pattern 0.
    int withPattern = 0;
    for (int i = 0; i < back->Get_ModelSpace()->Get_Count(); ++i) {
        auto p = std::dynamic_pointer_cast<ICadModelPolylineEntity>(back->Get_ModelSpace()->Item(i));
        if (!p || KvGetValue(p->Get_XDataString(), DxfHatchPatternKey()).isEmpty())
            continue;
        ++withPattern;
        EXPECT_EQ(KvGetValue(p->Get_XDataString(), DxfHatchPatternKey()), QStringLiteral("ANSI31,0,0.5"));
        EXPECT_EQ(p->Interiors()->Get_Count(), 1);
    }
    EXPECT_EQ(withPattern, 1);

    // GDAL: the patterned hatch is a polygon with its hole, in the fixture and in our file, and
    // no ring of any hatch is lost (GDAL makes one polygon of a hatch's paths, we write one
    // hatch per outer loop).
    auto rings = [](const QString &aPath, int &aTotal) {
        // Describes each polygon by the lower left corner of its envelope and its number of rings,
        // and sums the rings into aTotal. The outline counts as a ring, so a shape with one hole
        // gives "2 rings".
        QStringList out;
        aTotal = 0;
        TGdalDataset ds = OpenWithGdal(aPath);
        if (!ds)
            return out;
        for (auto &f : *ds->GetLayer(0)) {
            OGRGeometry *g = f->GetGeometryRef();
            // wkbFlatten drops the Z and M flags from the type, so a polygon with elevations is
            // counted as well.
            if (!g || wkbFlatten(g->getGeometryType()) != wkbPolygon)
                continue;
            const OGRPolygon *poly = g->toPolygon();
            OGREnvelope env;
            poly->getEnvelope(&env);
            out << QStringLiteral("%1 %2: %3 rings").arg(env.MinX).arg(env.MinY).arg(poly->getNumInteriorRings() + 1);
            aTotal += poly->getNumInteriorRings() + 1;
        }
        return out;
    };
    int fixtureRings = 0, ourRings = 0;
    const QStringList fixture = rings(testsupport::DataPath(QStringLiteral("cadmodel/dxf/hatch_holes.dxf")), fixtureRings);
    const QStringList ours = rings(path, ourRings);
    EXPECT_TRUE(fixture.contains(QStringLiteral("0 300: 2 rings"))) << fixture.join(u'|').toStdString();
    EXPECT_TRUE(ours.contains(QStringLiteral("0 300: 2 rings"))) << ours.join(u'|').toStdString();
    // Ring totals are compared, not polygon counts, which may differ between the two files. Equal
    // totals of zero can't slip through, because the two checks above need a polygon in each file.
    EXPECT_EQ(ourRings, fixtureRings);

    if (PythonWithEzdxf().isEmpty())
        GTEST_SKIP() << "python3 with ezdxf (Debian package python3-ezdxf) is not installed";
    const QJsonObject dump = EzdxfScript(QString::fromUtf8(cEzdxfNames), {path});
    QStringList hatches;
    for (const QJsonValue &v : dump.value(QStringLiteral("entities")).toArray()) {
        const QJsonObject e = v.toObject();
        if (e.value(QStringLiteral("type")).toString() == QLatin1String("HATCH"))
            hatches << QStringLiteral("%1 solid %2, %3 paths, scale %4")
                           .arg(e.value(QStringLiteral("pattern")).toString())
                           .arg(e.value(QStringLiteral("solid")).toInt())
                           .arg(e.value(QStringLiteral("paths")).toInt())
                           .arg(e.value(QStringLiteral("scale")).toDouble());
    }
    // "solid 0" means a pattern fill and not a solid one, and the two paths are the outline and
    // its hole. The scale of 0.5 is the last number of the "ANSI31,0,0.5" kept in the entity's
    // extended data.
    EXPECT_TRUE(hatches.contains(QStringLiteral("ANSI31 solid 0, 2 paths, scale 0.5"))) << hatches.join(u'|').toStdString();
    EXPECT_EQ(JsonStrings(dump.value(QStringLiteral("errors"))), QStringList());
}

// Block references, texts, an MTEXT and an attribute seen from below (extrusion 0, 0, -1; made
// by ezdxf, make_fixtures.py): placed where GDAL puts them, turned as ezdxf turns them.
TEST(DxfWriterFiles, EntitiesSeenFromBelowLieWherePeersPutThem)
{
    const QString fixture = testsupport::DataPath(QStringLiteral("cadmodel/dxf/ocs_down.dxf"));
    auto doc = CmDocument::Create();
    TCadModelDxfReader(doc).ReadDXF(fixture);
    std::vector<std::shared_ptr<ICadModelSymbolEntity>> refs;
    // Keyed by the text itself, the one thing that GDAL, ezdxf and our reader all report. The
    // fixture's texts must therefore differ from each other: two equal ones would fall together
    // and fail the count of four.
    QMap<QString, std::shared_ptr<ICadModelTextEntity>> texts;
    for (int i = 0; i < doc->Get_ModelSpace()->Get_Count(); ++i) {
        auto e = doc->Get_ModelSpace()->Item(i);
        if (auto s = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e)) {
            // Kept in document order, because the references are matched by index with the line
            // ends collected from GDAL.
            refs.push_back(s);
            // The attribute stays under its block reference.
            for (int a = 0; s->HasAttributes() && a < s->GetAttributes()->Get_Count(); ++a)
                if (auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(s->GetAttributes()->Item(a)))
                    texts.insert(t->Get_TextString(), t);
        } else if (auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(e)) {
            texts.insert(t->Get_TextString(), t);
        }
    }
    ASSERT_EQ(refs.size(), 2u);
    ASSERT_EQ(texts.size(), 4) << QStringList(texts.keys()).join(u'|').toStdString();

    // GDAL explodes a reference into its block's lines and places a text at a point.
    std::vector<std::pair<double, double>> tips;
    QMap<QString, std::pair<double, double>> gdalPoints;
    {
        TGdalDataset ds = OpenWithGdal(fixture);
        ASSERT_TRUE(ds);
        for (auto &f : *ds->GetLayer(0)) {
            OGRGeometry *g = f->GetGeometryRef();
            ASSERT_TRUE(g);
            if (wkbFlatten(g->getGeometryType()) == wkbPoint)
                gdalPoints.insert(QString::fromUtf8(f->GetFieldAsString("Text")),
                                  {g->toPoint()->getX(), g->toPoint()->getY()});
            else if (wkbFlatten(g->getGeometryType()) == wkbMultiLineString) {
                // The block's first line runs from its base point to its local (2, 0).
                const OGRLineString *first = g->toMultiLineString()->getGeometryRef(0);
                // Point 1 is the far end of that line, so it depends on the reference's position,
                // scale and rotation at once.
                tips.emplace_back(first->getX(1), first->getY(1));
            }
        }
    }
    ASSERT_EQ(tips.size(), 2u);
    for (size_t k = 0; k < refs.size(); ++k) {
        SCOPED_TRACE(k);
        const TCadPoint3D base = refs[k]->Get_InsertionPoint();
        const double a = refs[k]->Get_Rotation();
        // Places the block's local point (2, 0) by hand: scaled in X, turned by the rotation in
        // radians, then moved to the insertion point. Base X -10, X scale -1 and rotation 0 would
        // give -10 - 2 = -12. As the local Y is 0, the Y scale plays no part.
        const double lx = 2.0 * refs[k]->Get_XScale();
        EXPECT_NEAR(base.X + lx * std::cos(a), tips[k].first, 1e-9);
        EXPECT_NEAR(base.Y + lx * std::sin(a), tips[k].second, 1e-9);
    }
    // With extrusion (0, 0, -1) the entity's own X axis points along the world's -X, so a stored X
    // of 10 lies at -10. Ignoring the extrusion would give the wrong sign.
    EXPECT_NEAR(refs[0]->Get_InsertionPoint().X, -10.0, 1e-12);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // Has to come before the lookups: operator[] on a QMap inserts a (0, 0) point for an
        // unknown key, which would hide a text that GDAL did not report.
        ASSERT_TRUE(gdalPoints.contains(it.key()));
        EXPECT_NEAR(it.value()->Get_InsertionPoint().X, gdalPoints[it.key()].first, 1e-9);
        EXPECT_NEAR(it.value()->Get_InsertionPoint().Y, gdalPoints[it.key()].second, 1e-9);
    }

    if (PythonWithEzdxf().isEmpty())
        GTEST_SKIP() << "python3 with ezdxf (Debian package python3-ezdxf) is not installed";
    // ezdxf: the world direction of each text's baseline.
    const QJsonObject directions = EzdxfScript(QStringLiteral(R"PY(
import json, sys
import ezdxf
from ezdxf.math import Vec3
doc = ezdxf.readfile(sys.argv[1])
out = {}
for e in doc.modelspace():
    texts = [e] if e.dxftype() in ("TEXT", "MTEXT") else list(getattr(e, "attribs", []))
    for t in texts:
        if t.dxftype() == "MTEXT":
            out[t.text] = t.get_text_direction().angle_deg
        else:
            out[t.dxf.text] = t.ocs().to_wcs(Vec3.from_deg_angle(t.dxf.rotation)).angle_deg
json.dump(out, sys.stdout)
)PY"),
                                                  {fixture});
    ASSERT_EQ(directions.size(), 4);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // The script reports degrees, while our rotations are in radians.
        const double expected = directions.value(it.key()).toDouble() * std::numbers::pi / 180.0;
        const double got = it.value()->Get_Rotation();
        // Angles that differ by whole turns are the same direction. The remainder brings the
        // difference into -pi to pi, so 270 degrees against -90 gives 0 and not a full turn.
        EXPECT_NEAR(std::remainder(got - expected, 2 * std::numbers::pi), 0.0, 1e-9);
    }
}
