// Filling a section table from the drawing: crossings of the section line with 3D lines of the
// terrain, densification points at a fixed step and heights interpolated from measured points
// by inverse distance squared, with break lines hiding points behind them.
//
// The 3D lines are kept in a packed R-tree, so that a section line of a drawing with a million
// terrain segments tests only the segments near it. The table is reached through
// ISectionFillRows: the section window adapts its grid, tests use a plain table.
#pragma once

#include "SysErrors.h"

#include <QString>

#include <functional>
#include <vector>

class TVectorList;
class TSimplePointList;

/// \brief A section fill that cannot run: a step that is not a positive number, or one that
/// would insert more rows than a table can hold.
class ESectionFillError : public Exception
{
public:
    using Exception::Exception;
};

/// \brief An axis-aligned box in the plan.
struct TSectionBox
{
    double MinX = 0;
    double MinY = 0;
    double MaxX = 0;
    double MaxY = 0;

    bool Overlaps(const TSectionBox &aOther) const
    {
        return MinX <= aOther.MaxX && aOther.MinX <= MaxX && MinY <= aOther.MaxY &&
               aOther.MinY <= MaxY;
    }
};

/// \brief A static packed R-tree (sort-tile-recursive packing) over item boxes; an item is
/// known by its index in the list given to Build.
class TSectionBoxTree
{
public:
    /// \brief Packs the boxes; the tree replaces any earlier content.
    void Build(const std::vector<TSectionBox> &aBoxes);
    /// \brief Index of every item whose box overlaps aQuery (closed boxes), in no set order.
    void Query(const TSectionBox &aQuery, std::vector<int> &aItems) const;
    int Count() const { return FCount; }

private:
    static constexpr int NodeSize = 16;
    // Level 0 holds the items' boxes in packed order (FItemIds maps them back); each higher
    // level holds the boxes of groups of NodeSize entries of the level below.
    std::vector<std::vector<TSectionBox>> FLevels;
    std::vector<int> FItemIds;
    int FCount = 0;
};

/// \brief One crossing of a section segment with a 3D line.
struct TSectionCrossing
{
    int Vector = 0;   ///< index of the 3D line in the list the index was built from
    double X = 0;     ///< plan position (drawing X, the easting)
    double Y = 0;     ///< plan position (drawing Y, the northing)
    double Z = 0;     ///< height interpolated along the 3D line
};

/// \brief The 3D lines of a layer with their R-tree.
class TSectionVectorIndex
{
public:
    TSectionVectorIndex() = default;
    explicit TSectionVectorIndex(const TVectorList &aVectors);
    /// \brief From coordinate arrays of equal length (segment i from (x1, y1, z1) to (x2, y2, z2)).
    TSectionVectorIndex(std::vector<double> aX1, std::vector<double> aY1, std::vector<double> aZ1,
                        std::vector<double> aX2, std::vector<double> aY2, std::vector<double> aZ2);

    int Count() const { return int(FX1.size()); }

    /// \brief The crossings (LinesIntersection status 1) of the plan segment (ax, ay)-(bx, by)
    /// with the lines, in the order of the lines. With aRaisedOnly only lines whose both ends
    /// have a height above 0 take part. The height at a crossing c is
    /// (z1·d2 + z2·d1)/(d1 + d2) with d1, d2 the plan distances from c to the line's ends; a line
    /// of no plan length gives z1.
    void Crossings(double ax, double ay, double bx, double by, bool aRaisedOnly,
                   std::vector<TSectionCrossing> &aResult) const;
    /// \brief Some line crosses the plan segment from (qx, qy) to (px, py) at a point more than
    /// aClearance from (px, py).
    bool Hides(double qx, double qy, double px, double py, double aClearance) const;

private:
    void BuildTree();

    std::vector<double> FX1, FY1, FZ1, FX2, FY2, FZ2;
    TSectionBoxTree FTree;
    mutable std::vector<int> FCandidates;
};

/// \brief Heights of plan points from measured points: inverse distance squared over the points
/// within a radius, each point used only when no 3D line (a break line) crosses the way from
/// the plan point to it more than 0.2 from the point.
class TSectionHeightSource
{
public:
    /// \brief aPoints X = easting, Y = northing, Z = height; aVectors may be null. Neither is
    /// copied: both must outlive the source.
    TSectionHeightSource(const TSimplePointList &aPoints, const TSectionVectorIndex *aVectors,
                         double aRadius);

    /// \brief The height at (x = easting, y = northing): the height of a usable point closer
    /// than 0.001, else the weighted mean; 0 when no point is usable.
    double HeightAt(double x, double y) const;

private:
    const TSimplePointList &FPoints;
    const TSectionVectorIndex *FVectors;
    double FRadius;
    TSectionBoxTree FTree;
    mutable std::vector<int> FCandidates;
};

/// \brief The rows of a section table as the fill sees them. Row 0 is the heading; the rows of
/// the section follow, and the first row with an empty X cell ends the section.
class ISectionFillRows
{
public:
    virtual ~ISectionFillRows() = default;
    virtual int RowCount() const = 0;
    /// \brief The X cell (the northing) as typed.
    virtual QString XCell(int aRow) const = 0;
    /// \brief The Y cell (the easting) as typed.
    virtual QString YCell(int aRow) const = 0;
    /// \brief The main elevation cell as typed.
    virtual QString HCell(int aRow) const = 0;
    /// \brief Inserts a row at aRow (the rows from aRow on move down by one) and writes the
    /// number, the X cell (FormatCoordinate(aNorthing)), the Y cell (FormatCoordinate(aEasting))
    /// and the main elevation (FormatHeight(aH), empty for 0 or 1e20).
    virtual void InsertPointRow(int aRow, const QString &aNumber, double aNorthing,
                                double aEasting, double aH) = 0;
};

/// \brief The most rows one fill may insert into a table.
inline constexpr int MaxSectionFillRows = 100000;

/// \brief Inserts the crossings of the section (from row aStartRow on) with the raised 3D lines,
/// numbered "x", each at its place by distance within its segment; a crossing whose formatted X,
/// Y and height repeat a row of the table, or that has no place strictly between two rows (it
/// falls on a row), is passed over. Returns the rows inserted.
int AddSectionCrossings(ISectionFillRows &aRows, int aStartRow, const TSectionVectorIndex &aVectors);

/// \brief Inserts points numbered "==" every aStep metres along each segment of the section (from
/// row aStartRow on) that is at least 1.2·aStep long, heights from aHeights. A step that is not a
/// positive finite number, or one that would insert more than MaxSectionFillRows rows, throws
/// ESectionFillError before the table changes. aStep = 1e20 inserts nothing. Returns the rows
/// inserted.
int DensifySection(ISectionFillRows &aRows, int aStartRow, double aStep,
                   const TSectionHeightSource &aHeights);

/// \brief The common check of a step or tolerance typed by the user: a finite number above 0.
bool IsPositiveSectionStep(double aValue);
