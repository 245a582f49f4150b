/*
 * Runs a modal progress window whose real work is a tick function supplied by the caller. Execute
 * starts a repeating timer and then the dialog; the caller reports back through SetLabel and
 * SetProgress and ends the run with Close. While an abort callback is set, the user can ask for a
 * stop but does not close the window directly: reject passes the request on, and the dialog stays
 * until Close.
 */
#include "CorvaneDetectFrm.h"

#include "LangUi.h"
#include "StdDialogs.h"
#include "TopLevelWindows.h"
#include "WaitClock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

TCorvaneDetectFrm::TCorvaneDetectFrm(QWidget *aParent)
    // No border icons: the window goes away by the detection or by its button.
    : QDialog(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("CorvanedetectFrm"));
    setWindowTitle(QStringLiteral("Rozpoznawanie platformy CAD"));
    setModal(true);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(360);
    glProgress1 = new QProgressBar(this);
    glProgress1->setObjectName(QStringLiteral("glProgress1"));
    glProgress1->setRange(0, 100);
    glProgress1->setValue(0);
    glProgress1->setTextVisible(false);
    BitBtn1 = new QPushButton(QStringLiteral("Przerwij, samodzielnie wybiorę platformę CAD..."), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { reject(); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(Label1);
    layout->addWidget(glProgress1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    TranslateForm(this, QStringLiteral("CorvanedetectFrm"));
}

TCorvaneDetectFrm::~TCorvaneDetectFrm() = default;

void TCorvaneDetectFrm::Execute(int aIntervalMs, std::function<void()> aTick, std::function<void()> aAbort)
{
    // Both must be set before the timer starts, because a tick may already lead to Close.
    // Resetting FClosed lets the same window be run again.
    FAbort = std::move(aAbort);
    FClosed = false;
    FTimer1 = WaitClock().CreateTimer(TWaitTimerKind::Repeating, aIntervalMs, std::move(aTick));
    FTimer1->Start();
    // A Close made before this point must skip exec(): done() on a dialog that is not running yet
    // would not end a run started later.
    if (!FClosed)
        exec();
    // Dropping the callback releases what it captured and makes a later reject() close the dialog
    // with mrCancel.
    FTimer1->Stop();
    FAbort = {};
}

void TCorvaneDetectFrm::SetLabel(const QString &aText)
{
    Label1->setText(aText);
    // Paints at once, so the new text appears even if the caller keeps the thread busy before
    // returning to the event loop.
    Label1->repaint();
}

void TCorvaneDetectFrm::SetProgress(int aPercent)
{
    glProgress1->setValue(aPercent);
}

void TCorvaneDetectFrm::SetTimerActive(bool aActive)
{
    // The timer exists only once Execute has made it, so an earlier call does nothing.
    if (!FTimer1)
        return;
    if (aActive)
        FTimer1->Start();
    else
        FTimer1->Stop();
}

void TCorvaneDetectFrm::SetTopMost(bool aTopMost)
{
    // A shown dialog would be hidden, and its modal run ended, by new widget flags: the band is
    // changed on its window instead.
    if (QWindow *window = windowHandle(); window && isVisible())
        PlatformSetWindowTopMost(reinterpret_cast<TWindowHandle>(window), aTopMost);
    else
        setWindowFlag(Qt::WindowStaysOnTopHint, aTopMost);
}

void TCorvaneDetectFrm::Close()
{
    FClosed = true;
    if (FTimer1)
        FTimer1->Stop();
    // Calls done() and not reject(), which would run the abort callback.
    done(mrOk);
}

void TCorvaneDetectFrm::reject()
{
    if (FAbort)
        FAbort(); // the detection closes the window
    else
        done(mrCancel);
}
