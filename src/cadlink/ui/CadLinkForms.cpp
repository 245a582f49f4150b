#include "CadLinkForms.h"

#include "CadLinkWait.h"
#include "CadPlatformSettings.h"
#include "Corvane.h"
#include "CorvaneCplFrm.h"
#include "CorvaneRunErrFrm.h"
#include "WaitFrm.h"

#include <QApplication>

void InstallCadLinkForms()
{
    SetCadPlatformSettingsHook([](bool aAllSheets) { ShowCadPlatformSettings(aAllSheets); });
    SetWaitWindowHook([](const TWaitWindowRequest &aRequest) {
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
}

void UninstallCadLinkForms()
{
    SetCadPlatformSettingsHook({});
    SetWaitWindowHook({});
    SetCadNotRunningHook({});
}
