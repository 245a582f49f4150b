// The GML reader on small documents written in the tests: attribute strings, the geometry forms,
// the axis order, broken files, and the faults it must not repeat (a skip ended by a nested
// element of the same name, features under featureMembers left out, geometry recognised by the
// prefix "gml", a 240 degree arc turned round, angle units ignored, GML 2 holes dropped, the
// separators of gml:coordinates ignored).
#include "GmlReader.h"

#include "CadModelImpl.h"
#include "GisFormatsTestSupport.h"
#include "StdDialogs.h"
#include "TestSupport.h"
#include "XmlSaxReader.h"

#include "../coords/ManagerTestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

// The tables below give angles in degrees because they are easy to check by eye. The model holds
// radians, so an expected 240 becomes 240 * GmlPi / 180, about 4.18879.
constexpr double GmlPi = std::numbers::pi;

// The conversion gives UTF-8, so attribute values with Polish letters can be compared with plain
// string literals, and a failed comparison prints readable text.
std::string GmlStr(const QString &aText)
{
    return aText.toStdString();
}

QByteArray GmlCollection(const QByteArray &aMembers, const QByteArray &aGmlNs = "http://www.opengis.net/gml/3.2")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gml:FeatureCollection xmlns:gml=\"" +
           aGmlNs +
           "\" xmlns:bt=\"urn:test:bt\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:wfs=\"http://www.opengis.net/wfs/2.0\">\n" +
           aMembers + "\n</gml:FeatureCollection>\n";
}

// The newline at the end puts the next member on a line of its own, so that a line number tells
// neighbouring features apart.
QByteArray GmlMember(const QByteArray &aFeature)
{
    return "<gml:featureMember>" + aFeature + "</gml:featureMember>\n";
}

/// A feature bt:F with the given id and content.
QByteArray GmlFeature(const QByteArray &aId, const QByteArray &aContent)
{
    return GmlMember("<bt:F gml:id=\"" + aId + "\">" + aContent + "</bt:F>");
}

// Read() writes the text to a file, reads it with a new reader into a new document and returns the
// model space. Reader and document stay in the fixture, because many tests look at the reader's
// counters, error text and axis-order flags after the read. A second Read() in the same test
// replaces both, so results of the first reader must be checked before it.
class GmlReaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without a usable directory each later read would fail for a reason that has nothing to
        // do with the reader, so the test stops here.
        ASSERT_TRUE(FDir.isValid());
        FDocument = CmDocument::Create();
    }

    /// Reads aText with a fresh reader (configured by aSetUp) into a fresh document.
    std::shared_ptr<ICadModelEntities> Read(const QByteArray &aText,
                                            const std::function<void(TCadModelGmlReader &)> &aSetUp = {})
    {
        // The document has to be replaced before the reader is built, since the reader is given
        // the document it fills in its constructor.
        FDocument = CmDocument::Create();
        FReader = std::make_unique<TCadModelGmlReader>(FDocument);
        // An undecided axis order must not open a question during a test run. The switch is
        // cleared before aSetUp runs, so that the test of the question can turn it on again.
        FReader->AllowAskForAxisOrder = false;
        if (aSetUp)
            aSetUp(*FReader);
        // The counter gives each read of a test its own file: plik1.gml, plik2.gml and so on. The
        // broken-file test looks for "plik" in the error text, so the name cannot be changed here
        // alone.
        const QString path = FDir.filePath(QStringLiteral("plik%1.gml").arg(++FCount));
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one. The same holds in Only().
        EXPECT_TRUE(gisformatstest::WriteFile(path, aText));
        FReader->ReadFile(path);
        return FDocument->Get_ModelSpace();
    }

    // A wrong count marks the test as failed but does not stop it: with several entities the first
    // is returned, with none a null pointer. Callers therefore need an ASSERT_TRUE on the result,
    // or on its cast, before they use it.
    std::shared_ptr<ICadModelEntity> Only(const std::shared_ptr<ICadModelEntities> &aEntities)
    {
        EXPECT_EQ(aEntities->Get_Count(), 1);
        return aEntities->Get_Count() > 0 ? aEntities->Item(0) : nullptr;
    }

    QTemporaryDir FDir;
    int FCount = 0;
    std::shared_ptr<ICadModelDocument> FDocument;
    // Declared after FDocument, so the fixture destroys the reader before it gives up its own hold
    // on the document.
    std::unique_ptr<TCadModelGmlReader> FReader;
};

// One feature followed from file to entity: the element's local name becomes the layer, its gml:id
// the handle, the geometry the entity's shape, and the remaining properties the attribute string.
TEST_F(GmlReaderTest, FeatureBecomesOneEntityWithItsAttributeString)
{
    const auto entities = Read(GmlCollection(GmlMember(
        "<bt:Budynek gml:id=\"B1\"><bt:numer>5</bt:numer><bt:adres><bt:Adres><bt:ulica>Polna</bt:ulica></bt:Adres>"
        "</bt:adres><bt:geometria><gml:Polygon gml:id=\"P1\"><gml:exterior><gml:LinearRing><gml:posList>"
        "0 0 10 0 10 10 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></bt:geometria>"
        "</bt:Budynek>")));
    const auto e = Only(entities);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Get_EntityType(), cmePolyline);
    EXPECT_EQ(GmlStr(e->Get_LayerName()), "Budynek");
    EXPECT_EQ(GmlStr(e->Get_Handle()), "B1");
    EXPECT_EQ(e->Get_Color(), 7);
    // A property with plain text is written as name=value, and one that holds elements gets its
    // content in parentheses, level by level, as adres does. The geometry's coordinates are not
    // repeated in the string: the property keeps a $geom entry with the id and the class of the
    // geometry element.
    EXPECT_EQ(GmlStr(e->Get_XDataString()),
              "GNt=bt;GOn=Budynek;numer=5;adres=(Adres=(ulica=Polna));geometria=($geom=(id=P1;class=gml:Polygon))");
    auto line = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e);
    EXPECT_TRUE(line->Get_Closed());
    EXPECT_EQ(line->Get_VertexCount(), 3) << "the repeated first vertex is dropped";
}

// Each case is a piece of feature content and the part of the attribute string it must give. The
// parts before and after it are the same for all cases.
TEST_F(GmlReaderTest, PropertyValuesRepetitionsAttributesAndEscapes)
{
    // Put after each case's content, because a feature without geometry makes no entity under the
    // default options and there would be no string to compare.
    const QByteArray point = "<bt:g><gml:Point gml:id=\"p\"><gml:pos>1 2</gml:pos></gml:Point></bt:g>";
    // Repeated properties join with "|" under the attributes of the first, so x=1 followed by a
    // plain a gives a(x=1)=1|2, while an attribute on the later one starts an entry of its own.
    // Characters with a meaning in the string are written as #$ and their hexadecimal code: ";" is
    // 3B, "(" is 28, ")" is 29 and "|" is 7C. A line break inside a value disappears. adresDzialki
    // is a special case: its href becomes the value, without the "#", and its other attribute is
    // left out.
    struct Case {
        QByteArray Content;
        std::string Expected;
    } cases[] = {
        {"<bt:a>1</bt:a><bt:a>2</bt:a>", "a=1|2"},
        {"<bt:a x=\"1\">1</bt:a><bt:a>2</bt:a>", "a(x=1)=1|2"},
        {"<bt:a>1</bt:a><bt:a x=\"2\">2</bt:a>", "a=1;a(x=2)=2"},
        {"<bt:a>x;y(z)|w</bt:a>", "a=x#$3By#$28z#$29#$7Cw"},
        {"<bt:a>wiersz\r\ndrugi</bt:a>", "a=wierszdrugi"},
        {"<bt:a xlink:href=\"#ADR.1\"/>", "a(href=#ADR.1)="},
        {"<bt:adresDzialki xlink:href=\"#ADR.1\" x=\"2\"/>", "adresDzialki=ADR.1"},
        {"<bt:nazwa>Żółć gęślą jaźń</bt:nazwa>", "nazwa=Żółć gęślą jaźń"},
        // A point without gml:id is no geometry: its position stays a text.
        {"<bt:h><gml:Point><gml:pos>1 2</gml:pos></gml:Point></bt:h>", "h=(Point=(pos=1 2))"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Content.toStdString());
        const auto e = Only(Read(GmlCollection(GmlFeature("F1", c.Content + point))));
        ASSERT_TRUE(e);
        EXPECT_EQ(GmlStr(e->Get_XDataString()), "GNt=bt;GOn=F;" + c.Expected + ";g=($geom=(id=p;class=gml:Point))");
    }
}

// The same attribute string under the three options that differ from the defaults used by the
// other tests.
TEST_F(GmlReaderTest, BaseMapFormKeepsPrefixesAndQuotesAttributes)
{
    // As the base-map import sets the reader up: qualified names, XML attributes as name="value".
    const auto e = Only(Read(
        GmlCollection(GmlFeature("F1", "<bt:a x=\"1\" y=\"2\">v</bt:a><bt:t><gml:TimeInstant gml:id=\"t1\">"
                                       "<gml:timePosition>2020</gml:timePosition></gml:TimeInstant></bt:t><bt:g>"
                                       "<gml:Point gml:id=\"p\"><gml:pos>1 2</gml:pos></gml:Point></bt:g>")),
        [](TCadModelGmlReader &r) {
            r.RemovePrefixFromElementName = false;
            r.RemovePrefixFromAttributeName = false;
            // This is what puts the attribute values in quotes with a space between them. The next
            // test leaves it at its default and gets zz:x=1 without quotes. The $geom entry
            // follows none of the three options: it stays id=p, without quotes or prefix.
            r.XDataFormatVersion = 1;
        }));
    ASSERT_TRUE(e);
    EXPECT_EQ(GmlStr(e->Get_XDataString()),
              "GNt=bt;GOn=F;bt:a(x=\"1\" y=\"2\")=v;"
              "bt:t=(gml:TimeInstant(gml:id=\"t1\" gml:id=\"t1\")=(gml:timePosition=2020));"
              "bt:g=($geom=(id=p;class=gml:Point))");
}

TEST_F(GmlReaderTest, BaseMapFormKeepsAnUndeclaredPrefixInTheName)
{
    // A prefix nobody declared is part of the name: it is written once, never as a prefix of its
    // own before the name again. The geometry's class keeps its declared prefix.
    const auto e = Only(Read(GmlCollection(GmlFeature("F1", "<zz:a zz:x=\"1\">v</zz:a><bt:b>w</bt:b><bt:g>"
                                                           "<gml:Point gml:id=\"p\"><gml:pos>1 2</gml:pos>"
                                                           "</gml:Point></bt:g>")),
                             [](TCadModelGmlReader &r) {
                                 r.RemovePrefixFromElementName = false;
                                 r.RemovePrefixFromAttributeName = false;
                             }));
    ASSERT_TRUE(e);
    EXPECT_EQ(GmlStr(e->Get_XDataString()),
              "GNt=bt;GOn=F;zz:a(zz:x=1)=v;bt:b=w;bt:g=($geom=(id=p;class=gml:Point))");
}

// A lone point has no outline, so it becomes a symbol. With no srsName and small numbers the
// position is taken in the order written, and its third number becomes Z without any srsDimension.
TEST_F(GmlReaderTest, PointFeatureIsABlockReferenceOnTheFeatureLayer)
{
    const auto e = Only(Read(
        GmlCollection(GmlFeature("F1", "<bt:g><gml:Point gml:id=\"p\"><gml:pos>10.5 20.25 3</gml:pos></gml:Point></bt:g>")),
        [](TCadModelGmlReader &r) {
            // Scale and layer prefix get values that differ from what the reader would use by
            // itself, so the checks below fail if either option is not passed on. With the prefix,
            // layer F becomes Geoportal_F.
            r.DefaultSymbolScale = 2.5;
            r.LayerPrefix = QStringLiteral("Geoportal_");
        }));
    ASSERT_TRUE(e);
    auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(GmlStr(symbol->Get_Name()), "DOT");
    EXPECT_EQ(GmlStr(e->Get_LayerName()), "Geoportal_F");
    EXPECT_DOUBLE_EQ(symbol->Get_XScale(), 2.5);
    const TCadPoint3D p = symbol->Get_InsertionPoint();
    EXPECT_DOUBLE_EQ(p.X, 10.5);
    EXPECT_DOUBLE_EQ(p.Y, 20.25);
    EXPECT_DOUBLE_EQ(p.Z, 3);
}

// Guards the depth counting in nested elements. A reader that took the first closing bt:a for the
// end of the outer one would lose its place, and b, the geometry or F2 would suffer for it.
TEST_F(GmlReaderTest, NestedElementOfTheSameNameDoesNotEndTheElement)
{
    // A property a holding an a: the feature's later properties and the next feature are read.
    const auto entities = Read(GmlCollection(
        GmlFeature("F1", "<bt:a><bt:a>1</bt:a></bt:a><bt:b>2</bt:b>"
                      "<bt:g><gml:Point gml:id=\"p1\"><gml:pos>1 2</gml:pos></gml:Point></bt:g>") +
        GmlFeature("F2", "<bt:g><gml:Point gml:id=\"p2\"><gml:pos>3 4</gml:pos></gml:Point></bt:g>")));
    ASSERT_EQ(entities->Get_Count(), 2);
    EXPECT_EQ(GmlStr(entities->Item(0)->Get_XDataString()),
              "GNt=bt;GOn=F;a=(a=1);b=2;g=($geom=(id=p1;class=gml:Point))");
    // The second feature's handle shows that the reader was back at the level of the members when
    // F1 ended.
    EXPECT_EQ(GmlStr(entities->Item(1)->Get_Handle()), "F2");
}

// Five features under four arrangements of member elements, with one member between them that
// holds nothing but a reference.
TEST_F(GmlReaderTest, FeaturesUnderEveryKindOfMemberElement)
{
    // The "%" stands for the feature's id, so that feature A holds geometry gA and so on.
    const QByteArray geometry = "<bt:g><gml:Point gml:id=\"g%\"><gml:pos>1 2</gml:pos></gml:Point></bt:g>";
    auto feature = [&](const char *aId) {
        // QByteArray::replace changes the array it is called on, so it works on a copy. Otherwise
        // the first call would use up the "%" and the later features would all carry gA.
        QByteArray g = geometry;
        return "<bt:F gml:id=\"" + QByteArray(aId) + "\">" + g.replace('%', aId) + "</bt:F>";
    };
    const auto entities = Read(GmlCollection(
        "<gml:featureMembers>" + feature("A") + feature("B") + "</gml:featureMembers>" +
        "<wfs:member>" + feature("C") + "</wfs:member>" +
        // A member that only refers to a feature holds none: the next member is not taken for it.
        "<gml:featureMember xlink:href=\"#A\"/>" + "<gml:featureMember>" + feature("D") + "</gml:featureMember>" +
        // A WFS answer of several types: a collection per type inside a member.
        "<wfs:member><wfs:FeatureCollection><wfs:member>" + feature("E") +
        "</wfs:member></wfs:FeatureCollection></wfs:member>"));
    QStringList handles;
    for (int i = 0; i < entities->Get_Count(); ++i)
        handles << entities->Item(i)->Get_Handle();
    // Comparing the joined list checks three things at once: no feature is lost, none is read
    // twice, and they come in the order of the file. The reference to #A adds no second A and does
    // not swallow D.
    EXPECT_EQ(GmlStr(handles.join(u',')), "A,B,C,D,E");
}

// The prefixes are deliberately crossed: g is bound to the GML namespace and gml to an unrelated
// one.
TEST_F(GmlReaderTest, GeometryIsKnownByTheGmlNamespaceNotByThePrefix)
{
    const QByteArray other =
        "<?xml version=\"1.0\"?><g:FeatureCollection xmlns:g=\"http://www.opengis.net/gml\" "
        "xmlns:gml=\"urn:not:gml\" xmlns:bt=\"urn:test:bt\"><g:featureMember><bt:F g:id=\"F1\">"
        "<bt:g><g:LineString g:id=\"L1\"><g:coordinates>0,0 5,5</g:coordinates></g:LineString></bt:g>"
        "<bt:h><gml:LineString gml:id=\"L2\"><gml:coordinates>0,0 1,1</gml:coordinates></gml:LineString></bt:h>"
        "</bt:F></g:featureMember></g:FeatureCollection>";
    const auto e = Only(Read(other));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Get_EntityType(), cmePolyline) << "only the GML line is a geometry";
    // L2 is treated as ordinary content, so its id and coordinates appear as text under h. The
    // class of the real geometry keeps the prefix the document uses, g:LineString.
    EXPECT_EQ(GmlStr(e->Get_XDataString()),
              "GNt=bt;GOn=F;g=($geom=(id=L1;class=g:LineString));h=(LineString(id=L2)=(coordinates=0,0 1,1))");
    // The second vertex has X = 5 in L1 and X = 1 in L2, so this tells which of the two lines was
    // drawn.
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<ICadModelVertexListEntity>(e)->Get_Vertex(1).X, 5);
}

// The middle point decides the direction of an arc. Its two ends alone fit two arcs of the same
// circle, one each way round.
TEST_F(GmlReaderTest, ArcThroughThreePointsIsReadAsWritten)
{
    // Start, a point on the arc, end: the arc of 240 degrees, and a quarter arc.
    struct Case {
        QByteArray PosList;
        // The sweep is signed, positive counter-clockwise. In the first case the points lie at 0,
        // 120 and 240 degrees, so the arc runs through 240; the short way of -120 would miss the
        // middle point. In the last they lie at 90, 45 and 0, which gives a start of 90 and a
        // sweep of -90.
        double Xc, Yc, Radius, StartDeg, SweepDeg;
    } cases[] = {
        {"10 0 -5 8.660254037844386 -5 -8.660254037844386", 0, 0, 10, 0, 240},
        {"10 0 0 10 -10 0", 0, 0, 10, 0, 180},
        {"0 10 7.0710678118654755 7.0710678118654755 10 0", 0, 0, 10, 90, -90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.PosList.toStdString());
        const auto e = Only(Read(GmlCollection(GmlFeature(
            "F1", "<bt:g><gml:Curve gml:id=\"c\"><gml:segments><gml:Arc><gml:posList>" + c.PosList +
                      "</gml:posList></gml:Arc></gml:segments></gml:Curve></bt:g>"))));
        auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(e);
        ASSERT_TRUE(arc);
        // Centre, radius and angles are calculated from rounded decimals, hence a tolerance in
        // place of exact equality.
        EXPECT_NEAR(arc->Get_InsertionPoint().X, c.Xc, 1e-9);
        EXPECT_NEAR(arc->Get_InsertionPoint().Y, c.Yc, 1e-9);
        EXPECT_NEAR(arc->Get_Radius(), c.Radius, 1e-9);
        EXPECT_NEAR(arc->Get_StartAngle(), c.StartDeg * GmlPi / 180, 1e-9);
        EXPECT_NEAR(arc->Get_SweepAngle(), c.SweepDeg * GmlPi / 180, 1e-9);
    }
    // Collinear points and an interpolation that is not circular make no arc.
    for (const QByteArray &arc : {QByteArray("<gml:Arc><gml:posList>0 0 1 1 2 2</gml:posList></gml:Arc>"),
                                  QByteArray("<gml:Arc interpolation=\"linear\"><gml:posList>10 0 0 10 -10 0"
                                             "</gml:posList></gml:Arc>")}) {
        // The curve is the feature's sole geometry and AllowUnknownEntities is off, so an arc that
        // cannot be built leaves the model space empty. No straight line is drawn in its place.
        EXPECT_EQ(Read(GmlCollection(GmlFeature("F1", "<bt:g><gml:Curve gml:id=\"c\"><gml:segments>" + arc +
                                                    "</gml:segments></gml:Curve></bt:g>")))
                      ->Get_Count(),
                  0);
    }
}

// Covers joining: arcs that share their end points, and a ring put together from separate curves.
TEST_F(GmlReaderTest, ArcStringAndRingsOfCurvesBecomePolylines)
{
    // Two half circles: vertices at the ends of the arcs, each with the bulge of its arc.
    auto polyarc = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(Only(Read(GmlCollection(GmlFeature(
        "F1", "<bt:g><gml:Curve gml:id=\"c\"><gml:segments><gml:ArcString><gml:posList>10 0 0 10 -10 0 0 -10 10 0"
              "</gml:posList></gml:ArcString></gml:segments></gml:Curve></bt:g>")))));
    ASSERT_TRUE(polyarc);
    // Five points make two arcs, because the end of the first, (-10, 0), is the start of the
    // second. The points in the middle of the arcs are not vertices, which leaves (10, 0), (-10,
    // 0) and (10, 0).
    ASSERT_EQ(polyarc->Get_VertexCount(), 3);
    EXPECT_DOUBLE_EQ(polyarc->Get_Vertex(1).X, -10);
    // A bulge is the tangent of a quarter of the sweep: for a half circle tan(180 / 4) = tan(45) =
    // 1, positive because the arc runs counter-clockwise.
    EXPECT_NEAR(polyarc->GetBulge(0), 1, 1e-12);
    EXPECT_NEAR(polyarc->GetBulge(1), 1, 1e-12);
    // A bulge belongs to the segment that starts at its vertex, and none starts at the last one.
    EXPECT_EQ(polyarc->GetBulge(2), 0);

    // A polygon whose exterior is a ring of two lines joined at their ends.
    auto polygon = std::dynamic_pointer_cast<ICadModelPolylineEntity>(Only(Read(GmlCollection(GmlFeature(
        "F1", "<bt:g><gml:Polygon gml:id=\"p\"><gml:exterior><gml:Ring><gml:curveMember><gml:LineString>"
              "<gml:posList>0 0 10 0 10 10</gml:posList></gml:LineString></gml:curveMember><gml:curveMember>"
              "<gml:LineString><gml:posList>10 10 0 10 0 0</gml:posList></gml:LineString></gml:curveMember>"
              "</gml:Ring></gml:exterior></gml:Polygon></bt:g>")),
        [](TCadModelGmlReader &r) { r.AllowGmlGeometriesWithEmptyGmlID = true; })));
    ASSERT_TRUE(polygon);
    EXPECT_TRUE(polygon->Get_Closed());
    // The two lines have six points. The joint (10, 10) counts once and the closing (0, 0) is
    // dropped, so four remain.
    EXPECT_EQ(polygon->Get_VertexCount(), 4);
}

// The arc is given by a centre, a radius and two bearings. The five cases describe the same
// quarter circle and differ in how the unit of the angles is written.
TEST_F(GmlReaderTest, ArcByCenterPointHonoursTheAngleUnit)
{
    // Bearings clockwise from north: from 0 to a quarter turn is the arc from north to east, in
    // the model from 0 counter-clockwise by a quarter turn.
    struct Case {
        // Without uom the value is taken as radians, so 1.5707963267948966 is a quarter turn. The
        // same turn is 90 in degrees, whether named "deg" or by the EPSG URN, and 100 in grads. A
        // unit that was ignored would read the 90 as radians.
        QByteArray Start, End;
    } cases[] = {
        {"<gml:startAngle>0</gml:startAngle>", "<gml:endAngle>1.5707963267948966</gml:endAngle>"},
        {"<gml:startAngle uom=\"rad\">0</gml:startAngle>", "<gml:endAngle uom=\"rad\">1.5707963267948966</gml:endAngle>"},
        {"<gml:startAngle uom=\"deg\">0</gml:startAngle>", "<gml:endAngle uom=\"deg\">90</gml:endAngle>"},
        {"<gml:startAngle uom=\"urn:ogc:def:uom:EPSG::9102\">0</gml:startAngle>",
         "<gml:endAngle uom=\"urn:ogc:def:uom:EPSG::9102\">90</gml:endAngle>"},
        {"<gml:startAngle uom=\"grad\">0</gml:startAngle>", "<gml:endAngle uom=\"grad\">100</gml:endAngle>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.End.toStdString());
        const auto e = Only(Read(GmlCollection(GmlFeature(
            "F1", "<bt:g><gml:Curve gml:id=\"c\"><gml:segments><gml:ArcByCenterPoint numArc=\"1\"><gml:pos>100 200"
                  "</gml:pos><gml:radius uom=\"m\">5</gml:radius>" +
                      c.Start + c.End + "</gml:ArcByCenterPoint></gml:segments></gml:Curve></bt:g>"))));
        auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(e);
        ASSERT_TRUE(arc);
        EXPECT_DOUBLE_EQ(arc->Get_InsertionPoint().X, 100);
        EXPECT_DOUBLE_EQ(arc->Get_Radius(), 5);
        // A bearing b is the model angle 90 - b, so bearings 0 to 90 become angles 90 down to 0.
        // The arc is stored counter-clockwise from its other end, with a start of 0 and a sweep of
        // +90 degrees.
        EXPECT_NEAR(arc->Get_StartAngle(), 0, 1e-12);
        EXPECT_NEAR(arc->Get_SweepAngle(), GmlPi / 2, 1e-12);
    }
    // An angle in a unit that is no angle makes no arc.
    EXPECT_EQ(Read(GmlCollection(GmlFeature("F1", "<bt:g><gml:ArcByCenterPoint gml:id=\"c\"><gml:pos>1 2</gml:pos>"
                                            "<gml:radius>5</gml:radius><gml:startAngle uom=\"m\">0</gml:startAngle>"
                                            "<gml:endAngle uom=\"m\">9</gml:endAngle></gml:ArcByCenterPoint></bt:g>")))
                  ->Get_Count(),
              0);
}

// GML 2 writes each hole in an innerBoundaryIs of its own, so the rings have to be added to one
// another and not to replace one another.
TEST_F(GmlReaderTest, Gml2PolygonKeepsItsInnerBoundariesAsHoles)
{
    const auto e = Only(Read(GmlCollection(
        GmlFeature("F1", "<bt:g><gml:Polygon gml:id=\"p\"><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>"
                      "0,0 100,0 100,100 0,100 0,0</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs>"
                      "<gml:innerBoundaryIs><gml:LinearRing><gml:coordinates>10,10 20,10 20,20 10,10"
                      "</gml:coordinates></gml:LinearRing></gml:innerBoundaryIs><gml:innerBoundaryIs><gml:LinearRing>"
                      "<gml:coordinates>50,50 60,50 60,60 50,50</gml:coordinates></gml:LinearRing>"
                      "</gml:innerBoundaryIs></gml:Polygon></bt:g>"),
        "http://www.opengis.net/gml")));
    auto polygon = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e);
    ASSERT_TRUE(polygon);
    // The outer ring has five points. The last repeats the first and is dropped, as in the holes,
    // where four points leave three vertices.
    EXPECT_EQ(polygon->Get_VertexCount(), 4);
    ASSERT_EQ(polygon->Interiors()->Get_Count(), 2);
    // The second hole is the one examined: its first X of 50, against 10 in the first hole, shows
    // that both were kept and in the order of the file.
    auto hole = std::dynamic_pointer_cast<ICadModelPolylineEntity>(polygon->Interiors()->Item(1));
    EXPECT_TRUE(hole->Get_Closed());
    EXPECT_EQ(hole->Get_VertexCount(), 3);
    EXPECT_DOUBLE_EQ(hole->Get_Vertex(0).X, 50);
}

// Lists of positions in both notations, with the vertices they must give. A list with one bad
// number is refused whole, since leaving the number out would shift the meaning of those after it.
TEST_F(GmlReaderTest, CoordinatesHonourTheirSeparators)
{
    struct Case {
        // By default coordinates uses "." for decimals, "," inside a position and white space
        // between positions. With decimal="," cs=";" ts=" " the text 1,5;2,5 3;4 splits at the
        // space, then at ";", and gives (1.5, 2.5) and (3, 4). A position of a single number is
        // refused. A posList has no such attributes, so 3,5 is not a number there, and nan, inf
        // and the overflowing 1e999 are refused as well.
        QByteArray Element;
        std::vector<TCadPoint3D> Expected; // empty: refused
    } cases[] = {
        {"<gml:coordinates>1.5,2.5 3,4</gml:coordinates>", {{1.5, 2.5, 0}, {3, 4, 0}}},
        {"<gml:coordinates>\n  1,2,3\n  4,5,6\n</gml:coordinates>", {{1, 2, 3}, {4, 5, 6}}},
        {"<gml:coordinates decimal=\",\" cs=\";\" ts=\" \">1,5;2,5 3;4</gml:coordinates>", {{1.5, 2.5, 0}, {3, 4, 0}}},
        {"<gml:coordinates cs=\" \" ts=\";\">1 2;3 4</gml:coordinates>", {{1, 2, 0}, {3, 4, 0}}},
        {"<gml:coordinates>1,2 3</gml:coordinates>", {}},
        {"<gml:coordinates>1,2 3,x</gml:coordinates>", {}},
        {"<gml:posList>1 2 3 4</gml:posList>", {{1, 2, 0}, {3, 4, 0}}},
        {"<gml:posList srsDimension=\"3\">1 2 3 4 5 6</gml:posList>", {{1, 2, 3}, {4, 5, 6}}},
        {"<gml:posList>+1 -2 .5 1e2</gml:posList>", {{1, -2, 0}, {0.5, 100, 0}}},
        {"<gml:posList>1 2 nan 4</gml:posList>", {}},
        {"<gml:posList>1 2 inf 4</gml:posList>", {}},
        {"<gml:posList>1 2 1e999 4</gml:posList>", {}},
        {"<gml:posList>1 2 3,5 4</gml:posList>", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Element.toStdString());
        const auto entities = Read(GmlCollection(
            GmlFeature("F1", "<bt:g><gml:LineString gml:id=\"l\">" + c.Element + "</gml:LineString></bt:g>")));
        if (c.Expected.empty()) {
            EXPECT_EQ(entities->Get_Count(), 0) << "no coordinate is invented";
            continue;
        }
        auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Only(entities));
        ASSERT_TRUE(line);
        // The count is asserted first because the loop below asks the line for a vertex at each
        // expected index.
        ASSERT_EQ(line->Get_VertexCount(), int(c.Expected.size()));
        for (size_t i = 0; i < c.Expected.size(); ++i) {
            EXPECT_DOUBLE_EQ(line->Get_Vertex(int(i)).X, c.Expected[i].X);
            EXPECT_DOUBLE_EQ(line->Get_Vertex(int(i)).Y, c.Expected[i].Y);
            EXPECT_DOUBLE_EQ(line->Get_Vertex(int(i)).Z, c.Expected[i].Z);
        }
    }
    // The dimension of the geometry holds for its lists.
    auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Only(Read(GmlCollection(
        GmlFeature("F1", "<bt:g><gml:LineString gml:id=\"l\" srsDimension=\"3\"><gml:posList>1 2 3 4 5 6</gml:posList>"
                      "</gml:LineString></bt:g>")))));
    ASSERT_TRUE(line);
    // Six numbers are two vertices in three dimensions. Were the srsDimension on the LineString
    // ignored by its posList, they would be read as three vertices in two.
    EXPECT_EQ(line->Get_VertexCount(), 2);
}

// Two questions on one document: whether a multi-geometry keeps its members, and what happens to
// F2, which has no geometry.
TEST_F(GmlReaderTest, MultiPolygonKeepsEveryPolygonAndUnknownFeaturesFollowTheOption)
{
    // The member polygons carry no gml:id. The MultiPolygon's own id is enough for the whole
    // geometry to be accepted under the default options.
    const QByteArray polygon = "<gml:polygonMember><gml:Polygon><gml:outerBoundaryIs><gml:LinearRing>"
                               "<gml:coordinates>%</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs>"
                               "</gml:Polygon></gml:polygonMember>";
    QByteArray p1 = polygon, p2 = polygon;
    p1.replace('%', "0,0 1,0 1,1 0,0");
    p2.replace('%', "5,5 6,5 6,6 5,5");
    const QByteArray text = GmlCollection(GmlFeature("F1", "<bt:g><gml:MultiPolygon gml:id=\"m\">" + p1 + p2 +
                                                         "</gml:MultiPolygon></bt:g>") +
                                       GmlFeature("F2", "<bt:a>bez geometrii</bt:a>"),
                                       "http://www.opengis.net/gml");
    const auto entities = Read(text);
    ASSERT_EQ(entities->Get_Count(), 1);
    auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(entities->Item(0));
    ASSERT_TRUE(complex);
    EXPECT_EQ(complex->Get_Members()->Get_Count(), 2);
    // The feature that was left out is still counted, so a caller can tell that the file held more
    // than was drawn.
    EXPECT_EQ(FReader->FeaturesWithoutGeometry, 1);

    // With the option on, the same text also gives F2, in its place after F1, as an entity of type
    // cmeNone that carries nothing but its attributes.
    const auto all = Read(text, [](TCadModelGmlReader &r) { r.AllowUnknownEntities = true; });
    ASSERT_EQ(all->Get_Count(), 2);
    EXPECT_EQ(all->Item(1)->Get_EntityType(), cmeNone);
    EXPECT_EQ(GmlStr(all->Item(1)->Get_XDataString()), "GNt=bt;GOn=F;a=bez geometrii");
}

TEST_F(GmlReaderTest, GeometryThatYieldsNothingIsPassedOverWhole)
{
    // A point in the GML 2 coord form without its Y: its content does not leak into the
    // feature's properties, and the property after it is read.
    const auto e = Only(Read(GmlCollection(GmlFeature("F1", "<bt:g><gml:Point gml:id=\"p\"><gml:coord><gml:X>1</gml:X>"
                                                            "</gml:coord></gml:Point></bt:g>"
                                                            "<bt:b>2</bt:b>")),
                             [](TCadModelGmlReader &r) { r.AllowUnknownEntities = true; }));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Get_EntityType(), cmeNone);
    // The property g stays in the string with an empty value. It has no $geom entry, as there is
    // no geometry, and no trace of the X that was read before the point was given up.
    // AllowUnknownEntities is on so that there is an entity to look at.
    EXPECT_EQ(GmlStr(e->Get_XDataString()), "GNt=bt;GOn=F;g=;b=2");
    EXPECT_EQ(FReader->InvalidGeometries, 1);
}

namespace {

/// Holes of an entity: its own, or those of every member of a complex.
int GmlHoleCount(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    // Complexes are followed first and by recursion, so holes are found in a complex inside a
    // complex as well. An entity that is neither a complex nor a polyline counts as zero.
    if (const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(aEntity)) {
        int holes = 0;
        for (int i = 0; i < complex->Get_Members()->Get_Count(); ++i)
            holes += GmlHoleCount(complex->Get_Members()->Item(i));
        return holes;
    }
    const auto polygon = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aEntity);
    return polygon ? polygon->Interiors()->Get_Count() : 0;
}

// Five positions of two numbers with the first repeated at the end, so the ring has four vertices.
// GmlHole lies inside it and has three.
const QByteArray GmlSquare = "0 0 100 0 100 100 0 100 0 0";
const QByteArray GmlHole = "10 10 20 10 20 20 10 10";

// A polygon with one hole, in GML 3 form. The element name is a parameter because a PolygonPatch
// of a surface has the same content as a Polygon. It has no gml:id, so when used as a feature's
// own geometry it needs AllowGmlGeometriesWithEmptyGmlID.
QByteArray GmlPolygon3(const QByteArray &aElement = "gml:Polygon")
{
    return "<" + aElement + "><gml:exterior><gml:LinearRing><gml:posList>" + GmlSquare +
           "</gml:posList></gml:LinearRing></gml:exterior><gml:interior><gml:LinearRing><gml:posList>" + GmlHole +
           "</gml:posList></gml:LinearRing></gml:interior></" + aElement + ">";
}

} // namespace

// The different ways of writing the same few shapes must lead to the same model: the tables count
// what arrives, and the checks after the loop look at values the counts cannot show.
TEST_F(GmlReaderTest, EveryGeometryFormKeepsItsRingsAndVertices)
{
    const QByteArray gml2Polygon =
        "<gml:Polygon><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>0,0 100,0 100,100 0,100 0,0"
        "</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs><gml:innerBoundaryIs><gml:LinearRing>"
        "<gml:coordinates>10,10 20,10 20,20 10,10</gml:coordinates></gml:LinearRing></gml:innerBoundaryIs>"
        "</gml:Polygon>";
    // Four coord elements, the last equal to the first, for a ring of three vertices.
    const QByteArray coordRing =
        "<gml:LinearRing><gml:coord><gml:X>0</gml:X><gml:Y>0</gml:Y></gml:coord><gml:coord><gml:X>5</gml:X>"
        "<gml:Y>0</gml:Y></gml:coord><gml:coord><gml:X>5</gml:X><gml:Y>5</gml:Y></gml:coord><gml:coord>"
        "<gml:X>0</gml:X><gml:Y>0</gml:Y></gml:coord></gml:LinearRing>";
    struct Case {
        const char *Name;
        QByteArray Geometry;
        // A surface of a single patch is a plain polyline and not a complex of one member; from
        // two patches on it is a complex. Vertices are compared where the entity has a vertex
        // list, and members where it is a complex, so the zeros in the other rows are
        // placeholders.
        int Kind;
        int Vertices; // of the entity, or of the first member of a complex
        int Members;  // of a complex
        int Holes;    // of the entity and its members
    } cases[] = {
        {"GML 3 polygon", GmlPolygon3(), cmePolyline, 4, 0, 1},
        {"GML 2 polygon", gml2Polygon, cmePolyline, 4, 0, 1},
        {"surface of one patch",
         "<gml:Surface><gml:patches>" + GmlPolygon3("gml:PolygonPatch") + "</gml:patches></gml:Surface>", cmePolyline,
         4, 0, 1},
        {"surface of two patches",
         "<gml:Surface><gml:patches>" + GmlPolygon3("gml:PolygonPatch") + GmlPolygon3("gml:PolygonPatch") +
             "</gml:patches></gml:Surface>",
         cmeComplex, 4, 2, 2},
        {"multi-surface",
         "<gml:MultiSurface><gml:surfaceMember>" + GmlPolygon3() + "</gml:surfaceMember><gml:surfaceMember>" +
             GmlPolygon3() + "</gml:surfaceMember></gml:MultiSurface>",
         cmeComplex, 4, 2, 2},
        {"multi-surface of surfaces",
         "<gml:MultiSurface><gml:surfaceMember><gml:Surface><gml:patches>" + GmlPolygon3("gml:PolygonPatch") +
             "</gml:patches></gml:Surface></gml:surfaceMember><gml:surfaceMember>" + GmlPolygon3() +
             "</gml:surfaceMember></gml:MultiSurface>",
         cmeComplex, 4, 2, 2},
        {"composite surface",
         "<gml:CompositeSurface><gml:surfaceMember>" + GmlPolygon3() + "</gml:surfaceMember><gml:surfaceMember>" +
             GmlPolygon3() + "</gml:surfaceMember></gml:CompositeSurface>",
         cmeComplex, 4, 2, 2},
        {"GML 2 multi-polygon",
         "<gml:MultiPolygon><gml:polygonMember>" + gml2Polygon + "</gml:polygonMember><gml:polygonMember>" +
             gml2Polygon + "</gml:polygonMember></gml:MultiPolygon>",
         cmeComplex, 4, 2, 2},
        {"GML 2 polygon of coord rings",
         "<gml:Polygon><gml:outerBoundaryIs>" + coordRing + "</gml:outerBoundaryIs></gml:Polygon>", cmePolyline, 3, 0,
         0},
        {"GML 2 line of coords",
         "<gml:LineString><gml:coord><gml:X>1</gml:X><gml:Y>2</gml:Y></gml:coord><gml:coord><gml:X>3</gml:X>"
         "<gml:Y>4</gml:Y><gml:Z>5</gml:Z></gml:coord></gml:LineString>",
         cmePolyline, 2, 0, 0},
        {"GML 2 point of a coord", "<gml:Point><gml:coord><gml:X>1</gml:X><gml:Y>2</gml:Y></gml:coord></gml:Point>",
         cmeSymbol, 0, 0, 0},
        {"orientable curve",
         "<gml:OrientableCurve orientation=\"-\"><gml:baseCurve><gml:LineString><gml:posList>0 0 10 0 10 10"
         "</gml:posList></gml:LineString></gml:baseCurve></gml:OrientableCurve>",
         cmePolyline, 3, 0, 0},
        {"orientable surface",
         "<gml:OrientableSurface><gml:baseSurface>" + GmlPolygon3() + "</gml:baseSurface></gml:OrientableSurface>",
         cmePolyline, 4, 0, 1},
        {"circle through three points",
         "<gml:Curve><gml:segments><gml:Circle interpolation=\"circularArc3Points\"><gml:posList>10 0 0 10 -10 0"
         "</gml:posList></gml:Circle></gml:segments></gml:Curve>",
         cmeCircle, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The GML 3 forms are read here under the namespace without a version too, so the form of
        // a geometry is known by its elements and not by the version in the namespace.
        const auto e = Only(Read(GmlCollection(GmlFeature("F1", "<bt:g>" + c.Geometry + "</bt:g>"),
                                               "http://www.opengis.net/gml"),
                                 [](TCadModelGmlReader &r) { r.AllowGmlGeometriesWithEmptyGmlID = true; }));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Get_EntityType(), c.Kind);
        EXPECT_EQ(GmlHoleCount(e), c.Holes);
        // A ring that was refused would leave an entity behind and still be counted here, so a
        // zero shows that nothing was dropped on the way.
        EXPECT_EQ(FReader->InvalidGeometries, 0);
        std::shared_ptr<ICadModelEntity> first = e;
        if (const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(e)) {
            EXPECT_EQ(complex->Get_Members()->Get_Count(), c.Members);
            // A complex has no vertices of its own, so the count is checked on its first member.
            first = complex->Get_Members()->Item(0);
        }
        if (const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(first)) {
            EXPECT_EQ(line->Get_VertexCount(), c.Vertices);
        }
    }

    // A curve used against its base's direction runs from the base's end.
    auto reversed = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Only(Read(GmlCollection(GmlFeature(
        "F1", "<bt:g><gml:OrientableCurve gml:id=\"o\" orientation=\"-\"><gml:baseCurve><gml:LineString gml:id=\"b\">"
              "<gml:posList>0 0 10 0 10 10</gml:posList></gml:LineString></gml:baseCurve></gml:OrientableCurve></bt:g>")))));
    ASSERT_TRUE(reversed);
    // The base line runs (0, 0), (10, 0), (10, 10). Reversed, it starts at (10, 10) and ends at
    // (0, 0). The vertex count of the same form in the table above would not reveal a line left
    // unreversed.
    EXPECT_DOUBLE_EQ(reversed->Get_Vertex(0).Y, 10);
    EXPECT_DOUBLE_EQ(reversed->Get_Vertex(2).X, 0);

    // The values of the forms new to the reader: Z of a coord, the circle's centre and radius.
    auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Only(Read(GmlCollection(GmlFeature(
        "F1", "<bt:g><gml:LineString gml:id=\"l\"><gml:coord><gml:X>1</gml:X><gml:Y>2</gml:Y><gml:Z>3</gml:Z>"
              "</gml:coord><gml:coord><gml:X>4</gml:X><gml:Y>5</gml:Y><gml:Z>6</gml:Z></gml:coord></gml:LineString>"
              "</bt:g>")))));
    ASSERT_TRUE(line);
    EXPECT_DOUBLE_EQ(line->Get_Vertex(1).X, 4);
    EXPECT_DOUBLE_EQ(line->Get_Vertex(1).Y, 5);
    EXPECT_DOUBLE_EQ(line->Get_Vertex(1).Z, 6);
    auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(Only(Read(GmlCollection(GmlFeature(
        "F1", "<bt:g><gml:Circle gml:id=\"c\"><gml:posList>105 200 100 205 95 200</gml:posList></gml:Circle></bt:g>")))));
    ASSERT_TRUE(circle);
    // The first and third points, (105, 200) and (95, 200), are the ends of a diameter, which puts
    // the centre at (100, 200) and makes the radius 5.
    EXPECT_NEAR(circle->Get_InsertionPoint().X, 100, 1e-9);
    EXPECT_NEAR(circle->Get_InsertionPoint().Y, 200, 1e-9);
    EXPECT_NEAR(circle->Get_Radius(), 5, 1e-9);
}

// Each case holds one fault, which must be counted once and reported with the line of the element
// it belongs to. A bad ring costs what depends on it: without its outer ring a polygon is lost,
// while a bad hole leaves the polygon standing without that hole.
TEST_F(GmlReaderTest, MalformedGeometryIsInvalidWithItsLine)
{
    struct Case {
        const char *Name;
        QByteArray Geometry; // "\n" before the element the fault is reported at
        // The text is searched from the start of the document, so it must be long enough to match
        // the faulty element first. The case with three pos elements uses "<gml:pos>1", because
        // "<gml:pos" would find the good one on the line before.
        QByteArray At;       // that element's start tag
        int Entities;        // what is still read of the feature
        int Holes;
    } cases[] = {
        {"odd 2D list", "<gml:LineString>\n<gml:posList>0 0 10 0 10</gml:posList></gml:LineString>", "<gml:posList", 0, 0},
        {"3D list of 5", "<gml:LineString srsDimension=\"3\">\n<gml:posList>0 0 0 1 1</gml:posList></gml:LineString>",
         "<gml:posList", 0, 0},
        {"text in pos", "<gml:Point>\n<gml:pos>1 x</gml:pos></gml:Point>", "<gml:pos", 0, 0},
        {"pos of one number", "<gml:Point>\n<gml:pos>1</gml:pos></gml:Point>", "<gml:pos", 0, 0},
        {"one bad pos of three",
         "<gml:LineString><gml:pos>0 0</gml:pos>\n<gml:pos>1 y</gml:pos><gml:pos>2 2</gml:pos></gml:LineString>",
         "<gml:pos>1", 0, 0},
        {"one-point line", "\n<gml:LineString><gml:posList>0 0</gml:posList></gml:LineString>", "<gml:LineString", 0, 0},
        {"two-point ring", "<gml:Polygon><gml:exterior>\n<gml:LinearRing><gml:posList>0 0 1 1 0 0</gml:posList>"
                           "</gml:LinearRing></gml:exterior></gml:Polygon>",
         "<gml:LinearRing", 0, 0},
        {"two-point hole", "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>" + GmlSquare +
                               "</gml:posList></gml:LinearRing></gml:exterior><gml:interior>\n<gml:LinearRing>"
                               "<gml:posList>5 5 6 6</gml:posList></gml:LinearRing></gml:interior></gml:Polygon>",
         "<gml:LinearRing><gml:posList>5", 1, 0},
        {"coord without Y", "<gml:LineString>\n<gml:coord><gml:X>0</gml:X></gml:coord><gml:coord><gml:X>1</gml:X>"
                            "<gml:Y>1</gml:Y></gml:coord></gml:LineString>",
         "<gml:coord", 0, 0},
        {"coordinates with text", "<gml:LineString>\n<gml:coordinates>0,0 1,a</gml:coordinates></gml:LineString>",
         "<gml:coordinates", 0, 0},
        {"arc string of four points", "\n<gml:ArcString><gml:posList>0 0 1 1 2 0 3 1</gml:posList></gml:ArcString>",
         "<gml:ArcString", 0, 0},
        {"circle of points on a line", "\n<gml:Circle><gml:posList>0 0 1 1 2 2</gml:posList></gml:Circle>",
         "<gml:Circle", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray text = GmlCollection(GmlFeature("F1", "<bt:g>" + c.Geometry + "</bt:g>"));
        const auto entities = Read(text, [](TCadModelGmlReader &r) { r.AllowGmlGeometriesWithEmptyGmlID = true; });
        ASSERT_EQ(entities->Get_Count(), c.Entities);
        if (c.Entities > 0) {
            EXPECT_EQ(GmlHoleCount(entities->Item(0)), c.Holes);
        }
        EXPECT_EQ(FReader->InvalidGeometries, 1);
        EXPECT_EQ(FReader->FeaturesWithoutGeometry, 0) << "counted as invalid, not as without geometry";
        const qsizetype at = text.indexOf(c.At);
        // indexOf gives -1 when the text is not found, and the line calculated from that would be
        // meaningless.
        ASSERT_GE(at, 0);
        const auto line = quint32(text.left(at).count('\n') + 1);
        // Comparing the whole vector also checks that the fault was noted a single time.
        EXPECT_EQ(FReader->InvalidGeometryLines, std::vector<quint32>{line});
    }

    // Many: all counted, the first lines kept.
    QByteArray many;
    for (int i = 0; i < 12; ++i)
        many += GmlFeature("F" + QByteArray::number(i), "<bt:g><gml:Point gml:id=\"p\"><gml:pos>x</gml:pos></gml:Point></bt:g>");
    Read(GmlCollection(many));
    EXPECT_EQ(FReader->InvalidGeometries, 12);
    // The counter goes on to 12 while the list of lines stops at its limit. If
    // InvalidGeometryLinesKept is ever raised above 12, the loop above needs more features to fill
    // the list.
    EXPECT_EQ(FReader->InvalidGeometryLines.size(), TCadModelGmlReader::InvalidGeometryLinesKept);
    // A new read starts counting anew; an empty geometry is no invalid one.
    Read(GmlCollection(GmlFeature("F1", "<bt:g><gml:LineString gml:id=\"l\"/></bt:g>")));
    EXPECT_EQ(FReader->InvalidGeometries, 0);
    // A LineString without any positions counts as no geometry. InvalidGeometries is for content
    // that was there but could not be used.
    EXPECT_EQ(FReader->FeaturesWithoutGeometry, 1);
}

TEST_F(GmlReaderTest, BrokenFileKeepsTheFeaturesBeforeTheFault)
{
    // With or without a filler between them, the complete feature is kept and the one the fault
    // cuts off is not drawn.
    for (const int filler : {0, 16384}) {
        // The filler of 16384 characters moves the fault far from F1, so the result must not
        // depend on how much of the text is taken in at a time.
        SCOPED_TRACE(filler);
        const QByteArray good =
            GmlFeature("F1", "<bt:g><gml:Point gml:id=\"p1\"><gml:pos>1 2</gml:pos></gml:Point></bt:g>");
        // The fault is the closing tag bt:zle where bt:g has to end. By then the point of F2 has
        // been read completely, but its feature has not ended, so F2 must not appear in the model.
        const QByteArray text = "<?xml version=\"1.0\"?>\n<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml\" "
                                "xmlns:bt=\"urn:test:bt\">\n" +
                                good + "<!-- " + QByteArray(filler, 'x') +
                                " -->\n<gml:featureMember><bt:F gml:id=\"F2\"><bt:g>\n<gml:Point gml:id=\"p2\">"
                                "<gml:pos>3 4</gml:pos></gml:Point>\n</bt:zle></bt:F></gml:featureMember>\n"
                                "</gml:FeatureCollection>\n";
        const auto entities = Read(text);
        ASSERT_EQ(entities->Get_Count(), 1);
        EXPECT_EQ(GmlStr(entities->Item(0)->Get_Handle()), "F1");
        const quint32 faultLine = quint32(text.left(text.indexOf("</bt:zle>")).count('\n') + 1);
        EXPECT_EQ(FReader->errorLineNumber, faultLine);
        // The message has to name the file as well as the line, and "plik" is the part of the file
        // name that Read() gives to each file.
        EXPECT_TRUE(FReader->ErrorText.contains(QStringLiteral("plik"))) << GmlStr(FReader->ErrorText);
        EXPECT_TRUE(FReader->ErrorText.contains(QString::number(faultLine))) << GmlStr(FReader->ErrorText);
    }
}

// What makes a collection is the member elements inside the root, not the name of the root.
TEST_F(GmlReaderTest, MembersOfAnyRootAreRead)
{
    // The points have no gml:id, so each read below turns on AllowGmlGeometriesWithEmptyGmlID.
    const QByteArray point = "<bt:g><gml:Point><gml:pos>1 2</gml:pos></gml:Point></bt:g>";
    auto feature = [&](const char *aId) { return "<bt:F gml:id=\"" + QByteArray(aId) + "\">" + point + "</bt:F>"; };
    // Each case writes its own root element, so the namespace declarations are kept apart and go
    // into that root's start tag.
    const QByteArray ns = " xmlns:gml=\"http://www.opengis.net/gml\" xmlns:bt=\"urn:test:bt\" "
                          "xmlns:wfs=\"http://www.opengis.net/wfs/2.0\"";
    struct Case {
        const char *Name;
        QByteArray Text;
        std::string Handles;
        // Stays empty for a root that has members and for an empty FeatureCollection, which is a
        // valid answer with nothing in it. When the root is itself a feature, nothing is drawn and
        // the root's qualified name is given here, bt:F in the last case.
        std::string RootWithoutMembers;
    } cases[] = {
        {"application schema's own collection",
         "<bt:Zbior" + ns + "><gml:boundedBy><gml:null>missing</gml:null></gml:boundedBy><gml:featureMember>" +
             feature("A") + "</gml:featureMember><gml:featureMember>" + feature("B") +
             "</gml:featureMember></bt:Zbior>",
         "A,B", ""},
        {"plural members under an own root", "<bt:Zbior" + ns + "><gml:featureMembers>" + feature("A") +
                                                 feature("B") + feature("C") + "</gml:featureMembers></bt:Zbior>",
         "A,B,C", ""},
        {"member without prefix", "<Zbior" + ns + "><member>" + feature("A") + "</member></Zbior>", "A", ""},
        {"wfs:member under an own root", "<bt:Zbior" + ns + "><wfs:member>" + feature("A") + "</wfs:member></bt:Zbior>",
         "A", ""},
        {"an empty collection", "<wfs:FeatureCollection" + ns + " numberMatched=\"0\"/>", "", ""},
        {"a feature as the root", "<bt:F" + ns + " gml:id=\"A\">" + point + "</bt:F>", "", "bt:F"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const auto entities = Read("<?xml version=\"1.0\"?>\n" + c.Text, [](TCadModelGmlReader &r) {
            r.AllowGmlGeometriesWithEmptyGmlID = true;
        });
        // Holds for the last two cases too: a file that yields no feature is still well-formed, so
        // it is not an error with a line.
        EXPECT_EQ(FReader->errorLineNumber, 0u) << GmlStr(FReader->ErrorText);
        QStringList handles;
        for (int i = 0; i < entities->Get_Count(); ++i)
            handles << entities->Item(i)->Get_Handle();
        EXPECT_EQ(GmlStr(handles.join(u',')), c.Handles);
        EXPECT_EQ(GmlStr(FReader->RootWithoutMembers), c.RootWithoutMembers);
    }
}

TEST_F(GmlReaderTest, PosListOverTenMegabytesIsReadWhole)
{
    // A county boundary: 700,000 vertices in one posList, about 18 MB of text.
    constexpr int Vertices = 700000;
    QByteArray text;
    // A vertex takes 20 bytes, 11 for a number such as 500123.125 with its space and 9 for one
    // such as 600123.5. The 27 per vertex therefore leave room, and the text grows without being
    // copied again and again.
    text.reserve(Vertices * 27 + 1000);
    text += "<?xml version=\"1.0\"?>\n<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
            "xmlns:bt=\"urn:test:bt\"><gml:featureMember><bt:F gml:id=\"F1\"><bt:g><gml:LineString gml:id=\"l\" "
            "srsName=\"urn:ogc:def:crs:EPSG::2180\"><gml:posList>";
    // The remainder and the quotient by 1000 give each vertex its own pair of numbers, so a lost
    // or doubled piece of the list shows in the last vertex. The fractions .125 and .5 are exact
    // in binary, which allows an exact comparison.
    for (int i = 0; i < Vertices; ++i) {
        text += QByteArray::number(500000 + i % 1000) + ".125 ";
        text += QByteArray::number(600000 + i / 1000) + ".5 ";
    }
    text += "</gml:posList></gml:LineString></bt:g></bt:F></gml:featureMember></gml:FeatureCollection>\n";
    // Keeps the test honest: with fewer or shorter vertices the list could fall under the size the
    // test is about, and it would still pass.
    ASSERT_GT(text.size(), 10000000);
    auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Only(Read(text)));
    EXPECT_EQ(FReader->errorLineNumber, 0u) << GmlStr(FReader->ErrorText);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->Get_VertexCount(), Vertices);
    const TCadPoint3D last = line->Get_Vertex(Vertices - 1);
    // The last index is 699999, so the text ends with 500999.125 600699.5. The order by the URN is
    // northing first, which puts 600699.5 in X and 500999.125 in Y.
    EXPECT_DOUBLE_EQ(last.X, 600000 + (Vertices - 1) / 1000 + 0.5) << "northing first, as the URN says";
    EXPECT_DOUBLE_EQ(last.Y, 500000 + (Vertices - 1) % 1000 + 0.125);
}

// Base of the tests in which the order of X and Y is decided. The catalogue object lives as long
// as the fixture, so it is in place before the first read of a test and goes away after the last.
class GmlReaderAxisOrder : public GmlReaderTest
{
protected:
    cataloguetest::TScratchCatalogue FCatalogue;
};

TEST_F(GmlReaderAxisOrder, SrsNameFormsFixTheOrderAndTheFirstOneCounts)
{
    // The point lies in the 1992 system in both orders, so only the srsName can tell. Forms that
    // name the system's definition fix its axis order (from PROJ's database, catalogue or not);
    // the old epsg.xml# form is easting first; a short EPSG:n and no srsName leave it open.
    enum TFixed { Open, East, North };
    struct Case {
        // The value as written in the first geometry. The second geometry of the feature names
        // EPSG:2177 in each case: that must not replace the first srsName, and it is taken when
        // the first geometry has none, as in the last row.
        QByteArray SrsName;
        std::string GmlCs;
        // North and East mean that GM_GeoCS ends as true or false whatever it was before. Open
        // means that the srsName settles nothing and the starting value stays.
        TFixed Fixed;
    } cases[] = {
        {"urn:ogc:def:crs:EPSG::2180", "EPSG:2180", North},
        {"urn:x-ogc:def:crs:EPSG:2180", "EPSG:2180", North},
        {"urn:ogc:def:crs:EPSG:9.8.1:2180", "EPSG:2180", North},
        {"URN:OGC:DEF:CRS:EPSG::2180", "EPSG:2180", North},
        {"http://www.opengis.net/def/crs/EPSG/0/2180", "EPSG:2180", North},
        {"https://www.opengis.net/def/crs/EPSG/0/2180", "EPSG:2180", North},
        {"urn:ogc:def:crs:EPSG::4326", "EPSG:4326", North},
        {"urn:ogc:def:crs:EPSG::2177", "EPSG:2177", North},
        {"urn:ogc:def:crs:EPSG::3857", "EPSG:3857", East},
        {"urn:ogc:def:crs:EPSG::32634", "EPSG:32634", East},
        {"urn:ogc:def:crs:OGC:1.3:CRS84", "OGC:CRS84", East},
        {"http://www.opengis.net/gml/srs/epsg.xml#2180", "EPSG:2180", East},
        {"urn:ogc:def:crs:EPSG::999999", "EPSG:999999", Open}, // a code PROJ does not know
        {"urn:EPSG:geographicCRS:2180", "EPSG:2180", Open},    // no URN of the OGC form
        {"EPSG:2180", "EPSG:2180", Open},
        {"", "EPSG:2177", Open}, // the later srsName is taken, after the order was left open
    };
    // Run from both starting values, since a reader that ignored the srsName would otherwise pass
    // the rows whose order happens to equal the starting one.
    for (const bool startGeodetic : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.SrsName.toStdString() + (startGeodetic ? " (from northing first)" : ""));
            // An empty name leaves the attribute out altogether, which is not the same document as
            // one with srsName="".
            const QByteArray srs = c.SrsName.isEmpty() ? QByteArray() : " srsName=\"" + c.SrsName + "\"";
            Read(GmlCollection(GmlFeature("F1", "<bt:g><gml:Point gml:id=\"p\"" + srs +
                                                    "><gml:pos>500000 300000</gml:pos></gml:Point></bt:g><bt:h>"
                                                    "<gml:Point gml:id=\"q\" srsName=\"EPSG:2177\"><gml:pos>1 2"
                                                    "</gml:pos></gml:Point></bt:h>")),
                 [&](TCadModelGmlReader &r) { r.GM_GeoCS = startGeodetic; });
            EXPECT_EQ(GmlStr(FReader->gmlCs), c.GmlCs) << "the first srsName counts";
            EXPECT_EQ(FReader->AxisOrderFromSrsName, c.Fixed != Open);
            // With neither a reference point nor a catalogue answer to fall back on, the order is
            // undecided exactly when the srsName does not fix it.
            EXPECT_EQ(FReader->AxisOrderUndecided, c.Fixed == Open);
            // For an Open row the order is the starting one, otherwise the one of the row. The two
            // checks at the end follow from it: 500000 300000 gives X = 300000 when northing comes
            // first and X = 500000 when it does not.
            const bool geodetic = c.Fixed == Open ? startGeodetic : c.Fixed == North;
            EXPECT_EQ(FReader->GM_GeoCS, geodetic);
            // The feature has two geometries, so they arrive as a complex. The point whose order
            // is examined is its first member.
            auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(Only(FDocument->Get_ModelSpace()));
            ASSERT_TRUE(complex);
            const TCadPoint3D p = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(
                                      complex->Get_Members()->Item(0))
                                      ->Get_InsertionPoint();
            EXPECT_DOUBLE_EQ(p.X, geodetic ? 300000 : 500000);
            EXPECT_DOUBLE_EQ(p.Y, geodetic ? 500000 : 300000);
        }
    }
}

TEST_F(GmlReaderAxisOrder, StatedAxisOrderStandsOverEveryRule)
{
    // The srsName says northing first, the producer's description easting first, the catalogue
    // cannot tell: the stated order wins over each.
    const QByteArray text =
        "<?xml version=\"1.0\"?>\n<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
        "xmlns:bt=\"urn:test:bt\"><gml:description>Ukl.Mat.</gml:description>" +
        GmlFeature("F1", "<bt:g><gml:Point gml:id=\"p\" srsName=\"urn:ogc:def:crs:EPSG::2180\"><gml:pos>500000 "
                         "300000</gml:pos></gml:Point></bt:g>") +
        "</gml:FeatureCollection>\n";
    // Does what a caller that knows a producer by its description would do: it sets the order and
    // marks it as checked. The description stands before the first feature, so this runs before
    // any srsName is met.
    const auto description = [](TCadModelGmlReader &r) {
        // The handler keeps a reference to the reader, which holds because Read() stores the
        // reader in the fixture.
        r.OnDescriptionReadEvent = [&r](const QString &aText) {
            r.GM_GeoCS = !aText.contains(QStringLiteral("Ukl.Mat."));
            r.gmlCsNotChecked = false;
        };
    };
    struct Case {
        TCrsAxisOrder Stated;
        bool Scope; // stated through the thread's scope, as the base-map import's reader gets it
        // The position is 500000 300000, so 500000 in X means easting first and 300000 northing
        // first.
        double X;
    } cases[] = {
        {TCrsAxisOrder::Unknown, false, 300000}, // the srsName comes after the description
        {TCrsAxisOrder::EastingFirst, false, 500000},
        {TCrsAxisOrder::NorthingFirst, false, 300000},
        {TCrsAxisOrder::EastingFirst, true, 500000},
    };
    for (const Case &c : cases) {
        // Gives each case its own number: tens for the stated order, one more when it comes
        // through the scope.
        SCOPED_TRACE(int(c.Stated) * 10 + int(c.Scope));
        // The scope must exist before Read() builds the reader and end before the next case. The
        // optional allows it to be opened in some cases and not in others, and closes it at the
        // end of each pass.
        std::optional<TGmlStatedAxisOrderScope> scope;
        if (c.Scope)
            scope.emplace(c.Stated);
        const auto entities = Read(text, [&](TCadModelGmlReader &r) {
            description(r);
            if (!c.Scope)
                r.StatedAxisOrder = c.Stated;
        });
        auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(Only(entities));
        ASSERT_TRUE(symbol);
        EXPECT_DOUBLE_EQ(symbol->Get_InsertionPoint().X, c.X);
        EXPECT_FALSE(FReader->AxisOrderUndecided);
    }
    // Checked after the loop, when the scope of the last case is gone: a value left on the thread
    // would change the order in reads that have nothing to do with it.
    EXPECT_EQ(TGmlStatedAxisOrderScope::Current(), TCrsAxisOrder::Unknown) << "the scope ended";
}

TEST_F(GmlReaderAxisOrder, TheCatalogueDecidesTheOrderOfAnEpsgFile)
{
    // A point near Przemyśl in the 1992 system, northing first under a short srsName (which
    // fixes no order): read as written it would lie in the 1965 zone 5, swapped it lies in the
    // system the srsName names.
    auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(Only(Read(GmlCollection(GmlFeature(
        "F1", "<bt:g><gml:Point gml:id=\"p\" srsName=\"EPSG:2180\"><gml:pos>250000 800000"
              "</gml:pos></gml:Point></bt:g><bt:h><gml:Point gml:id=\"q\"><gml:pos>250001 800002</gml:pos>"
              "</gml:Point></bt:h>")))));
    ASSERT_FALSE(symbol) << "two points make a complex";
    // The order was found by trying both readings of the first point, so it is known before
    // anything is placed in the model.
    EXPECT_TRUE(FReader->GM_GeoCS);
    EXPECT_FALSE(FReader->AxisOrderUndecided);
    auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(FDocument->Get_ModelSpace()->Item(0));
    ASSERT_TRUE(complex);
    // The points are written 250000 800000 and 250001 800002. Swapped, X grows by 2 and Y by 1,
    // which is what the two expressions give. The second point has no srsName and must follow the
    // order settled by the first; were it left as written, its X would be 250001.
    for (int i = 0; i < 2; ++i) {
        const TCadPoint3D p = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(complex->Get_Members()->Item(i))
                                  ->Get_InsertionPoint();
        EXPECT_NEAR(p.X, 800000 + 2 * i, 1e-9) << "easting in X";
        EXPECT_NEAR(p.Y, 250000 + i, 1e-9);
    }

    // The same point easting first under EPSG:2180 is kept as written.
    auto kept = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Only(Read(GmlCollection(GmlFeature(
        "F1", "<bt:g><gml:LineString gml:id=\"l\" srsName=\"EPSG:2180\"><gml:posList>800000 250000 800010 250010"
              "</gml:posList></gml:LineString></bt:g>")))));
    ASSERT_TRUE(kept);
    // A new reader starts without the order found above, so the value shows that the first reading
    // already fits the named system and nothing was swapped.
    EXPECT_FALSE(FReader->GM_GeoCS);
    EXPECT_DOUBLE_EQ(kept->Get_Vertex(1).X, 800010);
}

// One case for each outcome, with the same reference point (1000, 2000). For 2010 990 the distance
// as written is the root of 1010² + 1010², about 1428, and swapped the root of 10² + 10², about
// 14.
TEST_F(GmlReaderAxisOrder, ReferencePointDecidesWhenTheCatalogueCannot)
{
    // Both readings in no catalogue system: the reading nearer the reference point wins.
    struct Case {
        QByteArray Pos;
        double X, Y;
    } cases[] = {
        {"2010 990", 990, 2010}, // swapped about 14 m away, as read about 1428 m: switched
        {"1000 2150", 1000, 2150},    // as read 150 m away, swapped about 1524 m: kept
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Pos.toStdString());
        auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(Only(Read(
            GmlCollection(GmlFeature("F1", "<bt:g><gml:Point gml:id=\"p\"><gml:pos>" + c.Pos + "</gml:pos></gml:Point></bt:g>")),
            [](TCadModelGmlReader &r) { r.SetReferenceCSPoint(1000, 2000); })));
        ASSERT_TRUE(symbol);
        EXPECT_DOUBLE_EQ(symbol->Get_InsertionPoint().X, c.X);
        EXPECT_DOUBLE_EQ(symbol->Get_InsertionPoint().Y, c.Y);
    }
}

// The same file is read twice: once with the question allowed and answered with yes, once without
// it.
TEST_F(GmlReaderAxisOrder, UndecidedOrderIsAskedOnceOrKeptWithAFlag)
{
    // Both readings fall in the 1992 system and there is no reference point.
    const QByteArray text = GmlCollection(
        GmlFeature("F1", "<bt:g><gml:Point gml:id=\"p\"><gml:pos>500000 300000</gml:pos></gml:Point></bt:g>") +
        GmlFeature("F2", "<bt:g><gml:Point gml:id=\"q\"><gml:pos>500001 300001</gml:pos></gml:Point></bt:g>"));
    QStringList questions;
    // The hook stands in for the message box: it notes the text and answers yes, which here means
    // swapping the axes. It captures the local list by reference.
    const TMessageDialogHook saved = SetMessageDialogHook(
        [&](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64) {
            questions << aMsg;
            return int(mrYes);
        });
    const auto asked = Read(text, [](TCadModelGmlReader &r) { r.AllowAskForAxisOrder = true; });
    // The previous hook is put back before the first ASSERT. An ASSERT that fails leaves the
    // function at once, and the hook would then stay installed with a reference to a list that no
    // longer exists.
    SetMessageDialogHook(saved);
    // The file has two features but the question comes once: the answer holds for the whole file,
    // as the second point shows further down.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("kolejności"))) << GmlStr(questions[0]);
    ASSERT_EQ(asked->Get_Count(), 2);
    EXPECT_TRUE(FReader->GM_GeoCS);
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<ICadModelSymbolEntity>(asked->Item(1))->Get_InsertionPoint().X, 300001);

    const auto kept = Read(text);
    // Without the question the reader keeps the order as written, so X is 500000, and the flag
    // lets the caller know that this was not decided by anything.
    EXPECT_TRUE(FReader->AxisOrderUndecided);
    EXPECT_FALSE(FReader->GM_GeoCS);
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<ICadModelSymbolEntity>(kept->Item(0))->Get_InsertionPoint().X, 500000);
}

} // namespace

namespace {

// Runs the stored seeds through ReadStream as an ordinary test, so that a change in how they are
// read is noticed without the fuzzer.
TEST(GmlReaderCorpus, EverySeedIsReadOrRefusedWithALine)
{
    // The fuzz target's seeds: one byte of options (the order and the geometry switches read
    // here), then the file.
    const auto seeds = testsupport::ReadCorpus(QStringLiteral("gisformats/gml/corpus"));
    // An empty list would make the loop below pass without having read anything.
    ASSERT_GE(seeds.size(), 6u);
    for (const auto &seed : seeds) {
        SCOPED_TRACE(GmlStr(seed.Name));
        // The first byte is taken as the options, so an empty seed has to stop the test before it
        // is accessed.
        ASSERT_FALSE(seed.Data.isEmpty());
        // Bit 0 gives the starting axis order and bit 1 allows geometries without gml:id; a byte
        // of 3 turns on both. The byte is no part of the document, so the buffer starts behind it.
        const auto options = quint8(seed.Data[0]);
        QBuffer buffer;
        buffer.setData(seed.Data.mid(1));
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const auto document = CmDocument::Create();
        TCadModelGmlReader reader(document);
        reader.AllowAskForAxisOrder = false;
        // Marks the order as already checked, so that the seed's option bit gives the order to
        // start from.
        reader.gmlCsNotChecked = false;
        reader.GM_GeoCS = options & 1;
        reader.AllowGmlGeometriesWithEmptyGmlID = options & 2;
        reader.ReadStream(&buffer, seed.Name);
        // The seed's name states the expected result. A seed that is not well-formed must start
        // with "bad_", and one with any other name must be read without an error and give at least
        // one entity.
        const bool bad = seed.Name.startsWith(QStringLiteral("bad_"));
        EXPECT_EQ(reader.errorLineNumber != 0, bad) << GmlStr(reader.ErrorText);
        if (!bad) {
            EXPECT_GT(document->Get_ModelSpace()->Get_Count(), 0);
        }
    }
}

} // namespace

// The model keeps plane vertices without their height and feature identifiers of up to 22
// Latin-1 characters inside the entity: what is read must come back exactly, in the file's order,
// heights of -0 and 0 and handles of every length included.
TEST_F(GmlReaderTest, VerticesHandlesAndOrderReadBackExactly)
{
    // A feature as written and what must come back from it. For a point, Outline holds the single
    // position. Rings are listed without the repeated closing vertex.
    struct Feature {
        QByteArray Id;
        QByteArray Geometry;
        std::vector<TCadPoint3D> Outline;
        std::vector<TCadPoint3D> Hole;
    };
    // The ids are shorter and longer than 22 characters, and one contains "ł", which Latin-1 does
    // not have. The heights cover lists without any, one mixing -0 with 12.5, and one with nothing
    // but -0 and 0. The values 1e-300 and -1e300 would not survive being stored with less range
    // than a double.
    const std::vector<Feature> features = {
        {"B0000000001", "<gml:LineString gml:id=\"G1\"><gml:posList>500000.01 600000.02 500001.5 600003.25"
                        "</gml:posList></gml:LineString>",
         {{500000.01, 600000.02, 0}, {500001.5, 600003.25, 0}}, {}},
        {"PL.PZGiK.1.D0000001", "<gml:Polygon gml:id=\"G2\"><gml:exterior><gml:LinearRing><gml:posList>0.1 0.2 "
                                "10.3 0.4 10.5 10.6 0.1 0.2</gml:posList></gml:LinearRing></gml:exterior><gml:interior>"
                                "<gml:LinearRing><gml:posList>1 1 2 1 2 2 1 1</gml:posList></gml:LinearRing>"
                                "</gml:interior></gml:Polygon>",
         {{0.1, 0.2, 0}, {10.3, 0.4, 0}, {10.5, 10.6, 0}}, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}}},
        {"PL.PZGiK.1.D00000000002", "<gml:LineString gml:id=\"G3\" srsDimension=\"3\"><gml:posList>1 2 0 3 4 -0 "
                                    "5 6 12.5</gml:posList></gml:LineString>",
         {{1, 2, 0}, {3, 4, -0.0}, {5, 6, 12.5}}, {}},
        {"PL.PZGiK.1.D000000000003", "<gml:LineString gml:id=\"G4\" srsDimension=\"3\"><gml:posList>7 8 -0 9 10 0"
                                     "</gml:posList></gml:LineString>",
         {{7, 8, -0.0}, {9, 10, 0}}, {}},
        {"PL.PZGiK.1.Działka.4", "<gml:LineString gml:id=\"G5\"><gml:posList>1e-300 -1e300 0 0</gml:posList>"
                                 "</gml:LineString>",
         {{1e-300, -1e300, 0}, {0, 0, 0}}, {}},
        {"ABCDEFGHIJKL", "<gml:Point gml:id=\"G6\"><gml:pos>3 4</gml:pos></gml:Point>", {{3, 4, 0}}, {}},
    };
    QByteArray members;
    for (const Feature &f : features)
        members += GmlFeature(f.Id, "<bt:geometria>" + f.Geometry + "</bt:geometria>");
    // The order is stated so that no rule about srsName, catalogue or reference point can swap X
    // and Y. The test is about storage, and its numbers are compared as written.
    const auto entities = Read(GmlCollection(members), [](TCadModelGmlReader &r) { r.StatedAxisOrder = TCrsAxisOrder::EastingFirst; });
    ASSERT_EQ(entities->Get_Count(), int(features.size()));
    // The operator == takes -0 and 0 as equal, so a lost sign would pass unseen. Comparing the
    // bits tells them apart and also allows no rounding.
    const auto sameBits = [](const TCadPoint3D &a, const TCadPoint3D &b) {
        return std::bit_cast<quint64>(a.X) == std::bit_cast<quint64>(b.X) &&
               std::bit_cast<quint64>(a.Y) == std::bit_cast<quint64>(b.Y) &&
               std::bit_cast<quint64>(a.Z) == std::bit_cast<quint64>(b.Z);
    };
    // An ASSERT inside the lambda ends the lambda and not the test, so after a wrong count the
    // checks behind the call still run.
    const auto checkVertices = [&](ICadModelVertexListEntity &aLine, const std::vector<TCadPoint3D> &aExpected) {
        ASSERT_EQ(aLine.Get_VertexCount(), int(aExpected.size()));
        const auto coordinates = aLine.Get_Coordinates();
        for (int i = 0; i < int(aExpected.size()); ++i) {
            EXPECT_TRUE(sameBits(aLine.Get_Vertex(i), aExpected[size_t(i)])) << i;
            // The height is read a second time through the coordinate list, because both ways of
            // access must give back the same value, sign of zero included.
            EXPECT_EQ(std::bit_cast<quint64>(coordinates->GetZ(i)), std::bit_cast<quint64>(aExpected[size_t(i)].Z)) << i;
        }
    };
    for (size_t k = 0; k < features.size(); ++k) {
        const Feature &f = features[k];
        SCOPED_TRACE(f.Id.toStdString());
        const auto e = entities->Item(int(k));
        EXPECT_EQ(e->Get_Handle(), QString::fromUtf8(f.Id));
        // Looking up the handle must lead to the very same object. The entity's pointer is
        // converted to the base class first, so that two pointers of one type are compared.
        EXPECT_EQ(entities->HandleToObject(QString::fromUtf8(f.Id)).get(), static_cast<ICadModelBaseObject *>(e.get()));
        // A point has neither vertices nor holes, so its position is checked and the rest of the
        // loop, the move included, is passed over.
        if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e)) {
            EXPECT_TRUE(sameBits(symbol->Get_InsertionPoint(), f.Outline.front()));
            continue;
        }
        const auto line = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e);
        ASSERT_TRUE(line);
        checkVertices(*line, f.Outline);
        if (!f.Hole.empty()) {
            ASSERT_EQ(line->Interiors()->Get_Count(), 1);
            const auto hole = std::dynamic_pointer_cast<ICadModelVertexListEntity>(line->Interiors()->Item(0));
            ASSERT_TRUE(hole);
            checkVertices(*hole, f.Hole);
        }
        // Moved, every vertex is moved as a point is (a height of -0 becomes +0 as it does).
        const TCadPoint3D shift{0.5, 0.25, 0};
        // The expected vertices are calculated with TCadPoint3D::Add, so both sides round alike:
        // 1e-300 + 0.5 becomes 0.5 in both. A height of -0 plus the shift's 0 gives +0, and a line
        // that left its heights alone because the shift has none would fail the comparison of
        // bits.
        line->Move(shift);
        std::vector<TCadPoint3D> moved = f.Outline;
        for (TCadPoint3D &p : moved)
            p.Add(shift);
        checkVertices(*line, moved);
    }
}
