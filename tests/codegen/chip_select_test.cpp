// Chip selection from the database: size arithmetic with the reserved words, feature, name and
// OSCM flags by chip and E.V. chip, lookup rules, and chips too large for the program memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/message_list.h"
#include "codegen/chip_database.h"
#include "codegen/chip_params.h"
#include "services/shell_services.h"

namespace {

// Supplies the database records from which the tests drive Chip_Select. A test puts a record into
// the global chip list through add(), may change more fields through the returned reference,
// selects the chip by name and then compares the globals that the selection filled in. Program
// sizes are given in units of 1024 words, and RAM is 128 unless a test overwrites it. Parameters,
// diagnostics and messages are global too, so the checks rely on the fixture having reset them
// before each test.
std::shared_ptr<CHIP_INFO> makeChip(const char* name, int vrom, int code, int prom,
                                    const char* testFile = "", const char* evChip = "VQ1A")
{
    auto chip = std::make_shared<CHIP_INFO>();
    chip->chipName = name;
    chip->testFile = testFile;
    chip->evChipName = evChip;
    chip->vromSize = vrom;
    chip->codeSize = code;
    chip->promSize = prom;
    chip->ramSize = 128;
    return chip;
}

// Starts each test with an empty chip list and reset parameters, so that a zero found after a
// refused selection means that nothing was written.
class ChipSelectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        kvx::resetChipParams();
        g_ChipList.RemoveAll();
        g_InteractiveChipSelect = 0;
        g_WriteOutputs = 0;
    }
    void TearDown() override { g_ChipList.RemoveAll(); }

    // The list shares ownership of the very record that is returned, so fields set through the
    // reference after add() are still seen by Chip_Select. The reference holds until RemoveAll()
    // drops the record.
    CHIP_INFO& add(std::shared_ptr<CHIP_INFO> chip)
    {
        g_ChipList.chips.push_back(chip);
        return *chip;
    }
};

// ---------------------------------------------------------------------------------------------
// Sizes

struct SizeCase {
    const char* label;
    const char* name;
    int vrom, code, prom;   // K words
    const char* testFile;
    std::uint32_t romSize, codeSize;
    // Without a test file both starts equal prom times 1024. A test file moves testStart down by
    // 384 words for a 4K prom and by 512 for an 8K one.
    int promStart, testStart;
};

// VROM adds to PROM: 8K + 8K is 16384 words, while code stays 6 * 1024 = 6144. An R part gives up
// the last ROM word, 4096 - 1 = 4095, and its code shrinks only if it reaches that word: with 3K
// of code in a 4K PROM it stays 3072. A test pattern cuts code at testStart, 4096 - 384 = 3712,
// but 4K of code below a start of 7680 stays whole. An R part with a test pattern loses one ROM
// word, not two.
const SizeCase kSizeCases[] = {
    {"Plain", "KVX8A01", 0, 1, 1, "", 1024, 1024, 1024, 1024},
    {"VromAbovePromAdds", "KVX8X06", 8, 6, 8, "", 16384, 6144, 8192, 8192},
    {"RPartLosesLastWord", "KVXR8C04", 0, 4, 4, "", 4095, 4095, 4096, 4096},
    {"RPartLowerCase", "kvxr8c04", 0, 4, 4, "", 4095, 4095, 4096, 4096},
    {"RPartPromAboveCode", "KVXR9", 2, 3, 4, "", 6143, 3072, 4096, 4096},
    {"TestPatternSmallProm", "KVX8T04", 0, 4, 4, "TP", 4095, 3712, 4096, 3712},
    {"TestPatternLargeProm", "KVX8T08", 0, 8, 8, "TP", 8191, 7680, 8192, 7680},
    {"TestPatternPromAboveCode", "KVX8T09", 0, 4, 8, "TP", 8191, 4096, 8192, 7680},
    {"TestPatternOnRPart", "KVXR8T", 0, 4, 4, "TP", 4095, 3712, 4096, 3712},
};

// Each row is a test of its own with a fresh SetUp, so sizes left by one chip cannot satisfy the
// next.
class ChipSelectSizeTest : public ChipSelectTest,
                           public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ChipSelectSizeTest, SizesWithReservedWords)
{
    const SizeCase& c = GetParam();
    add(makeChip(c.name, c.vrom, c.code, c.prom, c.testFile));
    ASSERT_EQ(Chip_Select(c.name), 1);
    EXPECT_EQ(g_ChipRecord.romSize, c.romSize);
    EXPECT_EQ(g_ChipRecord.codeSize, c.codeSize);
    EXPECT_EQ(g_ChipRecord.ramSize, 128u);
    EXPECT_EQ(g_ChipRecord.coreFamily, kCoreFamilyBase);
    EXPECT_EQ(g_PromStart, c.promStart);
    EXPECT_EQ(g_TestStart, c.testStart);
    // The user size follows the code size after the cut, so a 4K test pattern chip expects 3712
    // here and not 4096.
    EXPECT_EQ(g_UserRomSize, static_cast<int>(c.codeSize));
    EXPECT_EQ(g_ChipTestText, c.testFile);
    EXPECT_EQ(g_RamSize, 128);
}

// GoogleTest builds the test name from the label, so labels must be unique within the table and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Chips, ChipSelectSizeTest, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// E.V. chip and flags

struct EvCase {
    const char* evChip;
    int evClass;
    int cpuMode;
    int b0movLimit;
    int stopHx;
};

// The lower-case "vq2b" shows that case does not matter. The empty name and "VQ7" expect identical
// values, class 1 with the watchdog layout, which is what a name without an entry of its own gets.
const EvCase kEvCases[] = {
    {"VQ1A", 4, 0, 1, 1},  {"vq2b", 5, 0, 1, 1},  {"VQ4A", 6, 0, 1, 1}, {"VQ4PA", 2, 0, 1, 1},
    {"VQ5A", 7, 0, 1, 1},  {"VQ5PA", 3, 1, 0, 0}, {"VQ9A", 8, 0, 0, 1}, {"VQX2", 10, 0, 1, 1},
    {"VQX3", 11, 1, 0, 1}, {"", 1, 0, 1, 1},      {"VQ7", 1, 0, 1, 1},
};

class ChipSelectEvTest : public ChipSelectTest, public ::testing::WithParamInterface<EvCase> {};

TEST_P(ChipSelectEvTest, EvChipSelectsClassLayoutAndRestriction)
{
    const EvCase& c = GetParam();
    add(makeChip("KVX8A01", 0, 1, 1, "", c.evChip));
    ASSERT_EQ(Chip_Select("KVX8A01"), 1);
    EXPECT_EQ(g_EvChipClass, c.evClass);
    EXPECT_EQ(g_OscmCpuMode, c.cpuMode);
    EXPECT_EQ(g_OscmCpuMode1, c.cpuMode);
    // g_OscmWdRate1 follows the mode and g_OscmWdRate2 is its opposite: mode 0 expects 0 and 1,
    // mode 1 expects 1 and 0.
    EXPECT_EQ(g_OscmWdRate1, c.cpuMode);
    EXPECT_EQ(g_OscmWdRate2, 1 - c.cpuMode);
    EXPECT_EQ(g_ChipCaps.B0MOV_MI_LIMIT, c.b0movLimit);
    EXPECT_EQ(g_FlagStopHx, c.stopHx);
}

// With no name generator GoogleTest numbers the rows from 0; the empty E.V. chip name in the table
// could not serve as a test name.
INSTANTIATE_TEST_SUITE_P(EvChips, ChipSelectEvTest, ::testing::ValuesIn(kEvCases));

TEST_F(ChipSelectTest, EvChipTableGivesTheDialogTemplates)
{
    EXPECT_EQ(kvx::evChipInfo("VQ1A").dialogTemplate, 1490);
    EXPECT_EQ(kvx::evChipInfo("VQ9A").dialogTemplate, 1490);
    EXPECT_EQ(kvx::evChipInfo("VQ5PA").dialogTemplate, 1491);
    EXPECT_EQ(kvx::evChipInfo("VQ5A").dialogTemplate, 1492);
    EXPECT_EQ(kvx::evChipInfo("VQ4PA").dialogTemplate, 1493);
    // VQX2 has a class of its own, 10, and still gives template 0, so a 0 does not tell that the
    // name was not found.
    EXPECT_EQ(kvx::evChipInfo("VQX2").dialogTemplate, 0);
    EXPECT_EQ(kvx::evChipInfo("").dialogTemplate, 0);
}

TEST_F(ChipSelectTest, FeaturesAndCapabilitiesComeFromTheRecord)
{
    CHIP_INFO& c = add(makeChip("KVX8V40", 64, 40, 40));
    c.ramSize = 1024;
    c.intRtc = c.intT0 = c.intTc1 = c.intSio = c.intP02 = 1;
    c.da = c.tc1Out = c.pwm1 = c.buzz = c.fsk = c.p1w = c.ad10 = 1;
    c.tc1r = 1;
    c.mul = 1;
    c.lcd = 1;
    c.lcdSize = 40;
    c.lcdBits = 4;
    // A different value for each port exposes entries that are swapped or shifted while being
    // copied.
    for (int i = 0; i < 8; ++i) c.portPins[i] = i;
    ASSERT_EQ(Chip_Select("KVX8V40"), 1);
    // Five flags that are 0 or 1 add up to 5 only if all are set; a failure shows the sum but not
    // which flag is missing.
    EXPECT_EQ(g_FeatRtc + g_FeatT0 + g_FeatTc1 + g_FeatSio + g_FeatP02, 5);
    EXPECT_EQ(g_FeatTc0 + g_FeatP00 + g_FeatP01 + g_FeatDtmf + g_FeatPwm0 + g_FeatAd12, 0);
    EXPECT_EQ(g_FeatDa + g_FeatTc1Out + g_FeatPwm1 + g_FeatBuzz + g_FeatFsk + g_FeatP1w, 6);
    EXPECT_EQ(g_FeatAd10, 1);
    // The test sets no record field of this plain name, so the flag has to follow from the more
    // specific ones.
    EXPECT_EQ(g_FeatAd, 1);
    EXPECT_EQ(g_FeatLcd, 1);
    EXPECT_EQ(g_FeatTc1r, 1);
    EXPECT_EQ(g_ChipCaps.PUSH, 1);
    EXPECT_EQ(g_ChipCaps.MUL, 1);
    EXPECT_EQ(g_FlagAdrReg, 1);
    EXPECT_EQ(g_LcdSize, 40);
    EXPECT_EQ(g_LcdBits, 4);
    EXPECT_EQ(g_RamSize, 1024);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g_PortPins[i], i);
}

struct FlagCase {
    const char* label;
    const char* name;
    const char* evChip;
    // Inputs, copied into the record before the selection; p6Pins goes to portPins[6].
    int dualClock, wideCore, amp, ad8, lcdBits, p6Pins;
    int stopLx, adrReg, hxWakeup, lcd16, lcdLevel;
};

// A dual clock sets stopLx with VQ2B but not with VQ5PA, whose layout is the CPU-mode one, while a
// KVX8X name sets stopLx even there and adrReg as well. Amplifier and Ad8 each set adrReg alone. A
// wide core clears hxWakeup. The level bits need both a 16-bit LCD and pins on port 6: 16 with 8
// pins gives 1, 16 with none gives 0, and 8 with 8 pins gives 0.
const FlagCase kFlagCases[] = {
    {"Plain", "KVX8A01", "VQ1A", 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
    {"DualClockWatchdogLayout", "KVX8A02", "VQ2B", 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0},
    {"DualClockCpuModeLayout", "KVX8A02", "VQ5PA", 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
    {"Kvx8xName", "kvx8x06", "VQ5PA", 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0},
    {"Amplifier", "KVX8A03", "VQ1A", 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0},
    {"Ad8", "KVX8A04", "VQ1A", 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0},
    {"WideCore", "KVX82X16", "VQX2", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"Lcd16WithP6", "KVX82X16", "VQX2", 0, 1, 0, 0, 16, 8, 0, 0, 0, 1, 1},
    {"Lcd16WithoutP6", "KVX82X17", "VQX2", 0, 1, 0, 0, 16, 0, 0, 0, 0, 1, 0},
    {"Lcd8WithP6", "KVX82X18", "VQX2", 0, 1, 0, 0, 8, 8, 0, 0, 0, 0, 0},
};

class ChipSelectFlagTest : public ChipSelectTest,
                           public ::testing::WithParamInterface<FlagCase> {};

TEST_P(ChipSelectFlagTest, DerivesTheNameEnableFlags)
{
    const FlagCase& c = GetParam();
    CHIP_INFO& chip = add(makeChip(c.name, 0, 4, 4, "", c.evChip));
    chip.dualClock = c.dualClock;
    chip.wideCore = c.wideCore;
    chip.amp = c.amp;
    chip.ad8 = c.ad8;
    chip.lcdBits = c.lcdBits;
    chip.portPins[6] = c.p6Pins;
    ASSERT_EQ(Chip_Select(c.name), 1);
    EXPECT_EQ(g_FlagStopLx, c.stopLx);
    EXPECT_EQ(g_FlagAdrReg, c.adrReg);
    EXPECT_EQ(g_FlagHxWakeup, c.hxWakeup);
    // The hxWakeup column serves twice, because both flags are the opposite of wideCore in every
    // row.
    EXPECT_EQ(g_CoreNotWide, c.hxWakeup);
    EXPECT_EQ(g_CoreIsWide, c.wideCore);
    EXPECT_EQ(g_Lcd16Bit, c.lcd16);
    EXPECT_EQ(g_LcdLevelBits, c.lcdLevel);
    EXPECT_EQ(g_FeatAmp, c.amp);
}

INSTANTIATE_TEST_SUITE_P(Chips, ChipSelectFlagTest, ::testing::ValuesIn(kFlagCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Lookup

TEST_F(ChipSelectTest, UnknownChipChangesNothing)
{
    add(makeChip("KVX8A01", 0, 1, 1));
    // A marker that would be lost if the selection cleared or replaced the name before finding the
    // record.
    g_ChipName = "Undef Chip";
    EXPECT_EQ(Chip_Select("KVX8A09"), 0);
    EXPECT_EQ(g_ChipName, "Undef Chip");
    EXPECT_EQ(g_ChipRecord.coreFamily, 0u);
    EXPECT_EQ(g_EvChipClass, 0);
    // An unknown name is told by the return value alone; no message is added.
    EXPECT_EQ(g_MessageList.GetCount(), 0);
}

TEST_F(ChipSelectTest, NameMatchesWithoutCaseAndTheFirstOfTwinsWins)
{
    add(makeChip("KVX8A01", 0, 1, 1));
    add(makeChip("kvx8a01", 0, 2, 2));
    ASSERT_EQ(Chip_Select("Kvx8A01"), 1);
    EXPECT_EQ(g_ChipName, "KVX8A01");   // the database's spelling
    // The first twin has 1K of code and the second 2K, so 1024 identifies the record that was
    // used.
    EXPECT_EQ(g_ChipRecord.codeSize, 1024u);
}

// ---------------------------------------------------------------------------------------------
// Chips too large for the program memory

struct OversizeCase {
    const char* label;
    // The first three are in K words; ram and lcd go into the record unscaled.
    int vrom, code, prom, ram, lcd;
    const char* testFile;
    const char* word;
};

// Rom asks for 600 + 32 = 632K against a limit of 512K. In RomWrapsIn32Bits, 0x400000 K is 2^32
// words, which truncates to 0 in 32 bits, so the check needs wider arithmetic. Code is 1K over
// 64K, and 0x3F81 of RAM is one more than the largest accepted size. RPartWithoutRom takes the
// reserved word from a ROM of 0. NegativeProm still has a positive total, 2 - 1 = 1K, so PROM must
// be checked by itself.
const OversizeCase kOversizeCases[] = {
    {"Rom", 600, 32, 32, 128, 0, "", "ROM size"},
    {"RomWrapsIn32Bits", 0x3FFFFF, 1, 1, 128, 0, "", "ROM size"},
    {"Code", 64, 65, 64, 128, 0, "", "code size"},
    {"Ram", 0, 4, 4, 0x3F81, 0, "", "RAM size"},
    {"NegativeRam", 0, 4, 4, -5, 0, "", "RAM size"},
    {"Lcd", 0, 4, 4, 256, 0x4000, "", "LCD size"},
    {"TestPatternWithoutCode", 1, 0, 0, 128, 0, "TP", "code size"},
    {"RPartWithoutRom", 0, 0, 0, 128, 0, "", "ROM size"},
    {"NegativeProm", 2, 1, -1, 128, 0, "", "PROM"},
};

class ChipSelectOversizeTest : public ChipSelectTest,
                               public ::testing::WithParamInterface<OversizeCase> {};

TEST_P(ChipSelectOversizeTest, IsRefusedBeforeAnythingIsWritten)
{
    const OversizeCase& c = GetParam();
    // The KVXR name brings in the R-part rule for every row, and RPartWithoutRom depends on it.
    CHIP_INFO& chip = add(makeChip("KVXR8BIG", c.vrom, c.code, c.prom, c.testFile));
    chip.ramSize = c.ram;
    chip.lcdSize = c.lcd;
    // Set so that a g_FeatT0 of 0 below proves that the features were not copied either.
    chip.intT0 = 1;
    g_ChipName = "Undef Chip";
    EXPECT_EQ(Chip_Select("KVXR8BIG"), 0);
    EXPECT_EQ(g_ChipName, "Undef Chip");
    EXPECT_EQ(g_ChipRecord.romSize, 0u);
    EXPECT_EQ(g_ChipRecord.coreFamily, 0u);
    EXPECT_EQ(g_RamSize, 0);
    EXPECT_EQ(g_FeatT0, 0);
    EXPECT_EQ(g_EvChipClass, 0);
    EXPECT_EQ(g_StopAssembly, 1);
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    const std::string text = g_MessageList.GetAt(0).text;
    EXPECT_EQ(g_MessageList.GetAt(0).type, kMessageError);
    EXPECT_NE(text.find("KVXR8BIG"), std::string::npos) << text;
    EXPECT_NE(text.find(c.word), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Chips, ChipSelectOversizeTest, ::testing::ValuesIn(kOversizeCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ChipSelectTest, LargestChipThatFitsIsAccepted)
{
    CHIP_INFO& chip = add(makeChip("KVX8MAX", 448, 64, 64));
    // Sits exactly on the limits: 448K + 64K is 0x80000 words, code is 0x10000, and one more word
    // of RAM would be refused.
    chip.ramSize = 0x4000 - 128;
    ASSERT_EQ(Chip_Select("KVX8MAX"), 1);
    EXPECT_EQ(g_ChipRecord.romSize, 0x80000u);
    EXPECT_EQ(g_ChipRecord.codeSize, 0x10000u);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// The shipped database

TEST_F(ChipSelectTest, EveryShippedChipSelectsAndDerives)
{
    std::vector<std::uint8_t> bytes;
    {
        std::FILE* f = std::fopen(KVX_SOURCE_DIR "/data/KVXASM.DEF", "rb");
        ASSERT_NE(f, nullptr);
        int ch;
        while ((ch = std::fgetc(f)) != EOF) bytes.push_back(static_cast<std::uint8_t>(ch));
        std::fclose(f);
    }
    CChipList shipped;
    kvx::loadChipList(bytes, shipped);
    // Also keeps the loop below from passing on an empty list.
    ASSERT_GE(shipped.GetCount(), 6u);
    g_ChipList.chips = shipped.chips;
    bool sawWide = false;
    bool sawBase = false;
    for (const auto& chip : shipped.chips) {
        // Without this reset a value derived for the previous chip could satisfy the checks for
        // the next one.
        kvx::resetChipParams();
        ASSERT_EQ(Chip_Select(chip->chipName), 1) << chip->chipName;
        EXPECT_GT(g_EvChipClass, 0) << chip->chipName;
        // RAM above 128 is raised by 128 before the fit check, for example from 1024 to 1152.
        if (g_RamSize > 128) g_RamSize += 128;
        EXPECT_EQ(kvx::checkChipFitsArena(), 1) << chip->chipName;
        Chip_Setup_After_Chip(&g_ChipRecord);
        // The table starts at address 0x80, so the index is written as address minus base.
        EXPECT_EQ(g_RegDefined[0x80 - 0x80], kRegDefined) << chip->chipName;
        (g_CoreIsWide ? sawWide : sawBase) = true;
    }
    // Both kinds must occur in the database, or the loop would have left one setup path untried.
    EXPECT_TRUE(sawWide);
    EXPECT_TRUE(sawBase);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
}

}  // namespace
