// Circles and circular arcs: boxes, nearest points, rectangle tests, offsets and scaling.
#include "CadModelImplCurves.h"

#include "RvxGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {


// Above this sweep an arc is tested against the rectangle's sides; up to it the box decides.
constexpr double BoxDecidesSweep = std::numbers::pi / 4.0;

// The centre's Z is carried over, so the points of a circle lie in its plane. The angle may exceed
// one turn: GetEndPoint and GetMidPoint pass start plus sweep unreduced.
TCadPoint3D PointOnCircle(const TCadPoint3D &aCentre, double aRadius, double aAngle)
{
    double dx = 0.0, dy = 0.0;
    PolarToXY(aAngle, aRadius, dx, dy);
    return TCadPoint3D{aCentre.X + dx, aCentre.Y + dy, aCentre.Z};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CmCircleEntity
// ---------------------------------------------------------------------------------------------

std::shared_ptr<ICadModelBaseObject> CmCircleEntity::CreateEmpty()
{
    return std::make_shared<CmCircleEntity>();
}

std::shared_ptr<CmEntity> CmCircleEntity::NewCopyTarget()
{
    return NewIfExactly<CmCircleEntity>();
}

int CmCircleEntity::Get_EntityType()
{
    return cmeCircle;
}

double CmCircleEntity::Get_Radius()
{
    return fRadius;
}

void CmCircleEntity::Set_Radius(double value)
{
    fRadius = value;
    GeometryChanged();
}

quint8 CmCircleEntity::Get_PolyType()
{
    return fPolyType;
}

// The type plays no part in the box, so unlike Set_Radius this does not call GeometryChanged.
void CmCircleEntity::Set_PolyType(quint8 value)
{
    fPolyType = value;
}

double CmCircleEntity::Area()
{
    return std::numbers::pi * fRadius * fRadius;
}

// The radius is stored with whatever sign it was given, so the absolute value keeps the length
// from turning negative.
double CmCircleEntity::Length()
{
    return RvxTwoPi * std::fabs(fRadius);
}

bool CmCircleEntity::GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint)
{
    // The box is worked out on the first request and then answered from the fields until the flag
    // is cleared. Centre (10, 5) with radius 2 gives (8, 3) to (12, 7), flat at the centre's Z.
    if (!fBoundingBoxUpdated) {
        const TCadPoint3D &c = fInsertionPoint;
        fMinPoint = TCadPoint3D{c.X - fRadius, c.Y - fRadius, c.Z};
        fMaxPoint = TCadPoint3D{c.X + fRadius, c.Y + fRadius, c.Z};
        fBoundingBoxResult = true;
        fBoundingBoxUpdated = true;
    }
    MinPoint = fMinPoint;
    MaxPoint = fMaxPoint;
    return fBoundingBoxResult;
}

bool CmCircleEntity::GetClosestPoint(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint)
{
    const TCadPoint3D &c = fInsertionPoint;
    // From the centre every point of the circle is equally near and there is no direction to
    // follow, so the point at angle 0 is given. RefPoint's Z is ignored throughout.
    if (RefPoint.X == c.X && RefPoint.Y == c.Y)
        ResultPoint = TCadPoint3D{c.X + fRadius, c.Y, c.Z};
    else
        ResultPoint = PointOnCircle(c, fRadius, c.AngleTo(RefPoint));
    return true;
}

bool CmCircleEntity::IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    if (!IsBBCrossingRect(MinPoint, MaxPoint))
        return false;
    // A circle wholly inside the rectangle meets none of its sides, so it has to be accepted
    // before the tests below, which look for a meeting with the outline.
    if (IsInsideRect(MinPoint, MaxPoint))
        return true;
    const TCadPoint3D &c = fInsertionPoint;
    const double d[4] = {Distance2D(c.X, c.Y, MinPoint.X, MinPoint.Y),
                         Distance2D(c.X, c.Y, MaxPoint.X, MaxPoint.Y),
                         Distance2D(c.X, c.Y, MinPoint.X, MaxPoint.Y),
                         Distance2D(c.X, c.Y, MaxPoint.X, MinPoint.Y)};
    // With one corner no farther than the radius and another no nearer, the outline must meet the
    // circle on the way between them. Centre (0, 0), radius 5 and the rectangle (3, 3) to (10, 10)
    // give distances from 4.24 to 14.14, so they cross.
    if (*std::min_element(d, d + 4) <= fRadius && fRadius <= *std::max_element(d, d + 4))
        return true;
    // With every corner outside, the circle still crosses a side that cuts through it (a strip
    // across the circle): the corners alone would miss it.
    return ArcIntersectsRect(c.X, c.Y, fRadius, 0.0, RvxTwoPi, MinPoint.X, MinPoint.Y, MaxPoint.X,
                             MaxPoint.Y);
}

// Works on a copy and leaves this entity as it was. A positive distance enlarges a positive
// radius; an inward one that passes the centre comes out on the other side, so radius 3 with
// distance -5 gives 2. An arc passes the cast too, being a CmCircleEntity.
std::shared_ptr<ICadModelEntity> CmCircleEntity::Offset(double Distance)
{
    const std::shared_ptr<ICadModelEntity> copy = Copy();
    if (auto *circle = dynamic_cast<CmCircleEntity *>(copy.get()))
        circle->Set_Radius(std::fabs(fRadius + Distance));
    return copy;
}

void CmCircleEntity::ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor)
{
    CmInsertionPointEntity::ScaleEntity(BasePoint, ScaleFactor);
    fRadius *= ScaleFactor;
}

void CmCircleEntity::CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    const CmCircleEntity &source = SourceAs<CmCircleEntity>(aFrom);
    CmInsertionPointEntity::CopyGeometryFromEntity(aFrom);
    fRadius = source.fRadius;
}

void CmCircleEntity::CopySpecificPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    fPolyType = SourceAs<CmCircleEntity>(aFrom).fPolyType;
}

// ---------------------------------------------------------------------------------------------
// CmArcEntity
// ---------------------------------------------------------------------------------------------

std::shared_ptr<ICadModelBaseObject> CmArcEntity::CreateEmpty()
{
    return std::make_shared<CmArcEntity>();
}

std::shared_ptr<CmEntity> CmArcEntity::NewCopyTarget()
{
    return NewIfExactly<CmArcEntity>();
}

int CmArcEntity::Get_EntityType()
{
    return cmeArc;
}

double CmArcEntity::Get_StartAngle()
{
    return fStartAngle;
}

// The start is kept within one turn from 0, so -pi/2 is stored as 3 pi/2.
void CmArcEntity::Set_StartAngle(double value)
{
    fStartAngle = FloatMod(value, RvxTwoPi, true);
    GeometryChanged();
}

double CmArcEntity::Get_SweepAngle()
{
    return fSweepAngle;
}

// Stored as given, not reduced: folding it like the start would turn a full turn of 2 pi into 0
// and lose the sign, which tells the direction from the start.
void CmArcEntity::Set_SweepAngle(double value)
{
    fSweepAngle = value;
    GeometryChanged();
}

// Reduced like the start angle: start 3 pi/2 with sweep pi ends at pi/2. The end can therefore be
// less than the start, and the sweep cannot be had back by subtracting the two.
double CmArcEntity::EndAngle()
{
    return FloatMod(fStartAngle + fSweepAngle, RvxTwoPi, true);
}

TCadPoint3D CmArcEntity::GetStartPoint()
{
    return PointOnCircle(fInsertionPoint, fRadius, fStartAngle);
}

TCadPoint3D CmArcEntity::GetEndPoint()
{
    return PointOnCircle(fInsertionPoint, fRadius, fStartAngle + fSweepAngle);
}

// Half the sweep is added to the start because averaging the start and EndAngle fails across angle
// 0: for start 3 pi/2 and sweep pi the middle is at angle 0, while the average of 3 pi/2 and pi/2
// is pi, the opposite side.
TCadPoint3D CmArcEntity::GetMidPoint()
{
    return PointOnCircle(fInsertionPoint, fRadius, fStartAngle + fSweepAngle / 2.0);
}

double CmArcEntity::Length()
{
    return std::fabs(fSweepAngle) * std::fabs(fRadius);
}

void CmArcEntity::Rotate(const TCadPoint3D &BasePoint, double RotationAngle)
{
    CmCircleEntity::Rotate(BasePoint, RotationAngle);
    // The sweep is relative to the start, so turning the start turns the middle and the end with
    // it.
    fStartAngle = FloatMod(fStartAngle + RotationAngle, RvxTwoPi, true);
}

bool CmArcEntity::GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint)
{
    if (!fBoundingBoxUpdated) {
        const TCadPoint3D &c = fInsertionPoint;
        double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
        ArcBoundingBox(c.X, c.Y, fRadius, fStartAngle, fSweepAngle, minX, minY, maxX, maxY);
        fMinPoint = TCadPoint3D{minX, minY, c.Z};
        fMaxPoint = TCadPoint3D{maxX, maxY, c.Z};
        fBoundingBoxResult = true;
        fBoundingBoxUpdated = true;
    }
    MinPoint = fMinPoint;
    MaxPoint = fMaxPoint;
    return fBoundingBoxResult;
}

// Takes the nearest point of the full circle if the arc covers it, otherwise the nearer end, and
// the end point on a tie. For radius 1 about (0, 0), start 0 and sweep pi/2, the reference (-3, 0)
// finds angle pi outside the sweep; the ends are 4 and 3.16 away, so (0, 1) is the answer.
bool CmArcEntity::GetClosestPoint(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint)
{
    TCadPoint3D onCircle;
    CmCircleEntity::GetClosestPoint(RefPoint, onCircle);
    const TCadPoint3D &c = fInsertionPoint;
    // The angle is taken from the point found, not from RefPoint, which has no direction of its
    // own when it lies on the centre.
    if (AngleInSweep(c.AngleTo(onCircle), fStartAngle, fSweepAngle)) {
        ResultPoint = onCircle;
        return true;
    }
    const TCadPoint3D start = GetStartPoint();
    const TCadPoint3D end = GetEndPoint();
    ResultPoint = RefPoint.Distance2D(start) < RefPoint.Distance2D(end) ? start : end;
    return true;
}

bool CmArcEntity::IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    if (!IsBBCrossingRect(MinPoint, MaxPoint))
        return false;
    // A flat arc hardly differs from its box.
    if (std::fabs(fSweepAngle) <= BoxDecidesSweep)
        return true;
    // Only arcs sweeping more than pi/4 either way get here. Their box can hold much area far from
    // the curve, so a rectangle overlapping the box need not touch the arc.
    const TCadPoint3D &c = fInsertionPoint;
    return ArcIntersectsRect(c.X, c.Y, fRadius, fStartAngle, fSweepAngle, MinPoint.X, MinPoint.Y,
                             MaxPoint.X, MaxPoint.Y);
}

void CmArcEntity::CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    const CmArcEntity &source = SourceAs<CmArcEntity>(aFrom);
    CmCircleEntity::CopyGeometryFromEntity(aFrom);
    // The start was already reduced in the source, so both angles are copied as they are, without
    // the setters.
    fStartAngle = source.fStartAngle;
    fSweepAngle = source.fSweepAngle;
}
