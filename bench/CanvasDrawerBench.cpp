// The editor's canvas drawer redrawing 1M entities (8-vertex polylines, lines, points, short
// texts, block references) over 100 x 60 km in national coordinates into a 1920 x 1080 image,
// at zoom-all and at windows of 1/10 and 1/1000 of the extent's width. Beside it, in the same
// run, a plain QPainter loop draws the same primitives from plain arrays, with one pen and one
// font and no culling: the drawer's figure is meant as a ratio to it. Also: how soon a stop
// request ends a running redraw, and what the undo history of an opened 1M drawing takes.
#include "BenchApplication.h"
#include "BenchDrawing.h"
#include "BenchUndoOwner.h"
#include "CadModelCanvasDrawer.h"
#include "CadModelImpl.h"
#include "EditorUndo.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <atomic>
#include <chrono>
#include <cmath>
#include <malloc.h>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int EntityCount = 1'000'000;
constexpr int ImageWidth = 1920, ImageHeight = 1080;
using benchsupport::X0;
using benchsupport::Y0;
using benchsupport::ExtentW;
using benchsupport::ExtentH;

using benchsupport::EnsureApplication;

using TPlain = benchsupport::TPlainDrawing;

double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

struct TScene
{
    std::shared_ptr<CmDocument> Doc = CmDocument::Create();
    double DocBytes = 0.0; // heap the 1M entities take
    TPlain Plain;

    TScene()
    {
        const double heap0 = HeapBytes();
        benchsupport::FillSurveyDrawing(*Doc, EntityCount);
        DocBytes = HeapBytes() - heap0;
        Plain = benchsupport::PlainDrawingOf(*Doc);
    }
};

TScene &Scene()
{
    static TScene scene;
    return scene;
}

// The view: zoom-all for fraction 1, else a window of that fraction of the extent's width
// about the extent's centre.
void SetupView(TCadModelView2D &v, double fraction)
{
    v.SetPixelWidth(ImageWidth);
    v.SetPixelHeight(ImageHeight);
    const double cx = X0 + ExtentW / 2, cy = Y0 + ExtentH / 2;
    const double w = ExtentW * fraction, h = ExtentH * fraction;
    v.ZoomWindow(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
}

void DrawerRun(benchmark::State &state, bool indexed)
{
    EnsureApplication();
    TScene &scene = Scene();
    const double fraction = 1.0 / double(state.range(0));
    QImage image(ImageWidth, ImageHeight, QImage::Format_RGB32);
    TCadModelCanvasDrawer drawer;
    drawer.UseEntityIndex = indexed;
    SetupView(drawer.CadView(), fraction);
    drawer.SetView();
    auto ms = scene.Doc->Get_ModelSpace();
    if (indexed) {
        // The index is built by the first drawing of the list: timed apart.
        QPainter painter(&image);
        drawer.Canvas = &painter;
        const auto t0 = std::chrono::steady_clock::now();
        drawer.DrawDrwLst(ms);
        state.counters["first_drawing_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    for (auto _ : state) {
        QPainter painter(&image);
        drawer.Canvas = &painter;
        drawer.ClearScreen();
        drawer.DrawDrwLst(ms);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["entities/s"] = benchmark::Counter(double(EntityCount), benchmark::Counter::kIsIterationInvariantRate);
}
void BM_CanvasDrawer(benchmark::State &state)
{
    DrawerRun(state, false);
}
BENCHMARK(BM_CanvasDrawer)->Arg(1)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CanvasDrawerIndexed(benchmark::State &state)
{
    DrawerRun(state, true);
}
BENCHMARK(BM_CanvasDrawerIndexed)->Arg(1)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainQPainterLoop(benchmark::State &state)
{
    EnsureApplication();
    const TPlain &plain = Scene().Plain;
    TCadModelView2D view;
    SetupView(view, 1.0 / double(state.range(0)));
    const double s = view.Scale(), ox = view.MinX(), oy = view.MaxY();
    auto px = [&](const QPointF &p) { return QPointF((p.x() - ox) / s, (oy - p.y()) / s); };
    QImage image(ImageWidth, ImageHeight, QImage::Format_RGB32);
    std::vector<QPointF> buf;
    QFont font;
    font.setPixelSize(10);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::white);
        painter.setPen(QPen(Qt::black, 0));
        painter.setFont(font);
        for (const auto &pl : plain.Polylines) {
            buf.clear();
            for (const QPointF &p : pl)
                buf.push_back(px(p));
            painter.drawPolyline(buf.data(), int(buf.size()));
        }
        for (const QPointF &p : plain.Points)
            painter.drawPoint(px(p));
        for (const auto &[p, text] : plain.Texts)
            painter.drawText(px(p), text);
        for (const QPointF &ins : plain.Symbols)
            for (const auto &part : plain.Block) {
                buf.clear();
                for (const QPointF &p : part)
                    buf.push_back(px(p + ins));
                painter.drawPolyline(buf.data(), int(buf.size()));
            }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["entities/s"] = benchmark::Counter(double(EntityCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainQPainterLoop)->Arg(1)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// From a stop request to the end of a running redraw (at 1/10 of the width, the slowest view).
void BM_CanvasDrawerStopLatency(benchmark::State &state)
{
    EnsureApplication();
    TScene &scene = Scene();
    QImage image(ImageWidth, ImageHeight, QImage::Format_RGB32);
    TCadModelCanvasDrawer drawer;
    SetupView(drawer.CadView(), 0.1);
    drawer.SetView();
    auto ms = scene.Doc->Get_ModelSpace();
    double worst = 0.0;
    for (auto _ : state) {
        QPainter painter(&image);
        drawer.Canvas = &painter;
        std::thread worker([&] { drawer.DrawDrwLst(ms); });
        while (!drawer.IsWorking())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto t0 = std::chrono::steady_clock::now();
        drawer.StopDrawing();
        worker.join();
        const double ms_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(ms_);
        worst = std::max(worst, ms_ * 1000.0);
        painter.end();
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_CanvasDrawerStopLatency)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

using TNullOwner = benchsupport::TNullUndoOwner;

// The initial entries of an opened 1M drawing, against what the drawing itself takes.
void BM_UndoOpenedDrawing(benchmark::State &state)
{
    TScene &scene = Scene();
    TNullOwner owner;
    owner.Space = scene.Doc->Get_ModelSpace();
    double historyBytes = 0.0;
    for (auto _ : state) {
        TUndoHistory history(owner);
        const double h0 = HeapBytes();
        history.RecordInitialEntities(owner.Space);
        historyBytes = HeapBytes() - h0;
        benchmark::DoNotOptimize(history.Count());
    }
    state.counters["history_bytes_per_entity"] = historyBytes / EntityCount;
    state.counters["drawing_bytes_per_entity"] = scene.DocBytes / EntityCount;
    state.counters["history_to_drawing"] = historyBytes / scene.DocBytes;
}
BENCHMARK(BM_UndoOpenedDrawing)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
