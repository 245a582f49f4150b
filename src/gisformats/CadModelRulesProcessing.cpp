// The rules processor; see CadModelRulesProcessing.h.
#include "CadModelRulesProcessing.h"

#include "BaseMapLabels.h"
#include "CadModelTools.h"
#include "CadPropertyCodes.h"
#include "GmlAttributeHelpers.h"
#include "KeyValueString.h"
#include "Lang.h"

#include <QDateTime>
#include <QHash>
#include <QStringMatcher>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <vector>

// Gives entities their final code, layer and display properties by running an ordered rule list
// over a collection. AssignRulesToEntities visits the entities on the layer a rule names, checks
// geometry and then attribute conditions, and hands a match to ApplyRuleDataAndPropsToEntity,
// which rewrites the attribute string, sets the properties and selects the entity. That selection
// flag is what the steps share: a selected entity is passed over by later rules, so rule order
// decides the outcome. LoadGmRuleFile appends rules and SortImportRules orders them;
// LinkHeightPointRules stores list indexes, so it has to run after both.
const QString UnrecognisedLayerPrefix = QStringLiteral("_nierozpoznane_");

namespace {

QString RulesProgressText()
{
    return TranslateUserMsg(QStringLiteral("msgRulesProgress"), QStringLiteral("Analizuję atrybuty..."));
}

/// Does the entity have the geometry the rule's target type asks for?
bool RulesMatchDestType(const QString &aDestType, const std::shared_ptr<ICadModelEntity> &aEntity, int aGmlType)
{
    const int kind = aEntity->Get_EntityType();
    // A closed complex counts as GM_Surface only when aGmlType is 4; for other producers the
    // entity itself must be closed. GM_MultiSurface below takes either form whatever the producer.
    if (aDestType == QLatin1String("GM_Surface"))
        return IsEntityClosedEx(aEntity, false) || (aGmlType == 4 && IsClosedComplex(aEntity, false));
    if (aDestType == QLatin1String("GM_Curve"))
        return kind == cmePolyline || kind == cmeArc || kind == cmePolyarc;
    if (aDestType == QLatin1String("GM_Point"))
        return kind == cmeSymbol;
    if (aDestType == QLatin1String("GM_MultiSurface"))
        return IsClosedComplex(aEntity, true) || IsEntityClosed(aEntity);
    if (aDestType == QLatin1String("GM_MultiCurve"))
        return IsPolylineComplex(aEntity) || kind == cmePolyline;
    if (aDestType == QLatin1String("GM_MultiPoint"))
        return IsStraightPolyline(aEntity);
    return false;
}

/// V meets C: equal; "false"/"0" and "true"/"1"; or some "|"-separated part in common.
bool RulesValueMeets(const QString &aValue, const QString &aCondition)
{
    if (aValue == aCondition)
        return true;
    // The two boolean spellings work one way: condition "false" accepts the value "0", but
    // condition "0" does not accept "false".
    if (aCondition == QLatin1String("false") && aValue == QLatin1String("0"))
        return true;
    if (aCondition == QLatin1String("true") && aValue == QLatin1String("1"))
        return true;
    if (!aValue.contains(QLatin1Char('|')) && !aCondition.contains(QLatin1Char('|')))
        return false;
    // Parts are compared whole: value "a|b" meets condition "b|c" through "b", while "ab|c" does
    // not meet "a". One side may be a single text, so "a|b" also meets plain "a".
    const QStringList conditionParts = aCondition.split(QLatin1Char('|'));
    for (const QString &part : aValue.split(QLatin1Char('|')))
        if (conditionParts.contains(part))
            return true;
    return false;
}

bool RulesIsValidDestType(const QString &aDestType)
{
    static const QStringList types = {QStringLiteral("GM_Point"),      QStringLiteral("GM_Curve"),
                                      QStringLiteral("GM_Surface"),    QStringLiteral("GM_MultiPoint"),
                                      QStringLiteral("GM_MultiCurve"), QStringLiteral("GM_MultiSurface")};
    return types.contains(aDestType);
}

/// -1 when only a has the property, 1 when only b has it, 0 otherwise.
int RulesPrefer(bool aHas, bool bHas)
{
    // Swapping the two arguments swaps the sign of the result, which CompareImportRules needs to
    // stay a consistent ordering.
    if (aHas == bHas)
        return 0;
    return aHas ? -1 : 1;
}

bool RulesHasSupLinetype(const TGM_rule &aRule)
{
    return IsPipeLinetype(KvGetValue(aRule.EntityProps, QStringLiteral("LS")));
}

} // namespace

TCadModelRulesProcessor::TCadModelRulesProcessor(const std::shared_ptr<ICadModelEntities> &aEntities,
                                                 const TGmRuleList *aRules)
    : fEntities(aEntities), fRules(aRules)
{
}

void TCadModelRulesProcessor::AssignRulesToEntities(const std::shared_ptr<ICadModelEntities> &entities,
                                                    const TGmRuleList &Rules, int GmlType,
                                                    const TProgressCallbackProc &ProgressCallbackProc)
{
    if (!entities)
        return;
    int count = entities->Get_Count();
    // Computed in double because the product of entities and rules can exceed the range of int.
    // With no entities it is zero, but then no pair exists and the division in progress is not
    // reached.
    const double total = double(count) * double(Rules.size());
    qint64 counter = 0; // the (rule, entity) pairs gone through, as progress
    QElapsedTimer clock;
    clock.start();
    // A negative value means nothing was reported yet, so the first due pair is told at once;
    // later ones wait until more than 1000 ms have passed.
    qint64 lastReport = -1;
    // A rule takes only entities on its layer. The entities are listed by the layer they have
    // before the first rule: an entity leaves its layer only when a rule takes it, and a taken
    // entity is passed over by every later rule, so each rule looks at its layer's list alone.
    QHash<QString, std::vector<int>> byLayer;
    const auto listByLayer = [&] {
        byLayer.clear();
        // Going up through the collection leaves each list in ascending order. The rule loop
        // relies on that when it counts the gap between one listed entity and the next.
        for (int i = 0; i < count; ++i) {
            const std::shared_ptr<ICadModelEntity> entity = entities->Item(i);
            if (entity && entity->Get_EntityType() != cmeNone)
                byLayer[entity->Get_LayerName()].push_back(i);
        }
    };
    listByLayer();
    // Progress is told at every hundredth pair of an entity still free, as when each rule went
    // through every entity; false when the user stops.
    const auto progress = [&](qint64 aPair, const std::shared_ptr<ICadModelEntity> &aEntity) {
        if (!ProgressCallbackProc || aPair % 100 != 0 || !aEntity || aEntity->Get_Selected()
            || aEntity->Get_EntityType() == cmeNone || (lastReport >= 0 && clock.elapsed() - lastReport <= 1000))
            return true;
        lastReport = clock.elapsed();
        bool goOn = true;
        ProgressCallbackProc(double(aPair) * 100.0 / total, RulesProgressText(), goOn);
        return goOn;
    };
    // The hundredth pairs among the entities [aFrom, aTo) a rule passes over.
    const auto progressOver = [&](int aFrom, int aTo) {
        if (!ProgressCallbackProc)
            return true;
        // Pairs are numbered from 1 across all rules. With counter 250, aFrom 0 and aTo 180, first
        // is 251, rounded up to 300; pairs 300 and 400 are then tried, which are the entities at
        // index 49 and 149.
        const qint64 first = counter + aFrom + 1;
        for (qint64 pair = (first + 99) / 100 * 100; pair <= counter + aTo; pair += 100)
            if (!progress(pair, entities->Item(int(pair - counter - 1))))
                return false;
        return true;
    };
    // A lasting empty list lets onLayer be a plain reference in both cases, without copying a
    // vector for each rule.
    static const std::vector<int> none;
    for (int ruleNum = 0; ruleNum < int(Rules.size()); ++ruleNum) {
        const TGM_rule &rule = *Rules[size_t(ruleNum)];
        // The element name must be qualified: "ges:ABC" looks on LayerPrefix followed by "ABC". A
        // rule without a colon is skipped and adds nothing to the progress counter.
        const qsizetype colon = rule.XML_ElementName.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString layer = LayerPrefix + rule.XML_ElementName.mid(colon + 1);
        QStringList names;
        QStringList values;
        int elementCount = 0;
        // The conditions are split once per rule here, so the entity loop can use the
        // GM_ExamineAttr overload that takes ready lists.
        SplitRuleXmlElementsToArrays(rule.XML_ChildElements, names, values, elementCount);
        // Something called during the previous rule, such as the event handler, may have added or
        // removed entities, which would make the stored indexes wrong. Only a changed number is
        // noticed, and only between rules.
        if (entities->Get_Count() != count) {
            count = entities->Get_Count();
            listByLayer();
        }
        const auto listed = byLayer.constFind(layer);
        // This refers into byLayer, so byLayer must not be rebuilt while the loop below runs; that
        // is why the relisting stands before it.
        const std::vector<int> &onLayer = listed == byLayer.cend() ? none : listed.value();
        int next = 0; // the first entity whose pair is not counted yet
        for (const int i : onLayer) {
            // Counts the entities between the last listed one and this one, so progress advances
            // as if the whole collection were walked. A stop leaves the entities already taken as
            // they are.
            if (!progressOver(next, i))
                return;
            next = i + 1;
            const std::shared_ptr<ICadModelEntity> entity = entities->Item(i);
            if (!entity || entity->Get_Selected())
                continue;
            if (!progress(counter + i + 1, entity))
                return;
            // The list shows layers as they were when it was made. An entity moved since then
            // without being selected, for instance by the event handler, must not be taken for its
            // old layer.
            if (entity->Get_LayerName() != layer)
                continue;
            if (!RulesMatchDestType(rule.DestType, entity, GmlType))
                continue;
            if (!GM_ExamineAttr(entity->Get_XDataString(), rule.XML_NsId, names, values, elementCount))
                continue;
            // A handler that clears the flag leaves the entity unselected, so a later rule can
            // still take it.
            bool apply = true;
            if (OnBeforeApplyRuleEvent)
                OnBeforeApplyRuleEvent(entity, rule, apply);
            if (!apply)
                continue;
            ApplyRuleDataAndPropsToEntity(rule, ruleNum, entity);
            if (rule.ChildObjAttrName.isEmpty())
                continue;
            // Read after the rule was applied, when the rule's namespace prefix is already gone
            // from the keys. ChildObjAttrName therefore has to be the bare key.
            const QString handles = KvGetValue(entity->Get_XDataString(), rule.ChildObjAttrName);
            if (handles.isEmpty())
                continue;
            // The number indexes the same Rules list. The check comes after the entity was changed
            // and selected, so the exception leaves that entity and all earlier ones processed.
            if (rule.ChildObjRuleNum < 0 || rule.ChildObjRuleNum >= int(Rules.size()))
                throw EListError(QStringLiteral("List index out of bounds (%1)").arg(rule.ChildObjRuleNum));
            // Dependent objects are taken by handle alone, without testing layer, geometry or
            // conditions, and are selected so that later rules pass them over. The dependent
            // rule's own ChildObjAttrName is not followed, so the link goes one level deep.
            ApplyRuleDataAndPropsToEnties(*Rules[size_t(rule.ChildObjRuleNum)], rule.ChildObjRuleNum, handles,
                                          entities);
        }
        // Counts the entities after the last listed one, or the whole collection when the layer
        // has none.
        if (!progressOver(next, count))
            return;
        counter += count;
    }
    // Told directly, past the one-second limit, because the last regular report may lie well below
    // 100. The continue flag no longer matters here.
    if (ProgressCallbackProc) {
        bool goOn = true;
        ProgressCallbackProc(100.0, RulesProgressText(), goOn);
    }
}

void TCadModelRulesProcessor::SplitRuleXmlElementsToArrays(const QString &ruleXML_ChildElements,
                                                           QStringList &ruleXmlElNames, QStringList &ruleXmlElValues,
                                                           int &ruleElCount)
{
    ruleXmlElNames.clear();
    ruleXmlElValues.clear();
    // "a=1;b;c=x=y;" gives the names a, b, c with the values "1", "" and "x=y". Empty parts are
    // dropped, so a trailing ";" does not create a condition without a name.
    for (const QString &item : ruleXML_ChildElements.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        ruleXmlElNames.append(eq < 0 ? item : item.left(eq));
        ruleXmlElValues.append(eq < 0 ? QString() : item.mid(eq + 1));
    }
    ruleElCount = int(ruleXmlElNames.size());
}

// Splits the conditions anew on each call, which suits a single test; a loop over many entities
// should split once and use the other overload.
bool TCadModelRulesProcessor::GM_ExamineAttr(const QString &attr, const TGM_rule &rule)
{
    QStringList names;
    QStringList values;
    int count = 0;
    SplitRuleXmlElementsToArrays(rule.XML_ChildElements, names, values, count);
    return GM_ExamineAttr(attr, rule.XML_NsId, names, values, count);
}

bool TCadModelRulesProcessor::GM_ExamineAttr(const QString &attr, const QString &ruleXML_NsId,
                                             const QStringList &ruleXmlElNames, const QStringList &ruleXmlElValues,
                                             int ruleElCount)
{
    // All conditions must hold, and a rule without conditions accepts any attribute string.
    for (int i = 0; i < ruleElCount; ++i) {
        bool found = false;
        QString value;
        KvFind(attr, ruleXmlElNames[i], found, value);
        // The prefixed key is tried only when the bare one is absent; a bare key with the wrong
        // value is not rescued by a prefixed one.
        if (!found)
            KvFind(attr, ruleXML_NsId + QLatin1Char(':') + ruleXmlElNames[i], found, value);
        // A missing key fails even a condition with an empty value, so the condition "b" asks for
        // a key b that is present and empty.
        if (!found || !RulesValueMeets(value, ruleXmlElValues[i]))
            return false;
    }
    return true;
}

QString RulesSharedText(const QString &aText)
{
    // Per thread, without locks; bounded, for a caller that feeds it texts of every entity.
    constexpr qsizetype cMaxSharedTexts = 4096;
    thread_local QHash<QString, QString> texts;
    auto it = texts.constFind(aText);
    if (it != texts.cend())
        return it.value();
    // Clearing drops only the table's own references; texts already handed out stay valid because
    // QString counts its references. Equal texts asked for later share a new copy.
    if (texts.size() >= cMaxSharedTexts)
        texts.clear();
    // Key, value and returned text all share one buffer through QString's implicit sharing.
    texts.insert(aText, aText);
    return aText;
}

void TCadModelRulesProcessor::ApplyPropsToEntity(const QString &EntityProps, const std::shared_ptr<ICadModelEntity> &Entity)
{
    if (!Entity)
        return;
    const QString xdata = Entity->Get_XDataString();
    QString layer = KvGetValue(EntityProps, QStringLiteral("LA"));
    // Looked for in the attributes of every object: the search tables are made once.
    static const QStringMatcher endedNeedle(u"koniecObiekt="), versionEndedNeedle(u"koniecWersjiObiektu="),
        versionEndedOldNeedle(u"koniecWersjaObiekt=");
    // An ended object takes precedence over an ended version, so an entity carrying both marks
    // gets the first prefix: layer "ABC" becomes "_usuniete_ABC". The search runs over the raw
    // string, so the key is found with or without a namespace prefix and also inside nested
    // groups.
    if (endedNeedle.indexIn(xdata) >= 0)
        layer = QStringLiteral("_usuniete_") + layer;
    else if (versionEndedNeedle.indexIn(xdata) >= 0 || versionEndedOldNeedle.indexIn(xdata) >= 0)
        layer = QStringLiteral("_nieaktualne_") + layer;
    layer = RulesSharedText(layer);
    bool ok = false;
    // A missing or non-numeric colour becomes 0, and so does the weight below; a missing linetype
    // becomes "0". The entity's previous values are therefore replaced, not kept.
    int colour = KvGetValue(EntityProps, QStringLiteral("CO")).trimmed().toInt(&ok);
    if (!ok)
        colour = 0;
    QString linetype = KvGetValue(EntityProps, QStringLiteral("LS"));
    if (linetype.isEmpty())
        linetype = QStringLiteral("0");
    linetype = RulesSharedText(linetype);
    int weight = KvGetValue(EntityProps, QStringLiteral("LW")).trimmed().toInt(&ok);
    if (!ok)
        weight = 0;

    // A std::function is used because the lambda calls itself for the members of a complex, which
    // may be complexes too. It captures locals by reference, so it must not outlive this call.
    const std::function<void(const std::shared_ptr<ICadModelEntity> &)> apply =
        [&](const std::shared_ptr<ICadModelEntity> &aEntity) {
            aEntity->Set_LayerName(layer);
            aEntity->Set_Color(qint16(colour));
            aEntity->Set_Linetype(linetype);
            aEntity->Set_Lineweight(UstnWeightToLineWeight(weight));
            if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity)) {
                // Without an SN key the block name is set to an empty text, replacing the one the
                // symbol had.
                symbol->Set_Name(RulesSharedText(KvGetValue(EntityProps, QStringLiteral("SN"))));
            } else if (const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(aEntity)) {
                const std::shared_ptr<ICadModelEntities> members = complex->Get_Members();
                for (int i = 0; members && i < members->Get_Count(); ++i)
                    if (const std::shared_ptr<ICadModelEntity> member = members->Item(i))
                        apply(member);
            }
        };
    apply(Entity);
}

void TCadModelRulesProcessor::ApplyRuleDataAndPropsToEntity(const TGM_rule &rule, int ruleNum,
                                                            const std::shared_ptr<ICadModelEntity> &Entity)
{
    if (!Entity)
        return;
    // With rule 3, prefix "ges" and code "ABC", the string "ges:a=1" becomes "RULE=3;KOD=ABC;a=1".
    // The selection flag is not tested here, so callers must do it: a second call would put
    // another RULE and KOD in front.
    const QString xdata = RemoveKeyPrefix(Entity->Get_XDataString(), rule.XML_NsId);
    Entity->Set_XDataString(QStringLiteral("RULE=") + QString::number(ruleNum) + QStringLiteral(";KOD=")
                            + KvGetValue(rule.EntityProps, QStringLiteral("KOD")) + QLatin1Char(';') + xdata);
    ApplyPropsToEntity(rule.EntityProps, Entity);
    Entity->Set_Selected(true);
}

void TCadModelRulesProcessor::ApplyRuleDataAndPropsToEnties(const TGM_rule &rule, int ruleNum,
                                                            const QString &entHandles,
                                                            const std::shared_ptr<ICadModelEntities> &entities)
{
    if (!entities)
        return;
    for (const QString &handle : entHandles.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        // A handle that yields no object, or an object that is not an entity, gives null from the
        // cast and is passed over.
        const auto entity = std::dynamic_pointer_cast<ICadModelEntity>(entities->HandleToObject(handle));
        // Entities that already have a rule keep it. The flag also makes a handle listed twice
        // count once.
        if (!entity || entity->Get_Selected())
            continue;
        ApplyRuleDataAndPropsToEntity(rule, ruleNum, entity);
    }
}

void FreeGmRuleList(TGmRuleList &list)
{
    // Destroys the rules with their owning pointers, so any PGM_rule obtained from
    // FindHeightPointRule is invalid afterwards.
    list.clear();
}

// Copies the string in one pass and drops the marker only at positions where a key can begin. With
// prefix "ges", the text ges:a=ges:b;ges:c(ges:d="x y")=(ges:e=1) becomes a=ges:b;c(d="x
// y")=(e=1).
QString RemoveKeyPrefix(const QString &aAttr, const QString &aPrefix)
{
    // An empty prefix would make the marker a lone ":", and keys that begin with a colon would
    // lose it.
    if (aPrefix.isEmpty())
        return aAttr;
    const QString marker = aPrefix + QLatin1Char(':');
    // What the scanner reads: a key of an item, a value, or the XML attributes of a key in
    // parentheses (blank-separated name="value" items). Each "(" remembers where to go back.
    enum TMode { mKey, mValue, mSub };
    std::vector<TMode> back;
    TMode mode = mKey;
    bool atKeyStart = true;
    bool inQuote = false;
    QString out;
    out.reserve(aAttr.size());
    const qsizetype n = aAttr.size();
    qsizetype i = 0;
    while (i < n) {
        if (atKeyStart) {
            // Cleared before the test, so one prefix at most is removed from a key: "ges:ges:a"
            // becomes "ges:a".
            atKeyStart = false;
            if (QStringView(aAttr).mid(i).startsWith(marker)) {
                i += marker.size();
                continue;
            }
        }
        const QChar c = aAttr.at(i++);
        out.append(c);
        switch (mode) {
        case mKey:
            if (c == QLatin1Char('=')) {
                mode = mValue;
            } else if (c == QLatin1Char('(')) {
                // A parenthesis right after a key holds its XML attributes; the closing one
                // returns to the key, where "=" is still expected.
                back.push_back(mKey);
                mode = mSub;
                atKeyStart = true;
            } else if (c == QLatin1Char(';')) {
                atKeyStart = true;
            } else if (c == QLatin1Char(')') && !back.empty()) {
                mode = back.back();
                back.pop_back();
            }
            break;
        case mValue:
            // Inside a nested group this begins the group's next item. The stack is left alone, so
            // the group's ")" still finds its way back to the outer value.
            if (c == QLatin1Char(';')) {
                mode = mKey;
                atKeyStart = true;
            } else if (c == QLatin1Char('(')) {
                // A "(" in a value opens a group of items with keys of their own, so scanning goes
                // on in key mode and the first key can lose its prefix at once.
                back.push_back(mValue);
                mode = mKey;
                // Without this the group's first key would keep its prefix, as no ";" stands
                // before it.
                atKeyStart = true;
            } else if (c == QLatin1Char(')') && !back.empty()) {
                // Ends the group after its last value. A ")" with no open group is copied like any
                // other character.
                mode = back.back();
                back.pop_back();
            }
            break;
        case mSub:
            // Blanks and parentheses between quotes belong to the attribute's value and must
            // neither start a name nor end the list.
            if (inQuote) {
                inQuote = c != QLatin1Char('"');
            } else if (c == QLatin1Char('"')) {
                inQuote = true;
            } else if (c == QLatin1Char(' ')) {
                atKeyStart = true;
            } else if (c == QLatin1Char(')')) {
                mode = back.empty() ? mKey : back.back();
                if (!back.empty())
                    back.pop_back();
            }
            break;
        }
    }
    return out;
}

PGM_rule FindHeightPointRule(const TGmRuleList &aRules, const QString &aKey, bool aConduit, int &aIndex)
{
    // Set first, so the caller gets -1 together with the null result when nothing fits.
    aIndex = -1;
    for (int i = 0; i < int(aRules.size()); ++i) {
        TGM_rule &rule = *aRules[size_t(i)];
        if (rule.XML_ElementName != HeightPointElementName)
            continue;
        const QString layer = KvGetValue(rule.EntityProps, QStringLiteral("LA"));
        // Equality of the two flags makes one test serve both cases: conduit layers pass when
        // aConduit is true, the others when it is false. The comparison is case-sensitive.
        if (layer.contains(QLatin1String("przewo")) != aConduit)
            continue;
        QString letter;
        GetNetworkLetter(QString(), QString(), layer, letter);
        // The first fitting rule wins. The pointer survives a later sort, since the list moves
        // owning pointers and not the rules, but the index does not.
        if (letter == aKey) {
            aIndex = i;
            return &rule;
        }
    }
    return nullptr;
}

void LinkHeightPointRules(TGmRuleList &aRules)
{
    for (const std::unique_ptr<TGM_rule> &rule : aRules) {
        // Height-point rules are the targets of the links and get none themselves; rules of other
        // namespaces keep what they have.
        if (rule->XML_NsId != QLatin1String("ges") || rule->XML_ElementName == HeightPointElementName)
            continue;
        const bool conduit = rule->XML_ElementName.contains(QLatin1String("Przewo"));
        QString key;
        // The key comes from the conditions and element name here, but from the layer name in
        // FindHeightPointRule. A link forms only when both give the same letter.
        GetNetworkLetter(rule->XML_ChildElements, rule->XML_ElementName, QString(), key);
        if (key.isEmpty())
            continue;
        int index = -1;
        if (FindHeightPointRule(aRules, key, conduit, index)) {
            // The attribute name is what switches a link on: ChildObjRuleNum starts at 0, itself a
            // valid index, so a rule without a match has to keep an empty name to stay unlinked.
            rule->ChildObjAttrName = HeightPointAttrName;
            rule->ChildObjRuleNum = index;
        }
    }
}

void FillGmlDatePlaceholders(QString &text)
{
    // The clock is read once, so all placeholders in the text agree even when the call runs across
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    // A colon between the time fields keeps the result a valid GML date-time.
    text.replace(QLatin1String("$gmldatetime"), now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
    const QString date = now.toString(QStringLiteral("yyyy-MM-dd"));
    text.replace(QLatin1String("$datapom"), date);
    // Must come after "$gmldatetime", which begins with the same characters; replaced first, it
    // would turn that placeholder into the date followed by "time".
    text.replace(QLatin1String("$gmldate"), date);
}

bool IsPipeLinetype(const QString &aLinetype)
{
    for (const char *ending : {"SUP", "SUPP", "#1SUP", "#1SUPP"})
        if (aLinetype.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    return false;
}

int CompareImportRules(const TGM_rule &a, const TGM_rule &b)
{
    if (&a == &b)
        return 0;
    if (a.XML_ElementName != b.XML_ElementName) {
        // The arguments are swapped on purpose: the rule that is not for height points goes first.
        // Rules that hand out points by handle thus run before the height-point rules could take
        // those points themselves.
        const int heightPoints = RulesPrefer(b.XML_ElementName == HeightPointElementName,
                                             a.XML_ElementName == HeightPointElementName);
        if (heightPoints != 0)
            return heightPoints;
        // Other element names run in descending order, so "ges:B" comes before "ges:A".
        return a.XML_ElementName > b.XML_ElementName ? -1 : 1;
    }
    const QString &element = a.XML_ElementName;
    // From here on both rules have the same element name. A rule whose conditions mention the text
    // goes first, and the test is a plain substring search.
    const auto childHas = [&a, &b](const char *aText) {
        return RulesPrefer(a.XML_ChildElements.contains(QLatin1String(aText)),
                           b.XML_ChildElements.contains(QLatin1String(aText)));
    };
    // The substring covers GM_Surface and GM_MultiSurface alike. Each later criterion is tried
    // only while the result is still 0, so their sequence is their priority.
    int result = RulesPrefer(a.DestType.contains(QLatin1String("Surface")), b.DestType.contains(QLatin1String("Surface")));
    const bool isPole = element == QLatin1String("ges:GES_SlupIMaszt");
    if (result == 0 && isPole)
        result = childHas("rodzajSlup");
    if (result == 0 && isPole)
        result = childHas("zLatarnia");
    if (result == 0 && (isPole || element == HeightPointElementName))
        result = childHas("rodzajSieci");
    if (result == 0 && element.startsWith(QLatin1String("ges:GES_Przewod")))
        result = childHas("przebieg");
    if (result == 0)
        result = RulesPrefer(RulesHasSupLinetype(a), RulesHasSupLinetype(b));
    // The longer condition text goes first, so that "a=1;b=2" gets its chance before the broader
    // "a=1", which would otherwise take the same entities.
    if (result == 0 && a.XML_ChildElements.size() != b.XML_ChildElements.size())
        result = a.XML_ChildElements.size() > b.XML_ChildElements.size() ? -1 : 1;
    // Equal lengths are settled by descending text, which keeps the order independent of how the
    // rules were loaded.
    if (result == 0 && a.XML_ChildElements != b.XML_ChildElements)
        result = a.XML_ChildElements > b.XML_ChildElements ? -1 : 1;
    if (result == 0)
        result = RulesPrefer(a.EntityProps.contains(QLatin1String("KOD=WLD;")),
                             b.EntityProps.contains(QLatin1String("KOD=WLD;")));
    return result;
}

void SortImportRules(TGmRuleList &aRules)
{
    // The comparison must stay a strict ordering, or the sort's behaviour is undefined. Sorting
    // changes rule numbers but not ChildObjRuleNum, so links made earlier would point at other
    // rules; sort first, then link.
    std::stable_sort(aRules.begin(), aRules.end(),
                     [](const std::unique_ptr<TGM_rule> &a, const std::unique_ptr<TGM_rule> &b) {
                         return CompareImportRules(*a, *b) < 0;
                     });
}

bool LoadGmRuleFile(const QString &aPath, TGmRuleList &aRules, QStringList &aErrors)
{
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly)) {
        aErrors.append(TranslateUserMsg(QStringLiteral("msgGmRuleFileCannotOpen"),
                                        QStringLiteral("Nie można otworzyć pliku reguł \"%1\": %2"))
                           .arg(aPath, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll has no failure result of its own, so a read that broke off shows only in the file's
    // error state. Nothing has been added to aRules by then.
    if (file.error() != QFileDevice::NoError) {
        aErrors.append(TranslateUserMsg(QStringLiteral("msgGmRuleFileReadFailed"),
                                        QStringLiteral("Błąd odczytu pliku reguł \"%1\": %2"))
                           .arg(aPath, file.errorString()));
        return false;
    }
    // A leading UTF-8 byte order mark is cut off so that it cannot become part of the first
    // geometry type, which has to match exactly.
    const QString text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    const QString badLine = TranslateUserMsg(QStringLiteral("msgGmRuleFileBadLine"),
                                             QStringLiteral("Plik reguł \"%1\", wiersz %2: %3"));
    int lineNumber = 0;
    // The views point into text, which must live as long as the loop; what a rule keeps is copied
    // by toString.
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Counted before anything is skipped, so the number in a message matches the line in the
        // file.
        ++lineNumber;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // "#" marks a comment only as the very first character; after a blank the line is read as
        // a rule.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Empty fields are kept, so a rule without conditions still needs its tab and has two tabs
        // in a row between element and properties.
        const QList<QStringView> fields = line.split(QLatin1Char('\t'));
        QString problem;
        QString element;
        qsizetype colon = -1;
        if (fields.size() != 4) {
            problem = TranslateUserMsg(QStringLiteral("msgGmRuleFieldCount"),
                                       QStringLiteral("oczekiwano 4 pól oddzielonych tabulatorem, jest %1"))
                          .arg(fields.size());
        } else if (!RulesIsValidDestType(fields[0].toString())) {
            problem = TranslateUserMsg(QStringLiteral("msgGmRuleBadGeometry"),
                                       QStringLiteral("nieznany typ geometrii \"%1\""))
                          .arg(fields[0].toString());
        } else {
            element = fields[1].trimmed().toString();
            colon = element.indexOf(QLatin1Char(':'));
            // Something must stand on both sides of the colon: "ges:ABC" passes with colon 3,
            // while ":ABC" and "ges:" are refused.
            if (colon <= 0 || colon == element.size() - 1)
                problem = TranslateUserMsg(QStringLiteral("msgGmRuleBadElement"),
                                           QStringLiteral("nazwa elementu \"%1\" bez przestrzeni nazw"))
                              .arg(element);
        }
        if (!problem.isEmpty()) {
            // Broken lines do not change the result, which stays true, so a caller has to look at
            // aErrors as well.
            aErrors.append(badLine.arg(aPath).arg(lineNumber).arg(problem));
            continue;
        }
        auto rule = std::make_unique<TGM_rule>();
        // The geometry type is taken untrimmed, so a blank beside it already failed the check
        // above; the other three fields are trimmed.
        rule->DestType = fields[0].toString();
        rule->XML_ElementName = element;
        // The colon's position was checked above, so the prefix is not empty: "ges:ABC" gives
        // "ges".
        rule->XML_NsId = element.left(colon);
        rule->XML_ChildElements = fields[2].trimmed().toString();
        rule->EntityProps = fields[3].trimmed().toString();
        aRules.push_back(std::move(rule));
    }
    return true;
}
