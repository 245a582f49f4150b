// Library block of CorvaneInprocLib, loaded into the CAD program's process by the CAD-link server.
// Only the three exports are visible: everything else, the copies of the CAD link and the
// platform units included, stays inside the library (hidden visibility, static archives excluded
// from export), so that it never binds to, nor replaces, the same units of the program it is
// loaded into.
#include "CorvaneInprocLib.h"

#include <cstdint>

#define CVN_EXPORT extern "C" __attribute__((visibility("default")))

CVN_EXPORT uint32_t cvnMergePreparedDxfProc(IAutomationObject *HostApp, double Version, int32_t Platform,
                                            const char *ParamFileName)
{
    return CorvaneMergePreparedDxf(HostApp, Version, Platform, ParamFileName);
}

CVN_EXPORT uint32_t cvnDumpProc(IAutomationObject *HostApp, double Version, int32_t Platform, const char *ParamFileName)
{
    return CorvaneDump(HostApp, Version, Platform, ParamFileName);
}

CVN_EXPORT uint32_t cvnSetXdataStringsProc(IAutomationObject *HostApp, double Version, int32_t Platform,
                                           const char *ParamFileName)
{
    return CorvaneSetXdataStrings(HostApp, Version, Platform, ParamFileName);
}
