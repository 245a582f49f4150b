/*
 * Runs the dialog that picks CAD layers and exports them through an OGR writer. The constructor
 * collects the entities, with curves turned into polylines, and FormCreate derives from them
 * fSourceData, one kind per layer name. ApplyFilter turns that map into checkable rows, narrowed
 * by the filter text and the bits of fTypesOnly; the ticks on those rows are the only record of
 * the selection. Accepting the dialog leads through done and Export to ExportWith, which asks for
 * a target, gathers the entities of the ticked layers and starts the writer, while TCallback
 * passes its progress and messages back to the form.
 */
#include "CadModelGdalWriterConfig.h"

#include "CadClientApplicationIntf.h"
#include "CadModelGdalWriterConfig2.h"
#include "CadModelGeometryProcessTools.h"
#include "CadModelImpl.h"
#include "CadModelTools.h"
#include "FileDialogs.h"
#include "Lang.h"
#include "RvxWinUtils.h"
#include "StdDialogs.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Arcs become chords no further than this from the curve.
constexpr double GdalWriterConfigArcArrow = 0.1;

// Goes through the client application's own dialog when there is one; a null application falls
// back to a plain message box with the same text and type.
void GdalWriterConfigMessage(const QString &aText, TMsgDlgType aType)
{
    if (const std::shared_ptr<ICadClientApplication> app = GetCadClientApplication())
        app->MessageDlg(aText, aType, mbOK, 0);
    else
        VmMessageDlg(aText, aType, mbOK);
}

} // namespace

TFrmCadModelGdalWriterConfig::TFrmCadModelGdalWriterConfig(QWidget *aOwner,
                                                           const std::shared_ptr<ICadModelEntities> &aEntities,
                                                           TExportFormat aFormat)
    : QDialog(aOwner), fEntities(std::make_shared<CmEntities>()), fFormat(aFormat)
{
    setObjectName(QStringLiteral("FrmCadModelGdalWriterConfig"));
    setWindowTitle(QStringLiteral("Wybierz warstwy do exportu"));
    setMinimumSize(576, 300);

    // Polygons have no entry in this map on purpose of the lookup in FormCreate: a type name other
    // than these three falls back to etShape there.
    fTypesyMap.insert(QStringLiteral("Line"), etLine);
    fTypesyMap.insert(QStringLiteral("Symbol"), etSymbol);
    fTypesyMap.insert(QStringLiteral("Text"), etText);
    fTypesyNames.insert(etLine, TranslateUserMsg(QStringLiteral("msgLines"), QStringLiteral("Linie")));
    fTypesyNames.insert(etShape, TranslateUserMsg(QStringLiteral("msgPolygons"), QStringLiteral("Poligony")));
    fTypesyNames.insert(etSymbol, TranslateUserMsg(QStringLiteral("msgPoints"), QStringLiteral("Punkty")));
    fTypesyNames.insert(etText, TranslateUserMsg(QStringLiteral("msgTexts"), QStringLiteral("Teksty")));

    // Curves are handed over as polylines that keep the entity's properties and handle; the
    // polylines belong to the form, the other entities stay where they are.
    if (aEntities) {
        // fEntities is created before this loop, so a null aEntities merely leaves it empty and
        // the loops in the other methods need no null check on the container.
        for (int i = 0; i < aEntities->Get_Count(); ++i) {
            const std::shared_ptr<ICadModelEntity> entity = aEntities->Item(i);
            if (!entity)
                continue;
            // A null result means that nothing was converted, and the entity then goes into the
            // list as it is.
            if (const auto poly = TCadModelGeometryProcessTools::ConvertArcsToLines(entity, GdalWriterConfigArcArrow)) {
                poly->CopyPropertiesFromEntity(entity);
                const int kind = entity->Get_EntityType();
                if (kind == 2 || kind == 23)
                    poly->CopySpecificPropertiesFromEntity(entity);
                poly->Set_Handle(entity->Get_Handle());
                fEntities->AddObj(poly, true);
            } else {
                fEntities->AddObj(entity, false);
            }
        }
    }

    chklstMain = new QListWidget(this);
    chklstMain->setObjectName(QStringLiteral("chklstMain"));
    chklstMain->setContextMenuPolicy(Qt::CustomContextMenu);
    LabelFilter = new QLabel(QStringLiteral("Filtr"), this);
    LabelFilter->setObjectName(QStringLiteral("LabelFilter"));
    EditFilter = new QLineEdit(this);
    EditFilter->setObjectName(QStringLiteral("EditFilter"));
    EditFilter->setToolTip(QStringLiteral("Wpisz tekst i naciśnij Enter"));
    LabelFilter->setBuddy(EditFilter);
    pbMain = new QProgressBar(this);
    pbMain->setObjectName(QStringLiteral("pbMain"));
    pbMain->setVisible(false);
    ButtonTypes = new QPushButton(QStringLiteral("Typy"), this);
    ButtonTypes->setObjectName(QStringLiteral("ButtonTypes"));
    ButtonOptions = new QPushButton(QStringLiteral("Opcje"), this);
    ButtonOptions->setObjectName(QStringLiteral("ButtonOptions"));
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    tmrFilter = new QTimer(this);
    tmrFilter->setObjectName(QStringLiteral("tmrFilter"));
    // The filter is applied 1.5 seconds after the last key, because eventFilter restarts this
    // single-shot timer on each key press other than Enter.
    tmrFilter->setInterval(1500);
    tmrFilter->setSingleShot(true);

    mnuList = new QMenu(this);
    mnuList->setObjectName(QStringLiteral("mnuList"));
    MenuItemSelectAll = mnuList->addAction(QStringLiteral("Zaznacz wszystkie"));
    MenuItemSelectAll->setObjectName(QStringLiteral("MenuItemSelectAll"));
    MenuItemUncheckAll = mnuList->addAction(QStringLiteral("Odznacz wszystkie"));
    MenuItemUncheckAll->setObjectName(QStringLiteral("MenuItemUncheckAll"));
    MenuItemSwapSelection = mnuList->addAction(QStringLiteral("Odwróć zaznaczenie"));
    MenuItemSwapSelection->setObjectName(QStringLiteral("MenuItemSwapSelection"));
    mnuOptions = new QMenu(this);
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    MenuItemSaveLayernameAsAttribute = mnuOptions->addAction(QStringLiteral("Zapisz nazwę warstwy jako atrybut"));
    MenuItemSaveLayernameAsAttribute->setObjectName(QStringLiteral("MenuItemSaveLayernameAsAttribute"));
    MenuItemSaveLayernameAsAttribute->setCheckable(true);
    MenuItemSaveGraphicAsProp =
        mnuOptions->addAction(QStringLiteral("Zapisz graficzne cechy elementu jako atrybuty"));
    MenuItemSaveGraphicAsProp->setObjectName(QStringLiteral("MenuItemSaveGraphicAsProp"));
    MenuItemSaveGraphicAsProp->setCheckable(true);

    auto *bar = new QHBoxLayout;
    bar->addWidget(LabelFilter);
    bar->addWidget(EditFilter, 1);
    bar->addWidget(ButtonTypes);
    bar->addWidget(ButtonOptions);
    bar->addWidget(ButtonOK);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(chklstMain, 1);
    layout->addWidget(pbMain);

    // The filter edit sees the keys first (Enter applies the filter at once).
    EditFilter->installEventFilter(this);
    connect(chklstMain, &QListWidget::itemChanged, this, [this] { UpdateControls(); });
    // The list is a scroll area, so the position it reports is relative to its viewport; mapping
    // it from the list widget itself would shift the menu by the frame.
    connect(chklstMain, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &aPos) { mnuList->popup(chklstMain->viewport()->mapToGlobal(aPos)); });
    connect(tmrFilter, &QTimer::timeout, this, [this] { ApplyFilter(); });
    connect(ButtonTypes, &QPushButton::clicked, this, [this] { ButtonTypesClick(); });
    connect(ButtonOptions, &QPushButton::clicked, this, [this] { mnuOptions->popup(QCursor::pos()); });
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(MenuItemSelectAll, &QAction::triggered, this, [this] { MenuItemSelectAllClick(); });
    connect(MenuItemUncheckAll, &QAction::triggered, this, [this] { MenuItemUncheckAllClick(); });
    connect(MenuItemSwapSelection, &QAction::triggered, this, [this] { MenuItemSwapSelectionClick(); });

    // A public hook that the owner may replace, or empty to open nothing: ExportWith tests it
    // before the call.
    OnOpenFolder = [](const QString &aFolder) { OpenFolderInExplorer(aFolder); };
    fTypesOnly = AllEntityTypes;
    // The list has no rows yet, so this call turns OK off and sets fOutputFormat from the format.
    // The rows appear only when FormShow runs ApplyFilter.
    UpdateControls();
    FormCreate();
}

TFrmCadModelGdalWriterConfig::~TFrmCadModelGdalWriterConfig() = default;

// Reads fEntities, so it must run after the constructor has filled it. The kind found here only
// decides whether a layer is listed: a layer that starts with a line and also holds texts is
// listed as etLine, yet all its entities are exported, since GetSelectedEntities goes by layer
// name alone.
void TFrmCadModelGdalWriterConfig::FormCreate()
{
    // The first entity met on a layer decides the kind under which the layer is listed.
    for (int i = 0; i < fEntities->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = fEntities->Item(i);
        if (!entity || fSourceData.contains(entity->Get_LayerName()))
            continue;
        QString typeName;
        GetEntityTypeName(entity, typeName);
        fSourceData.insert(entity->Get_LayerName(), fTypesyMap.value(typeName, etShape));
    }
}

void TFrmCadModelGdalWriterConfig::showEvent(QShowEvent *aEvent)
{
    // A dialog gets a show event each time it is shown again. Without this guard a later one would
    // tick all the rows and reset both options, undoing what the user chose.
    if (!fShown) {
        fShown = true;
        FormShow();
    }
    QDialog::showEvent(aEvent);
}

void TFrmCadModelGdalWriterConfig::FormShow()
{
    // The order matters: the rows must exist before they can be ticked, and ApplyFilter turns OK
    // off, which the ticking then turns on again if there are any rows.
    ApplyFilter();
    MenuItemSelectAllClick();
    MenuItemSaveLayernameAsAttribute->setChecked(GdalWriterDefaultOptions &
                                                 TCadModelGdalWriter::optTreatCadLayerAsAttribute);
    MenuItemSaveGraphicAsProp->setChecked(GdalWriterDefaultOptions &
                                          TCadModelGdalWriter::optTreatCadPropertiesAsAttributes);
    GlobalLanguage()->Translate(this, QStringLiteral("TFrmCadModelGdalWriterConfig"));
    // Set after the form's translation, so that this caption is the one that stays;
    // ButtonTypesClick reuses it as the title of the types dialog.
    ButtonTypes->setText(TranslateUserMsg(QStringLiteral("msgTypes"), QStringLiteral("Typy")));
}

bool TFrmCadModelGdalWriterConfig::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == EditFilter && aEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(aEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ApplyFilter();
            return true;  // Enter filters; it does not close the form
        }
        // Starting a running timer restarts it, so quick typing causes one rebuild of the list,
        // not one per key. The key itself still goes on to the edit.
        tmrFilter->start();
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

QStringList TFrmCadModelGdalWriterConfig::ListedNames() const
{
    QStringList names;
    for (int i = 0; i < chklstMain->count(); ++i)
        names << chklstMain->item(i)->text();
    return names;
}

QStringList TFrmCadModelGdalWriterConfig::CheckedNames() const
{
    QStringList names;
    for (int i = 0; i < chklstMain->count(); ++i)
        if (chklstMain->item(i)->checkState() == Qt::Checked)
            names << chklstMain->item(i)->text();
    return names;
}

// Signals stay on here, so each row whose tick really changes runs UpdateControls and the OK
// button follows. Names in aNames that are not listed are ignored.
void TFrmCadModelGdalWriterConfig::SetCheckedNames(const QStringList &aNames)
{
    for (int i = 0; i < chklstMain->count(); ++i) {
        QListWidgetItem *item = chklstMain->item(i);
        item->setCheckState(aNames.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

void TFrmCadModelGdalWriterConfig::ApplyFilter()
{
    // Drops a pending timeout, so that a filter just applied with Enter is not applied a second
    // time by the timer.
    tmrFilter->stop();
    // Must be read before the list is cleared. It covers the listed rows only, so a row that is
    // filtered out loses its tick: with A and B ticked, a filter that leaves A forgets B, and
    // clearing the filter brings B back unticked.
    const QStringList wasChecked = CheckedNames();
    const QString filter = EditFilter->text().toUpper();
    {
        // Adding and ticking rows would otherwise emit itemChanged and run UpdateControls again
        // and again on a half-built list.
        const QSignalBlocker blocker(chklstMain);
        chklstMain->clear();
        // The map iterates in key order, so the rows come out sorted by layer name. An empty
        // filter lets every name through, and the comparison ignores case because both sides are
        // made upper case.
        for (auto it = fSourceData.cbegin(); it != fSourceData.cend(); ++it) {
            if (!filter.isEmpty() && !it.key().toUpper().contains(filter))
                continue;
            // The kind's enum value is its bit number: with fTypesOnly at 9 (binary 1001), etLine
            // (bit 0) and etText (bit 3) pass while etShape and etSymbol are skipped. Zero
            // switches this test off and lists all kinds.
            if (fTypesOnly != 0 && !(fTypesOnly & (1u << it.value())))
                continue;
            auto *item = new QListWidgetItem(it.key(), chklstMain);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(wasChecked.contains(it.key()) ? Qt::Checked : Qt::Unchecked);
        }
    }
    chklstMain->viewport()->update();
    ButtonOK->setEnabled(false);
}

// Runs after every change of a tick and again at the start of an export. fFormat is set once in
// the constructor, so the output mode comes out the same each time: one file for GeoJSON, a folder
// for the other formats.
void TFrmCadModelGdalWriterConfig::UpdateControls()
{
    fOutputFormat = fFormat == efGeoJson ? TMultiLayerMode::mlFile : TMultiLayerMode::mlFolder;
    ButtonOK->setEnabled(!CheckedNames().isEmpty());
}

// A positive aHow ticks all listed rows, zero clears them and a negative one inverts them, so -1
// turns ticked, unticked into unticked, ticked. Layers hidden by the filter are not touched.
void TFrmCadModelGdalWriterConfig::SetAllChecks(int aHow)
{
    {
        // With the signals held back, UpdateControls runs once after the loop instead of once per
        // row, and each run would scan the whole list.
        const QSignalBlocker blocker(chklstMain);
        for (int i = 0; i < chklstMain->count(); ++i) {
            QListWidgetItem *item = chklstMain->item(i);
            const bool checked = aHow > 0 || (aHow < 0 && item->checkState() != Qt::Checked);
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        }
    }
    chklstMain->viewport()->update();
    UpdateControls();
}

void TFrmCadModelGdalWriterConfig::MenuItemSelectAllClick() { SetAllChecks(1); }
void TFrmCadModelGdalWriterConfig::MenuItemUncheckAllClick() { SetAllChecks(0); }
void TFrmCadModelGdalWriterConfig::MenuItemSwapSelectionClick() { SetAllChecks(-1); }

void TFrmCadModelGdalWriterConfig::ButtonTypesClick()
{
    TfrmCadModelGdalWriterConfig2 dialog(this);
    dialog.setWindowTitle(ButtonTypes->text());
    // The rows are added in the order of the enum, so a row number equals its TEntityType value.
    // Reading the ticks back below depends on this; a new kind must keep both in step.
    for (TEntityType type : {etLine, etShape, etSymbol, etText}) {
        auto *item = new QListWidgetItem(fTypesyNames.value(type), dialog.clbList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState((fTypesOnly & (1u << type)) ? Qt::Checked : Qt::Unchecked);
    }
    dialog.setGeometry(1, 1, 260, 200);
    // The offset is half of the 260 by 200 size set above, which centres the dialog on this form.
    dialog.move(geometry().center() - QPoint(130, 100));
    if (dialog.exec() != QDialog::Accepted)
        return;
    TEntityTypes types = 0;
    for (int i = 0; i < dialog.clbList->count(); ++i)
        if (dialog.clbList->item(i)->checkState() == Qt::Checked)
            types |= 1u << i;
    fTypesOnly = types;
    ApplyFilter();
    // ApplyFilter leaves OK disabled, so the button is brought back in line with the ticks that
    // survived the new set of kinds.
    UpdateControls();
}

// Both accept and reject of a QDialog end up here, so only the result tells them apart. The export
// runs before the base call, while the form is still open and can show its progress bar.
void TFrmCadModelGdalWriterConfig::done(int r)
{
    ButtonOK->setEnabled(false);
    if (r == QDialog::Accepted)
        Export();
    QDialog::done(r);
}

// The writer class chosen here also selects the file filter and extension, which ExportWith looks
// up by its type. A new format needs a case here and a decision in UpdateControls between file and
// folder.
void TFrmCadModelGdalWriterConfig::Export()
{
    switch (fFormat) {
    case efSHP:
        ExportWith<TCadModelGdalSHPWriter>();
        break;
    case efGML:
        ExportWith<TCadModelGdalGMLWriter>();
        break;
    case efGeoJson:
        ExportWith<TCadModelGdalGeoJSONWriter>();
        break;
    }
}

// Returns an empty string when the user cancels. The mode must be up to date, which is why
// ExportWith calls UpdateControls first; the filter and extension matter only when a single file
// is asked for.
QString TFrmCadModelGdalWriterConfig::AskTargetPath(const QString &aFilter, const QString &aExt)
{
    if (fOutputFormat == TMultiLayerMode::mlFolder) {
        TFolderDialogEx dialog(this, QStringLiteral("Eksport"), QStringLiteral("Wybierz folder docelowy"));
        if (!fFolderName.isEmpty())
            dialog.setDirectory(fFolderName);
        if (!dialog.Execute())
            return {};
        fFolderName = dialog.FileName();
        return fFolderName;
    }
    TSaveDialogEx dialog(this);
    // With this option off, the file dialog asks before an existing file is chosen for
    // overwriting.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.SetFilter(aFilter);
    dialog.SetDefaultExt(aExt);
    const QStringList checked = CheckedNames();
    // A single ticked layer lends its name to the file; with several there is no obvious name and
    // the field starts empty.
    dialog.SetFileName(checked.size() == 1 ? checked.constFirst() : QString());
    return dialog.Execute() ? dialog.FileName() : QString();
}

std::shared_ptr<ICadModelEntities> TFrmCadModelGdalWriterConfig::GetSelectedEntities()
{
    const QStringList checked = CheckedNames();
    const QSet<QString> names(checked.cbegin(), checked.cend());
    // Narrows fSourceData for good: a later ApplyFilter could list only the layers ticked now.
    // Call it only once the target is settled. Taking the iterator that erase returns keeps the
    // loop valid after a removal.
    for (auto it = fSourceData.begin(); it != fSourceData.end();)
        it = names.contains(it.key()) ? std::next(it) : fSourceData.erase(it);
    auto selected = std::make_shared<CmEntities>();
    for (int i = 0; i < fEntities->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = fEntities->Item(i);
        if (entity && names.contains(entity->Get_LayerName()))
            selected->AddObj(entity, false);
    }
    return selected;
}

template<typename TWriter>
void TFrmCadModelGdalWriterConfig::ExportWith()
{
    UpdateControls();
    // Without a ticked layer there is nothing to write: say so rather than create empty files.
    if (CheckedNames().isEmpty()) {
        GdalWriterConfigMessage(TranslateUserMsg(QStringLiteral("msgOgrExportNoLayers"),
                                                 QStringLiteral("Nie zaznaczono żadnej warstwy do eksportu.")),
                                TMsgDlgType::mtError);
        return;
    }
    const QString target = AskTargetPath(TCadModelGdalFileWriter::GetOpenFileFilter(typeid(TWriter)),
                                         TCadModelGdalFileWriter::GetFileExt(typeid(TWriter)));
    if (target.isEmpty())
        return;
    // The callback holds a bare pointer to the form. It is created and used within a method of
    // that form, so the form must outlive the run.
    const auto callback = std::make_shared<TCallback>(this);
    TWriter writer(GetSelectedEntities(), callback);
    writer.WriteParams(target, fOutputFormat);
    // The form is busy until the run ends, whichever way it ends.
    struct TBusy
    {
        QWidget *Form;
        explicit TBusy(QWidget *aForm) : Form(aForm)
        {
            Form->setEnabled(false);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        ~TBusy()
        {
            QApplication::restoreOverrideCursor();
            Form->setEnabled(true);
        }
    } busy(this);
    // Lets the disabled form and the wait cursor show before Start takes over the thread.
    // ProgressBar also processes events during the run, and a disabled form takes no clicks or
    // keys from them, so the ticks cannot change midway.
    QApplication::processEvents();
    TCadModelGdalWriter::TOptions options = 0;
    if (MenuItemSaveLayernameAsAttribute->isChecked())
        options |= TCadModelGdalWriter::optTreatCadLayerAsAttribute;
    if (MenuItemSaveGraphicAsProp->isChecked())
        options |= TCadModelGdalWriter::optTreatCadPropertiesAsAttributes;
    // The options replace the defaults shown by FormShow with the state of the two menu items, and
    // must be handed over before Start.
    writer.SetOptions(options);
    writer.Start();
    // What was written with a loss (entities left out, fields renamed, values cut) is said.
    if (writer.LastError().isEmpty() && !writer.Warnings().isEmpty())
        VmMessageDlg(writer.Warnings().join(QLatin1Char('\n')), TMsgDlgType::mtWarning, mbOK);
    // A failed run has already been reported; the folder is shown only when files were written.
    if (fOutputFormat == TMultiLayerMode::mlFolder && writer.LastError().isEmpty() && OnOpenFolder)
        OnOpenFolder(target);
}

// A negative value opens a run and carries its size: -120 sets the maximum to 120, resets the bar
// to 0 and shows it, and a later 30 moves it to 30 of 120.
void TFrmCadModelGdalWriterConfig::TCallback::ProgressBar(int Value)
{
    if (Value < 0) {
        fForm->pbMain->setMaximum(-Value);
        fForm->pbMain->setValue(0);
        fForm->pbMain->setVisible(true);
    } else {
        fForm->pbMain->setValue(Value);
    }
    // The writer runs on the form's own thread, so the bar would not be repainted reliably without
    // handling events here.
    QApplication::processEvents();
}

void TFrmCadModelGdalWriterConfig::TCallback::ShowError(const QString &aText)
{
    GdalWriterConfigMessage(aText, TMsgDlgType::mtError);
}

void TFrmCadModelGdalWriterConfig::TCallback::ShowInfo(const QString &aText)
{
    GdalWriterConfigMessage(aText, TMsgDlgType::mtInformation);
}
