#include "KeyValueString.h"

namespace {

const QChar kSemicolon(QLatin1Char(';'));

// Where the lookup found the key's item: the key starts at KeyStart, the item (value included)
// ends before ItemEnd. An unbalanced value reads as empty but its item runs to the end of the text.
struct TKvMatch
{
    bool Found = false;
    qsizetype KeyStart = -1;
    qsizetype ItemEnd = -1;
    QString Value;
    QString SubKey;
};

// First key start of aTail ("K=" or "K(") preceded by aLead; with aAtStart the text's start counts
// as aLead, as if the separator were written before it.
qsizetype FindKey(const QString &aText, QChar aLead, const QString &aTail, bool aAtStart)
{
    if (aAtStart && aText.startsWith(aTail))
        return 0;
    const qsizetype p = aText.indexOf(aLead + aTail);
    return p < 0 ? -1 : p + 1;
}

// Where aKey stands as a key, found in one walk over the text: the first "K=" at the start or after
// the separator, else the first "K=" after "(", else the first "K(" at the start or after the
// separator, else the first "K(" after "(" (the order of preference of a lookup). With
// aParenOnly only the "K(" forms are looked for. -1 when the key stands nowhere.
// With aColon the walk also notes the first ":K=" and the first ":K(" anywhere (the colon's
// position), the forms a prefixed key is recognised by.
struct TKeyPositions
{
    qsizetype EqAtSeparator = -1, EqAfterParen = -1, ParenAtSeparator = -1, ParenAfterParen = -1;
    qsizetype ColonEq = -1, ColonParen = -1;
};

// Every form starts with the key's first character, so the walk jumps from one of those to the
// next and looks at the characters around it only there. Candidates before aFrom are skipped.
TKeyPositions FindKeyPositions(QStringView aText, QStringView aKey, QChar aSeparator, bool aParenOnly,
                               bool aColon = false, qsizetype aFrom = 0)
{
    TKeyPositions found;
    const qsizetype n = aKey.size();
    const qsizetype size = aText.size();
    if (n == 0)
        return found;
    const QChar *text = aText.data();
    const QChar first = aKey.front();
    const QStringView keyRest = aKey.sliced(1);
    for (qsizetype p = aText.indexOf(first, aFrom); p >= 0 && p + n < size; p = aText.indexOf(first, p + 1))
    {
        const QChar next = text[p + n];
        const bool eq = next == QLatin1Char('=');
        if (!eq && next != QLatin1Char('('))
            continue;
        const QChar prev = p > 0 ? text[p - 1] : QChar();
        const bool atSeparator = p == 0 || prev == aSeparator;
        const bool afterParen = p > 0 && prev == QLatin1Char('(');
        const bool afterColon = aColon && prev == QLatin1Char(':');
        if (!atSeparator && !afterParen && !afterColon)
            continue;
        if (QStringView(text + p + 1, n - 1) != keyRest)
            continue;
        if (afterColon)
        {
            if (eq && found.ColonEq < 0)
                found.ColonEq = p - 1;
            else if (!eq && found.ColonParen < 0)
                found.ColonParen = p - 1;
            if (!atSeparator && !afterParen)
                continue;
        }
        if (eq && aParenOnly)
            continue;
        if (eq)
        {
            if (atSeparator)
            {
                found.EqAtSeparator = p;
                return found; // nothing is preferred to it
            }
            if (afterParen && found.EqAfterParen < 0)
                found.EqAfterParen = p;
        }
        else
        {
            if (atSeparator && found.ParenAtSeparator < 0)
                found.ParenAtSeparator = p;
            else if (afterParen && found.ParenAfterParen < 0)
                found.ParenAfterParen = p;
        }
    }
    return found;
}

// Reads the value starting at aFrom: it ends at the separator outside parentheses or at the ")"
// that closes the group the item stands in.
void CutValue(const QString &aText, qsizetype aFrom, QChar aSeparator, TKvMatch &aMatch)
{
    const QChar *text = aText.constData();
    const qsizetype size = aText.size();
    int depth = 0;
    for (qsizetype i = aFrom; i < size; ++i)
    {
        const QChar ch = text[i];
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        if ((ch == aSeparator && depth == 0) || (ch == QLatin1Char(')') && depth == -1))
        {
            aMatch.Value = aText.mid(aFrom, i - aFrom);
            aMatch.ItemEnd = i;
            return;
        }
    }
    aMatch.Value = depth == 0 ? aText.mid(aFrom) : QString();
    aMatch.ItemEnd = aText.size();
}

void FinishMatch(const QString &aText, qsizetype aKeySize, qsizetype aPos, const TKeyPositions &aPositions,
                 QChar aSeparator, TKvMatch &aMatch);

TKvMatch Locate(const QString &aText, const QString &aKey, QChar aSeparator, bool aNested)
{
    TKvMatch match;
    if (aKey.isEmpty())
        return match;
    TKeyPositions positions;
    qsizetype pos = -1;
    if (aNested)
    {
        positions = FindKeyPositions(aText, aKey, aSeparator, false);
        pos = positions.EqAtSeparator >= 0 ? positions.EqAtSeparator : positions.EqAfterParen;
    }
    else
    {
        QString work = aText; // top-level lookup blots out keys found inside groups here
        const QString keyEq = aKey + QLatin1Char('=');
        pos = FindKey(work, aSeparator, keyEq, true);
        // The depth is carried along from one candidate to the next instead of being counted
        // again from the start, which keeps a long string with many nested items linear.
        int depth = 0;
        qsizetype counted = 0;
        while (pos >= 0)
        {
            for (; counted < pos; ++counted)
            {
                if (work.at(counted) == QLatin1Char('('))
                    ++depth;
                else if (work.at(counted) == QLatin1Char(')'))
                    --depth;
            }
            if (depth == 0)
                break;
            for (qsizetype i = 0; i < aKey.size(); ++i)
                work[pos + i] = QLatin1Char('^');
            const qsizetype next = work.indexOf(aSeparator + keyEq, pos);
            pos = next < 0 ? -1 : next + 1;
        }
        if (pos < 0)
            positions = FindKeyPositions(work, aKey, aSeparator, true);
    }
    FinishMatch(aText, aKey.size(), pos, positions, aSeparator, match);
    return match;
}

// Completes a lookup from where the key stands: aPos is its "K=" form (-1 when there is none),
// else the "K(" forms of aPositions are tried.
void FinishMatch(const QString &aText, qsizetype aKeySize, qsizetype aPos, const TKeyPositions &aPositions,
                 QChar aSeparator, TKvMatch &aMatch)
{
    qsizetype pos = aPos;
    if (pos >= 0)
    {
        aMatch.Found = true;
        aMatch.KeyStart = pos;
        CutValue(aText, pos + aKeySize + 1, aSeparator, aMatch);
        return;
    }

    // "key(sub)=value"
    pos = aPositions.ParenAtSeparator >= 0 ? aPositions.ParenAtSeparator : aPositions.ParenAfterParen;
    if (pos < 0)
        return;
    const qsizetype keyParenSize = aKeySize + 1;
    int depth = 1;
    for (qsizetype i = pos + keyParenSize; i < aText.size(); ++i)
    {
        const QChar ch = aText.at(i);
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        else if (ch == aSeparator)
            return;
        if (depth == 0)
        {
            if (i + 1 >= aText.size() || aText.at(i + 1) != QLatin1Char('='))
                return;
            aMatch.Found = true;
            aMatch.KeyStart = pos;
            aMatch.SubKey = aText.mid(pos + keyParenSize, i - pos - keyParenSize);
            CutValue(aText, i + 2, aSeparator, aMatch);
            return;
        }
    }
}

QString MakeItem(const QString &aKey, const QString &aSubKey, const QString &aValue)
{
    if (aSubKey.isEmpty())
        return aKey + QLatin1Char('=') + aValue;
    return aKey + QLatin1Char('(') + aSubKey + QStringLiteral(")=") + aValue;
}

// Items of an attribute string: split at the separator outside parentheses only. Unlike the
// general list split, line breaks inside values do not start new items.
QStringList SplitItems(const QString &aText, QChar aSeparator)
{
    QStringList items;
    if (aText.isEmpty())
        return items;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < aText.size(); ++i)
    {
        const QChar ch = aText.at(i);
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        if (depth == 0 && ch == aSeparator)
        {
            items << aText.mid(start, i - start);
            start = i + 1;
        }
    }
    if (start < aText.size())
        items << aText.mid(start);
    return items;
}

void SplitToLists(const QString &aText, QChar aSeparator, QStringList &aKeys, QStringList &aSubKeys,
                  QStringList &aValues)
{
    aKeys.clear();
    aSubKeys.clear();
    aValues.clear();
    for (const QString &item : SplitItems(aText, aSeparator))
    {
        QString key, sub, value;
        KvSplitItemSep(item, aSeparator, key, sub, value);
        aKeys << key;
        aSubKeys << sub;
        aValues << value;
    }
}

void SetValue(QString &aText, const QString &aKey, const QString &aSubKey, const QString &aValue,
              QChar aSeparator, const QString &aOrder, bool aOrderWithAnySeparator)
{
    const QString item = MakeItem(aKey, aSubKey, aValue);
    const TKvMatch match = Locate(aText, aKey, aSeparator, true);
    if (match.Found)
    {
        // Only the located item changes; the same text elsewhere (inside "XA=1" when setting A)
        // belongs to other items.
        aText.replace(match.KeyStart, match.ItemEnd - match.KeyStart, item);
        return;
    }
    if (aOrder.isEmpty() || (aSeparator != kSemicolon && !aOrderWithAnySeparator))
    {
        aText += aSeparator + item;
        return;
    }
    QStringList keys, subs, values, orderKeys, orderSubs, orderValues;
    SplitToLists(aText, aSeparator, keys, subs, values);
    SplitToLists(aOrder, aSeparator, orderKeys, orderSubs, orderValues);
    const qsizetype a = orderKeys.indexOf(aKey);
    if (a >= 0)
    {
        for (qsizetype i = 0; i + 1 < keys.size(); ++i)
        {
            const qsizetype b = orderKeys.indexOf(keys.at(i));
            const qsizetype d = orderKeys.indexOf(keys.at(i + 1));
            if (b >= 0 && d >= 0 && b < a && a < d)
            {
                QStringList pieces = SplitItems(aText, aSeparator);
                pieces.insert(i + 1, item);
                aText = pieces.join(aSeparator);
                return;
            }
        }
    }
    aText = aText.isEmpty() ? item : aText + aSeparator + item;
}

} // namespace

void KvLocate(const QString &aText, const QString &aKey, QChar aSeparator, bool aNested, QString &aValue,
              QString &aSubKey, bool &aFound)
{
    const TKvMatch match = Locate(aText, aKey, aSeparator, aNested);
    aValue = match.Value;
    aSubKey = match.SubKey;
    aFound = match.Found;
}

void KvFind(const QString &aText, const QString &aKey, bool &aFound, QString &aValue)
{
    QString sub;
    KvLocate(aText, aKey, kSemicolon, true, aValue, sub, aFound);
}

QString KvGetValue(const QString &aText, const QString &aKey)
{
    return Locate(aText, aKey, kSemicolon, true).Value;
}

bool KvTryGetValue(const QString &aText, const QString &aKey, QString &aValue)
{
    bool found;
    KvFind(aText, aKey, found, aValue);
    return found;
}

bool KvTryGetValueSub(const QString &aText, const QString &aKey, QString &aValue, QString &aSubKey)
{
    bool found;
    KvLocate(aText, aKey, kSemicolon, true, aValue, aSubKey, found);
    return found;
}

namespace {

// The prefix of a prefixed key whose ":" stands at aColon: back to the "(" or ";" before it.
QString PrefixBefore(const QString &aText, qsizetype aColon)
{
    qsizetype start = aColon;
    while (start > 0 && aText.at(start - 1) != QLatin1Char('(') && aText.at(start - 1) != kSemicolon)
        --start;
    return aText.mid(start, aColon - start);
}

qsizetype FirstColonKey(const TKeyPositions &aPositions)
{
    return aPositions.ColonEq >= 0 ? aPositions.ColonEq : aPositions.ColonParen;
}

} // namespace

QString KvFindKeyPrefix(const QString &aText, const QString &aKey)
{
    if (aKey.isEmpty())
        return QString();
    // Only the colon forms are wanted: the key forms are looked for with "(" alone, never ":".
    const TKeyPositions positions = FindKeyPositions(aText, aKey, QLatin1Char('('), true, true);
    const qsizetype colon = FirstColonKey(positions);
    return colon < 0 ? QString() : PrefixBefore(aText, colon);
}

bool KvTryGetQualifiedValue(const QString &aText, const QString &aKey, QString &aValue, QString &aQualifiedKey)
{
    aQualifiedKey.clear();
    aValue.clear();
    if (aKey.isEmpty())
        return false;
    // One walk finds the plain key and the first prefixed one.
    const TKeyPositions positions = FindKeyPositions(aText, aKey, kSemicolon, false, true);
    TKvMatch match;
    FinishMatch(aText, aKey.size(),
                positions.EqAtSeparator >= 0 ? positions.EqAtSeparator : positions.EqAfterParen, positions,
                kSemicolon, match);
    if (match.Found)
    {
        aValue = match.Value;
        aQualifiedKey = aKey;
        return true;
    }
    const qsizetype colon = FirstColonKey(positions);
    if (colon < 0)
        return false;
    const QString prefix = PrefixBefore(aText, colon);
    if (prefix.isEmpty())
        return false;
    // The prefixed key stands nowhere before its prefix: every place it stands holds a later
    // ":key=" or ":key(" (and a "=" form exists whenever the prefix came from one).
    const QString qualified = prefix + QLatin1Char(':') + aKey;
    const TKeyPositions qualifiedPositions =
        FindKeyPositions(aText, qualified, kSemicolon, false, false, colon - prefix.size());
    FinishMatch(aText, qualified.size(),
                qualifiedPositions.EqAtSeparator >= 0 ? qualifiedPositions.EqAtSeparator
                                                      : qualifiedPositions.EqAfterParen,
                qualifiedPositions, kSemicolon, match);
    if (!match.Found)
        return false;
    aValue = match.Value;
    aQualifiedKey = qualified;
    return true;
}

bool KvTryGetAnyValue(const QString &aText, const QString &aKey, QString &aValue)
{
    QString qualified;
    return KvTryGetQualifiedValue(aText, aKey, aValue, qualified);
}

QString KvGetAnyValue(const QString &aText, const QString &aKey)
{
    QString value;
    KvTryGetAnyValue(aText, aKey, value);
    return value;
}

void KvSplitItem(const QString &aItem, QString &aKey, QString &aSubKey, QString &aValue)
{
    KvSplitItemSep(aItem, kSemicolon, aKey, aSubKey, aValue);
}

void KvSplitItemSep(const QString &aItem, QChar aSeparator, QString &aKey, QString &aSubKey, QString &aValue)
{
    aKey.clear();
    aSubKey.clear();
    aValue.clear();
    bool inValue = false;
    int depth = 0;
    for (const QChar ch : aItem)
    {
        if (ch == aSeparator && depth == 0 && (inValue || aSubKey.isEmpty()))
            break;
        if (ch == QLatin1Char('(') || ch == QLatin1Char(')'))
        {
            depth += ch == QLatin1Char('(') ? 1 : -1;
            if (inValue)
                aValue += ch;
            continue;
        }
        if (ch == QLatin1Char('=') && depth == 0)
        {
            inValue = true;
            continue;
        }
        if (inValue)
            aValue += ch;
        else if (depth == 0)
            aKey += ch;
        else
            aSubKey += ch;
    }
}

void KvSplitToLists(const QString &aText, QStringList &aKeys, QStringList &aSubKeys, QStringList &aValues)
{
    SplitToLists(aText, kSemicolon, aKeys, aSubKeys, aValues);
}

void KvSetValue(QString &aText, const QString &aKey, const QString &aValue)
{
    SetValue(aText, aKey, QString(), aValue, kSemicolon, QString(), false);
}

void KvSetValueSub(QString &aText, const QString &aKey, const QString &aSubKey, const QString &aValue,
                   QChar aSeparator)
{
    SetValue(aText, aKey, aSubKey, aValue, aSeparator, QString(), false);
}

void KvSetValueOrdered(QString &aText, const QString &aKey, const QString &aSubKey, const QString &aValue,
                       QChar aSeparator, const QString &aOrder)
{
    SetValue(aText, aKey, aSubKey, aValue, aSeparator, aOrder, false);
}

bool KvDeleteKey(QString &aText, const QString &aKey)
{
    return KvDeleteKeySep(aText, aKey, kSemicolon);
}

bool KvDeleteKeySep(QString &aText, const QString &aKey, QChar aSeparator)
{
    const TKvMatch match = Locate(aText, aKey, aSeparator, true);
    if (match.Found)
    {
        // Remove exactly the located item and one separator beside it.
        qsizetype from = match.KeyStart;
        qsizetype to = match.ItemEnd;
        if (to < aText.size() && aText.at(to) == aSeparator)
            ++to;
        else if (from > 0 && aText.at(from - 1) == aSeparator)
            --from;
        aText.remove(from, to - from);
        return true;
    }
    if (aKey.isEmpty())
        return false;
    if (aText == aKey)
    {
        aText.clear();
        return true;
    }
    if (aText.startsWith(aKey + aSeparator))
    {
        aText.remove(0, aKey.size() + 1);
        return true;
    }
    const qsizetype inner = aText.indexOf(aSeparator + aKey + aSeparator);
    if (inner >= 0)
    {
        aText.remove(inner, aKey.size() + 1);
        return true;
    }
    if (aText.endsWith(aSeparator + aKey))
    {
        aText.chop(aKey.size() + 1);
        return true;
    }
    return false;
}

void KvAppendItem(QString &aText, const QString &aItem)
{
    aText = aText.isEmpty() ? aItem : aText + kSemicolon + aItem;
}

void KvAppend(QString &aText, const QString &aKey, const QString &aValue)
{
    KvAppendItem(aText, MakeItem(aKey, QString(), aValue));
}

void KvAppendSub(QString &aText, const QString &aKey, const QString &aSubKey, const QString &aValue)
{
    KvAppendItem(aText, MakeItem(aKey, aSubKey, aValue));
}

QString KvEscape(const QString &aText)
{
    QString s = aText;
    s.replace(QLatin1Char('|'), QStringLiteral("#$7C"));
    s.replace(QLatin1Char('('), QStringLiteral("#$28"));
    s.replace(QLatin1Char(')'), QStringLiteral("#$29"));
    s.replace(QLatin1Char(';'), QStringLiteral("#$3B"));
    return s;
}

QString KvUnescape(const QString &aText)
{
    QString s = aText;
    s.replace(QStringLiteral("#$7C"), QStringLiteral("|"));
    s.replace(QStringLiteral("#$28"), QStringLiteral("("));
    s.replace(QStringLiteral("#$29"), QStringLiteral(")"));
    s.replace(QStringLiteral("#$3B"), QStringLiteral(";"));
    return s;
}

bool KvLocateRef(const QString &aText, const QString &aKey, QChar aSeparator, bool aNested, QString &aValue,
                 QString &aSubKey)
{
    bool found;
    KvLocate(aText, aKey, aSeparator, aNested, aValue, aSubKey, found);
    return found;
}

void KvFindRef(const QString &aText, const QString &aKey, bool &aFound, QString &aValue)
{
    KvFind(aText, aKey, aFound, aValue);
}

QString KvGetValueRef(const QString &aText, const QString &aKey)
{
    return KvGetValue(aText, aKey);
}

bool KvTryGetValueRef(const QString &aText, const QString &aKey, QString &aValue)
{
    return KvTryGetValue(aText, aKey, aValue);
}

bool KvHasKeyRef(const QString &aText, const QString &aKey)
{
    return Locate(aText, aKey, kSemicolon, true).Found;
}

void KvSplitItemRef(const QString &aItem, QString &aKey, QString &aSubKey, QString &aValue)
{
    KvSplitItem(aItem, aKey, aSubKey, aValue);
}

void KvSplitItemSepRef(const QString &aItem, QChar aSeparator, QString &aKey, QString &aSubKey, QString &aValue)
{
    KvSplitItemSep(aItem, aSeparator, aKey, aSubKey, aValue);
}

void KvSplitToListsRef(const QString &aText, QChar aSeparator, QStringList &aKeys, QStringList &aSubKeys,
                       QStringList &aValues)
{
    SplitToLists(aText, aSeparator, aKeys, aSubKeys, aValues);
}

void KvSetValueRef(QString &aText, const QString &aKey, const QString &aValue)
{
    KvSetValue(aText, aKey, aValue);
}

void KvSetValueSubRef(QString &aText, const QString &aKey, const QString &aSubKey, const QString &aValue,
                      QChar aSeparator)
{
    KvSetValueSub(aText, aKey, aSubKey, aValue, aSeparator);
}

void KvSetValueOrderedRef(QString &aText, const QString &aKey, const QString &aSubKey, const QString &aValue,
                          QChar aSeparator, const QString &aOrder)
{
    SetValue(aText, aKey, aSubKey, aValue, aSeparator, aOrder, true);
}
