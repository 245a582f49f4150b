// The name index of a named table (layers, linetypes, text styles, blocks, selection sets).
//
// GetByName answers with the first item, in list order, whose name equals the one asked for
// exactly. The index maps each name to the positions of the items that bear it and is kept
// exact, never merely probable:
// - An append indexes the new item in place.
// - A model object renamed tells its owner, whose index moves its positions to the new name.
// - Removing, replacing or inserting items and an item taking another owner mark the index
//   dirty; the next lookup rebuilds it.
// - Model objects listed by a table that does not own them (added without ownership) tell that
//   table nothing: while it lists any, its index holds only as long as the process-wide count
//   of renames has not moved.
// - Named objects of other families keep their name out of reach: the table reads their names
//   at every lookup (a table of the model holds none).
#include "CadModelImpl_p.h"

#include <QHash>

#include <algorithm>
#include <limits>

using namespace cmimpl;

namespace cmimpl {
std::atomic<quint64> gNameChangeCounter{0};
} // namespace cmimpl

// Positions of the items of one name, in no particular order; most names have one item, which
// takes no block of its own.
class TCmNamePositions
{
public:
    static constexpr quint32 None = std::numeric_limits<quint32>::max();

    bool IsEmpty() const noexcept { return fFirst == None; }
    void Add(quint32 aPos)
    {
        if (fFirst == None)
            fFirst = aPos;
        else
            fMore.push_back(aPos);
    }
    /// Removes every position for which aMatch holds; calls aRemoved with each.
    template<typename TMatch, typename TRemoved>
    void RemoveIf(TMatch &&aMatch, TRemoved &&aRemoved)
    {
        for (size_t i = 0; i < fMore.size();) {
            if (aMatch(fMore[i])) {
                aRemoved(fMore[i]);
                fMore[i] = fMore.back();
                fMore.pop_back();
            } else {
                ++i;
            }
        }
        if (fFirst != None && aMatch(fFirst)) {
            aRemoved(fFirst);
            fFirst = None;
            if (!fMore.empty()) {
                fFirst = fMore.back();
                fMore.pop_back();
            }
        }
    }
    template<typename TVisit>
    void ForEach(TVisit &&aVisit) const
    {
        if (fFirst != None)
            aVisit(fFirst);
        for (const quint32 pos : fMore)
            aVisit(pos);
    }

private:
    quint32 fFirst = None;
    std::vector<quint32> fMore;
};

class TCmNameIndex
{
public:
    QHash<QString, TCmNamePositions> Positions;
    // Positions of named objects of other families.
    std::vector<quint32> Unindexed;
    // Rename count when the index was last known to be exact.
    quint64 Counter = 0;
    // Indexed items whose renames this table does not hear of.
    int Foreign = 0;
    bool Dirty = false;

    /// Exact for a state in which counterBefore is the current count of renames.
    bool IsExactAt(quint64 counterBefore) const
    {
        return !Dirty && (Foreign == 0 || Counter == counterBefore);
    }

    void Add(const QString &aName, quint32 aPos) { Positions[aName].Add(aPos); }
};

// ---------------------------------------------------------------------------------------------
// Renames
// ---------------------------------------------------------------------------------------------

void CmBaseObject::NameChanged(const QString &oldName)
{
    const quint64 before = gNameChangeCounter.fetch_add(1, std::memory_order_relaxed);
    if (const std::shared_ptr<ICadModelInterface> owner = fOwner.lock()) {
        if (CmCollection *table = owner->QueryCmCollection())
            table->OwnedObjectRenamed(*this, oldName, before);
    }
}

void CmNamedObjectCollection::OwnedObjectRenamed(const CmBaseObject &obj, const QString &oldName,
                                                 quint64 counterBefore)
{
    if (!fNames)
        return;
    TCmNameIndex &index = *fNames;
    if (!index.IsExactAt(counterBefore)) {
        index.Dirty = true;
        return;
    }
    const QString *newName = obj.NameRef();
    if (!newName) {
        index.Dirty = true;
        return;
    }
    // Every position of the object moves to its new name (a table may list an object twice).
    // An object that is not listed (any more) has none.
    std::vector<quint32> moved;
    const auto it = index.Positions.find(oldName);
    if (it != index.Positions.end()) {
        {
            const TListLocker lock(*this);
            it.value().RemoveIf(
                [&](quint32 pos) {
                    return pos < ObjectsList.size() && ObjectsList[pos].Obj
                           && ObjectsList[pos].Obj->QueryCmObject() == &obj;
                },
                [&](quint32 pos) { moved.push_back(pos); });
        }
        if (it.value().IsEmpty())
            index.Positions.erase(it);
    }
    try {
        for (quint32 pos : moved)
            index.Add(*newName, pos);
        index.Counter = counterBefore + 1;
    } catch (const std::exception &) {
        index.Dirty = true;
    }
}

void CmNamedObjectCollection::OwnedNamedObjectLeft()
{
    NamesChanged();
}

// ---------------------------------------------------------------------------------------------
// The list operations
// ---------------------------------------------------------------------------------------------

CmNamedObjectCollection::CmNamedObjectCollection() = default;

CmNamedObjectCollection::~CmNamedObjectCollection() = default;

void CmNamedObjectCollection::NamesChanged()
{
    if (fNames)
        fNames->Dirty = true;
}

void CmNamedObjectCollection::AddObjDirect(const std::shared_ptr<ICadModelBaseObject> &obj)
{
    CmCollection::AddObjDirect(obj);
    if (!fNames)
        return;
    TCmNameIndex &index = *fNames;
    if (!index.IsExactAt(gNameChangeCounter.load(std::memory_order_relaxed))) {
        index.Dirty = true;
        return;
    }
    const int count = Get_Count();
    const CmBaseObject *cm = obj ? obj->QueryCmObject() : nullptr;
    try {
        if (count <= 0 || ItemObj(count - 1).get() != obj.get()) {
            index.Dirty = true; // the list was changed by the add handler as well
        } else if (cm && cm->NameRef()) {
            index.Add(*cm->NameRef(), quint32(count - 1));
            const std::shared_ptr<ICadModelInterface> owner = obj->Get_Owner();
            if (owner.get() != static_cast<ICadModelInterface *>(this))
                ++index.Foreign;
            index.Counter = gNameChangeCounter.load(std::memory_order_relaxed);
        } else if (obj && dynamic_cast<ICadModelNamedObject *>(obj.get())) {
            index.Unindexed.push_back(quint32(count - 1));
        }
    } catch (const std::exception &) {
        index.Dirty = true;
    }
}

void CmNamedObjectCollection::DeleteItem(int Index)
{
    CmCollection::DeleteItem(Index);
    NamesChanged();
}

void CmNamedObjectCollection::Clear()
{
    CmCollection::Clear();
    fNames.reset();
}

void CmNamedObjectCollection::Insert(int Index, const std::shared_ptr<ICadModelBaseObject> &obj)
{
    CmCollection::Insert(Index, obj);
    NamesChanged();
}

void CmNamedObjectCollection::Replace(int Index, const std::shared_ptr<ICadModelBaseObject> &obj)
{
    CmCollection::Replace(Index, obj);
    NamesChanged();
}

// ---------------------------------------------------------------------------------------------
// Lookup
// ---------------------------------------------------------------------------------------------

void CmNamedObjectCollection::RebuildNameIndex()
{
    auto index = std::make_unique<TCmNameIndex>();
    index->Counter = gNameChangeCounter.load(std::memory_order_relaxed);
    const ICadModelInterface *self = static_cast<ICadModelInterface *>(this);
    const int count = Get_Count();
    index->Positions.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelBaseObject> item = ItemObj(i);
        if (!item)
            continue;
        const CmBaseObject *cm = item->QueryCmObject();
        if (cm && cm->NameRef()) {
            index->Add(*cm->NameRef(), quint32(i));
            if (item->Get_Owner().get() != self)
                ++index->Foreign;
        } else if (dynamic_cast<ICadModelNamedObject *>(item.get())) {
            index->Unindexed.push_back(quint32(i));
        }
    }
    fNames = std::move(index);
}

int CmNamedObjectCollection::FindName(const QString &Name, bool &needRebuild)
{
    needRebuild = false;
    const TCmNameIndex &index = *fNames;
    quint32 best = std::numeric_limits<quint32>::max();
    const auto it = index.Positions.constFind(Name);
    if (it != index.Positions.constEnd()) {
        const TListLocker lock(*this);
        it.value().ForEach([&](quint32 pos) {
            if (pos >= best || needRebuild)
                return;
            const CmBaseObject *cm = pos < ObjectsList.size() && ObjectsList[pos].Obj
                                         ? ObjectsList[pos].Obj->QueryCmObject()
                                         : nullptr;
            if (!cm || !cm->NameRef() || *cm->NameRef() != Name)
                needRebuild = true;
            else
                best = pos;
        });
        if (needRebuild)
            return -1;
    }
    for (const quint32 pos : index.Unindexed) {
        if (pos >= best)
            continue;
        auto named = std::dynamic_pointer_cast<ICadModelNamedObject>(ItemObj(int(pos)));
        if (named && named->Get_Name() == Name)
            best = pos;
    }
    return best == std::numeric_limits<quint32>::max() ? -1 : int(best);
}

std::shared_ptr<ICadModelNamedObject> CmNamedObjectCollection::GetByName(const QString &Name)
{
    bool needRebuild = !fNames || !fNames->IsExactAt(gNameChangeCounter.load(std::memory_order_relaxed));
    int pos = -1;
    if (!needRebuild)
        pos = FindName(Name, needRebuild);
    if (needRebuild) {
        RebuildNameIndex();
        pos = FindName(Name, needRebuild);
    }
    if (pos < 0)
        return nullptr;
    // Lookups run in long runs over the same few names (entities' layers and linetypes), so the
    // interfaces of items found lately are kept rather than cast again. While a weak reference
    // locks, its object lives, and no other object can stand at its address: the item is
    // compared by address, and taken only when it is not the one kept.
    TFoundName &found = fFound[size_t(pos) % fFound.size()];
    const ICadModelBaseObject *listed = nullptr;
    {
        const TListLocker lock(*this);
        if (size_t(pos) < ObjectsList.size())
            listed = ObjectsList[size_t(pos)].Obj.get();
    }
    if (listed && listed == found.Base)
        if (auto named = found.Named.lock())
            return named;
    const std::shared_ptr<ICadModelBaseObject> item = ItemObj(pos);
    auto named = std::dynamic_pointer_cast<ICadModelNamedObject>(item);
    found.Base = item.get();
    found.Named = named;
    return named;
}
