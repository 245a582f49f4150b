// Root object, collections and their handle index, named objects and tables, collection passes.
#include "CadModelImpl.h"

#include <QHashFunctions>

#include <limits>
#include <thread>

namespace {

// Counts every change that can make a handle index stale: a changed handle, an object put into
// or taken out of any list. Indexes over objects that they do not own (whose owner chain does not
// lead back to them, so they hear of no change) stay valid only while this does not move.
std::atomic<quint64> gChangeCounter{0};
// Number of collections that hold a handle index; while it is 0 nobody needs to be told of a
// change, so filling a document costs no walk up the owner chain.
std::atomic<int> gIndexCount{0};

// Depth bound of owner chains and nested objects: guards against an owner cycle made by mistake.
constexpr int MaxChainDepth = 64;

// Number of last-indexed objects searched for an object whose empty handle was just set: a
// reader sets the handle of the entity it has just added.
constexpr int RecentScanLength = 64;

} // namespace

// ---------------------------------------------------------------------------------------------
// Handle index
// ---------------------------------------------------------------------------------------------

/// The handle index of a collection: the indexed objects in precedence order (items in list
/// order, each followed by the objects nested in it), and an open-addressing table with linear
/// probing from handle hash to position. Objects with an empty handle are not in the table (a
/// new document has thousands of them); a lookup of the empty handle walks the objects.
class TCmHandleIndex
{
public:
    struct TSlot
    {
        quint32 Pos1 = 0; // position + 1; 0 marks a free slot
        quint32 Hash = 0;
    };

    std::vector<std::weak_ptr<ICadModelBaseObject>> Objects;
    std::vector<TSlot> Slots;
    quint32 Used = 0;
    // Change counter when the index was last known to be exact.
    quint64 Counter = 0;
    // Indexed objects whose owner chain does not lead to the collection.
    int Foreign = 0;
    bool Dirty = false;

    static quint32 HashOf(const QString &aKey)
    {
        const quint64 h = quint64(qHash(aKey, 0)) * 0x9E3779B97F4A7C15ull;
        return quint32(h >> 32);
    }

    /// Exact for a state in which counterBefore is the current count of changes.
    bool IsExactAt(quint64 counterBefore) const
    {
        return !Dirty && (Foreign == 0 || Counter == counterBefore);
    }

    void Reset(size_t aExpected)
    {
        Objects.clear();
        Objects.reserve(aExpected);
        Slots.assign(SlotCountFor(aExpected), TSlot{});
        Used = 0;
        Foreign = 0;
        Dirty = false;
    }

    void InsertKey(quint32 aHash, quint32 aPos)
    {
        if ((quint64(Used) + 1) * 5 > quint64(Slots.size()) * 4)
            Grow();
        size_t i = Home(aHash);
        while (Slots[i].Pos1 != 0)
            i = Next(i);
        Slots[i] = TSlot{aPos + 1, aHash};
        ++Used;
    }

    /// Removes the slot of the object at aPos filed under aHash; false when there is none.
    bool RemoveKey(quint32 aHash, quint32 aPos)
    {
        size_t i = Home(aHash);
        while (Slots[i].Pos1 != 0) {
            if (Slots[i].Hash == aHash && Slots[i].Pos1 == aPos + 1) {
                EraseAt(i);
                return true;
            }
            i = Next(i);
        }
        return false;
    }

    /// Position of obj among the slots filed under aHash; -1 when none.
    qint64 FindObject(quint32 aHash, const ICadModelBaseObject *obj) const
    {
        size_t i = Home(aHash);
        while (Slots[i].Pos1 != 0) {
            if (Slots[i].Hash == aHash) {
                const quint32 pos = Slots[i].Pos1 - 1;
                if (Objects[pos].lock().get() == obj)
                    return pos;
            }
            i = Next(i);
        }
        return -1;
    }

    size_t Home(quint32 aHash) const { return size_t((quint64(aHash) * Slots.size()) >> 32); }
    size_t Next(size_t i) const { return i + 1 == Slots.size() ? 0 : i + 1; }

private:
    static size_t SlotCountFor(size_t aCount) { return std::max<size_t>(16, aCount + aCount / 2 + 1); }

    void Grow()
    {
        std::vector<TSlot> old;
        old.swap(Slots);
        Slots.assign(SlotCountFor(size_t(Used) * 2), TSlot{});
        for (const TSlot &s : old) {
            if (s.Pos1 == 0)
                continue;
            size_t i = Home(s.Hash);
            while (Slots[i].Pos1 != 0)
                i = Next(i);
            Slots[i] = s;
        }
    }

    // Backward-shift deletion keeps every probe sequence unbroken without tombstones.
    void EraseAt(size_t aHole)
    {
        size_t j = aHole;
        for (;;) {
            j = Next(j);
            if (Slots[j].Pos1 == 0)
                break;
            const size_t home = Home(Slots[j].Hash);
            // The entry at j may fill the hole when its home is not cyclically in (hole, j].
            const bool homeInRange = aHole <= j ? (home > aHole && home <= j)
                                                : (home > aHole || home <= j);
            if (!homeInRange) {
                Slots[aHole] = Slots[j];
                aHole = j;
            }
        }
        Slots[aHole] = TSlot{};
        --Used;
    }
};

namespace {

/// True when the owner chain of obj leads to aRoot.
bool OwnerChainReaches(ICadModelBaseObject *obj, const ICadModelInterface *aRoot)
{
    std::shared_ptr<ICadModelInterface> cur = obj->Get_Owner();
    for (int depth = 0; cur && depth < MaxChainDepth; ++depth) {
        if (cur.get() == aRoot)
            return true;
        auto *base = dynamic_cast<ICadModelBaseObject *>(cur.get());
        if (!base)
            return false;
        cur = base->Get_Owner();
    }
    return false;
}

/// Calls aVisit(CmCollection &) for every collection in the owner chain starting at aFirst.
template<typename TVisit>
void ForEachCollectionUpFrom(std::shared_ptr<ICadModelInterface> aFirst, TVisit &&aVisit)
{
    std::shared_ptr<ICadModelInterface> cur = std::move(aFirst);
    for (int depth = 0; cur && depth < MaxChainDepth; ++depth) {
        if (auto *coll = dynamic_cast<CmCollection *>(cur.get()))
            aVisit(*coll);
        auto *base = dynamic_cast<ICadModelBaseObject *>(cur.get());
        if (!base)
            return;
        cur = base->Get_Owner();
    }
}

/// The objects nested in an entity, in indexing order: the holes of a polyline, the attribute
/// texts of a block reference, the leader of a text, the members of a complex entity.
template<typename TVisit>
void ForEachNestedObject(ICadModelEntity &aEntity, TVisit &&aVisit)
{
    auto visitList = [&](const std::shared_ptr<ICadModelCollection> &list) {
        if (!list)
            return;
        const int n = list->Get_Count();
        for (int i = 0; i < n; ++i)
            aVisit(list->ItemObj(i));
    };
    switch (aEntity.Get_EntityType()) {
    case cmePolyline:
    case cmePolyarc:
        if (auto *poly = dynamic_cast<ICadModelPolylineEntity *>(&aEntity))
            visitList(poly->Interiors());
        break;
    case cmeSymbol:
        if (auto *symbol = dynamic_cast<ICadModelSymbolEntity *>(&aEntity)) {
            // Asking for the attributes creates the list; a reference without any has none.
            if (symbol->HasAttributes())
                visitList(symbol->GetAttributes());
        }
        break;
    case cmeText:
        if (auto *text = dynamic_cast<ICadModelTextEntity *>(&aEntity)) {
            if (auto leader = text->Get_Leader())
                aVisit(std::shared_ptr<ICadModelBaseObject>(leader));
        }
        break;
    case cmeComplex:
        if (auto *complex = dynamic_cast<ICadModelComplexEntity *>(&aEntity))
            visitList(complex->Get_Members());
        break;
    default:
        break;
    }
}

/// Puts obj and, depth first, the objects nested in it at the end of the index.
void IndexObject(TCmHandleIndex &aIndex, const std::shared_ptr<ICadModelBaseObject> &obj,
                 ICadModelEntity *aEntity, const ICadModelInterface *aRoot, int aDepth)
{
    if (!obj || aDepth > MaxChainDepth)
        return;
    const quint32 pos = quint32(aIndex.Objects.size());
    aIndex.Objects.emplace_back(obj);
    const QString handle = obj->Get_Handle();
    if (!handle.isEmpty())
        aIndex.InsertKey(TCmHandleIndex::HashOf(handle), pos);
    if (!OwnerChainReaches(obj.get(), aRoot))
        ++aIndex.Foreign;
    if (!aEntity)
        aEntity = dynamic_cast<ICadModelEntity *>(obj.get());
    if (aEntity) {
        ForEachNestedObject(*aEntity, [&](const std::shared_ptr<ICadModelBaseObject> &nested) {
            IndexObject(aIndex, nested, nullptr, aRoot, aDepth + 1);
        });
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CmBaseObject
// ---------------------------------------------------------------------------------------------

QString CmBaseObject::Get_Handle()
{
    return fHandle;
}

void CmBaseObject::Set_Handle(const QString &handle)
{
    if (handle == fHandle)
        return;
    const QString oldHandle = fHandle;
    fHandle = handle;
    const quint64 before = gChangeCounter.fetch_add(1, std::memory_order_relaxed);
    if (gIndexCount.load(std::memory_order_relaxed) == 0)
        return;
    ForEachCollectionUpFrom(fOwner.lock(), [&](CmCollection &coll) {
        coll.NestedHandleChanged(this, oldHandle, fHandle, before);
    });
}

std::shared_ptr<ICadModelDocument> CmBaseObject::Get_Document()
{
    const std::shared_ptr<ICadModelInterface> owner = fOwner.lock();
    if (!owner)
        return nullptr;
    if (auto document = std::dynamic_pointer_cast<ICadModelDocument>(owner))
        return document;
    if (auto *base = dynamic_cast<ICadModelBaseObject *>(owner.get()))
        return base->Get_Document();
    return nullptr;
}

std::shared_ptr<ICadModelInterface> CmBaseObject::Get_Owner()
{
    return fOwner.lock();
}

void CmBaseObject::Set_Owner(const std::shared_ptr<ICadModelInterface> &owner)
{
    std::shared_ptr<ICadModelInterface> oldOwner = fOwner.lock();
    if (oldOwner.get() == owner.get() && !fOwner.expired())
        return;
    fOwner = owner;
    if (gIndexCount.load(std::memory_order_relaxed) == 0)
        return;
    // Indexes above the old owner no longer hear of this object's changes.
    ForEachCollectionUpFrom(std::move(oldOwner), [](CmCollection &coll) { coll.NestedObjectsChanged(); });
    // An object taken by an entity (a leader) becomes nested content of the lists above it. One
    // taken by a collection is indexed when that collection lists it.
    if (owner && !dynamic_cast<CmCollection *>(owner.get()))
        ForEachCollectionUpFrom(owner, [](CmCollection &coll) { coll.NestedObjectsChanged(); });
}

QString CmBaseObject::Get_XDataString()
{
    return fXDataString;
}

void CmBaseObject::Set_XDataString(const QString &value)
{
    if (value == fXDataString)
        return;
    fXDataString = value;
    if (auto document = Get_Document()) {
        if (TCadModelObjEvent handler = document->Get_OnModifyObjectXData())
            handler(std::static_pointer_cast<ICadModelBaseObject>(shared_from_this()));
    }
}

ICadModelInterface *CmBaseObject::GetObject()
{
    return this;
}

std::shared_ptr<ICadModelBaseObject> CmBaseObject::CreateEmpty()
{
    return std::make_shared<CmBaseObject>();
}

std::shared_ptr<ICadModelInterface> CmBaseObject::SelfAsInterface()
{
    return std::static_pointer_cast<ICadModelInterface>(shared_from_this());
}

void CmBaseObject::NotifyNestedObjectsChanged()
{
    gChangeCounter.fetch_add(1, std::memory_order_relaxed);
    if (gIndexCount.load(std::memory_order_relaxed) == 0)
        return;
    ForEachCollectionUpFrom(fOwner.lock(), [](CmCollection &coll) { coll.NestedObjectsChanged(); });
}

// ---------------------------------------------------------------------------------------------
// CmCollection
// ---------------------------------------------------------------------------------------------

CmCollection::CmCollection() = default;

CmCollection::~CmCollection()
{
    if (fHandlesDict)
        gIndexCount.fetch_sub(1, std::memory_order_relaxed);
}

std::shared_ptr<CmCollection> CmCollection::CreateSize(int aSize)
{
    auto result = std::make_shared<CmCollection>();
    result->Reserve(aSize);
    return result;
}

void CmCollection::Reserve(int aSize)
{
    if (aSize > 0)
        ObjectsList.reserve(size_t(aSize));
}

std::shared_ptr<ICadModelBaseObject> CmCollection::CreateEmpty()
{
    return std::make_shared<CmCollection>();
}

quint64 CmCollection::ChangeCounter()
{
    return gChangeCounter.load(std::memory_order_relaxed);
}

// The list's own lock: held only for the one list operation, never while calling out.
void CmCollection::LockList() const
{
    while (fListLock.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
}

void CmCollection::UnlockList() const
{
    fListLock.clear(std::memory_order_release);
}

#define CM_LOCKED_LIST() const TListLocker listLocker_(*this)

void CmCollection::CheckIndex(int Index, int Count) const
{
    if (Index < 0 || Index >= Count)
        throw EListError(Index);
}

CmCollection::TCmListEntry CmCollection::MakeEntry(const std::shared_ptr<ICadModelBaseObject> &obj)
{
    return TCmListEntry{obj, dynamic_cast<ICadModelEntity *>(obj.get())};
}

int CmCollection::Get_Count()
{
    CM_LOCKED_LIST();
    return int(ObjectsList.size());
}

void CmCollection::AddObj(const std::shared_ptr<ICadModelBaseObject> &obj, bool OwnObject)
{
    if (OwnObject && obj)
        obj->Set_Owner(SelfAsInterface());
    AddObjDirect(obj);
}

void CmCollection::AddObjects(const std::shared_ptr<ICadModelCollection> &objects, bool OwnObjects)
{
    if (!objects)
        return;
    for (int index = 0; index < objects->Get_Count(); ++index)
        AddObj(objects->ItemObj(index), OwnObjects);
}

void CmCollection::AddObjDirect(const std::shared_ptr<ICadModelBaseObject> &obj)
{
    if (FOnAddObject)
        FOnAddObject(obj);
    TCmListEntry entry = MakeEntry(obj);
    {
        CM_LOCKED_LIST();
        ObjectsList.push_back(std::move(entry));
    }
    ItemsChanged(obj);
}

std::shared_ptr<ICadModelBaseObject> CmCollection::ItemObj(int Index)
{
    CM_LOCKED_LIST();
    CheckIndex(Index, int(ObjectsList.size()));
    return ObjectsList[size_t(Index)].Obj;
}

std::shared_ptr<ICadModelEntity> CmCollection::EntityAt(int Index)
{
    CM_LOCKED_LIST();
    CheckIndex(Index, int(ObjectsList.size()));
    const TCmListEntry &entry = ObjectsList[size_t(Index)];
    if (!entry.Entity)
        return nullptr;
    return std::shared_ptr<ICadModelEntity>(entry.Obj, entry.Entity);
}

int CmCollection::IndexOf(const std::shared_ptr<ICadModelBaseObject> &obj)
{
    if (!obj)
        return -1;
    ICadModelInterface *const wanted = obj->GetObject();
    const int n = Get_Count();
    for (int i = 0; i < n; ++i) {
        std::shared_ptr<ICadModelBaseObject> item = ItemObj(i);
        if (item && item->GetObject() == wanted)
            return i;
    }
    return -1;
}

void CmCollection::DeleteObj(const std::shared_ptr<ICadModelBaseObject> &obj)
{
    DeleteItem(IndexOf(obj));
}

void CmCollection::DeleteItem(int Index)
{
    std::shared_ptr<ICadModelBaseObject> removed; // released after the lock
    {
        CM_LOCKED_LIST();
        CheckIndex(Index, int(ObjectsList.size()));
        removed = std::move(ObjectsList[size_t(Index)].Obj);
        ObjectsList.erase(ObjectsList.begin() + Index);
    }
    ItemsChanged(nullptr);
}

void CmCollection::Clear()
{
    std::vector<TCmListEntry> removed;
    {
        CM_LOCKED_LIST();
        removed.swap(ObjectsList);
    }
    if (fHandlesDict) {
        fHandlesDict.reset();
        gIndexCount.fetch_sub(1, std::memory_order_relaxed);
    }
    ItemsChanged(nullptr);
}

void CmCollection::Insert(int Index, const std::shared_ptr<ICadModelBaseObject> &obj)
{
    TCmListEntry entry = MakeEntry(obj);
    bool appended = false;
    {
        CM_LOCKED_LIST();
        const int count = int(ObjectsList.size());
        if (Index != count)
            CheckIndex(Index, count);
        appended = Index == count;
        ObjectsList.insert(ObjectsList.begin() + Index, std::move(entry));
    }
    if (appended)
        ItemsChanged(obj);
    else
        ItemsChanged(nullptr);
}

void CmCollection::Replace(int Index, const std::shared_ptr<ICadModelBaseObject> &obj)
{
    TCmListEntry entry = MakeEntry(obj);
    {
        CM_LOCKED_LIST();
        CheckIndex(Index, int(ObjectsList.size()));
        std::swap(ObjectsList[size_t(Index)], entry);
    }
    ItemsChanged(nullptr);
}

bool CmCollection::IsEmpty()
{
    return Get_Count() == 0;
}

std::shared_ptr<ICadModelCollectionEnumerator> CmCollection::GetBaseEnumerator()
{
    return std::make_shared<CmCollectionEnumerator>(std::static_pointer_cast<CmCollection>(shared_from_this()));
}

// The list changed: appended is the object just put at the end, or absent when items were
// removed, replaced or put in the middle (which moves the positions the index relies on).
void CmCollection::ItemsChanged(const std::shared_ptr<ICadModelBaseObject> &appended)
{
    const quint64 before = gChangeCounter.fetch_add(1, std::memory_order_relaxed);
    if (fHandlesDict) {
        TCmHandleIndex &index = *fHandlesDict;
        if (appended && index.IsExactAt(before)) {
            IndexObject(index, appended, nullptr, static_cast<ICadModelInterface *>(this), 0);
            index.Counter = before + 1;
        } else {
            index.Dirty = true;
        }
    }
    if (gIndexCount.load(std::memory_order_relaxed) != 0)
        ForEachCollectionUpFrom(fOwner.lock(), [](CmCollection &coll) { coll.NestedObjectsChanged(); });
}

void CmCollection::NestedObjectsChanged()
{
    if (fHandlesDict)
        fHandlesDict->Dirty = true;
}

void CmCollection::NestedHandleChanged(ICadModelBaseObject *obj, const QString &oldHandle,
                                       const QString &newHandle, quint64 counterBefore)
{
    if (!fHandlesDict)
        return;
    TCmHandleIndex &index = *fHandlesDict;
    if (!index.IsExactAt(counterBefore)) {
        index.Dirty = true;
        return;
    }
    qint64 pos = -1;
    if (!oldHandle.isEmpty()) {
        const quint32 oldHash = TCmHandleIndex::HashOf(oldHandle);
        pos = index.FindObject(oldHash, obj);
        if (pos >= 0)
            index.RemoveKey(oldHash, quint32(pos));
    } else {
        const qint64 n = qint64(index.Objects.size());
        for (qint64 i = n - 1; i >= 0 && i >= n - RecentScanLength; --i) {
            if (index.Objects[size_t(i)].lock().get() == obj) {
                pos = i;
                break;
            }
        }
    }
    if (pos < 0) {
        index.Dirty = true;
        return;
    }
    if (!newHandle.isEmpty())
        index.InsertKey(TCmHandleIndex::HashOf(newHandle), quint32(pos));
    index.Counter = counterBefore + 1;
}

void CmCollection::RebuildHandleIndex()
{
    if (!fHandlesDict) {
        fHandlesDict = std::make_unique<TCmHandleIndex>();
        gIndexCount.fetch_add(1, std::memory_order_relaxed);
    }
    TCmHandleIndex &index = *fHandlesDict;
    index.Counter = gChangeCounter.load(std::memory_order_relaxed);
    const int count = Get_Count();
    index.Reset(size_t(count));
    const ICadModelInterface *root = static_cast<ICadModelInterface *>(this);
    for (int i = 0; i < count; ++i) {
        TCmListEntry entry;
        {
            CM_LOCKED_LIST();
            if (size_t(i) >= ObjectsList.size())
                break;
            entry = ObjectsList[size_t(i)];
        }
        IndexObject(index, entry.Obj, entry.Entity, root, 0);
    }
    // Walking the items may have created nested lists on demand (and so marked the index); the
    // index describes the state after that walk.
    index.Dirty = false;
    index.Counter = gChangeCounter.load(std::memory_order_relaxed);
}

std::shared_ptr<ICadModelBaseObject> CmCollection::FindInIndex(const QString &Handle, bool &needRebuild)
{
    needRebuild = false;
    TCmHandleIndex &index = *fHandlesDict;
    if (Handle.isEmpty()) {
        for (const auto &weak : index.Objects) {
            std::shared_ptr<ICadModelBaseObject> obj = weak.lock();
            if (!obj) {
                needRebuild = true;
                return nullptr;
            }
            if (obj->Get_Handle().isEmpty())
                return obj;
        }
        return nullptr;
    }
    const quint32 hash = TCmHandleIndex::HashOf(Handle);
    std::shared_ptr<ICadModelBaseObject> best;
    quint32 bestPos = std::numeric_limits<quint32>::max();
    size_t i = index.Home(hash);
    while (index.Slots[i].Pos1 != 0) {
        const TCmHandleIndex::TSlot slot = index.Slots[i];
        i = index.Next(i);
        if (slot.Hash != hash || slot.Pos1 - 1 >= bestPos)
            continue;
        std::shared_ptr<ICadModelBaseObject> obj = index.Objects[slot.Pos1 - 1].lock();
        if (!obj) {
            // A nested object that is gone: the index no longer describes the collection.
            needRebuild = true;
            return nullptr;
        }
        auto *cm = dynamic_cast<CmBaseObject *>(obj.get());
        if (cm ? cm->HandleRef() == Handle : obj->Get_Handle() == Handle) {
            best = std::move(obj);
            bestPos = slot.Pos1 - 1;
        }
    }
    return best;
}

std::shared_ptr<ICadModelBaseObject> CmCollection::HandleToObject(const QString &Handle)
{
    bool needRebuild = !fHandlesDict
                       || !fHandlesDict->IsExactAt(gChangeCounter.load(std::memory_order_relaxed));
    if (!needRebuild) {
        try {
            std::shared_ptr<ICadModelBaseObject> found = FindInIndex(Handle, needRebuild);
            if (!needRebuild)
                return found;
        } catch (const std::exception &) {
            // An object that failed while it was consulted: look again over a fresh index.
        }
    }
    RebuildHandleIndex();
    try {
        return FindInIndex(Handle, needRebuild);
    } catch (const std::exception &) {
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Named objects and tables
// ---------------------------------------------------------------------------------------------

std::shared_ptr<ICadModelBaseObject> CmNamedObject::CreateEmpty()
{
    return std::make_shared<CmNamedObject>();
}

QString CmNamedObject::Get_Name()
{
    return fName;
}

void CmNamedObject::Set_Name(const QString &nName)
{
    fName = nName;
}

std::shared_ptr<ICadModelBaseObject> CmNamedDescribedObject::CreateEmpty()
{
    return std::make_shared<CmNamedDescribedObject>();
}

QString CmNamedDescribedObject::Get_Description()
{
    return fDescription;
}

void CmNamedDescribedObject::Set_Description(const QString &nDescription)
{
    fDescription = nDescription;
}

std::shared_ptr<ICadModelBaseObject> CmNamedObjectCollection::CreateEmpty()
{
    return std::make_shared<CmNamedObjectCollection>();
}

std::shared_ptr<ICadModelNamedObject> CmNamedObjectCollection::Add(const QString &Name)
{
    std::shared_ptr<ICadModelNamedObject> item = CreateItem();
    item->Set_Name(Name);
    AddObj(item, true);
    return item;
}

std::shared_ptr<ICadModelNamedObject> CmNamedObjectCollection::CreateItem()
{
    throw EAbstractError();
}

std::shared_ptr<ICadModelNamedObject> CmNamedObjectCollection::GetByName(const QString &Name)
{
    const int n = Get_Count();
    for (int i = 0; i < n; ++i) {
        auto named = std::dynamic_pointer_cast<ICadModelNamedObject>(ItemObj(i));
        if (named && named->Get_Name() == Name)
            return named;
    }
    return nullptr;
}

std::shared_ptr<ICadModelNamedObject> CmNamedObjectCollection::GetOrCreate(const QString &Name)
{
    if (auto found = GetByName(Name))
        return found;
    return Add(Name);
}

// ---------------------------------------------------------------------------------------------
// Passes
// ---------------------------------------------------------------------------------------------

CmCollectionEnumerator::CmCollectionEnumerator(std::shared_ptr<CmCollection> aCollection)
    : fCollection(std::move(aCollection))
{
}

bool CmCollectionEnumerator::MoveNext()
{
    if (fStart) {
        fStart = false;
        return fCollection->Get_Count() > 0;
    }
    if (fEnumerator + 1 < fCollection->Get_Count()) {
        ++fEnumerator;
        return true;
    }
    return false;
}

std::shared_ptr<ICadModelBaseObject> CmCollectionEnumerator::GetCurrent()
{
    return fCollection->ItemObj(fEnumerator);
}
