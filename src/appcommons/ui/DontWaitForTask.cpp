/*
 * Runs a modal notice whose closing, freeing and lookup are separate steps. The constructor builds
 * the widgets and enters the window in a table under a serial handle; the destructor takes it out.
 * ShowAsStart blocks in exec() until the button, the timer or a reject calls done(), then queues
 * the deletion. During that wait the nested event loop lets other code call IsStartFormVisible,
 * which finds the window by handle, stops its timer and swaps its text. ShowAsFinished takes the
 * same path with the text swapped beforehand and no timer.
 */
#include "DontWaitForTask.h"

#include "ModalResults_p.h"
#include "AsyncExec.h"
#include "LangUi.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Frees the window later on the main thread; a window that its parent freed meanwhile is left alone.
void FreeLater(QWidget *aWindow)
{
    // The QPointer turns null when the widget is destroyed, so the deferred delete then gets a
    // null pointer and does nothing.
    TAsyncExec::AsyncExec(std::make_shared<TAsyncData<QPointer<QWidget>>>(
        QPointer<QWidget>(aWindow), false, [](const QPointer<QWidget> &aLive) { delete aLive.data(); }));
}

// The open notices by handle: a handle kept by a caller may outlive its window, and a freed
// window's address may be reused, so the handle is a serial number looked up here.
QHash<quintptr, QPointer<TfrmDontWaitForTask>> &Notices()
{
    static QHash<quintptr, QPointer<TfrmDontWaitForTask>> notices;
    return notices;
}

quintptr NextHandle()
{
    static quintptr next = 0;
    // Counts up before returning: the first window gets 1, the second 2, so 0 matches no window.
    return ++next;
}

} // namespace

TfrmDontWaitForTask::TfrmDontWaitForTask(QWidget *aParent) : QDialog(aParent), fHandle(NextHandle())
{
    setObjectName(QStringLiteral("frmDontWaitForTask"));
    setWindowTitle(QStringLiteral("Informacja"));

    LabelTask = new QLabel(QStringLiteral("Zadanie"), this);
    LabelTask->setObjectName(QStringLiteral("LabelTask"));
    LabelTaskName = new QLabel(this);
    LabelTaskName->setObjectName(QStringLiteral("LabelTaskName"));
    LabelExecute = new QLabel(QStringLiteral("wykonuje się teraz w tle. Powiadomię Cię kiedy się ukończy."), this);
    LabelExecute->setObjectName(QStringLiteral("LabelExecute"));
    LabelFinished = new QLabel(QStringLiteral("zakończyło swoje działaniie."), this);
    LabelFinished->setObjectName(QStringLiteral("LabelFinished"));
    // An explicit hide keeps the label hidden when the window is shown; SwitchToFinished() undoes
    // it.
    LabelFinished->hide();

    pnlOkButton = new QWidget(this);
    pnlOkButton->setObjectName(QStringLiteral("pnlOkButton"));
    pnlOkButton->setFixedHeight(37);
    CheckBoxDoNotShowAgain = new QCheckBox(QStringLiteral("Nie pokazauj więcej tego okna"), pnlOkButton);
    CheckBoxDoNotShowAgain->setObjectName(QStringLiteral("CheckBoxDoNotShowAgain"));
    CheckBoxDoNotShowAgain->hide(); // kept for language files; it has no function
    ButtonOK = new QPushButton(QStringLiteral("OK"), pnlOkButton);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    connect(ButtonOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    auto *okLayout = new QHBoxLayout(pnlOkButton);
    okLayout->setContentsMargins(16, 4, 8, 6);
    okLayout->addWidget(CheckBoxDoNotShowAgain);
    okLayout->addStretch(1);
    okLayout->addWidget(ButtonOK);

    tmrClose = new QTimer(this);
    tmrClose->setObjectName(QStringLiteral("tmrClose"));
    tmrClose->setInterval(5000);
    connect(tmrClose, &QTimer::timeout, this, [this] { tmrCloseTimer(); });

    auto *taskLine = new QHBoxLayout;
    taskLine->setSpacing(6);
    taskLine->addWidget(LabelTask);
    taskLine->addWidget(LabelTaskName);
    taskLine->addStretch(1);

    fLayout = new QVBoxLayout(this);
    fLayout->setContentsMargins(0, 12, 0, 0);
    fLayout->setSpacing(4);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(16, 0, 16, 0);
    texts->setSpacing(4);
    texts->addLayout(taskLine);
    texts->addWidget(LabelExecute);
    texts->addWidget(LabelFinished);
    fLayout->addLayout(texts);
    fLayout->addStretch(1);
    fLayout->addWidget(pnlOkButton);

    // Takes the larger value in each direction: a minimum hint of 410 x 90 gives 410 x 101.
    resize(QSize(345, 101).expandedTo(minimumSizeHint()));
    Notices().insert(fHandle, this);
    TranslateForm(this);
}

TfrmDontWaitForTask::~TfrmDontWaitForTask()
{
    Notices().remove(fHandle);
}

TfrmDontWaitForTask *TfrmDontWaitForTask::ReplaceOKButtonBy(QWidget *aFrame)
{
    if (!aFrame)
        return this;
    // Read before the panel goes, for the resize below. After an earlier replacement there is no
    // panel, so 0 is used and the new frame goes under the earlier one.
    const int panelHeight = pnlOkButton ? pnlOkButton->height() : 0;
    if (pnlOkButton) {
        fLayout->removeWidget(pnlOkButton);
        pnlOkButton->hide();
        // Deletion waits for the event loop and takes the button and check box along as children,
        // so all three pointers are cleared at once.
        pnlOkButton->deleteLater();
        pnlOkButton = nullptr;
        ButtonOK = nullptr;
        CheckBoxDoNotShowAgain = nullptr;
    }
    aFrame->setParent(this);
    fLayout->addWidget(aFrame);
    aFrame->show();
    // The frame's own height: what its layout asks for within its limits, else its size.
    const QSize hint = aFrame->sizeHint();
    // The limits win over the hint: a hint of 50 with a minimum height of 60 gives 60.
    const int frameHeight = hint.isValid()
                                ? qBound(aFrame->minimumHeight(), hint.height(), aFrame->maximumHeight())
                                : aFrame->height();
    // Keeps the space above the panel unchanged: height 120, panel 37 and frame 50 give 133.
    resize(width(), height() - panelHeight + frameHeight);
    return this;
}

int TfrmDontWaitForTask::ShowAsStart(const QString &aTaskName, int aTimeout)
{
    // Zero or a negative value starts no timer, which is what ShowAsFinished() relies on when it
    // passes -1.
    if (aTimeout > 0) {
        tmrClose->setInterval(aTimeout);
        tmrClose->start();
    }
    LabelTaskName->setText(aTaskName);
    int result = 0;
    try {
        result = exec();
    } catch (...) {
        FreeLater(this);
        throw;
    }
    // Queued because this method still runs on the window; callers must not use the pointer once
    // the call has returned.
    FreeLater(this);
    return result;
}

void TfrmDontWaitForTask::reject()
{
    done(mrCancel); // closed by the user or with Escape
}

int TfrmDontWaitForTask::ShowAsFinished(const QString &aTaskName)
{
    SwitchToFinished();
    tmrClose->stop();
    return ShowAsStart(aTaskName, -1);
}

void TfrmDontWaitForTask::tmrCloseTimer()
{
    done(mrOk);
}

void TfrmDontWaitForTask::SwitchToFinished()
{
    // The finished text takes the place of the running one.
    LabelExecute->hide();
    LabelFinished->show();
}

int TfrmDontWaitForTask::AnswerStartQuery()
{
    // Without the stop, the start notice's remaining time would close the finished one: with 5000
    // ms and a task ending after 4800, it would vanish after 200.
    tmrClose->stop();
    SwitchToFinished();
    return NoticeReply;
}

bool TfrmDontWaitForTask::IsStartFormVisible(quintptr aHandle)
{
    const auto found = Notices().constFind(aHandle);
    // A window already closed but still waiting for its deletion is in the table yet not visible,
    // so it counts as gone.
    if (found == Notices().constEnd() || !found.value() || !found.value()->isVisible())
        return false;
    return found.value()->AnswerStartQuery() == NoticeReply;
}
