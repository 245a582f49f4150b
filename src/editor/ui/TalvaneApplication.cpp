#include "TalvaneApplication.h"

#include "TalvaneDocument.h"

#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "TalvaneMain.h"

#include "CadLinkWait.h"
#include "WaitDialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <deque>

#include <algorithm>

namespace {

// Working mode of the window while a feature waits for a click, and the zoom mode that the
// user may enter and leave again during the wait.
constexpr int TalvanePickMode = 161;
constexpr int TalvaneZoomMode = 100;
// The rest between two looks of a wait at what the user did (another tool chosen).
constexpr int TalvanePickPollMs = 10;

// Picks answered without the user: set only for tests of the program as a whole.
std::deque<TCadPoint3D> &TalvaneScriptedPicks()
{
    static std::deque<TCadPoint3D> picks;
    return picks;
}

/// Ends a pick's wait on Escape pressed in the window and on the window being closed (hidden by
/// the program, not minimised by the user).
class TTalvanePickFilter : public QObject
{
public:
    TTalvanePickFilter(TTalvaneFrm *aMapa, QEventLoop &aLoop) : fMapa(aMapa), fLoop(aLoop) {}

    bool Escaped = false;

    bool eventFilter(QObject *aWatched, QEvent *aEvent) override
    {
        if (aEvent->type() == QEvent::KeyPress) {
            if (static_cast<QKeyEvent *>(aEvent)->key() == Qt::Key_Escape && InWindow(aWatched)) {
                Escaped = true;
                fLoop.quit();
                return true;
            }
        } else if (aEvent->type() == QEvent::Hide && aWatched == fMapa.data() && !aEvent->spontaneous()) {
            fLoop.quit();
        }
        return false;
    }

private:
    bool InWindow(QObject *aWatched) const
    {
        const auto *widget = qobject_cast<QWidget *>(aWatched);
        return fMapa && widget && (widget == fMapa.data() || fMapa->isAncestorOf(widget));
    }

    // Held as a plain widget: the window is compared with while it is being destroyed.
    QPointer<QWidget> fMapa;
    QEventLoop &fLoop;
};

/// The rubber rectangle from aFirst to the mouse.
std::function<TCadPoint3DArray(double, double)> RectangleBand(const TCadPoint3D &aFirst)
{
    return [first = aFirst](double ax, double ay) {
        return TCadPoint3DArray{{first.X, first.Y, 0}, {ax, first.Y, 0}, {ax, ay, 0}, {first.X, ay, 0}};
    };
}

/// The band through the points taken and the mouse, closed back to the first; none without a
/// point taken.
std::function<TCadPoint3DArray(double, double)> PolygonBand(const TCadPoint3DArray &aTaken)
{
    if (aTaken.empty())
        return {};
    return [points = aTaken](double ax, double ay) {
        TCadPoint3DArray vertices = points;
        vertices.push_back({ax, ay, 0});
        return vertices;
    };
}

} // namespace

std::shared_ptr<TTalvaneApplication> TTalvaneApplication::Create(TTalvaneFrm *aMapa)
{
    // Allocated apart from its reference counts: documents refer back to it weakly, and its
    // memory then goes with the last owner (a use after that is caught, not hidden).
    return std::shared_ptr<TTalvaneApplication>(new TTalvaneApplication(aMapa));
}

TTalvaneApplication::TTalvaneApplication(TTalvaneFrm *aMapa) : fMapa(aMapa) {}

TTalvaneApplication::~TTalvaneApplication() = default;

// ---------------------------------------------------------------------------------------------
// Document and view

std::shared_ptr<ICadModelDocument> TTalvaneApplication::Get_ActiveDocument()
{
    if (!fMapa)
        return nullptr;
    const std::shared_ptr<ICadModelDocument> document = fMapa->CadDoc;
    // The drawing knows its application, as a drawing of a CAD program does.
    if (auto *database = dynamic_cast<CmDatabase *>(document.get()); database && database->fApplication.expired())
        database->fApplication = weak_from_this();
    return document;
}

void TTalvaneApplication::Set_ActiveDocument(const std::shared_ptr<ICadModelDocument> &value)
{
    if (fMapa && value)
        fMapa->SetDocument(value);
}

void TTalvaneApplication::Update()
{
    if (fMapa)
        fMapa->UpdateCBs();
}

void TTalvaneApplication::Quit()
{
    if (fMapa)
        fMapa->close();
}

void TTalvaneApplication::ZoomExtents()
{
    if (fMapa)
        fMapa->ZoomAll();
}

void TTalvaneApplication::ZoomCenter(const TCadPoint3D &Center, double ZoomFactor)
{
    if (!fMapa)
        return;
    // The view's zoom enlarges by its factor; a zoom factor of 2 here shows twice the width.
    fMapa->ZoomCenter(Center, ZoomFactor > 0 ? 1.0 / ZoomFactor : 1.0);
}

void TTalvaneApplication::ZoomWindow(const TCadPoint3D &LowerLeft, const TCadPoint3D &UpperRight)
{
    if (fMapa)
        fMapa->ZoomWindow(LowerLeft, UpperRight);
}

void TTalvaneApplication::Prompt(const QString &aPrompt)
{
    if (!fMapa)
        return;
    fMapa->StatusPrompt->setText(aPrompt);
    // The status bar has one line: a message between two picks stays in front of the next
    // pick's prompt, so that the user still reads it while answering.
    if (!fPicking)
        fMessageBeforePick = aPrompt;
}

void TTalvaneApplication::Prompt(const QString &aCommandDesc, const QString &aPrompt)
{
    if (aCommandDesc.isEmpty() || aPrompt.isEmpty())
        Prompt(aCommandDesc.isEmpty() ? aPrompt : aCommandDesc);
    else
        Prompt(aCommandDesc + QStringLiteral(": ") + aPrompt);
}

void TTalvaneApplication::SendDataPoint(double x, double y, double)
{
    if (!fMapa)
        return;
    const TShiftState none;
    fMapa->onMouseMove(none, x, y);
    TShiftState left;
    left.Buttons = Qt::LeftButton;
    if (fMapa)
        fMapa->onMouseDown(Qt::LeftButton, left, x, y);
}

std::shared_ptr<ICadModelDocument> TTalvaneApplication::GetEmptyDocument()
{
    return CmDocument::Create();
}

std::shared_ptr<ICadModelEntities> TTalvaneApplication::GetEmptyEntities()
{
    return std::make_shared<CmSelectionSet>();
}

std::shared_ptr<ICadModelDocument> TTalvaneApplication::GetSelectedEntitiesDocument()
{
    if (!fMapa || !fMapa->CadDoc)
        return nullptr;
    const std::vector<std::shared_ptr<ICadModelEntity>> selected = fMapa->SelectedEntities();
    if (selected.empty())
        return nullptr;
    const std::shared_ptr<CmDocument> document = CmDocument::Create();
    TTalvaneDocument::CopyEntitiesWithTables(selected, fMapa->CadDoc, document);
    return document;
}

// ---------------------------------------------------------------------------------------------
// Picks

void TTalvaneApplication::EnterPickMode(const QString &aPrompt, const TRubberBand &aRubber)
{
    TTalvaneFrm *mapa = fMapa.data();
    if (mapa->CadWorkingMode != TalvanePickMode)
        mapa->SetCadWorkingMode(TalvanePickMode);
    mapa->GetPointResult = false;
    // The snap found before the pick is not the answer: a press without a move snaps afresh.
    mapa->SnpDrw.reset();
    mapa->SnapResult = TSnapResult::srNone;
    mapa->Mess(fMessageBeforePick.isEmpty() ? aPrompt : fMessageBeforePick + QLatin1Char(' ') + aPrompt);
    fRubber.reset();
    mapa->OnPickMove = nullptr;
    if (aRubber) {
        const TCadPoint3DArray vertices = aRubber(mapa->xamm, mapa->yamm);
        if (vertices.size() >= 2) {
            // The band belongs to no document; the window draws it over the drawing and moves
            // its vertices with the mouse.
            const auto scratch = std::make_shared<CmEntities>();
            fRubber = scratch->Add3DPoly(vertices);
        }
    }
    if (fRubber) {
        if (mapa->CadDoc)
            mapa->CadDoc->ApplyActivePropsToEntity(fRubber);
        fRubber->Set_Closed(true);
        mapa->DrwEdLst = {fRubber};
        mapa->DrwEd = fRubber;
        mapa->PntEd = fRubber->Get_VertexCount() - 1;
        const std::shared_ptr<ICadModelPolylineEntity> rubber = fRubber;
        mapa->OnPickMove = [rubber, aRubber](double ax, double ay) {
            const TCadPoint3DArray vertices = aRubber(ax, ay);
            const int count = std::min(int(vertices.size()), rubber->Get_VertexCount());
            for (int i = 0; i < count; ++i)
                rubber->Set_Vertex(i, vertices[size_t(i)]);
        };
    }
    mapa->Img->update();
}

void TTalvaneApplication::LeavePickMode()
{
    const std::shared_ptr<ICadModelPolylineEntity> rubber = std::move(fRubber);
    TTalvaneFrm *mapa = fMapa.data();
    if (!mapa)
        return;
    mapa->OnPickMove = nullptr;
    mapa->OnPickPress = nullptr;
    if (rubber && std::find(mapa->DrwEdLst.begin(), mapa->DrwEdLst.end(), rubber) != mapa->DrwEdLst.end()) {
        mapa->DrwEdLst.clear();
        mapa->DrwEd.reset();
        mapa->PntEd = -1;
    }
    // A pick that ended without a click leaves the window in selection; a tool the user chose
    // meanwhile stays chosen.
    if (mapa->CadWorkingMode == TalvanePickMode) {
        mapa->SetCadWorkingMode(0);
        mapa->PrevCadWorkingMode = 0;
    }
    mapa->Img->update();
}

TTalvaneApplication::TPickAnswer TTalvaneApplication::WaitForClick(const QString &aPrompt, const TRubberBand &aRubber,
                                                                   TCadPoint3D &aPoint,
                                                                   std::shared_ptr<ICadModelEntity> &aEntity)
{
    aEntity.reset();
    if (!fMapa || fPickCancelled || !QCoreApplication::instance() || QCoreApplication::closingDown())
        return TPickAnswer::Cancel;
    if (!TalvaneScriptedPicks().empty()) {
        aPoint = TalvaneScriptedPicks().front();
        TalvaneScriptedPicks().pop_front();
        return TPickAnswer::Left;
    }
    TTalvaneFrm *mapa = fMapa.data();
    if (!mapa->isVisible())
        mapa->show();
    mapa->raise();
    mapa->activateWindow();
    EnterPickMode(aPrompt, aRubber);

    QEventLoop loop;
    bool answered = false;
    bool cancelled = false;
    Qt::MouseButton button = Qt::NoButton;
    fEndWait = [&] {
        cancelled = true;
        loop.quit();
    };
    mapa->OnPickPress = [&](Qt::MouseButton aButton) {
        answered = true;
        button = aButton;
        loop.quit();
    };
    TTalvanePickFilter filter(mapa, loop);
    QCoreApplication::instance()->installEventFilter(&filter);
    QObject::connect(mapa, &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    // Another tool ends the wait; the zoom tools do not: the user zooms and comes back (the
    // right button in the zoom mode returns to the pick, which then shows itself again).
    // Each pass of the loop handles what is pending, looks, then rests on the program's clock,
    // which the tests drive instead of waiting.
    QTimer poll;
    int lastMode = TalvanePickMode;
    bool ended = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ended)
            return;
        if (!fMapa || answered) {
            ended = true;
            loop.quit();
            return;
        }
        const int mode = fMapa->CadWorkingMode;
        if (mode == TalvanePickMode && lastMode == TalvaneZoomMode)
            EnterPickMode(aPrompt, aRubber);
        else if (mode != TalvanePickMode && mode != TalvaneZoomMode) {
            ended = true;
            loop.quit();
            return;
        }
        lastMode = mode;
        WaitClock().Sleep(TalvanePickPollMs);
    });
    poll.start(0);
    loop.exec();
    fEndWait = nullptr;
    poll.stop();
    fMessageBeforePick.clear();
    QCoreApplication::instance()->removeEventFilter(&filter);

    if (!fMapa)
        return TPickAnswer::Cancel; // the window is gone: nothing of it is touched
    fMapa->OnPickPress = nullptr;
    // The window takes the band it draws for the entity under a press on nothing: it is no
    // entity of the drawing.
    const std::shared_ptr<ICadModelPolylineEntity> rubber = fRubber;
    LeavePickMode();
    if (!answered || filter.Escaped || cancelled)
        return TPickAnswer::Cancel;
    if (button != Qt::LeftButton)
        return TPickAnswer::Right;
    aPoint = {fMapa->xac, fMapa->yac, 0};
    if (!rubber || fMapa->DrwClk.get() != static_cast<ICadModelEntity *>(rubber.get()))
        aEntity = fMapa->DrwClk;
    return TPickAnswer::Left;
}

/// Marks an application as picking for the lifetime of the scope and keeps it alive: the window
/// that holds it may be deleted while the pick waits. The program's wait windows open meanwhile
/// let the pick through, and their stop ends it.
class TTalvaneApplication::TPickScope
{
public:
    explicit TPickScope(std::shared_ptr<TTalvaneApplication> aApp)
        : fApp(std::move(aApp)), fWaitWindows([app = fApp.get()] { app->CancelPick(); })
    {
        fApp->fPicking = true;
        fApp->fPickCancelled = false;
    }
    ~TPickScope()
    {
        fApp->fPicking = false;
        fApp->fPickCancelled = false;
    }
    TPickScope(const TPickScope &) = delete;
    TPickScope &operator=(const TPickScope &) = delete;

private:
    std::shared_ptr<TTalvaneApplication> fApp;
    TPickBesideWaitWindows fWaitWindows;
};

void TTalvaneApplication::CancelPick()
{
    if (!fPicking)
        return;
    fPickCancelled = true;
    if (fEndWait) {
        // A copy: the call ends the wait that owns the function.
        const std::function<void()> end = fEndWait;
        end();
    }
}

bool TTalvaneApplication::GetPoint(const QString &Prompt, TCadPoint3D &CadPoint)
{
    if (fPicking || !fMapa)
        return false; // one pick at a time
    TPickScope scope(shared_from_this());
    TCadPoint3D point{};
    std::shared_ptr<ICadModelEntity> entity;
    if (WaitForClick(Prompt, nullptr, point, entity) != TPickAnswer::Left)
        return false;
    CadPoint = point;
    return true;
}

bool TTalvaneApplication::GetPoint(const QString &Prompt, double &x, double &y, double &z)
{
    TCadPoint3D point{};
    if (!GetPoint(Prompt, point))
        return false;
    x = point.X;
    y = point.Y;
    z = point.Z;
    return true;
}

bool TTalvaneApplication::GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity,
                                    TCadPoint3D &PickedPoint)
{
    entity.reset();
    if (fPicking || !fMapa)
        return false;
    TPickScope scope(shared_from_this());
    for (;;) {
        TCadPoint3D point{};
        std::shared_ptr<ICadModelEntity> picked;
        if (WaitForClick(Prompt, nullptr, point, picked) != TPickAnswer::Left)
            return false;
        if (picked) {
            entity = picked;
            PickedPoint = point;
            return true;
        }
        // A click on nothing asks again.
    }
}

bool TTalvaneApplication::GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity, double &x,
                                    double &y, double &z)
{
    TCadPoint3D point{};
    if (!GetEntity(Prompt, entity, point))
        return false;
    x = point.X;
    y = point.Y;
    z = point.Z;
    return true;
}

bool TTalvaneApplication::GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity)
{
    TCadPoint3D point{};
    return GetEntity(Prompt, entity, point);
}

bool TTalvaneApplication::GetRect(const QString &Prompt, TCadPoint3D &minPoint, TCadPoint3D &maxPoint)
{
    if (fPicking || !fMapa)
        return false;
    TPickScope scope(shared_from_this());
    TCadPoint3D first{}, second{};
    std::shared_ptr<ICadModelEntity> entity;
    if (WaitForClick(Prompt, nullptr, first, entity) != TPickAnswer::Left)
        return false;
    if (WaitForClick(Prompt, RectangleBand(first), second, entity) != TPickAnswer::Left)
        return false;
    minPoint = {std::min(first.X, second.X), std::min(first.Y, second.Y), 0};
    maxPoint = {std::max(first.X, second.X), std::max(first.Y, second.Y), 0};
    return true;
}

bool TTalvaneApplication::GetRect(const QString &Prompt, double &xmin, double &ymin, double &xmax, double &ymax)
{
    TCadPoint3D low{}, high{};
    if (!GetRect(Prompt, low, high))
        return false;
    xmin = low.X;
    ymin = low.Y;
    xmax = high.X;
    ymax = high.Y;
    return true;
}

bool TTalvaneApplication::GetShape(const QString &Prompt, TCadPoint3DArray &VerticesList)
{
    if (fPicking || !fMapa)
        return false;
    TPickScope scope(shared_from_this());
    TCadPoint3DArray points;
    for (;;) {
        TCadPoint3D point{};
        std::shared_ptr<ICadModelEntity> entity;
        const TPickAnswer answer = WaitForClick(Prompt, PolygonBand(points), point, entity);
        if (answer == TPickAnswer::Cancel)
            return false;
        if (answer == TPickAnswer::Right)
            break;
        points.push_back({point.X, point.Y, 0});
    }
    if (points.size() < 3)
        return false;
    VerticesList = std::move(points);
    return true;
}

TTalvaneApplication::TUserInput TTalvaneApplication::WaitForInput(const QString &aPrompt, TBand aBand,
                                                                  const TCadPoint3DArray &aTaken)
{
    TUserInput input;
    if (fPicking || !fMapa)
        return input; // one pick at a time
    TPickScope scope(shared_from_this());
    // The band runs in the drawing's plane, as the picks' own bands do.
    TCadPoint3DArray taken;
    taken.reserve(aTaken.size());
    for (const TCadPoint3D &point : aTaken)
        taken.push_back({point.X, point.Y, 0});
    TRubberBand band;
    if (aBand == TBand::Rectangle && !taken.empty())
        band = RectangleBand(taken.front());
    else if (aBand == TBand::Polygon)
        band = PolygonBand(taken);
    TCadPoint3D point{};
    std::shared_ptr<ICadModelEntity> entity;
    switch (WaitForClick(aPrompt, band, point, entity)) {
    case TPickAnswer::Left:
        input.Kind = TUserInput::TKind::Left;
        input.Point = point;
        input.Entity = std::move(entity);
        break;
    case TPickAnswer::Right:
        input.Kind = TUserInput::TKind::Right;
        break;
    case TPickAnswer::Cancel:
        break;
    }
    return input;
}

void SetTalvaneScriptedPicks(const TCadPoint3DArray &aPoints)
{
    TalvaneScriptedPicks().assign(aPoints.begin(), aPoints.end());
}
