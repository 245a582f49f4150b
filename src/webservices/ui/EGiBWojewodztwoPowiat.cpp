/*
 * Runs the county cadastral download from the user's side: one dialog class serves as the county
 * picker and, in its other mode, as the list of maps a county offers, and a result object carries
 * the choices between them. MainFormEntry shows the picker, hands the result object to the loader,
 * and then shows a start notice if files are to come. ChooseTypes opens the map list and
 * FilesArrived handles the delivered files, both on that same result object. The last used folder,
 * the dialog runner and the notice hooks are statics shared by all windows of the process.
 */
#include "EGiBWojewodztwoPowiat.h"

#include "CadClientMessages.h"
#include "DontWaitForTask.h"
#include "FramePickWojewodztwoPowiat.h"
#include "LangUi.h"
#include "ShellExecute.h"
#include "TerytCode.h"
#include "XdgFolders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The runner lives in a function-local static, so it is built on first use and stays empty until
// SetDialogRunner fills it. Run takes an empty one as the sign to open the window modally.
TfrmEGiBWojewodztwoPowiat::TDialogRunner &DialogRunner()
{
    static TfrmEGiBWojewodztwoPowiat::TDialogRunner runner;
    return runner;
}

// Each hook is tested on its own where it is used, so a caller may set one and leave the others to
// the default behaviour.
TfrmEGiBWojewodztwoPowiat::TNoticeHooks &Hooks()
{
    static TfrmEGiBWojewodztwoPowiat::TNoticeHooks hooks;
    return hooks;
}

// Returns false only when the notice ends with Rejected; any other result counts as consent to
// draw. With aAskToDraw the OK button gives way to a No/Yes pair, whose clicks end the notice with
// Rejected or Accepted and so become the return value.
bool DefaultShowFinished(const QString &aTaskName, bool aAskToDraw)
{
    auto *notice = new TfrmDontWaitForTask();
    if (aAskToDraw) {
        auto *frame = new QWidget();
        auto *layout = new QHBoxLayout(frame);
        layout->addWidget(new QLabel(QStringLiteral("Czy kontynuować z kreśleniem ?"), frame), 1);
        auto *no = new QPushButton(QStringLiteral("&Nie"), frame);
        auto *yes = new QPushButton(QStringLiteral("&Tak"), frame);
        yes->setDefault(true);
        layout->addWidget(no);
        layout->addWidget(yes);
        QObject::connect(no, &QPushButton::clicked, notice, [notice] { notice->done(QDialog::Rejected); });
        QObject::connect(yes, &QPushButton::clicked, notice, [notice] { notice->done(QDialog::Accepted); });
        // The replacement has to be in place before ShowAsFinished below, whose result is the
        // answer.
        notice->ReplaceOKButtonBy(frame);
    }
    return notice->ShowAsFinished(aTaskName) != QDialog::Rejected;
}

void DefaultOpenFolder(const QString &aFolder)
{
    // The folder may be relative, as typed by the user, so it is made absolute against the current
    // directory before it goes to the shell.
    PlatformShellExecute(QDir(aFolder).absolutePath(), QString(), QString(), 1);
}

} // namespace

// ---- the result object --------------------------------------------------------------------------

TEwidencjaGruntowBudynkowResult::TEwidencjaGruntowBudynkowResult(TOnCountyFileArrive aOnFileArrive,
                                                                 const QString &aTaskName)
    : fOnFileArrive(std::move(aOnFileArrive)), fTaskName(aTaskName)
{
}

TEwidencjaGruntowBudynkowResult::~TEwidencjaGruntowBudynkowResult() = default;

// Takes the county chosen in the picker. The province name is not kept; the code and the county
// name are.
void TEwidencjaGruntowBudynkowResult::SetPowiat(const QString &aTeryt, const QString &aWojewodztwo,
                                                const QString &aPowiat)
{
    Q_UNUSED(aWojewodztwo);
    fTeryt = aTeryt;
    fPowiat = aPowiat;
    // Until the maps are chosen the folder field carries the county's name for the window.
    fDirectory = aPowiat;
}

// fDirectory works in both directions here: it goes in as the county name for the window's label
// and comes back as the target folder. aTypes goes in as the offered titles and comes back as the
// ticked ones, or empty when the window is cancelled.
void TEwidencjaGruntowBudynkowResult::ChooseTypes(QStringList &aTypes)
{
    if (TfrmEGiBWojewodztwoPowiat::ShowTypes(aTypes, fDirectory, fDrawCad) != QDialog::Accepted)
        aTypes.clear();
}

// Moves the files, reports errors, opens the folder, settles whether to draw, and last passes the
// files to draw to the callback. The order matters: a "no" in the finished notice empties fDrawCad
// before the final loop reads it.
void TEwidencjaGruntowBudynkowResult::FilesArrived(const QStringList &aFiles)
{
    const TCountyFilesOutcome outcome = MoveCountyFiles(aFiles, fDirectory, fPowiat, fDrawCad);
    // Errors do not end the method: a delivery can have failed in part, and whatever arrived is
    // still handled below.
    if (!outcome.Errors.isEmpty())
        CadClientMessageDlg(QStringLiteral("Podczas pobierania natrafiono na błędy:") + QStringLiteral("\r\n") +
                                outcome.Errors.join(QStringLiteral("\r\n")),
                            TMsgDlgType::mtError, mbOK, 0);
    if (outcome.Arrived) {
        const auto &hooks = TfrmEGiBWojewodztwoPowiat::NoticeHooks();
        (hooks.OpenFolder ? hooks.OpenFolder : DefaultOpenFolder)(fDirectory);
        // Null when no start notice was ever registered; then no finished notice is shown and
        // fDrawCad stays as it is.
        const TFormData *start = fDontWaitForTask.get();
        // A start notice still open turns itself into the finished notice.
        const bool startVisible =
            start && (hooks.IsStartVisible ? hooks.IsStartVisible(start->FormHandle())
                                           : TfrmDontWaitForTask::IsStartFormVisible(start->FormHandle()));
        if (start && !startVisible) {
            // The drawing question is asked only when something is marked for drawing. Otherwise
            // the answer has no effect, because the list it would clear is already empty.
            const bool draw = (hooks.ShowFinished ? hooks.ShowFinished : DefaultShowFinished)(fTaskName, !fDrawCad.isEmpty());
            if (!draw)
                fDrawCad.clear();
        }
    }
    if (!fOnFileArrive)
        return;
    // Only entries with text before the first "=" are reported: "Budynki=C:/mapy/b.dxf" gives
    // "Budynki" and "C:/mapy/b.dxf", while a bare "Budynki" (eq is -1) or "=b.dxf" (eq is 0) is
    // skipped. Later "=" signs stay in the second part.
    for (const QString &entry : fDrawCad) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq > 0)
            fOnFileArrive(entry.left(eq), entry.mid(eq + 1));
    }
}

// ---- the window ---------------------------------------------------------------------------------

TfrmEGiBWojewodztwoPowiat::TfrmEGiBWojewodztwoPowiat(bool aCountyMode, QWidget *aParent)
    : QDialog(aParent), fCountyMode(aCountyMode)
{
    setObjectName(QStringLiteral("frmEGiBWojewodztwoPowiat"));
    setWindowTitle(QStringLiteral("Ewidencja Gruntów i Budynków"));
    auto *layout = new QVBoxLayout(this);

    // The map panel is built in both modes and merely hidden in county mode, so its members, such
    // as edtDirectory, can be used without asking for the mode.
    pnlSecond = new QWidget(this);
    pnlSecond->setObjectName(QStringLiteral("pnlSecond"));
    auto *second = new QVBoxLayout(pnlSecond);
    LabelSaveToFolder = new QLabel(QStringLiteral("Pobrane mapy zapisz do folderu:"), pnlSecond);
    LabelSaveToFolder->setObjectName(QStringLiteral("LabelSaveToFolder"));
    auto *folderRow = new QHBoxLayout();
    edtDirectory = new QLineEdit(pnlSecond);
    edtDirectory->setObjectName(QStringLiteral("edtDirectory"));
    ButtonBrowse = new QToolButton(pnlSecond);
    ButtonBrowse->setText(QStringLiteral("..."));
    folderRow->addWidget(edtDirectory, 1);
    folderRow->addWidget(ButtonBrowse);
    LabelPowiatServe = new QLabel(QStringLiteral("Powiat %s oferuje:"), pnlSecond);
    LabelPowiatServe->setObjectName(QStringLiteral("LabelPowiatServe"));
    auto *heads = new QHBoxLayout();
    LabelMap = new QLabel(QStringLiteral("Mapa"), pnlSecond);
    LabelMap->setObjectName(QStringLiteral("LabelMap"));
    LabelDownload = new QLabel(QStringLiteral("Pobierz"), pnlSecond);
    LabelDownload->setObjectName(QStringLiteral("LabelDownload"));
    LabelDraw = new QLabel(QStringLiteral("Rysuj"), pnlSecond);
    LabelDraw->setObjectName(QStringLiteral("LabelDraw"));
    LabelMap->setFixedWidth(159);
    LabelDownload->setFixedWidth(44);
    heads->addWidget(LabelMap);
    heads->addWidget(LabelDownload);
    heads->addWidget(LabelDraw, 1);
    scrlbxMaps = new QScrollArea(pnlSecond);
    scrlbxMaps->setObjectName(QStringLiteral("scrlbxMaps"));
    scrlbxMaps->setWidgetResizable(true);
    fMapsPanel = new QWidget(scrlbxMaps);
    scrlbxMaps->setWidget(fMapsPanel);
    second->addWidget(LabelSaveToFolder);
    second->addLayout(folderRow);
    second->addWidget(LabelPowiatServe);
    second->addLayout(heads);
    second->addWidget(scrlbxMaps, 1);
    layout->addWidget(pnlSecond, 1);

    // The picker exists only in county mode, so other methods must test fCountyMode or the pointer
    // before using it. Position 0 puts it above the hidden map panel.
    if (fCountyMode) {
        frmPickWojewodztwoPowiat = new TfrmPickWojewodztwoPowiat(this);
        layout->insertWidget(0, frmPickWojewodztwoPowiat, 1);
        pnlSecond->hide();
        resize(420, 155);
        connect(frmPickWojewodztwoPowiat->ComboBoxPowiat, &QComboBox::currentTextChanged, this, [this] { UpdateOkButton(); });
    } else {
        resize(420, 250);
    }

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    auto *bottom = new QHBoxLayout(PanelBottom);
    bottom->addStretch(1);
    ButtonOK = new QPushButton(QStringLiteral("OK"), PanelBottom);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Anuluj"), PanelBottom);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    bottom->addWidget(ButtonOK);
    bottom->addWidget(ButtonCancel);
    layout->addWidget(PanelBottom);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonBrowse, &QToolButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, LabelSaveToFolder->text(), edtDirectory->text());
        // A cancelled folder dialog returns an empty text, which must not wipe the folder already
        // entered.
        if (!folder.isEmpty())
            edtDirectory->setText(QDir::toNativeSeparators(folder));
    });
    // Sets the starting state: in map mode fMaps is still empty, so OK stays disabled until
    // SetMaps has added rows.
    UpdateOkButton();
}

TfrmEGiBWojewodztwoPowiat::~TfrmEGiBWojewodztwoPowiat() = default;

// Returned by reference, because showEvent, done and ShowTypes all write through it. It lasts as
// long as the process and is not stored anywhere else here.
QString &TfrmEGiBWojewodztwoPowiat::LastFolder()
{
    static QString folder;
    return folder;
}

void TfrmEGiBWojewodztwoPowiat::SetDialogRunner(TDialogRunner aRunner)
{
    DialogRunner() = std::move(aRunner);
}

void TfrmEGiBWojewodztwoPowiat::SetNoticeHooks(const TNoticeHooks &aHooks)
{
    Hooks() = aHooks;
}

const TfrmEGiBWojewodztwoPowiat::TNoticeHooks &TfrmEGiBWojewodztwoPowiat::NoticeHooks()
{
    return Hooks();
}

// Builds one row per title, ticked for download and not for drawing. It is meant to run once per
// window, since it installs a new layout on fMapsPanel and a widget holds only one.
void TfrmEGiBWojewodztwoPowiat::SetMaps(const QStringList &aTitles)
{
    fMaps.clear();
    auto *grid = new QVBoxLayout(fMapsPanel);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(1);
    fMaps.reserve(size_t(aTitles.size()));
    for (const QString &title : aTitles) {
        fMaps.push_back({title, true, false, nullptr, nullptr});
        const size_t index = fMaps.size() - 1;
        auto *row = new QWidget(fMapsPanel);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(title, row);
        label->setFixedWidth(140);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(false);
        auto *download = new QCheckBox(row);
        download->setChecked(true);
        auto *draw = new QCheckBox(row);
        rowLayout->addWidget(label);
        rowLayout->addSpacing(19);
        rowLayout->addWidget(download);
        rowLayout->addSpacing(25);
        rowLayout->addWidget(draw);
        rowLayout->addStretch(1);
        grid->addWidget(row);
        fMaps[index].DownloadBox = download;
        fMaps[index].DrawBox = draw;
        // The handlers capture the row's index, not a pointer to the item, so they do not depend
        // on where the vector keeps its elements. They are connected after setChecked, so the
        // initial tick does not fire them; the item already starts with the matching value.
        connect(download, &QCheckBox::toggled, this, [this, index](bool aOn) {
            fMaps[index].Download = aOn;
            UpdateOkButton();
        });
        connect(draw, &QCheckBox::toggled, this, [this, index](bool aOn) { fMaps[index].Show = aOn; });
    }
    grid->addStretch(1);
    UpdateOkButton();
}

// County mode needs a chosen county, map mode at least one map ticked for download; a tick for
// drawing alone does not enable OK.
void TfrmEGiBWojewodztwoPowiat::UpdateOkButton()
{
    // The county combo box is connected before the constructor creates ButtonOK, so a call without
    // a button has to be harmless.
    if (!ButtonOK)
        return;
    if (fCountyMode) {
        ButtonOK->setEnabled(frmPickWojewodztwoPowiat && !frmPickWojewodztwoPowiat->ComboBoxPowiat->currentText().isEmpty());
        return;
    }
    bool any = false;
    for (const TMapItem &item : fMaps)
        any = any || item.Download;
    ButtonOK->setEnabled(any);
}

void TfrmEGiBWojewodztwoPowiat::showEvent(QShowEvent *aEvent)
{
    QDialog::showEvent(aEvent);
    if (LastFolder().isEmpty())
        LastFolder() = GetSpecialFolder(CSIDL_PERSONAL);
    // A folder already in the field is kept, so showing the window again does not undo the user's
    // entry.
    if (edtDirectory->text().isEmpty())
        edtDirectory->setText(LastFolder());
    TranslateForm(this, QStringLiteral("frmEGiBWojewodztwoPowiat"));
    UpdateOkButton();
}

// Accept and reject both end here, so the folder is remembered even when the map list is
// cancelled. A field left empty is remembered too, and the next window then falls back to the
// documents folder.
void TfrmEGiBWojewodztwoPowiat::done(int aResult)
{
    if (!fCountyMode)
        LastFolder() = edtDirectory->text();
    QDialog::done(aResult);
}

// A runner set through SetDialogRunner replaces the modal loop and decides the result itself; it
// gets the fully built window and can fill it in first.
int TfrmEGiBWojewodztwoPowiat::Run()
{
    if (DialogRunner())
        return DialogRunner()(*this);
    return exec();
}

// aData is changed only on acceptance; on cancel it keeps what it had.
int TfrmEGiBWojewodztwoPowiat::ShowPowiatTeryt(IEwidencjaGruntowBudynkow &aData)
{
    TfrmEGiBWojewodztwoPowiat form(true);
    const int result = form.Run();
    if (result == QDialog::Accepted) {
        TfrmPickWojewodztwoPowiat &frame = *form.frmPickWojewodztwoPowiat;
        const QString path = frame.GetValue();
        aData.SetPowiat(frame.TerytCode().GetTeryt(path), frame.ComboBoxWojewodztwo->currentText(),
                        frame.ComboBoxPowiat->currentText());
    }
    return result;
}

// All three parameters are both read or cleared and refilled: aTypes brings the offered titles and
// aDirectory the county name. After a cancel all three are empty.
int TfrmEGiBWojewodztwoPowiat::ShowTypes(QStringList &aTypes, QString &aDirectory, QStringList &aDrawCad)
{
    TfrmEGiBWojewodztwoPowiat form(false);
    form.LabelPowiatServe->setText(QStringLiteral("Powiat %1 oferuje:").arg(aDirectory));
    // The folder is filled in before Run, because a substituted runner need not show the window
    // and showEvent would then not do it.
    if (LastFolder().isEmpty())
        LastFolder() = GetSpecialFolder(CSIDL_PERSONAL);
    form.edtDirectory->setText(LastFolder());
    form.SetMaps(aTypes);
    // Cleared only after the titles and the county name have gone into the window.
    aTypes.clear();
    aDrawCad.clear();
    aDirectory.clear();
    const int result = form.Run();
    if (result == QDialog::Accepted) {
        aDirectory = QDir::fromNativeSeparators(form.edtDirectory->text());
        // Drawing requires downloading. With A ticked for download, B for both and C for drawing
        // only, aTypes becomes A, B and aDrawCad becomes B.
        for (const TMapItem &item : form.Maps()) {
            if (!item.Download)
                continue;
            aTypes << item.MapName;
            if (item.Show)
                aDrawCad << item.MapName;
        }
    }
    return result;
}

// Appends a name and code pair for each commune of the chosen county, without clearing aLista
// first. In map mode there is no picker and the list is left untouched.
void TfrmEGiBWojewodztwoPowiat::ListaGminWithTeryt(std::vector<std::pair<QString, QString>> &aLista)
{
    if (!frmPickWojewodztwoPowiat)
        return;
    TfrmPickWojewodztwoPowiat &frame = *frmPickWojewodztwoPowiat;
    QStringList communes;
    frame.TerytCode().GetNames(frame.GetValue(), communes);
    for (const QString &commune : communes)
        aLista.emplace_back(commune, frame.TerytCode().GetTeryt(frame.GetValue(commune)));
}

void TfrmEGiBWojewodztwoPowiat::MainFormEntry(const TOnCountyFileArrive &aOnFileArrive, const QString &aMenuCaption)
{
    QString taskName = aMenuCaption;
    // Menu captions mark their shortcut key with "&", so "&Pobierz mapy" becomes the task name
    // "Pobierz mapy".
    taskName.remove(QLatin1Char('&'));
    // Shared ownership lets the loader hold the result object after this method has returned.
    auto data = std::make_shared<TEwidencjaGruntowBudynkowResult>(aOnFileArrive, taskName);
    if (ShowPowiatTeryt(*data) != QDialog::Accepted)
        return;
    TEwidencjaGruntowBudynkow::Load(data);
    // With nothing to download there is nothing to wait for, so no start notice appears.
    if (data->GetCountFilesToDownload() <= 0)
        return;
    const auto &hooks = NoticeHooks();
    // The hook both shows the notice and returns its handle, so here the result learns of the
    // notice only after it has been shown.
    if (hooks.ShowStart) {
        data->SetDontWaitForTask(std::make_unique<TFormData>(hooks.ShowStart(taskName, 10000)));
        return;
    }
    // The result knows the notice before it shows: the download may end while it is open.
    auto *notice = new TfrmDontWaitForTask();
    data->SetDontWaitForTask(std::make_unique<TFormData>(notice->Handle()));
    notice->ShowAsStart(taskName, 10000);
}
