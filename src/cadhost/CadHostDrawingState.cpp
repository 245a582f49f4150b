// The drawing's state beside the CAD model: extended data per application id, the APPID table,
// dictionaries of records, the pick-first selection and highlighting; and saving the drawing.
#include "DocumentCadHost.h"

#include "CadHostObjects_p.h"

#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "CadModelIntf.h"
#include "InvariantNumbers.h"
#include "XDataStringTools.h"

#include <charconv>
#include <stdexcept>
#include <typeinfo>

void CadHostHexHandleInto(qint64 aValue, QString &aText)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, aValue, 16);
    const qsizetype length = qsizetype(result.ptr - buffer);
    // A text of its own is made at its size (a new handle is kept by the element and the
    // entity found by it), or the caller's own room is written when nobody shares it.
    if (aText.size() != length || !aText.isDetached())
        aText = QString(length, Qt::Uninitialized);
    QChar *const out = aText.data();
    for (qsizetype i = 0; i < length; ++i) {
        const char c = buffer[i];
        out[i] = QLatin1Char(c >= 'a' && c <= 'f' ? char(c - 'a' + 'A') : c);
    }
}

QString CadHostHexHandle(qint64 aValue)
{
    QString text;
    CadHostHexHandleInto(aValue, text);
    return text;
}

namespace {

const QString ArvexAppId = QStringLiteral("ARVEX");

QString XDataKey(const QString &aHandle, const QString &aAppId)
{
    return aHandle.toUpper() + QLatin1Char('\n') + aAppId.toUpper();
}

// A model entity's own "ARVEX" string as groups (point mode 1: a 1011 point per "$xyz[" link).
TCadHostXData GroupsOfXDataString(const QString &aXData)
{
    QStringList codes, values;
    XDataToGroupCodes(aXData, codes, values, false, 1, false);
    TCadHostXData data;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const int code = codes.at(i).toInt();
        data.Codes << code;
        if (code == 1011) {
            QVariantList point;
            for (const QString &part : values.value(i).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                double value = 0;
                try {
                    value = InvariantStrToFloat(part);
                } catch (...) {
                    value = 0;
                }
                point << value;
            }
            data.Values << QVariant(point);
        } else {
            data.Values << values.value(i);
        }
    }
    return data;
}

// The groups joined back into the string the model keeps (a 1011 point as "x y z").
QString XDataStringOfGroups(const TCadHostXData &aData)
{
    QStringList codes, values;
    for (qsizetype i = 0; i < aData.Codes.size(); ++i) {
        codes << QString::number(aData.Codes.at(i));
        const QVariant value = aData.Values.value(i);
        if (aData.Codes.at(i) == 1011) {
            QStringList parts;
            for (const QVariant &part : value.toList())
                parts << InvariantFloatToStr(part.toDouble());
            values << parts.join(QLatin1Char(' '));
        } else {
            values << value.toString();
        }
    }
    return GroupCodesToXData(codes, values);
}

} // namespace

void TDocumentCadHost::ResetDrawingState()
{
    FFound = {};
    FXData.clear();
    FXDataRemoved.clear();
    FAppIds = {QStringLiteral("ACAD")};
    FDictionaries.clear();
    FPickFirst.clear();
    FHighlighted.clear();
    for (const QString &handle : EntityHandles())
        if (const auto entity = EntityByHandle(handle); entity && !entity->Get_XDataString().isEmpty()) {
            FAppIds.insert(ArvexAppId);
            break;
        }
}

std::shared_ptr<ICadModelEntity> TDocumentCadHost::EntityByHandle(const QString &aHandle) const
{
    if (!FDrawing || aHandle.isEmpty())
        return nullptr;
    // Nothing changed in any model since the handle was found: it names the entity it named then,
    // if that is still the model space's own.
    const quint64 changes = CmCollection::ChangeCounter();
    for (const TFoundEntity &found : FFound)
        if (found.Used && found.Changes == changes && CadHostSameText(found.Handle, aHandle))
            if (std::shared_ptr<ICadModelEntity> entity = found.Entity.lock())
                if (static_cast<const void *>(entity->Get_Owner().get()) == found.Owner)
                    return entity;
    const std::shared_ptr<ICadModelEntities> modelSpace = FDrawing->Get_ModelSpace();
    if (!modelSpace)
        return nullptr;
    const void *const owner = static_cast<ICadModelInterface *>(modelSpace.get());
    // The model's handle index finds an entity at once, so that loops over many entities stay
    // linear; it also holds what is nested in the entities, which are not the model's own.
    // The handle as given is tried first; its other cases are made only when it is not found.
    const auto inModel = [&modelSpace](const QString &aKey) -> std::shared_ptr<ICadModelEntity> {
        const std::shared_ptr<ICadModelBaseObject> object = modelSpace->HandleToObject(aKey);
        ICadModelEntity *const entity = object ? object->QueryEntity() : nullptr;
        if (entity && entity->Get_Owner().get() == static_cast<ICadModelInterface *>(modelSpace.get()))
            return std::shared_ptr<ICadModelEntity>(object, entity);
        return nullptr;
    };
    std::shared_ptr<ICadModelEntity> entity = inModel(aHandle);
    if (!entity) {
        const QString upper = aHandle.toUpper();
        if (upper != aHandle)
            entity = inModel(upper);
        if (!entity) {
            const QString lower = aHandle.toLower();
            if (lower != aHandle && lower != upper)
                entity = inModel(lower);
        }
    }
    if (entity)
        NoteFoundEntity(aHandle, entity, owner, changes);
    return entity;
}

void TDocumentCadHost::NoteFoundEntity(const QString &aHandle, const std::shared_ptr<ICadModelEntity> &aEntity,
                                       const void *aOwner, quint64 aChanges) const
{
    // An older entry of the same handle stays: it answers only at the count it was found at,
    // where the handle named the same entity.
    TFoundEntity *const slot = &FFound[FFoundNext++ % FFound.size()];
    slot->Handle = aHandle;
    slot->Entity = aEntity;
    slot->Owner = aOwner;
    slot->Changes = aChanges;
    slot->Used = true;
}

void TDocumentCadHost::NoteNewEntity(const QString &aHandle, const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const std::shared_ptr<ICadModelEntities> modelSpace = FDrawing && aEntity ? FDrawing->Get_ModelSpace() : nullptr;
    if (!modelSpace || aHandle.isEmpty())
        return;
    const void *const owner = static_cast<ICadModelInterface *>(modelSpace.get());
    QString store;
    if (static_cast<const void *>(aEntity->Get_Owner().get()) != owner || CmObjectHandleView(*aEntity, store) != aHandle)
        return;
    NoteFoundEntity(aHandle, aEntity, owner, CmCollection::ChangeCounter());
}

QStringList TDocumentCadHost::EntityHandles() const
{
    QStringList handles;
    const std::shared_ptr<ICadModelEntities> modelSpace = FDrawing ? FDrawing->Get_ModelSpace() : nullptr;
    if (!modelSpace)
        return handles;
    const int count = modelSpace->Get_Count();
    for (int i = 0; i < count; ++i)
        if (const auto object = modelSpace->ItemObj(i))
            handles << object->Get_Handle();
    return handles;
}

int TDocumentCadHost::EntityCount() const
{
    const std::shared_ptr<ICadModelEntities> modelSpace = FDrawing ? FDrawing->Get_ModelSpace() : nullptr;
    if (!modelSpace)
        return 0;
    const int count = modelSpace->Get_Count();
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (modelSpace->ItemObj(i))
            ++n;
    return n;
}

QString TDocumentCadHost::EntityHandleAt(int aIndex) const
{
    const std::shared_ptr<ICadModelEntities> modelSpace = FDrawing ? FDrawing->Get_ModelSpace() : nullptr;
    if (!modelSpace || aIndex < 0)
        return QString();
    // Counted as EntityHandles counts: an empty slot takes no index.
    const int count = modelSpace->Get_Count();
    for (int i = 0, seen = 0; i < count; ++i)
        if (const auto object = modelSpace->ItemObj(i)) {
            if (seen == aIndex)
                return object->Get_Handle();
            ++seen;
        }
    return QString();
}

QString TDocumentCadHost::NewEntityHandle()
{
    QString handle;
    NewEntityHandle(handle);
    return handle;
}

qint64 TDocumentCadHost::NewEntityHandle(QString &aText)
{
    const std::shared_ptr<ICadModelEntities> modelSpace = FDrawing ? FDrawing->Get_ModelSpace() : nullptr;
    if (!modelSpace) {
        aText.clear();
        return 0;
    }
    // Entities added since the last call are read alone; another drawing, or entities removed,
    // read the whole model space again.
    const int count = modelSpace->Get_Count();
    if (FHandleSpace.lock() != modelSpace || count < FHandleRead) {
        FHandleSpace = modelSpace;
        FHandleRead = 0;
        FHandleHighest = 0;
    }
    QString store;
    for (; FHandleRead < count; ++FHandleRead)
        if (const auto object = modelSpace->ItemObj(FHandleRead)) {
            // The model's objects lend their handle without a copy.
            const QStringView handle = CmObjectHandleView(*object, store);
            qint64 value = 0;
            bool ok = CadHostPlainHexHandle(handle, value);
            if (!ok)
                value = handle.toLongLong(&ok, 16);
            if (ok && value > FHandleHighest)
                FHandleHighest = value;
        }
    // A handle the drawing's lookup finds (one of an object nested in an entity) is skipped. A
    // model document's lookup searches its model space, which can tell at once that no handle
    // there spells a number this high: then nothing is looked up.
    CmCollection *const indexed = typeid(*FDrawing) == typeid(CmDocument) ? modelSpace->QueryCmCollection() : nullptr;
    do
        CadHostHexHandleInto(++FHandleHighest, aText);
    while (!(indexed && indexed->HandleValueAboveAll(quint64(FHandleHighest))) && FDrawing->HandleToObject(aText));
    return FHandleHighest;
}

std::optional<TCadHostXData> TDocumentCadHost::EntityXData(const QString &aHandle, const QString &aAppId) const
{
    const QString key = XDataKey(aHandle, aAppId);
    if (const auto it = FXData.constFind(key); it != FXData.constEnd())
        return it.value();
    if (aAppId.compare(ArvexAppId, Qt::CaseInsensitive) == 0 && !FXDataRemoved.contains(key))
        if (const auto entity = EntityByHandle(aHandle)) {
            const QString text = entity->Get_XDataString();
            if (!text.isEmpty())
                return GroupsOfXDataString(text);
        }
    return std::nullopt;
}

void TDocumentCadHost::SetEntityXData(const QString &aHandle, const QString &aAppId, const TCadHostXData &aData)
{
    const QString key = XDataKey(aHandle, aAppId);
    FXData.insert(key, aData);
    FXDataRemoved.remove(key);
}

void TDocumentCadHost::RemoveEntityXData(const QString &aHandle, const QString &aAppId)
{
    const QString key = XDataKey(aHandle, aAppId);
    FXData.remove(key);
    FXDataRemoved.insert(key);
}

void TDocumentCadHost::MoveEntityXData(const QString &aFrom, const QString &aTo)
{
    const QString from = aFrom.toUpper() + QLatin1Char('\n');
    const QString to = aTo.toUpper() + QLatin1Char('\n');
    for (auto it = FXData.begin(); it != FXData.end();)
        it = it.key().startsWith(to) ? FXData.erase(it) : std::next(it);
    // The data the entity brought from the file is its own and goes with it.
    for (auto it = FXDataRemoved.begin(); it != FXDataRemoved.end();)
        it = it->startsWith(to) || it->startsWith(from) ? FXDataRemoved.erase(it) : std::next(it);
    QHash<QString, TCadHostXData> moved;
    for (auto it = FXData.begin(); it != FXData.end();) {
        if (it.key().startsWith(from)) {
            moved.insert(to + it.key().mid(from.size()), it.value());
            it = FXData.erase(it);
        } else
            ++it;
    }
    FXData.insert(moved);
}

bool TDocumentCadHost::IsAppIdRegistered(const QString &aAppId) const
{
    return FAppIds.contains(aAppId.toUpper());
}

void TDocumentCadHost::RegisterAppId(const QString &aAppId)
{
    FAppIds.insert(aAppId.toUpper());
}

bool TDocumentCadHost::HasDictionary(const QString &aName) const
{
    return FDictionaries.contains(aName);
}

void TDocumentCadHost::AddDictionary(const QString &aName)
{
    if (!FDictionaries.contains(aName))
        FDictionaries.insert(aName, {});
}

QStringList TDocumentCadHost::DictionaryRecordNames(const QString &aDictionary) const
{
    return FDictionaries.value(aDictionary).keys();
}

std::optional<TCadHostXData> TDocumentCadHost::DictionaryRecord(const QString &aDictionary, const QString &aRecord) const
{
    const auto dictionary = FDictionaries.constFind(aDictionary);
    if (dictionary == FDictionaries.constEnd())
        return std::nullopt;
    const auto record = dictionary->constFind(aRecord);
    if (record == dictionary->constEnd())
        return std::nullopt;
    return record.value();
}

void TDocumentCadHost::SetDictionaryRecord(const QString &aDictionary, const QString &aRecord, const TCadHostXData &aData)
{
    FDictionaries[aDictionary].insert(aRecord, aData);
}

void TDocumentCadHost::RemoveDictionaryRecord(const QString &aDictionary, const QString &aRecord)
{
    const auto dictionary = FDictionaries.find(aDictionary);
    if (dictionary != FDictionaries.end())
        dictionary->remove(aRecord);
}

void TDocumentCadHost::SetPickFirstSelection(const QStringList &aHandles)
{
    FPickFirst.clear();
    for (const QString &handle : aHandles)
        if (!FPickFirst.contains(handle.toUpper()))
            FPickFirst << handle.toUpper();
}

void TDocumentCadHost::SetHighlighted(const QString &aHandle, bool aOn)
{
    const QString handle = aHandle.toUpper();
    FHighlighted.removeAll(handle);
    if (aOn)
        FHighlighted << handle;
}

void TDocumentCadHost::SaveDrawing(const QString &aDxfPath)
{
    // The model keeps one "ARVEX" string per entity: the store's groups go into it first.
    for (const QString &handle : EntityHandles()) {
        const QString key = XDataKey(handle, ArvexAppId);
        const auto entity = EntityByHandle(handle);
        if (!entity)
            continue;
        if (const auto it = FXData.constFind(key); it != FXData.constEnd())
            entity->Set_XDataString(XDataStringOfGroups(it.value()));
        else if (FXDataRemoved.contains(key))
            entity->Set_XDataString(QString());
    }
    // The file keeps the drawing's handles, so that what a caller holds by handle names the same
    // entities after a save; an entity without one gets one above the largest, and the writer's
    // own handles (tables, vertices) come after all of them.
    qint64 largest = 0;
    auto largestOf = [&largest](const std::shared_ptr<ICadModelEntitiesCollection> &aEntities) {
        for (int i = 0; aEntities && i < aEntities->Get_Count(); ++i) {
            bool ok = false;
            const qint64 value = aEntities->ItemObj(i)->Get_Handle().toLongLong(&ok, 16);
            if (ok && value > largest)
                largest = value;
        }
    };
    largestOf(FDrawing->Get_ModelSpace());
    const std::shared_ptr<ICadModelBlocks> blocks = FDrawing->Get_Blocks();
    for (int i = 0; blocks && i < blocks->Get_Count(); ++i)
        largestOf(blocks->Item(i));
    const std::shared_ptr<ICadModelEntities> modelSpace = FDrawing->Get_ModelSpace();
    for (int i = 0; i < modelSpace->Get_Count(); ++i)
        if (const auto object = modelSpace->ItemObj(i); object->Get_Handle().isEmpty())
            object->Set_Handle(QString::number(++largest, 16).toUpper());

    // Extended data of other application ids and dictionary records go into the file as well.
    QHash<QString, QStringList> appsOfEntity;
    for (auto it = FXData.constBegin(); it != FXData.constEnd(); ++it) {
        const qsizetype cut = it.key().indexOf(QLatin1Char('\n'));
        appsOfEntity[it.key().left(cut)] << it.key().mid(cut + 1);
    }
    TCadModelDxfWriter writer(FDrawing);
    writer.AssignNewHandlesNeeded = false;
    writer.SetStartHandle(largest + 1);
    writer.DxfWriterMaxXDataBlock = 16383;
    writer.ExtraAppIds = FAppIds.values();
    writer.ExtraXData = [this, &appsOfEntity](const QString &aHandle) {
        std::vector<TCadModelDxfWriter::TExtraGroups> groups;
        const QString handle = aHandle.toUpper();
        if (!appsOfEntity.contains(handle))
            return groups; // the entity's own string, as the model keeps it
        QStringList apps = appsOfEntity.value(handle);
        if (!apps.contains(ArvexAppId))
            apps.prepend(ArvexAppId);
        for (const QString &app : std::as_const(apps))
            if (const std::optional<TCadHostXData> data = EntityXData(handle, app); data && !data->Codes.isEmpty())
                groups.push_back({app, data->Codes, data->Values});
        return groups;
    };
    for (auto dictionary = FDictionaries.constBegin(); dictionary != FDictionaries.constEnd(); ++dictionary) {
        std::vector<TCadModelDxfWriter::TExtraGroups> records;
        for (auto record = dictionary->constBegin(); record != dictionary->constEnd(); ++record)
            records.push_back({record.key(), record->Codes, record->Values});
        writer.ExtraDictionaries.emplace_back(dictionary.key(), std::move(records));
    }
    if (!writer.WriteFile(aDxfPath))
        throw std::runtime_error("The drawing cannot be written to " + aDxfPath.toStdString());
}
