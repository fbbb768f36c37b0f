// Whole output files of command-line builds against golden files: the listing, the error log
// and the image of a good build on a chip of the chip database (.BIN) and on a described chip
// (.KVX with its header), and the listing and error log of a build that fails.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "asm/message_list.h"
#include "driver/build_driver.h"
#include "driver/command_line.h"
#include "support/files.h"
#include "support/golden.h"
#include "support/temp_folder.h"
#include "support/whole_build.h"

namespace {

struct GoldenCase {
    const char* name;
    const char* source;                 // in tests/fixtures/golden/
    int status;                         // the exit status of the build
    std::vector<const char*> outputs;   // files beside the source, each with its golden file
};

std::ostream& operator<<(std::ostream& out, const GoldenCase& c)
{
    return out << c.name;
}

const GoldenCase kCases[] = {
    {"DatabaseChip", "GOOD.ASM", 0, {"GOOD.LST", "GOOD.ERR", "GOOD.BIN"}},
    {"DescribedChip", "DESC.ASM", 0, {"DESC.LST", "DESC.ERR", "DESC.KVX"}},
    {"FailedBuild", "BAD.ASM", 1, {"BAD.LST", "BAD.ERR"}},
};

class GoldenOutputs : public ::testing::TestWithParam<GoldenCase> {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests()); }

    void SetUp() override
    {
        kvxtest::resetForCommandLineBuild();
        g_ErrLogOption = 1;
    }

    kvxtest::TempFolder folder_{"golden"};
};

TEST_P(GoldenOutputs, MatchTheirGoldenFiles)
{
    const GoldenCase& c = GetParam();
    const std::string source = folder_.file(c.source);
    std::ofstream(source, std::ios::binary) << kvxtest::slurp(kvxtest::goldenPath(c.source));
    g_MainPath = source;
    EXPECT_EQ(kvx::batchBuild(), c.status);
    for (const char* output : c.outputs)
        EXPECT_TRUE(kvxtest::matchesGolden(folder_.file(output), output));
}

INSTANTIATE_TEST_SUITE_P(Builds, GoldenOutputs, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
