// Extended-data link strings. Some values of an attribute string refer to other drawing objects
// by handle, after a link key ("LINK=", "$texthandle[", "obiekt=", ...). Written into a drawing as
// extended data, each such handle becomes a DXF handle group (1005) so that the CAD program keeps
// it up to date, the rest becomes text groups (1000), and "$xyz[" coordinates may become point
// groups (1011/1021/1031). When objects get new handles, the links inside the strings are rewritten.
//
// A link key counts only where it starts an item of the attribute string (at the start, after
// ";", "(" or a "prefix:" qualifier): "XLINK=12" holds no link. The anchor key and "$texthandle["
// stand inside values and count anywhere.
//
// Group values never hold a line break (a DXF value is one line): CR and LF inside a string are
// written as "#$0D" and "#$0A" ("#" of a literal "#$0D", "#$0A" or "#$23" as "#$23"), and the join
// turns them back, so multi-line strings survive the round trip.
#pragma once

#include "HandleListTools.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

/// \brief Room of the process-wide link-key table.
constexpr int cXDataLinkKeySlots = 50;
/// \brief Group codes of the extended-data groups.
inline const QString cXDataCodeString = QStringLiteral("1000");
inline const QString cXDataCodeHandle = QStringLiteral("1005");
inline const QString cXDataCodePointX = QStringLiteral("1011");
inline const QString cXDataCodePointY = QStringLiteral("1021");
inline const QString cXDataCodePointZ = QStringLiteral("1031");
/// \brief Longest text of one "1000" group.
constexpr int cXDataMaxStringGroup = 240;

/// \brief Fills the link-key table when it is still empty. Runs at start-up; calling it again is harmless.
void InitXDataLinkKeys();
/// \brief The number of filled key slots (47 with the built-in names).
int XDataLinkKeyCount();
/// \brief The key in a slot counted from 1; empty outside the filled slots.
QString XDataLinkKey(int aSlot);

/// \brief Splits an attribute string into parallel lists of group codes and values (both
/// replaced). aCheckHandles turns "1005" values that are no handles into "1000" (with
/// aDecimalHandles a handle is a decimal 32-bit integer other than -1, as MicroStation element IDs
/// are; otherwise any IsIntegerStr text). aPointMode 0 leaves "$xyz[" coordinates in the text,
/// 1 gives one "1011" group "x y z" per point, 2 the groups "1011" x, "1021" y, "1031" z.
void XDataToGroupCodes(const QString &aXData, QStringList &aCodes, QStringList &aValues, bool aCheckHandles,
                       int aPointMode, bool aDecimalHandles);

/// \brief Joins groups back into an attribute string (the reverse of XDataToGroupCodes).
QString GroupCodesToXData(const QStringList &aCodes, const QStringList &aValues);

/// \brief The handle links of the string where XDataToGroupCodes (without checks, coordinates
/// left in the text) cuts its "1005" groups, in order, as (start, length) within the string:
/// each part of a "|"-separated list on its own, empty ones left out. aSpans is replaced.
void XDataHandleSpans(const QString &aXData, std::vector<std::pair<qsizetype, qsizetype>> &aSpans);

/// \brief Rewrites each handle link of XDataHandleSpans for which aLookup(old, new) answers
/// true with a different new handle, the rest of the string kept as it is; true when
/// something changed. The result equals the string's groups joined back with the links
/// replaced, made without splitting it.
template<typename TLookup>
bool RemapXDataHandlesInPlace(QString &aXData, TLookup &&aLookup);

/// \brief As RemapXDataHandlesInPlace, over the aCount spans XDataHandleSpans gave for this
/// very string.
template<typename TLookup>
bool RemapXDataHandleSpans(QString &aXData, const std::pair<qsizetype, qsizetype> *aSpans, size_t aCount,
                           TLookup &&aLookup);

/// \brief As RemapXDataHandleSpans, aXData left as it is: the rewritten string goes into aResult
/// (only when something changed) and each new handle into aHandle, buffers whose blocks serve
/// call after call.
template<typename TLookup>
bool RemapXDataHandleSpansInto(QStringView aXData, const std::pair<qsizetype, qsizetype> *aSpans, size_t aCount,
                               TLookup &&aLookup, QString &aResult, QString &aHandle);

/// \brief Whether the string holds a link key where a link may stand.
bool XDataHasLinks(const QString &aXData);

/// \brief Rewrites each handle link found in aOldHandles to the item of aNewHandles at the same
/// index; true when something changed (the string is rebuilt only then).
bool RemapXDataHandlesByList(QString &aXData, const std::shared_ptr<IHandleStringList> &aOldHandles,
                             const std::shared_ptr<IHandleStringList> &aNewHandles);

/// \brief As RemapXDataHandlesByList, through a dictionary of old to new handles.
bool RemapXDataHandles(QString &aXData, const std::shared_ptr<IHandleDictionary> &aHandles);

/// \brief True when aName followed by "=" is one of the link attribute names (the built-in
/// names after the five fixed keys; exact, case-sensitive).
bool IsLinkAttributeName(const QString &aName);

/// \brief The form of a text inside a group value: CR and LF written as "#$0D" and "#$0A".
QString XDataEscapeText(const QString &aText);
/// \brief The reverse of XDataEscapeText; for readers that join group values themselves.
QString XDataUnescapeText(const QString &aText);

template<typename TLookup>
bool RemapXDataHandleSpans(QString &aXData, const std::pair<qsizetype, qsizetype> *aSpans, size_t aCount,
                           TLookup &&aLookup)
{
    QString result;
    qsizetype copied = 0; // start of the text not yet moved into the result
    QString newHandle;
    for (size_t i = 0; i < aCount; ++i) {
        const auto [start, length] = aSpans[i];
        const QStringView old = QStringView(aXData).mid(start, length);
        newHandle.clear(); // a lookup that answers without a handle gives an empty one
        if (!aLookup(old, newHandle) || old == newHandle)
            continue;
        if (result.isNull())
            result.reserve(aXData.size() + 16);
        result.append(QStringView(aXData).mid(copied, start - copied));
        result.append(newHandle);
        copied = start + length;
    }
    if (result.isNull())
        return false;
    result.append(QStringView(aXData).mid(copied));
    aXData = std::move(result);
    return true;
}

template<typename TLookup>
bool RemapXDataHandleSpansInto(QStringView aXData, const std::pair<qsizetype, qsizetype> *aSpans, size_t aCount,
                               TLookup &&aLookup, QString &aResult, QString &aHandle)
{
    bool changed = false;
    qsizetype copied = 0; // start of the text not yet moved into the result
    for (size_t i = 0; i < aCount; ++i) {
        const auto [start, length] = aSpans[i];
        const QStringView old = aXData.mid(start, length);
        aHandle.resize(0); // a lookup that answers without a handle gives an empty one
        if (!aLookup(old, aHandle) || old == aHandle)
            continue;
        if (!changed) {
            changed = true;
            aResult.resize(0);
            aResult.reserve(aXData.size() + 16);
        }
        aResult.append(aXData.mid(copied, start - copied));
        aResult.append(aHandle);
        copied = start + length;
    }
    if (!changed)
        return false;
    aResult.append(aXData.mid(copied));
    return true;
}

template<typename TLookup>
bool RemapXDataHandlesInPlace(QString &aXData, TLookup &&aLookup)
{
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    XDataHandleSpans(aXData, spans);
    return !spans.empty() && RemapXDataHandleSpans(aXData, spans.data(), spans.size(), aLookup);
}
