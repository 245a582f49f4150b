/*
 * Checks the point window from its text helpers up to a lookup over HTTP. The fixture replaces
 * process-wide settings (ini file, language, point services, link opener) and resets them after
 * each test, so an opened link lands in a list instead of a browser. A lookup takes three steps in
 * a fixed order: StartLookup begins it, WaitForLookup lets the work finish, and processing events
 * brings the posted lines into Memo1. Several tests rely on the gap between the last two steps.
 * The table-driven tests answer through stub services, while the last one lets the real services
 * ask the local web server.
 */
#include "PointInfo.h"
#include "ProjectionsManager.h"

#include "AppIniFile.h"
#include "AppShellServices.h"
#include "CoordsData.h"
#include "GeoportalUtils.h"
#include "Lang.h"
#include "LocalWebServer.h"
#include "RvxInetTools.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using testsupport::LocalWebServer;

namespace {

// One canned answer for a point. Left at its defaults it means a successful answer that holds no
// parcel and no height.
struct TPointInfoParcel
{
    // 1 stands for an answer that was read, 0 for no connection and -1 for an answer that could
    // not be read; the cases further down pair each value with its text.
    int Result = 1;
    QString Idd, Woj, Powiat, Gmina, Obreb, Numer, Kw, Powha, Info;
    // With this value the window writes no height line at all, rather than a zero.
    double Height = TGeoportalUtils::MissingHeight;
};

// Point services that answer from a table and count the questions.
TPointInfoServices PointInfoServicesOf(const TPointInfoParcel &aParcel, std::atomic<int> *aCalls = nullptr)
{
    TPointInfoServices services;
    // The parcel is captured by value, so the caller's copy may change or go away. The counter is
    // captured as a pointer and must outlive the services; it is atomic so that a lookup may count
    // from another thread.
    services.PobierzDzialkaInfo = [aParcel, aCalls](double, double, QString &idd, QString &woj, QString &powiat,
                                                    QString &gmina, QString &obreb, QString &numer, QString &kw,
                                                    QString &powha, QString &info) {
        if (aCalls)
            ++*aCalls;
        // The fields are filled in whatever the result is, so a caller has to judge by the
        // returned value and not by empty strings.
        idd = aParcel.Idd;
        woj = aParcel.Woj;
        powiat = aParcel.Powiat;
        gmina = aParcel.Gmina;
        obreb = aParcel.Obreb;
        numer = aParcel.Numer;
        kw = aParcel.Kw;
        powha = aParcel.Powha;
        info = aParcel.Info;
        return aParcel.Result;
    };
    // Questions for the height are not counted: the counter stands for parcel questions only.
    services.PobierzRzednaNMT = [aParcel](double, double) { return aParcel.Height; };
    return services;
}

class PointInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitAppIniFile(Folder.filePath(QStringLiteral("Carthis")));
        // The expected lines are in Polish, so the language is set here and not left to whatever
        // ran before.
        SetCurrentLanguageName(QStringLiteral("Polski"));
        // The systems are recognised by the shipped catalogue.
        TProjectionsManager::SetShippedCatalogueFolder(QFileInfo(CoordsDataFile(QStringLiteral("Projections.csv"))).absolutePath());
        // The opener holds a pointer to this fixture, which is why TearDown has to replace it. Its
        // true result is what OpenLink passes on for an accepted address.
        TPointInfoFrm::SetUrlOpener([this](const QUrl &aUrl) {
            Opened << aUrl.toString();
            return true;
        });
    }
    void TearDown() override
    {
        TPointInfoFrm::SetPointServices({});
        TPointInfoFrm::SetUrlOpener({});
        SetCurrentLanguageName(QString());
        DoneAppIniFile();
    }
    // Runs a lookup for a point already in 1992 and applies what it posted.
    QStringList Lookup(TPointInfoFrm &aForm)
    {
        // Setting the 1992 coordinates directly skips the conversion from the point's own system,
        // so these tests do not depend on the projections.
        aForm.x92 = 487000;
        aForm.y92 = 637000;
        aForm.Memo1->Clear();
        aForm.StartLookup();
        // Waiting only ends the work. Its lines are still in the event queue, and without the
        // processEvents call that follows, the memo would be read too early.
        aForm.WaitForLookup();
        QCoreApplication::processEvents();
        return aForm.Memo1->PlainLines();
    }

    QTemporaryDir Folder;
    QStringList Opened;
};

} // namespace

TEST(PointInfoIdentifiers, PrecinctSheetAndParcelNumbers)
{
    struct Case
    {
        const char *Identifier, *Precinct, *Sheet, *Parcel;
    };
    // Precinct numbers lose their leading zeros, though "0000" keeps one. In "0012/03" only the
    // part before the slash is trimmed, giving "12/03". A sheet is found by its "AR_" part, and an
    // identifier without further parts yields three empty strings.
    const Case cases[] = {
        {"141201_1.0001.AR_1.123/4", "1", "1", "123/4"},
        {"141201_1.0023.45", "23", "", "45"},
        {"146501_8.0000.0012/03", "0", "", "12/03"},
        {"146501_8", "", "", ""},
    };
    for (const Case &c : cases) {
        QString precinct, sheet, parcel;
        TPointInfoFrm::SplitParcelIdentifier(QString::fromLatin1(c.Identifier), precinct, sheet, parcel);
        EXPECT_EQ(precinct, QString::fromLatin1(c.Precinct)) << c.Identifier;
        EXPECT_EQ(sheet, QString::fromLatin1(c.Sheet)) << c.Identifier;
        EXPECT_EQ(parcel, QString::fromLatin1(c.Parcel)) << c.Identifier;
    }
}

TEST(PointInfoIdentifiers, AdministrativeNamesFromTheCodeList)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("teryt.txt"));
    // Identifier 141201_1 is looked up as voivodeship 14, county 12, commune 01, against codes
    // written without leading zeros. The commune row is taken though its RODZ is 2 and the
    // identifier ends in _1. The one-field line "koniec" ends the reading, so the row for Dębówka
    // is not reached and that name gets the plain label "gmina".
    testsupport::WriteFileBytes(file, "WOJ|POW|GMI|RODZ|NAZWA|NAZWA_DOD|STAN\n"
                                      "2|_|_|_|DOLNOŚLĄSKIE|województwo|2024-01-01\n"
                                      "2|12|_|_|jeleniogórski|powiat|2024-01-01\n"
                                      "14|_|_|_|MAZOWIECKIE|województwo|2024-01-01\n"
                                      "14|12|_|_|miński|powiat|2024-01-01\n"
                                      "14|12|1|2|Cegłów|gmina wiejska|2024-01-01\n"
                                      "koniec\n"
                                      "14|12|2|2|Dębówka|gmina wiejska|2024-01-01\n");
    // A county code repeats in other voivodeships: only the voivodeship's own county is named.
    EXPECT_EQ(TPointInfoFrm::AdministrativeNames(file, QStringLiteral("141201_1.0001.12"), {}, {}, {}),
              QStringList({"województwo: MAZOWIECKIE", "powiat: miński", "gmina wiejska: Cegłów"}));
    // The service's names win; the reading stops at a line of other than seven fields.
    EXPECT_EQ(TPointInfoFrm::AdministrativeNames(file, QStringLiteral("141202_2.0001.12"), QStringLiteral("mazowieckie"), {},
                                                 QStringLiteral("Dębówka")),
              QStringList({"województwo: mazowieckie", "powiat: miński", "gmina: Dębówka"}));
    // Without the code list the result is empty, even though the service did supply a voivodeship
    // name.
    EXPECT_TRUE(TPointInfoFrm::AdministrativeNames(dir.filePath(QStringLiteral("none.txt")), QStringLiteral("141201_1"),
                                                   QStringLiteral("mazowieckie"), {}, {})
                    .isEmpty());
}

TEST_F(PointInfoTest, PointLinesSystemsAndWebMaps)
{
    TPointInfoFrm form;
    // A point in no system: no geoportal data, no web map.
    form.UpdatePointInformation(QStringLiteral("12"), QString(), 9e8, 9e8, 0);
    QStringList lines = form.Memo1->PlainLines();
    // The code line is written even when empty, because a number was given. With both empty, as in
    // the next call, the text starts at the X line.
    EXPECT_EQ(lines.mid(0, 5), QStringList({"Nr: 12", "Kod: ", "X:   900000000.00", "Y:   900000000.00", "H:   0.00"}));
    EXPECT_EQ(lines.last(), QStringLiteral("Układ: Nie rozpoznano"));
    EXPECT_FALSE(form.ButtonGM->isEnabled());
    // Zero marks that there are no 1992 coordinates for this point.
    EXPECT_EQ(form.x92, 0);

    // A point of the 2000 zone 7 in Warsaw: its sheet, the 1992 coordinates, WGS 84.
    form.UpdatePointInformation(QString(), QString(), 5787000, 7500000, 101.256);
    lines = form.Memo1->PlainLines();
    EXPECT_EQ(lines[0], QStringLiteral("X:   5787000.00"));
    // Heights are rounded to two decimals: 101.256 becomes 101.26.
    EXPECT_EQ(lines[2], QStringLiteral("H:   101.26"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Układ: 2000/7"))) << qPrintable(lines.join(QLatin1Char('\n')));
    const QStringList sheets = lines.filter(QStringLiteral("Sekcja: 7."));
    EXPECT_EQ(sheets.size(), 1) << qPrintable(lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(form.ButtonGM->isEnabled());
    // The margins are wide on purpose: they catch a wrong zone or swapped axes, not small
    // differences in the conversion. An easting of 7500000 lies on the central meridian of zone 7,
    // hence 21 degrees.
    EXPECT_NEAR(form.LastB, 52.22, 0.05);
    EXPECT_NEAR(form.LastL, 21.0, 0.05);
    EXPECT_NEAR(form.x92, 487000, 2000);
    EXPECT_NEAR(form.y92, 637000, 2000);

    // Fixed values replace the converted ones so that whole addresses can be compared. Their many
    // digits show the rounding of each service: 52.123456789 becomes 52.123457 in the first
    // address and 52.1234567890 in the second.
    form.LastB = 52.123456789;
    form.LastL = 21.98765;
    form.x92 = 487000.123456;
    form.y92 = 637000.5;
    // The Geoportal address holds a box around the point, y first, 140 to either side in y and 80
    // in x: 637000.5 gives 636860.5 and 637140.5. The Targeo address puts the longitude before the
    // latitude.
    const QString expected[] = {
        "https://www.google.com/maps/search/?api=1&query=52.123457,21.987650",
        "http://www.bing.com/maps/?v=2&cp=52.1234567890~21.9876500000&lvl=18&dir=0&sty=r",
        "https://www.openstreetmap.org/#map=18/52.1234567890/21.9876500000",
        "http://mapy.geoportal.gov.pl/imap/?gpmap=gp0&crs=EPSG%3A2180&bbox=636860.50000,486920.12346,637140.50000,487080.12346",
        "http://mapa.targeo.pl/Mapa_Polski,18,21.98765,52.12346",
        "http://www.zumi.pl/namapie.html#52.1234568/21.9876500/12/satellite",
    };
    // The order has to match both the expected addresses and the index taken by WebMapAddress.
    QAction *items[] = {form.GoogleMaps1, form.bingMaps1, form.OpenStreetMap1, form.Geoportal1, form.Targeo1, form.Zumi1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(form.WebMapAddress(i), expected[i]) << i;
        Opened.clear();
        items[i]->trigger();
        ASSERT_EQ(Opened.size(), 1) << i;
    }

    // Other languages: no sheet line, no check box, no lookup.
    std::atomic<int> calls{0};
    TPointInfoFrm::SetPointServices(PointInfoServicesOf({}, &calls));
    SetCurrentLanguageName(QStringLiteral("English"));
    form.UpdatePointInformation(QString(), QString(), 5787000, 7500000, 0);
    EXPECT_TRUE(form.Memo1->PlainLines().filter(QStringLiteral("Sekcja")).isEmpty());
    form.show();
    // Waiting before the counter is read means that a lookup started by showing the window would
    // already have been counted.
    form.WaitForLookup();
    EXPECT_FALSE(form.CheckBoxGeoportal->isVisible());
    EXPECT_EQ(calls, 0);
    uitest::SaveArtifact(&form, QStringLiteral("PointInfoEnglish"));
    form.hide();
}

// With the shipped English language file the point's lines speak English.
TEST_F(PointInfoTest, PointLinesInTheShippedEnglish)
{
    // A copy: a language file may be written to (keys it lacks).
    const QString english = Folder.filePath(QStringLiteral("English.lng"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CARTHIS_TEST_DATA "/../../data/lang/English.lng"), english));
    GlobalLanguage()->SetLanguageFile(english);
    SetCurrentLanguageName(QStringLiteral("English"));
    TPointInfoFrm form;
    form.UpdatePointInformation(QStringLiteral("12"), QStringLiteral("OS"), 9e8, 9e8, 0);
    const QStringList unknown = form.Memo1->PlainLines();
    form.UpdatePointInformation(QString(), QString(), 5787000, 7500000, 1);
    const QStringList known = form.Memo1->PlainLines();
    // The language file is released before the checks, since a fatal check leaves the test at once
    // and would skip this line.
    GlobalLanguage()->SetLanguageFile(QString());
    // Guards the calls below: last() must not be used on an empty list.
    ASSERT_GE(unknown.size(), 3);
    EXPECT_EQ(unknown.mid(0, 2), QStringList({"No.: 12", "Code: OS"}));
    EXPECT_EQ(unknown.last(), QStringLiteral("System: Not recognized"));
    EXPECT_TRUE(known.contains(QStringLiteral("System: 2000/7"))) << qPrintable(known.join(QLatin1Char('\n')));
}

TEST_F(PointInfoTest, GeoportalLinesOfTheParcelAndHeight)
{
    TPointInfoFrm form;
    TPointInfoParcel parcel;
    parcel.Idd = QStringLiteral("141201_1.0001.AR_1.123/4");
    parcel.Obreb = QStringLiteral("Cegłów");
    parcel.Kw = QStringLiteral("SI1M/00012345/6");
    parcel.Powha = QStringLiteral("0,5312");
    // The line break splits this into two lines of the memo, and the anchor shows only its text,
    // with the address kept as a link.
    parcel.Info = QStringLiteral("Grupa rejestrowa: 1.1\r\nInformacje dodatkowe o działce: <a href=\"https://ewid.invalid/d?id=1\" "
                                 "target=\"_blank\">Zobacz</a>");
    parcel.Height = 123.456;
    TPointInfoFrm::SetPointServices(PointInfoServicesOf(parcel));
    QStringList lines = Lookup(form);
    // The precinct number, sheet and parcel number are taken from the identifier, while the
    // precinct name comes from its own field. The area's comma becomes a point, and fields left
    // empty, such as the voivodeship, get no line.
    EXPECT_EQ(lines, QStringList({"", "Identyfikator działki: 141201_1.0001.AR_1.123/4", "numer obrębu: 1", "nazwa obrębu: Cegłów",
                                  "AM: 1", "numer działki: 123/4", "pole pow. w ewidencji gruntów [ha]: 0.5312",
                                  "KW: SI1M/00012345/6", "Grupa rejestrowa: 1.1", "Informacje dodatkowe o działce: Zobacz ", "",
                                  "", "Rzędna z NMT (PL-EVRF2007-NH): 123.46"}));
    EXPECT_EQ(form.Memo1->LinkAddresses(), QStringList({"https://ewid.invalid/d?id=1"}));
    uitest::SaveArtifact(&form, QStringLiteral("PointInfoParcel"));

    struct Case
    {
        const char *Name;
        int Result;
        QString Idd, Powha;
        double Height;
        QStringList Lines;
    };
    // The height does not depend on the parcel: after an unreadable answer the 7.00 is still
    // written. An empty area or precinct name drops just its own line.
    const Case cases[] = {
        {"no connection", 0, {}, {}, TGeoportalUtils::MissingHeight, {"", "Nie mogę połączyć się z Geoportalem."}},
        {"unreadable answer", -1, {}, {}, 7.0, {"", "Wystąpił błąd podczas pobierania danych.", "", "Rzędna z NMT (PL-EVRF2007-NH): 7.00"}},
        {"no parcel", 1, {}, {}, TGeoportalUtils::MissingHeight, {"", "Geoportal nie przekazał informacji ewidencyjnych o tym punkcie."}},
        {"no area", 1, "141201_1.0023.45", "", TGeoportalUtils::MissingHeight,
         {"", "Identyfikator działki: 141201_1.0023.45", "numer obrębu: 23", "numer działki: 45"}},
    };
    for (const Case &c : cases) {
        TPointInfoParcel p;
        p.Result = c.Result;
        p.Idd = c.Idd;
        p.Powha = c.Powha;
        p.Height = c.Height;
        TPointInfoFrm::SetPointServices(PointInfoServicesOf(p));
        EXPECT_EQ(Lookup(form), c.Lines) << c.Name;
    }
}

TEST_F(PointInfoTest, ASupersededLookupWritesNothing)
{
    TPointInfoFrm form;
    TPointInfoParcel previous;
    previous.Idd = QStringLiteral("141201_1.0001.77");
    TPointInfoFrm::SetPointServices(PointInfoServicesOf(previous));
    form.x92 = 487000;
    form.y92 = 637000;
    form.StartLookup();
    form.WaitForLookup(); // its lines wait in the queue
    // The new point makes the finished lookup outdated while its lines are still queued, so
    // processing the events must not write parcel 77 under the wrong point.
    form.UpdatePointInformation(QString(), QString(), 9e8, 9e8, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.Memo1->PlainLines().filter(QStringLiteral("77")).isEmpty()) << qPrintable(form.Memo1->PlainLines().join('\n'));
    EXPECT_TRUE(form.Memo1->PlainLines().filter(QStringLiteral("Moment")).isEmpty());

    // A new lookup supersedes the one before it; a closed window takes nothing.
    form.StartLookup();
    // No events are processed here, so the lines of this lookup are still waiting when the next
    // one starts.
    form.WaitForLookup();
    TPointInfoParcel next;
    next.Idd = QStringLiteral("141201_1.0001.88");
    TPointInfoFrm::SetPointServices(PointInfoServicesOf(next));
    form.x92 = 1;
    form.y92 = 1;
    form.StartLookup();
    form.WaitForLookup();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.Memo1->PlainLines().filter(QStringLiteral("77")).isEmpty());
    // Two lines hold the 88, the identifier and the parcel number. More would mean that one answer
    // was written twice, fewer that part of it was lost.
    EXPECT_EQ(form.Memo1->PlainLines().filter(QStringLiteral("88")).size(), 2);

    form.show();
    form.StartLookup();
    form.WaitForLookup();
    form.hide();
    // Counted after hiding but before the queue is processed, so a difference can come only from
    // lines delivered to the closed window.
    const int before = int(form.Memo1->PlainLines().size());
    QCoreApplication::processEvents();
    EXPECT_EQ(form.Memo1->PlainLines().size(), before);
}

TEST_F(PointInfoTest, LinksOpenOnlyAsWebAddresses)
{
    struct Case
    {
        const char *Url;
        bool Opens;
    };
    // An address needs the http or https scheme and a host as well. The last one has the right
    // scheme, but its third slash leaves the host empty.
    const Case cases[] = {
        {"https://ewid.invalid/d?id=1", true}, {"http://ewid.invalid/", true}, {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},         {"ftp://ewid.invalid/x", false}, {"https:///nohost", false},
    };
    for (const Case &c : cases) {
        Opened.clear();
        EXPECT_EQ(TPointInfoRichEdit::OpenLink(QUrl(QString::fromLatin1(c.Url))), c.Opens) << c.Url;
        // A refused address must not reach the opener at all; the returned value alone would not
        // show that.
        EXPECT_EQ(Opened.size(), c.Opens ? 1 : 0) << c.Url;
    }
    // Addresses written in a line become links too.
    TPointInfoRichEdit memo;
    memo.AddLine(QStringLiteral("zobacz https://ewid.invalid/x oraz <b>tekst</b>"));
    EXPECT_TRUE(memo.toHtml().contains(QStringLiteral("href=\"https://ewid.invalid/x\"")));
    // Markup in plain text has to be escaped and shown as written, so the HTML holds no real bold
    // tag.
    EXPECT_FALSE(memo.toHtml().contains(QStringLiteral("<b>")));
}

TEST_F(PointInfoTest, ShowPointInformationAsksTheServicesOfTheLocalServer)
{
    LocalWebServer &server = LocalWebServer::Instance();
    ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
    SetUrlMonikerRoadsForTests({});
    server.UseForDownloads();
    const QString site = server.Dir() + QStringLiteral("/site/pointinfo");
    ASSERT_TRUE(QDir().mkpath(site + QStringLiteral("/cgi-bin")));
    // The file name equals the path that is asked for, so the server returns this XML as the
    // parcel answer.
    testsupport::WriteFileBytes(site + QStringLiteral("/cgi-bin/KrajowaIntegracjaEwidencjiGruntow"),
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FeatureInfoResponse><Layer Name=\"dzialki\">"
                                "<Feature><Attribute Name=\"Identyfikator działki\">146501_8.0101.12/3</Attribute>"
                                "<Attribute Name=\"KW\">WA4M/00012345/6</Attribute></Feature></Layer></FeatureInfoResponse>\n");
    // The decimal comma is part of the test: the window has to show 95.50.
    testsupport::WriteFileBytes(site + QStringLiteral("/nmt"), "95,5");
    const QUrl base(server.HttpUrl(QStringLiteral("/site/pointinfo")));
    // Host, port and path without a scheme, the form that SetGeoportalHosts is given here; the
    // same place serves all three entries.
    const QString host = base.host() + QLatin1Char(':') + QString::number(base.port()) + base.path();
    SetGeoportalHosts({host, host, host});

    QStringList shown;
    // Registered before the window is shown, because ShowPointInformation does not return until
    // the handler accepts the window. The lines are copied out first.
    uitest::OnNextModal([&](QWidget *aWindow) {
        auto *form = dynamic_cast<TPointInfoFrm *>(aWindow);
        ASSERT_TRUE(form);
        form->WaitForLookup();
        // The height line is the last to be written, so once it is there the parcel lines are too.
        // The wait also runs the events that deliver them.
        EXPECT_TRUE(QTest::qWaitFor([form] { return !form->Memo1->PlainLines().filter(QStringLiteral("NMT")).isEmpty(); }, 10000));
        shown = form->Memo1->PlainLines();
        form->accept();
    });
    ShowPointInformation(QStringLiteral("P1"), QStringLiteral("K"), 5787000, 7500000, 0);
    EXPECT_TRUE(shown.contains(QStringLiteral("Identyfikator działki: 146501_8.0101.12/3"))) << qPrintable(shown.join('\n'));
    EXPECT_TRUE(shown.contains(QStringLiteral("KW: WA4M/00012345/6")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Rzędna z NMT (PL-EVRF2007-NH): 95.50")));
    // The one window stays for the next point.
    EXPECT_TRUE(TPointInfoFrm::Instance());
    SetGeoportalHosts(DefaultGeoportalHosts());
    SetDownloadOptions({});
    // The window is kept between calls, so it is deleted here; otherwise a later test would find
    // it with this point's text.
    delete TPointInfoFrm::Instance();
}
