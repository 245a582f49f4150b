#include "TalvaneDocument.h"

#include "CadModelDxfReader.h"
#include "CadModelTools.h"
#include "CadModelToolsEx.h"
#include "HandleListTools.h"
#include "XDataStringTools.h"

#include <QFileInfo>
#include <QSet>

#include <charconv>
#include <functional>

namespace {

const QString TalvaneDocPickFirst = QStringLiteral("PICKFIRST");
const QString TalvaneDocContinuous = QStringLiteral("CONTINUOUS");
const QString TalvaneDocByLayer = QStringLiteral("BYLAYER");

/// Calls aVisit for the entity and every object nested in it: the attribute texts of a block
/// reference and their leaders, the leader of a text, the members of a complex entity.
void TalvaneDocVisit(const std::shared_ptr<ICadModelEntity> &aEntity,
                     const std::function<void(const std::shared_ptr<ICadModelEntity> &)> &aVisit)
{
    if (!aEntity)
        return;
    aVisit(aEntity);
    switch (aEntity->Get_EntityType()) {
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

/// A copy's layer and linetype name the source document's objects, or none: looked up again in
/// the document the copy now belongs to. (A name is looked up only when it changes, hence the
/// step over another name.)
void TalvaneDocRelink(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const QString layer = aEntity->Get_LayerName();
    if (!layer.isEmpty()) {
        aEntity->Set_LayerName(QString());
        aEntity->Set_LayerName(layer);
    }
    const QString linetype = aEntity->Get_Linetype();
    if (!linetype.isEmpty()) {
        aEntity->Set_Linetype(linetype == TalvaneDocContinuous ? TalvaneDocByLayer : TalvaneDocContinuous);
        aEntity->Set_Linetype(linetype);
    }
}

/// A free-standing copy of the entity (owned by nobody until it is added).
std::shared_ptr<ICadModelEntity> TalvaneDocCopy(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    std::shared_ptr<ICadModelEntity> copy = aEntity->Copy();
    if (copy)
        copy->Set_Owner(nullptr);
    return copy;
}

/// The handle as a hexadecimal number; -1 when it is none.
qint64 TalvaneDocHandleNumber(const QString &aHandle)
{
    if (aHandle.isEmpty() || aHandle.size() > 16)
        return -1;
    char buffer[17];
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

QString TalvaneDocHex(qint64 aValue)
{
    return QString::number(aValue, 16).toUpper();
}

/// Brings the layers, linetypes and block definitions that entities of other documents use into
/// the target document. A name the target already holds keeps the target's object.
class TTalvaneTableCopier
{
public:
    explicit TTalvaneTableCopier(const std::shared_ptr<ICadModelDocument> &aTarget) : fTarget(aTarget) {}

    /// The tables the entity (and what is nested in it) uses; aSource is the entity's document.
    void Ensure(const std::shared_ptr<ICadModelEntity> &aEntity, const std::shared_ptr<ICadModelDocument> &aSource)
    {
        TalvaneDocVisit(aEntity, [&](const std::shared_ptr<ICadModelEntity> &e) {
            EnsureLayer(e->Get_LayerName(), aSource);
            EnsureLinetype(e->Get_Linetype(), aSource);
            if (e->Get_EntityType() == cmeSymbol)
                if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e))
                    EnsureBlock(symbol->Get_Name(), aSource);
        });
    }

private:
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
        const auto linetype = std::dynamic_pointer_cast<CmLinetype>(linetypes->Add(aName));
        const auto from =
            aSource ? std::dynamic_pointer_cast<ICadModelLinetype>(aSource->Get_Linetypes()->GetByName(aName)) : nullptr;
        if (!linetype || !from)
            return;
        linetype->Set_Description(from->Get_Description());
        if (const PLDf definition = from->GetDefinition())
            linetype->SetDefinition(std::make_unique<TLDf>(*definition));
    }

    void EnsureBlock(const QString &aName, const std::shared_ptr<ICadModelDocument> &aSource)
    {
        if (aName.isEmpty() || fBlocks.contains(aName))
            return;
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
            Ensure(e, aSource);
            if (const auto copy = TalvaneDocCopy(e)) {
                copy->Set_Handle(QString());
                block->AddObj(copy, true);
                TalvaneDocVisit(copy, TalvaneDocRelink);
            }
        }
    }

    std::shared_ptr<ICadModelDocument> fTarget;
    QSet<QString> fLayers, fLinetypes, fBlocks;
    QString fLastLayer, fLastLinetype;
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
    if (ScaleFactor != 1.0)
        space->Scale(TCadPoint3D{0, 0, 0}, ScaleFactor);
    if (InsertionPoint.X != 0 || InsertionPoint.Y != 0 || InsertionPoint.Z != 0)
        space->Move(InsertionPoint);
    if (space->Get_Count() > 0)
        ImportDocument(source);
    return nullptr;
}

void TTalvaneDocument::ImportDocument(const std::shared_ptr<ICadModelDocument> &document)
{
    if (document && document.get() != static_cast<ICadModelDocument *>(this))
        ImportEntities(document->Get_ModelSpace(), true, 0);
}

QStringList TTalvaneDocument::NewHandles(int aCount, qint64 aStart)
{
    // Above every numeric handle of the drawing (nested objects included): a new handle can
    // equal no handle already there, neither as text nor as a number.
    qint64 highest = 0;
    for (const QString &handle : GetEntityHandles(Get_ModelSpace()))
        highest = std::max(highest, TalvaneDocHandleNumber(handle));
    qint64 next = aStart > highest ? aStart : highest + 1;
    QStringList handles;
    handles.reserve(aCount);
    for (int i = 0; i < aCount; ++i)
        handles << TalvaneDocHex(next++);
    return handles;
}

void TTalvaneDocument::ImportEntities(const std::shared_ptr<ICadModelEntities> &entities, bool aUpdateXdataRelations,
                                      qint64 aStartDxfHandle)
{
    if (!entities || entities->Get_Count() == 0)
        return;
    const std::shared_ptr<ICadModelEntities> space = Get_ModelSpace();
    if (entities.get() == space.get())
        return;

    // Free-standing copies, in a list that does not own them: their handles change before any
    // collection indexes them.
    const int count = entities->Get_Count();
    std::vector<std::shared_ptr<ICadModelEntity>> originals, copies;
    originals.reserve(size_t(count));
    copies.reserve(size_t(count));
    const std::shared_ptr<CmSelectionSet> copyList = std::make_shared<CmSelectionSet>();
    const std::shared_ptr<CmSelectionSet> originalList = std::make_shared<CmSelectionSet>();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelEntity> e = entities->Item(i);
        if (!e)
            continue;
        std::shared_ptr<ICadModelEntity> copy = TalvaneDocCopy(e);
        if (!copy)
            continue;
        originals.push_back(e);
        originalList->AddObj(e, false);
        copyList->AddObj(copy, false);
        copies.push_back(std::move(copy));
    }
    if (copies.empty())
        return;
    // From here on the drawing changes: the window stops reading it.
    if (OnBeforeImport)
        OnBeforeImport();

    // New handles in the order the drawing routines number objects; the links follow them.
    const QStringList before = GetEntityHandles(originalList);
    const QStringList after = NewHandles(int(before.size()), aStartDxfHandle);
    AssignEntityHandles(copyList, after);
    if (aUpdateXdataRelations) {
        const auto dictionary = std::make_shared<THandleDictionary>(before, after);
        const auto remap = [&](const std::shared_ptr<ICadModelEntity> &e) {
            QString xdata = e->Get_XDataString();
            if (RemapXDataHandles(xdata, dictionary))
                e->Set_XDataString(xdata);
        };
        for (const auto &copy : copies)
            TalvaneDocVisit(copy, remap);
        // The given entities now stand for the drawing's objects, as after a transfer into a
        // CAD program: they take the same handles and links.
        if (originals.front()->Get_Document().get() != static_cast<ICadModelDocument *>(this)) {
            AssignEntityHandles(originalList, after);
            for (const auto &e : originals)
                TalvaneDocVisit(e, remap);
        }
    } else if (originals.front()->Get_Document().get() != static_cast<ICadModelDocument *>(this)) {
        AssignEntityHandles(originalList, after);
    }

    // The tables, then the entities.
    const std::shared_ptr<ICadModelDocument> self = std::static_pointer_cast<ICadModelDocument>(
        std::static_pointer_cast<CmDocument>(shared_from_this()));
    TTalvaneTableCopier tables(self);
    std::shared_ptr<ICadModelDocument> lastSource;
    ICadModelInterface *lastOwner = nullptr;
    for (const auto &e : originals) {
        // Entities of one collection share their document: looked up once per owner.
        const std::shared_ptr<ICadModelInterface> owner = e->Get_Owner();
        if (owner.get() != lastOwner || !lastOwner) {
            lastOwner = owner.get();
            lastSource = e->Get_Document();
        }
        tables.Ensure(e, lastSource);
    }
    for (const auto &copy : copies) {
        space->AddObj(copy, true);
        TalvaneDocVisit(copy, TalvaneDocRelink);
    }
    if (OnEntitiesImported)
        OnEntitiesImported(copies);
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
