// The link's drawing commands: one routine per kind of object drawn in the running CAD program,
// and the frame they all share.
//
// The frame: every routine takes its points in geodetic order (X the northing, Y the easting, Z
// the elevation) and hands them to the CAD program easting first, as (Y, X, Z). It switches on
// the platform group; a group the routine does not serve gives CadDrawUnsupported (-100) at once,
// with nothing sent. The roads are tried in order of preference: automation first where the group
// has it and the link uses it (CadUseOle; never for AutoCAD R14, which is reached by DDE), then
// the typed command, key-in or BASIC macro of the platform. An automation failure never reaches a
// caller: it leaves the result at 0 and the next road follows.
//
// Results: 1 done; 0 not done or no success reported; -100 the platform is not served; 2 from
// the polyline routines when fewer than two points were given (nothing sent).
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

/// \brief What a drawing routine gives on a platform it does not serve.
inline constexpr int CadDrawUnsupported = -100;

/// \brief The platform groups of the drawing commands.
enum class TCadDrawGroup {
    None,      ///< 0, the built-in editor (50) and unknown codes: no drawing routine serves them
    Ustn,      ///< 1, 2
    Acad,      ///< 11, 12, 21
    TurboCad,  ///< 31
    DesignCad, ///< 41
    CorelDraw  ///< 60
};

/// \brief The group of a platform code.
TCadDrawGroup CadDrawGroupOf(int aPlatform);

/// \brief Steps 1 and 2 of every drawing routine: EnsureCadPlatform, then the group of the
/// platform chosen. With aClearLastCreated, LastCreatedHandle is cleared first.
TCadDrawGroup CadDrawBegin(bool aClearLastCreated = true);

/// \brief True on MicroStation V8 over automation (platform 2 with CadUseOle).
bool CadDrawUstnAutomation();
/// \brief True on the AutoCAD family over automation (12 or 21 with CadUseOle; never 11).
bool CadDrawAcadAutomation();

/// \brief Opens the connection for a routine and closes it on every way out when it opened it.
class TCadDrawConnection
{
public:
    TCadDrawConnection();
    ~TCadDrawConnection();
    TCadDrawConnection(const TCadDrawConnection &) = delete;
    TCadDrawConnection &operator=(const TCadDrawConnection &) = delete;
    bool Opened() const { return FOpened; }

private:
    bool FOpened;
};

// ---------------------------------------------------------------------------------------------
// Numbers and points in command texts (a point as decimal separator, no digit grouping)

/// \brief The number forms of the command texts.
enum class TCadNumberKind {
    Fixed,   ///< F(n): n decimals; a result that reads back as zero loses its minus sign
    Signed,  ///< S(n): n decimals; a negative value that rounds to zero keeps it ("-0.000")
    Rounded  ///< R(n): rounded to n decimals first, then written with n decimals
};
struct TCadNumberForm {
    TCadNumberKind Kind;
    int Decimals;
};
constexpr TCadNumberForm CadF(int aDecimals) { return {TCadNumberKind::Fixed, aDecimals}; }
constexpr TCadNumberForm CadS(int aDecimals) { return {TCadNumberKind::Signed, aDecimals}; }
constexpr TCadNumberForm CadR(int aDecimals) { return {TCadNumberKind::Rounded, aDecimals}; }

/// \brief A number in the form.
QString CadNumberText(double aValue, TCadNumberForm aForm);
/// \brief The CAD program's point "easting,northing,z" of a geodetic point (X northing, Y easting).
QString CadDrawPoint(double X, double Y, double Z, TCadNumberForm aForm);
/// \brief The plane point "easting,northing".
QString CadDrawPoint2D(double X, double Y, TCadNumberForm aForm);

/// \brief The automation point (easting, northing, elevation) of a geodetic point
/// (MakeCadPointVariant).
QVariant CadDrawAutomationPoint(double X, double Y, double Z);

/// \brief The point list of the AutoCAD family's polylines and multilines, every vertex at z 0:
/// on IntelliCAD (21) with CadIcadPointObjects and aLibrary a points object of the application's
/// Library (items from CadIcadItemBase, rebuilt through item 0 from the last vertex back when an
/// item cannot be addressed); otherwise an array of 3 * Count numbers. Raises EOleError when the
/// points object cannot be made. aItemBase, when not -1, is the index of the first item instead.
QVariant CadDrawPointList(const double *Xs, const double *Ys, int Count, bool aLibrary, int aItemBase = -1);
/// \brief True when CadDrawPointList makes a points object (IntelliCAD with point objects).
bool CadDrawUsesIcadPoints();

// ---------------------------------------------------------------------------------------------
// Curves on roads that take only vertices

/// \brief How far the vertices put along an arc on a vertex-only road may lie off it, in drawing
/// units: such a road never draws a bulge as its chord.
inline constexpr double CadArcDeviation = 0.001;

/// \brief The vertices of a polyline with bulges (Bulges[i] for the segment from vertex i; null:
/// all straight), each arc replaced by points along it within aDeviation (a road that rounds its
/// numbers passes less than CadArcDeviation, leaving room for the rounding); geodetic order in
/// and out (Xs northings, Ys eastings).
void CadDrawDensify(const double *Xs, const double *Ys, const double *Bulges, int Count, std::vector<double> &OutXs,
                    std::vector<double> &OutYs, double aDeviation);

// ---------------------------------------------------------------------------------------------
// What the drawing commands report about what they created

/// \brief The handle of the entity a drawing command created last; empty when none is known.
/// The drawing commands clear it when they start and set it after success unless CadBatchMode is
/// on.
extern QString LastCreatedHandle;
/// \brief A collection of created objects is open: the drawing commands report what they create.
extern bool CollectCreatedEntities;

/// \brief Takes an object a drawing command created into the open collection, with two opposite
/// corners of its extent (geodetic order); true when it was taken.
using TCadCreatedEntityCollector =
    std::function<bool(const QVariant &aObj, double X1, double Y1, double Z1, double X2, double Y2, double Z2)>;
/// \brief Installs the collection (empty: none); returns the one it replaces.
TCadCreatedEntityCollector SetCadCreatedEntityCollector(TCadCreatedEntityCollector aCollector);
/// \brief Reports a created object when a collection is open and installed; true when it was taken.
bool ReportCreatedCadEntity(const QVariant &aObj, double X1, double Y1, double Z1, double X2, double Y2, double Z2);

/// \brief LastCreatedHandle := the handle of the CAD program's last entity (GetLastCadEntityHandle),
/// unless CadBatchMode is on.
void CadDrawNoteLastCreated();

// ---------------------------------------------------------------------------------------------
// Lines, polylines, multilines

/// \brief A line from (X1, Y1, Z1) to (X2, Y2, Z2). Every group.
int DrawCadLine(double X1, double Y1, double Z1, double X2, double Y2, double Z2);
/// \brief A polyline through the first Count vertices with their bulges (Bulges[i]: the segment
/// from vertex i). Zs and Closed are accepted and not used: the vertices lie at elevation 0 and
/// the polyline stays open. MicroStation and the AutoCAD family; 2 when Count < 2.
int DrawCadPolyline(const double *Xs, const double *Ys, const double *Zs, const double *Bulges, int Count,
                    bool Closed);
/// \brief A multiline when the cached line type asks for one ("#"{J}{style}), else a polyline;
/// a line string on MicroStation. 2 when Count < 2.
int DrawCadMultiline(const double *Xs, const double *Ys, int Count);
/// \brief Sets a system variable of the AutoCAD or IntelliCAD program (12, 21; -100 elsewhere).
int SetCadSystemVariable(const QString &aName, const QVariant &aValue);
