// The interfaces of the CAD model: every subsystem handles a drawing through these, whichever
// family stands behind them (the in-memory Cm classes, the CAD link over a running CAD program,
// the built-in editor). Objects, collections, tables, the document and the application come
// first, the entity interfaces after them.
//
// Mapping: an interface is an abstract class whose operations keep a fixed order; an interface
// that extends another derives from it `public virtual`, so that every object has exactly one
// ICadModelInterface root and one ICadModelBaseObject, whatever set of interfaces it answers.
// Objects are held by std::shared_ptr; "absent" is an empty pointer. Asking an object for
// another interface is std::dynamic_pointer_cast. Identity goes through GetObject().
// Back-references (owners, documents, applications) never hold the object they point at.
#pragma once

#include "CadTypes.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class ICadModelBaseObject;
class ICadModelEntity;
class ICadModelDocument;
class CmCollection;
class CmBaseObject;
class CmEntity;

/// \brief The reference-counted root of every model interface ("the base interface").
///
/// Besides the general query (std::dynamic_pointer_cast) it answers, without a cast, the few
/// queries that the model's hot paths make for every object: walks up owner chains, passes over
/// entity lists, the document of an object.
class ICadModelInterface
{
public:
    virtual ~ICadModelInterface() = default;
    virtual ICadModelBaseObject *QueryBaseObject() noexcept { return nullptr; }
    virtual ICadModelEntity *QueryEntity() noexcept { return nullptr; }
    virtual ICadModelDocument *QueryDocument() noexcept { return nullptr; }
    /// \brief The model's own classes behind the object, or null.
    virtual CmCollection *QueryCmCollection() noexcept { return nullptr; }
    virtual const CmBaseObject *QueryCmObject() const noexcept { return nullptr; }
    virtual CmEntity *QueryCmEntity() noexcept { return nullptr; }
};

class ICadModelCollection;
class ICadModelNamedObject;
class ICadModelEntitiesEnumerator;
class ICadModelEntitiesEnumerable;
class ICadModelEntitiesCollection;
class ICadModelEntities;
class ICadModelTextEntities;
class ICadModelPlanarEntities;
class ICadModelBlock;
class ICadModelLayer;
class ICadModelLinetype;
class ICadModelTextStyle;
class ICadModelBlocks;
class ICadModelLayers;
class ICadModelLinetypes;
class ICadModelTextStyles;
class ICadModelSelectionSet;
class ICadModelSelectionSets;
class ICadModelViewport;
class ICadModelDatabase;
class ICadModelApplication;
class ICadModelBaseEntity;
class ICadModelInsertionPointEntity;
class ICadModelPolylineEntity;
class ICadModelPolyarcEntity;
class ICadModelSymbolEntity;
class ICadModelCircleEntity;
class ICadModelArcEntity;
class ICadModelEllipseEntity;
class ICadModelTextEntity;

/// \brief A callback bound to an object, told about one model object (e.g. a changed xdata string).
using TCadModelObjEvent = std::function<void(const std::shared_ptr<ICadModelBaseObject> &obj)>;

/// \brief The callback of ForEach: the current entity and an in-out result that arrives absent;
/// setting the result ends the enumeration and becomes the result of ForEach.
using TEntitiesCollectionForEachMethod = std::function<void(
    const std::shared_ptr<ICadModelEntity> &entity, std::shared_ptr<ICadModelEntity> &result)>;

/// \name Entity kinds returned by ICadModelEntity::Get_EntityType.
///@{
constexpr int cmePolyline = 2;
constexpr int cmeArc = 4;
constexpr int cmeSymbol = 7;
constexpr int cmeCircle = 8;
constexpr int cmeEllipse = 16;
constexpr int cmePoint = 22;
constexpr int cmePolyarc = 23;
constexpr int cmeText = 32;
constexpr int cmeComplex = 80;
constexpr int cmeNone = 255;
///@}

/// \name Selection modes (numbered as in the AutoCAD automation interface).
///@{
constexpr int cmsmWindow = 0;
constexpr int cmsmCrossing = 1;
constexpr int cmsmFence = 2;
constexpr int cmsmAll = 5;
constexpr int cmsmWindowPolygon = 6;
constexpr int cmsmCrossingPolygon = 7;
///@}

// ---------------------------------------------------------------------------------------------
// Objects and collections
// ---------------------------------------------------------------------------------------------

/// \brief Any object of the model: handle, owner, document and xdata string.
class ICadModelBaseObject : public virtual ICadModelInterface
{
public:
    ICadModelBaseObject *QueryBaseObject() noexcept override { return this; }

    /// \brief The handle; empty when the object has none.
    virtual QString Get_Handle() = 0;
    /// \brief Sets the handle; nothing else changes.
    virtual void Set_Handle(const QString &handle) = 0;
    /// \brief The owner if it is a document, else the owner's document; absent without owner.
    virtual std::shared_ptr<ICadModelDocument> Get_Document() = 0;
    /// \brief The owner (a collection, a document, an entity); absent when there is none or it
    /// is being destroyed.
    virtual std::shared_ptr<ICadModelInterface> Get_Owner() = 0;
    /// \brief Makes the given object the owner without holding it; absent clears the owner.
    virtual void Set_Owner(const std::shared_ptr<ICadModelInterface> &owner) = 0;
    virtual QString Get_XDataString() = 0;
    /// \brief Sets the xdata string; a changed value is reported to the document's
    /// OnModifyObjectXData handler.
    virtual void Set_XDataString(const QString &value) = 0;
    /// \brief The object behind the interface (its single root); equal results mean the same object.
    virtual ICadModelInterface *GetObject() = 0;
    /// \brief A new object of the same class in its freshly constructed state.
    virtual std::shared_ptr<ICadModelBaseObject> CreateEmpty() = 0;
};

/// \brief A forward pass over a collection.
class ICadModelCollectionEnumerator : public virtual ICadModelInterface
{
public:
    /// \brief Advances; the first call positions on the first item; false when there is none.
    virtual bool MoveNext() = 0;
    virtual std::shared_ptr<ICadModelBaseObject> GetCurrent() = 0;
};

/// \brief An ordered list of model objects.
class ICadModelCollection : public virtual ICadModelBaseObject
{
public:
    virtual int Get_Count() = 0;
    /// \brief Appends obj; with OwnObject the collection becomes its owner first.
    virtual void AddObj(const std::shared_ptr<ICadModelBaseObject> &obj, bool OwnObject) = 0;
    /// \brief AddObj of every item of objects, in their order.
    virtual void AddObjects(const std::shared_ptr<ICadModelCollection> &objects, bool OwnObjects) = 0;
    /// \brief Appends obj without touching its owner.
    virtual void AddObjDirect(const std::shared_ptr<ICadModelBaseObject> &obj) = 0;
    /// \brief The item at Index (from 0); an index outside the list throws EListError.
    virtual std::shared_ptr<ICadModelBaseObject> ItemObj(int Index) = 0;
    /// \brief The item, or an object nested in an item, whose handle is Handle; absent when none.
    virtual std::shared_ptr<ICadModelBaseObject> HandleToObject(const QString &Handle) = 0;
    /// \brief Position of the first item that is the same object as obj; -1 when none.
    virtual int IndexOf(const std::shared_ptr<ICadModelBaseObject> &obj) = 0;
    virtual void DeleteObj(const std::shared_ptr<ICadModelBaseObject> &obj) = 0;
    virtual void DeleteItem(int Index) = 0;
    virtual void Clear() = 0;
    /// \brief Inserts obj before Index (its owner untouched).
    virtual void Insert(int Index, const std::shared_ptr<ICadModelBaseObject> &obj) = 0;
    /// \brief Puts obj in place of the item at Index (owners untouched).
    virtual void Replace(int Index, const std::shared_ptr<ICadModelBaseObject> &obj) = 0;
    virtual bool IsEmpty() = 0;
    virtual std::shared_ptr<ICadModelCollectionEnumerator> GetBaseEnumerator() = 0;
};

/// \brief An object with a name.
class ICadModelNamedObject : public virtual ICadModelBaseObject
{
public:
    virtual QString Get_Name() = 0;
    virtual void Set_Name(const QString &nName) = 0;
};

/// \brief A table of named objects (layers, linetypes, text styles, blocks, selection sets).
class ICadModelNamedObjectCollection : public virtual ICadModelCollection
{
public:
    /// \brief Creates an item of the table's kind, names it and appends it as owned; duplicates allowed.
    virtual std::shared_ptr<ICadModelNamedObject> Add(const QString &Name) = 0;
    /// \brief A new unnamed item of the table's kind, not yet added.
    virtual std::shared_ptr<ICadModelNamedObject> CreateItem() = 0;
    /// \brief The first item whose name equals Name exactly; absent when none.
    virtual std::shared_ptr<ICadModelNamedObject> GetByName(const QString &Name) = 0;
    /// \brief GetByName, and Add when that found nothing.
    virtual std::shared_ptr<ICadModelNamedObject> GetOrCreate(const QString &Name) = 0;
};

/// \brief A named object with a description.
class ICadModelNamedDescribedObject : public virtual ICadModelNamedObject
{
public:
    virtual QString Get_Description() = 0;
    virtual void Set_Description(const QString &nDescription) = 0;
};

/// \brief A pass over entities.
class ICadModelEntitiesEnumerator : public virtual ICadModelInterface
{
public:
    virtual bool MoveNext() = 0;
    /// \brief The current entity; absent when the current item is not an entity.
    virtual std::shared_ptr<ICadModelEntity> GetCurrent() = 0;
};

/// \brief Something that hands out entity passes.
class ICadModelEntitiesEnumerable : public virtual ICadModelInterface
{
public:
    virtual std::shared_ptr<ICadModelEntitiesEnumerator> GetEnumerator() = 0;
};

/// \brief An ordered list of entities with geometry queries, bulk edits and a switchable
/// enumeration order.
class ICadModelEntitiesCollection : public virtual ICadModelCollection
{
public:
    /// \brief The item at Index as an entity; absent when it is not one.
    virtual std::shared_ptr<ICadModelEntity> Item(int Index) = 0;
    /// \brief The box around all entities that have one; false (points untouched) when none has.
    virtual bool GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) = 0;
    /// \brief The collection's box lies inside the rectangle (X and Y).
    virtual bool IsInsideRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) = 0;
    /// \brief Some entity crosses the rectangle.
    virtual bool IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) = 0;
    /// \brief The key point of any entity nearest to RefPoint in the plane; ResultPoint then
    /// points at the point as the entity holds it.
    virtual bool GetClosestKeyPoint(const TCadPoint3D &RefPoint, bool CheckVisibility,
                                    PCadPoint3D &ResultPoint) = 0;
    /// \brief The entity whose nearest point lies nearest to RefPoint in the plane.
    virtual bool GetClosestEntity(const TCadPoint3D &RefPoint, bool CheckVisibility,
                                  std::shared_ptr<ICadModelEntity> &ResultEntity) = 0;
    virtual void SelectAll() = 0;
    virtual void DeselectAll() = 0;
    virtual void Move(const TCadPoint3D &Vector) = 0;
    virtual void Rotate(const TCadPoint3D &BasePoint, double RotationAngle) = 0;
    virtual void Scale(const TCadPoint3D &BasePoint, double ScaleFactor) = 0;
    /// \brief A pass over the entities in the current enumeration order.
    virtual std::shared_ptr<ICadModelEntitiesEnumerator> GetEnumerator() = 0;
    /// \brief From now on every pass comes from aEnumerable; absent restores the default order.
    virtual void SetCustomEnumerator(const std::shared_ptr<ICadModelEntitiesEnumerable> &aEnumerable) = 0;
    /// \brief The default forward order (first to last).
    virtual void SetDefaultEnumerator() = 0;
    /// \brief The reverse order (last to first).
    virtual void SetDefaultReverseEnumerator() = 0;
    /// \brief Pushes the current enumeration choice.
    virtual void SaveCustomEnumerable() = 0;
    /// \brief Pops the last pushed choice and makes it current.
    virtual void RestoreCustomEnumerable() = 0;
    /// \brief Calls aMethod for each entity in enumeration order until it sets its result.
    virtual std::shared_ptr<ICadModelEntity> ForEach(const TEntitiesCollectionForEachMethod &aMethod) = 0;
};

/// \brief The entity creators.
class ICadModelEntityCreator : public virtual ICadModelInterface
{
public:
    virtual std::shared_ptr<ICadModelTextEntity> AddText(const QString &TextString,
                                                         const TCadPoint3D &InsertionPoint,
                                                         double Height) = 0;
    virtual std::shared_ptr<ICadModelPolylineEntity> Add3DPoly(const TCadPoint3DArray &VerticesList) = 0;
    virtual std::shared_ptr<ICadModelPolylineEntity> Add3DPoly(const std::shared_ptr<IPoint3DList> &VerticesList) = 0;
    virtual std::shared_ptr<ICadModelPolyarcEntity> AddPolyline(const TCadPoint3DArray &VerticesList) = 0;
    virtual std::shared_ptr<ICadModelCircleEntity> AddCircle(const TCadPoint3D &Center, double Radius) = 0;
    virtual std::shared_ptr<ICadModelInsertionPointEntity> AddPoint(const TCadPoint3D &Origin) = 0;
    virtual std::shared_ptr<ICadModelArcEntity> AddArc(const TCadPoint3D &Center, double Radius,
                                                       double StartAngle, double EndAngle) = 0;
    virtual std::shared_ptr<ICadModelSymbolEntity> InsertBlock(const TCadPoint3D &InsertionPoint,
                                                               const QString &Name, double Xscale,
                                                               double Yscale, double Zscale,
                                                               double Rotation) = 0;
    virtual std::shared_ptr<ICadModelEllipseEntity> AddEllipse(const TCadPoint3D &Center,
                                                               const TCadPoint3D &SizeXYAndRotation,
                                                               const TCadPoint3D &aArcSection,
                                                               double aXDeltaCenter,
                                                               double aYDeltaCenter) = 0;
};

/// \brief An entity list that creates entities (model space, blocks, members).
class ICadModelEntities : public virtual ICadModelEntitiesCollection
{
public:
    virtual std::shared_ptr<ICadModelTextEntity> AddText(const QString &TextString,
                                                         const TCadPoint3D &InsertionPoint,
                                                         double Height) = 0;
    virtual std::shared_ptr<ICadModelPolylineEntity> Add3DPoly(const TCadPoint3DArray &VerticesList) = 0;
    virtual std::shared_ptr<ICadModelPolylineEntity> Add3DPoly(const std::shared_ptr<IPoint3DList> &VerticesList) = 0;
    virtual std::shared_ptr<ICadModelPolyarcEntity> AddPolyline(const TCadPoint3DArray &VerticesList) = 0;
    virtual std::shared_ptr<ICadModelCircleEntity> AddCircle(const TCadPoint3D &Center, double Radius) = 0;
    virtual std::shared_ptr<ICadModelInsertionPointEntity> AddPoint(const TCadPoint3D &Origin) = 0;
    virtual std::shared_ptr<ICadModelArcEntity> AddArc(const TCadPoint3D &Center, double Radius,
                                                       double StartAngle, double EndAngle) = 0;
    virtual std::shared_ptr<ICadModelSymbolEntity> InsertBlock(const TCadPoint3D &InsertionPoint,
                                                               const QString &Name, double Xscale,
                                                               double Yscale, double Zscale,
                                                               double Rotation) = 0;
    virtual std::shared_ptr<ICadModelEllipseEntity> AddEllipse(const TCadPoint3D &Center,
                                                               const TCadPoint3D &SizeXYAndRotation,
                                                               const TCadPoint3D &aArcSection,
                                                               double aXDeltaCenter,
                                                               double aYDeltaCenter) = 0;
};

/// \brief The text creator.
class ICadModelTextEntityCreator : public virtual ICadModelInterface
{
public:
    virtual std::shared_ptr<ICadModelTextEntity> AddText(const QString &TextString,
                                                         const TCadPoint3D &InsertionPoint,
                                                         double Height) = 0;
};

/// \brief The attribute texts of a block reference.
class ICadModelTextEntities : public virtual ICadModelEntitiesCollection
{
public:
    virtual std::shared_ptr<ICadModelTextEntity> AddText(const QString &TextString,
                                                         const TCadPoint3D &InsertionPoint,
                                                         double Height) = 0;
};

/// \brief The creators of plane shapes.
class ICadModelPlanarEntityCreator : public virtual ICadModelInterface
{
public:
    virtual std::shared_ptr<ICadModelPolylineEntity> Add3DPoly(const TCadPoint3DArray &VerticesList) = 0;
    virtual std::shared_ptr<ICadModelPolylineEntity> Add3DPoly(const std::shared_ptr<IPoint3DList> &VerticesList) = 0;
    virtual std::shared_ptr<ICadModelPolyarcEntity> AddPolyline(const TCadPoint3DArray &VerticesList) = 0;
    virtual std::shared_ptr<ICadModelCircleEntity> AddCircle(const TCadPoint3D &Center, double Radius) = 0;
};

/// \brief The interiors (holes) of a polygon.
class ICadModelPlanarEntities : public virtual ICadModelEntitiesCollection
{
public:
    virtual std::shared_ptr<ICadModelPolylineEntity> Add3DPoly(const TCadPoint3DArray &VerticesList) = 0;
    virtual std::shared_ptr<ICadModelPolylineEntity> Add3DPoly(const std::shared_ptr<IPoint3DList> &VerticesList) = 0;
    virtual std::shared_ptr<ICadModelPolyarcEntity> AddPolyline(const TCadPoint3DArray &VerticesList) = 0;
    virtual std::shared_ptr<ICadModelCircleEntity> AddCircle(const TCadPoint3D &Center, double Radius) = 0;
};

/// \brief A block definition: an entity list with a name.
class ICadModelBlock : public virtual ICadModelEntities
{
public:
    virtual QString Get_Name() = 0;
    virtual void Set_Name(const QString &value) = 0;
};

/// \brief The block table.
class ICadModelBlocks : public virtual ICadModelNamedObjectCollection
{
public:
    /// \brief The item at Index as a block; absent when it is not one.
    virtual std::shared_ptr<ICadModelBlock> Item(int Index) = 0;
};

/// \brief A layer.
class ICadModelLayer : public virtual ICadModelNamedDescribedObject
{
public:
    virtual qint16 Get_Color() = 0;
    /// \brief Sets the colour index and the display colour that follows from it.
    virtual void Set_Color(qint16 value) = 0;
    virtual bool Get_Freeze() = 0;
    virtual void Set_Freeze(bool value) = 0;
    virtual bool Get_LayerOn() = 0;
    virtual void Set_LayerOn(bool value) = 0;
    virtual QString Get_Linetype() = 0;
    /// \brief Sets the linetype name and takes the linetype's definition from the document.
    virtual void Set_Linetype(const QString &value) = 0;
    virtual int Get_Lineweight() = 0;
    virtual void Set_Lineweight(int value) = 0;
    /// \brief RGB with red in the lowest byte.
    virtual int Get_DisplayColor() = 0;
    /// \brief Sets the display colour; the colour index becomes -1.
    virtual void Set_DisplayColor(int value) = 0;
    virtual PLDf GetLinetypeDefinition() = 0;
};

/// \brief The layer table.
class ICadModelLayers : public virtual ICadModelNamedObjectCollection
{
public:
    virtual std::shared_ptr<ICadModelLayer> Item(int Index) = 0;
};

/// \brief A text style: a name.
class ICadModelTextStyle : public virtual ICadModelNamedObject
{
};

/// \brief The text-style table.
class ICadModelTextStyles : public virtual ICadModelNamedObjectCollection
{
public:
    virtual std::shared_ptr<ICadModelTextStyle> Item(int Index) = 0;
};

/// \brief A linetype.
class ICadModelLinetype : public virtual ICadModelNamedDescribedObject
{
public:
    /// \brief The pattern; absent when the linetype has none.
    virtual PLDf GetDefinition() = 0;
};

/// \brief The linetype table.
class ICadModelLinetypes : public virtual ICadModelNamedObjectCollection
{
public:
    virtual std::shared_ptr<ICadModelLinetype> Item(int Index) = 0;
    /// \brief Asks the table to load a linetype from a linetype file.
    virtual void Load(const QString &LineTypeName, const QString &FileName) = 0;
};

/// \brief A named selection of entities; holds them without owning them and fills itself from
/// its document's model space.
class ICadModelSelectionSet : public virtual ICadModelBlock
{
public:
    /// \brief Rectangle selection (modes 0 window, 1 crossing, 5 all) of every kind of entity.
    virtual void Select(int Mode, const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) = 0;
    /// \brief Polygon or fence selection (modes 2 fence, 6 window polygon, 7 crossing polygon).
    virtual void SelectByPolygon(int Mode, const std::shared_ptr<IPointList> &PointList) = 0;
    /// \brief Rectangle selection restricted by kind.
    virtual void Select(int Mode, const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint,
                        bool includeLinear, bool includeTexts, bool includeSymbols) = 0;
    /// \brief Polygon or fence selection restricted by kind.
    virtual void SelectByPolygon(int Mode, const std::shared_ptr<IPointList> &PointList,
                                 bool includeLinear, bool includeTexts, bool includeSymbols) = 0;
    /// \brief Removes the set from its document's table of selection sets.
    virtual void Delete() = 0;
};

/// \brief The table of selection sets.
class ICadModelSelectionSets : public virtual ICadModelNamedObjectCollection
{
};

/// \brief The tables and the model space of a drawing.
class ICadModelDatabase : public virtual ICadModelInterface
{
public:
    /// \brief The application the drawing belongs to; absent for a free-standing model document.
    virtual std::shared_ptr<ICadModelApplication> Get_Application() = 0;
    virtual std::shared_ptr<ICadModelEntities> Get_ModelSpace() = 0;
    virtual std::shared_ptr<ICadModelBlocks> Get_Blocks() = 0;
    virtual std::shared_ptr<ICadModelLayers> Get_Layers() = 0;
    virtual std::shared_ptr<ICadModelLinetypes> Get_Linetypes() = 0;
    virtual std::shared_ptr<ICadModelTextStyles> Get_TextStyles() = 0;
    virtual std::shared_ptr<ICadModelSelectionSets> Get_SelectionSets() = 0;
    /// \brief The object of the drawing with that handle; absent when none.
    virtual std::shared_ptr<ICadModelBaseObject> HandleToObject(const QString &Handle) = 0;
};

/// \brief A view window.
class ICadModelViewport : public virtual ICadModelBaseObject
{
public:
    virtual TCadPoint3D Get_Center() = 0;
    virtual void Set_Center(const TCadPoint3D &value) = 0;
    virtual double Get_Height() = 0;
    virtual void Set_Height(double value) = 0;
    virtual double Get_Width() = 0;
    virtual void Set_Width(double value) = 0;
    /// \brief The centre less half the width in X and half the height in Y.
    virtual TCadPoint3D GetLowerLeft() = 0;
    /// \brief The centre plus half the width in X and half the height in Y.
    virtual TCadPoint3D GetUpperRight() = 0;
};

/// \brief A drawing: tables, active properties, variables, imports.
class ICadModelDocument : public virtual ICadModelDatabase
{
public:
    ICadModelDocument *QueryDocument() noexcept override { return this; }

    virtual std::shared_ptr<ICadModelLayer> Get_ActiveLayer() = 0;
    virtual void Set_ActiveLayer(const std::shared_ptr<ICadModelLayer> &value) = 0;
    virtual std::shared_ptr<ICadModelLinetype> Get_ActiveLinetype() = 0;
    virtual void Set_ActiveLinetype(const std::shared_ptr<ICadModelLinetype> &value) = 0;
    virtual std::shared_ptr<ICadModelTextStyle> Get_ActiveTextStyle() = 0;
    virtual void Set_ActiveTextStyle(const std::shared_ptr<ICadModelTextStyle> &value) = 0;
    virtual std::shared_ptr<ICadModelViewport> Get_ActiveViewport() = 0;
    virtual void Set_ActiveViewport(const std::shared_ptr<ICadModelViewport> &value) = 0;
    /// \brief Full file name of the drawing (empty for a model document).
    virtual QString Get_FullName() = 0;
    virtual QString Get_Name() = 0;
    virtual QString Get_Path() = 0;
    /// \brief The drawing's current selection (absent for a model document).
    virtual std::shared_ptr<ICadModelSelectionSet> Get_ActiveSelectionSet() = 0;
    /// \brief Inserts the content of a drawing file at InsertionPoint, scaled by ScaleFactor.
    virtual std::shared_ptr<ICadModelBaseObject> Import(const QString &FileName,
                                                        const TCadPoint3D &InsertionPoint,
                                                        double ScaleFactor) = 0;
    virtual QVariant GetVariable(const QString &Name) = 0;
    virtual void SetVariable(const QString &Name, const QVariant &Value) = 0;
    virtual int Get_ActiveColor() = 0;
    /// \brief Sets the colour index of new entities; the active display colour becomes -1.
    virtual void Set_ActiveColor(int value) = 0;
    /// \brief Display colour of new entities (derived when -1).
    virtual int Get_ActiveDisplayColor() = 0;
    /// \brief Sets the display colour of new entities; the active colour index becomes -1.
    virtual void Set_ActiveDisplayColor(int value) = 0;
    virtual int Get_ActiveLineweight() = 0;
    virtual void Set_ActiveLineweight(int value) = 0;
    virtual double Get_ActiveFontHeight() = 0;
    virtual void Set_ActiveFontHeight(double value) = 0;
    /// \brief Makes the layer of that name active, creating it when missing.
    virtual void SetActiveLayer(const QString &Name) = 0;
    /// \brief Makes the linetype of that name active, creating it when missing.
    virtual void SetActiveLinetype(const QString &Name) = 0;
    /// \brief Gives the entity the active layer, colour, display colour, lineweight, linetype
    /// and linetype scale.
    virtual void ApplyActivePropsToEntity(const std::shared_ptr<ICadModelEntity> &entity) = 0;
    /// \brief Adds the model space of another document to this drawing.
    virtual void ImportDocument(const std::shared_ptr<ICadModelDocument> &document) = 0;
    /// \brief Adds the entities to this drawing.
    virtual void ImportEntities(const std::shared_ptr<ICadModelEntities> &entities,
                                bool aUpdateXdataRelations, qint64 aStartDxfHandle) = 0;
    virtual TCadModelObjEvent Get_OnModifyObjectXData() = 0;
    virtual void Set_OnModifyObjectXData(const TCadModelObjEvent &value) = 0;
};

/// \brief A CAD program: its drawing, views and the user's picks.
class ICadModelApplication : public virtual ICadModelInterface
{
public:
    /// \brief The drawing the application shows (the same object on every call).
    virtual std::shared_ptr<ICadModelDocument> Get_ActiveDocument() = 0;
    virtual void Set_ActiveDocument(const std::shared_ptr<ICadModelDocument> &value) = 0;
    virtual void Update() = 0;
    virtual void Quit() = 0;
    virtual void ZoomExtents() = 0;
    virtual void ZoomCenter(const TCadPoint3D &Center, double ZoomFactor) = 0;
    virtual void ZoomWindow(const TCadPoint3D &LowerLeft, const TCadPoint3D &UpperRight) = 0;
    /// \brief Asks the user for a point; false when none was given.
    virtual bool GetPoint(const QString &Prompt, TCadPoint3D &CadPoint) = 0;
    virtual bool GetPoint(const QString &Prompt, double &x, double &y, double &z) = 0;
    /// \brief Asks the user to pick an entity; false and an absent entity when none.
    virtual bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity,
                           TCadPoint3D &PickedPoint) = 0;
    virtual bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity,
                           double &x, double &y, double &z) = 0;
    virtual bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity) = 0;
    virtual void Prompt(const QString &aPrompt) = 0;
    virtual void Prompt(const QString &aCommandDesc, const QString &aPrompt) = 0;
    /// \brief Feeds a point to the application as if the user had picked it.
    virtual void SendDataPoint(double x, double y, double z) = 0;
    virtual bool GetRect(const QString &Prompt, TCadPoint3D &minPoint, TCadPoint3D &maxPoint) = 0;
    virtual bool GetRect(const QString &Prompt, double &xmin, double &ymin, double &xmax,
                         double &ymax) = 0;
    /// \brief Asks the user for a polygon; its vertices with Z = 0.
    virtual bool GetShape(const QString &Prompt, TCadPoint3DArray &VerticesList) = 0;
    /// \brief A document holding the entities the user has selected (absent without selection).
    virtual std::shared_ptr<ICadModelDocument> GetSelectedEntitiesDocument() = 0;
    /// \brief A new empty model document.
    virtual std::shared_ptr<ICadModelDocument> GetEmptyDocument() = 0;
    /// \brief A new empty entity list that does not own what is added to it.
    virtual std::shared_ptr<ICadModelEntities> GetEmptyEntities() = 0;
};

// ---------------------------------------------------------------------------------------------
// Entities
// ---------------------------------------------------------------------------------------------

/// \brief The drawing properties shared by entities: linetype, colour, lineweight, display colour.
class ICadModelBaseEntity : public virtual ICadModelBaseObject
{
public:
    virtual QString Get_Linetype() = 0;
    /// \brief Sets the linetype name; the linetype is found or created in the entity's document.
    virtual void Set_Linetype(const QString &value) = 0;
    /// \brief Colour index (0 by block, 256 by layer, 1 to 255 palette, -1 display colour only).
    virtual qint16 Get_Color() = 0;
    /// \brief Sets the colour index; the display colour becomes -1 (derived).
    virtual void Set_Color(qint16 value) = 0;
    virtual int Get_Lineweight() = 0;
    virtual void Set_Lineweight(int value) = 0;
    /// \brief RGB with red in the lowest byte; derived from the colour index when stored as -1.
    virtual int Get_DisplayColor() = 0;
    /// \brief Sets the display colour; the colour index becomes -1.
    virtual void Set_DisplayColor(int value) = 0;
    /// \brief The pattern of the entity's linetype; absent when it has none or was never looked up.
    virtual PLDf GetLinetypeDefinition() = 0;
};

/// \brief Any drawing entity: layer, visibility, kind, copy, geometry edits, box, hit tests,
/// nearest points.
class ICadModelEntity : public virtual ICadModelBaseEntity
{
public:
    ICadModelEntity *QueryEntity() noexcept override { return this; }

    virtual QString Get_LayerName() = 0;
    /// \brief Sets the layer name and looks the layer up in the entity's document.
    virtual void Set_LayerName(const QString &value) = 0;
    virtual double Get_LinetypeScale() = 0;
    virtual void Set_LinetypeScale(double value) = 0;
    virtual bool Get_Visible() = 0;
    virtual void Set_Visible(bool value) = 0;
    /// \brief The kind code (cmePolyline, cmeText, ...).
    virtual int Get_EntityType() = 0;
    /// \brief A free-standing entity of the same class with the same geometry and properties;
    /// the handle is not copied.
    virtual std::shared_ptr<ICadModelEntity> Copy() = 0;
    /// \brief Moves by ToPoint - FromPoint.
    virtual void Move(const TCadPoint3D &FromPoint, const TCadPoint3D &ToPoint) = 0;
    /// \brief Rotates about BasePoint in the XY plane, counter-clockwise.
    virtual void Rotate(const TCadPoint3D &BasePoint, double RotationAngle) = 0;
    /// \brief A new entity parallel to this one; absent when the kind cannot be offset.
    virtual std::shared_ptr<ICadModelEntity> Offset(double Distance) = 0;
    virtual void ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor) = 0;
    /// \brief The axis-parallel box; false when the entity has none.
    virtual bool GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) = 0;
    /// \brief Removes the entity from the collection that owns it.
    virtual void Delete() = 0;
    virtual void CopyPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> &entity) = 0;
    virtual void CopySpecificPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) = 0;
    virtual void CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) = 0;
    /// \brief The layer found by the last name lookup; absent when none.
    virtual std::shared_ptr<ICadModelLayer> GetLayer() = 0;
    virtual bool Get_Selected() = 0;
    virtual void Set_Selected(bool value) = 0;
    /// \brief Moves by Vector.
    virtual void Move(const TCadPoint3D &Vector) = 0;
    /// \brief The box and the larger of its width and height (0 without a box).
    virtual bool GetBoundingBoxAndMaxSize(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint,
                                          double &MaxSize) = 0;
    virtual bool IsInsideRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) = 0;
    virtual bool IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) = 0;
    virtual bool IsInsidePolygon(const std::shared_ptr<IPointList> &Polygon) = 0;
    virtual bool IsIntersectPolyline(const std::shared_ptr<IPointList> &Polyline,
                                     bool isPolylineClosed) = 0;
    /// \brief The key point nearest to RefPoint in the plane; ResultPoint points at the point
    /// the entity holds (valid while the entity is unchanged).
    virtual bool GetClosestKeyPoint(const TCadPoint3D &RefPoint, PCadPoint3D &ResultPoint) = 0;
    /// \brief The point of the entity nearest to RefPoint in the plane.
    virtual bool GetClosestPoint(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint) = 0;
};

/// \brief An entity placed at one point.
class ICadModelInsertionPointEntity : public virtual ICadModelEntity
{
public:
    virtual TCadPoint3D Get_InsertionPoint() = 0;
    virtual void Set_InsertionPoint(const TCadPoint3D &value) = 0;
};

/// \brief A placed entity with a rotation.
class ICadModelRotatedEntity : public virtual ICadModelInsertionPointEntity
{
public:
    virtual double Get_Rotation() = 0;
    /// \brief Stored reduced to [0, 2 pi).
    virtual void Set_Rotation(double value) = 0;
};

/// \brief A placed, rotated entity with X, Y and Z scales.
class ICadModelRotatedScaledEntity : public virtual ICadModelRotatedEntity
{
public:
    virtual double Get_XScale() = 0;
    virtual void Set_XScale(double value) = 0;
    virtual double Get_YScale() = 0;
    virtual void Set_YScale(double value) = 0;
    virtual double Get_ZScale() = 0;
    virtual void Set_ZScale(double value) = 0;
};

/// \brief A placed, rotated entity with one scale factor (a text's width factor).
class ICadModelRotatedScaledUniformEntity : public virtual ICadModelRotatedEntity
{
public:
    virtual double Get_ScaleFactor() = 0;
    virtual void Set_ScaleFactor(double value) = 0;
};

/// \brief An entity made of a vertex list.
class ICadModelVertexListEntity : public virtual ICadModelEntity
{
public:
    virtual TCadPoint3D Get_Vertex(int Index) = 0;
    virtual void Set_Vertex(int Index, const TCadPoint3D &value) = 0;
    virtual bool Get_Closed() = 0;
    virtual void Set_Closed(bool value) = 0;
    virtual void AppendVertex(double x, double y, double z) = 0;
    virtual void AppendVertex(const TCadPoint3D &vertex) = 0;
    virtual void InsertVertex(int Index, double x, double y, double z) = 0;
    virtual void InsertVertex(int Index, const TCadPoint3D &vertex) = 0;
    virtual void DeleteVertex(int Index) = 0;
    /// \brief The live vertex list: changes through it change the entity.
    virtual std::shared_ptr<IPointList> Get_Coordinates() = 0;
    virtual int Get_VertexCount() = 0;
    /// \brief The nearest point with its station along the entity, its station within its
    /// segment, its signed distance from RefPoint and the segment number.
    virtual bool GetClosestPointEx(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint,
                                   double &DistanceFromBegin, double &DistanceFromSegmentBegin,
                                   double &DistanceFromRef, int &SegmentIndex) = 0;
    virtual void Reverse() = 0;
    /// \brief Length in the XY plane along the vertex sequence.
    virtual double Length() = 0;
};

/// \brief A polyline or polygon, with holes.
class ICadModelPolylineEntity : public virtual ICadModelVertexListEntity
{
public:
    /// \brief 0 plain, 1 to 3 spline kinds, 4 and 5 shape kinds.
    virtual quint8 Get_PolyType() = 0;
    virtual void Set_PolyType(quint8 value) = 0;
    /// \brief The holes of the polygon, owned by the polyline.
    virtual std::shared_ptr<ICadModelPlanarEntities> Interiors() = 0;
    /// \brief Signed area of the vertex polygon.
    virtual double Area() = 0;
};

/// \brief A polyline whose segments may be circular arcs (one bulge per vertex).
class ICadModelPolyarcEntity : public virtual ICadModelPolylineEntity
{
public:
    virtual void AddVertexB(double x, double y, double z, double bulge) = 0;
    virtual double GetBulge(int Index) = 0;
    virtual void SetBulge(int Index, double bulge) = 0;
};

/// \brief A block reference with attribute texts.
class ICadModelSymbolEntity : public virtual ICadModelRotatedScaledEntity
{
public:
    virtual QString Get_Name() = 0;
    /// \brief Sets the block name; the cached block is dropped.
    virtual void Set_Name(const QString &value) = 0;
    /// \brief The attribute texts as "tag=text" items joined with ";".
    virtual QString GetAttrString(bool SkipEmptyAttr) = 0;
    virtual bool HasAttributes() = 0;
    /// \brief The attribute texts (created empty on first use).
    virtual std::shared_ptr<ICadModelTextEntities> GetAttributes() = 0;
    /// \brief Copies of the block's entities placed as the reference places them; with the
    /// flag they replace the reference in its owner collection.
    virtual std::shared_ptr<ICadModelEntitiesCollection> Explode(bool ModifyOwnerCollection) = 0;
    /// \brief The referenced block of the entity's document; absent when there is none.
    virtual std::shared_ptr<ICadModelBlock> GetBlock() = 0;
};

/// \brief A circle.
class ICadModelCircleEntity : public virtual ICadModelInsertionPointEntity
{
public:
    virtual double Get_Radius() = 0;
    virtual void Set_Radius(double value) = 0;
    virtual quint8 Get_PolyType() = 0;
    virtual void Set_PolyType(quint8 value) = 0;
};

/// \brief A circular arc.
class ICadModelArcEntity : public virtual ICadModelCircleEntity
{
public:
    virtual TCadPoint3D GetStartPoint() = 0;
    virtual TCadPoint3D GetEndPoint() = 0;
    virtual TCadPoint3D GetMidPoint() = 0;
    virtual double Get_StartAngle() = 0;
    /// \brief Stored reduced to [0, 2 pi).
    virtual void Set_StartAngle(double value) = 0;
    /// \brief Signed sweep, positive counter-clockwise.
    virtual double Get_SweepAngle() = 0;
    virtual void Set_SweepAngle(double value) = 0;
    /// \brief Start + sweep, reduced.
    virtual double EndAngle() = 0;
};

/// \brief An ellipse or elliptical arc; its rotation is the direction of the major axis
/// measured clockwise from +Y.
class ICadModelEllipseEntity : public virtual ICadModelRotatedEntity
{
public:
    virtual double Get_MinorRadius() = 0;
    virtual void Set_MinorRadius(double value) = 0;
    virtual double Get_MajorRadius() = 0;
    virtual void Set_MajorRadius(double value) = 0;
    virtual double Get_XDeltaCenter() = 0;
    virtual void Set_XDeltaCenter(double value) = 0;
    virtual double Get_YDeltaCenter() = 0;
    virtual void Set_YDeltaCenter(double value) = 0;
    virtual double Get_StartAngle() = 0;
    virtual void Set_StartAngle(double value) = 0;
    /// \brief Sweep of the parameter angle (2 pi for a full ellipse).
    virtual double Get_SweepAngle() = 0;
    virtual void Set_SweepAngle(double value) = 0;
    /// \brief True when the start angle is not exactly 0.
    virtual bool IsPartial() = 0;
    virtual TCadPoint3D GetStartPoint() = 0;
    /// \brief The point at start angle - sweep angle.
    virtual TCadPoint3D GetEndPoint() = 0;
};

/// \brief A single-line text with an optional leader.
class ICadModelTextEntity : public virtual ICadModelRotatedScaledUniformEntity
{
public:
    virtual QString Get_TextString() = 0;
    virtual void Set_TextString(const QString &value) = 0;
    virtual int Get_Alignment() = 0;
    virtual void Set_Alignment(int value) = 0;
    virtual double Get_Height() = 0;
    virtual void Set_Height(double value) = 0;
    virtual bool Get_Mask() = 0;
    virtual void Set_Mask(bool value) = 0;
    /// \brief The leader line; absent when none.
    virtual std::shared_ptr<ICadModelPolylineEntity> Get_Leader() = 0;
    /// \brief Sets the leader; the text becomes the leader's owner.
    virtual void Set_Leader(const std::shared_ptr<ICadModelPolylineEntity> &value) = 0;
    /// \brief Where the text points: the last vertex of a leader of three or more vertices,
    /// else the insertion point.
    virtual void GetDestinationPoint(double &dstx, double &dsty) = 0;
    virtual void GetTextBox(TCadPoint3D &BottomLeft, TCadPoint3D &TopLeft, TCadPoint3D &TopRight,
                            TCadPoint3D &BottomRight) = 0;
};

/// \brief A group of member entities that stands for one object.
class ICadModelComplexEntity : public virtual ICadModelEntity
{
public:
    /// \brief The member entities, owned by the complex entity.
    virtual std::shared_ptr<ICadModelEntities> Get_Members() = 0;
};

/// \brief Anything with an area (polylines, polyarcs, circles, ellipses).
class ICadModelArea : public virtual ICadModelInterface
{
public:
    virtual double Area() = 0;
};
