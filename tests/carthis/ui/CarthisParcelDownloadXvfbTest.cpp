// The built program on a real X server (Xvfb) with a window manager (openbox), driven as a user
// drives it, every click and key through the X server (xdotool): Wektor > Pobieranie z Geoportalu >
// "Pobierz działkę z GUGiK ULDK" from the classic menu, a click in the editor while
// "Proszę czekać..." is open, the parcel drawn, Escape at the next pick. The parcel service is
// the local web server, whose address reaches the program through its settings file. A probe
// loaded into the program only tells where the windows, menus and drawing points are and what the
// drawing holds; a picture of the screen is kept among the test artifacts.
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

class CarthisParcelDownloadXvfb : public xvfbtest::TProbedProgramTest
{
protected:
    void TearDown() override
    {
        xvfbtest::StopProcess(fProgram);
        xvfbtest::StopProcess(fWindowManager);
        TProbedProgramTest::TearDown();
    }

    /// The centre of a menu title ("menu") or an open menu's item ("item") shown as aText.
    QPoint MenuPoint(const char *aKind, const QString &aText) const
    {
        const QStringList lines = ProbeLines(QStringLiteral("windows.txt"))[QLatin1String(aKind)];
        for (const QString &line : lines) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() >= 5 && parts[0] == aText)
                return QRect(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt()).center();
        }
        return {};
    }

    std::vector<xvfbtest::TXWindow> Windows() const { return xvfbtest::XWindows(fProbeDir); }
    xvfbtest::TXWindow WindowOf(const QString &aClass) const
    {
        for (const xvfbtest::TXWindow &w : Windows())
            if (w.Class == aClass)
                return w;
        return {};
    }

    void ClickAt(const QPoint &aAt)
    {
        fServer.XdoTool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(aAt.x()),
                         QString::number(aAt.y())});
        fServer.XdoTool({QStringLiteral("click"), QStringLiteral("1")});
    }

    /// Clicks the menu title or item aText once the probe shows it; false when it does not show.
    bool ClickMenu(const char *aKind, const QString &aText)
    {
        QPoint at;
        if (!WaitFor([&] { return !(at = MenuPoint(aKind, aText)).isNull(); }, 20000)) {
            QFile shown(QDir(fProbeDir).filePath(QStringLiteral("windows.txt")));
            shown.open(QIODevice::ReadOnly);
            ADD_FAILURE() << "not shown: " << qPrintable(aText) << "\n" << shown.readAll().constData();
            return false;
        }
        ClickAt(at);
        return true;
    }

    QProcess fWindowManager;
};

} // namespace

TEST_F(CarthisParcelDownloadXvfb, ParcelAtAPointClickedOnTheScreenIsDrawn)
{
    fServer.Start(QStringLiteral("1600x1000x24"));
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    ASSERT_FALSE(openbox.isEmpty()) << "openbox is needed (scripts/setup-debian.sh installs it)";
    fWindowManager.setProcessEnvironment(fServer.Environment());
    fWindowManager.start(openbox, {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(fWindowManager.waitForStarted(10000));

    auto &web = testsupport::LocalWebServer::Instance();
    ASSERT_TRUE(web.Error().isEmpty()) << qPrintable(web.Error());
    const QString base = ServeMosaic(QStringLiteral("xvfb"));
    ASSERT_FALSE(base.isEmpty());
    web.ClearLog();

    ASSERT_TRUE(fDir.isValid());
    fProbeDir = fDir.filePath(QStringLiteral("probe"));
    ASSERT_TRUE(QDir().mkpath(fProbeDir));
    fServer.PrepareProbedProgram(fProgram, fDir.path(), QStringLiteral(CARTHIS_PARCEL_PROBE_PLUGINS),
                                 QStringLiteral("carthisparcelprobe"), QStringLiteral("CARTHIS_PARCEL_PROBE_DIR"), fProbeDir);
    if (HasFatalFailure())
        return;
    // The user's settings: the classic menu, and the parcel service's address.
    const QString settings = fDir.filePath(QStringLiteral("XDG_DATA_HOME/Velmora"));
    ASSERT_TRUE(QDir().mkpath(settings));
    testsupport::WriteFileBytes(settings + QStringLiteral("/Carthis.ini"),
                                "[Main]\nRibbon=0\n[Geoportal]\nULDK=" + base.toUtf8() + "\n");
    fProgram.start(QStringLiteral(CARTHIS_PROGRAM), {});
    ASSERT_TRUE(fProgram.waitForStarted(10000));

    // The main window with its menu, and the editor.
    ASSERT_TRUE(WaitFor([&] { return !MenuPoint("menu", QStringLiteral("Wektor")).isNull(); }))
        << "no main window with its menu: " << qPrintable(Output());
    ASSERT_TRUE(WaitFor([&] { return !WindowOf(QStringLiteral("TTalvaneFrm")).Canvas.isEmpty(); }))
        << "no editor: " << qPrintable(Output());
    // The editor beside the main window, showing the mosaic's cell (2, 7) at ten pixels a metre.
    const xvfbtest::TXWindow main = WindowOf(QStringLiteral("TCarthisFrm"));
    const xvfbtest::TXWindow editor = WindowOf(QStringLiteral("TTalvaneFrm"));
    fServer.XdoTool({QStringLiteral("windowmove"), QStringLiteral("--sync"), main.Id, QStringLiteral("10"), QStringLiteral("30")});
    fServer.XdoTool({QStringLiteral("windowsize"), QStringLiteral("--sync"), editor.Id, QStringLiteral("900"), QStringLiteral("650")});
    fServer.XdoTool({QStringLiteral("windowmove"), QStringLiteral("--sync"), editor.Id, QStringLiteral("600"), QStringLiteral("60")});
    ASSERT_TRUE(WaitFor([&] {
        const xvfbtest::TXWindow w = WindowOf(QStringLiteral("TTalvaneFrm"));
        const xvfbtest::TXWindow m = WindowOf(QStringLiteral("TCarthisFrm"));
        return w.Rect.left() >= 600 && w.Canvas.width() > 500 && w.Canvas.height() > 300 && m.Rect.left() < 100
               && m.Rect.top() < 150;
    })) << "the windows did not move";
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
