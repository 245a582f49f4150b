// The report window "Raport": a plain text (computation reports, the recognised coordinate
// system, volume and balance reports, road descriptions, cross-section reports) that the user
// can save, copy as plain text or open in the desktop's text editor. Stays on top of the CAD
// program's window.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class IWaitTimer;
class QFrame;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TtxtreportF : public QDialog
{
    Q_OBJECT
public:
    explicit TtxtreportF(QWidget *aOwner = nullptr);
    ~TtxtreportF() override;

    /// \brief The bottom panel: pnlButtons on its left, BtnOK centred in the rest.
    QFrame *Panel1;
    QPushButton *BtnOK;
    QWidget *pnlButtons;
    QToolButton *BtnSave;
    QToolButton *BtnEdit;
    QToolButton *ButtonCopyToClipboard;
    /// \brief The text, monospaced on the tool-tip colour; lines are not wrapped (a caller may
    /// turn wrapping on).
    QPlainTextEdit *Memo1;
    /// \brief Closing the window frees it (set when the window is made, so a report window is made
    /// with new; one kept for reuse clears it).
    bool FreeOnClose = true;

    /// \brief Shows aText; its lines may end with a carriage return, a line feed or both.
    void SetReportText(const QString &aText);
    /// \brief The text as lines joined by line feeds.
    QString ReportText() const;

    void FormResize();
    void BtnOKClick();
    /// \brief Saves the text to a file the user chooses (UTF-8); nothing when the user cancels.
    void BtnSaveClick();
    /// \brief Writes the text to a new file of the user's temporary folder, closes the window and
    /// opens the file with the desktop's editor.
    void BtnEditClick();
    /// \brief The selected text, or all of it when nothing is selected, to the clipboard as plain text.
    void ButtonCopyToClipboardClick();

    /// \brief Opens a file with the desktop's default application (ShellExecuteFile); the tests
    /// put a recorder in its place. Returns the one it replaces; an empty one restores the default.
    using TOpenFileEvent = std::function<void(const QString &aFile, const QString &aFolder)>;
    static TOpenFileEvent SetOpenFileHandler(TOpenFileEvent aHandler);

    /// \brief Milliseconds after Ctrl+C at which the selection goes to the clipboard as plain text.
    static constexpr int PlainCopyDelayMs = 200;

protected:
    void showEvent(QShowEvent *aEvent) override;
    bool eventFilter(QObject *aObject, QEvent *aEvent) override;

public:
    void done(int aResult) override;

private:
    QString SelectedText() const;
    std::unique_ptr<IWaitTimer> fPlainCopyTimer;
};

/// \brief The one report window that callers reusing a window keep (made when null, with the
/// application as owner); null again when any report window is destroyed.
extern TtxtreportF *txtreportF;

/// \brief A new report window without owner showing aText, modal (returns when it is closed) or
/// modeless; it frees itself when closed.
void ShowTextReport(const QString &aText, bool aModal);
