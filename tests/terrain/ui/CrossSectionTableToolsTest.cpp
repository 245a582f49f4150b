// The section table's tools: typed cells evaluated by column kind, filling, the clipboard, marks,
// simplification checked against the tolerance, reversing, elevation translation, completing
// descriptions, and the tools over chosen files with their failures listed.
#include "CrossSectionFrm.h"
#include "CrossSectionMultiple.h"
#include "CrossSectionTableTools.h"

#include "CadLinkTestSupport.h"

#include "AnsiCodePage.h"

#include "GeoTable.h"
#include "GeoTableCollection.h"
#include "IniFiles.h"
#include "ReportNumbers.h"
#include "RvxGeometry.h"
#include "common/StdDialogs.h"
#include "common/ui/SimpleGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// A grid with the given titles (column 0 included) and rows.
std::unique_ptr<TCGrid> ToolsTestGrid(const QStringList &aTitles, const QList<QStringList> &aRows)
{
    // Row 0 of the grid holds the titles, so two data rows need a row count of 3 and data row r
    // lands in grid row r + 1. SetCells takes the column first, then the row. A row list shorter
    // than the titles leaves its remaining cells unset.
    auto grid = std::make_unique<TCGrid>();
    grid->SetColCount(int(aTitles.size()));
    grid->SetRowCount(int(aRows.size()) + 1);
    for (int c = 0; c < aTitles.size(); ++c)
        grid->SetCells(c, 0, aTitles[c]);
    for (int r = 0; r < aRows.size(); ++r)
        for (int c = 0; c < aRows[r].size(); ++c)
            grid->SetCells(c, r + 1, aRows[r][c]);
    return grid;
}

// Reads one column from row 1 down. The title in row 0 is left out, so index 0 of the result is
// the first data row.
QStringList ToolsTestColumn(const TCGrid &aGrid, int aCol)
{
    QStringList out;
    for (int r = 1; r < aGrid.RowCount(); ++r)
        out << aGrid.Cells(aCol, r);
    return out;
}

// Decimals as the program sets them when its main window is first shown.
class TToolsTestDecimals
{
public:
    // DistanceDecimals is a global, so the old value is taken in the initializer list before the
    // body overwrites it, and the destructor puts it back. An object of this type must live as
    // long as the calls whose formatting it governs.
    TToolsTestDecimals() : FDistance(DistanceDecimals) { DistanceDecimals = 2; }
    ~TToolsTestDecimals() { DistanceDecimals = FDistance; }

private:
    // The value of DistanceDecimals found at construction.
    int FDistance;
};

} // namespace

// Runs single texts through EvaluateCellText without a grid. The kind string holds a letter and a
// digit for each column, starting at column 1: column 5 is the fifth pair, "d5", a distance, and
// column 6 is "t8", a text.
TEST(CrossSectionTableTools, TypedCellsAreEvaluatedByColumnKind)
{
    TToolsTestDecimals decimals;
    TGeoTableEntry entry;
    // The arguments are the number, the code, x, y and the height. The three decimals of 101.234
    // show that "=hP1" is formatted to two: 101.23.
    entry.Table->AddPoint(QStringLiteral("P1"), QStringLiteral("K7"), 5500100.5, 7400200.25, 101.234);
    TAbstractGeoTable *table = entry.Table.get();
    // Columns 1 .. 7: number, x, y, height, distance, text, plain number.
    const QString sgi = QStringLiteral("n1x1y1z1d5t8k9");
    struct Case
    {
        // Grid column counted from 1. The kind string covers seven columns, so the case with
        // column 9 lies past its end and must return the text as typed.
        int Col;
        const char *Typed;
        // Where a text cannot be evaluated, this equals Typed character for character, so a wrong
        // entry stays visible and can be corrected. The row "=1/8" also fixes the rounding: 0.125
        // is exact in binary, and the tie must go up to 0.13, not to the even digit 0.12.
        const char *Expected;
    } cases[] = {
        {5, "1.5", "1.50"},           // distance
        {2, "1.5", "1.50"},           // coordinate
        {4, "1,5", "1.50"},           // height, decimal comma
        {4, "=12,5+0,25", "12.75"},   // arithmetic with commas
        {4, "=(2+3)*2", "10.00"},
        {4, "=hP1", "101.23"},        // a point's height
        {4, "=HP9", "=HP9"},          // an unknown point keeps the typed text
        {4, "=2*(", "=2*("},          // a wrong expression too
        {4, "=1/0", "=1/0"},          // no finite value
        {4, "#P1", "#P1"},            // a point reference stays
        {4, "$=", "$="},
        {4, "&5", "&5"},
        {4, "", ""},
        {5, "=1/8", "0.13"},          // the value itself formatted as a distance
        {7, "=1/3", "0.3333"},        // a plain number keeps its 4 decimals
        {6, "12.345", "12.345"},      // text stays
        {6, "=2+2", "4.00"},          // an evaluated text cell reads as a height
        {9, "1.5", "1.5"},            // no kind for the column
        {2, "1e400", "1e400"},        // too large for any number: stays as typed
        {4, "-1e999", "-1e999"},
        {4, "=1e400", "=1e400"},
    };
    // A failing row prints its column and typed text, since the line number is the same for the
    // whole table.
    for (const Case &c : cases)
        EXPECT_EQ(EvaluateCellText(table, sgi, c.Col, QString::fromUtf8(c.Typed)), QString::fromUtf8(c.Expected))
            << c.Col << " " << c.Typed;
}

// The digit after each kind letter groups columns into points: evaluating a number cell fills the
// x, y, z and c columns that share its digit and leaves the other group alone.
TEST(CrossSectionTableTools, PointNumberFillsTheColumnsOfItsSuffix)
{
    TGeoTableEntry entry;
    // The second point is added with height 0 and its last flag false. That 0 must not reach the
    // grid as an elevation, which is why the row starts with 9.99 in z5.
    entry.Table->AddPoint(QStringLiteral("12"), QStringLiteral("K7"), 5500100.5, 7400200.25, 101.234);
    entry.Table->AddPoint(QStringLiteral("13"), QString(), 5500101, 7400201, 0, true, true, false);
    // The model grid's kinds: a start point and an end point per row.
    auto grid = ToolsTestGrid({" ", "nr1", "x1", "y1", "z1", "c1", "nr5", "x5", "y5", "z5"},
                              {{"", "12", "", "", "", "", "13", "", "", "9.99"}, {"", "99"}});
    // Column 1 is "n1" and column 6 is "n5", so the two EvaluateCell calls on row 1 address the
    // start and the end point. The arguments after the grid are column, then row.
    grid->SGI = QStringLiteral("n1x1y1z1c1n5x5y5z5");
    EvaluateCell(entry.Table.get(), *grid, 1, 1);
    // mid(1, 5) takes columns 1 to 5, the whole group with digit 1. The coordinates and the height
    // come out with two decimals, and the code K7 goes to c1.
    EXPECT_EQ(grid->Rows(1).mid(1, 5), (QStringList{"12", "5500100.50", "7400200.25", "101.23", "K7"}));
    EXPECT_EQ(grid->Cells(7, 1), QString()); // the end point's columns are not the start's
    EvaluateCell(entry.Table.get(), *grid, 6, 1);
    // A point without height leaves the elevation as it was.
    EXPECT_EQ(grid->Rows(1).mid(6, 4), (QStringList{"13", "5500101.00", "7400201.00", "9.99"}));
    // An unknown number fills nothing.
    EvaluateCell(entry.Table.get(), *grid, 1, 2);
    // This row was created with two cells, so columns 2 to 4 were not set before the evaluation
    // and must still read as empty after it.
    EXPECT_EQ(grid->Rows(2).mid(1, 4), (QStringList{"99", "", "", ""}));
}

// The steps build on one another: the filled column is cut, the cut block is pasted one column to
// the right, and the last paste goes into the grid that results.
TEST(CrossSectionTableTools, FillCopyCutAndPaste)
{
    auto grid = ToolsTestGrid({" ", "a", "b", "c"}, {{"", "12", "x", "1"}, {"", "", "", "2"}, {"", "7", "y", "3"}});
    // The "*" in the pattern stands for the old text of each cell. "12" becomes "12-A", and the
    // empty cell becomes "-A", so empty cells are filled too.
    FillGridColumn(*grid, 1, QStringLiteral("*-A"));
    EXPECT_EQ(ToolsTestColumn(*grid, 1), (QStringList{"12-A", "-A", "7-A"}));

    // A block with an empty cell goes out and back cell for cell.
    grid->setCurrentCell(1, 1);
    // Qt's calls take the row first: the range is top, left, bottom, right, and setCurrentCell is
    // row, column. Cells and SetCells of the grid take the column first, so the two orders must
    // not be mixed up here.
    grid->setRangeSelected(QTableWidgetSelectionRange(1, 1, 2, 2), true);
    // The flag true makes this a cut: the text is returned and the selected cells are emptied.
    // With false, as at the end of this test, it is a plain copy.
    const QString block = CopyGridSelection(*grid, true);
    // Cells are separated by a tab and rows by CR LF, with no line end after the last row. The tab
    // after the second "-A" stands for the empty cell and keeps the block two columns wide.
    EXPECT_EQ(block, QStringLiteral("12-A\tx\r\n-A\t"));
    EXPECT_EQ(ToolsTestColumn(*grid, 1), (QStringList{"", "", "7-A"}));
    grid->clearSelection();
    grid->setCurrentCell(1, 2);
    // The block goes in with its top left cell at row 1, column 2. Its empty field is written as
    // well: column 3 of row 2 held "2" and is blank afterwards, as the second check shows.
    PasteIntoGrid(*grid, block);
    EXPECT_EQ(grid->Rows(1).mid(1), (QStringList{"", "12-A", "x"}));
    EXPECT_EQ(grid->Rows(2).mid(1), (QStringList{"", "-A", ""}));

    // Two lines pasted at the last row add one row; fields beyond the last column are dropped,
    // "|" separates, blanks belong to the field.
    grid->setCurrentCell(grid->RowCount() - 1, 2);
    // The paste starts in row 3, column 2. "p q" and "1" fill columns 2 and 3, and "9" has no
    // column left. The second line needs row 4, which is added. The line end after "2" must not
    // count as a third line.
    PasteIntoGrid(*grid, QStringLiteral("p q\t1\t9\r\nr|2\r\n"));
    // The title row plus four data rows. This is an ASSERT because the checks below read row 4,
    // which exists only if the paste added it.
    ASSERT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->Rows(3).mid(1), (QStringList{"7-A", "p q", "1"}));
    EXPECT_EQ(grid->Rows(4).mid(1), (QStringList{"", "r", "2"}));

    // No copy without a selection of data cells.
    grid->setCurrentCell(0, 0);
    // setCurrentCell can itself select the cell, so the selection is cleared after it. The current
    // cell in the title row must not be copied in place of a selection.
    grid->clearSelection();
    EXPECT_EQ(CopyGridSelection(*grid, false), QString());
}

// A row is marked by ">" in column 0. The three modes of MarkGridRows used here are 2 to invert, 0
// to clear and 1 to mark every data row.
TEST(CrossSectionTableTools, MarksAndDeletingMarkedRows)
{
    auto grid = ToolsTestGrid({" ", "a"}, {{"", "1"}, {">", ""}, {"", "3"}, {"", ""}});
    MarkGridRows(*grid, 2);
    EXPECT_EQ(ToolsTestColumn(*grid, 0), (QStringList{">", "", ">", ">"}));
    // Clears the marks left by the inversion, so that the marks checked next come from
    // MarkRowsWithEmptyCells alone. It marks rows 2 and 4, whose cell in column 1 is empty.
    MarkGridRows(*grid, 0);
    MarkRowsWithEmptyCells(*grid, 1);
    EXPECT_EQ(ToolsTestColumn(*grid, 0), (QStringList{"", ">", "", ">"}));
    // The return value is the number of rows deleted. The rows "1" and "3" move together and keep
    // their order.
    EXPECT_EQ(DeleteMarkedRows(*grid), 2);
    EXPECT_EQ(ToolsTestColumn(*grid, 1), (QStringList{"1", "3"}));
    // The last data row is never deleted.
    MarkGridRows(*grid, 1);
    // Both remaining rows are marked, yet one is deleted and one stays, so the grid keeps its
    // title row and one data row.
    EXPECT_EQ(DeleteMarkedRows(*grid), 1);
    EXPECT_EQ(grid->RowCount(), 2);
}

namespace
{

// One row of a test profile. The vector index i of such a row corresponds to grid row i + 1.
struct TToolsTestProfileRow
{
    double D;
    double H;
    QString Other; ///< something in another column
    // In the grid a gap row has "$=" in its value cell instead of H, which splits the profile into
    // pieces that are simplified separately.
    bool Gap = false;
};

// Checks a simplified profile against its definition: rows are kept or dropped (">"); every
// piece between gaps keeps its ends and the rows carrying anything else, and every dropped row
// lies within the tolerance of the straight line through the kept rows around it.
void ToolsTestCheckSimplified(const std::vector<TToolsTestProfileRow> &aRows, const TCGrid &aGrid, double aTolerance,
                              int &aDropped)
{
    // The number of rows found marked is returned through this parameter, so the caller can
    // compare it with the count SimplifyProfile reports.
    aDropped = 0;
    // Indices of the rows collected since the last gap. They index aRows, so each lookup in the
    // grid adds 1 for the title row.
    std::vector<int> piece;
    // Checks the collected piece and then empties it, so the next piece starts clean. It captures
    // by reference because it changes both piece and aDropped.
    auto checkPiece = [&] {
        // Two gap rows in a row, or a gap at either end of the profile, leave nothing collected.
        // front() and back() are undefined on an empty vector, so this test must come first.
        if (piece.empty())
            return;
        EXPECT_TRUE(aGrid.Cells(0, piece.front() + 1).isEmpty()) << "first row of a piece dropped: " << piece.front();
        EXPECT_TRUE(aGrid.Cells(0, piece.back() + 1).isEmpty()) << "last row of a piece dropped: " << piece.back();
        // The last kept row seen so far, which is the start of the line that dropped rows are
        // measured against. The loop begins at the second row because the first serves as the
        // starting point.
        int kept = piece.front();
        for (std::size_t k = 1; k < piece.size(); ++k) {
            const int i = piece[k];
            if (aGrid.Cells(0, i + 1).isEmpty()) {
                // Every dropped row between the kept rows is near their line.
                for (std::size_t m = 0; m < piece.size(); ++m) {
                    // The whole piece is scanned again for each kept row and the condition below
                    // picks the indices strictly between the two kept ones. This is quadratic,
                    // which is no trouble with a few hundred rows.
                    const int j = piece[m];
                    if (j <= kept || j >= i)
                        continue;
                    double station = 0, offset = 0;
                    LineStationOffset(aRows[kept].D, aRows[kept].H, aRows[i].D, aRows[i].H, aRows[j].D, aRows[j].H,
                                      station, offset);
                    // The offset is compared without its sign, so rows on either side of the line
                    // count alike. The slack of 1e-6 covers floating-point error, which matters at
                    // tolerance 0, where the offset would otherwise have to be exactly zero.
                    EXPECT_LE(std::abs(offset), aTolerance + 1e-6) << "row " << j << " between " << kept << " and " << i;
                }
                // The row just reached starts the next stretch, so neighbouring stretches share
                // their kept row.
                kept = i;
            } else {
                EXPECT_EQ(aGrid.Cells(0, i + 1), QStringLiteral(">"));
                EXPECT_TRUE(aRows[i].Other.isEmpty()) << "a row carrying a text was dropped: " << i;
                ++aDropped;
            }
        }
        piece.clear();
    };
    for (int i = 0; i < int(aRows.size()); ++i) {
        if (aRows[i].Gap) {
            // The gap ends the piece before it, which has to be checked before any later row is
            // collected. The gap row itself joins no piece and must stay unmarked.
            checkPiece();
            EXPECT_TRUE(aGrid.Cells(0, i + 1).isEmpty());
            continue;
        }
        piece.push_back(i);
    }
    // The last piece has no gap after it to trigger the check.
    checkPiece();
}

std::unique_ptr<TCGrid> ToolsTestProfileGrid(const std::vector<TToolsTestProfileRow> &aRows)
{
    // The last column holds "1" in every row, as a point number would. The tests pass {4} to
    // SimplifyProfile so that this column is ignored; otherwise each row would carry something
    // besides its value and could not be dropped.
    QList<QStringList> rows;
    for (const auto &r : aRows)
        rows << QStringList{"", QString::number(r.D, 'f', 3), r.Gap ? QStringLiteral("$=") : QString::number(r.H, 'f', 3),
                            r.Other, "1"};
    // Columns: mark, distance, value, description, number (ignored).
    return ToolsTestGrid({" ", "d", "h", "opis", "nr"}, rows);
}

} // namespace

TEST(CrossSectionTableTools, SimplifiedProfileStaysWithinTheTolerance)
{
    // A straight profile with tolerance 0 keeps its ends and the row carrying a text; a gap splits
    // it into two pieces that keep their ends.
    {
        // Twelve collinear points with a text at index 4 and a gap at index 8. The pieces are 0 to
        // 7 and 9 to 11, so 0, 4, 7, 9 and 11 must stay besides the gap, and 1, 2, 3, 5, 6 and 10
        // go: six rows.
        std::vector<TToolsTestProfileRow> rows;
        for (int i = 0; i < 12; ++i)
            rows.push_back({i * 2.0, 100 + i * 0.5, i == 4 ? QStringLiteral("brzeg") : QString(), i == 8});
        auto grid = ToolsTestProfileGrid(rows);
        const int dropped = SimplifyProfile(*grid, 1, 2, {4}, 0.0);
        int checked = 0;
        ToolsTestCheckSimplified(rows, *grid, 0.0, checked);
        EXPECT_EQ(dropped, checked);
        EXPECT_EQ(ToolsTestColumn(*grid, 0),
                  (QStringList{"", ">", ">", ">", "", ">", ">", "", "", "", ">", ""}));
    }
    // A wavy profile under several tolerances, with vertical walls (equal distances).
    std::vector<TToolsTestProfileRow> rows;
    // A fixed seed gives the same profile on each run, so a failure can be repeated. The
    // multiplication relies on unsigned arithmetic, which wraps around by definition.
    unsigned seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Takes 16 bits from the middle of the seed and scales them to the range 0 to 1, both ends
        // included.
        return double((seed >> 8) & 0xFFFF) / 65535.0;
    };
    double d = 0;
    for (int i = 0; i < 400; ++i) {
        // Every 37th row, starting at index 5, repeats the distance before it and so makes a
        // vertical wall. The other rows advance by 0.2 to 1.2. Distances therefore never decrease
        // but may be equal.
        d += (i % 37 == 5) ? 0.0 : 0.2 + rnd();
        rows.push_back({d, 100 + 2 * std::sin(d / 7) + 0.3 * rnd(), i % 53 == 7 ? QStringLiteral("x") : QString(),
                        i == 200 || i == 201});
    }
    // Below any possible count, so the first tolerance passes the comparison even if nothing is
    // dropped.
    int previous = -1;
    // The tolerances must be listed in rising order, because each count is compared with the one
    // before it.
    for (double tol : {0.0, 0.05, 0.2, 1.0, 5.0}) {
        // A fresh grid for each tolerance, since the marks of the previous pass stand in column 0
        // and would be counted again.
        auto grid = ToolsTestProfileGrid(rows);
        const int dropped = SimplifyProfile(*grid, 1, 2, {4}, tol);
        int checked = 0;
        ToolsTestCheckSimplified(rows, *grid, tol, checked);
        EXPECT_EQ(dropped, checked);
        EXPECT_GE(dropped, previous) << "a larger tolerance drops fewer rows: " << tol;
        previous = dropped;
    }
    // Checks the largest tolerance, 5.0. The heights vary by about 4.3 at most, so it leaves
    // little reason to keep a row. The rows that must stay are four piece ends, eight rows with a
    // text and two gaps, 14 of 400, so up to 386 could be dropped.
    EXPECT_GT(previous, 300);
}

TEST(CrossSectionTableTools, ReversingMovesDistancesRowsAndSegmentDescriptions)
{
    // Columns: mark, distance, segment description, value; a row without distance ends the run.
    auto grid = ToolsTestGrid({" ", "d", "użytki", "h"},
                              {{">", "0", "A", "1"}, {"", "4", "B", "2"}, {"", "10", "", "3"}, {"", "", "C", "4"}});
    // The arguments are the distance column and the segment description column; the result counts
    // the rows reversed. Distances are measured from the other end: with a length of 10, the row
    // at 4 moves to 6.
    EXPECT_EQ(ReverseSectionRows(*grid, 1, 2), 3);
    EXPECT_EQ(ToolsTestColumn(*grid, 1), (QStringList{"0.00", "6.00", "10.00", ""}));
    // A segment description belongs to the stretch from its row to the next. A covers 0 to 4 and B
    // covers 4 to 10; reversed, B covers 0 to 6 and A covers 6 to 10. So the descriptions shift by
    // one row against the other columns, and the last row of the run has none.
    EXPECT_EQ(ToolsTestColumn(*grid, 2), (QStringList{"B", "A", "", "C"}));
    EXPECT_EQ(ToolsTestColumn(*grid, 3), (QStringList{"3", "2", "1", "4"}));
    // The mark travels with its row from the first place to the third. The row without a distance
    // keeps its place and contents in every column.
    EXPECT_EQ(ToolsTestColumn(*grid, 0), (QStringList{"", "", ">", ""}));
}

TEST(CrossSectionTableTools, TranslationShiftsElevationsOnly)
{
    // Passed as the lower or the upper bound, this value means that there is no bound on that
    // side.
    const double none = 1e99;
    struct Case
    {
        const char *Cell;
        // The bounds apply to the height before the shift. With a minimum of 100, the height 99.80
        // stays, although 100.80 would satisfy the bound.
        double Min, Max;
        const char *Expected;
    } special[] = {
        {"$zw=99.80", 100, none, "$zw=99.80"},
        {"$zw=100.20", 100, none, "$zw=101.20"},
        {"$zw=100.20", none, 100.1, "$zw=100.20"},
        {"$wl=100,20$vtx", none, none, "$wl=101,20$vtx"},
        {"$skala_poz=500$pp=95.5", none, none, "$skala_poz=500$pp=96.5"},
        {"$palik=101.00$linia=L12", none, none, "$palik=102.00$linia=L12"},
        {"$palik", none, none, "$palik"},
        {"$przewod=98.40 śr.300", none, none, "$przewod=99.40 śr.300"},
        {"$h_scale=100", none, none, "$h_scale=100"},
    };
    // Each cell is shifted by 1. The decimal separator is kept ("100,20" becomes "101,20"), and
    // numbers that are not elevations stay, such as the scale in "$skala_poz=500" and the 300
    // after "śr.".
    for (const Case &c : special)
        EXPECT_EQ(TranslateSpecialCell(QString::fromUtf8(c.Cell), 1, c.Min, c.Max), QString::fromUtf8(c.Expected))
            << c.Cell;
    // In a description a number counts as an elevation when it follows "@". Without that sign both
    // 300 and 12 stay; with it 98.40 becomes 99.40 and the 300 later in the same text is still
    // left alone.
    EXPECT_EQ(TranslateDescriptionCell(QStringLiteral("rura śr.300 p-12"), 1, none, none),
              QStringLiteral("rura śr.300 p-12"));
    EXPECT_EQ(TranslateDescriptionCell(QStringLiteral("@ 98.40 rura śr.300"), 1, none, none),
              QStringLiteral("@ 99.40 rura śr.300"));
}

TEST(CrossSectionTableTools, RenamedFileNamesStayPlainNames)
{
    // The "*" in the template is replaced by the old name.
    EXPECT_EQ(RenamedSectionFileName(QStringLiteral("RZEKA_*_0+150"), QStringLiteral("003")),
              QStringLiteral("RZEKA_003_0+150"));
    // An empty result means refused. The list covers path separators of both styles, a drive
    // colon, an empty or blank name and the two directory names, so a template cannot lead out of
    // the project folder.
    for (const char *bad : {"../*", "a/*", "a\\*", "c:*", "", " ", ".", ".."})
        EXPECT_EQ(RenamedSectionFileName(QString::fromUtf8(bad), QStringLiteral("x")), QString()) << bad;
}

namespace
{

// Answers the window's own save question with No and every other question with Answer.
class TToolsTestClient : public cadlinktest::TRecordingClientApplication
{
public:
    // The save question returns before the base class is called, so it does not get among the
    // messages that the tests inspect. It is recognised by a part of its Polish text, so rewording
    // that question in the program requires a change here as well.
    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) override
    {
        if (Msg.contains(QStringLiteral("zapisać zmiany")))
            return mrNo;
        return TRecordingClientApplication::MessageDlg(Msg, DlgType, Buttons, HelpCtx);
    }
};

// Runs the form's commands on section files in a temporary folder. The file chooser and the input
// box are replaced by functions that read Chosen and Answers, so a test sets these fields,
// triggers a menu item and then reads the files back.
class CrossSectionTableToolsRun : public ::testing::Test
{
protected:
    // The client application is installed before the form is created, so it is already in place
    // when the constructor runs.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetCadClientApplication(Client);
        Frm = new TCrossSectionFrm(nullptr, false);
        // TearDown deletes the form itself. If closing it also deleted it, Frm would dangle and be
        // deleted twice.
        Frm->setAttribute(Qt::WA_DeleteOnClose, false);
        // The slash at the end is needed because file paths are built by appending the name
        // directly to ProjDir.
        Frm->ProjDir = Dir.path() + QStringLiteral("/");
        // An empty Chosen selects every file offered, which is why tests with a single section
        // need not set it.
        SetSectionFilesChooser([this](const QStringList &aAvailable, QStringList &aChosen) {
            aChosen = Chosen.isEmpty() ? aAvailable : Chosen;
            return true;
        });
        // Records title, prompt and offered value joined by "|", before the answer replaces the
        // value. When Answers has run out, the box counts as cancelled, so a test cancels at a
        // given box by supplying too few answers.
        SetSectionInputQuery([this](const QString &aTitle, const QString &aPrompt, QString &aValue) {
            Prompts << aTitle + QLatin1Char('|') + aPrompt + QLatin1Char('|') + aValue;
            if (Answers.isEmpty())
                return false;
            aValue = Answers.takeFirst();
            return true;
        });
    }
    void TearDown() override
    {
        // The form goes first, while the client and both functions are still installed. The
        // functions capture this fixture and are held outside it, so they have to be removed
        // before the fixture is destroyed.
        delete Frm;
        SetSectionInputQuery(nullptr);
        SetSectionFilesChooser({});
        SetCadClientApplication(nullptr);
    }
    // A section file with the given titles (column 0 included) and rows; the roles named.
    void WriteSection(const QString &aName, const QStringList &aTitles, const QList<QStringList> &aRows)
    {
        // The section is built in the form's own grid and saved by the form, so the file has the
        // form's real format. The written section stays open as the active file; after several
        // calls the last one is current.
        TCGrid &g = *Frm->StG2;
        g.ClearGrid();
        g.SetColCount(int(aTitles.size()));
        g.SetRowCount(int(aRows.size()) + 1);
        for (int c = 0; c < aTitles.size(); ++c)
            g.SetCells(c, 0, aTitles[c]);
        // Missing cells at the end of a short row are written as empty, so nothing from the
        // section previously held by this grid can show through.
        for (int r = 0; r < aRows.size(); ++r)
            for (int c = 0; c < aTitles.size(); ++c)
                g.SetCells(c, r + 1, c < aRows[r].size() ? aRows[r][c] : QString());
        // The roles are given as column titles, and ResolveColumns then finds the columns that
        // bear them. The titles must therefore be in the grid before that call.
        Frm->EditColDist->setText(QStringLiteral("odl"));
        Frm->EditColH0->setText(QStringLiteral("rzędne"));
        Frm->EditColPlDesc->setText(QStringLiteral("użytki"));
        Frm->EditColPtDesc->setText(QStringLiteral("opis"));
        Frm->Edit6->setText(aName);
        Frm->ResolveColumns();
        // A failed ASSERT leaves only this helper; the calling test carries on and reports its own
        // failures after it.
        ASSERT_TRUE(Frm->WriteProjectFile(Frm->ProjDir + aName + QStringLiteral(".prt")));
        Frm->SetActiveFilePath(Frm->ProjDir + aName + QStringLiteral(".prt"));
    }
    QStringList ColumnOf(const QString &aName, int aCol)
    {
        // Opens the file again, so the tests see what was saved, not what happens to be in the
        // grid. It also makes this file the form's content. EXPECT is used because ASSERT cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(Frm->OpenFile(Frm->ProjDir + aName + QStringLiteral(".prt"), false));
        return ToolsTestColumn(*Frm->StG2, aCol);
    }
    QAction *Item(const char *aName) { return Frm->findChild<QAction *>(QLatin1String(aName)); }
    // The menu item under a top-level menu by captions (a submenu's item through its title).
    QAction *MenuItem(const char *aMenu, const char *aItem)
    {
        // The caption must match in full, dots included. The search goes one submenu deep and
        // returns the first match, so "Wszystkie..." is found without naming its submenu.
        for (QAction *top : Frm->menuBar()->actions())
            if (top->text() == QString::fromUtf8(aMenu) && top->menu())
                for (QAction *item : top->menu()->actions()) {
                    if (item->text() == QString::fromUtf8(aItem))
                        return item;
                    if (item->menu())
                        for (QAction *sub : item->menu()->actions())
                            if (sub->text() == QString::fromUtf8(aItem))
                                return sub;
                }
        return nullptr;
    }
    // An empty string when nothing has been recorded, so a check with contains() fails cleanly
    // instead of reading past an empty list.
    QString LastMessage() const { return Client->Messages.empty() ? QString() : Client->Messages.back().Msg; }

    QTemporaryDir Dir;
    std::shared_ptr<TToolsTestClient> Client = std::make_shared<TToolsTestClient>();
    TCrossSectionFrm *Frm = nullptr;
    // File names with their extension, as the chooser would return them; empty stands for every
    // available file.
    QStringList Chosen;
    // Replies to the input boxes, used up from the front, one for each box shown.
    QStringList Answers;
    // Grows over the whole test unless it is cleared, so indices count from the first box shown.
    QStringList Prompts;
};

const QStringList &ToolsTestTitles()
{
    // The tests refer to these columns by index: 1 to 3 are number, x and y, 4 is the distance, 5
    // the main elevation, 6 the segment description, 7 the point description, 8 the special column
    // and 9 a second elevation.
    static const QStringList titles{" ", "nr", "x", "y", "odl", "rzędne", "użytki", "opis", "specjalne", "h2"};
    return titles;
}

} // namespace

TEST_F(CrossSectionTableToolsRun, ElevationTranslationOverChosenFiles)
{
    WriteSection(QStringLiteral("s1"), ToolsTestTitles(),
                 {{"", "1", "", "", "0", "99.80", "", "p-12 śr.300", "$zw=99.80$skala_poz=500", "99.5"},
                  {"", "2", "", "", "5", "100.20", "", "", "$zw=100.20$pp=100.00", "#P1"},
                  {"", "3", "", "", "9", "&101.00", "", "", "", "$="}});
    // A non-number is refused and asked again; bounds are optional.
    Answers = QStringList{"jeden", "1", "100", ""};
    // The replies give a shift of 1 and a minimum of 100, and leave the maximum empty, which means
    // none. "jeden" is not a number, so the first box comes back with that text as its offered
    // value, which makes four boxes instead of three.
    MenuItem("Narzędzia", "Translacja wysokości...")->trigger();
    ASSERT_EQ(Prompts.size(), 4);
    EXPECT_EQ(Prompts[0], QStringLiteral("Translacja wysokości|delta H:|0"));
    EXPECT_EQ(Prompts[1], QStringLiteral("Translacja wysokości|delta H:|jeden"));
    EXPECT_EQ(Prompts[2], QStringLiteral("Translacja wysokości|min H (opcjonalnie):|"));
    EXPECT_EQ(Prompts[3], QStringLiteral("Translacja wysokości|max H (opcjonalnie):|"));
    ASSERT_FALSE(Client->Messages.empty());
    EXPECT_TRUE(Client->Messages.front().Msg.contains(QStringLiteral("jeden")));
    // 99.80 lies below the minimum and stays. The "&" before 101.00 is kept while its number is
    // shifted.
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 5), (QStringList{"99.80", "101.20", "&102.00"}));
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 7), (QStringList{"p-12 śr.300", "", ""}));
    // Each value inside a special cell is judged on its own. The $pp value of exactly 100.00 moves
    // to 101.00, so the minimum itself is included.
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 8),
              (QStringList{"$zw=99.80$skala_poz=500", "$zw=101.20$pp=101.00", ""}));
    // 99.5 is under the minimum, and "#P1" and "$=" are not plain heights, so this column does not
    // change at all.
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 9), (QStringList{"99.5", "#P1", "$="}));

    // Cancelling a box changes nothing.
    Answers = QStringList{"5"};
    // The single answer fills the shift box. The box for the minimum then finds no answer and
    // counts as cancelled, so the shift of 5 must not be applied.
    Prompts.clear();
    MenuItem("Narzędzia", "Translacja wysokości...")->trigger();
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 5), (QStringList{"99.80", "101.20", "&102.00"}));
}

TEST_F(CrossSectionTableToolsRun, ReplacingTextFindsTheDescriptionColumnsByTitle)
{
    // The descriptions stand at columns 1 and 2; columns 8 and 9 hold elevations.
    const QStringList titles{" ", "użytki", "opis", "nr", "x", "y", "odl", "specjalne", "rzędne", "h2"};
    // The same word is also put into the two elevation columns, as bait: a replacement that went
    // by fixed column positions or covered the whole table would change it there.
    WriteSection(QStringLiteral("s1"), titles,
                 {{"", "łąka", "łąka brzeg", "1", "", "", "0", "", "łąka", "łąka"},
                  {"", "", "pole łąka", "2", "", "", "5", "", "", ""}});
    Answers = QStringList{"łąka", "pastwisko"};
    MenuItem("Narzędzia", "Zamień tekst w opisach...")->trigger();
    EXPECT_EQ(Prompts.size(), 2);
    EXPECT_TRUE(Prompts[0].endsWith(QStringLiteral("|stary:|")));
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 1), (QStringList{"pastwisko", ""}));
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 2), (QStringList{"pastwisko brzeg", "pole pastwisko"}));
    // The elevation columns keep the word, so the replacement kept to the columns titled as
    // descriptions.
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 8), (QStringList{"łąka", ""}));
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 9), (QStringList{"łąka", ""}));

    // The advanced change rewrites the whole file, titles included, and keeps a copy.
    Answers = QStringList{"h2", "rzędne2"};
    MenuItem("Narzędzia", "Zmień (zaawansowane)...")->trigger();
    // The copy made before the rewrite is expected in the project folder under this name.
    EXPECT_TRUE(QFile::exists(Frm->ProjDir + QStringLiteral("prt.tmp")));
    ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QStringLiteral("s1.prt"), false));
    EXPECT_EQ(Frm->StG2->Cells(9, 0), QStringLiteral("rzędne2"));
    EXPECT_EQ(Frm->StG2->Cells(1, 1), QStringLiteral("pastwisko"));
}

TEST_F(CrossSectionTableToolsRun, ReversingChosenFiles)
{
    WriteSection(QStringLiteral("s1"), ToolsTestTitles(),
                 {{"", "1", "", "", "0", "100", "A"}, {"", "2", "", "", "4", "101", "B"}, {"", "3", "", "", "10", "102"}});
    // Row 2 goes from 4 to 10 - 4 = 6. The elevations follow their rows, while A and B move with
    // their segments, as in the test of ReverseSectionRows above.
    MenuItem("Narzędzia", "Odwróć przekrój...")->trigger();
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 4), (QStringList{"0.00", "6.00", "10.00"}));
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 5), (QStringList{"102", "101", "100"}));
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 6), (QStringList{"B", "A", ""}));
}

TEST_F(CrossSectionTableToolsRun, CompletingPointDescriptions)
{
    WriteSection(QStringLiteral("s1"), ToolsTestTitles(),
                 {{"", "1", "", "", "0", "", "", "łąka"},
                  {"", "2", "", "", "1", "", "", ""},
                  {"", "3", "", "", "2", "", "", "palik"},
                  {"", "4", "", "", "3", "", "", ""},
                  {"", "5", "", "", "4", "", "", "brzeg/ pole"},
                  {"", "6", "", "", "5", "", "", ""},
                  {"", "7", "", "", "6", "", "", ""}});
    // The last description is carried forward to the rows without one. "palik" is kept and the
    // current "łąka" is added after it, and the next row gets plain "łąka" again. In "brzeg/ pole"
    // the part after the slash becomes the one carried on.
    MenuItem("Narzędzia", "Wszystkie...")->trigger();
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 7),
              (QStringList{"łąka", "łąka", "palik łąka", "łąka", "brzeg/ pole", "pole", "pole"}));

    // At the centre: one row per undescribed run (the nearest to its middle) and the last row;
    // rows are chosen by index, so the distance 2.00 is not taken for a part of 12.00.
    WriteSection(QStringLiteral("s2"), ToolsTestTitles(),
                 {{"", "1", "", "", "0.00", "", "", "łąka"},
                  {"", "2", "", "", "2.00", "", "", ""},
                  {"", "3", "", "", "5.00", "", "", ""},
                  {"", "4", "", "", "8.00", "", "", ""},
                  {"", "5", "", "", "10.00", "", "", "a/rów"},
                  {"", "6", "", "", "11.00", "", "", ""},
                  {"", "7", "", "", "12.00", "", "", ""}});
    Chosen = QStringList{"s2.prt"};
    // The undescribed rows at 2, 5 and 8 lie between 0 and 10, whose middle is 5, so the row at
    // 5.00 gets "łąka". After "a/rów" the rows at 11 and 12 both get "rów", the second because it
    // is the last row of the section.
    MenuItem("Narzędzia", "Środek...")->trigger();
    EXPECT_EQ(ColumnOf(QStringLiteral("s2"), 7), (QStringList{"łąka", "", "łąka", "", "a/rów", "rów", "rów"}));

    // A section whose first row has no description stops the run and stays open at that row.
    WriteSection(QStringLiteral("s3"), ToolsTestTitles(), {{"", "1", "", "", "0", "", "", ""}, {"", "2", "", "", "1"}});
    // s1 already has a description in its first row and passes, so the stop happens at the second
    // file, which shows that the run got that far.
    Chosen = QStringList{"s1.prt", "s3.prt"};
    MenuItem("Narzędzia", "Wszystkie...")->trigger();
    EXPECT_TRUE(Frm->FActiveFilePath.endsWith(QStringLiteral("s3.prt")));
    // The current row is the first data row, the one that lacks a description, so the user is
    // taken to the place to correct.
    EXPECT_EQ(Frm->StG2->Row(), 1);
}

TEST_F(CrossSectionTableToolsRun, SegmentDescriptionsBecomePointDescriptions)
{
    WriteSection(QStringLiteral("s1"), ToolsTestTitles(),
                 {{"", "1", "", "", "0", "", "łąka", ""},
                  {"", "2", "", "", "1", "", "", "słup"},
                  {"", "3", "", "", "2", "", "pole", "brzeg"},
                  {"", "4", "", "", "3", "", "=", ""},
                  {"", "5", "", "", "4", "", "=", ""}});
    // The segment in force lasts over empty cells: "łąka" still holds at row 2 and ends at row 3,
    // where the new segment starts, giving "łąka / pole", followed by the point's own text. The
    // first "=" closes "pole" as "pole-koniec"; the second finds no open segment and stays "=".
    MenuItem("Narzędzia", "Konwertuj opisy odcinków na opisy punktów...")->trigger();
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 7),
              (QStringList{"łąka", "słup", "łąka / pole, brzeg", "pole-koniec", "="}));
}

TEST_F(CrossSectionTableToolsRun, MissingCoordinatesLieOnTheLineBetweenVertices)
{
    // From row 1 to the vertex in row 3 the line runs 30 in x and 40 in y over a distance of 50.
    // At distance 5 this gives 1003.00 and 2004.00. Row 4 lies halfway between the vertices at 50
    // and 70, giving 1030.00 and 2050.00.
    WriteSection(QStringLiteral("s1"), ToolsTestTitles(),
                 {{"", "1", "1000.00", "2000.00", "0"},
                  {"", "2", "", "", "5"},
                  {"", "3", "1030.00", "2040.00", "50", "", "", "", "$vtx"},
                  {"", "4", "", "", "60"},
                  {"", "5", "1030.00", "2060.00", "70"}});
    ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QStringLiteral("s1.prt"), false));
    // Row 4, column 1. Starting here leaves the gap in row 2 open, which shows that the command
    // does not look at rows above the current one.
    Frm->StG2->setCurrentCell(4, 1);
    EXPECT_TRUE(Frm->findChild<QAction *>(QStringLiteral("MenuItemCalcMissingCoordinates2")));
    Item("MenuItemCalcMissingCoordinates2")->trigger();
    // From the current row on only; not saved.
    EXPECT_EQ(ToolsTestColumn(*Frm->StG2, 2).mid(1, 3), (QStringList{"", "1030.00", "1030.00"}));
    EXPECT_EQ(Frm->StG2->Cells(3, 4), QStringLiteral("2050.00"));

    // The item in the main menu works on the chosen files from their first row and saves them, so
    // row 2 is filled as well when the file is read back.
    MenuItem("Narzędzia", "Oblicz brakujące współrzędne")->trigger();
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 2).mid(0, 2), (QStringList{"1000.00", "1003.00"}));
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 3).mid(0, 4), (QStringList{"2000.00", "2004.00", "2040.00", "2050.00"}));
}

TEST_F(CrossSectionTableToolsRun, DistancesMarkedWithADollarAreReadAndKeepTheirMark)
{
    // A distance cell may begin with "$" (it keeps it through the distance calculation): the
    // tools read its number and keep the mark.
    WriteSection(QStringLiteral("s1"), ToolsTestTitles(),
                 {{"", "1", "1000.00", "2000.00", "0"},
                  {"", "2", "", "", "$5,00"},
                  {"", "3", "1030.00", "2040.00", "50.00"}});
    ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QStringLiteral("s1.prt"), false));
    // Row 2 is a tenth of the way along, since "$5,00" is read as 5 of 50, which gives x = 1000 +
    // 3 and y = 2000 + 4.
    EXPECT_TRUE(CalcMissingCoordinates(*Frm, 1));
    EXPECT_EQ(Frm->StG2->Cells(2, 2), QStringLiteral("1003.00"));
    EXPECT_EQ(Frm->StG2->Cells(3, 2), QStringLiteral("2004.00"));
    // The sign "$" stays in front, and the number is written back with a decimal point even though
    // it was typed with a comma.
    AddValueToDistances(*Frm, 2.5);
    EXPECT_EQ(ToolsTestColumn(*Frm->StG2, 4), (QStringList{"2.50", "$7.50", "52.50"}));
    // The distances now run from 2.50 to 52.50. Reversing measures from the last one, so 7.50
    // becomes 45.00 and the result starts at 0.00 again. The marked row is the middle one and
    // keeps its place.
    EXPECT_EQ(ReverseSectionRows(*Frm->StG2, 4, 6), 3);
    EXPECT_EQ(ToolsTestColumn(*Frm->StG2, 4), (QStringList{"0.00", "$45.00", "50.00"}));
}

TEST_F(CrossSectionTableToolsRun, RenamingByTemplateNeverOverwritesAndListsFailures)
{
    WriteSection(QStringLiteral("a"), ToolsTestTitles(), {{"", "1", "", "", "0", "100"}});
    WriteSection(QStringLiteral("b"), ToolsTestTitles(), {{"", "1", "", "", "0", "101"}});
    WriteSection(QStringLiteral("X_a"), ToolsTestTitles(), {{"", "1", "", "", "0", "102"}});
    Chosen = QStringList{"a.prt", "b.prt"};
    Answers = QStringList{"X_*"};
    // The new name for a.prt, X_a.prt, is already taken, while X_b.prt is free. One failure must
    // not stop the other rename, and the file in the way must keep its content, the elevation 102.
    MenuItem("Narzędzia", "Zmień nazwy plików...")->trigger();
    EXPECT_TRUE(QFile::exists(Frm->ProjDir + QStringLiteral("X_b.prt")));
    EXPECT_TRUE(QFile::exists(Frm->ProjDir + QStringLiteral("a.prt")));
    EXPECT_EQ(ColumnOf(QStringLiteral("X_a"), 5), (QStringList{"102"}));
    EXPECT_TRUE(LastMessage().contains(QStringLiteral("a.prt"))) << LastMessage().toStdString();

    Chosen = QStringList{"a.prt"};
    Answers = QStringList{"../*"};
    // The refused template leaves the file under its old name, and the file is again listed in the
    // message.
    MenuItem("Narzędzia", "Zmień nazwy plików...")->trigger();
    EXPECT_TRUE(QFile::exists(Frm->ProjDir + QStringLiteral("a.prt")));
    EXPECT_TRUE(LastMessage().contains(QStringLiteral("a.prt")));
}

TEST_F(CrossSectionTableToolsRun, OptionsAreCopiedToChosenFiles)
{
    WriteSection(QStringLiteral("b"), ToolsTestTitles(), {{"", "1", "", "", "0", "100"}});
    // The order matters: b is already on disk without these options, a is written with them and
    // remains the current section, and the command then copies them from a to b.
    Frm->ChBkm->setChecked(true);
    Frm->VEsot->setText(QStringLiteral("45"));
    WriteSection(QStringLiteral("a"), ToolsTestTitles(), {{"", "1", "", "", "0", "200"}});
    MenuItem("Narzędzia",
             "Ustaw takie same opcje przekroju jak bieżący przekrój dla wybranych przekrojów...")
        ->trigger();
    ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QStringLiteral("b.prt"), false));
    EXPECT_TRUE(Frm->ChBkm->isChecked());
    EXPECT_EQ(Frm->VEsot->text(), QStringLiteral("45"));
    // The section's own name and its table must survive the copying; the options alone are taken
    // over.
    EXPECT_EQ(Frm->Edit6->text(), QStringLiteral("b"));
    EXPECT_EQ(Frm->StG2->Cells(5, 1), QStringLiteral("100"));
}

TEST_F(CrossSectionTableToolsRun, OpenNextSavesAndOpensTheFollowingFile)
{
    WriteSection(QStringLiteral("b"), ToolsTestTitles(), {{"", "1", "", "", "0", "100"}});
    WriteSection(QStringLiteral("a"), ToolsTestTitles(), {{"", "1", "", "", "0", "200"}});
    // An edit that is not yet on disk. Reading 201 back from a.prt further down shows that moving
    // to the next file saved it first.
    Frm->StG2->SetCells(5, 1, QStringLiteral("201"));
    // The files follow one another by name, not by the time they were written: b was created
    // first, yet it comes after a.
    MenuItem("Plik", "Otwórz następny")->trigger();
    EXPECT_TRUE(Frm->FActiveFilePath.endsWith(QStringLiteral("b.prt")));
    EXPECT_EQ(ColumnOf(QStringLiteral("a"), 5), (QStringList{"201"}));
    ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QStringLiteral("b.prt"), false));
    // b is the last file, so there is nothing to move on to and it stays open.
    MenuItem("Plik", "Otwórz następny")->trigger();
    EXPECT_TRUE(Frm->FActiveFilePath.endsWith(QStringLiteral("b.prt")));
}

TEST_F(CrossSectionTableToolsRun, ContextMenuItemsFollowTheCurrentColumn)
{
    WriteSection(QStringLiteral("a"), ToolsTestTitles(),
                 {{"", "1", "", "", "0", "100", "", "", "", "7"}, {"", "2", "", "", "5", "101"}});
    TCGrid &g = *Frm->StG2;
    // Each action must be found by its object name and also be attached to the grid itself, not
    // merely exist somewhere in the form.
    for (const char *name :
         {"MenuItemInsertRow", "MenuItemDeleteRow", "MenuItemInsertColumn", "MenuItemDeleteColumn",
          "MenuItemRenameColumn", "MenuItemFillColumn", "MenuItemMainCrossSectionElev", "MenuItemSelectUnselectRow",
          "MenuItemSelectAllRows", "MenuItemUnelectAllRows", "MenuItemInvertRowsSelection",
          "MenuItemSelectRowsForEmptyCellsInColumn", "MenuItemDeleteSelected", "MenuItemTableCopy", "MenuItemTableCut",
          "MenuItemTablePaste", "MenuItemAddValueToDistances", "MenuItemSimplifyCrossSection",
          "MenuItemCalcMissingCoordinates2"}) {
        QAction *a = Item(name);
        ASSERT_TRUE(a) << name;
        EXPECT_TRUE(g.actions().contains(a)) << name;
    }
    // A fixed-title column can be neither deleted nor renamed nor made the main elevation.
    g.setCurrentCell(1, 2);
    // The handler that runs before the menu opens is called directly. It sets the enabled and
    // checked states for the current column, so it must be called again after each move or change
    // before those states are read.
    PopupMenuTablePopup(*Frm);
    EXPECT_FALSE(Item("MenuItemDeleteColumn")->isEnabled());
    EXPECT_FALSE(Item("MenuItemRenameColumn")->isEnabled());
    g.setCurrentCell(1, 9);
    PopupMenuTablePopup(*Frm);
    EXPECT_TRUE(Item("MenuItemDeleteColumn")->isEnabled());
    EXPECT_FALSE(Item("MenuItemMainCrossSectionElev")->isChecked());
    Item("MenuItemMainCrossSectionElev")->trigger();
    EXPECT_EQ(Frm->EditColH0->text(), QStringLiteral("h2"));
    EXPECT_EQ(Frm->ColH0, 9);
    PopupMenuTablePopup(*Frm);
    EXPECT_TRUE(Item("MenuItemMainCrossSectionElev")->isChecked());

    // Renaming keeps the column's role; a new column is titled as asked.
    Answers = QStringList{"h3"};
    // The main elevation column is known by its title, so renaming the column has to update that
    // title too. Otherwise ColH0 would no longer find column 9.
    Item("MenuItemRenameColumn")->trigger();
    EXPECT_EQ(g.Cells(9, 0), QStringLiteral("h3"));
    EXPECT_EQ(Frm->ColH0, 9);
    Answers = QStringList{"nowa"};
    // The new column goes in at the current position, 9, and pushes the main elevation column to
    // 10, and ColH0 must follow. The deletion afterwards removes the new column, and "h3" is back
    // at 9.
    Item("MenuItemInsertColumn")->trigger();
    EXPECT_EQ(g.Cells(9, 0), QStringLiteral("nowa"));
    EXPECT_EQ(Frm->ColH0, 10);
    Item("MenuItemDeleteColumn")->trigger();
    EXPECT_EQ(g.Cells(9, 0), QStringLiteral("h3"));

    // Fill, marks, add to distances, the clipboard.
    g.setCurrentCell(1, 9);
    Answers = QStringList{"*-A"};
    Item("MenuItemFillColumn")->trigger();
    EXPECT_EQ(ToolsTestColumn(g, 9), (QStringList{"7-A", "-A"}));
    Answers = QStringList{"x", "2,5"};
    // "x" is not a number and is asked again; the second reply, with a decimal comma, is taken as
    // 2.5.
    Item("MenuItemAddValueToDistances")->trigger();
    EXPECT_EQ(ToolsTestColumn(g, 4), (QStringList{"2.50", "7.50"}));
    Item("MenuItemSelectUnselectRow")->trigger();
    EXPECT_EQ(ToolsTestColumn(g, 0), (QStringList{">", ""}));
    Item("MenuItemInvertRowsSelection")->trigger();
    EXPECT_EQ(ToolsTestColumn(g, 0), (QStringList{"", ">"}));
    g.clearSelection();
    g.setCurrentCell(1, 5);
    // No range is selected by hand: making the cell current has selected it, and that single cell
    // is what gets copied.
    Item("MenuItemTableCopy")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("100"));
    g.setCurrentCell(2, 9);
    Item("MenuItemTablePaste")->trigger();
    EXPECT_EQ(g.Cells(9, 2), QStringLiteral("100"));
    // After the inversion the mark stands on row 2, so this deletes the row just pasted into and
    // leaves the title and one data row.
    Item("MenuItemDeleteSelected")->trigger();
    EXPECT_EQ(g.RowCount(), 2);

    // Double quotes never stay in the seed drawing's file name.
    Frm->FilenameEditSeed->setText(QStringLiteral("\"/tmp/wzór.dxf\""));
    // The quotes, as they come with a pasted path, are removed as soon as the text is set, without
    // any further command.
    EXPECT_EQ(Frm->FilenameEditSeed->text(), QStringLiteral("/tmp/wzór.dxf"));

    // Simplification marks the rows that can go, on a value column only.
    WriteSection(QStringLiteral("c"), ToolsTestTitles(),
                 {{"", "1", "", "", "0", "100"}, {"", "2", "", "", "5", "101"}, {"", "3", "", "", "10", "102"}});
    g.setCurrentCell(1, 5);
    Answers = QStringList{"-1", "0.01"};
    // The negative tolerance is refused and asked again, so the last recorded prompt belongs to
    // the second box. The three points rise evenly by 1 per 5, so the middle one lies on the line
    // and is marked; it is not deleted.
    Item("MenuItemSimplifyCrossSection")->trigger();
    EXPECT_TRUE(Prompts.last().startsWith(QStringLiteral("Uprość przekrój: rzędne|Maksymalna odległość:")));
    EXPECT_EQ(ToolsTestColumn(g, 0), (QStringList{"", ">", ""}));
}

TEST_F(CrossSectionTableToolsRun, ATypedEntryIsEvaluatedWhenTheCellIsLeft)
{
    WriteSection(QStringLiteral("a"), ToolsTestTitles(), {{"", "1", "", "", "0", ""}, {"", "2", "", "", "5", ""}});
    TGeoTableEntry entry;
    entry.Table->AddPoint(QStringLiteral("P7"), QString(), 5500100, 7400200, 101.5);
    // The form keeps a plain pointer to a table that lives in this test, so the pointer is cleared
    // at the end, before the table is destroyed and the fixture deletes the form.
    Frm->GeoTable = entry.Table.get();
    Frm->show();
    Frm->activateWindow();
    // Keyboard focus needs an active window. Without it QApplication::focusWidget() could be null
    // and the key events below would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frm));
    TCGrid &g = *Frm->StG2;
    g.setFocus();
    g.setCurrentCell(1, 5);
    // Typed as the user types: the editor opens on the first key, Enter commits and walks on.
    QTest::keyClick(&g, Qt::Key_Equal, Qt::NoModifier);
    ASSERT_TRUE(g.EditorMode());
    // The first key opened an editor, which now has the focus, so the remaining keys go to that
    // widget and not to the grid.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12,5+0,25"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(g.Cells(5, 1), QStringLiteral("12.75"));
    // An unknown point stays as typed; a known one gives its height.
    g.setFocus();
    // Written straight into the cell, without an editor. Evaluation follows when the cell is left,
    // so the test makes the cell current and then moves to row 1.
    g.SetCells(5, 2, QStringLiteral("=HP9"));
    g.setCurrentCell(2, 5);
    g.setCurrentCell(1, 5);
    EXPECT_EQ(g.Cells(5, 2), QStringLiteral("=HP9"));
    g.SetCells(5, 2, QStringLiteral("=HP7"));
    g.setCurrentCell(2, 5);
    g.setCurrentCell(1, 5);
    EXPECT_EQ(g.Cells(5, 2), QStringLiteral("101.50"));
    // The clipboard keys reach the table's commands while no editor is open.
    QGuiApplication::clipboard()->clear();
    g.setFocus();
    g.setCurrentCell(2, 5);
    QTest::keyClick(&g, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("101.50"));
    Frm->GeoTable = nullptr;
    Frm->hide();
}

// Rewrites a section file in code page 1250 and then lets the advanced change work on it, checking
// the raw bytes as well as the text.
TEST_F(CrossSectionTableToolsRun, AdvancedChangeKeepsTheFileCodePage)
{
    WriteSection(QStringLiteral("s1"), ToolsTestTitles(), {{"", "1", "", "", "0", "100", "łąka", "brzeg"}});
    // The file as the Windows programs write it: cp1250.
    const QString path = Frm->ProjDir + QStringLiteral("s1.prt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TIniEncoding encoding = TIniEncoding::Utf8;
    const TAnsiText ansi = EncodeAnsi(DecodeIniText(file.readAll(), encoding), 1250);
    file.close();
    // Checked before the file is opened for writing, since Truncate discards the old content at
    // once.
    ASSERT_TRUE(ansi.Ok());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ansi.Bytes);
    file.close();

    Answers = QStringList{"brzeg", "skarpa żwirowa"};
    MenuItem("Narzędzia", "Zmień (zaawansowane)...")->trigger();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Kept until the end of the test, where the refused change must leave the file identical byte
    // for byte.
    QByteArray bytes = file.readAll();
    file.close();
    // In code page 1250 "ż" is the single byte BF, where UTF-8 would take two. The escape ends
    // before "w" because that is not a hexadecimal digit; a letter from a to f there would be read
    // as part of it.
    EXPECT_TRUE(bytes.contains(QByteArray("skarpa \xBFwirowa"))) << "written in cp1250";
    EXPECT_EQ(ColumnOf(QStringLiteral("s1"), 7), (QStringList{"skarpa żwirowa"}));

    // A character the code page lacks is refused with the file named; the file stays as it was.
    Client->Messages.clear();
    // The Cyrillic letters have no place in code page 1250. The change has to be refused as a
    // whole, since writing it would either lose the letters or switch the file to another
    // encoding.
    Answers = QStringList{"skarpa", "Жс"};
    MenuItem("Narzędzia", "Zmień (zaawansowane)...")->trigger();
    EXPECT_TRUE(LastMessage().contains(QStringLiteral("s1.prt"))) << LastMessage().toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
}
