// The dialog "Obliczenia objętości": the volume between the triangles of one layer of the drawing
// and a horizontal plane or the triangles of another layer, with its result panel and report.
#pragma once

#include "cadmodel/CadModelIntf.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

/// \brief The volume dialog. The last choices (reference kind, height, both layers) are kept for
/// the life of the program.
class TfrmMeshVolume : public QDialog
{
    Q_OBJECT
public:
    /// \brief The command of the main window: the drawing's triangles, then the dialog.
    static void MeshVolume();

    /// \brief Fills both layer lists with the distinct layers of aEntities' triangles, sorted, and
    /// restores the remembered choices.
    TfrmMeshVolume(QWidget *aOwner, const std::shared_ptr<ICadModelEntitiesCollection> &aEntities);
    ~TfrmMeshVolume() override;

    QString Layer() const;
    double Niwelata() const;
    std::shared_ptr<ICadModelEntitiesCollection> Entities() const { return fEntities; }
    /// \brief The reference kind: 0 the plane, 1 the model on another layer.
    int ReferenceKind() const;

    /// \brief Computes and shows the cut, fill and net volumes.
    void ButtonOKClick();
    /// \brief Shows the report of the last computation.
    void ButtonReportClick();
    /// \brief The report of the last computation.
    QString ReportText() const;

    QComboBox *ComboBoxLayers = nullptr;
    QPushButton *ButtonMatchLayer = nullptr;
    QRadioButton *RadioPlane = nullptr;
    QRadioButton *RadioModel = nullptr;
    QDoubleSpinBox *EditNiwelata = nullptr;
    QComboBox *ComboBoxReferenceLayers = nullptr;
    QPushButton *ButtonMatchLayer2 = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonReport = nullptr;
    QWidget *PanelVolume = nullptr;
    QLabel *LabelWykop = nullptr;
    QLabel *LabelNasyp = nullptr;
    QLabel *LabelVolume = nullptr;

protected:
    void showEvent(QShowEvent *aEvent) override;
    void done(int aResult) override;

private:
    void ComboBoxLayersChange(QObject *aSender);
    void ButtonMatchLayerClick(QComboBox *aTarget);

    std::shared_ptr<ICadModelEntitiesCollection> fEntities;
    double fNasyp = 0.0;
    double fWykop = 0.0;
    qint64 fPow2D = 0;
};
