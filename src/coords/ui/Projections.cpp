/*
 * Lets the user switch coordinate systems on and off, reorder them and pick them by country,
 * editing the program-wide projections manager directly. The list shows the manager's entries that
 * pass the filter, and FProjIdList ties each line to its entry, so handlers go from row to entry
 * index before they touch the manager. Edits stay in memory until OK writes the file; Cancel reads
 * the file again to drop them. One countries dialog is kept between calls, so its ticks last. The
 * first-run set-up writes the chosen countries before it opens the manager, because that dialog
 * loads from the file when shown.
 */
#include "Projections.h"

#include "CountriesList.h"
#include "FormHelpers.h"
#include "Lang.h"
#include "ProjectionsManager.h"
#include "ProjectionsReaderWriter.h"
#include "AppShellServices.h"
#include "RvxUtils.h"
#include "RvxWinUtils.h"
#include "StdDialogs.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Compared with the whole filter text: "#" alone lists the enabled systems, while "#1" is an
// ordinary search text.
const QString EnabledOnlyFilter = QStringLiteral("#");

// The static is built on first use, so the handler can be set at any stage of start-up. It is
// empty until SetProjectionsHelpHandler fills it, hence the test before each call.
std::function<void(int)> &HelpHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

// The pointer turns null by itself when the dialog is deleted, so testing it tells whether a new
// dialog has to be made.
QPointer<TCountriesListFrm> &CountriesDialog()
{
    static QPointer<TCountriesListFrm> dialog;
    return dialog;
}

// A Yes/No question; true for Yes.
bool AskYesNo(QWidget *aOwner, const QString &aCaption, QMessageBox::Icon aIcon, const QString &aText)
{
    QMessageBox box(aIcon, aCaption, aText, QMessageBox::Yes | QMessageBox::No, aOwner);
    box.setObjectName(QStringLiteral("ProjectionsQuestion"));
    // Whatever else closes the box, Escape included, counts as No.
    return box.exec() == QMessageBox::Yes;
}

} // namespace

std::function<void(const QString &)> TProjectionsFrm::OpenInTextEditor = [](const QString &aFile) {
    ShellExecuteFile(aFile, QString(), QString(), 1);
};
std::function<void(const QString &)> TProjectionsFrm::OpenFolder = [](const QString &aFolder) {
    OpenFolderInExplorer(aFolder);
};

// Builds the widgets with their Polish captions; FormShow replaces the captions by translated
// ones. The signals are connected last, when every widget they touch exists.
TProjectionsFrm::TProjectionsFrm(QWidget *aParent) : QDialog(aParent)
{
    setObjectName(QStringLiteral("ProjectionsFrm"));
    setWindowTitle(QStringLiteral("Zarządzanie układami współrzędnych"));
    setProperty("HelpContext", 2001);

    PanelTop = new QWidget(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    PanelTop->setMinimumHeight(25);
    BtnUp = new QToolButton(PanelTop);
    BtnUp->setObjectName(QStringLiteral("BtnUp"));
    BtnUp->setText(QStringLiteral("Przesuń w górę"));
    BtnUp->setToolTip(BtnUp->text());
    BtnUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    BtnUp->setToolButtonStyle(Qt::ToolButtonIconOnly);
    BtnDown = new QToolButton(PanelTop);
    BtnDown->setObjectName(QStringLiteral("BtnDown"));
    BtnDown->setText(QStringLiteral("Przesuń w dół"));
    BtnDown->setToolTip(BtnDown->text());
    BtnDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    BtnDown->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Holding a button down repeats its click, so a line travels several places in one press. Both
    // start disabled because no line is current yet; CheckListBoxProjectionsClick enables them by
    // the row and disables them again at the ends of the list, which also stops the repeating.
    for (QToolButton *button : {BtnUp, BtnDown}) {
        button->setAutoRepeat(true);
        button->setAutoRepeatInterval(10);
        button->setEnabled(false);
    }
    OptionsBtn = new QToolButton(PanelTop);
    OptionsBtn->setObjectName(QStringLiteral("OptionsBtn"));
    OptionsBtn->setText(QStringLiteral("Narzędzia"));
    OptionsBtn->setPopupMode(QToolButton::InstantPopup);
    LabelFilterText = new QLabel(QStringLiteral("Filtr:"), PanelTop);
    LabelFilterText->setObjectName(QStringLiteral("LabelFilterText"));
    EditFilterText = new QLineEdit(PanelTop);
    EditFilterText->setObjectName(QStringLiteral("EditFilterText"));
    EditFilterText->setClearButtonEnabled(true); // shown only while there is a filter
    LabelFilterText->setBuddy(EditFilterText);
    auto *top = new QHBoxLayout(PanelTop);
    top->setContentsMargins(4, 2, 4, 2);
    top->setSpacing(4);
    top->addWidget(BtnUp);
    top->addWidget(BtnDown);
    top->addWidget(OptionsBtn);
    top->addSpacing(12);
    top->addWidget(LabelFilterText);
    top->addWidget(EditFilterText, 1);

    CheckListBoxProjections = new QListWidget(this);
    CheckListBoxProjections->setObjectName(QStringLiteral("CheckListBoxProjections"));
    CheckListBoxProjections->setContextMenuPolicy(Qt::CustomContextMenu);

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    PanelBottom->setMinimumHeight(48);
    ButtonOK = new QPushButton(QStringLiteral("OK"), PanelBottom);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    // OK stays off until there is something to write: a tick, a move, a choice by country,
    // restored defaults, or ConfirmChoice set by the caller.
    ButtonOK->setEnabled(false);
    // Enter confirms, as in every dialog of the program.
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Anuluj"), PanelBottom);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto *bottom = new QHBoxLayout(PanelBottom);
    bottom->setContentsMargins(8, 8, 8, 8);
    bottom->addStretch(1);
    bottom->addWidget(ButtonOK);
    bottom->addWidget(ButtonCancel);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto addItem = [this](const char *aName, const QString &aCaption) {
        QAction *action = PopupMenu1->addAction(aCaption);
        action->setObjectName(QString::fromLatin1(aName));
        return action;
    };
    MenuItemSelectProjectionsByCountry = addItem("MenuItemSelectProjectionsByCountry", QStringLiteral("Wybierz układy według krajów"));
    PopupMenu1->addSeparator();
    MenuItemAllOn = addItem("MenuItemAllOn", QStringLiteral("Włącz wszystkie"));
    MenuItemAllOff = addItem("MenuItemAllOff", QStringLiteral("Wyłącz wszystkie"));
    MenuItemShowEnabledOnly = addItem("MenuItemShowEnabledOnly", QStringLiteral("Pokaż tylko włączone"));
    PopupMenu1->addSeparator();
    MenuItemEditCfgFile = addItem("MenuItemEditCfgFile", QStringLiteral("Edytuj plik konfiguracyjny..."));
    MenuItemOpenCfgLocation = addItem("MenuItemOpenCfgLocation", QStringLiteral("Otwórz lokalizację plików konfiguracyjnych..."));
    PopupMenu1->addSeparator();
    MenuItemRestoreDefaults = addItem("MenuItemRestoreDefaults", QStringLiteral("Przywróć domyślne ustawienia"));
    OptionsBtn->setMenu(PopupMenu1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelTop);
    layout->addWidget(CheckListBoxProjections, 1);
    layout->addWidget(PanelBottom);
    resize(460, 520);

    // Filtering works on the manager's entries in memory. Reading the file here would throw away
    // unsaved ticks at each typed letter.
    connect(EditFilterText, &QLineEdit::textChanged, this, [this] { FillList(false); });
    // itemChanged also comes when code sets a line's text or check, so the methods that do this
    // raise FFilling first.
    connect(CheckListBoxProjections, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *aItem) { CheckListBoxProjectionsClickCheck(aItem); });
    connect(CheckListBoxProjections, &QListWidget::currentRowChanged, this, [this] { CheckListBoxProjectionsClick(); });
    connect(CheckListBoxProjections, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &aAt) { PopupMenu1->popup(CheckListBoxProjections->viewport()->mapToGlobal(aAt)); });
    connect(BtnUp, &QToolButton::clicked, this, [this] { MoveSelected(-1); });
    connect(BtnDown, &QToolButton::clicked, this, [this] { MoveSelected(1); });
    connect(MenuItemAllOn, &QAction::triggered, this, [this] { SetAllShown(true); });
    connect(MenuItemAllOff, &QAction::triggered, this, [this] { SetAllShown(false); });
    connect(MenuItemShowEnabledOnly, &QAction::triggered, this, [this] { MenuItemShowEnabledOnlyClick(); });
    connect(MenuItemSelectProjectionsByCountry, &QAction::triggered, this,
            [this] { MenuItemSelectProjectionsByCountryClick(); });
    connect(MenuItemEditCfgFile, &QAction::triggered, this, [this] { MenuItemEditCfgFileClick(); });
    connect(MenuItemOpenCfgLocation, &QAction::triggered, this, [this] { MenuItemOpenCfgLocationClick(); });
    connect(MenuItemRestoreDefaults, &QAction::triggered, this, [this] { MenuItemRestoreDefaultsClick(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// A dialog can get more than one show event, for instance after being hidden. FormShow reloads
// from the file, so running it again would lose the edits made so far; FShown lets it run once.
void TProjectionsFrm::showEvent(QShowEvent *aEvent)
{
    if (!FShown) {
        FShown = true;
        FormShow();
    }
    QDialog::showEvent(aEvent);
}

void TProjectionsFrm::FormShow()
{
    setWindowTitle(TranslateUserMsg(QStringLiteral("msgProjections"), QStringLiteral("Zarządzanie układami współrzędnych")));
    OptionsBtn->setText(TranslateUserMsg(QStringLiteral("msgTools"), QStringLiteral("Narzędzia")));
    MenuItemSelectProjectionsByCountry->setText(TranslateUserMsg(QStringLiteral("msgSelectProjectionsByCountry"),
                                                                 QStringLiteral("Wybierz układy według krajów")));
    MenuItemAllOn->setText(TranslateUserMsg(QStringLiteral("msgAllOn"), QStringLiteral("Włącz wszystkie")));
    MenuItemAllOff->setText(TranslateUserMsg(QStringLiteral("msgAllOff"), QStringLiteral("Wyłącz wszystkie")));
    MenuItemShowEnabledOnly->setText(
        TranslateUserMsg(QStringLiteral("msgShowEnabledOnly"), QStringLiteral("Pokaż tylko włączone")));
    MenuItemRestoreDefaults->setText(
        TranslateUserMsg(QStringLiteral("msgRestoreDefaults"), QStringLiteral("Przywróć domyślne ustawienia")));
    GlobalLanguage()->Translate(this, QStringLiteral("ProjectionsFrm"));
    // These two captions are set after Translate, so whatever it gave them is replaced; the colon
    // is added here and is not part of the translated text.
    ButtonCancel->setText(TranslateUserMsg(QStringLiteral("msgCancel"), QStringLiteral("Anuluj")));
    LabelFilterText->setText(TranslateUserMsg(QStringLiteral("msgFilter"), QStringLiteral("Filtr")) + QLatin1Char(':'));
    FChanged = false;
    FillList(true);
    // This has to follow the filling, which itself leaves the OK button alone. With ConfirmChoice
    // the user can accept a choice made earlier without changing anything.
    ButtonOK->setEnabled(ConfirmChoice);
}

// Rebuilds the lines and FProjIdList together, so that row r of the list always stands for entry
// FProjIdList[r]. The current entry is remembered by its index in the manager, not by its row,
// because a changed filter moves rows; when the entry no longer passes the filter, no line is
// current.
void TProjectionsFrm::FillList(bool aReload)
{
    TProjectionsManager &manager = GlobalProjectionsManager();
    if (aReload)
        manager.ReadDatabase();
    const int count = manager.Count(); // reads the file when the list is empty
    const int selectedRow = CheckListBoxProjections->currentRow();
    // Taken before the list is cleared. On the first filling there is no row, and -1 matches no
    // entry.
    const int selected = selectedRow >= 0 && selectedRow < FProjIdList.Count() ? FProjIdList[selectedRow] : -1;
    // The guard must cover the whole rebuilding: an item joins the list when constructed, and
    // setting its check signals a change before FProjIdList has an index for the row.
    FFilling = true;
    CheckListBoxProjections->clear();
    FProjIdList.Clear();
    const QString filter = EditFilterText->text().toUpper();
    int reselect = -1;
    for (int i = 0; i < count; ++i) {
        const TProjectionData data = manager.GetItem(i);
        QString text = data.Name;
        // The code becomes part of the searched text. An entry named "WGS 84" with code 4326 reads
        // "WGS 84 (EPSG:4326)", so typing "epsg:43" finds it; both sides are compared in upper
        // case.
        if (data.EPSGcode > 0)
            text += QStringLiteral(" (EPSG:%1)").arg(data.EPSGcode);
        if (filter == EnabledOnlyFilter ? !data.Enabled : (!filter.isEmpty() && !text.toUpper().contains(filter)))
            continue;
        auto *item = new QListWidgetItem(text, CheckListBoxProjections);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(data.Enabled ? Qt::Checked : Qt::Unchecked);
        if (i == selected)
            reselect = CheckListBoxProjections->count() - 1;
        FProjIdList.Add(i);
    }
    CheckListBoxProjections->setCurrentRow(reselect);
    FFilling = false;
    // Called directly because currentRowChanged is not emitted when the row stays the same, yet
    // the number of lines, and with it the state of the move buttons, may have changed.
    CheckListBoxProjectionsClick();
}

// Carries a user's tick over to the manager at once. In the enabled-only view an unticked line
// stays visible until the list is next filled, so a slip can be ticked back.
void TProjectionsFrm::CheckListBoxProjectionsClickCheck(QListWidgetItem *aItem)
{
    if (FFilling)
        return;
    ButtonOK->setEnabled(true);
    const int row = CheckListBoxProjections->row(aItem);
    GlobalProjectionsManager().SetItemEnabled(FProjIdList[row], aItem->checkState() == Qt::Checked);
}

void TProjectionsFrm::CheckListBoxProjectionsClick()
{
    const int row = CheckListBoxProjections->currentRow();
    BtnUp->setEnabled(row > 0);
    BtnDown->setEnabled(row >= 0 && row < CheckListBoxProjections->count() - 1);
}

// Swaps the current line with its visible neighbour, aStep being -1 for up and 1 for down. Under a
// filter the neighbours need not be adjacent in the manager: with lines for entries 3 and 7,
// moving the second one up exchanges entries 3 and 7, and FProjIdList stays 3, 7 because the
// positions are the same and only their contents changed.
void TProjectionsFrm::MoveSelected(int aStep)
{
    const int row = CheckListBoxProjections->currentRow();
    const int other = row + aStep;
    if (row < 0 || other < 0 || other >= CheckListBoxProjections->count())
        return;
    // The entries change places in the manager's list; the lines keep their entry indexes and
    // change their texts and checks.
    GlobalProjectionsManager().ExchangeItems(FProjIdList[row], FProjIdList[other]);
    FFilling = true;
    QListWidgetItem *a = CheckListBoxProjections->item(row);
    QListWidgetItem *b = CheckListBoxProjections->item(other);
    const QString text = a->text();
    const Qt::CheckState check = a->checkState();
    a->setText(b->text());
    a->setCheckState(b->checkState());
    b->setText(text);
    b->setCheckState(check);
    FFilling = false;
    // The selection follows the moved entry, so repeated clicks carry the same system further.
    CheckListBoxProjections->setCurrentRow(other);
    CheckListBoxProjectionsClick();
    ButtonOK->setEnabled(true);
}

// Works on the lines that pass the filter; entries hidden by it keep their state. FFilling holds
// back the tick handler, so the manager is told here for each line.
void TProjectionsFrm::SetAllShown(bool aEnabled)
{
    if (CheckListBoxProjections->count() == 0)
        return;
    TProjectionsManager &manager = GlobalProjectionsManager();
    FFilling = true;
    for (int row = 0; row < CheckListBoxProjections->count(); ++row) {
        CheckListBoxProjections->item(row)->setCheckState(aEnabled ? Qt::Checked : Qt::Unchecked);
        manager.SetItemEnabled(FProjIdList[row], aEnabled);
    }
    FFilling = false;
    ButtonOK->setEnabled(true);
}

void TProjectionsFrm::MenuItemShowEnabledOnlyClick()
{
    // Choosing the item again clears the filter. Any typed text is replaced, and textChanged
    // refills the list when the text differs.
    EditFilterText->setText(EditFilterText->text() == EnabledOnlyFilter ? QString() : EnabledOnlyFilter);
}

void TProjectionsFrm::MenuItemSelectProjectionsByCountryClick()
{
    TProjectionsManager &manager = GlobalProjectionsManager();
    if (!manager.HasCountries()) {
        if (!AskYesNo(this, QString(), QMessageBox::Warning,
                      TranslateUserMsg(QStringLiteral("CountriesMsg2"),
                                       QStringLiteral("Czy chcesz przywrócić domyślne ustawienia układów na podstawie "
                                                      "aktualnej bazy definicji układów współrzędnych? #13#10Jest to "
                                                      "konieczne, aby móc wybrać układy według kraju.")))
            || !manager.PersonalizeProjections(true))
            return;
        // The restored defaults are switched off in memory, so that the choice by country starts
        // from nothing.
        manager.DisableAll();
    }
    if (SelectProjectionsByCountry()) {
        // The choice lives in the manager's memory and is not written yet, so the list must be
        // refilled without reading the file.
        FillList(false);
        ButtonOK->setEnabled(true);
    }
}

void TProjectionsFrm::MenuItemEditCfgFileClick()
{
    TProjectionsManager &manager = GlobalProjectionsManager();
    // The user's own catalogue is ensured first, and the path is asked for only after that, so
    // that the editor opens the file the manager then uses.
    if (manager.PersonalizeProjections(false) && OpenInTextEditor)
        OpenInTextEditor(manager.CurrentFileName());
}

void TProjectionsFrm::MenuItemOpenCfgLocationClick()
{
    TProjectionsManager &manager = GlobalProjectionsManager();
    if (manager.PersonalizeProjections(false) && OpenFolder)
        OpenFolder(manager.ProjectionsFilesPath());
}

void TProjectionsFrm::MenuItemRestoreDefaultsClick()
{
    if (!AskYesNo(this, QStringLiteral("?"), QMessageBox::Warning,
                  TranslateUserMsg(QStringLiteral("ProjectionsMsg1"),
                                   QStringLiteral("Czy jesteś pewien, że chcesz przywrócić domyślne ustawienia układów?"))))
        return;
    if (GlobalProjectionsManager().PersonalizeProjections(true)) {
        FillList(true);
        ButtonOK->setEnabled(true);
    }
}

// The dialog closes only after a successful write. Changed() therefore tells the caller that the
// file holds the edits, not merely that OK was pressed.
void TProjectionsFrm::ButtonOKClick()
{
    if (!GlobalProjectionsManager().WriteDatabase())
        return; // reported; the edits stay in the dialog
    FChanged = true;
    accept();
}

// Ticks and moves have gone straight into the shared manager, so closing the window alone would
// leave them in force; reading the file brings back the last written state.
void TProjectionsFrm::reject()
{
    GlobalProjectionsManager().ReadDatabase();
    QDialog::reject();
}

bool ShowProjectionsManager()
{
    return ShowProjectionsManagerEx(false);
}

namespace {

bool ShowProjectionsManagerDialog(bool aShowEnabledOnly, bool aConfirmChoice)
{
    TProjectionsManager &manager = GlobalProjectionsManager();
    if (!manager.CheckProjectionFiles(true))
        return false;
    manager.PersonalizeProjections(false);
    TProjectionsFrm dialog(QApplication::activeWindow());
    // Both settings must be in place before exec, since FormShow reads the flag and fills the list
    // by the filter text when the dialog appears.
    dialog.ConfirmChoice = aConfirmChoice;
    if (aShowEnabledOnly)
        dialog.EditFilterText->setText(EnabledOnlyFilter);
    dialog.exec();
    return dialog.Changed();
}

} // namespace

bool ShowProjectionsManagerEx(bool aShowEnabledOnly)
{
    return ShowProjectionsManagerDialog(aShowEnabledOnly, false);
}

// Shows the kept countries dialog and applies its ticks to the manager in memory. The caller
// decides whether the result is written or shown for confirmation.
bool SelectProjectionsByCountry()
{
    TProjectionsManager &manager = GlobalProjectionsManager();
    if (!manager.CheckProjectionFiles(true) || !manager.HasCountries())
        return false;
    QPointer<TCountriesListFrm> &dialog = CountriesDialog();
    if (!dialog) {
        // Made without a parent so that it outlives the window it was called from. The title and
        // the list of countries are set here once and stay until the dialog is freed.
        dialog = new TCountriesListFrm;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog.data(), &QObject::deleteLater);
        dialog->setWindowTitle(TranslateUserMsg(QStringLiteral("msgSelectProjectionsByCountry"),
                                                QStringLiteral("Wybór układów według krajów/regionów")));
        dialog->Countries = manager.CreateCountriesList();
    }
    if (dialog->exec() != QDialog::Accepted)
        return false;
    manager.PersonalizeProjections(false);
    // The question is put only when systems outside the ticked countries are on. Without it, or
    // after No, everything is switched off first and the result is just the ticked countries.
    bool keep = false;
    if (manager.HasEnabledProjections() && manager.HasEnabledProjectionsOutsideCountiesList(dialog->SelectedCountries))
        keep = AskYesNo(nullptr, QString(), QMessageBox::Question,
                        TranslateUserMsg(QStringLiteral("CountriesMsg1"),
                                         QStringLiteral("Czy chcesz pozostawić zaznaczone wcześniej układy?")));
    if (!keep)
        manager.DisableAll();
    for (const QString &country : dialog->SelectedCountries)
        manager.EnableProjectionsByCountry(country, true);
    return !dialog->SelectedCountries.isEmpty();
}

// Does nothing when the user already has a catalogue of their own or when one cannot be made.
void PersonalizeProjectionsOnFirstRun(const QString &aMsg, int aHelpContext)
{
    TProjectionsManager &manager = GlobalProjectionsManager();
    if (manager.HasPersonalizedProjections() || !manager.PersonalizeProjections(true))
        return;
    if (!GetCountryByLanguage(CurrentLanguageName()).isEmpty())
        return;
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), aMsg, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("FirstRunMessage"));
    if (aHelpContext != 0) {
        QPushButton *help = box.addButton(QMessageBox::Help);
        help->setText(DialogText(TDialogText::HelpButton));
        help->disconnect(); // the help button opens help and leaves the message open
        QObject::connect(help, &QPushButton::clicked, &box, [aHelpContext] {
            if (HelpHandler())
                HelpHandler()(aHelpContext);
        });
    }
    box.exec();
    // This clears the switches in memory only, so the ReadDatabase below can still bring back the
    // catalogue when no country is chosen.
    manager.DisableAll();
    if (SelectProjectionsByCountry()) {
        // Needed before the dialog opens: FormShow reads the file and would otherwise lose the
        // choice. It also means that Cancel in that dialog returns to the countries chosen here.
        manager.WriteDatabase();
        // The systems of the chosen countries are shown for the user to confirm with OK.
        ShowProjectionsManagerDialog(true, true);
    } else {
        manager.ReadDatabase();
        ShowProjectionsManager();
    }
}

void InstallProjectionsUserHooks()
{
    TProjectionsUserHooks hooks;
    hooks.ShowError = [](const QString &aText) {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), aText, QMessageBox::Ok);
        box.setObjectName(QStringLiteral("ProjectionsError"));
        box.exec();
    };
    hooks.ShowMessage = [](const QString &aText) { ShowPlainMessage(aText); };
    hooks.AskYesNo = [](const QString &aText) { return AskYesNo(nullptr, QString(), QMessageBox::Question, aText); };
    SetProjectionsUserHooks(hooks);
}

void SetProjectionsHelpHandler(std::function<void(int)> aHandler)
{
    HelpHandler() = std::move(aHandler);
}

// Deleting a null pointer does nothing, so this may be called when the dialog was not made or
// twice in a row. A later choice by country makes a new dialog with no ticks carried over.
void DoneProjectionsDialogs()
{
    delete CountriesDialog().data();
}
