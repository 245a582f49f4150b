#include "ExactPredicates.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace terrain_predicates {
namespace {

// Half the distance between 1 and the next double.
constexpr double kEpsilon = 1.1102230246251565e-16;
// Error bounds of the plain evaluations (Shewchuk, "Adaptive Precision Floating-Point Arithmetic
// and Fast Robust Geometric Predicates").
constexpr double kOrientBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kInCircleBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;

inline void TwoSum(double a, double b, double &x, double &y)
{
    x = a + b;
    const double bv = x - a;
    const double av = x - bv;
    y = (a - av) + (b - bv);
}

inline void TwoProduct(double a, double b, double &x, double &y)
{
    x = a * b;
    y = std::fma(a, b, -x);
}

// A sum of doubles ordered by increasing magnitude, no two overlapping, zeros left out: its
// sign is the sign of its last component. The capacity covers the in-circle determinant of
// coordinates whose differences need two doubles each.
template <int Capacity> struct TExpansion
{
    int n = 0;
    double e[Capacity];

    // Adds one double exactly (Shewchuk's GROW-EXPANSION with zero elimination).
    void Grow(double b)
    {
        double q = b;
        int k = 0;
        for (int i = 0; i < n; ++i) {
            double sum, err;
            TwoSum(q, e[i], sum, err);
            q = sum;
            if (err != 0.0)
                e[k++] = err;
        }
        if (q != 0.0)
            e[k++] = q;
        n = k;
    }
    double Sign() const { return n == 0 ? 0.0 : e[n - 1]; }
};

template <int A, int B, int C> void Add(const TExpansion<A> &a, const TExpansion<B> &b, TExpansion<C> &out)
{
    std::memcpy(out.e, a.e, sizeof(double) * static_cast<size_t>(a.n));
    out.n = a.n;
    for (int i = 0; i < b.n; ++i)
        out.Grow(b.e[i]);
}

template <int A, int B, int C> void Subtract(const TExpansion<A> &a, const TExpansion<B> &b, TExpansion<C> &out)
{
    std::memcpy(out.e, a.e, sizeof(double) * static_cast<size_t>(a.n));
    out.n = a.n;
    for (int i = 0; i < b.n; ++i)
        out.Grow(-b.e[i]);
}

template <int A, int B, int C> void Multiply(const TExpansion<A> &a, const TExpansion<B> &b, TExpansion<C> &out)
{
    out.n = 0;
    for (int i = 0; i < a.n; ++i)
        for (int j = 0; j < b.n; ++j) {
            double hi, lo;
            TwoProduct(a.e[i], b.e[j], hi, lo);
            out.Grow(lo);
            out.Grow(hi);
        }
}

// The exact difference a - b as an expansion of at most two doubles.
TExpansion<2> Difference(double a, double b)
{
    TExpansion<2> r;
    double x, y;
    TwoSum(a, -b, x, y);
    if (y != 0.0)
        r.e[r.n++] = y;
    if (x != 0.0)
        r.e[r.n++] = x;
    return r;
}

double OrientExact(double ax, double ay, double bx, double by, double cx, double cy)
{
    const TExpansion<2> acx = Difference(ax, cx), acy = Difference(ay, cy);
    const TExpansion<2> bcx = Difference(bx, cx), bcy = Difference(by, cy);
    TExpansion<8> left, right;
    TExpansion<16> det;
    Multiply(acx, bcy, left);
    Multiply(acy, bcx, right);
    Subtract(left, right, det);
    return det.Sign();
}

double InCircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy)
{
    const TExpansion<2> adx = Difference(ax, dx), ady = Difference(ay, dy);
    const TExpansion<2> bdx = Difference(bx, dx), bdy = Difference(by, dy);
    const TExpansion<2> cdx = Difference(cx, dx), cdy = Difference(cy, dy);
    TExpansion<8> t1, t2;
    TExpansion<16> lift, cross;
    // Kept off the stack: the products of lifts and cross terms are long.
    thread_local TExpansion<512> term;
    thread_local TExpansion<1536> sum, total;

    auto liftOf = [&](const TExpansion<2> &x, const TExpansion<2> &y) {
        Multiply(x, x, t1);
        Multiply(y, y, t2);
        Add(t1, t2, lift);
    };
    auto crossOf = [&](const TExpansion<2> &x1, const TExpansion<2> &y1, const TExpansion<2> &x2,
                       const TExpansion<2> &y2) {
        Multiply(x1, y2, t1);
        Multiply(x2, y1, t2);
        Subtract(t1, t2, cross);
    };

    total.n = 0;
    liftOf(adx, ady);
    crossOf(bdx, bdy, cdx, cdy);
    Multiply(lift, cross, term);
    Add(term, TExpansion<1>{}, total);

    liftOf(bdx, bdy);
    crossOf(cdx, cdy, adx, ady);
    Multiply(lift, cross, term);
    Add(total, term, sum);

    liftOf(cdx, cdy);
    crossOf(adx, ady, bdx, bdy);
    Multiply(lift, cross, term);
    Add(sum, term, total);
    return total.Sign();
}


// Exact differences that all lie on one binary grid of their own scale (survey points on a
// regular grid, or any points whose differences need few significant bits): each difference as a
// whole multiple of 2^Low, all below 2^Bits of that unit, so that a determinant of them is
// evaluated exactly in 128-bit integers. False when a difference is inexact, or the values span
// more bits than that.
template <int Count> bool ToGridIntegers(const double (&a)[Count], const double (&b)[Count], int Bits,
                                         std::int64_t (&out)[Count])
{
    double d[Count];
    int low = 4096, high = -4096;
    for (int i = 0; i < Count; ++i) {
        double x, y;
        TwoSum(a[i], -b[i], x, y);
        if (y != 0.0)
            return false;
        d[i] = x;
        if (x == 0.0)
            continue;
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
        const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
        // Subnormals, infinities and NaN take the general path.
        if (exponent == 0 || exponent == 0x7FF)
            return false;
        const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
        const int unit = exponent - 1075;
        low = std::min(low, unit + std::countr_zero(mantissa));
        high = std::max(high, unit + 53);
    }
    if (low == 4096) {
        for (int i = 0; i < Count; ++i)
            out[i] = 0;
        return true;
    }
    if (high - low > Bits || low < -1000 || low > 1000)
        return false;
    // Multiplying by a power of two is exact, and the results are whole numbers below 2^Bits.
    const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(1023 - low) << 52);
    for (int i = 0; i < Count; ++i)
        out[i] = static_cast<std::int64_t>(d[i] * scale);
    return true;
}

bool OrientOnGrid(double ax, double ay, double bx, double by, double cx, double cy, double &sign)
{
    const double from[4] = {ax, ay, bx, by};
    const double to[4] = {cx, cy, cx, cy};
    std::int64_t v[4];
    // Products below 2^60, their difference below 2^61.
    if (!ToGridIntegers(from, to, 30, v))
        return false;
    const std::int64_t det = v[0] * v[3] - v[1] * v[2];
    sign = static_cast<double>((det > 0) - (det < 0));
    return true;
}

bool InCircleOnGrid(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy,
                    double &sign)
{
    const double from[6] = {ax, ay, bx, by, cx, cy};
    const double to[6] = {dx, dy, dx, dy, dx, dy};
    std::int64_t v[6];
    // Lifts and cross terms below 2^61, their products below 2^122, the sum of three below 2^124.
    if (!ToGridIntegers(from, to, 30, v))
        return false;
    using I = __int128;
    const I adx = v[0], ady = v[1], bdx = v[2], bdy = v[3], cdx = v[4], cdy = v[5];
    const I alift = adx * adx + ady * ady;
    const I blift = bdx * bdx + bdy * bdy;
    const I clift = cdx * cdx + cdy * cdy;
    const I det = alift * (bdx * cdy - cdx * bdy) + blift * (cdx * ady - adx * cdy) + clift * (adx * bdy - bdx * ady);
    sign = static_cast<double>((det > 0) - (det < 0));
    return true;
}

} // namespace

double Orient2D(double ax, double ay, double bx, double by, double cx, double cy)
{
    const double detleft = (ax - cx) * (by - cy);
    const double detright = (ay - cy) * (bx - cx);
    const double det = detleft - detright;
    const double detsum = std::fabs(detleft) + std::fabs(detright);
    const double bound = kOrientBound * detsum;
    if (det > bound || -det > bound)
        return det;
    double sign;
    if (OrientOnGrid(ax, ay, bx, by, cx, cy, sign))
        return sign;
    return OrientExact(ax, ay, bx, by, cx, cy);
}

double InCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy)
{
    const double adx = ax - dx, bdx = bx - dx, cdx = cx - dx;
    const double ady = ay - dy, bdy = by - dy, cdy = cy - dy;

    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double alift = adx * adx + ady * ady;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double blift = bdx * bdx + bdy * bdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double clift = cdx * cdx + cdy * cdy;

    const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    const double bound = kInCircleBound * permanent;
    if (det > bound || -det > bound)
        return det;
    double sign;
    if (InCircleOnGrid(ax, ay, bx, by, cx, cy, dx, dy, sign))
        return sign;
    return InCircleExact(ax, ay, bx, by, cx, cy, dx, dy);
}

} // namespace terrain_predicates
