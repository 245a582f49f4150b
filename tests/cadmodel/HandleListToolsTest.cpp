// Handle lists and dictionaries that pair the handles we wrote with the ones the CAD program reports.
#include "HandleListTools.h"
#include "SysErrors.h"

#include <gtest/gtest.h>

TEST(HandleLists, SequentialListStandsForConsecutiveHexHandles)
{
    // Start number and count: 101 is 0x65, so the list stands for 65, 66 and 67 without storing
    // strings.
    const TSimplySequentialHandleStringList list(101, 3);
    EXPECT_EQ(list.Get_Item(0), QStringLiteral("65"));
    EXPECT_EQ(list.Get_Item(1), QStringLiteral("66"));
    EXPECT_EQ(list.Get_Item(2), QStringLiteral("67"));
    // Upper case, no leading zeros.
    EXPECT_EQ(TSimplySequentialHandleStringList(0xABC, 1).Get_Item(0), QStringLiteral("ABC"));
    // The second handle is 0xFFFFFFFF + 1, which no longer fits in 32 bits. The numbers must be
    // kept in a 64-bit type.
    EXPECT_EQ(TSimplySequentialHandleStringList(0xFFFFFFFFLL, 2).Get_Item(1), QStringLiteral("100000000"));

    // The index is the parsed number less 101, valid from 0 to 2: "0066" is 102 and gives 1, while
    // "68" is 104, gives 3 and is refused. Text that does not parse gives -1 and no exception.
    const struct
    {
        const char *handle;
        int index;
    } cases[] = {
        {"65", 0}, {"66", 1}, {"0066", 1}, {"67", 2}, {"68", -1}, {"64", -1}, {"", -1},
        {"xyz", -1}, {"6 6", -1}, {"-66", -1}, {"0x66", -1}, {"$66", -1},
        // Seven digits and more, and blanks, are read as the settings file reads "$" and the text.
        {"0000066", 1}, {"00000066", 1}, {"000000066", 1}, {"66 ", 1}, {" 66", -1}, {"FFFFFFFF", -1}, {"6G", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(list.IndexOf(QString::fromLatin1(c.handle)), c.index) << c.handle;
    // Lower-case hexadecimal digits are the same number.
    EXPECT_EQ(TSimplySequentialHandleStringList(0xAB, 2).IndexOf(QStringLiteral("ac")), 1);
}

TEST(HandleLists, WrappedListSearchesExactlyAndRefusesIndexesOutside)
{
    const QStringList handles{QStringLiteral("1A"), QStringLiteral("2B"), QStringLiteral("1A")};
    const THandleStringList list(handles);
    // For a repeated handle the search returns the first position, although the later one can
    // still be read by index.
    EXPECT_EQ(list.IndexOf(QStringLiteral("1A")), 0);
    EXPECT_EQ(list.IndexOf(QStringLiteral("2B")), 1);
    // This list compares text, so case matters here, unlike in the sequential list, which compares
    // numbers.
    EXPECT_EQ(list.IndexOf(QStringLiteral("2b")), -1);
    EXPECT_EQ(list.Get_Item(2), QStringLiteral("1A"));
    EXPECT_THROW(list.Get_Item(3), EListError);
    EXPECT_THROW(list.Get_Item(-1), EListError);
}

TEST(HandleLists, GenericDictionaryPairsWrittenWithReportedHandles)
{
    const QStringList reported{QStringLiteral("2F0"), QStringLiteral("2F1"), QStringLiteral("2F2")};
    auto written = std::make_shared<TSimplySequentialHandleStringList>(101, 3);
    auto fromCad = std::make_shared<THandleStringList>(reported);
    // The two lists are paired by position: "67" is at index 2 of the written handles, so it leads
    // to the third reported one, "2F2".
    TGenericHandleDictionary dict(written, fromCad);

    QString newHandle;
    EXPECT_TRUE(dict.TryGetValue(QStringLiteral("67"), newHandle));
    EXPECT_EQ(newHandle, QStringLiteral("2F2"));
    EXPECT_TRUE(dict.TryGetValue(QStringLiteral("65"), newHandle));
    EXPECT_EQ(newHandle, QStringLiteral("2F0"));

    // An absent handle leaves the out value as it was; nothing can be added.
    newHandle = QStringLiteral("keep");
    EXPECT_FALSE(dict.TryGetValue(QStringLiteral("68"), newHandle));
    EXPECT_EQ(newHandle, QStringLiteral("keep"));
    EXPECT_FALSE(dict.TryAdd(QStringLiteral("68"), QStringLiteral("300")));
    EXPECT_FALSE(dict.TryGetValue(QStringLiteral("68"), newHandle));
}

TEST(HandleLists, DictionaryFromListsKeepsFirstPairOfRepeatedHandle)
{
    const QStringList oldHandles{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")};
    // One entry longer than the old list. The surplus is accepted and "4" is paired with nothing.
    const QStringList newHandles{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
    THandleDictionary dict(oldHandles, newHandles);

    QString value = QStringLiteral("stale");
    EXPECT_TRUE(dict.TryGetValue(QStringLiteral("A"), value));
    // The third pair, A with 3, is ignored because A already has a value.
    EXPECT_EQ(value, QStringLiteral("1"));
    EXPECT_TRUE(dict.TryGetValue(QStringLiteral("B"), value));
    EXPECT_EQ(value, QStringLiteral("2"));
    // Absent (also by case): false with an emptied value.
    EXPECT_FALSE(dict.TryGetValue(QStringLiteral("a"), value));
    // Callers cannot keep a default in the out value here, whereas the generic dictionary leaves
    // it untouched on a miss.
    EXPECT_TRUE(value.isEmpty());

    // Adding never overwrites: an existing key is refused and keeps its value, as the lookup below
    // confirms.
    EXPECT_FALSE(dict.TryAdd(QStringLiteral("A"), QStringLiteral("9")));
    EXPECT_TRUE(dict.TryAdd(QStringLiteral("C"), QStringLiteral("9")));
    EXPECT_TRUE(dict.TryGetValue(QStringLiteral("A"), value));
    EXPECT_EQ(value, QStringLiteral("1"));
    EXPECT_TRUE(dict.TryGetValue(QStringLiteral("C"), value));
    EXPECT_EQ(value, QStringLiteral("9"));
}

TEST(HandleLists, DictionaryRefusesNewListShorterThanOld)
{
    const QStringList oldHandles{QStringLiteral("A"), QStringLiteral("B")};
    const QStringList newHandles{QStringLiteral("1")};
    // B would have no counterpart, so the constructor throws instead of building a partial
    // dictionary.
    EXPECT_THROW(THandleDictionary(oldHandles, newHandles), EListError);
}

TEST(HandleLists, BorrowedDictionaryStaysWithCaller)
{
    THandleDictionary::TDict shared{{QStringLiteral("A"), QStringLiteral("1")}};
    {
        // false leaves ownership with the caller. The dictionary is used through the pointer, so
        // shared must outlive this object.
        auto dict = std::make_shared<THandleDictionary>(&shared, false);
        // Both pointers refer to one object, which is destroyed when the block ends and the second
        // of them goes.
        std::shared_ptr<IHandleDictionary> asInterface = dict;
        EXPECT_TRUE(asInterface->TryAdd(QStringLiteral("B"), QStringLiteral("2")));
        QString value;
        EXPECT_TRUE(asInterface->TryGetValue(QStringLiteral("A"), value));
        EXPECT_EQ(value, QStringLiteral("1"));
    }
    // The object is gone; the caller's dictionary lives on with the pair added through it.
    ASSERT_EQ(shared.size(), 2);
    EXPECT_EQ(shared.value(QStringLiteral("B")), QStringLiteral("2"));

    // This one must come from new, because true passes ownership on. The test must not delete it
    // or use it after owning is destroyed.
    auto owned = new THandleDictionary::TDict{{QStringLiteral("X"), QStringLiteral("7")}};
    THandleDictionary owning(owned, true); // freed with the object
    QString value;
    EXPECT_TRUE(owning.TryGetValue(QStringLiteral("X"), value));
    EXPECT_EQ(value, QStringLiteral("7"));
}
