// The window of a wait for the CAD program's answer: it lets the user abort a wait that the CAD
// program will never end. With the options "poll, then window" it keeps out of sight (unshown,
// user input held back as by a modal window) until the limit has passed, then shows itself with
// the time-out sentence; a file that arrives meanwhile ends the wait without it ever showing.
// A pick asked meanwhile (the CAD host's window waiting for a click) gets the user's input
// (TWaitDialog); "Przerwij" and Escape end that pick with the wait.
#pragma once

#include "WaitDialog.h"

class QEventLoop;
class QLabel;
class QPushButton;
class QTimer;

class TWaitFrm : public TWaitDialog
{
    Q_OBJECT
public:
    explicit TWaitFrm(QWidget *aParent = nullptr);

    QLabel *Info = nullptr;
    QPushButton *BitBtn1 = nullptr; ///< "Przerwij"
    QTimer *Timer1 = nullptr;       ///< one tick a second (the wait clock may shorten it)

    QString filetowait;
    int filestatetowait = 1; ///< 1: exists; 2: exists and is not empty
    int flimit = 0;          ///< ticks after which the window shows itself (options 1)
    int ftime = 0;           ///< ticks so far
    QString finfo2;          ///< label after the limit; empty: the time-out sentence is appended
    int foptions = 0;
    int fleft = 0;           ///< the window's left position before it kept out of sight

    /// \brief Runs the window; 1 or 2 when the file came (the timer closed it), 0 when the user
    /// closed it (abort button or system menu).
    int Execute();
    /// \brief One tick of the timer.
    void Timer1Timer();
    /// \brief True while the window keeps out of sight.
    bool OutOfSight() const { return fOutOfSight; }

protected:
    void reject() override;

private:
    void Finish(int aModalResult);

    int fresult = 0;
    bool fOutOfSight = false;
    bool fFinished = false;
    bool fLimitShown = false;
    QEventLoop *fHiddenLoop = nullptr;
};
