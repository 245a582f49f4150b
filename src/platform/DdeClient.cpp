/*
 * Keeps a process-wide table of command servers and lets conversations link to them. Linking looks
 * up the service and topic and shares ownership of the server found; commands and requests then
 * call its functions directly, and whatever these throw becomes a refusal or an empty answer.
 */
#include "DdeClient.h"

#include <QHash>

namespace {

QHash<QString, std::shared_ptr<TDdeServer>> &DdeServers()
{
    static QHash<QString, std::shared_ptr<TDdeServer>> servers;
    return servers;
}

QString DdeServerKey(const QString &aService, const QString &aTopic)
{
    // "AutoCAD.R19.DDE" with "SYSTEM" gives "autocad.r19.dde|system".
    return aService.toLower() + QLatin1Char('|') + aTopic.toLower();
}

} // namespace

void RegisterDdeServer(const QString &aService, const QString &aTopic, TDdeServer aServer)
{
    const QString key = DdeServerKey(aService, aTopic);
    if (aServer.Execute)
        DdeServers().insert(key, std::make_shared<TDdeServer>(std::move(aServer)));
    else
        DdeServers().remove(key);
}

void ClearDdeServers()
{
    DdeServers().clear();
}

bool TDdeClientConv::SetLink(const QString &aService, const QString &aTopic)
{
    CloseLink();
    FService = aService;
    FTopic = aTopic;
    // The shared pointer keeps this server usable by the conversation even after the table entry
    // is replaced or removed. The names above stay set when no server is found.
    FServer = DdeServers().value(DdeServerKey(aService, aTopic));
    return FServer != nullptr;
}

void TDdeClientConv::CloseLink()
{
    FServer.reset();
}

bool TDdeClientConv::ExecuteMacro(const QString &aCommand, bool aWaitFlg)
{
    Q_UNUSED(aWaitFlg);
    if (!FServer)
        return false;
    try {
        return FServer->Execute(aCommand);
    } catch (...) {
        return false; // a conversation that breaks is a refused command
    }
}

QString TDdeClientConv::RequestData(const QString &aItem)
{
    if (!FServer || !FServer->Request)
        return QString();
    try {
        return FServer->Request(aItem);
    } catch (...) {
        return QString();
    }
}
