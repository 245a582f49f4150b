// The cross-section document headless: columns by title, tags, vertex rows, distances, the
// location of a point on the section, section files (the old layout's migration, both encodings,
// files that are no section files) and the question before the document is replaced.
#include "CrossSectionFrm.h"

#include "AppShellServices.h"
#include "FileDialogs.h"
#include "SimpleGrid.h"
#include "StdDialogs.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A document with the columns of a new section: " ", "nr", "x", "y", "odległości [m]",
// "rzędne [m]", "użytki", "opis punktu", "specjalne".
void SectionDocSetColumns(TCrossSectionFrm &aForm, int aRows)
{
    // The index in this list is the column number, and the tests rely on it: SectionDocFill writes
    // to columns 1 to 4 and 8, and the expectations name 5 for elevations and 8 for the special
    // column. Moving a title means changing all of those.
    const QStringList titles{QStringLiteral(" "),          QStringLiteral("nr"),          QStringLiteral("x"),
                             QStringLiteral("y"),          QStringLiteral("odległości [m]"), QStringLiteral("rzędne [m]"),
                             QStringLiteral("użytki"),     QStringLiteral("opis punktu"), QStringLiteral("specjalne")};
    aForm.StG2->ClearGrid();
    aForm.StG2->SetColCount(titles.size());
    // aRows includes the title row 0, so 3 leaves two rows for data.
    aForm.StG2->SetRowCount(aRows);
    for (int c = 0; c < titles.size(); ++c)
        aForm.StG2->SetCells(c, 0, titles[c]);
    // The texts of these four edits tell ResolveColumns which titles hold the distance, elevation
    // and two description roles, so they are set before the call. The number, x, y and special
    // columns have no edit here and are matched by their titles alone.
    aForm.EditColDist->setText(titles[4]);
    aForm.EditColH0->setText(titles[5]);
    aForm.EditColPlDesc->setText(titles[6]);
    aForm.EditColPtDesc->setText(titles[7]);
    aForm.ResolveColumns();
}

// One data row as UTF-8 text, limited to five of the nine columns. SectionDocFill never writes the
// elevation or the two description columns, so a test that needs them has to set them itself.
struct TSectionDocRow
{
    const char *nr, *x, *y, *dist, *special;
};

// Puts the first row of the list into table row 1, below the titles; the row numbers expected in
// the tests therefore count from 1.
void SectionDocFill(TCrossSectionFrm &aForm, std::initializer_list<TSectionDocRow> aRows)
{
    SectionDocSetColumns(aForm, int(aRows.size()) + 1);
    int r = 1;
    for (const TSectionDocRow &row : aRows) {
        aForm.StG2->SetCells(1, r, QString::fromUtf8(row.nr));
        aForm.StG2->SetCells(2, r, QString::fromUtf8(row.x));
        aForm.StG2->SetCells(3, r, QString::fromUtf8(row.y));
        aForm.StG2->SetCells(4, r, QString::fromUtf8(row.dist));
        aForm.StG2->SetCells(8, r, QString::fromUtf8(row.special));
        ++r;
    }
    // The call inside SectionDocSetColumns saw only the titles; this one runs again with the data
    // in place.
    aForm.ResolveColumns();
}

// Replaces the message box by a hook that records the text and returns Answer. A test can thus
// check both that a question came and that none did. Answer starts as mrCancel, so an unexpected
// question also makes SaveProject return false.
class CrossSectionDocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before a form is created, because the expected window titles, questions, tag names
        // and template name are the Polish ones. Setting it for each test also undoes a language
        // left behind by an earlier one.
        SetCurrentLanguageName(QStringLiteral("Polski"));
        // The lambda holds a pointer to this fixture object, so the hook must not outlive it;
        // TearDown removes it.
        SetMessageDialogHook([this](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64) {
            Messages << aMsg;
            return Answer;
        });
    }
    void TearDown() override
    {
        SetMessageDialogHook({});
        SetFileDialogHook({});
    }
    QString PathOf(const QString &aName) const { return Dir.filePath(aName); }
    void WriteBytes(const QString &aName, const QByteArray &aBytes) const
    {
        // An ASSERT in a helper leaves only the helper, so the calling test runs on with the
        // failure recorded. The local QFile is closed on return, which puts the bytes on disk
        // before the form opens the file.
        QFile f(PathOf(aName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
    }
    // Google Test builds a new fixture for each test, so each gets its own empty directory and
    // file names can repeat between tests.
    QTemporaryDir Dir;
    QStringList Messages;
    int Answer = mrCancel;
};

} // namespace

TEST_F(CrossSectionDocTest, ColumnsAreFoundByTitleAndCounted)
{
    TCrossSectionFrm form(nullptr, false);
    SectionDocSetColumns(form, 3);
    EXPECT_EQ(form.ColNr, 1);
    EXPECT_EQ(form.ColX, 2);
    EXPECT_EQ(form.ColY, 3);
    EXPECT_EQ(form.ColDist, 4);
    EXPECT_EQ(form.ColH0, 5);
    EXPECT_EQ(form.ColPlDesc, 6);
    EXPECT_EQ(form.ColPtDesc, 7);
    EXPECT_EQ(form.ColSpecial, 8);
    EXPECT_EQ(form.AltSectCount, 0);
    // One letter and number per column, starting at column 1. Number, x, y and elevation share the
    // number 1, while the others carry their column index plus one: distances in column 4 give d5,
    // the special column 8 gives t9.
    EXPECT_EQ(form.StG2->SGI, QStringLiteral("n1x1y1d5z1t7t8t9"));

    // "NR" and "Stn" are the number column; "special" the special column; case does not matter.
    form.StG2->SetCells(1, 0, QStringLiteral("NR"));
    form.StG2->SetCells(8, 0, QStringLiteral("Special"));
    form.ResolveColumns();
    EXPECT_EQ(form.ColNr, 1);
    EXPECT_EQ(form.ColSpecial, 8);
    form.StG2->SetCells(1, 0, QStringLiteral("Stn"));
    form.ResolveColumns();
    EXPECT_EQ(form.ColNr, 1);

    // Two more elevation columns, one hidden: only the visible one counts; the extra number row
    // of the table counts as well.
    form.StG2->SetColCount(11);
    form.StG2->SetCells(9, 0, QStringLiteral("h projekt"));
    form.StG2->SetCells(10, 0, QStringLiteral("$ukryta"));
    form.ResolveColumns();
    // Column 9 counts, column 10 does not because its title starts with "$". SGI below still lists
    // both, as z10 and z11, so the number of columns cannot be derived from AltSectCount.
    EXPECT_EQ(form.AltSectCount, 1);
    EXPECT_EQ(form.StG2->SGI, QStringLiteral("n1x1y1d5z1t7t8t9z10z11"));
    form.ChBTabNrp->setChecked(true);
    form.ResolveColumns();
    EXPECT_EQ(form.AltSectCount, 2);

    // A missing role column has index -1; the first matching title from the left wins.
    form.EditColH0->setText(QStringLiteral("brak"));
    // Now columns 2 and 9 are both titled "x"; ColX must stay 2.
    form.StG2->SetCells(9, 0, QStringLiteral("x"));
    form.ResolveColumns();
    EXPECT_EQ(form.ColH0, -1);
    EXPECT_EQ(form.ColX, 2);
}

TEST_F(CrossSectionDocTest, TagsAreFoundAnywhereWithEitherName)
{
    // A special cell and a tag asked for under two names, either of which may be the one in the
    // cell. The value runs from "=" towards the next tag, and a tag without "=" is found with an
    // empty value. In the pipe row the "$" within "(0$4)" does not end the value, the one before
    // "vtx" does. "$line_end" must not answer to "line", and a word without "$" is no tag.
    struct Case
    {
        const char *special, *name, *alias;
        bool found;
        const char *value;
    } cases[] = {
        {"$vtx$palik=12.5", "palik", "mark", true, "12.5"},
        {"$zw=101.20$vtx$skala_poz=500", "zw", "wl", true, "101.20"},
        {"$zw=101.20$vtx$skala_poz=500", "skala_poz", "h_scale", true, "500"},
        {"$zw=101.20$vtx$skala_poz=500", "vtx", "zalam", true, ""},
        {"$wl=99", "zw", "wl", true, "99"},
        {"$przewod=fi(0$4)x$vtx", "przewod", "pipe", true, "fi(0$4)x"},
        {"$line_end", "linia", "line", false, ""},
        {"$line_end", "koniec_linii", "line_end", true, ""},
        {"$mark", "palik", "mark", true, ""},
        {"vtx", "vtx", "zalam", false, ""},
    };
    for (const Case &c : cases) {
        // The seed text shows whether a bare tag really clears the value: for "$mark" the result
        // has to be "" and not "unchanged".
        QString value = QStringLiteral("unchanged");
        const bool found = TCrossSectionFrm::TagValue(QString::fromUtf8(c.special), QLatin1String(c.name),
                                                      QLatin1String(c.alias), value);
        EXPECT_EQ(found, c.found) << c.special << " " << c.name;
        if (c.found) {
            EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.special << " " << c.name;
        }
        // HasTag has to agree with TagValue on each case, including those where the tag is
        // missing.
        EXPECT_EQ(TCrossSectionFrm::HasTag(QString::fromUtf8(c.special), QLatin1String(c.name), QLatin1String(c.alias)),
                  c.found);
    }
}

TEST_F(CrossSectionDocTest, VertexRowsAndPointCount)
{
    TCrossSectionFrm form(nullptr, false);
    // Rows 1 and 5 have no coordinates, so the section runs from row 2 to row 4. Row 3 is a vertex
    // between them through "$zalam", which is the second name of "vtx" and stands behind another
    // tag here.
    SectionDocFill(form, {{"1", "", "", "", ""},
                          {"2", "100", "200", "5", ""},
                          {"3", "110", "200", "", "$zw=3$zalam"},
                          {"4", "120", "200", "", ""},
                          {"5", "", "", "", ""}});
    ASSERT_TRUE(form.FindVertexRows());
    EXPECT_EQ(form.VtxRowStart, 2);
    EXPECT_EQ(form.VtxRowEnd, 4);
    EXPECT_TRUE(form.IsVertexRow(3));
    EXPECT_FALSE(form.IsVertexRow(1));
    form.UpdatePointCount();
    // Three rows have coordinates and one has a distance, so ptcount is neither of these counts.
    // Row 2 is the last row with a distance.
    EXPECT_EQ(form.ptcount, 2);

    double x = 0, y = 0;
    // setCurrentCell takes the row first, SetCells and Cells the column first: this selects row 3,
    // whose x is 110.
    form.StG2->setCurrentCell(3, 1);
    ASSERT_TRUE(form.GetCurrentRowXY(x, y));
    EXPECT_DOUBLE_EQ(x, 110);
    form.StG2->setCurrentCell(1, 1);
    EXPECT_FALSE(form.GetCurrentRowXY(x, y));
    // A coordinate too large for a double (from a file or a paste) is no point to go to.
    form.StG2->SetCells(form.ColX, 4, QStringLiteral("1e400"));
    // Row 4 held the usable point 120, 200 until its x was overwritten, so the overflow alone
    // causes the refusal.
    form.StG2->setCurrentCell(4, 1);
    EXPECT_FALSE(form.GetCurrentRowXY(x, y));
}

TEST_F(CrossSectionDocTest, DistancesFromCoordinates)
{
    // Dependent rows: "+5" after a plain row at 10 m, "-3" before one at 20 m.
    {
        TCrossSectionFrm form(nullptr, false);
        SectionDocFill(form, {{"1", "0", "0", "", ""},
                              {"2", "10", "0", "", ""},
                              {"+5", "", "", "", ""},
                              {"-3", "", "", "", ""},
                              {"3", "20", "0", "", ""}});
        // The offset of a dependent row is in its number cell. "+5" builds on the row above, 10 +
        // 5 = 15, while "-3" needs the plain row below it, 20 - 3 = 17, so that distance has to be
        // known first.
        form.CalculateDistances();
        EXPECT_EQ(form.StG2->Cells(4, 1), QStringLiteral("0.00"));
        EXPECT_EQ(form.StG2->Cells(4, 2), QStringLiteral("10.00"));
        EXPECT_EQ(form.StG2->Cells(4, 3), QStringLiteral("15.00"));
        EXPECT_EQ(form.StG2->Cells(4, 4), QStringLiteral("17.00"));
        EXPECT_EQ(form.StG2->Cells(4, 5), QStringLiteral("20.00"));
    }
    // A start distance, a "$" kept, and a point off the line: projected or measured directly.
    for (const bool project : {true, false}) {
        // A new form for each pass, because CalculateDistances writes into the same column that
        // supplies the start distance 100 and the "$".
        TCrossSectionFrm form(nullptr, false);
        SectionDocFill(form, {{"1", "0", "0", "100", ""},
                              {"2", "3", "4", "$", ""},
                              {"3", "10", "0", "", ""}});
        form.ChBRzutuj->setChecked(project);
        form.CalculateDistances();
        EXPECT_EQ(form.StG2->Cells(4, 1), QStringLiteral("100.00"));
        // The line runs from (0, 0) to (10, 0). Point (3, 4) projects onto it at 3, giving 103,
        // and lies 5 from the start when measured directly, giving 105.
        EXPECT_EQ(form.StG2->Cells(4, 2), project ? QStringLiteral("$103.00") : QStringLiteral("$105.00"));
        EXPECT_EQ(form.StG2->Cells(4, 3), QStringLiteral("110.00"));
    }
    // A bend: the distance runs on from the vertex along the next leg.
    {
        TCrossSectionFrm form(nullptr, false);
        SectionDocFill(form, {{"1", "0", "0", "", ""},
                              {"2", "10", "0", "", "$vtx"},
                              {"3", "10", "5", "", ""},
                              {"4", "10", "10", "", ""}});
        form.CalculateDistances();
        // The vertex at (10, 0) has distance 10, and (10, 5) lies 5 up the next leg, hence 15; the
        // end at (10, 10) gives 20.
        EXPECT_EQ(form.StG2->Cells(4, 3), QStringLiteral("15.00"));
        EXPECT_EQ(form.StG2->Cells(4, 4), QStringLiteral("20.00"));
    }
    // No row with both coordinates: the distances stay as typed.
    {
        TCrossSectionFrm form(nullptr, false);
        // Row 1 has only x and row 2 only y. Half a pair is no point, so there is no line to
        // measure along and the typed 7 and 9 must survive.
        SectionDocFill(form, {{"1", "0", "", "7", ""}, {"2", "", "5", "9", ""}, {"3", "", "", "", ""}});
        form.CalculateDistances();
        EXPECT_EQ(form.StG2->Cells(4, 1), QStringLiteral("7"));
        EXPECT_EQ(form.StG2->Cells(4, 2), QStringLiteral("9"));
        int row = 0;
        double d = 0, o = 0;
        // Without a section line the search has to answer false, not fail.
        EXPECT_FALSE(form.LocatePointOnSection(1, 1, 5, row, d, o));
    }
}

TEST_F(CrossSectionDocTest, LocatesAPointOnTheSection)
{
    TCrossSectionFrm form(nullptr, false);
    SectionDocFill(form, {{"1", "0", "0", "", ""}, {"2", "10", "0", "", "$vtx"}, {"3", "10", "10", "", ""}});
    // The legs are (0, 0) to (10, 0) and on to (10, 10), so the rows get 0, 10 and 20. The
    // distances expected below use the same scale.
    form.CalculateDistances();
    // The expected row is where the located point would be inserted. Distance 4 falls between rows
    // 1 and 2 and gives 2; (10.2, 6) gives 10 + 6 = 16 and row 3; (10.3, 10.5) gives 20.5, which
    // is 0.5 past the end and within the tolerance of 1, so it goes to row 4, behind the last
    // point.
    struct Case
    {
        double x, y, tolerance;
        bool found;
        int row;
        double dist, offset;
    } cases[] = {
        {4, 0.5, 1, true, 2, 4, 0.5},      // first leg, left of it
        {10.2, 6, 1, true, 3, 16, -0.2},   // second leg
        {4, 3, 1, false, 0, 0, 0},         // too far off
        {10, 0, 0.01, true, 2, 10, 0},     // on the vertex: the later leg's answer replaces the first
        {15, 0.3, 1, false, 0, 0, 0},      // on the first leg's line past its end, 5 m off the second leg
        {10.3, 25, 1, false, 0, 0, 0},     // on the last leg's line, 15 m past the section's end
        {10.3, 10.5, 1, true, 4, 20.5, -0.3}, // past the end, but within the tolerance of it
    };
    for (const Case &c : cases) {
        int row = 0;
        double d = 0, o = 0;
        EXPECT_EQ(form.LocatePointOnSection(c.x, c.y, c.tolerance, row, d, o), c.found) << c.x << " " << c.y;
        // For a point that is not found the output values are not checked, so the zeros in those
        // cases say nothing about them.
        if (!c.found)
            continue;
        EXPECT_EQ(row, c.row) << c.x << " " << c.y;
        EXPECT_NEAR(d, c.dist, 1e-9);
        // Only the size of the offset is compared. The signs in the table are not tested, so a
        // change of side would pass unnoticed here.
        EXPECT_NEAR(std::fabs(o), std::fabs(c.offset), 1e-9);
    }
    // The last vertex was the table's last row: an empty row was added.
    EXPECT_EQ(form.StG2->RowCount(), 5);
}

TEST_F(CrossSectionDocTest, OldLayoutIsMigratedToNineColumns)
{
    // The old layout: water levels, lines and pipes in "z.w.", "=" in "załamanie", scales in
    // "skala poz.", pipes in descriptions, kilometre and date in the descriptions.
    const QByteArray file = QStringLiteral(
        "[TEdit]\r\nEdit6=7\r\nEdit2=500\r\n\r\n"
        "[MemoOpisPrzekr]\r\n0=\"Przekrój\"\r\n1=\"km 1+200\"\r\n2=\"DATA POMIARU: 2019-05-01\"\r\n\r\n"
        "[MemoOpisPrzekr2]\r\n0=\"km 9+999\"\r\n\r\n"
        "[StG2]\r\nRowCount=4\r\nColCount=11\r\n"
        "1_0=nr\r\n2_0=x\r\n3_0=y\r\n4_0=odległości [m]\r\n5_0=rzędne [m]\r\n6_0=skala poz.\r\n7_0=załamanie\r\n"
        "8_0=użytki\r\n9_0=opis punktu\r\n10_0=z.w.\r\n"
        "1_1=1\r\n4_1=0\r\n5_1=101.5\r\n10_1=$ln100.5\r\n"
        "1_2=2\r\n4_2=10\r\n5_2=100\r\n6_2=200\r\n7_2==\r\n9_2=@1 2 3 4rura\r\n10_2=$ln100.7\r\n"
        "1_3=3\r\n4_3=20\r\n5_3=99\r\n8_3=łąka\r\n10_3=98.60\r\n")
                                 .toUtf8();
    WriteBytes(QStringLiteral("old.prt"), file);
    TCrossSectionFrm form(nullptr, false);
    ASSERT_TRUE(form.OpenFile(PathOf(QStringLiteral("old.prt"))));
    // Eleven old columns become nine: "skala poz.", "załamanie" and "z.w." go, and "specjalne" is
    // added to take their contents.
    EXPECT_EQ(form.StG2->ColCount(), 9);
    EXPECT_EQ(form.StG2->Rows(0), (QStringList{QStringLiteral(""), QStringLiteral("nr"), QStringLiteral("x"),
                                               QStringLiteral("y"), QStringLiteral("odległości [m]"),
                                               QStringLiteral("rzędne [m]"), QStringLiteral("użytki"),
                                               QStringLiteral("opis punktu"), QStringLiteral("specjalne")}));
    // The file names neither role column in its [TEdit] section, so this text and the next must
    // come from somewhere other than the stored edits.
    EXPECT_EQ(form.EditColDist->text(), QStringLiteral("odległości [m]"));
    EXPECT_EQ(form.EditColH0->text(), QStringLiteral("rzędne [m]"));
    EXPECT_EQ(form.ColSpecial, 8);
    // The two "$ln" rows form one line: the first becomes its start with "=", and the last, in row
    // 2, becomes the end tag with the number attached directly.
    EXPECT_EQ(form.StG2->Cells(8, 1), QStringLiteral("$linia=100.5"));
    // The cell collects four old columns in this order: line end from "z.w.", "$vtx" from the "="
    // in "załamanie", scale 200, then the pipe. The pipe comes from "@1 2 3 4rura": the digits are
    // joined to 1234 and the remaining "rura" stays as the description.
    EXPECT_EQ(form.StG2->Cells(8, 2), QStringLiteral("$koniec_linii100.7$vtx$skala_poz=200$przewod=1234"));
    // A plain number in "z.w." is a water level.
    EXPECT_EQ(form.StG2->Cells(8, 3), QStringLiteral("$zw=98.60"));
    EXPECT_EQ(form.StG2->Cells(7, 2), QStringLiteral("rura"));
    EXPECT_EQ(form.StG2->Cells(6, 3), QStringLiteral("łąka"));
    // The number is taken from the first description. The second one's 9+999 is replaced by "$km"
    // as well but does not reach the edit.
    EXPECT_EQ(form.EditKM->text(), QStringLiteral("1+200"));
    EXPECT_EQ(form.EditDate->text(), QStringLiteral("2019-05-01"));
    EXPECT_EQ(form.MemoOpisPrzekr->toPlainText(),
              QStringLiteral("Przekrój\nkm $km\nDATA POMIARU: $data"));
    EXPECT_EQ(form.MemoOpisPrzekr2->toPlainText(), QStringLiteral("km $km"));
    EXPECT_EQ(form.ptcount, 3);
    EXPECT_EQ(form.FActiveFilePath, PathOf(QStringLiteral("old.prt")));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Przekroje [old]"));
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(CrossSectionDocTest, SectionFilesRoundTripInBothEncodings)
{
    // OpenFile gets no hint about the encoding and the UTF-8 bytes carry no byte order mark, so
    // the reader has to tell the two apart from the contents.
    for (const bool utf8 : {false, true}) {
        const QString text = QStringLiteral(
            "[TEdit]\r\nEdit6=Przekrój źródła\r\nEdit2=1000\r\nEdit3=100\r\nVEpp=95,00\r\nEditColDist=odl\r\n"
            "EditColH0=rzędne\r\nEditKM=1+250\r\n\r\n"
            "[TCheckBox]\r\nChBdm=1\r\nChBdh=1\r\n\r\n[TComboBox]\r\nCBdhfrmt=1\r\n\r\n[File]\r\nVersion=2\r\n\r\n"
            "[StG2]\r\nRowCount=3\r\nColCount=5\r\n1_0=nr\r\n2_0=odl\r\n3_0=rzędne\r\n4_0=specjalne\r\n"
            "1_1=ż1\r\n2_1=0\r\n3_1=100.5\r\n4_1=$zw=%%%034wysoka%%%034\r\n1_2=2\r\n2_2=12.5\r\n3_2=#P1\r\n\r\n"
            "[MemoOpisPrzekr]\r\n0=\"Przekrój $nprz\"\r\n1=\"\"\r\n2=\"łęg\"\r\n");
        const QString name = utf8 ? QStringLiteral("u.prt") : QStringLiteral("a.prt");
        WriteBytes(name, utf8 ? text.toUtf8() : QByteArray(QStringEncoder("windows-1250").encode(text)));
        TCrossSectionFrm form(nullptr, false);
        ASSERT_TRUE(form.OpenFile(PathOf(name))) << utf8;
        EXPECT_EQ(form.Edit6->text(), QStringLiteral("Przekrój źródła"));
        EXPECT_EQ(form.VEpp->text(), QStringLiteral("95,00"));
        EXPECT_TRUE(form.ChBdm->isChecked());
        EXPECT_EQ(form.CBdhfrmt->currentIndex(), 1);
        EXPECT_EQ(form.StG2->Cells(1, 1), QStringLiteral("ż1"));
        // "%%%034" in the file stands for a quotation mark in a cell; the bytes of the copy are
        // checked below for the same escape.
        EXPECT_EQ(form.StG2->Cells(4, 1), QStringLiteral("$zw=\"wysoka\""));
        EXPECT_EQ(form.MemoOpisPrzekr->toPlainText(), QStringLiteral("Przekrój $nprz\n\nłęg"));
        // The file's EditColDist is "odl", the title of column 2, so the stored role names have to
        // be loaded before the columns are resolved.
        EXPECT_EQ(form.ColDist, 2);
        EXPECT_EQ(form.ptcount, 2);
        // Written back, the file reads the same, in the section files' code page (1250) also
        // when it came in UTF-8.
        const QString copy = PathOf(QStringLiteral("copy_") + name);
        // The write below goes over an existing file. In the second pass that file is UTF-8, which
        // shows that the old encoding is not carried over.
        QFile::copy(PathOf(name), copy);
        ASSERT_TRUE(form.WriteProjectFile(copy));
        const QByteArray bytes = testsupport::ReadFileBytes(copy);
        EXPECT_TRUE(bytes.contains(QByteArray(QStringEncoder("windows-1250").encode(QStringLiteral("Przekrój źródła")))));
        EXPECT_TRUE(bytes.contains("%%%034wysoka%%%034"));
        EXPECT_TRUE(bytes.contains("Version=2"));
        TCrossSectionFrm again(nullptr, false);
        ASSERT_TRUE(again.OpenFile(copy));
        // Both forms must list their persisted controls in the same order: the loop pairs them by
        // index, and the static_cast relies on the same type at the same place.
        const QList<QObject *> controls = again.PersistedControls();
        for (int i = 0; i < controls.size(); ++i) {
            if (auto *e = qobject_cast<QLineEdit *>(controls[i])) {
                EXPECT_EQ(e->text(), static_cast<QLineEdit *>(form.PersistedControls()[i])->text()) << e->objectName().toStdString();
            }
        }
        EXPECT_EQ(again.StG2->Rows(1), form.StG2->Rows(1));
        EXPECT_EQ(again.StG2->Rows(2), form.StG2->Rows(2));
        EXPECT_EQ(again.MemoOpisPrzekr->toPlainText(), form.MemoOpisPrzekr->toPlainText());
        EXPECT_TRUE(again.ChBdh->isChecked());
        // A file written whole compares equal: closing asks nothing.
        EXPECT_TRUE(again.SaveProject());
        // Answer is still mrCancel, so a question would have shown up here and also as a false
        // from SaveProject.
        EXPECT_TRUE(Messages.isEmpty());
    }
}

TEST_F(CrossSectionDocTest, AFileThatIsNoSectionFileIsRefused)
{
    TCrossSectionFrm form(nullptr, false);
    SectionDocFill(form, {{"1", "0", "0", "", ""}, {"2", "10", "0", "", ""}});
    WriteBytes(QStringLiteral("good.prt"), "[StG2]\r\nRowCount=2\r\nColCount=3\r\n1_0=nr\r\n");
    ASSERT_TRUE(form.WriteProjectFile(PathOf(QStringLiteral("mine.prt"))));
    // Binds the document to a path, so that the loop can see whether a refused file changes it.
    form.SetActiveFilePath(PathOf(QStringLiteral("mine.prt")));
    WriteBytes(QStringLiteral("notes.prt"), "[Other]\r\na=1\r\n");
    WriteBytes(QStringLiteral("empty.prt"), "");
    // Three ways to be no section file: other sections only, no content, and no file at all.
    for (const QString &name : {QStringLiteral("notes.prt"), QStringLiteral("empty.prt"), QStringLiteral("missing.prt")}) {
        Messages.clear();
        EXPECT_FALSE(form.OpenFile(PathOf(name))) << name.toStdString();
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_TRUE(Messages[0].contains(name)) << Messages[0].toStdString();
        // The document and its binding stay as they were.
        EXPECT_EQ(form.FActiveFilePath, PathOf(QStringLiteral("mine.prt")));
        EXPECT_EQ(form.StG2->Cells(1, 2), QStringLiteral("2"));
        // With false as second argument the refusal is the same but silent, so the message count
        // stays at one.
        EXPECT_FALSE(form.OpenFile(PathOf(name), false));
        EXPECT_EQ(Messages.size(), 1);
    }
    // A [StG2] section with its sizes and one title is enough to be recognised; "notes.prt" above
    // has none.
    EXPECT_TRUE(TCrossSectionFrm::IsSectionFile(PathOf(QStringLiteral("good.prt"))));
    EXPECT_FALSE(TCrossSectionFrm::IsSectionFile(Dir.path()));
}

TEST_F(CrossSectionDocTest, CloseQuestion)
{
    // A new window opens the shipped template and closes without a question until a persisted
    // control changes; a control that is not stored does not count.
    ASSERT_TRUE(QFile::exists(TCrossSectionFrm::TemplateFilePath())) << TCrossSectionFrm::TemplateFilePath().toStdString();
    {
        TCrossSectionFrm form;
        // The template is loaded but not bound, so saving has to ask for a path and cannot write
        // over the template.
        EXPECT_TRUE(form.FActiveFilePath.isEmpty());
        EXPECT_EQ(form.EditColH0->text(), QStringLiteral("rzędne [m]"));
        EXPECT_TRUE(form.SaveProject());
        form.ChBRzutuj->setChecked(false);
        EXPECT_TRUE(form.SaveProject());
        EXPECT_TRUE(Messages.isEmpty());
        form.StG2->SetCells(1, 1, QStringLiteral("1"));
        Answer = mrCancel;
        // SaveProject returns whether the caller may go on. Cancel gives false; No gives true but
        // leaves the document changed, so the next call asks again.
        EXPECT_FALSE(form.SaveProject());
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_EQ(Messages[0], QStringLiteral("Przekroje\rCzy chcesz zapisać zmiany?"));
        Answer = mrNo;
        EXPECT_TRUE(form.SaveProject());
        // Yes for a new document: the save dialog; its Cancel stops the command.
        Answer = mrYes;
        SetFileDialogHook([](TFileDialogEx &, QString &) { return false; });
        EXPECT_FALSE(form.SaveProject());
        const QString target = PathOf(QStringLiteral("new.prt"));
        SetFileDialogHook([&](TFileDialogEx &, QString &aChosen) {
            aChosen = target;
            return true;
        });
        EXPECT_TRUE(form.SaveProject());
        // A successful save through the dialog also binds the document to the chosen file, and the
        // next call compares with it and asks nothing.
        EXPECT_EQ(form.FActiveFilePath, target);
        EXPECT_TRUE(TCrossSectionFrm::IsSectionFile(target));
        Messages.clear();
        EXPECT_TRUE(form.SaveProject());
        EXPECT_TRUE(Messages.isEmpty());
        // Yes with an active file writes it.
        form.Edit6->setText(QStringLiteral("12"));
        EXPECT_TRUE(form.SaveProject());
        // A second form reads the file, so this checks what is on disk and not what the first form
        // holds.
        TCrossSectionFrm reread(nullptr, false);
        ASSERT_TRUE(reread.OpenFile(target));
        EXPECT_EQ(reread.Edit6->text(), QStringLiteral("12"));
    }
    // The bound file disappeared: changes are still asked about (compared with a blank document).
    {
        Messages.clear();
        TCrossSectionFrm form(nullptr, false);
        SectionDocFill(form, {{"1", "0", "0", "", ""}, {"2", "10", "0", "", ""}});
        const QString path = PathOf(QStringLiteral("gone.prt"));
        ASSERT_TRUE(form.WriteProjectFile(path));
        ASSERT_TRUE(form.OpenFile(path));
        ASSERT_TRUE(QFile::remove(path));
        Answer = mrCancel;
        // Right after OpenFile the document equals its file. With that file removed the comparison
        // is with a blank document, and the two filled rows differ from it.
        EXPECT_FALSE(form.SaveProject());
        EXPECT_EQ(Messages.size(), 1);
    }
    // An untouched blank document with no file asks nothing.
    {
        Messages.clear();
        TCrossSectionFrm form(nullptr, false);
        // The path is bound though no such file was ever written; being bound alone must not raise
        // the question.
        form.SetActiveFilePath(PathOf(QStringLiteral("never.prt")));
        EXPECT_TRUE(form.SaveProject());
        EXPECT_TRUE(Messages.isEmpty());
        form.VEh_tab->setText(QStringLiteral("10"));
        EXPECT_FALSE(form.SaveProject());
        EXPECT_EQ(Messages.size(), 1);
    }
}

TEST_F(CrossSectionDocTest, NewFileAndSections)
{
    TCrossSectionFrm form(nullptr, false);
    SectionDocFill(form, {{"1", "0", "0", "", ""}});
    const QString tmpl = PathOf(QStringLiteral("tmpl.prt"));
    form.Edit6->setText(QStringLiteral("wzór"));
    ASSERT_TRUE(form.WriteProjectFile(tmpl));
    // Bound on purpose, so that NewFile has something to clear: the contents come from the
    // template, but the path and the name in the title must go.
    form.SetActiveFilePath(tmpl);
    form.NewFile(tmpl);
    EXPECT_TRUE(form.FActiveFilePath.isEmpty());
    EXPECT_EQ(form.Edit6->text(), QStringLiteral("wzór"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Przekroje"));

    // Additional sections: columns added and removed at the right.
    form.SetAltSectCount(2);
    EXPECT_EQ(form.AltSectCount, 2);
    EXPECT_EQ(form.StG2->ColCount(), 11);
    form.ResolveColumns();
    // Counting again from the titles has to give the same 2, so the added columns must be ones
    // that ResolveColumns recognises and does not take as hidden.
    EXPECT_EQ(form.AltSectCount, 2);
    form.SetAltSectCount(0);
    EXPECT_EQ(form.StG2->ColCount(), 9);
    // A negative count must not eat into the nine base columns.
    form.SetAltSectCount(-1);
    EXPECT_EQ(form.StG2->ColCount(), 9);

    // Point numbers from a text file, as many as the table has rows.
    WriteBytes(QStringLiteral("nr.txt"), "11\r\n12\r\n13\r\n");
    ASSERT_TRUE(form.ImportStations(PathOf(QStringLiteral("nr.txt"))));
    EXPECT_EQ(form.StG2->Cells(1, 1), QStringLiteral("11"));
    // The file holds three numbers but the table has one data row: only 11 goes in, and the import
    // adds no rows.
    EXPECT_EQ(form.StG2->RowCount(), 2);
}

TEST_F(CrossSectionDocTest, TheTemplatesAreSectionFilesOfTheirLanguage)
{
    EXPECT_TRUE(TCrossSectionFrm::TemplateFilePath().endsWith(QStringLiteral("StandardPL.prt")));
    SetCurrentLanguageName(QStringLiteral("English"));
    const QString en = TCrossSectionFrm::TemplateFilePath();
    EXPECT_TRUE(en.endsWith(QStringLiteral("StandardEN.prt")));
    TCrossSectionFrm form(nullptr, false);
    ASSERT_TRUE(form.OpenFile(en));
    // The English titles differ, but the roles must land on the same column numbers as in the
    // Polish layout.
    EXPECT_EQ(form.ColNr, 1);
    EXPECT_EQ(form.ColSpecial, 8);
    EXPECT_EQ(form.ColH0, 5);
    EXPECT_EQ(form.AltSectCount, 0);
    // The tag names are read only after this call, here and again after the switch back to Polish.
    // The pairs "palik" and "mark", "zw" and "wl" are those that TagValue accepts side by side, so
    // cells tagged in either language stay readable.
    form.SetLanguageTexts();
    EXPECT_EQ(form.StakeTagName, QStringLiteral("mark"));
    EXPECT_EQ(form.WaterLevelTagName, QStringLiteral("wl"));
    SetCurrentLanguageName(QStringLiteral("Polski"));
    form.SetLanguageTexts();
    EXPECT_EQ(form.StakeTagName, QStringLiteral("palik"));
    EXPECT_FALSE(TCrossSectionFrm::SectionDrawingTemplatePath().isEmpty());
}
