// Cost of the invariant number texts beside the standard library's conversions, on the same
// million doubles: std::to_chars (shortest) and snprintf("%.15g") / snprintf("%.3f") as peers.
#include "InvariantNumbers.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Times turning doubles into text and text back into doubles, a million conversions in each pass
// of a timed loop. The rows draw on one shared array, built on first use and fetched before the
// timed loop, so its making stays out of the figures and the rows compare item for item. The
// Invariant calls hand back a QString, while the plain standard-library rows only fill a stack
// buffer; one further row copies that buffer into a QString to even the comparison.
constexpr std::size_t KCount = 1000000;

/// Coordinates and computed values as a DXF file carries them: mostly full 17-digit doubles
/// from 1e-3 to 1e7, a quarter of them short decimals as read from text.
const std::vector<double> &Values()
{
    static const std::vector<double> values = [] {
        // The fixed seed gives the same numbers in every run of one build, so figures from two
        // runs describe the same work.
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
        std::uniform_int_distribution<int> exponent(-3, 7);
        std::vector<double> v(KCount);
        for (std::size_t i = 0; i < KCount; ++i) {
            double x = mantissa(rng);
            for (int e = exponent(rng); e > 0; --e)
                x *= 10;
            // Every fourth value is cut, not rounded, to three decimals: 12.3456 becomes the
            // integer 12345 and then 12.345. Sizes reach at most 1e7, so the product is at most
            // 1e10 and fits long long.
            if (i % 4 == 0)
                x = double(static_cast<long long>(x * 1000)) / 1000;
            v[i] = x;
        }
        return v;
    }();
    return values;
}

void BM_InvariantFloatToStr(benchmark::State &state)
{
    const auto &values = Values();
    for (auto _ : state) {
        for (double x : values) {
            QString s = InvariantFloatToStr(x);
            benchmark::DoNotOptimize(s);
        }
    }
    state.SetItemsProcessed(state.iterations() * values.size());
}

void BM_InvariantFloatToStrF3(benchmark::State &state)
{
    const auto &values = Values();
    for (auto _ : state) {
        for (double x : values) {
            QString s = InvariantFloatToStrF(x, 3);
            benchmark::DoNotOptimize(s);
        }
    }
    state.SetItemsProcessed(state.iterations() * values.size());
}

void BM_StdToCharsShortest(benchmark::State &state)
{
    const auto &values = Values();
    char buf[64];
    for (auto _ : state) {
        for (double x : values) {
            auto res = std::to_chars(buf, buf + sizeof buf, x);
            benchmark::DoNotOptimize(res);
            // The result holds a pointer into buf, and this barrier makes the compiler treat the
            // characters written there as used; otherwise it could drop the work.
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * values.size());
}

void BM_StdToCharsShortestToQString(benchmark::State &state)
{
    const auto &values = Values();
    char buf[64];
    for (auto _ : state) {
        for (double x : values) {
            auto res = std::to_chars(buf, buf + sizeof buf, x);
            // std::to_chars writes no terminating zero, so the length has to come from res.ptr: 6
            // for 12.345.
            QString s = QString::fromLatin1(buf, res.ptr - buf);
            benchmark::DoNotOptimize(s);
        }
    }
    state.SetItemsProcessed(state.iterations() * values.size());
}

void BM_Snprintf15g(benchmark::State &state)
{
    const auto &values = Values();
    char buf[64];
    for (auto _ : state) {
        for (double x : values) {
            int n = std::snprintf(buf, sizeof buf, "%.15g", x);
            benchmark::DoNotOptimize(n);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * values.size());
}

void BM_Snprintf3f(benchmark::State &state)
{
    const auto &values = Values();
    char buf[64];
    for (auto _ : state) {
        for (double x : values) {
            // The longest text here is a sign, eight digits, the point and three decimals, 13
            // characters, well within buf.
            int n = std::snprintf(buf, sizeof buf, "%.3f", x);
            benchmark::DoNotOptimize(n);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * values.size());
}

void BM_InvariantStrToFloat(benchmark::State &state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count. The texts have three decimals, so the row times parsing short numbers, not
    // full-precision ones.
    static const std::vector<QString> texts = [] {
        std::vector<QString> t;
        t.reserve(KCount);
        for (double x : Values())
            t.push_back(InvariantFloatToStrF(x, 3));
        return t;
    }();
    for (auto _ : state) {
        for (const QString &s : texts) {
            double x = InvariantStrToFloat(s);
            benchmark::DoNotOptimize(x);
        }
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}

} // namespace

BENCHMARK(BM_InvariantFloatToStr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvariantFloatToStrF3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdToCharsShortest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdToCharsShortestToQString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snprintf15g)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snprintf3f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvariantStrToFloat)->Unit(benchmark::kMillisecond);
