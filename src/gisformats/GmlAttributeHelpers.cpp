// Attribute values, identifiers, the model version and utility-network selections of base-map
// objects; see GmlAttributeHelpers.h.
#include "GmlAttributeHelpers.h"

#include "KeyValueString.h"

#include <QSet>

#include <functional>

// These starting values must match the else branch of SetBaseMapModelVersion, because the names
// are read even if that function has not been called.
int BaseMapModelVersion = 2;
QString HeightPointAttrName = QStringLiteral("rodzajPunkt");
QString HeightPointElementName = QStringLiteral("ges:GES_PunktOOkreslonejWysokosci");
QChar UnknownNetworkLetter = QLatin1Char('Z');
bool BaseMapGeoCS = false;
const QString GmlProducerInfoText = QStringLiteral("Utworzono za pomocą oprogramowania Trelvo");

void SetBaseMapModelVersion(int v)
{
    BaseMapModelVersion = v;
    // Only 3 selects the newer names; every other number takes those of model 2.
    if (v == 3) {
        HeightPointAttrName = QStringLiteral("rzednaObiektu");
        HeightPointElementName = QStringLiteral("ges:GES_Rzedna");
        UnknownNetworkLetter = QLatin1Char('X');
    } else {
        HeightPointAttrName = QStringLiteral("rodzajPunkt");
        HeightPointElementName = QStringLiteral("ges:GES_PunktOOkreslonejWysokosci");
        UnknownNetworkLetter = QLatin1Char('Z');
    }
}

namespace {

/// Strips one pair of enclosing aQuote characters.
QString GmlAttrStripQuotes(QString aText, QChar aQuote)
{
    // The length check keeps a lone quote character, which both starts and ends the text, from
    // being taken for a pair.
    if (aText.size() >= 2 && aText.startsWith(aQuote) && aText.endsWith(aQuote))
        aText = aText.mid(1, aText.size() - 2);
    return aText;
}

QString GmlAttrStripAllQuotes(const QString &aText)
{
    // Single quotes go first, then double ones: '"x"' gives x, but "'x'" keeps its single quotes.
    return GmlAttrStripQuotes(GmlAttrStripQuotes(aText, QLatin1Char('\'')), QLatin1Char('"'));
}

QString GmlAttrKod(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    return KvGetValue(aEntity->Get_XDataString(), QStringLiteral("KOD"));
}

bool GmlAttrIsNetworkCode(const QString &aKod)
{
    return aKod.startsWith(QLatin1String("SU")) && !aKod.startsWith(QLatin1String("SUPS"));
}

} // namespace

bool TryGetAttrValueWithAlias(const QString &aAttr, const QString &aKey, QString &aValue)
{
    if (KvTryGetValue(aAttr, aKey, aValue))
        return true;
    const QString alias = AttributeAlias(aKey);
    // An alias equal to the key would only repeat the lookup that has just failed.
    return !alias.isEmpty() && alias != aKey && KvTryGetValue(aAttr, alias, aValue);
}

// Looks for the key, then for its alias, and turns to the XML attributes only when the key is
// present with an empty value. With the attributes xsi:nil="true" nilReason="unknown" the item
// found is "unknown" in quotes, and the value becomes unknown without them. A nil reason wins over
// an xlink reference. The XML attributes are separated by spaces, the main keys by semicolons.
void GetAttrValueWithNil(const QString &attr, const QString &key, bool option, QString &value, bool &found)
{
    QString sub;
    KvLocate(attr, key, QLatin1Char(';'), option, value, sub, found);
    if (!found) {
        const QString alias = AttributeAlias(key);
        if (!alias.isEmpty() && alias != key) {
            KvLocate(attr, alias, QLatin1Char(';'), false, value, sub, found);
            // The value is both input and output here; the temporary copy keeps the input intact
            // while the result is written.
            if (found)
                DictLongValue(key, QString(value), value);
        }
    }
    if (!found || !value.isEmpty() || sub.isEmpty())
        return;
    QString item;
    QString itemSub;
    bool itemFound = false;
    KvLocate(sub, QStringLiteral("nilReason"), QLatin1Char(' '), false, item, itemSub, itemFound);
    if (itemFound) {
        value = GmlAttrStripAllQuotes(item);
        return;
    }
    KvLocate(sub, QStringLiteral("xlink:href"), QLatin1Char(' '), false, item, itemSub, itemFound);
    if (itemFound) {
        // Replaces the five characters "#ID-H" with "#", so a reference "#ID-H12" comes out as #12
        // once its quotes are gone.
        const qsizetype idMark = item.indexOf(QLatin1String("#ID-H"));
        if (idMark >= 0)
            item.replace(idMark, 5, QStringLiteral("#"));
        item = GmlAttrStripAllQuotes(item);
        // An empty reference leaves the value empty, while found stays true: the key is there.
        if (!item.isEmpty())
            value = item;
    }
}

void SetAttrValueWithNil(QString &attr, const QString &key, const QString &sub, const QString &order,
                         const QString &value)
{
    QString newSub = sub;
    QString newValue = value;
    // The nil attributes replace whatever sub the caller passed. From model 3 on, a nil reason is
    // stored as a plain value instead.
    if (BaseMapModelVersion < 3 && IsNilReason(newValue)) {
        newSub = QStringLiteral("xsi:nil=\"true\" nilReason=\"") + newValue + QLatin1Char('"');
        newValue.clear();
    }
    // The value moves into the link, in quotes: with xlink:href="" and the value #12, the
    // attribute becomes xlink:href="#12" and the value is emptied. A nil reason written just above
    // cannot end up here, since its new sub holds no link.
    if (newSub.contains(QLatin1String("xlink:href=\""))) {
        KvSetValueSubRef(newSub, QStringLiteral("xlink:href"), QString(),
                         QLatin1Char('"') + newValue + QLatin1Char('"'), QLatin1Char(' '));
        newValue.clear();
    }
    KvSetValueOrdered(attr, key, newSub, newValue, QLatin1Char(';'), order);
}

void NormalizeBdzSourceKey(QString &text)
{
    if (BaseMapModelVersion >= 3)
        return;
    const qsizetype at = text.indexOf(QLatin1String("bdz:zrodlo"));
    if (at >= 0)
        text.replace(at, 10, QStringLiteral("zrodlo"));
}

bool HasGeomReference(const QString &text)
{
    return text.contains(QLatin1String("$geom"));
}

bool HasParcelIdKey(const QString &text)
{
    return text.contains(QLatin1String("idDzialki="));
}

void ExtractLastDotPart(const QString &text, QString &part)
{
    // Works on a copy, since the text is const and loses its trailing dot: "12.34.5." is cut to
    // "12.34.5" and gives "5". Only one dot is removed, so "12.." gives an empty part.
    QString source = text;
    if (source.endsWith(QLatin1Char('.')))
        source.chop(1);
    const qsizetype dot = source.lastIndexOf(QLatin1Char('.'));
    part = dot < 0 ? source : source.mid(dot + 1);
}

void RemoveGmlTechnicalKeys(QString &text)
{
    static const QString keys[] = {QStringLiteral("GPt"), QStringLiteral("GNt"), QStringLiteral("GOn")};
    for (const QString &key : keys)
        KvDeleteKey(text, key);
}

void CleanAppliedEntities(const std::shared_ptr<ICadModelEntities> &entities)
{
    if (!entities)
        return;
    for (int i = 0; i < entities->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = entities->Item(i);
        // The selection flag serves as the mark. It is cleared at the end, so a second call passes
        // over the same entities.
        if (!entity || !entity->Get_Selected())
            continue;
        QString xdata = entity->Get_XDataString();
        RemoveGmlTechnicalKeys(xdata);
        entity->Set_XDataString(xdata);
        entity->Set_Selected(false);
    }
}

void HandleToUrnId(const QString &handle, QString &id)
{
    // The handle itself is the result whenever one of the checks below fails.
    id = handle;
    const qsizetype first = handle.indexOf(QLatin1Char('_'));
    if (first < 0)
        return;
    const qsizetype second = handle.indexOf(QLatin1Char('_'), first + 1);
    // Positions counted from 1: the second "_" must stand after position 10.
    if (second < 0 || second + 1 <= 10)
        return;
    // Drops the version and turns the first "_" into ":". The handle "PL.AB.1_abcd_v1" has its
    // second "_" at index 12, so the head is "PL.AB.1_abcd" and the id
    // "urn:pzgik:id:PL.AB.1:abcd". In "a_b_c" it is at index 3, too early, and the handle stays as
    // it is.
    QString head = handle.left(second);
    head[first] = QLatin1Char(':');
    id = QStringLiteral("urn:pzgik:id:") + head;
}

void ExtractGuidBetweenUnderscores(const QString &text, QString &part)
{
    // Cleared before text is read, so the two arguments must not be the same string.
    part.clear();
    const qsizetype first = text.indexOf(QLatin1Char('_'));
    if (first < 0)
        return;
    const qsizetype second = text.indexOf(QLatin1Char('_'), first + 1);
    // Without a second "_" the index is -1 and the difference is negative, so no separate check is
    // needed.
    if (second - first - 1 == 36)
        part = text.mid(first + 1, 36);
}

void BuildObjectId(const QString &attr, QString &id)
{
    id.clear();
    // Before model 3 the prefix is fixed; from then on it is the one found in front of lokalnyId
    // in this very object, and it is used for all three keys.
    QString prefix = BaseMapModelVersion >= 3 ? KvFindKeyPrefix(attr, QStringLiteral("lokalnyId"))
                                              : QStringLiteral("bt");
    if (!prefix.isEmpty())
        prefix += QLatin1Char(':');
    const auto read = [&](const QString &aKey) {
        QString value;
        // The prefixed key comes first; the plain key and its alias are tried only when it is
        // absent.
        if (!KvTryGetValue(attr, prefix + aKey, value))
            TryGetAttrValueWithAlias(attr, aKey, value);
        return value;
    };
    const QString localId = read(QStringLiteral("lokalnyId"));
    if (localId.isEmpty())
        return;
    const QString ns = read(QStringLiteral("przestrzenNazw"));
    QString version = read(QStringLiteral("wersjaId"));
    // For example, T10:20:30 becomes T10-20-30. Spaces become "_" as well, except in model 2,
    // where they stay.
    version.replace(QLatin1Char(':'), QLatin1Char('-'));
    if (BaseMapModelVersion != 2)
        version.replace(QLatin1Char(' '), QLatin1Char('_'));
    // Only a missing lokalnyId gives an empty id. A missing namespace or version leaves its place
    // empty, so "abc" alone gives "_abc_".
    id = ns + QLatin1Char('_') + localId + QLatin1Char('_') + version;
}

QStringList CollectNetworkOwners(const std::shared_ptr<ICadModelEntities> &entities)
{
    QStringList owners;
    QSet<QString> seen;
    if (!entities)
        return owners;
    for (int i = 0; i < entities->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = entities->Item(i);
        if (!entity)
            continue;
        const QString xdata = entity->Get_XDataString();
        // Unlike GmlAttrIsNetworkCode, this test also lets "SUPS" objects through, so their owners
        // are listed too.
        if (!KvGetValue(xdata, QStringLiteral("KOD")).startsWith(QLatin1String("SU")))
            continue;
        for (const char *key : {"wladajacy", "przedstawiciel"}) {
            const QString value = KvGetValue(xdata, QString::fromLatin1(key));
            if (value.isEmpty())
                continue;
            const QString item = QString::fromLatin1(key) + QLatin1Char('=') + value;
            // The key is part of the compared text: ABC and Abc under wladajacy are one item, in
            // the spelling seen first, but the same name under przedstawiciel is another.
            if (!seen.contains(item.toCaseFolded())) {
                seen.insert(item.toCaseFolded());
                owners.append(item);
            }
        }
    }
    return owners;
}

namespace {

/// Selects the utility-network objects (not "SUPS") that aAccept takes; their number.
int GmlAttrSelectNetwork(const std::shared_ptr<ICadModelEntities> &aEntities,
                         const std::function<bool(const std::shared_ptr<ICadModelEntity> &)> &aAccept)
{
    int count = 0;
    for (int i = 0; aEntities && i < aEntities->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = aEntities->Item(i);
        // aAccept is asked last, so it may rely on a non-null entity with a network code.
        if (!entity || !GmlAttrIsNetworkCode(GmlAttrKod(entity)) || !aAccept(entity))
            continue;
        // Adds to the current selection without clearing it, and an object that was already
        // selected is counted too.
        entity->Set_Selected(true);
        ++count;
    }
    return count;
}

} // namespace

int SelectNetworkEntitiesWithoutOwner(const std::shared_ptr<ICadModelEntities> &entities)
{
    return GmlAttrSelectNetwork(entities, [](const std::shared_ptr<ICadModelEntity> &aEntity) {
        return KvGetValue(aEntity->Get_XDataString(), QStringLiteral("wladajacy")).isEmpty();
    });
}

int SelectNetworkEntities(const std::shared_ptr<ICadModelEntities> &entities, bool aVertexListOnly)
{
    return GmlAttrSelectNetwork(entities, [aVertexListOnly](const std::shared_ptr<ICadModelEntity> &aEntity) {
        return !aVertexListOnly || std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity) != nullptr;
    });
}

bool FindObjectOfHeightPoint(const std::shared_ptr<ICadModelEntity> &point,
                             const std::shared_ptr<ICadModelEntities> &entities,
                             std::shared_ptr<ICadModelEntity> &obj)
{
    obj.reset();
    if (!point || !entities)
        return false;
    const QString handle = point->Get_Handle();
    // An empty handle would match an empty item of a split list, as in "A||B".
    if (handle.isEmpty())
        return false;
    for (int i = 0; i < entities->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = entities->Item(i);
        if (!entity)
            continue;
        const QString xdata = entity->Get_XDataString();
        QString handles;
        // The key name follows the current model version, so the version must be the one the
        // objects were written for. The key is accepted with or without "ges:".
        if (!KvTryGetValue(xdata, HeightPointAttrName, handles)
            && !KvTryGetValue(xdata, QStringLiteral("ges:") + HeightPointAttrName, handles))
            continue;
        // Whole items are compared, case-sensitively, so the handle 1A is not found in a list that
        // holds only 1A2.
        if (handles.split(QLatin1Char('|')).contains(handle)) {
            obj = entity;
            return true;
        }
    }
    return false;
}
