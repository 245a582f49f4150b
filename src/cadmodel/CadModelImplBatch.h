// Many polylines added to one entity list in a row: for readers that make hundreds of thousands
// of entities of one kind (the triangles of a terrain surface, the lines of a contour map). Each
// entity is made straight from the entity arena, with its vertices and flags set on the class,
// listed without a round trip through the interfaces, and the list hears of them all at once.
#pragma once

#include "BlockArenaRun.h"
#include "CadModelImpl.h"

#include <memory>
#include <optional>

class CmPolylineEntity;

/// \brief Adds polylines to an entity list (model space, a block) one after another, with the
/// same result as the list's own Add3DPoly / AddPolyline followed by Set_Closed (and
/// Set_PolyType): the same class, vertices, active properties of the list's document, order
/// and owner.
///
/// The list makes room for aRoom entities at once. Entities added are listed at once, but the
/// list's handle index and whoever listens above it hear of them at Done (or when the batch
/// ends, also by an exception: what was added stays). A list that hears of each object as it
/// comes (OnAddObject), a selection set, and a list of another implementation take each entity
/// through their own creators at once instead.
class TCmEntityBatch
{
public:
    /// \brief Held by each thread that calls Make3DPoly beside other such threads, for as long as
    /// it makes polylines: their memory comes in runs taken for the thread alone instead of block
    /// by block through the arenas' one lock.
    class TMakingThread
    {
    public:
        TMakingThread() noexcept;
        ~TMakingThread();
        TMakingThread(const TMakingThread &) = delete;
        TMakingThread &operator=(const TMakingThread &) = delete;

    private:
        TBlockArenaRun fEntities;
        TBlockArenaRun fPoints; // started second, ends first
    };

    TCmEntityBatch(const std::shared_ptr<ICadModelEntities> &aList, size_t aRoom);
    ~TCmEntityBatch();
    TCmEntityBatch(const TCmEntityBatch &) = delete;
    TCmEntityBatch &operator=(const TCmEntityBatch &) = delete;

    /// \brief As Add3DPoly(aVertices), Set_Closed(aClosed), Set_PolyType(aPolyType). The entity
    /// stays valid while the list holds it.
    ICadModelPolylineEntity &Add3DPoly(const TCadPoint3DArray &aVertices, bool aClosed, quint8 aPolyType);
    /// \brief The polyline Add3DPoly adds, made but not listed yet, for a list that takes
    /// entities straight (ListsStraight). It touches nothing but the model's memory arenas, so
    /// that several threads may make polylines at once while one of them lists them in order.
    std::shared_ptr<CmPolylineEntity> Make3DPoly(const TCadPoint3DArray &aVertices, bool aClosed, quint8 aPolyType) const;
    /// \brief Lists a polyline of Make3DPoly as Add3DPoly does (owner, active properties, place
    /// at the end of the list); one thread at a time.
    void ListMade(std::shared_ptr<CmPolylineEntity> aPolyline);
    /// \brief As AddPolyline(aVertices), then Set_Closed(true) when aClosed.
    ICadModelPolyarcEntity &AddPolyline(const TCadPoint3DArray &aVertices, bool aClosed);
    /// \brief Tells the list of the entities added so far; later ones are told of at the next Done.
    void Done();
    /// \brief True when the entities go straight into the list: then nothing but the list's own
    /// bookkeeping and its document's ApplyActivePropsToEntity runs for each, and no listener hears
    /// of one before Done.
    bool ListsStraight() const noexcept { return fCollection != nullptr; }

private:
    template<typename TEntity>
    void List(std::shared_ptr<TEntity> aEntity);

    std::shared_ptr<ICadModelEntities> fList;
    std::shared_ptr<ICadModelInterface> fListAsOwner;
    std::shared_ptr<ICadModelDocument> fDocument;
    CmCollection *fCollection = nullptr; // null: the list's own creators are used
    size_t fRoom = 0;
    std::optional<CmCollection::TOwnedAppender> fAppender;
};
