// The commands of "Plik" -> "Import": LandXML, GML, KML, ESRI shapefiles and any other vector
// format GDAL reads. Each file is read into a new in-memory document by the reader of its format
// (the vector formats by the readers of the convert command, so that both build the same entities);
// the document's entities are handed to the active drawing of the CAD program over the link, and
// the view is zoomed to them. A file that gives nothing ends in "Nic nie zaimportowano" on the
// CAD program's prompt, with the reader's own error (file, line) beside it; the next file is
// still read. The ESRI grid command, which needs its options dialog, lives with the forms
// (CarthisImportGrid.h).
//
// The main window's handlers only show the file dialog: each command entry takes a picker that
// shows the dialog it describes and returns the chosen files, in the order they are read.
#pragma once

#include "CadModelIntf.h"
#include "ConvertFormats.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

/// \brief The open-file dialog of an import command.
struct TImportFileDialog {
    QString Filter;           ///< "LandXML|*xml": a caption and patterns; empty for all files
    bool MultiSelect = true;  ///< several files may be chosen
};

/// \brief Shows the dialog and returns the chosen files (empty when cancelled).
using TImportFilesPicker = std::function<QStringList(const TImportFileDialog &aDialog)>;

/// \brief A picker that answers with the given files (batch runs, tests).
TImportFilesPicker ImportFilesGiven(const QStringList &aFiles);

/// \brief The file dialog of the import command with that id (902 to 907).
TImportFileDialog ImportFileDialogOf(int aCommandId);

/// \brief True at once when the CAD drawing is 3D; otherwise asks "Rysunek jest 2D. Czy chcesz
/// kontynuować?" through the client application, true only for Yes.
bool ConfirmationBefore3DObjectsCreating();

/// \brief A new document carrying the active layer, colours, linetype, lineweight and font
/// height of the CAD program's active document.
std::shared_ptr<ICadModelDocument> NewImportDocument(const std::shared_ptr<ICadModelApplication> &aCadApp);

/// \brief Hands the document's entities (complex ones and holes exploded, except into the
/// built-in editor, which holds them as they are) to the CAD program's active
/// document and zooms to them; true when anything was handed over (false, without a zoom, when
/// the drawing's transfer failed: it has said so itself). Into a CAD program the links
/// of the exploded parts are rewritten to the handles the drawing gives. An empty document shows
/// "Nic nie zaimportowano" on the prompt, followed by aReaderError when the reader gave one. A
/// reader error after a partial read is shown on the prompt after the import.
bool ImportDocumentIntoCad(const std::shared_ptr<ICadModelApplication> &aCadApp,
                           const std::shared_ptr<ICadModelDocument> &aDoc, const QString &aReaderError = QString());

/// \brief "Nic nie zaimportowano" on the CAD program's prompt, followed by the reader's error
/// when there is one.
void ShowNothingImported(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aReaderError);

/// \brief One LandXML file (surfaces and alignments).
void ImportLandXmlFile(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath);

/// \brief One file of any vector format GDAL reads, through convert's reader (ReadOgrInput) into
/// a new document whose entities are handed to the drawing: point features become references
/// of the block "CarthisPointEntity", a shapefile lands on a layer named after it with
/// ShapefileLayerColor(aNumber), geographic layers are reprojected into the catalogue system
/// that holds a point of the drawing, when PROJ alone can handle that system.
void ImportWithGdal(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath, int aNumber = 1);

/// \brief One file of the "other formats" command, read by convert's reader of what it holds
/// (DetectConvertInput): a DXF of any version through the DXF reader, as the editor opens it.
void ImportOtherFormatFile(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath);

/// \brief The document of the n-th shapefile of one import, prepared by PrepareShapefileLayer.
std::shared_ptr<ICadModelDocument> NewShapefileDocument(const QString &aPath, int aNumber);

/// \brief One GML file through convert's GML reader (ReadPlainGmlInput), into the drawing.
void ImportPlainGmlFile(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath);

/// \brief One GML file: in the Polish interface a national base-map schema goes to the base-map
/// import; everything else (and a geoportal WFS answer, for now) through ImportPlainGmlFile.
void ImportGmlFile(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath);
/// \brief The base-map import of one GML file; the one place that calls it.
void ImportBaseMapGmlFile(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath);
/// \brief A GML answer of the national geoportal's feature service (producer 100).
void ImportGeoportalWfsGmlFile(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath);

/// \brief Runs an import for each file in order; an unexpected failure of one file is shown and
/// the next file is still read.
void ImportFilesInOrder(const QStringList &aFiles, const std::function<void(const QString &aPath)> &aImport);

/// \brief Reads one file for a command, with the CAD program's application.
using TImportFileProc =
    std::function<void(const std::shared_ptr<ICadModelApplication> &aCadApp, const QString &aPath)>;
/// \brief The road every import command takes: the CAD program's application (nothing happens
/// without one), the 2D question when aAsk2D, the command's file dialog, then each file in order.
void RunImportCommand(int aCommandId, const TImportFilesPicker &aPicker, bool aAsk2D, const TImportFileProc &aImport);

/// \name The command entries (902, 903, 904, 905, 907): each obtains the CAD program's
/// application first and does nothing without one.
///@{
void MenuItemImportLandXMLClick(const TImportFilesPicker &aPicker);
void MenuItemImportGMLClick(const TImportFilesPicker &aPicker);
void MenuItemImportKMLClick(const TImportFilesPicker &aPicker);
void MenuItemImportSHPClick(const TImportFilesPicker &aPicker);
void MenuItemImportOtherFormatsClick(const TImportFilesPicker &aPicker);
///@}
