// The final passes: the mask-ROM option word, the reserved-area and reset-jump checks, the fill
// and the option words below the PROM start, and the check sums, run through whole builds of
// small sources and through the steps on a prepared image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_table.h"
#include "asm/message_list.h"
#include "codegen/build_driver.h"
#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "codegen/emit.h"
#include "codegen/command_line.h"
#include "codegen/final_passes.h"
#include "platform/paths.h"
#include "shell/paths.h"
#include "shell/services.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Mask-ROM option word

struct MaskCase {
    const char* name;
    std::uint64_t option;
    int andValue, orValue, xorValue;
    std::uint32_t swaps[4];
    std::uint16_t expected;
};

const MaskCase kMaskCases[] = {
    {"PlainBytesExchanged", 0x1234, 0xFFFF, 0, 0, {0, 0, 0, 0}, 0x3412},
    {"AndOrXorApplied", 0x1234, 0x00FF, 0x0100, 0x0001, {0, 0, 0, 0}, 0x3501},
    // Bits 1 and 2 of 0x0002 exchanged give 0x0004.
    {"SwapByteExchangesTwoBits", 0x0002, 0xFFFF, 0, 0, {0x21, 0, 0, 0}, 0x0400},
    // The second byte of the word (0x30: bits 0 and 3) is still read.
    {"SecondSwapByteOfAWord", 0x0001, 0xFFFF, 0, 0, {0x3021, 0, 0, 0}, 0x0800},
    // A zero word ends the swapping: the later word's swap of bits 0 and 4 is not done.
    {"ZeroWordEndsTheSwapping", 0x0001, 0xFFFF, 0, 0, {0, 0x40, 0, 0}, 0x0100},
    {"EqualBitsLeaveTheWord", 0x0008, 0xFFFF, 0, 0, {0x33, 0, 0, 0}, 0x0800},
    // A word with fewer than four swap bytes ends the swapping: the next word is not read.
    {"ShortWordEndsTheSwapping", 0x0001, 0xFFFF, 0, 0, {0x21, 0xF0, 0, 0}, 0x0100},
    // After a full word the next one is read: its 0xF0 exchanges bits 0 and 15.
    {"FullWordLeadsToTheNext", 0x0001, 0xFFFF, 0, 0, {0x11111121, 0xF0, 0, 0}, 0x0080},
};

class MaskWordTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskWordTest, FollowsTheOtp2MskValues)
{
    const MaskCase& c = GetParam();
    g_Otp2MskAnd = c.andValue;
    g_Otp2MskOr = c.orValue;
    g_Otp2MskXor = c.xorValue;
    for (int i = 0; i < 4; ++i)
        g_Otp2MskSwaps[i] = c.swaps[i];
    EXPECT_EQ(kvx::maskOptionWord(c.option), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MaskWordTest, ::testing::ValuesIn(kMaskCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Whole builds

class FinalPassBuild : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Asm_Create_Arena();
        kvx::setProgramFolder(KVX_BIN_DIR "/");
        Ide_Reset_Paths();
        ASSERT_EQ(kvx::startEngines(), 1);
    }
    void SetUp() override
    {
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        kvx::resetChipParams();
        kvx::resetFinalPasses();
        Ide_Reset_Shell_Globals();
        kvx::resetBuildDriver();
        g_CommandLineBuild = 1;
        g_ChipDialogsEnabled = 0;
        char tmpl[] = "/tmp/kvx-final-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        IDE_SERVICES services;
        services.messageBox = [](std::string_view, std::string_view, unsigned) {
            return static_cast<int>(IDOK);
        };
        Ide_Install_Services(services);
    }
    void TearDown() override
    {
        Ide_Reset_Services();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    int build(const std::string& source)
    {
        std::ofstream(dir_ + "/MAIN.ASM", std::ios::binary) << source;
        g_MainPath = dir_ + "/MAIN.ASM";
        return kvx::batchBuild();
    }

    // The texts of the build messages, in order.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < g_MessageList.GetCount(); ++i)
            out.push_back(g_MessageList.GetAt(i).text);
        return out;
    }
    bool hasMessage(const std::string& text) const
    {
        for (const std::string& m : messages())
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::string dir_;
};

TEST_F(FinalPassBuild, ProgramWithoutResetJumpFailsAtItsLastEarlyLine)
{
    EXPECT_EQ(build("CHIP KVX8A01\r\n NOP\r\n NOP\r\n"), 1);
    EXPECT_TRUE(hasMessage(Asm_Error_Message(241)));
    EXPECT_FALSE(hasMessage("EPROM Check Sum"));
}

TEST_F(FinalPassBuild, ResetJumpBelowEightIsNoResetJump)
{
    EXPECT_EQ(build("CHIP KVX8A01\r\nstart:\r\n JMP start\r\n"), 1);
    EXPECT_TRUE(hasMessage(Asm_Error_Message(241)));
}

TEST_F(FinalPassBuild, GoodProgramPrintsTheByteSumOfItsWords)
{
    ASSERT_EQ(build("CHIP KVX8A01\r\n JMP start\r\n ORG 8\r\nstart:\r\n MOV A,#12h\r\n"
                    " JMP start\r\n"),
              0);
    const std::uint32_t p = static_cast<std::uint32_t>(g_PromStart);
    std::uint32_t s = kvx::romByteSum(0, std::max<std::uint32_t>(g_HighestUsed, p));
    char expected[64];
    std::snprintf(expected, sizeof expected, "EPROM Check Sum is %04X.", s & 0xFFFF);
    EXPECT_TRUE(hasMessage(expected)) << expected;
    EXPECT_EQ(g_VromUsed, static_cast<std::int32_t>(g_HighestUsed - p));
}

TEST_F(FinalPassBuild, CodeInTheWordsFourToSevenIsRefused)
{
    EXPECT_EQ(build("CHIP KVX8A01\r\n JMP start\r\n ORG 5\r\n NOP\r\n ORG 8\r\nstart:\r\n"
                    " JMP start\r\n"),
              1);
    EXPECT_TRUE(hasMessage(Asm_Error_Message(242)));
    EXPECT_FALSE(hasMessage(Asm_Error_Message(241)));
}

// ---------------------------------------------------------------------------------------------
// Steps on a prepared image

class FinalPassSteps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Asm_Create_Arena(); }
    void SetUp() override
    {
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        kvx::resetChipParams();
        kvx::resetFinalPasses();
        for (std::uint32_t a = 0; a < 0x1000; ++a) {
            *Asm_Rom_Word_Ptr(a) = 0;
            Asm_Position_Clear(*Asm_Src_Pos_At(a));
        }
        g_OutputOk = 1;
    }
    void put(std::uint32_t address, std::uint16_t value, std::uint32_t line)
    {
        *Asm_Rom_Word_Ptr(address) = value;
        Asm_Addr_Record_Set(*Asm_Src_Pos_At(address), 0, line);
    }
};

TEST_F(FinalPassSteps, UnwrittenWordCheckReportsOnlyWrittenWords)
{
    EXPECT_EQ(Gen_Check_Unwritten_Word(5, 242), 0);
    EXPECT_EQ(g_OutputOk, 1);
    put(5, 0, 7);
    EXPECT_EQ(Gen_Check_Unwritten_Word(5, 242), 1);
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_EQ(g_ErrPos.line, 7u);
}

TEST_F(FinalPassSteps, EnableOrg47SkipsTheReservedWordsAndTheResetJump)
{
    put(0, 0, 2);
    put(5, 0x1111, 3);
    g_ChipCaps.ENABLE_ORG4_7 = 1;
    EXPECT_EQ(Gen_Check_Reserved_Areas(), 1);
    EXPECT_EQ(Gen_Check_Reset_Jump(), 1);
    EXPECT_EQ(g_OutputOk, 1);
}

TEST_F(FinalPassSteps, MaskTestCodeGoesIntoTheWordsFourToSeven)
{
    g_BuildModeFlags |= kBuildMaskTestCode;
    const std::uint16_t values[4] = {0x11, 0x22, 0x33, 0x44};
    for (int i = 0; i < 4; ++i)
        g_MaskTestCode[i] = values[i];
    EXPECT_EQ(Gen_Check_Reserved_Areas(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Asm_Rom_Word(4 + i), values[i]);
    g_BuildModeFlags &= ~kBuildMaskTestCode;
}

struct LimitCase {
    const char* name;
    int kvx::ChipCapabilities::*flag;
    std::uint32_t address;
    std::uint16_t value;
    int error;  // 0: accepted
};

const LimitCase kLimitCases[] = {
    {"Org8AcceptsAJump", &kvx::ChipCapabilities::ORG8_LIMIT, 8, 0x8010, 0},
    {"Org8AcceptsANop", &kvx::ChipCapabilities::ORG8_LIMIT, 8, 0, 0},
    {"Org8RefusesOtherCode", &kvx::ChipCapabilities::ORG8_LIMIT, 8, 0x4010, 243},
    {"Org0RefusesAnyWord", &kvx::ChipCapabilities::ORG0_LIMIT, 0, 0x8010, 244},
    {"Org3E4RefusesTheFirstWord", &kvx::ChipCapabilities::ORG3E4_3FB_LIMIT, 0x3F0, 1, 245},
    {"Org3E4EndsBefore3FC", &kvx::ChipCapabilities::ORG3E4_3FB_LIMIT, 0x3FC, 1, 0},
};

class ReservedAreaTest : public FinalPassSteps, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ReservedAreaTest, ChecksTheLimitedWord)
{
    const LimitCase& c = GetParam();
    g_ChipCaps.*c.flag = 1;
    put(c.address, c.value, 9);
    EXPECT_EQ(Gen_Check_Reserved_Areas(), c.error == 0 ? 1 : 0);
    EXPECT_EQ(g_OutputOk, c.error == 0 ? 1 : 0);
    if (c.error != 0) {
        EXPECT_EQ(g_ErrPos.line, 9u);
    }
    g_ChipCaps.*c.flag = 0;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReservedAreaTest, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FinalPassSteps, ResetJumpErrorStandsAtTheLastEarlyLine)
{
    put(0, 0x0000, 4);
    put(1, 0x8002, 5);
    put(2, 0x0000, 6);
    EXPECT_EQ(Gen_Check_Reset_Jump(), 0);
    EXPECT_EQ(g_ErrPos.line, 6u);
}

TEST_F(FinalPassSteps, FillWordCoversTheUnusedUserRomOnly)
{
    g_FillSpaceWord = 0x1234;
    g_UsedSize = 10;
    g_UserRomSize = 0x20;
    g_PromStart = 0x40;
    g_OptionWordMode = 1;
    g_PgmType = 3;
    g_CodeOptionWords = 0xBEEF;
    put(9, 0x8008, 3);
    Gen_Fill_Unused_Rom();
    EXPECT_EQ(Asm_Rom_Word(9), 0x8008);
    EXPECT_EQ(Asm_Rom_Word(10), 0x1234);
    EXPECT_EQ(Asm_Rom_Word(0x1F), 0x1234);
    EXPECT_EQ(Asm_Rom_Word(0x20), 0);
    EXPECT_EQ(Asm_Rom_Word(0x3F), 0xBEEF);
    g_FillSpaceWord = -1;
}

TEST_F(FinalPassSteps, ChipNameWordsPadWithBlanks)
{
    g_ChipName = "KVX8A";
    EXPECT_EQ(Gen_Chip_Name_Word(0), 'K' + 'V' * 256);
    EXPECT_EQ(Gen_Chip_Name_Word(4), 'A' + 0x2000);
    EXPECT_EQ(Gen_Chip_Name_Word(5), 0x2020);
}

struct PlaceCase {
    const char* name;
    int mode;
    int pgmType;
    std::uint16_t expected[4];  // words P-1, P-2, P-3, P-4
};

const PlaceCase kPlaceCases[] = {
    {"Mode1StraightType", 1, 3, {0x2211, 0, 0, 0}},
    {"Mode1OtherTypeExchangesBytes", 1, 2, {0x1122, 0, 0, 0}},
    {"Mode2StraightType", 2, 6, {0x2211, 0x4433, 0x6655, 0x8877}},
    {"Mode2BytesDownwards", 2, 1, {0x1122, 0x3344, 0x5566, 0x7788}},
};

class PlaceOptionTest : public FinalPassSteps, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PlaceOptionTest, OptionWordsLieBelowThePromStart)
{
    const PlaceCase& c = GetParam();
    g_PromStart = 0x400;
    g_OptionWordMode = c.mode;
    g_PgmType = c.pgmType;
    g_CodeOptionWords = 0x8877665544332211ull;
    Gen_Place_Option_Words();
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Asm_Rom_Word(0x3FF - i), c.expected[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaceOptionTest, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
