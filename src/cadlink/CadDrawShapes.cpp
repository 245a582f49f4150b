/*
 * Draws points, rectangles, ellipses, elliptical arcs and circles in the running CAD program. The
 * public drawing routines start with CadDrawBegin, which clears LastCreatedHandle and names the
 * platform group, and then branch to that group's road. DrawCadEllipse passes on to one helper per
 * group, and DrawCadCircle goes through it with two equal axes. Where a road has no arc of its
 * own, CadEllipseArcPoints turns the arc into vertices for a line string or polyline. The handle
 * is noted after drawing: from the object where automation returns one, otherwise by asking for
 * the program's last entity.
 */
#include "CadDrawShapes.h"

#include "CadCommandChannel.h"
#include "CadDrawLines.h"
#include "CadDrawLines_p.h"
#include "CadEntityProperties.h"
#include "Corvane.h"
#include "RvxGeometry.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

using namespace cad_draw_detail;

namespace {

// True when the sweep (degrees) leaves the ellipse open; a whole turn, computed in floating point,
// still counts as closed.
bool IsPartialSweep(double aSweepDegrees)
{
    // The factor makes half the sweep in radians, whose sine vanishes at 0 and at whole turns. A
    // sweep of 90 gives sin 45° = 0.707, partial; 360 gives about 1e-16, below the limit and so
    // closed. A sweep of 0 counts as closed too.
    return std::fabs(std::sin(aSweepDegrees * M_PI / 360.0)) > 1e-12;
}

// The ellipse macro of MicroStation without automation: the whole ellipse placed through its
// tool settings.
int DrawUstnEllipseMacro(double X, double Y, double Z, double PrimaryAxis, double SecondaryAxis, double Rotation)
{
    // The text goes between the quotes as it stands, so a key-in passed here must hold no double
    // quote of its own.
    const auto keyin = [](const QString &aText) { return QStringLiteral("MbeSendCommand \"") + aText + QLatin1Char('"'); };
    // The list is shared by the macro routines, so it is emptied first; lines left from an earlier
    // macro would otherwise stand in front of this one. The constraints must come before the data
    // point, because that point places the ellipse with the settings in force. Rotation 30 is
    // written as 330.0000.
    UstnMacroLines.clear();
    UstnMacroLines << QStringLiteral("Sub main") << QStringLiteral("Dim startPoint As MbePoint")
                   << QStringLiteral("Dim point As MbePoint, point2 As MbePoint")
                   << QStringLiteral("MbeSetAppVariable \"IGEN\", \"tcb->msToolSettings.igen.placeEllipseMode\", 0&")
                   << keyin(QStringLiteral("PLACE ELLIPSE ICON "))
                   << keyin(QStringLiteral("IGEN CONSTRAIN PRIMARY ") + CadNumberText(PrimaryAxis, CadS(4)))
                   << keyin(QStringLiteral("IGEN CONSTRAIN SECONDARY ") + CadNumberText(SecondaryAxis, CadS(4)))
                   << keyin(QStringLiteral("IGEN CONSTRAIN ROTATION ") + CadNumberText(360 - Rotation, CadS(4)))
                   << QStringLiteral("point.x = ") + CadNumberText(Y, CadS(4))
                   << QStringLiteral("point.y = ") + CadNumberText(X, CadS(4))
                   << QStringLiteral("point.z = ") + CadNumberText(Z, CadS(4))
                   << QStringLiteral("MbeSendDataPoint point, 1%") << QStringLiteral("MbeStartDefaultCommand")
                   << QStringLiteral("End Sub");
    return RunCollectedUstnMacro();
}

// Takes whole axis lengths and degrees. With automation in use its outcome is final: 1 or 0, and
// the macro is not tried. Without it, partial sweeps become line strings and everything else goes
// to the ellipse macro.
int DrawUstnEllipse(double X, double Y, double Z, double PrimaryAxis, double SecondaryAxis, double Rotation,
                    double StartAngle, double SweepAngle)
{
    if (CadDrawUstnAutomation()) {
        // Connected here as well: a caller that holds no connection still gets its ellipse.
        TCadDrawConnection connection;
        try {
            const QVariant application = UstnApplication();
            const QVariant orientation = OleCall(application, QStringLiteral("Matrix3dFromAxisAndRotationAngle"),
                                                 {2, -Rotation * M_PI / 180});
            // A sweep of 0 is the callers' way of asking for a whole ellipse; passed on as 0 it
            // would describe an arc of no length.
            const double sweep = SweepAngle == 0 ? 360 : SweepAngle;
            // The call wants radii and radians, so the axis lengths are halved and the angles
            // converted. The empty first argument stands for no template element.
            const QVariant element =
                OleCall(application, QStringLiteral("CreateArcElement2"),
                        {QVariant(), UstnPoint(Y, X, Z), PrimaryAxis / 2, SecondaryAxis / 2, orientation,
                         FloatMod(StartAngle * M_PI / 180, 2 * M_PI, true), sweep * M_PI / 180});
            AddUstnElementToModel(element);
            if (!CadBatchMode) {
                // The element is already in the model here. A failed redraw is swallowed, since
                // the outer handler would report 0 for an ellipse that exists.
                try {
                    OleCall(element, QStringLiteral("Redraw"));
                } catch (...) {
                }
            }
            NoteCreatedObject(element);
            return 1;
        } catch (...) {
            DrawLogError("DrawCadEllipse");
            return 0;
        }
    }
    if (SweepAngle != 0 && IsPartialSweep(SweepAngle)) {
        // The macro's ellipse tool places whole ellipses only: an arc goes as a line string of
        // points along it. Four decimals of the macro leave room below the arc deviation.
        std::vector<double> xs, ys;
        // The arc is held to 0.0009. Rounding to four decimals moves a coordinate by at most
        // 0.00005, or about 0.00007 across both, so the total stays under 0.001.
        CadEllipseArcPoints(X, Y, PrimaryAxis, SecondaryAxis, Rotation, StartAngle, SweepAngle, CadArcDeviation * 0.9,
                            xs, ys);
        // At least two points always come back, so the result 2 for too few vertices cannot arise
        // here. The vertices carry no elevation, so Z does not reach an arc on this road.
        return DrawCadMultiline(xs.data(), ys.data(), int(xs.size()));
    }
    const int result = DrawUstnEllipseMacro(X, Y, Z, PrimaryAxis, SecondaryAxis, Rotation);
    // The macro hands back no object, so the handle has to come from the program's last entity.
    if (result > 0)
        CadDrawNoteLastCreated();
    return result;
}

// Automation only. It gives 0 both when automation is not in use and when it fails, and
// DrawCadCircle relies on that 0 to send its typed command instead.
int DrawAcadEllipse(double X, double Y, double Z, double PrimaryAxis, double SecondaryAxis, double Rotation,
                    double StartAngle, double SweepAngle)
{
    TCadDrawConnection connection;
    if (!CadDrawAcadAutomation())
        return 0;
    try {
        const double a = Rotation * M_PI / 180;
        const QVariant centre = CadDrawAutomationPoint(X, Y, Z);
        // The major axis is a vector in the CAD program's plane: x east, y north.
        const QVariant major = MakeCadPointVariant(std::cos(a) * PrimaryAxis / 2, std::sin(a) * PrimaryAxis / 2, 0);
        // The major axis vector has half the primary length and the third argument is the ratio of
        // the axes: 10 and 4 give a vector of length 5 and a ratio of 0.4. PrimaryAxis must
        // therefore not be 0.
        const QVariant ellipse =
            OleCall(AcadModelSpace(), QStringLiteral("AddEllipse"), {centre, major, SecondaryAxis / PrimaryAxis});
        FixIcadEntityProperties(ellipse);
        if (IsPartialSweep(SweepAngle)) {
            // The program runs an elliptical arc counter-clockwise from start to end, so a
            // negative sweep swaps the ends. Start 30 with sweep -90 becomes from -60 to 30, which
            // covers the same piece. Whole sweeps skip this and keep the closed ellipse just made.
            const double from = SweepAngle >= 0 ? StartAngle : StartAngle + SweepAngle;
            const double to = SweepAngle >= 0 ? StartAngle + SweepAngle : StartAngle;
            DrawSet(ellipse, QStringLiteral("StartAngle"), FloatMod(from * M_PI / 180, 2 * M_PI, false));
            DrawSet(ellipse, QStringLiteral("EndAngle"), FloatMod(to * M_PI / 180, 2 * M_PI, false));
        }
        OleCall(ellipse, QStringLiteral("Update"));
        NoteCreatedObject(ellipse);
        return 1;
    } catch (...) {
        DrawLogError("DrawCadEllipse");
        return 0;
    }
}

// Draws at elevation 0 and notes no handle, so LastCreatedHandle stays empty as CadDrawBegin left
// it.
int DrawTurboCadEllipse(double X, double Y, double PrimaryAxis, double SecondaryAxis, double Rotation,
                        double StartAngle, double SweepAngle)
{
    TCadDrawConnection connection;
    try {
        const QVariant graphics = OleGet(CadDocument, QStringLiteral("Graphics"));
        if (SweepAngle != 0 && IsPartialSweep(SweepAngle)) {
            // TurboCAD's ellipse has no start or sweep: an arc goes as a polyline along it.
            std::vector<double> xs, ys;
            CadEllipseArcPoints(X, Y, PrimaryAxis, SecondaryAxis, Rotation, StartAngle, SweepAngle, CadArcDeviation,
                                xs, ys);
            // The polyline starts without vertices and gets them one by one, easting first, in the
            // order along the arc.
            const QVariant polyline = OleCall(graphics, QStringLiteral("AddLineMultiple"));
            const QVariant vertices = OleGet(polyline, QStringLiteral("Vertices"));
            for (std::size_t i = 0; i < xs.size(); ++i)
                OleCall(vertices, QStringLiteral("Add"), {ys[i], xs[i], 0.0});
            return 1;
        }
        // The axis points follow the rotation, as the AutoCAD family's major axis does.
        const double a = Rotation * M_PI / 180;
        const double c = std::cos(a), s = std::sin(a);
        // Three points define the ellipse: centre, end of the primary axis, end of the secondary
        // axis. The secondary direction (-s, c) is the primary one (c, s) turned a quarter
        // counter-clockwise; with Rotation 90 the primary end lies due north of the centre and the
        // secondary end due west.
        OleCall(graphics, QStringLiteral("AddEllipseRotatedEllipse"),
                {Y, X, 0.0, Y + c * PrimaryAxis / 2, X + s * PrimaryAxis / 2, 0.0, Y - s * SecondaryAxis / 2,
                 X + c * SecondaryAxis / 2, 0.0});
        return 1;
    } catch (...) {
        DrawLogError("DrawCadEllipse");
        return 0;
    }
}

} // namespace

// Replaces the contents of Xs (northings) and Ys (eastings) with points from the start of the arc
// to its end. StartAngle and SweepAngle are true angles from the primary axis in degrees. They are
// converted to the ellipse's parameter, which is then divided into equal steps.
void CadEllipseArcPoints(double X, double Y, double PrimaryAxis, double SecondaryAxis, double Rotation,
                         double StartAngle, double SweepAngle, double aDeviation, std::vector<double> &Xs,
                         std::vector<double> &Ys)
{
    const double a = std::fabs(PrimaryAxis) / 2, b = std::fabs(SecondaryAxis) / 2;
    const double rot = Rotation * M_PI / 180;
    // The parameter of the point that lies at an angle from the primary axis.
    const auto parameter = [&](double aAngle) { return std::atan2(a * std::sin(aAngle), b * std::cos(aAngle)); };
    const double start = StartAngle * M_PI / 180;
    // Angle and parameter differ unless the axes are equal: with half axes 10 and 5, the point at
    // 45° has parameter atan2(2, 1), about 63.4°. Using the angle itself would start the arc at
    // the wrong place.
    const double t0 = parameter(start);
    // atan2 answers within half a turn either way, so this difference can have the wrong sign and
    // has lost any whole turns. The branches below restore both.
    double sweep = parameter(start + SweepAngle * M_PI / 180) - t0;
    // The parameter turns the way the angle does, by as many whole turns.
    const double turns = std::floor(std::fabs(SweepAngle) / 360.0);
    // On a circle, start 170 and sweep 20 give -170 - 170 = -340, and one added turn makes 20.
    // Start 0 and sweep 450 give 90, and the whole turn counted above brings back 450.
    if (SweepAngle >= 0) {
        while (sweep < 0)
            sweep += 2 * M_PI;
        sweep += turns * 2 * M_PI;
    } else {
        while (sweep > 0)
            sweep -= 2 * M_PI;
        sweep -= turns * 2 * M_PI;
    }
    // An affine image of a circle: a chord of the unit circle that keeps within d / max(a, b)
    // keeps within d on the ellipse.
    const double radius = std::max(a, b);
    // Two is the least count, which keeps the division by count - 1 below valid. Zero axes or a
    // zero sweep give two coinciding points.
    int count = 2;
    if (radius > 0 && sweep != 0) {
        TDynDoubleArray cx, cy;
        // Only the number of points is taken from this circle of the longer half axis; its
        // coordinates in cx and cy are not used.
        count = std::max(2, ArcToPoints(0, 0, radius, t0, sweep, aDeviation, cx, cy));
    }
    Xs.resize(count);
    Ys.resize(count);
    const double cr = std::cos(rot), sr = std::sin(rot);
    for (int i = 0; i < count; ++i) {
        // The first point falls on t0 and the last on t0 + sweep, so both ends of the arc are kept
        // however few points there are.
        const double t = t0 + sweep * i / (count - 1);
        const double u = a * std::cos(t), v = b * std::sin(t);
        // u along the primary axis, v along the secondary; easting and northing from the rotation.
        Ys[i] = Y + u * cr - v * sr;
        Xs[i] = X + u * sr + v * cr;
    }
}

// Only the MicroStation and AutoCAD family roads can report success. Automation is tried first on
// both, and a failure on the AutoCAD family falls through to the typed command.
int DrawCadPoint(double X, double Y, double Z)
{
    int result = 0;
    switch (CadDrawBegin()) {
    case TCadDrawGroup::Ustn:
        if (CadDrawUstnAutomation()) {
            TCadDrawConnection connection;
            // A point is a line of length 0; the line notes its own handle (none while collected).
            return DrawCadLine(X, Y, Z, X, Y, Z);
        }
        result = SendCadCommand(QStringLiteral("place point;xy=") + CadDrawPoint(X, Y, Z, CadS(6)) +
                                QStringLiteral(";nocommand"));
        break;
    case TCadDrawGroup::Acad: {
        TCadDrawConnection connection;
        if (CadDrawAcadAutomation()) {
            QVariant point;
            const QVariant at = CadDrawAutomationPoint(X, Y, Z);
            try {
                const QVariant modelSpace =
                    OleGet(OleGet(CadApplication, QStringLiteral("ActiveDocument")), QStringLiteral("ModelSpace"));
                try {
                    point = OleCall(modelSpace, QStringLiteral("AddPoint"), {at});
                    // Set as soon as the point exists. If a later step such as Update throws, the
                    // result stays 1 and the command below is not sent, so no second point is
                    // drawn.
                    result = 1;
                } catch (const EOleError &) {
                    // AutoCAD itself has no other method to try, so its error goes to the outer
                    // handler. The other programs of the family get a second attempt under the
                    // name AddPointEntity.
                    if (CadPlatform == cadAcad)
                        throw;
                    point = OleCall(modelSpace, QStringLiteral("AddPointEntity"), {at});
                    result = 1;
                }
                FixIcadEntityProperties(point);
                OleCall(point, QStringLiteral("Update"));
                NoteCreatedObject(point);
                return result;
            } catch (...) {
                DrawLogError("DrawCadPoint");
            }
        }
        if (result == 0)
            result = SendCadCommand(CadCommandPrefix + QStringLiteral("_POINT ") + CadDrawPoint(X, Y, Z, CadS(6)) +
                                    QLatin1Char('\r'));
        break;
    }
    // The result is 0 whether or not the dot was added, so a caller cannot tell success from
    // failure here; DesignCAD below behaves the same way.
    case TCadDrawGroup::TurboCad: {
        TCadDrawConnection connection;
        try {
            OleCall(OleGet(CadDocument, QStringLiteral("Graphics")), QStringLiteral("AddDot"), {Y, X, Z});
        } catch (...) {
            DrawLogError("DrawCadPoint");
        }
        return 0;
    }
    case TCadDrawGroup::DesignCad: {
        TCadDrawConnection connection;
        try {
            DrawDesignCadCommand(QStringLiteral("PointMark"), {{X, Y, Z}});
        } catch (...) {
            DrawLogError("DrawCadPoint");
        }
        return 0;
    }
    default:
        return CadDrawUnsupported;
    }
    // Reached by the key-in and by the AutoCAD family when automation did not finish. Those ways
    // hold no noted object, so the last entity is looked up.
    if (result > 0)
        CadDrawNoteLastCreated();
    return result;
}

// The two points are opposite corners, and the sides run parallel to the axes. No elevation is
// taken.
int DrawCadRectangle(double X1, double Y1, double X2, double Y2)
{
    switch (CadDrawBegin()) {
    case TCadDrawGroup::Ustn: {
        // Fill is switched off before the block is placed so that it is drawn as an outline. A
        // corner at northing 100, easting 200 is written 200.000000,100.000000.
        const int result = SendCadCommandEx(QStringLiteral("active fill off;place block orthogonal;xy=") +
                                                CadDrawPoint2D(X1, Y1, CadF(6)) + QStringLiteral(";xy=") +
                                                CadDrawPoint2D(X2, Y2, CadF(6)) + QStringLiteral(";null"),
                                            true);
        if (result > 0)
            CadDrawNoteLastCreated();
        return result;
    }
    case TCadDrawGroup::TurboCad: {
        TCadDrawConnection connection;
        try {
            OleCall(OleGet(CadDocument, QStringLiteral("Graphics")), QStringLiteral("AddLineRectangle"),
                    {Y1, X1, 0.0, Y2, X2, 0.0});
            return 1;
        } catch (...) {
            DrawLogError("DrawCadRectangle");
            return 0;
        }
    }
    case TCadDrawGroup::Acad: {
        TCadDrawConnection connection;
        int result = 0;
        // Programs with the old command line and the three versions listed skip automation and go
        // straight to the typed command.
        if (CadDrawAcadAutomation() && !CadIcadOldCommandLine && CadVersion != 237 && CadVersion != 224 &&
            CadVersion != 225) {
            try {
                // The corners go round the outline, changing one coordinate at a time; in another
                // order the sides would cross. Four vertices suffice because the closed property
                // adds the last side.
                const double xs[4] = {X1, X2, X2, X1};
                const double ys[4] = {Y1, Y1, Y2, Y2};
                // The final 1 makes a points object number its items from 1; it has no bearing
                // when a plain array is built.
                const QVariant list = CadDrawPointList(xs, ys, 4, true, 1);
                const QVariant polyline = OleCall(AcadModelSpace(), QStringLiteral("AddPolyLine"), {list});
                FixIcadEntityProperties(polyline);
                DrawSet(polyline, QStringLiteral("closed"), true);
                OleCall(polyline, QStringLiteral("Update"));
                NoteCreatedObject(polyline);
                result = 1;
            } catch (...) {
                DrawLogError("DrawCadRectangle");
            }
        }
        if (result == 0) {
            // The typed command carries three decimals, so 12.34567 arrives as 12.346.
            result = SendCadCommand(QStringLiteral("_Rectangle ") + CadDrawPoint2D(X1, Y1, CadS(3)) + QLatin1Char('\r') +
                                    CadDrawPoint2D(X2, Y2, CadS(3)) + QLatin1Char('\r'));
            if (result > 0)
                CadDrawNoteLastCreated();
        }
        return result;
    }
    default:
        return CadDrawUnsupported;
    }
}

// PrimaryAxis and SecondaryAxis are full lengths and the angles are degrees; a SweepAngle of 0
// means the whole ellipse. Z is not passed on for TurboCAD.
int DrawCadEllipse(double X, double Y, double Z, double PrimaryAxis, double SecondaryAxis, double Rotation,
                   double StartAngle, double SweepAngle)
{
    switch (CadDrawBegin()) {
    case TCadDrawGroup::Ustn:
        return DrawUstnEllipse(X, Y, Z, PrimaryAxis, SecondaryAxis, Rotation, StartAngle, SweepAngle);
    case TCadDrawGroup::Acad:
        return DrawAcadEllipse(X, Y, Z, PrimaryAxis, SecondaryAxis, Rotation, StartAngle, SweepAngle);
    case TCadDrawGroup::TurboCad:
        return DrawTurboCadEllipse(X, Y, PrimaryAxis, SecondaryAxis, Rotation, StartAngle, SweepAngle);
    default:
        return CadDrawUnsupported;
    }
}

// CadDrawBegin runs here to learn the group and again inside DrawCadEllipse. Both calls come
// before anything is drawn, so the second clearing of the handle loses nothing.
int DrawCadCircle(double X, double Y, double Z, double Radius)
{
    const TCadDrawGroup group = CadDrawBegin();
    // The axes are diameters: a radius of 5 is passed as 10, and the automation roads halve it
    // again.
    int result = DrawCadEllipse(X, Y, Z, 2 * Radius, 2 * Radius, 0, 0, 0);
    // Only the AutoCAD family has this second road; other groups keep the ellipse's result, -100
    // included. The command takes the radius itself, so centre northing 100, easting 200 and
    // radius 5 end in 200.0000,100.0000,0.0000 5.0000.
    if (result <= 0 && group == TCadDrawGroup::Acad) {
        TCadDrawConnection connection;
        result = SendCadCommand(CadCommandPrefix + QStringLiteral("_CIRCLE ") + CadDrawPoint(X, Y, Z, CadS(4)) +
                                QLatin1Char(' ') + CadNumberText(Radius, CadS(4)) + QLatin1Char('\r'));
        if (result > 0)
            CadDrawNoteLastCreated();
    }
    return result;
}
