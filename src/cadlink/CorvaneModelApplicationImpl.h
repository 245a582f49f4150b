// The CAD program as an ICadModelApplication: the object road of the features. On the built-in
// editor (platform 50) the application is the editor's own; on every other platform the
// application below forwards its picks, prompts and zooms to the link's routines, and its document
// reads the drawing back and transfers what is imported or added into the drawing.
#pragma once

#include "CadLinkServices.h"
#include "CadModelIntf.h"
#include "SysErrors.h"

#include <QString>

#include <memory>

class IWaitTimer;

/// \brief A failure of the link's object road ("Object %s not found in current drawing").
class ECorvaneError : public Exception
{
public:
    using Exception::Exception;
};

class TCorvaneModelApplication;

/// \brief The tables and the model space of the drawing open in the CAD program, read on first
/// request and kept; with purpose capEntitiesCreating a buffer whose entities are written into
/// the drawing in batches.
class TCorvaneModelDatabase : public virtual ICadModelDatabase,
                              public ICadImportStatus,
                              public std::enable_shared_from_this<TCorvaneModelDatabase>
{
public:
    TCorvaneModelDatabase();
    ~TCorvaneModelDatabase() override;
    TCorvaneModelDatabase(const TCorvaneModelDatabase &) = delete;
    TCorvaneModelDatabase &operator=(const TCorvaneModelDatabase &) = delete;

    /// \brief The owning application; absent once it has been released.
    std::shared_ptr<ICadModelApplication> Get_Application() override;
    /// \brief By purpose: the whole drawing, the drawing read as a document, or the buffer.
    std::shared_ptr<ICadModelEntities> Get_ModelSpace() override;
    std::shared_ptr<ICadModelBlocks> Get_Blocks() override;
    /// \brief The cache document's layers, or the drawing's layer table (ReadCadLayers).
    std::shared_ptr<ICadModelLayers> Get_Layers() override;
    std::shared_ptr<ICadModelLinetypes> Get_Linetypes() override;
    std::shared_ptr<ICadModelTextStyles> Get_TextStyles() override;
    std::shared_ptr<ICadModelSelectionSets> Get_SelectionSets() override;
    /// \brief From the model space, else that one entity read from the drawing.
    std::shared_ptr<ICadModelBaseObject> HandleToObject(const QString &Handle) override;

    /// \brief Writes the buffered entities into the drawing now (capEntitiesCreating); a
    /// transfer that fails is reported through the CAD prompt and the client application.
    void FlushCreatedEntities();
    /// \brief How the last transfer into the drawing ended (ctsDone before any).
    TCadTransferStatus LastTransferStatus() const override { return fLastTransferStatus; }
    /// \brief The buffer's timer (null before the first added entity).
    IWaitTimer *UpdaterTimer() const { return fUpdaterTimer.get(); }

    /// \brief The application the drawing belongs to; not held.
    std::weak_ptr<ICadModelApplication> fApplication;
    TCvnCadApplicationPurpose CadAppPurpose = capAutomatic;

protected:
    /// \brief The document read from the drawing, or (CreateEmpty) an empty one around the model
    /// space; its xdata-change handler writes the change into the drawing.
    std::shared_ptr<ICadModelDocument> GetCacheDocument(bool CreateEmpty);
    void LoadCacheDocument(bool SelectedOnly);
    /// \brief The cache document, else an empty document with the CAD program's active settings.
    std::shared_ptr<ICadModelDocument> GetTemplateDocument();
    /// \brief Writes the object's extended-data string onto its drawing object at once.
    void XDataModified(const std::shared_ptr<ICadModelBaseObject> &obj);
    /// \brief Transfers the entities and reports a failure; the status is kept.
    TCadTransferStatus TransferIntoDrawing(const std::shared_ptr<ICadModelEntities> &aEntities, bool aUpdateRelations,
                                           qint64 aStartHandle, bool aCatchErrors);

    std::shared_ptr<ICadModelDocument> fCacheDocument;
    std::shared_ptr<ICadModelEntities> fModelSpace;
    std::shared_ptr<ICadModelLayers> fLayers;
    std::shared_ptr<ICadModelDocument> fTemplateDocument;

private:
    void EntityAdded(const std::shared_ptr<ICadModelBaseObject> &obj);
    void UpdaterTimerTick();

    qint64 recentAddObjectTime = 0;
    std::unique_ptr<IWaitTimer> fUpdaterTimer;
    int initialMSpaceIndex = -1;
    bool fFlushing = false;
    TCadTransferStatus fLastTransferStatus = ctsDone;
};

/// \brief The drawing open in the CAD program as a document: active properties from the CAD
/// program's settings, its view, file name, selection, and imports into the drawing.
class TCorvaneModelDocument : public TCorvaneModelDatabase, public virtual ICadModelDocument
{
public:
    std::shared_ptr<ICadModelLayer> Get_ActiveLayer() override;
    void Set_ActiveLayer(const std::shared_ptr<ICadModelLayer> &value) override;
    std::shared_ptr<ICadModelLinetype> Get_ActiveLinetype() override;
    void Set_ActiveLinetype(const std::shared_ptr<ICadModelLinetype> &value) override;
    std::shared_ptr<ICadModelTextStyle> Get_ActiveTextStyle() override;
    void Set_ActiveTextStyle(const std::shared_ptr<ICadModelTextStyle> &value) override;
    /// \brief The CAD program's current view, asked at most every 500 ms.
    std::shared_ptr<ICadModelViewport> Get_ActiveViewport() override;
    /// \brief Keeps the viewport and zooms the CAD view to it.
    void Set_ActiveViewport(const std::shared_ptr<ICadModelViewport> &value) override;
    QString Get_FullName() override;
    QString Get_Name() override;
    QString Get_Path() override;
    /// \brief The entities the user selects in the CAD program, read now.
    std::shared_ptr<ICadModelSelectionSet> Get_ActiveSelectionSet() override;
    /// \brief A DXF file (".dxf" in any case) scaled about 0,0,0, moved by the insertion point
    /// and transferred into the drawing; other files are ignored. Always absent.
    std::shared_ptr<ICadModelBaseObject> Import(const QString &FileName, const TCadPoint3D &InsertionPoint,
                                                double ScaleFactor) override;
    QVariant GetVariable(const QString &Name) override;
    void SetVariable(const QString &Name, const QVariant &Value) override;
    int Get_ActiveColor() override;
    void Set_ActiveColor(int value) override;
    int Get_ActiveDisplayColor() override;
    void Set_ActiveDisplayColor(int value) override;
    int Get_ActiveLineweight() override;
    void Set_ActiveLineweight(int value) override;
    double Get_ActiveFontHeight() override;
    void Set_ActiveFontHeight(double value) override;
    void SetActiveLayer(const QString &Name) override;
    void SetActiveLinetype(const QString &Name) override;
    void ApplyActivePropsToEntity(const std::shared_ptr<ICadModelEntity> &entity) override;
    /// \brief Transfers the document's model space into the drawing.
    void ImportDocument(const std::shared_ptr<ICadModelDocument> &document) override;
    /// \brief Transfers the entities into the drawing; with relations the start handle is not
    /// used. A failed transfer is reported; LastTransferStatus tells how it ended.
    void ImportEntities(const std::shared_ptr<ICadModelEntities> &entities, bool aUpdateXdataRelations,
                        qint64 aStartDxfHandle) override;
    TCadModelObjEvent Get_OnModifyObjectXData() override;
    void Set_OnModifyObjectXData(const TCadModelObjEvent &value) override;

    /// \brief Asks the CAD program for its view when the one kept is older than 500 ms.
    void RefreshActiveViewport();

private:
    std::shared_ptr<ICadModelViewport> fActiveViewPort;
    qint64 fActiveViewPortAge = 0;
};

/// \brief ICadModelApplication over the running CAD program.
class TCorvaneModelApplication : public ICadModelApplication,
                                 public std::enable_shared_from_this<TCorvaneModelApplication>
{
public:
    /// \brief With aDisConnectOnRelease the connection closes when the application goes.
    static std::shared_ptr<TCorvaneModelApplication> Create(TCvnCadApplicationPurpose purpose,
                                                            bool aDisConnectOnRelease);
    TCorvaneModelApplication(TCvnCadApplicationPurpose purpose, bool aDisConnectOnRelease);
    ~TCorvaneModelApplication() override;
    TCorvaneModelApplication(const TCorvaneModelApplication &) = delete;
    TCorvaneModelApplication &operator=(const TCorvaneModelApplication &) = delete;

    std::shared_ptr<ICadModelDocument> Get_ActiveDocument() override;
    void Set_ActiveDocument(const std::shared_ptr<ICadModelDocument> &value) override;
    void Update() override;
    void Quit() override;
    void ZoomExtents() override;
    void ZoomCenter(const TCadPoint3D &Center, double ZoomFactor) override;
    void ZoomWindow(const TCadPoint3D &LowerLeft, const TCadPoint3D &UpperRight) override;
    bool GetPoint(const QString &Prompt, TCadPoint3D &CadPoint) override;
    bool GetPoint(const QString &Prompt, double &x, double &y, double &z) override;
    bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity, TCadPoint3D &PickedPoint) override;
    bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity, double &x, double &y,
                   double &z) override;
    bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity) override;
    void Prompt(const QString &aPrompt) override;
    void Prompt(const QString &aCommandDesc, const QString &aPrompt) override;
    void SendDataPoint(double x, double y, double z) override;
    bool GetRect(const QString &Prompt, TCadPoint3D &minPoint, TCadPoint3D &maxPoint) override;
    bool GetRect(const QString &Prompt, double &xmin, double &ymin, double &xmax, double &ymax) override;
    /// \brief The polygon's points in their order, each with Z = 0.
    bool GetShape(const QString &Prompt, TCadPoint3DArray &VerticesList) override;
    /// \brief The selection read as a new document (not cached).
    std::shared_ptr<ICadModelDocument> GetSelectedEntitiesDocument() override;
    std::shared_ptr<ICadModelDocument> GetEmptyDocument() override;
    std::shared_ptr<ICadModelEntities> GetEmptyEntities() override;

    const TCvnCadApplicationPurpose CadAppPurpose;
    const bool DisConnectOnRelease;

private:
    std::shared_ptr<TCorvaneModelDocument> fActiveDocument;
};

/// \brief The drawing's layer table: the AutoCAD and IntelliCAD layers, MicroStation V8's levels;
/// empty on the other platforms.
void ReadCadLayers(std::shared_ptr<ICadModelLayers> &Layers);

/// \brief MicroStation V8's levels into Layers, one layer a level name: description, display,
/// frozen, weight, style and element colour, the colour a MicroStation number with UstnColors,
/// else a DXF colour index. Raises when a call fails.
void ReadUstnLevels(ICadModelLayers &Layers, bool UstnColors);

/// \brief Makes sure a platform is chosen and gives the application over the CAD program for
/// the purpose. True only when the link is connected and an application was given; false (and an
/// absent application) otherwise. On the built-in editor the editor's own application.
bool GetCadModelApplication(std::shared_ptr<ICadModelApplication> &Application,
                            TCvnCadApplicationPurpose Purpose);

/// \brief Asks the user to pick a closed polyline or polygon, asking again with a prompt for
/// any other entity; false (and an absent entity) when the user cancels.
bool GetClosedPolygonEntity(const std::shared_ptr<ICadModelApplication> &Application, const QString &Prompt,
                            std::shared_ptr<ICadModelEntity> &Entity);
