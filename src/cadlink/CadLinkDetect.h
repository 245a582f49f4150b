// Detection of the running CAD program, the window to choose the platform by hand, and the loader
// that registers a running AutoCAD-like program in the outside CAD-link server.
//
// Detection tries the preferred platforms one after another behind a small window with a
// progress bar, one try per tick of its 100 ms timer on the one clock; the first ticks only move
// the bar (about a second, time to read the window). Tries are silent: the link shows none of its
// own windows meanwhile. The window's button stops it and lets the user choose. When nothing
// answers, the loader types a connector program into a running AutoCAD-like window so that the
// program registers itself in the outside server, whose automation object the link then uses.
//
// The core shows no widgets: the widget library installs the detection and selection windows
// (CadLinkForms.h). Without a detection window the detection runs all the same, its ticks taken
// on the clock; without a selection window nothing is chosen (as when the user cancels).
#pragma once

#include "TopLevelWindows.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

/// \brief The interval of the detection's timer (ms).
inline constexpr int CadDetectTickMs = 100;
/// \brief How long the loader waits per character typed (ms): the CAD program reads keys slowly.
inline constexpr int CadLoaderMsPerKey = 20;
/// \brief How long the link waits for the CAD program to register itself in the outside server
/// after the connector program ran over DDE (ms).
inline constexpr int CadDdeConnectorWaitMs = 2000;

/// \brief The detection window as the link drives it.
class ICadDetectWindow
{
public:
    virtual ~ICadDetectWindow() = default;
    /// \brief Shows the window modally until Close. Meanwhile a timer of the one clock calls
    /// aTick every aIntervalMs while it runs, and the window's button calls aAbort.
    virtual void Execute(int aIntervalMs, std::function<void()> aTick, std::function<void()> aAbort) = 0;
    virtual void SetLabel(const QString &aText) = 0;
    /// \brief The progress bar, 0 to 99.
    virtual void SetProgress(int aPercent) = 0;
    /// \brief Stops (false) or starts again (true) the timer.
    virtual void SetTimerActive(bool aActive) = 0;
    /// \brief Takes the window out of (false) or puts it back into (true) the top-most band.
    virtual void SetTopMost(bool aTopMost) = 0;
    /// \brief Ends Execute.
    virtual void Close() = 0;
};

/// \brief Makes the detection window, captioned with the application's title.
using TCadDetectWindowHook = std::function<std::unique_ptr<ICadDetectWindow>(const QString &aCaption)>;
/// \brief Installs the detection window (empty: detection without a window); returns the one it
/// replaces.
TCadDetectWindowHook SetCadDetectWindowHook(TCadDetectWindowHook aHook);

/// \brief Shows the selection window with the names and returns the name chosen with OK; empty
/// when the user cancelled.
using TCadSelectWindowHook = std::function<QString(const QStringList &aNames)>;
/// \brief Installs the selection window (empty: none, nothing is chosen); returns the one it
/// replaces.
TCadSelectWindowHook SetCadSelectWindowHook(TCadSelectWindowHook aHook);

/// \brief Detects the running CAD program: tries the preferred platforms that can be chosen
/// (IsCadPlatformChoosable: the built-in editor among them while it is registered) in order, each
/// with InitCadLink and without the link's own windows, and keeps the first that answers (its
/// connection closed). When none answers, the loader (ConnectCadByLoader) gets its chance. A
/// platform found over DDE where automation failed, on AutoCAD with automatic settings, registers
/// the program in the outside server when that runs, and the link then works through the server's
/// object. True when a platform is set.
bool DetectCadPlatform();

/// \brief The selection window: the display names of the preferred platforms that can be chosen in the
/// preferred order; the choice sets CadPlatform, CadProgramName and loads that platform's
/// settings. True when a platform was chosen with OK.
bool ShowCadSelectDialog();

/// \brief While the detection window exists: stops its timer and takes it out of the top-most
/// band, so that a question the link asks meanwhile is seen and no further try starts under it.
void SuspendDetectWindow();
/// \brief Starts the timer again and puts the window back into the top-most band.
void ResumeDetectWindow();
/// \brief SuspendDetectWindow for the lifetime of the object.
class TCadDetectWindowSuspension
{
public:
    TCadDetectWindowSuspension() { SuspendDetectWindow(); }
    ~TCadDetectWindowSuspension() { ResumeDetectWindow(); }
    TCadDetectWindowSuspension(const TCadDetectWindowSuspension &) = delete;
    TCadDetectWindowSuspension &operator=(const TCadDetectWindowSuspension &) = delete;
};

/// \brief The connector program that registers the running AutoCAD-like program in the outside
/// server under the platform code (12 or 21).
QString CadConnectorProgram(int aPlatform);

/// \brief Used when detection found nothing and the outside server runs: types a loader into a
/// running AutoCAD-like program's window (AutoCAD and BricsCAD with platform 12 supported, else
/// the IntelliCAD family with 21), waits 20 ms per typed character and takes the program from the
/// server when it registered there. Keys go only into a window that takes them (SendKeys.h) and
/// whose program's executable name holds "CAD".
void ConnectCadByLoader();

/// \brief Types the text into the window (TSendKeys without an owner); false when the window
/// takes no keys.
bool TypeKeysIntoWindow(TWindowHandle aWindow, const QString &aText);
