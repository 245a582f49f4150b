// The one Qt application of a benchmark run: painting needs a GUI application for its fonts, and
// the editor window's benchmarks need a widget one. Off screen.
#pragma once

#include <QApplication>

namespace benchsupport {

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "carthis_bench";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Never destroyed: Qt's own globals are gone by the time statics of the run are torn
        // down, and the windows of the benchmarks are destroyed before the process ends.
        new QApplication(argc, argv);
    }
}

} // namespace benchsupport
