#include "ProgressBarF.h"

#include "ModalResults_p.h"
#include "Lang.h"
#include "LangUi.h"
#include "MessageBus.h"
#include "MessageBusCommon.h"
#include "SysErrors.h"
#include "DebugLog.h"
#include "StdMessageDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QShowEvent>
#include <QVBoxLayout>

TfrmProgressBar::TfrmProgressBar(TWorkProc aProc, QWidget *aParent) : TWaitDialog(aParent), fProc(std::move(aProc))
{
    fTicks.start();
    setObjectName(QStringLiteral("frmProgressBar"));
    setWindowTitle(QStringLiteral("Proszę czekać..."));

    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setMinimumHeight(lblMessage->fontMetrics().height());

    pbMain = new QProgressBar(this);
    pbMain->setObjectName(QStringLiteral("pbMain"));
    pbMain->setTextVisible(false);
    pbMain->setFixedHeight(17);
    pbMain->setMinimumWidth(404);
    pbMain->setRange(0, 100);
    pbMain->setValue(0);

    btnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Przerwij"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumSize(145, 33);
    btnCancel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 9, 8, 7);
    layout->setSpacing(4);
    layout->addWidget(lblMessage);
    layout->addWidget(pbMain);
    layout->addSpacing(2);
    layout->addLayout(buttons);

    resize(QSize(420, 91).expandedTo(minimumSizeHint()));
    TranslateForm(this);
}

TfrmProgressBar::~TfrmProgressBar()
{
    if (fMsgBus != 0)
        GetMessageBus().Unsubscribe(fMsgBus);
}

void TfrmProgressBar::StartTimeDelay(int aDelay)
{
    fTimeDelay = aDelay;
    fStart = fTicks.elapsed();
    fCountDelay = 0;
    fPositionDelay = 0;
}

void TfrmProgressBar::StartCountDelay(int aDelay)
{
    fCountDelay = aDelay;
    fStart = 0;
    fTimeDelay = 0;
    fPositionDelay = 0;
}

void TfrmProgressBar::StartPositionDelay(int aDelay)
{
    fPositionDelay = aDelay;
    fTimeDelay = 0;
    fCountDelay = 0;
}

void TfrmProgressBar::NewRun()
{
    RestartRun();
}

void TfrmProgressBar::showEvent(QShowEvent *aEvent)
{
    QDialog::showEvent(aEvent);
    // Restored from the task bar, or shown again around a pick: the work runs once per showing.
    if (aEvent->spontaneous() || HandingOverToPick())
        return;
    fModalResult = 0;
    // Nothing is seen until a report passes the delay; the window is there (and modal) all the same.
    if (!fShowed)
        setWindowOpacity(0.0);
    if (fMsgBus == 0)
        fMsgBus = GetMessageBus().Subscribe<TMSB_ProgressBar *>(
            MSB_PROGRESS_BAR_CHANNEL, [this](TMSB_ProgressBar *const &aMessage) { OnReport(aMessage); });
    RestartRun();
    const QColor from = palette().color(QPalette::Base);
    const QColor to = palette().color(QPalette::Highlight);
    pbMain->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid %1; background: %2; }"
                       "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                       "stop:0 %2, stop:1 %3); }")
            .arg(palette().color(QPalette::Mid).name(), from.name(), to.name()));
    // The work runs from the event loop, once the modal loop waits.
    QMetaObject::invokeMethod(this, [this] { RunWork(); }, Qt::QueuedConnection);
}

void TfrmProgressBar::RunWork()
{
    fWorkRunning = true;
    QString error;
    try {
        if (fProc)
            fProc();
    } catch (const Exception &e) {
        error = e.Message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("?");
    }
    fWorkRunning = false;
    if (!error.isEmpty()) {
        // Reported like any error of the message loop; the window then closes as after a
        // normal return, so that no unseen modal window stays behind.
        DebugLog(QStringLiteral("TfrmProgressBar: ") + error);
        ShowVmMessageDialog(error, TMsgDlgType::mtError, mbOK, 0, this);
    }
    if (!fOwnWindow && fModalResult == 0)
        fModalResult = mrOk;
    if (fModalResult != 0)
        QDialog::done(fModalResult);
}

void TfrmProgressBar::done(int aResult)
{
    SetModalResult(aResult);
}

void TfrmProgressBar::reject()
{
    SetModalResult(mrCancel);
    StopWaitingPick();
}

void TfrmProgressBar::SetModalResult(int aResult)
{
    fModalResult = aResult;
    // Like a modal loop that looks at its result only when control comes back to it: while the
    // work runs inside the window's handler, the window stays until the work returns.
    if (!fWorkRunning)
        QDialog::done(aResult);
}

void TfrmProgressBar::RestartDelays()
{
    if (fTimeDelay != 0)
        fStart = fTicks.elapsed();
    else if (fCountDelay != 0)
        fStart = 0;
}

void TfrmProgressBar::RestartRun()
{
    RestartDelays();
    fProcessCanceled = false;
    btnCancel->setEnabled(true);
    lblMessage->clear();
}

bool TfrmProgressBar::PassesDelay(const TMSB_ProgressBar &aMessage)
{
    if (fTimeDelay != 0)
        return fTicks.elapsed() - fStart > fTimeDelay;
    if (fCountDelay != 0) {
        ++fStart;
        return fStart > fCountDelay;
    }
    if (fPositionDelay != 0)
        return aMessage.Position() > fPositionDelay;
    return true;
}

void TfrmProgressBar::SetBar(int aMin, int aMax, int aPosition)
{
    // An empty range would turn the bar into a busy indicator: show it empty instead.
    const int max = aMax > aMin ? aMax : aMin + 1;
    pbMain->setRange(aMin, max);
    pbMain->setValue(qBound(aMin, aPosition, max));
}

void TfrmProgressBar::OnReport(TMSB_ProgressBar *aMessage)
{
    if (!aMessage)
        return;
    if (aMessage->OwnWindow() != 0) {
        fOwnWindow = true;
        if (aMessage->CloseWindow() != 0)
            SetModalResult(int(aMessage->CloseWindow()));
    }
    // The minimum position starts the showing delay afresh, but a stop request the user made
    // holds: publishers report the minimum at every new step, and a stop must not get lost there.
    if (aMessage->Min() == aMessage->Position())
        RestartDelays();
    if (aMessage->Position() < 0) {
        aMessage->SetIsCancel(fProcessCanceled);
        lblMessage->setText(aMessage->Message());
        pbMain->setValue(pbMain->maximum());
        return;
    }
    if (PassesDelay(*aMessage)) {
        if (!fShowed) {
            setWindowOpacity(1.0);
            fShowed = true;
        }
        SetBar(aMessage->Min(), aMessage->Max(), aMessage->Position());
        lblMessage->setText(aMessage->Message());
    }
    if (fProcessCanceled && !aMessage->CancelConfirmation().isEmpty()) {
        const int answer = ShowVmMessageDialog(aMessage->CancelConfirmation(), TMsgDlgType::mtConfirmation,
                                               mbYes | mbNo, 0, this, mbNo);
        if (answer != mrYes) {
            fProcessCanceled = false;
            btnCancel->setEnabled(true);
        }
    }
    aMessage->SetIsCancel(fProcessCanceled);
    if (fProcessCanceled) {
        pbMain->setValue(pbMain->minimum());
        lblMessage->setText(TranslateUserMsg(QStringLiteral("msgProgressCanceled"), QStringLiteral("Przerwano.")));
    }
    // Lets the window repaint and the stop button be pressed between reports.
    QApplication::processEvents();
}

void TfrmProgressBar::btnCancelClick()
{
    btnCancel->setEnabled(false);
    fProcessCanceled = true;
    // A pick the work waits for ends now: the work hears of the stop when the pick returns.
    StopWaitingPick();
}
