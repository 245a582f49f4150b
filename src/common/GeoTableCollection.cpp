// The collection of point tables and its walking view.
#include "GeoTableCollection.h"

#include "SysErrors.h"

// Joins several in-memory point tables into one walkable sequence. The collection owns the
// entries, and each entry owns its table, while the view holds only an entry number, a point
// number and a borrowed table pointer. First or Last sets that position, Next moves it through a
// table and on to the following enabled one, and GetPoint reads there. Because the pointer is
// borrowed, the view is reset before entries are freed.
TGeoTableEntry::TGeoTableEntry() : Table(std::make_unique<TGeoTable>())
{
    Table->SetGeoTableType(gttMemory);
    Table->SetActive(true);
}

// ---------------------------------------------------------------------------------------------
// The view

void TGeoTableFromCollection::setCollection(TGeoTableCollection *aCollection)
{
    fCollection = aCollection;
    // A position taken in the previous collection has no meaning in the new one.
    Reset();
}

void TGeoTableFromCollection::Reset()
{
    // The null table pointer is what Next and GetPoint test to tell that no position is set.
    fTableIndex = -1;
    fPointIndex = 0;
    fTable = nullptr;
}

QString TGeoTableFromCollection::CurrentTablePath() const
{
    if (!fCollection || fTableIndex < 0 || fTableIndex >= fCollection->Count())
        return QString();
    return fCollection->Items(fTableIndex).FilePath;
}

bool TGeoTableFromCollection::MoveTo(int aEntry, int aPoint)
{
    fTableIndex = aEntry;
    // aEntry must be a valid entry number; aPoint counts from 0 and is stored unchecked.
    fTable = fCollection->Items(aEntry).Table.get();
    fPointIndex = aPoint;
    return true;
}

bool TGeoTableFromCollection::First()
{
    if (!fCollection)
        return false;
    for (int i = 0; i < fCollection->Count(); ++i)
        if (fCollection->Items(i).Enabled)
            return MoveTo(i, 0);
    return false;
}

bool TGeoTableFromCollection::Last()
{
    if (!fCollection)
        return false;
    for (int i = fCollection->Count() - 1; i >= 0; --i)
        if (fCollection->Items(i).Enabled)
            return MoveTo(i, fCollection->Items(i).Table->Count() - 1);
    return false;
}

bool TGeoTableFromCollection::Next()
{
    // Without a position, First stands on point 0 and the code below then steps past it, so a walk
    // has to begin with First to see that point.
    if (!fTable && !First())
        return false;
    // With 3 points, position 1 moves to 2; from 2 the test 3 < 3 fails and the search for the
    // next enabled entry begins.
    if (fPointIndex + 1 < fTable->Count())
    {
        ++fPointIndex;
        return true;
    }
    for (int i = fTableIndex + 1; i < fCollection->Count(); ++i)
    {
        if (!fCollection->Items(i).Enabled)
            continue;
        MoveTo(i, 0);
        // An enabled table without points ends the walk; the tables after it are not visited.
        return fTable->Count() > 0;
    }
    // The position stays on the last point reached, so GetPoint still reads that point after the
    // walk has ended.
    return false;
}

bool TGeoTableFromCollection::Prior()
{
    return false;
}

void TGeoTableFromCollection::Delete()
{
}

void TGeoTableFromCollection::Clear()
{
}

bool TGeoTableFromCollection::AddPoint(const QString &Name, const QString &Code, double N, double E, double Z)
{
    if (!fCollection || fCollection->Count() == 0)
        return false;
    // The last entry receives the point even when it is disabled and the walk passes it over.
    return fCollection->Items(fCollection->Count() - 1).Table->AddPoint(Name, Code, N, E, Z);
}

bool TGeoTableFromCollection::AddPoint(const QString &Name, const QString &Code, double N, double E, double Z,
                                       bool HasN, bool HasE, bool HasZ)
{
    if (!fCollection || fCollection->Count() == 0)
        return false;
    return fCollection->Items(fCollection->Count() - 1).Table->AddPoint(Name, Code, N, E, Z, HasN, HasE, HasZ);
}

bool TGeoTableFromCollection::GetPoint(QString &Name, QString &Code, double &N, double &E, double &Z)
{
    if (!fTable)
    {
        Name.clear();
        Code.clear();
        N = GeoMissingValue;
        E = GeoMissingValue;
        Z = GeoMissingValue;
        return false;
    }
    // The view counts points from 0 and the table from 1, so position 0 reads table index 1.
    return fTable->GetNrCXYHbyIndex(fPointIndex + 1, Name, Code, N, E, Z);
}

bool TGeoTableFromCollection::GetPointByName(const QString &Name, QString &Code, double &N, double &E, double &Z)
{
    Code.clear();
    return FindGeoPointByName(*this, Name, Code, N, E, Z);
}

// ---------------------------------------------------------------------------------------------
// The collection

TGeoTableCollection::TGeoTableCollection() : FTable(std::make_unique<TGeoTableFromCollection>())
{
    FTable->setCollection(this);
}

TGeoTableCollection::~TGeoTableCollection()
{
    // The view goes first, since it points into tables that the entries own.
    FTable.reset();
    FItems.clear();
}

bool TGeoTableCollection::AddGeoTable(const QString &FilePath)
{
    FLastError.clear();
    auto entry = std::make_unique<TGeoTableEntry>();
    entry->FilePath = FilePath;
    // The import fills an entry not yet in the list, so a failure frees it and leaves the
    // collection unchanged.
    if (!entry->Table->ImportFile(FilePath))
    {
        FLastError = entry->Table->LastError();
        return false;
    }
    Add(std::move(entry));
    return true;
}

int TGeoTableCollection::Add(std::unique_ptr<TGeoTableEntry> aEntry)
{
    // Growing the list moves only the owning pointers, so the table the view stands on keeps its
    // address.
    FItems.push_back(std::move(aEntry));
    return Count() - 1;
}

void TGeoTableCollection::Delete(int aIndex)
{
    if (aIndex < 0 || aIndex >= Count())
        throw EListError(aIndex);
    // The view must never stand on a freed table.
    FTable->Reset();
    // Later entries move down by one, so indices held for them no longer match.
    FItems.erase(FItems.begin() + aIndex);
}

void TGeoTableCollection::Clear()
{
    FTable->Reset();
    FItems.clear();
}
