/*
 * Asks the user to click a point or a rectangle in the connected CAD program and hands the
 * coordinates back as numbers. AskPoint and AskRectangle zero the outputs, settle the platform and
 * pass the call to the road of that platform: automation calls, a LISP program, a BASIC macro or
 * the built-in editor. The LISP and BASIC roads write their answer into a file, which the link
 * waits for, reads and removes. A road that opened the connection closes it again, while one that
 * was open already stays open. A result of 1 means picked, 0 covers a cancel and a failure alike,
 * and -100 means the platform has no such input.
 */
#include "CadPointInput.h"

#include "CadCommandChannel.h"
#include "CadCommandState.h"
#include "CadCommandText.h"
#include "CadEntityProperties.h"
#include "CadLinkEditor.h"
#include "CadLinkStartup.h"
#include "CadLinkWait.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "Lang.h"
#include "RvxUtils.h"
#include "WaitClock.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

// The helpers live in a namespace of their own: the library is compiled in unity batches, where
// file-local names of other units would meet these.
namespace cadpointinput {
namespace {

// The answer files hold a line or a few; anything larger is not an answer.
constexpr qint64 InputAnswerMaxBytes = 64 * 1024;
// Seconds before the waiting window lets the user abort.
constexpr int InputPointWaitLimit = 15;
constexpr int InputRectLispWaitLimit = 15;
constexpr int InputRectMacroWaitLimit = 20;

// MicroStation's input types.
constexpr int UstnInputReset = 2;
constexpr int UstnInputDataPoint = 3;

void InputLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

// IntelliCAD belongs here because it shares the LISP road. Being in the family does not mean
// automation: AcadPoint and AcadRectangle use that for cadAcad alone.
bool InputIsAcadFamily()
{
    return CadPlatform == cadAcadR14 || CadPlatform == cadAcad || CadPlatform == cadIcad;
}

// Both platforms take the BASIC macro. For a point only cadUstn may use the input queue, while
// UstnRectangle chooses by CadProductVersion instead.
bool InputIsUstn()
{
    return CadPlatform == cadUstn7 || CadPlatform == cadUstn;
}

QString WaitForClickPointText()
{
    return TranslateUserMsg(QStringLiteral("WaitForClickPoint"), QStringLiteral("Czekam na kliknięcie punktu."));
}

QString WaitForClickRectText()
{
    return TranslateUserMsg(QStringLiteral("WaitForClickRect"),
                            QStringLiteral("Czekam na kliknięcie dwóch narożników prostokąta."));
}

// Only DesignCAD's rectangle adds this text to the caller's prompt; the other roads ask for the
// first corner with the caller's prompt alone.
QString Click1CornerText()
{
    return TranslateUserMsg(QStringLiteral("Click1Corner"), QStringLiteral("Określ narożnik prostokąta:"));
}

// Used where the second corner has a prompt of its own: AutoCAD's GetCorner and DesignCAD's second
// question.
QString Click2CornerText()
{
    return TranslateUserMsg(QStringLiteral("Click2Corner"), QStringLiteral("Określ przeciwległy narożnik:"));
}

// The numbers of aCount lines from aFirst on; false (logged with the file and line) when a line is
// missing or holds no number, so that a half-written file never gives a point.
bool InputLineNumbers(const char *aWhere, const QString &aPath, const QStringList &aLines, int aFirst, int aCount,
                      std::vector<double> &aValues)
{
    // After a failure the vector may still hold the numbers read before the bad line, so callers
    // use it only when the result is true.
    aValues.clear();
    for (int line = aFirst; line < aFirst + aCount; ++line) {
        double value = 0;
        if (line >= aLines.size() || !CadAnswerNumber(aLines.at(line), value)) {
            InputLog(aWhere, QStringLiteral("%1, line %2: no number").arg(aPath).arg(line + 1));
            return false;
        }
        aValues.push_back(value);
    }
    return true;
}

// MicroStation's prompt fields take no line end, and its macros no quote inside a literal. A line
// feed goes too: a BASIC literal cannot hold one, and the macro would not be run at all.
QString UstnCleanPrompt(const QString &aPrompt)
{
    // Each character becomes a space instead of being dropped, so the words on both sides stay
    // apart; a carriage return with a line feed gives two spaces.
    QString prompt = aPrompt;
    prompt.replace(QLatin1Char('\r'), QLatin1Char(' '));
    prompt.replace(QLatin1Char('\n'), QLatin1Char(' '));
    prompt.replace(QLatin1Char('"'), QLatin1Char(' '));
    return prompt;
}

// A point of MicroStation's automation (a Point3d: "X", "Y", "Z").
QVariant UstnPoint3d(double aX, double aY, double aZ)
{
    return QVariantMap{{QStringLiteral("X"), aX}, {QStringLiteral("Y"), aY}, {QStringLiteral("Z"), aZ}};
}

// A point an automation road gave: an array of at least two numbers or a point object. Anything
// else would read as (0, 0, 0), which the user never picked.
bool ReadAcadPoint(const QVariant &aPoint, double &aX, double &aY, double &aZ)
{
    // A point object is accepted as it is; a list must have two leading values that convert to
    // numbers. A third value is not checked here, since a flat point is still a valid pick.
    bool ok = VarIsOleObject(aPoint);
    if (!ok && aPoint.typeId() == QMetaType::QVariantList) {
        const QVariantList list = aPoint.toList();
        ok = list.size() >= 2;
        // The conversion sets ok anew for each value, and the loop condition stops at the first
        // one that fails. A later good number therefore cannot cover an earlier bad one.
        for (int i = 0; ok && i < 2; ++i)
            list.at(i).toDouble(&ok);
    }
    if (!ok)
        return false;
    ReadCadPointVariant(aPoint, aX, aY, aZ);
    return true;
}

QVariant UstnInputQueue()
{
    return OleGet(CadApplication, QStringLiteral("CadInputQueue"));
}

// The next input of MicroStation's queue, of kind data point or reset.
QVariant UstnNextDataPointOrReset()
{
    // GetInput waits until one of the listed kinds arrives. Reset is repeated to fill the
    // remaining places, so no further kind is asked for; callers still look at InputType to tell a
    // click from a reset.
    return OleCall(UstnInputQueue(), QStringLiteral("GetInput"),
                   {UstnInputDataPoint, UstnInputReset, UstnInputReset, UstnInputReset});
}

// The AutoLISP path: forward slashes, as a LISP literal.
TCadCommandText LispPath(const QString &aPath)
{
    // A backslash starts an escape inside a LISP string, and LISP's open takes forward slashes in
    // Windows paths as well.
    QString path = aPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return CadLispString(path, TCadUnicodeEscapes::Refused);
}

// The lines both LISP programs start with: the prompt, the answer file and the error handler that
// appends "nil" when the command ends by an error or a cancel.
QStringList LispProgramHead(const QString &aPromptLiteral, const QString &aPathLiteral)
{
    // The prompt and the path are set outside any function, so that the command and the error
    // handler both reach them as globals. The handler opens the file in append mode and writes
    // "nil", which LispInputRoad reads as nothing picked. Without it a cancelled command would
    // leave no answer, and the link would go on waiting.
    return {QStringLiteral("(setq rvx_msg ") + aPromptLiteral + QLatin1Char(')'),
            QStringLiteral("(setq rvxfp ") + aPathLiteral + QLatin1Char(')'),
            QStringLiteral("(defun RVX_ERR:error (s)"),
            QStringLiteral("(setq f (open rvxfp \"a\"))"),
            QStringLiteral("(print \"nil\" f)"),
            QStringLiteral("(close f)"),
            QStringLiteral("(setq *error* rvxolderr))")};
}

QStringList LispPointProgram(const QString &aPromptLiteral, const QString &aPathLiteral)
{
    // The answer is one printed string with x, y and z parted by spaces, in decimal notation (rtos
    // mode 2) with a precision of 8. A pick at x 10, y 20, z 0 gives the fields 10, 20 and 0 in
    // that order, and LispInputRoad relies on it. The variable p is global, hence it is cleared
    // before the question; getpoint gives nil when the user just presses Enter, and "nil" is
    // written then.
    return LispProgramHead(aPromptLiteral, aPathLiteral) +
           QStringList{QStringLiteral("(defun C:RVX_GET_POINT2 ()"),
                       QStringLiteral("(print)"),
                       QStringLiteral("(setq rvxolderr *error* *error*  RVX_ERR:error)"),
                       QStringLiteral("(setq p nil)"),
                       QStringLiteral("(setq p (getpoint rvx_msg))"),
                       QStringLiteral("(setq f (open rvxfp \"a\"))"),
                       QStringLiteral("(if p"),
                       QStringLiteral("(print (strcat (rtos (car p) 2 8) \" \" (rtos (cadr p) 2 8) \" \" "
                                      "(rtos (caddr p) 2 8)) f)"),
                       QStringLiteral("(print \"nil\" f))"),
                       QStringLiteral("(close f))")};
}

QStringList LispRectProgram(const QString &aPromptLiteral, const QString &aPathLiteral)
{
    // Only q is tested before writing, because getcorner runs only after getpoint gave p: a set q
    // means that both corners exist. Clearing q first matters since it is global and could still
    // hold the corner of an earlier run. The string has four fields, x and y of the first corner
    // and then of the second, without heights.
    return LispProgramHead(aPromptLiteral, aPathLiteral) +
           QStringList{QStringLiteral("(defun C:RVX_GET_RECT ()"),
                       QStringLiteral("(setq rvxolderr *error* *error*  RVX_ERR:error)"),
                       QStringLiteral("(print)"),
                       QStringLiteral("(setq q nil)"),
                       QStringLiteral("(if (setq p (getpoint rvx_msg)) (setq q (getcorner p \"\")))"),
                       QStringLiteral("(setq f (open rvxfp \"a\"))"),
                       QStringLiteral("(if q"),
                       QStringLiteral("(print (strcat (rtos (car p) 2 8) \" \" (rtos (cadr p) 2 8) \" \" "
                                      "(rtos (car q) 2 8) \" \" (rtos (cadr q) 2 8) ) f)"),
                       QStringLiteral("(print \"nil\" f))"),
                       QStringLiteral("(close f))")};
}

// Runs a LISP input program and reads the fields of its answer line into aValues (aCount numbers);
// 1 when they came, 0 otherwise. The connection is the caller's.
int LispInputRoad(const char *aWhere, const QString &aPrompt, const QString &aCommand, bool aRectangle,
                  std::vector<double> &aValues)
{
    // The leading line feed puts the prompt on a line of its own at the command line. The text is
    // checked before anything is sent or an answer file is named, so a refusal leaves nothing to
    // undo.
    const TCadCommandText prompt = CadLispString(QStringLiteral("\n") + aPrompt, TCadUnicodeEscapes::Refused);
    if (!prompt.Ok()) {
        InputLog(aWhere, QStringLiteral("the prompt cannot go into LISP: ") + prompt.Refusal);
        return 0;
    }
    // Done before the answer file is named, so that a failure here can return without removing
    // anything.
    if (SendCadCommandEx(QString(), true) != 1)
        return 0;
    const QString stem = CadAnswerFileStem(QLatin1String(aWhere));
    if (stem.isEmpty())
        return 0;
    const TCadCommandText path = LispPath(stem);
    if (!path.Ok()) {
        InputLog(aWhere, QStringLiteral("the answer file cannot go into LISP: ") + path.Refusal);
        RemoveCadAnswerFile(stem, QLatin1String(aWhere));
        return 0;
    }
    const QStringList program =
        aRectangle ? LispRectProgram(prompt.Text, path.Text) : LispPointProgram(prompt.Text, path.Text);
    // The lines are joined by carriage returns, which act as Enter at the command line. This step
    // only defines the command; it starts when its name is typed further down, after the answer
    // file has been cleared.
    if (RunLispProgram(program.join(QLatin1Char('\r')) + QLatin1Char('\r')) != 1) {
        RemoveCadAnswerFile(stem, QLatin1String(aWhere));
        return 0;
    }
    // The program appends to the file: it starts from none.
    RemoveCadAnswerFile(stem, QLatin1String(aWhere));
    // A LISP function defined as C:NAME is normally started by typing NAME, so the prefix and the
    // bare name go out. At CadVersion 250 the full C: name is typed instead, after LSP and E.
    const QString typed = CadVersion == 250
                              ? QStringLiteral("LSP\rE\rC:") + aCommand + QLatin1Char('\r')
                              : CadCommandPrefix + aCommand + QLatin1Char('\r');
    if (SendCadCommand(typed) != 1)
        return 0;
    // An abandoned wait still reads whatever the program wrote.
    WaitForFile(stem, wfsNotEmpty, aPrompt, wfoPollThenWindow,
                aRectangle ? InputRectLispWaitLimit : InputPointWaitLimit,
                aRectangle ? WaitForClickRectText() : WaitForClickPointText());
    // The result stays 0 unless a complete set of numbers is read, so an abandoned wait with no
    // file needs no branch of its own.
    int result = 0;
    if (QFileInfo::exists(stem)) {
        const QStringList lines = ReadCadAnswerLines(stem, InputAnswerMaxBytes);
        // print starts with a newline: the answer is on the second line then.
        int index = 0;
        // value() gives an empty string past the end of the list, so an empty file ends in the "no
        // answer" branch instead of reading out of range.
        QString line = lines.value(0);
        if (line.trimmed().isEmpty()) {
            index = 1;
            line = lines.value(1);
        }
        // Three outcomes are told apart: an empty answer is logged, one with "nil" is a cancel and
        // passes silently with result 0, and the rest is read as numbers.
        if (line.trimmed().isEmpty()) {
            InputLog(aWhere, stem + QStringLiteral(": no answer"));
        } else if (!line.contains(QLatin1String("nil"))) {
            // LISP's print writes a string with its double quotes, which would otherwise cling to
            // the first and the last number.
            line.remove(QLatin1Char('"'));
            const int count = aRectangle ? 4 : 3;
            aValues.clear();
            for (int n = 1; n <= count; ++n) {
                double value = 0;
                // The fields are numbered from 1, and aRectangle decides whether three or four are
                // needed.
                if (!CadAnswerNumber(GetField(line, 0, n), value)) {
                    InputLog(aWhere, QStringLiteral("%1, line %2: no number in field %3").arg(stem).arg(index + 1).arg(n));
                    // Emptying the vector makes the count below fail. If the third field of a
                    // rectangle is bad, two values were stored already; after clearing, 0 is
                    // compared with 4 and the result is 0.
                    aValues.clear();
                    break;
                }
                aValues.push_back(value);
            }
            result = int(aValues.size()) == count ? 1 : 0;
        }
    }
    RemoveCadAnswerFile(stem, QLatin1String(aWhere));
    return result;
}

// ---------------------------------------------------------------------------------------------
// MicroStation

// The point macro: it writes "break" into the marker on a reset, else the point (y, x, z, one a
// line) and then "ok" into the marker.
QStringList UstnPointMacro(const QString &aPromptLiteral, const QString &aPointLiteral, const QString &aMarkerLiteral)
{
    // The marker is a second file because the link waits for it to fill. It is written after the
    // point file has been closed, so a filled marker with "ok" means that all three coordinates
    // are there.
    const QString openMarker = QStringLiteral("Open ") + aMarkerLiteral + QStringLiteral(" For Output As #1");
    // The macro accepts a click, a reset or a command typed meanwhile, and a command counts as
    // "break" like the reset. Both "break" branches reach MbeStartDefaultCommand, the reset before
    // its jump to lab1 and the command after the End If lines; UstnPointByMacro depends on that
    // when it skips ending the command. The order y, x, z must match the reading there.
    return {QStringLiteral("Sub main"),
            QStringLiteral("Dim Point as MbePoint"),
            QStringLiteral("Dim stat as Integer"),
            QStringLiteral("MbeWritePrompt ") + aPromptLiteral,
            QStringLiteral("MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput"),
            QStringLiteral("MbeWriteStatus \"\""),
            QStringLiteral("if MbeState.InputType = MBE_ResetInput Then"),
            openMarker,
            QStringLiteral("print #1, \"break\""),
            QStringLiteral("Close #1"),
            QStringLiteral("MbeStartDefaultCommand"),
            QStringLiteral("goto lab1"),
            QStringLiteral("Else"),
            QStringLiteral("If MbeState.InputType = MBE_DataPointInput Then"),
            QStringLiteral("stat = MbeState.getInputDataPoint(Point)"),
            QStringLiteral("Open ") + aPointLiteral + QStringLiteral(" For Output As #1"),
            QStringLiteral("        print #1, point.y"),
            QStringLiteral("        print #1, point.x"),
            QStringLiteral("        print #1, point.z"),
            QStringLiteral("Close #1"),
            openMarker,
            QStringLiteral("        print #1, \"ok\""),
            QStringLiteral("Close #1"),
            QStringLiteral("Else"),
            openMarker,
            QStringLiteral("        print #1, \"break\""),
            QStringLiteral("Close #1"),
            QStringLiteral("End If"),
            QStringLiteral("End If"),
            QStringLiteral("MbeStartDefaultCommand"),
            QStringLiteral("lab1:"),
            QStringLiteral("End Sub")};
}

// The rectangle macro: it places a throw-away fence first, so that the fence command shows the
// rubber band, writes the corners (x, y, one a line) and then the marker "123".
QStringList UstnRectMacro(const QString &aPromptLiteral, const QString &aPointLiteral, const QString &aMarkerLiteral)
{
    // These lines are used twice in the macro, for the throw-away fence and for the real one. They
    // set the same two variable names as UstnFenceBlockMode does over automation.
    const QStringList fence{
        QStringLiteral("MbeSendCommand \"PLACE FENCE ICON \""),
        QStringLiteral("MbeSetAppVariable \"\", \"tcb->msToolSettings.fence.placeMode\", 0& "),
        QStringLiteral("MbeSetAppVariable \"\", \"msToolSettings.fence.placeMode\", 0& ")};
    // The throw-away fence runs from (0, 0) to (1, 1) and is ended by a reset. Afterwards each
    // accepted click is passed on to the waiting fence command, so the band stretches from the
    // first corner. The marker "123" is written even when the user resets, so it only says that
    // the macro has finished; the number of lines in the point file tells how many corners were
    // picked: none, two lines for one, four for both.
    return QStringList{QStringLiteral("Sub main"), QStringLiteral("Dim Point as MbePoint"), QStringLiteral("Dim view%"),
                       QStringLiteral("Dim x0,y0 as Double")} +
           fence +
           QStringList{QStringLiteral(" point.x=0"), QStringLiteral(" point.y=0"),
                       QStringLiteral("     MbeSendDataPoint point, 1%"), QStringLiteral(" point.x=1"),
                       QStringLiteral(" point.y=1"), QStringLiteral("     MbeSendDataPoint point, 1%"),
                       QStringLiteral(" MbeSendReset")} +
           fence +
           QStringList{
               QStringLiteral("Open ") + aPointLiteral + QStringLiteral(" For Output As #1"),
               QStringLiteral("MbeWritePrompt  ") + aPromptLiteral,
               QStringLiteral(" MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput"),
               QStringLiteral(" If MbeState.inputType = MBE_DataPointInput Then"),
               QStringLiteral("  If MbeState.getInputDataPoint(Point, view) = MBE_Success Then"),
               QStringLiteral("   MbeSendDataPoint point, 1%"),
               QStringLiteral("   print #1, point.x"),
               QStringLiteral("   print #1, point.y"),
               QStringLiteral("   MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput"),
               QStringLiteral("   If MbeState.inputType = MBE_DataPointInput Then"),
               QStringLiteral("    If MbeState.getInputDataPoint(Point, view) = MBE_Success Then"),
               QStringLiteral("     MbeSendDataPoint point, 1%"),
               QStringLiteral("     print #1, point.x"),
               QStringLiteral("     print #1, point.y"),
               QStringLiteral("    End If"),
               QStringLiteral("   End If"),
               QStringLiteral("  End If"),
               QStringLiteral(" End If"),
               QStringLiteral(" Close #1"),
               QStringLiteral(" MbeSendCommand \"PLACE FENCE ICON \""),
               QStringLiteral(" MbeSendReset"),
               QStringLiteral(" MbeStartDefaultCommand"),
               QStringLiteral(" Open ") + aMarkerLiteral + QStringLiteral(" For Output As #2"),
               QStringLiteral(" print #2, \"123\""),
               QStringLiteral(" Close #2"),
               QStringLiteral("End Sub")};
}

// The BASIC literals of a macro's prompt and two files; false (logged) when one cannot be written.
bool UstnMacroLiterals(const char *aWhere, const QString &aPrompt, const QString &aPoint, const QString &aMarker,
                       QString &aPromptLiteral, QString &aPointLiteral, QString &aMarkerLiteral)
{
    // All three texts are converted before the outputs are touched, so after a refusal the
    // caller's literals are unchanged and no half-built macro can be run.
    const TCadCommandText prompt = CadBasicString(aPrompt);
    const TCadCommandText point = CadBasicString(aPoint);
    const TCadCommandText marker = CadBasicString(aMarker);
    for (const TCadCommandText *text : {&prompt, &point, &marker}) {
        if (!text->Ok()) {
            InputLog(aWhere, QStringLiteral("the macro cannot be written: ") + text->Refusal);
            return false;
        }
    }
    aPromptLiteral = prompt.Text;
    aPointLiteral = point.Text;
    aMarkerLiteral = marker.Text;
    return true;
}

// The macro runs on while the link waits: MicroStation needs a moment to take the key-in first.
void UstnPauseBeforeMacro()
{
    // The wait is longer without automation, 300 against 100.
    WaitClock().Sleep(CadUseOle ? 100 : 300);
}

// The point over MicroStation's input queue: 1 a data point, 0 a reset or an input without a
// point. Raises when the automation fails (the macro road follows then).
int UstnPointByAutomation(const QString &aPrompt, double &Y, double &X, double &Z)
{
    // The command field is emptied so that only the prompt stands in MicroStation's message area
    // while the call waits for the click.
    OleCall(CadApplication, QStringLiteral("ShowCommand"), {QString()});
    OleCall(CadApplication, QStringLiteral("ShowPrompt"), {aPrompt});
    const QVariant message = UstnNextDataPointOrReset();
    int result = 0;
    // A reset skips the reading and leaves Y, X and Z as they were. Any other input must still
    // yield a point before the outputs are set.
    if (OleGet(message, QStringLiteral("InputType")).toInt() != UstnInputReset) {
        double x = 0, y = 0, z = 0;
        if (ReadUstnPoint3d(OleGet(message, QStringLiteral("Point")), x, y, z)) {
            Y = y;
            X = x;
            Z = z;
            result = 1;
        } else {
            InputLog("GetCadPoint", QStringLiteral("MicroStation's input holds no point"));
        }
    }
    // The prompt is cleared after a click and after a reset. If a call raises, this line is
    // skipped and the exception goes to UstnPoint, which turns to the macro with its own prompt.
    OleCall(CadApplication, QStringLiteral("ShowPrompt"), {QString()});
    return result;
}

// The point by the BASIC macro; the caller has sent "nocommand". The connection is the caller's.
int UstnPointByMacro(const QString &aPrompt, double &Y, double &X, double &Z)
{
    const char *where = "GetCadPoint";
    const QString stem = CadAnswerFileStem(QLatin1String(where));
    if (stem.isEmpty()) {
        EndCadCommand();
        return 0;
    }
    // The point goes to the stem itself and the marker to the stem with an underscore, so the two
    // files of one question belong together and both are removed at the end.
    const QString marker = stem + QLatin1Char('_');
    QString promptLiteral, pointLiteral, markerLiteral;
    if (!UstnMacroLiterals(where, aPrompt, stem, marker, promptLiteral, pointLiteral, markerLiteral)) {
        RemoveCadAnswerFile(stem, QLatin1String(where));
        EndCadCommand();
        return 0;
    }
    UstnMacroLines = UstnPointMacro(promptLiteral, pointLiteral, markerLiteral);
    UstnPauseBeforeMacro();
    const int run = RunUstnBasicMacro(UstnMacroLines, false, QString(), wfoShowAtOnce, 0, QString());
    // When the macro could not be started, the runner's own code is returned unchanged, so a
    // caller should test for a result above 0 instead of for not being 0.
    int result = run;
    bool endCommand = true;
    if (run > 0) {
        // Without a marker the point file is not read at all, since it may be unfinished. The
        // command is then ended below, because the macro may still be waiting for its click.
        if (WaitForFile(marker, wfsNotEmpty, aPrompt, wfoPollThenWindow, InputPointWaitLimit,
                        WaitForClickPointText()) < 1) {
            result = 0;
        } else {
            // The first line of the marker decides: "break" in upper or lower case means nothing
            // was picked, and anything else sends the reader to the point file.
            const QString state = ReadCadAnswerLines(marker, InputAnswerMaxBytes).value(0).trimmed();
            RemoveCadAnswerFile(marker, QLatin1String(where));
            if (state.compare(QLatin1String("break"), Qt::CaseInsensitive) == 0) {
                // The macro has started the default command itself.
                result = 0;
                endCommand = false;
            } else {
                std::vector<double> values;
                const QStringList lines = ReadCadAnswerLines(stem, InputAnswerMaxBytes);
                // The lines are y, x, z, as UstnPointMacro writes them. A file with 200, 100 and 5
                // gives Y 200, X 100 and Z 5; exchanging the order on one side alone would swap
                // the axes silently.
                if (InputLineNumbers(where, stem, lines, 0, 3, values)) {
                    Y = values.at(0);
                    X = values.at(1);
                    Z = values.at(2);
                    result = 1;
                } else {
                    result = 0;
                }
            }
        }
    }
    // Each way past the start of the macro comes through here, so the files go away after a pick,
    // a break, an abandoned wait or a failed start.
    RemoveCadAnswerFile(marker, QLatin1String(where));
    RemoveCadAnswerFile(stem, QLatin1String(where));
    if (endCommand)
        EndCadCommand();
    return result;
}

int UstnPoint(const QString &aPrompt, double &Y, double &X, double &Z)
{
    // The cleaned prompt serves both ways, since the queue's prompt field and the macro's literal
    // have the same limits.
    const QString prompt = UstnCleanPrompt(aPrompt);
    const bool opened = ConnectCad();
    ActivateCadWindow();
    // Ends whatever command is active in MicroStation, so that the coming click is not taken by
    // it. Both the queue and the macro count on this.
    SendCadCommand(QStringLiteral("nocommand"));
    int result = 0;
    bool done = false;
    // The queue needs automation and cadUstn; cadUstn7 goes straight to the macro. A reset by the
    // user counts as done, so the macro does not ask a second time after a cancel.
    if (CadUseOle && CadPlatform == cadUstn) {
        try {
            result = UstnPointByAutomation(prompt, Y, X, Z);
            done = true;
            EndCadCommand();
        } catch (...) {
            InputLog("GetCadPoint", QStringLiteral("MicroStation's input queue failed: the macro asks instead"));
            Y = X = Z = 0;
        }
    }
    if (!done)
        result = UstnPointByMacro(prompt, Y, X, Z);
    if (opened)
        DisconnectCad();
    return result;
}

// Each fence setting by itself: an older MicroStation lacks one of the two names.
void UstnFenceBlockMode()
{
    // Each name has its own try block, so a failure on one does not keep the other from being set,
    // and neither stops the rectangle input.
    for (const char *name : {"tcb->msToolSettings.fence.placeMode", "msToolSettings.fence.placeMode"}) {
        try {
            OleCall(CadApplication, QStringLiteral("SetCExpressionValue"), {QLatin1String(name), 0, QString()});
        } catch (...) {
            InputLog("GetCadRectangle", QStringLiteral("%1 cannot be set").arg(QLatin1String(name)));
        }
    }
}

int UstnRectByAutomation(const QString &aPrompt, double &Y1, double &X1, double &Y2, double &X2)
{
    int result = 0;
    try {
        // The same sequence as in UstnRectMacro: a small fence from (0, 0) to (1, 1) and a reset,
        // then the fence command again, now for the user.
        const QVariant queue = UstnInputQueue();
        SendCadCommand(QStringLiteral("PLACE FENCE ICON "));
        UstnFenceBlockMode();
        OleCall(queue, QStringLiteral("SendDataPoint"), {UstnPoint3d(0, 0, 0)});
        OleCall(queue, QStringLiteral("SendDataPoint"), {UstnPoint3d(1, 1, 0)});
        OleCall(queue, QStringLiteral("SendReset"));
        SendCadCommand(QStringLiteral("NOECHO"));
        SendCadCommand(QStringLiteral("PLACE FENCE ICON "));
        OleCall(CadApplication, QStringLiteral("ShowPrompt"), {aPrompt});
        // The echo is off and the fence command waits when the first corner is asked for. The
        // click is taken from the queue by the link, so the fence command has not seen it yet.
        QVariant message = UstnNextDataPointOrReset();
        double x = 0, y = 0, z = 0;
        if (OleGet(message, QStringLiteral("InputType")).toInt() == UstnInputDataPoint) {
            const QVariant point = OleGet(message, QStringLiteral("Point"));
            if (ReadUstnPoint3d(point, x, y, z)) {
                Y1 = y;
                X1 = x;
                // The first corner is passed on to the fence command in the view where it was
                // clicked, so that the rubber band starts there while the second click is awaited.
                const int view = OleGet(OleGet(message, QStringLiteral("View")), QStringLiteral("Index")).toInt();
                OleCall(queue, QStringLiteral("SendDataPoint"), {point, view});
                message = UstnNextDataPointOrReset();
                if (OleGet(message, QStringLiteral("InputType")).toInt() == UstnInputDataPoint) {
                    // The second corner is only read and not sent on; the fence is given up by the
                    // reset below. The result becomes 1 only here, so after a reset at the second
                    // corner the first one may be set while the result is 0.
                    if (ReadUstnPoint3d(OleGet(message, QStringLiteral("Point")), x, y, z)) {
                        Y2 = y;
                        X2 = x;
                        result = 1;
                    }
                }
            }
        }
    } catch (...) {
        InputLog("GetCadRectangle", QStringLiteral("MicroStation's input queue failed"));
    }
    // The fence command and the echo are put back however the input ended.
    try {
        // This has a try block of its own, so that a failure in the input above or in these two
        // calls still lets EndCadCommand and ECHO follow.
        SendCadCommand(QStringLiteral("PLACE FENCE ICON "));
        OleCall(UstnInputQueue(), QStringLiteral("SendReset"));
    } catch (...) {
        InputLog("GetCadRectangle", QStringLiteral("the fence command cannot be ended"));
    }
    EndCadCommand();
    SendCadCommand(QStringLiteral("ECHO"));
    // By now the result is settled: a message field that cannot be emptied is logged and does not
    // cost the user the rectangle.
    try {
        for (const char *field : {"ShowCommand", "ShowPrompt", "ShowStatus"})
            OleCall(CadApplication, QLatin1String(field), {QString()});
    } catch (...) {
        InputLog("GetCadRectangle", QStringLiteral("the message fields cannot be emptied"));
    }
    return result;
}

int UstnRectByMacro(const QString &aPrompt, double &Y1, double &X1, double &Y2, double &X2)
{
    const char *where = "GetCadRectangle";
    const QString stem = CadAnswerFileStem(QLatin1String(where));
    if (stem.isEmpty())
        return 0;
    // Unlike in the point road, the stem is only the base of both names: a stem "a" gives "a.tmp"
    // for the corners and "a_.tmp" for the marker. All three names are removed at the end.
    const QString point = stem + QStringLiteral(".tmp");
    const QString marker = stem + QStringLiteral("_.tmp");
    QString promptLiteral, pointLiteral, markerLiteral;
    int result = 0;
    if (UstnMacroLiterals(where, aPrompt, point, marker, promptLiteral, pointLiteral, markerLiteral)) {
        UstnMacroLines = UstnRectMacro(promptLiteral, pointLiteral, markerLiteral);
        UstnPauseBeforeMacro();
        RunUstnBasicMacro(UstnMacroLines, false, QString(), wfoShowAtOnce, 0, QString());
        // The marker comes after a reset as well, so its arrival only allows the reading to start.
        // A result of 0 means the macro has not reported its end, and its command is ended from
        // here.
        if (WaitForFile(marker, wfsNotEmpty, aPrompt, wfoPollThenWindow, InputRectMacroWaitLimit,
                        WaitForClickRectText()) == 0) {
            EndCadCommand();
        } else {
            RemoveCadAnswerFile(marker, QLatin1String(where));
            const QStringList lines = ReadCadAnswerLines(point, InputAnswerMaxBytes);
            std::vector<double> first, second;
            if (InputLineNumbers(where, point, lines, 0, 2, first)) {
                X1 = first.at(0);
                Y1 = first.at(1);
                // A reset after the first corner leaves the file with that corner alone.
                if (lines.size() > 2 && InputLineNumbers(where, point, lines, 2, 2, second)) {
                    X2 = second.at(0);
                    Y2 = second.at(1);
                    result = 1;
                }
            }
        }
    }
    RemoveCadAnswerFile(marker, QLatin1String(where));
    RemoveCadAnswerFile(point, QLatin1String(where));
    RemoveCadAnswerFile(stem, QLatin1String(where));
    return result;
}

int UstnRectangle(const QString &aPrompt, double &Y1, double &X1, double &Y2, double &X2)
{
    const QString prompt = UstnCleanPrompt(aPrompt);
    const bool opened = ConnectCad();
    ActivateCadWindow();
    // The queue serves rectangles from CadProductVersion 10 on, and only with automation. When it
    // fails, the result is 0 and the macro is not tried, which differs from UstnPoint.
    const int result = CadUseOle && CadProductVersion >= 10 ? UstnRectByAutomation(prompt, Y1, X1, Y2, X2)
                                                            : UstnRectByMacro(prompt, Y1, X1, Y2, X2);
    if (opened)
        DisconnectCad();
    return result;
}

// ---------------------------------------------------------------------------------------------
// AutoCAD family and IntelliCAD

QVariant AcadUtility()
{
    // Fetched anew for each question, so it belongs to the drawing that is active at that moment.
    return OleGet(OleGet(CadApplication, QStringLiteral("ActiveDocument")), QStringLiteral("Utility"));
}

int AcadPoint(const QString &aPrompt, double &Y, double &X, double &Z)
{
    const bool opened = ConnectCad();
    // Comes before the test of CadUseOle and before any use of CadApplication in the branch below.
    ConnectCadOle();
    ActivateCadWindow();
    int result = 0;
    // Only cadAcad with automation asks through the Utility object. cadAcadR14, cadIcad and
    // cadAcad without automation take the LISP road.
    if (CadPlatform == cadAcad && CadUseOle) {
        try {
            // A prompt without a closing carriage return gets a space and one: "Pick:" is sent as
            // "Pick: " with the return after it.
            QString prompt = aPrompt;
            if (!prompt.endsWith(QLatin1Char('\r')))
                prompt += QStringLiteral(" \r");
            const QVariant utility = AcadUtility();
            OleCall(utility, QStringLiteral("Prompt"), {prompt});
            double x = 0, y = 0, z = 0;
            // GetPoint holds the call until the user clicks. It raises an error when the user
            // cancels, so a cancel ends in the catch block with result 0 and the outputs still
            // zero.
            if (ReadAcadPoint(OleCall(utility, QStringLiteral("GetPoint")), x, y, z)) {
                Y = y;
                X = x;
                Z = z;
                result = 1;
            } else {
                InputLog("GetCadPoint", QStringLiteral("GetPoint gave no point"));
            }
        } catch (...) {
            result = 0;
        }
    } else {
        std::vector<double> values;
        result = LispInputRoad("GetCadPoint", aPrompt, QStringLiteral("RVX_GET_POINT2"), false, values);
        // The values are set only after LispInputRoad has checked all three, and they come as x,
        // y, z, while the parameters here stand Y first.
        if (result == 1) {
            X = values.at(0);
            Y = values.at(1);
            Z = values.at(2);
        }
    }
    if (opened)
        DisconnectCad();
    return result;
}

int AcadRectangle(const QString &aPrompt, double &Y1, double &X1, double &Y2, double &X2)
{
    const bool opened = ConnectCad();
    ConnectCadOle();
    ActivateCadWindow();
    int result = 0;
    if (CadPlatform == cadAcad && CadUseOle) {
        try {
            const QVariant utility = AcadUtility();
            OleCall(utility, QStringLiteral("Prompt"), {aPrompt + QLatin1Char(' ')});
            // Kept as the variant it came in, because GetCorner takes it below as the base point
            // from which the rectangle is stretched.
            const QVariant first = OleCall(utility, QStringLiteral("GetPoint"));
            // One z serves both corners and is dropped, as a rectangle has no height.
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0, z = 0;
            if (!ReadAcadPoint(first, x1, y1, z))
                throw EOleError(QStringLiteral("GetPoint gave no point"));
            const QVariant second =
                OleCall(utility, QStringLiteral("GetCorner"), {first, Click2CornerText() + QLatin1Char(' ')});
            if (!ReadAcadPoint(second, x2, y2, z))
                throw EOleError(QStringLiteral("GetCorner gave no point"));
            // The outputs are written only after both corners were read, so a cancel at the second
            // one leaves all four at zero.
            X1 = x1;
            Y1 = y1;
            X2 = x2;
            Y2 = y2;
            result = 1;
        } catch (const EOleError &error) {
            // The two errors thrown above arrive here as well, so an answer without a point is
            // logged in the same way as a failed automation call.
            InputLog("GetCadRectangle", error.Message());
            result = 0;
        } catch (...) {
            result = 0;
        }
    } else {
        std::vector<double> values;
        result = LispInputRoad("GetCadRectangle", aPrompt, QStringLiteral("RVX_GET_RECT"), true, values);
        if (result == 1) {
            // The four fields are x and y of the first corner, then x and y of the second, as
            // LispRectProgram writes them.
            X1 = values.at(0);
            Y1 = values.at(1);
            X2 = values.at(2);
            Y2 = values.at(3);
        }
    }
    if (opened)
        DisconnectCad();
    return result;
}

// ---------------------------------------------------------------------------------------------
// TurboCAD, DesignCAD, CorelDRAW

// Opens the connection; takes the automation objects again when it was open already.
bool ConnectObjectCad()
{
    // The return value tells the caller whether to disconnect afterwards: true only when this call
    // opened the connection.
    const bool opened = ConnectCad();
    ActivateCadWindow();
    if (!opened)
        ConnectCadOle();
    return opened;
}

// A vertex of TurboCAD's picked graphic in world coordinates.
void TurboCadVertexToWorld(const QVariant &aVertices, int aIndex, bool aWithHeight, double &aX, double &aY,
                           double &aZ)
{
    const QVariant vertex = OleCall(aVertices, QStringLiteral("Item"), {aIndex});
    // Without the height the vertex is taken at 0 in the view, which is what the rectangle road
    // wants for its flat corners.
    const double z = aWithHeight ? OleGet(vertex, QStringLiteral("z")).toDouble() : 0.0;
    QVariantList args{OleGet(vertex, QStringLiteral("x")).toDouble(), OleGet(vertex, QStringLiteral("y")).toDouble(),
                      z, 0.0, 0.0, 0.0};
    // ViewToWorld takes six arguments: the first three are the view coordinates and the last three
    // receive the world coordinates. OleCallOut writes them back into args, hence the reading from
    // index 3 on.
    OleCallOut(CadActiveView, QStringLiteral("ViewToWorld"), args);
    aX = args.value(3).toDouble();
    aY = args.value(4).toDouble();
    aZ = args.value(5).toDouble();
}

// The point road passes 0 as the mode and the rectangle road 1. What was picked comes back as a
// graphic, and its vertices are returned still in view coordinates.
QVariant TurboCadPick(int aMode)
{
    const QVariant picked =
        OleCall(CadDocument, QStringLiteral("PickInteractive"), {aMode, false, false, false, false, false, false});
    return OleGet(picked, QStringLiteral("Vertices"));
}

// TurboCAD's road takes no prompt. A cancel that yields no vertex raises an error in the calls
// below and so gives 0, with the outputs untouched because they are set last.
int TurboCadPoint(double &Y, double &X, double &Z)
{
    try {
        double x = 0, y = 0, z = 0;
        TurboCadVertexToWorld(TurboCadPick(0), 0, true, x, y, z);
        Y = y;
        X = x;
        Z = z;
        return 1;
    } catch (...) {
        return 0;
    }
}

int TurboCadRectangle(double &Y1, double &X1, double &Y2, double &X2)
{
    try {
        const QVariant vertices = TurboCadPick(1);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, height = 0;
        TurboCadVertexToWorld(vertices, 0, false, x1, y1, height);
        // Vertices 0 and 2 are opposite corners, as the vertices follow the outline of the
        // rectangle; 0 and 1 would share a side.
        TurboCadVertexToWorld(vertices, 2, false, x2, y2, height);
        Y1 = y1;
        X1 = x1;
        Y2 = y2;
        X2 = x2;
        return 1;
    } catch (...) {
        return 0;
    }
}

// DesignCAD's GetUserPoint into X and Y (and a height unless the program takes two outputs).
bool DesignCadUserPoint(const QVariant &aPoints, double &aX, double &aY, double &aZ)
{
    // The number of arguments must fit the program's GetUserPoint. With two outputs there is no
    // third value, and value(2) below converts to 0, so the height is then 0.
    QVariantList args = CadDcadNoBoundingBox ? QVariantList{0.0, 0.0} : QVariantList{0.0, 0.0, 0.0};
    const bool answered = OleCallOut(aPoints, QStringLiteral("GetUserPoint"), args).toBool();
    if (!answered)
        return false;
    aX = args.value(0).toDouble();
    aY = args.value(1).toDouble();
    aZ = args.value(2).toDouble();
    return true;
}

int DesignCadPoint(const QString &aPrompt, double &Y, double &X, double &Z)
{
    try {
        const QVariant points = OleGet(CadDocument, QStringLiteral("CmdPoints"));
        OleCall(points, QStringLiteral("prompt"), {aPrompt});
        double x = 0, y = 0, z = 0;
        // A refused click returns before the outputs are set, so they keep the zeros from
        // AskPoint.
        if (!DesignCadUserPoint(points, x, y, z))
            return 0;
        Y = y;
        X = x;
        Z = z;
        return 1;
    } catch (...) {
        return 0;
    }
}

int DesignCadRectangle(const QString &aPrompt, double &Y1, double &X1, double &Y2, double &X2)
{
    try {
        const QVariant points = OleGet(CadDocument, QStringLiteral("CmdPoints"));
        // The prompt is set anew before each corner, with the caller's text in front both times,
        // so the user still sees what the rectangle is for at the second click.
        OleCall(points, QStringLiteral("prompt"), {aPrompt + QLatin1Char(' ') + Click1CornerText()});
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, z = 0;
        if (!DesignCadUserPoint(points, x1, y1, z))
            return 0;
        OleCall(points, QStringLiteral("prompt"), {aPrompt + QLatin1Char(' ') + Click2CornerText()});
        if (!DesignCadUserPoint(points, x2, y2, z))
            return 0;
        // Assigned together after both clicks, so a refused second corner does not leave the first
        // one behind in the outputs.
        Y1 = y1;
        X1 = x1;
        Y2 = y2;
        X2 = x2;
        return 1;
    } catch (...) {
        return 0;
    }
}

// CorelScript's click is in tenths of a micron around the page centre; the page is in inches.
constexpr double CorelScriptUnitsPerInch = 250000;

int CorelDrawPoint(double &Y, double &X)
{
    try {
        QVariantList args{0.0, 0.0, 0, 10, false, 2};
        // The document's GetUserClick answers 0 for a click, so any other value ends the input at
        // once. CorelScript follows only when the call itself raises; a cancel does not make the
        // user answer twice.
        if (OleCallOut(CadDocument, QStringLiteral("GetUserClick"), args).toInt() != 0)
            return 0;
        X = args.value(0).toDouble();
        Y = args.value(1).toDouble();
        return 1;
    } catch (...) {
        InputLog("GetCadPoint", QStringLiteral("the document's GetUserClick failed: CorelScript asks instead"));
    }
    try {
        QVariantList args{0, 0, 10000, false};
        const QVariant script = OleGet(CadApplication, QStringLiteral("CorelScript"));
        // Here the sense is the opposite of the call above: a true answer means that a point was
        // clicked.
        if (!OleCallOut(script, QStringLiteral("GetUserClick"), args).toBool())
            return 0;
        const QVariant page = OleGet(CadDocument, QStringLiteral("ActivePage"));
        const double width = OleGet(page, QStringLiteral("SizeWidth")).toDouble();
        const double height = OleGet(page, QStringLiteral("SizeHeight")).toDouble();
        // The click counts from the page centre, so half the page is added to give a distance from
        // the page corner. With a width of 8 and a click at 500000 this is 4 + 500000 / 250000 =
        // 6. The divisor is a double, so the fraction of the integer click is kept.
        X = width / 2 + args.value(0).toInt() / CorelScriptUnitsPerInch;
        Y = height / 2 + args.value(1).toInt() / CorelScriptUnitsPerInch;
        return 1;
    } catch (...) {
        return 0;
    }
}

int CorelDrawRectangle(double &Y1, double &X1, double &Y2, double &X2)
{
    try {
        QVariantList args{0.0, 0.0, 0.0, 0.0, 0, 10, true, 2};
        // As with the document's click, 0 means success. The first four arguments receive the two
        // corners, x before y, and a failure gives 0 without turning to CorelScript.
        if (OleCallOut(CadDocument, QStringLiteral("GetUserArea"), args).toInt() != 0)
            return 0;
        X1 = args.value(0).toDouble();
        Y1 = args.value(1).toDouble();
        X2 = args.value(2).toDouble();
        Y2 = args.value(3).toDouble();
        return 1;
    } catch (...) {
        return 0;
    }
}

void NormaliseCorners(double &Y1, double &X1, double &Y2, double &X2)
{
    // Each axis is sorted by itself, so the result may be two corners the user never clicked:
    // clicks at x 10, y 5 and x 3, y 8 become x 3, y 5 and x 10, y 8. The same area is covered,
    // with its smallest values first.
    if (Y2 < Y1)
        std::swap(Y1, Y2);
    if (X2 < X1)
        std::swap(X1, X2);
}

int AskPoint(const QString &aPrompt, double &Y, double &X, double &Z)
{
    // Zeroed before the platform is settled, so the outputs are defined on every return, also with
    // -100.
    Y = X = Z = 0;
    try {
        EnsureCadPlatform();
        // The built-in editor is asked directly, without a connection. If there is no editor
        // application, the result is 0, the same as for a cancel.
        if (CadPlatform == cadRvxCad) {
            const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
            double x = 0, y = 0, z = 0;
            if (!application || !application->GetPoint(aPrompt, x, y, z))
                return 0;
            Y = y;
            X = x;
            Z = z;
            return 1;
        }
        if (InputIsUstn())
            return UstnPoint(aPrompt, Y, X, Z);
        if (InputIsAcadFamily())
            return AcadPoint(aPrompt, Y, X, Z);
        // Tested before connecting, so that an unsupported platform is refused without starting or
        // activating a CAD program here.
        if (CadPlatform != cadTurboCad && CadPlatform != cadDesignCad && CadPlatform != cadCorelDraw)
            return -100;
        // The three object roads catch their own errors and return 0, so the disconnect below is
        // still reached after a failed input.
        const bool opened = ConnectObjectCad();
        int result = 0;
        if (CadPlatform == cadTurboCad)
            result = TurboCadPoint(Y, X, Z);
        else if (CadPlatform == cadDesignCad)
            result = DesignCadPoint(aPrompt, Y, X, Z);
        else
            result = CorelDrawPoint(Y, X);
        if (opened)
            DisconnectCad();
        return result;
    } catch (...) {
        InputLog("GetCadPoint", QStringLiteral("the input failed"));
        // An error may come after a road has already stored a point, for example while
        // disconnecting, so the outputs are cleared to agree with the result 0.
        Y = X = Z = 0;
        return 0;
    }
}

int AskRectangle(const QString &aPrompt, double &Y1, double &X1, double &Y2, double &X2)
{
    Y1 = X1 = Y2 = X2 = 0;
    int result = 0;
    try {
        EnsureCadPlatform();
        if (CadPlatform == cadRvxCad) {
            const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
            double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
            // The editor's values go into the same outputs as a pick elsewhere, so they also pass
            // through NormaliseCorners at the end.
            if (application && application->GetRect(aPrompt, xmin, ymin, xmax, ymax)) {
                Y1 = ymin;
                X1 = xmin;
                Y2 = ymax;
                X2 = xmax;
                result = 1;
            }
        } else if (InputIsUstn()) {
            result = UstnRectangle(aPrompt, Y1, X1, Y2, X2);
        } else if (InputIsAcadFamily()) {
            result = AcadRectangle(aPrompt, Y1, X1, Y2, X2);
        } else if (CadPlatform == cadTurboCad || CadPlatform == cadDesignCad || CadPlatform == cadCorelDraw) {
            const bool opened = ConnectObjectCad();
            if (CadPlatform == cadTurboCad)
                result = TurboCadRectangle(Y1, X1, Y2, X2);
            else if (CadPlatform == cadDesignCad)
                result = DesignCadRectangle(aPrompt, Y1, X1, Y2, X2);
            else
                result = CorelDrawRectangle(Y1, X1, Y2, X2);
            if (opened)
                DisconnectCad();
        } else {
            // Returned directly, so -100 goes to the caller with all four corners still zero.
            return -100;
        }
    } catch (...) {
        InputLog("GetCadRectangle", QStringLiteral("the input failed"));
        Y1 = X1 = Y2 = X2 = 0;
        return 0;
    }
    // Only a complete rectangle is sorted. This is the one place where it happens, so the roads
    // may hand over the corners in the order they were clicked.
    if (result > 0)
        NormaliseCorners(Y1, X1, Y2, X2);
    return result;
}

} // namespace
} // namespace cadpointinput

// The outputs stand Y before X in the parameter list, here and in the roads, so take care when
// passing variables on: both are doubles, and the compiler does not notice an exchange.
int GetCadPoint(const QString &aPrompt, double &Y, double &X, double &Z)
{
    return cadpointinput::AskPoint(aPrompt, Y, X, Z);
}

// With a result above 0, Y1 and X1 are the smaller values and Y2 and X2 the larger ones. With any
// other result the corners are not to be used.
int GetCadRectangle(const QString &aPrompt, double &Y1, double &X1, double &Y2, double &X2)
{
    return cadpointinput::AskRectangle(aPrompt, Y1, X1, Y2, X2);
}
