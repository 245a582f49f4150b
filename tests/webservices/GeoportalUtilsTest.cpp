/*
 * Checks the geoportal client from address strings to downloaded files, mostly against a local web
 * server that stands in for the public services. A fixture gives each of its tests a folder on
 * that server and points all three hosts at it. A test then stores canned replies there, calls
 * TGeoportalUtils, and compares the return value, the files written and the server's request log.
 * The host setting outlives a single test, so whoever changes it puts the defaults back. The
 * boundary-layer tests build on the same fixture and add a target file whose earlier content shows
 * whether a failed download touched it.
 */
#include "GeoportalUtils.h"

#include "AppIniFile.h"
#include "LocalWebServer.h"
#include "RvxInetTools.h"
#include "RvxUtils.h"
#include "TestSupport.h"
#include "XmlSaxReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using testsupport::LocalWebServer;

namespace {

// These paths have no leading slash because Put joins them to the test's folder and SentPaths
// reports requests in the same relative form.
const char *const kGeoWmsPath = "cgi-bin/KrajowaIntegracjaEwidencjiGruntow";
const char *const kGeoOsnowaPath = "wss/service/pub/guest/G2_OSNOWA_WFS/MapServer/WFSServer";
const char *const kGeoFotoPath = "wss/service/PZGIK/ZDJ/WFS/Fotopunkty";
const char *const kGeoBoundaryPath = "wss/service/PZGIK/PRG/WFS/AdministrativeBoundaries";

// Decodes UTF-8 in spite of its name, so Polish letters in the expected texts compare correctly as
// long as the source itself is compiled as UTF-8.
QString GeoLatin(const char *aText)
{
    return QString::fromUtf8(aText);
}

// A land-register answer as the integration WMS gives it: one layer, one feature, its labelled values.
QByteArray GeoWmsReply(const std::vector<std::pair<const char *, const char *>> &aValues)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FeatureInfoResponse>\n"
                     "  <Layer Name=\"dzialki\">\n    <Feature>\n";
    // Values go in unescaped. A case below depends on that to place a bare <BR> inside an
    // attribute, which makes the reply malformed XML on purpose.
    for (const auto &[label, value] : aValues)
        xml += QByteArray("      <Attribute Name=\"") + label + "\">" + value + "</Attribute>\n";
    xml += "    </Feature>\n  </Layer>\n</FeatureInfoResponse>\n";
    return xml;
}

// Builds a one-feature WFS answer with the link as the text of aTag. The link is not escaped here,
// so a caller who needs an ampersand must pass it as &amp;. Lines end in CRLF, and of the prefixes
// used only wfs is declared, so the code under test has to cope with undeclared gml and aTag
// prefixes.
QByteArray GeoWfsLinkReply(const char *aTag, const QString &aLink)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                      "<wfs:FeatureCollection xmlns:wfs=\"http://www.opengis.net/wfs\">\r\n"
                      "<gml:featureMember>\r\n<Punkt>\r\n<NUMER>3415.0123</NUMER>\r\n<")
        + aTag + ">" + aLink.toUtf8() + "</" + aTag + ">\r\n</Punkt>\r\n</gml:featureMember>\r\n"
        + "</wfs:FeatureCollection>\r\n";
}

const QByteArray kGeoPdf = QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n");
// The explicit length of 16 is needed because the literal holds zero bytes: built from the bare
// pointer, the array would stop after the first 8 bytes.
const QByteArray kGeoPng = QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// Gives each test its own folder on the shared server, named after the test, and sends the three
// service hosts there. Replies and logged requests of different tests are kept apart by that
// folder name.
class GeoportalUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, so the
        // hosts are restored in that case too.
        ASSERT_TRUE(Server.Error().isEmpty()) << qPrintable(Server.Error());
        SetUrlMonikerRoadsForTests({});
        Server.UseForDownloads();
        // Case has to be set before SiteDir and HttpHost are used below, since both build their
        // result from it. Parameterised test names contain slashes, which would turn one folder
        // into nested ones, hence the replacement.
        Case = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Case.replace(QLatin1Char('/'), QLatin1Char('_'));
        ASSERT_TRUE(QDir().mkpath(SiteDir()));
        UseHosts(HttpHost());
    }

    void TearDown() override
    {
        // Hosts and download options are set through free functions and not held by the fixture,
        // so without this reset they would carry over into the next test.
        SetGeoportalHosts(DefaultGeoportalHosts());
        SetDownloadOptions({});
    }

    QString SiteDir() const { return Server.Dir() + QStringLiteral("/site/") + Case; }
    // The server's files of this test stand for the services' hosts: "127.0.0.1:<port>/site/<test>".
    QString HttpHost() const { return HostOf(Server.HttpUrl(QStringLiteral("/site/") + Case)); }
    QString HttpsHost() const { return HostOf(Server.HttpsUrl(QStringLiteral("/site/") + Case)); }
    static QString HostOf(const QString &aUrl)
    {
        const QUrl url(aUrl);
        return url.host() + QLatin1Char(':') + QString::number(url.port()) + url.path();
    }
    // One value serves for all three hosts, so in these tests the services are told apart by their
    // paths alone.
    static void UseHosts(const QString &aHost) { SetGeoportalHosts({aHost, aHost, aHost}); }

    // Stores a reply under the test's folder, creating the folders on the way. The name may
    // include a question mark and a query, which PutPage uses to give each page its own reply.
    // ASSERT_TRUE leaves just this function on failure, so the calling test would carry on.
    void Put(const QString &aRelative, const QByteArray &aBytes) const
    {
        const QString path = SiteDir() + QLatin1Char('/') + aRelative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        testsupport::WriteFileBytes(path, aBytes);
    }

    // The path and query of the requests sent for this test's files.
    QStringList SentPaths() const
    {
        QStringList paths;
        // The request log belongs to the shared server and can hold other tests' requests. The
        // closing slash in the prefix keeps a test whose name merely begins with this one's from
        // matching. The prefix is cut off, so "/site/X/nmt/?a=1" is reported as "nmt/?a=1".
        const QString prefix = QStringLiteral("/site/") + Case + QLatin1Char('/');
        for (const QJsonObject &request : Server.Requests()) {
            const QString path = request.value(QStringLiteral("path")).toString();
            if (path.startsWith(prefix) && !paths.contains(path))
                paths << path.mid(prefix.size());
        }
        return paths;
    }

    // The server is a single instance shared by the tests, so its files and log last longer than
    // one fixture object.
    LocalWebServer &Server = LocalWebServer::Instance();
    QString Case;
};

// ---- addresses ---------------------------------------------------------------------------------

TEST(GeoportalUtilsUrls, WfsLayerAddressesAreExactWithBoxesRoundedHalfToEven)
{
    // This test builds strings and contacts no server. It sets the default hosts itself because it
    // does not run under the fixture.
    SetGeoportalHosts(DefaultGeoportalHosts());
    const QString box = QStringLiteral("500000,600000,500100,600100,urn:ogc:def:crs:EPSG::2180");
    // QString::arg replaces each occurrence of %1, so a single call fills both TYPENAMES and
    // TYPENAME. The box is appended afterwards and takes no part in the replacement.
    const QString boundaries = QStringLiteral(
        "https://mapy.geoportal.gov.pl/wss/service/PZGIK/PRG/WFS/AdministrativeBoundaries?SERVICE=WFS"
        "&REQUEST=GetFeature&VERSION=2.0.0&TYPENAMES=%1&TYPENAME=%1&STARTINDEX=0&COUNT=1000"
        "&SRSNAME=urn:ogc:def:crs:EPSG::2180&BBOX=");
    struct Case
    {
        TGeoportalWfsType Type;
        QString Url;
    };
    const Case cases[] = {
        {TGeoportalWfsType::A06_Granice_obrebow_ewidencyjnych,
         boundaries.arg(QStringLiteral("A06_Granice_obrebow_ewidencyjnych")) + box},
        {TGeoportalWfsType::A05_Granice_jednostek_ewidencyjnych,
         boundaries.arg(QStringLiteral("A05_Granice_jednostek_ewidencyjnych")) + box},
        {TGeoportalWfsType::A04_Granice_miast, boundaries.arg(QStringLiteral("A04_Granice_miast")) + box},
        {TGeoportalWfsType::A03_Granice_gmin, boundaries.arg(QStringLiteral("A03_Granice_gmin")) + box},
        {TGeoportalWfsType::A02_Granice_powiatow, boundaries.arg(QStringLiteral("A02_Granice_powiatow")) + box},
        {TGeoportalWfsType::A01_Granice_wojewodztw, boundaries.arg(QStringLiteral("A01_Granice_wojewodztw")) + box},
        {TGeoportalWfsType::gwtOsnowaFotogrametryczna,
         QStringLiteral("https://mapy.geoportal.gov.pl/wss/service/PZGIK/ZDJ/WFS/Fotopunkty?SERVICE=WFS"
                        "&REQUEST=GetFeature&VERSION=2.0.0&TYPENAMES=ms:Fotopunkty&TYPENAME=ms:Fotopunkty"
                        "&SRSNAME=urn:ogc:def:crs:EPSG::2180&BBOX=")
             + box},
        {TGeoportalWfsType::gwtOsnowaPodstawowa,
         QStringLiteral("http://mapy.geoportal.gov.pl/wss/service/PZGIK/PodstawowaOsnowaGeodezyjnaPozioma?SERVICE=WFS"
                        "&REQUEST=GetFeature&VERSION=1.1.0&SRSNAME=urn:ogc:def:crs:EPSG::2180&BBOX=")
             + box},
        {TGeoportalWfsType::gwtNazwyGeograficzne,
         QStringLiteral("https://mapy.geoportal.gov.pl/wss/service/PZGiK/PRNG/WFS/GeographicalNames?service=WFS"
                        "&request=GetFeature&version=2.0.0&srsName=urn:ogc:def:crs:EPSG::2180"
                        "&typeName=ms:M1_UrzedoweNazwyMiejscowosci&BBOX=")
             + box},
    };
    // The corners are exact halves above even numbers, so they must round down: 500000.5 gives
    // 500000 and 600100.5 gives 600100. Ordinary half-up rounding would give 500001 and 600101 and
    // fail for each layer.
    for (const Case &c : cases)
        EXPECT_EQ(TGeoportalUtils::GetGeoportalWfsGetFeatureQuery(500000.5, 600000.5, 500100.5, 600100.5, c.Type),
                  c.Url)
            << qPrintable(TGeoportalUtils::WfsTypeName(c.Type));

    // Halves go to the even neighbour either way; other fractions to the nearest.
    const QString url = TGeoportalUtils::GetGeoportalWfsGetFeatureQuery(
        500001.5, 600002.5000001, -3.5, 12.49, TGeoportalWfsType::gwtOsnowaPodstawowa);
    // Here 500001.5 goes up to the even 500002 and -3.5 goes to -4. 600002.5000001 lies just above
    // the half and so becomes 600003, where an exact 600002.5 would give 600002.
    EXPECT_TRUE(url.endsWith(QStringLiteral("BBOX=500002,600003,-4,12,urn:ogc:def:crs:EPSG::2180"))) << qPrintable(url);
}

TEST(GeoportalUtilsUrls, HostsComeFromTheSettingsAndMalformedOnesFallBack)
{
    struct Case
    {
        const char *Host;
        bool Valid;
    };
    // A host may be a name or address with an optional port and plain path segments; the fixture
    // needs that last part to point at its folder. A scheme, user, query, fragment, space, leading
    // hyphen, trailing slash or climbing path makes it invalid.
    const Case cases[] = {
        {"mapy.geoportal.gov.pl", true},   {"127.0.0.1:8080", true},       {"localhost:81/site/a_b", true},
        {"", false},                       {"evil.pl/../x", false},       {"user@host.pl", false},
        {"host.pl?x=1", false},            {"host.pl#frag", false},       {"http://host.pl", false},
        {"host .pl", false},               {"host.pl/", false},           {"-host.pl", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsValidGeoportalHost(QString::fromLatin1(c.Host)), c.Valid) << c.Host;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CloseAppIniFile();
    testsupport::WriteFileBytes(dir.filePath(QStringLiteral("Carthis.ini")),
                                "[Geoportal]\nIntegracjaEwidencji=wms.example.pl:8081\nNMT=\nGeoportal=x.pl/../etc\n");
    // The path is given without its extension, while the file written above is Carthis.ini.
    InitAppIniFile(dir.filePath(QStringLiteral("Carthis")));
    // Each of the three keys is judged by itself: the valid IntegracjaEwidencji is taken over,
    // while the empty NMT and the climbing Geoportal value each fall back to their own default
    // without spoiling the good one.
    const TGeoportalHosts hosts = ReadGeoportalHostsSetting();
    DoneAppIniFile();
    EXPECT_EQ(hosts.IntegrationWms, QStringLiteral("wms.example.pl:8081"));
    EXPECT_EQ(hosts.HeightService, DefaultGeoportalHosts().HeightService);
    EXPECT_EQ(hosts.Geoportal, DefaultGeoportalHosts().Geoportal);

    // Confirms that addresses are built from the fallback host as well, not just that the setting
    // reads back correctly.
    SetGeoportalHosts(hosts);
    EXPECT_TRUE(TGeoportalUtils::GetGeoportalWfsGetFeatureQuery(0, 0, 1, 1, TGeoportalWfsType::gwtOsnowaPodstawowa)
                    .startsWith(QStringLiteral("http://mapy.geoportal.gov.pl/wss/")));
    // A plain TEST has no TearDown, so the defaults are restored by hand.
    SetGeoportalHosts(DefaultGeoportalHosts());
}

// ---- parcel information ------------------------------------------------------------------------

struct GeoParcelOut
{
    // The outputs start with recognisable old values, so a test can tell a field that was written
    // from one that was cleared or left alone. Only info starts empty.
    QString idd = QStringLiteral("old idd"), woj = QStringLiteral("old woj"), powiat = QStringLiteral("old powiat"),
            gmina = QStringLiteral("old gmina"), obreb = QStringLiteral("old obreb"),
            numer = QStringLiteral("old numer"), kw = QStringLiteral("old kw"), powha = QStringLiteral("old powha"),
            info;
    // Passes the fields by reference and returns the service's code: 1 for an answer that was
    // read, 0 for a failed download, -1 for a reply that could not be used.
    int Ask(double x, double y)
    {
        return TGeoportalUtils::PobierzDzialkaInfo(x, y, idd, woj, powiat, gmina, obreb, numer, kw, powha, info);
    }
};

TEST_F(GeoportalUtilsTest, ParcelRequestIsTheExactWmsQuery)
{
    // The file is stored without a query, and the tests rely on the server answering a request
    // with any query from it unless a file for that exact query exists.
    Put(QString::fromLatin1(kGeoWmsPath), GeoWmsReply({{"Identyfikator działki", "146501_8.0101.12/3"}}));
    GeoParcelOut out;
    EXPECT_EQ(out.Ask(500000.123, 600000.456), 1);
    // The box puts y before x and is 0.01 wide each way around the asked point: y 600000.456 lies
    // in 600000.45 to 600000.46, x 500000.123 in 500000.12 to 500000.13. The map is a single
    // pixel, so x=0 and y=0 ask for exactly that spot.
    EXPECT_EQ(SentPaths(),
              QStringList{QStringLiteral(
                  "cgi-bin/KrajowaIntegracjaEwidencjiGruntow?service=WMS&request=GetFeatureInfo&version=1.1.1"
                  "&SRS=EPSG:2180&layers=powiaty,powiaty_obreby,ekw,zsin,obreby,dzialki,geoportal,numery_dzialek,"
                  "budynki&bbox=600000.45,500000.12,600000.46,500000.13&width=1&height=1"
                  "&query_layers=powiaty,powiaty_obreby,ekw,zsin,obreby,dzialki,geoportal,numery_dzialek,budynki"
                  "&INFO_FORMAT=text/xml&x=0&y=0")});
    EXPECT_EQ(out.idd, QStringLiteral("146501_8.0101.12/3"));
}

TEST_F(GeoportalUtilsTest, ParcelRepliesAreReadLabelByLabel)
{
    // Holds each label that has an output of its own, plus one that is unknown. The unknown one
    // must neither fail the call nor turn up in info, which is checked to be empty at the end. The
    // area stays text, so "0.0512" is compared as written.
    const auto full = GeoWmsReply({{"Identyfikator działki", "146501_8.0101.12/3"},
                                   {"Województwo", "mazowieckie"},
                                   {"Powiat", "Warszawa"},
                                   {"Gmina", "Mokotów"},
                                   {"Obręb", "1-01-01"},
                                   {"Numer działki", "12/3"},
                                   {"KW", "WA4M/00012345/6"},
                                   {"Pole pow. w ewidencji gruntów (ha)", "0.0512"},
                                   {"Nieznana etykieta", "pominięta"}});
    Put(QString::fromLatin1(kGeoWmsPath), full);
    GeoParcelOut out;
    ASSERT_EQ(out.Ask(500000, 600000), 1);
    EXPECT_EQ(out.idd, QStringLiteral("146501_8.0101.12/3"));
    EXPECT_EQ(out.woj, QStringLiteral("mazowieckie"));
    EXPECT_EQ(out.powiat, QStringLiteral("Warszawa"));
    EXPECT_EQ(out.gmina, GeoLatin("Mokotów"));
    EXPECT_EQ(out.obreb, QStringLiteral("1-01-01"));
    EXPECT_EQ(out.numer, QStringLiteral("12/3"));
    EXPECT_EQ(out.kw, QStringLiteral("WA4M/00012345/6"));
    EXPECT_EQ(out.powha, QStringLiteral("0.0512"));
    EXPECT_EQ(out.info, QString());

    struct Case
    {
        const char *Name;
        QByteArray Reply;
        QString Kw;
        QString Info;
    };
    const QString oldKw = QStringLiteral("old kw");
    // The text "brak informacji" counts as no value and leaves kw alone. Info has a fixed order of
    // group, date, additional information, whatever the order in the reply; the first two lines
    // end in CRLF and the last does not, so a date by itself keeps its line end. An inner <BR>
    // becomes one space and a trailing one disappears: "linia 1<BR>linia 2<BR>" gives "linia 1
    // linia 2".
    const Case cases[] = {
        {"no land-register book", GeoWmsReply({{"KW", "brak informacji"}}), oldKw, QString()},
        {"a later label wins", GeoWmsReply({{"KW", "A/1"}, {"KW", "B/2"}}), QStringLiteral("B/2"), QString()},
        {"group, date and information",
         GeoWmsReply({{"Informacje dodatkowe o działce", "służebność"},
                      {"Data publikacji danych", "2024-03-01"},
                      {"Grupa rejestrowa", "1.1"}}),
         oldKw,
         GeoLatin("Grupa rejestrowa: 1.1\r\nData publikacji danych: 2024-03-01\r\n"
                  "Informacje dodatkowe o działce: służebność")},
        {"only the date", GeoWmsReply({{"Data publikacji danych", "2024-03-01"}}), oldKw,
         QStringLiteral("Data publikacji danych: 2024-03-01\r\n")},
        {"HTML line breaks in values",
         GeoWmsReply({{"Informacje dodatkowe o działce", "linia 1<BR>linia 2<BR>"}, {"KW", "C/3"}}),
         QStringLiteral("C/3"), GeoLatin("Informacje dodatkowe o działce: linia 1 linia 2")},
    };
    for (const Case &c : cases) {
        Put(QString::fromLatin1(kGeoWmsPath), c.Reply);
        // A new object for each case brings the old values back; otherwise a field set by the
        // previous case could pass for one left alone.
        GeoParcelOut o;
        EXPECT_EQ(o.Ask(500000, 600000), 1) << c.Name;
        EXPECT_EQ(o.kw, c.Kw) << c.Name;
        EXPECT_EQ(o.info, c.Info) << c.Name;
        EXPECT_EQ(o.idd, QString()) << c.Name;           // cleared first
        EXPECT_EQ(o.woj, QStringLiteral("old woj")) << c.Name; // absent labels leave theirs alone
    }
}

TEST_F(GeoportalUtilsTest, RepairedRepliesKeepTheirPolishLettersInEitherEncoding)
{
    // The unclosed <BR> makes the reply invalid XML, so it must be repaired before parsing. The
    // repair has to respect the declared encoding, or the letters around the break would be
    // damaged. The same text is therefore sent as UTF-8 and as windows-1250, each with a matching
    // declaration.
    const QString xml = GeoLatin("<?xml version=\"1.0\" encoding=\"%1\"?><R><L><F>"
                                 "<A Name=\"Obręb\">Śródmieście<BR>Północ</A>"
                                 "<A Name=\"Województwo\">łódzkie</A></F></L></R>");
    QStringEncoder cp1250("windows-1250");
    // Which encodings can be opened by name depends on how Qt was built, so an unsupported one
    // stops the test here instead of producing wrong bytes.
    ASSERT_TRUE(cp1250.isValid());
    const QByteArray replies[] = {xml.arg(QStringLiteral("UTF-8")).toUtf8(),
                                  cp1250.encode(xml.arg(QStringLiteral("windows-1250")))};
    for (const QByteArray &reply : replies) {
        Put(QString::fromLatin1(kGeoWmsPath), reply);
        GeoParcelOut out;
        EXPECT_EQ(out.Ask(1, 2), 1);
        EXPECT_EQ(out.obreb, GeoLatin("Śródmieście Północ"));
        EXPECT_EQ(out.woj, GeoLatin("łódzkie"));
    }
}

TEST_F(GeoportalUtilsTest, UnreadableOrMissingParcelRepliesGiveTheirCodes)
{
    struct Case
    {
        const char *Name;
        QByteArray Reply; // empty: no file, the download fails
        int Result;
        QString Woj;
    };
    const QString old = QStringLiteral("old woj");
    // In the broken reply the label and value come before the fault, yet woj keeps its old text,
    // so nothing may be stored until the whole reply has parsed. With a value that lacks its label
    // the XML is sound, and reading stops at that value: "pomorskie" is already stored, but the
    // Gmina after it is not.
    const Case cases[] = {
        {"download fails", QByteArray(), 0, old},
        {"not XML", "Service temporarily unavailable", -1, old},
        {"broken beyond <BR>", "<R><L><F><A Name=\"Województwo\">x</F></L>", -1, old},
        {"no answer node", "<R><L/></R>", -1, old},
        {"a value without its label",
         "<R><L><F><A Name=\"Województwo\">pomorskie</A><A>?</A><A Name=\"Gmina\">g</A></F></L></R>", -1,
         QStringLiteral("pomorskie")},
        {"entities refused", "<!DOCTYPE R [<!ENTITY e \"x\">]><R><L><F><A Name=\"Województwo\">&e;</A></F></L></R>",
         -1, old},
    };
    for (const Case &c : cases) {
        // The previous case's reply would otherwise still be served, and the case of the failed
        // download would get an answer.
        QFile::remove(SiteDir() + QLatin1Char('/') + QString::fromLatin1(kGeoWmsPath));
        if (!c.Reply.isEmpty())
            Put(QString::fromLatin1(kGeoWmsPath), c.Reply);
        GeoParcelOut out;
        EXPECT_EQ(out.Ask(500000, 600000), c.Result) << c.Name;
        // The identifier is emptied even when the download fails, unlike the other outputs, so a
        // caller cannot mistake the previous parcel's identifier for a new result.
        EXPECT_EQ(out.idd, QString()) << c.Name;
        EXPECT_EQ(out.woj, c.Woj) << c.Name;
        EXPECT_EQ(out.gmina, QStringLiteral("old gmina")) << c.Name;
    }
}

// ---- heights -----------------------------------------------------------------------------------

TEST_F(GeoportalUtilsTest, HeightsAreNumbersOrTheMissingValue)
{
    struct Case
    {
        const char *Reply; // nullptr: no file, the download fails
        double Height;
    };
    const double missing = TGeoportalUtils::MissingHeight;
    // A decimal comma or point, an exponent, surrounding white space and a byte order mark are
    // accepted. Anything left over after the number, such as a second comma or a unit, gives
    // MissingHeight, and so do "nan" and "inf", which a number parser might accept. The literal
    // with the byte order mark is split so that the digits 12 are not read as part of the hex
    // escape.
    const Case cases[] = {
        {"123,45", 123.45},      {" 87.5\r\n", 87.5}, {"-3,0", -3.0},     {"1e2", 100.0},   {"\xEF\xBB\xBF" "12", 12.0},
        {"garbage", missing},    {"", missing},       {"12,5,3", missing}, {"12.5 m", missing}, {"nan", missing},
        {"inf", missing},        {nullptr, missing},
    };
    for (const Case &c : cases) {
        QFile::remove(SiteDir() + QStringLiteral("/nmt"));
        // An empty string still creates a file, which tests a download that succeeds with no
        // content; only a null pointer means that there is no file.
        if (c.Reply)
            Put(QStringLiteral("nmt"), QByteArray(c.Reply));
        EXPECT_DOUBLE_EQ(TGeoportalUtils::PobierzRzednaNMT(500000.123, 600000.456), c.Height)
            << (c.Reply ? c.Reply : "(no reply)");
    }
    // Coordinates are sent with two decimals and x first, so 500000.123 becomes 500000.12 and
    // 600000.456 becomes 600000.46. The slash before the query is part of the request, although
    // the reply is stored as plain "nmt".
    EXPECT_TRUE(SentPaths().contains(QStringLiteral("nmt/?request=GetHbyXY&x=500000.12&y=600000.46")))
        << qPrintable(SentPaths().join(QLatin1Char('\n')));
}

TEST_F(GeoportalUtilsTest, PointServicesAnswerFromWorkerThreads)
{
    Put(QStringLiteral("nmt"), "215,5");
    Put(QString::fromLatin1(kGeoWmsPath), GeoWmsReply({{"Identyfikator działki", "P.1"}}));
    constexpr int kThreads = 6;
    // Both vectors get their full size before the threads start, and each thread writes only its
    // own element, so no lock is needed and no element moves while it is being written.
    std::vector<double> heights(kThreads);
    std::vector<QString> ids(kThreads);
    std::vector<std::thread> threads;
    // Results are only collected in the threads and checked after the join. A failed parcel query
    // leaves its id empty, which the comparison below then reports.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([i, &heights, &ids] {
            heights[i] = TGeoportalUtils::PobierzRzednaNMT(500000 + i, 600000);
            GeoParcelOut out;
            if (out.Ask(500000 + i, 600000) == 1)
                ids[i] = out.idd;
        });
    // The joins must come before the checks: they make the threads' writes visible here, and
    // destroying a thread that is still joinable would end the program.
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_DOUBLE_EQ(heights[i], 215.5) << i;
        EXPECT_EQ(ids[i], QStringLiteral("P.1")) << i;
    }
}

// ---- control-point descriptions ----------------------------------------------------------------

TEST_F(GeoportalUtilsTest, DescriptionComesFromTheControlNetworkWfs)
{
    Put(QStringLiteral("opisy/3415_0123.pdf"), kGeoPdf);
    // The test runs in two steps: the WFS reply holds this link, and the client must then fetch
    // the document behind it.
    const QString link = Server.HttpUrl(QStringLiteral("/site/") + Case + QStringLiteral("/opisy/3415_0123.pdf"));
    Put(QString::fromLatin1(kGeoOsnowaPath), GeoWfsLinkReply("G2_OSNOWA_WFS:OPISTOPO_W", link));
    // A file of the same name from an earlier question is replaced.
    testsupport::WriteFileBytes(GetTempDir() + QStringLiteral("3415_0123.pdf"), "old");

    const QString path = TGeoportalUtils::PobierzOpisTopograficznyPunktuOsnowy(500000.123, 600000.456);
    // The file takes its name from the last part of the link and lands in the temporary folder.
    // GetTempDir's result is joined directly to the name, so it has to end with a slash.
    EXPECT_EQ(path, GetTempDir() + QStringLiteral("3415_0123.pdf"));
    EXPECT_EQ(testsupport::ReadFileBytes(path), kGeoPdf);
    // The WFS query is the first request, and the document follows. The box reaches 0.5 to each
    // side before rounding to two decimals: x 500000.123 gives 499999.623 and 500000.623, written
    // as 499999.62 and 500000.62. Here x comes first, unlike in the parcel query.
    EXPECT_EQ(SentPaths().first(),
              QStringLiteral("wss/service/pub/guest/G2_OSNOWA_WFS/MapServer/WFSServer?SERVICE=WFS&REQUEST=GetFeature"
                             "&VERSION=1.1.0&TYPENAME=G2_OSNOWA_WFS:Osnowa_pozioma_-_bazowa"
                             "&SRSNAME=urn:ogc:def:crs:EPSG::2180&BBOX=499999.62,599999.96,500000.62,600000.96,"
                             "urn:ogc:def:crs:EPSG::2180"));
    // The temporary folder is not the test's own, so the document is removed by hand.
    QFile::remove(path);
}

TEST_F(GeoportalUtilsTest, DescriptionFallsBackToThePhotoPointsWfs)
{
    // The geoportal host answers on https only: the control-network request over http fails.
    UseHosts(HttpsHost());
    Put(QStringLiteral("zdj/F_77.png"), kGeoPng);
    const QString link = Server.HttpsUrl(QStringLiteral("/site/") + Case + QStringLiteral("/zdj/F_77.png"));
    QByteArray reply = GeoWfsLinkReply("ms:Link_do_pobrania", link);
    reply.replace("\r\n", "\n"); // the photo-points service writes bare line feeds
    Put(QString::fromLatin1(kGeoFotoPath), reply);

    const QString path = TGeoportalUtils::PobierzOpisTopograficznyPunktuOsnowy(500000, 600000);
    EXPECT_EQ(path, GetTempDir() + QStringLiteral("F_77.png"));
    EXPECT_EQ(testsupport::ReadFileBytes(path), kGeoPng);
    // Two decimals are kept even for round numbers, so 500000 less 0.5 is sent as 499999.50. The
    // log is searched rather than read from the front because the control network is tried before
    // this service.
    EXPECT_TRUE(SentPaths().contains(
        QStringLiteral("wss/service/PZGIK/ZDJ/WFS/Fotopunkty?SERVICE=WFS&REQUEST=GetFeature&VERSION=2.0.0"
                       "&TYPENAMES=ms:Fotopunkty&TYPENAME=ms:Fotopunkty&SRSNAME=urn:ogc:def:crs:EPSG::2180"
                       "&BBOX=499999.50,599999.50,500000.50,600000.50,urn:ogc:def:crs:EPSG::2180")))
        << qPrintable(SentPaths().join(QLatin1Char('\n')));
    QFile::remove(path);
}

TEST_F(GeoportalUtilsTest, HostileDescriptionLinksAreRefused)
{
    // The name says PDF but the content is a web page, so the document has to be judged by its
    // bytes and not by its extension.
    Put(QStringLiteral("opisy/strona.pdf"), "<html><script>alert(1)</script></html>");
    Put(QStringLiteral("opisy/ok.pdf"), kGeoPdf);
    const QString base = Server.HttpUrl(QStringLiteral("/site/") + Case);
    const QString tempDir = GetTempDir();
    struct Case
    {
        const char *Name;
        QString Link;
        QString MustNotExist; // a file the link must not have made
    };
    // The first three links have an unusable scheme or no host. The others use the reachable
    // server, so their refusal must come from the content, the file name or the failed download.
    const Case cases[] = {
        {"a local file", QStringLiteral("file:///etc/hostname"), tempDir + QStringLiteral("hostname")},
        {"another scheme", QStringLiteral("ftp://127.0.0.1/opis.pdf"), tempDir + QStringLiteral("opis.pdf")},
        {"no host", QStringLiteral("http:///opis2.pdf"), tempDir + QStringLiteral("opis2.pdf")},
        {"a page that is no document", base + QStringLiteral("/opisy/strona.pdf"),
         tempDir + QStringLiteral("strona.pdf")},
        {"a name that climbs", base + QStringLiteral("/opisy/.."),
         QFileInfo(tempDir).absolutePath() + QStringLiteral("/opisy")},
        {"a missing document", base + QStringLiteral("/opisy/brak.pdf"), tempDir + QStringLiteral("brak.pdf")},
    };
    for (const Case &c : cases) {
        Put(QString::fromLatin1(kGeoOsnowaPath), GeoWfsLinkReply("G2_OSNOWA_WFS:OPISTOPO_W", c.Link));
        // A refusal shows as an empty path. No reply is stored for the photo-points service in
        // this test, so a fallback could not supply a document in place of the refused one.
        EXPECT_EQ(TGeoportalUtils::PobierzOpisTopograficznyPunktuOsnowy(500000, 600000), QString()) << c.Name;
        if (!c.MustNotExist.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.MustNotExist)) << c.Name;
        }
    }
    // A link in the temporary folder under the document's name is not written through.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
    testsupport::WriteFileBytes(victim, "keep");
    const QString planted = tempDir + QStringLiteral("planted.pdf");
    // QFile::link fails if the name is already taken, so a leftover from an earlier run is removed
    // first.
    QFile::remove(planted);
    ASSERT_TRUE(QFile::link(victim, planted));
    Put(QStringLiteral("opisy/planted.pdf"), kGeoPdf);
    Put(QString::fromLatin1(kGeoOsnowaPath),
        GeoWfsLinkReply("G2_OSNOWA_WFS:OPISTOPO_W", base + QStringLiteral("/opisy/planted.pdf")));
    EXPECT_EQ(TGeoportalUtils::PobierzOpisTopograficznyPunktuOsnowy(500000, 600000), QString());
    EXPECT_EQ(testsupport::ReadFileBytes(victim), QByteArray("keep"));
    // The link itself must survive too: the download is refused, not made by replacing the link.
    // An ordinary file of the same name, by contrast, is replaced, as the control-network test
    // shows.
    EXPECT_TRUE(QFileInfo(planted).isSymLink());
    QFile::remove(planted);

    // A link written with XML escapes is the address it stands for; a name full of separators
    // lands as a plain name in the temporary folder.
    const QString tricky = base + QStringLiteral("/opisy/ok.pdf?a=1&amp;b=..%2F..%2Fx");
    Put(QString::fromLatin1(kGeoOsnowaPath), GeoWfsLinkReply("G2_OSNOWA_WFS:OPISTOPO_W", tricky));
    const QString path = TGeoportalUtils::PobierzOpisTopograficznyPunktuOsnowy(500000, 600000);
    // The &amp; is decoded to a plain ampersand, but %2F stays encoded, so it never turns into a
    // folder separator. The name is what follows the last real slash, query included.
    EXPECT_EQ(path, tempDir + QStringLiteral("ok.pdf?a=1&b=..%2F..%2Fx"));
    EXPECT_EQ(QFileInfo(path).absolutePath() + QLatin1Char('/'), tempDir);
    EXPECT_TRUE(SentPaths().contains(QStringLiteral("opisy/ok.pdf?a=1&b=..%2F..%2Fx")))
        << qPrintable(SentPaths().join(QLatin1Char('\n')));
    QFile::remove(path);
}

// ---- WFS layers --------------------------------------------------------------------------------

// A WFS 2.0 answer holding aCount boundary features from aFirst on.
QByteArray GeoBoundaryPage(int aFirst, int aCount, const char *aMatched = "unknown")
{
    // The features carry consecutive numbers as codes, so 3 features from 2000 on hold 2000, 2001
    // and 2002. A gap, repeat or wrong order after joining pages is then easy to see. The default
    // "unknown" stands for a server that does not count its matches.
    QByteArray xml = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wfs:FeatureCollection "
                                "xmlns:wfs=\"http://www.opengis.net/wfs/2.0\" "
                                "xmlns:ms=\"http://mapserver.gis.umn.edu/mapserver\" numberMatched=\"")
        + aMatched + "\" numberReturned=\"" + QByteArray::number(aCount) + "\">\n";
    for (int i = aFirst; i < aFirst + aCount; ++i)
        xml += "<wfs:member><ms:A03_Granice_gmin><ms:JPT_KOD_JE>" + QByteArray::number(i)
            + "</ms:JPT_KOD_JE></ms:A03_Granice_gmin></wfs:member>\n";
    return xml + "</wfs:FeatureCollection>\n";
}

// The codes of the features of a boundary answer, in order.
std::vector<int> GeoBoundaryCodes(const QString &aFile)
{
    std::vector<int> codes;
    TXmlSaxReader reader(aFile);
    // The flag is set anew at each element start and compares the local name, so the ms prefix
    // does not matter. It stays set past the end tag, so the count depends on the reader not
    // reporting the line breaks between members as text.
    bool inCode = false;
    while (reader.ReadXml()) {
        if (reader.NodeType() == xntElement)
            inCode = reader.GetLocalName() == QLatin1String("JPT_KOD_JE");
        else if (reader.NodeType() == xntText && inCode)
            codes.push_back(reader.GetValue().toInt());
    }
    // The read loop ends both at the end of the file and on an error, so the error line shows
    // whether the joined file was well-formed. EXPECT is used since ASSERT cannot appear in a
    // function that returns a value.
    EXPECT_EQ(reader.errorLineNumber(), 0u) << qPrintable(reader.ErrorText());
    return codes;
}

// Adds a target file with known content in a folder of its own, and helpers that store and request
// one fixed boundary layer page by page.
class GeoportalWfsDownloadTest : public GeoportalUtilsTest
{
protected:
    void SetUp() override
    {
        // The base must run first: it sets Case, from which HttpsHost is built, and it selects the
        // http host, which the next line replaces because the boundary service is asked over
        // https.
        GeoportalUtilsTest::SetUp();
        UseHosts(HttpsHost());
        ASSERT_TRUE(Work.isValid());
        Target = Work.filePath(QStringLiteral("gminy.gml"));
        testsupport::WriteFileBytes(Target, "before");
    }

    // The query of the page that starts at aStart.
    static QString PageQuery(qint64 aStart)
    {
        // The query comes from the code under test, and only the start index is changed, so
        // PageQuery(1000) holds STARTINDEX=1000 with the rest equal. Box and layer must match
        // those in Download, or the stored pages would not be the ones requested.
        const QString url = TGeoportalUtils::GetGeoportalWfsGetFeatureQuery(500000, 600000, 510000, 610000,
                                                                            TGeoportalWfsType::A03_Granice_gmin);
        return url.mid(url.indexOf(QLatin1Char('?')) + 1)
            .replace(QStringLiteral("STARTINDEX=0"), QStringLiteral("STARTINDEX=%1").arg(aStart));
    }
    void PutPage(qint64 aStart, const QByteArray &aBytes)
    {
        Put(QString::fromLatin1(kGeoBoundaryPath) + QLatin1Char('?') + PageQuery(aStart), aBytes);
    }
    bool Download()
    {
        return TGeoportalUtils::PobierzWFS(Target, 500000, 600000, 510000, 610000, TGeoportalWfsType::A03_Granice_gmin);
    }

    QTemporaryDir Work;
    QString Target;
};

TEST_F(GeoportalWfsDownloadTest, LayerDownloadReplacesTheTargetOnlyOnSuccess)
{
    Put(QStringLiteral("wss/service/PZGiK/PRNG/WFS/GeographicalNames"), "<wfs:FeatureCollection/>");
    EXPECT_TRUE(TGeoportalUtils::PobierzWFS(Target, 1, 2, 3, 4, TGeoportalWfsType::gwtNazwyGeograficzne));
    EXPECT_EQ(testsupport::ReadFileBytes(Target), QByteArray("<wfs:FeatureCollection/>"));

    // No reply is stored for this layer, so the download fails and the target must keep what the
    // successful one before it wrote.
    EXPECT_FALSE(TGeoportalUtils::PobierzWFS(Target, 1, 2, 3, 4, TGeoportalWfsType::gwtOsnowaFotogrametryczna));
    EXPECT_EQ(testsupport::ReadFileBytes(Target), QByteArray("<wfs:FeatureCollection/>"));
    // Also rules out a partial or temporary file left beside the target.
    EXPECT_EQ(QDir(Work.path()).entryList(QDir::Files), QStringList{QStringLiteral("gminy.gml")});
}

TEST_F(GeoportalWfsDownloadTest, FullBoundaryPagesAreFollowedByTheNextPage)
{
    // A page is full at 1000 features, so the first two each call for another, and the third with
    // 3 ends the download: 1000 + 1000 + 3 = 2003.
    PutPage(0, GeoBoundaryPage(0, 1000));
    PutPage(1000, GeoBoundaryPage(1000, 1000));
    PutPage(2000, GeoBoundaryPage(2000, 3));
    ASSERT_TRUE(Download());
    const std::vector<int> codes = GeoBoundaryCodes(Target);
    ASSERT_EQ(codes.size(), 2003u);
    // The codes must run from 0 to 2002 without a break, which shows that the pages were joined in
    // order into one document.
    for (int i = 0; i < 2003; ++i)
        ASSERT_EQ(codes[i], i);
    QStringList expected;
    for (int start : {0, 1000, 2000})
        expected << QString::fromLatin1(kGeoBoundaryPath) + QLatin1Char('?') + PageQuery(start);
    EXPECT_EQ(SentPaths(), expected);

    // A server that counted its features is not asked past them.
    Server.ClearLog();
    // The page is as full as before, but its count says that 1000 is everything. The pages from
    // 1000 and 2000 on are still stored, so a client that ignored the count would get more
    // features and send more requests.
    PutPage(0, GeoBoundaryPage(0, 1000, "1000"));
    ASSERT_TRUE(Download());
    EXPECT_EQ(GeoBoundaryCodes(Target).size(), 1000u);
    EXPECT_EQ(SentPaths().size(), 1);
}

TEST_F(GeoportalWfsDownloadTest, AFailedLaterPageFailsTheWholeDownload)
{
    PutPage(0, GeoBoundaryPage(0, 1000));
    EXPECT_FALSE(Download()); // the page from 1000 on does not come
    EXPECT_EQ(testsupport::ReadFileBytes(Target), QByteArray("before"));

    // This page arrives without a download error but holds a service exception instead of
    // features. It must fail the whole download, or the target would silently lack everything from
    // 1000 on.
    PutPage(1000, "<ows:ExceptionReport>busy</ows:ExceptionReport>");
    EXPECT_FALSE(Download());
    EXPECT_EQ(testsupport::ReadFileBytes(Target), QByteArray("before"));

    // A server that ignores the start index answers every page with the first one.
    QFile::remove(SiteDir() + QLatin1Char('/') + QString::fromLatin1(kGeoBoundaryPath) + QLatin1Char('?')
                  + PageQuery(1000));
    // With the page's own file gone, the request from 1000 on is answered from the plain path with
    // features 0 to 999 again.
    Put(QString::fromLatin1(kGeoBoundaryPath), GeoBoundaryPage(0, 1000));
    Server.ClearLog();
    EXPECT_FALSE(Download());
    // The second request brings the repeated page, and the download must stop there. Since each
    // such page is full, going by page size alone would keep asking without end.
    EXPECT_EQ(SentPaths().size(), 2);
    EXPECT_EQ(testsupport::ReadFileBytes(Target), QByteArray("before"));
    EXPECT_EQ(QDir(Work.path()).entryList(QDir::Files), QStringList{QStringLiteral("gminy.gml")});
}

} // namespace
