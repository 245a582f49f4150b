/*
 * Answers window queries from two sources: the QWindows that Qt currently lists and a process-wide
 * list of registered entries that have no QWindow. A handle is a QWindow's address or an odd
 * number given to an entry, and each call looks it up again before using it, so a handle whose
 * window has gone normally yields false, 0 or an empty text. Titles and classes can be read and
 * changed for both kinds, while stacking, showing and activating need a real QWindow. The entry
 * list and the declared main window are static and have no lock.
 */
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

#include <vector>

namespace {

// A window that stands for one without a QWindow (a headless CAD host of this process).
struct TWindowEntry
{
    TWindowHandle Handle = 0;
    QString Title;
    QString ClassName;
};

// In the order of registration, which is the order the list gives them.
std::vector<TWindowEntry> &WindowEntries()
{
    static std::vector<TWindowEntry> entries;
    return entries;
}

// The pointer leads into the vector, so it holds only until an entry is registered or removed; use
// it at once.
TWindowEntry *FindWindowEntry(TWindowHandle aWindow)
{
    for (TWindowEntry &entry : WindowEntries())
        if (entry.Handle == aWindow)
            return &entry;
    return nullptr;
}

QWindow *FindOwnWindow(TWindowHandle aWindow)
{
    // Without a QGuiApplication there are no windows to ask for, as in a console program, and only
    // entries can be found.
    if (aWindow == 0 || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (reinterpret_cast<TWindowHandle>(window) == aWindow)
            return window;
    return nullptr;
}

const char *const TopLevelWindowClassProperty = "carthisWindowClass";

// The QPointer turns null when the window is destroyed, so PlatformMainWindow then gives 0 instead
// of a dangling address.
QPointer<QWindow> &DeclaredMainWindow()
{
    static QPointer<QWindow> window;
    return window;
}

QString OwnWindowClassName(const QWindow *aWindow)
{
    const QVariant declared = aWindow->property(TopLevelWindowClassProperty);
    // A declared name wins even when it is empty; only a window without the property falls back to
    // its Qt class.
    return declared.isValid() ? declared.toString() : QString::fromLatin1(aWindow->metaObject()->className());
}

} // namespace

QList<TTopLevelWindow> PlatformTopLevelWindows()
{
    // Each visible window passes the flag test in exactly one of the two rounds. With A normal, B
    // stay-on-top and an entry C, the result is B, A, C.
    QList<TTopLevelWindow> result;
    const qint64 pid = ::getpid();
    // Stay-on-top windows first, as the desktop's window order has them.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        for (bool topMost : {true, false})
            for (QWindow *window : QGuiApplication::topLevelWindows())
                if (window->isVisible() && window->flags().testFlag(Qt::WindowStaysOnTopHint) == topMost)
                    result.append({reinterpret_cast<TWindowHandle>(window), window->title(), pid});
    for (const TWindowEntry &entry : WindowEntries())
        result.append({entry.Handle, entry.Title, pid});
    return result;
}

qint64 PlatformWindowProcessId(TWindowHandle aWindow)
{
    return FindOwnWindow(aWindow) || FindWindowEntry(aWindow) ? ::getpid() : 0;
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
    // Linux adds this suffix to the link's target once the executable's file has been removed or
    // replaced while the process runs; without the cut the name would no longer match.
    exe.remove(QStringLiteral(" (deleted)"));
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName();
    // The link is closed to us for processes of other users; the short name still tells.
    QFile comm(proc + QStringLiteral("/comm"));
    // The kernel cuts this name to 15 characters and ends it with a line break, which trimmed()
    // takes off.
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return QString();
}

TWindowHandle PlatformFindWindow(const QString &aClassName, const QString &aTitle)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            // An empty criterion matches every window, so with both empty the first window listed
            // is returned. Visibility is not tested, unlike in PlatformTopLevelWindows.
            if (!aClassName.isEmpty() && OwnWindowClassName(window) != aClassName)
                continue;
            if (!aTitle.isEmpty() && window->title() != aTitle)
                continue;
            return reinterpret_cast<TWindowHandle>(window);
        }
    }
    for (const TWindowEntry &entry : WindowEntries()) {
        if (!aClassName.isEmpty() && entry.ClassName != aClassName)
            continue;
        if (!aTitle.isEmpty() && entry.Title != aTitle)
            continue;
        return entry.Handle;
    }
    return 0;
}

bool PlatformSetWindowClassName(TWindowHandle aWindow, const QString &aClassName)
{
    if (TWindowEntry *entry = FindWindowEntry(aWindow)) {
        entry->ClassName = aClassName;
        return true;
    }
    QWindow *window = FindOwnWindow(aWindow);
    if (!window)
        return false;
    window->setProperty(TopLevelWindowClassProperty, aClassName);
    return true;
}

QString PlatformWindowClassName(TWindowHandle aWindow)
{
    if (const TWindowEntry *entry = FindWindowEntry(aWindow))
        return entry->ClassName;
    const QWindow *window = FindOwnWindow(aWindow);
    return window ? OwnWindowClassName(window) : QString();
}

QString PlatformWindowTitle(TWindowHandle aWindow)
{
    if (const TWindowEntry *entry = FindWindowEntry(aWindow))
        return entry->Title;
    const QWindow *window = FindOwnWindow(aWindow);
    return window ? window->title() : QString();
}

bool PlatformSetWindowTitle(TWindowHandle aWindow, const QString &aTitle)
{
    if (TWindowEntry *entry = FindWindowEntry(aWindow)) {
        entry->Title = aTitle;
        return true;
    }
    QWindow *window = FindOwnWindow(aWindow);
    if (!window)
        return false;
    window->setTitle(aTitle);
    return true;
}

bool PlatformIsWindowVisible(TWindowHandle aWindow)
{
    if (FindWindowEntry(aWindow))
        return true;
    const QWindow *window = FindOwnWindow(aWindow);
    return window && window->isVisible();
}

bool PlatformShowWindowNormal(TWindowHandle aWindow)
{
    QWindow *window = FindOwnWindow(aWindow);
    if (!window)
        return false;
    window->showNormal();
    // The event queue takes ownership of the event and delivers it later from the event loop, not
    // during this call.
    QCoreApplication::postEvent(window, new QEvent(QEvent::User));
    return true;
}

bool PlatformSetForegroundWindow(TWindowHandle aWindow)
{
    // An entry has no QWindow, so it gives false here; TSendKeys::SendKeys ignores that and types
    // into its receiver all the same.
    QWindow *window = FindOwnWindow(aWindow);
    if (!window)
        return false;
    window->raise();
    window->requestActivate();
    return true;
}

TWindowHandle PlatformRegisterWindowEntry(const QString &aTitle, const QString &aClassName)
{
    // Odd numbers: a QWindow's address is aligned, so the two kinds of handle never meet.
    static TWindowHandle lastHandle = 1;
    // Starting from 1 and adding 2 gives 3, 5, 7 and so on: always odd, and not reused after an
    // entry is removed.
    lastHandle += 2;
    WindowEntries().push_back({lastHandle, aTitle, aClassName});
    return lastHandle;
}

bool PlatformUnregisterWindowEntry(TWindowHandle aWindow)
{
    std::vector<TWindowEntry> &entries = WindowEntries();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->Handle == aWindow) {
            // Erasing invalidates the iterator, so the loop must be left at once; handles are
            // unique, so there is no second match to look for.
            entries.erase(it);
            return true;
        }
    }
    return false;
}

TWindowHandle PlatformMainWindow()
{
    QWindow *window = DeclaredMainWindow().data();
    return window ? reinterpret_cast<TWindowHandle>(window) : 0;
}

void PlatformSetMainWindow(TWindowHandle aWindow)
{
    // A handle that is no QWindow of this program, including 0 or an entry's, clears the
    // declaration.
    DeclaredMainWindow() = FindOwnWindow(aWindow);
}
