// What the GIS formats need of the CAD link: the connection, the commands sent to the CAD
// program and the link settings a base-map import sets and restores. The CAD link implements
// ICadLinkServices and registers it at start-up; until then (and in tests that register a
// recording implementation) every operation answers as for "no CAD program connected".
// Everything here runs on the main thread and blocks until the CAD program has answered.
#pragma once

#include "CadModelIntf.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

/// \brief What an application object over the CAD program is obtained for; it decides where
/// the model space of its document comes from.
enum TCvnCadApplicationPurpose : quint8 {
    capAutomatic = 0,       ///< all entities of the drawing, read on first request
    capDocumentReading = 1, ///< a whole document read from the drawing, with layers and blocks
    capEntitiesCreating = 2 ///< an empty model space; what is added is written into the drawing
};

/// \brief How a transfer of entities into the drawing ended.
enum TCadTransferStatus : quint8 {
    ctsDone = 0,              ///< every entity reached the drawing and carries its drawing handle
    ctsHandlesNotAssigned = 1, ///< objects were drawn, but some entities keep their own handles
                               ///< (too few handles came back, or kinds the road cannot draw), or
                               ///< the links in the drawing were not rewritten to its handles
    ctsFailed = 2              ///< nothing, or not all, was merged; the entities are as they were
};

/// \brief A drawing that tells how the last transfer of entities into it ended (an import, the
/// entities added to it).
class ICadImportStatus
{
public:
    virtual ~ICadImportStatus() = default;
    virtual TCadTransferStatus LastTransferStatus() const = 0;
};

/// \brief How the last ImportEntities into a document ended: a drawing that keeps it tells it
/// (ICadImportStatus, as the CAD program's does); any other document (a model, the built-in
/// editor's) takes every import.
inline TCadTransferStatus LastImportStatus(const std::shared_ptr<ICadModelDocument> &aDocument)
{
    const auto *drawing = dynamic_cast<const ICadImportStatus *>(aDocument.get());
    return drawing ? drawing->LastTransferStatus() : ctsDone;
}

/// \brief The CAD link as the GIS formats see it.
class ICadLinkServices
{
public:
    virtual ~ICadLinkServices() = default;

    // Connection

    /// \brief Platform code of the current connection (0: none chosen).
    virtual int ActiveCadPlatform() = 0;
    /// \brief Makes sure a CAD platform is chosen (detection or the selection dialog).
    virtual void EnsureCadPlatform() = 0;
    /// \brief Opens the connection when it is not open; true when this call opened it.
    virtual bool ConnectCad() = 0;
    /// \brief Closes a connection that ConnectCad opened.
    virtual void DisconnectCad() = 0;
    /// \brief The short tag of a platform ("Ustn7", "Ustn", "Acad", "Icad", "Tcad", "Dcad",
    /// "CorelD", else "CAD").
    virtual QString CadPlatformShortName(int aPlatform) = 0;
    /// \brief The colour number for the current platform from a colour text of "ustn N",
    /// "acad N" and "rgb:R,G,B" parts separated by ";" or blanks.
    virtual int CadColorFromSpec(const QString &aSpec) = 0;
    /// \brief Full file name of the drawing open in the CAD program; empty when unsaved.
    virtual QString GetCadDrawingFileName() = 0;
    /// \brief False when no CAD program is connected; else an application over it.
    virtual bool GetCadModelApplication(std::shared_ptr<ICadModelApplication> &Application,
                                        TCvnCadApplicationPurpose Purpose) = 0;
    /// \brief Whether the open drawing is 3D (true where the platform cannot tell).
    virtual bool IsCadDrawing3D() { return true; }
    /// \brief A point inside the open drawing, northing first; false for an empty drawing or
    /// without a CAD program.
    virtual bool GetDrawingSamplePoint(double &Northing, double &Easting)
    {
        Northing = 0;
        Easting = 0;
        return false;
    }

    // Commands to the CAD program

    /// \brief Sends a command text to the CAD program's command channel without waiting.
    virtual void SendCadCommand(const QString &aCommand) = 0;
    /// \brief Writes "caption: text" to the CAD program's command line.
    virtual void ShowCadPrompt(const QString &aCaption, const QString &aText) = 0;
    /// \brief Switches the batch drawing mode of the link.
    virtual void SetCadBatchMode(bool aOn) = 0;
    /// \brief Imports line-style files (";"-separated names) from the folder's "symb" sub-folder.
    virtual void ImportUstnLineStyles(const QString &aFolder, const QString &aFileNames) = 0;
    /// \brief Attaches the cell library of the link settings unless it is attached already.
    virtual void AttachUstnCellLibrary() = 0;
    /// \brief Switches the display of the named levels.
    virtual void SetUstnLevelsDisplay(const QStringList &aLevels, bool aOn) = 0;
    /// \brief Inserts a drawing's definitions (layers, styles, blocks) into the open drawing;
    /// 1 when the file was inserted.
    virtual int LoadDrawingDefinitions(const QString &aDrawingFile, bool aDropBlock) = 0;
    /// \brief Writes the entities into the open drawing with progress prompts under the caption;
    /// how it ended (ctsFailed: nothing was drawn, or not all, and no entity took a handle of
    /// the drawing).
    virtual TCadTransferStatus TransferEntitiesToCad(const std::shared_ptr<ICadModelEntities> &Entities, bool UpdateRelations,
                                       bool CreateLayers, bool LoadBlocks, const QString &ProgressCaption,
                                       qint64 StartHandle) = 0;
    /// \brief TransferEntitiesToCad for a caller that lets the entities go after it: a link
    /// whose drawing is a model document may take them over instead of copying them, the list
    /// then coming back empty; the drawing ends up the same. Links to a CAD program transfer.
    virtual TCadTransferStatus TransferEntitiesToCadLettingGo(const std::shared_ptr<ICadModelEntities> &Entities,
                                                              bool UpdateRelations, bool CreateLayers, bool LoadBlocks,
                                                              const QString &ProgressCaption, qint64 StartHandle)
    {
        return TransferEntitiesToCad(Entities, UpdateRelations, CreateLayers, LoadBlocks, ProgressCaption, StartHandle);
    }
    /// \brief The CAD program's automation object of the entity with that handle; raises when
    /// the drawing holds no such entity.
    virtual QVariant CadHandleToObject(const QString &aHandle) = 0;
    /// \brief The text of a text entity's automation object.
    virtual QString GetCadEntityText(const QVariant &aObject) = 0;
    /// \brief Makes the element (an object of CadHandleToObject) the only selected element of
    /// MicroStation's active model, so that the next key-in acts on it alone. A link without
    /// MicroStation's element selection does nothing.
    virtual void SelectUstnElement(const QVariant &aObject) { Q_UNUSED(aObject); }
};

/// \brief The link settings that a base-map import sets and restores.
struct TCadLinkImportSettings {
    QString CadCellLibraryPath;          ///< cell library that AttachUstnCellLibrary attaches
    QString CadBlockFolder;              ///< folder of block definitions (AutoCAD family)
    bool UstnKeepColorIndexes = false;   ///< keep colour indexes in the prepared-DXF merge
    bool UstnMergeSwitch = true;         ///< further switch of the merge parameters
    bool DxfAllowBlockAttributes = true; ///< block references may carry attribute texts
    double CadElementScale = 1.0;        ///< scale of the per-element drawing
};

/// \brief The process-wide link settings.
TCadLinkImportSettings &CadLinkImportSettings();

/// \brief Registers the CAD link's implementation (null restores the unconnected answers);
/// returns the one it replaces.
std::shared_ptr<ICadLinkServices> SetCadLinkServices(std::shared_ptr<ICadLinkServices> aServices);
/// \brief The registered implementation, or the unconnected one when none is registered.
ICadLinkServices &CadLinkServices();

/// \brief The short tag of a platform code as every link names it ("Ustn7", "Ustn", "Acad",
/// "Icad", "Tcad", "Dcad", "CorelD", else "CAD").
QString CadPlatformTagOf(int aPlatform);

/// \brief True when the text begins with "$xyz["; the text is then reduced to what lies between
/// "$xyz[" and its last character.
bool IsXyzXdataString(QString &aText);
