// Labels of base-map objects and network letters; see BaseMapLabels.h.
#include "BaseMapLabels.h"

#include "GmlAttributeHelpers.h"
#include "InvariantNumbers.h"
#include "KeyValueString.h"
#include "SysErrors.h"

#include <cstdlib>

namespace {

QString BmlValue(const QString &aAttr, const char *aKey)
{
    return KvGetValue(aAttr, QString::fromLatin1(aKey));
}

bool BmlAlias(const QString &aAttr, const char *aKey, QString &aValue)
{
    return TryGetAttrValueWithAlias(aAttr, QString::fromLatin1(aKey), aValue);
}

QString BmlShort(const char *aAttrName, const QString &aValue)
{
    QString result;
    DictShortValue(QString::fromLatin1(aAttrName), aValue, result);
    return result;
}

/// The number in an attribute value (invariant format); 0 for anything else, an overflowing
/// exponent included, so that a broken value never stops a label.
double BmlNumber(const QString &aText)
{
    try {
        return InvariantStrToFloat(aText.trimmed());
    } catch (const EOverflow &) {
        return 0;
    }
}

bool BmlPositive(const QString &aText)
{
    return BmlNumber(aText) > 0;
}

/// The integer value of a text, 0 when it is missing or not an integer.
int BmlInt(const QString &aText)
{
    bool ok = false;
    const int value = aText.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString BmlUnknownLower()
{
    return QString(UnknownNetworkLetter).toLower();
}

/// Empties a value that holds an unresolved reference.
QString BmlResolved(const QString &aValue)
{
    return aValue.contains(QLatin1Char('$')) ? QString() : aValue;
}

// Expects an empty aLabel and leaves it empty when GetNetworkLetter finds no letter, even if the
// object's code is in the table below. No separate code is passed on, so the letter comes from the
// attributes or the element name.
void BmlGesNetworkLabel(const QString &aAttr, const QString &aElName, QString &aLabel)
{
    QString letter;
    GetNetworkLetter(aAttr, aElName, QString(), letter);
    letter = letter.toLower();
    if (letter.isEmpty())
        return;
    // A substring test, so "status=p" and "status=projektowany" both match. It comes before the
    // code table: a planned object shows "proj." and its letter, as in "proj.w", not its symbol.
    if (aAttr.contains(QLatin1String("status=p"))) {
        aLabel = QStringLiteral("proj.") + letter;
        return;
    }
    // These symbols replace the letter, and the first code found in the attribute string wins.
    // With KOD=SUWR the label is "H", whatever the letter was.
    static const std::pair<const char *, const char *> codes[] = {
        {"KOD=SUWR", "H"}, {"KOD=SUKN", "P"},  {"KOD=SUKM", "kl"}, {"KOD=SUKD", "sc"}, {"KOD=SUGV", "zg"},
        {"KOD=SUEA", "T"}, {"KOD=SUET", "Tr"}, {"KOD=SUTW", "WT"}, {"KOD=SUTK", "ts"}};
    for (const auto &[code, text] : codes)
        if (aAttr.contains(QLatin1String(code))) {
            aLabel = QString::fromUtf8(text);
            return;
        }
    aLabel = letter;
}

// Used for model versions below 3. A nil reason or an unresolved reference counts as no material.
// A material shortened to "zw" gives "j.żw." for BDZ_Jezdnia, "żw." for BDZ_Plac and "ch.żw." for
// a chodnik; a path of an unlisted kind shows just the material.
void BmlRoadLabelOld(const QString &aAttr, const QString &aElName, QString &aLabel)
{
    QString material = BmlValue(aAttr, "materialNaw");
    if (IsNilReason(material) || material.contains(QLatin1Char('$')))
        material.clear();
    if (!material.isEmpty()) {
        material = BmlShort("materialNaw", material);
        if (material == QLatin1String("zw"))
            material = QStringLiteral("żw");
        material += QLatin1Char('.');
    }
    if (aElName.contains(QLatin1String("BDZ_Jezdnia"))) {
        aLabel = QStringLiteral("j.") + material;
    } else if (aElName.contains(QLatin1String("BDZ_Plac"))) {
        aLabel = material;
    } else {
        const QString kind = BmlValue(aAttr, "rodzajCiagu");
        QString prefix;
        if (kind == QLatin1String("alejka"))
            prefix = QStringLiteral("al.");
        else if (kind == QLatin1String("chodnik"))
            prefix = QStringLiteral("ch.");
        else if (kind == QLatin1String("pasaz"))
            prefix = QStringLiteral("pas.");
        else if (kind == QLatin1String("sciezka"))
            prefix = QStringLiteral("sc.");
        aLabel = prefix + material;
    }
}

void BmlCommunicationLabel(const QString &aAttr, QString &aLabel)
{
    const QString surface = BmlResolved(BmlValue(aAttr, "rodzajNawierzchni"));
    if (!surface.isEmpty())
        aLabel = BmlShort("rodzajNawierzchni", surface) + QLatin1Char('.');
    const QString kind = BmlResolved(BmlValue(aAttr, "rodzajObiektu"));
    // Each kind is accepted under its long name and its one-letter form. The first two put a
    // prefix before the surface text already in aLabel, the other three replace that text. A
    // surface shortened to "b" gives "j.b." for a jezdnia but only "r" for a drogaRowerow.
    if (kind == QLatin1String("jezdnia") || kind == QLatin1String("j"))
        aLabel = QStringLiteral("j.") + aLabel;
    else if (kind == QLatin1String("chodnik") || kind == QLatin1String("c"))
        aLabel = QStringLiteral("ch.") + aLabel;
    else if (kind == QLatin1String("drogaRowerow") || kind == QLatin1String("g"))
        aLabel = QStringLiteral("r");
    else if (kind == QLatin1String("rowPrzydrozny") || kind == QLatin1String("r"))
        aLabel = QStringLiteral("w.");
    else if (kind == QLatin1String("rampa") || kind == QLatin1String("a"))
        aLabel = QStringLiteral("rmp");
}

void BmlWaterLabel(const QString &aAttr, QString &aLabel)
{
    aLabel = BmlResolved(BmlValue(aAttr, "nazwaWlasna"));
    if (!aLabel.isEmpty())
        return;
    // Substring tests: "rodzajObiektu=s" matches the one-letter value as well as a longer value
    // that begins with s. They are reached only when the object has no usable name of its own.
    if (aAttr.contains(QLatin1String("rodzajObiektu=s")) || aAttr.contains(QLatin1String("rodzajObiektu=m"))) {
        aLabel = QStringLiteral("w.");
    } else if (aAttr.contains(QLatin1String("rodzajObiektu=p"))) {
        aLabel = QStringLiteral("rzeka");
    } else if (aAttr.contains(QLatin1String("rodzajObiektu=o"))) {
        aLabel = QStringLiteral("molo");
    } else if (aAttr.contains(QLatin1String("rodzajObiektu=l"))) {
        aLabel = QStringLiteral("śl");
    } else if (aAttr.contains(QLatin1String("rodzajObiektu=i"))) {
        aLabel = BmlValue(aAttr, "informacjaDodatkowa");
        // The producer's standard text counts as no information, so it leads to "i.h." just as an
        // empty value does.
        if (aLabel == GmlProducerInfoText)
            aLabel.clear();
        if (aLabel.isEmpty())
            aLabel = QStringLiteral("i.h.");
    }
}

void BmlBuildingLabel(const QString &aAttr, const QString &aElName,
                      const std::shared_ptr<ICadModelEntities> &aEntities,
                      const std::shared_ptr<ICadModelEntity> &aBuilding, QString &aLabel)
{
    const char *classKey = "klasaWgPKOB";
    const char *dictKey = "klasaWgPKOB";
    if (BaseMapModelVersion >= 3) {
        // From version 3 the attribute name depends on the element, but either value is shortened
        // through the one dictionary rodzajWgKST.
        classKey = aElName.contains(QLatin1String("EGB_Budynek")) ? "rodzajWgKST" : "rodzajKST";
        dictKey = "rodzajWgKST";
    }
    QString buildingClass = BmlValue(aAttr, classKey);
    if (buildingClass.contains(QLatin1Char('$')) || IsNilReason(buildingClass))
        buildingClass.clear();
    if (!buildingClass.isEmpty())
        buildingClass = BmlShort(dictKey, buildingClass);
    aLabel = buildingClass;
    // HasBuildingBlock walks the entity list for each building, so above 100000 entities the
    // search is skipped and the storeys are added as if there were no block. A building with a
    // block shows its class alone; storey numbers then come from the block's own label.
    if (aEntities && aEntities->Get_Count() <= 100000 && HasBuildingBlock(aEntities, aBuilding))
        return;
    const QString above = BmlValue(aAttr, "liczbaKondygnacjiNadziemnych");
    const QString below = BmlValue(aAttr, "liczbaKondygnacjiPodziemnych");
    // Storeys above ground take precedence. A class "m" with 2 above and 1 below gives "m2"; with
    // none above it gives "m-1".
    if (BmlPositive(above))
        aLabel += above;
    else if (BmlPositive(below))
        aLabel += QLatin1Char('-') + below;
}

// A storey number of 0 stands for missing or unreadable. The first group shows the highest storey,
// the second the lowest, and the third shows both as soon as one is set, so 0 and 3 give "0/3". An
// unlisted kind leaves aLabel as it was.
void BmlBuildingBlockLabel(const QString &aAttr, QString &aLabel)
{
    const int lo = BmlInt(BmlValue(aAttr, "numerNajnizszejKondygnacji"));
    const int hi = BmlInt(BmlValue(aAttr, "numerNajwyzszejKondygnacji"));
    const QString kind = BmlValue(aAttr, "rodzajBloku");
    const auto is = [&kind](std::initializer_list<const char *> aNames) {
        for (const char *name : aNames)
            if (kind == QLatin1String(name))
                return true;
        return false;
    };
    if (is({"1", "kondygnacjeNadziemne", "n"})) {
        if (hi != 0)
            aLabel = QString::number(hi);
    } else if (is({"2", "kondygnacjePodziemne", "p"})) {
        // From version 3 the sign is rebuilt from the absolute value, so 2 and -2 both give "-2".
        // Older versions print the number as stored.
        if (lo != 0)
            aLabel = BaseMapModelVersion >= 3 ? QLatin1Char('-') + QString::number(std::abs(lo)) : QString::number(lo);
    } else if (is({"3", "4", "l", "a", "lacznik", "nawis"})) {
        if (lo != 0 || hi != 0)
            aLabel = QString::number(lo) + QLatin1Char('/') + QString::number(hi);
    } else if (is({"inny", "y"})) {
        if (lo != 0)
            aLabel = QString::number(lo);
        else if (hi != 0)
            aLabel = QString::number(hi);
    }
}

QString BmlLastDotPart(const QString &aText)
{
    QString part;
    ExtractLastDotPart(aText, part);
    return part;
}

/// Labels of the land and building register; false when the element is none of them.
bool BmlRegisterLabel(const QString &aAttr, const QString &aElName, QString &aLabel)
{
    const bool v3 = BaseMapModelVersion >= 3;
    if (aElName.contains(QLatin1String("EGB_DzialkaEwidencyjna"))) {
        aLabel = BmlLastDotPart(BmlValue(aAttr, "idDzialki"));
    } else if (aElName.contains(QLatin1String("EGB_ObrebEwidencyjny"))) {
        aLabel = BmlLastDotPart(BmlValue(aAttr, "idObrebu")) + QLatin1Char(' ') + BmlValue(aAttr, "nazwaWlasna");
    } else if (aElName.contains(QLatin1String("EGB_JednostkaEwidencyjna"))) {
        aLabel = BmlLastDotPart(BmlValue(aAttr, "idJednostkiEwid")) + QLatin1Char(' ')
                 + BmlValue(aAttr, "nazwaWlasna");
    } else if (aElName.contains(QLatin1String("EGB_KonturKlasyfikacyjny"))) {
        const QString ozu = BmlValue(aAttr, "OZU");
        // From version 3 the dictionary shortens the stored OZU value; before that it is used as
        // it stands. OZK is appended unchanged in both cases.
        aLabel = (v3 ? BmlShort("OZU", ozu) : ozu) + BmlValue(aAttr, "OZK");
    } else if (aElName.contains(QLatin1String("EGB_KonturUzytkuGruntowego"))) {
        const QString ofu = BmlValue(aAttr, "OFU");
        aLabel = v3 ? BmlShort("OFU", ofu) : ofu;
    } else if (aElName.contains(QLatin1String("EGB_Adres"))) {
        aLabel = BmlValue(aAttr, "numerPorzadkowy");
    } else {
        return false;
    }
    return true;
}

} // namespace

// With no entity list there is no search for building blocks, so a building's label includes its
// storeys whenever a count is positive.
void GetObjectLabel(const QString &attr, const QString &elName, QString &label)
{
    GetObjectLabelEx(attr, elName, nullptr, label, nullptr);
}

// Picks the label routine from the element name and the model version; the first matching branch
// wins. Linear elements must be tested first, because from version 3 the "GES_" test would catch
// them too. An element that no routine knows ends in BmlRegisterLabel, whose false result can be
// ignored because label is already empty.
void GetObjectLabelEx(const QString &attr, const QString &elName, const std::shared_ptr<ICadModelEntities> &entities,
                      QString &label, const std::shared_ptr<ICadModelEntity> &building)
{
    label.clear();
    const bool v3 = BaseMapModelVersion >= 3;
    bool conduit = false;
    bool housing = false;
    if (IsGesLinearElement(elName, conduit, housing))
        GetGesLabel(attr, elName, label);
    else if (v3 && elName.contains(QLatin1String("GES_")))
        BmlGesNetworkLabel(attr, elName, label);
    else if (!v3
             && (elName.contains(QLatin1String("BDZ_Jezdnia"))
                 || elName.contains(QLatin1String("BDZ_CiagRuchuPieszegoIRowerowego"))
                 || elName.contains(QLatin1String("BDZ_Plac"))))
        BmlRoadLabelOld(attr, elName, label);
    else if (v3 && elName.contains(QLatin1String("OT_Komunikacja")))
        BmlCommunicationLabel(attr, label);
    else if (v3 && elName.contains(QLatin1String("OT_Wody")))
        BmlWaterLabel(attr, label);
    else if (elName.contains(QLatin1String("_Budynek")))
        BmlBuildingLabel(attr, elName, entities, building, label);
    else if (elName.contains(QLatin1String("_BlokBudynku")))
        BmlBuildingBlockLabel(attr, label);
    else
        BmlRegisterLabel(attr, elName, label);
    // Some labels contain raw attribute text, so one that still holds a "$" is dropped as a whole.
    label = BmlResolved(label);
}

// Collects the text in L and assigns label on every way out, so its earlier content does not
// matter. On version 3 GES_PrzewodWodociagowy with liczbaPrzewodow=2, a type shortened to "o", a
// source shortened to "D" and srednica=110 gives "2", "w", "o", "D" and "110", together "2woD110".
void GetGesLabel(const QString &attr, const QString &elName, QString &label)
{
    const bool v3 = BaseMapModelVersion >= 3;
    QString name = elName;
    const qsizetype prefixAt = name.indexOf(QLatin1String("ges:"));
    if (prefixAt >= 0)
        name.remove(prefixAt, 4);
    bool conduit = false;
    bool housing = false;
    IsGesLinearElement(name, conduit, housing);
    if (name.isEmpty())
        conduit = true;

    QString L;
    QString N;
    QString T;
    QString value;

    // 1. The network letter from the element name or the network kind.
    if (conduit) {
        // With "ges:" removed, "GES_Przewod" fills indexes 0 to 10, so index 11 is the first
        // letter of the network's name: the W of GES_PrzewodWodociagowy becomes "w". The size test
        // keeps a bare GES_Przewod from being read past its end.
        if (name.contains(QLatin1String("Niezident")))
            N = BmlUnknownLower();
        else if (name.size() > 11)
            N = name.at(11).toLower();
    } else if (BmlAlias(attr, "rodzajSieci", value) && !value.isEmpty() && !value.contains(QLatin1Char('|'))) {
        // Only a single network gets here; a value with "|" lists several and leaves N empty. A
        // value that starts with "$" is unresolved, so N is emptied again and later steps may
        // still find a letter.
        N = value.contains(QLatin1String("niezident")) ? BmlUnknownLower() : QString(value.at(0).toLower());
        if (N == QLatin1String("$"))
            N.clear();
    }

    // 2. Counts and the housing kind.
    if (conduit) {
        if (BmlAlias(attr, "liczbaPrzewodow", value) && BmlNumber(value) > 1)
            L += value;
    } else {
        bool housingFound = false;
        QString housingKind;
        if (!v3) {
            if (BmlAlias(attr, "liczbaRur", value) && BmlNumber(value) > 1)
                L += value;
            housingFound = BmlAlias(attr, "obudowa", housingKind);
        } else {
            housingFound = BmlAlias(attr, "rodzajUrzadzenia", housingKind);
        }
        if (housingFound) {
            // This kind ends the label at once, without the count or any later step. It gives
            // "KT", except that from version 3 a planned one shows "proj." and the letter from
            // step 1.
            if (housingKind == QLatin1String("kanalTechnologiczny") || housingKind == QLatin1String("l")) {
                if (v3 && attr.contains(QLatin1String("status=p")))
                    label = QStringLiteral("proj.") + N.trimmed();
                else
                    label = QStringLiteral("KT");
                return;
            }
            L += BmlShort("obudowa", housingKind);
        }
    }

    // 3. The course of older conduits.
    if (!v3 && conduit && BmlAlias(attr, "przebieg", value)) {
        const QString course = BmlShort("przebieg", value);
        if (course == QLatin1String("n") || course == QLatin1String("z"))
            L += QLatin1Char('R') + course;
    }

    // 4. Network kinds and the type letter.
    const auto shortInElement = [&name](const char *aAttrName, const QString &aValue) {
        QString result;
        DictShortValueEx(QStringLiteral("GES"), name, QString::fromLatin1(aAttrName), aValue, result);
        return result;
    };
    struct TKind {
        const char *Letter;
        const char *OldAttr;
        int MaxShort;
        bool Upper;
    };
    static const TKind kinds[] = {{"w", "typWodoc", 1, false}, {"k", "typKanal", 1, false},
                                  {"g", "typGaz", 1, false},   {"c", "typCiep", 2, false},
                                  {"e", "typElektr", 2, true}};
    // From version 3 only the entry whose letter equals N is used. In older models an empty N lets
    // the first entry whose attribute is present decide the letter; once N is set, the remaining
    // entries no longer match.
    for (const TKind &kind : kinds) {
        const QString letter = QString::fromLatin1(kind.Letter);
        if (!(N == letter || (N.isEmpty() && !v3)))
            continue;
        const char *attrName = v3 ? "typPrzewodu" : kind.OldAttr;
        if (!BmlAlias(attr, attrName, value))
            continue;
        N = letter;
        const QString type = shortInElement(attrName, value);
        // Types for w, k and g must be exactly one character long, those for c and e at most two.
        // A type equal to the letter is not repeated, so "w" does not become "ww". An e type "s"
        // ends up as "eS".
        const bool fits = kind.MaxShort == 1 ? type.size() == 1 : type.size() <= kind.MaxShort;
        if (fits && type != N)
            T = kind.Upper ? type.toUpper() : type;
    }
    // These two networks have no table entry: t accepts only the type "s", while s accepts any
    // type of one character.
    if (v3 && N == QLatin1String("t") && BmlAlias(attr, "typPrzewodu", value)) {
        if (shortInElement("typPrzewodu", value) == QLatin1String("s"))
            T = QStringLiteral("s");
    } else if (v3 && N == QLatin1String("s") && BmlAlias(attr, "typPrzewodu", value)) {
        const QString type = shortInElement("typPrzewodu", value);
        if (type.size() == 1)
            T = type;
    }

    // 5. The letter itself.
    if (N.isEmpty())
        N = BmlUnknownLower();
    // The unknown letter could be filled in only after step 4, because in older models an empty N
    // tells that step to derive the letter from the type attributes.
    L += N;

    // 6. Planned and built states replace everything else.
    if (!v3) {
        if (BmlAlias(attr, "istnienie", value)) {
            const QString state = BmlShort("istnienie", value);
            if (state == QLatin1String("p") || state == QLatin1String("b")) {
                // Built from N and not from L, so a count or housing kind gathered so far is
                // dropped: a planned "2w" becomes "proj.w".
                label = (state == QLatin1String("p") ? QStringLiteral("proj.") : QStringLiteral("bud.")) + N;
                return;
            }
        }
    } else if (BmlAlias(attr, "status", value)
               && (value == QLatin1String("projektowany") || value == QLatin1String("p"))) {
        label = QStringLiteral("proj.") + N;
        return;
    }

    if (conduit) {
        // 7. Type letter and source.
        L += T;
        if (BmlAlias(attr, "zrodlo", value)) {
            QString source;
            DictShortValueEx(QStringLiteral("GES"), QString(), QStringLiteral("zrodlo"), value, source);
            // Only a short form of one character is shown, and "O" is left out as well; other
            // sources add nothing to the label.
            if (source.size() == 1 && source != QLatin1String("O"))
                L += source;
        }
        // 8. Diameter, or the vertical and horizontal size.
        QString vertical;
        QString horizontal;
        // The diameter is taken over as stored if it is above zero. Otherwise both sizes must be
        // above zero: 600 and 900 give "600/900".
        if (BmlAlias(attr, "srednica", value) && BmlPositive(value))
            L += value;
        else if (BmlAlias(attr, "wymiarPionowy", vertical) && BmlAlias(attr, "wymiarPoziomy", horizontal)
                 && BmlPositive(vertical) && BmlPositive(horizontal))
            L += vertical + QLatin1Char('/') + horizontal;
        // 9. Out of use.
        if (BmlAlias(attr, "eksploatacja", value) && BmlShort("eksploatacja", value) == QLatin1String("n"))
            L += v3 ? QStringLiteral("-niecz.") : QStringLiteral("-n");
    }
    // For a housing, L holds no more than the count, the housing kind and the letter, because the
    // type letter and everything after it are added for conduits only.
    label = L;
}

// Tries the attributes, then the element name, then the object code, and leaves letter empty when
// none of them decides. Element names are compared with their "ges:" prefix here, whereas
// GetGesLabel strips it first.
void GetNetworkLetter(const QString &attr, const QString &elName, const QString &code, QString &letter)
{
    letter.clear();
    const bool v3 = BaseMapModelVersion >= 3;
    const QString unknown(UnknownNetworkLetter);

    // 1 and 2: from the attributes.
    if (attr.contains(QLatin1String("obudowa=kanalTechnologiczny"))) {
        letter = QStringLiteral("M");
        return;
    }
    const QString network = BmlValue(attr, "rodzajSieci");
    if (!network.isEmpty()) {
        // Comparing from the second letter on accepts the word with a capital or a small n. Any
        // other value gives its first character in upper case.
        letter = network.contains(QLatin1String("iezidentyfikowan")) ? unknown : QString(network.at(0).toUpper());
        return;
    }

    // 3. From the element name.
    if (!elName.isEmpty()) {
        static const QString conduitPrefix = QStringLiteral("ges:GES_Przewod");
        static const QString devicePrefix = QStringLiteral("ges:GES_UrzadzeniaSiec");
        if (elName.startsWith(conduitPrefix) && elName.size() > conduitPrefix.size()) {
            // The character right behind the prefix names the network: "ges:GES_PrzewodGazowy"
            // gives "G". An N there belongs to the unidentified network and is replaced by the
            // unknown letter.
            letter = elName.at(conduitPrefix.size()).toUpper();
            if (letter == QLatin1String("N"))
                letter = unknown;
            return;
        }
        if (v3) {
            if (elName == QLatin1String("ges:GES_UrzadzenieNiezidentyfikowane")) {
                letter = unknown;
                return;
            }
            if (elName == QLatin1String("ges:GES_UrzadzeniaTechniczneSieciSpecjalnej")) {
                letter = QStringLiteral("S");
                return;
            }
            if (elName.startsWith(devicePrefix)) {
                if (elName == QLatin1String("ges:GES_UrzadzeniaSiecNiezidentyfikowana"))
                    letter = unknown;
                else if (elName.size() > devicePrefix.size())
                    letter = elName.at(devicePrefix.size());
                // A name that consists of the prefix alone yields no letter, and the search goes
                // on to the object code.
                if (!letter.isEmpty())
                    return;
            }
        } else if (!attr.isEmpty()) {
            if (elName == QLatin1String("ges:GES_UrzadzenieTechniczneZwiazaneZSiecia")) {
                const QString kind = BmlValue(attr, "rodzajUrzadz");
                static const std::pair<const char *, const char *> lists[] = {
                    {"kratkaSciekowa;odwodnienieLiniowe;osadnikKanalizacjiLokalnej;wylotKanalu;e;", "K"},
                    {"hydrant;hydrofornia;studnia;studniaGlebinowa;zdrojUliczny;r;h;g;", "W"},
                    {"kontenerTelekomunikacyjny;slupekTelekomunikacyjny;szafaTelekomunikacyjna", "T"},
                    {"slupowaStacjaTransformatorowa;stacjaTransformatorowa;szafaElektroenergetyczna;t;o;a;", "E"},
                    {"stacjaGazowa;szafaGazowa;v;", "G"}};
                // An absent kind would occur in every list; it names no network.
                for (const auto &[list, result] : lists)
                    if (!kind.isEmpty() && QString::fromLatin1(list).contains(kind)) {
                        letter = QString::fromLatin1(result);
                        return;
                    }
            } else if (elName == QLatin1String("ges:GES_BudowlaPodziemna")) {
                const QString kind = BmlValue(attr, "rodzajBudowli");
                if (kind.isEmpty()
                    || QStringLiteral("przejsciePodziemne;tunelDrogowy;tunelKolejowy;tunelMetra;"
                                      "tunelTramwajowy;kanalTechnologiczny;inna")
                           .contains(kind)) {
                    letter = QStringLiteral("M");
                    return;
                }
            } else if (elName == QLatin1String("ges:GES_ObudowaPrzewodu")) {
                const QString kind = BmlValue(attr, "obudowa");
                if (kind == QLatin1String("kanalCieplowniczy"))
                    letter = QStringLiteral("C");
                else if (kind == QLatin1String("rurociagTelekomunikacyjny"))
                    letter = QStringLiteral("T");
                if (!letter.isEmpty())
                    return;
            } else if (elName == QLatin1String("ges:GES_SlupIMaszt")) {
                const QString kind = BmlValue(attr, "rodzajSlup");
                if (kind.isEmpty()) {
                    // no kind, no network
                } else if (QStringLiteral("latarnia;masztOswietleniowy;slupTrakcjiKolejowej,slupTrakcjiTramwajowej,"
                                          "slupTrakcjiTrolejbusowej,turbinaWiatrowa")
                               .contains(kind)) {
                    letter = QStringLiteral("E");
                    return;
                } else if (QStringLiteral("masztTelekomunikacyjny;wiezaTelekomunikacyjna").contains(kind)) {
                    letter = QStringLiteral("T");
                    return;
                }
            }
        }
    }

    // 4. From an object code.
    if (code.isEmpty() || code.startsWith(QLatin1String("EGB")))
        return;
    const qsizetype underscore = code.indexOf(QLatin1Char('_'));
    // Positions counted from 1, as the codes are documented.
    const qsizetype position = underscore + 1;
    // Needs at least three characters before the underscore. With exactly four the code must also
    // begin with S, so "ABCD_1" gives nothing. A code that enters this block never reaches the
    // rules further down, even if no letter was found.
    if (underscore >= 0 && position >= 4) {
        if (position == 5 && !code.startsWith(QLatin1Char('S')))
            return;
        if (underscore + 1 < code.size()) {
            // SUEP and SUTP come first because the digit rule would pick the P before the
            // underscore. "SUEP_1" gives "E", while "SUPW_1" gives "W". If no digit follows the
            // underscore, the character there is the letter: "SUPW_K" gives "K".
            if (code.startsWith(QLatin1String("SUEP")))
                letter = QStringLiteral("E");
            else if (code.startsWith(QLatin1String("SUTP")))
                letter = QStringLiteral("T");
            else if (code.at(underscore + 1).isDigit())
                letter = code.at(underscore - 1);
            else
                letter = code.at(underscore + 1);
        }
        return;
    }
    if (code.size() < 4)
        return;
    // The P and the network letter change places between the models: "SUEP" gives "E" from version
    // 3, "SUPE" gives "E" before it. The test on the third character rejects "SUPP".
    if (v3) {
        if (code.startsWith(QLatin1String("SU")) && code.at(2) != QLatin1Char('P') && code.at(3) == QLatin1Char('P'))
            letter = code.at(2);
    } else if (code.startsWith(QLatin1String("SUP"))) {
        letter = code.at(3);
    }
}

// Sets both flags on every call and works with or without the "ges:" prefix. GES_ObudowaPrzewodu
// counts as housing only, because "GES_" has to stand directly before "Przewod" for a conduit.
bool IsGesLinearElement(const QString &elName, bool &conduit, bool &housing)
{
    conduit = elName.contains(QLatin1String("GES_Przewod"));
    housing = elName.contains(QLatin1String("GES_Obudowa"))
              || elName.contains(QLatin1String("GES_UrzadzeniaTowarzyszczaceLiniowe"));
    return conduit || housing;
}

bool HasBuildingBlock(const std::shared_ptr<ICadModelEntities> &entities,
                      const std::shared_ptr<ICadModelEntity> &building)
{
    if (!entities || !building)
        return false;
    TCadPoint3D minPoint{};
    TCadPoint3D maxPoint{};
    if (!building->GetBoundingBox(minPoint, maxPoint))
        return false;
    // The box grows by 0.1 on each side in X and Y, so a block whose outline coincides with the
    // building's or passes it slightly still counts as inside. Z stays as reported.
    minPoint.X -= 0.1;
    minPoint.Y -= 0.1;
    maxPoint.X += 0.1;
    maxPoint.Y += 0.1;
    const QString reference = QStringLiteral("budynekZBlokiemBud=") + building->Get_Handle();
    for (int i = 0; i < entities->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = entities->Item(i);
        // The box test comes first, so attribute strings are read only for entities within the
        // building's box. Null entries are passed over.
        if (entity && entity->IsInsideRect(minPoint, maxPoint) && entity->Get_XDataString().contains(reference))
            return true;
    }
    return false;
}
