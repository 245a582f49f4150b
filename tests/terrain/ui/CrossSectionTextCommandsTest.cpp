// The section window's text imports and exports: sections from a distance–elevation file (the
// last one under its own name, unsafe names refused, existing files replaced only after Yes),
// a measured profile fitted into the open section, values keyed by point numbers, the lists of
// the open section, stakes of chosen sections, hectometre marks, coordinates into separate cp1250
// files, the kilometre from a profile, and every menu item reaching its command.
#include "CrossSectionExchange.h"
#include "CrossSectionFrm.h"
#include "CrossSectionMultiple.h"
#include "CrossSectionTextCommands.h"

#include "CadLinkTestSupport.h"

#include "common/StdDialogs.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/SimpleGrid.h"
#include "AppShellServices.h"
#include "Lang.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Answers the window's save question with No and the overwrite question with OverwriteAnswer;
// records every message.
class TTextCmdClient : public cadlinktest::TRecordingClientApplication
{
public:
    // The base class call comes first so that the message is recorded; its own return value is
    // dropped. The answer is then chosen by a fragment of the Polish text, which is why SetUp
    // selects the Polski language. A message with neither fragment gets mrOk. Rewording one of the
    // two questions in the program means changing the fragment here too.
    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) override
    {
        TRecordingClientApplication::MessageDlg(Msg, DlgType, Buttons, HelpCtx);
        if (Msg.contains(QStringLiteral("zapisać zmiany")))
            return mrNo;
        if (Msg.contains(QStringLiteral("zastąpić")))
            return OverwriteAnswer;
        return mrOk;
    }
    // Gives the recorded texts in the order shown. Tests join them to look for a fragment, or call
    // contains() on the list itself, which matches a whole message.
    QStringList Texts() const
    {
        QStringList out;
        for (const auto &m : Messages)
            out << m.Msg;
        return out;
    }
    // Yes by default, so an import may replace files unless a test sets mrNo first.
    int OverwriteAnswer = mrYes;
};

// One point row for SetTable, as UTF-8 text. There is no field for the użytki column, which
// SetTable leaves empty.
struct TTextCmdRow
{
    const char *Nr, *X, *Y, *Dist, *H, *PtDesc, *Special;
};

// Reads raw bytes, with no line end or encoding conversion, so cp1250 output can be compared
// exactly. A file that can't be opened gives the same empty array as an empty file; where
// existence matters, the tests ask QFileInfo::exists.
QByteArray TextCmdReadFile(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CrossSectionTextCommandsTest : public ::testing::Test
{
protected:
    // Puts scripted answers in place of the dialogs the commands would show, so no test waits for
    // a user. The language and the client are set before the window is created. If the directory
    // check fails, gtest skips the test body but still runs TearDown, with Frm null.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetCurrentLanguageName(QStringLiteral("Polski"));
        SetCadClientApplication(Client);
        Frm = NewWindow();
        SetSectionTextReportHandler([this](const QString &aText) { Reports << aText; });
        SetSectionExportReportHandler([this](const QString &aText) { Reports << aText; });
        // Keeps the list the command offered and confirms with the names a test put in Chosen.
        SetSectionFilesChooser([this](const QStringList &aAvailable, QStringList &aChosen) {
            Offered = aAvailable;
            aChosen = Chosen;
            return true;
        });
        // Records the title with the proposed value before answering, so a question that gets
        // cancelled is recorded too. Running out of Answers means Cancel: with three answers, the
        // fourth question is the cancelled one.
        SetSectionInputQuery([this](const QString &aTitle, const QString &, QString &aValue) {
            Questions << aTitle + QStringLiteral(" = ") + aValue;
            if (Answers.isEmpty())
                return false;
            aValue = Answers.takeFirst();
            return true;
        });
        // The filters are recorded even when the dialog is cancelled, which an empty DialogAnswer
        // stands for.
        SetFileDialogHook([this](TFileDialogEx &aDialog, QString &aChosen) {
            Dialogs << aDialog.nameFilters().join(QLatin1Char(';'));
            aChosen = DialogAnswer;
            return !DialogAnswer.isEmpty();
        });
    }
    // The handlers capture this fixture and are held outside it, so they must be cleared before it
    // is destroyed; otherwise the next call would reach a dead object.
    void TearDown() override
    {
        delete Frm;
        SetSectionTextReportHandler({});
        SetSectionExportReportHandler({});
        SetSectionFilesChooser({});
        SetSectionInputQuery({});
        SetFileDialogHook({});
        SetCadClientApplication(nullptr);
    }
    // The caller owns the window: TearDown deletes Frm, and the tests keep further windows in a
    // unique_ptr. Delete on close is switched off because closing would otherwise free the window
    // a second time. ProjDir ends with a slash since Save appends the bare file name to it.
    TCrossSectionFrm *NewWindow()
    {
        auto *frm = new TCrossSectionFrm(nullptr, false);
        frm->setAttribute(Qt::WA_DeleteOnClose, false);
        frm->ProjDir = Dir.path() + QStringLiteral("/");
        return frm;
    }
    // Columns of a new section: nr, x, y, odległości [m], rzędne [m], użytki, opis punktu, specjalne.
    void SetTable(const std::vector<TTextCmdRow> &aRows)
    {
        const QStringList titles{QStringLiteral(" "),          QStringLiteral("nr"),
                                 QStringLiteral("x"),          QStringLiteral("y"),
                                 QStringLiteral("odległości [m]"), QStringLiteral("rzędne [m]"),
                                 QStringLiteral("użytki"),     QStringLiteral("opis punktu"),
                                 QStringLiteral("specjalne")};
        // The old content is cleared before resizing, so a test may call SetTable again for its
        // next section. Row 0 holds the titles, so the row count is one more than the number of
        // points.
        Frm->StG2->ClearGrid();
        Frm->StG2->SetColCount(int(titles.size()));
        Frm->StG2->SetRowCount(int(aRows.size()) + 1);
        for (int c = 0; c < titles.size(); ++c)
            Frm->StG2->SetCells(c, 0, titles[c]);
        for (size_t i = 0; i < aRows.size(); ++i) {
            const TTextCmdRow &row = aRows[i];
            // The order must match the titles from index 1 on, with the empty text standing for
            // użytki. Cell c goes to column c + 1 because column 0 is the untitled one: PtDesc is
            // cell 6 and lands in column 7, opis punktu.
            const char *cells[] = {row.Nr, row.X, row.Y, row.Dist, row.H, "", row.PtDesc, row.Special};
            for (int c = 0; c < 8; ++c)
                Frm->StG2->SetCells(c + 1, int(i) + 1, QString::fromUtf8(cells[c]));
        }
        // These fields name the columns by title, so they are filled before ResolveColumns runs;
        // the tests then address cells through ColDist, ColH0 and the rest.
        Frm->EditColDist->setText(titles[4]);
        Frm->EditColH0->setText(titles[5]);
        Frm->EditColPlDesc->setText(titles[6]);
        Frm->EditColPtDesc->setText(titles[7]);
        Frm->ResolveColumns();
        Frm->UpdatePointCount();
    }
    // Writes the grid as it stands now, so a test can save, change a cell and save again under
    // another name. A failed assertion here ends Save but not the calling test, because gtest's
    // ASSERT returns from the current function alone.
    void Save(const QString &aName)
    {
        ASSERT_TRUE(Frm->WriteProjectFile(Frm->ProjDir + aName)) << Frm->LastFileError.toStdString();
    }
    // The bytes go out unchanged, which keeps \r\n and cp1250 characters as the test wrote them.
    // EXPECT is used since ASSERT can't stand in a function that returns a value. The file is
    // closed, and so flushed, when f goes out of scope.
    QString WriteText(const char *aName, const QByteArray &aBytes)
    {
        const QString path = Dir.filePath(QLatin1String(aName));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
        return path;
    }
    // Starts below the title row and runs to the last row, so comparing with a full list checks
    // the row count as well.
    QStringList Column(int aCol)
    {
        QStringList out;
        for (int r = 1; r < Frm->StG2->RowCount(); ++r)
            out << Frm->StG2->Cells(aCol, r);
        return out;
    }
    // Searches by object name, not caption; the result is null when no action has that name.
    QAction *MenuItem(const char *aName)
    {
        return Frm->findChild<QAction *>(QLatin1String(aName));
    }

    // gtest builds a new fixture for each test, so every test starts with an empty directory,
    // removed again with the fixture.
    QTemporaryDir Dir;
    std::shared_ptr<TTextCmdClient> Client = std::make_shared<TTextCmdClient>();
    TCrossSectionFrm *Frm = nullptr;
    // Reports collects from both report handlers in order of arrival. Answers is used up from the
    // front, while Chosen stays as set and serves repeated runs.
    QStringList Reports, Offered, Chosen, Questions, Answers, Dialogs;
    QString DialogAnswer;
};

} // namespace

// Runs the import three times: from the menu with No to overwriting, directly with Yes, and with a
// file whose last rows have no name.
TEST_F(CrossSectionTextCommandsTest, DistanceElevationFileBecomesSectionFiles)
{
    SetTable({});
    // "Stary" exists: the question is answered No and it stays as it was; ".." is refused; the
    // last section has no empty line after it and is written under its own name.
    Frm->Edit6->setText(QStringLiteral("stary"));
    Save(QStringLiteral("Stary.prt"));
    // The bytes before the import, needed twice: they must be equal after No and different after
    // Yes.
    const QByteArray before = TextCmdReadFile(Dir.filePath(QStringLiteral("Stary.prt")));
    Client->OverwriteAnswer = mrNo;
    // A block is a name line, its rows and an empty line. The third field of a row is told by its
    // content: p becomes $palik, a number such as 100.8 becomes $zw=100.8, and other text such as
    // brzeg goes to the point description. Byte \xb3 is ł in cp1250.
    DialogAnswer = WriteText("profile.txt", QByteArray("P1\r\n0.0 100.5\r\n5.0 101.2 p\r\n\r\nStary\r\n1 1\r\n\r\n"
                                                       "..\r\n2 2\r\n\r\nP\xb3\r\n0 99.0 100.8\r\n3.5 98.5 brzeg\r\n"));
    MenuItem("MenuItemImportTxtDistanceElevation")->trigger();

    EXPECT_TRUE(Dialogs.value(0).contains(QStringLiteral("*.txt")));
    EXPECT_EQ(TextCmdReadFile(Dir.filePath(QStringLiteral("Stary.prt"))), before);
    // The name .. with the extension .prt added would give this path.
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("...prt"))));
    ASSERT_TRUE(QFileInfo::exists(Dir.filePath(QStringLiteral("P1.prt"))));
    ASSERT_TRUE(QFileInfo::exists(Dir.filePath(QStringLiteral("Pł.prt")))); // a cp1250 name line
    // The refusals are listed to the user.
    const QString shown = Client->Texts().join(QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(QStringLiteral("Stary - "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral(".. - "))) << shown.toStdString();

    // The window holds the last section, and its file is the active one.
    EXPECT_EQ(Frm->Edit6->text(), QStringLiteral("Pł"));
    EXPECT_EQ(Frm->FActiveFilePath, Dir.filePath(QStringLiteral("Pł.prt")));
    EXPECT_EQ(Column(Frm->ColDist), (QStringList{QStringLiteral("0"), QStringLiteral("3.5")}));
    EXPECT_EQ(Column(Frm->ColSpecial), (QStringList{QStringLiteral("$zw=100.8"), QString()}));
    EXPECT_EQ(Column(Frm->ColPtDesc), (QStringList{QString(), QStringLiteral("brzeg")}));

    // A second window reads P1 back from disk, so the first one keeps the state the import left it
    // in. ColH0 and ColSpecial are valid here after ResolveColumns.
    std::unique_ptr<TCrossSectionFrm> other(NewWindow());
    ASSERT_TRUE(other->OpenFile(Dir.filePath(QStringLiteral("P1.prt"))));
    EXPECT_EQ(other->Edit6->text(), QStringLiteral("P1"));
    other->ResolveColumns();
    EXPECT_EQ(other->StG2->Cells(other->ColH0, 2), QStringLiteral("101.2"));
    EXPECT_EQ(other->StG2->Cells(other->ColSpecial, 2), QStringLiteral("$palik"));

    // Yes replaces the file.
    Client->OverwriteAnswer = mrYes;
    const TSectionTextImportResult again = ImportDistanceElevationFile(*Frm, DialogAnswer);
    EXPECT_TRUE(again.Written.contains(QStringLiteral("Stary.prt")));
    EXPECT_NE(TextCmdReadFile(Dir.filePath(QStringLiteral("Stary.prt"))), before);

    // Rows that no name claims stay in the window as a document of no file.
    const TSectionTextImportResult rest = ImportDistanceElevationFile(*Frm, WriteText("rest.txt", "A\n1 1\n\n7 2\n"));
    // The empty line closes section A after its row 1 1. The row 7 2 then has no name line, so it
    // is not written and remains as the window's one row.
    EXPECT_EQ(rest.Written, QStringList{QStringLiteral("A.prt")});
    EXPECT_EQ(Column(Frm->ColDist), QStringList{QStringLiteral("7")});
    EXPECT_TRUE(Frm->FActiveFilePath.isEmpty());
}

// The file's distances are stretched so that its last one, 50, matches the reduced distance of
// 100, a factor of 2. A station is then 10 + 2 × distance: 0, 25, 40 and 50 give 10, 60, 90 and
// 110. The factor comes from the last row, not from the largest distance, 200.
TEST_F(CrossSectionTextCommandsTest, FittingPlacesTheProfileBetweenTheRows)
{
    SetTable({{"1", "", "", "0.00", "100.00", "", ""},
              {"2", "", "", "50.00", "101.00", "", ""},
              {"3", "", "", "100.00", "102.00", "", ""},
              {"4", "", "", "150.00", "103.00", "", ""}});
    // Commas and spaces both separate fields here, while the decimal sign is a point.
    const QString file = WriteText("fit.txt", QByteArray("0,1.0\n25.0,1.5,p\n40 2.0 0.5\n200 9\n50 3.0\n"));
    // setCurrentCell takes the row first, whereas Cells and SetCells take the column first. Row 1
    // supplies the proposed initial distance 0.00 and height 100.00.
    Frm->StG2->setCurrentCell(1, Frm->ColDist);

    // Cancelling the last question changes nothing.
    Answers = {QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("100")};
    // Three answers leave the fourth question, the height scale, without one. The result is -1,
    // and the grid keeps its title row and four points.
    EXPECT_EQ(ImportProfileWithFitting(*Frm, file), -1);
    EXPECT_EQ(Frm->StG2->RowCount(), 5);

    // A non-number is refused and asked again.
    Questions.clear();
    // One answer more than there are questions, because the first is refused. The question then
    // comes back with the refused text as its proposed value.
    Answers = {QStringLiteral("dziesięć"), QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("100"),
               QStringLiteral("2")};
    // The result counts the rows inserted: five in the file less the one at 410, past the last
    // station of 150.
    EXPECT_EQ(ImportProfileWithFitting(*Frm, file), 4);
    ASSERT_EQ(Questions.size(), 5);
    EXPECT_EQ(Questions[0], QStringLiteral("Odległość początkowa = 0.00"));
    EXPECT_EQ(Questions[1], QStringLiteral("Odległość początkowa = dziesięć"));
    EXPECT_EQ(Questions[2], QStringLiteral("Odległość zredukowana = 50.00"));
    EXPECT_EQ(Questions[3], QStringLiteral("Wysokość początkowa = 100.00"));
    EXPECT_EQ(Questions[4], QStringLiteral("Przeskalowanie wysokości = 1"));
    EXPECT_TRUE(Client->Texts().join(QLatin1Char('\n')).contains(QStringLiteral("dziesięć")));

    // Stations 10, 60, 90 and 110 (410 lies beyond the last row and is passed over).
    EXPECT_EQ(Column(Frm->ColDist),
              (QStringList{QStringLiteral("0.00"), QStringLiteral("10.00"), QStringLiteral("50.00"), QStringLiteral("60.00"),
                           QStringLiteral("90.00"), QStringLiteral("100.00"), QStringLiteral("110.00"),
                           QStringLiteral("150.00")}));
    // A height is 100 + 2 × value: 1.0 gives 102.00 and 1.5 gives 103.00. The $zw value below is
    // shifted but not scaled: 0.5 gives 100.50, not 101.00.
    EXPECT_EQ(Frm->StG2->Cells(Frm->ColH0, 2), QStringLiteral("102.00"));
    EXPECT_EQ(Frm->StG2->Cells(Frm->ColH0, 4), QStringLiteral("103.00"));
    EXPECT_EQ(Frm->StG2->Cells(Frm->ColSpecial, 4), QStringLiteral("$palik"));
    EXPECT_EQ(Frm->StG2->Cells(Frm->ColSpecial, 5), QStringLiteral("$zw=100.50"));
}

// Keys are looked up in the point description, not in the nr column: the third row has number 3
// but takes the value of key 1 from brzeg p-1. Key 1 must not match p-12, and one key may fill
// several rows, so two lines in the file set three cells.
TEST_F(CrossSectionTextCommandsTest, KeyedValuesGoToTheCurrentColumnOfWholeKeys)
{
    SetTable({{"1", "", "", "0", "100", "p-1", ""}, {"2", "", "", "1", "100", "p-12", ""}, {"3", "", "", "2", "100", "brzeg p-1", ""}});
    // The current column decides where the values go; the expected texts carry a leading &.
    Frm->StG2->setCurrentCell(1, Frm->ColH0);
    const QString file = WriteText("keys.txt", QByteArray("1 5.5\n12 7\n"));
    EXPECT_EQ(ImportValuesByPointKeys(*Frm, file), 3);
    EXPECT_EQ(Column(Frm->ColH0), (QStringList{QStringLiteral("&5.5"), QStringLiteral("&7"), QStringLiteral("&5.5")}));
}

// The middle row has neither number nor coordinates. It appears in the plain distance list and is
// left out of the numbered one.
TEST_F(CrossSectionTextCommandsTest, ListsOfTheOpenSectionAndHectometreMarks)
{
    SetTable({{"1", "1000.00", "2000.00", "50.00", "100.10", "", ""},
              {"", "", "", "120.00", "100.20", "", ""},
              {"3", "1000.00", "2200.00", "250.00", "100.30", "", ""}});
    MenuItem("MenuItemExportTxtDistanceElevation")->trigger();
    MenuItem("MenuItemExportTxtStationDistanceElevation")->trigger();
    MenuItem("MenuItemExportCoordinatesMileage")->trigger();
    // Stops the test before the indexing below if a command sent no report.
    ASSERT_EQ(Reports.size(), 3);
    EXPECT_EQ(Reports[0], QStringLiteral("50.00 100.10\r120.00 100.20\r250.00 100.30"));
    EXPECT_EQ(Reports[1], QStringLiteral("1 50.00 100.10\r3 250.00 100.30"));
    // The test runs under a decimal comma: the numbers follow it, the labels do not.
    EXPECT_EQ(Reports[2], QStringLiteral("0,0 1000,00 1950,00 0+000\r0,1 1000,00 2050,00 0+100\r0,2 1000,00 2150,00 0+200"));
}

// A mark with its own value wins over the row's height: $palik=101.25 is listed with 101.25 rather
// than 100.00. A bare $palik takes the height, 100.50, and the third row, without a mark, is left
// out.
TEST_F(CrossSectionTextCommandsTest, StakesOfChosenSectionsListTheFilesThatFailed)
{
    SetTable({{"1", "5000.00", "6000.00", "0.00", "100.00", "", "$palik=101.25"},
              {"2", "5001.00", "6001.00", "1.41", "100.50", "", "$palik"},
              {"3", "5002.00", "6002.00", "2.83", "100.70", "", ""}});
    Save(QStringLiteral("A.prt"));
    // Ж does not exist in cp1250, so B can't be written out in that encoding. A is already saved
    // and keeps its number 2.
    Frm->StG2->SetCells(Frm->ColNr, 2, QStringLiteral("Ж2"));
    Save(QStringLiteral("B.prt"));
    Chosen = {QStringLiteral("A.prt"), QStringLiteral("B.prt")};
    MenuItem("MenuItemExportCoordinatesMarks")->trigger();
    ASSERT_EQ(Reports.size(), 1);
    // Splitting on either character keeps the check independent of the line end used. B's first
    // point could be encoded, yet it is missing too: a failed file adds none of its rows.
    EXPECT_EQ(Reports[0].split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("1 5000.00 6000.00 101.25"), QStringLiteral("2 5001.00 6001.00 100.50")}));
    const QString shown = Client->Texts().join(QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(QStringLiteral("B.prt"))) << shown.toStdString();
}

// A is exportable, B fails on one character and C has no coordinates. The first point's decimal
// comma must come out as a point, and the empty number of the second as =.
TEST_F(CrossSectionTextCommandsTest, CoordinatesGoToSeparateCp1250Files)
{
    SetTable({{"1", "5000,00", "6000.00", "0.00", "100.00", "", ""},
              {"", "5001.00", "6001.00", "1.41", "100.50", "", ""},
              {"3", "5002.00", "6002.00", "2.83", "$x", "", ""}});
    Frm->StG2->SetCells(Frm->ColNr, 3, QStringLiteral("ł3"));
    Frm->StG2->SetCells(Frm->ColH0, 3, QStringLiteral("100.70"));
    Save(QStringLiteral("A.prt"));
    // The grid still holds A's rows, so B differs from A in this one number.
    Frm->StG2->SetCells(Frm->ColNr, 3, QStringLiteral("Ж3"));
    Save(QStringLiteral("B.prt"));
    SetTable({{"1", "", "", "0.00", "100.00", "", ""}});
    Save(QStringLiteral("C.prt"));
    Chosen = {QStringLiteral("A.prt"), QStringLiteral("B.prt"), QStringLiteral("C.prt")};
    // Makes C the active file before the run, which the command has to restore after going through
    // the chosen files.
    ASSERT_TRUE(Frm->OpenFile(Dir.filePath(QStringLiteral("C.prt"))));
    MenuItem("MenuItemExportCoordinatesChosenToSeperateFiles")->trigger();
    // The window gets its active file back.
    EXPECT_EQ(Frm->FActiveFilePath, Dir.filePath(QStringLiteral("C.prt")));
    // The title row and C's single point.
    EXPECT_EQ(Frm->StG2->RowCount(), 2);

    // The literal is split after \xb3 because a hex escape takes all hex digits that follow:
    // written together, the 3 of the point number would become part of it.
    EXPECT_EQ(TextCmdReadFile(Dir.filePath(QStringLiteral("A.txt"))),
              QByteArray("1 5000.00 6000.00 100.00\r\n= 5001.00 6001.00 100.50\r\n\xb3" "3 5002.00 6002.00 100.70\r\n"));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("B.txt"))));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("C.txt")))); // no section line
    const QString shown = Client->Texts().join(QLatin1Char('\n'));
    // The message has to lead the user to the cell: it gives the file, the character and the row.
    EXPECT_TRUE(shown.contains(QStringLiteral("B.prt - "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Ж"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral(", wiersz 3:"))) << shown.toStdString();
}

TEST_F(CrossSectionTextCommandsTest, KilometreFromAProfileListsTheMissedSections)
{
    // The profile runs north along X = 0 from 0 to 300 m; section A crosses it at 150, B lies
    // beside it.
    SetTable({{"1", "0.00", "0.00", "0.00", "100", "", ""}, {"2", "300.00", "0.00", "300.00", "100", "", ""}});
    // Edit6 holds the section's name and is set before saving, so the name is stored in the file
    // along with the points.
    Frm->Edit6->setText(QStringLiteral("profil"));
    Save(QStringLiteral("profil.prt"));
    // A runs at x = 150 from y = -20 to 20 and so cuts the profile line y = 0 at 150 m, written as
    // 0+150. B, at the same x, starts at y = 50 and never reaches it.
    SetTable({{"1", "150.00", "-20.00", "0.00", "100", "", ""}, {"2", "150.00", "20.00", "40.00", "100", "", ""}});
    Frm->Edit6->setText(QStringLiteral("A"));
    Save(QStringLiteral("A.prt"));
    SetTable({{"1", "150.00", "50.00", "0.00", "100", "", ""}, {"2", "150.00", "90.00", "40.00", "100", "", ""}});
    Frm->Edit6->setText(QStringLiteral("B"));
    Save(QStringLiteral("B.prt"));
    Frm->OpenFile(Dir.filePath(QStringLiteral("B.prt")));

    DialogAnswer = Dir.filePath(QStringLiteral("profil.prt"));
    Chosen = {QStringLiteral("A.prt"), QStringLiteral("B.prt")};
    MenuItem("MenuItemAddMileageBasedOnProfileFile")->trigger();
    EXPECT_TRUE(Dialogs.value(0).contains(QStringLiteral("*.prt")));

    // Both sections are read back from disk in a separate window, which shows what the command
    // wrote to their files.
    std::unique_ptr<TCrossSectionFrm> other(NewWindow());
    ASSERT_TRUE(other->OpenFile(Dir.filePath(QStringLiteral("A.prt"))));
    EXPECT_EQ(other->EditKM->text(), QStringLiteral("0+150"));
    ASSERT_TRUE(other->OpenFile(Dir.filePath(QStringLiteral("B.prt"))));
    EXPECT_TRUE(other->EditKM->text().isEmpty());
    // This compares a whole message, so it also proves that A is not listed among the unchanged
    // sections.
    EXPECT_TRUE(Client->Texts().contains(QStringLiteral("Nie zmieniono:\r\nB"))) << Client->Texts().join('|').toStdString();

    // A profile of one point is refused before any file is touched.
    SetTable({{"1", "0.00", "0.00", "0.00", "100", "", ""}});
    // A single point gives no direction to measure along. The file list offered in the first run
    // is cleared below, so an empty Offered afterwards proves that the refusal came before the
    // file choice.
    Save(QStringLiteral("punkt.prt"));
    Offered.clear();
    const TSectionMileageRun run = AddMileageFromProfile(*Frm, Dir.filePath(QStringLiteral("punkt.prt")));
    EXPECT_FALSE(run.Ran);
    EXPECT_TRUE(Offered.isEmpty());
    EXPECT_TRUE(Client->Texts().contains(QStringLiteral("Przebieg profilu jest nieokreślony!")));
}

// Clicks each item and counts what it opened. DialogAnswer is empty here, so file dialogs are
// cancelled and the imports stop there; the table has two points with coordinates, so the
// Kilometraż item has a line to report on.
TEST_F(CrossSectionTextCommandsTest, EveryMenuItemIsEnabledAndReachesItsCommand)
{
    SetTable({{"1", "1000.00", "2000.00", "50.00", "100.10", "", ""}, {"3", "1000.00", "2200.00", "250.00", "100.30", "", ""}});
    Save(QStringLiteral("A.prt"));
    Frm->OpenFile(Dir.filePath(QStringLiteral("A.prt")));
    struct Case
    {
        const char *Name;
        const char *Caption;
        // For the profile item Choices is 0, because its file dialog comes first and is cancelled.
        int Dialogs, Reports, Choices; // what a click reaches: the file dialog, a report, the file choice
    } cases[] = {
        {"MenuItemImportTxtDistanceElevation", "Odległość, rzędna (*.txt)", 1, 0, 0},
        {"MenuItemImportTxtDistanceElevationWithScaling", "Odległość, rzędna, z wpasowaniem (*.txt)", 1, 0, 0},
        {"Importujdanewgnrprzekrojwzpliku1", "Dane profilu wg numerów przekroju z pliku", 1, 0, 0},
        {"MenuItemExportTxtDistanceElevation", "Odległość, rzędna (*.txt)", 0, 1, 0},
        {"MenuItemExportTxtStationDistanceElevation", "Numer, odległość, rzędna (*.txt)", 0, 1, 0},
        {"MenuItemExportCoordinatesMarks", "Paliki", 0, 0, 1},
        {"MenuItemExportCoordinatesMileage", "Kilometraż", 0, 1, 0},
        {"MenuItemExportCoordinatesChosenToSeperateFiles", "Osobne pliki", 0, 0, 1},
        {"MenuItemAddMileageBasedOnProfileFile", "Dopisz kilometraż na podstawie pliku profilu...", 1, 0, 0},
    };
    int choices = 0;
    // Replaces the fixture's chooser with one that counts and cancels, so the two items that ask
    // for files produce no report. TearDown clears it.
    SetSectionFilesChooser([&](const QStringList &, QStringList &) {
        ++choices;
        return false;
    });
    for (const Case &c : cases) {
        // Adds the item's name to any failure below; without it, the shared checks would not tell
        // which case failed.
        SCOPED_TRACE(c.Name);
        QAction *item = MenuItem(c.Name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), QString::fromUtf8(c.Caption));
        EXPECT_TRUE(item->isEnabled());
        // The counters start from zero for each item, so one click can't be credited to the next.
        Dialogs.clear();
        Reports.clear();
        choices = 0;
        item->trigger();
        EXPECT_EQ(Dialogs.size(), c.Dialogs);
        EXPECT_EQ(Reports.size(), c.Reports);
        EXPECT_EQ(choices, c.Choices);
    }
    // The items sit in the menus they belong to.
    auto parentTitle = [this](const char *aName) {
        // An action's associated objects are the widgets it was added to. The cast is unchecked,
        // so the first of them must be a QMenu for the items asked about here.
        const QList<QObject *> menus = MenuItem(aName)->associatedObjects();
        return menus.isEmpty() ? QString() : static_cast<QMenu *>(menus.first())->title();
    };
    EXPECT_EQ(parentTitle("MenuItemImportTxtDistanceElevation"), QStringLiteral("Import"));
    EXPECT_EQ(parentTitle("MenuItemExportTxtDistanceElevation"), QStringLiteral("Eksport"));
    EXPECT_EQ(parentTitle("MenuItemExportCoordinatesMarks"), QStringLiteral("Współrzędne"));
    EXPECT_EQ(parentTitle("MenuItemExportCoordinatesChosenToSeperateFiles"), QStringLiteral("Wybrane"));
    EXPECT_EQ(parentTitle("MenuItemAddMileageBasedOnProfileFile"), QStringLiteral("Narzędzia"));
}
