/*
 * Checks that messages for the user reach the registered client application, and where they go
 * without one. The registration is a single shared slot that owns its client: the fixture's Client
 * sits in it when a test starts, and setting another or nullptr releases the previous one. The
 * report functions pass text, buttons and help context to that client or, with the slot empty, to
 * the message dialog, where a hook records the text.
 */
#include "CadClientMessages.h"
#include "CadLinkTestSupport.h"

using namespace cadlinktest;

TEST_F(CadLinkTest, SecondRegistrationReleasesTheFirstClientApplication)
{
    std::weak_ptr<TRecordingClientApplication> first = Client;
    // Leaves the registration as the only owner, so the weak pointer shows when it lets go.
    Client.reset();
    EXPECT_FALSE(first.expired()) << "the registration keeps it alive";
    auto second = std::make_shared<TRecordingClientApplication>();
    SetCadClientApplication(second);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(GetCadClientApplication(), second);
    SetCadClientApplication(nullptr);
    EXPECT_EQ(GetCadClientApplication(), nullptr);
}

TEST_F(CadLinkTest, CommonMessagesWithOkAndHelpForAHelpContext)
{
    struct Case {
        // Takes the help context: 0 gives OK alone, while 77 or 1234 adds the Help button.
        void (*Report)(int);
        int HelpCtx;
        TMsgDlgType Type;
        TMsgDlgButtons Buttons;
        QString Text;
    };
    const QString noElements = QStringLiteral("Brak zaznaczonych elementów. Zaznacz elementy i spróbuj ponownie.");
    const Case cases[] = {
        {ReportCrsNotRecognized, 0, TMsgDlgType::mtWarning, mbOK, QStringLiteral("Nie rozpoznano układu współrzędnych.")},
        {ReportDrawingIsEmpty, 77, TMsgDlgType::mtWarning, mbOK | mbHelp, QStringLiteral("Rysunek jest pusty!")},
        {ReportNoElementsSelected, 0, TMsgDlgType::mtInformation, mbOK, noElements},
        {ReportNoElementsSelected, 1234, TMsgDlgType::mtInformation, mbOK | mbHelp, noElements},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        Client->Messages.clear();
        c.Report(c.HelpCtx);
        // Fatal, because the checks below index Messages[0].
        ASSERT_EQ(Client->Messages.size(), 1u);
        EXPECT_EQ(Client->Messages[0].Msg, c.Text);
        EXPECT_EQ(Client->Messages[0].DlgType, c.Type);
        EXPECT_EQ(Client->Messages[0].Buttons, c.Buttons);
        EXPECT_EQ(Client->Messages[0].HelpCtx, c.HelpCtx);
    }
}

TEST_F(CadLinkTest, MessageWithoutRegisteredClientApplicationGoesToTheStandardDialog)
{
    SetCadClientApplication(nullptr);
    QStringList shown;
    // The earlier hook is kept and put back at the end, as the setting outlives this test.
    TMessageDialogHook previous = SetMessageDialogHook(
        [&](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64) {
            shown << aMsg;
            return int(mrOk);
        });
    EXPECT_NO_THROW(ReportDrawingIsEmpty(0));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Rysunek jest pusty!")});
    SetMessageDialogHook(previous);
}
