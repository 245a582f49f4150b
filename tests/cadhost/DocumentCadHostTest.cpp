// The CAD host driven as the link drives a CAD program: through the automation stand-in
// (GetActiveOleObject, OleCall) and DDE conversations.
#include "DocumentCadHost.h"

#include "AutomationRuntime.h"
#include "CadHostTrace.h"
#include "CadModelIntf.h"
#include "Corvane.h"
#include "DdeClient.h"
#include "DxfTokenizer.h"
#include "FakeWaitClock.h"
#include "RvxWinUtils.h"
#include "TestSupport.h"
#include "TopLevelWindows.h"
#include "WaitClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::DataPath;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Drives a simulated CAD program from outside and checks what it did. Input goes in through
// automation objects or a DDE conversation; results come back from the host's trace, its variables
// and message fields, callbacks, or files it writes. A test usually builds a host, calls Register
// so that lookups by ProgId, DDE service or window class find it, then sends input and compares
// trace lines. Lines starting with "Host: " tell what the host did with its input, while the
// others record the call or property read itself. The registrations live outside both host and
// fixture, so they have to be gone before the next test starts.
class DocumentCadHostTest : public ::testing::Test
{
protected:
    // Hosts are locals of the test bodies and are already destroyed here. Clearing both registries
    // keeps anything left in them from being found by the next test.
    void TearDown() override
    {
        ClearAutomationRegistrations();
        ClearDdeServers();
    }

    // Only builds the path and creates nothing, so it also serves for names that are meant to be
    // missing.
    QString TempPath(const QString &aName) const { return FTemp.filePath(aName); }

    // A fixture copied into the test's folder, with its marker path filled in.
    QString CopyFixture(const QString &aName, const QString &aMarker = QString()) const
    {
        QByteArray bytes = ReadFileBytes(DataPath(QStringLiteral("cadhost/") + aName));
        // The replacement works on raw bytes, so the rest of the fixture keeps its encoding;
        // marker.lsp depends on that, as its Polish text is read in the link's code page. Without
        // a marker argument the placeholder becomes empty.
        bytes.replace("@MARKER@", aMarker.toUtf8());
        const QString path = TempPath(aName);
        WriteFileBytes(path, bytes);
        return path;
    }

    // Opened without text mode and decoded as Latin-1, one character per byte, so CR LF pairs and
    // trailing blanks can be compared exactly. A file that can't be opened gives "<missing>",
    // which can't be confused with an empty one.
    static QString FileText(const QString &aPath)
    {
        QFile file(aPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QStringLiteral("<missing>");
    }

    // The trace without the property reads, which the link makes on connecting.
    static QStringList Commands(const TDocumentCadHost &aHost)
    {
        QStringList lines = aHost.Trace();
        // A call is traced with its argument list and so contains "(", while a property read such
        // as "Application.ActiveDocument" does not. Host events are kept by their prefix, since
        // many of them have no parenthesis either.
        lines.removeIf([](const QString &aLine) { return !aLine.contains(QLatin1Char('(')) && !aLine.startsWith(QLatin1String("Host: ")); });
        return lines;
    }

    // Google Test builds a new fixture for each test, so every test has its own folder, deleted
    // with the fixture. File names such as "answer" or "marker" can therefore repeat between
    // tests.
    QTemporaryDir FTemp;
};

// Raises EOleError when no host is registered under the ProgId, so Register has to come first.
QVariant Running(const QString &aProgId)
{
    return OleVariant(GetActiveOleObject(aProgId));
}

// Reads ActiveDocument, which itself adds a line to the trace. Tests that compare whole traces
// clear it afterwards or switch property reads off. MicroStation hosts are reached through
// ActiveDesignFile instead.
QVariant Document(const QString &aProgId = QStringLiteral("AutoCAD.Application"))
{
    return OleGet(Running(aProgId), QStringLiteral("ActiveDocument"));
}

} // namespace

// Walks each product through its life: absent before Register, found by ProgId, DDE service and
// window class after it, absent after Unregister, and absent again once the destructor has run on
// a registered host.
TEST_F(DocumentCadHostTest, RegistersWhatTheLinkLooksForPerPlatformAndProduct)
{
    struct Case {
        int Platform;
        QString Name;
        QString ProgId;
        QString DdeService;
        QString DdeTopic;
        QString WindowClass;
    };
    // The platform alone does not settle the names. Three cadAcad products have three different
    // ProgIds, and among the cadIcad ones ZwCAD has a window class of its own. The rows also
    // spread over different DDE service names; one host answers to several, as later tests reach a
    // cadAcad host by both AutoCAD.R20.DDE and AutoCAD.DDE.
    const Case cases[] = {
        {cadAcad, QStringLiteral("AutoCAD"), QStringLiteral("AutoCAD.Application"), QStringLiteral("AutoCAD.R19.DDE"),
         QStringLiteral("SYSTEM"), QStringLiteral("AcadApplicationWindow")},
        {cadAcad, QStringLiteral("Bricscad"), QStringLiteral("BricscadApp.AcadApplication"),
         QStringLiteral("AutoCAD LT.DDE"), QStringLiteral("SYSTEM"), QStringLiteral("AcadApplicationWindow")},
        {cadAcad, QStringLiteral("ZwCAD+"), QStringLiteral("ZwCAD+.Application"), QStringLiteral("AutoCAD.R24.DDE"),
         QStringLiteral("SYSTEM"), QStringLiteral("AcadApplicationWindow")},
        {cadIcad, QStringLiteral("ZwCAD"), QStringLiteral("ZWCAD.Application"), QStringLiteral("AutoCAD.DDE"),
         QStringLiteral("SYSTEM"), QStringLiteral("ZwCADApplicationWindow")},
        {cadIcad, QStringLiteral("GstarCAD"), QStringLiteral("Gcad.Application"), QStringLiteral("AutoCAD.R13.DDE"),
         QStringLiteral("SYSTEM"), QStringLiteral("IntelliCADApplicationWindow")},
        {cadIcad, QStringLiteral("nanoCAD"), QStringLiteral("ICAD.Application"), QStringLiteral("AutoCAD.R26.DDE"),
         QStringLiteral("SYSTEM"), QStringLiteral("IntelliCADApplicationWindow")},
        {cadUstn, QStringLiteral("MicroStation"), QStringLiteral("MicroStationDGN.Application"), QStringLiteral("Ustn"),
         QStringLiteral("keyin"), QStringLiteral("MstnTop")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        // Declared outside the inner block because the title is searched for once more after the
        // host has been destroyed.
        QString caption;
        {
            TDocumentCadHost host(c.Platform, {c.Name, QStringLiteral("1.0"), QStringLiteral("/opt/cad"), QString()});
            // Nothing is there before Register.
            EXPECT_THROW(GetActiveOleObject(c.ProgId), EOleError);
            TDdeClientConv before;
            // SetLink reports a missing server by returning false, whereas the automation lookup
            // above raises.
            EXPECT_FALSE(before.SetLink(c.DdeService, c.DdeTopic));
            EXPECT_EQ(PlatformFindWindow(c.WindowClass, QString()), 0u);

            host.Register();
            caption = host.Caption();
            EXPECT_TRUE(caption.startsWith(c.Name));
            const QVariant application = Running(c.ProgId);
            EXPECT_EQ(OleGet(application, QStringLiteral("Name")).toString(), c.Name);
            EXPECT_EQ(OleGet(application, QStringLiteral("Version")).toString(), QStringLiteral("1.0"));
            EXPECT_EQ(OleGet(application, QStringLiteral("Path")).toString(), QStringLiteral("/opt/cad"));
            EXPECT_EQ(OleGet(application, QStringLiteral("Caption")).toString(), caption);
            EXPECT_TRUE(IsOleClassRegistered(c.ProgId));
            // Creating an object while the host is registered hands back the running one; no
            // second instance appears.
            EXPECT_EQ(CreateOleObject(c.ProgId), GetActiveOleObject(c.ProgId));
            TDdeClientConv conversation;
            EXPECT_TRUE(conversation.SetLink(c.DdeService, c.DdeTopic));
            // The window entry, found by its class and by the beginning of its title.
            const TWindowHandle window = PlatformFindWindow(c.WindowClass, caption);
            // A zero handle means not found. The test stops here in that case, since the
            // comparisons below would only repeat the failure.
            ASSERT_NE(window, 0u);
            EXPECT_EQ(window, host.Window());
            // The product name alone is enough to find the window, because the caption begins with
            // it.
            EXPECT_EQ(FindWindowByTitle(c.Name, 1), window);
            if (c.Platform == cadAcad) {
                EXPECT_EQ(OleGet(application, QStringLiteral("HWND")).toULongLong(), qulonglong(window));
            }
            // The design file counts as active although no drawing has been opened in this host.
            if (c.Platform == cadUstn) {
                EXPECT_TRUE(OleGet(application, QStringLiteral("HasActiveDesignFile")).toBool());
            }

            host.Unregister();
            EXPECT_THROW(GetActiveOleObject(c.ProgId), EOleError);
            EXPECT_FALSE(IsOleClassRegistered(c.ProgId));
            // The conversation linked successfully a moment ago, so this shows that the service
            // itself is gone and that an earlier link does not keep it reachable.
            EXPECT_FALSE(conversation.SetLink(c.DdeService, c.DdeTopic));
            EXPECT_EQ(PlatformFindWindow(c.WindowClass, QString()), 0u);
            host.Register(); // the destructor takes it away again
        }
        // Reached after the destructor ran on a host that was registered for the second time, so
        // these two checks cover its clean-up rather than that of Unregister.
        EXPECT_THROW(GetActiveOleObject(c.ProgId), EOleError);
        EXPECT_EQ(FindWindowByTitle(caption, 1), 0u);
    }
    // A platform the host does not imitate is refused in the constructor, so no host object comes
    // into being for it.
    EXPECT_THROW(TDocumentCadHost host(cadTurboCad), std::invalid_argument);
}

// Optional members depend on the product as well as the platform: GstarCAD and progeCAD are both
// cadIcad, yet only the first has LoadVBI.
TEST_F(DocumentCadHostTest, MembersOnlySomeProductsHaveAreThereOnlyForThem)
{
    struct Case {
        int Platform;
        QString Name;
        QString Member;
        bool Present;
    };
    const Case cases[] = {
        {cadIcad, QStringLiteral("progeCAD"), QStringLiteral("RunCommand"), true},
        {cadAcad, QStringLiteral("AutoCAD"), QStringLiteral("RunCommand"), false},
        {cadIcad, QStringLiteral("ZwCAD"), QStringLiteral("LoadZvb"), true},
        {cadAcad, QStringLiteral("AutoCAD"), QStringLiteral("LoadZvb"), false},
        {cadIcad, QStringLiteral("GstarCAD"), QStringLiteral("LoadVBI"), true},
        {cadIcad, QStringLiteral("progeCAD"), QStringLiteral("LoadVBI"), false},
    };
    for (const Case &c : cases) {
        TDocumentCadHost host(c.Platform, {c.Name, {}, {}, {}});
        // One argument list serves the three members. The test creates no such file, and the
        // members that are present accept the call all the same.
        QVariantList args{QStringLiteral("/p/x.dvb")};
        // The object is taken straight from the host, so no registration is needed here.
        const QVariant application = OleVariant(host.Application());
        if (c.Present) {
            EXPECT_NO_THROW(OleCall(application, c.Member, args)) << c.Name.toStdString();
        } else {
            // A member the product lacks raises the same EOleError as a call that fails, so a
            // caller can't tell the two apart by type.
            EXPECT_THROW(OleCall(application, c.Member, args), EOleError) << c.Name.toStdString();
        }
    }
}

// Fixes the wording and order of the trace: a call's own line comes first, followed by the host
// events it caused.
TEST_F(DocumentCadHostTest, TraceHoldsEveryCallInOrderAndPropertyReadsCanBeLeftOut)
{
    TDocumentCadHost host(cadIcad, {QStringLiteral("progeCAD"), {}, {}, {}});
    host.Register();
    const QVariant application = Running(QStringLiteral("ICAD.Application"));
    const QVariant document = OleGet(application, QStringLiteral("ActiveDocument"));
    // Member names are matched without regard to case, and the trace shows the host's own
    // spelling, RunCommand. The two ^C in front give a single "Host: cancel".
    OleCall(application, QStringLiteral("runcommand"), {QStringLiteral("^C^C_CMDACTIVE\r")});
    OleCall(document, QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")});
    // An unknown variable raises, and the line of the call stays in the trace with " !failed"
    // added.
    EXPECT_THROW(OleCall(document, QStringLiteral("GetVariable"), {QStringLiteral("NOSUCHVAR")}), EOleError);
    OleCall(document, QStringLiteral("SetVariable"), {QStringLiteral("FILEDIA"), 0});
    // Reading Utility and calling Prompt on it leave two lines: one for the property read, one for
    // the call.
    OleCall(OleGet(document, QStringLiteral("Utility")), QStringLiteral("Prompt"), {QStringLiteral("\rWskaż punkt:")});
    TDdeClientConv dde;
    // The topic is given in small letters but traced as SYSTEM, so it is matched without regard to
    // case.
    ASSERT_TRUE(dde.SetLink(QStringLiteral("AutoCAD.R19.DDE"), QStringLiteral("system")));
    // A hex escape in C++ takes in as many hex digits as follow it. The underscore ends it here; a
    // command beginning with a letter from A to F would be swallowed into the escape.
    EXPECT_TRUE(dde.ExecuteMacro(QStringLiteral("\x1b\x1b_REGEN\r"), true));
    // Control characters are written as escapes, CR as \r and ESC as \e. A known command is named
    // without its underscore, as in "command CMDACTIVE", while an unknown one is quoted as it was
    // typed, as in "_REGEN".
    EXPECT_EQ(host.Trace(),
              QStringList({QStringLiteral("Application.ActiveDocument"),
                           QStringLiteral("Application.RunCommand(\"^C^C_CMDACTIVE\\r\")"), QStringLiteral("Host: cancel"),
                           QStringLiteral("Host: command CMDACTIVE"),
                           QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
                           QStringLiteral("Document.GetVariable(\"NOSUCHVAR\") !failed"),
                           QStringLiteral("Document.SetVariable(\"FILEDIA\", 0)"), QStringLiteral("Document.Utility"),
                           QStringLiteral("Utility.Prompt(\"\\rWskaż punkt:\")"),
                           QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"\\e\\e_REGEN\\r\")"),
                           QStringLiteral("Host: cancel"), QStringLiteral("Host: unknown command \"_REGEN\"")}));
    // The message is kept exactly as sent, including its leading CR.
    EXPECT_EQ(host.PromptMessage(), QStringLiteral("\rWskaż punkt:"));
    EXPECT_EQ(host.Variable(QStringLiteral("filedia")).toInt(), 0);

    host.ClearTrace();
    // From here the ActiveDocument read in the next line leaves no trace line, while the
    // SendCommand made on its result still does.
    host.SetTracePropertyReads(false);
    OleCall(OleGet(application, QStringLiteral("ActiveDocument")), QStringLiteral("SendCommand"), {QStringLiteral("_CMDACTIVE\r")});
    EXPECT_EQ(host.Trace(), QStringList({QStringLiteral("Document.SendCommand(\"_CMDACTIVE\\r\")"),
                                         QStringLiteral("Host: command CMDACTIVE")}));
}

// Covers how typed text is cut up: a command line ends at CR, a LISP expression at its closing
// parenthesis, and an escape drops what was typed so far.
TEST_F(DocumentCadHostTest, TypedStreamsSplitAtEnterAndLispEnds)
{
    struct Case {
        QStringList Inputs; // successive SendCommand calls
        // Host lines only; the lines of the SendCommand calls themselves are filtered out before
        // comparing.
        QStringList Events;
    };
    // LISP names are compared and traced in one case while string values stay untouched: (SETVAR
    // "users2" "a;b") becomes setvar "USERS2" "a;b", and the semicolon splits nothing. "_LINE 0,0
    // 1,1" draws one segment, but with "x,1" as its second point the whole line counts as an
    // unknown command. An unrecognised program typed this way is only traced and does not raise.
    const Case cases[] = {
        {{QStringLiteral("(command)\r_CMDACTIVE\r")},
         {QStringLiteral("Host: cancel"), QStringLiteral("Host: command CMDACTIVE")}},
        {{QStringLiteral("( COMMAND )\r")}, {QStringLiteral("Host: cancel")}},
        // The prefix ahead of a program cancels; the program runs after it.
        {{QStringLiteral("(command)\r(setvar \"FILEDIA\" 0) (command)")},
         {QStringLiteral("Host: cancel"), QStringLiteral("Host: LISP setvar \"FILEDIA\" 0"), QStringLiteral("Host: cancel")}},
        // The link's LISP load comes right after its cancel.
        {{QStringLiteral("(command)\r(setvar \"FILEDIA\" 0)\r")},
         {QStringLiteral("Host: cancel"), QStringLiteral("Host: LISP setvar \"FILEDIA\" 0")}},
        // nanoCAD's LISP mode is passed over; expressions typed together make one program.
        {{QStringLiteral("^C^CLSP\rE\r(vl-load-com) (SETVAR \"users2\" \"a;b\")\r")},
         {QStringLiteral("Host: cancel"), QStringLiteral("Host: LISP vl-load-com"),
          QStringLiteral("Host: LISP setvar \"USERS2\" \"a;b\"")}},
        // A line and an expression wait for their ends across calls.
        {{QStringLiteral("_CMD"), QStringLiteral("ACTIVE\r(setvar \"FILEDIA\""), QStringLiteral(" 0)")},
         {QStringLiteral("Host: command CMDACTIVE"), QStringLiteral("Host: LISP setvar \"FILEDIA\" 0")}},
        {{QStringLiteral("_LINE 0,0 1,1\r\r")}, {QStringLiteral("Host: line drawn 1")}},
        {{QStringLiteral("(command)\r_LINE 0,0 x,1\r\r")}, {QStringLiteral("Host: cancel"), QStringLiteral("Host: unknown command \"_LINE\"")}},
        {{QStringLiteral("_LINE\x1b_CMDACTIVE\r")}, {QStringLiteral("Host: cancel"), QStringLiteral("Host: command CMDACTIVE")}},
        {{QStringLiteral("(foo 1)\r")}, {QStringLiteral("Host: unrecognised LISP program: (FOO 1)")}},
    };
    for (const Case &c : cases) {
        // A fresh host for each case, because an unfinished line or expression waits for its end
        // across calls and would otherwise run into the next case.
        TDocumentCadHost host(cadAcad);
        host.Register();
        const QVariant document = Document();
        host.ClearTrace();
        for (const QString &input : c.Inputs)
            OleCall(document, QStringLiteral("SendCommand"), {input});
        QStringList events = host.Trace();
        events.removeIf([](const QString &aLine) { return !aLine.startsWith(QLatin1String("Host: ")); });
        EXPECT_EQ(events, c.Events) << c.Inputs.join(QLatin1Char('|')).toStdString();
    }
}

// Two routes to a function defined in LISP: a C: name can be typed as a command or called as an
// expression. The host runs the C++ function that a registered recogniser returns for the
// definition.
TEST_F(DocumentCadHostTest, HandWrittenLispProgramIsRecognisedByWhatItDefinesAndCalls)
{
    TDocumentCadHost host(cadIcad, {QStringLiteral("progeCAD"), {}, {}, {}});
    host.Register();
    int runs = 0;
    // The outer callback runs when the definition is met during loading and returns the function
    // to run later. Only that inner function counts, so defining and running can be told apart.
    host.RegisterLispDefun(QStringLiteral("c:cvnmark"), [&runs](TDocumentCadHost &, const TLispValue &aDefun) {
        // The recogniser sees the whole definition.
        EXPECT_EQ(aDefun.Items.size(), 7u);
        return TDocumentCadHost::TLispFunction([&runs](TDocumentCadHost &, const std::vector<TLispValue> &) {
            ++runs;
            return true;
        });
    });
    const QString program = CopyFixture(QStringLiteral("marker.lsp"));
    QString stem = program;
    // Cuts off the four characters of ".lsp", because the LISP load is given the name without its
    // extension and the host finds the file from that.
    stem.chop(4);
    const QVariant document = Document(QStringLiteral("ICAD.Application"));
    host.ClearTrace();
    OleCall(document, QStringLiteral("EvaluateLispExpression"), {QStringLiteral("(load \"%1\")").arg(stem)});
    // The file is read in the link's code page.
    EXPECT_EQ(host.Variable(QStringLiteral("USERS1")).toString(), QStringLiteral("Łódź, ul. Żółta 5"));
    EXPECT_EQ(host.Variable(QStringLiteral("FILEDIA")).toInt(), 0);
    // Registered as "c:cvnmark" but listed in capitals, the form in which the trace also shows it.
    EXPECT_EQ(host.DefinedLispFunctions(), QStringList{QStringLiteral("C:CVNMARK")});
    // Loading only defined the function; it has not run yet.
    EXPECT_EQ(runs, 0);
    // The C: prefix is left out when typing and case does not matter. The call in the next line
    // uses the full name in parentheses and needs no CR, since the expression ends itself.
    OleCall(document, QStringLiteral("SendCommand"), {QStringLiteral("CvnMark\r")});
    OleCall(document, QStringLiteral("SendCommand"), {QStringLiteral("(C:CVNMARK)")});
    EXPECT_EQ(runs, 2);
    QStringList events = host.Trace();
    events.removeIf([](const QString &aLine) { return !aLine.startsWith(QLatin1String("Host: ")); });
    // The load is reported first, then the steps of the file in their order. The two runs are told
    // apart: "command CVNMARK" for the typed one, "LISP call C:CVNMARK" for the expression.
    EXPECT_EQ(events, QStringList({QStringLiteral("Host: LISP load \"%1\"").arg(stem),
                                   QStringLiteral("Host: LISP vl-load-com"), QStringLiteral("Host: LISP defun C:CVNMARK"),
                                   QStringLiteral("Host: LISP setvar \"USERS1\" \"Łódź, ul. Żółta 5\""),
                                   QStringLiteral("Host: LISP setvar \"FILEDIA\" 0"),
                                   QStringLiteral("Host: command CVNMARK"), QStringLiteral("Host: LISP call C:CVNMARK")}));

    // Without its recogniser the same program is not recognised, and nothing of it runs.
    TDocumentCadHost other(cadIcad, {QStringLiteral("progeCAD"), {}, {}, {}});
    // The first host is still alive and registered under the same ProgId. The later registration
    // wins, so the lookups below reach this host.
    other.Register();
    EXPECT_THROW(OleCall(Document(QStringLiteral("ICAD.Application")), QStringLiteral("EvaluateLispExpression"),
                         {QStringLiteral("(load \"%1\")").arg(stem)}),
                 EOleError);
    // The program is turned down as a whole: the setvar of USERS1, which did run in the first
    // host, has left no value here.
    EXPECT_TRUE(other.Variable(QStringLiteral("USERS1")).toString().isEmpty());
    EXPECT_TRUE(other.Trace().last().startsWith(QStringLiteral("Host: unrecognised LISP program: (DEFUN C:CVNMARK")));
    // The call's line was written before the load began, and the failure was marked on it
    // afterwards, so it stands ahead of the report checked above. Quotes inside an argument are
    // escaped in the trace.
    EXPECT_TRUE(other.Trace().contains(QStringLiteral("Document.EvaluateLispExpression(\"(load \\\"%1\\\")\") !failed").arg(stem)));
    // A file that is not there fails the load.
    EXPECT_THROW(OleCall(Document(QStringLiteral("ICAD.Application")), QStringLiteral("EvaluateLispExpression"),
                         {QStringLiteral("(load \"%1\")").arg(TempPath(QStringLiteral("none")))}),
                 EOleError);
}

// The host recognises one fixed pattern, open, princ of getvar, print of a LISP variable, close,
// and carries it out as a single step.
TEST_F(DocumentCadHostTest, VariableToFileProgramAppendsTheValueAndTheLispVariable)
{
    TDocumentCadHost host(cadAcad);
    // Gives DWGNAME the value plan.dxf, which the first answer has to contain.
    host.OpenDrawing(DataPath(QStringLiteral("cadhost/plan.dxf")));
    host.Register();
    const QString answer = TempPath(QStringLiteral("answer"));
    // Earlier content that has to survive, which shows that mode "a" appends.
    WriteFileBytes(answer, "old\n");
    // Typed over DDE, each line followed by CR, as the link does without automation.
    TDdeClientConv dde;
    ASSERT_TRUE(dde.SetLink(QStringLiteral("AutoCAD.R20.DDE"), QStringLiteral("SYSTEM")));
    // The four lines are gathered into one program before anything is carried out; the trace holds
    // one pair of events for them.
    ASSERT_TRUE(dde.ExecuteMacro(QStringLiteral("(setq f (open \"%1\" \"a\"))\r(princ (getvar \"DWGNAME\") f)\r"
                                                "(print DWGNAME f)\r(close f)\r")
                                     .arg(answer),
                                 false));
    // LISP princ writes the bare value, while print writes a line break, the value and a blank.
    // After "old\n" come "plan.dxf" and then "\nnil ". The nil is the LISP variable DWGNAME, which
    // is unset and has nothing to do with the drawing variable of that name.
    EXPECT_EQ(FileText(answer), QStringLiteral("old\nplan.dxf\nnil "));
    // Over automation, in other spacing and case; an unknown variable gives nil.
    QFile::remove(answer);
    OleCall(Document(), QStringLiteral("EvaluateLispExpression"),
            {QStringLiteral("( SETQ  F(OPEN \"%1\" \"A\") )(PRINC(GETVAR \"nosuch\")F) ( Print  NOSUCH  F )(Close F)")
                 .arg(answer)});
    // The file was removed, so it starts empty: princ of the unknown variable gives "nil" and
    // print adds "\nnil ".
    EXPECT_EQ(FileText(answer), QStringLiteral("nil\nnil "));
    QStringList events = host.Trace();
    events.removeIf([](const QString &aLine) { return !aLine.startsWith(QLatin1String("Host: ")); });
    // Two programs with two events each, one for the recognised pattern and one for the file
    // written.
    EXPECT_EQ(events.size(), 4);
    EXPECT_EQ(events.at(0), QStringLiteral("Host: LISP variable to file \"DWGNAME\""));
    EXPECT_EQ(events.at(1), QStringLiteral("Host: file written ") + CadHostQuote(answer));
    // A program that reads a variable otherwise is not this one.
    EXPECT_THROW(OleCall(Document(), QStringLiteral("EvaluateLispExpression"),
                         {QStringLiteral("(setq f (open \"%1\" \"a\"))(princ (getvar \"DWGNAME\") g)(print X f)(close f)")
                              .arg(answer)}),
                 EOleError);
}

// A BASIC macro is started by a MACRO key-in, which works the same through the input queue and
// through DDE.
TEST_F(DocumentCadHostTest, BasicMacroWritesItsMarkerAndSendsItsKeyins)
{
    TDocumentCadHost host(cadUstn);
    host.Register();
    const QString marker = TempPath(QStringLiteral("marker"));
    // The marker path is written into the macro, so its output lands in this test's folder.
    const QString macro = CopyFixture(QStringLiteral("marker.bas"), marker);
    const QVariant application = Running(QStringLiteral("MicroStationDGN.Application"));
    host.ClearTrace();
    OleCall(OleGet(application, QStringLiteral("CadInputQueue")), QStringLiteral("SendKeyin"),
            {QStringLiteral("MACRO ") + macro});
    EXPECT_EQ(FileText(marker), QStringLiteral("123\r\n"));
    // The macro's key-in is traced with its Polish text and quotes intact. A line the host does
    // not know is reported with its number and does not make the call fail.
    EXPECT_EQ(host.Trace(),
              QStringList({QStringLiteral("Application.CadInputQueue"),
                           QStringLiteral("InputQueue.SendKeyin(\"MACRO %1\")").arg(macro),
                           QStringLiteral("Host: BASIC macro \"%1\"").arg(macro),
                           QStringLiteral("Host: file written \"%1\"").arg(marker),
                           QStringLiteral("Host: key-in \"place line \\\"Żółta\\\"\""),
                           QStringLiteral("Host: unrecognised BASIC line 7: \"Beep\"")}));
    // Over DDE the same key-in runs the same macro.
    QFile::remove(marker);
    TDdeClientConv dde;
    ASSERT_TRUE(dde.SetLink(QStringLiteral("Ustn"), QStringLiteral("keyin")));
    // The key-in word is accepted in small letters too. The marker was deleted before, so finding
    // it again proves a second run.
    EXPECT_TRUE(dde.ExecuteMacro(QStringLiteral("macro ") + macro, false));
    EXPECT_EQ(FileText(marker), QStringLiteral("123\r\n"));
    // A macro file that is not there is traced and writes nothing.
    QFile::remove(marker);
    // ExecuteMacro still returns true: the key-in was delivered, and the missing file shows only
    // in the trace.
    EXPECT_TRUE(dde.ExecuteMacro(QStringLiteral("MACRO ") + TempPath(QStringLiteral("none.bas")), false));
    EXPECT_EQ(host.Trace().last(), QStringLiteral("Host: BASIC macro not read ") + CadHostQuote(TempPath(QStringLiteral("none.bas"))));
    EXPECT_FALSE(QFile::exists(marker));
}

// Semicolons separate key-ins, and "@" followed by a path continues with the key-ins held in that
// file.
TEST_F(DocumentCadHostTest, KeyinsSplitAtSemicolonsAndContinueFromAFile)
{
    TDocumentCadHost host(cadUstn);
    host.Register();
    int runs = 0;
    host.RegisterVbaMacro(QStringLiteral("Module1.Mark"), [&runs](TDocumentCadHost &) {
        ++runs;
        return true;
    });
    const QString rest = TempPath(QStringLiteral("rest"));
    // A line break ends a key-in just as a semicolon does, and the last line counts without one.
    // This file therefore holds three key-ins, and the macro name differs from the registered one
    // in case.
    WriteFileBytes(rest, "vba run module1.mark;active color 3\r\nfit view extended");
    const QString loops = TempPath(QStringLiteral("loops"));
    WriteFileBytes(loops, QStringLiteral("@%1").arg(loops).toUtf8());
    host.ClearTrace();
    // Quotes are needed neither to keep a blank in the path nor to match it later: the project is
    // loaded with them and unloaded without. Blanks around a key-in are trimmed, so "place line "
    // is traced as "place line".
    OleCall(OleVariant(host.Application()), QStringLiteral("MbeSendCommand"),
            {QStringLiteral("VBA LOAD \"/p/a b.mvba\"; place line ;@%1;@%2;VBA UNLOAD /p/a b.mvba").arg(rest, loops)});
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(host.LoadedVbaProjects().isEmpty());
    QStringList events = host.Trace();
    events.removeIf([](const QString &aLine) { return !aLine.startsWith(QLatin1String("Host: ")); });
    // Seven lines are compared below; at least the nesting report and the final unload follow. How
    // often the looping file is reported depends on the nesting bound, so the total is not fixed.
    ASSERT_GE(events.size(), 9);
    EXPECT_EQ(events.mid(0, 7), QStringList({QStringLiteral("Host: VBA load \"/p/a b.mvba\""),
                                             QStringLiteral("Host: key-in \"place line\""),
                                             QStringLiteral("Host: key-in file \"%1\"").arg(rest),
                                             QStringLiteral("Host: VBA run \"module1.mark\""),
                                             QStringLiteral("Host: key-in \"active color 3\""),
                                             QStringLiteral("Host: key-in \"fit view extended\""),
                                             QStringLiteral("Host: key-in file \"%1\"").arg(loops)}));
    // A file that names itself ends at the nesting bound.
    EXPECT_TRUE(events.contains(QStringLiteral("Host: key-ins nested too deep")));
    // Reaching the nesting bound ends only that file. The key-in after it on the original line
    // still runs.
    EXPECT_EQ(events.last(), QStringLiteral("Host: VBA unload \"/p/a b.mvba\""));
}

// Macros are registered as C++ callbacks and can be started by RunMacro or by typed commands. An
// unknown name raises in the first case and is only traced in the second.
TEST_F(DocumentCadHostTest, VbaMacrosRunByNameAndAnUnknownOneFails)
{
    TDocumentCadHost host(cadAcad);
    host.Register();
    QStringList ran;
    host.RegisterVbaMacro(QStringLiteral("ThisDrawing.Mark"), [&ran](TDocumentCadHost &) {
        ran << QStringLiteral("mark");
        return true;
    });
    const QVariant application = Running(QStringLiteral("AutoCAD.Application"));
    // The test creates no such file; the host notes the path as a loaded project.
    OleCall(application, QStringLiteral("LoadDVB"), {QStringLiteral("/p/corvane.dvb")});
    EXPECT_EQ(host.LoadedVbaProjects(), QStringList{QStringLiteral("/p/corvane.dvb")});
    OleCall(application, QStringLiteral("RunMacro"), {QStringLiteral("thisdrawing.MARK")});
    EXPECT_THROW(OleCall(application, QStringLiteral("RunMacro"), {QStringLiteral("ThisDrawing.Other")}), EOleError);
    // The path is matched without regard to case, so this removes the project loaded as
    // /p/corvane.dvb.
    OleCall(application, QStringLiteral("UnloadDVB"), {QStringLiteral("/P/Corvane.dvb")});
    EXPECT_TRUE(host.LoadedVbaProjects().isEmpty());
    // Typed: the project!macro form and the macro on the next line.
    const QVariant document = Document();
    OleCall(document, QStringLiteral("SendCommand"),
            {QStringLiteral("_-VBARUN \"/p/corvane.dvb!ThisDrawing.Mark\"\r_VBAUNLOAD \"/p/corvane.dvb\"\r")});
    // With no name on the command's own line, the next line is taken as the macro's name.
    OleCall(document, QStringLiteral("SendCommand"), {QStringLiteral("^C^C-vbarun\rThisDrawing.Mark\r")});
    OleCall(document, QStringLiteral("SendCommand"), {QStringLiteral("-vbarun\rNone\r")});
    // One run from RunMacro, one from the project!macro form and one from the name on its own
    // line. Neither unknown name adds to the count.
    EXPECT_EQ(ran.size(), 3);
    EXPECT_EQ(host.Trace().last(), QStringLiteral("Host: VBA macro not found \"None\""));
    EXPECT_TRUE(host.Trace().contains(QStringLiteral("Application.RunMacro(\"ThisDrawing.Other\") !failed")));
}

// Shows both ways of making calls fail: single calls chosen by number, and the whole program
// disappearing.
TEST_F(DocumentCadHostTest, InjectedFailuresAndVanishingRaiseAndRefuse)
{
    TDocumentCadHost host(cadAcad);
    host.Register();
    const QVariant document = Document();
    // The number picks the call that fails, counting from 1: "_A" goes through, "_B" fails and
    // "_C" goes through again.
    host.FailCall(QStringLiteral("Document.SendCommand"), 2);
    // Zero makes the call fail on each of the three reads below. The member name is matched
    // without regard to case.
    host.FailCall(QStringLiteral("document.getvariable"), 0);
    host.FailCall(QStringLiteral("Dde.Execute"), 1);
    EXPECT_NO_THROW(OleCall(document, QStringLiteral("SendCommand"), {QStringLiteral("_A\r")}));
    EXPECT_THROW(OleCall(document, QStringLiteral("SendCommand"), {QStringLiteral("_B\r")}), EOleError);
    EXPECT_NO_THROW(OleCall(document, QStringLiteral("SendCommand"), {QStringLiteral("_C\r")}));
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(OleCall(document, QStringLiteral("GetVariable"), {QStringLiteral("DWGNAME")}), EOleError);
    TDdeClientConv dde;
    ASSERT_TRUE(dde.SetLink(QStringLiteral("AutoCAD.DDE"), QStringLiteral("SYSTEM")));
    // DDE has no exception to raise, so an injected failure shows as a false return value.
    EXPECT_FALSE(dde.ExecuteMacro(QStringLiteral("_D\r"), false));
    EXPECT_TRUE(dde.ExecuteMacro(QStringLiteral("_E\r"), false));
    QStringList lines = host.Trace();
    // A failed call runs nothing: _B and _D never arrive.
    EXPECT_FALSE(lines.contains(QStringLiteral("Host: unknown command \"_B\"")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Host: unknown command \"_D\"")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Document.SendCommand(\"_B\\r\") !failed")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Dde[AutoCAD.DDE|SYSTEM].Execute(\"_D\\r\") !failed")));

    // A program that ended: every object raises, DDE refuses, the trace says so.
    const QVariant application = Running(QStringLiteral("AutoCAD.Application"));
    // The objects are fetched before Vanish, because the checks are about references a link
    // already holds when the program ends.
    const QVariant utility = OleGet(document, QStringLiteral("Utility"));
    host.Vanish();
    // Cleared after Vanish, so the comparison below holds only the four refused calls.
    host.ClearTrace();
    EXPECT_THROW(OleGet(application, QStringLiteral("Name")), EOleError);
    EXPECT_THROW(OleCall(utility, QStringLiteral("Prompt"), {QStringLiteral("x")}), EOleError);
    EXPECT_THROW(OleCall(document, QStringLiteral("SendCommand"), {QStringLiteral("_F\r")}), EOleError);
    // The conversation was linked while the program still ran, and its next command is refused
    // nonetheless.
    EXPECT_FALSE(dde.ExecuteMacro(QStringLiteral("_G\r"), false));
    EXPECT_EQ(host.Trace(), QStringList({QStringLiteral("Application.Name !failed"),
                                         QStringLiteral("Utility.Prompt(\"x\") !failed"),
                                         QStringLiteral("Document.SendCommand(\"_F\\r\") !failed"),
                                         QStringLiteral("Dde[AutoCAD.DDE|SYSTEM].Execute(\"_G\\r\") !failed")}));
}

// With the trace off the host keeps no lines, yet its calls run, count and fail as set.
TEST_F(DocumentCadHostTest, UntracedHostRunsCountsAndFailsAlike)
{
    TDocumentCadHost host(cadAcad);
    // Switched off before Register, so not even the ActiveDocument read made by Document() leaves
    // a line.
    host.SetTraceCalls(false);
    host.Register();
    const QVariant document = Document();
    host.FailCall(QStringLiteral("Document.SendCommand"), 2);
    OleCall(document, QStringLiteral("SetVariable"), {QStringLiteral("FILEDIA"), 0});
    EXPECT_NO_THROW(OleCall(document, QStringLiteral("SendCommand"), {QStringLiteral("_A\r")}));
    EXPECT_THROW(OleCall(document, QStringLiteral("SendCommand"), {QStringLiteral("_B\r")}), EOleError);
    EXPECT_EQ(host.Variable(QStringLiteral("filedia")).toInt(), 0);
    EXPECT_TRUE(host.Trace().isEmpty());

    // Counting went on untraced: the third call is not the failing second.
    host.SetTraceCalls(true);
    EXPECT_NO_THROW(OleCall(document, QStringLiteral("SendCommand"), {QStringLiteral("_C\r")}));
    // Nothing from the untraced time is added later; the trace starts with the first call after
    // switching it on.
    EXPECT_EQ(host.Trace(), QStringList({QStringLiteral("Document.SendCommand(\"_C\\r\")"),
                                         QStringLiteral("Host: unknown command \"_C\"")}));
}

TEST_F(DocumentCadHostTest, ObjectsOfAHostThatIsGoneRaise)
{
    // Declared outside the block so that the reference outlives the host it came from.
    QVariant document;
    {
        TDocumentCadHost host(cadAcad);
        host.Register();
        document = Document();
    }
    // The document object notices that its host is gone and raises, instead of answering from it.
    EXPECT_THROW(OleGet(document, QStringLiteral("Name")), EOleError);
}

// CMDACTIVE can be a fixed value, a list of answers used up one per read, or a failing read.
TEST_F(DocumentCadHostTest, CmdActiveFollowsItsScript)
{
    TDocumentCadHost host(cadAcad);
    host.Register();
    const QVariant document = Document();
    // Turns a raised read into an empty optional, so failed reads can be compared like values.
    auto read = [&document]() -> std::optional<int> {
        try {
            return OleCall(document, QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")}).toInt();
        } catch (const EOleError &) {
            return std::nullopt;
        }
    };
    EXPECT_EQ(read(), 0);
    host.SetCmdActive(8);
    EXPECT_EQ(read(), 8);
    // Each entry answers one read, and an empty one makes that read fail. When the list is used
    // up, the fixed value 8 from above applies again.
    host.ScriptCmdActive({1, std::nullopt, 9});
    EXPECT_EQ(read(), 1);
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(read(), 9);
    EXPECT_EQ(read(), 8); // the fixed value again
    host.FailCmdActiveReads(true);
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(read(), std::nullopt);
    // Failing reads did not disturb the fixed value, which is 8 again straight away.
    host.FailCmdActiveReads(false);
    EXPECT_EQ(read(), 8);
    // CMDACTIVE is read-only for callers; only the host's own methods change it.
    EXPECT_THROW(OleCall(document, QStringLiteral("SetVariable"), {QStringLiteral("CMDACTIVE"), 0}), EOleError);
}

// Runs on a simulated clock, so the delays take no real time and the moments can be hit exactly.
TEST_F(DocumentCadHostTest, DelayedCommandsRunOnTheOneClockWhileCmdActiveShowsThem)
{
    const auto clock = std::make_shared<TFakeWaitClock>();
    // The clock is shared by everything that waits, and SetWaitClock returns the one it replaces.
    // It has to be in place before the host schedules anything and put back at the end.
    const std::shared_ptr<IWaitClock> previous = SetWaitClock(clock);
    {
        TDocumentCadHost host(cadAcad);
        host.Register();
        host.SetRunDelayMs(500);
        host.SetTracePropertyReads(false);
        const QVariant document = Document();
        const QString answer = TempPath(QStringLiteral("v"));
        OleCall(document, QStringLiteral("SendCommand"), {QStringLiteral("_CMDACTIVE\r")});
        // The first command was sent at 0 ms and is due at 500. The next one is sent at 200 and is
        // due at 700.
        clock->Advance(200);
        OleCall(document, QStringLiteral("SendCommand"),
                {QStringLiteral("(setq f (open \"%1\" \"a\")) (princ (getvar \"CMDACTIVE\") f) (print x f) (close f)\r")
                     .arg(answer)});
        // A command that is waiting counts as active, although nothing has run yet.
        EXPECT_EQ(OleCall(document, QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")}).toInt(), 1);
        EXPECT_EQ(Commands(host).filter(QStringLiteral("Host: ")).size(), 0);
        // Now at 499 ms, one short of the first command's time.
        clock->Advance(299);
        EXPECT_TRUE(host.HasPendingRuns());
        clock->Advance(1);
        EXPECT_EQ(Commands(host).last(), QStringLiteral("Host: command CMDACTIVE"));
        // At 500 ms the first command has run, but the second still waits until 700, so the value
        // stays 1.
        EXPECT_EQ(OleCall(document, QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")}).toInt(), 1);
        // The wait of a link sleeps on the same clock; the second command runs meanwhile, and
        // reads no command of its own any more.
        clock->Sleep(200);
        EXPECT_FALSE(host.HasPendingRuns());
        EXPECT_EQ(OleCall(document, QStringLiteral("GetVariable"), {QStringLiteral("CMDACTIVE")}).toInt(), 0);
        // The 0 comes from princ of CMDACTIVE, read while this last command was already running.
        // Print adds the line break, the nil of the unset variable x and a blank.
        EXPECT_EQ(FileText(answer), QStringLiteral("0\nnil "));
        // A pending run never outlives its host.
        OleCall(document, QStringLiteral("SendCommand"), {QStringLiteral("_CMDACTIVE\r")});
    }
    // Goes well past the 500 ms of the command still pending when the host was destroyed. A
    // leftover timer would fire here into a host that no longer exists.
    clock->Advance(1000);
    EXPECT_EQ(clock->ActiveTimers(), 0);
    // Without this, later tests would wait on a clock that nobody advances.
    SetWaitClock(previous);
}

// Compares what the host reports about an opened file through LISP-style variables, automation
// properties, its drawing interface and the window title.
TEST_F(DocumentCadHostTest, DrawingOpenedFromDxfNamesTheDocument)
{
    TDocumentCadHost host(cadAcad, {QStringLiteral("AutoCAD"), {}, {}, {}});
    // Before any file is opened the host already has a drawing name, but no folder.
    EXPECT_EQ(host.Variable(QStringLiteral("DWGNAME")).toString(), QStringLiteral("Drawing1.dwg"));
    EXPECT_TRUE(host.Variable(QStringLiteral("DWGPREFIX")).toString().isEmpty());
    const QString dxf = DataPath(QStringLiteral("cadhost/plan.dxf"));
    host.OpenDrawing(dxf);
    host.Register();
    const QString folder = QFileInfo(dxf).absolutePath();
    const QVariant document = Document();
    EXPECT_EQ(OleCall(document, QStringLiteral("GetVariable"), {QStringLiteral("dwgname")}).toString(), QStringLiteral("plan.dxf"));
    // DWGPREFIX ends with a slash so that a file name can be put right behind it, whereas the
    // document's Path below has none.
    EXPECT_EQ(OleCall(document, QStringLiteral("GetVariable"), {QStringLiteral("DWGPREFIX")}).toString(), folder + QLatin1Char('/'));
    EXPECT_EQ(OleGet(document, QStringLiteral("FullName")).toString(), QFileInfo(dxf).absoluteFilePath());
    EXPECT_EQ(OleGet(document, QStringLiteral("Name")).toString(), QStringLiteral("plan.dxf"));
    EXPECT_EQ(OleGet(document, QStringLiteral("Path")).toString(), folder);
    EXPECT_EQ(OleGet(OleGet(document, QStringLiteral("ModelSpace")), QStringLiteral("Count")).toInt(), 2);
    // The drawing interface sees the same two entities that automation counted one line above.
    EXPECT_EQ(host.Drawing()->Get_ModelSpace()->Get_Count(), 2);
    EXPECT_EQ(PlatformWindowTitle(host.Window()), QStringLiteral("AutoCAD - [plan.dxf]"));
    // A file that cannot be read leaves the drawing held.
    EXPECT_THROW(host.OpenDrawing(DataPath(QStringLiteral("cadhost/marker.bas"))), EDxfReadError);
    // The failed OpenDrawing changed nothing: the earlier drawing keeps its name.
    EXPECT_EQ(host.DrawingName(), QStringLiteral("plan.dxf"));

    // Both hosts are registered at once without getting in each other's way, as their ProgIds
    // differ.
    TDocumentCadHost ustn(cadUstn);
    ustn.OpenDrawing(dxf);
    // Set before Register, so the window is listed under this title and found by it below.
    ustn.SetCaption(QStringLiteral("MicroStation V8i - plan"));
    ustn.Register();
    const QVariant designFile = OleGet(Running(QStringLiteral("MicroStationDGN.Application")), QStringLiteral("ActiveDesignFile"));
    EXPECT_EQ(OleGet(designFile, QStringLiteral("Name")).toString(), QStringLiteral("plan.dxf"));
    EXPECT_EQ(OleGet(designFile, QStringLiteral("FullName")).toString(), QFileInfo(dxf).absoluteFilePath());
    EXPECT_EQ(PlatformFindWindow(QStringLiteral("MstnTop"), QStringLiteral("MicroStation V8i - plan")), ustn.Window());
}

// MicroStation shows its command and prompt in two separate fields, and the host keeps them apart
// in the same way.
TEST_F(DocumentCadHostTest, MicroStationMessageFieldsAndInputQueue)
{
    TDocumentCadHost host(cadUstn);
    host.Register();
    const QVariant application = Running(QStringLiteral("MicroStationDGN.Application"));
    OleCall(application, QStringLiteral("ShowCommand"), {QStringLiteral("Corvane")});
    OleCall(application, QStringLiteral("ShowPrompt"), {QStringLiteral("Wskaż punkt")});
    // The boolean argument is traced as "False", in the spelling of Visual Basic.
    OleCall(OleGet(application, QStringLiteral("CadInputQueue")), QStringLiteral("SendCommand"),
            {QStringLiteral("place line"), false});
    EXPECT_EQ(host.CommandMessage(), QStringLiteral("Corvane"));
    EXPECT_EQ(host.PromptMessage(), QStringLiteral("Wskaż punkt"));
    // The CadInputQueue read is missing here because Commands drops property reads.
    EXPECT_EQ(Commands(host), QStringList({QStringLiteral("Application.ShowCommand(\"Corvane\")"),
                                           QStringLiteral("Application.ShowPrompt(\"Wskaż punkt\")"),
                                           QStringLiteral("InputQueue.SendCommand(\"place line\", False)"),
                                           QStringLiteral("Host: key-in \"place line\"")}));
}

TEST_F(DocumentCadHostTest, ProgramsThatLoadThemselvesAndAnswersIntoFoldersFailCleanly)
{
    TDocumentCadHost host(cadAcad);
    host.Register();
    const QVariant document = Document();
    // A program that loads itself ends at the nesting bound instead of exhausting the stack.
    const QString loop = TempPath(QStringLiteral("loop"));
    // The file's only content is a load of itself, given without the extension just as the call
    // below gives it.
    WriteFileBytes(loop + QStringLiteral(".lsp"), QStringLiteral("(load \"%1\")").arg(loop).toUtf8());
    // The refusal at the innermost level comes back through the nested loads and makes the outer
    // call fail.
    EXPECT_THROW(OleCall(document, QStringLiteral("EvaluateLispExpression"), {QStringLiteral("(load \"%1\")").arg(loop)}),
                 EOleError);
    EXPECT_TRUE(host.Trace().contains(QStringLiteral("Host: LISP programs nested too deep")));
    // An answer whose target is a folder is refused, and the folder stays.
    const QString folder = TempPath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_THROW(OleCall(document, QStringLiteral("EvaluateLispExpression"),
                         {QStringLiteral("(setq f (open \"%1\" \"w\")) (princ (getvar \"DWGNAME\") f) (print x f) (close f)")
                              .arg(folder)}),
                 EOleError);
    // The failed write is reported with its target, and the error raised above adds no further
    // host line.
    EXPECT_EQ(host.Trace().last(), QStringLiteral("Host: file not written ") + CadHostQuote(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// Checks that long and malformed texts come back unchanged, and that a failure is marked on the
// call's line even when host events were written after it.
TEST_F(DocumentCadHostTest, TraceKeepsEveryTextWholeAndMarksAFailedCallBeforeTheEventsItCaused)
{
    TDocumentCadHost host(cadAcad, {QStringLiteral("AutoCAD"), {}, {}, {}});
    host.Register();
    // Keeps the ActiveDocument read of the next line out of the trace, which is compared from its
    // first line below.
    host.SetTracePropertyReads(false);
    const QVariant document = Document();
    // A text longer than a block of the trace, one with a lone surrogate, short ones around them.
    const QString longText = QString(700000, QChar(0x017C)) + QStringLiteral("koniec");
    // A lone surrogate has no valid UTF-8 form, so a trace that converted its texts to UTF-8 and
    // back would not return this one unchanged.
    const QString broken = QStringLiteral("ab") + QChar(0xD800) + QStringLiteral("cd");
    host.TraceEvent(QStringLiteral("przed"));
    host.TraceEvent(longText);
    host.TraceEvent(broken);
    // Import reports why it refuses the file, then raises: the call's own line is marked failed.
    const QString missing = TempPath(QStringLiteral("brak.dxf"));
    // File, insertion point and scale, in the order in which AutoCAD's Import takes them.
    QVariantList args{missing, QVariantList{0.0, 0.0, 0.0}, 1.0};
    EXPECT_THROW(OleCall(document, QStringLiteral("Import"), args), EOleError);
    host.TraceEvent(QStringLiteral("po"));

    const QStringList lines = host.Trace();
    // Three events, the failed call, the refusal it caused and one closing event. The test stops
    // on another count, so the indexes below stay in range.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines.at(0), QStringLiteral("Host: przed"));
    EXPECT_EQ(lines.at(1), QStringLiteral("Host: ") + longText);
    EXPECT_EQ(lines.at(2), QStringLiteral("Host: ") + broken);
    // The mark belongs to the call and not to the newest line: when Import raises, the refusal
    // event already stands behind it.
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("Document.Import(")) && lines.at(3).endsWith(QStringLiteral(" !failed")))
        << lines.at(3).toStdString();
    EXPECT_TRUE(lines.at(4).startsWith(QStringLiteral("Host: import refused ")) && !lines.at(4).endsWith(QStringLiteral("!failed")))
        << lines.at(4).toStdString();
    EXPECT_EQ(lines.at(5), QStringLiteral("Host: po"));

    host.ClearTrace();
    EXPECT_TRUE(host.Trace().isEmpty());
    host.TraceEvent(QStringLiteral("znowu"));
    // Shows that the trace can be used again after clearing, with nothing left over from the long
    // text.
    EXPECT_EQ(host.Trace(), QStringList{QStringLiteral("Host: znowu")});
}
