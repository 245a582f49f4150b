// The start screen: which variant shows for which bits, what it downloads from the web site (the
// test server's https side), where it writes its bits, which links it opens, and what it shows.
#include "CarthisIntro.h"
#include "Intro1.h"
#include "Intro2.h"
#include "IntroForm.h"

#include "FakeWaitClock.h"
#include "AppIniFile.h"
#include "Lang.h"
#include "LocalWebServer.h"
#include "Registry.h"
#include "RvxUtils.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "VelmoraApplication.h"
#include "WaitClock.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMovie>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

using testsupport::LocalWebServer;

namespace {

// A 2 × 2 animated GIF of two frames (Qt reads GIF but cannot write it).
QByteArray IntroTwoFrameGif()
{
    return QByteArray::fromHex("47494638396102000200800000000000ffffff21ff0b4e45545343415045322e300301000000"
                               "21f90400140000002c0000000002000200000204044110050021f90400140000002c00000000"
                               "020002000002040cc33005003b");
}

// Encodes one flat colour into picture bytes in memory. The tests give each background its own
// colour and size, so a single pixel and the form's size tell which picture a screen really drew.
QByteArray IntroPicture(int aWidth, int aHeight, QColor aColor, const char *aFormat)
{
    QImage image(aWidth, aHeight, QImage::Format_RGB32);
    image.fill(aColor);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, aFormat);
    return bytes;
}

// What a test saw of one showing, taken once its downloads had ended.
struct TIntroShowing
{
    // Stays 1 or 2 for the two screens the tests know, as the form itself reports it through
    // Variant().
    int Variant = 0;
    bool ClosedByItself = false; // closed before the user did anything
    QSize Client;
    QRect Next;
    bool NextEnabled = false;
    QRect Icons;
    QSize Icon;
    // Taken from isHidden() and not isVisible(): a child of a closed form is never visible, while
    // isHidden() still tells whether the widget itself was switched off.
    bool TextShown = false;
    QString Text;
    // This and the movie and check box fields are filled only for TfrmIntro2, so for the welcome
    // they keep the defaults given here.
    bool TopTextShown = false;
    bool MovieRunning = false;
    QString CheckBoxText;
    bool CheckBoxShown = false;
    // One pixel of the grabbed form, 100 to the left of the middle. At a scale of 1 that is (201,
    // 200) on the 602 × 400 welcome and (200, 240) on the 601 × 480 animation screen.
    QColor Centre;
};

// The program's callback with the site of the test server, or a callback of the test's own.
class TIntroTestCallback : public TIntroCallback
{
public:
    // When false, GetIntroId answers 1, which stands for failure here as any result but 0 does.
    // The registry key's value name comes from this id, so without it the flags can be neither
    // read nor kept.
    bool HasId = true;
    QString Background; // replaces the welcome background's address when not empty
    QString Text;       // the welcome's text, none when empty
    int GetIntroId(int &aValue) override
    {
        if (!HasId)
            return 1;
        return TIntroCallback::GetIntroId(aValue);
    }
    // The address is assigned even when it is empty; it is the result 1 that tells the caller
    // there is no text to load.
    int GetTextUrl(QString &aValue) override
    {
        aValue = Text;
        return Text.isEmpty() ? 1 : 0;
    }
    int GetBackgroundUrl(QString &aValue) override
    {
        if (Background.isEmpty())
            return TIntroCallback::GetBackgroundUrl(aValue);
        aValue = Background;
        return 0;
    }
};

// Runs the start screen with its surroundings replaced: registry, clock, site address, link opener
// and the modal loop. Run() and Intro() reach Showing() through the modal runner, which records
// the form in Seen, calls OnShowing and then presses the next button, so both calls return without
// a user. The replacements are global to the process, which is why TearDown puts each of them
// back.
class IntroTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        ASSERT_TRUE(Server.Error().isEmpty()) << qPrintable(Server.Error());
        InitAppIniFile(Dir.filePath(QStringLiteral("Carthis")));
        Server.UseForDownloads();
        // The user's registry becomes a file in the temporary folder. Real settings stay
        // untouched, and a test gets the state of a first start simply by removing that file.
        TRegistry::SetRootFile(HKEY_CURRENT_USER, RegistryFile());
        SetWaitClock(Clock);
        SetIntroSiteAddress(Server.HttpsUrl(QStringLiteral("/site/")));
        SetIntroLinkOpener([this](const QUrl &aUrl) {
            Opened << aUrl.toString();
            return true;
        });
        // Without this runner a form would wait in its modal loop for a click that never comes.
        SetIntroModalRunner([this](TfrmIntro &aForm) { Showing(aForm); });
        UseLanguage(QString());
        // Both languages are served, so a request for the wrong language's folder succeeds and is
        // caught by its path in the server's log, not by a screen that closes.
        for (const char *language : {"PL", "EN"})
            WriteSite(QString::fromLatin1(language));
    }
    void TearDown() override
    {
        // Comes first because running downloads still read from the site folder and report to
        // their forms. The lines below take away the folder, the address and the clock.
        WaitForIntroDownloads();
        SetIntroModalRunner(nullptr);
        SetIntroLinkOpener(nullptr);
        SetIntroSiteAddress(QString());
        SetWaitClock(nullptr);
        TRegistry::SetRootFile(HKEY_CURRENT_USER, QString());
        UseLanguage(QString());
        // The server is one instance shared by the tests, so its folder outlives the fixture and
        // the pictures written in SetUp have to be removed by hand.
        QDir(Server.Dir() + QStringLiteral("/site")).removeRecursively();
        DoneAppIniFile();
    }

    QString RegistryFile() const { return Dir.filePath(QStringLiteral("hkcu.ini")); }

    // Another language (empty: Polish), as "Languages.ini" beside the program names it.
    void UseLanguage(const QString &aName)
    {
        // Switches the language in mid-test: the old "Languages.ini" goes, the language file in
        // use is dropped, and the initialisation at the end reads what is there now. With an empty
        // name nothing is written again, which leaves the program's built-in Polish.
        const QString languages = Dir.filePath(QStringLiteral("Languages.ini"));
        QFile::remove(languages);
        GlobalLanguage()->SetLanguageFile(QString());
        if (!aName.isEmpty()) {
            testsupport::WriteFileBytes(languages, QStringLiteral("[Language]\nName=%1\n").arg(aName).toUtf8());
            // Holds just the one message that a test compares, the caption of the check box.
            testsupport::WriteFileBytes(Dir.filePath(aName + QStringLiteral(".lng")),
                                        "[Messages]\nmsgDontShowAgain=Do not show again.\n");
        }
        InitLanguageAndHelp(QString(), QString());
    }

    // Takes a path relative to the site's root and makes the missing folders first, since writing
    // a file does not create them.
    void Put(const QString &aPath, const QByteArray &aBytes)
    {
        const QString file = Server.Dir() + QStringLiteral("/site/") + aPath;
        QDir().mkpath(QFileInfo(file).absolutePath());
        testsupport::WriteFileBytes(file, aBytes);
    }
    // The maker's site: the shared buttons and, per language, the two backgrounds (the welcome
    // one 602 × 400, the other 601 × 480, so that both placements of the icons meet a half), the
    // next button and the animation.
    void WriteSite(const QString &aLanguage)
    {
        // Folder and file names here must match the addresses the program asks for letter by
        // letter. A name changed on one side only gives a failed download, and that closes the
        // screen.
        const QString shared = QStringLiteral("support_/resources/carthis/sheared/buttons/");
        // Four icons of 24 pixels make the panel 96 wide and 30 high, the numbers that the
        // placement checks expect.
        for (const char *icon : {"youtubebutton", "facebookbutton", "linkedinbutton", "wwwbutton"})
            Put(shared + QString::fromLatin1(icon) + QStringLiteral(".png"), IntroPicture(24, 30, Qt::red, "PNG"));
        // 70 × 35 against the 80 × 40 of the welcome's next button, so the recorded rectangle
        // shows which of the two pictures was loaded.
        Put(shared + QStringLiteral("okbutton.png"), IntroPicture(70, 35, Qt::green, "PNG"));
        const QString own = QStringLiteral("support_/resources/carthis/") + aLanguage;
        Put(own + QStringLiteral("/intro/background_small.jpg"), IntroPicture(602, 400, QColor(0, 0, 160), "JPG"));
        Put(own + QStringLiteral("/intro/nextbutton.png"), IntroPicture(80, 40, Qt::yellow, "PNG"));
        Put(own + QStringLiteral("/contexthelp/bacground2_small.jpg"), IntroPicture(601, 480, QColor(0, 120, 0), "JPG"));
        Put(own + QStringLiteral("/contexthelp/gif.gif"), IntroTwoFrameGif());
    }

    // Stands for the user: waits for the downloads, notes what shows, then acts.
    void Showing(TfrmIntro &aForm)
    {
        // Shown without a modal loop; the loop below drives the events instead. It ends when the
        // form has closed itself, when its last download has ended, or after 20 seconds, so a
        // stuck download fails the test's checks and does not hang it.
        aForm.show();
        QDeadlineTimer deadline(20000);
        while (!aForm.Closed() && aForm.DownloadCounter() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::processEvents();
        TIntroShowing seen;
        seen.Variant = aForm.Variant();
        // Must be read before OnShowing and the click below, after which a closed form would no
        // longer mean that the screen gave up by itself.
        seen.ClosedByItself = aForm.Closed();
        seen.Client = aForm.size();
        seen.Next = aForm.imgNext->geometry();
        seen.NextEnabled = aForm.imgNext->isEnabled();
        seen.Icons = aForm.pnlIkonki->geometry();
        seen.Icon = aForm.imgWww->size();
        seen.TextShown = !aForm.redtMain->isHidden();
        seen.Text = aForm.redtMain->toPlainText();
        const QImage picture = aForm.grab().toImage();
        seen.Centre = picture.pixelColor(picture.width() / 2 - 100, picture.height() / 2);
        if (auto *second = dynamic_cast<TfrmIntro2 *>(&aForm)) {
            seen.TopTextShown = !second->redtTop->isHidden();
            seen.MovieRunning = second->Movie() && second->Movie()->state() == QMovie::Running;
            seen.CheckBoxText = second->CheckBoxDontShowAgain->text();
            seen.CheckBoxShown = !second->CheckBoxDontShowAgain->isHidden();
        }
        // Stored before OnShowing runs, so ticking the box or clicking icons there does not change
        // what was recorded.
        Seen.push_back(seen);
        if (OnShowing)
            OnShowing(aForm);
        // A screen closed by a failed download, or by OnShowing, is left alone; any other has to
        // be closed here so that the runner can return and the next screen can follow.
        if (!aForm.Closed())
            QTest::mouseClick(aForm.imgNext, Qt::LeftButton);
    }

    // Keeps the bits where the program looks for them: under the value name "3", in a key that is
    // created when it does not exist yet.
    void WriteBits(int aBits)
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(QString::fromLatin1(IntroRegistryKey), true));
        registry.WriteInteger(QStringLiteral("3"), aBits);
    }
    // Gives -1 when the key or the value is missing, which keeps "nothing written" apart from a
    // stored 0, the state in which both screens are off.
    int Bits()
    {
        TRegistry registry;
        if (!registry.OpenKeyReadOnly(QString::fromLatin1(IntroRegistryKey)) || !registry.ValueExists("3"))
            return -1;
        return registry.ReadInteger(QStringLiteral("3"));
    }
    std::vector<int> Variants() const
    {
        std::vector<int> variants;
        for (const TIntroShowing &seen : Seen)
            variants.push_back(seen.Variant);
        return variants;
    }
    // A screen that closed early leaves its other downloads running: they end here, not in
    // the next case, the next test or at exit (their ends arrive as events).
    static void WaitForIntroDownloads()
    {
        // The counter is static and so covers forms that are already gone. The limit of 60 seconds
        // keeps a stuck download from hanging the run, and the check below then reports it.
        QDeadlineTimer limit(60000);
        while (TfrmIntro::DownloadsInFlight() > 0 && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        EXPECT_EQ(TfrmIntro::DownloadsInFlight(), 0);
    }

    // Sorted because the order in which parallel requests arrive is not fixed. Repeated paths are
    // kept, so a picture fetched twice or once too few makes the comparison fail.
    QStringList RequestedPaths() const
    {
        QStringList paths;
        for (const QJsonObject &request : Server.Requests())
            paths << request.value(QStringLiteral("path")).toString();
        paths.sort();
        return paths;
    }

    QTemporaryDir Dir;
    const LocalWebServer &Server = LocalWebServer::Instance();
    std::shared_ptr<TFakeWaitClock> Clock = std::make_shared<TFakeWaitClock>();
    std::vector<TIntroShowing> Seen;
    // Called once per screen while it is still open, after its state was noted; a test uses it to
    // act as the user.
    std::function<void(TfrmIntro &)> OnShowing;
    QStringList Opened;
};

TEST(IntroLogic, BitsChooseTheVariant)
{
    // Bit 1 wins over bit 2 and higher bits are ignored: 3 has both and gives the welcome, 6 is 4
    // + 2 and gives the animation, 4 has neither and shows nothing. In -1 every bit is set, so it
    // gives the welcome too.
    const struct {
        int Bits, Variant;
    } cases[] = {{3, 1}, {1, 1}, {2, 2}, {0, 0}, {6, 2}, {4, 0}, {-1, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(ChooseIntroVariant(c.Bits), c.Variant) << c.Bits;
}

TEST(IntroLogic, IconPanelPlacementTakesHalvesToEven)
{
    // Variant 1 centres the panel in the left half and moves it 26 to the left, variant 2 centres
    // it in the whole width. A result ending in exactly .5 goes to the even neighbour: 102.5 gives
    // 102 and, less 26, 76, where rounding halves up would give 77.
    const struct {
        int Variant, Client, Panel, Left;
    } cases[] = {
        {1, 640, 96, 86},  // (320 - 96) / 2 = 112, 26 further left
        {1, 602, 96, 76},  // 102.5 -> 102
        {1, 606, 96, 78},  // 103.5 -> 104
        {1, 641, 96, 86},  // 112.25 -> 112
        {1, 100, 96, -49}, // -23, a panel wider than the half: off the left edge as computed
        {2, 640, 96, 272},
        {2, 601, 96, 252}, // 252.5 -> 252
        {2, 603, 96, 254}, // 253.5 -> 254
        {2, 640, 157, 242}, // 241.5 -> 242
    };
    for (const auto &c : cases)
        EXPECT_EQ(IntroIconsLeft(c.Variant, c.Client, c.Panel), c.Left)
            << c.Variant << " " << c.Client << " " << c.Panel;
}

TEST(IntroLogic, OnlyWebLinksAreOpenedInTheBrowser)
{
    QStringList opened;
    SetIntroLinkOpener([&opened](const QUrl &aUrl) {
        opened << aUrl.toString();
        return true;
    });
    const struct {
        const char *Link;
        bool Opens;
    } cases[] = {
        {"https://www.youtube.com/@VelmoraPL", true},
        {"http://example.com/page?a=1", true},
        {"  HTTPS://Example.com/  ", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/file", false},
        {"https://", false},
        {"mailto:biuro@example.com", false},
        {"", false},
    };
    for (const auto &c : cases) {
        opened.clear();
        EXPECT_EQ(OpenIntroLink(QString::fromUtf8(c.Link)), c.Opens) << c.Link;
        // The result alone is not enough: this also checks that a refused link never reached the
        // opener and that an accepted one reached it exactly once.
        EXPECT_EQ(opened.size(), c.Opens ? 1 : 0) << c.Link;
    }
    // A plain TEST has no TearDown, and the opener holds a reference to the local list, so it must
    // be reset before this function ends.
    SetIntroLinkOpener(nullptr);
}

TEST_F(IntroTest, FlagsAreKeptPerScreenInTheUsersRegistry)
{
    TIntroCallback callback;
    int bits = -1;
    ASSERT_TRUE(ReadIntroBits(callback, bits));
    EXPECT_EQ(bits, 3); // nothing kept yet
    // SetIntroFlag returns the new bits. Traced from 3: clearing the welcome's bit 1 leaves 2,
    // setting the animation's bit 2 again changes nothing, clearing it leaves 0, and setting the
    // welcome gives 1.
    EXPECT_EQ(SetIntroFlag(callback, IntroBitWelcome, false), 2);
    EXPECT_EQ(Bits(), 2);
    EXPECT_EQ(SetIntroFlag(callback, IntroBitAnimation, true), 2);
    EXPECT_EQ(SetIntroFlag(callback, IntroBitAnimation, false), 0);
    EXPECT_EQ(SetIntroFlag(callback, IntroBitWelcome, true), 1);
    ASSERT_TRUE(ReadIntroBits(callback, bits));
    EXPECT_EQ(bits, 1);

    // A value that is no number reads as a first start, and is mended by the next write.
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(QString::fromLatin1(IntroRegistryKey), false));
        registry.WriteString(QStringLiteral("3"), QStringLiteral("broken"));
    }
    ASSERT_TRUE(ReadIntroBits(callback, bits));
    EXPECT_EQ(bits, 3);
    // The unreadable value counts as 3, so clearing the animation's bit 2 leaves 1, and that
    // number replaces the text.
    EXPECT_EQ(SetIntroFlag(callback, IntroBitAnimation, false), 1);
    EXPECT_EQ(Bits(), 1);

    // Without an id nothing is read or written.
    QFile::remove(RegistryFile());
    TIntroTestCallback noId;
    noId.HasId = false;
    // A value that no read would give, so the check below proves that a failed read leaves the
    // caller's variable alone.
    bits = -1;
    EXPECT_FALSE(ReadIntroBits(noId, bits));
    EXPECT_EQ(bits, -1);
    EXPECT_EQ(SetIntroFlag(noId, IntroBitWelcome, false), 3);
    EXPECT_FALSE(QFile::exists(RegistryFile()));
}

TEST_F(IntroTest, BitsDecideTheShowingsAndWhatIsDownloaded)
{
    const QString pl = QStringLiteral("/site/support_/resources/carthis/PL/");
    const QString buttons = QStringLiteral("/site/support_/resources/carthis/sheared/buttons/");
    const QStringList icons = {buttons + "facebookbutton.png", buttons + "linkedinbutton.png",
                               buttons + "wwwbutton.png", buttons + "youtubebutton.png"};
    // The welcome makes six requests and the animation seven. When both show, the four icons are
    // expected twice, since each screen fetches its own.
    const QStringList welcome = QStringList(icons) << pl + "intro/background_small.jpg" << pl + "intro/nextbutton.png";
    const QStringList animation = QStringList(icons) << pl + "contexthelp/bacground2_small.jpg"
                                                     << pl + "contexthelp/gif.gif" << buttons + "okbutton.png";
    const struct {
        int Bits; // -1: nothing in the registry yet
        bool Tick; // the user ticks "do not show again" on the animation
        std::vector<int> Variants;
        QStringList Requested;
        int BitsAfter;
    } cases[] = {
        {-1, false, {1, 2}, QStringList(welcome) << animation, 2},
        {3, true, {1, 2}, QStringList(welcome) << animation, 0},
        {2, false, {2}, animation, 2},
        {2, true, {2}, animation, 0},
        {1, false, {1}, welcome, 0},
        {0, false, {}, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Bits);
        QFile::remove(RegistryFile());
        if (c.Bits >= 0)
            WriteBits(c.Bits);
        // A late request from the case before would otherwise land in the log after it was cleared
        // and be counted for this one.
        WaitForIntroDownloads();
        Server.ClearLog();
        Seen.clear();
        OnShowing = [&c](TfrmIntro &aForm) {
            if (auto *second = dynamic_cast<TfrmIntro2 *>(&aForm))
                second->CheckBoxDontShowAgain->setChecked(c.Tick);
        };
        TCarthisIntro::Run();
        EXPECT_EQ(Variants(), c.Variants);
        QStringList expected = c.Requested;
        expected.sort();
        EXPECT_EQ(RequestedPaths(), expected);
        for (const TIntroShowing &seen : Seen)
            EXPECT_FALSE(seen.ClosedByItself) << seen.Variant;
        EXPECT_EQ(Bits(), c.BitsAfter);
    }
    // The stored function refers to the local table of cases, while the fixture lives on into
    // TearDown.
    OnShowing = nullptr;
}

TEST_F(IntroTest, NoIdShowsNothingAndWritesNothing)
{
    // The file is removed first so that its absence at the end proves that nothing was written.
    QFile::remove(RegistryFile());
    WaitForIntroDownloads();
    Server.ClearLog();
    auto callback = std::make_shared<TIntroTestCallback>();
    callback->HasId = false;
    Intro(callback);
    EXPECT_TRUE(Seen.empty());
    EXPECT_TRUE(Server.Requests().empty());
    EXPECT_FALSE(QFile::exists(RegistryFile()));
}

TEST_F(IntroTest, VariantsShowTheirPicturesButtonsAndIcons)
{
    WriteBits(3);
    std::vector<QString> artifacts;
    OnShowing = [&](TfrmIntro &aForm) {
        // Brought to the front 1500 ms after showing, on the clock.
        EXPECT_FALSE(aForm.BroughtToFront());
        // The clock is a fake one and moves only here, so however long the downloads took, the
        // form cannot have come to the front before this line.
        Clock->Advance(1500);
        EXPECT_TRUE(aForm.BroughtToFront());
        uitest::SaveArtifact(&aForm, QStringLiteral("Intro_variant%1").arg(aForm.Variant()));
    };
    TCarthisIntro::Run();
    ASSERT_EQ(Seen.size(), 2u);

    const TIntroShowing &first = Seen[0];
    EXPECT_EQ(first.Variant, 1);
    EXPECT_EQ(first.Client, QSize(602, 400)); // the size of its background
    EXPECT_TRUE(first.NextEnabled);
    // The size of its picture, kept as far from the bottom right as on the 640 × 480 form.
    EXPECT_EQ(first.Next, QRect(380 - 38, 431 - 80, 80, 40));
    EXPECT_EQ(first.Icon, QSize(24, 30));
    // The top follows the background's height: 400 is 80 less than the form's 480, so 431 becomes
    // 351, level with the next button. The left edge is 102.5 taken to 102, less 26.
    EXPECT_EQ(first.Icons, QRect(76, 400 - 480 + 431, 96, 30));
    EXPECT_FALSE(first.TextShown); // the program gives no text
    // JPG does not keep colours exactly, so the pixel is compared with wide limits around the blue
    // of 160 and not for equality.
    EXPECT_EQ(first.Centre.blue() > 120 && first.Centre.red() < 60, true) << qPrintable(first.Centre.name());

    const TIntroShowing &second = Seen[1];
    EXPECT_EQ(second.Variant, 2);
    EXPECT_EQ(second.Client, QSize(601, 480));
    EXPECT_TRUE(second.NextEnabled);
    EXPECT_EQ(second.Next, QRect(24, 431, 70, 35)); // the OK button, bottom left
    // This background is as high as the form, so the top stays 431; the left edge is (601 - 96) /
    // 2 = 252.5, taken to the even 252.
    EXPECT_EQ(second.Icons, QRect(252, 431, 96, 30));
    EXPECT_FALSE(second.TextShown);
    EXPECT_FALSE(second.TopTextShown);
    EXPECT_TRUE(second.MovieRunning);
    EXPECT_TRUE(second.CheckBoxShown);
    EXPECT_EQ(second.CheckBoxText, QStringLiteral("Nie pokazuj ponownie."));
    EXPECT_EQ(second.Centre.green() > 90 && second.Centre.blue() < 60, true) << qPrintable(second.Centre.name());
}

TEST_F(IntroTest, AnotherLanguageHasItsFoldersLinksAndCaption)
{
    UseLanguage(QStringLiteral("English"));
    // Stops here if the switch failed, since the paths, links and caption below would then all be
    // wrong for the same reason.
    ASSERT_EQ(LanguageCode(), QStringLiteral("EN"));
    WriteBits(3);
    WaitForIntroDownloads();
    Server.ClearLog();
    // Runs on both screens, which is why the list of links is expected twice. Two icons are
    // clicked with the mouse and two by number; 1 and 2 are the middle ones, in the order of the
    // expected list.
    OnShowing = [](TfrmIntro &aForm) {
        QTest::mouseClick(aForm.imgYouTube, Qt::LeftButton);
        aForm.IconClick(1);
        aForm.IconClick(2);
        QTest::mouseClick(aForm.imgWww, Qt::LeftButton);
    };
    TCarthisIntro::Run();
    ASSERT_EQ(Variants(), (std::vector<int>{1, 2}));
    for (const QString &path : RequestedPaths())
        EXPECT_TRUE(!path.contains(QStringLiteral("/PL/"))) << qPrintable(path);
    EXPECT_TRUE(RequestedPaths().contains(QStringLiteral("/site/support_/resources/carthis/EN/intro/background_small.jpg")));
    EXPECT_TRUE(RequestedPaths().contains(QStringLiteral("/site/support_/resources/carthis/EN/contexthelp/gif.gif")));
    EXPECT_EQ(Seen[1].CheckBoxText, QStringLiteral("Do not show again."));
    const QStringList international = {
        "https://www.youtube.com/@VelmoraSoftware", "https://www.facebook.com/VelmoraSoftware",
        "https://www.linkedin.com/company/velmora", "https://www.velmora.eu/carthis"};
    EXPECT_EQ(Opened, QStringList(international) << international);

    // In Polish the same icons open the Polish pages, the professional network's page is one.
    UseLanguage(QString());
    Opened.clear();
    // Made directly and not through Intro(), so the test itself has to hand over the callback and,
    // at the end, finish the form.
    TfrmIntro1 form;
    form.SetCallback(std::make_shared<TIntroCallback>());
    for (int kind = 0; kind < 4; ++kind)
        form.IconClick(kind);
    EXPECT_EQ(Opened, (QStringList{"https://www.youtube.com/@VelmoraPL", "https://www.facebook.com/VelmoraPL",
                                   "https://www.linkedin.com/company/velmora", "https://www.velmora.pl/carthis"}));
    form.done(QDialog::Rejected);
}

TEST_F(IntroTest, FailedOrUndecodableDownloadClosesTheScreen)
{
    // Three ways to fail: the server has no such file, the file arrives but is no picture, and no
    // connection can be made. Each must close the screen without the user.
    const struct {
        const char *Name;
        QString Background; // the welcome background's address
    } cases[] = {
        {"missing", Server.HttpsUrl(QStringLiteral("/site/nothing/here.jpg"))},
        {"not a picture", Server.HttpsUrl(QStringLiteral("/file/background.jpg"))},
        {"no server", QStringLiteral("https://127.0.0.1:9/background.jpg")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBits(1);
        Seen.clear();
        auto callback = std::make_shared<TIntroTestCallback>();
        callback->Background = c.Background;
        Intro(callback);
        ASSERT_EQ(Seen.size(), 1u);
        EXPECT_TRUE(Seen[0].ClosedByItself);
        EXPECT_EQ(Bits(), 0); // closed is closed: the welcome is not shown again
    }
}

TEST_F(IntroTest, LocalFilesAreUsedInPlaceAndKept)
{
    const QString local = Dir.filePath(QStringLiteral("background.jpg"));
    // 500 × 300 differs from the site's 602 × 400, so the form's size proves that the local
    // picture was used.
    testsupport::WriteFileBytes(local, IntroPicture(500, 300, Qt::blue, "JPG"));
    WriteBits(1);
    const QString text = Dir.filePath(QStringLiteral("welcome.html"));
    testsupport::WriteFileBytes(text, QStringLiteral("<p>Witaj w <b>Carthis</b> – źródła</p>").toUtf8());
    auto callback = std::make_shared<TIntroTestCallback>();
    callback->Background = QStringLiteral("file://") + local;
    // The scheme is written in capitals here and in small letters above; both must be taken as
    // local. The expected text also shows that the tags were interpreted and the Polish letters
    // read as UTF-8.
    callback->Text = QStringLiteral("FILE://") + text;
    WaitForIntroDownloads();
    Server.ClearLog();
    Intro(callback);
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_FALSE(Seen[0].ClosedByItself);
    EXPECT_EQ(Seen[0].Client, QSize(500, 300));
    EXPECT_TRUE(Seen[0].TextShown);
    EXPECT_EQ(Seen[0].Text, QStringLiteral("Witaj w Carthis – źródła"));
    EXPECT_TRUE(QFile::exists(text));
    EXPECT_TRUE(QFile::exists(local)); // the user's own file is never deleted
    for (const QString &path : RequestedPaths())
        EXPECT_FALSE(path.contains(QStringLiteral("background"))) << qPrintable(path);

    // A download goes to a new file of the user's temporary folder, and is deleted on failure.
    TIntroDownload fetched;
    // The caller gets the file's name and has to remove the file itself, as is done below.
    ASSERT_TRUE(IntroFetchFile(Server.HttpsUrl(QStringLiteral("/file/a.txt")), true, fetched));
    EXPECT_FALSE(fetched.Local);
    EXPECT_TRUE(fetched.File.startsWith(GetTempDir() + QStringLiteral("tmp"))) << qPrintable(fetched.File);
    EXPECT_EQ(testsupport::ReadFileBytes(fetched.File), QByteArray("content of a.txt"));
    QFile::remove(fetched.File);
    // The same variable is used again on purpose: a failed fetch must clear the name left by the
    // earlier success.
    EXPECT_FALSE(IntroFetchFile(Server.HttpsUrl(QStringLiteral("/site/none")), true, fetched));
    EXPECT_TRUE(fetched.File.isEmpty());
}

} // namespace
