// Plain text imports and exports of the section window: sections from distance–elevation files
// (whole sets of sections, or a measured profile fitted into the open section), values keyed by
// point descriptions, the distance–elevation lists of the open section, stakes of chosen
// sections, hectometre marks, point coordinates of chosen sections into files of their own, and
// the kilometre of chosen sections where a longitudinal profile crosses them.
//
// Files are read as UTF-8 or cp1250 like the ini files; files written for other programs are
// cp1250 with CR LF, and a character cp1250 lacks refuses the file with the file and row named.
#pragma once

#include "CrossSectionTextIO.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TCrossSectionFrm;

/// \brief The outcome of a distance–elevation import.
struct TSectionTextImportResult
{
    bool Ran = false;    ///< false: the file could not be read
    QStringList Written; ///< section files written (names with ".prt")
    QStringList Refused; ///< "name - reason" of sections not written (unsafe names, No, write errors)
};

/// \brief Reads a distance–elevation file into section files of the working folder; an existing
/// file is replaced only after the question. The window ends holding the last section read, and
/// its file becomes the active one (none when that section was not written). Refused sections
/// are reported to the user.
TSectionTextImportResult ImportDistanceElevationFile(TCrossSectionFrm &F, const QString &aFileName);

/// \brief Fits the measured profile of aFileName into the open section after the four questions
/// (start distance, reduced length, start height, height scale; a non-number is refused and asked
/// again). Returns the rows inserted; -1 when a question was cancelled (nothing changed).
int ImportProfileWithFitting(TCrossSectionFrm &F, const QString &aFileName);

/// \brief Puts "&" and the file's value into the current column of every row whose point
/// description holds the key "p-" and the line's number. Returns the cells set.
int ImportValuesByPointKeys(TCrossSectionFrm &F, const QString &aFileName);

/// \brief The rows of the table as the exports read them (rows 1 .. RowCount-1; elevations
/// resolved).
std::vector<TSectionExportRow> SectionExportRows(TCrossSectionFrm &F);
/// \brief The section line with its running distance (X northing, Y easting as in the table);
/// empty without vertex rows.
std::vector<TSectionStation> GetSectionPolyline(TCrossSectionFrm &F);
/// \brief The hectometre-mark lines of the open section; empty without vertex rows.
QStringList SectionHectometreLines(TCrossSectionFrm &F);

/// \brief The outcome of the coordinate export into separate files.
struct TSectionPointFilesRun
{
    bool Ran = false;
    QStringList Written; ///< the text files written (full paths)
    QStringList Failed;  ///< "name - reason" of the sections whose file could not be written
};
/// \brief Writes the point coordinates of each chosen section into a ".txt" file beside it; the
/// window's changes are saved or given up first and its active file is opened again at the end.
TSectionPointFilesRun ExportPointsToSeparateFiles(TCrossSectionFrm &F);

/// \brief The outcome of the kilometre tool.
struct TSectionMileageRun
{
    bool Ran = false;       ///< false: no profile line, or the run did not start
    QStringList Changed;    ///< section files given a kilometre
    QStringList NotChanged; ///< names (Edit6) of the sections the profile does not cross
};
/// \brief Opens the profile section aProfileFile and writes into each chosen section the
/// kilometre where the profile crosses it; the sections left unchanged are reported.
TSectionMileageRun AddMileageFromProfile(TCrossSectionFrm &F, const QString &aProfileFile);

/// \brief Replaces the report window of the single-section exports (tests record the text); an
/// empty one restores it.
void SetSectionTextReportHandler(std::function<void(const QString &aText)> aHandler);

/// \name Commands of the section window
///@{
void MenuItemImportTxtDistanceElevationClick(TCrossSectionFrm &F);
void MenuItemImportTxtDistanceElevationWithScalingClick(TCrossSectionFrm &F);
void Importujdanewgnrprzekrojwzpliku1Click(TCrossSectionFrm &F);
void MenuItemExportTxtDistanceElevationClick(TCrossSectionFrm &F);
void MenuItemExportTxtStationDistanceElevationClick(TCrossSectionFrm &F);
void MenuItemExportCoordinatesMarksClick(TCrossSectionFrm &F);
void MenuItemExportCoordinatesMileageClick(TCrossSectionFrm &F);
void MenuItemExportCoordinatesChosenToSeperateFilesClick(TCrossSectionFrm &F);
void MenuItemAddMileageBasedOnProfileFileClick(TCrossSectionFrm &F);
///@}

/// \brief Adds the text imports to "Import", the text exports and "Współrzędne" to "Eksport" and
/// the kilometre tool to "Narzędzia".
void AddSectionTextMenuItems(TCrossSectionFrm &F);
