/*
 * Runs the county land-register download against a local web server, and checks its helpers
 * without one. An index page gives a county's WFS address, the capabilities at that address give
 * the types to offer, and the chosen ones are fetched in a background task that reports to a
 * recording owner. Answers are files named by path and query, so a test must put them in place
 * before it calls Load. Settings, sources lines and the completed-task counter are shared by all
 * tests, so the fixture resets the first two and compares the counter with an earlier reading.
 */
#include "EGiB.h"

#include "AsyncMan.h"
#include "LocalWebServer.h"
#include "RvxInetTools.h"
#include "TestSupport.h"
#include "WFSService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using testsupport::LocalWebServer;

namespace {

// The owner of a download as the tests see it: chosen titles, the files that arrived.
class TEgibRecordingOwner : public IEwidencjaGruntowBudynkow
{
public:
    // Replaces the default code and name; the middle argument is not recorded. GetTeryt then
    // answers with the code stored here.
    void SetPowiat(const QString &aTeryt, const QString &, const QString &aPowiat) override
    {
        Teryt = aTeryt;
        Powiat = aPowiat;
    }
    // The list is both offer and answer. The offer is recorded first, because the next step may
    // overwrite it; with Choose empty the list goes back unchanged, which accepts every offered
    // type.
    void ChooseTypes(QStringList &aTypes) override
    {
        Offered << aTypes.join(QLatin1Char(','));
        if (!Choose.isEmpty())
            aTypes = Choose;
    }
    // Calls are counted apart from the lines, since an empty result adds nothing to Arrived and
    // would otherwise look like no call at all.
    void FilesArrived(const QStringList &aFiles) override { Arrived << aFiles; ++ArrivedCalls; }
    QString GetTeryt() override { return Teryt; }
    // Ownership stays with Notice: the pointer handed out is valid only until SetDontWaitForTask
    // stores another notice or the owner is destroyed.
    TFormData *GetDontWaitForTask() override { return Notice.get(); }
    void SetDontWaitForTask(std::unique_ptr<TFormData> aData) override { Notice = std::move(aData); }
    int GetCountFilesToDownload() override { return Count; }
    void SetCountFilesToDownload(int aCount) override { Count = aCount; }
    QString GetTaskName() override { return QStringLiteral("Pobierz GML powiatu"); }

    QString Teryt = QStringLiteral("1465");
    QString Powiat = QStringLiteral("Warszawa");
    QStringList Choose;
    // One comma-joined entry for each question, so the size tells how often a choice was asked for
    // and the text keeps the offered order.
    QStringList Offered;
    // Lines of the form title=path, or title=message when that type's download failed.
    QStringList Arrived;
    int ArrivedCalls = 0;
    // Stays at -1 until a count is set, which separates "no task was started" from 0, a task
    // started with nothing chosen. RunLoad depends on this difference.
    int Count = -1;
    std::unique_ptr<TFormData> Notice;
};

// Three types that differ on purpose: the first has a title, a CRS and a metadata address, the
// second only a prefixed name, the third a name and a title. The argument becomes the GetFeature
// address, so it may differ from the address the capabilities came from.
QByteArray EgibCapabilities(const QString &aGetFeature)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<wfs:WFS_Capabilities xmlns:wfs=\"w\" xmlns:ows=\"o\" xmlns:xlink=\"l\">\n"
               "<ows:OperationsMetadata>\n"
               "<ows:Operation name=\"GetFeature\"><ows:DCP><ows:HTTP><ows:Get xlink:href=\"%1?\"/></ows:HTTP>"
               "</ows:DCP></ows:Operation>\n"
               "<ows:Parameter name=\"version\"><ows:AllowedValues><ows:Value>2.0.0</ows:Value></ows:AllowedValues>"
               "</ows:Parameter>\n"
               "</ows:OperationsMetadata>\n<FeatureTypeList>\n"
               "<FeatureType><Name>ewns:dzialki</Name><Title>Działki</Title>"
               "<DefaultCRS>urn:ogc:def:crs:EPSG::2180</DefaultCRS>"
               "<MetadataURL>https://metadata.invalid/dzialki</MetadataURL></FeatureType>\n"
               "<FeatureType><Name>ms:budynki</Name></FeatureType>\n"
               "<FeatureType><Name>ewns:uzytki</Name><Title>Użytki</Title></FeatureType>\n"
               "</FeatureTypeList>\n</wfs:WFS_Capabilities>\n")
        .arg(aGetFeature)
        .toUtf8();
}

class EGiBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked first, as every address built below comes from the running server.
        ASSERT_TRUE(Server.Error().isEmpty()) << qPrintable(Server.Error());
        SetUrlMonikerRoadsForTests({});
        Server.UseForDownloads();
        // The test's name becomes its folder on the shared server, so files and requests of one
        // test cannot be taken for another's. It must be set before Site() is first used.
        Case = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(QDir().mkpath(Site()));
        TEGiBSettings settings = DefaultEGiBSettings();
        const QUrl base(Server.HttpsUrl(SitePath()));
        settings.IndexHost = base.host() + QLatin1Char(':') + QString::number(base.port()) + base.path();
        SetEGiBSettings(settings);
        // The only entry is for 9999, a code no fixture test asks for, so county 1465 has no
        // sources address until a test sets its own lines.
        TEGiBSources::SetLinesForTests({QStringLiteral("9999=https://unused.invalid/")});
    }
    // These settings outlive the fixture. The plain IndexUrl test, for one, expects the default
    // index host and not this server's.
    void TearDown() override
    {
        SetEGiBSettings(DefaultEGiBSettings());
        TEGiBSources::SetLinesForTests({});
        SetDownloadOptions({});
    }
    QString SitePath() const { return QStringLiteral("/site/egib-") + Case; }
    QString Site() const { return Server.Dir() + SitePath(); }
    QString Url(const QString &aRelative) const { return Server.HttpsUrl(SitePath() + QLatin1Char('/') + aRelative); }
    // Creates the parent folders too, as names such as eziudp/index.php lie deeper than the site
    // folder. A failed ASSERT here leaves only this helper; the calling test goes on with the
    // failure recorded.
    void Put(const QString &aRelative, const QByteArray &aBytes) const
    {
        const QString path = Site() + QLatin1Char('/') + aRelative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        testsupport::WriteFileBytes(path, aBytes);
    }
    // The answer of one request (the file named by its path and query).
    void PutAnswer(const QString &aUrl, const QByteArray &aBytes) const
    {
        // What remains after the prefix, query and escapes included, is the file name. Slashes
        // inside a query, as in a namespace address, therefore turn into folders, which Put
        // creates.
        const QString prefix = Server.HttpsUrl(SitePath() + QLatin1Char('/'));
        ASSERT_TRUE(aUrl.startsWith(prefix)) << qPrintable(aUrl);
        Put(aUrl.mid(prefix.size()), aBytes);
    }
    // Writes an index page whose wanted row follows a row of something else, and whose WFS address
    // is the row's second link. The file name repeats the whole index query, so it has to keep the
    // order and the empty keys that IndexUrl produces.
    void PutIndex(const QString &aTeryt, const QString &aWfs) const
    {
        // One marker stands for the code in two places, the cell's key and its text. Passing both
        // values to a single arg call keeps percent signs in the address from being read as
        // markers.
        const QString row = QStringLiteral("<tr><td>mazowieckie</td><td>Warszawa</td><td sorttable_customkey=\"%1\">%1</td>"
                                           "<td><a href=\"https://powiat.invalid/strona\">strona</a></td><td><a href=\"%2\">WFS</a>"
                                           "</td></tr>")
                                .arg(aTeryt, aWfs);
        Put(QStringLiteral("eziudp/index.php?teryt=%1&rodzaj=&nazwa=&zbior=&temat=1.6&usluga=&adres=").arg(aTeryt),
            (QStringLiteral("<html><body><table>\n<tr><td>inny</td></tr>\n") + row + QStringLiteral("\n</table></body></html>\n"))
                .toUtf8());
    }
    // Gives the address under which a type's answer must be stored. It matches the download's
    // request only while service address, version and CRS agree with the capabilities above.
    QString TypeRequest(const QString &aTypeName) const
    {
        return TEwidencjaGruntowBudynkow::BuildTypeRequest(Url(QStringLiteral("wfs")), aTypeName, QStringLiteral("2.0.0"),
                                                           aTypeName == QLatin1String("ewns:dzialki")
                                                               ? QStringLiteral("urn:ogc:def:crs:EPSG::2180")
                                                               : QStringLiteral("urn:ogc:def:crs:EPSG::2180"));
    }
    // Runs Load and waits for the background task's end.
    void RunLoad(const std::shared_ptr<TEgibRecordingOwner> &aOwner)
    {
        // Read before Load: a quick task could end before the wait begins, and a later reading
        // would already include it, leaving the wait to run into its timeout.
        const int before = TEwidencjaGruntowBudynkow::CompletedTasks();
        TEwidencjaGruntowBudynkow::Load(aOwner);
        // With the count still at -1 no task was started, so there is no completion to wait for.
        // Otherwise qWaitFor keeps handling events while it polls, for at most 20 seconds.
        if (aOwner->Count >= 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return TEwidencjaGruntowBudynkow::CompletedTasks() > before; }, 20000));
        }
        // The flag is static, so it is expected to be off again after each run; left on, it would
        // carry over into the next download.
        EXPECT_FALSE(TEwidencjaGruntowBudynkow::OldSimpleMethod());
    }
    // Picks this test's requests out of the log of the shared server, in the order sent and with
    // repeats, and cuts the site path off: what is left reads like "caps.xml" or
    // "wfs?service=...".
    QStringList Sent() const
    {
        QStringList paths;
        for (const QJsonObject &request : Server.Requests()) {
            const QString path = request.value(QStringLiteral("path")).toString();
            if (path.startsWith(SitePath() + QLatin1Char('/')))
                paths << path.mid(SitePath().size() + 1);
        }
        return paths;
    }

    LocalWebServer &Server = LocalWebServer::Instance();
    QString Case;
};

// Returns what follows "title=" in the first matching line. Further equals signs stay in the
// value, and a missing title gives "(none)", which cannot be confused with an empty value.
QString EgibValueOf(const QStringList &aLines, const QString &aTitle)
{
    for (const QString &line : aLines)
        if (line.startsWith(aTitle + QLatin1Char('=')))
            return line.mid(aTitle.size() + 1);
    return QStringLiteral("(none)");
}

} // namespace

TEST(EGiBIndex, FindsTheCountyWfsAddressInItsRow)
{
    // The first link leads to a county page and the second to the service, so taking the first
    // would give the wrong address.
    const QString row = QStringLiteral("<tr><td>W</td><td sorttable_customkey=\"1465\">1465</td><td><a href=\"https://a.invalid/p\">p</a>"
                                       "</td><td><a href=\"https://wfs.invalid/egib?\">WFS</a></td></tr>");
    struct Case
    {
        const char *Name;
        QString Page;
        QString Teryt;
        QString Expected;
    };
    // The first page puts another county's row ahead of the wanted one. Code 146 begins like 1465
    // but must find nothing, so the code has to be compared as a whole.
    const Case cases[] = {
        {"the row's second link", QStringLiteral("<tr><td sorttable_customkey=\"1412\">1412</td></tr>\n") + row,
         QStringLiteral("1465"), QStringLiteral("https://wfs.invalid/egib?")},
        {"a code that only starts the same", row, QStringLiteral("146"), QString()},
        {"no row", QStringLiteral("<html></html>"), QStringLiteral("1465"), QString()},
        // One link only: what follows is no address, and loading it fails.
        {"one link", QStringLiteral("<tr><td>W</td><td sorttable_customkey=\"1465\">1465</td><td><a href=\"https://a.invalid/p\">p</a></td></tr>"),
         QStringLiteral("1465"), QStringLiteral(">p</a></td></tr>")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TEwidencjaGruntowBudynkow::FindCountyWfsAddress(c.Page, c.Teryt), c.Expected) << c.Name;
    EXPECT_EQ(TEwidencjaGruntowBudynkow::IndexUrl(QStringLiteral("1465")),
              QStringLiteral("https://integracja.gugik.gov.pl/eziudp/index.php?teryt=1465&rodzaj=&nazwa=&zbior=&temat=1.6"
                             "&usluga=&adres="));
}

TEST(EGiBIndex, RequestsOfTheSourcesList)
{
    const QString base = QStringLiteral("https://wfs.invalid/egib");
    // The prefix decides the form of the request: ewns: goes with version 2.0.0 and its own
    // namespace, ms: with version 1.0.0 and the MapServer namespace.
    EXPECT_EQ(TEwidencjaGruntowBudynkow::BuildSimpleRequest(base, QStringLiteral("ewns:dzialki")),
              base + QStringLiteral("?service=WFS&request=GetFeature&version=2.0.0&srsName=urn:ogc:def:crs:EPSG::2180"
                                    "&typeNames=ewns:dzialki&namespaces=xmlns(ewns,http://www.gugik.gov.pl/ewns)"));
    EXPECT_EQ(TEwidencjaGruntowBudynkow::BuildSimpleRequest(base, QStringLiteral("ms:budynki")),
              base + QStringLiteral("?service=WFS&request=GetFeature&version=1.0.0&srsName=urn:ogc:def:crs:EPSG::2180"
                                    "&typeNames=ms:budynki&namespaces=xmlns(ms,http://mapserver.gis.umn.edu/mapserver)"));
    // A name cannot add keys of its own.
    EXPECT_EQ(TEwidencjaGruntowBudynkow::BuildSimpleRequest(base, QStringLiteral("a&request=x")),
              base + QStringLiteral("?service=WFS&request=getFeature&version=2.0.0&srsName=urn:ogc:def:crs:EPSG::2180"
                                    "&typename=a%26request%3Dx"));
}

TEST(EGiBSourcesList, OnlyWebAddressesAreTaken)
{
    // Covers a plain entry, a comment, spaces around the code and the address, two schemes that
    // are not web addresses, and an address without a code.
    TEGiBSources::SetLinesForTests({QStringLiteral("1465=https://wfs.invalid/warszawa"), QStringLiteral("; komentarz"),
                                    QStringLiteral("1412 = http://wfs.invalid/minsk "), QStringLiteral("0201=file:///etc/passwd"),
                                    QStringLiteral("0202=javascript:alert(1)"), QStringLiteral("=https://x.invalid/")});
    EXPECT_EQ(TEGiBSources::Address(QStringLiteral("1465")), QStringLiteral("https://wfs.invalid/warszawa"));
    EXPECT_EQ(TEGiBSources::Address(QStringLiteral("1412")), QStringLiteral("http://wfs.invalid/minsk"));
    // A refused address looks the same to the caller as a missing entry: both give an empty
    // string.
    EXPECT_EQ(TEGiBSources::Address(QStringLiteral("0201")), QString());
    EXPECT_EQ(TEGiBSources::Address(QStringLiteral("0202")), QString());
    TEGiBSources::SetLinesForTests({});
    // The files are looked for beside the program's data and in the user's folder, never in the
    // working folder.
    QTemporaryDir work;
    testsupport::WriteFileBytes(work.filePath(QStringLiteral("EGiB.sources")), "7777=https://planted.invalid/\n");
    const QString saved = QDir::currentPath();
    // The working folder has to change before Reload, because Reload is the step that would pick
    // up the planted list.
    QDir::setCurrent(work.path());
    TEGiBSources::Reload();
    EXPECT_EQ(TEGiBSources::Address(QStringLiteral("7777")), QString());
    for (const QString &file : TEGiBSources::Candidates())
        EXPECT_FALSE(file.startsWith(work.path())) << qPrintable(file);
    // The working folder belongs to the whole process. It is put back before the temporary folder
    // is removed at the end of the scope.
    QDir::setCurrent(saved);
}

TEST_F(EGiBTest, DownloadsTheChosenTypesFromTheGetFeatureAddress)
{
    PutIndex(QStringLiteral("1465"), Url(QStringLiteral("caps.xml")));
    Put(QStringLiteral("caps.xml"), EgibCapabilities(Url(QStringLiteral("wfs"))));
    // 5 + 2000 + 6 = 2011 bytes, far more than the tiny answers with which the later tests provoke
    // a repeat.
    const QByteArray parcels = QByteArray("<gml>") + QByteArray(2000, 'x') + "</gml>";
    PutAnswer(TypeRequest(QStringLiteral("ewns:dzialki")), parcels);
    // "budynki" has no answer: its download fails.
    auto owner = std::make_shared<TEgibRecordingOwner>();
    owner->Choose = QStringList({"budynki", "Działki"});
    RunLoad(owner);
    // The type without a title is offered under its name without the prefix: ms:budynki becomes
    // budynki.
    EXPECT_EQ(owner->Offered, QStringList({"Działki,budynki,Użytki"}));
    // The count covers both chosen types, including the one that will fail.
    EXPECT_EQ(owner->Count, 2);
    ASSERT_EQ(owner->ArrivedCalls, 1);
    // In the capabilities' order, whatever the order of the choice.
    ASSERT_EQ(owner->Arrived.size(), 2);
    EXPECT_TRUE(owner->Arrived[0].startsWith(QStringLiteral("Działki=")));
    const QString file = EgibValueOf(owner->Arrived, QStringLiteral("Działki"));
    EXPECT_EQ(testsupport::ReadFileBytes(file), parcels);
    // A failed type keeps its line, with the message in place of a path, so the result still has
    // one line for each chosen type.
    EXPECT_EQ(EgibValueOf(owner->Arrived, QStringLiteral("budynki")), QStringLiteral("Błąd pobierania."));
    // The downloaded file is still there after the owner was told, so the test removes it.
    QFile::remove(file);
    // The requests went to the GetFeature operation, never to the metadata address.
    QStringList sent = Sent();
    sent.removeDuplicates(); // a failed download tries more than one road
    EXPECT_EQ(sent.filter(QStringLiteral("wfs?")).size(), 2) << qPrintable(sent.join(QLatin1Char('\n')));
    EXPECT_TRUE(sent.filter(QStringLiteral("metadata")).isEmpty());
    // Colon, parenthesis and comma go out percent-encoded, so the address is searched for in its
    // escaped form.
    EXPECT_TRUE(sent.filter(QStringLiteral("typeNames=ewns%3Adzialki&namespaces=xmlns%28ewns%2Chttp")).size() == 1)
        << qPrintable(sent.join(QLatin1Char('\n')));
}

TEST_F(EGiBTest, ASmallFirstFileRepeatsOnceWithTheSourcesList)
{
    PutIndex(QStringLiteral("1465"), Url(QStringLiteral("caps.xml")));
    Put(QStringLiteral("caps.xml"), EgibCapabilities(Url(QStringLiteral("wfs"))));
    // A short error report arrives in place of the data; its size is what sets off the second
    // attempt.
    PutAnswer(TypeRequest(QStringLiteral("ewns:dzialki")), "<ows:ExceptionReport/>");
    // The sources list's service: its capabilities and its answers.
    const QString source = Url(QStringLiteral("zrodlo/wfs"));
    TEGiBSources::SetLinesForTests({QStringLiteral("1465=") + source});
    // In these capabilities the GetFeature address is the source itself, so the repeated download
    // stays with the listed service.
    PutAnswer(source + QStringLiteral("?service=WFS&request=GetCapabilities"), EgibCapabilities(source));
    // Small again: the repeated job does not repeat.
    PutAnswer(TEwidencjaGruntowBudynkow::BuildSimpleRequest(source, QStringLiteral("ewns:dzialki")), "<small/>");
    auto owner = std::make_shared<TEgibRecordingOwner>();
    owner->Choose = QStringList({"Działki"});
    // RunLoad would return after one completed task. Here the first job and its repeat each raise
    // the counter, so the wait is for two more.
    const int before = TEwidencjaGruntowBudynkow::CompletedTasks();
    TEwidencjaGruntowBudynkow::Load(owner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TEwidencjaGruntowBudynkow::CompletedTasks() >= before + 2; }, 20000));
    EXPECT_FALSE(TEwidencjaGruntowBudynkow::OldSimpleMethod());
    // The types are offered again for the repeat, as they come from another service's
    // capabilities.
    EXPECT_EQ(owner->Offered.size(), 2);
    // Only the repeat reports to the owner; the small first file is never handed over.
    ASSERT_EQ(owner->ArrivedCalls, 1);
    const QString file = EgibValueOf(owner->Arrived, QStringLiteral("Działki"));
    EXPECT_EQ(testsupport::ReadFileBytes(file), QByteArray("<small/>"));
    QFile::remove(file);
    QStringList sent = Sent();
    sent.removeDuplicates();
    // Repeats were removed above, so this shows that the source's capabilities were asked for, not
    // how many times.
    EXPECT_EQ(sent.filter(QStringLiteral("zrodlo/wfs?service=WFS&request=GetCapabilities")).size(), 1);
}

TEST_F(EGiBTest, WithoutASourcesEntryASmallFileIsAccepted)
{
    PutIndex(QStringLiteral("1465"), Url(QStringLiteral("caps.xml")));
    Put(QStringLiteral("caps.xml"), EgibCapabilities(Url(QStringLiteral("wfs"))));
    // As small as in the repeating test, but SetUp's list has no entry for 1465, so there is no
    // other service to turn to.
    PutAnswer(TypeRequest(QStringLiteral("ewns:dzialki")), "<small/>");
    auto owner = std::make_shared<TEgibRecordingOwner>();
    owner->Choose = QStringList({"Działki"});
    RunLoad(owner);
    EXPECT_EQ(owner->Offered.size(), 1);
    const QString file = EgibValueOf(owner->Arrived, QStringLiteral("Działki"));
    EXPECT_EQ(testsupport::ReadFileBytes(file), QByteArray("<small/>"));
    QFile::remove(file);
}

TEST_F(EGiBTest, NothingFoundNothingChosen)
{
    // No row for the county and no sources entry: nothing is asked, nothing starts.
    PutIndex(QStringLiteral("1412"), Url(QStringLiteral("caps.xml")));
    // The page above is stored under the request for 1412, while this owner asks for 1465, so its
    // index request finds no file.
    auto silent = std::make_shared<TEgibRecordingOwner>();
    RunLoad(silent);
    EXPECT_TRUE(silent->Offered.isEmpty());
    EXPECT_EQ(silent->Count, -1);

    // No type chosen: the task ends with an empty result.
    PutIndex(QStringLiteral("1465"), Url(QStringLiteral("caps.xml")));
    Put(QStringLiteral("caps.xml"), EgibCapabilities(Url(QStringLiteral("wfs"))));
    auto none = std::make_shared<TEgibRecordingOwner>();
    // A title that is not on offer stands for choosing nothing; an empty Choose would accept the
    // whole offer.
    none->Choose = QStringList({"(nic)"});
    RunLoad(none);
    EXPECT_EQ(none->Count, 0);
    // The owner is told once even with no files, so it can tell that the task has ended.
    EXPECT_EQ(none->ArrivedCalls, 1);
    EXPECT_TRUE(none->Arrived.isEmpty());

    // Capabilities that are no XML raise the client's error out of Load.
    Put(QStringLiteral("caps.xml"), "<html>Przerwa techniczna");
    auto broken = std::make_shared<TEgibRecordingOwner>();
    // Load is called directly, since the capabilities are read before any task starts and the
    // error comes straight back to the caller.
    EXPECT_THROW(TEwidencjaGruntowBudynkow::Load(broken), TWFSService::EWFSServiceException);
    EXPECT_FALSE(TEwidencjaGruntowBudynkow::OldSimpleMethod());
}

TEST(EGiBMoves, FilesMoveIntoTheFolderUnderSafeNames)
{
    QTemporaryDir temp;
    QTemporaryDir target;
    auto arrived = [&temp](const QString &aName, const QByteArray &aBytes) {
        const QString path = temp.filePath(aName);
        testsupport::WriteFileBytes(path, aBytes);
        return path;
    };
    const QString folder = target.filePath(QStringLiteral("nowy/folder"));
    // An existing target is replaced; a folder in the target's place is refused.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Powiat Warszawa Użytki.gml")));
    testsupport::WriteFileBytes(folder + QStringLiteral("/Powiat Warszawa Działki.gml"), "stary");
    const QStringList files = {
        QStringLiteral("Działki=") + arrived(QStringLiteral("a.gml"), "nowy"),
        QStringLiteral("a/b=") + arrived(QStringLiteral("b.gml"), "ab"),
        QStringLiteral("../x=") + arrived(QStringLiteral("c.gml"), "x"),
        QStringLiteral("budynki=Błąd pobierania."),
        QStringLiteral("Użytki=") + arrived(QStringLiteral("d.gml"), "u"),
    };
    // "a/b" is left out on purpose: it is moved like the others but must not turn up in the list
    // to draw.
    QStringList draw = {QStringLiteral("Działki"), QStringLiteral("budynki"), QStringLiteral("../x"), QStringLiteral("Użytki")};
    // The draw list is changed in place: titles that arrived become title=new path and the others
    // drop out.
    const TCountyFilesOutcome outcome = MoveCountyFiles(files, folder, QStringLiteral("Warszawa"), draw);
    EXPECT_TRUE(outcome.Arrived);
    EXPECT_EQ(testsupport::ReadFileBytes(folder + QStringLiteral("/Powiat Warszawa Działki.gml")), QByteArray("nowy"));
    // A slash inside a title becomes a hyphen, so a/b stays one file in the folder.
    EXPECT_EQ(testsupport::ReadFileBytes(folder + QStringLiteral("/Powiat Warszawa a-b.gml")), QByteArray("ab"));
    EXPECT_FALSE(QFileInfo::exists(target.filePath(QStringLiteral("nowy/x.gml"))));
    // A title with ".." is refused outright and not renamed the way a/b is, so neither form of the
    // name may exist.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Powiat Warszawa ..-x.gml")));
    // Three of the five lines fail, and the errors keep the order of the input: the forbidden
    // name, the failed download, then the target taken by a folder.
    ASSERT_EQ(outcome.Errors.size(), 3) << qPrintable(outcome.Errors.join(QLatin1Char('\n')));
    EXPECT_TRUE(outcome.Errors[0].startsWith(QStringLiteral("../x - Niedozwolona nazwa pliku")));
    EXPECT_EQ(outcome.Errors[1], QStringLiteral("budynki - Błąd pobierania."));
    EXPECT_TRUE(outcome.Errors[2].startsWith(QStringLiteral("Użytki - "))) << qPrintable(outcome.Errors[2]);
    // Only what arrived is drawn, with its new path.
    EXPECT_EQ(draw, QStringList({QStringLiteral("Działki=") + folder + QStringLiteral("/Powiat Warszawa Działki.gml")}));
    // Nothing arrived: nothing noted.
    QStringList none;
    EXPECT_FALSE(MoveCountyFiles({QStringLiteral("a=Błąd pobierania.")}, folder, QStringLiteral("W"), none).Arrived);
}
