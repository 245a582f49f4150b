// The road tool's computations: the axis as vertices with bulges, chainage texts, locating a
// point on the axis, the road settings file, the vertex descriptions with mileage, and the
// crossbars with their report. Drawing goes through IRoadCanvas, so that the same walk drives the
// CAD link (RoadCadCanvas.h) and a recording canvas in tests.
//
// Coordinates here are the drawing's: X the easting, Y the northing; directions are radians
// counter-clockwise from +X. The CAD link takes northing first: the canvas swaps.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class ICadModelEntity;
class TAbstractGeoTable;

/// \brief Chainage text "km+mmm.dd": 1234.5 with 2 decimals gives "1+234.50", 12.3 gives
/// "0+012.30"; a negative value puts its sign first ("-0+050.00"). A value that is no finite
/// number gives "?+???" with a "?" for each decimal ("?+???.??"), never a chainage of 0.
QString FormatChainage(int Decimals, double Value);

/// \brief The road axis: vertex coordinates and, per vertex, the bulge of the segment that starts
/// there (0 for a straight segment and at the last vertex).
struct TRoadAxis
{
    std::vector<double> X, Y, Bulge;

    int Count() const { return int(X.size()); }
    /// \brief The axis of a polyline (entity type 2) or a polyline with arcs (23), reversed (vertex
    /// order reversed, bulges negated and moved to their new segments) when FromEnd; an empty axis
    /// for any other entity.
    static TRoadAxis FromEntity(const std::shared_ptr<ICadModelEntity> &Entity, bool FromEnd);
    /// \brief The same axis run from its last vertex.
    TRoadAxis Reversed() const;
    /// \brief Arc length or chord of segment j (vertex j to j + 1).
    double SegmentLength(int j) const;
    /// \brief Radius of segment j; 1e99 for a straight one.
    double SegmentRadius(int j) const;
    /// \brief Tangent direction at the start of segment j: the chord's direction less 2 atan(bulge).
    double StartDirection(int j) const;
    /// \brief Sum of the segment lengths.
    double Length() const;
    /// \brief The point and tangent direction at Distance along the axis from its first vertex;
    /// false outside [0, Length()] (a small tolerance past the end is clamped to it).
    bool PointAtDistance(double Distance, double &Px, double &Py, double &Direction) const;
    /// \brief The point at distance d along segment j from its start vertex, with the tangent.
    void PointOnSegment(int j, double d, double &Px, double &Py, double &Direction) const;
};

/// \brief Where a point lies on the axis.
struct TStationOnAxis
{
    bool Found = false;
    double Station = 0;   ///< distance along the axis from its first vertex
    double Offset = 0;    ///< signed, negative on the left of the axis direction
    double FootX = 0, FootY = 0;
    double Direction = 0; ///< tangent direction at the foot point
};

/// \brief Locates (X, Y) on the axis: the first segment, from the start, whose foot point lies on
/// it and whose |offset| is within [MinOffset, MaxOffset]. A point at a vertex between two
/// segments belongs to the earlier one.
TStationOnAxis StationOnAxis(const TRoadAxis &Axis, double X, double Y, double MinOffset, double MaxOffset);

/// \brief Block names, the transition length and the labels of descriptions and crossbars.
struct TRoadNames
{
    QString HM = QStringLiteral("HM"), KM = QStringLiteral("KM"), KM1 = QStringLiteral("KM1"),
            TRARR = QStringLiteral("TRARR");
    double lenPP = 20;
    QString PPP, KPP, PLK, KLK, PZ, W, LP;

    /// \brief The labels set to their translated defaults ("PPP", "KPP", "PŁK", "KŁK", "PZ", "W", "LP").
    void SetDefaultLabels();
};

/// \brief Reads "Roads.ini" into Names: block names ("Bloki"), the transition length ("Opcje",
/// "DlugoscProstejPrzejsciowej", "," or "."), the labels ("labels"); missing keys take the
/// defaults, the transition length its current value. A missing file changes nothing (false).
bool ReadRoadsIni(const QString &FileName, TRoadNames &Names);

/// \brief The settings of one run, read from the window. An empty layer, a colour of -1 and a
/// text height of 0 mean the CAD's active setting (nothing is sent).
struct TRoadSettings
{
    int Precision = 2;
    double StartChainage = 0;
    bool FromEnd = false;
    // Vertex descriptions.
    bool DrawDescriptions = true;
    bool DescToLeft = true;
    QString PzLayer;
    double PzTh = 0;
    int PzCo = -1, PzOCo = -1;
    double PzOd = 40;
    bool DrawArcVertices = true;
    QString WlLayer;
    double WlOd = 35;
    // Mileage.
    bool DrawMileage = true;
    QString KmLayer;
    double KmTh = 0;
    int KmCo = -1;
    // Crossbars.
    double PoOd = 30;
    QString PoLayer;
    double PoTh = 0;
    int PoTCo = -1, PoLCo = -1;
    bool OneAtATime = true;
    bool CompleteHeights = false;
    double P2o = 10, P2h = 1;
};

/// \brief What the road draws with. Points are (easting, northing); the angle is the CAD's active
/// angle in degrees (clockwise); justification codes are the CAD link's.
class IRoadCanvas
{
public:
    virtual ~IRoadCanvas() = default;
    virtual void SetBatch(bool On) = 0;
    virtual double ActiveTextHeight() = 0;
    virtual void SetLayer(const QString &Layer) = 0;
    virtual void SetColor(int Color) = 0;
    virtual void SetTextHeight(double Height) = 0;
    virtual void SetAngle(double Degrees) = 0;
    virtual void SetJustification(int Code) = 0;
    virtual void Line(double X1, double Y1, double X2, double Y2) = 0;
    virtual void Rectangle(double X1, double Y1, double X2, double Y2) = 0;
    virtual void Text(const QString &Text, double X, double Y) = 0;
    virtual void Block(const QString &Name, double X, double Y, double Scale) = 0;
};

/// \brief One row of the descriptions report: northing, easting (3 decimals) and the text with
/// its line breaks as blanks.
struct TMileageReportRow
{
    QString X, Y, Text;
};

/// \brief Draws the vertex descriptions, the section-end labels, the arc vertex boxes, the
/// transition markers and the mileage marks along Axis; appends the report rows. False (nothing
/// drawn) for an axis of fewer than two vertices.
bool DrawRoadMileage(const TRoadAxis &Axis, const TRoadSettings &Settings, const TRoadNames &Names,
                     IRoadCanvas &Canvas, std::vector<TMileageReportRow> &Report);

/// \brief A framed box with Label and the coordinates "x=" North, "y=" East, its left or right
/// edge at BoxX and its middle at BoxY.
void DrawVertexLabelBox(IRoadCanvas &Canvas, const QString &Label, bool ToRight, double h, double North,
                        double East, double BoxX, double BoxY);

/// \brief One crossbar of the report: number, chainage (with the start chainage), foot point,
/// axis direction, completed height ("" when none) and the handle of its number label.
struct TRoadCrossbar
{
    double d = 0;
    double x = 0; ///< easting of the foot point
    double y = 0; ///< northing of the foot point
    double az = 0;
    int lp = 0;
    QString handle;
};

/// \brief A row of the crossbar report: l.p., km, m, Z, X (northing), Y (easting); the numbers in
/// the user's number format.
struct TCrossbarReportRow
{
    QString Lp, Km, M, Z, X, Y;
};

/// \brief Crossbars drawn across the axis, their numbering and their report.
class TRoadCrossbars
{
public:
    /// \brief Draws crossbar Counter + 1 at the point when it lies within 3 m of the axis; true
    /// when drawn (the counter and the report then grow).
    bool DrawAt(const TRoadAxis &Axis, const TRoadSettings &Settings, const TRoadNames &Names, double X, double Y,
                IRoadCanvas &Canvas, TAbstractGeoTable *Table);
    /// \brief Crossbars every Spacing metres along the axis from its start, the last at the end when
    /// the length is a multiple of the spacing; the number drawn. A spacing that is not positive
    /// draws nothing (-1).
    int DrawSpaced(const TRoadAxis &Axis, const TRoadSettings &Settings, const TRoadNames &Names, double Spacing,
                   IRoadCanvas &Canvas, TAbstractGeoTable *Table);
    /// \brief Appends a report row, completing the height from Table when the settings ask.
    void AddReportRow(const TRoadSettings &Settings, int Number, double Direction, double North, double East,
                      double Chainage, TAbstractGeoTable *Table);
    /// \brief The crossbars among texts read from the drawing: texts on the crossbar layer that
    /// begin with the label prefix and "-", whose number is positive, lying left of the axis at the
    /// labels' distance once moved back onto their crossbar.
    std::vector<TRoadCrossbar> Collect(const TRoadAxis &Axis, const TRoadSettings &Settings, const TRoadNames &Names,
                                       const std::vector<std::shared_ptr<ICadModelEntity>> &Entities) const;

    int Counter = 0; ///< the last crossbar number drawn since the axis was picked
    std::vector<TCrossbarReportRow> Report;
    /// \brief Offset of the crossbar texts from the crossbar line.
    static constexpr double przest = 2.2;
};

/// \brief Height at the axis from the table's points near the search line across the axis at
/// (North, East); false when no height can be had.
bool CrossbarHeightFromTable(TAbstractGeoTable &Table, double Direction, double North, double East, double Along,
                             double Across, double &Height);
