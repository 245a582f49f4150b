// The built-in transformer: names, creation, the interfaces, the inverse and the 1965 corrections.
#include "SimpleCoordinateTransformer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A complete correction set that shifts every point by (dN, dE): identity with output = centre.
QString ShiftTable(int aZone, int aDirection, long double aScale, long double aN0, long double aE0, double dN, double dE)
{
    QString text = QStringLiteral("set zone %1 direction %2 degree 16 status complete\nscale %3\ncentre %4 %5\noutput %4 %5\n")
                       .arg(aZone)
                       .arg(aDirection)
                       .arg(static_cast<double>(aScale), 0, 'g', 17)
                       .arg(static_cast<double>(aN0), 0, 'f', 5)
                       .arg(static_cast<double>(aE0), 0, 'f', 5);
    for (const QChar table : {QLatin1Char('A'), QLatin1Char('B')})
        for (int i = 0; i <= 16; ++i) {
            QStringList row;
            for (int j = 0; j <= 16 - i; ++j) {
                double v = 0;
                if (i == 0 && j == 0)
                    v = table == QLatin1Char('A') ? dN : dE;
                else if ((table == QLatin1Char('A') && i == 1 && j == 0) || (table == QLatin1Char('B') && i == 0 && j == 1))
                    v = static_cast<double>(1 / aScale);
                row << QString::number(v, 'g', 17);
            }
            text += QStringLiteral("%1 %2: %3\n").arg(table).arg(i).arg(row.join(QLatin1Char(' ')));
        }
    return text + QStringLiteral("end\n");
}

} // namespace

TEST(SimpleCoordinateTransformer, NamesAndCreation)
{
    struct Case
    {
        const char *Name;
        bool Supported, Creates;
    } cases[] = {{"1992", true, true},          {"1992 ETRF89", true, true},       {"2000/7 ETRF89", true, true},
                 {"1965/1 ETRF89", true, false}, {"1942/15(6)", true, true},        {"GUGiK-80", true, true},
                 {"gugik-80", false, false},     {"WGS 84 / UTM zone 34N", false, false}, {"S-JTSK/05", false, false},
                 {"", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TSimpleCoordinateTransformer::IsPrjSupported(QLatin1String(c.Name)), c.Supported);
        std::shared_ptr<ICoordinate3DTransformer> t;
        EXPECT_EQ(TSimpleCoordinateTransformer::TryCreate(QStringLiteral("2000/6"), QLatin1String(c.Name), t, true), c.Creates);
        EXPECT_EQ(t != nullptr, c.Creates);
    }
    // Set directly, UTM transforms, but has no inverse.
    auto utm = std::make_shared<TSimpleCoordinateTransformer>();
    ASSERT_TRUE(utm->SetProjections(QStringLiteral("1992"), QStringLiteral("WGS 84 / UTM zone 34N")));
    double e, n;
    EXPECT_TRUE(utm->Transform(500000, 500000, e, n));
    EXPECT_FALSE(utm->Get_InvertedTransformer());
    EXPECT_EQ(utm->Get_TargetProjectionMame(), QStringLiteral("WGS 84 / UTM zone 34N"));
    // A transformer never set refuses to transform.
    TSimpleCoordinateTransformer empty;
    EXPECT_FALSE(empty.Transform(1, 2, e, n));
}

TEST(SimpleCoordinateTransformer, DatumStepsBetweenSystems)
{
    auto move = [](const char *aFrom, const char *aTo, double aE, double aN) {
        std::shared_ptr<ICoordinate3DTransformer> t;
        EXPECT_TRUE(TSimpleCoordinateTransformer::TryCreate(QLatin1String(aFrom), QLatin1String(aTo), t, false));
        double e = 0, n = 0, z = 0;
        EXPECT_TRUE(t->Transform3D(aE, aN, 123.25, e, n, z));
        EXPECT_EQ(z, 123.25);
        return std::pair<double, double>(e, n);
    };
    // The ETRF89 frame and the WGS 84 frame differ by centimetres.
    const auto [e1, n1] = move("2000/6", "2000/6 ETRF89", 6500000, 5800000);
    const double d = std::hypot(e1 - 6500000, n1 - 5800000);
    EXPECT_GT(d, 0.01);
    EXPECT_LT(d, 0.1);
    // 1942/15 and 1942/15(6) differ by the false easting only.
    const auto [e2, n2] = move("1992", "1942/15", 300000, 500000);
    const auto [e3, n3] = move("1992", "1942/15(6)", 300000, 500000);
    EXPECT_NEAR(e2 - e3, 2000000, 1e-6);
    EXPECT_NEAR(n2, n3, 1e-6);

    // Systems on one datum: the two projections and nothing between them.
    const char *sameDatum[][2] = {{"1965/3", "1942/18"}, {"2000/6", "1992"}, {"GUGiK-80", "1965/5"}};
    for (const auto &pair : sameDatum) {
        SCOPED_TRACE(pair[0]);
        TSimpleCoordinateTransformer t;
        t.Set_ExtendedPrecision(true);
        ASSERT_TRUE(t.SetProjections(QLatin1String(pair[0]), QLatin1String(pair[1])));
        long double B, L, N, E;
        GKXYtoBL(t.Source, 5600000.0L, 3600000.0L, B, L);
        GKBLtoXY(t.Target, B, L, N, E);
        double e, n;
        ASSERT_TRUE(t.Transform(3600000.0, 5600000.0, e, n));
        EXPECT_EQ(e, static_cast<double>(E));
        EXPECT_EQ(n, static_cast<double>(N));
    }
}

// Northing first in and latitude first out, unlike Transform.
TEST(SimpleCoordinateTransformer, WGS84EntriesTakeNorthingFirst)
{
    TSimpleCoordinateTransformer t;
    ASSERT_TRUE(t.SetProjections(QStringLiteral("2000/6"), QStringLiteral("1965/3")));
    double B, L;
    ASSERT_TRUE(t.LocalToWGS84(5800000, 6500000, B, L));
    EXPECT_NEAR(L, 18.0, 1e-6); // the central meridian of the zone, in the WGS 84 frame
    EXPECT_NEAR(B, 52.33, 0.01);
    TSimpleCoordinateTransformer back;
    ASSERT_TRUE(back.SetProjections(QStringLiteral("1965/3"), QStringLiteral("2000/6")));
    double x, y;
    ASSERT_TRUE(back.WGS84toLocal(B, L, x, y));
    EXPECT_NEAR(x, 5800000, 1e-4);
    EXPECT_NEAR(y, 6500000, 1e-4);
}

// The inverse keeps the correction switches of the transformer it inverts.
TEST(SimpleCoordinateTransformer, InverseKeepsCorrectionSwitch)
{
    for (bool corrections : {false, true}) {
        std::shared_ptr<IInvertableCoordinateTransformer> t;
        ASSERT_TRUE(TSimpleCoordinateTransformer::TryCreate(QStringLiteral("1965/4"), QStringLiteral("1965/2"), t, corrections));
        auto inverse = std::dynamic_pointer_cast<TSimpleCoordinateTransformer>(t->Get_InvertedTransformer());
        ASSERT_TRUE(inverse);
        EXPECT_EQ(inverse->SourceName, QStringLiteral("1965/2"));
        EXPECT_EQ(inverse->SourceCorrected, corrections);
        EXPECT_EQ(inverse->TargetCorrected, corrections);
        EXPECT_EQ(t->Get_InvertedTransformer(), inverse); // cached
    }
}

// While the tables are incomplete, corrections asked for are not applied, and the transformer says
// so; a complete table put in the data folder takes effect without rebuilding.
TEST(SimpleCoordinateTransformer, CorrectionsFollowTheDataFile)
{
    auto make = [](bool aCorrections) {
        auto t = std::make_shared<TSimpleCoordinateTransformer>();
        EXPECT_TRUE(t->SetTransform1(QStringLiteral("1992"), aCorrections));
        EXPECT_TRUE(t->SetTransform2(QStringLiteral("1965/3"), aCorrections));
        return t;
    };
    double eOff, nOff, e, n;
    auto off = make(false);
    ASSERT_TRUE(off->Transform(400000, 650000, eOff, nOff));
    EXPECT_FALSE(off->Get_CorrectionsUnavailable());
    EXPECT_TRUE(off->Get_CorrectionsMessage().isEmpty());

    auto on = make(true);
    ASSERT_TRUE(on->Transform(400000, 650000, e, n));
    EXPECT_EQ(e, eOff);
    EXPECT_EQ(n, nOff);
    EXPECT_TRUE(on->Get_CorrectionsUnavailable());
    EXPECT_TRUE(on->Get_CorrectionsMessage().contains(QStringLiteral("strefa 3")));
    EXPECT_TRUE(on->Get_CorrectionsMessage().contains(QStringLiteral("niekompletna")));

    // A complete zone-3 table: direction 0 is the identity plus 0.1 m north and -0.2 m east.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto writeTables = [&](bool aBothDirections) {
        QString text = QStringLiteral("format carthis-poly1965 1\n");
        for (int direction = 0; direction <= (aBothDirections ? 1 : 0); ++direction)
            text += ShiftTable(3, direction, 3.76506426727652e-06L, 5970419.49328L, 3548547.30784L,
                               direction == 0 ? 0.1 : -0.1, direction == 0 ? -0.2 : 0.2);
        QFile file(dir.filePath(QStringLiteral("poly1965.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    };
    writeTables(false);
    qputenv("CARTHIS_COORDS_DATA", dir.path().toUtf8());
    ReloadPoly1965Tables();
    auto dropped = make(true);
    ASSERT_TRUE(dropped->Transform(400000, 650000, e, n));
    EXPECT_NEAR(n - nOff, 0.1, 1e-6);
    EXPECT_NEAR(e - eOff, -0.2, 1e-6);
    EXPECT_FALSE(dropped->Get_CorrectionsUnavailable());
    // Its inverse asks for direction 1, which that file lacks: not applied, and said so.
    auto inverse = std::dynamic_pointer_cast<TSimpleCoordinateTransformer>(dropped->Get_InvertedTransformer());
    ASSERT_TRUE(inverse);
    EXPECT_TRUE(inverse->Get_CorrectionsUnavailable());
    EXPECT_TRUE(inverse->Get_CorrectionsMessage().contains(QStringLiteral("brak")));

    // With both directions the inverse removes the shift again: the round trip returns the input.
    writeTables(true);
    ReloadPoly1965Tables();
    auto both = make(true);
    double e2, n2;
    ASSERT_TRUE(both->Transform(400000, 650000, e, n));
    ASSERT_TRUE(both->Get_InvertedTransformer()->Transform(e, n, e2, n2));
    EXPECT_NEAR(e2, 400000, 1e-4);
    EXPECT_NEAR(n2, 650000, 1e-4);
    double eNoSource, nNoSource;
    ASSERT_TRUE(make(false)->Get_InvertedTransformer()->Transform(e, n, eNoSource, nNoSource));
    EXPECT_GT(std::hypot(eNoSource - 400000, nNoSource - 650000), 0.1); // the 1965 side was corrected

    qunsetenv("CARTHIS_COORDS_DATA");
    ReloadPoly1965Tables();
    // The transformer made earlier keeps the tables it was made with.
    ASSERT_TRUE(dropped->Transform(400000, 650000, e, n));
    EXPECT_NEAR(n - nOff, 0.1, 1e-6);
    EXPECT_TRUE(make(true)->Get_CorrectionsUnavailable());
}
