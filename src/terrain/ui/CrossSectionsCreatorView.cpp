/*
 * Builds the wizard dialog and runs the command that turns selected straight polylines into
 * cross-section requests. RunCrossSectionWizard filters the selection, prepares the one kept
 * dialog, shows it, packs its choices into TCrossSectionWizardArgs and passes them to the
 * registered host, which makes the sections. Inside the dialog, click handlers correct the check
 * boxes and then call UpdateEnabledState, which derives what is enabled from them. The host, the
 * template editor and the modal hook live in function-local statics, so they have to be registered
 * before the command or button that uses them runs.
 */
#include "CrossSectionsCreatorView.h"

#include "CrossSectionFill.h"
#include "GeoTableCollectionView.h"
#include "NMTcreatorView.h"

#include "CadClientApplicationIntf.h"
#include "CadClientMessages.h"
#include "CadDrawingQueries.h"
#include "CadModelIntf.h"
#include "CadModelImpl.h"
#include "CadModelImplNew.h"
#include "CadModelTools.h"
#include "CadReadBack.h"
#include "common/GeoTableCollection.h"
#include "common/Lang.h"
#include "common/ui/LangUi.h"
#include "common/ui/ValueEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Returned by reference, so the setter assigns the same object that BitBtn1Click later calls. A
// function-local static is constructed on first use, which lets code in another source file
// register an editor even during static initialisation.
std::function<void(const QString &, TGeoTableCollection *)> &CreatorTemplateEditor()
{
    static std::function<void(const QString &, TGeoTableCollection *)> open;
    return open;
}

QPushButton *CreatorMatchButton(QWidget *aParent, const QString &aName)
{
    auto *b = new QPushButton(QStringLiteral("<-"), aParent);
    b->setObjectName(aName);
    b->setToolTip(QStringLiteral("Wskaż warstwę na mapie"));
    b->setMaximumWidth(32);
    return b;
}

} // namespace

void SetCrossSectionTemplateEditor(std::function<void(const QString &, TGeoTableCollection *)> aOpen)
{
    CreatorTemplateEditor() = std::move(aOpen);
}

// Builds the widgets first and connects them afterwards, so setting initial values here triggers
// no handler. GeoTables is still null at this point, so the closing UpdateEnabledState leaves the
// point-table option disabled until CrossSectionsCreatorView assigns the tables and the state is
// refreshed.
TfrmCrossSectionsCreatorView::TfrmCrossSectionsCreatorView(QWidget *aParent) : QDialog(aParent)
{
    setObjectName(QStringLiteral("frmCrossSectionsCreatorView"));
    setWindowTitle(QStringLiteral("Kreator przekrojów"));
    auto *layout = new QVBoxLayout(this);

    auto *templateRow = new QHBoxLayout;
    LabelTemplate = new QLabel(QStringLiteral("Szablon:"), this);
    LabelTemplate->setObjectName(QStringLiteral("LabelTemplate"));
    EditTemplatePath = new QLineEdit(this);
    EditTemplatePath->setObjectName(QStringLiteral("EditTemplatePath"));
    EditTemplatePath->setMinimumWidth(320);
    ButtonBrowseTemplate = new QToolButton(this);
    ButtonBrowseTemplate->setObjectName(QStringLiteral("ButtonBrowseTemplate"));
    ButtonBrowseTemplate->setText(QStringLiteral("..."));
    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    BitBtn1->setMaximumWidth(32);
    templateRow->addWidget(LabelTemplate);
    templateRow->addWidget(EditTemplatePath, 1);
    templateRow->addWidget(ButtonBrowseTemplate);
    templateRow->addWidget(BitBtn1);
    layout->addLayout(templateRow);

    CheckBoxUseTalvane = new QCheckBox(QStringLiteral("Użyj wbudowanego edytora CAD do kreślenia przekrojów"), this);
    CheckBoxUseTalvane->setObjectName(QStringLiteral("CheckBoxUseTalvane"));
    layout->addWidget(CheckBoxUseTalvane);

    GroupBoxMainSection = new QGroupBox(QStringLiteral("Przekrój główny"), this);
    GroupBoxMainSection->setObjectName(QStringLiteral("GroupBoxMainSection"));
    auto *main = new QGridLayout(GroupBoxMainSection);
    CheckBoxUseGeoTable = new QCheckBox(QStringLiteral("Użyj zbiorów współrzędnych"), GroupBoxMainSection);
    CheckBoxUseGeoTable->setObjectName(QStringLiteral("CheckBoxUseGeoTable"));
    ButtonShowGeoTableCollectionView = new QPushButton(QStringLiteral("..."), GroupBoxMainSection);
    ButtonShowGeoTableCollectionView->setObjectName(QStringLiteral("ButtonShowGeoTableCollectionView"));
    ButtonShowGeoTableCollectionView->setMaximumWidth(32);
    LabelPointSearchRange = new QLabel(QStringLiteral("Zakres wyszukiwania punktów:"), GroupBoxMainSection);
    LabelPointSearchRange->setObjectName(QStringLiteral("LabelPointSearchRange"));
    EditPointSearchRange = new TValEdit(GroupBoxMainSection);
    EditPointSearchRange->setObjectName(QStringLiteral("EditPointSearchRange"));
    EditPointSearchRange->SetPrecision(2);
    // Starting range; with the point tables in use and the field untouched, MaxDist() gives 2.
    EditPointSearchRange->SetValue(2);
    CheckBoxUseDrawing = new QCheckBox(QStringLiteral("Użyj elementów 3D z mapy"), GroupBoxMainSection);
    CheckBoxUseDrawing->setObjectName(QStringLiteral("CheckBoxUseDrawing"));
    LabelLayer = new QLabel(QStringLiteral("Warstwa:"), GroupBoxMainSection);
    LabelLayer->setObjectName(QStringLiteral("LabelLayer"));
    ComboBoxLayers = new QComboBox(GroupBoxMainSection);
    ComboBoxLayers->setObjectName(QStringLiteral("ComboBoxLayers"));
    ButtonMatchLayer = CreatorMatchButton(GroupBoxMainSection, QStringLiteral("ButtonMatchLayer"));
    main->addWidget(CheckBoxUseGeoTable, 0, 0, 1, 2);
    main->addWidget(ButtonShowGeoTableCollectionView, 0, 2);
    main->addWidget(LabelPointSearchRange, 1, 0);
    main->addWidget(EditPointSearchRange, 1, 1);
    main->addWidget(CheckBoxUseDrawing, 2, 0, 1, 3);
    main->addWidget(LabelLayer, 3, 0);
    main->addWidget(ComboBoxLayers, 3, 1);
    main->addWidget(ButtonMatchLayer, 3, 2);
    layout->addWidget(GroupBoxMainSection);

    GroupBoxAdditionalSection = new QGroupBox(QStringLiteral("Przekrój dodatkowy"), this);
    GroupBoxAdditionalSection->setObjectName(QStringLiteral("GroupBoxAdditionalSection"));
    GroupBoxAdditionalSection->setCheckable(true);
    // Qt turns a group box on when it becomes checkable, so it is switched off explicitly to start
    // without the additional section.
    GroupBoxAdditionalSection->setChecked(false);
    auto *extra = new QGridLayout(GroupBoxAdditionalSection);
    LabelLayer2 = new QLabel(QStringLiteral("Warstwa:"), GroupBoxAdditionalSection);
    LabelLayer2->setObjectName(QStringLiteral("LabelLayer2"));
    ComboBoxLayers2 = new QComboBox(GroupBoxAdditionalSection);
    ComboBoxLayers2->setObjectName(QStringLiteral("ComboBoxLayers2"));
    ButtonMatchLayer2 = CreatorMatchButton(GroupBoxAdditionalSection, QStringLiteral("ButtonMatchLayer2"));
    extra->addWidget(LabelLayer2, 0, 0);
    extra->addWidget(ComboBoxLayers2, 0, 1);
    extra->addWidget(ButtonMatchLayer2, 0, 2);
    // The layer list's column takes the spare width in this grid and, through the next line, in
    // the main one, while labels and pick buttons keep their size.
    extra->setColumnStretch(1, 1);
    main->setColumnStretch(1, 1);
    layout->addWidget(GroupBoxAdditionalSection);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);

    // What FormCreate sets: texts that come from messages rather than the form's own captions.
    const QString pick = TranslateUserMsg(QStringLiteral("msgPickLayerOnMap"), QStringLiteral("Wskaż warstwę na mapie"));
    ButtonMatchLayer->setToolTip(pick);
    ButtonMatchLayer2->setToolTip(pick);

    // Bound to the override, not to QDialog::accept, so that OK passes the range test first.
    connect(ButtonOK, &QPushButton::clicked, this, &TfrmCrossSectionsCreatorView::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonBrowseTemplate, &QToolButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, LabelTemplate->text(), EditTemplatePath->text(),
                                                       QStringLiteral("Przekroje (*.prt)"));
        // A cancelled file dialog returns an empty string; the path already entered is then kept.
        if (!f.isEmpty())
            EditTemplatePath->setText(f);
    });
    // The check boxes are connected through clicked, which Qt emits for user action and not for
    // setChecked. Handlers and UpdateEnabledState can therefore uncheck a box without calling
    // themselves again.
    connect(CheckBoxUseGeoTable, &QCheckBox::clicked, this, [this] { UpdateEnabledState(); });
    connect(ComboBoxLayers, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabledState(); });
    connect(ComboBoxLayers2, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabledState(); });
    connect(CheckBoxUseDrawing, &QCheckBox::clicked, this, &TfrmCrossSectionsCreatorView::CheckBoxUseDrawingClick);
    // The shared handler reads CheckBoxUseDrawing, not this box, so a click here repeats the 3D
    // test for the drawing option and leaves this box as the user set it.
    connect(CheckBoxUseTalvane, &QCheckBox::clicked, this, &TfrmCrossSectionsCreatorView::CheckBoxUseDrawingClick);
    connect(GroupBoxAdditionalSection, &QGroupBox::clicked, this,
            &TfrmCrossSectionsCreatorView::GroupBoxAdditionalSectionClick);
    connect(ButtonMatchLayer, &QPushButton::clicked, this, &TfrmCrossSectionsCreatorView::ButtonMatchLayerClick);
    connect(ButtonMatchLayer2, &QPushButton::clicked, this, &TfrmCrossSectionsCreatorView::ButtonMatchLayer2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmCrossSectionsCreatorView::BitBtn1Click);
    connect(ButtonShowGeoTableCollectionView, &QPushButton::clicked, this, [this] {
        ShowGeoTableCollectionView(GeoTables);
        // Points may have been added or removed in that view, which decides whether the
        // point-table option can be offered.
        UpdateEnabledState();
    });
    UpdateEnabledState();
}

// Reads the three option boxes and sets the enabled state of their dependent controls. It can be
// called at any time and repeatedly; the one value it may change is CheckBoxUseGeoTable, so that
// box is settled before its state is read for the range field.
void TfrmCrossSectionsCreatorView::UpdateEnabledState()
{
    // Null tables and tables without a first point count the same: nothing to search.
    const bool anyPoint = GeoTables && GeoTables->Table().First();
    CheckBoxUseGeoTable->setEnabled(anyPoint);
    // Disabling alone would leave the box checked, and MaxDist() would still return a range. The
    // choice does not come back by itself when points appear later; the user has to check the box
    // again.
    if (!anyPoint)
        CheckBoxUseGeoTable->setChecked(false);
    const bool tables = CheckBoxUseGeoTable->isChecked();
    LabelPointSearchRange->setEnabled(tables);
    EditPointSearchRange->setEnabled(tables);
    const bool drawing = CheckBoxUseDrawing->isChecked();
    LabelLayer->setEnabled(drawing);
    ComboBoxLayers->setEnabled(drawing);
    ButtonMatchLayer->setEnabled(drawing);
    const bool extra = GroupBoxAdditionalSection->isChecked();
    LabelLayer2->setEnabled(extra);
    ComboBoxLayers2->setEnabled(extra);
    ButtonMatchLayer2->setEnabled(extra);
}

void TfrmCrossSectionsCreatorView::SetLayerNames(const QStringList &aNames)
{
    // Filling a list emits currentIndexChanged, which runs UpdateEnabledState in between; this is
    // harmless because that method does not read the lists.
    for (QComboBox *combo : {ComboBoxLayers, ComboBoxLayers2})
    {
        // Must be read before clear(), which empties the current text.
        const QString kept = combo->currentText();
        combo->clear();
        combo->addItems(aNames);
        const int i = combo->findText(kept);
        // With "B" selected, new names A, B, C give index 1 and keep it; names A, C give -1 from
        // findText and so index 0; an empty list gives -1, no selection.
        combo->setCurrentIndex(i >= 0 ? i : (aNames.isEmpty() ? -1 : 0));
    }
}

double TfrmCrossSectionsCreatorView::MaxDist() const
{
    // The -1 doubles as the "tables not used" flag in TCrossSectionWizardArgs. With the box
    // checked, accept() keeps a non-positive range from closing the dialog, so the two meanings do
    // not mix.
    return CheckBoxUseGeoTable->isChecked() ? double(EditPointSearchRange->Value()) : -1;
}

void TfrmCrossSectionsCreatorView::accept()
{
    // A range of 0 or below finds no point, and -1 would be read as "no point tables".
    if (CheckBoxUseGeoTable->isChecked() && !IsPositiveSectionStep(double(EditPointSearchRange->Value())))
    {
        CadClientMessageDlg(LabelPointSearchRange->text() + QLatin1Char(' ') +
                                TranslateUserMsg(QStringLiteral("msgValueMustBePositive"),
                                                 QStringLiteral("Wartość musi być liczbą większą od zera.")),
                            TMsgDlgType::mtWarning, mbOK, 0);
        // Returning without calling the base method keeps the dialog open with the entries intact.
        // A range of 0 is refused with the point tables checked but passes with them unchecked,
        // where it is not used.
        EditPointSearchRange->setFocus();
        return;
    }
    QDialog::accept();
}

void TfrmCrossSectionsCreatorView::CheckBoxUseDrawingClick()
{
    // Tested when the option is being switched on; unchecking it gives no warning. In a 2D drawing
    // the box is cleared again before the enabled state is derived, so the layer controls stay
    // disabled.
    if (CheckBoxUseDrawing->isChecked() && !IsCadDrawing3D())
    {
        CadClientMessageDlg(TranslateUserMsg(QStringLiteral("msgDrawingIs2D"), QStringLiteral("Rysunek jest 2D.")),
                            TMsgDlgType::mtWarning, mbOK, 0);
        CheckBoxUseDrawing->setChecked(false);
    }
    UpdateEnabledState();
}

void TfrmCrossSectionsCreatorView::GroupBoxAdditionalSectionClick()
{
    // The additional section takes its heights from a drawing layer as well, hence the same 3D
    // condition as for the main layer.
    if (GroupBoxAdditionalSection->isChecked() && !IsCadDrawing3D())
    {
        CadClientMessageDlg(TranslateUserMsg(QStringLiteral("msgDrawingIs2D"), QStringLiteral("Rysunek jest 2D.")),
                            TMsgDlgType::mtWarning, mbOK, 0);
        GroupBoxAdditionalSection->setChecked(false);
    }
    UpdateEnabledState();
}

// Lets the user point at an entity in the drawing and selects that entity's layer in aCombo.
// Shared by both pick buttons, which differ in the list they pass.
void TfrmCrossSectionsCreatorView::MatchLayer(QComboBox *aCombo)
{
    const std::shared_ptr<ICadClientApplication> app = GetCadClientApplication();
    // The application is moved out of the way so that the drawing can be reached for the pick.
    if (app)
        app->AppSendToBack(true);
    std::shared_ptr<ICadModelEntity> entity;
    PickCadModelEntity(QStringLiteral("Wskaż element:"), entity);
    // Done before the result is examined, so that the window also returns when nothing was picked.
    if (app)
        app->AppBringToFront(true);
    raise();
    activateWindow();
    if (!entity)
        return;
    const int i = aCombo->findText(entity->Get_LayerName());
    // A layer missing from the list leaves the previous choice; the list is not extended.
    if (i >= 0)
        aCombo->setCurrentIndex(i);
}

void TfrmCrossSectionsCreatorView::ButtonMatchLayerClick()
{
    MatchLayer(ComboBoxLayers);
}

void TfrmCrossSectionsCreatorView::ButtonMatchLayer2Click()
{
    MatchLayer(ComboBoxLayers2);
}

void TfrmCrossSectionsCreatorView::BitBtn1Click()
{
    const QString path = EditTemplatePath->text();
    // The editor is tested too because calling an empty std::function throws. With no path, a path
    // that is not an existing file, or no registered editor, the button does nothing.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !CreatorTemplateEditor())
        return;
    CreatorTemplateEditor()(path, GeoTables);
}

void TfrmCrossSectionsCreatorView::showEvent(QShowEvent *aEvent)
{
    // Runs at every showing, and before the captions below: the form translation would otherwise
    // overwrite them, and LabelLayer2 has to copy the already translated text of LabelLayer.
    TranslateForm(this, QStringLiteral("TfrmCrossSectionsCreatorView"));
    // Captions taken from messages after the form's own translation (FormCreate's rule).
    LabelLayer2->setText(LabelLayer->text());
    GroupBoxMainSection->setTitle(
        TranslateUserMsg(QStringLiteral("msgMainCrossSection"), QStringLiteral("Przekrój główny")));
    GroupBoxAdditionalSection->setTitle(
        TranslateUserMsg(QStringLiteral("msgAdditionalCrossSection"), QStringLiteral("Przekrój dodatkowy")));
    UpdateEnabledState();
    QDialog::showEvent(aEvent);
}

// ---------------------------------------------------------------------------------------------
// The wizard command
// ---------------------------------------------------------------------------------------------

namespace
{

// One slot shared by the setter, the getter and RunCrossSectionWizard; null means that no section
// window has registered.
std::shared_ptr<ICrossSectionWizardHost> &CreatorWizardHost()
{
    static std::shared_ptr<ICrossSectionWizardHost> host;
    return host;
}

std::function<int(TfrmCrossSectionsCreatorView &)> &CreatorModalHook()
{
    static std::function<int(TfrmCrossSectionsCreatorView &)> hook;
    return hook;
}

// Joins the specific reason, given by key and default text, with the hint to select section lines
// and try again, which is common to both selection failures.
void CreatorWarnSelection(const QString &aKey, const QString &aDefault)
{
    CadClientMessageDlg(TranslateUserMsg(aKey, aDefault) + QLatin1Char(' ') +
                            TranslateUserMsg(QStringLiteral("msgSelectCrossSectionLinesAndTryAgain"),
                                             QStringLiteral("Zaznacz linie przekrojów i spróbuj ponownie.")),
                        TMsgDlgType::mtWarning, mbOK, 0);
}

// The entities of model space on aLayer, listed (not owned) in a new list.
std::shared_ptr<ICadModelEntities> CreatorLayerEntities(const std::shared_ptr<ICadModelEntities> &space,
                                                        const QString &aLayer)
{
    // A missing model space yields an empty list and not null, since null in the wizard's
    // arguments means that the option was off.
    const auto list = NewCmObject<CmEntities>();
    if (!space)
        return list;
    for (int i = 0; i < space->Get_Count(); ++i)
    {
        const std::shared_ptr<ICadModelEntity> e = space->Item(i);
        // Layer names are compared exactly, including letter case; model-space order is kept.
        if (e && e->Get_LayerName() == aLayer)
            list->AddObj(e, false);
    }
    return list;
}

} // namespace

void SetCrossSectionWizardHost(std::shared_ptr<ICrossSectionWizardHost> aHost)
{
    CreatorWizardHost() = std::move(aHost);
}

std::shared_ptr<ICrossSectionWizardHost> GetCrossSectionWizardHost()
{
    return CreatorWizardHost();
}

void SetCrossSectionsCreatorModalHook(std::function<int(TfrmCrossSectionsCreatorView &)> aHook)
{
    CreatorModalHook() = std::move(aHook);
}

TfrmCrossSectionsCreatorView *CrossSectionsCreatorView(TGeoTableCollection *GeoTables)
{
    // QPointer turns null when the dialog is destroyed, so a later call makes a new one and never
    // returns a dangling pointer.
    static QPointer<TfrmCrossSectionsCreatorView> view;
    if (!view)
    {
        view = new TfrmCrossSectionsCreatorView(nullptr);
        // The dialog has no parent to delete it, so its deletion is tied to the application's
        // quitting.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, view.data(), &QObject::deleteLater);
    }
    // Set at every call because the kept dialog may have been made with other tables. The pointer
    // is not owned: the tables must outlive their use by the dialog.
    view->GeoTables = GeoTables;
    return view;
}

// Works in three stages: check the selection, ask the user, hand over the arguments. False covers
// an unusable selection, a cancelled dialog and the case where no host is registered.
bool RunCrossSectionWizard(TGeoTableCollection *GeoTables, const std::shared_ptr<ICadModelEntitiesCollection> &aSelection,
                           const std::shared_ptr<ICadModelEntities> &aModelSpace, const QStringList &aLayerNames)
{
    const std::shared_ptr<ICadModelEntitiesCollection> &selection = aSelection;
    if (!selection || selection->Get_Count() == 0)
    {
        CreatorWarnSelection(QStringLiteral("msgNoElementsSelected"), QStringLiteral("Brak zaznaczonych elementów."));
        return false;
    }
    const auto lines = NewCmObject<CmEntities>();
    for (int i = 0; i < selection->Get_Count(); ++i)
    {
        const std::shared_ptr<ICadModelEntity> e = selection->Item(i);
        // Other entities are skipped silently: five selected entities with two straight polylines
        // go on with those two. The warning comes when none is left.
        if (e && IsStraightPolyline(e))
            lines->AddObj(e, false);
    }
    if (lines->Get_Count() == 0)
    {
        CreatorWarnSelection(QStringLiteral("msgSelectedElementsNotContainLines"),
                             QStringLiteral("Brak linii wśród zaznaczonych elementów."));
        return false;
    }

    TfrmCrossSectionsCreatorView *view = CrossSectionsCreatorView(GeoTables);
    // A copy of the shared pointer keeps the host alive while the dialog is open, even if it is
    // unregistered meanwhile.
    const std::shared_ptr<ICrossSectionWizardHost> host = CreatorWizardHost();
    const QString defaultTemplate = host ? host->TemplateFilePath() : QString();
    view->EditTemplatePath->setText(defaultTemplate);
    view->SetLayerNames(aLayerNames);
    // Needed after the tables were assigned: points may have come or gone since the dialog was
    // last used.
    view->UpdateEnabledState();
    // A hook replaces exec() and its return value is taken as the answer, so the range test in
    // accept() runs only if the hook calls accept().
    const int result = CreatorModalHook() ? CreatorModalHook()(*view) : view->exec();
    if (result != QDialog::Accepted)
        return false;

    TCrossSectionWizardArgs args;
    args.LocationEntities = lines;
    // Left null when the option is off; checked with a layer that holds nothing gives an empty
    // list, so the host can tell the two apart.
    if (view->CheckBoxUseDrawing->isChecked())
        args.MainSectionData3dEntities = CreatorLayerEntities(aModelSpace, view->ComboBoxLayers->currentText());
    if (view->GroupBoxAdditionalSection->isChecked())
        args.AdditionalSectionData3dEntities = CreatorLayerEntities(aModelSpace, view->ComboBoxLayers2->currentText());
    args.TemplateFilePath = view->EditTemplatePath->text();
    args.MaxDist = view->MaxDist();
    args.UseTalvane = view->CheckBoxUseTalvane->isChecked();
    // Without a host the dialog's answers are dropped and the function returns false. The
    // arguments are a local object passed by reference, so a host that needs them after the call
    // must copy them.
    if (host)
        host->CreateMultipleCrossSections(GeoTables ? &GeoTables->Table() : nullptr, args);
    // A template chosen for this run is not carried over. After Cancel the edited path stays in
    // the field, but the next run resets it before showing the dialog; check boxes and the search
    // range do persist.
    view->EditTemplatePath->setText(defaultTemplate);
    return host != nullptr;
}
