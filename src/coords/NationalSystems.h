// The built-in national coordinate systems: ellipsoid records, the parameter set of each system
// by name, and the projection formulas between a system's plane coordinates and geographic
// coordinates on its ellipsoid: Gauss-Krüger through the conformal sphere with four-term Krüger
// series, its stereographic extension (1965 zones 1 to 4, GUGiK-80) and the Krovak projection of
// S-JTSK/05.
//
// Two evaluations of the same formulas exist. The extended-precision kernels (GKXYtoBL, GKBLtoXY,
// KrovakXYtoBL, KrovakBLtoXY) follow the formulas term by term in long double. TProjectionKernel
// evaluates them in double with the series summed by Clenshaw recurrences and the conformal
// latitude through hyperbolic identities; it is what the transformer uses for speed, and the
// tests hold it to the extended-precision evaluation within 0.1 mm over every system.
//
// Plane coordinates are given northing first in this unit; angles are decimal degrees.
#pragma once

#include <QString>

#include <cstdint>

/// \brief An ellipsoid, and with it a datum: the ETRF89 frame, the WGS 84 frame, the 1942 datum
/// (Krasowsky) and the S-JTSK datum (Bessel).
enum TEllipsoidName : std::uint8_t
{
    elpETRF89 = 0,
    elpWGS84 = 1,
    elpKrasowsky = 2,
    elpBessel = 3
};

/// \brief The projection of a built-in system.
enum TProjectionType : std::uint8_t
{
    ptTMerc = 0,  ///< Gauss-Krüger
    ptSterea = 1, ///< stereographic through the Gauss-Krüger plane of a sphere
    ptKrovak = 2  ///< Krovak (S-JTSK/05)
};

/// \brief Series coefficients and constants of an ellipsoid.
struct TEllipsoidData
{
    double a2 = 0, a4 = 0, a6 = 0, a8 = 0; ///< forward Krüger series
    double b2 = 0, b4 = 0, b6 = 0, b8 = 0; ///< inverse Krüger series
    double c2 = 0, c4 = 0, c6 = 0, c8 = 0; ///< conformal latitude to geodetic latitude
    double E = 0;                          ///< first eccentricity
    double Ro = 0;                         ///< rectifying radius, metres
    double A = 0;                          ///< semi-major axis, metres
};

/// \brief The parameter set of one built-in system.
struct TSystemParameters
{
    TEllipsoidData EllipsoidData;
    long double FalseEasting = 0;
    long double FalseNorthing = 0;
    long double ScaleFactor = 0;
    long double CentralMeridian = 0; ///< degrees
    long double SphereRadius = 0;    ///< stereographic systems: radius of their sphere
    long double SphereNorthing = 0;  ///< stereographic systems: northing of the centre on it
    TProjectionType ProjectionType = ptTMerc;
    TEllipsoidName Ellipsoid = elpETRF89;
};

/// \brief Fills aData with the constants of aName. For elpBessel only E and A are written.
void InitEllipsoidData(TEllipsoidData &aData, TEllipsoidName aName);

/// \brief Fills aParams for the system aName ("1992", "2000/6 ETRF89", "1965/3", "GUGiK-80",
/// "1942/21(6)", "WGS 84 / UTM zone 34N", "S-JTSK/05", ...). False when the name is not
/// understood; EllipsoidData is filled for aParams.Ellipsoid in every case.
bool GetSystemParameters(const QString &aName, TSystemParameters &aParams);

/// \brief |Base| raised to Exponent.
long double AbsPower(long double Base, long double Exponent);

/// \brief Gauss-Krüger or stereographic plane (northing, easting) of system S to latitude and
/// longitude in degrees, extended precision.
void GKXYtoBL(const TSystemParameters &S, long double N, long double E, long double &B, long double &L);
/// \brief Latitude and longitude in degrees to the plane (northing, easting) of system T.
void GKBLtoXY(const TSystemParameters &T, long double B, long double L, long double &N, long double &E);

/// \brief Krovak X (southing) and Y (westing) of S-JTSK/05, both offset by 5 000 000, to latitude
/// and longitude in degrees on the Bessel ellipsoid; the S-JTSK/05 correction is added first.
void KrovakXYtoBL(long double X, long double Y, long double &B, long double &L);
/// \brief The inverse of KrovakXYtoBL: the Krovak projection, then the S-JTSK/05 correction
/// subtracted, so that the two are each other's inverse.
void KrovakBLtoXY(long double B, long double L, long double &X, long double &Y);
/// \brief The plain Krovak projection (S-JTSK, without the S-JTSK/05 correction), offset by
/// 5 000 000 on both axes.
void KrovakBLtoXYUncorrected(long double B, long double L, long double &X, long double &Y);
/// \brief The inverse of KrovakBLtoXYUncorrected.
void KrovakXYtoBLUncorrected(long double X, long double Y, long double &B, long double &L);

/// \brief Plane to geographic and back for one system in double precision, with its constants
/// prepared once. Results agree with the extended-precision kernels within 0.1 mm.
class TProjectionKernel
{
public:
    TProjectionKernel() = default;
    explicit TProjectionKernel(const TSystemParameters &aParams);

    /// \brief (northing, easting) to latitude and longitude in degrees.
    void XYtoBL(double N, double E, double &B, double &L) const;
    /// \brief Latitude and longitude in degrees to (northing, easting).
    void BLtoXY(double B, double L, double &N, double &E) const;

private:
    TProjectionType FType = ptTMerc;
    double FFalseEasting = 0, FFalseNorthing = 0, FScale = 1, FCentralMeridian = 0;
    double FSphereRadius = 0, FSphereNorthing = 0;
    double FRo = 0, FE = 0;
    double FA[4] = {}, FB[4] = {}, FC[4] = {};
};
