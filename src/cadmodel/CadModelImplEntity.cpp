// The entity base: drawing properties with their lookups, copies, and the box-based defaults of
// the hit tests that the entity kinds inherit.
#include "CadModelImplEntity.h"

#include "CadModelImplCast.h"
#include "CadModelImplCurves.h"

#include "CadPropertyCodes.h"
#include "CadTypesTools.h"


namespace {

// The linetype code of a new entity, shared by all of them ("0" reads as CONTINUOUS).
const QString &DefaultLinetype()
{
    static const QString code = QStringLiteral("0");
    return code;
}

constexpr qint16 ColorByBlock = 0;
constexpr qint16 ColorByLayer = 256;

} // namespace

CmEntity::CmEntity() : fLinetype(DefaultLinetype()) {}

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
    return fLinetype;
}

void CmEntity::Set_Linetype(const QString &value)
{
    if (value == fLinetype)
        return;
    fLinetype = value;
    const std::shared_ptr<ICadModelDocument> document = Get_Document();
    if (!document)
        return;
    const std::shared_ptr<ICadModelLinetypes> linetypes = document->Get_Linetypes();
    if (!linetypes)
        return;
    std::shared_ptr<TLDf> definition;
    // A table of the model remembers the linetype found last: the entities of a drawing take
    // their few linetypes in long runs.
    CmCollection *const list = linetypes->QueryCmCollection();
    if (list && typeid(*list) == typeid(CmLinetypes)) {
        auto &table = static_cast<CmNamedObjectCollection &>(*list);
        if (const CmBaseObject *known = table.RecallFound(value); known && typeid(*known) == typeid(CmLinetype)) {
            const std::shared_ptr<TLDf> &pattern = static_cast<const CmLinetype *>(known)->SharedDefinition();
            // Most linetypes have no pattern: then nothing is counted.
            if (pattern.get() != fLinetypeDefinition.get() || pattern.owner_before(fLinetypeDefinition)
                || fLinetypeDefinition.owner_before(pattern))
                fLinetypeDefinition = pattern;
            return;
        }
        if (const std::shared_ptr<ICadModelNamedObject> found = table.GetByName(value)) {
            table.RememberFound(value, *found);
            if (SharedLinetypeDefinitionOf(found, definition))
                fLinetypeDefinition = std::move(definition);
            return;
        }
    }
    if (SharedLinetypeDefinitionOf(linetypes->GetOrCreate(value), definition))
        fLinetypeDefinition = std::move(definition);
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
    return fLinetypeDefinition.get();
}

QString CmEntity::Get_LayerName()
{
    return fLayerName;
}

void CmEntity::Set_LayerName(const QString &value)
{
    if (value == fLayerName)
        return;
    fLayerName = value;
    const std::shared_ptr<ICadModelDocument> document = Get_Document();
    if (!document)
        return;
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
    fLayer = layer;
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
    return fLayer.lock();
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
    fLayer.reset();
    fLinetypeDefinition.reset();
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
        fLayerName = source->fLayerName;
        fColor = source->fColor;
        fLinetype = source->fLinetype;
        fLinetypeScale = source->fLinetypeScale;
        fLineweight = source->fLineweight;
        fDisplayColor = source->fDisplayColor;
        return;
    }
    fLayerName = entity->Get_LayerName();
    fColor = entity->Get_Color();
    fLinetype = entity->Get_Linetype();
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
