/*
 * Lets the user move names between a list of available files and a list of chosen ones.
 * MakeFileList fills the left list from a mask path. The four arrow buttons go through
 * MoveSelected or MoveAll, which hand the items over instead of copying them and finish with
 * SetButtons, so that the arrows match what the lists hold. OK and Cancel only close the dialog;
 * the choice stays in DstList.
 */
#include "FileListDialog.h"

#include "LangUi.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

TFileListDlg::TFileListDlg(QWidget *aParent) : QDialog(aParent)
{
    // TranslateForm uses this name as the section, so it has to be set before the call at the end.
    setObjectName(QStringLiteral("FileListDlg"));
    setWindowTitle(QStringLiteral("Wybierz pliki"));
    setFixedSize(345, 255);

    // Returns the pointer with its own type, so that a control can be created, named and stored in
    // its field in one statement.
    auto make = [this](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    SrcLabel = make(new QLabel(QStringLiteral("Dostępne pliki:"), this), "SrcLabel");
    DstLabel = make(new QLabel(QStringLiteral("Wybrane pliki:"), this), "DstLabel");
    SrcList = make(new QListWidget(this), "SrcList");
    DstList = make(new QListWidget(this), "DstList");
    IncludeBtn = make(new QToolButton(this), "IncludeBtn");
    IncAllBtn = make(new QToolButton(this), "IncAllBtn");
    ExcludeBtn = make(new QToolButton(this), "ExcludeBtn");
    ExAllBtn = make(new QToolButton(this), "ExAllBtn");
    OKBtn = make(new QPushButton(QStringLiteral("OK"), this), "OKBtn");
    CancelBtn = make(new QPushButton(QStringLiteral("Anuluj"), this), "CancelBtn");

    SrcLabel->setGeometry(8, 6, 144, 16);
    DstLabel->setGeometry(193, 6, 144, 16);
    SrcList->setGeometry(8, 24, 144, 185);
    DstList->setGeometry(193, 24, 144, 185);
    // Only the left list sorts itself, so names moved back find their place again; the right one
    // keeps the order in which items arrive.
    SrcList->setSortingEnabled(true);
    for (QListWidget *list : {SrcList, DstList})
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const std::pair<QToolButton *, const char *> buttons[] = {
        {IncludeBtn, ">"}, {IncAllBtn, ">>"}, {ExcludeBtn, "<"}, {ExAllBtn, "<<"}};
    int y = 56;
    for (const auto &[button, text] : buttons) {
        button->setText(QLatin1String(text));
        button->setGeometry(154, y, 37, 25);
        y += 30;
    }
    ExcludeBtn->setEnabled(false);
    ExAllBtn->setEnabled(false);
    OKBtn->setGeometry(171, 221, 80, 25);
    CancelBtn->setGeometry(257, 221, 80, 25);
    OKBtn->setDefault(true);

    connect(IncludeBtn, &QToolButton::clicked, this, &TFileListDlg::IncludeBtnClick);
    connect(IncAllBtn, &QToolButton::clicked, this, &TFileListDlg::IncAllBtnClick);
    connect(ExcludeBtn, &QToolButton::clicked, this, &TFileListDlg::ExcludeBtnClick);
    connect(ExAllBtn, &QToolButton::clicked, this, &TFileListDlg::ExcAllBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Runs last, when all the controls exist with their names and built-in texts.
    TranslateForm(this);
}

QStringList ListFilesByMask(const QString &aPath)
{
    const QFileInfo info(aPath);
    QDir dir = info.dir();
    dir.setNameFilters({info.fileName()});
    dir.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return dir.entryList();
}

void TFileListDlg::MakeFileList(const QString &aPath)
{
    // Only SrcList is replaced; names already moved to DstList stay there.
    SrcList->clear();
    SrcList->addItems(ListFilesByMask(aPath));
}

void TFileListDlg::MoveSelected(QListWidget *aFrom, QListWidget *aTo)
{
    int first = -1;
    // Goes from the bottom up, because takeItem shifts the rows below the one taken and an upward
    // loop would skip some.
    for (int i = aFrom->count() - 1; i >= 0; --i) {
        if (!aFrom->item(i)->isSelected())
            continue;
        aTo->addItem(aFrom->takeItem(i)); // the item keeps its attached data
        // As the loop descends, this ends as the topmost row moved, or stays -1 if nothing was
        // selected.
        first = i;
    }
    aTo->clearSelection();
    aFrom->setFocus();
    aFrom->clearSelection();
    if (aFrom->count() > 0) {
        // Selects the item that slid into the gap, so repeated clicks move one item after another.
        // With rows 2 and 4 of six moved, four remain and min(2, 3) selects row 2, formerly row 3.
        const int index = first < 0 ? 0 : std::min(first, aFrom->count() - 1);
        aFrom->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    }
    SetButtons();
}

void TFileListDlg::MoveAll(QListWidget *aFrom, QListWidget *aTo)
{
    // Taking row 0 each time keeps the order in an unsorted target. takeItem gives up ownership of
    // the item and addItem passes it to the other list.
    while (aFrom->count() > 0)
        aTo->addItem(aFrom->takeItem(0));
    aTo->clearSelection();
    aFrom->setFocus();
    SetButtons();
}

void TFileListDlg::IncludeBtnClick() { MoveSelected(SrcList, DstList); }
void TFileListDlg::ExcludeBtnClick() { MoveSelected(DstList, SrcList); }
void TFileListDlg::IncAllBtnClick() { MoveAll(SrcList, DstList); }
void TFileListDlg::ExcAllBtnClick() { MoveAll(DstList, SrcList); }

void TFileListDlg::SetButtons()
{
    const bool src = SrcList->count() > 0;
    const bool dst = DstList->count() > 0;
    IncludeBtn->setEnabled(src);
    IncAllBtn->setEnabled(src);
    ExcludeBtn->setEnabled(dst);
    ExAllBtn->setEnabled(dst);
}
