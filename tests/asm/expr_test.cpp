// Expressions read from source text: precedence and association, the unsigned range checks,
// unary prefixes, "?:", class rules, operator keywords, undefined terms and their forward
// references, bit operands, typed values, anonymous labels and runaway nesting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>
#include <unistd.h>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_table.h"
#include "asm/expr.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "codegen/source_files.h"
#include "driver/build_driver.h"
#include "driver/engine_reset.h"
#include "support/temp_folder.h"

namespace {

// Wraps a bare number so that a function returning one can serve as the body of run(), which deals
// in TOKEN_VALUE.
TOKEN_VALUE makeToken(std::uint32_t value)
{
    TOKEN_VALUE t;
    t.value = value;
    return t;
}

// The assembler keeps its state in globals, so SetUp rebuilds it for each test. A test then hands
// a text to run() or expr(), which makes it the input and evaluates it, and afterwards looks at
// the returned token, m_code, g_MessageList and whatever globals or ROM words the evaluation
// touched.
class ExprTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::resetEngines();
        kvx::resetEmitState();
        kvx::resetOperandKinds();
        Gen_Init_Operand_Compat();
        kvx::resetLexer();
        kvx::resetExprState();
        kvx::buildKeywordTables();
        Asm_Reset_Symbols();
        kvx::installPassTables();
        std::fill_n(g_RomImage, kvx::kRomWordCount, 0);
        std::fill_n(g_RomWordAttr, kvx::kAddrRecordCount, 0xFFFF);
        g_SourceFiles = {"/src/MAIN.ASM"};
        // This is the value of "$", so "$ + 2" gives 0x32, and the address under which a forward
        // reference is recorded; tests that patch a word look for it at g_RomImage[0x30].
        g_LocationCounter = 0x30;
        g_OptimizeModules = 0;
        // With 4 the "@@:" label is accepted; AnonymousLabelOutsideCodeIsRefused sets 1 to see it
        // turned down.
        g_SegmentKind = 4;
        g_RamSize = 0x100;
        g_EvChipClass = 1;
        // Defined last, after Asm_Reset_Symbols, which would otherwise clear them. The expected
        // values in the tables rest on these four: CODE1 - CODE2 is 0x100 - 0x40 = 0xC0.
        define("CODE1", kvx::kKindCode, 0x100);
        define("CODE2", kvx::kKindCode, 0x40);
        define("VAR", kvx::kKindRamAddr, 0x20);
        define("TEN", kvx::kKindValue, 10);
    }

    void TearDown() override
    {
        // Closing a tmpfile() stream also deletes the file.
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }

    static void define(const char* name, std::uint8_t kind, std::uint32_t value)
    {
        Asm_New_Symbol(name)->Assign(kind, value);
    }

    // Makes the text (and a line end) the only input.
    void source(const std::string& text)
    {
        // A test may evaluate several texts in turn; each one replaces the file of the one before,
        // and TearDown closes the last.
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
        m_file = std::tmpfile();
        ASSERT_NE(m_file, nullptr);
        const std::string line = text + "\n";
        std::fwrite(line.data(), 1, line.size(), m_file);
        // The C library requires a reposition between writing and reading on the same stream.
        std::rewind(m_file);
        g_NextPos.file = 0;
        Asm_Begin_Input(m_file, 1);
        // The expression stands in an operand position, not at the start of a statement.
        Asm_Token_Set_Char(&g_Token, ',');
    }

    // Runs one evaluation the way a statement does: inside a source level.
    template <class Body>
    TOKEN_VALUE run(const std::string& text, Body body)
    {
        source(text);
        TOKEN_VALUE result;
        // The body's token is handed out through the captured variable, because runAtLevel itself
        // returns how the level ended. If the body were left early, result would keep its initial
        // state, so tests check m_code as well.
        m_code = kvx::runAtLevel([&] { result = body(); });
        return result;
    }

    // Evaluates as a plain expression. Unlike Asm_Eval_Operand, used directly in other tests, this
    // path reports an undefined symbol at once instead of recording a reference.
    TOKEN_VALUE expr(const std::string& text) { return run(text, [] { return Asm_Eval_Expr(); }); }

    // Texts in the order they were reported, so the first entry is the original error.
    static std::vector<std::string> messages()
    {
        std::vector<std::string> out;
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            out.push_back(g_MessageList.GetAt(i).text);
        }
        return out;
    }

    std::FILE* m_file = nullptr;
    int m_code = 0;
};

// A text, the value it gives, and the error it reports (0 none).
struct ValueCase {
    const char* text;
    std::uint32_t value;
    int error;
};

// googletest finds this overload through the namespace of ValueCase, so it must stay beside the
// type. A failing case is then shown by its text and not as raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ExprValueTest : public ExprTest, public ::testing::WithParamInterface<ValueCase> {};

// Operators of equal rank group from the left, "**" included: "2 ** 3 ** 2" is 8 ** 2 = 64. "1 + 2
// << 3" adds first and gives 3 << 3 = 24, and "1 | 6 & 3" is 1 | 2 = 3. The keywords take an
// address.bit pair apart: from 0x85.3, "@INT" gives 0x85, "@BIT" gives 3 and "@FIELD" the mask 1
// << 3 = 8.
const ValueCase kValueCases[] = {
    // precedence and association
    {"2 + 3 * 4", 14, 0},
    {"2 ** 3 ** 2", 64, 0},
    {"10 - 2 - 3", 5, 0},
    {"100 / 10 / 5", 2, 0},
    {"(2 + 3) * 4", 20, 0},
    {"1 + 2 << 3", 24, 0},
    {"1 | 6 & 3", 3, 0},
    {"1 || 0 && 0", 1, 0},
    {"3 < 5 == 1", 1, 0},
    // range checks: no negative results, no carry out of 32 bits
    {"5 - 7", 0, kErrOverRange},
    {"-7", 0xFFFFFFF9, 0},
    {"-2 - 5", 0xFFFFFFF9, 0},
    {"-2 + 5", 0, kErrOverRange},
    {"0xFFFFFFFF + 1", 0, kErrOverRange},
    {"0xFFFFFFFF + 0", 0xFFFFFFFF, 0},
    {"0x10000 * 0x10000", 0, kErrOverRange},
    {"0xFFFF * 0xFFFF", 0xFFFE0001, 0},
    {"0xFFFFFFFF * 1", 0xFFFFFFFF, 0},
    {"7 / 0", 0, kErrOverRange},
    {"7 % 0", 0, kErrOverRange},
    {"7 % 4", 3, 0},
    // unary prefixes
    {"~0", 0xFF, 0},
    {"-~0", 1, 0},
    {"~~5", 5, 0},
    {"!5", 0, 0},
    {"!0", 1, 0},
    {"!!7", 1, 0},
    {"+5", 5, 0},
    {"- -3", 3, 0},
    // shifts and logic
    {"1 << 33", 2, 0},
    {"0x80000000 >> 31", 1, 0},
    {"6 & 3", 2, 0},
    {"6 ^ 3", 5, 0},
    {"6 | 3", 7, 0},
    {"2 && 0", 0, 0},
    {"2 || 0", 1, 0},
    {"3 >= 5", 0, 0},
    {"3 != 5", 1, 0},
    {"2 ** 31", 0x80000000, 0},
    // conditional
    {"1 ? 2 : 3", 2, 0},
    {"0 ? 2 : 3", 3, 0},
    {"1 - 1 ? 2 : 3", 3, 0},
    {"0 ? 2 : 1 ? 4 : 5", 4, 0},
    {"(1 ? 2 : 3) + 10", 12, 0},
    {"1 ? 2", 0, kErrMissColon},
    // operators that have no meaning here, and misplaced tokens
    {"1 ++ 2", 0, kErrBadExpress},
    {"1 -> 2", 0, kErrBadExpress},
    {"* 3", 0, kErrBadValue},
    {"(1 + 2", 0, kErrMissSEnd},
    {"1 + 2)", 0, kErrDetropSEnd},
    {")", 0, kErrNeedValue},
    {",", 0, 0},
    // symbols and their classes
    {"TEN * 2", 20, 0},
    {"CODE1 - CODE2", 0xC0, 0},
    {"CODE2 - CODE1", 0, kErrOverRange},
    {"CODE1 + 1", 0x101, 0},
    {"$ + 2", 0x32, 0},
    {"CODE1 < VAR", 0, kErrOpSameType},
    {"CODE1 == CODE2", 0, 0},
    {"CODE1 * CODE2", 0, kErrBadExpress},
    {"CODE1 * 2", 0x200, 0},
    {"1 << CODE1", 0, kErrOpNeedInt},
    {"CODE1 ** 2", 0, kErrOpNeedInt},
    {"VAR / CODE1", 0, kErrBadExpress},
    {"CODE1 / 2", 0x80, 0},
    // operator keywords
    {"@INT(0x85.3)", 0x85, 0},
    {"@BIT(0x85.3)", 3, 0},
    {"@FIELD(0x85.3)", 8, 0},
    {"@FIELD(VAR.7)", 0x80, 0},
    {"@INT(0x185.3)", 0, kErrOver0x100},
    {"@BIT(0x85.9)", 0, kErrOverBit2Range},
    {"@BIT(0x85. 3)", 0, kErrDetropSpace},
    {"@INT 0x85.3", 0, kErrMissSStart},
};

TEST_P(ExprValueTest, GivesValueOrError)
{
    const ValueCase& c = GetParam();
    const TOKEN_VALUE v = expr(c.text);
    EXPECT_EQ(m_code, kvx::kLevelCompleted) << "an expression error never leaves its level";
    // Range checks work on unsigned 32-bit values. "-2" is 0xFFFFFFFE, so "-2 - 5" gives
    // 0xFFFFFFF9 without a borrow, while "-2 + 5" would carry out of the top bit and is refused. A
    // shift count is taken modulo 32: "1 << 33" gives 2.
    EXPECT_EQ(v.value, c.value);
    if (c.error == 0) {
        EXPECT_EQ(g_MessageList.GetCount(), 0) << (messages().empty() ? "" : messages()[0]);
        // An error does more than add a message: it clears g_OutputOk, which stays 1 after a good
        // expression.
        EXPECT_EQ(g_OutputOk, 1);
    } else {
        // Later messages may follow from the first, so only the first one is pinned.
        ASSERT_GE(g_MessageList.GetCount(), 1);
        EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(c.error));
        EXPECT_EQ(g_OutputOk, 0);
        // After an error the token is neutral in both fields, value 0 and class 0, whatever had
        // been worked out before.
        EXPECT_EQ(v.cls, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ExprValueTest, ::testing::ValuesIn(kValueCases));

// The difference of two code addresses is a distance, thus a plain number of class 0, while an
// address plus a number remains an address. TEN was defined as kKindValue but also comes out as
// class 0, and "?:" passes on the class of the branch it picks.
TEST_F(ExprTest, ClassOfTheResult)
{
    EXPECT_EQ(expr("CODE1 - CODE2").cls, 0);
    EXPECT_EQ(expr("CODE1 + 4").cls, kvx::kKindCode);
    EXPECT_EQ(expr("VAR + 1").cls, kvx::kKindRamAddr);
    EXPECT_EQ(expr("TEN").cls, 0);
    EXPECT_EQ(expr("1 ? CODE1 : 3").cls, kvx::kKindCode);
}

TEST_F(ExprTest, TokenAfterTheExpressionStaysCurrent)
{
    // The end of an expression shows only by the token after it. That token is left in g_Token, so
    // the caller can test for the comma without reading again.
    expr("1 + 2, 3");
    EXPECT_EQ(g_Token.cls, kvx::kKindChar);
    EXPECT_EQ(g_Token.value, static_cast<std::uint32_t>(','));
    // An expression may be empty: the comma is met at once and stays current for the caller.
    expr(", 5");
    EXPECT_EQ(g_Token.value, static_cast<std::uint32_t>(','));
}

TEST_F(ExprTest, StatementGoesOnAfterAnErrorInside)
{
    // Asm_Eval_Expr deals with the error itself and returns a token of value 0. The mark set in
    // routine proves that control came back to the body; an error that left the level would have
    // skipped that line.
    const TOKEN_VALUE v = run("5 - 7", [] {
        TOKEN_VALUE r = Asm_Eval_Expr();
        r.routine = 1;   // reached: the statement continued after the evaluation
        return r;
    });
    EXPECT_EQ(m_code, kvx::kLevelCompleted);
    EXPECT_EQ(v.routine, 1u);
    EXPECT_EQ(v.value, 0u);
}

TEST_F(ExprTest, DeepParenthesesAreRefusedCleanly)
{
    // 50 levels must work and 5000 must fail; the exact limit between them is left open.
    const std::string fits = std::string(50, '(') + "1" + std::string(50, ')');
    EXPECT_EQ(expr(fits).value, 1u);
    EXPECT_EQ(g_MessageList.GetCount(), 0);

    const std::string runaway = std::string(5000, '(') + "1" + std::string(5000, ')');
    const TOKEN_VALUE v = expr(runaway);
    EXPECT_EQ(m_code, kvx::kLevelCompleted);
    EXPECT_EQ(v.value, 0u);
    // One message for the whole text: closing thousands of open levels must not add a report for
    // each.
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(kErrBadExpress));
}

TEST_F(ExprTest, ForwardTermIsPatchedWhenDefined)
{
    // An undefined term counts as 0, so the value is just the addend 2, and the class
    // kKindUndefined marks it as waiting for a definition.
    const TOKEN_VALUE v = run("FWD + 2", [] { return Asm_Eval_Operand(19); });
    EXPECT_EQ(v.value, 2u);
    EXPECT_EQ(v.cls, kvx::kKindUndefined);
    EXPECT_EQ(g_FixupKind, kvx::kKindUndefined);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
    // Stands in for emitting the operand. The addend has to be in the word before the symbol is
    // resolved, because the patch adds to what it finds there: 2 + 0x10 = 0x12.
    g_RomImage[0x30] = static_cast<std::uint16_t>(v.value);

    SYMBOL_ENTRY* fwd = Asm_Find_Symbol_Kind("FWD", kvx::kKindUndefined);
    ASSERT_NE(fwd, nullptr);
    // As long as the symbol is undefined, its value leads to its recorded references; the first
    // one carries the location counter at the time of evaluation.
    ASSERT_NE(Asm_First_Ref(fwd->value), nullptr);
    EXPECT_EQ(Asm_First_Ref(fwd->value)->address, 0x30u);
    fwd->Resolve(kvx::kKindValue, 0x10);
    EXPECT_EQ(g_RomImage[0x30], 0x12);
}

// The class rules of "+" and "-" depend on the operand kind: from kind 107 on, an address term
// lends its class to the sum and two address terms are refused.
struct KindRuleCase {
    const char* text;
    int operandKind;
    std::uint32_t value;
    std::uint8_t fixupKind;   // the class the operand hands to its fixup
    int error;
};

void PrintTo(const KindRuleCase& c, std::ostream* os)
{
    *os << '"' << c.text << "\" as kind " << c.operandKind;
}

class KindRuleTest : public ExprTest, public ::testing::WithParamInterface<KindRuleCase> {};

// As kind 19 the left operand decides the class: "2 + CODE2" hands on 0 and "CODE2 + 2" hands on
// kKindCode. As kind 108 the address counts on either side, and mixing CODE2 with VAR is refused
// for both operators. Two code addresses still subtract to a plain 0xC0.
const KindRuleCase kKindRuleCases[] = {
    {"2 + CODE2", 19, 0x42, 0, 0},
    {"2 + CODE2", 108, 0x42, kvx::kKindCode, 0},
    {"CODE2 + 2", 19, 0x42, kvx::kKindCode, 0},
    {"CODE2 + VAR", 19, 0x60, kvx::kKindCode, 0},
    {"CODE2 + VAR", 108, 0, 0, kErrBadExpress},
    {"CODE2 - VAR", 19, 0x20, kvx::kKindCode, 0},
    {"CODE2 - VAR", 108, 0, 0, kErrOpSameType},
    {"CODE2 - 0x10", 108, 0x30, kvx::kKindCode, 0},
    {"CODE1 - CODE2", 19, 0xC0, 0, 0},
};

TEST_P(KindRuleTest, SumAndDifference)
{
    const KindRuleCase& c = GetParam();
    const int kind = c.operandKind;
    const TOKEN_VALUE v = run(c.text, [kind] { return Asm_Eval_Operand(kind); });
    EXPECT_EQ(m_code, kvx::kLevelCompleted);
    EXPECT_EQ(v.value, c.value);
    if (c.error == 0) {
        EXPECT_EQ(g_MessageList.GetCount(), 0) << (messages().empty() ? "" : messages()[0]);
        EXPECT_EQ(g_FixupKind, c.fixupKind);
    } else {
        // On refusal only the message and the value are compared; g_FixupKind is looked at for
        // accepted operands alone.
        ASSERT_GE(g_MessageList.GetCount(), 1);
        EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(c.error));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindRuleTest, ::testing::ValuesIn(kKindRuleCases));

TEST_F(ExprTest, FileSizeGivesTheLengthOrStopsTheAssembly)
{
    const kvxtest::TempFolder temp("filesize");
    const std::string path = temp.file("sized");
    // The temporary stream closes at the end of this statement, so the five bytes are on disk when
    // the size is read: 5 + 1 = 6.
    ASSERT_TRUE(std::ofstream(path, std::ios::binary) << "12345");
    const TOKEN_VALUE v = expr(std::string("@FILESIZE(") + path + ") + 1");
    EXPECT_EQ(g_MessageList.GetCount(), 0) << (messages().empty() ? "" : messages()[0]);
    EXPECT_EQ(v.value, 6u);
    // The same text is evaluated again without the file, so the failure can only come from its
    // absence.
    std::remove(path.c_str());

    expr(std::string("@FILESIZE(") + path + ")");
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(kErrFileNull));
    // The missing file ends the assembly as well as being reported.
    EXPECT_EQ(g_StopAssembly, 1);
}

// The message is spelled out, since some of these texts have the symbol's name filled in and would
// not equal the raw row of the error table.
struct UndefinedCase {
    const char* text;
    const char* message;
};

class UndefinedTermTest : public ExprTest, public ::testing::WithParamInterface<UndefinedCase> {};

// An operand can wait for one undefined term with a constant added, as "FWD + 2" above shows. The
// later patch adds the definition to the stored word, so a factor or a sign in front of the term
// could not be made good.
const UndefinedCase kUndefinedCases[] = {
    {"2 * FWD", "\"FWD\" is Undefine !!!"},
    {"-FWD", "\"FWD\" is Undefine !!!"},
    {"FWD1 + FWD2", "Can't use over two undefined symbol at one express !!!"},
    {"FWD1 + (FWD2)", "Can't use over two undefined symbol at one express !!!"},
    {"FWD * 2", "Here need a value !!!"},
    {"-(FWD + 1)", "Undefined Symbol !!!"},
};

TEST_P(UndefinedTermTest, IsRefused)
{
    const TOKEN_VALUE v = run(GetParam().text, [] { return Asm_Eval_Operand(19); });
    EXPECT_EQ(v.value, 0u);
    ASSERT_GE(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Terms, UndefinedTermTest, ::testing::ValuesIn(kUndefinedCases));

TEST_F(ExprTest, UndefinedInAPlainExpressionIsReportedAtOnce)
{
    // The operand evaluation in ForwardTermIsPatchedWhenDefined accepts such a sum; here nothing
    // could patch it later, so the name is reported right away.
    expr("MISSING + 1");
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, "\"MISSING\" is Undefine !!!");
}

struct BitCase {
    const char* text;
    std::uint8_t cls;
    std::uint32_t value;
    int error;
};

class BitOperandTest : public ExprTest, public ::testing::WithParamInterface<BitCase> {};

// The bit number goes above the low 16 bits that hold the address: "VAR.3" is 3 << 16 | 0x20 =
// 0x30020. A RAM symbol gives kKindRamBits, a bare number kKindBit. Bits run from 0 to 7, and a
// blank is allowed before the dot but not after it.
const BitCase kBitCases[] = {
    {"VAR.3", kvx::kKindRamBits, 0x30020, 0},
    {"0x86.2", kvx::kKindBit, 0x20086, 0},
    {"0x86.8", 0, 0, kErrOverBit2Range},
    {"0x86 .2", kvx::kKindBit, 0x20086, 0},
    {"0x86. 2", 0, 0, kErrDetropSpace},
    {"0x86", 0, 0, kErrNeedBit},
};

TEST_P(BitOperandTest, AddressDotBit)
{
    const TOKEN_VALUE v = run(GetParam().text, [] { return Asm_Eval_Bit_Operand(0); });
    EXPECT_EQ(m_code, kvx::kLevelCompleted);
    if (GetParam().error == 0) {
        EXPECT_EQ(g_MessageList.GetCount(), 0);
        EXPECT_EQ(v.cls, GetParam().cls);
        EXPECT_EQ(v.value, GetParam().value);
    } else {
        ASSERT_GE(g_MessageList.GetCount(), 1);
        EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(GetParam().error));
    }
}

INSTANTIATE_TEST_SUITE_P(Bits, BitOperandTest, ::testing::ValuesIn(kBitCases));

TEST_F(ExprTest, BitSymbolIsTheWholeExpression)
{
    // Bit 5 of address 0x21 in the same packing. The symbol already names a complete bit, so its
    // value must come back unchanged.
    Asm_New_Symbol("FLAG")->Assign(kvx::kKindRamBits, 0x50021);
    TOKEN_VALUE v = run("FLAG", [] { return Asm_Eval_Bit_Operand(0); });
    EXPECT_EQ(v.cls, kvx::kKindRamBits);
    EXPECT_EQ(v.value, 0x50021u);
    EXPECT_EQ(g_MessageList.GetCount(), 0);

    expr("FLAG");
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(kErrNoBit))
        << "no bit outside bit context";

    // Messages add up over the runs of a test, so the list is emptied to let the count of 1 apply
    // to the next run alone.
    Asm_Reset_Message_List();
    run("1 + FLAG", [] { return Asm_Eval_Bit_Operand(0); });
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(kErrNoOperator));
}

struct TypedCase {
    const char* text;
    std::uint8_t cls;
    std::uint32_t value;
    int error;
};

class TypedValueTest : public ExprTest, public ::testing::WithParamInterface<TypedCase> {};

// The form of the text selects the class: "#" an immediate, a dot a bit, otherwise a value. CODE1
// is stored as a plain kKindValue, whereas VAR keeps its RAM class. Address and bit number have
// separate limits with separate errors, as "0x300.1" and "0x20.8" show, and "-1" is refused
// although a plain "-7" is a valid expression.
const TypedCase kTypedCases[] = {
    {"#12", kvx::kKindImmediate, 12, 0},
    {"#300", 0, 0, kErrOverImmRange},
    {"5 + 1", kvx::kKindValue, 6, 0},
    {"CODE1", kvx::kKindValue, 0x100, 0},
    {"VAR", kvx::kKindRamAddr, 0x20, 0},
    {"VAR.2", kvx::kKindRamBits, 0x20020, 0},
    {"0x85.3", kvx::kKindBit, 0x30085, 0},
    {"0x300.1", 0, 0, kErrOverBit1Range},
    {"0x20.8", 0, 0, kErrOverBit2Range},
    {"-1", 0, 0, kErrEquFail},
};

TEST_P(TypedValueTest, RightHandSide)
{
    const TOKEN_VALUE v = run(GetParam().text, [] { return Asm_Read_Typed_Value(); });
    EXPECT_EQ(m_code, kvx::kLevelCompleted);
    if (GetParam().error == 0) {
        EXPECT_EQ(g_MessageList.GetCount(), 0);
        EXPECT_EQ(v.cls, GetParam().cls);
        EXPECT_EQ(v.value, GetParam().value);
    } else {
        ASSERT_GE(g_MessageList.GetCount(), 1);
        EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(GetParam().error));
    }
}

INSTANTIATE_TEST_SUITE_P(Values, TypedValueTest, ::testing::ValuesIn(kTypedCases));

TEST_F(ExprTest, SimpleValue)
{
    // Asm_Eval_Simple_Value returns a bare number without a class. It therefore accepts a
    // parenthesised sum or a named constant but refuses CODE1, whose class would be lost.
    EXPECT_EQ(run("(2 + 3)", [] { return makeToken(Asm_Eval_Simple_Value()); }).value, 5u);
    EXPECT_EQ(run("TEN", [] { return makeToken(Asm_Eval_Simple_Value()); }).value, 10u);
    run("CODE1", [] { return makeToken(Asm_Eval_Simple_Value()); });
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(kErrNeedValue));
}

// Anonymous labels read from source: "@F" waits for the next "@@:", "@B" takes the last one.
TEST_F(ExprTest, AnonymousLabelsForwardAndBackward)
{
    ANON_LABEL_STATE saved{};
    // Begin and end frame the labels of one source file and share the record saved; the pending
    // check belongs between the labels and the end call.
    Asm_Anon_Begin_File(saved);
    g_LocationCounter = 0x10;
    const TOKEN_VALUE fwd = run("@F", [] { return Asm_Eval_Operand(19); });
    EXPECT_EQ(fwd.cls, kvx::kKindUndefined);
    EXPECT_EQ(kvx::pendingForwardCount(), 1u);
    // The word already has bits of its own. The patch must keep them: 0x0100 with the label
    // address 0x25 becomes 0x0125.
    g_RomImage[0x10] = 0x0100;

    g_LocationCounter = 0x25;
    run("@@: ", [] {
        // The label statement works from the current token, so the "@@" has to be read before it
        // is called.
        Asm_Next_Token();
        Asm_Anon_Label_Statement();
        return TOKEN_VALUE{};
    });
    EXPECT_EQ(g_MessageList.GetCount(), 0);
    EXPECT_EQ(kvx::pendingForwardCount(), 0u);
    EXPECT_EQ(g_RomImage[0x10], 0x0125) << "patched with the label's address";

    g_LocationCounter = 0x40;
    // The label stands at 0x25, so the sum is 0x26. The location counter was moved to 0x40 first
    // to show that the label's address is used and not the current one.
    const TOKEN_VALUE back = run("@B + 1", [] { return Asm_Eval_Operand(19); });
    EXPECT_EQ(back.value, 0x26u);
    Asm_Anon_Report_Pending();
    Asm_Anon_End_File(saved);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
}

TEST_F(ExprTest, NamedAnonymousLabels)
{
    ANON_LABEL_STATE saved{};
    Asm_Anon_Begin_File(saved);
    g_LocationCounter = 0x10;
    // The reference says "done" and the label says "DONE": these names match without regard to
    // case.
    run("@F.done", [] { return Asm_Eval_Operand(19); });
    g_LocationCounter = 0x50;
    run("@@.DONE:", [] {
        Asm_Next_Token();
        Asm_Anon_Label_Statement();
        return TOKEN_VALUE{};
    });
    EXPECT_EQ(g_RomImage[0x10], 0x50);
    EXPECT_EQ(run("@B.done", [] { return Asm_Eval_Operand(19); }).value, 0x50u);

    // A backward reference can be judged on the spot, because its label would already have been
    // read; a forward one has to wait for Asm_Anon_Report_Pending.
    run("@B.never", [] { return Asm_Eval_Operand(19); });
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(kErrLossAa));

    // A named forward reference whose label never comes is reported when the file ends.
    Asm_Reset_Message_List();
    run("@F.lost", [] { return Asm_Eval_Operand(19); });
    Asm_Anon_Report_Pending();
    Asm_Anon_End_File(saved);
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(kErrLossAa));
}

TEST_F(ExprTest, AnonymousLabelOutsideCodeIsRefused)
{
    // Needs no undoing, as SetUp puts 4 back before the next test.
    g_SegmentKind = 1;
    run("@@:", [] {
        Asm_Next_Token();
        Asm_Anon_Label_Statement();
        return TOKEN_VALUE{};
    });
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(kErrCodeAa));
}

struct SuffixCase {
    const char* text;
    int kind;            // operand kind the reference is recorded under
    std::uint16_t word;  // the word 0x2D00 after the definition 0x123456
};

class SuffixRefTest : public ExprTest, public ::testing::WithParamInterface<SuffixCase> {};

// The definition 0x123456 splits into 0x12 for "$H", 0x34 for "$M" and 0x56 for "$L", and the part
// lands in the low byte of 0x2D00. Upper and lower case letters act alike. Each suffix has its own
// operand kind, so the patch knows which part to take.
const SuffixCase kSuffixCases[] = {
    {"FAR$H", 22, 0x2D12},
    {"FAR$h", 22, 0x2D12},
    {"FAR$M", 21, 0x2D34},
    {"FAR$L", 20, 0x2D56},
    {"FAR", 108, 0x2D00},   // the whole value does not fit the immediate: refused at the patch
};

TEST_P(SuffixRefTest, ForwardPartOfAValueIsPatchedByItsOwnKind)
{
    // Kind 108 is passed for each text; a suffix replaces it in the recorded reference, and
    // without one it stays 108.
    run(GetParam().text, [] { return Asm_Eval_Operand(108); });
    SYMBOL_ENTRY* far = Asm_Find_Symbol_Kind("FAR", kvx::kKindUndefined);
    ASSERT_NE(far, nullptr);
    ASSERT_NE(Asm_First_Ref(far->value), nullptr);
    EXPECT_EQ(Asm_First_Ref(far->value)->OperandKind(), GetParam().kind);
    g_RomImage[0x30] = 0x2D00;
    // Giving the symbol its value is what triggers the patch of the word set above.
    Asm_Define_Equ_Value(far, 0x123456);
    EXPECT_EQ(g_RomImage[0x30], GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(Suffixes, SuffixRefTest, ::testing::ValuesIn(kSuffixCases));

TEST_F(ExprTest, UnknownSuffixLetterIsReportedAndTheStatementGoesOn)
{
    run("FAR$Q", [] { return Asm_Eval_Operand(108); });
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(kErrBadHmlj));
    SYMBOL_ENTRY* far = Asm_Find_Symbol_Kind("FAR", kvx::kKindUndefined);
    ASSERT_NE(far, nullptr);
    EXPECT_NE(Asm_First_Ref(far->value), nullptr) << "the reference is still recorded";
}

TEST_F(ExprTest, OperatorTableMatchesTheLexer)
{
    for (int n = 0; n < kExprOperatorCount; ++n) {
        // The position in the table must equal the operator number, so that a number can be used
        // directly as an index.
        EXPECT_EQ(g_ExprOperators[n].number, n);
        const std::uint32_t v = Asm_Operator_Token_Value(n);
        // The low byte of the token value is the operator number; the fields above it are pinned
        // for one operator below.
        EXPECT_EQ(v & 0xFF, static_cast<std::uint32_t>(n));
    }
    // Worked out, 6 + 0x400 + 0x2B0000 is 0x2B0406: number in the low byte, a second field from
    // bit 8 and a third from bit 16.
    EXPECT_EQ(Asm_Operator_Token_Value(6), 6u | (4u << 8) | (43u << 16));
}

}  // namespace
