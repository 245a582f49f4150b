/*
 * Draws lines, polylines and multilines in whichever CAD program is linked, by its automation
 * objects or by command text and macros. A drawing routine starts with CadDrawBegin, which empties
 * the last-handle global, settles the platform and picks the branch; a scoped connection then
 * covers the calls to the program. On the AutoCAD-like platforms an automation attempt that yields
 * no object falls through to a typed command, so the result code decides whether the next way is
 * tried. Coordinates come in with X as northing and Y as easting and are swapped on the way out.
 * Outside batch mode the new object's handle is left in LastCreatedHandle for the caller.
 */
#include "CadDrawLines.h"
#include "CadDrawLines_p.h"

#include "CadActiveSettings.h"
#include "CadCommandChannel.h"
#include "CadCommandText.h"
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadLinkStartup.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "InvariantNumbers.h"
#include "RvxGeometry.h"
#include "RvxUtils.h"

#include <cmath>

// Empty after CadDrawBegin has cleared it and until a drawing succeeds. In batch mode it is not
// filled at all, so an empty value there does not mean that the drawing failed.
QString LastCreatedHandle;
// Has an effect only together with an installed collector; ReportCreatedCadEntity checks both.
bool CollectCreatedEntities = false;

namespace cad_draw_detail {

namespace {

void DrawLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

} // namespace

// Rethrows the exception being handled to find out its type, so it may be called only from inside
// a catch block; with no exception in flight the bare throw would end the program.
void DrawLogError(const char *aWhere)
{
    try {
        throw;
    } catch (const EOleError &error) {
        DrawLog(aWhere, error.Message());
    } catch (const std::exception &error) {
        DrawLog(aWhere, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        DrawLog(aWhere, QStringLiteral("failed"));
    }
}

// Writes a property of the object a variant holds.
void DrawSet(const QVariant &aObject, const QString &aName, const QVariant &aValue)
{
    // A variant without an object raises here, under the property's name, so that the caller's
    // catch block treats it like a refused call.
    const TAutomationRef object = OleObject(aObject);
    if (!object)
        throw EOleError(aName + QStringLiteral(": no object"));
    object->SetProperty(aName, aValue);
}

// Runs one DesignCAD command: its points are queued in CmdPoints first and Draw then uses them, so
// the order of the steps matters. Silent mode is on just for that time.
void DrawDesignCadCommand(const QString &aCommand, const std::vector<std::array<double, 3>> &aPoints)
{
    DrawSet(CadDocument, QStringLiteral("SilentMode"), true);
    try {
        const QVariant command = OleGet(CadDocument, aCommand);
        const QVariant points = OleGet(CadDocument, QStringLiteral("CmdPoints"));
        for (const auto &[x, y, z] : aPoints) {
            // With this flag set the point is passed with two coordinates and its Z is dropped.
            if (CadDcadNoBoundingBox)
                OleCall(points, QStringLiteral("SetCommandPoint"), {y, x});
            else
                OleCall(points, QStringLiteral("SetCommandPoint"), {y, x, z});
        }
        OleCall(command, QStringLiteral("Draw"));
    } catch (...) {
        // The program is never left silent after a failed command.
        DrawSet(CadDocument, QStringLiteral("SilentMode"), false);
        // Passed on so that the calling routine logs it under its own name.
        throw;
    }
    DrawSet(CadDocument, QStringLiteral("SilentMode"), false);
}

// Prefers the dispatch pointer when there is one and otherwise uses the application variant.
QVariant UstnApplication()
{
    return CadApplicationDispatch ? OleVariant(CadApplicationDispatch) : CadApplication;
}

// A MicroStation Point3d in the CAD program's own order (x easting, y northing).
QVariant UstnPoint(double aEasting, double aNorthing, double aZ)
{
    // This helper does not swap anything: callers hand over the easting first, as in
    // UstnPoint(Ys[0], Xs[0], 0).
    return QVariantMap{{QStringLiteral("X"), aEasting}, {QStringLiteral("Y"), aNorthing}, {QStringLiteral("Z"), aZ}};
}

QVariant AcadModelSpace()
{
    return OleGet(CadDocument, QStringLiteral("ModelSpace"));
}

// The handle of an object just created, unless batch mode is on (then nothing is asked of the CAD
// program for it).
void NoteCreatedObject(const QVariant &aObj)
{
    if (CadBatchMode)
        return;
    QString handle;
    GetCadEntityHandle(aObj, handle);
    LastCreatedHandle = handle;
}

// For these two versions the calls that hand a vertex array to AddPolyLine or AddMLine are skipped
// and the typed commands take over. DrawCadPolyline still tries point objects first where they are
// in use.
bool IsGstarNoArray()
{
    return CadVersion == 224 || CadVersion == 225;
}

// A created MicroStation element is not part of the drawing until it is added to a model; a line
// taken by the collector therefore must not come through here.
void AddUstnElementToModel(const QVariant &aElement)
{
    OleCall(OleGet(UstnApplication(), QStringLiteral("ActiveModelReference")), QStringLiteral("AddElement"), {aElement});
}

} // namespace cad_draw_detail

using namespace cad_draw_detail;

namespace {

// A static inside the function is built at its first use, so a collector can be installed during
// program start whatever the order in which globals are initialised.
TCadCreatedEntityCollector &CreatedEntityCollector()
{
    static TCadCreatedEntityCollector collector;
    return collector;
}

// A MicroStation line string through the vertices: over automation a line element with its further
// vertices added, else the "place smartline" macro.
int DrawUstnLineString(const double *Xs, const double *Ys, int Count)
{
    TCadDrawConnection connection;
    int result = 0;
    if (CadDrawUstnAutomation()) {
        try {
            // The element is created from the first two vertices, so Count must be at least 2;
            // DrawCadMultiline checks this before calling.
            const QVariant element =
                OleCall(UstnApplication(), QStringLiteral("CreateLineElement2"),
                        {QVariant(), UstnPoint(Ys[0], Xs[0], 0), UstnPoint(Ys[1], Xs[1], 0)});
            for (int i = 2; i < Count; ++i)
                OleCall(element, QStringLiteral("AddVertex"), {UstnPoint(Ys[i], Xs[i], 0)});
            AddUstnElementToModel(element);
            // Set before the handle is read: the element is in the model by now, and an error
            // while reading its handle must not make the macro below draw it again.
            result = 1;
            NoteCreatedObject(element);
        } catch (...) {
            DrawLogError("DrawCadMultiline");
        }
    }
    // Reached when automation is not in use or has failed. UstnMacroLines is a shared buffer, so
    // it is emptied before the macro's lines are collected and run.
    if (result == 0) {
        UstnMacroLines.clear();
        UstnMacroLines << QStringLiteral("Sub main") << QStringLiteral("Dim Point As MbePoint")
                       << QStringLiteral("MbeSendCommand \"place smartline\"");
        // Each vertex sets the Basic variable Point and sends it as a data point. Northing 100 and
        // easting 200 give Point.x the 200 and Point.y the 100; the # marks the number as a
        // double.
        for (int i = 0; i < Count; ++i)
            UstnMacroLines << QStringLiteral("Point.x = ") + CadNumberText(Ys[i], CadS(4)) + QLatin1Char('#')
                           << QStringLiteral("Point.y = ") + CadNumberText(Xs[i], CadS(4)) + QLatin1Char('#')
                           << QStringLiteral("Point.z = 0.0#") << QStringLiteral("MbeSendDataPoint Point, 1%");
        UstnMacroLines << QStringLiteral("MbeStartDefaultCommand") << QStringLiteral("End Sub");
        result = RunCollectedUstnMacro();
        if (result > 0)
            CadDrawNoteLastCreated();
    }
    return result;
}

// Whether the multiline form of the cached line type asks for a multiline: "#"{J}{style}
// with a digit J and a style name.
bool MultilineSpec(int &aJustification, QString &aStyle)
{
    // Set ahead of the checks, so the caller sees -1 whenever the answer is false; the style is
    // left untouched then. "#2Wall" gives justification 2 and style "Wall", while "#2" has no
    // style name and is turned down.
    aJustification = -1;
    if (CachedCadLineType.size() <= 2 || !CachedCadLineType.startsWith(QLatin1Char('#')))
        return false;
    // isDigit also accepts digits of other scripts. Their codes lie above '9', and without the
    // second test the subtraction below would yield a large number instead of 0 to 9.
    const QChar digit = CachedCadLineType.at(1);
    if (!digit.isDigit() || digit.unicode() > '9')
        return false;
    aJustification = digit.unicode() - '0';
    aStyle = CachedCadLineType.mid(2);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Frame

TCadDrawGroup CadDrawGroupOf(int aPlatform)
{
    // Platforms in one group share a drawing branch, though not always the way of drawing: the
    // automation tests below leave out cadUstn7 and cadAcadR14, which are drawn by text. A
    // platform not listed ends up as CadDrawUnsupported in the drawing routines.
    switch (aPlatform) {
    case cadUstn7:
    case cadUstn:
        return TCadDrawGroup::Ustn;
    case cadAcadR14:
    case cadAcad:
    case cadIcad:
        return TCadDrawGroup::Acad;
    case cadTurboCad:
        return TCadDrawGroup::TurboCad;
    case cadDesignCad:
        return TCadDrawGroup::DesignCad;
    case cadCorelDraw:
        return TCadDrawGroup::CorelDraw;
    default:
        return TCadDrawGroup::None;
    }
}

// Clearing comes first so that a drawing that fails does not leave the previous object's handle to
// be taken for its own. EnsureCadPlatform has to run before CadPlatform is read.
TCadDrawGroup CadDrawBegin(bool aClearLastCreated)
{
    if (aClearLastCreated)
        LastCreatedHandle.clear();
    EnsureCadPlatform();
    return CadDrawGroupOf(CadPlatform);
}

bool CadDrawUstnAutomation()
{
    return CadPlatform == cadUstn && CadUseOle;
}

bool CadDrawAcadAutomation()
{
    return (CadPlatform == cadAcad || CadPlatform == cadIcad) && CadUseOle;
}

// Remembers whether connecting succeeded, so that the destructor disconnects only what this object
// connected. As a local variable it covers early returns and exceptions too.
TCadDrawConnection::TCadDrawConnection() : FOpened(ConnectCad()) {}

TCadDrawConnection::~TCadDrawConnection()
{
    if (FOpened)
        DisconnectCad();
}

QString CadNumberText(double aValue, TCadNumberForm aForm)
{
    switch (aForm.Kind) {
    case TCadNumberKind::Fixed:
        return FloatToFixedStr(aForm.Decimals, aValue);
    case TCadNumberKind::Signed: {
        // If the formatter gives a negative value without its sign, the sign is put back: -0.00001
        // arriving as "0.0000" becomes "-0.0000".
        QString text = InvariantFloatToStrF(aValue, aForm.Decimals);
        if (aValue < 0 && !text.startsWith(QLatin1Char('-')))
            text.prepend(QLatin1Char('-'));
        return text;
    }
    case TCadNumberKind::Rounded:
        return FloatToStrRounded(aValue, aForm.Decimals);
    }
    return QString();
}

// Easting goes first: X 10, Y 20, Z 5 is written in the order 20,10,5, each number in the form
// asked for. The point must not contain spaces, because a space ends an entry on the command line.
QString CadDrawPoint(double X, double Y, double Z, TCadNumberForm aForm)
{
    return CadNumberText(Y, aForm) + QLatin1Char(',') + CadNumberText(X, aForm) + QLatin1Char(',') +
           CadNumberText(Z, aForm);
}

QString CadDrawPoint2D(double X, double Y, TCadNumberForm aForm)
{
    return CadNumberText(Y, aForm) + QLatin1Char(',') + CadNumberText(X, aForm);
}

// The same swap as in the text forms, for points handed to automation calls; callers pass X and Y
// in the model's order and must not swap them beforehand.
QVariant CadDrawAutomationPoint(double X, double Y, double Z)
{
    return MakeCadPointVariant(Y, X, Z);
}

bool CadDrawUsesIcadPoints()
{
    return CadPlatform == cadIcad && CadIcadPointObjects;
}

// Builds the vertex argument of AddPolyLine and AddMLine, with every Z at zero. It is a list of
// point objects when aLibrary is set and the platform uses them, else a flat array. Errors other
// than a refused Item index pass to the caller, which then tries another way.
QVariant CadDrawPointList(const double *Xs, const double *Ys, int Count, bool aLibrary, int aItemBase)
{
    // -1 stands for "use the configured base", so it cannot be given as a base of its own. With
    // base 1 the vertex i = 2 is read back as item 3.
    const int itemBase = aItemBase == -1 ? CadIcadItemBase : aItemBase;
    if (aLibrary && CadDrawUsesIcadPoints()) {
        const QVariant points =
            OleCall(OleGet(CadApplication, QStringLiteral("Library")), QStringLiteral("CreatePoints"));
        bool addressed = true;
        for (int i = 0; i < Count && addressed; ++i) {
            OleCall(points, QStringLiteral("Add"));
            QVariant item;
            try {
                item = OleCall(points, QStringLiteral("Item"), {i + itemBase});
            } catch (const EOleError &) {
                // Products whose items cannot be addressed by index get the list built at its head.
                addressed = false;
                // The half-filled list is dropped and a new one is begun below.
                break;
            }
            DrawSet(item, QStringLiteral("x"), Ys[i]);
            DrawSet(item, QStringLiteral("y"), Xs[i]);
            DrawSet(item, QStringLiteral("z"), 0.0);
        }
        if (addressed)
            return points;
        const QVariant rebuilt =
            OleCall(OleGet(CadApplication, QStringLiteral("Library")), QStringLiteral("CreatePoints"));
        OleCall(rebuilt, QStringLiteral("Add"));
        // Runs from the last vertex to the first because each added point is expected at index 0,
        // ahead of those before it: three vertices are written as 2, 1, 0 and so stand as 0, 1, 2.
        // The first point was added before the loop, hence the test for Count - 1.
        for (int i = Count - 1; i >= 0; --i) {
            if (i != Count - 1)
                OleCall(rebuilt, QStringLiteral("Add"));
            const QVariant item = OleCall(rebuilt, QStringLiteral("Item"), {0});
            DrawSet(item, QStringLiteral("x"), Ys[i]);
            DrawSet(item, QStringLiteral("y"), Xs[i]);
            DrawSet(item, QStringLiteral("z"), 0.0);
        }
        return rebuilt;
    }
    // Three numbers per vertex, easting first: the vertices (X 1, Y 2) and (X 3, Y 4) become 2, 1,
    // 0, 4, 3, 0.
    QVariantList array;
    array.reserve(3 * Count);
    for (int i = 0; i < Count; ++i)
        array << Ys[i] << Xs[i] << 0.0;
    return array;
}

void CadDrawDensify(const double *Xs, const double *Ys, const double *Bulges, int Count, std::vector<double> &OutXs,
                    std::vector<double> &OutYs, double aDeviation)
{
    // The outputs are emptied before the inputs are read, so the input arrays must not be the
    // storage of the output vectors. A Count of zero or less leaves both empty.
    OutXs.clear();
    OutYs.clear();
    if (Count <= 0)
        return;
    OutXs.push_back(Xs[0]);
    OutYs.push_back(Ys[0]);
    for (int i = 0; i + 1 < Count; ++i) {
        // Bulges[i] belongs to the segment from vertex i to i + 1, so the last vertex's bulge is
        // not read. A null array means straight segments, and so does a bulge that is infinite or
        // not a number.
        const double bulge = Bulges ? Bulges[i] : 0.0;
        if (bulge != 0 && std::isfinite(bulge)) {
            // The arc is computed in the CAD program's plane (x easting, y northing), so that a
            // bulge turns the way the CAD program turns it.
            TDynDoubleArray eastings, northings;
            try {
                const int n = BulgeToPoints(Ys[i], Xs[i], Ys[i + 1], Xs[i + 1], bulge, aDeviation, eastings, northings);
                // The first and last points of the arc are left out, since the given vertices are
                // added themselves and stay exact. With n = 5 the points 1, 2 and 3 are taken;
                // with n = 2 none are.
                for (int k = 1; k + 1 < n; ++k) {
                    OutXs.push_back(northings[k]);
                    OutYs.push_back(eastings[k]);
                }
            } catch (...) {
                // Coincident ends: the segment has no arc to follow.
            }
        }
        OutXs.push_back(Xs[i + 1]);
        OutYs.push_back(Ys[i + 1]);
    }
}

// Hands back the previous collector so that the caller can put it back later. Installing an empty
// one turns reporting off, even while CollectCreatedEntities is set.
TCadCreatedEntityCollector SetCadCreatedEntityCollector(TCadCreatedEntityCollector aCollector)
{
    TCadCreatedEntityCollector old = std::move(CreatedEntityCollector());
    CreatedEntityCollector() = std::move(aCollector);
    return old;
}

// True means that the collector has taken the entity. DrawCadLine then keeps a MicroStation
// element out of the model; an AutoCAD line is in model space already, so the answer is not used
// there.
bool ReportCreatedCadEntity(const QVariant &aObj, double X1, double Y1, double Z1, double X2, double Y2, double Z2)
{
    if (!CollectCreatedEntities || !CreatedEntityCollector())
        return false;
    return CreatedEntityCollector()(aObj, X1, Y1, Z1, X2, Y2, Z2);
}

// The counterpart of NoteCreatedObject for typed commands and macros, which return no object: the
// program is asked for its last entity instead. Call it only after a command that reported
// success, or the handle of an older entity would be picked up.
void CadDrawNoteLastCreated()
{
    if (CadBatchMode)
        return;
    QString handle;
    GetLastCadEntityHandle(handle);
    LastCreatedHandle = handle;
}

// ---------------------------------------------------------------------------------------------
// Lines

int DrawCadLine(double X1, double Y1, double Z1, double X2, double Y2, double Z2)
{
    // The result is above zero when a line was drawn or its command was sent, and
    // CadDrawUnsupported for a platform without a branch. Exceptions from the automation calls are
    // logged here and not passed on.
    switch (CadDrawBegin()) {
    case TCadDrawGroup::Ustn: {
        if (CadDrawUstnAutomation()) {
            TCadDrawConnection connection;
            try {
                const QVariant element = OleCall(UstnApplication(), QStringLiteral("CreateLineElement2"),
                                                 {QVariant(), UstnPoint(Y1, X1, Z1), UstnPoint(Y2, X2, Z2)});
                // A collected element waits for its cell; only one that was not taken goes into
                // the model now.
                if (!ReportCreatedCadEntity(element, X1, Y1, Z1, X2, Y2, Z2)) {
                    AddUstnElementToModel(element);
                    NoteCreatedObject(element);
                }
                return 1;
            } catch (...) {
                DrawLogError("DrawCadLine");
                // No key-in is tried after a failed automation call; the text form below serves
                // the sessions without automation.
                return 0;
            }
        }
        QString text = QStringLiteral("place line;");
        // With both heights exactly zero the points are sent with two coordinates; one height
        // other than zero is enough to send all three for both ends.
        if (Z1 == 0 && Z2 == 0)
            text += QStringLiteral("xy=") + CadDrawPoint2D(X1, Y1, CadF(4)) + QStringLiteral(";xy=") +
                    CadDrawPoint2D(X2, Y2, CadF(4)) + QStringLiteral(";nocommand");
        else
            text += QStringLiteral("xy=") + CadDrawPoint(X1, Y1, Z1, CadF(4)) + QStringLiteral(";xy=") +
                    CadDrawPoint(X2, Y2, Z2, CadF(4)) + QStringLiteral(";nocommand");
        const int result = SendCadCommandEx(text, true);
        if (result > 0)
            CadDrawNoteLastCreated();
        return result;
    }
    case TCadDrawGroup::Acad: {
        TCadDrawConnection connection;
        int result = 0;
        if (CadDrawAcadAutomation()) {
            try {
                const QVariant line = OleCall(AcadModelSpace(), QStringLiteral("AddLine"),
                                              {CadDrawAutomationPoint(X1, Y1, Z1), CadDrawAutomationPoint(X2, Y2, Z2)});
                FixIcadEntityProperties(line);
                OleCall(line, QStringLiteral("Update"));
                // The line exists from here on, so an error in the two calls below is only logged
                // and does not lead to a second, typed line.
                result = 1;
                NoteCreatedObject(line);
                ReportCreatedCadEntity(line, X1, Y1, Z1, X2, Y2, Z2);
            } catch (...) {
                DrawLogError("DrawCadLine");
            }
        }
        if (result == 0) {
            // The space enters the first point, the first return enters the second, and the last
            // return answers the prompt for a further point and so ends the command.
            result = SendCadCommand(QStringLiteral("_LINE ") + CadDrawPoint(X1, Y1, Z1, CadF(4)) + QLatin1Char(' ') +
                                    CadDrawPoint(X2, Y2, Z2, CadF(4)) + QStringLiteral("\r\r"));
            if (result > 0)
                CadDrawNoteLastCreated();
        }
        return result;
    }
    case TCadDrawGroup::TurboCad: {
        TCadDrawConnection connection;
        try {
            OleCall(OleGet(CadDocument, QStringLiteral("Graphics")), QStringLiteral("AddLineSingle"),
                    {Y1, X1, Z1, Y2, X2, Z2});
        } catch (...) {
            DrawLogError("DrawCadLine");
        }
        return 0;
    }
    case TCadDrawGroup::DesignCad: {
        TCadDrawConnection connection;
        try {
            DrawDesignCadCommand(QStringLiteral("Line"), {{X1, Y1, Z1}, {X2, Y2, Z2}});
        } catch (...) {
            DrawLogError("DrawCadLine");
        }
        return 0;
    }
    case TCadDrawGroup::CorelDraw: {
        TCadDrawConnection connection;
        try {
            // The segment is flat: neither Z1 nor Z2 is passed on.
            OleCall(OleGet(CadDocument, QStringLiteral("ActiveLayer")), QStringLiteral("CreateLineSegment"),
                    {Y1, X1, Y2, X2});
            // Takes the new line out of the selection, so that it is not left selected for
            // whatever is done next.
            DrawSet(OleGet(CadDocument, QStringLiteral("ActiveShape")), QStringLiteral("Selected"), false);
        } catch (...) {
            DrawLogError("DrawCadLine");
        }
        return 0;
    }
    case TCadDrawGroup::None:
        break;
    }
    return CadDrawUnsupported;
}

// ---------------------------------------------------------------------------------------------
// Polylines and multilines

int DrawCadPolyline(const double *Xs, const double *Ys, const double * /*Zs*/, const double *Bulges, int Count,
                    bool /*Closed*/)
{
    // Too few vertices draw nothing and return 2. CadDrawBegin has not run at this point, so
    // LastCreatedHandle still holds its earlier value.
    if (Count < 2)
        return 2;
    switch (CadDrawBegin()) {
    case TCadDrawGroup::Ustn: {
        // A line string has no arcs: each bulge becomes points along its arc.
        std::vector<double> xs, ys;
        // The arc points are computed for nine tenths of the allowed deviation: 0.01 becomes
        // 0.009. The result never has fewer vertices than were given, so it passes the count check
        // in DrawCadMultiline.
        CadDrawDensify(Xs, Ys, Bulges, Count, xs, ys, CadArcDeviation * 0.9);
        return DrawCadMultiline(xs.data(), ys.data(), int(xs.size()));
    }
    case TCadDrawGroup::Acad: {
        TCadDrawConnection connection;
        int result = 0;
        QVariant polyline;
        if (CadDrawAcadAutomation()) {
            // Three ways are tried in turn while result is 0: point objects, a coordinate array,
            // then the typed command.
            if (CadDrawUsesIcadPoints()) {
                try {
                    polyline = OleCall(AcadModelSpace(), QStringLiteral("AddPolyLine"),
                                       {CadDrawPointList(Xs, Ys, Count, true)});
                    FixIcadEntityProperties(polyline);
                    result = 1;
                } catch (...) {
                    DrawLogError("DrawCadPolyline");
                }
            }
            if (result == 0 && !IsGstarNoArray()) {
                try {
                    polyline = OleCall(AcadModelSpace(), QStringLiteral("AddPolyLine"),
                                       {CadDrawPointList(Xs, Ys, Count, false)});
                    result = 1;
                } catch (...) {
                    DrawLogError("DrawCadPolyline");
                }
            }
            if (result == 1) {
                try {
                    // Bulges are set after creation because AddPolyLine takes only the vertices.
                    // This has its own try block: the polyline is already drawn, and falling back
                    // to the command line because of a refused bulge would draw it twice.
                    for (int i = 0; i < Count; ++i)
                        OleCall(polyline, QStringLiteral("SetBulge"), {i, Bulges ? Bulges[i] : 0.0});
                } catch (...) {
                    // The polyline stays with the bulges it took.
                    DrawLogError("DrawCadPolyline");
                }
                try {
                    // Kept apart from the bulges so that the object is still refreshed when one of
                    // them was refused.
                    OleCall(polyline, QStringLiteral("Update"));
                } catch (...) {
                    DrawLogError("DrawCadPolyline");
                }
                NoteCreatedObject(polyline);
            }
        }
        if (result == 0) {
            // Typed vertices are straight: arcs go as points along them, close enough that the
            // three decimals of the text keep them within the arc deviation.
            std::vector<double> xs, ys;
            CadDrawDensify(Xs, Ys, Bulges, Count, xs, ys, CadArcDeviation / 4);
            QString text = CadCommandPrefix + QStringLiteral("_PLINE");
            for (std::size_t i = 0; i < xs.size(); ++i)
                text += QLatin1Char(' ') + CadDrawPoint2D(xs[i], ys[i], CadS(3));
            // Each vertex is preceded by a space, so the last one is still open: the first return
            // enters it and the second ends the command.
            text += QStringLiteral("\r\r");
            result = SendCadCommand(text);
            if (result > 0)
                CadDrawNoteLastCreated();
        }
        return result;
    }
    default:
        return CadDrawUnsupported;
    }
}

int DrawCadMultiline(const double *Xs, const double *Ys, int Count)
{
    if (Count < 2)
        return 2;
    // On the AutoCAD-like platforms a true multiline is tried when the cached line type asks for
    // one, by automation and then by command. Failing that, or without such a line type, a plain
    // polyline is drawn in the same two steps.
    switch (CadDrawBegin()) {
    case TCadDrawGroup::Ustn:
        return DrawUstnLineString(Xs, Ys, Count);
    case TCadDrawGroup::Acad: {
        TCadDrawConnection connection;
        const bool automation = CadDrawAcadAutomation();
        QVariant list;
        bool haveList = false;
        if (automation) {
            if (CadDrawUsesIcadPoints()) {
                try {
                    list = CadDrawPointList(Xs, Ys, Count, true);
                    haveList = true;
                } catch (...) {
                    DrawLogError("DrawCadMultiline");
                }
            }
            // Also covers a point list that could not be built. The list is made once and serves
            // both AddMLine and AddPolyLine below.
            if (!haveList) {
                list = CadDrawPointList(Xs, Ys, Count, false);
                haveList = true;
            }
        }
        int result = 0;
        int justification = -1;
        QString style;
        if (MultilineSpec(justification, style)) {
            if (automation && !IsGstarNoArray()) {
                try {
                    // AddMLine is given vertices only and takes justification, scale and style
                    // from these variables, so they must be set before the call. They are not set
                    // back afterwards.
                    SetCadSystemVariable(QStringLiteral("CMLJUST"), justification);
                    SetCadSystemVariable(QStringLiteral("CMLSCALE"), 1.0);
                    SetCadSystemVariable(QStringLiteral("CMLSTYLE"), style);
                    const QVariant multiline = OleCall(AcadModelSpace(), QStringLiteral("AddMLine"), {list});
                    if (CadDrawUsesIcadPoints())
                        FixIcadEntityProperties(multiline);
                    // Scale and justification are set again on the object itself, where a refusal
                    // does no harm. The empty handlers keep it from reaching the outer one, which
                    // would send the multiline once more as a command.
                    try {
                        DrawSet(multiline, QStringLiteral("MLineScale"), 1.0);
                    } catch (...) {
                    }
                    try {
                        DrawSet(multiline, QStringLiteral("Justification"), justification);
                    } catch (...) {
                    }
                    OleCall(multiline, QStringLiteral("Update"));
                    result = 1;
                    NoteCreatedObject(multiline);
                } catch (...) {
                    DrawLogError("DrawCadMultiline");
                }
            }
            if (result == 0) {
                // 0 is top, 2 is bottom, and every other digit becomes _z here, so "#1" and "#7"
                // type the same option. The CMLJUST forms below send the digit itself.
                const QString option = justification == 0   ? QStringLiteral("_t")
                                       : justification == 2 ? QStringLiteral("_b")
                                                            : QStringLiteral("_z");
                const QString scale = CadNumberText(1.0, CadF(4));
                QString text;
                if (CadTypedValueIsUnsafe(style)) {
                    // A style name the command line would read as AutoLISP or as a line end goes
                    // inside one (command ...) expression of escaped strings.
                    QStringList tokens;
                    // For this program the three settings go in as system variables before _mline
                    // starts; for the others they are options of the command itself.
                    if (CadProgramName == QLatin1String("Bricscad"))
                        tokens << QStringLiteral("CMLJUST") << QString::number(justification)
                               << QStringLiteral("CMLSCALE") << scale << QStringLiteral("CMLSTYLE") << style
                               << QStringLiteral("_mline");
                    else
                        tokens << QStringLiteral("_mline") << QStringLiteral("_s") << scale << QStringLiteral("_j")
                               << option << QStringLiteral("_st") << style;
                    for (int i = 0; i < Count; ++i)
                        tokens << CadNumberText(Ys[i], CadR(4)) + QLatin1Char(',') + CadNumberText(Xs[i], CadR(4));
                    // An empty string in a LISP command call acts as a bare Enter and ends the
                    // multiline after its last vertex.
                    tokens << QString();
                    const QString expression = CadLispCommandExpression(tokens);
                    // An empty expression means that the tokens could not be put into one; nothing
                    // is sent then, and the result of 0 leads on to the plain polyline.
                    result = expression.isEmpty() ? 0 : SendCadCommand(CadCommandPrefix + expression + QLatin1Char('\r'));
                    if (result > 0)
                        CadDrawNoteLastCreated();
                } else if (CadProgramName == QLatin1String("Bricscad"))
                    text = CadCommandPrefix + QStringLiteral("CMLJUST ") + QString::number(justification) +
                           QStringLiteral(" CMLSCALE ") + scale + QStringLiteral(" CMLSTYLE ") + style +
                           QStringLiteral("\r_mline\r");
                else
                    text = CadCommandPrefix + QStringLiteral("_mline _s ") + scale + QStringLiteral(" _j ") + option +
                           QStringLiteral(" _st ") + style + QLatin1Char('\r');
                // Still empty when the style went through the LISP expression above, which has
                // sent its vertices already.
                if (!text.isEmpty()) {
                    for (int i = 0; i < Count; ++i)
                        text += CadNumberText(Ys[i], CadR(4)) + QLatin1Char(',') + CadNumberText(Xs[i], CadR(4)) +
                                QLatin1Char(' ');
                    // One return is enough here, unlike for _PLINE: the space after each vertex
                    // has entered it, so this only ends the command.
                    text += QLatin1Char('\r');
                    result = SendCadCommand(text);
                    if (result > 0)
                        CadDrawNoteLastCreated();
                }
            }
        }
        // A result of 0 means either that no multiline was asked for or that both ways of drawing
        // it failed.
        if (result == 0) {
            if (automation && !IsGstarNoArray()) {
                try {
                    const QVariant polyline = OleCall(AcadModelSpace(), QStringLiteral("AddPolyLine"), {list});
                    if (CadDrawUsesIcadPoints())
                        FixIcadEntityProperties(polyline);
                    OleCall(polyline, QStringLiteral("Update"));
                    result = 1;
                    NoteCreatedObject(polyline);
                } catch (...) {
                    DrawLogError("DrawCadMultiline");
                }
            }
            if (result == 0) {
                QString text = CadCommandPrefix + QStringLiteral("_PLINE");
                for (int i = 0; i < Count; ++i)
                    text += QLatin1Char(' ') + CadDrawPoint2D(Xs[i], Ys[i], CadS(4));
                text += QStringLiteral("\r\r");
                result = SendCadCommand(text);
                if (result > 0)
                    CadDrawNoteLastCreated();
            }
        }
        return result;
    }
    default:
        return CadDrawUnsupported;
    }
}

int SetCadSystemVariable(const QString &aName, const QVariant &aValue)
{
    // CadPlatform is read as it stands, without EnsureCadPlatform, so the platform must have been
    // settled before. cadAcadR14 is not served, although it shares the drawing branch of the other
    // two.
    TCadDrawConnection connection;
    if (CadPlatform != cadAcad && CadPlatform != cadIcad)
        return CadDrawUnsupported;
    if (CadUseOle) {
        // Turns a refusal into false, so that the next form of the value can be tried.
        const auto trySet = [&](const QVariant &aValueAs) {
            try {
                OleCall(CadDocument, QStringLiteral("SetVariable"), {aName, aValueAs});
                return true;
            } catch (...) {
                return false;
            }
        };
        // SetVariable wants the type that the variable has, so the value is offered as given, then
        // as integer, double and text, stopping at the first one accepted. The text "2" for an
        // integer variable is refused at first and taken as the integer 2.
        if (trySet(aValue) || trySet(aValue.toInt()) || trySet(aValue.toDouble()) || trySet(aValue.toString()))
            return 1;
    }
    // Reached without automation or when all four forms were refused; the value now has to be
    // written as text for the command line.
    QString text;
    if (aValue.canConvert<QString>() && !aValue.isNull())
        text = aValue.typeId() == QMetaType::Double ? InvariantFloatToStr(aValue.toDouble()) : aValue.toString();
    else if (aValue.canConvert<qlonglong>())
        text = QString::number(aValue.toLongLong());
    else
        text = CadNumberText(aValue.toDouble(), CadR(5));
    // One doubtful part, name or value, is enough to send both as escaped strings in a LISP
    // expression. If that cannot be built, nothing is sent and the result is 0.
    if (CadTypedValueIsUnsafe(aName) || CadTypedValueIsUnsafe(text)) {
        const QString expression = CadLispCommandExpression({aName, text});
        return expression.isEmpty() ? 0 : SendCadCommand(expression + QLatin1Char('\r'));
    }
    return SendCadCommand(aName + QLatin1Char(' ') + text + QLatin1Char('\r'));
}
