// Root object, collections and their handle index, named objects and tables, collection passes.
#include "CadModelImpl_p.h"

#include <cstring>
#include <utility>
#include <thread>

using namespace cmimpl;

// ---------------------------------------------------------------------------------------------
// CmBaseObject
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// TCmHandleText
// ---------------------------------------------------------------------------------------------

QString *TCmHandleText::HeapText() const noexcept
{
    QString *text = nullptr;
    std::memcpy(&text, fChars, sizeof text);
    return text;
}

void TCmHandleText::Release() noexcept
{
    if (fLength == HeapMark)
        delete HeapText();
    fLength = 0;
}

void TCmHandleText::Assign(const QString &aText)
{
    if (aText.size() <= InlineCapacity) {
        Release();
        std::memcpy(fChars, aText.utf16(), size_t(aText.size()) * sizeof(char16_t));
        fLength = quint8(aText.size());
        return;
    }
    auto text = std::make_unique<QString>(aText);
    Release();
    QString *raw = text.release();
    std::memcpy(fChars, &raw, sizeof raw);
    fLength = HeapMark;
}

QStringView TCmHandleText::View() const noexcept
{
    if (fLength == HeapMark)
        return QStringView(*HeapText());
    return QStringView(fChars, fLength);
}

QString TCmHandleText::ToString() const
{
    if (fLength == HeapMark)
        return *HeapText();
    return QString(reinterpret_cast<const QChar *>(fChars), fLength);
}

// ---------------------------------------------------------------------------------------------
// CmBaseObject
// ---------------------------------------------------------------------------------------------

QString CmBaseObject::Get_Handle()
{
    return fHandle.ToString();
}

void CmBaseObject::Set_Handle(const QString &handle)
{
    if (fHandle.View() == handle)
        return;
    // Only collections above the object are told of the change: without them (no index
    // anywhere, or no owner) the old handle is not made a text.
    std::shared_ptr<ICadModelInterface> owner = AnyIndex() ? fOwner.lock() : nullptr;
    if (!owner) {
        fHandle.Assign(handle);
        gChangeCounter.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const QString oldHandle = fHandle.ToString();
    fHandle.Assign(handle);
    const quint64 before = gChangeCounter.fetch_add(1, std::memory_order_relaxed);
    ForEachCollectionUpFrom(std::move(owner), [&](CmCollection &coll) {
        coll.NestedHandleChanged(this, oldHandle, handle, before);
    });
}

std::shared_ptr<ICadModelDocument> CmBaseObject::Get_Document()
{
    const std::shared_ptr<ICadModelInterface> owner = fOwner.lock();
    if (!owner)
        return nullptr;
    if (ICadModelDocument *document = owner->QueryDocument())
        return std::shared_ptr<ICadModelDocument>(owner, document);
    if (ICadModelBaseObject *base = owner->QueryBaseObject())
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
    // A named table hears of the renames of the items it owns only.
    if (oldOwner && NameRef()) {
        if (CmCollection *table = oldOwner->QueryCmCollection())
            table->OwnedNamedObjectLeft();
    }
    if (!AnyIndex())
        return;
    // Indexes above the old owner no longer hear of this object's changes.
    ForEachCollectionUpFrom(std::move(oldOwner), [](CmCollection &coll) { coll.NestedObjectsChanged(); });
    // An object taken by an entity (a leader) becomes nested content of the lists above it. One
    // taken by a collection is indexed when that collection lists it.
    if (owner && !owner->QueryCmCollection())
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
    if (!AnyIndex())
        return;
    ForEachCollectionUpFrom(fOwner.lock(), [](CmCollection &coll) { coll.NestedObjectsChanged(); });
}

// ---------------------------------------------------------------------------------------------
// CmCollection
// ---------------------------------------------------------------------------------------------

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
    return TCmListEntry{obj};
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
    // The count is taken once: a collection added to itself is doubled, not walked for ever.
    const int count = objects->Get_Count();
    for (int index = 0; index < count; ++index)
        AddObj(objects->ItemObj(index), OwnObjects);
}

void CmCollection::AddObjDirect(const std::shared_ptr<ICadModelBaseObject> &obj)
{
    if (FOnAddObject)
        FOnAddObject(obj);
    const TCmListEntry entry = MakeEntry(obj);
    {
        CM_LOCKED_LIST();
        ObjectsList.push_back(entry);
    }
    ItemsChanged(&entry);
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
    ICadModelEntity *entity = entry.Entity();
    if (!entity)
        return nullptr;
    return std::shared_ptr<ICadModelEntity>(entry.Obj, entity);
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
    DiscardHandleIndex();
    ItemsChanged(nullptr);
}

void CmCollection::Insert(int Index, const std::shared_ptr<ICadModelBaseObject> &obj)
{
    const TCmListEntry entry = MakeEntry(obj);
    bool appended = false;
    {
        CM_LOCKED_LIST();
        const int count = int(ObjectsList.size());
        if (Index != count)
            CheckIndex(Index, count);
        appended = Index == count;
        ObjectsList.insert(ObjectsList.begin() + Index, entry);
    }
    // Only an append keeps the positions the index relies on.
    ItemsChanged(appended ? &entry : nullptr);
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
    if (nName == fName)
        return;
    const QString oldName = std::exchange(fName, nName);
    NameChanged(oldName);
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

bool TCmForwardPass::Advance(int aCount)
{
    if (Start) {
        Start = false;
        return aCount > 0;
    }
    if (Index + 1 < aCount) {
        ++Index;
        return true;
    }
    return false;
}

bool CmCollectionEnumerator::MoveNext()
{
    return fPass.Advance(fCollection->Get_Count());
}

std::shared_ptr<ICadModelBaseObject> CmCollectionEnumerator::GetCurrent()
{
    return fCollection->ItemObj(fPass.Index);
}
