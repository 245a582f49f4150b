// Helpers of the tests that run windows on a real X server (Xvfb): the server itself, X tools
// run on it (xdotool, a window manager's close request), the environment of the built program
// with a probe loaded into it, and what the probe says of the shown windows ("windows.txt", see
// XvfbProbeSupport.h).
#pragma once

#include "CoordsData.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace xvfbtest {

/// \brief Ends a process that still runs: asked first, killed when it does not end in time.
inline void StopProcess(QProcess &aProcess)
{
    if (aProcess.state() == QProcess::NotRunning)
        return;
    aProcess.terminate();
    if (!aProcess.waitForFinished(5000)) {
        aProcess.kill();
        aProcess.waitForFinished(5000);
    }
}

/// \brief Waits, with a deadline, until aDone holds; false when the deadline passes or aProgram
/// ends first (aDone is asked once more then).
inline bool WaitFor(QProcess &aProgram, const std::function<bool()> &aDone, int aMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < aMs) {
        if (aDone())
            return true;
        if (aProgram.state() == QProcess::NotRunning || aProgram.waitForFinished(20))
            return aDone();
    }
    return false;
}

/// \brief An X server of a test's own, with the tools that send it events.
class TXvfbServer
{
public:
    ~TXvfbServer() { Stop(); }

    /// \brief Starts Xvfb with the screen given ("1600x1000x24") on a display number nobody uses
    /// (the server chooses it and says which: tests run side by side). Skips the test when the X
    /// tools or Qt's X plugin are missing here; the caller returns when the test is skipped or
    /// failed.
    void Start(const QString &aScreen)
    {
        fXdoTool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() || fXdoTool.isEmpty())
            GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup-debian.sh installs them)";
        const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
        if (QDir(plugins + QStringLiteral("/platforms")).entryList({QStringLiteral("*xcb*")}).isEmpty())
            GTEST_SKIP() << "Qt has no X11 platform plugin here";
        fServer.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                       aScreen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(fServer.waitForStarted(10000)) << "Xvfb did not start";
        QElapsedTimer started;
        started.start();
        while (!fServer.canReadLine() && fServer.state() == QProcess::Running && started.elapsed() < 20000)
            fServer.waitForReadyRead(50);
        bool number = false;
        const int display = fServer.readLine().trimmed().toInt(&number);
        ASSERT_TRUE(number) << "Xvfb did not start: " << fServer.readAllStandardError().constData();
        fDisplay = QStringLiteral(":%1").arg(display);
    }

    void Stop() { StopProcess(fServer); }

    /// \brief The environment of this program with DISPLAY naming the server.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), fDisplay);
        return env;
    }

    /// \brief Runs a helper on the X server; its standard output. A failure fails the test.
    QByteArray Run(const QString &aProgram, const QStringList &aArgs) const
    {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start(aProgram, aArgs);
        EXPECT_TRUE(tool.waitForFinished(30000)) << qPrintable(aArgs.join(QLatin1Char(' ')));
        EXPECT_EQ(tool.exitCode(), 0) << qPrintable(aArgs.join(QLatin1Char(' '))) << tool.readAllStandardError().constData();
        return tool.readAllStandardOutput();
    }

    /// \brief Runs xdotool on the server (real X events, window searches); its standard output.
    QByteArray XdoTool(const QStringList &aArgs) const { return Run(fXdoTool, aArgs); }

    /// \brief The ids of the shown windows whose names match aPattern. xdotool's search stops with
    /// an X error when a window goes while it looks (a tooltip, a menu closing): the search is
    /// tried again, a few times, before it counts as finding nothing.
    QStringList SearchWindows(const QString &aPattern) const
    {
        QStringList found;
        for (int attempt = 0; attempt < 5 && found.isEmpty(); ++attempt) {
            QProcess tool;
            tool.setProcessEnvironment(Environment());
            tool.start(fXdoTool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), aPattern});
            if (!tool.waitForFinished(30000))
                break;
            found = QString::fromLatin1(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (QString &id : found)
                id = id.trimmed();
        }
        return found;
    }

    /// \brief A picture of the whole screen, read from the server's root window through Xlib
    /// (no X tool needed), written to aScratch (a PPM file) on the way; a null picture when it
    /// could not be read.
    QImage Screen(const QString &aScratch) const
    {
        Run(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import ctypes, sys\n"
                            "class XImage(ctypes.Structure):\n"
                            "    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),\n"
                            "                ('format', ctypes.c_int), ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int),\n"
                            "                ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int),\n"
                            "                ('bitmap_pad', ctypes.c_int), ('depth', ctypes.c_int),\n"
                            "                ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int)]\n"
                            "x = ctypes.cdll.LoadLibrary('libX11.so.6')\n"
                            "x.XOpenDisplay.restype = ctypes.c_void_p\n"
                            "x.XOpenDisplay.argtypes = [ctypes.c_char_p]\n"
                            "x.XDefaultRootWindow.restype = ctypes.c_ulong\n"
                            "x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]\n"
                            "x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]\n"
                            "x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]\n"
                            "x.XGetImage.restype = ctypes.POINTER(XImage)\n"
                            "x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,\n"
                            "                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]\n"
                            "d = x.XOpenDisplay(None)\n"
                            "if not d: sys.exit(2)\n"
                            "w, h = x.XDisplayWidth(d, 0), x.XDisplayHeight(d, 0)\n"
                            "i = x.XGetImage(d, x.XDefaultRootWindow(d), 0, 0, w, h, 0xffffffff, 2).contents\n"
                            "if i.bits_per_pixel != 32 or i.byte_order != 0: sys.exit(3)\n"
                            "data = ctypes.string_at(i.data, i.bytes_per_line * h)\n"
                            "rgb = bytearray(w * h * 3)\n"
                            "for y in range(h):\n"
                            "    row = data[y * i.bytes_per_line:y * i.bytes_per_line + w * 4]\n"
                            "    out = y * w * 3\n"
                            "    rgb[out:out + w * 3:3] = row[2::4]\n"
                            "    rgb[out + 1:out + w * 3:3] = row[1::4]\n"
                            "    rgb[out + 2:out + w * 3:3] = row[0::4]\n"
                            "with open(sys.argv[1], 'wb') as f:\n"
                            "    f.write(b'P6 %d %d 255\\n' % (w, h) + bytes(rgb))\n"),
             aScratch});
        return QImage(aScratch, "PPM");
    }

    /// \brief Closes a window as a window manager's close box does (WM_DELETE_WINDOW).
    void CloseWindow(const QString &aId) const
    {
        QProcess python;
        python.setProcessEnvironment(Environment());
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import ctypes, sys\n"
                                     "x = ctypes.cdll.LoadLibrary('libX11.so.6')\n"
                                     "x.XOpenDisplay.restype = ctypes.c_void_p\n"
                                     "x.XOpenDisplay.argtypes = [ctypes.c_char_p]\n"
                                     "x.XInternAtom.restype = ctypes.c_ulong\n"
                                     "x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]\n"
                                     "x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]\n"
                                     "x.XFlush.argtypes = [ctypes.c_void_p]\n"
                                     "x.XCloseDisplay.argtypes = [ctypes.c_void_p]\n"
                                     "class Event(ctypes.Structure):\n"
                                     "    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),\n"
                                     "                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong),\n"
                                     "                ('message_type', ctypes.c_ulong), ('format', ctypes.c_int),\n"
                                     "                ('data', ctypes.c_long * 5), ('pad', ctypes.c_long * 12)]\n"
                                     "d = x.XOpenDisplay(None)\n"
                                     "if not d: sys.exit(2)\n"
                                     "e = Event()\n"
                                     "e.type = 33\n"
                                     "e.window = int(sys.argv[1])\n"
                                     "e.message_type = x.XInternAtom(d, b'WM_PROTOCOLS', 0)\n"
                                     "e.format = 32\n"
                                     "e.data[0] = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)\n"
                                     "x.XSendEvent(d, e.window, 0, 0, ctypes.byref(e))\n"
                                     "x.XFlush(d)\n"
                                     "x.XCloseDisplay(d)\n"),
                      aId});
        ASSERT_TRUE(python.waitForFinished(30000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    }

    /// \brief Gives aProgram (the built program, not started yet) the environment to run on the
    /// server with a probe loaded into it (aPlugins: the folder that holds the probe's "generic"
    /// folder; aPlugin: its name; the probe told its folder aProbeDir by aProbeVariable). Settings,
    /// data and cache folders of its own below aHome, nothing remembered from other runs; the
    /// coordinate systems chosen already (a user's second start), so that no first-start dialog
    /// comes first. A failure fails the test; the caller returns on it.
    void PrepareProbedProgram(QProcess &aProgram, const QString &aHome, const QString &aPlugins, const QString &aPlugin,
                              const QString &aProbeVariable, const QString &aProbeDir) const
    {
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), aPlugins);
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), aPlugin);
        env.insert(aProbeVariable, aProbeDir);
        const QDir home(aHome);
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name)));
        const QString projections = home.filePath(QStringLiteral("XDG_DATA_HOME/Velmora/Projections"));
        ASSERT_TRUE(QDir().mkpath(projections));
        QString catalogue;
        for (const QString &folder : ShippedDataFolders(QStringLiteral("coords"), "CARTHIS_COORDS_DATA"))
            if (catalogue.isEmpty() && QFileInfo(folder + QStringLiteral("/Projections.csv")).isFile())
                catalogue = folder + QStringLiteral("/Projections.csv");
        ASSERT_FALSE(catalogue.isEmpty()) << "the program's catalogue of coordinate systems is not found";
        ASSERT_TRUE(QFile::copy(catalogue, projections + QStringLiteral("/Projections.csv")));
        aProgram.setProcessEnvironment(env);
    }

    const QString &Display() const { return fDisplay; }
    QProcess &Process() { return fServer; }

private:
    QProcess fServer;
    QString fDisplay, fXdoTool;
};

/// \brief A test that runs the built program on an X server of its own with a probe loaded into
/// it: a scratch folder, the probe's folder (fProbeDir, set by the test), the server and the
/// program, both ended after the test. The probe's files are read by their lines' first words,
/// and its requests asked: a file "do-NAME" answered by "NAME.txt".
class TProbedProgramTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        StopProcess(fProgram);
        fServer.Stop();
    }

    /// \brief Waits, with a deadline, until aDone holds; false when the deadline passes or the
    /// program ends first.
    bool WaitFor(const std::function<bool()> &aDone, int aMs = 60000) { return xvfbtest::WaitFor(fProgram, aDone, aMs); }

    /// \brief Asks the probe inside the program; its answer comes later (Answer).
    void Request(const char *aRequest, const QString &aText = QString())
    {
        const QDir dir(fProbeDir);
        QFile::remove(dir.filePath(QLatin1String(aRequest) + QStringLiteral(".txt")));
        testsupport::WriteFileBytes(dir.filePath(QStringLiteral("do-") + QLatin1String(aRequest)), aText.toUtf8());
    }

    /// \brief A file of the probe's folder by its lines' first words; empty when it is not there.
    std::map<QString, QStringList> ProbeLines(const QString &aName) const
    {
        std::map<QString, QStringList> result;
        QFile file(QDir(fProbeDir).filePath(aName));
        if (file.open(QIODevice::ReadOnly))
            for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                result[line.section(QLatin1Char(' '), 0, 0)] << line.section(QLatin1Char(' '), 1);
        return result;
    }

    /// \brief The probe's answer to a request, waited for with a deadline; empty when none came.
    std::map<QString, QStringList> Answer(const char *aRequest, int aMs = 30000)
    {
        const QString answer = QLatin1String(aRequest) + QStringLiteral(".txt");
        if (!WaitFor([&] { return QFile::exists(QDir(fProbeDir).filePath(answer)); }, aMs))
            return {};
        return ProbeLines(answer);
    }

    /// \brief Asks the probe inside the program; its answer's lines by their first word.
    std::map<QString, QStringList> Ask(const char *aRequest, const QString &aText = QString())
    {
        Request(aRequest, aText);
        return Answer(aRequest);
    }

    /// \brief What the program wrote on its standard output and error so far.
    QString Output()
    {
        return QString::fromUtf8(fProgram.readAllStandardOutput()) + QString::fromUtf8(fProgram.readAllStandardError());
    }

    QTemporaryDir fDir;
    QString fProbeDir;
    TXvfbServer fServer;
    QProcess fProgram;
};

/// \brief A shown window as the probe inside the program saw it last: its rectangle, canvas,
/// buttons and named widgets on the screen, texts with blanks as "_".
struct TXWindow
{
    QString Id, Name, Class, Title;
    /// Whether the window has the keyboard.
    bool Active = false;
    QRect Rect, Canvas;
    std::map<QString, QRect> Buttons, Widgets;
    /// Named line edits: whether each has the keyboard, and its text.
    std::map<QString, std::pair<bool, QString>> Edits;
    /// Tab pages by their captions (where a click chooses each), and what named labels and text
    /// boxes show, for probes that list them ("tab", "label", "memo" lines).
    std::map<QString, QRect> Tabs;
    std::map<QString, QString> Texts;
};

/// \brief The rectangle "X Y W H" of a line's items from aFrom on.
inline QRect XRect(const QList<QByteArray> &aParts, int aFrom)
{
    return {aParts.value(aFrom).toInt(), aParts.value(aFrom + 1).toInt(), aParts.value(aFrom + 2).toInt(),
            aParts.value(aFrom + 3).toInt()};
}

/// \brief The windows the probe listed last in "windows.txt" of aProbeDir; none while it has
/// listed none.
inline std::vector<TXWindow> XWindows(const QString &aProbeDir)
{
    std::vector<TXWindow> windows;
    QFile file(QDir(aProbeDir).filePath(QStringLiteral("windows.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return windows;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.value(0) == "window" && parts.size() >= 10) {
            TXWindow w;
            w.Id = QString::fromLatin1(parts[1]);
            w.Name = QString::fromUtf8(parts[2]);
            w.Active = parts[3] == "active";
            w.Class = QString::fromUtf8(parts[4]);
            w.Rect = XRect(parts, 5);
            w.Title = QString::fromUtf8(parts[9]);
            windows.push_back(w);
        } else if (!windows.empty() && parts.size() >= 5 && parts[0] == "canvas") {
            windows.back().Canvas = XRect(parts, 1);
        } else if (!windows.empty() && parts.size() >= 4 && parts[0] == "edit") {
            windows.back().Edits[QString::fromUtf8(parts[1])] = {parts[2] == "focus", QString::fromUtf8(parts[3])};
        } else if (!windows.empty() && parts.size() >= 6 && (parts[0] == "button" || parts[0] == "widget" || parts[0] == "tab")) {
            auto &map = parts[0] == "button" ? windows.back().Buttons
                        : parts[0] == "tab"  ? windows.back().Tabs
                                             : windows.back().Widgets;
            map.emplace(QString::fromUtf8(parts[1]), XRect(parts, 2));
        } else if (!windows.empty() && parts.size() >= 3 && (parts[0] == "label" || parts[0] == "memo")) {
            windows.back().Texts[QString::fromUtf8(parts[1])] = QString::fromUtf8(parts[2]);
        }
    }
    return windows;
}

} // namespace xvfbtest
