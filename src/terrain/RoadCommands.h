// The road tool's commands against the CAD program: picking the axis, drawing descriptions and
// mileage, drawing, collecting and renumbering crossbars. TRoadTool holds what the road window
// keeps between commands (the axis, the counters, both reports); the window only reads its
// settings into TRoadSettings and shows the reports.
#pragma once

#include "Road.h"

#include <functional>

class ICadModelDocument;
class ICadModelEntities;

/// \brief The road canvas over the CAD link's procedural drawing commands.
class TRoadCadCanvas : public IRoadCanvas
{
public:
    void SetBatch(bool On) override;
    double ActiveTextHeight() override;
    void SetLayer(const QString &Layer) override;
    void SetColor(int Color) override;
    void SetTextHeight(double Height) override;
    void SetAngle(double Degrees) override;
    void SetJustification(int Code) override;
    void Line(double X1, double Y1, double X2, double Y2) override;
    void Rectangle(double X1, double Y1, double X2, double Y2) override;
    void Text(const QString &Text, double X, double Y) override;
    void Block(const QString &Name, double X, double Y, double Scale) override;

private:
    double FActiveHeight = -1;
};

/// \brief The road canvas over the built-in editor (platform 50): the entities of one run are
/// collected with the active settings and added to the editor's drawing as one undo step; the
/// road's blocks are read from their block files into the drawing when it lacks them.
class TRoadEditorCanvas : public IRoadCanvas
{
public:
    explicit TRoadEditorCanvas(std::shared_ptr<ICadModelDocument> aDocument);
    void SetBatch(bool On) override;
    double ActiveTextHeight() override;
    void SetLayer(const QString &Layer) override { FLayer = Layer; }
    void SetColor(int Color) override { FColor = Color; }
    void SetTextHeight(double Height) override { FHeight = Height; }
    void SetAngle(double Degrees) override { FAngle = Degrees; }
    void SetJustification(int Code) override { FJustification = Code; }
    void Line(double X1, double Y1, double X2, double Y2) override;
    void Rectangle(double X1, double Y1, double X2, double Y2) override;
    void Text(const QString &Text, double X, double Y) override;
    void Block(const QString &Name, double X, double Y, double Scale) override;

private:
    void Style(const std::shared_ptr<ICadModelEntity> &aEntity);
    double Rotation() const;
    bool EnsureBlock(const QString &aName);
    std::shared_ptr<ICadModelEntities> Target();

    std::shared_ptr<ICadModelDocument> FDocument;
    std::shared_ptr<ICadModelEntities> FPending;
    QString FLayer;
    int FColor = -1;
    double FHeight = 0;
    double FAngle = 0;
    int FJustification = 0;
};

/// \brief The folder of the road's blocks (HM, KM, KM1, TRARR as block files), with its closing
/// separator; empty when no shipped data folder holds them.
QString RoadBlocksFolder();

/// \brief The property pickers of the settings pages (the "<-" buttons): the first three take a
/// picked text's layer, height and colour, the others one property of any element.
enum class TRoadPicker {
    VerticesDescriptionsText, ///< PzLayer, PzTh, PzCo
    MileageText,              ///< KmLayer, KmTh, KmCo
    CrossbarsText,            ///< PoLayer, PoTh, PoTCo
    ArcVerticesDescriptions,  ///< WlLayer
    VerticesDescriptionsLeader, ///< PzOCo
    CrossbarsLine,            ///< PoLCo
};

/// \brief What a picker read of the picked element.
struct TRoadPickedProperties {
    QString Layer;
    double Height = 0; ///< the text height; 0 or less for an element that is no text
    int Color = -1;
};

/// \brief True for the pickers of texts.
bool RoadPickerTakesText(TRoadPicker aPicker);
/// \brief The picker's prompt, translated, with ":" appended.
QString RoadPickerPrompt(TRoadPicker aPicker);
/// \brief Lets the user pick an element for the picker (the link's element pick); true with its
/// properties when one was picked, false when nothing was picked or the platform has no pick of
/// properties.
bool PickRoadProperties(TRoadPicker aPicker, TRoadPickedProperties &Picked);

class TRoadTool
{
public:
    /// \brief Block names and transition length at their defaults, the labels at their translated
    /// defaults; the link's block folder set to the road's blocks and its cell library to
    /// "Roads.cel" beside them.
    TRoadTool();

    /// \brief Reads "Roads.ini" from the program folder when it is there.
    void ReadSettingsFile(const QString &FileName);

    /// \brief Lets the user pick the axis; true when a polyline was picked (the axis, counters and
    /// drawn flag then renewed). Any other pick clears the axis grid and keeps the rest.
    bool SelectAxis(bool FromEnd);
    /// \brief Rebuilds the axis grid from the picked axis entity.
    void FillAxisGrid(bool FromEnd);
    /// \brief Descriptions and mileage; false when nothing was drawn (no link, no axis, fewer than
    /// two vertices). Confirm is asked first when they were drawn already for this axis.
    bool DrawMileage(const TRoadSettings &Settings, const std::function<bool()> &Confirm = {});
    /// \brief Crossbars at picked places (Spacing 0) or every Spacing metres (a spacing that is
    /// not a positive number is refused: -1); the number drawn.
    int DrawCrossbars(const TRoadSettings &Settings, double Spacing);
    /// \brief The crossbars in the drawing; false without a crossbar layer (Warn is called with the
    /// message) or when the drawing could not be read.
    bool CollectCrossbars(const TRoadSettings &Settings, std::vector<TRoadCrossbar> &Found,
                          const std::function<void(const QString &)> &Warn = {});
    /// \brief Numbers the crossbars 1, 2, ... in chainage order in the drawing and the report.
    int RenumberCrossbars(const TRoadSettings &Settings, const std::function<void(const QString &)> &Warn = {});
    /// \brief The report rebuilt from the crossbars in the drawing, by number.
    int RefreshCrossbarReport(const TRoadSettings &Settings, const std::function<void(const QString &)> &Warn = {});

    TRoadNames Names;
    std::shared_ptr<ICadModelEntity> AxisEntity;
    QString enthandlestr;
    TRoadAxis Axis; ///< the axis grid
    bool wykreslonopzkm = false;
    TRoadCrossbars Crossbars;
    std::vector<TMileageReportRow> MileageReport;
    TAbstractGeoTable *GeoTable = nullptr;
    /// \brief The canvas the commands draw on; empty: the editor's on platform 50, else the CAD
    /// link's.
    std::shared_ptr<IRoadCanvas> Canvas;
    /// \brief Canvas, or the one of the current platform.
    IRoadCanvas &ActiveCanvas();

private:
    std::shared_ptr<IRoadCanvas> FPlatformCanvas;
};
