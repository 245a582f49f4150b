// The program's collection of point tables: point files the user attached, each an in-memory
// table that can be switched on and off, and one view that walks the enabled tables one after
// another as if they were a single table.
#pragma once

#include "GeoTable.h"

#include <memory>
#include <vector>

class TGeoTableCollection;

/// \brief One attached table.
class TGeoTableEntry
{
public:
    /// \brief A new active memory table, enabled.
    TGeoTableEntry();

    std::unique_ptr<TGeoTable> Table; ///< owned by the entry
    QString FilePath;                 ///< the file the table was loaded from
    bool Enabled = true;              ///< whether the walk over the collection visits this table
};

/// \brief The walking view over a collection: the enabled tables in order, as one table.
///
/// Walk it with First, then GetPoint and Next until Next reports false. Walking backwards is not
/// supported; Delete and Clear do nothing; AddPoint goes to the table of the last entry.
class TGeoTableFromCollection : public TAbstractGeoTable
{
public:
    TGeoTableCollection *collection() const { return fCollection; }
    void setCollection(TGeoTableCollection *aCollection);
    /// \brief The file of the current entry; empty when the walk stands on no entry.
    QString CurrentTablePath() const;

    bool First() override;
    bool Last() override;
    bool Next() override;
    bool Prior() override;
    void Delete() override;
    void Clear() override;
    bool AddPoint(const QString &Name, const QString &Code, double N, double E, double Z) override;
    bool AddPoint(const QString &Name, const QString &Code, double N, double E, double Z, bool HasN, bool HasE,
                  bool HasZ) override;
    bool GetPoint(QString &Name, QString &Code, double &N, double &E, double &Z) override;
    using TAbstractGeoTable::GetPoint;
    bool GetPointByName(const QString &Name, QString &Code, double &N, double &E, double &Z) override;

private:
    friend class TGeoTableCollection;
    /// \brief Forgets the position (the entries changed under it).
    void Reset();
    bool MoveTo(int aEntry, int aPoint);

    TGeoTableCollection *fCollection = nullptr;
    int fTableIndex = -1;
    int fPointIndex = 0;
    TGeoTable *fTable = nullptr;
};

/// \brief The attached point tables; owns its entries (removing one frees it and its table).
class TGeoTableCollection
{
public:
    TGeoTableCollection();
    ~TGeoTableCollection();
    TGeoTableCollection(const TGeoTableCollection &) = delete;
    TGeoTableCollection &operator=(const TGeoTableCollection &) = delete;

    /// \brief The one walking view over this collection.
    TGeoTableFromCollection &Table() { return *FTable; }

    /// \brief Imports the file into a new entry, appended when the import succeeded. A file that
    /// is missing, cannot be read or holds no point attaches nothing: false, with LastError.
    bool AddGeoTable(const QString &FilePath);
    /// \brief Why the last AddGeoTable failed; empty after success.
    QString LastError() const { return FLastError; }

    int Count() const { return static_cast<int>(FItems.size()); }
    TGeoTableEntry &Items(int aIndex) const { return *FItems.at(static_cast<std::size_t>(aIndex)); }
    TGeoTableEntry &operator[](int aIndex) const { return Items(aIndex); }
    /// \brief Appends an entry; returns its index.
    int Add(std::unique_ptr<TGeoTableEntry> aEntry);
    /// \brief Removes and frees the entry at aIndex (EListError outside the list).
    void Delete(int aIndex);
    /// \brief Removes and frees every entry.
    void Clear();

private:
    std::vector<std::unique_ptr<TGeoTableEntry>> FItems;
    std::unique_ptr<TGeoTableFromCollection> FTable;
    QString FLastError;
};
