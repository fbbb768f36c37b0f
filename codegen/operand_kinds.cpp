// Operand kinds: range checks and conversions of operand values, the deferral rule of every kind,
// the registry of the 135 kinds, the compatibility flags and the "$" value conversions.
#include "codegen/operand_kinds.h"

#include <array>
#include <cctype>
#include <utility>

#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/input.h"
#include "asm/lexer.h"
#include "codegen/chip_params.h"
#include "asm/forward_refs.h"
#include "codegen/emit.h"

// Maps an operand's kind number to three actions: checking and converting its value, choosing how
// an undefined symbol is handled, and patching a pending reference. The access functions at the
// end index g_OperandKinds, a table built at compile time whose entries lead to checkByKind, a
// reset routine or kvx::applyFixupKind. Checks change the value in place and several read
// g_FixupKind for the class of the symbol behind it, so that global must be set first.
// Gen_Init_Operand_Compat must have run too, because with zeroed flags the class tests fail for
// every symbol kind.
std::uint8_t g_OperandCompat[kOperandCompatCount];
std::uint8_t g_FixupKind = 0;
std::uint32_t g_OperandValue = 0;

namespace {

constexpr std::uint32_t kUndefinedKind = 40;
constexpr std::uint32_t kCodeAddressKind = 64;

constexpr std::uint32_t maskOf(int n)
{
    // Shifting a 32-bit number by 32 is undefined, so that width takes its mask as a constant;
    // maskOf(13) is 0x1FFF.
    return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
}

// v lies in the signed n-bit range [-2^(n-1), 2^(n-1) - 1] when read as a 32-bit signed number.
constexpr bool inSignedRange(std::uint32_t v, int n)
{
    const auto s = static_cast<std::int32_t>(v);
    // n has to lie between 1 and 31 so that half and -half both fit; n = 9 gives half = 256 and
    // accepts -256 to 255.
    const std::int32_t half = std::int32_t{1} << (n - 1);
    return s >= -half && s <= half - 1;
}

bool valueIsUndefined()
{
    return g_FixupKind == kUndefinedKind;
}

// --- check families -----------------------------------------------------------------------------

// 8-bit data: -128 to 255 pass, masked to a byte.
void checkByteData(std::uint32_t* v, bool plainRangeError)
{
    // Negative numbers arrive as large unsigned ones, 0xFFFFFF80 being -128. So 256 is refused,
    // while -1 (0xFFFFFFFF) passes and becomes 0xFF.
    if (*v > 0xFF && *v < 0xFFFFFF80u) {
        if (plainRangeError)
            Asm_Error(kErrOverRange);
        else
            Asm_Error_Skip_Statement(kErrOver0x100);
    }
    *v &= 0xFF;
}

void checkWordData(std::uint32_t* v)
{
    if (*v > 0xFFFF && *v < 0xFFFF8000u)
        Asm_Error_Skip_Statement(kErrOver0x10000);
    *v &= 0xFFFF;
}

// n-bit value: a value at or above 2^n is accepted when it is a negative number that fits.
void checkNBitValue(std::uint32_t* v, int n)
{
    // For n = 4 the upper limit is 0xFFFFFFF8 (-8): 16 is refused, -8 passes and is stored as 8.
    // The shifts need n from 1 to 31; checkByKind passes 4 to 16.
    if (*v >= (1u << n) && *v < 0u - (1u << (n - 1)))
        Asm_Error(kErrOverRange);
    *v &= maskOf(n);
}

void checkProgramAddress(std::uint32_t* v, int n)
{
    if (!kvx::compatIsCode(g_FixupKind))
        Asm_Error(kErrSymbolCode);
    if (*v >= (1u << n) && *v < 0u - (1u << (n - 1)))
        Asm_Error_Skip_Statement(kErrOverRange);
    // A value that already fits stays as it is, and an accepted negative one is cut to the field:
    // -1 with n = 14 becomes 0x3FFF.
    if (*v >= (1u << n))
        *v &= maskOf(n);
}

// The upper bits are dropped without a range error: with n = 13, 0x2005 becomes 0x0005. The class
// test looks at g_FixupKind and not at the value, so masking first does not affect it.
void checkTruncatedAddress(std::uint32_t* v, int n)
{
    *v &= maskOf(n);
    if (!kvx::compatIsCode(g_FixupKind))
        Asm_Error(kErrSymbolCode);
}

// Relative: an undefined target keeps only the constant part (the fixup subtracts the address
// later); a defined target becomes its distance from the word being assembled.
void checkRelative(std::uint32_t* v, int n)
{
    if (valueIsUndefined()) {
        if (!inSignedRange(*v, n))
            Asm_Error(kErrOverOJump);
        *v &= maskOf(n);
        return;
    }
    if (!kvx::compatIsCode(g_FixupKind))
        Asm_Error(kErrSymbolCode);
    // The unsigned subtraction wraps for a backward target: 0xFE seen from 0x100 gives 0xFFFFFFFE,
    // which inSignedRange reads as -2. The range must be tested before masking, which would hide
    // an overlong distance; with n = 9 the stored field is 0x1FE.
    const std::uint32_t d = *v - g_LocationCounter;
    if (!inSignedRange(d, n))
        Asm_Error(kErrOverOJump);
    *v = d & maskOf(n);
}

void checkRamAddress(std::uint32_t* v, int n)
{
    if (!kvx::compatIsData(g_FixupKind))
        Asm_Error(kErrSymbolData);
    // The full address is tested before the mask shortens it, because the LCD window at 0xF00
    // can't be recognised from the low 8 bits alone.
    if (!kvx::ramAddressAccepted(*v))
        Asm_Error(kErrOverRange);
    *v &= maskOf(n);
}

void checkProgramAddress16(std::uint32_t* v)
{
    if (!kvx::compatIsCode(g_FixupKind))
        Asm_Error(kErrSymbolCode);
    if (*v > 0xFFFF && *v < 0xFFFF8000u)
        Asm_Error_Skip_Statement(kErrOverRange);
    *v &= 0xFFFF;
}

// A defined target must have bit 15 clear and share bits 16 to 23 with the location counter. From
// 0x012345, the target 0x010010 is stored as 0x0010, while 0x020010 and 0x018000 are refused. With
// an undefined symbol these tests are left out and the low 15 bits are kept.
void checkBankLocal(std::uint32_t* v)
{
    if (!valueIsUndefined()) {
        if (!kvx::compatIsCode(g_FixupKind))
            Asm_Error(kErrSymbolCode);
        if (*v & 0x8000)
            Asm_Error_Skip_Statement(kErrOverRange);
        if (((*v >> 16) & 0xFF) != ((g_LocationCounter >> 16) & 0xFF))
            Asm_Error_Skip_Statement(kErrOverRange);
    }
    *v &= 0x7FFF;
}

void checkProgramAddress17(std::uint32_t* v)
{
    // With an undefined symbol the value is a constant part: -32768 to -1 is folded to 16 bits, 0
    // to 0x10000 stays unchanged, and anything else is refused. A defined target only has its
    // class tested.
    if (valueIsUndefined()) {
        if (*v >= 0xFFFF8000u)
            *v &= 0xFFFF;
        else if (*v > 0x10000)
            Asm_Error_Skip_Statement(kErrJmpOver);
        return;
    }
    if (!kvx::compatIsCode(g_FixupKind))
        Asm_Error(kErrSymbolCode);
}

void checkForward6(std::uint32_t* v)
{
    if (!valueIsUndefined()) {
        if (!kvx::compatIsCode(g_FixupKind))
            Asm_Error(kErrSymbolCode);
        // One unsigned comparison covers both ends: a target behind the counter wraps to a huge
        // number and fails like one 64 or more words ahead. The field then keeps the low six bits
        // of the address, not of the distance.
        if (*v - g_LocationCounter >= 64)
            Asm_Error_Skip_Statement(kErrOverRange);
    }
    *v &= 0x3F;
}

void checkB0movImmediate(std::uint32_t* v)
{
    // Ignoring bit 0 catches both 0xE6 and 0xE7. The test sees only the low byte, so -26
    // (0xFFFFFFE6) is caught as well.
    if ((*v & 0xFE) == 0xE6)
        Asm_Error(kErrBugB0Mov86);
    checkByteData(v, true);
}

void checkB0xchAddress(std::uint32_t* v)
{
    if (*v >= 128)
        Asm_Error(kErrBugB0Xch80Ff);
}

}  // namespace

namespace kvx {

bool ramAddressAccepted(std::uint32_t v)
{
    if (v >= 0x80 && v <= 0xFF)
        return true;   // system registers
    if (v < static_cast<std::uint32_t>(g_RamSize))
        return true;
    // With an LCD size of 32 this accepts 0xF00 to 0xF1F; with size 0 it accepts nothing.
    return v >= 0xF00 && v - 0xF00 < static_cast<std::uint32_t>(g_LcdSize);   // LCD RAM
}

// The check of one kind, applied to the value in place. Kinds without a check leave it as it is.
void checkByKind(int kind, std::uint32_t* v)
{
    // Each family recovers its field width as the kind minus the family's base: kind 98 is 84 +
    // 14, a 14-bit truncated address. The lower bounds matter because a base can itself be a kind
    // of another family; 84 is also the 8-bit program address.
    if (kind >= kOperandValueBase + 4 && kind <= kOperandValueBase + 16)
        return checkNBitValue(v, kind - kOperandValueBase);
    if (kind >= kOperandProgramBase + 8 && kind <= kOperandProgramBase + 20)
        return checkProgramAddress(v, kind - kOperandProgramBase);
    if (kind >= kOperandTruncatedBase + 13 && kind <= kOperandTruncatedBase + 20)
        return checkTruncatedAddress(v, kind - kOperandTruncatedBase);
    if (kind >= kOperandRelativeBase + 4 && kind <= kOperandRelativeBase + 16)
        return checkRelative(v, kind - kOperandRelativeBase);
    if (kind >= kOperandRamBase + 8 && kind <= kOperandRamBase + 16)
        return checkRamAddress(v, kind - kOperandRamBase);
    switch (kind) {
    case 20: *v &= 0xFF; return;
    // Kinds 20 to 24 pick out part of the value without a range error: 0x123456 gives 0x34 under
    // kind 21 and 0x12 under kind 22.
    case 21: *v = (*v >> 8) & 0xFF; return;
    case 22: *v = (*v >> 16) & 0xFF; return;
    case 23: *v &= 0xFFFF; return;
    case 24: *v >>= 16; return;
    // Bits 14 to 17 of the value land in bits 4 to 7, so 0x4000 becomes 0x10.
    case 28: *v = (*v >> 10) & 0xF0; return;
    case 63: *v &= 0x1FF; return;
    case 26: return checkWordData(v);
    case 27:
    case 108:
    case 133:
    case 134: return checkByteData(v, false);
    // Kinds 65 and 66 take no negative numbers: -1 is 0xFFFFFFFF and exceeds either limit.
    case 65:
        if (*v > 0xFFFF)
            Asm_Error_Skip_Statement(kErrOverRange);
        return;
    case 66:
        if (*v > 0xFFFFFF)
            Asm_Error_Skip_Statement(kErrOverRange);
        return;
    case 70: return checkNBitValue(v, 16);
    case 29: return checkProgramAddress16(v);
    case 64: return checkBankLocal(v);
    case 67: return checkProgramAddress17(v);
    case 105: return checkForward6(v);
    case 131: return checkB0movImmediate(v);
    case 132: return checkB0xchAddress(v);
    default: return;   // kinds without a check
    }
}

}  // namespace kvx

namespace {

// --- deferral ----------------------------------------------------------------------------------

void resetNoDeferral(int)
{
    g_OperandKind = kOperandReport;
}

void resetAsItself(int kind)
{
    g_OperandKind = kind;
}

void resetAs19(int)
{
    g_OperandKind = kOperandStatement;
}

enum class Deferral { None, Itself, As19 };

// Decides at compile time which reset routine a kind gets. None makes the reset select
// kOperandReport, so an undefined symbol is reported at once; a kind that falls through to Itself
// is recorded under its own number.
constexpr Deferral deferralOf(int kind)
{
    if (kind == kOperandStatement)
        return Deferral::As19;
    if (kind < kOperandFirstDeferred || (kind >= 21 && kind <= 24) || (kind >= 30 && kind <= 45) ||
        kind == 62 || kind == kOperandClassedFirst)
        return Deferral::None;
    return Deferral::Itself;
}

constexpr OperandResetFn resetOf(int kind)
{
    switch (deferralOf(kind)) {
    case Deferral::None: return &resetNoDeferral;
    case Deferral::As19: return &resetAs19;
    default: return &resetAsItself;
    }
}

// --- registry ----------------------------------------------------------------------------------

template <int K>
void checkThunk(std::uint32_t* value)
{
    // The table's check pointer receives only the value, so the kind number is built into a
    // separate instantiation for each slot.
    kvx::checkByKind(K, value);
}

template <int K>
void fixupThunk(FIXUP_REF& ref)
{
    kvx::applyFixupKind(K, ref);
}

// The pack expands in index order, so slot K holds the routines made for kind K and no slot is
// left empty.
template <std::size_t... K>
constexpr std::array<OPERAND_KIND, kOperandKindCount> makeRegistry(std::index_sequence<K...>)
{
    return {{OPERAND_KIND{&checkThunk<static_cast<int>(K)>, resetOf(static_cast<int>(K)),
                          &fixupThunk<static_cast<int>(K)>}...}};
}

constexpr std::array<OPERAND_KIND, kOperandKindCount> kRegistry =
    makeRegistry(std::make_index_sequence<kOperandKindCount>{});

std::uint8_t compatFlag(std::uint32_t symbolKind)
{
    return symbolKind < kOperandCompatCount ? g_OperandCompat[symbolKind] : 0;
}

}  // namespace

// Constant-initialised: the registry is complete before any static initialiser of the program
// runs, so no start-up order can see it empty.
constinit std::array<OPERAND_KIND, kOperandKindCount> g_OperandKinds = kRegistry;

void Gen_Build_Operand_Kinds()
{
    // Each kind has its own slot, so the order of registration does not change the result.
    g_OperandKinds = kRegistry;
}

void Gen_Init_Operand_Compat()
{
    for (auto& flag : g_OperandCompat)
        flag = 0;
    // Flag 4 passes the code test as well as both data tests. Kind 40 has it so that an expression
    // with an undefined symbol is not reported for a wrong class before the symbol is known.
    auto set = [](std::initializer_list<int> kinds, std::uint8_t flag) {
        for (int k : kinds)
            g_OperandCompat[k] = flag;
    };
    set({0, 40, 66, 67}, 4);
    set({42, 43, 44, 47, 48, 49, 50, 51, 64, 65}, 1);
    set({45, 46, 68, 69, 70, 71, 87, 88, 89, 91}, 2);
    set({80, 81}, 8);
    set({30, 31, 34, 35, 36}, 16);
    set({32, 33, 37, 38, 39}, 32);
}

int Gen_Read_Field_Width()
{
    Asm_Next_Char();
    const int c = g_CurChar;
    if (c >= '4' && c <= '9')
        return c - '0';
    if (c != '1')
        return -1;
    Asm_Next_Char();
    const int d = g_CurChar;
    if (d >= '0' && d <= '9')
        return 10 + (d - '0');
    return -1;
}

int Gen_Apply_Value_Conversion(TOKEN_VALUE* token)
{
    // Kind 64 carries flag 1, so $A and $O pass the code test; as it is not 40, $O measures the
    // distance from the location counter.
    g_FixupKind = kCodeAddressKind;
    // The letter has to be saved before the width is read, since Gen_Read_Field_Width moves
    // g_CurChar on. Lower-case letters work too.
    const int letter = std::toupper(static_cast<unsigned char>(g_CurChar));
    const int w = Gen_Read_Field_Width();
    int kind = -1;
    switch (letter) {
    case 'A':
        if (w >= 8 && w <= 16)
            kind = kOperandProgramBase + w;
        break;
    case 'C':
        if (w >= 4 && w <= 16)
            kind = kOperandValueBase + w;
        break;
    case 'D':
        if (w >= 8 && w <= 16)
            kind = kOperandRamBase + w;
        break;
    case 'O':
        if (w >= 4 && w <= 16)
            kind = kOperandRelativeBase + w;
        break;
    default: break;
    }
    if (kind < 0)
        return 0;
    // The check works on a copy, so the token keeps its old value if the check reports an error
    // and unwinds.
    std::uint32_t value = token->value;
    kvx::checkByKind(kind, &value);
    token->value = value;
    return 1;
}

namespace kvx {

void checkOperand(int kind, std::uint32_t* value)
{
    if (kind >= 0 && kind < kOperandKindCount)
        g_OperandKinds[kind].check(value);
}

void resetOperand(int kind)
{
    if (kind >= 0 && kind < kOperandKindCount)
        g_OperandKinds[kind].reset(kind);
    else
        g_OperandKind = kOperandReport;
}

void applyFixup(FIXUP_REF& ref)
{
    const int kind = ref.OperandKind();
    if (kind < kOperandKindCount)
        g_OperandKinds[kind].fixup(ref);
}

bool compatIsCode(std::uint32_t symbolKind)
{
    return (compatFlag(symbolKind) & 5) != 0;
}

bool compatIsData(std::uint32_t symbolKind)
{
    return (compatFlag(symbolKind) & 0x16) != 0;
}

bool compatIsDataOrConst(std::uint32_t symbolKind)
{
    // Unlike compatIsData this leaves out flag 16, so a RAM address such as kind 30 passes there
    // but not here.
    return (compatFlag(symbolKind) & 6) != 0;
}

void resetOperandKinds()
{
    g_FixupKind = 0;
    g_OperandValue = 0;
    Gen_Build_Operand_Kinds();
}

}  // namespace kvx
