// The entry points of the in-process library CorvaneInprocLib: the CAD-link server loads the
// library into the CAD program's own process and calls one of the three exports with the CAD
// program's application object. Each export turns its arguments into the CAD-link session
// (SetHostSession), reads its parameter file from the user's private temporary folder, does its
// work through the CAD link compiled into the library and answers in a result file beside it.
//
// The library carries its own copies of the CAD link and the platform units: the application
// object arrives as a plain IAutomationObject pointer (a v-table both copies share), never as a
// shared pointer, variant or anything typed at run time.
//
// Files, all in the user's temporary folder (GetTempDir): the parameter file must be a bare name
// (no folder separator, not "." or ".."), and so must every file an export writes (the merge's
// handle list, the dump file, the result files). Results are written to a new file beside the
// target and renamed over it, so that a link planted under a result's name is replaced, never
// followed.
#pragma once

#include <QString>
#include <QtGlobal>

class IAutomationObject;

/// \brief Makes the call's arguments the CAD-link session: platform, version (truncated), the
/// host's application object (taken from the outside server, running inside the CAD program),
/// then starts the link (InitCadLink).
void SetHostSession(int Platform, IAutomationObject *HostApp, double Version);

/// \brief The merge of a prepared DXF (ten-line parameter file); end file
/// "Corvane_ustn_MergePreparedDxf_end.tmp": "_" merged, "0" not. 0, or 0x8000FFFF when an error
/// escaped (no or short parameter file, a file that may not be written).
quint32 CorvaneMergePreparedDxf(IAutomationObject *HostApp, double Version, int Platform, const char *ParamFileName);
/// \brief The element dump (five-line parameter file); "_out": x, y, z (8 decimals) and 1 when the
/// dump file exists.
quint32 CorvaneDump(IAutomationObject *HostApp, double Version, int Platform, const char *ParamFileName);
/// \brief Extended-data strings by handle (three-line parameter file); "_out": the result of
/// SetCadXdataStrings.
quint32 CorvaneSetXdataStrings(IAutomationObject *HostApp, double Version, int Platform, const char *ParamFileName);

/// \brief The full path of a file in the user's temporary folder, when aName is a bare file name
/// (not empty, no "/" or "\", not "." or ".."); empty otherwise or when there is no such folder.
QString CorvaneInprocTempPath(const QString &aName);
/// \brief True when aPath names a file directly in the user's temporary folder.
bool CorvaneInprocIsTempFile(const QString &aPath);
/// \brief Writes aText in the link's code page through a new file beside aPath renamed over it
/// (a link at aPath is replaced, not followed; a folder, device or pipe there is refused).
/// False when a character cannot be written or the file cannot be made.
bool CorvaneInprocWriteFile(const QString &aPath, const QString &aText);
