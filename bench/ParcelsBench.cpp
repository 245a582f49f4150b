// The parcel client's hot paths beside their peers in the same run:
// - decoding 1000 parcel outlines of 20,000 vertices from hex EWKB, against GDAL's WKB reader on
//   the same bytes (hex to binary with CPLHexToBinary, then OGR_G_CreateFromWkb);
// - the area walk's coverage test (is a grid point inside the area and outside every known
//   parcel) over 500 x 500 m at 1 m among about 200 known parcels, against GEOS prepared
//   point-in-polygon on the same points.
#include "CrossingLinesProcesing.h"
#include "WkbCalc.h"

#include <benchmark/benchmark.h>
#include <cpl_string.h>
#include <geos_c.h>
#include <ogr_api.h>

#include <QString>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds its inputs in memory from fixed formulas, so that both sides of each comparison work on
// the same shapes. ParcelHex makes the outline texts that HexTexts keeps for the life of the
// process; one decoder takes them as they are, the other after their header is rewritten. Vertex
// and Parcels make a mosaic of parcels that both coverage benchmarks load before timing, and the
// kArea constants place the tested square inside it.
constexpr int kParcels = 1000;
constexpr int kVertices = 20000;
// One text has 34 + 20000 * 32 = 640,034 characters, so eight take about 5 MB where 1000 would
// take 640 MB.
constexpr int kDistinct = 8; // distinct outlines, decoded in turn

// Writes one polygon with a single ring: byte-order mark, type, SRID, ring count, point count,
// then the x, y pairs. The seed moves the centre by 100 and shifts the phase of the waves, so the
// texts differ.
std::string ParcelHex(int aSeed)
{
    // Copies the value's bytes in memory order, high digit first, which matches the leading 01
    // mark on a little-endian host.
    auto hex = [](auto v, std::string &out) {
        unsigned char b[sizeof(v)];
        std::memcpy(b, &v, sizeof(v));
        static const char *digits = "0123456789ABCDEF";
        for (unsigned char c : b) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    };
    std::string out = "01";
    // In EWKB the flag 0x20000000 says that an SRID follows the type, and 3 is a polygon.
    hex(quint32(0x20000003u), out);
    hex(quint32(2180), out);
    hex(quint32(1), out);
    hex(quint32(kVertices), out);
    for (int i = 0; i < kVertices; ++i) {
        // The modulo closes the ring: the last index, 19999, becomes 0 and repeats the first
        // vertex exactly.
        const double a = 2 * M_PI * (i % (kVertices - 1)) / (kVertices - 1);
        const double r = 50 + 5 * std::sin(7 * a + aSeed);
        hex(500000.0 + aSeed * 100 + r * std::cos(a), out);
        hex(600000.0 + r * std::sin(a), out);
    }
    return out;
}

// The texts are built at the first call, which both decoding benchmarks make before their timed
// loop.
const std::vector<std::string> &HexTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int i = 0; i < kDistinct; ++i)
            t.push_back(ParcelHex(i));
        return t;
    }();
    return texts;
}

void BM_Parcels_DecodeHexEwkb_Ours(benchmark::State &state)
{
    // The reply's bytes, as the parcel client reads them.
    const std::vector<std::string> &texts = HexTexts();
    for (auto _ : state) {
        size_t vertices = 0;
        for (int p = 0; p < kParcels; ++p) {
            // A new record for each parcel keeps its allocation and release within the measured
            // time.
            TParcelRec rec;
            ParseWkbHex(QByteArrayView(texts[size_t(p % kDistinct)]), rec);
            vertices += rec.verices.empty() ? 0 : rec.verices[0].size();
        }
        benchmark::DoNotOptimize(vertices);
    }
    // The nominal 20,000,000 vertices per iteration, not the number the decoder returned.
    state.counters["vertices"] = double(kParcels) * kVertices;
}
BENCHMARK(BM_Parcels_DecodeHexEwkb_Ours)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Parcels_DecodeHexEwkb_Gdal(benchmark::State &state)
{
    // GDAL reads ISO WKB: the same outline without the SRID (hex to binary is part of its work).
    std::vector<std::string> texts;
    // Taken by value, because the edits below must not reach the shared texts.
    for (std::string t : HexTexts()) {
        // Characters 2 to 9 hold the type, so this drops the SRID flag; the SRID itself then
        // stands at 10 to 17 and is erased.
        t.replace(2, 8, "03000000");
        t.erase(10, 8);
        texts.push_back(t);
    }
    for (auto _ : state) {
        size_t vertices = 0;
        for (int p = 0; p < kParcels; ++p) {
            int n = 0;
            GByte *bytes = CPLHexToBinary(texts[size_t(p % kDistinct)].c_str(), &n);
            OGRGeometryH g = nullptr;
            OGR_G_CreateFromWkb(bytes, nullptr, &g, n);
            // Ring 0 is the outer ring and stays owned by g, so only g is destroyed.
            vertices += size_t(OGR_G_GetPointCount(OGR_G_GetGeometryRef(g, 0)));
            OGR_G_DestroyGeometry(g);
            CPLFree(bytes);
        }
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices"] = double(kParcels) * kVertices;
}
BENCHMARK(BM_Parcels_DecodeHexEwkb_Gdal)->Unit(benchmark::kMillisecond)->Iterations(2);

// About 200 parcels (14 x 14 cells of 36 m, vertices jittered) over 500 x 500 m.
constexpr int kCells = 14;
constexpr double kCell = 36.0;

// The shift depends on i and j alone, so neighbouring parcels get the same corner and leave no
// gaps. Outer vertices stay unshifted, which keeps the mosaic a full square of 14 * 36 = 504 m;
// inner ones move by -2.5 to 2.499 m on each axis.
std::pair<double, double> Vertex(int i, int j)
{
    double x = 500000.3 + i * kCell, y = 600000.7 + j * kCell;
    if (i > 0 && i < kCells && j > 0 && j < kCells) {
        quint32 s = quint32(i * 7919 + j * 104729);
        s = s * 1664525u + 1013904223u;
        x += double(s % 5000) / 1000.0 - 2.5;
        s = s * 1664525u + 1013904223u;
        y += double(s % 5000) / 1000.0 - 2.5;
    }
    return {x, y};
}

class TBenchParcel : public TCrossingLinesProcesing::IPolygon
{
public:
    TPointList Outline;
    const TPointList &GetPointList() override { return Outline; }
};

// The callbacks do nothing, since the benchmark only steps through the points itself.
class TBenchCallback : public TCrossingLinesProcesing::ICallback
{
public:
    void FindPolygon(TCrossingLinesProcesing &, double, double) override {}
    void DownloadPolygon(TCrossingLinesProcesing &, double, double) override {}
    void Sleep(TCrossingLinesProcesing &, int) override {}
    void Progress(int, int, bool &) override {}
    void Finished(TCrossingLinesProcesing &) override {}
};

std::vector<std::shared_ptr<TBenchParcel>> Parcels()
{
    std::vector<std::shared_ptr<TBenchParcel>> parcels;
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            auto p = std::make_shared<TBenchParcel>();
            // The fifth corner repeats the first, so each outline is a closed ring of 5 points, as
            // the GEOS side expects.
            for (auto [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}) {
                const auto [x, y] = Vertex(i + di, j + dj);
                p->Outline.AddPoint(x, y, 0);
            }
            parcels.push_back(p);
        }
    return parcels;
}

// The area: 500 x 500 m inside the parcels, at a fractional offset from the grid of vertices.
constexpr double kAreaX = 500001.1, kAreaY = 600001.3, kArea = 500.0;

void BM_Parcels_AreaCoverage_Ours(benchmark::State &state)
{
    TBenchCallback callback;
    TCrosingBufferProcesing walk([](const std::shared_ptr<TCrosingBufferProcesing::IAsyncExecPolygon> &) {}, 1.0, &callback);
    // Known parcels are added once, outside the timed loop.
    for (const auto &p : Parcels())
        walk.AddKnownPolygon(p);
    TPointList area;
    area.AddPoint(kAreaX, kAreaY, 0);
    area.AddPoint(kAreaX, kAreaY + kArea, 0);
    area.AddPoint(kAreaX + kArea, kAreaY + kArea, 0);
    area.AddPoint(kAreaX + kArea, kAreaY, 0);
    for (auto _ : state) {
        // NextBoxPoint runs until it returns false, so each iteration prepares the walk again and
        // the preparation counts in the time.
        walk.PrepareBuffer(area);
        int uncovered = 0;
        while (walk.NextBoxPoint())
            ++uncovered;
        benchmark::DoNotOptimize(uncovered);
    }
    // Both edges count: 501 * 501 = 251,001 points.
    state.counters["points"] = (kArea + 1) * (kArea + 1);
}
BENCHMARK(BM_Parcels_AreaCoverage_Ours)->Unit(benchmark::kMillisecond);

void BM_Parcels_AreaCoverage_GeosPrepared(benchmark::State &state)
{
    GEOSContextHandle_t ctx = GEOS_init_r();
    std::vector<GEOSGeometry *> polygons;
    for (const auto &p : Parcels()) {
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(ctx, 5, 2);
        for (int k = 0; k < 5; ++k)
            GEOSCoordSeq_setXY_r(ctx, seq, k, p->Outline.GetX(k), p->Outline.GetY(k));
        // The ring takes over the sequence, the polygon the ring and the collection below the
        // polygons, so destroying the collection frees them all.
        polygons.push_back(GEOSGeom_createPolygon_r(ctx, GEOSGeom_createLinearRing_r(ctx, seq), nullptr, 0));
    }
    GEOSGeometry *all = GEOSGeom_createCollection_r(ctx, GEOS_MULTIPOLYGON, polygons.data(), unsigned(polygons.size()));
    const GEOSPreparedGeometry *prepared = GEOSPrepare_r(ctx, all);
    GEOSCoordSequence *areaSeq = GEOSCoordSeq_create_r(ctx, 5, 2);
    const double xs[] = {kAreaX, kAreaX, kAreaX + kArea, kAreaX + kArea, kAreaX};
    const double ys[] = {kAreaY, kAreaY + kArea, kAreaY + kArea, kAreaY, kAreaY};
    for (int k = 0; k < 5; ++k)
        GEOSCoordSeq_setXY_r(ctx, areaSeq, k, xs[k], ys[k]);
    GEOSGeometry *area = GEOSGeom_createPolygon_r(ctx, GEOSGeom_createLinearRing_r(ctx, areaSeq), nullptr, 0);
    const GEOSPreparedGeometry *preparedArea = GEOSPrepare_r(ctx, area);
    for (auto _ : state) {
        int uncovered = 0;
        // The same grid as the walk: rows along X from the area's lower-left corner.
        for (double y = kAreaY; y <= kAreaY + kArea; y += 1.0)
            for (double x = kAreaX; x <= kAreaX + kArea; x += 1.0) {
                // Making and freeing the point is part of the measured cost per grid point.
                GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(ctx, x, y);
                // The area is tested first, so points outside it skip the parcels. Contains is
                // false on a boundary, and a GEOS error returns 2, which the second test counts as
                // uncovered.
                if (GEOSPreparedContains_r(ctx, preparedArea, pt) == 1 && GEOSPreparedContains_r(ctx, prepared, pt) != 1)
                    ++uncovered;
                GEOSGeom_destroy_r(ctx, pt);
            }
        benchmark::DoNotOptimize(uncovered);
    }
    // Prepared geometries refer to their sources, so they go first, then the geometries, and the
    // context last.
    GEOSPreparedGeom_destroy_r(ctx, preparedArea);
    GEOSPreparedGeom_destroy_r(ctx, prepared);
    GEOSGeom_destroy_r(ctx, area);
    GEOSGeom_destroy_r(ctx, all);
    GEOS_finish_r(ctx);
    state.counters["points"] = (kArea + 1) * (kArea + 1);
}
BENCHMARK(BM_Parcels_AreaCoverage_GeosPrepared)->Unit(benchmark::kMillisecond);

} // namespace
