/*
 * Turns a catalogue's expression list and the attribute string of a drawn entity into editable
 * attributes, and writes them back as an attribute string. SplitAttrKvExpressions cuts a text into
 * items, Parse gives each accepted item its flags and value, and the GetUpdated methods build the
 * string to store. A string with "$geom" takes a second path: its own items are parsed, the
 * catalogue supplies flags and order, and absent attributes become placeholders. Dictionary and
 * nil-value lookups go through one shared set of functions. Parse must run before the other steps,
 * since they use the namespace, element name and order template it stores.
 */
#include "AttrKvParser.h"

#include "CadLinkServices.h"
#include "CadModelRulesProcessing.h"
#include "CadObjTemplateBase.h"
#include "GmlAttributeHelpers.h"
#include "KeyValueString.h"
#include "Lang.h"
#include "RvxStrUtils.h"
#include "XDataStringTools.h"

#include <QSet>

namespace {

// Holds the one set of service functions, built on first use. Every entry is filled here and
// SetAttrKvGmlServices never stores an empty one, so callers invoke the entries without testing
// them.
TAttrKvGmlServices &AttrKvServicesStore()
{
    // By default the base-map helpers of this library answer: the model version, the code
    // dictionaries and the nil-reason values of the GML attributes.
    static TAttrKvGmlServices services = [] {
        TAttrKvGmlServices s;
        s.BaseMapModelVersion = [] { return BaseMapModelVersion; };
        s.NormalizeBdzSourceKey = [](QString &aText) { NormalizeBdzSourceKey(aText); };
        s.FillGmlDatePlaceholders = [](QString &aText) { FillGmlDatePlaceholders(aText); };
        s.GetAttrValueWithNil = [](const QString &aAttr, const QString &aKey, bool aNested, QString &aValue,
                                   bool &aFound) { GetAttrValueWithNil(aAttr, aKey, aNested, aValue, aFound); };
        s.SetAttrValueWithNil = [](QString &aAttr, const QString &aKey, const QString &aSub, const QString &aOrder,
                                   const QString &aValue) { SetAttrValueWithNil(aAttr, aKey, aSub, aOrder, aValue); };
        s.DictValuesCommaTextEx = [](const QString &aNs, const QString &aElName, const QString &aAttr) {
            QString text;
            DictValuesCommaTextEx(aNs, aElName, aAttr, text);
            return text;
        };
        s.DictValuesCommaText = [](const QString &aAttr) {
            QString text;
            DictValuesCommaText(aAttr, text);
            return text;
        };
        s.DictDescriptionsText = [](const QString &aNs, const QString &aElName, const QString &aAttr) {
            QString text;
            DictDescriptionsText(aNs, aElName, aAttr, text);
            return text;
        };
        s.DictLongValue = [](const QString &aAttr, const QString &aShort) {
            QString text;
            DictLongValue(aAttr, aShort, text);
            return text;
        };
        return s;
    }();
    return services;
}

const QString cAttrKvNestedDisplay = QStringLiteral("( ... )");
// Names for which Parse makes no attribute. The list has to begin and end with ";" because
// AttrKvFramedIn looks for a name with a ";" on both sides. "->" and KOD are skipped here and
// copied back separately by GetDefaultStrForNewEntity.
const QString cAttrKvSkippedNames =
    QStringLiteral(";$geom;idIIP;cyklZyciaObiektu;cyklZycia;startObiekt;startWersjaObiekt;EGiB;KOD;->;LINK;");
const QString cAttrKvSkippedForNew = QStringLiteral(
    ";operatTech;JRG2;;podstawaPrawnaUtworzeniaWersjiObiektu;wektorGNSS1;wektorGNSS2;pktKier;kodJednostki;"
    "podstawaUtworzeniaWersjiObiektu;");

bool AttrKvFramedIn(const QString &aName, const QString &aList)
{
    return aList.contains(QLatin1Char(';') + aName + QLatin1Char(';'));
}

// Makes "bdz:zrodlo" and "zrodlo" the same key when the catalogue's flags are looked up. Other
// prefixes stay, unlike in AttrKvUnprefixed.
QString AttrKvWithoutBdz(QString aName)
{
    aName.remove(QStringLiteral("bdz:"));
    return aName;
}

// The name less its prefix up to and including the first ":".
QString AttrKvUnprefixed(const QString &aName)
{
    const qsizetype colon = aName.indexOf(QLatin1Char(':'));
    return colon < 0 ? aName : aName.mid(colon + 1);
}

bool AttrKvHasGeom(const QString &aText)
{
    return aText.contains(QLatin1String("$geom"));
}

// Closes the CAD link again when this scope opened it.
class TAttrKvLinkScope
{
public:
    TAttrKvLinkScope() : FOpened(CadLinkServices().ConnectCad()) {}
    // Disconnects only when ConnectCad returned true for this object. Copying is deleted so that
    // one successful connect cannot lead to two disconnects.
    ~TAttrKvLinkScope()
    {
        if (FOpened)
            CadLinkServices().DisconnectCad();
    }
    TAttrKvLinkScope(const TAttrKvLinkScope &) = delete;
    TAttrKvLinkScope &operator=(const TAttrKvLinkScope &) = delete;

private:
    bool FOpened;
};

// The text of the drawn text entity with that handle; false when the CAD program does not know it.
bool AttrKvTextOfHandle(const QString &aHandle, QString &aText)
{
    try {
        const QVariant object = CadLinkServices().CadHandleToObject(aHandle);
        // Assigned only after both calls have succeeded, so aText is unchanged when the result is
        // false.
        aText = CadLinkServices().GetCadEntityText(object);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

// Takes over callable entries only. An empty entry leaves the store as it is, whether it holds the
// built-in helper or a function set by an earlier call.
void SetAttrKvGmlServices(const TAttrKvGmlServices &aServices)
{
    TAttrKvGmlServices &s = AttrKvServicesStore();
    const auto take = [](auto &target, const auto &source) {
        if (source)
            target = source;
    };
    take(s.BaseMapModelVersion, aServices.BaseMapModelVersion);
    take(s.NormalizeBdzSourceKey, aServices.NormalizeBdzSourceKey);
    take(s.FillGmlDatePlaceholders, aServices.FillGmlDatePlaceholders);
    take(s.GetAttrValueWithNil, aServices.GetAttrValueWithNil);
    take(s.SetAttrValueWithNil, aServices.SetAttrValueWithNil);
    take(s.DictValuesCommaTextEx, aServices.DictValuesCommaTextEx);
    take(s.DictValuesCommaText, aServices.DictValuesCommaText);
    take(s.DictDescriptionsText, aServices.DictDescriptionsText);
    take(s.DictLongValue, aServices.DictLongValue);
}

const TAttrKvGmlServices &AttrKvGmlServices()
{
    return AttrKvServicesStore();
}

// Makes one pass, tracking the parenthesis depth and whether the item's "=" has been passed.
// "a(b)=c;d=(e=1;f=2)" gives Name a, SubKey b, Value c, then Name d with Value "(e=1;f=2)",
// because the inner ";" lies at depth 1 and does not split.
std::vector<TAttrKvItem> SplitAttrKvExpressions(const QString &aList)
{
    std::vector<TAttrKvItem> items;
    TAttrKvItem item;
    int depth = 0;
    int openedAt = 0; // position of the outermost "(" still open
    bool inValue = false;
    const auto finish = [&](int aEnd) {
        // An open parenthesis is met here only at the end of the list, because no ";" splits after
        // an unclosed "(". "a=(b;c=1" is therefore one item with error position 3. An error
        // already noted for the item is kept.
        if (depth > 0 && item.ErrorPosition == 0)
            item.ErrorPosition = openedAt;
        if (!item.Text.isEmpty())
            items.push_back(item);
        item = TAttrKvItem();
        item.Position = aEnd + 1;
        depth = 0;
        inValue = false;
    };
    item.Position = 1;
    for (qsizetype i = 0; i < aList.size(); ++i) {
        const QChar ch = aList.at(i);
        const int pos = static_cast<int>(i) + 1;
        if (ch == QLatin1Char(';') && depth == 0) {
            finish(pos);
            continue;
        }
        item.Text += ch;
        if (ch == QLatin1Char('(')) {
            if (depth++ == 0)
                openedAt = pos;
            // The outermost parentheses of a sub-key are left out of SubKey, deeper ones stay in
            // it. In a value all parentheses are kept, because SetOriginalValue recognises a
            // nested list by them.
            if (!inValue && depth == 1)
                continue;
        } else if (ch == QLatin1Char(')')) {
            if (depth == 0) {
                if (item.ErrorPosition == 0)
                    item.ErrorPosition = pos;
            } else if (--depth == 0 && !inValue) {
                continue;
            }
        } else if (ch == QLatin1Char('=') && depth == 0 && !inValue) {
            inValue = true;
            continue;
        }
        if (inValue)
            item.Value += ch;
        else if (depth > 0)
            item.SubKey += ch;
        else
            item.Name += ch;
    }
    finish(static_cast<int>(aList.size()));
    return items;
}

// ---------------------------------------------------------------------------------------------
// TXdAttribute
// ---------------------------------------------------------------------------------------------

TXdAttribute::TXdAttribute() = default;
TXdAttribute::~TXdAttribute() = default;

void TXdAttribute::SetOriginalValue(const QString &aValue)
{
    // Storing the same value again changes nothing, so Childs that have been filled and a
    // DisplayValue that Parse set separately both survive.
    if (aValue == FOriginalValue)
        return;
    Childs.reset();
    // A nested list needs the opening "(", an "=" somewhere behind it and a closing ")".
    // "(a=1;b=2)" gets a Childs list, "(abc)" stays plain text. The list is created empty; the
    // inner items are not parsed here.
    if (aValue.startsWith(QLatin1Char('(')) && aValue.indexOf(QLatin1Char('='), 1) > 0 &&
        aValue.endsWith(QLatin1Char(')')))
        Childs = std::make_unique<TXdAttributes>();
    FOriginalValue = aValue;
    DisplayValue = Childs ? cAttrKvNestedDisplay : aValue;
}

// ---------------------------------------------------------------------------------------------
// TXdAttributes
// ---------------------------------------------------------------------------------------------

TXdAttributes::TXdAttributes() = default;
TXdAttributes::~TXdAttributes() = default;

TXdAttribute &TXdAttributes::Item(int i)
{
    if (i < 0 || i >= Count())
        throw EArgumentOutOfRange();
    return *FItems[static_cast<size_t>(i)];
}

const TXdAttribute &TXdAttributes::Item(int i) const
{
    if (i < 0 || i >= Count())
        throw EArgumentOutOfRange();
    return *FItems[static_cast<size_t>(i)];
}

TXdAttribute &TXdAttributes::Add()
{
    FItems.push_back(std::make_unique<TXdAttribute>());
    return *FItems.back();
}

TXdAttribute &TXdAttributes::Insert(int aIndex)
{
    aIndex = std::clamp(aIndex, 0, Count());
    return **FItems.insert(FItems.begin() + aIndex, std::make_unique<TXdAttribute>());
}

void TXdAttributes::Clear()
{
    FItems.clear();
    FParseErrors.clear();
}

void TXdAttributes::Parse(const QString &GMLNsId, const QString &GMLElName, const QString &Childs,
                          const QString &EntProps, const QString &DefaultProps)
{
    const TAttrKvGmlServices &services = AttrKvGmlServices();
    TAttrKvLinkScope link;
    Clear();

    QString childs = Childs;
    QString entProps = EntProps;
    services.NormalizeBdzSourceKey(childs);
    services.NormalizeBdzSourceKey(entProps);
    FGMLNsId = GMLNsId;
    FGMLElName = GMLElName;
    FChilds = childs;

    const bool existing = AttrKvHasGeom(entProps);
    TXdAttributes templ;
    QSet<QString> editable;
    QSet<QString> multi;
    QString expressions = childs;
    if (existing) {
        // The empty entity string sends the inner call down the catalogue branch, so the recursion
        // ends after one level. The catalogue's errors come first in FParseErrors, ahead of those
        // in the entity's own items.
        templ.Parse(GMLNsId, GMLElName, childs, QString(), QString());
        FParseErrors = templ.ParseErrors();
        for (int i = 0; i < templ.Count(); ++i) {
            const TXdAttribute &a = templ.Item(i);
            if (!a.IsReadOnly)
                editable.insert(AttrKvWithoutBdz(a.Name));
            if (a.IsMultiValue)
                multi.insert(AttrKvWithoutBdz(a.Name));
        }
        expressions = entProps;
    }

    QString defaults = DefaultProps;
    for (const TAttrKvItem &item : SplitAttrKvExpressions(expressions)) {
        if (item.Text.contains(QLatin1String("$supsprop")) || item.Name.isEmpty() ||
            AttrKvFramedIn(item.Name, cAttrKvSkippedNames))
            continue;
        if (!existing && AttrKvFramedIn(item.Name, cAttrKvSkippedForNew))
            continue;
        if (item.ErrorPosition > 0) {
            // An expression that does not parse gives no attribute: the entity keeps its value.
            FParseErrors << TranslateUserMsg(QStringLiteral("msgAttrExpressionError"),
                                             QStringLiteral("Niepoprawne wyrażenie atrybutu \"%1\" (pozycja %2)."))
                                .arg(item.Text)
                                .arg(item.ErrorPosition);
            continue;
        }

        TXdAttribute &attr = Add();
        attr.Name = item.Name;
        if (existing) {
            // An item of an existing entity is editable only if the catalogue has an editable
            // attribute of that name. A name the catalogue does not know becomes read-only, and
            // writing back leaves it alone.
            attr.IsReadOnly = !editable.contains(AttrKvWithoutBdz(item.Name));
            attr.IsMultiValue = multi.contains(AttrKvWithoutBdz(item.Name));
        } else {
            static const QString attm = QStringLiteral("=$attm(");
            static const QString attrForm = QStringLiteral("=$attr(");
            qsizetype at = item.Text.indexOf(attm);
            attr.IsMultiValue = at >= 0;
            if (at < 0)
                at = item.Text.indexOf(attrForm);
            if (at < 0) {
                attr.IsReadOnly = true;
            } else {
                // Both markers are seven characters long, so attm.size() serves for either. In
                // "a=$attr(5)" the marker is at 1 and from is 8; the length 10 - 1 - 8 = 1 leaves
                // out the closing parenthesis and gives "5".
                const qsizetype from = at + attm.size();
                attr.DefaultOriginalValue = item.Text.mid(from, std::max<qsizetype>(0, item.Text.size() - 1 - from));
                if (attr.DefaultOriginalValue == QLatin1String("$del")) {
                    attr.DefaultOriginalValue.clear();
                    attr.IsNotMandatory = true;
                }
            }
        }

        QString working;
        if (attr.IsReadOnly) {
            attr.SetOriginalValue(item.Value);
            working = item.Value;
        } else {
            QString value;
            bool found = false;
            services.GetAttrValueWithNil(entProps, attr.Name, false, value, found);
            // The entity's own value comes first, then the defaults, and last the catalogue's
            // default. For typPrzewodu and zrodlo a default outside the element's dictionary is
            // also deleted from the local copy; without a dictionary any value passes.
            if (!found && !defaults.isEmpty() && !IsLinkAttributeName(attr.Name)) {
                found = KvTryGetValue(defaults, attr.Name, value);
                if (found && !value.isEmpty() &&
                    (attr.Name == QLatin1String("typPrzewodu") || attr.Name == QLatin1String("zrodlo"))) {
                    const QString dict = services.DictValuesCommaTextEx(FGMLNsId, FGMLElName, attr.Name);
                    if (!dict.isEmpty() && !dict.split(QLatin1Char(',')).contains(value)) {
                        KvDeleteKey(defaults, attr.Name);
                        value.clear();
                        found = false;
                    }
                }
                // An empty default for a mandatory attribute counts as absent, so the catalogue's
                // default gets its turn. For an optional attribute the blank is accepted as the
                // value.
                if (found && value.isEmpty() && !attr.IsNotMandatory)
                    found = false;
                if (found && attr.Name == QLatin1String("rodzajPrzewodu")) {
                    bool refused = false;
                    if (entProps.contains(QLatin1String("KOD=SUPE")))
                        refused = value == QLatin1String("rurowy") || value == QLatin1String("swiatlowod");
                    else if (entProps.contains(QLatin1String("KOD=SUPT")))
                        refused = value == QLatin1String("rurowy");
                    else
                        refused = value == QLatin1String("kabel") || value == QLatin1String("swiatlowod");
                    found = !refused;
                }
            }
            // For an existing entity this default is still empty, since the template's defaults
            // are copied only at the end of Parse.
            if (!found)
                value = attr.DefaultOriginalValue;
            services.FillGmlDatePlaceholders(value);
            attr.SetOriginalValue(value);
            working = value;
            working.remove(QStringLiteral("other: "));

            if (working.startsWith(QLatin1Char('$'))) {
                QString name;
                QStringList args;
                int count = 0;
                ParseFunctionCall(working, name, args, count);
                if (name == QLatin1String("$etykieta") || name == QLatin1String("$etykietan")) {
                    working = count == 2 ? args.at(1) : QString();
                    attr.SetOriginalValue(working);
                } else if (name == QLatin1String("$texthandle")) {
                    working = count == 2 ? args.at(1) : QString();
                    if (count >= 1) {
                        QString text;
                        // When the handle resolves, only the displayed text changes and
                        // OriginalValue keeps the $texthandle call, so the reference is written
                        // back. Otherwise the call is replaced by its second argument, or by empty
                        // text if there are not exactly two.
                        if (AttrKvTextOfHandle(args.at(0), text))
                            working = text;
                        else
                            attr.SetOriginalValue(working);
                    }
                } else if (name == QLatin1String("$del")) {
                    attr.SetOriginalValue(QString());
                    working.clear();
                }
            }
        }
        attr.DisplayValue = attr.HasChilds() ? cAttrKvNestedDisplay : working;
    }

    if (!existing)
        return;

    // Completion from the catalogue's list. Template positions are looked up by the name less
    // its prefix; the last matching position counts.
    std::vector<QString> templNames;
    // In a template a, b, a the last position of a is 2 and the first is 0. Gaps and defaults use
    // the last one, the head uses the first.
    QHash<QString, int> lastPos;
    QHash<QString, int> firstPos;
    for (int j = 0; j < templ.Count(); ++j) {
        const QString n = AttrKvUnprefixed(templ.Item(j).Name);
        templNames.push_back(n);
        lastPos.insert(n, j);
        if (!firstPos.contains(n))
            firstPos.insert(n, j);
    }
    const auto posOf = [&](const QHash<QString, int> &aMap, int aIndex) {
        return aMap.value(AttrKvUnprefixed(Item(aIndex).Name), -1);
    };
    const auto insertPlaceholder = [&](int aAt, int aTemplIndex) {
        const TXdAttribute &t = templ.Item(aTemplIndex);
        TXdAttribute &p = Insert(aAt);
        p.Name = t.Name;
        p.IsReadOnly = t.IsReadOnly;
        p.IsMultiValue = t.IsMultiValue;
        p.IsNotMandatory = true;
    };

    // Gaps. A placeholder goes between two neighbours only when its own (last) template position
    // lies strictly between theirs, so every insertion narrows a gap and the filling ends; a
    // template whose names repeat can otherwise ask for the same placeholder without end.
    int k = 0;
    // Each insertion restarts the scan. With template a, b, c, d and entity a, d the positions 0
    // and 3 bring in b, the next pass sees 1 and 3 and brings in c, and the third pass changes
    // nothing. That final pass leaves k at the template position of the last attribute, from which
    // the tail continues.
    for (bool inserted = true; inserted;) {
        inserted = false;
        k = 0;
        for (int i = 0; i + 1 < Count(); ++i) {
            const int j1 = posOf(lastPos, i);
            const int j2 = posOf(lastPos, i + 1);
            k = j2;
            if (j1 < 0 || j2 < 0 || j2 - j1 <= 1)
                continue;
            for (int m = j1 + 1; m < j2; ++m)
                if (lastPos.value(templNames[static_cast<size_t>(m)]) == m) {
                    insertPlaceholder(i + 1, m);
                    inserted = true;
                    break;
                }
            if (inserted)
                break;
        }
    }
    if (Count() < 2)
        k = 0;

    // Head.
    if (Count() > 0) {
        // Read before the insertions, which put another attribute at index 0. If the first
        // attribute has template position 2, placeholders for positions 0 and 1 go in front in
        // that order. An unknown name gives -1 and adds nothing.
        const int j = posOf(firstPos, 0);
        for (int m = 0; m < j; ++m)
            insertPlaceholder(m, m);
    }
    // Tail.
    if (k > 0 && k < templ.Count() - 1)
        for (int m = k + 1; m < templ.Count(); ++m)
            insertPlaceholder(Count(), m);
    // Defaults.
    for (int i = 0; i < Count(); ++i) {
        const int j = posOf(lastPos, i);
        if (j >= 0)
            Item(i).DefaultOriginalValue = templ.Item(j).DefaultOriginalValue;
    }
}

QString TXdAttributes::GetDefaultStrForNewEntity(const QString &EntityProps) const
{
    static const QString barMark = QStringLiteral("@@&&@@");
    QString result;
    for (const auto &a : FItems) {
        if (a->IsReadOnly)
            continue;
        QString v = a->OriginalValue();
        if (!a->HasChilds()) {
            if (a->IsMultiValue) {
                // The bars separate the values of a multi-value attribute. They are swapped for a
                // mark while KvEscape runs and restored afterwards, so "a|b" keeps its separator.
                v.replace(QLatin1Char('|'), barMark);
                v = KvEscape(v);
                v.replace(barMark, QStringLiteral("|"));
            } else {
                v = KvEscape(v);
            }
        }
        if (a->IsNotMandatory && (v.isEmpty() || v == QLatin1String("other: ")))
            continue;
        if (a->OriginalValue().startsWith(QLatin1String("$texthandle"))) {
            v = a->OriginalValue();
        } else {
            const QString dict = DictValuesCommaText2(a->Name);
            if (!dict.isEmpty()) {
                const QStringList values = dict.split(QLatin1Char(','));
                // An empty value becomes "missing" only on a new entity, and only if the
                // dictionary offers that word but no blank entry. An existing entity, recognised
                // by "$geom", keeps the empty value.
                if (!values.contains(v) && v.isEmpty() && !AttrKvHasGeom(EntityProps) &&
                    values.contains(QLatin1String("missing")))
                    v = QStringLiteral("missing");
            }
        }
        KvAppendItem(result, a->Name + QLatin1Char('=') + v);
    }
    // Parse makes no attributes of these two keys, so their values have to be carried over from
    // the entity's string.
    for (const QString &key : {QStringLiteral("->"), QStringLiteral("KOD")}) {
        const QString value = KvGetValue(EntityProps, key);
        if (!value.isEmpty())
            KvAppendItem(result, key + QLatin1Char('=') + value);
    }
    return result;
}

QString TXdAttributes::GetUpdatedStrForEntity(const QString &XdataString, const QString &Code) const
{
    if (AttrKvHasGeom(XdataString))
        return GetUpdatedStrForOldEntity(XdataString);
    QString s = XdataString;
    QString kod;
    if (!KvTryGetValue(s, QStringLiteral("KOD"), kod) && !Code.isEmpty())
        KvSetValue(s, QStringLiteral("KOD"), Code);
    return GetDefaultStrForNewEntity(s);
}

// Edits the old string rather than building a new one, so read-only items stay as they were. An
// editable attribute missing from d, such as an optional one that was emptied, has its key
// removed. The others keep the sub-key found in the old string, and FChilds serves as the order
// template for placing new items.
QString TXdAttributes::GetUpdatedStrForOldEntity(const QString &OldXdataString) const
{
    QString result = OldXdataString;
    const QString d = GetDefaultStrForNewEntity(OldXdataString);
    for (const auto &a : FItems) {
        if (a->IsReadOnly)
            continue;
        QString value;
        if (KvTryGetValue(d, a->Name, value)) {
            QString oldValue;
            QString sub;
            KvTryGetValueSub(OldXdataString, a->Name, oldValue, sub);
            AttrKvGmlServices().SetAttrValueWithNil(result, a->Name, sub, FChilds, value);
        } else {
            KvDeleteKey(result, a->Name);
        }
    }
    return result;
}

QString TXdAttributes::DictValuesCommaText2(const QString &aname) const
{
    const QString text = AttrKvGmlServices().DictValuesCommaTextEx(FGMLNsId.toUpper(), FGMLElName, aname);
    return text.isEmpty() ? AttrKvGmlServices().DictValuesCommaText(aname) : text;
}

QString TXdAttributes::DictDescriptionsText2(const QString &aname) const
{
    return AttrKvGmlServices().DictDescriptionsText(FGMLNsId.toUpper(), FGMLElName, aname);
}

void TXdAttributes::UpdateDict(int AttrIndex)
{
    TXdAttribute &a = Item(AttrIndex);
    if (a.DictUpdated)
        return;
    const QString values = DictValuesCommaText2(a.Name);
    if (!values.isEmpty()) {
        a.DictValues = std::make_unique<QStringList>(values.split(QLatin1Char(',')));
        const QString descriptions = DictDescriptionsText2(a.Name);
        if (!descriptions.isEmpty())
            a.DictDescriptions = std::make_unique<QStringList>(TextToLines(descriptions));
        if (a.IsNotMandatory) {
            a.DictValues->prepend(QString());
            if (a.DictDescriptions)
                a.DictDescriptions->prepend(QString());
        }
        // Searched after the blank entry has been put in front, so the index fits both lists. For
        // an optional attribute "a,other,b" becomes blank, a, other, b; entry 2 is removed from
        // values and descriptions alike, which keeps them parallel, and the dictionary counts as
        // open.
        const qsizetype other = a.DictValues->indexOf(QStringLiteral("other"));
        if (other >= 0) {
            a.DictValues->removeAt(other);
            if (a.DictDescriptions && other < a.DictDescriptions->size())
                a.DictDescriptions->removeAt(other);
            a.DictIsFixed = false;
        } else {
            a.DictIsFixed = true;
        }
    }
    // Set even when no dictionary was found, so that later calls do not repeat the lookup.
    a.DictUpdated = true;
}
