// The editor window on a real X server (Xvfb): a window with a 100,000-entity drawing is resized,
// zoomed with the wheel and dragged over through real X events sent with xdotool. The window runs
// in a child process of this program (the tests' own process paints off screen); it checks that
// every image it shows is a finished drawing, and reports what the events did.
#include "TalvaneTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

namespace {

constexpr int XvfbEntityCount = 100000;
const char *const XvfbDirVariable = "CARTHIS_TALVANE_XVFB_DIR";

QString XvfbFile(const QString &aDir, const char *aName)
{
    return QDir(aDir).filePath(QString::fromLatin1(aName));
}

bool XvfbWaitForFile(const QString &aPath, int aMs)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(aPath) && t.elapsed() < aMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return QFile::exists(aPath);
}

void XvfbWriteFile(const QString &aPath, const QByteArray &aText)
{
    QFile f(aPath + QStringLiteral(".part"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aText);
    f.close();
    QFile::remove(aPath);
    ASSERT_TRUE(QFile::rename(aPath + QStringLiteral(".part"), aPath));
}

/// The image of a view drawn at once by a drawer of its own.
QImage XvfbReference(TTalvaneFrm &aFrm, const TRedrawFrame &aFrame)
{
    QImage image(aFrame.Image.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    TCadModelCanvasDrawer drawer;
    drawer.UseEntityIndex = true;
    drawer.BlackBackground = aFrm.BlackBackground();
    drawer.Canvas = &painter;
    drawer.CadView().SetPixelWidth(image.width());
    drawer.CadView().SetPixelHeight(image.height());
    drawer.CadView().SetScale(aFrame.Scale);
    drawer.CadView().SetCenter({aFrame.CenterX, aFrame.CenterY, 0});
    drawer.SetView();
    drawer.ClearScreen();
    drawer.DrawDrwLst(aFrm.CadDoc->Get_ModelSpace());
    drawer.Canvas = nullptr;
    return image;
}

// The window's side: run only as the child process that the test below starts.
TEST(DISABLED_TalvaneXvfbChild, RunWindow)
{
    const QString dir = qEnvironmentVariable(XvfbDirVariable);
    ASSERT_FALSE(dir.isEmpty());
    TTalvaneFrm frm;
    const auto space = frm.CadDoc->Get_ModelSpace();
    QRandomGenerator random(31);
    for (int i = 0; i < XvfbEntityCount; ++i) {
        double x, y;
        // A clear disc about the middle, where the window drag starts.
        do {
            x = random.bounded(10000.0);
            y = random.bounded(10000.0);
        } while (std::hypot(x - 5000, y - 5000) < 1500);
        space->Add3DPoly(TCadPoint3DArray{{x, y, 0}, {x + random.bounded(80.0), y + random.bounded(80.0), 0}});
    }
    frm.resize(800, 600);
    frm.show();
    int frames = 0, mismatches = 0;
    frm.OnFrameFinished = [&] {
        ++frames;
        const QImage reference = XvfbReference(frm, frm.ShownFrame());
        if (reference != frm.ShownFrame().Image) {
            if (mismatches == 0) {
                reference.save(uitest::ArtifactFolder() + QStringLiteral("/TalvaneFrm-xvfb-reference.png"), "PNG");
                frm.ShownFrame().Image.save(uitest::ArtifactFolder() + QStringLiteral("/TalvaneFrm-xvfb-frame.png"), "PNG");
            }
            ++mismatches;
        }
    };
    QElapsedTimer t;
    t.start();
    while (frames == 0 && t.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_GT(frames, 0);
    frm.ZoomAll();
    const int before = frames;
    while (frames == before && t.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const double startScale = frm.View().Scale();
    const int startWidth = frm.View().PixelWidth();
    const QPoint middle = frm.Img->mapTo(&frm, QPoint(frm.Img->width() / 2, frm.Img->height() / 2));
    XvfbWriteFile(XvfbFile(dir, "ready"), QByteArray::number(qulonglong(frm.winId())) + ' '
                                              + QByteArray::number(middle.x()) + ' ' + QByteArray::number(middle.y()));

    t.restart();
    while (!QFile::exists(XvfbFile(dir, "done")) && t.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Settle: the last image shows the last view.
    t.restart();
    while (t.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        const TRedrawFrame &shown = frm.ShownFrame();
        if (!frm.IsRedrawing() && shown.Scale == frm.View().Scale()
            && shown.Image.width() == frm.View().PixelWidth() && shown.Image.height() == frm.View().PixelHeight())
            break;
    }
    frm.grab().save(uitest::ArtifactFolder() + QStringLiteral("/TalvaneFrm-xvfb.png"), "PNG");
    const QByteArray result = "frames " + QByteArray::number(frames) + "\nmismatches " + QByteArray::number(mismatches)
                              + "\nscale " + QByteArray::number(frm.View().Scale() / startScale, 'g', 12) + "\nwidth "
                              + QByteArray::number(startWidth) + " " + QByteArray::number(frm.View().PixelWidth())
                              + "\nselected " + QByteArray::number(qulonglong(frm.SelectedEntities().size()))
                              + "\nshown " + QByteArray::number(frm.ShownFrame().Image.width()) + "\n";
    XvfbWriteFile(XvfbFile(dir, "result"), result);
}

class TalvaneXvfb : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (fChild.state() != QProcess::NotRunning) {
            fChild.kill();
            fChild.waitForFinished(5000);
        }
        if (fServer.state() != QProcess::NotRunning) {
            fServer.terminate();
            if (!fServer.waitForFinished(5000)) {
                fServer.kill();
                fServer.waitForFinished(5000);
            }
        }
    }

    void XdoTool(const QStringList &aArgs)
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), fDisplay);
        tool.setProcessEnvironment(env);
        tool.start(fXdoTool, aArgs);
        ASSERT_TRUE(tool.waitForFinished(10000)) << qPrintable(aArgs.join(QLatin1Char(' ')));
        EXPECT_EQ(tool.exitCode(), 0) << qPrintable(aArgs.join(QLatin1Char(' '))) << tool.readAllStandardError().constData();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }

    QProcess fServer, fChild;
    QString fDisplay, fXdoTool;
};

TEST_F(TalvaneXvfb, RealWindowTakesResizeWheelAndDrag)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    fXdoTool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || fXdoTool.isEmpty())
        GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup-debian.sh installs them)";
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    if (QDir(plugins + QStringLiteral("/platforms")).entryList({QStringLiteral("*xcb*")}).isEmpty())
        GTEST_SKIP() << "Qt has no X11 platform plugin here";

    // A display number nobody uses.
    int display = 0;
    for (int n = 77; n < 177 && display == 0; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))
            && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            display = n;
    ASSERT_NE(display, 0);
    fDisplay = QStringLiteral(":%1").arg(display);
    fServer.start(xvfb, {fDisplay, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(fServer.waitForStarted(10000));
    ASSERT_TRUE(XvfbWaitForFile(QStringLiteral("/tmp/.X11-unix/X%1").arg(display), 10000)) << "Xvfb did not start";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), fDisplay);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(XvfbDirVariable), dir.path());
    fChild.setProcessEnvironment(env);
    fChild.setProcessChannelMode(QProcess::MergedChannels);
    fChild.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_also_run_disabled_tests"),
                  QStringLiteral("--gtest_filter=DISABLED_TalvaneXvfbChild.RunWindow")});
    ASSERT_TRUE(fChild.waitForStarted(10000));
    const QString ready = XvfbFile(dir.path(), "ready");
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(ready) && fChild.state() == QProcess::Running && t.elapsed() < 120000)
        fChild.waitForFinished(50);
    ASSERT_TRUE(QFile::exists(ready)) << fChild.readAll().constData();
    QFile readyFile(ready);
    ASSERT_TRUE(readyFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> readyParts = readyFile.readAll().trimmed().split(' ');
    ASSERT_EQ(readyParts.size(), 3);
    const QString window = QString::fromLatin1(readyParts[0]);
    const int midX = readyParts[1].toInt(), midY = readyParts[2].toInt();
    const auto at = [](int v) { return QString::number(v); };

    // A window dragged from right to left, from the clear middle, selects what crosses it.
    XdoTool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, at(midX), at(midY)});
    XdoTool({QStringLiteral("mousedown"), QStringLiteral("1")});
    XdoTool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, at(midX - 100), at(midY - 80)});
    XdoTool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, at(midX - 220), at(midY - 170)});
    XdoTool({QStringLiteral("mouseup"), QStringLiteral("1")});

    XdoTool({QStringLiteral("windowsize"), window, QStringLiteral("1000"), QStringLiteral("760")});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XdoTool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("500"), QStringLiteral("400")});
    // Two notches forward at once, one back: the second stops the drawing the first started.
    XdoTool({QStringLiteral("click"), QStringLiteral("4")});
    XdoTool({QStringLiteral("click"), QStringLiteral("4")});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    XdoTool({QStringLiteral("click"), QStringLiteral("5")});
    XvfbWriteFile(XvfbFile(dir.path(), "done"), "done");

    ASSERT_TRUE(fChild.waitForFinished(120000));
    const QByteArray output = fChild.readAll();
    EXPECT_EQ(fChild.exitCode(), 0) << output.constData();
    QFile resultFile(XvfbFile(dir.path(), "result"));
    ASSERT_TRUE(resultFile.open(QIODevice::ReadOnly)) << output.constData();
    QMap<QByteArray, QList<QByteArray>> result;
    for (const QByteArray &line : resultFile.readAll().split('\n')) {
        QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 2)
            result[parts.takeFirst()] = parts;
    }
    EXPECT_EQ(result.value("mismatches").value(0), QByteArray("0")) << "an unfinished image was shown";
    EXPECT_GE(result.value("frames").value(0).toInt(), 3);
    EXPECT_NEAR(result.value("scale").value(0).toDouble(), 0.6, 1e-9);
    EXPECT_GT(result.value("width").value(1).toInt(), result.value("width").value(0).toInt());
    EXPECT_EQ(result.value("shown").value(0), result.value("width").value(1));
    EXPECT_GT(result.value("selected").value(0).toInt(), 0);
}

} // namespace
