// Operand kinds: the check, deferral and fixup routine of every operand kind, the symbol-kind
// compatibility flags and the "$" value conversions written after a name or number.
#pragma once

#include <array>
#include <cstdint>

struct FIXUP_REF;
struct TOKEN_VALUE;

// Number of operand kinds (0 to 134). The kind is stored in every pending reference and in
// object modules, so a kind read from a file may lie outside this range.
inline constexpr int kOperandKindCount = 135;

// The operand kinds the engines name. Below 5 they are the lexer's reading modes (the value of
// g_OperandKind while no registered kind defers a reference); 5 and above are kinds of the
// registry, under which the lexer records a reference to a symbol whose value is not final.
enum OperandKindNumber : int {
    kOperandReport = 0,          // an undefined symbol is reported at once (no deferral)
    kOperandPlain = 1,           // a plain advance: nothing reported, a new name provisional
    kOperandQuiet = 2,           // read quietly; a late value is kept in a .DATA segment
    kOperandQuietValue = 3,      // read quietly; a late value is kept
    kOperandStatementStart = 4,  // the first word of a statement
    kOperandFirstDeferred = 5,   // the first kind whose references are recorded
    kOperandStatement = 19,      // a statement's default kind: the value added to the word
    kOperandDouble = 25,         // a double word of data
    kOperandWord = 26,           // a word of data
    kOperandShortAddress = 85,   // SJMP, SCALL: 9-bit address
    kOperandCheckedAddress = 90, // procedure calls, structured jumps: 14-bit, range-checked
    kOperandJumpAddress = 98,    // JMP, CALL, GOTO: 14-bit address, truncated
    kOperandClassedFirst = 107,  // from this kind on "+" and "-" keep both operands' classes
    kOperandImmediate = 108,     // "#" immediates: 8-bit data
    kOperandRegister = 113,      // bank-0 registers, RETLW literals: 8-bit value
    kOperandDataAddress = 122,   // M of the native instructions: 8-bit data address
    kOperandLowByte = 133,       // the low byte of a value
    kOperandHighByte = 134,      // the high byte of a value
};

// The field families: the kind of a field w bits wide is its family's base plus w.
inline constexpr int kOperandRelativeBase = 67;    // relative targets ("$O"), kinds 71 to 83
inline constexpr int kOperandProgramBase = 76;     // program addresses ("$A"), kinds 84 to 96
inline constexpr int kOperandTruncatedBase = 84;   // truncated addresses, kinds 97 to 104
inline constexpr int kOperandValueBase = 105;      // n-bit values ("$C"), kinds 109 to 121
inline constexpr int kOperandRamBase = 114;        // RAM addresses ("$D"), kinds 122 to 130

// Number of symbol kinds covered by the compatibility flags.
inline constexpr int kOperandCompatCount = 102;

// Check and convert: may report an error (and then unwind) and may replace the value by its
// converted form.
using OperandCheckFn = void (*)(std::uint32_t* value);
// Reset: runs before the operand is evaluated and sets g_OperandKind, which decides whether a
// reference to an undefined symbol is recorded, and under which kind.
using OperandResetFn = void (*)(int kind);
// Fixup: patches the word of a pending reference with g_FixupValue / g_FixupKind.
using OperandFixupFn = void (*)(FIXUP_REF& ref);

// One registered operand kind.
struct OPERAND_KIND {
    OperandCheckFn check;
    OperandResetFn reset;
    OperandFixupFn fixup;
};

// The registry, indexed by kind number; complete from start-up (Gen_Build_Operand_Kinds).
extern std::array<OPERAND_KIND, kOperandKindCount> g_OperandKinds;

// Compatibility flags per symbol kind (built by Gen_Init_Operand_Compat): 1 program address,
// 2 data label, 4 plain number or constant (usable as both), 8 bit, 16 RAM address, 32 RAM bit.
extern std::uint8_t g_OperandCompat[kOperandCompatCount];

// Symbol kind of the value being checked or patched (40 = the expression referred to an
// undefined symbol, 0 = a plain number).
extern std::uint8_t g_FixupKind;

// The operand value as evaluated, before its check converted it (read by the access checks of
// the encoders as the operand's data address).
extern std::uint32_t g_OperandValue;

// Registers the 135 kinds. Runs once as a static initialiser; calling it again is harmless.
void Gen_Build_Operand_Kinds();

// Clears the compatibility flags and sets the flags of every symbol kind that has one.
void Gen_Init_Operand_Compat();

// Applies the "$" conversion whose letter is the current character (the lexer has read "$"
// and stands on the letter): A, C, D or O with a field width. Returns 1 after converting the
// token's value in place, 0 when the letter or the width is not accepted.
int Gen_Apply_Value_Conversion(TOKEN_VALUE* token);

// Reads a field width: a digit from 4 to 9, or 1 followed by a digit d (10 + d); anything else
// gives -1. The current character is left on the last digit read.
int Gen_Read_Field_Width();

namespace kvx {

// Table access that tolerates any kind number: a kind outside 0 to 134 (only an object module
// can carry one) has no check, no deferral and no fixup.
void checkOperand(int kind, std::uint32_t* value);
void resetOperand(int kind);
void applyFixup(FIXUP_REF& ref);

// The three compatibility tests on a symbol kind (any value; kinds past the table have no flag).
bool compatIsCode(std::uint32_t symbolKind);        // flag AND 5: program address or constant
bool compatIsData(std::uint32_t symbolKind);        // flag AND 0x16: data label, RAM or constant
bool compatIsDataOrConst(std::uint32_t symbolKind); // flag AND 6

// The check of a kind applied in place (what the registry's check routine of that kind does).
void checkByKind(int kind, std::uint32_t* value);

// A RAM address accepted as written: a system register (0x80 to 0xFF), an address below the
// chip's RAM size, or a cell of the LCD RAM window [0xF00, 0xF00 + LCD size).
bool ramAddressAccepted(std::uint32_t address);

// Restores the operand globals (g_FixupKind, g_OperandValue) and the registry.
void resetOperandKinds();

}  // namespace kvx
