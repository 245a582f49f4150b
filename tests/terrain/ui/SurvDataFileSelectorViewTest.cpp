// The file selector "Wybór": names and descriptions of section files (ini keys) and of plain
// files (first line, "%%" block), deleting after the question down to an empty grid, and the
// section window's "Otwórz (lista)..." opening the chosen file.
#include "CrossSectionFrm.h"
#include "SurvDataFileSelectorView.h"

#include "CadLinkTestSupport.h"
#include "UiTestSupport.h"

#include "common/StdDialogs.h"
#include "AppShellServices.h"
#include "Lang.h"
#include "common/ui/SimpleGrid.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// The message hook, the selector hook, the CAD client and the language are shared by the whole
// process. The fixture sets or clears them around each test, so that no test depends on what ran
// before it.
class SurvDataFileSelectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test writes into a
        // directory that does not exist.
        ASSERT_TRUE(Dir.isValid());
        // The slash at the end matters, because file names are simply appended to Folder
        // throughout.
        Folder = Dir.path() + QLatin1Char('/');
        // The tests compare Polish captions and questions, so the language is fixed before any
        // window is built.
        SetCurrentLanguageName(QStringLiteral("Polski"));
        // The hook reads DeleteAnswer when the question is asked, so a test can change the answer
        // between two deletions.
        PreviousHook = SetMessageDialogHook([this](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64) {
            Asked << aMsg;
            return DeleteAnswer;
        });
    }
    void TearDown() override
    {
        // The installed hook captures this fixture, which is destroyed after TearDown, so the
        // previous one has to be put back now.
        SetMessageDialogHook(PreviousHook);
        // The selector hook captures locals of the test that set it, so it must not stay installed
        // beyond that test.
        TfrmSurvDataFileSelectorView::SetSelectorHook({});
        SetCadClientApplication(nullptr);
    }
    void Write(const char *aName, const QByteArray &aBytes)
    {
        // The file is opened without text mode, so line ends and single cp1250 bytes reach the
        // disk unchanged.
        QFile f(Folder + QLatin1String(aName));
        // A failure here returns only from this helper; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
    }
    // A section file as the window stores it: name in [TEdit] Edit6, description in [MemoOpisPrzekr].
    void WriteSection(const char *aName, const char *aTitle, const char *aMemo)
    {
        QByteArray text = QByteArray("[TEdit]\r\nEdit6=") + aTitle + "\r\n\r\n";
        // A null memo leaves out the whole section, which is a different case from a section
        // without lines.
        if (aMemo)
            text += QByteArray("[MemoOpisPrzekr]\r\n") + aMemo;
        // A further section follows, so the description is never simply the rest of the file.
        text += "\r\n[StG2]\r\nRowCount=2\r\nColCount=2\r\n1_0=nr\r\n";
        Write(aName, text);
    }
    // Has to be called before FillFileList. The mask selects the files and the other names say
    // where in a section file the name and the description are kept; the plain-file test leaves
    // those names unset.
    void SetSectionFields(TfrmSurvDataFileSelectorView &aView)
    {
        aView.Mask = QStringLiteral("*.prt");
        aView.ProjDir = Folder;
        aView.NamSect = QStringLiteral("TEdit");
        aView.NamKey = QStringLiteral("Edit6");
        aView.OpSect = QStringLiteral("MemoOpisPrzekr");
    }
    QStringList Grid(TfrmSurvDataFileSelectorView &aView, int aCol)
    {
        QStringList out;
        // Row 0 holds the column titles, so the data starts at row 1.
        for (int r = 1; r < aView.StringGrid1->RowCount(); ++r)
            out << aView.StringGrid1->Cells(aCol, r);
        return out;
    }

    QTemporaryDir Dir;
    QString Folder;
    QStringList Asked;
    int DeleteAnswer = mrYes;
    TMessageDialogHook PreviousHook;
};

} // namespace

TEST_F(SurvDataFileSelectorTest, SectionFilesShowTheirNamesAndDescriptions)
{
    // The second file is written first, so the order in the grid cannot come from the order of
    // creation. Its description has the keys 0, 1 and 3, with a gap at 2.
    WriteSection("b.prt", "Przekrój 2", "0=\"Przekrój nr $nprz\"\r\n1=\"km 1+200\"\r\n3=\"po przerwie\"\r\n");
    WriteSection("a.prt", "Przekrój 1", nullptr);
    Write("notatki.txt", "nie przekrój\r\n");
    // A directory whose name fits the mask must not be listed as a file.
    ASSERT_TRUE(QDir(Folder).mkdir(QStringLiteral("folder.prt")));

    TfrmSurvDataFileSelectorView view;
    SetSectionFields(view);
    view.FillFileList();
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Wybór"));
    EXPECT_EQ(Grid(view, 1), (QStringList{QStringLiteral("a.prt"), QStringLiteral("b.prt")}));
    EXPECT_EQ(Grid(view, 2), (QStringList{QStringLiteral("Przekrój 1"), QStringLiteral("Przekrój 2")}));
    // The first file has no description block: an empty memo.
    EXPECT_EQ(view.FileName, Folder + QStringLiteral("a.prt"));
    // The first data row is current right after filling, so FileName and the memo already belong
    // to a.prt.
    EXPECT_TRUE(view.Memo1->toPlainText().isEmpty());
    // The description stops at the first missing key.
    view.StringGrid1->setCurrentCell(2, 1);
    // The lines under keys 0 and 1 lose their quotes and are joined by a line break. Key 2 does
    // not exist, so the line under key 3 is left out. The text "$nprz" is shown as it stands, not
    // replaced.
    EXPECT_EQ(view.Memo1->toPlainText(), QStringLiteral("Przekrój nr $nprz\nkm 1+200"));
    EXPECT_TRUE(view.Memo1->isReadOnly());
    uitest::SaveArtifact(&view, QStringLiteral("SurvDataFileSelectorView"));
    uitest::ExpectNoClippedTexts(&view);
}

TEST_F(SurvDataFileSelectorTest, PlainFilesGiveTheFirstLineAndTheBlockBetweenMarks)
{
    Write("p1.txt", "Profil podłużny\r\nx\r\n%%\r\nrzeka Wda\r\nlewy brzeg\r\n%%\r\nreszta\r\n");
    // The literal is split after \xf1 because a hex escape takes in all hex digits that follow,
    // and "ca" would be read as part of the number.
    Write("p2.txt", "Stary\xb3\r\n%%\r\nbez ko\xf1" "ca\r\n"); // cp1250, no closing mark
    TfrmSurvDataFileSelectorView view;
    view.Mask = QStringLiteral("*.txt");
    view.ProjDir = Folder;
    view.FillFileList();
    // A lone \xb3 after a plain letter is not valid UTF-8, yet it must come out as "ł". Both
    // encodings therefore have to work within one listing.
    EXPECT_EQ(Grid(view, 2), (QStringList{QStringLiteral("Profil podłużny"), QStringLiteral("Starył")}));
    // The line between the first one and the opening mark and the line after the closing mark both
    // stay out of the memo.
    EXPECT_EQ(view.Memo1->toPlainText(), QStringLiteral("rzeka Wda\nlewy brzeg"));
    view.StringGrid1->setCurrentCell(2, 1);
    // Without a closing mark the block runs to the end of the file, and the final line break is
    // not shown. The row comes first in setCurrentCell, while Cells takes the column first.
    EXPECT_EQ(view.Memo1->toPlainText(), QStringLiteral("bez końca"));
}

TEST_F(SurvDataFileSelectorTest, DeletingAsksAndEndsWithAnEmptyGrid)
{
    // Both files get a description, so the memo shows which row is current after a deletion.
    WriteSection("a.prt", "A", "0=\"opis A\"\r\n");
    WriteSection("b.prt", "B", "0=\"opis B\"\r\n");
    TfrmSurvDataFileSelectorView view;
    SetSectionFields(view);
    view.FillFileList();

    // No keeps the file.
    DeleteAnswer = mrNo;
    view.Button2Click();
    ASSERT_EQ(Asked.size(), 1);
    // The question shows the path with the separators of the platform, so the expected text is
    // converted in the same way.
    EXPECT_EQ(Asked[0], QStringLiteral("Czy na pewno chcesz usunąć plik %1 ?")
                            .arg(QDir::toNativeSeparators(Folder + QStringLiteral("a.prt"))));
    EXPECT_TRUE(QFile::exists(Folder + QStringLiteral("a.prt")));

    // Yes deletes it; the next row becomes current with its description.
    DeleteAnswer = mrYes;
    view.Button2Click();
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("a.prt")));
    EXPECT_EQ(Grid(view, 1), QStringList{QStringLiteral("b.prt")});
    EXPECT_EQ(view.Memo1->toPlainText(), QStringLiteral("opis B"));

    // Deleting the last row leaves an empty grid and an empty memo; nothing more can be chosen.
    view.Button2Click();
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("b.prt")));
    // An emptied grid keeps one blank row under its titles, so the helper returns one empty string
    // and not an empty list.
    EXPECT_EQ(Grid(view, 1), QStringList{QString()});
    EXPECT_TRUE(view.Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(view.FileName.isEmpty());
    // Confirming with nothing listed must not bring back the path of a deleted file.
    view.Button1Click();
    EXPECT_TRUE(view.FileName.isEmpty());
}

TEST_F(SurvDataFileSelectorTest, OpenListOfTheSectionWindowOpensTheChosenFile)
{
    auto client = std::make_shared<cadlinktest::TRecordingClientApplication>();
    client->Answer = mrNo; // the save question of the blank window
    SetCadClientApplication(client);
    TCrossSectionFrm frm(nullptr, false);
    // The window lives on the stack, so closing it must not make Qt delete it.
    frm.setAttribute(Qt::WA_DeleteOnClose, false);
    frm.ProjDir = Folder;
    frm.Edit6->setText(QStringLiteral("pierwszy"));
    // Both files are written by the window itself, so the selector is tested on the real stored
    // format.
    ASSERT_TRUE(frm.WriteProjectFile(Folder + QStringLiteral("1.prt")));
    frm.Edit6->setText(QStringLiteral("drugi"));
    ASSERT_TRUE(frm.WriteProjectFile(Folder + QStringLiteral("2.prt")));
    // Makes the first file the active one, so that a cancelled choice has something to leave
    // unchanged.
    frm.OpenFile(Folder + QStringLiteral("1.prt"));

    QStringList titles;
    QStringList names;
    bool cancel = true;
    TfrmSurvDataFileSelectorView::SetSelectorHook([&](TfrmSurvDataFileSelectorView &aView) {
        titles = aView.StringGrid1->Rows(0);
        // The names are added on every call and never cleared, so they are compared after the
        // first run only.
        for (int r = 1; r < aView.StringGrid1->RowCount(); ++r)
            names << aView.StringGrid1->Cells(2, r);
        // Both runs move to the second file and differ only in the button pressed. Cancelling must
        // therefore discard a selection that has really been made.
        aView.StringGrid1->setCurrentCell(2, 1);
        if (cancel)
            aView.Button3Click();
        else
            aView.Button1Click();
    });
    QAction *item = nullptr;
    // The action is looked up by its visible captions, so it is found only under the language set
    // in SetUp.
    for (QAction *top : frm.menuBar()->actions())
        if (top->menu() && top->text() == QStringLiteral("Plik"))
            for (QAction *a : top->menu()->actions())
                if (a->text() == QStringLiteral("Otwórz (lista)..."))
                    item = a;
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());

    item->trigger();
    EXPECT_EQ(frm.FActiveFilePath, Folder + QStringLiteral("1.prt")); // cancelled: nothing opened
    EXPECT_EQ(titles.mid(0, 3), (QStringList{QStringLiteral(" "), QStringLiteral("Nazwa pliku"), QStringLiteral("Nazwa")}));
    EXPECT_EQ(names, (QStringList{QStringLiteral("pierwszy"), QStringLiteral("drugi")}));

    cancel = false;
    item->trigger();
    EXPECT_EQ(frm.FActiveFilePath, Folder + QStringLiteral("2.prt"));
    // The name proves that the contents were loaded as well, not just the path exchanged.
    EXPECT_EQ(frm.Edit6->text(), QStringLiteral("drugi"));
}
