// Main of the test programs that need no Qt application.
#include "tests/common/TestEnv.h"

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    lumetra::test::InitTestEnvironment();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
