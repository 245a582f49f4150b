#include "EditorUndo.h"

#include "TalvaneDocument.h"

#include <algorithm>
#include <functional>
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

/// Puts the items back into the list in their order; the list's own bookkeeping (handles, the
/// drawer's index) follows once, not per item.
void RefillSpace(const std::shared_ptr<ICadModelEntities> &aSpace,
                 const std::vector<std::shared_ptr<ICadModelBaseObject>> &aItems)
{
    aSpace->Clear();
    for (const auto &item : aItems)
        aSpace->AddObjDirect(item);
}

/// Takes the entities with the given identities out of the model space in one pass; answers the
/// removed ones in their order and where each stood.
void RemoveFromSpace(const std::shared_ptr<ICadModelEntities> &aSpace,
                     const std::unordered_set<const ICadModelInterface *> &aKeys,
                     std::vector<std::shared_ptr<ICadModelEntity>> *aRemoved, std::vector<int> *aPositions)
{
    const int n = aSpace->Get_Count();
    std::vector<std::shared_ptr<ICadModelBaseObject>> kept;
    kept.reserve(size_t(n));
    bool any = false;
    for (int i = 0; i < n; ++i) {
        std::shared_ptr<ICadModelBaseObject> item = aSpace->ItemObj(i);
        if (item && aKeys.count(item->GetObject())) {
            any = true;
            if (aRemoved)
                aRemoved->push_back(aSpace->Item(i));
            if (aPositions)
                aPositions->push_back(i);
        } else {
            kept.push_back(std::move(item));
        }
    }
    if (any)
        RefillSpace(aSpace, kept);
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
    size_t i = size_t(Index);
    if (i < fOpened.size()) {
        if (const auto it = fOpenedEntries.find(i); it != fOpenedEntries.end())
            return it->second;
        fUnchangedEntry = TUndoEntry();
        fUnchangedEntry.EntityRef = fOpened[i].EntityRef;
        fUnchangedEntry.Key = fOpened[i].Key;
        fUnchangedEntry.mode = umInitial;
        fUnchangedEntry.StatePending = true;
        return fUnchangedEntry;
    }
    i -= fOpened.size();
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

std::vector<std::shared_ptr<ICadModelEntity>> TUndoHistory::EntitiesOutsideModelSpace()
{
    std::vector<std::shared_ptr<ICadModelEntity>> outside;
    std::unordered_set<TKey> seen;
    if (const std::shared_ptr<ICadModelEntities> space = fOwner.GetUndoModelSpace())
        for (int i = 0; i < space->Get_Count(); ++i)
            seen.insert(KeyOf(space->Item(i)));
    const auto take = [&](const std::shared_ptr<ICadModelEntity> &aEntity) {
        if (aEntity && seen.insert(KeyOf(aEntity)).second)
            outside.push_back(aEntity);
    };
    for (const TUndoEntry &entry : fChanges) {
        take(entry.EntityRef.lock());
        for (const auto &member : entry.Group)
            take(member);
    }
    return outside;
}

void TUndoHistory::ForEachHeldEntity(const std::function<void(const std::shared_ptr<ICadModelEntity> &)> &aVisit)
{
    for (auto &[place, entry] : fOpenedEntries)
        if (entry.EntityCopy)
            aVisit(entry.EntityCopy);
    for (std::deque<TUndoEntry> *entries : {&fInitial, &fChanges})
        for (TUndoEntry &entry : *entries) {
            if (entry.EntityCopy)
                aVisit(entry.EntityCopy);
            for (const auto &member : entry.Group)
                aVisit(member);
        }
}

void TUndoHistory::Reset()
{
    fPendingChange.clear();
    fBase.clear();
    fChangeCount.clear();
    fLatest.clear();
    fChanges.clear();
    fSteps = 0;
    fStepEntries = 0;
    fSpaceKeys.clear();
    fSpaceKeysValid = false;
    fInitial.clear();
    fOpened.clear();
    fOpenedEntries.clear();
    fImportedBases.clear();
    fUnchangedEntry = TUndoEntry();
    fMarks.clear();
    fUndoIndex = fUndoIndexForSavedDrawing = -1;
    Notify();
}

void TUndoHistory::RecordInitialEntities(const std::shared_ptr<ICadModelEntitiesCollection> &ModelSpace)
{
    Reset();
    if (ModelSpace) {
        // Only who the entities are: the state read is copied before an entity's first change.
        const int n = ModelSpace->Get_Count();
        fOpened.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            if (std::shared_ptr<ICadModelEntity> e = ModelSpace->Item(i))
                fOpened.push_back({KeyOf(e), std::move(e)});
        fOpened.shrink_to_fit();
        std::sort(fOpened.begin(), fOpened.end(),
                  [](const TOpenedEntity &a, const TOpenedEntity &b) { return std::less<TKey>()(a.Key, b.Key); });
    }
    fUndoIndex = fUndoIndexForSavedDrawing = InitialDrwLstCount() - 1;
    Notify();
}

void TUndoHistory::TakeState(TUndoEntry &aEntry, const std::shared_ptr<ICadModelEntity> &aLive)
{
    // A block reference's state holds its attribute texts: they move and turn with it.
    aEntry.EntityCopy = TTalvaneDocument::CopyEntity(aLive);
    if (aEntry.EntityCopy) {
        aEntry.EntityCopy->Set_Selected(false);
        // The attribute string is part of the state: a change of it undoes as any other.
        aEntry.EntityCopy->Set_XDataString(aLive->Get_XDataString());
    }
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

TUndoEntry *TUndoHistory::BaseOf(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const TKey key = KeyOf(aEntity);
    if (!key)
        return nullptr;
    if (const auto it = fBase.find(key); it != fBase.end() && SameEntity(*it->second, aEntity))
        return it->second;
    // An entity of the opened drawing gets its initial entry now, its state still owed.
    const auto opened = std::lower_bound(fOpened.begin(), fOpened.end(), key, [](const TOpenedEntity &a, TKey k) {
        return std::less<TKey>()(a.Key, k);
    });
    if (opened == fOpened.end() || opened->Key != key)
        return ImportedBaseOf(aEntity, key);
    if (aEntity.owner_before(opened->EntityRef) || opened->EntityRef.owner_before(aEntity))
        return ImportedBaseOf(aEntity, key); // another object now at the address of one that was read
    const auto [it, added] = fOpenedEntries.try_emplace(size_t(opened - fOpened.begin()));
    TUndoEntry &entry = it->second;
    if (!added)
        return &entry; // made before; the index had since named another object here
    entry.EntityRef = opened->EntityRef;
    entry.Key = key;
    entry.mode = umInitial;
    entry.StatePending = true;
    fBase[key] = &entry;
    return &entry;
}

TUndoEntry *TUndoHistory::ImportedBaseOf(const std::shared_ptr<ICadModelEntity> &aEntity, TKey aKey)
{
    // An entity that came in by an import still in the history (and not taken back): its state
    // before its first change is its earliest, taken then. The import's entry holds the entity,
    // so its identity is not another object's.
    const int first = InitialDrwLstCount();
    for (size_t i = 0; i < fChanges.size() && int(i) + first <= fUndoIndex; ++i) {
        const TUndoEntry &import = fChanges[i];
        if (import.mode != umImported || import.GroupKeys.empty())
            continue;
        const auto found = std::lower_bound(import.GroupKeys.begin(), import.GroupKeys.end(), aKey,
                                            [](const auto &a, TKey k) { return std::less<TKey>()(a.first, k); });
        if (found == import.GroupKeys.end() || found->first != aKey || import.Group[found->second] != aEntity)
            continue;
        TUndoEntry &entry = fImportedBases[aKey];
        entry = TUndoEntry();
        entry.EntityRef = aEntity;
        entry.Key = aKey;
        entry.mode = umInitial;
        entry.StatePending = true;
        fBase[aKey] = &entry;
        return &entry;
    }
    return nullptr;
}

void TUndoHistory::BeforeEntityChange(const std::shared_ptr<ICadModelEntity> &Drw)
{
    const TKey key = KeyOf(Drw);
    if (!key)
        return;
    if (TUndoEntry *base = BaseOf(Drw); base && base->StatePending)
        TakeState(*base, Drw);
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

void TUndoHistory::Unlink(TUndoEntry &aEntry)
{
    if (aEntry.Previous)
        aEntry.Previous->Next = aEntry.Next;
    if (aEntry.Next)
        aEntry.Next->Previous = aEntry.Previous;
    if (const auto it = fLatest.find(aEntry.Key); it != fLatest.end() && it->second == &aEntry) {
        if (aEntry.Previous)
            it->second = aEntry.Previous;
        else
            fLatest.erase(it);
    }
    aEntry.Previous = aEntry.Next = nullptr;
}

void TUndoHistory::DropRedoTail()
{
    while (Count() > fUndoIndex + 1 && !fChanges.empty()) {
        TUndoEntry &last = fChanges.back();
        ForgetPending(last, last.Key);
        RemoveChangeCount(last);
        Unlink(last);
        if (!last.JoinsPrevious)
            --fSteps;
        fChanges.pop_back();
    }
    // A mark on a dropped entry marks a state that no longer exists.
    std::erase_if(fMarks, [this](int aMark) { return aMark > fUndoIndex; });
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
    Unlink(oldest);
    const bool pending = oldest.StatePending;
    ForgetPending(oldest, key);
    bool shifts = true;
    if (e && oldest.mode != umDeleted && fChangeCount.count(key) > 0) {
        TUndoEntry *const base = BaseOf(e);
        if (!base) {
            // Becomes the entity's initial entry where it stands: no position moves.
            TUndoEntry &moved = fInitial.emplace_back(std::move(oldest));
            moved.mode = umInitial;
            moved.StatePending = pending;
            fBase[key] = &moved;
            shifts = false;
        } else {
            base->EntityCopy = std::move(oldest.EntityCopy);
            base->StatePending = pending;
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
    // Marks move the same way; one before the entry can no longer be undone back to.
    std::erase_if(fMarks, [index](int aMark) { return aMark < index; });
    if (shifts)
        for (int &mark : fMarks)
            --mark;
}

void TUndoHistory::TrimOldestStep()
{
    TrimOldest();
    while (!fChanges.empty() && fChanges.front().JoinsPrevious)
        TrimOldest();
    --fSteps;
}

TUndoEntry &TUndoHistory::AppendChange()
{
    DropRedoTail();
    // An entry of an open step that already has one joins it; the step being recorded is never
    // trimmed, whatever its size.
    const bool joins = fStepDepth > 0 && fStepEntries > 0 && !fChanges.empty();
    if (!joins) {
        while (!fChanges.empty() && fSteps >= UndoMax + 1)
            TrimOldestStep();
        ++fSteps;
    }
    if (fStepDepth > 0)
        ++fStepEntries;
    TUndoEntry &entry = fChanges.emplace_back();
    entry.JoinsPrevious = joins;
    return entry;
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
    if (entry.Key) {
        TUndoEntry *&latest = fLatest[entry.Key];
        if (latest) {
            entry.Previous = latest;
            latest->Next = &entry;
        }
        latest = &entry;
    }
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
    entry.GroupKeys.reserve(entry.Group.size());
    for (size_t i = 0; i < entry.Group.size(); ++i)
        if (entry.Group[i])
            entry.GroupKeys.emplace_back(KeyOf(entry.Group[i]), quint32(i));
    std::sort(entry.GroupKeys.begin(), entry.GroupKeys.end());
    ++fUndoIndex;
    Notify();
}

void TUndoHistory::DeleteEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &Entities)
{
    const std::shared_ptr<ICadModelEntities> space = fOwner.GetUndoModelSpace();
    if (!space || Entities.empty())
        return;
    std::unordered_set<const ICadModelInterface *> keys;
    keys.reserve(Entities.size());
    for (const auto &e : Entities)
        if (e)
            keys.insert(e->GetObject());
    std::vector<std::shared_ptr<ICadModelEntity>> removed;
    std::vector<int> positions;
    removed.reserve(keys.size());
    positions.reserve(keys.size());
    RemoveFromSpace(space, keys, &removed, &positions);
    if (removed.empty())
        return;
    for (const auto &e : removed)
        if (e)
            e->Set_Selected(false);
    if (UndoMax < 0)
        return;
    TUndoEntry &entry = AppendChange();
    entry.mode = umDeletedSet;
    entry.Group = std::move(removed);
    entry.Positions = std::move(positions);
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

const TUndoEntry *TUndoHistory::EarlierEntry(const TUndoEntry &aEntry)
{
    // The entry before it of the same key; one of another object at a reused address means this
    // object has no earlier change entry.
    if (aEntry.Previous && SameEntity(*aEntry.Previous, aEntry))
        return aEntry.Previous;
    const std::shared_ptr<ICadModelEntity> e = aEntry.EntityRef.lock();
    return e ? BaseOf(e) : nullptr;
}

void TUndoHistory::ApplyState(const std::shared_ptr<ICadModelEntity> &aLive,
                              const std::shared_ptr<ICadModelEntity> &aState)
{
    BeforeEntityChange(aLive);
    fOwner.EraseEntity(aLive);
    aLive->CopyPropertiesFromEntity(aState);
    aLive->CopySpecificPropertiesFromEntity(aState);
    aLive->CopyGeometryFromEntity(aState);
    // The attribute string is part of the state: a command that rewrote it (links following a
    // replaced entity, an attribute edit) is taken back with the rest.
    if (aLive->Get_XDataString() != aState->Get_XDataString())
        aLive->Set_XDataString(aState->Get_XDataString());
    // The attribute texts of a block reference take their recorded places and values.
    const auto liveAttributes = TTalvaneDocument::AttributesOf(aLive);
    const auto stateAttributes = TTalvaneDocument::AttributesOf(aState);
    if (liveAttributes && stateAttributes && liveAttributes->Get_Count() == stateAttributes->Get_Count())
        for (int i = 0; i < liveAttributes->Get_Count(); ++i) {
            const std::shared_ptr<ICadModelEntity> attribute = liveAttributes->Item(i);
            const std::shared_ptr<ICadModelEntity> recorded = stateAttributes->Item(i);
            if (!attribute || !recorded)
                continue;
            attribute->CopyPropertiesFromEntity(recorded);
            attribute->CopySpecificPropertiesFromEntity(recorded);
            attribute->CopyGeometryFromEntity(recorded);
            attribute->Set_XDataString(recorded->Get_XDataString());
        }
    fOwner.ShowEntity(aLive);
}

bool TUndoHistory::InModelSpace(const std::shared_ptr<ICadModelEntities> &aSpace, const TUndoEntry &aEntry)
{
    if (!fSpaceKeysValid) {
        // One entry: a search from the end, where recent entities are. Several: the identities
        // are gathered once for the whole step.
        if (!fStepOfMany)
            return FindInModelSpace(aSpace, aEntry) >= 0;
        fSpaceKeys.clear();
        if (aSpace) {
            const int n = aSpace->Get_Count();
            fSpaceKeys.reserve(size_t(n));
            for (int i = 0; i < n; ++i)
                if (const std::shared_ptr<ICadModelBaseObject> item = aSpace->ItemObj(i))
                    fSpaceKeys.insert(item->GetObject());
        }
        fSpaceKeysValid = true;
    }
    const std::shared_ptr<ICadModelEntity> e = aEntry.EntityRef.lock();
    return e && fSpaceKeys.count(e->GetObject()) > 0;
}

void TUndoHistory::UndoEntry(TUndoEntry &entry, const std::shared_ptr<ICadModelEntities> &space)
{
    const std::shared_ptr<ICadModelEntity> live = entry.EntityRef.lock();
    // An entry that cannot be applied (its entity left the drawing unrecorded, or no earlier
    // state exists) is stepped over without changing the drawing.
    switch (entry.mode) {
    case umNew:
        if (const int i = FindInModelSpace(space, entry); i >= 0) {
            fOwner.EraseEntity(live);
            live->Set_Selected(false);
            space->DeleteItem(i);
            fSpaceKeysValid = false;
            // The entry holds the object itself until it is redone.
            ForgetPending(entry, entry.Key);
            entry.EntityCopy = live;
        }
        break;
    case umModified: {
        const TUndoEntry *earlier = EarlierEntry(entry);
        if (earlier && live && InModelSpace(space, entry)) {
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
        fSpaceKeysValid = false;
        break;
    case umDeleted:
        if (entry.EntityCopy && space) {
            space->AddObj(entry.EntityCopy, true);
            fSpaceKeysValid = false;
            fOwner.ShowEntity(entry.EntityCopy);
        }
        break;
    case umDeletedSet:
        if (space) {
            // Merged back in one pass: each entity at its old place, the rest in their order.
            const int n = space->Get_Count();
            std::vector<std::shared_ptr<ICadModelBaseObject>> items;
            items.reserve(size_t(n) + entry.Group.size());
            size_t d = 0;
            int k = 0;
            while (k < n || d < entry.Group.size()) {
                if (d < entry.Group.size() && (k >= n || entry.Positions[d] <= int(items.size())))
                    items.push_back(entry.Group[d++]);
                else
                    items.push_back(space->ItemObj(k++));
            }
            RefillSpace(space, items);
            fSpaceKeysValid = false;
        }
        break;
    default:
        break;
    }
}

void TUndoHistory::RedoEntry(TUndoEntry &entry, const std::shared_ptr<ICadModelEntities> &space)
{
    const std::shared_ptr<ICadModelEntity> live = entry.EntityRef.lock();
    switch (entry.mode) {
    case umNew:
        if (entry.EntityCopy && space && SameEntity(entry, entry.EntityCopy)) {
            const std::shared_ptr<ICadModelEntity> object = entry.EntityCopy;
            space->AddObj(object, true);
            fSpaceKeysValid = false;
            fOwner.ShowEntity(object);
            SetPending(entry, object);
        }
        break;
    case umModified:
        if (live && entry.EntityCopy && InModelSpace(space, entry))
            ApplyState(live, entry.EntityCopy);
        break;
    case umImported:
        if (space)
            for (const auto &e : entry.Group)
                space->AddObj(e, true);
        fSpaceKeysValid = false;
        break;
    case umDeleted:
        if (const int i = FindInModelSpace(space, entry); i >= 0) {
            fOwner.EraseEntity(live);
            live->Set_Selected(false);
            space->DeleteItem(i);
            fSpaceKeysValid = false;
        }
        break;
    case umDeletedSet:
        if (space) {
            std::unordered_set<const ICadModelInterface *> keys;
            keys.reserve(entry.Group.size());
            for (const auto &e : entry.Group) {
                keys.insert(e->GetObject());
                e->Set_Selected(false);
            }
            entry.Positions.clear();
            RemoveFromSpace(space, keys, nullptr, &entry.Positions);
            fSpaceKeysValid = false;
        }
        break;
    default:
        break;
    }
}

bool TUndoHistory::Undo()
{
    if (!CanUndo())
        return false;
    const std::shared_ptr<ICadModelEntities> space = fOwner.GetUndoModelSpace();
    fSpaceKeysValid = false;
    fStepOfMany = At(fUndoIndex).JoinsPrevious;
    // The whole step, its entries last to first.
    for (;;) {
        TUndoEntry &entry = At(fUndoIndex);
        UndoEntry(entry, space);
        --fUndoIndex;
        if (!entry.JoinsPrevious || fUndoIndex < InitialDrwLstCount())
            break;
    }
    fSpaceKeysValid = false;
    fSpaceKeys.clear();
    Notify();
    return true;
}

bool TUndoHistory::SetUndoMark()
{
    // Inside a step the mark would split it, and undoing back would take the step's start too.
    if (UndoMax < 0 || fStepDepth > 0)
        return false;
    fMarks.push_back(fUndoIndex);
    return true;
}

void TUndoHistory::JoinSteps(int aFirst, int aLast)
{
    for (int i = aFirst + 1; i <= aLast; ++i) {
        TUndoEntry &entry = At(i);
        if (!entry.JoinsPrevious) {
            entry.JoinsPrevious = true;
            --fSteps;
        }
    }
}

bool TUndoHistory::UndoToMark()
{
    if (fMarks.empty() || UndoMax < 0)
        return false;
    const int mark = fMarks.back();
    if (fUndoIndex < mark || mark < InitialDrwLstCount() - 1)
        return false;
    const int last = fUndoIndex;
    // Marks are set between steps, and Undo takes whole steps: it stops at the mark.
    while (fUndoIndex > mark && Undo()) {
    }
    // What was taken back is redone as one step; marks inside it go with the mark undone to.
    JoinSteps(mark + 1, last);
    fMarks.pop_back();
    std::erase_if(fMarks, [mark](int aMark) { return aMark > mark; });
    Notify();
    return fUndoIndex == mark;
}

bool TUndoHistory::Redo()
{
    if (!CanRedo())
        return false;
    const std::shared_ptr<ICadModelEntities> space = fOwner.GetUndoModelSpace();
    fSpaceKeysValid = false;
    fStepOfMany = fUndoIndex + 2 < Count() && Entry(fUndoIndex + 2).JoinsPrevious;
    // The whole step, its entries first to last.
    do {
        RedoEntry(At(fUndoIndex + 1), space);
        ++fUndoIndex;
    } while (fUndoIndex + 1 < Count() && Entry(fUndoIndex + 1).JoinsPrevious);
    fSpaceKeysValid = false;
    fSpaceKeys.clear();
    Notify();
    return true;
}
