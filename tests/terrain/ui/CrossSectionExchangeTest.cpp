// Exchange formats of the section window: value columns and segment texts, the export frame (the
// order of files, failed files listed, a cancelled question abandoning the export, cp1250 with
// CR LF and characters it lacks refused), the RZGW, Biprogeo and Mike 11 texts against files
// written by hand, and the RZGW archive read into section files of the working folder.
#include "CrossSectionExchange.h"
#include "CrossSectionFrm.h"
#include "CrossSectionMultiple.h"

#include "AppShellServices.h"
#include "CadLinkTestSupport.h"

#include "common/ui/FileDialogs.h"
#include "common/ui/SimpleGrid.h"
#include "tables/ui/TxtReport.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QApplication>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{

// Reads a reference file as raw bytes, so its code page 1250 letters and CR LF line ends reach the
// comparison unchanged. An unreadable file yields a fixed English text instead of an empty array,
// which makes the comparison fail with a readable cause rather than match an empty export.
QByteArray ExchangeTestGolden(const char *aName)
{
    QFile f(QStringLiteral(CARTHIS_TEST_DATA "/terrain/exchange/") + QLatin1String(aName));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing golden file");
}

// Answers the window's save question with SaveAnswer and every other question with Answer.
class TExchangeTestClient : public cadlinktest::TRecordingClientApplication
{
public:
    // The save question is recognised by its Polish wording, counted and answered without reaching
    // the recording base class. It therefore never shows up in Messages, and tests can expect
    // Messages to be empty even when that question was asked. Other questions are recorded and
    // answered by the base.
    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) override
    {
        if (Msg.contains(QStringLiteral("zapisać zmiany")))
        {
            ++SaveQuestions;
            return SaveAnswer;
        }
        return TRecordingClientApplication::MessageDlg(Msg, DlgType, Buttons, HelpCtx);
    }
    // mrNo lets an export go on and drop the window's unsaved changes; a test sets mrCancel to
    // stop it at that point.
    int SaveAnswer = mrNo;
    int SaveQuestions = 0;
};

// A row of the test table: number, X, Y, distance, main elevation, z1, z2, segment, point
// description, special.
struct TExchangeTestRow
{
    // The order of the members is the order of grid columns 1 to 10, because SetTable copies them
    // by position. The texts are UTF-8 and an empty string stands for an empty cell.
    const char *Nr, *X, *Y, *Dist, *H, *Z1, *Z2, *Segment, *Point, *Special;
};

class CrossSectionExchangeTest : public ::testing::Test
{
protected:
    // Puts recorded answers in place of the report window, the file choice and the input box, so
    // commands run without a dialog. The handlers capture this fixture and read its members at the
    // time of the call, which lets a test change Chosen or Answers between two commands.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Captions and messages are compared in Polish, and the archive import item is visible in
        // this language but not in English.
        SetCurrentLanguageName(QStringLiteral("Polski"));
        SetCadClientApplication(Client);
        Frm = new TCrossSectionFrm(nullptr, false);
        // The fixture deletes the window itself in TearDown; a window that also deleted itself on
        // closing would be freed twice.
        Frm->setAttribute(Qt::WA_DeleteOnClose, false);
        // The closing slash is needed because file names are appended to ProjDir directly.
        Frm->ProjDir = Dir.path() + QStringLiteral("/");
        SetSectionExportReportHandler([this](const QString &aText) { Reports << aText; });
        SetSectionFilesChooser([this](const QStringList &, QStringList &aChosen) {
            aChosen = Chosen;
            return ChooserAnswer;
        });
        // Plays the input box: the question is noted even when it goes unanswered, then the next
        // prepared answer is used up. An empty Answers list acts as the user pressing Cancel, so a
        // test that supplies one answer too few cancels the question after it.
        SetSectionInputQuery([this](const QString &aTitle, const QString &aPrompt, QString &aValue) {
            Questions << aTitle + QStringLiteral(" | ") + aPrompt;
            if (Answers.isEmpty())
                return false;
            aValue = Answers.takeFirst();
            return true;
        });
    }
    // The window goes first, while its handlers still exist. The handlers are kept outside the
    // fixture and hold a pointer to it, so leaving one installed would let the next test call into
    // a destroyed object. The archive chooser is reset here too, although single tests install it.
    void TearDown() override
    {
        delete Frm;
        SetSectionExportReportHandler({});
        SetSectionFilesChooser({});
        SetSectionInputQuery({});
        SetRzgwArchiveFileChooser({});
        SetCadClientApplication(nullptr);
    }

    // Columns: nr, x, y, odl, rzędne (main), $z1, z2, użytki (segments), opis (points), specjalne.
    void SetTable(const std::vector<TExchangeTestRow> &aRows)
    {
        // Column 0 is the row heading, so the data columns start at 1. One title carries a leading
        // "$", which ColumnTitle leaves out.
        const QStringList titles{" ", "nr", "x", "y", "odl", "rzędne", "$z1", "z2", "użytki", "opis", "specjalne"};
        Frm->StG2->SetColCount(int(titles.size()));
        // One row for the titles and one spare empty row at the end: four data rows make a grid of
        // six, and an empty table still has one blank row below the titles.
        Frm->StG2->SetRowCount(int(aRows.size()) + 2);
        for (int c = 0; c < titles.size(); ++c)
            Frm->StG2->SetCells(c, 0, titles[c]);
        // Tests fill the grid several times, so cells of a longer earlier table have to be emptied
        // before the new rows go in.
        for (int r = 1; r < Frm->StG2->RowCount(); ++r)
            for (int c = 0; c < titles.size(); ++c)
                Frm->StG2->SetCells(c, r, QString());
        for (size_t i = 0; i < aRows.size(); ++i)
        {
            const TExchangeTestRow &row = aRows[i];
            const char *cells[] = {row.Nr, row.X, row.Y, row.Dist, row.H, row.Z1, row.Z2, row.Segment, row.Point,
                                   row.Special};
            for (int c = 0; c < 10; ++c)
                Frm->StG2->SetCells(c + 1, int(i) + 1, QString::fromUtf8(cells[c]));
        }
        // Roles are given to columns by title. These texts must match the titles above and must be
        // set before ResolveColumns, which turns them into column numbers; the point count is
        // refreshed last, from the finished table.
        Frm->EditColDist->setText(QStringLiteral("odl"));
        Frm->EditColH0->setText(QStringLiteral("rzędne"));
        Frm->EditColPlDesc->setText(QStringLiteral("użytki"));
        Frm->EditColPtDesc->setText(QStringLiteral("opis"));
        Frm->ResolveColumns();
        Frm->UpdatePointCount();
    }
    void Header(const char *aName, const char *aDate, const char *aKm)
    {
        Frm->Edit6->setText(QString::fromUtf8(aName));
        Frm->EditDate->setText(QString::fromUtf8(aDate));
        Frm->EditKM->setText(QString::fromUtf8(aKm));
    }
    void Save(const char *aFile)
    {
        // A failed assertion here leaves this helper but not the test that called it, so the
        // reason from LastFileError is printed for the failures that follow.
        ASSERT_TRUE(Frm->WriteProjectFile(Frm->ProjDir + QLatin1String(aFile))) << Frm->LastFileError.toStdString();
    }

    // The RZGW example: levels that disagree, segments with "=", an empty X, an empty row.
    void SaveRzgwSections()
    {
        // The tags give 101.20, 101.30 and 101.2, so no single level fits the section and its
        // exported header shows 0.000. The "=" in row 2 closes "łąka"; the one in the last row has
        // nothing open to close. The fourth row has a distance but neither number nor elevation.
        SetTable({{"7", "5000.1", "6000.2", "0", "101.5", "", "", "łąka", "", "$zw=101.20"},
                  {"8", "", "6001", "2.5", "100.3", "", "", "=", "brzeg", ""},
                  {"12", "5003", "6003", "5", "99.9", "", "", "", "dno", "$vtx$zw=101.30"},
                  {"", "", "", "7.25", "", "", "", "", "", ""},
                  {"14", "5010", "6010", "10", "101.6", "", "", "=", "", "$zw=101.2"}});
        Header("P12", "2024-05-10", "1+200");
        Frm->ChBOod->setChecked(true);
        Save("a.prt");
        // One common level; no date (asked); segments off.
        SetTable({{"1", "10", "20", "0", "100", "", "", "łąka", "", "$zw=101.20"},
                  {"2", "11", "21", "1.414", "99.5", "", "", "", "brzeg", "$zw=101.2"}});
        // 101.20 and 101.2 are the same level written in two ways. The distance 1.414 is the
        // length between points (10, 20) and (11, 21), the square root of 2. The empty date is
        // what makes the RZGW export ask for one.
        Header("P13", "", "");
        Frm->ChBOod->setChecked(false);
        Save("b.prt");
    }

    QTemporaryDir Dir;
    // Shared with the application layer, while the fixture keeps its own pointer to set answers
    // and read the recorded messages.
    std::shared_ptr<TExchangeTestClient> Client = std::make_shared<TExchangeTestClient>();
    // Owned by the fixture: made in SetUp and deleted in TearDown.
    TCrossSectionFrm *Frm = nullptr;
    QStringList Chosen;
    // False plays a cancelled file choice.
    bool ChooserAnswer = true;
    QStringList Answers;
    QStringList Questions;
    QStringList Reports;
};

} // namespace

TEST_F(CrossSectionExchangeTest, ValueColumnsAreTheNonRoleColumnsFromRightToLeft)
{
    SetTable({{"1", "0", "0", "0", "100", "", "", "", "", ""}});
    // 1 nr, 2 x, 3 y, 4 odl, 5 rzędne, 6 $z1, 7 z2, 8 użytki, 9 opis, 10 specjalne.
    for (int c = 0; c <= 11; ++c)
        EXPECT_EQ(IsValueColumn(*Frm, c), c == 5 || c == 6 || c == 7) << c;
    // The order runs from the right edge of the table, so the main elevation in column 5 comes
    // last. The loop above also covers column 11, one past the last column, which must count as no
    // value column.
    EXPECT_EQ(ValueColumnsRightToLeft(*Frm), (std::vector<int>{7, 6, 5}));
    EXPECT_EQ(ColumnTitle(*Frm, 6), QStringLiteral("z1"));
    EXPECT_EQ(ColumnTitle(*Frm, 5), QStringLiteral("rzędne"));

    // A column whose role title is changed becomes a value column, and the other way round.
    Frm->EditColH0->setText(QStringLiteral("z2"));
    // Clearing the title frees column 9 from its role. Neither change takes effect until
    // ResolveColumns runs again.
    Frm->EditColPtDesc->setText(QString());
    Frm->ResolveColumns();
    // Column 9 joins because it no longer has a role. Column 7 stays although it is now the main
    // elevation, since the main elevation is itself a value column, and column 5 stays as an
    // ordinary one.
    EXPECT_EQ(ValueColumnsRightToLeft(*Frm), (std::vector<int>{9, 7, 6, 5}));
}

TEST_F(CrossSectionExchangeTest, SegmentTextClosesTheSegmentAbove)
{
    SetTable({{"1", "", "", "0", "", "", "", "=", "", ""},
              {"2", "", "", "1", "", "", "", "łąka", "", ""},
              {"3", "", "", "2", "", "", "", "", "", ""},
              {"4", "", "", "3", "", "", "", "=", "", ""},
              {"5", "", "", "4", "", "", "", "=", "", ""},
              {"6", "", "", "5", "", "", "", "rów", "", ""}});
    // Row 1 closes nothing because no segment is above it. Row 4 looks past the empty row 3, finds
    // "łąka" in row 2 and gives "łąka-koniec". Row 5 meets the "=" of row 4, so the segment is
    // already closed and the text is empty. A new name in row 6 is passed through as it stands.
    const QStringList expected{"", "łąka", "", "łąka-koniec", "", "rów"};
    for (int r = 1; r <= 6; ++r)
        EXPECT_EQ(SegmentText(*Frm, r), expected[r - 1]) << r;
}

TEST_F(CrossSectionExchangeTest, RzgwListingMatchesTheHandWrittenFile)
{
    SaveRzgwSections();
    Chosen = {"a.prt", "b.prt"};
    // One answer is enough for both sections, as a.prt carries its own date. A second question
    // would find the list empty and abandon the export.
    Answers = {"2024-06-01"};
    EksportdoformatuRZGW1Click(*Frm);
    // The date was asked only for the section without one.
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_EQ(Questions[0], QStringLiteral("Eksport RZGW | Podaj datę pomiaru dla P13 (plik: b.prt)"));
    ASSERT_EQ(Reports.size(), 1);
    const QByteArray golden = ExchangeTestGolden("rzgw.txt");
    // The command hands over decoded text, so the export is run once more directly to get at its
    // bytes. The answer is put back before each section because the command above used it up and
    // b.prt asks again.
    const TSectionExportRun direct = RunSectionExport(*Frm, true, [this](TSectionExportText &aOut, const QString &aName) {
        Answers = {"2024-06-01"};
        WriteRzgwSection(*Frm, aOut, aName);
    });
    EXPECT_EQ(direct.Bytes, golden);
    // Files are handled from the last chosen to the first, which is why the first chosen file is
    // the one left in the window.
    EXPECT_EQ(direct.Processed, (QStringList{"b.prt", "a.prt"}));
    // The report shows the same text, decoded.
    EXPECT_EQ(Reports[0], Reports[1]);
    EXPECT_TRUE(Reports[0].contains(QStringLiteral("łąka-koniec,brzeg")));
    EXPECT_TRUE(Client->Messages.empty());
    // The window holds the first chosen file at the end.
    EXPECT_EQ(Frm->Edit6->text(), QStringLiteral("P12"));
}

TEST_F(CrossSectionExchangeTest, CancelledDateAbandonsTheWholeExport)
{
    // Answers stays empty here, so the date question for b.prt, the file handled first, counts as
    // cancelled.
    SaveRzgwSections();
    Chosen = {"a.prt", "b.prt"};
    const QSize size(640, 480);
    Frm->resize(size);
    const TSectionExportRun run = RunSectionExport(*Frm, true, [this](TSectionExportText &aOut, const QString &aName) {
        WriteRzgwSection(*Frm, aOut, aName);
    });
    // The run is marked both as run and as abandoned, and its text is dropped: no bytes come back
    // and no report opens. The window must also have the size it had before.
    EXPECT_TRUE(run.Ran);
    EXPECT_TRUE(run.Abandoned);
    EXPECT_TRUE(run.Bytes.isEmpty());
    EXPECT_TRUE(Reports.isEmpty());
    EXPECT_EQ(Frm->size(), size);
    // A cancelled choice does nothing at all.
    ChooserAnswer = false;
    // With the file choice cancelled the command ends quietly, without a report.
    EksportdoformatuBiprogeo1Click(*Frm);
    EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(CrossSectionExchangeTest, FilesThatFailAreListedAndTheOthersWritten)
{
    SaveRzgwSections();
    // A description cp1250 lacks, and a file that is not a section file.
    SetTable({{"1", "10", "20", "0", "100", "", "", "", "Жук", ""}, {"2", "11", "21", "1", "100", "", "", "", "", ""}});
    Header("P14", "2024-01-01", "");
    Save("c.prt");
    QFile junk(Frm->ProjDir + QStringLiteral("junk.prt"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a section\n");
    junk.close();

    // Handling runs backwards through this list, so junk.prt fails before c.prt and stands first
    // in Failed. A failure does not stop the run: a.prt comes last and is still written.
    Chosen = {"a.prt", "c.prt", "junk.prt"};
    const TSectionExportRun run = RunSectionExport(*Frm, true, [this](TSectionExportText &aOut, const QString &aName) {
        WriteRzgwSection(*Frm, aOut, aName);
    });
    EXPECT_EQ(run.Processed, (QStringList{"a.prt"}));
    ASSERT_EQ(run.Failed.size(), 2);
    EXPECT_TRUE(run.Failed[0].startsWith(QStringLiteral("junk.prt - ")));
    EXPECT_TRUE(run.Failed[1].startsWith(QStringLiteral("c.prt - ")));
    EXPECT_TRUE(run.Failed[1].contains(QStringLiteral("Ж"))) << run.Failed[1].toStdString();
    // The message names the row as well as the character, so the user can find the cell to
    // correct.
    EXPECT_TRUE(run.Failed[1].contains(QStringLiteral("wiersz 1"))) << run.Failed[1].toStdString();
    // A lossy conversion would have put "?" in place of the Cyrillic letters; the refused section
    // must leave no such trace in the text of the others.
    EXPECT_FALSE(run.Bytes.contains('?'));
    // The level is 0.000 because the three tags of a.prt disagree (101.20, 101.30, 101.2).
    EXPECT_TRUE(run.Bytes.startsWith("P12 2024-05-10 0.000 1+200\r\n"));
    ASSERT_EQ(Reports.size(), 1);
    // Both failures are told in a single message, beside the report for the section that
    // succeeded.
    ASSERT_EQ(Client->Messages.size(), 1u);
    EXPECT_TRUE(Client->Messages[0].Msg.contains(QStringLiteral("c.prt")));
    EXPECT_TRUE(Client->Messages[0].Msg.contains(QStringLiteral("junk.prt")));
}

TEST_F(CrossSectionExchangeTest, RzgwCommonLevelAndBadNumbers)
{
    // A decimal comma is accepted in a level tag: "101,2" equals "101.20", so the two rows share
    // one level. The X of the first row is not a number, yet its row is still exported.
    SetTable({{"7", "abc", "20", "0", "100", "", "", "", "", "$zw=101.20"},
              {"8", "11", "21", "1", "99", "", "", "", "", "$zw=101,2"}});
    // The date is taken as plain text. "d" is not empty, so no question is asked, and the missing
    // kilometre leaves the header ending in a blank after the level.
    Header("P", "d", "");
    TSectionExportText out(QStringLiteral("p.prt"));
    WriteRzgwSection(*Frm, out, QStringLiteral("p.prt"));
    // Both tags read 101.20: the level is in the header and in no row; "abc" counts as 0.
    EXPECT_EQ(out.Lines(), (QStringList{"P d 101.20 ", "* 7  0.00  20.00  100.00  0.00  ",
                                        "* 8  11.00  21.00  99.00  1.00  ", "$"}));
}

TEST_F(CrossSectionExchangeTest, BiprogeoTableMatchesTheHandWrittenFile)
{
    // The cells mix plain numbers with "$=", "$13", "=" and empty values, and the level tag uses a
    // decimal comma, so the reference file covers these forms in a single table.
    SetTable({{"1", "", "", "0", "100.10", "$=", "", "łąka", "@pkt", ""},
              {"2", "", "", "12.345", "99.8", "99.7", "99.6", "=", "", ""},
              {"3", "", "", "$13", "99", "99", "99", "", "", ""},
              {"4", "", "", "20", "101", "", "", "", "", "$zw=101,20"}});
    // This format needs no date: no answer is prepared, and a question would have abandoned the
    // run.
    Header("P1", "", "0+150");
    // The "$" fields in the memo belong to the expected text, which is why the name, the kilometre
    // and the level are given values as well.
    Frm->MemoOpisPrzekr->setPlainText(QStringLiteral("Przekrój $nprz\nkm $km\n1:$spo zw $zw"));
    // Values a drawing of another section left behind are not used.
    Frm->HorizontalScaleStr = QStringLiteral("999");
    Frm->RecentWaterLevelStr = QStringLiteral("1.1");
    Frm->Edit2->setText(QStringLiteral("500"));
    Frm->Edit3->setText(QStringLiteral("100"));
    Frm->VEpp->setText(QStringLiteral("98,5"));
    Frm->ChBOod->setChecked(false); // segments are written whatever the option
    // The export reads the section back from disk, so everything it should use has to be in the
    // window before this save.
    Save("p1.prt");
    Chosen = {"p1.prt"};
    const TSectionExportRun run = RunSectionExport(
        *Frm, true, [this](TSectionExportText &aOut, const QString &) { WriteBiprogeoSection(*Frm, aOut); });
    EXPECT_EQ(run.Bytes, ExchangeTestGolden("biprogeo.txt"));

    // An empty memo gives an empty first line.
    Frm->MemoOpisPrzekr->clear();
    // The run above left p1.prt in the window, so the writer can be called directly with just the
    // memo changed.
    TSectionExportText out;
    WriteBiprogeoSection(*Frm, out);
    // Guards the index below: without a line in the list, reading the first one would be out of
    // range.
    ASSERT_FALSE(out.Lines().isEmpty());
    EXPECT_EQ(out.Lines()[0], QString());
}

TEST_F(CrossSectionExchangeTest, Mike11MatchesTheHandWrittenFileAndSkipsSectionsWithoutVertices)
{
    // The third row has a point and the "$vtx" tag but no elevation, while the second has an
    // elevation but no coordinates, so rows that lack one or the other are both covered.
    SetTable({{"1", "5000", "6000", "0", "100.5", "", "", "", "", ""},
              {"2", "", "", "3", "99.25", "", "", "", "", ""},
              {"3", "5001", "6002", "5", "", "", "", "", "", "$vtx"},
              {"4", "5002", "6004", "7.5", "100.125", "", "", "", "", ""}});
    Header("P1", "", "0+150");
    Save("m1.prt");
    SetTable({{"1", "", "", "0", "100", "", "", "", "", ""}, {"2", "", "", "1", "100", "", "", "", "", ""}});
    Header("P2", "", "");
    Save("m2.prt");
    Chosen = {"m1.prt", "m2.prt"};
    // Used in the order asked, first the data source, then the river. Two questions for two files
    // show that they are asked once for the whole export and not again for each section.
    Answers = {"Pomiar Łódź", "Wisła"};
    EksportujdoformatuMike111Click(*Frm);
    ASSERT_EQ(Questions.size(), 2);
    EXPECT_EQ(Questions[0], QStringLiteral("Eksport - Mike11 | Nazwa źródła danych:"));
    EXPECT_EQ(Questions[1], QStringLiteral("Eksport - Mike11 | Nazwa rzeki:"));
    ASSERT_EQ(Reports.size(), 1);
    EXPECT_TRUE(Reports[0].startsWith(QStringLiteral("Pomiar Łódź\nWisła\n150\n"))) << Reports[0].toStdString();
    Answers = {"Pomiar Łódź", "Wisła"};
    const TSectionExportRun run = RunSectionExport(*Frm, false, [this](TSectionExportText &aOut, const QString &) {
        WriteMike11Section(*Frm, aOut, QStringLiteral("Pomiar Łódź"), QStringLiteral("Wisła"));
    });
    EXPECT_EQ(run.Bytes, ExchangeTestGolden("mike11.txt"));
    // A section without vertices counts as processed even though it adds nothing to the text; it
    // is not a failure.
    EXPECT_EQ(run.Processed, (QStringList{"m2.prt", "m1.prt"}));

    // A cancelled question stops before any file is chosen.
    Reports.clear();
    // This answers the data source; the river question then finds the list empty and counts as
    // cancelled.
    Answers = {"źródło"};
    EksportujdoformatuMike111Click(*Frm);
    EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(CrossSectionExchangeTest, Mike11Chainage)
{
    const struct
    {
        // The result is in whole metres. "1+234.50" is 1234.5 and gives 1234, while "1+235.50" is
        // 1235.5 and gives 1236: a half goes to the even neighbour. Without "+" the text is read
        // as kilometres, so "2.5" gives 2500. Empty or unreadable text gives 0.
        const char *Km, *Chainage;
    } cases[] = {{"0+150", "150"}, {"", "0"}, {"1+234.50", "1234"}, {"1+235.50", "1236"},
                 {"2.5", "2500"},  {"0+000", "0"}, {"abc", "0"}};
    for (const auto &c : cases)
        EXPECT_EQ(Mike11Chainage(QString::fromUtf8(c.Km)), QString::fromUtf8(c.Chainage)) << c.Km;
}

TEST_F(CrossSectionExchangeTest, ArchiveImportWritesEverySectionUnderItsOwnName)
{
    // An empty table still sets the titles and roles, which the import needs to know where
    // distance, elevation and description go.
    SetTable({});
    const TRzgwImportResult result =
        ImportRzgwArchive(*Frm, QStringLiteral(CARTHIS_TEST_DATA "/terrain/exchange/archive.txt"));
    EXPECT_EQ(result.Written, (QStringList{"Przekrój 1-A.prt", "P-2.prt", "Ostatni.prt"}));
    ASSERT_EQ(result.Refused.size(), 1);
    EXPECT_TRUE(result.Refused[0].startsWith(QStringLiteral("\"..\""))) << result.Refused[0].toStdString();
    // A section called ".." with the extension added would have become "...prt".
    EXPECT_FALSE(QFileInfo::exists(Frm->ProjDir + QStringLiteral("...prt")));

    // The window holds the last section.
    Frm->ResolveColumns();
    EXPECT_EQ(Frm->StG2->Cells(Frm->ColDist, 1), QStringLiteral("7"));
    EXPECT_EQ(Frm->StG2->Cells(Frm->ColH0, 1), QStringLiteral("102.5"));

    ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QStringLiteral("Przekrój 1-A.prt"), false));
    Frm->ResolveColumns();
    // ptcount is not read until the columns are resolved and the points counted for the newly
    // opened file.
    Frm->UpdatePointCount();
    EXPECT_EQ(Frm->Edit6->text(), QStringLiteral("Przekrój 1-A"));
    ASSERT_EQ(Frm->ptcount, 4);
    const struct
    {
        // Distances and elevations are kept as the text of the archive: "0.0" is not shortened and
        // the distances are not sorted. A further level appears twice in the description, first as
        // "@" with two decimals (99.80), then as it was written (99.8).
        const char *Dist, *H, *Description;
    } rows[] = {{"0.0", "101.20", ""},
                {"12.5", "101.20", "zw łąka"}, // Polish letters stay in the description
                {"3.0", "100.5", "@99.80 99.8 brzeg"},
                {"4.0", "100.6", "@99.80 99.8 skarpa"}};
    for (int r = 1; r <= 4; ++r)
    {
        EXPECT_EQ(Frm->StG2->Cells(Frm->ColDist, r), QString::fromUtf8(rows[r - 1].Dist)) << r;
        EXPECT_EQ(Frm->StG2->Cells(Frm->ColH0, r), QString::fromUtf8(rows[r - 1].H)) << r;
        EXPECT_EQ(Frm->StG2->Cells(Frm->ColPtDesc, r), QString::fromUtf8(rows[r - 1].Description)) << r;
    }
    // The last section is stored under its own name, not the one saved before it.
    ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QStringLiteral("Ostatni.prt"), false));
    EXPECT_EQ(Frm->Edit6->text(), QStringLiteral("Ostatni"));
    ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QStringLiteral("P-2.prt"), false));
    Frm->ResolveColumns();
    // An elevation that is not a number is kept as text instead of being refused or turned into 0.
    EXPECT_EQ(Frm->StG2->Cells(Frm->ColH0, 2), QStringLiteral("abc"));
}

TEST_F(CrossSectionExchangeTest, ArchiveNamesStayInTheWorkingFolderAndExistingFilesAreAsked)
{
    SetTable({});
    const QString archive = Dir.filePath(QStringLiteral("arch.txt"));
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Four name lines try a parent folder, a drive path, an empty quoted field and a file that
    // already exists.
    f.write("../evil\r\n1 100\r\nC:\\tmp\\x\r\n2 101\r\n\"\"\r\n3 102\r\nStary\r\n4 103\r\n");
    f.close();
    QFile old(Frm->ProjDir + QStringLiteral("Stary.prt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    // Applies to the question about replacing Stary.prt, which must then keep its old content.
    Client->Answer = mrNo;
    TRzgwImportResult result = ImportRzgwArchive(*Frm, archive);
    // A line of an empty quoted field has no fields: its row joins the section above.
    EXPECT_EQ(result.Written, (QStringList{"..-evil.prt", "C--tmp-x.prt"}));
    // The slash becomes "-", so the dots are just part of a file name. In "C:\tmp\x" the colon and
    // both backslashes are replaced as well, giving "C--tmp-x".
    EXPECT_TRUE(QFileInfo::exists(Frm->ProjDir + QStringLiteral("..-evil.prt")));
    EXPECT_FALSE(QFileInfo::exists(Dir.path() + QStringLiteral("/../evil.prt")));
    ASSERT_EQ(Client->Messages.size(), 1u);
    EXPECT_EQ(Client->Messages[0].Msg,
              QStringLiteral("Plik ") + Frm->ProjDir + QStringLiteral("Stary.prt istnieje. Czy mam go zastąpić?"));
    EXPECT_EQ(Client->Messages[0].DlgType, TMsgDlgType::mtWarning);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    old.close();

    Client->Answer = mrYes;
    result = ImportRzgwArchive(*Frm, archive);
    EXPECT_TRUE(result.Written.contains(QStringLiteral("Stary.prt")));
    // The three bytes "old" would not pass as a section file, so this shows that the content was
    // really replaced.
    EXPECT_TRUE(TCrossSectionFrm::IsSectionFile(Frm->ProjDir + QStringLiteral("Stary.prt")));
}

TEST_F(CrossSectionExchangeTest, MenuItemsArePresentEnabledAndReachTheirCommands)
{
    // Finds a menu by object name and an item in it by its Polish caption. It returns null when
    // either is missing, and the loop below asserts on that before an action is used.
    auto item = [this](const char *aMenu, const char *aItem) -> QAction * {
        auto *menu = Frm->findChild<QMenu *>(QLatin1String(aMenu));
        if (!menu)
            return nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == QString::fromUtf8(aItem))
                return a;
        return nullptr;
    };
    QAction *rzgw = item("MenuExport", "RZGW");
    QAction *biprogeo = item("MenuExport", "Biprogeo");
    QAction *mike = item("MenuExport", "Mike 11");
    QAction *archive = item("MenuImport", "Archiwalne pliki przekrojów w formacie RZGW");
    for (QAction *a : {rzgw, biprogeo, mike, archive})
    {
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    }
    // "Eksport" sits in "Plik" right after "Import".
    QMenu *exportMenu = Frm->findChild<QMenu *>(QStringLiteral("MenuExport"));
    QMenu *importMenu = Frm->findChild<QMenu *>(QStringLiteral("MenuImport"));
    QMenu *fileMenu = nullptr;
    for (QAction *top : Frm->menuBar()->actions())
        if (top->text() == QStringLiteral("Plik"))
            fileMenu = top->menu();
    ASSERT_NE(fileMenu, nullptr);
    const QList<QAction *> fileItems = fileMenu->actions();
    // importMenu can be used without a check because the archive item was found in it above.
    const qsizetype at = fileItems.indexOf(importMenu->menuAction());
    ASSERT_GE(at, 0);
    // value() gives null rather than failing when "Import" is the last item, so a missing
    // neighbour shows up as an ordinary mismatch.
    EXPECT_EQ(fileItems.value(at + 1), exportMenu->menuAction());

    // The archive item follows the program's language when the menu opens.
    SetCurrentLanguageName(QStringLiteral("English"));
    // Visibility is worked out when the menu is about to open; sending the signal by hand does
    // this without showing the menu.
    emit importMenu->aboutToShow();
    EXPECT_FALSE(archive->isVisible());
    SetCurrentLanguageName(QStringLiteral("Polski"));
    emit importMenu->aboutToShow();
    EXPECT_TRUE(archive->isVisible());

    SaveRzgwSections();
    Chosen = {"a.prt"};
    rzgw->trigger();
    biprogeo->trigger();
    // Set just before the Mike 11 command, the one of the three that asks here: a.prt has its
    // date, so RZGW asks nothing. Kilometre 1+200 becomes chainage 1200 in its text.
    Answers = {"src", "river"};
    mike->trigger();
    ASSERT_EQ(Reports.size(), 3);
    EXPECT_TRUE(Reports[0].startsWith(QStringLiteral("P12 2024-05-10 0.000 1+200")));
    EXPECT_TRUE(Reports[1].contains(QStringLiteral("0/60/0/0;0/1/0/0")));
    EXPECT_TRUE(Reports[2].startsWith(QStringLiteral("src\nriver\n1200\nCOORDINATES")))
        << Reports[2].toStdString();

    SetRzgwArchiveFileChooser([](QString &aFile) {
        aFile = QStringLiteral(CARTHIS_TEST_DATA "/terrain/exchange/archive.txt");
        return true;
    });
    archive->trigger();
    EXPECT_TRUE(QFileInfo::exists(Frm->ProjDir + QStringLiteral("Ostatni.prt")));
    // The refused ".." is told to the user.
    ASSERT_FALSE(Client->Messages.empty());
    EXPECT_TRUE(Client->Messages.back().Msg.contains(QStringLiteral("\"..\"")));
}

TEST_F(CrossSectionExchangeTest, TheActiveDocumentIsNeverOverwrittenByAnotherSection)
{
    SaveRzgwSections();
    // The active file: an export asks about its changes, and gives it back at the end.
    SetTable({{"1", "10", "20", "0", "100", "", "", "", "", ""}, {"2", "11", "21", "1", "100", "", "", "", "", ""}});
    Header("MOJ", "2024-01-01", "");
    const QString mine = Frm->ProjDir + QStringLiteral("moj.prt");
    // Saved before the name is changed below, so the file holds "MOJ" and the window
    // "MOJ-zmieniony". That difference is the unsaved change the export has to ask about.
    Save("moj.prt");
    Frm->SetActiveFilePath(mine);
    Frm->Edit6->setText(QStringLiteral("MOJ-zmieniony"));
    // Cancelling must stop the export before another section is loaded, which would wipe out the
    // edit.
    Client->SaveAnswer = mrCancel;
    Chosen = {"a.prt"};
    EksportdoformatuBiprogeo1Click(*Frm);
    EXPECT_EQ(Client->SaveQuestions, 1);
    EXPECT_TRUE(Reports.isEmpty());
    EXPECT_EQ(Frm->Edit6->text(), QStringLiteral("MOJ-zmieniony"));

    // Answering no gives up the edit: the export loads a.prt into the window, then reopens the
    // active file from disk, so the name is "MOJ" again.
    Client->SaveAnswer = mrNo;
    EksportdoformatuBiprogeo1Click(*Frm);
    ASSERT_EQ(Reports.size(), 1);
    EXPECT_EQ(Frm->FActiveFilePath, mine);
    EXPECT_EQ(Frm->Edit6->text(), QStringLiteral("MOJ"));

    // The import leaves the last section in the window with its own file active.
    SetRzgwArchiveFileChooser([](QString &aFile) {
        aFile = QStringLiteral(CARTHIS_TEST_DATA "/terrain/exchange/archive.txt");
        return true;
    });
    MenuItemImportRZGWClick(*Frm);
    EXPECT_EQ(Frm->FActiveFilePath, Frm->ProjDir + QStringLiteral("Ostatni.prt"));
    EXPECT_EQ(Frm->Edit6->text(), QStringLiteral("Ostatni"));
    // Import also loads sections into this window. Had the old path stayed active while they were
    // saved, the user's own file would now hold the last section.
    QFile kept(mine);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_FALSE(kept.readAll().contains("Ostatni"));
}

TEST_F(CrossSectionExchangeTest, TheReportWindowSavesTheExchangeTextInCp1250)
{
    SaveRzgwSections();
    // Without a handler the export opens the real report window, which this test needs.
    SetSectionExportReportHandler({});
    Chosen = {"a.prt", "b.prt"};
    Answers = {"2024-06-01"};
    // The command does not return its window, so the report is found as the visible top-level one
    // that was not in this list.
    const QWidgetList before = QApplication::topLevelWidgets();
    EksportdoformatuRZGW1Click(*Frm);
    TtxtreportF *report = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *r = qobject_cast<TtxtreportF *>(w); r && r->isVisible() && !before.contains(w))
            report = r;
    ASSERT_NE(report, nullptr);
    const QString target = Dir.filePath(QStringLiteral("rzgw-out.txt"));
    // The hook refers to a local variable, so the previous one has to be put back before the test
    // ends.
    const TFileDialogHook previous = SetFileDialogHook([&](TFileDialogEx &, QString &aChosen) {
        aChosen = target;
        return true;
    });
    report->BtnSave->click();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The report holds decoded text with its own line ends, so equal bytes show that saving
    // restores both code page 1250 and CR LF.
    EXPECT_EQ(saved.readAll(), ExchangeTestGolden("rzgw.txt"));
    saved.close();

    // A character the code page lacks, typed into the report, is refused and nothing is written.
    report->Memo1->appendPlainText(QStringLiteral("Жук"));
    // The first save left a file here; it is removed so that its absence afterwards shows the
    // second save wrote nothing.
    QFile::remove(target);
    report->BtnSave->click();
    EXPECT_FALSE(QFileInfo::exists(target));
    ASSERT_FALSE(Client->Messages.empty());
    EXPECT_TRUE(Client->Messages.back().Msg.contains(QStringLiteral("Ж")));
    EXPECT_TRUE(Client->Messages.back().Msg.contains(QStringLiteral("rzgw-out.txt")));
    SetFileDialogHook(previous);
    delete report;
}

TEST_F(CrossSectionExchangeTest, ArchiveImportSurvivesMalformedInput)
{
    SetTable({});
    // A section named N with a single row of 10001 fields: the distance 1 followed by ten thousand
    // times 2.
    QByteArray manyFields = "N\n1";
    for (int i = 0; i < 10000; ++i)
        manyFields += " 2";
    manyFields += "\n";
    const struct
    {
        const char *Label;
        QByteArray Bytes;
        // Counts refused sections together with written ones, since the sum of both is compared.
        int Written;
    } cases[] = {
        {"empty file", QByteArray(), 0},
        {"rows without a name", QByteArray("1 100\n2 101\n"), 0},
        // Control characters, "|" and the symbols above it separate; the byte 0xFE is the letter
        // "ţ" of code page 1250, which is left as the only field and so names a section.
        {"binary bytes", QByteArray("\x00\x01\xff\xfe|||\n\x7f\x80 1 2\n", 14), 1},
        {"ten thousand fields", manyFields, 1},
        {"name lines only", QByteArray("A\nB\n"), 2},
        {"a lone star", QByteArray("S\n1 * *\n"), 1},
    };
    for (const auto &c : cases)
    {
        const QString path = Dir.filePath(QStringLiteral("bad.txt"));
        QFile f(path);
        // The same file serves each case, so the bytes of a longer earlier case must be cut off.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.Bytes);
        f.close();
        Client->Answer = mrYes;
        const TRzgwImportResult result = ImportRzgwArchive(*Frm, path);
        EXPECT_EQ(result.Written.size() + result.Refused.size(), c.Written) << c.Label;
    }
    // With ten thousand fields only the first twenty are read.
    ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QStringLiteral("N.prt"), false));
    Frm->ResolveColumns();
    // Of the twenty fields read, the first is the distance and the second the elevation. The other
    // 18 go into the description, after "@2.00", which repeats the first of them with two
    // decimals.
    QString description = QStringLiteral("@2.00");
    for (int i = 0; i < 18; ++i)
        description += QStringLiteral(" 2");
    EXPECT_EQ(Frm->StG2->Cells(Frm->ColPtDesc, 1), description);
    // "*" with no level before keeps the fields as they are; "*" as the first elevation is empty.
    ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QStringLiteral("S.prt"), false));
    Frm->ResolveColumns();
    EXPECT_EQ(Frm->StG2->Cells(Frm->ColH0, 1), QString());
    EXPECT_EQ(Frm->StG2->Cells(Frm->ColPtDesc, 1), QStringLiteral("*"));
}
