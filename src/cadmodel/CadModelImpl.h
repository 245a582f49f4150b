// The in-memory CAD model: the root object, collections with their handle index, named objects
// and tables, the enumerators, and the entity lists (model space, blocks, selection sets).
//
// Memory design, for drawings of millions of entities:
// - Every object is created with std::make_shared (one allocation for object and count) and
//   held by shared_ptr from the collection that lists it; the owner link back is a weak_ptr, so
//   there is no cycle and a dead owner reads as absent. The base of an object takes 88 bytes:
//   one vtable pointer, the weak self-reference, the owner, the handle (inline up to 11
//   characters) and the xdata string (one pointer to a shared UTF-8 block, TCmUtf8Text).
// - A collection keeps one 16-byte entry per item, the counted reference; passes over entities
//   take the entity view through ICadModelInterface::QueryEntity, without casts.
// - The handle index exists only from the first lookup on: 8-byte (hash, position) slots, about
//   10 bytes an entity; appends and handle changes update it in place (CadModelImplHandles.cpp).
//
// For the entity classes: create nested lists (holes, attributes, members) on first use and make
// the entity their owner (Set_Owner), so that the indexes above hear of what is put into them;
// an entity that swaps a nested object it already owned calls NotifyNestedObjectsChanged.
#pragma once

#include "BlockArena.h"
#include "CadModelIntf.h"
#include "SysErrors.h"

#include <QAnyStringView>

#include <atomic>
#include <array>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

/// \brief An operation that the class does not supply was called ("Abstract Error").
class EAbstractError : public Exception
{
public:
    EAbstractError() : Exception(QStringLiteral("Abstract Error")) {}
    using Exception::Exception;
};

class CmCollection;
class CmEntitiesCollection;
class TCmHandleIndex;
class TCmNameIndex;

/// \brief A handle held without a heap block when it has at most 11 characters (DXF and CAD
/// handles are hexadecimal numbers of a few digits), or at most 22 that are all Latin-1 (the
/// identifiers of GIS features, "PL.PZGiK.1.D0001234"): in a drawing of millions of entities the
/// heap block of a handle would cost a fair part of the object's base. A longer handle takes one
/// heap block. Texts keep their string in one too: survey labels (point numbers, heights, parcel
/// numbers) are short.
class TCmHandleText
{
public:
    TCmHandleText() noexcept = default;
    ~TCmHandleText() { Release(); }
    TCmHandleText(const TCmHandleText &) = delete;
    TCmHandleText &operator=(const TCmHandleText &) = delete;

    void Assign(const QString &aText);
    /// \brief Takes the text of aOther as it is kept there (inline or in a heap block of its own).
    void AssignFrom(const TCmHandleText &aOther);
    /// \brief Exchanges the texts (a heap block changes hands, none is copied).
    void Swap(TCmHandleText &aOther) noexcept;
    QString ToString() const;
    /// \brief The text without a copy: UTF-16, or Latin-1 for the longer texts kept inline.
    QAnyStringView View() const noexcept;
    bool IsEmpty() const noexcept { return fLength == 0; }

private:
    static constexpr int InlineCapacity = 11;
    static constexpr int Latin1Capacity = 2 * InlineCapacity;
    // fLength: up to InlineCapacity UTF-16 characters inline; Latin1Mark plus the length for
    // Latin-1 characters inline (one byte each); HeapMark for a heap block.
    static constexpr quint8 Latin1Mark = 0x80;
    static constexpr quint8 HeapMark = 0xFF;
    struct THeapText;
    THeapText *HeapText() const noexcept;
    void Release() noexcept;

    // Inline characters (UTF-16 or Latin-1), or (fLength == HeapMark) the address of a THeapText.
    char16_t fChars[InlineCapacity] = {};
    quint8 fLength = 0;
};

/// \brief A text kept as UTF-8 in one heap block that copies share (null when empty): the
/// attribute strings of a drawing's entities are mostly ASCII and long, so they take about half
/// the memory of UTF-16, and a copied entity shares its source's block instead of a new one. A
/// text that is not well-formed UTF-16 (a lone surrogate) is kept in UTF-16, so that every text
/// reads back exactly as it was stored.
class TCmUtf8Text
{
public:
    TCmUtf8Text() noexcept = default;
    ~TCmUtf8Text() { Release(); }
    TCmUtf8Text(const TCmUtf8Text &aOther) noexcept;
    TCmUtf8Text &operator=(const TCmUtf8Text &aOther) noexcept;

    void Assign(QStringView aText);
    /// \brief Stores the bytes as they are; they must be well-formed UTF-8 (the caller has
    /// checked them: text that is not goes through Assign of what it reads as).
    void AssignUtf8(std::string_view aText);
    QString ToString() const;
    /// \brief Whether ToString() would equal aText, without making it.
    bool Equals(QStringView aText) const noexcept;
    /// \brief Whether the text stored is these bytes (well-formed UTF-8) exactly.
    bool EqualsUtf8(std::string_view aText) const noexcept;
    bool IsEmpty() const noexcept { return fBlock == nullptr; }

private:
    struct TBlock;
    void Release() noexcept;
    TBlock *fBlock = nullptr;
};

/// \brief Root of every model object except the document: handle, owner and xdata string.
///
/// Create with std::make_shared: collections and entities hand themselves out.
class CmBaseObject : public virtual ICadModelBaseObject,
                     public std::enable_shared_from_this<CmBaseObject>
{
public:
    CmBaseObject() = default;
    ~CmBaseObject() override = default;
    CmBaseObject(const CmBaseObject &) = delete;
    CmBaseObject &operator=(const CmBaseObject &) = delete;

    QString Get_Handle() override;
    void Set_Handle(const QString &handle) override;
    std::shared_ptr<ICadModelDocument> Get_Document() override;
    std::shared_ptr<ICadModelInterface> Get_Owner() override;
    void Set_Owner(const std::shared_ptr<ICadModelInterface> &owner) override;
    QString Get_XDataString() override;
    void Set_XDataString(const QString &value) override;
    /// \brief Set_XDataString(QString::fromUtf8(aValue)) without the UTF-16 copy in between.
    void SetXDataStringUtf8(std::string_view aValue);
    ICadModelInterface *GetObject() override;
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    /// \brief The handle without a copy (for hot loops of the model's own code): UTF-16, or
    /// Latin-1 for some longer handles (see TCmHandleText).
    QAnyStringView HandleView() const noexcept { return fHandle.View(); }
    /// \brief The handle as UTF-16: without a copy where it is kept so, else written into aStore.
    QStringView HandleUtf16(QString &aStore) const;
    const CmBaseObject *QueryCmObject() const noexcept override { return this; }
    /// \brief The name of a named object of the model without a copy; null for other objects.
    /// Named tables index their items by it: such an object tells its owner of every rename.
    virtual const QString *NameRef() const noexcept { return nullptr; }

protected:
    /// \brief This object as its root interface (shares the object's count).
    std::shared_ptr<ICadModelInterface> SelfAsInterface();
    /// \brief Tells the handle indexes above this object that an object nested in it was put in
    /// or taken out other than through a collection (e.g. a text's leader replaced while the
    /// text already owned the new one).
    void NotifyNestedObjectsChanged();
    /// \brief Tells the owner (a named table keeps a name index) that this object's name was
    /// oldName and is now NameRef().
    void NameChanged(const QString &oldName);
    /// \brief Tells the document's xdata handler that the xdata string changed.
    void XDataStringChanged();

    std::weak_ptr<ICadModelInterface> fOwner;
    TCmHandleText fHandle;
    TCmUtf8Text fXDataString;
};

/// \brief An ordered list of model objects with a handle index.
class CmCollection : public CmBaseObject, public virtual ICadModelCollection
{
public:
    CmCollection();
    ~CmCollection() override;

    CmCollection *QueryCmCollection() noexcept override { return this; }

    /// \brief A collection with room for aSize items in advance.
    static std::shared_ptr<CmCollection> CreateSize(int aSize);
    /// \brief Makes room for aSize items in advance.
    void Reserve(int aSize);

    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    int Get_Count() override;
    void AddObj(const std::shared_ptr<ICadModelBaseObject> &obj, bool OwnObject) override;
    void AddObjects(const std::shared_ptr<ICadModelCollection> &objects, bool OwnObjects) override;
    void AddObjDirect(const std::shared_ptr<ICadModelBaseObject> &obj) override;
    /// \brief Appends entities in their order, owned by this list from now on: as AddObj(e, true)
    /// for each, with room made once and the handle index brought up to date once. OnAddObject
    /// hears of every entity before the first is listed; when it throws, nothing is added. Named
    /// tables and selection sets, which list in their own way, take the entities through AddObj
    /// one by one.
    void AddOwnedEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities);
    /// \brief As AddOwnedEntities, for objects the caller has already given this list as owner
    /// (Set_Owner) while it had them at hand: the references are taken over as they are, and the
    /// objects themselves are not visited again unless OnAddObject or a handle index needs them.
    void AddOwnedObjects(std::vector<std::shared_ptr<ICadModelBaseObject>> &&aObjects);
    /// \brief AddOwnedObjects without a list beside the items: the caller lists each object as
    /// it makes it, already given this list as owner, and the list tells of them all at once at
    /// Done. Until then they are listed but neither indexed nor announced; an appender dropped
    /// before Done takes them out again. A list that hears of each object (OnAddObject), a named
    /// table and a selection set keep the objects aside and take them through AddOwnedObjects at
    /// Done.
    class TOwnedAppender
    {
    public:
        TOwnedAppender(CmCollection &aList, size_t aRoom);
        ~TOwnedAppender();
        TOwnedAppender(const TOwnedAppender &) = delete;
        TOwnedAppender &operator=(const TOwnedAppender &) = delete;
        void Add(std::shared_ptr<ICadModelBaseObject> aObject);
        void Done();

    private:
        CmCollection &fList;
        bool fDirect = false;
        bool fDone = false;
        size_t fFirst = 0;
        std::vector<std::shared_ptr<ICadModelBaseObject>> fAside;
    };
    std::shared_ptr<ICadModelBaseObject> ItemObj(int Index) override;
    /// \brief Lends the items from aFirst on, as many as aOut holds, as their entity views (null
    /// for an object that is no entity) under one lock and without references: the list keeps
    /// them alive for as long as it is not changed, so the borrower uses them before it (or any
    /// code it calls) changes the list. Answers how many were lent: fewer near the end, none
    /// from the count on or for a negative aFirst.
    int LendEntities(int aFirst, std::span<ICadModelEntity *> aOut) const;
    /// \brief The first object (items in order, each followed by the objects nested in it)
    /// whose handle is Handle. The index is kept exact: a changed handle, an append, a nested
    /// change or a removal is reflected at the next lookup.
    std::shared_ptr<ICadModelBaseObject> HandleToObject(const QString &Handle) override;
    /// \brief True when no object that HandleToObject searches (items and the objects nested in
    /// them) has a handle that spells a hexadecimal number (either case, leading zeros allowed)
    /// of aValue or more: HandleToObject of any such spelling then answers absent, and a caller
    /// handing out new numeric handles may skip the lookup. False when it cannot tell (a handle
    /// was that high at some time since the index was last built): ask HandleToObject. The
    /// answer is as exact as the index: brought up to date first, as HandleToObject does.
    bool HandleValueAboveAll(quint64 aValue);
    int IndexOf(const std::shared_ptr<ICadModelBaseObject> &obj) override;
    void DeleteObj(const std::shared_ptr<ICadModelBaseObject> &obj) override;
    void DeleteItem(int Index) override;
    void Clear() override;
    void Insert(int Index, const std::shared_ptr<ICadModelBaseObject> &obj) override;
    void Replace(int Index, const std::shared_ptr<ICadModelBaseObject> &obj) override;
    bool IsEmpty() override;
    std::shared_ptr<ICadModelCollectionEnumerator> GetBaseEnumerator() override;

    /// \brief Called with each object that is about to be added through AddObjDirect.
    const TCadModelObjEvent &OnAddObject() const { return FOnAddObject; }
    void SetOnAddObject(const TCadModelObjEvent &aEvent) { FOnAddObject = aEvent; }

    /// \brief Tells the process-wide count of model changes (handles, list contents); indexes
    /// over objects they do not own rely on it.
    static quint64 ChangeCounter();

protected:
    struct TCmListEntry
    {
        std::shared_ptr<ICadModelBaseObject> Obj;
        /// The item's entity view (one virtual call, no cast); null for other objects. Not
        /// stored: 8 bytes an item count in a list of millions.
        ICadModelEntity *Entity() const noexcept { return Obj ? Obj->QueryEntity() : nullptr; }
    };

    /// \brief The item at Index as an entity without a cast; absent when it is not one.
    std::shared_ptr<ICadModelEntity> EntityAt(int Index);

    /// \brief The items: a list of a large drawing grows to megabytes, kept on huge pages.
    using TCmList = std::vector<TCmListEntry, TLargeBlockAllocator<TCmListEntry>>;
    TCmList ObjectsList;
    /// \brief Counts the changes of the list other than appends (items taken out, put in
    /// between, replaced, the list cleared): what was found at a position before stays there
    /// while it does not move.
    quint64 fListEdits = 0;

    // Notifications from the objects this collection owns: one was renamed (its name was
    // oldName; counterBefore is the name-change count before the rename), or one took another
    // owner. Only the named tables listen.
    virtual void OwnedObjectRenamed(const CmBaseObject &, const QString &, quint64) {}
    virtual void OwnedNamedObjectLeft() {}

    // The list's own lock, held only for one list operation.
    void LockList() const;
    void UnlockList() const;
    class TListLocker
    {
    public:
        explicit TListLocker(const CmCollection &aList) : FList(aList) { FList.LockList(); }
        ~TListLocker() { FList.UnlockList(); }
        TListLocker(const TListLocker &) = delete;
        TListLocker &operator=(const TListLocker &) = delete;

    private:
        const CmCollection &FList;
    };

private:
    friend class CmBaseObject;

    void CheckIndex(int Index, int Count) const;
    static TCmListEntry MakeEntry(const std::shared_ptr<ICadModelBaseObject> &obj);
    // The list changed: aAppended when aObject was just put at the end, else items were
    // removed, replaced or put in between.
    void ItemsChanged(bool aAppended, ICadModelBaseObject *aObject = nullptr);
    // Items were appended from aFirst on in one step.
    void ItemsAppended(size_t aFirst);
    void RebuildHandleIndex();
    void DiscardHandleIndex();
    // Indexes the items that wait at the end of the list, up to (not including) position
    // aUpTo; true when aWatch was one of them.
    bool IndexWaitingItems(size_t aUpTo, const ICadModelBaseObject *aWatch);
    std::shared_ptr<ICadModelBaseObject> FindInIndex(const QString &Handle, bool &needRebuild);
    // Notifications from the objects below this collection (through their owner chain).
    void NestedHandleChanged(ICadModelBaseObject *obj, const QString &oldHandle,
                             const QString &newHandle, quint64 counterBefore);
    void NestedObjectsChanged();

    TCadModelObjEvent FOnAddObject;
    std::unique_ptr<TCmHandleIndex> fHandlesDict;
    mutable std::atomic_flag fListLock;
};

/// \brief An object with a name.
class CmNamedObject : public CmBaseObject, public virtual ICadModelNamedObject
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;
    // Final: the tables index the name kept here and hear of every change of it.
    QString Get_Name() final;
    void Set_Name(const QString &nName) final;
    const QString *NameRef() const noexcept override { return &fName; }

protected:
    QString fName;
};

/// \brief A named object with a description.
class CmNamedDescribedObject : public CmNamedObject, public virtual ICadModelNamedDescribedObject
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;
    QString Get_Description() override;
    void Set_Description(const QString &nDescription) override;

protected:
    QString fDescription;
};

/// \brief A table of named objects; each table supplies CreateItem.
///
/// Names are found through a hash index built at the first lookup and kept exact across adds,
/// renames and removals, so that a drawing of 50,000 layers or blocks reads in linear time.
class CmNamedObjectCollection : public CmCollection, public virtual ICadModelNamedObjectCollection
{
public:
    CmNamedObjectCollection();
    ~CmNamedObjectCollection() override;

    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;
    std::shared_ptr<ICadModelNamedObject> Add(const QString &Name) override;
    /// \brief Throws EAbstractError: only the concrete tables create items.
    std::shared_ptr<ICadModelNamedObject> CreateItem() override;
    /// \brief The first item (in list order) whose name equals Name exactly (case-sensitive, no
    /// trimming); absent when there is none.
    std::shared_ptr<ICadModelNamedObject> GetByName(const QString &Name) override;
    std::shared_ptr<ICadModelNamedObject> GetOrCreate(const QString &Name) override;

    /// \brief What GetByName(Name) would answer, as the model object, when it is the item
    /// remembered last (RememberFound) and nothing that could change the answer happened since:
    /// no item taken out, put in between or replaced, no model object renamed, and every item a
    /// model object with its name kept here (whose renames are counted). Null otherwise: ask
    /// GetByName. The object is the table's own for as long as the list keeps it.
    const CmBaseObject *RecallFound(const QString &Name) const noexcept;
    /// \brief Remembers aFound as what GetByName(Name) has just answered (the caller has not
    /// changed the table since); RecallFound answers it again while the table stays so.
    void RememberFound(const QString &Name, const ICadModelNamedObject &aFound);

    // The list operations, which keep the name index in step.
    void AddObjDirect(const std::shared_ptr<ICadModelBaseObject> &obj) override;
    void DeleteItem(int Index) override;
    void Clear() override;
    void Insert(int Index, const std::shared_ptr<ICadModelBaseObject> &obj) override;
    void Replace(int Index, const std::shared_ptr<ICadModelBaseObject> &obj) override;

protected:
    void OwnedObjectRenamed(const CmBaseObject &obj, const QString &oldName, quint64 counterBefore) override;
    void OwnedNamedObjectLeft() override;

private:
    void NamesChanged();
    void RebuildNameIndex();
    // The position of the first item named Name, -1 when none; needRebuild when the index
    // turned out not to match the list.
    int FindName(const QString &Name, bool &needRebuild);

    std::unique_ptr<TCmNameIndex> fNames;
    // Items GetByName found lately and their named interfaces, a slot by position (an entity
    // list names a handful of layers and linetypes in turn).
    struct TFoundName {
        const ICadModelBaseObject *Base = nullptr;
        std::weak_ptr<ICadModelNamedObject> Named;
    };
    std::array<TFoundName, 16> fFound;
    // The item RememberFound was told of last, with the counts it holds for.
    struct TRemembered {
        QString Name;
        const CmBaseObject *Item = nullptr;
        quint64 ListEdits = 0;
        quint64 Renames = 0;
    };
    TRemembered fRemembered;
    // The leading items known to keep their name here (NameRef), counted while fListEdits was
    // fNamedEdits: they grow with appends and are counted again after other changes.
    size_t fNamedItems = 0;
    quint64 fNamedEdits = 0;
};

/// \brief Position of a forward pass. The count is read afresh at each step, so items appended
/// during the pass are visited.
struct TCmForwardPass
{
    bool Start = true;
    int Index = 0;
    bool Advance(int aCount);
};

/// \brief A forward pass over a collection; it holds the collection for as long as it lives.
class CmCollectionEnumerator : public virtual ICadModelCollectionEnumerator
{
public:
    explicit CmCollectionEnumerator(std::shared_ptr<CmCollection> aCollection);
    bool MoveNext() override;
    std::shared_ptr<ICadModelBaseObject> GetCurrent() override;

private:
    std::shared_ptr<CmCollection> fCollection;
    TCmForwardPass fPass;
};

/// \brief A forward pass over an entity list.
class CmEntityCollectionEnumerator : public virtual ICadModelEntitiesEnumerator
{
public:
    explicit CmEntityCollectionEnumerator(std::shared_ptr<CmEntitiesCollection> aCollection);
    bool MoveNext() override;
    std::shared_ptr<ICadModelEntity> GetCurrent() override;

private:
    std::shared_ptr<CmEntitiesCollection> fCollection;
    TCmForwardPass fPass;
};

/// \brief A pass over an entity list from the last item to the first; items appended during the
/// pass are not visited.
class CmEntityCollectionReverseEnumerator : public virtual ICadModelEntitiesEnumerator
{
public:
    explicit CmEntityCollectionReverseEnumerator(std::shared_ptr<CmEntitiesCollection> aCollection);
    bool MoveNext() override;
    std::shared_ptr<ICadModelEntity> GetCurrent() override;

private:
    std::shared_ptr<CmEntitiesCollection> fCollection;
    bool fStart = true;
    int fEnumerator = 0;
};

/// \brief Hands out reverse passes over an entity list. The list holds this object, so the
/// reference back is weak; a pass over a list that is gone is empty.
class CmEntityCollectionReverseEnumerable : public virtual ICadModelEntitiesEnumerable
{
public:
    explicit CmEntityCollectionReverseEnumerable(const std::shared_ptr<CmEntitiesCollection> &aCollection);
    std::shared_ptr<ICadModelEntitiesEnumerator> GetEnumerator() override;

private:
    std::weak_ptr<CmEntitiesCollection> fCollection;
};

/// \brief A collection of entities with geometry queries, bulk edits and a switchable
/// enumeration order; every operation that visits entities follows that order. Entities of no
/// kind (bare CmEntity: no geometry, no box) are never the nearest and are left as they are by
/// Move, Rotate and Scale; they still take SelectAll and DeselectAll.
class CmEntitiesCollection : public CmCollection, public virtual ICadModelEntitiesCollection
{
public:
    CmEntitiesCollection();
    ~CmEntitiesCollection() override;

    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    std::shared_ptr<ICadModelEntity> Item(int Index) override;
    bool GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) override;
    bool IsInsideRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override;
    bool IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override;
    bool GetClosestKeyPoint(const TCadPoint3D &RefPoint, bool CheckVisibility,
                            PCadPoint3D &ResultPoint) override;
    bool GetClosestEntity(const TCadPoint3D &RefPoint, bool CheckVisibility,
                          std::shared_ptr<ICadModelEntity> &ResultEntity) override;
    void SelectAll() override;
    void DeselectAll() override;
    void Move(const TCadPoint3D &Vector) override;
    void Rotate(const TCadPoint3D &BasePoint, double RotationAngle) override;
    void Scale(const TCadPoint3D &BasePoint, double ScaleFactor) override;
    std::shared_ptr<ICadModelEntitiesEnumerator> GetEnumerator() override;
    void SetCustomEnumerator(const std::shared_ptr<ICadModelEntitiesEnumerable> &aEnumerable) override;
    void SetDefaultEnumerator() override;
    void SetDefaultReverseEnumerator() override;
    void SaveCustomEnumerable() override;
    /// \brief Throws EListError when more choices are restored than were saved.
    void RestoreCustomEnumerable() override;
    std::shared_ptr<ICadModelEntity> ForEach(const TEntitiesCollectionForEachMethod &aMethod) override;

protected:
    /// \brief Calls aVisit for every entity in the current enumeration order.
    template<typename TVisit>
    void VisitEntities(TVisit &&aVisit);

    std::shared_ptr<ICadModelEntitiesEnumerable> fCustomEnumerable;
    std::unique_ptr<std::vector<std::shared_ptr<ICadModelEntitiesEnumerable>>> fCustomEnumerableStack;
};

/// \brief An entity list that creates entities: model space, block definitions, the members of
/// a complex entity, the holes of a polygon, the attributes of a block reference.
class CmEntities : public CmEntitiesCollection,
                   public virtual ICadModelPlanarEntityCreator,
                   public virtual ICadModelTextEntityCreator,
                   public virtual ICadModelEntityCreator,
                   public virtual ICadModelPlanarEntities,
                   public virtual ICadModelTextEntities,
                   public virtual ICadModelEntitiesEnumerable,
                   public virtual ICadModelEntities
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;
    std::shared_ptr<ICadModelEntitiesEnumerator> GetEnumerator() override;

    // The entity creators (implemented with the entity kinds, CadModelImplCreators.cpp).
    std::shared_ptr<ICadModelTextEntity> AddText(const QString &TextString,
                                                 const TCadPoint3D &InsertionPoint,
                                                 double Height) override;
    std::shared_ptr<ICadModelPolylineEntity> Add3DPoly(const TCadPoint3DArray &VerticesList) override;
    std::shared_ptr<ICadModelPolylineEntity> Add3DPoly(const std::shared_ptr<IPoint3DList> &VerticesList) override;
    std::shared_ptr<ICadModelPolyarcEntity> AddPolyline(const TCadPoint3DArray &VerticesList) override;
    std::shared_ptr<ICadModelCircleEntity> AddCircle(const TCadPoint3D &Center, double Radius) override;
    std::shared_ptr<ICadModelInsertionPointEntity> AddPoint(const TCadPoint3D &Origin) override;
    std::shared_ptr<ICadModelArcEntity> AddArc(const TCadPoint3D &Center, double Radius,
                                               double StartAngle, double EndAngle) override;
    std::shared_ptr<ICadModelSymbolEntity> InsertBlock(const TCadPoint3D &InsertionPoint,
                                                       const QString &Name, double Xscale,
                                                       double Yscale, double Zscale,
                                                       double Rotation) override;
    std::shared_ptr<ICadModelEllipseEntity> AddEllipse(const TCadPoint3D &Center,
                                                       const TCadPoint3D &SizeXYAndRotation,
                                                       const TCadPoint3D &aArcSection,
                                                       double aXDeltaCenter,
                                                       double aYDeltaCenter) override;
};

/// \brief A block definition: a named entity list.
class CmBlock : public CmEntities, public virtual ICadModelNamedObject, public virtual ICadModelBlock
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;
    // Final: the block table indexes the name kept here and hears of every change of it.
    QString Get_Name() final;
    void Set_Name(const QString &value) final;
    const QString *NameRef() const noexcept override { return &fName; }

protected:
    QString fName;
};

/// \brief A named selection: lists entities without owning them and fills itself by window,
/// crossing, fence and polygon selections over its document's model space.
class CmSelectionSet : public CmBlock, public virtual ICadModelSelectionSet
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    /// \brief Adds obj without ownership, whatever is asked.
    void AddObj(const std::shared_ptr<ICadModelBaseObject> &obj, bool OwnObject) override;
    void AddObjects(const std::shared_ptr<ICadModelCollection> &objects, bool OwnObjects) override;

    void Select(int Mode, const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override;
    void SelectByPolygon(int Mode, const std::shared_ptr<IPointList> &PointList) override;
    void Select(int Mode, const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint,
                bool includeLinear, bool includeTexts, bool includeSymbols) override;
    void SelectByPolygon(int Mode, const std::shared_ptr<IPointList> &PointList,
                         bool includeLinear, bool includeTexts, bool includeSymbols) override;
    void Delete() override;

private:
    template<typename TTest>
    void SelectFromModelSpace(bool aCheckVisibility, bool includeLinear, bool includeTexts,
                              bool includeSymbols, TTest &&aTest);
};

// The entity classes.
#include "CadModelImplEntity.h"
// The named tables and the view window.
#include "CadModelImplTables.h"
// The database and the document.
#include "CadModelImplDocument.h"

/// \brief Any object's handle as UTF-16: without a copy where the model keeps it so, else
/// written into aStore.
QStringView CmObjectHandleView(ICadModelBaseObject &aObject, QString &aStore);
