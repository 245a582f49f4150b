// Polylines added to an entity list in a row (see CadModelImplBatch.h).
#include "CadModelImplBatch.h"

#include "CadModelImplArena_p.h"

TCmEntityBatch::TMakingThread::TMakingThread() noexcept
    : fEntities(cmimpl::EntityArena()), fPoints(PointListBlockArena())
{
}

TCmEntityBatch::TMakingThread::~TMakingThread() = default;

TCmEntityBatch::TCmEntityBatch(const std::shared_ptr<ICadModelEntities> &aList, size_t aRoom)
    : fList(aList), fRoom(aRoom)
{
    if (!fList)
        return;
    CmCollection *const collection = fList->QueryCmCollection();
    // Only the model's plain entity lists take entities straight: a selection set lists without
    // owning, and a list with OnAddObject hears of each entity before it is listed.
    if (!collection || !dynamic_cast<CmEntities *>(collection) || dynamic_cast<CmSelectionSet *>(collection) ||
        collection->OnAddObject())
        return;
    fCollection = collection;
    fListAsOwner = std::static_pointer_cast<ICadModelInterface>(fList);
    fDocument = fList->Get_Document();
}

TCmEntityBatch::~TCmEntityBatch()
{
    try {
        Done();
    } catch (...) {
        // The entities are listed already; only the list's index is left to be rebuilt at the
        // next lookup, which a failed notice marks it for.
    }
}

template<typename TEntity>
void TCmEntityBatch::List(std::shared_ptr<TEntity> aEntity)
{
    if (!fAppender) {
        fAppender.emplace(*fCollection, fRoom);
        fRoom = 0;
    }
    TEntity *const entity = aEntity.get();
    entity->Set_Owner(fListAsOwner);
    // The one reference is handed on, not copied: no count changes per entity. The properties
    // are given before the entity is listed; nobody sees it in between.
    std::shared_ptr<ICadModelEntity> asEntity(std::move(aEntity), static_cast<ICadModelEntity *>(entity));
    if (fDocument)
        fDocument->ApplyActivePropsToEntity(asEntity);
    fAppender->Add(std::shared_ptr<ICadModelBaseObject>(std::move(asEntity), static_cast<ICadModelBaseObject *>(entity)));
}

ICadModelPolylineEntity &TCmEntityBatch::Add3DPoly(const TCadPoint3DArray &aVertices, bool aClosed, quint8 aPolyType)
{
    if (!fCollection) {
        const std::shared_ptr<ICadModelPolylineEntity> polyline = fList->Add3DPoly(aVertices);
        polyline->Set_Closed(aClosed);
        polyline->Set_PolyType(aPolyType);
        return *polyline; // the list holds it
    }
    auto polyline = Make3DPoly(aVertices, aClosed, aPolyType);
    CmPolylineEntity &result = *polyline;
    List(std::move(polyline));
    return result;
}

std::shared_ptr<CmPolylineEntity> TCmEntityBatch::Make3DPoly(const TCadPoint3DArray &aVertices, bool aClosed,
                                                             quint8 aPolyType) const
{
    auto polyline = cmimpl::MakeArenaShared<CmPolylineEntity>();
    polyline->CoordinatesPointList().AddPointList(aVertices);
    // The class's own setters, called without the interface's dispatch.
    polyline->CmVertexListEntity::Set_Closed(aClosed);
    polyline->CmPolylineEntity::Set_PolyType(aPolyType);
    return polyline;
}

void TCmEntityBatch::ListMade(std::shared_ptr<CmPolylineEntity> aPolyline)
{
    List(std::move(aPolyline));
}

ICadModelPolyarcEntity &TCmEntityBatch::AddPolyline(const TCadPoint3DArray &aVertices, bool aClosed)
{
    if (!fCollection) {
        const std::shared_ptr<ICadModelPolyarcEntity> polyline = fList->AddPolyline(aVertices);
        if (aClosed)
            polyline->Set_Closed(true);
        return *polyline;
    }
    auto polyline = cmimpl::MakeArenaShared<CmPolyarcEntity>();
    for (const TCadPoint3D &vertex : aVertices)
        polyline->CmPolyarcEntity::AppendVertex(vertex.X, vertex.Y, vertex.Z);
    if (aClosed)
        polyline->CmPolyarcEntity::Set_Closed(true);
    CmPolyarcEntity &result = *polyline;
    List(std::move(polyline));
    return result;
}

void TCmEntityBatch::Done()
{
    if (!fAppender)
        return;
    try {
        fAppender->Done();
    } catch (...) {
        fAppender.reset();
        throw;
    }
    fAppender.reset();
}
