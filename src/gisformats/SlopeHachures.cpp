// Slope hachures and text-box corners; see SlopeHachures.h.
#include "SlopeHachures.h"

#include "CadTypes.h"
#include "RvxStrUtils.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

/// One hachure while it is worked on: its start on the crest, its end on the foot, and the end
/// where a line straight across from the start meets the foot, taken when no other hachure is
/// in the way.
struct THachureWork
{
    TCadPoint3D Start;
    TCadPoint3D End;
    TCadPoint3D Alternative;
    bool HasAlternative = false;
    bool Removed = false;
};

/// A polyline as the routine's own copy of the caller's arrays.
struct THachureEdge
{
    std::vector<double> U;
    std::vector<double> V;
    std::vector<double> Z;

    int Count() const { return int(U.size()); }
    TCadPoint3D Point(int i) const { return TCadPoint3D{U[size_t(i)], V[size_t(i)], Z[size_t(i)]}; }
};

THachureEdge SlopeHachuresCopy(TDoubleSpan aU, TDoubleSpan aV, TDoubleSpan aZ, int aCount)
{
    const size_t n = std::min({size_t(std::max(aCount, 0)), aU.size(), aV.size(), aZ.size()});
    THachureEdge edge;
    edge.U.assign(aU.begin(), aU.begin() + std::ptrdiff_t(n));
    edge.V.assign(aV.begin(), aV.begin() + std::ptrdiff_t(n));
    edge.Z.assign(aZ.begin(), aZ.begin() + std::ptrdiff_t(n));
    return edge;
}

/// The intersection statuses (of a line from the crest with a segment of the foot) that count.
struct THachureSide
{
    bool AcceptMeet = true;   // status 1: within the line and the segment
    bool AcceptBehind = true; // status -2: within the segment only
    int Filter = 0;           // side filter of ClosestPointOnPolylineSide

    bool Accepts(int aStatus) const
    {
        return (aStatus == RvxLinesMeet && AcceptMeet) || (aStatus == RvxLinesMeetOnSecond && AcceptBehind);
    }
};

/// The nearest point, within aLimit of aFrom, where the line aFrom-aTo meets a segment of the
/// foot with an accepted status; its height interpolated on that segment.
bool SlopeHachuresNearestCrossing(const TCadPoint3D &aFrom, const TCadPoint3D &aTo, const THachureEdge &aFoot,
                                  const THachureSide &aSide, double aLimit, TCadPoint3D &aPoint, int *aStatus)
{
    bool found = false;
    double best = aLimit;
    for (int j = 0; j + 1 < aFoot.Count(); ++j) {
        const TCadPoint3D b1 = aFoot.Point(j);
        const TCadPoint3D b2 = aFoot.Point(j + 1);
        long double x = 0;
        long double y = 0;
        int status = 0;
        LinesIntersectionExt(aFrom.X, aFrom.Y, aTo.X, aTo.Y, b1.X, b1.Y, b2.X, b2.Y, x, y, status);
        if (!aSide.Accepts(status))
            continue;
        const double d = double(Distance2DExt(aFrom.X, aFrom.Y, x, y));
        if (!found ? d < aLimit : d < best) {
            found = true;
            best = d;
            aPoint = TCadPoint3D{double(x), double(y), 0};
            aPoint.Z = SegmentHeightAt(b1.X, b1.Y, b1.Z, b2.X, b2.Y, b2.Z, aPoint.X, aPoint.Y);
            if (aStatus)
                *aStatus = status;
        }
    }
    return found;
}

/// Which side of the crest the foot lies on: nine lines across the crest vote.
THachureSide SlopeHachuresFootSide(const THachureEdge &aTop, const THachureEdge &aFoot, double aLength,
                                   double aFar)
{
    int vote = 0;
    for (int i = 1; i <= 9; ++i) {
        TCadPoint3D p;
        const int k = PolylinePointAtDistance(aTop.U, aTop.V, aTop.Z, aTop.Count(), i * aLength / 10, p.X, p.Y, p.Z);
        if (k < 0)
            continue;
        const TCadPoint3D a = aTop.Point(k);
        const TCadPoint3D b = aTop.Point(k + 1);
        TCadPoint3D q = p;
        StationOffsetToPoint(a.X, a.Y, b.X, b.Y, a.Distance2D(p), aFar, q.X, q.Y);
        TCadPoint3D crossing;
        int status = 0;
        // No limit: a crossing behind the start counts as well as one ahead.
        if (SlopeHachuresNearestCrossing(p, q, aFoot, THachureSide{}, RvxNoValue, crossing, &status))
            vote += status == RvxLinesMeet ? 1 : -1;
    }
    const int decided = vote / 3;
    if (decided > 0)
        return THachureSide{true, false, -1};
    if (decided < 0)
        return THachureSide{false, true, 1};
    return THachureSide{};
}

/// The distance between hachures along the crest segment of length aLength.
double SlopeHachuresSpacing(const TCadPoint3D &aA, const TCadPoint3D &aB, double aLength, double aCarry,
                            const THachureEdge &aFoot, const THachureSide &aSide, double aSpacing, int aStyle)
{
    double spacing = aSpacing;
    if (!(aSpacing > 0)) {
        double sum = 0;
        int probes = 0;
        for (int j = 0; j * aLength / 10 < aLength - 0.01; ++j) {
            double su = 0;
            double sv = 0;
            PointAlongSegment(aA.X, aA.Y, aB.X, aB.Y, j * aLength / 10, su, sv);
            double cu = 0;
            double cv = 0;
            if (ClosestPointOnPolylineSide(su, sv, aFoot.U, aFoot.V, aFoot.Count(), aSide.Filter, cu, cv) < 0)
                continue;
            sum += Distance2D(su, sv, cu, cv);
            ++probes;
        }
        double factor = 1;
        switch (aStyle) {
        case 1: factor = 0.85; break;
        case 2:
        case 3: factor = 1.0 / 3; break;
        case 4: factor = 0.5 / std::sqrt(3.0); break;
        default: break;
        }
        spacing = probes > 0 ? factor * sum / probes : 0;
        if (spacing < 0.01)
            spacing = 5.0;
    }
    // Grouped patterns need an even number of intervals to fill the rest of the segment.
    const double rest = aLength - aCarry;
    if (aStyle != 1 && spacing < rest / 2) {
        double m = std::floor(rest / spacing);
        if (std::fmod(m, 2.0) != 0)
            m += 1;
        spacing = rest / m;
    }
    return spacing;
}

/// Places the hachure at aPos along crest segment k; false when none is made there.
bool SlopeHachuresPlace(const THachureEdge &aTop, int k, double aLength, double aPos, const THachureEdge &aFoot,
                        const THachureSide &aSide, double aFar, int aStyle, THachureWork &aHachure)
{
    const TCadPoint3D a = aTop.Point(k);
    const TCadPoint3D b = aTop.Point(k + 1);
    long double su = 0;
    long double sv = 0;
    PointAlongSegmentExt(a.X, a.Y, b.X, b.Y, aPos, su, sv);
    TCadPoint3D s{double(su), double(sv), a.Z};
    if (aLength != 0)
        s.Z = a.Z + (b.Z - a.Z) * a.Distance2D(s) / aLength;

    TCadPoint3D c;
    const int segment = ClosestPointOnPolylineSide(s.X, s.Y, aFoot.U, aFoot.V, aFoot.Count(), aSide.Filter, c.X, c.Y);
    if (segment < 1)
        return false;
    const TCadPoint3D c1 = aFoot.Point(segment - 1);
    const TCadPoint3D c2 = aFoot.Point(segment);
    c.Z = SegmentHeightAt(c1.X, c1.Y, c1.Z, c2.X, c2.Y, c2.Z, c.X, c.Y);

    TCadPoint3D q = s;
    if (aPos == 0 && k > 0 && aStyle == 1) {
        // On an inner vertex of the crest the hachure runs along the bisector of its angle.
        const TCadPoint3D prev = aTop.Point(k - 1);
        const double thetaPrev = Atan2(prev.Y - a.Y, prev.X - a.X);
        const double phi = double(SweepAngleExt(b.X, b.Y, prev.X, prev.Y, a.X, a.Y));
        const double direction = thetaPrev - phi / 2;
        q.X = s.X + aFar * std::cos(direction);
        q.Y = s.Y + aFar * std::sin(direction);
    } else {
        StationOffsetToPoint(a.X, a.Y, b.X, b.Y, aPos, aFar, q.X, q.Y);
    }

    if (!(s.Distance3D(c) > 0.005))
        return false;
    aHachure = THachureWork{};
    aHachure.Start = s;
    aHachure.End = c;
    aHachure.HasAlternative = SlopeHachuresNearestCrossing(s, q, aFoot, aSide, aFar, aHachure.Alternative, nullptr);
    return true;
}

bool SlopeHachuresBoxesMeet(const TCadPoint3D &a1, const TCadPoint3D &a2, const TCadPoint3D &b1,
                            const TCadPoint3D &b2)
{
    return std::max(a1.X, a2.X) >= std::min(b1.X, b2.X) && std::max(b1.X, b2.X) >= std::min(a1.X, a2.X)
           && std::max(a1.Y, a2.Y) >= std::min(b1.Y, b2.Y) && std::max(b1.Y, b2.Y) >= std::min(a1.Y, a2.Y);
}

/// A hachure takes its straight-across end wherever that crosses no other hachure; repeated
/// until nothing changes, since every change can free the way for another.
void SlopeHachuresStraighten(std::vector<THachureWork> &aHachures)
{
    bool changed = true;
    while (changed) {
        changed = false;
        for (size_t i = 0; i < aHachures.size(); ++i) {
            THachureWork &h = aHachures[i];
            if (!h.HasAlternative)
                continue;
            bool crosses = false;
            for (size_t j = 0; j < aHachures.size() && !crosses; ++j) {
                if (j == i)
                    continue;
                const THachureWork &other = aHachures[j];
                // The status 1 of an intersection lies within both extents: boxes apart cannot meet.
                if (!SlopeHachuresBoxesMeet(h.Start, h.Alternative, other.Start, other.End))
                    continue;
                long double x = 0;
                long double y = 0;
                int status = 0;
                LinesIntersectionExt(h.Start.X, h.Start.Y, h.Alternative.X, h.Alternative.Y, other.Start.X,
                                     other.Start.Y, other.End.X, other.End.Y, x, y, status);
                crosses = status == RvxLinesMeet;
            }
            if (!crosses) {
                h.End = h.Alternative;
                h.HasAlternative = false;
                changed = true;
            }
        }
    }
}

/// An end close to a vertex of the foot where the foot turns sharply (or ends) moves onto it.
void SlopeHachuresSnapToCorners(std::vector<THachureWork> &aHachures, const THachureEdge &aFoot)
{
    const int n = aFoot.Count();
    if (n < 1)
        return;
    for (THachureWork &h : aHachures) {
        const int index = NearestVertexIndex(aFoot.U, aFoot.V, h.End.X, h.End.Y) - 1;
        if (index < 0)
            continue;
        const TCadPoint3D vertex = aFoot.Point(index);
        const double d = h.End.Distance2D(vertex);
        if (d == 0 || !(d < h.Start.Distance2D(h.End) / 10))
            continue;
        bool corner = index == 0 || index == n - 1;
        if (!corner) {
            const TCadPoint3D prev = aFoot.Point(index - 1);
            const TCadPoint3D next = aFoot.Point(index + 1);
            const double turn = double(SweepAngleExt(prev.X, prev.Y, next.X, next.Y, vertex.X, vertex.Y));
            corner = std::fabs(std::numbers::pi - turn) > std::numbers::pi / 12;
        }
        if (corner)
            h.End = vertex;
    }
}

TCadPoint3D SlopeHachuresBetween(const TCadPoint3D &a, const TCadPoint3D &b, double t)
{
    return TCadPoint3D{a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t};
}

/// Shortens, joins and removes hachures by the style's pattern.
void SlopeHachuresApplyPattern(std::vector<THachureWork> &aHachures, int aStyle)
{
    const size_t n = aHachures.size();
    for (size_t i = 0; i < n; ++i) {
        THachureWork &h = aHachures[i];
        if (aStyle == 1) {
            if (i % 2 == 1)
                h.End = SlopeHachuresBetween(h.Start, h.End, 0.5);
            continue;
        }
        if (aStyle < 2 || aStyle > 4)
            continue;
        const int c = int(i % 8) + 1;
        if (c == 1 || c == 2 || c >= 6) {
            h.Removed = true;
            continue;
        }
        if (aStyle == 2) {
            if (c == 4)
                h.End = SlopeHachuresBetween(h.Start, h.End, 1.0 / 3);
        } else if (aStyle == 3) {
            if (c == 3) {
                if (i + 1 < n)
                    h.End = aHachures[i + 1].End;
                else
                    h.Removed = true;
            } else if (c == 4) {
                h.Removed = true;
            } else if (c == 5) {
                h.End = aHachures[i - 1].End;
            }
        } else if (c == 3) {
            if (i + 3 < n) {
                THachureWork &next = aHachures[i + 1];
                const TCadPoint3D middle =
                    next.Start.Distance3D(next.End) == 0 ? next.End : SlopeHachuresBetween(next.Start, next.End, 0.5);
                h.End = middle;
                next.Start = middle;
                aHachures[i + 2].End = middle;
            } else {
                for (size_t j = i; j < std::min(i + 3, n); ++j)
                    aHachures[j].Removed = true;
            }
        }
    }
}

} // namespace

int ComputeSlopeHachures(TDoubleSpan TopU, TDoubleSpan TopV, TDoubleSpan TopZ, TDoubleSpan BottomU,
                         TDoubleSpan BottomV, TDoubleSpan BottomZ, int nT, int nB, double Spacing,
                         int Style, TDynDoubleArray &StartU, TDynDoubleArray &StartV,
                         TDynDoubleArray &StartZ, TDynDoubleArray &EndU, TDynDoubleArray &EndV,
                         TDynDoubleArray &EndZ, int &Count)
{
    const THachureEdge top = SlopeHachuresCopy(TopU, TopV, TopZ, nT);
    THachureEdge foot = SlopeHachuresCopy(BottomU, BottomV, BottomZ, nB);
    std::vector<THachureWork> hachures;

    const double length = PolylineLength(top.U, top.V, top.Count());
    const double far = 100 * length;
    const THachureSide side = SlopeHachuresFootSide(top, foot, length, far);
    if (side.Filter != 0 && !IsSameDirection(top.U, top.V, foot.U, foot.V)) {
        std::reverse(foot.U.begin(), foot.U.end());
        std::reverse(foot.V.begin(), foot.V.end());
        std::reverse(foot.Z.begin(), foot.Z.end());
    }

    double carry = 0;
    int positions = 0;
    bool full = false;
    for (int k = 0; k + 1 < top.Count() && !full; ++k) {
        const TCadPoint3D a = top.Point(k);
        const TCadPoint3D b = top.Point(k + 1);
        const double s = a.Distance2D(b);
        const double spacing = SlopeHachuresSpacing(a, b, s, carry, foot, side, Spacing, Style);
        // Positions are counted rather than summed, so that a spacing too small to move a large
        // position along still ends the walk.
        double pos = carry;
        for (qint64 j = 1; pos < s - 0.01; ++j) {
            if (positions >= SlopeHachuresMaxPositions || int(hachures.size()) >= SlopeHachuresMaxCount) {
                full = true;
                break;
            }
            ++positions;
            THachureWork hachure;
            if (SlopeHachuresPlace(top, k, s, pos, foot, side, far, Style, hachure))
                hachures.push_back(hachure);
            pos = carry + double(j) * spacing;
        }
        carry = pos - s;
        if (std::fabs(carry) < 0.01)
            carry = 0;
    }

    SlopeHachuresStraighten(hachures);
    SlopeHachuresSnapToCorners(hachures, foot);
    SlopeHachuresApplyPattern(hachures, Style);

    for (TDynDoubleArray *array : {&StartU, &StartV, &StartZ, &EndU, &EndV, &EndZ})
        array->clear();
    for (const THachureWork &h : hachures) {
        if (h.Removed)
            continue;
        StartU.push_back(h.Start.X);
        StartV.push_back(h.Start.Y);
        StartZ.push_back(h.Start.Z);
        EndU.push_back(h.End.X);
        EndV.push_back(h.End.Y);
        EndZ.push_back(h.End.Z);
    }
    Count = int(StartU.size());
    return 1;
}

void TextBoxCorners(const QString &Text, double C1, double C2, double Angle, double H1, double H2,
                    double &K1a, double &K1b, double &K2a, double &K2b, double &K3a, double &K3b,
                    double &K4a, double &K4b)
{
    QString plain = Text;
    ReplaceAll(plain, QStringLiteral("%%u"), QString());
    const double a = -Angle;
    const double u = H2 / 2 * plain.length() * 0.75;
    const double w = H1 / 2 * 1.4;
    // Directions in the (first, second) plane measured from the second axis: d(x) = (sin x, cos x).
    const double alongA = std::sin(a);
    const double alongB = std::cos(a);
    const double acrossA = std::sin(a - std::numbers::pi / 2);
    const double acrossB = std::cos(a - std::numbers::pi / 2);
    const double backA = std::sin(a + std::numbers::pi / 2);
    const double backB = std::cos(a + std::numbers::pi / 2);
    K1a = C1 - u * alongA + w * acrossA;
    K1b = C2 - u * alongB + w * acrossB;
    K2a = C1 + u * alongA + w * acrossA;
    K2b = C2 + u * alongB + w * acrossB;
    K3a = C1 - u * alongA + w * backA;
    K3b = C2 - u * alongB + w * backB;
    K4a = C1 + u * alongA + w * backA;
    K4b = C2 + u * alongB + w * backB;
}

void GetRotatedTextBoxCorners(const QString &Text, int Side, double C1, double C2, double Angle,
                              double H1, double H2, double P1, double P2, double &R1a, double &R1b,
                              double &R2a, double &R2b)
{
    double k1a = 0, k1b = 0, k2a = 0, k2b = 0, k3a = 0, k3b = 0, k4a = 0, k4b = 0;
    TextBoxCorners(Text, C1, C2, Angle, H1, H2, k1a, k1b, k2a, k2b, k3a, k3b, k4a, k4b);
    long double station = 0;
    long double offset = 0;
    if (Side == 0) {
        // The long axis of the box: the point on its K1-K2 side faces that side.
        LineStationOffsetExt((k1a + k3a) / 2, (k1b + k3b) / 2, (k2a + k4a) / 2, (k2b + k4b) / 2, P1, P2, station,
                             offset);
        Side = offset > 0 ? 1 : 2;
    }
    // The short axis: the corner on the point's side of it comes second.
    LineStationOffsetExt((k1a + k2a) / 2, (k1b + k2b) / 2, (k3a + k4a) / 2, (k3b + k4b) / 2, P1, P2, station, offset);
    const bool ahead = offset > 0;
    if (Side == 2) {
        R1a = ahead ? k3a : k4a;
        R1b = ahead ? k3b : k4b;
        R2a = ahead ? k4a : k3a;
        R2b = ahead ? k4b : k3b;
    } else {
        R1a = ahead ? k1a : k2a;
        R1b = ahead ? k1b : k2b;
        R2a = ahead ? k2a : k1a;
        R2b = ahead ? k2b : k1b;
    }
}
