// The CAD platform settings dialog as the link's core knows it: the widget library installs the
// dialog (ShowCadPlatformSettings of CorvaneCplFrm.h); the core opens it from the not-running
// window's settings button.
#pragma once

#include <functional>

/// \brief Shows the settings dialog modally: every supported platform's sheet with aAllSheets,
/// else only the current platform's.
using TCadPlatformSettingsHook = std::function<void(bool aAllSheets)>;
/// \brief Installs the dialog (empty: none); returns the one it replaces.
TCadPlatformSettingsHook SetCadPlatformSettingsHook(TCadPlatformSettingsHook aHook);
/// \brief Opens the dialog through the installed hook; false (nothing shown) without one.
bool OpenCadPlatformSettings(bool aAllSheets);
