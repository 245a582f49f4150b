/*
 * Presents the connected CAD program's drawing through the program's own model interfaces.
 * GetCadModelApplication connects and makes an application object, which makes its document on
 * first request, and the document fills its model space according to the purpose it was given:
 * read all entities, read the whole drawing, or collect new entities and write them in batches.
 * Transfers into the drawing run through TransferIntoDrawing, which keeps the last status and
 * reports failures. The document holds its application weakly, and the application's destructor
 * lets go of the document before it disconnects. Point and window calls of the CAD link take Y
 * before X, so coordinates swap places at this border.
 */
#include "CorvaneModelApplicationImpl.h"

#include "AutomationRuntime.h"
#include "CadActiveSettings.h"
#include "CadClientMessages.h"
#include "CadCommandChannel.h"
#include "CadCommandState.h"
#include "CadDrawingQueries.h"
#include "CadEntityObjects.h"
#include "CadEntityXdata.h"
#include "CadLinkEditor.h"
#include "CadLinkStartup.h"
#include "CadModelDxfReader.h"
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "CadPointInput.h"
#include "CadPropertyCodes.h"
#include "CadReadBack.h"
#include "CadShapeInput.h"
#include "CadTransfer.h"
#include "CadViews.h"
#include "Corvane.h"
#include "Lang.h"
#include "WaitClock.h"

#include <algorithm>
#include <vector>

namespace {

// The buffer of created entities: the timer's interval, the quiet time after the last added
// entity that ends a batch, and the size at which a batch is written at once.
constexpr int cUpdaterInterval = 149;
// Compared with a strict "greater than" in UpdaterTimerTick, so exactly 300 ms of quiet does not
// end a batch yet.
constexpr qint64 cUpdaterQuietMs = 300;
// Also a strict comparison: EntityAdded writes at once when the model space counts 1000000
// entries, without waiting for the quiet time.
constexpr int cUpdaterMaxCount = 999999;
// The CAD program's view is asked again only after this long.
constexpr qint64 cViewportMaxAgeMs = 500;

/// A connection this scope opened is closed again, also when an error leaves it.
class TCorvaneScopedConnection
{
public:
    // FOpened stays false when ConnectCad reports that it opened nothing here. Brackets can
    // therefore be nested: an inner one leaves the connection open for the outer one that still
    // works with it.
    TCorvaneScopedConnection() : FOpened(ConnectCad()) {}
    ~TCorvaneScopedConnection()
    {
        if (FOpened)
            DisconnectCad();
    }
    // A copy would carry FOpened along and disconnect a second time.
    TCorvaneScopedConnection(const TCorvaneScopedConnection &) = delete;
    TCorvaneScopedConnection &operator=(const TCorvaneScopedConnection &) = delete;

private:
    bool FOpened;
};

// The folder part of a drawing's file name with its final separator; the CAD program may name it
// with either slash.
QString CorvaneFolderOf(const QString &aFullName)
{
    // The later of the two separators counts, so mixed paths work: in "C:\dwg/plan.dwg" the slash
    // at index 6 wins and the folder is "C:\dwg/". With no separator both searches give -1,
    // left(0) is empty, and Get_Name returns the full name unchanged.
    const qsizetype slash = std::max(aFullName.lastIndexOf(QLatin1Char('/')), aFullName.lastIndexOf(QLatin1Char('\\')));
    return aFullName.left(slash + 1);
}

// A transfer that failed leaves entities out of the drawing: the user hears it on the CAD
// program's command line and in a message of the program.
void ReportCorvaneTransferFailed(int aCount, const QString &aDetail)
{
    // The count is filled in before aDetail is appended, so a "%1" inside an error text stays as
    // it is.
    QString text = TranslateUserMsg(QStringLiteral("msgCvnTransferFailed"),
                                    QStringLiteral("Nie udało się przenieść obiektów do rysunku (liczba obiektów: %1)."))
                       .arg(aCount);
    if (!aDetail.isEmpty())
        text += QLatin1Char(' ') + aDetail;
    CadClientMessageDlg(text, TMsgDlgType::mtError, TMsgDlgButtons(mbOK), 0);
    try {
        ShowCadPrompt(QString(), text);
    } catch (const std::exception &) {
        // The CAD program that failed the transfer may fail the prompt too: the message stands.
    }
}

// The layer's colour as the AutoCAD family gives it: a number, or a colour object.
qint16 CorvaneLayerColor(const QVariant &aLayer)
{
    const QVariant color = OleGet(aLayer, QStringLiteral("Color"));
    if (VarIsOleObject(color))
        return qint16(OleGet(color, QStringLiteral("ColorIndex")).toInt());
    return qint16(color.toInt());
}

// Needs an open connection and lets automation errors out; ReadCadLayers supplies the bracket and
// catches them. Layers finished before an error stay in aLayers.
void ReadAcadLayers(CmLayers &aLayers)
{
    const QVariant table = OleGet(CadDocument, QStringLiteral("Layers"));
    const int count = OleGet(table, QStringLiteral("Count")).toInt();
    // IntelliCAD programs count their collections from 0 or from 1.
    DetectIcadItemIndexBase();
    // With three layers the loop asks for items 0 to 2, or for 1 to 3 in an IntelliCAD program
    // whose base was detected as 1. DetectIcadItemIndexBase has to run first, because
    // CadIcadItemBase is read here.
    const int base = CadPlatform == cadIcad ? CadIcadItemBase : 0;
    for (int i = 0; i < count; ++i) {
        const QVariant item = OleCall(table, QStringLiteral("Item"), {i + base});
        const auto layer =
            std::dynamic_pointer_cast<ICadModelLayer>(aLayers.GetOrCreate(OleGet(item, QStringLiteral("Name")).toString()));
        if (!layer)
            continue;
        layer->Set_Description(OleGet(item, QStringLiteral("Description")).toString());
        layer->Set_LayerOn(OleGet(item, QStringLiteral("LayerOn")).toBool());
        layer->Set_Freeze(OleGet(item, QStringLiteral("Freeze")).toBool());
        layer->Set_Lineweight(OleGet(item, QStringLiteral("Lineweight")).toInt());
        layer->Set_Linetype(OleGet(item, QStringLiteral("Linetype")).toString());
        layer->Set_Color(CorvaneLayerColor(item));
    }
}

} // namespace

// Reads the levels of the active MicroStation design file as layers. UstnColors true keeps the
// colour number as the level gives it; false converts it to an AutoCAD colour index. It opens no
// connection and catches nothing, so the caller needs both a connection and a handler for
// automation errors.
void ReadUstnLevels(ICadModelLayers &Layers, bool UstnColors)
{
    const QVariant levels = OleGet(OleGet(CadApplication, QStringLiteral("ActiveDesignFile")), QStringLiteral("Levels"));
    const int count = OleGet(levels, QStringLiteral("Count")).toInt();
    // Levels are counted from 1 here, so the last index is count itself, unlike the zero-based
    // loop for AutoCAD.
    for (int i = 1; i <= count; ++i) {
        const QVariant level = OleCall(levels, QStringLiteral("Item"), {i});
        const auto layer =
            std::dynamic_pointer_cast<ICadModelLayer>(Layers.GetOrCreate(OleGet(level, QStringLiteral("Name")).toString()));
        if (!layer)
            continue;
        layer->Set_Description(OleGet(level, QStringLiteral("Description")).toString());
        layer->Set_LayerOn(OleGet(level, QStringLiteral("IsDisplayed")).toBool());
        layer->Set_Freeze(OleGet(level, QStringLiteral("IsFrozen")).toBool());
        // MicroStation weights are converted because the layer model holds AutoCAD-style
        // lineweights; ReadAcadLayers can pass its value on unchanged.
        layer->Set_Lineweight(UstnWeightToLineWeight(OleGet(level, QStringLiteral("ElementLineWeight")).toInt()));
        const QVariant style = OleGet(level, QStringLiteral("ElementLineStyle"));
        // The style comes either as an automation object, whose Name is wanted, or as a plain
        // value that is used as text.
        layer->Set_Linetype(VarIsOleObject(style) ? OleGet(style, QStringLiteral("Name")).toString() : style.toString());
        const int color = OleGet(level, QStringLiteral("ElementColor")).toInt();
        layer->Set_Color(qint16(UstnColors ? color : UstnColorToAci(color)));
    }
}

// ---------------------------------------------------------------------------------------------
// TCorvaneModelDatabase

TCorvaneModelDatabase::TCorvaneModelDatabase() = default;

// The purpose is checked because in the reading purposes fModelSpace holds entities that came from
// the drawing, and flushing those would write them into it a second time.
TCorvaneModelDatabase::~TCorvaneModelDatabase()
{
    // What was added since the last batch still reaches the drawing.
    if (CadAppPurpose == capEntitiesCreating) {
        try {
            FlushCreatedEntities();
        } catch (...) {
            // FlushCreatedEntities reports its own failures; nothing may leave a destructor.
        }
    }
    // The timer's callback holds a bare this pointer, so the timer has to go before the object
    // does.
    fUpdaterTimer.reset();
}

std::shared_ptr<ICadModelApplication> TCorvaneModelDatabase::Get_Application()
{
    // Null once the application is gone; the link is weak because the application owns this
    // document.
    return fApplication.lock();
}

std::shared_ptr<ICadModelEntities> TCorvaneModelDatabase::Get_ModelSpace()
{
    // The first call decides the content by CadAppPurpose and keeps it, so later changes made in
    // the CAD program do not show up in a model space already handed out.
    if (fModelSpace)
        return fModelSpace;
    switch (CadAppPurpose) {
    case capAutomatic: {
        std::shared_ptr<ICadModelEntities> all;
        ReadAllCadEntities(all);
        fModelSpace = all ? all : std::make_shared<CmEntities>();
        // fModelSpace is set before this call, and passing true keeps GetCacheDocument from
        // reading the drawing: a newly made cache document simply takes over the entities just
        // read.
        fModelSpace->Set_Owner(GetCacheDocument(true));
        break;
    }
    case capDocumentReading:
        LoadCacheDocument(false);
        if (!fModelSpace) {
            // Nothing could be read: an empty drawing rather than no model space.
            fModelSpace = std::make_shared<CmEntities>();
            fModelSpace->Set_Owner(GetCacheDocument(true));
        }
        break;
    case capEntitiesCreating: {
        fModelSpace = std::make_shared<CmEntities>();
        // The collection starts empty here: for this purpose the model space is an outbox for new
        // entities, not a picture of the drawing.
        fModelSpace->Set_Owner(GetTemplateDocument());
        if (CmCollection *collection = fModelSpace->QueryCmCollection()) {
            // A caller may keep the model space longer than this document.
            std::weak_ptr<TCorvaneModelDatabase> self = weak_from_this();
            // Each added object is passed to EntityAdded, which starts or prolongs the waiting
            // time of the current batch. Once the document is gone the lock gives null and
            // additions go no further than the collection.
            collection->SetOnAddObject([self](const std::shared_ptr<ICadModelBaseObject> &obj) {
                if (const std::shared_ptr<TCorvaneModelDatabase> database = self.lock())
                    database->EntityAdded(obj);
            });
        }
        break;
    }
    }
    return fModelSpace;
}

std::shared_ptr<ICadModelBlocks> TCorvaneModelDatabase::Get_Blocks()
{
    return GetCacheDocument(false)->Get_Blocks();
}

std::shared_ptr<ICadModelLayers> TCorvaneModelDatabase::Get_Layers()
{
    // Without a cache document just the layer table is read, which spares reading the whole
    // drawing. The result is kept, so a cache document loaded later does not replace it.
    if (!fLayers) {
        if (fCacheDocument)
            fLayers = fCacheDocument->Get_Layers();
        else
            ReadCadLayers(fLayers);
    }
    return fLayers;
}

std::shared_ptr<ICadModelLinetypes> TCorvaneModelDatabase::Get_Linetypes()
{
    return GetCacheDocument(false)->Get_Linetypes();
}

std::shared_ptr<ICadModelTextStyles> TCorvaneModelDatabase::Get_TextStyles()
{
    return GetCacheDocument(false)->Get_TextStyles();
}

std::shared_ptr<ICadModelSelectionSets> TCorvaneModelDatabase::Get_SelectionSets()
{
    if (fCacheDocument)
        return fCacheDocument->Get_SelectionSets();
    // A throwaway document supplies the collection, so that asking for selection sets does not set
    // off a reading of the drawing. Until a cache document exists, each call gives a new
    // collection.
    return CmDocument::Create()->Get_SelectionSets();
}

std::shared_ptr<ICadModelBaseObject> TCorvaneModelDatabase::HandleToObject(const QString &Handle)
{
    // Looks through a model space that is already there, without loading one, and then asks the
    // CAD program. An object found in the first step is the same instance the caller may already
    // hold.
    if (fModelSpace) {
        if (std::shared_ptr<ICadModelBaseObject> found = fModelSpace->HandleToObject(Handle))
            return found;
    }
    std::shared_ptr<ICadModelEntity> entity;
    GetCadModelEntityByHandle(Handle, entity);
    return entity;
}

// Gives the kept cache document or makes one, so the result is not null. CreateEmpty matters just
// while there is none: false tries to read the drawing first, true goes straight to an empty
// document. An empty one is also made when the reading yields nothing, and it is then kept like a
// read one.
std::shared_ptr<ICadModelDocument> TCorvaneModelDatabase::GetCacheDocument(bool CreateEmpty)
{
    if (fCacheDocument)
        return fCacheDocument;
    if (!CreateEmpty)
        LoadCacheDocument(false);
    if (!fCacheDocument) {
        const std::shared_ptr<CmDocument> document = CmDocument::Create();
        // An existing model space is shared with the new document, so both names lead to the same
        // entities.
        if (fModelSpace)
            document->fModelSpace = fModelSpace;
        document->fApplication = fApplication;
        fCacheDocument = document;
    }
    // The handler sits in a document that callers may hold longer than this object, hence the weak
    // reference. Through it a change of extended data in the cache is written to the drawing by
    // XDataModified.
    std::weak_ptr<TCorvaneModelDatabase> self = weak_from_this();
    fCacheDocument->Set_OnModifyObjectXData([self](const std::shared_ptr<ICadModelBaseObject> &obj) {
        if (const std::shared_ptr<TCorvaneModelDatabase> database = self.lock())
            database->XDataModified(obj);
    });
    return fCacheDocument;
}

// Leaves fModelSpace alone when nothing was read or when the selection alone was asked for, so a
// partial reading does not pass for the whole model space.
void TCorvaneModelDatabase::LoadCacheDocument(bool SelectedOnly)
{
    ReadCadDrawingDocument(SelectedOnly, fCacheDocument);
    if (!fCacheDocument)
        return;
    // fApplication is a member of CmDatabase and not reachable through the interface, hence the
    // cast; a document of another class goes without it.
    if (auto *database = dynamic_cast<CmDatabase *>(fCacheDocument.get()))
        database->fApplication = fApplication;
    if (!SelectedOnly)
        fModelSpace = fCacheDocument->Get_ModelSpace();
}

// Source of the active layer, linetype, colour and the like. A cache document takes precedence;
// otherwise the CAD program's active settings are asked once and kept, so a setting changed there
// afterwards is not noticed. If the settings cannot be had, the new document keeps its own
// defaults.
std::shared_ptr<ICadModelDocument> TCorvaneModelDatabase::GetTemplateDocument()
{
    if (fCacheDocument)
        return fCacheDocument;
    if (fTemplateDocument)
        return fTemplateDocument;
    fTemplateDocument = CmDocument::Create();
    double weight = -1;
    double textHeight = 0;
    double textWidth = 0;
    int color = -1;
    int justification = 0;
    QString level, lineStyle, font;
    if (GetCadActiveSettings(weight, textHeight, textWidth, color, justification, level, lineStyle, font) > 0) {
        if (!level.isEmpty())
            fTemplateDocument->SetActiveLayer(level);
        if (!lineStyle.isEmpty())
            fTemplateDocument->SetActiveLinetype(lineStyle);
        fTemplateDocument->SetVariable(QStringLiteral("TEXTSIZE"), textHeight);
        // Colour and weight arrive in MicroStation's numbering and are converted, as the model
        // works with AutoCAD's.
        fTemplateDocument->Set_ActiveColor(UstnColorToAci(color));
        fTemplateDocument->Set_ActiveLineweight(UstnWeightToLineWeight(int(weight)));
    }
    return fTemplateDocument;
}

// Errors are thrown to whoever changed the extended data, since the cache would otherwise differ
// from the drawing without notice. The connection bracket closes again in that case too.
void TCorvaneModelDatabase::XDataModified(const std::shared_ptr<ICadModelBaseObject> &obj)
{
    if (!obj)
        return;
    const TCorvaneScopedConnection connection;
    const QString handle = obj->Get_Handle();
    if (CadPlatform == cadRvxCad) {
        // The editor holds no automation objects: its drawing's entity takes the string.
        if (SetCadXdataStrings(CadXdataAppId, {handle}, {obj->Get_XDataString()}) != 1)
            throw ECorvaneError(QStringLiteral("Object %1 not found in current drawing").arg(handle));
        return;
    }
    QVariant object;
    CadHandleToObject(handle, object);
    if (!VarIsOleObject(object))
        throw ECorvaneError(QStringLiteral("Object %1 not found in current drawing").arg(handle));
    WriteCadEntityXdata(object, CadXdataAppId, obj->Get_XDataString());
}

// Writes aEntities and keeps the outcome in fLastTransferStatus. An exception counts as ctsFailed;
// with aCatchErrors false it goes on to the caller and no message is shown here. A writer that
// returns ctsFailed without throwing is reported in both modes, with no detail text.
TCadTransferStatus TCorvaneModelDatabase::TransferIntoDrawing(const std::shared_ptr<ICadModelEntities> &aEntities,
                                                              bool aUpdateRelations, qint64 aStartHandle,
                                                              bool aCatchErrors)
{
    const int count = aEntities ? aEntities->Get_Count() : 0;
    QString detail;
    try {
        // The linked writer takes no start handle, so aStartHandle has an effect only when
        // aUpdateRelations is false.
        fLastTransferStatus =
            aUpdateRelations ? WriteLinkedEntitiesToCad(aEntities) : WriteEntitiesToCad(aEntities, aStartHandle);
    } catch (const std::exception &error) {
        fLastTransferStatus = ctsFailed;
        if (!aCatchErrors)
            throw;
        detail = QString::fromUtf8(error.what());
    }
    if (fLastTransferStatus == ctsFailed)
        ReportCorvaneTransferFailed(count, detail);
    return fLastTransferStatus;
}

void TCorvaneModelDatabase::EntityAdded(const std::shared_ptr<ICadModelBaseObject> &)
{
    // The timer is made once and then reused: a flush stops it and the next added entity starts it
    // again.
    if (!fUpdaterTimer) {
        fUpdaterTimer = WaitClock().CreateTimer(TWaitTimerKind::Repeating, cUpdaterInterval, [this] { UpdaterTimerTick(); });
        recentAddObjectTime = 0;
        initialMSpaceIndex = fModelSpace->Get_Count() - 1;
    }
    if (!fUpdaterTimer->IsActive())
        fUpdaterTimer->Start();
    if (fModelSpace->Get_Count() > cUpdaterMaxCount)
        FlushCreatedEntities();
    // Stamped last, so that the time a flush above may have taken does not count as quiet time.
    recentAddObjectTime = WaitClock().NowMs();
}

// With ticks every 149 ms and the last entity added as the timer started, the ticks at 149 and 298
// ms find too little quiet and the one at 447 ms writes the batch. Each further entity moves
// recentAddObjectTime on, so a steady stream is collected into one batch.
void TCorvaneModelDatabase::UpdaterTimerTick()
{
    if (WaitClock().NowMs() - recentAddObjectTime > cUpdaterQuietMs)
        FlushCreatedEntities();
}

// Called by the timer, by the size limit and by the destructor; fFlushing turns away a call that
// comes in while a batch is still being written.
void TCorvaneModelDatabase::FlushCreatedEntities()
{
    if (fFlushing || !fModelSpace || fModelSpace->Get_Count() == 0)
        return;
    fFlushing = true;
    // Stopped before the transfer, so that no tick falls due for a batch already on its way;
    // EntityAdded starts it again.
    if (fUpdaterTimer)
        fUpdaterTimer->Stop();
    // Entries from before the buffering began are not the buffer's to write.
    for (int i = std::min(initialMSpaceIndex, fModelSpace->Get_Count() - 1); i >= 0; --i)
        fModelSpace->DeleteItem(i);
    // Errors are caught inside the transfer, because a timer tick or a destructor has no caller
    // that could handle them. The check skips the transfer when removing the older entries left
    // nothing.
    if (fModelSpace->Get_Count() > 0)
        TransferIntoDrawing(fModelSpace, false, 0, true);
    // Runs whatever the transfer's status was: a failed batch has been reported and is not tried
    // again.
    fModelSpace->Clear();
    // The space is empty now, so the next batch has no older entries to remove and is written from
    // index 0.
    initialMSpaceIndex = -1;
    fFlushing = false;
}

// ---------------------------------------------------------------------------------------------
// TCorvaneModelDocument

std::shared_ptr<ICadModelLayer> TCorvaneModelDocument::Get_ActiveLayer()
{
    return GetTemplateDocument()->Get_ActiveLayer();
}

void TCorvaneModelDocument::Set_ActiveLayer(const std::shared_ptr<ICadModelLayer> &) {}

std::shared_ptr<ICadModelLinetype> TCorvaneModelDocument::Get_ActiveLinetype()
{
    return GetTemplateDocument()->Get_ActiveLinetype();
}

void TCorvaneModelDocument::Set_ActiveLinetype(const std::shared_ptr<ICadModelLinetype> &) {}

std::shared_ptr<ICadModelTextStyle> TCorvaneModelDocument::Get_ActiveTextStyle()
{
    return GetTemplateDocument()->Get_ActiveTextStyle();
}

void TCorvaneModelDocument::Set_ActiveTextStyle(const std::shared_ptr<ICadModelTextStyle> &) {}

std::shared_ptr<ICadModelViewport> TCorvaneModelDocument::Get_ActiveViewport()
{
    // May hand out the same object as before with new values, so a caller that wants to keep a
    // view has to copy its numbers.
    RefreshActiveViewport();
    return fActiveViewPort;
}

void TCorvaneModelDocument::Set_ActiveViewport(const std::shared_ptr<ICadModelViewport> &value)
{
    fActiveViewPort = value;
    // The stamp lets Get_ActiveViewport return this value for the next 500 ms instead of asking
    // the CAD program. A null value zooms nothing, and the next refresh makes a new viewport.
    fActiveViewPortAge = WaitClock().NowMs();
    if (!value)
        return;
    const TCadPoint3D lowerLeft = value->GetLowerLeft();
    const TCadPoint3D upperRight = value->GetUpperRight();
    ZoomCadWindow(lowerLeft.Y, lowerLeft.X, upperRight.Y, upperRight.X);
}

QString TCorvaneModelDocument::Get_FullName()
{
    return GetCadDrawingFileName();
}

QString TCorvaneModelDocument::Get_Name()
{
    const QString full = Get_FullName();
    return full.mid(CorvaneFolderOf(full).size());
}

QString TCorvaneModelDocument::Get_Path()
{
    return CorvaneFolderOf(Get_FullName());
}

// Reads the selection anew at each call; with nothing selected the set is empty, not null. The
// first non-empty selection may cause the whole drawing to be read, since the cache document is
// needed as owner.
std::shared_ptr<ICadModelSelectionSet> TCorvaneModelDocument::Get_ActiveSelectionSet()
{
    std::shared_ptr<ICadModelEntities> selected;
    ReadSelectedCadEntities(selected);
    const auto set = std::make_shared<CmSelectionSet>();
    if (!selected)
        return set;
    const std::shared_ptr<ICadModelDocument> cache = GetCacheDocument(false);
    for (int i = 0; i < selected->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = selected->Item(i);
        if (!entity)
            continue;
        set->AddObj(entity, false);
        // Through the cache document a change of the entity's extended data reaches the drawing.
        entity->Set_Owner(cache);
    }
    return set;
}

// Accepts DXF files only, in any letter case, and puts their model space into the drawing. The
// result is null even after success, so it says nothing about the outcome; errors of reading and
// writing reach the caller as exceptions.
std::shared_ptr<ICadModelBaseObject> TCorvaneModelDocument::Import(const QString &FileName,
                                                                   const TCadPoint3D &InsertionPoint,
                                                                   double ScaleFactor)
{
    if (!FileName.toUpper().endsWith(QLatin1String(".DXF")))
        return nullptr;
    const std::shared_ptr<CmDocument> file = CmDocument::Create();
    {
        TCadModelDxfReader reader(file);
        reader.ReadDXF(FileName);
    }
    const std::shared_ptr<ICadModelEntities> entities = file->Get_ModelSpace();
    if (!entities || entities->Get_Count() == 0)
        return nullptr;
    // Scaling about the origin has to come before the move. With factor 2 and insertion at X 100,
    // a point at X 10 goes to 20 and then to 120; the other order would double the insertion point
    // as well and end at 220.
    if (ScaleFactor != 1.0)
        entities->Scale(TCadPoint3D{0, 0, 0}, ScaleFactor);
    if (InsertionPoint.X != 0 || InsertionPoint.Y != 0 || InsertionPoint.Z != 0)
        entities->Move(InsertionPoint);
    TransferIntoDrawing(entities, false, 0, false);
    return nullptr;
}

QVariant TCorvaneModelDocument::GetVariable(const QString &Name)
{
    return GetCacheDocument(false)->GetVariable(Name);
}

void TCorvaneModelDocument::SetVariable(const QString &, const QVariant &) {}

int TCorvaneModelDocument::Get_ActiveColor()
{
    return GetTemplateDocument()->Get_ActiveColor();
}

void TCorvaneModelDocument::Set_ActiveColor(int) {}

int TCorvaneModelDocument::Get_ActiveDisplayColor()
{
    return GetTemplateDocument()->Get_ActiveDisplayColor();
}

void TCorvaneModelDocument::Set_ActiveDisplayColor(int) {}

int TCorvaneModelDocument::Get_ActiveLineweight()
{
    return GetTemplateDocument()->Get_ActiveLineweight();
}

void TCorvaneModelDocument::Set_ActiveLineweight(int) {}

double TCorvaneModelDocument::Get_ActiveFontHeight()
{
    return GetTemplateDocument()->Get_ActiveFontHeight();
}

void TCorvaneModelDocument::Set_ActiveFontHeight(double) {}

void TCorvaneModelDocument::SetActiveLayer(const QString &) {}

void TCorvaneModelDocument::SetActiveLinetype(const QString &) {}

void TCorvaneModelDocument::ApplyActivePropsToEntity(const std::shared_ptr<ICadModelEntity> &entity)
{
    // Does nothing until a cache document exists, and does not load one for this purpose.
    if (fCacheDocument)
        fCacheDocument->ApplyActivePropsToEntity(entity);
}

void TCorvaneModelDocument::ImportDocument(const std::shared_ptr<ICadModelDocument> &document)
{
    if (document)
        TransferIntoDrawing(document->Get_ModelSpace(), false, 0, false);
}

void TCorvaneModelDocument::ImportEntities(const std::shared_ptr<ICadModelEntities> &entities,
                                           bool aUpdateXdataRelations, qint64 aStartDxfHandle)
{
    // The start handle has no meaning when relations are updated, so 0 is passed then.
    TransferIntoDrawing(entities, aUpdateXdataRelations, aUpdateXdataRelations ? 0 : aStartDxfHandle, false);
}

TCadModelObjEvent TCorvaneModelDocument::Get_OnModifyObjectXData()
{
    return {};
}

void TCorvaneModelDocument::Set_OnModifyObjectXData(const TCadModelObjEvent &) {}

void TCorvaneModelDocument::RefreshActiveViewport()
{
    if (!fActiveViewPort) {
        fActiveViewPort = std::make_shared<CmViewport>();
        // fActiveViewPortAge is the clock time of the last refresh, not a duration; 0 makes a new
        // viewport count as out of date.
        fActiveViewPortAge = 0;
    }
    const qint64 now = WaitClock().NowMs();
    // A view read at 10000 ms is still used at 10500 and asked again from 10501.
    if (now - fActiveViewPortAge <= cViewportMaxAgeMs)
        return;
    double y = 0, x = 0, width = 0, height = 0;
    if (GetCadViewCenterSize(y, x, width, height) > 0) {
        fActiveViewPort->Set_Center(TCadPoint3D{x, y, 0});
        fActiveViewPort->Set_Width(width);
        fActiveViewPort->Set_Height(height);
        // Stamped after a successful query only: a failed one leaves the old values in place and
        // the next call asks again.
        fActiveViewPortAge = now;
    }
}

// ---------------------------------------------------------------------------------------------
// TCorvaneModelApplication

std::shared_ptr<TCorvaneModelApplication> TCorvaneModelApplication::Create(TCvnCadApplicationPurpose purpose,
                                                                           bool aDisConnectOnRelease)
{
    // The application has to be held by a shared pointer, because Get_ActiveDocument hands out
    // weak_from_this.
    return std::make_shared<TCorvaneModelApplication>(purpose, aDisConnectOnRelease);
}

TCorvaneModelApplication::TCorvaneModelApplication(TCvnCadApplicationPurpose purpose, bool aDisConnectOnRelease)
    : CadAppPurpose(purpose), DisConnectOnRelease(aDisConnectOnRelease)
{
}

// The reset destroys the document just when no caller holds it any more; one that is still held
// writes its remaining buffer later, in its own destructor.
TCorvaneModelApplication::~TCorvaneModelApplication()
{
    // A buffer the document still holds is written while the connection is open.
    fActiveDocument.reset();
    if (DisConnectOnRelease)
        DisconnectCad();
}

std::shared_ptr<ICadModelDocument> TCorvaneModelApplication::Get_ActiveDocument()
{
    if (!fActiveDocument) {
        fActiveDocument = std::make_shared<TCorvaneModelDocument>();
        // The purpose has to be set before the document's model space is first asked for, as that
        // call chooses what to load by it.
        fActiveDocument->CadAppPurpose = CadAppPurpose;
        fActiveDocument->fApplication = weak_from_this();
    }
    return fActiveDocument;
}

void TCorvaneModelApplication::Set_ActiveDocument(const std::shared_ptr<ICadModelDocument> &) {}

void TCorvaneModelApplication::Update() {}

void TCorvaneModelApplication::Quit() {}

void TCorvaneModelApplication::ZoomExtents()
{
    // Depending on the purpose this may read the drawing first. Without a bounding box, as with no
    // entities, the view stays as it is.
    const std::shared_ptr<ICadModelEntities> modelSpace = Get_ActiveDocument()->Get_ModelSpace();
    TCadPoint3D lowerLeft{}, upperRight{};
    if (modelSpace && modelSpace->GetBoundingBox(lowerLeft, upperRight))
        ZoomWindow(lowerLeft, upperRight);
}

void TCorvaneModelApplication::ZoomCenter(const TCadPoint3D &Center, double ZoomFactor)
{
    ZoomCadCenter(Center.Y, Center.X, Center.Z, ZoomFactor);
}

void TCorvaneModelApplication::ZoomWindow(const TCadPoint3D &LowerLeft, const TCadPoint3D &UpperRight)
{
    ZoomCadWindow(LowerLeft.Y, LowerLeft.X, UpperRight.Y, UpperRight.X);
}

bool TCorvaneModelApplication::GetPoint(const QString &Prompt, TCadPoint3D &CadPoint)
{
    return GetPoint(Prompt, CadPoint.X, CadPoint.Y, CadPoint.Z);
}

bool TCorvaneModelApplication::GetPoint(const QString &Prompt, double &x, double &y, double &z)
{
    return GetCadPoint(Prompt, y, x, z) > 0;
}

bool TCorvaneModelApplication::GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity,
                                         TCadPoint3D &PickedPoint)
{
    return GetEntity(Prompt, entity, PickedPoint.X, PickedPoint.Y, PickedPoint.Z);
}

bool TCorvaneModelApplication::GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity, double &x,
                                         double &y, double &z)
{
    // Cleared first because success is judged by the entity alone: one left over from an earlier
    // pick would otherwise count as picked.
    entity.reset();
    // The pick gives the point northing first.
    PickCadModelEntityEx(Prompt, y, x, z, entity);
    return entity != nullptr;
}

bool TCorvaneModelApplication::GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity)
{
    TCadPoint3D picked{};
    return GetEntity(Prompt, entity, picked);
}

void TCorvaneModelApplication::Prompt(const QString &aPrompt)
{
    ShowCadPrompt(QString(), aPrompt);
}

void TCorvaneModelApplication::Prompt(const QString &aCommandDesc, const QString &aPrompt)
{
    ShowCadPrompt(aCommandDesc, aPrompt);
}

void TCorvaneModelApplication::SendDataPoint(double x, double y, double z)
{
    SendCadDataPoint(y, x, z);
}

bool TCorvaneModelApplication::GetRect(const QString &Prompt, TCadPoint3D &minPoint, TCadPoint3D &maxPoint)
{
    // The call below fills X and Y alone, so Z has to be set to 0 here.
    minPoint = TCadPoint3D{};
    maxPoint = TCadPoint3D{};
    return GetRect(Prompt, minPoint.X, minPoint.Y, maxPoint.X, maxPoint.Y);
}

bool TCorvaneModelApplication::GetRect(const QString &Prompt, double &xmin, double &ymin, double &xmax, double &ymax)
{
    return GetCadRectangle(Prompt, ymin, xmin, ymax, xmax) > 0;
}

bool TCorvaneModelApplication::GetShape(const QString &Prompt, TCadPoint3DArray &VerticesList)
{
    std::vector<double> ys, xs;
    int count = 0;
    if (GetCadShape(Prompt, ys, xs, count) <= 0)
        return false;
    // The reported count is not relied on alone: a negative one becomes 0, and a count of 5 with
    // five Y but four X values gives four vertices. VerticesList is cleared only after a
    // successful query, so a cancelled one leaves it untouched.
    const size_t n = std::min({size_t(std::max(count, 0)), ys.size(), xs.size()});
    VerticesList.clear();
    VerticesList.reserve(n);
    for (size_t i = 0; i < n; ++i)
        VerticesList.push_back(TCadPoint3D{xs[i], ys[i], 0});
    return true;
}

std::shared_ptr<ICadModelDocument> TCorvaneModelApplication::GetSelectedEntitiesDocument()
{
    // Read anew at each call and kept apart from the active document's cache, which stays as it
    // was.
    std::shared_ptr<ICadModelDocument> document;
    ReadCadDrawingDocument(true, document);
    return document;
}

std::shared_ptr<ICadModelDocument> TCorvaneModelApplication::GetEmptyDocument()
{
    return CmDocument::Create();
}

std::shared_ptr<ICadModelEntities> TCorvaneModelApplication::GetEmptyEntities()
{
    return std::make_shared<CmSelectionSet>();
}

// ---------------------------------------------------------------------------------------------

void ReadCadLayers(std::shared_ptr<ICadModelLayers> &Layers)
{
    const auto layers = std::make_shared<CmLayers>();
    // Handed out before anything can fail, so the caller gets a collection in every case: empty
    // for other platforms, partly filled after an error.
    Layers = layers;
    const bool acadFamily = CadPlatform == cadAcad || CadPlatform == cadIcad;
    if (!acadFamily && CadPlatform != cadUstn)
        return;
    const TCorvaneScopedConnection connection;
    try {
        if (acadFamily)
            ReadAcadLayers(*layers);
        else
            ReadUstnLevels(*layers, false);
    } catch (const std::exception &) {
        // A failed call ends the reading: the layers read so far are the answer.
    }
}

bool GetCadModelApplication(std::shared_ptr<ICadModelApplication> &Application,
                            TCvnCadApplicationPurpose Purpose)
{
    Application.reset();
    EnsureCadPlatform();
    if (CadPlatform == cadNone)
        return false;
    // Leaves before ConnectCad, and Purpose is not used on this road.
    if (CadPlatform == cadRvxCad) {
        // The editor's application serves every purpose and needs no connection.
        Application = CadLinkEditorApplication();
        CadLinkActive = Application != nullptr;
        return CadLinkActive;
    }
    const bool opened = ConnectCad();
    // Takes over the duty to disconnect before the link is checked, so the early return below
    // closes a connection opened here when the local pointer goes. If the connection was open
    // already, opened is false and it stays open.
    std::shared_ptr<ICadModelApplication> application = TCorvaneModelApplication::Create(Purpose, opened);
    // A connection flag left by a failed link is no CAD program to work with.
    if (!CadConnected || !CadLinkActive)
        return false; // the application goes, closing what it opened
    Application = std::move(application);
    // A drawing switched since the connection was opened is the one used.
    if (!opened)
        ConnectCadOle();
    return true;
}

bool GetClosedPolygonEntity(const std::shared_ptr<ICadModelApplication> &Application, const QString &Prompt,
                            std::shared_ptr<ICadModelEntity> &Entity)
{
    Entity.reset();
    if (!Application)
        return false;
    // Asks until a closed vertex-list entity is picked or the pick yields nothing. An unsuitable
    // pick is explained on the command line and the prompt comes again; Entity stays null until a
    // pick fits.
    for (;;) {
        std::shared_ptr<ICadModelEntity> picked;
        if (!Application->GetEntity(Prompt, picked) || !picked)
            return false;
        const auto vertexList = std::dynamic_pointer_cast<ICadModelVertexListEntity>(picked);
        if (vertexList && vertexList->Get_Closed()) {
            Entity = picked;
            return true;
        }
        Application->Prompt(QString(),
                            TranslateUserMsg(QStringLiteral("msgInvalidElement"), QStringLiteral("Nieprawidłowy element.")) +
                                QLatin1Char(' ') +
                                TranslateUserMsg(QStringLiteral("msgClosedPolylineRequired"),
                                                 QStringLiteral("Wymagana polilinia zamknięta (poligon).")));
    }
}
