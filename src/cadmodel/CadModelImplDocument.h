// The in-memory drawing: the database (model space and the five tables) and the document with
// the active properties that new entities take, its drawing variables and the handler that hears
// of changed xdata strings. Part of unit CadModelImpl; included at the end of CadModelImpl.h.
#pragma once

#include "CadModelImpl.h"
#include "CadModelImplTables.h"

#include <QStringList>

#include <memory>
#include <vector>

/// \brief A variant value that cannot be read as the type a variable needs.
class EVariantTypeCastError : public Exception
{
public:
    using Exception::Exception;
};

/// \brief The tables and the model space of a drawing.
class CmDatabase : public virtual ICadModelDatabase,
                   public std::enable_shared_from_this<CmDatabase>
{
protected:
    struct TCreateKey
    {
    };

public:
    /// \brief A database with an empty model space and empty tables, owned by nobody.
    static std::shared_ptr<CmDatabase> Create();
    explicit CmDatabase(TCreateKey);
    ~CmDatabase() override;
    CmDatabase(const CmDatabase &) = delete;
    CmDatabase &operator=(const CmDatabase &) = delete;

    /// \brief The application object when it answers ICadModelApplication; absent otherwise.
    std::shared_ptr<ICadModelApplication> Get_Application() override;
    std::shared_ptr<ICadModelEntities> Get_ModelSpace() override;
    std::shared_ptr<ICadModelBlocks> Get_Blocks() override;
    std::shared_ptr<ICadModelLayers> Get_Layers() override;
    std::shared_ptr<ICadModelLinetypes> Get_Linetypes() override;
    std::shared_ptr<ICadModelTextStyles> Get_TextStyles() override;
    std::shared_ptr<ICadModelSelectionSets> Get_SelectionSets() override;
    /// \brief Model-space entities and the objects nested in them; block definitions and table
    /// items are not searched.
    std::shared_ptr<ICadModelBaseObject> HandleToObject(const QString &Handle) override;

    /// \brief The application the drawing belongs to; set by the CAD link, not held.
    std::weak_ptr<ICadModelInterface> fApplication;
    /// \brief The drawing's entities; the CAD link may put its own list here.
    std::shared_ptr<ICadModelEntities> fModelSpace;

protected:
    std::shared_ptr<ICadModelBlocks> fBlocks;
    std::shared_ptr<ICadModelLayers> fLayers;
    std::shared_ptr<ICadModelLinetypes> fLinetypes;
    std::shared_ptr<ICadModelTextStyles> fTextStyles;
    std::shared_ptr<ICadModelSelectionSets> fSelectionSets;
};

/// \brief A drawing in memory: the tables seeded with layer "0", linetypes "CONTINUOUS",
/// "BYLAYER" and "BYBLOCK" and blocks "*Model_Space" and "*Paper_Space"; active properties,
/// drawing variables and the xdata-change handler.
///
/// Create with CmDocument::Create: the document makes itself the owner of its tables.
class CmDocument : public CmDatabase, public virtual ICadModelDocument
{
public:
    /// \brief A complete new document.
    static std::shared_ptr<CmDocument> Create();
    explicit CmDocument(TCreateKey aKey);
    ~CmDocument() override;

    std::shared_ptr<ICadModelLayer> Get_ActiveLayer() override;
    /// \brief Takes a model layer (CmLayer) only; any other object throws EInvalidCast.
    void Set_ActiveLayer(const std::shared_ptr<ICadModelLayer> &value) override;
    std::shared_ptr<ICadModelLinetype> Get_ActiveLinetype() override;
    /// \brief Takes a model linetype (CmLinetype) only; any other object throws EInvalidCast.
    void Set_ActiveLinetype(const std::shared_ptr<ICadModelLinetype> &value) override;
    std::shared_ptr<ICadModelTextStyle> Get_ActiveTextStyle() override;
    /// \brief Takes a model text style (CmTextStyle) only; any other object throws EInvalidCast.
    void Set_ActiveTextStyle(const std::shared_ptr<ICadModelTextStyle> &value) override;
    std::shared_ptr<ICadModelViewport> Get_ActiveViewport() override;
    /// \brief Takes a model viewport (CmViewport) only; any other object throws EInvalidCast.
    void Set_ActiveViewport(const std::shared_ptr<ICadModelViewport> &value) override;
    /// \brief Empty: a model document has no file.
    QString Get_FullName() override;
    QString Get_Name() override;
    QString Get_Path() override;
    /// \brief Absent: a model document has no current selection.
    std::shared_ptr<ICadModelSelectionSet> Get_ActiveSelectionSet() override;
    /// \brief Not supported by a model document: throws EAssertionFailed.
    std::shared_ptr<ICadModelBaseObject> Import(const QString &FileName,
                                                const TCadPoint3D &InsertionPoint,
                                                double ScaleFactor) override;
    /// \brief "CLAYER", "CELTYPE", "CELTSCALE", "CECOLOR", "TEXTSIZE" or a free variable
    /// (exact names); empty for a name never set.
    QVariant GetVariable(const QString &Name) override;
    /// \brief A value that does not convert to what a known variable needs throws
    /// EVariantTypeCastError and changes nothing.
    void SetVariable(const QString &Name, const QVariant &Value) override;
    int Get_ActiveColor() override;
    void Set_ActiveColor(int value) override;
    /// \brief The stored display colour, or when -1 the one derived from the active colour
    /// index: 0 by block, the active layer's display colour by layer, the palette entry for 1 to
    /// 255 (then stored), 0 otherwise.
    int Get_ActiveDisplayColor() override;
    void Set_ActiveDisplayColor(int value) override;
    int Get_ActiveLineweight() override;
    void Set_ActiveLineweight(int value) override;
    double Get_ActiveFontHeight() override;
    void Set_ActiveFontHeight(double value) override;
    void SetActiveLayer(const QString &Name) override;
    void SetActiveLinetype(const QString &Name) override;
    /// \brief Colour index, raw display colour, lineweight, linetype, linetype scale and layer
    /// onto a model entity (CmEntity); any other entity throws EInvalidCast.
    void ApplyActivePropsToEntity(const std::shared_ptr<ICadModelEntity> &entity) override;
    /// \brief Does nothing: readers and tools add entities through the model space.
    void ImportDocument(const std::shared_ptr<ICadModelDocument> &document) override;
    /// \brief Does nothing: readers and tools add entities through the model space.
    void ImportEntities(const std::shared_ptr<ICadModelEntities> &entities,
                        bool aUpdateXdataRelations, qint64 aStartDxfHandle) override;
    TCadModelObjEvent Get_OnModifyObjectXData() override;
    void Set_OnModifyObjectXData(const TCadModelObjEvent &value) override;

    double Get_ActiveLinetypeScale() const { return fActiveLinetypeScale; }
    void Set_ActiveLinetypeScale(double value) { fActiveLinetypeScale = value; }

protected:
    /// \brief Seeds the tables and the active properties; a derived document's Create calls it.
    void Initialize();
    /// \brief Points a model entity at a layer and a linetype pattern without a lookup by name,
    /// for documents that take in many entities at once and keep the objects by name; any other
    /// entity is left as it is.
    static void LinkEntityToTables(ICadModelEntity &aEntity, const std::shared_ptr<ICadModelLayer> &aLayer,
                                   const std::shared_ptr<TLDf> &aLinetypeDefinition);

private:

    std::shared_ptr<CmLayer> fActiveLayer;
    // fActiveLayer as the weak reference new entities' looks keep (made anew when the active
    // layer changes).
    std::weak_ptr<ICadModelLayer> fActiveLayerRef;
    std::shared_ptr<CmLinetype> fActiveLinetype;
    double fActiveLinetypeScale = 1.0;
    std::shared_ptr<CmTextStyle> fActiveTextStyle;
    int fActiveColor = 0;
    int fActiveDisplayColor = 0;
    int fActiveLineweight = 0;
    double fActiveFontHeight = 2.5;
    QStringList fVariablesNames;
    std::vector<QVariant> fVariablesValues;
    std::shared_ptr<CmViewport> fActiveViewPort;
    TCadModelObjEvent fOnModifyObjectXData;
};
