#include "CarthisStartup.h"

#include "AppIniFile.h"
#include "AsyncExec.h"
#include "AsyncMan.h"
#include "CadLinkServicesImpl.h"
#include "CoordsData.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "FilterManager.h"
#include "GeoportalUtils.h"
#include "KvoGeoportalDownloader.h"
#include "HtmlHelpHook.h"
#include "SysErrors.h"
#include "Lang.h"
#include "ProjectionsManager.h"
#include "TempFiles.h"
#include "XDataStringTools.h"

#include <QFileInfo>

#include <algorithm>

TCarthisStartup::~TCarthisStartup()
{
    Finalise();
}

void TCarthisStartup::Add(TCarthisStartupStep aStep)
{
    if (Initialised())
        throw EAssertionFailed(QStringLiteral("CarthisStartup: a step added after start-up"));
    const auto at = std::upper_bound(fSteps.begin(), fSteps.end(), aStep.Order,
                                     [](int aOrder, const TCarthisStartupStep &aStep) { return aOrder < aStep.Order; });
    fSteps.insert(at, std::move(aStep));
}

void TCarthisStartup::Initialise()
{
    if (Initialised())
        return;
    fRunning = true;
    try {
        for (; fStarted < fSteps.size(); ++fStarted) {
            const TCarthisStartupStep &step = fSteps[fStarted];
            if (fTrace && step.Init)
                fTrace(QStringLiteral("init"), step.Unit);
            if (step.Init)
                step.Init();
        }
    } catch (...) {
        // The failing step prepared nothing to release; the ones before it are finished.
        const size_t started = fStarted;
        fStarted = 0;
        fRunning = false;
        RunDone(started);
        throw;
    }
}

void TCarthisStartup::Finalise()
{
    const size_t started = fStarted;
    fStarted = 0;
    fRunning = false;
    RunDone(started);
}

void TCarthisStartup::RunDone(size_t aCount)
{
    for (size_t i = aCount; i-- > 0;) {
        const TCarthisStartupStep &step = fSteps[i];
        if (!step.Done)
            continue;
        if (fTrace)
            fTrace(QStringLiteral("done"), step.Unit);
        try {
            step.Done();
        } catch (...) {
            // One unit failing to release keeps none of the units before it from releasing.
        }
    }
}

void AddCarthisCoreStartupSteps(TCarthisStartup &aStartup, TCarthisRunMode aMode, const QString &aAppTitle)
{
    // The program's path names the settings file; one set before start-up (tests) is kept.
    aStartup.Add({soAppIniFile, QStringLiteral("AppIniFile"), [] { InitAppIniFile(GetAppProgramPath()); }, {}});
    aStartup.Add({soDebugLog, QStringLiteral("rvxDebug"), [aAppTitle] { InitDebugLog(aAppTitle); }, {}});
    aStartup.Add({soLang, QStringLiteral("Lang"),
                  [] {
                      TLanguage *language = GlobalLanguage();
                      language->SetUseProperties(false);
                      language->SetCreateEmptyMessagesKeys(false);
                      language->SetLanguageFile(QString());
                      language->SetSeparator(QStringLiteral(";"));
                  },
                  [] { DoneGlobalLanguage(); }});
    aStartup.Add({soXDataStringTools, QStringLiteral("XDataStringTools"), [] { InitXDataLinkKeys(); }, {}});
    aStartup.Add({soTempEx, QStringLiteral("TempEx"), [] { InitTempEx(); }, [] { DoneTempEx(); }});
    // The point services run on worker threads too: their hosts are read here, on the main thread.
    aStartup.Add({soTempEx + 1, QStringLiteral("GeoportalHosts"),
                  [] {
                      SetGeoportalHosts(ReadGeoportalHostsSetting());
                      TKvoGeoportalDownloader::SetServiceBaseUrl(TKvoGeoportalDownloader::ReadServiceBaseUrlSetting());
                  },
                  {}});
    aStartup.Add({soCorvane, QStringLiteral("Corvane"), [] { InitCorvaneUnit(); }, [] { DoneCorvaneUnit(); }});
    if (aMode == TCarthisRunMode::rmWindows) {
        // The GIS formats reach the CAD link through its services; batch jobs never talk to a
        // CAD program and keep the unconnected answers.
        aStartup.Add({soCadLinkServices, QStringLiteral("CadLinkServices"), [] { RegisterCadLinkServices(); },
                      [] { SetCadLinkServices(nullptr); }});
    }
    aStartup.Add({soProjectionsManager, QStringLiteral("ProjectionsManager"),
                  [] {
                      // The catalogue shipped with the program serves until the user or the
                      // installation provides one of their own.
                      if (const QString shipped = CoordsDataFile(QStringLiteral("Projections.csv")); !shipped.isEmpty())
                          TProjectionsManager::SetShippedCatalogueFolder(QFileInfo(shipped).absolutePath());
                      GlobalProjectionsManager();
                  },
                  [] { DoneGlobalProjectionsManager(); }});
    if (aMode == TCarthisRunMode::rmWindows) {
        // The saved filters of the attribute tables: read once, written back at the end.
        aStartup.Add({soProjectionsManager + 5, QStringLiteral("FilterManager"), [] { TFilterManager::Load(); },
                      [] { TFilterManager::Save(); }});
    }
    aStartup.Add({soAsyncMan, QStringLiteral("AsyncMan"), {}, [] { TAsyncMan::Finalize(); }});
    aStartup.Add({soAsyncExec, QStringLiteral("AsyncExec"), {}, [] { TAsyncExec::Finalize(); }});
    aStartup.Add({soHtmlHelpHook, QStringLiteral("VelmoraHtmlHelpHook"), [] { TVmHtmlHelpHook::Install(); },
                  [] { TVmHtmlHelpHook::Done(); }});
}
