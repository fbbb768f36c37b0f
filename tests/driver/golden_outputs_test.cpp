// Whole output files of command-line builds against golden files: the listing, the error log
// and the image of a good build on a chip of the chip database (.BIN) and on a described chip
// (.KVX with its header), the listing and error log of a build that fails, and the object module
// of a module assembled for a project with a label, a procedure and a variable.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "asm/kinds.h"
#include "asm/message_list.h"
#include "asm/procedures.h"
#include "asm/symbols.h"
#include "driver/build_driver.h"
#include "driver/command_line.h"
#include "ide/command_line.h"
#include "link/object_module.h"
#include "services/paths.h"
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
    EXPECT_EQ(kvx::buildFromCommandLine(), c.status);
    for (const char* output : c.outputs)
        EXPECT_TRUE(kvxtest::matchesGolden(folder_.file(output), output));
}

INSTANTIATE_TEST_SUITE_P(Builds, GoldenOutputs, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A module of a project: its label comes from the source; its procedure (with a parameter) and
// its global variable are the records a library brings, added before the module is written.
TEST(GoldenObjectModule, MatchesItsGoldenFile)
{
    ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests());
    kvxtest::resetForCommandLineBuild();
    kvx::resetObjectModuleState();
    kvxtest::TempFolder folder("golden");
    const std::string source = folder.file("MOD.ASM");
    std::ofstream(source, std::ios::binary) << kvxtest::slurp(kvxtest::goldenPath("MOD.ASM"));
    g_ProjectFolder = folder.path().string() + "/";
    g_MainPath = folder.file("PROJ.PRJ");
    g_LibraryMode = 1;
    g_FirstModule = 1;
    g_InProjectBuild = 1;
    g_WriteOutputs = 0;
    ASSERT_EQ(Gen_Build_Module(source), 1);
    SYMBOL_ENTRY* param = kvx::newVariable("SUM_P", kvx::kKindProcParam, 0, 3, 0);
    param->flags |= kvx::kSymUsed;
    const PROC_PARAM params[] = {{3, 0, 0, 0, 0, Asm_Symbol_Ref(param)}};
    SYMBOL_ENTRY* proc = kvx::newProcRecord("SUM", kvx::kKindProcPublic, 0x10, 0x12, params, 1);
    proc->flags |= kvx::kSymUsed;
    SYMBOL_ENTRY* total = kvx::newVariable("TOTAL", kvx::kKindProcVarPublic, 0, 5, 0);
    total->flags |= kvx::kSymUsed;
    kvx::addGlobalVariable(total);
    std::string lib;
    Ide_Path_In_Subfolder(source, lib, "OBJ", ".LIB");
    Link_Write_Library(lib);
    EXPECT_TRUE(kvxtest::matchesGolden(lib, "MOD.LIB"));
    kvx::resetObjectModuleState();
}

}  // namespace
