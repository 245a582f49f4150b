// Parallel offset of a polyline on plain coordinate arrays: every vertex moves along the bisector
// of its corner (mitred corners), in steps that merge vertices meeting on the way; a result that
// crosses itself is discarded.
#pragma once

#include <vector>

/// \brief Offsets the polyline (X, Y, Z) by Distance: positive to the right of its direction of
/// travel, so a counter-clockwise ring grows. Z is carried, merged vertices get the mean Z.
/// \return true when the result has at least 3 vertices (closed) or 2 (open); otherwise the new
/// arrays hold the copied input when nothing could be done, or nothing after a self-crossing.
bool OffsetPolyline(bool Closed, const std::vector<double> &X, const std::vector<double> &Y,
                    const std::vector<double> &Z, double Distance, std::vector<double> &NewX,
                    std::vector<double> &NewY, std::vector<double> &NewZ);
