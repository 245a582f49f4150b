// The "Warstwy" tool window of the editor: one row per layer of the drawing with its number,
// name, and whether it can be selected (not frozen) and is visible (on); double-clicks change
// the active layer and the two flags, and the buttons add, delete and rename layers.
#pragma once

#include <QDialog>

class QTableWidget;
class QPushButton;
class TTalvaneFrm;

/// \brief "Warstwy".
class TTalvaneLayersForm : public QDialog
{
public:
    enum TColumn { colNumber = 0, colName = 1, colSelectable = 2, colVisible = 3 };

    explicit TTalvaneLayersForm(TTalvaneFrm *aMapa);

    QTableWidget *Grid = nullptr;
    QPushButton *ButtonAdd = nullptr;
    QPushButton *ButtonDelete = nullptr;
    QPushButton *ButtonRename = nullptr;
    QPushButton *ButtonSelectAll = nullptr;
    QPushButton *ButtonDeselectAll = nullptr;
    QPushButton *ButtonInvert = nullptr;

    /// \brief The rows follow the layers of the drawing.
    void Refresh();
    /// \brief A double-click on the cell of a layer row (aRow from 0), or with aRow -1 on the
    /// column's header: the flag of every selected row.
    void CellDoubleClicked(int aRow, int aColumn);
    /// \brief "Dodaj", "Usuń", "Zmień nazwę" on the pressed row; false when nothing changed.
    bool AddLayer();
    bool DeleteLayer();
    bool RenameLayer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TTalvaneFrm *fMapa;
};
