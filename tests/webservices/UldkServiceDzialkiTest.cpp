// The blocking parcel chain against the local web server answering like the parcel service:
// parcels crossed by a polygon's boundary and enclosed by it, retries, triangles, gaps and
// parcels already in the drawing.
#include "UldkServiceDzialki.h"
#include "KvoGeoportalCad.h"
#include "KvoGeoportalDownloader.h"
#include "KvoGeoportalUtils.h"
#include "ParcelMosaicSupport.h"

#include "../coords/ManagerTestSupport.h"

#include "CadModelImpl.h"
#include "FakeWaitClock.h"
#include "KeyValueString.h"
#include "LocalWebServer.h"
#include "MessageBus.h"
#include "MessageBusCommon.h"
#include "WaitClock.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

constexpr double kUldkE0 = 500000.0; // easting of the sets' origin
constexpr double kUldkN0 = 600000.0; // northing

using TUldkParcel = parcelmosaic::TSmallParcel;

// A point list in geodetic order from (u, v) pairs.
std::unique_ptr<TPointList> UldkPoints(const std::vector<std::pair<double, double>> &aUV)
{
    auto list = std::make_unique<TPointList>();
    for (const auto &[u, v] : aUV)
        list->AddPoint(kUldkN0 + v, kUldkE0 + u, 0);
    return list;
}

QStringList UldkNumbers(const std::shared_ptr<ICadModelEntities> &aModel)
{
    QStringList out;
    for (int i = 0; aModel && i < aModel->Get_Count(); ++i)
        if (aModel->Item(i)->Get_EntityType() == cmePolyline)
            out << KvGetValue(aModel->Item(i)->Get_XDataString(), QStringLiteral("label"));
    out.sort();
    return out;
}

class UldkServiceDzialkiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server (and its folder) outlives the scratch home of each test.
        auto &server = testsupport::LocalWebServer::Instance();
        // The drawing's system is found in the shipped catalogue.
        fCatalogue = std::make_unique<cataloguetest::TScratchCatalogue>();
        ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
        server.UseForDownloads();
        fOldBase = TKvoGeoportalDownloader::ServiceBaseUrl();
        TKvoGeoportalDownloader::ClearCache();
        fOldClock = SetWaitClock(fClock);
        fDrawing = std::make_shared<CmEntities>();
        fHandle = GetMessageBus().Subscribe<TMSB_ICadModelEntitiesWraper *>(
            MSB_CAD_MODEL_ENTITIES_CHANNEL,
            [this](TMSB_ICadModelEntitiesWraper *const &aRequest) { aRequest->SetCadModelEntities(fDrawing); });
    }
    void TearDown() override
    {
        GetMessageBus().Unsubscribe(fHandle);
        SetWaitClock(fOldClock);
        TKvoGeoportalDownloader::ClearCache();
        TKvoGeoportalDownloader::SetServiceBaseUrl(fOldBase);
        fCatalogue.reset();
    }
    void UseSet(const QString &aName, const std::vector<TUldkParcel> &aParcels)
    {
        TKvoGeoportalDownloader::SetServiceBaseUrl(parcelmosaic::ServeSmallParcels(aName, aParcels, kUldkE0, kUldkN0));
        TKvoGeoportalDownloader::ClearCache();
        testsupport::LocalWebServer::Instance().ClearLog();
    }
    static size_t Requests()
    {
        size_t n = 0;
        for (const QJsonObject &r : testsupport::LocalWebServer::Instance().Requests())
            if (r.value(QStringLiteral("path")).toString().contains(QStringLiteral("xy=")))
                ++n;
        return n;
    }

    std::unique_ptr<cataloguetest::TScratchCatalogue> fCatalogue;
    std::shared_ptr<TFakeWaitClock> fClock = std::make_shared<TFakeWaitClock>();
    std::shared_ptr<IWaitClock> fOldClock;
    QString fOldBase;
    std::shared_ptr<CmEntities> fDrawing;
    quintptr fHandle = 0;
};

} // namespace

TEST_F(UldkServiceDzialkiTest, BoundaryFindsTheCrossedParcelsAndProbesTheEnclosedOnes)
{
    UseSet(QStringLiteral("ring"), parcelmosaic::RingOfParcels());
    const auto square = UldkPoints({{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}});

    TUldkServiceDzialki line;
    auto onLine = std::make_shared<CmEntities>();
    QStringList ids;
    ASSERT_EQ(line.RunOnLine(onLine, *square, &ids), 0);
    EXPECT_EQ(UldkNumbers(onLine), (QStringList{"A1", "A2", "B", "C", "D"}));
    EXPECT_EQ(ids.size(), 5);
    EXPECT_TRUE(ids.contains(QStringLiteral("146518_8.0101.D")));

    TKvoGeoportalDownloader::ClearCache();
    testsupport::LocalWebServer::Instance().ClearLog();
    TUldkServiceDzialki polygon;
    auto inPolygon = std::make_shared<CmEntities>();
    const qint64 start = fClock->Now;
    ASSERT_EQ(polygon.RunInPolygon(inPolygon, *square), 0);
    EXPECT_EQ(UldkNumbers(inPolygon), (QStringList{"A1", "A2", "B", "C", "D", "E", "F"}));
    // Every parcel is asked for once; no pause when nothing failed (the downloads' waits take
    // no time of the program's clock here).
    EXPECT_EQ(Requests(), 7u);
    EXPECT_EQ(fClock->Now, start);
    // Outlines are plane entities in 1992, closed, with the parcel's attributes.
    for (int i = 0; i < inPolygon->Get_Count(); ++i) {
        const auto p = std::dynamic_pointer_cast<ICadModelPolylineEntity>(inPolygon->Item(i));
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->Get_Closed());
        EXPECT_EQ(p->Get_VertexCount(), 4);
        EXPECT_GE(p->Get_Vertex(0).X, kUldkE0);
        EXPECT_LE(p->Get_Vertex(0).X, kUldkE0 + 100);
        EXPECT_EQ(p->Get_LayerName(), QStringLiteral("Geoportal_dzialki-granice"));
        EXPECT_EQ(KvGetValue(p->Get_XDataString(), QStringLiteral("NAZWA_GMINY")), QStringLiteral("Łomianki"));
    }
}

TEST_F(UldkServiceDzialkiTest, OnlyConnectionFailuresAreRetried)
{
    // A service that cannot be reached: each vertex is tried 21 times with growing pauses.
    TKvoGeoportalDownloader::SetServiceBaseUrl(
        testsupport::LocalWebServer::Instance().HttpUrl(QStringLiteral("/nothing-here/")));
    testsupport::LocalWebServer::Instance().ClearLog();
    QStringList progress;
    TUldkServiceDzialki failing;
    failing.SetOnProgressUpdate([&](const QString &aText, bool &, double) { progress << aText; });
    auto model = std::make_shared<CmEntities>();
    const qint64 before = fClock->Now;
    EXPECT_EQ(failing.RunOnLine(model, *UldkPoints({{10, 10}, {20, 10}}), nullptr), -1);
    // The pauses rest on the program's clock (in short steps that keep the windows painting).
    qint64 expectedMs = 0;
    for (int k = 1; k <= TUldkServiceDzialki::MaxRetries; ++k)
        expectedMs += 1000 + 300 * k;
    EXPECT_EQ(fClock->Now - before, expectedMs);
    EXPECT_TRUE(progress.contains(QStringLiteral("Pobieram działki (krok nr 1, próba 2)")));
    EXPECT_TRUE(progress.contains(QStringLiteral("Pobieram działki (krok nr 1, próba 21)")));
    EXPECT_EQ(model->Get_Count(), 0);

    // A service that answers "no parcel here" is final at once.
    UseSet(QStringLiteral("ring"), parcelmosaic::RingOfParcels());
    const qint64 beforeFinal = fClock->Now;
    TUldkServiceDzialki outside;
    EXPECT_EQ(outside.RunOnLine(model, *UldkPoints({{-50, -50}, {-40, -50}}), nullptr), -2);
    EXPECT_EQ(Requests(), 1u);
    EXPECT_EQ(fClock->Now, beforeFinal);

    // A cancel during the pauses ends the walk.
    TKvoGeoportalDownloader::SetServiceBaseUrl(
        testsupport::LocalWebServer::Instance().HttpUrl(QStringLiteral("/nothing-here/")));
    TUldkServiceDzialki cancelled;
    cancelled.SetOnProgressUpdate([](const QString &aText, bool &aContinue, double) {
        aContinue = !aText.contains(QStringLiteral("próba 3"));
    });
    EXPECT_EQ(cancelled.RunOnLine(model, *UldkPoints({{10, 10}, {20, 10}}), nullptr), -3);
}

TEST_F(UldkServiceDzialkiTest, TrianglesAreParcelsAndGapsEndTheWalk)
{
    // A triangle holding the whole polygon: drawn, and the walk ends.
    UseSet(QStringLiteral("tri"), {{"T", {{0, 0}, {60, 0}, {0, 60}}}, {"U", {{60, 0}, {60, 60}, {0, 60}}}});
    TUldkServiceDzialki triangle;
    auto model = std::make_shared<CmEntities>();
    ASSERT_EQ(triangle.RunInPolygon(model, *UldkPoints({{5, 5}, {20, 5}, {5, 20}})), 0);
    ASSERT_EQ(UldkNumbers(model), QStringList{QStringLiteral("T")});
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelPolylineEntity>(model->Item(0))->Get_VertexCount(), 3);

    // The middle has a gap where the service knows no parcel: the probe there is given up once.
    auto ring = parcelmosaic::RingOfParcels();
    ring.pop_back();
    UseSet(QStringLiteral("gap"), ring);
    TUldkServiceDzialki gap;
    auto withGap = std::make_shared<CmEntities>();
    ASSERT_EQ(gap.RunInPolygon(withGap, *UldkPoints({{10, 10}, {90, 10}, {90, 90}, {10, 90}})), 0);
    EXPECT_EQ(UldkNumbers(withGap), (QStringList{"A1", "A2", "B", "C", "D", "E"}));
    EXPECT_LE(Requests(), 10u);
}

TEST_F(UldkServiceDzialkiTest, AreaEntryReturnsParcelsWithLabelsAndSkipsDrawnOnes)
{
    UseSet(QStringLiteral("area"), parcelmosaic::RingOfParcels());
    // The caller's area in plane order (X easting).
    TPointList area;
    for (const auto &[u, v] : std::vector<std::pair<double, double>>{{10, 10}, {90, 10}, {90, 90}, {10, 90}})
        area.AddPoint(kUldkE0 + u, kUldkN0 + v, 0);
    std::shared_ptr<ICadModelEntities> entities;
    TKvoGeoportal::PobierzDzialkiZGeoportaluWObszarze(area, true, entities);
    ASSERT_TRUE(entities);
    EXPECT_EQ(UldkNumbers(entities), (QStringList{"A1", "A2", "B", "C", "D", "E", "F"}));
    int ids = 0, numbers = 0;
    for (int i = 0; i < entities->Get_Count(); ++i) {
        const auto e = entities->Item(i);
        if (e->Get_EntityType() != cmeText)
            continue;
        const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(e);
        if (e->Get_LayerName() == QLatin1String("Geoportal_dzialki-ID")) {
            ++ids;
            EXPECT_DOUBLE_EQ(text->Get_Height(), 0.5);
            EXPECT_EQ(text->Get_Alignment(), 7);
        } else if (e->Get_LayerName() == QLatin1String("Geoportal_dzialki-numery")) {
            ++numbers;
            EXPECT_EQ(text->Get_Alignment(), 13);
        }
    }
    EXPECT_EQ(ids, 7);
    EXPECT_EQ(numbers, 7);

    // Everything the area touches is drawn already: nothing is downloaded or returned.
    for (int i = 0; i < entities->Get_Count(); ++i)
        if (entities->Item(i)->Get_EntityType() == cmePolyline)
            fDrawing->AddObj(entities->Item(i)->Copy(), true);
    TKvoGeoportalDownloader::ClearCache();
    testsupport::LocalWebServer::Instance().ClearLog();
    std::shared_ptr<ICadModelEntities> again;
    TKvoGeoportal::PobierzDzialkiZGeoportaluWObszarze(area, true, again);
    EXPECT_TRUE(!again || again->Get_Count() == 0);
    EXPECT_EQ(Requests(), 0u);
}
