// The command state routines against the recording CAD program, one table per routine with the
// platform as a column: what each platform receives (golden traces written by hand) and what the
// routine answers.
#include "CadCommandState.h"
#include "CadLinkServices.h"
#include "CadLinkServicesImpl.h"
#include "CadStateTestSupport.h"

using namespace cadstatetest;

namespace {

using TStateFails = std::map<QString, std::set<int>>;

// One row drives either routine: Back picks which one runs, and Trace is then compared with the
// editor's own call list in the Editor column and with the automation trace in the other columns.
struct TUndoCase {
    TStateColumn Column;
    bool Back;              // CadUndoBack, else SetCadUndoMark
    // Maps the name of a call to the set of its failures. The rows here use {0}, and the trace
    // entry of that call then ends in " !failed", so a refused call is still expected in the
    // trace.
    TStateFails Fails;
    bool EditorAnswers;     // what the editor's mark / undo back answers
    int Result;
    QStringList Trace;      // the program's trace, or the editor's calls
};

// StartDefault is passed straight to StartDefaultCadCommand. It changes what the MicroStation
// columns receive ("null" when false), while the AutoCAD-family rows expect the same calls for
// either value.
struct TStartDefaultCase {
    TStateColumn Column;
    bool StartDefault;
    QVariant CommandActive; // CMDACTIVE; unassigned: the read raises
    TStateFails Fails;
    int Result;
    QStringList Trace;
};

// Height is either a real elevation or CadNoHeight. The platforms differ in whether a point
// without height loses its third coordinate or gets 0 there.
struct TDataPointCase {
    TStateColumn Column;
    double Height;
    int Result;
    QStringList Trace;
};

} // namespace

TEST_F(CadStateTest, UndoMarkAndUndoBackPerPlatform)
{
    // Expected traces hold a backslash followed by the letter r, not a carriage return: the
    // recorder spells control characters out, so that the end of a typed command can be seen and
    // compared.
    const QString mark = QStringLiteral("Document.SendCommand(\"_.UNDO _MARK\\r\")");
    // The results tell three outcomes apart. 1 means the mark or undo went out, 0 that the editor
    // was asked and said no, and -100 that nothing took it: AcadR14 and TurboCad receive no call
    // at all, and the refused StartUndoMark also ends in -100.
    const TUndoCase cases[] = {
        {TStateColumn::Ustn, false, {}, true, 1, {QStringLiteral("InputQueue.SendCommand(\"mark\", False)")}},
        {TStateColumn::Ustn, true, {}, true, 1, {QStringLiteral("InputQueue.SendCommand(\"undo mark\", False)")}},
        {TStateColumn::Ustn7, false, {}, true, 1, {QStringLiteral("Application.MbeSendCommand(\"mark\")")}},
        {TStateColumn::UstnDde, true, {}, true, 1, {QStringLiteral("Dde[Ustn].Execute(\"undo mark\")")}},
        {TStateColumn::Acad, false, {}, true, 1, {QStringLiteral("Document.StartUndoMark()")}},
        // A program that refuses the automation mark gets no typed one.
        {TStateColumn::Acad, false, {{QStringLiteral("Document.StartUndoMark"), {0}}}, true, -100,
         {QStringLiteral("Document.StartUndoMark() !failed")}},
        {TStateColumn::Acad, true, {}, true, 1, {QStringLiteral("Document.SendCommand(\"_.UNDO _BACK\\r\")")}},
        // ZwCAD+ types the mark although it has automation.
        {TStateColumn::ZwCadPlus, false, {}, true, 1, {mark}},
        {TStateColumn::AcadDde, false, {}, true, 1, {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"_.UNDO _MARK\\r\")")}},
        {TStateColumn::Icad, false, {}, true, 1, {QStringLiteral("Application.RunCommand(\"_.UNDO _MARK\\r\")")}},
        {TStateColumn::Icad, true, {}, true, 1, {QStringLiteral("Application.RunCommand(\"_.UNDO _BACK\\r\")")}},
        {TStateColumn::AcadR14, false, {}, true, -100, {}},
        {TStateColumn::AcadR14, true, {}, true, -100, {}},
        {TStateColumn::TurboCad, false, {}, true, -100, {}},
        {TStateColumn::Editor, false, {}, true, 1, {QStringLiteral("mark")}},
        {TStateColumn::Editor, true, {}, true, 1, {QStringLiteral("back")}},
        {TStateColumn::Editor, false, {}, false, 0, {QStringLiteral("mark")}},
        {TStateColumn::Editor, true, {}, false, 0, {QStringLiteral("back")}},
    };
    for (const TUndoCase &c : cases) {
        SCOPED_TRACE(std::string(StateColumnName(c.Column)) + (c.Back ? " back" : " mark"));
        // Each row expects nothing but its own calls, so the loop relies on UseColumn leaving an
        // empty trace and call list. Fails and the editor's answer are set after it, so that
        // nothing it sets up can replace them.
        UseColumn(c.Column);
        Cad->Fails = c.Fails;
        // Set in each row, though it matters just for the Editor column. With false the editor's
        // call is still recorded and the result is 0, not -100.
        Editor->UndoAvailable = c.EditorAnswers;
        EXPECT_EQ(c.Back ? CadUndoBack() : SetCadUndoMark(), c.Result);
        // The editor is called directly instead of through automation, so its "mark" and "back"
        // are found in Editor->Calls. The other columns are judged by the automation trace.
        EXPECT_EQ(c.Column == TStateColumn::Editor ? Editor->Calls : Trace, c.Trace);
    }
}

TEST_F(CadStateTest, StartDefaultCadCommandPerPlatform)
{
    const QString cmdactive = QStringLiteral("Document.GetVariable(\"CMDACTIVE\")");
    // In the AutoCAD family the read of CMDACTIVE decides. 0 means that no command runs, so the
    // trace ends after the read and the result is still 1; 1 or 4 brings two escapes. If the read
    // fails, the escapes go out anyway, because a running command cannot be ruled out. The DDE
    // rows show no read and send the escapes at once.
    const TStartDefaultCase cases[] = {
        {TStateColumn::Ustn, true, {}, {}, 1, {QStringLiteral("CommandState.StartDefaultCommand()")}},
        {TStateColumn::Ustn, false, {}, {}, 1, {QStringLiteral("InputQueue.SendCommand(\"null\", False)")}},
        // A call MicroStation refused is no success.
        {TStateColumn::Ustn, true, {}, {{QStringLiteral("CommandState.StartDefaultCommand"), {0}}}, 0,
         {QStringLiteral("CommandState.StartDefaultCommand() !failed")}},
        {TStateColumn::Ustn7, false, {}, {}, 1, {QStringLiteral("Application.MbeSendCommand(\"null\")")}},
        {TStateColumn::UstnDde, false, {}, {}, 1, {QStringLiteral("Dde[Ustn].Execute(\"null\")")}},
        // An AutoCAD-family program without a running command gets nothing.
        {TStateColumn::Acad, false, 0, {}, 1, {cmdactive}},
        {TStateColumn::Acad, true, 0, {}, 1, {cmdactive}},
        {TStateColumn::Acad, false, 1, {}, 1, {cmdactive, QStringLiteral("Document.SendCommand(\"\\e\\e\")")}},
        {TStateColumn::Acad, true, {}, {}, 1,
         {cmdactive + QStringLiteral(" !failed"), QStringLiteral("Document.SendCommand(\"\\e\\e\")")}},
        {TStateColumn::Icad, true, 4, {}, 1, {cmdactive, QStringLiteral("Application.RunCommand(\"\\e\\e\")")}},
        {TStateColumn::AcadDde, true, {}, {}, 1, {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e\")")}},
        {TStateColumn::AcadR14, false, {}, {}, 1, {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e\")")}},
        {TStateColumn::Editor, true, {}, {}, -100, {}},
        {TStateColumn::TurboCad, true, {}, {}, -100, {}},
    };
    for (const TStartDefaultCase &c : cases) {
        SCOPED_TRACE(std::string(StateColumnName(c.Column)) + (c.StartDefault ? " default" : " null"));
        UseColumn(c.Column);
        Cad->Fails = c.Fails;
        // An unassigned value is left out of Variables instead of being inserted as empty, which
        // makes the read raise. The row that needs this comes after rows that stored 0 and 1, so
        // it also depends on UseColumn dropping the earlier variables.
        if (c.CommandActive.isValid())
            Cad->Variables.insert(QStringLiteral("CMDACTIVE"), c.CommandActive);
        EXPECT_EQ(StartDefaultCadCommand(c.StartDefault), c.Result);
        EXPECT_EQ(Trace, c.Trace);
    }

    // EndCadCommand starts the default command.
    UseColumn(TStateColumn::Ustn);
    // Same trace as the first row of the table, which calls StartDefaultCadCommand(true) in this
    // column. If the default of one changes, the other has to follow.
    EXPECT_EQ(EndCadCommand(), 1);
    EXPECT_EQ(Trace, QStringList{QStringLiteral("CommandState.StartDefaultCommand()")});
}

TEST_F(CadStateTest, MicroStationWithoutAutomationStartsTheDefaultCommandByMacro)
{
    // This column has no StartDefaultCommand call to use, so the routine writes a BASIC macro to a
    // file and has the program run it by key-in. With false the same column just gets "null", as
    // the table above shows.
    UseColumn(TStateColumn::Ustn7);
    EXPECT_EQ(StartDefaultCadCommand(true), 1);
    // The macro file lies in a temporary folder whose path differs from run to run. Normalised
    // puts $TMP in its place, so the golden trace can be a fixed text.
    EXPECT_EQ(Normalised(Trace), QStringList{QStringLiteral("Application.MbeSendCommand(\"MACRO $TMP/rvxustnc.bas\")")});
    // ASSERT and not EXPECT: the next check calls front(), which is undefined on an empty list, so
    // the test has to stop here if the program received no macro.
    ASSERT_EQ(Cad->Received.size(), 1);
    // Compares just the start of the macro, with its CRLF line ends. What follows the
    // MbeStartDefaultCommand line may change without breaking this test.
    EXPECT_TRUE(Cad->Received.front().startsWith(QStringLiteral("Sub main\r\nMbeStartDefaultCommand\r\n")))
        << Cad->Received.front().toStdString();

    // MicroStation CONNECT runs no BASIC macros: the command is not started.
    UseColumn(TStateColumn::Ustn7);
    // Set after UseColumn, so that the version cannot be overwritten by it. With 10.14 the result
    // is 0 and the trace stays empty, which means that the version is checked before any key-in is
    // sent, not after a failed one.
    CadProductVersion = 10.14f;
    EXPECT_EQ(StartDefaultCadCommand(true), 0);
    EXPECT_TRUE(Trace.isEmpty());
}

TEST_F(CadStateTest, SendCadDataPointPerPlatform)
{
    // Northing 5600000.125, easting 7500000.5: the CAD x is the easting.
    const double none = CadNoHeight;
    // The routine takes the northing first, so 5600000.125 and 7500000.5 come out swapped in each
    // trace. Automation gets the unrounded double, seen as 123.40000000000001; the MicroStation
    // key-in is written with eight decimals and the AutoCAD text with six. Without a height the
    // typed forms drop the third coordinate, but the automation point and the LISP list need one
    // and get 0.
    const TDataPointCase cases[] = {
        {TStateColumn::Ustn, 123.4, 1,
         {QStringLiteral("Application.Point3dFromXYZ(7500000.5, 5600000.125, 123.40000000000001)"),
          QStringLiteral("InputQueue.SendDataPoint({X: 7500000.5, Y: 5600000.125, Z: 123.40000000000001})")}},
        {TStateColumn::Ustn, none, 1,
         {QStringLiteral("Application.Point3dFromXYZ(7500000.5, 5600000.125, 0)"),
          QStringLiteral("InputQueue.SendDataPoint({X: 7500000.5, Y: 5600000.125, Z: 0})")}},
        {TStateColumn::Ustn7, 123.4, 1,
         {QStringLiteral("Application.MbeSendCommand(\"xy=7500000.50000000,5600000.12500000,123.40000000\")")}},
        {TStateColumn::UstnDde, none, 1, {QStringLiteral("Dde[Ustn].Execute(\"xy=7500000.50000000,5600000.12500000\")")}},
        // IntelliCAD's LISP point gets the height 0 when there is none.
        {TStateColumn::Icad, none, 1,
         {QStringLiteral("Application.RunCommand(\"(setq tmppt '(7500000.50000000 5600000.12500000 0))\\r\")")}},
        {TStateColumn::Icad, -2.5, 1,
         {QStringLiteral(
             "Application.RunCommand(\"(setq tmppt '(7500000.50000000 5600000.12500000 -2.50000000))\\r\")")}},
        {TStateColumn::Acad, 123.4, 1,
         {QStringLiteral("Document.SendCommand(\"7500000.500000,5600000.125000,123.400000\\r\")")}},
        {TStateColumn::AcadR14, none, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"7500000.500000,5600000.125000\\r\")")}},
        // The editor takes the point itself (no automation trace).
        {TStateColumn::Editor, 0, 1, {}},
        {TStateColumn::DesignCad, 0, -100, {}},
    };
    for (const TDataPointCase &c : cases) {
        SCOPED_TRACE(std::string(StateColumnName(c.Column)) + " height " + std::to_string(c.Height));
        UseColumn(c.Column);
        // The arguments stay the same in all rows, so differences between the traces come from the
        // column and the height alone.
        EXPECT_EQ(SendCadDataPoint(5600000.125, 7500000.5, c.Height), c.Result);
        EXPECT_EQ(Trace, c.Trace);
    }

    UseColumn(TStateColumn::Ustn);
    // Fails just the second of the two calls: the point is still built by Point3dFromXYZ, then
    // SendDataPoint refuses it. The expected answer is 0, as -100 is kept for a platform that
    // takes no points.
    Cad->Fails = {{QStringLiteral("InputQueue.SendDataPoint"), {0}}};
    EXPECT_EQ(SendCadDataPoint(1, 2, none), 0) << "a point MicroStation refused";
}

TEST_F(CadStateTest, AttachUstnCellLibraryPerPlatform)
{
    const QString library = QStringLiteral("/cfg/MapaZas2021/Cell/MapaZas_2021.cel");
    struct TCase {
        const char *Name;
        TStateColumn Column;
        QString Library;
        // The library that the program reports as attached before the call; empty when there is
        // none. It is compared by file name without regard to case, so
        // "C:\Bentley\Cell\MAPAZAS_2021.CEL" counts as "/cfg/MapaZas2021/Cell/MapaZas_2021.cel"
        // and nothing is sent.
        QString Attached;
        TStateFails Fails;
        // Whether the key-in has an effect in the recording program. A key-in reports no failure
        // of its own, so two rows with the same trace end in 1 or 0 depending on what is attached
        // afterwards.
        bool KeyinAttaches;
        int Result;
        QStringList Trace;
    };
    // The path goes into the key-in bare, without quotes. That is why a semicolon, a double quote
    // or a line break in the name makes the routine answer 0 and send nothing.
    const QString keyin = QStringLiteral("attach library ") + library;
    // Expected order of attempts in the Ustn column: compare with the attached library, then
    // AttachCellLibrary, and the key-in just when that call fails. Ustn7 goes straight to the
    // key-in. An unconfigured library gives 0, whereas a platform without cell libraries gives
    // -100.
    const TCase cases[] = {
        {"no library configured", TStateColumn::Ustn, QString(), QString(), {}, true, 0, {}},
        {"attached already (file name, any case, any folder)", TStateColumn::Ustn, library,
         QStringLiteral("C:\\Bentley\\Cell\\MAPAZAS_2021.CEL"), {}, true, 1, {}},
        {"another library attached", TStateColumn::Ustn, library, QStringLiteral("C:/Cell/inna.cel"), {}, true, 1,
         {QStringLiteral("Application.AttachCellLibrary(\"%1\", 0)").arg(library)}},
        {"none attached", TStateColumn::Ustn, library, QString(), {}, true, 1,
         {QStringLiteral("Application.AttachCellLibrary(\"%1\", 0)").arg(library)}},
        {"automation refuses, the key-in attaches", TStateColumn::Ustn, library, QString(),
         {{QStringLiteral("Application.AttachCellLibrary"), {0}}}, true, 1,
         {QStringLiteral("Application.AttachCellLibrary(\"%1\", 0) !failed").arg(library),
          QStringLiteral("InputQueue.SendKeyin(\"%1\")").arg(keyin)}},
        {"the key-in leaves the library as it was", TStateColumn::Ustn, library, QStringLiteral("C:/Cell/inna.cel"),
         {{QStringLiteral("Application.AttachCellLibrary"), {0}}}, false, 0,
         {QStringLiteral("Application.AttachCellLibrary(\"%1\", 0) !failed").arg(library),
          QStringLiteral("InputQueue.SendKeyin(\"%1\")").arg(keyin)}},
        {"V7: the key-in", TStateColumn::Ustn7, library, QString(), {}, true, 1,
         {QStringLiteral("Application.MbeSendCommand(\"%1\")").arg(keyin)}},
        {"a name that would end the key-in", TStateColumn::Ustn7, QStringLiteral("/cfg/a;delete.cel"), QString(), {},
         true, 0, {}},
        {"a name with a double quote", TStateColumn::Ustn7, QStringLiteral("/cfg/a\".cel"), QString(), {}, true, 0, {}},
        {"a name with a line break", TStateColumn::UstnDde, QStringLiteral("/cfg/a\rb.cel"), QString(), {}, true, 0, {}},
        {"AutoCAD", TStateColumn::Acad, library, QString(), {}, true, -100, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(c.Column);
        CadUstnCellLibrary = c.Library;
        // This state belongs to the recording program, so it is set after UseColumn. A value left
        // from the row before would make the routine believe that the library is attached already.
        Cad->AttachedLibrary = c.Attached;
        Cad->Fails = c.Fails;
        Cad->KeyinAttaches = c.KeyinAttaches;
        EXPECT_EQ(AttachUstnCellLibrary(), c.Result);
        EXPECT_EQ(Trace, c.Trace);
    }
    // The variable is global and outlives the test. EXPECT failures do not end the test, so this
    // line is reached after a failed row too.
    CadUstnCellLibrary.clear();
}

TEST_F(CadStateTest, LinkServicesAttachTheLibraryOfTheImportSettings)
{
    const QString library = QStringLiteral("/cfg/Cell/MapaZas_2021.cel");
    UseColumn(TStateColumn::Ustn);
    RegisterCadLinkServices();
    // Written through the reference that the import settings return. The next check reads the same
    // value from CadUstnCellLibrary, which proves that both names share one storage and need no
    // copying between them.
    CadLinkImportSettings().CadCellLibraryPath = library;
    EXPECT_EQ(CadUstnCellLibrary, library) << "one store";
    CadLinkServices().AttachUstnCellLibrary();
    // The outcome is read from the program's state and not from a result, which also shows that
    // the service call reached the same program as the direct routine does.
    EXPECT_EQ(Cad->AttachedLibrary, library);
    CadLinkServices().ImportUstnLineStyles(QStringLiteral("/cfg/"), QStringLiteral("a.rsc"));
    // One style file makes two entries, the key-in with the bare path and the one with the path in
    // quotes. The filter leaves out the status bar calls and the attaching of the library.
    EXPECT_EQ(Trace.filter(QStringLiteral("linestyle")).size(), 2);
    // Clears CadUstnCellLibrary as well, since both are one store, and so keeps the path from
    // reaching later tests.
    CadLinkImportSettings().CadCellLibraryPath.clear();
}

TEST_F(CadStateTest, ImportUstnLineStylesPerPlatform)
{
    struct TCase {
        const char *Name;
        TStateColumn Column;
        QString Folder;
        // A list separated by semicolons. Empty parts and names starting with $ are skipped, so
        // "$sys.rsc;;mapa.rsc;" leaves just mapa.rsc.
        QString Styles;
        QStringList Trace;
    };
    const QString status = QStringLiteral("Application.ShowStatus(\"\")");
    // Builds the trace entry of a queued command. The key-in has to be passed as the trace shows
    // it, with quotes and backslashes already escaped: four backslashes in the source are two in
    // the trace and one in the real path.
    const auto queued = [](const QString &aKeyin) {
        return QStringLiteral("InputQueue.SendCommand(\"%1\", False)").arg(aKeyin);
    };
    // Each accepted name is sent twice, first bare and then in double quotes, and in the Ustn
    // column the status bar is cleared after each key-in, which makes four entries for one file. A
    // bad file name drops that name alone, so b.rsc still goes out after a".rsc, but a bad folder
    // is part of every path and stops the whole import.
    const TCase cases[] = {
        {"names starting with $ and empty names are passed over", TStateColumn::Ustn, QStringLiteral("/cfg/MapaZas/"),
         QStringLiteral("$sys.rsc;;mapa.rsc;"),
         {queued(QStringLiteral("linestyle import todgn /cfg/MapaZas/symb\\\\mapa.rsc")), status,
          queued(QStringLiteral("linestyle import todgn \\\"/cfg/MapaZas/symb\\\\mapa.rsc\\\"")), status}},
        {"without automation no status bar", TStateColumn::UstnDde, QStringLiteral("/cfg/"),
         QStringLiteral("linie 1.rsc"),
         {QStringLiteral("Dde[Ustn].Execute(\"linestyle import todgn /cfg/symb\\\\linie 1.rsc\")"),
          QStringLiteral("Dde[Ustn].Execute(\"linestyle import todgn \\\"/cfg/symb\\\\linie 1.rsc\\\"\")")}},
        {"a name with a double quote goes nowhere", TStateColumn::UstnDde, QStringLiteral("/cfg/"),
         QStringLiteral("a\".rsc;b.rsc"),
         {QStringLiteral("Dde[Ustn].Execute(\"linestyle import todgn /cfg/symb\\\\b.rsc\")"),
          QStringLiteral("Dde[Ustn].Execute(\"linestyle import todgn \\\"/cfg/symb\\\\b.rsc\\\"\")")}},
        {"a folder with a control character", TStateColumn::UstnDde, QStringLiteral("/cfg\x1B/"),
         QStringLiteral("b.rsc"), {}},
        {"AutoCAD has none", TStateColumn::Acad, QStringLiteral("/cfg/"), QStringLiteral("b.rsc"), {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(c.Column);
        // No result is looked at, so the trace is the sole evidence of what was sent and what was
        // passed over.
        ImportUstnLineStyles(c.Folder, c.Styles);
        EXPECT_EQ(Trace, c.Trace);
    }
}

TEST_F(CadStateTest, SetEntityMlineScaleFallsBackToLisp)
{
    struct TCase {
        const char *Name;
        bool AutomationTakesIt;
        QString Handle;
        QStringList Trace;
    };
    // The LISP form is used just after automation has refused the property, so the failed
    // assignment stays first in its trace. The scale 2.5 is written as 2.500000 into group 40 of
    // the entity. In the last row the handle would close the LISP string and start an _ERASE
    // command, so the trace has to end with the refusal.
    const TCase cases[] = {
        {"automation", true, QStringLiteral("2F"), {QStringLiteral("Multiline.MLineScale := 2.5"), QStringLiteral("Multiline.Update()")}},
        {"LISP, which also puts the multiline at elevation 0", false, QStringLiteral("2F"),
         {QStringLiteral("Multiline.MLineScale := 2.5 !failed"),
          QStringLiteral("Document.EvaluateLispExpression(\"(setq eh (handent \\\"2F\\\") e (entget eh)) (entmod "
                         "(subst (cons 40 2.500000) (assoc 40 e) e)) (setq ss (ssadd eh)) (command \\\"_CHANGE\\\" ss "
                         "\\\"\\\" \\\"_P\\\" \\\"_E\\\" \\\"0\\\" \\\"\\\")\\r\")")}},
        {"a handle that is no handle never enters LISP", false, QStringLiteral("2F\") (command \"_ERASE"),
         {QStringLiteral("Multiline.MLineScale := 2.5 !failed")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(TStateColumn::Icad);
        // A new object for each row, since its setter and handle depend on the row. The lambdas
        // hold the row by reference, which is valid because the table outlives the loop.
        auto multiline = std::make_shared<TAutomationObject>();
        multiline->Value(QStringLiteral("handle"), c.Handle);
        // The attempt is written to the trace before the exception is thrown. In the opposite
        // order a refused assignment would leave no entry, and the fallback rows could not show
        // that automation was tried first.
        multiline->Setter(QStringLiteral("MLineScale"), [this, &c](const QVariant &aValue) {
            Trace << QStringLiteral("Multiline.MLineScale := ") + StateTraceValue(aValue) +
                         (c.AutomationTakesIt ? QString() : QStringLiteral(" !failed"));
            // EOleError is what sends the routine to its LISP fallback. It has to be caught inside
            // SetEntityMlineScale, as nothing in this loop catches it.
            if (!c.AutomationTakesIt)
                throw EOleError(QStringLiteral("No such property"));
        });
        // Recorded so that the order shows: the update comes after an accepted scale, and the rows
        // with a refused scale expect none.
        multiline->Method(QStringLiteral("Update"), [this](QVariantList &) {
            Trace << QStringLiteral("Multiline.Update()");
            return QVariant();
        });
        SetEntityMlineScale(OleVariant(multiline), 2.5);
        EXPECT_EQ(Trace, c.Trace);
    }
}

TEST_F(CadStateTest, GetCadVariablePerPlatform)
{
    struct TCase {
        const char *Name;
        TStateColumn Column;
        QString Variable;
        QHash<QString, QVariant> Variables; // what GetVariable answers
        // One entry for each line of the answer file. The first line is what princ wrote, and
        // since print starts with a newline, its value is on the second.
        QStringList LispAnswer;             // the file the LISP program writes
        QStringList MacroAnswer;
        // The number 1 stands for "no value found" in each row where nothing answers. A value
        // found through LISP or a macro is a text, so the same variable is 2.5 as a number by
        // automation but "2.5" as a text by LISP.
        QVariant Value;
        QStringList Trace;
    };
    // arg replaces every %1 at once, so one call fills in the quoted name for getvar and the bare
    // symbol for print. $TMP and $U1 are what Normalised leaves for the changing folder and file
    // name.
    const QString lispFor = QStringLiteral(
        "Document.EvaluateLispExpression(\"(setq f (open \\\"$TMP/$U1\\\" \\\"a\\\"))\\r(princ (getvar \\\"%1\\\") "
        "f)\\r(print %1 f)\\r(close f)\\r\")");
    const QString failedRead = QStringLiteral("Document.GetVariable(\"%1\") !failed");
    // Where GetVariable fails, the rows expect the read twice before LISP is tried. For rvx_mode
    // the first line is nil, so the second is taken: its trailing blank is cut and its quotes
    // stay. The row with the invalid name has an answer of 2.5 ready, so its expected 1 shows that
    // the LISP program was not used.
    const TCase cases[] = {
        {"automation", TStateColumn::Acad, QStringLiteral("TEXTSIZE"), {{QStringLiteral("TEXTSIZE"), 2.5}}, {}, {}, 2.5,
         {QStringLiteral("Document.GetVariable(\"TEXTSIZE\")")}},
        // princ wrote the system variable; print a newline, then nil.
        {"a system variable through LISP", TStateColumn::Icad, QStringLiteral("TEXTSIZE"), {},
         {QStringLiteral("2.5"), QStringLiteral("nil ")}, {}, QStringLiteral("2.5"),
         {failedRead.arg(QStringLiteral("TEXTSIZE")), failedRead.arg(QStringLiteral("TEXTSIZE")),
          lispFor.arg(QStringLiteral("TEXTSIZE"))}},
        // No system variable of that name: the value print wrote, a text with its quotes.
        {"a LISP variable", TStateColumn::Icad, QStringLiteral("rvx_mode"), {},
         {QStringLiteral("nil"), QStringLiteral("\"Łąka 2\" ")}, {}, QStringLiteral("\"Łąka 2\""),
         {failedRead.arg(QStringLiteral("rvx_mode")), failedRead.arg(QStringLiteral("rvx_mode")),
          lispFor.arg(QStringLiteral("rvx_mode"))}},
        {"a name that is no LISP symbol never enters LISP", TStateColumn::Icad,
         QStringLiteral("x f) (command \"_ERASE\" \"_ALL\""), {}, {QStringLiteral("2.5")}, {}, 1,
         {failedRead.arg(QStringLiteral("x f) (command \\\"_ERASE\\\" \\\"_ALL\\\"")),
          failedRead.arg(QStringLiteral("x f) (command \\\"_ERASE\\\" \\\"_ALL\\\""))}},
        {"the LISP program writes nothing", TStateColumn::Icad, QStringLiteral("TEXTSIZE"), {}, {}, {}, 1,
         {failedRead.arg(QStringLiteral("TEXTSIZE")), failedRead.arg(QStringLiteral("TEXTSIZE")),
          lispFor.arg(QStringLiteral("TEXTSIZE"))}},
        {"MicroStation V8: a configuration variable", TStateColumn::Ustn, QStringLiteral("MS_CELL"), {}, {}, {},
         QStringLiteral("C:/cell/"), {QStringLiteral("Workspace.ConfigurationVariableValue(\"MS_CELL\", True)")}},
        {"MicroStation V8: no such variable", TStateColumn::Ustn, QStringLiteral("MS_NONE"), {}, {}, {}, 1,
         {QStringLiteral("Workspace.ConfigurationVariableValue(\"MS_NONE\", True) !failed")}},
        {"MicroStation V7: the macro", TStateColumn::Ustn7, QStringLiteral("MS_CELL"), {}, {},
         {QStringLiteral("C:/cell/")}, QStringLiteral("C:/cell/"),
         {QStringLiteral("Application.MbeSendCommand(\"MACRO $TMP/rvxustnc.bas\")")}},
        {"MicroStation V7: the macro does not answer", TStateColumn::Ustn7, QStringLiteral("MS_CELL"), {}, {}, {}, 1,
         {QStringLiteral("Application.MbeSendCommand(\"MACRO $TMP/rvxustnc.bas\")")}},
        {"the editor", TStateColumn::Editor, QStringLiteral("TEXTSIZE"), {}, {}, {}, 1, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(c.Column);
        Cad->Variables = c.Variables;
        Cad->LispAnswer = c.LispAnswer;
        Cad->MacroAnswer = c.MacroAnswer;
        // Set for each row, so "no such variable" has to ask for another name: MS_NONE is not in
        // the table and the read fails.
        Cad->ConfigVars.insert(QStringLiteral("MS_CELL"), QStringLiteral("C:/cell/"));
        // A start value that no row expects. It shows that the routine overwrites the variable on
        // failure too, since "before" would otherwise remain.
        QVariant value = QStringLiteral("before");
        GetCadVariable(c.Variable, value);
        EXPECT_EQ(value, c.Value);
        EXPECT_EQ(Normalised(Trace), c.Trace);
        // The LISP answer and the macro pass through temporary files. They have to be gone after
        // each row, including the rows in which the program wrote no answer.
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }
}
