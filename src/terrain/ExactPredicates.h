// Orientation and in-circle tests whose sign is always right: a fast floating-point value is
// trusted when it clears its rounding-error bound, and otherwise the determinant is evaluated
// exactly with floating-point expansions (sums of non-overlapping doubles). Survey points lie at
// national coordinates (millions of metres) with millimetre detail, where the plain formulas lose
// the sign on nearly collinear or cocircular points such as regular grids.
#pragma once

namespace terrain_predicates {

/// \brief Positive when a, b, c turn counter-clockwise, negative when clockwise, 0 when collinear.
double Orient2D(double ax, double ay, double bx, double by, double cx, double cy);

/// \brief Positive when d lies strictly inside the circle through a, b, c (given
/// counter-clockwise), negative outside, 0 on the circle.
double InCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy);

} // namespace terrain_predicates
