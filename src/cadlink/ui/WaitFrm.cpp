/*
 * Waits for a file by checking it on a timer, either behind a visible modal dialog or first in a
 * hidden event loop that gives way to the dialog at a limit. Callers set the file, the options and
 * the limit before Execute. The timer's success, the abort button and reject all end in Finish,
 * which works in both phases. Execute returns the file state found, or 0 when the user ended the
 * wait.
 */
#include "WaitFrm.h"

#include "CadLinkWait.h"
#include "Lang.h"
#include "LangUi.h"
#include "StdDialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TWaitFrm::TWaitFrm(QWidget *aParent)
    : TWaitDialog(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("WaitFrm"));
    setWindowTitle(QStringLiteral("Oczekiwanie..."));
    setModal(true);

    Info = new QLabel(QStringLiteral("Operacja w toku..."), this);
    Info->setObjectName(QStringLiteral("Info"));
    Info->setWordWrap(true);
    Info->setMinimumWidth(320);
    BitBtn1 = new QPushButton(QStringLiteral("Przerwij"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        Finish(mrAbort);
        StopWaitingPick();
    });
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(Info);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    TranslateForm(this, QStringLiteral("WaitFrm"));
}

int TWaitFrm::Execute()
{
    fresult = 0;
    ftime = 0;
    fFinished = false;
    fLimitShown = false;
    fleft = x();
    // The limit is counted in ticks, not seconds, so a shorter interval from the wait clock also
    // brings the limit sooner.
    Timer1->setInterval(WaitClock().TimerInterval(1000));
    if (foptions == wfoPollThenWindow) {
        // Out of sight until the limit: the window is not shown, and user input waits as it
        // would behind a modal window.
        fOutOfSight = true;
        QEventLoop hidden;
        fHiddenLoop = &hidden;
        Timer1->start();
        hidden.exec(QEventLoop::ExcludeUserInputEvents);
        // The loop is a local object; clearing the pointer keeps later ticks and Finish from
        // reaching it once it is gone.
        fHiddenLoop = nullptr;
        fOutOfSight = false;
    } else {
        Timer1->start();
    }
    // The hidden loop also ends when the wait itself is over; only an unfinished wait goes on to
    // show the window.
    if (!fFinished)
        exec();
    Timer1->stop();
    return fresult;
}

void TWaitFrm::Timer1Timer()
{
    ++ftime;
    // fLimitShown makes this happen once; otherwise each further tick would append the sentence
    // again. With flimit 3, ticks 1 and 2 only check the file, and the third also ends the hidden
    // loop.
    if (foptions == wfoPollThenWindow && ftime >= flimit && !fLimitShown) {
        fLimitShown = true;
        if (fOutOfSight && fHiddenLoop)
            fHiddenLoop->quit(); // the window shows itself
        if (!QApplication::applicationName().isEmpty())
            setWindowTitle(QApplication::applicationName());
        Info->setText(!finfo2.isEmpty()
                          ? finfo2
                          : Info->text() + QLatin1Char(' ') +
                                TranslateUserMsg(QStringLiteral("WaitFrmMsg1"),
                                                 QStringLiteral("Limit czasu został przekroczony, możesz przerwać tę "
                                                                "operację, jeśli nie można jej wykonać.")));
    }
    // Checked on the limit tick too: if the file is there by then, Finish sets fFinished before
    // Execute resumes, and the window is never shown.
    if (const int ready = WaitFileReady(filetowait, filestatetowait)) {
        Timer1->stop();
        fresult = ready;
        Finish(mrOk);
    }
}

void TWaitFrm::reject()
{
    // fresult stays 0 here and for the abort button, so Execute's caller sees the same answer for
    // both, whatever the modal result.
    Finish(mrCancel); // the system menu or Escape: the wait is aborted
    StopWaitingPick();
}

void TWaitFrm::Finish(int aModalResult)
{
    // Set for Execute to test: in the hidden phase done() has no running exec() to end, so this
    // flag is what prevents one from starting.
    fFinished = true;
    Timer1->stop();
    if (fHiddenLoop)
        fHiddenLoop->quit();
    done(aModalResult);
}
