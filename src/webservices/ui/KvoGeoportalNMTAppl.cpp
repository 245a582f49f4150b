/*
 * Runs the user's side of a terrain-model download: Start creates the downloader with a callback
 * object, through which the downloader has sheets chosen, passes on downloaded ones and reports
 * the end. The choice window works on a list it only borrows; on acceptance it marks the ticked
 * sheets, and the callback then hands the list back to the downloader. An accepted choice is
 * followed by a notice with a button for the monitor command. That command is one setting shared
 * by the whole process, and it must be registered before a notice is built for its caption to
 * appear there.
 */
#include "KvoGeoportalNMTAppl.h"

#include "AsyncExec.h"
#include "CadClientMessages.h"
#include "DontWaitForTask.h"
#include "EsriAscReaderSetupIntf.h"
#include "MessageBus.h"
#include "common/CacheInfo.h"
#include "common/Lang.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/LangUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct TMonitorCommand
{
    QString Caption = QStringLiteral("Monitor działań w tle");
    std::function<void()> Execute;
};

TMonitorCommand &MonitorCommand()
{
    static TMonitorCommand command;
    return command;
}

} // namespace

// ---- the entry ---------------------------------------------------------------------------------

void TKvoGeoportalNMTAppl::SetMonitorCommand(const QString &aCaption, std::function<void()> aExecute)
{
    // An empty caption brings back the default text rather than keeping the previous one. The
    // notice frame reads the caption while it is being built, so a change reaches later notices,
    // not one already on screen.
    MonitorCommand().Caption = aCaption.isEmpty() ? QStringLiteral("Monitor działań w tle") : aCaption;
    MonitorCommand().Execute = std::move(aExecute);
}

QString TKvoGeoportalNMTAppl::MonitorCaption()
{
    return MonitorCommand().Caption;
}

void TKvoGeoportalNMTAppl::ExecuteMonitor()
{
    if (MonitorCommand().Execute)
        MonitorCommand().Execute();
}

int TKvoGeoportalNMTAppl::Start(const QString &aCadPrompt, TNMTDownloadProc aOnDownloadProc,
                                TNMTFinishProc aOnFinishProc)
{
    const QString prompt = aCadPrompt.isEmpty() ? QStringLiteral("Pobieranie NMT z Geoportalu") : aCadPrompt;
    auto callback =
        std::make_shared<TNumerycznyModelTerenuCallback>(prompt, std::move(aOnDownloadProc), std::move(aOnFinishProc));
    auto downloader = TNumerycznyModelTerenuKaruzela::Create(callback);
    const int result = downloader->Start();
    if (result != 0)
        CadClientMessageDlg(downloader->ErrorStr(), TMsgDlgType::mtError, mbOK | mbHelp, 0);
    return result;
}

// ---- the callback ------------------------------------------------------------------------------

TNumerycznyModelTerenuCallback::TNumerycznyModelTerenuCallback(const QString &aCadPrompt,
                                                               TNMTDownloadProc aOnDownloadProc,
                                                               TNMTFinishProc aOnFinishProc)
    : fCadPrompt(aCadPrompt), fOnDownloadProc(std::move(aOnDownloadProc)), fOnFinishProc(std::move(aOnFinishProc))
{
}

// Shows the choice modally, then returns the list to the downloader, after a cancel too. The
// window marks sheets only on acceptance, so a cancelled choice hands over a list to which it has
// added no marks.
void TNumerycznyModelTerenuCallback::ChooseSheets(TNumerycznyModelTerenuKaruzela &Sender,
                                                  std::unique_ptr<TNumeryczneModeleTerenu> aList)
{
    int result = QDialog::Rejected;
    {
        auto *window = new TfrmNumerycznyModelTerenuDownload2(nullptr);
        window->SetModelInfos(&Sender, aList.get());
        result = window->exec();
        // The window holds a raw pointer to the list, so it is destroyed before the list is moved
        // away below.
        delete window;
    }
    // Whatever the outcome: sheets not marked are not downloaded.
    const auto keep = Sender.shared_from_this(); // the downloader outlives a finish in the call
    Sender.SetUserNMTItems(std::move(aList));
    if (result == QDialog::Accepted) {
        auto *notice = new TfrmDontWaitForTask(nullptr);
        // The frame closes the window its owner belongs to, so the notice itself is passed as the
        // owner, and the buttons are swapped before the notice is shown.
        notice->ReplaceOKButtonBy(new TFrameKvoGeoportalNMTApplButton(notice));
        notice->ShowAsStart(fCadPrompt, 10000);
    }
}

void TNumerycznyModelTerenuCallback::SheetDownloaded(TNumerycznyModelTerenuKaruzela &Sender,
                                                     TNumerycznyModelTerenu &aSheet)
{
    if (fOnDownloadProc)
        fOnDownloadProc(Sender, &aSheet);
}

// An error outranks a cancellation, so a run with both shows just the error. Unreadable sheets are
// reported separately, after either message or after a normal end. The finish handler comes last
// and is called for failed and cancelled runs as well, so it must look at Sender to tell the
// outcomes apart.
void TNumerycznyModelTerenuCallback::Finished(TNumerycznyModelTerenuKaruzela &Sender)
{
    if (Sender.Error() != 0) {
        QString text = Sender.ErrorStr();
        if (text.isEmpty())
            text = QStringLiteral("Pobieranie zakończone błędem nr ") + QString::number(Sender.Error());
        CadClientMessageDlg(text, TMsgDlgType::mtError, mbOK, 0);
    } else if (Sender.Canceled()) {
        CadClientMessageDlg(QStringLiteral("Proces przerwany przez użytkownika."), TMsgDlgType::mtInformation, mbOK, 0);
    }
    // Sheets whose grid header could not be read are named, so the user knows which they are.
    if (!Sender.UnreadableSheets().isEmpty())
        CadClientMessageDlg(TranslateUserMsg(QStringLiteral("msgNMTSheetHeaderUnreadable"),
                                             QStringLiteral("Nie można odczytać nagłówka arkusza:")) +
                                QLatin1Char('\r') + Sender.UnreadableSheets().join(QLatin1Char('\r')),
                            TMsgDlgType::mtWarning, mbOK, 0);
    if (fOnFinishProc)
        fOnFinishProc(Sender);
}

// ---- the choice window -------------------------------------------------------------------------

TfrmNumerycznyModelTerenuDownload2::TfrmNumerycznyModelTerenuDownload2(QWidget *aParent) : QDialog(aParent)
{
    setObjectName(QStringLiteral("frmNumerycznyModelTerenuDownload2"));
    setWindowTitle(QStringLiteral("Numeryczny Model Terenu"));
    auto *layout = new QVBoxLayout(this);

    auto *panel1 = new QHBoxLayout;
    lblSaveTo = new QLabel(QStringLiteral("Zapisuj do"), this);
    lblSaveTo->setObjectName(QStringLiteral("lblSaveTo"));
    edtDirectory = new QLineEdit(this);
    edtDirectory->setObjectName(QStringLiteral("edtDirectory"));
    btnDirectory = new QToolButton(this);
    btnDirectory->setObjectName(QStringLiteral("btnDirectory"));
    btnDirectory->setText(QStringLiteral("..."));
    btnOK = new QPushButton(QStringLiteral("Pobierz"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    panel1->addWidget(lblSaveTo);
    panel1->addWidget(edtDirectory, 1);
    panel1->addWidget(btnDirectory);
    panel1->addWidget(btnOK);
    layout->addLayout(panel1);

    auto *pnlAll = new QHBoxLayout;
    chklstFiles = new QListWidget(this);
    chklstFiles->setObjectName(QStringLiteral("chklstFiles"));
    chklstFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    pnlAll->addWidget(chklstFiles, 1);
    pnlItem = new QWidget(this);
    pnlItem->setObjectName(QStringLiteral("pnlItem"));
    auto *grpItem = new QGridLayout(pnlItem);
    int row = 0;
    // The row counter is captured by reference, so each call moves on to the next grid row. The
    // eleven calls below fill rows 0 to 10, which leaves 11 for the button and puts the stretch in
    // row 12, keeping the details packed at the top.
    auto addRow = [&](const QString &aCaption, QWidget *aValue) {
        auto *caption = new QLabel(aCaption, pnlItem);
        grpItem->addWidget(caption, row, 0);
        grpItem->addWidget(aValue, row, 1);
        ++row;
    };
    auto valueLabel = [&](const char *aName) {
        auto *label = new QLabel(pnlItem);
        label->setObjectName(QString::fromLatin1(aName));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    lblGodlo = valueLabel("lblGodlo");
    lblFormat = valueLabel("lblFormat");
    lblCharPrzerstrz = valueLabel("lblCharPrzerstrz");
    lblBladWys = valueLabel("lblBladWys");
    lblWspPoz = valueLabel("lblWspPoz");
    lblWspPion = valueLabel("lblWspPion");
    chkCalyArkusz = new QCheckBox(pnlItem);
    chkCalyArkusz->setObjectName(QStringLiteral("chkCalyArkusz"));
    chkCalyArkusz->setEnabled(false);
    lblArchiw = valueLabel("lblArchiw");
    lblNrPracy = valueLabel("lblNrPracy");
    lblZrodlo = valueLabel("lblZrodlo");
    lblFileName = valueLabel("lblFileName");
    addRow(QStringLiteral("Godło"), lblGodlo);
    addRow(QStringLiteral("Format"), lblFormat);
    addRow(QStringLiteral("Przestrz"), lblCharPrzerstrz);
    addRow(QStringLiteral("Błąd średni wysokości"), lblBladWys);
    addRow(QStringLiteral("Układ współrzędnych poziomych"), lblWspPoz);
    addRow(QStringLiteral("Układ współrzędnych pionowych"), lblWspPion);
    addRow(QStringLiteral("Cały arkusz wypełniony treścią"), chkCalyArkusz);
    addRow(QStringLiteral("Moduł archiwizacji"), lblArchiw);
    addRow(QStringLiteral("Numer zgłoszenia pracy"), lblNrPracy);
    addRow(QStringLiteral("Źródło danych"), lblZrodlo);
    addRow(QStringLiteral("Plik"), lblFileName);
    btnDownloadAgain = new QPushButton(QStringLiteral("Pobierz ponownie"), pnlItem);
    btnDownloadAgain->setObjectName(QStringLiteral("btnDownloadAgain"));
    grpItem->addWidget(btnDownloadAgain, row, 1, Qt::AlignLeft);
    grpItem->setRowStretch(row + 1, 1);
    pnlAll->addWidget(pnlItem, 2);
    layout->addLayout(pnlAll, 1);
    resize(720, 380);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(chklstFiles, &QListWidget::itemSelectionChanged, this, &TfrmNumerycznyModelTerenuDownload2::chklstFilesClick);
    // Ticking a box need not change the selection, so itemChanged is connected as well; without it
    // the OK button would miss a tick on the row already selected.
    connect(chklstFiles, &QListWidget::itemChanged, this, &TfrmNumerycznyModelTerenuDownload2::chklstFilesClick);
    connect(btnDownloadAgain, &QPushButton::clicked, this, &TfrmNumerycznyModelTerenuDownload2::btnDownloadAgainClick);
    connect(btnDirectory, &QToolButton::clicked, this, [this] {
        TFolderDialogEx dialog(this, windowTitle(), lblSaveTo->text());
        if (!edtDirectory->text().isEmpty())
            dialog.setDirectory(edtDirectory->text());
        if (!dialog.Execute())
            return;
        edtDirectory->setText(QDir::toNativeSeparators(dialog.FileName()));
        // setText does not emit editingFinished, so the refresh is called by hand; the state of
        // the download-again button depends on the folder.
        edtDirectoryAfterDialog();
    });
    connect(edtDirectory, &QLineEdit::editingFinished, this, &TfrmNumerycznyModelTerenuDownload2::ShowDetails);
}

// Both pointers are borrowed and must stay valid while the window uses them. Call this before the
// window is shown, because showEvent builds the rows from the list; returning this allows
// chaining.
TfrmNumerycznyModelTerenuDownload2 *TfrmNumerycznyModelTerenuDownload2::SetModelInfos(
    TNumerycznyModelTerenuKaruzela *Sender, TNumeryczneModeleTerenu *aList)
{
    fNMTMain = Sender;
    fList = aList;
    fFreeList = false;
    return this;
}

void TfrmNumerycznyModelTerenuDownload2::showEvent(QShowEvent *aEvent)
{
    TranslateForm(this, QStringLiteral("TfrmNumerycznyModelTerenuDownload2"));
    edtDirectory->setText(NMTTargetFolder());
    if (fList) {
        // Filling would otherwise raise itemChanged and run chklstFilesClick on a half-built list.
        // The blocker ends with this block, and the explicit call after it updates the button and
        // the details once.
        const QSignalBlocker blocker(chklstFiles);
        chklstFiles->clear();
        const QLocale locale;
        // Rows are added in list order, so row i stands for sheet i. SelectedSheet and done() rely
        // on this: sorting or filtering the rows would make them pick the wrong sheets.
        for (const auto &sheet : *fList) {
            auto *item = new QListWidgetItem(
                QStringLiteral("Aktualność ") + locale.toString(sheet->Aktualnosc(), QLocale::ShortFormat), chklstFiles);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        // The first sheet starts ticked and selected, so the window can be accepted at once. With
        // an empty list, chklstFilesClick disables OK and hides the details.
        if (chklstFiles->count() > 0) {
            chklstFiles->item(0)->setCheckState(Qt::Checked);
            chklstFiles->setCurrentRow(0);
            chklstFiles->item(0)->setSelected(true);
        }
    }
    chklstFilesClick();
    QDialog::showEvent(aEvent);
}

TNumerycznyModelTerenu *TfrmNumerycznyModelTerenuDownload2::SelectedSheet() const
{
    if (!fList)
        return nullptr;
    for (int i = 0; i < chklstFiles->count(); ++i)
        if (chklstFiles->item(i)->isSelected() && i < static_cast<int>(fList->size()))
            return (*fList)[static_cast<std::size_t>(i)].get();
    return nullptr;
}

QString TfrmNumerycznyModelTerenuDownload2::FolderFile(const TNumerycznyModelTerenu &aSheet) const
{
    QString folder = QDir::fromNativeSeparators(edtDirectory->text().trimmed());
    // Trailing slashes are cut so that the join adds exactly one: "D:/nmt//" with the file name
    // "a.asc" gives "D:/nmt/a.asc".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QLatin1Char('/') + aSheet.URLFileName();
}

void TfrmNumerycznyModelTerenuDownload2::chklstFilesClick()
{
    bool anyTicked = false;
    for (int i = 0; i < chklstFiles->count(); ++i)
        anyTicked = anyTicked || chklstFiles->item(i)->checkState() == Qt::Checked;
    btnOK->setEnabled(anyTicked);
    ShowDetails();
}

void TfrmNumerycznyModelTerenuDownload2::edtDirectoryAfterDialog()
{
    ShowDetails();
}

void TfrmNumerycznyModelTerenuDownload2::ShowDetails()
{
    TNumerycznyModelTerenu *sheet = SelectedSheet();
    pnlItem->setVisible(sheet != nullptr);
    if (!sheet)
        return;
    lblGodlo->setText(sheet->Godlo());
    lblFormat->setText(sheet->Format());
    lblCharPrzerstrz->setText(sheet->CharakterystykaPrzestrzenna());
    lblBladWys->setText(sheet->BladSredniWysokosci());
    lblWspPoz->setText(sheet->UkladWspolrzednychPoziomych());
    lblWspPion->setText(sheet->UkladWspolrzednychPionowych());
    lblArchiw->setText(sheet->ModulArchiwizacji());
    lblNrPracy->setText(sheet->NumerZgloszeniaPracy());
    lblZrodlo->setText(sheet->ZrDanych());
    chkCalyArkusz->setChecked(sheet->CalyArkuszWypelnionyTrescia());
    lblFileName->setText(sheet->URLFileName());
    const int row = chklstFiles->currentRow();
    const bool ticked = row >= 0 && chklstFiles->item(row)->checkState() == Qt::Checked;
    // The button needs a ticked row and an existing copy, in the chosen folder or in the cache. A
    // ticked sheet that is cached but absent from the folder enables it; unticking that sheet
    // disables it although the copy remains.
    btnDownloadAgain->setEnabled(ticked && (QFileInfo(FolderFile(*sheet)).isFile() || sheet->IsInCache()));
}

// Removes the existing copies and starts no download itself: the file in the folder goes first,
// then the cache entry. The tick is left alone, so accepting the window still marks the sheet.
// ShowDetails then checks both places again and disables the button if no copy is left.
void TfrmNumerycznyModelTerenuDownload2::btnDownloadAgainClick()
{
    if (TNumerycznyModelTerenu *sheet = SelectedSheet()) {
        const QString file = FolderFile(*sheet);
        if (QFileInfo(file).isFile())
            QFile::remove(file);
        try {
            sheet->ResetCache();
        } catch (const std::exception &) {
            // a missing entry is no error here
        }
    }
    ShowDetails();
}

// OK, cancel and closing the dialog all end here, which makes it the one place to save the choice.
// Acceptance alone stores the folder and marks sheets: with rows 0 and 2 of three ticked, sheets 0
// and 2 get CheckForDownload. The base call comes last, so the marks are in place when exec()
// returns to ChooseSheets.
void TfrmNumerycznyModelTerenuDownload2::done(int aResult)
{
    if (aResult == QDialog::Accepted && fList) {
        SetNMTTargetFolder(QDir::fromNativeSeparators(edtDirectory->text().trimmed()));
        for (int i = 0; i < chklstFiles->count() && i < static_cast<int>(fList->size()); ++i)
            if (chklstFiles->item(i)->checkState() == Qt::Checked)
                (*fList)[static_cast<std::size_t>(i)]->CheckForDownload();
    }
    QDialog::done(aResult);
}

// ---- the notice's frame ------------------------------------------------------------------------

TFrameKvoGeoportalNMTApplButton::TFrameKvoGeoportalNMTApplButton(QWidget *aOwner)
    : QFrame(aOwner), fMainForm(aOwner ? aOwner->window() : nullptr)
{
    // fMainForm is the owner's top-level window as it was at construction, so the owner must
    // already sit in the window that the buttons are to close. Without an owner it is null and the
    // buttons close nothing.
    setObjectName(QStringLiteral("FrameKvoGeoportalNMTApplButton"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Button1 = new QPushButton(TKvoGeoportalNMTAppl::MonitorCaption(), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setIcon(style()->standardIcon(QStyle::SP_DialogIgnoreButton));
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    layout->addStretch(1);
    layout->addWidget(Button1);
    layout->addWidget(ButtonOK);
    layout->addStretch(1);
    connect(Button1, &QPushButton::clicked, this, &TFrameKvoGeoportalNMTApplButton::Button1Click);
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        if (auto *dialog = qobject_cast<QDialog *>(fMainForm))
            dialog->done(QDialog::Accepted);
    });
    fSubscribers = new TMessageBusSubscribers(this);
    // A message may arrive when the window is already gone; the QPointer then reads null and
    // nothing is touched. A living window is only hidden here, not finished through done().
    QPointer<QWidget> owner(fMainForm);
    fSubscribers->Subscribe<IEsriAscReaderSetup *>(EsriAscReaderSetupTopic, [owner](IEsriAscReaderSetup *const &) {
        if (owner)
            owner->hide();
    });
}

void TFrameKvoGeoportalNMTApplButton::Button1Click()
{
    // The notice is finished first, so the monitor command starts after it has been dismissed.
    // ExecuteMonitor is static and uses no member of this frame.
    if (auto *dialog = qobject_cast<QDialog *>(fMainForm))
        dialog->done(QDialog::Accepted);
    TKvoGeoportalNMTAppl::ExecuteMonitor();
}
