// The CAD link connected to a registered CAD host, for benchmarks that drive the host through the
// link: registry and temporary files in a folder of the run's own, the real clock. Platform 12
// over automation or the command channel; or MicroStation (2) over automation with the in-process
// library beside the program (a stand-in file: the host's server plays its jobs).
#pragma once

#include "BenchApplication.h"
#include "CadHostServer.h"
#include "Corvane.h"
#include "CorvaneInprocCalls.h"
#include "DocumentCadHost.h"
#include "Registry.h"
#include "UserTempFolder.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace benchsupport {

class TBenchCadHostLink
{
public:
    /// \brief aAutomation: the link's automation road, else the command channel; aDrawing: the
    /// drawing the host opens ("" an empty one).
    explicit TBenchCadHostLink(bool aAutomation, const QString &aDrawing = QString())
        : TBenchCadHostLink(cadAcad, aAutomation, aDrawing)
    {
    }
    /// \brief aPlatform: cadAcad or cadUstn (always over automation, with the library).
    TBenchCadHostLink(int aPlatform, bool aAutomation, const QString &aDrawing)
    {
        EnsureApplication();
        TRegistry::SetRootFile(HKEY_CURRENT_USER, FFolder.FilePath(QStringLiteral("hkcu.ini")));
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, FFolder.FilePath(QStringLiteral("hklm.ini")));
        FUstn = aPlatform == cadUstn;
        if (FUstn) {
            const QString program = FFolder.FilePath(QStringLiteral("program"));
            QDir().mkpath(program);
            QFile library(program + QLatin1Char('/') + CorvaneInprocLibFileName);
            library.open(QIODevice::WriteOnly);
            library.close();
            SetCorvaneProgramFolder(program);
        }
        InitCorvaneUnit();
        ClearAutomationRegistrations();
        ClearDdeServers();
        CadInteractive = false;
        if (FUstn) {
            CadServerTested = -1;
            CadPlatform = cadUstn;
            CadUseOle = true;
            CadCommandPrefix.clear();
            CadProgramName = QStringLiteral("MicroStation");
            CadProductVersion = 8.11f;
            OfferCadHostServer();
            FHost = std::make_unique<TDocumentCadHost>(cadUstn, TCadHostProduct{CadProgramName, {}, {}, {}});
        } else {
            CadPlatform = cadAcad;
            CadUseOle = aAutomation;
            CadCommandPrefix = QStringLiteral("(command)\r");
            CadProgramName = QStringLiteral("AutoCAD");
            FHost = std::make_unique<TDocumentCadHost>(cadAcad, TCadHostProduct{CadProgramName, {}, {}, {}});
            FHost->SetDdeServices({QStringLiteral("AutoCAD.R19.DDE")});
        }
        FHost->SetTracePropertyReads(false);
        // The host keeps no trace of its calls, as a CAD program keeps none: the trace is the tests' record.
        FHost->SetTraceCalls(false);
        if (!aDrawing.isEmpty())
            FHost->OpenDrawing(aDrawing);
        FHost->Register();
    }
    ~TBenchCadHostLink()
    {
        DoneCorvaneUnit();
        FHost.reset();
        if (FUstn) {
            WithdrawCadHostServer();
            SetCorvaneProgramFolder(QString());
        }
        ClearAutomationRegistrations();
        ClearDdeServers();
        TRegistry::SetRootFile(HKEY_CURRENT_USER, QString());
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, QString());
    }
    TBenchCadHostLink(const TBenchCadHostLink &) = delete;
    TBenchCadHostLink &operator=(const TBenchCadHostLink &) = delete;

    TDocumentCadHost &Host() { return *FHost; }

private:
    // The registry files, the program folder and TMPDIR of the run.
    TScopedTempFolder FFolder{QStringLiteral("carthis-bench-XXXXXX")};
    bool FUstn = false;
    std::unique_ptr<TDocumentCadHost> FHost;
};

} // namespace benchsupport
