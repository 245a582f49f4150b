// The point services over a sheet's points: heights from a grid (through a scripted raster
// connector: values, no data, outside, an unreadable file), the nearest height of a point file,
// map sheets, system names, the geoportal question above 50 points, and the 1992 points sent to
// the geoportal (unchanged, transformed, or passed over when no transformer exists).
#include "BrenlowPoints.h"
#include "BrenlowSheetTestSupport.h"
#include "StdDialogs.h"
#include "VozaDuzPointServices.h"

#include "../coords/ManagerTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using brenlowtest::TMemoryBrenlowSheet;

namespace {

// Answers pixels from a table by (northing, easting); records what was asked.
class TScriptedGridConnector : public IBrenlowGridConnector
{
public:
    struct Shared
    {
        bool Supported = true;
        bool Georeferenced = true;
        std::map<std::pair<double, double>, std::pair<int, double>> Pixels; // -> answer, value
        QStringList Calls;
    };
    explicit TScriptedGridConnector(std::shared_ptr<Shared> aShared) : FShared(std::move(aShared)) {}
    qintptr MvGDALOpen(const QByteArray &aFileNameUtf8, int aAccess) override
    {
        FShared->Calls << QStringLiteral("open %1 %2").arg(QString::fromUtf8(aFileNameUtf8)).arg(aAccess);
        return FShared->Supported ? 42 : 0;
    }
    void MvGDALClose(qintptr aHandle) override { FShared->Calls << QStringLiteral("close %1").arg(aHandle); }
    int MvGdalGetPixelValue(qintptr, double aFirst, double aSecond, double &aValue) override
    {
        const auto found = FShared->Pixels.find({aFirst, aSecond});
        if (found == FShared->Pixels.end())
            return 3;
        aValue = found->second.second;
        return found->second.first;
    }
    void MvGdalGetImageSize(int &aWidth, int &aHeight) override
    {
        aWidth = 200;
        aHeight = 100;
    }
    int MvGdalGetGeoTransform(double aTransform[6]) override
    {
        const double transform[6] = {7500000, 0.5, 0, 5601000, 0, -0.5};
        std::copy(transform, transform + 6, aTransform);
        return FShared->Georeferenced ? 0 : 1;
    }

private:
    std::shared_ptr<Shared> FShared;
};

class VozaDuzPointServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Grid = std::make_shared<TScriptedGridConnector::Shared>();
        SetBrenlowGridConnectorFactory([this] { return std::make_unique<TScriptedGridConnector>(Grid); });
        SetMessageDialogHook([this](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64) {
            Messages << aMsg;
            return Answer;
        });
    }
    void TearDown() override
    {
        SetBrenlowGridConnectorFactory({});
        SetBrenlowInputQuery({});
        SetMessageDialogHook({});
    }
    // The sheet's points with each result written into its row (column 9).
    std::shared_ptr<ICadPoint3DEnumerable> Points()
    {
        auto sheet = std::shared_ptr<TMemoryBrenlowSheet>(&Sheet, [](TMemoryBrenlowSheet *) {});
        return std::make_shared<TBrenlowPoint3DEnumerable>(sheet, TBrenlowScanLimits{}, Cursor);
    }
    TGetDoubleProc WriteHeight()
    {
        return [this](double aValue) { Sheet.SetCellText(Cursor->CurrentRow, 9, InvariantFloatToStrF(aValue, 2)); };
    }
    TGetStrProc WriteText()
    {
        return [this](const QString &aText) { Sheet.SetCellText(Cursor->CurrentRow, 9, aText); };
    }

    TMemoryBrenlowSheet Sheet;
    std::shared_ptr<TBrenlowRowCursor> Cursor = std::make_shared<TBrenlowRowCursor>();
    std::shared_ptr<TScriptedGridConnector::Shared> Grid;
    QStringList Messages;
    QStringList Statuses;
    int Answer = mrYes;
};

} // namespace

TEST_F(VozaDuzPointServicesTest, GridHeightsPerRowWithNoDataAndOutsideCounted)
{
    Sheet.SetRow(1, QStringLiteral("X"), QStringLiteral("Y"));
    Sheet.SetRow(2, QStringLiteral("5600900"), QStringLiteral("7500010"));
    Sheet.SetRow(3, QStringLiteral("5600800"), QStringLiteral("7500020")); // no data
    Sheet.SetRow(4, QStringLiteral("5600700"), QStringLiteral("7500030"));
    Sheet.SetRow(5, QStringLiteral("1"), QStringLiteral("1")); // outside
    Grid->Pixels[{5600900, 7500010}] = {0, 101.234};
    Grid->Pixels[{5600800, 7500020}] = {2, 0};
    Grid->Pixels[{5600700, 7500030}] = {1, 99.5};
    EXPECT_TRUE(TVozaDuzPointServices::ElevationsFromGridEnabled());
    TVozaDuzPointServices::ElevationsFromGrid(Points(), QStringLiteral("/data/siatka ł.asc"), WriteHeight(),
                                              [this](const QString &aText) { Statuses << aText; });
    EXPECT_EQ(Sheet.Written, (QStringList{QStringLiteral("2,9=101.23"), QStringLiteral("4,9=99.50")}));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], QStringLiteral("Odczytano 2 punktów.\nPominięto 1 punktów z powodu braku danych wysokościowych.\n"
                                          "Pominięto 1 punktów poza obszarem siatki.\nRozmiar siatki w pikselach: 200x100\n"
                                          "Rozmiar rzeczywisty: 100.000x50.000\nPoczątek: 5601000.00 7500000.00"));
    EXPECT_TRUE(Statuses.isEmpty());
    EXPECT_EQ(Grid->Calls, (QStringList{QStringLiteral("open /data/siatka ł.asc 0"), QStringLiteral("close 42")}));
}

TEST_F(VozaDuzPointServicesTest, GridSummaries)
{
    // Every point read: the summary goes to the status alone.
    Sheet.SetRow(1, QStringLiteral("5600900"), QStringLiteral("7500010"));
    Grid->Pixels[{5600900, 7500010}] = {0, 10};
    TVozaDuzPointServices::ElevationsFromGrid(Points(), QStringLiteral("a.asc"), WriteHeight(),
                                              [this](const QString &aText) { Statuses << aText; });
    EXPECT_EQ(Statuses, QStringList{QStringLiteral("Odczytano 1 punktów.")});
    EXPECT_TRUE(Messages.isEmpty());

    // All outside: a warning with the size.
    Grid->Pixels.clear();
    TVozaDuzPointServices::ElevationsFromGrid(Points(), QStringLiteral("a.asc"), WriteHeight(), {});
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith(
        QStringLiteral("Pominięto wszystkie punkty, ponieważ znalazły się poza obszarem siatki.\nRozmiar siatki")));

    // An unreadable file: the error with the bare file name, nothing written.
    Messages.clear();
    Grid->Supported = false;
    Sheet.Written.clear();
    TVozaDuzPointServices::ElevationsFromGrid(Points(), QStringLiteral("/dane/zły.tif"), WriteHeight(), {});
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Nieobsługiwany plik:zły.tif")});
    EXPECT_TRUE(Sheet.Written.isEmpty());

    // No georeferencing and the user declines: closed, nothing written.
    Messages.clear();
    Grid->Supported = true;
    Grid->Georeferenced = false;
    Grid->Calls.clear();
    Grid->Pixels[{5600900, 7500010}] = {0, 10};
    Answer = mrNo;
    TVozaDuzPointServices::ElevationsFromGrid(Points(), QStringLiteral("a.asc"), WriteHeight(), {});
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Plik nie zawiera informacji o położeniu.\nCzy chcesz kontynuować?")});
    EXPECT_EQ(Grid->Calls, (QStringList{QStringLiteral("open a.asc 0"), QStringLiteral("close 42")}));
    EXPECT_TRUE(Sheet.Written.isEmpty());

    // Without a raster library the command is not offered.
    SetBrenlowGridConnectorFactory({});
    EXPECT_FALSE(TVozaDuzPointServices::ElevationsFromGridEnabled());
}

TEST_F(VozaDuzPointServicesTest, NearestHeightFromAPointFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("punkty.txt"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("1 5600000.00 7500000.00 101.50\n2 5600100.00 7500100.00 202.25\n");
    out.close();
    Sheet.SetRow(1, QStringLiteral("5600001"), QStringLiteral("7500001"));
    Sheet.SetRow(2, QStringLiteral("5600090"), QStringLiteral("7500090"));
    Sheet.SetRow(3, QStringLiteral("5609000"), QStringLiteral("7509000"));

    QStringList prompts;
    SetBrenlowInputQuery([&](const QString &, const QString &aPrompt, QString &aValue) {
        prompts << aPrompt + QLatin1Char('[') + aValue + QLatin1Char(']');
        aValue = prompts.size() == 1 ? QString() : QStringLiteral("5");
        return true;
    });
    // An empty answer: every row gets the nearest height, however far.
    TVozaDuzPointServices::NearestElevationFromFile(Points(), file, WriteHeight());
    EXPECT_EQ(Sheet.Written, (QStringList{QStringLiteral("1,9=101.50"), QStringLiteral("2,9=202.25"),
                                          QStringLiteral("3,9=202.25")}));
    // A limit of 5 m writes only the near row; the last answer is offered again.
    Sheet.Written.clear();
    TVozaDuzPointServices::NearestElevationFromFile(Points(), file, WriteHeight());
    EXPECT_EQ(Sheet.Written, QStringList{QStringLiteral("1,9=101.50")});
    EXPECT_EQ(prompts, (QStringList{QStringLiteral("Maksymalna odległość:[]"), QStringLiteral("Maksymalna odległość:[]")}));

    // A file without points: the warning.
    TVozaDuzPointServices::NearestElevationFromFile(Points(), folder.filePath(QStringLiteral("brak.txt")), WriteHeight());
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Brak punktów")});
}

TEST_F(VozaDuzPointServicesTest, SystemNamesMapSheetsAndThe1992Points)
{
    cataloguetest::TScratchCatalogue catalogue;
    Sheet.SetRow(1, QStringLiteral("5800000"), QStringLiteral("6500000")); // 2000/6
    Sheet.SetRow(2, QStringLiteral("500000"), QStringLiteral("500000"));   // 1992
    Sheet.SetRow(3, QStringLiteral("0"), QStringLiteral("0"));             // empty
    Sheet.SetRow(4, QStringLiteral("1"), QStringLiteral("1e9"));           // no system
    QStringList names;
    TVozaDuzPointServices::CoordinateSystemName(Points(), [&](const QString &aName) {
        names << QStringLiteral("%1:%2").arg(Cursor->CurrentRow).arg(aName);
    });
    // The (0, 0) row passes over as the enumerator's empty point.
    EXPECT_EQ(names, (QStringList{QStringLiteral("1:2000/6"), QStringLiteral("2:1992"), QStringLiteral("4:")}));

    QStringList sheets;
    TVozaDuzPointServices::MapID(Points(), [&](const QString &aSheet) {
        sheets << QStringLiteral("%1:%2").arg(Cursor->CurrentRow).arg(aSheet);
    });
    // The 2000/6 point is the south-west corner of its 1:10000 sheet, so it lies in the
    // south-west sheets of every smaller scale (1:2000 number 21, 1:1000 and 1:500 number 3);
    // the 1992 point and the one far outside have no sheet system here.
    EXPECT_EQ(sheets, (QStringList{QStringLiteral("1:6.176.21.21.3.3"), QStringLiteral("2:"), QStringLiteral("4:")}));

    double n = 0, e = 0;
    ASSERT_TRUE(TVozaDuzPointServices::PointIn1992(TCadPoint3D{500000, 500000, 0}, n, e));
    EXPECT_EQ(n, 500000);
    EXPECT_EQ(e, 500000);
    ASSERT_TRUE(TVozaDuzPointServices::PointIn1992(TCadPoint3D{6500000, 5800000, 0}, n, e));
    EXPECT_GT(n, 400000);
    EXPECT_LT(n, 800000);
    EXPECT_GT(e, 400000);
    EXPECT_LT(e, 800000);
    // No system, or no transformer: passed over, never (0, 0).
    n = e = -1;
    EXPECT_FALSE(TVozaDuzPointServices::PointIn1992(TCadPoint3D{1e9, 1, 0}, n, e));
    EXPECT_EQ(n, -1);
}

// Sheet numbers at 1:500 worked out by hand for two points inside their sheets.
//
// 2000/7, N 5787654.32, E 7501234.56: the 1:10000 sheets are 5 km by 8 km, rows counted from
// N 4920 km, columns from 332 km east of the zone's 7 000 km: row (5787 - 4920) / 5 = 173,
// column (501 - 332) / 8 = 21, so "7.173.21" with its south-west corner at (5785000, 7500000).
// The point lies 2654.32 m north and 1234.56 m east of it. 1:2000 sheets are 1000 m by 1600 m,
// 5 by 5, numbered from the north-west: row from the north 4 - 2 = 2, column 0, number 11. In
// that sheet (corner 5787000, 7500000) the point is 654.32 m up and 1234.56 m across: the
// north-east 1:1000 quarter, 2; in it (corner 5787500, 7500800), 154.32 m up and 434.56 m
// across: the south-east 1:500 quarter, 4.
//
// 1965/1, N 5512345.6, E 4591234.5: the zone's 1:100000 sheets are 40 km by 64 km from the
// north-west corner (5680000, 4352000): row 167654.4 / 40000 = 4, column 239234.5 / 64000 = 3,
// sheet "143" with its north-west corner at (5520000, 4544000); the point lies 7654.4 m south
// and 47234.5 m east of it. Quarters, numbered 1 north-west, 2 north-east, 3 south-west, 4
// south-east: 1:50000 (20 km by 32 km) north-east 2; 1:25000 (from 4576000: 15234.5 m of 16 km)
// north-west 1; 1:10000 (7654.4 m of 10 km, 15234.5 m of 16 km) south-east 4, corner (5515000,
// 4584000). 1:2000 sheets are 1000 m by 1600 m, 5 by 5: row 2654.4 / 1000 = 2, column 7234.5 /
// 1600 = 4, number 5 * 2 + 4 + 1 = 15, corner (5513000, 4590400); 1:1000 (654.4 m down, 834.5 m
// across) south-east 4; 1:500 (154.4 m down, 34.5 m across) north-west 1.
TEST_F(VozaDuzPointServicesTest, MapSheetsAtScale500OfHandWorkedPoints)
{
    Sheet.SetRow(1, QStringLiteral("5787654.32"), QStringLiteral("7501234.56"));
    Sheet.SetRow(2, QStringLiteral("5512345.6"), QStringLiteral("4591234.5"));
    QStringList sheets;
    TVozaDuzPointServices::MapID(Points(), [&](const QString &aSheet) {
        sheets << QStringLiteral("%1:%2").arg(Cursor->CurrentRow).arg(aSheet);
    });
    EXPECT_EQ(sheets, (QStringList{QStringLiteral("1:7.173.21.11.2.4"), QStringLiteral("2:143.214.1541")}));
}

// A point in a system of the catalogue that the national transformer does not know (UTM) has
// no 1992 coordinates: it is passed over, its coordinates never replaced by (0, 0).
TEST_F(VozaDuzPointServicesTest, KnownSystemWithoutATransformerTo1992IsPassedOver)
{
    cataloguetest::TScratchCatalogue catalogue;
    Sheet.SetRow(1, QStringLiteral("5800000"), QStringLiteral("500000"));
    QStringList names;
    TVozaDuzPointServices::CoordinateSystemName(Points(), [&](const QString &aName) { names << aName; });
    ASSERT_EQ(names, QStringList{QStringLiteral("WGS 84 / UTM zone 33N")});

    double n = -1, e = -1;
    EXPECT_FALSE(TVozaDuzPointServices::PointIn1992(TCadPoint3D{500000, 5800000, 0}, n, e));
    EXPECT_EQ(n, -1);
    EXPECT_EQ(e, -1);
}

TEST_F(VozaDuzPointServicesTest, GeoportalRunAsksAboveFiftyPoints)
{
    struct Case
    {
        int Count;
        int Kind;
        int Answer;
        bool Goes;
        int Questions;
    };
    const Case cases[] = {{50, 0, mrCancel, true, 0}, {51, 0, mrCancel, false, 1}, {51, 1, mrYes, true, 1}};
    for (const Case &c : cases) {
        Messages.clear();
        Answer = c.Answer;
        EXPECT_EQ(TVozaDuzPointServices::ConfirmGeoportalRun(c.Count, c.Kind), c.Goes) << c.Count;
        EXPECT_EQ(Messages.size(), c.Questions) << c.Count;
    }
    EXPECT_EQ(Messages[0], QStringLiteral("Pobranie rzędnych dla 51 punktów może trwać długo i progam może przestać "
                                          "reagować.\nCzy chcesz kontynuować?"));
    // 51 sheet points and a cancel: no request, no status but none.
    for (int row = 1; row <= 51; ++row)
        Sheet.SetRow(row, QStringLiteral("1"), QString::number(row));
    Messages.clear();
    Answer = mrCancel;
    TVozaDuzPointServices::GeoportalPlInfo(Points(), 0, WriteText(), WriteHeight(),
                                           [this](const QString &aText) { Statuses << aText; });
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Statuses.isEmpty());
    EXPECT_TRUE(Sheet.Written.isEmpty());
}
