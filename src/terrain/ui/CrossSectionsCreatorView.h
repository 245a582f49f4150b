// The cross-section wizard's dialog "Kreator przekrojów": the template of the new section files,
// where their heights come from (point tables, 3D lines of a layer, an additional column from a
// second layer) and whether the built-in editor draws them.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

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

class ICadModelEntities;
class ICadModelEntitiesCollection;
class TAbstractGeoTable;

/// \brief What the wizard hands to the section window on OK.
struct TCrossSectionWizardArgs
{
    /// \brief The straight polylines of the selection, in selection order.
    std::shared_ptr<ICadModelEntities> LocationEntities;
    /// \brief The drawing's entities on the main layer; null when the drawing is not used.
    std::shared_ptr<ICadModelEntities> MainSectionData3dEntities;
    /// \brief The drawing's entities on the additional layer; null without the additional section.
    std::shared_ptr<ICadModelEntities> AdditionalSectionData3dEntities;
    QString TemplateFilePath;
    /// \brief The point search range, -1 when the point tables are not used.
    double MaxDist = -1;
    bool UseTalvane = false;
};

/// \brief The section window's side of the wizard, registered by it: its default template and
/// the making of many sections in a hidden window bound to the point tables' view.
class ICrossSectionWizardHost
{
public:
    virtual ~ICrossSectionWizardHost() = default;
    virtual QString TemplateFilePath() = 0;
    virtual void CreateMultipleCrossSections(TAbstractGeoTable *aGeoTable, const TCrossSectionWizardArgs &aArgs) = 0;
};

/// \brief Registers the section window's side (null unregisters).
void SetCrossSectionWizardHost(std::shared_ptr<ICrossSectionWizardHost> aHost);
std::shared_ptr<ICrossSectionWizardHost> GetCrossSectionWizardHost();

/// \brief Shows the dialog modally in place of exec (tests answer it); none: exec.
void SetCrossSectionsCreatorModalHook(std::function<int(TfrmCrossSectionsCreatorView &)> aHook);

/// \brief The wizard's dialog, made on first use and kept for the program's life.
TfrmCrossSectionsCreatorView *CrossSectionsCreatorView(TGeoTableCollection *GeoTables);

/// \brief The cross-section wizard command on the drawing's selection: without a selection, or
/// without a straight polyline in it, the user is warned and nothing else happens; otherwise the
/// dialog (template reset to the section window's, layer lists refilled from aLayerNames) and, on
/// OK, the sections through the registered section window, the 3D lines being the entities of
/// aModelSpace on the chosen layers. True when the sections were asked for.
bool RunCrossSectionWizard(TGeoTableCollection *GeoTables, const std::shared_ptr<ICadModelEntitiesCollection> &aSelection,
                           const std::shared_ptr<ICadModelEntities> &aModelSpace, const QStringList &aLayerNames);
