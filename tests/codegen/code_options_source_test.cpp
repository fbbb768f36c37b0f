// Code options through whole sources: the shipped description chip's option fields, the
// .Code_Option statements of the main source's block, their errors, and the block written back
// into a source that has none.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/build_directives.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "codegen/chip_database.h"
#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "codegen/operand_kinds.h"
#include "driver/build_driver.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/editor_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "services/sim_services.h"
#include "support/files.h"
#include "support/not_a_file.h"
#include "support/source_build.h"
#include "support/source_setup.h"

namespace fs = std::filesystem;

namespace {

using kvxtest::slurp;

// Assembles complete sources against a private copy of the shipped description files and checks
// what the code options leave behind. Each test writes main.asm into the fixture's folder and
// assembles it, which fills the option word, the mask of the bits given and the statement
// positions, all of them global. Chip_Write_Code_Option_Block then works from those globals and
// rewrites the same file, so it has to follow an assembly and an installed source writer. TearDown
// resets the services that a test installed.
class CodeOptionSource : public ::testing::Test, protected kvxtest::SourceBuild {
protected:
    CodeOptionSource() : SourceBuild("codeopt-src") { chip.clear(); }

    void SetUp() override
    {
        kvxtest::resetSourceBuild();
        const std::string program = useProgramFolder("prog");
        // Names are appended directly to the program folder, so its path has to end with a
        // separator.
        fs::create_directories(program + "USE_INC2");
        for (const auto& entry : fs::directory_iterator(KVX_SOURCE_DIR "/data/USE_INC2")) {
            // The tests work on copies, which keeps the shipped files out of reach of changes to
            // the folder.
            fs::copy_file(entry.path(), program + "USE_INC2/" + entry.path().filename().string());
        }
    }

    void TearDown() override
    {
        kvx::installEditServices({});
        Ide_Reset_Services();
        kvx::clearCurrentFolder();
        g_InChipDescription = 0;
        std::error_code ec;
        // Owner rights are needed again to delete the temporary folder. With the error code given,
        // a failure here does not throw.
        fs::permissions(dir_ + "/prog/USE_INC2", fs::perms::owner_all, ec);
    }

    // The SourceBuild base is constructed before these members, so folder() can already be used
    // here.
    std::string dir_ = folder().path().string();
    std::string path_ = folder().file("main.asm");
};

constexpr const char* kHead = " CHIP KVX8D10\r\n//{{TARVO_CODE_OPTION\r\n";
constexpr const char* kTail = "//}}TARVO_CODE_OPTION\r\n NOP\r\n";

TEST_F(CodeOptionSource, BlockStatementsSetTheOptionValue)
{
    assembleFile(write("main.asm", std::string(kHead) +
                                       "\t.Code_Option\tWatch_Dog\tDisable\r\n"
                                       "\t.Code_Option\tFcpu\t\t#2\t; a comment\r\n" +
                                       kTail));
    EXPECT_EQ(errors(), 0);
    EXPECT_EQ(g_OptionWordMode, 0);
    // Watch_Dog is bit 0 and Disable is its value 1; Fcpu starts at bit 2, so #2 adds 2 << 2 = 8,
    // together 0x09. The mask has 0x01 for Watch_Dog and 0x0C for Fcpu, and bit 1, Security, stays
    // clear.
    EXPECT_EQ(g_CodeOptionWords & 0x0F, 0x09u);
    EXPECT_EQ(g_CodeOptionSetMask, 0x0Du);
    // Positions are indexed by the field's lowest bit, here 2 for Fcpu.
    EXPECT_EQ(g_OptionStatementPos[2].line, 4u);
    EXPECT_EQ(g_CodeOptionBlockStart.line, 2u);
    EXPECT_EQ(g_CodeOptionBlockEnd, 5u);
}

struct SourceErrorCase {
    const char* label;
    const char* body;
    int error;
};

// Fcpu has two bits, so its highest value is 3 and #7 does not fit. The last row opens its block
// properly but has no CHIP line.
const SourceErrorCase kSourceErrors[] = {
    {"OutsideTheBlock",
     " CHIP KVX8D10\r\n\t.Code_Option\tWatch_Dog\tDisable\r\n", kErrChkOptionPos2},
    {"FieldTwice",
     " CHIP KVX8D10\r\n//{{TARVO_CODE_OPTION\r\n\t.Code_Option\tSecurity\tEnable\r\n"
     "\t.Code_Option\tSecurity\tDisable\r\n//}}TARVO_CODE_OPTION\r\n",
     kErrOptionRedef},
    {"NumberAboveTheField",
     " CHIP KVX8D10\r\n//{{TARVO_CODE_OPTION\r\n\t.Code_Option\tFcpu\t#7\r\n"
     "//}}TARVO_CODE_OPTION\r\n",
     kErrChkOptionNoDef1},
    {"BeforeChip", "//{{TARVO_CODE_OPTION\r\n\t.Code_Option\tFcpu\t#1\r\n", kErrOptionPos1},
};

class CodeOptionSourceError : public CodeOptionSource,
                              public ::testing::WithParamInterface<SourceErrorCase> {};

TEST_P(CodeOptionSourceError, IsReported)
{
    assembleFile(write("main.asm", GetParam().body));
    EXPECT_TRUE(reported(GetParam().error));
    EXPECT_EQ(g_OutputOk, 0);
}

INSTANTIATE_TEST_SUITE_P(Sources, CodeOptionSourceError, ::testing::ValuesIn(kSourceErrors),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CodeOptionSource, UnknownFieldListsTheFieldsOfTheOptionWord)
{
    assembleFile(write("main.asm", std::string(kHead) + "\t.Code_Option\tSpeed\tFast\r\n"
                                                            "\t.Code_Option\tWatch_Dog\tEnable\r\n" +
                                       kTail));
    EXPECT_TRUE(reported(kErrChkOptionNoDef1));
    // The names are right-aligned in a column of 17 characters, so the number of blanks before
    // each name matters.
    EXPECT_TRUE(hasText("   .Code_Option        Watch_Dog     Enable/Disable", kMessagePlain));
    EXPECT_TRUE(hasText("   .Code_Option             Fcpu     F1/F2/F4/F8", kMessagePlain));
    // The statement after it still sets its field.
    EXPECT_EQ(g_CodeOptionSetMask, 0x01u);
}

TEST_F(CodeOptionSource, SourceWithoutBlockGetsOneAfterItsChipLine)
{
    kvx::installDiskSourceWriter();
    assembleFile(write("main.asm", " CHIP KVX8D10\r\n NOP\r\n"));
    EXPECT_EQ(errors(), 0);
    g_CodeOptionWords |= 0x02;   // the code-option pass chose Security Enable
    // The mask 0x0F names all three fields as missing: Watch_Dog 0x01, Security 0x02 and Fcpu
    // 0x0C. The writer goes from the highest bit down, so Fcpu comes first.
    EXPECT_EQ(Chip_Write_Code_Option_Block(0x0F, 0, 0, 0), 1);
    EXPECT_EQ(slurp(path_),
              " CHIP KVX8D10\r\n"
              "//{{TARVO_CODE_OPTION\r\n"
              "\t.Code_Option\tFcpu\t\tF1\r\n"
              "\t.Code_Option\tSecurity\tEnable\r\n"
              "\t.Code_Option\tWatch_Dog\tEnable\r\n"
              "//}}TARVO_CODE_OPTION\r\n"
              " NOP\r\n");
    // The rewritten source reads back as the same options.
    assembleFile(write("main.asm", slurp(path_)));
    EXPECT_EQ(errors(), 0);
    EXPECT_EQ(g_CodeOptionSetMask, 0x0Fu);
    EXPECT_EQ(g_CodeOptionWords & 0x0F, 0x02u);
}

// A folder or a FIFO that took the source's place after its assembly: the block is not written,
// and the FIFO is not waited on.
class CodeOptionSourceGone : public CodeOptionSource,
                             public ::testing::WithParamInterface<kvxtest::NotAFile> {};

TEST_P(CodeOptionSourceGone, WritesNoBlock)
{
    kvx::installDiskSourceWriter();
    assembleFile(write("main.asm", " CHIP KVX8D10\r\n NOP\r\n"));
    EXPECT_EQ(errors(), 0);
    fs::remove(path_);
    // A fatal failure inside a helper only leaves the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(kvxtest::makeNotAFile(path_, GetParam()));
    // The message box handler captures nothing and reaches the list through this static pointer.
    // It must be set on every run, since boxes is a local of this one.
    static std::vector<std::string>* shown = nullptr;
    std::vector<std::string> boxes;
    shown = &boxes;
    IDE_SERVICES services;
    services.messageBox = [](std::string_view, std::string_view text, unsigned) {
        shown->push_back(std::string(text));
        return 1;
    };
    Ide_Install_Services(services);
    kvxtest::readWithoutWaiting(path_, [] { return Chip_Write_Code_Option_Block(0x0F, 0, 0, 0); });
    // Comparing the whole list also proves that the box was shown just once.
    EXPECT_EQ(boxes, std::vector<std::string>{"Can't view the select file !!"});
    // symlink_status looks at the entry itself without opening it, so a FIFO cannot block this
    // check.
    EXPECT_EQ(fs::symlink_status(path_).type(), GetParam() == kvxtest::NotAFile::Folder
                                                    ? fs::file_type::directory
                                                    : fs::file_type::fifo);
}

INSTANTIATE_TEST_SUITE_P(Sources, CodeOptionSourceGone,
                         ::testing::Values(kvxtest::NotAFile::Folder, kvxtest::NotAFile::Fifo),
                         [](const auto& info) { return kvxtest::notAFileName(info.param); });

}  // namespace
