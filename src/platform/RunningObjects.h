// Running objects shared between the processes of one user.
//
// A program publishes an automation object under a ProgID; another program of the same user
// reaches it through GetActiveOleObject (AutomationRuntime.h), which falls back to this channel
// when no object of its own process is registered under that ProgID.
//
// The channel is a local socket in the user's runtime folder ($XDG_RUNTIME_DIR/carthis-objects,
// made with mode 0700 and refused when another user owns it or others may enter it). Every
// message is a 32-bit big-endian length followed by a QDataStream: a call carries the method name
// and its arguments; an answer carries success, an error text, the result and the arguments as
// the method left them. The server accepts a peer only when the kernel (SO_PEERCRED) says it runs
// under the accepted user id, and answers only the methods it was given: any other call, and
// every property access, raises EOleError on the calling side.
#pragma once

#include "AutomationRuntime.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <sys/types.h>

class TRunningObjectServerPrivate;

/// \brief Largest message either side accepts; a longer length drops the connection.
inline constexpr quint32 RunningObjectMaxMessage = 64u * 1024u * 1024u;

/// \brief The folder of the channel's sockets, created 0700 when missing; empty (with the reason
/// logged) when it cannot be made safe.
QString RunningObjectFolder();
/// \brief The socket path of a ProgID inside RunningObjectFolder (its name lower-cased, characters
/// other than letters, digits, "." and "-" as "_").
QString RunningObjectSocketPath(const QString &aProgId);

/// \brief One published object; the object is served until this is destroyed.
class TRunningObjectServer
{
public:
    /// \brief Publishes aObject under aProgId, answering exactly the methods aMethods (names
    /// compared ignoring case). Listen() tells whether the socket could be made.
    TRunningObjectServer(const QString &aProgId, TAutomationRef aObject, const QStringList &aMethods);
    ~TRunningObjectServer();
    TRunningObjectServer(const TRunningObjectServer &) = delete;
    TRunningObjectServer &operator=(const TRunningObjectServer &) = delete;

    /// \brief Starts listening (a stale socket of a dead server is replaced); false when the
    /// folder is unsafe or another live server holds the name.
    bool Listen();
    /// \brief The user id whose peers are accepted (this process's user by default).
    void SetAcceptedUid(uid_t aUid);
    /// \brief Peers refused so far.
    int RefusedPeers() const;

private:
    std::unique_ptr<TRunningObjectServerPrivate> d;
};

/// \brief The object another process published under aProgId, as a proxy whose methods are
/// called over the channel; null when no server answers there.
TAutomationRef ConnectRunningObject(const QString &aProgId);

/// \brief False for a proxy of ConnectRunningObject whose server has gone; true for any other
/// non-null object.
bool RunningObjectConnected(const TAutomationRef &aObject);
