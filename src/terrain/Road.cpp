// The road tool's computations; see Road.h.
#include "Road.h"

#include "CadModelIntf.h"
#include "GeoTableAbstract.h"
#include "IniFiles.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "ReportNumbers.h"
#include "RvxGeometry.h"
#include "RvxUtils.h"
#include "UserNumbers.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kRoadPi = std::numbers::pi;
// The radius reported for a straight. It is far above the tight limit, so the tests on
// neighbouring radii need no separate case for straights.
constexpr double kRoadStraightRadius = 1e99;
// A transition is "tight" below this radius.
constexpr double kRoadTightRadius = 250;
// Tolerance of a foot point beyond a straight segment's ends, so that a point at a vertex between
// two straights is taken by the earlier one.
constexpr double kRoadStraightTolerance = 0.001;

double RoadDegrees(double aRadians)
{
    return aRadians * 180.0 / kRoadPi;
}

// The circle of an arc segment: centre, radius and signed sweep (positive counter-clockwise).
struct TRoadArc
{
    // StartAngle is the direction from the centre to the segment's first vertex; PointOnSegment
    // turns on from there.
    double Xc = 0, Yc = 0, Radius = 0, Sweep = 0, StartAngle = 0;
};

// Call it only where RoadIsArc is true: the segment then has a bulge and a chord of some length.
TRoadArc RoadArcOf(const TRoadAxis &aAxis, int j)
{
    TRoadArc arc;
    BulgeToArc(aAxis.X[j], aAxis.Y[j], aAxis.X[j + 1], aAxis.Y[j + 1], aAxis.Bulge[j], arc.Xc, arc.Yc, arc.Radius,
               arc.Sweep, arc.StartAngle);
    return arc;
}

// The range is checked first, so callers may ask about a neighbour before the first or after the
// last segment. A bulge on a segment of practically no length does not count, and the segment is
// treated as straight.
bool RoadIsArc(const TRoadAxis &aAxis, int j)
{
    return j >= 0 && j < aAxis.Count() - 1 && aAxis.Bulge[j] != 0 &&
           Distance2D(aAxis.X[j], aAxis.Y[j], aAxis.X[j + 1], aAxis.Y[j + 1]) > RvxGeomTolerance;
}

QString RoadFixed(int aDecimals, double aValue)
{
    return FloatToFixedStr(aDecimals, aValue);
}

} // namespace

// Splits the fixed-point text from the right: the last w + 3 characters are metres, what stands
// before them is kilometres. With two decimals 1234.50 becomes 1+234.50, and the shorter 50.00 is
// padded to 0+050.00.
QString FormatChainage(int Decimals, double Value)
{
    // A chainage that is no number (a point never located on the axis) must not read as the
    // axis start: its place is marked with "?" in the chainage's own shape.
    if (!std::isfinite(Value)) {
        QString marker = QStringLiteral("?+???");
        if (Decimals > 0)
            marker += QLatin1Char('.') + QString(Decimals, QLatin1Char('?'));
        return marker;
    }
    // The sign goes before the kilometres: "-0+050.00", never "0+0-50.00".
    const bool negative = Value < 0 && RoadFixed(Decimals, -Value) != RoadFixed(Decimals, 0);
    // The sign was settled on the rounded text, so -0.001 at two decimals prints as zero without a
    // minus. From here on only the size of the value is used.
    QString s = FormatInUnits(Decimals, std::fabs(Value));
    const int w = Decimals > 0 ? Decimals + 1 : 0;
    if (s.size() > w + 3)
        s.insert(s.size() - (w + 3), QLatin1Char('+'));
    else
        s = QStringLiteral("0+") + s.rightJustified(w + 3, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + s : s;
}

// --- the axis --------------------------------------------------------------------------------

TRoadAxis TRoadAxis::FromEntity(const std::shared_ptr<ICadModelEntity> &Entity, bool FromEnd)
{
    // An empty axis is the answer to a null entity or one of another type; DrawRoadMileage and
    // DrawSpaced refuse it by its count.
    TRoadAxis axis;
    if (!Entity)
        return axis;
    const int type = Entity->Get_EntityType();
    if (type != cmePolyline && type != cmePolyarc)
        return axis;
    auto list = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Entity);
    if (!list)
        return axis;
    auto arcs = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(Entity);
    const int n = list->Get_VertexCount();
    for (int i = 0; i < n; ++i) {
        const TCadPoint3D p = list->Get_Vertex(i);
        axis.X.push_back(p.X);
        axis.Y.push_back(p.Y);
        // Bulge gets one entry per vertex, so the three lists stay equally long. Entry i belongs
        // to the segment from i to i + 1; the last vertex starts none and gets 0.
        axis.Bulge.push_back(type == cmePolyarc && arcs && i < n - 1 ? arcs->GetBulge(i) : 0.0);
    }
    return FromEnd ? axis.Reversed() : axis;
}

// Bulges move by one place and change sign, because the same curve run backwards turns the other
// way. For three vertices, bulges 0.5, 0, 0 become 0, -0.5, 0.
TRoadAxis TRoadAxis::Reversed() const
{
    TRoadAxis r;
    const int n = Count();
    for (int i = n - 1; i >= 0; --i) {
        r.X.push_back(X[i]);
        r.Y.push_back(Y[i]);
        // The segment that now starts at old vertex i is the old segment i - 1, run backwards.
        r.Bulge.push_back(i > 0 ? -Bulge[i - 1] : 0.0);
    }
    return r;
}

// Needs j + 1 to be a valid vertex. An arc is measured along the curve: a half circle over a chord
// of 10 has radius 5 and length 15.71.
double TRoadAxis::SegmentLength(int j) const
{
    if (RoadIsArc(*this, j)) {
        const TRoadArc arc = RoadArcOf(*this, j);
        return std::fabs(arc.Sweep) * arc.Radius;
    }
    return Distance2D(X[j], Y[j], X[j + 1], Y[j + 1]);
}

double TRoadAxis::SegmentRadius(int j) const
{
    if (!RoadIsArc(*this, j))
        return kRoadStraightRadius;
    return RoadArcOf(*this, j).Radius;
}

// The tangent at the start of an arc leaves the chord by half the sweep, which is twice the
// arctangent of the bulge. A bulge of 1 over a chord running east starts at -90 degrees,
// southwards, and turns left.
double TRoadAxis::StartDirection(int j) const
{
    const double chord = Atan2(Y[j + 1] - Y[j], X[j + 1] - X[j]);
    return RoadIsArc(*this, j) ? chord - 2 * std::atan(Bulge[j]) : chord;
}

double TRoadAxis::Length() const
{
    double sum = 0;
    for (int j = 0; j + 1 < Count(); ++j)
        sum += SegmentLength(j);
    return sum;
}

// d is measured along the segment from its first vertex and is not limited here: beyond the end
// the line or circle simply goes on.
void TRoadAxis::PointOnSegment(int j, double d, double &Px, double &Py, double &Direction) const
{
    const double theta = StartDirection(j);
    if (!RoadIsArc(*this, j)) {
        Px = X[j] + d * std::cos(theta);
        Py = Y[j] + d * std::sin(theta);
        Direction = theta;
        return;
    }
    const TRoadArc arc = RoadArcOf(*this, j);
    const double sign = arc.Sweep > 0 ? 1.0 : -1.0;
    // The angle covered is the distance over the radius: 50 along a radius of 100 turns by 0.5
    // radians. Position and direction turn by the same signed amount.
    const double turn = sign * d / arc.Radius;
    const double angle = arc.StartAngle + turn;
    Px = arc.Xc + arc.Radius * std::cos(angle);
    Py = arc.Yc + arc.Radius * std::sin(angle);
    Direction = theta + turn;
}

// False for an axis without segments and for a distance off the axis. The small allowance at the
// end accepts a distance that rounding pushed just past the total.
bool TRoadAxis::PointAtDistance(double Distance, double &Px, double &Py, double &Direction) const
{
    const double total = Length();
    if (Count() < 2 || Distance < 0 || Distance > total + 1e-6)
        return false;
    double start = 0;
    for (int j = 0; j + 1 < Count(); ++j) {
        const double len = SegmentLength(j);
        // At a vertex the earlier segment wins, so the direction is the one the axis arrives with.
        // The last segment takes whatever remains, and the min pulls an excess back to its end.
        if (Distance <= start + len || j + 2 == Count()) {
            PointOnSegment(j, std::min(Distance - start, len), Px, Py, Direction);
            return true;
        }
        start += len;
    }
    return false;
}

TStationOnAxis StationOnAxis(const TRoadAxis &Axis, double X, double Y, double MinOffset, double MaxOffset)
{
    // Segments are tried in axis order and the first that fits is taken, which need not be the
    // nearest one. Both limits apply to the size of the offset, whatever its side.
    TStationOnAxis r;
    double start = 0;
    for (int j = 0; j + 1 < Axis.Count(); ++j) {
        const double len = Axis.SegmentLength(j);
        if (!RoadIsArc(Axis, j)) {
            // A point outside the segment's box widened by the largest offset cannot be taken:
            // passed over before the exact station and offset are worked out.
            const double reach = MaxOffset + kRoadStraightTolerance;
            if (X < std::min(Axis.X[j], Axis.X[j + 1]) - reach || X > std::max(Axis.X[j], Axis.X[j + 1]) + reach ||
                Y < std::min(Axis.Y[j], Axis.Y[j + 1]) - reach || Y > std::max(Axis.Y[j], Axis.Y[j + 1]) + reach) {
                // A segment passed over still counts towards the station of those after it.
                start += len;
                continue;
            }
            long double along = 0, offset = 0;
            LineStationOffsetExt(Axis.X[j], Axis.Y[j], Axis.X[j + 1], Axis.Y[j + 1], X, Y, along, offset);
            // Our offsets are positive on the left; the road's are negative there.
            const double off = -double(offset);
            if (std::fabs(off) >= MinOffset && std::fabs(off) <= MaxOffset && along >= -kRoadStraightTolerance &&
                along <= len + kRoadStraightTolerance) {
                // The foot is found by going the same station along the line with offset 0.
                // Because of the tolerance, the station may lie up to 0.001 before the first
                // vertex.
                long double fx = Axis.X[j], fy = Axis.Y[j];
                StationOffsetToPointExt(Axis.X[j], Axis.Y[j], Axis.X[j + 1], Axis.Y[j + 1], along, 0, fx, fy);
                r.Found = true;
                r.Station = start + double(along);
                r.Offset = off;
                r.FootX = double(fx);
                r.FootY = double(fy);
                r.Direction = Axis.StartDirection(j);
                return r;
            }
        } else {
            const TRoadArc arc = RoadArcOf(Axis, j);
            const double dist = Distance2D(X, Y, arc.Xc, arc.Yc);
            // On a left-hand arc the centre is to the left, so a point farther out than the radius
            // is on the right and gets a positive offset. On a right-hand arc it is the reverse.
            const double off = arc.Sweep > 0 ? dist - arc.Radius : arc.Radius - dist;
            double sweepTo = arc.Sweep > 0
                                 ? double(SweepAngleExt(Axis.X[j], Axis.Y[j], X, Y, arc.Xc, arc.Yc))
                                 : double(SweepAngleExt(X, Y, Axis.X[j], Axis.Y[j], arc.Xc, arc.Yc));
            // An angle just short of a full turn is a point at the arc's start that rounding put
            // slightly before it. Without this it would seem to lie a whole circle farther on and
            // be refused.
            if (sweepTo >= 2 * kRoadPi - 1e-12)
                sweepTo = 0;
            const double along = arc.Radius * sweepTo;
            // The centre itself is refused through dist, as it has no direction to a foot point.
            if (dist > 0 && std::fabs(off) >= MinOffset && std::fabs(off) <= MaxOffset && along >= 0 &&
                along <= len + 1e-9) {
                const double angle = Atan2(Y - arc.Yc, X - arc.Xc);
                r.Found = true;
                r.Station = start + along;
                r.Offset = off;
                r.FootX = arc.Xc + arc.Radius * std::cos(angle);
                r.FootY = arc.Yc + arc.Radius * std::sin(angle);
                // The tangent at the foot is the start direction turned by the angle covered, with
                // the sign of the arc.
                r.Direction = Axis.StartDirection(j) + (arc.Sweep > 0 ? 1 : -1) * sweepTo;
                return r;
            }
        }
        start += len;
    }
    return r;
}

// --- settings ----------------------------------------------------------------------------------

void TRoadNames::SetDefaultLabels()
{
    PPP = TranslateUserMsg(QStringLiteral("msgPPP"), QStringLiteral("PPP"));
    KPP = TranslateUserMsg(QStringLiteral("msgKPP"), QStringLiteral("KPP"));
    PLK = TranslateUserMsg(QStringLiteral("msgPLK"), QStringLiteral("PŁK"));
    KLK = TranslateUserMsg(QStringLiteral("msgKLK"), QStringLiteral("KŁK"));
    PZ = TranslateUserMsg(QStringLiteral("msgPZ"), QStringLiteral("PZ"));
    W = TranslateUserMsg(QStringLiteral("msgW"), QStringLiteral("W"));
    LP = TranslateUserMsg(QStringLiteral("msgLP"), QStringLiteral("LP"));
}

bool ReadRoadsIni(const QString &FileName, TRoadNames &Names)
{
    // Without the file, Names is left exactly as the caller filled it.
    if (!QFileInfo(FileName).isFile())
        return false;
    TIniFile ini(FileName);
    const QString blocks = QStringLiteral("Bloki");
    Names.HM = ini.ReadString(blocks, QStringLiteral("HM"), QStringLiteral("HM"));
    Names.KM = ini.ReadString(blocks, QStringLiteral("KM"), QStringLiteral("KM"));
    Names.KM1 = ini.ReadString(blocks, QStringLiteral("KM1"), QStringLiteral("KM1"));
    Names.TRARR = ini.ReadString(blocks, QStringLiteral("TRARR"), QStringLiteral("TRARR"));
    // The current length serves as the default, so a missing key reads back as the value already
    // set.
    const QString length = ini.ReadString(QStringLiteral("Opcje"), QStringLiteral("DlugoscProstejPrzejsciowej"),
                                          InvariantFloatToStr(Names.lenPP));
    double value = 0;
    QString text = length.trimmed();
    // A decimal comma is accepted as well: 35,5 is read as 35.5.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // A length that does not read as a positive number keeps the current one.
    if (TryLooseStrToFloat(text, value) && value > 0)
        Names.lenPP = value;
    // Labels missing from the file come from a fresh set of translated defaults, not from what
    // Names held before, unlike the length above.
    TRoadNames defaults;
    defaults.SetDefaultLabels();
    const QString labels = QStringLiteral("labels");
    Names.PPP = ini.ReadString(labels, QStringLiteral("PPP"), defaults.PPP);
    Names.KPP = ini.ReadString(labels, QStringLiteral("KPP"), defaults.KPP);
    Names.PLK = ini.ReadString(labels, QStringLiteral("PLK"), defaults.PLK);
    Names.KLK = ini.ReadString(labels, QStringLiteral("KLK"), defaults.KLK);
    Names.PZ = ini.ReadString(labels, QStringLiteral("PZ"), defaults.PZ);
    Names.W = ini.ReadString(labels, QStringLiteral("W"), defaults.W);
    Names.LP = ini.ReadString(labels, QStringLiteral("LP"), defaults.LP);
    return true;
}

// --- descriptions and mileage --------------------------------------------------------------------

void DrawVertexLabelBox(IRoadCanvas &Canvas, const QString &Label, bool ToRight, double h, double North,
                        double East, double BoxX, double BoxY)
{
    // The width is estimated from the longer coordinate plus two characters for the x= or y=
    // before it. Ten characters at h = 2 give 12 * 2.2 = 26.4. The height allows four lines of 1.6
    // h for the three written.
    const QString north = RoadFixed(2, North), east = RoadFixed(2, East);
    const int w = int(std::max(north.size(), east.size())) + 2;
    const double width = 1.1 * h * w;
    const double height = 1.6 * h * 4;
    // The leader ends at the middle of the box's near side: the box extends to the right of BoxX
    // or ends there.
    const double left = ToRight ? BoxX : BoxX - width;
    Canvas.Rectangle(left, BoxY - height / 2, left + width, BoxY + height / 2);
    Canvas.SetJustification(7);
    Canvas.SetAngle(0);
    Canvas.Text(Label + QStringLiteral("\rx=") + north + QStringLiteral("\ry=") + east, left + width / 2,
                BoxY + height / 2 - 0.5 * h);
}

namespace {

// Walks the axis once, vertex by vertex. Each call of Vertex uses what the call before left in
// prevBulge, prevLength, prevRadius, endText, K and mark, so the order is fixed, and an object
// serves one Run: K and the prev fields are not reset.
class TRoadMileageRun
{
public:
    TRoadMileageRun(const TRoadAxis &aAxis, const TRoadSettings &aSettings, const TRoadNames &aNames,
                    IRoadCanvas &aCanvas, std::vector<TMileageReportRow> &aReport)
        : A(aAxis), S(aSettings), N(aNames), C(aCanvas), Report(aReport)
    {
    }

    void Run()
    {
        const int n = A.Count();
        // The canvas is asked for its text height only when at least one of the two heights is not
        // set.
        const double active = (S.PzTh > 0 && S.KmTh > 0) ? 0 : C.ActiveTextHeight();
        h = S.PzTh > 0 ? S.PzTh : active;
        hk = S.KmTh > 0 ? S.KmTh : active;
        s = S.PzOd > 0 ? S.PzOd : 40;
        wlod = S.WlOd > 0 ? S.WlOd : 35;
        // chain[j] is the chainage of vertex j: a start of 1000 with segments of 120 and 80 gives
        // 1000, 1120 and 1200.
        chain.assign(n, S.StartChainage);
        for (int j = 1; j < n; ++j)
            chain[j] = chain[j - 1] + A.SegmentLength(j - 1);
        // Marks at every 100 m above the start: floor, so that a start below zero gets its 0+000.
        mark = qint64(std::floor(S.StartChainage / 100.0)) + 1;
        C.SetBatch(true);
        double theta = 0;
        for (int j = 0; j < n; ++j) {
            // The last vertex starts no segment, so it keeps the start direction of the last one.
            if (j < n - 1)
                theta = A.StartDirection(j);
            Vertex(j, theta);
        }
        C.SetBatch(false);
    }

private:
    bool Tight(double aRadius) const { return aRadius < kRoadTightRadius; }
    QString Len(double aValue) const { return RoadFixed(S.Precision, aValue); }

    void AddRow(const QString &aText, double aX, double aY)
    {
        // Line breaks of the label become spaces, so that one label stays one row. The northing,
        // aY, goes first.
        QString text = aText;
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        // The report is read by the user: the coordinates in the user's number format.
        Report.push_back({UserFloatToStrF(aY, 3), UserFloatToStrF(aX, 3), text});
    }

    // The end of a leader of length aLength from (aX, aY) across the direction, on the chosen side
    // or the other one.
    void LeaderEnd(double aX, double aY, double aTheta, double aLength, bool aLeft, double &Ex, double &Ey) const
    {
        // Left of direction theta is (-sin, cos): with the axis running east, a leader of 40 to
        // the left ends 40 to the north.
        if (aLeft) {
            Ex = aX - aLength * std::sin(aTheta);
            Ey = aY + aLength * std::cos(aTheta);
        } else {
            Ex = aX + aLength * std::sin(aTheta);
            Ey = aY - aLength * std::cos(aTheta);
        }
    }

    void DescriptionStyle(double aTheta)
    {
        // Turns an angle counted counter-clockwise from the X axis into one counted clockwise from
        // Y, in degrees: an axis running east gives 90.
        C.SetAngle(90.0 - RoadDegrees(aTheta));
        if (S.PzTh > 0)
            C.SetTextHeight(S.PzTh);
        if (!S.PzLayer.isEmpty())
            C.SetLayer(S.PzLayer);
    }

    // A leader to the chosen side and the text at its end; a report row at the axis point.
    void Leadered(const QString &aText, double aX, double aY, double aTheta, const QString &aRowText)
    {
        // s is the leader's length. The text stands 1.3 text heights on from the leader's end, in
        // the direction of the axis, and its justification depends on the side. A negative colour
        // leaves the canvas's colour as it is.
        double ex = 0, ey = 0;
        LeaderEnd(aX, aY, aTheta, s, S.DescToLeft, ex, ey);
        if (S.PzOCo >= 0)
            C.SetColor(S.PzOCo);
        C.Line(aX, aY, ex, ey);
        if (S.PzCo >= 0)
            C.SetColor(S.PzCo);
        C.SetJustification(S.DescToLeft ? 6 : 8);
        C.Text(aText, ex + 1.3 * h * std::cos(aTheta), ey + 1.3 * h * std::sin(aTheta));
        AddRow(aRowText, aX, aY);
    }

    void MileageStyle()
    {
        if (!S.KmLayer.isEmpty())
            C.SetLayer(S.KmLayer);
        if (S.KmCo >= 0)
            C.SetColor(S.KmCo);
        if (S.KmTh > 0)
            C.SetTextHeight(S.KmTh);
    }

    // Works through the vertex and the segment that starts at it. The steps depend on their order:
    // the label consumes the endText of the previous straight before Transitions sets a new one,
    // and the prev fields are overwritten last.
    void Vertex(int j, double theta)
    {
        const int n = A.Count();
        const double P = A.X[j], Q = A.Y[j];
        const bool segArc = RoadIsArc(A, j);
        const bool prevArc = j > 0 && prevBulge != 0;
        double len = 0, rad = kRoadStraightRadius, nextRad = kRoadStraightRadius;
        // Step 1: the pending start text of a straight segment (for this vertex only).
        startText.clear();
        if (j < n - 1) {
            len = A.SegmentLength(j);
            rad = A.SegmentRadius(j);
            // Past the last segment the neighbour counts as a straight, so no transition is asked
            // for at the end of the axis.
            nextRad = j + 1 < n - 1 ? A.SegmentRadius(j + 1) : kRoadStraightRadius;
            if (!segArc) {
                // A tight curve on either side needs a transition on this straight. Where the
                // straight has no room for separate markers, the text goes into the vertex label:
                // with lenPP 30, a straight of 25 after a tight arc gets the label with its whole
                // length, while one of 60 gets the plain N.PPP here and a marker from Transitions.
                const bool pt = Tight(prevRadius), nt = Tight(nextRad);
                const QString withLength = N.PPP + QStringLiteral("\rL=") + Len(len) + QStringLiteral(" m");
                if (pt && nt)
                    startText = len <= 40 ? withLength : N.PPP;
                else if (pt)
                    startText = N.lenPP >= len ? withLength : N.PPP;
                else if (nt && N.lenPP >= len)
                    startText = withLength;
            }
        }
        // Step 2: the vertex label.
        const QString c = FormatChainage(S.Precision, chain[j]);
        QString label;
        if (segArc || prevArc) {
            // The end text is built before K is raised, so an arc's end carries the number given
            // at its start. Where two arcs meet, the old one is closed with its number and the new
            // one opened with the next.
            QString endArc, startArc;
            if (prevArc)
                endArc = N.KLK + QString::number(K) + QStringLiteral(": km ") + c + QStringLiteral("\rL=") +
                         Len(prevLength) + QStringLiteral(" m");
            if (segArc) {
                ++K;
                startArc = N.PLK + QString::number(K) + QStringLiteral(": km ") + c + QStringLiteral("\rR=") +
                           Len(rad) + QStringLiteral(" m");
            }
            if (!startArc.isEmpty() && !endArc.isEmpty()) {
                label = startArc + QLatin1Char('\r') + endArc;
            } else if (!endArc.isEmpty()) {
                label = endArc;
                if (!startText.isEmpty())
                    label += QLatin1Char('\r') + startText;
                startText.clear();
            } else {
                // An arc starting after a straight takes over the text that the straight left in
                // endText; clearing it keeps it from showing up again at a later vertex.
                label = startArc;
                if (!endText.isEmpty())
                    label += QLatin1Char('\r') + endText;
                endText.clear();
            }
        } else if (j > 0 && j < n - 1) {
            // Break points and arcs share one counter: an arc followed by a break point gives
            // numbers 1 and 2.
            ++K;
            label = N.PZ + QString::number(K) + QStringLiteral(": km ") + c;
            if (!endText.isEmpty())
                label += QLatin1Char('\r') + endText;
            if (!startText.isEmpty())
                label += QLatin1Char('\r') + startText;
            endText.clear();
            startText.clear();
        }
        // Step 3: the label with its leader and, at a break point, the coordinate box.
        if (S.DrawDescriptions) {
            DescriptionStyle(theta);
            if (!label.isEmpty()) {
                Leadered(label, P, Q, theta, label);
                // A break point is recognised by its label's first characters, so N.PZ must not
                // also begin N.PLK or N.KLK.
                if (label.startsWith(N.PZ)) {
                    double ex = 0, ey = 0;
                    // The coordinate box goes to the side opposite the description, so that the
                    // two do not overlap. Northing Q is passed before easting P.
                    LeaderEnd(P, Q, theta, s, !S.DescToLeft, ex, ey);
                    if (S.PzOCo >= 0)
                        C.SetColor(S.PzOCo);
                    C.Line(P, Q, ex, ey);
                    if (S.PzCo >= 0)
                        C.SetColor(S.PzCo);
                    DrawVertexLabelBox(C, N.W + QString::number(K), ex > P, h, Q, P, ex, ey);
                }
            }
        }
        // Step 4: the section's ends.
        if (S.DrawMileage && label.isEmpty() && (j == 0 || j == n - 1)) {
            // Reached only with an empty label: an axis that begins or ends with an arc has its
            // arc label there instead of the section text.
            MileageStyle();
            if (S.DrawDescriptions)
                C.SetAngle(90.0 - RoadDegrees(theta));
            const QString where = RoadFixed(2, Q) + QLatin1Char(',') + RoadFixed(2, P);
            QString text;
            if (j == 0) {
                text = TranslateUserMsg(QStringLiteral("msgStartDesignSection"),
                                        QStringLiteral("POCZĄTEK PROJEKTOWANEGO ODCINKA")) +
                       QLatin1Char('\r') + N.W + QStringLiteral("0=") + where + QStringLiteral("\rkm: ") + c;
                // The start text stands two text heights behind the first vertex, the end text as
                // far beyond the last one, so both keep clear of the axis.
                C.SetJustification(7);
                C.Text(text, P - 2 * hk * std::cos(theta), Q - 2 * hk * std::sin(theta));
            } else {
                ++K;
                text = TranslateUserMsg(QStringLiteral("msgEndDesignSection"),
                                        QStringLiteral("KONIEC PROJEKTOWANEGO ODCINKA")) +
                       QStringLiteral("\rW") + QString::number(K) + QLatin1Char('=') + where + QStringLiteral("\rkm: ") +
                       c;
                C.SetJustification(13);
                C.Text(text, P + 2 * hk * std::cos(theta), Q + 2 * hk * std::sin(theta));
            }
            C.Block(N.KM1, P, Q, 1);
            AddRow(text, P, Q);
        }
        // Step 5: the vertex box of a single arc between two straights.
        if (S.DrawDescriptions && S.DrawArcVertices && j > 0 && j < n - 2 && !RoadIsArc(A, j - 1) && segArc &&
            !RoadIsArc(A, j + 1))
            ArcVertexBox(j);
        // Step 6: transition markers along a straight.
        if (j < n - 1 && !segArc)
            Transitions(j, theta, len, nextRad);
        // Step 7: the mileage marks on this segment.
        if (j < n - 1 && S.DrawMileage) {
            // The comparison is strict, so a mark exactly on a vertex falls to the next segment at
            // distance 0, and one exactly at the end of the axis is not drawn. From 250 to 480 it
            // places 300 and 400, at 50 and 150 along the segment.
            while (100.0 * double(mark) < chain[j + 1]) {
                Mark(j, 100.0 * double(mark) - chain[j]);
                ++mark;
            }
        }
        // Saved for the next vertex. The bulge is taken through segArc, so a segment treated as
        // straight here is not seen as an arc there.
        if (j < n - 1) {
            prevBulge = segArc ? A.Bulge[j] : 0;
            prevLength = len;
            prevRadius = rad;
        }
    }

    // Extends the straights on both sides of the arc until they meet and puts the box at that
    // point. It reads vertices j - 1 to j + 2; the caller's limits on j keep them in range.
    void ArcVertexBox(int j)
    {
        long double tx = 0, ty = 0;
        int status = 0;
        LinesIntersectionExt(A.X[j - 1], A.Y[j - 1], A.X[j], A.Y[j], A.X[j + 1], A.Y[j + 1], A.X[j + 2], A.Y[j + 2], tx,
                             ty, status);
        // The meeting point has to lie outside both straights, as the tangents of an arc do; with
        // another status nothing is drawn.
        if (status != RvxLinesMeetOutside)
            return;
        const double Tx = double(tx), Ty = double(ty);
        if (!S.WlLayer.isEmpty())
            C.SetLayer(S.WlLayer);
        C.Line(Tx, Ty, A.X[j], A.Y[j]);
        C.Line(Tx, Ty, A.X[j + 1], A.Y[j + 1]);
        // The bisector of the tangents points at the arc; the leader goes the other way.
        const double d1 = Distance2D(Tx, Ty, A.X[j], A.Y[j]), d2 = Distance2D(Tx, Ty, A.X[j + 1], A.Y[j + 1]);
        // The sum of two unit vectors, towards the arc's start and towards its end, halves the
        // angle between them whatever their distances. If they cancel out there is no such
        // direction, and the method stops after the two tangent lines.
        double bx = (A.X[j] - Tx) / d1 + (A.X[j + 1] - Tx) / d2;
        double by = (A.Y[j] - Ty) / d1 + (A.Y[j + 1] - Ty) / d2;
        const double bl = std::hypot(bx, by);
        if (bl <= 0)
            return;
        bx /= bl;
        by /= bl;
        const double ex = Tx - wlod * bx, ey = Ty - wlod * by;
        C.Line(Tx, Ty, ex, ey);
        // K was already raised for this arc when its label was made, so the box carries the same
        // number.
        DrawVertexLabelBox(C, N.W + QString::number(K), ex > Tx, hk, Ty, Tx, ex, ey);
    }

    void Marker(int j, double theta, double aDistance, const QString &aText, const QString &aRowText)
    {
        // Only the drawing is switched off here; Transitions goes on setting endText either way.
        if (!S.DrawDescriptions)
            return;
        double px = 0, py = 0, dir = 0;
        A.PointOnSegment(j, aDistance, px, py, dir);
        DescriptionStyle(theta);
        Leadered(aText, px, py, theta, aRowText);
    }

    // Places the inner ends of the transitions on a straight, lenPP from the tight curve. With the
    // vertex at 1000, a length of 100 and lenPP 30, one after the previous curve falls at 1030 and
    // one before the next at 1070.
    void Transitions(int j, double theta, double len, double nextRad)
    {
        const bool pt = Tight(prevRadius), nt = Tight(nextRad);
        const QString lText = QStringLiteral("\rL=") + Len(N.lenPP) + QStringLiteral(" m");
        const QString kpp = N.KPP + QStringLiteral(": km ") + FormatChainage(S.Precision, chain[j] + N.lenPP);
        const QString ppp =
            N.PPP + QStringLiteral(": km ") + FormatChainage(S.Precision, chain[j] + len - N.lenPP);
        if (pt && nt) {
            // Between two tight curves a straight of up to 40 gets no markers; the start label
            // already carries its length. What remains is the text for its far end, passed on in
            // endText.
            if (len > 40) {
                Marker(j, theta, N.lenPP, kpp + lText, kpp + lText);
                Marker(j, theta, len - N.lenPP, ppp + lText, ppp + lText);
            }
            endText = N.KPP;
        } else if (pt) {
            // Without room for the marker, its text moves to the next vertex's label.
            if (len > N.lenPP)
                Marker(j, theta, N.lenPP, kpp + lText, kpp);
            else
                endText = N.KPP;
        } else if (nt) {
            if (len > N.lenPP)
                Marker(j, theta, len - N.lenPP, ppp + lText, ppp + lText);
            endText = N.KPP;
        }
    }

    void Mark(int j, double d)
    {
        double px = 0, py = 0, dir = 0;
        A.PointOnSegment(j, d, px, py, dir);
        // The direction at the mark itself, which on an arc differs from that at the vertex.
        C.SetAngle(90.0 - RoadDegrees(dir));
        MileageStyle();
        const qint64 i = mark;
        // Mark 0 has its own block, each tenth mark stands for a full kilometre, the others for
        // hundreds: mark 12 is 1+200, mark 20 is 2+000. The member is read here, so Vertex raises
        // it only after the call.
        const QString block = i == 0 ? N.KM1 : (i % 10 == 0 ? N.KM : N.HM);
        C.Block(block, px, py, 1);
        C.SetJustification(1);
        C.Text(FormatChainage(0, 100.0 * double(i)), px + 1.5 * hk * std::cos(dir), py + 1.5 * hk * std::sin(dir));
    }

    // These are references: what was passed to the constructor must live until Run has finished.
    const TRoadAxis &A;
    const TRoadSettings &S;
    const TRoadNames &N;
    IRoadCanvas &C;
    std::vector<TMileageReportRow> &Report;
    std::vector<double> chain;
    // h spaces the descriptions and hk the mileage texts and arc vertex boxes; s and wlod are the
    // lengths of their leaders.
    double h = 0, hk = 0, s = 40, wlod = 35;
    int K = 0;
    qint64 mark = 0;
    // startText lives for one vertex, while endText waits for the label at the far end of the
    // straight.
    QString startText, endText;
    double prevBulge = 0, prevLength = 0, prevRadius = kRoadStraightRadius;
};

} // namespace

// An axis of fewer than two vertices is refused before the report is cleared, so an earlier report
// survives the refusal.
bool DrawRoadMileage(const TRoadAxis &Axis, const TRoadSettings &Settings, const TRoadNames &Names,
                     IRoadCanvas &Canvas, std::vector<TMileageReportRow> &Report)
{
    if (Axis.Count() < 2)
        return false;
    Report.clear();
    TRoadMileageRun run(Axis, Settings, Names, Canvas, Report);
    run.Run();
    return true;
}

// --- crossbars -----------------------------------------------------------------------------------

bool CrossbarHeightFromTable(TAbstractGeoTable &Table, double Direction, double North, double East, double Along,
                             double Across, double &Height)
{
    // The search line runs across the axis from its left end to its right end.
    const double lx = East - Along * std::sin(Direction), ly = North + Along * std::cos(Direction);
    const double rx = East + Along * std::sin(Direction), ry = North - Along * std::cos(Direction);
    struct TCandidate {
        double t, h;
    };
    std::vector<TCandidate> found;
    if (Table.First()) {
        do {
            QString name, code;
            double n = 0, e = 0, z = 0;
            bool hn = false, he = false, hz = false;
            // The continue jumps to the loop's condition, so a row without complete coordinates
            // still moves the table on.
            if (!Table.GetPoint(name, code, n, e, z, hn, he, hz) || !hn || !he || !hz)
                continue;
            long double dist = 0, off = 0;
            LineStationOffsetExt(lx, ly, rx, ry, e, n, dist, off);
            // Accepts points in a band 2 * Along long and 2 * Across wide. t is the position
            // relative to the axis: negative on the left, positive on the right.
            if (std::fabs(double(off)) <= Across && dist >= 0 && dist <= 2 * Along)
                found.push_back({double(dist) - Along, z});
        } while (Table.Next());
    }
    if (found.empty())
        return false;
    std::stable_sort(found.begin(), found.end(), [](const TCandidate &a, const TCandidate &b) { return a.t < b.t; });
    // The point nearest the axis is the first support. At equal distance the strict comparison
    // keeps the earlier one, which is the left one if they lie on different sides.
    size_t best = 0;
    for (size_t i = 1; i < found.size(); ++i)
        if (std::fabs(found[i].t) < std::fabs(found[best].t))
            best = i;
    const TCandidate &c = found[best];
    if (c.t == 0) {
        Height = c.h;
        return true;
    }
    // The second support is the neighbour on the far side of the axis. If there is none the height
    // is not found, as nothing is extrapolated from one side.
    const bool after = c.t < 0;
    if (after ? best + 1 >= found.size() : best == 0)
        return false;
    const TCandidate &o = found[after ? best + 1 : best - 1];
    if (o.t == c.t)
        return false;
    // Linear between the supports, read at t = 0: 100 at -2 and 104 at 6 give 100 + 4 * 2 / 8 =
    // 101.
    Height = c.h + (o.h - c.h) * (0 - c.t) / (o.t - c.t);
    return true;
}

void TRoadCrossbars::AddReportRow(const TRoadSettings &Settings, int Number, double Direction, double North,
                                  double East, double Chainage, TAbstractGeoTable *Table)
{
    TCrossbarReportRow row;
    row.Lp = QString::number(Number);
    // Chainage 2350.5 is split into 2 and 350.50.
    const double km = std::trunc(Chainage / 1000.0);
    row.Km = QString::number(qint64(km));
    // The report is read by the user: every number in the user's number format, the foot point
    // at full precision.
    row.M = UserFloatToStrF(Chainage - km * 1000.0, 2);
    row.X = UserFloatToStr(North);
    row.Y = UserFloatToStr(East);
    double height = 0;
    if (Settings.CompleteHeights && Table &&
        CrossbarHeightFromTable(*Table, Direction, North, East, Settings.P2o, Settings.P2h, height))
        row.Z = UserFloatToStrF(height, 2);
    // The row is added in any case; its height stays empty when heights are not asked for, no
    // table is given or no height was found.
    Report.push_back(row);
}

bool TRoadCrossbars::DrawAt(const TRoadAxis &Axis, const TRoadSettings &Settings, const TRoadNames &Names, double X,
                            double Y, IRoadCanvas &Canvas, TAbstractGeoTable *Table)
{
    // The picked point has to be within 3 of the axis. Without a hit nothing is drawn and no
    // number is used up.
    const TStationOnAxis at = StationOnAxis(Axis, X, Y, 0, 3);
    if (!at.Found)
        return false;
    const double w = Settings.PoOd > 0 ? Settings.PoOd : 30;
    const double th = at.Direction, c = std::cos(th), s = std::sin(th);
    // The crossbar runs square to the axis through the foot point, not through the point given:
    // with the axis running east and a width of 30, the left end is 15 to the north.
    const double Lx = at.FootX - w / 2 * s, Ly = at.FootY + w / 2 * c;
    const double Rx = at.FootX + w / 2 * s, Ry = at.FootY - w / 2 * c;
    Canvas.SetAngle(90.0 - RoadDegrees(th));
    if (!Settings.PoLayer.isEmpty())
        Canvas.SetLayer(Settings.PoLayer);
    if (Settings.PoLCo >= 0)
        Canvas.SetColor(Settings.PoLCo);
    Canvas.Line(Rx, Ry, Lx, Ly);
    if (Settings.PoTCo >= 0)
        Canvas.SetColor(Settings.PoTCo);
    // 2 m in from each end (towards the other end: L -> R is (s, -c)).
    const double l2x = Lx + 2 * s, l2y = Ly - 2 * c, r2x = Rx - 2 * s, r2y = Ry + 2 * c;
    Canvas.Block(Names.TRARR, l2x + 0.5 * c, l2y + 0.5 * s, 1);
    Canvas.Block(Names.TRARR, r2x + 0.5 * c, r2y + 0.5 * s, 1);
    ++Counter;
    Canvas.SetJustification(13);
    if (Settings.PoTh > 0)
        Canvas.SetTextHeight(Settings.PoTh);
    // The chainage counts from the start chainage, as the mileage does.
    const double chainage = Settings.StartChainage + at.Station;
    // The number stands at the left end and the chainage at the right. Collect finds the crossbars
    // again from this place, so the 2 m, przest and the prefix must agree in both methods.
    Canvas.Text(Names.LP + QLatin1Char('-') + QString::number(Counter), l2x + przest * c, l2y + przest * s);
    Canvas.Text(FormatChainage(Settings.Precision, chainage), r2x + przest * c, r2y + przest * s);
    AddReportRow(Settings, Counter, th, at.FootY, at.FootX, chainage, Table);
    return true;
}

int TRoadCrossbars::DrawSpaced(const TRoadAxis &Axis, const TRoadSettings &Settings, const TRoadNames &Names,
                               double Spacing, IRoadCanvas &Canvas, TAbstractGeoTable *Table)
{
    // Bad input gives -1, apart from 0 for a run that drew nothing. Writing the test as a negation
    // also catches a spacing that is not a number.
    if (!(Spacing > 0) || !std::isfinite(Spacing) || Axis.Count() < 2)
        return -1;
    const double length = Axis.Length();
    // Places at i * s (not an accumulated sum), with a tolerance at the end, so that the last
    // crossbar is not lost to rounding.
    const double tolerance = 1e-6 * std::max(1.0, length);
    int drawn = 0;
    for (qint64 i = 0;; ++i) {
        // A length of 100 with a spacing of 30 gives places at 0, 30, 60 and 90. The end of the
        // axis gets a crossbar only if the spacing divides the length.
        const double d = double(i) * Spacing;
        if (d > length + tolerance)
            break;
        double px = 0, py = 0, dir = 0;
        // A place that passed the end within the tolerance is set back to the end itself.
        if (!Axis.PointAtDistance(std::min(d, length), px, py, dir))
            break;
        if (DrawAt(Axis, Settings, Names, px, py, Canvas, Table))
            ++drawn;
    }
    return drawn;
}

// Reads crossbars back from the number labels in the drawing instead of from memory, so moved or
// deleted labels are taken as they are now. The result follows the order of Entities and is not
// sorted; Counter is not touched.
std::vector<TRoadCrossbar> TRoadCrossbars::Collect(const TRoadAxis &Axis, const TRoadSettings &Settings,
                                                   const TRoadNames &Names,
                                                   const std::vector<std::shared_ptr<ICadModelEntity>> &Entities) const
{
    std::vector<TRoadCrossbar> result;
    const double w = Settings.PoOd > 0 ? Settings.PoOd : 30;
    // The offset at which DrawAt puts the label, 2 in from the end. For a width of 30 it is 13,
    // and labels between 12.5 and 13.5 from the axis are accepted, so the width setting must match
    // the drawn one.
    const double r = w / 2 - 2;
    const QString prefix = Names.LP + QLatin1Char('-');
    for (const auto &entity : Entities) {
        if (!entity || entity->Get_EntityType() != cmeText || entity->Get_LayerName() != Settings.PoLayer)
            continue;
        auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(entity);
        if (!text)
            continue;
        const QString value = text->Get_TextString();
        if (!value.startsWith(prefix))
            continue;
        bool ok = false;
        // The rest of the text must be a whole number of at least 1; other texts that happen to
        // share the prefix are dropped.
        const int number = value.mid(prefix.size()).trimmed().toInt(&ok);
        if (!ok || number < 1)
            continue;
        // The label runs along its crossbar, so the axis direction is its own direction turned
        // by a right angle; the label stands przest ahead of the crossbar along the axis.
        const double phi = text->Get_Rotation();
        const double axisDir = phi + kRoadPi / 2;
        const TCadPoint3D p = text->Get_InsertionPoint();
        const double x = p.X - przest * std::cos(axisDir), y = p.Y - przest * std::sin(axisDir);
        const TStationOnAxis at = StationOnAxis(Axis, x, y, r - 0.5, r + 0.5);
        // Number labels stand on the left, where offsets are negative; a text at the same distance
        // on the right is not one of them.
        if (!at.Found || at.Offset >= 0)
            continue;
        TRoadCrossbar bar;
        // The start chainage is added as in DrawAt, so the value agrees with the printed one while
        // that setting is unchanged.
        bar.d = Settings.StartChainage + at.Station;
        bar.x = at.FootX;
        bar.y = at.FootY;
        bar.az = at.Direction;
        bar.lp = number;
        bar.handle = entity->Get_Handle();
        result.push_back(bar);
    }
    return result;
}
