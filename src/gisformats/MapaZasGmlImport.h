// The base-map GML import: carries a GML file of the national base map (1:500 topographic
// database, utility networks, land and building register; 2021 model) into the open drawing of
// the CAD program. It builds the object catalogue from the 2021 configuration, prepares the
// drawing (line styles and cell library on MicroStation, block definitions on AutoCAD-family
// programs), turns the catalogue into import rules, reads the file through the base-map reader,
// adds slope hachures and direction arrows, transfers everything through the CAD link and
// finishes the drawn objects. Objects of the register without geometry (persons, addresses,
// registration units) are not drawn: the report counts them by class and keeps them. Every
// step reports on the CAD program's command line under the caption "Import GML".
//
// Every link setting the import changes (merge switches, block folder, element scale) and the
// connection it opens are put back when it ends, however it ends (an error, a cancel).
// Everything runs on the main thread.
#pragma once

#include "CadLinkServices.h"
#include "CadModelIntf.h"
#include "CadObjTemplateBase.h"
#include "MapaZasGmlReader.h"
#include "MapaZasImportRules.h"
#include "SysErrors.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

/// \brief The 2021 configuration cannot be used (a catalogue that cannot be read).
class EMapaZasImportError : public Exception
{
public:
    using Exception::Exception;
};

/// \brief Scale denominator of the base map the labels and symbols are drawn for.
extern int BaseMapScaleDenominator;
/// \brief Factors of every text height of the base map.
extern double BaseMapTextFactor1;
extern double BaseMapTextFactor2;
/// \brief Full name of the drawing of the previous import (empty at start).
extern QString LastImportDrawingName;

/// \brief Asked at every progress report of an import; true stops the import at that point
/// (nothing is transferred, the settings are put back). The program's wait window sets it;
/// unset, an import runs to its end.
extern std::function<bool()> MapaZasImportCancelRequested;

/// \brief What one import did.
struct TMapaZasImportReport {
    int GmlType = 0;              ///< producer code of the file
    int Rules = 0;                ///< import rules built from the catalogue
    TMapaZasReadReport Read;      ///< the base-map reader's report
    TSpecialRulesReport Special;  ///< hachures and arrows added
    int AccuracySymbols = 0;      ///< accuracy-class symbols of German ADV data
    int Transferred = 0;          ///< entities handed to the CAD link
    TCadTransferStatus TransferStatus = ctsDone; ///< how the CAD link's transfer ended
    /// Features without geometry (registration units, addresses, persons ...) by class, their
    /// element name: they have no place in the drawing and are not handed to the CAD link.
    std::map<QString, int> WithoutGeometry;
    /// Those features with their attribute strings, for whatever refers to them by handle.
    std::shared_ptr<ICadModelEntities> WithoutGeometryEntities;
    /// Objects of classes the catalogue lacks, drawn plainly (their geometry on the layer of their
    /// class, without symbol or line style), by class.
    std::map<QString, int> WithoutCatalogue;
    bool SetUpDone = false;       ///< the drawing was prepared (styles, cells, definitions)
    bool Cancelled = false;       ///< stopped through MapaZasImportCancelRequested
};

/// \brief The configuration folder ("CFG", ending with "/"): the program's folder in the
/// all-users documents when it holds "MapaZas2021.csv", else the configuration shipped with the
/// program (folder "gisformats/CFG" of the program's data: the environment variable
/// CARTHIS_GISFORMATS_DATA, "data/gisformats" beside the program, "../share/carthis/gisformats"
/// above it, the source tree's "data/gisformats" of a development build).
QString GetConfigFolderPath();
/// \brief aFolder and aName joined with one "/" between them.
QString MapaZasConfigPath(const QString &aFolder, const QString &aName);

/// \brief Chooses a CAD platform, sets the 2021 model version and the libraries of the platform
/// (MicroStation cell library with both merge switches off; AutoCAD-family block folder).
void SetMapaZas2021LibraryPaths();
/// \brief Builds the catalogue of the configuration folder and imports the file with it.
/// EMapaZasImportError when the catalogue cannot be read; errors of the reader propagate.
TMapaZasImportReport ImportMapaZas2021(const QString &FileName, const QString &ConfigFolder);
/// \brief The import driver; LibraryPath is the MicroStation line-style resource or the
/// AutoCAD-family template drawing (may be empty).
TMapaZasImportReport ImportMapaZasGml(const QString &FileName, const TCadObjTemplateBase &Templates,
                                      const QString &LibraryPath);
/// \brief What the import drew without the catalogue and what it left out, for its closing
/// prompt: objects and labels of classes the catalogue lacks, and labels without a text, each
/// by class, in one line; empty when everything had its rule.
QString MapaZasImportSummary(const TMapaZasImportReport &aReport);
/// \brief Progress of the reader as a prompt "text  [wykonano N%]" under "Import GML".
void ImportProgressCallback(double Percent, const QString &Text, bool &Continue);
/// \brief Moves the features without geometry (kind 255) of Entities to Kept and counts them by
/// class (the "GOn" item of their attribute string, else their layer).
void TakeOutEntitiesWithoutGeometry(const std::shared_ptr<ICadModelEntities> &Entities,
                                    const std::shared_ptr<ICadModelEntities> &Kept, std::map<QString, int> &ByClass);
/// \brief German ADV data: accuracy-class symbols beside the points that carry a class; the
/// number added.
int AddAccuracyClassSymbols(const std::shared_ptr<ICadModelEntities> &Entities);
/// \brief Line-style scales of pipes by their diameter (MicroStation V8); nothing on AutoCAD
/// and IntelliCAD.
void FinalAdjustBaseMapObjects(const std::shared_ptr<ICadModelEntities> &Entities);
