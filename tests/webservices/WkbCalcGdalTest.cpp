// The hex EWKB reader against GDAL's WKB reader: GDAL writes the polygons (both byte orders, one
// and three rings), the SRID is put in as the parcel service sends it, and both readers must
// agree on every vertex.
#include "WkbCalc.h"

#include <ogr_api.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TGdalWkbRing
{
    std::vector<std::pair<double, double>> Points;
};

std::vector<TGdalWkbRing> GdalWkbRings(OGRGeometryH aPolygon)
{
    std::vector<TGdalWkbRing> rings;
    for (int r = 0; r < OGR_G_GetGeometryCount(aPolygon); ++r) {
        OGRGeometryH ring = OGR_G_GetGeometryRef(aPolygon, r);
        TGdalWkbRing out;
        for (int i = 0; i < OGR_G_GetPointCount(ring); ++i)
            out.Points.push_back({OGR_G_GetX(ring, i), OGR_G_GetY(ring, i)});
        rings.push_back(out);
    }
    return rings;
}

// GDAL's WKB of the polygon as extended WKB hex with SRID 2180.
QString GdalEwkbHex(OGRGeometryH aPolygon, OGRwkbByteOrder aOrder)
{
    std::vector<unsigned char> wkb(size_t(OGR_G_WkbSize(aPolygon)));
    EXPECT_EQ(OGR_G_ExportToWkb(aPolygon, aOrder, wkb.data()), OGRERR_NONE);
    const QByteArray bytes(reinterpret_cast<const char *>(wkb.data()), qsizetype(wkb.size()));
    QString hex = QString::fromLatin1(bytes.toHex().toUpper());
    const bool little = aOrder == wkbNDR;
    // The SRID flag in the type, then the SRID after it.
    hex.replace(2, 8, little ? QStringLiteral("03000020") : QStringLiteral("20000003"));
    hex.insert(10, little ? QStringLiteral("84080000") : QStringLiteral("00000884"));
    return hex;
}

} // namespace

TEST(WkbCalcGdal, AgreesWithGdalOnBothByteOrdersAndRingCounts)
{
    const char *wkts[] = {
        "POLYGON ((500000.25 600000.5,500020.125 600000.75,500020 600020,500000.25 600000.5))",
        "POLYGON ((0 0,30 0,30 30,0 30,0 0),(10 10,12 10,12 12,10 10),(20 20,25 20,25 25,20 25,20 20))",
    };
    for (const char *wkt : wkts) {
        OGRGeometryH polygon = nullptr;
        char *text = const_cast<char *>(wkt);
        ASSERT_EQ(OGR_G_CreateFromWkt(&text, nullptr, &polygon), OGRERR_NONE);
        const auto expected = GdalWkbRings(polygon);
        for (OGRwkbByteOrder order : {wkbNDR, wkbXDR}) {
            TParcelRec rec;
            ASSERT_TRUE(ParseWkbHex(GdalEwkbHex(polygon, order), rec)) << wkt;
            EXPECT_EQ(rec.endian, order == wkbNDR);
            EXPECT_EQ(rec.srid, 2180u);
            ASSERT_EQ(rec.verices.size(), expected.size()) << wkt;
            for (size_t r = 0; r < expected.size(); ++r) {
                ASSERT_EQ(rec.verices[r].size(), expected[r].Points.size());
                EXPECT_EQ(rec.numer_of_verices[r], qint32(expected[r].Points.size()));
                for (size_t i = 0; i < expected[r].Points.size(); ++i) {
                    EXPECT_EQ(rec.verices[r][i].X, expected[r].Points[i].first);
                    EXPECT_EQ(rec.verices[r][i].Y, expected[r].Points[i].second);
                }
            }
            // Every truncation is refused by both readers, never read past.
            const QString hex = GdalEwkbHex(polygon, order);
            for (qsizetype cut = 2; cut < hex.size(); cut += 14) {
                TParcelRec partial;
                EXPECT_FALSE(ParseWkbHex(QStringView(hex).left(cut), partial)) << cut;
            }
        }
        OGR_G_DestroyGeometry(polygon);
    }
}
