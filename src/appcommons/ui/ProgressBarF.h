// The modal progress window. It runs the caller's work on the main thread while its modal loop
// waits, and follows the progress reports that the work publishes on the progress channel of
// the message bus (TMSB_ProgressBar, published by pointer). It stays unseen until a report passes
// its showing delay, offers a stop button, and writes the user's stop request back into every
// report (IsCancel); the publisher decides whether to stop.
//
// Report protocol: Position >= 0 is an ordinary report (Min, Max, Position, Message);
// Position = Min starts the showing delay afresh; Position < 0 is a control report that only
// answers IsCancel and shows its text with a full bar. OwnWindow: the sender, not the end of the
// work, closes the window; CloseWindow != 0: the window closes with that modal result.
// A stop request, once made, holds until the window starts a new run (its showing, or NewRun).
// While the work asks the user for a pick the window lets the pick through (TWaitDialog); its
// stop button and Escape then end the pick at once.
#pragma once

#include "WaitDialog.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class TMSB_ProgressBar;

/// \brief Modal progress window driven over the message bus.
class TfrmProgressBar : public TWaitDialog
{
    Q_OBJECT
public:
    using TWorkProc = std::function<void()>;

    /// \brief A window that will run aProc when it is shown modally (exec()); without owner
    /// unless aParent is given. exec() returns 1 when the work returns, or the result a report
    /// asked for.
    explicit TfrmProgressBar(TWorkProc aProc, QWidget *aParent = nullptr);
    ~TfrmProgressBar() override;

    /// \brief Show only after aDelay milliseconds of a run; switches the other delays off.
    void StartTimeDelay(int aDelay);
    /// \brief Show only after more than aDelay reports of a run; switches the other delays off.
    void StartCountDelay(int aDelay);
    /// \brief Show only at a position above aDelay; switches the other delays off.
    void StartPositionDelay(int aDelay);

    /// \brief Starts a new run explicitly: the delays start afresh and a pending stop request is
    /// withdrawn (the window's showing does the same).
    void NewRun();

    /// \brief Whether a report has made the window visible yet.
    bool IsShowed() const { return fShowed; }
    /// \brief Whether the user asked to stop (and the request still holds).
    bool ProcessCanceled() const { return fProcessCanceled; }
    /// \brief The modal result set so far (0: none).
    int ModalResult() const { return fModalResult; }

    /// \brief Closes with aResult; while the work runs, the closing waits for it to return.
    void done(int aResult) override;

    QProgressBar *pbMain = nullptr;
    QLabel *lblMessage = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *aEvent) override;
    void reject() override;

private:
    void btnCancelClick();
    void RunWork();
    void RestartRun();
    void RestartDelays();
    void OnReport(TMSB_ProgressBar *aMessage);
    bool PassesDelay(const TMSB_ProgressBar &aMessage);
    void SetBar(int aMin, int aMax, int aPosition);
    void SetModalResult(int aResult);

    TWorkProc fProc;
    quintptr fMsgBus = 0;
    qint64 fStart = 0;
    QElapsedTimer fTicks;
    int fTimeDelay = 0;
    int fCountDelay = 0;
    int fPositionDelay = 0;
    int fModalResult = 0;
    bool fProcessCanceled = false;
    bool fShowed = false;
    bool fOwnWindow = false;
    bool fWorkRunning = false;
};
