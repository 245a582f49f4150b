// libFuzzer target of the text grid reader: the input is written as a grid pair (the same bytes
// for both coordinates) and read; a refused grid is a correct outcome, and a read one answers
// shifts at a few points. Nothing may crash, hang or allocate without bound.
#include "RvxGridShift.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString folder = QDir::tempPath() + QStringLiteral("/grid-shift-fuzz-%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(folder);
    const QString dx = folder + QStringLiteral("/fuzz_dx.grd");
    for (const QString &name : {dx, folder + QStringLiteral("/fuzz_dy.grd")}) {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        TGridShift grid(dx);
        double x = 0, y = 0;
        for (double b : {grid.Bmin, (grid.Bmin + grid.Bmax) / 2, grid.Bmax})
            for (double l : {grid.Lmin, (grid.Lmin + grid.Lmax) / 2, grid.Lmax})
                grid.GetShift(b, l, x, y);
    } catch (const EGridShiftError &) {
        // A refused grid is a correct outcome.
    }
    return 0;
}
