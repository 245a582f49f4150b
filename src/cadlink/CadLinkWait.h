// Waiting for the answer files that code inside the CAD program writes into the temporary
// folder, and the small registry helpers that the link's settings and crash guard use.
//
// A wait polls silently first, pumping the program's messages so that it stays responsive, then
// shows a window that lets the user abort a wait the CAD program will never end. The window is
// supplied by the widget library (a hook); without it the wait ends as if the user had aborted.
// Time comes from the program's clock (WaitClock.h), so that the tests never sleep.
#pragma once

#include "Registry.h"
#include "WaitClock.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>


/// \brief 1: the awaited file must exist; 2: it must exist and not be empty.
enum : int { wfsExists = 1, wfsNotEmpty = 2 };
/// \brief 0: check once and show the window at once; 1: poll for the limit, wait out of sight
/// as long again, then show the window with the time-out sentence; 2: poll for the limit, then
/// give up without a window.
enum : int { wfoShowAtOnce = 0, wfoPollThenWindow = 1, wfoPollOnly = 2 };

/// \brief The result the file gives in its state: 1 (state 1, it exists), 2 (other states, it
/// exists and can be read and is not empty), else 0. A locked or unreadable file is not ready.
int WaitFileReady(const QString &aFileName, int aState);

/// \brief Waits for the file: 1 or 2 (as WaitFileReady) when it came, 0 when the wait was
/// aborted or gave up.
int WaitForFile(const QString &aFileName, int aState, const QString &aInfo, int aOptions, int aLimit,
                const QString &aInfo2);

/// \brief What the waiting window is given.
struct TWaitWindowRequest {
    QString FileName;
    int State = wfsExists;
    QString Info;  ///< the label
    int Options = wfoShowAtOnce;
    int Limit = 0; ///< seconds (timer ticks)
    QString Info2; ///< text of the label after the limit; empty: the time-out sentence is appended
};
/// \brief Shows the waiting window modally; the result of the wait (0 when the user closed it).
using TWaitWindowHook = std::function<int(const TWaitWindowRequest &aRequest)>;
/// \brief Installs the window (empty: none); returns the one it replaces.
TWaitWindowHook SetWaitWindowHook(TWaitWindowHook aHook);

// ---------------------------------------------------------------------------------------------
// Registry helpers. None of them raises.

/// Value types of the registry.
enum : quint32 { REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4 };

/// \brief Reads a value: its type and its bytes (a DWORD as 4 bytes little-endian, a text as
/// UTF-16 with its terminating character). False when the key cannot be opened or the value is
/// absent or empty.
bool RegReadValue(TRegRootKey aRoot, const QString &aKeyPath, const QString &aValueName, quint32 &aType,
                  QByteArray &aBuffer, quint32 &aSize);
/// \brief A DWORD value as its decimal text, any other as its text; empty when it cannot be read.
QString RegReadString(TRegRootKey aRoot, const QString &aKeyPath, const QString &aValueName);
/// \brief Creates or opens the key and sets the value from the first aSize bytes of aData (REG_SZ
/// and REG_EXPAND_SZ as UTF-16 text, REG_DWORD as 4 bytes). False on any failure, a negative size
/// or a type the registry here does not keep included.
bool RegWriteValue(TRegRootKey aRoot, const QString &aKeyPath, const QString &aValueName, quint32 aType,
                   const QByteArray &aData, int aSize);
/// \brief Writes the text as a string value.
void RegWriteString(TRegRootKey aRoot, const QString &aKeyPath, const QString &aValueName, const QString &aText);
