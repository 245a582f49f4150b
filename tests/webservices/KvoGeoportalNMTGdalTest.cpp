// The terrain-model sheets against the local server: index answers written as the service
// gives them, tiny grid sheets of 100 m, and the walk over a picked area.
#include "KvoGeoportalNMT.h"

#include "AsyncExec.h"
#include "CadClientApplicationIntf.h"
#include "CadLinkServices.h"
#include "CadModelImpl.h"
#include "LocalWebServer.h"
#include "RecordingCadLink.h"
#include "common/CacheInfo.h"
#include "common/SysErrors.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <gdal.h>
#include <gtest/gtest.h>

#include <deque>

namespace {

const QString kNmtIndexPath = QStringLiteral("wss/service/PZGIK/NMT/WMS/SkorowidzeUkladEVRF2007");

QString NmtHostOf(const QString &aUrl)
{
    return aUrl.mid(aUrl.indexOf(QStringLiteral("://")) + 3);
}

// One record line as the index page writes it.
QString NmtRecord(const QString &aUrl, const QString &aDate, const QString &aFormat = QStringLiteral("ASCII XYZ GRID"),
                  const QString &aResolution = QStringLiteral("1.00 m"))
{
    return QStringLiteral("  skor_NMT_wg_akt.push({url:\"%1\", godlo:\"N-34-1\", aktualnosc:\"%2\", format:\"%3\", "
                          "charakterystykaPrzestrzenna:\"%4\", bladSredniWysokosci:\"0.15 m\", "
                          "ukladWspolrzednychPoziomych:\"PL-1992\", ukladWspolrzednychPionowych:\"PL-EVRF2007-NH\", "
                          "calyArkuszWypelnionyTrescia:\"tak\", modulArchiwizacji:\"ARCH\", numerZgloszeniaPracy:\"GI.1\", "
                          "zrDanych:\"Skaning\"});")
        .arg(aUrl, aDate, aFormat, aResolution);
}

class NmtPickApplication : public testsupport::TRecordingCadApplication
{
public:
    std::deque<std::pair<TCadPoint3D, TCadPoint3D>> Rects;
    QStringList Prompts;
    bool GetRect(const QString &, TCadPoint3D &a, TCadPoint3D &b) override
    {
        if (Rects.empty())
            return false;
        std::tie(a, b) = Rects.front();
        Rects.pop_front();
        return true;
    }
    void Prompt(const QString &aCommandDesc, const QString &aPrompt) override { Prompts << aCommandDesc + "|" + aPrompt; }
    void Prompt(const QString &aPrompt) override { Prompts << aPrompt; }
};

class NmtRecordingCallback : public TNumerycznyModelTerenuKaruzela::ICallback
{
public:
    int Choose = 0;          // index of the sheet chosen at the first corner; -1 none
    int CancelAfter = -1;    // cancel after so many arrivals
    QStringList Choices;     // URLFileName of every sheet offered at the first corner
    QStringList Arrived;     // URLFileName of the arrivals
    int Ends = 0;
    int Error = 0;
    QString ErrorStr;
    bool Canceled = false;
    QStringList Files;

    void ChooseSheets(TNumerycznyModelTerenuKaruzela &Sender, std::unique_ptr<TNumeryczneModeleTerenu> aList) override
    {
        for (const auto &sheet : *aList)
            Choices << sheet->URLFileName();
        if (Choose >= 0 && Choose < static_cast<int>(aList->size()))
            (*aList)[static_cast<std::size_t>(Choose)]->CheckForDownload();
        Sender.SetUserNMTItems(std::move(aList));
    }
    void SheetDownloaded(TNumerycznyModelTerenuKaruzela &Sender, TNumerycznyModelTerenu &aSheet) override
    {
        Arrived << aSheet.URLFileName();
        if (CancelAfter >= 0 && Arrived.size() >= CancelAfter)
            Sender.Cancel();
    }
    void Finished(TNumerycznyModelTerenuKaruzela &Sender) override
    {
        ++Ends;
        Error = Sender.Error();
        ErrorStr = Sender.ErrorStr();
        Canceled = Sender.Canceled();
        Files = Sender.FileList();
    }
    QString GetCadPrompt() override { return QStringLiteral("NMT"); }
};

class KvoGeoportalNMTTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto &server = testsupport::LocalWebServer::Instance();
        ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
        server.UseForDownloads();
        ASSERT_TRUE(Cache.isValid() && Target.isValid());
        TCacheInfo::Init(nullptr, Cache.path());
        Site = server.Dir() + QStringLiteral("/site/nmt");
        QDir(Site).removeRecursively();
        QDir().mkpath(Site + QStringLiteral("/") + kNmtIndexPath.section(QLatin1Char('/'), 0, -2));
        QDir().mkpath(Site + QStringLiteral("/NumDaneWys/NMT/81441"));
        SetNMTHosts({NmtHostOf(server.HttpUrl(QStringLiteral("/site/nmt"))),
                     NmtHostOf(server.HttpsUrl(QStringLiteral("/site/nmt")))});
        SetNMTIndexYear(2024);
        SetNMTTargetFolder(Target.path());
        fLink = std::make_shared<testsupport::TRecordingCadLink>();
        fApp = std::make_shared<NmtPickApplication>();
        fApp->ActiveDocument = CmDocument::Create();
        fLink->Application = fApp;
        fOldLink = SetCadLinkServices(fLink);
    }
    void TearDown() override
    {
        SetCadLinkServices(fOldLink);
        SetNMTHosts({});
        SetNMTIndexYear(0);
        SetNMTTargetFolder(QString());
        TCacheInfo::Done();
    }

    QString SheetUrl(int i, int j) const
    {
        return testsupport::LocalWebServer::Instance().HttpsUrl(
            QStringLiteral("/site/nmt/NumDaneWys/NMT/81441/s_%1_%2.asc").arg(i).arg(j));
    }
    // The 100 m sheet (i, j) from (1000 + 100 i, 2000 + 100 j), served.
    void ServeSheet(int i, int j)
    {
        QFile file(Site + QStringLiteral("/NumDaneWys/NMT/81441/s_%1_%2.asc").arg(i).arg(j));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("ncols 2\nnrows 2\nxllcorner %1\nyllcorner %2\ncellsize 50\nNODATA_value -9999\n"
                                  "101.5 102.5\n103.5 104.5\n")
                       .arg(1000 + 100 * i)
                       .arg(2000 + 100 * j)
                       .toLatin1());
    }
    // The index answer at a point: the sheet of the cell holding it, newest, and an older sheet of
    // another kind for the same cell.
    void ServeIndexAt(double x, double y)
    {
        const int i = static_cast<int>(std::floor((x - 1000) / 100)), j = static_cast<int>(std::floor((y - 2000) / 100));
        QString answer = QStringLiteral("<html><script>\r\n");
        answer += NmtRecord(SheetUrl(i, j).replace(QStringLiteral(".asc"), QStringLiteral("_old.asc")),
                            QStringLiteral("2019-05-01"), QStringLiteral("ARC/INFO ASCII GRID"),
                            QStringLiteral("5.00 m")) +
                  QStringLiteral("\r\n");
        answer += NmtRecord(SheetUrl(i, j), QStringLiteral("2023-06-30")) + QStringLiteral("\r\n</script></html>\r\n");
        WriteIndexAnswer(x, y, answer.toUtf8());
    }
    void WriteIndexAnswer(double x, double y, const QByteArray &aBytes)
    {
        // The service's box: northing first, 50 m from the point.
        const QString box = QStringLiteral("%1,%2,%3,%4").arg(qRound(y)).arg(qRound(x)).arg(qRound(y) + 50).arg(qRound(x) + 50);
        QFile file(Site + QStringLiteral("/") + kNmtIndexPath + QStringLiteral("@bbox=") + box);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(file.fileName());
        file.write(aBytes);
    }
    // The six sheets of the area [1010, 1250] x [2010, 2150] and the index at every point the walk
    // asks from either corner.
    void ServeArea()
    {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j) {
                ServeSheet(i, j);
                ServeIndexAt(1050 + 100 * i, 2050 + 100 * j);
            }
        ServeIndexAt(1011, 2011);
        ServeIndexAt(1249, 2149);
    }
    std::shared_ptr<TNumerycznyModelTerenuKaruzela> Run(const std::shared_ptr<NmtRecordingCallback> &aCallback,
                                                        TCadPoint3D aFirst, TCadPoint3D aSecond)
    {
        fApp->Rects.push_back({aFirst, aSecond});
        auto downloader = TNumerycznyModelTerenuKaruzela::Create(aCallback);
        EXPECT_EQ(downloader->Start(), 0) << qPrintable(downloader->ErrorStr());
        FirstQueryX = downloader->StartX();
        FirstQueryY = downloader->StartY();
        EXPECT_TRUE(QTest::qWaitFor([&] { return aCallback->Ends > 0; }, 60000));
        return downloader;
    }
    static int SheetRequests()
    {
        int n = 0;
        for (const QJsonObject &r : testsupport::LocalWebServer::Instance().Requests())
            if (r.value(QStringLiteral("path")).toString().contains(QStringLiteral("/NumDaneWys/")))
                ++n;
        return n;
    }

    QTemporaryDir Cache, Target;
    QString Site;
    double FirstQueryX = 0, FirstQueryY = 0;
    std::shared_ptr<testsupport::TRecordingCadLink> fLink;
    std::shared_ptr<ICadLinkServices> fOldLink;
    std::shared_ptr<NmtPickApplication> fApp;
};

TEST(KvoGeoportalNMTIndex, RecordsOfTheSheetHostOnlyNewestFirstUntilABadDate)
{
    SetNMTHosts({QStringLiteral("index.example"), QStringLiteral("files.example")});
    const QString base = QStringLiteral("https://files.example/NumDaneWys/NMT/1/");
    const QString text =
        NmtRecord(base + QStringLiteral("a.asc"), QStringLiteral("2020-01-02")) + QStringLiteral("\r\n") +
        // another host, plain http, another path, a file name that is no plain name: not sheets
        NmtRecord(QStringLiteral("https://evil.example/NumDaneWys/NMT/x.asc"), QStringLiteral("2024-01-01")) + "\n" +
        NmtRecord(QStringLiteral("http://files.example/NumDaneWys/NMT/y.asc"), QStringLiteral("2024-01-01")) + "\n" +
        NmtRecord(QStringLiteral("https://files.example/Inne/NMT/z.asc"), QStringLiteral("2024-01-01")) + "\n" +
        NmtRecord(base + QStringLiteral(".."), QStringLiteral("2024-01-01")) + "\n" +
        NmtRecord(base + QStringLiteral("b.asc"), QStringLiteral("2023-07-08")) + "\n" +
        NmtRecord(base + QStringLiteral("c.asc"), QStringLiteral("2023-07-08")) + "\n" +
        NmtRecord(base + QStringLiteral("d.asc"), QStringLiteral("2023-13-08")) + "\n" +
        NmtRecord(base + QStringLiteral("e.asc"), QStringLiteral("2025-01-01")) + "\n";
    TNumeryczneModeleTerenu list;
    list.ReadFromText(text);
    SetNMTHosts({});
    ASSERT_EQ(list.size(), 3u);
    QStringList names;
    for (const auto &s : list)
        names << s->URLFileName();
    EXPECT_EQ(names.last(), QStringLiteral("a.asc"));
    EXPECT_TRUE(names.contains(QStringLiteral("b.asc")) && names.contains(QStringLiteral("c.asc")));
    const TNumerycznyModelTerenu &a = *list.back();
    EXPECT_EQ(a.Aktualnosc(), QDate(2020, 1, 2));
    EXPECT_EQ(a.Godlo(), QStringLiteral("N-34-1"));
    EXPECT_EQ(a.Format(), QStringLiteral("ASCII XYZ GRID"));
    EXPECT_EQ(a.CharakterystykaPrzestrzenna(), QStringLiteral("1.00 m"));
    EXPECT_EQ(a.UkladWspolrzednychPionowych(), QStringLiteral("PL-EVRF2007-NH"));
    EXPECT_TRUE(a.CalyArkuszWypelnionyTrescia());
    EXPECT_EQ(a.ZrDanych(), QStringLiteral("Skaning"));
    EXPECT_TRUE(a.IsLikeTemplate(*list.front()));

    TNumerycznyModelTerenu bad;
    EXPECT_THROW(bad.ReadFromStrings({QStringLiteral("aktualnosc:1.2.2020")}), EConvertError);
}

TEST(KvoGeoportalNMTIndex, QueryNamesTheYearLayersAndAFiftyMetreBoxRoundedHalfToEven)
{
    SetNMTHosts({QStringLiteral("index.example:81/base"), QStringLiteral("files.example")});
    SetNMTIndexYear(2024);
    const QString url = NMTIndexQueryURL({1000.5, 2001.5, 0});
    SetNMTIndexYear(0);
    SetNMTHosts({});
    const QString layers = QStringLiteral("SkorowidzeNMT2021iStarsze%2CSkorowidzeNMT2022%2CSkorowidzeNMT2023%2C"
                                          "SkorowidzeNMT2024");
    EXPECT_EQ(url, QStringLiteral("http://index.example:81/base/wss/service/PZGIK/NMT/WMS/SkorowidzeUkladEVRF2007"
                                  "?service=WMS&request=GetFeatureInfo&version=1.3.0&layers=") +
                       layers +
                       QStringLiteral("&CRS=EPSG%3A2180&bbox=2002%2C1000%2C2052%2C1050&width=101&height=101"
                                      "&format=image%2Fpng&transparent=true&query_layers=") +
                       layers + QStringLiteral("&i=50&j=50&info_format=text%2Fhtml"));
    EXPECT_EQ(NMTIndexLayers(2021), QStringLiteral("SkorowidzeNMT2021iStarsze"));
}

TEST_F(KvoGeoportalNMTTest, WalkFetchesEverySheetOfTheChosenKindOnceFromEitherCorner)
{
    GDALAllRegister();
    ServeArea();
    struct Case
    {
        TCadPoint3D First, Second;
        int DirX, DirY;
        double StartX, StartY;
    };
    const Case cases[] = {
        {{1010, 2010, 0}, {1250, 2150, 0}, 1, 1, 1011, 2011},
        {{1250, 2150, 0}, {1010, 2010, 0}, -1, -1, 1249, 2149}, // picked right to left
    };
    for (const Case &c : cases) {
        QDir(Target.path()).removeRecursively();
        QDir().mkpath(Target.path());
        auto callback = std::make_shared<NmtRecordingCallback>();
        auto downloader = Run(callback, c.First, c.Second);
        EXPECT_EQ(downloader->DirectionX(), c.DirX);
        EXPECT_EQ(downloader->DirectionY(), c.DirY);
        EXPECT_DOUBLE_EQ(FirstQueryX, c.StartX);
        EXPECT_DOUBLE_EQ(FirstQueryY, c.StartY);
        EXPECT_EQ(callback->Error, 0) << qPrintable(callback->ErrorStr);
        EXPECT_FALSE(callback->Canceled);
        // Offered at the first corner: the newest sheet first.
        ASSERT_EQ(callback->Choices.size(), 2);
        EXPECT_TRUE(callback->Choices[0].endsWith(QStringLiteral("_0_0.asc")) ||
                    callback->Choices[0].endsWith(QStringLiteral("_2_1.asc")));
        QStringList arrived = callback->Arrived;
        arrived.sort();
        EXPECT_EQ(arrived, (QStringList{"s_0_0.asc", "s_0_1.asc", "s_1_0.asc", "s_1_1.asc", "s_2_0.asc", "s_2_1.asc"}));
        ASSERT_EQ(callback->Files.size(), 6);
        for (const QString &f : callback->Files) {
            EXPECT_TRUE(f.startsWith(Target.path()));
            // Every arrival is a grid GDAL reads.
            GDALDatasetH ds = GDALOpen(f.toUtf8().constData(), GA_ReadOnly);
            ASSERT_TRUE(ds) << qPrintable(f);
            EXPECT_EQ(GDALGetRasterXSize(ds), 2);
            GDALClose(ds);
        }
        // No temporary names stay behind.
        EXPECT_EQ(QDir(Target.path()).entryList(QDir::Files).size(), 6);
    }
}

TEST_F(KvoGeoportalNMTTest, NarrowAreaStartsAtItsEdgeAndCachedOrPresentSheetsAreNotFetched)
{
    ServeArea();
    ServeIndexAt(1010, 2011);
    auto first = std::make_shared<NmtRecordingCallback>();
    auto narrow = Run(first, {1010, 2010, 0}, {1010.5, 2150, 0});
    EXPECT_EQ(narrow->DirectionX(), 1);
    EXPECT_DOUBLE_EQ(FirstQueryX, 1010);
    EXPECT_DOUBLE_EQ(FirstQueryY, 2011);
    QStringList arrived = first->Arrived;
    arrived.sort();
    EXPECT_EQ(arrived, (QStringList{"s_0_0.asc", "s_0_1.asc"}));
    const int fetched = SheetRequests();
    EXPECT_EQ(fetched, 2);

    // Again into an empty folder: from the cache, nothing fetched.
    QFile::remove(Target.filePath(QStringLiteral("s_0_0.asc")));
    auto second = std::make_shared<NmtRecordingCallback>();
    Run(second, {1010, 2010, 0}, {1010.5, 2150, 0});
    EXPECT_EQ(second->Files.size(), 2);
    EXPECT_TRUE(QFile::exists(Target.filePath(QStringLiteral("s_0_0.asc"))));
    EXPECT_EQ(SheetRequests(), fetched);

    // A sheet already in the folder and gone from the cache still counts as arrived.
    TCacheInfo::Reset(SheetUrl(0, 1));
    auto third = std::make_shared<NmtRecordingCallback>();
    Run(third, {1010, 2010, 0}, {1010.5, 2150, 0});
    EXPECT_EQ(third->Files.size(), 2);
    EXPECT_EQ(SheetRequests(), fetched);
}

TEST_F(KvoGeoportalNMTTest, FailingSheetEndsWithTheErrorAndKeepsEarlierArrivals)
{
    ServeArea();
    QFile::remove(Site + QStringLiteral("/NumDaneWys/NMT/81441/s_1_0.asc"));
    auto callback = std::make_shared<NmtRecordingCallback>();
    Run(callback, {1010, 2010, 0}, {1250, 2150, 0});
    EXPECT_EQ(callback->Error, -1);
    EXPECT_EQ(callback->ErrorStr, QStringLiteral("Błąd pobierania pliku z internetu."));
    EXPECT_EQ(callback->Arrived, QStringList{QStringLiteral("s_0_0.asc")});
    EXPECT_EQ(callback->Files.size(), 1);
    EXPECT_TRUE(TCacheInfo::GetFileName(SheetUrl(1, 0)).isEmpty());
    EXPECT_FALSE(QFile::exists(Target.filePath(QStringLiteral("s_1_0.asc"))));
}

TEST_F(KvoGeoportalNMTTest, CancelNothingChosenAndStartErrors)
{
    ServeArea();
    auto cancelled = std::make_shared<NmtRecordingCallback>();
    cancelled->CancelAfter = 2;
    Run(cancelled, {1010, 2010, 0}, {1250, 2150, 0});
    EXPECT_TRUE(cancelled->Canceled);
    EXPECT_EQ(cancelled->Error, 0);
    EXPECT_EQ(cancelled->Files.size(), 2);

    // Nothing chosen at the first corner: the end without download and without error.
    auto none = std::make_shared<NmtRecordingCallback>();
    none->Choose = -1;
    Run(none, {1010, 2010, 0}, {1250, 2150, 0});
    EXPECT_EQ(none->Error, 0);
    EXPECT_FALSE(none->Canceled);
    EXPECT_TRUE(none->Files.isEmpty());

    // An index answer without sheets ends the operation with the service's text.
    WriteIndexAnswer(3011, 2011, "<html></html>");
    auto empty = std::make_shared<NmtRecordingCallback>();
    Run(empty, {3010, 2010, 0}, {3250, 2150, 0});
    EXPECT_EQ(empty->Error, -2);

    // No rectangle, no CAD.
    auto noRect = TNumerycznyModelTerenuKaruzela::Create(std::make_shared<NmtRecordingCallback>());
    EXPECT_EQ(noRect->Start(), -1);
    EXPECT_EQ(noRect->ErrorStr(), QStringLiteral("Nie wskazano obszaru"));
    fLink->Application.reset();
    auto noCad = TNumerycznyModelTerenuKaruzela::Create(std::make_shared<NmtRecordingCallback>());
    EXPECT_EQ(noCad->Start(), -2);
    EXPECT_EQ(noCad->ErrorStr(), QStringLiteral("Brak CADa"));
}

} // namespace
