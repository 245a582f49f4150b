// Input files the benchmarks generate with a script of scripts/ (fixed seed) into the temporary
// folder, once: a file of the asked size already there is used as it is.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace benchsupport {

/// \brief The size in MB from the environment variable, else aDefault.
inline int BenchSizeMb(const char *aVariable, int aDefault)
{
    const char *env = std::getenv(aVariable);
    return env && std::atoi(env) > 0 ? std::atoi(env) : aDefault;
}

/// \brief "<temp>/<aStem>_<size>mb.gml", made by scripts/<aScript> when missing or short.
inline std::string GeneratedGmlFile(const char *aScript, const std::string &aStem, int aSizeMb)
{
    const std::string generated = QDir::tempPath().toStdString() + "/" + aStem + "_" + std::to_string(aSizeMb) + "mb.gml";
    if (QFileInfo(QString::fromStdString(generated)).size() < qint64(aSizeMb - 1) << 20) {
        const std::string cmd = std::string("python3 '" CARTHIS_SOURCE_DIR "/scripts/") + aScript + "' '" + generated +
                                "' --size-mb " + std::to_string(aSizeMb);
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not generate %s\n", generated.c_str());
    }
    return generated;
}

} // namespace benchsupport
