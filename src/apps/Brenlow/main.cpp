// Program block of Brenlow, the spreadsheet-to-CAD tool: the units' start-up, the saved colour
// style, the tool window and its options dialog, the event loop, and the units' shut-down.
#include "AppIniFile.h"
#include "BrenlowButtonsMain.h"
#include "BrenlowButtonsOptions.h"
#include "BrenlowGdalGrid.h"
#include "CadLinkEditor.h"
#include "CadLinkForms.h"
#include "CadLinkRunningEditor.h"
#include "CadLinkServicesImpl.h"
#include "CoordsData.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "GeoportalUtils.h"
#include "Lang.h"
#include "ProjectionsManager.h"
#include "StdMessageDialog.h"
#include "TempFiles.h"
#include "VelmoraApplicationStyles.h"
#include "VozaDuzPointServices.h"
#include "XDataStringTools.h"

#include <QApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>

// The start-up calls build on one another, and the shut-down calls at the end undo their
// counterparts in reverse order. A new unit with both calls should keep that pairing.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Brenlow"));
    QCoreApplication::setOrganizationName(QStringLiteral("Arvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CARTHIS_VERSION));

    InitAppIniFile(GetAppProgramPath());
    InitDebugLog(QStringLiteral("Brenlow"));
    TLanguage *language = GlobalLanguage();
    language->SetUseProperties(false);
    language->SetCreateEmptyMessagesKeys(false);
    language->SetLanguageFile(QString());
    language->SetSeparator(QStringLiteral(";"));
    InitXDataLinkKeys();
    InitTempEx();
    SetGeoportalHosts(ReadGeoportalHostsSetting());
    InitCorvaneUnit();
    RegisterCadLinkServices();
    // The folder is set before GlobalProjectionsManager() is called below. For
    // /opt/data/Projections.csv it is /opt/data; when no file is found, no folder is set.
    if (const QString shipped = CoordsDataFile(QStringLiteral("Projections.csv")); !shipped.isEmpty())
        TProjectionsManager::SetShippedCatalogueFolder(QFileInfo(shipped).absolutePath());
    GlobalProjectionsManager();
    InstallStdMessageDialog();
    InstallCadLinkForms();
    // Cancel returns false and leaves aValue as it was; OK with an empty field returns true and an
    // empty aValue.
    SetBrenlowInputQuery([](const QString &aCaption, const QString &aPrompt, QString &aValue) {
        bool ok = false;
        const QString typed = QInputDialog::getText(nullptr, aCaption, aPrompt, QLineEdit::Normal, aValue, &ok);
        if (ok)
            aValue = typed;
        return ok;
    });
    // Heights from grids are read by the linked GDAL.
    InstallBrenlowGdalGridConnector();
    // The link's platform 50 is the editor of a running Carthis of this user.
    SetCadLinkEditor(CreateRemoteCadLinkEditor());

    TVelmoraApplicationStylesUtils::TrySetActiveStyle();
    int result = 0;
    {
        // The options dialog must exist first because the window's constructor takes it. The block
        // destroys the window before the shut-down calls below run.
        auto *options = new TBrenlowButtonsOptionsFrm;
        TBrenlowButtonsFrm window(options);
        // Makes the window the dialog's owner, which deletes it. The flags are passed again
        // because setParent() without them would reset them and turn the dialog into an embedded
        // child.
        options->setParent(&window, options->windowFlags());
        result = RunBrenlowWindow(window);
    }

    // Drops the remote editor while the units set up before it are still running.
    SetCadLinkEditor(nullptr);
    SetBrenlowGridConnectorFactory({});
    UninstallCadLinkForms();
    DoneGlobalProjectionsManager();
    DoneCorvaneUnit();
    DoneTempEx();
    DoneGlobalLanguage();
    DoneAppIniFile();
    return result;
}
