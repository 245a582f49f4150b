// The main window's geoportal WFS commands: the six boundary items share one handler and pass
// their tag (5 voivodeships down to 0 registration precincts) as the layer; the place names
// are fetched for a picked rectangle.
#include "CarthisMain.h"

#include "KvoGeoportalUtils.h"

#include <QAction>

void TCarthisFrm::MenuItemGminaBorderClick(QObject *Sender)
{
    const auto *item = qobject_cast<QAction *>(Sender);
    if (!item)
        return;
    bool ok = false;
    const int tag = item->data().toInt(&ok);
    if (!ok || tag < int(TGeoportalWfsType::A06_Granice_obrebow_ewidencyjnych)
        || tag > int(TGeoportalWfsType::A01_Granice_wojewodztw))
        return;
    TKvoGeoportal::DownloadAndDrawGeoportalWFS(true, TGeoportalWfsType(tag), false);
}

void TCarthisFrm::MenuItemGUGiKToolsDownloadingGeographicNamesClick(QObject *)
{
    TKvoGeoportal::NazwyGeograficzne();
}
