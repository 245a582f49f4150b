// The handle index of a collection.
//
// It answers HandleToObject with the first object, in precedence order, whose handle is the one
// asked for: items in list order, each followed depth first by the objects nested in it. The
// index is kept exact, never merely probable:
// - An append indexes the new item (and what is nested in it) in place. A model object with
//   nothing nested in it waits at the end of the list until a lookup or a handle change needs
//   the table: only the number its handle spells is noted at once. A merge that appends a
//   hundred thousand entities to a large drawing and looks none of them up then never touches
//   the table's slots, scattered over megabytes, one by one.
// - A changed handle reaches every collection up the object's owner chain, which moves the
//   object's entry to its new handle in place.
// - Removing, replacing or inserting items, a change inside a nested list and an owner change
//   mark the index dirty; the next lookup rebuilds it.
// - Objects whose owner chain does not lead to the collection (a selection set lists entities of
//   the model space) hear nothing of their changes: while such objects are indexed, the index
//   is exact only as long as the process-wide change counter has not moved.
// Memory: one 8-byte slot (handle hash, item position) per object with a handle, at a load
// factor of at most 0.8; nested objects keep a weak reference beside, so that one that is gone
// is never handed out.
#include "CadModelImpl_p.h"

#include "BlockArena.h"

#include <array>
#include <limits>
#include <type_traits>

using namespace cmimpl;

namespace cmimpl {
std::atomic<quint64> gChangeCounter{0};
std::atomic<int> gIndexCount{0};
} // namespace cmimpl

namespace {

// Number of last-indexed objects searched for an object whose empty handle was just set: a
// reader sets the handle of the entity it has just added.
constexpr int RecentScanLength = 64;

// Codes of indexed objects: an item position, or NestedFlag plus a position in Nested.
constexpr quint32 NestedFlag = 0x80000000u;

} // namespace

class TCmHandleIndex
{
public:
    struct TSlot
    {
        quint32 Code1 = 0; // code + 1; 0 marks a free slot
        quint32 Hash = 0;
    };
    struct TNested
    {
        std::weak_ptr<ICadModelBaseObject> Obj;
        const ICadModelBaseObject *Raw = nullptr; // identity only; read through Obj
        quint32 ItemPos = 0;
        quint32 Seq = 0; // 1, 2, ... within its item, depth first
    };

    // A drawing's index runs to megabytes and is made anew as it grows: large tables lie on huge
    // pages, so a grown table does not fault its pages in one by one.
    std::vector<TSlot, TLargeBlockAllocator<TSlot>> Slots;
    quint32 Used = 0;
    // The leading items of the list that are indexed; the items after them were appended while
    // the index was exact and wait to be indexed (none of them has anything nested in it).
    size_t Covered = 0;
    std::vector<TNested> Nested;
    // Change counter when the index was last known to be exact.
    quint64 Counter = 0;
    // Indexed objects whose owner chain does not lead to the collection.
    int Foreign = 0;
    bool Dirty = false;
    // One more than the largest number a handle indexed since the last Reset spells in
    // hexadecimal (0 when none does); HexUnbounded when one spelled a number beyond 64 bits.
    quint64 HexBound = 0;
    bool HexUnbounded = false;

    /// Takes note of the number an indexed handle spells, when it spells one (for handles of
    /// more than 16 units, which spell one only with leading zeros).
    template<typename TChar>
    void NoteLongHexHandle(const TChar *aChars, qsizetype aLength)
    {
        qsizetype first = 0;
        while (first < aLength && char16_t(aChars[first]) == u'0')
            ++first;
        if (aLength - first > 16) {
            // Past 64 bits, or no number at all: only the former matters.
            for (qsizetype i = first; i < aLength; ++i)
                if (HexDigitOf(char16_t(aChars[i])) > 15)
                    return;
            HexUnbounded = true;
            return;
        }
        quint64 value = 0;
        for (qsizetype i = first; i < aLength; ++i) {
            const unsigned digit = HexDigitOf(char16_t(aChars[i]));
            if (digit > 15)
                return;
            value = (value << 4) | digit;
        }
        NoteHexValue(value);
    }

    void NoteHexValue(quint64 aValue)
    {
        if (aValue == std::numeric_limits<quint64>::max())
            HexUnbounded = true;
        else if (aValue >= HexBound)
            HexBound = aValue + 1;
    }

    /// HexDigitOf for the ASCII characters.
    static constexpr std::array<quint8, 128> HexDigitTable = [] {
        std::array<quint8, 128> table{};
        for (size_t c = 0; c < table.size(); ++c)
            table[c] = c >= '0' && c <= '9' ? quint8(c - '0')
                       : c >= 'A' && c <= 'F' ? quint8(c - 'A' + 10)
                       : c >= 'a' && c <= 'f' ? quint8(c - 'a' + 10)
                                              : quint8(16);
        return table;
    }();

    /// The value of a hexadecimal digit (either case); above 15 for any other character.
    static unsigned HexDigitOf(char16_t c)
    {
        if (c >= u'0' && c <= u'9')
            return unsigned(c - u'0');
        const char16_t upper = char16_t(c & ~0x20);
        if (upper >= u'A' && upper <= u'F')
            return unsigned(upper - u'A' + 10);
        return 16;
    }

    /// HashOfUnits of a handle about to be indexed, taking note of the number it spells in the
    /// same pass.
    template<typename TChar>
    quint32 HashNotingUnits(const TChar *aChars, qsizetype aLength)
    {
        quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(aLength);
        quint64 value = 0;
        // Bit 4 of any digit marks a character that is none: gathered without a branch.
        unsigned notDigits = 0;
        for (qsizetype i = 0; i < aLength; ++i) {
            const char16_t c = char16_t(aChars[i]);
            h = (h ^ quint64(c)) * 0x100000001B3ull;
            const unsigned digit = c < HexDigitTable.size() ? HexDigitTable[c] : 16u;
            notDigits |= digit;
            value = (value << 4) | (digit & 15u);
        }
        const bool hex = aLength > 0 && aLength <= 16 && (notDigits & 16u) == 0;
        if (hex)
            NoteHexValue(value);
        else if (aLength > 16 && !HexUnbounded)
            NoteLongHexHandle(aChars, aLength);
        return MixHash(h);
    }

    quint32 HashNoting(QAnyStringView aHandle)
    {
        return aHandle.visit([this](auto aText) -> quint32 {
            if constexpr (std::is_same_v<decltype(aText), QStringView>)
                return HashNotingUnits(aText.utf16(), aText.size());
            else if constexpr (std::is_same_v<decltype(aText), QLatin1StringView>)
                return HashNotingUnits(reinterpret_cast<const unsigned char *>(aText.data()), aText.size());
            else
                return HashNoting(QStringView(aText.toString()));
        });
    }

    /// The hash of a text by its UTF-16 code units: handles are a few characters long, so one
    /// multiply a character and a final mix cost less than a general string hash.
    template<typename TChar>
    static quint32 HashOfUnits(const TChar *aChars, qsizetype aLength)
    {
        quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(aLength);
        for (qsizetype i = 0; i < aLength; ++i)
            h = (h ^ quint64(char16_t(aChars[i]))) * 0x100000001B3ull;
        return MixHash(h);
    }

    /// The final mix of SplitMix64: every bit of the units reaches the top bits, which pick the
    /// slot.
    static quint32 MixHash(quint64 h)
    {
        h ^= h >> 30;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 27;
        h *= 0x94D049BB133111EBull;
        h ^= h >> 31;
        return quint32(h >> 32);
    }

    static quint32 HashOf(QStringView aKey) { return HashOfUnits(aKey.utf16(), aKey.size()); }

    static quint64 Precedence(quint32 aItemPos, quint32 aSeq) { return (quint64(aItemPos) << 32) | aSeq; }

    quint64 PrecedenceOf(quint32 aCode) const
    {
        if (aCode & NestedFlag) {
            const TNested &n = Nested[aCode & ~NestedFlag];
            return Precedence(n.ItemPos, n.Seq);
        }
        return Precedence(aCode, 0);
    }

    /// Exact for a state in which counterBefore is the current count of changes.
    bool IsExactAt(quint64 counterBefore) const
    {
        return !Dirty && (Foreign == 0 || Counter == counterBefore);
    }

    void Reset(size_t aExpected)
    {
        Slots.assign(SlotCountFor(aExpected), TSlot{});
        Used = 0;
        Covered = 0;
        Nested.clear();
        Foreign = 0;
        Dirty = false;
        HexBound = 0;
        HexUnbounded = false;
    }

    void InsertKey(quint32 aHash, quint32 aCode)
    {
        if ((quint64(Used) + 1) * 5 > quint64(Slots.size()) * 4)
            Grow();
        size_t i = Home(aHash);
        while (Slots[i].Code1 != 0)
            i = Next(i);
        Slots[i] = TSlot{aCode + 1, aHash};
        ++Used;
    }

    void RemoveSlot(size_t aHole)
    {
        // Backward-shift deletion keeps every probe sequence unbroken without tombstones.
        size_t j = aHole;
        for (;;) {
            j = Next(j);
            if (Slots[j].Code1 == 0)
                break;
            const size_t home = Home(Slots[j].Hash);
            // The entry at j may fill the hole when its home is not cyclically in (hole, j].
            const bool homeInRange = aHole <= j ? (home > aHole && home <= j) : (home > aHole || home <= j);
            if (!homeInRange) {
                Slots[aHole] = Slots[j];
                aHole = j;
            }
        }
        Slots[aHole] = TSlot{};
        --Used;
    }

    size_t Home(quint32 aHash) const { return size_t((quint64(aHash) * Slots.size()) >> 32); }
    size_t Next(size_t i) const { return i + 1 == Slots.size() ? 0 : i + 1; }

private:
    static size_t SlotCountFor(size_t aCount) { return std::max<size_t>(16, aCount + aCount / 4 + 1); }

    void Grow()
    {
        std::vector<TSlot, TLargeBlockAllocator<TSlot>> old;
        old.swap(Slots);
        Slots.assign(SlotCountFor(size_t(Used) * 2), TSlot{});
        for (const TSlot &s : old) {
            if (s.Code1 == 0)
                continue;
            size_t i = Home(s.Hash);
            while (Slots[i].Code1 != 0)
                i = Next(i);
            Slots[i] = s;
        }
    }
};

namespace {

bool HandleIs(ICadModelBaseObject &obj, QStringView aHandle)
{
    if (const CmBaseObject *cm = obj.QueryCmObject())
        return cm->HandleView() == aHandle;
    return obj.Get_Handle() == aHandle;
}

/// True when the owner chain of obj leads to aRoot.
bool OwnerChainReaches(ICadModelBaseObject &obj, const ICadModelInterface *aRoot)
{
    std::shared_ptr<ICadModelInterface> cur = obj.Get_Owner();
    for (int depth = 0; cur && depth < MaxChainDepth; ++depth) {
        if (cur.get() == aRoot)
            return true;
        ICadModelBaseObject *base = cur->QueryBaseObject();
        if (!base)
            return false;
        cur = base->Get_Owner();
    }
    return false;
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
    // A model entity tells whether anything is nested in it without making the lists that are
    // made on first use: walking the index must not give every polyline an empty holes list.
    if (CmEntity *model = aEntity.QueryCmEntity()) {
        if (!model->HasNestedObjects())
            return;
    }
    switch (aEntity.Get_EntityType()) {
    case cmePolyline:
    case cmePolyarc:
        if (auto *poly = dynamic_cast<ICadModelPolylineEntity *>(&aEntity))
            visitList(ExistingInteriors(*poly));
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

struct TIndexer
{
    TCmHandleIndex &Index;
    const ICadModelInterface *Root;

    void Key(ICadModelBaseObject &obj, quint32 aCode)
    {
        if (const CmBaseObject *cm = obj.QueryCmObject()) {
            const QAnyStringView handle = cm->HandleView();
            if (!handle.isEmpty())
                Index.InsertKey(Index.HashNoting(handle), aCode);
        } else {
            const QString handle = obj.Get_Handle();
            if (!handle.isEmpty())
                Index.InsertKey(Index.HashNoting(QStringView(handle)), aCode);
        }
        if (!OwnerChainReaches(obj, Root))
            ++Index.Foreign;
    }

    void Nested(ICadModelEntity &aEntity, quint32 aItemPos, quint32 &aSeq, int aDepth)
    {
        if (aDepth > MaxChainDepth)
            return;
        ForEachNestedObject(aEntity, [&](const std::shared_ptr<ICadModelBaseObject> &nested) {
            if (!nested)
                return;
            const quint32 code = NestedFlag | quint32(Index.Nested.size());
            Index.Nested.push_back(TCmHandleIndex::TNested{nested, nested.get(), aItemPos, ++aSeq});
            Key(*nested, code);
            if (ICadModelEntity *entity = nested->QueryEntity())
                Nested(*entity, aItemPos, aSeq, aDepth + 1);
        });
    }

    void Item(quint32 aPos, ICadModelBaseObject *obj, ICadModelEntity *aEntity)
    {
        if (!obj)
            return;
        Key(*obj, aPos);
        quint32 seq = 0;
        if (aEntity)
            Nested(*aEntity, aPos, seq, 0);
    }
};

// The object when it may wait at the end of the list to be indexed: a model object with
// nothing nested in it (what is nested is indexed with its holder, in order). Null otherwise.
const CmBaseObject *CanWaitToBeIndexed(ICadModelBaseObject *aObject)
{
    if (!aObject)
        return nullptr;
    const CmBaseObject *model = aObject->QueryCmObject();
    if (!model)
        return nullptr;
    if (ICadModelEntity *entity = aObject->QueryEntity()) {
        CmEntity *cm = entity->QueryCmEntity();
        if (!cm || cm->HasNestedObjects())
            return nullptr;
    }
    return model;
}

} // namespace

CmCollection::CmCollection() = default;

CmCollection::~CmCollection()
{
    DiscardHandleIndex();
}

void CmCollection::ItemsChanged(bool aAppended, ICadModelBaseObject *aObject)
{
    if (!aAppended)
        ++fListEdits;
    const quint64 before = gChangeCounter.fetch_add(1, std::memory_order_relaxed);
    if (fHandlesDict) {
        TCmHandleIndex &index = *fHandlesDict;
        if (aAppended && index.IsExactAt(before)) {
            try {
                const size_t position = size_t(Get_Count() - 1);
                if (index.Covered > position) {
                    index.Dirty = true;
                } else if (const CmBaseObject *waiting = CanWaitToBeIndexed(aObject)) {
                    // Indexed at the next lookup; the number its handle spells counts at once.
                    index.HashNoting(waiting->HandleView());
                    index.Counter = before + 1;
                } else {
                    IndexWaitingItems(position, nullptr);
                    TIndexer{index, static_cast<ICadModelInterface *>(this)}
                        .Item(quint32(position), aObject, aObject ? aObject->QueryEntity() : nullptr);
                    index.Covered = position + 1;
                    index.Counter = before + 1;
                }
            } catch (const std::exception &) {
                // The list has changed all the same; the next lookup indexes it afresh.
                index.Dirty = true;
            }
        } else {
            index.Dirty = true;
        }
    }
    if (AnyIndex())
        ForEachCollectionUpFrom(fOwner.lock(), [](CmCollection &coll) { coll.NestedObjectsChanged(); });
}

void CmCollection::ItemsAppended(size_t aFirst)
{
    const quint64 before = gChangeCounter.fetch_add(1, std::memory_order_relaxed);
    if (fHandlesDict) {
        TCmHandleIndex &index = *fHandlesDict;
        if (index.IsExactAt(before) && index.Covered <= aFirst) {
            try {
                IndexWaitingItems(aFirst, nullptr);
                TIndexer indexer{index, static_cast<ICadModelInterface *>(this)};
                const size_t count = size_t(Get_Count());
                for (size_t i = aFirst; i < count; ++i) {
                    const TCmListEntry &entry = ObjectsList[i];
                    indexer.Item(quint32(i), entry.Obj.get(), entry.Entity());
                }
                index.Covered = count;
                index.Counter = before + 1;
            } catch (const std::exception &) {
                // The list has changed all the same; the next lookup indexes it afresh.
                index.Dirty = true;
            }
        } else {
            index.Dirty = true;
        }
    }
    if (AnyIndex())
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
    // An object still waiting to be indexed is indexed now, under its new handle.
    if (index.Covered < size_t(Get_Count())) {
        try {
            if (IndexWaitingItems(size_t(Get_Count()), obj)) {
                index.Counter = counterBefore + 1;
                return;
            }
        } catch (const std::exception &) {
            index.Dirty = true;
            return;
        }
    }
    auto identityOf = [&](quint32 code) -> const ICadModelBaseObject * {
        if (code & NestedFlag)
            return index.Nested[code & ~NestedFlag].Raw;
        const TListLocker lock(*this);
        return code < ObjectsList.size() ? ObjectsList[code].Obj.get() : nullptr;
    };
    qint64 code = -1;
    if (!oldHandle.isEmpty()) {
        const quint32 oldHash = TCmHandleIndex::HashOf(oldHandle);
        for (size_t i = index.Home(oldHash); index.Slots[i].Code1 != 0; i = index.Next(i)) {
            const TCmHandleIndex::TSlot slot = index.Slots[i];
            if (slot.Hash == oldHash && identityOf(slot.Code1 - 1) == obj) {
                code = slot.Code1 - 1;
                index.RemoveSlot(i);
                break;
            }
        }
    } else {
        // The object had no handle and so no slot: look for it among the latest objects.
        const qint64 items = Get_Count();
        for (qint64 p = items - 1; p >= 0 && p >= items - RecentScanLength && code < 0; --p)
            if (identityOf(quint32(p)) == obj)
                code = p;
        const qint64 nested = qint64(index.Nested.size());
        for (qint64 n = nested - 1; n >= 0 && n >= nested - RecentScanLength && code < 0; --n)
            if (index.Nested[size_t(n)].Raw == obj)
                code = qint64(NestedFlag | quint32(n));
    }
    if (code < 0) {
        index.Dirty = true;
        return;
    }
    try {
        if (!newHandle.isEmpty())
            index.InsertKey(index.HashNoting(QStringView(newHandle)), quint32(code));
        index.Counter = counterBefore + 1;
    } catch (const std::exception &) {
        index.Dirty = true;
    }
}

void CmCollection::RebuildHandleIndex()
{
    if (!fHandlesDict) {
        fHandlesDict = std::make_unique<TCmHandleIndex>();
        gIndexCount.fetch_add(1, std::memory_order_relaxed);
    }
    TCmHandleIndex &index = *fHandlesDict;
    const int count = Get_Count();
    index.Reset(size_t(count));
    TIndexer indexer{index, static_cast<ICadModelInterface *>(this)};
    for (int i = 0; i < count; ++i) {
        TCmListEntry entry;
        {
            const TListLocker lock(*this);
            if (size_t(i) >= ObjectsList.size())
                break;
            entry = ObjectsList[size_t(i)];
        }
        indexer.Item(quint32(i), entry.Obj.get(), entry.Entity());
        index.Covered = size_t(i) + 1;
    }
    // Walking the items may have created nested lists on demand (and so marked the index); the
    // index describes the state after that walk.
    index.Dirty = false;
    index.Counter = gChangeCounter.load(std::memory_order_relaxed);
}

bool CmCollection::IndexWaitingItems(size_t aUpTo, const ICadModelBaseObject *aWatch)
{
    TCmHandleIndex &index = *fHandlesDict;
    bool met = false;
    TIndexer indexer{index, static_cast<ICadModelInterface *>(this)};
    for (size_t i = index.Covered; i < aUpTo; ++i) {
        TCmListEntry entry;
        {
            const TListLocker lock(*this);
            if (i >= ObjectsList.size())
                break;
            entry = ObjectsList[i];
        }
        met = met || entry.Obj.get() == aWatch;
        indexer.Item(quint32(i), entry.Obj.get(), entry.Entity());
        index.Covered = i + 1;
    }
    return met;
}

void CmCollection::DiscardHandleIndex()
{
    if (fHandlesDict) {
        fHandlesDict.reset();
        gIndexCount.fetch_sub(1, std::memory_order_relaxed);
    }
}

std::shared_ptr<ICadModelBaseObject> CmCollection::FindInIndex(const QString &Handle, bool &needRebuild)
{
    needRebuild = false;
    TCmHandleIndex &index = *fHandlesDict;
    // The object behind a code; absent (with needRebuild) when a nested object is gone.
    auto resolve = [&](quint32 code) -> std::shared_ptr<ICadModelBaseObject> {
        if (code & NestedFlag) {
            std::shared_ptr<ICadModelBaseObject> obj = index.Nested[code & ~NestedFlag].Obj.lock();
            if (!obj)
                needRebuild = true;
            return obj;
        }
        const TListLocker lock(*this);
        if (code >= ObjectsList.size()) {
            needRebuild = true;
            return nullptr;
        }
        return ObjectsList[code].Obj;
    };

    if (Handle.isEmpty()) {
        // Objects without handle are not in the table: walk them in precedence order.
        const quint32 items = quint32(Get_Count());
        size_t n = 0;
        for (quint32 p = 0; p < items; ++p) {
            std::shared_ptr<ICadModelBaseObject> obj = resolve(p);
            if (obj && HandleIs(*obj, QStringView()))
                return obj;
            for (; n < index.Nested.size() && index.Nested[n].ItemPos == p; ++n) {
                obj = resolve(NestedFlag | quint32(n));
                if (needRebuild)
                    return nullptr;
                if (HandleIs(*obj, QStringView()))
                    return obj;
            }
        }
        return nullptr;
    }

    const quint32 hash = TCmHandleIndex::HashOf(Handle);
    std::shared_ptr<ICadModelBaseObject> best;
    quint64 bestPrecedence = std::numeric_limits<quint64>::max();
    for (size_t i = index.Home(hash); index.Slots[i].Code1 != 0; i = index.Next(i)) {
        const TCmHandleIndex::TSlot slot = index.Slots[i];
        if (slot.Hash != hash)
            continue;
        const quint32 code = slot.Code1 - 1;
        const quint64 precedence = index.PrecedenceOf(code);
        if (precedence >= bestPrecedence)
            continue;
        if (!(code & NestedFlag)) {
            // An item is held by the list: compare through the plain pointer, count only a match.
            ICadModelBaseObject *item = nullptr;
            {
                const TListLocker lock(*this);
                if (code < ObjectsList.size())
                    item = ObjectsList[code].Obj.get();
            }
            if (!item) {
                needRebuild = true;
                return nullptr;
            }
            if (!HandleIs(*item, Handle))
                continue;
        }
        std::shared_ptr<ICadModelBaseObject> obj = resolve(code);
        if (needRebuild)
            return nullptr;
        if (obj && HandleIs(*obj, Handle)) {
            best = std::move(obj);
            bestPrecedence = precedence;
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
            const size_t count = size_t(Get_Count());
            if (fHandlesDict->Covered < count) {
                IndexWaitingItems(count, nullptr);
                fHandlesDict->Counter = gChangeCounter.load(std::memory_order_relaxed);
            }
            std::shared_ptr<ICadModelBaseObject> found = FindInIndex(Handle, needRebuild);
            if (!needRebuild)
                return found;
        } catch (const std::exception &) {
            // An object that failed while it was consulted: look again over a fresh index.
        }
    }
    try {
        RebuildHandleIndex();
        return FindInIndex(Handle, needRebuild);
    } catch (const std::exception &) {
        DiscardHandleIndex();
        return nullptr;
    }
}

bool CmCollection::HandleValueAboveAll(quint64 aValue)
{
    try {
        if (!fHandlesDict || !fHandlesDict->IsExactAt(gChangeCounter.load(std::memory_order_relaxed)))
            RebuildHandleIndex();
    } catch (const std::exception &) {
        DiscardHandleIndex();
        return false;
    }
    const TCmHandleIndex &index = *fHandlesDict;
    return !index.HexUnbounded && aValue >= index.HexBound;
}
