// The tab "Model" of the section window: a simple terrain model of the working folder made of
// break lines (3D segments from a start point P to an end point K, one a row of StG3) and the
// window's point table. With it the section is densified (crossings with the break lines, then
// points at a fixed step whose elevations come from the measured points by inverse-distance
// weighting) and single elevations are interpolated. The break lines are typed, read from the
// lines selected in the plan drawing, completed from the point table and kept in "Model.lnc".
//
// "Model.lnc": one cell a line, row by row from the titles (row 0) to the last row, columns 0 to
// 8 in each row, empty cells as empty lines; cp1250 with CR LF, read as UTF-8 or cp1250.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QLineEdit;
class QPushButton;
class TCGrid;
class TCrossSectionFrm;
class TSectionHeightSource;
class TSectionVectorIndex;
class TSimplePointList;
class TVectorList;

/// \brief The model as densification uses it: the points with height (X easting, Y northing,
/// Z height), the break lines and their indexes, built once and used for any number of sections.
class TSectionTerrainModel
{
public:
    TSectionTerrainModel(std::unique_ptr<TSimplePointList> aPoints, std::unique_ptr<TVectorList> aLines,
                         double aRadius);
    ~TSectionTerrainModel();
    TSectionTerrainModel(const TSectionTerrainModel &) = delete;
    TSectionTerrainModel &operator=(const TSectionTerrainModel &) = delete;

    /// \brief Mode 0: the crossings of the window's section with the break lines (number "x"),
    /// then points every aStep metres (number "==") from the current row on; mode 1: the current
    /// cell gets the model's elevation at the current row's point. A step that is not a positive
    /// number throws ESectionFillError before the table changes.
    void Densify(TCrossSectionFrm &F, int aMode, double aStep) const;

private:
    std::unique_ptr<TSimplePointList> FPoints;
    std::unique_ptr<TVectorList> FLines;
    std::unique_ptr<TSectionVectorIndex> FIndex;
    std::unique_ptr<TSectionHeightSource> FHeights;
};

/// \brief The tab page; its grid and edits are also the window's StG3, VEZag and VEMaxD.
class TCrossSectionModelTab : public QWidget
{
    Q_OBJECT
public:
    /// \brief Builds the page into aForm's tabs and its item into the table's context menu.
    explicit TCrossSectionModelTab(TCrossSectionFrm &aForm);

    /// \brief The break lines: "nr P", x, y, h, "nr K", x, y, h (column 0 without meaning).
    TCGrid *StG3 = nullptr;
    QLineEdit *VEZag = nullptr;  ///< "Gęstość interpolacji:" the densification step
    QLineEdit *VEMaxD = nullptr; ///< "Promień przeszukiwania:" the weighting radius
    QPushButton *Button7 = nullptr; ///< "Zagęść przekrój"
    QPushButton *Button4 = nullptr; ///< "Wczytaj"
    QPushButton *Button3 = nullptr; ///< "Zapisz"
    QPushButton *Button2 = nullptr; ///< "Pobierz z mapy..."
    QPushButton *ButtonModelAddHeightsToVertices = nullptr;

    /// \brief "Model.lnc" of the working folder.
    QString ModelFilePath() const;
    /// \brief Writes the grid into aPath (replacing it only once complete). False, with
    /// LastError naming the file and the row, when it cannot be written or a cell holds a
    /// character cp1250 lacks.
    bool WriteModelFile(const QString &aPath);
    /// \brief Reads aPath into the grid (the break lines it held before are dropped); false when
    /// it cannot be read.
    bool ReadModelFile(const QString &aPath);
    /// \brief Reads a dump of line vertices (index, x, y, z, ...) into segment rows from the
    /// current row on: each element becomes a chain of segments, one row each.
    void ReadLinesDump(const QString &aPath);
    /// \brief The break lines of the grid: one 3D segment (easting, northing, h) per row whose
    /// start X is given.
    std::unique_ptr<TVectorList> BreakLines() const;
    /// \brief The message of the last failed file operation.
    QString LastError;

    /// \name Commands
    ///@{
    void Button3Click(); ///< "Zapisz"
    void Button4Click(); ///< "Wczytaj"
    void Button2Click(); ///< "Pobierz z mapy..."
    void ButtonModelAddHeightsToVerticesClick();
    void Button7Click(); ///< "Zagęść przekrój": DensifyFromModel(0)
    void MenuItemInterpolateElevation2Click(); ///< "Interpoluj rzędną z modelu": DensifyFromModel(1)
    /// \brief Mode 0: crossings with the break lines and points every VEZag metres from the
    /// current row on; mode 1: the current cell gets the model's elevation at the row's point.
    void DensifyFromModel(int aMode);
    ///@}

private:
    void SetDefaultGrid();
    void StG3SelectCell(int aPrevCol, int aPrevRow);
    TCrossSectionFrm &F;
};
