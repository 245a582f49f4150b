// The canvas drawer on small drawings rendered off screen, checked pixel by pixel: colours by
// layer and by block, the black background, lineweights, line styles, texts, small entities and
// their sampling, grips, clipping of far segments, errors and block recursion.
#include "DrawerTestSupport.h"

#include "../cadmodel/CadModelFakes.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <thread>
#include <tuple>

using namespace drawertest;

namespace {

constexpr int Red = Rgb(255, 0, 0), Green = Rgb(0, 255, 0), Blue = Rgb(0, 0, 255);
constexpr int Magenta = Rgb(255, 0, 255), Yellow = Rgb(255, 255, 0), Orange = Rgb(255, 128, 0);
constexpr int Black = 0, White = Rgb(255, 255, 255);

// Pixel row of a world Y in the default 200 x 200 view.
int Row(double worldY)
{
    return 200 - int(worldY);
}

std::shared_ptr<CmLinetype> Linetype(TScene &aScene, const QString &aName, double aSize,
                                     std::vector<TLDfElement> aElements)
{
    auto lt = std::dynamic_pointer_cast<CmLinetype>(aScene.Doc->Get_Linetypes()->GetOrCreate(aName));
    auto def = std::make_unique<TLDf>();
    def->name = aName;
    def->size = aSize;
    def->ElLLst = std::move(aElements);
    lt->SetDefinition(std::move(def));
    return lt;
}

} // namespace

TEST(CanvasDrawer, ColourByLayerAndByBlockWithLayerZeroInBlocks)
{
    TScene s;
    s.Layer("0", Red);
    s.Layer("L1", Green);
    s.Layer("REF", Blue);
    auto block = s.Block("B");
    TScene::Line(*block, 10, 10, 90, 10, -1, "0");  // by layer on "0": the reference's layer
    TScene::Line(*block, 10, 20, 90, 20, -1, "L1"); // by layer on its own layer
    TScene::Line(*block, 10, 30, 90, 30, -1, "0")->Set_Color(0); // by block
    TScene::Line(*block, 10, 40, 90, 40, Yellow, "0");
    auto ref = s.Ms()->InsertBlock({0, 0, 0}, "B", 1, 1, 1, 0);
    ref->Set_LayerName("REF");
    ref->Set_DisplayColor(Magenta);
    auto ref2 = s.Ms()->InsertBlock({100, 0, 0}, "B", 1, 1, 1, 0);
    ref2->Set_LayerName("L1");
    ref2->Set_Color(256);
    TScene::Line(*s.Ms(), 10, 60, 190, 60, -1, "0"); // layer "0" outside blocks: its own colour

    const TRenders r = RenderBoth("colours-by-block", {}, DrawList(s.Ms()));
    struct Probe
    {
        int X, Y, Color;
    };
    const Probe probes[] = {
        {50, Row(10), Blue},  {50, Row(20), Green},  {50, Row(30), Magenta}, {50, Row(40), Yellow},
        {150, Row(10), Green}, {150, Row(20), Green}, {150, Row(30), Green},  {150, Row(40), Yellow},
        {50, Row(60), Red},    {150, Row(60), Red},
    };
    for (const Probe &p : probes) {
        EXPECT_EQ(r.White.pixel(p.X, p.Y), ToQRgb(p.Color)) << p.X << "," << p.Y;
        EXPECT_EQ(r.Black.pixel(p.X, p.Y), ToQRgb(p.Color)) << p.X << "," << p.Y;
    }
}

TEST(CanvasDrawer, BlackAndWhiteAreTheInkAndFollowTheSurface)
{
    TScene s;
    TScene::Line(*s.Ms(), 10, 20, 190, 20, Black);
    TScene::Line(*s.Ms(), 10, 40, 190, 40, White);
    TScene::Line(*s.Ms(), 10, 60, 190, 60, Orange);
    const TRenders r = RenderBoth("black-white-ink", {}, DrawList(s.Ms()));
    // Black on white, white on black: neither is ever drawn in the surface's own colour.
    EXPECT_EQ(r.White.pixel(100, Row(20)), ToQRgb(Black));
    EXPECT_EQ(r.White.pixel(100, Row(40)), ToQRgb(Black));
    EXPECT_EQ(r.White.pixel(100, Row(60)), ToQRgb(Orange));
    EXPECT_EQ(r.Black.pixel(100, Row(20)), ToQRgb(White));
    EXPECT_EQ(r.Black.pixel(100, Row(40)), ToQRgb(White));
    EXPECT_EQ(r.Black.pixel(100, Row(60)), ToQRgb(Orange));
    EXPECT_EQ(r.Black.pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(r.White.pixel(5, 5), qRgb(255, 255, 255));

    TCadModelCanvasDrawer d;
    d.BlackBackground = true;
    EXPECT_EQ(d.clrcvt(0), 0xFFFFFF);
    EXPECT_EQ(d.clrcvt(0xFFFFFF), 0xFFFFFF);
    EXPECT_EQ(d.clrcvt(0x123456), 0x123456);
    d.BlackBackground = false;
    EXPECT_EQ(d.clrcvt(0), 0);
    EXPECT_EQ(d.clrcvt(0xFFFFFF), 0);
}

TEST(CanvasDrawer, DrawingInTheBackgroundErasesWithoutTouchingTheColours)
{
    TScene s;
    auto line = TScene::Line(*s.Ms(), 10, 100, 190, 100, Orange);
    line->Set_Color(2);
    for (const bool black : {false, true}) {
        const QImage img = Render({}, black, [&](TCadModelCanvasDrawer &d) {
            d.DrawDrwLst(s.Ms());
            d.DrawInBackground = true;
            d.DrawDrwLst(s.Ms());
        });
        EXPECT_EQ(img.pixel(100, Row(100)), black ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    EXPECT_EQ(line->Get_Color(), 2);
}

TEST(CanvasDrawer, LineweightGivesPenWidth)
{
    struct Case
    {
        int Lineweight, Rows;
    };
    // width = lineweight div 8 - 1; one pixel for anything up to 1.
    const Case cases[] = {{0, 1}, {5, 1}, {7, 1}, {-3, 1}, {9, 1}, {18, 1}, {25, 2}, {40, 4}, {53, 5}};
    for (const Case &c : cases) {
        TScene s;
        TScene::Line(*s.Ms(), 20, 100, 180, 100, Black)->Set_Lineweight(c.Lineweight);
        const QImage img = Render({}, false, DrawList(s.Ms()));
        int rows = 0;
        for (int y = 0; y < 200; ++y)
            rows += img.pixel(100, y) == qRgb(0, 0, 0);
        EXPECT_EQ(rows, c.Rows) << "lineweight " << c.Lineweight;
    }
    EXPECT_EQ(TCadModelCanvasDrawer::PenWidthOfLineweight(25), 2);
    EXPECT_EQ(TCadModelCanvasDrawer::PenWidthOfLineweight(7), -1);
    EXPECT_EQ(TCadModelCanvasDrawer::PenWidthOfLineweight(-3), -1);

    // A by-layer lineweight takes the layer's.
    TScene s;
    s.Layer("W", Black)->Set_Lineweight(40);
    auto line = TScene::Line(*s.Ms(), 20, 100, 180, 100, Black, "W");
    line->Set_Lineweight(-1);
    const QImage img = RenderBoth("lineweights", {}, DrawList(s.Ms())).White;
    int rows = 0;
    for (int y = 0; y < 200; ++y)
        rows += img.pixel(100, y) == qRgb(0, 0, 0);
    EXPECT_EQ(rows, 4);
}

namespace {

/// Ink pixels and gaps along the row of a horizontal line from x 10 to 190.
void RowRuns(const QImage &img, int y, int &ink, int &gaps)
{
    ink = gaps = 0;
    bool inGap = false;
    for (int x = 12; x < 188; ++x) {
        const bool on = img.pixel(x, y) == qRgb(0, 0, 0);
        ink += on;
        if (!on && !inGap)
            ++gaps;
        inGap = !on;
    }
}

} // namespace

TEST(CanvasDrawer, DashedUntilThePatternIsTooFineThenSolid)
{
    // Dash 5 units, gap 5 units (hundredths); one repetition is 10 units long.
    TScene s;
    Linetype(s, "DASHED", 10.0, {{254, 0, 500}, {255, 0, 500}});
    auto line = TScene::Line(*s.Ms(), 10, 100, 190, 100, Black);
    line->Set_Linetype("DASHED");
    // Solid once the line-style scale reaches 20 x the repetition: at 2 units per pixel.
    struct Case
    {
        double Scale;
        bool Dashed;
    };
    for (const Case c : {Case{0.5, true}, Case{1.9, true}, Case{2.0, false}, Case{4.0, false}}) {
        TView v;
        v.Scale = c.Scale;
        v.CenterX = 100 * c.Scale; // line from pixel 10 to 190 at every scale
        v.CenterY = 100;
        TScene sc;
        Linetype(sc, "DASHED", 10.0, {{254, 0, 500}, {255, 0, 500}});
        TScene::Line(*sc.Ms(), 10 * c.Scale, 100, 190 * c.Scale, 100, Black)->Set_Linetype("DASHED");
        const QImage img = c.Scale == 1.9 ? RenderBoth("dashed", v, DrawList(sc.Ms())).White
                                          : Render(v, false, DrawList(sc.Ms()));
        int ink, gaps;
        RowRuns(img, 100, ink, gaps);
        if (c.Dashed) {
            EXPECT_GT(gaps, 5) << c.Scale;
            EXPECT_GT(ink, 40) << c.Scale;
        } else {
            EXPECT_EQ(gaps, 0) << c.Scale;
        }
    }
}

TEST(CanvasDrawer, PatternThatDoesNotAdvanceIsDrawnSolid)
{
    for (const auto &elements : {std::vector<TLDfElement>{{254, 0, 0}, {255, 0, 0}},
                                 std::vector<TLDfElement>{{254, 0, 500}, {255, 0, -500}},
                                 std::vector<TLDfElement>{{254, 0, 1e-9}},
                                 std::vector<TLDfElement>{}}) {
        TScene s;
        Linetype(s, "STUCK", 1000.0, elements);
        TScene::Line(*s.Ms(), 10, 100, 190, 100, Black)->Set_Linetype("STUCK");
        const QImage img = Render({}, false, DrawList(s.Ms()));
        int ink, gaps;
        RowRuns(img, 100, ink, gaps);
        EXPECT_EQ(gaps, 0);
        EXPECT_EQ(ink, 176);
    }
}

namespace {

/// A text of height 24 px at (100, 100) with alignment aCode, and the ink box it leaves.
QRect TextInk(int aCode, const QString &aText = QStringLiteral("HHH"), QImage *aImage = nullptr)
{
    TScene s;
    auto text = s.Ms()->AddText(aText, {100, 100, 0}, 24.0);
    text->Set_DisplayColor(Black);
    text->Set_Alignment(aCode);
    const QImage img = Render({}, false, DrawList(s.Ms()));
    if (aImage)
        *aImage = img;
    return InkBox(img, qRgb(255, 255, 255));
}

} // namespace

TEST(CanvasDrawer, TextAlignmentCodes)
{
    // Insertion point at pixel (100, 100). Horizontal: L ink right of it, C about it, R left of
    // it; vertical: baseline ink just above it, top ink below it, bottom ink above by the descent,
    // middle ink about it.
    enum H { L, C, R };
    enum V { Base, Top, Bottom, Middle };
    struct Case
    {
        int Code;
        H Horizontal;
        V Vertical;
    };
    const Case cases[] = {{0, L, Base},    {1, C, Base},     {2, R, Base},   {3, L, Base},     {4, C, Middle},
                          {5, L, Base},    {6, L, Top},      {7, C, Top},    {8, R, Top},      {9, L, Middle},
                          {10, C, Middle}, {11, R, Middle}, {12, L, Bottom}, {13, C, Bottom}, {14, R, Bottom}};
    for (const Case &c : cases) {
        const QRect ink = TextInk(c.Code);
        SCOPED_TRACE(c.Code);
        ASSERT_FALSE(ink.isEmpty());
        switch (c.Horizontal) {
        case L: EXPECT_GE(ink.left(), 100); EXPECT_GT(ink.right(), 130); break;
        case C: EXPECT_LT(ink.left(), 85); EXPECT_GT(ink.right(), 115); EXPECT_NEAR(ink.center().x(), 100, 3); break;
        case R: EXPECT_LE(ink.right(), 100); EXPECT_LT(ink.left(), 70); break;
        }
        switch (c.Vertical) {
        case Base: EXPECT_GE(ink.bottom(), 97); EXPECT_LE(ink.bottom(), 100); break;
        case Top: EXPECT_GT(ink.top(), 100); break;
        case Bottom: EXPECT_LT(ink.bottom(), 97); break;
        case Middle: EXPECT_LT(ink.top(), 98); EXPECT_GT(ink.bottom(), 102); EXPECT_NEAR(ink.center().y(), 100, 3); break;
        }
    }
    // One picture of all codes around their insertion points.
    TScene s;
    for (int code = 0; code <= 14; ++code) {
        const double x = 40 + (code % 3) * 60, y = 180 - (code / 3) * 36;
        auto t = s.Ms()->AddText(QStringLiteral("A%1").arg(code), {x, y, 0}, 12.0);
        t->Set_Alignment(code);
        t->Set_DisplayColor(Blue);
        s.Ms()->AddPoint({x, y, 0})->Set_DisplayColor(Red);
    }
    RenderBoth("text-alignment", {}, DrawList(s.Ms()));
}

TEST(CanvasDrawer, AlignedAndFittedTextsRunTheLengthOfTheirBaseline)
{
    // "HHH" of height 24 from pixel (20, 100) along a baseline of 150: fitted text is stretched
    // to it at its own height, aligned text scaled whole; without a baseline they stay as left.
    const auto ink = [](int aCode, const QString &aXData) {
        TScene s;
        auto text = s.Ms()->AddText(QStringLiteral("HHH"), {20, 100, 0}, 24.0);
        text->Set_DisplayColor(Black);
        text->Set_Alignment(aCode);
        text->Set_XDataString(aXData);
        return InkBox(Render({}, false, DrawList(s.Ms())), qRgb(255, 255, 255));
    };
    const QRect plain = ink(0, {});
    const QRect fitted = ink(5, QStringLiteral("TL=150"));
    const QRect aligned = ink(3, QStringLiteral("TL=150"));
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_LT(plain.right(), 140);
    // The letters' side bearings stay inside the baseline's length.
    for (const QRect &r : {fitted, aligned}) {
        EXPECT_NEAR(r.left(), 20, 8);
        EXPECT_NEAR(r.right(), 170, 10);
        EXPECT_NEAR(r.bottom(), plain.bottom(), 2);
    }
    EXPECT_NEAR(fitted.height(), plain.height(), 2);
    EXPECT_GT(aligned.height(), plain.height() * 1.3);
    EXPECT_EQ(ink(5, {}), plain);
}

TEST(CanvasDrawer, UnderlineCodeIsRemovedAndUnderlines)
{
    QImage plain, underlined, trailing;
    const QRect plainInk = TextInk(0, QStringLiteral("ABC"), &plain);
    const QRect underInk = TextInk(0, QStringLiteral("%%uABC"), &underlined);
    const QRect trailingInk = TextInk(0, QStringLiteral("ABC%%"), &trailing);
    // The code itself is not shown: the same width as the bare letters.
    EXPECT_NEAR(underInk.left(), plainInk.left(), 2);
    EXPECT_NEAR(underInk.right(), plainInk.right(), 3);
    // The underline is a run below the baseline that the plain text does not have.
    EXPECT_GT(underInk.bottom(), 100);
    EXPECT_LE(plainInk.bottom(), 100);
    int run = 0;
    for (int x = plainInk.left(); x <= plainInk.right(); ++x)
        run += underlined.pixel(x, underInk.bottom()) == qRgb(0, 0, 0);
    EXPECT_GT(run, (plainInk.width() * 3) / 4);
    // A text that merely ends in "%%" is shown as it is.
    EXPECT_GT(trailingInk.right(), plainInk.right() + 10);
    EXPECT_LE(trailingInk.bottom(), 100);

    TScene s;
    s.Ms()->AddText(QStringLiteral("%%uABC"), {20, 120, 0}, 24.0)->Set_DisplayColor(Blue);
    s.Ms()->AddText(QStringLiteral("ABC%%"), {20, 60, 0}, 24.0)->Set_DisplayColor(Blue);
    RenderBoth("text-underline", {}, DrawList(s.Ms()));
}

TEST(CanvasDrawer, SmallTextsAreBoxesAndTinyOnesNothing)
{
    TScene s;
    auto small = s.Ms()->AddText(QStringLiteral("ABCDEFGHIJ"), {50, 100, 0}, 4.0); // 30 x 4.8 box
    small->Set_DisplayColor(Black);
    const TRenders r = RenderBoth("text-small-box", {}, DrawList(s.Ms()));
    TCadPoint3D bl, tl, tr, br;
    small->GetTextBox(bl, tl, tr, br);
    const QRect ink = InkBox(r.White, qRgb(255, 255, 255));
    EXPECT_NEAR(ink.left(), bl.X, 1);
    EXPECT_NEAR(ink.right(), br.X, 1);
    EXPECT_NEAR(ink.top(), Row(tl.Y), 1);
    EXPECT_NEAR(ink.bottom(), Row(bl.Y), 1);
    // An outline only: the inside of the box stays empty (no crossing diagonals).
    const int midY = (ink.top() + ink.bottom()) / 2;
    for (int x = ink.left() + 2; x <= ink.right() - 2; ++x)
        EXPECT_EQ(r.White.pixel(x, midY), qRgb(255, 255, 255)) << x;
    EXPECT_EQ(r.White.pixel(ink.center().x(), ink.top()), qRgb(0, 0, 0));
    EXPECT_EQ(r.White.pixel(ink.center().x(), ink.bottom()), qRgb(0, 0, 0));

    TScene t;
    t.Ms()->AddText(QStringLiteral("ABC"), {50, 100, 0}, 1.4)->Set_DisplayColor(Black);
    EXPECT_EQ(InkCount(Render({}, false, DrawList(t.Ms())), qRgb(255, 255, 255)), 0);
}

TEST(CanvasDrawer, SubPixelCircleIsDrawnAndAnArcWithinOnePixelIsNot)
{
    TScene s;
    auto circle = s.Ms()->AddCircle({100.2, 100.2, 0}, 0.3);
    circle->Set_DisplayColor(Black);
    const QImage c = Render({}, false, [&](TCadModelCanvasDrawer &d) {
        d.SaveCanvas();
        d.DrawCircleEntity(circle);
        d.RestoreCanvas();
    });
    EXPECT_GE(InkCount(c, qRgb(255, 255, 255)), 1);
    EXPECT_LE(InkCount(c, qRgb(255, 255, 255)), 4);

    // An arc of radius 50 px whose ends lie 0.05 px apart is smaller than a pixel: nothing.
    auto shortArc = s.Ms()->AddArc({100, 100, 0}, 50.0, 0.3, 0.301);
    shortArc->Set_DisplayColor(Black);
    auto longArc = s.Ms()->AddArc({100, 100, 0}, 50.0, 0.0, std::numbers::pi / 2);
    longArc->Set_DisplayColor(Black);
    const QImage a = Render({}, false, [&](TCadModelCanvasDrawer &d) {
        d.SaveCanvas();
        d.DrawArcEntity(shortArc);
        d.RestoreCanvas();
    });
    EXPECT_EQ(InkCount(a, qRgb(255, 255, 255)), 0);
    const TRenders b = RenderBoth("arc-quarter", {}, [&](TCadModelCanvasDrawer &d) {
        d.SaveCanvas();
        d.DrawArcEntity(longArc);
        d.RestoreCanvas();
    });
    // A quarter from east to north, counter-clockwise.
    EXPECT_TRUE(IsInk(b.White, 150, 100));
    EXPECT_TRUE(IsInk(b.White, 100, 50));
    bool middle = false;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            middle = middle || IsInk(b.White, 135 + dx, 65 + dy);
    EXPECT_TRUE(middle);
    EXPECT_FALSE(IsInk(b.White, 50, 100));
    EXPECT_FALSE(IsInk(b.White, 100, 150));
}

TEST(CanvasDrawer, TinyEntitiesAreDotsAndBelowAFractionOfAPixelOnlyEveryFiftieth)
{
    // 500 entities on a grid of 8-pixel cells: first 0.1 px long (sampled), then 2 px (dots).
    for (const double size : {0.1, 2.0}) {
        TScene s;
        for (int i = 0; i < 500; ++i) {
            const double x = 4 + (i % 25) * 8, y = 4 + (i / 25) * 8;
            TScene::Line(*s.Ms(), x, y, x + size, y, Black);
        }
        const QImage img = size < 1 ? RenderBoth("sampling", {}, DrawList(s.Ms())).White
                                    : Render({}, false, DrawList(s.Ms()));
        QSet<int> cells;
        int ink = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (img.pixel(x, y) == qRgb(0, 0, 0)) {
                    cells.insert((199 - y) / 8 * 25 + x / 8);
                    ++ink;
                }
        if (size < 1) {
            EXPECT_EQ(cells.size(), 10); // indexes 0, 50, ..., 450
            for (int i = 0; i < 500; i += 50)
                EXPECT_TRUE(cells.contains(i)) << i;
        } else {
            EXPECT_EQ(cells.size(), 500);
        }
        EXPECT_EQ(ink, 2 * int(cells.size())); // each a 2-pixel dash
    }
}

TEST(CanvasDrawer, GripsAreInvertedSquaresThatASecondDrawingRemoves)
{
    TScene s;
    auto poly = s.Ms()->Add3DPoly(TCadPoint3DArray{{40, 40, 0}, {160, 40, 0}, {100, 160, 0}});
    poly->Set_DisplayColor(Blue);
    poly->Set_Selected(true);
    auto unselected = s.Ms()->Add3DPoly(TCadPoint3DArray{{20, 180, 0}, {180, 180, 0}});
    unselected->Set_DisplayColor(Blue);
    QImage withGrips, twice;
    const QImage plain = Render({}, false, DrawList(s.Ms()));
    withGrips = Render({}, false, [&](TCadModelCanvasDrawer &d) {
        d.DrawDrwLst(s.Ms());
        d.DrawDrwLstSelection(s.Ms());
    });
    twice = Render({}, false, [&](TCadModelCanvasDrawer &d) {
        d.DrawDrwLst(s.Ms());
        d.DrawDrwLstSelection(s.Ms());
        d.DrawDrwLstSelection(s.Ms());
    });
    RenderBoth("grips", {}, [&](TCadModelCanvasDrawer &d) {
        d.DrawDrwLst(s.Ms());
        d.DrawDrwLstSelection(s.Ms());
    });
    EXPECT_EQ(twice, plain);
    // A square of 8 x 8 inverted pixels at each vertex of the selected polyline only.
    for (const auto &[x, y] : {std::pair{40, Row(40)}, {160, Row(40)}, {100, Row(160)}}) {
        EXPECT_EQ(withGrips.pixel(x - 3, y - 3), qRgb(0, 0, 0)) << x; // white inverted
        EXPECT_EQ(withGrips.pixel(x + 3, y + 3), qRgb(0, 0, 0)) << x;
        EXPECT_EQ(withGrips.pixel(x + 5, y + 5), qRgb(255, 255, 255)) << x;
    }
    EXPECT_EQ(withGrips.pixel(20, Row(180)), plain.pixel(20, Row(180)));
}

TEST(CanvasDrawer, SegmentFarOffTheViewAtTheFinestScaleDrawsTheRightPiece)
{
    // A 141 km segment in national coordinates seen at 0.01 mm per pixel: its ends lie some
    // 1e10 pixels off the surface.
    const TCadPoint3D a{7450000.0, 5550000.0, 0}, b{7550000.0, 5650000.0, 0};
    for (const double shiftPx : {0.0, -50.0, 30.0}) {
        TScene s;
        TScene::Line(*s.Ms(), a.X, a.Y, b.X, b.Y, Black);
        TView v;
        v.Scale = TCadModelView2D::MinScale;
        // The view centre lies on the segment, moved by shiftPx pixels along X.
        v.CenterX = 7512345.6789 - shiftPx * v.Scale;
        v.CenterY = 5612345.6789;
        const QImage img = shiftPx == 0.0 ? RenderBoth("clipping-far-segment", v, DrawList(s.Ms())).White
                                          : Render(v, false, DrawList(s.Ms()));
        // The 45-degree line through pixel (100 + shift, 100).
        int on = 0, off = 0;
        for (int y = 5; y < 195; ++y) {
            const int x = 100 + int(shiftPx) + (100 - y);
            if (x < 2 || x > 197)
                continue;
            bool near = false;
            for (int dx = -1; dx <= 1; ++dx)
                near = near || img.pixel(x + dx, y) == qRgb(0, 0, 0);
            on += near;
            off += !near;
        }
        EXPECT_GT(on, 100) << shiftPx;
        EXPECT_EQ(off, 0) << shiftPx;
        EXPECT_EQ(img.pixel(100 + int(shiftPx) + 40, 100 + 40), qRgb(255, 255, 255));
    }
}

TEST(CanvasDrawer, ClippingInFloatingPointHasNoOverflow)
{
    struct Case
    {
        double X0, Y0, X1, Y1;
        bool Visible;
    };
    const Case cases[] = {
        {-7.5e11, -7.5e11 + 30, 7.5e11, 7.5e11 + 30, true}, // crosses at 45 degrees
        {-1e11, 50, 1e11, 50, true},               // horizontal, far both ways
        {1e11, 1e11, 2e11, 2e11, false},           // wholly outside
        {-1e300, 0, 1e300, 100, true},             // nearly out of range
        {std::numeric_limits<double>::quiet_NaN(), 0, 10, 10, false},
        {10, 10, 20, 20, true},                    // wholly inside, unchanged
    };
    for (const Case &c : cases) {
        double x0 = c.X0, y0 = c.Y0, x1 = c.X1, y1 = c.Y1;
        const bool visible = ClipSegmentToRect(x0, y0, x1, y1, 100, 100);
        EXPECT_EQ(visible, c.Visible) << c.X0;
        if (!visible)
            continue;
        for (double v : {x0, y0, x1, y1}) {
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 100.0);
        }
        // The piece lies on the given line (relative cross product).
        const double dx = c.X1 - c.X0, dy = c.Y1 - c.Y0;
        const double n = std::hypot(dx, dy);
        for (const auto &[px, py] : {std::pair{x0, y0}, {x1, y1}})
            EXPECT_NEAR(((px - c.X0) * dy - (py - c.Y0) * dx) / n, 0.0, 1e-3 * std::max(1.0, n / 1e9)) << c.X0;
    }
    double x0 = 10, y0 = 10, x1 = 20, y1 = 20;
    ClipSegmentToRect(x0, y0, x1, y1, 100, 100);
    EXPECT_EQ(x0, 10);
    EXPECT_EQ(y1, 20);
}

TEST(CanvasDrawer, EntitiesWithoutUsableGeometryDrawNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TScene s;
    s.Ms()->Add3DPoly(TCadPoint3DArray{{50, 50, 0}})->Set_DisplayColor(Black);
    s.Ms()->Add3DPoly(TCadPoint3DArray{{nan, 50, 0}, {150, 50, 0}})->Set_DisplayColor(Black);
    s.Ms()->AddCircle({nan, 100, 0}, 10)->Set_DisplayColor(Black);
    s.Ms()->AddCircle({100, 100, 0}, nan)->Set_DisplayColor(Black);
    s.Ms()->AddText(QStringLiteral("X"), {nan, nan, 0}, 20)->Set_DisplayColor(Black);
    s.Ms()->InsertBlock({100, 100, 0}, "MISSING", 1, 1, 1, 0)->Set_DisplayColor(Black);
    const QImage img = Render({}, false, DrawList(s.Ms()));
    // Only the missing block's place is marked (a dot at its insertion point).
    EXPECT_LE(InkCount(img, qRgb(255, 255, 255)), 2);
}

TEST(CanvasDrawer, BlockNestingIsDrawnToABoundedDepth)
{
    // Blocks B0 .. B39, each a line and a reference to the next one 4 units higher.
    TScene s;
    for (int k = 0; k < 40; ++k) {
        auto block = s.Block(QStringLiteral("B%1").arg(k));
        TScene::Line(*block, 0, 0, 100, 0, Black);
        if (k + 1 < 40)
            block->InsertBlock({0, 4, 0}, QStringLiteral("B%1").arg(k + 1), 1, 1, 1, 0);
    }
    s.Ms()->InsertBlock({50, 10, 0}, "B0", 1, 1, 1, 0);
    const TRenders r = RenderBoth("block-nesting", {}, DrawList(s.Ms()));
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(IsInk(r.White, 100, Row(10 + 4 * k)), k < TCadModelCanvasDrawer::MaxBlockNesting) << k;
}

TEST(CanvasDrawer, RotatedAndScaledBlockPlacesItsEntities)
{
    // A block line along local X from 0 to 10, inserted at (100, 100) scaled 2 in X and
    // turned by 90 degrees: it runs from (100, 100) up to (100, 120).
    TScene s;
    auto block = s.Block("R");
    TScene::Line(*block, 0, 0, 10, 0, Black);
    TScene::Line(*block, 0, 0, 0, 10, Red);
    s.Ms()->InsertBlock({100, 100, 0}, "R", 2, 3, 1, std::numbers::pi / 2);
    const TRenders r = RenderBoth("block-rotated", {}, DrawList(s.Ms()));
    EXPECT_EQ(r.White.pixel(100, Row(115)), ToQRgb(Black));
    EXPECT_EQ(r.White.pixel(100, Row(121)), qRgb(255, 255, 255));
    // The local Y line, scaled 3, runs to the west: from (100, 100) to (70, 100).
    EXPECT_EQ(r.White.pixel(75, Row(100)), ToQRgb(Red));
    EXPECT_EQ(r.White.pixel(68, Row(100)), qRgb(255, 255, 255));
}

namespace {

/// An entity whose geometry cannot be read.
class FailingEntity : public cadfakes::FakeEntity
{
public:
    bool GetBoundingBox(TCadPoint3D &, TCadPoint3D &) override
    {
        throw std::runtime_error("box unreadable");
    }
};

} // namespace

TEST(CanvasDrawer, ErrorOnTheDrawingThreadIsReportedOnceOnTheMainThread)
{
    TScene s;
    TScene::Line(*s.Ms(), 10, 50, 190, 50, Black);
    auto bad = std::make_shared<FailingEntity>();
    bad->Kind = cmePolyline;
    s.Ms()->AddObj(bad, true);
    TScene::Line(*s.Ms(), 10, 150, 190, 150, Black);

    QImage image(200, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    TCadModelCanvasDrawer d;
    Prepare(d, painter);
    int reports = 0;
    bool onMain = false;
    QString message, detail;
    d.OnDrawError = [&](const QString &aMessage, const QString &aDetail) {
        ++reports;
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        message = aMessage;
        detail = aDetail;
    };
    std::thread worker([&] {
        d.DrawDrwLst(s.Ms());
        d.DrawDrwLst(s.Ms()); // a second failing redraw before the first report is shown
    });
    worker.join();
    EXPECT_EQ(reports, 0); // nothing is shown from the drawing thread
    EXPECT_FALSE(d.IsWorking());
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(message, QStringLiteral("Wystąpił błąd aplikacji. Zapisz rysunek i zakończ pracę programu."));
    EXPECT_EQ(detail, QStringLiteral("box unreadable"));
    // The drawing ended at the faulty entity, the canvas was given back.
    EXPECT_EQ(image.pixel(100, Row(50)), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(100, Row(150)), qRgb(255, 255, 255));
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
    // A later failure is reported again.
    d.DrawDrwLst(s.Ms());
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 2);
    painter.end();
}

TEST(CanvasDrawer, StopRequestFromAnotherThreadEndsTheDrawing)
{
    TScene s;
    for (int i = 0; i < 200000; ++i)
        TScene::Line(*s.Ms(), 10 + i % 180, 10, 10 + i % 180, 190, Black);
    QImage image(200, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    TCadModelCanvasDrawer d;
    Prepare(d, painter);
    std::atomic<bool> started{false};
    std::thread worker([&] {
        started = true;
        d.DrawDrwLst(s.Ms());
    });
    while (!started || !d.IsWorking())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    d.StopDrawing();
    const auto t0 = std::chrono::steady_clock::now();
    worker.join();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(ms, 100);
    EXPECT_FALSE(d.IsWorking());
    painter.end();
}

TEST(CanvasDrawer, EntityIndexDrawsTheSameAsAPassOverAll)
{
    // Small lines, points, texts and symbols over 10 x 10 km, some long lines across it and
    // tiny sampled ones; views of a small part at several places.
    TScene s;
    auto block = s.Block("S");
    TScene::Line(*block, -2, -2, 2, 2, Red);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 10000), d(-20, 20);
    for (int i = 0; i < 20000; ++i) {
        const double x = u(rng), y = u(rng);
        switch (i % 7) {
        case 0: s.Ms()->AddPoint({x, y, 0})->Set_DisplayColor(Blue); break;
        case 1: s.Ms()->AddText(QStringLiteral("T%1").arg(i), {x, y, 0}, 8.0)->Set_DisplayColor(Green); break;
        case 2: s.Ms()->InsertBlock({x, y, 0}, "S", 2, 2, 1, 0); break;
        case 3: TScene::Line(*s.Ms(), x, y, x + 0.01, y, Black); break;
        default: TScene::Line(*s.Ms(), x, y, x + d(rng), y + d(rng), Orange); break;
        }
    }
    for (int k = 0; k < 20; ++k)
        TScene::Line(*s.Ms(), 0, 500 * k, 10000, 10000 - 500 * k, Magenta);
    s.Ms()->InsertBlock({5000, 5000, 0}, "MISSING", 1, 1, 1, 0);

    TCadModelCanvasDrawer indexed;
    indexed.UseEntityIndex = true;
    int compared = 0;
    for (const auto &[cx, cy, scale] : {std::tuple{5000.0, 5000.0, 1.0}, {1234.5, 8765.4, 0.5},
                                        {9990.0, 10.0, 2.0}, {0.0, 0.0, 0.1}, {5000.0, 5000.0, 3.0}}) {
        TView v;
        v.CenterX = cx;
        v.CenterY = cy;
        v.Scale = scale;
        const QImage plain = Render(v, false, DrawList(s.Ms()));
        const QImage viaIndex = Render(v, false, DrawList(s.Ms()), &indexed);
        EXPECT_EQ(viaIndex, plain) << cx << " " << cy << " " << scale;
        compared += InkCount(plain, qRgb(255, 255, 255)) > 0;
    }
    EXPECT_GE(compared, 4);

    // A moved entity is found at its new place once the index is told.
    auto moved = TScene::Line(*s.Ms(), 100, 100, 110, 110, Black);
    TView v;
    v.CenterX = 8000;
    v.CenterY = 2000;
    Render(v, false, DrawList(s.Ms()), &indexed);
    moved->Move(TCadPoint3D{7900, 1900, 0});
    indexed.InvalidateIndex();
    const QImage after = Render(v, false, DrawList(s.Ms()), &indexed);
    EXPECT_EQ(after, Render(v, false, DrawList(s.Ms())));
    EXPECT_EQ(after.pixel(100 + 5, 200 - (100 + 5)), qRgb(0, 0, 0));
}

TEST(CanvasDrawer, FilledShapesAndEllipses)
{
    TScene s;
    auto square = s.Ms()->Add3DPoly(TCadPoint3DArray{{10, 10, 0}, {60, 10, 0}, {60, 60, 0}, {10, 60, 0}});
    square->Set_Closed(true);
    square->Set_PolyType(4);
    square->Set_DisplayColor(Green);
    auto disc = s.Ms()->AddCircle({150, 50, 0}, 30);
    disc->Set_PolyType(4);
    disc->Set_DisplayColor(Blue);
    // Drawn after the filled ones: an outline only.
    s.Ms()->AddCircle({50, 150, 0}, 30)->Set_DisplayColor(Black);
    // Major axis 40 along +Y (rotation 0 is clockwise from +Y), minor 20.
    s.Ms()->AddEllipse({150, 150, 0}, {40, 20, 0}, {0, 0, 0}, 0, 0)->Set_DisplayColor(Red);
    const TRenders r = RenderBoth("filled-and-ellipse", {}, DrawList(s.Ms()));
    EXPECT_EQ(r.White.pixel(35, Row(35)), ToQRgb(Green));
    EXPECT_EQ(r.White.pixel(150, Row(50)), ToQRgb(Blue));
    EXPECT_EQ(r.White.pixel(50, Row(150)), qRgb(255, 255, 255));
    EXPECT_TRUE(IsInk(r.White, 80, Row(150)) || IsInk(r.White, 79, Row(150)));
    bool top = false, side = false;
    for (int d = -1; d <= 1; ++d) {
        top = top || IsInk(r.White, 150, Row(190) + d);
        side = side || IsInk(r.White, 170 + d, Row(150));
    }
    EXPECT_TRUE(top);
    EXPECT_TRUE(side);
    EXPECT_FALSE(IsInk(r.White, 190, Row(150)));
}

TEST(CanvasDrawer, EllipticArcRunsBetweenTheEntitysOwnEndPoints)
{
    // Quarter arcs of an ellipse with major 60 along +Y and minor 30, both sweep signs: the ink
    // meets the entity's start and end points and not the opposite side.
    for (const double end : {std::numbers::pi / 2, -std::numbers::pi / 2, 3.0}) {
        TScene s;
        auto e = s.Ms()->AddEllipse({100, 100, 0}, {60, 30, 0}, {0.5, end, 0}, 0, 0);
        e->Set_DisplayColor(Black);
        const QImage img = Render({}, false, DrawList(s.Ms()));
        auto near = [&](const TCadPoint3D &p) {
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (IsInk(img, int(std::lround(p.X)) + dx, 200 - int(std::lround(p.Y)) + dy))
                        return true;
            return false;
        };
        EXPECT_TRUE(near(e->GetStartPoint())) << end;
        EXPECT_TRUE(near(e->GetEndPoint())) << end;
        // The point half way along the parameter range the entity spans.
        double span = std::fmod(-e->Get_SweepAngle(), 2 * std::numbers::pi);
        if (span < 0)
            span += 2 * std::numbers::pi;
        const double mid = e->Get_StartAngle() + span / 2, opposite = mid + std::numbers::pi;
        const TCadPoint3D m{100 + 60 * std::cos(mid) * std::sin(0.0) - 30 * std::sin(mid) * std::cos(0.0),
                            100 + 60 * std::cos(mid) * std::cos(0.0) + 30 * std::sin(mid) * std::sin(0.0), 0};
        const TCadPoint3D o{100 - 30 * std::sin(opposite), 100 + 60 * std::cos(opposite), 0};
        EXPECT_TRUE(near(m)) << end;
        if (span < 4.5) {
            EXPECT_FALSE(near(o)) << end;
        }
    }
}

TEST(CanvasDrawer, OutlinedTextsShowOnlyTheLettersOutlines)
{
    TScene s;
    s.Ms()->AddText(QStringLiteral("OHM"), {20, 80, 0}, 60.0)->Set_DisplayColor(Black);
    const QImage filled = Render({}, false, DrawList(s.Ms()));
    const TRenders outlined = RenderBoth("text-outlined", {}, [&](TCadModelCanvasDrawer &d) {
        d.SetFontOutlined(true);
        d.DrawDrwLst(s.Ms());
    });
    const QRect fBox = InkBox(filled, qRgb(255, 255, 255)), oBox = InkBox(outlined.White, qRgb(255, 255, 255));
    EXPECT_NEAR(oBox.left(), fBox.left(), 2);
    EXPECT_NEAR(oBox.right(), fBox.right(), 2);
    EXPECT_NEAR(oBox.top(), fBox.top(), 2);
    // Hollow strokes: fewer pixels than the filled letters.
    const int filledInk = InkCount(filled, qRgb(255, 255, 255));
    const int outlinedInk = InkCount(outlined.White, qRgb(255, 255, 255));
    EXPECT_GT(outlinedInk, 0);
    EXPECT_LT(outlinedInk, filledInk);
}
