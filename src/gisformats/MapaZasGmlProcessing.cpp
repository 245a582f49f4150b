// The base-map processor: indexes, taking the cartographic objects out, object preparation,
// relations and the special rule conditions; see MapaZasGmlProcessing.h.
#include "MapaZasGmlProcessing.h"
#include "MapaZasGmlProcessing_p.h"

#include "BaseMapLabels.h"
#include "CadModelImpl.h"
#include "CadModelImplCurves.h"
#include "CadModelImplEntity.h"
#include "CadModelToolsEx.h"
#include "CadTypesTools.h"
#include "GmlAttributeHelpers.h"
#include "InvariantNumbers.h"
#include "KeyValueString.h"

#include <optional>
#include <utility>

namespace {

// Handles with more "_" than this are indexed by their first parts only.
constexpr int kMapaZasMaxIndexedUnderscores = 32;

/// Empties the located item of aKey and turns it into the bare marker "$geom".
void MapaZasMarkGeometry(QString &aText, const QString &aKey)
{
    // The placeholder makes the rewritten item easy to locate: KvSetValue first swaps the whole
    // geometry value for it, then the short text key=placeholder is searched and replaced by
    // "$geom", so the key goes together with the value.
    static const QString placeholder = QStringLiteral("\x01\x02");
    KvSetValue(aText, aKey, placeholder);
    const qsizetype at = aText.indexOf(aKey + QLatin1Char('=') + placeholder);
    if (at >= 0)
        aText.replace(at, aKey.size() + 1 + placeholder.size(), QStringLiteral("$geom"));
}

QString MapaZasPointText(double aFirst, double aSecond)
{
    return InvariantFloatToStr(aFirst) + QLatin1Char(' ') + InvariantFloatToStr(aSecond);
}

bool MapaZasIsPolyKind(int aKind)
{
    return aKind == cmePolyline || aKind == cmePolyarc;
}

/// A closed polyline drawn clockwise turns counter-clockwise (the model's signed area is
/// positive for clockwise order).
void MapaZasOrientCounterClockwise(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    // Null entities and polyarcs are left alone, and an open polyline is too, since its direction
    // may carry meaning and it encloses nothing.
    if (!aEntity || aEntity->Get_EntityType() != cmePolyline)
        return;
    const auto line = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aEntity);
    if (line && line->Get_Closed() && line->Area() > 0)
        line->Reverse();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Indexes
// ---------------------------------------------------------------------------------------------

void TMapaZasHandleIndex::Build(const std::shared_ptr<ICadModelEntitiesCollection> &aEntities)
{
    // The four containers are emptied together because they depend on each other: both hashes
    // store positions in fEntities, and the keys of fByInnerId view texts owned by the other two.
    // A null collection leaves an empty index, whose lookups return null.
    fEntities.clear();
    fByHandle.clear();
    fByInnerId.clear();
    fRepeatedHandles.clear();
    if (!aEntities)
        return;
    const int count = aEntities->Get_Count();
    fEntities.reserve(size_t(count));
    fByHandle.reserve(count);
    fByInnerId.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelEntity> entity = aEntities->Item(i);
        if (!entity)
            continue;
        // The symbol goes in before its attributes, so it wins when both could answer the same id.
        Add(entity);
        if (entity->Get_EntityType() != cmeSymbol)
            continue;
        std::shared_ptr<ICadModelTextEntities> attributes;
        if (CmSymbolEntity *modelSymbol = mapazas::ModelSymbol(*entity)) {
            // HasAttributes is asked first, so the attribute list of a symbol that has none is not
            // requested. Both branches leave attributes set or move on to the next entity, which
            // lets the loop below use it without a null check.
            if (!modelSymbol->HasAttributes())
                continue;
            attributes = modelSymbol->GetAttributes();
        } else {
            const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity);
            if (!symbol || !symbol->HasAttributes())
                continue;
            attributes = symbol->GetAttributes();
        }
        for (int a = 0; a < attributes->Get_Count(); ++a)
            if (const auto attribute = attributes->Item(a))
                Add(attribute);
    }
}

void TMapaZasHandleIndex::Add(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    // The handle is read once, at this moment; a later Set_Handle on the entity is not seen until
    // Build runs again. Entities without a handle get no position and cannot be found.
    QString text = aEntity->Get_Handle();
    if (text.isEmpty())
        return;
    // Positions grow in the order of adding, so a lower position means an earlier entity. Both
    // hashes store this number instead of a pointer.
    const int position = int(fEntities.size());
    fEntities.push_back(aEntity);
    // The text stays where it is while the index keeps it (in a key, else in the list of
    // repeated handles): the parts' keys view it.
    QStringView handle;
    // The first entity with a handle keeps the entry in fByHandle. The view taken here points to
    // the string's character data, which stays in place when the hash or the vector grows and
    // moves its QString objects.
    if (const auto known = fByHandle.constFind(text); known == fByHandle.cend()) {
        handle = fByHandle.insert(text, position).key();
    } else {
        fRepeatedHandles.push_back(std::move(text));
        handle = fRepeatedHandles.back();
    }
    // Every text between two "_" of the handle: what a search for "_" + id + "_" can find.
    qsizetype marks[kMapaZasMaxIndexedUnderscores];
    // Marks are collected up to the limit, which bounds the pairs below: 32 marks give at most 32
    // * 31 / 2 = 496 parts for one handle.
    int markCount = 0;
    for (qsizetype i = 0; i < handle.size() && markCount < kMapaZasMaxIndexedUnderscores; ++i)
        if (handle.at(i) == QLatin1Char('_'))
            marks[markCount++] = i;
    // Every pair of marks is taken, not just neighbours, because an id may itself contain "_". For
    // "A_1_2_B" the marks are 1, 3 and 5 and the parts are "1", "1_2" and "2"; "A" and "B" are not
    // enclosed by marks and are left out.
    for (int a = 0; a < markCount; ++a)
        for (int b = a + 1; b < markCount; ++b) {
            // The length excludes both marks. Two adjacent marks give an empty part, which matches
            // a search for "__".
            const QStringView inner = handle.mid(marks[a] + 1, marks[b] - marks[a] - 1);
            // An existing entry is kept, so the earliest entity holding a part stays the answer.
            if (!fByInnerId.contains(inner))
                fByInnerId.insert(inner, position);
        }
}

std::shared_ptr<ICadModelEntity> TMapaZasHandleIndex::FindByInnerId(const QString &aId) const
{
    // The view over aId lives just for the lookup, which compares characters, so the text is not
    // copied.
    const auto it = fByInnerId.constFind(QStringView(aId));
    return it == fByInnerId.cend() ? nullptr : fEntities[size_t(*it)];
}

std::shared_ptr<ICadModelEntity> TMapaZasHandleIndex::FindByHandle(const QString &aHandle) const
{
    // Add stores no empty handle, so an empty one is answered without a lookup.
    if (aHandle.isEmpty())
        return nullptr;
    const auto it = fByHandle.constFind(aHandle);
    return it == fByHandle.cend() ? nullptr : fEntities[size_t(*it)];
}

std::shared_ptr<ICadModelEntity> TMapaZasHeightPointIndex::OwnerOf(const std::shared_ptr<ICadModelEntity> &aPoint,
                                                                   const std::shared_ptr<ICadModelEntities> &aEntities)
{
    if (!aPoint)
        return nullptr;
    // The index is built from the collection given on the first call and reused as it is:
    // aEntities of later calls is not looked at, and changes to the objects afterwards are not
    // seen. Use one index object per collection and pass.
    if (!fBuilt) {
        fBuilt = true;
        const QString qualified = QStringLiteral("ges:") + HeightPointAttrName;
        const int count = aEntities ? aEntities->Get_Count() : 0;
        for (int i = 0; i < count; ++i) {
            const std::shared_ptr<ICadModelEntity> entity = aEntities->Item(i);
            if (!entity)
                continue;
            const QString xdata = entity->Get_XDataString();
            QString handles;
            // The bare key is tried first and the one with the "ges:" prefix only when it is
            // missing.
            if (!KvTryGetValue(xdata, HeightPointAttrName, handles) && !KvTryGetValue(xdata, qualified, handles))
                continue;
            // The value is a list such as "h1|h2", and each handle gets its own entry. When two
            // objects list the same point, the earlier one in the collection remains its owner.
            for (const QString &handle : handles.split(QLatin1Char('|')))
                if (!fOwners.contains(handle))
                    fOwners.insert(handle, entity);
        }
    }
    const QString handle = aPoint->Get_Handle();
    // A list such as "h1|" yields an empty item, which is stored under an empty key. Stopping here
    // keeps a point without a handle from being given that owner.
    if (handle.isEmpty())
        return nullptr;
    return fOwners.value(handle);
}

// ---------------------------------------------------------------------------------------------
// The processor
// ---------------------------------------------------------------------------------------------

TMapaZasCadModelProcessor::TMapaZasCadModelProcessor(const std::shared_ptr<ICadModelEntities> &aEntities)
    : fEntities(aEntities), kartoEntities(std::make_shared<CmEntities>())
{
}

QString TMapaZasCadModelProcessor::ObiektKartoNameFromGmlType(int aGmlType)
{
    // Type 11 is tested before the model version, so its element name is the same for every
    // version.
    if (aGmlType == 11)
        return QStringLiteral("AP_PTO");
    if (BaseMapModelVersion == 3)
        return QStringLiteral("PrezentacjaGraficzna");
    return QStringLiteral("KR_ObiektKarto");
}

bool TMapaZasCadModelProcessor::TryCheckCSfromGmlType(int aGmlType, bool &GM_GeoCS)
{
    // The return value tells whether the producer decides the order. For other types the caller's
    // GM_GeoCS keeps its value.
    switch (aGmlType) {
    case 11:
    case 21:
        GM_GeoCS = false;
        return true;
    case 22:
        GM_GeoCS = true;
        return true;
    default:
        return false;
    }
}

void TMapaZasCadModelProcessor::UpdateAngles()
{
    // Type 4 uses fixed bases and ignores RotationAngleBase. Call this after GmlType and
    // RotationAngleBase are set, as later changes to them do not reach the two bases by
    // themselves.
    if (GmlType == 4) {
        txtAngleBase = 90;
        smbAngleBase = 0;
    } else {
        txtAngleBase = RotationAngleBase;
        smbAngleBase = RotationAngleBase;
    }
}

void TMapaZasCadModelProcessor::PreProcess(const QString &aObiektKartoName)
{
    // The new list is made before the early return, so for types 21, 22 and 100 it ends up empty
    // and fEntities stays untouched.
    kartoEntities = std::make_shared<CmEntities>();
    if (GmlType == 21 || GmlType == 22 || GmlType == 100)
        return;
    const QString needle = QStringLiteral("GOn=") + aObiektKartoName;
    const QString removedLayer = QStringLiteral("X");
    if (GmlType == 11) {
        // Nothing is prepared for this producer: only the cartographic objects are taken out.
        const int count = fEntities->Get_Count();
        for (int i = 0; i < count; ++i) {
            const std::shared_ptr<ICadModelEntity> entity = fEntities->Item(i);
            if (entity && entity->Get_XDataString().contains(needle)) {
                kartoEntities->AddObj(entity, false);
                // Layer "X" is the removal mark: the entity stays in its place during the walk and
                // is dropped in the pass at the end, while kartoEntities holds on to it.
                entity->Set_LayerName(removedLayer);
            }
        }
    } else {
        // Preparing an object looks at no other: each is taken out just before it is prepared,
        // with the attribute string read once for both.
        PrepareEntitiesTaking(&needle);
    }
    // The count is taken after either branch has finished filling the list.
    Report.KartoObjects = kartoEntities->Get_Count();

    // Dropped in one pass: deleting one by one from a list of hundreds of thousands would move
    // the rest of the list each time.
    std::vector<std::shared_ptr<ICadModelEntity>> kept;
    const int total = fEntities->Get_Count();
    kept.reserve(size_t(total));
    for (int i = 0; i < total; ++i) {
        const std::shared_ptr<ICadModelEntity> entity = fEntities->Item(i);
        // Layer "X" covers both the cartographic objects and the objects that the preparation
        // rejected for lack of a geometry. Null entries are not dropped; they are carried over
        // like the rest.
        const bool drop = entity
                          && (entity->Get_LayerName() == removedLayer
                              || (!AllowUnknownEntities && entity->Get_EntityType() == cmeNone));
        if (!drop)
            kept.push_back(entity);
    }
    // Equal sizes mean that nothing was dropped, so the collection need not be rebuilt.
    if (int(kept.size()) == total)
        return;
    // The pointers in kept hold the entities while the collection is empty, and adding them in
    // turn preserves their order.
    fEntities->Clear();
    for (const auto &entity : kept)
        fEntities->AddObjDirect(entity);
}

void TMapaZasCadModelProcessor::ReplaceByFirstMember(int index, std::shared_ptr<ICadModelEntity> &entity,
                                                     const std::shared_ptr<ICadModelComplexEntity> &complex)
{
    // The complex must have at least one member. Its attribute string is not copied here: the
    // caller writes the prepared string to entity at the end of its step, and entity is the member
    // by then.
    const std::shared_ptr<ICadModelEntity> first = complex->Get_Members()->Item(0);
    first->Set_LayerName(complex->Get_LayerName());
    first->Set_Handle(complex->Get_Handle());
    // The local pointer keeps the member alive while the complex gives up its place. The owner is
    // set afterwards, so that the member belongs to the collection and no longer to the complex.
    fEntities->Replace(index, first);
    first->Set_Owner(fEntities);
    entity = first;
}

void TMapaZasCadModelProcessor::PrepareEntities()
{
    PrepareEntitiesTaking(nullptr);
}

void TMapaZasCadModelProcessor::PrepareEntitiesTaking(const QString *aKartoNeedle)
{
    if (GmlType == 11)
        return;
    const QString removedLayer = QStringLiteral("X");
    const bool edition2021 = BaseMapModelVersion == 3;
    const QString addressLayer = LayerPrefix + QStringLiteral("EGB_AdresNieruchomosci");
    // The count can be read once because the walk replaces entities at their own index and neither
    // adds nor removes any.
    const int count = fEntities->Get_Count();
    // The matcher prepares the search text once for the whole walk instead of once per object. It
    // stays empty when PrepareEntities calls without a needle.
    const std::optional<QStringMatcher> kartoNeedle =
        aKartoNeedle ? std::optional<QStringMatcher>(std::in_place, *aKartoNeedle) : std::nullopt;
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<ICadModelEntity> entity = fEntities->Item(i);
        if (!entity)
            continue;
        // All steps below work on this copy. It reaches the entity at the end of the step, so an
        // object left early by continue keeps its original attribute string.
        QString s = entity->Get_XDataString();
        // There is no continue here: an object that is taken out still goes through the
        // preparation below.
        if (kartoNeedle && kartoNeedle->indexIn(s) >= 0) {
            kartoEntities->AddObj(entity, false);
            entity->Set_LayerName(removedLayer);
        }
        if (s.isEmpty())
            continue;

        // Where the geometry property was.
        QString value, key;
        // hasGeometry tells that the key exists, even with an empty value. The empty case is
        // handled in the other branch, where "georeferencja" may stand in for it.
        const bool hasGeometry = KvTryGetQualifiedValue(s, QStringLiteral("geometria"), value, key);
        if (hasGeometry && !value.isEmpty()) {
            const bool gmlClass = KvGetValue(value, QStringLiteral("class")).startsWith(QLatin1String("gml:"));
            MapaZasMarkGeometry(s, key);
            if (gmlClass)
                s.prepend(QStringLiteral("GPt=1;"));
        } else {
            QString reference, referenceKey;
            if (KvTryGetQualifiedValue(s, QStringLiteral("georeferencja"), reference, referenceKey)
                && !reference.isEmpty()) {
                // The empty geometry item goes away first, so that the string ends up with one
                // marker, at the place of the reference.
                if (hasGeometry)
                    KvDeleteKey(s, key);
                MapaZasMarkGeometry(s, referenceKey);
                s.prepend(QStringLiteral("GPt=1;"));
            } else {
                // This must come before the layer is changed to "X" below, because the address
                // objects are recognised by their layer.
                if (edition2021 && entity->Get_LayerName() == addressLayer) {
                    QString number;
                    if (KvTryGetValue(s, QStringLiteral("egb:numerPorzadkowy"), number))
                        if (!EGBAdresList.contains(entity->Get_Handle())) // the first number wins
                        EGBAdresList.insert(entity->Get_Handle(), number);
                }
                // The mark takes effect in PreProcess, which drops layer "X". After a plain
                // PrepareEntities call the object stays in the collection on that layer.
                if (!AllowUnknownEntities)
                    entity->Set_LayerName(QStringLiteral("X"));
                continue;
            }
        }

        // The versioned prefixes are shortened before the keys are asked for, so
        // "ot2021:poczatekGorySkarpy" is found below as "ot:poczatekGorySkarpy".
        if (GmlType == 2) {
            s.replace(QLatin1String("ges2021"), QLatin1String("ges"));
            s.replace(QLatin1String("ot2021"), QLatin1String("ot"));
        }

        // Compound geometries.
        if (entity->Get_EntityType() == cmeComplex) {
            const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(entity);
            // A failed cast gives no members and n = 0, which keeps all three branches below from
            // touching complex.
            const std::shared_ptr<ICadModelEntities> members = complex ? complex->Get_Members() : nullptr;
            const int n = members ? members->Get_Count() : 0;
            QString directional, directionalKey, slopeStart, slopeSub;
            if (n == 2 && MapaZasIsPolyKind(members->Item(1)->Get_EntityType())
                && KvTryGetQualifiedValue(s, QStringLiteral("poliliniaKierunkowa"), directional, directionalKey)) {
                // The second member is the direction line. Its points move into the attribute as
                // "$xyz[...]" and the first member becomes the object itself. With fewer than two
                // vertices the attribute is set to an empty text.
                const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(members->Item(1));
                QString text;
                if (line && line->Get_VertexCount() >= 2)
                    text = QStringLiteral("$xyz[") + TPointListTools::ToXYZSpaceSeparatedText(line->Get_Coordinates())
                           + QLatin1Char(']');
                KvSetValue(s, directionalKey, text);
                ReplaceByFirstMember(i, entity, complex);
            } else if (n == 3 && edition2021 && members->Item(1)->Get_EntityType() == cmeSymbol
                       && members->Item(2)->Get_EntityType() == cmeSymbol
                       && KvTryGetValueSub(s, QStringLiteral("ot:poczatekGorySkarpy"), slopeStart, slopeSub)) {
                TCadPoint3D p1 = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(members->Item(1))
                                     ->Get_InsertionPoint();
                TCadPoint3D p2 = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(members->Item(2))
                                     ->Get_InsertionPoint();
                // With GM_GeoCS clear the coordinates are exchanged before writing: a point with X
                // = 5 and Y = 7 is written as "7 5", and as "5 7" when it is set.
                if (!GM_GeoCS) {
                    std::swap(p1.X, p1.Y);
                    std::swap(p2.X, p2.Y);
                }
                // slopeSub comes from the lookup of the start point and is used for both writes,
                // so the end point lands beside the start point.
                KvSetValueSub(s, QStringLiteral("ot:poczatekGorySkarpy"), slopeSub, MapaZasPointText(p1.X, p1.Y),
                              QLatin1Char(';'));
                KvSetValueSub(s, QStringLiteral("ot:koniecGorySkarpy"), slopeSub, MapaZasPointText(p2.X, p2.Y),
                              QLatin1Char(';'));
                ReplaceByFirstMember(i, entity, complex);
            } else if (edition2021 && n > 0) {
                std::shared_ptr<ICadModelEntity> joined;
                ConvertComplexToPolyline(entity, true, joined, 0.0001);
                // Only a polyline or a polyarc may replace the complex. With any other result the
                // complex stays, and its members are oriented one by one further down.
                if (joined && MapaZasIsPolyKind(joined->Get_EntityType())) {
                    joined->CopyPropertiesFromEntity(entity);
                    joined->Set_Handle(entity->Get_Handle());
                    fEntities->Replace(i, joined);
                    joined->Set_Owner(fEntities);
                    entity = joined;
                }
            }
        }

        // Material identifier: its four parts joined by dots.
        // Keys most objects lack are looked for only where their name occurs at all.
        QString material, materialKey;
        static const mapazas::TNeedle materialNeedle(u"idMaterialu");
        if (materialNeedle.In(s)
            && KvTryGetQualifiedValue(s, QStringLiteral("idMaterialu"), material, materialKey) && !material.isEmpty()) {
            // For example,
            // "(bt:BT_IdMaterialu=(bt:pierwszyCzlon=P;bt:drugiCzlon=12;bt:trzeciCzlon=34;bt:czwartyCzlon=5))"
            // loses its semicolons, the opening and the closing brackets, and the three inner
            // names turn into dots, which leaves "P.12.34.5".
            material.remove(QLatin1Char(';'));
            material.remove(QStringLiteral("(bt:BT_IdMaterialu=(bt:pierwszyCzlon="));
            material.replace(QStringLiteral("bt:drugiCzlon="), QStringLiteral("."));
            material.replace(QStringLiteral("bt:trzeciCzlon="), QStringLiteral("."));
            material.replace(QStringLiteral("bt:czwartyCzlon="), QStringLiteral("."));
            material.remove(QStringLiteral("))"));
            KvSetValue(s, materialKey, material);
        }

        // Outlines counter-clockwise; slope lines keep the direction they were drawn in.
        const int kind = entity->Get_EntityType();
        static const mapazas::TNeedle earthworkSlopeNeedle(u"rodzajBudZiemn=skarpa");
        static const mapazas::TNeedle slopeKindNeedle(u"rodzajSkarpy=");
        if ((kind == cmePolyline || kind == cmeComplex) && !earthworkSlopeNeedle.In(s) && !slopeKindNeedle.In(s)) {
            if (kind == cmePolyline) {
                MapaZasOrientCounterClockwise(entity);
            } else if (const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(entity)) {
                const auto members = complex->Get_Members();
                // Each member is turned on its own. A complex inside a complex is not entered,
                // since the helper accepts polylines only.
                for (int m = 0; m < members->Get_Count(); ++m)
                    MapaZasOrientCounterClockwise(members->Item(m));
            }
        }

        // National identifiers become handles.
        QString identifier, identifierKey;
        static const mapazas::TNeedle identifierNeedle(u"gml:identifier");
        // The item leaves the attribute string for every model version, but only version 2 goes on
        // to use its value for a handle.
        if (identifierNeedle.In(s)
            && KvTryGetQualifiedValue(s, QStringLiteral("gml:identifier"), identifier, identifierKey))
            KvDeleteKey(s, identifierKey);
        if (BaseMapModelVersion == 2) {
            if (!IsOldFile && !identifier.isEmpty()) {
                // The narrower prefix is tested first, because such identifiers also begin with
                // "urn:". For them the handle is rebuilt from the present one, and kept when no
                // urn results; other "urn:" identifiers are taken over literally.
                if (identifier.startsWith(QLatin1String("urn:pzgik:id:"))) {
                    QString urn;
                    HandleToUrnId(entity->Get_Handle(), urn);
                    if (!urn.isEmpty())
                        entity->Set_Handle(urn);
                } else if (identifier.startsWith(QLatin1String("urn:"))) {
                    entity->Set_Handle(identifier);
                }
            } else if (IsOldFile && identifier.isEmpty()) {
                // An old file without an identifier gets a handle built from the prepared
                // attributes, and keeps the one it has when they give none.
                QString id;
                BuildObjectId(s, id);
                if (!id.isEmpty())
                    entity->Set_Handle(id);
            }
        }
        // This single write also hands the attributes to a member or joined line that took the
        // place of a complex.
        entity->Set_XDataString(s);
    }
    // References are resolved after the whole walk, because an object may name one that comes
    // later, and the index must hold the entities that replaced the compound ones.
    UpdateRelations(fEntities, GmlType);
}

void TMapaZasCadModelProcessor::UpdateRelations(const std::shared_ptr<ICadModelEntities> &entities, int aGmlType)
{
    if (aGmlType != 2 || BaseMapModelVersion != 3 || !entities)
        return;
    static const QString marker = QStringLiteral("urn:pzgik:id:PL.PZGiK.");
    // The index stays valid during the loop, which changes attribute strings but no handles and no
    // places in the collection.
    TMapaZasHandleIndex index;
    index.Build(entities);
    const int count = entities->Get_Count();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelEntity> entity = entities->Item(i);
        if (!entity)
            continue;
        QString s = entity->Get_XDataString();
        bool changed = false;
        qsizetype from = 0;
        for (qsizetype p = s.indexOf(marker, from); p >= 0; p = s.indexOf(marker, from)) {
            // The offset 15 skips "urn:pzgik:id:PL" and with it the three colons of the prefix, so
            // the colon found is the one before the local id. In "urn:pzgik:id:PL.PZGiK.1.X:ab;"
            // it stands at 25, the end is 28 and the local id is "ab", which finds a handle
            // containing "_ab_".
            const qsizetype separator = s.indexOf(QLatin1Char(':'), p + 15);
            if (separator < 0)
                break;
            qsizetype end = separator + 1;
            // A reference ends at the next item, value list entry or group end.
            while (end < s.size() && s.at(end) != QLatin1Char(';') && s.at(end) != QLatin1Char('"')
                   && s.at(end) != QLatin1Char('|') && s.at(end) != QLatin1Char(')'))
                ++end;
            // The search moves on before the lookup, so a reference without a target keeps its
            // text and the loop still advances.
            from = separator + 1;
            const QString localId = s.mid(separator + 1, end - separator - 1);
            const std::shared_ptr<ICadModelEntity> target = index.FindByInnerId(localId);
            if (!target || target->Get_EntityType() == cmeNone)
                continue;
            const QString handle = target->Get_Handle();
            // The whole reference, from the marker to its end, gives way to the handle. The search
            // continues behind the inserted text; a handle that itself begins with the marker
            // would otherwise be found again without end.
            s.replace(p, end - p, handle);
            from = p + handle.size();
            changed = true;
        }
        // Objects without a resolved reference are not written back.
        if (changed)
            entity->Set_XDataString(s);
    }
}

// ---------------------------------------------------------------------------------------------
// Special rule conditions
// ---------------------------------------------------------------------------------------------

bool TMapaZasCadModelProcessor::GM_ExamineSpecialAttr(TCadModelRulesProcessor &RulesProcessor,
                                                      const std::shared_ptr<ICadModelEntity> &Entity,
                                                      const TGM_rule &rule,
                                                      const std::shared_ptr<ICadModelEntities> &entities,
                                                      const TGmRuleList &Rules, TMapaZasHeightPointIndex *aOwners)
{
    if (!Entity)
        return false;
    const QString &element = rule.XML_ElementName;
    if (element == QLatin1String("bdz:BDZ_PunktOOkreslonejWysokosci")) {
        const QString symbol = KvGetValue(rule.EntityProps, QStringLiteral("SN"));
        if (symbol == QLatin1String("rtpw01") || symbol == QLatin1String("rtpw02")
            || symbol.contains(QLatin1String("wsp")) || symbol.contains(QLatin1String("wsu"))) {
            // Only the presence of the item counts, not its value: for these symbols an object
            // that has "bdz:rzednaDolu" is refused the rule.
            bool found = false;
            QString bottom;
            KvFind(Entity->Get_XDataString(), QStringLiteral("bdz:rzednaDolu"), found, bottom);
            return !found;
        }
        return true;
    }
    if (element == HeightPointElementName) {
        std::shared_ptr<ICadModelEntity> owner;
        // With the index the owners are gathered once for all points; without it each point starts
        // its own search.
        if (aOwners)
            owner = aOwners->OwnerOf(Entity, entities);
        else
            FindObjectOfHeightPoint(Entity, entities, owner);
        QString letter;
        if (owner)
            GetNetworkLetter(owner->Get_XDataString(), QString(), owner->Get_LayerName(), letter);
        // The substitute letter serves both a point that no object lists and an owner whose data
        // gives no letter.
        if (letter.isEmpty())
            letter = UnknownNetworkLetter;
        int index = -1;
        // The rule for the network letter is applied here, in place of the one being asked about.
        // The answer is therefore false in each case, also when no height rule is found, so that
        // the caller does not apply its own rule on top.
        if (const PGM_rule heightRule = FindHeightPointRule(Rules, letter, false, index))
            RulesProcessor.ApplyRuleDataAndPropsToEntity(*heightRule, index, Entity);
        return false;
    }
    const QString style = KvGetValue(rule.EntityProps, QStringLiteral("LS"));
    static const QStringList doubleLineStyles = {QStringLiteral("SUP"), QStringLiteral("SUPP"),
                                                 QStringLiteral("#1SUP"), QStringLiteral("#1SUPP")};
    if (doubleLineStyles.contains(style, Qt::CaseInsensitive)) {
        const QString xdata = Entity->Get_XDataString();
        // The default of -1 lies below the limit, so a missing size cannot qualify an object by
        // itself.
        const int diameter = mapazas::StrToIntDef(KvGetValue(xdata, QStringLiteral("ges:srednica")), -1);
        const int width = mapazas::StrToIntDef(KvGetValue(xdata, QStringLiteral("ges:wymiarPoziomy")), -1);
        // One size above 750 is enough for these line styles: a diameter of 800 without a width
        // passes, while a diameter of 750 without a width is refused.
        if (diameter <= 750 && width <= 750)
            return false;
    }
    return true;
}
