/*
 * Runs a duplicate search from its settings to its results. A single shared dialog, reused from
 * one search to the next, offers a check list of properties to compare; RunDuplicateSearch() puts
 * it in duplicates mode, shows it modally and turns the checks into search options. Results reach
 * TDuplicatesListFrm through a hook, which is installed just before the search if none is set.
 * Result windows are independent top-level widgets that delete themselves on closing, and guarded
 * pointers track the open ones.
 */
#include "FindDuplicatesSetup.h"

#include "CadModelTools.h"
#include "DuplicateSearch.h"
#include "Lang.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TFindDuplicatesSetupFrm::TFindDuplicatesSetupFrm(QWidget *aOwner) : QDialog(aOwner)
{
    setObjectName(QStringLiteral("FindDuplicatesSetupFrm"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    LabelProperties = new QLabel(this);
    LabelProperties->setObjectName(QStringLiteral("LabelProperties"));
    layout->addWidget(LabelProperties);
    CheckListBoxProperties = new QListWidget(this);
    CheckListBoxProperties->setObjectName(QStringLiteral("CheckListBoxProperties"));
    // With this policy the list shows its own actions as the context menu, so adding them to the
    // widget is all that is needed.
    CheckListBoxProperties->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Takes a member function pointer so that the three check commands share one piece of wiring;
    // the list owns the actions.
    const auto addAction = [this](const QString &aText, void (TFindDuplicatesSetupFrm::*aSlot)()) {
        auto *action = new QAction(aText, CheckListBoxProperties);
        connect(action, &QAction::triggered, this, [this, aSlot] { (this->*aSlot)(); });
        CheckListBoxProperties->addAction(action);
    };
    addAction(QStringLiteral("Zaznacz wszystkie"), &TFindDuplicatesSetupFrm::CheckAll);
    addAction(QStringLiteral("Odznacz wszystkie"), &TFindDuplicatesSetupFrm::UncheckAll);
    addAction(QStringLiteral("Odwróć zaznaczenie"), &TFindDuplicatesSetupFrm::InvertChecks);
    layout->addWidget(CheckListBoxProperties);
    CheckBoxOnlySelected = new QCheckBox(QStringLiteral("Szukaj tylko wśród zaznaczonych elementów"), this);
    CheckBoxOnlySelected->setObjectName(QStringLiteral("CheckBoxOnlySelected"));
    layout->addWidget(CheckBoxOnlySelected);
    auto *buttons = new QHBoxLayout;
    ButtonStart = new QPushButton(QStringLiteral("Start"), this);
    ButtonStart->setObjectName(QStringLiteral("ButtonStart"));
    ButtonStart->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addStretch();
    buttons->addWidget(ButtonStart);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(ButtonStart, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A new dialog is in the similar mode, so the first switch to duplicates builds the list.
    FMode = fdsfmFindDuplicates;
    setMode(fdsfmFindSimilar);
}

// Rebuilding the list checks all properties again. Going from similar to duplicates rebuilds,
// while duplicates after duplicates does not, so the user's checks survive from one duplicate
// search to the next. Setting the similar mode rebuilds even if it is already active.
void TFindDuplicatesSetupFrm::setMode(TFindDuplicatesSetupFrmMode aMode)
{
    const bool rebuild = aMode != FMode || aMode == fdsfmFindSimilar;
    FMode = aMode;
    if (aMode == fdsfmFindDuplicates) {
        setWindowTitle(TranslateUserMsg(QStringLiteral("msgSearchForDuplicates"), QStringLiteral("Wyszukiwanie duplikatów")));
        LabelProperties->setText(TranslateUserMsg(QStringLiteral("msgMatchingProperties"), QStringLiteral("Zgodność cech"))
                                 + QLatin1Char(':'));
    } else {
        setWindowTitle(QStringLiteral("Wyszukiwanie podobnych obiektów"));
        LabelProperties->setText(QStringLiteral("Zgodność cech i atrybutów:"));
    }
    if (rebuild)
        BuildList();
}

// Fills the list for the current FMode with all entries checked: six in similar mode, five in
// duplicates mode, where the type is left out.
void TFindDuplicatesSetupFrm::BuildList()
{
    CheckListBoxProperties->clear();
    // Key serves both as the translation key and as the identity of the entry; Text is the
    // fallback label handed to the translation.
    struct Item {
        const char *Key;
        const char *Text;
    };
    static const Item items[] = {{"msgType", "Typ"},          {"msgLayer", "Warstwa"},
                                 {"msgColor", "Kolor"},       {"msgLineWeight", "Grubość linii"},
                                 {"msgLineStyle", "Styl linii"}, {"msgScale", "Skala"}};
    for (const Item &i : items) {
        // The views compare the characters; comparing the two char pointers would test addresses
        // instead.
        if (FMode == fdsfmFindDuplicates && QByteArrayView(i.Key) == QByteArrayView("msgType"))
            continue; // the type always matches when looking for duplicates
        // Passing the list as parent already inserts the item, so no addItem() call follows.
        auto *item = new QListWidgetItem(
            TranslateUserMsg(QString::fromLatin1(i.Key), QString::fromUtf8(i.Text)), CheckListBoxProperties);
        // GetStdChecks() finds entries by this key, so it depends neither on the translated label
        // nor on the position, which shifts by one when the type is left out. A key changed here
        // must be changed there too.
        item->setData(Qt::UserRole, QString::fromLatin1(i.Key));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

// Translates the check list into one flag per property by looking up each key. A key that is not
// in the list yields false.
void TFindDuplicatesSetupFrm::GetStdChecks(bool &matchType, bool &matchLayer, bool &matchColor, bool &matchLineWeight,
                                           bool &matchLineStyle, bool &matchScale) const
{
    const auto checked = [this](const char *aKey) {
        for (int i = 0; i < CheckListBoxProperties->count(); ++i) {
            const QListWidgetItem *item = CheckListBoxProperties->item(i);
            if (item->data(Qt::UserRole).toString() == QLatin1String(aKey))
                return item->checkState() == Qt::Checked;
        }
        return false;
    };
    // In duplicates mode the list has no type entry, so false here does not mean that the user
    // switched the type off.
    matchType = FMode == fdsfmFindSimilar && checked("msgType");
    matchLayer = checked("msgLayer");
    matchColor = checked("msgColor");
    matchLineWeight = checked("msgLineWeight");
    matchLineStyle = checked("msgLineStyle");
    matchScale = checked("msgScale");
}

void TFindDuplicatesSetupFrm::CheckAll()
{
    for (int i = 0; i < CheckListBoxProperties->count(); ++i)
        CheckListBoxProperties->item(i)->setCheckState(Qt::Checked);
}

void TFindDuplicatesSetupFrm::UncheckAll()
{
    for (int i = 0; i < CheckListBoxProperties->count(); ++i)
        CheckListBoxProperties->item(i)->setCheckState(Qt::Unchecked);
}

// Flips each entry by itself: with layer checked and colour unchecked, the result is layer
// unchecked and colour checked.
void TFindDuplicatesSetupFrm::InvertChecks()
{
    for (int i = 0; i < CheckListBoxProperties->count(); ++i) {
        QListWidgetItem *item = CheckListBoxProperties->item(i);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void TFindDuplicatesSetupFrm::showEvent(QShowEvent *aEvent)
{
    GlobalLanguage()->Translate(this, QStringLiteral("FindDuplicatesSetupFrm"));
    QDialog::showEvent(aEvent);
}

// Creates the dialog on first use and returns the same one afterwards, so its settings carry over
// between searches. The guarded pointer turns null if the dialog is destroyed, and the next call
// then builds a new one. As a widget it needs the QApplication to exist before the first call.
TFindDuplicatesSetupFrm *FindDuplicatesSetupFrm()
{
    static QPointer<TFindDuplicatesSetupFrm> dialog;
    if (!dialog) {
        dialog = new TFindDuplicatesSetupFrm;
        // Owned by the application: goes with it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, &QObject::deleteLater);
    }
    return dialog;
}

namespace {

// The windows delete themselves, so the list holds guarded pointers: an entry turns null when its
// window goes, and ShowList() clears such entries out.
QList<QPointer<TDuplicatesListFrm>> &OpenLists()
{
    static QList<QPointer<TDuplicatesListFrm>> lists;
    return lists;
}

} // namespace

// Fills the grid once from aEntities; later changes to the collection do not show up in it. A null
// collection gives an empty grid. Both collections are kept as shared pointers for as long as the
// window lives.
TDuplicatesListFrm::TDuplicatesListFrm(const QString &aCaption, const std::shared_ptr<ICadModelEntities> &aEntities,
                                       const std::shared_ptr<ICadModelEntities> &aSource)
    : QWidget(nullptr, Qt::Window), fEntities(aEntities), fSource(aSource)
{
    setObjectName(QStringLiteral("DuplicatesListFrm"));
    // Closing destroys the window, so it must be created with new, and pointers to it are valid
    // only until then.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(aCaption);
    auto *layout = new QVBoxLayout(this);
    const int count = aEntities ? aEntities->Get_Count() : 0;
    Grid = new QTableWidget(count, 3, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels({TranslateUserMsg(QStringLiteral("msgType"), QStringLiteral("Typ")),
                                     QStringLiteral("Handle"),
                                     TranslateUserMsg(QStringLiteral("msgLayer"), QStringLiteral("Warstwa"))});
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelEntity> e = aEntities->Item(i);
        QString type;
        // A null entity still takes up its row, with blank cells, so that row i keeps matching
        // index i of the collection.
        if (e)
            GetEntityTypeName(e, type);
        Grid->setItem(i, 0, new QTableWidgetItem(type));
        Grid->setItem(i, 1, new QTableWidgetItem(e ? e->Get_Handle() : QString()));
        Grid->setItem(i, 2, new QTableWidgetItem(e ? e->Get_LayerName() : QString()));
    }
    layout->addWidget(Grid);
    resize(480, 320);
}

// Keeps one window per caption: an open window with the same title is brought to the front with
// the rows it already has, otherwise a new one is created. The returned window belongs to itself
// and disappears when closed.
TDuplicatesListFrm *TDuplicatesListFrm::ShowList(const QString &aCaption, const std::shared_ptr<ICadModelEntities> &aEntities,
                                                 const std::shared_ptr<ICadModelEntities> &aSource)
{
    QList<QPointer<TDuplicatesListFrm>> &lists = OpenLists();
    // Entries of closed windows have to go first, because the loop below dereferences each pointer
    // without testing it.
    lists.removeAll(nullptr);
    for (const QPointer<TDuplicatesListFrm> &list : lists)
        if (list->windowTitle() == aCaption) {
            list->show();
            list->raise();
            list->activateWindow();
            return list;
        }
    auto *list = new TDuplicatesListFrm(aCaption, aEntities, aSource);
    lists.append(list);
    list->show();
    return list;
}

// Cancelling the dialog ends the run before any search starts. The mode is set before the dialog
// opens because it determines both the property list and the title, which is later passed on as
// the caption.
void RunDuplicateSearch()
{
    TFindDuplicatesSetupFrm *dialog = FindDuplicatesSetupFrm();
    dialog->setMode(fdsfmFindDuplicates);
    if (dialog->exec() != QDialog::Accepted)
        return;
    TDuplicateSearchOptions options;
    bool matchType = false;
    // The option fields are passed by reference and filled in place. matchType just satisfies the
    // signature; it is not passed on, since the type is no choice in this mode.
    dialog->GetStdChecks(matchType, options.MatchLayer, options.MatchColor, options.MatchLineWeight,
                         options.MatchLineStyle, options.MatchScale);
    options.OnlySelected = dialog->CheckBoxOnlySelected->isChecked();
    // A hook that is already set takes precedence. The one installed here stays for later
    // searches, and as it captures nothing, it does not depend on this call's variables.
    if (!HasShowDuplicatesHook())
        SetShowDuplicatesHook([](const QString &aCaption, const std::shared_ptr<ICadModelEntities> &aEntities,
                                 const std::shared_ptr<ICadModelEntities> &aSource) {
            TDuplicatesListFrm::ShowList(aCaption, aEntities, aSource);
        });
    FindAndSelectDuplicates(options, dialog->windowTitle());
}
