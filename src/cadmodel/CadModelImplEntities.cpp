// Entity lists: entity collections with their passes and enumeration order, the creating
// entity list, blocks and selection sets.
#include "CadModelImpl.h"

#include <utility>

// ---------------------------------------------------------------------------------------------
// Entity passes
// ---------------------------------------------------------------------------------------------

CmEntityCollectionEnumerator::CmEntityCollectionEnumerator(std::shared_ptr<CmEntitiesCollection> aCollection)
    : fCollection(std::move(aCollection))
{
}

// The count is read again at every step, so the pass takes notice of entities added or removed
// while it runs.
bool CmEntityCollectionEnumerator::MoveNext()
{
    return fPass.Advance(fCollection->Get_Count());
}

std::shared_ptr<ICadModelEntity> CmEntityCollectionEnumerator::GetCurrent()
{
    return fCollection->Item(fPass.Index);
}

// The start position is computed from the member, as the parameter has already been moved from.
// This needs fCollection to be declared before fEnumerator in the class. An empty list starts at
// -1.
CmEntityCollectionReverseEnumerator::CmEntityCollectionReverseEnumerator(
    std::shared_ptr<CmEntitiesCollection> aCollection)
    : fCollection(std::move(aCollection)), fEnumerator(fCollection->Get_Count() - 1)
{
}

// The first call only checks the start position, and later calls step down. A list of three gives
// positions 2, 1 and 0 and then false.
bool CmEntityCollectionReverseEnumerator::MoveNext()
{
    if (fStart) {
        fStart = false;
        // The pass starts at the last item of the moment it was made; it has a first item only
        // when that position still exists.
        return fEnumerator >= 0 && fEnumerator < fCollection->Get_Count();
    }
    // Taking the current entity out of the list shifts only those above it, so the lower positions
    // still to come hold the same entities. At position 0 the index stays where it is and the pass
    // ends.
    if (fEnumerator - 1 >= 0) {
        --fEnumerator;
        return true;
    }
    return false;
}

std::shared_ptr<ICadModelEntity> CmEntityCollectionReverseEnumerator::GetCurrent()
{
    return fCollection->Item(fEnumerator);
}

// The collection is kept as a weak reference: the list holds this object as its custom source, and
// a strong reference back would keep both alive for good.
CmEntityCollectionReverseEnumerable::CmEntityCollectionReverseEnumerable(
    const std::shared_ptr<CmEntitiesCollection> &aCollection)
    : fCollection(aCollection)
{
}

std::shared_ptr<ICadModelEntitiesEnumerator> CmEntityCollectionReverseEnumerable::GetEnumerator()
{
    std::shared_ptr<CmEntitiesCollection> collection = fCollection.lock();
    // When the list is already gone, an empty one takes its place, so the caller gets a pass
    // without entities and not a null pointer.
    if (!collection)
        collection = std::make_shared<CmEntitiesCollection>();
    return std::make_shared<CmEntityCollectionReverseEnumerator>(std::move(collection));
}

// ---------------------------------------------------------------------------------------------
// CmEntitiesCollection
// ---------------------------------------------------------------------------------------------

CmEntitiesCollection::CmEntitiesCollection() = default;
CmEntitiesCollection::~CmEntitiesCollection() = default;

std::shared_ptr<ICadModelBaseObject> CmEntitiesCollection::CreateEmpty()
{
    return std::make_shared<CmEntitiesCollection>();
}

// Walks the list through GetEnumerator, so a custom source decides which entities the methods
// below see and in what order. The visitor returns false to end the pass early. Null entries are
// skipped, so visitors may dereference the entity without a test, and the local shared pointer
// keeps it alive during the visit.
template<typename TVisit>
void CmEntitiesCollection::VisitEntities(TVisit &&aVisit)
{
    const std::shared_ptr<ICadModelEntitiesEnumerator> pass = GetEnumerator();
    if (!pass)
        return;
    while (pass->MoveNext()) {
        const std::shared_ptr<ICadModelEntity> entity = pass->GetCurrent();
        if (entity && !aVisit(entity))
            return;
    }
}

namespace {

// An entity needs both its own visible flag and a layer that is on; one without a layer depends on
// its flag alone.
bool IsShown(ICadModelEntity &aEntity)
{
    if (!aEntity.Get_Visible())
        return false;
    const std::shared_ptr<ICadModelLayer> layer = aEntity.GetLayer();
    return !layer || layer->Get_LayerOn();
}

/// An entity of no kind (an object read without usable geometry) stands in a list for its
/// properties, handle and xdata string only: passes that need geometry go by it.
bool HasGeometry(ICadModelEntity &aEntity)
{
    // The result is null for an entity that is not a CmEntity, and such an entity counts as having
    // geometry.
    const auto *model = dynamic_cast<const CmEntity *>(aEntity.QueryCmObject());
    return !model || model->HasGeometry();
}

void Widen(TCadPoint3D &aMin, TCadPoint3D &aMax, const TCadPoint3D &aPoint)
{
    aMin.X = std::min(aMin.X, aPoint.X);
    aMin.Y = std::min(aMin.Y, aPoint.Y);
    aMin.Z = std::min(aMin.Z, aPoint.Z);
    aMax.X = std::max(aMax.X, aPoint.X);
    aMax.Y = std::max(aMax.Y, aPoint.Y);
    aMax.Z = std::max(aMax.Z, aPoint.Z);
}

} // namespace

std::shared_ptr<ICadModelEntity> CmEntitiesCollection::Item(int Index)
{
    return EntityAt(Index);
}

// The two output points are written only when at least one entity has a box, so after a false
// result they still hold the caller's values.
bool CmEntitiesCollection::GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint)
{
    bool found = false;
    TCadPoint3D lo, hi;
    VisitEntities([&](const std::shared_ptr<ICadModelEntity> &entity) {
        TCadPoint3D boxMin, boxMax;
        if (entity->GetBoundingBox(boxMin, boxMax)) {
            if (!found) {
                // Starting from the first box keeps the initial values of lo and hi out of the
                // result. Boxes (2,2)-(4,4) and (6,1)-(7,3) together give (2,1)-(7,4).
                lo = hi = boxMin;
                found = true;
            }
            Widen(lo, hi, boxMin);
            Widen(lo, hi, boxMax);
        }
        return true;
    });
    if (found) {
        MinPoint = lo;
        MaxPoint = hi;
    }
    return found;
}

// Tests the common box of the whole list and not each entity. Z is ignored, a box that touches the
// border counts as inside, and a list without any box is not inside. MinPoint has to be the lower
// corner.
bool CmEntitiesCollection::IsInsideRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    TCadPoint3D boxMin, boxMax;
    if (!GetBoundingBox(boxMin, boxMax))
        return false;
    return boxMin.X >= MinPoint.X && boxMin.Y >= MinPoint.Y && boxMax.X <= MaxPoint.X
           && boxMax.Y <= MaxPoint.Y;
}

// Asks entity by entity and stops at the first one that crosses. The common box would not do here,
// since it can cross the rectangle where no entity does.
bool CmEntitiesCollection::IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    bool crossing = false;
    VisitEntities([&](const std::shared_ptr<ICadModelEntity> &entity) {
        crossing = entity->IsCrossingRect(MinPoint, MaxPoint);
        return !crossing;
    });
    return crossing;
}

// Distances are measured in the XY plane. ResultPoint is written only on success, and it receives
// the pointer the entity handed out, not a copy of the point.
bool CmEntitiesCollection::GetClosestKeyPoint(const TCadPoint3D &RefPoint, bool CheckVisibility,
                                              PCadPoint3D &ResultPoint)
{
    PCadPoint3D best = nullptr;
    double bestDistance = 0.0;
    VisitEntities([&](const std::shared_ptr<ICadModelEntity> &entity) {
        if (!HasGeometry(*entity) || (CheckVisibility && !IsShown(*entity)))
            return true;
        PCadPoint3D keyPoint = nullptr;
        if (!entity->GetClosestKeyPoint(RefPoint, keyPoint) || !keyPoint)
            return true;
        const double distance = RefPoint.Distance2D(*keyPoint);
        // Strictly nearer only: of equally near points the one visited first stays.
        if (!best || distance < bestDistance) {
            best = keyPoint;
            bestDistance = distance;
        }
        return true;
    });
    if (best)
        ResultPoint = best;
    return best != nullptr;
}

bool CmEntitiesCollection::GetClosestEntity(const TCadPoint3D &RefPoint, bool CheckVisibility,
                                            std::shared_ptr<ICadModelEntity> &ResultEntity)
{
    // Cleared first because it also serves as the "nothing found yet" mark during the pass. A
    // caller's earlier entity is therefore lost even when the result is false.
    ResultEntity.reset();
    double bestDistance = 0.0;
    VisitEntities([&](const std::shared_ptr<ICadModelEntity> &entity) {
        if (!HasGeometry(*entity) || (CheckVisibility && !IsShown(*entity)))
            return true;
        TCadPoint3D nearest;
        if (!entity->GetClosestPoint(RefPoint, nearest))
            return true;
        const double distance = RefPoint.Distance2D(nearest);
        // Of equally near entities the one visited first stays, so reversing the enumeration order
        // can change which entity is found.
        if (!ResultEntity || distance < bestDistance) {
            ResultEntity = entity;
            bestDistance = distance;
        }
        return true;
    });
    return ResultEntity != nullptr;
}

void CmEntitiesCollection::SelectAll()
{
    // There is no geometry test here, so entities without geometry are selected and deselected
    // like the others.
    VisitEntities([](const std::shared_ptr<ICadModelEntity> &entity) {
        entity->Set_Selected(true);
        return true;
    });
}

void CmEntitiesCollection::DeselectAll()
{
    VisitEntities([](const std::shared_ptr<ICadModelEntity> &entity) {
        entity->Set_Selected(false);
        return true;
    });
}

void CmEntitiesCollection::Move(const TCadPoint3D &Vector)
{
    VisitEntities([&](const std::shared_ptr<ICadModelEntity> &entity) {
        // An entity without geometry has nothing to transform and stays in the list unchanged.
        // Rotate and Scale pass over it in the same way.
        if (HasGeometry(*entity))
            entity->Move(Vector);
        return true;
    });
}

void CmEntitiesCollection::Rotate(const TCadPoint3D &BasePoint, double RotationAngle)
{
    VisitEntities([&](const std::shared_ptr<ICadModelEntity> &entity) {
        if (HasGeometry(*entity))
            entity->Rotate(BasePoint, RotationAngle);
        return true;
    });
}

void CmEntitiesCollection::Scale(const TCadPoint3D &BasePoint, double ScaleFactor)
{
    VisitEntities([&](const std::shared_ptr<ICadModelEntity> &entity) {
        if (HasGeometry(*entity))
            entity->ScaleEntity(BasePoint, ScaleFactor);
        return true;
    });
}

// A custom source is asked anew for each pass and may return null, which VisitEntities treats as
// an empty pass. The default pass holds a shared pointer to the list, so the list outlives it;
// this requires the list itself to be owned by a shared pointer.
std::shared_ptr<ICadModelEntitiesEnumerator> CmEntitiesCollection::GetEnumerator()
{
    if (fCustomEnumerable)
        return fCustomEnumerable->GetEnumerator();
    return std::make_shared<CmEntityCollectionEnumerator>(
        std::static_pointer_cast<CmEntitiesCollection>(shared_from_this()));
}

void CmEntitiesCollection::SetCustomEnumerator(const std::shared_ptr<ICadModelEntitiesEnumerable> &aEnumerable)
{
    // The list as its own source would hold itself and ask itself for passes without end:
    // that is the default order.
    if (aEnumerable && static_cast<ICadModelInterface *>(aEnumerable.get()) == static_cast<ICadModelInterface *>(this)) {
        fCustomEnumerable.reset();
        return;
    }
    fCustomEnumerable = aEnumerable;
}

void CmEntitiesCollection::SetDefaultEnumerator()
{
    SetCustomEnumerator(nullptr);
}

// The reverse source does not lead back into GetEnumerator: its enumerator reads the list through
// Get_Count and Item, so the two cannot call each other without end.
void CmEntitiesCollection::SetDefaultReverseEnumerator()
{
    SetCustomEnumerator(std::make_shared<CmEntityCollectionReverseEnumerable>(
        std::static_pointer_cast<CmEntitiesCollection>(shared_from_this())));
}

// Puts the current source on a stack and leaves it in force. A caller can save, set another order,
// run its pass and restore, and such pairs may be nested. A null entry is normal and stands for
// the default order.
void CmEntitiesCollection::SaveCustomEnumerable()
{
    if (!fCustomEnumerableStack)
        fCustomEnumerableStack = std::make_unique<std::vector<std::shared_ptr<ICadModelEntitiesEnumerable>>>();
    fCustomEnumerableStack->push_back(fCustomEnumerable);
}

void CmEntitiesCollection::RestoreCustomEnumerable()
{
    // The stack exists only after a first save. Until then a restore does nothing, while one
    // restore too many after a save finds the stack empty and throws.
    if (!fCustomEnumerableStack)
        return;
    if (fCustomEnumerableStack->empty())
        throw EListError(QStringLiteral("Unbalanced stack or queue operation"));
    // Assigned directly, without SetCustomEnumerator: the saved value was itself the current
    // source once and needs no second check.
    fCustomEnumerable = std::move(fCustomEnumerableStack->back());
    fCustomEnumerableStack->pop_back();
}

// The method ends the pass by putting an entity into its second argument, and that entity becomes
// the result. Null means that the pass reached its end, or that no method was given.
std::shared_ptr<ICadModelEntity> CmEntitiesCollection::ForEach(const TEntitiesCollectionForEachMethod &aMethod)
{
    std::shared_ptr<ICadModelEntity> result;
    if (!aMethod)
        return result;
    VisitEntities([&](const std::shared_ptr<ICadModelEntity> &entity) {
        result.reset();
        aMethod(entity, result);
        return !result;
    });
    return result;
}

// ---------------------------------------------------------------------------------------------
// CmEntities, CmBlock
// ---------------------------------------------------------------------------------------------

std::shared_ptr<ICadModelBaseObject> CmEntities::CreateEmpty()
{
    return std::make_shared<CmEntities>();
}

std::shared_ptr<ICadModelEntitiesEnumerator> CmEntities::GetEnumerator()
{
    // The base class is named because an unqualified call would come back to this override and
    // never end.
    return CmEntitiesCollection::GetEnumerator();
}

std::shared_ptr<ICadModelBaseObject> CmBlock::CreateEmpty()
{
    return std::make_shared<CmBlock>();
}

QString CmBlock::Get_Name()
{
    return fName;
}

void CmBlock::Set_Name(const QString &value)
{
    // Setting the same name again sends no notice. The comparison is case-sensitive, so going from
    // "a" to "A" is a change.
    if (value == fName)
        return;
    // The new name is in place before NameChanged runs, so whoever is told reads the new name from
    // Get_Name and receives the old one as the argument.
    const QString oldName = std::exchange(fName, value);
    NameChanged(oldName);
}

// ---------------------------------------------------------------------------------------------
// CmSelectionSet
// ---------------------------------------------------------------------------------------------

std::shared_ptr<ICadModelBaseObject> CmSelectionSet::CreateEmpty()
{
    return std::make_shared<CmSelectionSet>();
}

// The caller's ownership flag is ignored and false is passed on: a selection set refers to
// entities that belong elsewhere and must not become their owner. AddObjects below keeps the same
// rule.
void CmSelectionSet::AddObj(const std::shared_ptr<ICadModelBaseObject> &obj, bool /*OwnObject*/)
{
    CmCollection::AddObj(obj, false);
}

void CmSelectionSet::AddObjects(const std::shared_ptr<ICadModelCollection> &objects, bool /*OwnObjects*/)
{
    CmCollection::AddObjects(objects, false);
}

// Shared pass behind every selection mode. It adds to what the set already holds and clears
// nothing, so a caller who wants a fresh selection has to empty the set first. A set without a
// document or model space stays as it is. The model space's own enumerator is used, so a custom
// order there decides the order in which entities are added.
template<typename TTest>
void CmSelectionSet::SelectFromModelSpace(bool aCheckVisibility, bool includeLinear,
                                          bool includeTexts, bool includeSymbols, TTest &&aTest)
{
    const std::shared_ptr<ICadModelDocument> document = Get_Document();
    if (!document)
        return;
    const std::shared_ptr<ICadModelEntities> modelSpace = document->Get_ModelSpace();
    if (!modelSpace)
        return;
    // With all three kinds let in, the entity type does not matter and is not asked for.
    const bool everyKind = includeLinear && includeTexts && includeSymbols;
    const std::shared_ptr<ICadModelEntitiesEnumerator> pass = modelSpace->GetEnumerator();
    if (!pass)
        return;
    while (pass->MoveNext()) {
        const std::shared_ptr<ICadModelEntity> entity = pass->GetCurrent();
        if (!entity)
            continue;
        if (aCheckVisibility && !IsShown(*entity))
            continue;
        if (!everyKind) {
            const int kind = entity->Get_EntityType();
            // Whatever is neither a symbol nor a text counts as linear. With only includeTexts
            // set, a cmeText entity passes, while a cmeSymbol and all other types are dropped.
            const bool admitted = kind == cmeSymbol ? includeSymbols
                                  : kind == cmeText ? includeTexts
                                                    : includeLinear;
            if (!admitted)
                continue;
        }
        if (aTest(*entity))
            AddObjDirect(entity);
    }
}

void CmSelectionSet::Select(int Mode, const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint)
{
    // Lets in all three kinds, as does the short form of SelectByPolygon.
    Select(Mode, MinPoint, MaxPoint, true, true, true);
}

void CmSelectionSet::SelectByPolygon(int Mode, const std::shared_ptr<IPointList> &PointList)
{
    SelectByPolygon(Mode, PointList, true, true, true);
}

void CmSelectionSet::Select(int Mode, const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint,
                            bool includeLinear, bool includeTexts, bool includeSymbols)
{
    if (!Get_Owner())
        return;
    switch (Mode) {
    // Takes entities that are shown and pass their own inside test; crossing the border is not
    // enough.
    case cmsmWindow:
        SelectFromModelSpace(true, includeLinear, includeTexts, includeSymbols,
                             [&](ICadModelEntity &e) { return e.IsInsideRect(MinPoint, MaxPoint); });
        break;
    case cmsmCrossing:
        SelectFromModelSpace(true, includeLinear, includeTexts, includeSymbols,
                             [&](ICadModelEntity &e) {
                                 // The two tests are joined so that an entity lying wholly inside
                                 // the rectangle is taken even if its crossing test, asked alone,
                                 // says no.
                                 return e.IsCrossingRect(MinPoint, MaxPoint)
                                        || e.IsInsideRect(MinPoint, MaxPoint);
                             });
        break;
    // The corner points are not used and visibility is not checked, so hidden entities and those
    // on layers that are off are selected too. The three kind flags still apply.
    case cmsmAll:
        SelectFromModelSpace(false, includeLinear, includeTexts, includeSymbols,
                             [](ICadModelEntity &) { return true; });
        break;
    // Other modes, the polygon ones included, select nothing here and raise no error.
    default:
        break;
    }
}

void CmSelectionSet::SelectByPolygon(int Mode, const std::shared_ptr<IPointList> &PointList,
                                     bool includeLinear, bool includeTexts, bool includeSymbols)
{
    // Without a polygon there is nothing to select by (the entities' tests would read nothing).
    if (!PointList)
        return;
    switch (Mode) {
    // Meeting the line is what counts. An entity that lies inside the points without meeting the
    // line is left out, unlike with cmsmCrossingPolygon.
    case cmsmFence:
        SelectFromModelSpace(true, includeLinear, includeTexts, includeSymbols,
                             [&](ICadModelEntity &e) { return e.IsIntersectPolyline(PointList, true); });
        break;
    case cmsmWindowPolygon:
        SelectFromModelSpace(true, includeLinear, includeTexts, includeSymbols,
                             [&](ICadModelEntity &e) { return e.IsInsidePolygon(PointList); });
        break;
    case cmsmCrossingPolygon:
        SelectFromModelSpace(true, includeLinear, includeTexts, includeSymbols,
                             [&](ICadModelEntity &e) {
                                 // As with the crossing rectangle, the inside test adds the
                                 // entities that lie within the polygon and do not meet its
                                 // border.
                                 return e.IsIntersectPolyline(PointList, true)
                                        || e.IsInsidePolygon(PointList);
                             });
        break;
    default:
        break;
    }
}

void CmSelectionSet::Delete()
{
    const std::shared_ptr<ICadModelDocument> document = Get_Document();
    if (!document)
        return;
    // The document's table removes the set, so a set without a document is left alone. The
    // temporary shared pointer keeps this object alive until DeleteObj returns, even if the table
    // held the last other reference. Nothing may use the object after this call, since it can be
    // destroyed as soon as that pointer goes.
    if (const std::shared_ptr<ICadModelSelectionSets> sets = document->Get_SelectionSets())
        sets->DeleteObj(std::static_pointer_cast<ICadModelBaseObject>(shared_from_this()));
}
