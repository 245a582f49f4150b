// The parcel analyses over a drawing without parcels, started from their menu items with the
// built-in editor as the drawing: the offer to download the parcels answered "Tak", the area
// clicked in the editor's canvas, the parcels asked of the local web server standing in for the
// parcel service (its address taken from the settings), drawn, and the analysis's table naming
// them by the drawing's handles. "Nie", a dead or failing service and an Escape at the pick leave
// the drawing as it was.
#include "CarthisWindowsTestSupport.h"

#include "ParcelMosaicSupport.h"

#include "AppIniFile.h"
#include "CadTableView.h"
#include "CoordsData.h"
#include "EntityQueriesView.h"
#include "KeyValueString.h"
#include "KvoGeoportal2Appl.h"
#include "KvoGeoportalDownloader.h"
#include "LocalWebServer.h"
#include "ProgressBarF.h"
#include "ProjectionsManager.h"
#include "StdMessageDialog.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QTimer>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

using carthistest::TCarthisWindowsTest;

namespace {

// The origin of the parcels, in the 1992 system (easting, northing).
constexpr double kE0 = 500000.0;
constexpr double kN0 = 600000.0;
const QString kParcelLayer = QStringLiteral("Geoportal_dzialki-granice");
const QString kParcelsInBuffer = QStringLiteral("Poligony (np. działki) we wskazanym poligonie");
const QString kParcelsUnderObject = QStringLiteral("Poligony (np. działki) na których znajduje się wskazany obiekt");

// The parcels of a small set, served by the local web server like the parcel service.
QString ServeParcels(const QString &aName, const std::vector<parcelmosaic::TSmallParcel> &aParcels)
{
    return parcelmosaic::ServeSmallParcels(aName, aParcels, kE0, kN0);
}

// Keeps the caption and message of every wait window shown.
class TWaitWindowsSeen : public QObject
{
public:
    QStringList Shown;

protected:
    bool eventFilter(QObject *aObject, QEvent *aEvent) override
    {
        if (aEvent->type() == QEvent::Show)
            if (auto *window = dynamic_cast<TfrmProgressBar *>(aObject))
                Shown << window->windowTitle() + QStringLiteral(": ") + window->lblMessage->text();
        return false;
    }
};

class CarthisAnalysisDownloadTest : public TCarthisWindowsTest
{
protected:
    void SetUp() override
    {
        auto &server = testsupport::LocalWebServer::Instance();
        ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
        server.UseForDownloads();
        fOldBase = TKvoGeoportalDownloader::ServiceBaseUrl();
        fOldWindow = TKvoGeoportal2Callback::ProgressWindow();
        TKvoGeoportalDownloader::ClearCache();
        TCarthisWindowsTest::SetUp();
        if (HasFatalFailure())
            return;
        // The coordinate systems come from the catalogue the program ships, as its start finds it
        // (named after the window's first showing, which would offer to personalize it).
        TProjectionsManager::SetShippedCatalogueFolder(QFileInfo(CoordsDataFile(QStringLiteral("Projections.csv"))).absolutePath());
        DoneGlobalProjectionsManager();
        // A quarter of a metre a pixel: the 100 m of the parcels fill most of the canvas.
        Editor->View().SetScale(0.25);
        Editor->View().SetCenter(TCadPoint3D{kE0 + 50, kN0 + 50, 0});
        Editor->Redraw(false);
        // A buffer around the middle of the parcels, and a building on two of them.
        Polygon(10, 10, 90, 90, QStringLiteral("Bufor"), QString());
        Building = Polygon(44, 34, 56, 38, QStringLiteral("Budynki"), QStringLiteral("KOD=BUBD;nazwa=Szkoła"));
        fDrawnBefore = ModelSpace()->Get_Count();
        AnswerModals();
        qApp->installEventFilter(&WaitWindows);
    }
    void TearDown() override
    {
        fModals.stop();
        qApp->removeEventFilter(&WaitWindows);
        for (TfrmCadTableView *table : TfrmCadTableView::OpenForms())
            delete table;
        TCarthisWindowsTest::TearDown();
        TKvoGeoportal2Callback::SetProgressWindow(fOldWindow);
        TKvoGeoportalDownloader::SetServiceBaseUrl(fOldBase);
        TKvoGeoportalDownloader::ClearCache();
        DoneGlobalProjectionsManager();
        TProjectionsManager::SetShippedCatalogueFolder(QString());
    }

    // A closed rectangle of the drawing (metres from the origin); its handle.
    QString Polygon(double aE0, double aN0, double aE1, double aN1, const QString &aLayer, const QString &aXData)
    {
        return AddClosedPolyline(TCadPoint3DArray{{kE0 + aE0, kN0 + aN0, 0},
                                                  {kE0 + aE1, kN0 + aN0, 0},
                                                  {kE0 + aE1, kN0 + aN1, 0},
                                                  {kE0 + aE0, kN0 + aN1, 0}},
                                 aLayer, aXData)
            ->Get_Handle();
    }
    // The service's address reaches the program through its settings, read as at its start.
    void UseService(const QString &aUrl)
    {
        AppIniWriteString(QStringLiteral("Geoportal"), QStringLiteral("ULDK"), aUrl);
        TKvoGeoportalDownloader::SetServiceBaseUrl(TKvoGeoportalDownloader::ReadServiceBaseUrlSetting());
        TKvoGeoportalDownloader::ClearCache();
        testsupport::LocalWebServer::Instance().ClearLog();
    }
    void ClickAt(double aE, double aN) { Input->Click(kE0 + aE, kN0 + aN); }

    // Answers the command's modal windows as the user would, and never leaves one waiting: each
    // message box with the next of Answers (closed when none is left), each layer selector
    // cancelled. What the boxes said is kept in Messages.
    void AnswerModals()
    {
        const auto answer = [this](QWidget *aModal) {
            if (auto *box = qobject_cast<TVmMessageDialog *>(aModal)) {
                Messages << box->Message()->text();
                QPushButton *button = Answers.empty() ? nullptr : box->Button(Answers.front());
                if (!Answers.empty())
                    Answers.pop_front();
                if (button)
                    button->click();
                else
                    box->reject();
            } else if (auto *view = dynamic_cast<TfrmEntityQueriesView *>(aModal); view && view->IsLayerSelector()) {
                ++LayerSelectors;
                view->reject();
            }
        };
        QObject::connect(&fModals, &QTimer::timeout, &fModals, [answer] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->isModal())
                    answer(w);
        });
        fModals.start(20);
    }

    // The parcels drawn in the editor: their numbers and handles.
    QMap<QString, QString> DrawnParcels()
    {
        QMap<QString, QString> parcels;
        const auto space = ModelSpace();
        for (int i = 0; i < space->Get_Count(); ++i) {
            const auto entity = space->Item(i);
            if (entity->Get_EntityType() == cmePolyline && entity->Get_LayerName() == kParcelLayer)
                parcels.insert(KvGetValue(entity->Get_XDataString(), QStringLiteral("label")), entity->Get_Handle());
        }
        return parcels;
    }
    // The handles listed by the table window with this title; empty when there is none.
    static QStringList TableHandles(const QString &aTitle)
    {
        for (TfrmCadTableView *table : TfrmCadTableView::OpenForms()) {
            if (table->windowTitle() != aTitle)
                continue;
            table->EnsureBuilt();
            QStringList handles;
            for (int r = 0; r < table->Model().RowCount(); ++r)
                handles << table->Model().RowHandle(r);
            handles.sort();
            return handles;
        }
        return {};
    }
    static QStringList TableTitles()
    {
        QStringList titles;
        for (TfrmCadTableView *table : TfrmCadTableView::OpenForms())
            titles << table->windowTitle();
        return titles;
    }
    // The points the service was asked about, in drawing units from the origin.
    static std::vector<std::pair<double, double>> AskedPoints()
    {
        std::vector<std::pair<double, double>> points;
        for (const QJsonObject &request : testsupport::LocalWebServer::Instance().Requests()) {
            const QUrl url(QStringLiteral("http://host") + request.value(QStringLiteral("path")).toString());
            const QStringList xy = QUrlQuery(url).queryItemValue(QStringLiteral("xy")).split(QLatin1Char(','));
            if (xy.size() == 2)
                points.emplace_back(xy[0].toDouble() - kE0, xy[1].toDouble() - kN0);
        }
        return points;
    }
    void ExpectDrawingUntouched()
    {
        EXPECT_EQ(ModelSpace()->Get_Count(), fDrawnBefore);
        EXPECT_TRUE(DrawnParcels().isEmpty());
    }

    QString Building;
    TWaitWindowsSeen WaitWindows;
    std::deque<TMsgDlgBtn> Answers;
    QStringList Messages;
    int LayerSelectors = 0;

private:
    QString fOldBase;
    TKvoGeoportal2Callback::TProgressWindow fOldWindow;
    QTimer fModals;
    int fDrawnBefore = 0;
};

TEST_F(CarthisAnalysisDownloadTest, YesDownloadsTheParcelsInThePickedAreaAndTheAnalysisListsThem)
{
    UseService(ServeParcels(QStringLiteral("ring"), parcelmosaic::RingOfParcels()));
    Answers = {mbYes};
    ClickAt(10, 50); // the buffer's left edge
    Trigger("MenuItemParcelsInBuffer");

    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("Nie znaleziono warstwy z działkami."))) << qPrintable(Messages[0]);
    EXPECT_TRUE(Input->Done());
    EXPECT_EQ(Input->Stuck, 0);
    EXPECT_EQ(Input->Prompts, QStringList{QStringLiteral("Wskaż bufor:")});
    // The download ran in the program's wait window.
    EXPECT_EQ(WaitWindows.Shown, QStringList{QStringLiteral("Proszę czekać...: Pobieranie działek z ULDK")});
    // The service was asked about points of the picked area only.
    const auto asked = AskedPoints();
    ASSERT_FALSE(asked.empty());
    for (const auto &[e, n] : asked) {
        EXPECT_TRUE(e >= 10 - 1.01 && e <= 90 + 1.01 && n >= 10 - 1.01 && n <= 90 + 1.01) << e << ' ' << n;
    }
    // Every parcel the area meets is drawn, with its number and identifier as labels.
    const auto parcels = DrawnParcels();
    EXPECT_EQ(parcels.keys(), (QStringList{"A1", "A2", "B", "C", "D", "E", "F"}));
    int labels = 0;
    for (int i = 0; i < ModelSpace()->Get_Count(); ++i)
        if (ModelSpace()->Item(i)->Get_LayerName() == QStringLiteral("Geoportal_dzialki-numery"))
            ++labels;
    EXPECT_EQ(labels, 7);
    // The analysis went on with them: the table names the drawn parcels by the drawing's handles.
    QStringList handles = parcels.values();
    handles.sort();
    EXPECT_EQ(TableHandles(kParcelsInBuffer), handles) << qPrintable(TableTitles().join(QLatin1Char('|')));
    EXPECT_EQ(LayerSelectors, 0);
}

TEST_F(CarthisAnalysisDownloadTest, ParcelsUnderAPickedObjectComeFromTheDownload)
{
    UseService(ServeParcels(QStringLiteral("ring"), parcelmosaic::RingOfParcels()));
    Answers = {mbYes};
    ClickAt(90, 20);   // the buffer's right edge
    ClickAt(47, 38);   // the building's upper edge, on parcel "E"
    Trigger("MenuItemListParcelsObjectsLocated");

    EXPECT_EQ(Messages.size(), 1);
    EXPECT_EQ(LayerSelectors, 0);
    EXPECT_TRUE(Input->Done());
    EXPECT_EQ(Input->Stuck, 0);
    EXPECT_EQ(Input->Prompts, (QStringList{QStringLiteral("Wskaż bufor:"), QStringLiteral("Wskaż element:")}));
    const auto parcels = DrawnParcels();
    ASSERT_EQ(parcels.size(), 7);
    // The building lies on "E" and "F".
    QStringList expected{parcels.value(QStringLiteral("E")), parcels.value(QStringLiteral("F"))};
    expected.sort();
    EXPECT_EQ(TableHandles(kParcelsUnderObject + QStringLiteral(" [%1]").arg(Building)), expected)
        << qPrintable(TableTitles().join(QLatin1Char('|')));
}

TEST_F(CarthisAnalysisDownloadTest, NoDownloadsNothingAndTheLayerSelectorFollows)
{
    UseService(ServeParcels(QStringLiteral("ring"), parcelmosaic::RingOfParcels()));
    Answers = {mbNo};
    Trigger("MenuItemParcelsInBuffer");

    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(LayerSelectors, 1);
    EXPECT_TRUE(AskedPoints().empty());
    EXPECT_EQ(testsupport::LocalWebServer::Instance().Requests().size(), 0u);
    ExpectDrawingUntouched();
    EXPECT_TRUE(TableTitles().isEmpty());
}

TEST_F(CarthisAnalysisDownloadTest, AFailedDownloadIsToldAndNothingIsDrawn)
{
    struct Case {
        const char *Name;
        QString Service;
        QString Told;
        bool Answered; // the service answered some of the requests
    };
    // Without "B" the service answers part of the boundary and then only with its error: the
    // parcels before the failure are not drawn as if they were all.
    auto withoutB = parcelmosaic::RingOfParcels();
    withoutB.erase(withoutB.begin() + 2);
    const Case cases[] = {
        {"dead server", QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("Problem z połączeniem internetowym."), false},
        {"service error part-way", ServeParcels(QStringLiteral("without-b"), withoutB),
         QStringLiteral("Usługa GUGiK zwróciła błąd."), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.clear();
        LayerSelectors = 0;
        UseService(c.Service);
        Answers = {mbYes, mbOK};
        ClickAt(10, 50);
        Trigger("MenuItemParcelsInBuffer");

        ASSERT_EQ(Messages.size(), 2);
        EXPECT_EQ(Messages[1], QStringLiteral("Nie pobrano działek z GUGiK ULDK.\r\n") + c.Told);
        EXPECT_EQ(AskedPoints().size() > 1, c.Answered);
        EXPECT_TRUE(Input->Done());
        EXPECT_EQ(Input->Stuck, 0);
        // The analysis stopped: no layer to choose, no table, nothing drawn.
        EXPECT_EQ(LayerSelectors, 0);
        EXPECT_TRUE(TableTitles().isEmpty());
        ExpectDrawingUntouched();
    }
}

TEST_F(CarthisAnalysisDownloadTest, EscapeAtTheAreaPickDrawsNothingAndTheCommandRunsAgain)
{
    UseService(ServeParcels(QStringLiteral("ring"), parcelmosaic::RingOfParcels()));
    Answers = {mbYes};
    Input->Key(Qt::Key_Escape);
    Trigger("MenuItemParcelsInBuffer");

    EXPECT_TRUE(Input->Done());
    EXPECT_EQ(Input->Stuck, 0);
    EXPECT_EQ(LayerSelectors, 1);
    EXPECT_EQ(testsupport::LocalWebServer::Instance().Requests().size(), 0u);
    ExpectDrawingUntouched();

    // Started again, the command downloads and lists the parcels.
    Answers = {mbYes};
    ClickAt(10, 50);
    Trigger("MenuItemParcelsInBuffer");
    EXPECT_TRUE(Input->Done());
    EXPECT_EQ(DrawnParcels().size(), 7);
    EXPECT_EQ(TableHandles(kParcelsInBuffer).size(), 7);
}

} // namespace
