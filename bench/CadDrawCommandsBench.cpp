// The link's drawing commands into the CAD host on platform 12, over both roads the link drives
// it by: the typed road (automation off: every command typed through the command channel and
// waited for) and the automation road (the model space's Add members). A fixed mix of lines,
// polylines, texts, points and circles, cCommands of them per iteration into a fresh drawing.
//
// No peer draws the same commands, so each road is held to a budget instead: the time per command
// (per_command_us against budget_us) and the peak memory the drawing grows by (peak_MB against
// budget_MB); a road over its budget is reported as an error. Peak memory is measured in this
// process (the link and the host share its event loop), with the freed heap handed back first.
#include "BenchApplication.h"
#include "BenchCadHostLink.h"
#include "BenchMemory.h"
#include "CadDrawLines.h"
#include "CadDrawShapes.h"
#include "CadDrawTexts.h"
#include "CadModelIntf.h"
#include "Corvane.h"
#include "DocumentCadHost.h"
#include "Registry.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int cCommands = 100000;
// The mix of every ten commands: three lines, two polylines, two texts, two points, a circle.
constexpr int cMix = 10;

// The budgets, met with room on the build machine: per command and for the whole drawing.
constexpr double cTypedBudgetUs = 60;
constexpr double cAutomationBudgetUs = 60;
constexpr double cBudgetMB = 250;

using TDrawLink = benchsupport::TBenchCadHostLink;

// The commands of the mix, each at a place of its own (northing X, easting Y as the link takes
// them); the number that drew (1 each).
int DrawMix(int aCount)
{
    int drawn = 0;
    for (int i = 0; i < aCount; ++i) {
        const double x = 5500000 + (i % 1000) * 1.25, y = 7400000 + (i / 1000) * 1.5;
        switch (i % cMix) {
        case 0:
        case 1:
        case 2:
            drawn += DrawCadLine(x, y, 0, x + 0.75, y + 0.5, 0) == 1;
            break;
        case 3:
        case 4: {
            const double xs[] = {x, x + 0.5, x + 0.5, x};
            const double ys[] = {y, y, y + 0.5, y + 0.75};
            const double zs[] = {0, 0, 0, 0};
            const double bulges[] = {0, 0.25, 0, 0};
            drawn += DrawCadPolyline(xs, ys, zs, bulges, 4, false) == 1;
            break;
        }
        case 5:
        case 6:
            drawn += DrawCadText(QStringLiteral("dz. %1/%2").arg(i / 7).arg(i % 7 + 1), x, y, 0) == 1;
            break;
        case 7:
        case 8:
            drawn += DrawCadPoint(x, y, 101.25) == 1;
            break;
        default:
            drawn += DrawCadCircle(x, y, 0, 0.35) == 1;
            break;
        }
    }
    return drawn;
}

void DrawCommands(benchmark::State &state, bool aAutomation, double aBudgetUs)
{
    const int commands = int(state.range(0));
    double fastest = 1e30, peakMB = 0;
    int drawn = 0, entities = 0;
    std::string trace;
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto link = std::make_unique<TDrawLink>(aAutomation);
            benchsupport::ResetPeak();
            const long before = benchsupport::StatusKb("VmRSS");
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            drawn = DrawMix(commands);
            fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            state.PauseTiming();
            peakMB = std::max(peakMB, double(benchsupport::StatusKb("VmHWM") - before) / 1024.0);
            entities = link->Host().Drawing()->Get_ModelSpace()->Get_Count();
            if (entities != commands)
                trace = link->Host().Trace().join(QLatin1Char('\n')).right(3000).toStdString();
        }
        state.ResumeTiming();
    }
    const double perCommandUs = fastest * 1e6 / commands;
    state.counters["commands"] = commands;
    state.counters["fastest_ms"] = fastest * 1000;
    state.counters["per_command_us"] = perCommandUs;
    state.counters["budget_us"] = aBudgetUs;
    state.counters["peak_MB"] = peakMB;
    state.counters["budget_MB"] = cBudgetMB;
    state.SetItemsProcessed(state.iterations() * commands);
    if (drawn != commands || entities != commands) {
        std::fprintf(stderr, "%s\n", trace.c_str());
        const std::string message = "drew " + std::to_string(drawn) + " of " + std::to_string(commands) +
                                    " commands, " + std::to_string(entities) + " entities";
        state.SkipWithError(message.c_str());
    } else if (perCommandUs > aBudgetUs || peakMB > cBudgetMB) {
        const std::string message = "over the budget: " + std::to_string(perCommandUs) + " us a command, " +
                                    std::to_string(peakMB) + " MB";
        state.SkipWithError(message.c_str());
    }
}

void BM_DrawCommandsTyped(benchmark::State &state)
{
    DrawCommands(state, false, cTypedBudgetUs);
}

void BM_DrawCommandsAutomation(benchmark::State &state)
{
    DrawCommands(state, true, cAutomationBudgetUs);
}

const bool gRegistered = [] {
    benchmark::RegisterBenchmark("BM_DrawCommandsTyped", BM_DrawCommandsTyped)
        ->Arg(cCommands)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_DrawCommandsAutomation", BM_DrawCommandsAutomation)
        ->Arg(cCommands)->Iterations(1)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
