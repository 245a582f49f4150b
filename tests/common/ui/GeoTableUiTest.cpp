// Point tables on the editable grid and on the clipboard.
#include "GeoTableRvxGrid.h"

#include "../ScratchEnvironment.h"
#include "Clipboard.h"
#include "RvxUtils.h"
#include "UiTestSupport.h"
#include "EditableGrid.h"

#include <QDir>

TEST(GeoTableRvxGrid, PointsAreTheGridRows)
{
    TRvxGrid grid;
    grid.SetColCount(5);
    grid.SetRowCount(3);
    // The titles tell the table which column holds what, and the f3 codes decide how numbers are
    // written back: 1.23456 ends up as "1.235" in an X cell.
    grid.SetNaglowek({"t    Numer", "f3  cX", "f3  cY", "f3  cZ", "t   lKod"});
    // One value has a decimal comma and the other a dot, and both must be read as numbers:
    // "5000,5" gives 5000.5 and "6000.25" gives 6000.25.
    grid.SetRows(1, {"1", "5000,5", "6000.25", "", "słup"});
    TRvxGridGeoTable table;
    table.SetGeoTableType(gttRvxGrid);
    table.SetRvxGrid(&grid);
    table.SetActive(true);
    EXPECT_EQ(table.RvxGrid(), &grid);
    // Row 0 is the header, so three grid rows make two points and point indexes equal grid row
    // numbers.
    EXPECT_EQ(table.Count(), 2);

    // An empty height cell is a missing height, not 0.
    QString nr, code;
    double x, y, h;
    ASSERT_TRUE(table.GetNrCXYHbyIndex(1, nr, code, x, y, h));
    EXPECT_EQ(nr, "1");
    EXPECT_EQ(code, QString::fromUtf8("słup"));
    EXPECT_EQ(x, 5000.5);
    EXPECT_EQ(y, 6000.25);
    EXPECT_EQ(h, GeoMissingValue);
    // The trailing empty row counts, and reads as a point without anything.
    ASSERT_TRUE(table.GetNrCXYHbyIndex(2, nr, code, x, y, h));
    EXPECT_TRUE(nr.isEmpty());
    EXPECT_EQ(x, GeoMissingValue);

    // A new number fills the first empty row; then the full grid grows.
    ASSERT_TRUE(table.AddPoint("2", "kod", 1.23456, 2, 3));
    EXPECT_EQ(grid.Rows(2), (QStringList{"2", "1.235", "2.000", "3.000", "kod"}));
    // With these flags the 0 passed as height is not stored: its cell stays empty and later reads
    // as missing. Row 2 is taken by now, so the grid grows from 3 to 4 rows.
    ASSERT_TRUE(table.AddPoint("3", "", 1, 2, 0, true, true, false));
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cells(3, 3), "");
    // A number that has a row overwrites it.
    ASSERT_TRUE(table.AddPoint("1", "nowy", 7, 8, 9));
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(table.ActiveRow(), 1);
    EXPECT_EQ(grid.Cells(4, 1), "nowy");

    QString name = "";
    double fx, fy, fh;
    // Within the radius of 10 around (1, 2) lie "2", about 0.235 away, "1", about 8.49 away, and
    // "3", which has no height cell value. Passing true leaves "3" out, so "2" wins.
    ASSERT_TRUE(FindNearestGeoPoint(table, true, name, 1, 2, 10, fx, fy, fh));
    EXPECT_EQ(name, "2"); // "3" lies as near but has no height

    QTemporaryDir dir;
    const QString path = dir.filePath("grid.txt");
    ASSERT_TRUE(table.ExportFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is opened without text mode, so the CRLF endings are compared as written. Missing
    // heights and codes leave empty fields, and the tabs stay.
    EXPECT_EQ(file.readAll(), QByteArray("1\t7.000\t8.000\t9.000\tnowy\r\n2\t1.235\t2.000\t3.000\tkod\r\n"
                                         "3\t1.000\t2.000\t\t\r\n"));
}

TEST(GeoTableRvxGrid, AGridThatIsGoneHoldsNoPoints)
{
    TRvxGridGeoTable table;
    table.SetGeoTableType(gttRvxGrid);
    table.SetActive(true);
    {
        // The inner scope destroys the grid while the table that points to it is still alive.
        TRvxGrid grid;
        grid.SetNaglowek({"t    Nr", "t    X", "t    Y"});
        table.SetRvxGrid(&grid);
        // This header has no height or code column, yet the point is accepted.
        ASSERT_TRUE(table.AddPoint("1", "", 1, 2, 3));
        EXPECT_EQ(table.Count(), grid.RowCount() - 1);
        EXPECT_EQ(grid.Cells(0, 1), "1");
    }
    EXPECT_EQ(table.RvxGrid(), nullptr);
    // Having no grid gives -1, which callers can tell from an empty table's 0.
    EXPECT_EQ(table.Count(), -1);
    EXPECT_FALSE(table.AddPoint("2", "", 1, 2, 3));
}

TEST(GeoTableClipboard, ImportsTheClipboardText)
{
    TScratchEnvironment env;
    auto table = std::make_unique<TGeoTable>();
    table->SetGeoTableType(gttMemory);
    table->SetActive(true);

    ASSERT_TRUE(PlatformSetClipboardText(QString()));
    EXPECT_FALSE(table->ImportFromClipboard());
    EXPECT_EQ(table->LastError(), QString::fromUtf8("Schowek nie zawiera tekstu"));

    // As copied from a spreadsheet: TAB-separated, decimal commas, an empty height.
    ASSERT_TRUE(PlatformSetClipboardText(QString::fromUtf8("Nr\tX\tY\tH\tKod\n1\t5000,5\t6000,25\t101,5\tłąka\n"
                                                           "2\t5001\t6001\t\tkod z blankami\n")));
    EXPECT_EQ(PlatformClipboardText().left(2), "Nr");
    ASSERT_TRUE(table->ImportFromClipboard()) << table->LastError().toStdString();
    ASSERT_EQ(table->Count(), 2);
    EXPECT_EQ(table->PointList()[0].code, QString::fromUtf8("łąka"));
    EXPECT_EQ(table->PointList()[0].x, 5000.5);
    EXPECT_EQ(table->PointList()[1].h, GeoMissingValue);
    EXPECT_EQ(table->PointList()[1].code, "kod z blankami");
    EXPECT_EQ(table->SkippedLines(), std::vector<int>{1});
    // The temporary files are gone.
    EXPECT_TRUE(QDir(GetTempDir()).entryList(QDir::Files).isEmpty()) << QDir(GetTempDir()).entryList(QDir::Files).join(' ').toStdString();

    ASSERT_TRUE(PlatformSetClipboardText("nic tu nie ma"));
    EXPECT_FALSE(table->ImportFromClipboard());
    EXPECT_FALSE(table->LastError().isEmpty());
    // A failed import leaves the two points read before in place.
    EXPECT_EQ(table->Count(), 2);
}
