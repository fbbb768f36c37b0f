// Chip parameters: their storage, the reset before every CHIP statement, the derivation after
// it, and the small access and option-bit services over them.
#include "codegen/chip_params.h"

#include <cstdio>
#include <cstring>

#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/forward_refs.h"
#include "codegen/build_state.h"
#include "codegen/code_options.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/final_passes.h"
#include "codegen/option_rules.h"
#include "codegen/settings_load.h"
#include "platform/paths.h"
#include "services/shell_services.h"
#include "services/sim_services.h"

namespace {

// Holds the parameters of the current chip and works out the masks that later address and bit
// checks use. Chip_Reset_Parameters has to run first, then the chip's sizes, pins and features are
// filled in, then Chip_Setup_After_Chip derives the bank, page and PCH masks from them and, for a
// nonzero g_EvChipClass, the register tables. The bit checks read or extend those tables by
// register index. The option services work on single bits and fields of 64-bit values, and the
// size checks turn a chip beyond the program's limits into a message. resetChipParams also clears
// what survives between CHIP statements.
struct CapabilityWord {
    const char* word;
    int kvx::ChipCapabilities::*flag;
};

using Caps = kvx::ChipCapabilities;

// The COMMAND words of a description file and the flag each one sets.
constexpr CapabilityWord kCapabilityWords[] = {
    {"MUL", &Caps::MUL},
    {"SJMP", &Caps::SJMP},
    {"RETLW", &Caps::RETLW},
    {"PUSH", &Caps::PUSH},
    {"B0XCH_LIMIT", &Caps::B0XCH_LIMIT},
    {"NO_B0XCH", &Caps::NO_B0XCH},
    {"NO_B0MOV_MI", &Caps::NO_B0MOV_MI},
    {"B0MOV_MI_LIMIT", &Caps::B0MOV_MI_LIMIT},
    {"NO_DAA", &Caps::NO_DAA},
    {"ORG8_LIMIT", &Caps::ORG8_LIMIT},
    {"NO_BTS", &Caps::NO_BTS},
    {"SWAP_B0BTS_BTS", &Caps::SWAP_B0BTS_BTS},
    {"ENABLE_ORG4_7", &Caps::ENABLE_ORG4_7},
    {"PCL_LIMIT", &Caps::PCL_LIMIT},
    {"ORG0_LIMIT", &Caps::ORG0_LIMIT},
    {"ORG3E4_3FB_LIMIT", &Caps::ORG3E4_3FB_LIMIT},
    {"STACK_LIMIT", &Caps::STACK_LIMIT},
    {"RBANK_LIMIT", &Caps::RBANK_LIMIT},
    {"GREEN_B0BSET_LIMIT", &Caps::GREEN_B0BSET_LIMIT},
    {"GREEN_B0BSET_LIMIT_0XEF", &Caps::GREEN_B0BSET_LIMIT_0XEF},
    {"GREEN_NOP_LIMIT", &Caps::GREEN_NOP_LIMIT},
    {"Instead_P6", &Caps::Instead_P6},
    {"PullUp_P0", &Caps::PullUp_P0},
    {"PullUp_P00", &Caps::PullUp_P00},
    {"PullUp_P54", &Caps::PullUp_P54},
    {"ENABLE_DUAL_CPU", &Caps::ENABLE_DUAL_CPU},
    {"ENABLE_ISP", &Caps::ENABLE_ISP},
};

// (1 << count) - 1 with the shift count taken modulo 32, as the 32-bit shift of the target
// machine takes it, so that any count from a file gives a defined mask.
int pinMask(int count)
{
    // A count of 6 gives 0x3F and 0 gives 0; 32 wraps to a shift of 0 and gives 0 as well.
    return static_cast<int>((1u << (static_cast<unsigned>(count) & 31u)) - 1u);
}

// Drops the bit number that operands carry above the 16 address bits. An address below
// kSysRegFirst gives a negative index, so the result must pass isSysRegIndex before it is used on
// the tables.
int regIndex(std::uint32_t address)
{
    return static_cast<int>(address & 0xFFFF) - kSysRegFirst;
}

bool isSysRegIndex(int index)
{
    return index >= 0 && index < kSysRegCount;
}

// The address is not range-checked here or in the two setters below, so callers must pass one
// inside the system register range.
void setBoth(int address, int mask)
{
    g_RegReadMask[address - kSysRegFirst] = mask;
    g_RegWriteMask[address - kSysRegFirst] = mask;
}

// Leaves the write mask as it stands; the register ends up read-only because Chip_Reset_Parameters
// cleared both masks beforehand.
void setReadOnly(int address, int mask)
{
    g_RegReadMask[address - kSysRegFirst] = mask;
}

void setWriteOnly(int address, int mask)
{
    g_RegWriteMask[address - kSysRegFirst] = mask;
}

int deriveRamBankMask()
{
    if (g_CoreIsWide) return 31;
    // Number of the last 256-byte bank. An end of 0x200 gives 1 and mask 1, while 0x201 gives 2
    // and mask 3. A size of 0 gives -1, which matches no case and leaves the mask 0. The
    // subtraction is done in 64 bits so that no int value can overflow it.
    const std::int64_t b = (std::int64_t{g_RamSize} - 1) >> 8;
    int mask = 0;
    if (b >= 32) mask = 63;
    else if (b >= 16) mask = 31;
    else if (b >= 8) mask = 15;
    else if (b >= 4) mask = 7;
    else if (b >= 2) mask = 3;
    else if (b == 1) mask = 1;
    // With LCD memory the mask covers at least banks 0 to 15, however small the RAM is; a larger
    // mask is kept.
    if (g_LcdSize != 0 && mask < 15) mask = 15;
    return mask;
}

int deriveRomPageBits()
{
    if (g_CoreIsWide) return 240;
    // The comparisons are strict: 0x4000 still gives 0 and 0x4001 gives 16. The larger limit must
    // be tested first.
    if (g_PromStart > 0x8000) return 48;
    if (g_PromStart > 0x4000) return 16;
    return 0;
}

int derivePchMask()
{
    // Uses g_RomPageBits, so that must be derived before. Page bits 4 and 5 move to bits 6 and 7
    // above a full low part: 16 gives 0x7F, and both 48 and 240 give 0xFF.
    if (g_RomPageBits != 0) return ((g_RomPageBits << 2) & 0xC0) | 0x3F;
    // Without page bits the mask follows the size alone, again with strict limits: 0x1000 fails
    // the 0x1000 test, passes the 0x800 one and gives 15.
    if (g_PromStart > 0x2000) return 63;
    if (g_PromStart > 0x1000) return 31;
    if (g_PromStart > 0x800) return 15;
    if (g_PromStart > 0x400) return 7;
    if (g_PromStart > 0x200) return 3;
    return 1;
}

// One bit per feature, used as the mask of both 0xC8 and 0xC9. A chip with just g_FeatP00 and
// g_FeatT0 gets 0x11.
int interruptMask()
{
    return (g_FeatP00 ? 0x01 : 0) | (g_FeatP01 ? 0x02 : 0) | (g_FeatP02 ? 0x04 : 0) |
           (g_FeatSio ? 0x08 : 0) | (g_FeatT0 ? 0x10 : 0) | (g_FeatTc0 ? 0x20 : 0) |
           (g_FeatTc1 ? 0x40 : 0) | (g_FeatRtc ? 0x80 : 0);
}

// The system registers a database chip has, from its features, pins and core.
void deriveDatabaseRegisters()
{
    for (int address : {0x80, 0x81, 0x85, 0x82, 0x83, 0x84}) setBoth(address, 0xFF);
    // The low three bits are present on every chip handled here; the page bits come on top, so
    // page bits of 48 give 0x37.
    setBoth(0x86, g_RomPageBits | 7);
    setBoth(0x87, g_RamBankMask);
    if (g_FeatDa) setBoth(0xB0, 0xFF);
    if (g_CoreIsWide || g_FeatAd) {
        setBoth(0xB1, 0xFF);
        setBoth(0xB3, 0xFF);
        setReadOnly(0xB2, 0xFF);
    }
    if (g_FeatSio) {
        setBoth(0xB4, 0xFF);
        setBoth(0xB6, 0xFF);
        setWriteOnly(0xB5, 0xFF);
    }
    setBoth(0xC0, g_FeatP1w ? 0xFF : 0);
    setReadOnly(0xD0, 0xFF);
    setBoth(0xE0, 0xFF);
    // Index 0 is left out because 0xC0, 0xD0 and 0xE0 got their own masks above. A port without
    // pins gets mask 0 and so is not marked as defined by the scan at the end.
    for (int i = 1; i <= 7; ++i) {
        setBoth(0xC0 + i, pinMask(g_PortPins[i]));
        setBoth(0xD0 + i, pinMask(g_PortPins[i]));
        // The 0xE0 group stops at index 5, while the other two groups run to 7.
        if (i <= 5) setBoth(0xE0 + i, pinMask(g_PortPins[i]));
    }
    setBoth(0xC8, interruptMask());
    setBoth(0xC9, interruptMask());
    setBoth(0xCA, 0xFF);
    if (g_FeatLcd) setBoth(0xCB, 0xFF);
    if (g_FeatT0) {
        setBoth(0xD8, 0xF0);
        setBoth(0xD9, 0xFF);
    }
    if (g_FeatTc0) {
        setBoth(0xDA, 0xF8);
        setBoth(0xDB, 0xFF);
    }
    if (g_FeatTc1) {
        setBoth(0xDC, 0xFC);
        setBoth(0xDD, 0xFF);
        setWriteOnly(0xDE, 0xFF);
    }
    // Must come last, since it marks a register as defined once either mask is nonzero. The
    // assignment replaces flags set earlier for such a register.
    for (int i = 0; i < kSysRegCount; ++i) {
        if (g_RegReadMask[i] != 0 || g_RegWriteMask[i] != 0) g_RegDefined[i] = kRegDefined;
    }
}

// The [INI] ICE_VERSION setting as the settings load read it.
int iceVersionSetting()
{
    return g_IceVersion;
}

// The source position of a reference.
SRC_POS referencePosition(const FIXUP_REF& ref)
{
    SRC_POS pos = {};
    pos.line = ref.line;
    pos.file = ref.file;
    return pos;
}

}  // namespace

namespace kvx {

// The pointer leads into g_ChipCaps itself, so a write through it changes the current chip's
// capabilities. It stays valid over a reset, which assigns the structure in place, but the flag is
// then 0 again. An unknown word gives nullptr, which the caller must test for.
int* capabilityFlag(std::string_view word)
{
    for (const CapabilityWord& row : kCapabilityWords) {
        if (kvx::equalsNoCase(word, row.word)) return &(g_ChipCaps.*row.flag);
    }
    return nullptr;
}

}  // namespace kvx

// Reset before every CHIP statement (Chip_Reset_Parameters): the core, the COMMAND
// capabilities, the description file's header values, the E.V. class and the register
// attributes.
int g_EvChipClass = 0;
int g_StackDepth = 8;
int g_CoreIsWide = 0;
int g_CoreNotWide = 1;
int g_ChipIsKvxr7103 = 0;
int g_LcdSize = 0;
int g_LcdBits = 0;
int g_FeatLcd = 0;
kvx::ChipCapabilities g_ChipCaps = {};
int g_IncVersion = 0;
int g_PgmType = 1;
int g_AsmFormat = 1;
int g_OptionWordMode = 1;
std::uint64_t g_OptionFixHigh = 0;
std::uint64_t g_OptionFixLow = 0;
int g_Otp2MskAnd = 0xFFFF;
int g_Otp2MskOr = 0;
int g_Otp2MskXor = 0;
int g_OtpTestKvxt = 0;
std::string g_OutputName;
int g_UsbFifoSize = 0;
int g_UsbFifoSize2 = 0;
int g_AssemblyState = 1;
int g_InChipDescription = 0;
int g_CheckImmAF = 0;
int g_RegDefined[kSysRegCount] = {};
// A second name for the same array, not a copy: a flag set through one is seen through the other.
int (&g_RegAttrFlags)[kSysRegCount] = g_RegDefined;
int g_RegReadMask[kSysRegCount] = {};
int g_RegWriteMask[kSysRegCount] = {};
int g_RegWriteHighInv[kSysRegCount] = {};
int g_RegWriteLowMask[kSysRegCount] = {};
int g_WLimitTarget = -1;

void Chip_Reset_Parameters()
{
    Chip_Reset_Code_Options();
    g_RuleCode = nullptr;  // the rule program belongs to the chip selected before
    g_CoreIsWide = 0;
    g_CoreNotWide = 1;
    g_JmpTableNext = -1;
    g_RetlwChainEnd = -1;
    g_ChipCaps = {};
    g_AssemblyState = 1;
    g_InChipDescription = 0;

    g_PgmType = 1;
    g_AsmFormat = 1;
    g_IncVersion = 0;
    g_OptionWordMode = 1;
    g_Otp2MskAnd = 0xFFFF;
    g_Otp2MskOr = 0;
    g_Otp2MskXor = 0;
    g_Otp2MskSwaps[0] = 0;
    g_OptionFixHigh = 0;
    g_OptionFixLow = 0;
    g_OutputName.clear();

    // The immediate 0xAF check of Gen_Check_Word_Errata is on only while the ICE_VERSION setting
    // is 0.
    g_CheckImmAF = iceVersionSetting() == 0 ? 1 : 0;
    g_OtpTestKvxt = 0;
    g_StackDepth = 8;
    g_ChipIsKvxr7103 = 0;
    g_EvChipClass = 0;
    g_FeatLcd = 0;
    g_LcdSize = 0;
    g_LcdBits = 0;
    g_UsbFifoSize = 0;
    g_UsbFifoSize2 = 0;

    g_WLimitTarget = -1;

    // The derivation and Chip_Define_Register_Bit only add to these tables or set single entries,
    // so a register left over from the chip before would otherwise count as present.
    for (int i = 0; i < kSysRegCount; ++i) {
        g_RegReadMask[i] = 0;
        g_RegWriteMask[i] = 0;
        g_RegDefined[i] = 0;
        g_RegWriteLowMask[i] = 0;
        // -1 has all bits set, unlike the zero that the neighbouring tables start from.
        g_RegWriteHighInv[i] = -1;
    }
}

void Chip_Setup_After_Chip(CHIP_RECORD* /*record*/)
{
    g_OpcodeShift = 8;
    // The link of a project makes the program image: it completes and checks it as a build of
    // one source does. Only the module builds before it take the code-option pass (the first)
    // or none.
    if (!g_InProjectBuild || g_LinkMode) g_Pass2Callback = Gen_Output_Pass;
    else g_Pass2Callback = g_FirstModule ? Gen_Code_Option_Pass : nullptr;

    // Cleared here so that the state of these warnings does not carry over from the chip before.
    g_WarnedMovc = 0;
    g_WarnedMovr = 0;
    g_WarnedStkp = 0;
    g_WarnedIp16k = 0;

    // The order matters: derivePchMask reads g_RomPageBits, and the register tables below need
    // both the bank mask and the page bits.
    g_RamBankMask = deriveRamBankMask();
    g_RomPageBits = deriveRomPageBits();
    g_PchMask = derivePchMask();
    // Taken before the pin counts may be replaced below, so these masks keep the chip's own pins.
    // With class 3 and a chip that has 2 pins on port 1, the mask here is 0x03 while register 0xD1
    // gets 0x3F from the 6 pins.
    for (int i = 0; i < 8; ++i) g_PortPinMasks[i] = pinMask(g_PortPins[i]);

    // This E.V. chip wires its ports differently from the chips it emulates: the register
    // attributes and the simulator use its own pin counts, the bit names the chip's.
    if (g_EvChipClass == 3) {
        static constexpr int kEvPins[6] = {4, 6, 8, 0, 8, 8};
        for (int i = 0; i < 6; ++i) g_PortPins[i] = kEvPins[i];
    }
    // For class 0 the register tables are left as they are.
    if (g_EvChipClass != 0) deriveDatabaseRegisters();
}

void Gen_Check_Bit_Access(std::uint32_t operand)
{
    // The operand carries the address in its low 16 bits and the bit number in bits 16 to 18:
    // 0x300D0 means bit 3 of 0xD0. Addresses outside the system registers are accepted without a
    // check.
    const int index = regIndex(operand);
    if (!isSysRegIndex(index)) return;
    const int bit = static_cast<int>((operand >> 16) & 7);
    if (g_RegDefined[index] == 0) Asm_Error(kErrOverBit1Range);
    // A bit passes when it can be either read or written; this check does not tell the two kinds
    // of access apart.
    if ((((g_RegReadMask[index] | g_RegWriteMask[index]) >> bit) & 1) == 0) Asm_Error(kErrOverBit3Range);
}

void Chip_Define_Register_Bit(std::uint32_t operand)
{
    const int index = regIndex(operand);
    if (!isSysRegIndex(index)) return;
    const int bit = 1 << ((operand >> 16) & 7);
    // Masks grow with each named bit: naming bits 0 and 3 of a register that had none leaves 0x09
    // in both.
    g_RegDefined[index] |= kRegBitNamed;
    g_RegReadMask[index] |= bit;
    g_RegWriteMask[index] |= bit;
    // Named bits cannot be combined with kRegEquR or kRegEquW on one register, and a clash stops
    // the assembly.
    if (g_RegDefined[index] & (kRegEquR | kRegEquW)) Asm_Error_Stop(kErrAsmOpt4Format);
}

int Gen_Ram_Address_Class(std::uint32_t address)
{
    // Compares in 64 bits, so a negative size admits no address and the LCD end cannot overflow.
    const auto below = [](std::uint32_t a, std::int64_t end) {
        return static_cast<std::int64_t>(a) < end;
    };
    // Classes are 1 for RAM, 2 for 0x80 to 0xFF, 3 for LCD memory and 0 for nothing there.
    // g_RamSize acts as an end address: with 0x180, address 0x17F is class 1 and 0x180 is class 0.
    // The 0x80 to 0xFF range is class 2 whatever the RAM size.
    if (address < 0x80) return below(address, g_RamSize) ? 1 : 0;
    if (address < 0x100) return 2;
    if (address < kvx::kLcdRamStart) return below(address, g_RamSize) ? 1 : 0;
    return below(address, std::int64_t{kvx::kLcdRamStart} + g_LcdSize) ? 3 : 0;
}

void Gen_Check_Word_Errata(std::uint32_t word, const FIXUP_REF& ref)
{
    const SRC_POS pos = referencePosition(ref);
    const std::uint32_t low = word & 0xFF;
    // The mask ignores the three bits above the low byte, so 0x30E6 and 0x37E7 both match, while
    // 0x38E6 does not.
    if (g_ChipCaps.B0MOV_MI_LIMIT && (word & 0xF800) == 0x3000 && (low == 0xE6 || low == 0xE7)) {
        // A patch made while linking has no source line: the error then goes without one.
        if (pos.HasLine()) Asm_Error_At(kErrBugB0Mov86, pos);
        else Gen_Report_Fixup_Error(kErrBugB0Mov86);
    }
    if (g_CheckImmAF && low == 0xAF) Asm_Error_At(kErrBugIceAf, pos);
}

int Chip_Option_Field(int n, int mask)
{
    if (n < 0 || n > 63) return 0;
    // For n = 20 and mask 3 the window starts at bit 16 and is shifted by 4, which yields option
    // bits 20 and 21. The shift is at most 15, so at least 17 bits of the window remain for the
    // field.
    const int word = n / 16;
    // The 32 bits that start with option word n / 16; words past the last read as 0.
    const std::uint64_t window = (g_CodeOptionWords >> (16 * word)) & 0xFFFFFFFFu;
    return static_cast<int>(static_cast<std::uint32_t>(window >> (n % 16)) &
                            static_cast<std::uint32_t>(mask));
}

int Chip_Option_Bit(std::uint64_t* mask, int n, int op)
{
    // A null mask or a bit number outside 0 to 63 changes nothing and returns 0, also for the set
    // and clear operations, which otherwise return 1.
    if (mask == nullptr || n < 0 || n > 63) return 0;
    const std::uint64_t bit = std::uint64_t{1} << n;
    switch (op) {
    case 0:
        *mask |= bit;
        return 1;
    case 1:
        *mask &= ~bit;
        return 1;
    // Any other op tests the bit, and the result is its weight, not 1: bit 35 gives 8. Bit 31 or
    // 63 gives a negative int, so compare with 0 instead of testing for a positive value.
    default:
        // The bit as it stands in its 32-bit half.
        return static_cast<int>(static_cast<std::uint32_t>((*mask & bit) >> (32 * (n / 32))));
    }
}

namespace kvx {

// Tests in the order ROM, code, RAM, LCD and describes just the first value out of range; an empty
// string means that all four fit. A value equal to its limit is accepted.
std::string chipSizeProblem(std::int64_t romWords, std::int64_t codeWords, std::int64_t ramEnd,
                            std::int64_t lcdSize)
{
    char text[200];
    const auto problem = [&text](const char* what, std::int64_t value, std::int64_t limit) {
        // Negative values are printed in decimal, as the unsigned hexadecimal form would show them
        // as huge sizes.
        if (value < 0) {
            std::snprintf(text, sizeof text, "The %s of this chip is negative (%lld) !!!", what,
                          static_cast<long long>(value));
        } else {
            std::snprintf(text, sizeof text,
                          "The %s of this chip (0x%llX) is over the limit of the program "
                          "(0x%llX) !!!",
                          what, static_cast<unsigned long long>(value),
                          static_cast<unsigned long long>(limit));
        }
        return std::string(text);
    };
    if (romWords < 0 || romWords > kChipRomLimit) return problem("ROM size", romWords, kChipRomLimit);
    if (codeWords < 0 || codeWords > kChipCodeLimit)
        return problem("code size", codeWords, kChipCodeLimit);
    if (ramEnd < 0 || ramEnd > kChipRamLimit) return problem("RAM size", ramEnd, kChipRamLimit);
    // LCD memory starts at kLcdRamStart, so only the room from there up to the RAM limit is
    // available to it.
    const std::int64_t lcdLimit = std::int64_t{kChipRamLimit} - kLcdRamStart;
    if (lcdSize < 0 || lcdSize > lcdLimit) return problem("LCD size", lcdSize, lcdLimit);
    return {};
}

int checkChipFitsArena()
{
    std::string problem = chipSizeProblem(g_ChipRecord.romSize, g_ChipRecord.codeSize, g_RamSize,
                                          g_LcdSize);
    // g_PromStart is held to the ROM limit too. The zeros passed for the other sizes always fit,
    // so the message is about this value, under the name "ROM size".
    if (problem.empty() && (g_PromStart < 0 || g_PromStart > static_cast<int>(kChipRomLimit)))
        problem = chipSizeProblem(g_PromStart, 0, 0, 0);
    if (problem.empty()) return 1;
    Asm_Fatal_Text(problem.c_str());
    return 0;
}

}  // namespace kvx

// Kept across CHIP statements and restored by resetChipParams only: the chip's identity and
// sizes (set by the CHIP statement and the description file), the values derived after it,
// the features, the OSCM modes and the rest of the description file's values.
std::string g_ChipName;
std::string g_ChipTestText;
CHIP_RECORD g_ChipRecord = {};
// These three pointers reach fields inside g_ChipRecord, so writing through them changes the
// record.
std::uint32_t* g_RomSizePtr = &g_ChipRecord.romSize;
std::uint32_t* g_CodeSizePtr = &g_ChipRecord.codeSize;
std::uint32_t* g_CoreFamilyPtr = &g_ChipRecord.coreFamily;
int g_RamSize = 0;
int g_RamSizeDeclared = 0;
int g_PromStart = 0;
int g_UserRomSize = 0;
int g_TestStart = 0;
int g_PortPins[8] = {};
int g_RamBankMask = 0;
int g_RomPageBits = 0;
int g_PchMask = 0;
int& g_PcHighMask = g_PchMask;
int g_PortPinMasks[8] = {};
int g_OpcodeShift = 8;
PASS2_CALLBACK g_Pass2Callback = nullptr;
int g_FeatRtc = 0;
int g_FeatT0 = 0;
int g_FeatTc0 = 0;
int g_FeatTc1 = 0;
int g_FeatSio = 0;
int g_FeatP00 = 0;
int g_FeatP01 = 0;
int g_FeatP02 = 0;
int g_FeatDa = 0;
int g_FeatDtmf = 0;
int g_FeatDualClock = 0;
int g_FeatTc1r = 0;
int g_FeatTc1Out = 0;
int g_FeatPwm0 = 0;
int g_FeatPwm1 = 0;
int g_FeatBuzz = 0;
int g_FeatFsk = 0;
int g_FeatP1w = 0;
int g_FeatAd = 0;
int g_FeatAd10 = 0;
int g_FeatAd12 = 0;
int g_FeatAmp = 0;
int g_FlagHxWakeup = 0;
int g_FlagStopHx = 0;
int g_FlagStopLx = 0;
int g_FlagAdrReg = 0;
int g_Lcd16Bit = 0;
int g_LcdLevelBits = 0;
int g_OscmWdRate2 = 0;
int g_OscmCpuMode = 0;
int g_OscmCpuMode1 = 0;
int g_OscmWdRate1 = 0;
int g_OtpBodySize = 0;
std::uint64_t g_OptionWordLimit = 0;
std::uint32_t g_Otp2MskSwaps[4] = {};

namespace kvx {

void resetChipParams()
{
    // Clears everything that a CHIP statement resets; the lines below add only what that call
    // keeps.
    Chip_Reset_Parameters();
    g_ChipName.clear();
    g_ChipTestText.clear();
    g_ChipRecord = {};
    g_RomSizePtr = &g_ChipRecord.romSize;
    g_CodeSizePtr = &g_ChipRecord.codeSize;
    g_CoreFamilyPtr = &g_ChipRecord.coreFamily;
    g_RamSize = 0;
    g_RamSizeDeclared = 0;
    g_PromStart = 0;
    g_UserRomSize = 0;
    g_TestStart = 0;
    for (int& pins : g_PortPins) pins = 0;
    g_RamBankMask = 0;
    g_RomPageBits = 0;
    g_PchMask = 0;
    for (int& mask : g_PortPinMasks) mask = 0;
    g_OpcodeShift = 8;
    g_Pass2Callback = nullptr;
    // A new flag that is kept across CHIP statements has to be added to this list, or its value
    // outlives this reset. g_FeatLcd is absent because Chip_Reset_Parameters already clears it.
    for (int* flag : {&g_FeatRtc, &g_FeatT0, &g_FeatTc0, &g_FeatTc1, &g_FeatSio, &g_FeatP00,
                      &g_FeatP01, &g_FeatP02, &g_FeatDa, &g_FeatDtmf, &g_FeatDualClock,
                      &g_FeatTc1r, &g_FeatTc1Out, &g_FeatPwm0, &g_FeatPwm1, &g_FeatBuzz,
                      &g_FeatFsk, &g_FeatP1w, &g_FeatAd, &g_FeatAd10, &g_FeatAd12, &g_FeatAmp,
                      &g_FlagHxWakeup, &g_FlagStopHx, &g_FlagStopLx, &g_FlagAdrReg, &g_Lcd16Bit,
                      &g_LcdLevelBits, &g_OscmWdRate2, &g_OscmCpuMode, &g_OscmCpuMode1,
                      &g_OscmWdRate1}) {
        *flag = 0;
    }
    g_OtpBodySize = 0;
    g_OptionWordLimit = 0;
    for (std::uint32_t& word : g_Otp2MskSwaps) word = 0;
}

}  // namespace kvx
