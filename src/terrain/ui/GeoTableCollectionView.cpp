/*
 * Lets the user edit a TGeoTableCollection through a checkable list, in one window that is kept
 * and reused. Row i stands for entry i: attaching, dropping and detaching change the collection
 * first and then rebuild the rows with UpdateGeoTablesView, while a check mark travels the other
 * way, through CheckListBoxGeoTablesClick into the entry's Enabled. Files come from the attach
 * button's dialog or from a drop, which eventFilter turns into a DropFiles call. The window
 * pointer and the viewer starter are shared by the whole program.
 */
#include "GeoTableCollectionView.h"

#include "CadClientMessages.h"
#include "CadLinkSettings.h"
#include "common/GeoTableCollection.h"
#include "common/Lang.h"
#include "common/RvxWinUtils.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/LangUi.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char *const kListHint = "Zbiory współrzędnych używane przez aplikację do obliczeń i analiz";

// Holds the one replaceable starter; while it is empty, OnButtonViewTableClick uses
// StartProgramWithCadLink.
TfrmGeoTableCollectionView::TViewerStarter &ViewerStarter()
{
    static TfrmGeoTableCollectionView::TViewerStarter starter;
    return starter;
}

// QPointer turns null by itself when the window is destroyed, so ShowGeoTableCollectionView then
// builds a new one instead of touching a dead object.
QPointer<TfrmGeoTableCollectionView> &ViewWindow()
{
    static QPointer<TfrmGeoTableCollectionView> window;
    return window;
}

// Reports a file the collection could not read; the list stays as it was.
void ReportNotAttached(TGeoTableCollection *aGeoTables)
{
    if (!aGeoTables->LastError().isEmpty())
        CadClientMessageDlg(aGeoTables->LastError(), TMsgDlgType::mtError, mbOK, 0);
}

} // namespace

void TfrmGeoTableCollectionView::SetViewerStarter(TViewerStarter aStarter)
{
    ViewerStarter() = std::move(aStarter);
}

// Qt::Window keeps this a window of its own even with a parent, so window() called on the list
// leads back here, which UpdateGeoTablesView depends on. A null collection is allowed and gives an
// empty list.
TfrmGeoTableCollectionView::TfrmGeoTableCollectionView(QWidget *aParent, TGeoTableCollection *aGeoTables)
    : QWidget(aParent, Qt::Window), GeoTables(aGeoTables)
{
    setObjectName(QStringLiteral("frmGeoTableCollectionView"));
    setWindowTitle(QStringLiteral("Zbiory współrzędnych"));
    auto *layout = new QVBoxLayout(this);

    // The hint stands in the list's place while the list is empty.
    auto *listArea = new QWidget(this);
    auto *stack = new QStackedLayout(listArea);
    // StackAll keeps both pages visible with the current one in front. The label is added first
    // and so becomes current: it lies over the list, and UpdateHint only has to show or hide it.
    stack->setStackingMode(QStackedLayout::StackAll);
    CheckListBoxGeoTables = new QListWidget(listArea);
    CheckListBoxGeoTables->setObjectName(QStringLiteral("CheckListBoxGeoTables"));
    CheckListBoxGeoTables->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CheckListBoxGeoTables->setToolTip(QString::fromUtf8(kListHint));
    CheckListBoxGeoTables->setAcceptDrops(true);
    CheckListBoxGeoTables->viewport()->setAcceptDrops(true);
    // Drag and drop events of an item view go to its viewport, so the filter sits there and not on
    // the list.
    CheckListBoxGeoTables->viewport()->installEventFilter(this);
    StaticTextHint = new QLabel(listArea);
    StaticTextHint->setObjectName(QStringLiteral("StaticTextHint"));
    StaticTextHint->setAlignment(Qt::AlignCenter);
    StaticTextHint->setWordWrap(true);
    // Without this the label would take the mouse events meant for the list below it.
    StaticTextHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(StaticTextHint);
    stack->addWidget(CheckListBoxGeoTables);
    layout->addWidget(listArea, 1);

    auto *buttons = new QHBoxLayout;
    ButtonAttachTable = new QPushButton(QStringLiteral("Dołącz..."), this);
    ButtonAttachTable->setObjectName(QStringLiteral("ButtonAttachTable"));
    ButtonDetachTable = new QPushButton(QStringLiteral("Odłącz"), this);
    ButtonDetachTable->setObjectName(QStringLiteral("ButtonDetachTable"));
    ButtonViewTable = new QPushButton(QStringLiteral("Podgląd..."), this);
    ButtonViewTable->setObjectName(QStringLiteral("ButtonViewTable"));
    buttons->addWidget(ButtonAttachTable);
    buttons->addWidget(ButtonDetachTable);
    buttons->addWidget(ButtonViewTable);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    resize(520, 260);

    connect(ButtonAttachTable, &QPushButton::clicked, this, &TfrmGeoTableCollectionView::ButtonAttachTableClick);
    connect(ButtonDetachTable, &QPushButton::clicked, this, &TfrmGeoTableCollectionView::ButtonDetachTableClick);
    connect(ButtonViewTable, &QPushButton::clicked, this, &TfrmGeoTableCollectionView::ButtonViewTableClick);
    connect(CheckListBoxGeoTables, &QListWidget::itemSelectionChanged, this,
            &TfrmGeoTableCollectionView::CheckListBoxGeoTablesClick);
    connect(CheckListBoxGeoTables, &QListWidget::itemChanged, this,
            &TfrmGeoTableCollectionView::CheckListBoxGeoTablesClick);

    TranslateForm(this, QStringLiteral("TfrmGeoTableCollectionView"));
    // Copied after TranslateForm, so that the hint shows the tooltip's final text.
    StaticTextHint->setText(CheckListBoxGeoTables->toolTip());
    UpdateGeoTablesView(GeoTables, CheckListBoxGeoTables);
    CheckListBoxGeoTablesClick();
}

void TfrmGeoTableCollectionView::UpdateGeoTablesView(TGeoTableCollection *aGeoTables,
                                                     QListWidget *aCheckListBoxGeoTables)
{
    {
        // Without the blocker, setFlags on a new row would emit itemChanged while its check state
        // is still unset. CheckListBoxGeoTablesClick would then write false into the entry's
        // Enabled before it is read for the mark.
        const QSignalBlocker blocker(aCheckListBoxGeoTables);
        aCheckListBoxGeoTables->clear();
        for (int i = 0; aGeoTables && i < aGeoTables->Count(); ++i) {
            auto *item = new QListWidgetItem(aGeoTables->Items(i).FilePath, aCheckListBoxGeoTables);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(aGeoTables->Items(i).Enabled ? Qt::Checked : Qt::Unchecked);
        }
    }
    // A list that lives in another kind of window gives null here and gets only its rows rebuilt.
    // For this window the signals were blocked, so hint and buttons are updated by hand.
    if (auto *view = qobject_cast<TfrmGeoTableCollectionView *>(aCheckListBoxGeoTables->window())) {
        view->UpdateHint();
        view->CheckListBoxGeoTablesClick();
    }
}

void TfrmGeoTableCollectionView::UpdateHint()
{
    StaticTextHint->setVisible(CheckListBoxGeoTables->count() == 0);
}

// False covers a null collection, a cancelled dialog and a file that could not be added; the rows
// are rebuilt on success alone.
bool TfrmGeoTableCollectionView::OnButtonAddGeoTableClick(TGeoTableCollection *aGeoTables,
                                                          QListWidget *aCheckListBoxGeoTables)
{
    if (!aGeoTables)
        return false;
    TOpenDialogEx dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialogPoints"));
    dialog.SetFilter(GetPointBaseFormats());
    if (!dialog.Execute())
        return false;
    if (!aGeoTables->AddGeoTable(dialog.FileName())) {
        ReportNotAttached(aGeoTables);
        return false;
    }
    UpdateGeoTablesView(aGeoTables, aCheckListBoxGeoTables);
    return true;
}

void TfrmGeoTableCollectionView::OnButtonDetachGeoTableClick(TGeoTableCollection *aGeoTables,
                                                             QListWidget *aCheckListBoxGeoTables)
{
    if (!aGeoTables)
        return;
    // Going from the end keeps the lower numbers valid: with rows 1 and 3 selected, entry 3 goes
    // first and entry 1 is still entry 1. The rows stay until the rebuild below, so the selection
    // can be read throughout.
    for (int i = aCheckListBoxGeoTables->count() - 1; i >= 0; --i)
        if (aCheckListBoxGeoTables->item(i)->isSelected() && i < aGeoTables->Count())
            aGeoTables->Delete(i);
    UpdateGeoTablesView(aGeoTables, aCheckListBoxGeoTables);
}

void TfrmGeoTableCollectionView::OnButtonViewTableClick(QListWidget *aCheckListBoxGeoTables)
{
    // Works on the current row, whose text is the path UpdateGeoTablesView put there. No row, a
    // missing file or an empty viewer path ends the call without a message.
    const QListWidgetItem *current = aCheckListBoxGeoTables->currentItem();
    if (!current)
        return;
    const QString file = current->text();
    if (!QFileInfo(file).isFile())
        return;
    const QString viewer = GetMirevuExePath();
    if (viewer.isEmpty())
        return;
    // The path goes as one argument of its own: the program is started with an argument list,
    // so no quoting is needed (quotes would become part of the name).
    const QStringList parameters{file};
    if (ViewerStarter())
        ViewerStarter()(viewer, parameters);
    else
        StartProgramWithCadLink(viewer, parameters);
}

void TfrmGeoTableCollectionView::ButtonAttachTableClick()
{
    OnButtonAddGeoTableClick(GeoTables, CheckListBoxGeoTables);
}

void TfrmGeoTableCollectionView::ButtonDetachTableClick()
{
    OnButtonDetachGeoTableClick(GeoTables, CheckListBoxGeoTables);
}

void TfrmGeoTableCollectionView::ButtonViewTableClick()
{
    OnButtonViewTableClick(CheckListBoxGeoTables);
}

// Pairs rows and entries by index, so both must be in the same order; the loop stops at the
// shorter one. Two selected rows leave detaching on and viewing off.
void TfrmGeoTableCollectionView::CheckListBoxGeoTablesClick()
{
    const int selected = static_cast<int>(CheckListBoxGeoTables->selectedItems().size());
    ButtonDetachTable->setEnabled(selected >= 1);
    ButtonViewTable->setEnabled(selected == 1);
    for (int i = 0; GeoTables && i < CheckListBoxGeoTables->count() && i < GeoTables->Count(); ++i)
        GeoTables->Items(i).Enabled = CheckListBoxGeoTables->item(i)->checkState() == Qt::Checked;
}

void TfrmGeoTableCollectionView::DropFiles(const QStringList &aPaths)
{
    if (aPaths.isEmpty() || !GeoTables || !CheckMirevuInstalled())
        return;
    bool failed = false;
    // A failed file does not stop the rest, but only the first failure is reported: if the second
    // and third of four fail, one message appears and the first and fourth are attached.
    for (const QString &path : aPaths)
        if (!GeoTables->AddGeoTable(path) && !failed) {
            failed = true;
            ReportNotAttached(GeoTables);
        }
    UpdateGeoTablesView(GeoTables, CheckListBoxGeoTables);
}

void TfrmGeoTableCollectionView::showEvent(QShowEvent *aEvent)
{
    UpdateHint();
    QWidget::showEvent(aEvent);
}

bool TfrmGeoTableCollectionView::eventFilter(QObject *aObject, QEvent *aEvent)
{
    if (aObject == CheckListBoxGeoTables->viewport()) {
        if (aEvent->type() == QEvent::DragEnter || aEvent->type() == QEvent::DragMove) {
            // The enter and move events both derive from QDropEvent, so one cast serves both.
            // Returning true keeps the list's own drag handling from deciding about them.
            auto *drag = static_cast<QDropEvent *>(aEvent);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (aEvent->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(aEvent);
            QStringList paths;
            // Links that are not local files are skipped; if none is left, DropFiles gets an empty
            // list and returns at once.
            for (const QUrl &url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    paths << url.toLocalFile();
            drop->acceptProposedAction();
            DropFiles(paths);
            return true;
        }
    }
    return QWidget::eventFilter(aObject, aEvent);
}

void ShowGeoTableCollectionView(TGeoTableCollection *GeoTables)
{
    auto &window = ViewWindow();
    // The argument matters only when the window is made. Closing merely hides the window, so
    // show() brings back the same one with the collection it was given then.
    if (!window) {
        window = new TfrmGeoTableCollectionView(nullptr, GeoTables);
        // Owned by the application: destroyed with it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window.data(), &QObject::deleteLater);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

TfrmGeoTableCollectionView *GeoTableCollectionViewWindow()
{
    return ViewWindow().data();
}
