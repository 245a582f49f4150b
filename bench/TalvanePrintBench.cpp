// Printing from the editor: the 1M-entity survey drawing (BenchDrawing.h) drawn as the print
// image of an A3 page at 300 dpi (3508 x 4961 pixels) covering the whole extent, beside a plain
// QPainter loop that draws the same primitives from plain arrays into an image of the same size
// in the same run. Peak memory of one image of each is reported beside the time.
#include "BenchApplication.h"
#include "BenchDrawing.h"
#include "BenchMemory.h"
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "TalvaneMain.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

namespace {

// Tied to the counters as well as the drawing: the entities/s rates below are computed from this
// number, not from what was really painted.
constexpr int PrintEntityCount = 1'000'000;
// A3 portrait at 300 dpi.
constexpr int PrintA3WidthMM = 297, PrintA3HeightMM = 420, PrintDpi = 300;
using benchsupport::ExtentH;
using benchsupport::ExtentW;
using benchsupport::X0;
using benchsupport::Y0;

int PrintPixels(int aMM)
{
    return int(std::lround(aMM / 25.4 * PrintDpi));
}

using TPrintPlain = benchsupport::TPlainDrawing;

// The form and the plain arrays come from one document, so both contenders draw the same entities.
struct TPrintScene
{
    std::unique_ptr<TTalvaneFrm> Frm;
    TPrintPlain Plain;

    TPrintScene()
    {
        benchsupport::EnsureApplication();
        Frm = std::make_unique<TTalvaneFrm>();
        std::shared_ptr<ICadModelDocument> doc = CmDocument::Create();
        benchsupport::FillSurveyDrawing(*doc, PrintEntityCount);
        Frm->SetDocument(doc);
        Frm->StopRedraw();
        // The page and a scale at which the whole extent fits its width and height.
        Frm->MaxWidithMM = PrintA3WidthMM;
        Frm->MaxHeightMM = PrintA3HeightMM;
        Frm->SetPrintMargins(0, 0, 0, 0);
        // The extent is taken to millimetres and divided by the page side, and the larger quotient
        // wins so that the tighter side still fits. An extent of 2970 by 2970 m would need 10000
        // for the width and about 7071 for the height, so 10000 is used.
        Frm->actPrintScale = std::max(ExtentW * 1000 / PrintA3WidthMM, ExtentH * 1000 / PrintA3HeightMM);
        // The corner with the smallest X and the largest Y, which is the top left of the page
        // because drawing Y grows upwards.
        Frm->PrintOrgin = {X0, Y0 + ExtentH, 0};
        Frm->PrintAreaDefined = true;

        Plain = benchsupport::PlainDrawingOf(*doc);
    }
};

// Built on the first call and shared by both benchmarks. Each of them calls it ahead of its timed
// loop, so filling the drawing is not in the figures.
TPrintScene &PrintScene()
{
    static TPrintScene scene;
    return scene;
}

QImage PrintPlainLoop(const TPrintPlain &aPlain, const TTalvaneFrm &aFrm)
{
    const int w = PrintPixels(PrintA3WidthMM), h = PrintPixels(PrintA3HeightMM);
    TCadPoint3D a, b;
    aFrm.GetPrintArea(a, b);
    // Drawing units per pixel, the larger of the two axes so that nothing runs off the image. An
    // area of 2970 by 4200 gives 0.84664 across and 0.84660 down, so 0.84664 is used for both.
    const double s = std::max((b.X - a.X) / w, (b.Y - a.Y) / h);
    const double ox = a.X, oy = b.Y;
    // Y is turned over because image rows grow downwards: a point at the top of the area, Y equal
    // to oy, lands on row 0.
    const auto px = [&](const QPointF &p) { return QPointF((p.x() - ox) / s, (oy - p.y()) / s); };
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    // One buffer serves every polyline; clear() keeps its capacity, so the loop does not allocate
    // for each of them.
    std::vector<QPointF> buf;
    QFont font;
    font.setPixelSize(10);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 0));
    painter.setFont(font);
    for (const auto &pl : aPlain.Polylines) {
        buf.clear();
        for (const QPointF &p : pl)
            buf.push_back(px(p));
        painter.drawPolyline(buf.data(), int(buf.size()));
    }
    for (const QPointF &p : aPlain.Points)
        painter.drawPoint(px(p));
    for (const auto &[p, text] : aPlain.Texts)
        painter.drawText(px(p), text);
    // A symbol is the block's parts moved by the insertion point in drawing units, before the
    // conversion to pixels; it is neither turned nor scaled.
    for (const QPointF &ins : aPlain.Symbols)
        for (const auto &part : aPlain.Block) {
            buf.clear();
            for (const QPointF &p : part)
                buf.push_back(px(p + ins));
            painter.drawPolyline(buf.data(), int(buf.size()));
        }
    // Painting ends before the image is handed back, since copying a QImage that is still being
    // painted makes a deep copy.
    painter.end();
    return image;
}

void BM_TalvanePrintA3Image(benchmark::State &state)
{
    TPrintScene &scene = PrintScene();
    const int w = PrintPixels(PrintA3WidthMM), h = PrintPixels(PrintA3HeightMM);
    // Measured ahead of the loop, so this extra render does not count in the time.
    state.counters["peak_MB"] = benchsupport::PeakMemoryInProcessMB([&] {
        const QImage image = scene.Frm->RenderPrintImage(w, h);
        benchmark::DoNotOptimize(image.constBits());
    });
    for (auto _ : state) {
        const QImage image = scene.Frm->RenderPrintImage(w, h);
        benchmark::DoNotOptimize(image.constBits());
    }
    // The count is for one iteration; the flag multiplies it by the iterations and divides by the
    // time, so 10 iterations in 20 s show 500,000 a second.
    state.counters["entities/s"] = benchmark::Counter(double(PrintEntityCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TalvanePrintA3Image)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TalvanePrintPlainQPainterLoop(benchmark::State &state)
{
    TPrintScene &scene = PrintScene();
    state.counters["peak_MB"] = benchsupport::PeakMemoryInProcessMB([&] {
        // The form is passed only for its print area, which gives the plain loop the same mapping
        // of the drawing to the page.
        const QImage image = PrintPlainLoop(scene.Plain, *scene.Frm);
        benchmark::DoNotOptimize(image.constBits());
    });
    for (auto _ : state) {
        const QImage image = PrintPlainLoop(scene.Plain, *scene.Frm);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["entities/s"] = benchmark::Counter(double(PrintEntityCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TalvanePrintPlainQPainterLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
