// "Oblicz objętość" run by a user of the built program on a real X server (Xvfb) with a window
// manager: the program starts with its main window and the built-in editor, the editor opens a
// pyramid drawn as four 3D faces (a DXF written by python3-ezdxf) through its open dialog, the
// ribbon's "3D" page and its button start the command, "Oblicz" computes against the plane H=0
// and "Raport" shows the report. Every step is a real X event from xdotool; the probe loaded into
// the program only tells where the windows, buttons and tabs are and what the labels and the
// report show. Pictures of the screen go to the test artifacts.
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "XvfbTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#if defined(CARTHIS_PROGRAM) && defined(CARTHIS_CADHOST_PROBE_PLUGINS)

namespace {

// A number as the window shows it ("1_600,00": blanks as "_", decimal comma); NaN without one.
double VolumeShownNumber(QString aText)
{
    aText.remove(QLatin1Char('_')).remove(QChar(0x00A0)).remove(QChar(0x202F));
    aText.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = aText.toDouble(&ok);
    return ok ? value : std::nan("");
}

class CarthisVolumeXvfb : public ::testing::Test
{
protected:
    void TearDown() override
    {
        xvfbtest::StopProcess(fProgram);
        xvfbtest::StopProcess(fWindowManager);
        fServer.Stop();
    }

    bool WaitFor(const std::function<bool()> &aDone, int aMs = 60000) { return xvfbtest::WaitFor(fProgram, aDone, aMs); }

    // The shown window that aFits takes; an empty one when none does.
    xvfbtest::TXWindow Window(const std::function<bool(const xvfbtest::TXWindow &)> &aFits) const
    {
        for (const xvfbtest::TXWindow &w : xvfbtest::XWindows(fProbeDir))
            if (aFits(w))
                return w;
        return {};
    }

    void Click(const QPoint &aAt)
    {
        fServer.XdoTool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(aAt.x()),
                         QString::number(aAt.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // A picture of the whole screen, from the X server's root window, kept as an artifact.
    void Screen(const char *aArtifact)
    {
        const QImage screen = fServer.Screen(fDir.filePath(QStringLiteral("screen.ppm")));
        EXPECT_FALSE(screen.isNull()) << aArtifact;
        screen.save(QDir(uitest::ArtifactFolder()).filePath(QLatin1String(aArtifact)), "PNG");
    }

    QString Output()
    {
        return QString::fromUtf8(fProgram.readAllStandardOutput()) + QString::fromUtf8(fProgram.readAllStandardError());
    }

    QTemporaryDir fDir;
    QString fProbeDir;
    xvfbtest::TXvfbServer fServer;
    QProcess fWindowManager;
    QProcess fProgram;
};

} // namespace

TEST_F(CarthisVolumeXvfb, VolumeOfAPyramidOpenedInTheEditorFromTheRibbon)
{
    fServer.Start(QStringLiteral("1600x1000x24"));
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty())
        GTEST_SKIP() << "the window manager openbox is needed (scripts/setup-debian.sh installs it)";
    fWindowManager.setProcessEnvironment(fServer.Environment());
    fWindowManager.start(openbox, {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(fWindowManager.waitForStarted(10000));

    ASSERT_TRUE(fDir.isValid());
    fProbeDir = fDir.filePath(QStringLiteral("probe"));
    ASSERT_TRUE(QDir().mkpath(fProbeDir));
    // The pyramid (written by python3-ezdxf): base 20 x 20 at height 0, apex 12 high, four 3D
    // faces on the layer "NMT"; its volume above the plane H=0 is 20 * 20 * 12 / 3 = 1600.
    const QString pyramid = fDir.filePath(QStringLiteral("pyramid.dxf"));
    ASSERT_TRUE(QFile::copy(testsupport::DataPath(QStringLiteral("terrain/pyramid_3dfaces.dxf")), pyramid));

    fServer.PrepareProbedProgram(fProgram, fDir.path(), QStringLiteral(CARTHIS_CADHOST_PROBE_PLUGINS),
                                 QStringLiteral("carthiscadhostprobe"), QStringLiteral("CARTHIS_CADHOST_PROBE_DIR"), fProbeDir);
    if (HasFatalFailure())
        return;
    fProgram.start(QStringLiteral(CARTHIS_PROGRAM), {});
    ASSERT_TRUE(fProgram.waitForStarted(10000));

    // The main window with its ribbon and the editor beside it.
    const auto isMain = [](const xvfbtest::TXWindow &w) { return w.Tabs.count(QStringLiteral("3D")) > 0; };
    const auto isEditor = [](const xvfbtest::TXWindow &w) { return !w.Canvas.isEmpty(); };
    ASSERT_TRUE(WaitFor([&] { return !Window(isMain).Id.isEmpty() && !Window(isEditor).Id.isEmpty(); }))
        << "no main window or editor: " << qPrintable(Output());
    // The start screen, when the program shows one, goes by itself or is closed as a user closes
    // it.
    const auto isIntro = [](const xvfbtest::TXWindow &w) { return w.Name.startsWith(QLatin1String("frmIntro")); };
    if (WaitFor([&] { return !Window(isIntro).Id.isEmpty(); }, 5000) &&
        !WaitFor([&] { return Window(isIntro).Id.isEmpty(); }, 10000))
        fServer.CloseWindow(Window(isIntro).Id);
    ASSERT_TRUE(WaitFor([&] { return Window(isIntro).Id.isEmpty(); }, 10000)) << "the start screen stayed";

    // The editor opens the pyramid through its open dialog (Ctrl+O, the file's path typed).
    const xvfbtest::TXWindow editor = Window(isEditor);
    fServer.XdoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor.Id});
    fServer.XdoTool({QStringLiteral("key"), QStringLiteral("--window"), editor.Id, QStringLiteral("ctrl+o")});
    const auto isOpenDialog = [&](const xvfbtest::TXWindow &w) { return w.Id != editor.Id && w.Class.contains(QLatin1String("Dialog")); };
    ASSERT_TRUE(WaitFor([&] { return !Window(isOpenDialog).Id.isEmpty(); }, 20000)) << "no open dialog";
    fServer.XdoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), pyramid});
    fServer.XdoTool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return Window(isEditor).Title.contains(QLatin1String("pyramid")); }, 30000))
        << "the editor did not open the drawing: " << qPrintable(Window(isEditor).Title);
    Screen("CarthisVolume-xvfb-drawing.png");

    // The ribbon's "3D" page, then its button "Oblicz objętość".
    xvfbtest::TXWindow main = Window(isMain);
    fServer.XdoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main.Id});
    // The window has a fixed size and the last tabs run under the tab bar's arrows: the tab's
    // first pixels are the part a user sees and clicks.
    const QRect tab = main.Tabs[QStringLiteral("3D")];
    ASSERT_TRUE(main.Rect.contains(tab.topLeft() + QPoint(6, tab.height() / 2))) << "the tab 3D is not shown";
    Click(tab.topLeft() + QPoint(6, tab.height() / 2));
    const QString button = QStringLiteral("Oblicz_objętość");
    ASSERT_TRUE(WaitFor([&] { return Window(isMain).Buttons.count(button) > 0; }, 20000)) << "no button " << qPrintable(button);
    Click(Window(isMain).Buttons[button].center());

    // The dialog: the model on the layer of the triangles, the plane at H=0; "Oblicz".
    const auto isVolume = [](const xvfbtest::TXWindow &w) { return w.Name == QLatin1String("TfrmMeshVolume"); };
    if (!WaitFor([&] { return !Window(isVolume).Id.isEmpty(); }, 20000)) {
        Screen("CarthisVolume-xvfb-no-dialog.png");
        QStringList shown;
        for (const xvfbtest::TXWindow &w : xvfbtest::XWindows(fProbeDir))
            shown << w.Name + QLatin1Char('/') + w.Class + QLatin1Char('/') + w.Title;
        FAIL() << "no volume dialog; shown: " << qPrintable(shown.join(QStringLiteral(", "))) << "; " << qPrintable(Output());
    }
    Click(Window(isVolume).Buttons[QStringLiteral("Oblicz")].center());
    // The window as one listing shows it with every figure and the button: a listing taken while
    // the dialog redraws may lack some of them.
    xvfbtest::TXWindow volume;
    ASSERT_TRUE(WaitFor([&] {
        volume = Window(isVolume);
        return std::isfinite(VolumeShownNumber(volume.Texts[QStringLiteral("LabelVolume")]))
               && volume.Texts.count(QStringLiteral("LabelWykop")) > 0 && volume.Texts.count(QStringLiteral("LabelNasyp")) > 0
               && volume.Buttons.count(QStringLiteral("Raport")) > 0;
    }, 60000))
        << "no volume shown";
    Screen("CarthisVolume-xvfb-result.png");
    EXPECT_NEAR(VolumeShownNumber(volume.Texts.at(QStringLiteral("LabelWykop"))), 1600, 1.6);
    EXPECT_NEAR(VolumeShownNumber(volume.Texts.at(QStringLiteral("LabelNasyp"))), 0, 1.6);
    EXPECT_NEAR(VolumeShownNumber(volume.Texts.at(QStringLiteral("LabelVolume"))), 1600, 1.6);

    // "Raport": the report names the model's layer and repeats the volumes.
    Click(volume.Buttons.at(QStringLiteral("Raport")).center());
    const auto isReport = [](const xvfbtest::TXWindow &w) { return w.Texts.count(QStringLiteral("Memo1")) > 0; };
    ASSERT_TRUE(WaitFor([&] { return !Window(isReport).Id.isEmpty(); }, 20000)) << "no report";
    const QString report = Window(isReport).Texts[QStringLiteral("Memo1")];
    Screen("CarthisVolume-xvfb-report.png");
    EXPECT_TRUE(report.contains(QStringLiteral("Powierzchnia_bazowa:_NMT"))) << qPrintable(report);
    EXPECT_TRUE(report.contains(QStringLiteral("Powierzchnia_2D:_400"))) << qPrintable(report);
    EXPECT_TRUE(report.contains(QStringLiteral("Objętość_wykopu:_") + volume.Texts.at(QStringLiteral("LabelWykop"))))
        << qPrintable(report);
    fServer.CloseWindow(Window(isReport).Id);
    ASSERT_TRUE(WaitFor([&] { return Window(isReport).Id.isEmpty(); }, 20000)) << "the report stayed open";
    fServer.CloseWindow(Window(isVolume).Id);
    EXPECT_TRUE(WaitFor([&] { return Window(isVolume).Id.isEmpty(); }, 20000)) << "the dialog stayed open";
}

#endif
