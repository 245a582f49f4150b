#include "XDataStringTools.h"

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

// Parses the coordinates after "$xyz[": blank-separated triples closed by "]". False (nothing
// taken) for anything else, so that a malformed list stays text. One pass over the text.
bool ParsePoints(QStringView aText, std::vector<std::array<QStringView, 3>> &aPoints, QStringView &aRest)
{
    qsizetype at = 0;
    qsizetype close = -1; // the first "]" at or after at
    for (;;) {
        std::array<QStringView, 3> point;
        for (int k = 0; k < 2; ++k) {
            const qsizetype blank = aText.indexOf(u' ', at);
            if (blank < 0)
                return false;
            point[k] = aText.mid(at, blank - at);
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
        point[2] = aText.mid(at, end - at);
        at = end + 1;
        for (const QStringView coordinate : point)
            if (coordinate.isEmpty() || coordinate.contains(u'\r') || coordinate.contains(u'\n'))
                return false;
        aPoints.push_back(point);
        if (last)
            break;
    }
    aRest = aText.mid(at);
    return true;
}

// MicroStation element IDs: a plain decimal 32-bit integer, -1 meaning "none".
bool IsDecimalHandle(QStringView aValue)
{
    const bool negative = aValue.startsWith(u'-');
    qsizetype i = negative || aValue.startsWith(u'+') ? 1 : 0;
    if (i >= aValue.size())
        return false;
    // The magnitude stops growing past what a 32-bit integer holds: the digits are still checked.
    quint64 magnitude = 0;
    for (; i < aValue.size(); ++i) {
        const char16_t c = aValue[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        if (magnitude <= 0x80000000ULL)
            magnitude = magnitude * 10 + (c - u'0');
    }
    if (negative)
        return magnitude <= 0x80000000ULL && magnitude != 1;
    return magnitude <= 0x7FFFFFFFULL;
}

bool StartsEscape(QStringView aText, qsizetype aPos)
{
    const QStringView s = aText.mid(aPos, 4);
    return s == u"#$0D" || s == u"#$0A" || s == u"#$23";
}

// Whether XDataEscapeText would change the text.
bool NeedsEscape(QStringView aText)
{
    for (const QChar c : aText)
        if (c == u'\r' || c == u'\n' || c == u'#')
            return true;
    return false;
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

// The groups of one string, each finished as it is cut out: the coordinate lists of a text split
// off, a handle list split at "|", a handle checked, a text escaped and cut into pieces of at
// most cXDataMaxStringGroup characters. Each value is a string of its own: a piece cut off in
// place would keep the capacity of the whole rest, and the groups would take memory with the
// square of the string's length.
class TGroupWriter
{
public:
    TGroupWriter(QStringList &aCodes, QStringList &aValues, bool aCheckHandles, int aPointMode, bool aDecimalHandles)
        : fCodes(aCodes), fValues(aValues), fCheckHandles(aCheckHandles), fPointMode(aPointMode),
          fDecimalHandles(aDecimalHandles)
    {
    }

    // A text between handles, with its "$xyz[" lists when points are asked for.
    void Text(QStringView aText)
    {
        static const QString xyzKey = QStringLiteral("$xyz[");
        if ((fPointMode != 1 && fPointMode != 2) || !aText.contains(xyzKey)) {
            PlainText(aText);
            return;
        }
        QStringView tail = aText;
        bool split = false;
        for (;;) {
            // The "]" group after a list may hold a further "$xyz[".
            const qsizetype pos = tail.indexOf(xyzKey);
            if (pos < 0)
                break;
            const qsizetype headLength = pos + xyzKey.size();
            fPoints.clear();
            QStringView rest;
            if (!ParsePoints(tail.mid(headLength), fPoints, rest))
                break;
            PlainText(tail.left(headLength));
            for (const auto &p : fPoints) {
                if (fPointMode == 2) {
                    Add(cXDataCodePointX, p[0].toString());
                    Add(cXDataCodePointY, p[1].toString());
                    Add(cXDataCodePointZ, p[2].toString());
                } else {
                    QString xyz;
                    xyz.reserve(p[0].size() + p[1].size() + p[2].size() + 2);
                    xyz.append(p[0]).append(u' ').append(p[1]).append(u' ').append(p[2]);
                    Add(cXDataCodePointX, std::move(xyz));
                }
            }
            tail = tail.mid(tail.size() - rest.size() - 1); // from the closing "]" on
            split = true;
        }
        PlainText(split ? tail : aText);
    }

    // The handle (or "|"-separated handles) after a key. Empty parts are kept, the last one too,
    // so that the join gives the text back.
    void Handles(QStringView aHandles)
    {
        qsizetype part = 0;
        for (qsizetype k = 0;; ++k) {
            if (k < aHandles.size() && aHandles[k] != u'|')
                continue;
            if (part > 0)
                Add(cXDataCodeString, QStringLiteral("|"));
            Handle(aHandles.mid(part, k - part));
            if (k >= aHandles.size())
                break;
            part = k + 1;
        }
    }

private:
    void Handle(QStringView aHandle)
    {
        if (fCheckHandles && !(fDecimalHandles ? IsDecimalHandle(aHandle) : IsIntegerStr(aHandle.toString())))
            PlainText(aHandle);
        else
            Add(cXDataCodeHandle, aHandle.toString());
    }

    void PlainText(QStringView aText)
    {
        if (NeedsEscape(aText)) {
            Cut(XDataEscapeText(aText.toString()));
            return;
        }
        if (aText.size() <= cXDataMaxStringGroup) {
            Add(cXDataCodeString, aText.toString());
            return;
        }
        Cut(aText);
    }

    void Cut(QStringView aText)
    {
        QStringView rest = aText;
        while (rest.size() > cXDataMaxStringGroup) {
            const qsizetype cut = SafeCut(rest);
            Add(cXDataCodeString, rest.left(cut).toString());
            rest = rest.mid(cut);
        }
        Add(cXDataCodeString, rest.toString());
    }

    void Add(const QString &aCode, QString aValue)
    {
        fCodes.append(aCode);
        fValues.append(std::move(aValue));
    }

    QStringList &fCodes;
    QStringList &fValues;
    const bool fCheckHandles;
    const int fPointMode;
    const bool fDecimalHandles;
    std::vector<std::array<QStringView, 3>> fPoints;
};

// Each handle of the string after its key, as (start, length), in order: the walk that cuts the
// handle groups out (a key with no handle after it stays text).
template <typename TVisit>
void ForEachKeyedHandle(const QString &aXData, TVisit &&aVisit)
{
    const TXDataLinkKeyTable &table = LinkKeys();
    const qsizetype size = aXData.size();
    const QChar *const text = aXData.constData();
    qsizetype i = 0;
    constexpr quint64 anywhere = (quint64(1) << cAnywhereKeys) - 1;
    while (i < size) {
        // The characters that start no key that counts here are passed over: most start no key
        // at all, and inside an item only the keys that count anywhere do.
        const quint64 candidates = table.SlotsStartingWith(text[i]);
        if (!candidates || (!(candidates & anywhere) && !StartsItem(aXData, i))) {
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
// The old handle reaches the lookup without a copy: a text over the string's own characters,
// which stay as they are until every lookup is done (the rewritten string is made aside). The
// lookups only read it. The list of handle places is kept from string to string.
template <typename TLookup>
bool RemapHandles(QString &aXData, TLookup aLookup)
{
    thread_local std::vector<std::pair<qsizetype, qsizetype>> kept;
    // Taken out while in use, so that a lookup that remaps another string gets a list of its own.
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    spans.swap(kept);
    XDataHandleSpans(aXData, spans);
    const bool changed =
        !spans.empty() &&
        RemapXDataHandleSpans(aXData, spans.data(), spans.size(), [&](QStringView aOld, QString &aNew) {
            return aLookup(QString::fromRawData(aOld.data(), aOld.size()), aNew);
        });
    spans.swap(kept);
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

    // Text and handle groups in turn: each handle cut out after its key, the key staying with the
    // text before it. Line breaks stay inside the text; they never end a group.
    TGroupWriter writer(aCodes, aValues, aCheckHandles, aPointMode, aDecimalHandles);
    const QStringView text(aXData);
    qsizetype copied = 0; // start of the text not yet written
    ForEachKeyedHandle(aXData, [&](qsizetype aStart, qsizetype aLength) {
        writer.Text(text.mid(copied, aStart - copied));
        writer.Handles(text.mid(aStart, aLength));
        copied = aStart + aLength;
    });
    if (copied < text.size())
        writer.Text(text.mid(copied));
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
