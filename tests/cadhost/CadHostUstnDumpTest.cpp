// The host's element dump writers on elements made by hand: the automation form of the library's
// dump job and the BASIC macro's form, each against a dump written out by hand from the format.
#include "CadHostUstnElements_p.h"

#include "AutomationRuntime.h"
#include "CadModelIntf.h"
#include "Corvane.h"
#include "DocumentCadHost.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

namespace {

// A line, a cell placed twice with a line string inside, a text with blanks around its string
// and a quarter arc.
std::vector<TCadHostUstnDumpElement> HandMadeElements()
{
    // The two ids of an element show up in different dumps. The automation form writes Id under
    // the FilePos key, so this line reads 26 there, while the macro's form writes FilePos itself,
    // 256. The two differ for every element here, so swapping them fails a test.
    TCadHostUstnDumpElement line;
    line.Type = 3;
    line.Id = 26;
    line.FilePos = 256;
    line.LevelName = QStringLiteral("Granice");
    line.LevelNumber = 2;
    line.Color = 3;
    line.Weight = 1;
    // XData has a record in the automation form alone. The macro's expected text has no such key,
    // although both writers get this same element.
    line.XData = QStringLiteral("NR=1");
    line.Start = {1.5, -2, 0};
    line.End = {1000, 0.25, 0};
    // The line is the one element that sets HasRange, and the macro's form prints RangeLow and
    // RangeHigh for it alone. The automation form prints no range, with or without the flag.
    line.HasRange = true;
    line.RangeLow = {1.5, -2, 0};
    line.RangeHigh = {1000, 0.25, 0};

    TCadHostUstnDumpElement part;
    part.Type = 4;
    part.Id = 28;
    part.FilePos = 513;
    part.LevelName = QStringLiteral("Studnie");
    part.LevelNumber = 3;
    part.Color = 5;
    // Name and number are both set because the forms disagree on which one they print: the
    // automation form writes DASHED followed by a StyleScale record, the macro's form writes 1 and
    // no scale. An element without a style, such as the line, gives 0 in both and no StyleScale.
    part.Style = QStringLiteral("DASHED");
    part.StyleNumber = 1;
    part.StyleScale = 2;
    part.Vertices = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};

    TCadHostUstnDumpElement cell;
    // The header gets no level, colour or style of its own. The automation form fills these from
    // the first component (Studnie, 5, DASHED, scale 2), while the macro's form prints the bare
    // header: level 0, an empty level name, colour 0.
    cell.Type = 2;
    cell.Id = 27;
    cell.FilePos = 512;
    cell.Complex = true;
    cell.CellName = QStringLiteral("STUDNIA");
    cell.Origin = {10, 20, 0};
    // Nine values row by row, a quarter turn. Both dumps expect the Rotation record to be
    // -1.5707963267949, so its sign is that of the second value, -1, and not of the fourth, 1.
    cell.Rotation = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    // In the automation form the two scales come out under PrimaryAxis and SecondaryAxis, the keys
    // an arc uses for its radii. The macro's form prints no scale for a cell.
    cell.XScale = 2;
    cell.YScale = 2;
    cell.Components = {part};
    // The copy differs from the first cell in ids, file positions and origin and nowhere else. The
    // automation form therefore writes its header without the component, so id 30 never appears,
    // while the macro's form writes the component again with FilePos 769.
    TCadHostUstnDumpElement again = cell;
    again.Id = 29;
    again.FilePos = 768;
    again.Origin = {30, 40, 0};
    again.Components.front().Id = 30;
    again.Components.front().FilePos = 769;

    TCadHostUstnDumpElement text;
    text.Type = 17;
    text.Id = 31;
    text.FilePos = 1024;
    text.LevelName = QStringLiteral("Opisy");
    text.LevelNumber = 4;
    text.Color = 1;
    // The blanks at both ends must come through both writers. The expected texts hold them as
    // well, so an editor that strips trailing blanks from this source would break the automation
    // comparison.
    text.Text = QStringLiteral(" Łąka 5 ");
    text.TextWidth = 2.5;
    text.TextHeight = 2;
    text.Font = 3;
    text.FontName = QStringLiteral("ARIAL");
    text.Justification = 7;
    text.Origin = {5, 6, 0};

    TCadHostUstnDumpElement arc;
    arc.Type = 16;
    arc.Id = 32;
    arc.FilePos = 1280;
    arc.LevelName = QStringLiteral("0");
    arc.LevelNumber = 1;
    arc.PrimaryAxis = 5;
    arc.SecondaryAxis = 5;
    // Angles are in radians. The automation form shows 1.57079632679490E+0000 and the macro's form
    // 1.5707963267949, the same digits without the closing zero.
    arc.SweepAngle = std::numbers::pi / 2;
    // The order is part of the contract: the expected blocks follow it one by one, and the refusal
    // test picks the text as element 3.
    return {line, cell, again, text, arc};
}

// The automation form: every line ended by CR LF.
QString AutomationLines(const char *aText)
{
    // The literals end their lines with a lone LF, so replacing LF by CR LF cannot double a CR.
    // They hold Polish letters and have to be read as UTF-8.
    return QString::fromUtf8(aText).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// The macro's form: "|" stands for the lone CR between the parts of one Print, a line end for
// Print's CR LF.
QString BasicLines(const char *aText)
{
    // "Type| 3 " and a line end become "Type", CR, " 3 ", CR LF. The expected text cannot show a
    // real "|" in a value, as it would turn into a CR too.
    return QString::fromUtf8(aText).replace(QLatin1Char('\n'), QStringLiteral("\r\n")).replace(QLatin1Char('|'), QLatin1Char('\r'));
}

// One block for each top-level element, in the order of HandMadeElements; a component is nested in
// its cell's block, and the number after StartElement and EndElement is the depth, 0 outside and 1
// inside. Reals keep a sign column (blank or minus), fourteen decimals and a four-digit exponent,
// so 0.25 is " 2.50000000000000E-0001".
const char *const ExpectedAutomationBlocks[] = {
    R"(StartElement
0
Type
3
TypeName
?
Props
0
FilePos
26
LevelName
Granice
Color
3
Wt
1
Style
0
Cplx
0
XData
NR=1
StartPoint
 1.50000000000000E+0000
-2.00000000000000E+0000
 0.00000000000000E+0000
EndPoint
 1.00000000000000E+0003
 2.50000000000000E-0001
 0.00000000000000E+0000
EndElement
0
)",
    // The header shows its first component's level and symbology; the components follow all of
    // the header's records.
    R"(StartElement
0
Type
2
TypeName
?
Props
0
FilePos
27
LevelName
Studnie
Color
5
Wt
0
Style
DASHED
StyleScale
 2.00000000000000E+0000
Cplx
1
CellName
STUDNIA
RotationMatrix
 0.00000000000000E+0000
-1.00000000000000E+0000
 0.00000000000000E+0000
 1.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
 1.00000000000000E+0000
Rotation
-1.57079632679490E+0000
PrimaryAxis
 2.00000000000000E+0000
SecondaryAxis
 2.00000000000000E+0000
Origin
 1.00000000000000E+0001
 2.00000000000000E+0001
 0.00000000000000E+0000
StartElement
1
Type
4
TypeName
?
Props
0
FilePos
28
LevelName
Studnie
Color
5
Wt
0
Style
DASHED
StyleScale
 2.00000000000000E+0000
Cplx
0
PtCount
3
Vertex
 0.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
Vertex
 1.00000000000000E+0000
 1.00000000000000E+0000
 0.00000000000000E+0000
Vertex
 2.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
EndElement
1
EndElement
0
)",
    // The same cell a second time: its geometry is in the dump already.
    R"(StartElement
0
Type
2
TypeName
?
Props
0
FilePos
29
LevelName
Studnie
Color
5
Wt
0
Style
DASHED
StyleScale
 2.00000000000000E+0000
Cplx
1
CellName
STUDNIA
RotationMatrix
 0.00000000000000E+0000
-1.00000000000000E+0000
 0.00000000000000E+0000
 1.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
 1.00000000000000E+0000
Rotation
-1.57079632679490E+0000
PrimaryAxis
 2.00000000000000E+0000
SecondaryAxis
 2.00000000000000E+0000
Origin
 3.00000000000000E+0001
 4.00000000000000E+0001
 0.00000000000000E+0000
EndElement
0
)",
    R"(StartElement
0
Type
17
TypeName
?
Props
0
FilePos
31
LevelName
Opisy
Color
1
Wt
0
Style
0
Cplx
0
Origin
 5.00000000000000E+0000
 6.00000000000000E+0000
 0.00000000000000E+0000
String
 Łąka 5 
ChWidth
 2.50000000000000E+0000
ChHeight
 2.00000000000000E+0000
Font
3
FontName
ARIAL
Justification
7
RotationMatrix
 1.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
 1.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
 1.00000000000000E+0000
Rotation
 0.00000000000000E+0000
EndElement
0
)",
    R"(StartElement
0
Type
16
TypeName
?
Props
0
FilePos
32
LevelName
0
Color
0
Wt
0
Style
0
Cplx
0
Origin
 0.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
PrimaryAxis
 5.00000000000000E+0000
SecondaryAxis
 5.00000000000000E+0000
StartAngle
 0.00000000000000E+0000
SweepAngle
 1.57079632679490E+0000
RotationMatrix
 1.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
 1.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
 0.00000000000000E+0000
 1.00000000000000E+0000
Rotation
 0.00000000000000E+0000
EndElement
0
)"};

// The macro's form on MicroStation V8; {LEVEL} stands for the level code and name lines, which
// differ on V7.
const char *const ExpectedBasic = R"(StartElement| 0 
Type| 3 
TypeName|Line
Props| 0 
FilePos| 256 
Size| 256 
Class| 0 
GGroup| 0 
Level| 2 
LevelCode| 2 
LevelName|Granice
Color| 3 
Wt| 1 
Style| 0 
Cplx| 0 
RangeLow| 1.5 |-2 | 0 
RangeHigh| 1000 | 0.25 | 0 
StartPoint| 1.5 |-2 | 0 
EndPoint| 1000 | 0.25 | 0 
PtCount| 2 
Vertex| 1.5 |-2 | 0 
Vertex| 1000 | 0.25 | 0 
EndElement| 0 
StartElement| 0 
Type| 2 
TypeName|CellHeader
Props| 0 
FilePos| 512 
Size| 256 
Class| 0 
GGroup| 0 
Level| 0 
LevelCode| 0 
LevelName|
Color| 0 
Wt| 0 
Style| 0 
Cplx| 1 
CellName|STUDNIA
RotationMatrix| 0 |-1 | 0 | 1 | 0 | 0 | 0 | 0 | 1 |Rotation|-1.5707963267949 
Origin| 10 | 20 | 0 
StartElement| 1 
Type| 4 
TypeName|LineString
Props| 0 
FilePos| 513 
Size| 256 
Class| 0 
GGroup| 0 
Level| 3 
LevelCode| 3 
LevelName|Studnie
Color| 5 
Wt| 0 
Style| 1 
Cplx| 0 
PtCount| 3 
Vertex| 0 | 0 | 0 
Vertex| 1 | 1 | 0 
Vertex| 2 | 0 | 0 
EndElement| 1 
EndElement| 0 
StartElement| 0 
Type| 2 
TypeName|CellHeader
Props| 0 
FilePos| 768 
Size| 256 
Class| 0 
GGroup| 0 
Level| 0 
LevelCode| 0 
LevelName|
Color| 0 
Wt| 0 
Style| 0 
Cplx| 1 
CellName|STUDNIA
RotationMatrix| 0 |-1 | 0 | 1 | 0 | 0 | 0 | 0 | 1 |Rotation|-1.5707963267949 
Origin| 30 | 40 | 0 
StartElement| 1 
Type| 4 
TypeName|LineString
Props| 0 
FilePos| 769 
Size| 256 
Class| 0 
GGroup| 0 
Level| 3 
LevelCode| 3 
LevelName|Studnie
Color| 5 
Wt| 0 
Style| 1 
Cplx| 0 
PtCount| 3 
Vertex| 0 | 0 | 0 
Vertex| 1 | 1 | 0 
Vertex| 2 | 0 | 0 
EndElement| 1 
EndElement| 0 
StartElement| 0 
Type| 17 
TypeName|Text
Props| 0 
FilePos| 1024 
Size| 256 
Class| 0 
GGroup| 0 
Level| 4 
LevelCode| 4 
LevelName|Opisy
Color| 1 
Wt| 0 
Style| 0 
Cplx| 0 
Origin| 5 | 6 | 0 
ChWidth| 2.5 
ChHeight| 2 
Font| 3 
FontName|ARIAL
Justification| 7 
String| Łąka 5 
EDFields| 0 
RotationMatrix| 1 | 0 | 0 | 0 | 1 | 0 | 0 | 0 | 1 |Rotation| 0 
EndElement| 0 
StartElement| 0 
Type| 16 
TypeName|Arc
Props| 0 
FilePos| 1280 
Size| 256 
Class| 0 
GGroup| 0 
Level| 1 
LevelCode| 1 
LevelName|0
Color| 0 
Wt| 0 
Style| 0 
Cplx| 0 
Origin| 0 | 0 | 0 
PrimaryAxis| 5 
SecondaryAxis| 5 
StartAngle| 0 
SweepAngle| 1.5707963267949 
RotationMatrix| 1 | 0 | 0 | 0 | 1 | 0 | 0 | 0 | 1 |Rotation| 0 
EndElement| 0 
)";

// CR LF comes first in the pattern; with the lone CR tried before it, a pair would count as two
// breaks and add an empty line. Since the result is a list of whole lines, a search for "Style"
// does not match "StyleScale".
QStringList Keys(const QString &aDump)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return aDump.split(lineEnd);
}

} // namespace

TEST(CadHostUstnDump, AutomationFormIsWrittenAsTheFormatSays)
{
    QString expected;
    for (const char *block : ExpectedAutomationBlocks)
        expected += AutomationLines(block);
    // The dumps are compared as whole strings, so an extra record, a changed order or a lost blank
    // fails too. The flag true asks for the full dump; false gives the geometry-only one tested
    // next.
    EXPECT_EQ(CadHostUstnDumpAutomationText(HandMadeElements(), true), expected);
}

TEST(CadHostUstnDump, GeometryOnlyLeavesIdentitySymbologyAndMetricsOut)
{
    const QStringList lines = Keys(CadHostUstnDumpAutomationText(HandMadeElements(), false));
    for (const char *key : {"FilePos", "LevelName", "Color", "Wt", "Style", "StyleScale", "Cplx", "XData", "ChWidth",
                            "ChHeight", "Font", "Justification", "StartAngle", "SweepAngle"})
        EXPECT_FALSE(lines.contains(QLatin1String(key))) << key;
    // The text's string, the cells' placement and the arc's centre stay.
    EXPECT_TRUE(lines.contains(QStringLiteral(" Łąka 5 ")));
    // The full dump has four of these records, as the text and the arc write an identity matrix
    // too. Those two go with the geometry-only form, and the two cells keep theirs because it
    // places them.
    EXPECT_EQ(lines.count(QStringLiteral("RotationMatrix")), 2); // the two cells only
    // Two cells, the text and the arc. The line and the line string have points instead of an
    // origin.
    EXPECT_EQ(lines.count(QStringLiteral("Origin")), 4);
}

TEST(CadHostUstnDump, BasicFormIsWrittenAsTheMacroPrints)
{
    // The second argument means something else here than in the automation writer: true is the V8
    // macro, false the V7 one.
    EXPECT_EQ(CadHostUstnDumpBasicText(HandMadeElements(), true), BasicLines(ExpectedBasic));
    // MicroStation V7's macro writes level code 0 and no level name.
    QString v7 = BasicLines(ExpectedBasic);
    // The pattern spells out LevelCode, so the Level record before it keeps its number on V7. For
    // the line, code 2 becomes 0 while "Level" still says 2.
    static const QRegularExpression levelCode(QStringLiteral("LevelCode\r [0-9]+ \r\n"));
    // The name part may be empty, so the cell headers, which have no level name on V8 either,
    // match and stay as they are.
    static const QRegularExpression levelName(QStringLiteral("LevelName\r[^\r]*\r\n"));
    v7.replace(levelCode, QStringLiteral("LevelCode\r 0 \r\n")).replace(levelName, QStringLiteral("LevelName\r\r\n"));
    EXPECT_EQ(CadHostUstnDumpBasicText(HandMadeElements(), false), v7);
}

TEST(CadHostUstnDump, ValueThatWouldBreakTheLinesIsRefused)
{
    struct Case {
        const char *What;
        std::function<void(TCadHostUstnDumpElement &)> Spoil;
    };
    // Every value in these dumps stands on lines of its own, so a break inside a text would be
    // read as further records; a lone LF counts like CR LF. NaN and infinity have no form as a
    // number in the format.
    const Case cases[] = {
        {"line break in a text", [](TCadHostUstnDumpElement &e) { e.Text = QStringLiteral("a\r\nb"); }},
        {"line break in a level name", [](TCadHostUstnDumpElement &e) { e.LevelName = QStringLiteral("a\nb"); }},
        {"no number for a coordinate", [](TCadHostUstnDumpElement &e) { e.Origin[1] = std::numeric_limits<double>::quiet_NaN(); }},
        {"infinite width", [](TCadHostUstnDumpElement &e) { e.TextWidth = std::numeric_limits<double>::infinity(); }},
    };
    for (const Case &c : cases) {
        // A fresh set for each case, so that one spoiled value is alone responsible for the
        // refusal.
        std::vector<TCadHostUstnDumpElement> elements = HandMadeElements();
        // Element 3 is the text, which has all four of the fields the cases spoil: string, level
        // name, origin and width.
        c.Spoil(elements[3]);
        // Both calls pass true for a reason: the width is written only in the full automation
        // dump, and the level name only in the V8 macro's form.
        EXPECT_THROW(CadHostUstnDumpAutomationText(elements, true), EOleError) << c.What;
        EXPECT_THROW(CadHostUstnDumpBasicText(elements, true), EOleError) << c.What;
    }
}

// The job answers as the library does: a parameter file it cannot read fails the call; any other
// fault leaves no dump (an old one is deleted all the same) and answers 0 after the point's three
// coordinates.
TEST(CadHostUstnDump, JobWithoutADumpAnswersZero)
{
    QTemporaryDir folder;
    const QString parameters = folder.filePath(QStringLiteral("cvndump"));
    const QString dump = folder.filePath(QStringLiteral("dump.tmp"));
    const QString out = parameters + QStringLiteral("_out");
    TDocumentCadHost ustn(cadUstn);
    // Handle 1A is id 26. The drawing thus has one element, and the case asking for 27 fails for
    // want of the element and not because the drawing is empty.
    ustn.Drawing()->Get_ModelSpace()->AddPoint(TCadPoint3D{1, 2, 0})->Set_Handle(QStringLiteral("1A"));
    TDocumentCadHost acad(cadAcad);
    // The answer of a failed job: three coordinates with eight decimals, then the 0 that says no
    // dump was made, each line ended by CR LF.
    const QByteArray none("0.00000000\r\n0.00000000\r\n0.00000000\r\n0\r\n");
    struct Case {
        const char *What;
        TDocumentCadHost *Host;
        const char *Lines; // after the skipped first line; DUMP stands for the dump's path
    };
    // After the skipped line come the dump's path, the reference file, the element id and the
    // mode. Ids are decimal, so "1A" is refused although it is the handle of the point that
    // exists. The last case has sound parameters and fails on the AutoCAD host alone.
    const Case cases[] = {
        {"four lines only", &ustn, "DUMP\r\n\r\n\r\n"},
        {"a mode that is no number", &ustn, "DUMP\r\n\r\n\r\nall\r\n"},
        {"a mode the library does not play", &ustn, "DUMP\r\n\r\n\r\n7\r\n"},
        {"a reference file", &ustn, "DUMP\r\n1\r\n\r\n0\r\n"},
        {"an id no element has", &ustn, "DUMP\r\n\r\n27\r\n4\r\n"},
        {"an id that is no number", &ustn, "DUMP\r\n\r\n1A\r\n4\r\n"},
        {"no MicroStation", &acad, "DUMP\r\n\r\n\r\n0\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // An old dump is put in place for each case, so its absence afterwards proves that the job
        // deleted it.
        testsupport::WriteFileBytes(dump, "an old dump");
        // Without this the answer of the previous case, which has the same bytes, could pass for
        // this one.
        QFile::remove(out);
        testsupport::WriteFileBytes(parameters, TDocumentCadHost::EncodeFileText(
                                                    QStringLiteral("\r\n") + QString::fromLatin1(c.Lines).replace(QLatin1String("DUMP"), dump)));
        CadHostDumpJob(*c.Host, parameters);
        EXPECT_FALSE(QFile::exists(dump));
        EXPECT_EQ(testsupport::ReadFileBytes(out), none);
    }
    // Nothing to answer to: the call fails and no result is written.
    QFile::remove(out);
    // The answer's path is built from the parameter file's, and the last loop round left both
    // files. They are removed so that the call has nothing to read and a result file could only be
    // new.
    QFile::remove(parameters);
    EXPECT_THROW(CadHostDumpJob(ustn, parameters), EOleError);
    EXPECT_FALSE(QFile::exists(out));
}
