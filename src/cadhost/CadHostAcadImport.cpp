// The AutoCAD face's merge of a DXF file into the drawing: Document.Import reads the file with the
// model's DXF reader and adds its model space (and the layers, line types, text styles and blocks
// the drawing lacks) as a CAD program does: new objects numbered after the drawing's own handles in
// the order of the file, handle links (1005) of their extended data rewritten to the new handles
// where the product keeps links. The typed "_-PURGE" of blocks removes a definition no reference
// uses, as the link's block-insert road asks after exploding the file's block.
#include "CadHostObjects_p.h"

#include "CadHostTrace.h"
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"
#include "CadModelImplCurves.h"
#include "CadModelImplDocument.h"
#include "CadModelImplEntity.h"
#include "CadModelIntf.h"
#include "CadModelToolsEx.h"
#include "DocumentCadHost.h"
#include "HandleListTools.h"
#include "XDataStringTools.h"

#include <QRegularExpression>

#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

const QString AcadImportArvex = QStringLiteral("ARVEX");

// progeCAD 2013 (the link's version 233) offers no Import.
bool AcadImportProductLacksImport(const TDocumentCadHost &aHost)
{
    const QString name = aHost.Product().Name;
    return aHost.Platform() == 21 && name.contains(QLatin1String("progeCAD"), Qt::CaseInsensitive) &&
           name.contains(QLatin1String("2013"));
}

double AcadImportNumber(const QVariant &aValue, int aIndex)
{
    bool ok = false;
    const double value = aValue.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw EOleError(QStringLiteral("Import: argument %1 is no number").arg(aIndex + 1));
    return value;
}

TCadPoint3D AcadImportPoint(const QVariant &aValue)
{
    QVariantList xyz;
    if (VarIsOleObject(aValue))
        xyz = {OleGet(aValue, QStringLiteral("x")), OleGet(aValue, QStringLiteral("y")), OleGet(aValue, QStringLiteral("z"))};
    else
        xyz = aValue.toList();
    if (xyz.size() != 3)
        throw EOleError(QStringLiteral("Import: argument 2 is no point"));
    return {AcadImportNumber(xyz.at(0), 1), AcadImportNumber(xyz.at(1), 1), AcadImportNumber(xyz.at(2), 1)};
}

template <class TTable>
bool AcadImportHas(const std::shared_ptr<TTable> &aTable, const QString &aName)
{
    for (int i = 0; aTable && i < aTable->Get_Count(); ++i)
        if (const auto item = std::dynamic_pointer_cast<ICadModelNamedObject>(aTable->ItemObj(i));
            item && item->Get_Name().compare(aName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The entity as one of the model's interfaces, whose class (one for each) gives the kind code
// aWanted: the model's own entities are told by their kind code aKind without a cast; other
// implementations are asked by one.
template <class TModel, class TInterface>
TInterface *AcadImportEntityAs(ICadModelEntity &aEntity, int aKind, int aWanted)
{
    if (CmEntity *model = aEntity.QueryCmEntity())
        return aKind == aWanted ? static_cast<TModel *>(model) : nullptr;
    return dynamic_cast<TInterface *>(&aEntity);
}

// An object of a list as a text entity; null for any other object.
ICadModelTextEntity *AcadImportText(ICadModelBaseObject *aObject)
{
    ICadModelEntity *entity = aObject ? aObject->QueryEntity() : nullptr;
    if (!entity)
        return aObject ? dynamic_cast<ICadModelTextEntity *>(aObject) : nullptr;
    return AcadImportEntityAs<CmTextEntity, ICadModelTextEntity>(*entity, entity->Get_EntityType(), cmeText);
}

// An entity of the file as the drawing takes it. A model copy leaves out a circle's kind code, and
// with it the fill that makes a solid or patterned hatch of it: the import keeps it, as a CAD
// program keeps the hatches of a file it imports.
std::shared_ptr<ICadModelEntity> AcadImportCopy(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const std::shared_ptr<ICadModelEntity> copy = aEntity->Copy();
    const auto from = std::dynamic_pointer_cast<ICadModelCircleEntity>(aEntity);
    if (const auto to = std::dynamic_pointer_cast<ICadModelCircleEntity>(copy); from && to)
        to->Set_PolyType(from->Get_PolyType());
    return copy;
}

// The file's table records the drawing lacks, added with their properties.
void AcadImportTables(ICadModelDocument &aDrawing, ICadModelDocument &aFile)
{
    const auto fileLinetypes = aFile.Get_Linetypes();
    for (int i = 0; fileLinetypes && i < fileLinetypes->Get_Count(); ++i)
        if (const auto linetype = std::dynamic_pointer_cast<ICadModelNamedObject>(fileLinetypes->ItemObj(i));
            linetype && !AcadImportHas(aDrawing.Get_Linetypes(), linetype->Get_Name()))
            CopyLinetypeDefinition(aDrawing.Get_Linetypes()->Add(linetype->Get_Name()), linetype);
    const auto fileLayers = aFile.Get_Layers();
    for (int i = 0; fileLayers && i < fileLayers->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelLayer> layer = fileLayers->Item(i);
        if (!layer || AcadImportHas(aDrawing.Get_Layers(), layer->Get_Name()))
            continue;
        if (const auto added = std::dynamic_pointer_cast<ICadModelLayer>(aDrawing.Get_Layers()->Add(layer->Get_Name()))) {
            added->Set_Color(layer->Get_Color());
            added->Set_Linetype(layer->Get_Linetype());
            added->Set_Lineweight(layer->Get_Lineweight());
            added->Set_LayerOn(layer->Get_LayerOn());
            added->Set_Freeze(layer->Get_Freeze());
        }
    }
    const auto fileStyles = aFile.Get_TextStyles();
    for (int i = 0; fileStyles && i < fileStyles->Get_Count(); ++i)
        if (const auto style = std::dynamic_pointer_cast<ICadModelNamedObject>(fileStyles->ItemObj(i));
            style && !AcadImportHas(aDrawing.Get_TextStyles(), style->Get_Name()))
            aDrawing.Get_TextStyles()->Add(style->Get_Name());
    const auto fileBlocks = aFile.Get_Blocks();
    for (int i = 0; fileBlocks && i < fileBlocks->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelBlock> block = fileBlocks->Item(i);
        if (!block || TCadModelDxfWriter::IsStandardModelBlockName(block->Get_Name()) ||
            AcadImportHas(aDrawing.Get_Blocks(), block->Get_Name()))
            continue;
        if (const auto added = std::dynamic_pointer_cast<ICadModelBlock>(aDrawing.Get_Blocks()->Add(block->Get_Name())))
            for (int k = 0; k < block->Get_Count(); ++k)
                if (const auto entity = std::dynamic_pointer_cast<ICadModelEntity>(block->ItemObj(k)))
                    added->AddObj(AcadImportCopy(entity), true);
    }
}

// Every object of the entities that carries extended data of its own: the entities, their
// attribute texts and leaders, a text's leader, a complex entity's members.
void AcadImportXDataObjects(const std::shared_ptr<ICadModelEntity> &aEntity,
                            std::vector<std::shared_ptr<ICadModelBaseObject>> &aObjects)
{
    if (!aEntity)
        return;
    aObjects.push_back(aEntity);
    // The kinds name their classes: a cast is tried only where it holds.
    const int kind = aEntity->Get_EntityType();
    switch (kind) {
    case cmeSymbol:
        if (const auto symbol = AcadImportEntityAs<CmSymbolEntity, ICadModelSymbolEntity>(*aEntity, kind, cmeSymbol);
            symbol && symbol->HasAttributes()) {
            const auto attributes = symbol->GetAttributes();
            for (int i = 0; attributes && i < attributes->Get_Count(); ++i) {
                std::shared_ptr<ICadModelBaseObject> item = attributes->ItemObj(i);
                if (ICadModelTextEntity *text = AcadImportText(item.get())) {
                    std::shared_ptr<ICadModelPolylineEntity> leader = text->Get_Leader();
                    aObjects.push_back(std::move(item));
                    if (leader)
                        aObjects.push_back(std::move(leader));
                }
            }
        }
        break;
    case cmeText:
        if (const auto text = AcadImportEntityAs<CmTextEntity, ICadModelTextEntity>(*aEntity, kind, cmeText))
            if (auto leader = text->Get_Leader())
                aObjects.push_back(std::move(leader));
        break;
    case cmeComplex:
        if (const auto complex = AcadImportEntityAs<CmComplexEntity, ICadModelComplexEntity>(*aEntity, kind, cmeComplex)) {
            const auto members = complex->Get_Members();
            for (int i = 0; members && i < members->Get_Count(); ++i)
                AcadImportXDataObjects(members->Item(i), aObjects);
        }
        break;
    default:
        break;
    }
}

// The objects an entity brings in the order of GetEntityHandles (itself, its attribute texts with
// a text, then their leaders; a text's leader; a complex entity's members from the second on, the
// first sharing the entity's handle), and how many of them come before its SEQEND: a block
// reference's attributes end with one in the file.
struct TAcadImportSlots {
    std::shared_ptr<ICadModelBaseObject> SharesHandle; // a complex entity's first member
    std::vector<std::shared_ptr<ICadModelBaseObject>> Objects;
    std::vector<std::shared_ptr<ICadModelBaseObject>> Leaders; // the attributes' leaders, on the way
    qsizetype SeqEndAfter = -1; // -1: none
};

void AcadImportEntitySlots(const std::shared_ptr<ICadModelEntity> &aEntity, TAcadImportSlots &aSlots)
{
    aSlots.SharesHandle.reset();
    aSlots.Objects.clear();
    aSlots.SeqEndAfter = -1;
    aSlots.Objects.push_back(aEntity);
    const int kind = aEntity->Get_EntityType();
    switch (kind) {
    case cmeSymbol: {
        const auto symbol = AcadImportEntityAs<CmSymbolEntity, ICadModelSymbolEntity>(*aEntity, kind, cmeSymbol);
        const auto attributes = symbol && symbol->HasAttributes() ? symbol->GetAttributes() : nullptr;
        if (!attributes || attributes->Get_Count() == 0)
            return;
        aSlots.Leaders.clear();
        for (int i = 0; i < attributes->Get_Count(); ++i) {
            std::shared_ptr<ICadModelBaseObject> item = attributes->ItemObj(i);
            if (ICadModelTextEntity *text = AcadImportText(item.get())) {
                auto leader = text->Get_Leader();
                if (!text->Get_TextString().isEmpty())
                    aSlots.Objects.push_back(std::move(item));
                if (leader)
                    aSlots.Leaders.push_back(std::move(leader));
            }
        }
        aSlots.SeqEndAfter = qsizetype(aSlots.Objects.size());
        for (auto &leader : aSlots.Leaders)
            aSlots.Objects.push_back(std::move(leader));
        return;
    }
    case cmeText:
        if (const auto text = AcadImportEntityAs<CmTextEntity, ICadModelTextEntity>(*aEntity, kind, cmeText))
            if (auto leader = text->Get_Leader())
                aSlots.Objects.push_back(std::move(leader));
        return;
    case cmeComplex:
        if (const auto complex = AcadImportEntityAs<CmComplexEntity, ICadModelComplexEntity>(*aEntity, kind, cmeComplex)) {
            const auto members = complex->Get_Members();
            for (int i = 0; members && i < members->Get_Count(); ++i)
                if (auto member = members->ItemObj(i)) {
                    if (!aSlots.SharesHandle)
                        aSlots.SharesHandle = std::move(member);
                    else
                        aSlots.Objects.push_back(std::move(member));
                }
        }
        return;
    default:
        return;
    }
}

// The handles of the file's objects paired with their new ones, looked up exactly as the links
// write them (case and leading zeros count). A handle that is a hexadecimal number is found by
// its value and then compared as written; any other text, and a second spelling of a value, is
// kept by its text. A repeated handle keeps its first pair. A handle written as the writer writes
// them (upper case, no leading zeros) is its value's one spelling: no text of it is kept. The new
// handles are the drawing's own, kept as values and written out when a link asks for one.
class TAcadImportHandleMap : public IHandleDictionary
{
public:
    explicit TAcadImportHandleMap(size_t aExpected)
    {
        FEntries.reserve(aExpected);
        size_t room = 16;
        while (room < 2 * aExpected)
            room *= 2;
        FSlots.assign(room, 0);
    }
    void Add(QStringView aFile, qint64 aDrawing)
    {
        quint64 value = 0;
        bool plain = false;
        if (Value(aFile, value, plain)) {
            quint32 &slot = Slot(value);
            if (slot == 0) {
                qint32 spelling = -1;
                if (!plain) {
                    spelling = qint32(FSpellings.size());
                    FSpellings.push_back(aFile.toString());
                }
                FEntries.push_back({value, aDrawing, spelling});
                slot = quint32(FEntries.size());
                if (2 * FEntries.size() > FSlots.size())
                    Grow();
                return;
            }
            if (WrittenAs(FEntries[slot - 1], aFile, plain))
                return;
        }
        const QString file = aFile.toString();
        if (!FOther.contains(file))
            FOther.insert(file, CadHostHexHandle(aDrawing));
    }
    bool TryGetValue(const QString &oldHandle, QString &NewHandle) const override
    {
        return Find(oldHandle, NewHandle);
    }
    /// As TryGetValue, for a handle that stands in a text.
    bool Find(QStringView aOld, QString &aNew) const
    {
        aNew.clear();
        quint64 value = 0;
        bool plain = false;
        if (Value(aOld, value, plain))
            if (const quint32 slot = FSlots[SlotAt(value)]; slot != 0 && WrittenAs(FEntries[slot - 1], aOld, plain)) {
                CadHostHexHandleInto(FEntries[slot - 1].Drawing, aNew);
                return true;
            }
        if (FOther.isEmpty())
            return false;
        const auto other = FOther.constFind(aOld.toString());
        if (other == FOther.cend())
            return false;
        aNew = other.value();
        return true;
    }
    bool TryAdd(const QString &oldHandle, const QString &NewHandle) override
    {
        QString known;
        if (TryGetValue(oldHandle, known))
            return false;
        FOther.insert(oldHandle, NewHandle);
        return true;
    }

private:
    struct TEntry {
        quint64 File;
        qint64 Drawing;
        qint32 Spelling; // -1: written plain
    };

    // Where a value's slot is: the slot holds the number of its entry counted from 1, or 0 where
    // the value would go.
    size_t SlotAt(quint64 aValue) const
    {
        const size_t mask = FSlots.size() - 1;
        for (size_t at = size_t((aValue * 0x9E3779B97F4A7C15ull) >> 20) & mask;; at = (at + 1) & mask)
            if (const quint32 slot = FSlots[at]; slot == 0 || FEntries[slot - 1].File == aValue)
                return at;
    }
    quint32 &Slot(quint64 aValue) { return FSlots[SlotAt(aValue)]; }

    void Grow()
    {
        FSlots.assign(FSlots.size() * 2, 0);
        for (size_t i = 0; i < FEntries.size(); ++i)
            Slot(FEntries[i].File) = quint32(i + 1);
    }

    // Whether the entry's file handle is written as aText (of the same value).
    bool WrittenAs(const TEntry &aEntry, QStringView aText, bool aPlain) const
    {
        return aEntry.Spelling < 0 ? aPlain : QStringView(FSpellings[size_t(aEntry.Spelling)]) == aText;
    }

    // The value of a hexadecimal handle of 1 to 16 digits; aPlain: written in upper case without
    // leading zeros.
    static bool Value(QStringView aText, quint64 &aValue, bool &aPlain)
    {
        if (aText.isEmpty() || aText.size() > 16)
            return false;
        quint64 value = 0;
        bool plain = aText.size() == 1 || aText.front() != u'0';
        for (const QChar c : aText) {
            const char16_t u = c.unicode();
            unsigned digit;
            if (u >= '0' && u <= '9') {
                digit = u - '0';
            } else if (u >= 'A' && u <= 'F') {
                digit = u - 'A' + 10;
            } else if (u >= 'a' && u <= 'f') {
                digit = u - 'a' + 10;
                plain = false;
            } else {
                return false;
            }
            value = value << 4 | digit;
        }
        aValue = value;
        aPlain = plain;
        return true;
    }

    std::vector<TEntry> FEntries;
    std::vector<quint32> FSlots;
    std::vector<QString> FSpellings;
    QHash<QString, QString> FOther;
};

// Document.Import: the file's model space joins the drawing's. Raises EOleError when the file
// cannot be read; nothing is added then.
void AcadImportFile(TDocumentCadHost &aHost, const QString &aPath, const TCadPoint3D &aAt, double aScale)
{
    if (aScale <= 0)
        throw EOleError(QStringLiteral("Import: the scale must be above 0"));
    std::shared_ptr<ICadModelDocument> file = CmDocument::Create();
    // The VERTEX and SEQEND records of a POLYLINE are objects of the file too, numbered after it.
    std::vector<int> subRecords;
    try {
        const auto reader = TCadModelDxfReader::Create(file);
        reader->SubRecordsOfEntities = &subRecords;
        reader->ReadDXF(aPath);
    } catch (const std::exception &e) {
        aHost.TraceEvent(QStringLiteral("import refused %1: %2").arg(CadHostQuote(aPath), QString::fromUtf8(e.what())));
        throw EOleError(QStringLiteral("Import: the file %1 cannot be read: %2").arg(aPath, QString::fromUtf8(e.what())));
    }
    ICadModelDocument &drawing = *aHost.Drawing();
    AcadImportTables(drawing, *file);

    // The file's entities in its order join the drawing as they were read (the file is dropped
    // afterwards): a circle keeps its kind code, and with it the fill that makes a solid or
    // patterned hatch of it, as a CAD program keeps the hatches of a file it imports. The one
    // the test makes the host drop stays out.
    std::shared_ptr<ICadModelEntities> fileSpace = file->Get_ModelSpace();
    const int drop = aHost.ImportDropsObject();
    std::vector<std::shared_ptr<ICadModelEntity>> taken;
    std::vector<int> takenSubRecords; // beside taken: the records that came with each
    taken.reserve(size_t(fileSpace ? fileSpace->Get_Count() : 0));
    for (int i = 0; fileSpace && i < fileSpace->Get_Count(); ++i) {
        std::shared_ptr<ICadModelEntity> entity = fileSpace->Item(i);
        if (!entity)
            continue;
        if (i + 1 == drop) {
            aHost.TraceEvent(QStringLiteral("import dropped ") + entity->Get_Handle());
            continue;
        }
        if (size_t(i) < subRecords.size() && subRecords[size_t(i)] > 0) {
            takenSubRecords.resize(taken.size(), 0);
            takenSubRecords.push_back(subRecords[size_t(i)]);
        }
        taken.push_back(std::move(entity));
    }
    // The file lets go of its entities before it goes: nothing of it (its blocks, its layers)
    // stays cached in them once they are the drawing's.
    if (fileSpace)
        fileSpace->Clear();
    fileSpace.reset();
    file.reset();

    // One walk gives every object of the entities a new handle, numbered as AutoCAD numbers a
    // file it imports: in the order of the file (the order of GetEntityHandles), so that the
    // SEQEND after a block reference's attributes takes one too and leaves a gap. The handle of
    // the file each object had, which the links name, is paired with its new one on the way.
    const auto fileToDrawing = std::make_shared<TAcadImportHandleMap>(taken.size() + taken.size() / 4);
    QString handle, handleStore;
    bool anyHandle = false;
    qint64 firstHandle = 0, lastHandle = 0;
    TAcadImportSlots entitySlots;
    for (size_t e = 0; e < taken.size(); ++e) {
        const std::shared_ptr<ICadModelEntity> &entity = taken[e];
        AcadImportEntitySlots(entity, entitySlots);
        const qsizetype count = qsizetype(entitySlots.Objects.size());
        for (qsizetype k = 0; k < count; ++k) {
            if (k == entitySlots.SeqEndAfter)
                aHost.NewEntityHandle(handle);
            const qint64 value = aHost.NewEntityHandle(handle);
            ICadModelBaseObject &object = *entitySlots.Objects[size_t(k)];
            fileToDrawing->Add(CmObjectHandleView(object, handleStore), value);
            object.Set_Handle(handle);
            if (k == 0 && entitySlots.SharesHandle)
                entitySlots.SharesHandle->Set_Handle(handle);
            if (!anyHandle)
                firstHandle = value;
            anyHandle = true;
            lastHandle = value;
        }
        // The SEQEND after the last object of the entity (attributes without leaders).
        if (entitySlots.SeqEndAfter == count)
            aHost.NewEntityHandle(handle);
        // A POLYLINE's VERTEX records and its SEQEND.
        for (int k = e < takenSubRecords.size() ? takenSubRecords[e] : 0; k > 0; --k)
            aHost.NewEntityHandle(handle);
    }

    // The links rewritten and the entities placed, then all of them appended in one step (the
    // model's list makes room once and brings its handle index up to date once). The model's
    // list without a hook on adding takes the entities as they are: each is given the list as
    // owner here, while it is at hand.
    bool anyXData = false;
    const bool rewrite = aHost.KeepsXdataLinks();
    const std::shared_ptr<ICadModelEntities> modelSpace = drawing.Get_ModelSpace();
    CmCollection *const list = modelSpace->QueryCmCollection();
    const bool ownedHere = list && !list->OnAddObject();
    const std::shared_ptr<ICadModelInterface> owner = modelSpace;
    std::vector<std::shared_ptr<ICadModelBaseObject>> objects;
    for (const std::shared_ptr<ICadModelEntity> &copy : taken) {
        objects.clear();
        AcadImportXDataObjects(copy, objects);
        for (const std::shared_ptr<ICadModelBaseObject> &object : objects) {
            QString xdata = object->Get_XDataString();
            if (xdata.isEmpty())
                continue;
            anyXData = true;
            if (rewrite && RemapXDataHandlesInPlace(xdata, [&](QStringView aOld, QString &aNew) {
                    return fileToDrawing->Find(aOld, aNew);
                }))
                object->Set_XDataString(xdata);
        }
        if (aScale != 1)
            copy->ScaleEntity(TCadPoint3D{0, 0, 0}, aScale);
        if (aAt.X != 0 || aAt.Y != 0 || aAt.Z != 0)
            copy->Move(TCadPoint3D{0, 0, 0}, aAt);
        if (ownedHere)
            copy->Set_Owner(owner);
    }
    const size_t takenCount = taken.size();
    if (ownedHere) {
        std::vector<std::shared_ptr<ICadModelBaseObject>> owned;
        owned.reserve(taken.size());
        for (std::shared_ptr<ICadModelEntity> &copy : taken)
            owned.push_back(std::move(copy));
        taken.clear();
        list->AddOwnedObjects(std::move(owned));
    } else if (list) {
        list->AddOwnedEntities(taken);
    } else {
        for (const std::shared_ptr<ICadModelEntity> &copy : taken)
            modelSpace->AddObj(copy, true);
    }
    if (anyXData)
        aHost.RegisterAppId(AcadImportArvex);
    aHost.TraceEvent(QStringLiteral("imported %1: %2 entities%3")
                         .arg(CadHostQuote(aPath))
                         .arg(takenCount)
                         .arg(!anyHandle ? QString()
                                         : QStringLiteral(", handles %1 to %2")
                                               .arg(CadHostHexHandle(firstHandle), CadHostHexHandle(lastHandle))));
}

// ---------------------------------------------------------------------------------------------
// The typed purge of blocks: "_-PURGE" "_B" NAME "_N" (verify each: no).

QString AcadImportCommandWord(const QString &aWord)
{
    QString word = aWord.trimmed().toUpper();
    while (word.startsWith(QLatin1Char('_')) || word.startsWith(QLatin1Char('.')) || word.startsWith(QLatin1Char('-')))
        word.remove(0, 1);
    return word;
}

bool AcadImportBlockReferenced(ICadModelDocument &aDrawing, const QString &aName)
{
    const std::shared_ptr<ICadModelEntities> modelSpace = aDrawing.Get_ModelSpace();
    for (int i = 0; modelSpace && i < modelSpace->Get_Count(); ++i)
        if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(modelSpace->ItemObj(i));
            symbol && symbol->Get_Name().compare(aName, Qt::CaseInsensitive) == 0)
            return true;
    const std::shared_ptr<ICadModelBlocks> blocks = aDrawing.Get_Blocks();
    for (int b = 0; blocks && b < blocks->Get_Count(); ++b) {
        const std::shared_ptr<ICadModelBlock> block = blocks->Item(b);
        for (int i = 0; block && i < block->Get_Count(); ++i)
            if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(block->ItemObj(i));
                symbol && symbol->Get_Name().compare(aName, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

// Removes the unused blocks whose names match the pattern ("*" any run of characters, "?" one).
void AcadImportPurgeBlocks(TDocumentCadHost &aHost, const QString &aPattern)
{
    ICadModelDocument &drawing = *aHost.Drawing();
    QString expression = QRegularExpression::escape(aPattern);
    expression.replace(QLatin1String("\\*"), QLatin1String(".*")).replace(QLatin1String("\\?"), QLatin1String("."));
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(expression), QRegularExpression::CaseInsensitiveOption);
    const std::shared_ptr<ICadModelBlocks> blocks = drawing.Get_Blocks();
    QStringList purged;
    for (int i = blocks ? blocks->Get_Count() - 1 : -1; i >= 0; --i) {
        const std::shared_ptr<ICadModelBlock> block = blocks->Item(i);
        if (!block || TCadModelDxfWriter::IsStandardModelBlockName(block->Get_Name()) ||
            !pattern.match(block->Get_Name()).hasMatch())
            continue;
        if (AcadImportBlockReferenced(drawing, block->Get_Name())) {
            aHost.TraceEvent(QStringLiteral("purge: block %1 in use").arg(CadHostQuote(block->Get_Name())));
            continue;
        }
        purged.prepend(block->Get_Name());
        blocks->DeleteObj(block);
    }
    for (const QString &name : std::as_const(purged))
        aHost.TraceEvent(QStringLiteral("block purged ") + CadHostQuote(name));
    if (purged.isEmpty())
        aHost.TraceEvent(QStringLiteral("purge: no unused block matches ") + CadHostQuote(aPattern));
}

class AcadImportTTypedPurge
{
public:
    // Takes a typed line; false when it is no part of a purge.
    bool Feed(TDocumentCadHost &aHost, const QString &aLine)
    {
        switch (FStep) {
        case TStep::Idle:
            if (AcadImportCommandWord(aLine) != QLatin1String("PURGE"))
                return false;
            aHost.TraceEvent(QStringLiteral("command PURGE"));
            FStep = TStep::Kind;
            return true;
        case TStep::Kind: {
            const QString kind = AcadImportCommandWord(aLine);
            if (kind != QLatin1String("B") && kind != QLatin1String("BLOCKS")) {
                aHost.TraceEvent(QStringLiteral("purge option %1 not played").arg(CadHostQuote(aLine)));
                FStep = TStep::Idle;
                return true;
            }
            FStep = TStep::Names;
            return true;
        }
        case TStep::Names:
            FNames = aLine.trimmed().isEmpty() ? QStringLiteral("*") : aLine.trimmed();
            FStep = TStep::Verify;
            return true;
        case TStep::Verify:
            FStep = TStep::Idle;
            AcadImportPurgeBlocks(aHost, FNames);
            return true;
        }
        return false;
    }
    void Reset() { FStep = TStep::Idle; }

private:
    enum class TStep { Idle, Kind, Names, Verify };
    TStep FStep = TStep::Idle;
    QString FNames;
};

} // namespace

void AddCadHostAcadImport(TDocumentCadHost &aHost, const std::shared_ptr<TCadHostObject> &aDocument)
{
    if (aHost.Face() != TCadHostFace::Acad)
        return;
    TDocumentCadHost *host = &aHost;
    aDocument->Method(QStringLiteral("Import"), [host](QVariantList &aArgs) {
        if (AcadImportProductLacksImport(*host))
            throw EOleError(QStringLiteral("Unknown name: Import"));
        if (aArgs.size() < 3)
            throw EOleError(QStringLiteral("Import: 3 arguments expected"));
        AcadImportFile(*host, aArgs.at(0).toString(), AcadImportPoint(aArgs.at(1)), AcadImportNumber(aArgs.at(2), 2));
        return QVariant();
    });
}

void AddCadHostAcadImportCommands(TDocumentCadHost &aHost)
{
    if (aHost.Face() != TCadHostFace::Acad)
        return;

    auto purge = std::make_shared<AcadImportTTypedPurge>();
    const TDocumentCadHost::TTypedCommands previous = aHost.TypedCommands();
    aHost.SetTypedCommands({[purge, previous](TDocumentCadHost &aCaller, const QString &aLine) {
                                if (purge->Feed(aCaller, aLine))
                                    return true;
                                return previous.Line ? previous.Line(aCaller, aLine) : false;
                            },
                            [purge, previous](TDocumentCadHost &aCaller) {
                                purge->Reset();
                                if (previous.Cancel)
                                    previous.Cancel(aCaller);
                            }});
}
