// What convert refuses or warns about before and after reading, and the language of the batch
// commands' texts.
#include "CarthisRunSupport.h"
#include "CarthisCommandLine.h"
#include "CarthisJobs.h"
#include "TestSupport.h"

#include "../coords/ManagerTestSupport.h"
#include "../gisformats/GdalTestSupport.h"

#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

using namespace gdaltest;

namespace {

// A file that cannot be opened gives the same empty result as an empty one, so a check with
// isEmpty() also catches output that was not written.
QByteArray ReadBytesOf(const QString &aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A shapefile of one line whose .prj names aEpsg.
QString ShapefileIn(const QTemporaryDir &aDir, const QString &aName, int aEpsg)
{
    const QString path = aDir.filePath(aName);
    OGRSpatialReference srs = Srs(aEpsg);
    TDataset source = CreateVector("ESRI Shapefile", path);
    OGRLayer *layer = source->CreateLayer("drogi", &srs, wkbLineString, nullptr);
    // The line starts at (500000, 500000), the vertex whose longitude the KML test checks, so
    // moving it changes what that test expects.
    AddFeature(layer, "LINESTRING (500000 500000,500100 500050)");
    return path;
}

// A drawing of two lines in "1992": one in Poland, one far beyond any system's area.
QString DrawingWithAPointNoSystemHolds(const QTemporaryDir &aDir)
{
    const QString path = aDir.filePath(QStringLiteral("mapa.dxf"));
    const auto doc = CmDocument::Create();
    const auto ms = doc->Get_ModelSpace();
    ms->Add3DPoly(TCadPoint3DArray{TCadPoint3D{500000, 500000, 0}, TCadPoint3D{500100, 500100, 0}});
    // Only the last vertex is out of reach. The start is the same as the first line's, so a test
    // can tell an entity left whole from one whose reachable points were moved.
    ms->Add3DPoly(TCadPoint3DArray{TCadPoint3D{500000, 500000, 0}, TCadPoint3D{50000000, 50000000, 0}});
    TCadModelDxfWriter writer(doc);
    // An empty path reports that the drawing could not be written; callers that depend on the file
    // can assert on it.
    return writer.WriteFile(path) ? path : QString();
}

// Gives a block of code a known locale environment: the constructor saves and clears the four
// locale variables and then sets the given ones, and the destructor puts the old state back. The
// environment belongs to the whole process, so nothing else may rely on these variables while a
// scope lives.
class TEnvironmentScope
{
public:
    explicit TEnvironmentScope(const std::vector<std::pair<const char *, const char *>> &aValues)
    {
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            // qgetenv alone returns an empty array both for an unset variable and for one set to
            // nothing. The optional keeps the two apart, so the destructor can unset the first and
            // restore the second as empty.
            FSaved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qunsetenv(name);
        }
        // Setting comes after the loop that saves and clears, otherwise the new values would be
        // saved as the old ones. Only the four names above are restored, so aValues should name no
        // others.
        for (const auto &[name, value] : aValues)
            qputenv(name, value);
    }
    ~TEnvironmentScope()
    {
        for (const auto &[name, value] : FSaved)
            value ? qputenv(name, *value) : qunsetenv(name);
    }
    // A copy would restore the environment a second time when destroyed, perhaps over values that
    // a later scope had set.
    TEnvironmentScope(const TEnvironmentScope &) = delete;
    TEnvironmentScope &operator=(const TEnvironmentScope &) = delete;

private:
    // The names are kept as bare pointers, which works because they are the constructor's string
    // literals and outlive every scope. An empty optional means the variable was not set.
    std::vector<std::pair<const char *, std::optional<QByteArray>>> FSaved;
};

} // namespace

// convert IN IN (however the second path names it) would replace what it reads: refused, 64,
// before a byte is read or written.
TEST(ConvertChecks, OutputThatIsTheInputIsRefused)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("plan.dxf"));
    // The run works on a copy in the scratch directory, because a failing refusal would overwrite
    // the file under test.
    ASSERT_TRUE(QFile::copy(testsupport::DataPath(QStringLiteral("cadmodel/dxf/sample_block.dxf")), input));
    const QByteArray before = ReadBytesOf(input);
    ASSERT_TRUE(QFile::link(input, dir.filePath(QStringLiteral("link.dxf"))));
    // The directory must exist, because the file system resolves "sub/../plan.dxf" through it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString hardLink = dir.filePath(QStringLiteral("hard.dxf"));
    // QFile can make only symbolic links here, so the hard link needs the POSIX call. It is the
    // hardest case: both names are equally real and resolving paths leaves them different, so only
    // the file's identity shows that they are one.
    ASSERT_EQ(::link(QFile::encodeName(input).constData(), QFile::encodeName(hardLink).constData()), 0);
    // Four spellings of one file: the same string, a symbolic link, a path with a detour and a
    // hard link. Comparing the strings would catch only the first.
    for (const QString &output : {input, dir.filePath(QStringLiteral("link.dxf")), dir.filePath(QStringLiteral("sub/../plan.dxf")),
                                  hardLink}) {
        SCOPED_TRACE(qPrintable(output));
        const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), input, output});
        EXPECT_EQ(run.Status, cxUsage);
        EXPECT_TRUE(run.Err.contains(QStringLiteral("jest plikiem wejściowym"))) << qPrintable(run.Err);
        EXPECT_TRUE(run.Out.isEmpty()) << "refused before reading: " << qPrintable(run.Out);
        // Comparing the content also catches a run that reports the refusal but had already opened
        // the output for writing and so emptied the input.
        EXPECT_EQ(ReadBytesOf(input), before);
    }
    // Another file of the same content is no such case.
    const QString copy = dir.filePath(QStringLiteral("copy.dxf"));
    // The copy exists before the run, so success here also shows that an output file already being
    // there is no reason to refuse.
    ASSERT_TRUE(QFile::copy(input, copy));
    EXPECT_EQ(RunCarthisInProcess({QStringLiteral("convert"), input, copy}).Status, cxOk);
}

// A system name the program does not know is a usage error wherever it stands, also when both
// names are the same and no transformation would run.
TEST(ConvertChecks, UnknownSystemNamesAreUsageErrors)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    const QString input = testsupport::DataPath(QStringLiteral("cadmodel/dxf/sample_block.dxf"));
    const QString output = dir.filePath(QStringLiteral("out.shp"));
    struct Case {
        const char *From, *To;
        int Status;
    };
    // "EPSG:1" has the form of a valid name but no known system behind it, so a check of the form
    // alone would let it pass. The last row names one system in two ways, which is accepted just
    // like the same name given twice.
    const Case cases[] = {
        {"nonsense", "nonsense", cxUsage}, {"1992", "nonsense", cxUsage}, {"nonsense", "1992", cxUsage},
        {"EPSG:1", "EPSG:1", cxUsage},     {"1992", "1992", cxOk},         {"EPSG:2180", "1992", cxOk},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.From) + " -> " + c.To);
        // A shapefile left by an earlier row would make the check that a refused run writes
        // nothing fail, whatever the order of the rows.
        QFile::remove(output);
        const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), QStringLiteral("--from"), QString::fromUtf8(c.From),
                              QStringLiteral("--to"), QString::fromUtf8(c.To), input, output});
        EXPECT_EQ(run.Status, c.Status) << qPrintable(run.Err);
        // The message must quote the name at fault. That is From, unless From is "1992", when it
        // is To: for 1992 -> nonsense the text has to name "nonsense". The QByteArray makes the
        // comparison one of content and not of pointers.
        if (c.Status == cxUsage) {
            EXPECT_TRUE(run.Err.contains(QStringLiteral("Nieznany układ współrzędnych \"%1\"")
                                             .arg(QString::fromUtf8(QByteArray(c.From) == "1992" ? c.To : c.From))))
                << qPrintable(run.Err);
            EXPECT_FALSE(QFile::exists(output));
        } else {
            EXPECT_FALSE(ReadBytesOf(dir.filePath(QStringLiteral("out.prj"))).isEmpty()) << "the system is written";
        }
    }
}

// A source that names its own system other than --from is converted with a warning naming both.
TEST(ConvertChecks, SourceSystemOtherThanFromIsNamed)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    const QString in1992 = ShapefileIn(dir, QStringLiteral("drogi 1992.shp"), 2180);
    struct Case {
        const char *From;
        bool Warned;
    };
    // The systems are compared, not the spellings: "1992", "EPSG:2180" and "1992 ETRF89" all agree
    // with a .prj for 2180 and bring no warning, while "2000/6" and "GUGiK-80" do.
    for (const Case &c : {Case{"2000/6", true}, Case{"1992", false}, Case{"EPSG:2180", false}, Case{"1992 ETRF89", false},
                          Case{"GUGiK-80", true}}) {
        SCOPED_TRACE(c.From);
        const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), QStringLiteral("--from"), QString::fromUtf8(c.From),
                              QStringLiteral("--to"), QStringLiteral("2000/7"), in1992, dir.filePath(QStringLiteral("out.dxf"))});
        EXPECT_EQ(run.Status, cxOk) << qPrintable(run.Err);
        const QString warning = QStringLiteral("%1: plik podaje układ współrzędnych \"EPSG:2180\", a --from układ \"%2\"")
                                    .arg(in1992, QString::fromUtf8(c.From));
        // Comparing with the flag tests both directions, so a needless warning fails as well as a
        // missing one. The warning does not change the status, which stays cxOk.
        EXPECT_EQ(run.Err.contains(warning), c.Warned) << qPrintable(run.Err);
    }
}

// Without --from and --to the drawing is in the system its file names: a shapefile's .prj reaches
// the shapefile, GML and GeoJSON written from it, and KML is written in WGS 84 from it. A file
// that names no system still writes none.
TEST(ConvertChecks, TheSourcesOwnSystemGoesWithTheOutput)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    const QString in1992 = ShapefileIn(dir, QStringLiteral("drogi 1992.shp"), 2180);
    for (const char *name : {"out.shp", "out.gml", "out.geojson"}) {
        SCOPED_TRACE(name);
        const QString out = dir.filePath(QLatin1String(name));
        const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), in1992, out});
        EXPECT_EQ(run.Status, cxOk) << qPrintable(run.Err);
        TDataset written = OpenVector(out);
        ASSERT_TRUE(written) << name;
        // The layer owns this object, so the dataset has to stay open until the comparison below
        // is done.
        const OGRSpatialReference *srs = written->GetLayer(0)->GetSpatialRef();
        ASSERT_NE(srs, nullptr) << "no system written";
        OGRSpatialReference want = Srs(2180);
        // IsSame compares the definitions, so a format may store the system under another name and
        // still pass.
        EXPECT_TRUE(srs->IsSame(&want)) << srs->GetName();
    }
    const QString kml = dir.filePath(QStringLiteral("out.kml"));
    const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), in1992, kml});
    EXPECT_EQ(run.Status, cxOk) << qPrintable(run.Err);
    // (500000, 500000) in "1992" lies on its central meridian, 19° E, in Poland.
    const QRegularExpressionMatch first =
        QRegularExpression(QStringLiteral("<coordinates>\\s*([-0-9.]+),([-0-9.]+)")).match(QString::fromUtf8(ReadBytesOf(kml)));
    ASSERT_TRUE(first.hasMatch()) << qPrintable(QString::fromUtf8(ReadBytesOf(kml)).left(2000));
    // KML lists longitude first. A tolerance of 1e-7 degrees is about 7 mm at this latitude, and
    // coordinates written the other way round would put about 52 here.
    EXPECT_NEAR(first.captured(1).toDouble(), 19.0, 1e-7);
    EXPECT_GT(first.captured(2).toDouble(), 49.0);
    EXPECT_LT(first.captured(2).toDouble(), 55.0);

    // The far point does no harm in this run: with no systems given there is nothing to transform,
    // so the status is cxOk and not the cxPartial that the next test expects for the same drawing.
    const QString drawing = DrawingWithAPointNoSystemHolds(dir);
    const QString shp = dir.filePath(QStringLiteral("drawing.shp"));
    EXPECT_EQ(RunCarthisInProcess({QStringLiteral("convert"), drawing, shp}).Status, cxOk);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("drawing.prj")))) << "a DXF names no system";
}

// An entity with a point the target system cannot hold stays as it was and is counted; the rest
// is transformed, and the status says the job was partial.
TEST(ConvertChecks, EntitiesWithPointsNoSystemHoldsAreNotTransformed)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    const QString input = DrawingWithAPointNoSystemHolds(dir);
    ASSERT_FALSE(input.isEmpty());
    const QString output = dir.filePath(QStringLiteral("out.dxf"));
    // The options are joined to their values by "=" here, while other tests pass the value as a
    // separate argument; both forms have to work.
    const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), QStringLiteral("--from=1992"), QStringLiteral("--to=2000/7"), input, output});
    EXPECT_EQ(run.Status, cxPartial) << qPrintable(run.Err);
    // The number counts entities, not points: one polyline with one bad vertex gives 1.
    EXPECT_TRUE(run.Err.contains(QStringLiteral("(zapisane bez zmian): 1"))) << qPrintable(run.Err);
    const auto doc = CmDocument::Create();
    TCadModelDxfReader::Create(doc)->ReadDXF(output);
    // Both entities must come back, since the one that cannot be transformed is written too and
    // not dropped. The checks below also rely on the drawing keeping their order.
    ASSERT_EQ(doc->Get_ModelSpace()->Get_Count(), 2);
    const auto good = std::dynamic_pointer_cast<ICadModelVertexListEntity>(doc->Get_ModelSpace()->Item(0));
    const auto bad = std::dynamic_pointer_cast<ICadModelVertexListEntity>(doc->Get_ModelSpace()->Item(1));
    ASSERT_TRUE(good && bad);
    // Zone 7 has a false easting of 7500000, and this point lies about two degrees west of its
    // meridian, so X comes to about 7.36 million. Left untransformed it would still be 500000.
    EXPECT_GT(good->Get_Vertex(0).X, 7000000) << "moved into zone 7";
    // This vertex could have been transformed by itself. Finding it unchanged shows that no entity
    // is written with some points in the old system and some in the new.
    EXPECT_EQ(bad->Get_Vertex(0).X, 500000) << "left whole, as read";
    EXPECT_EQ(bad->Get_Vertex(1).X, 50000000);
}

// The environment chooses the language as command-line tools do.
// The program itself (not only the job in a test process, where GDAL is ready from the start)
// keeps the layers of a source GDAL reads apart: each KML folder's placemarks on their layer.
TEST(ConvertChecks, LayersOfAGdalSourceStayApartInTheProgram)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("obiekty.kml"));
    testsupport::WriteFileBytes(in, QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document>
<Folder><name>studnie</name><Placemark><name>S1</name><Point><coordinates>22.5,51.3,0</coordinates></Point></Placemark></Folder>
<Folder><name>drogi</name><Placemark><name>D1</name><LineString><coordinates>22.5,51.3,0 22.6,51.4,0</coordinates></LineString></Placemark></Folder>
</Document></kml>)"));
    const QString out = dir.filePath(QStringLiteral("obiekty.geojson"));
    QProcess program;
    program.start(QStringLiteral(CARTHIS_PROGRAM), {QStringLiteral("convert"), in, out});
    // The exit code and the output are complete only once the process has ended. The limit of a
    // minute turns a hanging program into a failure.
    ASSERT_TRUE(program.waitForFinished(60000));
    ASSERT_EQ(program.exitCode(), cxOk) << program.readAllStandardError().toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray features = QJsonDocument::fromJson(file.readAll())[QStringLiteral("features")].toArray();
    QStringList layers;
    // Each feature becomes "name:layer", so a placemark on the wrong layer fails even when both
    // layers exist. A missing property reads as an empty string and shows up in the comparison.
    for (const auto &feature : features)
        layers << feature[QStringLiteral("properties")][QStringLiteral("Name")].toString() + QLatin1Char(':') +
                      feature[QStringLiteral("properties")][QStringLiteral("Layer")].toString();
    // Sorting frees the test from the order in which the features are written.
    layers.sort();
    EXPECT_EQ(layers, (QStringList{QStringLiteral("D1:drogi"), QStringLiteral("S1:studnie")}));
}

TEST(CarthisLanguage, EnvironmentChoosesPolishOrEnglish)
{
    struct Case {
        std::vector<std::pair<const char *, const char *>> Env;
        TCarthisLanguage Expected;
    };
    // LC_ALL goes before LC_MESSAGES, and both before LANG: with LC_ALL=C.UTF-8 and
    // LANG=pl_PL.UTF-8 the result is English. LANGUAGE outranks them all where a real locale is
    // set, and its first entry decides, so "en_GB:pl" gives English even under a Polish LC_ALL.
    const Case cases[] = {
        {{}, TCarthisLanguage::English},
        {{{"LANG", "pl_PL.UTF-8"}}, TCarthisLanguage::Polish},
        {{{"LANG", "en_GB.UTF-8"}}, TCarthisLanguage::English},
        {{{"LC_ALL", "pl_PL.UTF-8"}, {"LANG", "en_US.UTF-8"}}, TCarthisLanguage::Polish},
        {{{"LC_ALL", "C.UTF-8"}, {"LANG", "pl_PL.UTF-8"}}, TCarthisLanguage::English},
        {{{"LC_MESSAGES", "pl_PL"}, {"LANG", "en_US.UTF-8"}}, TCarthisLanguage::Polish},
        {{{"LANGUAGE", "pl:en"}, {"LANG", "en_US.UTF-8"}}, TCarthisLanguage::Polish},
        {{{"LANGUAGE", "en_GB:pl"}, {"LC_ALL", "pl_PL.UTF-8"}}, TCarthisLanguage::English},
        {{{"LANGUAGE", "pl"}, {"LC_ALL", "C"}}, TCarthisLanguage::English}, // the C locale ignores LANGUAGE
        {{{"LANGUAGE", "pl"}}, TCarthisLanguage::English},                   // and so does no locale at all
    };
    for (const Case &c : cases) {
        // Built anew on each pass, so one row's variables are gone before the next row is tried.
        // Variables that a row does not list are unset, whatever the machine running the test has.
        const TEnvironmentScope env(c.Env);
        QString trace;
        for (const auto &[name, value] : c.Env)
            trace += QStringLiteral("%1=%2 ").arg(QLatin1String(name), QLatin1String(value));
        SCOPED_TRACE(qPrintable(trace));
        EXPECT_EQ(CarthisLanguageFromEnvironment(), c.Expected);
    }
}

// Every text of a run speaks one language: help, reports, warnings and errors.
TEST(CarthisLanguage, ProgramSpeaksTheEnvironmentsLanguageThroughout)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("plan.dxf"));
    ASSERT_TRUE(QFile::copy(testsupport::DataPath(QStringLiteral("cadmodel/dxf/sample_block.dxf")), input));
    const QString points = dir.filePath(QStringLiteral("punkty.txt"));
    QFile file(points);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The cases below quote these rows by number, so a row added above them would break the
    // expected texts. Row 1 is good, rows 2 and 3 draw their messages on the way to 2000/7, and
    // row 4 on the way to GUGiK-80.
    file.write("500000 500000\n50000000 50000000\n6500000 5800000\n500000 -30000000\n");
    file.close();
    // A road axis whose line lacks its end and whose arc has no centre: both are named in the
    // run's language.
    const QString road = dir.filePath(QStringLiteral("droga.xml"));
    QFile landXml(road);
    ASSERT_TRUE(landXml.open(QIODevice::WriteOnly));
    landXml.write("<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\">\n"
                  "<Alignments><Alignment name=\"A\"><CoordGeom>\n<Line><Start>0 0</Start></Line>\n"
                  "<Curve rot=\"cw\"><Start>0 10</Start><End>10 20</End></Curve>\n"
                  "<Line><Start>10 20</Start><End>10 30</End></Line>\n"
                  "</CoordGeom></Alignment></Alignments></LandXML>\n");
    // Closing writes out what QFile still buffers; the program started below reads the file from
    // another process.
    landXml.close();

    struct Case {
        QStringList Args;
        const char *Polish, *English; // parts of the run's output (standard output and error together)
        int Status;
    };
    // A command that gives several messages stands here once for each, as a row holds one pair of
    // texts: the 2000/7 run appears for rows 2 and 3 of the points, and the road for its line and
    // its arc. The two texts of a pair must not contain each other, since each must be absent from
    // the other language's run.
    const Case cases[] = {
        {{"--help"}, "Kod wyjścia:", "Exit status:", cxOk},
        {{"help", "transform"}, "Użycie: Carthis transform", "Usage: Carthis transform", cxOk},
        {{"frobnicate"}, "nieznane polecenie \"frobnicate\"", "unknown command \"frobnicate\"", cxUsage},
        {{"convert", input, dir.filePath("out.dxf")}, "odczytano obiektów:", "entities (", cxOk},
        {{"convert", dir.filePath("missing.dxf"), dir.filePath("out.dxf")}, "Nie można czytać pliku", "Cannot read the file",
         cxNoInput},
        {{"convert", input, input}, "jest plikiem wejściowym", "is the input", cxUsage},
        {{"convert", "--from=Atlantyda", "--to=1992", input, dir.filePath("out.dxf")}, "Nieznany układ współrzędnych",
         "Unknown coordinate system", cxUsage},
        {{"transform", "--from=1992", "--to=2000/7", points}, "Wiersz 2: punktu nie można przeliczyć",
         "Line 2: the point cannot be transformed", cxPartial},
        {{"transform", "--from=1992", "--to=2000/7", points}, "Wiersz 3: punkt leży poza obszarem",
         "Line 3: the point lies outside the area", cxPartial},
        {{"transform", "--from=1992", "--to=GUGiK-80", points}, "Wiersz 4: punktu nie można umieścić",
         "Line 4: the point cannot be placed", cxPartial},
        {{"transform", "--from=1992"}, "Podaj układ punktów", "Give the system of the points", cxUsage},
        {{"convert", road, dir.filePath("droga.dxf")}, "brak punktu Start lub End", "no Start or End point", cxOk},
        {{"convert", road, dir.filePath("droga.dxf")}, "brak punktów Start, End, Center",
         "no Start, End or Center point", cxOk},
    };
    QProcess program;
    for (const Case &c : cases)
        for (const bool polish : {true, false}) {
            SCOPED_TRACE(qPrintable((polish ? QStringLiteral("pl: ") : QStringLiteral("en: ")) + c.Args.join(' ')));
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Under a Polish LC_ALL an inherited LANGUAGE=en would turn the run English. LANG and
            // LC_MESSAGES can stay, because LC_ALL outranks them.
            env.remove(QStringLiteral("LANGUAGE"));
            env.insert(QStringLiteral("LC_ALL"), polish ? QStringLiteral("pl_PL.UTF-8") : QStringLiteral("C.UTF-8"));
            program.setProcessEnvironment(env);
            // One QProcess serves all runs, which works because the wait below sees each run end
            // before the next start.
            program.start(QStringLiteral(CARTHIS_PROGRAM), c.Args);
            ASSERT_TRUE(program.waitForFinished(60000));
            EXPECT_EQ(program.exitCode(), c.Status);
            // Help and reports may go to one stream and errors to the other, so both are joined
            // and a row need not say where its text appears.
            const QString text = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
            EXPECT_TRUE(text.contains(QString::fromUtf8(polish ? c.Polish : c.English))) << qPrintable(text);
            EXPECT_FALSE(text.contains(QString::fromUtf8(polish ? c.English : c.Polish))) << qPrintable(text);
            if (!polish) {
                // No Polish message slips through in an English run.
                for (const char *word : {"Wiersz", "Nie można", "odczytano", "Użycie", "układ "})
                    EXPECT_FALSE(text.contains(QString::fromUtf8(word))) << word << ": " << qPrintable(text);
            }
        }
}
