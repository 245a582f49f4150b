// The DXF reader and the entity factory on a model document: fixtures written by ezdxf of
// several versions and code pages, hand-made snippets for the rules of the handlers, hostile
// input, progress, cancel and the asynchronous entry.
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelEntityFactory.h"
#include "CadModelImplDocument.h"
#include "KeyValueString.h"
#include "XDataStringTools.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Feeds DXF input to a reader bound to an in-memory document and checks what arrives there:
// entities, layers, blocks, linetypes, active properties, and also errors, progress and
// cancelling. Many cases go through a TRead, whose file or string is read to the end by a helper
// before the document is queried by kind or layer name. The factory cases leave the reader out and
// drive the entity factory directly: state first, such as layer, angle or cell style, then drawing
// calls, then a look at the document. The asynchronous cases have to pump the event loop
// themselves until the finish callback has run.
constexpr double pi = std::numbers::pi;

// Holds a document together with a reader that fills it, so the results can be queried after the
// read. It starts empty, and a case may read into it more than once.
struct TRead
{
    std::shared_ptr<CmDocument> doc = CmDocument::Create();
    // Must stay declared after doc: members are initialised in the order of their declaration, and
    // this initialiser already needs the document.
    std::shared_ptr<TCadModelDxfReader> reader = TCadModelDxfReader::Create(doc);

    std::shared_ptr<ICadModelEntities> Ms() { return doc->Get_ModelSpace(); }
    // Walks the model space from the first item to the last, so the result keeps the order of the
    // drawing. Cases that index into it, such as points[0] and points[1], rely on that.
    std::vector<std::shared_ptr<ICadModelEntity>> OfKind(int aKind)
    {
        std::vector<std::shared_ptr<ICadModelEntity>> out;
        for (int i = 0; i < Ms()->Get_Count(); ++i)
            if (Ms()->Item(i)->Get_EntityType() == aKind)
                out.push_back(Ms()->Item(i));
        return out;
    }
    // Gives null both when no entity has the kind and when the first one does not implement T.
    // Later entities of the kind are not tried, so one ASSERT_TRUE on the result covers both
    // failures.
    template<class T>
    std::shared_ptr<T> First(int aKind)
    {
        const auto all = OfKind(aKind);
        return all.empty() ? nullptr : std::dynamic_pointer_cast<T>(all.front());
    }
    // Gives null for a name the layer table does not have, since casting a null pointer gives null
    // again.
    std::shared_ptr<ICadModelLayer> Layer(const QString &aName)
    {
        return std::dynamic_pointer_cast<ICadModelLayer>(doc->Get_Layers()->GetByName(aName));
    }
};

// A read error leaves as an exception, so a caller that gets a result has a file that was read to
// its end.
std::shared_ptr<TRead> ReadFixture(const char *aName)
{
    auto r = std::make_shared<TRead>();
    r->reader->ReadDXF(testsupport::DataPath(QStringLiteral("cadmodel/dxf/") + QLatin1String(aName)));
    return r;
}

// A DXF made of an ENTITIES section around the given groups ("code\nvalue\n" pairs).
std::string Entities(const std::string &aGroups, const std::string &aHeader = std::string())
{
    // Both arguments are pasted in as they are, so each must consist of whole code and value lines
    // and end with a newline; a missing one would glue its last value to the next "0". With an
    // empty header the HEADER section is left out altogether.
    std::string s;
    if (!aHeader.empty())
        s += "0\nSECTION\n2\nHEADER\n" + aHeader + "0\nENDSEC\n";
    return s + "0\nSECTION\n2\nENTITIES\n" + aGroups + "0\nENDSEC\n0\nEOF\n";
}

// Suits input that is meant to succeed. On an error the exception would take the TRead with it, so
// cases that look at the document or the reader after a failure build their own.
std::shared_ptr<TRead> ReadData(const std::string &aData)
{
    auto r = std::make_shared<TRead>();
    r->reader->ReadDXFData(aData, QStringLiteral("mem.dxf"));
    return r;
}

// A TEXT on layer "0" at (1, 2, 0) with height 2.5. The groups in aMore follow the text value and
// still belong to the same entity, which is how a case adds alignment groups.
std::string Text(const std::string &aValue, const std::string &aMore = std::string())
{
    return "0\nTEXT\n8\n0\n10\n1\n20\n2\n30\n0\n40\n2.5\n1\n" + aValue + "\n" + aMore;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Fixtures of other writers
// ---------------------------------------------------------------------------------------------

TEST(DxfReader, ReadsR12InItsDeclaredCodePage)
{
    auto r = ReadFixture("r12_ansi1250.dxf");
    // The code page is checked apart from the text, so a failure shows whether the wrong page was
    // chosen or the right one was decoded badly. Byte BF, for example, is "ż" in 1250 but "¿" in
    // 1252.
    EXPECT_EQ(r->reader->CodePageUsed(), 1250);
    auto text = r->First<ICadModelTextEntity>(cmeText);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Get_TextString(), QStringLiteral("Zażółć gęślą jaźń"));
    EXPECT_DOUBLE_EQ(text->Get_Height(), 2.0);
    EXPECT_DOUBLE_EQ(text->Get_InsertionPoint().X, 1.0);
}

TEST(DxfReader, HonoursTheCodePageDeclaredInSmallLetters)
{
    // Our own writer declares "ansi_1250".
    auto r = ReadFixture("r12_ansi1250_lower.dxf");
    // The number must be the same as for the declaration in capitals; a comparison that minds the
    // case would miss this page and spoil the Polish letters below.
    EXPECT_EQ(r->reader->CodePageUsed(), 1250);
    EXPECT_EQ(r->First<ICadModelTextEntity>(cmeText)->Get_TextString(), QStringLiteral("Zażółć gęślą jaźń"));
}

TEST(DxfReader, DecodesCyrillicInCodePage1251)
{
    auto r = ReadFixture("r2000_ansi1251.dxf");
    EXPECT_EQ(r->reader->CodePageUsed(), 1251);
    EXPECT_EQ(r->First<ICadModelTextEntity>(cmeText)->Get_TextString(), QStringLiteral("Привет мир"));
}

TEST(DxfReader, ReadsUtf8FromAC1021WhateverTheCodePageSays)
{
    auto r = ReadFixture("r2007_utf8.dxf");
    // Zero is what the reader reports when it decoded the file as UTF-8 and used no code page.
    EXPECT_EQ(r->reader->CodePageUsed(), 0);
    EXPECT_EQ(r->First<ICadModelTextEntity>(cmeText)->Get_TextString(), QStringLiteral("Źdźbło"));
}

TEST(DxfReader, ReadsLayersWithColourAndOnState)
{
    auto r = ReadFixture("r12_ansi1250.dxf");
    auto roads = r->Layer(QStringLiteral("Drogi"));
    ASSERT_TRUE(roads);
    EXPECT_EQ(roads->Get_Color(), 1);
    EXPECT_TRUE(roads->Get_LayerOn());
    auto off = r->Layer(QStringLiteral("Wylaczona"));
    ASSERT_TRUE(off);
    // DXF marks a layer that is off by a negative colour number. The model keeps the two apart, so
    // the colour must come back as 5 and the sign only as the state.
    EXPECT_EQ(off->Get_Color(), 5);
    EXPECT_FALSE(off->Get_LayerOn());
    // The line lies on its layer.
    auto line = r->First<ICadModelPolylineEntity>(cmePolyline);
    // A DXF LINE becomes an entity of the polyline kind, which is why it is looked up there.
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Get_LayerName(), QStringLiteral("Drogi"));
}

TEST(DxfReader, LayerDefaultsAndColoursOutOfRange)
{
    const std::string tables =
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n"
        "0\nLAYER\n2\nDomyslna\n70\n0\n62\n3\n370\n-3\n"
        "0\nLAYER\n2\nBezGrubosci\n70\n0\n62\n4\n"
        "0\nLAYER\n2\nGruba\n70\n0\n62\n5\n370\n50\n"
        "0\nLAYER\n2\nSkrajna\n70\n0\n62\n-2147483648\n"
        "0\nENDTAB\n0\nENDSEC\n";
    auto r = ReadData(tables + Entities("0\nPOINT\n8\nNieopisana\n10\n1\n20\n1\n"));
    // The default lineweight stays the default, given or not.
    EXPECT_EQ(r->Layer(QStringLiteral("Domyslna"))->Get_Lineweight(), -3);
    // This record has no group 370 at all, while "Domyslna" gives -3 outright. Both must end at
    // -3, so a missing group may not turn into 0, which would be a lineweight of its own.
    EXPECT_EQ(r->Layer(QStringLiteral("BezGrubosci"))->Get_Lineweight(), -3);
    EXPECT_EQ(r->Layer(QStringLiteral("Gruba"))->Get_Lineweight(), 50);
    // The most negative colour: a layer that is off, with the default colour.
    auto extreme = r->Layer(QStringLiteral("Skrajna"));
    // -2147483648 has no positive counterpart in a 32-bit int, so the usual step of dropping the
    // sign to get the colour would overflow. The sign still counts as "off", and the colour falls
    // back to 7.
    EXPECT_FALSE(extreme->Get_LayerOn());
    EXPECT_EQ(extreme->Get_Color(), 7);
    // Layers without a record (layer "0" of a file without one, a layer only named by an
    // entity) are default layers.
    EXPECT_EQ(r->Layer(QStringLiteral("0"))->Get_Color(), 7);
    EXPECT_EQ(r->Layer(QStringLiteral("Nieopisana"))->Get_Color(), 7);
    auto bare = ReadData(Entities("0\nPOINT\n8\n0\n10\n1\n20\n1\n"));
    EXPECT_EQ(bare->Layer(QStringLiteral("0"))->Get_Color(), 7);
    EXPECT_EQ(bare->Layer(QStringLiteral("0"))->Get_Lineweight(), -3);
}

TEST(DxfReader, OnlyScaleGroupsScaleABlockReference)
{
    const std::string blocks = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nZNAK\n10\n0\n20\n0\n"
                               "0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDBLK\n0\nENDSEC\n";
    // Group 48 is the linetype scale and 41 the X scale. The first reference has only 48, so its X
    // scale must stay 1.0 while 4.0 goes to the linetype; the second has both and must keep 2.0
    // and 3.0 apart.
    auto r = ReadData(blocks + Entities("0\nINSERT\n2\nZNAK\n10\n5\n20\n5\n48\n4.0\n"
                                        "0\nINSERT\n2\nZNAK\n10\n6\n20\n6\n41\n2.0\n48\n3.0\n"));
    const auto refs = r->OfKind(cmeSymbol);
    // The size is asserted, not only expected, because the next lines index into the vector.
    ASSERT_EQ(refs.size(), 2u);
    auto first = std::dynamic_pointer_cast<ICadModelSymbolEntity>(refs[0]);
    auto second = std::dynamic_pointer_cast<ICadModelSymbolEntity>(refs[1]);
    EXPECT_DOUBLE_EQ(first->Get_XScale(), 1.0);
    EXPECT_DOUBLE_EQ(first->Get_LinetypeScale(), 4.0);
    EXPECT_DOUBLE_EQ(second->Get_XScale(), 2.0);
    EXPECT_DOUBLE_EQ(second->Get_LinetypeScale(), 3.0);
}

TEST(DxfReader, ReportsTheKindsItPassesOver)
{
    auto r = std::make_shared<TRead>();
    const std::string data = Entities(
        "0\nDIMENSION\n8\n0\n10\n1\n20\n1\n0\nLEADER\n8\n0\n0\nDIMENSION\n8\n0\n"
        "0\nPOINT\n10\n1\n20\n1\n0\nSEQEND\n8\n0\n0\nXLINE\n10\n0\n20\n0\n");
    r->reader->ReadDXFData(data, QStringLiteral("mem.dxf"));
    // SEQEND is in the input but not here: it ends a vertex list and is no entity kind that was
    // passed over. The POINT is missing because it was read.
    const std::map<QString, int> expected{
        {QStringLiteral("DIMENSION"), 2}, {QStringLiteral("LEADER"), 1}, {QStringLiteral("XLINE"), 1}};
    EXPECT_EQ(r->reader->SkippedEntityKinds(), expected);
    EXPECT_EQ(r->OfKind(cmePoint).size(), 1u);
    // Each read reports its own.
    r->reader->ReadDXFData(Entities("0\nPOINT\n10\n1\n20\n1\n"), QStringLiteral("mem.dxf"));
    // It is the same reader object as above, so a map that was not cleared at the start of a read
    // would still hold the three kinds of the first one.
    EXPECT_TRUE(r->reader->SkippedEntityKinds().empty());
}

TEST(DxfReader, ReadsAPointAtTheOrigin)
{
    auto r = ReadFixture("r12_ansi1250.dxf");
    const auto points = r->OfKind(cmePoint);
    // The count proves that coordinates of 0, 0, 0 are taken as given. A reader that took zero for
    // "no value" would drop the first point, as it rightly drops a POINT with no coordinates at
    // all.
    ASSERT_EQ(points.size(), 2u);
    auto first = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(points[0]);
    auto second = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(points[1]);
    EXPECT_TRUE(first->Get_InsertionPoint().IsEqual(TCadPoint3D{0, 0, 0}));
    EXPECT_TRUE(second->Get_InsertionPoint().IsEqual(TCadPoint3D{5, 6, 7}));
    EXPECT_EQ(second->Get_Color(), 3);
}

TEST(DxfReader, AppliesTheBlockBasePointAndReadsNonUniformScales)
{
    for (const char *name : {"r12_ansi1250.dxf", "r2018_utf8.dxf"}) {
        SCOPED_TRACE(name);
        auto r = ReadFixture(name);
        auto block = std::dynamic_pointer_cast<ICadModelBlock>(r->doc->Get_Blocks()->GetByName(QStringLiteral("ZNAK")));
        ASSERT_TRUE(block);
        // Asserted before Item(0) is used. The block keeps its own entities, which are reached
        // through the block and not through the model space.
        ASSERT_EQ(block->Get_Count(), 2);
        auto stroke = std::dynamic_pointer_cast<ICadModelVertexListEntity>(block->Item(0));
        // The base point (10, 20) is the block's origin.
        EXPECT_NEAR(stroke->Get_Vertex(0).X, 0.0, 1e-12);
        EXPECT_NEAR(stroke->Get_Vertex(0).Y, 0.0, 1e-12);
        // Entities of a block are stored relative to its base point, so a local X of 2 with the
        // base at X 10 stands for 12 in the file's coordinates.
        EXPECT_NEAR(stroke->Get_Vertex(1).X, 2.0, 1e-12);
        auto ref = r->First<ICadModelSymbolEntity>(cmeSymbol);
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref->Get_Name(), QStringLiteral("ZNAK"));
        EXPECT_DOUBLE_EQ(ref->Get_XScale(), 2.0);
        EXPECT_DOUBLE_EQ(ref->Get_YScale(), 3.0);
        // The X and Y scales differ, so the three factors must be kept separately; Z stays at 1
        // and does not follow either of them.
        EXPECT_DOUBLE_EQ(ref->Get_ZScale(), 1.0);
        EXPECT_DOUBLE_EQ(ref->Get_InsertionPoint().X, 100.0);
    }
}

TEST(DxfReader, ReadsAClosedPolylineWithABulgedClosingSegment)
{
    auto r = ReadFixture("r12_ansi1250.dxf");
    auto poly = r->First<ICadModelPolyarcEntity>(cmePolyarc);
    ASSERT_TRUE(poly);
    EXPECT_TRUE(poly->Get_Closed());
    ASSERT_EQ(poly->Get_VertexCount(), 3);
    // A bulge belongs to the segment that starts at its vertex, so in a closed polyline of three
    // vertices bulge 2 bends the segment from vertex 2 back to vertex 0. A bulge is the tangent of
    // a quarter of the arc's angle, so 1.0 is a half circle.
    EXPECT_DOUBLE_EQ(poly->GetBulge(2), 1.0);
    EXPECT_DOUBLE_EQ(poly->GetBulge(0), 0.0);
}

TEST(DxfReader, ReadsCirclesAndArcs)
{
    auto r = ReadFixture("r12_ansi1250.dxf");
    auto circle = r->First<ICadModelCircleEntity>(cmeCircle);
    ASSERT_TRUE(circle);
    EXPECT_DOUBLE_EQ(circle->Get_Radius(), 2.5);
    auto arc = r->First<ICadModelArcEntity>(cmeArc);
    ASSERT_TRUE(arc);
    // 350 to 10 degrees: 20 degrees counter-clockwise from 350.
    EXPECT_NEAR(arc->Get_StartAngle(), 350.0 * pi / 180.0, 1e-12);
    // DXF gives a start and an end in degrees, the entity a start and a signed sweep in radians.
    // Here 10 - 350 is -340, so a full turn has to be added to get 20; without it the arc would
    // run the long way round, clockwise.
    EXPECT_NEAR(arc->Get_SweepAngle(), 20.0 * pi / 180.0, 1e-12);
}

TEST(DxfReader, ReadsR2018EntityKinds)
{
    auto r = ReadFixture("r2018_utf8.dxf");
    // MTEXT: formatting codes gone, the text kept.
    bool found = false;
    // The drawing may hold other texts, so all are searched and a flag records the hit. Without
    // the flag a missing MTEXT would pass unnoticed, because the checks inside the loop would
    // simply not run.
    for (const auto &e : r->OfKind(cmeText)) {
        auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(e);
        if (t->Get_TextString().startsWith(QStringLiteral("Łódź"))) {
            found = true;
            // The backslash is escaped in the literal, so the string holds a real \P. The
            // paragraph code is the one that stays in the text while the formatting around it is
            // removed.
            EXPECT_EQ(t->Get_TextString(), QStringLiteral("Łódź \\PDruga"));
            EXPECT_EQ(t->Get_Alignment(), 6); // attachment top left
        }
    }
    EXPECT_TRUE(found);
    // Closed LWPOLYLINE with a bulge on its first segment.
    bool bulged = false;
    for (const auto &e : r->OfKind(cmePolyarc)) {
        auto p = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(e);
        // Comparing a double with == is exact here: 0.5 has an exact binary form and the value is
        // read from the file, not computed.
        if (p->Get_VertexCount() == 3 && p->Get_Closed() && p->GetBulge(0) == 0.5)
            bulged = true;
    }
    EXPECT_TRUE(bulged);
    // ELLIPSE: major axis along +Y (rotation 0), radii 10 and 5, full.
    auto ellipse = r->First<ICadModelEllipseEntity>(cmeEllipse);
    ASSERT_TRUE(ellipse);
    EXPECT_NEAR(ellipse->Get_MajorRadius(), 10.0, 1e-12);
    EXPECT_NEAR(ellipse->Get_MinorRadius(), 5.0, 1e-12);
    EXPECT_NEAR(ellipse->Get_Rotation(), 0.0, 1e-12);
    // A full ellipse must not be stored as an arc whose two ends happen to meet.
    EXPECT_FALSE(ellipse->IsPartial());
    EXPECT_NEAR(ellipse->Get_InsertionPoint().X, 50.0, 1e-12);
    // HATCH boundary: a closed outline of four corners (pattern SOLID: kind code 5).
    bool hatch = false;
    for (const auto &e : r->OfKind(cmePolyline)) {
        auto p = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e);
        if (p->Get_PolyType() == 5 && p->Get_VertexCount() == 4 && p->Get_Closed())
            hatch = true;
    }
    EXPECT_TRUE(hatch);
    // SPLINE: a curve of the spline kind through its fit points (0, 0), (5, 5) and (10, 0).
    bool spline = false;
    for (const auto &e : r->OfKind(cmePolyline)) {
        auto p = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e);
        const int n = p->Get_VertexCount();
        // The curve is flattened into a polyline. With three fit points, more than three vertices
        // are needed to show that it bends between them and is not a chain of straight lines from
        // one to the next.
        if (p->Get_PolyType() != DxfSplinePolyType || n <= 3)
            continue;
        bool through = false;
        // The ends are left out because the middle fit point has to be an inner vertex. The exact
        // comparison demands that the fit point itself becomes a vertex, not just that the curve
        // passes near it.
        for (int i = 1; i + 1 < n; ++i)
            through = through || (p->Get_Vertex(i).X == 5.0 && p->Get_Vertex(i).Y == 5.0);
        spline = through && p->Get_Vertex(0).X == 0.0 && p->Get_Vertex(n - 1).X == 10.0;
    }
    EXPECT_TRUE(spline);
}

TEST(DxfReader, MirrorsEntitiesWhoseExtrusionPointsDown)
{
    auto r = ReadFixture("extrusion_down.dxf");
    auto circle = r->First<ICadModelCircleEntity>(cmeCircle);
    ASSERT_TRUE(circle);
    // With the extrusion (0, 0, -1) the object X axis is the world's -X, the Y axis stays and Z
    // turns round. A centre stored at X 10 therefore lies at X -10 in the world.
    EXPECT_DOUBLE_EQ(circle->Get_InsertionPoint().X, -10.0);
    auto arc = r->First<ICadModelArcEntity>(cmeArc);
    ASSERT_TRUE(arc);
    EXPECT_DOUBLE_EQ(arc->Get_InsertionPoint().X, -10.0);
    // OCS 0..90 degrees seen from below: from 180 clockwise to 90.
    EXPECT_NEAR(arc->Get_StartAngle(), pi, 1e-12);
    // Mirroring X turns an angle a into 180 - a, so 0 becomes 180 and 90 stays 90. The direction
    // turns round as well, hence a negative sweep and not the 270 degrees left over from 180 to 90
    // counter-clockwise.
    EXPECT_NEAR(arc->Get_SweepAngle(), -pi / 2, 1e-12);
    auto poly = r->First<ICadModelPolylineEntity>(cmePolyline);
    ASSERT_TRUE(poly);
    EXPECT_DOUBLE_EQ(poly->Get_Vertex(0).X, -1.0);
    EXPECT_DOUBLE_EQ(poly->Get_Vertex(2).X, -3.0);
    EXPECT_DOUBLE_EQ(poly->Get_Vertex(2).Y, 4.0);
    // An ELLIPSE is in world coordinates: its centre stays; seen from below its parameters run
    // clockwise, so 0..90 degrees of the major axis (4, 0) and ratio 0.5 end at the world's
    // (20, 28), below the centre.
    auto ellipse = r->First<ICadModelEllipseEntity>(cmeEllipse);
    ASSERT_TRUE(ellipse);
    EXPECT_DOUBLE_EQ(ellipse->Get_InsertionPoint().X, 20.0);
    TCadPoint3D a = ellipse->GetStartPoint(), b = ellipse->GetEndPoint();
    // Which end is the start depends on the direction in which the ellipse is stored. Sorting the
    // two by X leaves that open and checks only where the ends lie.
    if (a.X > b.X)
        std::swap(a, b);
    EXPECT_NEAR(a.X, 20.0, 1e-9);
    EXPECT_NEAR(a.Y, 28.0, 1e-9);
    // The centre is (20, 30). Parameter 0 is the centre plus the major axis (4, 0), so (24, 30);
    // the minor radius is 4 * 0.5 = 2, and 90 degrees clockwise gives (20, 28).
    EXPECT_NEAR(b.X, 24.0, 1e-9);
    EXPECT_NEAR(b.Y, 30.0, 1e-9);
    // The half circle from (0, 0) to (2, 0) counter-clockwise in object coordinates passes
    // (1, -1); seen from below it runs clockwise from (0, 0) to (-2, 0) through (-1, -1), at the
    // elevation 5 below.
    auto arcs = r->First<ICadModelPolyarcEntity>(cmePolyarc);
    ASSERT_TRUE(arcs);
    ASSERT_EQ(arcs->Get_VertexCount(), 2);
    EXPECT_DOUBLE_EQ(arcs->Get_Vertex(1).X, -2.0);
    EXPECT_DOUBLE_EQ(arcs->Get_Vertex(1).Z, -5.0);
    // A half circle has bulge 1, and mirroring changes its sign but not its size. Negating only
    // the coordinates would leave the arc on the wrong side of its chord.
    EXPECT_DOUBLE_EQ(arcs->GetBulge(0), -1.0);
}

TEST(DxfReader, MirroredPolylineArcsTurnTheOtherWay)
{
    // The same bulged segment as a POLYLINE and as an LWPOLYLINE seen from below.
    const std::string both = Entities(
        "0\nPOLYLINE\n66\n1\n10\n0\n20\n0\n30\n0\n230\n-1\n"
        "0\nVERTEX\n10\n0\n20\n0\n42\n0.5\n0\nVERTEX\n10\n4\n20\n0\n0\nSEQEND\n"
        "0\nLWPOLYLINE\n90\n2\n70\n0\n10\n0\n20\n0\n42\n0.5\n10\n4\n20\n0\n230\n-1\n");
    // The two forms give the extrusion at different moments: the POLYLINE before its vertices, the
    // LWPOLYLINE in the last group after them. The second can therefore be mirrored only when the
    // whole entity has been read.
    auto r = ReadData(both);
    const auto arcs = r->OfKind(cmePolyarc);
    ASSERT_EQ(arcs.size(), 2u);
    for (const auto &e : arcs) {
        auto p = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(e);
        EXPECT_DOUBLE_EQ(p->Get_Vertex(1).X, -4.0);
        EXPECT_DOUBLE_EQ(p->GetBulge(0), -0.5);
    }
}

TEST(DxfReader, HatchLoopsBecomeShapesWithHoles)
{
    auto r = ReadFixture("hatch_holes.dxf");
    struct TShape
    {
        // Holds the outline itself, so that its Interiors can be looked at again after the loop.
        std::shared_ptr<ICadModelPolylineEntity> Outline;
        int Holes;
    };
    std::vector<TShape> filled, outlines;
    for (int i = 0; i < r->Ms()->Get_Count(); ++i) {
        auto p = std::dynamic_pointer_cast<ICadModelPolylineEntity>(r->Ms()->Item(i));
        // Polylines with bulges pass this cast too, so the loop covers straight and curved
        // outlines alike. Anything else in the model space ends the case here.
        ASSERT_TRUE(p) << i;
        EXPECT_TRUE(p->Get_Closed());
        (p->Get_PolyType() == 5 ? filled : outlines).push_back({p, p->Interiors()->Get_Count()});
    }
    // The parcel with its enclave, two parcels of one hatch each with its own hole, the loop of
    // edges with its round hole, the patterned hatch with its island.
    ASSERT_EQ(filled.size(), 5u);
    EXPECT_TRUE(outlines.empty());
    // First X of each outline, in the order of the model space. Entries 1 and 2, at 200 and 300,
    // come from the same hatch, so one HATCH may give several entities.
    const double outerX[] = {0, 200, 300, 0, 0};
    for (size_t k = 0; k < filled.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(filled[k].Holes, 1);
        EXPECT_DOUBLE_EQ(filled[k].Outline->Get_Vertex(0).X, outerX[k]);
    }
    auto enclave = std::dynamic_pointer_cast<ICadModelPolylineEntity>(filled[0].Outline->Interiors()->Item(0));
    ASSERT_TRUE(enclave);
    EXPECT_EQ(enclave->Get_VertexCount(), 4);
    EXPECT_TRUE(enclave->Get_Closed());
    EXPECT_DOUBLE_EQ(enclave->Get_Vertex(0).X, 40.0);
    auto secondHole = std::dynamic_pointer_cast<ICadModelPolylineEntity>(filled[2].Outline->Interiors()->Item(0));
    ASSERT_TRUE(secondHole);
    // The outline that starts at X 300 must own the hole that starts at 310. This shows that a
    // hole goes to the loop around it and not simply to the first loop of its hatch.
    EXPECT_DOUBLE_EQ(secondHole->Get_Vertex(0).X, 310.0);
    // Edges meet in one vertex each; the arc edge bulges to +X.
    auto edges = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(filled[3].Outline);
    ASSERT_TRUE(edges);
    ASSERT_EQ(edges->Get_VertexCount(), 4);
    EXPECT_DOUBLE_EQ(edges->GetBulge(0), 0.0);
    // The bulge of an arc edge is computed from its angles, hence the tolerance, while the
    // straight edge before it is compared exactly. A value of 1 is a counter-clockwise half circle
    // from vertex 1 to vertex 2.
    EXPECT_NEAR(edges->GetBulge(1), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(edges->Get_Vertex(2).Y, 220.0);
    auto round = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(filled[3].Outline->Interiors()->Item(0));
    ASSERT_TRUE(round);
    ASSERT_EQ(round->Get_VertexCount(), 2);
    // A full circle cannot be one segment, so it becomes two vertices opposite each other joined
    // by half circles. Their distance is the diameter, 6 for a radius of 3; the absolute value
    // leaves open on which side it starts.
    EXPECT_DOUBLE_EQ(std::fabs(round->Get_Vertex(0).X - round->Get_Vertex(1).X), 6.0);
    EXPECT_DOUBLE_EQ(round->GetBulge(0), 1.0);
    // A patterned hatch keeps its island and its pattern, name, angle and scale; a solid one
    // has none.
    EXPECT_EQ(KvGetValue(filled[4].Outline->Get_XDataString(), DxfHatchPatternKey()), QStringLiteral("ANSI31,0,0.5"));
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<ICadModelPolylineEntity>(filled[4].Outline->Interiors()->Item(0))
                         ->Get_Vertex(0)
                         .Y,
                     310.0);
    // Extended data is expected only where there is a pattern to keep, so a solid hatch must not
    // get an empty entry for it.
    EXPECT_TRUE(filled[0].Outline->Get_XDataString().isEmpty());
}

// Hatches bounded by elliptic arcs and splines keep their outlines: every vertex lies on the
// curve its edge gives, the areas are the curves' own and the turning is the file's. Files of
// 2000 and of 2018 (which counts the fit points of a spline edge also when it has none).
TEST(DxfReader, CurvedHatchEdgesAreFollowed)
{
    struct TShape
    {
        double X0;       // where the curve begins or its centre
        int Curve;       // 0 an ellipse of radii 5 and 2.5 along X, 1 the same turned to (3, 4), 2 y = 20 s (1 - s)
        double Area;     // signed: negative clockwise
    };
    // An ellipse has the area pi * a * b. The curve y = 20 s (1 - s) is highest at s = 0.5 with 20
    // * 0.25 = 5, and a parabola fills two thirds of its box: 2/3 * 20 * 5, about 66.7.
    const double ellipse = pi * 5 * 2.5, underSpline = 2.0 / 3.0 * 20 * 5;
    // The rows are matched to the shapes by index, so they must follow the order of the hatches in
    // both fixtures.
    const TShape expected[] = {{0, 0, ellipse},       {20, 0, ellipse / 2},   {40, 0, -ellipse / 2}, {60, 1, ellipse},
                               {80, 2, -underSpline}, {120, 2, -underSpline}, {160, 2, -underSpline}};
    for (const char *name : {"hatch_curved_r2000.dxf", "hatch_curved_r2018.dxf"}) {
        SCOPED_TRACE(name);
        auto r = ReadFixture(name);
        std::vector<std::shared_ptr<ICadModelPolylineEntity>> shapes;
        for (int i = 0; i < r->Ms()->Get_Count(); ++i)
            if (auto p = std::dynamic_pointer_cast<ICadModelPolylineEntity>(r->Ms()->Item(i)); p && p->Get_PolyType() == 5)
                shapes.push_back(p);
        ASSERT_EQ(shapes.size(), std::size(expected));
        for (size_t k = 0; k < shapes.size(); ++k) {
            SCOPED_TRACE(k);
            const TShape &x = expected[k];
            const auto &shape = shapes[k];
            EXPECT_TRUE(shape->Get_Closed());
            const int n = shape->Get_VertexCount();
            ASSERT_GT(n, 8); // followed, not cut short to a chord
            // Sums twice the signed area by the cross products of neighbouring vertices, which is
            // why it is halved before the comparison. A wrong turning direction changes its sign
            // and fails as clearly as a wrong size.
            double area = 0;
            for (int i = 0; i < n; ++i) {
                // The modulo pairs the last vertex with the first, so the closing segment counts
                // too. Without it the sum would not be the area of the closed outline.
                const TCadPoint3D a = shape->Get_Vertex(i), b = shape->Get_Vertex((i + 1) % n);
                area += a.X * b.Y - b.X * a.Y;
                // For the splines, vertices on Y = 0 are left out, because corners of the straight
                // base need not lie on the curve. The ellipses are checked at every vertex.
                if (x.Curve < 2 || a.Y != 0.0) {
                    const double dx = a.X - x.X0, dy = a.Y;
                    double off = 0;
                    // In each form, off is 0 exactly on the curve. For the turned ellipse the
                    // offset is projected on the unit axes (3, 4) / 5 and (-4, 3) / 5 and divided
                    // by the radii 5 and 2.5: the offset (3, 4) gives 25 / 5 / 5 = 1 and 0, so off
                    // is 0.
                    if (x.Curve == 0)
                        off = (dx / 5) * (dx / 5) + (dy / 2.5) * (dy / 2.5) - 1;
                    else if (x.Curve == 1)
                        off = std::pow((dx * 3 + dy * 4) / 5 / 5, 2) + std::pow((-dx * 4 + dy * 3) / 5 / 2.5, 2) - 1;
                    else
                        off = dy - 20 * (dx / 20) * (1 - dx / 20);
                    EXPECT_NEAR(off, 0.0, 1e-9) << i << ": " << a.X << ", " << a.Y;
                }
            }
            // Chords within a thousandth of the extent: the inscribed outline is a little smaller.
            EXPECT_NEAR(area / 2, x.Area, std::fabs(x.Area) * 0.005);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Rules of the handlers
// ---------------------------------------------------------------------------------------------

TEST(DxfReader, TextCharacterCodes)
{
    struct Case { std::string in; QString out; };
    // Three digits after %% name a character by its number, so 176 gives the degree sign. In
    // "%%c150" the code ends at the letter and the digits are text. Only the small %%c is
    // replaced, %%i vanishes, and %%d stays as written, so the codes handled are a limited set in
    // small letters.
    const Case cases[] = {
        {"%%176", QStringLiteral("°")},
        {"fi%%c", QStringLiteral("fiØ")},
        {"%%c150", QStringLiteral("Ø150")},
        {"%%C", QStringLiteral("%%C")},
        {"%%iAbc", QStringLiteral("Abc")},
        {"%%d", QStringLiteral("%%d")},
        {"a\\U+00F3w", QStringLiteral("aów")},
    };
    for (const Case &c : cases) {
        auto r = ReadData(Entities(Text(c.in)));
        auto t = r->First<ICadModelTextEntity>(cmeText);
        ASSERT_TRUE(t) << c.in;
        EXPECT_EQ(t->Get_TextString(), c.out) << c.in;
    }
}

TEST(DxfReader, MTextJoinsGroup3And1AndDropsFormatting)
{
    // Long MTEXT is split into chunks in groups 3, with the remainder in group 1, so the parts are
    // joined in file order with nothing between them. In the second text the braces go, and so
    // does the font code up to and including its semicolon.
    auto r = ReadData(Entities("0\nMTEXT\n10\n0\n20\n0\n3\nabc\n1\ndef\n0\nMTEXT\n10\n0\n20\n0\n1\n{\\fArial|b0|i0;Hello}\n"));
    const auto texts = r->OfKind(cmeText);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelTextEntity>(texts[0])->Get_TextString(), QStringLiteral("abcdef"));
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelTextEntity>(texts[1])->Get_TextString(), QStringLiteral("Hello"));
}

TEST(DxfReader, TextAlignmentPlacesTextAtItsAlignmentPoint)
{
    auto r = ReadData(Entities(Text("A", "72\n1\n11\n7\n21\n8\n31\n0\n73\n3\n")));
    auto t = r->First<ICadModelTextEntity>(cmeText);
    ASSERT_TRUE(t);
    // Horizontal 72 = 1 (centre) and vertical 73 = 3 (top) combine into one number, 7. It stands
    // next to the 6 that a top-left MTEXT gets.
    EXPECT_EQ(t->Get_Alignment(), 7);
    // The text has two points: (1, 2) from groups 10 and 20, and (7, 8) from 11 and 21. With an
    // alignment given, the second is the one that places it.
    EXPECT_DOUBLE_EQ(t->Get_InsertionPoint().X, 7.0);
    EXPECT_DOUBLE_EQ(t->Get_InsertionPoint().Y, 8.0);
}

TEST(DxfReader, IncompleteEntitiesMakeNothing)
{
    // Each entity lacks something it cannot exist without: the LINE its end point, the CIRCLE a
    // radius above zero and the POINT its coordinates. They are dropped quietly; the read itself
    // succeeds.
    auto r = ReadData(Entities("0\nLINE\n10\n1\n20\n1\n0\nCIRCLE\n10\n1\n20\n1\n40\n0\n0\nPOINT\n8\n0\n"));
    EXPECT_EQ(r->Ms()->Get_Count(), 0);
    // The line is not counted; the circle and the point are.
    EXPECT_EQ(r->reader->DxfReaderElementCount.load(), 2u);
}

TEST(DxfReader, EntitiesOfLayersTakingTurnsLieOnTheirOwnLayers)
{
    // More layers than the reader keeps decoded, all of one length and with the same first and
    // last letter, in turns forwards and back; and one name escaped, which is the same layer.
    std::vector<std::string> names;
    // Gives names such as "WA0X" for 0 and "WN3X" for 13. Only the two middle characters differ,
    // so a lookup that compares just the length and the ends would confuse them.
    for (int l = 0; l < 20; ++l)
        names.push_back("W" + std::string(1, char('A' + l)) + std::to_string(l % 10) + "X");
    std::vector<std::string> order;
    // Passes 0 and 2 walk in steps of 7 modulo 20 (0, 7, 14, 1, 8 and so on), which meets each
    // name once because 7 and 20 share no factor. Pass 1 runs backwards from 19 to 0.
    for (int pass = 0; pass < 3; ++pass)
        for (int l = 0; l < 20; ++l)
            order.push_back(names[size_t(pass == 1 ? 19 - l : (l * 7) % 20)]);
    // \U+0057 is the letter W, so this is "WD3X" in other bytes. The plain spelling goes in right
    // behind it, so that both forms meet one after the other.
    order.insert(order.begin() + 5, "\\U+0057" + names[3].substr(1));
    order.insert(order.begin() + 6, names[3]);
    std::string groups;
    for (size_t i = 0; i < order.size(); ++i)
        groups += "0\nPOINT\n8\n" + order[i] + "\n10\n" + std::to_string(i) + "\n20\n0\n";
    auto r = ReadData(Entities(groups));
    ASSERT_EQ(r->Ms()->Get_Count(), int(order.size()));
    for (size_t i = 0; i < order.size(); ++i) {
        // Only the escaped entry begins with a backslash, and it must end on the layer of the
        // plain name, not on one of its own.
        const std::string expected = order[i][0] == '\\' ? names[3] : order[i];
        EXPECT_EQ(r->Ms()->Item(int(i))->Get_LayerName(), QString::fromStdString(expected)) << i;
    }
}

TEST(DxfReader, ASecondReadPutsItsFirstEntityOnItsOwnLayer)
{
    // The first read ends on layer "Osie" with "0" left active by its header; the second read's
    // first entity is on "Osie" again and must not land on "0".
    TRead r;
    r.reader->ReadDXFData(Entities("0\nPOINT\n8\nOsie\n10\n1\n20\n1\n", "9\n$CLAYER\n8\n0\n"), QStringLiteral("a.dxf"));
    r.reader->ReadDXFData(Entities("0\nPOINT\n8\nOsie\n10\n2\n20\n2\n"), QStringLiteral("b.dxf"));
    // A second read adds to the document and does not empty it, so both points are there and keep
    // their order.
    ASSERT_EQ(r.Ms()->Get_Count(), 2);
    EXPECT_EQ(r.Ms()->Item(0)->Get_LayerName(), QStringLiteral("Osie"));
    EXPECT_EQ(r.Ms()->Item(1)->Get_LayerName(), QStringLiteral("Osie"));
}

TEST(DxfReader, ValuesDoNotLeakIntoTheNextEntity)
{
    // The circle's radius and Z must not become the text's height or position.
    auto r = ReadData(Entities("0\nCIRCLE\n10\n1\n20\n1\n30\n50\n40\n7\n0\nTEXT\n10\n1\n20\n2\n1\nA\n"));
    auto t = r->First<ICadModelTextEntity>(cmeText);
    ASSERT_TRUE(t);
    EXPECT_DOUBLE_EQ(t->Get_InsertionPoint().Z, 0.0);
    // The TEXT has no group 40, so it takes the default height 1.8. A 7 here would be the radius
    // of the circle before it.
    EXPECT_DOUBLE_EQ(t->Get_Height(), 1.8);
}

TEST(DxfReader, SolidCornersBecomeAnOutline)
{
    auto r = ReadData(Entities("0\nSOLID\n10\n0\n20\n0\n11\n1\n21\n0\n12\n0\n22\n1\n13\n1\n23\n1\n"));
    auto p = r->First<ICadModelPolylineEntity>(cmePolyline);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Get_VertexCount(), 4);
    EXPECT_EQ(p->Get_PolyType(), 4);
    EXPECT_TRUE(p->Get_Closed());
    // DXF gives the corners of a SOLID in a zigzag: (0, 0), (1, 0), (0, 1), (1, 1). The last two
    // change places so that the outline runs round the square; in file order it would cross
    // itself.
    EXPECT_TRUE(p->Get_Vertex(2).IsEqual(TCadPoint3D{1, 1, 0}));
    EXPECT_TRUE(p->Get_Vertex(3).IsEqual(TCadPoint3D{0, 1, 0}));
}

TEST(DxfReader, LineweightIsStoredAsADxfCode)
{
    auto r = ReadData(Entities("0\nLINE\n370\n35\n10\n0\n20\n0\n11\n1\n21\n1\n"));
    auto p = r->First<ICadModelPolylineEntity>(cmePolyline);
    ASSERT_TRUE(p);
    // Group 370 counts hundredths of a millimetre, so 35 is 0.35 mm. The number is stored as it
    // is, without a conversion to millimetres.
    EXPECT_EQ(p->Get_Lineweight(), 35);
}

TEST(DxfReader, ProgressFollowsTheCount)
{
    struct Case { int n; double percent; };
    // The expected values fit 100 * (1 - 100 / n): 200 entities give 50 and 1000 give 90. The
    // figure grows with the entities met and more slowly the more there are.
    for (const Case c : {Case{100, 0.0}, Case{200, 50.0}, Case{1000, 90.0}}) {
        std::string groups;
        for (int i = 0; i < c.n; ++i)
            groups += "0\nPOINT\n10\n1\n20\n1\n";
        auto r = ReadData(Entities(groups));
        EXPECT_NEAR(r->reader->DxfReaderProgressPercent.load(), c.percent, 1e-9) << c.n;
    }
}

TEST(DxfReader, HeaderValuesBecomeTheActiveProperties)
{
    auto r = ReadData(Entities("0\nPOINT\n10\n1\n20\n1\n",
                               "9\n$CLAYER\n8\nOsie\n9\n$CECOLOR\n62\n3\n9\n$TEXTSIZE\n40\n2.5\n"));
    EXPECT_EQ(r->doc->Get_ActiveLayer()->Get_Name(), QStringLiteral("Osie"));
    EXPECT_EQ(r->doc->Get_ActiveColor(), 3);
    // The variable is stored without the dollar sign that its name has in the file.
    EXPECT_DOUBLE_EQ(r->doc->GetVariable(QStringLiteral("TEXTSIZE")).toDouble(), 2.5);
}

// ---------------------------------------------------------------------------------------------
// Bad input, cancel and the asynchronous entry
// ---------------------------------------------------------------------------------------------

TEST(DxfReader, HostileInputGivesAClearErrorAndKeepsWhatWasRead)
{
    // The needle is what the message has to name: the value that could not be read or, where the
    // input just ends or is no DXF at all, the file.
    struct Case { const char *what; std::string data; const char *needle; };
    const Case cases[] = {
        {"bad number", Entities("0\nPOINT\n10\n1\n20\n1\n0\nPOINT\n10\nabc\n20\n1\n"), "abc"},
        {"bad code", Entities("0\nPOINT\n10\n1\n20\n1\nxx\n1\n"), "xx"},
        {"cut in a section", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1\n20\n1\n", "mem.dxf"},
        {"cut in a group", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1\n20\n1\n0\nPOINT\n10\n", "mem.dxf"},
        {"not DXF", "hello world\n", "mem.dxf"},
        {"empty", "", "mem.dxf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TRead r;
        int finished = 0;
        // Starts as true, so the check after the read holds only if the callback really reported a
        // failure.
        bool succeeded = true;
        r.reader->OnDxfReadFinishProc = [&](int, bool ok, const QString &) { ++finished; succeeded = ok; };
        try {
            r.reader->ReadDXFData(c.data, QStringLiteral("mem.dxf"));
            ADD_FAILURE() << "no error";
        } catch (const EDxfReadError &error) {
            EXPECT_TRUE(error.Message().contains(QLatin1String(c.needle))) << error.Message().toStdString();
        }
        // An error is reported twice over, through the finish callback and as an exception. The
        // callback must still run exactly once, and the working flag must be down again
        // afterwards.
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(succeeded);
        EXPECT_FALSE(r.reader->DxfReaderWorking.load());
        EXPECT_FALSE(r.reader->LastError().isEmpty());
    }
    // The first point of the "bad number" file stays in the document.
    TRead r;
    EXPECT_THROW(r.reader->ReadDXFData(cases[0].data, QStringLiteral("mem.dxf")), EDxfReadError);
    // The second point fails on its X value. The entities finished before an error are not rolled
    // back.
    EXPECT_EQ(r.Ms()->Get_Count(), 1);
}

TEST(DxfReader, HugeCountsInAHatchEndAtTheEndOfTheFile)
{
    // Group 93 announces two thousand million vertices and one follows. A buffer sized by that
    // number would need 32 GB even at 16 bytes a point, so the count may not be trusted: reading
    // has to stop where the groups run out.
    const std::string data = Entities("0\nHATCH\n2\nSOLID\n91\n1\n92\n2\n72\n0\n73\n1\n93\n2000000000\n10\n1\n20\n1\n");
    TRead r;
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(r.reader->ReadDXFData(data, QStringLiteral("mem.dxf")), EDxfReadError);
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST(DxfReader, CancelStopsBeforeTheNextEntityAndStillFinishes)
{
    TRead r;
    int finishedWith = -1;
    // The callback is checked on a cancelled read, and it expects success: a cancel is an early
    // end, not an error.
    r.reader->OnDxfReadFinishProc = [&](int count, bool ok, const QString &) {
        finishedWith = count;
        EXPECT_TRUE(ok);
    };
    // A factory that asks for a cancel at its third point.
    struct TCancellingFactory : TCadModelEntityFactory
    {
        using TCadModelEntityFactory::TCadModelEntityFactory;
        // Set after construction, because the factory has to exist before the reader that is given
        // its address.
        TCadModelDxfReader *reader = nullptr;
        int points = 0;
        void AddPoint(double x, double y, double z) override
        {
            // The base class adds the point first, so the third one is in the document when the
            // cancel is asked for. That is why the count below is 3 and not 2.
            TCadModelEntityFactory::AddPoint(x, y, z);
            if (++points == 3)
                reader->Cancel();
        }
    } factory(r.doc);
    // The reader gets the address of a local object. The factory is declared earlier and so
    // destroyed later, which keeps that address valid for the whole life of the reader.
    auto reader = TCadModelDxfReader::CreateWithFactory(&factory);
    factory.reader = reader.get();
    reader->OnDxfReadFinishProc = r.reader->OnDxfReadFinishProc;
    std::string groups;
    for (int i = 0; i < 10; ++i)
        groups += "0\nPOINT\n10\n1\n20\n1\n";
    reader->ReadDXFData(Entities(groups, "9\n$CLAYER\n8\nPo\n"), QStringLiteral("mem.dxf"));
    EXPECT_EQ(finishedWith, 3);
    EXPECT_EQ(r.Ms()->Get_Count(), 3);
    // The header's layer is made active although the read was cut short, so the closing steps run
    // after a cancel as well.
    EXPECT_EQ(r.doc->Get_ActiveLayer()->Get_Name(), QStringLiteral("Po"));
    // The request is used up by the read it stopped; left standing, it would also end the next
    // one.
    EXPECT_FALSE(reader->DxfReaderForceCancel.load());
}

TEST(DxfReader, AsyncReadRunsOnTheEventLoopAndReportsSuccess)
{
    TRead r;
    int calls = 0;
    bool ok = false;
    r.reader->OnDxfReadFinishProc = [&](int, bool succeeded, const QString &) {
        ++calls;
        ok = succeeded;
    };
    r.reader->ReadDXFAsync(testsupport::DataPath(QStringLiteral("cadmodel/dxf/r2000_ansi1251.dxf")));
    // The flag is already up when the call returns, so a caller can see a read that is pending but
    // has not begun.
    EXPECT_TRUE(r.reader->DxfReaderWorking.load());
    EXPECT_EQ(calls, 0); // nothing happens before the event loop runs
    QElapsedTimer timer;
    timer.start();
    // The read needs a running event loop, and this loop plays that part. The limit of 5 seconds
    // turns a callback that never comes into a failed check instead of a hang.
    while (calls == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(r.OfKind(cmeText).size(), 1u);
}

TEST(DxfReader, AsyncReadOfAMissingFileCallsTheFinishStepWithTheError)
{
    // These are captured by reference and filled in after the inner block has ended, so they must
    // live outside it.
    int calls = 0;
    bool ok = true;
    QString message;
    {
        auto reader = TCadModelDxfReader::Create(CmDocument::Create());
        reader->OnDxfReadFinishProc = [&](int, bool succeeded, const QString &error) {
            ++calls;
            ok = succeeded;
            message = error;
        };
        // The call itself does not throw for a missing file; the error appears only later, as an
        // argument of the callback.
        reader->ReadDXFAsync(QStringLiteral("/nonexistent/missing.dxf"));
    } // the pending read keeps the reader alive
    QElapsedTimer timer;
    timer.start();
    while (calls == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(message.contains(QStringLiteral("missing.dxf")));
}

TEST(DxfReader, AsyncReadNeedsASharedReader)
{
    // A reader on the stack has no shared owner, so a pending read could not keep it alive until
    // the event loop gets to it. The call refuses at once instead of starting.
    TCadModelDxfReader reader(CmDocument::Create());
    EXPECT_THROW(reader.ReadDXFAsync(QStringLiteral("x.dxf")), EAssertionFailed);
}

// ---------------------------------------------------------------------------------------------
// Entity factory
// ---------------------------------------------------------------------------------------------

TEST(EntityFactory, AnglesScalesAndCells)
{
    auto doc = CmDocument::Create();
    TCadModelEntityFactory f(doc);
    f.SetCellStyle(QStringLiteral("B"));
    // A scale of 0 would shrink the reference to nothing; it is taken as 1.0, as the check of the
    // X scale shows.
    f.SetScale(0);
    f.SetAngle(90);
    f.AddCell(1, 2);
    f.SetCellStyle(QString());
    // With an empty cell style there is no block to refer to, so the same call leaves a point.
    f.AddCell(3, 4);
    auto ms = doc->Get_ModelSpace();
    ASSERT_EQ(ms->Get_Count(), 2);
    auto ref = std::dynamic_pointer_cast<ICadModelSymbolEntity>(ms->Item(0));
    ASSERT_TRUE(ref);
    EXPECT_DOUBLE_EQ(ref->Get_XScale(), 1.0);
    // The factory takes degrees clockwise and the entity radians counter-clockwise: 90 becomes 360
    // - 90 = 270 degrees, or 3 * pi / 2.
    EXPECT_NEAR(ref->Get_Rotation(), 3 * pi / 2, 1e-12);
    EXPECT_EQ(ms->Item(1)->Get_EntityType(), cmePoint);
    f.SetAngle(360);
    f.SetCellStyle(QStringLiteral("B"));
    f.AddCell(0, 0);
    // A full turn must come out as 0 and not as 2 * pi, so the result stays below one turn.
    EXPECT_NEAR(std::dynamic_pointer_cast<ICadModelSymbolEntity>(ms->Item(2))->Get_Rotation(), 0.0, 1e-12);
}

TEST(EntityFactory, ALayerNameGivenAgainFindsTheLayerThatHasItNow)
{
    // The same string given again while its layer is renamed, and met again among others:
    // each point lies on the layer of the table that has that name at that moment.
    auto doc = CmDocument::Create();
    TCadModelEntityFactory f(doc);
    // Built at run time, so the string has a buffer of its own, apart from the one behind the
    // literal "AA" used further down. A lookup that went by the buffer's address would take the
    // two for different names.
    const QString a = QStringLiteral("A").repeated(2);
    const QString b = QStringLiteral("B").repeated(2);
    auto layers = doc->Get_Layers();
    const int before = layers->Get_Count();
    // Returns the layer of the point just added, found as the last item, so each call shows what
    // the name led to at that moment.
    auto point = [&](const QString &aName) {
        f.SetLayer(aName);
        f.AddPoint(0, 0, 0);
        return doc->Get_ModelSpace()->Item(doc->Get_ModelSpace()->Get_Count() - 1)->GetLayer();
    };
    const auto first = point(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Get_Name(), a);
    EXPECT_EQ(point(b)->Get_Name(), b);
    EXPECT_EQ(point(a), first);
    first->Set_Name(QStringLiteral("C"));
    const auto second = point(a);
    // Once the first layer is called "C", the name "AA" is free again and must lead to a new
    // layer. A remembered layer is thus valid only while it still has the name it was found by.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Get_Name(), a);
    EXPECT_EQ(first->Get_Name(), QStringLiteral("C"));
    // Met again by another string of the same text, a copy of it and a literal.
    EXPECT_EQ(point(b)->Get_Name(), b);
    EXPECT_EQ(point(a), second);
    // Going through a std::u16string makes a deep copy with a buffer of its own, while QString(a)
    // on the next line shares the buffer of a. Both have to find the same layer.
    EXPECT_EQ(point(QString::fromStdU16String(a.toStdU16String())), second);
    EXPECT_EQ(point(QString(a)), second);
    EXPECT_EQ(point(QStringLiteral("AA")), second);
    // The two pointers have different interface types, so both are cast to the common base before
    // they are compared as the same object.
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelBaseObject>(layers->GetByName(a)),
              std::dynamic_pointer_cast<ICadModelBaseObject>(second));
    EXPECT_EQ(layers->Get_Count(), before + 3); // "C", "BB" and the last "AA"
}

TEST(EntityFactory, PolylinesAndBulges)
{
    auto doc = CmDocument::Create();
    TCadModelEntityFactory f(doc);
    auto ms = doc->Get_ModelSpace();
    // A repeated first vertex is dropped by closing; one that differs stays.
    f.AddVertex(0, 0);
    f.AddVertex(1, 0);
    f.AddVertex(0, 0);
    // Closing supplies the segment back to the start, so a last vertex equal to the first would
    // make one of no length. The three vertices become two.
    f.ClosePolyline();
    f.AddVertex(0, 0);
    f.AddVertex(1, 0);
    // The comparison is exact: a distance of 1e-9 already counts as a different vertex, and all
    // three stay.
    f.AddVertex(0, 1e-9);
    f.ClosePolyline();
    // Zero bulges give a plain polyline, one non-zero bulge a polyline with bulges.
    f.AddVertexB(0, 0, 0, 0);
    f.AddVertexB(1, 0, 0, 0);
    f.EndPolyline();
    f.AddVertexB(0, 0, 0, 0);
    // The bulge stands on the last vertex of an open polyline, where no segment follows it. It
    // still decides the kind of the entity and is kept at index 1.
    f.AddVertexB(1, 0, 0, -0.5);
    f.EndPolyline();
    f.EndPolyline(); // nothing open: nothing made
    ASSERT_EQ(ms->Get_Count(), 4);
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelVertexListEntity>(ms->Item(0))->Get_VertexCount(), 2);
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelVertexListEntity>(ms->Item(1))->Get_VertexCount(), 3);
    EXPECT_EQ(ms->Item(2)->Get_EntityType(), cmePolyline);
    EXPECT_EQ(ms->Item(3)->Get_EntityType(), cmePolyarc);
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<ICadModelPolyarcEntity>(ms->Item(3))->GetBulge(1), -0.5);
}

TEST(EntityFactory, WidthsBecomeDxfLineweightCodes)
{
    struct Case { double mm; int code; int nr; };
    // The codes are hundredths of a millimetre limited to the values DXF allows: 0.1 mm is 10, for
    // which the nearest is 9, and 3.0 mm is cut to the largest, 211. The last column is a scale of
    // its own: 0.2 and 0.25 have different codes but share number 2.
    const Case cases[] = {{0.1, 9, 0}, {0.2, 20, 2}, {1.0, 100, 6}, {3.0, 211, 39}, {0.25, 25, 2}};
    auto doc = CmDocument::Create();
    TCadModelEntityFactory f(doc);
    for (const Case &c : cases) {
        f.MMSetLineWeight(c.mm);
        EXPECT_EQ(doc->Get_ActiveLineweight(), c.code) << c.mm;
        EXPECT_EQ(TCadModelEntityFactory::LineWeightNrFromMM(c.mm), c.nr) << c.mm;
    }
}

TEST(EntityFactory, ContinuousLineDefinitionMakesNoLinetypeButRemovesTheDrawing)
{
    auto doc = CmDocument::Create();
    TCadModelEntityFactory f(doc);
    auto ms = doc->Get_ModelSpace();
    const int linetypesBefore = doc->Get_Linetypes()->Get_Count();
    // Lies outside the definitions below. It has to survive both, so their clearing may reach back
    // only to where each one started.
    f.AddPoint(9, 9, 0);
    f.StartLineDef();
    f.AddVertex(0, 0);
    f.AddVertex(1, 0);
    f.EndPolyline();
    f.AddCell(2, 0);
    f.EndLineDef(0, 0, 2.0, QStringLiteral("CONTINUOUS"), QStringLiteral("ciagla"));
    EXPECT_EQ(ms->Get_Count(), 1); // only what was drawn before the definition
    EXPECT_EQ(doc->Get_Linetypes()->Get_Count(), linetypesBefore);

    f.StartLineDef();
    f.AddVertex(0, 0);
    f.AddVertex(1, 0);
    f.EndPolyline();
    f.EndLineDef(0, 0, 2.0, QStringLiteral("KRESKA"), QStringLiteral("kreskowa"));
    EXPECT_EQ(ms->Get_Count(), 1);
    auto lt = std::dynamic_pointer_cast<ICadModelLinetype>(doc->Get_Linetypes()->GetByName(QStringLiteral("KRESKA")));
    ASSERT_TRUE(lt);
    // For a name other than CONTINUOUS the drawn figures also leave the model space, but they live
    // on as the pattern of a new linetype.
    EXPECT_TRUE(lt->GetDefinition());
}

TEST(EntityFactory, BlockDefinitionTakesTheDrawnEntitiesOnce)
{
    auto doc = CmDocument::Create();
    TCadModelEntityFactory f(doc);
    auto ms = doc->Get_ModelSpace();
    f.AddPoint(9, 9, 0);
    f.StartCellDef();
    f.AddPoint(11, 12, 0);
    // The first two arguments are the base point, which is subtracted from what was drawn: (11,
    // 12) less (10, 10) is stored in the block as (1, 2).
    f.EndCellDef(10, 10, QStringLiteral("B"));
    f.StartCellDef();
    f.AddPoint(50, 50, 0);
    f.EndCellDef(0, 0, QStringLiteral("B")); // a second definition is drawn and discarded
    EXPECT_EQ(ms->Get_Count(), 1);
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->GetByName(QStringLiteral("B")));
    ASSERT_TRUE(block);
    // One entity shows that the first definition stands: had the second been merged in or replaced
    // it, the block would hold two points or the one from (50, 50).
    ASSERT_EQ(block->Get_Count(), 1);
    auto p = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(block->Item(0));
    EXPECT_TRUE(p->Get_InsertionPoint().IsEqual(TCadPoint3D{1, 2, 0}));
}

TEST(DxfReader, ReadsHandlesAndOurExtendedData)
{
    const QString xdata = QStringLiteral("KOD=Ł12;OPIS=(A=1;B=2);LINK=3F");
    QStringList codes, values;
    // The groups come from the function that turns such a string into group codes, so the case
    // checks that the reader undoes exactly that form, including nested brackets and a letter
    // outside ASCII.
    XDataToGroupCodes(xdata, codes, values, true, 0, false);
    ASSERT_FALSE(codes.isEmpty());
    // The data of another application comes first. The reader has to pass over it and pick up only
    // the groups under our own name, or "not ours" would end up in the string.
    std::string groups = "0\nLINE\n5\n1A2\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n"
                         "1001\nOTHERAPP\n1000\nnot ours\n1001\nARVEX\n";
    for (int i = 0; i < codes.size(); ++i)
        groups += codes[i].toStdString() + "\n" + values[i].toUtf8().toStdString() + "\n";
    // Each vertex and the SEQEND carry handles of their own. The entity must keep A0 from the
    // POLYLINE record and not take the last one met, A3.
    groups += "0\nPOLYLINE\n5\nA0\n70\n0\n0\nVERTEX\n5\nA1\n10\n0\n20\n0\n0\nVERTEX\n5\nA2\n10\n1\n20\n0\n0\nSEQEND\n5\nA3\n";
    // The version makes the reader decode the values as UTF-8, the form in which the groups above
    // were written; the "Ł" depends on it.
    auto r = ReadData(Entities(groups, "9\n$ACADVER\n1\nAC1032\n"));
    ASSERT_EQ(r->Ms()->Get_Count(), 2);
    EXPECT_EQ(r->Ms()->Item(0)->Get_Handle(), QStringLiteral("1A2"));
    EXPECT_EQ(r->Ms()->Item(0)->Get_XDataString(), xdata);
    EXPECT_EQ(r->Ms()->Item(1)->Get_Handle(), QStringLiteral("A0"));
    // The polyline follows an entity with extended data and has none itself, so this catches
    // values left over from the line.
    EXPECT_TRUE(r->Ms()->Item(1)->Get_XDataString().isEmpty());
}

TEST(DxfReader, ExplodingANonUniformlyScaledReferenceUsesBothScales)
{
    // Block B (base point 5,5) holds a stroke from its origin to (1, 1); the reference at
    // (10, 10) scales it 2 in X and 3 in Y.
    const std::string data =
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n10\n5\n20\n5\n0\nLINE\n10\n5\n20\n5\n11\n6\n21\n6\n0\nENDBLK\n0\nENDSEC\n" +
        Entities("0\nINSERT\n2\nB\n10\n10\n20\n10\n41\n2\n42\n3\n");
    auto r = ReadData(data);
    auto ref = r->First<ICadModelSymbolEntity>(cmeSymbol);
    ASSERT_TRUE(ref);
    auto parts = ref->Explode(false);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->Get_Count(), 1);
    auto stroke = std::dynamic_pointer_cast<ICadModelVertexListEntity>(parts->Item(0));
    ASSERT_TRUE(stroke);
    EXPECT_NEAR(stroke->Get_Vertex(0).X, 10.0, 1e-12);
    EXPECT_NEAR(stroke->Get_Vertex(0).Y, 10.0, 1e-12);
    // The stroke's end (6, 6) less the base (5, 5) is (1, 1). Scaled by 2 and 3 and moved by (10,
    // 10), it lands at (12, 13); one scale used for both axes would give 12, 12 or 13, 13.
    EXPECT_NEAR(stroke->Get_Vertex(1).X, 12.0, 1e-12);
    EXPECT_NEAR(stroke->Get_Vertex(1).Y, 13.0, 1e-12);
}

TEST(DxfReader, LinetypeTableGivesPatternsOnce)
{
    const std::string data =
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n"
        "0\nLTYPE\n2\nKRESKA\n3\nKreska __ . __\n40\n2.5\n49\n1.0\n49\n-0.5\n49\n0.0\n49\n-1.0\n"
        "0\nLTYPE\n2\nContinuous\n3\nSolid line\n40\n0\n"
        "0\nENDTAB\n0\nENDSEC\n" + Entities("0\nPOINT\n10\n1\n20\n1\n");
    // In the pattern a positive group 49 is a dash, a negative one a gap and zero a dot: dash 1.0,
    // gap 0.5, dot, gap 1.0. Together they make the length 2.5 of group 40.
    auto r = ReadData(data);
    auto dash = std::dynamic_pointer_cast<ICadModelLinetype>(r->doc->Get_Linetypes()->GetByName(QStringLiteral("KRESKA")));
    ASSERT_TRUE(dash);
    EXPECT_EQ(dash->Get_Description(), QStringLiteral("Kreska __ . __"));
    ASSERT_TRUE(dash->GetDefinition());
    EXPECT_FALSE(dash->GetDefinition()->ElLLst.empty());
    // "Continuous" is the document's CONTINUOUS: no second linetype, no pattern drawn into it.
    EXPECT_FALSE(r->doc->Get_Linetypes()->GetByName(QStringLiteral("Continuous")));
    EXPECT_FALSE(std::dynamic_pointer_cast<ICadModelLinetype>(
                     r->doc->Get_Linetypes()->GetByName(QStringLiteral("CONTINUOUS")))->GetDefinition());
    // The drawn dashes and dots are gone from the model space.
    EXPECT_EQ(r->Ms()->Get_Count(), 1);
}

TEST(DxfReader, LongTextsFullOfCodesTakeLinearTime)
{
    // Near the line cap: thousands of distinct character codes, and unterminated MTEXT codes.
    std::string codes, mtext;
    // Numbers from 100 to 999 give 900 different codes, and every second one is followed by a %%i
    // that has to be removed. Replacing code by code with a pass over the whole text each time
    // would be slow here.
    for (int i = 0; i < 60000; ++i)
        codes += "%%" + std::to_string(100 + i % 900) + (i % 2 ? "%%i" : "");
    // No \f has its closing semicolon. Searching for it to the end of the text from each of the
    // 300000 codes would take about 90 thousand million steps, so a failed search must not be
    // repeated.
    for (int i = 0; i < 300000; ++i)
        mtext += "\\f";
    QElapsedTimer timer;
    timer.start();
    auto r = ReadData(Entities(Text(codes) + "0\nMTEXT\n10\n0\n20\n0\n1\n" + mtext + "\n"));
    EXPECT_LT(timer.elapsed(), 3000);
    const auto texts = r->OfKind(cmeText);
    ASSERT_EQ(texts.size(), 2u);
    // One character is left for each numbered code and none for the 30000 %%i, so the size shows
    // that nothing was lost or left behind.
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelTextEntity>(texts[0])->Get_TextString().size(), 60000);
}
