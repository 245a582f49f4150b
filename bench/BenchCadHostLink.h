// The CAD link on platform 12 connected to a registered CAD host, for benchmarks that drive the
// host through the link: registry and temporary files in a folder of the run's own, the real clock.
#pragma once

#include "BenchApplication.h"
#include "Corvane.h"
#include "DocumentCadHost.h"
#include "Registry.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace benchsupport {

class TBenchCadHostLink
{
public:
    /// \brief aAutomation: the link's automation road, else the command channel; aDrawing: the
    /// drawing the host opens ("" an empty one).
    explicit TBenchCadHostLink(bool aAutomation, const QString &aDrawing = QString())
    {
        EnsureApplication();
        FOldTmp = qgetenv("TMPDIR");
        FHadTmp = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(FFolder.path()));
        TRegistry::SetRootFile(HKEY_CURRENT_USER, FFolder.filePath(QStringLiteral("hkcu.ini")));
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, FFolder.filePath(QStringLiteral("hklm.ini")));
        InitCorvaneUnit();
        ClearAutomationRegistrations();
        ClearDdeServers();
        CadInteractive = false;
        CadPlatform = cadAcad;
        CadUseOle = aAutomation;
        CadCommandPrefix = QStringLiteral("(command)\r");
        CadProgramName = QStringLiteral("AutoCAD");
        FHost = std::make_unique<TDocumentCadHost>(cadAcad, TCadHostProduct{CadProgramName, {}, {}, {}});
        FHost->SetDdeServices({QStringLiteral("AutoCAD.R19.DDE")});
        FHost->SetTracePropertyReads(false);
        if (!aDrawing.isEmpty())
            FHost->OpenDrawing(aDrawing);
        FHost->Register();
    }
    ~TBenchCadHostLink()
    {
        DoneCorvaneUnit();
        FHost.reset();
        ClearAutomationRegistrations();
        ClearDdeServers();
        TRegistry::SetRootFile(HKEY_CURRENT_USER, QString());
        TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, QString());
        if (FHadTmp)
            qputenv("TMPDIR", FOldTmp);
        else
            qunsetenv("TMPDIR");
    }
    TBenchCadHostLink(const TBenchCadHostLink &) = delete;
    TBenchCadHostLink &operator=(const TBenchCadHostLink &) = delete;

    TDocumentCadHost &Host() { return *FHost; }

private:
    QTemporaryDir FFolder;
    QByteArray FOldTmp;
    bool FHadTmp = false;
    std::unique_ptr<TDocumentCadHost> FHost;
};

} // namespace benchsupport
