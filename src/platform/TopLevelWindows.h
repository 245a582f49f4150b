// Top-level windows and the processes that own them.
//
// Windows lets any program walk every top-level window of the desktop and learn its owner's
// executable. A Linux desktop gives no such list to ordinary programs (Wayland not at all, X11
// only through window-manager hints that other programs need not set), so the list here holds the
// windows of this program alone, and only while a GUI application runs. A search for another
// program's window therefore finds nothing, which the callers already treat as "not running".
// Process information comes from /proc.
//
// Beside the QWindows, the list holds window entries that stand for a window without one: a CAD
// program played inside this process (a headless host in a test or a batch transfer) registers
// an entry with a title and a class, so that the searches find it as they would its window.
// Entries are visible top-level windows of this process, listed after the QWindows.
#pragma once

#include <QList>
#include <QString>

/// \brief A window handle: 0 is no window. Handles are only compared, never dereferenced
/// without being found in the current list first.
using TWindowHandle = quintptr;

struct TTopLevelWindow
{
    TWindowHandle Handle = 0;
    QString Title;
    qint64 ProcessId = 0;
};

/// \brief The visible top-level windows, topmost first as far as the window system tells; empty
/// without a GUI application.
QList<TTopLevelWindow> PlatformTopLevelWindows();

/// \brief The process that owns the window; 0 for no window or a window not in the list.
qint64 PlatformWindowProcessId(TWindowHandle aWindow);

/// \brief Puts the window into (true) or out of (false) the stay-on-top band, without moving,
/// resizing or activating it; false when the window is not one of ours.
bool PlatformSetWindowTopMost(TWindowHandle aWindow, bool aTopMost);

/// \brief The file name (without folder) of the executable of a running process, as a process
/// snapshot gives it; empty when no such process runs or it cannot be read.
QString PlatformProcessExeName(qint64 aProcessId);

/// \brief The first top-level window, shown or hidden, whose window class is aClassName (when not
/// empty) and whose title is aTitle (when not empty); 0 when none. A window's class is what
/// PlatformSetWindowClassName gave it, else the name of its Qt class.
TWindowHandle PlatformFindWindow(const QString &aClassName, const QString &aTitle);
/// \brief Gives one of this program's windows a window class name; false when it is not ours.
bool PlatformSetWindowClassName(TWindowHandle aWindow, const QString &aClassName);
/// \brief The window's class name; empty for no window or one not ours.
QString PlatformWindowClassName(TWindowHandle aWindow);

/// \brief The window's title; empty for no window or one not ours.
QString PlatformWindowTitle(TWindowHandle aWindow);
/// \brief Changes the window's title; false when it is not ours.
bool PlatformSetWindowTitle(TWindowHandle aWindow, const QString &aTitle);
/// \brief True when the window is shown.
bool PlatformIsWindowVisible(TWindowHandle aWindow);
/// \brief Shows the window in its normal state and posts it a user message (WM_USER) that tells
/// it it was woken; false when it is not ours.
bool PlatformShowWindowNormal(TWindowHandle aWindow);
/// \brief Puts the window at the top of the window order without moving or resizing it and makes
/// it the foreground (active) window; false when it is not ours.
bool PlatformSetForegroundWindow(TWindowHandle aWindow);

/// \brief Registers a window entry of this process, visible, with a title and a class; its
/// handle never equals that of a QWindow (entries take odd numbers, QWindows are aligned).
TWindowHandle PlatformRegisterWindowEntry(const QString &aTitle, const QString &aClassName);
/// \brief Removes a window entry; false when the handle is no entry.
bool PlatformUnregisterWindowEntry(TWindowHandle aWindow);

/// \brief The program's main window as the program declared it (0 until it did).
TWindowHandle PlatformMainWindow();
void PlatformSetMainWindow(TWindowHandle aWindow);
