/*
 * Drives the projections manager through a scratch catalogue: finding the shared file, copying it
 * into a personal one, editing the list, writing it and looking systems up. TScratchCatalogue
 * supplies the manager and records its Errors, Messages and Questions, while Answer plays the
 * user's reply. The list in memory and the file are two separate states. Edits show at once in the
 * lists and in lookups by name, but lookups by coordinates follow the file, so WriteDatabase has
 * to come between an edit and such a lookup. Grid downloads go through replaced hooks that serve
 * files from a local folder.
 */
#include "ManagerTestSupport.h"

#include "ProjectionLookups.h"
#include "RvxInetTools.h"

#include <QDateTime>
#include <QThread>

#include <atomic>
#include <thread>

using namespace cataloguetest;

namespace {

QStringList EnabledNames(TProjectionsManager &aManager)
{
    // The argument limits the result to enabled entries. Without it the list holds the disabled
    // ones too, and a position in it can then serve as an index for SetItemEnabled.
    return aManager.CreateNamesList(true);
}

QStringList NamesWithCountry(TProjectionsManager &aManager, const QString &aCountry)
{
    // Names come in list order, so the result compares directly with EnabledNames, without
    // sorting.
    QStringList names;
    for (int i = 0; i < aManager.Count(); ++i)
        if (aManager.GetItem(i).Countries.contains(aCountry))
            names << aManager.GetItem(i).Name;
    return names;
}

} // namespace

// The language picks the country whose systems are switched on in the new personal copy: Deutsch
// leaves exactly the systems of Niemcy on. A language without a country, such as English here,
// keeps the switches as shipped.
TEST(ProjectionsManager, FirstPersonalisationCopiesTheSharedCatalogueAndEnablesTheLanguagesCountry)
{
    struct Case
    {
        const char *language;
        const char *country; // empty: the shipped switches stay
    };
    for (const Case &c : {Case{"Deutsch", "Niemcy"}, Case{"Polski", "Polska"}, Case{"English", ""}}) {
        SCOPED_TRACE(c.language);
        TScratchCatalogue cat(QString::fromUtf8(c.language));
        auto &m = cat.Manager();
        EXPECT_FALSE(m.HasPersonalizedProjections());
        ASSERT_TRUE(m.CheckProjectionFiles());
        EXPECT_EQ(m.ProjectionsFilesPath(), TProjectionsManager::SharedFolder());
        // Has to be taken before personalising, which may change the switches.
        const QStringList shippedOn = EnabledNames(m);
        ASSERT_TRUE(m.PersonalizeProjections(false));
        EXPECT_TRUE(m.HasPersonalizedProjections());
        EXPECT_EQ(m.CurrentFileName(), cat.UserFile());
        // An empty country string starts with its terminating zero, so the condition is false and
        // the shipped switches are expected.
        const QStringList expected = *c.country ? NamesWithCountry(m, QString::fromUtf8(c.country)) : shippedOn;
        EXPECT_EQ(EnabledNames(m), expected);
        // Reading again replaces the list with the file's content, so switches that were set only
        // in memory would show up as a difference.
        m.ReadDatabase(); // what was written
        EXPECT_EQ(EnabledNames(m), expected);
        EXPECT_TRUE(QFileInfo(TProjectionsManager::UserFolder() + "/Grids").isDir());
        EXPECT_TRUE(cat.Errors.isEmpty()) << qPrintable(cat.Errors.join('\n'));
    }
}

TEST(ProjectionsManager, PersonalCatalogueStaysUntilRestoredAndOlderFileIsUsed)
{
    TScratchCatalogue cat(QStringLiteral("Deutsch"));
    auto &m = cat.Manager();
    ASSERT_TRUE(m.PersonalizeProjections(false));
    // With everything off the personal file differs from a fresh copy, which would have the German
    // systems on. The byte comparison below can therefore tell a kept file from one copied again.
    m.DisableAll();
    ASSERT_TRUE(m.WriteDatabase());
    const QByteArray personal = ReadBytes(cat.UserFile());
    EXPECT_TRUE(m.PersonalizeProjections(false));
    EXPECT_EQ(ReadBytes(cat.UserFile()), personal) << "a personal catalogue in use is kept";
    // With true the personal edits are thrown away: the shared file is copied again and the
    // country's switches are applied anew.
    EXPECT_TRUE(m.PersonalizeProjections(true));
    EXPECT_EQ(EnabledNames(m), NamesWithCountry(m, "Niemcy")) << "restoring defaults copies the shared file again";

    TScratchCatalogue older;
    const QString oldFile = TProjectionsManager::OlderUserFolder() + "/proj.txt";
    ASSERT_TRUE(QDir().mkpath(TProjectionsManager::OlderUserFolder()));
    // Byte B3 is the letter ł in code page 1250. The literal is split after it because the
    // following "ad" would otherwise be read as further hex digits. The part after the bar is the
    // country, so the name read back is only "Stary układ".
    ASSERT_TRUE(WriteBytes(oldFile, "\"Stary uk\xB3""ad | Polska\" 0 0 10 10 0 \"+proj=longlat\" \r\n")); // code page 1250
    auto &m2 = older.Manager();
    EXPECT_TRUE(m2.HasPersonalizedProjections());
    ASSERT_TRUE(m2.CheckProjectionFiles());
    EXPECT_EQ(m2.CurrentFileName(), oldFile);
    EXPECT_EQ(m2.CreateNamesList(), QStringList{"Stary układ"});
    // Returns true although nothing is copied, as the older file already counts as a personal
    // catalogue.
    EXPECT_TRUE(m2.PersonalizeProjections(false));
    EXPECT_EQ(m2.CurrentFileName(), oldFile) << "an older file in use is not replaced without Overwrite";
}

TEST(ProjectionsManager, FailedPersonalCopyIsReportedAndTheSharedCatalogueStaysInUse)
{
    TScratchCatalogue cat;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(TProjectionsManager::UserFolder()).path()));
    // A plain file under the folder's name makes creating the folder impossible whatever rights
    // the user has. Its parent must exist first, hence the mkpath above.
    ASSERT_TRUE(WriteBytes(TProjectionsManager::UserFolder(), "a file where the folder should be"));
    auto &m = cat.Manager();
    const QByteArray shared = ReadBytes(cat.SharedFile());
    EXPECT_FALSE(m.PersonalizeProjections(false));
    ASSERT_EQ(cat.Errors.size(), 1);
    EXPECT_TRUE(cat.Errors[0].contains("Nie udało się utworzyć własnej kopii")) << qPrintable(cat.Errors[0]);
    // After the failure the manager must be back on the shared file with its full list, and that
    // file must not have been touched.
    EXPECT_EQ(m.CurrentFileName(), cat.SharedFile());
    EXPECT_GE(m.Count(), 40) << "the whole shared catalogue stays loaded";
    EXPECT_EQ(ReadBytes(cat.SharedFile()), shared);
    EXPECT_EQ(m.GetProjectionNameByProjectedNE(500000, 500000), QStringLiteral("1992"));
}

TEST(ProjectionsManager, NoCatalogueAnywhere)
{
    TScratchCatalogue cat;
    ASSERT_TRUE(QFile::remove(cat.SharedFile()));
    auto &m = cat.Manager();
    EXPECT_FALSE(m.CheckProjectionFiles(true));
    ASSERT_EQ(cat.Errors.size(), 1);
    EXPECT_TRUE(cat.Errors[0].startsWith("Nie znaleziono definicji układów współrzędnych."));
    EXPECT_EQ(m.Count(), 0);
    // Without a catalogue the lookups give empty values instead of throwing, so callers test
    // HasData or an empty string.
    EXPECT_FALSE(m.GetProjectionDataByName("1992").HasData());
    EXPECT_FALSE(m.PersonalizeProjections(false));
    EXPECT_EQ(m.GetProjectionNameByProjectedNE(500000, 500000), QString());
    EXPECT_EQ(m.GetGridShiftFilesPath(), QString());
    // The user would agree, so an empty Questions list shows that the manager gave up before
    // asking, not that the download was refused.
    cat.Answer = true;
    EXPECT_FALSE(m.DownloadGridFromServerIfNeeded(Entry("Lokalny", true, 0, 0, 0, 1, 1, "", "", "gridshift=1,a_dx.grd")));
    EXPECT_TRUE(cat.Questions.isEmpty()) << "nothing to download into";
}

// Plane coordinates do not say which system they belong to, and one pair can fit several
// rectangles; the first enabled entry in file order wins. Moving rows in the shipped catalogue, or
// switching another one on, can change the expected names below.
TEST(ProjectionsManager, ExtentLookupsFollowThePinnedCatalogueOrder)
{
    TScratchCatalogue cat;
    auto &m = cat.Manager();
    struct Case
    {
        double n, e;
        const char *name;
        const char *why;
    };
    // Northing comes first. The last case puts N exactly on the lower edge of 1992: borders do not
    // belong to the rectangle, so nothing is found.
    const Case cases[] = {
        {500000, 500000, "1992", "inside 1992 and GUGiK-80: 1992 comes first"},
        {500000, 140000, "GUGiK-80", "west of the 1992 rectangle"},
        {5800000, 6500000, "2000/6", "inside 2000/6 and 1942/18: the 2000 zone comes first"},
        {4900000, 6500000, "1942/18", "south of the 2000/6 rectangle"},
        {5900000, 3500000, "1965/3", "inside 1965/3 and 1942/15(6)"},
        {5200000, 3500000, "1942/15(6)", "south of the 1965 zones"},
        {800000, 250000, "1965/5", "inside 1965/5 and 1992: zone 5 comes first"},
        {5800000, 500000, "WGS 84 / UTM zone 33N", "inside both enabled UTM zones"},
        {52.2, 21.0, "WGS 84", "degrees fall into the geographic system last"},
        {-1100000, -700000, "", "the Czech system is not switched on"},
        {125826, 500000, "", "on the border of 1992: outside it"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m.GetProjectionNameByProjectedNE(c.n, c.e), QString::fromUtf8(c.name)) << c.why;

    // The edits below go into a personal copy, so WriteDatabase leaves the shared file alone.
    ASSERT_TRUE(m.PersonalizeProjections(false));
    // With true the Czech systems join those already on, which is why 1992 is still found at the
    // end.
    m.EnableProjectionsByCountry("Czechy", true);
    EXPECT_EQ(m.GetProjectionNameByProjectedNE(-1100000, -700000), QString()) << "not written yet";
    ASSERT_TRUE(m.WriteDatabase());
    EXPECT_EQ(m.GetProjectionNameByProjectedNE(-1100000, -700000), QStringLiteral("S-JTSK / Krovak East North"));
    EXPECT_EQ(m.GetProjectionNameByProjectedNE(500000, 500000), QStringLiteral("1992"));
}

TEST(ProjectionsManager, NameLookupsPreferCacheThenListThenFileThenTheBuiltInWebMercator)
{
    TScratchCatalogue cat;
    auto &m = cat.Manager();
    // The shipped catalogue has no entry of this name, so the answer is the built-in definition,
    // which reports itself as disabled.
    const TProjectionData google = m.GetProjectionDataByName("Google Projection");
    EXPECT_TRUE(google.Proj4definition.startsWith("+proj=merc +a=6378137"));
    EXPECT_FALSE(google.Enabled);
    EXPECT_EQ(m.GetProjectionDataByEPSG(2180).Name, QStringLiteral("1992"));
    // Code 0 marks an entry without an EPSG code, so it must not work as a search key.
    EXPECT_FALSE(m.GetProjectionDataByEPSG(0).HasData());

    // A change in the list is seen by name at once; the lookup by coordinates sees the file.
    ASSERT_TRUE(m.PersonalizeProjections(false));
    // The position in the full name list is the index SetItemEnabled expects; it holds until the
    // order of the list changes.
    const int index = m.CreateNamesList().indexOf("1992");
    ASSERT_GE(index, 0);
    m.SetItemEnabled(index, false);
    EXPECT_FALSE(m.GetProjectionDataByName("1992").Enabled);
    EXPECT_EQ(m.GetProjectionNameByProjectedNE(500000, 500000), QStringLiteral("1992"));
    // After the write the lookup by coordinates skips 1992 and falls through to the next enabled
    // rectangle that holds the point, GUGiK-80.
    ASSERT_TRUE(m.WriteDatabase());
    EXPECT_EQ(m.GetProjectionNameByProjectedNE(500000, 500000), QStringLiteral("GUGiK-80"));

    // A catalogue entry of that name wins over the built-in one.
    m.AddProjection(Entry("Google Projection", true, 3857, 0, 0, 1, 1, "", "+proj=merc +R=1"));
    ASSERT_TRUE(m.WriteDatabase());
    // The radius of 1 cannot come from the built-in definition, which has a = 6378137, so the
    // source of the answer is certain.
    EXPECT_EQ(m.GetProjectionDataByName("Google Projection").Proj4definition, QStringLiteral("+proj=merc +R=1"));
}

TEST(ProjectionsManager, CountryListsAndSwitches)
{
    TScratchCatalogue cat;
    auto &m = cat.Manager();
    // Countries are listed once and in alphabetical order, however many systems name them.
    EXPECT_EQ(m.CreateCountriesList(), (QStringList{"Czechy", "Litwa", "Niemcy", "Polska", "Słowacja", "Ukraina"}));
    EXPECT_TRUE(m.HasCountries());
    m.DisableAll();
    EXPECT_FALSE(m.HasEnabledProjections());
    m.EnableProjectionsByCountry("Litwa", true);
    m.EnableProjectionsByCountry("Słowacja", true);
    // An entry may name both countries, so the union is built without repeats.
    QStringList both = NamesWithCountry(m, "Litwa");
    for (const QString &n : NamesWithCountry(m, "Słowacja"))
        if (!both.contains(n))
            both << n;
    // Enabled names come in list order, the union with the Lithuanian ones first. List comparison
    // depends on order, so both are sorted.
    QStringList on = EnabledNames(m);
    std::sort(on.begin(), on.end());
    std::sort(both.begin(), both.end());
    EXPECT_EQ(on, both);
    // The flag is not an on/off switch: true adds the country's systems to those already on, false
    // leaves them as the only ones on. After this call the Slovak systems that do not also name
    // Litwa are off.
    m.EnableProjectionsByCountry("Litwa", false);
    EXPECT_EQ(EnabledNames(m), NamesWithCountry(m, "Litwa"));
    EXPECT_TRUE(m.HasEnabledProjectionsOutsideCountiesList({"Litwa"}));
    // The code list has one element per entry, including entries that share a code.
    EXPECT_EQ(m.CreateEPSGList().size(), m.Count());
    EXPECT_EQ(m.CreateEPSGList().front(), QStringLiteral("2176"));
}

TEST(ProjectionsManager, BadCatalogueLinesAreReportedOnceAndTheRestLoads)
{
    TScratchCatalogue cat;
    QByteArray bytes = ReadBytes(cat.SharedFile());
    bytes.insert(bytes.indexOf("1992,"), "1992 broken,1,2180,Polska,12x,0,1,1,,\r\n");
    ASSERT_TRUE(QFile::remove(cat.SharedFile()));
    ASSERT_TRUE(WriteBytes(cat.SharedFile(), bytes));
    auto &m = cat.Manager();
    EXPECT_GE(m.Count(), 40);
    ASSERT_EQ(cat.Errors.size(), 1);
    EXPECT_TRUE(cat.Errors[0].contains("Projections.csv, wiersz 11: błędna liczba \"12x\" w kolumnie 5"))
        << qPrintable(cat.Errors[0]);
    // A second read meets the same bad row, yet the error count must stay at one.
    m.ReadDatabase();
    EXPECT_EQ(cat.Errors.size(), 1) << "the same lines are not reported again";
    EXPECT_EQ(m.GetProjectionNameByProjectedNE(500000, 500000), QStringLiteral("1992"));
}

TEST(ProjectionsManager, LookupsByCoordinatesSeeTheFileChangeWithoutReadingItEachTime)
{
    TScratchCatalogue cat;
    auto &m = cat.Manager();
    EXPECT_EQ(m.GetProjectionNameByProjectedNE(500000, 500000), QStringLiteral("1992"));
    // Holding the first snapshot keeps its object alive, so a new one could not get the same
    // address and equal pointers really mean the same snapshot.
    const auto first = m.Snapshot();
    EXPECT_EQ(m.Snapshot().get(), first.get()) << "no new read while the file is unchanged";
    // Someone edits the file by hand: 1992 switched off.
    QByteArray bytes = ReadBytes(cat.SharedFile());
    // The leading line break ties the match to a row named exactly 1992, not to a name that merely
    // ends in it.
    bytes.replace("\r\n1992,1,", "\r\n1992,0,");
    ASSERT_TRUE(QFile::remove(cat.SharedFile()));
    ASSERT_TRUE(WriteBytes(cat.SharedFile(), bytes));
    QFile f(cat.SharedFile());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The time is set 5 s ahead so that the file looks changed even where file times are coarse.
    f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    f.close();
    // The change need not show at once; the test allows it 1.1 s.
    QThread::msleep(1100);
    EXPECT_EQ(m.GetProjectionNameByProjectedNE(500000, 500000), QStringLiteral("GUGiK-80"));
}

TEST(ProjectionsManager, BackgroundLookupsWhileTheMainThreadEditsAndWrites)
{
    TScratchCatalogue cat;
    auto &m = cat.Manager();
    ASSERT_TRUE(m.PersonalizeProjections(false));
    // Stays valid through the rounds below, because the two exchanges in each round cancel out.
    const int index1992 = m.CreateNamesList().indexOf("1992");
    // Shared between the main thread and the readers, hence atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, lookups{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                const QString name = m.GetProjectionNameByProjectedNE(500000, 500000);
                // Both names are right, depending on whether 1992 is on in the file at that
                // moment. An empty name would mean that a reader saw a half-written or missing
                // catalogue. The lookup by code below ignores the switch and has one right answer.
                if (name != "1992" && name != "GUGiK-80")
                    ++wrong;
                if (m.GetProjectionDataByEPSG(2177).Name != "2000/6")
                    ++wrong;
                ++lookups;
            }
        });
    // Even rounds switch 1992 on and odd ones off, so the file keeps changing under the readers.
    // The paired exchanges restore the order but take the list through a different state in
    // between. Rounds 0, 10, 20 and 30 also reload the list from the file.
    for (int round = 0; round < 40; ++round) {
        m.SetItemEnabled(index1992, round % 2 == 0);
        m.ExchangeItems(0, 1);
        m.ExchangeItems(0, 1);
        ASSERT_TRUE(m.WriteDatabase());
        if (round % 10 == 0)
            m.ReadDatabase();
    }
    // Must be set before the joins, as the readers loop until they see it.
    stop = true;
    for (auto &t : readers)
        t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lookups, 0);
}

namespace {

// Downloads served from a folder of the test instead of the network.
struct TGridDownloads
{
    // Read by the hook at the time of a download, so a test sets it after construction but before
    // the first request.
    QString ServedFolder;
    // Requested addresses in order, including those that could not be served.
    QStringList Urls;
    TGridDownloads()
    {
        TUrlMonikerRoads roads;
        // The hook captures this object, so it must not outlive it; the destructor takes the hook
        // out again.
        roads.DownloadToCacheFile = [this](const QString &aUrl, QString &aCacheFile) {
            Urls << aUrl;
            // Only the last part of the address counts: a request ending in grids/pl_dx.grd is
            // served from pl_dx.grd in ServedFolder.
            const QString source = ServedFolder + '/' + aUrl.section('/', -1);
            aCacheFile = ServedFolder + "/cached";
            // QFile::copy does not overwrite, so the copy left by an earlier download has to go
            // first.
            QFile::remove(aCacheFile);
            return QFileInfo::exists(source) && QFile::copy(source, aCacheFile);
        };
        // Direct downloads always fail here, so a grid can arrive only through the cache hook.
        roads.DownloadToFile = [](const QString &, const QString &) { return false; };
        roads.DeleteCacheEntry = [](const QString &) {};
        SetUrlMonikerRoadsForTests(roads);
        SetDownloadOptions({QString(), 500, 2000});
        // A loopback address, so a request that missed the hooks would not leave the machine.
        SetGridServerAddress("http://127.0.0.1:9/");
    }
    // Hooks, options and server address apply to the whole process. They are put back here so that
    // later tests do not inherit them, also when a test returns early.
    ~TGridDownloads()
    {
        SetUrlMonikerRoadsForTests({});
        SetDownloadOptions({});
        SetGridServerAddress("https://www.velmora.pl/");
    }
};

} // namespace

TEST(ProjectionsManager, GridsArePresentFoundInProjOrDownloadedAfterAsking)
{
    TScratchCatalogue cat;
    auto &m = cat.Manager();
    TGridDownloads downloads;
    downloads.ServedFolder = cat.Scratch.Path("/served");
    ASSERT_TRUE(QDir().mkpath(downloads.ServedFolder));
    ASSERT_TRUE(WriteBytes(downloads.ServedFolder + "/pl_dx.grd", "0\n0\n1\n1\n1\n1\n0\n0\n0\n0\n"));

    EXPECT_TRUE(m.DownloadGridFromServerIfNeeded(Entry("bez gridu", true, 0, 0, 0, 1, 1, "", "+proj=longlat")));
    EXPECT_FALSE(QFileInfo::exists(TProjectionsManager::UserFolder())) << "nothing touched without a grid";

    EXPECT_TRUE(m.DownloadGridFromServerIfNeeded(
        Entry("DHDN", true, 0, 0, 0, 1, 1, "", "+proj=longlat +ellps=bessel +nadgrids=BETA2007.gsb +no_defs")));
    EXPECT_TRUE(cat.Questions.isEmpty()) << "PROJ's own grids need no download";

    // A grid name must be a bare file name, as it is used both in the grid folder and in the
    // request. Names with a separator, a parent step or a drive letter are turned down without a
    // question or a request.
    for (const char *bad : {"../../etc/passwd", "/tmp/x.gsb", "sub/x.gsb", "..", "c:x.gsb"}) {
        EXPECT_FALSE(m.DownloadGridFromServerIfNeeded(Entry("zły", true, 0, 0, 0, 1, 1, "", "",
                                                            QStringLiteral("gridshift=1,") + bad)))
            << bad;
    }
    EXPECT_TRUE(cat.Questions.isEmpty());
    EXPECT_TRUE(downloads.Urls.isEmpty());

    const TProjectionData needs = Entry("Lokalny", true, 0, 0, 0, 1, 1, "", "", "gridshift=1,pl_dx.grd");
    // Saying no ends the matter: one question, no request, and false because the grid is still
    // absent.
    cat.Answer = false;
    EXPECT_FALSE(m.DownloadGridFromServerIfNeeded(needs));
    ASSERT_EQ(cat.Questions.size(), 1);
    EXPECT_EQ(cat.Questions[0], QStringLiteral("Układ Lokalny wymaga gridu. Czy chcesz go pobrać z serwera Velmora?"));
    EXPECT_TRUE(downloads.Urls.isEmpty());

    cat.Answer = true;
    // The manager checks the connection before it calls the hooks, so on a machine without one the
    // download part cannot run and the test ends with the message check.
    if (!IsInternetConnected()) {
        EXPECT_FALSE(m.DownloadGridFromServerIfNeeded(needs));
        EXPECT_EQ(cat.Messages, QStringList{"Brak połączenia z Internetem!"});
        return;
    }
    EXPECT_TRUE(m.DownloadGridFromServerIfNeeded(needs));
    EXPECT_EQ(downloads.Urls, QStringList{"http://127.0.0.1:9/support_/projections/grids/pl_dx.grd"});
    EXPECT_EQ(ReadBytes(m.GetGridShiftFilesPath() + "/pl_dx.grd"), ReadBytes(downloads.ServedFolder + "/pl_dx.grd"));
    // The file is found in the grid folder, so the count of requests stays at 1.
    EXPECT_TRUE(m.DownloadGridFromServerIfNeeded(needs)) << "present now";
    EXPECT_EQ(downloads.Urls.size(), 1);

    // The hook notes the address before it looks for the file, so this failed download raises the
    // count to 2. The single message also shows that the successful one reported nothing.
    EXPECT_FALSE(m.DownloadGridFromServerIfNeeded(Entry("Brak", true, 0, 0, 0, 1, 1, "", "", "gridshift=1,none_dx.grd")));
    EXPECT_EQ(cat.Messages, QStringList{"Wystąpił błąd podczas pobierania danych"});
    EXPECT_EQ(downloads.Urls.size(), 2);
    EXPECT_EQ(QDir(m.GetGridShiftFilesPath()).entryList(QDir::Files), QStringList{"pl_dx.grd"}) << "no partial file";
}

TEST(ProjectionsManager, GeoidFilesOfTheSharedAndTheFolderInUse)
{
    TScratchCatalogue cat;
    auto &m = cat.Manager();
    // Personalising makes the folder in use differ from the shared one, so both can contribute
    // files.
    ASSERT_TRUE(m.PersonalizeProjections(false));
    ASSERT_TRUE(QDir().mkpath(TProjectionsManager::SharedFolder() + "/Geoids"));
    ASSERT_TRUE(QDir().mkpath(TProjectionsManager::UserFolder() + "/Geoids"));
    ASSERT_TRUE(WriteBytes(TProjectionsManager::SharedFolder() + "/Geoids/geoida2011.txt", "x"));
    ASSERT_TRUE(WriteBytes(TProjectionsManager::UserFolder() + "/Geoids/moja.bin", "y"));
    // Files of the shared folder come first. The one-letter contents show that listing goes by
    // file name and does not check the data.
    EXPECT_EQ(m.GetUndulationFileList(), (QStringList{TProjectionsManager::SharedFolder() + "/Geoids/geoida2011.txt",
                                                     TProjectionsManager::UserFolder() + "/Geoids/moja.bin"}));
    // Lookup goes by file name without extension and is case-sensitive, so "Moja" below finds
    // nothing.
    EXPECT_EQ(m.GetUndulationFilePath("moja"), TProjectionsManager::UserFolder() + "/Geoids/moja.bin");
    EXPECT_EQ(m.GetUndulationFilePath("Moja"), QString());
}

TEST(ProjectionLookups, ProgramWideLookupsByCoordinatesCodeAndName)
{
    // Not used by name below: the free functions work on the catalogue that this object sets up.
    TScratchCatalogue cat;
    EXPECT_EQ(GetProjectionNameByNE(5800000, 6500000), QStringLiteral("2000/6"));
    EXPECT_EQ(GetProjectionNameByNE(0, 1e9), QString());
    EXPECT_EQ(GetProjectionNameByEPSG("900913"), QStringLiteral("Google Projection"));
    EXPECT_EQ(GetProjectionNameByEPSG("2180"), QStringLiteral("1992"));
    // Only plain positive numbers count as codes; a prefix or a minus sign gives an empty name.
    EXPECT_EQ(GetProjectionNameByEPSG("EPSG:2180"), QString());
    EXPECT_EQ(GetProjectionNameByEPSG("-1"), QString());
    EXPECT_EQ(GetEPSGByProjectionName(""), QString());
    EXPECT_EQ(GetEPSGByProjectionName("Google Projection"), QStringLiteral("900913"));
    EXPECT_EQ(GetEPSGByProjectionName("1965/3"), QStringLiteral("2173"));
    // An unknown name gives "0", while an empty name gives an empty string; callers have to tell
    // the two apart.
    EXPECT_EQ(GetEPSGByProjectionName("Nieznany"), QStringLiteral("0"));
}
