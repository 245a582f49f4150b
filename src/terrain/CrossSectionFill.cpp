/*
 * Adds rows to a section table in two ways: where the section line crosses raised 3D lines, and at
 * a fixed step along its segments. Both walk the table by a pair of row numbers, the start and end
 * of the current segment, and move the end on as rows go in between. Box trees first narrow the
 * lines or points to those near the search, then exact tests decide. Step points get heights from
 * measured points that no line hides. The searches reuse mutable buffers, so one object serves one
 * thread at a time.
 */
#include "CrossSectionFill.h"

#include "CadVectors.h"
#include "Lang.h"
#include "PointListImpl.h"
#include "ReportNumbers.h"
#include "RvxGeometry.h"
#include "RvxUtils.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{

// Orders the ends so that Min never exceeds Max, whichever way the segment runs; Overlaps depends
// on that.
TSectionBox SectionFillSegmentBox(double ax, double ay, double bx, double by)
{
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

struct TSectionFillRowPoint
{
    double E = 0; // easting: the Y cell
    double N = 0; // northing: the X cell
};

TSectionFillRowPoint SectionFillRowPoint(const ISectionFillRows &aRows, int aRow)
{
    return {LooseStrToFloat(aRows.YCell(aRow)), LooseStrToFloat(aRows.XCell(aRow))};
}

bool SectionFillRowEnds(const ISectionFillRows &aRows, int aRow)
{
    return aRow >= aRows.RowCount() || aRows.XCell(aRow).trimmed().isEmpty();
}

double SectionFillRowDistance(const TSectionFillRowPoint &a, const TSectionFillRowPoint &b)
{
    return Distance2D(a.E, a.N, b.E, b.N);
}

// The unit separator keeps the cells apart: without it "1", "23" and "12", "3" would join to the
// same text.
QString SectionFillRowKey(const QString &aX, const QString &aY, const QString &aH)
{
    return aX + QChar(u'\x1f') + aY + QChar(u'\x1f') + aH;
}

[[noreturn]] void ThrowSectionStepError()
{
    throw ESectionFillError(TranslateUserMsg(QStringLiteral("msgStepMustBePositive"),
                                             QStringLiteral("Krok musi być liczbą dodatnią.")));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TSectionBoxTree
// ---------------------------------------------------------------------------------------------

void TSectionBoxTree::Build(const std::vector<TSectionBox> &aBoxes)
{
    FLevels.clear();
    FItemIds.clear();
    FCount = int(aBoxes.size());
    if (FCount == 0)
        return;

    // Sort-tile-recursive packing: vertical slices by the centres' X, each slice sorted by Y,
    // then runs of NodeSize boxes make the leaves.
    std::vector<int> order(aBoxes.size());
    std::iota(order.begin(), order.end(), 0);
    auto centreX = [&](int i) { return aBoxes[size_t(i)].MinX + aBoxes[size_t(i)].MaxX; };
    auto centreY = [&](int i) { return aBoxes[size_t(i)].MinY + aBoxes[size_t(i)].MaxY; };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return centreX(a) < centreX(b); });
    // Worked for 1000 boxes: 63 leaves, the root of 63 rounded up gives 8 slices, and each takes 8
    // * 16 = 128 boxes. A slice is a whole number of nodes, so no leaf mixes boxes of two slices.
    const size_t leafCount = (aBoxes.size() + NodeSize - 1) / NodeSize;
    const size_t slices = size_t(std::ceil(std::sqrt(double(leafCount))));
    const size_t sliceSize = std::max<size_t>(1, slices) * NodeSize;
    for (size_t start = 0; start < order.size(); start += sliceSize)
    {
        const auto first = order.begin() + std::ptrdiff_t(start);
        const auto last = order.begin() + std::ptrdiff_t(std::min(order.size(), start + sliceSize));
        std::sort(first, last, [&](int a, int b) { return centreY(a) < centreY(b); });
    }

    FItemIds = order;
    std::vector<TSectionBox> level;
    level.reserve(order.size());
    for (int id : order)
        level.push_back(aBoxes[size_t(id)]);
    FLevels.push_back(std::move(level));
    // Groups each level by sixteen until one root box is left: 1000 boxes give levels of 1000, 63,
    // 4 and 1. A single box is its own root and gets no further level.
    while (FLevels.back().size() > 1)
    {
        const std::vector<TSectionBox> &below = FLevels.back();
        std::vector<TSectionBox> upper;
        upper.reserve((below.size() + NodeSize - 1) / NodeSize);
        for (size_t start = 0; start < below.size(); start += NodeSize)
        {
            TSectionBox box = below[start];
            const size_t end = std::min(below.size(), start + NodeSize);
            for (size_t i = start + 1; i < end; ++i)
            {
                box.MinX = std::min(box.MinX, below[i].MinX);
                box.MinY = std::min(box.MinY, below[i].MinY);
                box.MaxX = std::max(box.MaxX, below[i].MaxX);
                box.MaxY = std::max(box.MaxY, below[i].MaxY);
            }
            upper.push_back(box);
        }
        // The reference below points into FLevels, and this push_back may move its elements, so it
        // must stay the last step of the round.
        FLevels.push_back(std::move(upper));
    }
}

void TSectionBoxTree::Query(const TSectionBox &aQuery, std::vector<int> &aItems) const
{
    aItems.clear();
    if (FLevels.empty())
        return;
    struct TEntry
    {
        int Level;
        int Index;
    };
    // The depth is log16 of the count: a small stack of pending nodes suffices.
    std::vector<TEntry> stack;
    stack.reserve(64);
    stack.push_back({int(FLevels.size()) - 1, 0});
    while (!stack.empty())
    {
        const TEntry e = stack.back();
        stack.pop_back();
        if (e.Level == 0)
        {
            // Leaves are pushed only after their own test below; report directly.
            aItems.push_back(FItemIds[size_t(e.Index)]);
            continue;
        }
        const std::vector<TSectionBox> &below = FLevels[size_t(e.Level - 1)];
        if (!FLevels[size_t(e.Level)][size_t(e.Index)].Overlaps(aQuery))
            continue;
        // Node i of a level owns entries 16i to 16i + 15 of the level below, the last node perhaps
        // fewer. Children are tested before they are pushed from here, so when one of level 0 is
        // popped it has already passed.
        const int first = e.Index * NodeSize;
        const int last = std::min(int(below.size()), first + NodeSize);
        for (int i = first; i < last; ++i)
            if (below[size_t(i)].Overlaps(aQuery))
                stack.push_back({e.Level - 1, i});
    }
    // A single leaf without a parent level.
    if (FLevels.size() == 1 && !FLevels[0][0].Overlaps(aQuery))
        aItems.clear();
}

// ---------------------------------------------------------------------------------------------
// TSectionVectorIndex
// ---------------------------------------------------------------------------------------------

TSectionVectorIndex::TSectionVectorIndex(const TVectorList &aVectors)
{
    const size_t n = size_t(aVectors.Count());
    FX1.resize(n);
    FY1.resize(n);
    FZ1.resize(n);
    FX2.resize(n);
    FY2.resize(n);
    FZ2.resize(n);
    aVectors.ToArrays(FX1, FY1, FZ1, FX2, FY2, FZ2);
    BuildTree();
}

TSectionVectorIndex::TSectionVectorIndex(std::vector<double> aX1, std::vector<double> aY1,
                                         std::vector<double> aZ1, std::vector<double> aX2,
                                         std::vector<double> aY2, std::vector<double> aZ2)
    : FX1(std::move(aX1)), FY1(std::move(aY1)), FZ1(std::move(aZ1)), FX2(std::move(aX2)),
      FY2(std::move(aY2)), FZ2(std::move(aZ2))
{
    // The searches index all six arrays by positions within FX1, unchecked, so arrays of unequal
    // length must be refused before the tree is built.
    const size_t n = FX1.size();
    if (FY1.size() != n || FZ1.size() != n || FX2.size() != n || FY2.size() != n ||
        FZ2.size() != n)
        throw EListError(QStringLiteral("The coordinate arrays of the 3D lines differ in length"));
    BuildTree();
}

// Box i belongs to line i, so an item from the tree indexes the coordinate arrays directly; they
// must be complete before this runs.
void TSectionVectorIndex::BuildTree()
{
    std::vector<TSectionBox> boxes(FX1.size());
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes[i] = SectionFillSegmentBox(FX1[i], FY1[i], FX2[i], FY2[i]);
    FTree.Build(boxes);
}

void TSectionVectorIndex::Crossings(double ax, double ay, double bx, double by, bool aRaisedOnly,
                                    std::vector<TSectionCrossing> &aResult) const
{
    aResult.clear();
    FTree.Query(SectionFillSegmentBox(ax, ay, bx, by), FCandidates);
    // The list's order decides which of two crossings at the same place comes first.
    std::sort(FCandidates.begin(), FCandidates.end());
    for (int i : FCandidates)
    {
        const size_t k = size_t(i);
        if (aRaisedOnly && !(FZ1[k] > 0 && FZ2[k] > 0))
            continue;
        double cx = 0;
        double cy = 0;
        int status = 0;
        LinesIntersection(ax, ay, bx, by, FX1[k], FY1[k], FX2[k], FY2[k], cx, cy, status);
        if (status != RvxLinesMeet)
            continue;
        const double d1 = Distance2D(cx, cy, FX1[k], FY1[k]);
        const double d2 = Distance2D(cx, cy, FX2[k], FY2[k]);
        // Each end's height is weighted with the distance to the other end: heights 100 and 110
        // with d1 = 3 and d2 = 7 give (700 + 330) / 10 = 103. The test on the sum avoids dividing
        // by zero for a line without plan length.
        const double z = d1 + d2 > 0 ? (FZ1[k] * d2 + FZ2[k] * d1) / (d1 + d2) : FZ1[k];
        aResult.push_back({i, cx, cy, z});
    }
}

// One hit is enough, so the candidates need no sorting here. A crossing within aClearance of the
// target (px, py) does not count, so a measured point lying on a break line is not hidden by that
// line.
bool TSectionVectorIndex::Hides(double qx, double qy, double px, double py,
                                double aClearance) const
{
    FTree.Query(SectionFillSegmentBox(qx, qy, px, py), FCandidates);
    for (int i : FCandidates)
    {
        const size_t k = size_t(i);
        double cx = 0;
        double cy = 0;
        int status = 0;
        LinesIntersection(qx, qy, px, py, FX1[k], FY1[k], FX2[k], FY2[k], cx, cy, status);
        if (status == RvxLinesMeet && Distance2D(cx, cy, px, py) > aClearance)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// TSectionHeightSource
// ---------------------------------------------------------------------------------------------

TSectionHeightSource::TSectionHeightSource(const TSimplePointList &aPoints,
                                           const TSectionVectorIndex *aVectors, double aRadius)
    : FPoints(aPoints), FVectors(aVectors), FRadius(aRadius)
{
    // Each point becomes a box of no size. The tree is built once, so the point list must keep its
    // points and their order while this object is used.
    std::vector<TSectionBox> boxes(size_t(aPoints.Count()));
    for (int i = 0; i < aPoints.Count(); ++i)
    {
        const double x = aPoints.GetX(i);
        const double y = aPoints.GetY(i);
        boxes[size_t(i)] = {x, y, x, y};
    }
    FTree.Build(boxes);
}

// Worked example: points of height 100 at 1 m and 104 at 2 m weigh 1 and 0.25, which gives (100 +
// 26) / 1.25 = 100.8. Without a usable point the result is 0, for which InsertPointRow leaves the
// elevation cell empty.
double TSectionHeightSource::HeightAt(double x, double y) const
{
    // A radius below 0 or not a number takes no point.
    if (!(FRadius >= 0))
        return 0;
    FTree.Query({x - FRadius, y - FRadius, x + FRadius, y + FRadius}, FCandidates);
    // The points' own order: the first usable point at the spot wins, and the sums add up in
    // the same order whatever the tree's packing.
    std::sort(FCandidates.begin(), FCandidates.end());
    double sum = 0;
    double weight = 0;
    for (int i : FCandidates)
    {
        const double px = FPoints.GetX(i);
        const double py = FPoints.GetY(i);
        const double pz = FPoints.GetZ(i);
        const double l = Distance2D(x, y, px, py);
        // The tree searched a square, so points in its corners can lie beyond the radius.
        if (l > FRadius)
            continue;
        // Hides fills the candidate buffer of the line index, not the one this loop runs over, so
        // the nested search leaves the loop undisturbed.
        if (FVectors && FVectors->Hides(x, y, px, py, 0.2))
            continue;
        if (l < 0.001)
            return pz;
        sum += pz / (l * l);
        weight += 1 / (l * l);
    }
    return weight > 0 ? sum / weight : 0;
}

// ---------------------------------------------------------------------------------------------
// Filling the rows
// ---------------------------------------------------------------------------------------------

bool IsPositiveSectionStep(double aValue)
{
    return std::isfinite(aValue) && aValue > 0;
}

// Takes the segments one by one, row a to row b. Insertions go after row a, so a stays put while b
// moves on with the end row; pa and pb therefore stay valid for the whole segment.
int AddSectionCrossings(ISectionFillRows &aRows, int aStartRow, const TSectionVectorIndex &aVectors)
{
    if (aStartRow < 0)
        return 0;
    // Every row's formatted X, Y and height, for the test that a crossing repeats a row.
    QSet<QString> rowKeys;
    for (int r = 1; r < aRows.RowCount(); ++r)
        rowKeys.insert(SectionFillRowKey(aRows.XCell(r), aRows.YCell(r), aRows.HCell(r)));

    std::vector<TSectionCrossing> crossings;
    int inserted = 0;
    int a = aStartRow;
    int b = aStartRow + 1;
    while (!SectionFillRowEnds(aRows, b))
    {
        const TSectionFillRowPoint pa = SectionFillRowPoint(aRows, a);
        const TSectionFillRowPoint pb = SectionFillRowPoint(aRows, b);
        aVectors.Crossings(pa.E, pa.N, pb.E, pb.N, true, crossings);
        for (const TSectionCrossing &c : crossings)
        {
            const double dc = Distance2D(pa.E, pa.N, c.X, c.Y);
            // The first row beyond the crossing whose predecessor lies before it, both strictly;
            // a crossing on a row has no place and that row stands for it.
            int k = -1;
            // Row a lies at distance 0 from itself. Worked example with rows at 0, 4 and 10: a
            // crossing at 7 goes before the row at 10, since 10 > 7 and 4 < 7; one at 4 finds no
            // pair, since neither 4 > 4 nor 4 < 4 holds.
            double dPrev = 0;
            for (int kk = a + 1; kk <= b; ++kk)
            {
                const double dk = SectionFillRowDistance(pa, SectionFillRowPoint(aRows, kk));
                if (dk > dc && dPrev < dc)
                {
                    k = kk;
                    break;
                }
                dPrev = dk;
            }
            if (k < 0)
                continue;
            const QString key = SectionFillRowKey(FormatCoordinate(c.Y), FormatCoordinate(c.X),
                                                  FormatHeight(c.Z));
            if (rowKeys.contains(key))
                continue;
            aRows.InsertPointRow(k, QStringLiteral("x"), c.Y, c.X, c.Z);
            // Lets a later crossing at the same place and height be recognised as a repeat, as
            // when two lines meet on the section line.
            rowKeys.insert(key);
            ++b;
            ++inserted;
        }
        a = b;
        b = a + 1;
    }
    return inserted;
}

int DensifySection(ISectionFillRows &aRows, int aStartRow, double aStep,
                   const TSectionHeightSource &aHeights)
{
    if (!IsPositiveSectionStep(aStep))
        ThrowSectionStepError();
    if (aStartRow < 0)
        return 0;
    // The margin of 0.2 steps keeps a new point from falling just before the end row: the rest
    // after an insertion is at least about 0.2 * aStep.
    const double minLength = 1.2 * aStep;

    // The rows the step would add, counted before the table changes, so that a step far too
    // small for the section is refused instead of filling the table without end.
    double expected = 0;
    for (int a = aStartRow; !SectionFillRowEnds(aRows, a + 1); ++a)
    {
        const double f = SectionFillRowDistance(SectionFillRowPoint(aRows, a),
                                                SectionFillRowPoint(aRows, a + 1));
        // Worked for f = 10 and a step of 3: floor(3.33 - 1.2) + 1 = 3 points, at 3, 6 and 9. The
        // rests before them, 10, 7 and 4, all reach 3.6; the last rest of 1 does not.
        if (f >= minLength)
            expected += std::floor(f / aStep - 1.2) + 1;
    }
    if (expected > MaxSectionFillRows)
        ThrowSectionStepError();

    int inserted = 0;
    int a = aStartRow;
    int b = aStartRow + 1;
    while (!SectionFillRowEnds(aRows, b))
    {
        const TSectionFillRowPoint pa = SectionFillRowPoint(aRows, a);
        const TSectionFillRowPoint pb = SectionFillRowPoint(aRows, b);
        const double f = SectionFillRowDistance(pa, pb);
        if (f < minLength)
        {
            ++a;
            ++b;
            continue;
        }
        double qe = 0;
        double qn = 0;
        PointAlongSegment(pa.E, pa.N, pb.E, pb.N, aStep, qe, qn);
        // The row goes in before the old end row, and a then steps onto it, so the next round
        // measures from the new point to the same end.
        aRows.InsertPointRow(a + 1, QStringLiteral("=="), qn, qe, aHeights.HeightAt(qe, qn));
        ++inserted;
        ++a;
        ++b;
        // The new row is stored with the table's decimals; when that leaves the rest of the
        // segment no shorter, the segment is done (else it would never end).
        if (inserted >= MaxSectionFillRows)
            break;
        if (SectionFillRowDistance(SectionFillRowPoint(aRows, a), pb) >= f)
        {
            a = b;
            b = a + 1;
        }
    }
    return inserted;
}
