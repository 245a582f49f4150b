// The "Rastry" tool window of the editor: the drawing's rasters in a list with their switches,
// colour, file, saving and detaching, and the two commands that attach a raster.
#pragma once

#include <QColor>
#include <QDialog>

#include <functional>
#include <vector>

class QTreeWidget;
class QPushButton;
class TTalvaneFrm;
struct TRas;

/// \brief The window listing an editor window's rasters.
class TTalvaneRasterForm : public QDialog
{
public:
    explicit TTalvaneRasterForm(TTalvaneFrm *aMapa);

    /// \brief Refills the list from the editor window's rasters, SelRas's row selected.
    void UpdateImgMgrLV();
    /// \brief The row of a raster was clicked: it becomes SelRas and the switches show its flags.
    void SelectRow(int aRow);
    /// \brief "Widoczny", "Przezroczysty", "Inwersja": the switch's state for every selected row.
    void SetVisible(bool aOn);
    void SetTransparent(bool aOn);
    void SetInverted(bool aOn);
    /// \brief "Kolor...", "Zmień ścieżkę (plik)...", "Zapisz raster jako...", "Odłącz raster".
    void ChooseColor();
    void ChangePath();
    void SaveRasterAs();
    void DetachSelected();

    /// \brief Answers the colour dialog in place of the user (tests): true with the colour for OK.
    static std::function<bool(QColor &aColor)> ColorDialogHook;

    QTreeWidget *ListViewRasters = nullptr;
    QPushButton *BtnVisible = nullptr;
    QPushButton *BtnTransparent = nullptr;
    QPushButton *BtnInvert = nullptr;
    QPushButton *BtnColor = nullptr;
    QPushButton *BtnPath = nullptr;
    QPushButton *BtnSave = nullptr;
    QPushButton *BtnDetach = nullptr;
    QPushButton *BtnAttach = nullptr;
    QPushButton *BtnCalibrate = nullptr;
    QPushButton *BtnClose = nullptr;

private:
    // The rasters of the selected rows (SelRas when none is selected).
    std::vector<TRas *> SelectedRasters() const;
    void ShowFlags();
    void UpdateCaption();
    TTalvaneFrm *fMapa;
    bool fFilling = false;
};
