// The geoportal drawing commands over a recording CAD link: geoportal GML drawn with its
// prompts, a WFS layer downloaded from the local web server for a picked place, area boxes
// taken into 1992 by their four corners, and the control-point description.
#include "KvoGeoportalUtils.h"

#include "CadClientApplicationIntf.h"
#include "GeoportalUtils.h"
#include "KeyValueString.h"
#include "LocalWebServer.h"
#include "RecordingCadLink.h"
#include "SimpleCoordinateTransformer.h"
#include "TestSupport.h"

#include "../coords/ManagerTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>

namespace {

// Picks answered from queues (an empty queue cancels); zooms recorded.
class TWfsPickApplication : public testsupport::TRecordingCadApplication
{
public:
    std::deque<TCadPoint3D> Points;
    std::deque<std::pair<TCadPoint3D, TCadPoint3D>> Rects;
    std::deque<std::shared_ptr<ICadModelEntity>> Entities;
    int Zooms = 0;
    bool GetPoint(const QString &, TCadPoint3D &aPoint) override
    {
        if (Points.empty())
            return false;
        aPoint = Points.front();
        Points.pop_front();
        return true;
    }
    bool GetRect(const QString &, TCadPoint3D &a, TCadPoint3D &b) override
    {
        if (Rects.empty())
            return false;
        std::tie(a, b) = Rects.front();
        Rects.pop_front();
        return true;
    }
    bool GetEntity(const QString &, std::shared_ptr<ICadModelEntity> &aEntity) override
    {
        if (Entities.empty())
            return false;
        aEntity = Entities.front();
        Entities.pop_front();
        return true;
    }
    void ZoomWindow(const TCadPoint3D &, const TCadPoint3D &) override { ++Zooms; }
};

class TWfsClientApplication : public ICadClientApplication
{
public:
    QStringList Messages;
    int MessageDlg(const QString &Msg, TMsgDlgType, TMsgDlgButtons, int) override
    {
        Messages << Msg;
        return mrOk;
    }
    void AppBringToFront(bool) override {}
    void AppSendToBack(bool) override {}
    void DisableStayOnTop() override {}
    void RestoreStayOnTop() override {}
    bool Get_StayOnTop() override { return false; }
};

class KvoGeoportalUtilsTest : public ::testing::Test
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
        fLink = std::make_shared<testsupport::TRecordingCadLink>();
        fApp = std::make_shared<TWfsPickApplication>();
        fLink->Application = fApp;
        fOldLink = SetCadLinkServices(fLink);
        fClient = std::make_shared<TWfsClientApplication>();
        SetCadClientApplication(fClient);
        const QUrl site(server.HttpsUrl(QStringLiteral("/site/wfsdraw")));
        const QString host = site.host() + QLatin1Char(':') + QString::number(site.port()) + site.path();
        SetGeoportalHosts({host, host, host});
    }
    void TearDown() override
    {
        SetGeoportalHosts(DefaultGeoportalHosts());
        SetCadClientApplication(nullptr);
        SetCadLinkServices(fOldLink);
        TKvoGeoportal::SetDocumentOpener({});
        fCatalogue.reset();
    }
    void Serve(const QString &aPath, const QByteArray &aBytes)
    {
        const QString file = testsupport::LocalWebServer::Instance().Dir() + QStringLiteral("/site/wfsdraw/") + aPath;
        QDir().mkpath(QFileInfo(file).path());
        testsupport::WriteFileBytes(file, aBytes);
    }
    static QByteArray Fixture(const QString &aName)
    {
        return testsupport::ReadFileBytes(testsupport::DataPath(QStringLiteral("webservices/geoportal/") + aName));
    }
    QStringList SentQueries() const
    {
        QStringList out;
        for (const QJsonObject &r : testsupport::LocalWebServer::Instance().Requests()) {
            const QString path = r.value(QStringLiteral("path")).toString();
            if (path.startsWith(QStringLiteral("/site/wfsdraw/")))
                out << path;
        }
        return out;
    }

    std::unique_ptr<cataloguetest::TScratchCatalogue> fCatalogue;
    std::shared_ptr<testsupport::TRecordingCadLink> fLink;
    std::shared_ptr<TWfsPickApplication> fApp;
    std::shared_ptr<ICadLinkServices> fOldLink;
    std::shared_ptr<TWfsClientApplication> fClient;
};

} // namespace

TEST_F(KvoGeoportalUtilsTest, GeoportalGmlIsDrawnWithItsPrompts)
{
    const QString path = testsupport::DataPath(QStringLiteral("webservices/geoportal/names.gml"));
    EXPECT_EQ(TKvoGeoportal::DrawGeoportalGML(path, QString(), nullptr, true), 3);
    ASSERT_EQ(fLink->Transfers.size(), 1u);
    const auto drawn = fLink->Transfers[0];
    int texts = 0, symbols = 0;
    for (int i = 0; i < drawn->Get_Count(); ++i) {
        texts += drawn->Item(i)->Get_EntityType() == cmeText;
        symbols += drawn->Item(i)->Get_EntityType() == cmeSymbol;
    }
    EXPECT_EQ(symbols, 0);
    EXPECT_EQ(texts, 4); // two place names, the commune's name and its identifier
    EXPECT_EQ(fApp->Zooms, 1);
    EXPECT_EQ(fLink->Prompts, (QStringList{QStringLiteral("Import z GUGiK WFS: Analizuję otrzymane dane..."),
                                           QStringLiteral("Import z GUGiK WFS: Zakończono. Wczytano 3 obiektów.")}));

    // A file without features draws nothing and says so.
    fLink->Prompts.clear();
    const QString empty = testsupport::LocalWebServer::Instance().Dir() + QStringLiteral("/empty.gml");
    testsupport::WriteFileBytes(empty, "<wfs:FeatureCollection xmlns:wfs=\"http://www.opengis.net/wfs/2.0\"/>");
    EXPECT_EQ(TKvoGeoportal::DrawGeoportalGML(empty, QString(), nullptr, false), 0);
    EXPECT_EQ(fLink->Transfers.size(), 1u);
    EXPECT_EQ(fLink->Prompts.last(), QStringLiteral("Import z GUGiK WFS: Zakończono. Wczytano 0 obiektów."));

    // A transfer that failed is not followed by the word that all was read, nor by a zoom.
    fLink->Prompts.clear();
    fLink->TransferStatus = ctsFailed;
    EXPECT_EQ(TKvoGeoportal::DrawGeoportalGML(path, QString(), nullptr, true), 0);
    EXPECT_EQ(fLink->Transfers.size(), 2u);
    EXPECT_EQ(fLink->Prompts, QStringList{QStringLiteral("Import z GUGiK WFS: Analizuję otrzymane dane...")});
    EXPECT_EQ(fApp->Zooms, 1);
    // Handles the drawing did not give back leave the objects drawn: the import is done.
    fLink->TransferStatus = ctsHandlesNotAssigned;
    EXPECT_EQ(TKvoGeoportal::DrawGeoportalGML(path, QString(), nullptr, true), 3);
    EXPECT_EQ(fLink->Prompts.last(), QStringLiteral("Import z GUGiK WFS: Zakończono. Wczytano 3 obiektów."));
    EXPECT_EQ(fApp->Zooms, 2);
}

TEST_F(KvoGeoportalUtilsTest, AnswerThatBreaksOffIsDrawnAsFarAsItGoesAndTheFaultIsShown)
{
    // The answer ends in the middle of its third feature (a server that failed while writing it).
    const QByteArray whole = Fixture(QStringLiteral("names.gml"));
    const QByteArray cut = whole.left(whole.indexOf("<ms:NAZWAGLOWNA>Sadowa"));
    const QString path = testsupport::LocalWebServer::Instance().Dir() + QStringLiteral("/cut.gml");
    testsupport::WriteFileBytes(path, cut);
    EXPECT_EQ(TKvoGeoportal::DrawGeoportalGML(path, QString(), nullptr, false), 2);
    ASSERT_EQ(fLink->Transfers.size(), 1u);
    ASSERT_EQ(fLink->Prompts.size(), 3) << qPrintable(fLink->Prompts.join(QLatin1Char('\n')));
    EXPECT_EQ(fLink->Prompts[1], QStringLiteral("Import z GUGiK WFS: Zakończono. Wczytano 2 obiektów."));
    EXPECT_TRUE(fLink->Prompts[2].startsWith(QStringLiteral("Import z GUGiK WFS: Błąd w otrzymanych danych: ")))
        << qPrintable(fLink->Prompts[2]);
    EXPECT_TRUE(fLink->Prompts[2].contains(QStringLiteral("cut.gml"))) << qPrintable(fLink->Prompts[2]);

    // A server that answers with a page of another kind: nothing is drawn and the fault is named.
    fLink->Prompts.clear();
    Serve(QStringLiteral("wss/service/PZGIK/PRG/WFS/AdministrativeBoundaries"),
          "<html><body>Internal error<br></body>");
    fApp->Points.push_back({637100, 488100, 0});
    TKvoGeoportal::DownloadAndDrawGeoportalWFS(true, TGeoportalWfsType::A03_Granice_gmin, false);
    EXPECT_EQ(fLink->Transfers.size(), 1u);
    ASSERT_EQ(fLink->Prompts.size(), 4) << qPrintable(fLink->Prompts.join(QLatin1Char('\n')));
    EXPECT_EQ(fLink->Prompts[2], QStringLiteral("Import z GUGiK WFS: Zakończono. Wczytano 0 obiektów."));
    EXPECT_TRUE(fLink->Prompts[3].startsWith(QStringLiteral("Import z GUGiK WFS: Błąd w otrzymanych danych: ")))
        << qPrintable(fLink->Prompts[3]);
}

TEST_F(KvoGeoportalUtilsTest, BoundaryCommandDownloadsTheSquareSouthEastOfThePoint)
{
    Serve(QStringLiteral("wss/service/PZGIK/PRG/WFS/AdministrativeBoundaries"), Fixture(QStringLiteral("names.gml")));
    testsupport::LocalWebServer::Instance().ClearLog();
    // A point in 1992 (x easting, y northing).
    fApp->Points.push_back({637100, 488100, 0});
    TKvoGeoportal::DownloadAndDrawGeoportalWFS(true, TGeoportalWfsType::A03_Granice_gmin, false);
    const QStringList sent = SentQueries();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains(QStringLiteral("BBOX=488095,637100,488100,637105,"))) << qPrintable(sent[0]);
    ASSERT_EQ(fLink->Transfers.size(), 1u);
    EXPECT_EQ(fLink->Prompts.first(), QStringLiteral("Import granic z GUGiK WFS: Pobieram dane..."));
    EXPECT_EQ(fLink->Prompts.last(), QStringLiteral("Import z GUGiK WFS: Zakończono. Wczytano 3 obiektów."));
    EXPECT_EQ(fApp->Zooms, 0);

    // The place names have no file on the server: nothing is drawn.
    fLink->Prompts.clear();
    fApp->Rects.push_back({{637000, 488000, 0}, {637200, 488300, 0}});
    TKvoGeoportal::NazwyGeograficzne();
    EXPECT_EQ(fLink->Transfers.size(), 1u);
    EXPECT_EQ(fLink->Prompts, (QStringList{QStringLiteral("Import nazw geograficznych z GUGiK WFS: Pobieram dane..."),
                                           QStringLiteral("Import nazw geograficznych z GUGiK WFS: Pobieranie nie powiodło się.")}));

    // No pick, or a place in no known system: nothing is asked of the server.
    testsupport::LocalWebServer::Instance().ClearLog();
    TKvoGeoportal::DownloadAndDrawGeoportalWFS(true, TGeoportalWfsType::A01_Granice_wojewodztw, false);
    fApp->Points.push_back({-9e7, -9e7, 0});
    TKvoGeoportal::DownloadAndDrawGeoportalWFS(true, TGeoportalWfsType::A01_Granice_wojewodztw, false);
    EXPECT_TRUE(SentQueries().isEmpty());
    EXPECT_EQ(fClient->Messages, QStringList{QStringLiteral("Nie rozpoznano układu współrzędnych.")});
}

TEST_F(KvoGeoportalUtilsTest, AreaBoxesGoTo1992ByTheirFourCorners)
{
    // A square of 2 km in the 2000 system's zone 7, away from the 1992 system's meridian: the
    // grids are turned against each other, so the corners off the diagonal stick out.
    const double n1 = 5800000, e1 = 7550000, n2 = 5802000, e2 = 7552000;
    fApp->Rects.push_back({{e1, n1, 0}, {e2, n2, 0}});
    double nMin = 0, nMax = 0, eMin = 0, eMax = 0;
    QString system;
    ASSERT_TRUE(TKvoGeoportal::AskGeoportalArea(false, nMin, system, eMax, nMax, eMin));
    EXPECT_EQ(system, QStringLiteral("2000/7"));
    std::shared_ptr<ICoordinate3DTransformer> to1992;
    ASSERT_TRUE(TSimpleCoordinateTransformer::TryCreate(system, QStringLiteral("1992"), to1992, true));
    std::vector<std::pair<double, double>> corners; // (n92, e92)
    for (const auto &[n, e] : {std::pair{n1, e1}, std::pair{n2, e2}, std::pair{n1, e2}, std::pair{n2, e1}}) {
        double e92 = 0, n92 = 0;
        ASSERT_TRUE(to1992->Transform(e, n, e92, n92));
        EXPECT_GE(n92, nMin - 1e-6);
        EXPECT_LE(n92, nMax + 1e-6);
        EXPECT_GE(e92, eMin - 1e-6);
        EXPECT_LE(e92, eMax + 1e-6);
        corners.push_back({n92, e92});
    }
    // The box reaches each of its sides through a corner, and one corner off the rectangle's
    // first diagonal lies more than 10 m outside the box of the diagonal's two corners.
    const double dNMin = std::min(corners[0].first, corners[1].first), dNMax = std::max(corners[0].first, corners[1].first);
    const double dEMin = std::min(corners[0].second, corners[1].second), dEMax = std::max(corners[0].second, corners[1].second);
    bool outside = false;
    for (size_t i = 2; i < 4; ++i)
        outside = outside || corners[i].first < dNMin - 10 || corners[i].first > dNMax + 10 ||
                  corners[i].second < dEMin - 10 || corners[i].second > dEMax + 10;
    EXPECT_TRUE(outside);
    double lowest = 1e20;
    for (const auto &c : corners)
        lowest = std::min(lowest, c.first);
    EXPECT_DOUBLE_EQ(nMin, lowest);
}

TEST_F(KvoGeoportalUtilsTest, ControlPointDescriptionWantsASymbolAndOpensOnlyDocuments)
{
    QStringList opened;
    TKvoGeoportal::SetDocumentOpener([&](const QString &aFile) {
        opened << aFile;
        return true;
    });
    auto entities = std::make_shared<CmEntities>();
    const auto text = entities->AddText(QStringLiteral("6131"), {637100, 488100, 0}, 1);
    fApp->Entities.push_back(text);
    TKvoGeoportal::OpisTopoOsn();
    EXPECT_EQ(fLink->Prompts.last(), QStringLiteral(": Niewłaściwy element. Oczekiwano symbolu osnowy."));
    TKvoGeoportal::OpisTopoOsn();
    EXPECT_EQ(fLink->Prompts.last(), QStringLiteral(": Nie wskazano elementu."));
    EXPECT_TRUE(opened.isEmpty());
}
