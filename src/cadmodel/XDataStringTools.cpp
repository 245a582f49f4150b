#include "XDataStringTools.h"

#include "IniFiles.h"
#include "InvariantNumbers.h"

#include <array>
#include <utility>
#include <vector>

namespace {

// The link attribute names of the national cadastral and base-map schemas, each list with ";" at
// both ends.
constexpr char16_t cLinkNames1[] =
    u";obiekt;obiekt2;obiekt3;korytarzPrzesylowy;wlazKomora;JRG2;EGiB;lokalizacjaUzytku;lokalizacjaKonturu;"
    u"lokalizacjaObrebu;lokalizacjaDzialki1;lokalizacjaDzialki2;lokalizacjaArkusza;JRdlaBudynku;"
    u"budynekZElementamiTrwaleZwiazanymi;budynekZWyodrebnionymBlokiemBudynku;dzialkaZabudowanaBudynkiem;"
    u"JRdlaLokalu;budynekZWyodrebnionymLokalem;pomieszczeniePrzynalezne2;lokalizacjaPomieszczeniaPrzynaleznego;"
    u"punktGranicyDzialki;punktGranicyObrebu;punktGranicyJednostkiEwidencyjnej;punktGranicyArkusza;"
    u"lokalizacjaDzialki;dzialkaZabudowana;budynekZBlokiemBud;budynekZElementamiZwiazanymi;budynekZObiektami;"
    u"blokZBudynkiem;operatTechniczny1;operatTechniczny2;obiektPrzedstawiany;obiektPrzedstawiany1;"
    u"dientZurDarstellungVon;";
constexpr char16_t cLinkNames2[] =
    u";rzednaObiektu;rodzajPunkt;klasouzytekWGranicachDzialki;adresDzialki;adresBudynku;adresLokalu;";

// Slots of the keys that stand inside values (an HTML anchor, a text-handle reference) and so
// count anywhere; every other key counts only where an item starts.
constexpr int cAnywhereKeys = 2;
// Slots of the fixed keys; the link attribute names follow them.
constexpr int cFixedKeys = 5;

// The process-wide link-key table. Built once, on first use or by the start-up call below, and
// read-only afterwards; a function-local static makes the first build safe from any thread and
// from any order of start-up, and empties the table at program end.
struct TXDataLinkKeyTable
{
    QString Names1;
    QString Names2;
    std::array<QString, cXDataLinkKeySlots> Keys;
    std::array<QChar, cXDataLinkKeySlots> Terminators{};
    int Count = 0;

    TXDataLinkKeyTable()
    {
        Add(QStringLiteral("href=\"#"), u'"');
        Add(QStringLiteral("$texthandle["), u',');
        Add(QStringLiteral("->="), u';');
        Add(QStringLiteral("LINK="), u';');
        Add(QStringLiteral("TEXT="), u';');
        Names1 = QString::fromUtf16(cLinkNames1);
        Names2 = QString::fromUtf16(cLinkNames2);
        const QStringList names = (Names1 + Names2).split(u';', Qt::SkipEmptyParts);
        for (const QString &name : names)
            Add(name + u'=', u';');
    }

    void Add(const QString &aKey, QChar aTerminator)
    {
        if (Count >= cXDataLinkKeySlots)
            return; // the table is full; further names are not links
        Keys[Count] = aKey;
        Terminators[Count] = aTerminator;
        ++Count;
    }
};

const TXDataLinkKeyTable &LinkKeys()
{
    static const TXDataLinkKeyTable table;
    return table;
}

// Built at start-up, as every unit initialises its tables before the program runs.
[[maybe_unused]] const bool gLinkKeysBuilt = (InitXDataLinkKeys(), true);

bool IsLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// A key of the item kind counts only where an item of the attribute string starts: at the start,
// after the separator ";", after "(" that opens a group, or after a "prefix:" qualifier.
bool StartsItem(const QString &aText, qsizetype aPos)
{
    if (aPos == 0)
        return true;
    const QChar before = aText[aPos - 1];
    return before == u';' || before == u'(' || before == u':';
}

// The slot (0-based) of the link key at aPos, -1 when none counts there.
int KeyAt(const TXDataLinkKeyTable &aTable, const QString &aText, qsizetype aPos)
{
    const bool itemStart = StartsItem(aText, aPos);
    const QStringView rest = QStringView(aText).mid(aPos);
    for (int slot = 0; slot < aTable.Count; ++slot) {
        if (slot >= cAnywhereKeys && !itemStart)
            break;
        if (rest.startsWith(aTable.Keys[slot]))
            return slot;
    }
    return -1;
}

// The length of the handle after the key that ends at aStart, or -1 when there is none to cut.
// An anchor or text-handle reference needs its terminator on the same line; an item's handle ends
// at ";", at the ")" closing its group, at a line break or at the end of the text.
qsizetype HandleLength(const TXDataLinkKeyTable &aTable, int aSlot, const QString &aText, qsizetype aStart)
{
    qsizetype end = aStart;
    if (aSlot < cAnywhereKeys) {
        end = aText.indexOf(aTable.Terminators[aSlot], aStart);
        if (end < 0)
            return -1;
        for (qsizetype i = aStart; i < end; ++i)
            if (IsLineBreak(aText[i]))
                return -1;
    } else {
        const QChar terminator = aTable.Terminators[aSlot];
        while (end < aText.size()) {
            const QChar c = aText[end];
            if (c == terminator || c == u')' || IsLineBreak(c))
                break;
            ++end;
        }
    }
    return end > aStart ? end - aStart : -1;
}

struct TGroup
{
    QString Code;
    QString Value;
};

// Parses the coordinates after "$xyz[": blank-separated triples closed by "]". False (nothing
// taken) for anything else, so that a malformed list stays text. aRestFrom is where the text
// after the "]" starts.
bool ParsePoints(QStringView aText, std::vector<std::array<QString, 3>> &aPoints, qsizetype &aRestFrom)
{
    const size_t taken = aPoints.size();
    qsizetype at = 0;
    qsizetype close = -1; // the first "]" at or after `at`, found once for a whole list
    for (;;) {
        std::array<QString, 3> point;
        for (int k = 0; k < 2; ++k) {
            const qsizetype blank = aText.indexOf(u' ', at);
            if (blank < 0) {
                aPoints.resize(taken);
                return false;
            }
            point[k] = aText.mid(at, blank - at).toString();
            at = blank + 1;
        }
        const qsizetype blank = aText.indexOf(u' ', at);
        if (close < at)
            close = aText.indexOf(u']', at);
        if (close < 0) {
            aPoints.resize(taken);
            return false;
        }
        const bool last = blank < 0 || close < blank;
        const qsizetype end = last ? close : blank;
        point[2] = aText.mid(at, end - at).toString();
        at = end + 1;
        for (const QString &coordinate : point)
            if (coordinate.isEmpty() || coordinate.contains(u'\r') || coordinate.contains(u'\n')) {
                aPoints.resize(taken);
                return false;
            }
        aPoints.push_back(std::move(point));
        if (last)
            break;
    }
    aRestFrom = at;
    return true;
}

// Every piece below is a new string of its own length: a piece cut from a long value must not
// keep the capacity of the whole (thousands of pieces would hold the square of its length).
void SplitCoordinates(std::vector<TGroup> &aGroups, int aPointMode)
{
    static const QString xyzKey = QStringLiteral("$xyz[");
    std::vector<TGroup> out;
    out.reserve(aGroups.size());
    std::vector<std::array<QString, 3>> points;
    for (TGroup &group : aGroups) {
        if (group.Code != cXDataCodeString || !group.Value.contains(xyzKey)) {
            out.push_back(std::move(group));
            continue;
        }
        const QString value = std::move(group.Value);
        const QStringView view(value);
        qsizetype from = 0; // start of the text not yet given to a group
        QString head;       // "]" and the text before the next "$xyz["
        for (;;) {
            const qsizetype pos = value.indexOf(xyzKey, from);
            if (pos < 0)
                break;
            const qsizetype headEnd = pos + xyzKey.size();
            points.clear();
            qsizetype restFrom = 0;
            if (!ParsePoints(view.mid(headEnd), points, restFrom))
                break; // not a point list: the rest of the value stays text
            head += view.mid(from, headEnd - from);
            out.push_back({cXDataCodeString, std::move(head)});
            head = QString();
            for (auto &p : points) {
                if (aPointMode == 2) {
                    out.push_back({cXDataCodePointX, std::move(p[0])});
                    out.push_back({cXDataCodePointY, std::move(p[1])});
                    out.push_back({cXDataCodePointZ, std::move(p[2])});
                } else {
                    out.push_back({cXDataCodePointX, p[0] + u' ' + p[1] + u' ' + p[2]});
                }
            }
            head = QStringLiteral("]");
            from = headEnd + restFrom;
        }
        head += view.mid(from);
        out.push_back({cXDataCodeString, std::move(head)});
    }
    aGroups = std::move(out);
}

void SplitHandleLists(std::vector<TGroup> &aGroups)
{
    std::vector<TGroup> out;
    out.reserve(aGroups.size());
    for (TGroup &group : aGroups) {
        if (group.Code != cXDataCodeHandle || !group.Value.contains(u'|')) {
            out.push_back(std::move(group));
            continue;
        }
        // Empty parts are kept, the last one too, so that the join gives the text back.
        const QStringList parts = group.Value.split(u'|', Qt::KeepEmptyParts);
        out.push_back({cXDataCodeHandle, parts[0]});
        for (qsizetype i = 1; i < parts.size(); ++i) {
            out.push_back({cXDataCodeString, QStringLiteral("|")});
            out.push_back({cXDataCodeHandle, parts[i]});
        }
    }
    aGroups = std::move(out);
}

// MicroStation element IDs: a plain decimal 32-bit integer, -1 meaning "none".
bool IsDecimalHandle(const QString &aValue)
{
    qsizetype i = aValue.startsWith(u'-') || aValue.startsWith(u'+') ? 1 : 0;
    if (i >= aValue.size())
        return false;
    for (; i < aValue.size(); ++i)
        if (aValue[i] < u'0' || aValue[i] > u'9')
            return false;
    int number = 0;
    return IniTextToInt(aValue, number) && number != -1;
}

bool StartsEscape(QStringView aText, qsizetype aPos)
{
    const QStringView s = aText.mid(aPos, 4);
    return s == u"#$0D" || s == u"#$0A" || s == u"#$23";
}

// The longest head of at most cXDataMaxStringGroup characters that splits neither an escape nor
// a surrogate pair.
qsizetype SafeCut(QStringView aValue)
{
    qsizetype cut = cXDataMaxStringGroup;
    for (qsizetype s = cut - 3; s < cut; ++s)
        if (s >= 0 && StartsEscape(aValue, s)) {
            cut = s;
            break;
        }
    if (cut > 0 && aValue[cut - 1].isHighSurrogate())
        --cut;
    return cut;
}

void CutLongStrings(std::vector<TGroup> &aGroups)
{
    std::vector<TGroup> out;
    out.reserve(aGroups.size());
    for (TGroup &group : aGroups) {
        if (group.Code != cXDataCodeString || group.Value.size() <= cXDataMaxStringGroup) {
            out.push_back(std::move(group));
            continue;
        }
        QStringView rest(group.Value);
        while (rest.size() > cXDataMaxStringGroup) {
            const qsizetype cut = SafeCut(rest);
            out.push_back({cXDataCodeString, rest.left(cut).toString()});
            rest = rest.mid(cut);
        }
        out.push_back({cXDataCodeString, rest.toString()});
    }
    aGroups = std::move(out);
}

template <typename TLookup>
bool RemapHandles(QString &aXData, TLookup aLookup)
{
    if (!XDataHasLinks(aXData))
        return false;
    QStringList codes, values;
    XDataToGroupCodes(aXData, codes, values, false, 0, false);
    bool changed = false;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (codes[i] != cXDataCodeHandle || values[i].isEmpty())
            continue;
        QString newHandle;
        if (aLookup(values[i], newHandle) && newHandle != values[i]) {
            values[i] = newHandle;
            changed = true;
        }
    }
    if (changed)
        aXData = GroupCodesToXData(codes, values);
    return changed;
}

} // namespace

void InitXDataLinkKeys()
{
    (void)LinkKeys();
}

int XDataLinkKeyCount()
{
    return LinkKeys().Count;
}

QString XDataLinkKey(int aSlot)
{
    const TXDataLinkKeyTable &table = LinkKeys();
    return aSlot >= 1 && aSlot <= table.Count ? table.Keys[aSlot - 1] : QString();
}

QString XDataEscapeText(const QString &aText)
{
    QString result;
    result.reserve(aText.size());
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText[i];
        if (c == u'\r')
            result += u"#$0D";
        else if (c == u'\n')
            result += u"#$0A";
        else if (c == u'#' && StartsEscape(aText, i))
            result += u"#$23"; // a literal escape-like text keeps its own form
        else
            result += c;
    }
    return result;
}

QString XDataUnescapeText(const QString &aText)
{
    if (!aText.contains(u"#$"))
        return aText;
    QString result;
    result.reserve(aText.size());
    for (qsizetype i = 0; i < aText.size(); ++i) {
        if (aText[i] == u'#' && StartsEscape(aText, i)) {
            const QStringView code = QStringView(aText).mid(i + 2, 2);
            result += code == u"0D" ? u'\r' : code == u"0A" ? u'\n' : u'#';
            i += 3;
        } else {
            result += aText[i];
        }
    }
    return result;
}

void XDataToGroupCodes(const QString &aXData, QStringList &aCodes, QStringList &aValues, bool aCheckHandles,
                       int aPointMode, bool aDecimalHandles)
{
    aCodes.clear();
    aValues.clear();
    if (aXData.isEmpty())
        return;
    const TXDataLinkKeyTable &table = LinkKeys();

    // Text and handle groups in turn: each handle cut out after its key, the key staying with the
    // text before it. Line breaks stay inside the text; they never end a group.
    std::vector<TGroup> groups;
    QString text;
    qsizetype i = 0;
    qsizetype copied = 0; // start of the text not yet moved into `text`
    while (i < aXData.size()) {
        const int slot = KeyAt(table, aXData, i);
        if (slot < 0) {
            ++i;
            continue;
        }
        const qsizetype keyEnd = i + table.Keys[slot].size();
        const qsizetype length = HandleLength(table, slot, aXData, keyEnd);
        if (length < 0) {
            i = keyEnd; // no handle: the key stays text
            continue;
        }
        text += QStringView(aXData).mid(copied, keyEnd - copied);
        groups.push_back({cXDataCodeString, text});
        groups.push_back({cXDataCodeHandle, aXData.mid(keyEnd, length)});
        text.clear();
        i = copied = keyEnd + length;
    }
    text += QStringView(aXData).mid(copied);
    if (!text.isEmpty())
        groups.push_back({cXDataCodeString, text});

    if (aPointMode == 1 || aPointMode == 2)
        SplitCoordinates(groups, aPointMode);
    SplitHandleLists(groups);
    if (aCheckHandles)
        for (TGroup &group : groups)
            if (group.Code == cXDataCodeHandle &&
                !(aDecimalHandles ? IsDecimalHandle(group.Value) : IsIntegerStr(group.Value)))
                group.Code = cXDataCodeString;
    for (TGroup &group : groups)
        if (group.Code == cXDataCodeString)
            group.Value = XDataEscapeText(group.Value);
    CutLongStrings(groups);

    aCodes.reserve(qsizetype(groups.size()));
    aValues.reserve(qsizetype(groups.size()));
    for (TGroup &group : groups) {
        aCodes.append(group.Code);
        aValues.append(std::move(group.Value));
    }
}

QString GroupCodesToXData(const QStringList &aCodes, const QStringList &aValues)
{
    QString result;
    for (qsizetype i = 0; i < aValues.size(); ++i) {
        const QString code = i < aCodes.size() ? aCodes[i] : QString();
        const QString next = i + 1 < aCodes.size() ? aCodes[i + 1] : QString();
        result += code == cXDataCodeString ? XDataUnescapeText(aValues[i]) : aValues[i];
        if (code == cXDataCodePointY ||
            ((code == cXDataCodePointX || code == cXDataCodePointZ) &&
             (next == cXDataCodePointX || next == cXDataCodePointY)))
            result += u' ';
    }
    return result;
}

bool XDataHasLinks(const QString &aXData)
{
    const TXDataLinkKeyTable &table = LinkKeys();
    for (int slot = 0; slot < table.Count; ++slot) {
        const QString &key = table.Keys[slot];
        // Every occurrence is looked at: "XLINK=1;LINK=2" holds a link after its first, false one.
        for (qsizetype pos = aXData.indexOf(key); pos >= 0; pos = aXData.indexOf(key, pos + 1))
            if (slot < cAnywhereKeys || StartsItem(aXData, pos))
                return true;
    }
    return false;
}

bool RemapXDataHandlesByList(QString &aXData, const std::shared_ptr<IHandleStringList> &aOldHandles,
                             const std::shared_ptr<IHandleStringList> &aNewHandles)
{
    if (!aOldHandles || !aNewHandles)
        return false;
    return RemapHandles(aXData, [&](const QString &aOld, QString &aNew) {
        const int index = aOldHandles->IndexOf(aOld);
        if (index < 0)
            return false;
        aNew = aNewHandles->Get_Item(index);
        return true;
    });
}

bool RemapXDataHandles(QString &aXData, const std::shared_ptr<IHandleDictionary> &aHandles)
{
    if (!aHandles)
        return false;
    return RemapHandles(aXData, [&](const QString &aOld, QString &aNew) { return aHandles->TryGetValue(aOld, aNew); });
}

bool IsLinkAttributeName(const QString &aName)
{
    const TXDataLinkKeyTable &table = LinkKeys();
    const QString key = aName + u'=';
    for (int slot = cFixedKeys; slot < table.Count; ++slot)
        if (table.Keys[slot] == key)
            return true;
    return false;
}
