// The terrain-model creator's dialog "Tworzenie NMT" and the command that runs it.
#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QPushButton;
class TGeoTableCollection;

/// \brief The choice of sources for a terrain model; kept for the life of the program so that the
/// check boxes keep their states from one run to the next.
class TfrmNMTcreatorView : public QDialog
{
    Q_OBJECT
public:
    TfrmNMTcreatorView(QWidget *aParent, TGeoTableCollection *aGeoTables);

    /// \brief Point tables usable only when some table is enabled; "only selected" only with the
    /// drawing chosen; OK only with a source chosen.
    void UpdateControls();

    TGeoTableCollection *GeoTables = nullptr;
    QCheckBox *CheckBoxUseGeoTables = nullptr;
    QPushButton *ButtonShowGeoTableCollectionView = nullptr;
    QCheckBox *CheckBoxUseDrawing = nullptr;
    QCheckBox *CheckBoxUseSelectedEntities = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    void CheckBoxUseDrawingClick(bool aChecked);
};

/// \brief Replaces what the "..." button opens (tests record it); without a hook the button
/// shows the point tables window of the collection.
void SetGeoTableCollectionViewHook(std::function<void(TGeoTableCollection *)> aHook);

/// \brief The command "Tworzenie NMT (TIN)": the dialog, then the model from the chosen sources
/// into the CAD drawing. aConfirm3D is asked before 3D objects are made (true for a 3D drawing,
/// else the user's answer); without it the command goes on.
void RunNMTcreator(TGeoTableCollection *GeoTables, const std::function<bool()> &aConfirm3D = {});

/// \brief The dialog of the command (made on first use, kept until the program ends).
TfrmNMTcreatorView *NMTcreatorView(TGeoTableCollection *GeoTables);
