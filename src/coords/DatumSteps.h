// Geocentric conversions and the datum steps between the four datums of the built-in systems
// (ETRF89, the WGS 84 frame, the 1942 datum on the Krasowsky ellipsoid and S-JTSK on the Bessel
// ellipsoid). Every step goes through the WGS 84 frame: into it from the source datum, out of it
// into the target datum.
//
// Each routine exists in long double (the extended-precision pipeline) and in double (the fast
// pipeline); both evaluate the same formulas.
#pragma once

#include "NationalSystems.h"

/// \brief Latitude B, longitude L (degrees) and ellipsoidal height H to geocentric X, Y, Z.
template <typename T>
void BLHtoXYZT(const TEllipsoidData &aElpData, T B, T L, T H, T &X, T &Y, T &Z);
/// \brief Geocentric X, Y, Z to latitude, longitude (degrees) and height, iterated until the
/// latitude changes by less than 1e-8 rad and the height by less than 0.1 mm.
template <typename T>
void XYZtoBLHT(const TEllipsoidData &aElpData, T X, T Y, T Z, T &B, T &L, T &H);

/// \brief Geocentric coordinates of aDatum into the WGS 84 frame.
template <typename T>
void DatumToWGS84XYZ(TEllipsoidName Datum, T X, T Y, T Z, T &X2, T &Y2, T &Z2);
/// \brief Geocentric coordinates of the WGS 84 frame into aDatum.
template <typename T>
void WGS84ToDatumXYZ(TEllipsoidName Datum, T X, T Y, T Z, T &X2, T &Y2, T &Z2);

template <typename T> void KrasowskyToWGS84XYZ(T X, T Y, T Z, T &X2, T &Y2, T &Z2);
template <typename T> void WGS84ToKrasowskyXYZ(T X, T Y, T Z, T &X2, T &Y2, T &Z2);
template <typename T> void ETRF89ToWGS84XYZ(T X, T Y, T Z, T &X2, T &Y2, T &Z2);
template <typename T> void WGS84ToETRF89XYZ(T X, T Y, T Z, T &X2, T &Y2, T &Z2);
/// \brief S-JTSK to the WGS 84 frame: seven parameters (position vector), scale 3.5378 ppm.
template <typename T> void BesselToWGS84XYZ(T X, T Y, T Z, T &X2, T &Y2, T &Z2);
/// \brief The WGS 84 frame to S-JTSK, with the scale of the step above inverted.
template <typename T> void WGS84ToBesselXYZ(T X, T Y, T Z, T &X2, T &Y2, T &Z2);
