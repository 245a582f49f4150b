/*
 * Pins down how the projections catalogue is stored, in the blank-separated proj.txt (version 1)
 * and the comma-separated Projections.csv (version 2). ReadAll and WriteAll create a reader-writer
 * per call, so what one call wrote reaches the next only through the file. The path must be set
 * before reading or writing, because the file name selects the layout. Further tests cover lookups
 * made straight from the file, failed writes that must leave the old bytes, the shipped catalogue
 * against the built-in transformer, the countries file and the grid names derived from an entry.
 */
#include "ProjectionsReaderWriter.h"

#include "CatalogueTestSupport.h"
#include "SimpleCoordinateTransformer.h"

#include "../common/ScratchEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace cataloguetest;

namespace {

std::vector<TProjectionData> ReadAll(const QString &aPath, QStringList *aWarnings = nullptr)
{
    // A fresh reader per call rules out rows remembered from an earlier read. The entries are
    // copied out of the owning list so that tests can compare them by value.
    TProjectionsReaderWriter rw;
    rw.SetProjectionsDatabasePath(aPath);
    TProjectionList list;
    rw.ReadDatabaase(list);
    // Assigned, not appended: warnings from an earlier call into the same list are replaced.
    if (aWarnings)
        *aWarnings = rw.Warnings();
    std::vector<TProjectionData> result;
    for (const auto &p : list)
        result.push_back(p->Data);
    return result;
}

void WriteAll(const QString &aPath, const std::vector<TProjectionData> &aEntries)
{
    // A failed write leaves through EProjectionsFileError, which the tests on failures rely on.
    TProjectionsReaderWriter rw;
    rw.SetProjectionsDatabasePath(aPath);
    TProjectionList list;
    for (const auto &d : aEntries)
        list.push_back(std::make_unique<TProjection>(d));
    rw.WriteDatabase(list);
}

std::vector<TProjectionData> SampleEntries()
{
    // Arguments are name, switch, EPSG code, smallest N and E, largest N and E, countries, PROJ
    // definition and custom parameters. The values cover what a text format can lose: Polish
    // letters, commas inside a value, fractions, very small and very large numbers, code 0 and
    // empty texts.
    return {
        Entry("Układ 2000 strefa 6", true, 2177, 5472579.5, 6391112, 6201309, 6608888.25, "Polska",
              "+proj=tmerc +lat_0=0 +lon_0=18 +k=0.999923 +x_0=6500000 +y_0=0 +ellps=GRS80 +units=m +no_defs",
              "localtrans=0,1,1,0,0,0,0,12.5,-3,1,0,0,0,0,-12.5,3;kor65=2;gridshift=1,pl_dx.grd"),
        Entry("Łódź lokalny", false, 0, -1e-5, 0.000123, 1e20, 5, "Polska,Słowacja", "", ""),
        Entry("WGS 84", true, 4326, -90, -180, 90, 180, "", "+proj=longlat +datum=WGS84 +no_defs", ""),
    };
}

} // namespace

TEST(ProjectionsCatalogue, VersionFollowsTheExactFileName)
{
    struct Case
    {
        const char *name;
        int version;
        QChar separator;
    };
    // The comparison is case-sensitive, and an unknown name gives version 0 with a null separator.
    // The version comes from the name alone: no file is created here.
    for (const Case &c : {Case{"/x/proj.txt", 1, ' '}, Case{"/x/Projections.csv", 2, ','},
                          Case{"/x/projections.csv", 0, QChar(0)}, Case{"/x/PROJ.TXT", 0, QChar(0)}}) {
        TProjectionsReaderWriter rw;
        rw.SetProjectionsDatabasePath(QString::fromUtf8(c.name));
        EXPECT_EQ(rw.DatabaseFileVersion(), c.version) << c.name;
        EXPECT_EQ(rw.Separator(), c.separator) << c.name;
    }
}

TEST(ProjectionsCatalogue, Version2RoundTripKeepsPolishNamesCountriesAndCustomParamsVerbatim)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Projections.csv");
    const auto entries = SampleEntries();
    WriteAll(path, entries);
    const QByteArray bytes = ReadBytes(path);
    EXPECT_TRUE(bytes.startsWith("NAME,ENABLED,EPSG,COUNTRIES,NMIN,EMIN,NMAX,EMAX,PROJ4DEF,CUSTOMPARAMS\r\n"));
    // The countries contain a comma and are therefore quoted. Numbers take a short form with a
    // capital E: -0.00001 becomes -1E-5 and 5 stays 5. The two commas at the end belong to the
    // empty definition and the empty custom parameters.
    EXPECT_TRUE(bytes.contains(QStringLiteral("Łódź lokalny,0,0,\"Polska,Słowacja\",-1E-5,0.000123,1E20,5,,").toUtf8()))
        << bytes.constData();
    QStringList warnings;
    // Entries are compared for equality, so the written numbers must read back to the same values.
    EXPECT_EQ(ReadAll(path, &warnings), entries);
    EXPECT_TRUE(warnings.isEmpty());
    // Writing what was read gives the same bytes.
    WriteAll(path, ReadAll(path));
    EXPECT_EQ(ReadBytes(path), bytes);
}

TEST(ProjectionsCatalogue, Version1RoundTripAndItsLegacyLineRules)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("proj.txt");
    // A disabled name with countries, doubled blanks, no custom parameters.
    ASSERT_TRUE(WriteBytes(path, "\"#Poland 2000 | Polska\"  5400000 6400000  6200000 6600000 2177 "
                                 "\"+proj=tmerc +lon_0=18\"\r\n"
                                 "short 1 2 3\r\n"
                                 " 1 2 3 4 0 \"+proj=longlat\" kor65=1 ignored\r\n"));
    QStringList warnings;
    // Three lines give two entries. The first starts with #, which marks it as disabled, and its
    // doubled blanks do not count as empty values. The second has too few values and is dropped
    // with a warning. The third starts with a blank, so its name is empty, and its custom
    // parameters end before "ignored".
    const auto read = ReadAll(path, &warnings);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], Entry("Poland 2000", false, 2177, 5400000, 6400000, 6200000, 6600000, "Polska",
                             "+proj=tmerc +lon_0=18"));
    EXPECT_EQ(read[1].Name, QString()) << "an empty first value is an enabled entry without a name";
    EXPECT_TRUE(read[1].Enabled);
    EXPECT_EQ(read[1].CustomParams, QStringLiteral("kor65=1"));
    ASSERT_EQ(warnings.size(), 1);
    // Version 1 has no header, so the line number counts from the first entry.
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("proj.txt, wiersz 2:"))) << qPrintable(warnings[0]);

    // Names with blanks are quoted; custom parameters keep only their text before a blank.
    std::vector<TProjectionData> entries = {
        Entry("a b", true, 0, 1, 2, 3, 4, "", "+proj=longlat +datum=WGS84", "kor65=1 localtrans=x"),
        Entry("Zakopane", false, 2180, 1.5, -2, 3, 4, "Polska, Słowacja", "", "")};
    WriteAll(path, entries);
    // The line break is CR LF; splitting at LF leaves the CR at the end of the expected text.
    EXPECT_EQ(ReadBytes(path).split('\n')[0],
              QByteArray("\"a b\" 1 2 3 4 0 \"+proj=longlat +datum=WGS84\" kor65=1 localtrans=x\r"));
    // The writer put the custom parameters out in full, but the reader stops at the blank. The
    // expected entry is shortened to match before the comparison.
    entries[0].CustomParams = QStringLiteral("kor65=1");
    EXPECT_EQ(ReadAll(path), entries);

    // Characters outside code page 1250 are never written as "?": the file stays as it was.
    const QByteArray before = ReadBytes(path);
    EXPECT_THROW(WriteAll(path, {Entry("Київ", true, 0, 1, 2, 3, 4)}), EProjectionsFileError);
    EXPECT_EQ(ReadBytes(path), before);
}

TEST(ProjectionsCatalogue, BadLinesAreReportedWithFileAndLineAndTheRestLoads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Projections.csv");
    ASSERT_TRUE(WriteBytes(path, "anything at all in the header\r\n"
                                 "A,1,2180,Polska,1,2,3,4,+proj=x,\r\n"
                                 "nine,1,2180,Polska,1,2,3,4,+proj=x\r\n"
                                 "\r\n"
                                 "brokenN,1,0,,1.5.3,2,3,4,,\r\n"
                                 "brokenEPSG,1,21x,,1,2,3,4,,\r\n"
                                 "B,0,,,,,,,,,extra,values\r\n"
                                 "hugeN,1,0,,1e999,2,3,4,,\r\n"));
    QStringList warnings;
    const auto read = ReadAll(path, &warnings);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], Entry("A", true, 2180, 1, 2, 3, 4, "Polska", "+proj=x"));
    // A bad number in the rectangle costs the whole row, a bad EPSG code only the code.
    EXPECT_EQ(read[1], Entry("brokenEPSG", true, 0, 1, 2, 3, 4)) << "an EPSG code that is no number keeps the entry, code 0";
    EXPECT_EQ(read[2], Entry("B", false, 0, 0, 0, 0, 0)) << "empty numbers read as 0; values past ten are ignored";
    ASSERT_EQ(warnings.size(), 4) << qPrintable(warnings.join('\n'));
    EXPECT_EQ(warnings[0], QStringLiteral("Projections.csv, wiersz 3: za mało wartości (9 zamiast 10)"));
    EXPECT_EQ(warnings[1], QStringLiteral("Projections.csv, wiersz 5: błędna liczba \"1.5.3\" w kolumnie 5"));
    EXPECT_EQ(warnings[2],
              QStringLiteral("Projections.csv, wiersz 6: kod EPSG \"21x\" w kolumnie 3 nie jest liczbą; układ wczytany bez kodu"));
    // 1e999 is beyond the range of a double and is treated like text that is no number.
    EXPECT_TRUE(warnings[3].startsWith(QStringLiteral("Projections.csv, wiersz 8: błędna liczba \"1e999\"")));

    // The older blank-separated file keeps such an entry too.
    const QString older = dir.filePath("proj.txt");
    ASSERT_TRUE(WriteBytes(older, "\"Poland 1992 | Polska\" 1 2 3 4 abc \"+proj=x\"\r\n"));
    // ReadAll replaces the four warnings from above, so the count below covers this file alone.
    const auto olderRead = ReadAll(older, &warnings);
    ASSERT_EQ(olderRead.size(), 1u);
    // In this layout the code follows the rectangle, so it is column 6 here and column 3 in the
    // newer one.
    EXPECT_EQ(olderRead[0], Entry("Poland 1992", true, 0, 1, 2, 3, 4, "Polska", "+proj=x"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("proj.txt, wiersz 1: kod EPSG \"abc\" w kolumnie 6"))) << qPrintable(warnings[0]);

    ASSERT_TRUE(WriteBytes(path, "NAME\r\n"));
    EXPECT_TRUE(ReadAll(path).empty()) << "a header alone is an empty catalogue";
}

TEST(ProjectionsCatalogue, LookupsFollowFileOrderStrictBordersAndTheSwitch)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Projections.csv");
    // The name "first" and the code 2177 both occur twice, so the lookups below show that the
    // earlier row wins.
    WriteAll(path, {Entry("off", false, 2180, 0, 0, 100, 100), Entry("first", true, 2177, 10, 10, 50, 50),
                    Entry("second", true, 2177, 0, 0, 100, 100), Entry("first", true, 1, 0, 0, 1, 1)});
    TProjectionsReaderWriter rw;
    rw.SetProjectionsDatabasePath(path);
    struct Case
    {
        double n, e;
        const char *name;
    };
    // (20, 20) lies in both enabled rectangles and the earlier row wins. (10, 20) is on the border
    // of "first", which is outside it, so "second" answers. (0, 5) and (100, 5) are on the border
    // of "second" and find nothing; the disabled "off" never answers.
    for (const Case &c : {Case{20, 20, "first"}, Case{10, 20, "second"}, Case{5, 5, "second"}, Case{0, 5, ""},
                          Case{100, 5, ""}}) {
        EXPECT_EQ(rw.GetProjectionDataByProjectedNE(c.n, c.e).Name, QString::fromUtf8(c.name)) << c.n << " " << c.e;
    }
    EXPECT_EQ(rw.GetProjectionDataByName("off").EPSGcode, 2180) << "disabled entries are found by name";
    EXPECT_EQ(rw.GetProjectionDataByEPSG(2180).Name, QStringLiteral("off"));
    // The later row of the same name, with code 1, is not reached.
    EXPECT_EQ(rw.GetProjectionDataByName("first").EPSGcode, 2177);
    EXPECT_EQ(rw.GetProjectionDataByName("First").HasData(), false) << "names are case-sensitive";
    // An empty name and code 0 both mean "not given", so there is nothing to search by.
    EXPECT_FALSE(rw.GetProjectionDataByNameOrEPSG("", 0).HasData());

    rw.SetProjectionsDatabasePath(dir.filePath("other.csv"));
    // Changing the path also drops the rows of the former file; otherwise code 2180 would still be
    // found.
    EXPECT_FALSE(rw.GetProjectionDataByEPSG(2180).HasData()) << "version 0 reads nothing";
    rw.SetProjectionsDatabasePath(dir.filePath("missing/Projections.csv"));
    // Here the name is a known one but the file cannot be opened, and that is an error rather than
    // an empty catalogue.
    EXPECT_THROW(rw.GetProjectionDataByEPSG(2180), EProjectionsFileError);
}

TEST(ProjectionsCatalogue, FailedWriteLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Projections.csv");
    WriteAll(path, SampleEntries());
    const QByteArray before = ReadBytes(path);
    if (geteuid() != 0) { // permissions do not hold back the superuser
        // Without write permission on the folder no file can be created or replaced in it, though
        // the old catalogue itself could still be opened for writing. The expected exception
        // therefore requires a write that goes through a new file.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_THROW(WriteAll(path, {Entry("only", true, 0, 0, 0, 1, 1)}), EProjectionsFileError);
        // Has to be restored before going on: the folder made below and the removal of the
        // temporary directory both need it.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(ReadBytes(path), before);
    }

    // The path is a folder that bears the catalogue's own name, so the layout is recognised and
    // the write fails only at the target.
    const QString folder = dir.filePath("folder/Projections.csv");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_THROW(WriteAll(folder, SampleEntries()), EProjectionsFileError) << "a folder is never replaced";
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(ProjectionsCatalogue, ShippedCatalogueNamesEveryBuiltInSystemAndRoundTripsByteForByte)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("Projections.csv");
    ASSERT_TRUE(QFile::copy(ShippedCatalogue(), copy));
    QStringList warnings;
    const auto entries = ReadAll(copy, &warnings);
    EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join('\n'));
    ASSERT_GE(entries.size(), 40u);
    QStringList names;
    for (const auto &e : entries) {
        // Names are the key for lookups, and a second row of the same name could not be reached by
        // name.
        EXPECT_FALSE(names.contains(e.Name)) << qPrintable(e.Name);
        names << e.Name;
        EXPECT_GT(e.EPSGcode, 0) << qPrintable(e.Name);
        // Borders are strict, so a rectangle with equal limits would hold no point at all.
        EXPECT_LT(e.MinProjectedN, e.MaxProjectedN) << qPrintable(e.Name);
        EXPECT_LT(e.MinProjectedE, e.MaxProjectedE) << qPrintable(e.Name);
        EXPECT_TRUE(e.CanUseProj4Only()) << qPrintable(e.Name);
        EXPECT_FALSE(e.Countries.isEmpty()) << qPrintable(e.Name);
    }
    // The catalogue names exactly the systems the built-in transformer takes, each once.
    QStringList builtIn;
    // Rows the transformer does not know are passed over here; a built-in system absent from the
    // catalogue shows up in the comparison below.
    for (const QString &name : names)
        if (TSimpleCoordinateTransformer::IsPrjSupported(name))
            builtIn << name;
    QStringList expected = TSimpleCoordinateTransformer::BuiltInNames();
    builtIn.sort();
    expected.sort();
    EXPECT_EQ(builtIn, expected);
    EXPECT_TRUE(names.contains("WGS 84"));
    WriteAll(copy, entries);
    // A hand edit that changes only the form of a value, such as 5.0 for 5, breaks this comparison
    // even though the catalogue still loads.
    EXPECT_EQ(ReadBytes(copy), ReadBytes(ShippedCatalogue())) << "the generator writes as the catalogue writer does";
}

TEST(ProjectionsCatalogue, CountriesFileLookups)
{
    TScratchEnvironment scratch;
    const QString file = GetCountriesFileName();
    // Makes sure the path lies inside the scratch folder before the test creates and removes the
    // file.
    ASSERT_TRUE(file.startsWith(scratch.Path()));
    EXPECT_EQ(GetCountryByLanguage("Polski"), QString()) << "no file yet";
    EXPECT_EQ(GetCountryImageIndex("Polska"), -1);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    ASSERT_TRUE(QFile::copy(ShippedCountries(), file));
    EXPECT_EQ(GetCountryByLanguage("Polski"), QStringLiteral("Polska"));
    EXPECT_EQ(GetCountryByLanguage("Українська"), QStringLiteral("Ukraina"));
    // The language must match exactly, including its capital letter.
    EXPECT_EQ(GetCountryByLanguage("polski"), QString());
    EXPECT_EQ(GetCountryImageIndex("Słowacja"), 2);
    EXPECT_EQ(GetCountryImageIndex("Atlantyda"), -1);

    ASSERT_TRUE(QFile::remove(file));
    // The columns are picture index, country and language. The second line is too short to give an
    // entry and must not disturb the first.
    ASSERT_TRUE(WriteBytes(file, "x;Polska;Polski\nonly\n"));
    EXPECT_EQ(GetCountryImageIndex("Polska"), -1) << "a broken picture index gives no picture";
    // The same row still serves the language lookup, so a bad index does not cost the whole line.
    EXPECT_EQ(GetCountryByLanguage("Polski"), QStringLiteral("Polska"));
}

TEST(ProjectionData, GridFileNamesAndKindQueries)
{
    struct Case
    {
        const char *def;
        const char *custom;
        const char *grid;
        bool uses;
    };
    // The value of nadgrids runs to the next blank or the end of the text, and a list is returned
    // whole: @a.gsb,b.gsb stays as it is. @null means no grid in PROJ and gives an empty name. For
    // gridshift a number before the comma is cut off, so 2,grid_dx.grd gives grid_dx.grd.
    for (const Case &c : {Case{"+proj=merc +nadgrids=@null +wktext", "", "", false},
                          Case{"+proj=longlat +nadgrids=pl.gsb +no_defs", "", "pl.gsb", true},
                          Case{"+proj=longlat +nadgrids=pl.gsb", "", "pl.gsb", true},
                          Case{"+proj=longlat +nadgrids=@a.gsb,b.gsb +no_defs", "", "@a.gsb,b.gsb", true},
                          Case{"", "kor65=1;gridshift=2,grid_dx.grd", "grid_dx.grd", true},
                          Case{"", "gridshift=grid_dx.grd", "grid_dx.grd", true},
                          Case{"+proj=utm +zone=34", "kor65=1", "", false}}) {
        TProjectionData d;
        d.Proj4definition = c.def;
        d.CustomParams = c.custom;
        EXPECT_EQ(d.GridShiftFileName(), QString::fromUtf8(c.grid)) << c.def << c.custom;
        EXPECT_EQ(d.UsesGridShiftFile(), c.uses) << c.def << c.custom;
    }
    TProjectionData d;
    d.Name = QStringLiteral("WGS 84");
    // The name alone makes the entry geographic, while IsMetric still says true without a
    // definition; the two queries are not opposites of each other.
    EXPECT_TRUE(d.IsLatLon());
    EXPECT_TRUE(d.IsMetric());
    // There is no definition yet that PROJ could use.
    EXPECT_FALSE(d.CanUseProj4Only());
    d.Name = QStringLiteral("WGS84");
    // Without the blank the name is not recognised; the longlat definition set below then decides
    // both queries.
    EXPECT_FALSE(d.IsLatLon());
    d.Proj4definition = QStringLiteral("+proj=longlat +datum=WGS84");
    EXPECT_TRUE(d.IsLatLon());
    EXPECT_FALSE(d.IsMetric());
    EXPECT_TRUE(d.CanUseProj4Only());
}
