// The maker's outside CAD-link server, "CorvaneSvr.CvnApplication": a separate automation server
// that keeps a list of running CAD programs (so that one program can hand its CAD connection to
// another) and loads the in-process library into a CAD program.
//
// On Linux the server never runs: nothing registers it in the automation runtime, so
// GetRunningCvnServer raises and every caller answers as without the server (no count, every
// call failing). A test registers a scripted object under CvnServerProgId to play the server.
#pragma once

#include "AutomationRuntime.h"

#include <QString>

/// \brief The ProgID of the server and of its connector (which a loader inside the CAD program
/// uses to register the program in the server).
extern const QString CvnServerProgId;
extern const QString CvnServerConnectorProgId;

/// \brief The running server object; raises EOleError when the server does not run.
TAutomationRef GetRunningCvnServer();
