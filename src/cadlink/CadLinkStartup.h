// Start-up of the CAD link: loading the settings, choosing the platform and the first connection.
// With the built-in editor registered (CadLinkEditor.h) and no platform chosen, the link takes
// the editor (platform 50). Otherwise the running CAD program is detected (CadLinkDetect.h), or
// the user chooses the platform when automatic detection is off; a detection that finds nothing
// shows the not-running window when the link may show its windows.
#pragma once

/// \brief Starts the link for the current platform (choosing one first when none is chosen);
/// true when this call opened the connection (the caller then closes it with DisconnectCad).
bool InitCadLink();
/// \brief EnsureCadPlatformEx(false).
void EnsureCadPlatform();
/// \brief Nothing when a platform is chosen; otherwise starts the link (closing the connection
/// it opened). With aQuiet the link shows none of its own windows meanwhile.
void EnsureCadPlatformEx(bool aQuiet);
