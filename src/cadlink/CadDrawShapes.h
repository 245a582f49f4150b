// The drawing commands for single points, axis-parallel rectangles, ellipses (with elliptical
// arcs) and circles, on the frame of CadDrawLines.h: geodetic order in (X northing, Y easting),
// easting first towards the CAD program; -100 for a platform a routine does not serve.
#pragma once

#include <vector>

/// \brief A point at (X, Y, Z). MicroStation, the AutoCAD family, TurboCAD, DesignCAD.
int DrawCadPoint(double X, double Y, double Z);
/// \brief The axis-parallel rectangle with the opposite corners (X1, Y1) and (X2, Y2) at elevation
/// 0. MicroStation, the AutoCAD family, TurboCAD.
int DrawCadRectangle(double X1, double Y1, double X2, double Y2);
/// \brief An ellipse or elliptical arc: centre (X, Y, Z), full axis lengths, the primary axis's
/// direction (Rotation, degrees from the easting axis, counter-clockwise), StartAngle and
/// SweepAngle in degrees from the primary axis (a SweepAngle of 0 or a multiple of 360: the whole
/// ellipse). MicroStation, the AutoCAD family, TurboCAD.
int DrawCadEllipse(double X, double Y, double Z, double PrimaryAxis, double SecondaryAxis, double Rotation,
                   double StartAngle, double SweepAngle);
/// \brief A circle: the full ellipse with both axes 2 * Radius, typed as a circle on the AutoCAD
/// family where that is not drawn.
int DrawCadCircle(double X, double Y, double Z, double Radius);

/// \brief Points along an elliptical arc (geodetic order: Xs northings, Ys eastings), each chord
/// within aDeviation of the curve; the ends lie at StartAngle and StartAngle + SweepAngle (angles
/// measured from the primary axis, as the ellipse's own angles are).
void CadEllipseArcPoints(double X, double Y, double PrimaryAxis, double SecondaryAxis, double Rotation,
                         double StartAngle, double SweepAngle, double aDeviation, std::vector<double> &Xs,
                         std::vector<double> &Ys);
