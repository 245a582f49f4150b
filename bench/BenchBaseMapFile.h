// The county-size base-map GML file of the 2021 model that the base-map benchmarks read: made by
// scripts/gen-basemap-gml.py (fixed seed) into the temporary folder the first time a benchmark
// asks for it; BASEMAP_BENCH_SIZE_MB=<n> makes another size (default 300 MB).
#pragma once

#include "BenchGeneratedFile.h"

#include <string>

namespace benchsupport {

inline const std::string &BaseMapBenchFile()
{
    static const std::string path =
        GeneratedGmlFile("gen-basemap-gml.py", "carthis_basemap2021", BenchSizeMb("BASEMAP_BENCH_SIZE_MB", 300));
    return path;
}

} // namespace benchsupport
