// The program block of Carthis with its windows: the units' start-up, the program's dark look,
// the main window and the event loop, then the destruction of the windows before the units
// shut down (so the main window's destruction still finds the CAD link, the download cache and
// the ribbon alive).
#pragma once

#include "CarthisStartup.h"
#include "VelmoraApplicationStyles.h"

#include <QPalette>
#include <QStringList>

#include <functional>

class QApplication;
class QWidget;

/// \brief Makes the main window (the program's first and last window).
using TCarthisMainFormFactory = std::function<QWidget *()>;

/// \brief Registers the maker of the main window (null removes it).
void SetCarthisMainFormFactory(TCarthisMainFormFactory aFactory);
TCarthisMainFormFactory CarthisMainFormFactory();

/// \brief Whether the command line starts the program's windows: no arguments, or only the
/// window's switch ("/R" or "-R") and the CAD link's switches ("/cad:12", "/cadddde",
/// "/cadnousevba", "/cadnoprefervba", "/cvnsvr:1", "/RecentCvnApp"), in any case. Anything else
/// (a command, an option, a path) is a batch command line.
bool IsCarthisWindowCommandLine(const QStringList &aArguments);

/// \brief Adds the start-up steps of the shell's window units to the core steps: the stack of
/// ribbon popups (closed at the end), the ribbon controls' factory table and the program's
/// ribbon (freed at the end when the main window has not freed it).
void AddCarthisWindowStartupSteps(TCarthisStartup &aStartup);

/// \brief The program's look: the Fusion style with a dark palette. False, with a warning, when
/// the style does not exist; the program then keeps the platform's look.
bool ApplyCarthisDarkStyle(QApplication &aApplication);

/// \brief Calls aQuit (once the event loop is back) after aForm has accepted a close, whatever
/// its close asked meanwhile and whether it was shown or hidden (in the tray); a refused close
/// calls nothing. The watch lives as long as aForm.
void WatchCarthisMainForm(QWidget *aForm, std::function<void()> aQuit);
/// \brief Deletes the main window, then every other top-level window still there, so that all
/// windows are gone before any unit shuts down.
void DeleteCarthisWindows(QWidget *aMainForm);

/// \brief Runs the program with its windows on a made application: aStartup's Initialise, the
/// dark look, the main window made by aCreateMainForm and shown, the event loop until the main
/// window closes, the destruction of every top-level window, aStartup's Finalise. Returns the
/// event loop's exit code; 1 when no main window can be made.
int RunCarthisWindowProgram(QApplication &aApplication, TCarthisStartup &aStartup,
                            const TCarthisMainFormFactory &aCreateMainForm);
