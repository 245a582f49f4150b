/*
 * Lists the files of one folder in a grid, previews the current one and hands its path to the
 * caller. Execute fills the grid, then either runs the modal loop or passes the filled dialog to
 * the hook. Opening and deleting both go through StringGrid1Click first, which rebuilds FileName
 * from the current row. FileName is the running selection as well as the result, so done clears it
 * unless Button1Click has set Ok. ProjDir, Mask and the section names must be set before Execute,
 * because the listing reads them.
 */
#include "SurvDataFileSelectorView.h"

#include "ControlStateStore.h"
#include "FileListDialog.h"
#include "IniFiles.h"
#include "Lang.h"
#include "LangUi.h"
#include "SimpleGrid.h"
#include "StdDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace
{

// One hook shared by every instance of the dialog; as a local static it is built on first use,
// whatever the start-up order.
TfrmSurvDataFileSelectorView::TSelectorHook &SelectorHook()
{
    static TfrmSurvDataFileSelectorView::TSelectorHook hook;
    return hook;
}

// A plain file's text for its name and description; bounded, as a folder may hold anything
// that matches the mask.
constexpr qint64 SelectorReadLimit = 16 * 1024 * 1024;

// A file that cannot be opened gives an empty list, just as an empty file does. Text past the read
// limit is ignored, so a "%%" block further on is not found.
QStringList SelectorFileLines(const QString &aPath)
{
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    TIniEncoding encoding;
    QStringList lines = MemoTextLines(DecodeIniText(file.read(SelectorReadLimit), encoding));
    // The line break that ends the last line starts no line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TfrmSurvDataFileSelectorView::TfrmSurvDataFileSelectorView(QWidget *aParent) : QDialog(aParent)
{
    setObjectName(QStringLiteral("frmSurvDataFileSelectorView"));
    setWindowTitle(QStringLiteral("Wybór"));
    auto *layout = new QVBoxLayout(this);
    StringGrid1 = new TCGrid(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->SetColCount(4);
    // Row 0 never holds a file; the files start at row 1, and that row stays in place even when
    // there are none.
    StringGrid1->SetRowCount(2);
    const int widths[] = {10, 130, 76, 64};
    for (int c = 0; c < 4; ++c)
        StringGrid1->setColumnWidth(c, widths[c]);
    // Room for the four columns and the vertical scroll bar, so that no horizontal one is needed.
    StringGrid1->setMinimumSize(10 + 130 + 76 + 64 + 2 * StringGrid1->frameWidth() + 24, 200);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(StringGrid1);
    Label1 = new QLabel(QStringLiteral("Opis:"), this);
    layout->addWidget(Label1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFixedHeight(100);
    layout->addWidget(Memo1);
    auto *buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Otwórz"), this);
    Button2 = new QPushButton(QStringLiteral("Kasuj"), this);
    Button3 = new QPushButton(QStringLiteral("Anuluj"), this);
    Button1->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    layout->addLayout(buttons);
    // A fixed dialog border: the size the layout asks for.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    // This signal also follows keyboard moves and setCurrentCell, so the preview keeps up with
    // more than mouse clicks.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) { StringGrid1Click(); });
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int, int) { Button1Click(); });
    Ok = false;
}

TfrmSurvDataFileSelectorView::TSelectorHook TfrmSurvDataFileSelectorView::SetSelectorHook(TSelectorHook aHook)
{
    // The former hook is returned so that a caller can put it back later.
    return std::exchange(SelectorHook(), std::move(aHook));
}

QString TfrmSurvDataFileSelectorView::NameOf(const QString &aPath) const
{
    if (!NamSect.isEmpty()) {
        // A file whose ini cannot be read gets an empty name instead of ending the whole listing.
        try {
            const TIniFile ini(aPath);
            return ini.ReadString(NamSect, NamKey, QString());
        } catch (...) {
            return QString();
        }
    }
    const QStringList lines = SelectorFileLines(aPath);
    return lines.isEmpty() ? QString() : lines.first();
}

QStringList TfrmSurvDataFileSelectorView::Description(const QString &aPath) const
{
    QStringList out;
    if (!OpSect.isEmpty()) {
        try {
            const TIniFile ini(aPath);
            // The keys must run from "0" without a gap: with 0, 1 and 3 present only two lines are
            // taken. At most 1000 lines are read.
            for (int i = 0; i <= 999; ++i) {
                QString line;
                if (!ini.TryReadString(OpSect, QString::number(i), line))
                    break;
                out << line;
            }
        } catch (...) {
            out.clear();
        }
        return out;
    }
    const QStringList lines = SelectorFileLines(aPath);
    // The marker must be the whole line. The lines "A", "%%", "x", "y", "%%" give "x" and "y";
    // without a closing marker the block runs to the end of the text read.
    const qsizetype start = lines.indexOf(QStringLiteral("%%"));
    if (start < 0)
        return out;
    for (qsizetype i = start + 1; i < lines.size() && lines.at(i) != QLatin1String("%%"); ++i)
        out << lines.at(i);
    return out;
}

void TfrmSurvDataFileSelectorView::FillFileList()
{
    // Folder and mask are simply joined, hence the trailing "/" that ProjDir needs.
    QStringList names = ListFilesByMask(ProjDir + Mask);
    names.removeAll(QStringLiteral("."));
    // A mask can match folders too; only entries that are plain files stay.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [this](const QString &aName) { return !QFileInfo(ProjDir + aName).isFile(); }),
                names.end());
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Three files give four rows; no files still give two, with row 1 blank.
    StringGrid1->SetRowCount(std::max<int>(2, int(names.size()) + 1));
    // Clears what an earlier listing left in row 1, which would otherwise pass for a file when the
    // folder has no match.
    for (int c = 0; c < StringGrid1->ColCount(); ++c)
        StringGrid1->SetCells(c, 1, QString());
    for (int i = 0; i < names.size(); ++i) {
        StringGrid1->SetCells(1, i + 1, names.at(i));
        StringGrid1->SetCells(2, i + 1, NameOf(ProjDir + names.at(i)));
    }
    StringGrid1->setCurrentCell(1, 1);
    // Called directly because setCurrentCell sends no signal when cell (1, 1) was already the
    // current one.
    StringGrid1Click();
}

bool TfrmSurvDataFileSelectorView::Execute()
{
    TranslateForm(this, QStringLiteral("TfrmSurvDataFileSelectorView"));
    Ok = false;
    FileName.clear();
    FillFileList();
    // The hook replaces the modal loop. If it returns without choosing a file, done is called here
    // so that FileName is cleared as after a cancel.
    if (const TSelectorHook &hook = SelectorHook()) {
        hook(*this);
        if (!Ok)
            done(QDialog::Rejected);
    } else {
        exec();
    }
    return Ok;
}

void TfrmSurvDataFileSelectorView::StringGrid1Click()
{
    Memo1->clear();
    const int row = StringGrid1->currentRow();
    // The current row is -1 when there is none, and row 0 holds no file; both give an empty
    // FileName, as does the blank row 1.
    FileName = row >= 1 ? StringGrid1->Cells(1, row) : QString();
    if (FileName.isEmpty())
        return;
    FileName = ProjDir + FileName;
    Memo1->hide();
    Memo1->setPlainText(Description(FileName).join(QLatin1Char('\n')));
    Memo1->show();
}

void TfrmSurvDataFileSelectorView::Button1Click()
{
    // Takes the path afresh from the grid, so that the result matches the current row; on a blank
    // row the dialog stays open.
    StringGrid1Click();
    if (FileName.isEmpty())
        return;
    Ok = true;
    done(QDialog::Accepted);
}

void TfrmSurvDataFileSelectorView::Button2Click()
{
    StringGrid1Click();
    if (FileName.isEmpty())
        return;
    const QString question =
        TranslateUserMsg(QStringLiteral("msgDeleteConfirm"), QStringLiteral("Czy na pewno chcesz usunąć plik %s ?"))
            .replace(QStringLiteral("%s"), QDir::toNativeSeparators(FileName));
    // Any answer other than Yes, closing the question included, keeps the file.
    if (VmMessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    if (!QFile::remove(FileName)) {
        VmMessageDlg(TranslateUserMsg(QStringLiteral("msgCannotDeleteFile"), QStringLiteral("Nie można usunąć pliku:")) +
                         QLatin1Char(' ') + QDir::toNativeSeparators(FileName),
                     TMsgDlgType::mtError, mbOK);
        return;
    }
    const int row = StringGrid1->currentRow();
    // The last remaining file row is blanked, not removed, which keeps the two-row minimum.
    // Otherwise the selection stays at the same index or moves to the new last row: deleting row 3
    // of rows 0 to 3 leaves three rows, and min(3, 2) selects row 2.
    if (StringGrid1->RowCount() > 2) {
        StringGrid1->removeRow(row);
        StringGrid1->setCurrentCell(std::min(row, StringGrid1->RowCount() - 1), 1);
    } else {
        for (int c = 0; c < StringGrid1->ColCount(); ++c)
            StringGrid1->SetCells(c, 1, QString());
    }
    Memo1->clear();
    // FileName still names the deleted file at this point and must be taken from the new current
    // row.
    StringGrid1Click();
}

void TfrmSurvDataFileSelectorView::Button3Click()
{
    done(QDialog::Rejected);
}

// Escape and the window's close button also end in done through QDialog::reject, so clearing
// FileName here covers every way out without a choice.
void TfrmSurvDataFileSelectorView::done(int aResult)
{
    if (!Ok)
        FileName.clear();
    QDialog::done(aResult);
}
