/*
 * Checks that the contents of a grid or a memo survive being stored as one section of an ini file,
 * and pins the text that lands on disk. A test prepares a file in its own temporary directory,
 * opens a TIniFile on it, writes or reads state through that object, and compares the raw bytes,
 * the restored cells or lines, or both. The file has to exist before a grid is written, so the
 * setup creates it first. Raw bytes matter because the encoding, line ends and neighbouring
 * sections must come through a write as well.
 */
#include "ControlStateStore.h"

#include "TestSupport.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Opened without the Text flag, so "\r\n" reaches the comparisons unchanged on each platform. A
// file that can't be opened gives the same empty array as an empty file.
QByteArray StoreFileBytes(const QString &aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need that. A failed assertion leaves this helper only,
// and the calling test runs on.
void StoreWriteFile(const QString &aPath, const QByteArray &aBytes)
{
    QFile file(aPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(aBytes), aBytes.size());
}

QByteArray StoreCp1250(const QString &aText)
{
    QStringEncoder encoder("windows-1250");
    // encode() gives a proxy that refers to the encoder and converts late. The QByteArray return
    // type forces the conversion while the local encoder still exists; returning auto would leave
    // a dangling reference.
    return encoder.encode(aText);
}

// Cells are addressed column first, then row. (2,1) and (1,2) stay empty to show that such cells
// get no line, while the last cell (2,2) is filled. GridComparison relies on both: it fills (1,2)
// and empties (2,2). The quotes and the leading blanks are there to test escaping and trimming.
TControlStateGrid StoreSampleGrid()
{
    TControlStateGrid grid(3, 3);
    grid.SetCell(0, 0, QStringLiteral("Nr"));
    grid.SetCell(1, 0, QStringLiteral("Opis"));
    grid.SetCell(2, 0, QStringLiteral("H"));
    grid.SetCell(0, 1, QStringLiteral("1"));
    grid.SetCell(1, 1, QStringLiteral("słup \"A\""));
    grid.SetCell(0, 2, QStringLiteral("2"));
    grid.SetCell(2, 2, QStringLiteral("  101.5"));
    return grid;
}

// Lists the cells row by row. The list doesn't carry the shape: 2x3 and 3x2 grids with the same
// sequence look equal, so tests that care compare the counts separately.
QStringList StoreCells(const IControlStateGrid &aGrid)
{
    QStringList cells;
    for (int r = 0; r < aGrid.RowCount(); ++r)
        for (int c = 0; c < aGrid.ColCount(); ++c)
            cells << aGrid.Cell(c, r);
    return cells;
}

} // namespace

TEST(ControlStateStore, GridBlockIsAppendedAsWrittenAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("form.ini"));
    TIniFile ini(path);
    // This write also creates the file. The next step changes it behind the back of the open ini
    // object, so the grid write has to work from what is on disk, or [Other] would be lost.
    ini.WriteString(QStringLiteral("TEdit"), QStringLiteral("Edit1"), QStringLiteral("x"));
    // An earlier block of the same grid goes: the section holds the grid alone.
    StoreWriteFile(path, StoreFileBytes(path) + "\n[Grid1]\nRowCount=9\nColCount=9\n0_0=old\n\n[Other]\nk=v\n");
    WriteGridState(ini, QStringLiteral("Grid1"), StoreSampleGrid());
    // Keys are column_row, so 2_0=H is column 2 of row 0. Counts come first, then the cells row by
    // row; 2_1 and 1_2 are absent because they are empty. A quote is stored as %%%034, and leading
    // blanks stay as they are.
    EXPECT_EQ(QString::fromUtf8(StoreFileBytes(path)),
              QStringLiteral("[TEdit]\nEdit1=x\n\n[Other]\nk=v\n"
                             "[Grid1]\nRowCount=3\nColCount=3\n0_0=Nr\n1_0=Opis\n2_0=H\n0_1=1\n"
                             "1_1=słup %%%034A%%%034\n0_2=2\n2_2=  101.5\n"));
    // The ini file sees the block at once.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Grid1"), QStringLiteral("1_1"), QString()), QStringLiteral("słup %%%034A%%%034"));

    TControlStateGrid back(1, 1);
    // Starts with the wrong size and an old text, so the checks below pass only if reading resizes
    // the grid and replaces its contents.
    back.SetCell(0, 0, QStringLiteral("stale"));
    ReadGridState(ini, QStringLiteral("Grid1"), back);
    EXPECT_EQ(back.RowCount(), 3);
    EXPECT_EQ(back.ColCount(), 3);
    EXPECT_EQ(StoreCells(back), StoreCells(StoreSampleGrid()));
    EXPECT_TRUE(GridStateMatches(ini, QStringLiteral("Grid1"), back));
}

TEST(ControlStateStore, GridOfEmptyCellsStoresTheCountsOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("form.ini"));
    StoreWriteFile(path, "[Other]\r\nk=v\r\n");
    TIniFile ini(path);
    // The constructor takes columns before rows: (4, 2) is stored as RowCount=2 and ColCount=4.
    TControlStateGrid empty(4, 2);
    WriteGridState(ini, QStringLiteral("G"), empty);
    // The file's own line ends.
    EXPECT_EQ(StoreFileBytes(path), QByteArray("[Other]\r\nk=v\r\n[G]\r\nRowCount=2\r\nColCount=4\r\n"));
    TControlStateGrid back(2, 5);
    // Cell (1,1) lies inside the restored 4x2 grid but has no line in the block. It must come back
    // empty, so reading has to clear cells and not just set those it finds.
    back.SetCell(1, 1, QStringLiteral("x"));
    ReadGridState(ini, QStringLiteral("G"), back);
    EXPECT_EQ(back.RowCount(), 2);
    EXPECT_EQ(back.ColCount(), 4);
    EXPECT_EQ(StoreCells(back).join(QString()), QString());
}

TEST(ControlStateStore, BrokenBlocksRestoreWhatTheyCan)
{
    struct Case {
        const char *Name;
        const char *File;
        int Rows, Cols;         // expected counts
        const char *Cells;      // expected cells, row-major, joined by "|"
    };
    // Keys split at the first '=', so 1_2=z=1 puts "z=1" in column 1 of row 2. With 3 rows of 2
    // columns that is the last of six cells, hence the five bars before it.
    const Case cases[] = {
        // Counts in another order: not the layout written, so each cell is read through the ini file.
        {"no RowCount line", "[G]\nColCount=2\nRowCount=2\n0_0=a\n1_1=\"q\"\n0_1=%%%034\n", 2, 2, "a||\"|q"},
        // A block shorter than its counts, with lines that are no cells.
        {"short block", "[G]\nRowCount=3\nColCount=2\n0_0=a\nnoequals\nx_1=bad\n1_y=bad\n1=bad\n1_2=z=1\n", 3, 2,
         "a|||||z=1"},
        // The block ends at an empty line or the next section.
        {"ends at empty line", "[G]\nRowCount=2\nColCount=1\n0_0=a\n\n0_1=b\n", 2, 1, "a|"},
        {"ends at section", "[G]\nRowCount=2\nColCount=1\n0_0=a\n[H]\n0_1=b\n", 2, 1, "a|"},
        // Cells outside the counts are passed over.
        {"outside", "[G]\nRowCount=1\nColCount=1\n0_0=a\n5_0=b\n0_-1=c\n", 1, 1, "a"},
        // Without a column count the grid keeps its own.
        {"no ColCount", "[G]\nRowCount=2\n0_0=a\n1_1=b\n", 2, 3, "a||||b|"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath(QString::fromLatin1(c.Name) + QStringLiteral(".ini"));
        StoreWriteFile(path, c.File);
        TIniFile ini(path);
        // Three columns to begin with, which is what the "no ColCount" case must keep: with
        // RowCount=2 it has six cells, and 1_1=b is at index 1*3+1=4.
        TControlStateGrid grid(3, 1);
        grid.SetCell(0, 0, QStringLiteral("old"));
        ReadGridState(ini, QStringLiteral("G"), grid);
        EXPECT_EQ(grid.RowCount(), c.Rows);
        EXPECT_EQ(grid.ColCount(), c.Cols);
        // Joining n cells gives n-1 bars, so empty cells still show up in the comparison.
        EXPECT_EQ(StoreCells(grid).join(QLatin1Char('|')), QString::fromUtf8(c.Cells));
    }
}

TEST(ControlStateStore, GridWithoutUsableRowCountIsLeftAlone)
{
    // Row count missing, empty, not a number, negative, far too large, or present only in another
    // section. ColCount=2 and 0_0=a are valid in the first five, yet must not be applied: the row
    // count has to be accepted before the grid is touched.
    const char *files[] = {"[G]\nColCount=2\n0_0=a\n", "[G]\nRowCount=\nColCount=2\n0_0=a\n",
                           "[G]\nRowCount=x2\nColCount=2\n0_0=a\n", "[G]\nRowCount=-1\nColCount=2\n0_0=a\n",
                           "[G]\nRowCount=99999999\nColCount=2\n0_0=a\n", "[Other]\nRowCount=2\n"};
    QTemporaryDir dir;
    int n = 0;
    for (const char *file : files) {
        SCOPED_TRACE(file);
        // Numbered names, since the file texts used as trace labels can't serve as file names.
        const QString path = dir.filePath(QStringLiteral("f%1.ini").arg(n++));
        StoreWriteFile(path, file);
        TIniFile ini(path);
        TControlStateGrid grid(1, 1);
        grid.SetCell(0, 0, QStringLiteral("kept"));
        ReadGridState(ini, QStringLiteral("G"), grid);
        EXPECT_EQ(grid.RowCount(), 1);
        EXPECT_EQ(grid.ColCount(), 1);
        EXPECT_EQ(grid.Cell(0, 0), QStringLiteral("kept"));
    }
}

TEST(ControlStateStore, Cp1250FileKeepsItsCodePage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sekcje.prt"));
    StoreWriteFile(path, StoreCp1250(QStringLiteral("[Opcje]\r\nNazwa=Przekrój Łódź\r\n")));
    TIniFile ini(path);
    TControlStateGrid grid(2, 2);
    grid.SetCell(0, 0, QStringLiteral("Źdźbło"));
    // The euro sign is part of windows-1250, so nothing here forces a change of encoding.
    grid.SetCell(1, 1, QStringLiteral("żółć €"));
    WriteGridState(ini, QStringLiteral("Tabela"), grid);

    const QByteArray bytes = StoreFileBytes(path);
    // Compares the whole file, so the older section must keep its bytes and the new block must
    // follow both the code page and the "\r\n" line ends.
    EXPECT_EQ(bytes, StoreCp1250(QStringLiteral("[Opcje]\r\nNazwa=Przekrój Łódź\r\n[Tabela]\r\nRowCount=2\r\nColCount=2\r\n"
                                           "0_0=Źdźbło\r\n1_1=żółć €\r\n")));
    TControlStateGrid back(1, 1);
    ReadGridState(ini, QStringLiteral("Tabela"), back);
    EXPECT_EQ(StoreCells(back), StoreCells(grid));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Opcje"), QStringLiteral("Nazwa"), QString()), QStringLiteral("Przekrój Łódź"));
}

TEST(ControlStateStore, TextTheCodePageLacksTurnsTheWholeFileIntoUtf8)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sekcje.prt"));
    StoreWriteFile(path, StoreCp1250(QStringLiteral("[Opcje]\nNazwa=Łódź\n")));
    TIniFile ini(path);
    TControlStateGrid grid(1, 1);
    // Cyrillic letters have no place in windows-1250, so this one cell decides the encoding of the
    // whole file.
    grid.SetCell(0, 0, QStringLiteral("Київ"));
    WriteGridState(ini, QStringLiteral("T"), grid);
    const QByteArray bytes = StoreFileBytes(path);
    // A byte order mark comes first, and the older section is encoded anew with the block.
    // Appending UTF-8 to the old bytes would leave two encodings in one file.
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF") + QStringLiteral("[Opcje]\nNazwa=Łódź\n[T]\nRowCount=1\nColCount=1\n0_0=Київ\n").toUtf8());
    EXPECT_FALSE(bytes.contains('?'));
    TControlStateGrid back;
    ReadGridState(ini, QStringLiteral("T"), back);
    EXPECT_EQ(back.Cell(0, 0), QStringLiteral("Київ"));
    // The ini object was opened on the windows-1250 bytes and must still read the old section
    // correctly after the conversion.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Opcje"), QStringLiteral("Nazwa"), QString()), QStringLiteral("Łódź"));
}

TEST(ControlStateStore, GridBlockNeedsAnExistingFile)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("missing.ini")));
    EXPECT_THROW(WriteGridState(ini, QStringLiteral("G"), TControlStateGrid(1, 1)), EIniFileException);
    // A path that exists but is a directory fails just like a missing file.
    TIniFile folder(dir.path());
    EXPECT_THROW(WriteGridState(folder, QStringLiteral("G"), TControlStateGrid(1, 1)), EIniFileException);
    const QString path = dir.filePath(QStringLiteral("f.ini"));
    StoreWriteFile(path, "");
    TIniFile ini2(path);
    // A ']' in the name would close the section header early, so the name is refused.
    EXPECT_THROW(WriteGridState(ini2, QStringLiteral("a]b"), TControlStateGrid(1, 1)), EIniFileException);
    EXPECT_NO_THROW(WriteGridState(ini2, QStringLiteral("G"), TControlStateGrid(1, 1)));
    // An empty file is enough to write to. Only [G] is there, so the refused name left nothing
    // behind.
    EXPECT_EQ(StoreFileBytes(path), QByteArray("[G]\nRowCount=1\nColCount=1\n"));
}

TEST(ControlStateStore, CellLineBreaksBecomeBlanks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.ini"));
    StoreWriteFile(path, "[A]\nk=v");
    TIniFile ini(path);
    TControlStateGrid grid(2, 1);
    // The pair "\r\n" turns into one blank, not two: "a\r\nb\nc" is stored as "a b c". A raw break
    // would split the cell over several lines of the block, so the original breaks are given up.
    grid.SetCell(0, 0, QStringLiteral("a\r\nb\nc"));
    // Looks like a section header, but is harmless behind its key: the stored line is 1_0=[x].
    grid.SetCell(1, 0, QStringLiteral("[x]"));
    WriteGridState(ini, QStringLiteral("G"), grid);
    // The last line of the file ends before the block starts.
    EXPECT_EQ(StoreFileBytes(path), QByteArray("[A]\nk=v\n[G]\nRowCount=1\nColCount=2\n0_0=a b c\n1_0=[x]\n"));
    TControlStateGrid back;
    ReadGridState(ini, QStringLiteral("G"), back);
    EXPECT_EQ(back.Cell(0, 0), QStringLiteral("a b c"));
    EXPECT_EQ(back.Cell(1, 0), QStringLiteral("[x]"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), QString()), QStringLiteral("v"));
}

TEST(ControlStateStore, GridComparison)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.ini"));
    StoreWriteFile(path, "");
    TIniFile ini(path);
    WriteGridState(ini, QStringLiteral("G"), StoreSampleGrid());
    // Puts a section behind the block, so the comparison has to end at the next header and not at
    // the end of the file.
    ini.WriteString(QStringLiteral("After"), QStringLiteral("k"), QStringLiteral("v"));

    struct Case {
        const char *Name;
        std::function<void(TControlStateGrid &)> Change;
        bool Equal;
    };
    const Case cases[] = {
        {"unchanged", [](TControlStateGrid &) {}, true},
        {"cell changed", [](TControlStateGrid &g) { g.SetCell(1, 1, QStringLiteral("słup A")); }, false},
        {"cell filled", [](TControlStateGrid &g) { g.SetCell(1, 2, QStringLiteral("x")); }, false},
        {"first cell emptied", [](TControlStateGrid &g) { g.SetCell(0, 0, QString()); }, false},
        // The block holds a line more than the grid has cells.
        {"last cell emptied", [](TControlStateGrid &g) { g.SetCell(2, 2, QString()); }, false},
        {"row added", [](TControlStateGrid &g) { g.SetRowCount(4); }, false},
        {"column removed", [](TControlStateGrid &g) { g.SetColCount(2); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh sample for each case, so that changes don't add up.
        TControlStateGrid grid = StoreSampleGrid();
        c.Change(grid);
        EXPECT_EQ(GridStateMatches(ini, QStringLiteral("G"), grid), c.Equal);
    }
    // A section that doesn't exist counts as different.
    EXPECT_FALSE(GridStateMatches(ini, QStringLiteral("Missing"), StoreSampleGrid()));
}

TEST(ControlStateStore, MemoLinesKeepBlanksAndEmptyLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.ini"));
    StoreWriteFile(path, "[TEdit]\nE=1\n");
    TIniFile ini(path);
    const QStringList lines = MemoTextLines(QStringLiteral("  wcięty\n\nkoniec  \n\"cytat\""));
    ASSERT_EQ(lines.size(), 4);
    WriteMemoState(ini, QStringLiteral("Memo1"), lines);
    // Each line is wrapped in a pair of quotes, which protects blanks at its ends and makes an
    // empty line a visible value. Quotes inside aren't escaped, unlike in grid cells: "cytat" with
    // its own quotes is stored with two at each end, and reading takes off one pair.
    EXPECT_EQ(QString::fromUtf8(StoreFileBytes(path)),
              QStringLiteral("[TEdit]\nE=1\n[Memo1]\n0=\"  wcięty\"\n1=\"\"\n2=\"koniec  \"\n3=\"\"cytat\"\"\n"));
    EXPECT_EQ(ReadMemoState(ini, QStringLiteral("Memo1")), lines);
    EXPECT_TRUE(MemoStateMatches(ini, QStringLiteral("Memo1"), lines));
    EXPECT_FALSE(MemoStateMatches(ini, QStringLiteral("Memo1"), lines.mid(0, 3)));
    // One extra empty line makes a difference too, just as one line fewer does above.
    EXPECT_FALSE(MemoStateMatches(ini, QStringLiteral("Memo1"), lines + QStringList{QString()}));
    QStringList changed = lines;
    changed[1] = QStringLiteral(" ");
    EXPECT_FALSE(MemoStateMatches(ini, QStringLiteral("Memo1"), changed));

    // Written again: the section is replaced, not added to.
    WriteMemoState(ini, QStringLiteral("Memo1"), {QStringLiteral("one")});
    // Leftover keys 1 to 3 would be read as further lines here.
    EXPECT_EQ(ReadMemoState(ini, QStringLiteral("Memo1")), QStringList{QStringLiteral("one")});
    EXPECT_EQ(MemoTextLines(QString()), QStringList());
    // A break at the end of the text yields a last empty line, whereas an empty text has no lines
    // at all.
    EXPECT_EQ(MemoTextLines(QStringLiteral("a\r\nb\n")), QStringList({"a", "b", ""}));
}

TEST(ControlStateStore, MemoStopsAtTheFirstMissingKey)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.ini"));
    // Key 3 is missing, so key 4 is never reached. Key 2 holds an empty line, which must not be
    // taken for the end.
    StoreWriteFile(path, "[Memo1]\n0=\"a\"\n1=\" b\"\n2=\"\"\n4=\"e\"\n");
    TIniFile ini(path);
    EXPECT_EQ(ReadMemoState(ini, QStringLiteral("Memo1")), QStringList({"a", " b", ""}));
    EXPECT_EQ(ReadMemoState(ini, QStringLiteral("None")), QStringList());
}
