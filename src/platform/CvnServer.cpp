#include "CvnServer.h"

const QString CvnServerProgId = QStringLiteral("CorvaneSvr.CvnApplication");
const QString CvnServerConnectorProgId = QStringLiteral("CorvaneSvrConnector.CvnConApplication");

TAutomationRef GetRunningCvnServer()
{
    return GetActiveOleObject(CvnServerProgId);
}
