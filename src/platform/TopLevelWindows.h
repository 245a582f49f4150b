// Top-level windows and the processes that own them.
//
// Windows lets any program walk every top-level window of the desktop and learn its owner's
// executable. A Linux desktop gives no such list to ordinary programs (Wayland not at all, X11
// only through window-manager hints that other programs need not set), so the list here holds the
// windows of this program alone, and only while a GUI application runs. A search for another
// program's window therefore finds nothing, which the callers already treat as "not running".
// Process information comes from /proc.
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
