// A list of integers with optional bounds, sorting and a duplicates rule; the projection list
// keeps the identifiers of the listed coordinate systems in it.
#pragma once

#include "SysErrors.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

/// \brief A value outside the bounds of a TIntegerList.
class EOutOfRange : public EListError
{
public:
    using EListError::EListError;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

/// \brief List of integers; Min = Max means no bounds.
class TIntegerList
{
public:
    TIntegerList() = default;
    virtual ~TIntegerList() = default;

    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates aValue) { FDuplicates = aValue; }
    int Count() const { return static_cast<int>(FList.size()); }
    int Min() const { return FMin; }
    /// \brief Raises EOutOfRange when an item is below the new minimum; raises Max to it.
    void SetMin(int aValue);
    int Max() const { return FMax; }
    /// \brief Raises EOutOfRange when an item is above the new maximum; lowers Min to it.
    void SetMax(int aValue);
    bool Sorted() const { return FSorted; }
    /// \brief Switching on sorts the list; switching off only clears the flag.
    void SetSorted(bool aValue);

    /// \brief The item at aIndex; EListError outside the list.
    int Items(int aIndex) const;
    int operator[](int aIndex) const { return Items(aIndex); }

    /// \brief Binary search (sorted lists): true when found; aIndex the position (for dupAccept
    /// the first of equal values), or where the value would go.
    virtual bool Find(int aValue, int &aIndex) const;
    /// \brief Overwrites an item (bounds checked).
    virtual void SetItem(int aIndex, int aValue);
    virtual void Sort();
    /// \brief Adds by the duplicates rule; returns the value's index afterwards.
    virtual int Add(int aValue);
    virtual void AddIntegers(const TIntegerList &aList);
    virtual void Clear();
    virtual void Delete(int aIndex);
    virtual void Exchange(int aIndex1, int aIndex2);
    /// \brief Unsorted: the last position holding aValue; sorted: the binary search; -1 when absent.
    virtual int IndexOf(int aValue) const;
    /// \brief Inserts at aIndex (bounds checked); does not keep a sorted list sorted.
    virtual void Insert(int aIndex, int aValue);
    virtual void Move(int aCurIndex, int aNewIndex);

    bool Equals(const TIntegerList &aList) const;
    /// \brief Clear, then AddIntegers, so that this list's own rules apply.
    void Assign(const TIntegerList &aSource);
    /// \brief One decimal text per item.
    void AssignTo(QStringList &aDest) const;

    /// \brief The streamed properties in order: "Min" and "Max" when not 0, "Integers" (a list
    /// of ints) when the list is not empty.
    std::vector<std::pair<QString, QVariant>> WriteProperties() const;
    /// \brief Reads one streamed property; "Min"/"Max" set the bounds directly, "Integers"
    /// clears the list and adds each value. False for an unknown name or a value of the wrong kind.
    bool ReadProperty(const QString &aName, const QVariant &aValue);

private:
    void CheckBounds(int aValue) const;
    void CheckIndex(int aIndex) const;
    void QuickSort(int aLo, int aHi);

    std::vector<int> FList;
    TDuplicates FDuplicates = dupIgnore;
    int FMin = 0;
    int FMax = 0;
    bool FSorted = false;
};
