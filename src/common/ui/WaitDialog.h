// The program's modal wait windows (the progress window, the wait for the CAD program's answer)
// stay open while the work they wait for runs, and that work may ask the user to pick in the
// editor or in the CAD host's window. A modal window holds back every click and key of the other
// windows, so the pick would wait for ever: while a pick waits, the open wait windows give up
// their modality (they stay shown, their stop button live) and take it back when the pick ends.
// The stop button, or Escape on a wait window, ends the waiting pick at once, as Escape in the
// editor does.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

/// \brief A modal wait window that lets a pick through while the pick waits.
class TWaitDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TWaitDialog(QWidget *aParent = nullptr, Qt::WindowFlags aFlags = {});

    /// \brief True while the window is hidden and shown again to change its modality for a
    /// pick: such a showing starts nothing (no new run) and ends no modal loop.
    bool HandingOverToPick() const { return fHandover; }
    /// \brief True while a pick holds the window's modality.
    bool GivenUpToPick() const { return fGivenUp; }

    void setVisible(bool aVisible) override;

protected:
    /// \brief The user asked the window to stop: a pick that waits meanwhile ends at once.
    static void StopWaitingPick();

private:
    friend class TPickBesideWaitWindows;
    void GiveUpModality();
    void TakeBackModality();
    void ShowAgain(Qt::WindowModality aModality);

    bool fHandover = false;
    bool fGivenUp = false;
    Qt::WindowModality fModality = Qt::NonModal;
};

/// \brief Held by a pick while it waits for the user: the wait windows open and modal at its
/// start let the user's input reach the other windows, and take their modality back at its end.
/// aStop ends the pick; a wait window's stop calls it. Picks do not nest, but the guard of an
/// inner one stands in for the outer one until it goes.
class TPickBesideWaitWindows
{
public:
    explicit TPickBesideWaitWindows(std::function<void()> aStop);
    ~TPickBesideWaitWindows();
    TPickBesideWaitWindows(const TPickBesideWaitWindows &) = delete;
    TPickBesideWaitWindows &operator=(const TPickBesideWaitWindows &) = delete;

    /// \brief Ends the waiting pick, if any (what a wait window's stop does).
    static void StopWaitingPick();
    /// \brief Wait windows that gave up their modality to this pick.
    int Released() const { return int(fReleased.size()); }

private:
    std::vector<QPointer<TWaitDialog>> fReleased;
    std::function<void()> fStop;
    TPickBesideWaitWindows *fOuter = nullptr;
};
