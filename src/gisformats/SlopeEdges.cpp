// Slope edges and GEO-INFO symbol corrections; see SlopeEdges.h.
#include "SlopeEdges.h"

#include "GmlAttributeHelpers.h"
#include "KeyValueString.h"
#include "RvxGeometry.h"

#include <charconv>
#include <cmath>
#include <numbers>

// Cuts closed slope outlines into two edges and corrects symbols and lines of files with producer
// code 4. SplitSlopeOutline reads two marker points from the slope's attributes through
// ParseSlopePoint, walks the outline from one marker to the other and back round, and collects the
// vertices in two TSlopeEdge objects. SlopeEdgeTrim then removes short spurs where the second edge
// joins the first. AdjustGeoInfoSymbols is independent of this and changes entities in place, so
// it must run once per file: a second run would turn or reverse some of them again.
bool TSlopeEdge::Add(const TCadPoint3D &aPoint)
{
    // The 1501st vertex is still accepted and the next one refused. Count looks at X alone, so the
    // three arrays must always change together.
    if (Count() >= MaxPoints)
        return false;
    X.push_back(aPoint.X);
    Y.push_back(aPoint.Y);
    Z.push_back(aPoint.Z);
    return true;
}

// The index is not checked here; the caller must pass 0 to Count() - 1.
void TSlopeEdge::Delete(int aIndex)
{
    X.erase(X.begin() + aIndex);
    Y.erase(Y.begin() + aIndex);
    Z.erase(Z.begin() + aIndex);
}

void TSlopeEdge::Clear()
{
    X.clear();
    Y.clear();
    Z.clear();
}

namespace {

/// A whole token as an invariant number (an optional sign, digits, point, exponent).
bool SlopeEdgeParseNumber(QStringView aToken, double &aValue)
{
    QByteArray bytes = aToken.toLatin1();
    // std::from_chars does not accept a leading plus sign, so one is removed first: "+12.5" reads
    // as 12.5, while "++5" still fails.
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    if (bytes.isEmpty())
        return false;
    const char *end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, aValue);
    // The whole token must be consumed, which refuses "12.5m". The finite test is needed because
    // std::from_chars also reads "inf" and "nan".
    return ec == std::errc() && ptr == end && std::isfinite(aValue);
}

double SlopeEdgeDistance(const TCadPoint3D &a, const TCadPoint3D &b)
{
    return Distance2D(a.X, a.Y, b.X, b.Y);
}

/// Counter-clockwise angle at aCentre from the direction of aFrom to that of aTo.
double SlopeEdgeAngle(const TCadPoint3D &aFrom, const TCadPoint3D &aTo, const TCadPoint3D &aCentre)
{
    return double(SweepAngleExt(aFrom.X, aFrom.Y, aTo.X, aTo.Y, aCentre.X, aCentre.Y));
}

// The greatest distance in plan, exclusive, at which a vertex counts as lying on a marker.
constexpr double kSlopeEdgeNearMarker = 0.01;
// About 95.7 degrees; the limit below is about 67.1 degrees.
constexpr double kSlopeEdgeAlphaLimit = 1.6707963267948966; // pi/2 + 0.1
constexpr double kSlopeEdgeBetaLimit = 1.1707963267948966;  // pi/2 - 0.4
constexpr double kSlopeEdgeTwoPi = 2 * std::numbers::pi;

/// Removes the first (aAtStart) or last vertex of B when it is a short spur bent back against A.
void SlopeEdgeTrim(const TSlopeEdge &A, TSlopeEdge &B, bool aAtStart, bool aNegativeArea)
{
    const int nA = A.Count();
    const int nB = B.Count();
    // B needs three vertices so that two remain after a removal, and A needs two because its
    // neighbour of the shared corner is read.
    if (nB < 3 || nA < 2)
        return;
    double alpha = 0;
    double beta = 0;
    int removed = 0;
    if (aAtStart) {
        // b0 is the corner shared with the end of A, and a is the vertex before it on A. Only a
        // first stretch shorter than half of A's adjoining stretch is a candidate: next to a
        // stretch of 10, a length of 4 qualifies and 6 does not.
        const TCadPoint3D b0 = B.Point(0), b1 = B.Point(1), b2 = B.Point(2), a = A.Point(nA - 2);
        if (!(SlopeEdgeDistance(b0, b1) < SlopeEdgeDistance(a, b0) / 2))
            return;
        alpha = SlopeEdgeAngle(b0, b2, b1);
        beta = SlopeEdgeAngle(a, b1, b0);
        removed = 0;
    } else {
        // The mirror case: bl is the corner where B returns to the beginning of A, so A's second
        // vertex is the neighbour.
        const TCadPoint3D bl = B.Point(nB - 1), bp = B.Point(nB - 2), bpp = B.Point(nB - 3), a1 = A.Point(1);
        if (!(SlopeEdgeDistance(bp, bl) < SlopeEdgeDistance(bl, a1) / 2))
            return;
        alpha = SlopeEdgeAngle(bpp, bl, bp);
        beta = SlopeEdgeAngle(bp, a1, bl);
        removed = nB - 1;
    }
    // The angles are measured counter-clockwise. An outline with negative area runs the other way
    // round, so the angle on its other side is the one to compare: 300 degrees becomes 60.
    if (aNegativeArea) {
        alpha = kSlopeEdgeTwoPi - alpha;
        beta = kSlopeEdgeTwoPi - beta;
    }
    if (alpha < kSlopeEdgeAlphaLimit && beta > kSlopeEdgeBetaLimit)
        B.Delete(removed);
}

} // namespace

bool ParseSlopePoint(const QString &aText, double &X, double &Y, double &Z)
{
    const QString simplified = aText.trimmed();
    const QList<QStringView> parts = QStringView(simplified).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    // Numbers are gathered locally first, so X, Y and Z stay untouched when any token fails.
    double numbers[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i)
        if (!SlopeEdgeParseNumber(parts[i], numbers[i]))
            return false;
    // "5 7 2" gives Y = 5, X = 7 with the flag set, and X = 5, Y = 7 without it; Z is 2 either
    // way.
    if (BaseMapGeoCS) {
        Y = numbers[0];
        X = numbers[1];
    } else {
        X = numbers[0];
        Y = numbers[1];
    }
    Z = numbers[2];
    return true;
}

int SplitSlopeOutline(const std::shared_ptr<ICadModelEntity> &aSlope, TSlopeEdge &aFirstEdge,
                      TSlopeEdge &aSecondEdge)
{
    aFirstEdge.Clear();
    aSecondEdge.Clear();
    if (!aSlope)
        return ssoNoOutline;

    const QString xdata = aSlope->Get_XDataString();
    QString firstText;
    QString secondText;
    TCadPoint3D first{};
    TCadPoint3D second{};
    if (!KvTryGetValue(xdata, QStringLiteral("koniecGorySkarpy"), firstText)
        || !KvTryGetValue(xdata, QStringLiteral("poczatekGorySkarpy"), secondText)
        || !ParseSlopePoint(firstText, first.X, first.Y, first.Z)
        || !ParseSlopePoint(secondText, second.X, second.Y, second.Z))
        return ssoNoMarkers;

    std::shared_ptr<ICadModelEntity> outlineEntity = aSlope;
    // For a complex entity the first member is taken as the outline; the attributes have already
    // been read from the complex entity itself.
    if (aSlope->Get_EntityType() == cmeComplex) {
        outlineEntity.reset();
        if (const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(aSlope)) {
            const std::shared_ptr<ICadModelEntities> members = complex->Get_Members();
            if (members && members->Get_Count() > 0)
                outlineEntity = members->Item(0);
        }
    }
    const int kind = outlineEntity ? outlineEntity->Get_EntityType() : cmeNone;
    const auto outline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(outlineEntity);
    if (!outline || (kind != cmePolyline && kind != cmePolyarc))
        return ssoNoOutline;

    const int n = outline->Get_VertexCount();
    // State 0 looks for the first marker, 1 fills the first edge, 2 fills the second. For an
    // outline P0 P1 P2 P3 with markers at P1 and P3, the first edge becomes P1 P2 P3 and the
    // second P3 P0 P1.
    int state = 0;
    int firstIndex = -1;
    bool overflow = false;
    // Handles one vertex in the current state; the vertex of the second marker goes into both edges.
    const auto step = [&](int i) {
        const TCadPoint3D v = outline->Get_Vertex(i);
        if (state == 0 && SlopeEdgeDistance(v, first) < kSlopeEdgeNearMarker) {
            state = 1;
            firstIndex = i;
        }
        // These are separate tests, not alternatives, because the vertex that changes the state
        // must also be stored in the same step.
        if (state == 1) {
            overflow |= !aFirstEdge.Add(v);
            if (SlopeEdgeDistance(v, second) < kSlopeEdgeNearMarker)
                state = 2;
        }
        if (state == 2)
            overflow |= !aSecondEdge.Add(v);
    };
    for (int i = 0; i < n && !overflow; ++i)
        step(i);
    // The second pass runs round the closed outline up to the vertex of the first marker.
    for (int i = 0; i <= firstIndex && !overflow; ++i)
        step(i);
    if (overflow) {
        aFirstEdge.Clear();
        aSecondEdge.Clear();
        return ssoTooFewPoints;
    }
    // This also covers a first marker that no vertex matched: firstIndex stays -1 and the second
    // pass does nothing. The first edge may hold points here, so callers must go by the result.
    if (state != 2)
        return ssoSecondMarkerMissed;

    const bool negativeArea = outline->Area() < 0;
    // The second call counts the vertices afresh, so an edge of three that loses its first vertex
    // is not shortened again.
    SlopeEdgeTrim(aFirstEdge, aSecondEdge, true, negativeArea);
    SlopeEdgeTrim(aFirstEdge, aSecondEdge, false, negativeArea);
    return aFirstEdge.Count() >= 2 && aSecondEdge.Count() >= 2 ? ssoSplit : ssoTooFewPoints;
}

void AdjustGeoInfoSymbols(int aGmlType, const std::shared_ptr<ICadModelEntities> &aEntities)
{
    if (aGmlType != 4 || !aEntities)
        return;
    const bool older = BaseMapModelVersion < 3;
    const double halfPi = std::numbers::pi / 2;
    for (int i = 0; i < aEntities->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = aEntities->Item(i);
        if (!entity)
            continue;
        const QString xdata = entity->Get_XDataString();
        if (entity->Get_EntityType() == cmePolyline) {
            const auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(entity);
            // The semicolon after the code keeps longer codes that begin with KTOK02 from
            // matching.
            if (older && polyline && !polyline->Get_Closed() && xdata.contains(QLatin1String("KOD=KTOK02;")))
                polyline->Reverse();
            continue;
        }
        if (entity->Get_EntityType() != cmeSymbol)
            continue;
        const auto symbol = std::dynamic_pointer_cast<ICadModelRotatedEntity>(entity);
        if (!symbol)
            continue;
        const double rotation = symbol->Get_Rotation();
        // Rotations within about 0.000000005 of a quarter turn become exactly 0, whatever the
        // model version or attributes. This comes first, so such a symbol is not also treated by
        // the branch below.
        if (std::llround((rotation - halfPi) * 100000000.0) == 0) {
            symbol->Set_Rotation(0);
        } else if (older
                   && (xdata.contains(QLatin1String(";rodzajUrzadz=sygnalizatorSwietlny"))
                       || xdata.contains(QLatin1String(";ksztaltUrzadz=prostokatny"))
                       || xdata.contains(QLatin1String(";rodzajUrzadz=zbiornik")))) {
            // Takes a quarter turn off and wraps the result at a full turn: a rotation of pi
            // becomes pi/2.
            symbol->Set_Rotation(FloatMod(rotation - halfPi, kSlopeEdgeTwoPi, true));
        }
    }
}
