// The command channel against the CAD host: the link connected to a registered host over
// automation or DDE as it connects to a CAD program, every call the host takes compared with
// golden traces written by hand from what each platform expects to receive ("Object.Member(args)"
// lines, the clock's sleeps as "Sleep(ms)" lines). What the host made of a command (its own
// "Host: " events, the files it wrote) shows that the command arrived whole and could run.
#include "AppIniFile.h"
#include "CadCommandChannel.h"
#include "CadHostTestSupport.h"
#include "CadHostTrace.h"
#include "CadLinkEditorTestSupport.h"
#include "CadLinkServices.h"
#include "CadLinkServicesImpl.h"
#include "CadLinkWait.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace cadhosttest;

namespace {

using THostReads = std::vector<std::optional<int>>;
using THostFails = std::map<QString, std::set<int>>;
// An entry of a THostReads script is either the number CMDACTIVE answers or this empty optional.
// The script is read in order, and its last entry keeps answering: a script of one HostReadFails
// makes both reads of a waited command fail, as the row for reads that fail before an answer
// expects.
const std::optional<int> HostReadFails; // a CMDACTIVE read that fails

// Adds nothing to CadHostTest but a suite name of its own. The tests lean on UseColumn to start
// afresh: they compare Trace() and Elapsed() with exact values after it, and go on after it even
// when the host of the previous step has vanished or had calls set to fail.
class CadCommandChannelHostTest : public CadHostTest
{
};

} // namespace

// Runs a table of commands first, then three single checks. A row prepares the host, sends one
// text with SendCadCommandEx and compares the result, the calls in their order and the time slept,
// so an extra CMDACTIVE read or a changed pause breaks a row even when the command still arrives.
TEST_F(CadCommandChannelHostTest, SendCadCommandExPerPlatform)
{
    // One command sent to one kind of host, with what the host is told to answer and what must
    // come of it.
    struct TCase {
        THostColumn Column;
        QString Text;
        bool Wait;
        // Answers for CMDACTIVE in the order the link reads it. {1, 1, 1, 0} is two reads before
        // the command, which call for the prefix, then one busy and one clear read during the
        // wait.
        THostReads CommandActive;
        // Maps a call's name to the numbers of the calls that fail, counted from 1, while 0 stands
        // for all calls of that name. So {1} lets a second attempt through, and {0} takes that
        // road away altogether.
        THostFails Fails;
        // 1 for a command that was taken and 0 for one that failed or was refused. An empty text
        // counts as 1 although nothing is sent. The third value in this test, -100, is checked
        // below the table.
        int Result;
        QStringList Trace;
        // Sum of the pauses in the trace, in milliseconds on the test's clock. The first row has
        // Sleep(500) and Sleep(700), hence 1200; the same command on IntelliCAD has 500 + 600 +
        // 700, hence 1800.
        qint64 Elapsed;
    };
    // The CMDACTIVE values are bit sets. With 8 and then 2 the variable is non-zero twice, so the
    // link pauses and asks again, yet bit 0 is clear in the second answer and no prefix goes out.
    // With 1 and then 1 the bit is still there after 500 ms and the running command is ended
    // first.
    const TCase cases[] = {
        // A running command (bit 0) seen twice, 500 ms apart, is ended by the prefix first; the
        // wait then sleeps 700 ms a turn until CMDACTIVE is clear.
        {THostColumn::Acad, QStringLiteral("_REGEN\r"), true, {1, 1, 1, 0}, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Sleep(500)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Document.SendCommand(\"(command)\\r\")"),
          QStringLiteral("Document.SendCommand(\"_REGEN\\r\")"), QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Sleep(700)"), QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         1200},
        // A dialog, then a transparent command: rechecked, but no prefix without bit 0.
        {THostColumn::Acad, QStringLiteral("_ZOOM\r_E\r"), true, {8, 2, 0}, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Sleep(500)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Document.SendCommand(\"_ZOOM\\r_E\\r\")"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         500},
        // A command that ended by the recheck is not cancelled.
        {THostColumn::Acad, QStringLiteral("_REGEN\r"), true, {1, 0, 0}, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Sleep(500)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Document.SendCommand(\"_REGEN\\r\")"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         500},
        // Without wait CMDACTIVE is not asked and nothing is cancelled.
        {THostColumn::Acad, QStringLiteral("_REGEN\r"), false, {1}, {}, 1,
         {QStringLiteral("Document.SendCommand(\"_REGEN\\r\")")}, 0},
        // Reads that fail before any answered count as idle.
        {THostColumn::Acad, QStringLiteral("_REGEN\r"), true, {HostReadFails}, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\") !failed"), QStringLiteral("Document.SendCommand(\"_REGEN\\r\")"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\") !failed")},
         0},
        {THostColumn::Acad, QStringLiteral("_REGEN\r"), false, {0}, {{QStringLiteral("Document.SendCommand"), {1}}}, 0,
         {QStringLiteral("Document.SendCommand(\"_REGEN\\r\") !failed")}, 0},
        {THostColumn::Acad, QString(), true, {1}, {}, 1, {}, 0},
        // IntelliCAD: RunCommand, SendCommand when that fails; 600 ms before the wait.
        {THostColumn::Icad, QStringLiteral("_REGEN\r"), true, {1, 1, 1, 0}, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Sleep(500)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Application.RunCommand(\"^C^C\")"),
          QStringLiteral("Application.RunCommand(\"_REGEN\\r\")"), QStringLiteral("Sleep(600)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Sleep(700)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         1800},
        {THostColumn::Icad, QStringLiteral("_REGEN\r"), true, {0}, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Application.RunCommand(\"_REGEN\\r\")"),
          QStringLiteral("Sleep(600)"), QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         600},
        {THostColumn::Icad, QStringLiteral("_REGEN\r"), false, {0}, {{QStringLiteral("Application.RunCommand"), {0}}}, 1,
         {QStringLiteral("Application.RunCommand(\"_REGEN\\r\") !failed"), QStringLiteral("Document.SendCommand(\"_REGEN\\r\")")},
         0},
        {THostColumn::Icad, QStringLiteral("_REGEN\r"), false, {0},
         {{QStringLiteral("Application.RunCommand"), {0}}, {QStringLiteral("Document.SendCommand"), {0}}}, 0,
         {QStringLiteral("Application.RunCommand(\"_REGEN\\r\") !failed"),
          QStringLiteral("Document.SendCommand(\"_REGEN\\r\") !failed")},
         0},
        // nanoCAD takes LISP in its LISP mode, behind the prefix when there is one.
        {THostColumn::Nano, QStringLiteral("(setq a 1)"), false, {0}, {}, 1,
         {QStringLiteral("Application.RunCommand(\"LSP\\rE\\r(setq a 1)\")")}, 0},
        {THostColumn::Nano, QStringLiteral("^C^C(setq a 1)"), false, {0}, {}, 1,
         {QStringLiteral("Application.RunCommand(\"^C^CLSP\\rE\\r(setq a 1)\")")}, 0},
        {THostColumn::Nano, QStringLiteral("_REGEN\r"), false, {0}, {}, 1,
         {QStringLiteral("Application.RunCommand(\"_REGEN\\r\")")}, 0},
        // Over DDE the text goes as it is; the server's acceptance is the result.
        {THostColumn::AcadDde, QStringLiteral("_REGEN\r"), true, {1}, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"_REGEN\\r\")")}, 0},
        {THostColumn::Acad11, QStringLiteral("_REGEN\r"), false, {1}, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"_REGEN\\r\")")}, 0},
        {THostColumn::Acad11, QStringLiteral("_REGEN\r"), false, {1}, {{QStringLiteral("Dde.Execute"), {0}}}, 0,
         {QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"_REGEN\\r\") !failed")}, 0},
        // MicroStation: a waited key-in through the input queue, else queued as a command.
        {THostColumn::UstnCom, QStringLiteral("FIT VIEW 1"), true, {0}, {}, 1,
         {QStringLiteral("InputQueue.SendKeyin(\"FIT VIEW 1\")")}, 0},
        {THostColumn::UstnCom, QStringLiteral("FIT VIEW 1"), false, {0}, {}, 1,
         {QStringLiteral("InputQueue.SendCommand(\"FIT VIEW 1\", False)")}, 0},
        {THostColumn::UstnCom, QStringLiteral("FIT VIEW 1"), true, {0}, {{QStringLiteral("InputQueue.SendKeyin"), {0}}}, 0,
         {QStringLiteral("InputQueue.SendKeyin(\"FIT VIEW 1\") !failed")}, 0},
        {THostColumn::UstnDde, QStringLiteral("FIT VIEW 1"), true, {0}, {}, 1,
         {QStringLiteral("Dde[Ustn|keyin].Execute(\"FIT VIEW 1\")")}, 0},
        {THostColumn::Ustn7Dde, QStringLiteral("FIT VIEW 1"), true, {0}, {}, 1,
         {QStringLiteral("Dde[Ustn|keyin].Execute(\"FIT VIEW 1\")")}, 0},
        {THostColumn::Ustn7Dde, QStringLiteral("FIT VIEW 1"), false, {0}, {{QStringLiteral("Dde.Execute"), {0}}}, 0,
         {QStringLiteral("Dde[Ustn|keyin].Execute(\"FIT VIEW 1\") !failed")}, 0},
        // A character code page 1250 lacks refuses the whole text.
        {THostColumn::Acad, QStringLiteral("_TEXT 0,0 2.5 0 Łąka 東京\r"), false, {0}, {}, 0, {}, 0},
        {THostColumn::UstnCom, QStringLiteral("PLACE TEXT 東京"), true, {0}, {}, 0, {}, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(QLatin1String(HostColumnName(c.Column)), c.Text).toStdString());
        // Connect first: the script of answers and the failing calls belong to the host that this
        // column brings, so setting them before it would not prepare the host that gets the
        // command.
        UseColumn(c.Column);
        ScriptReads(c.CommandActive);
        FailCalls(c.Fails);
        EXPECT_EQ(SendCadCommandEx(c.Text, c.Wait), c.Result);
        EXPECT_EQ(Trace(), c.Trace);
        EXPECT_EQ(Elapsed(), c.Elapsed);
    }

    // What arrived is what the host runs: the cancel of the prefix, then the command.
    UseColumn(THostColumn::Acad);
    // The first two answers show a running command, so the prefix is sent; the third is clear, so
    // the wait ends without a 700 ms turn. FILEDIA is used because the host reports it as a
    // command it ran, where _REGEN would be reported as unknown.
    ScriptReads({1, 1, 0});
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("_FILEDIA\r"), true), 1);
    EXPECT_EQ(Events(), (QStringList{QStringLiteral("Host: cancel"), QStringLiteral("Host: command FILEDIA")}));

    // AutoCAD R14 over automation has no channel.
    UseColumn(THostColumn::Acad11);
    // The rows above reach this column over DDE. Switching automation on after UseColumn gives the
    // one combination that has no command channel, and the link must say so with -100 before it
    // makes a call.
    CadUseOle = true;
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("_REGEN\r"), true), -100);
    EXPECT_TRUE(Trace().isEmpty()) << Trace().join(QLatin1Char('\n')).toStdString();

    // A DDE execute needs the link's conversation: none over automation.
    UseColumn(THostColumn::UstnDde);
    // DdeExecuteCadCommand goes straight to the conversation, past the choice of road that
    // SendCadCommandEx makes. It works for the DDE column and gives 0 for the automation column,
    // where there is no conversation to use.
    EXPECT_EQ(DdeExecuteCadCommand(QStringLiteral("UPDATE ALL"), false), 1);
    // Trace(true) mixes the host's own "Host: " events into the calls. Here they show both that
    // the key-in was sent and that the host ran it, in that order.
    EXPECT_EQ(Trace(true), (QStringList{QStringLiteral("Dde[Ustn|keyin].Execute(\"UPDATE ALL\")"),
                                        QStringLiteral("Host: key-in \"UPDATE ALL\"")}));
    UseColumn(THostColumn::UstnCom);
    EXPECT_EQ(DdeExecuteCadCommand(QStringLiteral("UPDATE ALL"), false), 0);
    EXPECT_TRUE(Trace().isEmpty());
}

// Covers how long a waited command follows CMDACTIVE. Failed reads are held against a limit,
// CadCommandActiveFailLimitMs, while reads that show a running command are not. The steps tell the
// two apart by scripted answers, by a host that vanishes and by a host that runs its commands
// late.
TEST_F(CadCommandChannelHostTest, WaitedCommandEndsWhenTheHostStopsAnswering)
{
    // A command of the drawing that ends the program while it runs, as a program that crashes.
    const auto vanishingCommand = [this](const QString &aName) {
        // Registers what the host should do for a LISP function of this name. The outer function
        // is asked when the host meets the defun and hands back the inner one, which runs when the
        // command is called; only then does the host vanish, in the middle of its own command.
        Host->RegisterLispDefun(QStringLiteral("C:") + aName, [](TDocumentCadHost &, const TLispValue &) {
            return TDocumentCadHost::TLispFunction([](TDocumentCadHost &aHost, const std::vector<TLispValue> &) {
                aHost.Vanish();
                return true;
            });
        });
        // Defines the command on the host directly, not through the link. A failing ASSERT_TRUE
        // leaves just this lambda, not the test, so the checks that follow would still run and
        // fail as well.
        ASSERT_TRUE(Host->RunLispProgram(QStringLiteral("(defun C:%1 () (princ))").arg(aName)));
        // The definition must leave no lines behind, because the check after the first command
        // compares the first four lines of the trace.
        ClearTrace();
    };

    // The program answered once, then vanished with the command: it is gone after 30 s.
    UseColumn(THostColumn::Acad);
    vanishingCommand(QStringLiteral("PLINE"));
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("_PLINE\r"), true), 0);
    // The wait sleeps 700 ms a turn, so it can overrun the limit by less than one turn. With the
    // limit of 30 s, 42 turns make 29400 ms, too few, and 43 turns make 30100 ms, the one multiple
    // of 700 between 30000 and 30700.
    EXPECT_GE(Elapsed(), CadCommandActiveFailLimitMs);
    EXPECT_LT(Elapsed(), CadCommandActiveFailLimitMs + 700);
    EXPECT_EQ(Trace().mid(0, 4), (QStringList{QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
                                              QStringLiteral("Document.SendCommand(\"_PLINE\\r\")"),
                                              QStringLiteral("Document.GetVariable(\"CMDACTIVE\") !failed"),
                                              QStringLiteral("Sleep(700)")}));

    // The same while the prefix ends a running command and IntelliCAD pauses first.
    UseColumn(THostColumn::Icad);
    vanishingCommand(QStringLiteral("PLINE"));
    // Both reads ahead of the command show bit 0, which brings the 500 ms recheck and the ^C^C
    // prefix. After that the host is gone and its reads fail, whatever the script holds.
    ScriptReads({1, 1});
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("_PLINE\r"), true), 0);
    // The pauses before the wait do not count against the limit: 500 ms for the recheck and 600 ms
    // that IntelliCAD gets after the command come on top of it.
    EXPECT_GE(Elapsed(), 500 + 600 + CadCommandActiveFailLimitMs);
    EXPECT_LT(Elapsed(), 500 + 600 + CadCommandActiveFailLimitMs + 700);

    // A host that vanishes after the command was taken, before it ran: the wait gives up the
    // same way, and the program that is gone runs nothing any more.
    UseColumn(THostColumn::Acad);
    // The host takes the command now but would run it 5000 ms later. The link's first pause is
    // shorter than that, so the sleep hook below ends the host while the command is still pending.
    Host->SetRunDelayMs(5000);
    const QString answer = TempFolder + QStringLiteral("cmdactive.txt");
    Clock->OnSleep = [this](qint64) {
        if (!Host->Vanished())
            Host->Vanish();
    };
    // The command itself would write the answer file, so a missing file proves that it did not
    // run. The return value is 0 although the host had accepted the text.
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("(setq f (open \"%1\" \"w\")) (princ (getvar \"CMDACTIVE\") f) "
                                              "(print x f) (close f)\r")
                                   .arg(answer),
                               true),
              0);
    EXPECT_GE(Elapsed(), CadCommandActiveFailLimitMs);
    EXPECT_FALSE(QFile::exists(answer));
    EXPECT_TRUE(Events().isEmpty()) << Events().join(QLatin1Char('\n')).toStdString();

    // Reads that fail for a while (a busy program) and then answer do not end the wait.
    UseColumn(THostColumn::Acad);
    // The leading 0 is the read before the command and matters twice. It shows an idle program, so
    // no prefix is sent, and it is a read that was answered: without one, failed reads count as
    // idle and the wait would end at the first failure. The braces make a vector with one element,
    // not an empty one.
    THostReads busy{0};
    busy.insert(busy.end(), 30, HostReadFails); // 21 s of failures
    busy.push_back(0);
    ScriptReads(busy);
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("_REGEN\r"), true), 1);
    // Thirty failed reads cost 30 × 700 = 21000 ms, which stays under the 30 s limit; the 0 after
    // them ends the wait with success.
    EXPECT_EQ(Elapsed(), 30 * 700);

    // While CMDACTIVE shows a command the user may still be picking points: no limit.
    UseColumn(THostColumn::Acad);
    THostReads picking{0};
    // A thousand busy answers make 1000 × 700 = 700000 ms, far past the limit for failed reads.
    // The command still ends with 1, because an answered read shows that the program is alive.
    picking.insert(picking.end(), 1000, 1); // 700 s
    picking.push_back(0);
    ScriptReads(picking);
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("_PLINE\r"), true), 1);
    EXPECT_EQ(Elapsed(), 1000 * 700);

    // A command the host runs later keeps CMDACTIVE busy until it has run: the wait follows it.
    UseColumn(THostColumn::Acad);
    Host->SetRunDelayMs(2000);
    EXPECT_EQ(SendCadCommandEx(QStringLiteral("_FILEDIA\r"), true), 1);
    // The command runs at 2000 ms, and the wait looks at 0, 700, 1400 and 2100 ms. The first look
    // that finds CMDACTIVE clear is the one at 2100.
    EXPECT_EQ(Elapsed(), 2100);
    EXPECT_EQ(Events(), QStringList{QStringLiteral("Host: command FILEDIA")});
}

// A key-in too long to go whole is cut at a ";": the first part is sent with ";@" and the path of
// a file, and the rest is written to that file. The test checks where the cut falls, that the host
// runs the pieces in order, and who deletes the file.
TEST_F(CadCommandChannelHostTest, LongKeyinContinuesFromAFile)
{
    // 300 characters with ";" at positions 50, 120 and 280: the last one that leaves room for
    // ";@" and the file's path is the one at 120.
    QString keyin;
    // Positions count from 1, so position p is index p - 1. The other characters are the letters A
    // to Z in turn, which puts ";" at just the three places and makes a piece cut one character
    // too early or too late show up in the comparison.
    for (int position = 1; position <= 300; ++position)
        keyin += position == 50 || position == 120 || position == 280 ? QLatin1Char(';')
                                                                        : QLatin1Char(char('A' + position % 26));
    // A unique name is the folder and 15 to 18 digits.
    ASSERT_GE(254 - (TempFolder.size() + 18), 120) << "the test's temporary folder leaves room for the cut";
    // A cut at position p sends p - 1 characters, the two of ";@" and the path, and 255 is the
    // longest text that goes whole, so p may be at most 254 less the path's length. With a folder
    // of 30 characters and a name of 18 that is 206: position 120 fits and 280 does not.
    ASSERT_LT(254 - (TempFolder.size() + 15), 280);
    // The first 119 characters are sent and the ";" at 120 becomes the one of ";@". $TMP and $U1
    // are what Normalised puts in place of the temporary folder and the first unique name, which
    // differ from run to run.
    const QString head = keyin.left(119) + QStringLiteral(";@$TMP/$U1");
    // The host runs the key-ins of the head, then those of the file: what follows the ";" at 120.
    const auto keyinEvent = [](const QString &aKeyin) { return QStringLiteral("Host: key-in ") + CadHostQuote(aKeyin); };
    // Indices again run one behind the positions: mid(50, 69) is positions 51 to 119, mid(120,
    // 159) is 121 to 279 and mid(280) is the last 20 characters. The event for the file stands
    // between the pieces of the head and those of the file, as the host meets them.
    const QStringList events{keyinEvent(keyin.mid(0, 49)), keyinEvent(keyin.mid(50, 69)),
                             QStringLiteral("Host: key-in file \"$TMP/$U1\""), keyinEvent(keyin.mid(120, 159)),
                             keyinEvent(keyin.mid(280))};
    struct TCase {
        THostColumn Column;
        bool Wait;
        QString Trace;
    };
    const TCase cases[] = {
        {THostColumn::UstnCom, true, QStringLiteral("InputQueue.SendKeyin(\"%1\")").arg(head)},
        {THostColumn::UstnCom, false, QStringLiteral("InputQueue.SendCommand(\"%1\", False)").arg(head)},
        {THostColumn::UstnDde, true, QStringLiteral("Dde[Ustn|keyin].Execute(\"%1\")").arg(head)},
        {THostColumn::Ustn7Dde, false, QStringLiteral("Dde[Ustn|keyin].Execute(\"%1\")").arg(head)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(HostColumnName(c.Column));
        UseColumn(c.Column);
        // Lets the numbering of unique names start again, so that the file of this row is $U1 too
        // and the one expected text serves all four rows.
        ForgetUniqueNames();
        EXPECT_EQ(SendCadCommandEx(keyin, c.Wait), 1);
        EXPECT_EQ(Normalised(Trace()), QStringList{c.Trace});
        EXPECT_EQ(Normalised(Events()), events);
        // Waited: the file goes at once; else it stays for MicroStation and is recorded.
        EXPECT_EQ(Normalised(LeftFiles()), c.Wait ? QStringList{} : QStringList{QStringLiteral("$U1")});
        // An unwaited row leaves its file for the host. It is deleted here so that LeftFiles() of
        // the next row shows what that row left and nothing older.
        for (const QString &file : LeftFiles())
            QFile::remove(TempFolder + file);
    }

    // No ";" to cut at: not sent at all, and no file left.
    for (const QString &text : {QString(300, QLatin1Char('X')), QString(280, QLatin1Char('X')) + QStringLiteral(";END")}) {
        // Both texts are over 255 characters. The first has no \";\" at all; in the second it
        // stands at position 281, beyond any cut that leaves room for ";@" and a path, so it is as
        // good as none.
        UseColumn(THostColumn::UstnCom);
        EXPECT_EQ(SendCadCommandEx(text, true), 0);
        EXPECT_TRUE(Host->Trace().isEmpty());
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }
    // 255 characters go whole.
    UseColumn(THostColumn::UstnDde);
    // The longest text that needs no file: it goes out unchanged, although it has no ";" to cut
    // at.
    EXPECT_EQ(SendCadCommandEx(QString(255, QLatin1Char('X')), true), 1);
    EXPECT_EQ(Trace(), QStringList{QStringLiteral("Dde[Ustn|keyin].Execute(\"%1\")").arg(QString(255, QLatin1Char('X')))});
}

namespace {

// The LISP the programs below use, as the host plays it: (princ) and (princ "text") print, and
// the command C:RVX_TEST is recognised by what it prints, so that a text that came in another
// code page would not be recognised.
void RegisterChannelLisp(TDocumentCadHost &aHost)
{
    // The host offers a list of forms and the index of the one it has reached. An empty TLispMatch
    // declines the form; otherwise the match says how many forms it takes, here 1, and what to do
    // when they run.
    aHost.RegisterLispCall(QStringLiteral("princ"), [](TDocumentCadHost &aTarget, const std::vector<TLispValue> &aForms,
                                                       size_t aAt) {
        const TLispValue &form = aForms.at(aAt);
        // Items holds the function's name first, so (princ) has size 1 and (princ "text") size 2.
        // Longer forms such as (princ x f), which write to a file, and arguments that are not
        // strings are declined here.
        if (form.Items.size() > 2 || (form.Items.size() == 2 && !form.Items.at(1).IsString()))
            return TDocumentCadHost::TLispMatch{};
        const QString text = form.Items.size() == 2 ? form.Items.at(1).Text : QString();
        // The text is copied into the action, since the forms may be gone when it runs; the host
        // is held by reference. Printing shows up as a "LISP princ" event, which the trusted-path
        // test looks for.
        return TDocumentCadHost::TLispMatch{1, [&aTarget, text] {
                                                aTarget.TraceEvent(QStringLiteral("LISP princ ") + CadHostQuote(text));
                                                return true;
                                            }};
    });
    // Items 0 to 2 of a defun are the word itself, the name and the argument list, so the body
    // starts at 3. If one form of the body differs from the expected text, an empty function is
    // returned and the definition does not count as recognised. The compared text has PRINC in
    // capitals, as ToText() gives symbols.
    aHost.RegisterLispDefun(QStringLiteral("C:RVX_TEST"), [](TDocumentCadHost &, const TLispValue &aDefun) {
        for (size_t i = 3; i < aDefun.Items.size(); ++i)
            if (aDefun.Items.at(i).ToText() != QStringLiteral("(PRINC \"Łąka\")"))
                return TDocumentCadHost::TLispFunction();
        return TDocumentCadHost::TLispFunction([](TDocumentCadHost &, const std::vector<TLispValue> &) { return true; });
    });
    // OSMODE and CMDECHO start at 1 so that a program which sets them to 0 leaves a visible
    // change. SECURELOAD at 0 keeps TRUSTEDPATHS out of the traces: the link then asks for
    // SECURELOAD and goes straight on to the load.
    aHost.SetVariable(QStringLiteral("OSMODE"), 1);
    aHost.SetVariable(QStringLiteral("CMDECHO"), 1);
    aHost.SetVariable(QStringLiteral("SECURELOAD"), 0);
}

} // namespace

// RunLispProgram picks between typing the program, having it evaluated and loading it from a file
// in the lisp folder. The table fixes that choice per platform, and what the host holds afterwards
// shows that the program arrived whole by the road chosen.
TEST_F(CadCommandChannelHostTest, RunLispProgramPerPlatform)
{
    const QString shortProgram = QStringLiteral("(setvar \"OSMODE\" 0)(setvar \"CMDECHO\" 0)(princ)"); // 44
    QString longProgram = QStringLiteral("(defun C:RVX_TEST (/ f)");
    // The head has 23 characters and a turn adds 15, so seven turns give 128 and the closing
    // bracket makes 129. That is long enough for the DDE columns to load it from a file. The
    // Polish letters show whether the text kept its code page on the way.
    while (longProgram.size() < 120)
        longProgram += QStringLiteral(" (princ \"Łąka\")");
    longProgram += QLatin1Char(')');
    // Written as the trace quotes it, with \\\" for a quote and \\r for the return. The name
    // stands without its extension; on disk the file is lisp/$U1.lsp, as the check with
    // CadInHostProcess shows.
    const QString load = QStringLiteral("(load \\\"$TMP/lisp/$U1\\\")\\r");
    // One program run on one kind of host. Fails has the same meaning as in the table for
    // SendCadCommandEx.
    struct TCase {
        THostColumn Column;
        // Goes into CadIcadOldCommandLine. For the IntelliCAD column it replaces the evaluation
        // with a typed load, sent by SendCommand instead of RunCommand, and there is no SECURELOAD
        // read before it.
        bool OldCommandLine;
        QString Program;
        THostFails Fails;
        int Result;
        QStringList Trace;
        // Tells whether the link wrote a file for this row. The row whose load fails has it set
        // too, but then the host loads nothing, so the check below combines it with the result.
        bool FromFile;
        qint64 Elapsed;
    };
    // The IntelliCAD row with a failing evaluation shows the whole fall-back: the failed call
    // stays in the trace, then come the SECURELOAD read, the command with its prefix and the 600
    // ms pause that makes up Elapsed. The DDE rows pause 500 ms after the load instead, which
    // gives the host time to read the file before it is deleted.
    const TCase cases[] = {
        // No automation: a short program is typed behind the prefix, a long one loaded.
        {THostColumn::Acad11, false, shortProgram, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"(command)\\r%1\")")
              .arg(QString(shortProgram).replace(QLatin1Char('"'), QStringLiteral("\\\"")))},
         false, 0},
        {THostColumn::Acad11, false, longProgram, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"(command)\\r%1\")").arg(load), QStringLiteral("Sleep(500)")},
         true, 500},
        {THostColumn::AcadDde, false, longProgram, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"(command)\\r%1\")").arg(load), QStringLiteral("Sleep(500)")},
         true, 500},
        // AutoCAD over automation always loads from a file, with a waited command.
        {THostColumn::Acad, false, shortProgram, {}, 1,
         {QStringLiteral("Document.GetVariable(\"SECURELOAD\")"), QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Document.SendCommand(\"(command)\\r%1\")").arg(load),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         true, 0},
        // IntelliCAD evaluates the program; a file when that fails.
        {THostColumn::Icad, false, longProgram, {}, 1,
         {QStringLiteral("Document.EvaluateLispExpression(%1)").arg(CadHostQuote(longProgram))}, false, 0},
        {THostColumn::Icad, false, shortProgram, {{QStringLiteral("Document.EvaluateLispExpression"), {0}}}, 1,
         {QStringLiteral("Document.EvaluateLispExpression(%1) !failed").arg(CadHostQuote(shortProgram)),
          QStringLiteral("Document.GetVariable(\"SECURELOAD\")"), QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Application.RunCommand(\"^C^C%1\")").arg(load), QStringLiteral("Sleep(600)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         true, 600},
        // The old command line: typed load; nanoCAD in its LISP mode.
        {THostColumn::Icad, true, shortProgram, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Document.SendCommand(\"^C^C%1\")").arg(load), QStringLiteral("Sleep(600)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         true, 600},
        {THostColumn::Nano, true, longProgram, {}, 1,
         {QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Document.SendCommand(\"^C^CLSP\\rE\\r%1\")").arg(load), QStringLiteral("Sleep(600)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")},
         true, 600},
        // A failed load is the result; the file goes all the same.
        {THostColumn::Acad, false, shortProgram, {{QStringLiteral("Document.SendCommand"), {0}}}, 0,
         {QStringLiteral("Document.GetVariable(\"SECURELOAD\")"), QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Document.SendCommand(\"(command)\\r%1\") !failed").arg(load)},
         true, 0},
        // A character code page 1250 lacks: nothing written, nothing sent.
        {THostColumn::Acad, false, QStringLiteral("(princ \"東京\")"), {}, 0, {}, false, 0},
        {THostColumn::Acad11, false, QStringLiteral("(princ \"東京\")"), {}, 0, {}, false, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(QLatin1String(HostColumnName(c.Column)), c.Program.left(20)).toStdString());
        UseColumn(c.Column);
        ForgetUniqueNames();
        // Comes after UseColumn because the LISP handlers and the variables are set on the host
        // just connected. It also puts OSMODE and CMDECHO back to 1, without which a row could
        // pass on the values an earlier program had set.
        RegisterChannelLisp(*Host);
        CadIcadOldCommandLine = c.OldCommandLine;
        FailCalls(c.Fails);
        EXPECT_EQ(RunLispProgram(c.Program), c.Result);
        EXPECT_EQ(Normalised(Trace()), c.Trace);
        EXPECT_EQ(Elapsed(), c.Elapsed);
        // Holds for rows that fail as well: a program file written for the load is deleted whether
        // or not the host took the command.
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
        // The host ran the program whole: from the file the link wrote, or as it was sent.
        const QStringList events = Normalised(Events());
        // The event appears just when a file was written and the command to load it was accepted.
        // For a program that was typed or evaluated it must be missing.
        EXPECT_EQ(events.contains(QStringLiteral("Host: LISP load \"$TMP/lisp/$U1\"")), c.FromFile && c.Result == 1);
        const bool ran = c.Result == 1;
        // The two programs leave different marks. The short one turns both variables from 1 to 0;
        // the long one defines C:RVX_TEST, and the host accepts that definition only with its
        // Polish letters intact.
        if (c.Program == shortProgram) {
            EXPECT_EQ(Host->Variable(QStringLiteral("OSMODE")).toInt(), ran ? 0 : 1);
            EXPECT_EQ(Host->Variable(QStringLiteral("CMDECHO")).toInt(), ran ? 0 : 1);
        } else if (c.Program == longProgram) {
            EXPECT_EQ(Host->DefinedLispFunctions(), ran ? QStringList{QStringLiteral("C:RVX_TEST")} : QStringList{});
        }
        EXPECT_TRUE(events.filter(QStringLiteral("unrecognised")).isEmpty()) << events.join(QLatin1Char('\n')).toStdString();
    }

    // Inside the CAD program's process the file stays for it, recorded for a later run.
    UseColumn(THostColumn::Acad);
    ForgetUniqueNames();
    RegisterChannelLisp(*Host);
    // Set after UseColumn and just for this step. The link then does not delete the file after the
    // load, which is why LeftFiles() names it here and nowhere in the table.
    CadInHostProcess = true;
    EXPECT_EQ(RunLispProgram(shortProgram), 1);
    EXPECT_EQ(Normalised(LeftFiles()), QStringList{QStringLiteral("lisp/$U1.lsp")});

    // The LISP folder is the user's alone.
    QFile::Permissions permissions = QFileInfo(TempFolder + QStringLiteral("lisp")).permissions();
    // Masks the six rights of group and others and expects none of them. What the owner may do is
    // not compared.
    EXPECT_EQ(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                             QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());

    // No AutoLISP on MicroStation.
    UseColumn(THostColumn::UstnCom);
    EXPECT_EQ(RunLispProgram(shortProgram), -100);
    EXPECT_TRUE(Host->Trace().isEmpty());
}

// While a program is loaded from the lisp folder, the link adds that folder to TRUSTEDPATHS and
// afterwards puts the old value back. CadLispTrustedPathsMode remembers which way of setting the
// variable worked; the rows go through its states and the failures at each step. The load itself
// must succeed in all of them.
TEST_F(CadCommandChannelHostTest, TrustedPathsHoldTheLispFolderOnlyForTheLoad)
{
    const QString oldPaths = QStringLiteral("C:/Zaufane");
    const QString get = QStringLiteral("Document.GetVariable(\"%1\")");
    // The new value is the old one, a ";", the folder with its closing slash and another ";". The
    // old value stays in front, so the folders the user had listed keep working during the load.
    const QString setNew = QStringLiteral("Document.SetVariable(\"TRUSTEDPATHS\", \"C:/Zaufane;$TMP/lisp/;\")");
    const QString setOld = QStringLiteral("Document.SetVariable(\"TRUSTEDPATHS\", \"C:/Zaufane\")");
    // The part all rows share: one waited load with its CMDACTIVE read before and after. A row
    // adds just what comes ahead of it and behind it.
    const QStringList loadLines{get.arg(QStringLiteral("CMDACTIVE")),
                                QStringLiteral("Document.SendCommand(\"(command)\\r(load \\\"$TMP/lisp/$U1\\\")\\r\")"),
                                get.arg(QStringLiteral("CMDACTIVE"))};
    struct TCase {
        const char *Name;
        // The value of CadLispTrustedPathsMode before the run. The rows show its meaning: 0 is not
        // tried yet, 1 the variant way, 2 the wide-string way, and -1 leaves TRUSTEDPATHS alone.
        int Mode;
        // SECURELOAD on the host. It is read just while the mode is 0: an answer of 0 or a failed
        // read ends the attempt quietly with mode -1, and the known modes 1 and 2 do not ask for
        // it.
        int SecureLoad;
        THostFails Fails;
        QStringList Before; ///< calls ahead of the load
        QStringList After;  ///< calls after it
        int ModeAfter;
        // True when the user must get a warning, which is when the protection is on, or was found
        // on earlier, and the folder could not be added.
        bool Hint;
    };
    // The numbers in Fails count calls from the start of the row. With GetVariable set to fail at
    // 3, call 1 reads SECURELOAD, call 2 the old TRUSTEDPATHS, and call 3 is the read-back after
    // the change. The link then restores the old value before the load and again not after it
    // would be wrong here: the restoring call is expected after the load, the mode becomes -1 and
    // the hint appears.
    const TCase cases[] = {
        {"first load, the variant way works", 0, 1, {}, {get.arg(QStringLiteral("SECURELOAD")),
                                                        get.arg(QStringLiteral("TRUSTEDPATHS")), setNew,
                                                        get.arg(QStringLiteral("TRUSTEDPATHS"))},
         {setOld}, 1, false},
        {"first load, the wide-string way works", 0, 2, {{QStringLiteral("Document.SetVariable"), {1}}},
         {get.arg(QStringLiteral("SECURELOAD")), get.arg(QStringLiteral("TRUSTEDPATHS")), setNew + QStringLiteral(" !failed"),
          setNew, get.arg(QStringLiteral("TRUSTEDPATHS"))},
         {setOld}, 2, false},
        {"the variant way known", 1, 1, {}, {get.arg(QStringLiteral("TRUSTEDPATHS")), setNew}, {setOld}, 1, false},
        {"the wide-string way known", 2, 1, {}, {get.arg(QStringLiteral("TRUSTEDPATHS")), setNew}, {setOld}, 2, false},
        {"no protection", 0, 0, {}, {get.arg(QStringLiteral("SECURELOAD"))}, {}, -1, false},
        {"SECURELOAD unreadable", 0, 1, {{QStringLiteral("Document.GetVariable"), {1}}},
         {get.arg(QStringLiteral("SECURELOAD")) + QStringLiteral(" !failed")}, {}, -1, false},
        {"given up", -1, 1, {}, {}, {}, -1, false},
        {"neither way works", 0, 1, {{QStringLiteral("Document.SetVariable"), {0}}},
         {get.arg(QStringLiteral("SECURELOAD")), get.arg(QStringLiteral("TRUSTEDPATHS")), setNew + QStringLiteral(" !failed"),
          setNew + QStringLiteral(" !failed")},
         {}, -1, true},
        {"the wide-string way known fails", 2, 1, {{QStringLiteral("Document.SetVariable"), {1}}},
         {get.arg(QStringLiteral("TRUSTEDPATHS")), setNew + QStringLiteral(" !failed")}, {}, -1, true},
        {"the folder cannot be read back", 0, 1, {{QStringLiteral("Document.GetVariable"), {3}}},
         {get.arg(QStringLiteral("SECURELOAD")), get.arg(QStringLiteral("TRUSTEDPATHS")), setNew,
          get.arg(QStringLiteral("TRUSTEDPATHS")) + QStringLiteral(" !failed")},
         {setOld}, -1, true},
        {"TRUSTEDPATHS unreadable", 1, 1, {{QStringLiteral("Document.GetVariable"), {1}}},
         {get.arg(QStringLiteral("TRUSTEDPATHS")) + QStringLiteral(" !failed")}, {}, -1, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(THostColumn::Acad);
        ForgetUniqueNames();
        RegisterChannelLisp(*Host);
        // Messages are counted per row below, so what an earlier row told the user must not
        // remain.
        Client->Messages.clear();
        // Set after UseColumn, which brings the mode back to 0; the DDE step at the end of this
        // test relies on that.
        CadLispTrustedPathsMode = c.Mode;
        Host->SetVariable(QStringLiteral("SECURELOAD"), c.SecureLoad);
        Host->SetVariable(QStringLiteral("TRUSTEDPATHS"), oldPaths);
        FailCalls(c.Fails);
        // The result is 1 in all rows, also where the folder could not be added: trouble with
        // TRUSTEDPATHS does not stop the load.
        EXPECT_EQ(RunLispProgram(QStringLiteral("(princ)")), 1);
        EXPECT_EQ(Normalised(Trace()), c.Before + loadLines + c.After);
        EXPECT_EQ(Normalised(Events()).filter(QStringLiteral("LISP")),
                  (QStringList{QStringLiteral("Host: LISP load \"$TMP/lisp/$U1\""), QStringLiteral("Host: LISP princ \"\"")}));
        EXPECT_EQ(CadLispTrustedPathsMode, c.ModeAfter);
        EXPECT_EQ(Host->Variable(QStringLiteral("TRUSTEDPATHS")).toString(), oldPaths) << "the old value is back";
        ASSERT_EQ(Client->Messages.size(), c.Hint ? 1u : 0u);
        if (c.Hint) {
            // The warning has to name the folder and the variable the user can change. It must not
            // speak of SECURELOAD, nor of an administrator; the search text lacks its first letter
            // so that it matches with a capital and with a small one.
            const QString hint = Client->Messages.front().Msg;
            EXPECT_TRUE(hint.contains(TempFolder + QStringLiteral("lisp/"))) << hint.toStdString();
            EXPECT_TRUE(hint.contains(QLatin1String("TRUSTEDPATHS"))) << hint.toStdString();
            EXPECT_FALSE(hint.contains(QLatin1String("SECURELOAD"))) << hint.toStdString();
            EXPECT_FALSE(hint.contains(QLatin1String("dministrator"))) << hint.toStdString();
            EXPECT_EQ(Client->Messages.front().DlgType, TMsgDlgType::mtWarning);

            // Once: the next load leaves TRUSTEDPATHS and the user alone.
            ClearTrace();
            // The failed attempt left the mode at -1, so this load makes no call with TRUSTEDPATHS
            // and the count of messages stays at 1.
            EXPECT_EQ(RunLispProgram(QStringLiteral("(princ)")), 1);
            EXPECT_EQ(Client->Messages.size(), 1u);
            EXPECT_EQ(Trace().filter(QStringLiteral("TRUSTEDPATHS")), QStringList{});
        }
    }

    // The old value cannot be put back: logged and told on the CAD program's command line.
    UseColumn(THostColumn::Acad);
    ForgetUniqueNames();
    RegisterChannelLisp(*Host);
    Client->Messages.clear();
    // With the mode known the link neither asks for SECURELOAD nor reads the folder back, so the
    // calls have fixed places: the first SetVariable adds the folder and the second one, set to
    // fail, is the restoring.
    CadLispTrustedPathsMode = 1;
    Host->SetVariable(QStringLiteral("TRUSTEDPATHS"), oldPaths);
    Host->FailCall(QStringLiteral("Document.SetVariable"), 2);
    EXPECT_EQ(RunLispProgram(QStringLiteral("(princ)")), 1);
    const QStringList trace = Trace();
    // Seven lines: the read of TRUSTEDPATHS, the change, three lines of the load, the failed
    // restoring at index 5 and the prompt at index 6. The size is asserted first because at() must
    // not go past the end.
    ASSERT_EQ(trace.size(), 7);
    EXPECT_EQ(Normalised(trace.at(5)), setOld + QStringLiteral(" !failed"));
    EXPECT_TRUE(trace.at(6).startsWith(QLatin1String("Utility.Prompt(\"\\r"))) << trace.at(6).toStdString();
    // The prompt carries the old value, so the user can put it back by hand. No message window is
    // opened for it.
    EXPECT_TRUE(Host->PromptMessage().contains(QLatin1String("TRUSTEDPATHS"))) << Host->PromptMessage().toStdString();
    EXPECT_TRUE(Host->PromptMessage().contains(oldPaths)) << Host->PromptMessage().toStdString();
    EXPECT_TRUE(Client->Messages.empty());

    // No automation: TRUSTEDPATHS is not touched.
    UseColumn(THostColumn::AcadDde);
    RegisterChannelLisp(*Host);
    Host->SetVariable(QStringLiteral("SECURELOAD"), 1);
    EXPECT_EQ(RunLispProgram(QString(120, QLatin1Char(' ')) + QStringLiteral("(princ)")), 1);
    // UseColumn left the mode at 0 and the load did not move it, although SECURELOAD is 1 on this
    // host: over DDE the variable cannot be asked for.
    EXPECT_EQ(CadLispTrustedPathsMode, 0);
    EXPECT_TRUE(Trace().filter(QStringLiteral("TRUSTEDPATHS")).isEmpty());
}

// ShowCadPrompt writes a command name and a prompt where the CAD program shows them. The rows
// differ by product as well as by column, because some products need the line filled or non-empty.
TEST_F(CadCommandChannelHostTest, ShowCadPromptPerPlatform)
{
    struct TCase {
        THostColumn Column;
        // The product name given to UseColumn. The column alone does not decide the text: the same
        // Acad column sends "\r" for AutoCAD and "\r " for Bricscad when both texts are empty.
        const char *Product;
        QString Command;
        QString Prompt;
        int Result;
        QStringList Trace;
    };
    // The two texts are joined with ": " only when both are there. For ZwCAD+ the prompt "zapis"
    // gets 59 blanks, 5 + 59 = 64 characters, and a closing return. On MicroStation "@" in one of
    // the texts leaves that field as it is, so just the other call is made. Over DDE there is no
    // prompt and the result is 0.
    const TCase cases[] = {
        {THostColumn::Acad, "AutoCAD", QStringLiteral("Import GML"), QStringLiteral("zapis działek"), 1,
         {QStringLiteral("Utility.Prompt(\"\\rImport GML: zapis działek\")")}},
        {THostColumn::Acad, "AutoCAD", QString(), QStringLiteral("zapis"), 1, {QStringLiteral("Utility.Prompt(\"\\rzapis\")")}},
        {THostColumn::Icad, "IntelliCAD", QStringLiteral("Import GML"), QString(), 1,
         {QStringLiteral("Utility.Prompt(\"\\rImport GML\")")}},
        {THostColumn::Acad, "ZwCAD+", QString(), QStringLiteral("zapis"), 1,
         {QStringLiteral("Utility.Prompt(\"\\rzapis%1\\r\")").arg(QString(59, QLatin1Char(' ')))}},
        {THostColumn::Acad, "Bricscad", QString(), QString(), 1, {QStringLiteral("Utility.Prompt(\"\\r \")")}},
        {THostColumn::Acad, "AutoCAD", QString(), QString(), 1, {QStringLiteral("Utility.Prompt(\"\\r\")")}},
        {THostColumn::Acad, "AutoCAD", QString(), QStringLiteral("東京"), 0, {}},
        {THostColumn::AcadDde, "AutoCAD", QString(), QStringLiteral("zapis"), 0, {}},
        {THostColumn::Acad11, "AutoCAD", QString(), QStringLiteral("zapis"), -100, {}},
        {THostColumn::UstnCom, "MicroStation", QStringLiteral("Import GML"), QStringLiteral("zapis"), 1,
         {QStringLiteral("Application.ShowCommand(\"Import GML\")"), QStringLiteral("Application.ShowPrompt(\"zapis\")")}},
        {THostColumn::UstnCom, "MicroStation", QStringLiteral("@"), QStringLiteral("zapis"), 1,
         {QStringLiteral("Application.ShowPrompt(\"zapis\")")}},
        {THostColumn::UstnCom, "MicroStation", QStringLiteral("Import GML"), QStringLiteral("@"), 1,
         {QStringLiteral("Application.ShowCommand(\"Import GML\")")}},
        {THostColumn::UstnDde, "MicroStation", QStringLiteral("Import GML"), QStringLiteral("zapis"), 0, {}},
        {THostColumn::Ustn7Dde, "MicroStation", QStringLiteral("Import GML"), QStringLiteral("zapis"), 0, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2: %3").arg(QLatin1String(HostColumnName(c.Column)), QLatin1String(c.Product), c.Prompt)
                         .toStdString());
        UseColumn(c.Column, QLatin1String(c.Product));
        EXPECT_EQ(ShowCadPrompt(c.Command, c.Prompt), c.Result);
        EXPECT_EQ(Trace(), c.Trace);
    }
    // The text arrives whole on the host's command line and message fields.
    UseColumn(THostColumn::Acad, QStringLiteral("AutoCAD"));
    ShowCadPrompt(QStringLiteral("Import GML"), QStringLiteral("zapis działek"));
    // The host keeps the last prompt as it received it, return included, which shows the Polish
    // letters survived. MicroStation below has two separate fields, so there the name and the
    // prompt are not joined.
    EXPECT_EQ(Host->PromptMessage(), QStringLiteral("\rImport GML: zapis działek"));
    UseColumn(THostColumn::UstnCom);
    ShowCadPrompt(QStringLiteral("Import GML"), QStringLiteral("zapis działek"));
    EXPECT_EQ(Host->CommandMessage(), QStringLiteral("Import GML"));
    EXPECT_EQ(Host->PromptMessage(), QStringLiteral("zapis działek"));

    UseColumn(THostColumn::Acad);
    // With all prompt calls failing the result must be 0; the link does not report a prompt nobody
    // saw as shown.
    Host->FailCall(QStringLiteral("Utility.Prompt"), 0);
    EXPECT_EQ(ShowCadPrompt(QString(), QStringLiteral("zapis")), 0);
}

// A BASIC macro goes through the file rvxustnc.bas and a MACRO key-in. A waited run needs a sign
// that the macro has ended, so the link adds lines that write a marker file and polls for it. The
// table covers that, and the steps after it take the cases where no marker can be written, the
// macro does not run, or the file cannot be made.
TEST_F(CadCommandChannelHostTest, RunUstnBasicMacroPerPlatform)
{
    // The last line is in small letters with blanks around it, and it still counts as the end of
    // the macro: in the waited text it is replaced by an empty line, the marker lines and an "End
    // Sub" of the link's own.
    const QStringList lines{QStringLiteral("Sub main"), QStringLiteral("    MbeSendCommand \"FIT VIEW 1\""),
                            QStringLiteral("  end sub  ")};
    const QString asGiven = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // Waited: the last line emptied and four lines that write the marker.
    const QString withMarker = QStringLiteral("Sub main\r\n    MbeSendCommand \"FIT VIEW 1\"\r\n\r\n"
                                              "Open \"$TMP/$U1\" For Output As #9\r\nPrint #9,123\r\nClose #9\r\nEnd Sub\r\n");
    const QString macro = QStringLiteral("MACRO $TMP/rvxustnc.bas");
    // The marker comes after the macro's own key-in, so once the file is there the work of the
    // macro is done. The unwaited list has no such event.
    const QStringList ranWithMarker{QStringLiteral("Host: BASIC macro \"$TMP/rvxustnc.bas\""),
                                    QStringLiteral("Host: key-in \"FIT VIEW 1\""),
                                    QStringLiteral("Host: file written \"$TMP/$U1\"")};
    const QStringList ranAsGiven{QStringLiteral("Host: BASIC macro \"$TMP/rvxustnc.bas\""),
                                 QStringLiteral("Host: key-in \"FIT VIEW 1\"")};
    // One run of the same three lines, with the calls, the text of the macro file, what the host
    // did and what stays on disk.
    struct TCase {
        THostColumn Column;
        bool Wait;
        QStringList Trace;
        QString Macro;
        QStringList Events;
        QStringList Left;
        // The host runs the macro 1000 ms after it came and the link looks every 700 ms: at 700
        // there is no marker, at 1400 there is, hence two sleeps and 1400.
        qint64 Elapsed;
    };
    // The host runs a macro a second after it came: a waited run polls for its marker.
    const TCase cases[] = {
        {THostColumn::UstnCom, true, {QStringLiteral("InputQueue.SendKeyin(\"%1\")").arg(macro), QStringLiteral("Sleep(700)*2")},
         withMarker, ranWithMarker, {}, 1400},
        {THostColumn::UstnCom, false, {QStringLiteral("InputQueue.SendCommand(\"%1\", False)").arg(macro)}, asGiven,
         ranAsGiven, {QStringLiteral("rvxustnc.bas")}, 0},
        {THostColumn::UstnDde, true, {QStringLiteral("Dde[Ustn|keyin].Execute(\"%1\")").arg(macro), QStringLiteral("Sleep(700)*2")},
         withMarker, ranWithMarker, {}, 1400},
        {THostColumn::UstnDde, false, {QStringLiteral("Dde[Ustn|keyin].Execute(\"%1\")").arg(macro)}, asGiven, ranAsGiven,
         {QStringLiteral("rvxustnc.bas")}, 0},
        {THostColumn::Ustn7Dde, true,
         {QStringLiteral("Dde[Ustn|keyin].Execute(\"%1\")").arg(macro), QStringLiteral("Sleep(700)*2")}, withMarker,
         ranWithMarker, {}, 1400},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 wait %2").arg(QLatin1String(HostColumnName(c.Column))).arg(c.Wait).toStdString());
        UseColumn(c.Column);
        ForgetUniqueNames();
        Host->SetRunDelayMs(1000);
        // A waited run deletes the macro file before the test can read it, so its text is caught
        // while it exists. Unwaited runs leave the file, and the comparison below falls back to
        // reading it from disk.
        WatchFile(TempFolder + QStringLiteral("rvxustnc.bas"));
        EXPECT_EQ(RunUstnBasicMacro(lines, c.Wait, QStringLiteral("Komunikacja"), wfoPollThenWindow, 12, QString()), 1);
        EXPECT_EQ(Elapsed(), c.Elapsed);
        if (!c.Wait) {
            EXPECT_TRUE(Events().isEmpty()) << "not run yet";
            // Nothing else moves the clock in an unwaited run, so the test advances it past the
            // host's delay; the events compared below come from this step.
            Clock->Advance(1000);
        }
        EXPECT_EQ(Normalised(Trace()), c.Trace);
        EXPECT_EQ(Normalised(WatchedText(TempFolder + QStringLiteral("rvxustnc.bas"))
                                 .value_or(ReadCadFileText(TempFolder + QStringLiteral("rvxustnc.bas")))),
                  c.Macro);
        EXPECT_EQ(Normalised(Events()), c.Events);
        EXPECT_EQ(LeftFiles(), c.Left);
    }

    // The collected lines, unwaited, go as they are.
    UseColumn(THostColumn::UstnCom);
    // UstnMacroLines is where the link collects lines for one macro. Running them does not empty
    // it, as the comparison after the run shows, so whoever collects the next macro has to start
    // the list anew.
    UstnMacroLines = lines;
    EXPECT_EQ(RunCollectedUstnMacroNoWait(), 1);
    EXPECT_EQ(Normalised(Trace()), QStringList{QStringLiteral("InputQueue.SendCommand(\"%1\", False)").arg(macro)});
    EXPECT_EQ(Normalised(Events()), ranAsGiven);
    EXPECT_EQ(ReadCadFileText(TempFolder + QStringLiteral("rvxustnc.bas")), asGiven);
    EXPECT_EQ(UstnMacroLines, lines);
    QFile::remove(TempFolder + QStringLiteral("rvxustnc.bas"));

    // A macro that ends otherwise cannot write a marker: the link waits until MicroStation runs
    // a macro of its own after it.
    UseColumn(THostColumn::UstnCom);
    ForgetUniqueNames();
    // The last line is a comment, not an end of the sub, so the link has no place for its marker
    // lines and sends the text as it is.
    const QStringList open{QStringLiteral("Sub main"), QStringLiteral("MbeSendCommand \"UPDATE ALL\""),
                           QStringLiteral("End Sub"), QStringLiteral("' koniec")};
    EXPECT_EQ(RunUstnBasicMacroWithInfo(open), 1);
    // Both macros are queued with SendCommand, one behind the other. MicroStation runs them in
    // that order, so the marker of the second, $U1.bas.tmp, means that the first has ended too.
    EXPECT_EQ(Normalised(Trace()), (QStringList{QStringLiteral("InputQueue.SendCommand(\"%1\", False)").arg(macro),
                                                QStringLiteral("InputQueue.SendCommand(\"MACRO $TMP/$U1.bas\", False)")}));
    EXPECT_EQ(Normalised(Events()), (QStringList{QStringLiteral("Host: BASIC macro \"$TMP/rvxustnc.bas\""),
                                                 QStringLiteral("Host: key-in \"UPDATE ALL\""),
                                                 QStringLiteral("Host: BASIC macro \"$TMP/$U1.bas\""),
                                                 QStringLiteral("Host: file written \"$TMP/$U1.bas.tmp\"")}));
    EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();

    // The macro does not run in time: the wait gives up (the user aborts the waiting window),
    // the break marker stays for the code inside MicroStation, and the next run clears it first.
    UseColumn(THostColumn::UstnCom);
    // A delay of 60 s is far more than the 12 s limit, so the marker cannot come in time and the
    // waiting must end in the window, where the test's user aborts.
    Host->SetRunDelayMs(60000);
    UstnMacroLines = lines;
    EXPECT_EQ(RunCollectedUstnMacro(), 0);
    EXPECT_GE(Elapsed(), 11000) << "12 s, the first 11 of them polling";
    // Equal sleeps that follow each other are folded into one trace line such as "Sleep(700)*2".
    // One line with "Sleep" therefore means one unbroken run of equal pauses.
    EXPECT_EQ(Trace().filter(QStringLiteral("Sleep")).size(), 1) << "polling only";
    ASSERT_EQ(WaitWindows.size(), 1u);
    EXPECT_EQ(WaitWindows.front().Info, QStringLiteral("Komunikacja z MicroStation..."));
    EXPECT_EQ(WaitWindows.front().Options, wfoPollThenWindow);
    EXPECT_EQ(WaitWindows.front().Limit, 12);
    // The macro file is gone and the break marker rvxustnc.bab has been written. The second run,
    // on the same host with no delay, must delete that file first and then succeed.
    EXPECT_EQ(LeftFiles(), QStringList{QStringLiteral("rvxustnc.bab")});
    EXPECT_EQ(ReadCadFileText(TempFolder + QStringLiteral("rvxustnc.bab")), QStringLiteral(" \r\n"));
    Host->SetRunDelayMs(0);
    EXPECT_EQ(RunCollectedUstnMacro(), 1);
    EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();

    // A stale macro that cannot be deleted: a second try after 1000 ms, then 0 and nothing sent.
    UseColumn(THostColumn::UstnCom);
    // A folder with something in it takes the file's name, so deleting the name as a file fails
    // both times. The link pauses 1000 ms between its two tries and gives up without a call to the
    // host.
    ASSERT_TRUE(QDir(TempFolder).mkpath(QStringLiteral("rvxustnc.bas/held")));
    EXPECT_EQ(RunUstnBasicMacroWithInfo(lines), 0);
    EXPECT_EQ(Trace(), QStringList{QStringLiteral("Sleep(1000)")});
    ASSERT_TRUE(QDir(TempFolder + QStringLiteral("rvxustnc.bas")).removeRecursively());

    // MicroStation CONNECT runs no BASIC: nothing written, nothing sent.
    UseColumn(THostColumn::UstnCom);
    // Set after UseColumn, on a column that runs macros otherwise, so the version alone is what
    // refuses the macro. That gives 0, while a platform other than MicroStation gives -100 at the
    // end of this test.
    CadProductVersion = 10.0f;
    EXPECT_EQ(RunUstnBasicMacroWithInfo(lines), 0);
    EXPECT_TRUE(Host->Trace().isEmpty());
    EXPECT_TRUE(LeftFiles().isEmpty());

    // A line code page 1250 cannot hold: nothing written, nothing sent.
    UseColumn(THostColumn::UstnDde);
    EXPECT_EQ(RunUstnBasicMacroWithInfo({QStringLiteral("Sub main"), QStringLiteral("' 東京"), QStringLiteral("End Sub")}), 0);
    EXPECT_TRUE(Host->Trace().isEmpty());
    EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();

    UseColumn(THostColumn::Acad);
    EXPECT_EQ(RunUstnBasicMacroWithInfo(lines), -100);
    EXPECT_TRUE(LeftFiles().isEmpty());
}

// WaitForUstnIdle sends a macro that does nothing but write a marker: when the marker appears,
// MicroStation has worked through what was queued before it. Macro and marker have unique names,
// so a file that already lies in the folder is not taken for either.
TEST_F(CadCommandChannelHostTest, WaitForUstnIdleRunsAFreshMacroOfItsOwn)
{
    struct TCase {
        THostColumn Column;
        QString Trace;
    };
    const TCase cases[] = {
        {THostColumn::UstnCom, QStringLiteral("InputQueue.SendCommand(\"MACRO $TMP/$U1.bas\", False)")},
        {THostColumn::UstnDde, QStringLiteral("Dde[Ustn|keyin].Execute(\"MACRO $TMP/$U1.bas\")")},
        {THostColumn::Ustn7Dde, QStringLiteral("Dde[Ustn|keyin].Execute(\"MACRO $TMP/$U1.bas\")")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(HostColumnName(c.Column));
        UseColumn(c.Column);
        ForgetUniqueNames();
        // MicroStation comes to the macro half a second later: the wait polls until then.
        Host->SetRunDelayMs(500);
        // A "wait.bas" planted in the folder is never run.
        QFile planted(TempFolder + QStringLiteral("wait.bas"));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        // Had this macro been run, its key-in would stand among the events. The expected list
        // holds just the link's own macro and its marker file, and wait.bas must still be there
        // afterwards.
        planted.write("Sub main\r\nMbeSendCommand \"DELETE ALL\"\r\nEnd Sub\r\n");
        planted.close();
        EXPECT_EQ(WaitForUstnIdle(), 1);
        // The polling here is finer than for a macro of the user: 50 pauses of 10 ms make the 500
        // ms after which the host runs the macro.
        EXPECT_EQ(Normalised(Trace()), (QStringList{c.Trace, QStringLiteral("Sleep(10)*50")}));
        EXPECT_EQ(Normalised(Events()), (QStringList{QStringLiteral("Host: BASIC macro \"$TMP/$U1.bas\""),
                                                     QStringLiteral("Host: file written \"$TMP/$U1.bas.tmp\"")}));
        EXPECT_EQ(LeftFiles(), QStringList{QStringLiteral("wait.bas")}) << "the macro, its marker and name are gone";
        QFile::remove(TempFolder + QStringLiteral("wait.bas"));
    }

    // MicroStation does not come to the macro: the wait polls, then gives up.
    UseColumn(THostColumn::UstnCom);
    Host->SetRunDelayMs(60000);
    EXPECT_EQ(WaitForUstnIdle(), 0);
    // The host needs 60 s, so the wait gives up with 0. The macro it could not get run is deleted
    // as well.
    EXPECT_GE(Elapsed(), 11000);
    EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();

    UseColumn(THostColumn::Acad);
    EXPECT_EQ(WaitForUstnIdle(), -100);
}

namespace {

// The macros of the link's VBA project as the host plays them, under every name the link may
// give them.
void RegisterChannelVba(TDocumentCadHost &aHost)
{
    // The macros do nothing and report success. The host notes the name it was asked for, and a
    // name missing from this list would be reported as not found, which the test checks for.
    for (const char *name : {"modRvx.Run", "ThisDrawing.RvxRun", "ThisDocument.RvxRun", "RvxRun"})
        aHost.RegisterVbaMacro(QLatin1String(name), [](TDocumentCadHost &) { return true; });
}

} // namespace

// RunCadVbaMacro loads the VBA project, runs the macro and unloads the project. Products differ in
// the names of these calls, in the form of the macro's name and in whether the project is
// unloaded, and the table holds one trace for each difference.
TEST_F(CadCommandChannelHostTest, RunCadVbaMacroPerProduct)
{
    const QString dvb = QStringLiteral("/opt/corvane/Corvane_1_2.dvb");
    const QString mvba = QStringLiteral("/opt/corvane/Corvane_1_2.mvba");
    struct TCase {
        THostColumn Column;
        const char *Product;
        // Goes into CadVersion. It matters to the two GstarCAD rows: 223 has a pause of 100 ms
        // after the load and another before the unload, and 222 has neither.
        int Version;
        QString Project;
        QString Macro;
        QStringList Trace;
    };
    // The macro is given as ThisDrawing.RvxRun. AutoCAD gets it unchanged, IntelliCAD, progeCAD
    // and GstarCAD without the module, and ZwCAD with ThisDocument. GstarCAD unloads the project
    // before loading it and runs the macro by a waited command. Over DDE one command names project
    // and macro with "!" between them, so there is no separate load.
    const TCase cases[] = {
        {THostColumn::UstnCom, "MicroStation", 0, mvba, QStringLiteral("modRvx.Run"),
         {QStringLiteral("InputQueue.SendKeyin(\"VBA LOAD \\\"%1\\\"\")").arg(mvba),
          QStringLiteral("InputQueue.SendKeyin(\"VBA RUN modRvx.Run\")"),
          QStringLiteral("InputQueue.SendKeyin(\"VBA UNLOAD %1\")").arg(mvba)}},
        {THostColumn::Acad, "AutoCAD", 0, dvb, QStringLiteral("ThisDrawing.RvxRun"),
         {QStringLiteral("Application.LoadDVB(\"%1\")").arg(dvb), QStringLiteral("Application.RunMacro(\"ThisDrawing.RvxRun\")"),
          QStringLiteral("Application.UnloadDVB(\"%1\")").arg(dvb)}},
        {THostColumn::Icad, "IntelliCAD", 0, dvb, QStringLiteral("ThisDrawing.RvxRun"),
         {QStringLiteral("Application.LoadDVB(\"%1\")").arg(dvb), QStringLiteral("Application.RunMacro(\"RvxRun\")"),
          QStringLiteral("Application.UnloadDVB(\"%1\")").arg(dvb)}},
        {THostColumn::Icad, "ZwCAD", 0, dvb, QStringLiteral("ThisDrawing.RvxRun"),
         {QStringLiteral("Application.LoadZvb(\"%1\")").arg(dvb), QStringLiteral("Application.RunMacro(\"ThisDocument.RvxRun\")"),
          QStringLiteral("Application.UnloadZvb(\"%1\")").arg(dvb)}},
        {THostColumn::Icad, "progeCAD", 0, dvb, QStringLiteral("ThisDrawing.RvxRun"),
         {QStringLiteral("Application.LoadDVB(\"%1\")").arg(dvb), QStringLiteral("Application.RunMacro(\"RvxRun\")")}},
        {THostColumn::Icad, "GstarCAD", 222, dvb, QStringLiteral("ThisDrawing.RvxRun"),
         {QStringLiteral("Application.UnloadVBI(\"%1\")").arg(dvb), QStringLiteral("Application.LoadVBI(\"%1\")").arg(dvb),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Application.RunCommand(\"^C^C-vbarun\\rRvxRun\\r\")"), QStringLiteral("Sleep(600)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Application.UnloadVBI(\"%1\")").arg(dvb)}},
        {THostColumn::Icad, "GstarCAD", 223, dvb, QStringLiteral("ThisDrawing.RvxRun"),
         {QStringLiteral("Application.UnloadVBI(\"%1\")").arg(dvb), QStringLiteral("Application.LoadVBI(\"%1\")").arg(dvb),
          QStringLiteral("Sleep(100)"), QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"),
          QStringLiteral("Application.RunCommand(\"^C^C-vbarun\\rRvxRun\\r\")"), QStringLiteral("Sleep(600)"),
          QStringLiteral("Document.GetVariable(\"CMDACTIVE\")"), QStringLiteral("Sleep(100)"),
          QStringLiteral("Application.UnloadVBI(\"%1\")").arg(dvb)}},
        {THostColumn::AcadDde, "AutoCAD", 0, dvb, QStringLiteral("ThisDrawing.RvxRun"),
         {QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"(command)\\r_-VBARUN \\\"%1!ThisDrawing.RvxRun\\\"\\r\")")
              .arg(dvb),
          QStringLiteral("Dde[AutoCAD.R19.DDE|SYSTEM].Execute(\"(command)\\r_VBAUNLOAD \\\"%1\\\"\\r\")").arg(dvb)}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QLatin1String(HostColumnName(c.Column)), QLatin1String(c.Product)).arg(c.Version)
                         .toStdString());
        UseColumn(c.Column, QLatin1String(c.Product));
        RegisterChannelVba(*Host);
        CadVersion = c.Version;
        // Set after UseColumn in all steps of this test; a step without a project of its own would
        // not show which project is loaded.
        CadVbaProjectFile = c.Project;
        EXPECT_EQ(RunCadVbaMacro(c.Macro), 1);
        EXPECT_EQ(Trace(), c.Trace);
        // The host ran the macro once, under the name it was given.
        EXPECT_EQ(Events().filter(QStringLiteral("Host: VBA run")).size(), 1) << Events().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(Events().filter(QStringLiteral("not found")).isEmpty()) << Events().join(QLatin1Char('\n')).toStdString();
    }

    // Without automation MicroStation gets the three key-ins as a collected BASIC macro.
    UseColumn(THostColumn::UstnDde);
    RegisterChannelVba(*Host);
    ForgetUniqueNames();
    Host->SetRunDelayMs(1000);
    // The run is waited, so the macro file is deleted before the test could read it. Its text is
    // caught here and compared below: the three key-ins, the emptied "End Sub" line, then the
    // marker lines.
    WatchFile(TempFolder + QStringLiteral("rvxustnc.bas"));
    CadVbaProjectFile = mvba;
    EXPECT_EQ(RunCadVbaMacro(QStringLiteral("modRvx.Run")), 1);
    EXPECT_EQ(Normalised(Trace()), (QStringList{QStringLiteral("Dde[Ustn|keyin].Execute(\"MACRO $TMP/rvxustnc.bas\")"),
                                                QStringLiteral("Sleep(700)*2")}));
    EXPECT_EQ(Normalised(WatchedText(TempFolder + QStringLiteral("rvxustnc.bas")).value_or(QString())),
              QStringLiteral("Sub main\r\nMbeSendCommand \"VBA LOAD %1\"\r\nMbeSendCommand \"VBA RUN modRvx.Run\"\r\n"
                             "MbeSendCommand \"VBA UNLOAD %1\"\r\n\r\nOpen \"$TMP/$U1\" For Output As #9\r\n"
                             "Print #9,123\r\nClose #9\r\nEnd Sub\r\n")
                  .arg(mvba));
    EXPECT_EQ(Events().filter(QStringLiteral("Host: VBA")),
              (QStringList{QStringLiteral("Host: VBA load \"%1\"").arg(mvba), QStringLiteral("Host: VBA run \"modRvx.Run\""),
                           QStringLiteral("Host: VBA unload \"%1\"").arg(mvba)}));

    // A load that fails runs nothing; a run that fails still unloads.
    UseColumn(THostColumn::Acad);
    RegisterChannelVba(*Host);
    CadVbaProjectFile = dvb;
    // With the load failing, the failed call must be the whole trace: no run and no unload of a
    // project that was not loaded.
    Host->FailCall(QStringLiteral("Application.LoadDVB"), 0);
    EXPECT_EQ(RunCadVbaMacro(QStringLiteral("RvxRun")), 0);
    EXPECT_EQ(Trace(), QStringList{QStringLiteral("Application.LoadDVB(\"%1\") !failed").arg(dvb)});
    UseColumn(THostColumn::Acad);
    CadVbaProjectFile = dvb;
    // RegisterChannelVba is left out on this host, so the load works and the run finds no macro.
    // The result is 0, but the last call is still the unload and no project stays loaded.
    EXPECT_EQ(RunCadVbaMacro(QStringLiteral("RvxRun")), 0) << "no such macro on the host";
    EXPECT_EQ(Trace().last(), QStringLiteral("Application.UnloadDVB(\"%1\")").arg(dvb));
    EXPECT_TRUE(Host->LoadedVbaProjects().isEmpty());

    // Refused: VBA off, a ";" that would end the key-in, a name code page 1250 lacks.
    for (const QString &name : {QStringLiteral("Rvx;Run"), QStringLiteral("Rvx東京")}) {
        // The same two names are tried on automation and DDE roads of both platforms, since the
        // name ends up in a key-in, a command line or a call depending on the road. It has to be
        // refused before the project is loaded, hence the empty trace.
        for (THostColumn column : {THostColumn::Acad, THostColumn::UstnCom, THostColumn::UstnDde, THostColumn::AcadDde}) {
            SCOPED_TRACE(HostColumnName(column));
            UseColumn(column);
            CadVbaProjectFile = dvb;
            EXPECT_EQ(RunCadVbaMacro(name), 0);
            EXPECT_TRUE(Host->Trace().isEmpty());
        }
    }
    UseColumn(THostColumn::Acad);
    CadVbaProjectFile = dvb;
    // Project and macro name are as in the steps above, so the switch alone causes the 0. The
    // Acad11 column gives -100 instead, as it has no road for VBA at all.
    CadUseVba = false;
    EXPECT_EQ(RunCadVbaMacro(QStringLiteral("RvxRun")), 0);
    EXPECT_TRUE(Host->Trace().isEmpty());
    UseColumn(THostColumn::Acad11);
    CadVbaProjectFile = dvb;
    EXPECT_EQ(RunCadVbaMacro(QStringLiteral("RvxRun")), -100);
}

namespace {

// The debug log switched on for one test, in a settings folder of its own.
class TChannelDebugLog
{
public:
    // Points the data folder and the program's folder at a temporary place before the settings are
    // opened, so that the user's own are not touched. The log's switch is written before
    // InitDebugLog, which needs to find it on.
    TChannelDebugLog()
    {
        // qgetenv gives an empty value both for a variable that is empty and for one that is not
        // set. The flag keeps the two apart, so the destructor can unset what was not there
        // before.
        FHadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        FOldXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(FFolder.path() + QStringLiteral("/data")));
        QDir().mkpath(FFolder.path() + QStringLiteral("/bin"));
        InitAppIniFile(FFolder.path() + QStringLiteral("/bin/Carthis"));
        AppIniWriteBool(QStringLiteral("DEBUG"), QStringLiteral("log"), true);
        InitDebugLog(QStringLiteral("Carthis"));
    }
    // Closes the log and the settings while their folder still exists: FFolder is a member and
    // removes the folder only after this body has ended.
    ~TChannelDebugLog()
    {
        DoneDebugLog();
        DoneAppIniFile();
        if (FHadXdg)
            qputenv("XDG_DATA_HOME", FOldXdg);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    // A copy would close the log and restore the environment a second time.
    TChannelDebugLog(const TChannelDebugLog &) = delete;
    TChannelDebugLog &operator=(const TChannelDebugLog &) = delete;

    bool On() const { return DebugLogEnabled(); }
    /// \brief The lines logged since the last call.
    QStringList NewLines()
    {
        // Opens and reads the whole file anew at each call and returns the lines after the first
        // FSeen. If 5 lines were seen and the file now has 7, the last 2 are returned and FSeen
        // becomes 7. A file that cannot be opened gives an empty list and leaves FSeen as it was.
        QFile file(DebugLogFileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList fresh = lines.mid(FSeen);
        FSeen = lines.size();
        return fresh;
    }

private:
    QTemporaryDir FFolder;
    bool FHadXdg = false;
    QByteArray FOldXdg;
    // Number of lines already handed out by NewLines(), empty lines not counted.
    qsizetype FSeen = 0;
};

} // namespace

// When a file the link needs cannot be written, it must send nothing, return 0 and log the reason.
// The first two steps take the name of one file or folder; the third takes away the temporary
// folder itself.
TEST_F(CadCommandChannelHostTest, UnwritableFilesSendNothingAndAreLogged)
{
    TChannelDebugLog log;
    ASSERT_TRUE(log.On());
    // Drops what was logged while the log was starting, so that the counts below hold lines of the
    // steps alone.
    log.NewLines();

    // The LISP folder's name is taken by a file.
    UseColumn(THostColumn::Acad);
    {
        // The inner block closes the file at once; the empty file that stays under the folder's
        // name is what stops the link from making the folder.
        QFile blocker(TempFolder + QStringLiteral("lisp"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(RunLispProgram(QStringLiteral("(princ)")), 0);
    EXPECT_TRUE(Host->Trace().isEmpty());
    EXPECT_EQ(log.NewLines().filter(QStringLiteral("is not a private folder")).size(), 1);
    QFile::remove(TempFolder + QStringLiteral("lisp"));

    // The macro file's name is taken by a folder that cannot be cleared.
    UseColumn(THostColumn::UstnDde);
    // A folder with a subfolder cannot be deleted as a file, so the stale name stays taken and the
    // macro cannot be written.
    ASSERT_TRUE(QDir(TempFolder).mkpath(QStringLiteral("rvxustnc.bas/held")));
    EXPECT_EQ(RunUstnBasicMacroWithInfo({QStringLiteral("Sub main"), QStringLiteral("End Sub")}), 0);
    EXPECT_TRUE(Host->Trace().isEmpty());
    EXPECT_EQ(log.NewLines().filter(QStringLiteral("rvxustnc.bas cannot be deleted")).size(), 1);
    ASSERT_TRUE(QDir(TempFolder + QStringLiteral("rvxustnc.bas")).removeRecursively());

    // No private temporary folder can be had at all.
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString notAFolder = base.filePath(QStringLiteral("plik"));
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // TMPDIR now names a plain file, so no folder can be made below it. The assertion after it
    // confirms that the platform gives no temporary folder before the roads are tried.
    qputenv("TMPDIR", QFile::encodeName(notAFolder));
    ASSERT_TRUE(PlatformUserTempFolder().isEmpty());
    // One road that needs a file, packed as a call so that LISP, BASIC, the idle wait and a long
    // key-in can share one loop.
    struct TCase {
        THostColumn Column;
        std::function<int()> Run;
    };
    // 301 characters are too many to go whole, and the ";" at 201 is there to be cut at, so the
    // continuation file is needed and the missing folder is what decides the result.
    QString keyin = QString(200, QLatin1Char('A')) + QLatin1Char(';') + QString(100, QLatin1Char('B'));
    const TCase cases[] = {
        {THostColumn::Acad, [] { return RunLispProgram(QStringLiteral("(princ)")); }},
        {THostColumn::AcadDde, [] { return RunLispProgram(QString(150, QLatin1Char(' ')) + QStringLiteral("(princ)")); }},
        {THostColumn::UstnCom, [] { return RunUstnBasicMacroWithInfo({QStringLiteral("Sub main"), QStringLiteral("End Sub")}); }},
        {THostColumn::UstnDde, [] { return WaitForUstnIdle(); }},
        {THostColumn::UstnCom, [keyin] { return SendCadCommandEx(keyin, true); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(HostColumnName(c.Column));
        UseColumn(c.Column);
        EXPECT_EQ(c.Run(), 0);
        EXPECT_TRUE(Host->Trace().isEmpty()) << Host->Trace().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(log.NewLines().isEmpty()) << "the reason is logged";
    }
}

// The services hand commands and prompts on to the same channel, without waiting and without a
// result. With the built-in editor as the CAD platform the prompt goes to the editor, and the
// external host must hear nothing.
TEST_F(CadCommandChannelHostTest, LinkServicesReachTheHostAndTheEditor)
{
    RegisterCadLinkServices();
    UseColumn(THostColumn::Acad);
    CadLinkServices().SendCadCommand(QStringLiteral("_REGEN\r"));
    CadLinkServices().ShowCadPrompt(QStringLiteral("Import GML"), QStringLiteral("zapis"));
    // There is no CMDACTIVE read in the trace, which shows that the service sends without waiting.
    // The "unknown command" event is the host's answer to _REGEN, which it does not play; the text
    // has arrived all the same.
    EXPECT_EQ(Trace(true), (QStringList{QStringLiteral("Document.SendCommand(\"_REGEN\\r\")"),
                                        QStringLiteral("Host: unknown command \"_REGEN\""),
                                        QStringLiteral("Utility.Prompt(\"\\rImport GML: zapis\")")}));
    EXPECT_EQ(Host->PromptMessage(), QStringLiteral("\rImport GML: zapis"));

    UseColumn(THostColumn::UstnDde);
    CadLinkServices().SendCadCommand(QStringLiteral("FIT VIEW 1"));
    CadLinkServices().ShowCadPrompt(QStringLiteral("Import GML"), QStringLiteral("zapis"));
    // The prompt leaves no line: over DDE MicroStation has no road for it, and the service drops
    // the 0 that ShowCadPrompt returns.
    EXPECT_EQ(Trace(true), (QStringList{QStringLiteral("Dde[Ustn|keyin].Execute(\"FIT VIEW 1\")"),
                                        QStringLiteral("Host: key-in \"FIT VIEW 1\"")}));

    // The built-in editor takes the prompt in its own window; the host running beside it hears
    // nothing of it.
    UseColumn(THostColumn::Acad);
    auto editor = std::make_shared<TRecordingEditor>();
    // The host from UseColumn stays connected while editor and platform are changed, so its empty
    // trace shows that the choice goes by the platform and not by what is still running.
    SetCadLinkEditor(editor);
    CadPlatform = cadRvxCad;
    CadLinkServices().ShowCadPrompt(QStringLiteral("Import GML"), QStringLiteral("zapis"));
    CadLinkServices().SendCadCommand(QStringLiteral("_REGEN\r"));
    EXPECT_EQ(editor->StatusPrompts, QStringList{QStringLiteral("Import GML|zapis")});
    EXPECT_TRUE(Host->Trace().isEmpty()) << Host->Trace().join(QLatin1Char('\n')).toStdString();
}

// ---------------------------------------------------------------------------------------------
// Round trips: programs and macros sent by the link, run by the host on its drawing, answered
// through files the link waits for and reads back. The host runs what arrives a while later, so
// that the link's waits are waits.

namespace {

// A fixture of tests/data/cadhost as the text it holds (code page 1250), with its answer path
// filled in.
QString ChannelFixture(const QString &aName, const QString &aAnswer)
{
    // The placeholder is filled in after decoding, so a path with Polish letters is inserted as
    // text and not as bytes of the code page.
    return ReadCadFileText(testsupport::DataPath(QStringLiteral("cadhost/") + aName))
        .replace(QStringLiteral("@ANSWER@"), aAnswer);
}

// What the link reads back from an answer file: the first line, trimmed.
QString ChannelFirstLine(const QString &aPath)
{
    // Takes the text up to the first line feed; trimming also removes the return of a file with
    // \r\n. An empty text gives an empty string.
    return ReadCadFileText(aPath).section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

// Runs two LISP programs per host, one from a fixture and one worded as the link writes its own,
// and reads their answers back from files. Opening a known drawing makes the values in the answers
// predictable.
TEST_F(CadCommandChannelHostTest, LispProgramsAnswerThroughFilesTheLinkReadsBack)
{
    const QString dxf = testsupport::DataPath(QStringLiteral("cadhost/plan.dxf"));
    struct TCase {
        THostColumn Column;
        int RunDelay;
        // With a delay of 1500 ms and looks every 700 ms the waited load ends at 2100. The DDE
        // rows have the fixed 500 ms, and their delay of 400 is shorter on purpose: the host must
        // have read the program before its file is deleted.
        qint64 Elapsed; ///< of the run: the waited load over automation, the pause after a DDE load
    };
    // Over DDE the link pauses 500 ms after a typed load before it deletes the program's file:
    // a host that loads it sooner has it.
    const TCase cases[] = {
        {THostColumn::Acad, 1500, 2100},
        {THostColumn::Icad, 1500, 0}, // evaluated at once
        {THostColumn::AcadDde, 400, 500},
        {THostColumn::Acad11, 400, 500},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(HostColumnName(c.Column));
        UseColumn(c.Column);
        Host->OpenDrawing(dxf);
        Host->SetVariable(QStringLiteral("SECURELOAD"), 0);
        Host->SetRunDelayMs(c.RunDelay);
        const QString answer = TempFolder + QStringLiteral("odpowiedź/zmienna.txt");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(answer).path()));
        // The programs may append to a file that exists, and WaitForFile would take an old answer
        // for the new one, so the file must be gone before the program is sent.
        QFile::remove(answer);

        // Written by hand: other spacing and case, a comment, Polish letters in the path.
        EXPECT_EQ(RunLispProgram(ChannelFixture(QStringLiteral("variable.lsp"), answer)), 1);
        EXPECT_EQ(Elapsed(), c.Elapsed);
        EXPECT_EQ(WaitForFile(answer, wfsNotEmpty, QStringLiteral("Odpowiedź"), wfoPollOnly, 12, QString()), 2);
        // The first line is the drawing's name. The rest is how AutoLISP's print writes a value: a
        // new line, the value, here nil for a symbol without one, and a blank.
        EXPECT_EQ(ReadCadFileText(answer), QStringLiteral("plan.dxf\nnil "));
        EXPECT_TRUE(Events().contains(QStringLiteral("Host: LISP variable to file \"DWGNAME\"")))
            << Events().join(QLatin1Char('\n')).toStdString();

        // The link's own: a system variable appended to a fresh answer file, one line each.
        const QString own = TempFolder + QStringLiteral("odpowiedź/zmienna2.txt");
        QFile::remove(own);
        // The file is opened with "a" and getvar's value is written without a line end. The print
        // that follows starts with a new line, which closes the answer's line, so the first line
        // alone is what the link needs.
        EXPECT_EQ(RunLispProgram(QStringLiteral("(setq f (open \"%1\" \"a\"))\r(princ (getvar \"DWGPREFIX\") f)\r"
                                                "(print DWGPREFIX f)\r(close f)\r")
                                     .arg(own)),
                  1);
        EXPECT_EQ(WaitForFile(own, wfsNotEmpty, QStringLiteral("Odpowiedź"), wfoPollOnly, 12, QString()), 2);
        EXPECT_EQ(ChannelFirstLine(own), QFileInfo(dxf).absolutePath() + QLatin1Char('/'));
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(Events().filter(QStringLiteral("unrecognised")).isEmpty()) << Events().join(QLatin1Char('\n')).toStdString();
    }
}

// Sends the fixture's macro with two kinds of last line. With a recognised "End Sub" the link
// waits for its marker; with another end it waits through a macro of its own. Both roads have to
// end with the answer file written and nothing else left.
TEST_F(CadCommandChannelHostTest, BasicMacrosAnswerThroughFilesTheLinkReadsBack)
{
    struct TCase {
        THostColumn Column;
        // The replacement "  END   SUB" differs from a recognised end by the blanks between its
        // words; small or capital letters and blanks around the line do not matter, as
        // RunUstnBasicMacroPerPlatform shows.
        QString LastLine; ///< empty: the fixture's own "  End Sub"
    };
    const TCase cases[] = {
        {THostColumn::UstnCom, QString()},
        {THostColumn::UstnDde, QString()},
        {THostColumn::Ustn7Dde, QString()},
        // An end the link does not take for "End Sub": it waits until MicroStation is idle.
        {THostColumn::UstnCom, QStringLiteral("  END   SUB")},
        {THostColumn::UstnDde, QStringLiteral("  END   SUB")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(HostColumnName(c.Column)), c.LastLine).toStdString());
        UseColumn(c.Column);
        Host->SetRunDelayMs(1500);
        const QString answer = TempFolder + QStringLiteral("odpowiedź.txt");
        QFile::remove(answer);
        QStringList lines = ChannelFixture(QStringLiteral("answer.bas"), answer).split(QStringLiteral("\r\n"));
        // The text ends with a line break, so the split leaves an empty string at the end. It has
        // to go, because the link judges the macro by its last line and the replacement below is
        // put there.
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        if (!c.LastLine.isEmpty())
            lines.last() = c.LastLine;

        EXPECT_EQ(RunUstnBasicMacroWithInfo(lines), 1);
        // The host runs the macro after 1500 ms. A look every 700 ms notices it at 2100, so an
        // upper bound of 3000 leaves room for either kind of wait and still shows that none ran on
        // towards its limit.
        EXPECT_GE(Elapsed(), 1500) << "the link waited for the macro";
        EXPECT_LT(Elapsed(), 3000);
        EXPECT_TRUE(WaitWindows.empty());
        EXPECT_EQ(WaitForFile(answer, wfsNotEmpty, QStringLiteral("Odpowiedź"), wfoPollOnly, 12, QString()), 2);
        EXPECT_EQ(ReadCadFileText(answer), QStringLiteral("Żółta 5\r\n42\r\n"));
        EXPECT_TRUE(Events().contains(QStringLiteral("Host: key-in \"FIT VIEW 1\"")));
        EXPECT_TRUE(Events().filter(QStringLiteral("unrecognised")).isEmpty()) << Events().join(QLatin1Char('\n')).toStdString();
        // The answer belongs to the test and is removed before the check, so that LeftFiles()
        // speaks of the link's own files alone.
        QFile::remove(answer);
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }
}

// The VBA macro is played by a function that writes the answer file, so the test can tell how
// often it ran, that the text kept its code page, and that the project was unloaded afterwards.
TEST_F(CadCommandChannelHostTest, VbaMacrosAnswerThroughFilesTheLinkReadsBack)
{
    const QString dvb = QStringLiteral("/opt/corvane/Corvane_1_2.dvb");
    const QString mvba = QStringLiteral("/opt/corvane/Corvane_1_2.mvba");
    struct TCase {
        THostColumn Column;
        QString Project;
        QString Macro;
    };
    const TCase cases[] = {
        {THostColumn::Acad, dvb, QStringLiteral("ThisDrawing.RvxExport")},
        {THostColumn::AcadDde, dvb, QStringLiteral("ThisDrawing.RvxExport")},
        {THostColumn::UstnCom, mvba, QStringLiteral("modRvx.Export")},
        {THostColumn::UstnDde, mvba, QStringLiteral("modRvx.Export")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(HostColumnName(c.Column));
        UseColumn(c.Column);
        Host->SetRunDelayMs(1500);
        const QString answer = TempFolder + QStringLiteral("vba.txt");
        QFile::remove(answer);
        int runs = 0;
        // The counter is captured by reference and lives for one turn of the loop, so the macro
        // has to run before the turn ends; the answer's path is copied. The text starts with the
        // drawing's name, which for a host with no drawing opened is Drawing1.dwg.
        Host->RegisterVbaMacro(c.Macro, [&runs, answer](TDocumentCadHost &aHost) {
            ++runs;
            return aHost.WriteAnswerFile(answer, TDocumentCadHost::EncodeFileText(aHost.DrawingName() + QStringLiteral(" Łąka\r\n")),
                                         false);
        });
        CadVbaProjectFile = c.Project;
        EXPECT_EQ(RunCadVbaMacro(c.Macro), 1);
        EXPECT_EQ(WaitForFile(answer, wfsNotEmpty, QStringLiteral("Odpowiedź"), wfoPollOnly, 12, QString()), 2);
        EXPECT_EQ(ChannelFirstLine(answer), QStringLiteral("Drawing1.dwg Łąka"));
        // Exactly one run: neither the wait nor the unloading may start the macro again.
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(Host->LoadedVbaProjects().isEmpty()) << "the project was unloaded";
        EXPECT_EQ(LeftFiles(), QStringList{QStringLiteral("vba.txt")});
    }
}

// First the program ends during the link's wait, then it is gone before the call. In both cases
// the caller must get 0 and no exception, whatever the link meets in automation or DDE.
TEST_F(CadCommandChannelHostTest, HostThatVanishesGivesZeroAndNoException)
{
    const QStringList lines{QStringLiteral("Sub main"), QStringLiteral("MbeSendCommand \"FIT VIEW 1\""),
                            QStringLiteral("End Sub")};
    // The program ends while the link waits for its macro: the marker never comes, the waiting
    // window (the user aborts) ends the wait, and the break marker is left.
    for (THostColumn column : {THostColumn::UstnCom, THostColumn::UstnDde}) {
        SCOPED_TRACE(HostColumnName(column));
        UseColumn(column);
        Host->SetRunDelayMs(1500);
        // The first pause of the wait already ends the host, well before the 1500 ms after which
        // it would have run the macro. The marker can then no longer be written.
        Clock->OnSleep = [this](qint64) { Host->Vanish(); };
        // Starts at a value none of the expected results has, so a call that threw before
        // returning would not be mistaken for a 0.
        int result = -1;
        EXPECT_NO_THROW(result = RunUstnBasicMacroWithInfo(lines));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(WaitWindows.size(), 1u);
        // The next column expects exactly one waiting window again, so the one of this turn is
        // removed from the list.
        WaitWindows.clear();
        EXPECT_TRUE(Events().isEmpty()) << "a program that ended runs nothing";
        EXPECT_EQ(LeftFiles(), QStringList{QStringLiteral("rvxustnc.bab")});
        QFile::remove(TempFolder + QStringLiteral("rvxustnc.bab"));
    }

    // A program already gone refuses every command: 0 from each road, nothing raised.
    struct TCase {
        THostColumn Column;
        std::function<int()> Run;
    };
    // One call for each road out of the link: a command, LISP by evaluation and over DDE, a
    // prompt, the idle wait, a BASIC macro and VBA.
    const TCase cases[] = {
        {THostColumn::Acad, [] { return SendCadCommandEx(QStringLiteral("_REGEN\r"), true); }},
        {THostColumn::Icad, [] { return RunLispProgram(QStringLiteral("(princ)")); }},
        {THostColumn::AcadDde, [] { return RunLispProgram(QStringLiteral("(princ)")); }},
        {THostColumn::Acad, [] { return ShowCadPrompt(QString(), QStringLiteral("zapis")); }},
        {THostColumn::UstnCom, [] { return WaitForUstnIdle(); }},
        {THostColumn::UstnDde, [lines] { return RunUstnBasicMacroWithInfo(lines); }},
        {THostColumn::Acad, [] { return RunCadVbaMacro(QStringLiteral("RvxRun")); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(HostColumnName(c.Column));
        UseColumn(c.Column);
        // Needed by the VBA row, which should fail at the host and not for want of a project; the
        // other rows pass no project to the host.
        CadVbaProjectFile = QStringLiteral("/opt/corvane/Corvane_1_2.dvb");
        Host->Vanish();
        int result = -1;
        EXPECT_NO_THROW(result = c.Run());
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(Events().isEmpty()) << Events().join(QLatin1Char('\n')).toStdString();
        // The link may still try, and IntelliCAD has more than one road to try, but no call may be
        // recorded as taken by a program that is gone.
        for (const QString &line : Host->Trace())
            EXPECT_TRUE(line.endsWith(QLatin1String(" !failed"))) << line.toStdString();
        for (const QString &file : LeftFiles())
            QFile::remove(TempFolder + file);
    }
}
