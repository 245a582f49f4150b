// The main window's point information command and its county cadastral GML download.
#include "CarthisMain.h"
#include "CarthisWfsCommands.h"

#include "CadClientMessages.h"
#include "CarthisImportCommands.h"
#include "CadLinkServices.h"
#include "EGiBWojewodztwoPowiat.h"
#include "Lang.h"
#include "PointInfo.h"
#include "SysErrors.h"

#include <QAction>

namespace {

// The registered drawer lives in a function-local static, built on first use, so it exists even
// when another file registers during static initialisation.
TCountyGmlDrawer &CountyGmlDrawer()
{
    static TCountyGmlDrawer drawer;
    return drawer;
}

} // namespace

void SetCountyGmlDrawer(TCountyGmlDrawer aDrawer)
{
    CountyGmlDrawer() = std::move(aDrawer);
}

void DrawCountyGmlFile(const QString &aPath)
{
    // The text is only collected in the handlers and shown after them, so the message box runs
    // once the exception has been dealt with.
    QString failure;
    try {
        // A registered drawer replaces the import completely, and what it throws ends in the same
        // handlers.
        if (CountyGmlDrawer()) {
            CountyGmlDrawer()(aPath);
            return;
        }
        std::shared_ptr<ICadModelApplication> application;
        // Without an application the file is dropped silently, since failure is still empty.
        if (!CadLinkServices().GetCadModelApplication(application, capAutomatic) || !application)
            return;
        ImportGeoportalWfsGmlFile(application, aPath);
    } catch (const Exception &e) {
        failure = e.Message();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    if (!failure.isEmpty())
        CadClientMessageDlg(aPath + QStringLiteral("\r\n") + failure, TMsgDlgType::mtError, mbOK, 0);
}

void TCarthisFrm::MenuItemPoinIinformationClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    std::shared_ptr<ICadModelApplication> application;
    if (!CadLinkServices().GetCadModelApplication(application, capAutomatic) || !application)
        return;
    const auto client = GetCadClientApplication();
    if (client)
        client->AppSendToBack(true);
    double x = 0, y = 0, z = 0;
    // The window sent to the back above is brought forward again whether or not a point was given.
    const bool given =
        application->GetPoint(TranslateUserMsg(QStringLiteral("msgPickPoint"), QStringLiteral("Wskaż punkt")) + QLatin1Char(':'),
                              x, y, z);
    // The coordinates go in exchanged: a pick at x = 10, y = 20 is passed on as 20, 10.
    if (given)
        ShowPointInformation(QString(), QString(), y, x, z);
    if (client)
        client->AppBringToFront(true);
}

void TCarthisFrm::MenuItemPobierzGMLGruntyibudynkipowiatuClick(QObject *Sender)
{
    // A sender that is null or no action gives null here, and the title is then empty.
    const auto *action = qobject_cast<QAction *>(Sender);
    TfrmEGiBWojewodztwoPowiat::MainFormEntry([](const QString &, const QString &aPath) { DrawCountyGmlFile(aPath); },
                                             action ? action->text() : QString());
}
