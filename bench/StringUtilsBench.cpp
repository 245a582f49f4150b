// Two of the most called text routines: lenient reading of typed numbers, beside the strict
// invariant reader on the same texts, and attribute lookups in a 12000-character xdata string,
// beside a plain substring search of the same key as the floor.
#include "KeyValueString.h"
#include "RvxUtils.h"
#include "InvariantNumbers.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

QStringList TypedNumbers()
{
    QStringList list;
    for (int i = 0; i < 1000; ++i)
        list << QStringLiteral("%1,%2").arg(5000000 + i * 37).arg(i % 100, 2, 10, QLatin1Char('0'));
    return list;
}

QString LongAttributeString()
{
    QString s;
    for (int i = 0; s.size() < 11900; ++i)
        KvAppend(s, QStringLiteral("K%1").arg(i), QStringLiteral("(a=%1;b=x)").arg(i));
    s += QStringLiteral(";LAST=1");
    return s;
}

void BM_LooseStrToFloat(benchmark::State &state)
{
    const QStringList texts = TypedNumbers();
    for (auto _ : state)
        for (const QString &t : texts)
            benchmark::DoNotOptimize(LooseStrToFloat(t));
    state.SetItemsProcessed(state.iterations() * texts.size());
}

void BM_InvariantStrToFloatPeer(benchmark::State &state)
{
    const QStringList texts = TypedNumbers();
    for (auto _ : state)
        for (const QString &t : texts)
            benchmark::DoNotOptimize(InvariantStrToFloat(t));
    state.SetItemsProcessed(state.iterations() * texts.size());
}

void BM_KvGetValueLastOf12000(benchmark::State &state)
{
    const QString s = LongAttributeString();
    for (auto _ : state)
        benchmark::DoNotOptimize(KvGetValue(s, QStringLiteral("LAST")));
}

void BM_KvTopLevelLookupPast500Groups(benchmark::State &state)
{
    const QString s = LongAttributeString();
    QString value, sub;
    bool found;
    for (auto _ : state)
    {
        KvLocate(s, QStringLiteral("b"), QLatin1Char(';'), false, value, sub, found);
        benchmark::DoNotOptimize(found);
    }
}

void BM_IndexOfPeer(benchmark::State &state)
{
    const QString s = LongAttributeString();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.indexOf(QStringLiteral(";LAST=")));
}

} // namespace

BENCHMARK(BM_LooseStrToFloat);
BENCHMARK(BM_InvariantStrToFloatPeer);
BENCHMARK(BM_KvGetValueLastOf12000);
BENCHMARK(BM_KvTopLevelLookupPast500Groups);
BENCHMARK(BM_IndexOfPeer);
