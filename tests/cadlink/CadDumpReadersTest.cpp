// The readers of the two dump files that code inside the CAD program writes: the MicroStation
// element dump (both number forms, the BASIC macro's lone CRs, cells, shapes, arcs) and the
// AutoLISP entity dump (group pairs, POLYLINE with VERTEX, INSERT with ATTRIB, both extended-data
// forms, entities seen from below). The fixtures under tests/data/cadlink/dump are written by
// hand in the dumps' forms; the seeds of the fuzz targets are the same files.
#include "CadLinkSettings.h"
#include "CadModelDxfReader.h"
#include "CadModelImpl.h"
#include "CadModelUstnDumpReader.h"
#include "CadPropertyCodes.h"
#include "Corvane.h"
#include "DumpLineReader.h"
#include "LispDumpReader.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

// An absolute tolerance, tight enough for coordinates and radii that the dumps give in plain
// decimals. Angles computed from numbers written with eight decimals can be off by more than this,
// so the comparisons with the DXF reader bring a looser 1e-7 of their own.
constexpr double Tol = 1e-9;
constexpr double Pi = std::numbers::pi;

// The name is taken relative to the dump folder: ReadUstn and ReadLisp put "ustn/" or "lisp/"
// before it, while the DXF counterparts are asked for without a subfolder.
QString DumpPath(const QString &aName)
{
    return testsupport::DataPath(QStringLiteral("cadlink/dump/") + aName);
}

/// The link state the readers take: the code page of the files and the colour numbering.
class CadDumpReaders : public ::testing::Test
{
protected:
    // Both settings are globals that outlive a test, so they are saved before they are
    // overwritten. The code page must be 1250 for names such as "Dąb" to compare equal to the
    // Unicode literals, and the colour flag must be off because most expectations go through
    // UstnColorToAci.
    void SetUp() override
    {
        FCodePage = CadLinkCodePage;
        FColorsAreUstn = CadColorsAreUstn;
        CadLinkCodePage = 1250;
        CadColorsAreUstn = false;
    }
    // GoogleTest runs this even when a fatal assertion has ended the test body, so a test may
    // change either global without passing the change on to the next one.
    void TearDown() override
    {
        CadLinkCodePage = FCodePage;
        CadColorsAreUstn = FColorsAreUstn;
    }

private:
    int FCodePage = 1250;
    bool FColorsAreUstn = false;
};

// Returns the first entity with the handle. When none has it, the failure is recorded but the test
// goes on with a null pointer, so a caller that dereferences the result at once depends on the
// handle being there.
std::shared_ptr<ICadModelEntity> ByHandle(const std::shared_ptr<ICadModelEntities> &aList, const QString &aHandle)
{
    // The list is tested inside the loop condition: a null list skips the loop and ends in the
    // same recorded failure as an unknown handle.
    for (int i = 0; aList && i < aList->Get_Count(); ++i)
        if (aList->Item(i)->Get_Handle() == aHandle)
            return aList->Item(i);
    ADD_FAILURE() << "no entity " << aHandle.toStdString();
    return nullptr;
}

template<typename T>
std::shared_ptr<T> As(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    // A null entity casts to null as well, so a failed ByHandle is reported here a second time.
    // The check is an EXPECT because GoogleTest allows fatal assertions only in functions
    // returning void; the caller has to deal with the null.
    auto result = std::dynamic_pointer_cast<T>(aEntity);
    EXPECT_TRUE(result != nullptr);
    return result;
}

void ExpectPoint(const TCadPoint3D &aActual, double x, double y, double z, const char *aWhat = "")
{
    EXPECT_NEAR(aActual.X, x, Tol) << aWhat;
    EXPECT_NEAR(aActual.Y, y, Tol) << aWhat;
    EXPECT_NEAR(aActual.Z, z, Tol) << aWhat;
}

void ExpectVertices(const std::shared_ptr<ICadModelEntity> &aEntity, const std::vector<TCadPoint3D> &aPoints)
{
    // The failed cast has already been recorded by As, so the function just leaves.
    auto line = As<ICadModelVertexListEntity>(aEntity);
    if (!line)
        return;
    // The fatal form keeps the loop below from asking for vertices the entity does not have. It
    // leaves this helper only; the calling test carries on with its next check.
    ASSERT_EQ(line->Get_VertexCount(), int(aPoints.size()));
    for (size_t i = 0; i < aPoints.size(); ++i)
        ExpectPoint(line->Get_Vertex(int(i)), aPoints[i].X, aPoints[i].Y, aPoints[i].Z);
}

// Brings an angle into the one turn from 0 to 2 pi. std::fmod keeps the sign of its first
// argument, so a negative remainder gets one turn added: -0.5 - pi is about -3.6416 and becomes
// 2.6416.
double Reduced(double aAngle)
{
    aAngle = std::fmod(aAngle, 2 * Pi);
    return aAngle < 0 ? aAngle + 2 * Pi : aAngle;
}

// The start may be passed as the sum it was derived from, because it is reduced to one turn before
// the comparison. The sweep is compared as it stands: its sign is the direction of the arc, and
// reducing -1.0 would turn it into 5.2832. The centre is expected at height 0.
void ExpectArc(const std::shared_ptr<ICadModelEntity> &aEntity, double cx, double cy, double r, double start, double sweep)
{
    auto arc = As<ICadModelArcEntity>(aEntity);
    if (!arc)
        return;
    // The cast alone does not settle the kind, since entities report their type separately from
    // the interfaces they offer. A wrong type ends the comparison before the numbers are looked
    // at.
    ASSERT_EQ(arc->Get_EntityType(), cmeArc);
    ExpectPoint(arc->Get_InsertionPoint(), cx, cy, 0.0, "centre");
    EXPECT_NEAR(arc->Get_Radius(), r, Tol);
    EXPECT_NEAR(arc->Get_StartAngle(), Reduced(start), 1e-8);
    EXPECT_NEAR(arc->Get_SweepAngle(), sweep, 1e-8);
}

// ---------------------------------------------------------------------------------------------
// Lines of a dump
// ---------------------------------------------------------------------------------------------

TEST_F(CadDumpReaders, LinesEndAtCrLfLoneCrAndLoneLf)
{
    struct Case
    {
        const char *Name;
        std::string Data;
        QStringList Lines;
    };
    // Only a CR directly followed by LF counts as one end. In "a\n\rb" the LF ends "a" and the CR
    // then ends an empty line, which gives three lines; in "a\r\nb\r\n" the last end closes "b"
    // and opens no further empty line.
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"lone CR between key and values", "Origin\r 1 \r 2 \r 3 \r\nEnd", {"Origin", " 1 ", " 2 ", " 3 ", "End"}},
        {"lone LF", "a\nb", {"a", "b"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"empty lines kept", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"no end after the last line", "a\r\nb", {"a", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TDumpLineReader reader(c.Data, QStringLiteral("mem"));
        QStringList lines;
        // Eof has to be asked before each read: an empty string from ReadLine can be a real empty
        // line or the end of the data, and the text alone does not tell them apart.
        while (!reader.Eof())
            lines << reader.ReadLine();
        EXPECT_EQ(lines, c.Lines);
        // The number counts the lines handed out so far, so after the last one it equals the size
        // of the list. It is checked before the extra ReadLine below.
        EXPECT_EQ(reader.LineNumber(), c.Lines.size());
        EXPECT_TRUE(reader.ReadLine().isEmpty()) << "past the end every line is empty";
    }
}

// A file is read a chunk at a time: a CR LF split between two chunks is one line end.
TEST_F(CadDumpReaders, ACrLfAcrossTwoReadsOfAFileIsOneLineEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qsizetype max = TDumpLineReader::MaxLineLength;
    // The buffer holds the longest line and one chunk of the same size: the second CR is its
    // last byte, its LF the first byte of the next read.
    QByteArray bytes(max, 'a');
    // The first line is exactly MaxLineLength long, which must still be accepted: the bound is
    // inclusive. The next test takes one character more and expects the error.
    bytes += "\r\n";
    bytes += QByteArray(max - 2, 'b');
    bytes += "\r\nc";
    // Guards the layout the test rests on. The first line takes max + 2 bytes with its end and the
    // second max - 2, so the second CR stands at offset 2 * max. The search includes the "c" so
    // that it passes over the first CR LF, which is followed by "b".
    ASSERT_EQ(bytes.indexOf("\r\nc"), 2 * max);
    const QString path = dir.filePath(QStringLiteral("long.dmp"));
    testsupport::WriteFileBytes(path, bytes);
    TDumpLineReader reader(path);
    QStringList lines;
    while (!reader.Eof())
        lines << reader.ReadLine();
    // If the LF at the start of the next read were taken as an end of its own, an empty line would
    // come between the second line and "c", and there would be four.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), max);
    EXPECT_EQ(lines[1].size(), max - 2);
    EXPECT_EQ(lines[2], QStringLiteral("c"));
}

TEST_F(CadDumpReaders, ALineBeyondTheBoundIsAnErrorNamingFileAndLine)
{
    std::string data = "StartElement\r\n";
    data.append(size_t(TDumpLineReader::MaxLineLength) + 1, 'x');
    data += "\r\n";
    TDumpLineReader reader(data, QStringLiteral("big.dmp"));
    // The line before the long one is still delivered: the error comes with the read that meets
    // the long line, not when the reader is made.
    EXPECT_EQ(reader.ReadLine(), QStringLiteral("StartElement"));
    // Written as try and catch rather than EXPECT_THROW because the line number and the message of
    // the exception are examined. FAIL returns from the test when nothing is thrown.
    try {
        reader.ReadLine();
        FAIL() << "no error";
    } catch (const EDumpReadError &e) {
        EXPECT_EQ(e.Line(), 2);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("big.dmp"))) << e.Message().toStdString();
    }
}

TEST_F(CadDumpReaders, NumbersOfBothFormsAndNothingElse)
{
    struct Case
    {
        const char *Text;
        bool Read;
        double Value;
    };
    // The first form has a four-digit exponent: 1.00000000000000E+0003 is 1 times 10 to the third,
    // 1000. Blanks around a number are accepted, blanks inside it are not, and the decimal sign is
    // the point alone. "nan" needs a row of its own because common text-to-double conversions,
    // Qt's among them, accept it.
    const Case cases[] = {
        {" 1.00000000000000E+0003", true, 1000.0},
        {" 1000 ", true, 1000.0},
        {"-1 ", true, -1.0},
        {"-1.00000000000000E+0000", true, -1.0},
        {"1.50000000", true, 1.5},
        {"1,5", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"nan", false, 0},
        {"1 2", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        double v = 0;
        EXPECT_EQ(DumpTextToFloat(QString::fromLatin1(c.Text), v), c.Read);
        // The value is looked at only after a successful read, so nothing is laid down here about
        // what the output holds after a refusal. The comparison can be exact, as 1000, -1 and 1.5
        // have exact binary forms.
        if (c.Read) {
            EXPECT_EQ(v, c.Value);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The element dump
// ---------------------------------------------------------------------------------------------

struct TUstnRead
{
    // Set only when the dump was read into a document. It is kept next to the entities so that the
    // checks can look up blocks and layers after the reader itself is gone.
    std::shared_ptr<CmDocument> Document;
    std::shared_ptr<ICadModelEntities> Entities;
    QStringList LayerNames;
    int Skipped = 0;
};

// Runs one dump through the reader in one of its two modes: into a new document, or into a bare
// entity list with nowhere to keep blocks and layers. The results are copied out before the reader
// is destroyed on return.
TUstnRead ReadUstn(const QString &aFile, bool aWithDocument)
{
    TUstnRead result;
    std::unique_ptr<TCadModelUstnDumpReader> reader;
    if (aWithDocument) {
        result.Document = CmDocument::Create();
        // The cast picks the constructor: the reader can be made from a document or from an entity
        // list, and the pointer type decides which of the two modes is tested.
        reader = std::make_unique<TCadModelUstnDumpReader>(std::static_pointer_cast<ICadModelDocument>(result.Document));
    } else {
        reader = std::make_unique<TCadModelUstnDumpReader>(
            std::static_pointer_cast<ICadModelEntities>(std::make_shared<CmEntities>()));
    }
    reader->ReadDumpFile(DumpPath(QStringLiteral("ustn/") + aFile));
    result.Entities = reader->ModelSpace();
    result.LayerNames = reader->LayerNames();
    result.Skipped = reader->SkippedElements();
    return result;
}

// Gives the handles in list order, so comparing two results checks count, identity and order at
// once. A null list gives an empty result just like a list without entities; where the difference
// matters, the pointer has to be checked separately.
QStringList HandlesOf(const std::shared_ptr<ICadModelEntities> &aList)
{
    QStringList handles;
    for (int i = 0; aList && i < aList->Get_Count(); ++i)
        handles << aList->Item(i)->Get_Handle();
    return handles;
}

// The line and the arc that both number forms describe alike.
void ExpectLineAndArc(const TUstnRead &r, const QString &aLine, const QString &aArc)
{
    auto line = ByHandle(r.Entities, aLine);
    // The checks below dereference the line. Leaving here skips the arc as well, but the missing
    // handle is already reported by ByHandle.
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Get_EntityType(), cmePolyline);
    ExpectVertices(line, {{1000, 2000.5, -1}, {1500, 2500, 0}});
    EXPECT_EQ(line->Get_LayerName(), QStringLiteral("Granice"));
    // The expected colour and line weight are put through the conversion functions instead of
    // being written as numbers. This checks that a conversion takes place, not that its table is
    // right.
    EXPECT_EQ(line->Get_Color(), UstnColorToAci(3));
    EXPECT_EQ(line->Get_Lineweight(), UstnWeightToLineWeight(2));
    EXPECT_EQ(line->Get_Linetype(), QStringLiteral("0"));
    ExpectArc(ByHandle(r.Entities, aArc), 1000, 2000, 5, 0.5, 1.25);
}

TEST_F(CadDumpReaders, ElementDumpCases)
{
    struct Case
    {
        const char *Name;
        const char *File;
        bool WithDocument;
        QStringList Handles; // the entities, in the order read
        int Skipped;
        // May be null for rows where the handles and the count of skipped elements say enough; the
        // loop tests it before calling.
        std::function<void(const TUstnRead &)> Check;
    };
    const Case cases[] = {
        {"automation number form", "numbers_automation.dmp", false, {"1001", "1002"}, 0,
         [](const TUstnRead &r) { ExpectLineAndArc(r, QStringLiteral("1001"), QStringLiteral("1002")); }},
        {"BASIC number form, key and values by lone CRs", "numbers_basic.dmp", false, {"2304", "2560", "2816"}, 0,
         [](const TUstnRead &r) {
             ExpectLineAndArc(r, QStringLiteral("2304"), QStringLiteral("2560"));
             // "-1 " first and last in the matrix: mirrored in X and Z.
             ExpectArc(ByHandle(r.Entities, QStringLiteral("2816")), 10, 20, 2, -0.5 - Pi, -1.0);
         }},
        {"mirror flags in the automation form", "mirror_arc.dmp", false, {"8001", "8002", "8003"}, 0,
         [](const TUstnRead &r) {
             // Both sums for 8001 and 8002 are the same angle, 2.6416 after reduction, and both
             // sweeps are negative because a mirror reverses the direction. 8003 keeps a positive
             // sweep, with its start turned by pi / 6 from 0.5 to about 1.0236.
             ExpectArc(ByHandle(r.Entities, QStringLiteral("8001")), 10, 20, 2, -0.5 - Pi, -1.0);
             ExpectArc(ByHandle(r.Entities, QStringLiteral("8002")), 10, 20, 2, -Pi - 0.5, -1.0);
             ExpectArc(ByHandle(r.Entities, QStringLiteral("8003")), 10, 20, 2, 0.5 + Pi / 6, 1.0);
         }},
        {"text: untrimmed string, empty level, style with parameters, code page", "texts.dmp", false, {"2001"}, 0,
         [](const TUstnRead &r) {
             auto text = As<ICadModelTextEntity>(ByHandle(r.Entities, QStringLiteral("2001")));
             // A fatal assertion in a lambda returns from that lambda only, which protects the
             // lines below from a null pointer and lets the table go on with its next row.
             ASSERT_TRUE(text);
             EXPECT_EQ(text->Get_TextString(), QStringLiteral("  Dąb 12  "));
             EXPECT_EQ(text->Get_LayerName(), QString());
             // The empty level is no level; the text node's text is read (its level noted) and dropped.
             EXPECT_EQ(r.LayerNames, QStringList{QStringLiteral("Opisy")});
             EXPECT_EQ(text->Get_XDataString(), QStringLiteral("NR=12;OPIS=Dąb"));
             // The style's parameters must not end up as the line type name. The check says only
             // what the name may not be, so it does not fix what it is.
             EXPECT_NE(text->Get_Linetype(), QStringLiteral("scale=2"));
             EXPECT_EQ(text->Get_Color(), UstnColorToAci(1));
             EXPECT_NEAR(text->Get_Height(), 1.25, Tol);
             // The factor is the character width over the height: 0.4 at a height of 1.25
             // corresponds to a width of 0.5.
             EXPECT_NEAR(text->Get_ScaleFactor(), 0.4, Tol);
             EXPECT_EQ(text->Get_Alignment(), UstnToTextJustification(7));
             EXPECT_NEAR(text->Get_Rotation(), Pi / 6, 1e-12);
             ExpectPoint(text->Get_InsertionPoint(), 10, 20, 0);
         }},
        {"shape, zero-length lines, chain, full arc, ellipses", "geometry.dmp", false,
         {"3001", "3002", "3003", "3005", "3008", "3009", "3010"}, 0,
         [](const TUstnRead &r) {
             auto shape = ByHandle(r.Entities, QStringLiteral("3001"));
             ExpectVertices(shape, {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}});
             // A closed shape has four vertices and the flag; the return to the first corner is
             // not stored as a fifth vertex. Code that walks the outline has to add the last side
             // itself.
             EXPECT_TRUE(As<ICadModelVertexListEntity>(shape)->Get_Closed());

             auto point = ByHandle(r.Entities, QStringLiteral("3002"));
             ASSERT_EQ(point->Get_EntityType(), cmePoint);
             ExpectPoint(As<ICadModelInsertionPointEntity>(point)->Get_InsertionPoint(), 5, 6, 7);
             EXPECT_EQ(point->Get_XDataString(), QStringLiteral("ID=6"));
             EXPECT_EQ(point->Get_LayerName(), QStringLiteral("Punkty"));
             EXPECT_EQ(point->Get_Color(), UstnColorToAci(4));

             auto bare = ByHandle(r.Entities, QStringLiteral("3003"));
             // An entity of type cmeNone is still kept in the list and has its layer and extended
             // data, so such entities cannot be dropped by type without losing the data.
             EXPECT_EQ(bare->Get_EntityType(), cmeNone);
             EXPECT_EQ(bare->Get_XDataString(), QStringLiteral("ID=7"));
             EXPECT_EQ(bare->Get_LayerName(), QStringLiteral("Punkty"));

             auto chain = As<ICadModelPolyarcEntity>(ByHandle(r.Entities, QStringLiteral("3005")));
             ExpectVertices(chain, {{0, 0, 0}, {10, 0, 0}, {15, 5, 0}});
             EXPECT_NEAR(chain->GetBulge(0), 0.0, Tol);
             // A bulge is the tangent of a quarter of the arc's sweep, so tan(pi / 8) is a quarter
             // turn. From (10, 0) to (15, 5) that is the arc of radius 5 about (10, 5), running
             // counter-clockwise; the straight first segment has bulge 0.
             EXPECT_NEAR(chain->GetBulge(1), std::tan(Pi / 8), 1e-12);
             EXPECT_EQ(chain->Get_LayerName(), QStringLiteral("Drogi"));

             auto full = As<ICadModelCircleEntity>(ByHandle(r.Entities, QStringLiteral("3008")));
             EXPECT_EQ(full->Get_EntityType(), cmeCircle);
             EXPECT_NEAR(full->Get_Radius(), 3, Tol);
             ExpectPoint(full->Get_InsertionPoint(), 100, 100, 0);

             // An ellipse with equal axes is expected as a plain circle, just as the full arc
             // before it is. Only unequal axes give an ellipse entity.
             auto round = As<ICadModelCircleEntity>(ByHandle(r.Entities, QStringLiteral("3009")));
             EXPECT_EQ(round->Get_EntityType(), cmeCircle);
             EXPECT_NEAR(round->Get_Radius(), 4, Tol);

             auto ellipse = As<ICadModelEllipseEntity>(ByHandle(r.Entities, QStringLiteral("3010")));
             ASSERT_TRUE(ellipse);
             // The longer primary axis (along +X) is the major one; a whole ellipse from its start.
             EXPECT_NEAR(ellipse->Get_MajorRadius(), 6, Tol);
             EXPECT_NEAR(ellipse->Get_MinorRadius(), 2, Tol);
             // The rotation is not the angle of the major axis from +X: here that axis lies along
             // +X and the rotation is pi / 2. The start point below confirms the position, being
             // the centre 300 plus the major radius 6 along X.
             EXPECT_NEAR(ellipse->Get_Rotation(), Pi / 2, 1e-12);
             EXPECT_FALSE(ellipse->IsPartial());
             ExpectPoint(ellipse->GetStartPoint(), 306, 300, 0);
             ExpectPoint(ellipse->Get_InsertionPoint(), 300, 300, 0);
             EXPECT_EQ(ellipse->Get_LayerName(), QStringLiteral("Luki"));
         }},
        {"named and nameless cells with a document", "cells.dmp", true, {"4001", "4010", "4020", "4030"}, 0,
         [](const TUstnRead &r) {
             auto first = As<ICadModelSymbolEntity>(ByHandle(r.Entities, QStringLiteral("4001")));
             EXPECT_EQ(first->Get_Name(), QStringLiteral("DRZEWO"));
             ExpectPoint(first->Get_InsertionPoint(), 100, 200, 0);
             EXPECT_NEAR(first->Get_Rotation(), Pi / 2, 1e-12);
             EXPECT_NEAR(first->Get_XScale(), 2, Tol);
             EXPECT_NEAR(first->Get_YScale(), 2, Tol);
             EXPECT_EQ(first->Get_XDataString(), QStringLiteral("GATUNEK=Lipa"));
             // The block: the first instance's components moved, unrotated, unscaled, by block.
             auto block = std::dynamic_pointer_cast<ICadModelBlock>(r.Document->Get_Blocks()->GetByName(QStringLiteral("DRZEWO")));
             // The lookup result is cast down to the block interface, so a null here means either
             // that no block has this name or that the object found is not a block.
             ASSERT_TRUE(block);
             ASSERT_EQ(block->Get_Count(), 2);
             // The instance's placement is undone in the block. Applied again, the end (1, 0) is
             // scaled by 2 to (2, 0), turned by pi / 2 to (0, 2) and moved by (100, 200) to (100,
             // 202). The circle's centre (0, 1) goes to (98, 200) in the same way, and its radius
             // 0.5 to 1.
             ExpectVertices(block->Item(0), {{0, 0, 0}, {1, 0, 0}});
             auto circle = As<ICadModelCircleEntity>(block->Item(1));
             ExpectPoint(circle->Get_InsertionPoint(), 0, 1, 0);
             EXPECT_NEAR(circle->Get_Radius(), 0.5, Tol);
             // Colour 0 means "by block" in AutoCAD, so the components take the colour of the
             // reference that shows them instead of carrying one of their own.
             EXPECT_EQ(block->Item(0)->Get_Color(), 0);
             EXPECT_EQ(block->Item(1)->Get_Color(), 0);

             // The second instance has no components and refers to the same block.
             auto second = As<ICadModelSymbolEntity>(ByHandle(r.Entities, QStringLiteral("4010")));
             EXPECT_EQ(second->Get_Name(), QStringLiteral("DRZEWO"));
             ExpectPoint(second->Get_InsertionPoint(), 300, 400, 0);
             EXPECT_NEAR(second->Get_Rotation(), 0, Tol);

             // A nameless cell whose lines join end to end: one polyline with the cell's identity.
             auto joined = ByHandle(r.Entities, QStringLiteral("4020"));
             EXPECT_EQ(joined->Get_EntityType(), cmePolyline);
             // The point where the two lines meet appears once, so two segments give three
             // vertices. The extended data and the colour checked below belong to the cell, not to
             // the lines.
             ExpectVertices(joined, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
             EXPECT_EQ(joined->Get_XDataString(), QStringLiteral("ID=9"));
             EXPECT_EQ(joined->Get_Color(), UstnColorToAci(6));
             // One that does not join stays a group of its members.
             auto group = As<ICadModelComplexEntity>(ByHandle(r.Entities, QStringLiteral("4030")));
             EXPECT_EQ(group->Get_Members()->Get_Count(), 2);

             EXPECT_EQ(r.LayerNames, (QStringList{"Drzewa", "Ogrodzenia", "Opisy"}));
             // The names the reader collected and the layers of the document have to agree: each
             // collected name must be found there as a layer.
             for (const QString &name : r.LayerNames)
                 EXPECT_TRUE(r.Document->Get_Layers()->GetByName(name)) << name.toStdString();
         }},
        {"cells without a document stay block references", "cells.dmp", false, {"4001", "4010", "4020", "4030"}, 0,
         [](const TUstnRead &r) {
             EXPECT_EQ(ByHandle(r.Entities, QStringLiteral("4001"))->Get_EntityType(), cmeSymbol);
             EXPECT_EQ(ByHandle(r.Entities, QStringLiteral("4010"))->Get_EntityType(), cmeSymbol);
         }},
        {"shared cell definition with a document", "shared_cell.dmp", true, {"5002"}, 0,
         [](const TUstnRead &r) {
             auto block = std::dynamic_pointer_cast<ICadModelBlock>(r.Document->Get_Blocks()->GetByName(QStringLiteral("STUDNIA")));
             ASSERT_TRUE(block);
             // With a document the definition 5001 goes into the block table and is absent from
             // the entities; only the reference 5002 stays in the model space. Without a document,
             // in the next row, both remain in the list as named symbols.
             ASSERT_EQ(block->Get_Count(), 1);
             EXPECT_NEAR(As<ICadModelCircleEntity>(block->Item(0))->Get_Radius(), 0.5, Tol);
             ExpectPoint(As<ICadModelSymbolEntity>(ByHandle(r.Entities, QStringLiteral("5002")))->Get_InsertionPoint(), 50, 60, 0);
         }},
        {"shared cell definition without a document", "shared_cell.dmp", false, {"5001", "5002"}, 0,
         [](const TUstnRead &r) {
             EXPECT_EQ(As<ICadModelSymbolEntity>(ByHandle(r.Entities, QStringLiteral("5001")))->Get_Name(), QStringLiteral("STUDNIA"));
         }},
        {"unreadable elements are passed over and counted", "unreadable.dmp", true, {"6003", "6004", "6008"}, 3,
         [](const TUstnRead &r) {
             // The cell keeps the component that could be read.
             auto block = std::dynamic_pointer_cast<ICadModelBlock>(r.Document->Get_Blocks()->GetByName(QStringLiteral("SLUP")));
             ASSERT_TRUE(block);
             // An unreadable component costs only itself: the cell still becomes a block with the
             // remaining one. The three skipped elements are counted for the whole dump.
             EXPECT_EQ(HandlesOf(block), QStringList{QStringLiteral("6006")});
         }},
        {"a key without its values", "key_without_values.dmp", false, {"7001"}, 1, nullptr},
        {"a dump cut off inside a record", "truncated.dmp", false, {"7001"}, 1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const TUstnRead r = ReadUstn(QString::fromLatin1(c.File), c.WithDocument);
        EXPECT_EQ(HandlesOf(r.Entities), c.Handles);
        EXPECT_EQ(r.Skipped, c.Skipped);
        // The checks look entities up by handle and often dereference the result directly, so they
        // run only when the number of entities is right. A mismatch has already been recorded
        // above without ending the test, and the other rows still run.
        if (c.Check && r.Entities && r.Entities->Get_Count() == c.Handles.size())
            c.Check(r);
    }
}

TEST_F(CadDumpReaders, ReadUstnDumpFileGivesEntitiesOnlyWhenThereAreAny)
{
    std::shared_ptr<ICadModelEntities> entities;
    // Starts at -1 so that the 0 expected below shows that the function has written the count and
    // not left it alone.
    int skipped = -1;
    ReadUstnDumpFile(DumpPath(QStringLiteral("ustn/none.dmp")), nullptr, entities, &skipped);
    EXPECT_FALSE(entities);
    EXPECT_EQ(skipped, 0);

    // The same variables are used for the second and third call, which shows that a call replaces
    // the previous list and count instead of adding to them.
    ReadUstnDumpFile(DumpPath(QStringLiteral("ustn/texts.dmp")), nullptr, entities, &skipped);
    ASSERT_TRUE(entities);
    EXPECT_EQ(entities->Get_Count(), 1);

    auto document = CmDocument::Create();
    ReadUstnDumpFile(DumpPath(QStringLiteral("ustn/unreadable.dmp")), document, entities, &skipped);
    ASSERT_TRUE(entities);
    // With a document given, the list returned is the document's own model space, not a copy. The
    // comparison goes through GetObject on both sides instead of comparing the two interface
    // pointers.
    EXPECT_EQ(entities->GetObject(), document->Get_ModelSpace()->GetObject());
    EXPECT_EQ(skipped, 3);
}

// A text of no height keeps its width factor: the reader divides by the height.
TEST_F(CadDumpReaders, ATextOfNoHeightKeepsItsWidthFactor)
{
    // Keys and values alternate line by line, here with lone LFs. The width is 1 and the height 0,
    // so the plain quotient would be infinite; the factor has to stay at 1 instead.
    const std::string data = "StartElement\n0\nType\n17\nTypeName\n?\nProps\n0\nFilePos\n9001\n"
                             "String\nx\nChWidth\n 1 \nChHeight\n 0 \nEndElement\n0\n";
    TDumpLineReader lines(data, QStringLiteral("mem"));
    TCadModelUstnDumpReader reader(std::static_pointer_cast<ICadModelEntities>(std::make_shared<CmEntities>()));
    reader.ReadDump(lines);
    // Fatal, because the next line takes item 0 without asking whether it exists.
    ASSERT_EQ(reader.ModelSpace()->Get_Count(), 1);
    auto text = As<ICadModelTextEntity>(reader.ModelSpace()->Item(0));
    EXPECT_EQ(text->Get_Height(), 0.0);
    EXPECT_EQ(text->Get_ScaleFactor(), 1.0);
}

// Components nested beyond any real drawing end the reading of the innermost ones, not the
// program's stack.
TEST_F(CadDumpReaders, NestingBeyondTheBoundIsUnreadable)
{
    std::string data;
    const int depth = 5000;
    // Opens 5000 cells inside one another before any is closed. The empty line after CellName is
    // its value, a nameless cell; without that line the next StartElement would be taken for the
    // name.
    for (int i = 0; i < depth; ++i)
        data += "StartElement\n" + std::to_string(i) + "\nType\n2\nTypeName\n?\nProps\n0\nCellName\n\n";
    // Closes the cells from the inside out, so the numbers of the ends mirror those of the starts.
    // The test and decrement in one expression make i run from 4999 down to 0.
    for (int i = depth; i-- > 0;)
        data += "EndElement\n" + std::to_string(i) + "\n";
    TDumpLineReader lines(data, QStringLiteral("mem"));
    TCadModelUstnDumpReader reader(std::static_pointer_cast<ICadModelEntities>(std::make_shared<CmEntities>()));
    reader.ReadDump(lines);
    // At least one, not an exact count: the depth at which the reader gives up is its own affair
    // and may change. What must hold is that something was refused and that the input was still
    // read to its end.
    EXPECT_GE(reader.SkippedElements(), 1);
    EXPECT_TRUE(lines.Eof());
}

TEST_F(CadDumpReaders, ColoursStayMicroStationNumbersWhenTheModelKeepsThem)
{
    // Set in the test body, after SetUp has switched it off; TearDown puts the earlier value back.
    // The same element 1001 is expected with UstnColorToAci(3) elsewhere and with the bare 3 here.
    CadColorsAreUstn = true;
    const TUstnRead r = ReadUstn(QStringLiteral("numbers_automation.dmp"), false);
    EXPECT_EQ(ByHandle(r.Entities, QStringLiteral("1001"))->Get_Color(), 3);
}

// ---------------------------------------------------------------------------------------------
// The AutoLISP dump
// ---------------------------------------------------------------------------------------------

struct TLispRead
{
    // Stays null when the dump gives no entities; the table below tells this apart from an empty
    // collection.
    std::shared_ptr<ICadModelEntities> Entities;
    int Skipped = 0;
};

TLispRead ReadLisp(const QString &aFile)
{
    TLispRead result;
    ReadLispDumpFile(DumpPath(QStringLiteral("lisp/") + aFile), result.Entities, &result.Skipped);
    return result;
}

TEST_F(CadDumpReaders, LispDumpCases)
{
    struct Case
    {
        const char *Name;
        const char *File;
        QStringList Handles; // empty: no collection
        int Skipped;
        std::function<void(const TLispRead &)> Check;
    };
    const Case cases[] = {
        {"kinds and their groups", "entities.txt", {"2A7", "2A8", "2A9", "2AD", "2AE", "2B0", "2B1", "2B2", "2B3"}, 0,
         [](const TLispRead &r) {
             auto line = ByHandle(r.Entities, QStringLiteral("2A7"));
             EXPECT_EQ(line->Get_EntityType(), cmePolyline);
             ExpectVertices(line, {{1000, 2000.5, -1}, {1500, 2500, 0}});
             EXPECT_EQ(line->Get_LayerName(), QStringLiteral("Granice"));
             EXPECT_EQ(line->Get_Color(), 1);
             EXPECT_EQ(line->Get_Linetype(), QStringLiteral("DASHED"));
             EXPECT_EQ(line->Get_Lineweight(), 25);

             auto lw = As<ICadModelPolyarcEntity>(ByHandle(r.Entities, QStringLiteral("2A8")));
             EXPECT_EQ(lw->Get_EntityType(), cmePolyarc);
             // Each vertex has the same height 5, as befits a flat polyline with one elevation.
             // The bulge 0.5 on the second one is an arc of 4 * atan(0.5), about 1.85 radians.
             ExpectVertices(lw, {{0, 0, 5}, {10, 0, 5}, {10, 10, 5}});
             EXPECT_NEAR(lw->GetBulge(1), 0.5, Tol);
             EXPECT_TRUE(lw->Get_Closed());
             // In AutoCAD's numbering colour 256 and line weight -1 both mean "by layer", the
             // counterparts of the BYLAYER line type name.
             EXPECT_EQ(lw->Get_Color(), 256);
             EXPECT_EQ(lw->Get_Linetype(), QStringLiteral("BYLAYER"));
             EXPECT_EQ(lw->Get_Lineweight(), -1);
             EXPECT_NEAR(lw->Get_LinetypeScale(), 2, Tol);

             auto heavy = As<ICadModelPolyarcEntity>(ByHandle(r.Entities, QStringLiteral("2A9")));
             ExpectVertices(heavy, {{1, 1, 0}, {2, 1, 0}, {3, 2, 0}});
             // The sign is the direction: a negative bulge is an arc running clockwise, here of
             // about 0.98 radians.
             EXPECT_NEAR(heavy->GetBulge(1), -0.25, Tol);
             EXPECT_EQ(heavy->Get_Color(), 3);
             EXPECT_EQ(heavy->Get_LayerName(), QStringLiteral("Drogi"));

             auto origin = ByHandle(r.Entities, QStringLiteral("2AD"));
             EXPECT_EQ(origin->Get_EntityType(), cmeNone);
             EXPECT_EQ(origin->Get_XDataString(), QStringLiteral("NR=1"));
             EXPECT_EQ(origin->Get_LayerName(), QStringLiteral("Punkty"));
             ExpectPoint(As<ICadModelInsertionPointEntity>(ByHandle(r.Entities, QStringLiteral("2AE")))->Get_InsertionPoint(), 1, 2, 3);

             auto circle = As<ICadModelCircleEntity>(ByHandle(r.Entities, QStringLiteral("2B0")));
             EXPECT_EQ(circle->Get_EntityType(), cmeCircle);
             ExpectPoint(circle->Get_InsertionPoint(), 5, 5, 0);
             EXPECT_NEAR(circle->Get_Radius(), 2, Tol);
             // The end angle below the start: the sweep goes round through 2 pi.
             ExpectArc(ByHandle(r.Entities, QStringLiteral("2B1")), 0, 0, 1, 0.5, 0.25 - 0.5 + 2 * Pi);

             auto face = As<ICadModelPolylineEntity>(ByHandle(r.Entities, QStringLiteral("2B2")));
             ExpectVertices(face, {{0, 0, 1}, {4, 0, 2}, {4, 3, 3}});
             EXPECT_TRUE(face->Get_Closed());
             EXPECT_EQ(face->Get_PolyType(), 6);

             auto mline = As<ICadModelPolylineEntity>(ByHandle(r.Entities, QStringLiteral("2B3")));
             ExpectVertices(mline, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
             EXPECT_TRUE(mline->Get_Closed());
             EXPECT_EQ(mline->Get_Linetype(), QStringLiteral("STANDARD"));
         }},
        {"INSERT with two ATTRIBs, TEXT and MTEXT alignments", "texts.txt", {"3A0", "3A3", "3A4", "3A5", "3A6"}, 0,
         [](const TLispRead &r) {
             auto insert = As<ICadModelSymbolEntity>(ByHandle(r.Entities, QStringLiteral("3A0")));
             EXPECT_EQ(insert->Get_Name(), QStringLiteral("DRZEWO"));
             ExpectPoint(insert->Get_InsertionPoint(), 100, 200, 0);
             EXPECT_NEAR(insert->Get_XScale(), 2, Tol);
             EXPECT_NEAR(insert->Get_YScale(), 3, Tol);
             EXPECT_NEAR(insert->Get_ZScale(), 1, Tol);
             EXPECT_NEAR(insert->Get_Rotation(), 0.5, Tol);
             auto attributes = insert->GetAttributes();
             // The attributes hang on the insert and are not entities of the list, whose handles
             // go from 3A0 straight to 3A3. Count first, since the two items are taken by index.
             ASSERT_EQ(attributes->Get_Count(), 2);
             auto nr = As<ICadModelTextEntity>(attributes->Item(0));
             EXPECT_EQ(nr->Get_TextString(), QStringLiteral("12"));
             // An attribute keeps its tag in the extended-data string and its value in the text
             // string, so the pair NR and 12 is spread over two properties.
             EXPECT_EQ(nr->Get_XDataString(), QStringLiteral("NR"));
             EXPECT_EQ(nr->Get_Alignment(), 10);
             ExpectPoint(nr->Get_InsertionPoint(), 101, 201, 0);
             auto gat = As<ICadModelTextEntity>(attributes->Item(1));
             EXPECT_EQ(gat->Get_TextString(), QStringLiteral("Lipa"));
             EXPECT_EQ(gat->Get_XDataString(), QStringLiteral("GAT"));

             auto text = As<ICadModelTextEntity>(ByHandle(r.Entities, QStringLiteral("3A3")));
             EXPECT_EQ(text->Get_TextString(), QStringLiteral("Dąb 12"));
             EXPECT_EQ(text->Get_Alignment(), 10);
             EXPECT_NEAR(text->Get_Height(), 2.5, Tol);
             EXPECT_NEAR(text->Get_ScaleFactor(), 0.8, Tol);
             // The literal is pi / 6 rounded to the eight decimals of the dump. Writing Pi / 6
             // here would fail, as the rounding error of about 4.4e-9 is larger than Tol.
             EXPECT_NEAR(text->Get_Rotation(), 0.52359878, Tol);
             ExpectPoint(text->Get_InsertionPoint(), 11, 21, 0);
             EXPECT_EQ(As<ICadModelTextEntity>(ByHandle(r.Entities, QStringLiteral("3A4")))->Get_Alignment(), 10);

             auto mtext = As<ICadModelTextEntity>(ByHandle(r.Entities, QStringLiteral("3A5")));
             // The pieces of a long text must be joined in order into a single string, with the
             // blanks between them kept and no break left inside.
             EXPECT_EQ(mtext->Get_TextString(), QStringLiteral("Pierwsza część druga część koniec"));
             EXPECT_EQ(mtext->Get_Alignment(), 10);
             EXPECT_TRUE(mtext->Get_Mask());
             EXPECT_EQ(As<ICadModelTextEntity>(ByHandle(r.Entities, QStringLiteral("3A6")))->Get_Alignment(), 6);
         }},
        {"both forms of extended data", "xdata.txt", {"4A0", "4A1", "4A2", "4A3"}, 0,
         [](const TLispRead &r) {
             EXPECT_EQ(ByHandle(r.Entities, QStringLiteral("4A0"))->Get_XDataString(),
                       QStringLiteral("NR=5;$xyz[1.00000000 2.00000000 3.00000000];LINK=2A7;X=1"));
             EXPECT_EQ(ByHandle(r.Entities, QStringLiteral("4A1"))->Get_XDataString(),
                       QStringLiteral("NAZWA=Studnia;NR=7"));
             EXPECT_EQ(ByHandle(r.Entities, QStringLiteral("4A2"))->Get_XDataString(), QStringLiteral("KOD=abc"));
             EXPECT_EQ(ByHandle(r.Entities, QStringLiteral("4A3"))->Get_XDataString(), QString());
         }},
        {"unreadable entities are passed over and counted", "unreadable.txt", {"5A6", "5A7", "5A9"}, 7,
         [](const TLispRead &r) {
             auto line = ByHandle(r.Entities, QStringLiteral("5A6"));
             // An entity among unreadable ones still comes out with complete properties: colour
             // and line weight are both "by layer".
             EXPECT_EQ(line->Get_Color(), 256);
             EXPECT_EQ(line->Get_Lineweight(), -1);
             // The vertex that could not be read left the polyline as it was.
             ExpectVertices(ByHandle(r.Entities, QStringLiteral("5A7")), {{0, 0, 0}, {1, 0, 0}});
         }},
        {"a dump starting with a VERTEX gives nothing", "vertex_first.txt", {}, 0, nullptr},
        {"a missing file gives nothing", "none.txt", {}, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const TLispRead r = ReadLisp(QString::fromLatin1(c.File));
        // HandlesOf gives an empty list for a null collection and for an empty one alike, so the
        // pointer is checked here. A row with no handles demands that there is no collection at
        // all.
        EXPECT_EQ(r.Entities != nullptr, !c.Handles.isEmpty());
        EXPECT_EQ(HandlesOf(r.Entities), c.Handles);
        EXPECT_EQ(r.Skipped, c.Skipped);
        if (c.Check && r.Entities && r.Entities->Get_Count() == c.Handles.size())
            c.Check(r);
    }
}

// Entities seen from below land where the DXF reader puts the same entities of a DXF file.
TEST_F(CadDumpReaders, LispEntitiesFromBelowArePlacedAsTheDxfReaderPlacesThem)
{
    const TLispRead lisp = ReadLisp(QStringLiteral("extrusion.txt"));
    ASSERT_TRUE(lisp.Entities);
    auto document = CmDocument::Create();
    TCadModelDxfReader(std::static_pointer_cast<ICadModelDocument>(document)).ReadDXF(DumpPath(QStringLiteral("extrusion.dxf")));
    const auto dxf = document->Get_ModelSpace();
    // The same handles in the same order in both models are the precondition for the pairwise
    // comparisons below, which look each handle up in both lists.
    ASSERT_EQ(HandlesOf(lisp.Entities), HandlesOf(dxf));
    // Rounding to eight decimals shifts a number by up to 5e-9, already more than Tol, so the
    // angles need a wider margin. Coordinates and radii keep Tol.
    constexpr double tol = 1e-7; // the dump's 8 decimals of the angles

    for (const char *handle : {"100", "101"}) {
        SCOPED_TRACE(handle);
        auto a = As<ICadModelPolyarcEntity>(ByHandle(lisp.Entities, QString::fromLatin1(handle)));
        auto b = As<ICadModelPolyarcEntity>(ByHandle(dxf, QString::fromLatin1(handle)));
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->Get_VertexCount(), b->Get_VertexCount());
        for (int i = 0; i < a->Get_VertexCount(); ++i) {
            const TCadPoint3D p = b->Get_Vertex(i);
            ExpectPoint(a->Get_Vertex(i), p.X, p.Y, p.Z);
            EXPECT_NEAR(a->GetBulge(i), b->GetBulge(i), Tol);
        }
    }
    // Spot values, so that both readers cannot be wrong alike.
    ExpectPoint(As<ICadModelVertexListEntity>(ByHandle(lisp.Entities, QStringLiteral("100")))->Get_Vertex(0), -1, 2, -2);
    // For an entity seen from below, its own X axis points along -X of the drawing and its Z axis
    // down, so (1, 2, 2) lands at (-1, 2, -2). That mirroring also reverses the direction of arcs,
    // which changes the sign of a bulge.
    EXPECT_NEAR(As<ICadModelPolyarcEntity>(ByHandle(lisp.Entities, QStringLiteral("100")))->GetBulge(0), -0.5, Tol);
    EXPECT_NEAR(As<ICadModelPolyarcEntity>(ByHandle(lisp.Entities, QStringLiteral("101")))->GetBulge(0), 0.25, Tol);

    for (const char *handle : {"104", "105"}) {
        SCOPED_TRACE(handle);
        // Handle 105 is an arc, yet it is fetched as a circle: arcs offer the circle interface
        // too, so centre and radius are compared in one loop and only the angles separately below.
        auto a = As<ICadModelCircleEntity>(ByHandle(lisp.Entities, QString::fromLatin1(handle)));
        auto b = As<ICadModelCircleEntity>(ByHandle(dxf, QString::fromLatin1(handle)));
        ASSERT_TRUE(a && b);
        // The DXF reader keeps circles and arcs in the plane Z = 0; the dump keeps their height.
        EXPECT_NEAR(a->Get_InsertionPoint().X, b->Get_InsertionPoint().X, Tol);
        EXPECT_NEAR(a->Get_InsertionPoint().Y, b->Get_InsertionPoint().Y, Tol);
        EXPECT_NEAR(a->Get_InsertionPoint().Z, -1, Tol);
        EXPECT_NEAR(a->Get_Radius(), b->Get_Radius(), Tol);
    }
    auto arcA = As<ICadModelArcEntity>(ByHandle(lisp.Entities, QStringLiteral("105")));
    auto arcB = As<ICadModelArcEntity>(ByHandle(dxf, QStringLiteral("105")));
    EXPECT_NEAR(arcA->Get_StartAngle(), arcB->Get_StartAngle(), tol);
    EXPECT_NEAR(arcA->Get_SweepAngle(), arcB->Get_SweepAngle(), tol);
    EXPECT_NEAR(arcA->Get_InsertionPoint().X, -7, Tol);
    // Mirroring in X turns an angle a into pi - a and reverses the sweep: a start of pi / 6
    // becomes 5 * pi / 6, and a sweep of pi / 2 becomes -pi / 2.
    EXPECT_NEAR(arcA->Get_StartAngle(), 5 * Pi / 6, tol);
    EXPECT_NEAR(arcA->Get_SweepAngle(), -Pi / 2, tol);

    auto textA = As<ICadModelTextEntity>(ByHandle(lisp.Entities, QStringLiteral("106")));
    auto textB = As<ICadModelTextEntity>(ByHandle(dxf, QStringLiteral("106")));
    const TCadPoint3D tp = textB->Get_InsertionPoint();
    ExpectPoint(textA->Get_InsertionPoint(), tp.X, tp.Y, tp.Z);
    EXPECT_NEAR(textA->Get_Rotation(), textB->Get_Rotation(), tol);
    EXPECT_NEAR(textA->Get_Rotation(), 5 * Pi / 6, tol);
    EXPECT_NEAR(textA->Get_InsertionPoint().X, -10, Tol);

    auto insertA = As<ICadModelSymbolEntity>(ByHandle(lisp.Entities, QStringLiteral("107")));
    auto insertB = As<ICadModelSymbolEntity>(ByHandle(dxf, QStringLiteral("107")));
    const TCadPoint3D ip = insertB->Get_InsertionPoint();
    ExpectPoint(insertA->Get_InsertionPoint(), ip.X, ip.Y, ip.Z);
    EXPECT_NEAR(insertA->Get_Rotation(), insertB->Get_Rotation(), tol);
    EXPECT_NEAR(insertA->Get_XScale(), insertB->Get_XScale(), Tol);
    EXPECT_NEAR(insertA->Get_YScale(), insertB->Get_YScale(), Tol);
    // The mirroring of a block reference has to show in its scale, since a rotation alone cannot
    // mirror: the X scale is negative while the insertion point moves to the other side of the Y
    // axis.
    EXPECT_NEAR(insertA->Get_XScale(), -2, Tol);
    EXPECT_NEAR(insertA->Get_InsertionPoint().X, -30, Tol);
}

// Ellipses of the dump (whole, partial, seen from below) are the ellipses the DXF reader makes of
// the same groups; one without its axes is passed over.
TEST_F(CadDumpReaders, LispEllipsesAreTheDxfReadersEllipses)
{
    const TLispRead lisp = ReadLisp(QStringLiteral("ellipses.txt"));
    ASSERT_TRUE(lisp.Entities);
    EXPECT_EQ(lisp.Skipped, 1);
    auto document = CmDocument::Create();
    TCadModelDxfReader(std::static_pointer_cast<ICadModelDocument>(document)).ReadDXF(DumpPath(QStringLiteral("ellipses.dxf")));
    const auto dxf = document->Get_ModelSpace();
    // Compared with a literal list first and only then with the DXF result, so that two equally
    // incomplete lists would not pass.
    ASSERT_EQ(HandlesOf(lisp.Entities), (QStringList{"200", "201", "202"}));
    ASSERT_EQ(HandlesOf(dxf), HandlesOf(lisp.Entities));
    constexpr double tol = 1e-7; // the dump's 8 decimals
    for (const char *handle : {"200", "201", "202"}) {
        SCOPED_TRACE(handle);
        auto a = As<ICadModelEllipseEntity>(ByHandle(lisp.Entities, QString::fromLatin1(handle)));
        auto b = As<ICadModelEllipseEntity>(ByHandle(dxf, QString::fromLatin1(handle)));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->Get_EntityType(), cmeEllipse);
        const TCadPoint3D c = b->Get_InsertionPoint();
        ExpectPoint(a->Get_InsertionPoint(), c.X, c.Y, c.Z);
        EXPECT_NEAR(a->Get_MajorRadius(), b->Get_MajorRadius(), tol);
        EXPECT_NEAR(a->Get_MinorRadius(), b->Get_MinorRadius(), tol);
        EXPECT_NEAR(a->Get_Rotation(), b->Get_Rotation(), tol);
        EXPECT_NEAR(a->Get_StartAngle(), b->Get_StartAngle(), tol);
        EXPECT_NEAR(a->Get_SweepAngle(), b->Get_SweepAngle(), tol);
        // The end points combine centre, radii, rotation and angles, so they also catch a case
        // where the single values agree but are put together differently.
        const TCadPoint3D s = b->GetStartPoint(), e = b->GetEndPoint();
        ExpectPoint(a->GetStartPoint(), s.X, s.Y, s.Z);
        ExpectPoint(a->GetEndPoint(), e.X, e.Y, e.Z);
    }
    // Spot values, so that both readers cannot be wrong alike.
    auto whole = As<ICadModelEllipseEntity>(ByHandle(lisp.Entities, QStringLiteral("200")));
    EXPECT_EQ(whole->Get_LayerName(), QStringLiteral("Osie"));
    EXPECT_EQ(whole->Get_Color(), 3);
    EXPECT_NEAR(whole->Get_MajorRadius(), 4, Tol);
    EXPECT_NEAR(whole->Get_MinorRadius(), 2, Tol);
    EXPECT_FALSE(whole->IsPartial());
    EXPECT_TRUE(As<ICadModelEllipseEntity>(ByHandle(lisp.Entities, QStringLiteral("201")))->IsPartial());
}

TEST_F(CadDumpReaders, LispDumpEntityStopsAtTheNextEntity)
{
    // The text begins after the pair that names the kind: the caller has read that pair already
    // and passes "POINT" itself. The point has two coordinates only, so its Z is expected as 0.
    const std::string data = "5\r\n1F\r\n8\r\nWarstwa\r\n10\r\n(1.00000000 2.00000000)\r\n-1\r\n<Entity name: 2>\r\n0\r\nLINE\r\n";
    TDumpLineReader reader(data, QStringLiteral("mem"));
    // The caller creates the entity and the function fills it in place, which lets it be tested
    // without a list or a document.
    auto point = std::make_shared<CmInsertionPointEntity>();
    ReadLispDumpEntity(reader, QStringLiteral("POINT"), point);
    EXPECT_EQ(point->Get_Handle(), QStringLiteral("1F"));
    EXPECT_EQ(point->Get_LayerName(), QStringLiteral("Warstwa"));
    ExpectPoint(point->Get_InsertionPoint(), 1, 2, 0);
    EXPECT_EQ(reader.ReadLine(), QStringLiteral("0")) << "the -1 pair is consumed, the next one is not";
}

// The seeds of the two fuzz targets (the fixtures above) are read from memory as from a file.
TEST_F(CadDumpReaders, FuzzSeedsAreReadOrRefused)
{
    for (const char *dir : {"ustn", "lisp"}) {
        const auto seeds = testsupport::ReadCorpus(QStringLiteral("cadlink/dump/") + QString::fromLatin1(dir));
        // Without a lower bound a wrong path or an empty folder would leave the loop with nothing
        // to do, and the test would pass without reading anything.
        ASSERT_GE(seeds.size(), 4u);
        for (const auto &seed : seeds) {
            SCOPED_TRACE(seed.Name.toStdString());
            // The size is passed explicitly, so a zero byte inside a seed does not cut it short.
            // The view owns nothing: the seed has to stay alive and unchanged while the reader is
            // in use.
            const std::string_view data(seed.Data.constData(), size_t(seed.Data.size()));
            TDumpLineReader reader(data, seed.Name);
            // Wrapped in QLatin1String so that the characters are compared; a plain == on two char
            // pointers would compare addresses.
            if (QLatin1String(dir) == QLatin1String("ustn")) {
                TCadModelUstnDumpReader ustn(std::static_pointer_cast<ICadModelDocument>(CmDocument::Create()));
                ustn.ReadDump(reader);
                // A file added to the ustn folder joins this test by itself and must give at least
                // one entity, even when it is damaged or cut off.
                EXPECT_GT(ustn.ModelSpace()->Get_Count(), 0);
            } else {
                TLispDumpReader lisp(reader);
                // Only the seed that starts with a VERTEX may give no collection. Another lisp
                // fixture without entities would have to be named here as well.
                EXPECT_EQ(lisp.ReadAll() != nullptr, seed.Name != QStringLiteral("vertex_first.txt"));
            }
        }
    }
}

} // namespace
