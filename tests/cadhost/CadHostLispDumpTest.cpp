// The CAD host writes the LISP entity dump when a dump program runs (all entities, the implied
// selection, one handle; with re-formatted and with short extended data) and exports its drawing
// as DXF (Document.Export, the typed "_dxfout"). The programs and the expected dump are written
// by hand; the exports are read back with ezdxf.
#include "DocumentCadHost.h"

#include "AutomationRuntime.h"
#include "CadModelIntf.h"
#include "Corvane.h"
#include "DdeClient.h"
#include "../cadmodel/DxfTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Named, so that the helpers stay apart from the other tests' in a unity build.
namespace cadhostlispdumptest {

using testsupport::DataPath;
using testsupport::ReadFileBytes;

QString Fixture(const QString &aName)
{
    return QString::fromUtf8(ReadFileBytes(DataPath(QStringLiteral("cadhost/dump/") + aName)));
}

// The dump's lines; every line must end in CR LF.
QStringList DumpLines(const QString &aPath)
{
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no dump at " << aPath.toStdString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << "a line without CR LF";
    EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith("\r\n"));
    // The link's code page.
    QStringDecoder decoder("windows-1250");
    QStringList lines = QString(decoder.decode(bytes)).split(QStringLiteral("\r\n"));
    lines.removeLast(); // after the last line end
    return lines;
}

// The expected dump (UTF-8, one line a line) is written by hand from the dump's format and the
// groups entget gives for each kind, never taken from the writer's output. It is cut into its
// entities: each main entity with the VERTEX or ATTRIB entities that follow it, by its handle.
struct TExpected {
    QStringList Lines;
    QMap<QString, QStringList> ByHandle;
};

TExpected Expected(const QString &aName)
{
    TExpected expected;
    expected.Lines = Fixture(aName).split(QLatin1Char('\n'));
    while (!expected.Lines.isEmpty() && expected.Lines.last().isEmpty())
        expected.Lines.removeLast();
    QString current;
    for (qsizetype i = 0; i + 1 < expected.Lines.size(); i += 2) {
        if (expected.Lines.at(i) == QLatin1String("-1")) {
            const QString kind = expected.Lines.value(i + 3);
            if (kind != QLatin1String("VERTEX") && kind != QLatin1String("ATTRIB"))
                for (qsizetype j = i + 4; j + 1 < expected.Lines.size(); j += 2)
                    if (expected.Lines.at(j) == QLatin1String("5")) {
                        current = expected.Lines.at(j + 1);
                        break;
                    }
        }
        expected.ByHandle[current] << expected.Lines.at(i) << expected.Lines.at(i + 1);
    }
    return expected;
}

void ExpectSameLines(const QStringList &aActual, const QStringList &aExpected)
{
    for (qsizetype i = 0; i < std::max(aActual.size(), aExpected.size()); ++i)
        if (aActual.value(i, QStringLiteral("<none>")) != aExpected.value(i, QStringLiteral("<none>"))) {
            ADD_FAILURE() << "line " << i + 1 << ": " << aActual.value(i, QStringLiteral("<none>")).toStdString()
                          << "\n expected: " << aExpected.value(i, QStringLiteral("<none>")).toStdString();
            return;
        }
}

class CadHostLispDumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        FHost = std::make_unique<TDocumentCadHost>(cadAcad);
        // A line, an LWPOLYLINE with a bulge and an elevation, a 2D POLYLINE, an INSERT with two
        // ATTRIBs, a TEXT aligned by 72/73, an MTEXT of 335 characters, a mirrored ARC and a
        // POINT; ARVEX data on the line, the LWPOLYLINE (with a 1011 point) and the point.
        FHost->OpenDrawing(DataPath(QStringLiteral("cadhost/dump/drawing.dxf")));
        FHost->Register();
        FApplication = OleVariant(FHost->Application());
        FDocument = OleGet(FApplication, QStringLiteral("ActiveDocument"));
        FHost->ClearTrace();
    }

    void TearDown() override
    {
        FHost.reset();
        ClearAutomationRegistrations();
        ClearDdeServers();
    }

    QString TempPath(const QString &aName) const { return FTemp.filePath(aName); }

    // The dump program as the link sends it: the functions, then the main part.
    QString Program(const QString &aFunctions, const QString &aMain, const QString &aDump,
                    const QString &aHandle = QString()) const
    {
        QString main = Fixture(aMain);
        main.replace(QStringLiteral("@DUMP@"), aDump).replace(QStringLiteral("@HANDLE@"), aHandle);
        return Fixture(aFunctions) + main;
    }

    bool Traced(const QString &aEvent) const { return FHost->Trace().contains(QStringLiteral("Host: ") + aEvent); }

    QTemporaryDir FTemp;
    std::unique_ptr<TDocumentCadHost> FHost;
    QVariant FApplication;
    QVariant FDocument;
};

TEST_F(CadHostLispDumpTest, WritesEveryEntityAsEntgetGivesIt)
{
    const QString dump = TempPath(QStringLiteral("all.txt"));
    ASSERT_TRUE(FHost->RunLispProgram(Program(QStringLiteral("zapisz-xdata.lsp"), QStringLiteral("main-all.lsp"), dump)));
    EXPECT_TRUE(Traced(QStringLiteral("LISP defun _ZAPISZ")));
    EXPECT_TRUE(Traced(QStringLiteral("LISP entity dump \"%1\": 8 entities").arg(dump)));
    ExpectSameLines(DumpLines(dump), Expected(QStringLiteral("expected-handwritten.txt")).Lines);
}

TEST_F(CadHostLispDumpTest, WritesTheSelectionTheProgramMakes)
{
    const TExpected all = Expected(QStringLiteral("expected-handwritten.txt"));
    struct Case {
        const char *Name;
        const char *Main;
        QStringList PickFirst;
        const char *Handle;
        QStringList Entities; // top-level entities written, in order; empty: an empty file
        bool File;
    };
    const Case cases[] = {
        {"implied selection: the polyline with its vertices, the text", "main-implied.lsp",
         {QStringLiteral("20"), QStringLiteral("1C")}, "", {QStringLiteral("20"), QStringLiteral("1C")}, true},
        {"implied selection with an erased member left out", "main-implied.lsp",
         {QStringLiteral("1A"), QStringLiteral("99")}, "", {QStringLiteral("1A")}, true},
        {"no implied selection: ssget gives nil, no file", "main-implied.lsp", {}, "", {}, false},
        {"one handle, any case: the INSERT with its ATTRIBs", "main-handle.lsp", {}, "1d", {QStringLiteral("1D")}, true},
        {"one handle: the mirrored arc", "main-handle.lsp", {}, "22", {QStringLiteral("22")}, true},
        {"a handle the drawing lacks: an empty set, an empty file", "main-handle.lsp", {}, "FFFF", {}, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString dump = TempPath(QStringLiteral("sel%1.txt").arg(n++));
        // The drawing as it was read: the writer numbers the vertices anew at every dump.
        FHost->OpenDrawing(DataPath(QStringLiteral("cadhost/dump/drawing.dxf")));
        FHost->SetPickFirstSelection(c.PickFirst);
        ASSERT_TRUE(FHost->RunLispProgram(Program(QStringLiteral("zapisz-xdata.lsp"), QLatin1String(c.Main), dump,
                                                  QLatin1String(c.Handle))));
        if (!c.File) {
            EXPECT_FALSE(QFileInfo::exists(dump));
            EXPECT_TRUE(Traced(QStringLiteral("LISP entity dump: nothing selected")));
            continue;
        }
        QStringList expected;
        for (const QString &handle : c.Entities)
            expected << all.ByHandle.value(handle);
        ExpectSameLines(DumpLines(dump), expected);
    }
}

TEST_F(CadHostLispDumpTest, ShortFormPrincsEveryApplicationReformattedFormTheFirst)
{
    // A second application's data on the line: the short form prints it, the other the first only.
    FHost->RegisterAppId(QStringLiteral("GEODEZJA"));
    FHost->SetEntityXData(QStringLiteral("1A"), QStringLiteral("GEODEZJA"),
                          {{1000, 1040, 1070, 1010},
                           {QStringLiteral("pomiar"), 2.5, 3, QVariantList{1.0, 2.0, 0.5}}});
    const QString full = TempPath(QStringLiteral("full.txt"));
    const QString brief = TempPath(QStringLiteral("short.txt"));
    ASSERT_TRUE(FHost->RunLispProgram(Program(QStringLiteral("zapisz-xdata.lsp"), QStringLiteral("main-all.lsp"), full)));
    ASSERT_TRUE(FHost->RunLispProgram(Program(QStringLiteral("zapisz-short.lsp"), QStringLiteral("main-all.lsp"), brief)));
    const QStringList a = DumpLines(full);
    const QStringList b = DumpLines(brief);
    ASSERT_EQ(a.size(), b.size());
    QStringList fullXData, shortXData;
    for (qsizetype i = 0; i + 1 < a.size(); i += 2) {
        ASSERT_EQ(a.at(i), b.at(i));
        if (a.at(i) == QLatin1String("-3")) {
            fullXData << a.at(i + 1);
            shortXData << b.at(i + 1);
        } else if (a.at(i) != QLatin1String("-1") && a.at(i) != QLatin1String("5") && a.at(i) != QLatin1String("330")) {
            // (vertices get new handles at every dump)
            EXPECT_EQ(a.at(i + 1), b.at(i + 1)) << "code " << a.at(i).toStdString();
        }
    }
    EXPECT_EQ(fullXData, (QStringList{QStringLiteral("((ARVEX (1000 . ID=7)))"),
                                      QStringLiteral("((ARVEX (1000 . NR=12/3;POS=$xyz[) (1011 100.25000000 200.50000000 "
                                                     "0.00000000) (1000 . ])))"),
                                      QStringLiteral("((ARVEX (1000 . VelmoraDictionary)))")}));
    EXPECT_EQ(shortXData, (QStringList{QStringLiteral("((ARVEX (1000 . ID=7)) (GEODEZJA (1000 . pomiar) (1040 . 2.5) "
                                                      "(1070 . 3) (1010 1.0 2.0 0.5)))"),
                                       QStringLiteral("((ARVEX (1000 . NR=12/3;POS=$xyz[) (1011 100.25 200.5 0.0) (1000 . ])))"),
                                       QStringLiteral("((ARVEX (1000 . VelmoraDictionary)))")}));
}

TEST_F(CadHostLispDumpTest, TextsKeepPolishLettersAndEscapeWhatTheCodePageLacks)
{
    auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(FHost->EntityByHandle(QStringLiteral("20")));
    ASSERT_TRUE(text);
    text->Set_TextString(QStringLiteral("Łąka \u0416 \\U+0041"));
    const QString dump = TempPath(QStringLiteral("text.txt"));
    ASSERT_TRUE(FHost->RunLispProgram(
        Program(QStringLiteral("zapisz-xdata.lsp"), QStringLiteral("main-handle.lsp"), dump, QStringLiteral("20"))));
    const QStringList lines = DumpLines(dump);
    const qsizetype at = lines.indexOf(QStringLiteral("1"));
    ASSERT_GE(at, 0);
    // Ж is not in the code page: written as the link reads it back.
    EXPECT_EQ(lines.value(at + 1), QStringLiteral("Łąka \\U+0416 \\U+0041"));
}

TEST_F(CadHostLispDumpTest, ProgramsThatAreNoDumpDoNotRun)
{
    const QString dump = TempPath(QStringLiteral("none.txt"));
    struct Case {
        const char *Name;
        QString Program;
    };
    QString appending = Program(QStringLiteral("zapisz-xdata.lsp"), QStringLiteral("main-all.lsp"), dump);
    appending.replace(QStringLiteral("\"w\")"), QStringLiteral("\"a\")"));
    QString foreign = Program(QStringLiteral("zapisz-xdata.lsp"), QStringLiteral("main-all.lsp"), dump);
    foreign.replace(QStringLiteral("(close ff)"), QStringLiteral("(close ff) (vl-file-delete \"x\")"));
    const Case cases[] = {
        {"the main part without the functions", Fixture(QStringLiteral("main-all.lsp")).replace(QStringLiteral("@DUMP@"), dump)},
        {"the file opened for appending", appending},
        {"a call the dump does not make", foreign},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        FHost->ClearTrace();
        EXPECT_FALSE(FHost->RunLispProgram(c.Program));
        EXPECT_FALSE(QFileInfo::exists(dump));
        EXPECT_TRUE(FHost->Trace().last().startsWith(QLatin1String("Host: unrecognised LISP program")))
            << FHost->Trace().last().toStdString();
    }
}

// What ezdxf finds in an export: kind, layer and ARVEX data by handle, and the attributes.
void ExpectWholeDrawing(const QString &aDxf)
{
    const QJsonObject dump = dxftest::EzdxfDump(aDxf);
    EXPECT_TRUE(dump.value(QStringLiteral("errors")).toArray().isEmpty());
    QMap<QString, QJsonObject> byHandle;
    for (const QJsonValue &e : dump.value(QStringLiteral("entities")).toArray())
        byHandle.insert(e.toObject().value(QStringLiteral("handle")).toString(), e.toObject());
    struct Case {
        const char *Handle, *Type, *Layer, *XData;
    };
    // The project's writer writes what the model keeps: the line as a two-vertex polyline, the
    // MTEXT of one paragraph as a TEXT.
    const Case cases[] = {{"1A", "POLYLINE", "DROGI", "ID=7"},        {"1B", "LWPOLYLINE", "DZIALKI", "NR=12/3;POS=$xyz[]"},
                          {"1C", "POLYLINE", "DZIALKI", nullptr}, {"1D", "INSERT", "OPISY", nullptr},
                          {"20", "TEXT", "OPISY", nullptr},       {"21", "TEXT", "OPISY", nullptr},
                          {"22", "ARC", "DROGI", nullptr},        {"23", "POINT", "0", "VelmoraDictionary"}};
    EXPECT_EQ(byHandle.size(), std::size(cases));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Handle);
        const QJsonObject e = byHandle.value(QLatin1String(c.Handle));
        EXPECT_EQ(e.value(QStringLiteral("type")).toString(), QLatin1String(c.Type));
        EXPECT_EQ(e.value(QStringLiteral("layer")).toString(), QLatin1String(c.Layer));
        if (c.XData) {
            EXPECT_EQ(e.value(QStringLiteral("xdata")).toString(), QString::fromUtf8(c.XData));
        }
    }
    const QJsonArray attribs = byHandle.value(QStringLiteral("1D")).value(QStringLiteral("attribs")).toArray();
    ASSERT_EQ(attribs.size(), 2);
    EXPECT_EQ(attribs.at(1).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("łąka"));
    EXPECT_EQ(byHandle.value(QStringLiteral("21")).value(QStringLiteral("text")).toString().size(), 335);
}

TEST_F(CadHostLispDumpTest, ExportWritesTheWholeDrawingForTheDocumentsSet)
{
    const QVariant sets = OleGet(FDocument, QStringLiteral("SelectionSets"));
    const QVariant set = OleCall(sets, QStringLiteral("Add"), {QStringLiteral("rvx123")});
    const QString base = TempPath(QStringLiteral("export"));
    OleCall(FDocument, QStringLiteral("Export"), {base, QStringLiteral("dxf"), set});
    EXPECT_TRUE(FHost->Trace().contains(QStringLiteral("Host: drawing exported \"%1.dxf\"").arg(base)));
    ExpectWholeDrawing(base + QStringLiteral(".dxf"));

    // Refused: a set that is not the document's, one deleted, another kind of file.
    const QVariant layers = OleGet(FDocument, QStringLiteral("Layers"));
    const QVariant gone = OleCall(sets, QStringLiteral("Add"), {QStringLiteral("gone")});
    OleCall(gone, QStringLiteral("Delete"));
    const QString refused = TempPath(QStringLiteral("refused"));
    EXPECT_THROW(OleCall(FDocument, QStringLiteral("Export"), {refused, QStringLiteral("dxf"), layers}), EOleError);
    EXPECT_THROW(OleCall(FDocument, QStringLiteral("Export"), {refused, QStringLiteral("dxf"), gone}), EOleError);
    EXPECT_THROW(OleCall(FDocument, QStringLiteral("Export"), {refused, QStringLiteral("wmf"), set}), EOleError);
    EXPECT_FALSE(QFileInfo::exists(refused + QStringLiteral(".dxf")));
    // The pick-first set is the document's too.
    OleCall(FDocument, QStringLiteral("Export"),
            {refused, QStringLiteral("DXF"), OleGet(FDocument, QStringLiteral("PickfirstSelectionSet"))});
    EXPECT_TRUE(QFileInfo::exists(refused + QStringLiteral(".dxf")));
}

TEST_F(CadHostLispDumpTest, DxfoutCommandWritesTheWholeDrawing)
{
    const char *spellings[] = {"_dxfout", "_.DXFOUT"};
    int n = 0;
    for (const char *spelling : spellings) {
        SCOPED_TRACE(spelling);
        const QString path = TempPath(QStringLiteral("out%1.dxf").arg(n++));
        // Typed as the link sends it: the expression, CR LF.
        FHost->TypeInput(QStringLiteral("(command \"%1\" \"%2\" \"16\")\r\n").arg(QLatin1String(spelling), path));
        EXPECT_TRUE(FHost->Trace().contains(QStringLiteral("Host: drawing exported \"%1\"").arg(path)));
        ExpectWholeDrawing(path);
    }
}

} // namespace cadhostlispdumptest
