// Runs GoogleTest inside a started toolkit, as the program itself runs.
#include "TApplication.h"

#include <QtGlobal>
#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests start afresh rather than fork a process that holds the toolkit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Application->Initialize(argv[0]);
    const int result = RUN_ALL_TESTS();
    Application->shutdown();
    return result;
}
