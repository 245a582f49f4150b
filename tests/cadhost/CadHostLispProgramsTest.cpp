// The CAD host plays the link's LISP programs, typed commands and the extents VBA macro on its
// drawing: hand-written programs in, the drawing state and the answer files checked.
#include "DocumentCadHost.h"

#include "CadModelIntf.h"
#include "Corvane.h"
#include "TestSupport.h"
#include "UserTempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Named, so that the helpers stay apart from the other tests' in a unity build.
namespace cadhostlispprogramstest {

using testsupport::DataPath;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Feeds the CAD host LISP programs, typed command lines and a VBA macro, and checks what they
// leave behind: entities, selection, extended data, dictionary records, variables, files and trace
// events. Free functions build program texts from handles and literals; the fixture opens a copied
// drawing in a new host, and the tests send texts through RunLispProgram or TypeInput and then
// read the host's state directly. The steps of a test share one host and one trace, so later
// checks often rest on earlier steps. The name below is also spelled out in RecordProgram; the two
// must stay the same.
const QString Dictionary = QStringLiteral("VelmoraExtendedXdataDictionary");

// Gives each test its own host and temporary folder, as GoogleTest makes a new fixture object for
// every test. The helpers reduce the host's state to plain strings, with marker texts such as "<no
// text>" where there is nothing to read, so a failed comparison shows what was found.
class CadHostLispProgramsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        FHost = std::make_unique<TDocumentCadHost>(cadAcad);
        // The drawing: a text 1A on "Opisy" (by layer), a polyline 2B, a red circle 3C on "Drogi".
        FHost->OpenDrawing(CopyFixture(QStringLiteral("programs.dxf")));
        // Opening a drawing is itself traced, so the trace is emptied here and a test sees the
        // events of its own steps.
        FHost->ClearTrace();
    }

    QString TempPath(const QString &aName) const { return FTemp.filePath(aName); }

    // Copies a fixture into the temporary folder, under aTarget if given, with the folders that
    // name needs. Tests work on the copy because some save the drawing back to its own path, which
    // would otherwise change the fixture for later runs.
    QString CopyFixture(const QString &aName, const QString &aTarget = QString()) const
    {
        const QString path = TempPath(aTarget.isEmpty() ? aName : aTarget);
        QDir().mkpath(QFileInfo(path).absolutePath());
        WriteFileBytes(path, ReadFileBytes(DataPath(QStringLiteral("cadhost/") + aName)));
        return path;
    }

    bool Run(const QString &aProgram) { return FHost->RunLispProgram(aProgram); }

    // Keeps the trace lines that start with "Host: " and drops the rest, so a check on the last
    // event is not disturbed by other kinds of entries.
    QStringList Events() const
    {
        QStringList events = FHost->Trace();
        events.removeIf([](const QString &aLine) { return !aLine.startsWith(QLatin1String("Host: ")); });
        return events;
    }

    // Compares whole lines: aEvent must be the complete event without its "Host: " prefix. For an
    // event known only by its start, search Events() instead.
    bool Traced(const QString &aEvent) const { return Events().contains(QStringLiteral("Host: ") + aEvent); }

    // An unknown handle and an entity that is no text both end as a null pointer after the cast,
    // and so give "<no text>".
    QString Text(const QString &aHandle) const
    {
        auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(FHost->EntityByHandle(aHandle));
        return text ? text->Get_TextString() : QStringLiteral("<no text>");
    }

    // A polyline at height aZ added to the drawing; its handle.
    QString AddPolyline(double aZ, const QString &aLinetype = QString())
    {
        // Three points make an open polyline of two segments; the entity counts after an explode
        // depend on that number.
        const auto polyline = FHost->Drawing()->Get_ModelSpace()->Add3DPoly(
            TCadPoint3DArray{{0, 0, aZ}, {10, 0, aZ}, {10, 5, aZ}});
        if (!aLinetype.isEmpty())
            polyline->Set_Linetype(aLinetype);
        // Handles run F0, F1 and so on within a test, apart from the 1A, 2B and 3C of the fixture
        // drawing. A clash would make a lookup by handle ambiguous.
        polyline->Set_Handle(QStringLiteral("F%1").arg(FAdded++));
        return polyline->Get_Handle();
    }

    // Latin-1 maps each byte to one character, so line ends and odd bytes are compared as they
    // were written. A file that cannot be opened gives "<missing>", which differs from the empty
    // text of an empty file.
    static QString FileText(const QString &aPath)
    {
        QFile file(aPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QStringLiteral("<missing>");
    }

    QTemporaryDir FTemp;
    std::unique_ptr<TDocumentCadHost> FHost;
    int FAdded = 0;
};

// Builds the program that adds an entity to the current selection. (ssget "_I") gives the implied
// selection or nil, hence the two branches: ssadd into the existing set, or into a new one. The
// last form sets ss to nil, which the selection test checks.
QString JoinSelection(const QString &aHandle)
{
    return QStringLiteral("(setq ss (ssget \"_I\"))(if ss (sssetfirst nil (ssadd (handent \"%1\") ss)) "
                          "(sssetfirst nil (ssadd (handent \"%1\"))))(setq ss nil)")
        .arg(aHandle);
}

// Builds the program that replaces the selection by the given handles. The set is filled first and
// made the selection only at the end, so a handle without an entity stops the program in ssadd,
// before the old selection is touched.
QString SelectHandles(const QStringList &aHandles)
{
    QString program = QStringLiteral("(setq ss (ssadd))");
    for (const QString &handle : aHandles)
        program += QStringLiteral("(ssadd (handent \"%1\") ss)").arg(handle);
    return program + QStringLiteral("(sssetfirst nil ss)(setq ss nil)");
}

// The text-change program: the entity's group 1 replaced in its list, the entity modified and shown.
QString ChangeText(const QString &aHandle, const QString &aLiteral)
{
    // aLiteral must already be escaped for LISP, since it goes between the quotes as it is. The
    // two-argument arg() replaces both places in one pass, so a "%1" within the literal would not
    // be taken for the handle.
    return QStringLiteral("(setq e (entget (handent \"%1\")))\r(setq e (subst (cons 1 \"%2\") (assoc 1 e) e))\r"
                          "(entmod e)\r(entupd (handent \"%1\"))\r")
        .arg(aHandle, aLiteral);
}

// A raw string, so the backslashes stand as the LISP reader gets them: \\x is read as \x, and
// \\U+0105 as \U+0105, which the host then stores as ą. The variables ent and newxlist are used
// again for the second entity, so each entmod must take the list as it is at that moment.
const char *const XDataProgram = R"lsp((setvar "CMDECHO" 0)
(if (null (tblsearch "APPID" "ARVEX")) (regapp "ARVEX"))
(setq ent (entget (handent "1A")))
(setq newxlist (list -3 (list "ARVEX" (cons 1000 "klucz=\"q\" c:\\x \\U+0105") (cons 1005 "2B"))))
(setq ent (append ent (list newxlist)))
(entmod ent)
(setq ent (entget (handent "3C")))
(setq newxlist (list -3 (list "ARVEX" (cons 1000 "$xyz[1.5 2 3]"))))
(setq ent (append ent (list newxlist)))
(entmod ent)
(setvar "CMDECHO" 1)
)lsp";

// Builds the single-entity program: a function that registers ARVEX if needed and stores the data,
// then its call. aPairs is LISP text, one cons form per value, put right after the application
// name. The names after the slash are the function's locals.
QString AddXDataDefun(const QString &aHandle, const QString &aPairs)
{
    return QStringLiteral("(setvar \"CMDECHO\" 0)\r"
                          "(defun rvx_add_xdata (ename / ent newxlist)\r"
                          "(if (null (tblsearch \"APPID\" \"ARVEX\")) (regapp \"ARVEX\"))\r"
                          "(setq ent (entget ename))\r"
                          "(setq newxlist (list -3 (list \"ARVEX\"%2)))\r"
                          "(setq ent (append ent (list newxlist)))\r"
                          "(entmod ent)\r"
                          ")\r"
                          "(rvx_add_xdata (handent \"%1\"))\r"
                          "(setvar \"CMDECHO\" 1)\r")
        .arg(aHandle, aPairs);
}

// Builds the program that stores a record under aName. GetOrAddDict returns the dictionary found
// or adds a new one, and an old record of that name is deleted before the new one is added. The
// record's first value is its own name, followed by the literals, so {"v1"} under "2B" is stored
// as "2B", "v1". The literals must already be escaped for LISP.
QString RecordProgram(const QString &aName, const QStringList &aLiterals)
{
    QString values;
    for (const QString &literal : aLiterals)
        values += QStringLiteral("(1 . \"%1\")\r").arg(literal);
    return QStringLiteral("(setvar \"CMDECHO\" 0)\r"
                          "(defun GetOrAddDict (parentDict dictName)\r"
                          "(cond ((cdr (assoc -1 (dictsearch parentDict dictName))))\r"
                          "((dictadd parentDict dictName (entmakex '((0 . \"DICTIONARY\") (100 . \"AcDbDictionary\")))))))\r"
                          "(setq dict1 (GetOrAddDict (namedobjdict) \"VelmoraExtendedXdataDictionary\"))\r"
                          "(if (setq xrec (dictsearch dict1 \"%1\")) (entdel (cdr (assoc -1 xrec))))\r"
                          "(dictadd dict1 \"%1\"\r"
                          "(entmakex (append\r"
                          "'((0 . \"xrecord\")(100 . \"AcDbXrecord\")(280 . 1))\r"
                          "(list (cons 1 \"%1\"))\r"
                          "'(\r%2))))\r"
                          "(setvar \"CMDECHO\" 1)")
        .arg(aName, values);
}

TEST_F(CadHostLispProgramsTest, SelectionProgramsSetThePickFirstSelection)
{
    struct Case {
        const char *Name;
        QStringList Before;
        QString Program;
        QStringList After;
    };
    const Case cases[] = {
        {"joins an empty selection", {}, JoinSelection(QStringLiteral("1A")), {QStringLiteral("1A")}},
        {"joins a selection", {QStringLiteral("3C")}, JoinSelection(QStringLiteral("1a")),
         {QStringLiteral("3C"), QStringLiteral("1A")}},
        {"joins once", {QStringLiteral("1A")}, JoinSelection(QStringLiteral("1A")), {QStringLiteral("1A")}},
        {"selects by handles", {QStringLiteral("3C")}, SelectHandles({QStringLiteral("1A"), QStringLiteral("2B")}),
         {QStringLiteral("1A"), QStringLiteral("2B")}},
        // An erased or unknown handle is no entity: the program stops and the selection stays.
        {"stops at an unknown handle", {QStringLiteral("3C")}, SelectHandles({QStringLiteral("1A"), QStringLiteral("FF")}),
         {QStringLiteral("3C")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        FHost->SetPickFirstSelection(c.Before);
        // A value in ss beforehand makes the check below mean something: after a complete run the
        // variable must be nil because the program's last form cleared it, not because it was
        // never set.
        FHost->SetLispVariable(QStringLiteral("ss"), 5);
        // An unchanged selection alone does not mean that the program stopped: joining an entity
        // already selected leaves it unchanged too. The unknown handle FF in the text tells the
        // two cases apart.
        const bool stopped = c.After == c.Before && c.Program.contains(QLatin1String("FF"));
        EXPECT_EQ(Run(c.Program), !stopped);
        EXPECT_EQ(FHost->PickFirstSelection(), c.After);
        if (!stopped) {
            EXPECT_FALSE(FHost->LispVariable(QStringLiteral("SS")).isValid());
        }
    }
    // Left in the trace by the case that selects by handles: the trace is not cleared between the
    // cases.
    EXPECT_TRUE(Events().contains(QStringLiteral("Host: selection 1A 2B")));

    // Typed, the program runs the same; AI_DESELECT clears the selection.
    FHost->SetPickFirstSelection({});
    FHost->TypeInput(JoinSelection(QStringLiteral("2B")) + QLatin1Char('\r'));
    EXPECT_EQ(FHost->PickFirstSelection(), QStringList{QStringLiteral("2B")});
    FHost->TypeInput(QStringLiteral("AI_DESELECT\r"));
    EXPECT_TRUE(FHost->PickFirstSelection().isEmpty());
    EXPECT_TRUE(Traced(QStringLiteral("selection cleared")));
}

TEST_F(CadHostLispProgramsTest, PropertyProgramsSetTheLispVariablesTheLinkReads)
{
    struct Case {
        QString Program;
        QString Variable;
        QVariant Value;
    };
    const Case cases[] = {
        {QStringLiteral("(setq $USERSI1 (cdr(assoc 62 (entget(handent \"3C\")))))"), QStringLiteral("$USERSI1"), 1},
        // By layer: AutoCAD's entity list has no colour, so the variable is nil.
        {QStringLiteral("(setq $USERSI1 (cdr(assoc 62 (entget(handent \"1A\")))))"), QStringLiteral("$USERSI1"), QVariant()},
        {QStringLiteral("(setq $USERSI1 (cdr(assoc 8 (entget(handent \"1A\")))))"), QStringLiteral("$usersi1"),
         QStringLiteral("Opisy")},
        {QStringLiteral("(setq $USERSI1 (cdr(assoc 8 (entget(handent \"3C\")))))"), QStringLiteral("$USERSI1"),
         QStringLiteral("Drogi")},
        {QStringLiteral("(setq rvxtmpstr (cdr(assoc 0 (entget(handent \"1A\")))))"), QStringLiteral("RVXTMPSTR"),
         QStringLiteral("TEXT")},
        {QStringLiteral("(setq rvxtmpstr (cdr(assoc 0 (entget(handent \"2B\")))))"), QStringLiteral("rvxtmpstr"),
         QStringLiteral("LWPOLYLINE")},
        {QStringLiteral("(setq rvxtmpstr (cdr(assoc 0 (entget(handent \"3C\")))))"), QStringLiteral("rvxtmpstr"),
         QStringLiteral("CIRCLE")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Program.toStdString());
        // With "before" in the variable, a nil result shows that the program assigned nil; without
        // it, a program that did nothing would look the same.
        FHost->SetLispVariable(c.Variable, QStringLiteral("before"));
        EXPECT_TRUE(Run(c.Program + QLatin1Char('\r')));
        EXPECT_EQ(FHost->LispVariable(c.Variable), c.Value);
    }

    // The variable-to-file program then writes the LISP variable as print does: a text in quotes.
    Run(QStringLiteral("(setq $USERSI1 (cdr(assoc 8 (entget(handent \"1A\")))))"));
    FHost->SetLispVariable(QStringLiteral("quoted"), QStringLiteral("a\"b\\c"));
    const QString file = TempPath(QStringLiteral("var.tmp"));
    // Both runs open the same file with "a", so the second adds to what the first wrote. The host
    // has no variable of either name, and princ writes nil for each.
    for (const char *name : {"$USERSI1", "quoted"})
        EXPECT_TRUE(Run(QStringLiteral("(setq f (open \"%1\" \"a\"))\r(princ (getvar \"%2\") f)\r(print %2 f)\r(close f)\r")
                            .arg(file, QLatin1String(name))));
    // princ writes nil with no line end; print writes a line end, the value in quotes and a blank.
    // The second run's nil therefore follows that blank on the same line, and in its value the
    // quote and the backslash are escaped again.
    EXPECT_EQ(FileText(file), QStringLiteral("nil\n\"Opisy\" nil\n\"a\\\"b\\\\c\" "));
}

TEST_F(CadHostLispProgramsTest, TextChangeProgramStoresTheTextUnescaped)
{
    struct Case {
        QString Literal; // as the LISP text holds it
        QString Text;    // as the drawing holds it
    };
    // Two steps are undone: first LISP's escapes, then the \U+XXXX form. The literal
    // \\U+005CU+0041 becomes \U+005CU+0041 and then \U+0041, which must stay as it is; decoding a
    // second time would turn it into A.
    const Case cases[] = {
        {QStringLiteral("nowy"), QStringLiteral("nowy")},
        {QStringLiteral("a \\\"q\\\" b\\\\c"), QStringLiteral("a \"q\" b\\c")},
        // A character the link's code page lacks comes as "\U+XXXX"; the link writes a backslash that
        // would start that form as "\U+005C".
        {QStringLiteral("\\\\U+0105le \\\\U+2116"), QStringLiteral("ąle №")},
        {QStringLiteral("\\\\U+005CU+0041"), QStringLiteral("\\U+0041")},
        {QStringLiteral("ł;"), QStringLiteral("ł;")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Literal.toStdString());
        EXPECT_TRUE(Run(ChangeText(QStringLiteral("1A"), c.Literal)));
        EXPECT_EQ(Text(QStringLiteral("1A")), c.Text);
    }
    EXPECT_TRUE(Traced(QStringLiteral("LISP entmod 1A")));
    EXPECT_TRUE(Traced(QStringLiteral("LISP entupd 1A")));
    // The layer and the rest of the text stay.
    EXPECT_EQ(FHost->EntityByHandle(QStringLiteral("1A"))->Get_LayerName(), QStringLiteral("Opisy"));
}

TEST_F(CadHostLispProgramsTest, MultilineProgramPutsTheEntityAtElevationZero)
{
    // The vertices start at height 5, so a Z of 0 afterwards can only come from the program's
    // CHANGE command.
    const QString handle = AddPolyline(5, QStringLiteral("#1ML"));
    ASSERT_FALSE(handle.isEmpty());
    const QString program =
        QStringLiteral("(setq eh (handent \"%1\") e (entget eh)) (entmod (subst (cons 40 1.500000) (assoc 40 e) e)) "
                       "(setq ss (ssadd eh)) (command \"_CHANGE\" ss \"\" \"_P\" \"_E\" \"0\" \"\")\r")
            .arg(handle);
    EXPECT_TRUE(Run(program));
    auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(FHost->EntityByHandle(handle));
    ASSERT_TRUE(polyline);
    for (int i = 0; i < polyline->Get_VertexCount(); ++i)
        EXPECT_EQ(polyline->Get_Vertex(i).Z, 0.0) << i;
    EXPECT_TRUE(Traced(QStringLiteral("change %1 elevation 0").arg(handle)));
    // The drawing keeps no multiline scale: the program's is told in the trace.
    EXPECT_TRUE(Traced(QStringLiteral("LISP multiline scale not kept %1 1.5").arg(handle)));
    // The command ended with its last Enter: the next typed command is a command again.
    FHost->TypeInput(QStringLiteral("AI_DESELECT\r"));
    EXPECT_TRUE(Traced(QStringLiteral("command AI_DESELECT")));
}

TEST_F(CadHostLispProgramsTest, ExtendedDataProgramsStoreTheValuesAsSent)
{
    // The fixture drawing must not know the application yet, or the check after the run would not
    // show that the program's regapp registered it.
    ASSERT_FALSE(FHost->IsAppIdRegistered(QStringLiteral("ARVEX")));
    EXPECT_TRUE(Run(QString::fromUtf8(XDataProgram)));
    EXPECT_TRUE(FHost->IsAppIdRegistered(QStringLiteral("ARVEX")));
    EXPECT_EQ(FHost->Variable(QStringLiteral("CMDECHO")), QVariant(1));
    const std::optional<TCadHostXData> text = FHost->EntityXData(QStringLiteral("1A"), QStringLiteral("ARVEX"));
    ASSERT_TRUE(text);
    // The codes are kept in the order of the program's list, and the handle under 1005 is stored
    // as text like the string before it.
    EXPECT_EQ(text->Codes, (QList<int>{1000, 1005}));
    EXPECT_EQ(text->Values, (QVariantList{QStringLiteral("klucz=\"q\" c:\\x ą"), QStringLiteral("2B")}));
    const std::optional<TCadHostXData> circle = FHost->EntityXData(QStringLiteral("3C"), QStringLiteral("ARVEX"));
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->Values, QVariantList{QStringLiteral("$xyz[1.5 2 3]")});

    // The function of the single-entity program: its call stores, and its locals leave the
    // variables of the same names as they were.
    FHost->SetLispVariable(QStringLiteral("ent"), QStringLiteral("outer"));
    EXPECT_TRUE(Run(AddXDataDefun(QStringLiteral("3C"), QStringLiteral(" (cons 1000 \"a=1\") (cons 1000 \"b=2\")"))));
    EXPECT_TRUE(FHost->DefinedLispFunctions().contains(QStringLiteral("RVX_ADD_XDATA")));
    // The entity held a $xyz text from the program before. Storing for the same application
    // replaces the whole list, so just the two new values are left.
    EXPECT_EQ(FHost->EntityXData(QStringLiteral("3C"), QStringLiteral("ARVEX"))->Values,
              (QVariantList{QStringLiteral("a=1"), QStringLiteral("b=2")}));
    EXPECT_EQ(FHost->LispVariable(QStringLiteral("ENT")), QVariant(QStringLiteral("outer")));
    // Typed as a later program, the function defined before is called again.
    FHost->TypeInput(QStringLiteral("(rvx_add_xdata (handent \"2B\"))\r"));
    EXPECT_EQ(FHost->EntityXData(QStringLiteral("2B"), QStringLiteral("ARVEX"))->Values,
              (QVariantList{QStringLiteral("a=1"), QStringLiteral("b=2")}));

    // An application never registered: AutoCAD refuses the change and the program goes on.
    const QString unregistered =
        QStringLiteral("(setq ent (entget (handent \"1A\")))(setq newxlist (list -3 (list \"OBCY\" (cons 1000 \"x\"))))"
                       "(setq ent (append ent (list newxlist)))(entmod ent)(setq done 1)");
    // A refused entmod is not an error: the run still counts as successful, and the variable set
    // by the last form proves that the forms after the refusal were run.
    EXPECT_TRUE(Run(unregistered));
    EXPECT_FALSE(FHost->EntityXData(QStringLiteral("1A"), QStringLiteral("OBCY")));
    EXPECT_EQ(FHost->LispVariable(QStringLiteral("done")), QVariant(1));
    EXPECT_TRUE(Traced(QStringLiteral("LISP entmod refused 1A: application not registered: \"OBCY\"")));
}

TEST_F(CadHostLispProgramsTest, RecordProgramReplacesTheDictionaryRecord)
{
    EXPECT_TRUE(Run(RecordProgram(QStringLiteral("2B"), {QStringLiteral("v1"), QStringLiteral("a \\\"b\\\" \\\\U+0142")})));
    EXPECT_TRUE(FHost->HasDictionary(Dictionary));
    std::optional<TCadHostXData> record = FHost->DictionaryRecord(Dictionary, QStringLiteral("2B"));
    ASSERT_TRUE(record);
    // The record's own name comes first, then the two literals, which makes three values under
    // code 1.
    EXPECT_EQ(record->Codes, (QList<int>{1, 1, 1}));
    EXPECT_EQ(record->Values, (QVariantList{QStringLiteral("2B"), QStringLiteral("v1"), QStringLiteral("a \"b\" ł")}));

    // Again: the dictionary is found, the old record goes and the new one takes its place.
    EXPECT_TRUE(Run(RecordProgram(QStringLiteral("2B"), {QStringLiteral("w")})));
    // A record under another name goes into the same dictionary and must leave the record of 2B as
    // it is.
    EXPECT_TRUE(Run(RecordProgram(QStringLiteral("DRAWING"), {QStringLiteral("rysunek=1")})));
    record = FHost->DictionaryRecord(Dictionary, QStringLiteral("2B"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Values, (QVariantList{QStringLiteral("2B"), QStringLiteral("w")}));
    EXPECT_EQ(FHost->DictionaryRecord(Dictionary, QStringLiteral("DRAWING"))->Values,
              (QVariantList{QStringLiteral("DRAWING"), QStringLiteral("rysunek=1")}));
    EXPECT_TRUE(Traced(QStringLiteral("LISP entdel record \"%1\" \"2B\"").arg(Dictionary)));

    // The entity's redirection to its record.
    EXPECT_TRUE(Run(AddXDataDefun(QStringLiteral("2B"),
                                  QStringLiteral(" (cons 1000 \"VelmoraDictionary\") (cons 1000 \"2B\")"))));
    // In place of the values, the entity's extended data holds a marker and the record's name,
    // here its own handle, which leads to the record stored above.
    EXPECT_EQ(FHost->EntityXData(QStringLiteral("2B"), QStringLiteral("ARVEX"))->Values,
              (QVariantList{QStringLiteral("VelmoraDictionary"), QStringLiteral("2B")}));
}

TEST_F(CadHostLispProgramsTest, ProgramsNotRecognisedOrFailingLeaveTheDrawing)
{
    struct Case {
        const char *Name;
        QString Program;
        QString Event; // the start of the event that tells why
    };
    const Case cases[] = {
        {"a call of another function",
         ChangeText(QStringLiteral("1A"), QStringLiteral("inny")) + QStringLiteral("(vl-cmdf \"_LINE\")"),
         QStringLiteral("unrecognised LISP program: (VL-CMDF")},
        {"a function inside a form", QStringLiteral("(setq e (entget (car (entsel))))"),
         QStringLiteral("unrecognised LISP program: (SETQ E")},
        {"a selection that asks the user", QStringLiteral("(setq ss (ssget))(sssetfirst nil ss)"),
         QStringLiteral("unrecognised LISP program: (SETQ SS (SSGET))")},
        {"a wrong argument count", QStringLiteral("(entmod)"), QStringLiteral("unrecognised LISP program: (ENTMOD)")},
        {"an unknown handle", ChangeText(QStringLiteral("77"), QStringLiteral("inny")),
         QStringLiteral("LISP error: bad argument type: lentityp nil")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        FHost->ClearTrace();
        // In the first case a valid text change comes before the foreign call, and even that must
        // have no effect: one unknown form keeps the whole program from changing the drawing.
        EXPECT_FALSE(Run(c.Program));
        EXPECT_EQ(Text(QStringLiteral("1A")), QStringLiteral("stary"));
        const QStringList events = Events();
        // The reason need not be the last event and its text goes on after the part given, so each
        // event is compared by its start.
        EXPECT_TRUE(std::any_of(events.cbegin(), events.cend(),
                                [&c](const QString &aLine) { return aLine.startsWith(QStringLiteral("Host: ") + c.Event); }))
            << events.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(CadHostLispProgramsTest, UndoBackRestoresTheEntitiesOfTheMark)
{
    FHost->TypeInput(QStringLiteral("_.UNDO _MARK\r"));
    EXPECT_TRUE(Traced(QStringLiteral("undo mark")));
    // Three kinds of change after the mark: a text edited, an entity deleted and one added. The
    // last two cancel out in the count, 3 - 1 + 1 = 3, so the handles have to be checked as well.
    Run(ChangeText(QStringLiteral("1A"), QStringLiteral("zmieniony")));
    Run(QStringLiteral("(entdel (handent \"3C\"))"));
    AddPolyline(1);
    ASSERT_EQ(FHost->EntityHandles().size(), 3);
    ASSERT_FALSE(FHost->EntityByHandle(QStringLiteral("3C")));

    FHost->TypeInput(QStringLiteral("_.UNDO _BACK\r"));
    EXPECT_TRUE(Traced(QStringLiteral("undo back")));
    // The added polyline is gone, and the deleted circle is back under its old handle and at its
    // old place in the order. Its colour below shows that its properties came back too.
    EXPECT_EQ(FHost->EntityHandles(), (QStringList{QStringLiteral("1A"), QStringLiteral("2B"), QStringLiteral("3C")}));
    EXPECT_EQ(Text(QStringLiteral("1A")), QStringLiteral("stary"));
    ASSERT_TRUE(FHost->EntityByHandle(QStringLiteral("3C")));
    EXPECT_EQ(FHost->EntityByHandle(QStringLiteral("3C"))->Get_Color(), 1);

    // Without a mark left, undo back changes nothing.
    FHost->TypeInput(QStringLiteral("_.UNDO _BACK\r"));
    // The first undo back used up the only mark, so this one finds none and the three entities
    // stay.
    EXPECT_TRUE(Traced(QStringLiteral("undo back: no mark")));
    EXPECT_EQ(FHost->EntityHandles().size(), 3);
}

TEST_F(CadHostLispProgramsTest, TypedCommandsOpenSaveCloseZoomAndExplode)
{
    // A name with a blank comes between double quotes; the drawing is the file opened.
    const QString blank = CopyFixture(QStringLiteral("programs.dxf"), QStringLiteral("plan y/plan x.dxf"));
    FHost->TypeInput(QStringLiteral("_FILEOPEN \"%1\"\r").arg(blank));
    EXPECT_EQ(FHost->DrawingFileName(), blank);
    EXPECT_TRUE(Traced(QStringLiteral("drawing opened \"%1\"").arg(blank)));
    // A file that cannot be read leaves the drawing.
    FHost->TypeInput(QStringLiteral("_FILEOPEN %1\r").arg(TempPath(QStringLiteral("brak.dxf"))));
    EXPECT_EQ(FHost->DrawingFileName(), blank);
    EXPECT_TRUE(Events().last().startsWith(QStringLiteral("Host: drawing not opened")));

    // Saved and closed as the link does it before opening another drawing.
    Run(ChangeText(QStringLiteral("1A"), QStringLiteral("zapisany")));
    FHost->TypeInput(QStringLiteral("(command \"_qsave\")\r(command \"_CLOSE\")\r"));
    EXPECT_TRUE(Traced(QStringLiteral("drawing saved \"%1\"").arg(blank)));
    EXPECT_TRUE(Traced(QStringLiteral("drawing closed")));
    EXPECT_EQ(FHost->EntityHandles().size(), 0);
    // Opening the file again shows that the changed text reached the disk: the drawing in memory
    // was emptied by the close.
    FHost->TypeInput(QStringLiteral("_FILEOPEN \"%1\"\r").arg(blank));
    EXPECT_EQ(Text(QStringLiteral("1A")), QStringLiteral("zapisany"));

    // Zoom window: the view's centre and height.
    FHost->TypeInput(QStringLiteral("_Zoom _w 95.0000,175.0000,0 105.0000,225.0000,0 \r\r"));
    // The corners 95,175 and 105,225 give the centre 100,200, and the height is 225 - 175 = 50.
    EXPECT_EQ(FHost->Variable(QStringLiteral("VIEWCTR")), QVariant(QVariantList{100.0, 200.0, 0.0}));
    EXPECT_EQ(FHost->Variable(QStringLiteral("VIEWSIZE")).toDouble(), 50.0);

    // Explode the last entity: typed, and from a program; a polyline becomes its segments.
    const QString first = AddPolyline(0);
    // _L picks the entity added last, the empty Enter after it ends the selection and the command
    // runs. The polyline therefore has to be added just before.
    FHost->TypeInput(QStringLiteral("_EXPLODE\r_L\r\r"));
    EXPECT_TRUE(Traced(QStringLiteral("explode ") + first));
    EXPECT_FALSE(FHost->EntityByHandle(first));
    // Three entities of the drawing and the two segments that replace the polyline make 5. The
    // second explode adds two more, for 7.
    EXPECT_EQ(FHost->EntityHandles().size(), 5);
    const QString second = AddPolyline(0);
    EXPECT_TRUE(Run(QStringLiteral("(command \"_.EXPLODE\" \"_L\")")));
    EXPECT_TRUE(Traced(QStringLiteral("explode ") + second));
    EXPECT_EQ(FHost->EntityHandles().size(), 7);

    // A point goes to the running command; a cancel ends a command that waits.
    FHost->TypeInput(QStringLiteral("1.500000,-2.000000\r"));
    // The point is traced without trailing zeros, and a Z that was not typed counts as 0.
    EXPECT_TRUE(Traced(QStringLiteral("point 1.5,-2,0")));
    FHost->TypeInput(QStringLiteral("1,abc\r"));
    // One part that is no number makes the whole input no point, so it is taken for a command
    // name.
    EXPECT_TRUE(Traced(QStringLiteral("unknown command \"1,abc\"")));
    // IntelliCAD's point is a LISP variable the running command reads.
    FHost->TypeInput(QStringLiteral("(setq tmppt '(1.50000000 -2.00000000 0))\r"));
    // The third coordinate has no decimal point in the LISP text and is expected as the integer 0
    // beside two reals.
    EXPECT_EQ(FHost->LispVariable(QStringLiteral("tmppt")), QVariant(QVariantList{1.5, -2.0, 0}));
    // ZOOM waits for its options, and the escape character ends it. If it were still waiting, the
    // UNDO line that follows would be taken as its input and no mark would be traced.
    FHost->TypeInput(QStringLiteral("_ZOOM\r\x1b"));
    FHost->TypeInput(QStringLiteral("_.UNDO _MARK\r"));
    EXPECT_TRUE(Traced(QStringLiteral("undo mark")));
}

TEST_F(CadHostLispProgramsTest, ExtentsMacroWritesTheLinksTwoFiles)
{
    // Kept so that the end of the test can put it back: a null array means the variable was not
    // set, which differs from one set to an empty value.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Sends the macro's answer files into the test's own folder. It must be set before the folder
    // is asked for below, since that path is used to find the files.
    qputenv("TMPDIR", FTemp.path().toLocal8Bit());
    QString error;
    const QString folder = PlatformUserTempFolder(&error);
    ASSERT_FALSE(folder.isEmpty()) << error.toStdString();

    // The text's box depends on the font: the drawing here has a polyline and a circle only.
    FHost->NewDrawing();
    const auto space = FHost->Drawing()->Get_ModelSpace();
    space->Add3DPoly(TCadPoint3DArray{{-1, 0, 0}, {10, 0, 0}, {10, 5, 0}});
    space->AddCircle({50, 60, 0}, 5);
    FHost->TypeInput(QStringLiteral("-VBARUN ThisDrawing.GetDrawingBoundingBox\r"));
    // The lines are the count, then the lowest Y, lowest X, highest Y and highest X, with Y before
    // X. The polyline gives the low corner -1,0; the circle at 50,60 with radius 5 gives the high
    // one 55,65, hence 0, -1, 65, 55.
    EXPECT_EQ(FileText(folder + QStringLiteral("Corvane_out.tmp")), QStringLiteral("2\r\n0\r\n-1\r\n65\r\n55\r\n"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("Corvane_end.tmp")));

    // An empty drawing: a count of 0 and nothing more.
    QFile::remove(folder + QStringLiteral("Corvane_end.tmp"));
    FHost->NewDrawing();
    EXPECT_TRUE(FHost->RunVbaMacro(QStringLiteral("ThisDrawing.GetDrawingBoundingBox")));
    EXPECT_EQ(FileText(folder + QStringLiteral("Corvane_out.tmp")), QStringLiteral("0\r\n"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("Corvane_end.tmp")));

    // The environment belongs to the whole process, so later tests would otherwise be sent to a
    // folder that is deleted with this fixture.
    if (oldTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
}

} // namespace cadhostlispprogramstest
