/*
 * Centres, pans and zooms the view of the connected CAD program, reads its centre and size, and
 * brings a linked entity into view. The public routines call EnsureCadPlatform before they branch
 * on the shared CadPlatform, and the chosen branch works by automation, typed commands, a BASIC
 * macro or the editor's own interface. Where ways are chained, a failed one is logged and the next
 * is tried. ZoomCadCenter and PanCadView hand over to each other by platform, and
 * ZoomToLinkedObject zooms through ZoomCadWindow. Coordinates travel between these routines
 * northing first (Y, X) and turn to X, Y where a point is built for the program.
 */
#include "CadViews.h"

#include "CadCommandChannel.h"
#include "CadCommandState.h"
#include "CadCommandText.h"
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadLinkEditor.h"
#include "CadLinkStartup.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "WaitClock.h"

#include <algorithm>

namespace {

void ViewLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

// Closes the connection on every way out when this routine opened it.
class TViewConnection
{
public:
    // Connections nest: when a caller already holds one, FOpened is false here and the destructor
    // leaves it open, so ZoomCadWindow can run inside ZoomToLinkedObject without cutting it off.
    TViewConnection() : FOpened(ConnectCad()) {}
    ~TViewConnection()
    {
        if (FOpened)
            DisconnectCad();
    }
    // A copy would carry FOpened with it and disconnect a second time.
    TViewConnection(const TViewConnection &) = delete;
    TViewConnection &operator=(const TViewConnection &) = delete;

private:
    bool FOpened;
};

// Both MicroStation platforms take the same key-ins, but the automation calls and the BASIC macros
// differ between them, so callers that need one of those test CadPlatform again.
bool ViewIsUstn()
{
    return CadPlatform == cadUstn7 || CadPlatform == cadUstn;
}

// A coordinate of a centre or a pan: 6 decimals.
QString ViewNumber6(double aValue)
{
    return FloatToStrRounded(aValue, 6);
}

// A corner of a zoom window: 4 decimals; a value that rounds to zero carries no minus sign, which
// some CAD programs would read as a second, empty input.
QString ViewNumber4(double aValue)
{
    QString text = FloatToStrRounded(aValue, 4);
    // The sign goes only when the rounded text itself reads as zero: "-0.0000" loses its first
    // character, "-0.5" keeps it.
    if (text.startsWith(QLatin1Char('-')) && InvariantStrToFloat(text) == 0)
        text.remove(0, 1);
    return text;
}

// The point "X,Y,Z" of typed commands and key-ins, 6 decimals.
QString ViewPoint6(double X, double Y, double Z)
{
    // X comes first here, unlike in the zoom and pan routines, whose parameters start with Y.
    return ViewNumber6(X) + QLatin1Char(',') + ViewNumber6(Y) + QLatin1Char(',') + ViewNumber6(Z);
}

// The three point lines of the link's BASIC view macros.
QStringList ViewMacroPoint(double X, double Y, double Z)
{
    // The trailing # makes the BASIC literal a Double. The lines assign to a variable named Point,
    // so the macro must have its "Dim Point As MbePoint" before them.
    return {QStringLiteral("Point.x = ") + ViewNumber6(X) + QLatin1Char('#'),
            QStringLiteral("Point.y = ") + ViewNumber6(Y) + QLatin1Char('#'),
            QStringLiteral("Point.z = ") + ViewNumber6(Z) + QLatin1Char('#')};
}

// A number the CAD program gave; raises when it gave something else, so that the road fails
// instead of zooming to 0.
double ViewDouble(const QVariant &aValue, const char *aWhat)
{
    bool ok = false;
    const double value = aValue.toDouble(&ok);
    if (!ok)
        throw EOleError(QLatin1String(aWhat) + QStringLiteral(" is no number"));
    return value;
}

// Writes a property of the object a variant holds.
void ViewSet(const QVariant &aObject, const QString &aName, const QVariant &aValue)
{
    const TAutomationRef object = OleObject(aObject);
    // Raising here, rather than skipping the write, lets the caller's catch block treat a missing
    // object like any other automation failure.
    if (!object)
        throw EOleError(aName + QStringLiteral(": no object"));
    object->SetProperty(aName, aValue);
}

// x and y of an AutoCAD-family viewport centre: a point object's x and y where IntelliCAD gives
// point objects, else (and when those cannot be read) the array's first two elements.
void ReadViewportCentre(const QVariant &aCentre, double &aX, double &aY)
{
    // When the object's y fails after its x was read, the array branch writes both coordinates
    // again or raises, so a half-read point is never returned as a good one.
    if (CadIcadPointObjects && VarIsOleObject(aCentre)) {
        try {
            aX = ViewDouble(OleGet(aCentre, QStringLiteral("x")), "the centre's x");
            aY = ViewDouble(OleGet(aCentre, QStringLiteral("y")), "the centre's y");
            return;
        } catch (...) {
        }
    }
    const QVariantList array = aCentre.toList();
    if (array.size() < 2)
        throw EOleError(QStringLiteral("the viewport's centre is no point"));
    aX = ViewDouble(array.at(0), "the centre's x");
    aY = ViewDouble(array.at(1), "the centre's y");
}

// The same centre moved to (X, Y), keeping the rest of it.
QVariant MovedViewportCentre(const QVariant &aCentre, double X, double Y)
{
    if (CadIcadPointObjects && VarIsOleObject(aCentre)) {
        try {
            ViewSet(aCentre, QStringLiteral("x"), X);
            ViewSet(aCentre, QStringLiteral("y"), Y);
            // The point object is changed in place, while the array below is changed as a copy.
            // The caller therefore has to assign the result to the viewport in either case.
            return aCentre;
        } catch (...) {
        }
    }
    QVariantList array = aCentre.toList();
    if (array.size() < 2)
        throw EOleError(QStringLiteral("the viewport's centre is no point"));
    array[0] = X;
    array[1] = Y;
    return array;
}

// MicroStation V8's current view.
QVariant UstnLastView()
{
    return OleGet(OleGet(CadApplication, QStringLiteral("CommandState")), QStringLiteral("LastView"));
}

// x and y of a MicroStation Point3d.
void ReadUstnPoint(const QVariant &aPoint, double &aX, double &aY)
{
    // The Point3d arrives as a map with upper-case keys. The view's Extents are read through here
    // as well, X then being the width and Y the height.
    const QVariantMap map = aPoint.toMap();
    aX = ViewDouble(map.value(QStringLiteral("X")), "the point's X");
    aY = ViewDouble(map.value(QStringLiteral("Y")), "the point's Y");
}

// Step 1 of the AutoCAD family's centre zoom: ZoomCenter with VIEWSIZE times the ratio, twice
// (a single call leaves some programs short of the new height).
bool AcadZoomCenterByAutomation(double Y, double X, double Z, double Ratio)
{
    try {
        // VIEWSIZE is the height of the current view in drawing units, so a Ratio below 1 zooms
        // in: with VIEWSIZE 200 and Ratio 0.5 the new height is 100.
        const double height =
            ViewDouble(OleCall(CadDocument, QStringLiteral("GetVariable"), {QStringLiteral("VIEWSIZE")}), "VIEWSIZE") *
            Ratio;
        const QVariant point = MakeCadPointVariant(X, Y, Z);
        OleCall(CadApplication, QStringLiteral("ZoomCenter"), {point, height});
        OleCall(CadApplication, QStringLiteral("ZoomCenter"), {point, height});
        return true;
    } catch (...) {
        // The failure ends in false instead of an exception, which lets AcadZoomCadCenter go on to
        // its next way.
        ViewLog("ZoomCadCenter", QStringLiteral("ZoomCenter failed"));
        return false;
    }
}

// Step 2: the active viewport's centre moved, the drawing regenerated; the height stays.
bool AcadZoomCenterByViewport(double Y, double X)
{
    try {
        const QVariant viewport = OleGet(CadDocument, QStringLiteral("ActiveViewport"));
        const QVariant centre = OleGet(viewport, QStringLiteral("Center"));
        // Only the centre is written, so this way cannot honour a Ratio other than 1;
        // AcadZoomCadCenter checks that before calling.
        ViewSet(viewport, QStringLiteral("Center"), MovedViewportCentre(centre, X, Y));
        OleCall(CadDocument, QStringLiteral("Regen"), {0});
        return true;
    } catch (...) {
        ViewLog("ZoomCadCenter", QStringLiteral("the active viewport's centre cannot be set"));
        return false;
    }
}

// Step 3 (IntelliCAD): a window of the screen's shape, VIEWSIZE times the ratio high.
bool IcadZoomCenterByWindow(double Y, double X, double Ratio)
{
    try {
        const double height =
            ViewDouble(OleCall(CadDocument, QStringLiteral("GetVariable"), {QStringLiteral("VIEWSIZE")}), "VIEWSIZE") *
            Ratio;
        const QVariantList screen =
            OleCall(CadDocument, QStringLiteral("GetVariable"), {QStringLiteral("SCREENSIZE")}).toList();
        if (screen.size() < 2)
            throw EOleError(QStringLiteral("SCREENSIZE is no pair"));
        const double screenWidth = ViewDouble(screen.at(0), "SCREENSIZE");
        const double screenHeight = ViewDouble(screen.at(1), "SCREENSIZE");
        // A zero height would make the width below infinite or not a number; raising hands the
        // zoom to the typed command instead.
        if (screenHeight == 0)
            throw EOleError(QStringLiteral("SCREENSIZE has no height"));
        // The width follows the screen's proportions. With a height of 100 on a 1600 by 800 screen
        // it is 200, and the window about X 500, Y 300 runs from X 400 to 600 and from Y 250 to
        // 350.
        const double width = height * screenWidth / screenHeight;
        ZoomCadWindow(Y - height / 2, X - width / 2, Y + height / 2, X + width / 2);
        return true;
    } catch (...) {
        ViewLog("ZoomCadCenter", QStringLiteral("VIEWSIZE or SCREENSIZE cannot be read"));
        return false;
    }
}

// Tries up to three automation ways and then types the zoom; the first way that reports success
// ends the routine. With CadUseOle off, the typed zoom is the only way taken.
int AcadZoomCadCenter(double Y, double X, double Z, double Ratio)
{
    const TViewConnection connection;
    if (CadUseOle && AcadZoomCenterByAutomation(Y, X, Z, Ratio))
        return 1;
    // Moving the viewport's centre leaves the height alone, so it stands in for the zoom only when
    // no change of size is asked.
    if (CadUseOle && Ratio == 1 && AcadZoomCenterByViewport(Y, X))
        return 1;
    if (CadUseOle && CadPlatform == cadIcad && CadProgramName != QLatin1String("GStarCAD") && CadVersion != 260 &&
        IcadZoomCenterByWindow(Y, X, Ratio))
        return 1;
    // The typed forms below carry the point alone, so Ratio has no influence from here on.
    const QString point = ViewPoint6(X, Y, Z);
    // This version gets a window zoom with the same point for both corners; other versions get the
    // centre zoom as a LISP expression. The underscores select the English command and option
    // names in a localised program.
    if (CadVersion == 250)
        return SendCadCommand(CadCommandPrefix + QStringLiteral("_Zoom _w ") + point + QLatin1Char('\r') + point +
                              QStringLiteral("\r\r") + CadCommandPrefix);
    // The centre zoom with an empty height answer keeps the current height.
    return SendCadCommand(QStringLiteral("(command \"'_Zoom\" \"_c\" \"") + point + QStringLiteral("\" \"\")\r"));
}

// MicroStation V8's current view zoomed about the point, centred on it first.
bool UstnZoomAboutPoint(double Y, double X, double Z, double Ratio)
{
    try {
        const QVariant view = UstnLastView();
        const QVariant point = OleCall(CadApplication, QStringLiteral("Point3dFromXYZ"), {X, Y, Z});
        // ZoomAboutPoint scales around the given point, so the point has to be in the middle
        // beforehand to end up there.
        ViewSet(view, QStringLiteral("Center"), point);
        OleCall(view, QStringLiteral("ZoomAboutPoint"), {point, Ratio});
        OleCall(view, QStringLiteral("Redraw"));
        return true;
    } catch (...) {
        ViewLog("ZoomCadCenter", QStringLiteral("MicroStation's view cannot be zoomed"));
        return false;
    }
}

// Centres TurboCAD's view by moving its left and top edges. The point is first converted to view
// coordinates, because the edges are set in those; an automation failure gives 0.
int TurboCadZoomCenter(double Y, double X, double Z, double Ratio)
{
    const TViewConnection connection;
    try {
        // The first three arguments are the world point, the last three are places WorldToView
        // fills in. That is why the results are read at indices 3 and 4.
        QVariantList args{X, Y, Z, 0.0, 0.0, 0.0};
        OleCallOut(CadActiveView, QStringLiteral("WorldToView"), args);
        const double vx = ViewDouble(args.value(3), "the view's x");
        const double vy = ViewDouble(args.value(4), "the view's y");
        const double width = ViewDouble(OleGet(CadActiveView, QStringLiteral("ViewWidth")), "ViewWidth");
        const double height = ViewDouble(OleGet(CadActiveView, QStringLiteral("ViewHeight")), "ViewHeight");
        // The edges lie half a view away from the point, left of it and above it. At Ratio 1, a
        // point at view x 100 in a view 40 wide puts the left edge at 80.
        ViewSet(CadActiveView, QStringLiteral("ViewLeft"), vx - width * Ratio / 2);
        ViewSet(CadActiveView, QStringLiteral("ViewTop"), vy + height * Ratio / 2);
        return 1;
    } catch (...) {
        ViewLog("ZoomCadCenter", QStringLiteral("TurboCAD's view cannot be moved"));
        return 0;
    }
}

// Moves DesignCAD's view by leaving a command point and then calling zoom, which takes no point of
// its own; the point must therefore be set first. No ratio is passed in, so the caller's Ratio
// does not count here.
int DesignCadZoomCenter(double Y, double X, double Z)
{
    const TViewConnection connection;
    try {
        ViewSet(CadDocument, QStringLiteral("SilentMode"), true);
        const QVariant view = OleGet(CadDocument, QStringLiteral("ActiveView"));
        const QVariant points = OleGet(CadDocument, QStringLiteral("CmdPoints"));
        // The flag selects the form of SetCommandPoint without z.
        if (CadDcadNoBoundingBox)
            OleCall(points, QStringLiteral("SetCommandPoint"), {X, Y});
        else
            OleCall(points, QStringLiteral("SetCommandPoint"), {X, Y, Z});
        OleCall(view, QStringLiteral("zoom"), {1});
        ViewSet(CadDocument, QStringLiteral("SilentMode"), false);
        return 1;
    } catch (...) {
        ViewLog("ZoomCadCenter", QStringLiteral("DesignCAD's view cannot be moved"));
        // A failure half-way must not leave DesignCAD silent.
        try {
            // This reset has its own try block because the connection may be what failed; a second
            // error must not escape in place of the result 0.
            ViewSet(CadDocument, QStringLiteral("SilentMode"), false);
        } catch (...) {
        }
        return 0;
    }
}

// Gives CorelDRAW's active view a new view point and no scale, so the caller's Ratio does not
// count here.
int CorelZoomCenter(double Y, double X)
{
    const TViewConnection connection;
    try {
        const QVariant view =
            OleGet(OleGet(CadApplication, QStringLiteral("ActiveWindow")), QStringLiteral("ActiveView"));
        OleCall(view, QStringLiteral("SetViewPoint"), {X, Y});
        return 1;
    } catch (...) {
        ViewLog("ZoomCadCenter", QStringLiteral("CorelDRAW's view cannot be moved"));
        return 0;
    }
}

// The number of MicroStation's current view as a key-in writes it; "1" when it cannot be asked.
QString UstnViewNumber()
{
    // Without V8 automation there is no object to ask, so view 1 is taken without a log entry.
    if (CadPlatform != cadUstn || !CadUseOle)
        return QStringLiteral("1");
    try {
        bool ok = false;
        const int index = OleGet(UstnLastView(), QStringLiteral("Index")).toInt(&ok);
        // MicroStation numbers its views 1 to 8. An index outside that range is treated like a
        // failed reading, so that it never gets into a key-in.
        if (ok && index >= 1 && index <= 8)
            return QString::number(index);
    } catch (...) {
    }
    ViewLog("PanCadView", QStringLiteral("the current view's number cannot be read; view 1"));
    return QStringLiteral("1");
}

QString MissingObjectText()
{
    return QStringLiteral("Obiekt nie istnieje. Link do obiektu nie będzie uwzglęniony podczas eksportu.");
}

} // namespace

// Ratio is the new view size over the current one. It takes effect in the editor and in the
// automation ways of the AutoCAD family, MicroStation V8 and TurboCAD; the other branches bring
// the point into view without passing a size on.
int ZoomCadCenter(double Y, double X, double Z, double Ratio)
{
    EnsureCadPlatform();
    switch (CadPlatform) {
    case cadUstn7: {
        const TViewConnection connection;
        // Zooming in with a ratio of 1 centres the view on the data point without changing the
        // scale. Assigning a whole new list also discards lines left in the shared UstnMacroLines
        // by an earlier macro.
        UstnMacroLines = QStringList{QStringLiteral("Sub main"), QStringLiteral("Dim Point As MbePoint"),
                                     QStringLiteral("MbeSendCommand \"ZOOM IN EXTENDED 1\""),
                                     QStringLiteral("MbeSetAppVariable \"VIEWCTRL\", \"dialogInfo.p.zoomRatio\", 1#")};
        UstnMacroLines << ViewMacroPoint(X, Y, Z);
        // The ratio is set to 2 only after the data point, since the zoom has to take that point
        // while the ratio is still 1. The default command then ends the zoom command.
        UstnMacroLines << QStringLiteral("MbeSendDataPoint Point, 1%")
                       << QStringLiteral("MbeSetAppVariable \"VIEWCTRL\", \"dialogInfo.p.zoomRatio\", 2#")
                       << QStringLiteral("MbeStartDefaultCommand") << QStringLiteral("End Sub");
        return RunCollectedUstnMacroNoWait();
    }
    case cadUstn: {
        // With this setting the move is made as a pan with a prompt, which keeps the scale, and
        // automation zooming is not tried.
        if (CadUstnUsePanForZoomCenter)
            return PanCadView(TranslateUserMsg(QStringLiteral("msgPanClick"),
                                               QStringLiteral("Kliknij aby przesunąć widok do wybranego punktu")),
                              Y, X, Z);
        const TViewConnection connection;
        if (CadUseOle && UstnZoomAboutPoint(Y, X, Z, Ratio))
            return 1;
        // The empty prompt selects PanCadView's plain key-in branch. The call cannot come back
        // here, because PanCadView handles both MicroStation platforms itself.
        return PanCadView(QString(), Y, X, Z);
    }
    case cadAcadR14:
    case cadAcad:
    case cadIcad:
        return AcadZoomCadCenter(Y, X, Z, Ratio);
    case cadTurboCad:
        return TurboCadZoomCenter(Y, X, Z, Ratio);
    case cadDesignCad:
        return DesignCadZoomCenter(Y, X, Z);
    case cadCorelDraw:
        return CorelZoomCenter(Y, X);
    case cadRvxCad: {
        const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
        if (!application)
            return 0;
        // The editor's zoom factor is the ratio of the new view's size to the current one.
        application->ZoomCenter(TCadPoint3D{X, Y, Z}, Ratio);
        return 1;
    }
    default:
        return -100;
    }
}

int ZoomCadWindow(double Y1, double X1, double Y2, double X2)
{
    EnsureCadPlatform();
    // Semicolons separate the inputs of one key-in: the command, a data point for each corner, and
    // a reset that ends the command.
    if (ViewIsUstn())
        return SendCadCommand(QStringLiteral("WINDOW AREA EXTENDED;xy=") + ViewNumber4(X1) + QLatin1Char(',') +
                              ViewNumber4(Y1) + QStringLiteral(";xy=") + ViewNumber4(X2) + QLatin1Char(',') +
                              ViewNumber4(Y2) + QStringLiteral(";reset"));
    if (CadPlatform == cadRvxCad) {
        const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
        if (!application)
            return 0;
        // The corners may come in any order; the editor is given the lower left one first.
        application->ZoomWindow(TCadPoint3D{std::min(X1, X2), std::min(Y1, Y2), 0},
                                TCadPoint3D{std::max(X1, X2), std::max(Y1, Y2), 0});
        return 1;
    }
    // Platforms without a window zoom here, cadAcadR14 among them, leave with -100 before a
    // connection is opened for them.
    if (CadPlatform != cadAcad && CadPlatform != cadIcad)
        return -100;

    const TViewConnection connection;
    const bool gstar = CadProgramName == QLatin1String("GStarCAD");
    // GStarCAD skips automation and goes straight to the typed form below.
    if (CadUseOle && !gstar) {
        try {
            OleCall(CadApplication, QStringLiteral("ZoomWindow"),
                    {MakeCadPointVariant(X1, Y1, 0), MakeCadPointVariant(X2, Y2, 0)});
            return 1;
        } catch (...) {
            ViewLog("ZoomCadWindow", QStringLiteral("ZoomWindow failed; the zoom is typed"));
        }
    }
    const QString corner1 = ViewNumber4(X1) + QLatin1Char(',') + ViewNumber4(Y1) + QStringLiteral(",0");
    const QString corner2 = ViewNumber4(X2) + QLatin1Char(',') + ViewNumber4(Y2) + QStringLiteral(",0");
    // GStarCAD receives a LISP expression with the corners as quoted strings. The plain form
    // relies on a space acting as Enter, so a corner's text must not contain one.
    const int result =
        gstar ? SendCadCommand(CadCommandPrefix + QStringLiteral("(command \"_Zoom\" \"_w\" \"") + corner1 +
                               QStringLiteral("\" \"") + corner2 + QStringLiteral("\")\r"))
              : SendCadCommand(CadCommandPrefix + QStringLiteral("_Zoom _w ") + corner1 + QLatin1Char(' ') + corner2 +
                               QStringLiteral(" \r\r"));
    // Only a typed zoom is followed by the default command; the value returned is still the one
    // from the zoom.
    StartDefaultCadCommand(false);
    return result;
}

int PanCadView(const QString &aPrompt, double Y, double X, double Z)
{
    EnsureCadPlatform();
    const TViewConnection connection;
    // Other programs have no pan of their own here, so the pan becomes a centre zoom at ratio 1
    // and the prompt is not shown.
    if (!ViewIsUstn())
        return ZoomCadCenter(Y, X, Z, 1);
    const QString view = UstnViewNumber();
    if (aPrompt.isEmpty()) {
        SendCadCommand(QStringLiteral("PAN VIEW ") + view + QStringLiteral(";xy=") + ViewPoint6(X, Y, Z));
        return 0;
    }
    if (CadUseOle && CadPlatform == cadUstn) {
        ActivateCadWindow();
        try {
            OleCall(CadApplication, QStringLiteral("ShowPrompt"), {aPrompt});
            const QVariant queue = OleGet(CadApplication, QStringLiteral("CadInputQueue"));
            // The data point answers the PAN VIEW command and must be queued after it. Both name
            // the same view number, so the point lands in the view being panned.
            OleCall(queue, QStringLiteral("SendCommand"), {QStringLiteral("PAN VIEW ") + view, false});
            OleCall(queue, QStringLiteral("SendDataPoint"),
                    {OleCall(CadApplication, QStringLiteral("Point3dFromXYZ"), {X, Y, Z}), view.toInt()});
            return 1;
        } catch (...) {
            ViewLog("PanCadView", QStringLiteral("MicroStation did not start the pan"));
            return 0;
        }
    }
    // A literal cannot span lines: the prompt's line breaks go; its quotes are doubled.
    QString prompt = aPrompt;
    // The breaks are removed, not replaced by spaces: "Click" and "here" on two lines become
    // "Clickhere".
    prompt.remove(QLatin1Char('\r'));
    prompt.remove(QLatin1Char('\n'));
    const TCadCommandText promptText = CadBasicString(prompt);
    // A prompt that cannot be written as a BASIC literal stops the pan before the shared
    // UstnMacroLines is touched.
    if (!promptText.Ok()) {
        ViewLog("PanCadView", promptText.Refusal);
        return 0;
    }
    // This point is reached only without V8 automation, where UstnViewNumber gives "1"; the
    // command's view therefore agrees with the fixed 1% of the data point.
    UstnMacroLines = QStringList{QStringLiteral("Sub main"), QStringLiteral("Dim Point As MbePoint"),
                                 QStringLiteral("MbeWritePrompt  ") + promptText.Text,
                                 QStringLiteral("MbeSendCommand \"PAN VIEW ") + view + QLatin1Char('"')};
    UstnMacroLines << ViewMacroPoint(X, Y, Z);
    UstnMacroLines << QStringLiteral("MbeSendDataPoint Point, 1%") << QStringLiteral("End Sub");
    return RunCollectedUstnMacroNoWait();
}

namespace {

// The editor finds the entity in its own drawing; selecting it there is its highlight too.
void ZoomToEditorLinkedObject(const QString &aLink, bool DoZoom, bool DoHighlight, bool DoSelect)
{
    const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
    bool found = false;
    try {
        TCadPoint3D minPoint, maxPoint;
        found = editor && CadLinkEditorApplication() && editor->EditorEntityBox(aLink, minPoint, maxPoint);
        if (found) {
            // A box without width at X 100 becomes 98 to 102, and height is treated likewise on
            // its own. The comparison is exact, so a very narrow box stays as it is.
            if (maxPoint.X == minPoint.X) {
                minPoint.X -= 2;
                maxPoint.X += 2;
            }
            if (maxPoint.Y == minPoint.Y) {
                minPoint.Y -= 2;
                maxPoint.Y += 2;
            }
            if (DoZoom) {
                ZoomCadWindow(minPoint.Y, minPoint.X, maxPoint.Y, maxPoint.X);
                ShowCadPrompt(QString(), QStringLiteral("Wykonany zoom do obiektu."));
                WaitClock().Sleep(500);
            }
            // One call serves both wishes, so asking for highlight and selection together does not
            // select twice.
            if (DoHighlight || DoSelect)
                editor->SelectEditorEntitiesByHandles({aLink});
        }
    } catch (...) {
        ViewLog("ZoomToLinkedObject", QStringLiteral("the editor's entity cannot be reached"));
        found = false;
    }
    if (!found)
        ShowCadPrompt(QString(), MissingObjectText());
}

} // namespace

// Finds the entity by its handle, zooms to its box and then marks it. Links that are empty or not
// integer text are refused with a prompt before the CAD program is contacted.
void ZoomToLinkedObject(const QString &aLink, bool DoZoom, bool DoHighlight, bool DoSelect)
{
    if (aLink.isEmpty()) {
        ShowCadPrompt(QString(), QStringLiteral("Pusty link. Nie można określić zlinkowanego obiektu."));
        return;
    }
    if (!IsIntegerStr(aLink)) {
        ShowCadPrompt(QString(), QStringLiteral("Nieobsługiwany link. Nie można określić zlinkowanego obiektu."));
        return;
    }
    EnsureCadPlatform();
    if (CadPlatform == cadRvxCad) {
        ZoomToEditorLinkedObject(aLink, DoZoom, DoHighlight, DoSelect);
        return;
    }
    // The connection has to last until the end, because the entity object obtained below is still
    // used after the zoom.
    const TViewConnection connection;
    bool found = false;
    try {
        QVariant object;
        CadHandleToObject(aLink, object);
        // This flag tells whether the entity exists, not whether it has a box: an entity whose box
        // cannot be read is neither zoomed to nor marked, and no missing-object message appears.
        found = VarIsOleObject(object);
        double minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
        if (found && GetCadEntityBoundingBox(object, minX, minY, minZ, maxX, maxY, maxZ) == 1) {
            // A point (or a line along one axis) has no area to zoom to.
            if (maxX == minX) {
                minX -= 2;
                maxX += 2;
            }
            if (maxY == minY) {
                minY -= 2;
                maxY += 2;
            }
            if (DoZoom) {
                ZoomCadWindow(minY, minX, maxY, maxX);
                ShowCadPrompt(QString(), QStringLiteral("Wykonany zoom do obiektu."));
                WaitClock().Sleep(500);
            }
            if (DoHighlight)
                HighlightCadEntity(object);
            if (DoSelect) {
                // Clearing first leaves the linked entity as the sole selection.
                ClearCadSelection();
                SelectCadEntity(object);
            }
        }
    } catch (...) {
        ViewLog("ZoomToLinkedObject", QStringLiteral("the entity cannot be reached"));
        // An error at any step, even after the entity was found, ends in the missing-object
        // message.
        found = false;
    }
    if (!found)
        ShowCadPrompt(QString(), MissingObjectText());
}

// Gives 1 with all four values set, 0 when the view cannot be read, and -100 for a platform it
// does not support. On 0 and -100 the caller's variables keep their old values.
int GetCadViewCenterSize(double &Y, double &X, double &Width, double &Height)
{
    EnsureCadPlatform();
    if (CadPlatform == cadRvxCad) {
        const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
        double centreX = 0, centreY = 0, width = 0, height = 0;
        if (!editor || !editor->EditorView(centreX, centreY, width, height))
            return 0;
        Y = centreY;
        X = centreX;
        Width = width;
        Height = height;
        return 1;
    }
    // The editor is served above this test because it needs no automation. The test also precedes
    // the platform check, so with automation off an unsupported platform gives 0, not -100.
    if (!CadUseOle)
        return 0;
    if (CadPlatform != cadUstn && CadPlatform != cadAcad && CadPlatform != cadIcad)
        return -100;
    // The view is asked in a connection of its own when none is open: outside one the link holds
    // no document to ask.
    const TViewConnection connection;
    try {
        double centreX = 0, centreY = 0, width = 0, height = 0;
        if (CadPlatform == cadUstn) {
            const QVariant view = UstnLastView();
            ReadUstnPoint(OleGet(view, QStringLiteral("Center")), centreX, centreY);
            ReadUstnPoint(OleGet(view, QStringLiteral("Extents")), width, height);
        } else {
            const QVariant viewport = OleGet(CadDocument, QStringLiteral("ActiveViewport"));
            ReadViewportCentre(OleGet(viewport, QStringLiteral("Center")), centreX, centreY);
            width = ViewDouble(OleGet(viewport, QStringLiteral("Width")), "Width");
            height = ViewDouble(OleGet(viewport, QStringLiteral("Height")), "Height");
        }
        // The results are copied only after every reading has succeeded, so a failure half-way
        // cannot mix new values with old ones.
        Y = centreY;
        X = centreX;
        Width = width;
        Height = height;
        return 1;
    } catch (...) {
        ViewLog("GetCadViewCenterSize", QStringLiteral("the view cannot be read"));
        return 0;
    }
}
