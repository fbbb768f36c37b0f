// Chip parameters: reset values, the derived masks and pass-2 routine, the register attributes
// of a database chip, the access and errata checks, the option-bit helpers and the bounds of
// chip sizes against the program memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/final_passes.h"
#include "driver/build_driver.h"
#include "services/shell_services.h"
#include "services/sim_services.h"
#include "support/test_chips.h"

namespace {

// Exercises the globals that describe the selected chip by driving them from preset inputs to
// checked results. Tests write the chip inputs, such as RAM size, feature flags and E.V. class,
// straight into the globals, call the reset, setup or check routine, then read back the globals
// and the message list. Since that state is shared by the whole process, the fixture resets it
// before each test body runs. Parameterized suites walk tables of cases, and the last test selects
// whole chips by name instead of setting fields by hand.
class ChipParamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        kvx::resetChipParams();
        g_CodeOptionWords = 0;
        g_InProjectBuild = 0;
        g_FirstModule = 0;
        g_LinkingModule = 0;
        g_CurPos = SRC_POS{};
        // Errata messages must carry the line of their reference. A current line of 7 differs from
        // the 12 and 0 used in those cases, so a message placed at the current position would fail
        // the comparison.
        g_CurPos.line = 7;
        g_CurPos.file = 0;
        g_CurPos.attr = 3;
    }

    // Returns the newest message, or an empty string when the list is empty, so a missing message
    // shows up as a failed comparison rather than an access at index -1.
    static std::string lastMessage()
    {
        const int n = g_MessageList.GetCount();
        return n == 0 ? std::string() : g_MessageList.GetAt(n - 1).text;
    }
};

// ---------------------------------------------------------------------------------------------
// Reset

struct ResetCase {
    const char* name;
    // Points at the live global, which lets one test body both spoil the parameter and read it
    // back.
    int* value;
    int expected;
};

// A new int parameter with a reset value needs only a row here. The expected value must differ
// from the 0x5A5A that the test writes first, or the row would pass without any reset.
const ResetCase kResetCases[] = {
    {"CoreIsWide", &g_CoreIsWide, 0},
    {"CoreNotWide", &g_CoreNotWide, 1},
    {"AssemblyState", &g_AssemblyState, 1},
    {"InChipDescription", &g_InChipDescription, 0},
    {"PgmType", &g_PgmType, 1},
    {"AsmFormat", &g_AsmFormat, 1},
    {"IncVersion", &g_IncVersion, 0},
    {"OptionWordMode", &g_OptionWordMode, 1},
    {"Otp2MskAnd", &g_Otp2MskAnd, 0xFFFF},
    {"Otp2MskOr", &g_Otp2MskOr, 0},
    {"Otp2MskXor", &g_Otp2MskXor, 0},
    {"OtpTestKvxt", &g_OtpTestKvxt, 0},
    {"StackDepth", &g_StackDepth, 8},
    {"ChipIsKvxr7103", &g_ChipIsKvxr7103, 0},
    {"EvChipClass", &g_EvChipClass, 0},
    {"FeatLcd", &g_FeatLcd, 0},
    {"LcdSize", &g_LcdSize, 0},
    {"LcdBits", &g_LcdBits, 0},
    {"UsbFifoSize", &g_UsbFifoSize, 0},
    {"UsbFifoSize2", &g_UsbFifoSize2, 0},
    {"WLimitTarget", &g_WLimitTarget, -1},
    {"JmpTableNext", &g_JmpTableNext, -1},
    {"RetlwChainEnd", &g_RetlwChainEnd, -1},
    {"CapabilityMul", &g_ChipCaps.MUL, 0},
    {"CapabilityEnableIsp", &g_ChipCaps.ENABLE_ISP, 0},
    {"CapabilityB0movLimit", &g_ChipCaps.B0MOV_MI_LIMIT, 0},
    {"CheckImmAF", &g_CheckImmAF, 0},   // ICE_VERSION is 1 by default
};

class ChipResetTest : public ChipParamsTest, public ::testing::WithParamInterface<ResetCase> {};

// Spoils one parameter, resets, and expects the table value. Overwriting first matters because the
// fixture has already reset the parameters, so an untouched global could hold the right value
// beforehand.
TEST_P(ChipResetTest, ResetGivesItsValue)
{
    const ResetCase& c = GetParam();
    *c.value = 0x5A5A;
    Chip_Reset_Parameters();
    EXPECT_EQ(*c.value, c.expected);
}

// The generator turns each row's name into the test name. GoogleTest accepts only unique names
// made of letters and digits, so row names must keep to that.
INSTANTIATE_TEST_SUITE_P(Parameters, ChipResetTest, ::testing::ValuesIn(kResetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipParamsTest, ResetClearsOptionStateAndRegisterTables)
{
    g_CodeOptionWords = 0x1234;
    g_OptionFixHigh = 3;
    g_OptionFixLow = 4;
    g_Otp2MskSwaps[0] = 0x21;
    g_Otp2MskSwaps[1] = 0x43;
    g_OutputName = "OUT";
    // Fills each table with a value unlike its reset value. The high-inversion table resets to -1,
    // so 0 is the spoiled value there while the others get nonzero ones.
    for (int i = 0; i < kSysRegCount; ++i) {
        g_RegDefined[i] = 1;
        g_RegReadMask[i] = 0xFF;
        g_RegWriteMask[i] = 0xFF;
        g_RegWriteHighInv[i] = 0;
        g_RegWriteLowMask[i] = 0xFF;
    }
    Chip_Reset_Parameters();
    EXPECT_EQ(g_CodeOptionWords, 0u);
    EXPECT_EQ(g_OptionFixHigh, 0u);
    EXPECT_EQ(g_OptionFixLow, 0u);
    EXPECT_EQ(g_Otp2MskSwaps[0], 0u);
    EXPECT_EQ(g_Otp2MskSwaps[1], 0x43u);   // only the first swap word has a reset value
    EXPECT_TRUE(g_OutputName.empty());
    for (int i = 0; i < kSysRegCount; ++i) {
        // The fatal form stops at the first wrong register and prints its index, instead of
        // repeating the failure for the rest of the table.
        ASSERT_EQ(g_RegDefined[i], 0) << i;
        ASSERT_EQ(g_RegReadMask[i], 0) << i;
        ASSERT_EQ(g_RegWriteMask[i], 0) << i;
        ASSERT_EQ(g_RegWriteHighInv[i], -1) << i;
        ASSERT_EQ(g_RegWriteLowMask[i], 0) << i;
    }
}

// These parameters survive a reset, so values from an earlier chip stay until something assigns
// them again. Code that selects a chip must not count on the reset to clear them.
TEST_F(ChipParamsTest, ResetKeepsParametersWithoutResetValue)
{
    g_RamSize = 384;
    g_PromStart = 0x1000;
    g_OtpBodySize = 0x800;
    g_OptionWordLimit = 0xFFFF;
    g_FeatT0 = 1;
    g_ChipName = "KVX8B02";
    Chip_Reset_Parameters();
    EXPECT_EQ(g_RamSize, 384);
    EXPECT_EQ(g_PromStart, 0x1000);
    EXPECT_EQ(g_OtpBodySize, 0x800);
    EXPECT_EQ(g_OptionWordLimit, 0xFFFFu);
    EXPECT_EQ(g_FeatT0, 1);
    EXPECT_EQ(g_ChipName, "KVX8B02");
}

TEST_F(ChipParamsTest, ChipRecordPointersNameItsFirstFields)
{
    // The record is filled by position as ROM size, code size, RAM size and core family. The third
    // field, 256, has no pointer checked below, so a family pointer that was one field off would
    // read 256 instead of 37.
    g_ChipRecord = {0x2000, 0x1000, 256, 37};
    EXPECT_EQ(*g_RomSizePtr, 0x2000u);
    EXPECT_EQ(*g_CodeSizePtr, 0x1000u);
    EXPECT_EQ(*g_CoreFamilyPtr, 37u);
}

// ---------------------------------------------------------------------------------------------
// Derived masks

struct MaskCase {
    const char* name;
    // This is the end of the RAM address range, not the declared amount. Declared RAM of 256
    // becomes 384, because the 128 addresses from 0x80 to 0xFF belong to the system registers.
    int ramSize;     // g_RamSize as the CHIP statement leaves it
    int wide;
    int lcdSize;
    int promStart;
    // All ones up to the highest bank needed. RAM ending at 640 has its last address at 0x27F, in
    // bank 2, so the mask is 3. LCD memory starts at 0xF00, in bank 15, and so forces at least 15.
    int bankMask;
    // ROM page bits appear only above 16K words: 0x4000 gives 0, 0x4001 gives 16 and 0x8001 gives
    // 48. A wide core gives 240 even for a small program.
    int pageBits;
    // Covers the high byte of the last program address. A size of 0x400 ends at 0x3FF and gives 3,
    // while 0x401 reaches 0x400 and gives 7. The result does not fall below 1: a size of 0x100
    // ends at 0xFF, yet 1 is expected.
    int pchMask;
};

// Rows sit on both sides of the thresholds, for example 0x4000 and 0x4001, so a comparison changed
// from greater-than to greater-or-equal is caught. The wide row uses small RAM and program sizes
// to show that the core type overrides the size rules.
const MaskCase kMaskCases[] = {
    {"Ram128", 128, 0, 0, 0x400, 0, 0, 3},
    {"Ram256", 384, 0, 0, 0x401, 1, 0, 7},
    {"Ram512", 640, 0, 0, 0x201, 3, 0, 3},
    {"Ram1K", 1152, 0, 0, 0x200, 7, 0, 1},
    {"Ram4K", 0x1000, 0, 0, 0x801, 15, 0, 15},
    {"RamOver4K", 0x1001, 0, 0, 0x1001, 31, 0, 31},
    {"Ram8KPlus", 0x2001, 0, 0, 0x2001, 63, 0, 63},
    {"LcdRaisesBank", 384, 0, 32, 0x1000, 15, 0, 15},
    {"LcdKeepsHigherBank", 0x1001, 0, 32, 0x1000, 31, 0, 15},
    {"Prom16K", 128, 0, 0, 0x4000, 0, 0, 63},
    {"PromAbove16K", 128, 0, 0, 0x4001, 0, 16, 0x7F},
    {"Prom32K", 128, 0, 0, 0x8000, 0, 16, 0x7F},
    {"PromAbove32K", 128, 0, 0, 0x8001, 0, 48, 0xFF},
    {"WideCore", 128, 1, 0, 0x400, 31, 240, 0xFF},
    {"RamZero", 0, 0, 0, 0x100, 0, 0, 1},
};

class ChipMaskTest : public ChipParamsTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(ChipMaskTest, DerivesBankPageAndPchMasks)
{
    const MaskCase& c = GetParam();
    g_RamSize = c.ramSize;
    g_CoreIsWide = c.wide;
    g_LcdSize = c.lcdSize;
    g_PromStart = c.promStart;
    Chip_Setup_After_Chip(&g_ChipRecord);
    EXPECT_EQ(g_RamBankMask, c.bankMask);
    EXPECT_EQ(g_RomPageBits, c.pageBits);
    EXPECT_EQ(g_PchMask, c.pchMask);
    // The shift is the same for every row, wide core included.
    EXPECT_EQ(g_OpcodeShift, 8);
}

INSTANTIATE_TEST_SUITE_P(Chips, ChipMaskTest, ::testing::ValuesIn(kMaskCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipParamsTest, PortMasksFollowThePinCounts)
{
    const int pins[8] = {0, 1, 4, 6, 8, 16, 31, 32};
    // A port with n pins gets n low ones, so 6 pins give 0x3F. The last entries fix the ends of
    // the range: 31 pins give 0x7FFFFFFF, while 32 pins give 0.
    const int masks[8] = {0, 1, 0xF, 0x3F, 0xFF, 0xFFFF, 0x7FFFFFFF, 0};
    for (int i = 0; i < 8; ++i) g_PortPins[i] = pins[i];
    Chip_Setup_After_Chip(&g_ChipRecord);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g_PortPinMasks[i], masks[i]) << "port " << i;
}

TEST_F(ChipParamsTest, SetupClearsTheSimulatorsOnceOnlyWarnings)
{
    g_WarnedMovc = g_WarnedMovr = g_WarnedStkp = g_WarnedIp16k = 1;
    Chip_Setup_After_Chip(&g_ChipRecord);
    EXPECT_EQ(g_WarnedMovc + g_WarnedMovr + g_WarnedStkp + g_WarnedIp16k, 0);
}

void earlierCallback(const char*) {}

struct CallbackCase {
    const char* name;
    int inProjectBuild;
    int firstModule;
    PASS2_CALLBACK expected;
};

// Outside a project build the output pass is chosen whatever the first-module flag says. Inside
// one, the first module gets the code option pass and later modules get no routine.
const CallbackCase kCallbackCases[] = {
    {"OrdinaryBuild", 0, 0, Gen_Output_Pass},
    {"OrdinaryBuildIgnoresFirstModule", 0, 1, Gen_Output_Pass},
    {"FirstModule", 1, 1, Gen_Code_Option_Pass},
    {"LaterModule", 1, 0, nullptr},
};

class ChipCallbackTest : public ChipParamsTest,
                         public ::testing::WithParamInterface<CallbackCase> {};

TEST_P(ChipCallbackTest, ChoosesThePass2Routine)
{
    const CallbackCase& c = GetParam();
    g_InProjectBuild = c.inProjectBuild;
    g_FirstModule = c.firstModule;
    // Without this preset, the null expected for a later module could be a leftover value.
    // Starting from another routine proves that the setup clears the pointer.
    g_Pass2Callback = earlierCallback;
    Chip_Setup_After_Chip(&g_ChipRecord);
    EXPECT_EQ(g_Pass2Callback, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Builds, ChipCallbackTest, ::testing::ValuesIn(kCallbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Register attributes of a database chip

int readMask(int address)
{
    // The register tables start at address 0x80, so 0xC1 is entry 0x41. Addresses passed to these
    // helpers must lie from 0x80 to 0xFF, otherwise the index leaves the table.
    return g_RegReadMask[address - 0x80];
}
int writeMask(int address)
{
    return g_RegWriteMask[address - 0x80];
}
int defined(int address)
{
    return g_RegDefined[address - 0x80];
}

TEST_F(ChipParamsTest, DatabaseChipWithoutFeaturesHasTheCoreRegistersOnly)
{
    // A nonzero E.V. class makes the setup fill the register tables itself; with class 0 it leaves
    // them alone.
    g_EvChipClass = 1;
    g_RamSize = 384;
    g_PromStart = 0x1000;
    for (int& pins : g_PortPins) pins = 0;
    // Port n has registers at 0xC0+n, 0xD0+n and 0xE0+n. Six pins on port 1 should therefore put
    // 0x3F at 0xC1, 0xD1 and 0xE1, while port 2, without pins, stays undefined.
    g_PortPins[1] = 6;
    Chip_Setup_After_Chip(&g_ChipRecord);

    for (int address : {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0xCA, 0xE0}) {
        EXPECT_EQ(readMask(address), 0xFF) << std::hex << address;
        EXPECT_EQ(writeMask(address), 0xFF) << std::hex << address;
        EXPECT_EQ(defined(address), 1) << std::hex << address;
    }
    EXPECT_EQ(readMask(0x86), 7);        // no ROM pages
    EXPECT_EQ(readMask(0x87), 1);        // two RAM banks
    EXPECT_EQ(readMask(0xD0), 0xFF);     // P0 reads only
    EXPECT_EQ(writeMask(0xD0), 0);
    EXPECT_EQ(readMask(0xC1), 0x3F);     // P1 with six pins
    EXPECT_EQ(writeMask(0xD1), 0x3F);
    EXPECT_EQ(readMask(0xE1), 0x3F);
    EXPECT_EQ(readMask(0xC2), 0);        // no port 2
    EXPECT_EQ(defined(0xC2), 0);
    EXPECT_EQ(readMask(0xC0), 0);        // no P1W
    EXPECT_EQ(defined(0xC8), 0);         // no interrupt sources at all
    for (int address : {0xB0, 0xB1, 0xB2, 0xB4, 0xB5, 0xCB, 0xD8, 0xDA, 0xDC, 0xDE}) {
        // Combining both masks checks in one step that the register can be neither read nor
        // written.
        EXPECT_EQ(readMask(address) | writeMask(address), 0) << std::hex << address;
        EXPECT_EQ(defined(address), 0) << std::hex << address;
    }
}

TEST_F(ChipParamsTest, DatabaseChipFeaturesAddTheirRegisters)
{
    g_EvChipClass = 4;
    g_RamSize = 128;
    // One word above 32K, so that page bits 48 are derived and 0x86 reads as 48 | 7, which is
    // 0x37.
    g_PromStart = 0x8001;
    g_FeatDa = g_FeatAd = g_FeatSio = g_FeatP1w = g_FeatLcd = 1;
    g_FeatT0 = g_FeatTc0 = g_FeatTc1 = 1;
    // P0.1 is left out on purpose. Its bit 1 must then be missing from the interrupt registers,
    // which gives 0xFD instead of 0xFF.
    g_FeatP00 = g_FeatP02 = g_FeatRtc = 1;
    Chip_Setup_After_Chip(&g_ChipRecord);

    EXPECT_EQ(readMask(0x86), 48 | 7);
    EXPECT_EQ(readMask(0xB0), 0xFF);
    EXPECT_EQ(writeMask(0xB1), 0xFF);
    EXPECT_EQ(readMask(0xB2), 0xFF);
    EXPECT_EQ(writeMask(0xB2), 0);
    EXPECT_EQ(readMask(0xB5), 0);
    EXPECT_EQ(writeMask(0xB5), 0xFF);
    EXPECT_EQ(defined(0xB5), 1);
    EXPECT_EQ(readMask(0xC0), 0xFF);
    EXPECT_EQ(readMask(0xC8), 0xFD);     // every source but P0.1
    EXPECT_EQ(writeMask(0xC9), 0xFD);
    EXPECT_EQ(readMask(0xCB), 0xFF);
    EXPECT_EQ(readMask(0xD8), 0xF0);
    EXPECT_EQ(readMask(0xDA), 0xF8);
    EXPECT_EQ(readMask(0xDC), 0xFC);
    EXPECT_EQ(readMask(0xDE), 0);
    EXPECT_EQ(writeMask(0xDE), 0xFF);
}

// The AD feature flag is left unset, so the AD registers can only come from the wide core. The
// same core supplies the page bits 240 and the bank mask 31.
TEST_F(ChipParamsTest, WideCoreHasTheAdRegistersWithoutAd)
{
    g_EvChipClass = 10;
    g_CoreIsWide = 1;
    Chip_Setup_After_Chip(&g_ChipRecord);
    EXPECT_EQ(readMask(0xB1), 0xFF);
    EXPECT_EQ(readMask(0xB3), 0xFF);
    EXPECT_EQ(readMask(0x86), 240 | 7);
    EXPECT_EQ(readMask(0x87), 31);
}

// Fixes an order inside the setup: the port name masks are taken from the database pin counts
// before class 3 replaces those counts, and the register masks are taken afterwards. Swapping the
// two would give port 1 the name mask 0x3F instead of 0xFF.
TEST_F(ChipParamsTest, EvClass3UsesItsOwnPinsForRegistersButNotForNames)
{
    g_EvChipClass = 3;
    for (int& pins : g_PortPins) pins = 8;
    Chip_Setup_After_Chip(&g_ChipRecord);
    EXPECT_EQ(g_PortPinMasks[1], 0xFF);  // the names keep the database's eight pins
    EXPECT_EQ(g_PortPins[1], 6);
    EXPECT_EQ(readMask(0xC1), 0x3F);
    EXPECT_EQ(readMask(0xC3), 0);        // P3 has no pins on this E.V. chip
    EXPECT_EQ(g_PortPins[6], 8);         // P6 and P7 are not changed
}

TEST_F(ChipParamsTest, DescribedChipKeepsItsRegisterTables)
{
    g_EvChipClass = 0;
    // Entry 0x10 is address 0x90. Its unusual values would be overwritten if the setup rebuilt the
    // tables for a class 0 chip.
    g_RegReadMask[0x10] = 0x0F;
    g_RegDefined[0x10] = 4;
    Chip_Setup_After_Chip(&g_ChipRecord);
    EXPECT_EQ(readMask(0x80), 0);
    EXPECT_EQ(g_RegReadMask[0x10], 0x0F);
    EXPECT_EQ(g_RegDefined[0x10], 4);
}

// ---------------------------------------------------------------------------------------------
// RAM address classes

struct AddressCase {
    std::uint32_t address;
    int expected;
};

class RamClassTest : public ChipParamsTest, public ::testing::WithParamInterface<AddressCase> {};

// With RAM ending at 384 (0x180) and 32 LCD addresses, class 1 is RAM, 2 the system registers, 3
// LCD memory from 0xF00 to 0xF1F, and 0 anything else. Each range is probed at its first and last
// address and just past its end.
const AddressCase kAddressCases[] = {
    {0x00, 1},  {0x7F, 1},  {0x80, 2},  {0xFF, 2},   {0x100, 1},  {0x17F, 1},
    {0x180, 0}, {0xEFF, 0}, {0xF00, 3}, {0xF1F, 3},  {0xF20, 0},  {0x3FFF, 0},
};

TEST_P(RamClassTest, ClassifiesByRamSystemRegistersAndLcd)
{
    g_RamSize = 384;
    g_LcdSize = 32;
    EXPECT_EQ(Gen_Ram_Address_Class(GetParam().address), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Addresses, RamClassTest, ::testing::ValuesIn(kAddressCases));

TEST_F(ChipParamsTest, LcdAndSmallRamEdges)
{
    g_RamSize = 64;
    g_LcdSize = 0;
    EXPECT_EQ(Gen_Ram_Address_Class(0x3F), 1);
    EXPECT_EQ(Gen_Ram_Address_Class(0x40), 0);
    // The register range keeps class 2 although RAM ends far below it, so it does not depend on
    // the RAM size.
    EXPECT_EQ(Gen_Ram_Address_Class(0x80), 2);
    EXPECT_EQ(Gen_Ram_Address_Class(0xF00), 0);
}

// ---------------------------------------------------------------------------------------------
// Option bits

TEST_F(ChipParamsTest, OptionFieldRunsIntoTheNextWord)
{
    g_CodeOptionWords = 0x0001'8000;   // bit 15 of word 0 and bit 0 of word 1
    // The field is the option value shifted right by the position, then masked. Shifting 0x18000
    // by 15 leaves 3; shifting by 14 leaves 6, and the mask 3 turns that into 2.
    EXPECT_EQ(Chip_Option_Field(15, 3), 3);
    EXPECT_EQ(Chip_Option_Field(15, 1), 1);
    EXPECT_EQ(Chip_Option_Field(16, 3), 1);
    EXPECT_EQ(Chip_Option_Field(14, 3), 2);
}

TEST_F(ChipParamsTest, OptionFieldOfTheLastWordReadsNothingBeyondIt)
{
    g_CodeOptionWords = 0xABCD'0000'0000'0000ull;
    EXPECT_EQ(Chip_Option_Field(48, 0xFFFF), 0xABCD);
    // A mask of -1 keeps every bit, so bits taken from beyond the last word would show. Only the
    // four top bits, 0xA, may remain.
    EXPECT_EQ(Chip_Option_Field(60, -1), 0xA);
    EXPECT_EQ(Chip_Option_Field(63, -1), 1);
    // Position 64 lies past the end and must give 0. It needs its own handling, because shifting a
    // 64-bit value by 64 is undefined in C++.
    EXPECT_EQ(Chip_Option_Field(64, -1), 0);
}

// The last argument selects the action: 0 sets the bit, 1 clears it and 2 tests it. Setting and
// clearing return 1. A test promises only zero or nonzero, so callers must not compare its result
// with 1.
TEST_F(ChipParamsTest, OptionBitSetsClearsAndTests)
{
    std::uint64_t mask = 0;
    EXPECT_EQ(Chip_Option_Bit(&mask, 40, 0), 1);
    EXPECT_EQ(mask, std::uint64_t{1} << 40);
    EXPECT_NE(Chip_Option_Bit(&mask, 40, 2), 0);
    // Bit 40 is bit 8 of the upper 32 bits. Testing bit 8 while only bit 40 is set catches code
    // that mixes up the two halves.
    EXPECT_EQ(Chip_Option_Bit(&mask, 8, 2), 0);   // bit 8 of the same half is clear
    EXPECT_EQ(Chip_Option_Bit(&mask, 0, 0), 1);
    EXPECT_EQ(Chip_Option_Bit(&mask, 40, 1), 1);
    EXPECT_EQ(mask, 1u);
    EXPECT_EQ(Chip_Option_Bit(&mask, 40, 2), 0);
    EXPECT_NE(Chip_Option_Bit(&mask, 0, 2), 0);
}

// ---------------------------------------------------------------------------------------------
// Bit access and register bits

TEST_F(ChipParamsTest, BitOfAnUndefinedRegisterIsError46)
{
    // The operand holds the bit number in its upper 16 bits and the address in its lower 16, here
    // bit 3 of 0xC8. The fixture's reset left that register undefined, and the error ends the call
    // early with an error level.
    const int code = kvx::runAtLevel([] { Gen_Check_Bit_Access(0x0003'00C8); });
    EXPECT_EQ(code, kvx::kErrErrorReturn);
    EXPECT_EQ(lastMessage(), Asm_Error_Message(kErrOverBit1Range));
    EXPECT_EQ(g_OutputOk, 0);
}

// Access in one direction is enough. Bit 0 is readable only and bit 2 writable only, and both
// pass; bit 1 is in neither mask and is refused.
TEST_F(ChipParamsTest, BitThatCanNeitherBeReadNorWrittenIsError48)
{
    g_RegDefined[0x48] = kRegEquR;
    g_RegReadMask[0x48] = 0x01;
    g_RegWriteMask[0x48] = 0x04;
    EXPECT_EQ(kvx::runAtLevel([] { Gen_Check_Bit_Access(0x0000'00C8); }), kvx::kLevelCompleted);
    EXPECT_EQ(kvx::runAtLevel([] { Gen_Check_Bit_Access(0x0002'00C8); }), kvx::kLevelCompleted);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
    EXPECT_EQ(kvx::runAtLevel([] { Gen_Check_Bit_Access(0x0001'00C8); }), kvx::kErrErrorReturn);
    EXPECT_EQ(lastMessage(), Asm_Error_Message(kErrOverBit3Range));
}

TEST_F(ChipParamsTest, DefiningARegisterBitMarksItReadableAndWritable)
{
    // Bit 5 of address 0x86 becomes mask 1 << 5, or 0x20, in table entry 6.
    Chip_Define_Register_Bit(0x0005'0086);
    EXPECT_EQ(g_RegDefined[6], kRegBitNamed);
    EXPECT_EQ(g_RegReadMask[6], 0x20);
    EXPECT_EQ(g_RegWriteMask[6], 0x20);
    EXPECT_EQ(g_StopAssembly, 0);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
}

// A register already defined by EQU_R cannot also get single named bits. The conflict sets the
// stop flag and leaves a message.
TEST_F(ChipParamsTest, DefiningABitOfAnEquRRegisterStopsTheAssembly)
{
    g_RegDefined[6] = kRegEquR;
    Chip_Define_Register_Bit(0x0001'0086);
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_EQ(lastMessage(), Asm_Error_Message(kErrAsmOpt4Format));
}

// ---------------------------------------------------------------------------------------------
// Errata check of patched words

struct ErrataCase {
    const char* name;
    int b0movLimit;
    int checkAF;
    std::uint32_t word;
    std::uint32_t line;
    int error;   // 0 none
};

// The first rows cover opcodes 0x30 and 0x37 with address 0xE6 or 0xE7 as hits, and opcode 0x38 or
// address 0xE8 as misses. Each of the two checks has its own switch, so the same word is also
// tried with its switch off.
const ErrataCase kErrataCases[] = {
    {"B0movE6", 1, 0, 0x30E6, 12, kErrBugB0Mov86},
    {"B0movE7HighBits", 1, 0, 0x37E7, 12, kErrBugB0Mov86},
    {"B0movE6WithoutLimit", 0, 0, 0x30E6, 12, 0},
    {"B0movE8", 1, 0, 0x30E8, 12, 0},
    {"OtherOpcodeE6", 1, 0, 0x38E6, 12, 0},
    {"B0movE6WithoutLine", 1, 0, 0x30E6, 0, kErrBugB0Mov86},
    {"ImmediateAF", 0, 1, 0x2DAF, 12, kErrBugIceAf},
    {"ImmediateAFNotChecked", 0, 0, 0x2DAF, 12, 0},
    {"ImmediateAE", 1, 1, 0x2DAE, 12, 0},
};

class ErrataTest : public ChipParamsTest, public ::testing::WithParamInterface<ErrataCase> {};

TEST_P(ErrataTest, ReportsAtTheReferenceWithoutUnwinding)
{
    const ErrataCase& c = GetParam();
    g_ChipCaps.B0MOV_MI_LIMIT = c.b0movLimit;
    g_CheckImmAF = c.checkAF;
    FIXUP_REF ref{};
    ref.address = 0x100;
    ref.line = c.line;
    ref.file = 0;
    // Completing normally is part of the contract. The check records the error and clears the
    // output flag, but processing goes on, so the stop flag stays 0.
    EXPECT_EQ(kvx::runAtLevel([&] { Gen_Check_Word_Errata(c.word, ref); }), kvx::kLevelCompleted);
    if (c.error == 0) {
        EXPECT_EQ(g_MessageList.GetCount(), 0);
        EXPECT_EQ(g_OutputOk, 1);
        return;
    }
    // Fatal, because the lines below read message 0 and need it to exist.
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(c.error));
    EXPECT_EQ(g_MessageList.GetAt(0).line, static_cast<int>(c.line));
    EXPECT_EQ(g_MessageList.GetAt(0).type, kMessageError);
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_EQ(g_StopAssembly, 0);
}

INSTANTIATE_TEST_SUITE_P(Words, ErrataTest, ::testing::ValuesIn(kErrataCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Capability words

TEST_F(ChipParamsTest, CapabilityWordsNameDistinctFlagsWithoutRegardToCase)
{
    const char* words[] = {"MUL", "SJMP", "RETLW", "PUSH", "B0XCH_LIMIT", "NO_B0XCH",
                           "NO_B0MOV_MI", "B0MOV_MI_LIMIT", "NO_DAA", "ORG8_LIMIT", "NO_BTS",
                           "SWAP_B0BTS_BTS", "ENABLE_ORG4_7", "PCL_LIMIT", "ORG0_LIMIT",
                           "ORG3E4_3FB_LIMIT", "STACK_LIMIT", "RBANK_LIMIT",
                           "GREEN_B0BSET_LIMIT", "GREEN_B0BSET_LIMIT_0XEF", "GREEN_NOP_LIMIT",
                           "Instead_P6", "PullUp_P0", "PullUp_P00", "PullUp_P54",
                           "ENABLE_DUAL_CPU", "ENABLE_ISP"};
    for (const char* word : words) {
        // Each word must yield a flag that is still 0, which is then set to 1. If two words shared
        // a flag, the second would find the 1 left by the first. This relies on all flags being
        // clear when the test starts.
        int* flag = kvx::capabilityFlag(word);
        ASSERT_NE(flag, nullptr) << word;
        EXPECT_EQ(*flag, 0) << word << " is shared with an earlier word";
        *flag = 1;
    }
    EXPECT_EQ(kvx::capabilityFlag("mul"), &g_ChipCaps.MUL);
    EXPECT_EQ(kvx::capabilityFlag("instead_p6"), &g_ChipCaps.Instead_P6);
    // The whole word has to match; a longer word that begins with a known one is unknown and gives
    // null.
    EXPECT_EQ(kvx::capabilityFlag("MULX"), nullptr);
    EXPECT_EQ(kvx::capabilityFlag(","), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Bounds of chip sizes

struct SizeCase {
    const char* name;
    // The sizes are 64 bits wide so that large values arrive intact. Cut to 32 bits, 0x100000400
    // would become 0x400 and seem to fit.
    std::int64_t rom;
    std::int64_t code;
    std::int64_t ram;
    std::int64_t lcd;
    const char* problemWord;   // null: the sizes fit
};

// The first row puts every size exactly at its limit. The LCD limit follows from its start
// address: 0xF00 + 0x3100 = 0x4000, the same end as the RAM limit. In each failing row only one
// size is out of range, so the word in the message identifies the check that fired.
const SizeCase kSizeCases[] = {
    {"AllAtTheirLimits", 0x80000, 0x10000, 0x4000, 0x3100, nullptr},
    {"RomOneOver", 0x80001, 0x1000, 0x100, 0, "ROM size"},
    {"RomNegative", -1, 0x1000, 0x100, 0, "ROM size"},
    {"CodeOneOver", 0x20000, 0x10001, 0x100, 0, "code size"},
    {"RamOneOver", 0x1000, 0x1000, 0x4001, 0, "RAM size"},
    {"LcdOneOver", 0x1000, 0x1000, 0x100, 0x3101, "LCD size"},
    {"Wrapped32Bit", 0x1'0000'0400, 0x400, 0x100, 0, "ROM size"},
};

class ChipSizeTest : public ChipParamsTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ChipSizeTest, SizesAreBoundedByTheProgramMemory)
{
    const SizeCase& c = GetParam();
    const std::string problem = kvx::chipSizeProblem(c.rom, c.code, c.ram, c.lcd);
    if (c.problemWord == nullptr) EXPECT_EQ(problem, "");
    else EXPECT_NE(problem.find(c.problemWord), std::string::npos) << problem;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChipSizeTest, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipParamsTest, OversizeDescribedChipStopsTheAssembly)
{
    // Only the ROM size breaks a limit, 0x90000 against 0x80000. The call returns 0 and also stops
    // the assembly, so the failure is visible both in the result and in the flags.
    g_ChipRecord = {0x90000, 0x1000, 256, 37};
    g_RamSize = 384;
    EXPECT_EQ(kvx::checkChipFitsArena(), 0);
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_NE(lastMessage().find("ROM size"), std::string::npos) << lastMessage();
}

TEST_F(ChipParamsTest, FittingChipPassesTheBoundsCheckSilently)
{
    // Sits exactly on the limits. Declared RAM of 0x3F80 plus the 0x80 register addresses gives
    // the 0x4000 set below.
    g_ChipRecord = {0x80000, 0x10000, 0x3F80, 37};
    g_RamSize = 0x4000;
    g_PromStart = 0x10000;
    EXPECT_EQ(kvx::checkChipFitsArena(), 1);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
    EXPECT_EQ(g_StopAssembly, 0);
}

// ---------------------------------------------------------------------------------------------
// A database chip selected by a CHIP statement

TEST_F(ChipParamsTest, DatabaseChipTakesTheRamRuleAndTheRomLimitOfTheStatement)
{
    kvxtest::selectTestChip("KVXT8K");
    EXPECT_EQ(g_ChipRecord.romSize, 0x2000u);
    EXPECT_EQ(g_ChipRecord.codeSize, 0x2000u);
    EXPECT_EQ(g_ChipRecord.coreFamily, kCoreFamilyBase);
    EXPECT_EQ(g_RamSizeDeclared, 256);
    // Declared 256 plus the 128 register addresses gives 384, whose last address 0x17F is in bank
    // 1; hence the bank mask 1 below.
    EXPECT_EQ(g_RamSize, 384);
    EXPECT_EQ(g_RamBankMask, 1);
    EXPECT_EQ(g_PromStart, 0x2000);
    EXPECT_EQ(g_Pass2Callback, Gen_Output_Pass);
    EXPECT_EQ(g_RegDefined[0], kRegDefined);      // 80h, which every database chip has
    EXPECT_EQ(g_RegWriteMask[0x87 - 0x80], 1);    // RBANK: one bank bit for 384 bytes

    // A second selection in the same test shows that the new chip replaces the first one's state.
    // Its code size is cut to the ROM size: 36K is 0x9000, and 0x8000 remains.
    kvxtest::selectTestChip("KVXTW32KX");         // 36K words of code on 32K of ROM
    EXPECT_EQ(g_ChipRecord.codeSize, 0x8000u);
    EXPECT_EQ(g_CoreIsWide, 1);
    EXPECT_EQ(g_CoreNotWide, 0);
    EXPECT_EQ(g_RomPageBits, 240);
}

}  // namespace
