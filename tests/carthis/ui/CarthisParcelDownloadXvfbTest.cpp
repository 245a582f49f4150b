// The built program on a real X server (Xvfb) with a window manager (openbox), driven as a user
// drives it, every click and key through the X server (xdotool): Wektor > Pobieranie z Geoportalu >
// "Pobierz działkę z GUGiK ULDK" from the classic menu, a click in the editor while
// "Proszę czekać..." is open, the parcel drawn, Escape at the next pick. The parcel service is
// the local web server, whose address reaches the program through its settings file. A probe
// loaded into the program only tells where the windows, menus and drawing points are and what the
// drawing holds; a picture of the screen is kept among the test artifacts.
#include "CarthisXvfbProgramSupport.h"
#include "LocalWebServer.h"
#include "ParcelMosaicSupport.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "XvfbTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#if defined(CARTHIS_PROGRAM) && defined(CARTHIS_PARCEL_PROBE_PLUGINS)

namespace {

using namespace parcelmosaic;

const QString kShownPickPrompt = QStringLiteral("Wskaż_punkt_pobrania_działki:");

class CarthisParcelDownloadXvfb : public xvfbtest::TCarthisXvfbProgramTest
{
};

} // namespace

TEST_F(CarthisParcelDownloadXvfb, ParcelAtAPointClickedOnTheScreenIsDrawn)
{
    auto &web = testsupport::LocalWebServer::Instance();
    ASSERT_TRUE(web.Error().isEmpty()) << qPrintable(web.Error());
    const QString base = ServeMosaic(QStringLiteral("xvfb"));
    ASSERT_FALSE(base.isEmpty());
    web.ClearLog();

    // The user's settings: the classic menu, and the parcel service's address. The editor beside
    // the main window, showing the mosaic's cell (2, 7) at ten pixels a metre.
    StartProgramBesideEditor(QStringLiteral(CARTHIS_PROGRAM), QStringLiteral(CARTHIS_PARCEL_PROBE_PLUGINS),
                             "[Main]\nRibbon=0\n[Geoportal]\nULDK=" + base.toUtf8() + "\n");
    if (IsSkipped() || HasFatalFailure())
        return;
    const TMosaicPoint p = MosaicCellPoint(2, 7);
    EXPECT_EQ(Ask("view", QStringLiteral("%1 %2 0.1").arg(p.X, 0, 'f', 3).arg(p.Y, 0, 'f', 3))["done"].size(), 1u);

    // Wektor > Pobieranie z Geoportalu > Pobierz działkę z GUGiK ULDK.
    ASSERT_TRUE(ClickMenu("menu", QStringLiteral("Wektor")));
    ASSERT_TRUE(ClickMenu("item", QStringLiteral("Pobieranie_z_Geoportalu")));
    ASSERT_TRUE(ClickMenu("item", QStringLiteral("Pobierz_działkę_z_GUGiK_ULDK")));

    // The editor asks for the point while "Proszę czekać..." is open, and takes the click.
    auto picking = [&] {
        const std::map<QString, QStringList> e = ProbeLines(QStringLiteral("editor.txt"));
        return e.count(QStringLiteral("picking")) && e.at(QStringLiteral("picking")) == QStringList{QStringLiteral("1")}
               && e.count(QStringLiteral("prompt")) && e.at(QStringLiteral("prompt")).value(0).endsWith(kShownPickPrompt);
    };
    ASSERT_TRUE(WaitFor(picking)) << "no pick: " << qPrintable(Output());
    EXPECT_FALSE(WindowOf(QStringLiteral("TfrmProgressBar")).Id.isEmpty()) << "no progress window";
    const QStringList screen = Ask("where", QStringLiteral("%1 %2").arg(p.X, 0, 'f', 3).arg(p.Y, 0, 'f', 3))["screen"];
    ASSERT_EQ(screen.size(), 1);
    const QPoint at(screen[0].section(QLatin1Char(' '), 0, 0).toInt(), screen[0].section(QLatin1Char(' '), 1, 1).toInt());
    ClickAt(at);

    // The parcel drawn: outline, identifier and number; then the next pick.
    std::map<QString, QStringList> drawing;
    ASSERT_TRUE(WaitFor([&] {
        drawing = ProbeLines(QStringLiteral("editor.txt"));
        return drawing[QStringLiteral("entity")].size() >= 3 && picking();
    })) << "nothing drawn: " << qPrintable(Output());
    const QImage picture = fServer.Screen(fDir.filePath(QStringLiteral("screen.ppm")));
    EXPECT_FALSE(picture.isNull());
    picture.save(uitest::ArtifactFolder() + QStringLiteral("/CarthisParcelDownload-xvfb.png"), "PNG");

    const QStringList entities = drawing[QStringLiteral("entity")];
    ASSERT_EQ(entities.size(), 3) << qPrintable(entities.join(u'\n'));
    EXPECT_TRUE(entities[0].section(QLatin1Char(' '), 1, 1) == QStringLiteral("Geoportal_dzialki-granice"))
        << qPrintable(entities[0]);
    EXPECT_TRUE(entities[0].section(QLatin1Char(' '), 2).startsWith(
        QStringLiteral("KOD=GPDZI;id_localid=146518_8.0101.103;label=103;NAZWA_WOJ=mazowieckie;")))
        << qPrintable(entities[0]);
    EXPECT_EQ(drawing[QStringLiteral("vertex")].size(), 4);
    EXPECT_EQ(drawing[QStringLiteral("text")], QStringList({QStringLiteral("146518_8.0101.103"), QStringLiteral("103")}));

    // One request, for the clicked point (a pixel is a tenth of a metre).
    std::vector<QJsonObject> requests;
    for (const QJsonObject &r : web.Requests())
        if (r.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/uldk/xvfb/")))
            requests.push_back(r);
    ASSERT_EQ(requests.size(), 1u);
    const QStringList xy = QUrlQuery(requests[0].value(QStringLiteral("path")).toString().section(QLatin1Char('?'), 1))
                               .queryItemValue(QStringLiteral("xy"))
                               .split(QLatin1Char(','));
    ASSERT_EQ(xy.size(), 2);
    EXPECT_NEAR(xy[0].toDouble(), p.X, 0.2);
    EXPECT_NEAR(xy[1].toDouble(), p.Y, 0.2);

    // Escape in the editor ends the command: no pick, no modal window.
    fServer.XdoTool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(WaitFor([&] {
        const std::map<QString, QStringList> e = ProbeLines(QStringLiteral("editor.txt"));
        return e.count(QStringLiteral("picking")) && e.at(QStringLiteral("picking")) == QStringList{QStringLiteral("0")}
               && e.count(QStringLiteral("modal")) && e.at(QStringLiteral("modal")) == QStringList{QStringLiteral("-")};
    })) << "the command did not end";
    EXPECT_TRUE(WindowOf(QStringLiteral("TfrmProgressBar")).Id.isEmpty());
}

#endif
