// Plane similarity (four-parameter Helmert) transformation fitted by least squares between two
// sets of matching points: translation, rotation and uniform scale, with residuals and RMS errors.
// All computation is in long double.
//
//   X' = Xm + a (x - xm) - b (y - ym),   Y' = Ym + b (x - xm) + a (y - ym)
//
// where xm, ym and Xm, Ym are the means of the source and target points.
#pragma once

#include <span>

/// \brief One pair of matching points; the fit writes the residuals vX, vY.
struct THelmertPoint
{
    long double x = 0;  ///< source X
    long double y = 0;  ///< source Y
    long double X = 0;  ///< target X
    long double Y = 0;  ///< target Y
    long double vX = 0; ///< residual in X: X - transformed X
    long double vY = 0; ///< residual in Y: Y - transformed Y
};

/// \brief The means of the source (xm, ym) and target (Xm, Ym) coordinates over the first n points
/// (n is limited to the array; all four are 0 when n < 1).
void HelmertMeans(int n, std::span<const THelmertPoint> Points, long double &xm, long double &ym,
                  long double &Xm, long double &Ym);

/// \brief Applies the transformation with coefficients a, b about the given means to (x, y).
void HelmertTransformPoint(long double x, long double y, long double a, long double b,
                           long double xm, long double ym, long double Xm, long double Ym,
                           long double &XOut, long double &YOut);

/// \brief Least-squares fit over the first n points (limited to the array). False, with nothing
/// written, for n <= 1. Otherwise writes the residuals into the points and gives the means, the
/// coefficients a and b, the scale sqrt(a^2 + b^2), the rotation in degrees (counter-clockwise from
/// the source to the target frame, -180 .. 180) and the RMS errors. All source points equal leave
/// the fit undetermined and throw EZeroDivide.
bool HelmertFit(int n, std::span<THelmertPoint> Points, long double &xm, long double &ym,
                long double &Xm, long double &Ym, long double &a, long double &b,
                long double &Scale, long double &Rotation, long double &RmsTotal,
                long double &RmsX, long double &RmsY);

/// \brief Root mean squares of the residuals over the first n points, divided by n (not n - 4):
/// total sqrt((sum vX^2 + sum vY^2) / n), and in X and in Y alone; all 0 when n < 1.
void HelmertErrors(int n, std::span<const THelmertPoint> Points, long double &RmsTotal,
                   long double &RmsX, long double &RmsY);
