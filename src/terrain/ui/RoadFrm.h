// The stay-on-top window "Trasa": picks the road axis, draws vertex descriptions with mileage and
// crossbars across the axis, and shows both reports. The work is TRoadTool's (RoadCommands.h);
// the window holds the settings and the report grids.
#pragma once

#include "RoadCommands.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;

class TRoadFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TRoadFrm(QWidget *aParent = nullptr);
    ~TRoadFrm() override;

    /// \brief The settings of the controls as one run reads them.
    TRoadSettings Settings() const;
    /// \brief The 22 stored controls, in the order they are kept.
    QList<QObject *> StoredControls() const;

    void ButtonSelectRoadAxisClick();
    void ButtonDrawMileageClick();
    void ButtonDrawCrossbarsClick();
    void ButtonSegmentLengthClick();
    void ButtonRenumberCrossbarsClick();
    void ButtonCrossbarsRefreshReportClick();
    void CheckBoxCrossbarsCompleteTableHeightsClick();
    /// \brief Draws crossbars every aSpacing metres; a spacing that is not a positive number is
    /// refused with a message.
    void DrawCrossbarsEvery(const QString &aSpacing);
    /// \brief A property picker: picks an element and copies its properties into the picker's
    /// fields (a text's layer, height and colour; a line's colour; an element's layer).
    void MatchProperties(TRoadPicker aPicker);
    /// \brief The pick the property pickers use; PickRoadProperties at first.
    std::function<bool(TRoadPicker, TRoadPickedProperties &)> PropertyPick = PickRoadProperties;
    /// \brief Shows the reports of the tool in the grids.
    void FillReports();
    /// \brief Writes a report grid as CSV; false when the file could not be written.
    static bool ExportGridToCsv(QTableWidget *aGrid, const QString &aFileName);
    /// \brief Centres the CAD view on the grid's current row.
    void ShowCurrentPoint(QTableWidget *aGrid);
    /// \brief Selects the row of the grid nearest to a point picked in the drawing.
    void FindPointInGrid(QTableWidget *aGrid);

    TRoadTool Tool;
    TAbstractGeoTable *&GeoTable = Tool.GeoTable;

    QTabWidget *PageControl = nullptr;
    QPushButton *ButtonSelectRoadAxis = nullptr;
    QPushButton *ButtonDrawMileage = nullptr;
    QPushButton *ButtonDrawCrossbars = nullptr;
    QToolButton *ButtonDrawCrossbarsArrow = nullptr;
    QPushButton *ButtonRenumberCrossbars = nullptr;
    QPushButton *ButtonCrossbarsRefreshReport = nullptr;
    QCheckBox *CheckBoxDrawVerticesDescriptions = nullptr;
    QRadioButton *RadioButtonDescToLeft = nullptr;
    QRadioButton *RadioButtonDescToRight = nullptr;
    QLineEdit *PzLayer = nullptr, *PzTh = nullptr, *PzCo = nullptr, *PzOCo = nullptr, *PzOd = nullptr;
    QCheckBox *CheckBoxDrawArcVerticesDescriptions = nullptr;
    QLineEdit *WlLayer = nullptr, *WlOd = nullptr;
    QCheckBox *CheckBoxDrawMileage = nullptr;
    QLineEdit *KmLayer = nullptr, *KmTh = nullptr, *KmCo = nullptr;
    QLineEdit *EditStartKilometer = nullptr;
    QCheckBox *CheckBoxStartAtEndOfLine = nullptr;
    QSpinBox *EditPrecision = nullptr;
    QLineEdit *PoOd = nullptr, *PoLayer = nullptr, *PoTh = nullptr, *PoTCo = nullptr, *PoLCo = nullptr;
    QCheckBox *CheckBoxDrawCrossbarsOneAtATime = nullptr;
    QCheckBox *CheckBoxCrossbarsCompleteTableHeights = nullptr;
    QLineEdit *EditP2o = nullptr, *EditP2h = nullptr;
    QSpinBox *EditP2c = nullptr;
    QToolButton *ButtonVerticesDescriptionsMatchTextProperties = nullptr;
    QToolButton *ButtonMileageMatchTextProperties = nullptr;
    QToolButton *ButtonCrossbarsMatchTextProperties = nullptr;
    QToolButton *ButtonArcVerticesDescriptionsMatchProperties = nullptr;
    QToolButton *ButtonVerticesDescriptionsMatchLeaderProperties = nullptr;
    QToolButton *ButtonCrossbarsMatchProperties = nullptr;
    QTableWidget *GridL = nullptr;
    QTableWidget *GridP = nullptr;
    QLabel *StatusL = nullptr;
    QLabel *StatusP = nullptr;

protected:
    void showEvent(QShowEvent *aEvent) override;
    void closeEvent(QCloseEvent *aEvent) override;

private:
    void UpdateDescriptionControls();
    void ApplyPageSize(int aPage);
    void StorePageSize(int aPage);
    QWidget *ReportTools(QTableWidget *aGrid, QLabel *aStatus);
    QWidget *WithPicker(QLineEdit *aEdit, QToolButton *&Button, const char *aName, TRoadPicker aPicker);
    void StayOnTop(bool aOn);

    int fPage = 0;
    bool fAxisPicked = false;
    /// \brief Set while StayOnTop shows the window again after changing its flag: no new opening.
    bool fRestyling = false;
};
