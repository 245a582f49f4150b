// Application services: the language and help chosen at start-up, the standard dialogs' texts
// per language, and the update check against the tests' own HTTP(S) server with a recording
// dialog and a recording browser.
#include "LocalWebServer.h"
#include "QStringPrint_p.h"
#include "ScratchEnvironment.h"

#include "AppIniFile.h"
#include "HtmlHelpHook.h"
#include "Lang.h"
#include "RvxInetTools.h"
#include "RvxUtils.h"
#include "StdDialogs.h"
#include "VelmoraApplication.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QUrl>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <deque>

using testsupport::LocalWebServer;

namespace {

// Resets what InitLanguageAndHelp sets, so that each case starts as a fresh program.
void ResetLanguageState()
{
    // These three settings are reached through free functions and a global object, so they outlive
    // a scratch environment and would carry over from one case into the next.
    GlobalLanguage()->SetLanguageFile(QString());
    ResetDialogTexts();
    SetApplicationHelpFile(QString());
}

} // namespace

TEST(VelmoraApplication, LanguagesIniChoosesLanguageCodeAndHelpFile)
{
    // A null pointer in a row means that file is not written. lngName and lngCode go together: the
    // code is used only when a name is given, so a row sets both or neither.
    struct Case {
        const char *languagesIni; // nullptr: no "Languages.ini"
        const char *lngName;      // a language file written beside the program, or nullptr
        const char *lngCode;
        const char *helpFileOnDisk;
        QString name, code;
        const char *help; // the expected help file name, "" for none
        bool chmRegistered;
    };
    // The rows cover the fallbacks. Without Languages.ini, or without its Language section, the
    // result is Polski and PL. A language with no .lng file beside the program, or an empty name,
    // gives EN. A missing HelpFile entry leaves the name passed to InitLanguageAndHelp, and a help
    // file that is not on disk gives an empty path.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "Carthis_PL.chm", "Polski", "PL", "Carthis_PL.chm", true},
        {nullptr, nullptr, nullptr, nullptr, "Polski", "PL", "", false},
        {"[Language]\nName=Polski\nHelpFile=Carthis_PL.chm\n", nullptr, nullptr, "Carthis_PL.chm", "Polski", "PL",
         "Carthis_PL.chm", true},
        {"[Language]\nName=English\nHelpFile=Carthis_EN.pdf\n", "English", "EN", "Carthis_EN.pdf", "English", "EN",
         "Carthis_EN.pdf", false},
        {"[Language]\nName=Deutsch\nHelpFile=Carthis_DE.chm\n", "Deutsch", "DE", nullptr, "Deutsch", "DE", "", false},
        {"[Language]\nName=Español\n", nullptr, nullptr, "Carthis_PL.chm", "Español", "EN", "Carthis_PL.chm", true},
        {"[Language]\nName=\n", nullptr, nullptr, nullptr, "", "EN", "", false},
        {"[Other]\nx=1\n", nullptr, nullptr, nullptr, "Polski", "PL", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.languagesIni ? c.languagesIni : "(no Languages.ini)");
        // A new environment per row keeps files written for one row from being found by the next.
        TScratchEnvironment env;
        ResetLanguageState();
        const QString bin = env.Path("/bin");
        if (c.languagesIni)
            testsupport::WriteFileBytes(bin + "/Languages.ini", QByteArray(c.languagesIni));
        if (c.lngName)
            testsupport::WriteFileBytes(bin + "/" + c.lngName + ".lng",
                      QByteArray("[Messages]\nISO_639_1_LanguageCode=") + c.lngCode + "\n");
        if (c.helpFileOnDisk)
            testsupport::WriteFileBytes(bin + "/" + c.helpFileOnDisk, "help");

        // The files have to be on disk before this call, because both the ini contents and the
        // presence of the help file decide what it sets.
        InitLanguageAndHelp("Carthis_PL.chm", "HelpFile");
        EXPECT_EQ(LanguageName(), c.name);
        EXPECT_EQ(LanguageCode(), c.code);
        // Testing the first character turns "" into an empty path. Without it the expectation
        // would be the program's folder with a trailing slash.
        const QString expectedHelp = *c.help ? bin + "/" + c.help : QString();
        EXPECT_EQ(HelpFilePath(), expectedHelp);
        // Only a .chm file is registered with the application. The Carthis_EN.pdf row has a help
        // path and still expects nothing here.
        EXPECT_EQ(ApplicationHelpFile(), c.chmRegistered ? expectedHelp : QString());
    }
    ResetLanguageState();
}

TEST(VelmoraApplication, GermanLanguageFileGivesGermanDialogs)
{
    TScratchEnvironment env;
    ResetLanguageState();
    // The lookup goes through two files: the name Deutsch in Languages.ini leads to Deutsch.lng,
    // and the code DE in that file selects the dialog texts.
    testsupport::WriteFileBytes(env.Path("/bin/Languages.ini"), "[Language]\nName=Deutsch\n");
    testsupport::WriteFileBytes(env.Path("/bin/Deutsch.lng"), "[Messages]\nISO_639_1_LanguageCode=DE\n");
    InitLanguageAndHelp("Carthis_PL.chm", "HelpFile");
    EXPECT_EQ(DialogText(TDialogText::Confirm), QString("Bestätigen"));
    EXPECT_EQ(DialogButtonCaption(mbCancel), QString("&Annulieren"));
    ResetLanguageState();
}

TEST(VelmoraApplication, DialogTextsPerLanguage)
{
    using T = TDialogText;
    // The position in this list is the numeric value in TDialogText, because all() walks the
    // values from 0 to DialogTextCount - 1. A new text has to go into the same place in the
    // enumeration, in this list and in the Polish one.
    const QStringList english = {"Warning", "Error", "Information", "Confirm", "&Yes", "&No", "OK", "Cancel",
                                 "&Help", "No help available", "Help", "&Abort", "&Retry", "&Ignore", "&All",
                                 "N&o to All", "Yes to &All"};
    const QStringList polish = {"Ostrzeżenie", "Błąd", "Informacja", "Pytanie", "&Tak", "&Nie", "&OK",
                                "&Anuluj", "&Pomoc", "Pomoc niedostępna", "Pomoc", "Pr&zerwij", "Powtó&rz",
                                "&Ignoruj", "&Wszystko", "N&ie wszyst.", "&Tak wszyst."};
    // Collecting the whole set lets one comparison show both a wrong text and a text that changed
    // when it should not have.
    auto all = [] {
        QStringList texts;
        for (int i = 0; i < DialogTextCount; ++i)
            texts << DialogText(static_cast<T>(i));
        return texts;
    };
    ResetDialogTexts();
    EXPECT_EQ(all(), english);
    // None of these codes changes a text. The lower-case "pl" is among them, so codes are matched
    // with regard to case, and "ES" keeps the English texts.
    for (const char *code : {"EN", "ES", "pl", ""}) {
        LocalizeDialogTexts(code);
        EXPECT_EQ(all(), english) << code;
    }
    LocalizeDialogTexts("PL");
    EXPECT_EQ(all(), polish);
    LocalizeDialogTexts("EN"); // another code leaves the Polish texts
    EXPECT_EQ(all(), polish);

    struct Case {
        const char *code;
        T text;
        const char *expected;
    };
    const Case cases[] = {
        {"IT", T::Warning, "Avviso"},        {"IT", T::Cancel, "&Cancela"},     {"IT", T::YesToAll, "&Sì a tutti"},
        {"FR", T::Confirm, "Confirmer"},     {"FR", T::Retry, "Réessayer"},     {"FR", T::NoHelpAvailable, "Aide indisponible"},
        {"DE", T::Error, "Fehler"},          {"DE", T::NoToAll, "Nein für Alle"}, {"DE", T::Retry, "&Wiederholen"},
        {"PL", T::Information, "Informacja"}};
    for (const Case &c : cases) {
        // The reset matters because an unknown code leaves the current texts alone. Without it, a
        // row whose code had stopped working would be compared with texts from the row before.
        ResetDialogTexts();
        LocalizeDialogTexts(c.code);
        EXPECT_EQ(DialogText(c.text), QString::fromUtf8(c.expected)) << c.code;
    }
    ResetDialogTexts();
    // The title and the button result are looked up by dialog type and by button, so they are
    // checked apart from the text table. The title is the English one because the texts were just
    // reset.
    EXPECT_EQ(DialogTitle(TMsgDlgType::mtConfirmation), QString("Confirm"));
    EXPECT_EQ(DialogButtonResult(mbIgnore), mrIgnore);
}

// ---------------------------------------------------------------------------------------------

namespace {

// One record per call of the dialog hook, so a test can check the text, kind and buttons of a
// dialog and the thread that asked for it.
struct TShownDialog {
    QString Msg;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    bool OnMainThread;
};

// SetUp sends downloads to the tests' server and puts recorders in place of the dialogs and the
// browser. A test chooses the reply with Serve, queues button results in Answers, runs a checker,
// and then looks at Shown, Opened and the server's request log. TearDown has to undo all of it,
// since the hooks are process-wide and point into this object.
class UpdatesCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs, and at that point Env
        // has not been created.
        ASSERT_TRUE(Server.Error().isEmpty()) << qPrintable(Server.Error());
        Env = std::make_unique<TScratchEnvironment>();
        ResetLanguageState();
        SetUrlMonikerRoadsForTests({});
        Server.UseForDownloads();
        SetMessageDialogHook([this](const QString &aMsg, TMsgDlgType aType, TMsgDlgButtons aButtons, qint64) {
            // The thread is compared inside the hook, because afterwards there is no way to tell
            // where the dialog was asked for.
            Shown.push_back({aMsg, aType, aButtons, QThread::currentThread() == qApp->thread()});
            // A dialog that no test answer was queued for is still recorded and returns mrCancel,
            // so an unexpected one shows up as a failed count instead of blocking the run.
            if (Answers.empty())
                return int(mrCancel);
            const int answer = Answers.front();
            Answers.pop_front();
            return answer;
        });
        SetUpdateLinkOpener([this](const QUrl &aUrl) {
            Opened << aUrl.toString();
            return true;
        });
    }
    void TearDown() override
    {
        // The hook and the link opener capture this, so they must be gone before the fixture is
        // destroyed. A later call would otherwise use a dead object.
        SetMessageDialogHook({});
        SetUpdateLinkOpener({});
        SetUpdateLinkData(QString());
        SetUrlMonikerRoadsForTests({});
        SetDownloadOptions({});
        // This writes into the scratch folder, so it has to come before Env is released. It puts
        // the language back to Polski for whatever runs next.
        InitLanguage("Polski");
        Env.reset();
    }

    static void InitLanguage(const QString &aName)
    {
        // Env is null when SetUp stopped early and TearDown calls this. The language is then
        // chosen from what is already there, and nothing is written.
        if (Env)
            testsupport::WriteFileBytes(Env->Path("/bin/Languages.ini"), ("[Language]\nName=" + aName + "\n").toUtf8());
        InitLanguageAndHelp(QString(), "HelpFile");
    }

    // The server answers aBody for "Carthis.<aLanguage>.upd" only.
    void Serve(const QString &aLanguage, const QByteArray &aBody, bool aHttps = false)
    {
        // The reply travels inside the address. Serve("Polski", "2025\n") sets a link ending in
        // /only/Carthis.Polski.upd/2025%0A, and the checker adds its own file name after that.
        // Percent-encoding keeps line ends and slashes of the body from breaking the path apart.
        const QString file = "Carthis." + aLanguage + ".upd";
        const QString path = "/only/" + file + "/" + QString::fromLatin1(aBody.toPercentEncoding());
        SetUpdateLinkData(aHttps ? Server.HttpsUrl(path) : Server.HttpUrl(path));
    }

    // Reads the checker's settings back from the ini file, with an empty string for a key that was
    // not written.
    QString Ini(const char *aKey) const
    {
        return AppIniReadString("Updates", aKey, QString());
    }

    LocalWebServer &Server = LocalWebServer::Instance();
    // Static so that the static InitLanguage can reach it. SetUp replaces it for each test and
    // TearDown releases it.
    static inline std::unique_ptr<TScratchEnvironment> Env;
    std::vector<TShownDialog> Shown;
    // Used from the front, one result per dialog, in the order in which the dialogs appear.
    std::deque<int> Answers;
    QStringList Opened;
};

// These are the texts used when no language file supplies others. The test that runs under Deutsch
// expects them as well, because it writes no Deutsch.lng.
const QString kNewest = "Masz zainstalowaną najnowszą wersję programu.";
const QString kUnpublished = "Używasz najnowszej, jeszcze niepublikowanej wersji!";
const QString kNoConnection = "Nie mogę połączyć się z serwerem";

} // namespace

TEST_F(UpdatesCheckerTest, PrepareUrlsPerLanguageAndBase)
{
    struct Case {
        QString language, link;
        QStringList urls;
    };
    // The default base ends with a slash, as checked below, so the file name can be appended
    // directly.
    const QString def = DefaultUpdateBase() + "Carthis";
    const Case cases[] = {
        {"Polski", "", {def + ".Polski.upd", def + ".English.upd"}},
        {"English", "", {def + ".English.upd", def + ".Polski.upd"}},
        {"Deutsch", "", {def + ".Deutsch.upd", def + ".English.upd", def + ".Polski.upd"}},
        {"", "", {def + ".upd", def + ".Polski.upd"}},
        {"Polski", "updates.example.org/carthis",
         {"http://updates.example.org/carthis/Carthis.Polski.upd", "http://updates.example.org/carthis/Carthis.English.upd"}},
        {"English", "https://updates.example.org",
         {"https://updates.example.org/Carthis.English.upd", "https://updates.example.org/Carthis.Polski.upd"}},
    };
    EXPECT_TRUE(DefaultUpdateBase().startsWith("https://"));
    EXPECT_TRUE(DefaultUpdateBase().endsWith("/download/upd/"));
    for (const Case &c : cases) {
        // Language and link are set before PrepareUrls runs, since both go into the addresses it
        // builds.
        InitLanguage(c.language);
        SetUpdateLinkData(c.link);
        auto checker = TUpdatesChecker::Create();
        const QDateTime before = QDateTime::currentDateTime();
        checker->PrepareUrls();
        EXPECT_EQ(checker->URLs, c.urls) << qPrintable(c.language) << " " << qPrintable(c.link);
        // Every check counts as the latest one at once: now plus 0, 1 or 2 days.
        const qint64 ahead = before.secsTo(checker->RecentCheckAge);
        // A second is allowed below, because the two clock readings may be rounded differently.
        // The upper limit is two days of 86400 seconds and a minute for a slow run, 172860 seconds
        // in all.
        EXPECT_GE(ahead, -1);
        EXPECT_LE(ahead, 2 * 86400 + 60);
        const QDateTime stored =
            TUpdatesChecker::Create()->RecentCheckAge; // read back through the settings file
        // A second checker reads the date from the settings, so this fails if the date was changed
        // in memory only. One second covers rounding in the stored form.
        EXPECT_LE(std::abs(stored.secsTo(checker->RecentCheckAge)), 1);
        EXPECT_TRUE(checker->UpdateInfoFilePath.startsWith(GetTempDir()));
    }
}

TEST_F(UpdatesCheckerTest, VersionsAgainstTheInstalledOne)
{
    struct Case {
        QByteArray body;
        int answer;
        QString msg;
        TMsgDlgButtons buttons;
        QStringList opened;
    };
    // The question appears when the served version is above 2024. An equal version gives kNewest
    // and a lower one kUnpublished.
    const QString question2025 = "Jest dostępna aktualizacja programu do wersji 2025\n\nCzy chcesz dowiedzieć się więcej?";
    // The first line is the version, with a point or a comma as the decimal sign, the second is
    // the link, and the third is an optional note. In the note "#13" becomes a line break, so
    // "Nowa wersja#13z poprawkami" is shown on two lines between the version and the question. The
    // version is shown as it was written, "2025,5" with its comma.
    const Case cases[] = {
        {"2024\nhttps://example.org/a\n", mrOk, kNewest, mbOK, {}},
        {"2024.0", mrOk, kNewest, mbOK, {}},
        {"2023.5\r\nhttps://example.org/a\r\n", mrOk, kUnpublished, mbOK, {}},
        {"2023,5\nhttps://example.org/a\n", mrOk, kUnpublished, mbOK, {}},
        {"", mrOk, kUnpublished, mbOK, {}}, // an empty version reads as 0
        {"2025\nhttps://example.org/news\n", mrNo, question2025, mbYes | mbNo, {}},
        {"2025\nhttps://example.org/news\n", mrYes, question2025, mbYes | mbNo, {"https://example.org/news"}},
        {"2025\nhttps://example.org/news\nNowa wersja#13z poprawkami\n", mrYes,
         "Jest dostępna aktualizacja programu do wersji 2025\n\nNowa wersja\nz poprawkami\n\nCzy chcesz dowiedzieć się "
         "więcej?",
         mbYes | mbNo, {"https://example.org/news"}},
        // In the code page of the update files: "Łódź" in windows-1250.
        {"2025,5\nhttp://example.org/\n\xA3\xF3\x64\x9F\n", mrYes,
         "Jest dostępna aktualizacja programu do wersji 2025,5\n\nŁódź\n\nCzy chcesz dowiedzieć się więcej?", mbYes | mbNo,
         {"http://example.org/"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.constData());
        Shown.clear();
        Opened.clear();
        // Assigning replaces the whole queue, so an answer left unused by the row before cannot
        // reach this one.
        Answers = {c.answer};
        Serve("Polski", c.body);
        auto checker = TUpdatesChecker::Create();
        checker->CheckForUpdates();
        // Has to stop the test on failure, because the lines below index the first dialog.
        ASSERT_EQ(Shown.size(), 1u);
        EXPECT_EQ(Shown[0].Msg, c.msg);
        EXPECT_EQ(Shown[0].Type, TMsgDlgType::mtInformation);
        // A check asked for by the user offers no mbIgnore. That button belongs to the background
        // check.
        EXPECT_EQ(Shown[0].Buttons, c.buttons);
        EXPECT_EQ(Opened, c.opened);
        // The downloaded file has to be gone whatever the outcome was, including when the user
        // said no.
        EXPECT_FALSE(QFile::exists(checker->UpdateInfoFilePath));
    }
}

TEST_F(UpdatesCheckerTest, OnlyWebLinksAreOpened)
{
    const char *const refused[] = {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "xterm -e sh",
                                   "ftp://example.org/x", "https://", "smb://server/share", ""};
    for (const char *link : refused) {
        Shown.clear();
        Opened.clear();
        Answers = {mrYes};
        // 2030 is above the installed version, so the check reaches the question and the queued
        // mrYes leads on to the link.
        Serve("Polski", QByteArray("2030\n") + link + "\n");
        TUpdatesChecker::Create()->CheckForUpdates();
        EXPECT_EQ(Shown.size(), 1u) << link;
        EXPECT_TRUE(Opened.isEmpty()) << link;
    }
    // Blanks around the address are dropped, and the scheme is recognised in capitals and comes
    // out in lower case.
    EXPECT_TRUE(OpenUpdateLink(" HTTPS://example.org/x "));
    EXPECT_EQ(Opened, QStringList({"https://example.org/x"}));
}

TEST_F(UpdatesCheckerTest, AddressesTriedInOrderUntilOneAnswers)
{
    // Deutsch is tried first, then English, then Polski. Since the server answers for English
    // only, the first address must fail and the third must not be asked for.
    InitLanguage("Deutsch");
    Serve("English", "2024\n\n", /*https*/ true);
    TUpdatesChecker::Create()->CheckForUpdates();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Msg, kNewest);
    const auto requests = Server.Requests();
    QStringList files;
    // Only the part after the last slash is the name the checker asked for. The path before it
    // also contains the name of the served file, so searching the whole path would find English in
    // both requests.
    for (const QJsonObject &r : requests)
        files << r.value("path").toString().section('/', -1);
    files.removeDuplicates(); // a road may ask twice for one address
    // Removing duplicates keeps the first occurrence of each name, so this still checks the order
    // of the attempts.
    EXPECT_EQ(files, QStringList({"Carthis.Deutsch.upd", "Carthis.English.upd"}));
}

TEST_F(UpdatesCheckerTest, EveryAddressFailingReportsNoConnection)
{
    // No language in the list is called Nowhere, so the server refuses each address the checker
    // tries.
    Serve("Nowhere", "2025\n");
    auto checker = TUpdatesChecker::Create();
    checker->CheckForUpdates();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Msg, kNoConnection);
    EXPECT_EQ(Shown[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(Shown[0].Buttons, TMsgDlgButtons(mbOK));
    // An empty list shows that the check went through all its addresses and did not give up after
    // the first failure.
    EXPECT_TRUE(checker->URLs.isEmpty());

    // A dead server the same; a background check says nothing at all.
    Shown.clear();
    SetUpdateLinkData("http://127.0.0.1:9/upd");
    checker = TUpdatesChecker::Create();
    // The probe stands for the question whether the computer is on line, so the result does not
    // depend on the machine that runs the test.
    checker->ConnectedProbe = [] { return true; };
    checker->CheckForUpdatesInBackground(false);
    EXPECT_TRUE(Shown.empty());
}

TEST_F(UpdatesCheckerTest, UnreadableVersionFileReportsNoConnection)
{
    // Every road claims success but no file arrives.
    TUrlMonikerRoads roads;
    // With these roads the server is not used at all. A reported success without a file takes the
    // checker past the download to the step that reads the version.
    roads.DownloadToFile = [](const QString &, const QString &) { return true; };
    roads.DownloadToCacheFile = [](const QString &, QString &aCache) {
        aCache = "/nonexistent/cache-file";
        return true;
    };
    roads.DeleteCacheEntry = [](const QString &) {};
    SetUrlMonikerRoadsForTests(roads);
    SetUpdateLinkData("http://127.0.0.1:9/upd");
    auto checker = TUpdatesChecker::Create();
    // The failed read has to end in the usual message. An exception leaving the check would reach
    // its caller instead.
    EXPECT_NO_THROW(checker->CheckForUpdates());
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Msg, kNoConnection);
}

TEST_F(UpdatesCheckerTest, BackgroundCheckAtMostOnceAWeek)
{
    Serve("Polski", "2025\nhttps://example.org/\n");
    // The setting holds a day number counted from 30 December 1899. For 1 January 2024 that is
    // 45292, so an age of 6 writes 45286.
    auto runWithAge = [&](int aDaysAgo) {
        AppIniWriteString("Updates", "RecentCheckAge",
                          QString::number(QDate(1899, 12, 30).daysTo(QDate::currentDate()) - aDaysAgo));
        Server.ClearLog();
        Shown.clear();
        auto checker = TUpdatesChecker::Create();
        checker->ConnectedProbe = [] { return true; };
        // With false the check runs before the call returns, so the log and the dialogs can be
        // examined straight afterwards.
        checker->CheckForUpdatesInBackground(false);
        return checker;
    };
    // The stored number has no time of day, so the real age is between 6 and 7 days, which is
    // still under a week. The 9 used below is clearly over it.
    runWithAge(6);
    EXPECT_TRUE(Server.Requests().empty());
    EXPECT_TRUE(Shown.empty());

    Answers = {mrNo};
    runWithAge(9);
    EXPECT_FALSE(Server.Requests().empty());
    ASSERT_EQ(Shown.size(), 1u);
    // The background check adds mbIgnore, which lets the user silence this version.
    EXPECT_EQ(Shown[0].Buttons, mbYes | mbNo | mbIgnore);
    // The check moved the date forward: the next background check waits again.
    Server.ClearLog();
    Shown.clear();
    auto checker = TUpdatesChecker::Create();
    // A date in the future is fine here, because a check may store now plus up to two days. The
    // minute only covers a slow run.
    EXPECT_GE(QDateTime::currentDateTime().secsTo(checker->RecentCheckAge), -60);
    checker->ConnectedProbe = [] { return true; };
    checker->CheckForUpdatesInBackground(false);
    EXPECT_TRUE(Server.Requests().empty());

    // Off line: nothing is asked.
    AppIniWriteString("Updates", "RecentCheckAge", "0");
    Server.ClearLog();
    checker = TUpdatesChecker::Create();
    // The stored date 0 makes the check long overdue, so the probe's answer is the only thing that
    // can hold the request back.
    checker->ConnectedProbe = [] { return false; };
    checker->CheckForUpdatesInBackground(false);
    EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(UpdatesCheckerTest, IgnoredVersionIsNotOfferedAgainInTheBackground)
{
    // Each call sets the date back to 0. A check moves it forward, and without this the next one
    // would be skipped for its age and would prove nothing about the ignored version.
    auto background = [&](const QByteArray &aBody) {
        AppIniWriteString("Updates", "RecentCheckAge", "0");
        Serve("Polski", aBody);
        Shown.clear();
        auto checker = TUpdatesChecker::Create();
        checker->ConnectedProbe = [] { return true; };
        checker->CheckForUpdatesInBackground(false);
    };
    Answers = {mrIgnore};
    background("2025\nhttps://example.org/\n");
    ASSERT_EQ(Shown.size(), 1u);
    // Compared as a number, so the test does not depend on how the value was written to the file.
    EXPECT_EQ(LooseStrToFloat(Ini("IgnoredVersion")), 2025.0);
    EXPECT_TRUE(Opened.isEmpty());

    background("2025\nhttps://example.org/\n");
    EXPECT_TRUE(Shown.empty());

    Answers = {mrYes};
    // The ignored version is 2025, and 2026 is higher, so it is offered again and the queued yes
    // opens its link.
    background("2026\nhttps://example.org/2026\n");
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Opened, QStringList({"https://example.org/2026"}));

    // Asked by the user, the ignored version is offered all the same.
    Shown.clear();
    Serve("Polski", "2025\nhttps://example.org/\n");
    TUpdatesChecker::Create()->CheckForUpdates();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Buttons, mbYes | mbNo);
    // Equal and lower versions say nothing in the background.
    background("2024\n");
    background("2020\n");
    EXPECT_TRUE(Shown.empty());
}

TEST_F(UpdatesCheckerTest, AsynchronousCheckAnswersOnTheMainThread)
{
    Serve("Polski", "2025\nhttps://example.org/\n");
    // Declared outside the block because the callback sets it after the checker variable inside
    // has gone out of scope.
    bool finished = false;
    {
        AppIniWriteString("Updates", "RecentCheckAge", "0");
        auto checker = TUpdatesChecker::Create();
        checker->ConnectedProbe = [] { return true; };
        checker->OnFinished = [&finished] { finished = true; };
        Answers = {mrNo};
        checker->CheckForUpdatesInBackground(true);
        EXPECT_TRUE(Shown.empty()); // returned at once; the caller lets go of the checker
    }
    QDeadlineTimer deadline(20000);
    // The loop has to process events. The check expects the main thread to show the dialog, and a
    // main thread that merely slept would not deliver it. The deadline of 20 seconds keeps a lost
    // callback from hanging the run.
    while (!finished && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(finished);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_TRUE(Shown[0].OnMainThread);

    // Every address failing in the background: it ends quietly.
    finished = false;
    Shown.clear();
    Serve("Nowhere", "2025\n");
    AppIniWriteString("Updates", "RecentCheckAge", "0");
    auto checker = TUpdatesChecker::Create();
    checker->ConnectedProbe = [] { return true; };
    checker->OnFinished = [&finished] { finished = true; };
    checker->CheckForUpdatesInBackground(true);
    // Letting go of the last reference held here, while the check is under way, shows that the
    // check keeps what it needs alive until OnFinished.
    checker.reset();
    // The same deadline object is started again, since the first wait has used up part of its
    // time.
    deadline.setRemainingTime(20000);
    while (!finished && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(Shown.empty());
}

TEST(VelmoraApplication, ShowHelpOpensTheFileAsADocument)
{
    TScratchEnvironment env;
    ResetLanguageState();
    const QString bin = env.Path("/bin");
    // A stand-in viewer that records what it was given.
    const QString viewer = bin + "/viewer.sh";
    // The script writes to a temporary name and then renames it. The loop below waits for
    // viewed.txt to exist, so it cannot read the file half written.
    testsupport::WriteFileBytes(viewer, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/viewed.tmp\"\n"
                      "mv \"$(dirname \"$0\")/viewed.tmp\" \"$(dirname \"$0\")/viewed.txt\"\n");
    QFile::setPermissions(viewer, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TVmHtmlHelpHook::SetViewerProgramForTests(viewer);
    std::vector<std::pair<quint16, qint64>> asked;
    // The handler refers to a local vector, so it must be taken out before the test ends.
    // Returning true reports the request as handled.
    SetApplicationOnHelp([&asked](quint16 aCommand, qint64 aData, bool &) {
        asked.emplace_back(aCommand, aData);
        return true;
    });

    // A compiled help file goes to the application's help, at its start page.
    testsupport::WriteFileBytes(bin + "/Carthis_PL.chm", "help");
    InitLanguageAndHelp("Carthis_PL.chm", "HelpFile");
    ShowHelp();
    EXPECT_EQ(asked, (std::vector<std::pair<quint16, qint64>>{{quint16(HELP_FINDER), 0}}));

    // Any other help file is opened as a document, even one marked as a program.
    testsupport::WriteFileBytes(bin + "/Languages.ini", "[Language]\nName=English\nHelpFile=Carthis_EN.sh\n");
    // The help file is itself a runnable script that leaves a file named "ran". If ShowHelp
    // started it instead of handing it to the viewer, that file would appear.
    testsupport::WriteFileBytes(bin + "/Carthis_EN.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
    QFile::setPermissions(bin + "/Carthis_EN.sh",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    InitLanguageAndHelp("Carthis_PL.chm", "HelpFile");
    ShowHelp();
    QDeadlineTimer deadline(10000);
    // The viewer runs on its own and may finish after ShowHelp has returned, so its output is
    // polled for at most ten seconds.
    while (!QFile::exists(bin + "/viewed.txt") && !deadline.hasExpired())
        QThread::msleep(20);
    QFile viewed(bin + "/viewed.txt");
    ASSERT_TRUE(viewed.open(QIODevice::ReadOnly));
    // The viewer prints one argument per line, so this also shows that the path came as a single
    // argument with nothing added.
    EXPECT_EQ(QString::fromUtf8(viewed.readAll()).trimmed(), bin + "/Carthis_EN.sh");
    EXPECT_FALSE(QFile::exists(bin + "/ran"));
    // The count is still one from the .chm case, so this file did not go to the application's help
    // as well.
    EXPECT_EQ(asked.size(), 1u);

    // No help file: nothing happens.
    testsupport::WriteFileBytes(bin + "/Languages.ini", "[Language]\nName=English\nHelpFile=missing.pdf\n");
    InitLanguageAndHelp("Carthis_PL.chm", "HelpFile");
    EXPECT_TRUE(HelpFilePath().isEmpty());
    ShowHelp();
    EXPECT_EQ(asked.size(), 1u);

    // The viewer and the help handler are process-wide and would otherwise stay in use for later
    // tests.
    TVmHtmlHelpHook::SetViewerProgramForTests(QString());
    SetApplicationOnHelp({});
    ResetLanguageState();
}
