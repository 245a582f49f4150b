// The shipped catalogue's definitions against PROJ's own transformations of the EPSG codes.
#include "ProjectionsReaderWriter.h"

#include "CatalogueTestSupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <proj.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace cataloguetest;

namespace {

// Checks that the shipped catalogue's definitions put points where PROJ puts them for the same
// rows' EPSG codes. Each case reads a row by name, sends one WGS 84 point through the row's own
// definition with DefinitionFromWgs84, then sends the same point through a cs2cs process that is
// given the EPSG codes alone. The two results must agree within 1.5 m on each axis. The cs2cs
// program must be on the search path, because the test fails when the process does not start.
struct TPjDeleter
{
    void operator()(PJ *aPj) const { proj_destroy(aPj); }
};

// WGS 84 degrees to easting and northing of a catalogue definition, through PROJ's C API.
bool DefinitionFromWgs84(const QString &aDefinition, double aLon, double aLat, double &aE, double &aN)
{
    // The appended +type=crs makes PROJ read a +proj string as a coordinate system and not as a
    // bare conversion, as proj_create_crs_to_crs needs for both ends.
    std::unique_ptr<PJ, TPjDeleter> pj(proj_create_crs_to_crs(
        nullptr, "+proj=longlat +datum=WGS84 +no_defs +type=crs", (aDefinition + " +type=crs").toUtf8().constData(),
        nullptr));
    if (!pj)
        return false;
    const PJ_COORD out = proj_trans(pj.get(), PJ_FWD, proj_coord(aLon, aLat, 0, 0));
    aE = out.xy.x;
    aN = out.xy.y;
    // proj_trans marks a failed point with infinite coordinates, so this check turns such a point
    // into false.
    return std::isfinite(aE) && std::isfinite(aN);
}

} // namespace

TEST(ShippedCatalogue, PulkovoRowsCarryTheDatumShiftThatCs2csAppliesToTheirEpsgCodes)
{
    TProjectionsReaderWriter rw;
    rw.SetProjectionsDatabasePath(ShippedCatalogue());
    struct Case
    {
        const char *name;
        double lon, lat;
    };
    const Case cases[] = {{"1965/1", 21.0, 50.6}, {"1965/3", 17.5, 53.7}, {"1965/5", 19.0, 50.3},
                          {"GUGiK-80", 19.2, 52.1}, {"1942/18", 18.2, 51.0}, {"1942/21(6)", 21.5, 52.5},
                          {"1992", 19.0, 52.0}, {"2000/7", 21.0, 52.2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TProjectionData row = rw.GetProjectionDataByName(c.name);
        ASSERT_TRUE(row.HasData());
        EXPECT_TRUE(row.Proj4definition.contains("+towgs84=")) << qPrintable(row.Proj4definition);
        double e = 0, n = 0;
        ASSERT_TRUE(DefinitionFromWgs84(row.Proj4definition, c.lon, c.lat, e, n));
        EXPECT_TRUE(row.ContainsProjectedNE(n, e)) << "the point lies in the row's rectangle";

        // cs2cs with the EPSG codes: latitude first in, northing first out for these systems.
        QProcess cs2cs;
        cs2cs.start("cs2cs", {"-f", "%.4f", "EPSG:4326", QStringLiteral("EPSG:%1").arg(row.EPSGcode)});
        ASSERT_TRUE(cs2cs.waitForStarted());
        cs2cs.write(QByteArray::number(c.lat, 'f', 8) + ' ' + QByteArray::number(c.lon, 'f', 8) + '\n');
        cs2cs.closeWriteChannel();
        ASSERT_TRUE(cs2cs.waitForFinished());
        // simplified() turns tabs and the line end into single blanks, so v[0] is the northing and
        // v[1] the easting.
        const QList<QByteArray> v = cs2cs.readAllStandardOutput().simplified().split(' ');
        ASSERT_GE(v.size(), 2);
        EXPECT_NEAR(n, v[0].toDouble(), 1.5);
        EXPECT_NEAR(e, v[1].toDouble(), 1.5);

        // Without the shift the Pulkovo rows would be off by about a hundred metres.
        if (row.Proj4definition.contains("+ellps=krass")) {
            QString bare = row.Proj4definition;
            bare.replace(QRegularExpression(" \\+towgs84=\\S+"), QString());
            double be = 0, bn = 0;
            ASSERT_TRUE(DefinitionFromWgs84(bare, c.lon, c.lat, be, bn));
            // Proves that the shift matters: dropping it must move the point by more than 50 m,
            // far beyond the 1.5 m tolerance above.
            EXPECT_GT(std::hypot(be - e, bn - n), 50.0);
        }
    }
}
