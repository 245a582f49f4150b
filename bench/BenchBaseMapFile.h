// The county-size base-map GML file of the 2021 model that the base-map benchmarks read: made by
// scripts/gen-basemap-gml.py (fixed seed) into the temporary folder the first time a benchmark
// asks for it; BASEMAP_BENCH_SIZE_MB=<n> makes another size (default 300 MB).
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace benchsupport {

inline const std::string &BaseMapBenchFile()
{
    static const std::string path = [] {
        int sizeMb = 300;
        if (const char *env = std::getenv("BASEMAP_BENCH_SIZE_MB"); env && std::atoi(env) > 0)
            sizeMb = std::atoi(env);
        const std::string generated =
            QDir::tempPath().toStdString() + "/carthis_basemap2021_" + std::to_string(sizeMb) + "mb.gml";
        if (QFileInfo(QString::fromStdString(generated)).size() < qint64(sizeMb - 1) << 20) {
            const std::string cmd = "python3 '" CARTHIS_SOURCE_DIR "/scripts/gen-basemap-gml.py' '" + generated +
                                    "' --size-mb " + std::to_string(sizeMb);
            if (std::system(cmd.c_str()) != 0)
                std::fprintf(stderr, "could not generate %s\n", generated.c_str());
        }
        return generated;
    }();
    return path;
}

} // namespace benchsupport
