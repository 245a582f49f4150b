// The cross-section wizard's dialog "Kreator przekrojów": the template of the new section files,
// where their heights come from (point tables, 3D lines of a layer, an additional column from a
// second layer) and whether the built-in editor draws them.
#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TGeoTableCollection;
class TValEdit;

/// \brief The wizard's dialog; made once by the main window and kept, so that its choices stay
/// from one run to the next.
class TfrmCrossSectionsCreatorView : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCrossSectionsCreatorView(QWidget *aParent = nullptr);

    /// \brief The point tables (set by the command that makes the dialog).
    TGeoTableCollection *GeoTables = nullptr;

    QLabel *LabelTemplate = nullptr;
    QLineEdit *EditTemplatePath = nullptr;
    QToolButton *ButtonBrowseTemplate = nullptr;
    QCheckBox *CheckBoxUseTalvane = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QGroupBox *GroupBoxMainSection = nullptr;
    QCheckBox *CheckBoxUseGeoTable = nullptr;
    QPushButton *ButtonShowGeoTableCollectionView = nullptr;
    QLabel *LabelPointSearchRange = nullptr;
    TValEdit *EditPointSearchRange = nullptr;
    QCheckBox *CheckBoxUseDrawing = nullptr;
    QLabel *LabelLayer = nullptr;
    QComboBox *ComboBoxLayers = nullptr;
    QPushButton *ButtonMatchLayer = nullptr;
    QGroupBox *GroupBoxAdditionalSection = nullptr;
    QLabel *LabelLayer2 = nullptr;
    QComboBox *ComboBoxLayers2 = nullptr;
    QPushButton *ButtonMatchLayer2 = nullptr;

    /// \brief The point-table option only with some point in the tables (unchecked otherwise);
    /// the search range, the layers and their pick buttons as their options are checked.
    void UpdateEnabledState();
    /// \brief Both layer lists get aNames, each keeping its selected name (the first item when
    /// that name is gone).
    void SetLayerNames(const QStringList &aNames);
    /// \brief The search range for the point tables, or -1 when they are not used.
    double MaxDist() const;

    /// \brief OK closes the dialog only when the search range, with the point tables in use, is a
    /// positive number; otherwise the user is told and the range is focused.
    void accept() override;

    void CheckBoxUseDrawingClick();
    void GroupBoxAdditionalSectionClick();
    void ButtonMatchLayerClick();
    void ButtonMatchLayer2Click();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    void MatchLayer(QComboBox *aCombo);
};

/// \brief Opens a section file for editing in a new section window with the point tables' view
/// (the template button); the section window registers it.
void SetCrossSectionTemplateEditor(std::function<void(const QString &, TGeoTableCollection *)> aOpen);
