// The options dialog of the ESRI ASCII grid import: faces and/or contours, the contour interval,
// colouring, and whether the grid's coordinate system is matched to the drawing's. It announces
// itself on the message bus when shown, so that the caller's helpers can adjust it.
#pragma once

#include "EsriAscReaderSetupIntf.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TfrmEsriAscReaderSetup : public QDialog, public IEsriAscReaderSetup
{
    Q_OBJECT
public:
    explicit TfrmEsriAscReaderSetup(QWidget *aParent = nullptr);

    /// The grid the dialog is shown for (set by the caller).
    QString FilePath;

    QCheckBox *CheckBoxImportAs3DFace = nullptr;
    QCheckBox *CheckBoxImportAsContours = nullptr;
    QComboBox *ComboBoxContourInterval = nullptr;
    QCheckBox *CheckBoxColourCountours = nullptr;
    QCheckBox *CheckBoxMatchCRS = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonCancel = nullptr;
    /// Warns of a grid too big for square cells; hidden until SetGridSize.
    QLabel *LabelGridSize = nullptr;

    void SetMatchCRS(bool aEnabled, bool aChecked) override;
    /// \brief Shows the warning of a big grid with its size ("ncolsxnrows"); empty hides it.
    void SetGridSize(const QString &aSize);
    /// \brief OK only with faces or contours ticked; the interval and colouring only with contours.
    void UpdateButtons();

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    void FormShow();
};
