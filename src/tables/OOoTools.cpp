/*
 * One set of automation objects for the office is kept in process-wide state: a service manager
 * and four services made from it. ConnectOpenOffice fills the set, the accessors hand out its
 * members, and DisconnectOpenOffice empties it. ConvertToURL returns names that carry a URL scheme
 * without touching the office, but a plain path is converted by a service of the held manager, so
 * it needs a connection first. Failures reach the caller as exceptions.
 */
#include "OOoTools.h"

#include "AppIniFile.h"
#include "AutomationRuntime.h"
#include "UnoBridge.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>

namespace {

struct TOOoState {
    QVariant ServiceManager;
    QVariant Desktop;
    QVariant Dispatcher;
    QVariant Introspection;
    QVariant CoreReflection;
};

TOOoState &OOoState()
{
    static TOOoState state;
    return state;
}

// The hourglass while the office is reached, restored also when that fails.
class TOOoBusyCursor
{
public:
    TOOoBusyCursor()
    {
        // Without a GUI application there is no cursor to set; FSet then stays false and the
        // destructor does not take away an override set elsewhere.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            FSet = true;
        }
        // Lets pending events such as repaints run before the connection blocks, while clicks and
        // keys wait in the queue.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ~TOOoBusyCursor()
    {
        if (FSet)
            QGuiApplication::restoreOverrideCursor();
    }
    // Override cursors form a stack, so a copy would pop one entry too many.
    TOOoBusyCursor(const TOOoBusyCursor &) = delete;
    TOOoBusyCursor &operator=(const TOOoBusyCursor &) = delete;

private:
    bool FSet = false;
};

QVariant CreateOOoService(const QVariant &aServiceManager, const QString &aName)
{
    const QVariant service = OleCall(aServiceManager, QStringLiteral("createInstance"), {aName});
    // A reply that is not an object becomes an error naming the service; an error raised by the
    // call itself passes through unchanged.
    if (!VarIsOleObject(service))
        throw EOOoError(QStringLiteral("Impossible to create service : %1").arg(aName));
    return service;
}

QString ConfiguredOfficeConnection()
{
    // Settings that cannot be read count as no connection string, so connecting goes on without
    // one.
    try {
        return AppIniReadString(QStringLiteral("Office"), QStringLiteral("UnoConnection"), QString()).trimmed();
    } catch (const std::exception &) {
        return QString();
    }
}

// The URL schemes a file name may carry.
const char *const kUrlSchemes[] = {"file:///", "ftp://", "http://", "https://", "news:", "mailto:", "macro:", "private:"};
// Counted after the prefix, which is not part of the limit.
constexpr int kMaxUrlRest = 2000;

} // namespace

void ConnectOpenOffice()
{
    TOOoState &state = OOoState();
    // A held object proves little, since the office may have been closed meanwhile, so a real call
    // tests it.
    if (VarIsOleObject(state.ServiceManager)) {
        try {
            OleCall(state.ServiceManager, QStringLiteral("createInstance"), {QStringLiteral("com.sun.star.frame.Desktop")});
            return;
        } catch (const EOleError &) {
            // The dead objects are dropped and the code goes on to connect anew.
            DisconnectOpenOffice();
        }
    }
    // Made after the test, so a connection that still answers is reused without a change of cursor
    // or a run of events.
    TOOoBusyCursor busy;
    const QString connection = ConfiguredOfficeConnection();
    // Handed over before the object is created, so that it is in place when the service manager is
    // asked for.
    if (!connection.isEmpty())
        SetUnoOfficeConnection(connection);
    EnsureUnoServiceManagerClass();
    const QVariant serviceManager = OleVariant(CreateOleObject(UnoServiceManagerProgId()));
    if (!VarIsOleObject(serviceManager))
        throw EOOoError(QStringLiteral("OpenOffice connection is impossible"));
    // Gathered apart and taken over at the end: if one service cannot be made, the shared state
    // holds no service manager and IsOpenOfficeConnected stays false.
    TOOoState fresh;
    fresh.ServiceManager = serviceManager;
    fresh.Desktop = CreateOOoService(serviceManager, QStringLiteral("com.sun.star.frame.Desktop"));
    fresh.Dispatcher = CreateOOoService(serviceManager, QStringLiteral("com.sun.star.frame.DispatchHelper"));
    fresh.Introspection = CreateOOoService(serviceManager, QStringLiteral("com.sun.star.beans.Introspection"));
    fresh.CoreReflection = CreateOOoService(serviceManager, QStringLiteral("com.sun.star.reflection.CoreReflection"));
    state = fresh;
}

void DisconnectOpenOffice()
{
    OOoState() = TOOoState();
}

bool IsOpenOfficeConnected()
{
    // Tells that an object is held, not that the office still answers; ConnectOpenOffice tests
    // that.
    return VarIsOleObject(OOoState().ServiceManager);
}

QVariant OOoServiceManager() { return OOoState().ServiceManager; }
QVariant OOoDesktop() { return OOoState().Desktop; }
QVariant OOoDispatcher() { return OOoState().Dispatcher; }
QVariant OOoIntrospection() { return OOoState().Introspection; }
QVariant OOoCoreReflection() { return OOoState().CoreReflection; }

QString ConvertToURL(const QString &aFileName)
{
    for (const char *scheme : kUrlSchemes) {
        const QLatin1String prefix(scheme);
        if (!aFileName.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // A URL already; a file URL keeps at most 2000 characters of its path.
        if (prefix == QLatin1String("file:///"))
            return QStringLiteral("file:///") + aFileName.mid(prefix.size(), kMaxUrlRest);
        return aFileName;
    }
    // A path: absolute, since the office does not share this program's working folder.
    const QString path = aFileName.isEmpty() ? QString() : QFileInfo(aFileName).absoluteFilePath();
    QString url;
    if (!path.isEmpty()) {
        const QVariant provider = CreateOOoService(OOoServiceManager(), QStringLiteral("com.sun.star.ucb.FileContentProvider"));
        url = OleCall(provider, QStringLiteral("getFileURLFromSystemPath"), {QString(), path}).toString();
    }
    // An empty file name ends here too, since it skips the conversion.
    if (url.isEmpty())
        throw EOOoError(QStringLiteral("ConvertToURL impossible"));
    return url;
}
