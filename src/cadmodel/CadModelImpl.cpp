// Root object, collections and their handle index, named objects and tables, collection passes.
#include "CadModelImpl_p.h"

#include "CadModelImplArena_p.h"

#include <QAnyStringView>
#include <QByteArrayView>
#include <QUtf8StringView>

#include <algorithm>
#include <type_traits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>
#include <thread>

using namespace cmimpl;

// ---------------------------------------------------------------------------------------------
// CmBaseObject
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// TCmHandleText
// ---------------------------------------------------------------------------------------------

// A longer handle: its length and characters in one heap block, so that it costs one block
// (a county file's identifiers run to twenty characters and more).
struct TCmHandleText::THeapText
{
    // Counted in UTF-16 code units, not bytes. It never changes once the block is made, since each
    // Assign or AssignFrom makes a new block.
    qsizetype Length;

    // The characters start right after the header, so a block must be allocated with room for
    // sizeof(THeapText) plus two bytes for each unit.
    char16_t *Chars() noexcept { return reinterpret_cast<char16_t *>(this + 1); }
    const char16_t *Chars() const noexcept { return reinterpret_cast<const char16_t *>(this + 1); }
};

// The block's address is kept in the bytes of fChars, and memcpy takes it out because that array
// need not be aligned for a pointer. The result means something only while fLength is HeapMark.
TCmHandleText::THeapText *TCmHandleText::HeapText() const noexcept
{
    THeapText *text = nullptr;
    std::memcpy(&text, fChars, sizeof text);
    return text;
}

// Leaves the text empty and inline, so a second call has nothing to free. Only the heap form owns
// memory; for the others it is enough to drop the length.
void TCmHandleText::Release() noexcept
{
    if (fLength == HeapMark)
        std::free(HeapText());
    fLength = 0;
}

// Tries the forms from the tightest to the loosest: UTF-16 in place, then Latin-1 in place for a
// longer text of narrow characters, then a heap block. View and ToString later tell the form from
// fLength alone.
void TCmHandleText::Assign(const QString &aText)
{
    const qsizetype length = aText.size();
    if (length <= InlineCapacity) {
        Release();
        std::memcpy(fChars, aText.utf16(), size_t(length) * sizeof(char16_t));
        fLength = quint8(length);
        return;
    }
    if (length <= Latin1Capacity) {
        const char16_t *chars = reinterpret_cast<const char16_t *>(aText.utf16());
        // One wide character is enough to rule this form out: U+00E9 fits a byte, while a text
        // holding U+0416 goes on to the heap block below.
        if (std::all_of(chars, chars + length, [](char16_t c) { return c < 0x100; })) {
            Release();
            char *bytes = reinterpret_cast<char *>(fChars);
            for (qsizetype i = 0; i < length; ++i)
                bytes[i] = char(chars[i]);
            // The mark and the length share the one byte; readers mask the mark off to get the
            // length back.
            fLength = quint8(Latin1Mark | length);
            return;
        }
    }
    // The new block is made and filled before the old text is released, so a failed allocation
    // throws with the old handle still whole. Set_Handle can then put things back.
    void *raw = std::malloc(sizeof(THeapText) + size_t(length) * sizeof(char16_t));
    if (!raw)
        throw std::bad_alloc();
    auto *text = new (raw) THeapText{length};
    std::memcpy(text->Chars(), aText.utf16(), size_t(length) * sizeof(char16_t));
    Release();
    std::memcpy(fChars, &text, sizeof text);
    fLength = HeapMark;
}

// Gives this text a heap block of its own when the other has one, as Release frees a block without
// asking who else points to it.
void TCmHandleText::AssignFrom(const TCmHandleText &aOther)
{
    // Without this test an inline text assigned to itself would be lost: Release sets fLength to
    // 0, and that 0 would then be read back as the other's length.
    if (&aOther == this)
        return;
    if (aOther.fLength != HeapMark) {
        Release();
        // The whole array is copied whichever inline form it holds; the length byte copied after
        // it says how to read it.
        std::memcpy(fChars, aOther.fChars, sizeof fChars);
        fLength = aOther.fLength;
        return;
    }
    const THeapText *source = aOther.HeapText();
    void *raw = std::malloc(sizeof(THeapText) + size_t(source->Length) * sizeof(char16_t));
    if (!raw)
        throw std::bad_alloc();
    auto *text = new (raw) THeapText{source->Length};
    std::memcpy(text->Chars(), source->Chars(), size_t(source->Length) * sizeof(char16_t));
    Release();
    std::memcpy(fChars, &text, sizeof text);
    fLength = HeapMark;
}

// Works for every form, because a heap block's address travels with the bytes of fChars. Nothing
// is allocated, so Set_Handle can use it to put an old handle back while an exception is on its
// way.
void TCmHandleText::Swap(TCmHandleText &aOther) noexcept
{
    std::swap(fChars, aOther.fChars);
    std::swap(fLength, aOther.fLength);
}

// The view points into this object or its heap block and is good only until the text is assigned,
// swapped or destroyed.
QAnyStringView TCmHandleText::View() const noexcept
{
    // The heap mark is compared as a whole value before the Latin-1 bit is looked at; ToString
    // keeps the same order.
    if (fLength == HeapMark) {
        const THeapText *text = HeapText();
        return QStringView(text->Chars(), text->Length);
    }
    if (fLength & Latin1Mark)
        return QLatin1StringView(reinterpret_cast<const char *>(fChars), fLength & ~Latin1Mark);
    return QStringView(fChars, fLength);
}

// Always a copy of the characters, so unlike View the result outlives the handle.
QString TCmHandleText::ToString() const
{
    if (fLength == HeapMark) {
        const THeapText *text = HeapText();
        return QString(reinterpret_cast<const QChar *>(text->Chars()), text->Length);
    }
    if (fLength & Latin1Mark)
        return QString::fromLatin1(reinterpret_cast<const char *>(fChars), fLength & ~Latin1Mark);
    return QString(reinterpret_cast<const QChar *>(fChars), fLength);
}

// ---------------------------------------------------------------------------------------------
// TCmUtf8Text
// ---------------------------------------------------------------------------------------------

// The block: a count of the texts sharing it, the length (bytes of UTF-8, or code units of
// UTF-16 when the top bit is set), then the characters.
struct TCmUtf8Text::TBlock
{
    std::atomic<quint32> Refs;
    // Holds the mark as well as the count: read it through Size and IsUtf16, not directly.
    quint32 Length;

    static constexpr quint32 Utf16Mark = 0x80000000u;

    char *Data() noexcept { return reinterpret_cast<char *>(this + 1); }
    const char *Data() const noexcept { return reinterpret_cast<const char *>(this + 1); }
    bool IsUtf16() const noexcept { return (Length & Utf16Mark) != 0; }
    quint32 Size() const noexcept { return Length & ~Utf16Mark; }

    // Short texts (an attribute text's tag, ";AT=NR") take their blocks from the entity arena, as
    // their entities do; longer ones, of every length, from the heap, which joins the room of
    // freed blocks where the arena's lists of one size each would keep it apart.
    static constexpr std::size_t ArenaBytes = 32;

    /// Bytes of the block with its characters, as New was asked for them.
    std::size_t Bytes() const noexcept { return sizeof(TBlock) + (IsUtf16() ? Size() * sizeof(char16_t) : Size()); }

    // aBytes is the room for the characters and aLength the value for the Length field, mark
    // included. The two must agree, as Release works out the block's size again from Length to
    // pick the matching way to free it. With the header at 8 bytes, 24 bytes of text still go to
    // the arena and 25 go to the heap.
    static TBlock *New(std::size_t aBytes, quint32 aLength)
    {
        // Keeps the length clear of the mark bit. The callers have already narrowed it to 32 bits,
        // so the full size has to be checked here, before the field is stored.
        if (aBytes >= Utf16Mark)
            throw std::length_error("TCmUtf8Text: text too long");
        void *raw = nullptr;
        if (sizeof(TBlock) + aBytes <= ArenaBytes) {
            raw = cmimpl::ArenaAllocate(sizeof(TBlock) + aBytes, alignof(TBlock));
        } else {
            raw = std::malloc(sizeof(TBlock) + aBytes);
            if (!raw)
                throw std::bad_alloc();
        }
        auto *block = new (raw) TBlock;
        // The creator holds the first reference. No other thread can see the block yet, so no
        // ordering is needed.
        block->Refs.store(1, std::memory_order_relaxed);
        block->Length = aLength;
        return block;
    }
};

namespace {

// The first half of a surrogate pair lies in 0xD800 to 0xDBFF.
bool Utf8IsHighSurrogate(char16_t c) noexcept
{
    return c >= 0xD800 && c < 0xDC00;
}

// The second half of a surrogate pair lies in 0xDC00 to 0xDFFF.
bool Utf8IsLowSurrogate(char16_t c) noexcept
{
    return c >= 0xDC00 && c < 0xE000;
}

/// Bytes of the UTF-8 form of aText; -1 when it holds a lone surrogate (no UTF-8 form).
qsizetype Utf8LengthOf(QStringView aText) noexcept
{
    const char16_t *p = aText.utf16();
    const qsizetype n = aText.size();
    // The ranges below must stay in step with those in Utf8Encode, which writes into a buffer of
    // exactly this size. For the characters U+0041, U+00E9, U+20AC and U+1F600 the sum is 1 + 2 +
    // 3 + 4 = 10.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (Utf8IsHighSurrogate(c)) {
            // A first half needs its second half right behind it; at the end of the text or before
            // anything else it stands alone.
            if (i + 1 >= n || !Utf8IsLowSurrogate(p[i + 1]))
                return -1;
            bytes += 4;
            // The pair is counted as one character, so its second half is stepped over.
            ++i;
        } else if (Utf8IsLowSurrogate(c)) {
            // Pairs skip their second half, so one met here has no first half before it.
            return -1;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

/// Writes the UTF-8 form of well-formed aText to aOut (Utf8LengthOf bytes).
void Utf8Encode(QStringView aText, char *aOut) noexcept
{
    // No bounds or pairing are checked here: call it only after Utf8LengthOf has given a count of
    // zero or more for the same text.
    const char16_t *p = aText.utf16();
    const qsizetype n = aText.size();
    auto *out = reinterpret_cast<unsigned char *>(aOut);
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            *out++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (Utf8IsHighSurrogate(char16_t(c))) {
            // Joins the pair and steps past its second half. For D83D DE00: 0x10000 + (0x3D << 10)
            // + 0x200 = 0x1F600, written below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[++i]) - 0xDC00);
            *out++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
}

} // namespace

// Shares the block instead of copying the text. The other text already holds a reference, so the
// count cannot reach zero meanwhile and a relaxed add will do.
TCmUtf8Text::TCmUtf8Text(const TCmUtf8Text &aOther) noexcept : fBlock(aOther.fBlock)
{
    if (fBlock)
        fBlock->Refs.fetch_add(1, std::memory_order_relaxed);
}

TCmUtf8Text &TCmUtf8Text::operator=(const TCmUtf8Text &aOther) noexcept
{
    if (aOther.fBlock)
        aOther.fBlock->Refs.fetch_add(1, std::memory_order_relaxed);
    Release();
    fBlock = aOther.fBlock;
    return *this;
}

// Whoever takes the count from 1 to 0 frees the block. The acquire and release order makes the
// other holders' reads come before the freeing.
void TCmUtf8Text::Release() noexcept
{
    if (fBlock && fBlock->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // Worked out before the block is destroyed, since it is read from the header. The
        // comparison with ArenaBytes must match the one in New, or a block would go back to the
        // wrong allocator.
        const std::size_t bytes = fBlock->Bytes();
        fBlock->~TBlock();
        if (bytes <= TBlock::ArenaBytes)
            cmimpl::ArenaDeallocate(fBlock, bytes, alignof(TBlock));
        else
            std::free(fBlock);
    }
    fBlock = nullptr;
}

// Stores UTF-8 where the text has such a form and plain UTF-16 where a lone surrogate rules it
// out, so ToString gives back the same characters either way. An empty text has no block at all.
void TCmUtf8Text::Assign(QStringView aText)
{
    if (aText.isEmpty()) {
        Release();
        return;
    }
    TBlock *block = nullptr;
    const qsizetype bytes = Utf8LengthOf(aText);
    if (bytes >= 0) {
        block = TBlock::New(std::size_t(bytes), quint32(bytes));
        Utf8Encode(aText, block->Data());
    } else {
        const std::size_t units = std::size_t(aText.size());
        // New is asked for bytes while the length is kept in code units: 5 units need 10 bytes and
        // are stored as 5 with the mark set.
        block = TBlock::New(units * sizeof(char16_t), quint32(units) | TBlock::Utf16Mark);
        std::memcpy(block->Data(), aText.utf16(), units * sizeof(char16_t));
    }
    // Only now is the old block let go, so a throw from New leaves the old text in place.
    Release();
    fBlock = block;
}

// Takes the bytes as they are, with no check of their encoding; SetXDataStringUtf8 checks them
// before it calls this.
void TCmUtf8Text::AssignUtf8(std::string_view aText)
{
    if (aText.empty()) {
        Release();
        return;
    }
    TBlock *block = TBlock::New(aText.size(), quint32(aText.size()));
    std::memcpy(block->Data(), aText.data(), aText.size());
    Release();
    fBlock = block;
}

// A text without a block gives a null QString, which also counts as empty.
QString TCmUtf8Text::ToString() const
{
    if (!fBlock)
        return QString();
    if (fBlock->IsUtf16())
        return QString(reinterpret_cast<const QChar *>(fBlock->Data()), qsizetype(fBlock->Size()));
    return QString::fromUtf8(fBlock->Data(), qsizetype(fBlock->Size()));
}

// Compares bytes, with no decoding and no allocation. A text without a block equals only the empty
// one.
bool TCmUtf8Text::EqualsUtf8(std::string_view aText) const noexcept
{
    if (!fBlock)
        return aText.empty();
    // A block in UTF-16 holds a lone surrogate, which no UTF-8 text reads as.
    return !fBlock->IsUtf16() && fBlock->Size() == aText.size() &&
           std::memcmp(fBlock->Data(), aText.data(), aText.size()) == 0;
}

// Either stored form is compared in place, so Set_XDataString can find that nothing changed
// without making a QString.
bool TCmUtf8Text::Equals(QStringView aText) const noexcept
{
    if (!fBlock)
        return aText.isEmpty();
    if (fBlock->IsUtf16())
        return QStringView(reinterpret_cast<const char16_t *>(fBlock->Data()), qsizetype(fBlock->Size())) == aText;
    return QAnyStringView::equal(QUtf8StringView(fBlock->Data(), qsizetype(fBlock->Size())), aText);
}

// ---------------------------------------------------------------------------------------------
// CmBaseObject
// ---------------------------------------------------------------------------------------------

QString CmBaseObject::Get_Handle()
{
    return fHandle.ToString();
}

// The view points either into the stored handle or into aStore, so it lasts only until one of them
// changes. Handles kept as UTF-16, inline or on the heap, cost no allocation and leave aStore
// alone.
QStringView CmBaseObject::HandleUtf16(QString &aStore) const
{
    // Some longer handles are kept in Latin-1: those are made a text.
    QStringView utf16;
    const bool isUtf16 = fHandle.View().visit([&utf16](auto aText) {
        if constexpr (std::is_same_v<decltype(aText), QStringView>) {
            utf16 = aText;
            return true;
        } else {
            return false;
        }
    });
    if (isUtf16)
        return utf16;
    aStore = fHandle.ToString();
    return aStore;
}

// Objects of this model lend their stored handle; any other implementation is asked for a QString,
// which aStore keeps alive for the view. Callers must keep aStore as long as they use the result.
QStringView CmObjectHandleView(ICadModelBaseObject &aObject, QString &aStore)
{
    if (const CmBaseObject *const model = aObject.QueryCmObject())
        return model->HandleUtf16(aStore);
    aStore = aObject.Get_Handle();
    return aStore;
}

// Changes the handle, moves the global change counter on, then tells each collection up the owner
// chain that keeps a handle index, so that it can follow the change from the old handle to the
// new.
void CmBaseObject::Set_Handle(const QString &handle)
{
    // An object without a handle (a new copy) is told apart from the handle at once.
    if (fHandle.IsEmpty() ? handle.isEmpty() : fHandle.View() == handle)
        return;
    // Only collections above the object are told of the change: without them (no index
    // anywhere, or no owner) the old handle is not made a text.
    std::shared_ptr<ICadModelInterface> owner = AnyIndex() ? fOwner.lock() : nullptr;
    if (!owner) {
        fHandle.Assign(handle);
        gChangeCounter.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The old handle is kept aside as it was stored and made a text only for a collection above
    // that keeps a handle index: most owner chains have none.
    TCmHandleText old;
    // Leaves fHandle empty and the old text in the local without copying, so the catch below can
    // swap it back if the new handle cannot be stored.
    old.Swap(fHandle);
    try {
        fHandle.Assign(handle);
    } catch (...) {
        fHandle.Swap(old);
        throw;
    }
    // fetch_add returns the count from before this change, and that is the value each index is
    // given along with the two handles.
    const quint64 before = gChangeCounter.fetch_add(1, std::memory_order_relaxed);
    QString oldHandle;
    bool oldMade = false;
    ForEachCollectionUpFrom(std::move(owner), [&](CmCollection &coll) {
        if (!coll.fHandlesDict)
            return;
        // The text is made at the first indexed collection and reused for those further up.
        if (!oldMade) {
            try {
                oldHandle = old.ToString();
                oldMade = true;
            } catch (const std::exception &) {
                // The handle has changed all the same: the index is made afresh at its next use.
                coll.NestedObjectsChanged();
                return;
            }
        }
        coll.NestedHandleChanged(this, oldHandle, handle, before);
    });
}

std::shared_ptr<ICadModelDocument> CmBaseObject::Get_Document()
{
    // Up the owners with one reference at a time: the owners of the model answer as this one
    // does, so their chain is walked here; an owner of another family is asked itself.
    std::shared_ptr<ICadModelInterface> owner = fOwner.lock();
    while (owner) {
        // The result shares ownership with the owner but points at its document interface, so
        // holding the document keeps the owner alive.
        if (ICadModelDocument *document = owner->QueryDocument())
            return std::shared_ptr<ICadModelDocument>(std::move(owner), document);
        ICadModelBaseObject *base = owner->QueryBaseObject();
        if (!base)
            return nullptr;
        const CmBaseObject *model = base->QueryCmObject();
        if (!model)
            return base->Get_Document();
        // The lock is taken through model before the old owner is let go, and that may destroy
        // what model points to: do not use model or base after this line.
        owner = model->fOwner.lock();
    }
    return nullptr;
}

std::shared_ptr<ICadModelInterface> CmBaseObject::Get_Owner()
{
    return fOwner.lock();
}

// The owner is held weakly, so an object does not keep its owner alive. The new owner is stored
// first, then a table losing a named object and the indexed collections above both owners are
// told.
void CmBaseObject::Set_Owner(const std::shared_ptr<ICadModelInterface> &owner)
{
    std::shared_ptr<ICadModelInterface> oldOwner = fOwner.lock();
    // The same pointer is not proof enough: an owner that has died also locks to null. Passing
    // null then goes on and clears the dead reference.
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
    return fXDataString.ToString();
}

// An equal value returns early, so the document's handler is called for real changes only.
void CmBaseObject::Set_XDataString(const QString &value)
{
    if (fXDataString.Equals(value))
        return;
    fXDataString.Assign(value);
    XDataStringChanged();
}

// Stores valid UTF-8 straight, without a QString in between. Invalid bytes go through QString,
// which puts replacement characters in their place, so the stored block is well-formed.
void CmBaseObject::SetXDataStringUtf8(std::string_view aValue)
{
    if (!QByteArrayView(aValue.data(), qsizetype(aValue.size())).isValidUtf8()) {
        Set_XDataString(QString::fromUtf8(aValue.data(), qsizetype(aValue.size())));
        return;
    }
    if (fXDataString.EqualsUtf8(aValue))
        return;
    fXDataString.AssignUtf8(aValue);
    XDataStringChanged();
}

// The handler is looked up through the owners at each change; an object outside a document changes
// silently. Calling it needs the object to be held by a shared_ptr, as shared_from_this throws
// otherwise.
void CmBaseObject::XDataStringChanged()
{
    if (auto document = Get_Document()) {
        if (TCadModelObjEvent handler = document->Get_OnModifyObjectXData())
            handler(std::static_pointer_cast<ICadModelBaseObject>(shared_from_this()));
    }
}

// IndexOf compares objects by this pointer, not by the interface pointers it is given.
ICadModelInterface *CmBaseObject::GetObject()
{
    return this;
}

std::shared_ptr<ICadModelBaseObject> CmBaseObject::CreateEmpty()
{
    return std::make_shared<CmBaseObject>();
}

// Shares the ownership the object already has, so it cannot be used in a constructor or on an
// object no shared_ptr holds.
std::shared_ptr<ICadModelInterface> CmBaseObject::SelfAsInterface()
{
    return std::static_pointer_cast<ICadModelInterface>(shared_from_this());
}

// The counter moves on even when no index exists; only the walk up the owners is saved then.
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
    // The size is room set aside, not a count: the new list is still empty.
    auto result = std::make_shared<CmCollection>();
    result->Reserve(aSize);
    return result;
}

void CmCollection::Reserve(int aSize)
{
    // A negative size would turn into a huge one in the cast, so only positive sizes are passed
    // on.
    if (aSize > 0)
        ObjectsList.reserve(size_t(aSize));
}

std::shared_ptr<ICadModelBaseObject> CmCollection::CreateEmpty()
{
    return std::make_shared<CmCollection>();
}

// One counter for all objects and lists: a new value says that something changed, not that it
// changed in this list.
quint64 CmCollection::ChangeCounter()
{
    return gChangeCounter.load(std::memory_order_relaxed);
}

// The list's own lock: held only for the one list operation, never while calling out.
void CmCollection::LockList() const
{
    // The lock does not nest. A method that holds it and calls Get_Count or ItemObj on the same
    // list would wait for itself for ever.
    while (fListLock.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
}

void CmCollection::UnlockList() const
{
    fListLock.clear(std::memory_order_release);
}

// Holds the lock to the end of the enclosing block, which is why many methods open an inner block
// and call out only after it.
#define CM_LOCKED_LIST() const TListLocker listLocker_(*this)

// The count is passed in by the caller, so that the check and the access that follows see the list
// under the same lock.
void CmCollection::CheckIndex(int Index, int Count) const
{
    if (Index < 0 || Index >= Count)
        throw EListError(Index);
}

CmCollection::TCmListEntry CmCollection::MakeEntry(const std::shared_ptr<ICadModelBaseObject> &obj)
{
    return TCmListEntry{obj};
}

// Another thread may change the list as soon as the lock is gone, so the count is no promise for a
// later ItemObj.
int CmCollection::Get_Count()
{
    CM_LOCKED_LIST();
    return int(ObjectsList.size());
}

// The owner is set before the object is listed, so the add hook and the index meet it with its new
// owner. A null object is listed as an empty entry.
void CmCollection::AddObj(const std::shared_ptr<ICadModelBaseObject> &obj, bool OwnObject)
{
    if (OwnObject && obj)
        obj->Set_Owner(SelfAsInterface());
    AddObjDirect(obj);
}

// Nothing is removed from the source: its objects end up in both lists, and with OwnObjects they
// take this list as owner.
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
    // Called outside the lock, so the hook may use the list, and before the append, so a hook that
    // throws leaves the list as it was.
    if (FOnAddObject)
        FOnAddObject(obj);
    {
        CM_LOCKED_LIST();
        ObjectsList.push_back(MakeEntry(obj));
    }
    // The caller's reference keeps the object alive; the list's own is not touched after the lock.
    ItemsChanged(true, obj.get());
}

namespace {

// Named tables and selection sets list objects their own way: they take many objects through
// AddObj one by one.
bool ListsEachObjectItsOwnWay(CmCollection &aList)
{
    return dynamic_cast<CmNamedObjectCollection *>(&aList) || dynamic_cast<CmSelectionSet *>(&aList);
}

} // namespace

// Lists many entities with one announcement in place of one for each. The hook runs for all of
// them first, before their owner is set, whereas AddObj sets the owner before the hook. Null
// entities are listed but get no owner.
void CmCollection::AddOwnedEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities)
{
    if (aEntities.empty())
        return;
    if (ListsEachObjectItsOwnWay(*this)) {
        for (const auto &entity : aEntities)
            AddObj(entity, true);
        return;
    }
    if (FOnAddObject)
        for (const auto &entity : aEntities)
            FOnAddObject(entity);
    size_t first = 0;
    {
        CM_LOCKED_LIST();
        // The position of the first new entry: with 10 items listed and 3 to add, ItemsAppended is
        // told 10. The room is taken here too, so a failed allocation comes before any owner has
        // changed.
        first = ObjectsList.size();
        ObjectsList.reserve(first + aEntities.size());
    }
    // Owners are set between the two locked blocks, as Set_Owner walks up the collections and may
    // come back to this one.
    const std::shared_ptr<ICadModelInterface> self = SelfAsInterface();
    for (const auto &entity : aEntities)
        if (entity)
            entity->Set_Owner(self);
    {
        CM_LOCKED_LIST();
        for (const auto &entity : aEntities)
            ObjectsList.push_back(MakeEntry(entity));
    }
    ItemsAppended(first);
}

// Takes the references over instead of copying them and leaves the caller's vector empty. There is
// no Set_Owner on the direct path; only tables and selection sets get one, through AddObj.
void CmCollection::AddOwnedObjects(std::vector<std::shared_ptr<ICadModelBaseObject>> &&aObjects)
{
    if (aObjects.empty())
        return;
    if (ListsEachObjectItsOwnWay(*this)) {
        for (const auto &object : aObjects)
            AddObj(object, true);
        aObjects.clear();
        return;
    }
    if (FOnAddObject)
        for (const auto &object : aObjects)
            FOnAddObject(object);
    size_t first = 0;
    {
        CM_LOCKED_LIST();
        first = ObjectsList.size();
        ObjectsList.reserve(first + aObjects.size());
        for (auto &object : aObjects)
            ObjectsList.push_back(TCmListEntry{std::move(object)});
    }
    // The moved-from entries are null by now; clearing gives the same empty vector as the other
    // path.
    aObjects.clear();
    ItemsAppended(first);
}

// The way is chosen once: with no add hook on an ordinary list, objects go straight into it;
// otherwise they are gathered aside until Done. aRoom is only a reservation, and more objects may
// be added.
CmCollection::TOwnedAppender::TOwnedAppender(CmCollection &aList, size_t aRoom)
    : fList(aList),
      fDirect(!aList.FOnAddObject && !ListsEachObjectItsOwnWay(aList))
{
    if (!fDirect) {
        fAside.reserve(aRoom);
        return;
    }
    const TListLocker lock(fList);
    fFirst = fList.ObjectsList.size();
    fList.ObjectsList.reserve(fFirst + aRoom);
}

// Without Done the list goes back to what it was: with 4 items at the start and 3 added, entries 4
// to 6 are taken out again. Objects gathered aside never reached the list and simply go with the
// appender.
CmCollection::TOwnedAppender::~TOwnedAppender()
{
    if (fDone || !fDirect)
        return;
    // Not done: what was listed leaves the list unannounced, let go of after the lock.
    std::vector<TCmListEntry> listed;
    {
        const TListLocker lock(fList);
        auto &items = fList.ObjectsList;
        // The list may have become shorter than fFirst in the meantime, for instance by Clear; the
        // smaller of the two keeps the iterator within it.
        const auto first = items.begin() + std::ptrdiff_t(std::min(fFirst, items.size()));
        listed.assign(std::make_move_iterator(first), std::make_move_iterator(items.end()));
        items.erase(first, items.end());
        ++fList.fListEdits;
    }
}

// On the direct way the object shows in the count and in ItemObj at once, but it is announced only
// by Done.
void CmCollection::TOwnedAppender::Add(std::shared_ptr<ICadModelBaseObject> aObject)
{
    if (!fDirect) {
        fAside.push_back(std::move(aObject));
        return;
    }
    const TListLocker lock(fList);
    fList.ObjectsList.push_back(TCmListEntry{std::move(aObject)});
}

void CmCollection::TOwnedAppender::Done()
{
    if (fDone)
        return;
    // Set before the announcement, so that if this throws, the destructor does not take the
    // objects out, and a second call does nothing.
    fDone = true;
    if (fDirect)
        fList.ItemsAppended(fFirst);
    else
        fList.AddOwnedObjects(std::move(fAside));
}

// The reference is copied under the lock, so the object stays alive for the caller even if it is
// deleted from the list right after. An index out of range throws EListError.
std::shared_ptr<ICadModelBaseObject> CmCollection::ItemObj(int Index)
{
    CM_LOCKED_LIST();
    CheckIndex(Index, int(ObjectsList.size()));
    return ObjectsList[size_t(Index)].Obj;
}

// Fills aOut with plain pointers under a single lock, with no reference taken: they hold only as
// long as something else keeps the entities. With 10 items, aFirst 8 and room for 4, it returns 2;
// from 10 on it returns 0, which can end a loop.
int CmCollection::LendEntities(int aFirst, std::span<ICadModelEntity *> aOut) const
{
    CM_LOCKED_LIST();
    const size_t count = ObjectsList.size();
    if (aFirst < 0 || size_t(aFirst) >= count)
        return 0;
    const size_t lent = std::min(aOut.size(), count - size_t(aFirst));
    const TCmListEntry *entry = ObjectsList.data() + aFirst;
    for (size_t i = 0; i < lent; ++i)
        aOut[i] = entry[i].Entity();
    // Entries that are no entity are counted as well and leave a null pointer in aOut, so callers
    // must test each one.
    return int(lent);
}

std::shared_ptr<ICadModelEntity> CmCollection::EntityAt(int Index)
{
    CM_LOCKED_LIST();
    CheckIndex(Index, int(ObjectsList.size()));
    const TCmListEntry &entry = ObjectsList[size_t(Index)];
    ICadModelEntity *entity = entry.Entity();
    if (!entity)
        return nullptr;
    // Shares the entry's ownership while pointing at its entity interface, so no cast is needed.
    return std::shared_ptr<ICadModelEntity>(entry.Obj, entity);
}

// A search from the front that locks the list anew for each item. The first match wins when an
// object is listed twice, and null gives -1 even if the list has empty entries. If the list
// shrinks meanwhile, ItemObj throws.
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

// An object that is not listed gives index -1, which DeleteItem answers with EListError.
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
        // The object's destructor may run other code, and the list's lock does not nest, so the
        // last reference must not be dropped inside this block.
        removed = std::move(ObjectsList[size_t(Index)].Obj);
        ObjectsList.erase(ObjectsList.begin() + Index);
    }
    ItemsChanged(false);
}

// The entries are swapped out under the lock and released on return, after the index is discarded
// and the change announced.
void CmCollection::Clear()
{
    TCmList removed;
    {
        CM_LOCKED_LIST();
        removed.swap(ObjectsList);
    }
    DiscardHandleIndex();
    ItemsChanged(false);
}

// Sets no owner and calls no add hook. An index equal to the count is allowed and appends: with 3
// items, 3 is accepted and 4 throws.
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
    ItemsChanged(appended, obj.get());
}

// Neither object's owner is touched here. The swap leaves the old object in the local entry, so it
// is released on return, outside the lock.
void CmCollection::Replace(int Index, const std::shared_ptr<ICadModelBaseObject> &obj)
{
    TCmListEntry entry = MakeEntry(obj);
    {
        CM_LOCKED_LIST();
        CheckIndex(Index, int(ObjectsList.size()));
        std::swap(ObjectsList[size_t(Index)], entry);
    }
    ItemsChanged(false);
}

bool CmCollection::IsEmpty()
{
    return Get_Count() == 0;
}

// The enumerator holds a reference to the list, which therefore lives at least as long as the
// pass.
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
    // The new name is in place before NameChanged runs, so whoever it tells can read the new name
    // here and gets the old one as the argument.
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

// The name is set before the item is listed, so the add hook sees it. No search is made for an
// item of the same name; GetOrCreate does that.
std::shared_ptr<ICadModelNamedObject> CmNamedObjectCollection::Add(const QString &Name)
{
    std::shared_ptr<ICadModelNamedObject> item = CreateItem();
    item->Set_Name(Name);
    AddObj(item, true);
    return item;
}

// Derived tables must supply their own item type. Without it Add throws, and so does GetOrCreate
// for a name it does not find.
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

// Answers only while the list's edit count, the global rename count and the name are the ones
// remembered. Null means that nothing is known, not that the name is missing, so the caller still
// has to search.
const CmBaseObject *CmNamedObjectCollection::RecallFound(const QString &Name) const noexcept
{
    const TRemembered &memo = fRemembered;
    if (!memo.Item || memo.ListEdits != fListEdits
        || memo.Renames != gNameChangeCounter.load(std::memory_order_relaxed) || memo.Name != Name)
        return nullptr;
    return memo.Item;
}

void CmNamedObjectCollection::RememberFound(const QString &Name, const ICadModelNamedObject &aFound)
{
    // Forgotten first, so that each early return below leaves nothing remembered.
    fRemembered.Item = nullptr;
    const CmBaseObject *const item = aFound.QueryCmObject();
    if (!item || !item->NameRef())
        return;
    // An item before the one found could take its name unheard of only when it keeps its name
    // elsewhere (no NameRef); items appended later come after it. The leading items already
    // seen so are not looked at again.
    {
        const TListLocker lock(*this);
        // fNamedItems counts the leading items known to have a NameRef, and holds for one edit
        // count only; after another edit the count starts again from 0.
        if (fNamedEdits != fListEdits) {
            fNamedEdits = fListEdits;
            fNamedItems = 0;
        }
        const size_t count = ObjectsList.size();
        while (fNamedItems < count) {
            const ICadModelBaseObject *const obj = ObjectsList[fNamedItems].Obj.get();
            const CmBaseObject *const model = obj ? obj->QueryCmObject() : nullptr;
            // An empty entry or an object of another implementation stops the scan too. The items
            // passed so far stay counted, and the next call resumes here.
            if (!model || !model->NameRef())
                return;
            ++fNamedItems;
        }
    }
    fRemembered.Name = Name;
    // A plain pointer that keeps nothing alive; the counts stored beside it decide whether
    // RecallFound may still use it.
    fRemembered.Item = item;
    fRemembered.ListEdits = fListEdits;
    fRemembered.Renames = gNameChangeCounter.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Passes
// ---------------------------------------------------------------------------------------------

CmCollectionEnumerator::CmCollectionEnumerator(std::shared_ptr<CmCollection> aCollection)
    : fCollection(std::move(aCollection))
{
}

// The first call stays on the starting index and only asks whether there are items; later calls
// step on. From index 0 with 2 items the answers are true, true, false, and the index then stays
// on the last item.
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
    // The count is read afresh at each step, so items appended during the pass are visited too.
    return fPass.Advance(fCollection->Get_Count());
}

std::shared_ptr<ICadModelBaseObject> CmCollectionEnumerator::GetCurrent()
{
    // The index is checked against the list as it is now: on an empty list, or one that has shrunk
    // below it, this throws EListError.
    return fCollection->ItemObj(fPass.Index);
}
