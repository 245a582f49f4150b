// Point tables: memory and grid-backed tables, searches, point files and exports.
#include "GeoTable.h"

#include "GeoTableTextReader.h"
#include "ScratchEnvironment.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <random>

namespace {

// Compared with == throughout, since tables hand back this exact value for a coordinate that is
// not there.
constexpr double Missing = GeoMissingValue;

// A new table is an inactive gttFile one and refuses points, so both the kind and the active state
// have to be set before a test can add any.
std::unique_ptr<TGeoTable> MemoryTable()
{
    auto table = std::make_unique<TGeoTable>();
    table->SetGeoTableType(gttMemory);
    table->SetActive(true);
    return table;
}

// Reads the table through its own navigation, so the caller's Index is lost: set it again before
// Delete or UpdatePointGNSS. An empty table gives an empty vector, as First reports false.
std::vector<TGeoPoint> AllPoints(TAbstractGeoTable &aTable)
{
    std::vector<TGeoPoint> points;
    if (!aTable.First())
        return points;
    do
    {
        TGeoPoint p;
        if (aTable.GetPoint(p.name, p.code, p.X, p.Y, p.H))
            points.push_back(p);
    } while (aTable.Next());
    return points;
}

void ExpectPoints(const std::vector<TGeoPoint> &aActual, const std::vector<TGeoPoint> &aExpected)
{
    // The sizes must agree before the loop, which indexes both vectors by the expected size. A
    // failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(aActual.size(), aExpected.size());
    for (std::size_t i = 0; i < aExpected.size(); ++i)
        EXPECT_TRUE(aActual[i].Equals(aExpected[i]))
            << "point " << i << ": " << aActual[i].name.toStdString() << " [" << aActual[i].code.toStdString()
            << "] " << aActual[i].X << " " << aActual[i].Y << " " << aActual[i].H;
}

QByteArray ReadBytes(const QString &aPath)
{
    QFile file(aPath);
    // The marker text keeps a file that could not be opened apart from one that is empty, so a
    // comparison fails with a readable reason.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Exports are written in windows-1250, while the expected texts stand here as Unicode strings.
// Encoding them allows a comparison byte by byte, line ends included.
QByteArray Cp1250(const QString &aText)
{
    QStringEncoder encoder("windows-1250");
    return encoder.encode(aText);
}

// A small grid: row 0 holds the titles with a 5-character format prefix.
class TFakeGrid : public IGeoTableGrid
{
public:
    explicit TFakeGrid(const QStringList &aTitles)
    {
        // The prefix put before each title must stay five characters long, because ColIndexByTitle
        // cuts exactly five before it compares.
        QStringList header;
        for (const QString &title : aTitles)
            header << QStringLiteral("f3   ") + title;
        Rows.push_back(header);
    }
    // The title row is counted, so a grid with three points reports 4 while its table reports a
    // Count of 3.
    int RowCount() const override { return static_cast<int>(Rows.size()); }
    // The comparison ignores case: "f3   numer" is cut to "numer" and matches "NUMER". The first
    // matching column wins, and -1 means that there is none.
    int ColIndexByTitle(const QString &aTitle) const override
    {
        for (int i = 0; i < Rows[0].size(); ++i)
            if (Rows[0][i].mid(5).toUpper() == aTitle.toUpper())
                return i;
        return -1;
    }
    // A column past the end of a short row reads as an empty string, but a row outside the grid
    // throws, as at() checks its range.
    QString Cell(int aCol, int aRow) const override { return Rows.at(static_cast<std::size_t>(aRow)).value(aCol); }
    void SetCell(int aCol, int aRow, const QString &aText) override
    {
        // Rows may be shorter than the title row, and a row added by GoTo1stEmptyRow has no cells
        // at all. Padding comes first so that the assignment has a cell to write to: column 4 in
        // an empty row makes five cells.
        QStringList &row = Rows.at(static_cast<std::size_t>(aRow));
        while (row.size() <= aCol)
            row << QString();
        row[aCol] = aText;
    }
    bool GoTo1stEmptyRow(bool aAllowExpand) override
    {
        // Looks upwards from the bottom for the last row with text in it, so a blank row between
        // filled ones is not chosen. The break leaves just the inner loop; the test last == 0 in
        // the outer one ends the search.
        int last = 0;
        for (int r = RowCount() - 1; r >= 1 && last == 0; --r)
            for (const QString &cell : Rows[static_cast<std::size_t>(r)])
                if (!cell.isEmpty())
                {
                    last = r;
                    break;
                }
        // The bottom row is filled, so there is no blank row below it. Without leave to expand,
        // FRow stays as it was and the call fails; otherwise a row without cells is appended and
        // becomes the current one.
        if (last == RowCount() - 1 && last > 0)
        {
            if (!aAllowExpand)
                return false;
            Rows.emplace_back();
            FRow = RowCount() - 1;
            return true;
        }
        FRow = last + 1;
        return true;
    }
    int Row() const override { return FRow; }

    // Public so that tests can add rows and look at the cells directly. Index 0 is the title row,
    // so the first point is in Rows[1].
    std::vector<QStringList> Rows;

private:
    // The row chosen by the last successful GoTo1stEmptyRow, counted with the title row as 0.
    int FRow = 1;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Memory tables

TEST(GeoTableMemory, NewTableIsInactiveFileKindAndRefusesPoints)
{
    // The conditions for adding a point are met one at a time: first the kind, then the active
    // state, then a name. A call before the last of them is met must fail and store nothing, which
    // the final count of 1 confirms.
    TGeoTable table;
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.GeoTableType(), gttFile);
    // An inactive table reports -1, which keeps it apart from an active table with no points,
    // whose count is 0.
    EXPECT_EQ(table.Count(), -1);
    EXPECT_FALSE(table.AddPoint(QStringLiteral("1"), QString(), 1, 2, 3));
    table.SetGeoTableType(gttMemory);
    EXPECT_FALSE(table.AddPoint(QStringLiteral("1"), QString(), 1, 2, 3)); // still inactive
    table.SetActive(true);
    EXPECT_FALSE(table.AddPoint(QString(), QString(), 1, 2, 3));             // no name
    EXPECT_TRUE(table.AddPoint(QStringLiteral("1"), QString(), 1, 2, 3));
    EXPECT_EQ(table.Count(), 1);
}

TEST(GeoTableMemory, EmptyTableReportsNothing)
{
    auto table = MemoryTable();
    EXPECT_FALSE(table->First());
    EXPECT_TRUE(table->IsEmpty());
    QString nr, code;
    double x = 0, y = 0, h = 0;
    EXPECT_FALSE(table->GetPoint(nr, code, x, y, h));
    EXPECT_EQ(x, Missing);
    // The distance itself is the missing value when there is no nearest point, so a caller must
    // test for it before using the result as a length.
    EXPECT_EQ(table->GetNrCXYHnearestToXY(0, 0, nr, code, x, y, h), Missing);
    TGeoPointGNSS pnt;
    // Marks the record, to show that a search without a result leaves it as it was. GetPoint
    // behaves differently and overwrites its outputs even when it fails.
    pnt.name = QStringLiteral("untouched");
    EXPECT_EQ(table->GetPointGNSSnearestToXY(0, 0, 255, pnt), Missing);
    EXPECT_EQ(pnt.name, QStringLiteral("untouched"));
    QString name;
    double fx = 7, fy = 7, fh = 7;
    EXPECT_FALSE(FindNearestGeoPoint(*table, false, name, 0, 0, 1e9, fx, fy, fh));
    EXPECT_EQ(fx, 7);
    QTemporaryDir dir;
    EXPECT_FALSE(table->ExportFile(dir.filePath(QStringLiteral("a.txt"))));
    EXPECT_FALSE(table->ExportFile2(dir.filePath(QStringLiteral("b.txt")), false));
    // An export of an empty table fails without leaving an empty file behind.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(GeoTableMemory, RecordsAndNavigation)
{
    auto table = MemoryTable();
    table->AddPoint(QStringLiteral("A"), QStringLiteral("k1"), 10, 20, 30);
    table->AddPoint(QStringLiteral("B"), QStringLiteral("k2"), 11, 21, 31, true, true, false);
    table->AddPoint(QStringLiteral("A"), QStringLiteral("k3"), 12, 22, 32); // same name: appended again
    ASSERT_EQ(table->PointList().size(), 3u);
    // PointList counts from 0 while ids and Index count from 1, so element 1 is the record with id
    // 2.
    const TGeoPointGNSS &b = table->PointList()[1];
    EXPECT_EQ(b.id, 2);
    EXPECT_EQ(b.h, Missing);
    EXPECT_EQ(b.lat, 0.0); // new records start at 0, not at the missing value
    EXPECT_EQ(b.eh, 0.0);
    EXPECT_FALSE(b.selected);

    ASSERT_TRUE(table->First());
    EXPECT_EQ(table->Index(), 1);
    // Prior on the first record fails and leaves the position alone: the Next that follows lands
    // on B, the second record.
    EXPECT_FALSE(table->Prior());
    EXPECT_TRUE(table->Next());
    QString nr, code;
    double x, y, h;
    // Each flag starts as the opposite of what is expected, so the checks below fail if the call
    // does not set it.
    bool hasN = false, hasE = false, hasZ = true;
    ASSERT_TRUE(table->GetPoint(nr, code, x, y, h, hasN, hasE, hasZ));
    EXPECT_EQ(nr, QStringLiteral("B"));
    EXPECT_TRUE(hasN);
    EXPECT_TRUE(hasE);
    EXPECT_FALSE(hasZ);
    ASSERT_TRUE(table->Last());
    EXPECT_EQ(table->Index(), 3);
    EXPECT_FALSE(table->Next());

    // Look-ups by name find the first record of that name.
    double n, e, z;
    ASSERT_TRUE(table->GetPointByName(QStringLiteral("A"), code, n, e, z));
    EXPECT_EQ(code, QStringLiteral("k1"));
    EXPECT_EQ(table->Index(), 1);
    // Names are compared with case, so "a" does not find "A". A failed look-up empties the code
    // and sets the coordinates to the missing value.
    EXPECT_FALSE(table->GetPointByName(QStringLiteral("a"), code, n, e, z));
    EXPECT_EQ(n, Missing);
    EXPECT_TRUE(code.isEmpty());
    code = QStringLiteral("x");
    ASSERT_TRUE(FindGeoPointByName(*table, QStringLiteral("B"), code, n, e, z));
    EXPECT_EQ(code, QStringLiteral("k2"));
    EXPECT_EQ(z, Missing);

    // Delete removes the record at Index and leaves Index where it was.
    table->SetIndex(2);
    table->Delete();
    EXPECT_EQ(table->Index(), 2);
    ExpectPoints(AllPoints(*table), {{QStringLiteral("A"), QStringLiteral("k1"), 10, 20, 30},
                                     {QStringLiteral("A"), QStringLiteral("k3"), 12, 22, 32}});

    TGeoPointGNSS upd;
    upd.name = QStringLiteral("C");
    upd.x = 1;
    // AllPoints has moved the position, so it has to be set again: UpdatePointGNSS replaces the
    // record at Index, here PointList()[1].
    table->SetIndex(2);
    EXPECT_TRUE(table->UpdatePointGNSS(upd));
    EXPECT_EQ(table->PointList()[1].name, QStringLiteral("C"));
    // Two records are left after the Delete, so 3 is one past the end and the update must be
    // refused.
    table->SetIndex(3);
    EXPECT_FALSE(table->UpdatePointGNSS(upd)); // outside 1..Count

    TGeoPointGNSS unnamed;
    EXPECT_FALSE(table->AddPointGNSS(unnamed));
    table->Clear();
    // Clear drops the points but keeps the table active: the count is 0 and not the -1 of an
    // inactive table.
    EXPECT_EQ(table->Count(), 0);
    EXPECT_FALSE(table->First());

    table->SetActive(false);
    EXPECT_EQ(table->Count(), -1);
}

TEST(GeoTableMemory, SelectionWalks)
{
    auto table = MemoryTable();
    for (int i = 1; i <= 5; ++i)
        table->AddPoint(QString::number(i), QString(), i, i, i);
    EXPECT_FALSE(table->HasSelectedPoints());
    EXPECT_EQ(table->LastSelectedIndex(), -1);
    table->EditPointList()[1].selected = true;
    table->EditPointList()[3].selected = true;
    // The two selected elements, 1 and 3, are records 2 and 4. FirstSelectedIndex does more than
    // report: it also moves Index to the record it found.
    EXPECT_EQ(table->FirstSelectedIndex(), 2);
    EXPECT_EQ(table->Index(), 2);
    EXPECT_EQ(table->LastSelectedIndex(), 4);
    EXPECT_TRUE(table->HasSelectedPoints());
}

TEST(GeoTableMemory, KindsWithoutPointsHoldNone)
{
    // For each of these kinds the table must refuse points and find none, even after
    // SetActive(true). The kind is streamed into the messages to show which one failed.
    for (const TGeoTableType kind : {gttFile, gttDB, gttBinFile, gttBinFileGNSS})
    {
        TGeoTable table;
        table.SetGeoTableType(kind);
        table.SetActive(true);
        EXPECT_FALSE(table.AddPoint(QStringLiteral("1"), QString(), 1, 2, 3)) << kind;
        QString nr, code;
        double x, y, h;
        EXPECT_FALSE(table.GetNrCXYHbyIndex(1, nr, code, x, y, h)) << kind;
        EXPECT_FALSE(table.NrExists(QStringLiteral("1"))) << kind;
    }
    // A packed file keeps its state; a database forgets its count when closed.
    TGeoTable bin;
    bin.SetGeoTableType(gttBinFile);
    bin.SetActive(true);
    EXPECT_FALSE(bin.Active());
}

// ---------------------------------------------------------------------------------------------
// Grid-backed tables

TEST(GeoTableGrid, ReadsColumnsByTitleWithFallbacks)
{
    // These titles exercise the fallbacks: "numer" is taken for the name, "Z" for the height and
    // "Kod" for the code. "Lp" stands first, so reading the columns by position would give wrong
    // names.
    auto grid = std::make_shared<TFakeGrid>(QStringList{QStringLiteral("Lp"), QStringLiteral("numer"),
                                                        QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"),
                                                        QStringLiteral("Kod")});
    // A decimal comma and a decimal point are both read: "5000,5" becomes 5000.5 and "6000.25"
    // stays 6000.25.
    grid->Rows.push_back({QStringLiteral("1"), QStringLiteral("P1"), QStringLiteral("5000,5"), QStringLiteral("6000.25"),
                          QStringLiteral("12,5"), QStringLiteral("słup")});
    grid->Rows.push_back({QStringLiteral("2"), QStringLiteral("P2"), QStringLiteral("5001"), QStringLiteral("6001"),
                          QString(), QString()});
    grid->Rows.push_back({QStringLiteral("3"), QStringLiteral("P3"), QString(), QStringLiteral("abc"), QStringLiteral(" "),
                          QString()});
    TGeoTable table;
    table.SetGeoTableType(gttRvxGrid);
    table.SetGrid(grid);
    table.SetActive(true);
    EXPECT_EQ(table.Count(), 3);
    // An empty or non-numeric coordinate cell is a missing value, never 0.
    ExpectPoints(AllPoints(table), {{QStringLiteral("P1"), QStringLiteral("słup"), 5000.5, 6000.25, 12.5},
                                    {QStringLiteral("P2"), QString(), 5001, 6001, Missing},
                                    {QStringLiteral("P3"), QString(), Missing, Missing, Missing}});
    QString code;
    double n, e, z;
    ASSERT_TRUE(table.GetPointByName(QStringLiteral("P2"), code, n, e, z));
    // ActiveRow counts grid rows with the titles as row 0, so the second point is in row 2.
    EXPECT_EQ(table.ActiveRow(), 2);
    EXPECT_EQ(n, 5001);

    // Without an H or Z column every height is missing.
    auto flat = std::make_shared<TFakeGrid>(QStringList{QStringLiteral("Nr"), QStringLiteral("X"), QStringLiteral("Y")});
    flat->Rows.push_back({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2")});
    // The grid is exchanged while the table is active. The columns must be looked up anew, since X
    // has moved from column 2 to column 1 and there is no height column.
    table.SetGrid(flat);
    ExpectPoints(AllPoints(table), {{QStringLiteral("1"), QString(), 1, 2, Missing}});
}

TEST(GeoTableGrid, AddPointOverwritesItsRowOrFillsTheFirstEmptyOne)
{
    auto grid = std::make_shared<TFakeGrid>(QStringList{QStringLiteral("Nr"), QStringLiteral("X"), QStringLiteral("Y"),
                                                        QStringLiteral("H"), QStringLiteral("Code")});
    grid->Rows.push_back({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QString()});
    // A blank row below the only point. The next new number must fill this row before the grid is
    // made longer.
    grid->Rows.push_back({QString(), QString(), QString(), QString(), QString()});
    TGeoTable table;
    table.SetGeoTableType(gttRvxGrid);
    table.SetGrid(grid);
    table.SetActive(true);

    EXPECT_TRUE(table.AddPoint(QStringLiteral("2"), QStringLiteral("k"), 5000.1234, 6000, 0, true, true, false));
    EXPECT_EQ(table.ActiveRow(), 2);
    // Values are written with three decimals, so 5000.1234 becomes "5000.123". The height flag is
    // false, which leaves the cell empty instead of writing the 0 that was passed.
    EXPECT_EQ(grid->Rows[2], (QStringList{QStringLiteral("2"), QStringLiteral("5000.123"), QStringLiteral("6000.000"),
                                          QString(), QStringLiteral("k")}));
    // The grid is full now: a new number grows it by one row.
    EXPECT_TRUE(table.AddPoint(QStringLiteral("3"), QString(), 1, 2, 3));
    EXPECT_EQ(grid->RowCount(), 4);
    // Four grid rows less the title row make three points.
    EXPECT_EQ(table.Count(), 3);
    // A number that has a row overwrites it.
    EXPECT_TRUE(table.AddPoint(QStringLiteral("1"), QStringLiteral("nowy"), -1.5, 2, 3));
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(table.ActiveRow(), 1);
    // The second point comes back as 5000.123 and not 5000.1234, because the grid keeps the
    // rounded text and the table reads from it.
    ExpectPoints(AllPoints(table), {{QStringLiteral("1"), QStringLiteral("nowy"), -1.5, 2, 3},
                                    {QStringLiteral("2"), QStringLiteral("k"), 5000.123, 6000, Missing},
                                    {QStringLiteral("3"), QString(), 1, 2, 3}});
}

// ---------------------------------------------------------------------------------------------
// Searches

TEST(GeoTableSearch, NearestPointRules)
{
    // Seen from (0, 0), t1, t2 and t3 are all exactly 10 away, so table order decides between
    // them. "far" comes first in the table, which shows that order counts for equal distances
    // alone.
    auto table = MemoryTable();
    table->AddPoint(QStringLiteral("far"), QString(), 5000000, 0, 1);
    table->AddPoint(QStringLiteral("t1"), QString(), 10, 0, Missing);
    table->AddPoint(QStringLiteral("t2"), QString(), -10, 0, 2);
    table->AddPoint(QStringLiteral("t3"), QString(), 0, 10, 3);

    QString name;
    double x = 0, y = 0, h = 0;
    // Equal distances: the first in table order.
    ASSERT_TRUE(FindNearestGeoPoint(*table, false, name, 0, 0, 100, x, y, h));
    EXPECT_EQ(name, QStringLiteral("t1"));
    EXPECT_EQ(h, Missing);
    EXPECT_EQ(table->Index(), 4); // the walk ended on the last point
    // Without height left out; a name left out.
    name.clear();
    ASSERT_TRUE(FindNearestGeoPoint(*table, true, name, 0, 0, 100, x, y, h));
    EXPECT_EQ(name, QStringLiteral("t2"));
    // The name is both input and output: going in it names the point to leave out, coming back it
    // holds the one found. With t1 lacking a height and t2 excluded, t3 is left.
    name = QStringLiteral("t2");
    ASSERT_TRUE(FindNearestGeoPoint(*table, true, name, 0, 0, 100, x, y, h));
    EXPECT_EQ(name, QStringLiteral("t3"));
    // Beyond MaxDistance: nothing, outputs untouched.
    name.clear();
    x = y = h = 7;
    EXPECT_FALSE(FindNearestGeoPoint(*table, false, name, 0, 0, 9.99, x, y, h));
    EXPECT_EQ(x, 7);
    EXPECT_TRUE(name.isEmpty());
    // A point exactly 5 000 000 m away is never reported, whatever the limit.
    auto lone = MemoryTable();
    lone->AddPoint(QStringLiteral("far"), QString(), 5000000, 0, 1);
    // From x = 0 the distance is the full 5 000 000 and the point is passed over; from x = 1 it is
    // 4 999 999 and the point is found. The larger MaxDistance of 6 000 000 changes nothing.
    EXPECT_FALSE(FindNearestGeoPoint(*lone, false, name, 0, 0, 6000000, x, y, h));
    EXPECT_TRUE(FindNearestGeoPoint(*lone, false, name, 1, 0, 6000000, x, y, h));

    QString nr, code;
    // From (1, 9) to t3 at (0, 10) is the square root of 2, about 1.414. The expected value comes
    // from GeoPlanarDistance, so that both sides are rounded alike and can be compared exactly.
    EXPECT_EQ(table->GetNrCXYHnearestToXY(1, 9, nr, code, x, y, h), GeoPlanarDistance(1, 9, 0, 10));
    EXPECT_EQ(nr, QStringLiteral("t3"));
    EXPECT_EQ(table->Index(), 4);
}

TEST(GeoTableSearch, NearestRecordOfASourceType)
{
    auto table = MemoryTable();
    for (int i = 0; i < 3; ++i)
    {
        TGeoPointGNSS p;
        p.name = QString::number(i);
        // The records lie at x = 0, 10 and 20, and the last alone has source type 7. The search
        // for type 7 must therefore pass two nearer records and report 20.
        p.x = i * 10;
        p.sourceType = static_cast<quint8>(i == 2 ? 7 : 1);
        table->AddPointGNSS(p);
    }
    TGeoPointGNSS found;
    EXPECT_EQ(table->GetPointGNSSnearestToXY(0, 0, 7, found), 20);
    EXPECT_EQ(found.name, QStringLiteral("2"));
    // 255 accepts a record of any type: none has 255, yet the one at x = 20 is found 1 away from
    // 19.
    EXPECT_EQ(table->GetPointGNSSnearestToXY(19, 0, 255, found), 1);
    EXPECT_EQ(found.name, QStringLiteral("2"));
    EXPECT_EQ(table->GetPointGNSSnearestToXY(0, 0, 9, found), Missing);
    // Unlike FindNearestGeoPoint, this search does not move the position of the table.
    EXPECT_EQ(table->Index(), 0);
}

namespace {

// The rule of the nearest-point search, written out over the records.
bool BruteNearest(const std::vector<TGeoPointGNSS> &aPoints, bool aSkip, const QString &aExclude, double aX,
                  double aY, double aMax, int &aFound)
{
    // Starting at the limit and accepting just smaller distances gives two rules at once: a point
    // exactly at the limit is not found, and of equally near points the first one stays.
    double best = GeoNearestSearchLimit;
    aFound = -1;
    for (std::size_t i = 0; i < aPoints.size(); ++i)
    {
        const TGeoPointGNSS &p = aPoints[i];
        // An empty name excludes nothing. A name excludes every record that bears it, not just the
        // first.
        if ((!aExclude.isEmpty() && aExclude == p.name) || (aSkip && p.h == Missing))
            continue;
        const double d = GeoPlanarDistance(aX, aY, p.x, p.y);
        if (d < best)
        {
            best = d;
            aFound = static_cast<int>(i);
        }
    }
    // aMax is tested against the nearest point after the loop, and a distance equal to it still
    // counts. When the point is too far the result is false although aFound holds its index, so
    // callers must look at the result first.
    return aFound >= 0 && aMax >= best;
}

} // namespace

// Runs the same random queries through FindNearestGeoPoint and BruteNearest and asks for the same
// record, not merely the same distance. That matters where points tie or share a position.
TEST(GeoTableSearch, IndexedNearestAgreesWithTheWalkOnRandomData)
{
    // The fixed seed repeats the same points and queries on each run of a build, so the round and
    // query in a failure message can be found again.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> coarse(0, 40); // a coarse lattice: many ties and duplicates
    std::uniform_real_distribution<double> fine(-1000.0, 1000.0);
    std::uniform_int_distribution<int> pick(0, 99);
    for (int round = 0; round < 6; ++round)
    {
        auto table = MemoryTable();
        // The tables grow from 300 points in round 0 to 3800 in round 5.
        const int count = 300 + round * 700;
        for (int i = 0; i < count; ++i)
        {
            // Even rounds draw from 41 by 41 positions, 2.5 apart between 0 and 100. From round 2
            // on there are more points than the 1681 positions, so duplicates are certain.
            const bool lattice = round % 2 == 0;
            const double x = lattice ? coarse(random) * 2.5 : fine(random);
            const double y = lattice ? coarse(random) * 2.5 : fine(random);
            const int kind = pick(random);
            // A kind below 20 means no height, about one point in five, which gives the skip flag
            // something to leave out. Kinds 0 and 1 fall in that range as well, so those special
            // records have no height either.
            const double h = kind < 20 ? Missing : kind;
            // A few records without a position and a few far outliers.
            if (kind == 0)
                table->AddPoint(QStringLiteral("P%1").arg(i % 50), QString(), Missing, Missing, h);
            else if (kind == 1)
                table->AddPoint(QStringLiteral("P%1").arg(i % 50), QString(), x + 4.9e6, y, h);
            else
                table->AddPoint(QStringLiteral("P%1").arg(i % 50), QString(), x, y, h);
        }
        const auto &points = table->PointList();
        for (int q = 0; q < 400; ++q)
        {
            const bool lattice = q % 3 == 0;
            // The factor stretches the range to 1200 either way, so that some queries fall outside
            // the square of 1000 that holds the fine points.
            const double x = lattice ? coarse(random) * 2.5 : fine(random) * 1.2;
            const double y = lattice ? coarse(random) * 2.5 : fine(random) * 1.2;
            const bool skip = q % 2 == 1;
            // Record names repeat every 50 records, so one excluded name takes out many points at
            // once: P5 removes records 5, 55, 105 and so on.
            const QString exclude = q % 5 == 0 ? QStringLiteral("P%1").arg(q % 50) : QString();
            // A limit of 3 on every seventh query makes some searches fail for distance alone; the
            // other queries have in effect no limit.
            const double maxDistance = q % 7 == 0 ? 3.0 : 1e9;
            int expected = -1;
            const bool expectFound = BruteNearest(points, skip, exclude, x, y, maxDistance, expected);
            QString name = exclude;
            double fx = 1, fy = 2, fh = 3;
            const bool found = FindNearestGeoPoint(*table, skip, name, x, y, maxDistance, fx, fy, fh);
            ASSERT_EQ(found, expectFound) << "round " << round << " query " << q;
            // The position must end on the last record whether or not a point was found, just as a
            // walk over the whole table would leave it.
            EXPECT_EQ(table->Index(), table->Count());
            if (!found)
            {
                EXPECT_EQ(name, exclude);
                EXPECT_EQ(fx, 1);
                // With no point found, expected may be -1 and must not be used as an index below.
                continue;
            }
            const TGeoPointGNSS &p = points[static_cast<std::size_t>(expected)];
            // The outputs are copies of stored values, not results of a calculation, so exact
            // comparison holds for them.
            EXPECT_EQ(name, p.name);
            EXPECT_EQ(fx, p.x);
            EXPECT_EQ(fy, p.y);
            EXPECT_EQ(fh, p.h);
        }
    }
}

TEST(GeoTableSearch, EditsAreSeenByTheNextSearch)
{
    // After an edit the first search walks and the second builds the index: both must agree.
    const auto nearest = [](TGeoTable &aTable) {
        QStringList names;
        for (int i = 0; i < 3; ++i)
        {
            // Declared inside the loop so that it is empty for each search. A name kept from the
            // round before would exclude the very point that was just found.
            QString name;
            double x, y, h;
            names << (FindNearestGeoPoint(aTable, false, name, 0, 0, 1e9, x, y, h) ? name : QStringLiteral("-"));
        }
        return names;
    };
    auto table = MemoryTable();
    // The points lie on a diagonal starting at (100, 100), so P0 is nearest to the origin, and
    // each edit below needs just one point closer than that.
    for (int i = 0; i < 1000; ++i)
        table->AddPoint(QStringLiteral("P%1").arg(i), QString(), 100 + i, 100 + i, 1);
    EXPECT_EQ(nearest(*table), QStringList(3, QStringLiteral("P0")));
    table->AddPoint(QStringLiteral("near"), QString(), 1, 1, 1);
    EXPECT_EQ(nearest(*table), QStringList(3, QStringLiteral("near")));
    // Delete works on the record at Index, so the position is set to "near", the last one added.
    table->SetIndex(table->Count());
    table->Delete();
    EXPECT_EQ(nearest(*table), QStringList(3, QStringLiteral("P0")));
    // Here the coordinates are written straight into the list, with no call on the table after the
    // change. The next search must still see P5 at (0.5, 0.5).
    table->EditPointList()[5].x = 0.5;
    table->EditPointList()[5].y = 0.5;
    EXPECT_EQ(nearest(*table), QStringList(3, QStringLiteral("P5")));
    // A copy of element 7, which is record 8, hence SetIndex(8) below. Its name stays P7, and
    // (0.25, 0.25) is nearer to the origin than P5.
    TGeoPointGNSS moved = table->PointList()[7];
    moved.x = moved.y = 0.25;
    table->SetIndex(8);
    ASSERT_TRUE(table->UpdatePointGNSS(moved));
    EXPECT_EQ(nearest(*table), QStringList(3, QStringLiteral("P7")));
    table->Clear();
    EXPECT_EQ(nearest(*table), QStringList(3, QStringLiteral("-")));
}

// ---------------------------------------------------------------------------------------------
// Point files

TEST(GeoTableFiles, ReadsEachTextLayout)
{
    struct Case
    {
        const char *File;
        std::vector<TGeoPoint> Points;
        // Numbers of the lines that gave no point, counted from 1.
        std::vector<int> Skipped;
    };
    const Case cases[] = {
        {"tab_layout.txt",
         {{QStringLiteral("1"), QStringLiteral("kod"), 5000, 6000, 100.5},
          {QStringLiteral("2"), QStringLiteral("granica działki"), 5001.25, 6001.75, Missing},
          {QStringLiteral("3"), QString(), 5002, 6002, -1.5}},
         {}},
        {"semicolon_decimal_comma.csv",
         {{QStringLiteral("1"), QStringLiteral("słup"), 5000.12, 6000.34, 101.5},
          {QStringLiteral("2"), QString(), 5001, 6001, Missing},
          {QStringLiteral("P 3"), QStringLiteral("kod; z \"cudzysłowem\""), 5002.5, 6002.5, 99}},
         {1}},
        {"blank_separated.txt",
         {{QStringLiteral("P1"), QStringLiteral("kod z  blankami"), 5000.1, 6000.2, 100.3},
          {QStringLiteral("P2"), QStringLiteral("ogrodzenie betonowe"), 5001, 6001, Missing},
          {QStringLiteral("P3"), QString(), 5002.5, 6002.5, 99.5},
          {QStringLiteral("P4"), QString(), 5003, 6003, Missing}},
         {1, 7}},
        {"comma_separated.txt",
         {{QStringLiteral("1"), QStringLiteral("A"), 5000.5, 6000.5, 100.25},
          {QStringLiteral("2"), QString(), 5001.5, 6001.5, Missing},
          {QStringLiteral("3,a"), QStringLiteral("B,C"), 5002.5, 6002.5, Missing}},
         {}},
        {"cp1250.txt", {{QStringLiteral("Ż1"), QStringLiteral("łąka zielona"), 5000, 6000, 10}}, {}},
    };
    TScratchEnvironment env; // no point-base library installed: the program reads the files
    for (const Case &c : cases)
    {
        auto table = MemoryTable();
        const QString path = testsupport::DataPath(QStringLiteral("common/geotables/") + QLatin1String(c.File));
        ASSERT_TRUE(table->ImportFile(path)) << c.File << ": " << table->LastError().toStdString();
        EXPECT_TRUE(table->LastError().isEmpty());
        ExpectPoints(AllPoints(*table), c.Points);
        // Skipped lines do not make an import fail: the two files that have some still return true
        // with an empty LastError.
        EXPECT_EQ(table->SkippedLines(), c.Skipped) << c.File;
    }
}

TEST(GeoTableFiles, PointsAreAddedToThoseAlreadyHeld)
{
    TScratchEnvironment env;
    auto table = MemoryTable();
    table->AddPoint(QStringLiteral("old"), QString(), 1, 1, 1);
    ASSERT_TRUE(table->ImportFile(testsupport::DataPath(QStringLiteral("common/geotables/cp1250.txt"))));
    EXPECT_EQ(table->Count(), 2);
    EXPECT_EQ(table->PointList()[0].name, QStringLiteral("old"));
}

TEST(GeoTableFiles, MissingUnreadableOrPointlessFilesFail)
{
    TScratchEnvironment env;
    const QString missing = env.Path(QStringLiteral("/brak punktów.txt"));
    const QString folder = env.Path(QStringLiteral("/folder.txt"));
    // The folder has a name like a point file and does exist, so it gets past the check for a
    // missing file and must fail at reading, with a message of its own.
    QDir().mkpath(folder);
    struct Case
    {
        QString Path;
        QString Message;
    };
    const Case cases[] = {
        {missing, QStringLiteral("Nie znalazłem bazy punktów ") + missing},
        {QString(), QStringLiteral("Nie znalazłem bazy punktów ")},
        {folder, QStringLiteral("Nie mogę odczytać pliku punktów ") + folder},
        {testsupport::DataPath(QStringLiteral("common/geotables/no_points.txt")),
         QStringLiteral("Nie znalazłem żadnego punktu w pliku ")
             + testsupport::DataPath(QStringLiteral("common/geotables/no_points.txt"))},
    };
    for (const Case &c : cases)
    {
        auto table = MemoryTable();
        EXPECT_FALSE(table->ImportFile(c.Path)) << c.Path.toStdString();
        EXPECT_EQ(table->LastError(), c.Message);
        // A failed import leaves the table as it was, here without points.
        EXPECT_EQ(table->Count(), 0);
    }
    // An empty file is an empty point base, read without error.
    auto table = MemoryTable();
    // A file with no content succeeds, whereas no_points.txt above fails: text from which no point
    // can be read is an error, the absence of text is not.
    EXPECT_TRUE(table->ImportFile(testsupport::DataPath(QStringLiteral("common/geotables/empty.txt"))));
    EXPECT_EQ(table->Count(), 0);
    // A table that takes no points reads nothing.
    TGeoTable closed;
    // The kind is set but the table is not activated, so it would refuse each point. The import
    // has to fail with a message rather than report success with nothing stored.
    closed.SetGeoTableType(gttMemory);
    EXPECT_FALSE(closed.ImportFile(testsupport::DataPath(QStringLiteral("common/geotables/cp1250.txt"))));
    EXPECT_FALSE(closed.LastError().isEmpty());
}

TEST(GeoTableFiles, OverlongLinesArePassedOver)
{
    TScratchEnvironment env;
    const QString path = env.Path(QStringLiteral("/long.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1 10 20 30\n2 11 21 ");
    file.write(QByteArray(TGeoTableTextReader::MaxLineLength + 10, 'x'));
    file.write("\n3 12 22 32\n");
    // Closing flushes what was written; the import opens the file by its path and could otherwise
    // see just a part of it.
    file.close();
    auto table = MemoryTable();
    ASSERT_TRUE(table->ImportFile(path));
    ExpectPoints(AllPoints(*table), {{QStringLiteral("1"), QString(), 10, 20, 30}, {QStringLiteral("3"), QString(), 12, 22, 32}});
    EXPECT_EQ(table->SkippedLines(), std::vector<int>{2});
}

TEST(GeoTableFiles, ThePointBaseLibraryReadsWhenInstalled)
{
    TScratchEnvironment env;
    // With the library in the bin folder of the scratch environment, the import goes through it
    // instead of the program's own text reader.
    ASSERT_TRUE(QFile::copy(QStringLiteral(CARTHIS_FAKE_RAVELIN), env.Path(QStringLiteral("/bin/libravelin.so"))));
    const QString base = env.Path(QStringLiteral("/baza.rvb"));
    QFile file(base);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // This text holds no point line, so the two points expected below can come from the library
    // alone. The second is named after the path, which shows that the library received it
    // unchanged.
    file.write("packed");
    file.close();
    auto table = MemoryTable();
    ASSERT_TRUE(table->ImportFile(base)) << table->LastError().toStdString();
    ExpectPoints(AllPoints(*table), {{QStringLiteral("P1"), QStringLiteral("1,1,[ ],NXYHK"), 5000000.25, 6500000.5, 101.125},
                                     {base, QStringLiteral("łąka"), 1, 2, Missing}});
    // A missing file is an error with the library too.
    const QString missing = env.Path(QStringLiteral("/brak.rvb"));
    EXPECT_FALSE(table->ImportFile(missing));
    EXPECT_EQ(table->LastError(), QStringLiteral("Nie znalazłem bazy punktów ") + missing);
    // The two points of the first import are still there after the failed one.
    EXPECT_EQ(table->Count(), 2);
}

// ---------------------------------------------------------------------------------------------
// Exports

namespace {

// The values probe the number format: 5000.1234 needs rounding, -0.0004 rounds to zero and must
// lose its sign, and a height of 0 has to stay distinct from a missing one. The second code holds
// quotes and a semicolon to test quoting.
std::unique_ptr<TGeoTable> SampleTable()
{
    auto table = MemoryTable();
    table->AddPoint(QStringLiteral("1"), QStringLiteral("słup"), 5000.1234, 6000, 100.5);
    table->AddPoint(QStringLiteral("P 2"), QStringLiteral("kod \"A\"; z blankami"), -0.0004, 6001.5, Missing);
    table->AddPoint(QStringLiteral("3"), QString(), 5002, 6002.25, 0);
    return table;
}

} // namespace

TEST(GeoTableExport, FixedLayoutsFollowTheExtension)
{
    QTemporaryDir dir;
    auto table = SampleTable();
    const QString tab = dir.filePath(QStringLiteral("punkty.txt"));
    ASSERT_TRUE(table->ExportFile(tab));
    // The tab layout quotes a field just where it needs it, here the code with quotes inside. A
    // missing height leaves an empty field while a height of 0 is written as 0.000, and an empty
    // code still keeps its tab.
    EXPECT_EQ(ReadBytes(tab), Cp1250(QStringLiteral("1\t5000.123\t6000.000\t100.500\tsłup\r\n"
                                                     "P 2\t0.000\t6001.500\t\t\"kod \"\"A\"\"; z blankami\"\r\n"
                                                     "3\t5002.000\t6002.250\t0.000\t\r\n")));
    // The second name shows that the extension is recognised whatever its case.
    for (const char *name : {"punkty.csv", "punkty.CsV"})
    {
        const QString csv = dir.filePath(QLatin1String(name));
        ASSERT_TRUE(table->ExportFile(csv));
        // Missing values are empty fields; quotes inside a field are doubled.
        EXPECT_EQ(ReadBytes(csv),
                  Cp1250(QStringLiteral("\"1\";\"5000.123\";\"6000.000\";\"100.500\";\"słup\"\r\n"
                                        "\"P 2\";\"0.000\";\"6001.500\";\"\";\"kod \"\"A\"\"; z blankami\"\r\n"
                                        "\"3\";\"5002.000\";\"6002.250\";\"0.000\";\"\"\r\n")))
            << name;
    }
    // The folders in this path do not exist. The export does not create them and reports failure.
    EXPECT_FALSE(table->ExportFile(dir.filePath(QStringLiteral("brak/folder/x.txt"))));
}

TEST(GeoTableExport, ProgressIsReportedAndCanStopTheExport)
{
    QTemporaryDir dir;
    auto table = SampleTable();
    std::vector<std::pair<double, QString>> calls;
    // The call is recorded before the count is tested, so the first leaves aContinue true and the
    // second sets it to false.
    table->ProgressCallbackProc = [&calls](double aPercent, const QString &aText, bool &aContinue) {
        calls.emplace_back(aPercent, aText);
        aContinue = calls.size() < 2;
    };
    const QString path = dir.filePath(QStringLiteral("x.txt"));
    ASSERT_TRUE(table->ExportFile(path));
    ASSERT_EQ(calls.size(), 2u);
    // The second of three records is 2 * 100 / 3 percent, about 66.67.
    EXPECT_DOUBLE_EQ(calls[1].first, 200.0 / 3.0);
    EXPECT_EQ(calls[1].second, QStringLiteral("2"));
    // The record whose report asked to stop is still written, so there are two lines. Stopping in
    // this way counts as success: ExportFile returned true.
    EXPECT_EQ(ReadBytes(path).count("\r\n"), 2);
}

TEST(GeoTableExport, TemplateFieldsAndLines)
{
    QTemporaryDir dir;
    auto table = MemoryTable();
    TGeoPointGNSS p;
    p.name = QStringLiteral("A1");
    p.code = QStringLiteral("k");
    p.x = 5000.12345;
    p.y = 6000.5;
    p.h = Missing;
    p.lat = 52.123456789;
    p.lon = 21.5;
    p.eh = 130.0005;
    p.sourceType = 3;
    p.mdata = QStringLiteral("pomiar 1");
    p.xdata = QStringLiteral("x;y");
    table->AddPointGNSS(p);
    // The same variable is changed for the second record. A1 was added before, so it keeps an
    // empty long name and stays unselected.
    p.name = QStringLiteral("A2");
    p.longName = QStringLiteral("opis");
    p.selected = true;
    table->AddPointGNSS(p);

    struct Case
    {
        // The template separates its tokens by semicolons whatever Separator holds; Separator is
        // what goes between the fields of the output.
        QString Template, Separator;
        bool Header, OnlySelected, Reverse;
        double XMul, YMul;
        int PrecXY, PrecH, PrecBL;
        QString Expected;
    };
    // In the last case OnlySelected leaves A2 alone. The swap puts Y first: 6000.5 * 0.5 =
    // 3000.25, a tie, gives 3000.2 with one decimal. X follows: 5000.12345 * 10 = 50001.2345 gives
    // 50001.2. The height 130.0005 takes PrecH and the angles take PrecBL.
    const Case cases[] = {
        // No description: the name alone, without a leading separator.
        {QStringLiteral("DESC;N"), QStringLiteral(","), false, false, false, 1, 1, 3, 3, 8,
         QStringLiteral("A1\r\nopis,A2\r\n")},
        // Lower-case tokens are no tokens; an empty separator is a blank, and as a run of blanks
        // reads as one separator, an empty field keeps its place as "".
        {QStringLiteral("N;x;H;CODE"), QString(), true, false, false, 1, 1, 3, 3, 8,
         QStringLiteral("N x H CODE\r\nA1 \"\" \"\" k\r\nA2 \"\" \"\" k\r\n")},
        // Swapped and scaled axes, rounded ties to even; a field holding the separator is quoted.
        {QStringLiteral("N;X;Y;EH;LAT;LON;TYPE;DATA;XDATA"), QStringLiteral(";"), false, true, true, 10, 0.5, 1, 2, 4,
         QStringLiteral("A2;3000.2;50001.2;130.00;52.1235;21.5000;3;pomiar 1;\"x;y\"\r\n")},
    };
    for (const Case &c : cases)
    {
        // Each case writes to the same path, so the comparison also shows that an export replaces
        // an older file and does not append to it.
        const QString path = dir.filePath(QStringLiteral("t.txt"));
        ASSERT_TRUE(table->ExportFile4(c.Template, c.Separator, c.Header, path, c.OnlySelected, c.XMul, c.YMul,
                                       c.Reverse, c.PrecXY, c.PrecH, c.PrecBL));
        EXPECT_EQ(ReadBytes(path), Cp1250(c.Expected)) << c.Template.toStdString();
    }

    // Nothing selected: only the header, and the export succeeds.
    table->EditPointList()[1].selected = false;
    const QString path = dir.filePath(QStringLiteral("sel.txt"));
    // No selected point is not the same as no point at all: an export of an empty table fails,
    // while this one succeeds with the header line.
    ASSERT_TRUE(table->ExportFile2(path, true));
    EXPECT_EQ(ReadBytes(path), QByteArray("N\tX\tY\tH\tCODE\tLAT\tLON\tEH\tTYPE\tDATA\tXDATA\r\n"));
}

TEST(GeoTableExport, EveryLayoutReadsBackEveryPoint)
{
    TScratchEnvironment env;
    // Names and codes that hold quotes, every separator the reader knows, surrounding blanks and
    // Polish letters; numeric codes beside missing heights.
    const std::vector<TGeoPoint> points = {
        {QStringLiteral("1"), QStringLiteral("słup"), 5000.123, 6000, 100.5},
        {QStringLiteral("P 2"), QStringLiteral("kod \"A\"; z, blankami"), -12.5, 6001.5, Missing},
        {QStringLiteral("3"), QString(), 5002, 6002.25, 0},
        {QStringLiteral("4"), QStringLiteral("ogrodzenie  betonowe"), 1, 2, Missing},
        {QStringLiteral("x\"y\"z"), QStringLiteral("\""), 1, 2, 3},
        {QStringLiteral("\"cytat\""), QStringLiteral("a \"b\" c"), 4, 5, Missing},
        {QStringLiteral("P;1"), QStringLiteral("a;b,c"), 6, 7, 8},
        {QStringLiteral("P,2"), QStringLiteral("tab\tw kodzie"), 9, 10, 11},
        {QStringLiteral(" spacja"), QStringLiteral("na końcu "), 12, 13, 14},
        {QStringLiteral("Żółć"), QStringLiteral("łąka ĄĘŚŹŻ"), 5003.001, 6003.999, Missing},
        {QStringLiteral("12"), QStringLiteral("7"), 15, 16, Missing},
        {QStringLiteral("\"\""), QStringLiteral("\"\"\""), 17, 18, -0.5},
    };
    // No value above has more than three decimals, the precision of the exports, so the points
    // must come back exactly and not merely close.
    auto table = MemoryTable();
    for (const TGeoPoint &p : points)
        ASSERT_TRUE(table->AddPoint(p.name, p.code, p.X, p.Y, p.H));

    using TExport = std::function<bool(TGeoTable &, const QString &)>;
    // The inner lambda holds a copy of the pointer, not of the text. That works because the
    // separators passed in are string literals, which last as long as the program.
    const auto templated = [](const char *aSeparator) {
        return TExport([aSeparator](TGeoTable &aTable, const QString &aPath) {
            return aTable.ExportFile3(QStringLiteral("N;X;Y;H;CODE"), QLatin1String(aSeparator), false, aPath, false);
        });
    };
    struct Case
    {
        const char *Name;
        const char *File;
        TExport Export;
    };
    const Case cases[] = {
        {"tab layout", "rt.txt", [](TGeoTable &t, const QString &p) { return t.ExportFile(p); }},
        {"quoted layout", "rt.csv", [](TGeoTable &t, const QString &p) { return t.ExportFile(p); }},
        {"default template", "rt2.txt", [](TGeoTable &t, const QString &p) { return t.ExportFile2(p, false); }},
        {"template, blank", "rt3.txt", templated("")},
        {"template, semicolon", "rt4.txt", templated(";")},
        {"template, comma", "rt5.txt", templated(",")},
        {"template, tab", "rt6.txt", templated("\t")},
    };
    for (const Case &c : cases)
    {
        // ExpectPoints reports a line inside the helper, the same for all cases; the trace adds
        // which layout failed.
        SCOPED_TRACE(c.Name);
        const QString path = env.Path(QStringLiteral("/") + QLatin1String(c.File));
        ASSERT_TRUE(c.Export(*table, path));
        auto back = MemoryTable();
        ASSERT_TRUE(back->ImportFile(path)) << back->LastError().toStdString();
        EXPECT_EQ(back->SkippedLines(), (QLatin1String(c.File) == QLatin1String("rt2.txt") ? std::vector<int>{1}
                                                                                            : std::vector<int>{}));
        ExpectPoints(AllPoints(*back), points);
    }
}

TEST(GeoTableFiles, QuotesGroupOnlyAtTheStartOfAField)
{
    struct Case
    {
        const char *Line;
        // When this is false the line must be refused, and Expected is not looked at.
        bool Point;
        TGeoPoint Expected;
    };
    // In P1 1 2 "" 7 the quoted empty field holds the place of the height, so 7 becomes the code
    // and the height is missing. The last line is a single field, since its separators are inside
    // quotes, and one field cannot make a point.
    const Case cases[] = {
        // A quote inside a field is an ordinary character.
        {"x\"y\"z 1 2 3", true, {QStringLiteral("x\"y\"z"), QString(), 1, 2, 3}},
        {"x\"y\"z\t1\t2\t3\tk\"d", true, {QStringLiteral("x\"y\"z"), QStringLiteral("k\"d"), 1, 2, 3}},
        {"a\"b;1;2;;c\"", true, {QStringLiteral("a\"b"), QStringLiteral("c\""), 1, 2, Missing}},
        // At the start it groups, "" stands for a quote and the text keeps its blanks.
        {"\" a;b\t\"\"c\"\" \";1;2;3;\"\"", true, {QStringLiteral(" a;b\t\"c\" "), QString(), 1, 2, 3}},
        {"\"P 1\" 1 2 3 \"kod  z \"\"A\"\"\"", true, {QStringLiteral("P 1"), QStringLiteral("kod  z \"A\""), 1, 2, 3}},
        {"P1 1 2 \"\" 7", true, {QStringLiteral("P1"), QStringLiteral("7"), 1, 2, Missing}},
        // A quoted separator splits nothing.
        {"\"1\t2\t3\" 4 5", true, {QStringLiteral("1\t2\t3"), QString(), 4, 5, Missing}},
        {"\"1;2;3\"", false, {}},
    };
    for (const Case &c : cases)
    {
        TPointTextLine point;
        const bool read = TGeoTableTextReader::ParseLine(QString::fromUtf8(c.Line), point);
        EXPECT_EQ(read, c.Point) << c.Line;
        // The values are compared just when a point was both read and expected; a disagreement has
        // already been reported by the check above.
        if (read && c.Point)
        {
            EXPECT_TRUE((TGeoPoint{point.Name, point.Code, point.X, point.Y, point.H}).Equals(c.Expected))
                << c.Line << " -> [" << point.Name.toStdString() << "] [" << point.Code.toStdString() << "] "
                << point.X << " " << point.Y << " " << point.H;
        }
    }
}

TEST(GeoTableEnumerator, PassesYieldTheReadablePoints)
{
    auto table = SampleTable();
    // A pass starts before the first point, so MoveNext has to succeed before GetCurrent is
    // called.
    auto pass = table->GetEnumerator();
    std::vector<TCadPoint3D> points;
    while (pass->MoveNext())
        points.push_back(pass->GetCurrent());
    ASSERT_EQ(points.size(), 3u);
    // The stored value comes back unrounded: the three decimals belong to the exports, not to the
    // table.
    EXPECT_EQ(points[1].X, -0.0004);
    EXPECT_EQ(points[1].Y, 6001.5);
    // A point without a height is passed on with the missing value as Z, so code that uses Z has
    // to test for it.
    EXPECT_EQ(points[1].Z, Missing);
    // A finished pass stays finished and does not start over.
    EXPECT_FALSE(pass->MoveNext());
}
