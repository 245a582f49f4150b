// Geocentric conversions and datum steps; see DatumSteps.h.
#include "DatumSteps.h"

#include <cmath>
#include <utility>

namespace {

constexpr long double PiL = 3.141592653589793238462643383279502884L;

template <typename T>
constexpr T DegToRadOf()
{
    return static_cast<T>(PiL / 180.0L);
}

} // namespace

// Uses the closed formulas, with no iteration. The inputs are taken by value, so a caller may pass
// the same variables for input and output.
template <typename T>
void BLHtoXYZT(const TEllipsoidData &aElpData, T B, T L, T H, T &X, T &Y, T &Z)
{
    // The ellipsoid data hold the eccentricity itself, not its square.
    const T e2 = static_cast<T>(aElpData.E) * static_cast<T>(aElpData.E);
    const T phi = B * DegToRadOf<T>(), lambda = L * DegToRadOf<T>();
    const T sphi = std::sin(phi), cphi = std::cos(phi);
    // N is the radius of curvature in the prime vertical: A at the equator, growing to A / sqrt(1
    // - e2) at the poles.
    const T N = static_cast<T>(aElpData.A) / std::sqrt(1 - e2 * sphi * sphi);
    X = (N + H) * cphi * std::cos(lambda);
    Y = (N + H) * cphi * std::sin(lambda);
    // The factor 1 - e2 accounts for the flattening. At a pole with H = 0, Z becomes A sqrt(1 -
    // e2), the semi-minor axis.
    Z = (N * (1 - e2) + H) * sphi;
}

// Longitude follows directly from X and Y. Latitude and height depend on each other through N, so
// they are found by repeated substitution, starting from the geocentric latitude.
template <typename T>
void XYZtoBLHT(const TEllipsoidData &aElpData, T X, T Y, T Z, T &B, T &L, T &H)
{
    const T A = static_cast<T>(aElpData.A);
    const T e2 = static_cast<T>(aElpData.E) * static_cast<T>(aElpData.E);
    const T lambda = std::atan2(Y, X);
    const double p = static_cast<double>(std::sqrt(X * X + Y * Y));
    // The second argument equals the distance from the axis, so this first value is the geocentric
    // latitude, less than 0.2 degrees from the final one.
    T phi = std::atan2(Z, X * std::cos(lambda) + Y * std::sin(lambda));
    T sphi = std::sin(phi);
    T N = A / std::sqrt(1 - e2 * sphi * sphi);
    T h = p / std::cos(phi) - N;
    // Each pass shrinks the latitude error some 150 times; it stops within four or five passes.
    // A change that is not a number counts as small enough; the pass limit only guards against
    // input that would make the passes wander without end.
    for (int pass = 0; pass < 100; ++pass) {
        const double prevPhi = static_cast<double>(phi), prevH = static_cast<double>(h);
        N = A / std::sqrt(1 - e2 * sphi * sphi);
        // At the right latitude Z + e2 N sin(phi) equals (N + H) sin(phi), while p equals (N + H)
        // cos(phi). Their ratio is then tan(phi), which makes the solution a fixed point of this
        // step.
        phi = std::atan2(Z + e2 * N * sphi, static_cast<T>(p));
        sphi = std::sin(phi);
        h = p / std::cos(phi) - N;
        const double dPhi = std::fabs(static_cast<double>(phi) - prevPhi);
        const double dH = std::fabs(static_cast<double>(h) - prevH);
        // Both changes must be small. At latitude 52 a change of 1e-8 rad still moves h by about 8
        // cm, so the height limit is the stricter one there.
        if (!(dPhi >= 1e-8) && !(dH >= 1e-4))
            break;
    }
    B = phi / DegToRadOf<T>();
    L = lambda / DegToRadOf<T>();
    H = h;
}

template <typename T>
void KrasowskyToWGS84XYZ(T X, T Y, T Z, T &X2, T &Y2, T &Z2)
{
    // The translation comes first, and the small rotation and scale terms then act on the shifted
    // coordinates. The inverse reverses this order.
    const T X1 = X + static_cast<T>(33.4297L), Y1 = Y - static_cast<T>(146.5746L), Z1 = Z - static_cast<T>(76.2865L);
    X2 = X1 - static_cast<T>(8.4078048e-7L) * X1 - static_cast<T>(4.08959962e-6L) * Y1 - static_cast<T>(2.5614575e-7L) * Z1;
    Y2 = Y1 + static_cast<T>(4.08960007e-6L) * X1 - static_cast<T>(8.4078196e-7L) * Y1 + static_cast<T>(1.73888389e-6L) * Z1;
    Z2 = Z1 + static_cast<T>(2.5613864e-7L) * X1 - static_cast<T>(1.73888494e-6L) * Y1 - static_cast<T>(8.4077363e-7L) * Z1;
}

template <typename T>
void WGS84ToKrasowskyXYZ(T X, T Y, T Z, T &X2, T &Y2, T &Z2)
{
    // The terms act on the unshifted input and the translation comes last. The coefficients are
    // not plain negations: they carry the second-order part of the inverse. For X, 8.4078048e-7
    // less the square of 4.0896e-6 (1.67e-11), with the smaller squares included, gives
    // 8.407644e-7. The two sets have to be changed together.
    X2 = X + static_cast<T>(8.407644e-7L) * X + static_cast<T>(4.08960694e-6L) * Y + static_cast<T>(2.5613907e-7L) * Z
         - static_cast<T>(33.4297L);
    Y2 = Y - static_cast<T>(4.0896065e-6L) * X + static_cast<T>(8.4076292e-7L) * Y - static_cast<T>(1.73888787e-6L) * Z
         + static_cast<T>(146.5746L);
    Z2 = Z - static_cast<T>(2.5614618e-7L) * X + static_cast<T>(1.73888682e-6L) * Y + static_cast<T>(8.4077125e-7L) * Z
         + static_cast<T>(76.2865L);
}

template <typename T>
void ETRF89ToWGS84XYZ(T X, T Y, T Z, T &X2, T &Y2, T &Z2)
{
    // Rotation and scale work about this central point, not the geocentre. At the point itself
    // only the constant shift remains, and the other terms grow with the distance from it.
    const T dX = X - static_cast<T>(3696570.6591L), dY = Y - static_cast<T>(1297521.5905L), dZ = Z - static_cast<T>(5011111.1273L);
    X2 = X - static_cast<T>(0.0322L) - static_cast<T>(5.102e-8L) * dX - static_cast<T>(7.46e-9L) * dY + static_cast<T>(4.804e-8L) * dZ;
    Y2 = Y - static_cast<T>(0.0347L) + static_cast<T>(7.46e-9L) * dX - static_cast<T>(5.102e-8L) * dY + static_cast<T>(6.152e-8L) * dZ;
    Z2 = Z - static_cast<T>(0.0507L) - static_cast<T>(4.804e-8L) * dX - static_cast<T>(6.152e-8L) * dY - static_cast<T>(5.102e-8L) * dZ;
}

template <typename T>
void WGS84ToETRF89XYZ(T X, T Y, T Z, T &X2, T &Y2, T &Z2)
{
    // The centre is the forward one moved by the forward shift, to within 0.1 mm: 3696570.6591 -
    // 0.0322. Reversed signs suffice for the inverse because products of two coefficients are near
    // 1e-15, some nanometres over 1000 km.
    const T dX = X - static_cast<T>(3696570.6268L), dY = Y - static_cast<T>(1297521.5559L), dZ = Z - static_cast<T>(5011111.0767L);
    X2 = X + static_cast<T>(0.0322L) + static_cast<T>(5.102e-8L) * dX + static_cast<T>(7.46e-9L) * dY - static_cast<T>(4.804e-8L) * dZ;
    Y2 = Y + static_cast<T>(0.0347L) - static_cast<T>(7.46e-9L) * dX + static_cast<T>(5.102e-8L) * dY - static_cast<T>(6.152e-8L) * dZ;
    Z2 = Z + static_cast<T>(0.0507L) + static_cast<T>(4.804e-8L) * dX + static_cast<T>(6.152e-8L) * dY + static_cast<T>(5.102e-8L) * dZ;
}

// The published scale of the S-JTSK/05 step is 3.5378 ppm.
constexpr long double BesselScale = 1.0000035378L;

template <typename T>
void BesselToWGS84XYZ(T X, T Y, T Z, T &X2, T &Y2, T &Z2)
{
    // The rotations are in radians; 2.41105680e-5 is about 4.973 seconds of arc. Scale applies to
    // the rotated vector and the translation is added unscaled.
    const T rx = static_cast<T>(2.41105680144113704e-5L), ry = static_cast<T>(7.41276123551748192e-6L),
            rz = static_cast<T>(2.54447708530203154e-5L), s = static_cast<T>(BesselScale);
    X2 = s * (X - rz * Y + ry * Z) + static_cast<T>(572.213L);
    Y2 = s * (rz * X + Y - rx * Z) + static_cast<T>(85.334L);
    Z2 = s * (-ry * X + rx * Y + Z) + static_cast<T>(461.94L);
}

template <typename T>
void WGS84ToBesselXYZ(T X, T Y, T Z, T &X2, T &Y2, T &Z2)
{
    // The rotation terms change sign and the scale is the reciprocal, but the angles and the
    // translation are constants of this direction. Nothing derives them from the step above, so a
    // change there does not reach this one.
    const T rx = static_cast<T>(2.41103529025810621e-5L), ry = static_cast<T>(7.41280540204383099e-6L),
            rz = static_cast<T>(2.54446080041048307e-5L), s = static_cast<T>(1.0L / BesselScale);
    X2 = s * (X + rz * Y - ry * Z) - static_cast<T>(572.203L);
    Y2 = s * (-rz * X + Y + rx * Z) - static_cast<T>(85.328L);
    Z2 = s * (ry * X - rx * Y + Z) - static_cast<T>(461.934L);
}

namespace {

// Stands in as the step of the WGS 84 frame itself, so that callers of StepsOf can call either
// function without testing for null.
template <typename T>
void CopyXYZ(T X, T Y, T Z, T &X2, T &Y2, T &Z2)
{
    X2 = X;
    Y2 = Y;
    Z2 = Z;
}

template <typename T>
using TXYZStep = void (*)(T, T, T, T &, T &, T &);

// The steps of a datum into and out of the WGS 84 frame.
template <typename T>
std::pair<TXYZStep<T>, TXYZStep<T>> StepsOf(TEllipsoidName aDatum)
{
    switch (aDatum) {
    case elpETRF89:
        return {ETRF89ToWGS84XYZ<T>, WGS84ToETRF89XYZ<T>};
    case elpKrasowsky:
        return {KrasowskyToWGS84XYZ<T>, WGS84ToKrasowskyXYZ<T>};
    case elpBessel:
        return {BesselToWGS84XYZ<T>, WGS84ToBesselXYZ<T>};
    case elpWGS84:
        // Leaves the switch for the identity pair below. A datum added to the enumeration without
        // its own case would also pass through unchanged.
        break;
    }
    return {CopyXYZ<T>, CopyXYZ<T>};
}

} // namespace

template <typename T>
void DatumToWGS84XYZ(TEllipsoidName Datum, T X, T Y, T Z, T &X2, T &Y2, T &Z2)
{
    // In the pair, first leads into the WGS 84 frame and second out of it; swapping them would
    // apply the inverse step.
    StepsOf<T>(Datum).first(X, Y, Z, X2, Y2, Z2);
}

template <typename T>
void WGS84ToDatumXYZ(TEllipsoidName Datum, T X, T Y, T Z, T &X2, T &Y2, T &Z2)
{
    StepsOf<T>(Datum).second(X, Y, Z, X2, Y2, Z2);
}

// The template bodies are in this source file, so other units can link only to the instantiations
// listed here. A new step used elsewhere needs a line in this macro, and a new number type a
// further use of it.
#define CARTHIS_DATUM_STEPS(T)                                                                            \
    template void BLHtoXYZT<T>(const TEllipsoidData &, T, T, T, T &, T &, T &);                            \
    template void XYZtoBLHT<T>(const TEllipsoidData &, T, T, T, T &, T &, T &);                            \
    template void DatumToWGS84XYZ<T>(TEllipsoidName, T, T, T, T &, T &, T &);                              \
    template void WGS84ToDatumXYZ<T>(TEllipsoidName, T, T, T, T &, T &, T &);                              \
    template void KrasowskyToWGS84XYZ<T>(T, T, T, T &, T &, T &);                                          \
    template void WGS84ToKrasowskyXYZ<T>(T, T, T, T &, T &, T &);                                          \
    template void ETRF89ToWGS84XYZ<T>(T, T, T, T &, T &, T &);                                             \
    template void WGS84ToETRF89XYZ<T>(T, T, T, T &, T &, T &);                                             \
    template void BesselToWGS84XYZ<T>(T, T, T, T &, T &, T &);                                             \
    template void WGS84ToBesselXYZ<T>(T, T, T, T &, T &, T &);

CARTHIS_DATUM_STEPS(double)
CARTHIS_DATUM_STEPS(long double)
