// Helpers shared by the two implementation files of RvxGeometry; not part of its interface.
#pragma once

#include "RvxGeometry.h"

#include <numbers>

namespace rvxgeom
{

using LD = long double;
inline constexpr long double kPi = std::numbers::pi_v<long double>;
inline constexpr long double kTwoPi = 2 * std::numbers::pi_v<long double>;

/// FloatMod on long double, without the clamp to the double range.
long double FloatModExt(long double Value, long double Period, bool Positive);
/// The vertex count of parallel arrays: the length of the shorter one.
int VertexCount(TDoubleSpan X, TDoubleSpan Y);
/// Count limited to 0 .. VertexCount(X, Y).
int ClampCount(int Count, TDoubleSpan X, TDoubleSpan Y);

} // namespace rvxgeom
