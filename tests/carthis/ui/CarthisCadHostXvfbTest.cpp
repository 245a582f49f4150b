// "Carthis cad-host 12" on a real X server (Xvfb), as a user starts it: the host's window shows
// the drawing, the CAD link inside the program finds it by title and class and connects to the
// host, a command typed through the link draws, and the picture of the screen shows the drawing's
// lines before and the new line after. Closing the host's window unregisters the host. A probe
// loaded into the program calls its CAD link and tells where the windows are; the pictures are
// taken from the X server by the test, outside the program. Clicks of the X server's mouse in the
// host's window answer the link's point, rectangle and entity inputs.
#include "InvariantNumbers.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "XvfbTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#if defined(CARTHIS_PROGRAM) && defined(CARTHIS_CADHOST_PROBE_PLUGINS)

namespace {

using xvfbtest::TXWindow;
using xvfbtest::XWindows;

const QString CadHostCaption = QStringLiteral("AutoCAD - [cadhost_square.dxf]");
const QString CadHostClass = QStringLiteral("AcadApplicationWindow");

/// The pixels of a picture that differ from the colour most of the area has, in screen points.
struct TCadHostDrawn
{
    QColor Background;
    QRect Bounds;
    int Count = 0;
    std::function<bool(int, int)> At;
};

TCadHostDrawn CadHostDrawnIn(const QImage &aScreen, const QRect &aArea)
{
    std::map<QRgb, int> colours;
    const QRect area = aArea.intersected(aScreen.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++colours[aScreen.pixel(x, y)];
    TCadHostDrawn drawn;
    QRgb background = 0;
    int most = -1;
    for (const auto &[colour, count] : colours)
        if (count > most) {
            most = count;
            background = colour;
        }
    drawn.Background = QColor(background);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (aScreen.pixel(x, y) != background) {
                ++drawn.Count;
                drawn.Bounds = drawn.Bounds.united(QRect(x, y, 1, 1));
            }
    drawn.At = [aScreen, background, area](int aX, int aY) {
        // A line a pixel or two wide: a small neighbourhood of the point.
        for (int y = aY - 2; y <= aY + 2; ++y)
            for (int x = aX - 2; x <= aX + 2; ++x)
                if (area.contains(x, y) && aScreen.pixel(x, y) != background)
                    return true;
        return false;
    };
    return drawn;
}

class CarthisCadHostXvfb : public xvfbtest::TProbedProgramTest
{
protected:
    /// A picture of the whole screen, read from the X server (the root window).
    QImage Screen(const char *aArtifact)
    {
        QImage screen = fServer.Screen(fDir.filePath(QStringLiteral("screen.ppm")));
        screen.save(uitest::ArtifactFolder() + QLatin1Char('/') + QLatin1String(aArtifact), "PNG");
        return screen;
    }

    TXWindow HostWindow() const
    {
        for (const TXWindow &w : XWindows(fProbeDir))
            if (w.Name == QLatin1String("CadHostWindow"))
                return w;
        return {};
    }
};

} // namespace

TEST_F(CarthisCadHostXvfb, LinkFindsTheHostWindowByTitleAndClassAndItsCommandShowsOnTheScreen)
{
    fServer.Start(QStringLiteral("1600x1000x24"));
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(fDir.isValid());
    fProbeDir = fDir.filePath(QStringLiteral("probe"));
    ASSERT_TRUE(QDir().mkpath(fProbeDir));
    const QString drawing = fDir.filePath(QStringLiteral("cadhost_square.dxf"));
    ASSERT_TRUE(QFile::copy(testsupport::DataPath(QStringLiteral("carthis/cadhost_square.dxf")), drawing));

    fServer.PrepareProbedProgram(fProgram, fDir.path(), QStringLiteral(CARTHIS_CADHOST_PROBE_PLUGINS),
                                 QStringLiteral("carthiscadhostprobe"), QStringLiteral("CARTHIS_CADHOST_PROBE_DIR"), fProbeDir);
    if (HasFatalFailure())
        return;
    fProgram.start(QStringLiteral(CARTHIS_PROGRAM), {QStringLiteral("cad-host"), QStringLiteral("12"),
                                                     QStringLiteral("--drawing"), drawing});
    ASSERT_TRUE(fProgram.waitForStarted(10000));

    ASSERT_TRUE(WaitFor([&] { return !HostWindow().Canvas.isEmpty(); })) << "no host window: " << qPrintable(Output());
    TXWindow host = HostWindow();
    EXPECT_EQ(host.Class, CadHostClass);
    EXPECT_EQ(host.Title, QString(CadHostCaption).replace(QLatin1Char(' '), QLatin1Char('_')));
    // The X server has the title too: a search of window names finds the host's window.
    const QStringList named = fServer.SearchWindows(QStringLiteral("^AutoCAD - \\[cadhost_square\\.dxf\\]$"));
    EXPECT_TRUE(named.contains(host.Id)) << qPrintable(named.join(u' ')) << " " << qPrintable(host.Id);

    // Out of the way of the program's other windows, on top.
    fServer.XdoTool({QStringLiteral("windowmove"), QStringLiteral("--sync"), host.Id, QStringLiteral("500"), QStringLiteral("150")});
    fServer.XdoTool({QStringLiteral("windowraise"), host.Id});
    ASSERT_TRUE(WaitFor([&] {
        const TXWindow w = HostWindow();
        return w.Rect.topLeft() == QPoint(500, 150) && w.Canvas.top() > 150 && w.Canvas.width() > 500
               && w.Canvas.height() > 400;
    })) << "the host window did not move";
    host = HostWindow();

    // The link inside the program finds the window by the host's class and title, takes the
    // running AutoCAD's application object, and its HWND is the same window; no window entry.
    std::map<QString, QStringList> found = Ask("find", CadHostClass + QLatin1Char('\n') + CadHostCaption);
    EXPECT_EQ(found["found"], QStringList{QStringLiteral("1 ") + host.Id});
    EXPECT_EQ(found["entries"], QStringList{QStringLiteral("0")});
    ASSERT_EQ(found["connect"].size(), 1);
    EXPECT_GT(found["connect"].first().toInt(), 0);
    EXPECT_EQ(found["hwnd"], QStringList{host.Id});

    // The picture shows the square of the drawing, whole in the window's drawing area, its
    // middle empty.
    TCadHostDrawn before;
    ASSERT_TRUE(WaitFor([&] {
        before = CadHostDrawnIn(Screen("CarthisCadHost-xvfb-before.png"), host.Canvas);
        return before.Count > 400 && before.Bounds.width() > host.Canvas.height() / 2;
    })) << "the square is not on the screen";
    const QRect square = before.Bounds;
    EXPECT_NEAR(square.width(), square.height(), 4) << "a square drawn as a rectangle";
    EXPECT_NEAR(square.center().x(), host.Canvas.center().x(), 6);
    EXPECT_NEAR(square.center().y(), host.Canvas.center().y(), 6);
    const QPoint middle = square.center();
    const QPoint quarter(square.left() + square.width() / 4, square.bottom() - square.height() / 4);
    EXPECT_FALSE(before.At(middle.x(), middle.y()));
    EXPECT_FALSE(before.At(quarter.x(), quarter.y()));
    EXPECT_TRUE(before.At(middle.x(), square.top()) && before.At(middle.x(), square.bottom()));
    EXPECT_TRUE(before.At(square.left(), middle.y()) && before.At(square.right(), middle.y()));

    // A command typed through the link: the host runs it (its trace) and draws the diagonal from
    // the square's lower left corner; the window shows it.
    std::map<QString, QStringList> drawn = Ask("draw");
    EXPECT_EQ(drawn["sent"], QStringList{QStringLiteral("1")});
    const QStringList trace = drawn["trace"];
    const qsizetype typed = trace.indexOf(QStringLiteral("Document.SendCommand(\"(carthis-probe-diagonal)\\r\")"));
    EXPECT_GE(typed, 0) << qPrintable(trace.join(u'\n'));
    EXPECT_GT(trace.indexOf(QStringLiteral("Host: probe diagonal drawn")), typed) << qPrintable(trace.join(u'\n'));
    TCadHostDrawn after;
    EXPECT_TRUE(WaitFor([&] {
        after = CadHostDrawnIn(Screen("CarthisCadHost-xvfb-after.png"), host.Canvas);
        return after.At(middle.x(), middle.y());
    })) << "the diagonal is not on the screen";
    EXPECT_TRUE(after.At(quarter.x(), quarter.y()));
    EXPECT_FALSE(after.At(square.right() - square.width() / 4, square.bottom() - square.height() / 4))
        << "drawn where the diagonal does not go";
    EXPECT_TRUE(square.adjusted(-1, -1, 1, 1).contains(after.Bounds)) << "the diagonal left the square";

    // Closing the host's window (its drawing changed: "Nie" to saving) unregisters the host: the
    // link finds no window and no running program any more.
    fServer.CloseWindow(host.Id);
    if (HasFatalFailure())
        return;
    TXWindow question;
    ASSERT_TRUE(WaitFor([&] {
        for (const TXWindow &w : XWindows(fProbeDir))
            if (w.Buttons.count(QStringLiteral("Nie")))
                question = w;
        return !question.Id.isEmpty();
    })) << "no question about the changed drawing";
    const QPoint no = question.Buttons[QStringLiteral("Nie")].center();
    fServer.XdoTool({QStringLiteral("mousemove"), QString::number(no.x()), QString::number(no.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    ASSERT_TRUE(WaitFor([&] { return HostWindow().Id.isEmpty(); })) << "the host window stayed open";
    found = Ask("find", CadHostClass + QLatin1Char('\n') + CadHostCaption);
    EXPECT_EQ(found["found"], QStringList{QStringLiteral("0 0")});
    EXPECT_EQ(found["entries"], QStringList{QStringLiteral("0")});
    EXPECT_EQ(found["connect"], QStringList{QStringLiteral("0")});
    EXPECT_EQ(fProgram.state(), QProcess::Running) << "the main window is still open";
    EXPECT_EQ(testsupport::ReadFileBytes(drawing),
              testsupport::ReadFileBytes(testsupport::DataPath(QStringLiteral("carthis/cadhost_square.dxf"))))
        << "the drawing was saved after \"Nie\"";

    // The main window closes last: the program ends.
    std::vector<QString> rest;
    for (const TXWindow &w : XWindows(fProbeDir))
        if (w.Class == QLatin1String("TCarthisFrm"))
            rest.push_back(w.Id);
    ASSERT_EQ(rest.size(), 1u);
    fServer.CloseWindow(rest.front());
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(fProgram.waitForFinished(60000)) << "the program runs on with its windows closed";
    const QString output = Output();
    EXPECT_EQ(fProgram.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(fProgram.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("gospodarz CAD platformy 12 zarejestrowany: okno \"%1\", klasa %2")
                                    .arg(CadHostCaption, CadHostClass)))
        << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("gospodarz CAD wyrejestrowany"))) << qPrintable(output);
}

namespace {

/// The host's view as the probe tells it, on the window's canvas: where a drawing point shows on
/// the screen.
struct TCadHostScreenView
{
    QRect Canvas;
    double CentreX = 0, CentreY = 0, Width = 0, Height = 0;
    int ScreenWidth = 0, ScreenHeight = 0;

    double PixelWidth() const { return Width / ScreenWidth; }
    double PixelHeight() const { return Height / ScreenHeight; }
    /// The screen point whose pixel shows the drawing point (x, y): the canvas's pixel column
    /// counts from the view's left edge, its row down from the top edge.
    QPoint At(double aX, double aY) const
    {
        const double column = (aX - (CentreX - Width / 2)) / PixelWidth();
        const double row = ((CentreY + Height / 2) - aY) / PixelHeight();
        return Canvas.topLeft() + QPoint(int(std::lround(column)), int(std::lround(row)));
    }
};

std::vector<double> NumbersOf(const QString &aLine)
{
    std::vector<double> numbers;
    for (const QString &item : aLine.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        numbers.push_back(InvariantStrToFloat(item));
    return numbers;
}

} // namespace

TEST_F(CarthisCadHostXvfb, ClicksInTheHostWindowAnswerTheLinksPointRectangleAndEntityPick)
{
    fServer.Start(QStringLiteral("1600x1000x24"));
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(fDir.isValid());
    fProbeDir = fDir.filePath(QStringLiteral("probe"));
    ASSERT_TRUE(QDir().mkpath(fProbeDir));
    // A square of four lines 100 units wide, each line with a handle of its own.
    const QString drawing = fDir.filePath(QStringLiteral("cadhost_picks.dxf"));
    ASSERT_TRUE(QFile::copy(testsupport::DataPath(QStringLiteral("carthis/cadhost_picks.dxf")), drawing));
    fServer.PrepareProbedProgram(fProgram, fDir.path(), QStringLiteral(CARTHIS_CADHOST_PROBE_PLUGINS),
                                 QStringLiteral("carthiscadhostprobe"), QStringLiteral("CARTHIS_CADHOST_PROBE_DIR"), fProbeDir);
    if (HasFatalFailure())
        return;
    fProgram.start(QStringLiteral(CARTHIS_PROGRAM), {QStringLiteral("cad-host"), QStringLiteral("12"),
                                                     QStringLiteral("--drawing"), drawing});
    ASSERT_TRUE(fProgram.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return !HostWindow().Canvas.isEmpty(); })) << "no host window: " << qPrintable(Output());
    const QString hostId = HostWindow().Id;
    fServer.XdoTool({QStringLiteral("windowmove"), QStringLiteral("--sync"), hostId, QStringLiteral("500"), QStringLiteral("150")});
    fServer.XdoTool({QStringLiteral("windowraise"), hostId});
    ASSERT_TRUE(WaitFor([&] {
        const TXWindow w = HostWindow();
        return w.Rect.topLeft() == QPoint(500, 150) && w.Canvas.width() > 500 && w.Canvas.height() > 400;
    })) << "the host window did not move";

    // Waits until the host's window waits for a click after aInputs inputs of the link's call,
    // and tells where the drawing shows: the canvas of the window and the view the host has.
    TCadHostScreenView view;
    const auto waitForClickAfter = [&](int aInputs) {
        std::map<QString, QStringList> host;
        const bool waiting = WaitFor([&] {
            host = ProbeLines(QStringLiteral("host.txt"));
            return host["waiting"] == QStringList{QStringLiteral("1")} &&
                   host["inputs"] == QStringList{QString::number(aInputs)};
        });
        const std::vector<double> numbers = NumbersOf(host["view"].value(0));
        if (!waiting || numbers.size() != 6)
            return false;
        view.Canvas = HostWindow().Canvas;
        view.CentreX = numbers[0];
        view.CentreY = numbers[1];
        view.Width = numbers[2];
        view.Height = numbers[3];
        view.ScreenWidth = int(numbers[4]);
        view.ScreenHeight = int(numbers[5]);
        return true;
    };
    const auto click = [&](const QPoint &aAt) {
        fServer.XdoTool({QStringLiteral("mousemove"), QString::number(aAt.x()), QString::number(aAt.y()),
                         QStringLiteral("click"), QStringLiteral("1")});
    };
    // The link's calls wait for the user as long as it takes: a click that went astray shows as a
    // missing answer, whose deadline is generous for a loaded machine.
    const int answerMs = 60000;

    // A point inside the square, clear of its lines (a click near a vertex would snap to it).
    Request("point");
    ASSERT_TRUE(waitForClickAfter(0)) << "the host's window does not wait for the point: " << qPrintable(Output());
    // The view the host has is the window's: the canvas's pixels.
    EXPECT_EQ(view.ScreenWidth, view.Canvas.width());
    EXPECT_EQ(view.ScreenHeight, view.Canvas.height());
    ASSERT_GT(view.PixelWidth(), 0);
    ASSERT_GT(view.PixelHeight(), 0);
    ASSERT_LT(view.PixelWidth(), 1) << "the square shows too small to click in";
    ASSERT_TRUE(view.Canvas.contains(view.At(0, 0)) && view.Canvas.contains(view.At(100, 100)))
        << "the square is not whole on the canvas";
    click(view.At(30, 70));
    std::map<QString, QStringList> point = Answer("point", answerMs);
    EXPECT_EQ(point["result"], QStringList{QStringLiteral("1")}) << qPrintable(point["trace"].join(u'\n'));
    std::vector<double> yxz = NumbersOf(point["point"].value(0));
    ASSERT_EQ(yxz.size(), 3u) << qPrintable(point["trace"].join(u'\n'));
    EXPECT_NEAR(yxz[0], 70, view.PixelHeight());
    EXPECT_NEAR(yxz[1], 30, view.PixelWidth());
    EXPECT_EQ(yxz[2], 0);

    // A rectangle clicked from its lower right corner to its upper left one comes back with the
    // lower left corner first. GetPoint, then GetCorner: one wait of the window each.
    Request("rectangle");
    ASSERT_TRUE(waitForClickAfter(0)) << "the host's window does not wait for the first corner";
    click(view.At(80, 25));
    ASSERT_TRUE(waitForClickAfter(1)) << "the host's window does not wait for the second corner";
    click(view.At(20, 75));
    std::map<QString, QStringList> rectangle = Answer("rectangle", answerMs);
    EXPECT_EQ(rectangle["result"], QStringList{QStringLiteral("1")}) << qPrintable(rectangle["trace"].join(u'\n'));
    const std::vector<double> corners = NumbersOf(rectangle["corners"].value(0));
    ASSERT_EQ(corners.size(), 4u) << qPrintable(rectangle["trace"].join(u'\n'));
    EXPECT_NEAR(corners[0], 25, view.PixelHeight()); // Y1
    EXPECT_NEAR(corners[1], 20, view.PixelWidth());  // X1
    EXPECT_NEAR(corners[2], 75, view.PixelHeight()); // Y2
    EXPECT_NEAR(corners[3], 80, view.PixelWidth());  // X2

    // A click on the square's right line, half way up, picks that line: its handle from the file.
    Request("pick");
    ASSERT_TRUE(waitForClickAfter(0)) << "the host's window does not wait for the pick";
    click(view.At(100, 50));
    std::map<QString, QStringList> pick = Answer("pick", answerMs);
    EXPECT_EQ(pick["handle"].join(u' ').toStdString(), "1B") << qPrintable(pick["trace"].join(u'\n'));
    ASSERT_EQ(pick["last"].size(), 1) << qPrintable(pick["trace"].join(u'\n'));
    EXPECT_EQ(pick["last"].first().section(QLatin1Char(' '), 0, 0).toStdString(), "1B");
    const std::vector<double> last = NumbersOf(pick["last"].first().section(QLatin1Char(' '), 1));
    ASSERT_EQ(last.size(), 2u);
    EXPECT_NEAR(last[0], 50, view.PixelHeight());
    EXPECT_NEAR(last[1], 100, view.PixelWidth());
}

#endif
