// Operand kinds: range checks and conversions by kind, deferral rules, compatibility flags and
// the registry's handling of kinds out of range.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/lexer.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"

namespace {

// Unsigned subtraction wraps around, so neg(1) is 0xFFFFFFFF: the 32-bit form in which the checks
// receive a negative value.
constexpr std::uint32_t neg(std::uint32_t v)
{
    return 0u - v;
}

// Symbol kinds used as the value's kind.
constexpr std::uint8_t kPlain = 0;
// The four kinds stand for the classes the checks tell apart. By the compatibility flags tested
// below, 30 is a RAM address, 64 is code, and 0 and 40 pass as both code and data.
constexpr std::uint8_t kRam = 30;
constexpr std::uint8_t kUndef = 40;
constexpr std::uint8_t kCode = 64;

class OperandKindsTest : public ::testing::Test {
protected:
    // Registry, emit state and compatibility flags are global, so they are rebuilt before each
    // test. The RAM size of 0x100 and the absent LCD are what the RAM address cases count on.
    void SetUp() override
    {
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        kvx::resetOperandKinds();
        kvx::resetEmitState();
        Gen_Init_Operand_Compat();
        g_RamSize = 0x100;
        g_LcdSize = 0;
        g_OperandKind = 0;
        // The statement has ended, so a skipping report reads no further input.
        g_Token.cls = kvx::kKindChar;
        g_Token.value = kTokenLineEnd;
    }

    // Runs the kind's check at a level of its own, as the operand evaluation does. Returns the
    // converted value; *error receives the reported error number (0 for none).
    std::uint32_t check(int kind, std::uint32_t value, std::uint8_t symbolKind, int* error)
    {
        // The check takes the symbol's kind from this global, not from an argument.
        g_FixupKind = symbolKind;
        // Only a message added by this call counts as its error; the last one is taken if there
        // are several.
        const int before = g_MessageList.GetCount();
        // A report may unwind out of the check, and the level catches that here. The check
        // converts the local value in place through the pointer.
        kvx::runAtLevel([&] { kvx::checkOperand(kind, &value); });
        *error = 0;
        if (g_MessageList.GetCount() > before)
            *error = errorNumberOf(g_MessageList.GetAt(g_MessageList.GetCount() - 1).text);
        return value;
    }

    // Finds the number by comparing the whole text with the error table, as the message list is
    // read by text here. The lowest matching number wins; -1 means that no entry has this exact
    // text.
    static int errorNumberOf(const std::string& text)
    {
        for (int n = 0; n < kvx::kErrorCount; ++n) {
            if (text == Asm_Error_Message(n))
                return n;
        }
        return -1;
    }
};

// One check of an operand kind. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct CheckCase {
    const char* name;
    int kind;
    std::uint32_t value;
    // The same value can pass or fail by its symbol: kind 122 accepts 0x20 as a RAM address or
    // plain number but refuses it as a code label.
    std::uint8_t symbolKind;
    // The base of relative and bank-local kinds. At 0x100, kind 75 turns 0x17F into 0x7F and 0x80
    // into the byte 0x80 (-128), while 0x180 is one too far. An undefined symbol's value is taken
    // as the distance itself.
    std::uint32_t locationCounter;
    // Opens the LCD window at 0xF00. With size 6, 0xF05 is the last address inside and 0xF06 is
    // refused; with size 0 there is no window.
    int lcdSize;
    // Zero in the rows that expect an error, where it is not compared.
    std::uint32_t expected;   // the converted value when no error is expected
    int error;                // expected error number, 0 for none
};

// Limits are tested in pairs, the last value that fits and the first that does not. Kind 28 moves
// bits 14 to 17 down to bits 4 to 7: 0x3C000 gives 0xF0. Kind 98 cuts instead of refusing: 0x5123
// keeps its low 14 bits, 0x1123. Kind 64 needs the bank of the location counter and a clear bit
// 15: 0x12345 at 0x10000 gives 0x2345, 0x18000 is an error.
const CheckCase kCheckCases[] = {
    // 8-bit data (the "#" immediates): -128 to 255.
    {"Imm255", 108, 255, kPlain, 0, 0, 0xFF, 0},
    {"ImmMinus1", 108, neg(1), kPlain, 0, 0, 0xFF, 0},
    {"ImmMinus128", 108, neg(128), kPlain, 0, 0, 0x80, 0},
    {"Imm256", 108, 256, kPlain, 0, 0, 0, kErrOver0x100},
    {"ImmMinus129", 108, neg(129), kPlain, 0, 0, 0, kErrOver0x100},
    {"PackedHighByte", 134, 0x1FF, kPlain, 0, 0, 0, kErrOver0x100},
    // 16-bit data.
    {"Word0xFFFF", 26, 0xFFFF, kPlain, 0, 0, 0xFFFF, 0},
    {"WordMinus32768", 26, neg(32768), kPlain, 0, 0, 0x8000, 0},
    {"Word0x10000", 26, 0x10000, kPlain, 0, 0, 0, kErrOver0x10000},
    {"WordMinus32769", 26, neg(32769), kPlain, 0, 0, 0, kErrOver0x10000},
    // Extractors.
    {"LowByte", 20, 0x123456, kPlain, 0, 0, 0x56, 0},
    {"Bits8To15", 21, 0x123456, kPlain, 0, 0, 0x34, 0},
    {"Bits16To23", 22, 0x123456, kPlain, 0, 0, 0x12, 0},
    {"LowWord", 23, 0x123456, kPlain, 0, 0, 0x3456, 0},
    {"HighWord", 24, 0x123456, kPlain, 0, 0, 0x12, 0},
    {"PageNibble", 28, 0x3C000, kPlain, 0, 0, 0xF0, 0},
    {"NineBits", 63, 0x3FF, kPlain, 0, 0, 0x1FF, 0},
    // Wide values.
    {"At0xFFFF", 65, 0xFFFF, kPlain, 0, 0, 0xFFFF, 0},
    {"Above0xFFFF", 65, 0x10000, kPlain, 0, 0, 0, kErrOverRange},
    {"Above0xFFFFFF", 66, 0x1000000, kPlain, 0, 0, 0, kErrOverRange},
    // n-bit value: kind 113 is 8 bits.
    {"Value8Over", 113, 0x1FF, kPlain, 0, 0, 0, kErrOverRange},
    {"Value8Minus128", 113, neg(128), kPlain, 0, 0, 0x80, 0},
    {"Value8Minus129", 113, neg(129), kPlain, 0, 0, 0, kErrOverRange},
    {"Value4", 109, 15, kPlain, 0, 0, 15, 0},
    {"Value4Over", 109, 16, kPlain, 0, 0, 0, kErrOverRange},
    {"Value16Kind70", 70, 0x10000, kPlain, 0, 0, 0, kErrOverRange},
    // RAM address, 8 bits, RAM size 0x100.
    {"RamSystemRegister", 122, 0x85, kRam, 0, 0, 0x85, 0},
    {"RamInside", 122, 0x7F, kRam, 0, 0, 0x7F, 0},
    {"RamOutside", 122, 0x1234, kRam, 0, 0, 0, kErrOverRange},
    {"RamLcdWindow", 122, 0xF05, kRam, 0, 6, 0x05, 0},
    {"RamLcdPastWindow", 122, 0xF06, kRam, 0, 6, 0, kErrOverRange},
    {"RamLcdAbsent", 122, 0xF05, kRam, 0, 0, 0, kErrOverRange},
    {"RamCodeLabel", 122, 0x20, kCode, 0, 0, 0, kErrSymbolData},
    {"RamPlainNumber", 122, 0x20, kPlain, 0, 0, 0x20, 0},
    {"RamSixteenBits", 130, 0xF05, kRam, 0, 6, 0xF05, 0},
    // Program address, kind 90 = 14 bits.
    {"Addr14Top", 90, 0x3FFF, kCode, 0, 0, 0x3FFF, 0},
    {"Addr14Over", 90, 0x5123, kCode, 0, 0, 0, kErrOverRange},
    {"Addr14Minus1", 90, neg(1), kPlain, 0, 0, 0x3FFF, 0},
    {"Addr14RamSymbol", 90, 0x20, kRam, 0, 0, 0, kErrSymbolCode},
    {"Addr9Sjmp", 85, 0x1FF, kCode, 0, 0, 0x1FF, 0},
    // Truncated program address, kind 98 = 14 bits.
    {"Truncated", 98, 0x5123, kCode, 0, 0, 0x1123, 0},
    {"TruncatedRamSymbol", 98, 0x5123, kRam, 0, 0, 0, kErrSymbolCode},
    {"TruncatedUndefined", 98, 0x5123, kUndef, 0, 0, 0x1123, 0},
    // Relative, kind 75 = 8 bits, at 0x100.
    {"Rel8Forward", 75, 0x17F, kCode, 0x100, 0, 0x7F, 0},
    {"Rel8TooFar", 75, 0x180, kCode, 0x100, 0, 0, kErrOverOJump},
    {"Rel8Backward", 75, 0x80, kCode, 0x100, 0, 0x80, 0},
    {"Rel8TooFarBack", 75, 0x7F, kCode, 0x100, 0, 0, kErrOverOJump},
    {"Rel8UndefinedConstant", 75, 0x7F, kUndef, 0x100, 0, 0x7F, 0},
    {"Rel8UndefinedTooBig", 75, 0x80, kUndef, 0x100, 0, 0, kErrOverOJump},
    {"Rel8RamSymbol", 75, 0x17F, kRam, 0x100, 0, 0, kErrSymbolCode},
    // 16-bit program address.
    {"Addr16", 29, 0xFFFF, kCode, 0, 0, 0xFFFF, 0},
    {"Addr16Over", 29, 0x10000, kCode, 0, 0, 0, kErrOverRange},
    // Bank-local address (kind 64) against the location counter's bank.
    {"BankLocal", 64, 0x12345, kCode, 0x10000, 0, 0x2345, 0},
    {"BankLocalBit15", 64, 0x18000, kCode, 0x10000, 0, 0, kErrOverRange},
    {"BankLocalOtherBank", 64, 0x22345, kCode, 0x10000, 0, 0, kErrOverRange},
    {"BankLocalUndefined", 64, 0xFFFF, kUndef, 0, 0, 0x7FFF, 0},
    // 17-bit program address.
    {"Addr17Code", 67, 0x1FFFF, kCode, 0, 0, 0x1FFFF, 0},
    {"Addr17UndefinedNegative", 67, neg(2), kUndef, 0, 0, 0xFFFE, 0},
    {"Addr17UndefinedTooBig", 67, 0x10001, kUndef, 0, 0, 0, kErrJmpOver},
    {"Addr17RamSymbol", 67, 0x10, kRam, 0, 0, 0, kErrSymbolCode},
    // 6-bit forward distance.
    {"Forward6", 105, 0x13F, kCode, 0x100, 0, 0x3F, 0},
    {"Forward6TooFar", 105, 0x140, kCode, 0x100, 0, 0, kErrOverRange},
    {"Forward6Backward", 105, 0xFF, kCode, 0x100, 0, 0, kErrOverRange},
    // B0MOV immediate and B0XCH address.
    {"B0movE6", 131, 0xE6, kPlain, 0, 0, 0, kErrBugB0Mov86},
    {"B0movE7", 131, 0xE7, kPlain, 0, 0, 0, kErrBugB0Mov86},
    {"B0movOver", 131, 0x100, kPlain, 0, 0, 0, kErrOverRange},
    {"B0movFine", 131, 0xE5, kPlain, 0, 0, 0xE5, 0},
    {"B0xchSystemRegister", 132, 0x80, kPlain, 0, 0, 0, kErrBugB0Xch80Ff},
    {"B0xchRam", 132, 0x7F, kPlain, 0, 0, 0x7F, 0},
    // Kinds without a check keep the value.
    {"NoCheck19", 19, 0xDEADBEEF, kPlain, 0, 0, 0xDEADBEEF, 0},
    {"NoCheck107", 107, 0xDEADBEEF, kPlain, 0, 0, 0xDEADBEEF, 0},
    {"OutOfRangeKind", 200, 0xDEADBEEF, kPlain, 0, 0, 0xDEADBEEF, 0},
};

class OperandCheckTest : public OperandKindsTest,
                         public ::testing::WithParamInterface<CheckCase> {};

TEST_P(OperandCheckTest, ConvertsOrReports)
{
    const CheckCase& c = GetParam();
    // Set after the fixture's set-up, which clears the emit state and sets the LCD size to 0.
    g_LocationCounter = c.locationCounter;
    g_LcdSize = c.lcdSize;
    int error = -1;
    const std::uint32_t value = check(c.kind, c.value, c.symbolKind, &error);
    EXPECT_EQ(error, c.error);
    // After a report the value has no defined result, so only the failed build is checked.
    if (c.error == 0) {
        EXPECT_EQ(value, c.expected);
    } else {
        EXPECT_EQ(g_OutputOk, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OperandCheckTest, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Resetting an operand tells the lexer which kind is being read: either the kind's own number or
// 0.
struct DeferralCase {
    int kind;
    int operandKind;   // g_OperandKind after the reset
};

// Picks both sides of each change between the two answers, such as 4 and 5 or 24 and 25. The ends,
// -1 and 135, must give 0 as well.
const DeferralCase kDeferralCases[] = {
    {0, 0},     {4, 0},     {5, 5},     {6, 6},     {18, 18},   {19, 19},   {20, 20},
    {21, 0},    {22, 0},    {23, 0},    {24, 0},    {25, 25},   {29, 29},   {30, 0},
    {45, 0},    {46, 46},   {61, 61},   {62, 0},    {63, 63},   {98, 98},   {106, 106},
    {107, 0},   {108, 108}, {122, 122}, {134, 134}, {135, 0},   {-1, 0},
};

class OperandDeferralTest : public OperandKindsTest,
                            public ::testing::WithParamInterface<DeferralCase> {};

TEST_P(OperandDeferralTest, SetsTheLexerOperandKind)
{
    // A value that no row expects, so a reset that leaves the global untouched fails, also where 0
    // is expected.
    g_OperandKind = 77;
    kvx::resetOperand(GetParam().kind);
    EXPECT_EQ(g_OperandKind, GetParam().operandKind);
}

// Without a name function the cases are numbered by their position in the table.
INSTANTIATE_TEST_SUITE_P(Table, OperandDeferralTest, ::testing::ValuesIn(kDeferralCases));

// The flags are single bits: 1 for code, 2 for data, 4 for kinds that pass as either, 16 for RAM
// addresses. Kind 40 with flag 4 therefore passes both the code and the data test, and kind 30
// with flag 16 only the data test.
TEST_F(OperandKindsTest, CompatibilityFlagsFollowSymbolKinds)
{
    const std::vector<std::pair<int, int>> flags = {
        {0, 4},  {40, 4},  {66, 4},  {67, 4},  {42, 1},  {51, 1}, {64, 1}, {65, 1},
        {45, 2}, {71, 2},  {91, 2},  {80, 8},  {81, 8},  {30, 16}, {36, 16}, {32, 32},
        {39, 32}, {41, 0}, {90, 0},  {101, 0}, {1, 0},
    };
    for (auto [kind, flag] : flags)
        EXPECT_EQ(g_OperandCompat[kind], flag) << "symbol kind " << kind;
    EXPECT_TRUE(kvx::compatIsCode(40));
    EXPECT_TRUE(kvx::compatIsData(40));
    EXPECT_TRUE(kvx::compatIsData(30));
    EXPECT_FALSE(kvx::compatIsCode(30));
    EXPECT_FALSE(kvx::compatIsDataOrConst(30));   // RAM addresses do not pass the RAM fixups' test
    EXPECT_TRUE(kvx::compatIsDataOrConst(70));
    EXPECT_FALSE(kvx::compatIsCode(255));          // past the table: no flag
}

// Checks are called through these pointers, so kinds without a check of their own need an entry
// too; a null one would be called.
TEST_F(OperandKindsTest, RegistryIsCompleteFromStartUp)
{
    for (int k = 0; k < kOperandKindCount; ++k) {
        EXPECT_NE(g_OperandKinds[k].check, nullptr) << k;
        EXPECT_NE(g_OperandKinds[k].reset, nullptr) << k;
        EXPECT_NE(g_OperandKinds[k].fixup, nullptr) << k;
    }
    // A damaged registry entry is restored by building again.
    g_OperandKinds[108].check = nullptr;
    Gen_Build_Operand_Kinds();
    std::uint32_t v = 256;
    int error = 0;
    // 256 is the first value above 8-bit data, so the right error shows that the restored entry is
    // the real check and not an empty one.
    v = check(108, v, kPlain, &error);
    // The number of kErrOver0x100, which the table above expects for the same kind and value.
    EXPECT_EQ(error, 42);
}

TEST_F(OperandKindsTest, SkippingReportsUnwindWithTheirNumber)
{
    // 8-bit data abandons the statement with the error number as the unwinding code; the n-bit
    // value check unwinds with the general code.
    std::uint32_t v = 256;
    // The checks are called directly here, not through check(), so the symbol kind has to be set
    // by hand.
    g_FixupKind = kPlain;
    EXPECT_EQ(kvx::runAtLevel([&] { kvx::checkOperand(108, &v); }), 42);
    v = 0x1FF;
    // The message is still kErrOverRange, as the Value8Over case shows; only the unwinding code is
    // the general one.
    EXPECT_EQ(kvx::runAtLevel([&] { kvx::checkOperand(113, &v); }), kvx::kErrErrorReturn);
}

}  // namespace

// The "$" conversions: the lexer stands on the letter after "$" and the width follows.
struct ConversionCase {
    // One conversion as it stands in the source after "$". Upper and lower case letters are both
    // accepted.
    const char* name;
    const char* text;            // from the letter on
    std::uint32_t value;
    std::uint32_t locationCounter;
    // A refusal adds no message: an unknown letter such as "Q", or a width the letter does not
    // have, such as "C17" or "A3", only returns 0.
    int result;                  // 1 converted (or reported), 0 refused
    std::uint32_t expected;      // value after a conversion without error
    int error;
    // The conversion stops on the last digit of the width and leaves it current. In "C1x" the
    // digit 1 needs a second one, so the "x" has already been read when the width is refused.
    int lastChar;                // the current character afterwards
};

// The width picks the operand kind to check with. "O8" is relative, so 0x17F at 0x100 gives 0x7F
// and 0x180 is too far. "D8" reports kErrSymbolData even for 0x20, since the conversion sets the
// value's kind to code.
const ConversionCase kConversionCases[] = {
    {"C8", "C8 ", 0x7F, 0, 1, 0x7F, 0, '8'},
    {"C8Over", "C8 ", 300, 0, 1, 0, kErrOverRange, '8'},
    {"C8Negative", "c8 ", 0u - 1u, 0, 1, 0xFF, 0, '8'},
    {"C4", "C4 ", 0x1F, 0, 1, 0, kErrOverRange, '4'},
    {"C16", "C16 ", 0xFFFF, 0, 1, 0xFFFF, 0, '6'},
    {"C17", "C17 ", 1, 0, 0, 0, 0, '7'},
    {"A9", "A9 ", 0x1FF, 0, 1, 0x1FF, 0, '9'},
    {"A8Over", "a8 ", 0x1FF, 0, 1, 0, kErrOverRange, '8'},
    {"D8", "D8 ", 0x20, 0, 1, 0, kErrSymbolData, '8'},
    {"O8", "O8 ", 0x17F, 0x100, 1, 0x7F, 0, '8'},
    {"O8TooFar", "o8 ", 0x180, 0x100, 1, 0, kErrOverOJump, '8'},
    {"A3", "A3 ", 1, 0, 0, 0, 0, '3'},
    {"Q8", "Q8 ", 1, 0, 0, 0, 0, '8'},
    {"C1x", "C1x", 1, 0, 0, 0, 0, 'x'},
};

class ConversionTest : public OperandKindsTest,
                       public ::testing::WithParamInterface<ConversionCase> {
protected:
    // The lexer still refers to this case's temporary file, which later tests must not read from.
    void TearDown() override { kvx::resetInputState(); }
};

TEST_P(ConversionTest, AppliesTheCheckOfLetterAndWidth)
{
    const ConversionCase& c = GetParam();
    kvx::resetInputState();
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs(c.text, f);
    // Returns to the start of the text; a stream open for both also needs this between writing and
    // reading.
    std::rewind(f);
    Asm_Begin_Input(f, 1);
    // Loads the first character, because the conversion expects the letter to be current already.
    Asm_Next_Char();
    ASSERT_EQ(g_CurChar, c.text[0]);

    g_LocationCounter = c.locationCounter;
    TOKEN_VALUE token;
    token.value = c.value;
    // A report can unwind before the assignment in the lambda and leave the -1, which is why the
    // result is compared only when no error is expected.
    int result = -1;
    kvx::runAtLevel([&] { result = Gen_Apply_Value_Conversion(&token); });
    // The set-up has emptied the list, so a message here comes from the conversion.
    const int error = g_MessageList.GetCount() == 0
                          ? 0
                          : errorNumberOf(g_MessageList.GetAt(g_MessageList.GetCount() - 1).text);
    EXPECT_EQ(error, c.error);
    if (c.error == 0) {
        EXPECT_EQ(result, c.result);
        if (c.result == 1) {
            EXPECT_EQ(token.value, c.expected);
        }
    }
    // Holds for the refused cases as well, so the kind is set whatever the letter and width turn
    // out to be.
    EXPECT_EQ(g_FixupKind, 64);   // the conversion treats the value as a code address
    EXPECT_EQ(g_CurChar, c.lastChar);
}

INSTANTIATE_TEST_SUITE_P(Table, ConversionTest, ::testing::ValuesIn(kConversionCases),
                         [](const auto& info) { return std::string(info.param.name); });
