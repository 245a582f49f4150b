// The standard message dialog: titles and captions in the dialog language, the answers, the
// Help button asking the application's help for the dialog's context, and its picture.
#include "StdMessageDialog.h"

#include "HtmlHelpHook.h"
#include "UiTestSupport.h"
#include "VelmoraApplication.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class StdMessageDialogTest : public ::testing::Test
{
protected:
    // The texts are global, so they are reset before a test as well as after it.
    void SetUp() override { ResetDialogTexts(); }
    void TearDown() override
    {
        ResetDialogTexts();
        // The handlers may hold references to local variables of the finished test, so they must
        // not outlive it.
        SetApplicationOnHelp({});
        SetMessageDialogHook({});
    }
};

} // namespace

TEST_F(StdMessageDialogTest, PolishTitleAndButtonsAnswerByButton)
{
    // The language is chosen before the dialog is built, so that title and captions come out in
    // Polish.
    LocalizeDialogTexts("PL");
    TVmMessageDialog dialog("Czy zapisać zmiany w pliku \"Działki gminy Żółkiewka.dxf\"?", TMsgDlgType::mtConfirmation,
                            mbYes | mbNo | mbCancel | mbHelp, 17);
    // The title follows from the message type, as the constructor is given no title.
    EXPECT_EQ(dialog.windowTitle(), QString("Pytanie"));
    ASSERT_NE(dialog.Button(mbYes), nullptr);
    EXPECT_EQ(dialog.Button(mbYes)->text(), QString("&Tak"));
    EXPECT_EQ(dialog.Button(mbNo)->text(), QString("&Nie"));
    EXPECT_EQ(dialog.Button(mbCancel)->text(), QString("&Anuluj"));
    EXPECT_EQ(dialog.Button(mbHelp)->text(), QString("&Pomoc"));
    // A button that was not asked for is answered with null, so callers have to check before using
    // it.
    EXPECT_EQ(dialog.Button(mbOK), nullptr);
    EXPECT_TRUE(dialog.Button(mbYes)->isDefault());
    uitest::SaveArtifact(&dialog, "StdMessageDialog_pl");
    uitest::ExpectNoClippedTexts(&dialog);

    // Help asks for the context and leaves the dialog open.
    std::vector<std::pair<quint16, qint64>> asked;
    SetApplicationOnHelp([&asked](quint16 aCommand, qint64 aData, bool &aCallHelp) {
        asked.emplace_back(aCommand, aData);
        aCallHelp = false;
        return true;
    });
    QTest::mouseClick(dialog.Button(mbHelp), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    // The 17 given to the constructor arrives unchanged as the data of the help request.
    EXPECT_EQ(asked[0], std::make_pair(quint16(HELP_CONTEXT), qint64(17)));
    EXPECT_TRUE(dialog.isVisible());

    QTest::mouseClick(dialog.Button(mbNo), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), mrNo);
}

TEST_F(StdMessageDialogTest, HelpWithoutTopicSaysSoInTheDialogLanguage)
{
    LocalizeDialogTexts("DE");
    // Context 0 means there is no topic, so Help opens a second message box instead of asking the
    // application.
    TVmMessageDialog dialog("Achtung", TMsgDlgType::mtWarning, mbOK | mbHelp, 0);
    EXPECT_EQ(dialog.windowTitle(), QString("Warnung"));
    dialog.show();
    QString title, text;
    // The click below does not return until that box is closed, so the handler that reads and
    // closes it is set first.
    uitest::OnNextModal(
        [&](QWidget *w) {
            title = w->windowTitle();
            // The label is found by its object name. If it were missing, the text would stay empty
            // and the last check would fail.
            if (auto *m = w->findChild<QLabel *>("Message"))
                text = m->text();
            static_cast<QDialog *>(w)->accept();
        },
        &dialog);
    QTest::mouseClick(dialog.Button(mbHelp), Qt::LeftButton);
    EXPECT_EQ(title, QString("Hilfe"));
    EXPECT_EQ(text, QString("Hilfe nicht verfügbar"));
}

TEST_F(StdMessageDialogTest, VmMessageDlgShowsItAndEscapeCancels)
{
    // VmMessageDlg shows a window only while this hook is installed.
    InstallStdMessageDialog();
    struct Case {
        TMsgDlgButtons buttons;
        const char *click; // caption to click, or nullptr for Escape
        int expected;
    };
    const Case cases[] = {{mbOK, "OK", mrOk},
                          {mbYes | mbNo | mbIgnore, "&Ignore", mrIgnore},
                          {mbAbort | mbRetry | mbIgnore, "&Retry", mrRetry},
                          {mbYes | mbNo, nullptr, mrCancel}};
    for (const Case &c : cases) {
        // Set anew for each case because it serves a single dialog. Capturing the case by
        // reference works since the handler runs inside the VmMessageDlg call below.
        uitest::OnNextModal([&](QWidget *w) {
            if (!c.click) {
                QTest::keyClick(w, Qt::Key_Escape);
                return;
            }
            for (QPushButton *b : w->findChildren<QPushButton *>())
                if (b->text() == QLatin1String(c.click))
                    b->click();
        });
        EXPECT_EQ(VmMessageDlg("Nie mogę połączyć się z serwerem", TMsgDlgType::mtError, c.buttons), c.expected);
    }
    SetMessageDialogHook({});
    // With the hook removed no window appears, and the answer is mrCancel although only Yes and No
    // were offered.
    EXPECT_EQ(VmMessageDlg("bez okna", TMsgDlgType::mtError, mbYes | mbNo), mrCancel);
}
