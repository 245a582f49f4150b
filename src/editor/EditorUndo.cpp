#include "EditorUndo.h"

#include <stdexcept>
#include <unordered_set>

namespace {

/// The entry is about this very entity object (not one that took its address later).
bool SameEntity(const TUndoEntry &aEntry, const std::shared_ptr<ICadModelEntity> &aEntity)
{
    return aEntity && !aEntry.EntityRef.owner_before(aEntity) && !aEntity.owner_before(aEntry.EntityRef);
}

bool SameEntity(const TUndoEntry &a, const TUndoEntry &b)
{
    return !a.EntityRef.owner_before(b.EntityRef) && !b.EntityRef.owner_before(a.EntityRef);
}

} // namespace

TUndoHistory::TUndoHistory(IUndoHistoryOwner &aOwner) : fOwner(aOwner)
{
}

TUndoHistory::~TUndoHistory() = default;

TUndoHistory::TKey TUndoHistory::KeyOf(const std::shared_ptr<ICadModelEntity> &e)
{
    return e ? e->GetObject() : nullptr;
}

const TUndoEntry &TUndoHistory::Entry(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("undo entry index");
    const size_t i = size_t(Index);
    return i < fInitial.size() ? fInitial[i] : fChanges[i - fInitial.size()];
}

TUndoEntry &TUndoHistory::At(int Index)
{
    return const_cast<TUndoEntry &>(std::as_const(*this).Entry(Index));
}

void TUndoHistory::Notify()
{
    fOwner.UndoStateChanged(CanUndo(), CanRedo());
}

bool TUndoHistory::CanUndo() const
{
    return UndoMax != -1 && fUndoIndex >= InitialDrwLstCount() && fUndoIndex >= 0;
}

bool TUndoHistory::CanRedo() const
{
    return UndoMax != -1 && fUndoIndex + 1 < Count();
}

void TUndoHistory::Reset()
{
    fPendingChange.clear();
    fBase.clear();
    fChangeCount.clear();
    fChanges.clear();
    fInitial.clear();
    fUndoIndex = fUndoIndexForSavedDrawing = -1;
    Notify();
}

void TUndoHistory::RecordInitialEntities(const std::shared_ptr<ICadModelEntitiesCollection> &ModelSpace)
{
    Reset();
    if (ModelSpace) {
        const int n = ModelSpace->Get_Count();
        fBase.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const std::shared_ptr<ICadModelEntity> e = ModelSpace->Item(i);
            if (!e)
                continue;
            TUndoEntry &entry = fInitial.emplace_back();
            entry.EntityRef = e;
            entry.Key = KeyOf(e);
            entry.mode = umInitial;
            // The copy is taken before the entity's first change.
            entry.StatePending = true;
            fBase[KeyOf(e)] = &entry;
        }
    }
    fUndoIndex = fUndoIndexForSavedDrawing = InitialDrwLstCount() - 1;
    Notify();
}

void TUndoHistory::TakeState(TUndoEntry &aEntry, const std::shared_ptr<ICadModelEntity> &aLive)
{
    aEntry.EntityCopy = aLive->Copy();
    if (aEntry.EntityCopy)
        aEntry.EntityCopy->Set_Selected(false);
    aEntry.StatePending = false;
}

void TUndoHistory::ForgetPending(TUndoEntry &aEntry, TKey aKey)
{
    if (!aEntry.StatePending)
        return;
    aEntry.StatePending = false;
    const auto it = fPendingChange.find(aKey);
    if (it != fPendingChange.end() && it->second == &aEntry)
        fPendingChange.erase(it);
}

void TUndoHistory::SetPending(TUndoEntry &aEntry, const std::shared_ptr<ICadModelEntity> &aLive)
{
    // Whatever else still owes this entity's state gets it now, before the new entry takes over.
    BeforeEntityChange(aLive);
    aEntry.EntityCopy.reset();
    aEntry.StatePending = true;
    fPendingChange[KeyOf(aLive)] = &aEntry;
}

void TUndoHistory::BeforeEntityChange(const std::shared_ptr<ICadModelEntity> &Drw)
{
    const TKey key = KeyOf(Drw);
    if (!key)
        return;
    if (const auto it = fBase.find(key); it != fBase.end() && it->second->StatePending
                                          && SameEntity(*it->second, Drw))
        TakeState(*it->second, Drw);
    if (const auto it = fPendingChange.find(key); it != fPendingChange.end()) {
        TUndoEntry *entry = it->second;
        fPendingChange.erase(it);
        if (SameEntity(*entry, Drw))
            TakeState(*entry, Drw);
        else
            entry->StatePending = false;
    }
}

void TUndoHistory::RemoveChangeCount(const TUndoEntry &aEntry)
{
    if (const auto it = fChangeCount.find(aEntry.Key); it != fChangeCount.end() && --it->second <= 0)
        fChangeCount.erase(it);
}

void TUndoHistory::DropRedoTail()
{
    while (Count() > fUndoIndex + 1 && !fChanges.empty()) {
        TUndoEntry &last = fChanges.back();
        ForgetPending(last, last.Key);
        RemoveChangeCount(last);
        fChanges.pop_back();
    }
}

void TUndoHistory::TrimOldest()
{
    // The oldest change leaves the list; initial entries always stay. When later entries of the
    // same entity remain, its state is kept as the entity's base (the earliest state undo can
    // reach), so that undoing those entries still finds it.
    TUndoEntry &oldest = fChanges.front();
    const int index = InitialDrwLstCount();
    const TKey key = oldest.Key;
    const std::shared_ptr<ICadModelEntity> e = oldest.EntityRef.lock();
    RemoveChangeCount(oldest);
    const bool pending = oldest.StatePending;
    ForgetPending(oldest, key);
    bool shifts = true;
    if (e && oldest.mode != umDeleted && fChangeCount.count(key) > 0) {
        const auto base = fBase.find(key);
        if (base == fBase.end() || !SameEntity(*base->second, e)) {
            // Becomes the entity's initial entry where it stands: no position moves.
            TUndoEntry &moved = fInitial.emplace_back(std::move(oldest));
            moved.mode = umInitial;
            moved.StatePending = pending;
            fBase[key] = &moved;
            shifts = false;
        } else {
            base->second->EntityCopy = std::move(oldest.EntityCopy);
            base->second->StatePending = pending;
        }
    }
    fChanges.pop_front();
    if (shifts)
        --fUndoIndex;
    // Positions after the entry move down with it; a save made before the entry cannot be
    // reached any more.
    if (fUndoIndexForSavedDrawing < index)
        fUndoIndexForSavedDrawing = UnreachableSavedState;
    else if (shifts)
        --fUndoIndexForSavedDrawing;
}

TUndoEntry &TUndoHistory::AppendChange()
{
    DropRedoTail();
    while (!fChanges.empty() && int(fChanges.size()) >= UndoMax + 1)
        TrimOldest();
    return fChanges.emplace_back();
}

void TUndoHistory::SaveUndoData(const std::shared_ptr<ICadModelEntity> &Drw, int mode)
{
    if (!Drw || UndoMax < 0)
        return;
    TUndoEntry &entry = AppendChange();
    entry.EntityRef = Drw;
    entry.Key = KeyOf(Drw);
    entry.mode = mode;
    ++fChangeCount[entry.Key];
    if (mode == umDeleted) {
        // The entry holds the removed object itself.
        entry.EntityCopy = Drw;
    } else if (mode == umModified) {
        TakeState(entry, Drw);
    } else {
        SetPending(entry, Drw);
    }
    ++fUndoIndex;
    Notify();
}

void TUndoHistory::SaveUndoGroup(std::vector<std::shared_ptr<ICadModelEntity>> Entities)
{
    if (Entities.empty() || UndoMax < 0)
        return;
    TUndoEntry &entry = AppendChange();
    entry.mode = umImported;
    entry.Group = std::move(Entities);
    ++fUndoIndex;
    Notify();
}

void TUndoHistory::RemoveGroup(const std::shared_ptr<ICadModelEntities> &aSpace, const TUndoEntry &aEntry)
{
    const std::vector<std::shared_ptr<ICadModelEntity>> &group = aEntry.Group;
    const int n = aSpace->Get_Count();
    const int k = int(group.size());
    // Usually the import is still the end of the model space: taken off from the end.
    bool tail = k <= n;
    for (int i = 0; tail && i < k; ++i) {
        const std::shared_ptr<ICadModelEntity> item = aSpace->Item(n - k + i);
        tail = item && item->GetObject() == group[size_t(i)]->GetObject();
    }
    if (tail) {
        for (int i = n - 1; i >= n - k; --i)
            aSpace->DeleteItem(i);
    } else {
        // Anywhere else: one pass that keeps the rest in its order.
        std::unordered_set<const ICadModelInterface *> keys;
        keys.reserve(group.size());
        for (const auto &e : group)
            keys.insert(e->GetObject());
        std::vector<std::shared_ptr<ICadModelBaseObject>> kept;
        kept.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            std::shared_ptr<ICadModelBaseObject> item = aSpace->ItemObj(i);
            if (!item || !keys.count(item->GetObject()))
                kept.push_back(std::move(item));
        }
        aSpace->Clear();
        for (const auto &item : kept)
            aSpace->AddObjDirect(item);
    }
    for (const auto &e : group)
        e->Set_Selected(false);
}

void TUndoHistory::SaveEntity(const std::shared_ptr<ICadModelEntity> &Drw, bool IsNew, bool aSaveUndoData)
{
    if (aSaveUndoData)
        SaveUndoData(Drw, IsNew ? umNew : umModified);
}

void TUndoHistory::InternalDeleteEntity(const std::shared_ptr<ICadModelEntity> &Drw, bool aSaveUndoData)
{
    if (aSaveUndoData)
        SaveUndoData(Drw, umDeleted);
}

int TUndoHistory::FindInModelSpace(const std::shared_ptr<ICadModelEntities> &aSpace, const TUndoEntry &aEntry) const
{
    const std::shared_ptr<ICadModelEntity> e = aEntry.EntityRef.lock();
    if (!aSpace || !e)
        return -1;
    const ICadModelInterface *key = e->GetObject();
    for (int i = aSpace->Get_Count() - 1; i >= 0; --i) {
        const std::shared_ptr<ICadModelEntity> item = aSpace->Item(i);
        if (item && item->GetObject() == key)
            return i;
    }
    return -1;
}

const TUndoEntry *TUndoHistory::EarlierEntry(int aIndex, const TUndoEntry &aEntry) const
{
    for (int i = aIndex - 1; i >= InitialDrwLstCount(); --i)
        if (SameEntity(Entry(i), aEntry))
            return &Entry(i);
    const std::shared_ptr<ICadModelEntity> e = aEntry.EntityRef.lock();
    if (const auto it = fBase.find(KeyOf(e)); e && it != fBase.end() && SameEntity(*it->second, e))
        return it->second;
    return nullptr;
}

void TUndoHistory::ApplyState(const std::shared_ptr<ICadModelEntity> &aLive,
                              const std::shared_ptr<ICadModelEntity> &aState)
{
    BeforeEntityChange(aLive);
    fOwner.EraseEntity(aLive);
    aLive->CopyPropertiesFromEntity(aState);
    aLive->CopySpecificPropertiesFromEntity(aState);
    aLive->CopyGeometryFromEntity(aState);
    fOwner.ShowEntity(aLive);
}

bool TUndoHistory::Undo()
{
    if (!CanUndo())
        return false;
    TUndoEntry &entry = At(fUndoIndex);
    const std::shared_ptr<ICadModelEntities> space = fOwner.GetUndoModelSpace();
    const std::shared_ptr<ICadModelEntity> live = entry.EntityRef.lock();
    // An entry that cannot be applied (its entity left the drawing unrecorded, or no earlier
    // state exists) is stepped over without changing the drawing.
    switch (entry.mode) {
    case umNew:
        if (const int i = FindInModelSpace(space, entry); i >= 0) {
            fOwner.EraseEntity(live);
            live->Set_Selected(false);
            space->DeleteItem(i);
            // The entry holds the object itself until it is redone.
            ForgetPending(entry, entry.Key);
            entry.EntityCopy = live;
        }
        break;
    case umModified: {
        const TUndoEntry *earlier = EarlierEntry(fUndoIndex, entry);
        if (earlier && live && FindInModelSpace(space, entry) >= 0) {
            if (earlier->StatePending) {
                // Owed state of an unannounced change: the live entity is all that is known.
                break;
            }
            if (earlier->EntityCopy)
                ApplyState(live, earlier->EntityCopy);
        }
        break;
    }
    case umImported:
        if (space)
            RemoveGroup(space, entry);
        break;
    case umDeleted:
        if (entry.EntityCopy && space) {
            space->AddObj(entry.EntityCopy, true);
            fOwner.ShowEntity(entry.EntityCopy);
        }
        break;
    default:
        break;
    }
    --fUndoIndex;
    Notify();
    return true;
}

bool TUndoHistory::Redo()
{
    if (!CanRedo())
        return false;
    TUndoEntry &entry = At(fUndoIndex + 1);
    const std::shared_ptr<ICadModelEntities> space = fOwner.GetUndoModelSpace();
    const std::shared_ptr<ICadModelEntity> live = entry.EntityRef.lock();
    switch (entry.mode) {
    case umNew:
        if (entry.EntityCopy && space && SameEntity(entry, entry.EntityCopy)) {
            const std::shared_ptr<ICadModelEntity> object = entry.EntityCopy;
            space->AddObj(object, true);
            fOwner.ShowEntity(object);
            SetPending(entry, object);
        }
        break;
    case umModified:
        if (live && entry.EntityCopy && FindInModelSpace(space, entry) >= 0)
            ApplyState(live, entry.EntityCopy);
        break;
    case umImported:
        if (space)
            for (const auto &e : entry.Group)
                space->AddObj(e, true);
        break;
    case umDeleted:
        if (const int i = FindInModelSpace(space, entry); i >= 0) {
            fOwner.EraseEntity(live);
            live->Set_Selected(false);
            space->DeleteItem(i);
        }
        break;
    default:
        break;
    }
    ++fUndoIndex;
    Notify();
    return true;
}
