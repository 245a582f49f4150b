/*
 * Finds the server and its connector by ProgID through the automation runtime.
 */
#include "CvnServer.h"

const QString CvnServerProgId = QStringLiteral("CorvaneSvr.CvnApplication");
const QString CvnServerConnectorProgId = QStringLiteral("CorvaneSvrConnector.CvnConApplication");

TAutomationRef GetRunningCvnServer()
{
    return GetActiveOleObject(CvnServerProgId);
}

TAutomationRef CreateCvnServerObject()
{
    return CreateOleObject(CvnServerProgId);
}

TAutomationRef GetOrCreateCvnServerConnector()
{
    try {
        return GetActiveOleObject(CvnServerConnectorProgId);
    } catch (const EOleError &) {
        // Reached on any EOleError from the lookup; an error raised here goes to the caller.
        return CreateOleObject(CvnServerConnectorProgId);
    }
}
