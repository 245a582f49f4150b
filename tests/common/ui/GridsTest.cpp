/*
 * Drives the two editable grids, TRvxGrid and TCGrid, and the number field TValEdit through real
 * key presses and direct calls, then checks stored text, shown text and cursor position. In both
 * grids Cells and SetCells take the column first, while setCurrentCell takes the row first, and
 * row 0 holds the titles. TRvxGrid titles begin with a five-character format code that steers
 * display, alignment and the rewriting of typed values. The CSV tests write and read temporary
 * files, and the dialog test arms its handlers before the call that blocks.
 */
#include "SimpleGrid.h"
#include "ValueEdit.h"
#include "UiTestSupport.h"
#include "EditableGrid.h"
#include "StdMessageDialog.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Types aText into the current cell of aGrid and ends it with Enter.
void TypeIntoCell(QAbstractItemView *aGrid, const QString &aText)
{
    aGrid->setFocus();
    aGrid->edit(aGrid->currentIndex());
    // The editor gets the focus only once pending events have run; without this the focused widget
    // may not yet be the line edit and the cast gives null.
    QApplication::processEvents();
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    // A failed ASSERT leaves only this helper, so the calling test carries on with its own checks.
    ASSERT_TRUE(editor);
    // Selecting everything makes the typed text replace the old content instead of being added to
    // it.
    editor->selectAll();
    QTest::keyClicks(editor, aText);
    QTest::keyClick(editor, Qt::Key_Return);
}

QByteArray FileBytes(const QString &aPath)
{
    QFile f(aPath);
    // A file that cannot be opened gives the same empty result as an empty file, so callers
    // compare with expected content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(RvxGrid, FormatCodesDriveDisplayAndAlignment)
{
    TRvxGrid grid;
    EXPECT_EQ(grid.Cells(3, 0), "t    "); // every short header cell gets the text prefix
    // The first five characters are the code and the rest is the title: "f2z cWartość" is "f2z c"
    // plus "Wartość". "X3" is too short to hold a code, and its column then shows three decimals,
    // as 1234,500 below.
    grid.SetNaglowek({"t    Lp", "f2z cWartość", "i    Liczba", "t   lNazwa", "X3"});
    grid.SetCells(1, 1, "12,3456");
    grid.SetCells(2, 1, "-2.5");
    grid.SetCells(2, 2, "3.5");
    grid.SetCells(3, 1, "a & b");
    grid.SetCells(4, 1, "1234.5");
    EXPECT_EQ(grid.DspStr(1, 0), QString::fromUtf8("Wartość"));
    EXPECT_EQ(grid.DspStr(1, 1), "12,35"); // the user's decimal mark
    EXPECT_EQ(grid.DspStr(2, 1), "-2");    // halves to the even neighbour
    EXPECT_EQ(grid.DspStr(2, 2), "4");
    EXPECT_EQ(grid.DspStr(3, 1), "a & b");
    EXPECT_EQ(grid.DspStr(4, 1), "1234,500");
    // An empty cell in a number column shows nothing, not 0,00.
    EXPECT_EQ(grid.DspStr(1, 3), "");
    EXPECT_EQ(grid.Cells(1, 1), "12,3456"); // the cell itself is not changed
    // The fifth character sets the alignment: "c" centres and "l" is left. The blank in "i    "
    // leaves the whole number column aligned to the right.
    EXPECT_EQ(grid.AlignmentForTest(1, 1), Qt::AlignCenter);
    EXPECT_EQ(grid.AlignmentForTest(2, 1), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(grid.AlignmentForTest(3, 1), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(grid.AlignmentForTest(4, 1), Qt::AlignLeft | Qt::AlignVCenter); // too short: "l"
    EXPECT_EQ(grid.AlignmentForTest(2, 0), Qt::AlignCenter);
    // With this on, column 0 shows the row's own number, here 2 for row 2.
    grid.SetRowIndexDisplay(true);
    EXPECT_EQ(grid.DisplayTextForTest(0, 2), "2");
    // The search ignores case, Polish letters included, and compares the title without its code.
    EXPECT_EQ(grid.ColIndexByTitle(QString::fromUtf8("WARTOŚĆ")), 1);
    EXPECT_EQ(grid.ColIndexByTitle("brak"), -1);
    // Here the row comes first, the reverse of Cells: row 3 and title "liczba" (column 2) is the
    // cell read back as Cells(2, 3).
    EXPECT_TRUE(grid.SetCellByTitle(3, "liczba", "7"));
    EXPECT_EQ(grid.Cells(2, 3), "7");
    EXPECT_FALSE(grid.SetCellByTitle(3, "brak", "7"));

    grid.resize(grid.sizeHint());
    uitest::SaveArtifact(&grid, "TRvxGrid");
}

TEST(RvxGrid, TypedValueIsRewrittenWhenTheCursorLeaves)
{
    TRvxGrid grid;
    grid.SetNaglowek({"t    Lp", "f2z cX", "t    Opis"});
    grid.SetColCount(3);
    grid.show();
    grid.setCurrentCell(1, 1);
    TypeIntoCell(&grid, "12.3456");
    // Enter moved on to the next column, and the typed cell now holds its display text.
    EXPECT_EQ(grid.Col(), 2);
    // Unlike a value set by SetCells, a typed one is replaced by its rounded display text, so the
    // further digits of 12.3456 are lost from the cell.
    EXPECT_EQ(grid.Cells(1, 1), "12,35");
    TypeIntoCell(&grid, "Zuraw");
    EXPECT_EQ(grid.Cells(2, 1), "Zuraw");
    EXPECT_EQ(grid.Row(), 2); // last column: to column 1 of the next row
    EXPECT_EQ(grid.Col(), 1);
}

TEST(RvxGrid, KeyboardGrowsMarksAndEditsRows)
{
    TRvxGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    // Lets the Down key add a row when the cursor is on the last one.
    grid.RowCountChanging = true;
    int inserted = 0, deleted = 0;
    grid.OnInsRow = [&](QObject *) { ++inserted; };
    grid.OnDelRow = [&](QObject *) { ++deleted; };
    grid.show();
    grid.setCurrentCell(2, 1);
    grid.SetCells(1, 1, "a");
    grid.SetCells(1, 2, "b");
    QTest::keyClick(&grid, Qt::Key_Down); // on the last row: a new row, and into it
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Row(), 3);

    grid.setCurrentCell(1, 1);
    grid.SetRowSelectionDisplayMode(2);
    // F5 marks the current row and steps down one, so several rows can be marked by repeating the
    // key.
    QTest::keyClick(&grid, Qt::Key_F5);
    EXPECT_TRUE(grid.RowSelected(1));
    EXPECT_EQ(grid.Row(), 2);
    grid.SetCells(0, 1, "x");
    grid.SetRowIndexDisplay(true);
    EXPECT_EQ(grid.CellMarkColor(0, 1), QColor(Qt::red));
    // An unmarked row answers with an invalid colour, which is how callers tell that there is no
    // mark.
    EXPECT_FALSE(grid.CellMarkColor(0, 2).isValid());

    grid.setCurrentCell(1, 1);
    QTest::keyClick(&grid, Qt::Key_W, Qt::ControlModifier); // insert: the mark travels down
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(grid.Cells(1, 1), "");
    EXPECT_EQ(grid.Cells(1, 2), "a");
    EXPECT_TRUE(grid.RowSelected(2));
    EXPECT_FALSE(grid.RowSelected(1));
    // Deletes the empty row just inserted, so "a" and its mark move back up to row 1.
    QTest::keyClick(&grid, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(grid.Cells(1, 1), "a");
    EXPECT_EQ(grid.SelectedRowCount(), 1);
    grid.InvertRowsSelection();
    // One of the RowCount - 1 data rows was marked, so inverting leaves RowCount - 2 marked. The
    // header never counts.
    EXPECT_EQ(grid.SelectedRowCount(), grid.RowCount() - 2);

    grid.setCurrentCell(2, 1);
    // The copy goes directly below the current row, so "b" now stands in rows 2 and 3.
    grid.DupeRow();
    EXPECT_EQ(grid.Cells(1, 2), "b");
    EXPECT_EQ(grid.Cells(1, 3), "b");
    grid.setCurrentCell(1, 1);
    // The new column takes the place of the current one and pushes "a" from column 1 to column 2.
    grid.InsCol("t    Nowa");
    EXPECT_EQ(grid.Cells(1, 0), "t    Nowa");
    EXPECT_EQ(grid.Cells(2, 1), "a");
    grid.DupeCol();
    EXPECT_EQ(grid.Cells(1, 1), "");
    // Two deletions are needed, one for the inserted column and one for its duplicate; after them
    // "a" is back in column 1.
    grid.DelCol();
    grid.DelCol();
    EXPECT_EQ(grid.Cells(1, 1), "a");

    grid.ClearGrid();
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_TRUE(grid.IsEmpty());
    grid.setCurrentCell(1, 1);
    grid.SetCells(1, 1, "z");
    grid.DelRow(); // a header and one data row always remain
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cells(1, 1), "");
}

TEST(RvxGrid, FirstEmptyRow)
{
    TRvxGrid grid;
    grid.SetRowCount(4);
    grid.setCurrentCell(1, 1);
    grid.SetCells(2, 3, "x");
    // Rows 1 and 2 are empty but lie above the filled row 3, so they do not count: the search
    // starts after the last filled row. With false no row may be added, and the cursor stays where
    // it was.
    EXPECT_FALSE(grid.GoTo1stEmptyRow(false));
    EXPECT_EQ(grid.Row(), 1);
    // With true a row is added after row 3, and the cursor moves to the new row 4.
    EXPECT_TRUE(grid.GoTo1stEmptyRow(true));
    EXPECT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.Row(), 4);
    grid.SetCells(2, 3, "");
    grid.SetCells(2, 1, "y");
    // Now row 1 is the last filled one, so row 2 is found without adding a row.
    EXPECT_TRUE(grid.GoTo1stEmptyRow(false));
    EXPECT_EQ(grid.Row(), 2);
}

TEST(RvxGrid, FileRoundTripKeepsNastyCells)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tabela.csv");
    TRvxGrid grid;
    grid.SetColCount(4);
    grid.SetRowCount(4);
    grid.SetNaglowek({"t    Nr", "f2  cX", "t   lOpis", "t    Uwagi"});
    grid.SetRows(1, {"1", "12,5", "a|b", "c"});
    grid.SetRows(2, {"2", "3", "x;y \"cytat\"", ""});
    // A lone underscore must come back as an underscore, although the reader takes a bare one in
    // older files for an empty cell.
    grid.SetRows(3, {"_", "", "łąka", ""});
    ASSERT_EQ(grid.WriteCSV(path, true, true), 0);
    const QByteArray bytes = FileBytes(path);
    // Cells with a comma or a bar are quoted. A bare bar is read back as a semicolon, so "a|b"
    // would return as "a;b" without the quotes.
    EXPECT_TRUE(bytes.startsWith("t    Nr;f2  cX;t   lOpis;t    Uwagi\r\n1;\"12,5\";\"a|b\";c\r\n")) << bytes.constData();

    TRvxGrid back;
    ASSERT_EQ(back.ReadCSV(path), 0);
    EXPECT_EQ(back.ColCount(), 4);
    EXPECT_EQ(back.RowCount(), 4);
    // Starts at row 0 so that the header with its format codes is compared too.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(back.Rows(r), grid.Rows(r)) << r;

    // Header without format codes; the row numbers of column 0 are left out.
    grid.SetRowIndexDisplay(true);
    ASSERT_EQ(grid.WriteCSV(path, true, false), 0);
    EXPECT_TRUE(FileBytes(path).startsWith("X;Opis;Uwagi\r\n\"12,5\";\"a|b\";c\r\n"));
}

TEST(RvxGrid, ReadingOlderFilesAndWideLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("stary.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The blank line is dropped, a bare bar becomes a semicolon, a bare underscore an empty cell,
    // and the last line is split at commas because it has no semicolon outside its quotes.
    f.write("a;b\r\n\r\nx|y;_;z;w\r\n\"p,q\",r\r\n");
    f.close();
    TRvxGrid grid;
    grid.SetRowIndexDisplay(true);
    ASSERT_EQ(grid.ReadCSV2(path, false, true), 0);
    // Row numbers occupy column 0, so the fields start at column 1, and the four fields of the
    // widest line need five columns. The first line is data here, not a header.
    EXPECT_EQ(grid.Rows(1), (QStringList{"", "a", "b", "", ""}));
    EXPECT_EQ(grid.Rows(2), (QStringList{"", "x;y", "", "z", "w"})); // the wider line widens the grid
    EXPECT_EQ(grid.Rows(3), (QStringList{"", "p,q", "r", "", ""}));
    EXPECT_EQ(grid.RowCount(), 4);

    // Appending: after the last filled row.
    ASSERT_EQ(grid.ReadCSV2(path, true, false), 0);
    // Three lines are appended to the four existing rows, so the first new one lands in row 4.
    EXPECT_EQ(grid.RowCount(), 7);
    EXPECT_EQ(grid.Cells(1, 4), "a");
}

TEST(RvxGrid, UnreadableOrUnwritableFilesAreReported)
{
    QTemporaryDir dir;
    TRvxGrid grid;
    grid.SetRows(1, {"", "keep"});
    EXPECT_EQ(grid.ReadCSV(dir.filePath("missing.csv")), -1);
    EXPECT_FALSE(grid.LastCsvError().isEmpty());
    // A failed read must leave the present contents alone.
    EXPECT_EQ(grid.Cells(1, 1), "keep");
    const QString path = dir.filePath("out.csv");
    ASSERT_EQ(grid.WriteCSV(path, false, false), 0);
    const QByteArray before = FileBytes(path);
    // A folder standing where the file should go cannot be replaced by a file.
    QDir(dir.path()).mkdir("taken.csv");
    EXPECT_EQ(grid.WriteCSV(dir.filePath("taken.csv"), false, false), -1);
    EXPECT_FALSE(grid.LastCsvError().isEmpty());
    EXPECT_EQ(FileBytes(path), before);

    // Through the dialog, the failure is shown to the user.
    QString shown;
    // ExportDlg blocks until its dialog closes, so the handler has to be set beforehand.
    uitest::OnNextModal([&](QWidget *w) {
        auto *dlg = qobject_cast<QFileDialog *>(w);
        ASSERT_TRUE(dlg);
        // A folder stands where the file should go; done() takes the name without the
        // dialog's own checks, so the writer meets the failure.
        dlg->selectFile(dir.filePath("taken.csv"));
        // The error box opens while done() below is still running, so its handler is set first.
        // The condition picks out only a TVmMessageDialog, which is what the static casts inside
        // rely on.
        uitest::OnNextModal(
            [&](QWidget *box) {
                shown = static_cast<TVmMessageDialog *>(box)->Message()->text();
                static_cast<TVmMessageDialog *>(box)->accept();
            },
            dlg, [](QWidget *m) { return qobject_cast<TVmMessageDialog *>(m) != nullptr; });
        // QFileDialog makes done() protected; it can be called through the QDialog base, where it
        // is public.
        static_cast<QDialog *>(dlg)->done(QDialog::Accepted);
    });
    grid.ExportDlg(true, false);
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8("Nie można zapisać pliku"))) << qPrintable(shown);
}

TEST(CGrid, EnterWalkFollowsTheColumnRules)
{
    TCGrid grid;
    EXPECT_EQ(grid.columnWidth(1), 50);
    EXPECT_EQ(grid.rowHeight(1), 20);
    grid.SetColCount(4);
    grid.SetRowCount(3);
    // Two characters per column, starting at column 1: "t0" skips column 1 and "x1" makes column 2
    // a coordinate cell that stops the cursor only while empty. Column 3 has no pair and always
    // stops it.
    grid.SGI = "t0x1";
    grid.show();
    grid.setCurrentCell(1, 0);
    QTest::keyClick(&grid, Qt::Key_Return); // column 1 skipped, column 2 an empty coordinate cell
    EXPECT_EQ(grid.Col(), 2);
    grid.SetCells(2, 1, "5");
    grid.setCurrentCell(1, 0);
    QTest::keyClick(&grid, Qt::Key_Return); // filled coordinate cells are passed over
    EXPECT_EQ(grid.Col(), 3);
    EXPECT_EQ(grid.Row(), 1);
    QTest::keyClick(&grid, Qt::Key_Return); // last column: next row, column 1 skipped, 2 empty
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.Col(), 2);

    grid.SGI = "t0t0t0"; // every column skipped: the walk gives up where it began
    grid.setCurrentCell(1, 1);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 1);

    // Without rules no column is skipped, so row 2, column 3 is truly the last stop of the walk.
    grid.SGI.clear();
    grid.RowCountChanging = true;
    grid.setCurrentCell(2, 3);
    QTest::keyClick(&grid, Qt::Key_Return); // last cell: a new row
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.Col(), 1);
    grid.resize(grid.sizeHint());
    uitest::SaveArtifact(&grid, "TCGrid");
}

TEST(CGrid, RowMarksTitlesAndEmptyRows)
{
    TCGrid grid;
    grid.SetNaglowek({"", "Nazwa", "X"});
    grid.show();
    grid.setCurrentCell(2, 1);
    QTest::keyClick(&grid, Qt::Key_F5);
    EXPECT_EQ(grid.Cells(0, 2), ">");
    // The cursor stays on its row after F5 here, so the second press removes the mark set by the
    // first.
    QTest::keyClick(&grid, Qt::Key_F5);
    EXPECT_EQ(grid.Cells(0, 2), "");
    EXPECT_EQ(grid.ColIndexByTitle("nazwa"), 1);
    // The whole title has to match; the beginning of one is not enough.
    EXPECT_EQ(grid.ColIndexByTitle("Naz"), -1);

    grid.SetRowCount(3);
    grid.SetCells(1, 1, "a");
    grid.SetCells(1, 2, "b");
    grid.setCurrentCell(1, 1);
    // No row is empty and none may be added, so the answer is false, yet the cursor still goes to
    // the last row. TRvxGrid leaves it in place in that case.
    EXPECT_FALSE(grid.GoToEmptyRow());
    EXPECT_EQ(grid.Row(), 2);
    grid.RowCountChanging = true;
    EXPECT_TRUE(grid.GoToEmptyRow());
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Row(), 3);
    QTest::keyClick(&grid, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(grid.RowCount(), 5);
    grid.ClearGrid();
    grid.setCurrentCell(1, 1);
    grid.SetCells(1, 1, "x");
    QTest::keyClick(&grid, Qt::Key_K, Qt::ControlModifier); // the only data row is kept
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cells(1, 1), "");
}

TEST(ValEdit, ShowsACommaAndReadsWhatWasTyped)
{
    TValEdit edit;
    edit.SetPrecision(2);
    edit.SetValue(3.14159L);
    EXPECT_EQ(edit.text(), "3,14");
    // A precision of -1 shows only the digits the value needs, without padding: 0.1 gives "0,1".
    edit.SetPrecision(-1);
    edit.SetValue(0.1L);
    EXPECT_EQ(edit.text(), "0,1");
    edit.SetValue(-2.5L);
    // A half goes to the even neighbour, so -2.5 becomes -2 and not -3.
    EXPECT_EQ(edit.RoundValue(), -2);
    edit.SetPrecision(2);
    // Changing the precision rewrites the shown text at once.
    EXPECT_EQ(edit.text(), "-2,50");

    edit.show();
    edit.setFocus();
    edit.clear();
    QTest::keyClicks(&edit, "2.5");
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.text(), "2,50");
    edit.setText("abc");
    // Text without a leading number reads as zero.
    EXPECT_EQ(edit.Value(), 0.0L);
    edit.setText("12,5 m");
    // Reading stops after the number, so the unit behind it is ignored.
    EXPECT_EQ(edit.Value(), 12.5L);

    // The event is sent straight to the field, so the test does not depend on the window system
    // moving the focus. sendEvent works synchronously, which allows the same local event to be
    // used twice.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&edit, &out);
    EXPECT_EQ(edit.text(), "12,50");
    int exits = 0;
    edit.OnExit = [&](QObject *) { ++exits; };
    edit.setText("7");
    QApplication::sendEvent(&edit, &out);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(edit.text(), "7"); // the form's handler took the place of the rewrite
    uitest::SaveArtifact(&edit, "TValEdit");
}
