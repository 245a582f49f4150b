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

// Line break of the texts built here: it starts each share entry, separates land use items and
// joins the lines of GetParcelInfoText.
const QString kEgibCrLf = QStringLiteral("\r\n");
// The EGB_ names are layer names, compared exactly with Get_LayerName. EgibAppendShares also tests
// its share type against this one, and any other type is read with the possession keys.
const QString kEgibOwnership = QStringLiteral("EGB_UdzialWeWlasnosci");
const QString kEgibPossession = QStringLiteral("EGB_UdzialWeWladaniu");
const QString kEgibPerson = QStringLiteral("EGB_OsobaFizyczna");
const QString kEgibIdIIP = QStringLiteral("egb:idIIP");

QString EgibAttr(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    // A null entity gives an empty string, so callers can pass on the outcome of a failed lookup
    // without testing it first.
    return aEntity ? aEntity->Get_XDataString() : QString();
}

bool EgibIsHex(QChar aChar)
{
    // Compares code units instead of asking QChar for a digit, because QChar::isDigit also accepts
    // decimal digits of other scripts.
    const char16_t c = aChar.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

/// A GUID written out: 36 characters, hex digits with "-" after the 8th, 12th, 16th and 20th.
bool EgibIsGuidAt(QStringView aText, qsizetype aPos)
{
    // The length is tested before any character is read, so a position too near the end is a plain
    // no and the indexing below stays in range.
    if (aPos + 36 > aText.size())
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        // Offsets count the hyphens already passed: 8 digits put the first at 8, four more digits
        // put the next at 8 + 1 + 4 = 13, then 18 and 23.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? aText[aPos + i] != QLatin1Char('-') : !EgibIsHex(aText[aPos + i]))
            return false;
    }
    return true;
}

/// The register as one call sees it. References are resolved and shares gathered through
/// indexes built at the first need, so that describing every parcel of a county file does not
/// walk the whole register for each reference. An index gives the same entities, in the same
/// order, as the walk it replaces: every GUID written in a feature's "egb:idIIP" is indexed, and
/// an id that is not a GUID is still looked for by walking.
class TEgibRegister
{
public:
    using TEgibGuidIndex = QHash<QString, std::vector<std::shared_ptr<ICadModelEntity>>>;

    // Construction walks nothing; the list and the indexes are made by the first method that needs
    // them. They are not refreshed afterwards, so entities added or attributes changed later in
    // the register's life may go unseen.
    explicit TEgibRegister(const std::shared_ptr<ICadModelEntities> &aEntities)
        : FEntities(aEntities)
    {
    }

    // The collection itself, which may be null. EgibFindReferenced needs it to resolve handles,
    // which the indexes do not cover.
    const std::shared_ptr<ICadModelEntities> &Entities() const { return FEntities; }

    /// The first entity of layer aType (any layer when empty), in enumeration order, whose
    /// "egb:idIIP" value contains aId.
    std::shared_ptr<ICadModelEntity> FindById(const QString &aId, const QString &aType)
    {
        // QString::contains is true for an empty string, so without this test an empty id would
        // match the first entity of the layer.
        if (aId.isEmpty())
            return nullptr;
        // The text is used as a hash key exactly as written, so letter case matters here just as
        // it does in the walk below.
        if (aId.size() == 36 && EgibIsGuidAt(aId, 0)) {
            BuildIndex();
            for (const auto &entity : FByGuid.value(aId))
                if (aType.isEmpty() || entity->Get_LayerName() == aType)
                    return entity;
            // No walk follows a miss: the index holds every GUID found in the egb:idIIP values, so
            // walking could not find more.
            return nullptr;
        }
        // Any other id, such as a fragment of a GUID, needs a substring test on each entity, at
        // the cost of a full walk per call.
        for (const auto &entity : All())
            if ((aType.isEmpty() || entity->Get_LayerName() == aType)
                && KvGetValue(entity->Get_XDataString(), kEgibIdIIP).contains(aId))
                return entity;
        return nullptr;
    }

    /// The entities of one layer, in enumeration order.
    const std::vector<std::shared_ptr<ICadModelEntity>> &Layer(const QString &aLayer)
    {
        // The layer lists come from the same pass as the id index. Once that pass is over FByLayer
        // no longer changes, so the returned reference holds as long as the register lives.
        BuildIndex();
        // An unknown layer needs something that outlives the call to refer to; a local empty
        // vector would leave the caller with a dangling reference.
        static const std::vector<std::shared_ptr<ICadModelEntity>> kNone;
        const auto it = FByLayer.constFind(aLayer);
        return it == FByLayer.cend() ? kNone : *it;
    }

    /// The entities of layer aLayer, in enumeration order, whose aKey value contains aId.
    std::vector<std::shared_ptr<ICadModelEntity>> WithValueContaining(const QString &aLayer, const QString &aKey,
                                                                      const QString &aId)
    {
        std::vector<std::shared_ptr<ICadModelEntity>> result;
        if (aId.size() == 36 && EgibIsGuidAt(aId, 0)) {
            // The newline keeps layer and key apart in the joined text; without a separator "ab"
            // with "c" and "a" with "bc" would share one index.
            const QString indexKey = aLayer + QLatin1Char('\n') + aKey;
            auto it = FByValueGuid.find(indexKey);
            if (it == FByValueGuid.end()) {
                // The entry is inserted before it is filled, so a layer without entities also
                // counts as indexed and is not tried again. Layer() may build the other indexes
                // during the loop but does not touch FByValueGuid, so the iterator stays valid.
                it = FByValueGuid.insert(indexKey, {});
                for (const auto &entity : Layer(aLayer))
                    IndexGuids(KvGetValue(entity->Get_XDataString(), aKey), entity, *it);
            }
            // QHash::value gives an empty vector for an id that no entity mentions.
            return it->value(aId);
        }
        // An empty aId would match the whole layer here, so callers have to rule it out, as
        // EgibAppendShares does.
        for (const auto &entity : Layer(aLayer))
            if (KvGetValue(entity->Get_XDataString(), aKey).contains(aId))
                result.push_back(entity);
        return result;
    }

    /// Every entity, in enumeration order.
    const std::vector<std::shared_ptr<ICadModelEntity>> &All()
    {
        // The first call takes a snapshot, and later calls return it even if the collection has
        // grown since. A null collection gives an empty list.
        if (!FListed) {
            FListed = true;
            const std::shared_ptr<ICadModelEntitiesEnumerator> e = FEntities ? FEntities->GetEnumerator() : nullptr;
            // Null entries are left out here, which lets the loops over All() and Layer() use each
            // entity without a test.
            while (e && e->MoveNext())
                if (const std::shared_ptr<ICadModelEntity> entity = e->GetCurrent())
                    FAll.push_back(entity);
        }
        return FAll;
    }

private:
    void BuildIndex()
    {
        // Callers run this before every indexed lookup; after the first time it costs one test.
        if (FIndexed)
            return;
        FIndexed = true;
        // One pass fills both indexes. Appending in list order is what makes the first hit of
        // FindById the first entity in enumeration order.
        for (const auto &entity : All()) {
            FByLayer[entity->Get_LayerName()].push_back(entity);
            IndexGuids(KvGetValue(entity->Get_XDataString(), kEgibIdIIP), entity, FByGuid);
        }
    }

    /// Files aEntity under every GUID written in aValue.
    static void IndexGuids(const QString &aValue, const std::shared_ptr<ICadModelEntity> &aEntity,
                           TEgibGuidIndex &aIndex)
    {
        // Tries every start position, since a GUID may stand anywhere in the value, with other
        // text around it or several in a row.
        for (qsizetype i = 0; i + 36 <= aValue.size(); ++i) {
            if (!EgibIsGuidAt(aValue, i))
                continue;
            std::vector<std::shared_ptr<ICadModelEntity>> &list = aIndex[aValue.mid(i, 36)];
            // A value that repeats a GUID would file its entity twice. Looking at the last element
            // is enough, because one entity's value is handled in a single call and nothing else
            // is appended in between.
            if (list.empty() || list.back() != aEntity)
                list.push_back(aEntity);
        }
    }

    std::shared_ptr<ICadModelEntities> FEntities;
    // Separate from FIndexed because a walk for a partial id needs the plain list but not the
    // indexes.
    bool FListed = false;
    bool FIndexed = false;
    std::vector<std::shared_ptr<ICadModelEntity>> FAll;
    // Keyed by the GUID text; the list keeps all entities that share an id, so FindById can still
    // choose among them by layer.
    TEgibGuidIndex FByGuid;
    // Borrows the map type of the GUID index, but its keys are layer names.
    TEgibGuidIndex FByLayer;
    QHash<QString, TEgibGuidIndex> FByValueGuid; // per layer and key
};

// Adds to found the entities that refKey of attrText points to and returns true when at least one
// was added. The key's own value is read first, as items separated by "|", each a numeric handle
// or a text holding a GUID; a key present without a value is resolved through its xlink:href
// attribute. found is not cleared, so earlier content stays.
bool EgibFindReferenced(TEgibRegister &aRegister, const QString &attrText, const QString &refKey,
                        const std::shared_ptr<ICadModelEntities> &found, const QString &typeName)
{
    const std::shared_ptr<ICadModelEntities> &entities = aRegister.Entities();
    if (!entities || !found)
        return false;
    QString value;
    QString xmlAttributes;
    bool located = false;
    // The key is first looked up as given. located is kept apart from value because a key can be
    // present with nothing but XML attributes, and that case is handled further down.
    KvLocate(attrText, refKey, QLatin1Char(';'), true, value, xmlAttributes, located);
    // A name without a namespace prefix gets a second try with the prefix found in the text: if
    // that is "egb", "JRG2" is looked up as "egb:JRG2". Callers here rely on this when they pass
    // bare reference names.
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
            // An integer is an entity handle, resolved directly by the collection. typeName is not
            // applied to it, so a handle can bring in an entity of another layer.
            if (IsIntegerStr(item)) {
                const auto entity = std::dynamic_pointer_cast<ICadModelEntity>(entities->HandleToObject(item));
                if (entity) {
                    found->AddObj(entity, false);
                    added = true;
                }
                // Handled either way: a handle that leads nowhere is dropped and not tried as a
                // GUID.
                continue;
            }
            QString guid;
            ExtractGuidBetweenUnderscores(item, guid);
            // The guid may still be empty at this point; FindById answers an empty id with null,
            // so such an item adds nothing.
            ids.append(guid);
        }
    } else if (located) {
        QString href;
        QString unused;
        bool hasHref = false;
        // The attributes of an element are separated by blanks, unlike the semicolons between the
        // keys of attrText.
        KvLocate(xmlAttributes, QStringLiteral("xlink:href"), QLatin1Char(' '), true, href, unused, hasHref);
        if (hasHref) {
            QString guid;
            ExtractGuidBetweenUnderscores(href, guid);
            ids.append(guid);
        }
    }

    // GUIDs are resolved after the loop over the items, so entities found by handle come first in
    // found whatever the written order. Each id adds one entity at most, the first that matches.
    for (const QString &id : ids) {
        if (const std::shared_ptr<ICadModelEntity> entity = aRegister.FindById(id, typeName)) {
            found->AddObj(entity, false);
            added = true;
        }
    }
    return added;
}

// Resolves the reference into a temporary collection and keeps its first entity; further targets
// are ignored. On false, entity is null, whatever it held before.
bool EgibFindOne(TEgibRegister &aRegister, const QString &attrText, const QString &refKey,
                 std::shared_ptr<ICadModelEntity> &entity, const QString &typeName)
{
    entity.reset();
    const auto found = std::make_shared<CmEntities>();
    if (!EgibFindReferenced(aRegister, attrText, refKey, found, typeName) || found->Get_Count() == 0)
        return false;
    // The first item may be one found by handle even if a GUID was written before it, as handles
    // are added first.
    entity = found->Item(0);
    return entity != nullptr;
}

/// The referenced entity's attribute string, empty when the reference leads nowhere.
QString EgibReferencedAttr(TEgibRegister &aRegister, const QString &aAttr, const QString &aKey, const QString &aType,
                           bool *aFound = nullptr)
{
    std::shared_ptr<ICadModelEntity> entity;
    const bool found = EgibFindOne(aRegister, aAttr, aKey, entity, aType);
    // The flag tells a reference that leads nowhere from an entity whose attribute string happens
    // to be empty; the returned text is the same for both.
    if (aFound)
        *aFound = found;
    return found ? EgibAttr(entity) : QString();
}

/// The number part shared by both address forms: " number", then "/flat" when there is a number.
void EgibAppendNumbers(const QString &aAttr, QString &aText)
{
    QString number;
    // Without a number the flat is dropped too. Number 12 with flat 3 gives " 12/3", number 12
    // alone gives " 12".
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
    // Values and Descriptions are parallel lists matched by position. The first equal code
    // decides, and a code with no description at its position gives an empty text.
    for (qsizetype i = 0; i < aDictionary->Values.size(); ++i)
        if (aDictionary->Values[i].compare(aCode, Qt::CaseInsensitive) == 0)
            return i < aDictionary->Descriptions.size() ? aDictionary->Descriptions[i] : QString();
    return QString();
}

TCadPoint3D EgibParcelCentre(const std::shared_ptr<ICadModelEntity> &aParcel)
{
    TCadPoint3D centre;
    // Polylines use the centre of mass of their vertices; one without vertices falls through to
    // the bounding box. aParcel must not be null, as the box is asked of it directly.
    if (const auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aParcel)) {
        const std::shared_ptr<IPointList> vertices = polyline->Get_Coordinates();
        if (vertices && vertices->Count() > 0) {
            TPointListTools::CenterOfMass(vertices, centre.X, centre.Y, centre.Z);
            return centre;
        }
    }
    // A parcel of another kind stands at the middle of its box.
    TCadPoint3D minPoint, maxPoint;
    // With no bounding box the centre stays as it was constructed.
    if (aParcel->GetBoundingBox(minPoint, maxPoint))
        centre = TCadPoint3D{(minPoint.X + maxPoint.X) / 2, (minPoint.Y + maxPoint.Y) / 2, (minPoint.Z + maxPoint.Z) / 2};
    return centre;
}

void EgibPersonData(TEgibRegister &aRegister, const QString &personAttr, QString &name, QString &address,
                    QString &pesel, QString &parents)
{
    // The name is put together as first name, optional second name, then the surname, whose
    // optional second part follows a hyphen. The blank before the surname is added in every case.
    name = KvGetValue(personAttr, QStringLiteral("egb:pierwszeImie"));
    QString part;
    if (KvTryGetValue(personAttr, QStringLiteral("egb:drugieImie"), part))
        name += QLatin1Char(' ') + part;
    name += QLatin1Char(' ') + KvGetValue(personAttr, QStringLiteral("egb:pierwszyCzlonNazwiska"));
    if (KvTryGetValue(personAttr, QStringLiteral("egb:drugiCzlonNazwiska"), part))
        name += QLatin1Char('-') + part;
    // The separator is written even when both names are missing, so parents cannot be tested for
    // emptiness to see whether they are known.
    parents = KvGetValue(personAttr, QStringLiteral("egb:imieOjca")) + QStringLiteral(", ")
              + KvGetValue(personAttr, QStringLiteral("egb:imieMatki"));
    pesel = KvGetValue(personAttr, QStringLiteral("egb:pesel"));

    address.clear();
    // Reference keys in order of preference, each with the layer its target must be on. They carry
    // no prefix and depend on the prefixed second lookup in EgibFindReferenced.
    static const std::pair<const char *, const char *> kAddressRefs[] = {
        {"adresKorespondencyjnyOF", "EGB_AdresStalegoPobytu"},
        {"adresOsobyFizycznej", "EGB_AdresZameldowania"},
        {"adresPodmiotu", "EGB_AdresPodmiotu"},
    };
    for (const auto &[key, layer] : kAddressRefs) {
        std::shared_ptr<ICadModelEntity> entity;
        // The first reference that leads to an entity settles the address, even if the text made
        // from it has little in it.
        if (EgibFindOne(aRegister, personAttr, QLatin1String(key), entity, QLatin1String(layer))) {
            GetSubjectAddressText(entity, address);
            break;
        }
    }
}

// Gives one person in two forms: record, key=value pairs for a table row, and display, a line for
// reading.
void EgibPersonDescription(TEgibRegister &aRegister, const std::shared_ptr<ICadModelEntity> &person,
                           QString &record, QString &display)
{
    QString name, address, pesel, parents;
    EgibPersonData(aRegister, EgibAttr(person), name, address, pesel, parents);
    // The display form leaves out an empty PESEL or address, while the record below writes all
    // four keys so that its layout does not vary.
    display = name + QStringLiteral(" (") + parents + QLatin1Char(')');
    if (!pesel.isEmpty())
        display += QStringLiteral(" PESEL: ") + pesel;
    if (!address.isEmpty())
        display += QStringLiteral(", ") + address;
    record = QStringLiteral("osobaFizyczna=") + name + QStringLiteral(";imionaRodzicow=") + parents
             + QStringLiteral(";PESEL=") + pesel + QStringLiteral(";adres=") + address;
}

// Appends every share of one register unit to text and, when list is given, an item per person or
// institution found. text and list are not cleared, so a caller can run ownership and possession
// one after the other into the same output. A share leads to its holder through the
// egb:EGB_Podmiot value, and a marriage leads on to two persons.
void EgibAppendShares(TEgibRegister &aRegister, const QString &jrgLocalId, const QString &shareType,
                      QStringList *list, QString &text)
{
    // A unit without a local id would match every share of the file.
    if (jrgLocalId.isEmpty())
        return;
    // Ownership and possession shares are built alike and differ in two keys, the one for the kind
    // of right and the one naming the unit. The rest of the method serves both.
    const bool ownership = shareType == kEgibOwnership;
    const QString rightKey = ownership ? QStringLiteral("rodzajPrawa") : QStringLiteral("rodzajWladania");
    const QString subjectOfShareKey =
        ownership ? QStringLiteral("egb:przedmiotUdzialuWlasnosci") : QStringLiteral("egb:przedmiotUdzialuWladania");
    // The dictionary is found by the bare key, while the attribute itself is read with the "egb:"
    // prefix below.
    const Dictionary *dictionary = FindDictionaryByAttribute(rightKey);

    // The walk goes on after every kind of holder: a share held by a marriage or an institution
    // is followed by the unit's further shares like any other.
    for (const std::shared_ptr<ICadModelEntity> &share :
         aRegister.WithValueContaining(shareType, subjectOfShareKey, jrgLocalId)) {
        const QString attr = share->Get_XDataString();

        const QString right = EgibShareRight(dictionary, KvGetValue(attr, QStringLiteral("egb:") + rightKey));
        // Numerator and denominator are joined as text, not divided: 1 and 2 give "1/2".
        const QString fraction = KvGetValue(attr, QStringLiteral("egb:licznikUlamkaOkreslajacegoWartoscUdzialu"))
                                 + QLatin1Char('/')
                                 + KvGetValue(attr, QStringLiteral("egb:mianownikUlamkaOkreslajacegoWartoscUdzialu"));
        // Each share starts with its own line break, so the caller's text needs none at its end. A
        // share of 1/2 reads as the right, then ", udział 1/2:", with the holder after the colon.
        text += kEgibCrLf + right + QStringLiteral(", udział ") + fraction + QLatin1Char(':');
        // The common beginning of every table item of this share; the holder's own keys are
        // appended to it.
        QString shareRecord = QStringLiteral("rodajPrawa=") + right + QStringLiteral(";udzial=") + fraction;

        // A person referenced by aKey of aAttr: aSeparator and the person's line, and a table item.
        const auto appendPerson = [&](const QString &aAttr, const QString &aKey, const QString &aSeparator) {
            std::shared_ptr<ICadModelEntity> person;
            // A person who cannot be found leaves no trace, not even the separator.
            if (!EgibFindOne(aRegister, aAttr, aKey, person, kEgibPerson))
                return;
            QString record, display;
            EgibPersonDescription(aRegister, person, record, display);
            text += aSeparator + display;
            if (list)
                list->append(shareRecord + QLatin1Char(';') + record);
        };

        // The value is itself an attribute text in parentheses that opens with the kind of holder.
        // The branches test that opening and then pass the same value to the lookup as the text
        // holding the reference.
        const QString subject = KvGetValue(attr, QStringLiteral("egb:EGB_Podmiot"));
        std::shared_ptr<ICadModelEntity> holder;
        if (subject.startsWith(QLatin1String("(egb:osobaFizyczna"))) {
            appendPerson(subject, QStringLiteral("osobaFizyczna"), QStringLiteral(" "));
        } else if (subject.startsWith(QLatin1String("(egb:malzenstwo"))) {
            text += QStringLiteral(" małżeństwo: ");
            // The lambda holds shareRecord by reference, so this mark reaches the items of both
            // spouses, as in "udzial=1/2 małż.". Captured by value it would be missing from them.
            shareRecord += QStringLiteral(" małż.");
            if (EgibFindOne(aRegister, subject, QStringLiteral("malzenstwo"), holder, QStringLiteral("EGB_Malzenstwo"))) {
                const QString marriage = EgibAttr(holder);
                // The marriage entity holds the references to the two persons, so its attributes
                // and not those of the share are searched. Each spouse becomes a separate table
                // item with the same fraction.
                appendPerson(marriage, QStringLiteral("osobaFizyczna2"), QStringLiteral(" "));
                appendPerson(marriage, QStringLiteral("osobaFizyczna3"), QStringLiteral("; "));
            }
        } else if (subject.startsWith(QLatin1String("(egb:podmiotGrupowy"))) {
            text += QStringLiteral(" podmiot grupowy: ");
        } else if (subject.startsWith(QLatin1String("(egb:instytucja1"))) {
            if (EgibFindOne(aRegister, subject, QStringLiteral("instytucja1"), holder, QStringLiteral("EGB_Instytucja"))) {
                const QString institution = EgibAttr(holder);
                const QString name = KvGetValue(institution, QStringLiteral("egb:nazwaPelna"));
                QString regon;
                // Whether the key exists is remembered, as both the text and the table item below
                // depend on it.
                const bool hasRegon = KvTryGetValue(institution, QStringLiteral("egb:regon"), regon);
                text += QLatin1Char(' ') + name;
                if (hasRegon)
                    text += QStringLiteral(", REGON: ") + regon;
                QString address;
                std::shared_ptr<ICadModelEntity> addressEntity;
                // The second reference is tried only when the first leads nowhere. With neither
                // found, address stays empty and is left out of both outputs.
                if (EgibFindOne(aRegister, institution, QStringLiteral("adresPodmiotu"), addressEntity,
                                QStringLiteral("EGB_AdresPodmiotu"))
                    || EgibFindOne(aRegister, institution, QStringLiteral("adresInstytucji"), addressEntity,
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
    }
}

// Gathers a parcel's data by following references from its attributes: to the district and from
// there to the unit, to the address, and to the register unit. A broken link leaves the fields
// behind it empty and the others are still read. An empty id is how callers recognise an entity
// that is not a usable parcel.
void EgibParcelData(TEgibRegister &aRegister, const QString &parcelAttr, QString &id, QString &jrgLocalId,
                    QString &jrgGroup, QString &jrgId, QString &address, QString &ownershipDocument,
                    QString &landRegisterNo, QString &area, QString &districtNo, QString &districtName,
                    QString &unitName)
{
    // Many outputs are set only when their reference is found, so values from an earlier call must
    // go first. parcelAttr must not be one of the output strings, or it would be emptied before it
    // is read.
    for (QString *out : {&id, &jrgLocalId, &jrgGroup, &jrgId, &address, &ownershipDocument, &landRegisterNo, &area,
                         &districtNo, &districtName, &unitName})
        out->clear();
    id = KvGetValue(parcelAttr, QStringLiteral("idDzialki"));

    bool found = false;
    // The empty type accepts a target on any layer.
    const QString district =
        EgibReferencedAttr(aRegister, parcelAttr, QStringLiteral("lokalizacjaDzialki"), QString(), &found);
    if (found) {
        bool unitFound = false;
        // The unit is referenced by the district, so it can be reached only once the district has
        // been found.
        const QString unit =
            EgibReferencedAttr(aRegister, district, QStringLiteral("lokalizacjaObrebu"), QString(), &unitFound);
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
    if (EgibFindOne(aRegister, parcelAttr, QStringLiteral("adresDzialki"), addressEntity,
                    QStringLiteral("EGB_AdresNieruchomosci")))
        GetParcelAddressText(addressEntity, address);

    const QString jrg = EgibReferencedAttr(aRegister, parcelAttr, QStringLiteral("JRG2"), QString(), &found);
    if (found) {
        // Callers use jrgId to decide whether shares are listed at all, and jrgLocalId to match
        // them. The two come from the same entity but either may be empty on its own.
        jrgId = KvGetValue(jrg, QStringLiteral("egb:idJednostkiRejestrowej"));
        jrgGroup = KvGetValue(jrg, QStringLiteral("egb:grupaRejestrowa"));
        jrgLocalId = KvGetValue(jrg, QStringLiteral("egb:lokalnyId"));
    }
}

// Adds one point per share item of the parcel to target. True means that the parcel has an id; it
// does not promise that a point was added, as a parcel without a register unit or without matching
// shares adds none.
bool EgibAddParcelRecords(TEgibRegister &aRegister, const std::shared_ptr<ICadModelEntity> &parcel,
                          const std::shared_ptr<ICadModelEntities> &target)
{
    if (!parcel || !target)
        return false;
    QString id, jrgLocalId, jrgGroup, jrgId, address, document, landRegisterNo, area, districtNo, districtName,
        unitName;
    EgibParcelData(aRegister, parcel->Get_XDataString(), id, jrgLocalId, jrgGroup, jrgId, address, document,
                   landRegisterNo, area, districtNo, districtName, unitName);
    if (id.isEmpty())
        return false;

    const TCadPoint3D centre = EgibParcelCentre(parcel);
    // The part common to all rows of the parcel; each row appends its share item after a
    // semicolon. Coordinates are written with one decimal.
    const QString parcelRecord =
        QStringLiteral("idDzialki=") + id + QStringLiteral(";X=") + InvariantFloatToStrF(centre.X, 1)
        + QStringLiteral(";Y=") + InvariantFloatToStrF(centre.Y, 1) + QStringLiteral(";jednostkaEwidencyjna=")
        + unitName + QStringLiteral(";obreb=") + districtName + QStringLiteral(";idObrebu=") + districtNo
        + QStringLiteral(";poleEwidencyjne=") + area + QStringLiteral(";numerKW=") + landRegisterNo
        + QStringLiteral(";dokumentWlasnosci=") + document + QStringLiteral(";adresNieruchomosci=") + address
        + QStringLiteral(";idJednostkiRejestrowej=") + jrgId + QStringLiteral(";grupaRejestrowa=") + jrgGroup;

    if (!jrgId.isEmpty()) {
        QStringList items;
        // EgibAppendShares also writes its readable text, which is not needed for the rows.
        QString unused;
        // Ownership rows come before possession rows, in the order of these two calls.
        EgibAppendShares(aRegister, jrgLocalId, kEgibOwnership, &items, unused);
        EgibAppendShares(aRegister, jrgLocalId, kEgibPossession, &items, unused);
        const QString handle = parcel->Get_Handle();
        for (const QString &item : items) {
            // The points of one parcel lie on top of each other: two owners and one possessor make
            // three points at the same centre.
            const auto point = target->AddPoint(centre);
            if (!point)
                continue;
            point->Set_XDataString(parcelRecord + QLatin1Char(';') + item);
            // All rows carry the parcel's handle, so it leads back to the parcel but does not tell
            // the rows apart.
            point->Set_Handle(handle);
        }
    }
    return true;
}

} // namespace

bool FindReferencedEntities(const std::shared_ptr<ICadModelEntities> &entities, const QString &attrText,
                            const QString &refKey, const std::shared_ptr<ICadModelEntities> &found,
                            const QString &typeName)
{
    // The register lives for this one call, as in the other public functions here. Calling them in
    // a loop builds the list and indexes anew each time; work on many parcels should share one
    // register, as CollectParcelsAndSubjects does.
    TEgibRegister reg(entities);
    return EgibFindReferenced(reg, attrText, refKey, found, typeName);
}

bool FindReferencedEntity(const std::shared_ptr<ICadModelEntities> &entities, const QString &attrText,
                          const QString &refKey, std::shared_ptr<ICadModelEntity> &entity, const QString &typeName)
{
    TEgibRegister reg(entities);
    return EgibFindOne(reg, attrText, refKey, entity, typeName);
}

void GetSubjectAddressText(const std::shared_ptr<ICadModelEntity> &address, QString &text)
{
    const QString attr = EgibAttr(address);
    const QString town = KvGetValue(attr, QStringLiteral("egb:miejscowosc"));
    // Where no street is given the town takes its place before the number, so the town appears
    // twice: "Town 5 00-000 Town".
    if (!KvTryGetValue(attr, QStringLiteral("egb:ulica"), text))
        text = town;
    EgibAppendNumbers(attr, text);
    text += QLatin1Char(' ') + KvGetValue(attr, QStringLiteral("egb:kodPocztowy")) + QLatin1Char(' ') + town;
    QString country;
    // The country is added only when it is another one; "Polska" in any letter case is left out.
    if (KvTryGetValue(attr, QStringLiteral("egb:kraj"), country) && !country.isEmpty()
        && country.toUpper() != QLatin1String("POLSKA"))
        text += QStringLiteral(", ") + country;
}

void GetParcelAddressText(const std::shared_ptr<ICadModelEntity> &address, QString &text)
{
    const QString attr = EgibAttr(address);
    // Unlike a subject's address there is no fallback to the town here, and no postal code.
    text = KvGetValue(attr, QStringLiteral("egb:nazwaUlicy"));
    EgibAppendNumbers(attr, text);
    text += QLatin1Char(' ') + KvGetValue(attr, QStringLiteral("egb:nazwaMiejscowosci"));
}

void GetPersonData(const std::shared_ptr<ICadModelEntities> &entities, const QString &personAttr, QString &name,
                   QString &address, QString &pesel, QString &parents)
{
    TEgibRegister reg(entities);
    EgibPersonData(reg, personAttr, name, address, pesel, parents);
}

void GetPersonDescription(const std::shared_ptr<ICadModelEntities> &entities,
                          const std::shared_ptr<ICadModelEntity> &person, QString &record, QString &display)
{
    TEgibRegister reg(entities);
    EgibPersonDescription(reg, person, record, display);
}

void AppendShares(const std::shared_ptr<ICadModelEntities> &entities, const QString &jrgLocalId,
                  const QString &shareType, QStringList *list, QString &text)
{
    TEgibRegister reg(entities);
    EgibAppendShares(reg, jrgLocalId, shareType, list, text);
}

void GetParcelData(const std::shared_ptr<ICadModelEntities> &entities, const QString &parcelAttr, QString &id,
                   QString &jrgLocalId, QString &jrgGroup, QString &jrgId, QString &address,
                   QString &ownershipDocument, QString &landRegisterNo, QString &area, QString &districtNo,
                   QString &districtName, QString &unitName)
{
    TEgibRegister reg(entities);
    EgibParcelData(reg, parcelAttr, id, jrgLocalId, jrgGroup, jrgId, address, ownershipDocument, landRegisterNo,
                   area, districtNo, districtName, unitName);
}

// Returns the first parcel in enumeration order that contains the point, so where parcels overlap
// the order decides. It walks the collection directly and needs no index.
bool FindParcelAtPoint(const std::shared_ptr<ICadModelEntities> &entities, const TCadPoint3D &point,
                       std::shared_ptr<ICadModelEntity> &parcel)
{
    parcel.reset();
    const std::shared_ptr<ICadModelEntitiesEnumerator> e = entities ? entities->GetEnumerator() : nullptr;
    while (e && e->MoveNext()) {
        const std::shared_ptr<ICadModelEntity> entity = e->GetCurrent();
        // The key test comes first, so the geometry is examined only for entities that carry a
        // parcel id.
        if (entity && HasParcelIdKey(entity->Get_XDataString()) && IsPointInsideEntity(entity, point.X, point.Y)) {
            parcel = entity;
            return true;
        }
    }
    return false;
}

bool GetParcelInfoText(const std::shared_ptr<ICadModelEntities> &entities,
                       const std::shared_ptr<ICadModelEntity> &parcel, QString &text)
{
    text.clear();
    // One register serves the parcel data and both share lists, so the indexes are built once for
    // the whole text.
    TEgibRegister reg(entities);
    const QString attr = EgibAttr(parcel);
    QString id, jrgLocalId, jrgGroup, jrgId, address, document, landRegisterNo, area, districtNo, districtName,
        unitName;
    EgibParcelData(reg, attr, id, jrgLocalId, jrgGroup, jrgId, address, document, landRegisterNo, area, districtNo,
                   districtName, unitName);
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
    // Area and land register number are printed even when empty, unlike the lines around them,
    // which are skipped without a value.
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
        // The shares extend the same string. As each begins with a line break, this one element of
        // lines spreads over several lines of the final text. No list is passed because only the
        // text is wanted.
        EgibAppendShares(reg, jrgLocalId, kEgibOwnership, nullptr, jrgLine);
        EgibAppendShares(reg, jrgLocalId, kEgibPossession, nullptr, jrgLine);
        lines << jrgLine;
    }
    QString landUse;
    // The items arrive already separated by line breaks, so the joined list needs just a heading
    // before them.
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
    TEgibRegister reg(entities);
    return EgibAddParcelRecords(reg, parcel, target);
}

bool CollectParcelsAndSubjects(const std::shared_ptr<ICadModelEntities> &entities,
                               const std::shared_ptr<ICadModelEntities> &target)
{
    // The register is listed before anything is added: target may be the collection itself.
    TEgibRegister reg(entities);
    std::vector<std::shared_ptr<ICadModelEntity>> parcels;
    // The parcels are collected before the first row is written. The rows carry an idDzialki key
    // themselves and should not be taken for parcels; the indexes, though built later, use the
    // same snapshot.
    for (const auto &entity : reg.All())
        if (HasParcelIdKey(entity->Get_XDataString()))
            parcels.push_back(entity);
    // target may already hold entities, so the number of rows is logged as a difference.
    const int before = target ? target->Get_Count() : 0;
    bool any = false;
    // The call stands to the left of ||; the other way round, the first success would stop the
    // remaining parcels from being processed.
    for (const auto &parcel : parcels)
        any = EgibAddParcelRecords(reg, parcel, target) || any;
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
    // Both "|" and the line feed separate items, so one is turned into the other and a single
    // split is enough.
    lines.replace(QLatin1Char('|'), QLatin1Char('\n'));
    for (const QString &line : lines.split(QLatin1Char('\n'))) {
        // Every part becomes an item, even a blank one, so an empty text would give one item
        // without data.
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
    // Equal OFU and OZU are written once: "R" and "R" with OZK "IV" start the text with "RIV".
    // Different ones are joined by a hyphen: "A" and "B" start it with "A-B".
    const bool differ = item.OFU != item.OZU;
    // The hyphen is set first and the codes are put on either side of it, so it appears only when
    // both exist and differ.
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
    // Returning here matters because ParseLandUse would make one blank item of an empty text,
    // which would come out as " -  ha".
    if (text.isEmpty())
        return;
    TKlasouzytekArray items;
    ParseLandUse(text, items);
    for (const TKlasouzytek &item : items) {
        QString line;
        GetLandUseItemText(item, line);
        result += separator + line;
    }
    // Each item was given a separator in front, so the first one is cut off. A text that is not
    // empty yields at least one item, so there is a separator to remove.
    result.remove(0, separator.size());
}
