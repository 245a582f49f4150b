// Attribute strings: "key=value" items separated by ";" (or another one-character separator),
// with "(...)" groups that may hold further items, and the escapes "#$28", "#$29", "#$7C" and
// "#$3B" for "(", ")", "|" and ";" inside values. Every CAD-model entity carries its attributes
// in one such string. All routines work on the text they are given and keep no state; keys are
// compared case-sensitively and the first match from the left wins.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

/// \brief The core lookup. With aNested the key is also found where it opens a group ("(K=")
/// and matches inside groups are accepted; without it only top-level items count. The value ends
/// at the separator outside parentheses or at the ")" closing the enclosing group; an unbalanced
/// value reads as empty. A "key(sub)=value" item gives its sub-key.
void KvLocate(const QString &aText, const QString &aKey, QChar aSeparator, bool aNested, QString &aValue,
              QString &aSubKey, bool &aFound);

/// \brief KvLocate with ";" and nested lookup.
void KvFind(const QString &aText, const QString &aKey, bool &aFound, QString &aValue);
/// \brief The value, empty when the key is absent.
QString KvGetValue(const QString &aText, const QString &aKey);
bool KvTryGetValue(const QString &aText, const QString &aKey, QString &aValue);
/// \brief Also gives the sub-key of a "key(sub)=value" item (empty for "key=value").
bool KvTryGetValueSub(const QString &aText, const QString &aKey, QString &aValue, QString &aSubKey);

/// \brief The prefix of the first "prefix:key" item, empty when there is none.
QString KvFindKeyPrefix(const QString &aText, const QString &aKey);
/// \brief The value of aKey, or when it is absent of "prefix:key" (prefix from KvFindKeyPrefix);
/// aQualifiedKey is the key that was read (empty when neither exists).
bool KvTryGetQualifiedValue(const QString &aText, const QString &aKey, QString &aValue, QString &aQualifiedKey);
bool KvTryGetAnyValue(const QString &aText, const QString &aKey, QString &aValue);
QString KvGetAnyValue(const QString &aText, const QString &aKey);

/// \brief Splits one item into key, sub-key and value ("a=b=c" gives key "a" and value "bc").
void KvSplitItem(const QString &aItem, QString &aKey, QString &aSubKey, QString &aValue);
void KvSplitItemSep(const QString &aItem, QChar aSeparator, QString &aKey, QString &aSubKey, QString &aValue);

/// \brief One entry per item in each list, in order. Items are split only at ";" outside
/// parentheses: a line break inside a value stays in the value.
void KvSplitToLists(const QString &aText, QStringList &aKeys, QStringList &aSubKeys, QStringList &aValues);

/// \brief Sets the value of the located item in place, or appends "key=value" (after a ";" even
/// when the text is empty).
void KvSetValue(QString &aText, const QString &aKey, const QString &aValue);
/// \brief Sets or appends "key(sub)=value" ("key=value" when the sub-key is empty).
void KvSetValueSub(QString &aText, const QString &aKey, const QString &aSubKey, const QString &aValue,
                   QChar aSeparator);
/// \brief As KvSetValueSub; a new item is put where the key order of the template attribute string
/// aOrder places it (only with the separator ";").
void KvSetValueOrdered(QString &aText, const QString &aKey, const QString &aSubKey, const QString &aValue,
                       QChar aSeparator, const QString &aOrder);

/// \brief Removes the key's item (a valued item, else a bare key); true when something was removed.
bool KvDeleteKey(QString &aText, const QString &aKey);
bool KvDeleteKeySep(QString &aText, const QString &aKey, QChar aSeparator);

/// \brief Appends the item, after ";" when the text is not empty.
void KvAppendItem(QString &aText, const QString &aItem);
/// \brief Appends "key=value" without looking for an existing item.
void KvAppend(QString &aText, const QString &aKey, const QString &aValue);
/// \brief Appends "key(sub)=value" ("key=value" when the sub-key is empty).
void KvAppendSub(QString &aText, const QString &aKey, const QString &aSubKey, const QString &aValue);

/// \brief "|", "(", ")", ";" become "#$7C", "#$28", "#$29", "#$3B". Callers escape values themselves.
QString KvEscape(const QString &aText);
/// \brief The reverse of KvEscape.
QString KvUnescape(const QString &aText);

// The twins that read the attribute string from a variable; they behave as the forms above.
bool KvLocateRef(const QString &aText, const QString &aKey, QChar aSeparator, bool aNested, QString &aValue,
                 QString &aSubKey);
void KvFindRef(const QString &aText, const QString &aKey, bool &aFound, QString &aValue);
QString KvGetValueRef(const QString &aText, const QString &aKey);
bool KvTryGetValueRef(const QString &aText, const QString &aKey, QString &aValue);
bool KvHasKeyRef(const QString &aText, const QString &aKey);
void KvSplitItemRef(const QString &aItem, QString &aKey, QString &aSubKey, QString &aValue);
void KvSplitItemSepRef(const QString &aItem, QChar aSeparator, QString &aKey, QString &aSubKey, QString &aValue);
/// \brief As KvSplitToLists, splitting at aSeparator.
void KvSplitToListsRef(const QString &aText, QChar aSeparator, QStringList &aKeys, QStringList &aSubKeys,
                       QStringList &aValues);
void KvSetValueRef(QString &aText, const QString &aKey, const QString &aValue);
void KvSetValueSubRef(QString &aText, const QString &aKey, const QString &aSubKey, const QString &aValue,
                      QChar aSeparator);
/// \brief As KvSetValueOrdered; the template is followed with any separator.
void KvSetValueOrderedRef(QString &aText, const QString &aKey, const QString &aSubKey, const QString &aValue,
                          QChar aSeparator, const QString &aOrder);
