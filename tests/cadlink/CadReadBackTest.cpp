// Reading the drawing back against the recording CAD program: the AutoLISP dump program and the
// BASIC element-dump macro as the CAD program receives them (written by hand), the library's
// parameter file, and per platform the dump files the CAD side writes (by hand, as the CAD
// program writes them) when the program, the macro or the library call runs.
#include "CadReadBack.h"
#include "CadModelImplDocument.h"
#include "CadModelIntf.h"
#include "CadStateTestSupport.h"
#include "CorvaneInprocCalls.h"
#include "TestSupport.h"

#include <QFileInfo>

using namespace cadstatetest;

namespace {

// One entity of an AutoLISP dump: its -1, 0, 5, 8 and 10 pairs (a POINT), as _zapisz writes them.
QStringList LispPoint(const QString &aHandle, const QString &aLayer, double aX = 1, double aY = 2,
                      const QString &aXdata = QString())
{
    // Lines come in pairs, group code first and value second, so a reader steps through them two
    // at a time. Coordinates are printed with eight decimals: x = 1 and y = 2 give "(1.00000000
    // 2.00000000 0.00000000)", the same form that the program's _pt function builds with rtos.
    QStringList lines{QStringLiteral("-1"), QStringLiteral("<Entity name: 7ef0%1>").arg(aHandle),
                      QStringLiteral("0"),  QStringLiteral("POINT"),
                      QStringLiteral("5"),  aHandle,
                      QStringLiteral("8"),  aLayer,
                      QStringLiteral("10"), QStringLiteral("(%1 %2 0.00000000)").arg(aX, 0, 'f', 8).arg(aY, 0, 'f', 8)};
    // The -3 pair stands last and is left out entirely when there is no extended data, so an
    // entity without it has no empty value line that could be taken for data.
    if (!aXdata.isEmpty())
        lines << QStringLiteral("-3") << aXdata;
    return lines;
}

// Builds a dump of several points in the order given, which is what the sorting and trimming cases
// rely on. Layers are decoded as UTF-8 because the tests use Polish names such as SŁUPY; handles
// are plain hex digits.
QStringList LispDump(const std::vector<std::pair<const char *, const char *>> &aEntities)
{
    QStringList lines;
    double x = 0;
    // x grows before each use, so the entities lie at x = 1, 2, 3 and no two points of one dump
    // coincide.
    for (const auto &[handle, layer] : aEntities)
        lines << LispPoint(QLatin1String(handle), QString::fromUtf8(layer), x += 1, 2);
    return lines;
}

// A MicroStation element dump of lines (automation form), one per file position and level.
QStringList UstnLineDump(const std::vector<std::pair<const char *, const char *>> &aElements)
{
    // Each key line is followed by its value, and StartPoint and EndPoint by three value lines.
    // Apart from file position and level the lines are identical, from (1, 2, 0) to (3, 4, 0), so
    // a difference between two results can come from these two fields alone.
    QStringList lines;
    for (const auto &[id, level] : aElements)
        lines << QStringLiteral("StartElement") << QStringLiteral("0") << QStringLiteral("Type") << QStringLiteral("3")
              << QStringLiteral("TypeName") << QStringLiteral("?") << QStringLiteral("Props") << QStringLiteral("0")
              << QStringLiteral("FilePos") << QLatin1String(id) << QStringLiteral("LevelName")
              << QString::fromUtf8(level) << QStringLiteral("Color") << QStringLiteral("3") << QStringLiteral("Wt")
              << QStringLiteral("0") << QStringLiteral("Style") << QStringLiteral("0") << QStringLiteral("Cplx")
              << QStringLiteral("0") << QStringLiteral("StartPoint") << QStringLiteral(" 1.00000000000000E+0000")
              << QStringLiteral(" 2.00000000000000E+0000") << QStringLiteral(" 0.00000000000000E+0000")
              << QStringLiteral("EndPoint") << QStringLiteral(" 3.00000000000000E+0000")
              << QStringLiteral(" 4.00000000000000E+0000") << QStringLiteral(" 0.00000000000000E+0000")
              << QStringLiteral("EndElement") << QStringLiteral("0");
    return lines;
}

// The handles of the entities read; none for no collection or an empty one.
QStringList Handles(const std::shared_ptr<ICadModelEntities> &aEntities)
{
    // Since a null collection and an empty one both give an empty list here, tests that care about
    // the difference check the pointer itself as well.
    QStringList handles;
    if (!aEntities)
        return {};
    for (int i = 0; i < aEntities->Get_Count(); ++i)
        handles << aEntities->ItemObj(i)->Get_Handle();
    return handles;
}

class CadReadBackTest : public CadStateTest
{
protected:
    // The choice of export road outlives a single read, as the document tests show, so it is reset
    // before each test and again afterwards. Otherwise a test in which the export failed would
    // push the next one onto the LISP dump.
    void SetUp() override
    {
        CadStateTest::SetUp();
        ResetCadDrawingExportRoad();
    }
    // Undoes the global program folder set by Use() before the base class tears down its own
    // state.
    void TearDown() override
    {
        SetCorvaneProgramFolder(QString());
        ResetCadDrawingExportRoad();
        CadStateTest::TearDown();
    }

    // Prepares one platform and may be called several times in a test, once per case. It clears
    // the records and puts LispWrites and ServerAnswers back to their defaults, but leaves
    // LibraryDump, LibraryResult and OnTyped as they are; a case that depends on those must set
    // them itself. Settings such as ServerAnswers have to be made after this call, or they are
    // overwritten.
    void Use(TStateColumn aColumn)
    {
        UseColumn(aColumn);
        Programs.clear();
        Parameters.clear();
        LispAnswer.clear();
        LispWrites = true;
        ServerAnswers = false;
        // CMDACTIVE 0 reports that no command is running, and SECURELOAD 0 that LISP files load
        // without a trust prompt, so the link finds the drawing ready for a program.
        Cad->Variables.insert(QStringLiteral("CMDACTIVE"), 0);
        Cad->Variables.insert(QStringLiteral("SECURELOAD"), 0);
        Cad->OnCommand = [this](const QString &aCommand) { Command(aCommand); };
        // Here the program text arrives directly as the argument, while Command() has to fetch it
        // from a file. The trace gets the fixed word "<program>" in place of the text, which
        // contains temporary paths; the text itself is kept in Programs.
        Cad->Document->Method(QStringLiteral("EvaluateLispExpression"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Document"), "EvaluateLispExpression", {QStringLiteral("<program>")});
            RunProgram(aArgs.value(0).toString());
            return QVariant();
        });
        // The in-process library beside the program; the server answers when ServerAnswers.
        const QString folder = Folder.filePath(QStringLiteral("program"));
        // An empty file with the library's name is enough, because no code in it is run: the
        // server object below answers in its place. The folder must exist first, since opening a
        // file does not create its directory.
        QDir().mkpath(folder);
        QFile library(folder + QStringLiteral("/") + CorvaneInprocLibFileName);
        // A failed ASSERT leaves this function but not the test that called it, so the test would
        // go on with a half-prepared platform and may report further failures after this one.
        ASSERT_TRUE(library.open(QIODevice::WriteOnly));
        SetCorvaneProgramFolder(folder);
        // Puts the remembered server check back to its starting value, so that a case with
        // ServerAnswers true does not decide the next one, where it is false.
        CadServerTested = -1;
        auto server = std::make_shared<TAutomationObject>();
        server->Value(QStringLiteral("Name"), QStringLiteral("Server"));
        // The answer is not the return value but a file: an empty one is created under the name in
        // the fourth argument when the server is to answer.
        server->Method(QStringLiteral("Test"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Server"), "Test", {});
            if (ServerAnswers)
                StateWriteCadFile(aArgs.value(3).toString(), {});
            return QVariant();
        });
        // The fifth argument is the one that goes into the trace; the sixth names the parameter
        // file, which RunLibrary() looks up in the temporary folder.
        server->Method(QStringLiteral("RunCvnDllFunc"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Server"), "RunCvnDllFunc", {aArgs.value(4)});
            RunLibrary(aArgs.value(5).toString());
            return QVariant();
        });
        // MicroStation's element ids: the element at file position p has the id p + 1000.
        Cad->Model->Method(QStringLiteral("GetElementByFilePosition"), [](QVariantList &aArgs) {
            // The offset of 1000 makes a converted handle recognisable: position 101 becomes 1101,
            // so a test can tell from the handle alone whether the conversion took place.
            auto element = std::make_shared<TAutomationObject>();
            element->Value(QStringLiteral("ID"), aArgs.value(0).toInt() + 1000);
            return OleVariant(element);
        });
        // MicroStation's ids are 64-bit values that automation turns into text through this call.
        // Here the number is simply printed, so 1101 becomes "1101".
        Cad->App->Method(QStringLiteral("DLongToString"), [](QVariantList &aArgs) { return QVariant(aArgs.value(0).toString()); });
        // The automation writer's selection: nothing selected.
        Cad->Model->Method(QStringLiteral("GetSelectedElements"), [this](QVariantList &aArgs) {
            // The trace entry is what tells the tests that the automation writer was used. As the
            // first MoveNext already answers false, that road finds no elements and yields no
            // handles.
            Cad->Call(QStringLiteral("Model"), "GetSelectedElements", aArgs);
            auto none = std::make_shared<TAutomationObject>();
            none->Method(QStringLiteral("MoveNext"), [](QVariantList &) { return QVariant(false); });
            return OleVariant(none);
        });
        // Without the server this raises the error COM gives for an unregistered class. The
        // library road therefore depends on ServerAnswers twice: the object must be created here,
        // and its Test call must leave a file.
        Cad->App->Method(QStringLiteral("CreateObjectInMicroStation"), [this, server](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Application"), "CreateObjectInMicroStation", aArgs);
            if (!ServerAnswers)
                throw EOleError(QStringLiteral("Invalid class string"));
            return OleVariant(server);
        });
    }

    // A typed command or key-in: a loaded LISP program runs.
    void Command(const QString &aCommand)
    {
        // LISP's load is given the path without its extension, so a command containing (load
        // "C:/tmp/7") makes the stub read C:/tmp/7.lsp. The file is read at once, while it still
        // exists.
        static const QRegularExpression load(QStringLiteral("\\(load \"([^\"]*)\"\\)"));
        if (const auto match = load.match(aCommand); match.hasMatch())
            RunProgram(ReadCadFileText(match.captured(1) + QStringLiteral(".lsp")));
        // Called for every command, loaded program or not, and after the program has run, so a
        // test can watch plain commands such as "_dxfout" too.
        if (OnTyped)
            OnTyped(aCommand);
    }

    // The dump program writes LispAnswer into the file it opens.
    void RunProgram(const QString &aProgram)
    {
        // Recorded before anything is written, so the count of Programs tells how often a program
        // ran even when LispWrites is false and no file appears.
        Programs << aProgram;
        // The output path is taken from the program text itself, as the real interpreter would do
        // it. A program without such an open call, for example one that only selects entities,
        // writes nothing.
        static const QRegularExpression open(QStringLiteral("\\(open \"([^\"]*)\" \"w\"\\)"));
        if (const auto match = open.match(aProgram); match.hasMatch() && LispWrites)
            StateWriteCadFile(match.captured(1), LispAnswer);
    }

    // The library's dump job: the parameter lines recorded, the dump and the result written.
    void RunLibrary(const QString &aParameterName)
    {
        // The server is handed a bare file name, which is resolved against the temporary folder.
        const QString path = TempFolder + aParameterName;
        QString text = ReadCadFileText(path);
        Parameters = Normalised(text.split(QStringLiteral("\r\n")));
        // The lines are split a second time from the raw text, because Normalised() puts
        // placeholders such as $TMP where the real path is needed for writing the dump.
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        // The second parameter line names the dump file. With an empty LibraryDump no file is
        // written at all, which is different from writing an empty one.
        if (!LibraryDump.isEmpty())
            StateWriteCadFile(lines.value(1), LibraryDump);
        // The result goes beside the parameter file with "_out" added to its name. Its four lines
        // are northing, easting, height and the library's answer; in the road test "1" makes the
        // dump count and "0" sends the link on to the macro.
        StateWriteCadFile(path + QStringLiteral("_out"), {QStringLiteral("5600000.5"), QStringLiteral("7500000.25"),
                                                          QStringLiteral("1.5"), LibraryResult});
    }

    // One entry per program run since the last Use(), as raw text with real paths; compare it
    // through Normalised().
    QStringList Programs;
    QStringList Parameters; // the library's parameter file, normalised
    QStringList LispAnswer;
    // False stands for a program whose selection was nil: it runs, but its open call is never
    // reached and no file appears.
    bool LispWrites = true;
    bool ServerAnswers = false;
    QStringList LibraryDump;
    QString LibraryResult = QStringLiteral("1");
    // Captures in tests are by reference to local variables, so it may be called only while the
    // test that set it is running.
    std::function<void(const QString &)> OnTyped;
};

// The dump program's fixed head and tail (lines joined by CR), with the mode's -3 lines and
// selection between them.
QString ExpectedLispProgram(bool aWithXdata, const QString &aSelection)
{
    // _pt leaves the third coordinate out when the point has none, and _zapisz writes the code and
    // the value on separate lines, which gives the pairs that LispPoint() imitates.
    QStringList lines{
        QStringLiteral("(defun _dxf (a b) (cdr (assoc a b)))"),
        QStringLiteral("(defun _pt (p) (strcat \"(\" (rtos (car p) 2 8) \" \" (rtos (cadr p) 2 8) (if (caddr p) "
                       "(strcat \" \" (rtos (caddr p) 2 8)) \"\") \")\"))"),
        QStringLiteral("(defun _zapisz (en / gr kod val app xl)"),
        QStringLiteral("(foreach gr (entget en '(\"*\"))"),
        QStringLiteral("(setq kod (car gr) val (cdr gr))"),
        QStringLiteral("(princ kod ff) (princ \"\\n\" ff)"),
        QStringLiteral("(cond")};
    // With extended data the first application's list is rebuilt so that the points under codes
    // 1010 and 1011 are printed with eight decimals, while other items pass unchanged. The outer
    // list around it gives the double parenthesis, as in ((ARVEX (1000 . NR=11))). Without
    // extended data the value is printed as it stands.
    if (aWithXdata)
        lines << QStringLiteral("((= kod -3) (setq app (car val) xl (list (car app)))")
              << QStringLiteral("(foreach it (cdr app) (setq xl (append xl (list (if (member (car it) '(1010 1011)) "
                                "(list (car it) (strcat (rtos (cadr it) 2 8) \" \" (rtos (caddr it) 2 8) \" \" "
                                "(rtos (cadddr it) 2 8))) it)))))")
              << QStringLiteral("(princ (list xl) ff))");
    else
        lines << QStringLiteral("((= kod -3) (princ val ff))");
    // The -3 branch has to come before this one: its value is a list too and would otherwise be
    // handed to _pt as if it were a point. The file is opened only inside "if selset", so an empty
    // selection leaves no file. Vertices after a POLYLINE, and attributes after an INSERT whose
    // code 66 is 1, are written by following entnext, because the selection set holds just the
    // main entity.
    lines << QStringLiteral("((and val (listp val)) (princ (_pt val) ff))")
          << QStringLiteral("((= (type val) 'REAL) (princ (rtos val 2 8) ff))") << QStringLiteral("(T (princ val ff)))")
          << QStringLiteral("(princ \"\\n\" ff)))") << aSelection << QStringLiteral("(if selset (progn")
          << QStringLiteral("(setq ff (open \"$TMP/$U1.tmp\" \"w\") i 0)") << QStringLiteral("(repeat (sslength selset)")
          << QStringLiteral("(setq en (ssname selset i) ed (entget en))") << QStringLiteral("(_zapisz en)")
          << QStringLiteral("(cond ((= (_dxf 0 ed) \"POLYLINE\") (setq en (entnext en)) (while (and en (= (_dxf 0 "
                            "(entget en)) \"VERTEX\")) (_zapisz en) (setq en (entnext en))))")
          << QStringLiteral("((and (= (_dxf 0 ed) \"INSERT\") (= (_dxf 66 ed) 1)) (setq en (entnext en)) (while (and "
                            "en (= (_dxf 0 (entget en)) \"ATTRIB\")) (_zapisz en) (setq en (entnext en)))))")
          << QStringLiteral("(setq i (1+ i)))") << QStringLiteral("(close ff)))")
          << QStringLiteral("(setq selset nil ff nil)");
    return lines.join(QLatin1Char('\r')) + QLatin1Char('\r');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// What the CAD program is given

TEST_F(CadReadBackTest, LispDumpProgramsAsTheCadProgramReadsThem)
{
    // A mode is read digit by digit. The last digit picks the entities: 0 and 2 the whole drawing,
    // 1 the implied selection, 4 one handle. Ten more means without the special handling of
    // extended data, so 14 is 4 + 10: one handle, plain -3 branch. Mode 2 sends the same program
    // as 0, since its trimming happens after reading.
    struct TCase {
        int Mode;
        const char *Handle;
        bool WithXdata;
        const char *Selection;
    };
    const TCase cases[] = {
        {0, "", true, "(setq selset (ssget \"_X\"))"},
        {1, "", true, "(setq selset (ssget \"_I\"))"},
        {2, "", true, "(setq selset (ssget \"_X\"))"},
        {4, "1A3", true, "(setq selset (if (handent \"1A3\") (ssadd (handent \"1A3\"))))"},
        {10, "", false, "(setq selset (ssget \"_X\"))"},
        {11, "", false, "(setq selset (ssget \"_I\"))"},
        {14, "2F", false, "(setq selset (if (handent \"2F\") (ssadd (handent \"2F\"))))"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Mode);
        Use(TStateColumn::Icad);
        double n = 0, e = 0, z = 0;
        std::shared_ptr<ICadModelEntities> entities;
        ReadCadEntities(c.Mode, QLatin1String(c.Handle), n, e, z, QString(), entities);
        // An ASSERT, because at(0) on an empty list would end the whole run instead of failing
        // this case.
        ASSERT_EQ(Programs.size(), 1);
        EXPECT_EQ(Normalised(Programs.at(0)), ExpectedLispProgram(c.WithXdata, QLatin1String(c.Selection)));
        EXPECT_TRUE(Handles(entities).isEmpty()); // the program wrote an empty dump
    }

    // A handle that is none of the platform never enters the program.
    Use(TStateColumn::Icad);
    // The quote and parentheses in this handle would close the handent call and start a command of
    // their own. The read has to stop before any program is sent, and the collection stays null
    // instead of empty.
    double n = 0, e = 0, z = 0;
    std::shared_ptr<ICadModelEntities> entities;
    ReadCadEntities(4, QStringLiteral("1A3\"))(command \"_erase"), n, e, z, QString(), entities);
    EXPECT_TRUE(Programs.isEmpty());
    EXPECT_FALSE(entities);
}

// On this platform the program is loaded through a typed command, so the prefix shows in the
// trace. Mode 0 selects by itself and may cancel whatever is running; mode 1 needs the selection
// the user has already made.
TEST_F(CadReadBackTest, ImpliedSelectionIsReadWithoutTheCancelPrefix)
{
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Use(TStateColumn::Acad);
        LispAnswer = LispDump({{"2A", "A"}});
        std::shared_ptr<ICadModelEntities> entities;
        double n = 0, e = 0, z = 0;
        ReadCadEntities(mode, QString(), n, e, z, QString(), entities);
        EXPECT_EQ(Handles(entities), QStringList{QStringLiteral("2A")});
        // Filtering by the call's name leaves out the other automation calls. Exactly one load is
        // expected, so the program is neither sent twice nor preceded by a separate cancel
        // command.
        const QStringList loads = Trace.filter(QStringLiteral("Document.SendCommand"));
        ASSERT_EQ(loads.size(), 1);
        // The prefix ends a running command: in mode 1 it would drop the implied selection.
        EXPECT_EQ(loads.at(0).startsWith(QLatin1String("Document.SendCommand(\"\\e\\e(load")), mode == 0)
            << loads.at(0).toStdString();
        // The trace shows each escape character as \e; this ties the two seen above to the real
        // constant.
        EXPECT_EQ(CadCommandPrefix, QStringLiteral("\x1B\x1B"));
    }
}

// ---------------------------------------------------------------------------------------------
// What comes back, per platform

TEST_F(CadReadBackTest, AutoCadFamilyReadsTheDumpPerPlatform)
{
    struct TCase {
        const char *Name;
        TStateColumn Column;
        int Mode;
        std::vector<std::pair<const char *, const char *>> Dump;
        QStringList Handles;
    };
    const QStringList nil;
    // Highest handle first, so that a sorted result (2A, 2B, 2C) and an untouched one (2C, 2B, 2A)
    // cannot be confused.
    const std::vector<std::pair<const char *, const char *>> descending{{"2C", "A"}, {"2B", "A"}, {"2A", "A"}};
    // Going back from the last entity, 24, 23 and 22 lie on B and 21 on A ends the run, so mode 2
    // keeps three of the five.
    const std::vector<std::pair<const char *, const char *>> lastOnB{
        {"20", "A"}, {"21", "A"}, {"22", "B"}, {"23", "B"}, {"24", "B"}};
    // The first entity lies on the same layer as the last, and in that case nothing is trimmed: 21
    // stays although it is on A.
    const std::vector<std::pair<const char *, const char *>> firstOnB{
        {"20", "B"}, {"21", "A"}, {"22", "B"}, {"23", "B"}};
    const TCase cases[] = {
        {"COM: ascending handles", TStateColumn::Acad, 0, descending,
         {QStringLiteral("2A"), QStringLiteral("2B"), QStringLiteral("2C")}},
        {"IntelliCAD: ascending handles", TStateColumn::Icad, 10, descending,
         {QStringLiteral("2A"), QStringLiteral("2B"), QStringLiteral("2C")}},
        {"DDE: the dump's order", TStateColumn::AcadDde, 0, descending,
         {QStringLiteral("2C"), QStringLiteral("2B"), QStringLiteral("2A")}},
        {"R14 over DDE: the dump's order", TStateColumn::AcadR14, 1, descending,
         {QStringLiteral("2C"), QStringLiteral("2B"), QStringLiteral("2A")}},
        {"mode 2: the trailing run of the last layer", TStateColumn::Acad, 2, lastOnB,
         {QStringLiteral("22"), QStringLiteral("23"), QStringLiteral("24")}},
        {"mode 12 over DDE: the same", TStateColumn::AcadDde, 12, lastOnB,
         {QStringLiteral("22"), QStringLiteral("23"), QStringLiteral("24")}},
        {"mode 2: first and last share the layer, all stay", TStateColumn::Icad, 2, firstOnB,
         {QStringLiteral("20"), QStringLiteral("21"), QStringLiteral("22"), QStringLiteral("23")}},
        {"mode 0 keeps every layer", TStateColumn::Acad, 0, lastOnB,
         {QStringLiteral("20"), QStringLiteral("21"), QStringLiteral("22"), QStringLiteral("23"), QStringLiteral("24")}},
        {"an empty drawing", TStateColumn::Acad, 0, {}, nil},
        {"TurboCAD has no road", TStateColumn::TurboCad, 0, descending, nil},
        {"DesignCAD has no road", TStateColumn::DesignCad, 0, descending, nil},
    };
    // The dump is available on every platform, also on those without a road, so an empty result
    // there means that it was not asked for or not used. The temporary folder must be empty after
    // every case, including the ones that return nothing.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Use(c.Column);
        LispAnswer = LispDump(c.Dump);
        std::shared_ptr<ICadModelEntities> entities;
        double n = 0, e = 0, z = 0;
        ReadCadEntities(c.Mode, QString(), n, e, z, QString(), entities);
        EXPECT_EQ(Handles(entities), c.Handles);
        const QStringList left = LeftFiles();
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    }
}

// Extended data can hold just a marker and a handle instead of the text. Entity 2A carries its
// string in the dump; 2B names VelmoraDictionary and itself, so its text has to be fetched through
// HandleToObject and GetXData. Mode 10 leaves that second step out.
TEST_F(CadReadBackTest, DictionaryHeldStringsAreReadThroughAutomation)
{
    struct TCase {
        int Mode;
        bool ReadsDictionary;
    };
    for (const TCase c : {TCase{0, true}, TCase{10, false}}) {
        SCOPED_TRACE(c.Mode);
        Use(TStateColumn::Acad);
        Cad->Document->Method(QStringLiteral("HandleToObject"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Document"), "HandleToObject", aArgs);
            auto entity = std::make_shared<TAutomationObject>();
            // GetXData answers through its output arguments: group codes in the second, values in
            // the third, matched by position. Code 1001 goes with the application name and 1000
            // with the string.
            entity->Method(QStringLiteral("GetXData"), [](QVariantList &aOut) {
                aOut[1] = QVariantList{1001, 1000};
                aOut[2] = QVariantList{QStringLiteral("ARVEX"), QStringLiteral("NR=12;OPIS=słup długi")};
                return QVariant();
            });
            return OleVariant(entity);
        });
        LispAnswer = LispPoint(QStringLiteral("2A"), QStringLiteral("A"), 1, 2,
                               QStringLiteral("((ARVEX (1000 . NR=11)))")) +
                     LispPoint(QStringLiteral("2B"), QStringLiteral("A"), 1, 2,
                               QStringLiteral("((ARVEX (1000 . VelmoraDictionary) (1000 . 2B)))"));
        std::shared_ptr<ICadModelEntities> entities;
        double n = 0, e = 0, z = 0;
        ReadCadEntities(c.Mode, QString(), n, e, z, QString(), entities);
        ASSERT_EQ(Handles(entities), (QStringList{QStringLiteral("2A"), QStringLiteral("2B")}));
        EXPECT_EQ(entities->ItemObj(0)->Get_XDataString(), QStringLiteral("NR=11"));
        const QString second = entities->ItemObj(1)->Get_XDataString();
        EXPECT_EQ(second.contains(QStringLiteral("OPIS=słup długi")), c.ReadsDictionary) << second.toStdString();
        // One lookup for 2B and none for 2A: an entity whose string is already in the dump must
        // not cost an automation call.
        EXPECT_EQ(Trace.filter(QStringLiteral("Document.HandleToObject")),
                  c.ReadsDictionary ? QStringList{QStringLiteral("Document.HandleToObject(\"2B\")")} : QStringList{});
    }
}

// No dump file gives a null collection, unlike an empty dump, which gave an empty result above.
// The program count of one shows that the link does not try the program again when the file fails
// to appear.
TEST_F(CadReadBackTest, MissingDumpGivesNoEntities)
{
    for (const TStateColumn column : {TStateColumn::Acad, TStateColumn::AcadDde, TStateColumn::Icad}) {
        SCOPED_TRACE(StateColumnName(column));
        Use(column);
        LispWrites = false; // no selection: the program opens no file
        std::shared_ptr<ICadModelEntities> entities;
        double n = 0, e = 0, z = 0;
        ReadCadEntities(1, QString(), n, e, z, QString(), entities);
        EXPECT_FALSE(entities);
        EXPECT_EQ(Programs.size(), 1);
    }
}

TEST_F(CadReadBackTest, PickOnAutoCadReadsThePickedEntityWithItsPoint)
{
    Use(TStateColumn::Acad);
    auto utility = std::make_shared<TAutomationObject>();
    QString picked = QStringLiteral("1A3");
    // The lambda refers to the local variable, so clearing picked later turns the same object into
    // a user who cancels; AutoCAD reports that by raising an error and not by an empty result.
    utility->Method(QStringLiteral("GetEntity"), [&picked](QVariantList &aArgs) {
        if (picked.isEmpty())
            throw EOleError(QStringLiteral("User cancelled"));
        auto entity = std::make_shared<TAutomationObject>();
        entity->Value(QStringLiteral("handle"), picked);
        aArgs[0] = OleVariant(entity);
        // The drawing gives easting first. The link swaps the two, so its x receives 5600020.5 and
        // its y 7500010.25, while the height stays in place.
        aArgs[1] = QVariantList{7500010.25, 5600020.5, 1.5};
        return QVariant();
    });
    Cad->Document->Value(QStringLiteral("Utility"), OleVariant(utility));
    LispAnswer = LispPoint(QStringLiteral("1A3"), QStringLiteral("SŁUPY"));
    double x = 0, y = 0, z = 0;
    std::shared_ptr<ICadModelEntity> entity;
    PickCadModelEntityEx(QStringLiteral("Wskaż słup"), x, y, z, entity);
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->Get_Handle(), QStringLiteral("1A3"));
    EXPECT_EQ(entity->Get_LayerName(), QStringLiteral("SŁUPY"));
    EXPECT_DOUBLE_EQ(x, 5600020.5); // the northing
    EXPECT_DOUBLE_EQ(y, 7500010.25);
    EXPECT_DOUBLE_EQ(z, 1.5);
    ASSERT_EQ(Programs.size(), 1);
    // After the pick just the handle is used: the entity is read by the program for a single
    // handle, the same selection as in mode 4.
    EXPECT_TRUE(Programs.at(0).contains(QLatin1String("(ssadd (handent \"1A3\"))")));

    // A dump of two entities is no single pick.
    Use(TStateColumn::Acad);
    Cad->Document->Value(QStringLiteral("Utility"), OleVariant(utility));
    // The entity variable still holds the first pick here, so the check below also proves that a
    // failed pick clears the result.
    LispAnswer = LispDump({{"1A3", "A"}, {"1A4", "A"}});
    PickCadModelEntity(QStringLiteral("Wskaż"), entity);
    EXPECT_FALSE(entity);

    // The program ran but wrote nothing: the wait shows its window with the sentence after 3 s.
    Use(TStateColumn::Acad);
    Cad->Document->Value(QStringLiteral("Utility"), OleVariant(utility));
    // Program and pick both succeed in this case and just the file is missing, so the waiting
    // itself is what gets tested.
    LispWrites = false;
    PickCadModelEntity(QStringLiteral("Wskaż"), entity);
    EXPECT_FALSE(entity);
    EXPECT_EQ(WaitWindows, QStringList{QStringLiteral("|Nie zaznaczono żadnych elementów")});
    EXPECT_EQ(Programs.size(), 1);

    // Nothing picked: no program runs.
    Use(TStateColumn::Acad);
    Cad->Document->Value(QStringLiteral("Utility"), OleVariant(utility));
    // An empty name makes GetEntity raise. The entity is already null from the step before, so the
    // empty Programs list is the telling check.
    picked.clear();
    PickCadModelEntity(QStringLiteral("Wskaż"), entity);
    EXPECT_FALSE(entity);
    EXPECT_TRUE(Programs.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// MicroStation

TEST_F(CadReadBackTest, MicroStationRoadPerVersionAndServer)
{
    struct TCase {
        const char *Name;
        TStateColumn Column;
        float Version;
        bool Server;
        int Mode;
        const char *Road; // "library", "writer", "macro"
        QStringList Handles;
    };
    const QStringList nil;
    const QStringList all{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")};
    const QStringList trimmed{QStringLiteral("102"), QStringLiteral("103")};
    // The same three elements after conversion, 101 + 1000 and so on. The cases expect them where
    // 8.x is driven by automation, the macro made the dump and the mode includes extended data;
    // over DDE, on V7 and in mode 12 the file positions stay as handles.
    const QStringList ids{QStringLiteral("1101"), QStringLiteral("1102"), QStringLiteral("1103")};
    const TCase cases[] = {
        {"10.x with the server: the library", TStateColumn::Ustn, 10.0f, true, 0, "library", all},
        {"8.x with the server: the library", TStateColumn::Ustn, 8.11f, true, 10, "library", all},
        {"8.x with the server, mode 2 trimmed", TStateColumn::Ustn, 8.11f, true, 2, "library", trimmed},
        {"10.x without the server: the automation writer", TStateColumn::Ustn, 10.0f, false, 1, "writer", nil},
        {"8.x without the server: the macro, file positions become ids", TStateColumn::Ustn, 8.11f, false, 0, "macro",
         ids},
        {"8.x without the server, mode 12 trimmed, no ids without extended data", TStateColumn::Ustn, 8.11f, false, 12,
         "macro", trimmed},
        {"8.x over DDE: the macro", TStateColumn::UstnDde, 8.11f, false, 1, "macro", all},
        {"V7: the macro, never the server", TStateColumn::Ustn7, 7.0f, true, 0, "macro", all},
        {"8.x, library answers 0: the macro", TStateColumn::Ustn, 8.11f, true, 0, "library+macro", ids},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Use(c.Column);
        CadProductVersion = c.Version;
        ServerAnswers = c.Server;
        const QStringList dump = UstnLineDump({{"101", "A"}, {"102", "B"}, {"103", "B"}});
        LibraryDump = dump;
        // The combined road gets a complete dump from the library but the answer 0. The link must
        // then discard that dump and run the macro, which is why both roads leave traces in that
        // case.
        LibraryResult = QLatin1String(c.Road) == QLatin1String("library+macro") ? QStringLiteral("0") : QStringLiteral("1");
        // Library and macro would give the same elements, so the handles alone do not prove the
        // road; the three checks after the read do.
        Cad->MacroAnswer = dump;
        std::shared_ptr<ICadModelEntities> entities;
        double n = 0, e = 0, z = 0;
        ReadCadEntities(c.Mode, QString(), n, e, z, QString(), entities);
        const QString road = QLatin1String(c.Road);
        // A road name is matched at its start for the library and at its end for the macro, so
        // "library+macro" satisfies both checks while "writer" satisfies neither.
        EXPECT_EQ(!Parameters.isEmpty(), road.startsWith(QLatin1String("library")));
        EXPECT_EQ(!Cad->Received.isEmpty(), road.endsWith(QLatin1String("macro")));
        EXPECT_EQ(!Trace.filter(QStringLiteral("Model.GetSelectedElements")).isEmpty(), road == QLatin1String("writer"));
        if (road == QLatin1String("library")) {
            // Mode 2 goes to the library as 0: the trimming is the link's.
            const QString lineMode = QString::number((c.Mode % 10 == 2 ? 0 : c.Mode % 10) + (c.Mode >= 10 ? 10 : 0));
            // The second line is the dump file that RunLibrary() writes and the fifth the mode.
            // Mode 10 gives 0 + 10 and is sent as "10", mode 2 is sent as "0", and the expected
            // handles 102 and 103 show that the trimming was still done afterwards.
            EXPECT_EQ(Parameters, (QStringList{QString(), QStringLiteral("$TMP/$U1.tmp"), QString(), QString(), lineMode,
                                               QString()}));
            // These values come from the library's "_out" file, not from the dump, so they prove
            // that the result file was read as well.
            EXPECT_DOUBLE_EQ(n, 5600000.5);
            EXPECT_DOUBLE_EQ(e, 7500000.25);
            EXPECT_DOUBLE_EQ(z, 1.5);
        }
        EXPECT_EQ(Handles(entities), c.Handles);
        // Only names beginning with a digit are counted here, unlike in the AutoCAD test, where no
        // file at all may remain.
        const QStringList left = LeftFiles().filter(QRegularExpression(QStringLiteral("^\\d")));
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(CadReadBackTest, FilePositionsBecomeElementIds)
{
    Use(TStateColumn::Ustn);
    const std::shared_ptr<CmDocument> document = CmDocument::Create();
    const std::shared_ptr<ICadModelEntities> entities = document->Get_ModelSpace();
    // The four handles cover the edges of the rule: 101 becomes 1101 and 0, the lowest valid
    // position, becomes 1000, while the negative number and the hex text are kept unchanged. The
    // order of the entities stays the same.
    for (const char *handle : {"101", "-3", "1A", "0"})
        entities->AddPoint(TCadPoint3D{0, 0, 0})->Set_Handle(QLatin1String(handle));
    UpdateUstnEntityIds(entities, false);
    // Only a non-negative number is a file position.
    EXPECT_EQ(Handles(entities),
              (QStringList{QStringLiteral("1101"), QStringLiteral("-3"), QStringLiteral("1A"), QStringLiteral("1000")}));
}

TEST_F(CadReadBackTest, SelectionOfTheModelBecomesTheDrawingsSelection)
{
    Use(TStateColumn::Icad);
    const std::shared_ptr<CmDocument> document = CmDocument::Create();
    // Add returns a more general type, so the cast is needed to reach AddObjDirect(). A failed
    // cast gives null and is caught by the ASSERT that follows.
    const auto set = std::dynamic_pointer_cast<ICadModelSelectionSet>(
        document->Get_SelectionSets()->Add(QStringLiteral("wybór")));
    ASSERT_TRUE(set);
    for (const char *handle : {"2A", "2B"}) {
        const auto point = document->Get_ModelSpace()->AddPoint(TCadPoint3D{0, 0, 0});
        point->Set_Handle(QLatin1String(handle));
        set->AddObjDirect(point);
    }
    // The direction is reversed here: handles from the model go into a program that selects them
    // in the drawing. The check looks for both quoted handles and leaves the rest of the program's
    // text open.
    SelectCadModelEntities(set);
    ASSERT_EQ(Programs.size(), 1);
    EXPECT_TRUE(Programs.at(0).contains(QLatin1String("\"2A\"")) && Programs.at(0).contains(QLatin1String("\"2B\"")))
        << Programs.at(0).toStdString();
}

TEST_F(CadReadBackTest, PickOnMicroStationThatHitsNothingRunsNoMacro)
{
    Use(TStateColumn::Ustn);
    ServerAnswers = true;
    // Both the server and a macro answer are available, so either road would deliver an entity if
    // it were taken. The null result therefore comes from the pick itself.
    Cad->MacroAnswer = UstnLineDump({{"101", "A"}});
    auto reset = std::make_shared<TAutomationObject>();
    reset->Value(QStringLiteral("InputType"), 2);
    Cad->InputQueue->Method(QStringLiteral("GetInput"), [reset](QVariantList &) { return OleVariant(reset); });
    // The starting values are distinct and non-zero, so it shows if a pick without a hit
    // overwrites the caller's coordinates.
    double x = -1, y = -2, z = -3;
    std::shared_ptr<ICadModelEntity> entity;
    PickCadModelEntityEx(QStringLiteral("Wskaż"), x, y, z, entity);
    EXPECT_FALSE(entity);
    EXPECT_TRUE(Cad->Received.isEmpty());
    EXPECT_TRUE(Parameters.isEmpty());
    EXPECT_TRUE(Trace.filter(QStringLiteral("MACRO")).isEmpty());
    EXPECT_DOUBLE_EQ(x, -1);
    EXPECT_DOUBLE_EQ(y, -2);
}

TEST_F(CadReadBackTest, ElementDumpMacroAsMicroStationReadsIt)
{
    Use(TStateColumn::Ustn7);
    CadProductVersion = 7.0f;
    std::shared_ptr<ICadModelEntities> entities;
    double n = 0, e = 0, z = 0;
    // MacroAnswer is not set, as this test looks at the text of the macro and not at the entities
    // that come back.
    ReadCadEntities(0, QString(), n, e, z, QString(), entities);
    ASSERT_EQ(Cad->Received.size(), 1);
    const QStringList macro = Normalised(Cad->Received.at(0).split(QStringLiteral("\r\n")));

    // Every element type has its name.
    for (const char *name :
         {"CellLibraryHdr", "CellHeader", "Line", "LineString", "Shape", "TextNode", "Curve", "ComplexString", "Conic",
          "ComplexShape", "Ellipse", "Arc", "Text", "Surface", "Solid", "BSplinePole", "PointString", "Cone",
          "BSplineSurface", "BSplineBoundary", "BSplineKnot", "BSplineCurve", "BSplineWeight", "Dimension",
          "SharedCellDefinition", "SharedCell", "MultiLine", "Tag", "RasterHeader", "RasterComponent", "TableEntry",
          "TableHeader", "ViewGroup", "View", "LevelMask", "Reference", "MatrixHeader", "MatrixIntData",
          "MatrixDoubleData", "MeshHeader", "RefOverride"}) {
        // The list is searched for a whole line equal to the text, so "Case MBE_Line" does not
        // match "Case MBE_LineString", and each name is checked against its own branch.
        const qsizetype at = macro.indexOf(QStringLiteral("Case MBE_%1").arg(QLatin1String(name)));
        ASSERT_GE(at, 0) << name;
        EXPECT_EQ(macro.value(at + 1), QStringLiteral("ElemTypeName$ = \"%1\"").arg(QLatin1String(name)));
    }

    // A record is one Print: the key, a lone CR, the values; Print's CR LF ends it.
    const QStringList records{
        QStringLiteral("Print #1, \"Type\"; Chr$(13); elemType"),
        QStringLiteral("Print #1, \"FilePos\"; Chr$(13); elem.componentFilePos"),
        QStringLiteral("Print #1, \"LevelCode\"; Chr$(13); 0"),
        QStringLiteral("Print #1, \"LevelName\"; Chr$(13); \"\""),
        QStringLiteral("Print #1, key; Chr$(13); pnt.x; Chr$(13); pnt.y; Chr$(13); pnt.z"),
        QStringLiteral("Print #1, \"RotationMatrix\"; Chr$(13); rm(0, 0); Chr$(13); rm(0, 1); Chr$(13); rm(0, 2); "
                       "Chr$(13); rm(1, 0); Chr$(13); rm(1, 1); Chr$(13); rm(1, 2); Chr$(13); rm(2, 0); Chr$(13); "
                       "rm(2, 1); Chr$(13); rm(2, 2); Chr$(13); \"Rotation\"; Chr$(13); Atn2(rm(0, 0), rm(0, 1))"),
        QStringLiteral("Print #1, \"StartElement\"; Chr$(13); nestLevel"),
        QStringLiteral("Print #1, \"EndElement\"; Chr$(13); nestLevel")};
    for (const QString &record : records)
        EXPECT_TRUE(macro.contains(record)) << record.toStdString();

    // Half a turn is pi, not 0.
    const qsizetype atn2 = macro.indexOf(QStringLiteral("Function Atn2(x As Double, y As Double) As Double"));
    ASSERT_GE(atn2, 0);
    // For x = -1 and y = 0 the first three tests fail, so the Else branch gives Atn(0) + 4 *
    // Atn(1), which is pi. With x = 0 the quotient would divide by zero; Sgn(y) * 2 * Atn(1) gives
    // plus or minus half of pi instead, and 0 when y is 0 too.
    EXPECT_EQ(macro.mid(atn2 + 1, 10),
              (QStringList{QStringLiteral("If x = 0 Then"), QStringLiteral("Atn2 = Sgn(y) * 2 * Atn(1)"),
                           QStringLiteral("ElseIf x > 0 Then"), QStringLiteral("Atn2 = Atn(y / x)"),
                           QStringLiteral("ElseIf y < 0 Then"), QStringLiteral("Atn2 = Atn(y / x) - 4 * Atn(1)"),
                           QStringLiteral("Else"), QStringLiteral("Atn2 = Atn(y / x) + 4 * Atn(1)"),
                           QStringLiteral("End If"), QStringLiteral("End Function")}));

    // Mode 0: the design file walked element by element.
    const qsizetype main = macro.indexOf(QStringLiteral("Sub main"));
    ASSERT_GE(main, 0);
    // The element's size is taken before ProcessElement gets the element, so the step to the next
    // file position does not depend on what that routine does with it. The second file is opened
    // after the dump's Close, so once it exists the dump is complete.
    EXPECT_EQ(macro.mid(main, 17),
              (QStringList{QStringLiteral("Sub main"), QStringLiteral("Dim elem As New MbeElement"),
                           QStringLiteral("Dim filePos As Long"), QStringLiteral("Dim fileNum As Long"),
                           QStringLiteral("Dim elemSize As Long"), QStringLiteral("Dim status As Integer"),
                           QStringLiteral("Open \"$TMP/$U1.tmp\" For Output As #1"), QStringLiteral("filePos = 0"),
                           QStringLiteral("Do While elem.fromFile(filePos) = MBE_ReadElement"),
                           QStringLiteral("elemSize = elem.fileSize"), QStringLiteral("ProcessElement 0, elem"),
                           QStringLiteral("filePos = filePos + elemSize"), QStringLiteral("Loop"),
                           QStringLiteral("Close #1"), QStringLiteral(""),
                           QStringLiteral("Open \"$TMP/$U2\" For Output As #9"), QStringLiteral("Print #9,123")}));
}

TEST_F(CadReadBackTest, ElementDumpMacroPerMode)
{
    // The text argument depends on the mode: in mode 4 it is a file position, here 1234. A
    // reference file number becomes the second argument of fromFile, and with an empty RefFile
    // that argument is left out.
    struct TCase {
        int Mode;
        const char *PromptOrHandle;
        const char *RefFile;
        QStringList Main; // the lines after "Open ... For Output As #1" that tell the mode
    };
    const TCase cases[] = {
        {0, "", "3",
         {QStringLiteral("filePos = 0"), QStringLiteral("Do While elem.fromFile(filePos, 3) = MBE_ReadElement")}},
        {1, "", "",
         {QStringLiteral("Dim elemSet As New MbeElementSet"), QStringLiteral("Dim fence As New MbeFence"),
          QStringLiteral("Dim member As New MbeElement"),
          QStringLiteral("If elemSet.fromSelectionSet(1) = MBE_Success Then"),
          QStringLiteral("MbeWriteStatus \"Czytanie zaznaczonych elementów...\"")}},
        {4, "1234", "", {QStringLiteral("filePos = 1234"),
                          QStringLiteral("If elem.fromFile(filePos) = MBE_ReadElement Then ProcessElement 0, elem")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Mode);
        Use(TStateColumn::Ustn7);
        CadProductVersion = 7.0f;
        std::shared_ptr<ICadModelEntities> entities;
        double n = 0, e = 0, z = 0;
        ReadCadEntities(c.Mode, QLatin1String(c.PromptOrHandle), n, e, z, QLatin1String(c.RefFile), entities);
        ASSERT_EQ(Cad->Received.size(), 1);
        const QStringList macro = Normalised(Cad->Received.at(0).split(QStringLiteral("\r\n")));
        const qsizetype open = macro.indexOf(QStringLiteral("Open \"$TMP/$U1.tmp\" For Output As #1"));
        ASSERT_GE(open, 0);
        // Compares just as many lines as the case lists, starting right after the dump is opened,
        // where the modes begin to differ.
        EXPECT_EQ(macro.mid(open + 1, c.Main.size()), c.Main);
    }

    // A reference file that is no number never enters the macro.
    Use(TStateColumn::Ustn7);
    CadProductVersion = 7.0f;
    std::shared_ptr<ICadModelEntities> entities;
    double n = 0, e = 0, z = 0;
    // The carriage return would end the BASIC line and make the rest a statement of its own.
    // Nothing may be sent, not even a macro with the text removed.
    ReadCadEntities(0, QString(), n, e, z, QStringLiteral("3)\rMbeSendCommand \"DELETE\""), entities);
    EXPECT_TRUE(Cad->Received.isEmpty());
}

TEST_F(CadReadBackTest, MacroPickReadsThePointFile)
{
    Use(TStateColumn::Ustn7);
    CadProductVersion = 7.0f;
    Cad->MacroAnswer = UstnLineDump({{"4711", "A"}});
    // Replaces the handler from Use(), so Command() is not called in this test. The element dump
    // still comes from MacroAnswer; this handler adds the second file, which holds the picked
    // point.
    Cad->OnCommand = [this](const QString &aCommand) {
        if (!aCommand.startsWith(QLatin1String("MACRO ")))
            return;
        static const QRegularExpression point(QStringLiteral("Open \"([^\"]*)\" For Output As #2"));
        // "MACRO " is six characters long; what follows is the path of the macro file.
        const QString macro = ReadCadFileText(aCommand.mid(6));
        // The blanks around the numbers imitate BASIC's Print and must not disturb the conversion.
        // Easting comes first, so the first line ends in y and the second in x.
        if (const auto match = point.match(macro); match.hasMatch())
            StateWriteCadFile(match.captured(1), {QStringLiteral(" 7500010.5 "), QStringLiteral(" 5600020.25 "),
                                                  QStringLiteral("-1 ")});
    };
    double x = 0, y = 0, z = 0;
    std::shared_ptr<ICadModelEntity> entity;
    PickCadModelEntityEx(QStringLiteral("Wskaż słup"), x, y, z, entity);
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->Get_Handle(), QStringLiteral("4711"));
    EXPECT_DOUBLE_EQ(x, 5600020.25);
    EXPECT_DOUBLE_EQ(y, 7500010.5);
    EXPECT_DOUBLE_EQ(z, -1);
    ASSERT_EQ(Cad->Received.size(), 1);
    EXPECT_TRUE(Cad->Received.at(0).contains(QStringLiteral("MbeWritePrompt \"Wskaż słup\"")));
    const QStringList left = LeftFiles().filter(QRegularExpression(QStringLiteral("^\\d")));
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

// ---------------------------------------------------------------------------------------------
// Documents

class CadReadBackDocumentTest : public CadReadBackTest
{
protected:
    // Adds to Use() what a drawing export needs: selection sets that can be created and deleted,
    // and an Export that leaves a file. It has the same effect on the records as Use(), but does
    // not touch ExportFails.
    void UseExport(TStateColumn aColumn)
    {
        Use(aColumn);
        auto sets = std::make_shared<TAutomationObject>();
        sets->Method(QStringLiteral("Add"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("SelectionSets"), "Add", {QStringLiteral("<stem>")});
            auto set = std::make_shared<TAutomationObject>();
            set->Value(QStringLiteral("Name"), QStringLiteral("set ") + aArgs.value(0).toString().left(0));
            set->Method(QStringLiteral("Delete"), [this](QVariantList &) {
                Cad->Call(QStringLiteral("SelectionSet"), "Delete", {});
                return QVariant();
            });
            return OleVariant(set);
        });
        Cad->Document->Value(QStringLiteral("SelectionSets"), OleVariant(sets));
        Cad->Document->Method(QStringLiteral("Export"), [this](QVariantList &aArgs) {
            // With ExportFails set this call raises, so the copy below is not reached and no file
            // appears. The base name, which changes from run to run, is recorded as "<base>".
            Cad->Call(QStringLiteral("Document"), "Export", {QStringLiteral("<base>"), aArgs.value(1)}, ExportFails);
            // Export receives the path without an extension and adds it itself, so the link has to
            // look for the base name plus ".dxf".
            QFile::copy(testsupport::DataPath(QStringLiteral("cadlink/readback/drawing.dxf")),
                        aArgs.value(0).toString() + QStringLiteral(".dxf"));
            return QVariant();
        });
    }

    static QStringList LayerNames(const std::shared_ptr<ICadModelDocument> &aDocument)
    {
        QStringList names;
        const auto layers = aDocument->Get_Layers();
        for (int i = 0; i < layers->Get_Count(); ++i)
            names << std::dynamic_pointer_cast<ICadModelNamedObject>(layers->ItemObj(i))->Get_Name();
        // Sorted, so that comparisons do not depend on the order of the layer table.
        names.sort();
        return names;
    }

    // Stays as set until the test changes it; a test that wants a working export after a failed
    // one must set it back.
    bool ExportFails = false;
};

TEST_F(CadReadBackDocumentTest, SelectedOnlyKeepsEveryTableOfTheDrawing)
{
    for (const TStateColumn column : {TStateColumn::Acad, TStateColumn::Icad}) {
        SCOPED_TRACE(StateColumnName(column));
        UseExport(column);
        // The selection is a single entity on one layer, while the exported drawing has three
        // entities and four layers. Layers or blocks missing from the result would mean that the
        // document was built from the dump alone.
        LispAnswer = LispPoint(QStringLiteral("2C"), QStringLiteral("BUDYNKI"), 7500003, 5600002);
        std::shared_ptr<ICadModelDocument> document;
        ReadCadDrawingDocument(true, document);
        ASSERT_TRUE(document);
        EXPECT_EQ(LayerNames(document), (QStringList{QStringLiteral("0"), QStringLiteral("BUDYNKI"),
                                                     QStringLiteral("OGRODZENIE"), QStringLiteral("SŁUPY")}));
        EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelNamedObjectCollection>(document->Get_Blocks())
                        ->GetByName(QStringLiteral("SLUP")));
        // The tables come from the export and the model space is cut down to what the LISP program
        // reported for the implied selection.
        EXPECT_EQ(Handles(document->Get_ModelSpace()), QStringList{QStringLiteral("2C")});
        ASSERT_EQ(Programs.size(), 1);
        EXPECT_TRUE(Programs.at(0).contains(QLatin1String("(ssget \"_I\")")));

        // The whole drawing as exported.
        UseExport(column);
        // For the whole drawing the export is sufficient, so no program may run. The document
        // variable still holds the reduced one, and all three entities show that it was replaced.
        ReadCadDrawingDocument(false, document);
        ASSERT_TRUE(document);
        EXPECT_EQ(Handles(document->Get_ModelSpace()),
                  (QStringList{QStringLiteral("2A"), QStringLiteral("2B"), QStringLiteral("2C")}));
        EXPECT_TRUE(Programs.isEmpty());
        const QStringList left = LeftFiles();
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(CadReadBackDocumentTest, DxfOutIsAwaitedBeforeTheExportRoadIsGivenUp)
{
    // The export raises; "_dxfout" writes the file a few polls later.
    UseExport(TStateColumn::Acad);
    ExportFails = true;
    QString typed;
    // Keeps the export command so that its path can be used later. It contains no load call, so it
    // does not count as a program run.
    OnTyped = [&typed](const QString &aCommand) {
        if (aCommand.contains(QLatin1String("_dxfout")))
            typed = aCommand;
    };
    int sleeps = 0;
    // The link waits through the test clock, and each sleep is one poll. Two polls find nothing;
    // at the third the file is copied to the path from the typed command, as a slow CAD program
    // would do it.
    Clock->OnSleep = [&](qint64) {
        static const QRegularExpression path(QStringLiteral("\\(command \"_dxfout\" \"([^\"]*)\" \"16\"\\)"));
        if (++sleeps == 3)
            if (const auto match = path.match(typed); match.hasMatch())
                QFile::copy(testsupport::DataPath(QStringLiteral("cadlink/readback/drawing.dxf")), match.captured(1));
    };
    std::shared_ptr<ICadModelDocument> document;
    ReadCadDrawingDocument(false, document);
    // The handler refers to local variables of this test, so it is removed as soon as the read is
    // done.
    Clock->OnSleep = nullptr;
    EXPECT_EQ(Normalised(typed), QStringLiteral("(command \"_dxfout\" \"$TMP/$U1.dxf\" \"16\")\r\n"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->Get_ModelSpace()->Get_Count(), 3);
    EXPECT_GE(sleeps, 3);

    // The road stays: the next read exports again.
    UseExport(TStateColumn::Acad);
    ExportFails = false;
    ReadCadDrawingDocument(false, document);
    // One export in the trace shows that the earlier failure, which "_dxfout" made good, did not
    // switch the road for later reads.
    EXPECT_EQ(Trace.filter(QStringLiteral("Document.Export")).size(), 1);
    EXPECT_TRUE(Programs.isEmpty());
}

TEST_F(CadReadBackDocumentTest, NoExportFileSendsLaterReadsThroughTheLispDump)
{
    UseExport(TStateColumn::Acad);
    // The export raises and nobody answers "_dxfout" here, so the wait runs out without a file.
    // This is the condition for giving the export road up.
    ExportFails = true;
    LispAnswer = LispDump({{"2A", "OGRODZENIE"}, {"2B", "SŁUPY"}});
    std::shared_ptr<ICadModelDocument> document;
    ReadCadDrawingDocument(false, document);
    // Nothing came within the wait: this read already goes through the dump.
    ASSERT_TRUE(document);
    EXPECT_EQ(Handles(document->Get_ModelSpace()), (QStringList{QStringLiteral("2A"), QStringLiteral("2B")}));
    // A document made from the dump knows just the layers its entities use, plus layer 0, which is
    // there although no entity lies on it.
    EXPECT_EQ(LayerNames(document), (QStringList{QStringLiteral("0"), QStringLiteral("OGRODZENIE"), QStringLiteral("SŁUPY")}));

    // ... and so does every later one, without asking for an export.
    UseExport(TStateColumn::Acad);
    // ExportFails is still set, but the trace must show no Export call at all: the decision is
    // remembered and survives UseExport(), until ResetCadDrawingExportRoad() is called.
    LispAnswer = LispDump({{"2A", "OGRODZENIE"}});
    ReadCadDrawingDocument(true, document);
    ASSERT_TRUE(document);
    EXPECT_TRUE(Trace.filter(QStringLiteral("Document.Export")).isEmpty());
    EXPECT_EQ(Handles(document->Get_ModelSpace()), QStringList{QStringLiteral("2A")});
    const QStringList left = LeftFiles();
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

TEST_F(CadReadBackDocumentTest, DocumentsOnlyOnPlatformsWithARoad)
{
    // The export stub would work on these platforms too, so a null document shows that the
    // platform itself rules the read out.
    for (const TStateColumn column : {TStateColumn::AcadR14, TStateColumn::Ustn7, TStateColumn::TurboCad}) {
        SCOPED_TRACE(StateColumnName(column));
        UseExport(column);
        CadProductVersion = 7.0f;
        std::shared_ptr<ICadModelDocument> document;
        ReadCadDrawingDocument(false, document);
        EXPECT_FALSE(document);
    }
}
