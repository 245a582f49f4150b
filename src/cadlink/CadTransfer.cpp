#include "CadTransfer.h"
#include "CadTransfer_p.h"

#include "AutomationRuntime.h"
#include "CadBlocks.h"
#include "CadCommandChannel.h"
#include "CadDrawEntities.h"
#include "CadDrawLines_p.h"
#include "CadDrawTexts.h"
#include "CadDxfMerge.h"
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadEntityXdata.h"
#include "CadLinkEditor.h"
#include "CadLinkStartup.h"
#include "CadModelDxfWriter.h"
#include "CadModelImplCurves.h"
#include "CadModelImplEntity.h"
#include "CadModelToolsEx.h"
#include "CadUstnElements.h"
#include "Corvane.h"
#include "Lang.h"
#include "RvxUtils.h"
#include "SysErrors.h"
#include "XDataStringTools.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

bool TransferAcad3DPolylineStyles = false;
bool TransferForceEntityByEntity = false;


namespace {

// The application id under which the remapped strings are written back.
const QString cTransferXdataAppId = QStringLiteral("ARVEX");

QString TransferText(const char *aKey, const QString &aPolish)
{
    return TranslateUserMsg(QString::fromLatin1(aKey), aPolish);
}

/// A progress text ending in "..." as the prompts show it.
QString TransferProgressText(const char *aKey, const QString &aPolish)
{
    return TransferText(aKey, aPolish) + QStringLiteral("...");
}

/// Writes the remapped strings onto their objects in the drawing. False when the drawing did not
/// take one it can hold: MicroStation holds no string over CadXdataMaxLength with an element, and
/// such a string (the link notes it) is not missed here.
bool TransferStoreLinks(const QStringList &aHandles, const QStringList &aXdatas)
{
    if (aHandles.isEmpty())
        return true;
    if (CadPlatform != cadUstn)
        return SetCadXdataStrings(cTransferXdataAppId, aHandles, aXdatas) == 1;
    QStringList handles, xdatas, longHandles, longXdatas;
    for (qsizetype i = 0; i < aHandles.size(); ++i) {
        const bool holds = aXdatas.at(i).size() <= CadXdataMaxLength;
        (holds ? handles : longHandles) << aHandles.at(i);
        (holds ? xdatas : longXdatas) << aXdatas.at(i);
    }
    if (!longHandles.isEmpty())
        SetCadXdataStrings(cTransferXdataAppId, longHandles, longXdatas);
    return handles.isEmpty() || SetCadXdataStrings(cTransferXdataAppId, handles, xdatas) == 1;
}

/// Rewrites the entities' links through aDictionary; with aStore the rewritten strings go to the
/// drawing as well. False when the drawing did not take them.
bool TransferRemapLinks(const std::shared_ptr<ICadModelEntities> &aEntities,
                        const std::shared_ptr<IHandleDictionary> &aDictionary, bool aStore, bool aForce)
{
    if (!aStore) {
        RemapAndStoreXData(aEntities, aDictionary, false, aForce);
        return true;
    }
    QStringList handles, xdatas;
    CollectRemappedXData(aEntities, aDictionary, handles, xdatas, aForce);
    return TransferStoreLinks(handles, xdatas);
}

/// The word of a relations update that failed (aReport.RelationsFailed), said once the road has
/// ended: the links in the drawing still name the handles from before the transfer.
void TransferSayRelationsFailed(const QString &aCaption, const TCadTransferReport &aReport)
{
    if (aReport.RelationsFailed)
        ::ShowCadPrompt(aCaption, TransferText("msgTransferRelationsError",
                                               QStringLiteral("Wystąpił błąd podczas aktualizacji relacji.")));
}

/// Closes at the end of the transfer a connection that the transfer opened, also when a routine
/// of the transfer raises.
class TTransferConnection
{
public:
    TTransferConnection() : FOpened(::ConnectCad()) {}
    ~TTransferConnection()
    {
        if (!FOpened)
            return;
        try {
            ::DisconnectCad();
        } catch (...) {
            // A closing that fails must not hide the transfer's own outcome.
        }
    }
    TTransferConnection(const TTransferConnection &) = delete;
    TTransferConnection &operator=(const TTransferConnection &) = delete;

private:
    bool FOpened;
};

/// Deletes the prepared DXF (and the empty file that reserved its name) however the transfer
/// ends: a merge that raises must not leave a copy of the drawing's data behind.
class TTransferDxfFiles
{
public:
    explicit TTransferDxfFiles(QString aStem) : FStem(std::move(aStem)) {}
    ~TTransferDxfFiles()
    {
        QFile::remove(DxfPath());
        QFile::remove(FStem);
    }
    TTransferDxfFiles(const TTransferDxfFiles &) = delete;
    TTransferDxfFiles &operator=(const TTransferDxfFiles &) = delete;
    QString DxfPath() const { return FStem + QStringLiteral(".dxf"); }

private:
    QString FStem;
};

template <class T> std::shared_ptr<T> TransferAs(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    return std::dynamic_pointer_cast<T>(aEntity);
}

std::vector<std::shared_ptr<ICadModelEntity>> TransferEntityList(const std::shared_ptr<ICadModelEntitiesCollection> &aEntities)
{
    std::vector<std::shared_ptr<ICadModelEntity>> list;
    if (!aEntities)
        return list;
    list.reserve(size_t(std::max(aEntities->Get_Count(), 0)));
    auto en = aEntities->GetEnumerator();
    while (en && en->MoveNext())
        if (auto e = en->GetCurrent())
            list.push_back(e);
    return list;
}

/// Remaps one object's string; lists it when the string changed (or by force).
void TransferRemapOne(const std::shared_ptr<ICadModelEntity> &aEntity, const std::shared_ptr<IHandleDictionary> &aDictionary,
                      std::vector<std::shared_ptr<ICadModelEntity>> &aListed, bool aForce)
{
    if (!aEntity)
        return;
    QString xdata = aEntity->Get_XDataString();
    const bool changed = RemapXDataHandles(xdata, aDictionary);
    if (changed || aForce) {
        aEntity->Set_XDataString(xdata);
        aListed.push_back(aEntity);
    }
}

void TransferRemapLeader(ICadModelTextEntity *aText, const std::shared_ptr<IHandleDictionary> &aDictionary,
                         std::vector<std::shared_ptr<ICadModelEntity>> &aListed)
{
    if (!aText)
        return;
    if (const auto leader = std::shared_ptr<ICadModelEntity>(aText->Get_Leader()))
        TransferRemapOne(leader, aDictionary, aListed, false);
}

/// The entity as one of the model's interfaces, whose class (one for each) gives the kind code
/// aWanted: the model's own entities are told by their kind code aKind without a cast; other
/// implementations are asked by one.
template <class TModel, class TInterface>
TInterface *TransferEntityAs(ICadModelEntity &aEntity, int aKind, int aWanted)
{
    if (CmEntity *model = aEntity.QueryCmEntity())
        return aKind == aWanted ? static_cast<TModel *>(model) : nullptr;
    return dynamic_cast<TInterface *>(&aEntity);
}

ICadModelTextEntity *TransferTextOf(ICadModelEntity &aEntity)
{
    return TransferEntityAs<CmTextEntity, ICadModelTextEntity>(aEntity, aEntity.Get_EntityType(), cmeText);
}

} // namespace

namespace cad_transfer_detail {

bool TransferUsesPreparedDxf()
{
    if (CadPlatform == cadAcad || CadPlatform == cadIcad)
        return true;
    if (CadPlatform == cadUstn) {
        const float version = CadProductVersion;
        return (version >= 8.05f && version < 10.0f) || version >= 10.14f;
    }
    return false;
}

namespace {

/// The font the prepared DXF gives its texts: the CAD program's active text style.
QString TransferDxfFontName()
{
    QString name;
    if (CadPlatform == cadUstn) {
        try {
            const QVariant settings = OleGet(cad_draw_detail::UstnApplication(), QStringLiteral("ActiveSettings"));
            name = OleGet(OleGet(settings, QStringLiteral("TextStyle")), QStringLiteral("Name")).toString();
        } catch (...) {
            // Without the active style the writer's standard one serves.
            name.clear();
        }
    } else {
        GetCadActiveTextStyleName(name);
    }
    return name.isEmpty() ? QStringLiteral("STANDARD") : name;
}

} // namespace

void CreateTransferLayers(const QString &aCaption, const QStringList &aNames, const QStringList &aColours)
{
    ::ShowCadPrompt(aCaption, TransferText("msgTransferCreatingLayers", QStringLiteral("Tworzę warstwy...")));
    // Layers are objects of the drawing's automation; without it the prepared DXF brings them.
    if (!CadUseOle || !VarIsOleObject(CadDocument))
        return;
    const QVariant layers = OleGet(CadDocument, QStringLiteral("Layers"));
    for (qsizetype i = 0; i < aNames.size(); ++i) {
        const QString name = aNames.at(i).isEmpty() ? QStringLiteral("0") : aNames.at(i);
        QVariant layer;
        try {
            layer = OleCall(layers, QStringLiteral("Add"), {name});
        } catch (const std::exception &) {
            // The drawing has the layer already.
            layer = OleCall(layers, QStringLiteral("Item"), {name});
        }
        const int colour = aColours.value(i).toInt();
        SetCadEntityColor(layer, colour <= 0 ? 7 : colour);
    }
}


void SetUpTransferDxfWriter(TCadModelDxfWriter &aWriter, bool aUpdateRelations, qint64 aStartHandle)
{
    const bool acadFamily = CadPlatform == cadAcad || CadPlatform == cadIcad;
    aWriter.DxfWriterAllowBlockAttributes = TransferAllowBlockAttributes;
    aWriter.dxfMicroStationMode = CadPlatform == cadUstn;
    aWriter.dxf3DPolySupportLStyle = (CadPlatform == cadUstn && CadProductVersion < 10.0f)
                                     || (acadFamily && TransferAcad3DPolylineStyles);
    aWriter.DxfWriterAutoConvertPolyline = true;
    aWriter.ComplexEntityOperation = CadPlatform == cadUstn ? TCadModelDxfWriter::TComplexEntityOperation::coDrop
                                                            : TCadModelDxfWriter::TComplexEntityOperation::coCreateGroup;
    aWriter.DxfWriterFontName = TransferDxfFontName();
    aWriter.OldHandlesNeeded = aUpdateRelations;
    // The AutoCAD family's handles are computed from where each object sits in the file.
    aWriter.RecordWrittenObjects = acadFamily;
    if (aStartHandle != 0) {
        aWriter.SetStartHandle(aStartHandle);
        aWriter.AssignNewHandlesNeeded = false;
    }
}

bool TransferReadsBack(bool aHasTooLongXData, bool aUpdateRelations)
{
    return aHasTooLongXData || aUpdateRelations || !CadKeepsDxfHandles();
}

} // namespace cad_transfer_detail

using namespace cad_transfer_detail;

namespace {

/// Where the renumbered objects (handles First to the writer's last, in that order) and the
/// objects of model space sit among the objects of the file's ENTITIES section. An object the
/// file does not hold gets no offset (-1): the handles are then read back.
TDxfMergeLayout TransferMergeLayout(const TCadModelDxfWriter &aWriter, qint64 aFirst)
{
    TDxfMergeLayout layout;
    const qint64 count = std::max<qint64>(aWriter.LastEntityHandle - aFirst + 1, 0);
    layout.Offsets.assign(size_t(count), -1);
    const auto &objects = aWriter.WrittenObjects;
    for (size_t i = 0; i < objects.size(); ++i) {
        const qint64 handle = objects[i].Handle;
        if (handle >= aFirst && handle < aFirst + count)
            layout.Offsets[size_t(handle - aFirst)] = qint64(i);
        if (objects[i].TopLevel)
            layout.TopLevel.push_back(qint64(i));
    }
    return layout;
}

/// Remaps the links of the entities whose strings were too long for the DXF: they still name
/// the handles the entities had before writing.
void TransferRemapTooLong(const TCadModelDxfWriter &aWriter, const std::shared_ptr<IHandleDictionary> &aDictionary,
                          const QString &aCaption, TCadTransferReport &aReport)
{
    QStringList keys, values;
    keys.reserve(aWriter.OldHandlesList.size());
    values.reserve(aWriter.OldHandlesList.size());
    for (auto it = aWriter.OldHandlesList.constBegin(); it != aWriter.OldHandlesList.constEnd(); ++it) {
        keys << it.key();
        QString drawingHandle;
        if (!aDictionary->TryGetValue(it.value(), drawingHandle))
            drawingHandle.clear();
        values << drawingHandle;
    }
    ::ShowCadPrompt(aCaption, TransferText("msgTransferUpdatingRelations", QStringLiteral("Aktualizuję relacje...")));
    try {
        if (!TransferRemapLinks(aWriter.TooLongXDataEntities, std::make_shared<THandleDictionary>(keys, values), true,
                                true))
            aReport.RelationsFailed = true;
    } catch (const std::exception &) {
        aReport.RelationsFailed = true;
    }
}

TCadTransferStatus TransferByPreparedDxf(const std::shared_ptr<ICadModelEntities> &aEntities, bool aUpdateRelations,
                                         bool aLoadBlocks, const QStringList &aBlockNames, const QString &aCaption,
                                         qint64 aStartHandle, TCadTransferReport &aReport)
{
    aReport.Road = QStringLiteral("dxf");
    if (aLoadBlocks) {
        ::ShowCadPrompt(aCaption, TransferText("msgTransferLoadingBlocks",
                                               QStringLiteral("Ładuję brakujące definicje bloków...")));
        LoadMissingBlockDefinitions(aBlockNames);
    }
    const TTransferDxfFiles files(UniqueTempName());
    const QString dxfPath = files.DxfPath();
    ::ShowCadPrompt(aCaption, TransferProgressText("msgPreparingObjects", QStringLiteral("Przygotowuję obiekty")));

    TCadModelDxfWriter writer(aEntities);
    SetUpTransferDxfWriter(writer, aUpdateRelations, aStartHandle);
    // The file's first object handle follows the one the writer gives its plot style.
    const qint64 firstHandle = writer.StartHandle() + 1;
    if (!writer.WriteFile(dxfPath)) {
        ::ShowCadPrompt(aCaption, writer.LastError());
        return ctsFailed;
    }

    ::ShowCadPrompt(aCaption, TransferProgressText("msgLoadingObjects", QStringLiteral("Ładuję obiekty")));
    const std::shared_ptr<ICadModelEntities> tooLong = writer.TooLongXDataEntities;
    const bool hasTooLong = tooLong && tooLong->Get_Count() > 0;
    const bool readBack = TransferReadsBack(hasTooLong, aUpdateRelations);
    std::optional<QStringList> handles;
    const TDxfMergeLayout layout = TransferMergeLayout(writer, firstHandle);
    int added = -1;
    if (MergePreparedDxf(dxfPath, readBack, handles, aCaption, &layout, &added) <= 0) {
        // Nothing, or not all, reached the drawing: no handle of it is given to an entity.
        ::ShowCadPrompt(aCaption, TransferText("msgTransferMergeFailed",
                                               QStringLiteral("Nie udało się wczytać obiektów do rysunku.")));
        return ctsFailed;
    }
    if (!readBack) {
        // The CAD program keeps the DXF's own handles; where it says how many objects it took,
        // a shortfall means some entity's handle names nothing in the drawing.
        if (added >= 0 && size_t(added) != layout.TopLevel.size()) {
            ::ShowCadPrompt(aCaption, TransferText("msgCvnErrorCreatingObjectsContactVM",
                                                   QStringLiteral("Wystąpił problem z tworzeniem obiektów. "
                                                                  "Skontaktuj się z Velmora.")));
            return ctsHandlesNotAssigned;
        }
        aReport.HandlesAssigned = int(writer.LastEntityHandle - firstHandle + 1);
        return ctsDone;
    }

    const qint64 written = writer.LastEntityHandle - firstHandle + 1;
    if (!handles || handles->size() != written) {
        ::ShowCadPrompt(aCaption, TransferText("msgCvnErrorCreatingObjectsContactVM",
                                               QStringLiteral("Wystąpił problem z tworzeniem obiektów. "
                                                              "Skontaktuj się z Velmora.")));
        return ctsHandlesNotAssigned;
    }

    // Strings that did not travel in the DXF still name the handles from before the writing:
    // they are kept out of the first remapping and remapped on their own.
    std::vector<std::pair<std::shared_ptr<ICadModelEntity>, QString>> savedStrings;
    if (hasTooLong) {
        for (const auto &e : TransferEntityList(tooLong)) {
            savedStrings.emplace_back(e, e->Get_XDataString());
            e->Set_XDataString(QString());
        }
    }
    const QStringList &newHandles = *handles;
    const auto oldList = std::make_shared<TSimplySequentialHandleStringList>(firstHandle, int(written));
    const auto newList = std::make_shared<THandleStringList>(newHandles);
    const auto dictionary = std::make_shared<TGenericHandleDictionary>(oldList, newList);
    ::ShowCadPrompt(aCaption, TransferProgressText("msgUpdatingHandles", QStringLiteral("Aktualizuję uchwyty")));

    TCadTransferStatus status = ctsDone;
    if (AssignEntityHandles(aEntities, newHandles)) {
        aReport.HandlesAssigned = int(newHandles.size());
        bool store = false;
        if (CadPlatform == cadUstn || (CadPlatform == cadIcad && CadVersion == 261))
            store = true;
        else if (CadPlatform == cadIcad)
            store = !CadXDataAlreadyRemapped(aEntities, oldList, newHandles);
        if (!TransferRemapLinks(aEntities, dictionary, store, false))
            aReport.RelationsFailed = true;
    } else {
        // The objects of the model and of the file do not pair up: a handle given now could
        // name another object.
        ::ShowCadPrompt(aCaption, TransferText("msgCvnErrorCreatingObjectsContactVM",
                                               QStringLiteral("Wystąpił problem z tworzeniem obiektów. "
                                                              "Skontaktuj się z Velmora.")));
        status = ctsHandlesNotAssigned;
    }
    for (const auto &[entity, xdata] : savedStrings)
        entity->Set_XDataString(xdata);
    if (status == ctsDone && hasTooLong)
        TransferRemapTooLong(writer, dictionary, aCaption, aReport);
    if (status != ctsDone || !aReport.RelationsFailed)
        return status;
    // Drawn with their handles, but links in the drawing still name the handles from before: not
    // done, and the word is said last, to stay in the prompt.
    TransferSayRelationsFailed(aCaption, aReport);
    return ctsHandlesNotAssigned;
}

/// Entity by entity: the links of the collection brought to the handles the drawing gave
/// (aBefore: the handles before the drawing) and stored in the drawing. With entities left
/// undrawn (aPartial), only a handle the drawing gave now names an entity's own object: one that
/// was not drawn keeps the handle it came with, which may name another object of this drawing,
/// and its string stays in the model.
void TransferStoreDrawnLinks(const std::shared_ptr<ICadModelEntities> &aEntities, const QStringList &aBefore,
                             bool aPartial, const QString &aCaption, TCadTransferReport &aReport)
{
    ::ShowCadPrompt(aCaption, TransferText("msgTransferUpdatingRelations", QStringLiteral("Aktualizuję relacje...")));
    try {
        const QStringList after = GetEntityHandles(aEntities);
        QStringList handles, xdatas;
        if (CollectRemappedXData(aEntities, std::make_shared<THandleDictionary>(aBefore, after), handles, xdatas, false)) {
            if (aPartial) {
                QSet<QString> given;
                for (qsizetype i = 0; i < after.size(); ++i)
                    if (i >= aBefore.size() || after.at(i) != aBefore.at(i))
                        given.insert(after.at(i));
                for (qsizetype i = handles.size() - 1; i >= 0; --i)
                    if (!given.contains(handles.at(i))) {
                        handles.removeAt(i);
                        xdatas.removeAt(i);
                    }
            }
            if (!TransferStoreLinks(handles, xdatas))
                aReport.RelationsFailed = true;
        }
    } catch (const std::exception &) {
        aReport.RelationsFailed = true;
    }
    TransferSayRelationsFailed(aCaption, aReport);
}

/// The count of the entities not drawn, said last so that it stays in the prompt after the
/// transfer.
void TransferSayNotDrawn(const QString &aCaption, const TCadTransferReport &aReport)
{
    ::ShowCadPrompt(aCaption, TransferText("msgTransferNotDrawn",
                                           QStringLiteral("Nie narysowano %1 z %2 obiektów (rodzaje, których nie "
                                                          "można narysować: %3, błędy rysowania: %4)."))
                                  .arg(aReport.Draw.NotDrawn + aReport.Draw.Failed)
                                  .arg(aReport.Written)
                                  .arg(aReport.Draw.NotDrawn)
                                  .arg(aReport.Draw.Failed));
}

TCadTransferStatus TransferEntityByEntity(const std::shared_ptr<ICadModelEntities> &aEntities, bool aUpdateRelations,
                                          const QString &aCaption, TCadTransferReport &aReport)
{
    aReport.Road = QStringLiteral("entities");
    ::ShowCadPrompt(aCaption, TransferText("msgTransferCreatingObjects", QStringLiteral("Tworzę obiekty...")));
    QStringList before;
    if (aUpdateRelations)
        before = GetEntityHandles(aEntities);
    TCadTransferStatus status = ctsDone;
    const auto finish = [&] {
        aReport.HandlesAssigned = aReport.Draw.Drawn;
        if (aUpdateRelations)
            TransferStoreDrawnLinks(aEntities, before, status != ctsDone, aCaption, aReport);
        if (status != ctsDone)
            TransferSayNotDrawn(aCaption, aReport);
    };
    try {
        if (CadPlatform == cadUstn)
            CreateUstnElements(aEntities, &aReport.Draw);
        else
            DrawEntitiesByCommands(aEntities, &aReport.Draw);
    } catch (...) {
        // The run ended at an entity: it and every one after it were not drawn. What was drawn
        // before has the drawing's handles, and its links are brought to them before the error
        // goes on; the report tells the caller what reached the drawing.
        TCadDrawCounts &draw = aReport.Draw;
        draw.Failed += std::max(0, aReport.Written - draw.Drawn - draw.NotDrawn - draw.Failed);
        status = draw.Drawn > 0 ? ctsHandlesNotAssigned : ctsFailed;
        aReport.Status = status;
        try {
            finish();
        } catch (...) {
            // the drawing's own error is the one that matters to the caller
        }
        throw;
    }
    status = aReport.Draw.NotDrawn > 0 || aReport.Draw.Failed > 0 ? ctsHandlesNotAssigned : ctsDone;
    finish();
    return status == ctsDone && aReport.RelationsFailed ? ctsHandlesNotAssigned : status;
}

} // namespace

TCadTransferStatus TransferEntitiesToCad(const std::shared_ptr<ICadModelEntities> &Entities, bool UpdateRelations,
                                         bool CreateLayers, bool LoadBlocks, const QString &ProgressCaption,
                                         qint64 StartHandle, TCadTransferReport *Report)
{
    TCadTransferReport local;
    TCadTransferReport &report = Report ? *Report : local;
    report = TCadTransferReport();
    // Failed until a road says otherwise: a routine that raises before then has drawn nothing.
    report.Status = ctsFailed;
    report.Written = Entities ? Entities->Get_Count() : 0;
    // Nothing to draw is done at once: a merge of a file without objects would be taken for a
    // failed one.
    if (report.Written == 0)
        return report.Status = ctsDone;
    ::EnsureCadPlatform();
    if (CadPlatform == cadRvxCad) {
        // The built-in editor has no drawing commands: its document takes the entities whole, in
        // one change (one undo step, one redraw), with their handle links brought to the handles
        // it gives them.
        const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
        if (!editor || !CadLinkEditorApplication())
            return report.Status = ctsFailed;
        editor->ImportEntities(Entities, UpdateRelations, StartHandle);
        report.Road = QStringLiteral("editor");
        report.Draw.Drawn = report.Written;
        report.HandlesAssigned = report.Written;
        return report.Status = ctsDone;
    }

    const TTransferConnection connection;
    // No CAD program answered: nothing can reach a drawing.
    if (!CadConnected)
        return report.Status = ctsFailed;
    if (CadPlatform != cadAcad && CadPlatform != cadIcad) {
        CreateLayers = false;
        LoadBlocks = false;
    }
    QStringList layerNames, blockNames, layerColours;
    CollectLayersAndBlocks(CreateLayers, LoadBlocks, Entities, layerNames, blockNames, layerColours);
    if (CreateLayers)
        CreateTransferLayers(ProgressCaption, layerNames, layerColours);

    report.Status = !TransferForceEntityByEntity && TransferUsesPreparedDxf()
                        ? TransferByPreparedDxf(Entities, UpdateRelations, LoadBlocks, blockNames, ProgressCaption,
                                                StartHandle, report)
                        : TransferEntityByEntity(Entities, UpdateRelations, ProgressCaption, report);
    // A transfer that did not end in full leaves its word in the prompt: cleared, the user would
    // never see that objects are missing or without their handles.
    if (report.Status == ctsDone)
        ::ShowCadPrompt(QString(), QString());
    return report.Status;
}

TCadTransferStatus WriteEntitiesToCad(const std::shared_ptr<ICadModelEntities> &Entities, qint64 aStartDxfHandle)
{
    return TransferEntitiesToCad(Entities, false, false, false, QString(), aStartDxfHandle);
}

TCadTransferStatus WriteLinkedEntitiesToCad(const std::shared_ptr<ICadModelEntities> &Entities)
{
    return TransferEntitiesToCad(Entities, true, false, true, QString(), 0);
}

bool RemapEntityHandles(const std::shared_ptr<ICadModelEntities> &Entities, const QStringList &OldHandles,
                        const QStringList &NewHandles, bool Store)
{
    return RemapEntityHandlesByLists(Entities, OldHandles, NewHandles, Store, false);
}

bool RemapEntityHandlesByLists(const std::shared_ptr<ICadModelEntities> &Entities, const QStringList &OldHandles,
                               const QStringList &NewHandles, bool Store, bool Force)
{
    const auto dictionary = std::make_shared<THandleDictionary>(OldHandles, NewHandles);
    return RemapAndStoreXData(Entities, dictionary, Store, Force);
}

bool RemapEntityHandlesByDictionary(const std::shared_ptr<ICadModelEntities> &Entities,
                                    const std::shared_ptr<IHandleDictionary> &Dictionary, bool Store)
{
    return RemapAndStoreXData(Entities, Dictionary, Store, false);
}

bool RemapAndStoreXData(const std::shared_ptr<ICadModelEntities> &Entities,
                        const std::shared_ptr<IHandleDictionary> &Dictionary, bool Store, bool Force)
{
    if (!Store) {
        // Nothing goes to the drawing: the strings are remapped in the model only.
        std::vector<std::shared_ptr<ICadModelEntity>> listed;
        return RemapXDataLinksInEntities(Entities, Dictionary, listed, Force);
    }
    QStringList handles, xdatas;
    const bool result = CollectRemappedXData(Entities, Dictionary, handles, xdatas, Force);
    if (result)
        SetCadXdataStrings(cTransferXdataAppId, handles, xdatas);
    return result;
}

bool CollectRemappedXData(const std::shared_ptr<ICadModelEntities> &Entities,
                          const std::shared_ptr<IHandleDictionary> &Dictionary, QStringList &Handles,
                          QStringList &XDatas, bool Force)
{
    Handles.clear();
    XDatas.clear();
    std::vector<std::shared_ptr<ICadModelEntity>> listed;
    const bool result = RemapXDataLinksInEntities(Entities, Dictionary, listed, Force);
    Handles.reserve(qsizetype(listed.size()));
    XDatas.reserve(qsizetype(listed.size()));
    for (const auto &e : listed) {
        Handles << e->Get_Handle();
        XDatas << e->Get_XDataString();
    }
    return result;
}

bool RemapXDataLinksInEntities(const std::shared_ptr<ICadModelEntities> &Entities,
                               const std::shared_ptr<IHandleDictionary> &Dictionary,
                               std::vector<std::shared_ptr<ICadModelEntity>> &Listed, bool Force)
{
    Listed.clear();
    for (const auto &e : TransferEntityList(Entities)) {
        TransferRemapOne(e, Dictionary, Listed, Force);
        const int kind = e->Get_EntityType();
        if (kind == cmeSymbol) {
            const auto symbol = TransferEntityAs<CmSymbolEntity, ICadModelSymbolEntity>(*e, kind, cmeSymbol);
            if (!symbol || !symbol->HasAttributes())
                continue;
            const auto attributes = TransferEntityList(symbol->GetAttributes());
            for (const auto &a : attributes)
                if (const auto text = TransferTextOf(*a); text && !text->Get_TextString().isEmpty())
                    TransferRemapOne(a, Dictionary, Listed, false);
            for (const auto &a : attributes)
                TransferRemapLeader(TransferTextOf(*a), Dictionary, Listed);
        } else if (kind == cmeText) {
            TransferRemapLeader(TransferEntityAs<CmTextEntity, ICadModelTextEntity>(*e, kind, cmeText), Dictionary, Listed);
        } else if (kind == cmeComplex) {
            // The first member carries the complex entity's own handle and string.
            const auto complex = TransferEntityAs<CmComplexEntity, ICadModelComplexEntity>(*e, kind, cmeComplex);
            if (!complex)
                continue;
            const auto members = TransferEntityList(complex->Get_Members());
            for (size_t i = 1; i < members.size(); ++i)
                TransferRemapOne(members[i], Dictionary, Listed, false);
        }
    }
    return !Listed.empty();
}

bool CadXDataAlreadyRemapped(const std::shared_ptr<ICadModelEntities> &Entities,
                             const std::shared_ptr<IHandleStringList> &Old, const QStringList &New)
{
    try {
        const auto newList = std::make_shared<THandleStringList>(New);
        for (const auto &e : TransferEntityList(Entities)) {
            QString remapped = e->Get_XDataString();
            if (!RemapXDataHandlesByList(remapped, Old, newList))
                continue;
            QVariant object;
            CadHandleToObject(e->Get_Handle(), object);
            if (!VarIsOleObject(object))
                return true; // as an error: the drawing is not asked twice
            QString inDrawing;
            if (GetCadEntityXdata(object, cTransferXdataAppId, false, inDrawing) == 0)
                return true;
            return inDrawing == remapped;
        }
    } catch (...) {
        return true;
    }
    return true;
}

void CollectLayersAndBlocks(bool CreateLayers, bool LoadBlocks, const std::shared_ptr<ICadModelEntities> &Entities,
                            QStringList &LayerNames, QStringList &BlockNames, QStringList &LayerColours)
{
    if (!CreateLayers && !LoadBlocks)
        return;
    QSet<QString> layersSeen(LayerNames.cbegin(), LayerNames.cend());
    QSet<QString> blocksSeen(BlockNames.cbegin(), BlockNames.cend());
    const auto takeLayer = [&](const std::shared_ptr<ICadModelEntity> &aEntity) {
        const QString layer = aEntity->Get_LayerName();
        if (!layersSeen.contains(layer)) {
            layersSeen.insert(layer);
            LayerNames << layer;
            LayerColours << QString::number(aEntity->Get_Color());
        }
        aEntity->Set_Color(256);
    };
    const auto takeBlock = [&](const std::shared_ptr<ICadModelEntity> &aEntity) {
        const auto symbol = TransferAs<ICadModelSymbolEntity>(aEntity);
        if (!symbol)
            return;
        const QString name = symbol->Get_Name();
        if (!name.isEmpty() && !blocksSeen.contains(name)) {
            blocksSeen.insert(name);
            BlockNames << name;
        }
    };
    for (const auto &e : TransferEntityList(Entities)) {
        const int kind = e->Get_EntityType();
        if (CreateLayers) {
            takeLayer(e);
            if (kind == cmeSymbol)
                if (const auto symbol = TransferAs<ICadModelSymbolEntity>(e); symbol && symbol->HasAttributes())
                    for (const auto &a : TransferEntityList(symbol->GetAttributes()))
                        takeLayer(a);
        }
        if (LoadBlocks) {
            if (kind == cmeSymbol) {
                takeBlock(e);
            } else if (kind == cmeComplex) {
                if (const auto complex = TransferAs<ICadModelComplexEntity>(e)) {
                    const auto members = complex->Get_Members();
                    if (members && members->Get_Count() > 0) {
                        const auto first = members->Item(0);
                        if (first && first->Get_EntityType() == cmeSymbol)
                            takeBlock(first);
                    }
                }
            }
        }
    }
}
