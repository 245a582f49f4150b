/*
 * Checks how an object-definition table becomes CAD object templates, along with the steps around
 * it: per-scale values, layer names, key-ins, menu import, saving and loading. A table is read
 * from the sample catalogue or built in memory, and the grid is pointed at it through ODG.
 * UpdateColIds then ties the known columns to the header, and CreateTemplateBaseFromGrid walks the
 * rows from the root down to the leaves. That order matters, so the tests call UpdateColIds again
 * after swapping a table. The walk reports trouble through LastError, while the recording CAD link
 * captures colour requests and sets the platform.
 */
#include "AttrKvParser.h"
#include "KeyValueString.h"
#include "RecordingCadLink.h"
#include "TestSupport.h"
#include "TrelvoCsvTools.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::TRecordingCadLinkScope;

namespace {

// A table in memory: the header names get the 5-character format prefix; row 1 is the working
// row, row 2 the root.
void TrelvoTestFill(TObjDefGridTable &aTable, const QStringList &aColumns, const std::vector<QStringList> &aRows)
{
    aTable.SetColCount(static_cast<int>(aColumns.size()));
    // Two rows more than the data: row 0 for the header and row 1 for the working row. Data row r
    // therefore lands in table row r + 2, so the first entry given is the root in row 2.
    aTable.SetRowCount(static_cast<int>(aRows.size()) + 2);
    for (int c = 0; c < aColumns.size(); ++c)
        aTable.SetCells(c, 0, "t    " + aColumns.at(c));
    aTable.SetCells(0, 1, "_last_attr");
    for (size_t r = 0; r < aRows.size(); ++r)
        for (int c = 0; c < aRows[r].size(); ++c)
            aTable.SetCells(c, static_cast<int>(r) + 2, aRows[r].at(c));
}

QStringList TrelvoTestRow(const TObjDefGridTable &aTable, int aRow)
{
    QStringList cells;
    for (int c = 0; c < aTable.ColCount(); ++c)
        cells << aTable.Cells(c, aRow);
    return cells;
}

class TrelvoCsvGrid : public ::testing::Test
{
protected:
    // The assertion inside leaves only this helper when loading fails; the calling test still runs
    // on. With nrsc at 2, a cell holding one value per scale yields its second value.
    void LoadCatalogue()
    {
        Grid.ODG = &Table;
        ASSERT_TRUE(Grid.LoadGrid(testsupport::DataPath("gisformats/objdef/catalogue.csv"))) << Grid.LastError().toStdString();
        Grid.UpdateColIds();
        Grid.nrsc = 2;
    }

    // The declaration order matters because members are destroyed in reverse. The grid keeps a
    // plain pointer to Table, so Table must outlive it, and the link scope is in place before
    // either exists.
    TRecordingCadLinkScope Cad;
    TObjDefGridTable Table;
    TTrelvoCsvGrid Grid;
};

} // namespace

TEST_F(TrelvoCsvGrid, CatalogueWithInheritanceGivesOneTemplatePerLeaf)
{
    LoadCatalogue();
    EXPECT_EQ(Table.Cells(0, 1), "_last_attr");
    EXPECT_EQ(Table.ColWidth(2), 120);
    EXPECT_EQ(Table.ColWidth(15), cObjDefDefaultColWidth); // widths end at the -1
    Grid.SymbolNamePrefix = "z_";

    const auto templates = Grid.CreateTemplateBaseFromGrid();
    ASSERT_TRUE(Grid.LastError().isEmpty()) << Grid.LastError().toStdString();
    QStringList longIds;
    for (int i = 0; i < templates->Count(); ++i)
        longIds << templates->GetItem(i).LongId + " | " + templates->GetItem(i).AlternateLongId;
    // Each entry pairs LongId with AlternateLongId. Both follow the ids from the category down,
    // and the alternate one ends with a star and the leaf's description, as in "K1;P*Ściana". The
    // first leaf has the star form "*S" in both.
    EXPECT_EQ(longIds, QStringList({"K1;O2;*S | K1;O2;*S", "K1;O2;P | K1;O2;P*Ściana", "K1;P | K1;P*Ściana",
                                    "K1;T | K1;T*Opis budynku"}));

    const TCadObjTemplate s = templates->GetItem(0);
    EXPECT_EQ(s.Code, "BUBD");
    EXPECT_EQ(s.GeometryType, "Symbol");
    EXPECT_FALSE(s.PlaceMultiple);
    EXPECT_EQ(s.SymbolName, "z_sym_b");
    EXPECT_EQ(s.CadProperties.Layer, "BUD");                // from the category
    EXPECT_EQ(s.CadProperties.Color, 3);
    EXPECT_EQ(s.CadProperties.Linetype, "X Y");             // "&" stands for the root's value
    EXPECT_EQ(s.UserCommand, "1");                          // $case on the code
    EXPECT_EQ(s.GML_Target, "GM_Point");
    EXPECT_TRUE(s.GPPT);
    EXPECT_EQ(s.Category, "Budynki");
    EXPECT_EQ(s.Subcategory, "Mury");
    // The path from root to leaf as table rows: 2 is the root and 5 the leaf's own row. The
    // vectors ent and menucolor run parallel to it, so index 1 is the category "Budynki" in row 3.
    EXPECT_EQ(s.eit, (std::vector<qint32>{2, 3, 4, 5}));
    EXPECT_EQ(s.ent, (std::vector<QString>{"", "Budynki", "Mury", "S"}));
    EXPECT_EQ(s.menucolor, (std::vector<qint32>{1, 5, 6, 7}));
    EXPECT_EQ(s.FileName, "s.dwg");
    EXPECT_EQ(KvGetValue(s.Extras, "uwagi"), "uwaga S");
    EXPECT_TRUE(s.Enabled);

    // One row under two parents: two templates that differ in their category path.
    const TCadObjTemplate p1 = templates->GetItem(1);
    const TCadObjTemplate p2 = templates->GetItem(2);
    EXPECT_EQ(p1.Subcategory, "Mury");
    EXPECT_EQ(p2.Subcategory, "Ściana");
    EXPECT_EQ(p1.CadProperties.Color, 4);
    EXPECT_TRUE(p1.CadProperties.IsSelfColor);
    // The colour texts asked of the CAD link: one per leaf, the own-value mark taken off.
    EXPECT_EQ(Cad.Link->ColorSpecs, QStringList({"3", "4", "4", "3"}));

    // The label template named by $OPIS gives the object its text properties.
    const TCadObjTemplate t = templates->GetItem(3);
    EXPECT_EQ(t.GeometryType, "Text");
    EXPECT_DOUBLE_EQ(t.TextProperties.Height, 2.5);
    EXPECT_EQ(p1.TextProperties.Height, t.TextProperties.Height);
    EXPECT_EQ(p1.TextProperties.AttrName, "nazwa");
    EXPECT_EQ(KvGetValue(p1.Extras, "AL"), "nazwa");
    EXPECT_EQ(p1.TextCadProperties.Layer, "BUD");

    // The walk works on a copy: the table keeps its cells, the working row is emptied.
    EXPECT_EQ(Table.Cells(12, 5), "$case($(kod),A:BUBD=1,C=2,9)");
    EXPECT_EQ(Table.Cells(4, 5), "BUBD");
    // Every cell of the working row must be blank after the walk, including the "_last_attr"
    // marker that loading put in its first cell.
    EXPECT_EQ(TrelvoTestRow(Table, 1), QStringList(Table.ColCount(), QString()));
}

TEST_F(TrelvoCsvGrid, HiddenCategoriesAndTheTreeRoot)
{
    LoadCatalogue();
    // With hiding switched off the same catalogue gives five templates instead of four; the extra
    // one sits under the category "Ukryte".
    Grid.HideUndefinedDefs = false;
    const auto all = Grid.CreateTemplateBaseFromGrid();
    ASSERT_EQ(all->Count(), 5);
    const TCadObjTemplate q = all->GetItemByCode("UKQ");
    EXPECT_EQ(q.Category, "Ukryte");
    EXPECT_TRUE(q.Enabled); // its own row is not disabled
    Grid.nrsc = 1;
    EXPECT_EQ(Grid.CreateTemplateBaseFromGrid()->Count(), 5); // scale 1 is not switched off

    // A root without children counts as a leaf itself and gives one template. A table with no data
    // rows at all gives an empty result.
    TObjDefGridTable rootOnly;
    TrelvoTestFill(rootOnly, {"id", "obiekt nadrzędny", "opis", "kod"}, {{"R", "", "Korzeń", "ROOT"}});
    TTrelvoCsvGrid grid;
    grid.ODG = &rootOnly;
    grid.UpdateColIds();
    const auto one = grid.CreateTemplateBaseFromGrid();
    ASSERT_EQ(one->Count(), 1);
    EXPECT_EQ(one->GetItem(0).Id, "R");

    TObjDefGridTable headerOnly;
    TrelvoTestFill(headerOnly, {"id", "obiekt nadrzędny"}, {});
    grid.ODG = &headerOnly;
    grid.UpdateColIds();
    EXPECT_EQ(grid.CreateTemplateBaseFromGrid()->Count(), 0);
}

TEST_F(TrelvoCsvGrid, PlaceholdersAndInheritanceOfOneCell)
{
    // The first three texts fill the user command of the root, the category K and the leaf below
    // it. An empty cell takes the value from above, and "&" inserts that value into the cell's own
    // text. With "Z", "Y &" and "X &" the category becomes "Y Z" and the leaf "X Y Z".
    struct Case {
        QString root, parent, child, code;
        QString expected;
    };
    // In "$case($(kod),A:B=1,C=2,9)" the code is filled in first, then compared. B matches the
    // alternatives A:B and gives 1, C gives 2, and D falls through to the closing 9. Without any
    // pair, the $case text stays as it is with only the code replaced. "$$(styl linii)" takes the
    // inherited "a|b|c" at scale 2, which is "b".
    const Case cases[] = {
        {"", "Y", "X &", "B", "X Y"},
        {"", "Y", "", "B", "Y"},
        {"Z", "", "", "B", "Z"},
        {"Z", "Y &", "X &", "B", "X Y Z"},
        {"", "", "$case($(kod),A:B=1,C=2,9)", "B", "1"},
        {"", "", "$case($(kod),A:B=1,C=2,9)", "C", "2"},
        {"", "", "$case($(kod),A:B=1,C=2,9)", "D", "9"},
        {"", "", "$case($(kod),9)", "B", "$case(B,9)"},
        {"", "", "<$$(styl linii)>", "B", "<b>"},
        {"", "", "<$$(styl linii)>", "#", "<b>"},
    };
    for (const Case &c : cases) {
        TObjDefGridTable table;
        TrelvoTestFill(table, {"id", "obiekt nadrzędny", "komenda użytkownika", "kod", "styl linii"},
                       {{"", "", c.root, "", "a|b|c"}, {"K", "_default_attr", c.parent}, {"", "K", c.child, c.code}});
        TTrelvoCsvGrid grid;
        grid.ODG = &table;
        grid.UpdateColIds();
        grid.nrsc = 2;
        const auto templates = grid.CreateTemplateBaseFromGrid();
        ASSERT_EQ(templates->Count(), 1);
        EXPECT_EQ(templates->GetItem(0).UserCommand, c.expected) << c.child.toStdString() << " " << c.code.toStdString();
    }
}

TEST_F(TrelvoCsvGrid, PerScaleValues)
{
    struct Case {
        QString cell;
        int nrsc;
        QString expected;
    };
    // The scale number counts from 1, and a number past the end takes the last value, so scale 5
    // of "a|b|c" is "c". Both "|" and ";" separate values but a space does not, so "a b|c d" at
    // scale 1 stays "a b".
    for (const Case &c : {Case{"a|b|c", 2, "b"}, Case{"a|b|c", 5, "c"}, Case{"a;b;c", 2, "b"}, Case{"single", 4, "single"},
                          Case{"a b|c d", 1, "a b"}}) {
        Grid.nrsc = c.nrsc;
        EXPECT_EQ(Grid.StringFromStringArrayByScale(c.cell), c.expected) << c.cell.toStdString();
    }
    TObjDefGridTable table;
    TrelvoTestFill(table, {"id", "obiekt nadrzędny", "styl linii", "kolor"}, {{"", "", "#", "#"}});
    Grid.ODG = &table;
    Grid.UpdateColIds();
    // A lone "#" in the line style or colour column reads as empty, and so does a column index of
    // -1.
    EXPECT_EQ(Grid.CellValue(Grid.col_StylLinii, 2), "");
    EXPECT_EQ(Grid.CellValue(Grid.col_Kolor, 2), "");
    EXPECT_EQ(Grid.CellValue(-1, 2), "");
    EXPECT_EQ(Grid.StdProperty("!5"), "5");
    EXPECT_EQ(Grid.CorrectLineStyleName("-1"), "bylayer");
    EXPECT_EQ(Grid.CorrectLineStyleName("a/b"), "a b");
    // The slash in a line style name is kept or replaced by a space depending on the link's
    // platform, so the same call is repeated after the platform changes.
    Cad.Link->Platform = 2;
    EXPECT_EQ(Grid.CorrectLineStyleName("a/b"), "a/b");
}

TEST_F(TrelvoCsvGrid, LayerNamesFromTheScheme)
{
    struct Case {
        int platform;
        QString level, description, expected;
    };
    // $ELM becomes the description up to its bracket, so "Budynek (mieszkalny)" gives "Budynek".
    // The platform decides what happens to "/" and "." in the level: underscores for 12, spaces
    // for 2, unchanged for 31.
    for (const Case &c : {Case{12, "BUD", "Budynek (mieszkalny)", "BUD - Budynek"},
                          Case{12, "B/U.D", "Budynek", "B_U_D - Budynek"},
                          Case{2, "B/U.D", "Budynek", "B U D - Budynek"},
                          Case{31, "B/U.D", "Budynek", "B/U.D - Budynek"}}) {
        Cad.Link->Platform = c.platform;
        TObjDefGridTable table;
        TrelvoTestFill(table, {"id", "obiekt nadrzędny", "opis", "MZ2021 warstwa"},
                       {{"", "", "Katalog", ""}, {"", "_default_attr", c.description, c.level}});
        TTrelvoCsvGrid grid;
        grid.ODG = &table;
        // The two lists are filled in pairs, so the heading "MZ2021 warstwa" stands in for the
        // column "warstwa". The scheme below refers to the column by that same heading.
        grid.ColNameSl << "warstwa";
        grid.ColOverrideSl << "MZ2021 warstwa";
        grid.UpdateColIds();
        grid.CreateLayersByScheme = true;
        grid.LayerNameScheme = "$(MZ2021 warstwa) - $ELM";
        const auto templates = grid.CreateTemplateBaseFromGrid();
        ASSERT_EQ(templates->Count(), 1);
        EXPECT_EQ(templates->GetItem(0).CadProperties.Layer, c.expected) << c.platform;
    }
}

TEST_F(TrelvoCsvGrid, CyclesAndTooDeepTreesAreReportedWithThePath)
{
    TObjDefGridTable cycle;
    // B lists both A and C as parents while C hangs under B, so the walk enters at A and comes
    // back to B. The message gives the path by ids, ending with the entry that was met twice.
    TrelvoTestFill(cycle, {"id", "obiekt nadrzędny", "opis"},
                   {{"", "", "root"}, {"A", "_default_attr", "a"}, {"B", "A;C", "b"}, {"C", "B", "c"}});
    Grid.ODG = &cycle;
    Grid.UpdateColIds();
    const auto none = Grid.CreateTemplateBaseFromGrid();
    EXPECT_EQ(none->Count(), 0);
    EXPECT_TRUE(Grid.LastError().contains("A > B > C > B")) << Grid.LastError().toStdString();

    std::vector<QStringList> rows{{"", "", "root"}};
    // Builds a chain L0 to L34, each entry under the one before it. These 35 levels exceed the
    // limit of 30, so the walk gives no template and names the limit and the path.
    for (int i = 0; i < 35; ++i)
        rows.push_back({QString("L%1").arg(i), i == 0 ? QString("_default_attr") : QString("L%1").arg(i - 1),
                        QString("level %1").arg(i)});
    TObjDefGridTable deep;
    TrelvoTestFill(deep, {"id", "obiekt nadrzędny", "opis"}, rows);
    Grid.ODG = &deep;
    Grid.UpdateColIds();
    EXPECT_EQ(Grid.CreateTemplateBaseFromGrid()->Count(), 0);
    EXPECT_TRUE(Grid.LastError().contains("30")) << Grid.LastError().toStdString();
    EXPECT_TRUE(Grid.LastError().contains("L0 > L1")) << Grid.LastError().toStdString();

    // Two entries on each of 25 levels, each under both entries of the level above: 2^25 paths.
    std::vector<QStringList> lattice{{"", "", "root"}};
    // Only 51 rows, yet the number of paths doubles with each level, so the depth limit alone
    // would not stop the walk; a limit on visited entries must. In "a%1;b%1" a single arg call
    // fills both places, which puts the entry under both parents.
    for (int level = 0; level < 25; ++level)
        for (const char *side : {"a", "b"})
            lattice.push_back({QString("%1%2").arg(side).arg(level),
                               level == 0 ? QString("_default_attr") : QString("a%1;b%1").arg(level - 1),
                               QString("%1%2").arg(side).arg(level)});
    TObjDefGridTable wide;
    TrelvoTestFill(wide, {"id", "obiekt nadrzędny", "opis"}, lattice);
    Grid.ODG = &wide;
    Grid.UpdateColIds();
    const auto cut = Grid.CreateTemplateBaseFromGrid();
    EXPECT_LT(cut->Count(), TTrelvoCsvGrid::cMaxWalkEntries);
    EXPECT_TRUE(Grid.LastError().contains("100000")) << Grid.LastError().toStdString();

    // Thirty levels are still walked.
    rows.resize(31);
    TObjDefGridTable thirty;
    TrelvoTestFill(thirty, {"id", "obiekt nadrzędny", "opis"}, rows);
    Grid.ODG = &thirty;
    Grid.UpdateColIds();
    const auto leaf = Grid.CreateTemplateBaseFromGrid();
    ASSERT_EQ(leaf->Count(), 1) << Grid.LastError().toStdString();
    EXPECT_EQ(leaf->GetItem(0).ent.size(), 31u);
}

TEST_F(TrelvoCsvGrid, ByLayerCheckReportsTheFirstConflict)
{
    TObjDefGridTable table;
    // A and B both inherit the layer "BUD" from K but ask for colours 3 and 5, so the layer cannot
    // supply one colour for both. The type "Line1" comes from the root and appears in the report
    // as "Line".
    TrelvoTestFill(table, {"id", "obiekt nadrzędny", "opis", "typ", "warstwa", "kolor"},
                   {{"", "", "root", "Line1", "", ""},
                    {"K", "_default_attr", "Budynki", "", "BUD", ""},
                    {"", "K", "A", "", "", "3"},
                    {"", "K", "B", "", "", "5"}});
    Grid.ODG = &table;
    Grid.UpdateColIds();
    bool ok = true;
    QString rep;
    Grid.CheckColumnForByLayer("kolor", ok, rep);
    EXPECT_FALSE(ok);
    EXPECT_EQ(rep, "Wykryto konfikt na warstwie \"BUD\"\rkolor=3  -   [Line] Budynki > A\r"
                   "kolor=5  -   [Line] Budynki > B\r");
    // Row 5 is entry B and column 5 its colour. The "!" marks the value as the object's own, which
    // takes it out of the comparison. Since ok is still false from the first call, the check has
    // to set it back to true itself.
    table.SetCells(5, 5, "!5");
    Grid.CheckColumnForByLayer("kolor", ok, rep);
    EXPECT_TRUE(ok) << rep.toStdString();
}

TEST_F(TrelvoCsvGrid, SavedTableLoadsBackAndABrokenLineIsReported)
{
    LoadCatalogue();
    Table.SetColWidth(3, 77);
    QTemporaryDir dir;
    const QString path = dir.filePath("katalog.csv");
    ASSERT_TRUE(Grid.SaveGrid(path)) << Grid.LastError().toStdString();
    EXPECT_EQ(Table.Cells(0, 1), "_last_attr");
    EXPECT_EQ(Table.Cells(1, 1), "");

    TObjDefGridTable back;
    TTrelvoCsvGrid grid;
    grid.ODG = &back;
    ASSERT_TRUE(grid.LoadGrid(path)) << grid.LastError().toStdString();
    ASSERT_EQ(back.RowCount(), Table.RowCount());
    for (int r = 0; r < Table.RowCount(); ++r)
        EXPECT_EQ(TrelvoTestRow(back, r), TrelvoTestRow(Table, r)) << r;
    EXPECT_EQ(back.ColWidth(3), 77);

    // The quote opened on the fourth line is never closed and swallows the rest of the file. The
    // error must name the line where the quote began, not the end of the file.
    testsupport::WriteFileBytes(dir.filePath("zly.csv"), "t    id;t    opis\r\n10;10\r\nR;root\r\nA;\"nie zamknięty\r\nB;b\r\n");
    EXPECT_FALSE(grid.LoadGrid(dir.filePath("zly.csv")));
    EXPECT_TRUE(grid.LastError().contains("zly.csv")) << grid.LastError().toStdString();
    EXPECT_TRUE(grid.LastError().contains("wiersz 4")) << grid.LastError().toStdString();
    EXPECT_EQ(back.Cells(2, 4), Table.Cells(2, 4)); // nothing read before is lost
    EXPECT_FALSE(grid.LoadGrid(dir.filePath("brak.csv")));
    EXPECT_TRUE(grid.LastError().contains("brak.csv"));
}

TEST_F(TrelvoCsvGrid, ParentListsMatchWholeItems)
{
    struct Case {
        QString item, list;
        bool contains;
    };
    // "K10" and "XK1" contain the text K1 without being that item. In "O2;K1X;K1;" a near miss
    // comes before the real match, so the search must carry on past it; the trailing semicolon
    // does no harm.
    for (const Case &c : {Case{"K1", "K1", true}, Case{"K1", "K1;O2", true}, Case{"K1", "O2;K1", true},
                          Case{"K1", "O2;K1;P", true}, Case{"K1", "K10;K11", false}, Case{"K1", "XK1;K1X", false},
                          Case{"K1", "", false}, Case{"K1", "K1X;K1", true}, Case{"K1", "O2;K1X;K1;", true}}) {
        EXPECT_EQ(TTrelvoCsvGrid::ListContains(c.item, c.list), c.contains) << c.list.toStdString();
    }
}

TEST_F(TrelvoCsvGrid, KeyInsAreTakenOutOneByOne)
{
    struct Case {
        QString text, key, value, rest;
    };
    // The matching entry is cut out of the text in place together with its separator, and its
    // value is returned. Keys match in any letter case and may be followed by "=" or a space.
    // "xlv" is not taken for "lv": the result is then empty and the text stays unchanged.
    for (const Case &c : {Case{"lv=BUD;co=3", "lv", "BUD", "co=3"}, Case{"a=1;PLACE smartline;b", "place", "smartline", "a=1;b"},
                          Case{"xlv=1;co=2", "lv", "", "xlv=1;co=2"}, Case{"", "lv", "", ""},
                          Case{"co=3;LV=Mała", "lv", "Mała", "co=3"}}) {
        QString text = c.text;
        EXPECT_EQ(TTrelvoCsvGrid::ExtractKeyIn(text, c.key), c.value) << c.text.toStdString();
        EXPECT_EQ(text, c.rest) << c.text.toStdString();
    }
}

TEST_F(TrelvoCsvGrid, MenuFileBecomesDefinitionRows)
{
    const QStringList columns{"id", "obiekt nadrzędny", "opis", "typ", "warstwa", "kolor", "nr grubości linii",
                              "nazwa symbolu", "wys. tekstu", "wys./szer. tekstu", "inne atrybuty", "font",
                              "menu kolor", "komenda użytkownika"};
    TrelvoTestFill(Table, columns, {{"", "", "Katalog"}});
    Grid.ODG = &Table;
    Grid.UpdateColIds();
    Grid.LoadObjDefSBM(testsupport::DataPath("gisformats/objdef/menu.txt"));
    std::vector<QStringList> rows;
    // Row 2 is the root given above, so the imported rows start at 3. Both categories come first,
    // then the items, which name their category's id as parent; an item outside a category hangs
    // under "_default_attr".
    for (int r = 3; r < Table.RowCount(); ++r)
        rows.push_back(TrelvoTestRow(Table, r));
    const std::vector<QStringList> expected{
        {"budynki", "_default_attr", "Budynki", "", "", "", "", "", "", "", "", "", "", ""},
        {"drogi", "_default_attr", "Drogi", "", "", "", "", "", "", "", "", "", "255", ""},
        {"", "budynki", "Ściana", "Line", "BUD", "3", "1", "", "", "", "", "", "", ""},
        {"", "budynki", "Opis", "Text", "OPI", "", "", "", "2.5", "1", "3", "Arial", "", "zapisz"},
        {"", "budynki", "Symbol", "Line", "BUD", "", "", "bud_sym", "", "", "", "", "", ""},
        {"", "_default_attr", "Mur", "Line", "BUD", "3", "1", "", "", "", "", "", "", ""},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], expected[i]) << i;

    // The two imports treat a missing file differently: the menu import throws, while the other
    // one returns and leaves the number of rows as it was.
    EXPECT_THROW(Grid.LoadObjDefSBM("/nonexistent/menu.txt"), Exception);
    const int before = Table.RowCount();
    Grid.LoadObjDefMDB1("/nonexistent/catalogue.mdb");
    EXPECT_EQ(Table.RowCount(), before);
}
