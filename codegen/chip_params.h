// Chip parameters: the selected chip as every subsystem reads it (sizes, layout, features,
// capability flags, description-file values, system-register attributes) and the small services
// over them (reset, derivation, bit and RAM access checks, errata check, option-bit helpers).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct FIXUP_REF;

// The chip's sizes and core as the assembler reads them. All four fields are 0 from start-up
// until a chip is selected and again after every pass's chip reset; a core family of 0 means
// that no chip is selected.
struct CHIP_RECORD {
    std::uint32_t romSize;      // ROM size in words
    std::uint32_t codeSize;     // code size in words
    std::uint32_t ramSize;      // RAM size as the chip data gives it
    std::uint32_t coreFamily;   // 37 base core, 39 PIC alias; 0 no chip
};

// Core families a chip record can name (none before a chip is selected).
inline constexpr std::uint32_t kCoreFamilyNone = 0;
inline constexpr std::uint32_t kCoreFamilyBase = 37;
inline constexpr std::uint32_t kCoreFamilyPic = 39;

// The routine the build calls after the assembly pass, with the target path.
using PASS2_CALLBACK = void (*)(const char* path);

// ---------------------------------------------------------------------------------------------
// Identity and memory

extern std::string g_ChipName;        // "Undef Chip" after the pass's chip reset
extern std::string g_ChipTestText;    // test-pattern source of a database chip; empty when none
extern int g_EvChipClass;             // 0 described chip; 1 to 11 database chip by E.V. chip
extern CHIP_RECORD g_ChipRecord;
extern std::uint32_t* g_RomSizePtr;   // &g_ChipRecord.romSize
extern std::uint32_t* g_CodeSizePtr;  // &g_ChipRecord.codeSize
extern std::uint32_t* g_CoreFamilyPtr;  // &g_ChipRecord.coreFamily
extern int g_RamSize;                 // first data address past the RAM (128 added above 128)
extern int g_RamSizeDeclared;         // RAM size as declared ("@RAM_SIZE")
extern int g_PromStart;               // words: start of the PROM region
extern int g_UserRomSize;             // words available to the user's code
extern int g_TestStart;               // word address of the test pattern
extern int g_StackDepth;              // hardware stack levels, 0 to 8
extern int g_CoreIsWide;
extern int g_CoreNotWide;
extern int g_ChipIsKvxr7103;          // the name begins with "KVXR7103" (exact case)
extern int g_LcdSize;                 // LCD RAM cells from data address 0xF00
extern int g_LcdBits;                 // bits per LCD cell; 16 = the 16-bit LCD layout
extern int g_PortPins[8];             // pin counts of ports P0 to P7

// ---------------------------------------------------------------------------------------------
// Derived by Chip_Setup_After_Chip

extern int g_RamBankMask;             // bits of RBANK (0x87): 0, 1, 3, 7, 15, 31 or 63
extern int g_RomPageBits;             // bits of PFLAG (0x86) selecting a ROM page: 0, 16, 48, 240
extern int g_PchMask;                 // bits of PCH (0xCF) that exist
// The debugger's name of the PCH mask: a program address held in two bytes is
// (high byte AND g_PcHighMask) x 256 + low byte.
extern int& g_PcHighMask;
extern int g_PortPinMasks[8];         // (1 << pin count) - 1 per port
extern int g_OpcodeShift;             // 8: instruction word to opcode-table index
extern PASS2_CALLBACK g_Pass2Callback;  // none (null) when the chip has no pass-2 routine

// ---------------------------------------------------------------------------------------------
// Feature flags, set by Chip_Select from the database record

extern int g_FeatRtc;
extern int g_FeatT0;
extern int g_FeatTc0;
extern int g_FeatTc1;
extern int g_FeatSio;
extern int g_FeatP00;
extern int g_FeatP01;
extern int g_FeatP02;
extern int g_FeatDa;
extern int g_FeatDtmf;
extern int g_FeatDualClock;
extern int g_FeatTc1r;
extern int g_FeatTc1Out;
extern int g_FeatPwm0;
extern int g_FeatPwm1;
extern int g_FeatBuzz;
extern int g_FeatFsk;
extern int g_FeatP1w;
extern int g_FeatAd;                  // any A/D converter
extern int g_FeatAd10;
extern int g_FeatAd12;
extern int g_FeatAmp;
extern int g_FeatLcd;                 // also set by a description file's LCD_SIZE; reset to 0

// Name-enable flags of the register names, derived by Chip_Select.
extern int g_FlagHxWakeup;            // FHXWUP
extern int g_FlagStopHx;              // FSTPHX
extern int g_FlagStopLx;              // FSTPLX
extern int g_FlagAdrReg;              // register ADR
extern int g_Lcd16Bit;                // FF12864, FDUTY
extern int g_LcdLevelBits;            // FLCDL0, FLCDL1

// OSCM layout flags: watchdog-rate layout (g_OscmWdRate2) or CPU-mode layout (the others).
extern int g_OscmWdRate2;
extern int g_OscmCpuMode;
extern int g_OscmCpuMode1;
extern int g_OscmWdRate1;

// ---------------------------------------------------------------------------------------------
// Capability flags: one per word of a description file's COMMAND key, each named by its word.

namespace kvx {
struct ChipCapabilities {
    int MUL;
    int SJMP;
    int RETLW;
    int PUSH;
    int B0XCH_LIMIT;
    int NO_B0XCH;
    int B0MOV_MI_LIMIT;
    int NO_B0MOV_MI;
    int NO_DAA;
    int NO_BTS;
    int SWAP_B0BTS_BTS;
    int ORG8_LIMIT;
    int ENABLE_ORG4_7;
    int ORG0_LIMIT;
    int ORG3E4_3FB_LIMIT;
    int PCL_LIMIT;
    int STACK_LIMIT;
    int RBANK_LIMIT;
    int GREEN_B0BSET_LIMIT;
    int GREEN_B0BSET_LIMIT_0XEF;
    int GREEN_NOP_LIMIT;
    int Instead_P6;
    int PullUp_P0;
    int PullUp_P00;
    int PullUp_P54;
    int ENABLE_DUAL_CPU;
    int ENABLE_ISP;
};

// The flag named by a COMMAND word (compared without regard to letter case), or null.
int* capabilityFlag(std::string_view word);
}  // namespace kvx

// The capability flags of the selected chip (g_ChipCaps.MUL, g_ChipCaps.PUSH, ...).
extern kvx::ChipCapabilities g_ChipCaps;

// ---------------------------------------------------------------------------------------------
// Description-file values

extern int g_IncVersion;              // [INC_VER], 16 bits
extern int g_PgmType;                 // [PGM_TYPE], low 16 bits
extern int g_AsmFormat;               // [ASM_FORMAT], 1 or 2
extern int g_OtpBodySize;             // [OTP_BODY_SIZE]; not reset
extern int g_OptionWordMode;          // 0 8-bit, 1 16-bit, 2 four words
extern std::uint64_t g_OptionWordLimit;   // option bits the option word holds; not reset
extern std::uint64_t g_OptionFixHigh;     // option bits fixed at 1
extern std::uint64_t g_OptionFixLow;      // option bits fixed at 0
extern int g_Otp2MskAnd;
extern int g_Otp2MskOr;
extern int g_Otp2MskXor;
extern std::uint32_t g_Otp2MskSwaps[4];   // bit-swap bytes, four to a word
extern int g_OtpTestKvxt;             // OTP_TEST_FILE is "KVXTQ" or "KVXTW"
extern std::string g_OutputName;      // [OUTPUT] file name of the image
extern int g_UsbFifoSize;
extern int g_UsbFifoSize2;
extern int g_AssemblyState;           // 0 in a description file, 1 outside, 3 after SKIP_NEXT
extern int g_InChipDescription;       // a chip description file is being assembled
extern int g_CheckImmAF;              // immediates #0AFh are refused (ICE_VERSION 0)

// ---------------------------------------------------------------------------------------------
// System-register attributes, indexed by register address - 0x80.

inline constexpr int kSysRegCount = 128;
inline constexpr int kSysRegFirst = 0x80;

// Attribute flags of g_RegDefined.
inline constexpr int kRegDefined = 0x01;     // defined (EQU; database: nonzero mask)
inline constexpr int kRegBitNamed = 0x02;    // a bit was named with EQU
inline constexpr int kRegEquR = 0x04;        // declared EQU_R
inline constexpr int kRegEquW = 0x08;        // declared EQU_W
inline constexpr int kRegWLimit = 0x10;      // write-limited by .W_LIMIT
inline constexpr int kRegEquRmw = 0x20;      // declared EQU_RMW

extern int g_RegDefined[kSysRegCount];
// The debugger's name of the attribute flags: non-zero when the register exists for the chip.
extern int (&g_RegAttrFlags)[kSysRegCount];
extern int g_RegReadMask[kSysRegCount];
extern int g_RegWriteMask[kSysRegCount];
extern int g_RegWriteHighInv[kSysRegCount];  // complement of the must-be-1 bits
extern int g_RegWriteLowMask[kSysRegCount];  // must-be-0 bits
extern int g_WLimitTarget;            // register index the next .W_LIMIT applies to; -1 none

// ---------------------------------------------------------------------------------------------
// Operations

// Brings every parameter that has a reset value to it (the first step of a CHIP statement).
void Chip_Reset_Parameters();

// Selects a chip of the database by name (any letter case) after the parameters were reset:
// 0 when the database has no such chip (nothing is changed), else 1. A chip whose sizes do not
// fit the program memory is reported (at the current position, stopping the assembly) before
// any parameter is written.
int Chip_Select(std::string_view name);

// Derives the masks, the pass-2 callback and, for database chips, the register attributes
// from the parameters (the argument is not used).
void Chip_Setup_After_Chip(CHIP_RECORD* record);

// Checks a bit operand r.b on a system register (address in bits 0 to 15, bit number in bits
// 16 to 18): error 46 when the register has no attribute flags, error 48 when the bit can be
// neither read nor written; both at the current position, unwinding.
void Gen_Check_Bit_Access(std::uint32_t operand);

// A description file names a bit of a system register (same operand layout): sets attribute
// flag 2 and the bit in both masks; error 283 with stop when the register is EQU_R or EQU_W.
void Chip_Define_Register_Bit(std::uint32_t operand);

// 0 none, 1 RAM, 2 system register, 3 LCD RAM.
int Gen_Ram_Address_Class(std::uint32_t address);

// The errata check of a patched word: error 229 for B0MOV M,#0E6h/#0E7h on chips with
// B0MOV_MI_LIMIT, error 233 for an immediate 0AFh while g_CheckImmAF is set; both at the
// reference's position, neither unwinds.
void Gen_Check_Word_Errata(std::uint32_t word, const FIXUP_REF& ref);

// The code-option value bits from bit n (0 to 63) on, ANDed with mask: the 32 bits starting
// with option word n / 16, shifted right by n % 16 (a field may run into the next word; words
// past the fourth read as 0).
int Chip_Option_Field(int n, int mask);

// Bit n (0 to 63) of a 64-bit mask: op 0 sets it, 1 clears it (both return 1), 2 returns it
// as it stands in its 32-bit half (nonzero when set).
int Chip_Option_Bit(std::uint64_t* mask, int n, int op);

namespace kvx {

// Bounds of the arena regions that chip sizes index.
inline constexpr std::uint32_t kChipRomLimit = 0x80000;   // ROM image words
inline constexpr std::uint32_t kChipCodeLimit = 0x10000;  // per-address records and word tags
inline constexpr std::uint32_t kChipRamLimit = 0x4000;    // simulated data memory cells
inline constexpr std::uint32_t kLcdRamStart = 0xF00;

// What is wrong with a chip whose sizes do not fit the arena (ROM size and code size in words,
// RAM size as the first data address past the RAM, LCD cells), or an empty text when they fit.
// Sizes are taken as 64-bit signed values so that negative and overflowing values are caught.
std::string chipSizeProblem(std::int64_t romWords, std::int64_t codeWords, std::int64_t ramEnd,
                            std::int64_t lcdSize);

// Checks the selected chip's sizes (g_ChipRecord's ROM and code size, g_RamSize as the first
// data address past the RAM, g_LcdSize, g_PromStart) against the arena. The CHIP statement
// calls it once the RAM rule has been applied and before it clears the per-address records and
// the ROM image for the chip. Returns 1 when they fit; else reports the problem as an error at
// the current position, stops the assembly (no unwinding) and returns 0.
int checkChipFitsArena();

// Restores every chip parameter, including those without a reset value, to its start-up state
// (tests call it in SetUp).
void resetChipParams();

// The first data address past a chip's RAM, from its declared RAM size: above 128 bytes, 128 more
// (the one rule for a CHIP statement and the chip database's record sizes).
constexpr std::int64_t usableRamOf(std::int64_t declared)
{
    return declared > 128 ? declared + 128 : declared;
}

}  // namespace kvx
