// Message lookup is the most called routine of the programs: every text shown to the user goes
// through it. Measured beside QSettings reading the same language file.
#include "Lang.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Times fetching one message by its key from a generated language file, through TranslateUserMsg
// in one row and QSettings in the other. Both rows share one file, written when the first of them
// asks for it, and walk the message keys in the same order. The key text is built inside the timed
// loop in both, so that cost is part of both figures.
constexpr int MessageCount = 3000;

struct TLanguageFixture {
    QTemporaryDir Dir;
    QString Path;
    TLanguageFixture()
    {
        Path = Dir.filePath(QStringLiteral("Bench.lng"));
        QFile file(Path);
        file.open(QIODevice::WriteOnly);
        QByteArray text = "[Translations]\n";
        for (int i = 0; i < MessageCount; ++i)
            text += "frmBench.Label" + QByteArray::number(i) + ".Caption=Etykieta " + QByteArray::number(i) + "\n";
        text += "[Messages]\n";
        for (int i = 0; i < MessageCount; ++i)
            text += "msgKey" + QByteArray::number(i) + "=Komunikat numer " + QByteArray::number(i) + "#13#10zażółć\n";
        // The file closes as the constructor ends, so the text is on disk before a row opens it.
        file.write(text);
    }
};

TLanguageFixture &Fixture()
{
    static TLanguageFixture fixture;
    return fixture;
}

void BM_TranslateUserMsg(benchmark::State &state)
{
    GlobalLanguage()->SetLanguageFile(Fixture().Path);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TranslateUserMsg(QStringLiteral("msgKey%1").arg(i), QStringLiteral("domyślny")));
        // 997 shares no factor with 3000, so the walk 0, 997, 1994, 2991, 988 meets all the keys
        // before one repeats.
        i = (i + 997) % MessageCount;
    }
    GlobalLanguage()->SetLanguageFile(QString());
}
BENCHMARK(BM_TranslateUserMsg);

void BM_QSettingsValue(benchmark::State &state)
{
    QSettings settings(Fixture().Path, QSettings::IniFormat);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(settings.value(QStringLiteral("Messages/msgKey%1").arg(i), QStringLiteral("domyślny")));
        i = (i + 997) % MessageCount;
    }
}
BENCHMARK(BM_QSettingsValue);

} // namespace
