// The CAD link's windows installed into its core: the waiting window and the not-running window.
#pragma once

/// \brief Installs the windows (called once at start-up of a program with widgets).
void InstallCadLinkForms();
/// \brief Removes them again; the core then answers as when the user cancels.
void UninstallCadLinkForms();
