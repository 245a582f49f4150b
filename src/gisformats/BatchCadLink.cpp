#include "BatchCadLink.h"

#include "CadModelDxfReader.h"
#include "CadModelImpl.h"
#include "CadPropertyCodes.h"
#include "Lang.h"
#include "SysErrors.h"
#include "XDataStringTools.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdio>

namespace {

/// The application over the output document; its prompts go to the job's error stream.
class TBatchCadModelApplication final : public TDocumentCadModelApplication
{
public:
    TBatchCadModelApplication(std::shared_ptr<ICadModelDocument> aDocument, std::function<void(const QString &)> aPrompt)
        : TDocumentCadModelApplication(std::move(aDocument)), FPrompt(std::move(aPrompt))
    {
    }
    void Prompt(const QString &aPrompt) override { FPrompt(aPrompt); }

private:
    std::function<void(const QString &)> FPrompt;
};

void BatchLinkCopyMembers(const std::shared_ptr<ICadModelEntities> &aSource, const std::shared_ptr<ICadModelBlock> &aBlock,
                          const std::shared_ptr<ICadModelDocument> &aTarget, QSet<QString> &aSeen);

// Copies the block definition a reference uses into the target document when the target lacks
// it, with the definitions its own references use; aSeen stops a block that refers to itself.
void BatchLinkCopyBlock(const std::shared_ptr<ICadModelEntity> &aEntity, const std::shared_ptr<ICadModelDocument> &aTarget,
                        QSet<QString> &aSeen)
{
    const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity);
    if (!symbol)
        return;
    const QString name = symbol->Get_Name();
    if (name.isEmpty() || aSeen.contains(name) || aTarget->Get_Blocks()->GetByName(name))
        return;
    aSeen.insert(name);
    const auto source = symbol->GetBlock();
    if (!source)
        return;
    const auto target = std::dynamic_pointer_cast<ICadModelBlock>(aTarget->Get_Blocks()->Add(name));
    if (target)
        BatchLinkCopyMembers(source, target, aTarget, aSeen);
}

// The members of aSource copied into the block, with the blocks their references use.
void BatchLinkCopyMembers(const std::shared_ptr<ICadModelEntities> &aSource, const std::shared_ptr<ICadModelBlock> &aBlock,
                          const std::shared_ptr<ICadModelDocument> &aTarget, QSet<QString> &aSeen)
{
    for (int i = 0; i < aSource->Get_Count(); ++i) {
        const auto member = aSource->Item(i);
        if (!member)
            continue;
        BatchLinkCopyBlock(member, aTarget, aSeen);
        if (const auto copy = member->Copy()) {
            aBlock->AddObj(copy, true);
            copy->Set_LayerName(member->Get_LayerName());
            copy->Set_XDataString(member->Get_XDataString());
        }
    }
}

// The block's definition from the block folder ("<folder><name>.dxf", its model space);
// false when the folder holds no readable drawing of that name.
bool BatchLinkLoadBlockFromFolder(const QString &aName, const std::shared_ptr<ICadModelDocument> &aTarget)
{
    const QString folder = CadLinkImportSettings().CadBlockFolder;
    if (folder.isEmpty() || aName.isEmpty() || aName.contains(QLatin1Char('/')) || aName.contains(QLatin1Char('\\')))
        return false;
    const auto drawing = BatchLinkReadDrawing(folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                                              aName + QStringLiteral(".dxf"));
    if (!drawing)
        return false;
    const auto block = std::dynamic_pointer_cast<ICadModelBlock>(aTarget->Get_Blocks()->Add(aName));
    if (!block)
        return false;
    QSet<QString> seen{aName};
    BatchLinkCopyMembers(drawing->Get_ModelSpace(), block, aTarget, seen);
    return true;
}

// The list owns the entity (it is not one lent to the list, nor one taken already).
bool BatchLinkOwnedBy(CmEntity &aEntity, const CmCollection *aList)
{
    const std::shared_ptr<ICadModelInterface> owner = aEntity.Get_Owner();
    return owner && owner->QueryCmCollection() == aList;
}

// The copy of a text gets a copy of the source's leader, on the leader's own layer, with its data.
void BatchLinkCopyLeader(const std::shared_ptr<ICadModelEntity> &aSource, const std::shared_ptr<ICadModelEntity> &aCopy,
                         const std::shared_ptr<ICadModelLayers> &aLayers)
{
    const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aSource);
    const auto leader = text ? text->Get_Leader() : nullptr;
    const auto textCopy = leader ? std::dynamic_pointer_cast<ICadModelTextEntity>(aCopy) : nullptr;
    if (!textCopy)
        return;
    const auto leaderCopy = std::dynamic_pointer_cast<ICadModelPolylineEntity>(leader->Copy());
    if (!leaderCopy)
        return;
    leaderCopy->Set_Owner(nullptr);
    const QString layer = leader->Get_LayerName();
    if (!layer.isEmpty())
        aLayers->GetOrCreate(layer);
    leaderCopy->Set_LayerName(layer);
    leaderCopy->Set_XDataString(leader->Get_XDataString());
    textCopy->Set_Leader(leaderCopy);
}

bool BatchLinkNumberAfter(const QStringList &aTokens, qsizetype &i, const QString &aTag, int &aValue)
{
    const QString token = aTokens.at(i).toLower();
    if (!token.startsWith(aTag))
        return false;
    QString number = token.mid(aTag.size());
    if (number.isEmpty() && i + 1 < aTokens.size())
        number = aTokens.at(++i);
    bool ok = false;
    aValue = number.toInt(&ok);
    return ok;
}

/// Whether every placed entity can keep the handle it had with nothing else to choose: no two
/// had the same one, and no text or block reference among them holds an object without one.
bool BatchLinkHandlesStandAlone(const std::vector<std::pair<std::shared_ptr<ICadModelEntity>, QString>> &aPlaced)
{
    std::vector<const QString *> handles;
    handles.reserve(aPlaced.size());
    const auto unnamed = [](const std::shared_ptr<ICadModelBaseObject> &aObject) {
        return aObject && aObject->Get_Handle().isEmpty();
    };
    for (const auto &[entity, handle] : aPlaced) {
        if (handle.isEmpty())
            continue;
        handles.push_back(&handle);
        const int kind = entity->Get_EntityType();
        if (kind == cmeText) {
            if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(entity); text && unnamed(text->Get_Leader()))
                return false;
        } else if (kind == cmeSymbol) {
            const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity);
            if (!symbol || !symbol->HasAttributes())
                continue;
            const auto attributes = symbol->GetAttributes();
            for (int k = 0; k < attributes->Get_Count(); ++k)
                if (const auto attribute = std::dynamic_pointer_cast<ICadModelTextEntity>(attributes->Item(k));
                    attribute && (unnamed(attribute) || unnamed(attribute->Get_Leader())))
                    return false;
        }
    }
    std::sort(handles.begin(), handles.end(), [](const QString *a, const QString *b) { return *a < *b; });
    return std::adjacent_find(handles.begin(), handles.end(), [](const QString *a, const QString *b) { return *a == *b; })
           == handles.end();
}

/// Gives the entities placed in the drawing handles, as a CAD program gives the entities it
/// inserts: each keeps the one it had unless the drawing already holds it, when it gets a new
/// one and the links of the placed entities that named the old one follow (the links between
/// them, a hole to its outline or a label to its object, stay whole). What is written with an
/// entity that has a handle (attribute texts, leaders) gets one too when it has none.
///
/// Every handle is chosen before any is set: the drawing's handle index then stays as it is
/// while it is asked, instead of being built anew after each entity. A drawing that held no
/// entity before (a new one) is not asked at all: the placed ones have no handles yet.
void BatchLinkGiveHandles(ICadModelDocument &aDocument, bool aDrawingHadEntities,
                          const std::vector<std::pair<std::shared_ptr<ICadModelEntity>, QString>> &aPlaced)
{
    // The common case, a drawing empty before and handles each entity's own: each keeps its
    // handle, without a table of all of them (which a large import would feel).
    if (!aDrawingHadEntities && BatchLinkHandlesStandAlone(aPlaced)) {
        for (const auto &[entity, handle] : aPlaced)
            if (!handle.isEmpty())
                entity->Set_Handle(handle);
        return;
    }
    // The handles chosen for the placed entities and what they carry, each with whether a placed
    // entity keeps it as it had it (links to it then stay as they are).
    QHash<QString, bool> given;
    given.reserve(qsizetype(aPlaced.size()));
    // The handles a placed entity had and no longer has: links to them follow.
    QHash<QString, QString> renamed;
    std::vector<std::pair<ICadModelBaseObject *, QString>> chosen;
    chosen.reserve(aPlaced.size());
    const auto isFree = [&aDocument, aDrawingHadEntities, &given](const QString &aHandle) {
        return !given.contains(aHandle) && !(aDrawingHadEntities && aDocument.HandleToObject(aHandle));
    };
    const auto fresh = [&isFree](const QString &aBase) {
        for (int n = 2;; ++n) {
            const QString handle = QStringLiteral("%1_%2").arg(aBase).arg(n);
            if (isFree(handle))
                return handle;
        }
    };
    const auto choose = [&given, &chosen](ICadModelBaseObject &aObject, const QString &aHandle, bool aKept) {
        given.insert(aHandle, aKept);
        chosen.emplace_back(&aObject, aHandle);
    };
    const auto giveNested = [&](ICadModelBaseObject &aObject, const QString &aBase) {
        if (aObject.Get_Handle().isEmpty())
            choose(aObject, fresh(aBase), false);
    };
    for (const auto &[entity, handle] : aPlaced) {
        if (handle.isEmpty())
            continue;
        QString base = handle;
        if (isFree(handle)) {
            choose(*entity, base, true);
        } else {
            base = fresh(handle);
            // A link names the first entity of a handle, as a lookup finds it: a placed one that
            // kept it, else the first one moved off it.
            if (!given.value(handle, false) && !renamed.contains(handle))
                renamed.insert(handle, base);
            choose(*entity, base, false);
        }
        // Only texts and block references carry objects of their own: the kind tells them
        // without a cast through the hierarchy.
        const int kind = entity->Get_EntityType();
        if (kind != cmeText && kind != cmeSymbol)
            continue;
        if (const auto text = kind == cmeText ? std::dynamic_pointer_cast<ICadModelTextEntity>(entity) : nullptr) {
            if (const auto leader = text->Get_Leader())
                giveNested(*leader, base);
        } else if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity);
                   symbol && symbol->HasAttributes()) {
            const auto attributes = symbol->GetAttributes();
            for (int k = 0; k < attributes->Get_Count(); ++k)
                if (const auto attribute = std::dynamic_pointer_cast<ICadModelTextEntity>(attributes->Item(k))) {
                    giveNested(*attribute, base);
                    if (const auto leader = attribute->Get_Leader())
                        giveNested(*leader, base);
                }
        }
    }
    for (const auto &[object, handle] : chosen)
        object->Set_Handle(handle);
    if (renamed.isEmpty())
        return;
    for (const auto &[entity, handle] : aPlaced) {
        QString xdata = entity->Get_XDataString();
        if (RemapXDataHandlesInPlace(xdata, [&renamed](QStringView aOld, QString &aNew) {
                const auto found = renamed.constFind(aOld.toString());
                if (found == renamed.cend())
                    return false;
                aNew = found.value();
                return true;
            }))
            entity->Set_XDataString(xdata);
    }
}

} // namespace

QString BatchLinkDxfOf(const QString &aDrawingFile)
{
    const QFileInfo info(aDrawingFile);
    if (info.suffix().compare(QLatin1String("dxf"), Qt::CaseInsensitive) == 0)
        return aDrawingFile;
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".dxf");
}

std::shared_ptr<ICadModelDocument> BatchLinkReadDrawing(const QString &aDxf)
{
    if (!QFileInfo(aDxf).isFile())
        return nullptr;
    const auto document = CmDocument::Create();
    try {
        TCadModelDxfReader::Create(document)->ReadDXF(aDxf);
    } catch (const std::exception &) {
        return nullptr;
    }
    return document;
}

TDocumentCadModelApplication::TDocumentCadModelApplication(std::shared_ptr<ICadModelDocument> aDocument)
    : ActiveDocument(aDocument ? std::move(aDocument) : CmDocument::Create())
{
}

bool TDocumentCadModelApplication::GetEntity(const QString &, std::shared_ptr<ICadModelEntity> &entity, TCadPoint3D &)
{
    entity.reset();
    return false;
}

bool TDocumentCadModelApplication::GetEntity(const QString &aPrompt, std::shared_ptr<ICadModelEntity> &entity, double &,
                                             double &, double &)
{
    TCadPoint3D point{};
    return GetEntity(aPrompt, entity, point);
}

bool TDocumentCadModelApplication::GetEntity(const QString &aPrompt, std::shared_ptr<ICadModelEntity> &entity)
{
    TCadPoint3D point{};
    return GetEntity(aPrompt, entity, point);
}

void TDocumentCadModelApplication::Prompt(const QString &aCommandDesc, const QString &aPrompt)
{
    Prompt(aCommandDesc.isEmpty() ? aPrompt : aCommandDesc + QStringLiteral(": ") + aPrompt);
}

std::shared_ptr<ICadModelDocument> TDocumentCadModelApplication::GetEmptyDocument()
{
    return CmDocument::Create();
}

std::shared_ptr<ICadModelEntities> TDocumentCadModelApplication::GetEmptyEntities()
{
    return std::make_shared<CmEntities>();
}

TBatchCadLink::TBatchCadLink(std::shared_ptr<ICadModelDocument> aDocument, QTextStream *aErr)
    : FDocument(std::move(aDocument)), FErr(aErr)
{
    if (!FErr) {
        FOwnErr = std::make_unique<QTextStream>(stderr);
        FErr = FOwnErr.get();
    }
    FApplication = std::make_shared<TBatchCadModelApplication>(FDocument, [this](const QString &t) { WriteErr(t); });
}

TBatchCadLink::~TBatchCadLink() = default;

void TBatchCadLink::WriteErr(const QString &aText)
{
    *FErr << aText << Qt::endl;
}

// The drawing written is a DXF file: the link behaves as an AutoCAD-compatible program.
int TBatchCadLink::ActiveCadPlatform()
{
    return 12;
}

void TBatchCadLink::EnsureCadPlatform() {}

bool TBatchCadLink::ConnectCad()
{
    return false; // the drawing is always there: this call never opens anything
}

void TBatchCadLink::DisconnectCad() {}

QString TBatchCadLink::CadPlatformShortName(int aPlatform)
{
    return CadPlatformTagOf(aPlatform);
}

int TBatchCadLink::CadColorFromSpec(const QString &aSpec)
{
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    const QStringList tokens = aSpec.split(separators, Qt::SkipEmptyParts);
    int acad = -1;
    int ustn = -1;
    int rgb = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        int value = 0;
        if (BatchLinkNumberAfter(tokens, i, QStringLiteral("acad"), value))
            acad = value;
        else if (BatchLinkNumberAfter(tokens, i, QStringLiteral("ustn"), value))
            ustn = value;
        else if (tokens.at(i).toLower().startsWith(QLatin1String("rgb:"))) {
            const QStringList parts = tokens.at(i).mid(4).split(QLatin1Char(','));
            if (parts.size() == 3) {
                const TColorValue color = (parts.at(0).toUInt() & 0xFF) | ((parts.at(1).toUInt() & 0xFF) << 8) |
                                          ((parts.at(2).toUInt() & 0xFF) << 16);
                // The nearest of the 255 palette colours (index 0 is "by block", not a colour).
                TColorPalette palette = AciPalette;
                palette[0] = 0xFFFFFFFFu;
                NearestPaletteColor(color, palette, rgb);
            }
        } else {
            bool ok = false;
            const int bare = tokens.at(i).toInt(&ok);
            if (ok && acad < 0)
                acad = bare;
        }
    }
    if (acad >= 0)
        return acad;
    if (rgb >= 0)
        return rgb;
    if (ustn >= 0)
        return UstnColorToAci(ustn);
    return 256;
}

QString TBatchCadLink::GetCadDrawingFileName()
{
    return {};
}

bool TBatchCadLink::GetCadModelApplication(std::shared_ptr<ICadModelApplication> &Application,
                                           TCvnCadApplicationPurpose)
{
    Application = FApplication;
    return true;
}

// A batch job has no command channel: commands are shown so that nothing passes unseen.
void TBatchCadLink::SendCadCommand(const QString &aCommand)
{
    WriteErr(aCommand);
}

void TBatchCadLink::ShowCadPrompt(const QString &aCaption, const QString &aText)
{
    WriteErr(aCaption + QStringLiteral(": ") + aText);
}

void TBatchCadLink::SetCadBatchMode(bool) {}

// Key-ins of MicroStation have no road into a DXF drawing.
void TBatchCadLink::ImportUstnLineStyles(const QString &, const QString &) {}
void TBatchCadLink::AttachUstnCellLibrary() {}
void TBatchCadLink::SetUstnLevelsDisplay(const QStringList &, bool) {}

// The definitions (layers and blocks) of the drawing join the document; what the document
// has already stays as it is.
int TBatchCadLink::LoadDrawingDefinitions(const QString &aDrawingFile, bool)
{
    if (!FDocument)
        return 0;
    const auto source = BatchLinkReadDrawing(BatchLinkDxfOf(aDrawingFile));
    if (!source)
        return 0;
    const auto layers = source->Get_Layers();
    for (int i = 0; i < layers->Get_Count(); ++i) {
        const auto layer = layers->Item(i);
        if (!layer || FDocument->Get_Layers()->GetByName(layer->Get_Name()))
            continue;
        if (const auto copy = std::dynamic_pointer_cast<ICadModelLayer>(FDocument->Get_Layers()->Add(layer->Get_Name()))) {
            copy->Set_Color(layer->Get_Color());
            copy->Set_Lineweight(layer->Get_Lineweight());
            copy->Set_Description(layer->Get_Description());
        }
    }
    const auto blocks = source->Get_Blocks();
    QSet<QString> seen;
    for (int i = 0; i < blocks->Get_Count(); ++i) {
        const auto block = blocks->Item(i);
        if (!block || block->Get_Name().startsWith(QLatin1Char('*')))
            continue;
        // A reference to the block carries it over with the blocks it uses.
        const auto probe = source->Get_ModelSpace()->InsertBlock(TCadPoint3D{}, block->Get_Name(), 1, 1, 1, 0);
        BatchLinkCopyBlock(probe, FDocument, seen);
        if (probe)
            probe->Delete();
    }
    return 1;
}

TCadTransferStatus TBatchCadLink::TransferEntitiesToCad(const std::shared_ptr<ICadModelEntities> &Entities, bool,
                                                        bool, bool LoadBlocks, const QString &, qint64)
{
    return Transfer(Entities, LoadBlocks, false);
}

TCadTransferStatus TBatchCadLink::TransferEntitiesToCadLettingGo(const std::shared_ptr<ICadModelEntities> &Entities,
                                                                 bool, bool, bool LoadBlocks, const QString &, qint64)
{
    return Transfer(Entities, LoadBlocks, !CopyEntitiesLetGo);
}

TCadTransferStatus TBatchCadLink::Transfer(const std::shared_ptr<ICadModelEntities> &Entities, bool LoadBlocks,
                                           bool aTakeOver)
{
    if (!FDocument)
        return ctsFailed;
    if (!Entities)
        return ctsDone;
    const auto modelSpace = FDocument->Get_ModelSpace();
    const auto layers = FDocument->Get_Layers();
    const bool withAttributes = CadLinkImportSettings().DxfAllowBlockAttributes;
    QSet<QString> blocks;
    // Taken over, the entities leave the caller's list first: the list lets go of its index,
    // and an entity that stands in for its copy has no second owner listing it. Only the
    // entities that list owns are taken; others (and one listed twice) are copied.
    CmCollection *const target = modelSpace->QueryCmCollection();
    CmCollection *const source = Entities->QueryCmCollection();
    aTakeOver = aTakeOver && target && source && source != target;
    const int count = Entities->Get_Count();
    std::vector<std::shared_ptr<ICadModelEntity>> taken;
    // The handles as the list gave them: an entity taken over gives its own up, and one listed
    // twice would come the second time without it.
    std::vector<QString> handles;
    handles.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const auto entity = Entities->Item(i);
        handles.push_back(entity ? entity->Get_Handle() : QString());
    }
    if (aTakeOver) {
        taken.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            taken.push_back(Entities->Item(i));
        Entities->Clear();
    }
    const bool drawingHadEntities = modelSpace->Get_Count() > 0;
    if (target)
        target->Reserve(target->Get_Count() + count);
    // Each entity placed in the drawing, with the handle it had (empty when none): links between
    // the entities (a hole to its outline, a label to its object) name those handles.
    std::vector<std::pair<std::shared_ptr<ICadModelEntity>, QString>> placed;
    placed.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelEntity> entity = aTakeOver ? std::move(taken[size_t(i)]) : Entities->Item(i);
        if (!entity)
            continue;
        const QString &handle = handles[size_t(i)];
        // Only a block reference is one: the model's other entities need no cast to tell.
        CmEntity *const model = entity->QueryCmEntity();
        const auto symbol = model && model->Get_EntityType() != cmeSymbol
                                ? nullptr
                                : std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity);
        // A reference needs its block in the drawing written: its own definition, else with
        // LoadBlocks the one in the block folder.
        if (symbol) {
            BatchLinkCopyBlock(symbol, FDocument, blocks);
            if (LoadBlocks) {
                const QString name = symbol->Get_Name();
                if (!name.isEmpty() && !blocks.contains(name) && !FDocument->Get_Blocks()->GetByName(name)) {
                    blocks.insert(name);
                    BatchLinkLoadBlockFromFolder(name, FDocument);
                }
            }
        }
        const QString layer = entity->Get_LayerName();
        // An entity that is let go is listed itself where its copy would be, made what the copy
        // would be; one with nested objects is copied as before.
        if (aTakeOver && model && BatchLinkOwnedBy(*model, source) && model->StandInForCopy()) {
            if (!layer.isEmpty())
                layers->GetOrCreate(layer);
            modelSpace->AddObj(entity, true);
            placed.emplace_back(entity, handle);
            continue;
        }
        const auto copy = entity->Copy();
        if (!copy)
            continue;
        if (!layer.isEmpty())
            layers->GetOrCreate(layer);
        modelSpace->AddObj(copy, true);
        placed.emplace_back(copy, handle);
        copy->Set_LayerName(layer);
        copy->Set_XDataString(entity->Get_XDataString());
        // Nor the leader of a text: it goes with it too, as the drawing roads draw it beside the text.
        if (model && model->Get_EntityType() == cmeText)
            BatchLinkCopyLeader(entity, copy, layers);
        // A copy does not take the attribute texts of a reference: they go with it, as a CAD
        // program keeps them with the block reference it inserts.
        if (symbol && withAttributes && symbol->HasAttributes())
            if (const auto symbolCopy = std::dynamic_pointer_cast<ICadModelSymbolEntity>(copy)) {
                const auto attributes = symbol->GetAttributes();
                for (int k = 0; k < attributes->Get_Count(); ++k) {
                    const auto attribute = attributes->Item(k);
                    const auto attributeCopy = attribute ? attribute->Copy() : nullptr;
                    if (!attributeCopy)
                        continue;
                    symbolCopy->GetAttributes()->AddObj(attributeCopy, true);
                    attributeCopy->Set_LayerName(attribute->Get_LayerName());
                    attributeCopy->Set_XDataString(attribute->Get_XDataString());
                }
            }
    }
    BatchLinkGiveHandles(*FDocument, drawingHadEntities, placed);
    return ctsDone;
}

QVariant TBatchCadLink::CadHandleToObject(const QString &aHandle)
{
    if (!FDocument || aHandle.isEmpty() || !FDocument->HandleToObject(aHandle))
        throw Exception(QStringLiteral("No CAD drawing holds the entity %1.").arg(aHandle));
    return aHandle;
}

QString TBatchCadLink::GetCadEntityText(const QVariant &aObject)
{
    if (!FDocument)
        return {};
    const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(FDocument->HandleToObject(aObject.toString()));
    return text ? text->Get_TextString() : QString();
}

TBatchCadLinkScope::TBatchCadLinkScope(std::shared_ptr<ICadModelDocument> aDocument, QTextStream *aErr)
    : FLink(std::make_shared<TBatchCadLink>(std::move(aDocument), aErr))
{
    FPrevious = SetCadLinkServices(FLink);
}

TBatchCadLinkScope::~TBatchCadLinkScope()
{
    SetCadLinkServices(FPrevious);
}
