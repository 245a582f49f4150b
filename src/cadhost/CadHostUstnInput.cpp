// MicroStation's input on the host: the running command takes the data points and resets sent to
// it (the fence, the view commands, the default command's selection), the input queue hands the
// user's input to the link, the view objects move the host's view, and the link's input and view
// macros are played as whole programs.
//
// A data point the link takes from the user (GetInput, MbeGetInput) is taken off the queue: it
// reaches the running command only when the link sends it on, so a corner passed on is counted once.
#include "CadHostObjects_p.h"
#include "CadHostUstnElements_p.h"

#include "AutomationRuntime.h"
#include "CadHostTrace.h"
#include "CadModelIntf.h"
#include "DocumentCadHost.h"
#include "InvariantNumbers.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using TCommand = TCadHostUstnState::TCommand;
using THostCell = std::shared_ptr<TDocumentCadHost *>;
using TPoint = std::array<double, 3>;

// MicroStation's input types, as GetInput takes them and InputMessage.InputType gives them.
constexpr int UstnCommandInput = 1;
// GetInput falls back to this value: whatever is neither a point nor a command the caller asked
// for is reported with it, even when the caller did not list it among its types.
constexpr int UstnResetInput = 2;
constexpr int UstnDataPointInput = 3;
// The host has one kind of typed input, so this type and the command type differ only in what the
// caller asked for. When both are asked for, GetInput answers with the command type.
constexpr int UstnKeyinInput = 4;

// Automation objects hold the shared cell and not the host itself, since a script may keep them
// longer than the host lives. Each call resolves the cell anew here, and an empty cell or a
// cleared pointer becomes an automation error instead of a dangling reference.
TDocumentCadHost &InputHost(const THostCell &aCell)
{
    if (!aCell || !*aCell)
        throw EOleError(CadHostDisconnectedMessage);
    return **aCell;
}

QString Xy(double aX, double aY)
{
    return InvariantFloatToStr(aX) + QLatin1Char(',') + InvariantFloatToStr(aY);
}

// Reads the view back from the host after a move, so the trace tells the centre and size the host
// settled on and not the values that were asked for. Call it after the move.
void TraceView(TDocumentCadHost &aHost)
{
    const TCadHostView &view = aHost.View();
    aHost.TraceEvent(QStringLiteral("view %1 centre %2 size %3")
                         .arg(view.Number)
                         .arg(Xy(view.CentreX, view.CentreY), Xy(view.Width, view.Height)));
}

// Takes a height but no width: callers that only shift the view pass the present height, and the
// zooming ones pass a scaled one.
void CentreView(TDocumentCadHost &aHost, double aX, double aY, double aHeight)
{
    aHost.SetView(aX, aY, aHeight);
    TraceView(aHost);
}

// Points taken by the command before must not count for the new one, or an old corner would
// complete a new window or fence. FenceDefined, FencePlaceMode and ZoomRatio are left as they are,
// so a caller that needs them reset does it itself.
void BeginCommand(TDocumentCadHost &aHost, TCommand aCommand)
{
    aHost.UstnState().Command = aCommand;
    aHost.UstnState().CommandPoints.clear();
}

// Changes only how the following points are judged. The command, the points collected so far and a
// defined fence stay untouched, which is why the mode can be set after the fence command has
// started.
void SetFencePlaceMode(TDocumentCadHost &aHost, int aMode)
{
    aHost.UstnState().FencePlaceMode = aMode;
    aHost.TraceEvent(QStringLiteral("fence place mode %1").arg(aMode));
}

// A data point while the fence is placed: two give a block (mode 0); in mode 1 they collect until
// one equal in x and y to the first closes the shape. A point after a defined fence begins anew.
void FenceDataPoint(TDocumentCadHost &aHost, const TPoint &aPoint)
{
    // In block mode (0,0) and (4,3) define the fence, and a third point drops it and becomes the
    // first corner of the next. In shape mode (0,0), (5,0), (5,5), (0,0) define a shape traced as
    // 3 points, because the closing repeat is not counted.
    TCadHostUstnState &state = aHost.UstnState();
    if (state.FenceDefined) {
        // Both the flag and the old points must go before the new point is stored. Otherwise the
        // list would already hold two corners and the block test for exactly two would not be met
        // again.
        state.FenceDefined = false;
        state.CommandPoints.clear();
    }
    std::vector<TPoint> &points = state.CommandPoints;
    points.push_back(aPoint);
    if (state.FencePlaceMode == 0) {
        if (points.size() == 2) {
            state.FenceDefined = true;
            aHost.TraceEvent(QStringLiteral("fence defined: block %1 %2")
                                 .arg(Xy(points[0][0], points[0][1]), Xy(points[1][0], points[1][1])));
        }
        return;
    }
    // The comparison is exact, so the closing point must carry the very same x and y as the first;
    // z is ignored. The size test keeps the first point from matching itself.
    if (points.size() > 1 && aPoint[0] == points.front()[0] && aPoint[1] == points.front()[1]) {
        state.FenceDefined = true;
        aHost.TraceEvent(QStringLiteral("fence defined: shape of %1 points").arg(points.size() - 1));
    }
}

// What a waiting command asks of the user, told by the running command.
TCadHostInputRequest RequestFor(const TDocumentCadHost &aHost)
{
    // Works out from the command and the points it already holds how the host should ask for the
    // next input. It changes nothing, and a case that sets no Use leaves the request at its
    // default apart from the prompt.
    const TCadHostUstnState &state = aHost.UstnState();
    TCadHostInputRequest request;
    request.Prompt = aHost.PromptMessage();
    switch (state.Command) {
    case TCommand::Default:
        request.Use = TCadHostInputRequest::TUse::Entity;
        break;
    case TCommand::PlaceFence:
        // A shape hands over all points so far, none at the start. A block needs the corner
        // request only between its first and second point; before the first, or once the fence is
        // defined, the default request stands.
        if (state.FencePlaceMode != 0) {
            request.Use = TCadHostInputRequest::TUse::Shape;
            request.Taken = state.CommandPoints;
        } else if (state.CommandPoints.size() == 1 && !state.FenceDefined) {
            request.Use = TCadHostInputRequest::TUse::Corner;
            request.Taken = state.CommandPoints;
        }
        break;
    case TCommand::WindowArea:
        // The list holds at most one point for this command, since the second corner empties it
        // again. One stored point therefore means that the opposite corner is due.
        if (state.CommandPoints.size() == 1) {
            request.Use = TCadHostInputRequest::TUse::Corner;
            request.Taken = state.CommandPoints;
        }
        break;
    default:
        break;
    }
    return request;
}

// The user's next input for a macro or the input queue; a data point is kept for SendLastInput.
TCadHostInput TakeInput(TDocumentCadHost &aHost, const TCadHostInputRequest &aRequest)
{
    // Asks the host and returns the answer unchanged. Only a point overwrites the remembered one,
    // so a reset or a typed command leaves the earlier point available to SendLastInput. The view
    // of the point is not remembered.
    const TCadHostInput input = aHost.NextInput(aRequest);
    if (input.Kind == TCadHostInput::TKind::Point) {
        TCadHostUstnState &state = aHost.UstnState();
        state.HasLastPoint = true;
        state.LastPoint = {input.X, input.Y, input.Z};
        state.LastHandle = input.Handle;
    }
    return input;
}

// The model-space handle (as the drawing writes it) of the entity under a click; empty for none.
QString EntityUnder(const TDocumentCadHost &aHost, const QString &aHandle)
{
    // The handle is looked up again in the drawing, so one that no longer leads to an entity gives
    // an empty string just as an empty click does. Callers need to test only for empty.
    if (aHandle.isEmpty())
        return QString();
    const std::shared_ptr<ICadModelEntity> entity = aHost.EntityByHandle(aHandle);
    return entity ? entity->Get_Handle() : QString();
}

// ---------------------------------------------------------------------------------------------
// View objects

class TUstnViewObject : public TCadHostObject
{
public:
    TUstnViewObject(const THostCell &aCell, int aNumber)
        : TCadHostObject(aCell, QStringLiteral("View[%1]").arg(aNumber)), Number(aNumber)
    {
    }
    // Lets ViewArg turn a view object passed as an argument back into its number. It is fixed at
    // creation and does not follow the host's view number.
    const int Number;
};

// The host shows one view: every view object reads and moves it.
std::shared_ptr<TUstnViewObject> ViewObject(const THostCell &aCell, int aNumber)
{
    // Builds a new object on each call, so two requests for the same view give different objects
    // with the same effect. The accessors capture the cell by value and look the host up at each
    // use, so they read the present view and fail with an error once the host is gone.
    auto view = std::make_shared<TUstnViewObject>(aCell, aNumber);
    view->Property(QStringLiteral("Index"), [aNumber] { return QVariant(aNumber); })
        .Property(
            QStringLiteral("Center"),
            [aCell] {
                const TCadHostView &v = InputHost(aCell).View();
                return QVariant(CadHostUstnPoint3d(v.CentreX, v.CentreY, 0));
            },
            [aCell](const QVariant &aValue) {
                TDocumentCadHost &host = InputHost(aCell);
                const TPoint centre = CadHostUstnPointValue(aValue, "Center");
                // Only the centre moves: the present height is passed back in and the z of the
                // given point is dropped. The getter reports z as 0 for the same reason, the view
                // being flat.
                CentreView(host, centre[0], centre[1], host.View().Height);
            })
        .Property(
            QStringLiteral("Extents"),
            [aCell] {
                const TCadHostView &v = InputHost(aCell).View();
                return QVariant(CadHostUstnPoint3d(v.Width, v.Height, 0));
            },
            [aCell](const QVariant &aValue) {
                TDocumentCadHost &host = InputHost(aCell);
                const TPoint extents = CadHostUstnPointValue(aValue, "Extents");
                // One extent may be 0 as long as the other is above 0, and neither may be
                // negative: (100, 0) passes, (0, 0) and (100, -1) are refused before the view is
                // touched.
                if (!(extents[0] > 0 || extents[1] > 0) || extents[0] < 0 || extents[1] < 0)
                    throw EOleError(QStringLiteral("Extents: the view needs a size above 0"));
                const double x = host.View().CentreX;
                const double y = host.View().CentreY;
                // The extents are laid half to each side of the present centre. With the centre at
                // (50, 50) and extents of 20 by 10 the host is asked to show (40, 45) to (60, 55).
                host.ZoomViewTo(x - extents[0] / 2, y - extents[1] / 2, x + extents[0] / 2, y + extents[1] / 2);
                TraceView(host);
            })
        // The point becomes the view's centre, its height the height times the factor (2 shows
        // twice as much).
        .Method(QStringLiteral("ZoomAboutPoint"),
                [aCell](QVariantList &aArgs) {
                    TDocumentCadHost &host = InputHost(aCell);
                    if (aArgs.size() < 2)
                        throw EOleError(QStringLiteral("ZoomAboutPoint: a point and a factor are needed"));
                    const TPoint point = CadHostUstnPointValue(aArgs.at(0), "ZoomAboutPoint");
                    bool ok = false;
                    // Text is refused even if it reads as a number: the conversion is not called
                    // for a string, so ok stays false and the check below throws.
                    const double factor = aArgs.at(1).typeId() == QMetaType::QString ? 0.0 : aArgs.at(1).toDouble(&ok);
                    // Written as a negated comparison so that a factor that is not a number fails
                    // too, since it is not above 0. Infinity passes that comparison and needs the
                    // test of its own.
                    if (!ok || !(factor > 0) || !std::isfinite(factor))
                        throw EOleError(QStringLiteral("ZoomAboutPoint: the factor must be a number above 0"));
                    // A view 100 high becomes 200 high with the factor 2 and 50 high with 0.5.
                    // This runs the opposite way to ZoomRatio of the zoom command, which divides
                    // the height.
                    CentreView(host, point[0], point[1], host.View().Height * factor);
                    return QVariant();
                })
        .Method(QStringLiteral("Redraw"), [](QVariantList &) { return QVariant(); });
    return view;
}

// The view an argument names: a number or a view object; 1 when none is given.
int ViewArg(const QVariantList &aArgs, int aIndex)
{
    // An argument that was passed but left empty counts like a missing one.
    if (aIndex >= aArgs.size() || !aArgs.at(aIndex).isValid())
        return 1;
    const QVariant &value = aArgs.at(aIndex);
    if (VarIsOleObject(value)) {
        // A view object is recognised by its C++ type. Any other automation object raises an error
        // and does not fall through to the number conversion.
        if (const auto view = std::dynamic_pointer_cast<TUstnViewObject>(OleObject(value)))
            return view->Number;
        throw EOleError(QStringLiteral("SendDataPoint: argument 2 is no view"));
    }
    bool ok = false;
    // As with the zoom factor, a string is not converted, so the text "2" is refused. Numbers
    // outside 1 to 8 are refused as well, 8 being the highest view number the key-ins here accept.
    const int number = value.typeId() == QMetaType::QString ? 0 : value.toInt(&ok);
    if (!ok || number < 1 || number > 8)
        throw EOleError(QStringLiteral("SendDataPoint: no view %1").arg(value.toString()));
    return number;
}

// ---------------------------------------------------------------------------------------------
// The link's macros as whole programs

// Lines of a program: blanks and case aside; {S} stands for a BASIC string literal, {N} for a number.
std::vector<QRegularExpression> CompileProgram(std::initializer_list<const char *> aLines)
{
    // The tables below are written as plain character literals; this turns them into the string
    // list that the shared compiler takes.
    QStringList lines;
    for (const char *line : aLines)
        lines << QString::fromLatin1(line);
    return CadHostUstnCompileMacro(lines);
}

std::optional<QStringList> MatchProgram(const std::vector<QRegularExpression> &aProgram, const QStringList &aLines)
{
    return CadHostUstnMatchMacro(aProgram, aLines);
}

QString BasicText(const QString &aLiteral)
{
    return CadHostUstnBasicText(aLiteral);
}

const std::vector<QRegularExpression> &PointMacro()
{
    // Compiled on the first call and kept. The five captures come in line order: prompt, marker
    // file, point file, marker file, marker file. Adding or removing a placeholder shifts these
    // positions, and the code that reads them by number must follow.
    static const std::vector<QRegularExpression> program = CompileProgram({
        "Sub main", "Dim Point as MbePoint", "Dim stat as Integer", "MbeWritePrompt {S}",
        "MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput", "MbeWriteStatus \"\"",
        "if MbeState.InputType = MBE_ResetInput Then", "Open {S} For Output As #1", "print #1, \"break\"", "Close #1",
        "MbeStartDefaultCommand", "goto lab1", "Else", "If MbeState.InputType = MBE_DataPointInput Then",
        "stat = MbeState.getInputDataPoint(Point)", "Open {S} For Output As #1", "print #1, point.y",
        "print #1, point.x", "print #1, point.z", "Close #1", "Open {S} For Output As #1", "print #1, \"ok\"",
        "Close #1", "Else", "Open {S} For Output As #1", "print #1, \"break\"", "Close #1", "End If", "End If",
        "MbeStartDefaultCommand", "lab1:", "End Sub"});
    return program;
}

const std::vector<QRegularExpression> &RectangleMacro()
{
    // Captures in line order: the point file, the prompt, the marker file. The place mode 0 is
    // part of the fixed text, and it is the main thing to keep in step with the mode that
    // PlayRectangleMacro passes to StartFence.
    static const std::vector<QRegularExpression> program = CompileProgram({
        "Sub main", "Dim Point as MbePoint", "Dim view%", "Dim x0,y0 as Double",
        "MbeSendCommand \"PLACE FENCE ICON \"",
        "MbeSetAppVariable \"\", \"tcb->msToolSettings.fence.placeMode\", 0& ",
        "MbeSetAppVariable \"\", \"msToolSettings.fence.placeMode\", 0& ", " point.x=0", " point.y=0",
        "     MbeSendDataPoint point, 1%", " point.x=1", " point.y=1", "     MbeSendDataPoint point, 1%",
        " MbeSendReset", "MbeSendCommand \"PLACE FENCE ICON \"",
        "MbeSetAppVariable \"\", \"tcb->msToolSettings.fence.placeMode\", 0& ",
        "MbeSetAppVariable \"\", \"msToolSettings.fence.placeMode\", 0& ", "Open {S} For Output As #1",
        "MbeWritePrompt  {S}", " MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput",
        " If MbeState.inputType = MBE_DataPointInput Then",
        "  If MbeState.getInputDataPoint(Point, view) = MBE_Success Then", "   MbeSendDataPoint point, 1%",
        "   print #1, point.x", "   print #1, point.y",
        "   MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput",
        "   If MbeState.inputType = MBE_DataPointInput Then",
        "    If MbeState.getInputDataPoint(Point, view) = MBE_Success Then", "     MbeSendDataPoint point, 1%",
        "     print #1, point.x", "     print #1, point.y", "    End If", "   End If", "  End If", " End If",
        " Close #1", " MbeSendCommand \"PLACE FENCE ICON \"", " MbeSendReset", " MbeStartDefaultCommand",
        " Open {S} For Output As #2", " print #2, \"123\"", " Close #2", "End Sub"});
    return program;
}

const std::vector<QRegularExpression> &ShapeMacro()
{
    // Captures the result file and then the marker file. The program writes no prompt, so there is
    // none to capture. The long loop condition must match as one line, since lines are compared
    // one to one.
    static const std::vector<QRegularExpression> program = CompileProgram({
        "Sub main", "Dim Point as MbePoint", "Dim p2 as MbePoint", "Dim view%", "Dim x0,y0 as Double",
        "Dim stop1 as Integer", "stop1 = 0", "MbeSendCommand \"PLACE FENCE ICON \"",
        "MbeSetAppVariable \"\", \"tcb->msToolSettings.fence.placeMode\", 1& ",
        "MbeSetAppVariable \"\", \"msToolSettings.fence.placeMode\", 1& ", " point.x=0", " point.y=0",
        "     MbeSendDataPoint point, 1%", " point.x=1", " point.y=1", "     MbeSendDataPoint point, 1%",
        " MbeSendReset", "MbeSendCommand \"PLACE FENCE ICON \"",
        "MbeSetAppVariable \"\", \"tcb->msToolSettings.fence.placeMode\", 1& ",
        "MbeSetAppVariable \"\", \"msToolSettings.fence.placeMode\", 1& ", "i=0", "Open {S} For Output As #1", "do",
        " MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput",
        " If MbeState.inputType = MBE_DataPointInput Then",
        "   If MbeState.getInputDataPoint(Point, view) = MBE_Success Then", "     MbeSendDataPoint point, 1%",
        "     print #1, point.x", "     print #1, point.y", "     If i=0 Then", "       p2.x=point.x",
        "       p2.y=point.y", "     End If", "     i=i+1", "   Else", "     stop1=1", "   End If", " End If",
        "Loop until (stop1=1) or (MbeState.inputType <> MBE_DataPointInput)or((p2.y=point.y)and(p2.x=point.x)and(i>1))",
        " Close #1", " MbeSendCommand \"CLOSE\"", " MbeSendCommand \"PLACE FENCE ICON \"", " MbeSendReset",
        " MbeStartDefaultCommand", " Open {S} For Output As #1", " print #1, \"123\"", " Close #1", "End Sub"});
    return program;
}

const std::vector<QRegularExpression> &PickMacro()
{
    // Captures the prompt, the result file and the marker file. Blank lines are left out of these
    // tables because the caller removes them from the incoming program before comparing.
    static const std::vector<QRegularExpression> program = CompileProgram({
        "Sub Main", "Dim saveMsgs as Integer", "Dim elemSet as New MbeElementSet", "Dim elem as New MbeElement",
        "Dim filePos as Long", "Dim point as MbePoint", "Dim firstScreenPt as MbePoint", "Dim view as Integer",
        "Dim haveAcceptPoint as Integer", "Dim continueLocate as Integer", "Dim cmdString as String",
        "On Error resume next", "SaveMsgs=MbeState.messages", "MbeSendCommand \"NULL\"",
        "If elemSet.fromSelectionSet (1) = MBE_Success Then", "elemSet.clear", "End If", "MbeState.messages=0",
        "MbeWritePrompt  {S}", "MbeStartLocate 0,0,0,FALSE",
        "MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput",
        "If MbeState.inputType = MBE_DataPointInput Then",
        "stat = MbeState.getInputDataPoint (point, view, firstScreenPt)", "MbeSendLastInput", "Else", "GoTo Lab1",
        "End If", "filePos = elem.fromLocate ()", "If filepos>=0 Then",
        "if MbeState.locateHeaderFilePos<>MbeState.locateComponentFilePos Then",
        "filePos = elem.fromFile (MbeState.locateHeaderFilePos, MbeState.locateFileNum)", "End If",
        "Open {S} For Output As #1", "print #1,Str$(filePos)", "print #1,Str$(point.x)", "print #1,Str$(point.y)",
        "print #1,Str$(point.z)", "If elem.isFromActiveModel Then", "print #1,0", "Else",
        "print #1,Str$(elem.fileNum)", "End If", "Close #1", "elem.display MBE_NormalDraw", "End If", "Lab1:",
        "MbeState.messages   = saveMsgs", "MbeWriteStatus", "MbeWritePrompt", "MbeWriteCommand",
        "If MbeState.inputType = MBE_CommandInput Then", "If MbeState.getInputCommand (cmdString) = MBE_Success Then",
        "MbeSendCommand cmdString", "End If", "Else", "MbeStartDefaultCommand", "End If",
        "Open {S} For Output As #1", "print #1, \"123\"", "Close #1", "End Sub"});
    return program;
}

const std::vector<QRegularExpression> &ZoomCentreMacro()
{
    // The three captures are x, y and z without the trailing # that marks a BASIC double. The two
    // zoom ratios, 1 and 2, are fixed text, so a program with other ratios does not match.
    static const std::vector<QRegularExpression> program = CompileProgram({
        "Sub main", "Dim Point As MbePoint", "MbeSendCommand \"ZOOM IN EXTENDED 1\"",
        "MbeSetAppVariable \"VIEWCTRL\", \"dialogInfo.p.zoomRatio\", 1#", "Point.x = {N}#", "Point.y = {N}#",
        "Point.z = {N}#", "MbeSendDataPoint Point, 1%", "MbeSetAppVariable \"VIEWCTRL\", \"dialogInfo.p.zoomRatio\", 2#",
        "MbeStartDefaultCommand", "End Sub"});
    return program;
}

const std::vector<QRegularExpression> &PanMacro()
{
    // Captures the prompt, the key-in, then x, y and z. The key-in is an open placeholder, so this
    // pattern fits any command followed by one data point, and the caller has to check the command
    // before it plays anything.
    static const std::vector<QRegularExpression> program = CompileProgram({
        "Sub main", "Dim Point As MbePoint", "MbeWritePrompt  {S}", "MbeSendCommand {S}", "Point.x = {N}#",
        "Point.y = {N}#", "Point.z = {N}#", "MbeSendDataPoint Point, 1%", "End Sub"});
    return program;
}

// Print #N, a number: the number as BASIC writes it and the line end.
QString PrintNumber(double aValue)
{
    return CadHostUstnBasicNumber(aValue) + QStringLiteral("\r\n");
}

void WriteMacroFile(TDocumentCadHost &aHost, const QString &aLiteral, const QString &aText)
{
    // The file name arrives as the quoted BASIC literal that was captured, and is unquoted only
    // here. Passing a name already stripped of its quotes would cost it its first and last
    // character.
    aHost.WriteAnswerFile(BasicText(aLiteral), TDocumentCadHost::EncodeFileText(aText), false);
}

bool IsPoint(const TCadHostInput &aInput)
{
    return aInput.Kind == TCadHostInput::TKind::Point;
}

// "PLACE FENCE ICON " and the place mode set twice, as the macros start the fence.
void StartFence(TDocumentCadHost &aHost, const std::function<void(const QString &)> &aKeyin, int aMode)
{
    // The fence command is started first and the mode set afterwards, in the order of the macro's
    // lines. Each setting is carried out, so the trace shows the mode twice per start.
    aKeyin(QStringLiteral("PLACE FENCE ICON "));
    SetFencePlaceMode(aHost, aMode);
    SetFencePlaceMode(aHost, aMode);
}

// The data points at (0, 0) and (1, 1) and the reset the macros send before they start the fence
// again.
void ClearFence(TDocumentCadHost &aHost)
{
    // Needs the fence command to be running, or the points go to another command. In block mode
    // the two points define a fence, in shape mode they leave an open one; the reset drops either.
    CadHostUstnDataPoint(aHost, 0, 0, 0);
    CadHostUstnDataPoint(aHost, 1, 1, 0);
    CadHostUstnReset(aHost);
}

void PlayPointMacro(TDocumentCadHost &aHost, const QStringList &aCaptures)
{
    // Prompt, marker, point file, marker, marker.
    const QString &marker = aCaptures.at(1);
    aHost.TraceEvent(QStringLiteral("BASIC point input"));
    aHost.SetPromptMessage(BasicText(aCaptures.at(0)));
    // The prompt must be set before this line, because the request copies it from the host. The
    // point is only written to the file here and is not sent to the running command.
    const TCadHostInput input = TakeInput(aHost, {TCadHostInputRequest::TUse::Point, aHost.PromptMessage(), {}});
    aHost.UstnState().Status.clear();
    if (IsPoint(input)) {
        // The order is y, x, z, as the program prints it: a click at (10, 20, 0) gives the lines
        // for 20, 10 and 0. The marker follows afterwards, so when it says ok the point file is
        // already written.
        WriteMacroFile(aHost, aCaptures.at(2), PrintNumber(input.Y) + PrintNumber(input.X) + PrintNumber(input.Z));
        WriteMacroFile(aHost, marker, QStringLiteral("ok\r\n"));
    } else
        WriteMacroFile(aHost, marker, QStringLiteral("break\r\n"));
    // Started once on either path. In the program the reset branch starts it and jumps over the
    // second start, while the other branches reach only the second.
    CadHostUstnStartDefaultCommand(aHost);
}

void PlayRectangleMacro(TDocumentCadHost &aHost, const QStringList &aCaptures,
                        const std::function<void(const QString &)> &aKeyin)
{
    // Point file, prompt, marker.
    aHost.TraceEvent(QStringLiteral("BASIC rectangle input"));
    // The fence is started, emptied by two dummy points and a reset, and started again. The user's
    // first corner therefore meets a fence command without leftover points.
    StartFence(aHost, aKeyin, 0);
    ClearFence(aHost);
    StartFence(aHost, aKeyin, 0);
    aHost.SetPromptMessage(BasicText(aCaptures.at(1)));
    QString text;
    const TCadHostInput first = TakeInput(aHost, {TCadHostInputRequest::TUse::Point, aHost.PromptMessage(), {}});
    if (IsPoint(first)) {
        // TakeInput took the corner off the queue, so it has to be sent on for the fence to grow.
        // It happens before the second request, which goes out while the fence already holds the
        // first corner.
        CadHostUstnDataPoint(aHost, first.X, first.Y, first.Z);
        text += PrintNumber(first.X) + PrintNumber(first.Y);
        // The first corner goes along as already taken, so that the host can ask for the opposite
        // one. A reset or a command here leaves just the first corner in the text.
        const TCadHostInput second = TakeInput(
            aHost, {TCadHostInputRequest::TUse::Corner, aHost.PromptMessage(), {{first.X, first.Y, first.Z}}});
        if (IsPoint(second)) {
            CadHostUstnDataPoint(aHost, second.X, second.Y, second.Z);
            text += PrintNumber(second.X) + PrintNumber(second.Y);
        }
    }
    // Written in every case: four lines for two corners, two lines for one, an empty file when the
    // user gave none. The reader tells a cancelled input by the missing lines.
    WriteMacroFile(aHost, aCaptures.at(0), text);
    // The fence command is started afresh and reset, which lets go of the fence just drawn. The
    // corners live on only in the file.
    aKeyin(QStringLiteral("PLACE FENCE ICON "));
    CadHostUstnReset(aHost);
    CadHostUstnStartDefaultCommand(aHost);
    // Comes last, after the points are written and the default command is running, so the marker's
    // presence means that the whole macro has been played.
    WriteMacroFile(aHost, aCaptures.at(2), QStringLiteral("123\r\n"));
}

void PlayShapeMacro(TDocumentCadHost &aHost, const QStringList &aCaptures,
                    const std::function<void(const QString &)> &aKeyin)
{
    // Result file, marker.
    aHost.TraceEvent(QStringLiteral("BASIC shape input"));
    StartFence(aHost, aKeyin, 1);
    ClearFence(aHost);
    StartFence(aHost, aKeyin, 1);
    QString text;
    std::vector<TPoint> taken;
    // Each turn asks for one more point and passes on those taken so far. The loop ends at the
    // first input that is not a point or at a return to the first point; either way what was
    // collected is written.
    for (;;) {
        const TCadHostInput input = TakeInput(aHost, {TCadHostInputRequest::TUse::Shape, aHost.PromptMessage(), taken});
        if (!IsPoint(input))
            break;
        // Sent before the closing test, so the fence command sees the closing click too and
        // defines the shape itself. For (0,0), (5,0), (5,5), (0,0) the file gets eight numbers, x
        // before y.
        CadHostUstnDataPoint(aHost, input.X, input.Y, input.Z);
        text += PrintNumber(input.X) + PrintNumber(input.Y);
        taken.push_back({input.X, input.Y, input.Z});
        // The click on the first point again closes the shape; it is written too.
        if (taken.size() > 1 && input.X == taken.front()[0] && input.Y == taken.front()[1])
            break;
    }
    WriteMacroFile(aHost, aCaptures.at(0), text);
    // Matters when the user ended with a reset after three or more points, as the shape is then
    // still open. After a closing click the fence is already defined and the key-in finds nothing
    // to close.
    aKeyin(QStringLiteral("CLOSE"));
    aKeyin(QStringLiteral("PLACE FENCE ICON "));
    CadHostUstnReset(aHost);
    CadHostUstnStartDefaultCommand(aHost);
    WriteMacroFile(aHost, aCaptures.at(1), QStringLiteral("123\r\n"));
}

void PlayPickMacro(TDocumentCadHost &aHost, const QStringList &aCaptures,
                   const std::function<void(const QString &)> &aKeyin)
{
    // Prompt, result file, marker.
    aHost.TraceEvent(QStringLiteral("BASIC element pick"));
    aKeyin(QStringLiteral("NULL"));
    // The trace line appears only if something was selected. The old selection has to go before
    // the user is asked, as in the program, which empties its selection set before the locate.
    if (!aHost.PickFirstSelection().isEmpty()) {
        aHost.SetPickFirstSelection({});
        aHost.TraceEvent(QStringLiteral("selection cleared"));
    }
    aHost.SetPromptMessage(BasicText(aCaptures.at(0)));
    const TCadHostInput input = TakeInput(aHost, {TCadHostInputRequest::TUse::Entity, aHost.PromptMessage(), {}});
    if (IsPoint(input)) {
        // The locate takes the element under the click; a component is reported as its complex
        // header, which is what the click names.
        const QString handle = EntityUnder(aHost, input.Handle);
        // -1 stands for no element under the click, and a negative position from the lookup is
        // treated alike. In that case no result file is written, while the marker still is.
        const int position = handle.isEmpty() ? -1 : CadHostUstnFilePosition(aHost, handle);
        if (position >= 0) {
            aHost.TraceEvent(QStringLiteral("element located ") + handle);
            // Five lines: position, x, y, z and a final 0, which the program prints for an element
            // of the active model.
            WriteMacroFile(aHost, aCaptures.at(1),
                           PrintNumber(position) + PrintNumber(input.X) + PrintNumber(input.Y) +
                               PrintNumber(input.Z) + PrintNumber(0));
        } else
            aHost.TraceEvent(QStringLiteral("no element located"));
    }
    // Runs after the result is written, and needs the input itself: a command typed instead of a
    // click is carried out here, where a click or a reset leads to the default command.
    CadHostUstnEndLocateMacro(aHost, input, aKeyin);
    WriteMacroFile(aHost, aCaptures.at(2), QStringLiteral("123\r\n"));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The running command

void CadHostUstnDataPoint(TDocumentCadHost &aHost, double aX, double aY, double aZ, int aView)
{
    // Entry for every data point sent to MicroStation's side, by a script or a played macro. The
    // point is recorded and traced first, then offered to the text and tag handlers, and only if
    // neither takes it does the running command get it.
    TCadHostUstnState &state = aHost.UstnState();
    state.DataPoints.push_back({aX, aY, aZ});
    QString event = QStringLiteral("data point %1,%2").arg(Xy(aX, aY), InvariantFloatToStr(aZ));
    if (aView != 1)
        event += QStringLiteral(" view %1").arg(aView);
    aHost.TraceEvent(event);
    // True means the handler used the point up. It must not reach the tags or the command as well,
    // or one click would count twice.
    if (CadHostDrawTextsDataPoint(aHost, aX, aY, aZ))
        return;
    if (CadHostUstnTagsDataPoint(aHost, aX, aY, aZ)) return;
    switch (state.Command) {
    case TCommand::PlaceFence:
        FenceDataPoint(aHost, {aX, aY, aZ});
        break;
    case TCommand::PanView:
        // The command keeps running, so each further data point centres the view again.
        CentreView(aHost, aX, aY, aHost.View().Height);
        break;
    case TCommand::ZoomIn:
        // The ratio divides the height: 100 becomes 50 with the ratio 2 and stays 100 with 1. A
        // ratio of 0 or below counts as 1, which avoids a division by zero or a negative height.
        CentreView(aHost, aX, aY, aHost.View().Height / (state.ZoomRatio > 0 ? state.ZoomRatio : 1.0));
        break;
    case TCommand::WindowArea:
        // The first corner is only stored, and the view moves with the second. Since the list is
        // emptied then, a third point starts another window without a new key-in.
        if (state.CommandPoints.empty()) {
            state.CommandPoints.push_back({aX, aY, aZ});
            break;
        }
        {
            // Copied, not referenced: the list is cleared on the next line and a reference into it
            // would no longer be valid.
            const TPoint first = state.CommandPoints.front();
            state.CommandPoints.clear();
            // A window without size would show nothing: the view stays.
            if (first[0] == aX && first[1] == aY) {
                aHost.TraceEvent(QStringLiteral("window area: no size"));
                break;
            }
            aHost.ZoomViewTo(first[0], first[1], aX, aY);
            TraceView(aHost);
        }
        break;
    // Nothing beyond the record and the trace. Under the default command an element is selected
    // through SendLastInput, which knows the clicked handle; a bare data point does not.
    case TCommand::Default:
    case TCommand::None:
        break;
    }
}

void CadHostUstnReset(TDocumentCadHost &aHost)
{
    TCadHostUstnState &state = aHost.UstnState();
    aHost.TraceEvent(QStringLiteral("reset"));
    // Tested before the state is cleared, because afterwards there would be no telling whether a
    // fence was there to abandon.
    if (state.Command == TCommand::PlaceFence && (state.FenceDefined || !state.CommandPoints.empty()))
        aHost.TraceEvent(QStringLiteral("fence abandoned"));
    // A reset takes away a defined fence only while the fence command is running. The command
    // itself stays active, so the next point starts a new fence; a window loses its first corner
    // in the same way.
    if (state.Command == TCommand::PlaceFence)
        state.FenceDefined = false;
    state.CommandPoints.clear();
}

void CadHostUstnStartDefaultCommand(TDocumentCadHost &aHost)
{
    // FenceDefined is not touched, so a fence placed before survives the change to the default
    // command and still shows as defined, although its points are dropped.
    BeginCommand(aHost, TCommand::Default);
    aHost.TraceEvent(QStringLiteral("default command"));
}

bool RunCadHostUstnInputKeyin(TDocumentCadHost &aHost, const QString &aKeyin)
{
    using QRE = QRegularExpression;
    // The patterns below are built once and kept. They are anchored at both ends, so a key-in with
    // anything extra is not taken here and the function returns false, with nothing changed.
    const auto options = QRE::CaseInsensitiveOption;
    static const QRE noCommand(QStringLiteral("^nocommand$"), options);
    static const QRE placeFence(QStringLiteral("^place\\s+fence\\s+icon$"), options);
    static const QRE noEcho(QStringLiteral("^noecho$"), options);
    static const QRE echo(QStringLiteral("^echo$"), options);
    static const QRE closeFence(QStringLiteral("^close$"), options);
    static const QRE panView(QStringLiteral("^pan\\s+view\\s+([1-8])$"), options);
    static const QRE windowArea(QStringLiteral("^window\\s+area\\s+extended$"), options);
    static const QRE zoomIn(QStringLiteral("^zoom\\s+in\\s+extended\\s+([1-8])$"), options);
    static const QRE reset(QStringLiteral("^reset$"), options);
    // The macros send "PLACE FENCE ICON " with a trailing blank, which the anchored pattern would
    // not accept without the trimming.
    const QString keyin = aKeyin.trimmed();
    TCadHostUstnState &state = aHost.UstnState();
    if (noCommand.match(keyin).hasMatch()) {
        BeginCommand(aHost, TCommand::None);
        aHost.TraceEvent(QStringLiteral("no command"));
        return true;
    }
    if (placeFence.match(keyin).hasMatch()) {
        BeginCommand(aHost, TCommand::PlaceFence);
        // BeginCommand leaves this flag alone, so it is cleared here. The place mode is kept from
        // earlier, and a caller that needs a certain mode sets it after this key-in.
        state.FenceDefined = false;
        aHost.TraceEvent(QStringLiteral("fence placement"));
        return true;
    }
    if (noEcho.match(keyin).hasMatch() || echo.match(keyin).hasMatch()) {
        // Either word lands here, and matching the second pattern again tells which: on for echo,
        // off for noecho.
        state.Echo = echo.match(keyin).hasMatch();
        aHost.TraceEvent(state.Echo ? QStringLiteral("echo on") : QStringLiteral("echo off"));
        return true;
    }
    // Key-in and click close differently: here (0,0), (5,0), (5,5) is enough, and the first point
    // is not added again. With nothing to close the key-in still counts as handled and returns
    // true.
    if (closeFence.match(keyin).hasMatch()) {
        // Closes a shape fence being placed; a shape needs three points.
        if (state.Command == TCommand::PlaceFence && state.FencePlaceMode != 0 && !state.FenceDefined &&
            state.CommandPoints.size() >= 3) {
            state.FenceDefined = true;
            aHost.TraceEvent(QStringLiteral("fence closed: shape of %1 points").arg(state.CommandPoints.size()));
        } else
            aHost.TraceEvent(QStringLiteral("close: nothing to close"));
        return true;
    }
    // The view number must be 1 to 8 but is only traced, because the host has one view and the
    // following data point moves that one.
    if (const QRegularExpressionMatch m = panView.match(keyin); m.hasMatch()) {
        BeginCommand(aHost, TCommand::PanView);
        aHost.TraceEvent(QStringLiteral("pan view ") + m.captured(1));
        return true;
    }
    if (windowArea.match(keyin).hasMatch()) {
        BeginCommand(aHost, TCommand::WindowArea);
        aHost.TraceEvent(QStringLiteral("window area"));
        return true;
    }
    if (const QRegularExpressionMatch m = zoomIn.match(keyin); m.hasMatch()) {
        // The key-in carries no factor; the data point that follows uses the ZoomRatio held in the
        // state at that moment.
        BeginCommand(aHost, TCommand::ZoomIn);
        aHost.TraceEvent(QStringLiteral("zoom in view ") + m.captured(1));
        return true;
    }
    if (reset.match(keyin).hasMatch()) {
        CadHostUstnReset(aHost);
        return true;
    }
    return false;
}

bool RunCadHostUstnInputMacro(TDocumentCadHost &aHost, const QStringList &aLines,
                              const std::function<void(const QString &)> &aKeyin)
{
    // The patterns allow blanks between characters but not before the first or after the last, so
    // each line is trimmed. Empty lines are dropped because the match counts lines.
    QStringList lines;
    for (const QString &line : aLines)
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    // The programs are tried in turn, and each must match as a whole. False means that none was
    // recognised and nothing was played, so the caller can try something else.
    if (const std::optional<QStringList> c = MatchProgram(PointMacro(), lines)) {
        // One marker file throughout, or it is some other program.
        if (BasicText(c->at(1)) != BasicText(c->at(3)) || BasicText(c->at(1)) != BasicText(c->at(4)))
            return false;
        PlayPointMacro(aHost, *c);
        return true;
    }
    if (const std::optional<QStringList> c = MatchProgram(RectangleMacro(), lines)) {
        PlayRectangleMacro(aHost, *c, aKeyin);
        return true;
    }
    if (const std::optional<QStringList> c = MatchProgram(ShapeMacro(), lines)) {
        PlayShapeMacro(aHost, *c, aKeyin);
        return true;
    }
    if (const std::optional<QStringList> c = MatchProgram(PickMacro(), lines)) {
        PlayPickMacro(aHost, *c, aKeyin);
        return true;
    }
    if (const std::optional<QStringList> c = MatchProgram(ZoomCentreMacro(), lines)) {
        aHost.TraceEvent(QStringLiteral("BASIC zoom centre"));
        aKeyin(QStringLiteral("ZOOM IN EXTENDED 1"));
        // Set before the data point, which reads it: with the ratio 1 the point becomes the centre
        // and the height stays. It is put to 2 afterwards, as the program does, and later zooms
        // use that value.
        aHost.UstnState().ZoomRatio = 1;
        CadHostUstnDataPoint(aHost, InvariantStrToFloat(c->at(0)), InvariantStrToFloat(c->at(1)),
                             InvariantStrToFloat(c->at(2)));
        aHost.UstnState().ZoomRatio = 2;
        CadHostUstnStartDefaultCommand(aHost);
        return true;
    }
    if (const std::optional<QStringList> c = MatchProgram(PanMacro(), lines)) {
        static const QRegularExpression pan(QStringLiteral("^pan\\s+view\\s+[1-8]$"), QRegularExpression::CaseInsensitiveOption);
        // The pattern accepts any key-in at this place, so the command is checked before the first
        // side effect. Anything but a pan of view 1 to 8 returns false with prompt and view
        // untouched.
        const QString command = BasicText(c->at(1)).trimmed();
        if (!pan.match(command).hasMatch())
            return false;
        aHost.TraceEvent(QStringLiteral("BASIC pan view"));
        aHost.SetPromptMessage(BasicText(c->at(0)));
        aKeyin(command);
        // The key-in must have started the pan, or the point would go to the command before it.
        // The program does not start the default command afterwards, so none is started here and
        // the pan goes on taking points.
        CadHostUstnDataPoint(aHost, InvariantStrToFloat(c->at(2)), InvariantStrToFloat(c->at(3)),
                             InvariantStrToFloat(c->at(4)));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Members

std::shared_ptr<IAutomationObject> CadHostUstnView(TDocumentCadHost &aHost)
{
    // The object gets the number the host's view has at this moment and keeps it.
    return ViewObject(aHost.SelfCell(), aHost.View().Number);
}

std::vector<TCadHostUstnMember> CadHostUstnInputMembers(TDocumentCadHost &aHost, const QString &aObject)
{
    // The members outlive this call, so they capture the cell and not the reference that was
    // passed in.
    const THostCell cell = aHost.SelfCell();
    // Each entry is a name, a getter and a method, with the unused one of the two left empty. An
    // object name that is not handled below gives an empty list.
    std::vector<TCadHostUstnMember> members;
    if (aObject == QLatin1String("Application")) {
        members.push_back({QStringLiteral("SetCExpressionValue"), {}, [cell](QVariantList &aArgs) {
                               TDocumentCadHost &host = InputHost(cell);
                               // value() yields an empty variant for a missing argument, so a call
                               // without arguments ends in the error for an unknown expression and
                               // does not read past the list.
                               const QString name = aArgs.value(0).toString().trimmed();
                               if (name != QLatin1String("tcb->msToolSettings.fence.placeMode") &&
                                   name != QLatin1String("msToolSettings.fence.placeMode"))
                                   throw EOleError(QStringLiteral("SetCExpressionValue: unknown expression %1").arg(name));
                               bool ok = false;
                               // Text is refused, and a missing second argument fails the
                               // conversion. Only 0 for a block and 1 for a shape get through to
                               // the state.
                               const int mode = aArgs.value(1).typeId() == QMetaType::QString ? -1 : aArgs.value(1).toInt(&ok);
                               if (!ok || (mode != 0 && mode != 1))
                                   throw EOleError(QStringLiteral("SetCExpressionValue: %1 takes 0 or 1").arg(name));
                               SetFencePlaceMode(host, mode);
                               return QVariant();
                           }});
    } else if (aObject == QLatin1String("Document")) {
        members.push_back({QStringLiteral("Fence"),
                           [cell] {
                               auto fence = std::make_shared<TCadHostObject>(cell, QStringLiteral("Fence"));
                               // Looked up at each read, so a fence object fetched once follows
                               // later placements and resets.
                               fence->Property(QStringLiteral("IsDefined"),
                                               [cell] { return QVariant(InputHost(cell).UstnState().FenceDefined); });
                               return OleVariant(fence);
                           },
                           {}});
    } else if (aObject == QLatin1String("InputQueue")) {
        members.push_back({QStringLiteral("GetInput"), {}, [cell](QVariantList &aArgs) {
                               TDocumentCadHost &host = InputHost(cell);
                               // The caller's types decide what is handed out and what is passed
                               // to MicroStation. With no types given, points and commands are all
                               // passed on until a reset ends the call.
                               QSet<int> types;
                               for (const QVariant &type : aArgs)
                                   types.insert(type.toInt());
                               for (;;) {
                                   // The request is built anew in each turn, because an input
                                   // passed on may have changed the command. After a first fence
                                   // corner, for example, the next request asks for the opposite
                                   // one.
                                   const TCadHostInput input = TakeInput(host, RequestFor(host));
                                   int type = UstnResetInput;
                                   if (input.Kind == TCadHostInput::TKind::Point) {
                                       if (!types.contains(UstnDataPointInput)) {
                                           // Not asked for: MicroStation's command takes it.
                                           CadHostUstnDataPoint(host, input.X, input.Y, input.Z, input.View);
                                           continue;
                                       }
                                       type = UstnDataPointInput;
                                   } else if (input.Kind == TCadHostInput::TKind::Command) {
                                       if (types.contains(UstnCommandInput))
                                           type = UstnCommandInput;
                                       else if (types.contains(UstnKeyinInput))
                                           type = UstnKeyinInput;
                                       else {
                                           // A command the caller did not ask for is carried out
                                           // at once and the wait goes on. It may start another
                                           // command, which the next request then takes into
                                           // account.
                                           host.KeyIn(input.Text);
                                           continue;
                                       }
                                   }
                                   // A reset, and an Escape (the command cancelled), come as a reset.
                                   auto message = std::make_shared<TCadHostObject>(cell, QStringLiteral("InputMessage"));
                                   const bool point = type == UstnDataPointInput;
                                   // The message keeps copies of the values, so it still tells the
                                   // same input after later ones have been taken. Inputs other
                                   // than points report the origin.
                                   const QVariantMap where = CadHostUstnPoint3d(point ? input.X : 0, point ? input.Y : 0,
                                                                                point ? input.Z : 0);
                                   const int view = input.View;
                                   // Points have no text. For a command this is what the user
                                   // typed, which the caller has to send on itself, since it was
                                   // not executed here.
                                   const QString keyin = point ? QString() : input.Text;
                                   message->Property(QStringLiteral("InputType"), [type] { return QVariant(type); })
                                       .Property(QStringLiteral("Point"), [where] { return QVariant(where); })
                                       .Property(QStringLiteral("View"), [cell, view] { return OleVariant(ViewObject(cell, view)); })
                                       .Property(QStringLiteral("Keyin"), [keyin] { return QVariant(keyin); });
                                   return OleVariant(message);
                               }
                           }});
        members.push_back({QStringLiteral("SendDataPoint"), {}, [cell](QVariantList &aArgs) {
                               TDocumentCadHost &host = InputHost(cell);
                               if (aArgs.isEmpty())
                                   throw EOleError(QStringLiteral("SendDataPoint: argument 1 is missing"));
                               const TPoint point = CadHostUstnPointValue(aArgs.at(0), "SendDataPoint");
                               // The view is worked out before the call, so a wrong view argument
                               // raises its error before the point is recorded or reaches any
                               // command.
                               CadHostUstnDataPoint(host, point[0], point[1], point[2], ViewArg(aArgs, 1));
                               return QVariant();
                           }});
        members.push_back({QStringLiteral("SendReset"), {}, [cell](QVariantList &) {
                               CadHostUstnReset(InputHost(cell));
                               return QVariant();
                           }});
        members.push_back({QStringLiteral("SendLastInput"), {}, [cell](QVariantList &) {
                               TDocumentCadHost &host = InputHost(cell);
                               TCadHostUstnState &state = host.UstnState();
                               // With no point taken yet the call does nothing and raises no
                               // error. The flag is not cleared after sending, so a second call
                               // sends the same point again.
                               if (!state.HasLastPoint)
                                   return QVariant();
                               // Any command other than the default one gets the point as an
                               // ordinary data point. The default command needs the clicked handle
                               // instead, which a data point does not carry.
                               if (state.Command != TCommand::Default) {
                                   CadHostUstnDataPoint(host, state.LastPoint[0], state.LastPoint[1], state.LastPoint[2]);
                                   return QVariant();
                               }
                               // The default command selects the element under the point (a
                               // component's complex header: what the click names).
                               const QString handle = EntityUnder(host, state.LastHandle);
                               if (handle.isEmpty()) {
                                   host.TraceEvent(QStringLiteral("no element selected at ") +
                                                   Xy(state.LastPoint[0], state.LastPoint[1]));
                                   return QVariant();
                               }
                               // Replaces the whole selection with this one element. A click on
                               // empty ground returns earlier and leaves the old selection in
                               // place.
                               host.SetPickFirstSelection({handle});
                               host.TraceEvent(QStringLiteral("element selected ") + handle);
                               return QVariant();
                           }});
    }
    return members;
}

// ---------------------------------------------------------------------------------------------
// The link's macros as whole programs, for every unit of the face

std::vector<QRegularExpression> CadHostUstnCompileMacro(const QStringList &aLines)
{
    // Builds one anchored pattern per line. Each non-blank character becomes a token of its own,
    // escaped so that brackets, dots and plus signs stand for themselves, and each placeholder
    // becomes one capture group.
    std::vector<QRegularExpression> program;
    for (const QString &text : aLines) {
        QStringList tokens;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.mid(i, 3) == QLatin1String("{S}")) {
                // Takes the surrounding quotes into the capture, and treats a doubled quote as
                // part of the text and not as its end. Skipping two more characters, with the
                // loop's own step, passes the three of the placeholder.
                tokens << QStringLiteral("(\"(?:[^\"]|\"\")*\")");
                i += 2;
            } else if (text.mid(i, 3) == QLatin1String("{N}")) {
                // An optional sign, digits with or without a decimal point, and an optional
                // exponent: 12, -3.5, .25 and 1e6 all match. The inner groups do not capture, so
                // one placeholder gives one capture.
                tokens << QStringLiteral("([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?)");
                i += 2;
            } else if (!text.at(i).isSpace())
                tokens << QRegularExpression::escape(QString(text.at(i)));
        }
        // Blanks may stand between any two tokens or be missing, so "End If" also matches "EndIf"
        // and "END  IF". The same holds inside fixed string literals, whose blanks were dropped as
        // well.
        program.emplace_back(QStringLiteral("^") + tokens.join(QStringLiteral("\\s*")) + QStringLiteral("$"),
                             QRegularExpression::CaseInsensitiveOption);
    }
    return program;
}

std::optional<QStringList> CadHostUstnMatchMacro(const std::vector<QRegularExpression> &aProgram, const QStringList &aLines)
{
    // Checked first, so a program with one line more or less is turned down at once and the lines
    // can then be paired by index.
    if (aLines.size() != qsizetype(aProgram.size()))
        return std::nullopt;
    QStringList captures;
    for (qsizetype i = 0; i < aLines.size(); ++i) {
        const QRegularExpressionMatch m = aProgram.at(size_t(i)).match(aLines.at(i));
        if (!m.hasMatch())
            return std::nullopt;
        // Group 0 is the whole line and is skipped. The captures of all lines go into one flat
        // list, which callers read by position; a line that fails later discards them all.
        for (int c = 1; c <= m.lastCapturedIndex(); ++c)
            captures << m.captured(c);
    }
    return captures;
}


QString CadHostUstnBasicText(const QString &aLiteral)
{
    // Cuts the first and last character without looking at them, so the argument must still have
    // its quotes. Inside, doubled quotes become single: "a""b" gives a"b, and a pair of quotes
    // alone gives an empty text.
    return aLiteral.mid(1, aLiteral.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

void CadHostUstnEndLocateMacro(TDocumentCadHost &aHost, const TCadHostInput &aInput,
                               const std::function<void(const QString &)> &aKeyin)
{
    // The messages are cleared before the key-in or the default command runs, so whatever these
    // put up for the user is not wiped out again.
    aHost.UstnState().Status.clear();
    aHost.SetPromptMessage(QString());
    aHost.SetCommandMessage(QString());
    // A typed command replaces the default command and is not followed by it, otherwise the
    // command just started would be ended at once.
    if (aInput.Kind == TCadHostInput::TKind::Command)
        aKeyin(aInput.Text);
    else
        CadHostUstnStartDefaultCommand(aHost);
}
