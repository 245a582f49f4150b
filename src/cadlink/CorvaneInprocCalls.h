// Work done inside the CAD program's own process: the link never loads its in-process library
// itself. It asks the outside CAD-link server (CvnServer.h) to load the library into the CAD
// program and call one export, hands the export its values in a parameter file and reads the
// export's answer from a result file.
//
// Files (all in the user's temporary folder, owned and deleted by the caller): the parameter file
// holds one value a line, line 1 the operation's name or empty (the export skips it); the result
// file is named like the parameter file with "_out" appended (the merge of a prepared DXF answers
// in the fixed file "Corvane_ustn_MergePreparedDxf_end.tmp"). Only the parameter file's name
// without folder is passed.
//
// Every failure (no server, no library file, a failed call, a CAD program gone) gives false; the
// caller then takes its other road. Nothing here raises.
#pragma once

#include <QString>
#include <QtGlobal>

class IAutomationObject;

/// \brief The signature of the library's three exports (C linkage): the CAD program's application
/// object, its version and platform codes, the parameter file's bare name in the link's code page.
/// They answer 0 when they ran to their end (the outcome is in the result file) and
/// CvnDllFuncUnexpected when an error escaped.
using TCvnDllFunc = quint32 (*)(IAutomationObject *HostApp, double Version, qint32 Platform, const char *ParamFileName);
inline constexpr quint32 CvnDllFuncUnexpected = 0x8000FFFFu;

/// \brief The file of the in-process library looked up beside the program (FindCorvaneFile);
/// the server also takes its "64" twin, "CorvaneInprocLib1.164.so".
extern const QString CorvaneInprocLibFileName; // "CorvaneInprocLib1.1.so"

/// \brief Whether the server road works with the connected CAD program; asked once per start of
/// the link (CadServerTested caches it; InitCadLink clears the cache). MicroStation V8 over
/// automation and the AutoCAD and IntelliCAD families (by a LISP program) are asked to have the
/// server create a new file; other platforms are not asked.
bool TestCvnServer();

/// \brief Has the server run the export of a library in the CAD program. aLibrary: empty for the
/// program's own path + "Lib"; a bare name for a library in the program's folder; else the path,
/// each without ".so". Goes on only when the path + ".so" or + "64.so" exists. True when the
/// export has run to its end (the caller then reads the result file).
bool RunServerDllFunc(const QString &aLibrary, const QString &aExportName, const QString &aParameterFileName);

/// \brief RunServerDllFunc of the library found as CorvaneInprocLibFileName; false when that file
/// is not found.
bool RunInprocLibFunc(const QString &aExportName, const QString &aParameterFileName);
