// The host's automation objects, shared by the units that build them: the object class (a table
// of members that reaches the host through its cell) and the AutoCAD face's drawing objects,
// which DocumentCadHost.cpp adds to the application and document it builds.
#pragma once

#include "AutomationRuntime.h"
#include "DocumentCadHost.h"
#include "RvxStrUtils.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

inline const QString CadHostDisconnectedMessage = QStringLiteral("The object invoked has disconnected from its clients");

class ICadModelTextEntity;

/// \brief A handle of plain hexadecimal digits (as the drawing gives every one), at most 15 of
/// them so that it cannot overflow, read digit by digit into aValue; false for anything else,
/// which the caller reads as the general reading takes it.
inline bool CadHostPlainHexHandle(QStringView aHandle, qint64 &aValue)
{
    if (aHandle.isEmpty() || aHandle.size() > 15)
        return false;
    qint64 value = 0;
    for (const QChar c : aHandle) {
        const char16_t u = c.unicode();
        const int digit = u >= '0' && u <= '9' ? u - '0' : u >= 'A' && u <= 'F' ? u - 'A' + 10 : u >= 'a' && u <= 'f' ? u - 'a' + 10 : -1;
        if (digit < 0)
            return false;
        value = value * 16 + digit;
    }
    aValue = value;
    return true;
}

// Whether two names are the same text, compared as the short strings they are.
inline bool CadHostSameText(const QString &aOne, const QString &aOther)
{
    return aOne.size() == aOther.size() &&
           (aOne.constData() == aOther.constData() ||
            std::memcmp(aOne.constData(), aOther.constData(), size_t(aOne.size()) * sizeof(QChar)) == 0);
}

// Whether a name is aAs in any case, as SameAsciiNameNoCase tells; the spelling a drawing's
// files give it (aAs) is told by a plain comparison first.
inline bool CadHostSameName(QStringView aText, QLatin1String aAs)
{
    return aText == aAs || SameAsciiNameNoCase(aText, aAs);
}

// Whether nobody but its keeper holds an object handed out again and again: the keeper holds it
// itself and, once made, as a value, which holds it once however often the value was copied (a
// copy of the value still held holds it as well).
template <typename T>
bool CadHostOnlyKept(const std::shared_ptr<T> &aObject, const QVariant &aValue)
{
    return aValue.isValid() ? aValue.isDetached() && aObject.use_count() == 2 : aObject.use_count() == 1;
}

// A name in lower case: member names and "Object.Member" calls are few and come again for every
// object made and every call, so each is lowered once.
inline QString CadHostLowerKey(const QString &aName)
{
    // A name met lately is mostly the same string again (a caller's literal): it is found by
    // where its characters are, then compared, before any hashing.
    struct TRecentName {
        QString Name, Key;
        bool Set = false;
    };
    static thread_local std::array<TRecentName, 64> recent;
    TRecentName &slot = recent[(quintptr(aName.constData()) / 16) % recent.size()];
    if (slot.Set && CadHostSameText(slot.Name, aName))
        return slot.Key;
    constexpr qsizetype MaxKeys = 4096; // names from outside are not kept without end
    static thread_local QHash<QString, QString> keys;
    if (const auto it = keys.constFind(aName); it != keys.constEnd()) {
        slot = {QString(aName.constData(), aName.size()), it.value(), true};
        return it.value();
    }
    QString key = aName.toLower();
    if (keys.size() < MaxKeys)
        keys.insert(aName, key);
    slot = {QString(aName.constData(), aName.size()), key, true};
    return key;
}

// An object of the host: a table of members, each a property (getter, maybe setter) or a method.
// It reaches the host through a cell that the host empties when it goes.
class TCadHostObject : public IAutomationObject
{
public:
    using TGetter = std::function<QVariant()>;
    using TSetter = std::function<void(const QVariant &)>;
    using TMethod = std::function<QVariant(QVariantList &)>;

    TCadHostObject(std::shared_ptr<TDocumentCadHost *> aHost, QString aName)
        : FHost(std::move(aHost)), FName(std::move(aName))
    {
    }
    ~TCadHostObject() override { MembersChanged(); }
    TCadHostObject(const TCadHostObject &) = delete;
    TCadHostObject &operator=(const TCadHostObject &) = delete;

    TCadHostObject &Property(const QString &aName, TGetter aGet, TSetter aSet = {})
    {
        AddMember(CadHostLowerKey(aName), {aName, std::move(aGet), std::move(aSet), {}});
        return *this;
    }
    TCadHostObject &Method(const QString &aName, TMethod aMethod)
    {
        AddMember(CadHostLowerKey(aName), {aName, {}, {}, std::move(aMethod)});
        return *this;
    }
    // Room for this many members at once (objects with many members, made often).
    void ReserveMembers(qsizetype aCount)
    {
        MembersChanged();
        FMembers.reserve(size_t(aCount));
    }

    QVariant GetProperty(const QString &aName) override
    {
        QVariantList args;
        const TMember *member = Find(aName);
        const auto body = [this, member, &aName](QVariantList &) -> QVariant {
            if (!member || !member->Get)
                throw EOleError(QStringLiteral("Unknown name: %1").arg(aName));
            const TCalling calling(this);
            return member->Get();
        };
        return Host().DispatchCall(FName, member ? member->Name : aName, TDocumentCadHost::TCallKind::Read, args,
                                   TDocumentCadHost::TCallBody(body));
    }

    void SetProperty(const QString &aName, const QVariant &aValue) override
    {
        // The value is handed on as it is: no list of one argument is built for a write.
        const TMember *member = Find(aName);
        const auto body = [this, member, &aName, &aValue](QVariantList &) -> QVariant {
            if (!member || !member->Set)
                throw EOleError(QStringLiteral("Unknown name or read-only: %1").arg(aName));
            const TCalling calling(this);
            member->Set(aValue);
            return QVariant();
        };
        Host().DispatchWrite(FName, member ? member->Name : aName, aValue, TDocumentCadHost::TCallBody(body));
    }

    QVariant Invoke(const QString &aName, QVariantList &aArgs) override
    {
        const TMember *member = Find(aName);
        const auto body = [this, member, &aName](QVariantList &aCallArgs) -> QVariant {
            if (!member || !member->Call)
                throw EOleError(QStringLiteral("Unknown name: %1").arg(aName));
            const TCalling calling(this);
            return member->Call(aCallArgs);
        };
        return Host().DispatchCall(FName, member ? member->Name : aName, TDocumentCadHost::TCallKind::Method, aArgs,
                                   TDocumentCadHost::TCallBody(body));
    }

private:
    struct TMember {
        QString Name;
        TGetter Get;
        TSetter Set;
        TMethod Call;
    };

protected:
    // A table of members shared by many objects. Its id tells it from a table made later at the
    // same address, for the look-ups remembered across tables (Find).
    struct TMemberTable {
        QHash<QString, TMember> Members;
        quint64 Id = NewTableId();
        static quint64 NewTableId()
        {
            static std::atomic<quint64> last{0};
            return ++last;
        }
    };

    // Objects made by the thousand (the elements of a scanned file) share one table of members
    // instead of building their own: the table's members find the object they run for with
    // CallingObject(). Members added to the object itself come first.
    void ShareMembers(std::shared_ptr<const TMemberTable> aTable)
    {
        MembersChanged();
        FShared = std::move(aTable);
    }
    // A table built once by aBuild on an object of its own, for ShareMembers.
    static std::shared_ptr<const TMemberTable> SharedMemberTable(const std::function<void(TCadHostObject &)> &aBuild)
    {
        TCadHostObject prototype(std::make_shared<TDocumentCadHost *>(nullptr), QString());
        aBuild(prototype);
        return prototype.TakeMembers();
    }
    // The members added to this object, as a table to share (the object keeps none).
    std::shared_ptr<const TMemberTable> TakeMembers()
    {
        TMemberTable table;
        MembersChanged();
        table.Members.reserve(qsizetype(FMembers.size()));
        for (auto &[key, member] : FMembers)
            table.Members.insert(key, std::move(member));
        FMembers.clear();
        FIndex.clear();
        return std::make_shared<const TMemberTable>(std::move(table));
    }
    // The object whose member runs (the innermost one while members call other objects).
    static TCadHostObject *CallingObject() { return FCalling; }

private:
    struct TCalling {
        explicit TCalling(TCadHostObject *aObject) : Previous(FCalling) { FCalling = aObject; }
        ~TCalling() { FCalling = Previous; }
        TCalling(const TCalling &) = delete;
        TCalling &operator=(const TCalling &) = delete;
        TCadHostObject *Previous;
    };
    static inline thread_local TCadHostObject *FCalling = nullptr;

    TDocumentCadHost &Host() const
    {
        if (!*FHost)
            throw EOleError(CadHostDisconnectedMessage);
        return **FHost;
    }
    // A member added again under the same name replaces the one before. Most objects have a few
    // members and are made by the thousand (names, levels, styles handed out per call): they
    // keep them in a list; an object with many gets an index as well.
    void AddMember(const QString &aKey, TMember aMember)
    {
        MembersChanged();
        if (const qsizetype at = FindOwn(aKey); at >= 0) {
            FMembers[size_t(at)].second = std::move(aMember);
            return;
        }
        FMembers.emplace_back(aKey, std::move(aMember));
        if (!FIndex.isEmpty()) {
            FIndex.insert(aKey, qsizetype(FMembers.size()) - 1);
        } else if (FMembers.size() > IndexFrom) {
            FIndex.reserve(qsizetype(FMembers.size()) * 2);
            for (size_t i = 0; i < FMembers.size(); ++i)
                FIndex.insert(FMembers[i].first, qsizetype(i));
        }
    }
    qsizetype FindOwn(const QString &aKey) const
    {
        if (!FIndex.isEmpty())
            return FIndex.value(aKey, -1);
        for (size_t i = 0; i < FMembers.size(); ++i)
            if (FMembers[i].first == aKey)
                return qsizetype(i);
        return -1;
    }
    const TMember *Find(const QString &aName) const
    {
        // An object that has only a shared table (the elements of a scan, made by the thousand)
        // finds a member asked for lately by the name as given, without lowering or hashing it.
        if (FMembers.empty() && FShared)
            return FindShared(aName);
        // An object with members of its own (the application, a model, an enumerator, called
        // over and over) finds a member asked for lately by the name as given, while no object
        // has changed its members or gone since.
        struct TOwnHit {
            const TCadHostObject *Object = nullptr;
            quint64 Changes = 0;
            QString Name; // as asked for
            const TMember *Member = nullptr;
        };
        static thread_local std::array<TOwnHit, 64> hits;
        const quintptr at = quintptr(aName.constData()), self = quintptr(this);
        TOwnHit &hit = hits[size_t((at >> 4) ^ (at >> 11) ^ (self >> 4)) % hits.size()];
        const quint64 changes = FMemberChanges.load(std::memory_order_relaxed);
        if (hit.Object == this && hit.Changes == changes && CadHostSameText(hit.Name, aName))
            return hit.Member;
        const QString key = CadHostLowerKey(aName);
        const TMember *member = nullptr;
        if (const qsizetype own = FindOwn(key); own >= 0)
            member = &FMembers[size_t(own)].second;
        else if (FShared)
            if (const auto it = FShared->Members.constFind(key); it != FShared->Members.constEnd())
                member = &it.value();
        if (member) {
            hit.Object = this;
            hit.Changes = changes;
            hit.Name = aName;
            hit.Member = member;
        }
        return member;
    }
    // Any object's members changed, or an object went: the hits remembered by Find are old.
    static void MembersChanged() { FMemberChanges.fetch_add(1, std::memory_order_relaxed); }
    static inline std::atomic<quint64> FMemberChanges{0};
    const TMember *FindShared(const QString &aName) const
    {
        struct TSharedHit {
            quint64 Table = 0;
            QString Name; // as asked for
            const TMember *Member = nullptr;
        };
        // Sets of a few hits each, chosen by where the name's characters are and by the table.
        constexpr size_t ways = 4;
        static thread_local std::array<TSharedHit, 64 * ways> hits;
        static thread_local size_t replace = 0;
        const quintptr at = quintptr(aName.constData());
        const size_t set = size_t((at >> 4) ^ (at >> 11) ^ (FShared->Id * 0x9E3779B1u)) % (hits.size() / ways) * ways;
        for (size_t i = set; i < set + ways; ++i) {
            const TSharedHit &hit = hits[i];
            if (hit.Table == FShared->Id && CadHostSameText(hit.Name, aName))
                return hit.Member;
        }
        const auto it = FShared->Members.constFind(CadHostLowerKey(aName));
        if (it == FShared->Members.constEnd())
            return nullptr;
        TSharedHit &hit = hits[set + replace++ % ways];
        hit.Table = FShared->Id;
        hit.Name = aName;
        hit.Member = &it.value();
        return hit.Member;
    }

    std::shared_ptr<TDocumentCadHost *> FHost;
    QString FName;
    static constexpr size_t IndexFrom = 12;
    std::vector<std::pair<QString, TMember>> FMembers;
    QHash<QString, qsizetype> FIndex; // key -> place in FMembers, once there are many
    std::shared_ptr<const TMemberTable> FShared;
};

/// \brief Adds the drawing's objects of the AutoCAD face (entities by handle, tables, selection
/// sets, dictionaries, undo marks, LISP variables, zoom and the viewport, the point library, the
/// user's input, opening drawings) to the objects the host has built.
void AddCadHostAcadObjects(TDocumentCadHost &aHost, const std::shared_ptr<TCadHostObject> &aApplication,
                           const std::shared_ptr<TCadHostObject> &aDocument,
                           const std::shared_ptr<TCadHostObject> &aUtility,
                           const std::shared_ptr<TCadHostObject> &aModelSpace,
                           const std::shared_ptr<TCadHostObject> &aDocuments);

/// \brief A variable the AutoCAD face takes from the drawing (EXTMIN, EXTMAX, CLAYER, CECOLOR,
/// CELWEIGHT, TEXTSIZE); invalid for any other name.
QVariant CadHostAcadDrawingVariable(const TDocumentCadHost &aHost, const QString &aName);
/// \brief Sets a variable that lives in the drawing (CLAYER, CECOLOR, CELWEIGHT, TEXTSIZE); false
/// for any other name (the host keeps it itself). Raises EOleError for EXTMIN and EXTMAX, which
/// follow the drawing, and for a CECOLOR that is no colour.
bool SetCadHostAcadDrawingVariable(TDocumentCadHost &aHost, const QString &aName, const QVariant &aValue);

/// \brief Adds the geometry members AutoCAD gives an entity of the class (Coordinate,
/// Coordinates, Closed, Elevation, StartPoint, EndPoint, InsertionPoint, TextAlignmentPoint,
/// Center) to its object; aLive gives the entity as the drawing holds it at each call.
void AddCadHostAcadGeometryMembers(TCadHostObject &aObject, const QString &aClassName,
                                   std::function<std::shared_ptr<ICadModelEntity>()> aLive);
/// \brief The AutoCAD face's blocks, block references and groups (CadHostDrawBlocks.cpp).
void AddCadHostDrawBlocksAcad(TDocumentCadHost &aHost, const std::shared_ptr<TCadHostObject> &aDocument,
                              const std::shared_ptr<TCadHostObject> &aModelSpace);
/// \brief Document.Import of a DXF file, and the typed purge of blocks (CadHostAcadImport.cpp).
void AddCadHostAcadImport(TDocumentCadHost &aHost, const std::shared_ptr<TCadHostObject> &aDocument);
void AddCadHostAcadImportCommands(TDocumentCadHost &aHost);
/// \brief The typed insert, "_.Delete _L" and the group program (CadHostDrawBlocks.cpp).
void AddCadHostDrawBlocksCommands(TDocumentCadHost &aHost);
/// \brief The text members of the AutoCAD face (CadHostDrawTexts.cpp): ModelSpace.AddMText; an
/// entity's Rotation, Alignment, VerticalAlignment, HorizontalAlignment, AttachmentPoint,
/// InsertionPoint, TextAlignmentPoint, Width and BackgroundFill; the typed text commands.
void AddCadHostDrawTextsModelSpace(TDocumentCadHost &aHost, TCadHostObject &aModelSpace,
                                   std::function<QVariant(const QString &)> aEntityObject);
void AddCadHostDrawTextsEntityMembers(TCadHostObject &aEntity, std::function<std::shared_ptr<ICadModelEntity>()> aLive);
void RegisterCadHostDrawTexts(TDocumentCadHost &aHost);
/// \brief The background attributes of MicroStation's active text style (HasBackground,
/// BackgroundFillColor, BackgroundBorderColor, BackgroundBorderLineWeight,
/// BackgroundBorderPaddingX/Y), and the mask a text created while the background is on takes.
void AddCadHostDrawTextsStyleMembers(TDocumentCadHost &aHost, TCadHostObject &aStyle);
/// \brief A layer object's Description, LayerOn, Freeze, Lineweight, Linetype and Color, read
/// from the drawing's layer of that name (CadHostLayerTables.cpp).
void AddCadHostAcadLayerMembers(TDocumentCadHost &aHost, TCadHostObject &aLayer, const QString &aName);
void CadHostDrawTextsApplyStyleMask(TDocumentCadHost &aHost, ICadModelTextEntity &aText);
/// \brief What a text made without a template takes from the active text style besides the mask:
/// its justification (a text node's own one with aNode; MicroStation's nodes justify left top
/// unless told otherwise) and its width.
void CadHostDrawTextsApplyActiveStyle(TDocumentCadHost &aHost, ICadModelTextEntity &aText, bool aNode);

/// \brief A handle as the drawing writes it: upper-case hexadecimal without leading zeros, no
/// locale; the Into form writes into aText's own room.
QString CadHostHexHandle(qint64 aValue);
void CadHostHexHandleInto(qint64 aValue, QString &aText);
