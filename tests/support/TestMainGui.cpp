// Shared main of the test programs: runs the tests under the environment's locale (a Polish one,
// with a decimal comma) and refuses to run at all without it, so that a leaking conversion fails.
#include "TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv); // sets the C locale from the environment too
    testsupport::InstallEnvironmentLocale();
    const QString problem = testsupport::CheckDecimalCommaLocale();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "Test locale check failed: %s\n", qPrintable(problem));
        return 1;
    }
    return RUN_ALL_TESTS();
}
