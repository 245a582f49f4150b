// The window "Bilans Terenu": the areas of the drawing's closed shapes per layer, inside a picked
// polygon or over the whole drawing, with the report.
#pragma once

#include "TerrainBalance.h"
#include "TerrainReports.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

/// \brief The balance window; it keeps only the texts of the results. Several may be open at once.
class TFrmTerrainBalance : public QWidget
{
    Q_OBJECT
public:
    /// \brief The balance inside a closed polygon the user picks in the CAD program.
    static void ShowByBuffor();
    /// \brief The balance over the whole drawing.
    static void ShowAll();

    /// \brief Fills the window; an area of 0 means the whole-drawing balance (two columns).
    TFrmTerrainBalance(const TTerrainBalance::TResultList &aResults, double aBufferArea, QWidget *aParent = nullptr);

    /// \brief The report's text.
    QString ReportText() const;
    void ButtonReportClick();

    QTableWidget *StringGridBufor = nullptr;
    QLabel *LabelBufferArea = nullptr;
    QLabel *LabelArea = nullptr;
    QLabel *LabelM2 = nullptr;
    QPushButton *ButtonReport = nullptr;

protected:
    void keyPressEvent(QKeyEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;
    void showEvent(QShowEvent *aEvent) override;

private:
    TBalanceGrid fGrid;
    int fLayerColumnWidth = 0; ///< what the longest layer name needs
};

/// \brief Told about each balance window the commands show (tests look at it); an empty hook
/// shows the window.
void SetTerrainBalanceWindowHook(std::function<void(TFrmTerrainBalance *)> aHook);
