// Entry of the engine tests: the program folder is the build's program folder, where the data
// files lie, since the test executables are built apart from it.
#include <gtest/gtest.h>

#include "platform/paths.h"

int main(int argc, char** argv)
{
    kvx::setProgramFolder(KVX_BIN_DIR);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
