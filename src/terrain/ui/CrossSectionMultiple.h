// Many sections at once in the section window: the wizard's filling of new section files from
// the drawing and the point tables, drawing a list of section files side by side on sheets, and
// the runs over chosen section files (reports, the summary sheet, reference elevations and scales,
// drawing chosen files).
//
// The operations work on a TCrossSectionFrm and its table; they are free functions so that the
// window's own unit stays about one document.
#pragma once

#include "CrossSectionsCreatorView.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ICadModelApplication;
class ICadModelDocument;
class ICadModelVertexListEntity;
class ISectionFillRows;
class TCrossSectionFrm;
class TPointList;
class TSimplePointList;
class TVectorList;

/// \brief Number, X (FormatCoordinate(aNorthing)), Y (FormatCoordinate(aEasting)) and main
/// elevation (FormatHeight(aH), empty for 0 or 1e20) of the grid's current row.
void SetRowPoint(TCrossSectionFrm &F, const QString &aNumber, double aNorthing, double aEasting, double aH);
/// \brief The section grid as the point fill sees it (rows inserted through SetRowPoint, the
/// main elevation column being ColH0).
std::unique_ptr<ISectionFillRows> SectionGridFillRows(TCrossSectionFrm &F);

/// \brief One row per vertex of the line from the first empty row at or below the current row:
/// "$vtx", number "=", the vertex; with aMaxDist other than -1 the nearest table point within
/// aMaxDist gives its height and its name ("_" before it when it lies more than 0.0001 away).
void FillFromNearestTablePoints(TCrossSectionFrm &F, const std::shared_ptr<ICadModelVertexListEntity> &aEntity,
                                double aMaxDist);

/// \brief Mode 0: crossings with the raised 3D lines of aVectors (when given), then points every
/// aStep metres with heights from aPoints within aRadius, from the current row on. Mode 1: the
/// current cell gets the height at the current row's X and Y. A step that is not a positive
/// number throws ESectionFillError.
void AddPointsAlongSection(TCrossSectionFrm &F, int aMode, const TSimplePointList &aPoints, double aStep,
                           double aRadius, const TVectorList *aVectors);

/// \brief Inserts (or fills) the rows of the point-table points lying on the section within
/// aTolerance.
void InsertTablePointsAlongSection(TCrossSectionFrm &F, double aTolerance);

/// \brief The lowest and highest main elevation of rows 1 .. ptcount ("#" resolved; empty and 0
/// left out); both 0 without any.
void GetElevationRange(TCrossSectionFrm &F, double &aMin, double &aMax);

/// \brief The points of the window's point table that have a height (X easting, Y northing).
std::unique_ptr<TPointList> GetTablePointsWithHeight(TCrossSectionFrm &F);

/// \brief One section file per line of aArgs.LocationEntities in the working folder ("001.prt",
/// ...), filled from the drawing and the point tables, then drawn side by side. Existing files of
/// those names are not replaced silently: the user is asked once; on No the numbering goes on
/// after the highest number in the folder, on Cancel nothing is made. Returns the files written
/// (their names), in creation order.
QStringList CreateMultipleCrossSections(TCrossSectionFrm &F, const TCrossSectionWizardArgs &aArgs);

/// \brief Draws the section files aFiles (names in the working folder, drawn from the last item
/// to the first) side by side into aDocument, or, with aSeparateFiles, each sheet into its own
/// drawing made from the seed file in aFolder with aExtension. Drawings already there are
/// replaced only after one question (No passes over their sheets, Cancel draws nothing); in the
/// built-in editor each copy is opened in the editor window, drawn and saved before the next.
/// Returns the files that could not be drawn (each with the reason after " - "); the window's
/// size is restored in any case.
QStringList DrawFileList(TCrossSectionFrm &F, const std::shared_ptr<ICadModelApplication> &aApplication,
                         const std::shared_ptr<ICadModelDocument> &aDocument, bool aSeparateFiles,
                         const QString &aFolder, const QString &aExtension, const QStringList &aFiles);

/// \brief The outcome of a run over chosen files.
struct TSectionFilesRun
{
    bool Ran = false;          ///< false when the working folder, the save question or the chooser said no
    QStringList Processed;     ///< names, in the order of the run
    QStringList NotSectionFiles; ///< names refused as not section files
    QStringList Failed;        ///< "name - reason" of files whose work failed
};

/// \brief Runs aProcedure once per chosen file with that file open in the window (from the last
/// chosen file to the first). A file that is not a section file is passed over and listed; a file
/// whose work fails is listed and the run goes on. The lists are shown to the user at the end.
TSectionFilesRun ProcessFiles(TCrossSectionFrm &F, const std::function<void()> &aProcedure);

/// \brief Replaces the chooser of ProcessFiles and MenuItemDrawChosenClick (tests answer it):
/// it gets the working folder's section file names and gives the chosen ones; false cancels.
void SetSectionFilesChooser(std::function<bool(const QStringList &aAvailable, QStringList &aChosen)> aChooser);
/// \brief Replaces the opening of a report with the desktop's viewer (tests record it).
void SetSectionReportOpener(std::function<void(const QString &aFile, const QString &aFolder)> aOpener);

/// \brief The report file of the working folder.
QString SectionReportPath(TCrossSectionFrm &F);
/// \brief The section report of the open section: written fresh and opened, or with aRun appended
/// to the report file of a run.
void SectionReport(TCrossSectionFrm &F, bool aRun);
/// \brief One line of the summary sheet for the open section (the header first when the file
/// is new).
void SectionSheetLine(TCrossSectionFrm &F);
/// \brief "Raport" / "Bieżący".
void Raport1Click(TCrossSectionFrm &F);
/// \brief "Raport" / "Wybrane...".
void MenuItemReportChosenClick(TCrossSectionFrm &F);
/// \brief "Raport" / "Zestawienie przekrojów".
void MenuItemCrossSectionSheetClick(TCrossSectionFrm &F);
/// \brief "Narzędzia" / "Zmień poziomy porównawcze..." with the answer of its input box (empty:
/// cancelled).
void ChangeReferenceElevations(TCrossSectionFrm &F, const QString &aElevation);
/// \brief "Narzędzia" / "Zmień skale przekrojów..." with the two answers (empty: keep).
void ChangeScales(TCrossSectionFrm &F, const QString &aHorizontal, const QString &aVertical);
/// \brief "Narzędzia" / "Zmień poziomy porównawcze...": asks for the elevation, then changes it
/// in the chosen files.
void MenuItemChangeReferenceElevationsClick(TCrossSectionFrm &F);
/// \brief "Narzędzia" / "Zmień skale przekrojów...": asks for both scales (Cancel counts as empty),
/// then changes the answered ones in the chosen files.
void MenuItemChangeScalesClick(TCrossSectionFrm &F);
/// \brief The input box of those commands (title, prompt, value in and out; false on Cancel).
/// Tests put a scripted one in place; nullptr restores the dialog.
void SetSectionInputQuery(std::function<bool(const QString &aTitle, const QString &aPrompt, QString &aValue)> aQuery);
/// \brief Asks through that input box (aValue is the default and the answer; false on Cancel).
bool AskSectionInput(TCrossSectionFrm &F, const QString &aTitle, const QString &aPrompt, QString &aValue);
/// \brief "Kreśl" / "Wybrane...".
void MenuItemDrawChosenClick(TCrossSectionFrm &F);

/// \brief Registers the section window as the wizard's host (a hidden window per run).
void RegisterCrossSectionWizardHost();

/// \brief The choice of section files of the working folder (the chooser set by
/// SetSectionFilesChooser, or the dialog "Wybierz pliki"); false when cancelled.
bool ChooseSectionFiles(TCrossSectionFrm &F, QStringList &aChosen);
