// System register and bit names of the database chips: the table's shape, and which names the
// keyword hash and the debugger's address maps hold for chips of different features.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "asm/arena.h"
#include "asm/keywords.h"
#include "codegen/chip_params.h"
#include "codegen/register_names.h"

namespace {

// Checks which register and bit names a chip offers, given its feature flags. A test sets global
// flags, calls enable() to enter the matching table rows, then looks names up in the keyword hash
// with named() and addresses in the debugger maps with regAt() and bitAt(). The hash can hold
// several names for one address, while a map slot holds one row, the later one winning. Flags,
// hash and maps are global, so the fixture resets them around each test.
class RegisterNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::buildKeywordTables();
        kvx::resetChipParams();
        // Emptied after the keyword tables are built, so that a name found later was entered by
        // enable().
        kvx::clearKeywordHash();
        // With class 0 no register names are entered at all. The two core flags below are
        // opposites and must be changed together.
        g_EvChipClass = 1;
        g_CoreIsWide = 0;
        g_CoreNotWide = 1;
        for (int& m : g_PortPinMasks) m = 0;
    }
    void TearDown() override
    {
        kvx::resetChipParams();
        kvx::clearKeywordHash();
        // The maps need their own clearing: emptying the hash or enabling names for a class 0 chip
        // leaves their rows in place.
        Chip_Clear_Register_Maps();
    }

    static void enable()
    {
        // Names entered under earlier flags would otherwise remain, and a test that enables twice
        // would see both sets.
        kvx::clearKeywordHash();
        Chip_Enable_Register_Names();
    }
    // Address and bit of a name in the hash (value masked as the bit operands read it), or -1.
    static long named(const char* name)
    {
        const KEYWORD_ENTRY* row = kvx::findKeyword(name);
        // A row whose own name differs, apart from case, counts as not found.
        if (row == nullptr || !kvx::sameNameNoCase(row->name, name)) return -1;
        // The mask keeps the address in the low 16 bits and the bit number in the four above: bit
        // 2 of 0x86 reads as 0x20086.
        return static_cast<long>(row->value & 0xFFFFF);
    }
    static std::string regAt(int address)
    {
        const KEYWORD_ENTRY* row = g_RegByAddress[address - 0x80];
        return row != nullptr ? row->name : "";
    }
    static std::string bitAt(int address, int bit)
    {
        // The map holds 128 addresses for bit 0, then 128 for bit 1, and so on. Address 0xD1 bit 2
        // is entry 81 + 256 = 337. Addresses must lie in 0x80 to 0xFF.
        const KEYWORD_ENTRY* row = g_BitByAddress[(address - 0x80) + 128 * bit];
        return row != nullptr ? row->name : "";
    }
};

TEST_F(RegisterNames, TableHasItsRegisterRowsBitRowsAndEndRow)
{
    ASSERT_NE(g_RegNameTable, nullptr);
    int registers = 0;
    int bits = 0;
    std::uint32_t address = 0;
    const KEYWORD_ENTRY* row = g_RegNameTable;
    // The end row is the one of header kind, so the walk needs no count.
    for (; row->kind != kvx::kKindTableHeader; ++row) {
        if (row->kind == kvx::kKindValue) {
            ++registers;
            address = row->value;
            EXPECT_GE(address, 0x80u) << row->name;
            EXPECT_LE(address, 0xFFu) << row->name;
        } else {
            ASSERT_EQ(row->kind, kvx::kKindBit) << row->name;
            // Bit rows follow their register's row and repeat its address, so the table cannot
            // start with a bit.
            ASSERT_GT(registers, 0);
            ++bits;
            EXPECT_EQ(row->value & 0xFFFF, address) << row->name;
            EXPECT_LE((row->value >> 16) & 0xFF, 7u) << row->name;
        }
    }
    EXPECT_EQ(registers, 92);
    EXPECT_EQ(bits, 320);
    EXPECT_EQ(row->value, 0xFFFFFFFFu);
    EXPECT_STREQ(row->name, "-1");
    // 92 registers, 320 bits and the end row make 413 rows.
    EXPECT_EQ(row - g_RegNameTable + 1, kRegNameRowCount);
}

TEST_F(RegisterNames, AlwaysPresentRegistersAndConditionalPageBits)
{
    // 48 has bits 4 and 5 set, which brings in FPAGE0 and FPAGE1 but not FPAGE2. The bank mask 1
    // likewise admits FRBNKS0 alone.
    g_RomPageBits = 48;
    g_RamBankMask = 1;
    enable();
    EXPECT_EQ(named("PFLAG"), 0x86);
    EXPECT_EQ(named("FC"), 0x86 | 2 << 16);
    EXPECT_EQ(named("FPAGE0"), 0x86 | 4 << 16);
    EXPECT_EQ(named("FPAGE1"), 0x86 | 5 << 16);
    EXPECT_EQ(named("FPAGE2"), -1);
    EXPECT_EQ(named("FRBNKS0"), 0x87);
    EXPECT_EQ(named("FRBNKS1"), -1);
    EXPECT_EQ(named("@HL"), 0xE6);
    EXPECT_EQ(regAt(0xE6), "@HL");   // the later row of the same address names it
    EXPECT_EQ(named("ZS"), -1);      // wide core only
    EXPECT_EQ(named("FGIE"), 0xDF | 7 << 16);
}

struct DacCase {
    const char* label;
    int wide;
    long fdaenb;
};

// The same name stands at a different address and bit for each core, so exactly the row of the
// current core may be entered.
const DacCase kDacCases[] = {
    {"NormalCore", 0, 0xB0 | 7 << 16},
    {"WideCore", 1, 0xB1 | 1 << 16},
};

class DacBit : public RegisterNames, public ::testing::WithParamInterface<DacCase> {};

TEST_P(DacBit, FdaenbFollowsTheCore)
{
    g_FeatDa = 1;
    g_CoreIsWide = GetParam().wide;
    g_CoreNotWide = !GetParam().wide;
    enable();
    EXPECT_EQ(named("FDAENB"), GetParam().fdaenb);
}

INSTANTIATE_TEST_SUITE_P(Cores, DacBit, ::testing::ValuesIn(kDacCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(RegisterNames, PortWithThreePinsNamesOnlyItsPins)
{
    g_PortPins[1] = 3;
    // Mask 7 covers pins 0 to 2, so FP12 exists and FP13 does not. Port 2 keeps its zero mask and
    // gets no name.
    g_PortPinMasks[1] = 7;
    enable();
    EXPECT_EQ(named("P1"), 0xD1);
    EXPECT_EQ(named("P1M"), 0xC1);
    EXPECT_EQ(named("P1UR"), 0xE1);
    EXPECT_EQ(named("FP12"), 0xD1 | 2 << 16);
    EXPECT_EQ(named("FP12M"), 0xC1 | 2 << 16);
    EXPECT_EQ(named("FP13"), -1);
    EXPECT_EQ(named("P2"), -1);
    EXPECT_EQ(bitAt(0xD1, 2), "FP12");
    EXPECT_EQ(bitAt(0xD1, 3), "");
}

TEST_F(RegisterNames, AdrBitsOfBothConvertersAndTheLaterNameInTheDebugger)
{
    g_FlagAdrReg = 1;
    g_FeatAd = 1;
    g_FeatAd10 = 1;
    enable();
    EXPECT_EQ(named("FADR0"), 0xB3 | 4 << 16);
    EXPECT_EQ(named("FTADC"), -1);
    g_FeatAd12 = 1;
    enable();
    EXPECT_EQ(named("FADR0"), 0xB3 | 4 << 16);
    EXPECT_EQ(named("FTADC"), 0xB3 | 4 << 16);
    // FADR0 and FTADC share bit 4 of 0xB3. Both stay in the hash, but the map shows the later row.
    EXPECT_EQ(bitAt(0xB3, 4), "FTADC");
    EXPECT_EQ(bitAt(0xB3, 5), "FADLEN");
    EXPECT_EQ(bitAt(0xB1, 0), "FCHS2");
}

TEST_F(RegisterNames, WideCorePortModeRegisterIsNamedP1wWhenPresent)
{
    g_CoreIsWide = 1;
    g_CoreNotWide = 0;
    enable();
    EXPECT_EQ(regAt(0xC0), "P0M");
    // P1W shares address 0xC0 with P0M and takes over its map slot, while both names can still be
    // looked up.
    g_FeatP1w = 1;
    enable();
    EXPECT_EQ(regAt(0xC0), "P1W");
    EXPECT_EQ(named("P0M"), 0xC0);
    EXPECT_EQ(named("P1W"), 0xC0);
}

TEST_F(RegisterNames, InterruptBitsFollowTheirFeatures)
{
    g_FeatT0 = 1;
    g_FeatRtc = 1;
    enable();
    EXPECT_EQ(named("FT0IRQ"), 0xC8 | 4 << 16);
    EXPECT_EQ(named("FTWIEN"), 0xC9 | 7 << 16);
    EXPECT_EQ(named("FSIOIRQ"), -1);
    EXPECT_EQ(named("T0M"), 0xD8);
    EXPECT_EQ(named("TC0M"), -1);
}

TEST_F(RegisterNames, DescribedChipEntersNothingAndKeepsTheMaps)
{
    enable();
    ASSERT_EQ(regAt(0x86), "PFLAG");
    // The second enable() empties the hash and enters nothing, yet the map still answers from the
    // first call until it is cleared explicitly.
    g_EvChipClass = 0;
    enable();
    EXPECT_EQ(named("PFLAG"), -1);
    EXPECT_EQ(regAt(0x86), "PFLAG");
    Chip_Clear_Register_Maps();
    EXPECT_EQ(regAt(0x86), "");
}

}  // namespace
