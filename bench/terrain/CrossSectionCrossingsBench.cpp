// Crossings of 200 section lines with a million 3D terrain segments, as the section wizard finds
// them (its R-tree over the segments, then the plan intersection of each candidate), beside GEOS
// finding the same crossings (an STRtree query, then each candidate's intersection). Both sides
// are measured twice: building the index from the coordinates, and answering the 200 lines.
#include "CrossSectionFill.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace
{

// Parallel arrays: position i in the six segment vectors is one 3D segment, and position s in the
// four S vectors is one section line.
struct TCrossingsBenchData
{
    std::vector<double> X1, Y1, Z1, X2, Y2, Z2;
    std::vector<double> SX1, SY1, SX2, SY2; // the section lines
};

const TCrossingsBenchData &CrossingsBenchData()
{
    static const TCrossingsBenchData data = [] {
        TCrossingsBenchData d;
        // One generator with a fixed seed feeds all the draws in sequence, so adding or reordering
        // a draw changes the data that follows.
        std::mt19937 gen(2026);
        std::uniform_real_distribution<double> pos(0, 10000);
        std::uniform_real_distribution<double> step(-10, 10);
        // Heights stay within 100 to 200, so the test for positive heights in the GEOS query
        // passes every segment.
        std::uniform_real_distribution<double> height(100, 200);
        const int n = 1000000;
        for (auto *v : {&d.X1, &d.Y1, &d.Z1, &d.X2, &d.Y2, &d.Z2})
            v->reserve(n);
        for (int i = 0; i < n; ++i)
        {
            const double x = pos(gen);
            const double y = pos(gen);
            d.X1.push_back(x);
            d.Y1.push_back(y);
            d.Z1.push_back(height(gen));
            d.X2.push_back(x + step(gen));
            d.Y2.push_back(y + step(gen));
            d.Z2.push_back(height(gen));
        }
        std::uniform_real_distribution<double> dir(-600, 600);
        for (int i = 0; i < 200; ++i)
        {
            // Maps 0..10000 to 1000..9000; with an offset of at most 600 per axis the section
            // lines stay between 400 and 9600, inside the field of segments.
            const double x = 1000 + pos(gen) * 0.8;
            const double y = 1000 + pos(gen) * 0.8;
            d.SX1.push_back(x);
            d.SY1.push_back(y);
            d.SX2.push_back(x + dir(gen));
            d.SY2.push_back(y + dir(gen));
        }
        return d;
    }();
    return data;
}

std::unique_ptr<TSectionVectorIndex> CrossingsBenchOurIndex()
{
    const TCrossingsBenchData &d = CrossingsBenchData();
    return std::make_unique<TSectionVectorIndex>(d.X1, d.Y1, d.Z1, d.X2, d.Y2, d.Z2);
}

// Adds up the crossings of all section lines. The whole size of found is added after each call, so
// the total relies on Crossings replacing the contents of the reused vector.
size_t CrossingsBenchOurQuery(const TSectionVectorIndex &index)
{
    const TCrossingsBenchData &d = CrossingsBenchData();
    std::vector<TSectionCrossing> found;
    size_t count = 0;
    for (size_t s = 0; s < d.SX1.size(); ++s)
    {
        index.Crossings(d.SX1[s], d.SY1[s], d.SX2[s], d.SY2[s], true, found);
        count += found.size();
    }
    return count;
}

// GEOS: one line string per segment in an STRtree.
struct TCrossingsBenchGeos
{
    GEOSContextHandle_t Ctx = GEOS_init_r();
    // Owned geometries; Lines[i] is segment i, the number the tree hands back. The tree refers to
    // them without owning them.
    std::vector<GEOSGeometry *> Lines;
    GEOSSTRtree *Tree = nullptr;

    TCrossingsBenchGeos()
    {
        const TCrossingsBenchData &d = CrossingsBenchData();
        Lines.reserve(d.X1.size());
        Tree = GEOSSTRtree_create_r(Ctx, 10);
        for (size_t i = 0; i < d.X1.size(); ++i)
        {
            // Only plan coordinates go to GEOS; heights are looked up by segment number in the
            // query. The line string takes over the sequence, so it is not destroyed here.
            GEOSCoordSequence *seq = GEOSCoordSeq_create_r(Ctx, 2, 2);
            GEOSCoordSeq_setXY_r(Ctx, seq, 0, d.X1[i], d.Y1[i]);
            GEOSCoordSeq_setXY_r(Ctx, seq, 1, d.X2[i], d.Y2[i]);
            GEOSGeometry *g = GEOSGeom_createLineString_r(Ctx, seq);
            Lines.push_back(g);
            // The item is the segment number cast to a pointer and never dereferenced; number 0 is
            // therefore a null pointer and still a valid item.
            GEOSSTRtree_insert_r(Ctx, Tree, g, reinterpret_cast<void *>(i));
        }
        // GEOS packs its tree on the first query.
        GEOSGeometry *probe = GEOSGeom_createPointFromXY_r(Ctx, 0, 0);
        // The callback is empty because only the packing matters: it is paid here, in the build,
        // and not by the first timed query.
        GEOSSTRtree_query_r(Ctx, Tree, probe, [](void *, void *) {}, nullptr);
        GEOSGeom_destroy_r(Ctx, probe);
    }
    // The tree goes before the geometries it refers to, and the context last, since each destroy
    // call needs it.
    ~TCrossingsBenchGeos()
    {
        GEOSSTRtree_destroy_r(Ctx, Tree);
        for (GEOSGeometry *g : Lines)
            GEOSGeom_destroy_r(Ctx, g);
        GEOS_finish_r(Ctx);
    }
    TCrossingsBenchGeos(const TCrossingsBenchGeos &) = delete;
    TCrossingsBenchGeos &operator=(const TCrossingsBenchGeos &) = delete;

    // Narrows by bounding box through the tree, then counts the candidates whose real intersection
    // with the section line is not empty. A collinear overlap is one nonempty result and counts
    // once.
    size_t Query()
    {
        const TCrossingsBenchData &d = CrossingsBenchData();
        std::vector<size_t> candidates;
        size_t count = 0;
        for (size_t s = 0; s < d.SX1.size(); ++s)
        {
            GEOSCoordSequence *seq = GEOSCoordSeq_create_r(Ctx, 2, 2);
            GEOSCoordSeq_setXY_r(Ctx, seq, 0, d.SX1[s], d.SY1[s]);
            GEOSCoordSeq_setXY_r(Ctx, seq, 1, d.SX2[s], d.SY2[s]);
            GEOSGeometry *section = GEOSGeom_createLineString_r(Ctx, seq);
            candidates.clear();
            GEOSSTRtree_query_r(
                Ctx, Tree, section,
                [](void *item, void *user) {
                    static_cast<std::vector<size_t> *>(user)->push_back(reinterpret_cast<size_t>(item));
                },
                &candidates);
            for (size_t i : candidates)
            {
                GEOSGeometry *x = GEOSIntersection_r(Ctx, section, Lines[i]);
                // A null result means the intersection failed. GEOSisEmpty_r returns 0 for not
                // empty, 1 for empty and 2 on failure, so comparing with 0 drops the failures too.
                if (x && GEOSisEmpty_r(Ctx, x) == 0 && d.Z1[i] > 0 && d.Z2[i] > 0)
                    ++count;
                if (x)
                    GEOSGeom_destroy_r(Ctx, x);
            }
            GEOSGeom_destroy_r(Ctx, section);
        }
        return count;
    }
};

// Both sides must find the same number of crossings, else the figures compare different work.
size_t CrossingsBenchExpected()
{
    static const size_t expected = [] {
        const size_t ours = CrossingsBenchOurQuery(*CrossingsBenchOurIndex());
        TCrossingsBenchGeos geos;
        const size_t theirs = geos.Query();
        // Two matching zeros are refused as well: they would agree without having exercised
        // anything.
        if (ours != theirs || ours == 0)
        {
            std::fprintf(stderr, "crossings differ: ours %zu, GEOS %zu\n", ours, theirs);
            std::abort();
        }
        return ours;
    }();
    return expected;
}

void BM_SectionCrossings_Build_Ours(benchmark::State &state)
{
    // Called before the loop so that generating the data and checking both sides stay outside the
    // timing.
    CrossingsBenchExpected();
    for (auto _ : state)
        benchmark::DoNotOptimize(CrossingsBenchOurIndex());
}

void BM_SectionCrossings_Build_GEOS(benchmark::State &state)
{
    CrossingsBenchExpected();
    for (auto _ : state)
    {
        // Constructed and destroyed within each iteration, so the time includes freeing the
        // geometries; the other build also frees its index in each pass.
        TCrossingsBenchGeos geos;
        benchmark::DoNotOptimize(geos.Tree);
    }
}

void BM_SectionCrossings_Query_Ours(benchmark::State &state)
{
    const size_t expected = CrossingsBenchExpected();
    const auto index = CrossingsBenchOurIndex();
    for (auto _ : state)
        if (CrossingsBenchOurQuery(*index) != expected)
            state.SkipWithError("crossings differ");
    state.counters["crossings"] = double(expected);
}

void BM_SectionCrossings_Query_GEOS(benchmark::State &state)
{
    const size_t expected = CrossingsBenchExpected();
    TCrossingsBenchGeos geos;
    for (auto _ : state)
        if (geos.Query() != expected)
            state.SkipWithError("crossings differ");
    state.counters["crossings"] = double(expected);
}

} // namespace

BENCHMARK(BM_SectionCrossings_Build_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionCrossings_Build_GEOS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionCrossings_Query_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionCrossings_Query_GEOS)->Unit(benchmark::kMillisecond);
