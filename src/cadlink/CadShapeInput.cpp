/*
 * Asks the user, inside the running CAD program, for a polygon or for one picked element, and
 * returns coordinates and a handle. The two entry points, GetCadShape and PickCadElement, switch
 * on CadPlatform to a road that uses automation calls, an AutoLISP program, a MicroStation BASIC
 * macro or the editor's own input. LISP programs and macros answer through files: the texts become
 * literals, the program runs, and its file is awaited, parsed and removed. Shape roads append to
 * the caller's arrays through TShapePoints, and GetCadShape trims them at the end. Pick roads fill
 * a TShapePick, and PickCadElement resets the CadLastPick globals before each pick.
 */
#include "CadShapeInput.h"

#include "AutomationRuntime.h"
#include "CadCommandChannel.h"
#include "CadCommandState.h"
#include "CadCommandText.h"
#include "CadEntityObjects.h"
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

// These globals outlive PickCadElement and carry what its arguments do not, such as Z and the
// model reference. Test the handle before using the point: the coordinates can be filled although
// no element was picked, for instance after a click that hit nothing in MicroStation.
QString CadLastPickHandle;
double CadLastPickX = 0;
double CadLastPickY = 0;
double CadLastPickZ = 0;
// Filled by the MicroStation roads alone. The macro road leaves it empty for an element of the
// active model and stores the reference file number as text otherwise.
QString CadLastPickModelRef;

void ResetCadLastPick()
{
    CadLastPickHandle.clear();
    CadLastPickX = 0;
    CadLastPickY = 0;
    CadLastPickZ = 0;
    CadLastPickModelRef.clear();
}

namespace {

// A pick's answer holds five short lines; anything larger is not an answer.
constexpr qint64 ShapePickAnswerMaxBytes = 64 * 1024;
// A shape's answer holds a line or three per point: room for millions of points.
constexpr qint64 ShapeAnswerMaxBytes = qint64(64) << 20;

// MicroStation's input types of the automation input queue.
constexpr int ShapeInputReset = 2;
// Both values serve twice: as the kinds of input GetInput is told to wait for, and for comparison
// with the InputType of what it returns.
constexpr int ShapeInputDataPoint = 3;

void ShapeLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

// The number on an answer line (the CAD program may put it in double quotes, with blanks around
// it); false, logged with the file and line, when the line is missing or holds no number: a half
// written file must not give a point at the origin.
bool ShapeAnswerNumber(const char *aWhere, const QString &aPath, const QStringList &aLines, int aIndex,
                       double &aValue)
{
    double value = 0;
    if (aIndex >= aLines.size() || !CadAnswerNumber(aLines.at(aIndex), value)) {
        ShapeLog(aWhere, QStringLiteral("%1, line %2: no number").arg(aPath).arg(aIndex + 1));
        return false;
    }
    // Written only after the number was read, so a failing line leaves the caller's variable as it
    // was.
    aValue = value;
    return true;
}

// A LISP string literal; false, logged, when the text cannot be one.
bool ShapeLispLiteral(const char *aWhere, const QString &aText, QString &aLiteral)
{
    // On a refusal aLiteral stays untouched. Callers chain these calls with && so that no program
    // is built or started unless each of its texts could be turned into a literal.
    const TCadCommandText literal = CadLispString(aText, TCadUnicodeEscapes::Refused);
    if (!literal.Ok()) {
        ShapeLog(aWhere, literal.Refusal);
        return false;
    }
    aLiteral = literal.Text;
    return true;
}

// A BASIC string literal; false, logged, when the text cannot be one.
bool ShapeBasicLiteral(const char *aWhere, const QString &aText, QString &aLiteral)
{
    const TCadCommandText literal = CadBasicString(aText);
    if (!literal.Ok()) {
        ShapeLog(aWhere, literal.Refusal);
        return false;
    }
    aLiteral = literal.Text;
    return true;
}

// The pause before a macro run: MicroStation takes the previous input first.
void ShapeSleepBeforeMacro()
{
    WaitClock().Sleep(CadUseOle ? 100 : 300);
}

// SendDataPoint is given MicroStation's own point structure and not three numbers, so MicroStation
// itself is asked to build it.
QVariant ShapeUstnPoint(double aX, double aY, double aZ)
{
    return OleCall(CadApplication, QStringLiteral("Point3dFromXYZ"), {aX, aY, aZ});
}

// The three message fields of MicroStation: command, prompt and status.
void ShapeUstnMessages(const QString &aPrompt)
{
    // Command and status are blanked so that the prompt stands alone; calling this with an empty
    // prompt clears all three fields.
    OleCall(CadApplication, QStringLiteral("ShowCommand"), {QString()});
    OleCall(CadApplication, QStringLiteral("ShowStatus"), {QString()});
    OleCall(CadApplication, QStringLiteral("ShowPrompt"), {aPrompt});
}

// The fence's place mode (0 block, 1 shape); each setting by itself, a failure ignored.
void ShapeUstnFenceMode(int aMode)
{
    // Each name has its own try, so a refusal of the first still lets the second be set. If both
    // fail, the fence is placed in whatever mode MicroStation already had.
    for (const QString &name :
         {QStringLiteral("tcb->msToolSettings.fence.placeMode"), QStringLiteral("msToolSettings.fence.placeMode")}) {
        try {
            OleCall(CadApplication, QStringLiteral("SetCExpressionValue"), {name, aMode, QString()});
        } catch (...) {
            ShapeLog("GetCadShape", name + QStringLiteral(" cannot be set"));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Shapes

struct TShapePoints {
    // References to the caller's own arrays and counter, so this struct must not outlive them. A
    // road may lower Count without shortening the arrays; GetCadShape then cuts them to Count.
    std::vector<double> &Ys;
    std::vector<double> &Xs;
    int &Count;

    // Takes Y first and X second, while the answer files list x before y. Swapping the two would
    // compile and silently mirror the shape.
    void Add(double aY, double aX)
    {
        Ys.push_back(aY);
        Xs.push_back(aX);
        ++Count;
    }
};

// MicroStation's automation road: a shape fence placed from the user's data points; it is
// closed by a click on its first point, which is then not one of the shape's points.
bool ShapeUstnByAutomation(const QString &aPrompt, TShapePoints &aPoints)
{
    // Both flags live outside the try block: ok has to survive into the restoring block below, and
    // defined tells after the loop whether the fence was closed or the user gave up.
    bool ok = true;
    bool defined = false;
    try {
        const QVariant queue = OleGet(CadApplication, QStringLiteral("CadInputQueue"));
        ShapeUstnMessages(QString());
        SendCadCommand(QStringLiteral("PLACE FENCE ICON "));
        ShapeUstnFenceMode(1);
        // Two points and a reset drop whatever fence was there.
        OleCall(queue, QStringLiteral("SendDataPoint"), {ShapeUstnPoint(0, 0, 0)});
        OleCall(queue, QStringLiteral("SendDataPoint"), {ShapeUstnPoint(1, 1, 0)});
        OleCall(queue, QStringLiteral("SendReset"));
        // The tool is started anew so that the user's first click begins a fresh fence instead of
        // continuing the one just dropped.
        SendCadCommand(QStringLiteral("PLACE FENCE ICON "));
        // Stays in force until ECHO is sent in the second try block, which is one reason why that
        // block has to run after a failure too.
        SendCadCommand(QStringLiteral("NOECHO"));
        OleCall(CadApplication, QStringLiteral("ShowPrompt"), {aPrompt});
        const QVariant fence = OleGet(OleGet(CadApplication, QStringLiteral("ActiveDesignFile")), QStringLiteral("Fence"));
        for (;;) {
            // Waits for the user's next input. Anything but a data point ends the loop with the
            // fence still open, and the points taken so far are then discarded by setting Count to
            // 0.
            const QVariant input = OleCall(queue, QStringLiteral("GetInput"),
                                           {ShapeInputDataPoint, ShapeInputReset, ShapeInputReset, ShapeInputReset});
            if (OleGet(input, QStringLiteral("InputType")).toInt() != ShapeInputDataPoint)
                break;
            double x = 0, y = 0, z = 0;
            const QVariant point = OleGet(input, QStringLiteral("Point"));
            // A click without readable coordinates ends the whole input through the catch below,
            // because skipping it would quietly leave a corner out of the shape.
            if (!ReadUstnPoint3d(point, x, y, z))
                throw EOleError(QStringLiteral("a data point without coordinates"));
            const int view = OleGet(OleGet(input, QStringLiteral("View")), QStringLiteral("Index")).toInt();
            // Stored before it is known whether this click closes the fence. Clicks A, B, C, A
            // make Count 4; the fourth closes the fence and Count drops to 3. Clicks A, B, C and a
            // reset give Count 0.
            aPoints.Add(y, x);
            // GetInput has taken the click out of the queue, so the fence tool sees it only if it
            // is sent on, and in the view where it was made. Without this the fence would never
            // grow or close.
            OleCall(queue, QStringLiteral("SendDataPoint"), {point, view});
            defined = OleGet(fence, QStringLiteral("IsDefined")).toBool();
            if (defined)
                break;
        }
        // The closing click repeats the first point; an open fence is no shape.
        aPoints.Count = defined ? aPoints.Count - 1 : 0;
    } catch (const std::exception &aError) {
        ShapeLog("GetCadShape", QString::fromUtf8(aError.what()));
        ok = false;
    }
    // Runs after success and after failure alike, to end the fence tool, turn messages back on and
    // return to the default command. It has its own try so that an error here is logged and not
    // thrown at the caller; it does turn the result into a failure.
    try {
        SendCadCommand(QStringLiteral("PLACE FENCE ICON "));
        OleCall(OleGet(CadApplication, QStringLiteral("CadInputQueue")), QStringLiteral("SendReset"));
        SendCadCommand(QStringLiteral("ECHO"));
        ShapeUstnMessages(QString());
        OleCall(OleGet(CadApplication, QStringLiteral("CommandState")), QStringLiteral("StartDefaultCommand"));
    } catch (const std::exception &aError) {
        ShapeLog("GetCadShape", QString::fromUtf8(aError.what()));
        ok = false;
    }
    return ok;
}

// MicroStation's macro road: the macro writes x and y of every click, the closing one included,
// then the marker.
bool ShapeUstnByMacro(const QString &aPrompt, TShapePoints &aPoints)
{
    const QString stem = CadAnswerFileStem(QStringLiteral("GetCadShape"));
    if (stem.isEmpty())
        return false;
    // The coordinates go to one file and the marker to another, which the macro writes after
    // closing the first. Waiting for the marker therefore ensures that the coordinates are not
    // read while they are still being written.
    const QString result = stem + QStringLiteral(".tmp");
    const QString marker = stem + QStringLiteral("_.tmp");
    QString resultText, markerText;
    bool ok = false;
    if (ShapeBasicLiteral("GetCadShape", result, resultText) && ShapeBasicLiteral("GetCadShape", marker, markerText)) {
        // These lines are put into the macro twice: before the two points and the reset that drop
        // an old fence, and again before the user's own clicks.
        const QStringList fence{QStringLiteral("MbeSendCommand \"PLACE FENCE ICON \""),
                                QStringLiteral("MbeSetAppVariable \"\", \"tcb->msToolSettings.fence.placeMode\", 1& "),
                                QStringLiteral("MbeSetAppVariable \"\", \"msToolSettings.fence.placeMode\", 1& ")};
        // The line list is shared by the macros of this program, so what an earlier one left there
        // must go first.
        UstnMacroLines.clear();
        // The macro keeps the first click in p2 and passes each click on to the fence tool. Its
        // loop ends on an input that is not a data point, on a point it cannot read, or on a click
        // with exactly the coordinates of p2 once i is above 1. That comparison has no tolerance,
        // so a click merely close to the first point is taken as another corner.
        UstnMacroLines << QStringLiteral("Sub main") << QStringLiteral("Dim Point as MbePoint")
                       << QStringLiteral("Dim p2 as MbePoint") << QStringLiteral("Dim view%")
                       << QStringLiteral("Dim x0,y0 as Double") << QStringLiteral("Dim stop1 as Integer")
                       << QStringLiteral("stop1 = 0") << fence << QStringLiteral(" point.x=0")
                       << QStringLiteral(" point.y=0") << QStringLiteral("     MbeSendDataPoint point, 1%")
                       << QStringLiteral(" point.x=1") << QStringLiteral(" point.y=1")
                       << QStringLiteral("     MbeSendDataPoint point, 1%") << QStringLiteral(" MbeSendReset") << fence
                       << QStringLiteral("i=0") << QStringLiteral("Open ") + resultText + QStringLiteral(" For Output As #1")
                       << QStringLiteral("do")
                       << QStringLiteral(" MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput")
                       << QStringLiteral(" If MbeState.inputType = MBE_DataPointInput Then")
                       << QStringLiteral("   If MbeState.getInputDataPoint(Point, view) = MBE_Success Then")
                       << QStringLiteral("     MbeSendDataPoint point, 1%") << QStringLiteral("     print #1, point.x")
                       << QStringLiteral("     print #1, point.y") << QStringLiteral("     If i=0 Then")
                       << QStringLiteral("       p2.x=point.x") << QStringLiteral("       p2.y=point.y")
                       << QStringLiteral("     End If") << QStringLiteral("     i=i+1") << QStringLiteral("   Else")
                       << QStringLiteral("     stop1=1") << QStringLiteral("   End If") << QStringLiteral(" End If")
                       << QStringLiteral("Loop until (stop1=1) or (MbeState.inputType <> MBE_DataPointInput)or((p2.y="
                                         "point.y)and(p2.x=point.x)and(i>1))")
                       << QStringLiteral(" Close #1") << QStringLiteral(" MbeSendCommand \"CLOSE\"")
                       << QStringLiteral(" MbeSendCommand \"PLACE FENCE ICON \"") << QStringLiteral(" MbeSendReset")
                       << QStringLiteral(" MbeStartDefaultCommand")
                       << QStringLiteral(" Open ") + markerText + QStringLiteral(" For Output As #1")
                       << QStringLiteral(" print #1, \"123\"") << QStringLiteral(" Close #1") << QStringLiteral("End Sub");
        ShapeSleepBeforeMacro();
        RunCollectedUstnMacroNoWait();
        // Polls first and then shows a window in which the user can give up. The result 0 means
        // the wait ended without a marker.
        const int ready =
            WaitForFile(marker, wfsNotEmpty, aPrompt, wfoPollThenWindow, 20,
                        TranslateUserMsg(QStringLiteral("TimeLimitExceeded"), QStringLiteral("Przekroczony limit czasu.")));
        if (ready == 0) {
            // The macro may still be waiting for clicks inside MicroStation, so its command is
            // ended before the files are removed. The result stays false.
            EndCadCommand();
        } else {
            RemoveCadAnswerFile(marker, QStringLiteral("GetCadShape"));
            const QStringList lines = ReadCadAnswerLines(result, ShapeAnswerMaxBytes);
            // An answer without lines is a valid one from a user who reset at once. It adds no
            // points, and GetCadShape then returns 0 because a shape needs three.
            ok = true;
            int last = int(lines.size());
            // Blank lines at the end are dropped first; otherwise the loop below would take one
            // for an x and reject a good answer.
            while (last > 0 && lines.at(last - 1).trimmed().isEmpty())
                --last;
            // Two lines make one point, x and then y. With last = 6 the loop reads points at i =
            // 0, 2 and 4. With last = 5 the read at i = 4 finds no y, and the answer is refused.
            for (int i = 0; i < last; i += 2) {
                double x = 0, y = 0;
                if (!ShapeAnswerNumber("GetCadShape", result, lines, i, x) ||
                    !ShapeAnswerNumber("GetCadShape", result, lines, i + 1, y)) {
                    ok = false;
                    break;
                }
                aPoints.Add(y, x);
            }
        }
    }
    // Reached after success, a refused literal and an abandoned wait alike, so none of the three
    // names is left on disk.
    RemoveCadAnswerFile(marker, QStringLiteral("GetCadShape"));
    RemoveCadAnswerFile(result, QStringLiteral("GetCadShape"));
    RemoveCadAnswerFile(stem, QStringLiteral("GetCadShape"));
    return ok;
}

// The AutoLISP program of the shape: a rubber band through the points taken, the points written
// newest first, three lines each, then "nil".
QString ShapeLispProgram(const QString &aPromptLiteral, const QString &aPathLiteral)
{
    // The command takes the first point with getpoint and further ones with grread. While grread
    // reports code 5, a moving cursor, the inner loop redraws lines from the cursor through the
    // points taken and back to the cursor. Other input ends that loop: a point is put at the front
    // of Lst, anything else gives nil and ends the shape. The value of reverse is not stored, so
    // Lst is written newest first. The error handler reopens the file with "w", so a cancelled
    // command leaves just "nil", and the waiting side is released.
    const QStringList lines{
        QStringLiteral("(setq rvx_msg ") + aPromptLiteral + QLatin1Char(')'),
        QStringLiteral("(setq rvxfp ") + aPathLiteral + QLatin1Char(')'),
        QStringLiteral("(defun RVX_ERR:error (s)"),
        QStringLiteral("(setq f (open rvxfp \"w\"))"),
        QStringLiteral("(print \"nil\" f)"),
        QStringLiteral("(close f)"),
        QStringLiteral("(setq *error* rvxolderr))"),
        QStringLiteral("(defun C:RVX_GET_SHAPE (/ pt Lst gr f)"),
        QStringLiteral("(print)"),
        QStringLiteral("(setq rvxolderr *error* *error*  RVX_ERR:error)"),
        QStringLiteral("(if (setq pt (getpoint rvx_msg))"),
        QStringLiteral("(progn"),
        QStringLiteral("(setq Lst (list pt))"),
        QStringLiteral("(while"),
        QStringLiteral("(setq pt"),
        QStringLiteral("(progn"),
        QStringLiteral("(while (eq 5 (car (setq gr (grread 't 5 0))))"),
        QStringLiteral("(redraw)"),
        QStringLiteral("(mapcar"),
        QStringLiteral("(function"),
        QStringLiteral("(lambda (from to)"),
        QStringLiteral("(grdraw from to 3 1)))"),
        QStringLiteral("(cons (cadr gr) Lst)"),
        QStringLiteral("(append Lst (cdr gr))))"),
        QStringLiteral("(if (listp (cadr gr)) (cadr gr))))"),
        QStringLiteral("(setq Lst (cons pt Lst)))"),
        QStringLiteral("(redraw)"),
        QStringLiteral("(reverse Lst))"),
        QStringLiteral(")"),
        QStringLiteral("(setq gr (grread 't 5 0))"),
        QStringLiteral("(setq f (open rvxfp \"w\"))"),
        // rtos with 8 decimals: princ of a real keeps six significant digits, metres on a
        // national grid.
        QStringLiteral("(foreach & Lst (princ (rtos (car &) 2 8) f) (princ \"\\n\" f) (princ (rtos (cadr &) 2 8) f) "
                       "(princ \"\\n\" f) (princ (rtos (caddr &) 2 8) f) (princ \"\\n\" f))"),
        QStringLiteral("(print \"nil\" f)"),
        QStringLiteral("(close f)"),
        QStringLiteral("(princ))")};
    return lines.join(QLatin1Char('\r')) + QLatin1Char('\r');
}

// The AutoLISP road of the shape (12, 21).
bool ShapeLisp(const QString &aPrompt, TShapePoints &aPoints)
{
    const QString stem = CadAnswerFileStem(QStringLiteral("GetCadShape"));
    if (stem.isEmpty())
        return false;
    bool ok = false;
    QString promptLiteral, pathLiteral;
    // The leading newline puts the prompt on a command line of its own. The path gets forward
    // slashes, which AutoLISP accepts in file names, because the backslash is the escape character
    // in its strings.
    if (ShapeLispLiteral("GetCadShape", QStringLiteral("\n") + aPrompt, promptLiteral) &&
        ShapeLispLiteral("GetCadShape", QString(stem).replace(QLatin1Char('\\'), QLatin1Char('/')), pathLiteral)) {
        SendCadCommandEx(QString(), true);
        // The program only defines the command and its variables; it has to be loaded before the
        // next line can call the command.
        RunLispProgram(ShapeLispProgram(promptLiteral, pathLiteral));
        SendCadCommand(CadCommandPrefix + QStringLiteral("RVX_GET_SHAPE\r"));
        // The result of the wait is not tested, as the content decides: an answer that lacks its
        // closing "nil" is refused further down.
        WaitForFile(stem, wfsNotEmpty, aPrompt, wfoPollThenWindow, 15,
                    TranslateUserMsg(QStringLiteral("WaitForClickPoint"), QStringLiteral("Czekam na kliknięcie punktu.")));
        const QStringList lines = ReadCadAnswerLines(stem, ShapeAnswerMaxBytes);
        // AutoLISP's print puts the text in double quotes and a blank after it, so both are
        // stripped before comparing. The index must lie within the list.
        const auto isNil = [&lines](int aIndex) {
            QString line = lines.at(aIndex).trimmed();
            line.remove(QLatin1Char('"'));
            return line == QLatin1String("nil");
        };
        // Declared outside the loop because the search for the closing "nil" goes on from where
        // the points ended.
        int i = 0;
        ok = true;
        // Three lines make one point. The blank line that print writes ahead of "nil" normally
        // ends the loop; a cancelled command gives that blank line at once and so an empty but
        // valid answer.
        for (; i < lines.size(); i += 3) {
            if (lines.at(i).trimmed().isEmpty() || isNil(i))
                break;
            double x = 0, y = 0, height = 0;
            // The height is not part of the shape, but it must be a number too: a point whose
            // third line is cut off shows that the file is incomplete.
            if (!ShapeAnswerNumber("GetCadShape", stem, lines, i, x) ||
                !ShapeAnswerNumber("GetCadShape", stem, lines, i + 1, y) ||
                !ShapeAnswerNumber("GetCadShape", stem, lines, i + 2, height)) {
                ok = false;
                break;
            }
            // Points arrive newest first, so the polygon runs against the order of the clicks: A,
            // B, C come out as C, B, A.
            aPoints.Add(y, x);
        }
        // The program ends its answer with "nil": without it the file was read half written.
        bool complete = false;
        for (int j = i; ok && j < lines.size() && !complete; ++j)
            complete = isNil(j);
        if (ok && !complete) {
            ShapeLog("GetCadShape", stem + QStringLiteral(": the answer does not end with nil"));
            ok = false;
        }
    }
    RemoveCadAnswerFile(stem, QStringLiteral("GetCadShape"));
    return ok;
}

// TurboCAD: the user draws a polyline; its vertices, in world coordinates, are the shape.
bool ShapeTurboCad(TShapePoints &aPoints)
{
    try {
        QVariantList args{2, false, false, false, false, false, false};
        // OleCallOut is used where the called method writes into its arguments, which is why the
        // list is a named variable and not a temporary.
        const QVariant picked = OleCallOut(CadDocument, QStringLiteral("PickInteractive"), args);
        const QVariant vertices = OleGet(picked, QStringLiteral("Vertices"));
        const int count = OleGet(vertices, QStringLiteral("count")).toInt();
        for (int i = 0; i < count; ++i) {
            const QVariant vertex = OleCall(vertices, QStringLiteral("Item"), {i});
            // The first three entries are the view coordinates going in, the three empty ones
            // receive the world coordinates. After the call, index 3 holds world X and index 4
            // world Y.
            QVariantList world{OleGet(vertex, QStringLiteral("x")), OleGet(vertex, QStringLiteral("y")), 0.0,
                               QVariant(), QVariant(), QVariant()};
            OleCallOut(CadActiveView, QStringLiteral("ViewToWorld"), world);
            aPoints.Add(world.value(4).toDouble(), world.value(3).toDouble());
        }
        return true;
    } catch (const std::exception &aError) {
        ShapeLog("GetCadShape", QString::fromUtf8(aError.what()));
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Picks

// The point and handle of a pick; nothing picked while Handle is empty.
struct TShapePick {
    // PickCadElement presets X and Y with the caller's values, so they prove nothing by
    // themselves; Read tells whether they come from a click.
    double X = 0, Y = 0, Z = 0;
    QString Handle;
    QString ModelRef;
    // Independent of Handle: in MicroStation's automation road a click that hits no element sets
    // this while Handle stays empty.
    bool Read = false; ///< the point was read from the CAD program
};

// The AutoLISP program of the pick: the handle and the point, each written by print, or "nil".
QString ShapeLispPickProgram(const QString &aPromptLiteral, const QString &aPathLiteral)
{
    // The command asks with entsel, which returns the entity name and the picked point, or nil for
    // a miss. The handle is group 5 of the entity's data. Both the normal end and the error
    // handler write an answer, so a cancelled pick releases the waiting side as well, and both put
    // the previous *error* function back. The numbers go through rtos and are therefore printed as
    // quoted strings.
    const QStringList lines{QStringLiteral("(setq rvx_msg ") + aPromptLiteral + QLatin1Char(')'),
                            QStringLiteral("(setq rvxfp ") + aPathLiteral + QLatin1Char(')'),
                            QStringLiteral("(defun RVX_ERR:error (s / f)"),
                            QStringLiteral("(setq f (open rvxfp \"a\"))"),
                            QStringLiteral("(print \"nil\" f)"),
                            QStringLiteral("(close f)"),
                            QStringLiteral("(setq *error* rvxolderr))"),
                            QStringLiteral("(defun C:RVX_GET_ELEM (/ f e)"),
                            QStringLiteral("(setq rvxolderr *error* *error*  RVX_ERR:error)"),
                            QStringLiteral("(setq e (entsel rvx_msg))"),
                            QStringLiteral("(setq f (open rvxfp \"a\"))"),
                            QStringLiteral("(if e"),
                            QStringLiteral("(progn"),
                            QStringLiteral("(print (cdr (assoc 5 (entget (car e)))) f)"),
                            QStringLiteral("(print (rtos (car (cadr e)) 2 8) f)"),
                            QStringLiteral("(print (rtos (cadr (cadr e)) 2 8) f)"),
                            QStringLiteral("(print (rtos (caddr (cadr e)) 2 8) f)"),
                            QStringLiteral(")"),
                            QStringLiteral("(print \"nil\" f)"),
                            QStringLiteral(")"),
                            QStringLiteral("(close f)"),
                            QStringLiteral("(princ)"),
                            QStringLiteral("(setq *error* rvxolderr))")};
    return lines.join(QLatin1Char('\r')) + QLatin1Char('\r');
}

// The AutoLISP pick (12, 21 without automation). False when the wait was abandoned.
bool ShapeLispPick(const QString &aPrompt, TShapePick &aPick)
{
    const QString stem = CadAnswerFileStem(QStringLiteral("PickCadElement"));
    if (stem.isEmpty())
        return true;
    // Starts as true so that a refused literal counts as "nothing picked" and not as an abandoned
    // wait; the caller treats the two differently.
    bool waited = true;
    QString promptLiteral, pathLiteral;
    if (ShapeLispLiteral("PickCadElement", QStringLiteral("\n") + aPrompt, promptLiteral) &&
        ShapeLispLiteral("PickCadElement", QString(stem).replace(QLatin1Char('\\'), QLatin1Char('/')), pathLiteral)) {
        RunLispProgram(ShapeLispPickProgram(promptLiteral, pathLiteral));
        SendCadCommand(QStringLiteral("RVX_GET_ELEM\r"));
        // A zero result means the user gave up waiting. The answer is then not read, and
        // PickCadElement leaves the CadLastPick globals in their reset state.
        waited = WaitForFile(stem, wfsNotEmpty, aPrompt, wfoPollThenWindow, 15,
                             QStringLiteral("Czekam na kliknięcie elementu.")) != 0;
        if (waited) {
            const QStringList lines = ReadCadAnswerLines(stem, ShapePickAnswerMaxBytes);
            // print starts with a newline: the answer is on the second line.
            int first = 0;
            // For handle 2F at (100, 200, 0) the file holds a blank line, "2F" and three numbers,
            // so first is 1 and the coordinates are at indexes 2, 3 and 4. Without the blank line
            // everything moves up by one.
            if (!lines.isEmpty() && lines.at(0).isEmpty())
                first = 1;
            // value() returns an empty string when the line is missing, so an empty answer ends in
            // the "nothing picked" branch without an index error.
            QString handle = lines.value(first);
            handle.remove(QLatin1Char('"'));
            RemoveSpaces(handle);
            double x = 0, y = 0, z = 0;
            if (handle.isEmpty() || handle == QLatin1String("nil")) {
                // nothing picked
            } else if (!IsCadHandleText(handle, CadPlatform)) {
                ShapeLog("PickCadElement", QStringLiteral("%1, line %2: no handle").arg(stem).arg(first + 1));
            } else if (ShapeAnswerNumber("PickCadElement", stem, lines, first + 1, x) &&
                       ShapeAnswerNumber("PickCadElement", stem, lines, first + 2, y) &&
                       ShapeAnswerNumber("PickCadElement", stem, lines, first + 3, z)) {
                // Assigned only after the handle and all three numbers have passed, so a half
                // written answer leaves neither a handle without a point nor a point without a
                // handle.
                aPick.Handle = handle;
                aPick.X = x;
                aPick.Y = y;
                aPick.Z = z;
                aPick.Read = true;
            }
        }
    }
    RemoveCadAnswerFile(stem, QStringLiteral("PickCadElement"));
    return waited;
}

// The pick over the AutoCAD family's automation: Utility.GetEntity.
void ShapeAcadPick(const QString &aPrompt, TShapePick &aPick)
{
    try {
        // GetEntity writes the entity into the first argument and the picked point into the
        // second. Where the program works with point objects, a ready one is passed in to be
        // filled; otherwise an empty variant is enough.
        QVariantList args{QVariant(), CadIcadPointObjects ? MakeCadPointVariant(0, 0, 0) : QVariant(), aPrompt};
        // AutoCAD reports a click on empty space or a cancelled prompt as an error, so those
        // ordinary endings also arrive in the catch below.
        OleCallOut(CadUtility, QStringLiteral("GetEntity"), args);
        aPick.Handle = OleGet(args.value(0), QStringLiteral("handle")).toString();
        ReadCadPointVariant(args.value(1), aPick.X, aPick.Y, aPick.Z);
        aPick.Read = true;
    } catch (const std::exception &aError) {
        ShapeLog("PickCadElement", QString::fromUtf8(aError.what()));
        // The error may come after the handle was read, while the point is being converted.
        // Clearing it keeps a handle from being returned without its point.
        aPick.Handle.clear();
    }
}

// The pick over MicroStation's automation: the user's data point is processed again by the
// default command, which selects the element under it (the complex header for a component).
void ShapeUstnPickByAutomation(const QString &aPrompt, TShapePick &aPick)
{
    try {
        const QVariant model = OleGet(CadApplication, QStringLiteral("ActiveModelReference"));
        const QVariant queue = OleGet(CadApplication, QStringLiteral("CadInputQueue"));
        const QVariant commandState = OleGet(CadApplication, QStringLiteral("CommandState"));
        // The picked element is found by asking what is selected after the click, so an older
        // selection has to go first or it would be taken for the pick.
        OleCall(model, QStringLiteral("UnselectAllElements"));
        // Repeats until a click selects an element or the user resets. A click on empty space just
        // shows the prompt again.
        for (;;) {
            OleCall(commandState, QStringLiteral("StartDefaultCommand"));
            WaitClock().Sleep(100);
            ShapeUstnMessages(aPrompt);
            const QVariant input = OleCall(queue, QStringLiteral("GetInput"), {ShapeInputDataPoint, ShapeInputReset});
            if (OleGet(input, QStringLiteral("InputType")).toInt() != ShapeInputDataPoint)
                break;
            double x = 0, y = 0, z = 0;
            if (!ReadUstnPoint3d(OleGet(input, QStringLiteral("Point")), x, y, z))
                throw EOleError(QStringLiteral("a data point without coordinates"));
            aPick.X = x;
            aPick.Y = y;
            aPick.Z = z;
            aPick.Read = true;
            // The point is published before it is known whether an element lies under it. After a
            // miss followed by a reset, the globals hold the missed point with an empty handle.
            CadLastPickX = x;
            CadLastPickY = y;
            CadLastPickZ = z;
            // GetInput has consumed the click; sending it again lets the default command act on it
            // and select the element.
            OleCall(queue, QStringLiteral("SendLastInput"));
            const QVariant selected = OleCall(model, QStringLiteral("GetSelectedElements"));
            if (OleCall(selected, QStringLiteral("MoveNext")).toBool()) {
                const QVariant element = OleGet(selected, QStringLiteral("Current"));
                // The selection was only the means to find the element, so it is undone once the
                // element is in hand.
                OleCall(model, QStringLiteral("UnselectElement"), {element});
                GetCadEntityHandle(element, aPick.Handle);
                CadLastPickHandle = aPick.Handle;
                GetUstnElementModelRef(element, aPick.ModelRef);
                CadLastPickModelRef = aPick.ModelRef;
                break;
            }
        }
        ShapeUstnMessages(QString());
        OleCall(commandState, QStringLiteral("StartDefaultCommand"));
    } catch (const std::exception &aError) {
        ShapeLog("PickCadElement", QString::fromUtf8(aError.what()));
    }
}

// The pick macro of MicroStation. False when the wait was abandoned.
bool ShapeUstnPickByMacro(const QString &aPrompt, TShapePick &aPick)
{
    const QString stem = CadAnswerFileStem(QStringLiteral("PickCadElement"));
    if (stem.isEmpty())
        return true;
    const QString result = stem + QStringLiteral(".tmp");
    const QString marker = stem + QStringLiteral("_.tmp");
    // A copy without line breaks, because a BASIC string literal has to stay on one source line.
    QString prompt = aPrompt;
    prompt.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    QString promptText, resultText, markerText;
    bool waited = true;
    if (ShapeBasicLiteral("PickCadElement", prompt, promptText) &&
        ShapeBasicLiteral("PickCadElement", result, resultText) &&
        ShapeBasicLiteral("PickCadElement", marker, markerText)) {
        // The macro writes the result file only when a click located an element: its file
        // position, x, y, z, and 0 or a reference file number. A component is replaced by its
        // complex header. The marker is written at the end on either path, so the wait also
        // finishes when nothing was picked. A command typed during the pick is sent on to
        // MicroStation, where otherwise the default command would be started. The message setting
        // is saved first and restored after the pick.
        UstnMacroLines = QStringList{
            QStringLiteral("Sub Main"),
            QStringLiteral("Dim saveMsgs as Integer"),
            QStringLiteral("Dim elemSet as New MbeElementSet"),
            QStringLiteral("Dim elem as New MbeElement"),
            QStringLiteral("Dim filePos as Long"),
            QStringLiteral("Dim point as MbePoint"),
            QStringLiteral("Dim firstScreenPt as MbePoint"),
            QStringLiteral("Dim view as Integer"),
            QStringLiteral("Dim haveAcceptPoint as Integer"),
            QStringLiteral("Dim continueLocate as Integer"),
            QStringLiteral("Dim cmdString as String"),
            QStringLiteral("On Error resume next"),
            QStringLiteral("SaveMsgs=MbeState.messages"),
            QStringLiteral("MbeSendCommand \"NULL\""),
            QStringLiteral("If elemSet.fromSelectionSet (1) = MBE_Success Then"),
            QStringLiteral("elemSet.clear"),
            QStringLiteral("End If"),
            QStringLiteral("MbeState.messages=0"),
            QStringLiteral("MbeWritePrompt  ") + promptText,
            QStringLiteral("MbeStartLocate 0,0,0,FALSE"),
            QStringLiteral("MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput"),
            QStringLiteral("If MbeState.inputType = MBE_DataPointInput Then"),
            QStringLiteral("stat = MbeState.getInputDataPoint (point, view, firstScreenPt)"),
            QStringLiteral("MbeSendLastInput"),
            QStringLiteral("Else"),
            QStringLiteral("GoTo Lab1"),
            QStringLiteral("End If"),
            QStringLiteral("filePos = elem.fromLocate ()"),
            QStringLiteral("If filepos>=0 Then"),
            QStringLiteral("if MbeState.locateHeaderFilePos<>MbeState.locateComponentFilePos Then"),
            QStringLiteral("filePos = elem.fromFile (MbeState.locateHeaderFilePos, MbeState.locateFileNum)"),
            QStringLiteral("End If"),
            QStringLiteral("Open ") + resultText + QStringLiteral(" For Output As #1"),
            QStringLiteral("print #1,Str$(filePos)"),
            QStringLiteral("print #1,Str$(point.x)"),
            QStringLiteral("print #1,Str$(point.y)"),
            QStringLiteral("print #1,Str$(point.z)"),
            QStringLiteral("If elem.isFromActiveModel Then"),
            QStringLiteral("print #1,0"),
            QStringLiteral("Else"),
            QStringLiteral("print #1,Str$(elem.fileNum)"),
            QStringLiteral("End If"),
            QStringLiteral("Close #1"),
            QStringLiteral("elem.display MBE_NormalDraw"),
            QStringLiteral("End If"),
            QStringLiteral("Lab1:"),
            QStringLiteral("MbeState.messages   = saveMsgs"),
            QStringLiteral("MbeWriteStatus"),
            QStringLiteral("MbeWritePrompt"),
            QStringLiteral("MbeWriteCommand"),
            QStringLiteral("If MbeState.inputType = MBE_CommandInput Then"),
            QStringLiteral("If MbeState.getInputCommand (cmdString) = MBE_Success Then"),
            QStringLiteral("MbeSendCommand cmdString"),
            QStringLiteral("End If"),
            QStringLiteral("Else"),
            QStringLiteral("MbeStartDefaultCommand"),
            QStringLiteral("End If"),
            QStringLiteral("Open ") + markerText + QStringLiteral(" For Output As #1"),
            QStringLiteral("print #1, \"123\""),
            QStringLiteral("Close #1"),
            QStringLiteral("End Sub")};
        ShapeSleepBeforeMacro();
        // Zero or less means the macro was not started; waiting for its marker would then be
        // pointless, and the pick counts as abandoned.
        int ready = RunCollectedUstnMacroNoWait();
        if (ready > 0)
            ready = WaitForFile(marker, wfsNotEmpty, aPrompt, wfoPollThenWindow, 20,
                                QStringLiteral("Wskaż element, lub kliknij przerwij aby zakończyć."));
        waited = ready > 0;
        // The marker without a result file is the normal sign that the user reset or no element
        // was located, so it is not logged.
        if (waited && QFileInfo::exists(result)) {
            const QStringList lines = ReadCadAnswerLines(result, ShapePickAnswerMaxBytes);
            bool okPos = false;
            const int filePos = lines.value(0).trimmed().toInt(&okPos);
            const QString fileNum = lines.value(4).trimmed();
            bool okNum = false;
            const qint64 reference = fileNum.toLongLong(&okNum);
            double x = 0, y = 0, z = 0;
            if (!okPos || !okNum) {
                ShapeLog("PickCadElement", result + QStringLiteral(": no file position or reference number"));
            } else if (ShapeAnswerNumber("PickCadElement", result, lines, 1, x) &&
                       ShapeAnswerNumber("PickCadElement", result, lines, 2, y) &&
                       ShapeAnswerNumber("PickCadElement", result, lines, 3, z)) {
                // The macro knows the element only by its position in the file; together with the
                // reference number this is turned into the handle that the rest of the link works
                // with.
                UstnFilePosToHandle(filePos, aPick.Handle, reference);
                aPick.X = x;
                aPick.Y = y;
                aPick.Z = z;
                aPick.Read = true;
                // A number 0 gives an empty reference, meaning the active model; a number 2 gives
                // "2".
                aPick.ModelRef = reference == 0 ? QString() : fileNum;
            }
        }
    }
    RemoveCadAnswerFile(marker, QStringLiteral("PickCadElement"));
    RemoveCadAnswerFile(result, QStringLiteral("PickCadElement"));
    RemoveCadAnswerFile(stem, QStringLiteral("PickCadElement"));
    return waited;
}

} // namespace

// Returns 1 for a shape, 0 for none or a failure, and -100 for a platform without a road here. The
// outputs are emptied first, yet with 0 they may still hold points read before the failure, so use
// them only when the result is 1.
int GetCadShape(const QString &aPrompt, std::vector<double> &Ys, std::vector<double> &Xs, int &Count)
{
    EnsureCadPlatform();
    Count = 0;
    Ys.clear();
    Xs.clear();
    TShapePoints points{Ys, Xs, Count};
    bool ok = false;
    switch (CadPlatform) {
    case cadUstn7:
    case cadUstn: {
        QString prompt = aPrompt;
        prompt.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('"'), QLatin1Char(' '));
        // True when this call opened the connection. Only then is it closed below, so a caller
        // that already holds one keeps it.
        const bool opened = ConnectCad();
        ActivateCadWindow();
        // The automation road needs both the automation connection and the cadUstn platform;
        // cadUstn7 goes through the macro in either case.
        ok = CadUseOle && CadPlatform == cadUstn ? ShapeUstnByAutomation(prompt, points)
                                                 : ShapeUstnByMacro(prompt, points);
        if (opened)
            DisconnectCad();
        break;
    }
    case cadAcad:
    case cadIcad: {
        const bool opened = ConnectCad();
        ActivateCadWindow();
        ok = ShapeLisp(aPrompt, points);
        if (opened)
            DisconnectCad();
        break;
    }
    case cadRvxCad: {
        // The editor's own polygon input: Escape cancels, the right button ends the polygon.
        const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
        TCadPoint3DArray vertices;
        // Without an editor or an application object ok stays false and the result is an empty
        // shape.
        if (const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor(); editor && application) {
            editor->RaiseEditorWindow();
            ok = application->GetShape(aPrompt, vertices);
        }
        if (ok)
            for (const TCadPoint3D &vertex : vertices) {
                Ys.push_back(vertex.Y);
                Xs.push_back(vertex.X);
            }
        Count = int(Ys.size());
        break;
    }
    case cadTurboCad: {
        const bool opened = ConnectCad();
        ActivateCadWindow();
        // ShapeTurboCad works entirely through automation objects, so they are connected here when
        // ConnectCad opened nothing itself.
        if (!opened)
            ConnectCadOle();
        ok = ShapeTurboCad(points);
        if (opened)
            DisconnectCad();
        // The user ends the polyline: any count of vertices is the shape.
        Ys.resize(size_t(std::max(Count, 0)));
        Xs.resize(size_t(std::max(Count, 0)));
        // Returns before the minimum of three points is applied, so a polyline with two vertices
        // is reported with 1 here.
        return ok ? 1 : 0;
    }
    default:
        return -100;
    }
    // A negative count would become a huge number in the conversion to size_t below, so it is
    // raised to 0 first.
    Count = std::max(Count, 0);
    // Cuts off what a road no longer counts: after the clicks A, B, C, A by automation the arrays
    // hold four entries and Count is 3, so the closing point goes.
    Ys.resize(size_t(Count));
    Xs.resize(size_t(Count));
    // Two points enclose no area, so they give 0 even though Count still says 2.
    return ok && Count >= 3 ? 1 : 0;
}

// Y comes before X in the arguments. Both go in as well as out: they keep the caller's values
// unless a point was read from the CAD program, so an empty Handle is the sign that nothing was
// picked.
void PickCadElement(const QString &aPrompt, double &Y, double &X, QString &Handle)
{
    ResetCadLastPick();
    const bool opened = ConnectCad();
    TShapePick pick;
    pick.X = X;
    pick.Y = Y;
    switch (CadPlatform) {
    case cadAcad:
    case cadIcad: {
        bool waited = true;
        // When the CAD program cannot be brought to its default command, no pick is tried. The
        // wait flag stays true, so this is recorded like a pick that found nothing.
        if (StartDefaultCadCommand(false) != 1) {
            Handle.clear();
        } else {
            ActivateCadWindow();
            if (CadUseOle)
                ShapeAcadPick(aPrompt, pick);
            else
                waited = ShapeLispPick(aPrompt, pick);
            Handle = pick.Handle;
            // Decided by Read and not by Handle, so that the caller's coordinates are replaced
            // only by ones that were really clicked.
            if (pick.Read) {
                Y = pick.Y;
                X = pick.X;
            }
        }
        // An abandoned wait leaves the globals as they were reset at the top. A finished pick
        // without a hit stores an empty handle beside the coordinates in pick, which may be the
        // caller's own.
        if (waited) {
            CadLastPickHandle = Handle;
            CadLastPickX = pick.X;
            CadLastPickY = pick.Y;
            CadLastPickZ = pick.Z;
        }
        break;
    }
    case cadUstn7:
    case cadUstn: {
        Handle.clear();
        ActivateCadWindow();
        // The automation road is taken from version 8 on and writes the CadLastPick globals itself
        // while it runs. The macro road does not, so its result is copied here, and only when a
        // point was read.
        if (CadUseOle && CadProductVersion >= 8) {
            ShapeUstnPickByAutomation(aPrompt, pick);
        } else if (ShapeUstnPickByMacro(aPrompt, pick) && pick.Read) {
            CadLastPickHandle = pick.Handle;
            CadLastPickX = pick.X;
            CadLastPickY = pick.Y;
            CadLastPickZ = pick.Z;
            CadLastPickModelRef = pick.ModelRef;
        }
        Handle = pick.Handle;
        if (pick.Read) {
            Y = pick.Y;
            X = pick.X;
        }
        break;
    }
    case cadRvxCad: {
        TCadPoint3D point{};
        const std::shared_ptr<ICadModelEntity> picked = PickEditorEntity(aPrompt, point);
        Handle = picked ? picked->Get_Handle() : QString();
        // The point has a meaning only together with an entity; without one the caller's
        // coordinates and the reset globals are left alone.
        if (picked) {
            Y = point.Y;
            X = point.X;
            CadLastPickHandle = Handle;
            CadLastPickX = point.X;
            CadLastPickY = point.Y;
            CadLastPickZ = point.Z;
        }
        break;
    }
    default:
        break;
    }
    if (opened)
        DisconnectCad();
}

void PickCadEntityEx(const QString &aPrompt, double &Y, double &X, QString &Handle)
{
    PickCadElement(aPrompt, Y, X, Handle);
}

void PickCadEntity(const QString &aPrompt, QString &Handle)
{
    // The point is dropped here, but after a successful pick it can still be taken from the
    // CadLastPick globals.
    double y = 0, x = 0;
    PickCadEntityEx(aPrompt, y, x, Handle);
}
