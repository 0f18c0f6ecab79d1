// Main of the test programs that drive widgets: a QApplication on the
// offscreen platform, created after the temporary folders are in place.
#include "tests/common/TestEnv.h"

#include <QApplication>
#include <cstdlib>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    lumetra::test::InitTestEnvironment();
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
