#include "TopLevelWindows.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>
#include <QWindow>

#include <unistd.h>

namespace {

QWindow *FindOwnWindow(TWindowHandle aWindow)
{
    if (aWindow == 0 || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (reinterpret_cast<TWindowHandle>(window) == aWindow)
            return window;
    return nullptr;
}

const char *const TopLevelWindowClassProperty = "carthisWindowClass";

QPointer<QWindow> &DeclaredMainWindow()
{
    static QPointer<QWindow> window;
    return window;
}

QString OwnWindowClassName(const QWindow *aWindow)
{
    const QVariant declared = aWindow->property(TopLevelWindowClassProperty);
    return declared.isValid() ? declared.toString() : QString::fromLatin1(aWindow->metaObject()->className());
}

} // namespace

QList<TTopLevelWindow> PlatformTopLevelWindows()
{
    QList<TTopLevelWindow> result;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return result;
    const qint64 pid = ::getpid();
    // Stay-on-top windows first, as the desktop's window order has them.
    for (bool topMost : {true, false})
        for (QWindow *window : QGuiApplication::topLevelWindows())
            if (window->isVisible() && window->flags().testFlag(Qt::WindowStaysOnTopHint) == topMost)
                result.append({reinterpret_cast<TWindowHandle>(window), window->title(), pid});
    return result;
}

qint64 PlatformWindowProcessId(TWindowHandle aWindow)
{
    return FindOwnWindow(aWindow) ? ::getpid() : 0;
}

bool PlatformSetWindowTopMost(TWindowHandle aWindow, bool aTopMost)
{
    QWindow *window = FindOwnWindow(aWindow);
    if (!window)
        return false;
    const QRect geometry = window->geometry();
    window->setFlag(Qt::WindowStaysOnTopHint, aTopMost);
    // Some window systems re-create the native window on a change of flags; keep its place.
    if (window->geometry() != geometry)
        window->setGeometry(geometry);
    return true;
}

QString PlatformProcessExeName(qint64 aProcessId)
{
    if (aProcessId <= 0)
        return QString();
    const QString proc = QStringLiteral("/proc/%1").arg(aProcessId);
    QString exe = QFileInfo(proc + QStringLiteral("/exe")).symLinkTarget();
    exe.remove(QStringLiteral(" (deleted)"));
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName();
    // The link is closed to us for processes of other users; the short name still tells.
    QFile comm(proc + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return QString();
}

TWindowHandle PlatformFindWindow(const QString &aClassName, const QString &aTitle)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 0;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!aClassName.isEmpty() && OwnWindowClassName(window) != aClassName)
            continue;
        if (!aTitle.isEmpty() && window->title() != aTitle)
            continue;
        return reinterpret_cast<TWindowHandle>(window);
    }
    return 0;
}

bool PlatformSetWindowClassName(TWindowHandle aWindow, const QString &aClassName)
{
    QWindow *window = FindOwnWindow(aWindow);
    if (!window)
        return false;
    window->setProperty(TopLevelWindowClassProperty, aClassName);
    return true;
}

QString PlatformWindowClassName(TWindowHandle aWindow)
{
    const QWindow *window = FindOwnWindow(aWindow);
    return window ? OwnWindowClassName(window) : QString();
}

QString PlatformWindowTitle(TWindowHandle aWindow)
{
    const QWindow *window = FindOwnWindow(aWindow);
    return window ? window->title() : QString();
}

bool PlatformSetWindowTitle(TWindowHandle aWindow, const QString &aTitle)
{
    QWindow *window = FindOwnWindow(aWindow);
    if (!window)
        return false;
    window->setTitle(aTitle);
    return true;
}

bool PlatformIsWindowVisible(TWindowHandle aWindow)
{
    const QWindow *window = FindOwnWindow(aWindow);
    return window && window->isVisible();
}

bool PlatformShowWindowNormal(TWindowHandle aWindow)
{
    QWindow *window = FindOwnWindow(aWindow);
    if (!window)
        return false;
    window->showNormal();
    QCoreApplication::postEvent(window, new QEvent(QEvent::User));
    return true;
}

bool PlatformSetForegroundWindow(TWindowHandle aWindow)
{
    QWindow *window = FindOwnWindow(aWindow);
    if (!window)
        return false;
    window->raise();
    window->requestActivate();
    return true;
}

TWindowHandle PlatformMainWindow()
{
    QWindow *window = DeclaredMainWindow().data();
    return window ? reinterpret_cast<TWindowHandle>(window) : 0;
}

void PlatformSetMainWindow(TWindowHandle aWindow)
{
    DeclaredMainWindow() = FindOwnWindow(aWindow);
}
