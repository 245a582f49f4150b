/*
 * Lets one program call methods on an object living in another program of the same user, over a
 * local socket named after the ProgId. On the server, Listen claims the socket, Accept checks the
 * peer's user, and Serve cuts the byte stream into messages that Answer turns into calls on the
 * object. On the client, ConnectRunningObject returns a proxy whose Invoke sends a call and blocks
 * until the answer is there. Both directions use the same frame, a four-byte length followed by a
 * QDataStream payload, so the fields and their order must match on both ends.
 */
#include "RunningObjects.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixed so that programs built with different Qt versions encode a QVariant alike. Every stream
// that carries a payload has to set it.
constexpr QDataStream::Version RunningObjectStreamVersion = QDataStream::Qt_6_4;

// The platform library sits below the debug log: warnings go to Qt's message handler.
void RunningObjectLog(const QString &aText)
{
    qWarning("Running objects: %s", qUtf8Printable(aText));
}

// Puts the length in front as four big-endian bytes, QDataStream's default order: a 5-byte payload
// becomes 00 00 00 05 and then the payload. RunningObjectTakeMessage decodes this by hand.
QByteArray RunningObjectFrame(const QByteArray &aPayload)
{
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out << quint32(aPayload.size());
    frame.append(aPayload);
    return frame;
}

// Takes one whole message off the front of aBuffer; false while it is incomplete. aBad is set
// when the announced length is beyond the limit.
bool RunningObjectTakeMessage(QByteArray &aBuffer, QByteArray &aMessage, bool &aBad)
{
    aBad = false;
    if (aBuffer.size() < 4)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(aBuffer.constData());
    // The most significant byte comes first: 00 00 01 02 is 258.
    const quint32 length = (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | bytes[3];
    // Tested before waiting for the body, so an excessive announced length does not make the
    // buffer grow toward it.
    if (length > RunningObjectMaxMessage) {
        aBad = true;
        return false;
    }
    // The size is at least 4 here, so the unsigned subtraction cannot wrap.
    if (quint32(aBuffer.size()) - 4 < length)
        return false;
    aMessage = aBuffer.mid(4, length);
    // Bytes behind the message stay in the buffer as the start of the next one.
    aBuffer.remove(0, 4 + length);
    return true;
}

// Asks the kernel who is at the other end of the socket, so the answer does not depend on anything
// the peer sends.
bool RunningObjectPeerUid(QLocalSocket *aSocket, uid_t &aUid)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(int(aSocket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials))
        return false;
    aUid = credentials.uid;
    return true;
}

} // namespace

// Returns the per-user folder for the sockets, making it if needed, or an empty string when it
// cannot be used. The fallback is the temporary folder, which users may share; hence the user id
// in the name and the checks on what is found there.
QString RunningObjectFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QDir::tempPath();
    const QString folder = base + QStringLiteral("/carthis-objects-") + QString::number(getuid());
    const QByteArray path = QFile::encodeName(folder);
    // An existing folder is fine at this point; the checks below apply to it as well as to a new
    // one.
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        RunningObjectLog(folder + QStringLiteral(": cannot be made"));
        return QString();
    }
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link fails the folder test instead of being
    // followed.
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        RunningObjectLog(folder + QStringLiteral(": not a folder of this user"));
        return QString();
    }
    // The mask picks the rights of group and others: 0755 leaves 0055 and is tightened to 0700,
    // while 0700 leaves 0 and skips the chmod.
    if ((info.st_mode & 0077) != 0 && chmod(path.constData(), 0700) != 0) {
        RunningObjectLog(folder + QStringLiteral(": open to others"));
        return QString();
    }
    return folder;
}

QString RunningObjectSocketPath(const QString &aProgId)
{
    const QString folder = RunningObjectFolder();
    if (folder.isEmpty())
        return QString();
    // Client and server both derive the path here, so they meet whatever the case of the ProgId.
    // "My App/1" becomes "my_app_1"; replacing "/" also keeps the name inside the folder.
    QString name = aProgId.toLower();
    for (QChar &c : name)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              c == QLatin1Char('.') || c == QLatin1Char('-')))
            c = QLatin1Char('_');
    // "." and ".." would name the folder or its parent.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_") + name;
    return folder + QLatin1Char('/') + name;
}

// ---------------------------------------------------------------------------------------------
// Server

class TRunningObjectServerPrivate
{
public:
    QString ProgId;
    TAutomationRef Object;
    QSet<QString> Methods; // lower case
    uid_t AcceptedUid = getuid();
    int Refused = 0;
    std::unique_ptr<QLocalServer> Server;

    void Accept(QLocalSocket *aSocket);
    void Serve(QLocalSocket *aSocket, QByteArray &aBuffer);
    QByteArray Answer(const QByteArray &aMessage);
};

void TRunningObjectServerPrivate::Accept(QLocalSocket *aSocket)
{
    uid_t peer = 0;
    if (!RunningObjectPeerUid(aSocket, peer) || peer != AcceptedUid) {
        ++Refused;
        RunningObjectLog(QStringLiteral("a peer of another user refused (%1)").arg(ProgId));
        aSocket->abort();
        aSocket->deleteLater();
        return;
    }
    // Holds an incomplete message between two readyRead signals. The connected lambda shares
    // ownership, so the buffer lives as long as the connection needs it.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(aSocket, &QLocalSocket::readyRead, aSocket, [this, aSocket, buffer] { Serve(aSocket, *buffer); });
    QObject::connect(aSocket, &QLocalSocket::disconnected, aSocket, &QObject::deleteLater);
}

// One readyRead may bring part of a message or several at once, so the loop answers each complete
// message and leaves the rest in aBuffer for the next signal.
void TRunningObjectServerPrivate::Serve(QLocalSocket *aSocket, QByteArray &aBuffer)
{
    // Becomes null if the socket is deleted while Answer runs, which the raw pointer would not
    // show.
    QPointer<QLocalSocket> guard(aSocket);
    aBuffer.append(aSocket->readAll());
    for (;;) {
        QByteArray message;
        bool bad = false;
        if (!RunningObjectTakeMessage(aBuffer, message, bad)) {
            if (bad) {
                RunningObjectLog(QStringLiteral("an oversized message dropped"));
                aSocket->abort();
            }
            return;
        }
        // A method may run a nested event loop (a pick), during which the peer can go.
        const QByteArray answer = Answer(message);
        if (!guard || guard->state() != QLocalSocket::ConnectedState)
            return;
        guard->write(RunningObjectFrame(answer));
        guard->flush();
    }
}

// Decodes one call, runs it and encodes the reply. Failures, exceptions included, travel back as
// ok = false with a text, because an exception must not escape into Qt's event loop.
QByteArray TRunningObjectServerPrivate::Answer(const QByteArray &aMessage)
{
    QString method;
    QVariantList args;
    QDataStream in(aMessage);
    in.setVersion(RunningObjectStreamVersion);
    in >> method >> args;
    bool ok = false;
    QString error;
    QVariant result;
    // Truncated or unreadable data sets the stream status; method and args are not used in that
    // case.
    if (in.status() != QDataStream::Ok) {
        error = QStringLiteral("Malformed call");
    } else if (!Methods.contains(method.toLower())) {
        error = QStringLiteral("Member not found: %1").arg(method);
    } else {
        try {
            // The arguments are passed by reference, so whatever the method stores in them goes
            // back to the caller with the reply.
            result = Object->Invoke(method, args);
            ok = true;
        } catch (const EOleError &e) {
            error = e.Message();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(RunningObjectStreamVersion);
    // The proxy reads these four fields in this order.
    out << ok << error << result << (ok ? args : QVariantList());
    return answer;
}

TRunningObjectServer::TRunningObjectServer(const QString &aProgId, TAutomationRef aObject, const QStringList &aMethods)
    : d(std::make_unique<TRunningObjectServerPrivate>())
{
    d->ProgId = aProgId;
    d->Object = std::move(aObject);
    for (const QString &method : aMethods)
        d->Methods.insert(method.toLower());
}

TRunningObjectServer::~TRunningObjectServer()
{
    if (d->Server)
        d->Server->close();
}

// Claims the name for this process; false when there is no object, no usable folder, a live server
// on the same name, or a failed listen. Until it succeeds, clients cannot connect.
bool TRunningObjectServer::Listen()
{
    const QString path = RunningObjectSocketPath(d->ProgId);
    if (path.isEmpty() || !d->Object)
        return false;
    if (QFileInfo::exists(path)) {
        // A live server keeps its name; the socket of one that died is replaced.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(1000)) {
            RunningObjectLog(path + QStringLiteral(": another program serves it"));
            return false;
        }
        // A socket file left by a dead process would make listen fail, so it goes first. The probe
        // above has shown that no server answered on it within a second.
        QLocalServer::removeServer(path);
    }
    d->Server = std::make_unique<QLocalServer>();
    // Restricts access to the socket file to the user; it takes effect in listen, so it has to be
    // set before.
    d->Server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!d->Server->listen(path)) {
        RunningObjectLog(path + QStringLiteral(": ") + d->Server->errorString());
        d->Server.reset();
        return false;
    }
    QObject::connect(d->Server.get(), &QLocalServer::newConnection, d->Server.get(), [this] {
        while (QLocalSocket *socket = d->Server->nextPendingConnection())
            d->Accept(socket);
    });
    return true;
}

// Applies to connections accepted from now on; those already open are not checked again.
void TRunningObjectServer::SetAcceptedUid(uid_t aUid)
{
    d->AcceptedUid = aUid;
}

int TRunningObjectServer::RefusedPeers() const
{
    return d->Refused;
}

// ---------------------------------------------------------------------------------------------
// Client

namespace {

class TRunningObjectProxy : public IAutomationObject
{
public:
    TRunningObjectProxy(QString aProgId, std::unique_ptr<QLocalSocket> aSocket)
        : FProgId(std::move(aProgId)), FSocket(std::move(aSocket))
    {
    }

    QVariant GetProperty(const QString &aName) override
    {
        throw EOleError(QStringLiteral("Member not found: %1").arg(aName));
    }
    void SetProperty(const QString &aName, const QVariant &) override
    {
        throw EOleError(QStringLiteral("Member not found: %1").arg(aName));
    }

    // Sends the call and waits for its answer, blocking the calling thread. Remote errors, a lost
    // connection and an undecodable answer all surface as EOleError.
    QVariant Invoke(const QString &aName, QVariantList &aArgs) override
    {
        if (FSocket->state() != QLocalSocket::ConnectedState)
            throw EOleError(QStringLiteral("The server of %1 is not running").arg(FProgId));
        QByteArray call;
        QDataStream out(&call, QIODevice::WriteOnly);
        out.setVersion(RunningObjectStreamVersion);
        out << aName << aArgs;
        FSocket->write(RunningObjectFrame(call));
        // The wait also returns false when nothing is left to write, so it counts as a failure
        // just while bytes are still pending.
        if (!FSocket->waitForBytesWritten(-1) && FSocket->bytesToWrite() > 0)
            throw EOleError(QStringLiteral("The server of %1 is not running").arg(FProgId));
        QByteArray message;
        for (;;) {
            bool bad = false;
            // The buffer is tried before waiting, since a complete answer may already be in it and
            // no further data would come.
            if (RunningObjectTakeMessage(FBuffer, message, bad))
                break;
            // The answer may wait for the user (a pick): no time limit, but a server that goes
            // away ends the wait.
            if (bad || !FSocket->waitForReadyRead(-1)) {
                // After a bad length the message borders are lost, so the connection is given up;
                // later calls then fail at the state check above.
                FSocket->abort();
                throw EOleError(QStringLiteral("The server of %1 is not running").arg(FProgId));
            }
            FBuffer.append(FSocket->readAll());
        }
        bool ok = false;
        QString error;
        QVariant result;
        QVariantList args;
        QDataStream in(message);
        in.setVersion(RunningObjectStreamVersion);
        in >> ok >> error >> result >> args;
        if (in.status() != QDataStream::Ok)
            throw EOleError(QStringLiteral("Malformed answer of %1").arg(FProgId));
        if (!ok)
            throw EOleError(error);
        // Hands changed arguments back to the caller; a list of another length cannot be matched
        // up and leaves them as they were.
        if (args.size() == aArgs.size())
            aArgs = args;
        return result;
    }

    // A server that ended shows once the socket is read: a look without waiting reads its end.
    bool Connected()
    {
        if (FSocket->state() == QLocalSocket::ConnectedState && FSocket->bytesAvailable() == 0)
            FSocket->waitForReadyRead(0);
        // Bytes found while looking are kept for Invoke rather than lost.
        if (FSocket->bytesAvailable() > 0)
            FBuffer.append(FSocket->readAll());
        return FSocket->state() == QLocalSocket::ConnectedState;
    }

private:
    QString FProgId;
    std::unique_ptr<QLocalSocket> FSocket;
    QByteArray FBuffer;
};

} // namespace

// Returns null when no server can be reached: no usable folder, no socket file, or no connection
// within two seconds.
TAutomationRef ConnectRunningObject(const QString &aProgId)
{
    const QString path = RunningObjectSocketPath(aProgId);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path);
    if (!socket->waitForConnected(2000))
        return nullptr;
    return std::make_shared<TRunningObjectProxy>(aProgId, std::move(socket));
}

bool RunningObjectConnected(const TAutomationRef &aObject)
{
    if (!aObject)
        return false;
    auto *proxy = dynamic_cast<TRunningObjectProxy *>(aObject.get());
    // An object that is not a proxy has no connection to lose and counts as connected.
    return !proxy || proxy->Connected();
}
