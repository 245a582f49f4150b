/*
 * Shows a text report in a window from which it can be saved, opened in the desktop's editor or
 * copied as plain text. ShowTextReport creates the window and fills it through SetReportText; the
 * buttons then read the text back from the editor, so changes typed there go along. Both file
 * paths end in WriteReportFile, which reports failure by an exception that the click handlers turn
 * into a message. FreeOnClose decides who deletes the window: the window itself through done, or
 * the caller.
 */
#include "TxtReport.h"

#include "Clipboard.h"
#include "FileDialogs.h"
#include "Lang.h"
#include "LangUi.h"
#include "RvxUtils.h"
#include "StdDialogs.h"
#include "SysErrors.h"
#include "TempFiles.h"
#include "WaitClock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// The destructor of any report window sets this to null, so check it before each use.
TtxtreportF *txtreportF = nullptr;

namespace {

// One handler for the whole program, returned by reference so that SetOpenFileHandler can replace
// it. While it is empty, OpenWithDesktop uses ShellExecuteFile.
TtxtreportF::TOpenFileEvent &OpenFileHandler()
{
    static TtxtreportF::TOpenFileEvent handler;
    return handler;
}

void OpenWithDesktop(const QString &aFile, const QString &aFolder)
{
    if (const auto &handler = OpenFileHandler())
        handler(aFile, aFolder);
    else
        ShellExecuteFile(aFile, QString(), aFolder, 1);
}

// Reports come with carriage returns between their lines; the editor wants line feeds.
QString ReportLines(const QString &aText)
{
    QString text = aText;
    // The pairs have to go first. "a\r\nb" becomes "a\nb"; replacing single carriage returns first
    // would give "a\n\nb", a blank line between the two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// A text file written whole beside the target and renamed over it; a target that is not a
// regular file is refused.
void WriteReportFile(const QString &aFileName, const QString &aText)
{
    const QFileInfo info(aFileName);
    if (info.exists() && !info.isFile())
        throw Exception(TranslateUserMsg(QStringLiteral("msgCliCannotWrite"), QStringLiteral("Nie można zapisać pliku \"%1\": %2"))
                            .arg(aFileName, TranslateUserMsg(QStringLiteral("msgReportNotAFile"), QStringLiteral("to nie jest zwykły plik"))));
    const QByteArray bytes = aText.toUtf8();
    QSaveFile file(aFileName);
    // The size is compared in UTF-8 bytes, not characters. Only commit() puts the new content in
    // place of the target, so a failed open or write leaves an existing file with its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(TranslateUserMsg(QStringLiteral("msgCliCannotWrite"), QStringLiteral("Nie można zapisać pliku \"%1\": %2"))
                            .arg(aFileName, file.errorString()));
}

} // namespace

TtxtreportF::TtxtreportF(QWidget *aOwner) : QDialog(aOwner)
{
    setObjectName(QStringLiteral("txtreportF"));
    setWindowTitle(QStringLiteral("Raport"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    resize(640, 420);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    Memo1->setFont(font);
    QPalette palette = Memo1->palette();
    // Background and text colour are taken as a pair from the tooltip colours, so they keep
    // matching under dark colour schemes; changing just one could make the report unreadable.
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    Memo1->setPalette(palette);
    Memo1->installEventFilter(this);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    Panel1->installEventFilter(this);

    pnlButtons = new QWidget(Panel1);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto *buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->setSpacing(2);
    const auto speedButton = [this, buttons](const char *aName, const QString &aHint, QStyle::StandardPixmap aIcon,
                                             const QString &aTheme) {
        auto *button = new QToolButton(pnlButtons);
        button->setObjectName(QString::fromLatin1(aName));
        button->setAutoRaise(true);
        button->setToolTip(aHint);
        // The style's standard icon is the fallback for desktops whose icon theme lacks the name.
        button->setIcon(QIcon::fromTheme(aTheme, style()->standardIcon(aIcon)));
        button->setFixedSize(32, 32);
        buttons->addWidget(button);
        return button;
    };
    BtnSave = speedButton("BtnSave", QStringLiteral("Zapisz..."), QStyle::SP_DialogSaveButton, QStringLiteral("document-save"));
    BtnEdit = speedButton("BtnEdit", QStringLiteral("Otwiera systemowy edytor tekstowy..."), QStyle::SP_FileDialogDetailedView,
                          QStringLiteral("accessories-text-editor"));
    ButtonCopyToClipboard = speedButton("ButtonCopyToClipboard", QStringLiteral("Zapisz do schowka"),
                                        QStyle::SP_FileDialogContentsView, QStringLiteral("edit-copy"));
    // Panel1 has no layout, so its children are placed by hand. The width is taken after the
    // buttons were added: three of 32, two gaps of 2 and two margins of 4 make 108.
    pnlButtons->setGeometry(0, 0, pnlButtons->sizeHint().width(), 41);

    BtnOK = new QPushButton(QStringLiteral("OK"), Panel1);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setToolTip(QStringLiteral("Zamyka to okno"));
    BtnOK->setDefault(true);
    BtnOK->setAutoDefault(true);
    BtnOK->resize(std::max(75, BtnOK->sizeHint().width()), 25);
    // Only the vertical position is final, (41 - 25) / 2 = 8; FormResize sets the horizontal one.
    BtnOK->move(0, (41 - 25) / 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Memo1, 1);
    layout->addWidget(Panel1);

    connect(BtnOK, &QPushButton::clicked, this, &TtxtreportF::BtnOKClick);
    connect(BtnSave, &QToolButton::clicked, this, &TtxtreportF::BtnSaveClick);
    connect(BtnEdit, &QToolButton::clicked, this, &TtxtreportF::BtnEditClick);
    connect(ButtonCopyToClipboard, &QToolButton::clicked, this, &TtxtreportF::ButtonCopyToClipboardClick);
    FreeOnClose = true;
}

TtxtreportF::~TtxtreportF()
{
    // The shared window is gone whichever report window goes.
    txtreportF = nullptr;
}

TtxtreportF::TOpenFileEvent TtxtreportF::SetOpenFileHandler(TOpenFileEvent aHandler)
{
    // The previous handler is returned so that a caller can put it back later.
    TOpenFileEvent previous = std::move(OpenFileHandler());
    OpenFileHandler() = std::move(aHandler);
    return previous;
}

void TtxtreportF::SetReportText(const QString &aText)
{
    Memo1->setPlainText(ReportLines(aText));
}

QString TtxtreportF::ReportText() const
{
    return Memo1->toPlainText();
}

void TtxtreportF::showEvent(QShowEvent *aEvent)
{
    TranslateForm(this, QStringLiteral("TtxtreportF"));
    QDialog::showEvent(aEvent);
    FormResize();
}

// Watches without consuming: the event goes on after this, so the editor still makes its own copy.
// That is why the plain text is set by a timer and not at once, where the editor would overwrite
// it.
bool TtxtreportF::eventFilter(QObject *aObject, QEvent *aEvent)
{
    if (aObject == Panel1 && aEvent->type() == QEvent::Resize) {
        FormResize();
    } else if (aObject == Memo1 && aEvent->type() == QEvent::KeyPress
               && static_cast<QKeyEvent *>(aEvent)->matches(QKeySequence::Copy)) {
        // The editor puts formatted text on the clipboard too; a moment later the plain text
        // of the selection takes its place, so that pasting anywhere gives the report's text.
        if (!fPlainCopyTimer)
            fPlainCopyTimer = WaitClock().CreateTimer(TWaitTimerKind::SingleShot, PlainCopyDelayMs, [this] {
                // The selection is read when the timer fires, not when the key was pressed; if it
                // is empty by then, the clipboard is left alone.
                const QString selected = SelectedText();
                if (!selected.isEmpty())
                    PlatformSetClipboardText(selected);
            });
        fPlainCopyTimer->Start(PlainCopyDelayMs);
    }
    return QDialog::eventFilter(aObject, aEvent);
}

// Accepting, rejecting and closing a visible dialog all pass through here, so this one place
// covers every way out. Deletion is deferred to the event loop because the click handler that
// closed the window is still running.
void TtxtreportF::done(int aResult)
{
    QDialog::done(aResult);
    if (FreeOnClose)
        deleteLater();
}

void TtxtreportF::FormResize()
{
    // Centres BtnOK in the space right of pnlButtons. With a panel of 640, buttons of 108 and a
    // BtnOK of 75, rest is 457, half of it rounds to 229 and the button lands at 337.
    const int rest = Panel1->width() - pnlButtons->width() - BtnOK->width();
    BtnOK->move(pnlButtons->width() + int(std::lround(rest / 2.0)), BtnOK->y());
}

void TtxtreportF::BtnOKClick()
{
    close();
}

QString TtxtreportF::SelectedText() const
{
    QString text = Memo1->textCursor().selectedText();
    // A text cursor returns its selection with Unicode separators in place of line feeds; other
    // programs might not break lines at them.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void TtxtreportF::BtnSaveClick()
{
    // The dialog belongs to this window, so it shows above it although the report stays on top.
    TSaveDialogEx dialog(this);
    dialog.SetFilter(TranslateUserMsg(QStringLiteral("msgTextFiles"), QStringLiteral("pliki tekstowe"))
                     + QStringLiteral(" (*.txt)|*.txt|")
                     + TranslateUserMsg(QStringLiteral("msgAllFiles"), QStringLiteral("wszystkie pliki"))
                     + QStringLiteral("|*.*"));
    dialog.SetDefaultExt(QStringLiteral("txt"));
    // With this option off, the dialog asks before an existing file is replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!dialog.Execute())
        return;
    try {
        // The editor's text has no line end after its last line, so one is added.
        WriteReportFile(dialog.FileName(), ReportText() + QLatin1Char('\n'));
    } catch (const Exception &error) {
        VmMessageDlg(error.Message(), TMsgDlgType::mtError, mbOK);
    }
}

void TtxtreportF::BtnEditClick()
{
    QString fileName;
    try {
        // A name no other file has, in the user's private temporary folder: the report is never
        // written over a file someone else prepared under a name known in advance.
        const QString stem = UniqueTempName();
        // The stem is registered before anything is written, the full name only once its file
        // exists. The name has the form stem-program-raport.txt, with the report word translated
        // and in lower case.
        AddTempFile(stem, TEMP_FILE_NEXT_RUN);
        fileName = stem + QLatin1Char('-') + FileNameWithoutExt(QCoreApplication::applicationFilePath())
                   + QLatin1Char('-')
                   + TranslateUserMsg(QStringLiteral("msgReport"), QStringLiteral("Raport")).toLower()
                   + QStringLiteral(".txt");
        WriteReportFile(fileName, ReportText() + QLatin1Char('\n'));
        // The editor may still read it after this run ends.
        AddTempFile(fileName, TEMP_FILE_NEXT_RUN);
    } catch (const Exception &error) {
        VmMessageDlg(error.Message(), TMsgDlgType::mtError, mbOK);
        // On failure the window stays open with its text, so the report can still be saved
        // elsewhere.
        return;
    }
    const QString folder = QFileInfo(fileName).absolutePath();
    // The report stays on top of other windows, so it is closed before the editor opens. Only
    // local values are used from here on.
    close();
    OpenWithDesktop(fileName, folder);
}

void TtxtreportF::ButtonCopyToClipboardClick()
{
    const QString selected = SelectedText();
    PlatformSetClipboardText(selected.isEmpty() ? ReportText() : selected);
}

void ShowTextReport(const QString &aText, bool aModal)
{
    // Without a parent nothing else owns the window. A non-modal one deletes itself when closed,
    // since the constructor sets FreeOnClose; a modal one is deleted below.
    auto *form = new TtxtreportF(nullptr);
    form->SetReportText(aText);
    if (aModal) {
        // Closed, a modal report goes at once: one left for the event loop to delete could be
        // taken for the active window by the next command, whose dialog would then be made its
        // child and deleted with it while still open.
        form->FreeOnClose = false;
        // If the window is destroyed while its event loop runs, the guard turns null and the
        // delete does nothing instead of freeing it twice.
        const QPointer<TtxtreportF> guard(form);
        form->exec();
        delete guard.data();
    } else {
        form->show();
    }
}
