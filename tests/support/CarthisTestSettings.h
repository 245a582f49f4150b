// The program's settings, registry and CAD link services for a test of the main window: every
// setting is kept in a folder of the test's own and everything is put back when it ends.
#pragma once

#include "AppIniFile.h"
#include "CadClientApplicationIntf.h"
#include "CadLinkEditor.h"
#include "CadLinkServicesImpl.h"
#include "Corvane.h"
#include "Registry.h"

#include <QDir>
#include <QString>

namespace carthistest {

/// \brief The settings file, both registry roots in aFolder; the link unit and its services started.
inline void StartTestSettings(const QString &aFolder)
{
    const QDir folder(aFolder);
    InitAppIniFile(folder.filePath(QStringLiteral("Carthis")));
    TRegistry::SetRootFile(HKEY_CURRENT_USER, folder.filePath(QStringLiteral("hkcu.ini")));
    TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, folder.filePath(QStringLiteral("hklm.ini")));
    InitCorvaneUnit();
    RegisterCadLinkServices();
}

/// \brief Ends what StartTestSettings started, after the test's windows are gone.
inline void EndTestSettings()
{
    DoneCorvaneUnit();
    SetCadLinkEditor(nullptr);
    SetCadLinkServices(nullptr);
    SetCadClientApplication(nullptr);
    TRegistry::SetRootFile(HKEY_CURRENT_USER, QString());
    TRegistry::SetRootFile(HKEY_LOCAL_MACHINE, QString());
    DoneAppIniFile();
}

} // namespace carthistest
