// Symbols in the CAD program's drawing: block references on the AutoCAD family and TurboCAD,
// cells on MicroStation. A block or cell is inserted at a point with a uniform scale and the
// active angle; block files (a drawing whose whole content is one block named after the file)
// are found in the block folder and their definitions loaded into the drawing.
//
// Coordinates are geodetic (X the northing, Y the easting, Z the elevation) and reach the CAD
// program easting first.
#pragma once

#include <QString>
#include <QStringList>

/// \brief The folder of block files, with its closing separator; block names are appended to it
/// directly. One store with the link's import settings.
extern QString &CadBlockFolder;

/// \brief Inserts the block or cell Name (a block file's path or name on the AutoCAD family) at
/// (X, Y, Z), scaled by Scale and turned by the active angle. 1 inserted, 0 not, -1 (AutoCAD
/// family) the drawing defines the block but its insert failed, -100 platform not served.
int InsertCadBlock(const QString &Name, double X, double Y, double Z, double Scale);
/// \brief Brings the block definitions of a drawing file into the drawing (AutoCAD family): the
/// file is inserted once and the reference deleted again. With DropDefinition the definition
/// named after the file goes too. 1 loaded, 0 not.
int LoadCadBlockFile(const QString &FileName, bool DropDefinition);
/// \brief Loads the block file (block folder, name, ".dwg") of every name the drawing does not
/// define yet (names compared without regard to case).
void LoadMissingBlockDefinitions(const QStringList &Names);
/// \brief True when the drawing defines a block of that name; it relies on its caller's
/// connection.
bool CadBlockExists(const QString &Name);
