// Section files as the user saves and imports them from the section window: written in code page
// 1250 (a section holding a character that code page lacks in UTF-8 with a byte-order mark, never
// "?"), read back the same; names with blanks in a distance–elevation file name their sections,
// and rows no name claims are counted to the user.
#include "CrossSectionFrm.h"
#include "CrossSectionTextCommands.h"

#include "CadLinkTestSupport.h"

#include "common/StdDialogs.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/SimpleGrid.h"
#include "Lang.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace
{

// Records each message, the save question included, and then ignores the base class's answer:
// unsaved changes are dropped and other questions, such as replacing a file, get yes.
class TCodePageClient : public cadlinktest::TRecordingClientApplication
{
public:
    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) override
    {
        TRecordingClientApplication::MessageDlg(Msg, DlgType, Buttons, HelpCtx);
        return Msg.contains(QStringLiteral("zapisać zmiany")) ? mrNo : mrYes;
    }
};

// A file that cannot be read gives an empty array, which would satisfy a check that something is
// absent. The tests therefore assert that the file exists before they use this.
QByteArray CodePageReadFile(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CrossSectionFileCodePageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetCurrentLanguageName(QStringLiteral("Polski"));
        SetCadClientApplication(Client);
        Frm = std::make_unique<TCrossSectionFrm>(nullptr, false);
        // The unique_ptr owns the window, so it must not delete itself on closing.
        Frm->setAttribute(Qt::WA_DeleteOnClose, false);
        Frm->ProjDir = Dir.path() + QStringLiteral("/");
        SetSectionTextReportHandler([](const QString &) {});
        // The path is read when a dialog would open, so a test sets DialogAnswer just before it
        // triggers a command. An empty path counts as a cancelled dialog.
        SetFileDialogHook([this](TFileDialogEx &, QString &aChosen) {
            aChosen = DialogAnswer;
            return !DialogAnswer.isEmpty();
        });
    }
    void TearDown() override
    {
        // The window is destroyed before the hooks are cleared. The dialog hook points to this
        // fixture and must not outlive it.
        Frm.reset();
        SetSectionTextReportHandler({});
        SetFileDialogHook({});
        SetCadClientApplication(nullptr);
    }
    // A menu item of the window by its caption.
    QAction *Item(const QString &aCaption)
    {
        // The comparison is exact, so the caption needs its trailing dots and the Polish language
        // set in SetUp.
        for (QAction *action : Frm->findChildren<QAction *>())
            if (action->text() == aCaption)
                return action;
        return nullptr;
    }
    // Joins the recorded messages into one text, used both for searching and to explain a failed
    // assertion.
    QString Shown() const
    {
        QStringList out;
        for (const auto &m : Client->Messages)
            out << m.Msg;
        return out.join(QLatin1Char('\n'));
    }

    QTemporaryDir Dir;
    std::shared_ptr<TCodePageClient> Client = std::make_shared<TCodePageClient>();
    std::unique_ptr<TCrossSectionFrm> Frm;
    QString DialogAnswer;
};

} // namespace

TEST_F(CrossSectionFileCodePageTest, SaveAsWritesTheSectionInCodePage1250)
{
    struct Case
    {
        const char *Name;
        const char *Cell;
        // One character is enough to decide for the whole file: in the third case the cell "łąka"
        // fits code page 1250, but the name "Жук" does not, so everything is written in UTF-8.
        bool Cp1250; // else UTF-8 with a byte-order mark
    } cases[] = {
        {"Przekrój Żółć", "łąka – skarpa", true},
        {"Ćma", "ŹŚĄĘŁŃÓ źśąęłńó °", true},
        {"Жук", "łąka", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QString::fromUtf8(c.Name), cell = QString::fromUtf8(c.Cell);
        Frm->Edit6->setText(name);
        Frm->StG2->SetCells(8, 1, cell);
        Frm->MemoOpisPrzekr->setPlainText(QStringLiteral("Opis ") + name);
        // Each case gets a new file, s1.prt to s3.prt, so none can pass on what an earlier one
        // wrote.
        DialogAnswer = Dir.filePath(QStringLiteral("s%1.prt").arg(++n));
        QAction *saveAs = Item(QStringLiteral("Zapisz jako..."));
        ASSERT_NE(saveAs, nullptr);
        saveAs->trigger();
        ASSERT_TRUE(QFileInfo(DialogAnswer).isFile()) << Shown().toStdString();
        EXPECT_EQ(Frm->FActiveFilePath, DialogAnswer);

        const QByteArray bytes = CodePageReadFile(DialogAnswer);
        if (c.Cp1250) {
            QStringEncoder cp1250("windows-1250");
            EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
            EXPECT_TRUE(bytes.contains(QByteArray(cp1250.encode(QStringLiteral("Edit6=") + name))));
            EXPECT_TRUE(bytes.contains(QByteArray(cp1250.encode(cell))));
            // "Ż" or "Ć" takes one byte in code page 1250 and two in UTF-8, so finding the UTF-8
            // form would reveal the wrong encoding.
            EXPECT_FALSE(bytes.contains(name.toUtf8()));
            QStringDecoder strict("windows-1250");
            // The texts of these cases contain no question mark, so one in the decoded file would
            // be a replaced character.
            EXPECT_FALSE(QString(strict.decode(bytes)).contains(QLatin1Char('?')));
        } else {
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
            EXPECT_TRUE(bytes.contains(name.toUtf8()));
        }
        // Plain ASCII has the same bytes in both encodings, so this check needs no case
        // distinction.
        EXPECT_TRUE(bytes.contains("Version=2"));

        // A second window starts without the edited values, so what it shows must have come from
        // the file.
        TCrossSectionFrm again(nullptr, false);
        ASSERT_TRUE(again.OpenFile(DialogAnswer, false));
        EXPECT_EQ(again.Edit6->text(), name);
        EXPECT_EQ(again.StG2->Cells(8, 1), cell);
        EXPECT_EQ(again.MemoOpisPrzekr->toPlainText(), QStringLiteral("Opis ") + name);
    }
}

TEST_F(CrossSectionFileCodePageTest, ImportedNamesWithBlanksNameTheirSections)
{
    QFile text(Dir.filePath(QStringLiteral("sections.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // Blank lines part the sections. "7 1" is two numbers and so a data row, not a name; "12
    // Wisła" also starts with a number but its second word makes it a name. ".." is read as a name
    // and then refused.
    text.write(QStringEncoder("windows-1250")
                   .encode(QStringLiteral("Przekrój Żółć 1\r\n0 100\r\n5 101 brzeg\r\n\r\n"
                                          "7 1\r\n8 2\r\n\r\n"
                                          "..\r\n1 1\r\n\r\n"
                                          "12 Wisła\r\n0 99\r\n\r\n")));
    text.close();
    DialogAnswer = text.fileName();
    // The columns of the default table the rows go into.
    Frm->EditColDist->setText(QStringLiteral("odległości [m]"));
    Frm->EditColH0->setText(QStringLiteral("rzędne [m]"));
    Frm->EditColPtDesc->setText(QStringLiteral("opis punktu"));
    QAction *import = Frm->findChild<QAction *>(QStringLiteral("MenuItemImportTxtDistanceElevation"));
    ASSERT_NE(import, nullptr);
    import->trigger();

    const QString first = Dir.filePath(QStringLiteral("Przekrój Żółć 1.prt"));
    ASSERT_TRUE(QFileInfo(first).isFile()) << Shown().toStdString();
    ASSERT_TRUE(QFileInfo(Dir.filePath(QStringLiteral("12 Wisła.prt"))).isFile()) << Shown().toStdString();
    // The rows "7 1" and "8 2" must not turn into a section called 7.
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("7.prt"))));
    EXPECT_TRUE(CodePageReadFile(first).contains(QByteArray(QStringEncoder("windows-1250").encode(QStringLiteral("Przekrój Żółć 1")))));

    TCrossSectionFrm section(nullptr, false);
    ASSERT_TRUE(section.OpenFile(first, false));
    EXPECT_EQ(section.Edit6->text(), QStringLiteral("Przekrój Żółć 1"));
    // The column numbers used below are valid for this window after its titles are resolved.
    section.ResolveColumns();
    EXPECT_EQ(section.StG2->Cells(section.ColH0, 1), QStringLiteral("100"));
    EXPECT_EQ(section.StG2->Cells(section.ColH0, 2), QStringLiteral("101"));
    EXPECT_EQ(section.StG2->Cells(section.ColPtDesc, 2), QStringLiteral("brzeg"));
    EXPECT_TRUE(section.StG2->Cells(section.ColDist, 3).isEmpty()); // the unnamed rows did not join

    // The user hears of the rows without a name and why ".." was refused.
    const QString shown = Shown();
    // The count of 2 stands for the rows "7 1" and "8 2", reported under an empty name.
    EXPECT_TRUE(shown.contains(QStringLiteral("\"\" - wiersze bez nazwy przekroju: 2"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral(".. - niedozwolona nazwa przekroju"))) << shown.toStdString();
}

TEST_F(CrossSectionFileCodePageTest, ARefusedSectionPathSaysWhy)
{
    // A folder with the name of a section file, so the path exists but cannot be written as a
    // file.
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("folder.prt")));
    struct Case
    {
        QString Path;
        const char *Reason;
    } cases[] = {
        {Dir.filePath(QStringLiteral("..")), "niedozwolona nazwa przekroju"},
        {Dir.path() + QStringLiteral("/sub/.."), "niedozwolona nazwa przekroju"},
        {Dir.filePath(QStringLiteral("folder.prt")), "istnieje i nie jest zwykłym plikiem"},
        {Dir.filePath(QStringLiteral("missing/s.prt")), ""}, // the system's own reason
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        EXPECT_FALSE(Frm->WriteProjectFile(c.Path));
        // The message shows the path with the platform's separators, so the expected text has to
        // convert it too. What follows the prefix is the reason.
        const QString prefix = QStringLiteral("Nie można zapisać pliku: ") + QDir::toNativeSeparators(c.Path) + QStringLiteral(" - ");
        ASSERT_TRUE(Frm->LastFileError.startsWith(prefix)) << Frm->LastFileError.toStdString();
        const QString reason = Frm->LastFileError.mid(prefix.size());
        EXPECT_FALSE(reason.trimmed().isEmpty());
        // An empty Reason skips the exact comparison, as the system's wording differs between
        // platforms; the check above still demands some text.
        if (*c.Reason)
            EXPECT_EQ(reason, QString::fromUtf8(c.Reason));
    }
    // Nothing was left behind: no half-written file, no working copy.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}
