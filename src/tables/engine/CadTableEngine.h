// The attribute table of a set of CAD-model entities: one row per entity, the fixed columns
// "PrimaryKey", "EntityType" and "Handle", and one column per attribute name met in the
// entities' attribute strings. The engine pulls the entities from a callback and hands the
// columns, then the rows, back to it; the callback decides where the table goes (the attribute
// table window, the OGR writer's layer fields and features).
#pragma once

#include "CadModelIntf.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

/// \brief Builds the attribute table of the entities a callback hands over.
class TCadTableEngine
{
public:
    /// \brief One column of the table.
    class TField
    {
    public:
        TField(const QString &aName, bool aPrimaryKey) : fName(aName), fPrimaryKey(aPrimaryKey) {}

        const QString &Name() const { return fName; }
        bool PrimaryKey() const { return fPrimaryKey; }
        /// \brief Name/value pairs describing the column; the engine leaves them empty.
        const std::vector<std::pair<QString, QString>> &Properties() const { return fProperties; }
        /// \brief The length in characters of the longest value the column was given (values
        /// later replaced in the same row still count); 0 for a column without values.
        int Size() const { return fSize; }

    private:
        friend class TCadTableEngine;
        void AddValue(qsizetype aLength);

        QString fName;
        bool fPrimaryKey = false;
        std::vector<std::pair<QString, QString>> fProperties;
        int fSize = 0;
    };

    using TFields = std::vector<std::unique_ptr<TField>>;
    /// \brief One row: (column name, value) pairs, "PrimaryKey" first, then the row's cells in
    /// column order. A column without a cell in the row is absent. The values point into the
    /// engine's storage and stay valid while AddRecord runs: a callback keeping one copies it.
    using TRecord = std::vector<std::pair<QString, QStringView>>;

    /// \brief What the engine calls while it runs.
    class ICallback
    {
    public:
        virtual ~ICallback() = default;
        virtual void Reserved1() = 0;
        virtual void Reserved2() = 0;
        /// \brief The next entity of the table; absent ends the input.
        virtual std::shared_ptr<ICadModelEntity> GetNextEntity() = 0;
        /// \brief The entity's attribute items ("name=value" a line) before they are read; the
        /// callback may insert, append, change or delete lines.
        virtual void AddEntityAttributes(const std::shared_ptr<ICadModelEntity> &aEntity, QStringList &aAttributes) = 0;
        /// \brief The columns, once, after all entities were read; valid until Finished returns.
        virtual void SetFields(const TFields &aFields) = 0;
        /// \brief One row, in entity order.
        virtual void AddRecord(const TRecord &aPairs) = 0;
        /// \brief After the last row.
        virtual void Finished() = 0;
        /// \brief In a run of two readings (RunColumns), each cell of a row as the first reading
        /// reads it: its column and its value (valid during the call).
        virtual void ColumnValue(int aColumn, QStringView aValue)
        {
            (void)aColumn;
            (void)aValue;
        }
        /// \brief The first entities of the table at once, before GetNextEntity is asked for
        /// the rest: a callback that holds its entities in a list hands the list over instead
        /// of a copy of it being made (the engine keeps its entities until it goes).
        virtual std::vector<std::shared_ptr<ICadModelEntity>> TakeEntities() { return {}; }
    };

    /// \brief The message-bus channel on which every new column name is published (a QString).
    static const QString AttributeNameChannel;

    TCadTableEngine();
    ~TCadTableEngine();
    TCadTableEngine(const TCadTableEngine &) = delete;
    TCadTableEngine &operator=(const TCadTableEngine &) = delete;

    /// \brief Builds the table synchronously; returns when Finished has returned. Errors of the
    /// callback reach the caller. An entity handed over twice raises EListError once its second
    /// row is read, before SetFields: no row is given and Finished is not called. An engine runs
    /// once.
    void Run(const std::shared_ptr<ICallback> &aCallback);
    /// \brief A run in two readings that keeps no rows, for a callback that writes each row away
    /// as it comes: RunColumns reads every entity's items (AddEntityAttributes), hands each cell
    /// to ColumnValue and ends with SetFields; RunRows then reads the entities again (the callback
    /// sees each entity's items a second time) and hands each row to AddRecord as it is read, then
    /// calls Finished. Columns, rows, keys and errors are those of Run; a column met only in the
    /// second reading reaches the rows but not SetFields.
    void RunColumns(const std::shared_ptr<ICallback> &aCallback);
    void RunRows();
    /// \brief The same two readings over entities handed over one at a time and kept nowhere, for
    /// a table too large to hold (the callback's GetNextEntity and TakeEntities are not asked):
    /// BeginStream, StreamColumns for every entity, EndStreamColumns (SetFields), then StreamRow
    /// for the same entities in the same order (AddRecord each) and EndStream (Finished).
    /// Columns, rows and keys are those of RunColumns and RunRows over the same entities; the
    /// caller hands each entity once, a repeat is not looked for.
    void BeginStream(const std::shared_ptr<ICallback> &aCallback);
    void StreamColumns(const std::shared_ptr<ICadModelEntity> &aEntity);
    void EndStreamColumns();
    void StreamRow(const std::shared_ptr<ICadModelEntity> &aEntity);
    void EndStream();

    /// \brief The primary key of an entity of the last run: its sequence number in the run (from
    /// 1) as upper-case hexadecimal of at least 8 digits; empty for an entity the run did not see.
    /// The key only has to be unique per entity and stable within the run: numbers of the run
    /// keep the table the same from run to run, where addresses would not.
    QString GetPrimaryKey(const std::shared_ptr<ICadModelEntity> &aEntity) const;
    /// \brief The key of the row with this sequence number (from 1).
    static QString PrimaryKeyOfSequence(qint64 aSequence);
    /// \brief The rows of the last run, and the entity of a row (from 0): the engine keeps
    /// the entities it was given until it goes.
    std::size_t RowCount() const noexcept { return fEntities.size(); }
    const std::shared_ptr<ICadModelEntity> &RowEntity(std::size_t aRow) const { return fEntities.at(aRow); }
    /// \brief Splits an attribute item as the engine does: the column key is made of the
    /// characters outside parentheses before the first "=" outside them (so NAME(1)=a and
    /// NAME(2)=b share a column), the value is everything after that "=". False, with an empty
    /// key, when there is no such "=".
    static bool SplitItem(const QString &aItem, QString &aKey, QString &aValue);

private:
    struct TRowReader;
    /// Takes the entities of a run from the callback.
    void Start(const std::shared_ptr<ICallback> &aCallback);
    /// Finds the first row whose entity was handed over in an earlier row, and that row.
    void FindRepeated();
    /// Gives row aRow (rows come in order) its sequence number; false when its entity was
    /// handed over before.
    bool Number(qint64 aRow);
    /// Raises the error of the repeated row, whose entity has aHandle.
    [[noreturn]] void ThrowRepeated(const QString &aHandle) const;
    /// The key column's size for aRows rows, then SetFields.
    void SetFieldsAfterReading(qint64 aRows);
    /// Reads row aRow of the first reading and hands its cells to ColumnValue; the entity's handle.
    QString ReadColumns(const std::shared_ptr<ICadModelEntity> &aEntity, qint64 aRow);
    /// Gets the second reading ready: the columns are all known.
    void RestartReading();
    /// Reads row aRow of the second reading and hands it to AddRecord.
    void HandRow(const std::shared_ptr<ICadModelEntity> &aEntity, qint64 aRow);

    std::shared_ptr<ICallback> fCallback;
    std::unique_ptr<TRowReader> fReader;
    std::vector<std::shared_ptr<ICadModelEntity>> fEntities;
    // The rows numbered so far (a row's sequence number is its place, from 1); the first row that
    // repeats an entity and the row that had it first (-1 when none does): found once by sorting
    // instead of keeping a hash of every entity, which would take more memory than the rows.
    qint64 fNumbered = 0;
    qint64 fRepeatedRow = -1;
    qint64 fRepeatedFirstRow = -1;
    // Rows of a streamed run read so far (first reading, then second).
    qint64 fStreamed = 0;
    // The row being handed over (its room kept from row to row).
    TRecord fRecord;
};
