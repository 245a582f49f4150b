// The window shown while the link detects the running CAD program: what it tries, how far it
// got, and a button to stop and choose the platform by hand.
#pragma once

#include "CadLinkDetect.h"

#include <QDialog>

#include <functional>
#include <memory>

class IWaitTimer;
class QLabel;
class QProgressBar;
class QPushButton;

class TCorvaneDetectFrm : public QDialog, public ICadDetectWindow
{
    Q_OBJECT
public:
    explicit TCorvaneDetectFrm(QWidget *aParent = nullptr);
    ~TCorvaneDetectFrm() override;

    QLabel *Label1 = nullptr;
    QProgressBar *glProgress1 = nullptr;
    QPushButton *BitBtn1 = nullptr; ///< "Przerwij, samodzielnie wybiorę platformę CAD..." (cancel key)
    /// \brief The detection's timer, on the one clock; made by Execute, stopped until then.
    IWaitTimer *Timer1() const { return FTimer1.get(); }

    void Execute(int aIntervalMs, std::function<void()> aTick, std::function<void()> aAbort) override;
    void SetLabel(const QString &aText) override;
    void SetProgress(int aPercent) override;
    void SetTimerActive(bool aActive) override;
    void SetTopMost(bool aTopMost) override;
    void Close() override;

protected:
    /// The cancel key and the button both stop the detection.
    void reject() override;

private:
    std::unique_ptr<IWaitTimer> FTimer1;
    std::function<void()> FAbort;
    bool FClosed = false;
};
