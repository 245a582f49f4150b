#include "CadPlatformSettings.h"

#include <utility>

namespace {

TCadPlatformSettingsHook &CadPlatformSettingsHook()
{
    static TCadPlatformSettingsHook hook;
    return hook;
}

} // namespace

TCadPlatformSettingsHook SetCadPlatformSettingsHook(TCadPlatformSettingsHook aHook)
{
    return std::exchange(CadPlatformSettingsHook(), std::move(aHook));
}

bool OpenCadPlatformSettings(bool aAllSheets)
{
    // A copy: the dialog may install another hook while it is open.
    const TCadPlatformSettingsHook hook = CadPlatformSettingsHook();
    if (!hook)
        return false;
    hook(aAllSheets);
    return true;
}
