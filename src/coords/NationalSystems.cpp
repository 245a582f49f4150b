// Built-in systems and their projection formulas; see NationalSystems.h.
#include "NationalSystems.h"

#include "Corrections1965.h"
#include "RvxUtils.h"

#include <cmath>

namespace {

constexpr long double PiL = 3.141592653589793238462643383279502884L;
constexpr long double DegL = PiL / 180.0L;
constexpr double Pi = 3.141592653589793238462643383279502884;
constexpr double Deg = Pi / 180.0;

struct TSystemRow
{
    const char *Name;
    TProjectionType Projection;
    TEllipsoidName Ellipsoid; // elpWGS84 here means "as 1992": WGS 84 or, with " ETRF89", ETRF89
    long double CentralMeridian;
    long double FalseEasting;
    long double FalseNorthing;
    long double ScaleFactor;
    long double SphereRadius;
    long double SphereNorthing;
};

// In the order in which names are compared; UTM names are handled between "2000/8" and "1965/5".
const TSystemRow SystemsBeforeUtm[] = {
    {"1992", ptTMerc, elpWGS84, 19, 500000, -5300000, 0.9993L, 0, 0},
    {"2000/5", ptTMerc, elpWGS84, 15, 5500000, 0, 0.999923L, 0, 0},
    {"2000/6", ptTMerc, elpWGS84, 18, 6500000, 0, 0.999923L, 0, 0},
    {"2000/7", ptTMerc, elpWGS84, 21, 7500000, 0, 0.999923L, 0, 0},
    {"2000/8", ptTMerc, elpWGS84, 24, 8500000, 0, 0.999923L, 0, 0},
};
const TSystemRow SystemsAfterUtm[] = {
    // 18.95833333 as written, not 18°57'30": the zone's coordinates are defined with it.
    {"1965/5", ptTMerc, elpKrasowsky, 18.95833333L, 237000, -4700000, 0.999983L, 0, 0},
    {"1965/1", ptSterea, elpKrasowsky, 21.0833333333333333L, 4637000, 5467000, 0.9998L, 6382390.1649837L, 5610467.5770417L},
    {"1965/2", ptSterea, elpKrasowsky, 21.5027777777777778L, 4603000, 5806000, 0.9998L, 6384119.4273046L, 5874939.874115L},
    {"1965/3", ptSterea, elpKrasowsky, 17.0083333333333333L, 3501000, 5999000, 0.9998L, 6384536.7935655L, 5939644.7701117L},
    {"1965/4", ptSterea, elpKrasowsky, 16.6722222222222222L, 3703000, 5627000, 0.9998L, 6383155.1651299L, 5726819.6678288L},
    {"GUGiK-80", ptSterea, elpKrasowsky, 19.1666666666666667L, 500000, 500000, 0.9997142857L, 6383515.6754446L, 5781989.9020447L},
    {"1942/15", ptTMerc, elpKrasowsky, 15, 5500000, 0, 1, 0, 0},
    {"1942/18", ptTMerc, elpKrasowsky, 18, 6500000, 0, 1, 0, 0},
    {"1942/21", ptTMerc, elpKrasowsky, 21, 7500000, 0, 1, 0, 0},
    {"1942/24", ptTMerc, elpKrasowsky, 24, 8500000, 0, 1, 0, 0},
    {"1942/15(6)", ptTMerc, elpKrasowsky, 15, 3500000, 0, 1, 0, 0},
    {"1942/21(6)", ptTMerc, elpKrasowsky, 21, 4500000, 0, 1, 0, 0},
    {"S-JTSK/05", ptKrovak, elpBessel, 49.5L, 5000000, 5000000, 1, 0, 0},
};

void SetRow(TSystemParameters &P, const TSystemRow &aRow, bool aKeepEllipsoid)
{
    P.ProjectionType = aRow.Projection;
    if (!aKeepEllipsoid)
        P.Ellipsoid = aRow.Ellipsoid;
    P.CentralMeridian = aRow.CentralMeridian;
    P.FalseEasting = aRow.FalseEasting;
    P.FalseNorthing = aRow.FalseNorthing;
    P.ScaleFactor = aRow.ScaleFactor;
    P.SphereRadius = aRow.SphereRadius;
    P.SphereNorthing = aRow.SphereNorthing;
}

// UTM on WGS 84: "WGS 84 / UTM zone " + zone number + "N" (north) or anything else (south).
bool SetUtm(TSystemParameters &P, const QString &aName)
{
    QString rest = aName;
    const QString prefix = QStringLiteral("WGS 84 / UTM zone ");
    const qsizetype at = rest.indexOf(prefix);
    if (at >= 0)
        rest.remove(at, prefix.size());
    const double zone = LooseStrToFloat(rest);
    // Zones are numbered 1 to 60; anything else would give a meridian outside the globe.
    if (!(zone >= 1 && zone <= 60) || zone != std::floor(zone))
        return false;
    P.ProjectionType = ptTMerc;
    P.Ellipsoid = elpWGS84;
    P.CentralMeridian = 6.0L * static_cast<long double>(zone) - 183.0L;
    P.FalseEasting = 500000;
    P.FalseNorthing = rest.contains(QLatin1Char('N')) ? 0 : 10000000;
    P.ScaleFactor = 0.9996L;
    P.SphereRadius = 0;
    P.SphereNorthing = 0;
    return true;
}

// The inverse of the stereographic step, 2R atan(w / 2R) for w = c + i d, as real and imaginary
// parts: the closed form of its series, so that forward and inverse agree to rounding.
template <typename T>
inline void StereoToSpherePlane(T c, T d, T R, T &x, T &y)
{
    const T p = c / (2 * R), q = d / (2 * R);
    x = R * std::atan2(2 * p, 1 - p * p - q * q);
    y = R / 2 * std::log((p * p + (1 + q) * (1 + q)) / (p * p + (1 - q) * (1 - q)));
}

// --- Krovak (S-JTSK) -------------------------------------------------------------------------

struct TKrovakConstants
{
    long double a = 6377397.155L;
    long double e2 = 0.00667437223062L;
    long double e, phi0, alphaC, s0, lambda0, alpha, u0, t0, n, rho0, rhoFactor;

    TKrovakConstants()
    {
        e = std::sqrt(e2);
        phi0 = 49.5L * DegL;
        alphaC = 0.5286277629901535725L;
        s0 = 78.5L * DegL;
        lambda0 = (24.0L + 50.0L / 60.0L) * DegL;
        const long double c = std::cos(phi0), s = std::sin(phi0);
        alpha = std::sqrt(1 + e2 * c * c * c * c / (1 - e2));
        u0 = std::asin(s / alpha);
        t0 = std::tan(u0 / 2 + PiL / 4) * std::pow((1 + e * s) / (1 - e * s), alpha * e / 2)
             * std::pow(1 / std::tan(phi0 / 2 + PiL / 4), alpha);
        n = std::sin(s0);
        rho0 = 0.9999L * a * std::sqrt(1 - e2) / (1 - e2 * s * s) / std::tan(s0);
        rhoFactor = rho0 * std::pow(std::tan(s0 / 2 + PiL / 4), n);
    }
};

const TKrovakConstants &Krovak()
{
    static const TKrovakConstants k;
    return k;
}

// Krovak plane (southing, westing, without offsets) of a point in degrees.
void KrovakForwardRaw(long double B, long double L, long double &X, long double &Y)
{
    const TKrovakConstants &k = Krovak();
    const long double phi = B * DegL, lambda = L * DegL;
    const long double es = k.e * std::sin(phi);
    const long double U = 2 * (std::atan(k.t0 * AbsPower(std::tan(phi / 2 + PiL / 4), k.alpha)
                                         / AbsPower((1 + es) / (1 - es), k.alpha * k.e / 2))
                               - PiL / 4);
    const long double V = k.alpha * (42.5L * DegL - (lambda + (17.0L + 40.0L / 60.0L) * DegL));
    const long double T = std::asin(std::cos(k.alphaC) * std::sin(U) + std::sin(k.alphaC) * std::cos(U) * std::cos(V));
    const long double D = std::asin(std::cos(U) * std::sin(V) / std::cos(T));
    const long double theta = k.n * D;
    const long double rho = k.rhoFactor * AbsPower(1 / std::tan(T / 2 + PiL / 4), k.n);
    X = rho * std::cos(theta);
    Y = rho * std::sin(theta);
}

void KrovakInverseRaw(long double X, long double Y, long double &B, long double &L)
{
    const TKrovakConstants &k = Krovak();
    const long double rho = std::sqrt(X * X + Y * Y);
    const long double D = std::atan(Y / X) / k.n;
    const long double T = 2 * (std::atan(AbsPower(k.rho0 / rho, 1 / k.n) * std::tan(k.s0 / 2 + PiL / 4)) - PiL / 4);
    const long double U = std::asin(std::cos(k.alphaC) * std::sin(T) - std::sin(k.alphaC) * std::cos(T) * std::cos(D));
    const long double V = std::asin(std::cos(T) * std::sin(D) / std::cos(U));
    const long double lambda = k.lambda0 - V / k.alpha;
    const long double f1 = AbsPower(k.t0, -1 / k.alpha) * AbsPower(std::tan(U / 2 + PiL / 4), 1 / k.alpha);
    long double phi = U;
    // Ten passes reach the precision of the type from any latitude of the S-JTSK area.
    for (int i = 0; i < 10; ++i) {
        const long double es = k.e * std::sin(phi);
        phi = 2 * (std::atan(f1 * AbsPower((1 + es) / (1 - es), k.e / 2)) - PiL / 4);
    }
    B = phi / DegL;
    L = lambda / DegL;
}

constexpr long double KrovakOffset = 5000000.0L;

// --- Series in double ------------------------------------------------------------------------

// Sum of c[k] sin(2(k+1) z) for k = 0..3 with z = x + i y, by Clenshaw's recurrence in complex
// arithmetic; the arguments are sin 2x, cos 2x, sinh 2y and cosh 2y.
inline void ClenshawComplex(const double c[4], double s2x, double c2x, double sh2y, double ch2y, double &aRe, double &aIm)
{
    const double tr = 2 * c2x * ch2y, ti = -2 * s2x * sh2y; // 2 cos 2z
    double b1r = 0, b1i = 0, b2r = 0, b2i = 0;
    for (int k = 3; k >= 0; --k) {
        const double br = c[k] + tr * b1r - ti * b1i - b2r;
        const double bi = tr * b1i + ti * b1r - b2i;
        b2r = b1r;
        b2i = b1i;
        b1r = br;
        b1i = bi;
    }
    const double sr = s2x * ch2y, si = c2x * sh2y; // sin 2z
    aRe = b1r * sr - b1i * si;
    aIm = b1r * si + b1i * sr;
}

// Sum of c[k] sin(2(k+1) x) for k = 0..3 from sin 2x and cos 2x.
inline double ClenshawReal(const double c[4], double s2x, double c2x)
{
    const double t = 2 * c2x;
    double b1 = 0, b2 = 0;
    for (int k = 3; k >= 0; --k) {
        const double b = c[k] + t * b1 - b2;
        b2 = b1;
        b1 = b;
    }
    return b1 * s2x;
}

} // namespace

// Series coefficients and constants of the GRS 80 / WGS 84 ellipsoid (ETRF89 and the WGS 84 frame).
const TEllipsoidData Grs80Data = {0.0008377318247344,  7.608527788826e-07,  1.197638019173e-09,  2.44337624251e-12,
                                  -0.0008377321681641, -5.905869626083e-08, -1.673488904988e-10, -2.167737805597e-13,
                                  0.003356551485597,   6.571873148459e-06,  1.764656426454e-08,  5.40048218776e-11,
                                  0.0818191910428,     6367449.14577,       6378137.0};
// The same for the Krasowsky ellipsoid (the 1942 datum).
const TEllipsoidData KrasowskyData = {0.0008376117571403,  7.606346141534e-07,  1.197122824063e-09, 2.441972616146e-12,
                                      -0.0008376121004223, -5.904168570212e-08, -1.672768339465e-10, -2.16649252299e-13,
                                      0.003356069601754,   6.569986331658e-06,  1.763896519657e-08,  5.39737981693e-11,
                                      0.0818133340169,     6367558.49687,       6378245.0};

void InitEllipsoidData(TEllipsoidData &aData, TEllipsoidName aName)
{
    switch (aName) {
    case elpETRF89:
    case elpWGS84:
        aData = Grs80Data;
        break;
    case elpKrasowsky:
        aData = KrasowskyData;
        break;
    case elpBessel:
        // The Krovak formulas carry their own constants; only the geocentric conversions read these.
        aData.E = std::sqrt(0.00667437223062);
        aData.A = 6377397.155;
        break;
    }
}

bool GetSystemParameters(const QString &aName, TSystemParameters &aParams)
{
    aParams.FalseNorthing = 0;
    QString name = aName;
    const bool nationalGrid = name.startsWith(QLatin1String("2000/")) || name.startsWith(QLatin1String("1992"));
    if (nationalGrid) {
        const QString suffix = QStringLiteral(" ETRF89");
        const qsizetype at = name.indexOf(suffix);
        if (at >= 0) {
            aParams.Ellipsoid = elpETRF89;
            name.remove(at, suffix.size());
        } else {
            aParams.Ellipsoid = elpWGS84;
        }
    }

    // Names are compared in the table's order, with the UTM rule between "2000/8" and "1965/5".
    auto findRow = [&name](const auto &aRows) -> const TSystemRow * {
        for (const TSystemRow &row : aRows)
            if (name == QLatin1String(row.Name))
                return &row;
        return nullptr;
    };
    bool found = false;
    if (const TSystemRow *row = findRow(SystemsBeforeUtm)) {
        SetRow(aParams, *row, true);
        found = true;
    } else if (name.contains(QLatin1String("UTM"))) {
        found = SetUtm(aParams, name);
    } else if (const TSystemRow *row = findRow(SystemsAfterUtm)) {
        SetRow(aParams, *row, false);
        found = true;
    }
    InitEllipsoidData(aParams.EllipsoidData, aParams.Ellipsoid);
    return found;
}

namespace {

// sin, cos and tan of a long double angle of a few turns. The C library reduces every argument
// beyond pi/4 with its multi-word method, which made up most of the cost of the series below;
// here multiples of pi/2 come off in two parts (k * P1 is exact), which keeps the reduced angle
// exact to the last bits of a long double, and the library evaluates the rest on its short path.
void NsReduceL(long double x, long double &r, int &quadrant)
{
    constexpr long double P1 = 1.5707963267341256141662597656250L; // pi/2 to 33 bits
    constexpr long double P2 = 6.07710050650619224932e-11L;         // pi/2 - P1
    const long double y = x * (2 / PiL);
    const long long ki = static_cast<long long>(y >= 0 ? y + 0.5L : y - 0.5L); // the nearest multiple
    const long double k = static_cast<long double>(ki);
    r = (x - k * P1) - k * P2;
    quadrant = int(ki & 3);
}

bool NsNeedsReduction(long double x)
{
    const long double a = std::fabs(x);
    return a > PiL / 4 && a < 1e6L;
}

long double NsSinL(long double x)
{
    if (!NsNeedsReduction(x))
        return std::sin(x);
    long double r;
    int q;
    NsReduceL(x, r, q);
    switch (q) {
    case 0: return std::sin(r);
    case 1: return std::cos(r);
    case 2: return -std::sin(r);
    default: return -std::cos(r);
    }
}

long double NsCosL(long double x)
{
    if (!NsNeedsReduction(x))
        return std::cos(x);
    long double r;
    int q;
    NsReduceL(x, r, q);
    switch (q) {
    case 0: return std::cos(r);
    case 1: return -std::sin(r);
    case 2: return -std::cos(r);
    default: return std::sin(r);
    }
}

// The Krüger series' sums over the multiples 2, 4, 6, 8 of the angles: sin and cos of 2x, and
// cosh and sinh of 2y, are taken once and the higher multiples follow by the addition formulas.
// aSinCosh = Σ c_k sin(2k x) cosh(2k y), aCosSinh = Σ c_k cos(2k x) sinh(2k y).
void NsKruegerSumsL(const double (&c)[4], long double x, long double y, long double &aSinCosh, long double &aCosSinh)
{
    const long double s1 = NsSinL(2 * x), c1 = NsCosL(2 * x);
    const long double em = std::expm1(2 * y), ey = 1 + em;
    const long double sh1 = (em + em / ey) / 2, ch1 = sh1 + 1 / ey;
    long double s = s1, co = c1, sh = sh1, ch = ch1;
    aSinCosh = 0;
    aCosSinh = 0;
    for (int k = 0; k < 4; ++k) {
        aSinCosh += c[k] * s * ch;
        aCosSinh += c[k] * co * sh;
        const long double s2 = s * c1 + co * s1, c2 = co * c1 - s * s1;
        const long double sh2 = sh * ch1 + ch * sh1, ch2 = ch * ch1 + sh * sh1;
        s = s2;
        co = c2;
        sh = sh2;
        ch = ch2;
    }
}

// Σ c_k sin(2k x) by the same recurrence.
long double NsSinSumL(const double (&c)[4], long double x)
{
    const long double s1 = NsSinL(2 * x), c1 = NsCosL(2 * x);
    long double s = s1, co = c1, sum = 0;
    for (int k = 0; k < 4; ++k) {
        sum += c[k] * s;
        const long double s2 = s * c1 + co * s1, c2 = co * c1 - s * s1;
        s = s2;
        co = c2;
    }
    return sum;
}

long double NsTanL(long double x)
{
    return NsNeedsReduction(x) ? NsSinL(x) / NsCosL(x) : std::tan(x);
}

} // namespace

long double AbsPower(long double Base, long double Exponent)
{
    return std::pow(std::fabs(Base), Exponent);
}

void GKXYtoBL(const TSystemParameters &S, long double N, long double E, long double &B, long double &L)
{
    const TEllipsoidData &el = S.EllipsoidData;
    long double c = (N - S.FalseNorthing) / S.ScaleFactor;
    long double d = (E - S.FalseEasting) / S.ScaleFactor;
    if (S.ProjectionType == ptSterea) {
        // Stereographic plane to the Gauss-Krüger plane of the sphere: 2R atan(w / 2R) with
        // w = c + i d, the exact inverse of the forward 2R tan(z / 2R).
        const long double R = S.SphereRadius;
        StereoToSpherePlane(c, d, R, c, d);
        c += S.SphereNorthing;
    }
    const long double xi = c / el.Ro, eta = d / el.Ro;
    const double b[4] = {el.b2, el.b4, el.b6, el.b8};
    long double dxi, deta;
    NsKruegerSumsL(b, xi, eta, dxi, deta);
    const long double xi1 = xi + dxi;
    const long double eta1 = eta + deta;
    const long double g = 2 * std::atan(std::exp(eta1)) - PiL / 2;
    const long double phic = std::asin(NsCosL(g) * NsSinL(xi1));
    const double cc[4] = {el.c2, el.c4, el.c6, el.c8};
    const long double phi = phic + NsSinSumL(cc, phic);
    const long double dlambda = std::atan(NsTanL(g) / NsCosL(xi1));
    B = phi / DegL;
    L = S.CentralMeridian + dlambda / DegL;
}

void GKBLtoXY(const TSystemParameters &T, long double B, long double L, long double &N, long double &E)
{
    const TEllipsoidData &el = T.EllipsoidData;
    const long double e = el.E;
    const long double phi = B * DegL, dlambda = (L - T.CentralMeridian) * DegL;
    const long double es = e * NsSinL(phi);
    const long double phic = 2 * std::atan(NsTanL(phi / 2 + PiL / 4) * std::pow((1 - es) / (1 + es), e / 2)) - PiL / 2;
    const long double xi1 = std::atan(NsSinL(phic) / (NsCosL(phic) * NsCosL(dlambda)));
    const long double q = NsCosL(phic) * NsSinL(dlambda);
    const long double eta1 = 0.5L * std::log((1 + q) / (1 - q));
    const double a[4] = {el.a2, el.a4, el.a6, el.a8};
    long double dx, dy;
    NsKruegerSumsL(a, xi1, eta1, dx, dy);
    long double x = el.Ro * (xi1 + dx);
    long double y = el.Ro * (eta1 + dy);
    if (T.ProjectionType == ptSterea) {
        const long double R = T.SphereRadius;
        const long double t = (x - T.SphereNorthing) / R, s = y / R;
        const long double den = NsCosL(t) + std::cosh(s);
        x = 2 * R * NsSinL(t) / den;
        y = 2 * R * std::sinh(s) / den;
    }
    N = x * T.ScaleFactor + T.FalseNorthing;
    E = y * T.ScaleFactor + T.FalseEasting;
}

void KrovakBLtoXYUncorrected(long double B, long double L, long double &X, long double &Y)
{
    KrovakForwardRaw(B, L, X, Y);
    X += KrovakOffset;
    Y += KrovakOffset;
}

void KrovakXYtoBLUncorrected(long double X, long double Y, long double &B, long double &L)
{
    KrovakInverseRaw(X - KrovakOffset, Y - KrovakOffset, B, L);
}

void KrovakBLtoXY(long double B, long double L, long double &X, long double &Y)
{
    long double x, y;
    KrovakForwardRaw(B, L, x, y);
    // The inverse adds the correction taken at the corrected point: solve p + c(p) = raw for p.
    // The correction changes by less than 1e-6 of a metre per metre, so two passes are exact.
    long double px = x, py = y;
    for (int i = 0; i < 2; ++i) {
        long double c1, c2;
        SJTSK05Correction(px, py, c1, c2);
        px = x - c1;
        py = y - c2;
    }
    X = px + KrovakOffset;
    Y = py + KrovakOffset;
}

void KrovakXYtoBL(long double X, long double Y, long double &B, long double &L)
{
    long double x = X - KrovakOffset, y = Y - KrovakOffset;
    long double c1, c2;
    SJTSK05Correction(x, y, c1, c2);
    KrovakInverseRaw(x + c1, y + c2, B, L);
}

// --- TProjectionKernel ------------------------------------------------------------------------

TProjectionKernel::TProjectionKernel(const TSystemParameters &aParams)
    : FType(aParams.ProjectionType),
      FFalseEasting(static_cast<double>(aParams.FalseEasting)),
      FFalseNorthing(static_cast<double>(aParams.FalseNorthing)),
      FScale(static_cast<double>(aParams.ScaleFactor)),
      FCentralMeridian(static_cast<double>(aParams.CentralMeridian)),
      FSphereRadius(static_cast<double>(aParams.SphereRadius)),
      FSphereNorthing(static_cast<double>(aParams.SphereNorthing)),
      FRo(aParams.EllipsoidData.Ro),
      FE(aParams.EllipsoidData.E)
{
    const TEllipsoidData &el = aParams.EllipsoidData;
    const double a[4] = {el.a2, el.a4, el.a6, el.a8};
    const double b[4] = {el.b2, el.b4, el.b6, el.b8};
    const double c[4] = {el.c2, el.c4, el.c6, el.c8};
    for (int i = 0; i < 4; ++i) {
        FA[i] = a[i];
        FB[i] = b[i];
        FC[i] = c[i];
    }
}

void TProjectionKernel::XYtoBL(double N, double E, double &B, double &L) const
{
    if (FType == ptKrovak) {
        long double b, l;
        KrovakXYtoBL(N, E, b, l);
        B = static_cast<double>(b);
        L = static_cast<double>(l);
        return;
    }
    double c = (N - FFalseNorthing) / FScale;
    double d = (E - FFalseEasting) / FScale;
    if (FType == ptSterea) {
        StereoToSpherePlane(c, d, FSphereRadius, c, d);
        c += FSphereNorthing;
    }
    const double xi = c / FRo, eta = d / FRo;
    double s2x, c2x;
    sincos(2 * xi, &s2x, &c2x);
    const double ex2 = std::exp(2 * eta), iex2 = 1 / ex2;
    double dxi, deta;
    ClenshawComplex(FB, s2x, c2x, 0.5 * (ex2 - iex2), 0.5 * (ex2 + iex2), dxi, deta);
    const double xi1 = xi + dxi, eta1 = eta + deta;
    // With g = gd(eta1): cos g = 1 / cosh eta1 and tan g = sinh eta1.
    double sx, cx;
    sincos(xi1, &sx, &cx);
    const double ex = std::exp(eta1), iex = 1 / ex;
    const double sh = 0.5 * (ex - iex), ch = 0.5 * (ex + iex);
    const double r = std::hypot(sh, cx);
    const double phic = std::atan2(sx, r);
    const double sphi = sx / ch, cphi = r / ch;
    const double phi = phic + ClenshawReal(FC, 2 * sphi * cphi, (cphi - sphi) * (cphi + sphi));
    B = phi / Deg;
    L = FCentralMeridian + std::atan2(sh, cx) / Deg;
}

void TProjectionKernel::BLtoXY(double B, double L, double &N, double &E) const
{
    if (FType == ptKrovak) {
        long double x, y;
        KrovakBLtoXY(B, L, x, y);
        N = static_cast<double>(x);
        E = static_cast<double>(y);
        return;
    }
    const double e = FE;
    double sphi, cphi;
    sincos(B * Deg, &sphi, &cphi);
    // tan of the conformal latitude: sinh(asinh(tan phi) - e atanh(e sin phi)).
    const double tau = sphi / cphi;
    const double sigma = std::sinh(e * std::atanh(e * sphi));
    const double taup = tau * std::sqrt(1 + sigma * sigma) - sigma / cphi;
    double sl, cl;
    sincos((L - FCentralMeridian) * Deg, &sl, &cl);
    const double r2 = taup * taup + cl * cl, r = std::sqrt(r2);
    const double xi1 = std::atan2(taup, cl);
    const double eta1 = std::asinh(sl / r);
    // sin, cos of 2 xi1 and sinh, cosh of 2 eta1 without further calls.
    const double s2x = 2 * taup * cl / r2, c2x = (cl * cl - taup * taup) / r2;
    const double q = std::sqrt(r2 + sl * sl);
    const double sh2y = 2 * sl * q / r2, ch2y = (r2 + 2 * sl * sl) / r2;
    double dx, dy;
    ClenshawComplex(FA, s2x, c2x, sh2y, ch2y, dx, dy);
    double x = FRo * (xi1 + dx);
    double y = FRo * (eta1 + dy);
    if (FType == ptSterea) {
        const double R = FSphereRadius;
        const double t = (x - FSphereNorthing) / R, s = y / R;
        double st, ct;
        sincos(t, &st, &ct);
        const double es = std::exp(s), ies = 1 / es;
        const double den = ct + 0.5 * (es + ies);
        x = 2 * R * st / den;
        y = R * (es - ies) / den;
    }
    N = x * FScale + FFalseNorthing;
    E = y * FScale + FFalseEasting;
}
