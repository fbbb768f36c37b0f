// The build's list of source files and its case-insensitive index.
#include <gtest/gtest.h>

#include "codegen/source_files.h"
#include "services/shell_services.h"

namespace {

// Checks the global list of source files, where adding a path returns its index and a path already
// listed, in whatever case, returns the old one. Lookup by path answers only while g_BuildFinished
// is set, so the fixture resets both.
class SourceFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_SourceFiles.clear();
        g_BuildFinished = 0;
    }
    void TearDown() override
    {
        g_SourceFiles.clear();
        g_BuildFinished = 0;
    }
};

TEST_F(SourceFiles, NamesAreAddedOnceInFirstUseOrder)
{
    EXPECT_EQ(kvx::addSourceFile("/p/Main.ASM"), 0);
    EXPECT_EQ(kvx::addSourceFile("/p/inc/Defs.INC"), 1);
    EXPECT_EQ(kvx::addSourceFile("/P/MAIN.asm"), 0);
    EXPECT_EQ(Gen_Source_File_Count(), 2);
    EXPECT_EQ(kvx::sourceFilePath(1), "/p/inc/Defs.INC");
    // An index outside the list gives an empty path.
    EXPECT_EQ(kvx::sourceFilePath(2), "");
    EXPECT_EQ(kvx::sourceFilePath(-1), "");
}

TEST_F(SourceFiles, TheIndexAnswersOnlyOnceTheResultsAreValid)
{
    kvx::addSourceFile("/p/Main.ASM");
    kvx::addSourceFile("/p/inc/Defs.INC");
    // The file is already listed; -1 comes from the flag still being 0.
    EXPECT_EQ(Gen_Source_File_Index("/p/inc/Defs.INC"), -1);
    g_BuildFinished = 1;
    EXPECT_EQ(Gen_Source_File_Index("/p/inc/Defs.INC"), 1);
    EXPECT_EQ(Gen_Source_File_Index("/P/INC/defs.inc"), 1);
    EXPECT_EQ(Gen_Source_File_Index("/p/Other.ASM"), -1);
    // The whole path is compared, so a bare file name does not match.
    EXPECT_EQ(Gen_Source_File_Index("Defs.INC"), -1);
}

}  // namespace
