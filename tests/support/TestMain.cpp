// Shared main of the test programs: runs the tests under the environment's locale (a Polish one,
// with a decimal comma) and refuses to run at all without it, so that a leaking conversion fails.
// Built twice: with CARTHIS_TEST_GUI for the widget tests (QApplication), else QCoreApplication.
// Every test program keeps its settings, data and cache in folders of its own that go with it,
// never in the user's: a test that stores a window's controls or a catalogue cannot change the
// user's program, nor meet what another test program run beside it wrote.
#include "TestSupport.h"

#ifdef CARTHIS_TEST_GUI
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#endif
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "Cannot make the test's own home folders: %s\n", qPrintable(home.errorString()));
        return 1;
    }
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.filePath(QString::fromLatin1(name)).toLocal8Bit());
    TTestApplication app(argc, argv); // sets the C locale from the environment too
    testsupport::InstallEnvironmentLocale();
    const QString problem = testsupport::CheckDecimalCommaLocale();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "Test locale check failed: %s\n", qPrintable(problem));
        return 1;
    }
    return RUN_ALL_TESTS();
}
