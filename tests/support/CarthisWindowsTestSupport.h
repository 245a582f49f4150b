// The program's windows as a user meets them, for tests that start a command from its menu item:
// the main window with the built-in editor beside it, built as the program builds them, the CAD
// link on the editor (platform 50), and the user's input into the editor played while a command
// waits for it: clicks at drawing points and keys, each on a pass of the editor's wait, driven by
// the program's clock (never by time).
#pragma once

#include "AppIniFile.h"
#include "CarthisTestSettings.h"
#include "CadClientApplicationIntf.h"
#include "CadLinkEditor.h"
#include "CadLinkServicesImpl.h"
#include "CadLinkStartup.h"
#include "CarthisMain.h"
#include "Corvane.h"
#include "FakeWaitClock.h"
#include "Lang.h"
#include "Registry.h"
#include "TalvaneApplication.h"
#include "TalvaneDocument.h"
#include "TalvaneMain.h"
#include "WaitClock.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace carthistest {

/// \brief Plays the user's input into an editor window while the editor waits for a pick.
///
/// Each step runs on one pass of the editor's wait (the wait rests on the program's clock, whose
/// OnSleep calls the player), so a step never runs before the editor asks, and the next one waits
/// for the next pass. Prompts gets the status bar's text before each step. A wait that finds no
/// step left is ended with Escape after a number of passes and counted in Stuck.
class TEditorInputPlayer
{
public:
    explicit TEditorInputPlayer(TTalvaneFrm *aEditor) : fEditor(aEditor)
    {
        fClock = std::make_shared<TFakeWaitClock>();
        fClock->OnSleep = [this](qint64) { Pass(); };
        fPrevious = SetWaitClock(fClock);
    }
    ~TEditorInputPlayer() { SetWaitClock(fPrevious); }
    TEditorInputPlayer(const TEditorInputPlayer &) = delete;
    TEditorInputPlayer &operator=(const TEditorInputPlayer &) = delete;

    /// \brief A click at a point of the drawing (a press with no move before it, so that the
    /// pick takes the point where it is pressed).
    void Click(double aX, double aY, Qt::MouseButton aButton = Qt::LeftButton)
    {
        fSteps.push_back([this, aX, aY, aButton] {
            int px = 0, py = 0;
            fEditor->View().WorldToScreen(aX, aY, px, py);
            QTest::mouseClick(fEditor->Img, aButton, Qt::NoModifier, QPoint(px, py));
        });
    }
    void Key(Qt::Key aKey)
    {
        fSteps.push_back([this, aKey] { QTest::keyClick(fEditor->Img, aKey); });
    }
    /// \brief A click that comes through the window system, as the user's own click does: a
    /// modal window of the program holds it back as it holds back the user's.
    void UserClick(double aX, double aY, Qt::MouseButton aButton = Qt::LeftButton)
    {
        fSteps.push_back([this, aX, aY, aButton] {
            int px = 0, py = 0;
            fEditor->View().WorldToScreen(aX, aY, px, py);
            QTest::mouseClick(fEditor->window()->windowHandle(), aButton, Qt::NoModifier,
                              fEditor->Img->mapTo(fEditor->window(), QPoint(px, py)));
        });
    }
    /// \brief A key pressed in the editor's window, through the window system as UserClick.
    void UserKey(Qt::Key aKey)
    {
        fSteps.push_back([this, aKey] { QTest::keyClick(fEditor->window()->windowHandle(), aKey); });
    }
    /// \brief Any other step, played as the ones above.
    void Then(std::function<void()> aStep) { fSteps.push_back(std::move(aStep)); }

    /// \brief Whether every step was played.
    bool Done() const { return fSteps.empty(); }
    int Stuck = 0;
    QStringList Prompts;
    TFakeWaitClock &Clock() { return *fClock; }

private:
    bool EditorWaits() const
    {
        if (!fEditor)
            return false;
        const auto application = std::dynamic_pointer_cast<TTalvaneApplication>(fEditor->CadApplication);
        return application && application->Picking();
    }
    void Pass()
    {
        if (fPlaying || !EditorWaits())
            return;
        fPlaying = true;
        if (!fSteps.empty()) {
            fIdlePasses = 0;
            Prompts << (fEditor->StatusPrompt ? fEditor->StatusPrompt->text() : QString());
            const std::function<void()> step = std::move(fSteps.front());
            fSteps.pop_front();
            step();
        } else if (++fIdlePasses > 200) {
            fIdlePasses = 0;
            ++Stuck;
            QTest::keyClick(fEditor->Img, Qt::Key_Escape);
        }
        fPlaying = false;
    }

    QPointer<TTalvaneFrm> fEditor;
    std::shared_ptr<TFakeWaitClock> fClock;
    std::shared_ptr<IWaitClock> fPrevious;
    std::deque<std::function<void()>> fSteps;
    int fIdlePasses = 0;
    bool fPlaying = false;
};

/// \brief The main window with its editor, as the program starts them, settings and registry in
/// a folder of the test's own; the CAD link takes the editor. The editor shows one drawing unit a
/// pixel around ViewCentre.
class TCarthisWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        carthistest::StartTestSettings(Dir.path());
        Form = new TCarthisFrm({}, true);
        Form->show();
        Editor = Form->Editor();
        ASSERT_TRUE(Editor);
        Editor->resize(900, 650);
        Editor->show();
        QApplication::processEvents();
        ShowDrawingAround(ViewCentre, 1.0);
        Input = std::make_unique<TEditorInputPlayer>(Editor.data());
        // The link takes the editor as the program's start does.
        ASSERT_TRUE(InitCadLink());
        ASSERT_EQ(CadPlatform, cadRvxCad);
    }
    void TearDown() override
    {
        Input.reset();
        delete Form.data();
        carthistest::EndTestSettings();
    }

    /// \brief The editor shows aCentre at aUnitsPerPixel drawing units a pixel.
    void ShowDrawingAround(const TCadPoint3D &aCentre, double aUnitsPerPixel)
    {
        // The view's scale is drawing units a pixel.
        Editor->View().SetScale(aUnitsPerPixel);
        Editor->View().SetCenter(aCentre);
        Editor->Redraw(false);
    }
    /// \brief Triggers the main window's menu item, as a click on it does; fails when it is
    /// missing or disabled.
    void Trigger(const char *aName)
    {
        QAction *item = Form->MenuItem(QLatin1String(aName));
        ASSERT_TRUE(item) << aName;
        ASSERT_TRUE(item->isEnabled()) << aName;
        item->trigger();
    }
    std::shared_ptr<ICadModelEntities> ModelSpace() { return Editor->CadDoc->Get_ModelSpace(); }
    /// \brief A closed polyline added to the editor's drawing, on aLayer with the attribute
    /// string, with a handle of the drawing's as an opened drawing gives its entities.
    std::shared_ptr<ICadModelEntity> AddClosedPolyline(const TCadPoint3DArray &aPoints, const QString &aLayer,
                                                       const QString &aXData = QString())
    {
        const auto poly = ModelSpace()->Add3DPoly(aPoints);
        poly->Set_Closed(true);
        poly->Set_LayerName(aLayer);
        poly->Set_XDataString(aXData);
        if (const auto document = std::dynamic_pointer_cast<TTalvaneDocument>(Editor->CadDoc))
            document->AssignMissingHandles();
        EXPECT_FALSE(poly->Get_Handle().isEmpty());
        Editor->Redraw(false);
        return poly;
    }

    QTemporaryDir Dir;
    QPointer<TCarthisFrm> Form;
    QPointer<TTalvaneFrm> Editor;
    std::unique_ptr<TEditorInputPlayer> Input;
    TCadPoint3D ViewCentre{450, 300, 0};
};

} // namespace carthistest
