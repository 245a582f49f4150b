// The notice that a task now runs in the background, so there is no need to wait for it. It
// closes itself after a time, and while it is open it can turn into the notice that the task has
// finished (IsStartFormVisible), so that the end of the task does not stack a second notice.
#pragma once

#include <QDialog>
#include <QtGlobal>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

/// \brief Notice "the task runs in the background" / "the task has finished".
class TfrmDontWaitForTask : public QDialog
{
    Q_OBJECT
public:
    /// \brief The answer of an open notice to the query of IsStartFormVisible.
    static constexpr int NoticeReply = 2687043; // 0x290043

    explicit TfrmDontWaitForTask(QWidget *aParent = nullptr);
    ~TfrmDontWaitForTask() override;

    /// \brief Puts aFrame (made child of the window) in place of the OK panel; null: no change.
    /// Returns the window.
    TfrmDontWaitForTask *ReplaceOKButtonBy(QWidget *aFrame);
    /// \brief Shows the start notice modally, closing itself after aTimeout ms when aTimeout > 0;
    /// returns the modal result. The window is freed afterwards (later, on the main thread).
    int ShowAsStart(const QString &aTaskName, int aTimeout);
    /// \brief Shows the finished notice modally, without timer; returns the modal result. The
    /// window is freed afterwards.
    int ShowAsFinished(const QString &aTaskName);

    /// \brief The handle under which IsStartFormVisible finds this window (never 0, never reused).
    quintptr Handle() const { return fHandle; }
    /// \brief True when aHandle is an open notice window, which at the same time turns into the
    /// finished notice; false for a closed or freed window and for any other handle.
    static bool IsStartFormVisible(quintptr aHandle);

    QLabel *LabelTask = nullptr;
    QLabel *LabelTaskName = nullptr;
    QLabel *LabelExecute = nullptr;
    QLabel *LabelFinished = nullptr;
    QWidget *pnlOkButton = nullptr;
    QCheckBox *CheckBoxDoNotShowAgain = nullptr;
    QPushButton *ButtonOK = nullptr;
    QTimer *tmrClose = nullptr;

protected:
    void reject() override;

private:
    /// \brief The timeout of the start notice: closes it with OK.
    void tmrCloseTimer();
    void SwitchToFinished();
    /// \brief Answer to the query of IsStartFormVisible: the notice turns into the finished one.
    int AnswerStartQuery();

    QVBoxLayout *fLayout = nullptr;
    quintptr fHandle = 0;
};
