/*
 * Runs the analysis commands of a drawing and lists what they find. The work is done on a copy
 * that keeps the drawing's handles, so entities can be selected, filtered and deleted there; only
 * a download of missing parcels adds to the active document itself. A parcel command settles the
 * parcel layer, takes an area or object from the user, filters a working set, shows it and then
 * deletes the set. Results leave through the callbacks of the context, and the counting commands
 * return -1 when they could not run, otherwise a count. The last part names the drawing's
 * coordinate system and feeds downloaded terrain-model sheets to a reader that lives from the
 * first sheet until the last one is dealt with.
 */
#include "CarthisAnalysisCommands.h"

#include "CadClientMessages.h"
#include "CadLinkServices.h"
#include "CadModelAscReaderListFiles.h"
#include "CadModelImpl.h"
#include "CadModelToolsEx.h"
#include "CadTypesTools.h"
#include "CorvaneModelApplicationImpl.h"
#include "DebugLog.h"
#include "GmlAttributeHelpers.h"
#include "KeyValueString.h"
#include "KvoGeoportalUtils.h"
#include "Lang.h"
#include "MapaZasEGiBtools.h"
#include "PointListImpl.h"
#include "ProjectionLookups.h"
#include "SysErrors.h"
#include "WaitClock.h"

#include <QFile>

#include <cmath>
#include <exception>

namespace {

// The working set is added to a document copy, so the name does not appear among the selection
// sets of the user's drawing.
const QString kAnalysisSetName = QStringLiteral("TMP1");
// Compared with the language of the context; it gates the parcel download offer and the
// spelled-out zone names.
const QString kAnalysisPolish = QStringLiteral("Polski");
const QString kAnalysisGmlHint = QStringLiteral(
    "\r\nUpewnij się, że mapa powstała w wyniku importu danych z pliku GML zgodnego ze schematami aplikacyjnymi GUGiK"
    "\r\nPlik GML musi być zaimportowany za pomocą oprogramowania Carthis lub Trelvo.");
// Help contexts of the analysis messages.
constexpr int kAnalysisHelpParcels = 37;
constexpr int kAnalysisHelpOwners = 40;
constexpr int kAnalysisHelpNetworks = 42;
constexpr int kAnalysisHelpCrs = 13;

// A translation must keep "%s", or the count is lost: 12 with the default "Znaleziono %s
// obiektów." gives "Znaleziono 12 obiektów.".
QString AnalysisCountText(const QString &aKey, const QString &aDefault, int aCount)
{
    return TranslateUserMsg(aKey, aDefault).replace(QLatin1String("%s"), QString::number(aCount));
}

void AnalysisInformation(const QString &aText)
{
    CadClientMessageDlg(aText, TMsgDlgType::mtInformation, mbOK, 0);
}

// A missing drawing counts as empty, so callers can pass the result of AnalysisDrawing unchecked.
// The user has been told by the time this returns true, and the caller only has to stop.
bool AnalysisDrawingIsEmpty(const std::shared_ptr<ICadModelEntities> &aDrawing, int aHelpCtx)
{
    if (aDrawing && aDrawing->Get_Count() > 0)
        return false;
    ReportDrawingIsEmpty(aHelpCtx);
    return true;
}

// Null when there is no application or no active document; the callers here treat that like an
// empty drawing.
std::shared_ptr<ICadModelEntities> AnalysisDrawing(const std::shared_ptr<ICadModelApplication> &aApp)
{
    const auto doc = aApp ? aApp->Get_ActiveDocument() : nullptr;
    return doc ? doc->Get_ModelSpace() : nullptr;
}

// The callback is optional: without it a command still searches and returns its count.
void AnalysisShowTable(const TAnalysisContext &aCtx, const std::shared_ptr<ICadModelEntities> &aEntities,
                       const QString &aTitle)
{
    if (aCtx.Views.ShowTable)
        aCtx.Views.ShowTable(aEntities, aTitle);
}

// aDoc must not be null. The result is null when the added object is not a selection set.
std::shared_ptr<ICadModelSelectionSet> AnalysisNewSet(const std::shared_ptr<ICadModelDocument> &aDoc)
{
    return std::dynamic_pointer_cast<ICadModelSelectionSet>(aDoc->Get_SelectionSets()->Add(kAnalysisSetName));
}

void AnalysisDeleteSet(const std::shared_ptr<ICadModelSelectionSet> &aSet)
{
    if (aSet)
        aSet->Delete();
}

// The outline of a vertex-list entity as a point list, its first vertex again at the end of a
// closed one.
std::shared_ptr<TInterfacedPointList> AnalysisOutline(ICadModelVertexListEntity &aEntity)
{
    auto outline = std::make_shared<TInterfacedPointList>();
    const int count = aEntity.Get_VertexCount();
    for (int i = 0; i < count; ++i)
        outline->AddPoint(aEntity.Get_Vertex(i));
    // The repeated vertex closes the ring: a closed triangle A, B, C gives A, B, C, A. The count
    // test keeps an entity without vertices from being asked for vertex 0.
    if (aEntity.Get_Closed() && count > 0)
        outline->AddPoint(aEntity.Get_Vertex(0));
    return outline;
}

// Removes the entity standing for aEntity (the same object, or the same handle when the set
// holds copies of the drawing) from the set.
void AnalysisRemoveFromSet(const std::shared_ptr<ICadModelSelectionSet> &aSet, const std::shared_ptr<ICadModelEntity> &aEntity)
{
    if (!aSet || !aEntity)
        return;
    const QString handle = aEntity->Get_Handle();
    // Runs from the end because a deletion shifts the items behind it. The loop does not stop at
    // the first match, so duplicates go too.
    for (int i = aSet->Get_Count() - 1; i >= 0; --i) {
        const auto item = aSet->Item(i);
        if (!item)
            continue;
        // Empty handles are not compared, or an entity without a handle would take every other one
        // without a handle out of the set.
        if (item->GetObject() == aEntity->GetObject() || (!handle.isEmpty() && item->Get_Handle() == handle))
            aSet->DeleteItem(i);
    }
}

// A copy of the picked entity, for work that must not reach the drawing.
std::shared_ptr<ICadModelEntity> AnalysisCopyOfPicked(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    if (!aEntity)
        return nullptr;
    auto copy = aEntity->Copy();
    if (copy) {
        // The handle ties the copy to its original: AnalysisRemoveFromSet and ExcludePolygonHoles
        // recognise the entity by it when the objects differ.
        copy->Set_Handle(aEntity->Get_Handle());
        copy->Set_Owner(nullptr);
    }
    return copy;
}

// Hands out a copy, so the caller may work on the polygon freely. On a cancelled pick aPolygon
// keeps its value; when the copy fails it becomes null and the result is false.
bool AnalysisPickPolygon(const TAnalysisContext &aCtx, std::shared_ptr<ICadModelEntity> &aPolygon)
{
    const QString prompt = TranslateUserMsg(QStringLiteral("msgPickPolygon"), QStringLiteral("Wskaż poligon")) + QLatin1Char(':');
    std::shared_ptr<ICadModelEntity> picked;
    if (!GetClosedPolygonEntity(aCtx.App, prompt, picked) || !picked)
        return false;
    aPolygon = AnalysisCopyOfPicked(picked);
    return aPolygon != nullptr;
}

void AnalysisPrompt(const TAnalysisContext &aCtx, const QString &aText)
{
    if (aCtx.App)
        aCtx.App->Prompt(aText);
}

// Gives the imported parcels the drawing's handles where the import left them without: a
// drawing that takes copies of what it imports (the built-in editor's) numbers the copies and
// appends them to its model space in the parcels' order. False when the copies do not pair up
// with the parcels one by one.
bool AnalysisTakeDrawnHandles(const std::shared_ptr<ICadModelEntities> &aParcels,
                              const std::shared_ptr<ICadModelEntities> &aSpace, int aBefore)
{
    // One parcel without a handle is enough to go through the pairing below, which then sets the
    // handles of all parcels. An empty list counts as handled.
    const int count = aParcels->Get_Count();
    bool handled = true;
    for (int i = 0; i < count && handled; ++i)
        handled = aParcels->Item(i) && !aParcels->Item(i)->Get_Handle().isEmpty();
    if (handled)
        return true;
    // aBefore is the size of the model space before the import. With 100 entities before and 3
    // parcels the space must hold 103 now, and items 100, 101 and 102 belong to parcels 0, 1 and
    // 2.
    if (!aSpace || aSpace->Get_Count() - aBefore != count)
        return false;
    // All pairs are checked before any handle is written, so a mismatch leaves the parcels as they
    // were.
    for (int i = 0; i < count; ++i) {
        const auto parcel = aParcels->Item(i);
        const auto drawn = aSpace->Item(aBefore + i);
        if (!parcel || !drawn || drawn->Get_EntityType() != parcel->Get_EntityType() || drawn->Get_Handle().isEmpty())
            return false;
    }
    for (int i = 0; i < count; ++i)
        aParcels->Item(i)->Set_Handle(aSpace->Item(aBefore + i)->Get_Handle());
    return true;
}

// The parcels of the area from the geoportal into aParcels (null or empty: the area holds none
// the drawing lacks); false, with the reason told, when the download failed.
bool AnalysisDownloadParcels(const TAnalysisContext &aCtx, const std::shared_ptr<ICadModelEntity> &aArea,
                             std::shared_ptr<ICadModelEntities> &aParcels)
{
    QString error;
    try {
        // The callback must be set; ChooseParcelLayer tests it before calling.
        aParcels = aCtx.Views.DownloadParcels(aArea);
        return true;
    } catch (const EParcelDownloadError &e) {
        DebugLog(QStringLiteral("Pobieranie działek: %1 (%2)").arg(e.Message()).arg(e.Code()));
        // A cancel was the user's own, and an unknown system has been told already.
        if (e.Code() != -3)
            error = e.Message();
    } catch (const Exception &e) {
        DebugLog(QStringLiteral("Pobieranie działek: %1").arg(e.Message()));
        error = e.Message();
    } catch (const std::exception &e) {
        DebugLog(QStringLiteral("Pobieranie działek: %1").arg(QString::fromUtf8(e.what())));
        error = QStringLiteral("Nie wykonano z powodu nierozpoznanego błędu.");
    }
    // After a failure the caller gets null, whatever it passed in.
    aParcels.reset();
    // An empty reason means there is nothing more to tell the user, but the result is still false.
    if (!error.isEmpty())
        CadClientMessageDlg(QStringLiteral("Nie pobrano działek z GUGiK ULDK.\r\n") + error, TMsgDlgType::mtError, mbOK, 0);
    return false;
}

} // namespace

// -----------------------------------------------------------------------------------------------
// Copies and the parcel layer

std::shared_ptr<ICadModelDocument> CopyOfDrawing(const std::shared_ptr<ICadModelApplication> &aApp)
{
    // Without an active drawing the result is an empty document, not null; null means that no
    // application or no new document was there.
    if (!aApp)
        return nullptr;
    const auto copy = aApp->GetEmptyDocument();
    if (!copy)
        return nullptr;
    const auto target = copy->Get_ModelSpace();
    if (const auto drawing = AnalysisDrawing(aApp)) {
        const int count = drawing->Get_Count();
        for (int i = 0; i < count; ++i) {
            const auto entity = drawing->Item(i);
            if (!entity)
                continue;
            // An entity that gives no copy is skipped, so an index in the copy may differ from the
            // one in the drawing. Match entities by handle, not by position.
            const auto item = entity->Copy();
            if (!item)
                continue;
            // Keeps the handle of the original, which lets a picked entity be found among the
            // copies and lets result rows name objects of the drawing.
            item->Set_Handle(entity->Get_Handle());
            target->AddObj(item, true);
            // The layer is looked up again in the copy's own tables.
            item->Set_LayerName(entity->Get_LayerName());
        }
    }
    return copy;
}

// Finds the layer in steps: by the object code in the attributes, then by layer name, then by a
// download, and last by the user's own choice. False means that the caller must stop. aArea is set
// only when the user picked an area for the download, so that the caller need not ask for it
// again.
bool ChooseParcelLayer(const TAnalysisContext &aCtx, const std::shared_ptr<ICadModelEntities> &aEntities,
                       std::shared_ptr<ICadModelVertexListEntity> &aArea, QString &aLayerName)
{
    aArea.reset();
    aLayerName.clear();
    QString remembered;
    bool rememberedRegister = false;
    const int count = aEntities ? aEntities->Get_Count() : 0;
    for (int i = 0; i < count; ++i) {
        const auto entity = aEntities->Item(i);
        if (!entity)
            continue;
        QString code;
        // The code in the attributes outranks any layer name: the first entity whose code has one
        // of these endings ends the search, even when a name was remembered before.
        if (KvTryGetValue(entity->Get_XDataString(), QStringLiteral("KOD"), code)
            && (code.endsWith(QLatin1String("EGBD03")) || code.endsWith(QLatin1String("EGDE"))
                || code.endsWith(QLatin1String("GPDZI")))) {
            aLayerName = entity->Get_LayerName();
            break;
        }
        const QString layer = entity->Get_LayerName();
        // A register layer replaces a remembered "działki" layer, whatever their order, and the
        // first register layer found stays. With "działki stare" first and "Dzialka ewidencyjna"
        // later, the second one is taken.
        if (!rememberedRegister && layer.contains(QLatin1String("Dzialka ewidencyjna"))) {
            remembered = layer;
            rememberedRegister = true;
        } else if (remembered.isEmpty() && layer.contains(QStringLiteral("działki"))) {
            // The weaker hint, used only while nothing is remembered. The comparison is
            // case-sensitive, so a layer "Działki" does not match.
            remembered = layer;
        }
    }
    if (aLayerName.isEmpty())
        aLayerName = remembered;

    // The offer is made only when neither codes nor names gave a layer. Declining it, or
    // cancelling the pick of the area, leads on to the layer choice below.
    if (aLayerName.isEmpty() && aCtx.Language == kAnalysisPolish) {
        const QString offer = QStringLiteral(
            "Nie znaleziono warstwy z działkami. Możesz pobrać działki z usług sieciowych GUGiK (menu Wektor - "
            "Pobieranie z Geoportalu - Pobierz działki z GUGiK ULDK)\r\nCzy chesz pobrać teraz?");
        if (CadClientMessageDlg(offer, TMsgDlgType::mtInformation, mbYes | mbNo, 0) == mrYes) {
            std::shared_ptr<ICadModelEntity> area;
            if (GetClosedPolygonEntity(aCtx.App, QStringLiteral("Wskaż bufor:"), area) && area) {
                // A copy, so the caller's later work does not reach the drawing. It stays null
                // when the picked entity has no vertex list.
                aArea = std::dynamic_pointer_cast<ICadModelVertexListEntity>(AnalysisCopyOfPicked(area));
                std::shared_ptr<ICadModelEntities> parcels;
                if (aCtx.Views.DownloadParcels && !AnalysisDownloadParcels(aCtx, area, parcels)) {
                    // The user asked for the parcels and did not get them: the analysis stops
                    // rather than go on over a drawing without them.
                    aArea.reset();
                    return false;
                }
                // When the area brought no parcels, control falls through to the layer choice with
                // aArea still set.
                if (parcels && parcels->Get_Count() > 0) {
                    // The layer of the first parcel stands for the whole download.
                    if (const auto first = parcels->Item(0))
                        aLayerName = first->Get_LayerName();
                    if (const auto doc = aCtx.App->Get_ActiveDocument()) {
                        const auto space = doc->Get_ModelSpace();
                        // Must be read before the import: AnalysisTakeDrawnHandles looks for the
                        // drawn copies from this index on.
                        const int before = space ? space->Get_Count() : 0;
                        doc->ImportEntities(parcels, true, 0);
                        // The analysis lists the parcels by the handles the drawing gave them:
                        // parcels that did not all reach it with their handles are left out of
                        // it (a failed transfer has said so itself), or a row would name an
                        // object the drawing lacks, or another of its objects.
                        TCadTransferStatus status = LastImportStatus(doc);
                        // The handles are taken over only after an import that reported success; a
                        // failed pairing is then treated like a failed transfer.
                        if (status == ctsDone && !AnalysisTakeDrawnHandles(parcels, space, before))
                            status = ctsHandlesNotAssigned;
                        if (status != ctsDone) {
                            if (status == ctsHandlesNotAssigned)
                                AnalysisPrompt(aCtx, TranslateUserMsg(QStringLiteral("msgParcelsNotAllDrawn"),
                                                                      QStringLiteral("Nie wszystkie pobrane działki narysowano lub "
                                                                                     "otrzymały uchwyty rysunku. Uruchom "
                                                                                     "polecenie ponownie.")));
                            aLayerName.clear();
                            return false;
                        }
                    }
                    // aEntities was filled before the import, so the new parcels have to be added
                    // here as well, or the analysis would not see them. They carry the drawing's
                    // handles by now, which is why this comes after the import.
                    if (aEntities)
                        for (int i = 0; i < parcels->Get_Count(); ++i)
                            if (const auto parcel = parcels->Item(i))
                                if (const auto copy = AnalysisCopyOfPicked(parcel))
                                    aEntities->AddObj(copy, true);
                    // A downloaded layer is not put to the user for confirmation.
                    return !aLayerName.isEmpty();
                }
            }
        }
    }
    // The user confirms or changes the answer so far; a cancel leaves no layer.
    if (aCtx.Views.SelectLayer) {
        // The layer found so far is the preset answer. Without the callback it stands unconfirmed.
        QString chosen = aLayerName;
        const bool confirmed = aCtx.Views.SelectLayer(
            aEntities, TranslateUserMsg(QStringLiteral("msgSelectLayerWithParcels"), QStringLiteral("Wybierz warstwę działek")),
            chosen);
        aLayerName = confirmed ? chosen : QString();
    }
    return !aLayerName.isEmpty();
}

// For callers that need no area: one picked for a download is dropped.
bool ChooseParcelLayerName(const TAnalysisContext &aCtx, const std::shared_ptr<ICadModelEntities> &aEntities,
                           QString &aLayerName)
{
    std::shared_ptr<ICadModelVertexListEntity> area;
    return ChooseParcelLayer(aCtx, aEntities, area, aLayerName);
}

// -----------------------------------------------------------------------------------------------
// Polygons and holes

void ExcludePolygonHoles(const std::shared_ptr<ICadModelEntities> &aEntities,
                         const std::shared_ptr<ICadModelEntity> &aPolygon,
                         const std::shared_ptr<ICadModelSelectionSet> &aSet)
{
    // Takes out of aSet whatever lies in a hole of aPolygon. Nothing happens unless the polygon is
    // a polyline entity and the set has items.
    const auto polygon = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aPolygon);
    if (!aSet || aSet->Get_Count() == 0 || !polygon)
        return;
    // The holes are gathered beside the polygon: giving it interiors would change a polygon
    // of the user's drawing.
    std::vector<std::shared_ptr<IPointList>> holes;
    // The polygon's own interiors decide when it has any; the search of the drawing below is the
    // substitute for a polygon without them.
    const auto interiors = polygon->Interiors();
    if (interiors && interiors->Get_Count() > 0) {
        for (int i = 0; i < interiors->Get_Count(); ++i)
            if (const auto hole = std::dynamic_pointer_cast<ICadModelVertexListEntity>(interiors->Item(i)))
                holes.push_back(AnalysisOutline(*hole));
    } else if (aEntities) {
        // Outlines on the polygon's own layer that lie inside it are taken as holes. For a parcel
        // with an island parcel on the same layer, the island and the objects on it leave the set.
        const QString layer = polygon->Get_LayerName();
        const auto outline = AnalysisOutline(*polygon);
        for (int i = 0; i < aEntities->Get_Count(); ++i) {
            const auto candidate = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntities->Item(i));
            if (!candidate || candidate->GetObject() == polygon->GetObject() || candidate->Get_LayerName() != layer)
                continue;
            // The polygon may be a copy of an entity in aEntities, so the object test above is not
            // enough to skip the polygon itself. Taken as its own hole, it would empty the set of
            // its contents.
            if (!polygon->Get_Handle().isEmpty() && candidate->Get_Handle() == polygon->Get_Handle())
                continue;
            if (candidate->IsInsidePolygon(outline))
                holes.push_back(AnalysisOutline(*candidate));
        }
    }
    if (holes.empty())
        return;
    // Backwards, since DeleteItem moves the later items down.
    for (int i = aSet->Get_Count() - 1; i >= 0; --i) {
        const auto entity = aSet->Item(i);
        if (!entity)
            continue;
        const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entity);
        // The first hole that holds the entity settles it. Going on after the deletion would use
        // index i for another item.
        for (const auto &hole : holes) {
            // A polygon that is the hole itself (an island parcel) lies in it too.
            if (entity->IsInsidePolygon(hole) || (vertices && TPointListTools::IsPointsInPolygon(hole, AnalysisOutline(*vertices)))) {
                aSet->DeleteItem(i);
                break;
            }
        }
    }
}

namespace {

// ObjectsInsidePickedPolygon, with the document that holds the set (the set does not keep it).
std::shared_ptr<ICadModelSelectionSet> AnalysisObjectsInside(const TAnalysisContext &aCtx,
                                                             const std::shared_ptr<ICadModelEntities> &aEntities,
                                                             std::shared_ptr<ICadModelDocument> &doc)
{
    std::shared_ptr<ICadModelEntity> picked;
    if (!AnalysisPickPolygon(aCtx, picked))
        return nullptr;
    // With aEntities only those are searched, in a new document; with null the whole drawing is.
    if (aEntities) {
        doc = aCtx.App->GetEmptyDocument();
        for (int i = 0; i < aEntities->Get_Count(); ++i)
            if (const auto copy = AnalysisCopyOfPicked(aEntities->Item(i)))
                doc->Get_ModelSpace()->AddObj(copy, true);
    } else {
        doc = CopyOfDrawing(aCtx.App);
    }
    if (!doc)
        return nullptr;
    const auto set = AnalysisNewSet(doc);
    if (!set)
        return nullptr;
    const auto polygon = std::dynamic_pointer_cast<ICadModelPolylineEntity>(picked);
    std::shared_ptr<IPointList> selectBy;
    if (polygon) {
        // One millimetre inwards whichever way the polygon runs: the offset goes to the side
        // the sign of its signed area gives.
        const double area = polygon->Area();
        // An area of 250 gives 0.001 and one of -250 gives -0.001. An entity that only shares an
        // edge with the polygon no longer touches the outline used for the selection.
        const double distance = area > 0 ? 0.001 : -0.001;
        if (const auto shrunk = std::dynamic_pointer_cast<ICadModelVertexListEntity>(polygon->Offset(distance)))
            selectBy = AnalysisOutline(*shrunk);
    }
    // The full outline serves when the entity is not a polyline or when the offset gave no vertex
    // list.
    if (!selectBy)
        if (const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(picked))
            selectBy = AnalysisOutline(*vertices);
    if (selectBy)
        set->SelectByPolygon(7, selectBy);
    // The holes are looked for with the picked polygon itself, not with the shrunk outline.
    ExcludePolygonHoles(doc->Get_ModelSpace(), picked, set);
    // The document holds its own copy of the picked polygon, found here by the handle; it is not
    // one of the objects inside.
    AnalysisRemoveFromSet(set, picked);
    AnalysisPrompt(aCtx, AnalysisCountText(QStringLiteral("msgNObjectsFound"), QStringLiteral("Znaleziono %s obiektów."),
                                           set->Get_Count()));
    return set;
}

} // namespace

std::shared_ptr<ICadModelSelectionSet> ObjectsInsidePickedPolygon(const TAnalysisContext &aCtx,
                                                                  const std::shared_ptr<ICadModelEntities> &aEntities)
{
    std::shared_ptr<ICadModelDocument> doc;
    return AnalysisObjectsInside(aCtx, aEntities, doc);
}

// Passed as a callback to the owners' list, where it finds the entities whose attribute string
// holds the text. The match is a case-sensitive substring. The result is a new list of the same
// entity objects, not copies, and is empty rather than null without a source.
void CollectEntitiesByText(const QString &aText, const std::shared_ptr<ICadModelEntities> &aSource,
                           std::shared_ptr<ICadModelEntities> &aResult)
{
    aResult = std::make_shared<CmEntities>();
    if (!aSource)
        return;
    for (int i = 0; i < aSource->Get_Count(); ++i) {
        const auto entity = aSource->Item(i);
        if (entity && entity->Get_XDataString().contains(aText))
            aResult->AddObj(entity, false);
    }
}

// -----------------------------------------------------------------------------------------------
// The commands

int ParcelsInPickedPolygon(const TAnalysisContext &aCtx, const QString &aCaption)
{
    // Tested on the drawing itself, before the cost of copying it.
    if (AnalysisDrawingIsEmpty(AnalysisDrawing(aCtx.App), kAnalysisHelpParcels))
        return -1;
    const auto doc = CopyOfDrawing(aCtx.App);
    if (!doc)
        return -1;
    const auto entities = doc->Get_ModelSpace();
    std::shared_ptr<ICadModelVertexListEntity> chosenArea;
    QString layer;
    if (!ChooseParcelLayer(aCtx, entities, chosenArea, layer))
        return -1;
    // An area picked for the download is used again; only without one is the user asked for a
    // polygon.
    std::shared_ptr<ICadModelEntity> area = chosenArea;
    if (!area && !AnalysisPickPolygon(aCtx, area))
        return -1;
    const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(area);
    if (!vertices)
        return -1;
    const auto set = AnalysisNewSet(doc);
    set->SelectByPolygon(7, AnalysisOutline(*vertices));
    // The polygon selects from every layer, so what is not on the parcel layer is dropped here.
    // Backwards because of the deletions.
    for (int i = set->Get_Count() - 1; i >= 0; --i) {
        const auto entity = set->Item(i);
        if (!entity || entity->Get_LayerName() != layer)
            set->DeleteItem(i);
    }
    // The area may itself be a parcel on the chosen layer, as when the user picks a parcel as the
    // polygon; it must not be counted as its own content.
    AnalysisRemoveFromSet(set, area);
    ExcludePolygonHoles(entities, area, set);
    const int found = set->Get_Count();
    // The table gets the set before AnalysisDeleteSet removes it below. A caption from a menu
    // marks its access key with "&", which has no place in a title: "&Działki" becomes "Działki".
    if (found > 0)
        AnalysisShowTable(aCtx, set, QString(aCaption).remove(QLatin1Char('&')));
    AnalysisPrompt(aCtx, AnalysisCountText(QStringLiteral("msgNObjectsFound"), QStringLiteral("Znaleziono %s obiektów."), found));
    AnalysisDeleteSet(set);
    return found;
}

int ObjectsInPickedPolygon(const TAnalysisContext &aCtx)
{
    // Declared here so that the document lives until the set has been shown and deleted.
    std::shared_ptr<ICadModelDocument> doc;
    const auto set = AnalysisObjectsInside(aCtx, nullptr, doc);
    if (!set)
        return -1;
    const int found = set->Get_Count();
    if (found > 0)
        AnalysisShowTable(aCtx, set,
                          TranslateUserMsg(QStringLiteral("msgObjectsInsideParcel"), QStringLiteral("Obiekty wewnątrz działki")));
    AnalysisDeleteSet(set);
    return found;
}

// Lists the parcels that hold, touch or lie within one picked object. The object is reduced to an
// outline first, which is then compared with each vertex-list entity on the parcel layer.
int ParcelsUnderPickedObject(const TAnalysisContext &aCtx, const QString &aCaption)
{
    const auto doc = CopyOfDrawing(aCtx.App);
    if (!doc)
        return -1;
    const auto entities = doc->Get_ModelSpace();
    QString layer;
    if (!ChooseParcelLayerName(aCtx, entities, layer))
        return -1;
    // This is the entity as the application gave it, not a copy, so it may only be read here.
    std::shared_ptr<ICadModelEntity> picked;
    const QString prompt = TranslateUserMsg(QStringLiteral("msgPickElement"), QStringLiteral("Wskaż element")) + QLatin1Char(':');
    if (!aCtx.App->GetEntity(prompt, picked) || !picked)
        return -1;
    std::shared_ptr<TInterfacedPointList> outline;
    bool outlineClosed = false;
    if (const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(picked)) {
        outline = AnalysisOutline(*vertices);
        outlineClosed = vertices->Get_Closed();
    } else {
        // An object without a vertex list is represented by its bounding box, so a parcel that
        // only a corner of the box reaches is listed as well. Without a box there is nothing to
        // compare.
        TCadPoint3D minPoint{}, maxPoint{};
        if (!picked->GetBoundingBox(minPoint, maxPoint))
            return -1;
        outline = std::make_shared<TInterfacedPointList>();
        // The corners run round the box: (2,3) and (5,7) give (2,3), (5,3), (5,7), (2,7). The
        // first one is not repeated; outlineClosed says that the ring is closed.
        outline->AddPoint(minPoint.X, minPoint.Y, 0);
        outline->AddPoint(maxPoint.X, minPoint.Y, 0);
        outline->AddPoint(maxPoint.X, maxPoint.Y, 0);
        outline->AddPoint(minPoint.X, maxPoint.Y, 0);
        outlineClosed = true;
    }
    const QString pickedHandle = picked->Get_Handle();
    const auto set = AnalysisNewSet(doc);
    for (int i = 0; i < entities->Get_Count(); ++i) {
        const auto parcel = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entities->Item(i));
        if (!parcel || parcel->Get_LayerName() != layer)
            continue;
        // The picked object may be a parcel on this layer; its copy has the same handle and must
        // not be listed under itself.
        if (parcel->GetObject() == picked->GetObject() || (!pickedHandle.isEmpty() && parcel->Get_Handle() == pickedHandle))
            continue;
        const auto parcelOutline = AnalysisOutline(*parcel);
        // Covers the three cases: the object inside the parcel, the parcel inside the object, and
        // crossing outlines. An open line encloses nothing, so the second test needs a closed
        // outline.
        if (TPointListTools::IsPolylineInPolygon(parcelOutline, outline)
            || (outlineClosed && TPointListTools::IsPolylineInPolygon(outline, parcelOutline))
            || parcel->IsIntersectPolyline(outline, outlineClosed))
            set->AddObj(parcel, false);
    }
    const int found = set->Get_Count();
    // The handle in brackets tells the tables of different picked objects apart.
    if (found > 0)
        AnalysisShowTable(aCtx, set,
                          QString(aCaption).remove(QLatin1Char('&')) + QStringLiteral(" [%1]").arg(pickedHandle));
    AnalysisPrompt(aCtx, AnalysisCountText(QStringLiteral("msgNParcelsFound"), QStringLiteral("Znaleziono %s działek."), found));
    AnalysisDeleteSet(set);
    return found;
}

// Returns the number of owners, not of network objects; 0 means that none was found and the user
// was told.
int ListNetworkOwners(const TAnalysisContext &aCtx)
{
    if (AnalysisDrawingIsEmpty(AnalysisDrawing(aCtx.App), kAnalysisHelpOwners))
        return -1;
    const auto doc = CopyOfDrawing(aCtx.App);
    const auto entities = doc->Get_ModelSpace();
    const QStringList owners = CollectNetworkOwners(entities);
    if (owners.isEmpty()) {
        AnalysisInformation(QStringLiteral("Nie znaleziono elementów uzbrojenia dla których określono gestorów.") + kAnalysisGmlHint);
        return 0;
    }
    // The view gets the owner texts together with the function that finds the entities for one of
    // them and the copy to search in.
    if (aCtx.Views.ShowQueries)
        aCtx.Views.ShowQueries(QStringLiteral("Lista gestorów sieci uzbrojenia terenu"), owners, &CollectEntitiesByText,
                               entities);
    return int(owners.size());
}

namespace {

// 621 and 622: what the selection leaves of a copy of the drawing.
int AnalysisNetworkList(const TAnalysisContext &aCtx, const std::function<int(const std::shared_ptr<ICadModelEntities> &)> &aSelect,
                        const QString &aTitle, const QString &aNoneText)
{
    if (AnalysisDrawingIsEmpty(AnalysisDrawing(aCtx.App), kAnalysisHelpNetworks))
        return -1;
    const auto doc = CopyOfDrawing(aCtx.App);
    const auto entities = doc->Get_ModelSpace();
    // The copies carry the drawing's selection: only what the rule selects may stay.
    entities->DeselectAll();
    aSelect(entities);
    // Inverting and deleting leaves just what the rule selected: of 10 entities with 3 selected,
    // the other 7 become selected and are deleted. This empties the copy, not the drawing.
    InvertSelection(entities);
    DeleteSelectedEntities(entities);
    const int found = entities->Get_Count();
    if (found > 0)
        AnalysisShowTable(aCtx, entities, aTitle);
    else
        AnalysisInformation(aNoneText);
    return found;
}

} // namespace

int ListNetworksWithoutOwners(const TAnalysisContext &aCtx)
{
    return AnalysisNetworkList(
        aCtx, [](const std::shared_ptr<ICadModelEntities> &aEntities) { return SelectNetworkEntitiesWithoutOwner(aEntities); },
        QStringLiteral("Sieci uzbrojenia terenu z pustym atrybutem \"wladajacy\""),
        QStringLiteral("Nie znaleziono elementów sieci uzbrojenia terenu z pustym atrybutem \"wladajacy\"."));
}

int ListNetworkSections(const TAnalysisContext &aCtx)
{
    return AnalysisNetworkList(
        aCtx, [](const std::shared_ptr<ICadModelEntities> &aEntities) { return SelectNetworkEntities(aEntities, true); },
        QStringLiteral("Odcinki sieci uzbrojenia"),
        QStringLiteral("Nie znaleziono elementów sieci uzbrojenia terenu.") + kAnalysisGmlHint);
}

// Returns the length of the collected list, or 0 when no register data was found.
int ListParcelsAndSubjects(const TAnalysisContext &aCtx, const QString &aCaption)
{
    const auto doc = CopyOfDrawing(aCtx.App);
    if (!doc)
        return -1;
    // The rows are gathered in a document of their own, apart from the copy they are read from. It
    // is held here while the table is shown.
    const auto listDoc = aCtx.App->GetEmptyDocument();
    const auto list = listDoc->Get_ModelSpace();
    if (!CollectParcelsAndSubjects(doc->Get_ModelSpace(), list)) {
        AnalysisInformation(QStringLiteral("Nie znaleziono danych EGiB.") + kAnalysisGmlHint);
        return 0;
    }
    AnalysisShowTable(aCtx, list, QString(aCaption).remove(QLatin1Char('&')));
    return list->Get_Count();
}

// With aParcel it reports once and returns. Without it the user is asked for points until the
// question is cancelled, with a report for each parcel hit.
void ShowParcelInfo(const TAnalysisContext &aCtx, const std::shared_ptr<ICadModelEntity> &aParcel)
{
    const auto client = GetCadClientApplication();
    // Copied once before the loop, so changes made to the drawing between two points do not show
    // in the reports.
    const auto doc = CopyOfDrawing(aCtx.App);
    if (!doc)
        return;
    const auto entities = doc->Get_ModelSpace();
    for (;;) {
        std::shared_ptr<ICadModelEntity> parcel = aParcel;
        if (!parcel) {
            if (client)
                client->AppSendToBack(true);
            TCadPoint3D point{};
            const bool given = aCtx.App->GetPoint(QStringLiteral("Wskaż punkt wewnątrz działki"), point);
            // The window comes back before the answer is looked at, so a cancel does not leave it
            // behind the others.
            if (client)
                client->AppBringToFront(true);
            if (!given)
                return;
            if (!FindParcelAtPoint(entities, point, parcel) || !parcel) {
                AnalysisPrompt(aCtx, QStringLiteral("Nie znaleziono działki w tym miejscu."));
                // Time to read the prompt before the next question.
                WaitClock().Sleep(1000);
                continue;
            }
        }
        QString text;
        if (GetParcelInfoText(entities, parcel, text) && !text.isEmpty()) {
            if (aCtx.Views.ShowReport)
                aCtx.Views.ShowReport(text);
        } else {
            AnalysisInformation(QStringLiteral("Nie znaleziono informacji o działce.") + kAnalysisGmlHint);
        }
        // A given parcel would be reported again and again without this; only the point questions
        // repeat.
        if (aParcel)
            return;
    }
}

// -----------------------------------------------------------------------------------------------
// The drawing's coordinate system

QString RecognizedCrsDisplayName(const QString &aName, const QString &aLanguage)
{
    // The zone wording is Polish, so in other languages the name passes unchanged.
    if (aLanguage != kAnalysisPolish)
        return aName;
    static const char *const zones[] = {"1965/1", "1965/2", "1965/3", "1965/4", "1965/5",
                                        "2000/5", "2000/6", "2000/7", "2000/8"};
    for (const char *zone : zones) {
        if (aName.endsWith(QLatin1String(zone))) {
            QString name = aName;
            // Replaces the first slash of the name, which is there because the matched ending
            // holds one: "2000/7" becomes "2000 strefa 7".
            name.replace(name.indexOf(QLatin1Char('/')), 1, QStringLiteral(" strefa "));
            return name;
        }
    }
    return aName;
}

// False covers both a drawing without a sample point and a point that fits no known system; aName
// is empty in both cases.
bool GetDrawingCrsName(QString &aName)
{
    aName.clear();
    double northing = 0, easting = 0;
    if (!CadLinkServices().GetDrawingSamplePoint(northing, easting))
        return false;
    aName = GetProjectionNameByNE(northing, easting);
    return !aName.isEmpty();
}

void ReportRecognizedCrs(const TAnalysisContext &aCtx, double aNorthing, double aEasting)
{
    const QString name = GetProjectionNameByNE(aNorthing, aEasting);
    if (name.isEmpty()) {
        ReportCrsNotRecognized(kAnalysisHelpCrs);
        return;
    }
    const QString text = TranslateUserMsg(QStringLiteral("msgRecognizedCRS"), QStringLiteral("Rozpoznany układ współrzędnych"))
                         + QStringLiteral(":\r\n") + RecognizedCrsDisplayName(name, aCtx.Language);
    // The stay-on-top state is lifted while the report is shown and put back on both ways out,
    // including an exception, which is then passed on.
    const auto client = GetCadClientApplication();
    if (client)
        client->DisableStayOnTop();
    try {
        if (aCtx.Views.ShowReport)
            aCtx.Views.ShowReport(text);
    } catch (...) {
        if (client)
            client->RestoreStayOnTop();
        throw;
    }
    if (client)
        client->RestoreStayOnTop();
}

// Without a sample point no report is made from here.
void CheckCoordinateDrawingSystem(const TAnalysisContext &aCtx)
{
    double northing = 0, easting = 0;
    if (CadLinkServices().GetDrawingSamplePoint(northing, easting))
        ReportRecognizedCrs(aCtx, northing, easting);
}

// -----------------------------------------------------------------------------------------------
// Terrain-model sheets

namespace {

// Lets TNmtSheetQueue work through the INmtSheetReader interface: each call goes straight to the
// list reader, which this object owns.
class TNmtSheetReaderOverList final : public INmtSheetReader
{
public:
    explicit TNmtSheetReaderOverList(std::shared_ptr<IAscReaderParams> aParams) : fList(std::move(aParams), true) {}
    void IncFiles() override { fList.IncFiles(); }
    void ProcessFile(const QString &aFileName) override { fList.ProcessFile(aFileName); }
    void RemoveFile(const QString &aFileName) override { fList.RemoveFile(aFileName); }
    int PendingFilesCount() const override { return fList.PendingFilesCount(); }
    bool UserBreak() const override { return fList.UserBreak(); }
    void SetCheckBoxMatchCRSChecked(bool aValue) override { fList.SetCheckBoxMatchCRSChecked(aValue); }

private:
    TCadModelAscReaderListFiles fList;
};

} // namespace

std::unique_ptr<INmtSheetReader> NewNmtSheetReader(std::shared_ptr<IAscReaderParams> aParams)
{
    return std::make_unique<TNmtSheetReaderOverList>(std::move(aParams));
}

TNmtSheetQueue::TNmtSheetQueue(TCreateQueue aCreateQueue, TStartCut aStartCut)
    : fCreateQueue(std::move(aCreateQueue)), fStartCut(std::move(aStartCut))
{
}

// OnSheet calls shared_from_this, which works only for an object already held by a shared_ptr;
// creating the queue here ensures that.
std::shared_ptr<TNmtSheetQueue> TNmtSheetQueue::Create(TCreateQueue aCreateQueue, TStartCut aStartCut)
{
    return std::shared_ptr<TNmtSheetQueue>(new TNmtSheetQueue(std::move(aCreateQueue), std::move(aStartCut)));
}

// Called for each downloaded sheet. The first usable one creates the reader; while that reader
// lives, the system name of later sheets is not used.
void TNmtSheetQueue::OnSheet(const QString &aSheetFile, const QString &aSystemName, bool aTransformed)
{
    // The break is copied into the queue because the reader may be released later. No method here
    // clears the flag, so sheets that come afterwards are ignored.
    if (fAscFiles && fAscFiles->UserBreak())
        fUserBreak = true;
    if (aSheetFile.isEmpty() || fUserBreak)
        return;
    if (!fAscFiles) {
        fAscFiles = fCreateQueue ? fCreateQueue(aSystemName) : nullptr;
        if (!fAscFiles)
            return;
        // Set once, from the sheet that created the reader.
        fAscFiles->SetCheckBoxMatchCRSChecked(aTransformed);
    }
    // Counted before the cut starts, so that a cut that ends at once already finds its sheet among
    // the pending ones.
    fAscFiles->IncFiles();
    if (!fStartCut)
        return;
    // The tasks keep the state alive until they end.
    const std::shared_ptr<TNmtSheetQueue> self = shared_from_this();
    fStartCut(aSheetFile, [self](const QString &aResult) { self->CutDone(aResult); },
              [self](const QString &aResult) { self->CutCancelled(aResult); });
}

// Called when the downloads are over. With one of three sheets still being cut the reader stays,
// and the end of that cut releases it; with none pending it is released here.
void TNmtSheetQueue::OnEnd()
{
    fDownloadedAllFiles = true;
    if (fAscFiles && fAscFiles->PendingFilesCount() <= 0)
        fAscFiles.reset();
}

// Runs when a cut has ended. Once the reader has been released, a late result is ignored.
void TNmtSheetQueue::CutDone(const QString &aResult)
{
    if (!fAscFiles)
        return;
    if (fAscFiles->UserBreak())
        fUserBreak = true;
    // Only a result file that exists is processed, and none after a break; otherwise the sheet is
    // taken off the reader's list, so that the queue does not wait for it.
    if (!aResult.isEmpty() && QFile::exists(aResult) && !fUserBreak) {
        fAscFiles->ProcessFile(aResult);
        // Asked again because the user may break off while the file is being processed.
        if (fAscFiles->UserBreak())
            fUserBreak = true;
    } else {
        fAscFiles->RemoveFile(aResult);
    }
    // Before the downloads end, no pending files may just mean that the next sheet has not
    // arrived, so both conditions are needed here.
    if (fAscFiles->PendingFilesCount() <= 0 && fDownloadedAllFiles)
        fAscFiles.reset();
}

// A cancelled cut has nothing to process, so its file is only taken off the reader's list.
void TNmtSheetQueue::CutCancelled(const QString &aResult)
{
    if (!fAscFiles)
        return;
    fAscFiles->RemoveFile(aResult);
    if (fAscFiles->PendingFilesCount() <= 0)
        fAscFiles.reset();
}
