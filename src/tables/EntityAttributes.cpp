/*
 * Turns an attribute string into name/value rows and back, and stores such a string on a drawing
 * entity. Reading undoes the escaping that building the string applies. The string and the plain
 * lines both pass their rows through the same merge step first, so they agree on names, order and
 * dropped values. Writing takes one of two paths by CAD platform, and either one throws when it
 * finds no entity for the handle.
 */
#include "EntityAttributes.h"

#include "AutomationRuntime.h"
#include "CadEntityObjects.h"
#include "CadEntityXdata.h"
#include "CadLinkEditor.h"
#include "Corvane.h"
#include "CorvaneModelApplicationImpl.h"
#include "KeyValueString.h"
#include "RvxStrUtils.h"

#include <QHash>

std::vector<TAttributeRow> AttributeRowsOf(const QString &aXdata)
{
    std::vector<TAttributeRow> rows;
    if (aXdata.isEmpty())
        return rows;
    for (const QString &item : SplitToStringList(aXdata, QStringLiteral(";"), true)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // "A=1;=2;B" gives one row, A: the second item has "=" at 0 and the third has none (-1).
        // Later "=" signs stay in the value, so "A=x=y" yields "x=y".
        if (eq <= 0)
            continue;
        rows.emplace_back(item.left(eq), KvUnescape(item.mid(eq + 1)));
    }
    return rows;
}

namespace {

// The rows with names, each name once at its first place with its last value.
std::vector<TAttributeRow> MergedRows(const std::vector<TAttributeRow> &aRows)
{
    std::vector<TAttributeRow> merged;
    QHash<QString, std::size_t> at;
    for (const auto &[name, value] : aRows) {
        if (name.isEmpty())
            continue;
        const auto found = at.constFind(name);
        if (found != at.cend()) {
            // The stored positions stay valid because rows are only appended: A=1, B=2, A=3
            // becomes A=3, B=2.
            merged[found.value()].second = value;
        } else {
            at.insert(name, merged.size());
            merged.emplace_back(name, value);
        }
    }
    return merged;
}

} // namespace

QString AttributeStringOfRows(const std::vector<TAttributeRow> &aRows)
{
    QString text;
    // Empty values are dropped after the merge, so a later empty value removes an earlier one: A=1
    // followed by an empty A leaves no A at all.
    for (const auto &[name, value] : MergedRows(aRows))
        if (!value.isEmpty())
            text += name + QLatin1Char('=') + KvEscape(value) + QLatin1Char(';');
    return text;
}

QStringList AttributeLinesOfRows(const std::vector<TAttributeRow> &aRows)
{
    QStringList lines;
    for (const auto &[name, value] : MergedRows(aRows))
        if (!value.isEmpty())
            lines << name + QLatin1Char('=') + value;
    return lines;
}

void WriteEntityAttributesToCad(const QString &aHandle, const QString &aXdata)
{
    const auto notFound = [&aHandle] {
        return ECorvaneError(QStringLiteral("Object %1 not found in current drawing").arg(aHandle));
    };
    if (CadPlatform == cadRvxCad) {
        const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
        const std::shared_ptr<ICadModelApplication> app = CadLinkEditorApplication();
        const auto document = app ? app->Get_ActiveDocument() : nullptr;
        // A missing application or document leaves the entity null, which ends in the same error
        // as an unknown handle.
        const auto entity =
            document ? std::dynamic_pointer_cast<ICadModelEntity>(document->HandleToObject(aHandle)) : nullptr;
        if (!editor || !entity)
            throw notFound();
        editor->ChangeEditorEntities({entity}, [&] { entity->Set_XDataString(aXdata); });
        return;
    }
    QVariant object;
    CadHandleToObject(aHandle, object);
    if (!VarIsOleObject(object))
        throw notFound();
    if (WriteCadEntityXdata(object, CadXdataAppId, aXdata) != 1)
        throw ECorvaneError(QStringLiteral("The attributes of object %1 could not be written").arg(aHandle));
}
