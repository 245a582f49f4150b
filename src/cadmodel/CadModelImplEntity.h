// The entity classes of the in-memory CAD model: the entity base (drawing properties, box cache,
// copies and the box-based hit tests), the point-based entities (points, block references,
// texts) and the vertex-list entities (vertex lists, polylines with holes, polylines with
// bulges). Part of unit CadModelImpl; included at the end of CadModelImpl.h.
//
// Every entity is created with std::make_shared: copies, owners and live views hand the entity
// out by shared_from_this.
#pragma once

#include "CadModelImpl.h"
#include "CadModelImplArena_p.h"
#include "PointListImpl.h"

#include <memory>
#include <typeinfo>
#include <vector>

/// \brief The layer and linetype an entity is drawn with, by name and as its document's objects.
/// Entities that have all of them alike share one record (a large drawing has a few such looks
/// and millions of entities). A record is never changed once made: an entity that changes its
/// layer or linetype takes another record.
struct TCmEntityLook
{
    QString LayerName;
    std::weak_ptr<ICadModelLayer> Layer;
    /// The layer object's address, to tell records apart quickly; never used to reach it.
    const void *LayerKey = nullptr;
    QString Linetype;
    // Shared with the linetype, so that the pattern stays valid for an entity that outlives
    // its document.
    std::shared_ptr<TLDf> LinetypeDefinition;
};

/// \brief The base of every entity; a bare CmEntity is the entity of no kind (kind 255): no
/// geometry, no box, but properties, handle and xdata string of an object read without usable
/// geometry.
class CmEntity : public CmBaseObject, public virtual ICadModelEntity
{
public:
    CmEntity();
    ~CmEntity() override;

    CmEntity *QueryCmEntity() noexcept override { return this; }

    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    // ICadModelBaseEntity
    // Final, as Get_LayerName: LinetypeRef and LayerNameRef read the same names without a copy.
    QString Get_Linetype() final;
    void Set_Linetype(const QString &value) override;
    qint16 Get_Color() override;
    void Set_Color(qint16 value) override;
    int Get_Lineweight() override;
    void Set_Lineweight(int value) override;
    /// \brief The stored display colour; when it is -1, derived from the colour index: -1 by
    /// block, -2 by layer, the palette entry for 1 to 255 (then stored), 0 otherwise.
    int Get_DisplayColor() override;
    void Set_DisplayColor(int value) override;
    PLDf GetLinetypeDefinition() override;

    // ICadModelEntity
    QString Get_LayerName() final;
    void Set_LayerName(const QString &value) override;
    double Get_LinetypeScale() override;
    void Set_LinetypeScale(double value) override;
    bool Get_Visible() override;
    void Set_Visible(bool value) override;
    int Get_EntityType() override;
    /// \brief A copy of the same class with geometry, properties, xdata string, selection mark
    /// and owner reference (not added to the owner); absent for the classes Copy does not know.
    std::shared_ptr<ICadModelEntity> Copy() override;
    /// \brief Copy() with aOwner as the copy's owner instead of the copied entity's (none for null),
    /// told to nobody: as Copy() and then Set_Owner(nullptr) and Set_Owner(aOwner) for an owner
    /// that is a collection which is to list the copy, without the notifications the owner the
    /// copy never belonged to would cause. The copy is not added to aOwner.
    std::shared_ptr<ICadModelEntity> CopyOwnedBy(const std::shared_ptr<ICadModelInterface> &aOwner);
    void Move(const TCadPoint3D &FromPoint, const TCadPoint3D &ToPoint) override;
    /// \brief Throws EAbstractError on an entity of no kind.
    void Rotate(const TCadPoint3D &BasePoint, double RotationAngle) override;
    std::shared_ptr<ICadModelEntity> Offset(double Distance) override;
    /// \brief Throws EAbstractError on an entity of no kind.
    void ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor) override;
    bool GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) override;
    void Delete() override;
    /// \brief Layer name, colour index, linetype, linetype scale, lineweight and the raw
    /// display colour, without lookups; a source outside this family throws EInvalidCast.
    void CopyPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> &entity) override;
    void CopySpecificPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;
    void CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;
    std::shared_ptr<ICadModelLayer> GetLayer() override;
    bool Get_Selected() override;
    void Set_Selected(bool value) override;
    /// \brief Throws EAbstractError on an entity of no kind.
    void Move(const TCadPoint3D &Vector) override;
    bool GetBoundingBoxAndMaxSize(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint,
                                  double &MaxSize) override;
    bool IsInsideRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override;
    bool IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override;
    bool IsInsidePolygon(const std::shared_ptr<IPointList> &Polygon) override;
    bool IsIntersectPolyline(const std::shared_ptr<IPointList> &Polyline,
                             bool isPolylineClosed) override;
    /// \brief Throws EAbstractError on an entity of no kind.
    bool GetClosestKeyPoint(const TCadPoint3D &RefPoint, PCadPoint3D &ResultPoint) override;
    /// \brief Throws EAbstractError on an entity of no kind.
    bool GetClosestPoint(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint) override;

    /// \brief Get_LayerName() and Get_Linetype() without a copy, for passes over many entities.
    const QString &LayerNameRef() const noexcept { return fLook->LayerName; }
    const QString &LinetypeRef() const noexcept { return fLook->Linetype; }

    /// \brief The box and the rectangle overlap as closed intervals in X and Y (touching counts).
    bool IsBBCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint);

    /// \brief False for the entity of no kind, which supplies no geometric operation: passes
    /// over whole entity lists (moves, nearest points) leave it out instead of failing.
    virtual bool HasGeometry() const noexcept { return false; }
    /// \brief Whether objects are nested in the entity (holes, attribute texts, a leader,
    /// members), answered without making the lists that are made on first use.
    virtual bool HasNestedObjects() { return false; }
    /// \brief Makes the entity what Copy() would give of it, so that a list may take the entity
    /// itself where it would have taken its copy (a batch job that lets its entities go): the
    /// handle, the links to a document's layer, linetype and block, a hidden state and the cached
    /// box go, as a copy has none of them. False, with nothing changed, for an entity whose copy
    /// differs in more: a class Copy does not know, or nested lists (holes, attribute texts, a
    /// leader, members), which a copy leaves out or makes anew.
    bool StandInForCopy();

protected:
    // The document gives new entities its active properties field by field (colour index and
    // display colour together, the layer object itself).
    friend class CmDocument;

    /// \brief StandInForCopy's part for the class: false, changing nothing, when the entity holds
    /// what a copy does not repeat; else drops the links of the class that a copy lacks.
    virtual bool DropWhatCopiesLack() { return true; }

    /// \brief A new, empty entity of exactly this class for Copy; absent for the classes that
    /// Copy does not know. Each known class answers for itself only (NewIfExactly).
    virtual std::shared_ptr<CmEntity> NewCopyTarget();
    template<typename T>
    std::shared_ptr<CmEntity> NewIfExactly();
    /// \brief Called by every change of geometry: drops the cached box (and what a subclass
    /// caches beside it).
    virtual void GeometryChanged();
    /// \brief This entity as the interface (shares its count).
    std::shared_ptr<ICadModelEntity> SelfAsEntity();
    /// \brief aFrom as model class T (this object is one); EInvalidCast when it is not one.
    template<typename T>
    T &SourceAs(const std::shared_ptr<ICadModelEntity> &aFrom);

    /// \brief Takes the look of these names and links: the record this thread made or met
    /// lately for the same, else a new one; nothing happens when the entity has them already.
    void SetLook(const QString &aLayerName, const std::weak_ptr<ICadModelLayer> &aLayer, const void *aLayerKey,
                 const QString &aLinetype, const std::shared_ptr<TLDf> &aDefinition);

    // Laid out without padding holes: a drawing holds millions of entities. The cached box
    // itself (fMinPoint, fMaxPoint) is kept only by the classes that compute theirs: a point is
    // its own box, an entity of no kind has none.
    std::shared_ptr<const TCmEntityLook> fLook;
    double fLinetypeScale = 1.0;
    int fDisplayColor = 0;
    int fLineweight = 0;
    qint16 fColor = 0;
    bool fVisible = true;
    bool fBoundingBoxUpdated = false;
    bool fSelected = false;
    bool fBoundingBoxResult = false;
};

// ---------------------------------------------------------------------------------------------
// Point-based entities
// ---------------------------------------------------------------------------------------------

/// \brief The point entity (kind 22): an entity placed at one point.
class CmInsertionPointEntity : public CmEntity, public virtual ICadModelInsertionPointEntity
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    TCadPoint3D Get_InsertionPoint() override;
    void Set_InsertionPoint(const TCadPoint3D &value) override;

    int Get_EntityType() override;
    /// \brief The point itself; every point has one, (0, 0, 0) included.
    bool GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) override;
    bool GetClosestKeyPoint(const TCadPoint3D &RefPoint, PCadPoint3D &ResultPoint) override;
    bool GetClosestPoint(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint) override;
    void Move(const TCadPoint3D &Vector) override;
    using CmEntity::Move;
    void Rotate(const TCadPoint3D &BasePoint, double RotationAngle) override;
    void ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor) override;
    void CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;
    bool HasGeometry() const noexcept override { return true; }

protected:
    std::shared_ptr<CmEntity> NewCopyTarget() override;

    TCadPoint3D fInsertionPoint;
};

/// \brief A placed entity with a rotation (stored reduced to [0, 2 pi)).
class CmRotatedEntity : public CmInsertionPointEntity, public virtual ICadModelRotatedEntity
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    double Get_Rotation() override;
    void Set_Rotation(double value) override;
    void Rotate(const TCadPoint3D &BasePoint, double RotationAngle) override;
    void CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;

protected:
    double fRotation = 0.0;
    // The cached box (ellipses, block references, texts).
    TCadPoint3D fMinPoint;
    TCadPoint3D fMaxPoint;
};

/// \brief A placed, rotated entity with X, Y and Z scale factors.
class CmRotatedScaledEntity : public CmRotatedEntity, public virtual ICadModelRotatedScaledEntity
{
public:
    CmRotatedScaledEntity();
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    double Get_XScale() override;
    void Set_XScale(double value) override;
    double Get_YScale() override;
    void Set_YScale(double value) override;
    double Get_ZScale() override;
    void Set_ZScale(double value) override;
    void ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor) override;
    void CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;

protected:
    TCadPoint3D fScaleFactor;
};

/// \brief A placed, rotated entity with one scale factor (a text's width factor).
class CmRotatedScaledUniformEntity : public CmRotatedEntity,
                                     public virtual ICadModelRotatedScaledUniformEntity
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    double Get_ScaleFactor() override;
    void Set_ScaleFactor(double value) override;
    void ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor) override;
    void CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;

protected:
    double fScaleFactor = 1.0;
};

/// \brief A block reference (kind 7) with attribute texts held in drawing coordinates; the tag
/// of an attribute is the attribute text's xdata string.
class CmSymbolEntity : public CmRotatedScaledEntity,
                       public virtual ICadModelNamedObject,
                       public virtual ICadModelSymbolEntity
{
public:
    ~CmSymbolEntity() override;
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    int Get_EntityType() override;
    /// \brief The block name (also the name of ICadModelNamedObject).
    QString Get_Name() override;
    /// \brief A new name drops the cached block; the box cache stays.
    void Set_Name(const QString &value) override;
    QString GetAttrString(bool SkipEmptyAttr) override;
    bool HasAttributes() override;
    std::shared_ptr<ICadModelTextEntities> GetAttributes() override;
    std::shared_ptr<ICadModelEntitiesCollection> Explode(bool ModifyOwnerCollection) override;
    std::shared_ptr<ICadModelBlock> GetBlock() override;

    /// \brief The block's box placed as the reference places it; without a block the 0.4 by
    /// 0.4 square around the insertion point.
    bool GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) override;
    bool IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override;
    void CopySpecificPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;
    bool HasNestedObjects() override { return HasAttributes(); }

protected:
    std::shared_ptr<CmEntity> NewCopyTarget() override;
    bool DropWhatCopiesLack() override
    {
        if (fAttributes)
            return false;
        fBlock.reset();
        return true;
    }

    QString fName;
    std::shared_ptr<CmEntities> fAttributes;
    std::weak_ptr<ICadModelBlock> fBlock;
};

/// \brief A single-line text (kind 32) with height, width factor, justification, background
/// mask and an optional leader.
class CmTextEntity : public CmRotatedScaledUniformEntity, public virtual ICadModelTextEntity
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    int Get_EntityType() override;
    QString Get_TextString() override;
    void Set_TextString(const QString &value) override;
    int Get_Alignment() override;
    void Set_Alignment(int value) override;
    double Get_Height() override;
    void Set_Height(double value) override;
    bool Get_Mask() override;
    void Set_Mask(bool value) override;
    std::shared_ptr<ICadModelPolylineEntity> Get_Leader() override;
    void Set_Leader(const std::shared_ptr<ICadModelPolylineEntity> &value) override;
    void GetDestinationPoint(double &dstx, double &dsty) override;
    /// \brief The four corners of the text box, Z that of the insertion point.
    void GetTextBox(TCadPoint3D &BottomLeft, TCadPoint3D &TopLeft, TCadPoint3D &TopRight,
                    TCadPoint3D &BottomRight) override;

    bool GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) override;
    bool IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override;
    void CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;
    void CopySpecificPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;
    bool HasNestedObjects() override { return fLeader != nullptr; }

protected:
    std::shared_ptr<CmEntity> NewCopyTarget() override;
    bool DropWhatCopiesLack() override { return !fLeader; }

    // The corners are not cached: they take little to compute, and the cached box serves the
    // frequent questions.
    TCmHandleText fTextString;
    std::shared_ptr<ICadModelPolylineEntity> fLeader;
    double fHeight = 1.0;
    int fAlignment = 0;
    bool fMask = false;
};

/// \brief The corners of a text's box in the plane (bottom-left, top-left, top-right,
/// bottom-right) from its insertion point, rotation, height, width factor, length and
/// justification: 0.75 of the height per character wide, 1.2 of the height tall. False (outputs
/// untouched) when the text cannot be read.
bool GetTextBoxCorners(ICadModelTextEntity &aText, double &BottomLeftX, double &BottomLeftY,
                       double &TopLeftX, double &TopLeftY, double &TopRightX, double &TopRightY,
                       double &BottomRightX, double &BottomRightY);

// ---------------------------------------------------------------------------------------------
// Vertex-list entities
// ---------------------------------------------------------------------------------------------

/// \brief An entity made of a list of 3D vertices (kind 255 on its own).
class CmVertexListEntity : public CmEntity, public virtual ICadModelVertexListEntity
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    TCadPoint3D Get_Vertex(int Index) override;
    void Set_Vertex(int Index, const TCadPoint3D &value) override;
    bool Get_Closed() override;
    void Set_Closed(bool value) override;
    void AppendVertex(double x, double y, double z) override;
    void AppendVertex(const TCadPoint3D &vertex) override;
    void InsertVertex(int Index, double x, double y, double z) override;
    void InsertVertex(int Index, const TCadPoint3D &vertex) override;
    void DeleteVertex(int Index) override;
    /// \brief The live vertex list; it keeps the entity alive while held. Edits through it do
    /// not drop the cached box.
    std::shared_ptr<IPointList> Get_Coordinates() override;
    int Get_VertexCount() override;
    bool GetClosestPointEx(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint,
                           double &DistanceFromBegin, double &DistanceFromSegmentBegin,
                           double &DistanceFromRef, int &SegmentIndex) override;
    void Reverse() override;
    /// \brief XY length along the vertices, without the closing segment.
    double Length() override;

    bool GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) override;
    void Move(const TCadPoint3D &Vector) override;
    using CmEntity::Move;
    void Rotate(const TCadPoint3D &BasePoint, double RotationAngle) override;
    void ScaleEntity(const TCadPoint3D &BasePoint, double ScaleFactor) override;
    bool GetClosestKeyPoint(const TCadPoint3D &RefPoint, PCadPoint3D &ResultPoint) override;
    bool GetClosestPoint(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint) override;
    bool IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override;
    bool IsInsidePolygon(const std::shared_ptr<IPointList> &Polygon) override;
    bool IsIntersectPolyline(const std::shared_ptr<IPointList> &Polyline,
                             bool isPolylineClosed) override;
    void CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;
    /// \brief A parallel copy at Distance (positive to the right of the direction); absent when
    /// the offset fails.
    std::shared_ptr<ICadModelEntity> Offset(double Distance) override;
    bool HasGeometry() const noexcept override { return true; }

    /// \brief The vertex list itself, for code that works on the class (no cache effect).
    TPointList &CoordinatesPointList() { return fCoordinates; }

protected:
    /// \brief The offset vertices, or false when the offset fails.
    virtual bool OffsetVertices(double Distance, std::vector<double> &X, std::vector<double> &Y,
                                std::vector<double> &Z, std::vector<double> *Bulges);

    /// \brief The box of the vertices as aWorkOut(min, max) finds it (false for none). A list
    /// of more than KeptBoxVertices vertices keeps it until the geometry changes; a shorter list
    /// works it out when asked, as quickly as a kept box is read, and keeps none (a large
    /// drawing's many short polylines would each keep 48 bytes).
    template<class F>
    bool KeptBox(TCadPoint3D &aMin, TCadPoint3D &aMax, F &&aWorkOut);
    static constexpr int KeptBoxVertices = 16;
    struct TKeptBox {
        TCadPoint3D Min, Max;
    };

    TPointList fCoordinates;
    std::unique_ptr<TKeptBox> fBox;
    // Last, so that the polyline's kind code shares its word.
    bool fClosed = false;
};

/// \brief A polyline or polygon (kind 2) with a kind code and holes.
class CmPolylineEntity : public CmVertexListEntity,
                         public virtual ICadModelArea,
                         public virtual ICadModelPolylineEntity
{
public:
    ~CmPolylineEntity() override;
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    int Get_EntityType() override;
    quint8 Get_PolyType() override;
    void Set_PolyType(quint8 value) override;
    /// \brief The holes, owned by the polyline (the list is made on first use).
    std::shared_ptr<ICadModelPlanarEntities> Interiors() override;
    /// \brief The polyline has holes; makes no list (most polylines never have one).
    bool HasInteriors();
    bool HasNestedObjects() override { return HasInteriors(); }
    /// \brief Signed shoelace area of the vertex polygon, closing segment always included
    /// (positive for clockwise order); 0 without vertices. Holes are not subtracted.
    double Area() override;
    void CopySpecificPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;
    void CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;

protected:
    std::shared_ptr<CmEntity> NewCopyTarget() override;
    bool DropWhatCopiesLack() override { return !fInteriors; }

    quint8 fPolyType = 0;
    std::shared_ptr<CmEntities> fInteriors;
};

/// \brief A polyline whose segments may be circular arcs (kind 23): one bulge per vertex, for
/// the segment to the next vertex (the last to the first when closed).
class CmPolyarcEntity : public CmPolylineEntity, public virtual ICadModelPolyarcEntity
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    int Get_EntityType() override;
    void AddVertexB(double x, double y, double z, double bulge) override;
    double GetBulge(int Index) override;
    /// \brief Sets the bulge; the cached box is dropped, as the arc changes it.
    void SetBulge(int Index, double bulge) override;
    void Set_Closed(bool value) override;

    void AppendVertex(double x, double y, double z) override;
    void AppendVertex(const TCadPoint3D &vertex) override;
    void InsertVertex(int Index, double x, double y, double z) override;
    void InsertVertex(int Index, const TCadPoint3D &vertex) override;
    void DeleteVertex(int Index) override;
    bool GetClosestPointEx(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint,
                           double &DistanceFromBegin, double &DistanceFromSegmentBegin,
                           double &DistanceFromRef, int &SegmentIndex) override;
    void Reverse() override;
    /// \brief XY length with arc lengths for the bulged segments, without the closing segment.
    double Length() override;
    /// \brief Signed area of the outline with its arcs (the closing segment always included),
    /// in the sign convention of the vertex-polygon area.
    double Area() override;
    bool GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) override;
    bool IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override;
    void CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &aFrom) override;

    /// \brief The bulges, one per vertex (direct access, no cache effect).
    std::vector<double> Bulges;

protected:
    /// \brief The bulge of vertex i; 0 for a vertex added through the live vertex list only.
    double BulgeOf(int i) const { return size_t(i) < Bulges.size() ? Bulges[size_t(i)] : 0.0; }
    std::shared_ptr<CmEntity> NewCopyTarget() override;
    bool OffsetVertices(double Distance, std::vector<double> &X, std::vector<double> &Y,
                        std::vector<double> &Z, std::vector<double> *NewBulges) override;
};

/// \brief Offsets a polyline with bulges: straight segments move parallel, arc segments keep
/// their centre and sweep direction with the radius changed by the distance; neighbouring
/// segments are joined where their offset curves meet, or, at an outer corner where they do not,
/// by an arc about the corner (one vertex more). Distance is positive to the right of the
/// direction. False when a segment would vanish or turn back.
/// \brief The holes of a polyline when it may have any: absent for a model polyline without
/// holes, whose list is then not made; any other polyline is asked for its list.
std::shared_ptr<ICadModelPlanarEntities> ExistingInteriors(ICadModelPolylineEntity &aPolyline);

bool OffsetPolyarc(bool Closed, const std::vector<TCadPoint3D> &Vertices,
                   const std::vector<double> &Bulges, double Distance, std::vector<TCadPoint3D> &NewVertices,
                   std::vector<double> &NewBulges);

// ---------------------------------------------------------------------------------------------

template<typename T>
std::shared_ptr<CmEntity> CmEntity::NewIfExactly()
{
    if (typeid(*this) != typeid(T))
        return nullptr;
    // From the entity arena, as the creators' entities: a copied drawing is millions of them.
    return cmimpl::MakeArenaShared<T>();
}

template<typename T>
T &CmEntity::SourceAs(const std::shared_ptr<ICadModelEntity> &aFrom)
{
    // A copy's source is of exactly this object's class, which is a T: the class hierarchy
    // (virtual bases, compared by name) need not be searched.
    if (ICadModelEntity *from = aFrom.get())
        if (CmEntity *cm = from->QueryCmEntity(); cm && typeid(*cm) == typeid(*this))
            return static_cast<T &>(*cm);
    auto *source = dynamic_cast<T *>(aFrom.get());
    if (!source)
        throw EInvalidCast();
    return *source;
}

// The curved entities and the complex entity (after CmEntity: this header may be the first one
// a file includes).
#include "CadModelImplCurves.h"
