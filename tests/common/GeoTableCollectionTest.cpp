// The collection of point tables and its walk over the enabled tables.
#include "GeoTableCollection.h"

#include "ScratchEnvironment.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// An entry with points named <prefix>1 .. <prefix>n.
void AddEntry(TGeoTableCollection &aCollection, const QString &aPrefix, int aCount, const QString &aPath = QString())
{
    // Point i gets i as all three coordinates, so a test can tell from a coordinate which point
    // answered. The entry must be filled before the move at the end, which leaves the local
    // pointer null.
    auto entry = std::make_unique<TGeoTableEntry>();
    entry->FilePath = aPath.isEmpty() ? aPrefix + QStringLiteral(".txt") : aPath;
    for (int i = 1; i <= aCount; ++i)
        entry->Table->AddPoint(aPrefix + QString::number(i), QString(), i, i, i);
    aCollection.Add(std::move(entry));
}

// The consumer's walk: First, then GetPoint and Next until Next reports false.
QStringList Walk(TAbstractGeoTable &aTable)
{
    // First already stands on a point, hence the do-while: a loop that began with Next would lose
    // the first name. A point that GetPoint refuses is left out without ending the walk.
    QStringList names;
    if (!aTable.First())
        return names;
    do
    {
        QString name, code;
        double n, e, z;
        if (aTable.GetPoint(name, code, n, e, z))
            names << name;
    } while (aTable.Next());
    return names;
}

} // namespace

TEST(GeoTableCollection, EmptyCollectionReportsNothing)
{
    TGeoTableCollection collection;
    TGeoTableFromCollection &view = collection.Table();
    EXPECT_EQ(view.collection(), &collection);
    EXPECT_FALSE(view.First());
    EXPECT_FALSE(view.Last());
    EXPECT_FALSE(view.Next());
    QString name, code;
    double n = 0, e = 0, z = 0;
    EXPECT_FALSE(view.GetPoint(name, code, n, e, z));
    // A failed GetPoint still writes its outputs: n goes in as 0 and comes back as the missing
    // value.
    EXPECT_EQ(n, GeoMissingValue);
    EXPECT_FALSE(view.AddPoint(QStringLiteral("1"), QString(), 1, 2, 3));
    EXPECT_TRUE(view.CurrentTablePath().isEmpty());
}

TEST(GeoTableCollection, WalksTheEnabledTablesAsOne)
{
    struct Case
    {
        std::vector<int> Counts;
        std::vector<bool> Enabled;
        QStringList Expected;
    };
    // Counts and Enabled run in parallel, one element per table. With counts 2, 0, 2 the walk
    // stops at the empty B while B is enabled, so C1 is not reached; with B disabled it is stepped
    // over and C1 and C2 follow A2.
    const Case cases[] = {
        {{2, 3}, {true, true}, {"A1", "A2", "B1", "B2", "B3"}},
        {{2, 3}, {false, true}, {"B1", "B2", "B3"}},
        {{0, 2}, {true, true}, {"B1", "B2"}},               // an empty first table is passed
        {{2, 0, 2}, {true, true, true}, {"A1", "A2"}},      // an empty table later ends the walk
        {{2, 0, 2}, {true, false, true}, {"A1", "A2", "C1", "C2"}},
        {{1, 1}, {false, false}, {}},
    };
    for (const Case &c : cases)
    {
        TGeoTableCollection collection;
        for (std::size_t i = 0; i < c.Counts.size(); ++i)
        {
            // Table 0 gets the prefix A, table 1 the prefix B and so on, which is where the names
            // in Expected come from.
            AddEntry(collection, QString(QChar('A' + static_cast<int>(i))), c.Counts[i]);
            collection[static_cast<int>(i)].Enabled = c.Enabled[i];
        }
        EXPECT_EQ(Walk(collection.Table()), c.Expected);
    }
}

TEST(GeoTableCollection, PositionsNamesAndAdding)
{
    TGeoTableCollection collection;
    AddEntry(collection, QStringLiteral("A"), 2, QStringLiteral("/dane/a.txt"));
    AddEntry(collection, QStringLiteral("B"), 3, QStringLiteral("/dane/b.txt"));
    // Table A now holds A1, A2 and a second B2. The code "z A" and the value 9 tell it from the B2
    // at (2, 2) in the other table.
    collection.Items(0).Table->AddPoint(QStringLiteral("B2"), QStringLiteral("z A"), 9, 9, 9);
    TGeoTableFromCollection &view = collection.Table();

    ASSERT_TRUE(view.Last());
    EXPECT_EQ(view.CurrentTablePath(), QStringLiteral("/dane/b.txt"));
    QString name, code;
    double n, e, z;
    ASSERT_TRUE(view.GetPoint(name, code, n, e, z));
    EXPECT_EQ(name, QStringLiteral("B3"));
    // The view stands on B3 with B2 before it, yet Prior reports false: this view cannot be walked
    // backwards.
    EXPECT_FALSE(view.Prior());

    // By name: the first in walk order, across tables.
    ASSERT_TRUE(view.GetPointByName(QStringLiteral("B2"), code, n, e, z));
    EXPECT_EQ(code, QStringLiteral("z A"));
    EXPECT_EQ(view.CurrentTablePath(), QStringLiteral("/dane/a.txt"));
    ASSERT_TRUE(view.GetPointByName(QStringLiteral("B3"), code, n, e, z));
    // B3 was added with i = 3 for each coordinate.
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(view.GetPointByName(QStringLiteral("C1"), code, n, e, z));

    bool hasN = false, hasE = false, hasZ = true;
    view.First();
    ASSERT_TRUE(view.GetPoint(name, code, n, e, z, hasN, hasE, hasZ));
    EXPECT_TRUE(hasZ);

    // Points go to the last entry, enabled or not; Delete and Clear change nothing.
    collection[1].Enabled = false;
    // The height flag is false, so the 0 passed as height is stored as the missing value and not
    // as a height of zero.
    EXPECT_TRUE(view.AddPoint(QStringLiteral("N1"), QString(), 1, 2, 0, true, true, false));
    EXPECT_EQ(collection[1].Table->Count(), 4);
    EXPECT_EQ(collection[1].Table->PointList().back().h, GeoMissingValue);
    view.Delete();
    view.Clear();
    // Two points from AddEntry and the extra B2 make three, the same count as before Delete and
    // Clear were called on the view.
    EXPECT_EQ(collection[0].Table->Count(), 3);

    // The nearest-point search and the point passes see the walk.
    collection[1].Enabled = true;
    // A name passed in is left out of the search, so it must be empty here. N1 at (1, 2) is just
    // 0.1 away but has no height, and the true flag leaves such points out. A2 at (2, 2) is next,
    // about 1.005 away and within the limit of 2.
    name.clear();
    ASSERT_TRUE(FindNearestGeoPoint(view, true, name, 1, 2.1, 2, n, e, z)); // B2 lies as near, later
    EXPECT_EQ(name, QStringLiteral("A2"));
    auto pass = view.GetEnumerator();
    int passed = 0;
    while (pass->MoveNext())
        ++passed;
    // Three points in A and four in B. The pass counts N1 too, although it has no height.
    EXPECT_EQ(passed, 7);
}

TEST(GeoTableCollection, RemovingEntriesLeavesNoDanglingPosition)
{
    TGeoTableCollection collection;
    AddEntry(collection, QStringLiteral("A"), 2);
    AddEntry(collection, QStringLiteral("B"), 2);
    TGeoTableFromCollection &view = collection.Table();
    ASSERT_TRUE(view.Last());
    // The view stands on the last point of entry 1 when that entry is destroyed. From here on it
    // must report no point and an empty path until a new First gives it a position again.
    collection.Delete(1);
    QString name, code;
    double n, e, z;
    EXPECT_FALSE(view.GetPoint(name, code, n, e, z));
    EXPECT_TRUE(view.CurrentTablePath().isEmpty());
    EXPECT_EQ(Walk(view), (QStringList{"A1", "A2"}));
    EXPECT_THROW(collection.Delete(5), EListError);
    collection.Clear();
    EXPECT_EQ(collection.Count(), 0);
    EXPECT_FALSE(view.GetPoint(name, code, n, e, z));
}

TEST(GeoTableCollection, AttachesOnlyFilesThatCouldBeRead)
{
    TScratchEnvironment env;
    TGeoTableCollection collection;
    const QString good = testsupport::DataPath(QStringLiteral("common/geotables/tab_layout.txt"));
    ASSERT_TRUE(collection.AddGeoTable(good)) << collection.LastError().toStdString();
    ASSERT_EQ(collection.Count(), 1);
    EXPECT_EQ(collection[0].FilePath, good);
    EXPECT_TRUE(collection[0].Enabled);
    EXPECT_EQ(collection[0].Table->GeoTableType(), gttMemory);
    EXPECT_EQ(collection[0].Table->Count(), 3);

    const QString missing = env.Path(QStringLiteral("/nie ma.txt"));
    EXPECT_FALSE(collection.AddGeoTable(missing));
    // The message ends with the path as it was passed in, so the test builds the expected text
    // from the same string.
    EXPECT_EQ(collection.LastError(), QStringLiteral("Nie znalazłem bazy punktów ") + missing);
    const QString folder = env.Path(QStringLiteral("/katalog"));
    QDir().mkpath(folder);
    EXPECT_FALSE(collection.AddGeoTable(folder));
    EXPECT_FALSE(collection.AddGeoTable(testsupport::DataPath(QStringLiteral("common/geotables/no_points.txt"))));
    // The missing file, the folder and the file without points each failed, and none of them left
    // an entry behind.
    EXPECT_EQ(collection.Count(), 1);

    ASSERT_TRUE(collection.AddGeoTable(testsupport::DataPath(QStringLiteral("common/geotables/cp1250.txt"))));
    // A successful call clears the message that the failed calls before it had set.
    EXPECT_TRUE(collection.LastError().isEmpty());
    // Points 1 to 3 come from the first file and Ż1 from the second, in the order in which the
    // files were attached.
    EXPECT_EQ(Walk(collection.Table()), (QStringList{"1", "2", "3", "Ż1"}));
}
