// Code options through whole sources: the shipped description chip's option fields, the
// .Code_Option statements of the main source's block, their errors, and the block written back
// into a source that has none.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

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
#include "support/source_setup.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using kvxtest::slurp;

class CodeOptionSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvxtest::resetSourceBuild();
        savedProgramFolder_ = kvx::programFolder();
        const std::string program = dir_ + "/prog/";
        fs::create_directories(program + "USE_INC2");
        for (const auto& entry : fs::directory_iterator(KVX_SOURCE_DIR "/data/USE_INC2")) {
            fs::copy_file(entry.path(), program + "USE_INC2/" + entry.path().filename().string());
        }
        kvx::setProgramFolder(program);
        Ide_Reset_Paths();
    }

    void TearDown() override
    {
        kvx::installEditServices({});
        Ide_Reset_Services();
        kvx::setProgramFolder(savedProgramFolder_);
        Ide_Reset_Paths();
        kvx::clearCurrentFolder();
        g_InChipDescription = 0;
        g_MainPath.clear();
        std::error_code ec;
        fs::permissions(dir_ + "/prog/USE_INC2", fs::perms::owner_all, ec);
    }

    std::string assemble(const std::string& text)
    {
        path_ = dir_ + "/main.asm";
        std::ofstream(path_, std::ios::binary) << text;
        Asm_Reset_Message_List();
        Asm_Reset_Pass();
        Gen_Reset_Chip();
        kvx::clearBuildDirectivePass();
        g_MainPath = path_;
        Asm_Assemble_File(path_, 0);
        return path_;
    }

    static bool reported(int n)
    {
        std::string message = Asm_Error_Message(n);
        message = message.substr(0, message.find('%'));
        return hasText(message, kMessageError);
    }
    static bool hasText(const std::string& part, int type)
    {
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            if (e.type == type && e.text.find(part) != std::string::npos) return true;
        }
        return false;
    }
    static int errorCount()
    {
        int n = 0;
        for (int i = 0; i < g_MessageList.GetCount(); ++i) n += g_MessageList.GetAt(i).type == kMessageError;
        return n;
    }

    kvxtest::TempFolder folder_{"codeopt-src"};
    std::string dir_ = folder_.path().string();
    std::string path_;
    std::string savedProgramFolder_;
};

constexpr const char* kHead = " CHIP KVX8D10\r\n//{{TARVO_CODE_OPTION\r\n";
constexpr const char* kTail = "//}}TARVO_CODE_OPTION\r\n NOP\r\n";

TEST_F(CodeOptionSource, BlockStatementsSetTheOptionValue)
{
    assemble(std::string(kHead) +
             "\t.Code_Option\tWatch_Dog\tDisable\r\n"
             "\t.Code_Option\tFcpu\t\t#2\t; a comment\r\n" + kTail);
    EXPECT_EQ(errorCount(), 0);
    EXPECT_EQ(g_OptionWordMode, 0);
    EXPECT_EQ(g_CodeOptionWords & 0x0F, 0x09u);
    EXPECT_EQ(g_CodeOptionSetMask, 0x0Du);
    EXPECT_EQ(g_OptionStatementPos[2].line, 4u);
    EXPECT_EQ(g_CodeOptionBlockStart.line, 2u);
    EXPECT_EQ(g_CodeOptionBlockEnd, 5u);
}

struct SourceErrorCase {
    const char* label;
    const char* body;
    int error;
};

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
    assemble(GetParam().body);
    EXPECT_TRUE(reported(GetParam().error));
    EXPECT_EQ(g_OutputOk, 0);
}

INSTANTIATE_TEST_SUITE_P(Sources, CodeOptionSourceError, ::testing::ValuesIn(kSourceErrors),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CodeOptionSource, UnknownFieldListsTheFieldsOfTheOptionWord)
{
    assemble(std::string(kHead) + "\t.Code_Option\tSpeed\tFast\r\n\t.Code_Option\tWatch_Dog\tEnable\r\n" +
             kTail);
    EXPECT_TRUE(reported(kErrChkOptionNoDef1));
    EXPECT_TRUE(hasText("   .Code_Option        Watch_Dog     Enable/Disable", kMessagePlain));
    EXPECT_TRUE(hasText("   .Code_Option             Fcpu     F1/F2/F4/F8", kMessagePlain));
    // The statement after it still sets its field.
    EXPECT_EQ(g_CodeOptionSetMask, 0x01u);
}

TEST_F(CodeOptionSource, SourceWithoutBlockGetsOneAfterItsChipLine)
{
    kvx::installDiskSourceWriter();
    assemble(" CHIP KVX8D10\r\n NOP\r\n");
    EXPECT_EQ(errorCount(), 0);
    g_CodeOptionWords |= 0x02;   // the code-option pass chose Security Enable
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
    assemble(slurp(path_));
    EXPECT_EQ(errorCount(), 0);
    EXPECT_EQ(g_CodeOptionSetMask, 0x0Fu);
    EXPECT_EQ(g_CodeOptionWords & 0x0F, 0x02u);
}

}  // namespace
