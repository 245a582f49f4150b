#include "WaitDialog.h"

#include <QApplication>
#include <QPoint>
#include <QWidget>

namespace {

TPickBesideWaitWindows *&WaitingPick()
{
    static TPickBesideWaitWindows *pick = nullptr;
    return pick;
}

} // namespace

TWaitDialog::TWaitDialog(QWidget *aParent, Qt::WindowFlags aFlags) : QDialog(aParent, aFlags) {}

void TWaitDialog::setVisible(bool aVisible)
{
    // Hiding a dialog ends its modal loop: the hand-over hides and shows the plain window only.
    if (fHandover)
        QWidget::setVisible(aVisible);
    else
        QDialog::setVisible(aVisible);
}

void TWaitDialog::StopWaitingPick()
{
    TPickBesideWaitWindows::StopWaitingPick();
}

void TWaitDialog::ShowAgain(Qt::WindowModality aModality)
{
    // The window system takes a window's modality when the window is shown: it is hidden while
    // it changes, and shown again where it was.
    const QPoint at = pos();
    fHandover = true;
    QWidget::setVisible(false);
    setWindowModality(aModality);
    move(at);
    QWidget::setVisible(true);
    fHandover = false;
}

void TWaitDialog::GiveUpModality()
{
    fModality = windowModality();
    fGivenUp = true;
    ShowAgain(Qt::NonModal);
}

void TWaitDialog::TakeBackModality()
{
    if (!fGivenUp)
        return;
    fGivenUp = false;
    if (isVisible()) {
        ShowAgain(fModality);
    } else {
        // Closed while the pick waited: only the modality its next showing has.
        fHandover = true;
        setWindowModality(fModality);
        fHandover = false;
    }
}

TPickBesideWaitWindows::TPickBesideWaitWindows(std::function<void()> aStop)
    : fStop(std::move(aStop)), fOuter(WaitingPick())
{
    WaitingPick() = this;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *wait = qobject_cast<TWaitDialog *>(window);
        if (!wait || !wait->isVisible() || !wait->isModal() || wait->GivenUpToPick())
            continue;
        wait->GiveUpModality();
        fReleased.emplace_back(wait);
    }
}

TPickBesideWaitWindows::~TPickBesideWaitWindows()
{
    // The last one released takes its modality back first: the stacking stays as it was.
    for (auto it = fReleased.rbegin(); it != fReleased.rend(); ++it)
        if (*it)
            (*it)->TakeBackModality();
    WaitingPick() = fOuter;
}

void TPickBesideWaitWindows::StopWaitingPick()
{
    TPickBesideWaitWindows *pick = WaitingPick();
    if (pick && pick->fStop) {
        // A copy: the call may end the pick and so this guard.
        const std::function<void()> stop = pick->fStop;
        stop();
    }
}
