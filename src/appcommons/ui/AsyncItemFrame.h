// One strip of the task monitor: a task's title, description, progress bar and stop button.
#pragma once

#include <QFrame>
#include <QtGlobal>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

/// \brief The strip of one background task.
class TfrmAsyncItem : public QFrame
{
    Q_OBJECT
public:
    using TCancelProc = std::function<void(quintptr aHandle)>;

    /// \brief A strip in aParent (which owns it and, when it has a vertical box layout, gets it
    /// appended); without a description it has no memo and is 30 high.
    TfrmAsyncItem(QWidget *aParent, const QString &aTitle, const QString &aDescription);

    /// \brief Stores the task's handle and the stop procedure; the stop button shows exactly when
    /// aHandle is not 0. Returns the strip.
    TfrmAsyncItem *SetCancelProc(quintptr aHandle, TCancelProc aCancelProc);
    /// \brief Sets the bar's maximum to aMax, then its position to aCurrent.
    void SetProgress(int aCurrent, int aMax);
    /// \brief The task has ended: the button says "Done" and is disabled; the strip frees itself
    /// 5 seconds later.
    void Done();

    quintptr TaskHandle() const { return fHandle; }

    QProgressBar *pbItem = nullptr;
    QWidget *pnl1 = nullptr;
    QLabel *LabelTitle = nullptr;
    QPlainTextEdit *mmoDescription = nullptr;
    QPushButton *btnStop = nullptr;

private:
    void btnStopClick();

    quintptr fHandle = 0;
    TCancelProc fCancelProc;
    QTimer *fDoneTimer = nullptr;
};
