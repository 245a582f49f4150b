// The arithmetic and comparisons of the point record. Floating-point traps are off, so the
// division checks its divisors itself and throws the matching math error.
#include "CadTypes.h"
#include "CadTypesHelpers.h"
#include "PointListImpl.h"
#include "SysErrors.h"

#include <cmath>
#include <utility>

namespace {

// Divides for TCadPoint3D::Divide. A zero divisor of either sign throws before the division, so 0
// / 0 also ends in EZeroDivide. An infinite result from a finite value counts as overflow, for
// example 1e300 / 1e-300, while an infinity or NaN already in aValue passes through.
double CheckedDivide(double aValue, double aDivisor)
{
    if (aDivisor == 0.0)
        throw EZeroDivide();
    const double r = aValue / aDivisor;
    if (std::isinf(r) && std::isfinite(aValue))
        throw EOverflow();
    return r;
}

} // namespace

TCadPoint3D &TCadPoint3D::Add(const TCadPoint3D &aPoint)
{
    X += aPoint.X;
    Y += aPoint.Y;
    Z += aPoint.Z;
    return *this;
}

TCadPoint3D &TCadPoint3D::Subtract(const TCadPoint3D &aPoint)
{
    X -= aPoint.X;
    Y -= aPoint.Y;
    Z -= aPoint.Z;
    return *this;
}

void TCadPoint3D::Multiply(const TCadPoint3D &aPoint)
{
    X *= aPoint.X;
    Y *= aPoint.Y;
    Z *= aPoint.Z;
}

void TCadPoint3D::Divide(const TCadPoint3D &aPoint)
{
    // Component by component: a zero divisor leaves the earlier components already divided.
    X = CheckedDivide(X, aPoint.X);
    Y = CheckedDivide(Y, aPoint.Y);
    Z = CheckedDivide(Z, aPoint.Z);
}

void TCadPoint3D::Offset(double dX, double dY, double dZ)
{
    X += dX;
    Y += dY;
    Z += dZ;
}

void TCadPoint3D::Scale(double Factor)
{
    X *= Factor;
    Y *= Factor;
    Z *= Factor;
}

// Turns X and Y about the origin by Angle radians, from +X towards +Y, and leaves Z alone. For (1,
// 0) and pi / 2 the angle a is pi / 2 and r is 1, which gives (0, 1) up to rounding.
void TCadPoint3D::Rotate(double Angle)
{
    // Polar form rather than a rotation matrix, so results match those stored earlier.
    const double a = std::atan2(Y, X) + Angle;
    // Both a and r must be taken before X is overwritten, as each depends on the old X and Y.
    const double r = std::sqrt(X * X + Y * Y);
    X = std::cos(a) * r;
    Y = std::sin(a) * r;
}

// Shifts BasePoint to the origin, turns, and shifts back. BasePoint is read again by Add after
// this point has changed, so it must be a different object.
void TCadPoint3D::RotateAround(const TCadPoint3D &BasePoint, double Angle)
{
    Subtract(BasePoint);
    Rotate(Angle);
    Add(BasePoint);
}

void TCadPoint3D::ScaleAround(const TCadPoint3D &BasePoint, double Factor)
{
    Subtract(BasePoint);
    Scale(Factor);
    Add(BasePoint);
}

double TCadPoint3D::AngleTo(const TCadPoint3D &aPoint) const
{
    const double dx = aPoint.X - X;
    const double dy = aPoint.Y - Y;
    // Coincident points give 0 explicitly, because atan2 of two zeros can return pi when one of
    // them is a negative zero.
    if (dx == 0.0 && dy == 0.0)
        return 0.0;
    return std::atan2(dy, dx);
}

double TCadPoint3D::Distance2D(const TCadPoint3D &aPoint) const
{
    const double dx = X - aPoint.X;
    const double dy = Y - aPoint.Y;
    return std::sqrt(dx * dx + dy * dy);
}

double TCadPoint3D::Distance3D(const TCadPoint3D &aPoint) const
{
    const double dx = X - aPoint.X;
    const double dy = Y - aPoint.Y;
    const double dz = Z - aPoint.Z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool TCadPoint3D::IsEqual(const TCadPoint3D &aPoint) const
{
    return X == aPoint.X && Y == aPoint.Y && Z == aPoint.Z;
}

bool TCadPoint3D::SameAs(const TCadPoint3D &aPoint, double Tolerance) const
{
    // Each axis is checked on its own and strictly, so a Tolerance of 0 matches nothing, not even
    // the point itself.
    return std::fabs(X - aPoint.X) < Tolerance && std::fabs(Y - aPoint.Y) < Tolerance &&
           std::fabs(Z - aPoint.Z) < Tolerance;
}

bool TCadPoint3D::IsZero() const
{
    return X == 0.0 && Y == 0.0 && Z == 0.0;
}

void TCadPoint3D::SetZero()
{
    X = Y = Z = 0.0;
}

void TCadPoint3D::SetOne()
{
    X = Y = Z = 1.0;
}

void TCadPoint3D::SetCoords(double aX, double aY, double aZ)
{
    X = aX;
    Y = aY;
    // A NaN aZ means that the present Z is kept.
    if (!std::isnan(aZ))
        Z = aZ;
}

void TCadPoint3D::SwapXY()
{
    std::swap(X, Y);
}

void TCadPoint3D::GetXY(double &aX, double &aY) const
{
    aX = X;
    aY = Y;
}

void TCadPoint3D::GetXYZ(double &aX, double &aY, double &aZ) const
{
    aX = X;
    aY = Y;
    aZ = Z;
}

std::shared_ptr<IPoint2DList> AsIPoint2DList(const TCadPoint3DArray &aArray)
{
    return std::make_shared<TInterfacedPoint2DListFromArray>(&aArray);
}
