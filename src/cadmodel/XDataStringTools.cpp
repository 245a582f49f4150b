#include "XDataStringTools.h"

#include "IniFiles.h"
#include "InvariantNumbers.h"

#include <algorithm>
#include <array>
#include <bit>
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
    // For each ASCII character the slots of the keys that start with it (bit n: slot n); the
    // last entry stands for every other character.
    std::array<quint64, 129> FirstChars{};

    TXDataLinkKeyTable()
    {
        static_assert(cXDataLinkKeySlots <= 64, "a slot mask has 64 bits");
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
        for (int slot = 0; slot < Count; ++slot) {
            const quint64 bit = quint64(1) << slot;
            if (Keys[slot].isEmpty()) {
                // An empty key starts everywhere.
                for (quint64 &f : FirstChars)
                    f |= bit;
            } else {
                const char16_t first = Keys[slot].front().unicode();
                FirstChars[first < 128 ? first : 128] |= bit;
            }
        }
    }

    /// The slots of the keys that may start with aChar.
    quint64 SlotsStartingWith(QChar aChar) const
    {
        const char16_t c = aChar.unicode();
        return FirstChars[c < 128 ? c : 128];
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

// Whether the text starts with the key; the first character is compared before the call, as
// most places start no key at all.
inline bool StartsWithKey(QStringView aRest, const QString &aKey)
{
    if (aKey.isEmpty())
        return true;
    return aRest.size() >= aKey.size() && aRest.front() == aKey.front() && aRest.startsWith(aKey);
}

// The slot (0-based) of the link key at aPos, -1 when none counts there.
int KeyAt(const TXDataLinkKeyTable &aTable, const QString &aText, qsizetype aPos)
{
    // Only the keys starting with the character are compared, in slot order; most characters
    // start none.
    quint64 candidates = aTable.SlotsStartingWith(aText[aPos]);
    if (!StartsItem(aText, aPos))
        candidates &= (quint64(1) << cAnywhereKeys) - 1;
    if (!candidates)
        return -1;
    const QStringView rest = QStringView(aText).mid(aPos);
    for (; candidates; candidates &= candidates - 1) {
        const int slot = std::countr_zero(candidates);
        if (StartsWithKey(rest, aTable.Keys[slot]))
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
// taken) for anything else, so that a malformed list stays text. One pass over the text.
bool ParsePoints(QStringView aText, std::vector<std::array<QString, 3>> &aPoints, QStringView &aRest)
{
    qsizetype at = 0;
    qsizetype close = -1; // the first "]" at or after at
    for (;;) {
        std::array<QString, 3> point;
        for (int k = 0; k < 2; ++k) {
            const qsizetype blank = aText.indexOf(u' ', at);
            if (blank < 0)
                return false;
            point[k] = aText.mid(at, blank - at).toString();
            at = blank + 1;
        }
        if (close < at)
            close = aText.indexOf(u']', at);
        if (close < 0)
            return false;
        // A blank before the "]" ends this point and another follows; none: the last point.
        const qsizetype blank = aText.mid(at, close - at).indexOf(u' ');
        const bool last = blank < 0;
        const qsizetype end = last ? close : at + blank;
        point[2] = aText.mid(at, end - at).toString();
        at = end + 1;
        for (const QString &coordinate : point)
            if (coordinate.isEmpty() || coordinate.contains(u'\r') || coordinate.contains(u'\n'))
                return false;
        aPoints.push_back(std::move(point));
        if (last)
            break;
    }
    aRest = aText.mid(at);
    return true;
}

// The groups are built anew rather than inserted in place, so that many lists in one string
// take linear time and every value holds only its own characters.
void SplitCoordinates(std::vector<TGroup> &aGroups, int aPointMode)
{
    static const QString xyzKey = QStringLiteral("$xyz[");
    std::vector<TGroup> result;
    result.reserve(aGroups.size());
    for (TGroup &group : aGroups) {
        if (group.Code != cXDataCodeString || !group.Value.contains(xyzKey)) {
            result.push_back(std::move(group));
            continue;
        }
        QStringView tail(group.Value);
        bool split = false;
        for (;;) {
            // The "]" group after a list may hold a further "$xyz[".
            const qsizetype pos = tail.indexOf(xyzKey);
            if (pos < 0)
                break;
            const qsizetype headLength = pos + xyzKey.size();
            std::vector<std::array<QString, 3>> points;
            QStringView rest;
            if (!ParsePoints(tail.mid(headLength), points, rest))
                break;
            result.push_back({group.Code, tail.left(headLength).toString()});
            for (auto &p : points) {
                if (aPointMode == 2) {
                    result.push_back({cXDataCodePointX, std::move(p[0])});
                    result.push_back({cXDataCodePointY, std::move(p[1])});
                    result.push_back({cXDataCodePointZ, std::move(p[2])});
                } else {
                    result.push_back({cXDataCodePointX, p[0] + u' ' + p[1] + u' ' + p[2]});
                }
            }
            tail = tail.mid(tail.size() - rest.size() - 1); // from the closing "]" on
            split = true;
        }
        if (split)
            result.push_back({group.Code, tail.toString()});
        else
            result.push_back(std::move(group));
    }
    aGroups = std::move(result);
}

void SplitHandleLists(std::vector<TGroup> &aGroups)
{
    std::vector<TGroup> result;
    result.reserve(aGroups.size());
    for (TGroup &group : aGroups) {
        if (group.Code != cXDataCodeHandle || !group.Value.contains(u'|')) {
            result.push_back(std::move(group));
            continue;
        }
        // Empty parts are kept, the last one too, so that the join gives the text back.
        const QStringList parts = group.Value.split(u'|', Qt::KeepEmptyParts);
        result.push_back({group.Code, parts[0]});
        for (qsizetype i = 1; i < parts.size(); ++i) {
            result.push_back({cXDataCodeString, QStringLiteral("|")});
            result.push_back({cXDataCodeHandle, parts[i]});
        }
    }
    aGroups = std::move(result);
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

// Each piece is a string of its own: a piece cut off in place would keep the capacity of the
// whole rest, and the groups would take memory with the square of the string's length.
void CutLongStrings(std::vector<TGroup> &aGroups)
{
    const auto isLong = [](const TGroup &g) {
        return g.Code == cXDataCodeString && g.Value.size() > cXDataMaxStringGroup;
    };
    if (std::none_of(aGroups.begin(), aGroups.end(), isLong))
        return;
    std::vector<TGroup> result;
    result.reserve(aGroups.size());
    for (TGroup &group : aGroups) {
        if (!isLong(group)) {
            result.push_back(std::move(group));
            continue;
        }
        QStringView rest(group.Value);
        while (rest.size() > cXDataMaxStringGroup) {
            const qsizetype cut = SafeCut(rest);
            result.push_back({group.Code, rest.left(cut).toString()});
            rest = rest.mid(cut);
        }
        result.push_back({group.Code, rest.toString()});
    }
    aGroups = std::move(result);
}

// Each handle of the string after its key, as (start, length), in order: the walk that cuts the
// handle groups out (a key with no handle after it stays text).
template <typename TVisit>
void ForEachKeyedHandle(const QString &aXData, TVisit &&aVisit)
{
    const TXDataLinkKeyTable &table = LinkKeys();
    const qsizetype size = aXData.size();
    const QChar *const text = aXData.constData();
    qsizetype i = 0;
    while (i < size) {
        // The characters that start no key are passed over here.
        if (!table.SlotsStartingWith(text[i])) {
            ++i;
            continue;
        }
        const int slot = KeyAt(table, aXData, i);
        if (slot < 0) {
            ++i;
            continue;
        }
        const qsizetype keyEnd = i + table.Keys[slot].size();
        const qsizetype length = HandleLength(table, slot, aXData, keyEnd);
        if (length < 0) {
            i = keyEnd;
            continue;
        }
        aVisit(keyEnd, length);
        i = keyEnd + length;
    }
}

// The links rewritten where they stand: the groups the string would be cut into are found as
// XDataToGroupCodes finds them (each handle after its key, a handle list "a|b" handle by handle),
// and only the handles that change are replaced; the text around them is copied as it is, which
// is what cutting it into groups and joining them again gives.
template <typename TLookup>
bool RemapHandles(QString &aXData, TLookup aLookup)
{
    return RemapXDataHandlesInPlace(aXData, [&](QStringView aOld, QString &aNew) {
        return aLookup(aOld.toString(), aNew);
    });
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

    // Text and handle groups in turn: each handle cut out after its key, the key staying with the
    // text before it. Line breaks stay inside the text; they never end a group.
    std::vector<TGroup> groups;
    QString text;
    qsizetype copied = 0; // start of the text not yet moved into `text`
    ForEachKeyedHandle(aXData, [&](qsizetype aStart, qsizetype aLength) {
        text += QStringView(aXData).mid(copied, aStart - copied);
        groups.push_back({cXDataCodeString, text});
        groups.push_back({cXDataCodeHandle, aXData.mid(aStart, aLength)});
        text.clear();
        copied = aStart + aLength;
    });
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

void XDataHandleSpans(const QString &aXData, std::vector<std::pair<qsizetype, qsizetype>> &aSpans)
{
    aSpans.clear();
    if (aXData.isEmpty())
        return;
    // The walk of XDataToGroupCodes: each handle cut out after its key; then split at "|".
    ForEachKeyedHandle(aXData, [&](qsizetype aStart, qsizetype aLength) {
        qsizetype part = aStart;
        const qsizetype end = aStart + aLength;
        for (qsizetype k = aStart; k <= end; ++k) {
            if (k < end && aXData[k] != u'|')
                continue;
            if (k > part)
                aSpans.emplace_back(part, k - part);
            part = k + 1;
        }
    });
}

bool XDataHasLinks(const QString &aXData)
{
    const TXDataLinkKeyTable &table = LinkKeys();
    for (int slot = 0; slot < cAnywhereKeys && slot < table.Count; ++slot)
        if (aXData.contains(table.Keys[slot]))
            return true;
    // The other keys count only where an item starts: one pass over the item starts instead of a
    // search of the whole text for each key ("XLINK=1;LINK=2" holds a link in its second item).
    const QStringView text(aXData);
    for (qsizetype pos = 0; pos < text.size(); ++pos) {
        if (!StartsItem(aXData, pos))
            continue;
        const QStringView rest = text.mid(pos);
        for (int slot = cAnywhereKeys; slot < table.Count; ++slot)
            if (StartsWithKey(rest, table.Keys[slot]))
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
