#include "TopLevelWindows.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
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
