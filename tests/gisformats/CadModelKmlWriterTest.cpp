// The KML object model and the KML writer of the CAD model: element layout, numbers, colours,
// shared styles, folders by layer, the geometry of each entity kind, and the entities that
// cannot be exported (counted, never stopping the export).
#include "CadModelKmlWriter.h"

#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "CoordinateTransformerIntf.h"
#include "XmlSaxReader.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kml;

namespace {

// Runs the writer into a memory buffer and decodes the bytes as UTF-8. The counters the tests
// read, such as PlacemarkCount and Skipped, are looked at after this call, because it is the call
// that does the export. aCode, when given, receives the result of WriteTo.
QString KmlText(TCadModelGoogleKMLWriter &aWriter, int *aCode = nullptr)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const int code = aWriter.WriteTo(&buffer);
    if (aCode)
        *aCode = code;
    return QString::fromUtf8(bytes);
}

/// The coordinate texts of every <coordinates> element, in document order, read back by our
/// own XML reader (so that the document is also proven well-formed).
std::vector<QStringList> CoordinatesOf(const QString &aKml)
{
    // The byte array has to outlive the buffer, which works on it by pointer, and the buffer has
    // to outlive the reader, which is given it as a reference.
    QByteArray bytes = aKml.toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TXmlSaxReader reader(&buffer, TStreamOwnership::soReference, QStringLiteral("kml"));
    std::vector<QStringList> result;
    // True between the start of a coordinates element and the next end tag, so names, styles and
    // other texts are passed over. The text is trimmed first because the writer puts the list on
    // an indented line of its own; each piece left after the split is one
    // "longitude,latitude,height" tuple.
    bool inside = false;
    while (reader.ReadXml()) {
        if (reader.NodeType() == xntElement && reader.GetLocalName() == QLatin1String("coordinates"))
            inside = true;
        else if (reader.NodeType() == xntEndElement)
            inside = false;
        else if (inside && reader.NodeType() == xntText)
            result.push_back(reader.GetValue().trimmed().split(u' '));
    }
    // A document that is not well-formed also ends the loop above, just with fewer lists. This
    // check tells such an early stop from a normal end, where the error line stays 0.
    EXPECT_EQ(reader.errorLineNumber(), 0u) << reader.ErrorText().toStdString();
    return result;
}

// Puts a layer into the layer table with the colour and line width that by-layer entities take
// over. The width is in hundredths of a millimetre, so 25 means 0.25 mm.
std::shared_ptr<ICadModelLayer> AddLayer(const std::shared_ptr<CmDocument> &aDoc, const QString &aName, int aRgb,
                                         int aLineweight)
{
    auto layer = std::dynamic_pointer_cast<ICadModelLayer>(aDoc->Get_Layers()->Add(aName));
    layer->Set_DisplayColor(aRgb);
    layer->Set_Lineweight(aLineweight);
    return layer;
}

// Being a template it hands back the same entity under its own type, so a caller can go on to call
// setters of that type. The default colour 0x0000FF is red, since red sits in the lowest byte.
template <typename T>
std::shared_ptr<T> OnLayer(std::shared_ptr<T> aEntity, const QString &aLayer, int aRgb = 0x0000FF)
{
    aEntity->Set_LayerName(aLayer);
    aEntity->Set_DisplayColor(aRgb);
    return aEntity;
}

/// Shifts every point by (1000, 2000); fails the points whose easting is negative.
class TRecordingTransformer : public ICoordinateTransformer
{
public:
    // The shifted point is stored even when the result is false, so the return value alone tells
    // the caller that the point failed.
    bool Transform(double srcE, double srcN, double &dstE, double &dstN) override
    {
        ++Calls;
        dstE = srcE + 1000;
        dstN = srcN + 2000;
        return srcE >= 0;
    }
    int Calls = 0;
};

} // namespace

TEST(KmlModel, NumbersAndColoursAreWrittenInvariantly)
{
    // Longitude and latitude carry ten decimals, so -0.123456789012 is cut to -0.1234567890. A
    // height of 0 has the short form "0.0", while any other height in the table gets ten decimals
    // too.
    struct Case {
        double Lon, Lat, Alt;
        const char *Text;
    } const cases[] = {
        {19.5, 50.25, 0, "19.5000000000,50.2500000000,0.0"},
        {19.5, 50.25, 100, "19.5000000000,50.2500000000,100.0000000000"},
        {-0.123456789012, -33.5, -2.25, "-0.1234567890,-33.5000000000,-2.2500000000"},
    };
    for (const Case &c : cases) {
        TCoordinate coordinate;
        coordinate.Init(c.Lon, c.Lat, c.Alt);
        EXPECT_EQ(coordinate.AsString(), QLatin1String(c.Text));
    }
    // The text puts opacity in front of blue, green and red. The integer already holds red in its
    // lowest byte, so its hex digits follow the opacity unchanged: 0x123456 with opacity 0x80
    // gives 80123456.
    TTransparentColor color;
    color.Init(0x0000FF); // red in the lowest byte
    EXPECT_EQ(color.AsString(), QLatin1String("FF0000FF"));
    color.Init(0x123456);
    color.Opacity = 0x80;
    EXPECT_EQ(color.AsString(), QLatin1String("80123456")) << "aabbggrr: blue 12, green 34, red 56";
    // Init also brings the opacity back to FF; the 0x80 set above must not leak into the next
    // colour.
    color.Init(0xFFFFFF);
    EXPECT_EQ(color.AsString(), QLatin1String("FFFFFFFF"));
}

TEST(KmlModel, StyleBoxesCompareOneSided)
{
    // Equality is asked from the left box: its sub-styles must be matched in the right one, which
    // may hold more. The line style alone is matched by the box of three, but the box of three
    // finds no label or icon style in the line box.
    TStyleBox lineOnly({TStyleClass::LineStyle});
    TStyleBox all({TStyleClass::LabelStyle, TStyleClass::IconStyle, TStyleClass::LineStyle});
    EXPECT_TRUE(lineOnly.IsEqual(all));
    EXPECT_FALSE(all.IsEqual(lineOnly));
    EXPECT_TRUE(TStyleBox().IsEqual(lineOnly)) << "a box without sub-styles matches any box";
    // The sub-styles stay in the order given to the constructor, so index 2 is the line style.
    // Changing its width from the default 1 to 2.8 removes the match that held above.
    static_cast<TLineStyle &>(*all.fStyles[2]).fWidth = 2.8;
    EXPECT_FALSE(lineOnly.IsEqual(all));
    // The name serves as the style's id in the document and as the target of styleUrl, so boxes
    // with different content need different names. The form of eight upper-case hex digits is
    // relied on by the patterns in the writer tests.
    EXPECT_NE(lineOnly.Name(), all.Name());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}$")).match(all.Name()).hasMatch());

    TXMLStringWriter writer(QStringLiteral("kml"));
    // The expected text fixes CRLF line ends and two spaces of indent per level. An icon scale of
    // 0 hides the pin, leaving just the label of a text.
    TStyleBox point({TStyleClass::LabelStyle, TStyleClass::IconStyle});
    point.SaveAsKML(writer);
    TLineStyle line; // width 1, white: nothing but the element
    line.SaveAsKML(writer);
    const QString text = writer.AsString();
    EXPECT_TRUE(text.contains(QStringLiteral("<Style id=\"%1\">\r\n  <LabelStyle>\r\n    <scale>0.9</scale>\r\n  </LabelStyle>\r\n"
                                             "  <IconStyle>\r\n    <scale>0</scale>\r\n  </IconStyle>\r\n</Style>")
                                  .arg(point.Name())))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<LineStyle>\r\n</LineStyle>"))) << text.toStdString();
}

TEST(KmlWriter, FoldersFollowLayersInOrdinalOrder)
{
    auto doc = CmDocument::Create();
    const auto ms = doc->Get_ModelSpace();
    // The layer "b" comes first and comes twice, so the test sees both the sorting and the merging
    // into one folder. Ordinal order compares character codes: "A" (0x41), "a" (0x61), "b" (0x62).
    // A comparison ignoring case would merge or swap the first two.
    for (const char *layer : {"b", "A", "a", "b"})
        OnLayer(ms->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 1, 0}}), QString::fromLatin1(layer));
    OnLayer(ms->AddText(QStringLiteral("Łąka & staw <1>"), TCadPoint3D{5, 5, 0}, 2.0), QStringLiteral("a"));
    TCadModelGoogleKMLWriter writer(doc, nullptr);
    const QString kml = KmlText(writer);
    // The name is taken right after the folder tag and at its indent, so the names of placemarks
    // inside the folder are not picked up.
    const QRegularExpression folder(QStringLiteral("<Folder>\r\n    <name>([^<]*)</name>"));
    QStringList folders;
    for (auto it = folder.globalMatch(kml); it.hasNext();)
        folders << it.next().captured(1);
    EXPECT_EQ(folders, (QStringList{QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("b")}));
    // The ampersand and angle brackets must be escaped, while the Polish letters go out as they
    // are in UTF-8.
    EXPECT_TRUE(kml.contains(QStringLiteral("<name>Łąka &amp; staw &lt;1&gt;</name>")));
    EXPECT_TRUE(kml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml ")));
    // The placemark layout: Folder at 1, Placemark at 2, its parts at 3, the coordinates at 4 and 5.
    EXPECT_TRUE(kml.contains(QRegularExpression(QStringLiteral("\r\n    <Placemark>\r\n      <name>Line</name>\r\n"
                                                               "      <styleUrl>#[0-9A-F]{8}</styleUrl>\r\n"
                                                               "      <LineString>\r\n        <coordinates>\r\n"
                                                               "          0.0000000000,0.0000000000,0.0 "
                                                               "1.0000000000,1.0000000000,0.0\r\n"))))
        << kml.toStdString();
    // Four polylines and one text give five coordinate lists; reading them back also shows the
    // escaped name did not break the XML.
    EXPECT_EQ(CoordinatesOf(kml).size(), 5u);

    // Without layer names the placemarks stand directly in the document.
    auto plain = CmDocument::Create();
    // The layer name is cleared explicitly, which is what makes the writer leave out the folder
    // level.
    plain->Get_ModelSpace()->AddPoint(TCadPoint3D{1, 2, 0})->Set_LayerName(QString());
    TCadModelGoogleKMLWriter plainWriter(plain, nullptr);
    const QString plainKml = KmlText(plainWriter);
    EXPECT_FALSE(plainKml.contains(QStringLiteral("<Folder>")));
    EXPECT_TRUE(plainKml.contains(QStringLiteral("  <Placemark>\r\n")));
}

TEST(KmlWriter, GeometryOfEachEntityKind)
{
    auto doc = CmDocument::Create();
    const auto ms = doc->Get_ModelSpace();
    // The entities share one layer, so the coordinate lists come out in the order of adding and
    // coords[i] belongs to the i-th entity. The height of 5 is there to show that it is dropped.
    auto closed = ms->Add3DPoly(TCadPoint3DArray{{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}});
    closed->Set_Closed(true);
    ms->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    ms->AddCircle(TCadPoint3D{100, 100, 0}, 10);
    ms->AddPolyline(TCadPoint3DArray{{0, 0, 0}, {3, 4, 0}, {6, 0, 0}}); // bulges all 0
    auto bulged = ms->AddPolyline(TCadPoint3DArray{{0, 0, 0}, {2, 0, 0}});
    // A bulge is the tangent of a quarter of the arc's angle, so 1 means 4 * 45 = 180 degrees. On
    // the chord from (0, 0) to (2, 0) that is a half circle about (1, 0) with radius 1.
    bulged->SetBulge(0, 1.0); // a half circle
    TCadModelGoogleKMLWriter writer(doc, nullptr);
    const auto coords = CoordinatesOf(KmlText(writer));
    ASSERT_EQ(coords.size(), 5u);
    // Four vertices and the repeated first one make 5. The open polyline with the same plan shape
    // stays at 4, so the closing point comes from the closed flag and not from the shape.
    EXPECT_EQ(coords[0].size(), 5);
    EXPECT_EQ(coords[0].front(), coords[0].back()) << "a closed polyline repeats its first vertex";
    EXPECT_EQ(coords[0][2], QLatin1String("10.0000000000,10.0000000000,0.0")) << "heights are not exported";
    EXPECT_EQ(coords[1].size(), 4);
    // 360 / 4 = 90 points and the closing one make 91. The first lies at angle 0, which is 100 +
    // 10 = 110 in longitude; without a transformer the drawing's own coordinates are written.
    EXPECT_EQ(coords[2].size(), 91) << "every 4 degrees, then the first point again";
    EXPECT_EQ(coords[2].front(), QLatin1String("110.0000000000,100.0000000000,0.0"));
    EXPECT_EQ(coords[2].front(), coords[2].back());

    EXPECT_EQ(coords[3], (QStringList{QStringLiteral("0.0000000000,0.0000000000,0.0"), QStringLiteral("3.0000000000,4.0000000000,0.0"),
                                      QStringLiteral("6.0000000000,0.0000000000,0.0")}))
        << "a polyline with bulges of 0 keeps its vertices";
    // More than five points show that the half circle was divided rather than written as its
    // chord. Each point must lie at distance 1 from (1, 0); the tolerance of 1e-9 leaves room for
    // the rounding to ten decimals.
    ASSERT_GT(coords[4].size(), 5);
    for (const QString &c : coords[4]) {
        const QStringList xy = c.split(u',');
        EXPECT_NEAR(std::hypot(xy[0].toDouble() - 1, xy[1].toDouble()), 1.0, 1e-9);
    }
}

TEST(KmlWriter, TheArcThroughZeroOfTheSpecifiedExample)
{
    auto doc = CmDocument::Create();
    const double deg = std::numbers::pi / 180;
    auto arc = doc->Get_ModelSpace()->AddArc(TCadPoint3D{0, 0, 0}, 1, 350 * deg, 11 * deg);
    // Start and sweep are set outright so that the case does not hang on how AddArc turns an end
    // angle of 11 into a sweep: from 350 through 0 to 11 is 10 + 11 = 21 degrees.
    arc->Set_StartAngle(350 * deg);
    arc->Set_SweepAngle(21 * deg);
    TCadModelGoogleKMLWriter writer(doc, nullptr);
    const auto coords = CoordinatesOf(KmlText(writer));
    ASSERT_EQ(coords.size(), 1u);
    std::vector<double> angles;
    for (const QString &c : coords[0]) {
        const QStringList xy = c.split(u',');
        // atan2 gives negative angles below the axis, so 360 is added and the remainder taken: -10
        // becomes 350, and 2 stays 2.
        angles.push_back(std::fmod(std::atan2(xy[1].toDouble(), xy[0].toDouble()) / deg + 360, 360));
    }
    // The start stands twice, followed by steps of 4 degrees: 354, 358, then 362 and 366 and 370
    // read as 2, 6 and 10. The last step would pass the end, so the end angle 371, read as 11,
    // closes the list.
    const std::vector<double> expected{350, 350, 354, 358, 2, 6, 10, 11};
    ASSERT_EQ(angles.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(angles[i], expected[i], 1e-6) << i;
}

TEST(KmlWriter, StylesAreSharedByColourAndWidth)
{
    auto doc = CmDocument::Create();
    // Both layers are green but differ in line width, so a style that took its width from the
    // layer instead of the entity would split a and b below.
    AddLayer(doc, QStringLiteral("L1"), 0x00FF00, 25);
    AddLayer(doc, QStringLiteral("L2"), 0x00FF00, -3);
    const auto ms = doc->Get_ModelSpace();
    auto a = OnLayer(ms->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 0, 0}}), QStringLiteral("L1"), 0x00FF00);
    auto b = OnLayer(ms->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {2, 0, 0}}), QStringLiteral("L2"), 0x00FF00);
    a->Set_Lineweight(25);
    b->Set_Lineweight(25);
    auto byLayer = ms->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {3, 0, 0}});
    byLayer->Set_LayerName(QStringLiteral("L1"));
    // Colour 256 and width -1 mean "by layer": both are looked up in L1, which gives the same
    // green and 0.25 mm that a carries itself.
    byLayer->Set_Color(256);
    byLayer->Set_Lineweight(-1);
    auto byBlock = OnLayer(ms->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {4, 0, 0}}), QStringLiteral("L2"));
    // Colour 0 and width -2 mean "by block". The colour is set after OnLayer because that helper
    // has already made the entity red, and the black expected below shows that the later call
    // wins.
    byBlock->Set_Color(0);
    byBlock->Set_Lineweight(-2);
    OnLayer(ms->AddText(QStringLiteral("T"), TCadPoint3D{0, 0, 0}, 1), QStringLiteral("L1"), 0x00FF00);
    // This layer name is never added to the layer table, so a colour by layer has nothing to
    // resolve to and the entity is skipped. The other five of the six entities are written.
    auto missing = ms->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {5, 0, 0}});
    missing->Set_LayerName(QStringLiteral("Brak"));
    missing->Set_Color(256);

    TCadModelGoogleKMLWriter writer(doc, nullptr);
    writer.SetDefaultVisibility(TCadModelGoogleKMLWriter::TDefaultVisibility::dvHide);
    const QString kml = KmlText(writer);
    EXPECT_EQ(writer.PlacemarkCount(), 5);
    EXPECT_EQ(writer.Skipped().size(), 1) << "the entity coloured by a layer the drawing lacks";
    // One hidden mark per placemark, five in all; a count above that would mean folders or the
    // document carried one as well.
    EXPECT_EQ(kml.count(QStringLiteral("<visibility>0</visibility>")), 5);
    const QRegularExpression styleUrl(QStringLiteral("<styleUrl>#([0-9A-F]{8})</styleUrl>"));
    QStringList urls;
    for (auto it = styleUrl.globalMatch(kml); it.hasNext();)
        urls << it.next().captured(1);
    // Placemarks are written by layer: L1 holds a, byLayer and the text; L2 holds b and byBlock.
    ASSERT_EQ(urls.size(), 5);
    EXPECT_EQ(urls[0], urls[1]) << "colour and width by layer: the layer's green and 0.25 mm";
    EXPECT_EQ(urls[0], urls[3]) << "two lines of one colour and width on different layers share a box";
    EXPECT_NE(urls[2], urls[0]) << "a text and a line of the same colour get different boxes";
    EXPECT_NE(urls[4], urls[0]);
    // The three boxes are the green line, the green text and the black line; five placemarks refer
    // to them.
    EXPECT_EQ(kml.count(QStringLiteral("<Style id=")), 3);
    // A line width of 25 is written as 2.8 and a width of 0 as 0.3, so even the thinnest line
    // keeps a visible width.
    EXPECT_TRUE(kml.contains(QStringLiteral("<width>2.8</width>")));
    EXPECT_TRUE(kml.contains(QStringLiteral("<width>0.3</width>"))) << "by block counts as 0";
    EXPECT_TRUE(kml.contains(QStringLiteral("<color>FF00FF00</color>")));
    EXPECT_TRUE(kml.contains(QStringLiteral("<color>FF000000</color>"))) << "by block is black";
}

TEST(KmlWriter, BlockReferenceBecomesAMultiGeometry)
{
    auto doc = CmDocument::Create();
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("ZNAK")));
    ASSERT_TRUE(block);
    block->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 0, 0}});
    block->AddText(QStringLiteral("opis"), TCadPoint3D{0, 1, 0}, 1);
    // Inserted at (100, 200) with a scale of 2 in both plan directions and no rotation, the
    // block's line from (0, 0) to (1, 0) runs from 100 to 100 + 2 * 1 = 102 at latitude 200.
    doc->Get_ModelSpace()->InsertBlock(TCadPoint3D{100, 200, 0}, QStringLiteral("ZNAK"), 2, 2, 1, 0);
    TCadModelGoogleKMLWriter writer(doc, nullptr);
    const QString kml = KmlText(writer);
    EXPECT_TRUE(kml.contains(QRegularExpression(QStringLiteral("<Placemark>\\s*<styleUrl>"))))
        << "a block reference carries no name";
    // The members of the block become parts of one placemark, in the order of the block: the line,
    // then the text as a point.
    EXPECT_TRUE(kml.contains(QRegularExpression(QStringLiteral("<MultiGeometry>\\s*<LineString>[\\s\\S]*</LineString>\\s*"
                                                               "<Point>[\\s\\S]*</Point>\\s*</MultiGeometry>"))))
        << kml.toStdString();
    // One placemark can refer to one style, so the box of a block reference gathers what its
    // members need: a line style for the line, label and icon styles for the text.
    EXPECT_TRUE(kml.contains(QRegularExpression(QStringLiteral("<Style id=\"[0-9A-F]{8}\">\\s*<LineStyle>[\\s\\S]*"
                                                               "</LineStyle>\\s*<LabelStyle>[\\s\\S]*</LabelStyle>\\s*"
                                                               "<IconStyle>"))))
        << kml.toStdString();
    const auto coords = CoordinatesOf(kml);
    ASSERT_EQ(coords.size(), 2u);
    EXPECT_EQ(coords[0], (QStringList{QStringLiteral("100.0000000000,200.0000000000,0.0"),
                                      QStringLiteral("102.0000000000,200.0000000000,0.0")}));
}

TEST(KmlWriter, MultiPartFeaturesAndHolesKeepEveryRing)
{
    // A multipolygon read from GIS data: two parts, the first with a hole; and a lone polygon
    // with a hole.
    auto doc = CmDocument::Create();
    const auto ms = doc->Get_ModelSpace();
    auto parts = std::make_shared<CmComplexEntity>();
    auto first = parts->Get_Members()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    first->Set_Closed(true);
    // The collection that creates the hole is a temporary and is gone after this statement; the
    // shared pointer keeps the polyline alive until it is added to the interiors of its outer
    // ring.
    auto hole = std::make_shared<CmEntities>()->Add3DPoly(TCadPoint3DArray{{5, 1, 0}, {6, 1, 0}, {6, 2, 0}});
    hole->Set_Closed(true);
    first->Interiors()->AddObj(hole, true);
    parts->Get_Members()->Add3DPoly(TCadPoint3DArray{{20, 0, 0}, {30, 0, 0}, {30, 10, 0}})->Set_Closed(true);
    ms->AddObj(parts, true);
    auto lone = ms->Add3DPoly(TCadPoint3DArray{{40, 0, 0}, {50, 0, 0}, {50, 10, 0}});
    lone->Set_Closed(true);
    auto loneHole = std::make_shared<CmEntities>()->Add3DPoly(TCadPoint3DArray{{45, 1, 0}, {46, 1, 0}, {46, 2, 0}});
    loneHole->Set_Closed(true);
    lone->Interiors()->AddObj(loneHole, true);

    TCadModelGoogleKMLWriter writer(doc, nullptr);
    const QString kml = KmlText(writer);
    // One placemark per entity of the model space: the complex one with its two parts, and the
    // lone polygon.
    EXPECT_EQ(writer.PlacemarkCount(), 2);
    // The outer MultiGeometry stands for the complex entity and the inner one for its first part,
    // whose outer ring and hole are two line strings.
    EXPECT_TRUE(kml.contains(QRegularExpression(QStringLiteral("<name>Complex</name>\\s*<styleUrl>[^<]*</styleUrl>\\s*"
                                                               "<MultiGeometry>\\s*<MultiGeometry>\\s*<LineString>"))))
        << kml.toStdString();
    const auto coords = CoordinatesOf(kml);
    // Two rings of the first part, one of the second and two of the lone polygon make five. Each
    // has three vertices and its first one again, hence size 4 below, and an outer ring comes
    // before its hole.
    ASSERT_EQ(coords.size(), 5u) << kml.toStdString();
    const QString start[] = {QStringLiteral("0.0000000000,0.0000000000,0.0"), QStringLiteral("5.0000000000,1.0000000000,0.0"),
                             QStringLiteral("20.0000000000,0.0000000000,0.0"), QStringLiteral("40.0000000000,0.0000000000,0.0"),
                             QStringLiteral("45.0000000000,1.0000000000,0.0")};
    for (std::size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(coords[i].size(), 4) << i;
        EXPECT_EQ(coords[i].front(), start[i]) << i;
        EXPECT_EQ(coords[i].back(), start[i]) << "every ring is closed: " << i;
    }
}

TEST(KmlWriter, BlocksThatUnfoldWithoutBoundAreLeftOut)
{
    // Each block holds two references to the one before: the last unfolds into 2^20 lines.
    auto doc = CmDocument::Create();
    // B0 holds one line and each later block doubles the one before, so Bn unfolds into 2^n lines:
    // B3 into 8, B20 into 1,048,576. The blocks themselves are tiny; the size appears on
    // unfolding.
    for (int level = 0; level <= 20; ++level) {
        auto block = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("B%1").arg(level)));
        ASSERT_TRUE(block);
        if (level == 0) {
            block->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 0, 0}});
            continue;
        }
        for (int k = 0; k < 2; ++k)
            block->InsertBlock(TCadPoint3D{double(k), 0, 0}, QStringLiteral("B%1").arg(level - 1), 1, 1, 1, 0);
    }
    const auto ms = doc->Get_ModelSpace();
    ms->InsertBlock(TCadPoint3D{0, 0, 0}, QStringLiteral("B20"), 1, 1, 1, 0);
    ms->InsertBlock(TCadPoint3D{0, 0, 0}, QStringLiteral("B3"), 1, 1, 1, 0);
    TCadModelGoogleKMLWriter writer(doc, nullptr);
    // A starting value other than the expected one shows that the 0 checked below really came from
    // the writer.
    int code = -2;
    const QString kml = KmlText(writer, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(writer.PlacemarkCount(), 1) << "the small reference; the one of a million lines is left out";
    EXPECT_EQ(writer.Skipped().size(), 1);
    // Eight line strings are exactly those of B3, so the reference left out has not put a part of
    // its lines into the document.
    EXPECT_EQ(kml.count(QStringLiteral("<LineString>")), 8);
}

TEST(KmlWriter, EntitiesThatCannotBeExportedAreCountedNotFatal)
{
    auto doc = CmDocument::Create();
    const auto ms = doc->Get_ModelSpace();
    // With both axis vectors of length zero there is no curve to sample, so this ellipse is
    // skipped. The next one has real axes and a sweep of 0, which is drawn in full and noted as
    // converted.
    ms->AddEllipse(TCadPoint3D{0, 0, 0}, TCadPoint3D{0, 0, 0}, TCadPoint3D{0, 0, 1}, 0, 0); // no axes
    auto zeroSweep = ms->AddEllipse(TCadPoint3D{10, 0, 0}, TCadPoint3D{4, 2, 0}, TCadPoint3D{0, 0, 1}, 0, 0);
    zeroSweep->Set_SweepAngle(0);
    // The first vertex has easting -5, which the transformer refuses. One failed vertex drops the
    // whole polyline; the second vertex alone would have been fine.
    ms->Add3DPoly(TCadPoint3DArray{{-5, 0, 0}, {1, 1, 0}}); // fails the transformer
    ms->AddPoint(TCadPoint3D{3, 4, 0});
    // XML 1.0 allows neither the control characters U+0001 and U+001B nor a lone surrogate such as
    // U+D800, so they are removed from the text and the layer name. The emoji is a proper
    // surrogate pair and has to survive, so halves cannot simply be dropped one by one.
    ms->AddText(QStringLiteral("a") + QChar(0x01) + QStringLiteral("b😀") + QChar(0xD800), TCadPoint3D{0, 0, 0}, 1)
        ->Set_LayerName(QStringLiteral("w") + QChar(0x1B) + QStringLiteral("arstwa"));
    auto transformer = std::make_shared<TRecordingTransformer>();
    TCadModelGoogleKMLWriter writer(doc, transformer);
    int code = -2;
    const QString kml = KmlText(writer, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(writer.PlacemarkCount(), 3) << "the zero-sweep ellipse, the point and the text";
    int skipped = 0;
    // The entries are themselves counts, so the number of skipped entities is their sum and not
    // the size of the container.
    for (int n : writer.Skipped())
        skipped += n;
    EXPECT_EQ(skipped, 2) << "the ellipse without axes and the polyline off the transformer";
    EXPECT_EQ(writer.Converted().size(), 2) << "the ellipse, and the text with characters XML cannot carry";
    EXPECT_TRUE(kml.contains(QStringLiteral("<name>ab😀</name>"))) << kml.toStdString();
    EXPECT_TRUE(kml.contains(QStringLiteral("<name>warstwa</name>")));
    const auto coords = CoordinatesOf(kml);
    ASSERT_EQ(coords.size(), 3u);
    EXPECT_GT(coords[0].size(), 80) << "a sweep of 0 is drawn as a whole ellipse";
    EXPECT_EQ(coords[0].front(), coords[0].back());
    // The point (3, 4) comes out as 3 + 1000 and 4 + 2000. It stands second, after the ellipse,
    // since the text is on a layer of its own that sorts later.
    EXPECT_EQ(coords[1], QStringList{QStringLiteral("1003.0000000000,2004.0000000000,0.0")})
        << "the transformer's easting is the longitude";
}

TEST(KmlWriter, NothingToWriteLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.kml"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("stary");
    old.close();
    // An empty drawing gives -1 before the target is touched: the old content must still be there,
    // neither emptied nor replaced.
    EXPECT_EQ(TCadModelGoogleKMLWriter::WriteDocument(CmDocument::Create(), nullptr, path), -1);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("stary"));
    old.close();

    auto doc = CmDocument::Create();
    doc->Get_ModelSpace()->AddPoint(TCadPoint3D{1, 2, 0});
    EXPECT_EQ(TCadModelGoogleKMLWriter::WriteDocument(doc, nullptr, path), 0);
    // The same QFile object opens the path by name again, so it reads the content that the export
    // has just put there.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_TRUE(old.readAll().contains("<Point>"));
    EXPECT_THROW(TCadModelGoogleKMLWriter::WriteDocument(doc, nullptr, dir.path()), EXmlWriteError)
        << "a folder is no file to replace";
}
