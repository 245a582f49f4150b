// Drawings read from DXF as other DXF programs show them: fills in their own colour with their
// holes open, the ink colour following the surface, the standard colour-index palette, dashed
// linetypes from the file's linetype table, multi-line texts and patterned hatches.
#include "DrawerTestSupport.h"

#include "CadModelDxfReader.h"

#include <QStringList>

#include <string>

using namespace drawertest;

// Named: the test files of a program are compiled together.
namespace dxfdraw {

// Pixel row of a world Y in the default 200 x 200 view.
int Row(double worldY)
{
    // World Y grows upwards and pixel rows downwards: world 180 is row 20. Fractions are cut off,
    // so the tests pass whole numbers.
    return 200 - int(worldY);
}

// Writes each pair as two lines, the code and then its value, in the order given: {62, "2"}
// becomes "62\n2\n". The order matters, because DXF gives the same code different meanings by
// position.
std::string Groups(std::initializer_list<std::pair<int, const char *>> aGroups)
{
    std::string out;
    for (const auto &[code, value] : aGroups)
        out += std::to_string(code) + "\n" + value + "\n";
    return out;
}

// Whole numbers: std::to_string of a double follows the locale.
std::string Square(int x0, int y0, int x1, int y1)
{
    // One hatch boundary as a closed polyline without bulges. The count under 93 must equal the
    // four corners written by the loop.
    std::string out = Groups({{92, "2"}, {72, "0"}, {73, "1"}, {93, "4"}});
    for (const auto &[x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
        out += "10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) + "\n";
    return out + "97\n0\n";
}

// The first loop is the outer edge and later ones lie inside it as holes. The pattern name also
// decides the solid flag under 70 and whether pattern data follows.
std::string Hatch(const char *aColor, const char *aPattern, const std::vector<std::string> &aLoops)
{
    std::string out = Groups({{0, "HATCH"}, {8, "0"}, {62, aColor}, {10, "0"}, {20, "0"}, {30, "0"},
                              {210, "0"}, {220, "0"}, {230, "1"}, {2, aPattern},
                              {70, std::string(aPattern) == "SOLID" ? "1" : "0"}, {71, "0"}});
    // Taken from the list itself, so the announced number of loops stays equal to the loops that
    // follow.
    out += "91\n" + std::to_string(aLoops.size()) + "\n";
    for (const std::string &loop : aLoops)
        out += loop;
    out += Groups({{75, "0"}, {76, "1"}});
    // Angle and scale are written only for a pattern. The 0 under 78 says that no pattern lines
    // follow, so the reader has just the name to go by.
    if (std::string(aPattern) != "SOLID")
        out += Groups({{52, "45"}, {41, "1"}, {77, "0"}, {78, "0"}});
    return out + "98\n0\n";
}

// aExtra is inserted unchanged between the entity name and the coordinates, so it must consist of
// whole code and value pairs, each ending in a newline.
std::string Line(int x0, int y0, int x1, int y1, const std::string &aExtra)
{
    return "0\nLINE\n" + aExtra + "10\n" + std::to_string(x0) + "\n20\n" + std::to_string(y0) + "\n30\n0\n11\n"
           + std::to_string(x1) + "\n21\n" + std::to_string(y1) + "\n31\n0\n";
}

// Tables: DASHED (dash 10, gap 5), DOT (a dot every 10) and a layer DASH drawn in DASHED.
std::string Tables()
{
    // The value under 73 is the number of 49 entries that follow, and the one under 40 their total
    // length without signs: 10 + 5 = 15 for DASHED, 0 + 10 = 10 for DOT. Linetypes come before the
    // layers that name them.
    return Groups({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LTYPE"}, {70, "2"},
                   {0, "LTYPE"}, {2, "CONTINUOUS"}, {70, "0"}, {3, "Solid"}, {72, "65"}, {73, "0"}, {40, "0"},
                   {0, "LTYPE"}, {2, "DASHED"}, {70, "0"}, {3, "__ __"}, {72, "65"}, {73, "2"}, {40, "15"},
                   {49, "10"}, {49, "-5"},
                   {0, "LTYPE"}, {2, "DOT"}, {70, "0"}, {3, ". . ."}, {72, "65"}, {73, "2"}, {40, "10"},
                   {49, "0"}, {49, "-10"},
                   {0, "ENDTAB"}, {0, "TABLE"}, {2, "LAYER"}, {70, "2"},
                   {0, "LAYER"}, {2, "0"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"},
                   {0, "LAYER"}, {2, "DASH"}, {70, "0"}, {62, "7"}, {6, "DASHED"},
                   {0, "ENDTAB"}, {0, "ENDSEC"}});
}

// Puts the common tables ahead of the entities, so layers and linetypes are defined before an
// entity refers to them. The reader is a temporary; the returned document is used after it is
// gone.
std::shared_ptr<CmDocument> ReadDrawing(const std::string &aEntities)
{
    const std::string dxf = Tables() + "0\nSECTION\n2\nENTITIES\n" + aEntities + "0\nENDSEC\n0\nEOF\n";
    auto doc = CmDocument::Create();
    TCadModelDxfReader(doc).ReadDXFData(dxf, QStringLiteral("drawing.dxf"));
    return doc;
}

/// Runs of ink and gaps along a pixel row between two columns.
int GapsAlong(const QImage &aImage, int aRow, int aFrom, int aTo)
{
    int gaps = 0;
    bool inGap = false, seenInk = false;
    for (int x = aFrom; x <= aTo; ++x) {
        const bool on = IsInk(aImage, x, aRow);
        // A gap counts when ink resumes after it, so blank pixels before the first ink and after
        // the last add nothing. The row ".##..#." gives 1, and a row without ink gives 0.
        if (on && inGap && seenInk)
            ++gaps;
        // Updated after the test above; the other way round, the first ink after a blank start
        // would count as a gap.
        seenInk = seenInk || on;
        inGap = !on;
    }
    return gaps;
}

TEST(CanvasDrawerDxf, FillsInTheirOwnColourWithOpenHoles)
{
    // The small square lies within the yellow one and must stay open. Red, index 7 and index 255
    // fill the other quarters, apart from each other, so each can be sampled on its own.
    const auto doc = ReadDrawing(Hatch("2", "SOLID", {Square(10, 110, 90, 190), Square(40, 140, 60, 160)})
                                 + Hatch("1", "SOLID", {Square(110, 110, 190, 190)})
                                 + Hatch("7", "SOLID", {Square(110, 10, 150, 90)})
                                 + Hatch("255", "SOLID", {Square(155, 10, 190, 90)}));
    const TRenders r = RenderBoth("dxf-fills", {}, DrawList(doc->Get_ModelSpace()));
    const QRgb yellow = qRgb(255, 255, 0), red = qRgb(255, 0, 0);
    // The same sample points are read on both surfaces: the colours stay, while the expected
    // background and ink change places.
    for (const auto &[image, background, ink] : {std::tuple{&r.White, qRgb(255, 255, 255), qRgb(0, 0, 0)},
                                                 std::tuple{&r.Black, qRgb(0, 0, 0), qRgb(255, 255, 255)}}) {
        EXPECT_EQ(image->pixel(20, Row(180)), yellow);
        EXPECT_EQ(image->pixel(80, Row(120)), yellow);
        EXPECT_EQ(image->pixel(50, Row(150)), background) << "the hole is open";
        EXPECT_EQ(image->pixel(150, Row(150)), red);
        // Colour 7 and white are the ink: never the surface's own colour.
        EXPECT_EQ(image->pixel(130, Row(50)), ink);
        EXPECT_EQ(image->pixel(170, Row(50)), ink);
    }
}

TEST(CanvasDrawerDxf, ShapeWithArcsKeepsItsCurvedEdgeAndItsHole)
{
    // A disc of radius 60 about (100, 100) from two half circles, with a square hole.
    TScene s;
    auto disc = s.Ms()->AddPolyline(TCadPoint3DArray{{40, 100, 0}, {160, 100, 0}});
    // A bulge is the tangent of a quarter of the arc's angle, so 1.0 is a half circle. The second
    // bulge belongs to the segment from the last vertex back to the first, which exists only
    // because the polyline is closed.
    disc->SetBulge(0, 1.0);
    disc->SetBulge(1, 1.0);
    disc->Set_Closed(true);
    disc->Set_PolyType(5);
    disc->Set_DisplayColor(Rgb(0, 0, 255));
    disc->Interiors()->Add3DPoly(TCadPoint3DArray{{80, 80, 0}, {120, 80, 0}, {120, 120, 0}, {80, 120, 0}});
    const TRenders r = RenderBoth("filled-arcs-hole", {}, DrawList(s.Ms()));
    for (const QImage *image : {&r.White, &r.Black}) {
        const QRgb background = image->pixel(0, 0), blue = qRgb(0, 0, 255);
        EXPECT_EQ(image->pixel(100, Row(155)), blue);
        EXPECT_EQ(image->pixel(100, Row(45)), blue);
        // The distance from the centre is about 56.6 here and about 70.7 at the next point, on
        // either side of the radius 60.
        EXPECT_EQ(image->pixel(140, Row(140)), blue); // inside the curve, off the chord
        EXPECT_EQ(image->pixel(150, Row(150)), background); // outside the curve
        EXPECT_EQ(image->pixel(100, Row(100)), background); // the hole
    }
}

TEST(CanvasDrawerDxf, PatternedHatchShowsItsBoundariesNotASolidFill)
{
    // Both squares are centred on (100, 100), so row 100 crosses the outer edge at x = 20, the
    // hole's edge at x = 80 and the middle of the hole.
    const auto doc = ReadDrawing(Hatch("1", "ANSI31", {Square(20, 20, 180, 180), Square(80, 80, 120, 120)}));
    const TRenders r = RenderBoth("dxf-pattern-hatch", {}, DrawList(doc->Get_ModelSpace()));
    for (const QImage *image : {&r.White, &r.Black}) {
        const QRgb background = image->pixel(0, 0);
        const QRgb red = qRgb(255, 0, 0);
        EXPECT_EQ(image->pixel(20, Row(100)), red);  // outer boundary
        EXPECT_EQ(image->pixel(80, Row(100)), red);  // the hole's boundary
        EXPECT_EQ(image->pixel(100, Row(100)), background);
        int filled = 0, total = 0;
        // Samples 40 by 40 pixels between the outer edge and the hole, 1600 in all. Some red shows
        // that the pattern is drawn; fewer than 800 red pixels shows that it is not a solid fill.
        for (int y = Row(170); y < Row(130); ++y)
            for (int x = 30; x < 70; ++x, ++total)
                filled += image->pixel(x, y) == red;
        EXPECT_GT(filled, 0) << "hatched";
        EXPECT_LT(filled, total / 2) << "not filled solid";
    }
}

TEST(CanvasDrawerDxf, IndexColoursFollowTheStandardPalette)
{
    struct Case
    {
        int Index;
        QRgb Shown;
    };
    // 7 and 255 are left out because they are drawn in the ink colour, which differs between the
    // surfaces; their palette values are checked after the loop.
    const Case cases[] = {{1, qRgb(255, 0, 0)},      {2, qRgb(255, 255, 0)},    {5, qRgb(0, 0, 255)},
                          {8, qRgb(128, 128, 128)},  {9, qRgb(192, 192, 192)},  {10, qRgb(255, 0, 0)},
                          {11, qRgb(255, 127, 127)}, {14, qRgb(153, 0, 0)},     {21, qRgb(255, 159, 127)},
                          {43, qRgb(204, 178, 102)}, {60, qRgb(191, 255, 0)},   {171, qRgb(127, 127, 255)},
                          {249, qRgb(76, 38, 47)},   {250, qRgb(51, 51, 51)},   {251, qRgb(80, 80, 80)},
                          {252, qRgb(105, 105, 105)}, {253, qRgb(130, 130, 130)}, {254, qRgb(190, 190, 190)}};
    for (const Case &c : cases) {
        EXPECT_EQ(ToQRgb(TCadModelCanvasDrawer::StandardAciColor(c.Index)), c.Shown) << c.Index;
        // Drawn on either surface in that colour, by the entity and by its layer.
        const std::string index = std::to_string(c.Index);
        const auto doc = ReadDrawing(Line(10, 100, 190, 100, "8\n0\n62\n" + index + "\n"));
        for (const bool black : {false, true}) {
            const QImage image = Render({}, black, DrawList(doc->Get_ModelSpace()));
            EXPECT_EQ(image.pixel(100, Row(100)), c.Shown) << c.Index << " black " << black;
        }
    }
    EXPECT_EQ(TCadModelCanvasDrawer::StandardAciColor(7), 0);
    // The palette itself keeps 255 as white. Its change to ink belongs to drawing, as the fills
    // test shows.
    EXPECT_EQ(TCadModelCanvasDrawer::StandardAciColor(255), Rgb(255, 255, 255));
    // 0 and 256 stand for "by block" and "by layer" in DXF and have no colour of their own. They
    // give -1, since 0 is already the result for index 7.
    EXPECT_EQ(TCadModelCanvasDrawer::StandardAciColor(0), -1);
    EXPECT_EQ(TCadModelCanvasDrawer::StandardAciColor(256), -1);
    RenderBoth("dxf-grey-252", {}, DrawList(ReadDrawing(Line(10, 100, 190, 100, "8\n0\n62\n252\n"))->Get_ModelSpace()));
}

TEST(CanvasDrawerDxf, DashedLinetypesOfTheFileAreDrawnWithTheirScale)
{
    // DASHED: dash 10, gap 5 units; one unit a pixel. By the entity, by its layer, and with the
    // entity's linetype scale 2 (dash 20, gap 10).
    const auto doc = ReadDrawing(Line(10, 150, 190, 150, "8\n0\n6\nDASHED\n") + Line(10, 100, 190, 100, "8\nDASH\n")
                                 + Line(10, 50, 190, 50, "8\n0\n6\nDASHED\n48\n2\n")
                                 + Line(10, 20, 190, 20, "8\n0\n") + Line(10, 180, 190, 180, "8\n0\n6\nDOT\n"));
    const TRenders r = RenderBoth("dxf-dashed", {}, DrawList(doc->Get_ModelSpace()));
    for (const QImage *image : {&r.White, &r.Black}) {
        // The line is 180 long and the pattern repeats every 15, which makes about 12 gaps. The
        // limits leave room for how the pattern meets the ends of the line.
        const int byEntity = GapsAlong(*image, Row(150), 10, 190);
        EXPECT_GE(byEntity, 10);
        EXPECT_LE(byEntity, 13);
        EXPECT_EQ(GapsAlong(*image, Row(100), 10, 190), byEntity);
        // At scale 2 the pattern repeats every 30, so 180 / 30 = 6 gaps, or 5 if the last one
        // reaches the end and no ink follows it.
        const int scaled = GapsAlong(*image, Row(50), 10, 190);
        EXPECT_GE(scaled, 5);
        EXPECT_LE(scaled, 6);
        EXPECT_EQ(GapsAlong(*image, Row(20), 10, 190), 0);
        // One dot every 10 units gives about 18 gaps over the line.
        const int dots = GapsAlong(*image, Row(180), 10, 190);
        EXPECT_GE(dots, 15);
        EXPECT_LE(dots, 19);
    }
}

TEST(CanvasDrawerDxf, MultiLineTextBreaksItsParagraphsAndHidesItsCodes)
{
    // Attached at its top left; "A\PB" puts B under A, the codes of the second text show nothing.
    const auto doc = ReadDrawing(
        Groups({{0, "MTEXT"}, {8, "0"}, {10, "20"}, {20, "180"}, {30, "0"}, {40, "20"}, {71, "1"}, {1, "A\\PB"}})
        + Groups({{0, "MTEXT"}, {8, "0"}, {10, "120"}, {20, "180"}, {30, "0"}, {40, "20"}, {71, "1"},
                  {1, "{\\fArial|b1;\\H1.5x;\\C1;\\LI}"}}));
    const TRenders r = RenderBoth("dxf-mtext", {}, DrawList(doc->Get_ModelSpace()));
    for (const QImage *image : {&r.White, &r.Black}) {
        const QRgb background = image->pixel(0, 0);
        // Each half of the image holds one text. This half starts at (0, 0), so the box's
        // coordinates can be used on the full image below; for the right half only the size is
        // used.
        const QRect left = InkBox(image->copy(0, 0, 100, 200), background);
        ASSERT_FALSE(left.isEmpty());
        // Two lines of one letter each: taller than two letter heights, not wider than one.
        EXPECT_GT(left.height(), 40);
        EXPECT_LT(left.width(), 25);
        // A band of empty rows between the two letters.
        bool inInk = false;
        int bands = 0;
        for (int y = left.top(); y <= left.bottom(); ++y) {
            bool ink = false;
            for (int x = left.left(); x <= left.right(); ++x)
                ink = ink || image->pixel(x, y) != background;
            // Adds one for each inked row that follows an empty one, so the sum is the number of
            // separate bands.
            bands += ink && !inInk;
            inInk = ink;
        }
        EXPECT_EQ(bands, 2);
        const QRect right = InkBox(image->copy(100, 0, 100, 200), background);
        EXPECT_LT(right.width(), 15) << "only the letter I shows";
        // The text height is 20 and the code asks for 1.5 times that; 30 would exceed this limit,
        // so the code is hidden and not applied to the size.
        EXPECT_LT(right.height(), 25);
    }
}

TEST(CanvasDrawerDxf, ShownTextLines)
{
    struct Case
    {
        QString Text;
        QStringList Lines;
    };
    // Format codes vanish together with their arguments, escaped characters stay as themselves,
    // and a stack is written with a slash, so "1" followed by 1^2 reads "11/2". Breaks at the
    // start or end give empty lines that are kept. A code whose closing semicolon is missing
    // remains as plain text.
    const Case cases[] = {
        {QStringLiteral("PRACOWNIA PROJEKTOWYCH\\PGmina"), {QStringLiteral("PRACOWNIA PROJEKTOWYCH"), QStringLiteral("Gmina")}},
        {QStringLiteral("plain"), {QStringLiteral("plain")}},
        {QStringLiteral("{\\fArial|b0|i0;\\H2.5;\\C1;X}\\Py"), {QStringLiteral("X"), QStringLiteral("y")}},
        {QStringLiteral("\\Lpodkre\u015Blone\\l \\Oo\\o"), {QStringLiteral("podkre\u015Blone o")}},
        {QStringLiteral("a\\~b\\\\c\\{d\\}"), {QStringLiteral("a\u00A0b\\c{d}")}},
        {QStringLiteral("1\\S1^2;"), {QStringLiteral("11/2")}},
        {QStringLiteral("\\Pend\\N"), {QString(), QStringLiteral("end"), QString()}},
        {QStringLiteral("\\Hno terminator"), {QStringLiteral("\\Hno terminator")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MTextPlainLines(c.Text), c.Lines) << c.Text.toStdString();
}

} // namespace dxfdraw
