// One entity's attributes as name/value rows, and the way an attribute string reaches the
// drawing again. Both the attribute table and the attribute dialog of one entity write back
// here: values go into the string escaped (KvEscape), so that a ";", "(", ")" or "|" the user
// typed stays inside its value, and are shown unescaped.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

/// \brief A name and a value as the user sees them.
using TAttributeRow = std::pair<QString, QString>;

/// \brief The named items of an attribute string, split at ";" outside parentheses, each split
/// at its first "=": items without a name (no "=", or "=" first) are left out; values are shown
/// unescaped.
std::vector<TAttributeRow> AttributeRowsOf(const QString &aXdata);

/// \brief The attribute string of the rows: rows without a name are skipped, a repeated name
/// keeps its first place with its last value, a row with an empty value is dropped; every item
/// ends with ";" and values are escaped.
QString AttributeStringOfRows(const std::vector<TAttributeRow> &aRows);

/// \brief The rows as "name=value" lines, as the attribute string would hold them (unescaped).
QStringList AttributeLinesOfRows(const std::vector<TAttributeRow> &aRows);

/// \brief Writes the attribute string to the drawing's entity with the handle, under the
/// system's application id: on the built-in editor as one undo step, elsewhere as the entity's
/// extended data over the CAD link. The caller holds the CAD connection. Raises ECorvaneError
/// "Object %s not found in current drawing" when the drawing has no such entity, and an error
/// naming the handle when the CAD program refused the write.
void WriteEntityAttributesToCad(const QString &aHandle, const QString &aXdata);
