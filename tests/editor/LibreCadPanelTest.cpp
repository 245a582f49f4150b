// One panel drawing, a kind of entity per framed cell, drawn by the editor's drawer on black and
// on white and by LibreCAD (printed to PDF, rasterised by poppler), then compared cell by cell:
// fill colours and their holes, line breaks of a multi-line text, dashes and dots of linetypes,
// grey index colours, texts, circles and arcs. The three pictures stay in the test artifacts.
#include "DrawerTestSupport.h"
#include "../cadmodel/DxfTestSupport.h"

#include "CadModelDxfReader.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

using namespace drawertest;

namespace librecadpanel {

/// A picture of the panel: where its outer frame lies, and the surface it was drawn on.
struct TPicture
{
    QString Name;
    QImage Image;
    QRgb Background = 0;
    QRect Frame;
    // The panel's world size, in cells.
    int Columns = 0, Rows = 0;
    double Cell = 0;

    QPointF Pixel(double x, double y) const
    {
        return {Frame.left() + x / (Columns * Cell) * Frame.width(),
                Frame.top() + (Rows * Cell - y) / (Rows * Cell) * Frame.height()};
    }
    /// Pixels of a world rectangle.
    QRect Pixels(double x0, double y0, double x1, double y1) const
    {
        return QRectF(Pixel(x0, y1), Pixel(x1, y0)).toAlignedRect().intersected(Image.rect());
    }
    /// World corner of cell aIndex (row 0 on top).
    QPointF CellOrigin(int aIndex) const
    {
        return {(aIndex % Columns) * Cell, (Rows - 1 - aIndex / Columns) * Cell};
    }
    /// The inside of a cell, clear of its frame; aX0 .. aY1 in hundredths of the cell.
    QRect CellPart(int aIndex, double aX0 = 8, double aY0 = 8, double aX1 = 92, double aY1 = 92) const
    {
        const QPointF o = CellOrigin(aIndex);
        const double k = Cell / 100;
        return Pixels(o.x() + aX0 * k, o.y() + aY0 * k, o.x() + aX1 * k, o.y() + aY1 * k);
    }
};

int Distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

/// The cells' frames are green (colour 3).
bool IsFrame(QRgb p)
{
    return qGreen(p) >= 140 && qRed(p) <= 110 && qBlue(p) <= 110;
}

bool IsInk(const TPicture &aPicture, int x, int y)
{
    const QRgb p = aPicture.Image.pixel(x, y);
    return Distance(p, aPicture.Background) > 60 && !IsFrame(p);
}

/// Finds the outer frame: the box of the green pixels.
QRect FindFrame(const QImage &aImage)
{
    QRect box;
    for (int y = 0; y < aImage.height(); ++y)
        for (int x = 0; x < aImage.width(); ++x)
            if (IsFrame(aImage.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

struct TInk
{
    int Count = 0;
    int Area = 0;
    QRgb Dominant = 0;
    QRect Box;
};

/// The ink of a region: how much, its box, and its most frequent colour (colours grouped in
/// steps of 16 per channel, the group's mean given).
TInk InkOf(const TPicture &aPicture, const QRect &aRegion)
{
    TInk ink;
    ink.Area = aRegion.width() * aRegion.height();
    struct TSum
    {
        long long n = 0, r = 0, g = 0, b = 0;
    };
    std::map<int, TSum> groups;
    for (int y = aRegion.top(); y <= aRegion.bottom(); ++y)
        for (int x = aRegion.left(); x <= aRegion.right(); ++x) {
            if (!IsInk(aPicture, x, y))
                continue;
            const QRgb p = aPicture.Image.pixel(x, y);
            ++ink.Count;
            ink.Box |= QRect(x, y, 1, 1);
            TSum &s = groups[(qRed(p) >> 4) << 8 | (qGreen(p) >> 4) << 4 | (qBlue(p) >> 4)];
            ++s.n;
            s.r += qRed(p);
            s.g += qGreen(p);
            s.b += qBlue(p);
        }
    long long best = 0;
    for (const auto &[key, s] : groups)
        if (s.n > best) {
            best = s.n;
            ink.Dominant = qRgb(int(s.r / s.n), int(s.g / s.n), int(s.b / s.n));
        }
    return ink;
}

int HueDistance(QRgb a, QRgb b)
{
    const int d = std::abs(QColor(a).hsvHue() - QColor(b).hsvHue()) % 360;
    return std::min(d, 360 - d);
}

/// Runs of consecutive rows (aRows) or columns holding ink, two runs apart by at least aGap.
int Bands(const TPicture &aPicture, const QRect &aRegion, bool aRows, int aGap)
{
    int bands = 0, empty = aGap;
    const int from = aRows ? aRegion.top() : aRegion.left(), to = aRows ? aRegion.bottom() : aRegion.right();
    for (int i = from; i <= to; ++i) {
        bool any = false;
        const int acrossFrom = aRows ? aRegion.left() : aRegion.top(), acrossTo = aRows ? aRegion.right() : aRegion.bottom();
        for (int j = acrossFrom; j <= acrossTo && !any; ++j)
            any = aRows ? IsInk(aPicture, j, i) : IsInk(aPicture, i, j);
        if (any) {
            if (empty >= aGap)
                ++bands;
            empty = 0;
        } else {
            ++empty;
        }
    }
    return bands;
}

/// Runs of ink along the line of a cell: the row holding most ink, a row above and below
/// taken with it (a line may fall between two rows).
struct TRuns
{
    int Runs = 0;
    int Inked = 0;
    int Span = 0;
};
TRuns RunsAlongLine(const TPicture &aPicture, const QRect &aRegion)
{
    int bestRow = aRegion.top(), bestCount = -1;
    for (int y = aRegion.top(); y <= aRegion.bottom(); ++y) {
        int n = 0;
        for (int x = aRegion.left(); x <= aRegion.right(); ++x)
            n += IsInk(aPicture, x, y);
        if (n > bestCount) {
            bestCount = n;
            bestRow = y;
        }
    }
    TRuns runs;
    bool inRun = false;
    int first = -1, last = -1;
    for (int x = aRegion.left(); x <= aRegion.right(); ++x) {
        bool on = false;
        for (int y = bestRow - 1; y <= bestRow + 1 && !on; ++y)
            on = aPicture.Image.valid(x, y) && IsInk(aPicture, x, y);
        if (on) {
            ++runs.Inked;
            if (first < 0)
                first = x;
            last = x;
        }
        if (on && !inRun)
            ++runs.Runs;
        inRun = on;
    }
    runs.Span = first < 0 ? 0 : last - first + 1;
    return runs;
}

/// The pixel most unlike the surface in a small window about a world point.
QRgb StrongestNear(const TPicture &aPicture, double x, double y, int aReach)
{
    const QPoint c = aPicture.Pixel(x, y).toPoint();
    QRgb best = aPicture.Background;
    for (int dy = -aReach; dy <= aReach; ++dy)
        for (int dx = -aReach; dx <= aReach; ++dx) {
            const int px = c.x() + dx, py = c.y() + dy;
            if (!aPicture.Image.valid(px, py))
                continue;
            const QRgb p = aPicture.Image.pixel(px, py);
            if (!IsFrame(p) && Distance(p, aPicture.Background) > Distance(best, aPicture.Background))
                best = p;
        }
    return best;
}

std::string Describe(QRgb p)
{
    return "rgb(" + std::to_string(qRed(p)) + "," + std::to_string(qGreen(p)) + "," + std::to_string(qBlue(p)) + ")";
}

bool RunTool(const QString &aProgram, const QStringList &aArgs, const QString &aDir, QString &aOutput)
{
    QProcess p;
    p.setWorkingDirectory(aDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // LibreCAD reads and rewrites its settings file on every run: runs side by side (one per
    // test process) would share and race on the user's, and the user's own settings would
    // change the picture. Each run keeps its settings in its own folder.
    env.insert(QStringLiteral("HOME"), aDir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), aDir + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), aDir + QStringLiteral("/data"));
    p.setProcessEnvironment(env);
    p.start(aProgram, aArgs);
    const bool finished = p.waitForStarted(30000) && p.waitForFinished(300000);
    aOutput = QString::fromLocal8Bit(p.readAll());
    if (!finished)
        p.kill();
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/// The panel drawn three times: by the editor on black and on white, and by LibreCAD. Made once
/// for all cases; Skip says why when a tool is missing, Error what failed.
struct TPanel
{
    QString Skip, Error;
    QStringList Kinds;
    double Cell = 0;
    std::vector<TPicture> Pictures;

    int CellOf(const char *aKind) const
    {
        const int i = int(Kinds.indexOf(QString::fromLatin1(aKind)));
        EXPECT_GE(i, 0) << aKind;
        return std::max(i, 0);
    }
    const TPicture &LibreCad() const { return Pictures[2]; }
};

TPanel MakePanel()
{
    TPanel panel;
    const QString librecad = QStandardPaths::findExecutable(QStringLiteral("librecad"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (librecad.isEmpty() || pdftoppm.isEmpty()) {
        panel.Skip = QStringLiteral("librecad and pdftoppm (poppler-utils) are needed to compare renderings; "
                                    "scripts/setup-debian.sh installs them");
        return panel;
    }
    if (dxftest::PythonWithEzdxf().isEmpty()) {
        panel.Skip = QStringLiteral("python3-ezdxf is needed to make the panel drawing");
        return panel;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        panel.Error = QStringLiteral("no temporary folder");
        return panel;
    }
    const QString dxf = dir.filePath(QStringLiteral("panel.dxf"));
    QString output;
    QProcess python;
    python.start(dxftest::PythonWithEzdxf(), {testsupport::DataPath(QStringLiteral("editor/panel_ezdxf.py")), dxf});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        panel.Error = QStringLiteral("the panel script failed: ") + QString::fromLocal8Bit(python.readAllStandardError());
        return panel;
    }
    const QJsonObject layout = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    const int columns = layout.value(QStringLiteral("columns")).toInt();
    const int rows = layout.value(QStringLiteral("rows")).toInt();
    panel.Cell = layout.value(QStringLiteral("cell")).toDouble();
    for (const QJsonValue &v : layout.value(QStringLiteral("cells")).toArray())
        panel.Kinds << v.toString();
    if (columns <= 0 || rows <= 0 || panel.Cell <= 0) {
        panel.Error = QStringLiteral("the panel script gave no layout");
        return panel;
    }

    // LibreCAD prints the drawing fitted to its page; poppler makes it 800 pixels wide.
    if (!RunTool(librecad, {QStringLiteral("dxf2pdf"), QStringLiteral("-a"), dxf}, dir.path(), output)
        || !QFileInfo(dir.filePath(QStringLiteral("panel.pdf"))).isFile()) {
        panel.Error = QStringLiteral("LibreCAD wrote no PDF: ") + output;
        return panel;
    }
    if (!RunTool(pdftoppm,
                 {QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-scale-to"), QStringLiteral("800"),
                  dir.filePath(QStringLiteral("panel.pdf")), dir.filePath(QStringLiteral("librecad"))},
                 dir.path(), output)) {
        panel.Error = QStringLiteral("pdftoppm failed: ") + output;
        return panel;
    }

    // The editor's drawer, zoomed to the panel with a margin, as wide.
    const auto doc = CmDocument::Create();
    try {
        TCadModelDxfReader(doc).ReadDXF(dxf);
    } catch (const Exception &e) {
        panel.Error = QStringLiteral("the editor's reader refused the panel: ") + e.Message();
        return panel;
    }
    TView view;
    view.Width = 840;
    view.Height = int(std::lround(800.0 * rows / columns)) + 40;
    view.CenterX = columns * panel.Cell / 2;
    view.CenterY = rows * panel.Cell / 2;
    view.Scale = columns * panel.Cell / 800.0;
    // As the editor's window does on opening: the drawing's own linetype scale.
    const double linetypeScale = doc->GetVariable(QStringLiteral("LTSCALE")).toDouble();
    const TDraw draw = [doc, linetypeScale](TCadModelCanvasDrawer &d) {
        d.GlobalLinetypeScale = linetypeScale;
        d.SetView(); // the view holds the pattern scale
        d.DrawDrwLst(doc->Get_ModelSpace());
    };

    const QDir artifacts(ArtifactFolder());
    QFile::remove(artifacts.filePath(QStringLiteral("librecad-panel.dxf")));
    QFile::copy(dxf, artifacts.filePath(QStringLiteral("librecad-panel.dxf")));
    for (const auto &[name, image, background] :
         {std::tuple{QStringLiteral("editor-black"), Render(view, true, draw), qRgb(0, 0, 0)},
          std::tuple{QStringLiteral("editor-white"), Render(view, false, draw), qRgb(255, 255, 255)},
          std::tuple{QStringLiteral("librecad"), QImage(dir.filePath(QStringLiteral("librecad.png"))),
                     qRgb(255, 255, 255)}}) {
        if (image.isNull()) {
            panel.Error = QStringLiteral("no picture ") + name;
            return panel;
        }
        TPicture picture;
        picture.Name = name;
        picture.Image = image.convertToFormat(QImage::Format_RGB32);
        picture.Background = background;
        picture.Columns = columns;
        picture.Rows = rows;
        picture.Cell = panel.Cell;
        const QString path = artifacts.filePath(QStringLiteral("librecad-panel-%1.png").arg(name));
        picture.Image.save(path, "PNG");
        std::cout << "picture: " << qPrintable(path) << "\n";
        picture.Frame = FindFrame(picture.Image);
        // The frame has the panel's shape: columns x rows cells.
        if (picture.Frame.width() < 400
            || std::abs(double(picture.Frame.width()) / picture.Frame.height() - double(columns) / rows) > 0.05) {
            panel.Error = QStringLiteral("no panel frame found in ") + path;
            return panel;
        }
        panel.Pictures.push_back(picture);
    }
    return panel;
}

class LibreCadPanel : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { fPanel = std::make_unique<TPanel>(MakePanel()); }
    static void TearDownTestSuite() { fPanel.reset(); }

    void SetUp() override
    {
        if (!fPanel->Skip.isEmpty())
            GTEST_SKIP() << qPrintable(fPanel->Skip);
        ASSERT_TRUE(fPanel->Error.isEmpty()) << qPrintable(fPanel->Error);
        ASSERT_EQ(fPanel->Pictures.size(), 3u);
    }

    const TPanel &Panel() const { return *fPanel; }
    static bool BlackSurface(const TPicture &p) { return p.Background == qRgb(0, 0, 0); }

    static std::unique_ptr<TPanel> fPanel;
};
std::unique_ptr<TPanel> LibreCadPanel::fPanel;

TEST_F(LibreCadPanel, FillsInTheirOwnColourWithTheirHolesOpen)
{
    const TPicture &libre = Panel().LibreCad();
    for (const TPicture &p : Panel().Pictures) {
        SCOPED_TRACE(qPrintable(p.Name));
        // As LibreCAD's hue, on white and on black: never the complement.
        for (const char *kind : {"hatch-red-hole", "hatch-yellow"}) {
            SCOPED_TRACE(kind);
            const TInk ink = InkOf(p, p.CellPart(Panel().CellOf(kind)));
            const TInk reference = InkOf(libre, libre.CellPart(Panel().CellOf(kind)));
            EXPECT_GT(ink.Count, ink.Area * 4 / 10) << "filled";
            EXPECT_GT(QColor(ink.Dominant).hsvSaturation(), 150) << Describe(ink.Dominant);
            EXPECT_LE(HueDistance(ink.Dominant, reference.Dominant), 15)
                << Describe(ink.Dominant) << " against LibreCAD's " << Describe(reference.Dominant);
        }
        EXPECT_EQ(InkOf(p, p.CellPart(Panel().CellOf("hatch-red-hole"), 42, 42, 58, 58)).Count, 0) << "the hole is open";

        // A white (colour 7) solid: white on black; on paper the ink, as LibreCAD prints it.
        const TInk ink = InkOf(p, p.CellPart(Panel().CellOf("solid-white")));
        EXPECT_GT(ink.Count, ink.Area * 4 / 10) << "filled";
        if (BlackSurface(p)) {
            EXPECT_GT(std::min({qRed(ink.Dominant), qGreen(ink.Dominant), qBlue(ink.Dominant)}), 200)
                << Describe(ink.Dominant);
        } else {
            const QRgb reference = InkOf(libre, libre.CellPart(Panel().CellOf("solid-white"))).Dominant;
            EXPECT_LT(Distance(ink.Dominant, reference), 60)
                << Describe(ink.Dominant) << " against LibreCAD's " << Describe(reference);
        }
    }
}

/// Dashes and dots of a cell's line.
void ExpectBrokenLines(const TPicture &p, const TPanel &aPanel)
{
    SCOPED_TRACE(qPrintable(p.Name));
    const TRuns dashed = RunsAlongLine(p, p.CellPart(aPanel.CellOf("dashed"), 5, 30, 95, 70));
    EXPECT_GE(dashed.Runs, 3) << "dashes";
    EXPECT_GT(dashed.Span, p.CellPart(aPanel.CellOf("dashed")).width() * 6 / 10) << "along the whole line";
    EXPECT_LT(dashed.Inked, dashed.Span) << "with gaps";
    const TRuns dots = RunsAlongLine(p, p.CellPart(aPanel.CellOf("dot"), 5, 30, 95, 70));
    EXPECT_GE(dots.Runs, 5) << "dots";
    EXPECT_GT(dots.Span, p.CellPart(aPanel.CellOf("dot")).width() * 6 / 10) << "along the whole line";
    EXPECT_LT(dots.Inked, dots.Span / 2) << "mostly gaps";
}

TEST_F(LibreCadPanel, LibreCadShowsTheDashesAndDotsOfThePanel)
{
    // The reference for the editor's case below: the panel's linetypes and $LTSCALE give
    // patterns that a drawing program shows at this size.
    ExpectBrokenLines(Panel().LibreCad(), Panel());
}

// The panel's $LTSCALE (12) scales ezdxf's DASHED (dash 1.27, gap 0.254) and DOT (0.508) patterns
// to sizes that show at this zoom.
TEST_F(LibreCadPanel, EditorShowsTheDashesAndDotsScaledAsInTheFile)
{
    ExpectBrokenLines(Panel().Pictures[0], Panel());
    ExpectBrokenLines(Panel().Pictures[1], Panel());
}

TEST_F(LibreCadPanel, GreyIndexColoursAreGreyAndVisible)
{
    for (const TPicture &p : Panel().Pictures) {
        SCOPED_TRACE(qPrintable(p.Name));
        const QPointF o = p.CellOrigin(Panel().CellOf("greys"));
        const double k = Panel().Cell / 100;
        // Colours 250 .. 255, a line each from the bottom; 255 is white, drawn as the ink on paper.
        for (int index = 250; index <= 255; ++index) {
            SCOPED_TRACE(index);
            const QRgb shown = StrongestNear(p, o.x() + 50 * k, o.y() + (15 + (index - 250) * 14) * k, 3);
            EXPECT_GT(Distance(shown, p.Background), 25) << "visible: " << Describe(shown);
            EXPECT_LT(std::max({qRed(shown), qGreen(shown), qBlue(shown)})
                          - std::min({qRed(shown), qGreen(shown), qBlue(shown)}),
                      25)
                << "grey: " << Describe(shown);
            if (BlackSurface(p) && index < 255) {
                EXPECT_LT(qRed(shown), 235) << "not white: " << Describe(shown);
            }
        }
    }
}

TEST_F(LibreCadPanel, MultiLineTextBreaksItsLinesAndTextsShowTheirLetters)
{
    for (const TPicture &p : Panel().Pictures) {
        SCOPED_TRACE(qPrintable(p.Name));
        // "GMINA\PPOWIAT": two bands of ink with a clear band between; never one line with codes.
        EXPECT_EQ(Bands(p, p.CellPart(Panel().CellOf("mtext"), 3, 3, 97, 97), true, 2), 2) << "two lines of MTEXT";
        EXPECT_EQ(Bands(p, p.CellPart(Panel().CellOf("text"), 3, 3, 97, 97), true, 2), 1) << "one line of TEXT";
        // "TEKST": letters apart (a font may join two of them), not a box.
        EXPECT_GE(Bands(p, p.CellPart(Panel().CellOf("text"), 3, 3, 97, 97), false, 1), 4) << "letters";
        const TInk text = InkOf(p, p.CellPart(Panel().CellOf("text"), 3, 3, 97, 97));
        EXPECT_LT(text.Count, text.Box.width() * text.Box.height() / 2) << "strokes, not a filled box";
    }
}

TEST_F(LibreCadPanel, CirclesAndArcsAreRoundAndWhole)
{
    for (const TPicture &p : Panel().Pictures) {
        SCOPED_TRACE(qPrintable(p.Name));
        const int circle = Panel().CellOf("circle"), arc = Panel().CellOf("arc");
        const double unit = p.CellPart(circle, 0, 0, 100, 100).width() / 100.0;
        // Radius 35 about the cell's middle, magenta (colour 6); the inside clear.
        const TInk ring = InkOf(p, p.CellPart(circle, 3, 3, 97, 97));
        EXPECT_NEAR(ring.Box.width() / unit, 70, 8);
        EXPECT_NEAR(ring.Box.height() / unit, 70, 8);
        EXPECT_EQ(InkOf(p, p.CellPart(circle, 40, 40, 60, 60)).Count, 0) << "the circle's inside";
        EXPECT_LE(HueDistance(ring.Dominant, qRgb(255, 0, 255)), 15) << Describe(ring.Dominant);
        // The upper half of the same circle: from 0 to 180 degrees counter-clockwise.
        const TInk half = InkOf(p, p.CellPart(arc, 3, 3, 97, 97));
        EXPECT_NEAR(half.Box.width() / unit, 70, 8);
        EXPECT_NEAR(half.Box.height() / unit, 35, 6);
        EXPECT_EQ(InkOf(p, p.CellPart(arc, 3, 3, 97, 45)).Count, 0) << "nothing below the arc's chord";
        EXPECT_LE(HueDistance(half.Dominant, qRgb(255, 0, 255)), 15) << Describe(half.Dominant);
    }
}

} // namespace librecadpanel
