// The entity base: drawing properties with their lookups, copies, and the box-based defaults of
// the hit tests that the entity kinds inherit.
#include "CadModelImplEntity.h"

#include "CadModelImplCast.h"
#include "CadModelImplCurves.h"

#include "CadPropertyCodes.h"
#include "CadTypesTools.h"

#include <QHash>

#include <array>
#include <cstdint>


namespace {

// The linetype code of a new entity, shared by all of them ("0" reads as CONTINUOUS).
const QString &DefaultLinetype()
{
    static const QString code = QStringLiteral("0");
    return code;
}

constexpr qint16 ColorByBlock = 0;
constexpr qint16 ColorByLayer = 256;

// The look of a new entity: no layer, the default linetype code. It lives as long as the
// program and is held without a count, so that entities made on several threads at once do not
// all write the one counter.
const std::shared_ptr<const TCmEntityLook> &DefaultLook()
{
    static const std::shared_ptr<const TCmEntityLook> look(
        std::shared_ptr<const TCmEntityLook>(),
        new TCmEntityLook{QString(), {}, nullptr, DefaultLinetype(), nullptr}); // never freed
    return look;
}

template<typename T>
bool SameOwner(const T &a, const T &b) noexcept
{
    return !a.owner_before(b) && !b.owner_before(a);
}

// Names compare as texts, a null name apart from an empty one (a getter gives back what was set).
bool SameName(const QString &a, const QString &b) noexcept
{
    return a.isNull() == b.isNull() && a == b;
}

bool IsLook(const TCmEntityLook &aLook, const QString &aLayerName, const std::weak_ptr<ICadModelLayer> &aLayer,
            const void *aLayerKey, const QString &aLinetype, const std::shared_ptr<TLDf> &aDefinition) noexcept
{
    return aLook.LayerKey == aLayerKey && aLook.LinetypeDefinition.get() == aDefinition.get()
           && SameOwner(aLook.LinetypeDefinition, aDefinition) && SameOwner(aLook.Layer, aLayer)
           && SameName(aLook.LayerName, aLayerName) && SameName(aLook.Linetype, aLinetype);
}

// The looks a thread made or met lately, by a hash of their keys, four to a set: entities are made
// and changed in runs over their layers and linetypes, so that nearly every entity finds its look
// here. The records are held weakly: a look no entity has any more goes with its last entity and
// lets go of its layer and pattern (a closed drawing gives its memory back).
struct TRecentLooks
{
    static constexpr int SetBits = 10;
    static constexpr std::size_t Ways = 4;
    struct TSlot
    {
        std::uint64_t Hash = 0;
        std::weak_ptr<const TCmEntityLook> Look;
    };
    std::array<TSlot, Ways << SetBits> Slots;
    /// Per set, the way to replace next when none is free.
    std::array<std::uint8_t, std::size_t(1) << SetBits> Next{};

    static std::uint64_t HashOf(const void *aLayerKey, const TLDf *aDefinition, const QString &aLayerName,
                                const QString &aLinetype) noexcept
    {
        std::uint64_t h = reinterpret_cast<std::uintptr_t>(aLayerKey) ^ (reinterpret_cast<std::uintptr_t>(aDefinition) << 7)
                          ^ (std::uint64_t(qHash(aLayerName)) << 17) ^ std::uint64_t(qHash(aLinetype));
        h ^= h >> 29;
        h *= 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 32);
    }
    TSlot *SetFor(std::uint64_t aHash) noexcept { return &Slots[(aHash & ((std::uint64_t(1) << SetBits) - 1)) * Ways]; }
};

} // namespace

CmEntity::CmEntity() : fLook(DefaultLook()) {}

void CmEntity::SetLook(const QString &aLayerName, const std::weak_ptr<ICadModelLayer> &aLayer, const void *aLayerKey,
                       const QString &aLinetype, const std::shared_ptr<TLDf> &aDefinition)
{
    if (IsLook(*fLook, aLayerName, aLayer, aLayerKey, aLinetype, aDefinition))
        return;
    thread_local TRecentLooks recent;
    const std::uint64_t hash = TRecentLooks::HashOf(aLayerKey, aDefinition.get(), aLayerName, aLinetype);
    TRecentLooks::TSlot *const set = recent.SetFor(hash);
    TRecentLooks::TSlot *free = nullptr;
    for (std::size_t way = 0; way < TRecentLooks::Ways; ++way) {
        TRecentLooks::TSlot &slot = set[way];
        if (slot.Hash != hash) {
            if (!free && slot.Look.expired())
                free = &slot;
            continue;
        }
        if (std::shared_ptr<const TCmEntityLook> known = slot.Look.lock();
            known && IsLook(*known, aLayerName, aLayer, aLayerKey, aLinetype, aDefinition)) {
            fLook = std::move(known);
            return;
        }
    }
    // From the entity arena: a drawing whose entities each have a layer of their own makes as
    // many looks as entities.
    auto look = std::allocate_shared<const TCmEntityLook>(cmimpl::TArenaAllocator<TCmEntityLook>(),
                                                          TCmEntityLook{aLayerName, aLayer, aLayerKey, aLinetype, aDefinition});
    if (!free) {
        std::uint8_t &next = recent.Next[std::size_t(set - recent.Slots.data()) / TRecentLooks::Ways];
        free = &set[next];
        next = std::uint8_t((next + 1) % TRecentLooks::Ways);
    }
    *free = {hash, look};
    fLook = std::move(look);
}

CmEntity::~CmEntity() = default;

std::shared_ptr<ICadModelBaseObject> CmEntity::CreateEmpty()
{
    return std::make_shared<CmEntity>();
}

std::shared_ptr<CmEntity> CmEntity::NewCopyTarget()
{
    return NewIfExactly<CmEntity>();
}

void CmEntity::GeometryChanged()
{
    fBoundingBoxUpdated = false;
}

std::shared_ptr<ICadModelEntity> CmEntity::SelfAsEntity()
{
    // Sharing the count of shared_from_this, without a cross cast through the virtual bases.
    return std::shared_ptr<ICadModelEntity>(shared_from_this(), static_cast<ICadModelEntity *>(this));
}

// ----- properties -----

QString CmEntity::Get_Linetype()
{
    return fLook->Linetype;
}

void CmEntity::Set_Linetype(const QString &value)
{
    if (value == fLook->Linetype)
        return;
    // The pattern stays as it is unless the document's linetype of the name gives another.
    const TCmEntityLook &look = *fLook;
    std::shared_ptr<TLDf> definition = look.LinetypeDefinition;
    const auto take = [&] { SetLook(look.LayerName, look.Layer, look.LayerKey, value, definition); };
    const std::shared_ptr<ICadModelDocument> document = Get_Document();
    const std::shared_ptr<ICadModelLinetypes> linetypes = document ? document->Get_Linetypes() : nullptr;
    if (!linetypes)
        return take();
    // A table of the model remembers the linetype found last: the entities of a drawing take
    // their few linetypes in long runs.
    CmCollection *const list = linetypes->QueryCmCollection();
    if (list && typeid(*list) == typeid(CmLinetypes)) {
        auto &table = static_cast<CmNamedObjectCollection &>(*list);
        if (const CmBaseObject *known = table.RecallFound(value); known && typeid(*known) == typeid(CmLinetype)) {
            definition = static_cast<const CmLinetype *>(known)->SharedDefinition();
            return take();
        }
        if (const std::shared_ptr<ICadModelNamedObject> found = table.GetByName(value)) {
            table.RememberFound(value, *found);
            SharedLinetypeDefinitionOf(found, definition);
            return take();
        }
    }
    SharedLinetypeDefinitionOf(linetypes->GetOrCreate(value), definition);
    take();
}

qint16 CmEntity::Get_Color()
{
    return fColor;
}

void CmEntity::Set_Color(qint16 value)
{
    fColor = value;
    fDisplayColor = -1;
}

int CmEntity::Get_Lineweight()
{
    return fLineweight;
}

void CmEntity::Set_Lineweight(int value)
{
    fLineweight = value;
}

int CmEntity::Get_DisplayColor()
{
    if (fDisplayColor != -1)
        return fDisplayColor;
    // -1 and -2 tell a renderer to take the block's or the layer's colour.
    if (fColor == ColorByBlock)
        return -1;
    if (fColor == ColorByLayer)
        return -2;
    if (fColor >= 1 && fColor <= 255) {
        fDisplayColor = int(AciPalette[size_t(fColor)]);
        return fDisplayColor;
    }
    return 0;
}

void CmEntity::Set_DisplayColor(int value)
{
    fDisplayColor = value;
    fColor = -1; // 65535: the colour is given by the display colour alone
}

PLDf CmEntity::GetLinetypeDefinition()
{
    return fLook->LinetypeDefinition.get();
}

QString CmEntity::Get_LayerName()
{
    return fLook->LayerName;
}

void CmEntity::Set_LayerName(const QString &value)
{
    if (value == fLook->LayerName)
        return;
    const TCmEntityLook &look = *fLook;
    const std::shared_ptr<ICadModelDocument> document = Get_Document();
    // Outside a document the entity keeps its layer object.
    if (!document)
        return SetLook(value, look.Layer, look.LayerKey, look.Linetype, look.LinetypeDefinition);
    std::shared_ptr<ICadModelLayer> layer;
    if (const std::shared_ptr<ICadModelLayers> layers = document->Get_Layers()) {
        // A table of the model remembers the layer found last (entities come in runs of one
        // layer), and a layer of the model is told by its class, without a cast through the
        // hierarchy.
        CmCollection *const list = layers->QueryCmCollection();
        auto *const table = list && typeid(*list) == typeid(CmLayers) ? static_cast<CmNamedObjectCollection *>(list) : nullptr;
        const CmBaseObject *const known = table ? table->RecallFound(value) : nullptr;
        if (known && typeid(*known) == typeid(CmLayer)) {
            auto *const model = static_cast<CmLayer *>(const_cast<CmBaseObject *>(known));
            layer = std::shared_ptr<ICadModelLayer>(model->shared_from_this(), model);
        } else {
            const std::shared_ptr<ICadModelNamedObject> found = layers->GetByName(value);
            if (table && found)
                table->RememberFound(value, *found);
            layer = CmClassOrCast<CmLayer, ICadModelLayer>(found);
        }
    }
    SetLook(value, layer, layer.get(), look.Linetype, look.LinetypeDefinition);
}

double CmEntity::Get_LinetypeScale()
{
    return fLinetypeScale;
}

void CmEntity::Set_LinetypeScale(double value)
{
    fLinetypeScale = value;
}

bool CmEntity::Get_Visible()
{
    return fVisible;
}

void CmEntity::Set_Visible(bool value)
{
    fVisible = value;
}

int CmEntity::Get_EntityType()
{
    return cmeNone;
}

std::shared_ptr<ICadModelLayer> CmEntity::GetLayer()
{
    return fLook->Layer.lock();
}

bool CmEntity::Get_Selected()
{
    return fSelected;
}

void CmEntity::Set_Selected(bool value)
{
    fSelected = value;
}

// ----- copies -----

// Copy and CopyOwnedBy differ in the owner alone: one body, written out in each, so that
// neither pays a call and a cast more per copy.
#define CM_COPY_ENTITY_BODY(aOwnerAssignment)                                                      \
    const std::shared_ptr<CmEntity> copy = NewCopyTarget();                                        \
    if (!copy)                                                                                     \
        return nullptr;                                                                            \
    const std::shared_ptr<ICadModelEntity> self = SelfAsEntity();                                  \
    copy->CopyGeometryFromEntity(self);                                                            \
    copy->CopyPropertiesFromEntity(self);                                                          \
    copy->CopySpecificPropertiesFromEntity(self);                                                  \
    /* Set directly: the copy belongs to no collection, so nobody is told of it. */                \
    copy->fXDataString = fXDataString;                                                             \
    copy->fSelected = fSelected;                                                                   \
    aOwnerAssignment;                                                                              \
    return copy

std::shared_ptr<ICadModelEntity> CmEntity::Copy()
{
    CM_COPY_ENTITY_BODY(copy->fOwner = fOwner);
}

std::shared_ptr<ICadModelEntity> CmEntity::CopyOwnedBy(const std::shared_ptr<ICadModelInterface> &aOwner)
{
    CM_COPY_ENTITY_BODY(if (aOwner) copy->fOwner = aOwner);
}

#undef CM_COPY_ENTITY_BODY

bool CmEntity::StandInForCopy()
{
    // The classes whose NewCopyTarget answers: Copy gives nothing for any other.
    const std::type_info &type = typeid(*this);
    const bool known = type == typeid(CmEntity) || type == typeid(CmInsertionPointEntity) ||
                       type == typeid(CmSymbolEntity) || type == typeid(CmTextEntity) ||
                       type == typeid(CmPolylineEntity) || type == typeid(CmPolyarcEntity) ||
                       type == typeid(CmCircleEntity) || type == typeid(CmArcEntity) ||
                       type == typeid(CmEllipseEntity) || type == typeid(CmComplexEntity);
    if (!known || !DropWhatCopiesLack())
        return false;
    Set_Handle(QString());
    SetLook(fLook->LayerName, {}, nullptr, fLook->Linetype, nullptr);
    fVisible = true;
    GeometryChanged();
    return true;
}

void CmEntity::CopyPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> &entity)
{
    if (!entity)
        throw EInvalidCast();
    // An entity of this family is read directly: its properties are the fields its getters
    // answer (no class of it answers otherwise).
    if (CmEntity *const source = entity->QueryCmEntity()) {
        if (source == this)
            return;
        // The names only: the links to a layer and a pattern stay this entity's own.
        const TCmEntityLook &look = *fLook;
        SetLook(source->fLook->LayerName, look.Layer, look.LayerKey, source->fLook->Linetype, look.LinetypeDefinition);
        fColor = source->fColor;
        fLinetypeScale = source->fLinetypeScale;
        fLineweight = source->fLineweight;
        fDisplayColor = source->fDisplayColor;
        return;
    }
    const TCmEntityLook &look = *fLook;
    SetLook(entity->Get_LayerName(), look.Layer, look.LayerKey, entity->Get_Linetype(), look.LinetypeDefinition);
    fColor = entity->Get_Color();
    fLinetypeScale = entity->Get_LinetypeScale();
    fLineweight = entity->Get_Lineweight();
    fDisplayColor = SourceAs<CmEntity>(entity).fDisplayColor;
}

void CmEntity::CopySpecificPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> & /*aFrom*/) {}

void CmEntity::CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> & /*aFrom*/)
{
    GeometryChanged();
}

void CmEntity::Delete()
{
    const std::shared_ptr<ICadModelInterface> owner = Get_Owner();
    if (auto collection = std::dynamic_pointer_cast<ICadModelCollection>(owner))
        collection->DeleteObj(std::static_pointer_cast<ICadModelBaseObject>(shared_from_this()));
}

// ----- geometry left to the kinds -----

void CmEntity::Move(const TCadPoint3D &FromPoint, const TCadPoint3D &ToPoint)
{
    Move(TCadPoint3D{ToPoint.X - FromPoint.X, ToPoint.Y - FromPoint.Y, ToPoint.Z - FromPoint.Z});
}

void CmEntity::Rotate(const TCadPoint3D &, double)
{
    throw EAbstractError();
}

void CmEntity::ScaleEntity(const TCadPoint3D &, double)
{
    throw EAbstractError();
}

void CmEntity::Move(const TCadPoint3D &)
{
    throw EAbstractError();
}

bool CmEntity::GetClosestKeyPoint(const TCadPoint3D &, PCadPoint3D &)
{
    throw EAbstractError();
}

bool CmEntity::GetClosestPoint(const TCadPoint3D &, TCadPoint3D &)
{
    throw EAbstractError();
}

std::shared_ptr<ICadModelEntity> CmEntity::Offset(double)
{
    return nullptr;
}

// ----- box and hit tests -----

bool CmEntity::GetBoundingBox(TCadPoint3D &, TCadPoint3D &)
{
    return false;
}

bool CmEntity::GetBoundingBoxAndMaxSize(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint, double &MaxSize)
{
    const bool result = GetBoundingBox(MinPoint, MaxPoint);
    MaxSize = result ? std::max(MaxPoint.Y - MinPoint.Y, MaxPoint.X - MinPoint.X) : 0.0;
    return result;
}

bool CmEntity::IsBBCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    TCadPoint3D boxMin, boxMax;
    if (!GetBoundingBox(boxMin, boxMax))
        return false;
    return boxMax.X >= MinPoint.X && MaxPoint.X >= boxMin.X && boxMax.Y >= MinPoint.Y
           && MaxPoint.Y >= boxMin.Y;
}

bool CmEntity::IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    return IsBBCrossingRect(MinPoint, MaxPoint);
}

bool CmEntity::IsInsideRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    TCadPoint3D boxMin, boxMax;
    if (!GetBoundingBox(boxMin, boxMax))
        return false;
    return boxMin.X >= MinPoint.X && MaxPoint.X >= boxMax.X && boxMin.Y >= MinPoint.Y
           && MaxPoint.Y >= boxMax.Y;
}

bool CmEntity::IsInsidePolygon(const std::shared_ptr<IPointList> &Polygon)
{
    TCadPoint3D boxMin, boxMax;
    if (!GetBoundingBox(boxMin, boxMax))
        return false;
    auto corners = std::make_shared<TInterfacedPointList>();
    corners->AsTPointList()->WithBoundingBox(boxMin, boxMax);
    return TPointListTools::IsPointsInPolygon(Polygon, corners);
}

bool CmEntity::IsIntersectPolyline(const std::shared_ptr<IPointList> &Polyline, bool isPolylineClosed)
{
    TCadPoint3D boxMin, boxMax;
    if (!GetBoundingBox(boxMin, boxMax) || !Polyline)
        return false;
    auto outline = std::make_shared<TInterfacedPointList>();
    outline->AsTPointList()->WithBoundingBox(boxMin, boxMax);
    return Polyline->IsIntersectPolyline(outline, true, isPolylineClosed);
}
