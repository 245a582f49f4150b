// The vertices of the line elements the user selected in the CAD program, written into a
// temporary text file one point a line, for the cross-section editor to read into its point
// grid. Every platform of the link has its own road; the line form differs a little per road:
//   MicroStation BASIC macro   index, x, y, z, level, file position (as BASIC's print writes them)
//   CAD model, built-in editor index, x, y, z, "0", the entity's handle
//   TurboCAD, DesignCAD        index, x, y, z, "0"
//   CorelDRAW                  index, x, y, "0", "0"
// The index counts each element's vertices from 0 (the macro road: from the bound BASIC gives),
// so a line whose first field is "0" starts a new element. Coordinates have 6 decimals (CorelDRAW
// 10), fixed-point, in the drawing's units; the file is in the link's code page, CR LF lines.
#pragma once

#include <QString>
#include <QStringList>

/// \brief The BASIC macro that writes the points of the selected (else fenced) lines, line
/// strings and multilines into the file the literal names (a BASIC literal with its quotes).
QStringList CoordinateDumpUstnMacro(const QString &aFileLiteral);

/// \brief Writes the vertices of the selected line elements (What 4, Mode 1: the only call there
/// is) into a new temporary file ".tmp" and gives its path in FileName; a road that writes no
/// file (nothing selected on the CAD-model road, no connection, another platform) leaves FileName
/// as it was. The result is 1: the caller judges by the file, reads it and deletes it.
int DumpUstnElementCoordinates(QString &FileName, int What, int Mode);
