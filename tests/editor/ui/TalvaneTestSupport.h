// The editor window's tests: a shown window whose view maps one drawing unit to one pixel with
// world Y up from the bottom edge, input driven with world points, and waiting for drawings.
#pragma once

#include "CadLinkWait.h"
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "FakeWaitClock.h"
#include "StdDialogs.h"
#include "TalvaneMain.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace talvanetest {

/// The clock of the window's waits in the tests: a sleep moves the time on without waiting (its
/// timers firing on the way) and then does the first thing planned for the time reached, so that
/// a wait (a pick's) sees each planned step of the user on its own.
class TTalvaneClock : public TFakeWaitClock
{
public:
    TTalvaneClock() { Now = 0; }
    void Sleep(int aMs) override
    {
        TFakeWaitClock::Sleep(aMs);
        const auto first = Planned.begin();
        if (first == Planned.end() || first->first > Now)
            return;
        const std::function<void()> action = std::move(first->second);
        Planned.erase(first);
        action();
    }
    /// Does aAction once aMs have passed from now (in the order planned when due together).
    void After(qint64 aMs, std::function<void()> aAction) { Planned.emplace(Now + aMs, std::move(aAction)); }

    std::multimap<qint64, std::function<void()>> Planned;
};

class TalvaneFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window's timers (the delayed drawing, the snap) run on the test's clock.
        fPreviousClock = SetWaitClock(Clock);
        Frm = std::make_unique<TTalvaneFrm>();
        Frm->resize(900, 650);
        Frm->show();
        QApplication::processEvents();
        Frm->StopRedraw();
        W = Frm->View().PixelWidth();
        H = Frm->View().PixelHeight();
        Frm->View().SetScale(1.0);
        Frm->View().SetCenter({W / 2.0, H / 2.0, 0});
        Frm->Redraw(false);
    }

    void TearDown() override
    {
        Frm->StopRedraw();
        Frm.reset();
        SetWaitClock(fPreviousClock);
    }

    std::shared_ptr<ICadModelEntities> Space() const { return Frm->CadDoc->Get_ModelSpace(); }

    /// A polyline through the points (added as a feature would add it).
    std::shared_ptr<ICadModelPolylineEntity> AddLine(std::initializer_list<TCadPoint3D> aPoints)
    {
        return Space()->Add3DPoly(TCadPoint3DArray(aPoints));
    }

    /// A block "KRZYZ": a cross of two lines 20 units long about its origin.
    void AddCrossBlock()
    {
        const auto block =
            std::dynamic_pointer_cast<ICadModelBlock>(Frm->CadDoc->Get_Blocks()->Add(QStringLiteral("KRZYZ")));
        ASSERT_TRUE(block);
        block->Add3DPoly(TCadPoint3DArray{{-10, 0, 0}, {10, 0, 0}});
        block->Add3DPoly(TCadPoint3DArray{{0, -10, 0}, {0, 10, 0}});
        Frm->UpdateCBs();
        Frm->SymbolBox->setCurrentIndex(Frm->SymbolBox->findText(QStringLiteral("KRZYZ")));
    }

    QPoint Pix(double x, double y) const
    {
        int px, py;
        Frm->View().WorldToScreen(x, y, px, py);
        return {px, py};
    }

    static TShiftState Held(Qt::MouseButtons aButtons, Qt::KeyboardModifiers aMods = Qt::NoModifier)
    {
        TShiftState s;
        s.Buttons = aButtons;
        s.Modifiers = aMods;
        return s;
    }

    /// A click at a world point: a move there, a press and a release.
    void Click(double x, double y, Qt::MouseButton aButton = Qt::LeftButton, Qt::KeyboardModifiers aMods = Qt::NoModifier)
    {
        Frm->onMouseMove(Held(Qt::NoButton, aMods), x, y);
        Frm->onMouseDown(aButton, Held(aButton, aMods), x, y);
        Frm->onMouseUp(aButton, Held(Qt::NoButton, aMods), x, y);
    }

    void Move(double x, double y, Qt::MouseButtons aButtons = Qt::NoButton, Qt::KeyboardModifiers aMods = Qt::NoModifier)
    {
        Frm->onMouseMove(Held(aButtons, aMods), x, y);
    }

    /// A press at one world point, moves to the other and a release there.
    void DragWorld(double x0, double y0, double x1, double y1, Qt::MouseButton aButton = Qt::LeftButton,
                   Qt::KeyboardModifiers aMods = Qt::NoModifier)
    {
        Frm->onMouseMove(Held(Qt::NoButton, aMods), x0, y0);
        Frm->onMouseDown(aButton, Held(aButton, aMods), x0, y0);
        Frm->onMouseMove(Held(aButton, aMods), (x0 + x1) / 2, (y0 + y1) / 2);
        Frm->onMouseMove(Held(aButton, aMods), x1, y1);
        Frm->onMouseUp(aButton, Held(Qt::NoButton, aMods), x1, y1);
    }

    /// Waits until a drawing finished after the call (false after aMs).
    bool WaitForFrame(int aFramesBefore, int aMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (Frm->FramesFinished() == aFramesBefore && t.elapsed() < aMs) {
            Clock->Advance(1); // a drawing put off by a delay starts
            QApplication::processEvents();
            QThread::msleep(1);
        }
        return Frm->FramesFinished() != aFramesBefore;
    }

    /// Lets aMs pass on the clock, a millisecond at a time with the events handled, then lets a
    /// drawing that started on the way finish and show.
    void Settle(int aMs)
    {
        for (int i = 0; i < aMs; ++i) {
            Clock->Advance(1);
            QApplication::processEvents();
        }
        QElapsedTimer t;
        t.start();
        while (Frm->IsRedrawing() && t.elapsed() < 20000) {
            QApplication::processEvents();
            QThread::yieldCurrentThread();
        }
        QApplication::processEvents();
    }

    int UndoKind(int aIndex) const { return Frm->Undo.Entry(aIndex).mode; }

    const std::shared_ptr<TTalvaneClock> Clock = std::make_shared<TTalvaneClock>();
    std::shared_ptr<IWaitClock> fPreviousClock;
    std::unique_ptr<TTalvaneFrm> Frm;
    int W = 0, H = 0;
};

/// Answers the message boxes in place of the user and keeps what they said.
struct TTalvaneMessages
{
    QStringList Texts;
    QList<TMsgDlgType> Types; ///< the kind of each message, in the order of Texts
    int Answer = mrCancel;
    TMessageDialogHook Previous;

    TTalvaneMessages()
    {
        Previous = SetMessageDialogHook([this](const QString &aMsg, TMsgDlgType aType, TMsgDlgButtons, qint64) {
            Texts << aMsg;
            Types << aType;
            return Answer;
        });
    }
    ~TTalvaneMessages() { SetMessageDialogHook(Previous); }
};

} // namespace talvanetest
