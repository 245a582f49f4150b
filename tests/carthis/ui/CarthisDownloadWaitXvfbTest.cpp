// The built program on a real X server (Xvfb) with a window manager (openbox), on its real event
// loop and clock: Wektor > Pobieranie z Geoportalu > "Pobierz granice gmin", a click in the
// editor, and a geoportal that holds the connection. The program stays alive while it waits (its
// probe, which runs on the program's event loop, keeps reporting), the download wait window
// shows, and Escape pressed through the X server ends the command within a second. A probe loaded
// into the program only tells where the windows, menus and drawing points are.
#include "CarthisXvfbProgramSupport.h"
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

class CarthisDownloadWaitXvfb : public xvfbtest::TCarthisXvfbProgramTest
{
protected:
    /// A line of the editor's report ("prompt", "picking", "modal").
    QString Editor(const char *aKey) const
    {
        return ProbeLines(QStringLiteral("editor.txt"))[QLatin1String(aKey)].value(0);
    }
};

} // namespace

TEST_F(CarthisDownloadWaitXvfb, EscapeStopsAHeldDownloadOfBoundaries)
{
    auto &web = testsupport::LocalWebServer::Instance();
    ASSERT_TRUE(web.Error().isEmpty()) << qPrintable(web.Error());
    // The program trusts the system's certificates only: the geoportal is a port that takes the
    // connection and then says nothing at all.
    const QUrl held(web.SilentUrl(QStringLiteral("/gminy")));
    const QString host = held.host() + QLatin1Char(':') + QString::number(held.port()) + held.path();
    // The user's settings: the classic menu, and the geoportal's address.
    StartProgramBesideEditor(QStringLiteral(CARTHIS_PROGRAM), QStringLiteral(CARTHIS_PARCEL_PROBE_PLUGINS),
                             "[Main]\nRibbon=0\n[Geoportal]\nGeoportal=" + host.toUtf8() + "\n");
    if (IsSkipped() || HasFatalFailure())
        return;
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

    // The key goes where the user presses it: the wait window, raised and focused first (the
    // window manager may not have given it the focus yet on a busy machine). A key the server
    // dropped while the focus moved is pressed again, as a user would press it, and the time
    // is counted from the press that stopped the download.
    const auto stopped = [&] {
        return Editor("modal") == QLatin1String("-")
               && Editor("prompt").contains(QStringLiteral("Pobieranie_nie_powiodło_się."));
    };
    QElapsedTimer sinceEscape;
    bool stop = false;
    for (int press = 0; press < 3 && !stop; ++press) {
        const QStringList waitWindows = fServer.SearchWindows(QStringLiteral("Proszę czekać"));
        const QString waitWindow = waitWindows.isEmpty() ? QString() : waitWindows.front();
        ASSERT_FALSE(waitWindow.isEmpty()) << "the wait window is not on the screen";
        // As a user looks before pressing: the window manager reports the wait window active,
        // and the server gives it the keyboard.
        QString active;
        for (int attempt = 0; attempt < 10 && active != waitWindow; ++attempt) {
            fServer.XdoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), waitWindow});
            active = QString::fromLatin1(fServer.XdoTool({QStringLiteral("getactivewindow")})).trimmed();
        }
        ASSERT_EQ(active, waitWindow) << "the wait window does not take the keyboard";
        fServer.XdoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), waitWindow});
        sinceEscape.start();
        fServer.XdoTool({QStringLiteral("key"), QStringLiteral("Escape")});
        stop = WaitFor(stopped, 5000);
    }
    ASSERT_TRUE(stop) << "the download did not stop: " << qPrintable(Editor("modal") + QLatin1Char(' ') + Editor("prompt"));
    // Within a second of the key, give or take the probe's report.
    EXPECT_LT(sinceEscape.elapsed(), 2000);
}

#endif
