// The editor window on a real X server (Xvfb): a window with a 100,000-entity drawing is resized,
// zoomed with the wheel and dragged over through real X events sent with xdotool. The window runs
// in a child process of this program (the tests' own process paints off screen); it checks that
// every image it shows is a finished drawing, and reports what the events did.
//
// The built program on a real X server, as a user runs it: the main window with the editor beside
// it, a drawing opened through the file dialog, a window selection deleted and undone, a line drawn
// and discarded at closing. A probe loaded into the program tells where its windows and buttons
// are and which dialogs it showed; what was kept is read back from the drawing's file.
#include "TalvaneTestSupport.h"
#include "XvfbTestSupport.h"

#include "CadModelDxfReader.h"
#include "Registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <functional>
#include <map>

namespace {

constexpr int XvfbEntityCount = 100000;
const char *const XvfbDirVariable = "CARTHIS_TALVANE_XVFB_DIR";

QString XvfbFile(const QString &aDir, const char *aName)
{
    return QDir(aDir).filePath(QString::fromLatin1(aName));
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

    // What the events did so far, for the test to wait on.
    t.restart();
    QElapsedTimer sinceState;
    sinceState.start();
    while (!QFile::exists(XvfbFile(dir, "done")) && t.elapsed() < 120000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (sinceState.elapsed() >= 20) {
            sinceState.restart();
            XvfbWriteFile(XvfbFile(dir, "state"),
                          "selected " + QByteArray::number(qulonglong(frm.SelectedEntities().size())) + "\nwidth "
                              + QByteArray::number(frm.width()) + "\nscale "
                              + QByteArray::number(frm.View().Scale() / startScale, 'g', 12) + "\n");
        }
    }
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
        fServer.Stop();
    }

    void XdoTool(const QStringList &aArgs) { fServer.XdoTool(aArgs); }

    /// Waits, with a deadline, until the window's reported value of aKey passes aCheck; false
    /// when the deadline passes or the window's process ends first.
    bool WaitChildState(const QString &aDir, const QByteArray &aKey, const std::function<bool(double)> &aCheck)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000 && fChild.state() == QProcess::Running) {
            QFile file(XvfbFile(aDir, "state"));
            if (file.open(QIODevice::ReadOnly))
                for (const QByteArray &line : file.readAll().split('\n'))
                    if (line.startsWith(aKey + ' ') && aCheck(line.mid(aKey.size() + 1).toDouble()))
                        return true;
            fChild.waitForFinished(20);
        }
        return false;
    }

    xvfbtest::TXvfbServer fServer;
    QProcess fChild;
};

TEST_F(TalvaneXvfb, RealWindowTakesResizeWheelAndDrag)
{
    fServer.Start(QStringLiteral("1280x1024x24"));
    if (IsSkipped() || HasFatalFailure())
        return;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = fServer.Environment();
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
    const QString state = dir.path();
    EXPECT_TRUE(WaitChildState(state, "selected", [](double n) { return n > 0; })) << "the drag selected nothing";

    XdoTool({QStringLiteral("windowsize"), window, QStringLiteral("1000"), QStringLiteral("760")});
    EXPECT_TRUE(WaitChildState(state, "width", [](double w) { return w == 1000; })) << "the window kept its size";
    XdoTool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("500"), QStringLiteral("400")});
    // Two notches forward at once, one back: the second stops the drawing the first started.
    XdoTool({QStringLiteral("click"), QStringLiteral("4")});
    XdoTool({QStringLiteral("click"), QStringLiteral("4")});
    EXPECT_TRUE(WaitChildState(state, "scale", [](double k) { return std::abs(k - 0.36) < 1e-9; }))
        << "two notches forward did not magnify twice";
    XdoTool({QStringLiteral("click"), QStringLiteral("5")});
    EXPECT_TRUE(WaitChildState(state, "scale", [](double k) { return std::abs(k - 0.6) < 1e-9; }))
        << "a notch back did not reduce";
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

// ---------------------------------------------------------------------------------------------
// The built program under X

#if defined(CARTHIS_PROGRAM) && defined(TALVANE_XVFB_PROBE_PLUGINS)

using xvfbtest::TXWindow;
using xvfbtest::XWindows;

/// Model-space entities of a DXF file as our reader reads them; -1 when it cannot be read.
int XEntityCount(const QString &aPath, std::vector<double> *aXs = nullptr)
{
    try {
        const auto doc = CmDocument::Create();
        TCadModelDxfReader(doc).ReadDXF(aPath);
        const auto space = doc->Get_ModelSpace();
        if (aXs)
            for (int i = 0; i < space->Get_Count(); ++i) {
                TCadPoint3D min, max;
                if (space->Item(i)->GetBoundingBox(min, max))
                    aXs->push_back(min.X);
            }
        return space->Get_Count();
    } catch (...) {
        return -1;
    }
}

QByteArray XChecksum(const QString &aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
               : QByteArray();
}

constexpr int XLineCount = 20;

class TalvaneXvfbProgram : public TalvaneXvfb
{
protected:
    void DiscardLineAtClosing(bool aEditorFirst);
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        fProbeDir = fDir.filePath(QStringLiteral("probe"));
        ASSERT_TRUE(QDir().mkpath(fProbeDir));
        fServer.Start(QStringLiteral("1600x1000x24"));
        if (IsSkipped() || HasFatalFailure())
            return;

        // A drawing of vertical lines side by side, written by ezdxf.
        fDrawing = fDir.filePath(QStringLiteral("linie.dxf"));
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, ezdxf\n"
                                     "doc = ezdxf.new('R2000')\n"
                                     "msp = doc.modelspace()\n"
                                     "for i in range(int(sys.argv[2])):\n"
                                     "    msp.add_line((i * 10, 0), (i * 10, 400))\n"
                                     "doc.saveas(sys.argv[1])\n"),
                      fDrawing, QString::number(XLineCount)});
        ASSERT_TRUE(python.waitForFinished(60000));
        if (python.exitCode() != 0)
            GTEST_SKIP() << "python3-ezdxf is needed: " << python.readAllStandardError().constData();
        ASSERT_EQ(XEntityCount(fDrawing), XLineCount);

        fServer.PrepareProbedProgram(fChild, fDir.path(), QStringLiteral(TALVANE_XVFB_PROBE_PLUGINS),
                                     QStringLiteral("talvanexvfbprobe"), QStringLiteral("CARTHIS_XVFB_PROBE_DIR"), fProbeDir);
        if (HasFatalFailure())
            return;
        // The user has ticked "don't show again" on the start screen: it would take the keyboard
        // two seconds after the main window shows.
        const QString registry = fDir.filePath(QStringLiteral("registry.ini"));
        TRegistry::SetRootFile(HKEY_CURRENT_USER, registry);
        {
            TRegistry user(HKEY_CURRENT_USER);
            ASSERT_TRUE(user.OpenKey(QStringLiteral("\\Software\\Velmora\\Common\\Intro"), true));
            user.WriteInteger(QStringLiteral("3"), 0);
        }
        TRegistry::SetRootFile(HKEY_CURRENT_USER, QString());
        QProcessEnvironment env = fChild.processEnvironment();
        env.insert(QStringLiteral("CARTHIS_REGISTRY_HKCU"), registry);
        // Settings, data and cache folders of this run alone: what other tests left in the shared
        // ones (a remembered folder or filter of the open dialog) changes what the keys do.
        for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString path = fDir.filePath(QLatin1String(folder));
            QDir().mkpath(path);
            env.insert(QLatin1String(folder), path);
        }
        fChild.setProcessEnvironment(env);
        fChild.setProcessChannelMode(QProcess::MergedChannels);
        fChild.start(QStringLiteral(CARTHIS_PROGRAM), QStringList());
        ASSERT_TRUE(fChild.waitForStarted(10000));
    }

    /// Waits, with a deadline, until aDone holds for the program's windows; false when the
    /// deadline passes or the program ends first.
    bool WaitFor(const std::function<bool(const std::vector<TXWindow> &)> &aDone, int aMs = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < aMs) {
            if (aDone(XWindows(fProbeDir)))
                return true;
            if (fChild.state() == QProcess::NotRunning || fChild.waitForFinished(20))
                return aDone(XWindows(fProbeDir));
        }
        return false;
    }

    /// The shown window of that class; empty when there is none.
    static TXWindow Find(const std::vector<TXWindow> &aWindows, const char *aClass)
    {
        for (const TXWindow &w : aWindows)
            if (w.Class == QLatin1String(aClass))
                return w;
        return {};
    }
    TXWindow Window(const char *aClass) { return Find(XWindows(fProbeDir), aClass); }

    /// A window that is shown and has the keyboard.
    bool WaitActive(const char *aClass, int aMs = 30000)
    {
        return WaitFor([aClass](const std::vector<TXWindow> &w) { return Find(w, aClass).Active; }, aMs);
    }

    void Click(const QPoint &aAt, int aButton = 1)
    {
        XdoTool({QStringLiteral("mousemove"), QString::number(aAt.x()), QString::number(aAt.y()), QStringLiteral("click"),
             QString::number(aButton)});
    }

    /// Lines of the probe's dialog log: one per dialog the program showed.
    QStringList Dialogs() const
    {
        QFile file(XvfbFile(fProbeDir, "dialogs.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString Output() { return QString::fromLocal8Bit(fChild.readAll()); }

    /// The probe's last listing of the windows, for messages.
    QString WindowsListing() const
    {
        QFile file(XvfbFile(fProbeDir, "windows.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    /// The editor shown beside the main window, with the drawing opened through Ctrl+O and the
    /// file dialog, the path typed as a user types it.
    void OpenDrawingInEditor()
    {
        ASSERT_TRUE(WaitFor([](const std::vector<TXWindow> &w) {
            return !Find(w, "TCarthisFrm").Id.isEmpty() && !Find(w, "TTalvaneFrm").Id.isEmpty();
        })) << "the main window and the editor did not show: " << qPrintable(Output());
        fEditor = Window("TTalvaneFrm");
        XdoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), fEditor.Id});
        ASSERT_TRUE(WaitActive("TTalvaneFrm")) << "the editor did not take the keyboard";
        XdoTool({QStringLiteral("key"), QStringLiteral("ctrl+o")});
        // The path typed into the dialog's file name, once that has the keyboard; Enter once it
        // reads the whole path (or only the file's name, when the dialog went into the folder as
        // its path was typed).
        const QString name = QStringLiteral("fileNameEdit");
        ASSERT_TRUE(WaitFor([&](const std::vector<TXWindow> &w) {
            const TXWindow dialog = Find(w, "TOpenDialogEx");
            return dialog.Active && dialog.Edits.count(name) && dialog.Edits.at(name).first;
        })) << "no open dialog with its file name to type: " << qPrintable(Dialogs().join(u'\n'));
        XdoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1"), fDrawing});
        ASSERT_TRUE(WaitFor([&](const std::vector<TXWindow> &w) {
            const TXWindow dialog = Find(w, "TOpenDialogEx");
            const QString typed = dialog.Edits.count(name) ? dialog.Edits.at(name).second : QString();
            return typed == fDrawing || typed == QFileInfo(fDrawing).fileName();
        })) << "the typed path did not arrive: " << qPrintable(Window("TOpenDialogEx").Edits[name].second);
        const QString title = QStringLiteral("Talvane_[") + QFileInfo(fDrawing).fileName() + QLatin1Char(']');
        const auto opened = [&](const std::vector<TXWindow> &w) {
            const TXWindow editor = Find(w, "TTalvaneFrm");
            return editor.Title == title && Find(w, "TOpenDialogEx").Id.isEmpty();
        };
        // The file name's completer may pop up as the path is typed and take the first Return
        // (it closes the popup and leaves the dialog open): Return again while the dialog still
        // has the keyboard, as a user would.
        bool done = false;
        for (int attempt = 0; attempt < 3 && !done; ++attempt) {
            if (attempt > 0 && !Window("TOpenDialogEx").Active)
                break;
            XdoTool({QStringLiteral("key"), QStringLiteral("Return")});
            done = WaitFor(opened, attempt < 2 ? 10000 : 30000);
        }
        ASSERT_TRUE(done || WaitFor(opened)) << "the drawing did not open; editor title "
                                             << qPrintable(Window("TTalvaneFrm").Title) << "; dialogs: "
                                             << qPrintable(Dialogs().join(u'\n')) << "; windows:\n"
                                             << qPrintable(WindowsListing());
        // Without a window manager nobody gives the keyboard back when the dialog closes.
        XdoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), fEditor.Id});
        ASSERT_TRUE(WaitActive("TTalvaneFrm")) << "the editor did not take the keyboard back";
        fEditor = Window("TTalvaneFrm");
        fCanvas = fEditor.Widgets[QStringLiteral("Img")];
        ASSERT_GT(fCanvas.width(), 300);
        ASSERT_GT(fCanvas.height(), 200);
    }

    /// The editor's title says whether changes are unsaved.
    bool WaitUnsaved(bool aUnsaved, int aMs = 30000)
    {
        return WaitFor([aUnsaved](const std::vector<TXWindow> &w) {
            const TXWindow editor = Find(w, "TTalvaneFrm");
            return !editor.Id.isEmpty() && editor.Title.endsWith(QLatin1Char('*')) == aUnsaved;
        }, aMs);
    }

    /// Waits until the drawing's file holds aCount entities (after a save through Ctrl+S).
    int WaitSavedCount(int aCount, const QByteArray &aBefore)
    {
        QElapsedTimer t;
        t.start();
        int count = -1;
        while (t.elapsed() < 30000) {
            if (XChecksum(fDrawing) != aBefore) {
                count = XEntityCount(fDrawing);
                if (count == aCount)
                    return count;
            }
            if (fChild.waitForFinished(20))
                break;
        }
        return count;
    }

    QTemporaryDir fDir;
    QString fProbeDir, fDrawing;
    TXWindow fEditor;
    QRect fCanvas;
};

TEST_F(TalvaneXvfbProgram, WindowSelectedEntitiesDeletedComeBackWithOneUndo)
{
    OpenDrawingInEditor();
    if (HasFatalFailure())
        return;
    // The lines stand in the middle of the fitted view: a window dragged from the clear right
    // to the clear left crosses all of them.
    const QPoint middle = fCanvas.center();
    const auto at = [](int v) { return QString::number(v); };
    XdoTool({QStringLiteral("mousemove"), at(fCanvas.right() - 30), at(middle.y() - 20), QStringLiteral("mousedown"),
         QStringLiteral("1"), QStringLiteral("mousemove"), at(middle.x() + 100), at(middle.y() - 10),
         QStringLiteral("mousemove"), at(middle.x()), at(middle.y()), QStringLiteral("mousemove"),
         at(middle.x() - 100), at(middle.y() + 10), QStringLiteral("mousemove"), at(fCanvas.left() + 30),
         at(middle.y() + 20), QStringLiteral("mouseup"), QStringLiteral("1")});
    XdoTool({QStringLiteral("key"), QStringLiteral("Delete")});
    ASSERT_TRUE(WaitUnsaved(true)) << "Delete changed nothing";

    // Saved now, the file holds none of them: the window caught all.
    QByteArray before = XChecksum(fDrawing);
    XdoTool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
    ASSERT_EQ(WaitSavedCount(0, before), 0) << "entities left after the window selection and Delete";
    ASSERT_TRUE(WaitUnsaved(false));

    // One Ctrl+Z undoes the one deletion whole.
    XdoTool({QStringLiteral("key"), QStringLiteral("ctrl+z")});
    ASSERT_TRUE(WaitUnsaved(true));
    before = XChecksum(fDrawing);
    XdoTool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
    EXPECT_EQ(WaitSavedCount(XLineCount, before), XLineCount) << "entities back after one Ctrl+Z";
    std::vector<double> xs;
    XEntityCount(fDrawing, &xs);
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(int(xs.size()), XLineCount);
    for (int i = 0; i < XLineCount; ++i)
        EXPECT_NEAR(xs[size_t(i)], i * 10.0, 1e-9);
    // Nothing asked beyond the file dialog.
    QStringList asked = Dialogs();
    asked.removeIf([](const QString &aLine) { return aLine.startsWith(QLatin1String("dialog TOpenDialogEx ")); });
    EXPECT_TRUE(asked.isEmpty()) << qPrintable(asked.join(u'\n'));
}

// Which window the user closes first with a line drawn and not saved: the editor, then the main
// window; or the main window alone, which ends the program with the editor still open.
void TalvaneXvfbProgram::DiscardLineAtClosing(bool aEditorFirst)
{
    OpenDrawingInEditor();
    if (HasFatalFailure())
        return;
    const QByteArray checksum = XChecksum(fDrawing);
    ASSERT_FALSE(checksum.isEmpty());

    // A line from the tool bar: two clicks in clear parts of the canvas, the right button ends it.
    const auto tool = fEditor.Buttons.find(QStringLiteral("ButtonDrawLine"));
    ASSERT_NE(tool, fEditor.Buttons.end()) << "no line tool on the tool bar";
    Click(tool->second.center());
    Click({fCanvas.left() + 40, fCanvas.top() + 40});
    Click({fCanvas.left() + 60, fCanvas.bottom() - 40});
    Click({fCanvas.left() + 60, fCanvas.bottom() - 40}, 3);
    ASSERT_TRUE(WaitUnsaved(true)) << "no line was drawn";

    // Closing asks; the answer is "Nie".
    const QString question = QStringLiteral("Rysunek_został_zmieniony");
    const TXWindow main = Window("TCarthisFrm");
    ASSERT_FALSE(main.Id.isEmpty());
    fServer.CloseWindow(aEditorFirst ? fEditor.Id : main.Id);
    TXWindow box;
    ASSERT_TRUE(WaitFor([&](const std::vector<TXWindow> &w) {
        for (const TXWindow &window : w)
            if (window.Class == QLatin1String("TVmMessageDialog") && window.Buttons.count(QStringLiteral("Nie"))
                && Dialogs().join(u'\n').contains(question))
                box = window;
        return !box.Id.isEmpty();
    })) << "no save question: " << qPrintable(Dialogs().join(u'\n'));
    Click(box.Buttons[QStringLiteral("Nie")].center());
    if (aEditorFirst) {
        ASSERT_TRUE(WaitFor([](const std::vector<TXWindow> &w) {
            return Find(w, "TTalvaneFrm").Id.isEmpty() && Find(w, "TVmMessageDialog").Id.isEmpty();
        })) << "the editor stayed open";
        // Closing the main window ends the program without a second question.
        fServer.CloseWindow(main.Id);
    }
    QElapsedTimer t;
    t.start();
    int secondQuestions = 0;
    QStringList seconds;
    while (fChild.state() != QProcess::NotRunning && t.elapsed() < 30000) {
        // A question after all would hold the program: answered "Nie" and counted.
        for (const TXWindow &w : XWindows(fProbeDir))
            if (w.Class == QLatin1String("TVmMessageDialog") && w.Buttons.count(QStringLiteral("Nie")) && w.Id != box.Id) {
                ++secondQuestions;
                seconds << w.Class + QLatin1Char(' ') + w.Title + QLatin1Char(' ') + w.Id + QStringLiteral(" after ") + box.Id;
                box = w;
                Click(w.Buttons.at(QStringLiteral("Nie")).center());
            }
        fChild.waitForFinished(20);
    }
    const QStringList dialogs = Dialogs();
    EXPECT_EQ(dialogs.filter(question).size(), 1) << qPrintable(dialogs.join(u'\n'));
    EXPECT_EQ(secondQuestions, 0) << qPrintable(seconds.join(u'\n'));
    EXPECT_EQ(fChild.state(), QProcess::NotRunning) << "the program still runs with its windows closed";
    EXPECT_EQ(fChild.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(fChild.exitCode(), 0) << qPrintable(Output());
    EXPECT_EQ(XChecksum(fDrawing), checksum) << "the discarded line reached the file";
}

TEST_F(TalvaneXvfbProgram, LineDiscardedAtClosingIsNotSavedAndTheProgramEnds)
{
    DiscardLineAtClosing(true);
}

TEST_F(TalvaneXvfbProgram, LineDiscardedAtTheMainWindowsCloseIsAskedForOnce)
{
    DiscardLineAtClosing(false);
}

#endif

} // namespace
