// The code dictionaries of base-map attributes; see GmlAttributeHelpers.h.
#include "GmlAttributeHelpers.h"

#include "Lang.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <deque>

namespace {

/// The loaded dictionaries in file order, with an index from each attribute name they serve to
/// the dictionaries serving it (file order kept), so that a lookup never scans them all.
struct TGmlDictionaryStore {
    // A deque never moves its elements when it grows at the end, so the pointers held in
    // ByAttribute stay valid while further dictionaries are loaded.
    std::deque<Dictionary> Items;
    QHash<QString, QList<const Dictionary *>> ByAttribute;

    // The index points into Items, so the two are always emptied together; pointers handed out by
    // the Find functions dangle afterwards.
    void Clear()
    {
        ByAttribute.clear();
        Items.clear();
    }
};

TGmlDictionaryStore &DictionaryStore()
{
    static TGmlDictionaryStore store;
    return store;
}

/// ";" + item + ";" inside ";" + list + ";".
bool GmlDictListHasItem(const QString &aList, const QString &aItem)
{
    return (QLatin1Char(';') + aList + QLatin1Char(';')).contains(QLatin1Char(';') + aItem + QLatin1Char(';'));
}

// Only a byte order mark selects UTF-8. Without one the text is taken as windows-1250, or as
// Latin-1 when Qt offers no decoder for that code page.
QString GmlDictDecode(const QByteArray &aBytes)
{
    if (aBytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(aBytes.mid(3));
    QStringDecoder decoder("windows-1250");
    if (!decoder.isValid())
        return QString::fromLatin1(aBytes);
    return decoder.decode(aBytes);
}

const QString kGmlDictOther = QStringLiteral("other");
const QString kGmlDictOtherPrefix = QStringLiteral("other: ");

} // namespace

// The three lists run in parallel: one index addresses the value, its short form and its
// description.
void Dictionary::AddEntry(const QString &aValue, const QString &aShort, const QString &aDescription)
{
    const int index = int(Values.size());
    Values.append(aValue);
    ShortValues.append(aShort);
    Descriptions.append(aDescription);
    // An existing index is written back unchanged, so the first of several equal values wins: with
    // "a" at 0 and again at 2, the lookup keeps 0. The short forms follow the same rule.
    FValueIndex.insert(aValue, FValueIndex.value(aValue, index));
    FShortIndex.insert(aShort, FShortIndex.value(aShort, index));
}

// A missing file gives false and a failed open or read raises, both before the store is touched,
// so the dictionaries loaded earlier survive. From the clearing on, they are replaced.
bool LoadDictionaries(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        throw EGmlDictionaryError(TranslateUserMsg(QStringLiteral("msgGmlDictCannotOpen"),
                                                   QStringLiteral("Nie można otworzyć pliku słowników \"%1\": %2"))
                                      .arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EGmlDictionaryError(TranslateUserMsg(QStringLiteral("msgGmlDictReadFailed"),
                                                   QStringLiteral("Błąd odczytu pliku słowników \"%1\": %2"))
                                      .arg(path, file.errorString()));

    TGmlDictionaryStore &store = DictionaryStore();
    store.Clear();
    Dictionary *current = nullptr;
    const QString text = GmlDictDecode(bytes);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // A non-empty first column opens a dictionary: namespace, name, attributes, elements. A
        // line starting with a tab is an entry of the current dictionary, with its value, short
        // form and description in columns 3 to 5.
        const QList<QStringView> fields = line.split(QLatin1Char('\t'));
        // Trailing columns may be left out; they read as empty.
        const auto field = [&fields](int aIndex) {
            return aIndex < fields.size() ? fields[aIndex].toString() : QString();
        };
        if (!fields[0].isEmpty()) {
            Dictionary &dict = store.Items.emplace_back();
            dict.Namespace = field(0);
            dict.name = field(1);
            dict.attribute = field(2);
            dict.elName = field(3);
            current = &dict;
            // A heading with attributes "a;b" is indexed under both "a" and "b".
            for (const QString &attr : dict.attribute.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                store.ByAttribute[attr].append(current);
        } else if (current) {
            // Entries ahead of the first heading have no dictionary to go to and are dropped.
            current->AddEntry(field(3), field(4), field(5));
        }
    }
    // The store is already empty here: a file without headings also discards what was loaded
    // before.
    if (store.Items.empty())
        return false;
    return true;
}

void FreeDictionaries()
{
    DictionaryStore().Clear();
}

int DictionaryCount()
{
    return int(DictionaryStore().Items.size());
}

// Namespace and element are ignored; the dictionary that comes first in the file wins.
const Dictionary *FindDictionaryByAttribute(const QString &attr)
{
    const auto it = DictionaryStore().ByAttribute.constFind(attr);
    if (it == DictionaryStore().ByAttribute.constEnd() || it->isEmpty())
        return nullptr;
    return it->first();
}

// An empty ns or elName from the caller matches everything, and the first match in file order is
// returned.
const Dictionary *FindDictionary(const QString &ns, const QString &elName, const QString &attr)
{
    const auto it = DictionaryStore().ByAttribute.constFind(attr);
    if (it == DictionaryStore().ByAttribute.constEnd())
        return nullptr;
    for (const Dictionary *dict : *it) {
        // A dictionary that lists no elements serves all of them.
        if (!elName.isEmpty() && !dict->elName.isEmpty() && !GmlDictListHasItem(dict->elName, elName))
            continue;
        // Unlike the element list, an empty namespace in the dictionary is no wildcard: it fails
        // against a given ns.
        if (!ns.isEmpty() && dict->Namespace != ns)
            continue;
        return dict;
    }
    return nullptr;
}

namespace {

// The value itself is the result when there is no dictionary, no such entry or an empty short
// form.
void GmlDictShortOf(const Dictionary *aDict, const QString &aValue, QString &aResult)
{
    aResult = aValue;
    if (!aDict)
        return;
    const int index = aDict->IndexOfValue(aValue);
    if (index >= 0 && !aDict->ShortValues[index].isEmpty())
        aResult = aDict->ShortValues[index];
}

QString GmlDictCommaText(const Dictionary *aDict)
{
    if (!aDict)
        return QString();
    QStringList values;
    for (const QString &value : aDict->Values)
        if (!value.isEmpty())
            values.append(value);
    return values.join(QLatin1Char(','));
}

} // namespace

void DictShortValue(const QString &attr, const QString &value, QString &result)
{
    GmlDictShortOf(FindDictionaryByAttribute(attr), value, result);
}

void DictShortValueEx(const QString &ns, const QString &elName, const QString &attr, const QString &value,
                      QString &result)
{
    GmlDictShortOf(FindDictionary(ns, elName, attr), value, result);
}

void DictLongValue(const QString &attr, const QString &shortValue, QString &result)
{
    result = shortValue;
    const Dictionary *dict = FindDictionaryByAttribute(attr);
    if (!dict)
        return;
    const int index = dict->IndexOfShortValue(shortValue);
    if (index >= 0) {
        // A known short form without a full value stays as it is and never gets the "other: "
        // prefix.
        if (!dict->Values[index].isEmpty())
            result = dict->Values[index];
        return;
    }
    // Free text is marked only if the dictionary has an "other" entry: "abc" becomes "other: abc",
    // while a full value or an already prefixed text is left alone.
    if (dict->IndexOfValue(kGmlDictOther) >= 0 && dict->IndexOfValue(shortValue) < 0
        && !shortValue.startsWith(kGmlDictOtherPrefix))
        result = kGmlDictOtherPrefix + shortValue;
}

void DictValuesCommaText(const QString &attr, QString &text)
{
    text = GmlDictCommaText(FindDictionaryByAttribute(attr));
}

void DictValuesCommaTextEx(const QString &ns, const QString &elName, const QString &attr, QString &text)
{
    const Dictionary *dict = FindDictionary(ns, elName, attr);
    // For this one attribute the dictionary may be listed under its prefixed name, so a failed
    // lookup is repeated with it.
    if (!dict && ns == QLatin1String("BDZ") && attr == QLatin1String("zrodlo"))
        dict = FindDictionary(ns, elName, QStringLiteral("bdz:zrodlo"));
    text = GmlDictCommaText(dict);
}

void DictDescriptionsText(const QString &ns, const QString &elName, const QString &attr, QString &text)
{
    text.clear();
    const Dictionary *dict = FindDictionary(ns, elName, attr);
    if (!DictHasDescriptions(dict))
        return;
    QStringList lines;
    // One line per entry, in list order; an entry without a description shows its value, so line i
    // still belongs to value i.
    for (int i = 0; i < dict->Values.size(); ++i)
        lines.append(dict->Descriptions[i].isEmpty() ? dict->Values[i] : dict->Descriptions[i]);
    text = lines.join(QStringLiteral("\r\n"));
}

// A nil reason among the values counts as a description, even if its own description is empty.
bool DictHasDescriptions(const Dictionary *dict)
{
    if (!dict)
        return false;
    for (int i = 0; i < dict->Values.size(); ++i)
        if (!dict->Descriptions[i].isEmpty() || IsNilReason(dict->Values[i]))
            return true;
    return false;
}

// The comparison is exact and case-sensitive.
bool IsNilReason(const QString &text)
{
    static const QStringList reasons = {QStringLiteral("unknown"), QStringLiteral("inapplicable"),
                                        QStringLiteral("missing"), QStringLiteral("template"),
                                        QStringLiteral("withheld")};
    return reasons.contains(text);
}

// The dictionary serving the attribute "MAIN" maps keys to aliases through its short forms. The
// result is empty for an unknown key as well as for an empty alias.
QString AttributeAlias(const QString &aKey)
{
    const Dictionary *main = FindDictionaryByAttribute(QStringLiteral("MAIN"));
    if (!main)
        return QString();
    const int index = main->IndexOfValue(aKey);
    return index >= 0 ? main->ShortValues[index] : QString();
}
