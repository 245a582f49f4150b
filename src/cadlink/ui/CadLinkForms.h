// The CAD link's windows installed into its core: the waiting window, the not-running window, and
// the detection and selection windows.
#pragma once

/// \brief Installs the windows (called once at start-up of a program with widgets).
void InstallCadLinkForms();
/// \brief Removes them again; the core then answers as when the user cancels.
void UninstallCadLinkForms();
