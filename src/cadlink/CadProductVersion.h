// The product version of the connected CAD program as a number. MicroStation's version decides
// which automation calls, macros and VBA projects exist (8: automation picks, 8.01: V8 rather than
// V7, 10: CONNECT without BASIC macros); the AutoCAD family's major release decides the command
// prefix.
#pragma once

#include <QString>

/// \brief The connected MicroStation is the redline product (its full name holds "BentleyRdl",
/// or it reports the product code 100).
extern bool CadUstnRedline;
/// \brief MicroStation's product version is 8 or higher (for a version text too short to read:
/// the platform is 2).
extern bool CadUstnV8OrLater;

/// \brief Reads the product version of the CAD program, stores it in CadProductVersion and returns
/// it. MicroStation (1, 2): its version text over automation (platform 2 with COM) or from a BASIC
/// macro, made numeric by UstnVersionNumber (0 when it cannot be read). AutoCAD family and
/// IntelliCAD (11, 12, 21): the first two characters of Version over automation, truncated (0
/// when they cannot be read; -100 without automation). TurboCAD (31) Version, DesignCAD (41)
/// ProgramVersion, truncated (0 when they cannot be read). Other platforms: -100. A CAD program
/// that stops answering gives these values, never an exception.
float GetCadProductVersion();

/// \brief MicroStation's version text as a number: "08.11.09.578" gives 8.1109578,
/// "Version 10.14.02.01" 10.140201, "Wersja 8.11" 8.11 (the first "." is the decimal point, later
/// ones go; "x86", "x64", "-", "e" and "E" go; everything up to "Version" goes). aReadable is
/// false, and the result 0, for a text shorter than two characters.
double UstnVersionNumber(const QString &aText, bool &aReadable);
