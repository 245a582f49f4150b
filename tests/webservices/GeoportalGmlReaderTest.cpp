// The geoportal GML reader on files shaped like the geoportal's WFS answers: counts against
// GDAL's GML driver, layers, labels, cleaned attribute strings and place names as texts.
#include "GeoportalGmlReader.h"

#include "CadModelImpl.h"
#include "GmlAttributeHelpers.h"
#include "KeyValueString.h"
#include "TestSupport.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

QString GeoportalFixture(const QString &aName)
{
    return testsupport::DataPath(QStringLiteral("webservices/geoportal/") + aName);
}

// Features GDAL's GML driver reads from the file (a copy, so that no .gfs lands beside the fixture).
long GeoportalGdalFeatureCount(const QString &aPath)
{
    // Removed together with the copy, and with whatever GDAL wrote beside it, when the function
    // returns.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.gml"));
    QFile::copy(aPath, copy);
    GDALAllRegister();
    // Limits the opening to the GML driver, so that no other driver can take the file and count it
    // differently.
    const char *drivers[] = {"GML", nullptr};
    GDALDataset *ds = static_cast<GDALDataset *>(
        GDALOpenEx(copy.toUtf8().constData(), GDAL_OF_VECTOR, drivers, nullptr, nullptr));
    // A missing or unreadable file gives -1, which can never equal a reader's count, so a
    // comparison fails visibly.
    if (!ds)
        return -1;
    long n = 0;
    // GDAL puts each feature type in a layer of its own, hence the sum. TRUE forces a count even
    // where the driver has to scan the file for it.
    for (OGRLayer *layer : ds->GetLayers())
        n += long(layer->GetFeatureCount(TRUE));
    // Closed before the temporary folder goes out of scope, since the open dataset still holds the
    // copy.
    GDALClose(ds);
    return n;
}

// Keeps what the tests need after the reader is gone: the document through a shared pointer, the
// count and the block flag as copies.
struct TGeoportalReadResult {
    std::shared_ptr<ICadModelDocument> Document;
    int Count = 0;
    bool HasBlocks = false;
};

TGeoportalReadResult GeoportalRead(const QString &aPath)
{
    TGeoportalReadResult result;
    result.Document = CmDocument::Create();
    // Tests that build a reader of their own for comparison with this result set the same height
    // first, so that the drawings are made under equal conditions.
    result.Document->Set_ActiveFontHeight(1.5);
    TGeoportalGmlReader reader(result.Document);
    reader.ReadGML(aPath);
    result.Count = reader.ObjectsCount();
    result.HasBlocks = reader.HasBlocks();
    return result;
}

// Walks the model space in drawing order and keeps the entities whose layer name and kind both
// match exactly. The result shares the entities with the document, and is empty when the layer has
// none of that kind.
std::vector<std::shared_ptr<ICadModelEntity>> GeoportalOnLayer(const std::shared_ptr<ICadModelDocument> &aDocument,
                                                               const QString &aLayer, int aKind)
{
    std::vector<std::shared_ptr<ICadModelEntity>> out;
    const auto ms = aDocument->Get_ModelSpace();
    for (int i = 0; i < ms->Get_Count(); ++i)
        if (ms->Item(i)->Get_LayerName() == aLayer && ms->Item(i)->Get_EntityType() == aKind)
            out.push_back(ms->Item(i));
    return out;
}

// Sorted, so the expected lists do not depend on the order of the features in the file. The kind
// filter makes the cast below hold, as only text entities get there.
QStringList GeoportalTexts(const std::shared_ptr<ICadModelDocument> &aDocument, const QString &aLayer)
{
    QStringList texts;
    for (const auto &e : GeoportalOnLayer(aDocument, aLayer, cmeText))
        texts << std::dynamic_pointer_cast<ICadModelTextEntity>(e)->Get_TextString();
    texts.sort();
    return texts;
}

// Sets the global model version for one scope and puts the old one back in the destructor, which
// also runs when a failed ASSERT leaves the test early.
class TGeoportalModelVersionScope
{
public:
    // The old value is taken in the initializer, before the body changes the global; the other way
    // round the destructor would restore the new version.
    explicit TGeoportalModelVersionScope(int aVersion) : fOld(BaseMapModelVersion) { SetBaseMapModelVersion(aVersion); }
    ~TGeoportalModelVersionScope() { SetBaseMapModelVersion(fOld); }

private:
    int fOld;
};

} // namespace

TEST(GeoportalGmlReaderTest, RulesNameParcelNumbersAndSymbolsByStandard)
{
    // S1 and S2 are the symbol names expected for a model version: the first for rules 0 and 2,
    // the second for rules 3 and 4.
    struct TCase {
        int Version;
        QString S1, S2;
    } cases[] = {{2, QStringLiteral("ospp01"), QStringLiteral("ossp03")}, {3, QStringLiteral("ospb"), QStringLiteral("ossp")}};
    for (const TCase &c : cases) {
        // Must stand before the rules are fetched, because the symbol names are settled by the
        // version in force at that moment.
        TGeoportalModelVersionScope version(c.Version);
        const TGmRuleList rules = TGeoportalGmlReader::GetGeoportalRules();
        // An ASSERT, since the fixed indexes below, up to 18, need the list to be this long. A
        // rule inserted ahead of them shifts those positions too.
        ASSERT_EQ(rules.size(), 29u);
        EXPECT_EQ(KvGetValue(rules[0]->EntityProps, QStringLiteral("SN")), c.S1);
        EXPECT_EQ(KvGetValue(rules[2]->EntityProps, QStringLiteral("SN")), c.S1);
        EXPECT_EQ(KvGetValue(rules[3]->EntityProps, QStringLiteral("SN")), c.S2);
        EXPECT_EQ(KvGetValue(rules[4]->EntityProps, QStringLiteral("SN")), c.S2);
        // The parcel-number rules name the feature type itself and a geometry the processor knows.
        EXPECT_EQ(rules[17]->XML_ElementName, QStringLiteral("ms:numery_dzialek"));
        // The same feature type is covered under a second prefix, since services name it either
        // way.
        EXPECT_EQ(rules[18]->XML_ElementName, QStringLiteral("WMS:numery_dzialek"));
        EXPECT_EQ(rules[17]->DestType, QStringLiteral("GM_Point"));
        for (const auto &rule : rules) {
            EXPECT_TRUE(rule->GPPT);
            // The element name has to begin with the rule's own namespace prefix and a colon, as
            // "ms:numery_dzialek" does for "ms".
            EXPECT_TRUE(rule->XML_ElementName.startsWith(rule->XML_NsId + QLatin1Char(':')));
        }
    }
}

TEST(GeoportalGmlReaderTest, LabelLookupTakesNamesInOrderAndAnyCase)
{
    // Upper is the matched name in capitals, however it was written in the attributes or in the
    // list of names; without a match both outputs stay empty.
    struct TCase {
        QString XData, Names, Upper, Value;
        bool Found;
    } cases[] = {
        {QStringLiteral("NUMER_DZ=13"), QStringLiteral("NUMER_DZIALKI,NUMER_DZ"), QStringLiteral("NUMER_DZ"),
         QStringLiteral("13"), true},
        {QStringLiteral("NUMER_DZ=13;NUMER_DZIALKI=12/1"), QStringLiteral("NUMER_DZIALKI,NUMER_DZ"),
         QStringLiteral("NUMER_DZIALKI"), QStringLiteral("12/1"), true},
        {QStringLiteral("NR_PUNKTU=6131"), QStringLiteral("nr_punktu"), QStringLiteral("NR_PUNKTU"), QStringLiteral("6131"), true},
        {QStringLiteral("Nr_Punktu=77"), QStringLiteral("nr_punktu"), QStringLiteral("NR_PUNKTU"), QStringLiteral("77"), true},
        {QStringLiteral("INNE=1"), QStringLiteral("nr_punktu"), QString(), QString(), false},
    };
    for (const TCase &c : cases) {
        QString upper, value;
        // The order of the names decides, not that of the attributes: in the second case
        // NUMER_DZ=13 stands first, yet 12/1 is taken because NUMER_DZIALKI is asked for first. In
        // the first case that name is missing, and the lookup falls through to NUMER_DZ.
        EXPECT_EQ(TGeoportalGmlReader::GetLabelByAttr(c.XData, c.Names, upper, value), c.Found) << qPrintable(c.XData);
        EXPECT_EQ(upper, c.Upper) << qPrintable(c.XData);
        EXPECT_EQ(value, c.Value) << qPrintable(c.XData);
    }
}

TEST(GeoportalGmlReaderTest, ParcelsGetLayersLabelsAndCleanAttributes)
{
    const QString path = GeoportalFixture(QStringLiteral("parcels.gml"));
    const TGeoportalReadResult r = GeoportalRead(path);
    // GDAL serves as an independent count, and the fixed number below it guards against both
    // readers missing the same feature.
    EXPECT_EQ(r.Count, GeoportalGdalFeatureCount(path));
    // Three parcels, one building and one parcel-number point. The label texts drawn for them are
    // entities, not features, and do not count.
    EXPECT_EQ(r.Count, 5);

    const auto parcels = GeoportalOnLayer(r.Document, QStringLiteral("Geoportal_dzialki-granice"), cmePolyline);
    ASSERT_EQ(parcels.size(), 3u);
    for (const auto &p : parcels) {
        const QString x = p->Get_XDataString();
        EXPECT_EQ(KvGetValue(x, QStringLiteral("KOD")), QStringLiteral("GPDZI")) << qPrintable(x);
        // Keys the reader uses while converting, and the namespace prefix of the attribute names,
        // must not remain in the finished attributes.
        for (const char *gone : {"GNt=", "GPt=", "GOn=", "RULE=", "ms:"})
            EXPECT_FALSE(x.contains(QLatin1String(gone))) << gone << " in " << qPrintable(x);
        EXPECT_EQ(p->Get_Color(), 256);
    }
    // Numbers from "NUMER_DZIALKI", from "NUMER_DZ" alone and from a lower-case name.
    EXPECT_EQ(GeoportalTexts(r.Document, QStringLiteral("Geoportal_dzialki-numery")),
              (QStringList{QStringLiteral("12/1"), QStringLiteral("13"), QStringLiteral("14")}));
    // Each parcel gets a second text with its full identifier on a layer of its own, so numbers
    // and identifiers can be shown separately.
    EXPECT_EQ(GeoportalTexts(r.Document, QStringLiteral("Geoportal_dzialki-ID")),
              (QStringList{QStringLiteral("146518_8.0101.12/1"), QStringLiteral("146518_8.0101.13"),
                           QStringLiteral("146518_8.0101.14")}));
    for (const auto &t : GeoportalOnLayer(r.Document, QStringLiteral("Geoportal_dzialki-numery"), cmeText)) {
        EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<ICadModelTextEntity>(t)->Get_Height(), 2.5);
        EXPECT_EQ(std::dynamic_pointer_cast<ICadModelTextEntity>(t)->Get_Alignment(), 14);
    }
    EXPECT_EQ(GeoportalTexts(r.Document, QStringLiteral("Geoportal_budynki-ID")),
              QStringList{QStringLiteral("146518_8.0101.12/1.1_BUD")});
    // The parcel-number points find their rule.
    const auto numbers = GeoportalOnLayer(r.Document, QStringLiteral("Geoportal_numery_dzialek"), cmeSymbol);
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_EQ(KvGetValue(numbers[0]->Get_XDataString(), QStringLiteral("KOD")), QStringLiteral("GPNUMDZ"));
    // The parcel-number point is drawn as a symbol; files that yield no entities leave this flag
    // false.
    EXPECT_TRUE(r.HasBlocks);
    // Northing first in the file: the first parcel's first vertex is at easting 637000.
    const auto first = std::dynamic_pointer_cast<ICadModelPolylineEntity>(parcels[0]);
    // The file's pair 488000 637000 is swapped on reading, so X holds the easting and Y the
    // northing.
    EXPECT_DOUBLE_EQ(first->Get_Vertex(0).X, 637000.0);
    EXPECT_DOUBLE_EQ(first->Get_Vertex(0).Y, 488000.0);
}

TEST(GeoportalGmlReaderTest, ControlPointsTakeTheSymbolsOfTheStandardInUse)
{
    const QString path = GeoportalFixture(QStringLiteral("control_points.gml"));
    for (int version : {2, 3}) {
        // Opened before the file is read and closed at the end of each pass, so version 3 does not
        // start from what version 2 left behind.
        TGeoportalModelVersionScope scope(version);
        const TGeoportalReadResult r = GeoportalRead(path);
        EXPECT_EQ(r.Count, GeoportalGdalFeatureCount(path));
        const auto base = GeoportalOnLayer(r.Document, QStringLiteral("Geoportal_osnowa_bazowa_pozioma"), cmeSymbol);
        const auto height = GeoportalOnLayer(r.Document, QStringLiteral("Geoportal_osnowa_pionowa"), cmeSymbol);
        ASSERT_EQ(base.size(), 2u);
        ASSERT_EQ(height.size(), 1u);
        // The same pairs of names as in the rules test, here checked on the drawn symbols and not
        // on the rules alone.
        const QString s1 = version > 2 ? QStringLiteral("ospb") : QStringLiteral("ospp01");
        const QString s2 = version > 2 ? QStringLiteral("ossp") : QStringLiteral("ossp03");
        QStringList numbers;
        for (const auto &b : base) {
            const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(b);
            EXPECT_EQ(symbol->Get_Name(), s1);
            // The point's number is an attribute of the symbol itself, not a separate text on a
            // label layer as with parcels. The ASSERT protects the access to item 0.
            ASSERT_EQ(symbol->GetAttributes()->Get_Count(), 1);
            numbers << std::dynamic_pointer_cast<ICadModelTextEntity>(symbol->GetAttributes()->Item(0))->Get_TextString();
        }
        numbers.sort();
        // "nr_punktu" and "NR_PUNKTU" both label.
        EXPECT_EQ(numbers, (QStringList{QStringLiteral("6131-1-2701"), QStringLiteral("6131-1-2702")}));
        // The height network takes the second symbol of the pair, so mixing up the two kinds of
        // points would show here.
        EXPECT_EQ(std::dynamic_pointer_cast<ICadModelSymbolEntity>(height[0])->Get_Name(), s2);
        // The prefix is removed for this namespace as well, not only for the ms: names of the
        // parcels.
        EXPECT_FALSE(height[0]->Get_XDataString().contains(QLatin1String("ewns:")));
        EXPECT_TRUE(r.HasBlocks);
    }
}

TEST(GeoportalGmlReaderTest, PlaceNamesAfterABoundaryBecomeTexts)
{
    const QString path = GeoportalFixture(QStringLiteral("names.gml"));
    const TGeoportalReadResult r = GeoportalRead(path);
    EXPECT_EQ(r.Count, GeoportalGdalFeatureCount(path));
    // One municipality boundary and two place names.
    EXPECT_EQ(r.Count, 3);
    // The boundary comes first in the file; the names behind it are still converted.
    EXPECT_TRUE(GeoportalOnLayer(r.Document, QStringLiteral("Geoportal_nazwy"), cmeSymbol).empty());
    const auto names = GeoportalOnLayer(r.Document, QStringLiteral("Geoportal_nazwy"), cmeText);
    // Two texts for two name features: each place name becomes the text itself instead of a symbol
    // with a label.
    ASSERT_EQ(names.size(), 2u);
    QStringList texts;
    for (const auto &n : names) {
        const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(n);
        texts << text->Get_TextString();
        EXPECT_DOUBLE_EQ(text->Get_Height(), 5.0);
        // The text carries the place's attributes.
        EXPECT_EQ(KvGetValue(n->Get_XDataString(), QStringLiteral("RODZAJ")), QStringLiteral("wieś"));
    }
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Dąbrowa"), QStringLiteral("Sadowa")}));
    // The boundary gives three entities from one feature: its outline and two labels, the name and
    // the identifier, each on a separate layer.
    EXPECT_EQ(GeoportalTexts(r.Document, QStringLiteral("Geoportal_gminy-nazwa")), QStringList{QStringLiteral("Łomianki")});
    EXPECT_EQ(GeoportalTexts(r.Document, QStringLiteral("Geoportal_gminy-ID")), QStringList{QStringLiteral("1432")});
    EXPECT_EQ(GeoportalOnLayer(r.Document, QStringLiteral("Geoportal_gminy"), cmePolyline).size(), 1u);
}

// Names hold parentheses and semicolons ("Dąbrowa (Kolonia)"): the attributes keep them escaped,
// the drawn labels and place names show them as written.
TEST(GeoportalGmlReaderTest, LabelsShowNamesAsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray gml = testsupport::ReadFileBytes(GeoportalFixture(QStringLiteral("names.gml")));
    // The search text runs from the opening tag to the next "<", so only a value that matches in
    // full is replaced. If the fixture changed and nothing matched, the expectations below would
    // fail.
    gml.replace("<ms:JPT_NAZWA_>Łomianki<", "<ms:JPT_NAZWA_>Łomianki (gm. miejsko-wiejska)<");
    // The semicolon separates the pairs of an attribute string, so an unescaped one would cut this
    // identifier short at 14.
    gml.replace("<ms:id>1432<", "<ms:id>14;32|a<");
    gml.replace("<ms:NAZWAGLOWNA>Dąbrowa<", "<ms:NAZWAGLOWNA>Dąbrowa (Kolonia); Stara<");
    const QString path = dir.filePath(QStringLiteral("names.gml"));
    testsupport::WriteFileBytes(path, gml);
    const TGeoportalReadResult r = GeoportalRead(path);
    ASSERT_EQ(r.Count, 3);
    EXPECT_EQ(GeoportalTexts(r.Document, QStringLiteral("Geoportal_nazwy")),
              (QStringList{QStringLiteral("Dąbrowa (Kolonia); Stara"), QStringLiteral("Sadowa")}));
    EXPECT_EQ(GeoportalTexts(r.Document, QStringLiteral("Geoportal_gminy-nazwa")),
              QStringList{QStringLiteral("Łomianki (gm. miejsko-wiejska)")});
    // The label shows the complete value, so it was turned back from its escaped form before
    // drawing.
    EXPECT_EQ(GeoportalTexts(r.Document, QStringLiteral("Geoportal_gminy-ID")), QStringList{QStringLiteral("14;32|a")});
    const auto boundary = GeoportalOnLayer(r.Document, QStringLiteral("Geoportal_gminy"), cmePolyline);
    ASSERT_EQ(boundary.size(), 1u);
    // The attribute string still holds the escaped form: "(" is stored as #$28 and ")" as #$29,
    // their hexadecimal character codes.
    EXPECT_EQ(KvGetValue(boundary[0]->Get_XDataString(), QStringLiteral("JPT_NAZWA_")),
              QStringLiteral("Łomianki #$28gm. miejsko-wiejska#$29"));
}

TEST(GeoportalGmlReaderTest, EmptyOrMissingFilesReadNothing)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.gml"));
    // A file of zero bytes is not even XML, while the next one is well formed but has no members;
    // the third path does not exist. All three must end the same way, without an exception.
    testsupport::WriteFileBytes(empty, QByteArray());
    const QString collection = dir.filePath(QStringLiteral("none.gml"));
    testsupport::WriteFileBytes(collection, "<wfs:FeatureCollection xmlns:wfs=\"http://www.opengis.net/wfs/2.0\"/>");
    for (const QString &path : {empty, collection, dir.filePath(QStringLiteral("missing.gml"))}) {
        const TGeoportalReadResult r = GeoportalRead(path);
        EXPECT_EQ(r.Count, 0) << qPrintable(path);
        EXPECT_FALSE(r.HasBlocks);
        // The document itself is usable after a failed read, with an empty model space.
        EXPECT_EQ(r.Document->Get_ModelSpace()->Get_Count(), 0);
    }
}

namespace {

// What a reader made, entity by entity: kind, layer, attributes and text.
QStringList GeoportalEntityLines(const std::shared_ptr<ICadModelEntities> &aEntities)
{
    QStringList lines;
    for (int i = 0; i < aEntities->Get_Count(); ++i) {
        const auto e = aEntities->Item(i);
        // Coordinates are not part of the line, so equal lines show the same kinds, layers,
        // attributes and texts but say nothing about geometry.
        QString line = QString::number(e->Get_EntityType()) + QLatin1Char('|') + e->Get_LayerName() + QLatin1Char('|') +
                       e->Get_XDataString();
        // The cast gives null for anything but a text, so only texts get a fourth field.
        if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(e))
            line += QLatin1Char('|') + text->Get_TextString();
        lines << line;
    }
    return lines;
}

} // namespace

// Features are finished in batches while the file is read: batches of one feature give the
// entities a whole-file batch gives (each batch's labels follow its own features rather than all
// features), and a sink receives the same entities while the document keeps only the tables they
// need.
TEST(GeoportalGmlReaderTest, BatchesAndASinkGiveTheSameDrawing)
{
    for (const char *fixture : {"parcels.gml", "control_points.gml", "names.gml"}) {
        SCOPED_TRACE(fixture);
        const QString path = GeoportalFixture(QString::fromLatin1(fixture));
        // The reference drawing, read with the reader's own batch size; both other readings are
        // measured against it.
        const TGeoportalReadResult whole = GeoportalRead(path);
        QStringList expected = GeoportalEntityLines(whole.Document->Get_ModelSpace());
        // Without this, three empty drawings would agree with one another and the test would prove
        // nothing.
        ASSERT_FALSE(expected.isEmpty());
        expected.sort();
        // Takes the list by value, so the sort works on a copy. Sorting is needed because small
        // batches mix labels and features in another order.
        const auto sorted = [](QStringList aLines) {
            aLines.sort();
            return aLines;
        };

        const auto byOne = CmDocument::Create();
        byOne->Set_ActiveFontHeight(1.5);
        TGeoportalGmlReader oneByOne(byOne);
        // Has to be set before ReadGML; with 1, each feature is finished together with its labels
        // before the next.
        oneByOne.BatchFeatures = 1;
        oneByOne.ReadGML(path);
        EXPECT_EQ(oneByOne.ObjectsCount(), whole.Count);
        EXPECT_EQ(sorted(GeoportalEntityLines(byOne->Get_ModelSpace())), expected);

        const auto kept = CmDocument::Create();
        kept->Set_ActiveFontHeight(1.5);
        TGeoportalGmlReader streamed(kept);
        streamed.BatchFeatures = 1;
        const auto received = std::make_shared<CmEntities>();
        int batches = 0;
        // The sink captures local variables by reference, which holds because ReadGML delivers its
        // batches before it returns.
        streamed.BatchSink = [&](const std::shared_ptr<ICadModelEntities> &aBatch) {
            ++batches;
            for (int i = 0; i < aBatch->Get_Count(); ++i)
                received->AddObj(aBatch->Item(i), true);
        };
        streamed.ReadGML(path);
        EXPECT_EQ(streamed.ObjectsCount(), whole.Count);
        // One batch for each feature that gave entities.
        EXPECT_GT(batches, 1);
        EXPECT_LE(batches, whole.Count);
        EXPECT_EQ(streamed.HasBlocks(), whole.HasBlocks);
        EXPECT_EQ(sorted(GeoportalEntityLines(received)), expected);
        // With a sink the entities go only there. That keeps the drawing from growing with the
        // file, so a caller that sets a sink must keep what it needs.
        EXPECT_EQ(kept->Get_ModelSpace()->Get_Count(), 0);
        // Every layer of what was handed on is in the caller's drawing, labels' layers included.
        for (int i = 0; i < received->Get_Count(); ++i)
            EXPECT_TRUE(kept->Get_Layers()->GetByName(received->Item(i)->Get_LayerName()))
                << qPrintable(received->Item(i)->Get_LayerName());
    }
}

// Progress follows the file through all batches: it never goes back, passes through the middle
// of the file and ends at 100, rather than running from 0 to 100 for every batch.
TEST(GeoportalGmlReaderTest, ProgressFollowsTheFileAcrossBatches)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("many.gml"));
    {
        // The inner block closes and flushes the file before the reader opens it.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wfs:FeatureCollection "
                  "xmlns:wfs=\"http://www.opengis.net/wfs/2.0\" xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
                  "xmlns:ms=\"http://mapserver.gis.umn.edu/mapserver\">\n");
        // About 2 MB: several of the reader's buffers.
        for (int i = 0; i < 6000; ++i) {
            const QByteArray n = QByteArray::number(i);
            // A grid of squares with sides of 10, a hundred to a row, that never touch. For i =
            // 250 the corner is 488000 + 50 * 20 = 489000 and 637000 + 2 * 30 = 637060.
            const int x0 = 488000 + (i % 100) * 20, y0 = 637000 + (i / 100) * 30;
            const QByteArray x = QByteArray::number(x0), y = QByteArray::number(y0);
            const QByteArray x1 = QByteArray::number(x0 + 10), y1 = QByteArray::number(y0 + 10);
            // The ring has five points, the last equal to the first, as a GML ring must be closed.
            // Here x is the northing, which this CRS puts first.
            out.write("<wfs:member><ms:dzialki gml:id=\"dzialki." + n + "\"><ms:msGeometry><gml:Polygon gml:id=\"p." + n +
                      "\" srsName=\"urn:ogc:def:crs:EPSG::2180\"><gml:exterior><gml:LinearRing><gml:posList "
                      "srsDimension=\"2\">" + x + " " + y + " " + x + " " + y1 + " " + x1 + " " + y1 + " " + x1 + " " + y +
                      " " + x + " " + y + "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></ms:msGeometry>"
                      "<ms:ID_DZIALKI>146518_8.0101." + n + "</ms:ID_DZIALKI><ms:NUMER_DZIALKI>" + n +
                      "</ms:NUMER_DZIALKI></ms:dzialki></wfs:member>\n");
        }
        out.write("</wfs:FeatureCollection>\n");
    }
    const auto document = CmDocument::Create();
    TGeoportalGmlReader reader(document);
    // 6000 features in batches of 500 make 12 batches, enough for a percentage that restarted with
    // each batch to show.
    reader.BatchFeatures = 500;
    std::vector<double> reported;
    // Only the percentage is recorded; the text and the flag passed by reference are left alone.
    reader.ProgressCallbackProc = [&](double aPercent, const QString &, bool &) { reported.push_back(aPercent); };
    reader.ReadGML(path);
    EXPECT_EQ(reader.ObjectsCount(), 6000);
    // Must hold before back() is used below, which is undefined for an empty vector.
    ASSERT_FALSE(reported.empty());
    // Equal neighbours pass, so a value may be reported twice, but a fall from 100 to 0 between
    // batches fails.
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_DOUBLE_EQ(reported.back(), 100.0);
    // Reports of 0 and 100 alone would satisfy the checks above; this one asks for at least one
    // value from inside the file.
    EXPECT_TRUE(std::any_of(reported.begin(), reported.end(), [](double p) { return p > 20 && p < 80; }));
}
