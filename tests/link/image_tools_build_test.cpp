// The image tools over an image a whole build wrote: a described chip's ".KVX" read back, its
// check report with the options of the chip's own description file, and its HEX conversion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "codegen/image_writer.h"
#include "driver/build_driver.h"
#include "driver/command_line.h"
#include "ide/command_line.h"
#include "link/image_check.h"
#include "link/image_readers.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "support/temp_folder.h"
#include "support/whole_build.h"

namespace fs = std::filesystem;

namespace {

class ImageToolsBuild : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests());
    }
    void SetUp() override
    {
        kvxtest::resetForCommandLineBuild();
        IDE_SERVICES services;
        services.messageBox = [this](std::string_view, std::string_view text, unsigned type) {
            shown_.emplace_back(std::string(text), type);
            return static_cast<int>(IDOK);
        };
        Ide_Install_Services(services);
    }
    void TearDown() override
    {
        Ide_Reset_Services();
    }

    int build(const std::string& source)
    {
        std::ofstream(dir_ + "/MAIN.ASM", std::ios::binary) << source;
        g_MainPath = dir_ + "/MAIN.ASM";
        return kvx::buildFromCommandLine();
    }

    kvxtest::TempFolder folder_{"imgbuild"};
    std::string dir_ = folder_.path().string();
    std::vector<std::pair<std::string, unsigned>> shown_;
};

TEST_F(ImageToolsBuild, DescribedChipImageReadsBackAndConverts)
{
    ASSERT_EQ(build("CHIP KVX8D10\r\n JMP start\r\n ORG 8\r\nstart:\r\n MOV A,#12h\r\n JMP start\r\n"), 0);
    const std::string image = g_ImageFileName;
    ASSERT_EQ(Ide_Path_File_Part(image), "MAIN.KVX");
    const int mode = g_OptionWordMode;
    // The build's own boxes (the chip file has no code-option rules) are not the readers'.
    shown_.clear();

    kvx::resetChipParams();
    ASSERT_EQ(Gen_Read_Image_Header(image.c_str()), 1);
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(g_ChipName, "KVX8D10");
    EXPECT_EQ(g_PgmType, 2);
    EXPECT_EQ(g_AsmFormat, 1);
    EXPECT_EQ(g_OptionWordMode, mode);

    // Padded to the chip's OTP body of 0x400 words.
    ASSERT_EQ(Gen_Output_Hex(image), 1);
    EXPECT_TRUE(shown_.empty());
    std::ifstream hex(Ide_Path_Change_Ext(image, ".HEX"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(hex)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(0, 17), ":020000040000FA\r\n");
    // The reset jump JMP 8 is the word 0x8008 and MOV A,#12h at word 8 the word 0x2D12, both
    // stored low byte first.
    EXPECT_EQ(text.substr(17, 13), ":100000000880");
    EXPECT_NE(text.find(":10001000122D"), std::string::npos);
    EXPECT_NE(text.find(":1007F000"), std::string::npos);
    EXPECT_EQ(text.find(":10080000"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\r\n:00000001FF"));
}

TEST_F(ImageToolsBuild, ReportOfABuiltImageLeavesTheSelectedChip)
{
    ASSERT_EQ(build("CHIP KVX8D10\r\n JMP 8\r\n"), 0);
    const std::string image = g_ImageFileName;
    kvx::resetChipParams();
    g_ChipName = "KVXOTHER";
    g_PgmType = 7;
    Gen_Image_Report(image);
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(g_ChipName, "KVXOTHER");
    EXPECT_EQ(g_PgmType, 7);
}

}  // namespace
