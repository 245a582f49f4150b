/*
 * Puts a "description|masks" filter syntax and a single Execute call on top of QFileDialog.
 * Execute either hands the dialog to an installed hook or runs it modally, and on success leaves
 * the chosen path in FFileName. The hook is one value shared by all these dialogs, folder dialogs
 * included, so it has to be installed before Execute is called.
 */
#include "FileDialogs.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QFileSystemModel>

#include <utility>

namespace {
TFileDialogHook &FileDialogsHook()
{
    static TFileDialogHook hook;
    return hook;
}
} // namespace

TFileDialogHook SetFileDialogHook(TFileDialogHook aHook)
{
    // The previous hook is handed back so that a caller can restore it afterwards.
    return std::exchange(FileDialogsHook(), std::move(aHook));
}

TFileDialogEx::TFileDialogEx(QWidget *aParent, AcceptMode aMode) : QFileDialog(aParent)
{
    // The widget dialog behaves alike on every desktop (and under the offscreen platform).
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(aMode);
    setFileMode(aMode == AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    SetShowPlacesBar(false);
}

void TFileDialogEx::SetShowPlacesBar(bool aValue)
{
    FShowPlacesBar = aValue;
    // The bar is a child of Qt's own widget dialog, which is why the constructor turns the native
    // dialog off first. If no such child is found, only the flag changes.
    if (QWidget *bar = findChild<QWidget *>(QStringLiteral("sidebar")))
        bar->setVisible(aValue);
}

void TFileDialogEx::SetFilter(const QString &aFilter)
{
    FFilters.clear();
    const QStringList parts = aFilter.split(QLatin1Char('|'));
    // Takes the parts two at a time and ignores an odd one at the end. "Text (*.txt)|*.txt;*.csv"
    // becomes "Text (*.txt *.csv)": the masks in the description give way to those of the pair.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i).trimmed();
        const QString masks = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        // QFileDialog takes the masks from the parentheses of the description.
        if (!description.contains(QLatin1Char('(')))
            description += QStringLiteral(" (%1)").arg(masks);
        else
            description = description.left(description.lastIndexOf(QLatin1Char('('))).trimmed()
                          + QStringLiteral(" (%1)").arg(masks);
        FFilters << description;
    }
    setNameFilters(FFilters);
}

int TFileDialogEx::FilterIndex() const
{
    // indexOf yields -1 for a filter that is not in the list, so the result is then 0.
    return static_cast<int>(FFilters.indexOf(selectedNameFilter())) + 1;
}

void TFileDialogEx::SetFilterIndex(int aIndex)
{
    if (aIndex >= 1 && aIndex <= FFilters.size())
        selectNameFilter(FFilters.at(aIndex - 1));
}

void TFileDialogEx::SetFileName(const QString &aFileName)
{
    FFileName = aFileName;
    selectFile(aFileName);
}

void TFileDialogEx::accept()
{
    auto *list = findChild<QAbstractItemView *>(QStringLiteral("listView"));
    // Folder dialogs are left out, because there the selected folders are the choice itself.
    if (list && list->selectionModel() && (fileMode() == ExistingFile || fileMode() == AnyFile)) {
        QItemSelectionModel *selection = list->selectionModel();
        QModelIndexList folders;
        bool file = false;
        for (const QModelIndex &row : selection->selectedRows()) {
            if (QFileInfo(row.data(QFileSystemModel::FilePathRole).toString()).isDir())
                folders << row;
            else
                file = true;
        }
        // Folders are dropped only if a file is selected too; a folder selected alone is left for
        // QFileDialog::accept to handle.
        if (file)
            for (const QModelIndex &folder : std::as_const(folders))
                selection->select(folder, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    QFileDialog::accept();
}

bool TFileDialogEx::Execute()
{
    if (const TFileDialogHook &hook = FileDialogsHook()) {
        QString chosen;
        // A refusal or an empty path counts as Cancel and leaves FFileName as it was.
        if (!hook(*this, chosen) || chosen.isEmpty())
            return false;
        FFileName = chosen;
        return true;
    }
    if (exec() != QDialog::Accepted || selectedFiles().isEmpty())
        return false;
    FFileName = selectedFiles().constFirst();
    return true;
}

TFolderDialogEx::TFolderDialogEx(QWidget *aParent, const QString &aTitle, const QString &aLabel)
    : TFileDialogEx(aParent, AcceptOpen)
{
    // Replaces the ExistingFile mode set by the base constructor, which also switches off the
    // folder dropping in accept.
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    setWindowTitle(aTitle);
    setLabelText(QFileDialog::FileName, aLabel);
}
