/*
 * Fills the attribute table model and serves its cells to Qt views and to row-based callers. Build
 * resets the model, then either lets the table engine pull entities and push fields and records
 * through the callback classes, or reads the entities directly in BuildList. Both ways store rows
 * through SetRowCells, which packs a row into one string plus cell ends that RawCell later cuts
 * apart. A row finds its entity by handle through an index built on first use, not by position.
 * PostRecord writes to the drawing first and updates entity and row afterwards.
 */
#include "CadTableModel.h"

#include "CadConnectionScope.h"
#include "CadModelImpl.h"
#include "CadModelToolsEx.h"
#include "EntityAttributes.h"
#include "InvariantNumbers.h"
#include "KeyValueString.h"
#include "Lang.h"
#include "SysErrors.h"

namespace {

// These names are lookup keys in fColumnOf and are compared with the engine's field names, so they
// stay untranslated; only the titles below go through the translation.
const QString cPrimaryKey = QStringLiteral("PrimaryKey");
const QString cEntityType = QStringLiteral("EntityType");
const QString cHandle = QStringLiteral("Handle");
const QString cLayer = QStringLiteral("Layer");

QString HandleTitle()
{
    return TranslateUserMsg(QStringLiteral("msgHandle"), QStringLiteral("Uchwyt"));
}
QString LayerTitle()
{
    return TranslateUserMsg(QStringLiteral("msgLayer"), QStringLiteral("Warstwa"));
}

} // namespace

TCadTableModel::TCadTableModel(std::shared_ptr<ICadModelEntities> aEntities, bool aSplitAttributesIntoColumns,
                               QObject *aParent)
    : QAbstractTableModel(aParent), fEntities(std::move(aEntities)), fSplit(aSplitAttributesIntoColumns)
{
    // An empty list stands in for an absent one, so the other methods can use fEntities without a
    // null check.
    if (!fEntities)
        fEntities = std::make_shared<CmEntities>();
}

void TCadTableModel::Build(TShowLayers aShowLayers)
{
    // Views must hear of the reset before the storage they read is cleared.
    beginResetModel();
    fShowLayers = aShowLayers;
    fColumns.clear();
    fColumnOf.clear();
    fStoredColumns = 0;
    fRowText.clear();
    fCellEnd.clear();
    fRowEntity.clear();
    fVisible.clear();
    fRowOfHandle.clear();
    fEntityOfHandle.clear();
    fHandleIndexBuilt = false;
    const int count = fEntities->Get_Count();
    // The scan stops at the first differing layer: A, A, B ends with slShow, A, A, A with
    // slDisable. With no entities slAuto stays as it is, and the code below, which tests only for
    // slDisable, then still makes the layer column.
    if (fShowLayers == slAuto && count > 0) {
        const QString first = fEntities->Item(0)->Get_LayerName();
        bool same = true;
        for (int i = 1; i < count && same; ++i)
            same = fEntities->Item(i)->Get_LayerName() == first;
        fShowLayers = same ? slDisable : slShow;
    }
    try {
        if (fSplit) {
            TCadTableEngine engine;
            std::shared_ptr<TCadTableEngineCallback> callback =
                fShowLayers == slDisable ? std::make_shared<TCadTableEngineCallback>(*this)
                                         : std::make_shared<TCadTableEngineLayerCallback>(*this);
            engine.Run(callback);
        } else {
            BuildList();
        }
    } catch (...) {
        // The reset is closed on failure too, because attached views wait for its end; the error
        // then goes on to the caller.
        endResetModel();
        throw;
    }
    endResetModel();
}

void TCadTableModel::BuildList()
{
    const auto add = [this](const QString &aName, const QString &aTitle, bool aComputed) {
        TCadTableColumn column;
        column.Name = aName;
        column.Title = aTitle;
        column.ReadOnly = true;
        column.Layer = aComputed;
        // Only stored columns take a cell number. With the layer shown, columns 0, 1, 2 (Handle,
        // Layer, Attributes) get cells 0, -1, 1, and fStoredColumns ends at 2.
        column.Cell = aComputed ? -1 : fStoredColumns++;
        fColumnOf.insert(aName, int(fColumns.size()));
        fColumns.push_back(column);
    };
    add(cHandle, HandleTitle(), false);
    if (fShowLayers != slDisable)
        add(cLayer, LayerTitle(), true);
    add(QStringLiteral("Attributes"), TranslateUserMsg(QStringLiteral("msgAttributes"), QStringLiteral("Atrybuty")), false);
    bool onlyUnknown = true;
    const int count = fEntities->Get_Count();
    fRowText.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const auto entity = fEntities->Item(i);
        onlyUnknown = onlyUnknown && entity->Get_EntityType() == 255;
        // The order and number of these values must match the cell numbers given out above: handle
        // in cell 0, attribute string in cell 1.
        SetRowCells(-1, std::vector<QString>{entity->Get_Handle(), entity->Get_XDataString()});
        fRowEntity.push_back(entity);
    }
    fOnlyUnknown = count > 0 && onlyUnknown;
    fVisible.assign(fRowText.size(), 1);
}

// Packs the cells of one row without separators: "1F", "", "AB" become the text "1FAB" with ends
// 2, 2, 4. A negative aRow appends a row, any other replaces that row. The caller must pass
// exactly fStoredColumns cells in cell order, since the place of a row's ends in fCellEnd is
// computed from that count.
template <typename TCell>
void TCadTableModel::SetRowCells(int aRow, const std::vector<TCell> &aCells)
{
    qsizetype length = 0;
    for (const TCell &cell : aCells)
        length += cell.size();
    // The text may start uninitialized because the copies below fill exactly the summed length.
    QString text(length, Qt::Uninitialized);
    QChar *out = text.data();
    if (aRow < 0) {
        quint32 end = 0;
        for (const TCell &cell : aCells) {
            std::copy_n(cell.data(), cell.size(), out + end);
            end += quint32(cell.size());
            fCellEnd.push_back(end);
        }
        fRowText.push_back(std::move(text));
        return;
    }
    // The new ends are gathered apart, so everything that allocates is done before the row
    // changes. Ends count from the start of the row's own text, so a longer or shorter row shifts
    // nothing in the others.
    std::vector<quint32> ends;
    ends.reserve(aCells.size());
    quint32 end = 0;
    for (const TCell &cell : aCells) {
        std::copy_n(cell.data(), cell.size(), out + end);
        end += quint32(cell.size());
        ends.push_back(end);
    }
    fRowText[std::size_t(aRow)] = std::move(text);
    std::copy(ends.begin(), ends.end(), fCellEnd.begin() + std::ptrdiff_t(aRow) * fStoredColumns);
}

int TCadTableModel::ColumnOf(const QString &aName) const
{
    return fColumnOf.value(aName, -1);
}

QString TCadTableModel::RawCell(int aRow, int aColumn) const
{
    if (aRow < 0 || aRow >= RowCount() || aColumn < 0 || aColumn >= ColumnCount())
        return QString();
    const int cell = fColumns[std::size_t(aColumn)].Cell;
    // A computed column has no stored text; the layer is asked from the entity at each call.
    if (cell < 0)
        return RowLayer(aRow);
    // A cell begins where the one before it ends. With 3 stored columns, cell 1 of row 2 has base
    // 6 and runs from fCellEnd[6] to fCellEnd[7]; cell 0 begins at 0.
    const std::size_t base = std::size_t(aRow) * std::size_t(fStoredColumns);
    const quint32 begin = cell == 0 ? 0 : fCellEnd[base + std::size_t(cell) - 1];
    const quint32 end = fCellEnd[base + std::size_t(cell)];
    return fRowText[std::size_t(aRow)].mid(begin, end - begin);
}

QString TCadTableModel::CellText(int aRow, int aColumn) const
{
    const QString raw = RawCell(aRow, aColumn);
    // Attribute values hold "(", ")", ";" and "|" escaped; the fixed columns and the whole
    // string of list mode are shown as they are.
    if (fSplit && aColumn >= 0 && aColumn < ColumnCount() && !fColumns[std::size_t(aColumn)].ReadOnly)
        return KvUnescape(raw);
    return raw;
}

QString TCadTableModel::RowHandle(int aRow) const
{
    // Without a "Handle" column ColumnOf gives -1, and RawCell answers that with an empty string.
    return RawCell(aRow, ColumnOf(cHandle));
}

void TCadTableModel::BuildHandleIndex() const
{
    if (fHandleIndexBuilt)
        return;
    fHandleIndexBuilt = true;
    // The first entity with a given handle is kept. The rows are walked backwards below because
    // insert overwrites: if rows 2 and 5 share a handle, row 2 is the one found.
    for (int i = 0, n = fEntities->Get_Count(); i < n; ++i) {
        const auto entity = fEntities->Item(i);
        if (!fEntityOfHandle.contains(entity->Get_Handle()))
            fEntityOfHandle.insert(entity->Get_Handle(), entity);
    }
    for (int r = RowCount() - 1; r >= 0; --r)
        fRowOfHandle.insert(RowHandle(r), r);
}

std::shared_ptr<ICadModelEntity> TCadTableModel::EntityOfRow(int aRow) const
{
    if (aRow < 0 || aRow >= RowCount())
        return nullptr;
    BuildHandleIndex();
    // The row keeps the handle it had when the table was built, so a cached entity counts only
    // while its current handle still equals that text.
    const QString handle = RowHandle(aRow);
    auto entity = fEntityOfHandle.value(handle);
    if (!entity || entity->Get_Handle() != handle) {
        // An entity's handle changed since the index was made (a write-back or an import gave
        // it a new one): look again over the entities as they are now.
        fEntityOfHandle.clear();
        fRowOfHandle.clear();
        fHandleIndexBuilt = false;
        BuildHandleIndex();
        // After the rebuild this is the final answer: null when no entity carries the row's handle
        // now.
        entity = fEntityOfHandle.value(handle);
    }
    return entity;
}

int TCadTableModel::RowOfHandle(const QString &aHandle) const
{
    BuildHandleIndex();
    // The search goes by the handles stored in the rows, not by the current handles of the
    // entities.
    return fRowOfHandle.value(aHandle, -1);
}

QString TCadTableModel::RowLayer(int aRow) const
{
    const auto entity = EntityOfRow(aRow);
    return entity ? entity->Get_LayerName() : QString();
}

bool TCadTableModel::RowVisible(int aRow) const
{
    return aRow >= 0 && std::size_t(aRow) < fVisible.size() && fVisible[std::size_t(aRow)];
}

QString TCadTableModel::ColumnName(int aColumn) const
{
    return aColumn >= 0 && aColumn < ColumnCount() ? fColumns[std::size_t(aColumn)].Name : QString();
}

QString TCadTableModel::ColumnTitle(int aColumn) const
{
    return aColumn >= 0 && aColumn < ColumnCount() ? fColumns[std::size_t(aColumn)].Title : QString();
}

bool TCadTableModel::ColumnHidden(int aColumn) const
{
    // A column number out of range counts as hidden, so callers that skip hidden columns skip it
    // too.
    return aColumn < 0 || aColumn >= ColumnCount() || fColumns[std::size_t(aColumn)].Hidden;
}

void TCadTableModel::SetColumnHidden(int aColumn, bool aHidden)
{
    // Only the flag changes and no model signal is sent. Build makes the columns anew, so the
    // setting lasts until the next Build.
    if (aColumn >= 0 && aColumn < ColumnCount())
        fColumns[std::size_t(aColumn)].Hidden = aHidden;
}

void TCadTableModel::SetRowsVisible(const std::vector<char> &aVisible)
{
    if (aVisible.empty())
        fVisible.assign(fRowText.size(), 1);
    else
        fVisible = aVisible;
    // Keeps one entry per row whatever the caller passed: a list of 3 for 5 rows leaves rows 3 and
    // 4 visible, and surplus entries are cut off.
    fVisible.resize(fRowText.size(), 1);
}

std::vector<int> TCadTableModel::VisibleRows() const
{
    std::vector<int> rows;
    for (int r = 0; r < RowCount(); ++r)
        if (RowVisible(r))
            rows.push_back(r);
    return rows;
}

void TCadTableModel::PostRecord(int aRow, const QHash<int, QString> &aValues)
{
    if (aRow < 0 || aRow >= RowCount())
        throw Exception(QStringLiteral("Entity not found."));
    const auto entity = EntityOfRow(aRow);
    if (!entity)
        throw Exception(QStringLiteral("Entity not found."));
    std::vector<QString> cells;
    // SetRowCells replaces the whole row, so it starts from the present raw cells; read-only ones
    // such as the handle are carried over unchanged.
    cells.resize(std::size_t(fStoredColumns));
    for (int c = 0; c < ColumnCount(); ++c)
        if (fColumns[std::size_t(c)].Cell >= 0)
            cells[std::size_t(fColumns[std::size_t(c)].Cell)] = RawCell(aRow, c);
    // The entity's current string is the base, and only names of editable columns are set in it.
    // In list mode every column is read-only, so the string is written back as it was.
    QString xdata = entity->Get_XDataString();
    for (int c = 0; c < ColumnCount(); ++c) {
        const TCadTableColumn &column = fColumns[std::size_t(c)];
        if (column.ReadOnly || column.Layer || column.Cell < 0)
            continue;
        // aValues is keyed by column number. The shown text is unescaped, so it has to be escaped
        // again before it is stored.
        const QString shown = aValues.contains(c) ? aValues.value(c) : CellText(aRow, c);
        const QString stored = KvEscape(shown);
        KvSetValue(xdata, column.Name, stored);
        cells[std::size_t(column.Cell)] = stored;
    }
    {
        // The scope object lives just for the write. An exception from it skips the updates below.
        TCadConnectionScope connection;
        WriteEntityAttributesToCad(entity->Get_Handle(), xdata);
    }
    entity->Set_XDataString(xdata);
    SetRowCells(aRow, cells);
    // The whole row is announced, since every editable cell was set again, not just the ones in
    // aValues.
    emit dataChanged(index(aRow, 0), index(aRow, ColumnCount() - 1));
}

int TCadTableModel::rowCount(const QModelIndex &aParent) const
{
    // A valid parent is a cell, and cells of a flat table have no children. Rows hidden by the
    // filter are still counted here; views must ask RowVisible.
    return aParent.isValid() ? 0 : RowCount();
}

int TCadTableModel::columnCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : ColumnCount();
}

QVariant TCadTableModel::data(const QModelIndex &aIndex, int aRole) const
{
    if (!aIndex.isValid() || (aRole != Qt::DisplayRole && aRole != Qt::EditRole))
        return QVariant();
    return CellText(aIndex.row(), aIndex.column());
}

QVariant TCadTableModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const
{
    if (aOrientation != Qt::Horizontal || aRole != Qt::DisplayRole)
        return QAbstractTableModel::headerData(aSection, aOrientation, aRole);
    return ColumnTitle(aSection);
}

// -----------------------------------------------------------------------------------------------
// The engine's callback

std::shared_ptr<ICadModelEntity> TCadTableEngineCallback::GetNextEntity()
{
    const auto &entities = fModel.fEntities;
    if (fListPos >= entities->Get_Count()) {
        // Null ends the pass, and the position goes back to the start so that a further pass would
        // begin with the first entity.
        fListPos = 0;
        return nullptr;
    }
    auto entity = entities->Item(fListPos++);
    // A single entity of another type turns this false for good; Finished uses the result to
    // decide on the X and Y columns.
    fOnlyUnknown = fOnlyUnknown && entity->Get_EntityType() == 255;
    fModel.fRowEntity.push_back(entity);
    return entity;
}

void TCadTableEngineCallback::AddEntityAttributes(const std::shared_ptr<ICadModelEntity> &aEntity,
                                                  QStringList &aAttributes)
{
    TCadPoint3D point{};
    QString x, y;
    if (GetEntityLabelPoint(aEntity, point)) {
        // Surveying order: X is the northing (the drawing's Y), Y the easting.
        x = InvariantFloatToStrF(point.Y, 2);
        y = InvariantFloatToStrF(point.X, 2);
    }
    // Both go in at position 0, so Y is inserted first to end up behind X. A label point with X
    // 100 and Y 200 gives "X=200.00", "Y=100.00", then the attributes.
    aAttributes.insert(0, QStringLiteral("Y=") + y);
    aAttributes.insert(0, QStringLiteral("X=") + x);
}

void TCadTableEngineCallback::SetFields(const TCadTableEngine::TFields &aFields)
{
    // PostRecord leaves these columns out of the attribute string, and CellText shows them without
    // unescaping.
    static const QStringList readOnly{cPrimaryKey, cEntityType, cHandle, QStringLiteral("X"), QStringLiteral("Y")};
    for (const auto &field : aFields) {
        TCadTableColumn column;
        column.Name = field->Name();
        column.Title = field->Name();
        if (column.Name == cPrimaryKey)
            column.Title = QStringLiteral("Id");
        else if (column.Name == cHandle)
            column.Title = HandleTitle();
        column.ReadOnly = readOnly.contains(column.Name);
        column.Size = field->Size();
        column.Cell = fModel.fStoredColumns++;
        fModel.fColumnOf.insert(column.Name, int(fModel.fColumns.size()));
        fModel.fColumns.push_back(column);
    }
    // The entities handed out so far give the expected number of rows; this only saves
    // reallocations.
    fModel.fRowText.reserve(fModel.fRowEntity.size());
    fModel.fCellEnd.reserve(fModel.fRowEntity.size() * std::size_t(fModel.fStoredColumns));
    fCells.assign(std::size_t(fModel.fStoredColumns), QStringView());
    // The key is the address of the name's characters, which copies of a QString share until one
    // is modified. An equal name built separately has another address and is looked up by its text
    // in AddRecord.
    fCellOfName.clear();
    for (const auto &field : aFields)
        fCellOfName.insert(field->Name().constData(),
                           fModel.fColumns[std::size_t(fModel.fColumnOf.value(field->Name()))].Cell);
}

void TCadTableEngineCallback::AddRecord(const TCadTableEngine::TRecord &aPairs)
{
    // The buffer is reused, so without this a column missing from the record would show the
    // previous record's value.
    std::fill(fCells.begin(), fCells.end(), QStringView());
    for (const auto &[name, value] : aPairs) {
        int cell = fCellOfName.value(name.constData(), -1);
        if (cell < 0) {
            const int column = fModel.fColumnOf.value(name, -1);
            cell = column >= 0 ? fModel.fColumns[std::size_t(column)].Cell : -1;
        }
        if (cell >= 0)
            fCells[std::size_t(cell)] = value;
    }
    // The views point into the record's strings, which must stay alive until this call has copied
    // them into the row.
    fModel.SetRowCells(-1, fCells);
}

void TCadTableEngineCallback::Finished()
{
    // Runs before the loop so that the loop sees all columns. A computed column goes at the end,
    // which leaves the column numbers in fColumnOf valid.
    AddComputedColumns();
    auto &columns = fModel.fColumns;
    const bool hasHandle = fModel.fColumnOf.contains(cHandle);
    fModel.fOnlyUnknown = !fModel.fRowEntity.empty() && fOnlyUnknown;
    for (auto &column : columns) {
        // The primary key column is hidden only when a handle column can identify the row instead.
        if (column.Name == cPrimaryKey && hasHandle)
            column.Hidden = true;
        if ((column.Name == QLatin1String("X") || column.Name == QLatin1String("Y")) && fModel.fOnlyUnknown)
            column.Hidden = true;
    }
    fModel.fVisible.assign(fModel.fRowText.size(), 1);
    fCells.clear();
}

void TCadTableEngineLayerCallback::AddComputedColumns()
{
    // Cell keeps its default of -1, which is what makes RawCell fetch the layer from the entity;
    // fStoredColumns must not grow here, as the rows are already packed.
    TCadTableColumn column;
    column.Name = cLayer;
    column.Title = LayerTitle();
    column.ReadOnly = true;
    column.Layer = true;
    column.Size = 50;
    // An attribute may itself be named "Layer": the computed column is then found by its flag,
    // and the name keeps pointing at the attribute.
    if (!fModel.fColumnOf.contains(cLayer))
        fModel.fColumnOf.insert(cLayer, int(fModel.fColumns.size()));
    fModel.fColumns.push_back(column);
}
