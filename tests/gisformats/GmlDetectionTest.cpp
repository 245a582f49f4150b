// Schema and producer detection of GML files on small fixtures written from the tables below.
#include "GmlDetection.h"

#include "GisFormatsTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Has no quotation marks of its own, unlike the tag below. Alone in the first forty lines it gives
// schema 2, and together with a tag it gives -3.
const QByteArray BaseModel = "urn:gugik:specyfikacje:gmlas:modelPodstawowy:1.0";
// The quotation marks belong to the marker: the table expects 0 for the same text without them.
const QByteArray EgibTag = "\"ewidencjaGruntowIBudynkow:1.0\"";

// Each test gets its own fixture object, so the folder and the file counter start anew and the
// fixtures of one test cannot reach another. QTemporaryDir removes the folder when the fixture is
// destroyed.
class GmlDetection : public testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes into a folder
    // that could not be created.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    // Every call makes a new file, so a table row can be written twice and each detector gets its
    // own copy. A failed write is recorded but the path is still returned, since the fatal ASSERT
    // macros need a function returning void.
    QString Write(const QByteArray &aText)
    {
        const QString path = FDir.filePath(QStringLiteral("plik%1.gml").arg(++FCount));
        EXPECT_TRUE(gisformatstest::WriteFile(path, aText));
        return path;
    }

    /// aCount filler lines (no marker in any of them).
    static QByteArray Filler(int aCount)
    {
        QByteArray text;
        for (int i = 0; i < aCount; ++i)
            text += "  <gml:featureMember>wiersz " + QByteArray::number(i) + "</gml:featureMember>\n";
        return text;
    }

    QTemporaryDir FDir;
    int FCount = 0;
};

} // namespace

TEST_F(GmlDetection, SchemaFromTheFirstFortyLines)
{
    struct Case {
        const char *name;
        QByteArray text;
        int schema;
    };
    const Case cases[] = {
        {"land-register tag", "<gml:FeatureCollection xmlns:egb=" + EgibTag + ">\n", 3},
        {"topographic tag", "<a xmlns:bdot500=\"bazaDanychObiektowTopograficznych500:1.0\">\n", 3},
        {"utility-network tag", "<a xmlns:gesut=\"geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0\">\n", 3},
        {"base model only", "<a xmlns:ot=\"" + BaseModel + "\">\n", 2},
        {"both on different lines", "<a xmlns:ot=\"" + BaseModel + "\"\n" + Filler(30) + " xmlns:e=" + EgibTag + ">\n",
         -3},
        {"both in line 40", Filler(39) + BaseModel + " " + EgibTag + "\n", -3},
        {"tag in line 41 alone", Filler(40) + EgibTag + "\n", 0},
        {"tag without its quotation marks", "<a xmlns:egb=ewidencjaGruntowIBudynkow:1.0>\n", 0},
        {"tag in other case", "<a xmlns:egb=\"EwidencjaGruntowIBudynkow:1.0\">\n", 0},
        {"neither", Filler(5), 0},
        {"empty file", "", 0},
        {"last line without a line end", "<a xmlns:egb=" + EgibTag + ">", 3},
        {"lines ended by CR alone", Filler(39).replace('\n', '\r') + EgibTag + "\r", -0 + 3},
        {"CR alone: line 41", Filler(40).replace('\n', '\r') + EgibTag + "\r", 0},
        {"CR LF counts as one line end", Filler(39).replace("\n", "\r\n") + EgibTag + "\r\n", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectGmlSchema(Write(c.text)), c.schema);
    }
}

TEST_F(GmlDetection, UnreadableFileIsSchemaZeroButAProducerError)
{
    const QString missing = FDir.filePath(QStringLiteral("brak.gml"));
    EXPECT_EQ(DetectGmlSchema(missing), 0);
    // A path that exists but cannot be read as a file must give the same answer as a missing one.
    EXPECT_EQ(DetectGmlSchema(FDir.path()), 0) << "a folder";
    // Written as try and catch instead of EXPECT_THROW because the contents of the exception are
    // checked too.
    try {
        DetectGmlType(missing);
        // Reached only when nothing was thrown; FAIL records the error and leaves the test.
        FAIL() << "no error for a missing file";
    } catch (const EGmlDetectError &e) {
        EXPECT_EQ(e.FileName(), missing);
        EXPECT_TRUE(e.Message().contains(missing));
    }
}

TEST_F(GmlDetection, ProducerFromTheFirstDecidingLine)
{
    struct Case {
        const char *name;
        QByteArray text;
        int producer;
    };
    // An earlier line beats a later one. Within one line, the smaller number wins in the rows
    // here: GEO-INFO with EWMAPA gives 3, not 4. A cartographic object ends the scan only after
    // its own line has been searched, so EWMAPA beside it gives 3 but EWMAPA on the next line
    // gives 0.
    const Case cases[] = {
        {"description naming the system", "<gml:description>Ukl. 2000 strefa 7</gml:description>\n", 1},
        {"description in other words", "<gml:description>Układ 2000</gml:description>\n", 0},
        {"producer's site", "<!-- www.geo-system.com.pl -->\n", 2},
        {"EWMAPA", Filler(3) + "<!-- EWMAPA 14 -->\n", 3},
        {"EWOPIS exporter", "<!-- Eksporter: EWOPIS 8.4 -->\n", 3},
        {"EWOPIS without the blank", "<!-- Eksporter: EWOPIS-->\n", 0},
        {"third program", "<!-- Utworzono w: C-GEO v8 -->\n", 3},
        {"GEO-INFO cartographic object", "<bt:KR_ObiektKarto gml:id=\"OBIEKT_KARTO_1\">\n", 4},
        {"cartographic object with another id", "<bt:KR_ObiektKarto gml:id=\"K1\">\n", 0},
        {"GEO-INFO name", "<!-- GEO-INFO 7 -->\n", 4},
        {"WEGA", "<!-- Utworzono w:    WEGA 2 -->\n", 5},
        {"WEGA with one blank", "<!-- Utworzono w: WEGA 2 -->\n", 0},
        {"ADV namespace", "<a xmlns:adv=\"http://www.adv-online.de/namespaces/adv/gid/6.0\">\n", 11},
        {"WFS collection", "<wfs:FeatureCollection xmlns:wfs=\"x\">\n", 100},
        {"geoportal map service", "<a href=\"https://mapy.geoportal.gov.pl/wss/service/x\">\n", 100},
        {"geoportal host without a scheme", "<a href=\"mapy.geoportal.gov.pl/x\">\n", 0},
        {"county services namespace", "<a xmlns:ms=\"http://powiat.geoportal2.pl/ewns\">\n", 100},
        {"parcels layer", "<ms:dzialki>\n", 100},
        {"buildings layer", "<ms:budynki>\n", 100},
        {"height control layer", "<ms:Osnowa_wysokosciowa>\n", 100},
        {"horizontal control layer", "<ms:Osnowa_pozioma>\n", 100},
        {"soil contours layer", "<ms:kontury_klasyfikacyjne>\n", 100},
        {"land use layer", "<ms:uzytki>\n", 100},
        {"transactions layer", "<ms:transakcje>\n", 100},
        {"WFS answer wins over a later producer", "<wfs:FeatureCollection>\n<!-- EWMAPA -->\n", 100},
        {"within one line the lower row wins", "<!-- GEO-INFO EWMAPA -->\n", 3},
        {"also against the WFS row", "<wfs:FeatureCollection> <gml:description>Ukl. 1992", 1},
        {"cartographic object ends the scan", "<obiektPrzedstawiany/>\n<!-- EWMAPA -->\n", 0},
        {"producer on the cartographic object's line", "<obiektPrzedstawiany/><!-- EWMAPA -->\n", 3},
        {"marker in other case", "<!-- ewmapa -->\n", 0},
        {"no marker at all", Filler(200), 0},
        {"marker deep in a long file", Filler(5000) + "<!-- EWMAPA -->", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectGmlProducer(Write(c.text)), c.producer);
        // For a readable file both functions must agree; they differ in the test above, where
        // DetectGmlType has to throw.
        EXPECT_EQ(DetectGmlType(Write(c.text)), c.producer);
    }
}

TEST_F(GmlDetection, ProducerMarkersThatAreSettings)
{
    TGmlProducerSettings settings;
    settings.ProducerSiteHost = QStringLiteral("mapy.example.pl");
    settings.ThirdProgramName = QStringLiteral("GeoKalk");
    EXPECT_EQ(DetectGmlProducer(Write("<!-- mapy.example.pl -->\n"), settings), 2);
    // The new host replaces the built-in one instead of joining it: with default settings this
    // line gives 2.
    EXPECT_EQ(DetectGmlProducer(Write("<!-- www.geo-system.com.pl -->\n"), settings), 0);
    EXPECT_EQ(DetectGmlProducer(Write("<!-- Utworzono w: GeoKalk 3 -->\n"), settings), 3);

    // A setting left empty switches its marker off instead of matching every line.
    TGmlProducerSettings empty;
    empty.ProducerSiteHost.clear();
    empty.ThirdProgramName.clear();
    empty.GeoportalMapServiceHost.clear();
    empty.CountyServicesHost.clear();
    // WEGA is no setting and must survive the empty ones. The line also holds the words that
    // precede the third program's name, so an empty name that still matched would show up as 3.
    EXPECT_EQ(DetectGmlProducer(Write("<!-- Utworzono w:    WEGA -->\n"), empty), 5);
    // The path is the one from the county services row, so an empty host that matched everything
    // would give 100 here.
    EXPECT_EQ(DetectGmlProducer(Write("<a href=\"https://x/ewns\">\n"), empty), 0);
    EXPECT_EQ(DetectGmlProducer(Write(Filler(3)), empty), 0);
}

TEST_F(GmlDetection, MarkersAcrossReadBlocksOfOneLongLine)
{
    // A whole file on one line, longer than the scanner's block, with the marker placed across
    // the block boundary at every offset of its text.
    const QByteArray marker = "<!-- EWMAPA -->";
    // Has to equal the scanner's block size, 1048576 bytes; with another value the test could pass
    // without a marker ever crossing a boundary.
    const qsizetype block = 1 << 20;
    // The marker has 15 characters, so shifts 1 to 14 leave at least one on each side of the
    // boundary. At shift 8 the first block ends with "<!-- EWM" and the next begins with "APA
    // -->".
    for (qsizetype shift = 1; shift < marker.size(); ++shift) {
        SCOPED_TRACE(shift);
        QByteArray text(block - shift, 'x');
        text += marker;
        text += QByteArray(1000, 'y');
        EXPECT_EQ(DetectGmlProducer(Write(text)), 3);
    }
    // Two markers of one long line, far apart: the lower row still wins.
    QByteArray twoMarkers = "<wfs:FeatureCollection>" + QByteArray(3 * block, ' ') + "<!-- GEO-INFO -->";
    // The scanner may not settle on 100 after the first block, because the line goes on for three
    // more and its end holds the marker for 4.
    EXPECT_EQ(DetectGmlProducer(Write(twoMarkers)), 4);
    // The schema scan treats a long first line as one line.
    QByteArray schemaLine = QByteArray(2 * block - 5, ' ') + EgibTag + Filler(50) + BaseModel;
    EXPECT_EQ(DetectGmlSchema(Write(schemaLine)), 3);
}

TEST_F(GmlDetection, GeneratedCadastralHeader)
{
    // The header the benchmark's generator writes: a land-register file, no producer mark.
    const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml/3.2\"\n"
                              "    xmlns:egb=\"ewidencjaGruntowIBudynkow:1.0\"\n"
                              "    gml:id=\"fc\">\n";
    const QString path = Write(header + Filler(100) + "</gml:FeatureCollection>\n");
    EXPECT_EQ(DetectGmlSchema(path), 3);
    // The root element is gml:FeatureCollection; only the wfs: form counts as a WFS answer, so the
    // whole file is read without a decision.
    EXPECT_EQ(DetectGmlProducer(path), 0);
}
