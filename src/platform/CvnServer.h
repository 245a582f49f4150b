// The maker's outside CAD-link server, "CorvaneSvr.CvnApplication": a separate automation server
// that keeps a list of running CAD programs (so that one program can hand its CAD connection to
// another) and loads the in-process library into a CAD program. Its connector,
// "CorvaneSvrConnector.CvnConApplication", is what code inside a CAD program calls to register
// that program in the server.
//
// On Linux no other program can offer the server: it runs only where this program offers it
// itself in the automation runtime (the CAD host under "Carthis cad-host",
// src/cadhost/CadHostServer.h). Elsewhere nothing registers it, so GetRunningCvnServer raises and
// every caller answers as without the server (no count, every call failing). Tests register a
// scripted object under CvnServerProgId to play the server, or offer the host's.
#pragma once

#include "AutomationRuntime.h"

#include <QString>

/// \brief The ProgID of the server and of its connector (which a loader inside the CAD program
/// uses to register the program in the server).
extern const QString CvnServerProgId;
extern const QString CvnServerConnectorProgId;

/// \brief The running server object; raises EOleError when the server does not run.
TAutomationRef GetRunningCvnServer();

/// \brief A new server object, as code inside a CAD program makes one to run Test and
/// RunCvnDllFunc there (vlax-create-object, MicroStation's CreateObjectInMicroStation); raises
/// EOleError when the server's class is not offered.
TAutomationRef CreateCvnServerObject();

/// \brief The connector: the running one, else a new one (as vlax-get-or-create-object gives it);
/// raises EOleError when the connector is not offered.
TAutomationRef GetOrCreateCvnServerConnector();
