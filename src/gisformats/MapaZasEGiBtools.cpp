// Cadastral data tools; see MapaZasEGiBtools.h.
#include "MapaZasEGiBtools.h"

#include "CadModelImpl.h"
#include "CadModelToolsEx.h"
#include "CadTypesTools.h"
#include "DebugLog.h"
#include "GmlAttributeHelpers.h"
#include "InvariantNumbers.h"
#include "KeyValueString.h"

namespace {

const QString kEgibCrLf = QStringLiteral("\r\n");
const QString kEgibOwnership = QStringLiteral("EGB_UdzialWeWlasnosci");
const QString kEgibPerson = QStringLiteral("EGB_OsobaFizyczna");

QString EgibAttr(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    return aEntity ? aEntity->Get_XDataString() : QString();
}

/// Calls aVisit for every entity in the collection's enumeration order until it returns false.
template <typename TVisit>
void EgibForEach(const std::shared_ptr<ICadModelEntities> &aEntities, TVisit aVisit)
{
    if (!aEntities)
        return;
    const std::shared_ptr<ICadModelEntitiesEnumerator> e = aEntities->GetEnumerator();
    while (e && e->MoveNext()) {
        const std::shared_ptr<ICadModelEntity> entity = e->GetCurrent();
        if (entity && !aVisit(entity))
            return;
    }
}

/// The referenced entity's attribute string, empty when the reference leads nowhere.
QString EgibReferencedAttr(const std::shared_ptr<ICadModelEntities> &aEntities, const QString &aAttr,
                           const QString &aKey, const QString &aType, bool *aFound = nullptr)
{
    std::shared_ptr<ICadModelEntity> entity;
    const bool found = FindReferencedEntity(aEntities, aAttr, aKey, entity, aType);
    if (aFound)
        *aFound = found;
    return found ? EgibAttr(entity) : QString();
}

/// The number part shared by both address forms: " number", then "/flat" when there is a number.
void EgibAppendNumbers(const QString &aAttr, QString &aText)
{
    QString number;
    if (!KvTryGetValue(aAttr, QStringLiteral("egb:numerPorzadkowy"), number))
        return;
    aText += QLatin1Char(' ') + number;
    QString flat;
    if (KvTryGetValue(aAttr, QStringLiteral("egb:numerLokalu"), flat))
        aText += QLatin1Char('/') + flat;
}

/// The right of a share: its code looked up (letter case ignored) in the dictionary of the right
/// key; the code itself without a dictionary, empty for a code the dictionary lacks.
QString EgibShareRight(const Dictionary *aDictionary, const QString &aCode)
{
    if (!aDictionary)
        return aCode;
    for (qsizetype i = 0; i < aDictionary->Values.size(); ++i)
        if (aDictionary->Values[i].compare(aCode, Qt::CaseInsensitive) == 0)
            return i < aDictionary->Descriptions.size() ? aDictionary->Descriptions[i] : QString();
    return QString();
}

TCadPoint3D EgibParcelCentre(const std::shared_ptr<ICadModelEntity> &aParcel)
{
    TCadPoint3D centre;
    if (const auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aParcel)) {
        const std::shared_ptr<IPointList> vertices = polyline->Get_Coordinates();
        if (vertices && vertices->Count() > 0) {
            TPointListTools::CenterOfMass(vertices, centre.X, centre.Y, centre.Z);
            return centre;
        }
    }
    // A parcel of another kind stands at the middle of its box.
    TCadPoint3D minPoint, maxPoint;
    if (aParcel->GetBoundingBox(minPoint, maxPoint))
        centre = TCadPoint3D{(minPoint.X + maxPoint.X) / 2, (minPoint.Y + maxPoint.Y) / 2, (minPoint.Z + maxPoint.Z) / 2};
    return centre;
}

} // namespace

bool FindReferencedEntities(const std::shared_ptr<ICadModelEntities> &entities, const QString &attrText,
                            const QString &refKey, const std::shared_ptr<ICadModelEntities> &found,
                            const QString &typeName)
{
    if (!entities || !found)
        return false;
    QString value;
    QString xmlAttributes;
    bool located = false;
    KvLocate(attrText, refKey, QLatin1Char(';'), true, value, xmlAttributes, located);
    if (!located && !refKey.contains(QLatin1Char(':'))) {
        const QString prefix = KvFindKeyPrefix(attrText, refKey);
        if (!prefix.isEmpty())
            KvLocate(attrText, prefix + QLatin1Char(':') + refKey, QLatin1Char(';'), true, value, xmlAttributes,
                     located);
    }

    bool added = false;
    QStringList ids;
    if (!value.isEmpty()) {
        for (const QString &item : value.split(QLatin1Char('|'))) {
            if (IsIntegerStr(item)) {
                const auto entity = std::dynamic_pointer_cast<ICadModelEntity>(entities->HandleToObject(item));
                if (entity) {
                    found->AddObj(entity, false);
                    added = true;
                }
                continue;
            }
            QString guid;
            ExtractGuidBetweenUnderscores(item, guid);
            ids.append(guid);
        }
    } else if (located) {
        QString href;
        QString unused;
        bool hasHref = false;
        KvLocate(xmlAttributes, QStringLiteral("xlink:href"), QLatin1Char(' '), true, href, unused, hasHref);
        if (hasHref) {
            QString guid;
            ExtractGuidBetweenUnderscores(href, guid);
            ids.append(guid);
        }
    }

    for (const QString &id : ids) {
        if (id.isEmpty())
            continue;
        EgibForEach(entities, [&](const std::shared_ptr<ICadModelEntity> &entity) {
            if (!typeName.isEmpty() && entity->Get_LayerName() != typeName)
                return true;
            if (!KvGetValue(entity->Get_XDataString(), QStringLiteral("egb:idIIP")).contains(id))
                return true;
            found->AddObj(entity, false);
            added = true;
            return false;
        });
    }
    return added;
}

bool FindReferencedEntity(const std::shared_ptr<ICadModelEntities> &entities, const QString &attrText,
                          const QString &refKey, std::shared_ptr<ICadModelEntity> &entity, const QString &typeName)
{
    entity.reset();
    const auto found = std::make_shared<CmEntities>();
    if (!FindReferencedEntities(entities, attrText, refKey, found, typeName) || found->Get_Count() == 0)
        return false;
    entity = found->Item(0);
    return entity != nullptr;
}

void GetSubjectAddressText(const std::shared_ptr<ICadModelEntity> &address, QString &text)
{
    const QString attr = EgibAttr(address);
    const QString town = KvGetValue(attr, QStringLiteral("egb:miejscowosc"));
    if (!KvTryGetValue(attr, QStringLiteral("egb:ulica"), text))
        text = town;
    EgibAppendNumbers(attr, text);
    text += QLatin1Char(' ') + KvGetValue(attr, QStringLiteral("egb:kodPocztowy")) + QLatin1Char(' ') + town;
    QString country;
    if (KvTryGetValue(attr, QStringLiteral("egb:kraj"), country) && !country.isEmpty()
        && country.toUpper() != QLatin1String("POLSKA"))
        text += QStringLiteral(", ") + country;
}

void GetParcelAddressText(const std::shared_ptr<ICadModelEntity> &address, QString &text)
{
    const QString attr = EgibAttr(address);
    text = KvGetValue(attr, QStringLiteral("egb:nazwaUlicy"));
    EgibAppendNumbers(attr, text);
    text += QLatin1Char(' ') + KvGetValue(attr, QStringLiteral("egb:nazwaMiejscowosci"));
}

void GetPersonData(const std::shared_ptr<ICadModelEntities> &entities, const QString &personAttr, QString &name,
                   QString &address, QString &pesel, QString &parents)
{
    name = KvGetValue(personAttr, QStringLiteral("egb:pierwszeImie"));
    QString part;
    if (KvTryGetValue(personAttr, QStringLiteral("egb:drugieImie"), part))
        name += QLatin1Char(' ') + part;
    name += QLatin1Char(' ') + KvGetValue(personAttr, QStringLiteral("egb:pierwszyCzlonNazwiska"));
    if (KvTryGetValue(personAttr, QStringLiteral("egb:drugiCzlonNazwiska"), part))
        name += QLatin1Char('-') + part;
    parents = KvGetValue(personAttr, QStringLiteral("egb:imieOjca")) + QStringLiteral(", ")
              + KvGetValue(personAttr, QStringLiteral("egb:imieMatki"));
    pesel = KvGetValue(personAttr, QStringLiteral("egb:pesel"));

    address.clear();
    static const std::pair<const char *, const char *> kAddressRefs[] = {
        {"adresKorespondencyjnyOF", "EGB_AdresStalegoPobytu"},
        {"adresOsobyFizycznej", "EGB_AdresZameldowania"},
        {"adresPodmiotu", "EGB_AdresPodmiotu"},
    };
    for (const auto &[key, layer] : kAddressRefs) {
        std::shared_ptr<ICadModelEntity> entity;
        if (FindReferencedEntity(entities, personAttr, QLatin1String(key), entity, QLatin1String(layer))) {
            GetSubjectAddressText(entity, address);
            break;
        }
    }
}

void GetPersonDescription(const std::shared_ptr<ICadModelEntities> &entities,
                          const std::shared_ptr<ICadModelEntity> &person, QString &record, QString &display)
{
    QString name, address, pesel, parents;
    GetPersonData(entities, EgibAttr(person), name, address, pesel, parents);
    display = name + QStringLiteral(" (") + parents + QLatin1Char(')');
    if (!pesel.isEmpty())
        display += QStringLiteral(" PESEL: ") + pesel;
    if (!address.isEmpty())
        display += QStringLiteral(", ") + address;
    record = QStringLiteral("osobaFizyczna=") + name + QStringLiteral(";imionaRodzicow=") + parents
             + QStringLiteral(";PESEL=") + pesel + QStringLiteral(";adres=") + address;
}

void AppendShares(const std::shared_ptr<ICadModelEntities> &entities, const QString &jrgLocalId,
                  const QString &shareType, QStringList *list, QString &text)
{
    // A unit without a local id would match every share of the file.
    if (jrgLocalId.isEmpty())
        return;
    const bool ownership = shareType == kEgibOwnership;
    const QString rightKey = ownership ? QStringLiteral("rodzajPrawa") : QStringLiteral("rodzajWladania");
    const QString subjectOfShareKey =
        ownership ? QStringLiteral("egb:przedmiotUdzialuWlasnosci") : QStringLiteral("egb:przedmiotUdzialuWladania");
    const Dictionary *dictionary = FindDictionaryByAttribute(rightKey);

    // The walk goes on after every kind of holder: a share held by a marriage or an institution
    // is followed by the unit's further shares like any other.
    EgibForEach(entities, [&](const std::shared_ptr<ICadModelEntity> &share) {
        if (share->Get_LayerName() != shareType)
            return true;
        const QString attr = share->Get_XDataString();
        if (!KvGetValue(attr, subjectOfShareKey).contains(jrgLocalId))
            return true;

        const QString right = EgibShareRight(dictionary, KvGetValue(attr, QStringLiteral("egb:") + rightKey));
        const QString fraction = KvGetValue(attr, QStringLiteral("egb:licznikUlamkaOkreslajacegoWartoscUdzialu"))
                                 + QLatin1Char('/')
                                 + KvGetValue(attr, QStringLiteral("egb:mianownikUlamkaOkreslajacegoWartoscUdzialu"));
        text += kEgibCrLf + right + QStringLiteral(", udział ") + fraction + QLatin1Char(':');
        QString shareRecord = QStringLiteral("rodajPrawa=") + right + QStringLiteral(";udzial=") + fraction;

        const QString subject = KvGetValue(attr, QStringLiteral("egb:EGB_Podmiot"));
        QString record, display;
        std::shared_ptr<ICadModelEntity> holder;
        if (subject.startsWith(QLatin1String("(egb:osobaFizyczna"))) {
            if (FindReferencedEntity(entities, subject, QStringLiteral("osobaFizyczna"), holder, kEgibPerson)) {
                GetPersonDescription(entities, holder, record, display);
                text += QLatin1Char(' ') + display;
                if (list)
                    list->append(shareRecord + QLatin1Char(';') + record);
            }
        } else if (subject.startsWith(QLatin1String("(egb:malzenstwo"))) {
            text += QStringLiteral(" małżeństwo: ");
            shareRecord += QStringLiteral(" małż.");
            if (FindReferencedEntity(entities, subject, QStringLiteral("malzenstwo"), holder,
                                     QStringLiteral("EGB_Malzenstwo"))) {
                const QString marriage = EgibAttr(holder);
                std::shared_ptr<ICadModelEntity> spouse;
                if (FindReferencedEntity(entities, marriage, QStringLiteral("osobaFizyczna2"), spouse, kEgibPerson)) {
                    GetPersonDescription(entities, spouse, record, display);
                    text += QLatin1Char(' ') + display;
                    if (list)
                        list->append(shareRecord + QLatin1Char(';') + record);
                }
                if (FindReferencedEntity(entities, marriage, QStringLiteral("osobaFizyczna3"), spouse, kEgibPerson)) {
                    GetPersonDescription(entities, spouse, record, display);
                    text += QStringLiteral("; ") + display;
                    if (list)
                        list->append(shareRecord + QLatin1Char(';') + record);
                }
            }
        } else if (subject.startsWith(QLatin1String("(egb:podmiotGrupowy"))) {
            text += QStringLiteral(" podmiot grupowy: ");
        } else if (subject.startsWith(QLatin1String("(egb:instytucja1"))) {
            if (FindReferencedEntity(entities, subject, QStringLiteral("instytucja1"), holder,
                                     QStringLiteral("EGB_Instytucja"))) {
                const QString institution = EgibAttr(holder);
                const QString name = KvGetValue(institution, QStringLiteral("egb:nazwaPelna"));
                QString regon;
                const bool hasRegon = KvTryGetValue(institution, QStringLiteral("egb:regon"), regon);
                text += QLatin1Char(' ') + name;
                if (hasRegon)
                    text += QStringLiteral(", REGON: ") + regon;
                QString address;
                std::shared_ptr<ICadModelEntity> addressEntity;
                if (FindReferencedEntity(entities, institution, QStringLiteral("adresPodmiotu"), addressEntity,
                                         QStringLiteral("EGB_AdresPodmiotu"))
                    || FindReferencedEntity(entities, institution, QStringLiteral("adresInstytucji"), addressEntity,
                                            QStringLiteral("EGB_AdresZameldowania")))
                    GetSubjectAddressText(addressEntity, address);
                if (!address.isEmpty())
                    text += QStringLiteral(", ") + address;
                if (list) {
                    QString item = shareRecord + QStringLiteral(";instytucja=") + name;
                    if (hasRegon)
                        item += QStringLiteral(";REGON=") + regon;
                    if (!address.isEmpty())
                        item += QStringLiteral(";adres=") + address;
                    list->append(item);
                }
            }
        } else if (subject.startsWith(QLatin1String("(egb:wspolnotaGruntowa"))) {
            text += QStringLiteral(" wspolnota gruntowa: ");
        }
        return true;
    });
}

void GetParcelData(const std::shared_ptr<ICadModelEntities> &entities, const QString &parcelAttr, QString &id,
                   QString &jrgLocalId, QString &jrgGroup, QString &jrgId, QString &address,
                   QString &ownershipDocument, QString &landRegisterNo, QString &area, QString &districtNo,
                   QString &districtName, QString &unitName)
{
    for (QString *out : {&id, &jrgLocalId, &jrgGroup, &jrgId, &address, &ownershipDocument, &landRegisterNo, &area,
                         &districtNo, &districtName, &unitName})
        out->clear();
    id = KvGetValue(parcelAttr, QStringLiteral("idDzialki"));

    bool found = false;
    const QString district =
        EgibReferencedAttr(entities, parcelAttr, QStringLiteral("lokalizacjaDzialki"), QString(), &found);
    if (found) {
        bool unitFound = false;
        const QString unit =
            EgibReferencedAttr(entities, district, QStringLiteral("lokalizacjaObrebu"), QString(), &unitFound);
        if (unitFound)
            unitName = KvGetAnyValue(unit, QStringLiteral("nazwaWlasna"));
        districtName = KvGetAnyValue(district, QStringLiteral("nazwaWlasna"));
        QString districtId;
        if (KvTryGetAnyValue(district, QStringLiteral("idObrebu"), districtId))
            ExtractLastDotPart(districtId, districtNo);
    }

    area = KvGetValue(parcelAttr, QStringLiteral("poleEwidencyjne"));
    landRegisterNo = KvGetValue(parcelAttr, QStringLiteral("numerKW"));
    ownershipDocument = KvGetValue(parcelAttr, QStringLiteral("dokumentWlasnosci"));

    std::shared_ptr<ICadModelEntity> addressEntity;
    if (FindReferencedEntity(entities, parcelAttr, QStringLiteral("adresDzialki"), addressEntity,
                             QStringLiteral("EGB_AdresNieruchomosci")))
        GetParcelAddressText(addressEntity, address);

    const QString jrg = EgibReferencedAttr(entities, parcelAttr, QStringLiteral("JRG2"), QString(), &found);
    if (found) {
        jrgId = KvGetValue(jrg, QStringLiteral("egb:idJednostkiRejestrowej"));
        jrgGroup = KvGetValue(jrg, QStringLiteral("egb:grupaRejestrowa"));
        jrgLocalId = KvGetValue(jrg, QStringLiteral("egb:lokalnyId"));
    }
}

bool FindParcelAtPoint(const std::shared_ptr<ICadModelEntities> &entities, const TCadPoint3D &point,
                       std::shared_ptr<ICadModelEntity> &parcel)
{
    parcel.reset();
    EgibForEach(entities, [&](const std::shared_ptr<ICadModelEntity> &entity) {
        if (!HasParcelIdKey(entity->Get_XDataString()) || !IsPointInsideEntity(entity, point.X, point.Y))
            return true;
        parcel = entity;
        return false;
    });
    return parcel != nullptr;
}

bool GetParcelInfoText(const std::shared_ptr<ICadModelEntities> &entities,
                       const std::shared_ptr<ICadModelEntity> &parcel, QString &text)
{
    text.clear();
    const QString attr = EgibAttr(parcel);
    QString id, jrgLocalId, jrgGroup, jrgId, address, document, landRegisterNo, area, districtNo, districtName,
        unitName;
    GetParcelData(entities, attr, id, jrgLocalId, jrgGroup, jrgId, address, document, landRegisterNo, area,
                  districtNo, districtName, unitName);
    if (id.isEmpty())
        return false;

    QStringList lines;
    lines << QStringLiteral("Id działki: ") + id;
    if (!unitName.isEmpty())
        lines << QStringLiteral("Jednostka ewidencyjna: ") + unitName;
    if (!districtName.isEmpty())
        lines << QStringLiteral("Nazwa obrębu: ") + districtName;
    if (!districtNo.isEmpty())
        lines << QStringLiteral("Numer obrębu: ") + districtNo;
    lines << QStringLiteral("Powierzchnia działki [ha]: ") + area;
    lines << QStringLiteral("Numer KW: ") + landRegisterNo;
    if (!document.isEmpty())
        lines << QStringLiteral("Dokument własności: ") + document;
    if (!address.isEmpty())
        lines << QStringLiteral("Adres działki: ") + address;
    const QString remarks = KvGetValue(attr, QStringLiteral("dodatkoweInformacje"));
    if (!remarks.isEmpty())
        lines << QStringLiteral("Uwagi: ") + remarks;
    if (!jrgId.isEmpty()) {
        QString jrgNo;
        ExtractLastDotPart(jrgId, jrgNo);
        QString jrgLine = QStringLiteral("Jednostka rejestrowa: ") + jrgNo;
        AppendShares(entities, jrgLocalId, kEgibOwnership, nullptr, jrgLine);
        AppendShares(entities, jrgLocalId, QStringLiteral("EGB_UdzialWeWladaniu"), nullptr, jrgLine);
        lines << jrgLine;
    }
    QString landUse;
    GetLandUseText(KvGetValue(attr, QStringLiteral("klasouzytek")), kEgibCrLf, landUse);
    if (!landUse.isEmpty())
        lines << QStringLiteral("Klasoużytki:") << landUse;
    text = lines.join(kEgibCrLf);
    // The parcel's id is public register data; the holders in the text are not logged.
    DebugLog(QStringLiteral("Informacja o działce %1").arg(id));
    return true;
}

bool AddParcelRecords(const std::shared_ptr<ICadModelEntity> &parcel,
                      const std::shared_ptr<ICadModelEntities> &entities,
                      const std::shared_ptr<ICadModelEntities> &target)
{
    if (!parcel || !target)
        return false;
    QString id, jrgLocalId, jrgGroup, jrgId, address, document, landRegisterNo, area, districtNo, districtName,
        unitName;
    GetParcelData(entities, parcel->Get_XDataString(), id, jrgLocalId, jrgGroup, jrgId, address, document,
                  landRegisterNo, area, districtNo, districtName, unitName);
    if (id.isEmpty())
        return false;

    const TCadPoint3D centre = EgibParcelCentre(parcel);
    const QString parcelRecord =
        QStringLiteral("idDzialki=") + id + QStringLiteral(";X=") + InvariantFloatToStrF(centre.X, 1)
        + QStringLiteral(";Y=") + InvariantFloatToStrF(centre.Y, 1) + QStringLiteral(";jednostkaEwidencyjna=")
        + unitName + QStringLiteral(";obreb=") + districtName + QStringLiteral(";idObrebu=") + districtNo
        + QStringLiteral(";poleEwidencyjne=") + area + QStringLiteral(";numerKW=") + landRegisterNo
        + QStringLiteral(";dokumentWlasnosci=") + document + QStringLiteral(";adresNieruchomosci=") + address
        + QStringLiteral(";idJednostkiRejestrowej=") + jrgId + QStringLiteral(";grupaRejestrowa=") + jrgGroup;

    if (!jrgId.isEmpty()) {
        QStringList items;
        QString unused;
        AppendShares(entities, jrgLocalId, kEgibOwnership, &items, unused);
        AppendShares(entities, jrgLocalId, QStringLiteral("EGB_UdzialWeWladaniu"), &items, unused);
        const QString handle = parcel->Get_Handle();
        for (const QString &item : items) {
            const auto point = target->AddPoint(centre);
            if (!point)
                continue;
            point->Set_XDataString(parcelRecord + QLatin1Char(';') + item);
            point->Set_Handle(handle);
        }
    }
    return true;
}

bool CollectParcelsAndSubjects(const std::shared_ptr<ICadModelEntities> &entities,
                               const std::shared_ptr<ICadModelEntities> &target)
{
    // The parcels are gathered first: target may be the same collection as entities.
    std::vector<std::shared_ptr<ICadModelEntity>> parcels;
    EgibForEach(entities, [&](const std::shared_ptr<ICadModelEntity> &entity) {
        if (HasParcelIdKey(entity->Get_XDataString()))
            parcels.push_back(entity);
        return true;
    });
    const int before = target ? target->Get_Count() : 0;
    bool any = false;
    for (const auto &parcel : parcels)
        any = AddParcelRecords(parcel, entities, target) || any;
    // Counts only: the rows carry names and identification numbers.
    DebugLog(QStringLiteral("Działki i podmioty: %1 działek, %2 wierszy")
                 .arg(parcels.size())
                 .arg((target ? target->Get_Count() : 0) - before));
    return any;
}

void ParseLandUse(const QString &text, TKlasouzytekArray &items)
{
    items.clear();
    QString lines = text;
    lines.replace(QLatin1Char('|'), QLatin1Char('\n'));
    for (const QString &line : lines.split(QLatin1Char('\n'))) {
        TKlasouzytek item;
        item.OFU = KvGetAnyValue(line, QStringLiteral("OFU"));
        item.OZU = KvGetAnyValue(line, QStringLiteral("OZU"));
        item.OZK = KvGetAnyValue(line, QStringLiteral("OZK"));
        item.powierzchnia = KvGetAnyValue(line, QStringLiteral("powierzchnia"));
        items.push_back(item);
    }
}

void GetLandUseItemText(const TKlasouzytek &item, QString &text)
{
    const bool differ = item.OFU != item.OZU;
    text = !item.OFU.isEmpty() && !item.OZU.isEmpty() && differ ? QStringLiteral("-") : QString();
    if (!item.OFU.isEmpty() && differ)
        text.prepend(item.OFU);
    if (!item.OZU.isEmpty())
        text += item.OZU;
    text += item.OZK + QStringLiteral(" - ") + item.powierzchnia + QStringLiteral(" ha");
}

void GetLandUseText(const QString &text, const QString &separator, QString &result)
{
    result.clear();
    if (text.isEmpty())
        return;
    TKlasouzytekArray items;
    ParseLandUse(text, items);
    for (const TKlasouzytek &item : items) {
        QString line;
        GetLandUseItemText(item, line);
        result += separator + line;
    }
    result.remove(0, separator.size());
}
