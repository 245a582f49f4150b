#include "TalvaneDocument.h"

#include "CadModelDxfReader.h"
#include "CadModelImplEntity.h"
#include "CadModelTools.h"
#include "CadModelToolsEx.h"
#include "HandleListTools.h"
#include "XDataStringTools.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <limits>
#include <optional>
#include <typeinfo>

namespace {

const QString TalvaneDocPickFirst = QStringLiteral("PICKFIRST");

/// The entity as a block reference; null for any other kind. A model block reference is
/// taken without searching the class hierarchy.
ICadModelSymbolEntity *TalvaneDocSymbol(ICadModelEntity &aEntity)
{
    if (CmEntity *const model = aEntity.QueryCmEntity(); model && typeid(*model) == typeid(CmSymbolEntity))
        return static_cast<CmSymbolEntity *>(model);
    return dynamic_cast<ICadModelSymbolEntity *>(&aEntity);
}

/// Whether objects are nested in the entity of kind type (aModel: its model view, if any):
/// attribute texts of a block reference, the leader of a text, the members of a complex entity.
bool TalvaneDocHasNested(ICadModelEntity &aEntity, CmEntity *aModel, int type)
{
    // A model entity tells without a cast that nothing is nested in it (a complex entity is
    // always taken as holding members).
    if (type != cmeComplex && aModel && !aModel->HasNestedObjects())
        return false;
    switch (type) {
    case cmeSymbol: {
        auto *symbol = dynamic_cast<ICadModelSymbolEntity *>(&aEntity);
        return symbol && symbol->HasAttributes();
    }
    case cmeText: {
        auto *text = dynamic_cast<ICadModelTextEntity *>(&aEntity);
        return text && text->Get_Leader();
    }
    case cmeComplex:
        return true;
    default:
        return false;
    }
}

bool TalvaneDocHasNested(ICadModelEntity &aEntity)
{
    return TalvaneDocHasNested(aEntity, aEntity.QueryCmEntity(), aEntity.Get_EntityType());
}

/// Calls aVisit for the entity and every object nested in it.
template<typename TVisit>
void TalvaneDocVisit(const std::shared_ptr<ICadModelEntity> &aEntity, TVisit &&aVisit)
{
    if (!aEntity)
        return;
    aVisit(aEntity);
    const int type = aEntity->Get_EntityType();
    // A model entity tells without a cast that nothing is nested in it (a complex entity is
    // always looked into).
    if (type != cmeComplex)
        if (CmEntity *const model = aEntity->QueryCmEntity(); model && !model->HasNestedObjects())
            return;
    switch (type) {
    case cmeSymbol:
        if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity);
            symbol && symbol->HasAttributes()) {
            const auto attributes = symbol->GetAttributes();
            for (int i = 0; attributes && i < attributes->Get_Count(); ++i)
                TalvaneDocVisit(attributes->Item(i), aVisit);
        }
        break;
    case cmeText:
        if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity))
            TalvaneDocVisit(text->Get_Leader(), aVisit);
        break;
    case cmeComplex:
        if (const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(aEntity)) {
            const auto members = complex->Get_Members();
            for (int i = 0; members && i < members->Get_Count(); ++i)
                TalvaneDocVisit(members->Item(i), aVisit);
        }
        break;
    default:
        break;
    }
}

/// The entity or a nested object holds a handle link in its extended data.
bool TalvaneDocHasLinks(const std::shared_ptr<ICadModelEntity> &aEntity, bool aNested)
{
    bool links = false;
    const auto test = [&](const std::shared_ptr<ICadModelEntity> &e) {
        if (!links) {
            const QString xdata = e->Get_XDataString();
            links = !xdata.isEmpty() && XDataHasLinks(xdata);
        }
    };
    if (aNested)
        TalvaneDocVisit(aEntity, test);
    else
        test(aEntity);
    return links;
}

/// A free-standing copy of the entity (owned by nobody until it is added). A model entity
/// makes it without first naming the source entity's owner.
std::shared_ptr<ICadModelEntity> TalvaneDocCopy(ICadModelEntity &aEntity, CmEntity *aModel)
{
    if (aModel)
        return aModel->CopyOwnedBy(nullptr);
    std::shared_ptr<ICadModelEntity> copy = aEntity.Copy();
    if (copy)
        copy->Set_Owner(nullptr);
    return copy;
}

std::shared_ptr<ICadModelEntity> TalvaneDocCopy(ICadModelEntity &aEntity)
{
    return TalvaneDocCopy(aEntity, aEntity.QueryCmEntity());
}

/// The entities of a list by place: a model list lends them a batch at a time (one lock a
/// batch, no counted reference an entity), any other hands each out through Item. A lent entity
/// is valid until the list changes: Forget() after code that might have changed it.
class TTalvaneListReader
{
public:
    explicit TTalvaneListReader(ICadModelEntities &aList) : fList(aList), fModel(aList.QueryCmCollection()) {}

    /// The entity at aIndex (null for an object that is none); aHold keeps one that was handed
    /// out. A place past the end throws as Item does.
    ICadModelEntity *At(int aIndex, std::shared_ptr<ICadModelEntity> &aHold)
    {
        if (fModel) {
            if (aIndex >= fFirst && aIndex - fFirst < fLent)
                return fBatch[size_t(aIndex - fFirst)];
            fFirst = aIndex;
            fLent = fModel->LendEntities(aIndex, fBatch);
            if (fLent > 0)
                return fBatch[0];
        }
        aHold = fList.Item(aIndex);
        return aHold.get();
    }

    void Forget() { fLent = 0; }

private:
    ICadModelEntities &fList;
    const CmCollection *const fModel;
    int fFirst = 0, fLent = 0;
    std::array<ICadModelEntity *, 256> fBatch{};
};

std::shared_ptr<ICadModelEntity> TalvaneDocCopy(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    return TalvaneDocCopy(*aEntity);
}

/// Gives a block reference's copy copies of the reference's attribute texts (the model copies a
/// reference without them); aEach hears every attribute with its copy before it is added.
template<typename TEach>
void TalvaneDocCopyAttributes(const std::shared_ptr<ICadModelEntity> &aFrom, const std::shared_ptr<ICadModelEntity> &aTo,
                              TEach &&aEach)
{
    if (aFrom->Get_EntityType() != cmeSymbol)
        return;
    const auto from = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aFrom);
    const auto to = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aTo);
    if (!from || !to || !from->HasAttributes())
        return;
    const auto attributes = from->GetAttributes();
    const auto target = to->GetAttributes();
    for (int i = 0; i < attributes->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> attribute = attributes->Item(i);
        const std::shared_ptr<ICadModelEntity> attributeCopy = attribute ? TalvaneDocCopy(attribute) : nullptr;
        if (!attributeCopy)
            continue;
        attributeCopy->Set_Selected(false);
        aEach(*attribute, *attributeCopy);
        target->AddObj(attributeCopy, true);
    }
}

/// The handle as a hexadecimal number; -1 when it is none.
qint64 TalvaneDocHandleNumber(const QString &aHandle)
{
    if (aHandle.isEmpty() || aHandle.size() > 16)
        return -1;
    char buffer[17] = {};
    for (int i = 0; i < aHandle.size(); ++i) {
        const char16_t c = aHandle[i].unicode();
        if (c > 127)
            return -1;
        buffer[i] = char(c);
    }
    qint64 value = 0;
    const auto r = std::from_chars(buffer, buffer + aHandle.size(), value, 16);
    if (r.ec != std::errc() || r.ptr != buffer + aHandle.size() || value < 0)
        return -1;
    return value;
}

/// Writes aValue into aText as upper-case hexadecimal without leading zeros, as the DXF writer
/// numbers handles. The string's block is reused while nobody else shares it.
void TalvaneDocHexInto(qint64 aValue, QString &aText)
{
    // Digits from the last one on, into the end of the buffer (a negative number keeps its sign).
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    char16_t buffer[17];
    char16_t *first = buffer + std::size(buffer);
    quint64 rest = aValue < 0 ? 0 - quint64(aValue) : quint64(aValue);
    do {
        *--first = Digits[rest & 15];
        rest >>= 4;
    } while (rest != 0);
    if (aValue < 0)
        *--first = u'-';
    const qsizetype length = buffer + std::size(buffer) - first;
    if (aText.size() != length)
        aText.resize(length);
    std::copy(first, buffer + std::size(buffer), reinterpret_cast<char16_t *>(aText.data()));
}

/// Makes aText, which holds a non-negative number n as TalvaneDocHexInto writes it, hold n + 1:
/// the digits count up from the last one, and a carry out of the first gives a new leading 1.
void TalvaneDocHexIncrement(QString &aText)
{
    char16_t *const chars = reinterpret_cast<char16_t *>(aText.data());
    for (qsizetype i = aText.size(); i-- > 0;) {
        char16_t &c = chars[i];
        if (c == u'F') {
            c = u'0';
            continue;
        }
        c = c == u'9' ? u'A' : char16_t(c + 1);
        return;
    }
    aText.prepend(QLatin1Char('1'));
}

QString TalvaneDocHex(qint64 aValue)
{
    QString text;
    TalvaneDocHexInto(aValue, text);
    return text;
}


/// The handles that links name, each with the new handle of the first object met that had it. A
/// handle written as the drawing routines write them (upper-case hexadecimal without leading
/// zeros) is kept as its number, any other as text; new handles are numbers, made text only
/// when a link is rewritten. Nearly every handle asked about is not wanted: a small bit table
/// of the wanted handles (it stays in the cache, unlike the maps) answers most of them.
class TTalvaneLinkTargets
{
public:
    /// A handle a link names (empty ones are no links).
    void Want(QStringView aHandle)
    {
        if (aHandle.isEmpty())
            return;
        if (const qint64 number = Canonical(aHandle); number >= 0)
            fNumbers.emplace_back(number, -1);
        else
            fTexts.insert(aHandle.toString(), -1);
    }

    bool Empty() const { return fNumbers.empty() && fTexts.isEmpty(); }

    /// Called once, after the last Want and before the first Meet.
    void Seal()
    {
        std::sort(fNumbers.begin(), fNumbers.end());
        fNumbers.erase(std::unique(fNumbers.begin(), fNumbers.end()), fNumbers.end());
        // Numbered handles of one drawing lie close together: one bit for each number between
        // the least and the greatest wanted one answers exactly, and in the order the objects
        // are met; otherwise one bit for each hash.
        if (!fNumbers.empty()) {
            fLeast = std::numeric_limits<qint64>::max();
            qint64 greatest = 0;
            for (const auto &[number, _] : fNumbers) {
                fLeast = std::min(fLeast, number);
                greatest = std::max(greatest, number);
            }
            const quint64 range = quint64(greatest - fLeast) + 1;
            if (range <= std::max<quint64>(quint64(1) << 24, quint64(fNumbers.size()) * 64)) {
                fRange = range;
                fRangeBits.assign(size_t(range), false);
                for (const auto &[number, _] : fNumbers)
                    fRangeBits[size_t(number - fLeast)] = true;
            }
        }
        fMask = 1023;
        while (fMask < (fNumbers.size() + size_t(fTexts.size())) * 32)
            fMask = fMask * 2 + 1;
        fBits.assign(fMask + 1, false);
        for (const auto &[number, _] : fNumbers)
            fBits[NumberBit(number)] = true;
        for (auto it = fTexts.cbegin(); it != fTexts.cend(); ++it)
            fBits[qHash(QStringView(it.key())) & fMask] = true;
    }

    /// An object with handle aOld is numbered aNew: the first such object gives the pair.
    void Meet(QStringView aOld, qint64 aNew)
    {
        if (aOld.isEmpty())
            return;
        if (const qint64 number = Canonical(aOld); number >= 0) {
            MeetNumber(number, aNew);
            return;
        }
        if (fTexts.isEmpty() || !fBits[qHash(aOld) & fMask])
            return;
        if (const auto it = fTexts.find(aOld.toString()); it != fTexts.end() && it.value() < 0)
            it.value() = aNew;
    }

    /// Meet for a handle that is the hexadecimal writing of aOld (see Canonical).
    void MeetNumber(qint64 aOld, qint64 aNew)
    {
        if (fRange > 0) {
            const quint64 offset = quint64(aOld - fLeast);
            if (aOld < fLeast || offset >= fRange || !fRangeBits[size_t(offset)])
                return;
        } else if (!fBits[NumberBit(aOld)]) {
            return;
        }
        if (const auto it = FindNumber(aOld); it != fNumbers.end() && it->second < 0)
            it->second = aNew;
    }

    /// MeetNumber for aCount numbers in their order, aOld[k] numbered aFirst + k; a number from
    /// aNoneFrom on stands for none.
    void MeetNumbers(const quint32 *aOld, size_t aCount, qint64 aFirst, quint32 aNoneFrom)
    {
        if (fNumbers.empty())
            return;
        const auto pair = [&](quint32 aNumber, size_t aAt) {
            if (const auto it = FindNumber(aNumber); it != fNumbers.end() && it->second < 0)
                it->second = aFirst + qint64(aAt);
        };
        if (fRange > 0) {
            const qint64 least = fLeast;
            const quint64 range = fRange;
            for (size_t k = 0; k < aCount; ++k) {
                const quint32 old = aOld[k];
                const quint64 offset = quint64(qint64(old) - least);
                if (old < aNoneFrom && offset < range && fRangeBits[size_t(offset)])
                    pair(old, k);
            }
        } else {
            for (size_t k = 0; k < aCount; ++k)
                if (const quint32 old = aOld[k]; old < aNoneFrom && fBits[NumberBit(old)])
                    pair(old, k);
        }
    }

    /// MeetNumber for aLength consecutive numbers from aOld on, numbered from aNew on.
    void MeetRun(qint64 aOld, quint32 aLength, qint64 aNew)
    {
        if (fNumbers.empty() || aLength == 0)
            return;
        const auto pair = [&](qint64 aNumber) {
            if (const auto it = FindNumber(aNumber); it != fNumbers.end() && it->second < 0)
                it->second = aNew + (aNumber - aOld);
        };
        if (fRange > 0) {
            // Only the part of the run among the wanted numbers.
            const qint64 from = std::max(aOld, fLeast);
            const qint64 to = std::min(aOld + qint64(aLength), fLeast + qint64(fRange));
            for (qint64 old = from; old < to; ++old)
                if (fRangeBits[size_t(old - fLeast)])
                    pair(old);
        } else {
            for (qint64 old = aOld; old < aOld + qint64(aLength); ++old)
                if (fBits[NumberBit(old)])
                    pair(old);
        }
    }

    /// The number of a handle that is its own hexadecimal writing (upper-case, without leading
    /// zeros, at most 15 digits); -1 for any other text.
    static qint64 Canonical(QStringView aHandle)
    {
        const qsizetype n = aHandle.size();
        if (n == 0 || n > 15 || (n > 1 && aHandle[0] == u'0'))
            return -1;
        qint64 value = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = aHandle[i].unicode();
            int digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    /// The new handle of an object that had aOld; false for a handle no object had.
    bool Find(QStringView aOld, QString &aNew) const
    {
        qint64 found = -1;
        if (const qint64 number = Canonical(aOld); number >= 0) {
            if (const auto it = FindNumber(number); it != fNumbers.end())
                found = it->second;
        } else if (const auto it = fTexts.constFind(aOld.toString()); it != fTexts.cend()) {
            found = it.value();
        }
        if (found < 0)
            return false;
        TalvaneDocHexInto(found, aNew);
        return true;
    }

private:
    /// The pair of a wanted number (after Seal); end() for any other.
    std::vector<std::pair<qint64, qint64>>::iterator FindNumber(qint64 aNumber)
    {
        const auto it = std::lower_bound(fNumbers.begin(), fNumbers.end(), std::pair<qint64, qint64>(aNumber, -1));
        return it != fNumbers.end() && it->first == aNumber ? it : fNumbers.end();
    }
    std::vector<std::pair<qint64, qint64>>::const_iterator FindNumber(qint64 aNumber) const
    {
        return const_cast<TTalvaneLinkTargets *>(this)->FindNumber(aNumber);
    }

    size_t NumberBit(qint64 aNumber) const
    {
        return size_t((quint64(aNumber) * 0x9E3779B97F4A7C15ull) >> 32) & fMask;
    }

    // Old handle -> new handle (-1 until met), ascending and each once from Seal on: a table of
    // pairs, not a node each.
    std::vector<std::pair<qint64, qint64>> fNumbers;
    QHash<QString, qint64> fTexts;
    std::vector<bool> fBits;
    size_t fMask = 0;
    std::vector<bool> fRangeBits; // from fLeast on, when fRange > 0
    qint64 fLeast = 0;
    quint64 fRange = 0;
};

/// The handles of the objects an import numbers, in their order (slot k is numbered first + k),
/// kept until the handles that links name are all known. Nearly every handle is one the drawing
/// routines write: it is kept as its number, and objects numbered one after another in the
/// source mostly follow one another here too, kept as a run. An empty handle is kept as none; any
/// other of a model entity is read again from the entity when the handles are paired, or kept as
/// text when the entity may have changed since (or is nested in another, or no model entity).
class TTalvaneNumberedHandles
{
public:
    explicit TTalvaneNumberedHandles(size_t aRoom) : fRoom(aRoom) {}

    /// The handle of the plain entity at aAt of the source list; aKeepText keeps a handle that
    /// is no plain number as text.
    void AddPlain(ICadModelEntity &aEntity, int aAt, bool aKeepText)
    {
        const CmBaseObject *const model = aEntity.QueryCmObject();
        if (!model) {
            AddText(aEntity.Get_Handle());
            return;
        }
        const QAnyStringView view = model->HandleView();
        if (view.isEmpty()) {
            PushNone();
            return;
        }
        const qint64 number = view.visit([](auto aText) -> qint64 {
            if constexpr (std::is_same_v<decltype(aText), QStringView>)
                return TTalvaneLinkTargets::Canonical(aText);
            else
                return -1;
        });
        if (number >= 0 && number < qint64(Other)) {
            PushNumber(quint32(number));
            return;
        }
        if (aKeepText) {
            AddText(aEntity.Get_Handle());
            return;
        }
        PushOther(aAt, -1);
    }

    /// A handle read as text (an object nested in an entity).
    void AddText(const QString &aHandle)
    {
        if (aHandle.isEmpty()) {
            PushNone();
            return;
        }
        if (const qint64 number = TTalvaneLinkTargets::Canonical(aHandle); number >= 0 && number < qint64(Other)) {
            PushNumber(quint32(number));
            return;
        }
        PushOther(-1, int(fTexts.size()));
        fTexts.push_back(aHandle);
    }

    /// Meets each handle with its new number in their order; aPlainHandle(aAt, aStore) gives the
    /// handle of the plain entity at aAt of the source list again. A number kept in a slot is
    /// below 0xFFFFFFFE and any other handle is either no number or a greater one, so that the
    /// two kinds never name the same handle: each is met in its own order.
    template<typename TPlainHandle>
    void MeetAll(TTalvaneLinkTargets &aTargets, qint64 aFirst, TPlainHandle &&aPlainHandle) const
    {
        if (fFlat) {
            aTargets.MeetNumbers(fSlots.data(), fSlots.size(), aFirst, Other);
        } else {
            for (const TRun &run : fRuns)
                aTargets.MeetRun(run.Old, run.Length, aFirst + qint64(run.Slot));
        }
        QString store;
        for (const TOther &o : fOthers) {
            const qint64 number = aFirst + qint64(o.Slot);
            if (o.Text >= 0)
                aTargets.Meet(fTexts[size_t(o.Text)], number);
            else
                aTargets.Meet(aPlainHandle(o.At, store), number);
        }
    }

private:
    static constexpr quint32 None = 0xFFFFFFFFu;
    static constexpr quint32 Other = 0xFFFFFFFEu;

    void PushNumber(quint32 aOld)
    {
        const quint32 slot = fCount++;
        if (fFlat) {
            fSlots.push_back(aOld);
            return;
        }
        if (!fRuns.empty()) {
            TRun &run = fRuns.back();
            if (run.Slot + run.Length == slot && run.Old + run.Length == aOld) {
                ++run.Length;
                return;
            }
        }
        fRuns.push_back({slot, aOld, 1});
        // Runs of fewer than three numbers on average take more room than a slot each.
        if (fRuns.size() > 256 && fRuns.size() * 3 > fCount)
            Flatten();
    }

    void PushNone()
    {
        ++fCount;
        if (fFlat)
            fSlots.push_back(None);
    }

    void PushOther(int aAt, int aText)
    {
        fOthers.push_back({fCount++, aAt, aText});
        if (fFlat)
            fSlots.push_back(Other);
    }

    /// From runs to a slot each.
    void Flatten()
    {
        fSlots.reserve(std::max(fRoom, size_t(fCount)));
        fSlots.assign(fCount, None);
        for (const TRun &run : fRuns)
            for (quint32 k = 0; k < run.Length; ++k)
                fSlots[run.Slot + k] = run.Old + k;
        for (const TOther &o : fOthers)
            fSlots[o.Slot] = Other;
        std::vector<TRun>().swap(fRuns);
        fFlat = true;
    }

    // Slot by slot, numbers: in runs of slots holding consecutive numbers (the others are none
    // or in fOthers), or, once runs are short, a slot each: the number, None or Other.
    struct TRun {
        quint32 Slot = 0, Old = 0, Length = 0;
    };
    struct TOther {
        quint32 Slot = 0;
        int At = -1;   // the place of a plain entity in the source list
        int Text = -1; // or the handle's place in fTexts
    };
    size_t fRoom = 0;
    quint32 fCount = 0;
    bool fFlat = false;
    std::vector<TRun> fRuns;
    std::vector<quint32> fSlots;
    std::vector<TOther> fOthers;
    std::vector<QString> fTexts;
};

/// The document of the entity a copy is made from, looked up when it is first needed: the tables
/// of nearly every entity are known by then.
class TTalvaneSourceDocument
{
public:
    explicit TTalvaneSourceDocument(ICadModelEntity &aEntity) : fEntity(aEntity) {}

    const std::shared_ptr<ICadModelDocument> &Get()
    {
        if (!fKnown) {
            fDocument = fEntity.Get_Document();
            fKnown = true;
        }
        return fDocument;
    }

private:
    ICadModelEntity &fEntity;
    bool fKnown = false;
    std::shared_ptr<ICadModelDocument> fDocument;
};

/// Brings the layers, linetypes and block definitions that entities of other documents use into
/// the target document (a name the target already holds keeps the target's object), and gives
/// entities that joined the target their layer and linetype pattern there, each looked up once
/// per name.
class TTalvaneTableCopier
{
public:
    using TLinker = void (*)(ICadModelEntity &, const std::shared_ptr<ICadModelLayer> &, const std::shared_ptr<TLDf> &);

    TTalvaneTableCopier(const std::shared_ptr<ICadModelDocument> &aTarget, TLinker aLinker)
        : fTarget(aTarget), fLinker(std::move(aLinker))
    {
    }

    /// The tables the entity (and what is nested in it) uses; aSource is the entity's document.
    void Ensure(const std::shared_ptr<ICadModelEntity> &aEntity, const std::shared_ptr<ICadModelDocument> &aSource,
                bool aNested)
    {
        const auto one = [&](const std::shared_ptr<ICadModelEntity> &e) {
            EnsureLayer(e->Get_LayerName(), aSource);
            EnsureLinetype(e->Get_Linetype(), aSource);
            if (e->Get_EntityType() == cmeSymbol)
                if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e))
                    EnsureBlock(symbol->Get_Name(), aSource);
        };
        if (aNested)
            TalvaneDocVisit(aEntity, one);
        else
            one(aEntity);
    }

    /// Ensure and Link at once for an entity of kind aType with nothing nested in it (aModel: its
    /// model view, if any) and its copy, which carries the same layer and linetype names: each
    /// name is read once.
    void EnsureAndLinkPlain(ICadModelEntity &aOriginal, const CmEntity *aModel, int aType, ICadModelEntity &aCopy,
                            TTalvaneSourceDocument &aSource)
    {
        // A model entity's names are read without a copy.
        QString layerStore, linetypeStore;
        const CmEntity *const model = aModel;
        const QString &layer = model ? model->LayerNameRef() : (layerStore = aOriginal.Get_LayerName());
        const QString &linetype = model ? model->LinetypeRef() : (linetypeStore = aOriginal.Get_Linetype());
        // A pair of names met lately has its tables already, and its layer and pattern.
        TPlainPair *pair = nullptr;
        for (TPlainPair &recent : fRecentPairs)
            if (recent.Used && SameText(recent.Layer, layer) && SameText(recent.Linetype, linetype)) {
                pair = &recent;
                break;
            }
        if (!pair) {
            EnsureLayer(layer, aSource.Get());
            EnsureLinetype(linetype, aSource.Get());
        }
        if (aType == cmeSymbol)
            if (ICadModelSymbolEntity *const symbol = TalvaneDocSymbol(aOriginal))
                if (const QString name = symbol->Get_Name(); !KnownBlock(name))
                    EnsureBlock(name, aSource.Get());
        if (!pair) {
            pair = &fRecentPairs[fNextPair];
            fNextPair = (fNextPair + 1) % fRecentPairs.size();
            *pair = {true, layer, linetype, LayerOf(layer), PatternOf(linetype)};
        }
        fLinker(aCopy, pair->LayerObject, pair->Pattern);
    }

    /// Points an entity of the target (and what is nested in it) at the target's layer and
    /// linetype of its names.
    void Link(const std::shared_ptr<ICadModelEntity> &aEntity, bool aNested)
    {
        const auto one = [&](const std::shared_ptr<ICadModelEntity> &e) {
            fLinker(*e, LayerOf(e->Get_LayerName()), PatternOf(e->Get_Linetype()));
        };
        if (aNested)
            TalvaneDocVisit(aEntity, one);
        else
            one(aEntity);
    }

    /// Every layer, linetype and block definition of aSource, used or not (a whole drawing taken
    /// over keeps its tables).
    void EnsureAll(const std::shared_ptr<ICadModelDocument> &aSource)
    {
        const auto each = [](const std::shared_ptr<ICadModelNamedObjectCollection> &aTable,
                             const std::function<void(const QString &)> &aEnsure) {
            if (!aTable)
                return;
            for (int i = 0; i < aTable->Get_Count(); ++i)
                if (const auto named = std::dynamic_pointer_cast<ICadModelNamedObject>(aTable->ItemObj(i)))
                    aEnsure(named->Get_Name());
        };
        each(aSource->Get_Linetypes(), [&](const QString &aName) { EnsureLinetype(aName, aSource); });
        each(aSource->Get_Layers(), [&](const QString &aName) { EnsureLayer(aName, aSource); });
        // The layout blocks ("*Model_Space") and anonymous ones come only with an entity using them.
        each(aSource->Get_Blocks(), [&](const QString &aName) {
            if (!aName.startsWith(QLatin1Char('*')))
                EnsureBlock(aName, aSource);
        });
    }

private:
    /// Equal texts; a name shared by many entities is told without comparing its characters.
    static bool SameText(const QString &aOne, const QString &aOther)
    {
        return aOne.size() == aOther.size()
               && (aOne.constData() == aOther.constData() || QStringView(aOne) == QStringView(aOther));
    }

    const std::shared_ptr<ICadModelLayer> &LayerOf(const QString &aName)
    {
        if (aName != fLinkedLayer.first) {
            auto it = fLayerObjects.find(aName);
            if (it == fLayerObjects.end())
                it = fLayerObjects.insert(
                    aName, std::dynamic_pointer_cast<ICadModelLayer>(fTarget->Get_Layers()->GetByName(aName)));
            fLinkedLayer = {aName, it.value()};
        }
        return fLinkedLayer.second;
    }

    const std::shared_ptr<TLDf> &PatternOf(const QString &aName)
    {
        if (aName != fLinkedPattern.first) {
            auto it = fPatterns.find(aName);
            if (it == fPatterns.end()) {
                // As an entity naming a linetype does: a name the drawing lacks becomes a linetype.
                std::shared_ptr<TLDf> pattern;
                if (!aName.isEmpty())
                    pattern = SharedLinetypeDefinition(
                        std::dynamic_pointer_cast<ICadModelLinetype>(fTarget->Get_Linetypes()->GetOrCreate(aName)));
                it = fPatterns.insert(aName, pattern);
            }
            fLinkedPattern = {aName, it.value()};
        }
        return fLinkedPattern.second;
    }

    void EnsureLayer(const QString &aName, const std::shared_ptr<ICadModelDocument> &aSource)
    {
        if (aName.isEmpty() || aName == fLastLayer || fLayers.contains(aName))
            return;
        fLastLayer = aName;
        fLayers.insert(aName);
        const auto layers = fTarget->Get_Layers();
        if (layers->GetByName(aName))
            return;
        const auto layer = std::dynamic_pointer_cast<ICadModelLayer>(layers->Add(aName));
        const auto from = aSource ? std::dynamic_pointer_cast<ICadModelLayer>(aSource->Get_Layers()->GetByName(aName))
                                  : nullptr;
        if (!layer || !from)
            return;
        EnsureLinetype(from->Get_Linetype(), aSource);
        if (from->Get_Color() == -1)
            layer->Set_DisplayColor(from->Get_DisplayColor());
        else
            layer->Set_Color(from->Get_Color());
        layer->Set_Linetype(from->Get_Linetype());
        layer->Set_Lineweight(from->Get_Lineweight());
        layer->Set_LayerOn(from->Get_LayerOn());
        layer->Set_Freeze(from->Get_Freeze());
        layer->Set_Description(from->Get_Description());
    }

    void EnsureLinetype(QString aName, const std::shared_ptr<ICadModelDocument> &aSource)
    {
        NormalizeLinetypeName(aName);
        if (aName.isEmpty() || aName == fLastLinetype || fLinetypes.contains(aName))
            return;
        fLastLinetype = aName;
        fLinetypes.insert(aName);
        const auto linetypes = fTarget->Get_Linetypes();
        if (linetypes->GetByName(aName))
            return;
        const auto linetype = linetypes->Add(aName);
        if (aSource)
            CopyLinetypeDefinition(linetype, aSource->Get_Linetypes()->GetByName(aName));
    }

    /// A block name that needs nothing more (none, or one met before).
    bool KnownBlock(const QString &aName) const
    {
        return aName.isEmpty() || SameText(aName, fLastBlock) || fBlocks.contains(aName);
    }

    void EnsureBlock(const QString &aName, const std::shared_ptr<ICadModelDocument> &aSource)
    {
        if (KnownBlock(aName))
            return;
        fLastBlock = aName;
        fBlocks.insert(aName);
        const auto blocks = fTarget->Get_Blocks();
        if (blocks->GetByName(aName))
            return;
        const auto block = std::dynamic_pointer_cast<ICadModelBlock>(blocks->Add(aName));
        const auto from = aSource ? std::dynamic_pointer_cast<ICadModelBlock>(aSource->Get_Blocks()->GetByName(aName))
                                  : nullptr;
        if (!block || !from)
            return;
        // The definition's own entities first need their tables (nested blocks among them); the
        // name is marked first, so that a block that refers to itself ends the walk.
        for (int i = 0; i < from->Get_Count(); ++i) {
            const std::shared_ptr<ICadModelEntity> e = from->Item(i);
            if (!e)
                continue;
            Ensure(e, aSource, true);
            if (const auto copy = TalvaneDocCopy(e)) {
                block->AddObj(copy, true);
                Link(copy, true);
            }
        }
    }

    std::shared_ptr<ICadModelDocument> fTarget;
    TLinker fLinker;
    QSet<QString> fLayers, fLinetypes, fBlocks;
    QString fLastLayer, fLastLinetype, fLastBlock;
    QHash<QString, std::shared_ptr<ICadModelLayer>> fLayerObjects;
    QHash<QString, std::shared_ptr<TLDf>> fPatterns;
    std::pair<QString, std::shared_ptr<ICadModelLayer>> fLinkedLayer{QStringLiteral("\x01"), nullptr};
    std::pair<QString, std::shared_ptr<TLDf>> fLinkedPattern{QStringLiteral("\x01"), nullptr};
    // The last pairs of layer and linetype names EnsureAndLinkPlain met, with their objects.
    struct TPlainPair {
        bool Used = false;
        QString Layer, Linetype;
        std::shared_ptr<ICadModelLayer> LayerObject;
        std::shared_ptr<TLDf> Pattern;
    };
    std::array<TPlainPair, 4> fRecentPairs;
    size_t fNextPair = 0;
};

} // namespace

std::shared_ptr<TTalvaneDocument> TTalvaneDocument::Create()
{
    auto document = std::make_shared<TTalvaneDocument>(TCreateKey{});
    document->Initialize();
    return document;
}

TTalvaneDocument::TTalvaneDocument(TCreateKey aKey) : CmDocument(aKey) {}

QString TTalvaneDocument::Get_FullName()
{
    return fFullName;
}

std::shared_ptr<ICadModelSelectionSet> TTalvaneDocument::Get_ActiveSelectionSet()
{
    const auto sets = Get_SelectionSets();
    auto set = std::dynamic_pointer_cast<ICadModelSelectionSet>(sets->GetOrCreate(TalvaneDocPickFirst));
    if (!set)
        return nullptr;
    set->Clear();
    const auto space = Get_ModelSpace();
    const int n = space ? space->Get_Count() : 0;
    for (int i = 0; i < n; ++i)
        if (const auto e = space->Item(i); e && e->Get_Selected())
            set->AddObj(e, false);
    return set;
}

std::shared_ptr<ICadModelBaseObject> TTalvaneDocument::Import(const QString &FileName,
                                                              const TCadPoint3D &InsertionPoint, double ScaleFactor)
{
    if (QFileInfo(FileName).suffix().toUpper() != QLatin1String("DXF"))
        return nullptr;
    const std::shared_ptr<CmDocument> source = CmDocument::Create();
    {
        TCadModelDxfReader reader(std::static_pointer_cast<ICadModelDocument>(source));
        reader.ReadDXF(FileName);
    }
    const auto space = source->Get_ModelSpace();
    const bool scaled = ScaleFactor != 1.0;
    const bool moved = InsertionPoint.X != 0 || InsertionPoint.Y != 0 || InsertionPoint.Z != 0;
    if (scaled)
        space->Scale(TCadPoint3D{0, 0, 0}, ScaleFactor);
    if (moved)
        space->Move(InsertionPoint);
    // The model places a block reference without its attribute texts: they follow it here.
    for (int i = 0; (scaled || moved) && i < space->Get_Count(); ++i) {
        const auto attributes = AttributesOf(space->Item(i));
        if (!attributes)
            continue;
        if (scaled)
            attributes->Scale(TCadPoint3D{0, 0, 0}, ScaleFactor);
        if (moved)
            attributes->Move(InsertionPoint);
    }
    if (space->Get_Count() > 0)
        ImportDocument(source);
    return nullptr;
}

void TTalvaneDocument::ImportDocument(const std::shared_ptr<ICadModelDocument> &document)
{
    if (document && document.get() != static_cast<ICadModelDocument *>(this))
        ImportEntities(document->Get_ModelSpace(), true, 0);
}

qint64 TTalvaneDocument::FirstFreeHandle(qint64 aStart)
{
    // Above every numeric handle of the drawing (nested objects included): a new handle can
    // equal no handle already there, neither as text nor as a number.
    qint64 highest = 0;
    const auto space = Get_ModelSpace();
    const int n = space->Get_Count();
    for (int i = 0; i < n; ++i) {
        const std::shared_ptr<ICadModelEntity> e = space->Item(i);
        if (!e)
            continue;
        const auto number = [&](const std::shared_ptr<ICadModelEntity> &o) {
            highest = std::max(highest, TalvaneDocHandleNumber(o->Get_Handle()));
        };
        if (TalvaneDocHasNested(*e))
            TalvaneDocVisit(e, number);
        else
            number(e);
    }
    return aStart > highest ? aStart : highest + 1;
}

void TTalvaneDocument::ImportEntities(const std::shared_ptr<ICadModelEntities> &entities, bool aUpdateXdataRelations,
                                      qint64 aStartDxfHandle)
{
    if (!entities || entities->Get_Count() == 0)
        return;
    const std::shared_ptr<ICadModelEntities> space = Get_ModelSpace();
    if (entities.get() == space.get())
        return;

    // The entities by place: lent by the list (or held in the reference given), or as a
    // reference of their own for the few passes that need one.
    TTalvaneListReader reader(*entities);
    const auto sharedAt = [&](int aIndex) { return entities->Item(aIndex); };

    // One pass over the entities: each is copied, numbered and given its tables while it is at
    // hand, and the handles its links name are noted. Which old handle each new number replaces
    // is known only once every link is read: the old handles are kept in numbering order (as
    // numbers, see TTalvaneNumberedHandles) and paired after the pass, the first object of a
    // handle giving its pair, without consulting the collection's handle index. Then the links
    // of the copies are rewritten: a copy carries the string of the entity it was made from.
    const int count = entities->Get_Count();
    // The entities whose extended data (or nested objects') hold links: their place in the
    // list, and later among the copies (NoCopy for one that gave none).
    constexpr quint32 NoCopy = std::numeric_limits<quint32>::max();
    // An entity with nothing nested in it keeps the string read and where its links lie in it:
    // its copy carries the same string, which is rewritten without reading it again.
    struct TLinkedEntity {
        int At = 0;
        quint32 Copy = NoCopy;
        QString XData;                  // of an entity with nothing nested in it
        size_t FirstSpan = 0, Spans = 0; // its links in linkSpans
    };
    std::vector<TLinkedEntity> linked;
    std::vector<std::pair<qsizetype, qsizetype>> spans, linkSpans;
    TTalvaneLinkTargets targets;
    const auto read = [&](const QString &aXData) {
        XDataHandleSpans(aXData, spans);
        for (const auto &[start, length] : spans)
            targets.Want(QStringView(aXData).mid(start, length));
    };
    const auto lookup = [&](QStringView aOld, QString &aNew) { return targets.Find(aOld, aNew); };
    // Rewrites the links of one object's copy; the string, the rewritten string and the new
    // handles are written into the same buffers copy after copy.
    QString rewritten, newHandle;
    const auto rewrite = [&](ICadModelEntity &aCopy) {
        const QString xdata = aCopy.Get_XDataString();
        XDataHandleSpans(xdata, spans);
        if (!spans.empty()
            && RemapXDataHandleSpansInto(xdata, spans.data(), spans.size(), lookup, rewritten, newHandle))
            aCopy.Set_XDataString(rewritten);
    };

    // The copies, each made, numbered and given its tables while its original is at hand.
    // Free-standing until all are made: their handles and links change before any collection
    // indexes them. They are numbered in the order the drawing routines number objects (an
    // entity, then what is nested in it); an entity of a kind that gives no copy stays out and
    // takes no number. Its tables are the first change of the drawing: the window stops reading
    // it before them.
    const std::shared_ptr<ICadModelDocument> self =
        std::static_pointer_cast<ICadModelDocument>(std::static_pointer_cast<CmDocument>(shared_from_this()));
    TTalvaneTableCopier tables(self, &CmDocument::LinkEntityToTables);
    bool told = false;
    const auto tell = [&] {
        if (!told) {
            told = true;
            if (OnBeforeImport)
                OnBeforeImport();
        }
    };
    std::vector<std::shared_ptr<ICadModelEntity>> copies;
    size_t added = 0; // copies in the model space
    try {
        const qint64 first = FirstFreeHandle(aStartDxfHandle);
        qint64 next = first;
        std::optional<TTalvaneNumberedHandles> numbered;
        if (aUpdateXdataRelations)
            numbered.emplace(size_t(count));
        const std::shared_ptr<CmSelectionSet> scratch = std::make_shared<CmSelectionSet>();
        copies.reserve(size_t(count));
        QString handle;
        qint64 written = -1; // the number handle holds
        // The model list, when it is the model's own: each copy is listed there as it is made
        // and told of with the others at the end (taken out again when the import fails).
        CmCollection *const list = space->QueryCmCollection();
        const std::shared_ptr<ICadModelInterface> listOwner =
            list ? std::shared_ptr<ICadModelInterface>(space) : nullptr;
        std::optional<CmCollection::TOwnedAppender> listed;
        if (list)
            listed.emplace(*list, size_t(count));
        std::shared_ptr<ICadModelEntity> hold;
        for (int i = 0; i < count; ++i) {
            hold.reset();
            ICadModelEntity *const original = reader.At(i, hold);
            if (!original)
                continue;
            CmEntity *const model = original->QueryCmEntity();
            const int type = original->Get_EntityType();
            const bool hasNested = TalvaneDocHasNested(*original, model, type);
            if (hasNested && !hold)
                hold = sharedAt(i);
            // The handles named by the links of the entity (and of what is nested in it), noted
            // also for an entity that gives no copy.
            bool isLinked = false;
            if (aUpdateXdataRelations) {
                if (hasNested) {
                    if (TalvaneDocHasLinks(hold, true)) {
                        isLinked = true;
                        linked.push_back({i, NoCopy, {}, 0, 0});
                        TalvaneDocVisit(hold, [&](const std::shared_ptr<ICadModelEntity> &o) { read(o->Get_XDataString()); });
                    }
                } else if (QString xdata = original->Get_XDataString(); !xdata.isEmpty()) {
                    // Links without a handle to rewrite (a key with nothing after it) leave the
                    // copy as it is: only links with handles count here.
                    XDataHandleSpans(xdata, spans);
                    if (!spans.empty()) {
                        isLinked = true;
                        const size_t firstSpan = linkSpans.size();
                        for (const auto &[start, length] : spans) {
                            targets.Want(QStringView(xdata).mid(start, length));
                            linkSpans.emplace_back(start, length);
                        }
                        linked.push_back({i, NoCopy, std::move(xdata), firstSpan, spans.size()});
                    }
                }
            }
            std::shared_ptr<ICadModelEntity> copy = TalvaneDocCopy(*original, model);
            if (!copy)
                continue;
            const std::shared_ptr<ICadModelEntity> &originalShared = hold;
            if (!hasNested) {
                if (numbered)
                    numbered->AddPlain(*original, i, !told);
                // Mostly the number after the one written last: counted up in place.
                if (written == next - 1 && !handle.isEmpty())
                    TalvaneDocHexIncrement(handle);
                else
                    TalvaneDocHexInto(next, handle);
                written = next++;
                copy->Set_Handle(handle);
            } else {
                TalvaneDocCopyAttributes(originalShared, copy, [](ICadModelEntity &, ICadModelEntity &) {});
                scratch->Clear();
                scratch->AddObj(originalShared, false);
                const QStringList before = GetEntityHandles(scratch);
                QStringList after;
                for (qsizetype j = 0; j < before.size(); ++j) {
                    if (numbered)
                        numbered->AddText(before[j]);
                    after << TalvaneDocHex(next++);
                }
                scratch->Clear();
                scratch->AddObj(copy, false);
                AssignEntityHandles(scratch, after);
            }
            // The entity's document, for tables not met before.
            TTalvaneSourceDocument source(*original);
            if (!told) {
                // The window may change lists when it hears of the import: the entity is held
                // (its document read before), and the rest of the list lent afresh.
                if (!hold)
                    hold = sharedAt(i);
                source.Get();
                tell();
                reader.Forget();
            }
            if (hasNested) {
                tables.Ensure(originalShared, source.Get(), true);
                tables.Link(copy, true);
            } else {
                tables.EnsureAndLinkPlain(*original, model, type, *copy, source);
            }
            // Numbered, and the model space named as its owner while the copy is at hand (the
            // list takes it over below without visiting it again); one whose links change
            // later stays free-standing until then.
            if (isLinked)
                linked.back().Copy = quint32(copies.size());
            if (listed) {
                if (!isLinked)
                    copy->Set_Owner(listOwner);
                listed->Add(copy);
            }
            copies.push_back(std::move(copy));
        }
        scratch->Clear();
        // The links of the copies, each rewritten in place to the new handle of the first
        // object that had it; handles no object had stay as they are.
        if (!targets.Empty()) {
            targets.Seal();
            numbered->MeetAll(targets, first, [&](int aAt, QString &aStore) {
                std::shared_ptr<ICadModelEntity> held;
                ICadModelEntity *const e = reader.At(aAt, held);
                return e ? CmObjectHandleView(*e, aStore).toString() : QString();
            });
            for (const TLinkedEntity &entity : linked) {
                if (entity.Copy == NoCopy)
                    continue;
                if (entity.XData.isEmpty()) {
                    TalvaneDocVisit(copies[entity.Copy], [&](const std::shared_ptr<ICadModelEntity> &e) { rewrite(*e); });
                } else if (RemapXDataHandleSpansInto(entity.XData, linkSpans.data() + entity.FirstSpan, entity.Spans,
                                                     lookup, rewritten, newHandle)) {
                    copies[entity.Copy]->Set_XDataString(rewritten);
                }
            }
        }

        // All of them into the model space in one step (all or none of them).
        if (listOwner) {
            for (const TLinkedEntity &entity : linked)
                if (entity.Copy != NoCopy)
                    copies[entity.Copy]->Set_Owner(listOwner);
            listed->Done();
            added = copies.size();
        } else {
            for (; added < copies.size(); ++added)
                space->AddObj(copies[added], true);
        }
    } catch (...) {
        // What arrived before the failure is still one step, and the window, once told of the
        // import, hears of its end.
        if (told && OnEntitiesImported) {
            copies.resize(added);
            OnEntitiesImported(std::move(copies));
        }
        throw;
    }
    if (!told)
        return;
    if (OnEntitiesImported)
        OnEntitiesImported(std::move(copies));
}

std::vector<std::shared_ptr<ICadModelEntity>>
TTalvaneDocument::CopyEntitiesWithTables(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities,
                                         const std::shared_ptr<ICadModelDocument> &aSource,
                                         const std::shared_ptr<ICadModelDocument> &aTarget, bool aAllTables)
{
    TTalvaneTableCopier tables(aTarget, &CmDocument::LinkEntityToTables);
    if (aAllTables && aSource)
        tables.EnsureAll(aSource);
    std::vector<std::shared_ptr<ICadModelEntity>> copies;
    copies.reserve(aEntities.size());
    const std::shared_ptr<ICadModelEntities> modelSpace = aTarget->Get_ModelSpace();
    for (const auto &entity : aEntities) {
        if (!entity)
            continue;
        tables.Ensure(entity, aSource, true);
        const std::shared_ptr<ICadModelEntity> copy = TalvaneDocCopy(entity);
        if (!copy)
            continue;
        copy->Set_Selected(false);
        copy->Set_Handle(entity->Get_Handle());
        copy->Set_XDataString(entity->Get_XDataString());
        // The reference's attribute texts come as they are, so that its values and their handles
        // stay with it.
        TalvaneDocCopyAttributes(entity, copy, [](ICadModelEntity &aAttribute, ICadModelEntity &aCopy) {
            aCopy.Set_Handle(aAttribute.Get_Handle());
            aCopy.Set_XDataString(aAttribute.Get_XDataString());
        });
        modelSpace->AddObj(copy, true);
        tables.Link(copy, true);
        copies.push_back(copy);
    }
    return copies;
}

std::shared_ptr<ICadModelTextEntities> TTalvaneDocument::AttributesOf(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    if (!aEntity || aEntity->Get_EntityType() != cmeSymbol)
        return nullptr;
    const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity);
    return symbol && symbol->HasAttributes() ? symbol->GetAttributes() : nullptr;
}

std::shared_ptr<ICadModelEntity> TTalvaneDocument::CopyEntity(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    if (!aEntity)
        return nullptr;
    std::shared_ptr<ICadModelEntity> copy = aEntity->Copy();
    if (copy)
        TalvaneDocCopyAttributes(aEntity, copy, [](ICadModelEntity &, ICadModelEntity &) {});
    return copy;
}

std::shared_ptr<TTalvaneDocument> TTalvaneDocument::CreateFrom(const std::shared_ptr<ICadModelDocument> &aSource)
{
    const std::shared_ptr<TTalvaneDocument> document = Create();
    if (!aSource)
        return document;
    std::vector<std::shared_ptr<ICadModelEntity>> entities;
    const std::shared_ptr<ICadModelEntities> space = aSource->Get_ModelSpace();
    const int count = space ? space->Get_Count() : 0;
    entities.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        entities.push_back(space->Item(i));
    CopyEntitiesWithTables(entities, aSource, document, true);
    return document;
}

void TTalvaneDocument::AssignMissingHandles()
{
    const auto space = Get_ModelSpace();
    const int n = space->Get_Count();
    for (int i = 0; i < n; ++i) {
        const auto e = space->Item(i);
        if (e && e->Get_Handle().isEmpty())
            e->Set_Handle(QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')).toUpper());
    }
}
