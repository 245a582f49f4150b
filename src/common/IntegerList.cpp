/*
 * Holds integers in one vector and applies optional bounds, a duplicates rule and a sorted flag as
 * values come in. Add is the main way in: AddIntegers, Assign and the reading of streamed values
 * all go through it, and it builds on IndexOf, Insert and SetSorted. The sorted flag decides
 * whether IndexOf may use the binary search in Find, so that search depends on the items really
 * being in ascending order. SetItem, Insert, Exchange and Move work by position and leave both
 * order and flag as they are.
 */
#include "IntegerList.h"

// Equal bounds switch the check off, so the initial 0 and 0 accept any value.
void TIntegerList::CheckBounds(int aValue) const
{
    if (FMin != FMax && (aValue < FMin || aValue > FMax))
        throw EOutOfRange(QStringLiteral("Value must be within %1..%2").arg(FMin).arg(FMax));
}

void TIntegerList::CheckIndex(int aIndex) const
{
    if (aIndex < 0 || aIndex >= Count())
        throw EListError(aIndex);
}

void TIntegerList::SetMin(int aValue)
{
    if (aValue == FMin)
        return;
    // Checked before anything is assigned, so a refused minimum leaves both bounds as they were.
    for (int v : FList)
        if (v < aValue)
            throw EOutOfRange(QStringLiteral("Unable to set new minimum value.\rList contains values below %1").arg(aValue));
    FMin = aValue;
    // Keeps Min <= Max. From 0 and 0, SetMin(5) gives 5 and 5, which still counts as unbounded
    // until SetMax(10) makes it 5..10.
    if (FMax < FMin)
        FMax = FMin;
}

void TIntegerList::SetMax(int aValue)
{
    if (aValue == FMax)
        return;
    for (int v : FList)
        if (v > aValue)
            throw EOutOfRange(QStringLiteral("Unable to set new maximum value.\rList contains values above %1").arg(aValue));
    FMax = aValue;
    if (FMin > FMax)
        FMin = FMax;
}

void TIntegerList::SetSorted(bool aValue)
{
    // Sorts only when the flag goes from off to on; Add clears the flag first for this reason.
    if (aValue && !FSorted)
        Sort();
    FSorted = aValue;
}

int TIntegerList::Items(int aIndex) const
{
    CheckIndex(aIndex);
    return FList[static_cast<std::size_t>(aIndex)];
}

bool TIntegerList::Find(int aValue, int &aIndex) const
{
    bool found = false;
    int lo = 0;
    int hi = Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int item = FList[static_cast<std::size_t>(mid)];
        if (item < aValue) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (item == aValue) {
                found = true;
                // Without accepted duplicates a match ends the loop at mid. With them the search
                // goes on to the left: for 3 in 1, 3, 3, 5 it hits index 1, then moves lo from 0
                // back to 1, the first 3.
                if (FDuplicates != dupAccept)
                    lo = mid;
            }
        }
    }
    // For a missing value lo is the insertion point: 4 in 1, 3, 3, 5 gives 3.
    aIndex = lo;
    return found;
}

void TIntegerList::SetItem(int aIndex, int aValue)
{
    CheckIndex(aIndex);
    CheckBounds(aValue);
    FList[static_cast<std::size_t>(aIndex)] = aValue;
}

void TIntegerList::QuickSort(int aLo, int aHi)
{
    int i = aLo;
    int j = aHi;
    // The pivot is copied by value, since the swaps may move the item it came from.
    const int pivot = FList[static_cast<std::size_t>((aLo + aHi) / 2)];
    while (i <= j) {
        while (FList[static_cast<std::size_t>(i)] < pivot)
            ++i;
        while (FList[static_cast<std::size_t>(j)] > pivot)
            --j;
        // Swaps equal items too, so both indexes always advance and runs of equal values cannot
        // stall the loop.
        if (i <= j) {
            std::swap(FList[static_cast<std::size_t>(i)], FList[static_cast<std::size_t>(j)]);
            ++i;
            --j;
        }
    }
    if (aLo < j)
        QuickSort(aLo, j);
    if (i < aHi)
        QuickSort(i, aHi);
}

void TIntegerList::Sort()
{
    if (Count() > 1)
        QuickSort(0, Count() - 1);
}

int TIntegerList::Add(int aValue)
{
    if (FDuplicates != dupAccept) {
        const int existing = IndexOf(aValue);
        if (existing >= 0) {
            if (FDuplicates == dupIgnore)
                return existing;
            throw EListError(QStringLiteral("Value %1 already exists in the no duplicates list").arg(aValue));
        }
    }
    // Appended first, whatever the order; Insert also checks the bounds.
    Insert(Count(), aValue);
    if (FSorted) {
        FSorted = false;
        SetSorted(true);
    }
    // Sorting may have moved the value, so its index is looked up again.
    return IndexOf(aValue);
}

void TIntegerList::AddIntegers(const TIntegerList &aList)
{
    const std::vector<int> items = aList.FList; // aList may be this list
    for (int v : items)
        Add(v);
}

void TIntegerList::Clear()
{
    FList.clear();
}

void TIntegerList::Delete(int aIndex)
{
    CheckIndex(aIndex);
    FList.erase(FList.begin() + aIndex);
}

void TIntegerList::Exchange(int aIndex1, int aIndex2)
{
    CheckIndex(aIndex1);
    CheckIndex(aIndex2);
    std::swap(FList[static_cast<std::size_t>(aIndex1)], FList[static_cast<std::size_t>(aIndex2)]);
}

int TIntegerList::IndexOf(int aValue) const
{
    if (FSorted) {
        int index = -1;
        return Find(aValue, index) ? index : -1;
    }
    // Scans from the end, so Add finds the value it just appended at once.
    for (int i = Count() - 1; i >= 0; --i)
        if (FList[static_cast<std::size_t>(i)] == aValue)
            return i;
    return -1;
}

void TIntegerList::Insert(int aIndex, int aValue)
{
    CheckBounds(aValue);
    if (aIndex < 0 || aIndex > Count())
        throw EListError(aIndex);
    FList.insert(FList.begin() + aIndex, aValue);
}

void TIntegerList::Move(int aCurIndex, int aNewIndex)
{
    if (aCurIndex == aNewIndex)
        return;
    CheckIndex(aCurIndex);
    CheckIndex(aNewIndex);
    const int value = FList[static_cast<std::size_t>(aCurIndex)];
    FList.erase(FList.begin() + aCurIndex);
    // aNewIndex is the final position, counted after the removal: moving 0 to 2 in 7, 8, 9 gives
    // 8, 9, 7.
    FList.insert(FList.begin() + aNewIndex, value);
}

bool TIntegerList::Equals(const TIntegerList &aList) const
{
    return FList == aList.FList;
}

void TIntegerList::Assign(const TIntegerList &aSource)
{
    // Clear would otherwise empty the source before it is copied.
    if (&aSource == this)
        return;
    Clear();
    AddIntegers(aSource);
}

void TIntegerList::AssignTo(QStringList &aDest) const
{
    aDest.clear();
    for (int v : FList)
        aDest << QString::number(v);
}

std::vector<std::pair<QString, QVariant>> TIntegerList::WriteProperties() const
{
    std::vector<std::pair<QString, QVariant>> props;
    if (FMin != 0)
        props.emplace_back(QStringLiteral("Min"), FMin);
    if (FMax != 0)
        props.emplace_back(QStringLiteral("Max"), FMax);
    // Written after the bounds, so that reading in this order checks the values against them.
    if (!FList.empty()) {
        QVariantList values;
        for (int v : FList)
            values << v;
        props.emplace_back(QStringLiteral("Integers"), values);
    }
    return props;
}

bool TIntegerList::ReadProperty(const QString &aName, const QVariant &aValue)
{
    bool ok = false;
    if (aName == QLatin1String("Min") || aName == QLatin1String("Max")) {
        const int v = aValue.toInt(&ok);
        if (!ok)
            return false;
        (aName == QLatin1String("Min") ? FMin : FMax) = v;
        return true;
    }
    if (aName != QLatin1String("Integers") || aValue.typeId() != QMetaType::QVariantList)
        return false;
    // Converts every item before clearing, so one that is not a number leaves the list untouched.
    std::vector<int> values;
    for (const QVariant &item : aValue.toList()) {
        values.push_back(item.toInt(&ok));
        if (!ok)
            return false;
    }
    Clear();
    for (int v : values)
        Add(v);
    return true;
}
