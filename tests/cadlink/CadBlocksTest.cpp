// Inserting blocks and cells, loading block files and asking for block definitions, on every
// platform group; the expected calls and command texts are written by hand from what each
// platform takes.
#include "CadBlocksRecordingCad.h"

#include "CadBlocks.h"

#include <QDir>
#include <QFile>

namespace {

using namespace cadblockstest;

// The base brings the recording CAD program and its trace; this class adds block files on disk,
// all in one "bloki" folder under the base's Folder.
class CadBlocksTest : public CadBlocksTestBase
{
public:
    // A block file in a folder of the test's own; the folder's path with its closing "/".
    QString BlockFolder()
    {
        // Callers append a file name straight to the result, so the closing slash has to be there.
        // mkpath also succeeds when the folder exists, so repeated calls do no harm.
        const QString folder = QDir(Folder.path()).filePath(QStringLiteral("bloki")) + QLatin1Char('/');
        QDir().mkpath(folder);
        return folder;
    }
    QString MakeBlockFile(const QString &aName)
    {
        const QString path = BlockFolder() + aName;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Just the DXF end marker, used for the .dwg names too, since the expected calls show only
        // the path. The destructor closes the file on return.
        file.write("0\nEOF\n");
        return path;
    }
};

// One row: Use(Column), the active angle and Setup prepare the state, then one insert of Name is
// checked for its return value, the calls made and the handle left behind.
struct TInsertCase {
    const char *Row;
    TBlocksColumn Column;
    QString Name;
    // In degrees. The automation calls expect it reversed and in radians: 90 becomes 360 - 90 =
    // 270 degrees, 4.7123889803846897, and 0 becomes a full turn, 6.2831853071795862. The typed
    // command gets degrees, 330.000000d for 30 and 0.000000d for 0.
    double Angle;
    // 1 when the insert went through or was typed with no sign of failure, 0 when nothing was
    // added, -1 when a block the drawing defines could not be inserted, -100 on a platform that is
    // not served.
    int Result;
    // The exact calls in order; "{DIR}" stands for the block folder, whose path is known only at
    // run time.
    QStringList Trace;
    QString Handle; ///< LastCreatedHandle afterwards
    std::function<void(CadBlocksTest &)> Setup = {};
};

// The call takes the northing first, 100, 200, but CAD gets x before y, so the traces read 200,
// 100. Where InsertBlock yields nothing, Blocks is asked next: a definition found there ends the
// attempt with -1, otherwise the insert is typed.
TEST_F(CadBlocksTest, InsertCadBlockOnEveryPlatform)
{
    // The insertion point is northing 100, easting 200, elevation 0; the scale 2.
    const TInsertCase cases[] = {
        {"automation inserts the block turned by the active angle", TBlocksColumn::Acad, "TREE", 90, 1,
         {"ModelSpace.InsertBlock([200, 100, 0], \"TREE\", 2, 2, 2, 4.7123889803846897)", "Ref[TREE].Update()"},
         "2A"},
        {"a defined block whose insert fails gives -1 and nothing typed", TBlocksColumn::Acad, "TREE", 0, -1,
         {"ModelSpace.InsertBlock([200, 100, 0], \"TREE\", 2, 2, 2, 6.2831853071795862) !failed",
          "Blocks.Item(\"TREE\")"},
         "",
         [](CadBlocksTest &t) { t.Cad->Fails[QStringLiteral("ModelSpace.InsertBlock")] = {0}; }},
        {"a block the drawing lacks is typed and gives 0 when nothing was added", TBlocksColumn::Acad, "BRAK", 30, 0,
         {"ModelSpace.InsertBlock([200, 100, 0], \"BRAK\", 2, 2, 2, 5.7595865315812871)",
          "Blocks.Item(\"BRAK\")",
          "Document.SendCommand(\"\\e\\e_-INSERT\\rBRAK\\r_X\\r2.000000\\r_Y\\r2.000000\\r_ROTATE\\r330.000000d\\r"
          "200.000000,100.000000,0.000000\\r\\e\")",
          "Document.GetVariable(\"CMDACTIVE\") !failed", "Document.SendCommand(\"\\e\\e\")"},
         ""},
        {"typed insert without automation", TBlocksColumn::AcadDde, "TREE", 30, 1,
         {"Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e_-INSERT\\rTREE\\r_X\\r2.000000\\r_Y\\r2.000000\\r_ROTATE\\r"
          "330.000000d\\r200.000000,100.000000,0.000000\\r\\e\")"},
         ""},
        {"IntelliCAD products start the insert with the LISP call", TBlocksColumn::Icad, "TREE", 30, 1,
         {"ModelSpace.InsertBlock([200, 100, 0], \"TREE\", 2, 2, 2, 5.7595865315812871) !failed",
          "Blocks.Item(\"TREE\") !failed",
          "Application.RunCommand(\"\\e\\e(command \\\"_INSERT\\\")\\rTREE\\r_X\\r2.000000\\r_Y\\r2.000000\\r_R\\r"
          "330.000000d\\r200.000000,100.000000,0.000000\\r\\e\")"},
         "20",
         [](CadBlocksTest &t) {
             // A 0 in Fails makes each call of that member fail, while a 1, as in the load test,
             // fails only the first. With both members failing, the block cannot be found as
             // defined, so the command is typed instead of -1 being returned.
             t.Cad->Fails[QStringLiteral("ModelSpace.InsertBlock")] = {0};
             t.Cad->Fails[QStringLiteral("Blocks.Item")] = {0};
         }},
        {"GStarCAD types the plain insert", TBlocksColumn::Icad, "TREE", 30, 1,
         {"ModelSpace.InsertBlock([200, 100, 0], \"TREE\", 2, 2, 2, 5.7595865315812871) !failed",
          "Blocks.Item(\"TREE\") !failed",
          "Application.RunCommand(\"\\e\\e_-INSERT\\rTREE\\r_X\\r2.000000\\r_Y\\r2.000000\\r_ROTATE\\r"
          "330.000000d\\r200.000000,100.000000,0.000000\\r\\e\")"},
         "20",
         [](CadBlocksTest &t) {
             // Only the program name differs from the row before, and it alone changes the typed
             // text from the LISP call with _R to the plain _-INSERT with _ROTATE.
             CadProgramName = QStringLiteral("GStarCAD");
             t.Cad->Fails[QStringLiteral("ModelSpace.InsertBlock")] = {0};
             t.Cad->Fails[QStringLiteral("Blocks.Item")] = {0};
         }},
        {"a block file found in the folder is typed with its backslashes doubled", TBlocksColumn::AcadR14,
         "kat\\TREE", 0, 1,
         {"Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e_-INSERT\\r{DIR}kat\\\\\\\\TREE.DWG\\r_X\\r2.000000\\r_Y\\r2.000000\\r"
          "_ROTATE\\r0.000000d\\r200.000000,100.000000,0.000000\\r\\e\")"},
         "",
         [](CadBlocksTest &t) {
             // One backslash in the name becomes two in the command; the trace escapes each again,
             // hence four there and eight in the C++ literal. No "kat" folder is made, so the
             // backslash has to be an ordinary file name character here.
             t.MakeBlockFile(QStringLiteral("kat\\TREE.DWG"));
             CadBlockFolder = t.BlockFolder();
         }},
        {"a name read as LISP goes as a (command) expression", TBlocksColumn::AcadDde, "(entdel (entlast))", 0, 1,
         {"Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e(command \\\"_-INSERT\\\" \\\"(entdel (entlast))\\\" \\\"_X\\\" "
          "\\\"2.000000\\\" \\\"_Y\\\" \\\"2.000000\\\" \\\"_ROTATE\\\" \\\"0.000000d\\\" "
          "\\\"200.000000,100.000000,0.000000\\\")\\r\\e\")"},
         ""},
        {"MicroStation V8 places the cell from the library", TBlocksColumn::Ustn, "TREE", 90, 1,
         {"Application.CreateCellElement3(\"TREE\", {X: 200, Y: 100, Z: 0}, True)",
          "Cell[TREE].ScaleUniform({X: 200, Y: 100, Z: 0}, 2)", "Cell[TREE].Level := Level[Drzewa]",
          "Cell[TREE].RotateAboutZ({X: 200, Y: 100, Z: 0}, 4.7123889803846897)", "Cell[TREE].ResetCellRange()",
          "Model.AddElement(Cell[TREE])", "Cache.GetLastValidElement()", "Application.DLongToString(4711)"},
         "4711"},
        {"a cell the library lacks falls to the key-in and gives 0", TBlocksColumn::Ustn, "BRAK", 0, 0,
         {"Application.CreateCellElement3(\"BRAK\", {X: 200, Y: 100, Z: 0}, True)",
          "InputQueue.SendCommand(\"as=2.000000;ar=BRAK;xy=200.000000,100.000000,0.000000\", False)",
          "CommandState.StartDefaultCommand()"},
         ""},
        {"an empty name places the active cell, then types the empty name", TBlocksColumn::UstnDde, "", 0, 1,
         {"Dde[Ustn].Execute(\"as=2.000000;place cell relative;xy=200.000000,100.000000,0.000000\")",
          "Dde[Ustn].Execute(\"as=2.000000;ar=;xy=200.000000,100.000000,0.000000\")",
          "Dde[Ustn].Execute(\"MACRO $TMP/rvxustnc.bas\")"},
         ""},
        {"TurboCAD inserts the block of that name", TBlocksColumn::TurboCad, "TREE", 90, 1,
         {"Blocks.Item(0)", "Graphics.AddBlockInsertion(TREE, 200, 100, 0, 2, 2, 2, 4.7123889803846897)"}, ""},
        {"TurboCAD without the block inserts nothing", TBlocksColumn::TurboCad, "BRAK", 0, 0, {"Blocks.Item(0)"}, ""},
        {"DesignCAD is not served", TBlocksColumn::DesignCad, "TREE", 0, -100, {}, ""},
        {"CorelDRAW is not served", TBlocksColumn::CorelDraw, "TREE", 0, -100, {}, ""},
        {"the built-in editor is not served", TBlocksColumn::Editor, "TREE", 0, -100, {}, ""},
    };
    for (const TInsertCase &c : cases) {
        SCOPED_TRACE(std::string(BlocksColumnName(c.Column)) + ": " + c.Row);
        // Has to come before Setup: the automation row for BRAK expects its insert not to fail
        // although the row before it set that fault, so the rows depend on Use starting afresh.
        Use(c.Column);
        CadActiveAngle = c.Angle;
        // A routine that leaves the old handle in place is caught by the rows expecting an empty
        // one, those of the platforms not served included.
        LastCreatedHandle = QStringLiteral("stale");
        if (c.Setup)
            c.Setup(*this);
        // The routines run inside their caller's connection: its own calls stay out of the trace.
        const bool connected = ConnectCad();
        Trace.clear();
        EXPECT_EQ(InsertCadBlock(c.Name, 100, 200, 0, 2), c.Result);
        QStringList expected = c.Trace;
        expected.replaceInStrings(QStringLiteral("{DIR}"), BlockFolder());
        // Joined into one text, so a missing, extra or reordered call fails the row.
        EXPECT_EQ(TraceText(), expected.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(LastCreatedHandle.toStdString(), c.Handle.toStdString());
        if (connected)
            DisconnectCad();
    }
}

struct TLoadCase {
    const char *Row;
    TBlocksColumn Column;
    bool Drop;
    int Result;
    QStringList Trace;
    std::function<void(CadBlocksTest &)> Setup = {};
};

// Loading inserts the file at the origin with scale 1 and deletes the reference again, which
// leaves the definition behind. If that insert fails, the general insert takes over with the bare
// file name, the full path, then the typed command. Its entity is deleted as _L, the last one, so
// the delete may be sent only if something was added; otherwise an older entity would go.
TEST_F(CadBlocksTest, LoadCadBlockFileDeletesOnlyTheReferenceItInserted)
{
    const TLoadCase cases[] = {
        {"automation inserts the file and deletes the reference", TBlocksColumn::Acad, false, 1,
         {"ModelSpace.InsertBlock([0, 0, 0], \"{FILE}\", 1, 1, 1, 0)", "Ref[WIERZBA.DXF].Delete()"}},
        {"with DropDefinition the newest definition goes too", TBlocksColumn::Acad, true, 1,
         {"ModelSpace.InsertBlock([0, 0, 0], \"{FILE}\", 1, 1, 1, 0)", "Ref[WIERZBA.DXF].Delete()", "Blocks.Item(1)",
          "Block[WIERZBA].Delete()"},
         {}},
        {"a failed automation insert falls to the insert routine, then deletes the last entity", TBlocksColumn::Acad,
         false, 1,
         {"ModelSpace.InsertBlock([0, 0, 0], \"{FILE}\", 1, 1, 1, 0) !failed",
          "ModelSpace.InsertBlock([0, 0, 0], \"WIERZBA.DXF\", 1, 1, 1, 6.2831853071795862)",
          "ModelSpace.InsertBlock([0, 0, 0], \"{FILE}\", 1, 1, 1, 6.2831853071795862)", "Ref[WIERZBA.DXF].Update()",
          "Document.SendCommand(\"_.Delete _L\\r\\r\")"},
         [](CadBlocksTest &t) { t.Cad->Fails[QStringLiteral("ModelSpace.InsertBlock")] = {1}; }},
        {"a typed insert that added nothing deletes nothing and loads nothing", TBlocksColumn::Acad, false, 0,
         {"ModelSpace.InsertBlock([0, 0, 0], \"{FILE}\", 1, 1, 1, 0) !failed",
          "ModelSpace.InsertBlock([0, 0, 0], \"WIERZBA.DXF\", 1, 1, 1, 6.2831853071795862) !failed",
          "ModelSpace.InsertBlock([0, 0, 0], \"{FILE}\", 1, 1, 1, 6.2831853071795862) !failed",
          "Document.SendCommand(\"\\e\\e_-INSERT\\r{FILE}\\r_X\\r1.000000\\r_Y\\r1.000000\\r_ROTATE\\r"
          "0.000000d\\r0.000000,0.000000,0.000000\\r\\e\")"},
         [](CadBlocksTest &t) {
             // In batch mode the typed insert ends with the command itself; the CMDACTIVE read and
             // the cancel expected in the automation insert row for BRAK are absent here.
             CadBatchMode = true;
             t.Cad->Fails[QStringLiteral("ModelSpace.InsertBlock")] = {0};
             t.Cad->OnCommand = {}; // the typed insert places nothing
         }},
        {"MicroStation loads no block files", TBlocksColumn::Ustn, false, 0, {}},
        {"AutoCAD R14 loads no block files", TBlocksColumn::AcadR14, false, 0, {}},
    };
    for (const TLoadCase &c : cases) {
        SCOPED_TRACE(std::string(BlocksColumnName(c.Column)) + ": " + c.Row);
        Use(c.Column);
        // Written for each row, so a 0 on MicroStation or R14 comes from the platform and not from
        // a missing file.
        const QString file = MakeBlockFile(QStringLiteral("WIERZBA.DXF"));
        if (c.Setup)
            c.Setup(*this);
        const bool connected = ConnectCad();
        Trace.clear();
        EXPECT_EQ(LoadCadBlockFile(file, c.Drop), c.Result);
        QStringList expected = c.Trace;
        expected.replaceInStrings(QStringLiteral("{FILE}"), file);
        EXPECT_EQ(TraceText(), expected.join(QLatin1Char('\n')).toStdString());
        if (connected)
            DisconnectCad();
        // A global that one row's Setup switches on; left set, it could change how later rows and
        // tests run.
        CadBatchMode = false;
    }
    // No file: nothing at all, not even a connection.
    Use(TBlocksColumn::Acad);
    // The trace is not cleared after Use and no connection is opened here, so one made by the
    // routine itself would show up.
    EXPECT_EQ(LoadCadBlockFile(BlockFolder() + QStringLiteral("BRAK.DXF"), false), 0);
    EXPECT_TRUE(Trace.isEmpty());
}

TEST_F(CadBlocksTest, MissingDefinitionsAreLoadedFromTheBlockFolder)
{
    Use(TBlocksColumn::Acad);
    MakeBlockFile(QStringLiteral("LAS.dwg"));
    // This file exists, so only the check against the drawing's definitions, which has to ignore
    // case, can keep it from being loaded.
    MakeBlockFile(QStringLiteral("tree.dwg"));
    CadBlockFolder = BlockFolder();
    const bool connected = ConnectCad();
    Trace.clear();
    // "tree" is defined as TREE already; "BRAK" has no file.
    LoadMissingBlockDefinitions({QStringLiteral("tree"), QStringLiteral("LAS"), QStringLiteral("BRAK")});
    const QString las = BlockFolder() + QStringLiteral("LAS.dwg");
    QString trace = QString::fromStdString(TraceText());
    EXPECT_FALSE(trace.contains(QLatin1String("tree.dwg"))) << trace.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("ModelSpace.InsertBlock([0, 0, 0], \"%1\", 1, 1, 1, 0)").arg(las)))
        << trace.toStdString();
    EXPECT_FALSE(trace.contains(QLatin1String("BRAK"))) << trace.toStdString();
    EXPECT_TRUE(CadBlockExists(QStringLiteral("tree")));
    EXPECT_FALSE(CadBlockExists(QStringLiteral("BRAK")));
    if (connected)
        DisconnectCad();
    // Without an open drawing nothing is found.
    EXPECT_FALSE(CadBlockExists(QStringLiteral("TREE")));
}

} // namespace
