// Shared main of the test programs: runs the tests under the environment's locale (a Polish one,
// with a decimal comma) and refuses to run at all without it, so that a leaking conversion fails.
// Built twice: with CARTHIS_TEST_GUI for the widget tests (QApplication), else QCoreApplication.
#include "TestSupport.h"

#ifdef CARTHIS_TEST_GUI
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#endif
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TTestApplication app(argc, argv); // sets the C locale from the environment too
    testsupport::InstallEnvironmentLocale();
    const QString problem = testsupport::CheckDecimalCommaLocale();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "Test locale check failed: %s\n", qPrintable(problem));
        return 1;
    }
    return RUN_ALL_TESTS();
}
