// Ellipses and elliptic arcs: points of a parameter, the box, rectangle crossing, nearest points
// and lengths. Rotation R is clockwise from +Y: the major axis points along (sin R, cos R).
#include "CadModelImplCurves.h"

#include "RvxGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {


// A sweep this close to a whole number of turns is a whole turn: readers compute sweeps as
// differences of parameters written with 8 decimals.
constexpr double WholeTurnTolerance = 1e-8;

// Samples of the curve before the nearest point is refined: fine enough that the sampled
// minimum lies in the valley of the true one also for flat ellipses.
constexpr int NearestSamples = 720;

// Gauss-Legendre nodes and weights of order 8 (positive half) and the panels of the length.
constexpr std::array<double, 4> GaussNodes = {0.1834346424956498, 0.5255324099163290,
                                              0.7966664774136267, 0.9602898564975363};
constexpr std::array<double, 4> GaussWeights = {0.3626837833783620, 0.3137066458778873,
                                                0.2223810344533745, 0.1012285362903763};
constexpr int LengthPanels = 256;

bool InRect(const TCadPoint3D &p, const TCadPoint3D &aMin, const TCadPoint3D &aMax)
{
    return p.X >= aMin.X && p.X <= aMax.X && p.Y >= aMin.Y && p.Y <= aMax.Y;
}

} // namespace

std::shared_ptr<ICadModelBaseObject> CmEllipseEntity::CreateEmpty()
{
    return std::make_shared<CmEllipseEntity>();
}

std::shared_ptr<CmEntity> CmEllipseEntity::NewCopyTarget()
{
    return NewIfExactly<CmEllipseEntity>();
}

int CmEllipseEntity::Get_EntityType()
{
    return cmeEllipse;
}

double CmEllipseEntity::Get_MinorRadius()
{
    return fMinorRadius;
}

void CmEllipseEntity::Set_MinorRadius(double value)
{
    fMinorRadius = value;
    GeometryChanged();
}

double CmEllipseEntity::Get_MajorRadius()
{
    return fMajorRadius;
}

void CmEllipseEntity::Set_MajorRadius(double value)
{
    fMajorRadius = value;
    GeometryChanged();
}

double CmEllipseEntity::Get_XDeltaCenter()
{
    return fXDeltaCenter;
}

void CmEllipseEntity::Set_XDeltaCenter(double value)
{
    fXDeltaCenter = value;
    GeometryChanged();
}

double CmEllipseEntity::Get_YDeltaCenter()
{
    return fYDeltaCenter;
}

void CmEllipseEntity::Set_YDeltaCenter(double value)
{
    fYDeltaCenter = value;
    GeometryChanged();
}

double CmEllipseEntity::Get_StartAngle()
{
    return fStartAngle;
}

void CmEllipseEntity::Set_StartAngle(double value)
{
    fStartAngle = FloatMod(value, RvxTwoPi, true);
    GeometryChanged();
}

double CmEllipseEntity::Get_SweepAngle()
{
    return fSweepAngle;
}

void CmEllipseEntity::Set_SweepAngle(double value)
{
    fSweepAngle = value;
    GeometryChanged();
}

bool CmEllipseEntity::IsPartial()
{
    // A start that is not a number counts as not 0.
    if (!(fStartAngle == 0.0))
        return true;
    if (!std::isfinite(fSweepAngle))
        return true;
    // From parameter 0 only a whole turn is the whole ellipse: the creators give 0 for it,
    // the default and most readers 2 pi. Any other sweep is an arc.
    return std::fabs(FloatMod(fSweepAngle, RvxTwoPi, false)) > WholeTurnTolerance;
}

void CmEllipseEntity::ParameterRange(double &Start, double &Span)
{
    Start = std::isfinite(fStartAngle) ? fStartAngle : 0.0;
    Span = RvxTwoPi;
    if (!IsPartial() || !std::isfinite(fSweepAngle))
        return;
    const double span = FloatMod(-fSweepAngle, RvxTwoPi, true);
    if (span > WholeTurnTolerance && span < RvxTwoPi - WholeTurnTolerance)
        Span = span;
}

TCadPoint3D CmEllipseEntity::PointAt(double t) const
{
    const double sinR = std::sin(fRotation), cosR = std::cos(fRotation);
    const double ca = fMajorRadius * std::cos(t), sb = fMinorRadius * std::sin(t);
    return TCadPoint3D{fInsertionPoint.X + ca * sinR - sb * cosR,
                       fInsertionPoint.Y + ca * cosR + sb * sinR, fInsertionPoint.Z};
}

TCadPoint3D CmEllipseEntity::GetStartPoint()
{
    return PointAt(fStartAngle);
}

TCadPoint3D CmEllipseEntity::GetEndPoint()
{
    return PointAt(fStartAngle - fSweepAngle);
}

double CmEllipseEntity::Area()
{
    return std::numbers::pi * fMinorRadius * fMajorRadius;
}

void CmEllipseEntity::Rotate(const TCadPoint3D &BasePoint, double RotationAngle)
{
    CmInsertionPointEntity::Rotate(BasePoint, RotationAngle);
    // The rotation is measured clockwise: turning the ellipse counter-clockwise lowers it.
    fRotation = FloatMod(fRotation - RotationAngle, RvxTwoPi, true);
}

void CmEllipseEntity::ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor)
{
    CmInsertionPointEntity::ScaleEntity(BasePoint, ScaleFactor);
    fMajorRadius *= ScaleFactor;
    fMinorRadius *= ScaleFactor;
}

bool CmEllipseEntity::GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint)
{
    const double sinR = std::sin(fRotation), cosR = std::cos(fRotation);
    // Major and minor semi-axis vectors.
    const double ux = fMajorRadius * sinR, uy = fMajorRadius * cosR;
    const double vx = -fMinorRadius * cosR, vy = fMinorRadius * sinR;
    const double w = std::sqrt(ux * ux + vx * vx);
    const double h = std::sqrt(uy * uy + vy * vy);
    const TCadPoint3D &c = fInsertionPoint;
    const TCadPoint3D lo{c.X - w, c.Y - h, c.Z}, hi{c.X + w, c.Y + h, c.Z};
    if (!std::isfinite(lo.X) || !std::isfinite(lo.Y) || !std::isfinite(hi.X) || !std::isfinite(hi.Y))
        return false;
    MinPoint = lo;
    MaxPoint = hi;
    return true;
}

bool CmEllipseEntity::IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    if (!IsBBCrossingRect(MinPoint, MaxPoint))
        return false;
    double start = 0.0, span = 0.0;
    ParameterRange(start, span);
    // Without a crossing of the sides the curve lies wholly inside or wholly outside: one of
    // its points tells which.
    if (InRect(PointAt(start), MinPoint, MaxPoint))
        return true;
    const TCadPoint3D &c = fInsertionPoint;
    const double sinR = std::sin(fRotation), cosR = std::cos(fRotation);
    const double a = fMajorRadius, b = fMinorRadius;
    const TCadPoint3D corners[4] = {TCadPoint3D{MinPoint.X, MinPoint.Y, 0.0},
                                    TCadPoint3D{MinPoint.X, MaxPoint.Y, 0.0},
                                    TCadPoint3D{MaxPoint.X, MaxPoint.Y, 0.0},
                                    TCadPoint3D{MaxPoint.X, MinPoint.Y, 0.0}};
    if (a == 0.0 || b == 0.0) {
        // A flat ellipse is the segment along its other axis (a point when both are 0, and the
        // point has been tested).
        const double ex = a != 0.0 ? a * sinR : -b * cosR;
        const double ey = a != 0.0 ? a * cosR : b * sinR;
        if (ex == 0.0 && ey == 0.0)
            return false;
        return SegmentIntersectsRect(c.X - ex, c.Y - ey, c.X + ex, c.Y + ey, MinPoint.X,
                                     MinPoint.Y, MaxPoint.X, MaxPoint.Y);
    }
    // In the frame of the axes, scaled by the radii, the ellipse is the unit circle, the
    // parameter its polar angle, and the rectangle's sides stay segments.
    double ux[4], uy[4];
    for (int i = 0; i < 4; ++i) {
        const double dx = corners[i].X - c.X, dy = corners[i].Y - c.Y;
        ux[i] = (dx * sinR + dy * cosR) / a;
        uy[i] = (-dx * cosR + dy * sinR) / b;
    }
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        if (ArcIntersectsSegment(ux[i], uy[i], ux[j], uy[j], 0.0, 0.0, 1.0, start, span))
            return true;
    }
    return false;
}

bool CmEllipseEntity::GetClosestPoint(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint)
{
    double start = 0.0, span = 0.0;
    ParameterRange(start, span);
    const bool whole = span >= RvxTwoPi;
    auto dist2 = [&](double t) {
        const TCadPoint3D p = PointAt(t);
        const double dx = p.X - RefPoint.X, dy = p.Y - RefPoint.Y;
        return dx * dx + dy * dy;
    };
    const double step = span / NearestSamples;
    std::vector<double> d(NearestSamples + 1);
    for (int i = 0; i <= NearestSamples; ++i)
        d[size_t(i)] = dist2(start + step * i);
    double best = d[0];
    double bestT = start;
    for (int i = 0; i <= NearestSamples; ++i) {
        if (!std::isfinite(d[size_t(i)]))
            return false;
        if (d[size_t(i)] < best) {
            best = d[size_t(i)];
            bestT = start + step * i;
        }
    }
    // Every valley of the samples is refined: up to four feet of normals compete, and two of
    // them may lie closer than the samples tell apart.
    for (int i = 0; i <= NearestSamples; ++i) {
        const int prev = i > 0 ? i - 1 : (whole ? NearestSamples - 1 : 0);
        const int next = i < NearestSamples ? i + 1 : (whole ? 1 : NearestSamples);
        if (d[size_t(i)] > d[size_t(prev)] || d[size_t(i)] > d[size_t(next)])
            continue;
        // Golden-section search between the neighbours; an arc's ends bound it.
        double lo = start + step * (i - 1), hi = start + step * (i + 1);
        if (!whole) {
            lo = std::max(lo, start);
            hi = std::min(hi, start + span);
        }
        constexpr double invPhi = 0.6180339887498949;
        double x1 = hi - invPhi * (hi - lo), x2 = lo + invPhi * (hi - lo);
        double f1 = dist2(x1), f2 = dist2(x2);
        for (int k = 0; k < 100 && hi - lo > 1e-15; ++k) {
            if (f1 < f2) {
                hi = x2;
                x2 = x1;
                f2 = f1;
                x1 = hi - invPhi * (hi - lo);
                f1 = dist2(x1);
            } else {
                lo = x1;
                x1 = x2;
                f1 = f2;
                x2 = lo + invPhi * (hi - lo);
                f2 = dist2(x2);
            }
        }
        const double t = (lo + hi) / 2.0;
        const double f = dist2(t);
        if (f < best) {
            best = f;
            bestT = t;
        }
    }
    ResultPoint = PointAt(bestT);
    return true;
}

double CmEllipseEntity::Length()
{
    double start = 0.0, span = 0.0;
    ParameterRange(start, span);
    const double a = fMajorRadius, b = fMinorRadius;
    auto speed = [&](double t) {
        const double s = a * std::sin(t), c = b * std::cos(t);
        return std::sqrt(s * s + c * c);
    };
    const double panel = span / LengthPanels;
    double sum = 0.0;
    for (int p = 0; p < LengthPanels; ++p) {
        const double mid = start + panel * (p + 0.5), half = panel / 2.0;
        for (size_t k = 0; k < GaussNodes.size(); ++k)
            sum += GaussWeights[k] * (speed(mid - half * GaussNodes[k]) + speed(mid + half * GaussNodes[k]));
    }
    return sum * panel / 2.0;
}

void CmEllipseEntity::CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    const CmEllipseEntity &source = SourceAs<CmEllipseEntity>(aFrom);
    CmRotatedEntity::CopyGeometryFromEntity(aFrom);
    fXDeltaCenter = source.fXDeltaCenter;
    fYDeltaCenter = source.fYDeltaCenter;
    fStartAngle = source.fStartAngle;
    fSweepAngle = source.fSweepAngle;
    fMinorRadius = source.fMinorRadius;
    fMajorRadius = source.fMajorRadius;
}
