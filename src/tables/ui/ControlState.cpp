/*
 * Saves, restores and compares form controls by the class name each one carries as a dynamic
 * property, not by its C++ type. StoredKindOf turns that name into a kind, and writing, reading
 * and comparing each switch on the kind to choose the ini section and the Qt property. Simple
 * values pass through ControlProperty and SetControlProperty, which throw on a missing property,
 * while grids go through an adapter to the store's own grid functions. Writing and comparing let
 * exceptions out; restoring stops them at each control. SetStoredControlClass has to come first,
 * since a control without a class name is skipped.
 */
#include "ControlState.h"

#include "StringGrid.h"

#include <QHash>
#include <QTableWidget>
#include <QVariant>

#include <algorithm>

namespace {

// None marks a control that takes no part. A new kind needs a case in the write, read and compare
// switches, which have no default branch.
enum class TStoredKind { None, Edit, Check, Combo, Spin, Memo, Grid };

TStoredKind StoredKindOf(const QString &aClass)
{
    // Built once, on the first call. The lookup is exact and case-sensitive, so "tedit" gives None
    // and such a control is silently passed over.
    static const QHash<QString, TStoredKind> kinds = {
        {QStringLiteral("TEdit"), TStoredKind::Edit},          {QStringLiteral("TValEdit"), TStoredKind::Edit},
        {QStringLiteral("TRavelNrEdit"), TStoredKind::Edit},   {QStringLiteral("TFilenameEdit"), TStoredKind::Edit},
        {QStringLiteral("TDirectoryEdit"), TStoredKind::Edit}, {QStringLiteral("TCheckBox"), TStoredKind::Check},
        {QStringLiteral("TRadioButton"), TStoredKind::Check},  {QStringLiteral("TMenuItem"), TStoredKind::Check},
        {QStringLiteral("TComboBox"), TStoredKind::Combo},     {QStringLiteral("TSpinEdit"), TStoredKind::Spin},
        {QStringLiteral("TRichEdit"), TStoredKind::Memo},      {QStringLiteral("TMemo"), TStoredKind::Memo},
        {QStringLiteral("TStringGrid"), TStoredKind::Grid},    {QStringLiteral("TCGrid"), TStoredKind::Grid},
        {QStringLiteral("TRvxGrid"), TStoredKind::Grid},       {QStringLiteral("TGeoGrid"), TStoredKind::Grid},
    };
    return kinds.value(aClass, TStoredKind::None);
}

// The section of the controls that share one by class; edits of every kind share "TEdit".
QString ClassSection(TStoredKind aKind, const QString &aClass)
{
    // A "TValEdit" named "A" is thus stored as key "A" in section "TEdit". A plain "TEdit" with
    // the same object name would use that very key, so edits on one form need distinct names.
    return aKind == TStoredKind::Edit ? QStringLiteral("TEdit") : aClass;
}

// Reads a property and throws when the object lacks it, so a control tagged with a class name that
// doesn't fit its widget fails before anything is written for it.
QVariant ControlProperty(const QObject *aControl, const char *aName)
{
    const QVariant value = aControl->property(aName);
    if (!value.isValid())
        throw Exception(QStringLiteral("The control \"%1\" (%2) has no property \"%3\"")
                            .arg(aControl->objectName(), StoredControlClass(aControl), QString::fromLatin1(aName)));
    return value;
}

// QObject::setProperty returns false both for a name the class doesn't declare and for a value it
// can't convert; either one ends in the exception.
void SetControlProperty(QObject *aControl, const char *aName, const QVariant &aValue)
{
    if (!aControl->setProperty(aName, aValue))
        throw Exception(QStringLiteral("The control \"%1\" (%2) takes no property \"%3\"")
                            .arg(aControl->objectName(), StoredControlClass(aControl), QString::fromLatin1(aName)));
}

// Called for the Combo and Spin kinds, whose cases share one body in the write and read switches.
// None and Grid have no single property and give nullptr, which must not be passed on to
// ControlProperty.
const char *PropertyOf(TStoredKind aKind)
{
    switch (aKind) {
    case TStoredKind::Edit:
        return "text";
    case TStoredKind::Check:
        return "checked";
    case TStoredKind::Combo:
        return "currentIndex";
    case TStoredKind::Spin:
        return "value";
    case TStoredKind::Memo:
        return "plainText";
    default:
        return nullptr;
    }
}

QTableWidget *GridControl(QObject *aControl)
{
    // The cast checks the real widget type, because the stored class name is just text and proves
    // nothing about the object behind it.
    auto *grid = qobject_cast<QTableWidget *>(aControl);
    if (!grid)
        throw Exception(QStringLiteral("The control \"%1\" (%2) is no grid")
                            .arg(aControl->objectName(), StoredControlClass(aControl)));
    return grid;
}

// Adapts a table widget to the store's grid interface. Cells are addressed as column, row here but
// as row, column in QTableWidget, so the arguments swap on the way through. Changes to counts and
// cells go to TStringGrid's own methods when the widget is one.
class TTableWidgetStateGrid : public IControlStateGrid
{
public:
    explicit TTableWidgetStateGrid(QTableWidget *aGrid)
        : fGrid(aGrid), fStringGrid(qobject_cast<TStringGrid *>(aGrid))
    {
    }
    int RowCount() const override { return fGrid->rowCount(); }
    int ColCount() const override { return fGrid->columnCount(); }
    void SetRowCount(int aCount) override
    {
        if (fStringGrid)
            fStringGrid->SetRowCount(aCount);
        else
            fGrid->setRowCount(std::max(aCount, 0));
    }
    void SetColCount(int aCount) override
    {
        if (fStringGrid)
            fStringGrid->SetColCount(aCount);
        else
            fGrid->setColumnCount(std::max(aCount, 0));
    }
    QString Cell(int aCol, int aRow) const override
    {
        const QTableWidgetItem *item = fGrid->item(aRow, aCol);
        // A cell without an item reads as empty text, the same as an item with no text.
        return item ? item->text() : QString();
    }
    void SetCell(int aCol, int aRow, const QString &aText) override
    {
        if (fStringGrid) {
            fStringGrid->SetCells(aCol, aRow, aText);
            return;
        }
        // For a plain table, a cell outside the current counts is dropped without an error, so the
        // counts must be set before the cells are filled.
        if (aCol < 0 || aRow < 0 || aCol >= fGrid->columnCount() || aRow >= fGrid->rowCount())
            return;
        // An existing item is reused, which keeps its other data. Empty text for a cell without an
        // item creates none, since Cell already reads that as empty.
        if (QTableWidgetItem *item = fGrid->item(aRow, aCol))
            item->setText(aText);
        else if (!aText.isEmpty())
            fGrid->setItem(aRow, aCol, new QTableWidgetItem(aText));
    }
    void ClearCells() override
    {
        // The cells' texts only: what else a cell carries (a row's mark) stays.
        for (int r = 0; r < fGrid->rowCount(); ++r)
            for (int c = 0; c < fGrid->columnCount(); ++c)
                if (QTableWidgetItem *item = fGrid->item(r, c))
                    item->setText(QString());
    }

private:
    // Not owned: the adapter must not outlive the widget.
    QTableWidget *fGrid;
    // The same widget as fGrid, or null when it is no TStringGrid.
    TStringGrid *fStringGrid;
};

} // namespace

void SetStoredControlClass(QObject *aControl, const QString &aClassName)
{
    // Called directly instead of through SetControlProperty: setProperty returns false when it
    // adds a dynamic property, which that helper would treat as a failure.
    if (aControl)
        aControl->setProperty(StoredControlClassProperty, aClassName);
}

QString StoredControlClass(const QObject *aControl)
{
    // Accepts null, and WriteControlState and its siblings turn the resulting empty name into kind
    // None.
    if (!aControl)
        return QString();
    const QVariant value = aControl->property(StoredControlClassProperty);
    return value.isValid() ? value.toString() : QString();
}

std::unique_ptr<IControlStateGrid> ControlStateGridOf(QTableWidget *aGrid)
{
    return std::make_unique<TTableWidgetStateGrid>(aGrid);
}

void WriteGridState(TIniFile &aIni, QTableWidget *aGrid)
{
    // Hands over to the store's overload, which takes the section name and the grid interface. The
    // temporary adapter lives until the call returns.
    WriteGridState(aIni, aGrid->objectName(), *ControlStateGridOf(aGrid));
}

void ReadGridState(TIniFile &aIni, QTableWidget *aGrid)
{
    // One change of the table's model for the whole block: restoring a large grid must not
    // repaint it cell by cell.
    const bool updates = aGrid->updatesEnabled();
    aGrid->setUpdatesEnabled(false);
    try {
        auto grid = ControlStateGridOf(aGrid);
        ReadGridState(aIni, aGrid->objectName(), *grid);
    } catch (...) {
        // Puts back the value found on entry, not simply true, so a caller that had already
        // switched updates off keeps them off. Without this branch a failed read would leave the
        // table frozen.
        aGrid->setUpdatesEnabled(updates);
        throw;
    }
    aGrid->setUpdatesEnabled(updates);
}

void WriteControlState(TIniFile &aIni, QObject *aControl)
{
    if (!aControl)
        return;
    const QString cls = StoredControlClass(aControl);
    const TStoredKind kind = StoredKindOf(cls);
    const QString name = aControl->objectName();
    switch (kind) {
    case TStoredKind::None:
        return;
    case TStoredKind::Edit:
        aIni.WriteString(ClassSection(kind, cls), name, ControlProperty(aControl, "text").toString());
        return;
    case TStoredKind::Check:
        aIni.WriteBool(cls, name, ControlProperty(aControl, "checked").toBool());
        return;
    case TStoredKind::Combo:
    case TStoredKind::Spin:
        // PropertyOf picks "currentIndex" for a combo box and "value" for a spin box; both are
        // stored as integers in a section named after the class.
        aIni.WriteInteger(cls, name, ControlProperty(aControl, PropertyOf(kind)).toInt());
        return;
    case TStoredKind::Memo:
        WriteMemoState(aIni, name, MemoTextLines(ControlProperty(aControl, "plainText").toString()));
        return;
    case TStoredKind::Grid:
        WriteGridState(aIni, GridControl(aControl));
        return;
    }
}

void ReadControlState(TIniFile &aIni, QObject *aControl) noexcept
{
    // The function is noexcept, so an exception that got past this block would end the program.
    // Everything that can throw therefore stays inside it.
    try {
        if (!aControl)
            return;
        const QString cls = StoredControlClass(aControl);
        const TStoredKind kind = StoredKindOf(cls);
        const QString name = aControl->objectName();
        switch (kind) {
        case TStoredKind::None:
            return;
        case TStoredKind::Edit: {
            // The current text serves as the default, so a key missing from the file writes the
            // same text back and the edit keeps its content.
            const QString current = ControlProperty(aControl, "text").toString();
            SetControlProperty(aControl, "text", aIni.ReadString(ClassSection(kind, cls), name, current));
            return;
        }
        case TStoredKind::Check: {
            const bool current = ControlProperty(aControl, "checked").toBool();
            SetControlProperty(aControl, "checked", aIni.ReadBool(cls, name, current));
            return;
        }
        case TStoredKind::Combo:
        case TStoredKind::Spin: {
            const int current = ControlProperty(aControl, PropertyOf(kind)).toInt();
            SetControlProperty(aControl, PropertyOf(kind), aIni.ReadInteger(cls, name, current));
            return;
        }
        case TStoredKind::Memo:
            // Cleared first because ReadMemoState takes no default: if it throws, the memo is left
            // empty and not with its former text.
            SetControlProperty(aControl, "plainText", QString());
            SetControlProperty(aControl, "plainText", ReadMemoState(aIni, name).join(QLatin1Char('\n')));
            return;
        case TStoredKind::Grid:
            ReadGridState(aIni, GridControl(aControl));
            return;
        }
    } catch (...) {
        // Restoring a form goes on with its next control, whatever this one's file holds.
    }
}

void WriteControlsState(TIniFile &aIni, const QList<QObject *> &aControls)
{
    for (QObject *control : aControls)
        WriteControlState(aIni, control);
}

void ReadControlsState(TIniFile &aIni, const QList<QObject *> &aControls) noexcept
{
    for (QObject *control : aControls)
        ReadControlState(aIni, control);
}

bool ControlsStateMatches(TIniFile &aIni, const QList<QObject *> &aControls)
{
    // The defaults for missing keys differ from those used when restoring. With no keys in the
    // file, a spin box at 5 is compared with 0 and differs, although restoring would leave it at
    // 5; a combo box at index 2 is compared with 2 and matches.
    for (QObject *control : aControls) {
        // A null entry counts as equal, in line with the write and read functions, which skip it.
        if (!control)
            continue;
        const QString cls = StoredControlClass(control);
        const TStoredKind kind = StoredKindOf(cls);
        const QString name = control->objectName();
        bool equal = true;
        switch (kind) {
        case TStoredKind::None:
            break;
        case TStoredKind::Edit:
            equal = aIni.ReadString(ClassSection(kind, cls), name, QString())
                    == ControlProperty(control, "text").toString();
            break;
        case TStoredKind::Check:
            equal = aIni.ReadBool(cls, name, false) == ControlProperty(control, "checked").toBool();
            break;
        case TStoredKind::Combo: {
            const int current = ControlProperty(control, "currentIndex").toInt();
            equal = aIni.ReadInteger(cls, name, current) == current;
            break;
        }
        case TStoredKind::Spin:
            equal = aIni.ReadInteger(cls, name, 0) == ControlProperty(control, "value").toInt();
            break;
        case TStoredKind::Memo:
            equal = MemoStateMatches(aIni, name, MemoTextLines(ControlProperty(control, "plainText").toString()));
            break;
        case TStoredKind::Grid: {
            auto grid = ControlStateGridOf(GridControl(control));
            equal = GridStateMatches(aIni, name, *grid);
            break;
        }
        }
        if (!equal)
            return false;
    }
    return true;
}
