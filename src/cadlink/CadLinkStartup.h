// Start-up of the CAD link: loading the settings, choosing the platform and the first connection.
// The built-in editor, once registered (CadLinkEditor.h), is one of the platforms to choose from
// (platform 50): first in the preferred order until the user places it elsewhere. With no
// platform chosen the running CAD program is detected in the preferred order (CadLinkDetect.h),
// or the user chooses the platform when automatic detection is off; an editor first in the order
// is found by the detection's first try, so the link takes it at once. A detection that finds
// nothing shows the not-running window when the link may show its windows.
#pragma once

/// \brief Starts the link for the current platform (choosing one first when none is chosen);
/// true when this call opened the connection (the caller then closes it with DisconnectCad).
bool InitCadLink();
/// \brief EnsureCadPlatformEx(false).
void EnsureCadPlatform();
/// \brief Nothing when a platform is chosen; otherwise starts the link (closing the connection
/// it opened). With aQuiet the link shows none of its own windows meanwhile.
void EnsureCadPlatformEx(bool aQuiet);

/// \brief Whether the platform can be chosen in this program: a supported platform, or the
/// built-in editor while it is registered.
bool IsCadPlatformChoosable(int aPlatform);
/// \brief The platform is chosen anew from the stored order and way of choosing (the user changed
/// them): the current link is closed, its platform forgotten, and the start-up chooses again as
/// the first command of a run does. Nothing while the link is starting (the settings dialog
/// opened from the not-running window): that start chooses on its own.
void ChooseCadPlatformAgain();
