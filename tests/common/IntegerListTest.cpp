/*
 * Exercises an integer list by comparing its whole contents, the positions it returns and the
 * exact texts of its exceptions. Items copies a list into a vector through Count and the index
 * operator, so that one comparison covers both order and length. The tests share no lists, but
 * inside a test the steps build on each other: bounds, duplicate rule and sorting set earlier
 * decide what later calls accept and where values land.
 */
#include "IntegerList.h"

#include <gtest/gtest.h>

namespace {
std::vector<int> Items(const TIntegerList &aList)
{
    std::vector<int> v;
    for (int i = 0; i < aList.Count(); ++i)
        v.push_back(aList[i]);
    return v;
}
} // namespace

TEST(IntegerList, BoundsRefuseValuesAndLeaveTheListUnchanged)
{
    TIntegerList list;
    list.SetMax(10);
    EXPECT_EQ(list.Min(), 0);
    list.Add(7);
    try {
        list.Add(11);
        FAIL();
    } catch (const EOutOfRange &e) {
        EXPECT_EQ(e.Message(), "Value must be within 0..10");
    }
    EXPECT_THROW(list.SetItem(0, -1), EOutOfRange);
    try {
        // The list holds only 7, so a maximum of 5 and a minimum of 8 would each leave it out of
        // bounds. Both are refused and the old bounds stay.
        list.SetMax(5);
        FAIL();
    } catch (const EOutOfRange &e) {
        EXPECT_EQ(e.Message(), "Unable to set new maximum value.\rList contains values above 5");
    }
    try {
        list.SetMin(8);
        FAIL();
    } catch (const EOutOfRange &e) {
        EXPECT_EQ(e.Message(), "Unable to set new minimum value.\rList contains values below 8");
    }
    EXPECT_EQ(Items(list), std::vector<int>{7});
    EXPECT_EQ(list.Max(), 10);
    // The 7 has to go first, since a minimum of 20 would be refused while it is in the list.
    list.Delete(0);
    list.SetMin(20); // raises Max with it
    EXPECT_EQ(list.Max(), 20);
    EXPECT_THROW(list[0], EListError);
}

// A new list has equal bounds, which means no limit rather than a single allowed value.
TEST(IntegerList, NoBoundsWhenMinEqualsMax)
{
    TIntegerList list;
    list.Insert(0, -1000000);
    list.Insert(0, 1000000);
    EXPECT_EQ(Items(list), (std::vector<int>{1000000, -1000000}));
}

TEST(IntegerList, DuplicatesRules)
{
    TIntegerList ignore;
    EXPECT_EQ(ignore.Add(9), 0);
    EXPECT_EQ(ignore.Add(4), 1);
    // By default a repeated value is not added, and Add returns the position of the one already
    // there.
    EXPECT_EQ(ignore.Add(4), 1);
    EXPECT_EQ(ignore.Count(), 2);

    TIntegerList error;
    error.SetDuplicates(dupError);
    error.Add(4);
    try {
        error.Add(4);
        FAIL();
    } catch (const EListError &e) {
        EXPECT_EQ(e.Message(), "Value 4 already exists in the no duplicates list");
    }
    EXPECT_EQ(error.Count(), 1);

    TIntegerList accept;
    accept.SetDuplicates(dupAccept);
    for (int v : {5, 3, 5})
        accept.Add(v);
    EXPECT_EQ(accept.IndexOf(5), 2); // unsorted: the last one
    accept.SetSorted(true);
    EXPECT_EQ(Items(accept), (std::vector<int>{3, 5, 5}));
    EXPECT_EQ(accept.IndexOf(5), 1); // sorted: the first one
    EXPECT_EQ(accept.IndexOf(4), -1);
}

TEST(IntegerList, SortedListStaysSortedOnAdd)
{
    TIntegerList list;
    list.SetSorted(true);
    for (int v : {9, -2, 7, 0, 7, 3, 1, 8})
        list.Add(v);
    EXPECT_EQ(Items(list), (std::vector<int>{-2, 0, 1, 3, 7, 8, 9}));
    // The 2 lands between 1 at position 2 and 3 at position 3.
    EXPECT_EQ(list.Add(2), 3);
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.IndexOf(list[i]), i);
}

TEST(IntegerList, EditingAssignmentAndStreaming)
{
    TIntegerList list;
    for (int v : {1, 2, 3, 4})
        list.Add(v);
    // From 1 2 3 4, the move gives 2 3 4 1, the exchange 3 2 4 1, and the deletion 3 2 1.
    list.Move(0, 3);
    list.Exchange(0, 1);
    list.Delete(2);
    EXPECT_EQ(Items(list), (std::vector<int>{3, 2, 1}));

    TIntegerList bounded;
    bounded.SetMax(2);
    EXPECT_THROW(bounded.Assign(list), EOutOfRange); // the target's own rules apply

    QStringList texts;
    list.AssignTo(texts);
    EXPECT_EQ(texts, (QStringList{"3", "2", "1"}));

    list.SetMin(-1);
    list.SetMax(0);
    list.SetMax(5);
    const auto props = list.WriteProperties();
    ASSERT_EQ(props.size(), 3u);
    EXPECT_EQ(props[0].first, "Min");
    EXPECT_EQ(props[1].first, "Max");
    EXPECT_EQ(props[2].first, "Integers");
    TIntegerList copy;
    // Replaying the pairs in the order written sets the bounds before the values arrive.
    for (const auto &[name, value] : props)
        EXPECT_TRUE(copy.ReadProperty(name, value));
    EXPECT_TRUE(copy.Equals(list));
    EXPECT_EQ(copy.Min(), -1);
    EXPECT_EQ(copy.Max(), 5);
    // A list with default settings and no values has nothing to store.
    EXPECT_TRUE(TIntegerList().WriteProperties().empty());
    EXPECT_FALSE(copy.ReadProperty("Integers", QVariant("x")));
}
