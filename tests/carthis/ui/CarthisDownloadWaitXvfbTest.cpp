// The built program on a real X server (Xvfb) with a window manager (openbox), on its real event
// loop and clock: Wektor > Pobieranie z Geoportalu > "Pobierz granice gmin", a click in the
// editor, and a geoportal that holds the connection. The program stays alive while it waits (its
// probe, which runs on the program's event loop, keeps reporting), the download wait window
// shows, and Escape pressed through the X server ends the command within a second. A probe loaded
// into the program only tells where the windows, menus and drawing points are.
#include "LocalWebServer.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "XvfbTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#if defined(CARTHIS_PROGRAM) && defined(CARTHIS_PARCEL_PROBE_PLUGINS)

namespace {

class CarthisDownloadWaitXvfb : public xvfbtest::TProbedProgramTest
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
    xvfbtest::TXWindow WindowOf(const QString &aClass) const
    {
        for (const xvfbtest::TXWindow &w : xvfbtest::XWindows(fProbeDir))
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
    bool ClickMenu(const char *aKind, const QString &aText)
    {
        QPoint at;
        if (!WaitFor([&] { return !(at = MenuPoint(aKind, aText)).isNull(); }, 20000)) {
            ADD_FAILURE() << "not shown: " << qPrintable(aText);
            return false;
        }
        ClickAt(at);
        return true;
    }
    /// A line of the editor's report ("prompt", "picking", "modal").
    QString Editor(const char *aKey) const
    {
        return ProbeLines(QStringLiteral("editor.txt"))[QLatin1String(aKey)].value(0);
    }

    QProcess fWindowManager;
};

} // namespace

TEST_F(CarthisDownloadWaitXvfb, EscapeStopsAHeldDownloadOfBoundaries)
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
    web.ClearLog();
    // The program trusts the system's certificates only: the geoportal is a port that takes the
    // connection and then says nothing at all.
    const QUrl held(web.SilentUrl(QStringLiteral("/gminy")));
    const QString host = held.host() + QLatin1Char(':') + QString::number(held.port()) + held.path();

    ASSERT_TRUE(fDir.isValid());
    fProbeDir = fDir.filePath(QStringLiteral("probe"));
    ASSERT_TRUE(QDir().mkpath(fProbeDir));
    fServer.PrepareProbedProgram(fProgram, fDir.path(), QStringLiteral(CARTHIS_PARCEL_PROBE_PLUGINS),
                                 QStringLiteral("carthisparcelprobe"), QStringLiteral("CARTHIS_PARCEL_PROBE_DIR"), fProbeDir);
    if (HasFatalFailure())
        return;
    // The user's settings: the classic menu, and the geoportal's address.
    const QString settings = fDir.filePath(QStringLiteral("XDG_DATA_HOME/Velmora"));
    ASSERT_TRUE(QDir().mkpath(settings));
    testsupport::WriteFileBytes(settings + QStringLiteral("/Carthis.ini"),
                                "[Main]\nRibbon=0\n[Geoportal]\nGeoportal=" + host.toUtf8() + "\n");
    fProgram.start(QStringLiteral(CARTHIS_PROGRAM), {});
    ASSERT_TRUE(fProgram.waitForStarted(10000));

    ASSERT_TRUE(WaitFor([&] { return !MenuPoint("menu", QStringLiteral("Wektor")).isNull(); }))
        << "no main window with its menu: " << qPrintable(Output());
    ASSERT_TRUE(WaitFor([&] { return !WindowOf(QStringLiteral("TTalvaneFrm")).Canvas.isEmpty(); }))
        << "no editor: " << qPrintable(Output());
    const xvfbtest::TXWindow main = WindowOf(QStringLiteral("TCarthisFrm"));
    const xvfbtest::TXWindow editor = WindowOf(QStringLiteral("TTalvaneFrm"));
    fServer.XdoTool({QStringLiteral("windowmove"), QStringLiteral("--sync"), main.Id, QStringLiteral("10"), QStringLiteral("30")});
    fServer.XdoTool({QStringLiteral("windowsize"), QStringLiteral("--sync"), editor.Id, QStringLiteral("900"), QStringLiteral("650")});
    fServer.XdoTool({QStringLiteral("windowmove"), QStringLiteral("--sync"), editor.Id, QStringLiteral("600"), QStringLiteral("60")});
    ASSERT_TRUE(WaitFor([&] {
        const xvfbtest::TXWindow w = WindowOf(QStringLiteral("TTalvaneFrm"));
        const xvfbtest::TXWindow m = WindowOf(QStringLiteral("TCarthisFrm"));
        return w.Rect.left() >= 600 && w.Canvas.width() > 500 && w.Canvas.height() > 300 && m.Rect.left() < 100;
    })) << "the windows did not move";
    // A place in the 1992 system: easting, northing.
    const QString place = QStringLiteral("637100.000 488100.000");
    EXPECT_EQ(Ask("view", place + QStringLiteral(" 1"))["done"].size(), 1u);

    ASSERT_TRUE(ClickMenu("menu", QStringLiteral("Wektor")));
    ASSERT_TRUE(ClickMenu("item", QStringLiteral("Pobieranie_z_Geoportalu")));
    ASSERT_TRUE(ClickMenu("item", QStringLiteral("Pobierz_granice_gmin")));
    ASSERT_TRUE(WaitFor([&] { return Editor("picking") == QLatin1String("1"); })) << "no pick: " << qPrintable(Output());
    const QStringList screen = Ask("where", place)["screen"];
    ASSERT_EQ(screen.size(), 1);
    ClickAt(QPoint(screen[0].section(QLatin1Char(' '), 0, 0).toInt(), screen[0].section(QLatin1Char(' '), 1, 1).toInt()));

    // The server holds the request; the program lives on and shows the download's wait window.
    ASSERT_TRUE(WaitFor([&] { return Editor("modal") == QLatin1String("QDialog"); }, 10000))
        << "no wait window: " << qPrintable(Editor("modal") + QLatin1Char(' ') + Editor("prompt"));
    // The probe still answers from the program's event loop while the download waits.
    EXPECT_EQ(Ask("where", place)["screen"].size(), 1);
    const QImage picture = fServer.Screen(fDir.filePath(QStringLiteral("screen.ppm")));
    EXPECT_FALSE(picture.isNull());
    picture.save(uitest::ArtifactFolder() + QStringLiteral("/CarthisDownloadWait-xvfb.png"), "PNG");

    QElapsedTimer sinceEscape;
    sinceEscape.start();
    fServer.XdoTool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(WaitFor([&] { return Editor("modal") == QLatin1String("-")
                                     && Editor("prompt").contains(QStringLiteral("Pobieranie_nie_powiodło_się.")); },
                        10000))
        << "the download did not stop: " << qPrintable(Editor("modal") + QLatin1Char(' ') + Editor("prompt"));
    // Within a second of the key, give or take the probe's report.
    EXPECT_LT(sinceEscape.elapsed(), 2000);
}

#endif
