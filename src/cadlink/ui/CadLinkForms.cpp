/*
 * Connects the CAD link's core to its windows through hooks, small lambdas that the core calls
 * when it needs a window. A lambda either passes its arguments to a function that shows the
 * window, or builds the form itself and fills it from the request. The uninstall function puts an
 * empty hook in place of each one installed.
 */
#include "CadLinkForms.h"

#include "CadLinkDetect.h"
#include "CadLinkWait.h"
#include "CadPlatformSettings.h"
#include "Corvane.h"
#include "CorvaneCplFrm.h"
#include "CorvaneDetectFrm.h"
#include "CorvaneRunErrFrm.h"
#include "CorvaneSelectFrm.h"
#include "DownloadWaitWindow.h"
#include "WaitFrm.h"

#include <QApplication>

void InstallCadLinkForms()
{
    SetCadPlatformSettingsHook([](bool aAllSheets) { ShowCadPlatformSettings(aAllSheets); });
    SetWaitWindowHook([](const TWaitWindowRequest &aRequest) {
        // The form lives on the stack for one wait, and its fields must be filled before Execute,
        // whose result is the hook's answer.
        TWaitFrm form(QApplication::activeWindow());
        form.Info->setText(aRequest.Info);
        form.finfo2 = aRequest.Info2;
        form.flimit = aRequest.Limit;
        form.foptions = aRequest.Options;
        form.filetowait = aRequest.FileName;
        form.filestatetowait = aRequest.State;
        return form.Execute();
    });
    SetCadNotRunningHook(
        [](const QString &aText, const QString &aAppTitle) { return ShowCorvaneRunErrFrm(aText, aAppTitle); });
    SetCadDetectWindowHook([](const QString &aCaption) -> std::unique_ptr<ICadDetectWindow> {
        auto form = std::make_unique<TCorvaneDetectFrm>(); // owned here, not by a parent
        if (!aCaption.isEmpty())
            form->setWindowTitle(aCaption);
        return form;
    });
    SetCadSelectWindowHook([](const QStringList &aNames) { return ShowCorvaneSelectFrm(aNames); });
    // The program's other wait window: the one of a download.
    InstallDownloadWaitWindow();
}

void UninstallCadLinkForms()
{
    SetCadPlatformSettingsHook({});
    SetWaitWindowHook({});
    SetCadNotRunningHook({});
    SetCadDetectWindowHook({});
    SetCadSelectWindowHook({});
    UninstallDownloadWaitWindow();
}
