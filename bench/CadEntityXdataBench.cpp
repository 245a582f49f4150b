// Extended data at extreme size: 100,000 attribute strings written with SetCadXdataStrings and
// read back whole, one entity at a time, with GetCadEntityXdataString, against an in-memory
// scripted CAD program (tests/support/CadXdataScriptedCad.h): on the AutoCAD family (12: one
// LISP program loaded from a file) and on MicroStation V8 (2: element by element through
// automation). No peer does this work, so the figure is a budget, not a ratio: the label says so.
// The read-back is checked string by string; peak memory is measured in a child process.
#include "BenchMemory.h"
#include "CadEntityObjects.h"
#include "CadEntityXdata.h"
#include "Corvane.h"
#include "Registry.h"
#include "WaitClock.h"
#include "XDataStringTools.h"

#include "../tests/support/CadXdataScriptedCad.h"
#include "../tests/support/FakeWaitClock.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

constexpr int XdataBenchCount = 100'000;

// The entity handles (hexadecimal) and their strings: a handle link, a "$xyz[" point (4 decimals,
// as a point reads back) and Polish text.
struct TXdataBenchData {
    QStringList Hex;
    QStringList Strings;
};

const TXdataBenchData &XdataBenchData()
{
    static const TXdataBenchData data = [] {
        TXdataBenchData d;
        d.Hex.reserve(XdataBenchCount);
        d.Strings.reserve(XdataBenchCount);
        for (int i = 0; i < XdataBenchCount; ++i) {
            d.Hex << QString::number(0x100 + i, 16).toUpper();
            d.Strings << QStringLiteral("NAZWA=Działka %1/%2;RODZAJ=budynek mieszkalny;LINK=%3;"
                                        "PKT=$xyz[%4.1250 5800%5.5000 123.0000];OPIS=Łąka \"przy drodze\" nr %1")
                             .arg(i)
                             .arg(i % 17)
                             .arg(QString::number(0x100 + (i + 1) % XdataBenchCount, 16).toUpper())
                             .arg(500000 + i)
                             .arg(i % 1000);
        }
        return d;
    }();
    return data;
}

// The link started on the platform with the scripted program holding every entity; registry
// files of its own so that the run touches no settings of the user.
class TXdataBenchLink
{
public:
    explicit TXdataBenchLink(int aPlatform)
    {
        TRegistry::SetRootFile(HKEY_CURRENT_USER, FFolder.filePath(QStringLiteral("hkcu.ini")));
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, FFolder.filePath(QStringLiteral("hklm.ini")));
        SetWaitClock(std::make_shared<TFakeWaitClock>());
        InitXDataLinkKeys();
        InitCorvaneUnit();
        ClearAutomationRegistrations();
        ResetCadAutomationXdata();
        CadInteractive = false;
        Cad = std::make_unique<cadlinktest::TXdataScriptedCad>(aPlatform);
        Cad->TraceCalls = false;
        for (const QString &hex : XdataBenchData().Hex)
            Cad->Handles.insert(hex);
        Cad->Register();
        CadPlatform = aPlatform;
        CadProgramName = aPlatform == cadUstn ? QStringLiteral("MicroStation") : QStringLiteral("AutoCAD");
        for (const QString &hex : XdataBenchData().Hex)
            Handles << (aPlatform == cadUstn ? QString::number(hex.toLongLong(nullptr, 16)) : hex);
    }
    ~TXdataBenchLink()
    {
        Cad.reset();
        DoneCorvaneUnit();
        ClearAutomationRegistrations();
        SetWaitClock(nullptr);
        TRegistry::SetRootFile(HKEY_CURRENT_USER, QString());
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, QString());
    }

    // Writes every string and reads each back; the number of strings that did not come back whole
    // (-1: the write failed).
    // Forgets what the program keeps, so that a round trip stores everything anew.
    void Clear()
    {
        Cad->EntityXdata.clear();
        Cad->EntityXdata.squeeze();
        Cad->UstnXdata.clear();
        Cad->UstnXdata.squeeze();
    }

    int RoundTrip()
    {
        const TXdataBenchData &data = XdataBenchData();
        if (SetCadXdataStrings(QStringLiteral("ARVEX"), Handles, data.Strings) != 1)
            return -1;
        int mismatches = 0;
        const bool opened = ConnectCad();
        QString text;
        for (qsizetype i = 0; i < Handles.size(); ++i) {
            QVariant entity;
            CadHandleToObject(Handles[i], entity);
            if (GetCadEntityXdataString(entity, QStringLiteral("ARVEX"), text) != 1 || text != data.Strings[i])
                ++mismatches;
        }
        if (opened)
            DisconnectCad();
        return mismatches;
    }

    std::unique_ptr<cadlinktest::TXdataScriptedCad> Cad;
    QStringList Handles;

private:
    QTemporaryDir FFolder;
};

void BM_XdataRoundTrip(benchmark::State &state)
{
    const int platform = int(state.range(0));
    TXdataBenchLink link(platform);
    int mismatches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        link.Clear();
        state.ResumeTiming();
        mismatches = link.RoundTrip();
    }
    if (mismatches != 0) {
        state.SkipWithError(mismatches < 0 ? "the write failed" : "strings did not read back whole");
        return;
    }
    state.SetLabel(platform == cadUstn ? "budget, no peer: MicroStation automation, 100000 strings"
                                       : "budget, no peer: AutoCAD LISP program, 100000 strings");
    state.counters["strings/s"] =
        benchmark::Counter(double(XdataBenchCount), benchmark::Counter::kIsIterationInvariantRate);
    // The program's store is emptied first: the figure includes the stored strings.
    link.Clear();
    state.counters["peak_MB"] = benchsupport::PeakMemoryMB([&] { link.RoundTrip(); });
}

BENCHMARK(BM_XdataRoundTrip)->Arg(cadAcad)->Arg(cadUstn)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
