// The rows of the attribute table window: a Qt table model over a set of CAD-model entities,
// filled by the attribute table engine through TCadTableEngineCallback (table mode: one column
// per attribute) or straight from the entities (list mode: the whole attribute string in one
// column). Columns keep the attributes' exact names, so names that differ only in case, or in
// ":" against ".", stay two columns, and a record written back names its attributes as they
// were read. The computed layer column is a column of its own beside them, never an attribute.
//
// Cells are kept per row in one string with the cells' ends beside it: a table of 100,000
// entities with 30 attributes holds three million cells.
#pragma once

#include "CadModelIntf.h"
#include "CadTableEngine.h"
#include "CadTableRows.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

/// \brief One column of the table.
struct TCadTableColumn {
    QString Name;      ///< the attribute's exact name ("PrimaryKey", "EntityType", "Handle", "X", "Y" ...)
    QString Title;     ///< the title over the column
    bool ReadOnly = false;
    bool Hidden = false;
    bool Layer = false; ///< the computed layer column (no cells of its own)
    int Cell = -1;      ///< the column's place among the stored cells of a row (-1: computed)
    int Size = 0;       ///< the longest value the engine gave the column
};

/// \brief The table of the attribute table window.
class TCadTableModel : public QAbstractTableModel, public ICadTableRows
{
public:
    /// \brief Whether the layer column is shown: decided from the entities, always, never.
    enum TShowLayers { slAuto, slShow, slDisable };

    TCadTableModel(std::shared_ptr<ICadModelEntities> aEntities, bool aSplitAttributesIntoColumns,
                   QObject *aParent = nullptr);

    /// \brief Builds the rows (table mode through the engine, list mode from the entities); with
    /// slAuto the layer column is shown when the entities lie on more than one layer.
    void Build(TShowLayers aShowLayers = slAuto);

    const std::shared_ptr<ICadModelEntities> &Entities() const { return fEntities; }
    bool SplitAttributesIntoColumns() const { return fSplit; }
    TShowLayers ShowLayers() const { return fShowLayers; }
    /// \brief True when every entity has type 255 (records without geometry).
    bool OnlyUnknown() const { return fOnlyUnknown; }
    const std::vector<TCadTableColumn> &Columns() const { return fColumns; }
    /// \brief The column of that exact name; -1 when none.
    int ColumnOf(const QString &aName) const;
    /// \brief The row whose "Handle" cell is the handle; -1 when none.
    int RowOfHandle(const QString &aHandle) const;
    /// \brief The entity of the table whose handle equals the row's "Handle"; absent when none.
    std::shared_ptr<ICadModelEntity> EntityOfRow(int aRow) const;
    /// \brief The cell as stored (attribute escapes kept).
    QString RawCell(int aRow, int aColumn) const;
    void SetColumnHidden(int aColumn, bool aHidden);

    /// \brief Writes the record back: every editable column of the row takes aValues' text for
    /// that column (as the user sees it; columns not in aValues keep their shown text), the
    /// entity's attribute string gets each of them escaped under the column's exact name (an
    /// empty value too), and the string is written to the drawing (WriteEntityAttributesToCad,
    /// with the CAD connection opened here when it is not open). The row and the entity change
    /// only when the drawing took the string. Raises "Entity not found." when the table has no
    /// entity with the row's handle, and the CAD link's errors.
    void PostRecord(int aRow, const QHash<int, QString> &aValues);

    /// \brief Applies a filter decision (one entry per row; an empty list shows every row).
    void SetRowsVisible(const std::vector<char> &aVisible);
    /// \brief The visible rows, in order.
    std::vector<int> VisibleRows() const;

    /// \name ICadTableRows
    ///@{
    int RowCount() const override { return int(fRowText.size()); }
    int ColumnCount() const override { return int(fColumns.size()); }
    QString ColumnName(int aColumn) const override;
    QString ColumnTitle(int aColumn) const override;
    bool ColumnHidden(int aColumn) const override;
    QString CellText(int aRow, int aColumn) const override;
    QString RowHandle(int aRow) const override;
    QString RowLayer(int aRow) const override;
    bool RowVisible(int aRow) const override;
    ///@}

    /// \name QAbstractTableModel (read-only; records are changed through PostRecord)
    ///@{
    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole = Qt::DisplayRole) const override;
    ///@}

private:
    friend class TCadTableEngineCallback;
    friend class TCadTableEngineLayerCallback;
    void BuildList();
    void FinishColumns();
    template <typename TCell>
    void SetRowCells(int aRow, const std::vector<TCell> &aCells);

    std::shared_ptr<ICadModelEntities> fEntities;
    bool fSplit = true;
    TShowLayers fShowLayers = slAuto;
    bool fOnlyUnknown = false;
    std::vector<TCadTableColumn> fColumns;
    QHash<QString, int> fColumnOf;
    int fStoredColumns = 0; ///< columns with cells of their own (all but the layer column)
    std::vector<QString> fRowText;
    std::vector<quint32> fCellEnd; ///< fStoredColumns ends per row, into the row's text
    std::vector<std::shared_ptr<ICadModelEntity>> fRowEntity;
    std::vector<char> fVisible;
    mutable QHash<QString, int> fRowOfHandle;
    mutable QHash<QString, std::shared_ptr<ICadModelEntity>> fEntityOfHandle;
    mutable bool fHandleIndexBuilt = false;
    void BuildHandleIndex() const;
};

/// \brief The engine's callback that fills the table: the label point's northing and easting go
/// in front of every entity's attributes as "X=" and "Y=" (2 decimals, empty without a label
/// point); the columns are made from the engine's, the rows from its records.
class TCadTableEngineCallback : public TCadTableEngine::ICallback
{
public:
    explicit TCadTableEngineCallback(TCadTableModel &aModel) : fModel(aModel) {}

    void Reserved1() override {}
    void Reserved2() override {}
    std::shared_ptr<ICadModelEntity> GetNextEntity() override;
    void AddEntityAttributes(const std::shared_ptr<ICadModelEntity> &aEntity, QStringList &aAttributes) override;
    void SetFields(const TCadTableEngine::TFields &aFields) override;
    void AddRecord(const TCadTableEngine::TRecord &aPairs) override;
    void Finished() override;

protected:
    /// \brief The columns after the engine's; the layer callback adds the layer column.
    virtual void AddComputedColumns() {}

    TCadTableModel &fModel;

private:
    int fListPos = 0;
    bool fOnlyUnknown = true;
    std::vector<QStringView> fCells;
    /// The stored cell of each column name the engine hands over, by the name's characters:
    /// the records name their columns with the fields' own strings.
    QHash<const void *, int> fCellOfName;
};

/// \brief The callback of layer mode: a computed "Layer" column after the attributes.
class TCadTableEngineLayerCallback : public TCadTableEngineCallback
{
public:
    using TCadTableEngineCallback::TCadTableEngineCallback;

protected:
    void AddComputedColumns() override;
};
