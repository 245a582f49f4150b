// A DDE client conversation: the older channel through which the CAD link sends commands to
// MicroStation ("Ustn"/"keyin") and the AutoCAD family ("AutoCAD.R19.DDE"/"SYSTEM").
//
// Linux has no DDE and no other program answers, so in production every link fails. Services of
// this process (and the tests) may register a server for a service and topic; a conversation
// linked to it hands it the commands and requests.
#pragma once

#include <QString>

#include <functional>
#include <memory>

/// \brief What a service of this process does with the commands and requests of a conversation.
struct TDdeServer {
    /// Runs a command; false when the server refuses it.
    std::function<bool(const QString &aCommand)> Execute;
    /// The data of an item; empty when it has none.
    std::function<QString(const QString &aItem)> Request;
};

/// \brief Registers a server for a service and topic (names ignore case); an empty server
/// (no Execute) unregisters it.
void RegisterDdeServer(const QString &aService, const QString &aTopic, TDdeServer aServer);
/// \brief Forgets every server (end of a test).
void ClearDdeServers();

/// \brief One client conversation (named after the class library's component).
class TDdeClientConv
{
public:
    /// \brief Links to the service and topic; false when nothing answers. A conversation that was
    /// linked is closed first.
    bool SetLink(const QString &aService, const QString &aTopic);
    /// \brief Ends the link (nothing when none is open).
    void CloseLink();
    bool Linked() const { return FServer != nullptr; }
    QString DdeService() const { return FService; }
    QString DdeTopic() const { return FTopic; }

    /// \brief Sends a command over the link; false without a link or when the server refuses it.
    /// Never raises; aWaitFlg is kept for the callers' sake (every command here runs at once).
    bool ExecuteMacro(const QString &aCommand, bool aWaitFlg);
    /// \brief The data of an item; empty without a link.
    QString RequestData(const QString &aItem);

private:
    std::shared_ptr<TDdeServer> FServer;
    QString FService;
    QString FTopic;
};
