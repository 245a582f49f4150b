// The editor window on the 1M-entity survey drawing (BenchDrawing.h) in a 1600 x 900 paint box:
// - a wheel notch to the finished image (the window waits 50 ms for further notches, then draws
//   on its thread), beside the drawer's bare redraw of the same two views in the same run, and
//   a drawing started without the wheel;
// - how soon a second notch ends the drawing the first one started;
// - a snap at a point through the window's box index, beside a linear scan of all boxes.
#include "BenchApplication.h"
#include "BenchDrawing.h"
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "TalvaneMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace {

constexpr int TalvaneEntityCount = 1'000'000;
using benchsupport::ExtentH;
using benchsupport::ExtentW;
using benchsupport::X0;
using benchsupport::Y0;

struct TTalvaneScene
{
    std::unique_ptr<TTalvaneFrm> Frm;

    TTalvaneScene()
    {
        benchsupport::EnsureApplication();
        Frm = std::make_unique<TTalvaneFrm>();
        std::shared_ptr<ICadModelDocument> doc = CmDocument::Create();
        benchsupport::FillSurveyDrawing(*doc, TalvaneEntityCount);
        Frm->SetDocument(doc);
        Frm->resize(1600, 1000);
        Frm->show();
        QApplication::processEvents();
        Frm->ZoomAll();
        WaitForFrame(Frm->FramesFinished());
        // One view in: the first drawing there builds nothing new later.
        Notch(120);
        Notch(-120);
    }

    void WaitForFrame(int aBefore)
    {
        while (Frm->FramesFinished() == aBefore)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    /// A wheel notch about the middle of the paint box; the time until its image is shown.
    double Notch(int aDelta)
    {
        const int before = Frm->FramesFinished();
        const TCadPoint3D c = Frm->View().Center();
        QElapsedTimer t;
        t.start();
        Frm->WheelZoom(aDelta, c.X, c.Y);
        WaitForFrame(before);
        return t.nsecsElapsed() / 1e9;
    }
};

TTalvaneScene &TalvaneScene()
{
    static TTalvaneScene scene;
    return scene;
}

void BM_TalvaneWheelNotchToFrame(benchmark::State &state)
{
    TTalvaneScene &scene = TalvaneScene();
    int delta = 120;
    for (auto _ : state) {
        state.SetIterationTime(scene.Notch(delta));
        delta = -delta;
    }
    state.counters["delay_ms"] = 50;
}
BENCHMARK(BM_TalvaneWheelNotchToFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The drawer alone, drawing the same two views into an image of the same size, on the calling
// thread (argument 0) and on a thread of its own (1), which shows what the machine's load does
// to a drawing thread.
void BM_TalvaneBareRedraw(benchmark::State &state)
{
    TTalvaneScene &scene = TalvaneScene();
    TTalvaneFrm &frm = *scene.Frm;
    frm.StopRedraw();
    const TCadModelView2D &v = frm.View();
    QImage image(v.PixelWidth(), v.PixelHeight(), QImage::Format_RGB32);
    TCadModelCanvasDrawer drawer;
    drawer.UseEntityIndex = true;
    drawer.CadView().SetPixelWidth(v.PixelWidth());
    drawer.CadView().SetPixelHeight(v.PixelHeight());
    const TCadPoint3D c = v.Center();
    const double scales[2] = {v.Scale(), v.Scale() * 0.6};
    const auto space = frm.CadDoc->Get_ModelSpace();
    int which = 0;
    const auto draw = [&] {
        QPainter painter(&image);
        drawer.Canvas = &painter;
        drawer.CadView().SetScale(scales[which]);
        drawer.CadView().SetCenter(c);
        drawer.SetView();
        drawer.ClearScreen();
        drawer.DrawDrwLst(space);
        drawer.Canvas = nullptr;
        which = 1 - which;
    };
    draw(); // builds the index
    for (auto _ : state) {
        if (state.range(0)) {
            std::thread worker(draw);
            worker.join();
        } else
            draw();
    }
}
BENCHMARK(BM_TalvaneBareRedraw)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// A second notch while the first one's drawing runs: the time the window takes to stop it.
void BM_TalvaneSecondNotchStop(benchmark::State &state)
{
    TTalvaneScene &scene = TalvaneScene();
    TTalvaneFrm &frm = *scene.Frm;
    double worst = 0;
    int running = 0;
    for (auto _ : state) {
        frm.Redraw();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        running += frm.IsRedrawing() ? 1 : 0;
        const TCadPoint3D c = frm.View().Center();
        QElapsedTimer t;
        t.start();
        frm.WheelZoom(120, c.X, c.Y);
        const double seconds = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        frm.WheelZoom(-120, c.X, c.Y);
    }
    frm.StopRedraw();
    state.counters["worst_ms"] = worst * 1000;
    state.counters["stopped_running"] = running;
}
BENCHMARK(BM_TalvaneSecondNotchStop)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

std::vector<TCadPoint3D> TalvaneSnapPoints()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(0, ExtentW), uy(0, ExtentH);
    std::vector<TCadPoint3D> points;
    for (int i = 0; i < 64; ++i)
        points.push_back({X0 + ux(rng), Y0 + uy(rng), 0});
    return points;
}

void BM_TalvaneSnap(benchmark::State &state)
{
    TTalvaneScene &scene = TalvaneScene();
    TTalvaneFrm &frm = *scene.Frm;
    frm.StopRedraw();
    const std::vector<TCadPoint3D> points = TalvaneSnapPoints();
    frm.Snap(points[0].X, points[0].Y); // builds the index
    size_t i = 0;
    int snapped = 0;
    for (auto _ : state) {
        const TCadPoint3D &p = points[i++ % points.size()];
        frm.Snap(p.X, p.Y);
        snapped += frm.SnapResult == TSnapResult::srPoint ? 1 : 0;
    }
    state.counters["snapped"] = snapped;
}
BENCHMARK(BM_TalvaneSnap)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same search over all boxes one by one, then the same key-point choice.
void BM_TalvaneSnapLinearScan(benchmark::State &state)
{
    TTalvaneScene &scene = TalvaneScene();
    TTalvaneFrm &frm = *scene.Frm;
    frm.StopRedraw();
    const auto space = frm.CadDoc->Get_ModelSpace();
    const std::vector<TCadPoint3D> points = TalvaneSnapPoints();
    const double r = frm.snpr * frm.View().Scale();
    size_t i = 0;
    int snapped = 0;
    for (auto _ : state) {
        const TCadPoint3D &p = points[i++ % points.size()];
        const TCadPoint3D lo{p.X - r, p.Y - r, 0}, hi{p.X + r, p.Y + r, 0};
        std::vector<std::shared_ptr<ICadModelEntity>> found;
        const int count = space->Get_Count();
        for (int k = 0; k < count; ++k) {
            const std::shared_ptr<ICadModelEntity> e = space->Item(k);
            TCadPoint3D a, b;
            if (!e->GetBoundingBox(a, b) || a.X > hi.X || b.X < lo.X || a.Y > hi.Y || b.Y < lo.Y)
                continue;
            if (e->IsCrossingRect(lo, hi) || e->IsInsideRect(lo, hi))
                found.push_back(e);
        }
        for (int k = int(found.size()) - 1; k >= 0; --k) {
            PCadPoint3D key = nullptr;
            if (found[size_t(k)]->GetClosestKeyPoint(p, key) && key && std::hypot(key->X - p.X, key->Y - p.Y) < r) {
                ++snapped;
                break;
            }
        }
    }
    state.counters["snapped"] = snapped;
}
BENCHMARK(BM_TalvaneSnapLinearScan)->Iterations(20)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

namespace {

// A drawing started at once (no wheel, no delay) until its image is handed to the window.
void BM_TalvaneThreadedRedraw(benchmark::State &state)
{
    TTalvaneScene &scene = TalvaneScene();
    TTalvaneFrm &frm = *scene.Frm;
    for (auto _ : state) {
        const int before = frm.FramesFinished();
        QElapsedTimer t;
        t.start();
        frm.Redraw();
        scene.WaitForFrame(before);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_TalvaneThreadedRedraw)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
}
