// Text macros, value texts and the built-in functions through whole sources: the texts the
// directives make, the numbers of SIZESTR and INSTR, the message expansion of ECHO and ERROR,
// and the values of @SYS, @SIN_FF, @SET_GLOBAL_INT and @DEFINED.
#include "source_case_fixture.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/kinds.h"
#include "asm/symbols.h"
#include "asm/text_macros.h"

namespace {

using kvxtest::SourceCase;
using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Texts

struct TextCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    Lines source;
    const char* symbol;
    const char* text;  // "<none>": the name is no text macro
    int error;         // 0: no error at all
};

// SUBSTR counts from 1: <abcdef>, 3, 2 starts at c and gives "cd". A length past the end is cut,
// and a start past the end gives an empty text without an error. A row can expect both a text and
// an error: start 0 is reported, yet the symbol still gets "abc". A value made with % is
// hexadecimal unless a format says otherwise, so %(2+3) gives "0x5", while %03d:<CNT> with CNT at
// address 7 gives "007".
const TextCase kTextCases[] = {
    {"Bracketed", {"X TEXTEQU <abc>"}, "X", "abc", 0},
    {"BracketedNameGivesItsText", {"X TEXTEQU <abc>", "Y TEXTEQU <X>"}, "Y", "abc", 0},
    {"BareTextMacroName", {"X TEXTEQU <abc>", "Y TEXTEQU X"}, "Y", "abc", 0},
    {"NestedBrackets", {"X TEXTEQU <a<b>c>"}, "X", "a<b>c", 0},
    {"EscapedCloser", {"X TEXTEQU <a!>b>"}, "X", "a>b", 0},
    {"EscapeBeforeOrdinaryCharDropped", {"X TEXTEQU <a!bc>"}, "X", "abc", 0},
    {"Redefinition", {"X TEXTEQU <abc>", "X TEXTEQU <de>"}, "X", "de", 0},
    {"OwnNameRefused", {"X TEXTEQU <X>"}, "X", "<none>", kErrTextEquRepeat},
    {"OwnNameAnyCaseRefused", {"Xy TEXTEQU <xY>"}, "Xy", "<none>", kErrTextEquRepeat},
    {"UsedBeforeRefused", {"  CHIP KVX8T256", "  DW LATER", "LATER TEXTEQU <abc>"}, "LATER",
     "<none>", kErrTextEquBeUsed},
    {"MissingCloser", {"X TEXTEQU <abc"}, "X", "<none>", kErrTextEquError},
    {"NotAText", {"X TEXTEQU 5"}, "X", "<none>", kErrNeedTextStr},
    {"ValueOfExpression", {"T TEXTEQU %(2+3)"}, "T", "0x5", 0},
    {"ValueOfNumber", {"T TEXTEQU %17"}, "T", "<none>", kErrTextEquError},
    {"FormattedValueOfLabel", {"  CHIP KVX8T256", "  ORG 7", "CNT:", "T TEXTEQU %03d:<CNT>"},
     "T", "007", 0},
    {"LabelNeedsBrackets",
     {"  CHIP KVX8T256", "CNT:", "T TEXTEQU %CNT"}, "T", "<none>", kErrNeedValue},
    {"FormatWithoutColon", {"T TEXTEQU %5d(1)"}, "T", "<none>", kErrTextEquError},
    {"HexFormat", {"V EQU 255", "T TEXTEQU %04X:<V>"}, "T", "00FF", 0},
    {"CatstrWithComma", {"J CATSTR <ab>, <cd>"}, "J", "abcd", 0},
    {"CatstrWithoutComma", {"J CATSTR <ab> <cd>"}, "J", "abcd", 0},
    {"CatstrThirdOperand", {"J CATSTR <ab>, <cd>, <ef>"}, "J", "abcd", kErrDetropChar},
    {"SubstrFromStart", {"S SUBSTR <abcdef>, 3"}, "S", "cdef", 0},
    {"SubstrWithLength", {"S SUBSTR <abcdef>, 3, 2"}, "S", "cd", 0},
    {"SubstrWithoutCommas", {"S SUBSTR <abcdef> 3 , 2"}, "S", "cd", 0},
    {"SubstrStartZero", {"S SUBSTR <abc>, 0"}, "S", "abc", kErrInstrFormat},
    {"SubstrStartBeyond", {"S SUBSTR <abc>, 9"}, "S", "", 0},
    {"SubstrLengthBeyond", {"S SUBSTR <abc>, 2, 9"}, "S", "bc", 0},
    {"SubstrNegativeLength", {"S SUBSTR <abc>, 1, -1"}, "S", "", 0},
    {"SubstrNegativeStart", {"S SUBSTR <abc>, -2"}, "S", "abc", 0},
    {"ChipNameBeforeChip", {}, "@TVQ_CPU_NAME", "", 0},
    {"ChipNameAfterChip", {"  CHIP KVX8T256"}, "@TVQ_CPU_NAME", "KVX8T256", 0},
};

class TextTest : public SourceCase, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextTest, MakesTheText)
{
    const TextCase& c = GetParam();
    assembleLines(c.source);
    EXPECT_EQ(textOf(c.symbol), c.text) << messages();
    if (c.error != 0) {
        // Only the presence of the expected error is checked here, so further reports are allowed.
        // The number tests are stricter and want exactly one.
        EXPECT_TRUE(reported(c.error)) << messages();
    } else {
        EXPECT_EQ(errorCount(), 0) << messages();
    }
}

INSTANTIATE_TEST_SUITE_P(TextMacros, TextTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Numbers from texts and built-in functions

struct NumberCase {
    const char* name;
    Lines source;
    const char* symbol;
    // In this table SIZESTR and INSTR make symbols of kind 67 and EQU makes kind 66; a symbol of
    // the other kind would count as missing.
    int kind;
    long long value;  // -1: no symbol of that kind
    int error;
};

// INSTR counts positions from 1 in the whole text, even when it starts later: from 4 in <abcabc>,
// b is at 5, and 0 means not found. @SIN_FF maps the sine to a byte with 127 at 0 degrees, 255 at
// 90 and 0 at 270; a full turn gives 126, just below the start. A text macro is put in as text,
// not as a value: X*2 with <2+3> is read as 2+3*2 and gives 8, not 10. In front of SIZESTR, T is
// also replaced by its text, so N receives the 3.
const NumberCase kNumberCases[] = {
    {"SizeOfEmpty", {"N SIZESTR <>"}, "N", 67, 0, 0},
    {"SizeCountsEscapedChar", {"N SIZESTR <a!>b>"}, "N", 67, 3, 0},
    {"SizeOfTextMacro", {"T TEXTEQU <hello>", "N SIZESTR T"}, "N", 67, 5, 0},
    {"InstrFirst", {"P INSTR 1, <abcabc>, <ca>"}, "P", 67, 3, 0},
    {"InstrFromStart", {"P INSTR 4, <abcabc>, <b>"}, "P", 67, 5, 0},
    {"InstrCaseMatters", {"P INSTR 1, <abc>, <B>"}, "P", 67, 0, 0},
    {"InstrStartZero", {"P INSTR 0, <abc>, <c>"}, "P", 67, 3, kErrInstrFormat},
    {"InstrNeedsComma", {"P INSTR 1 2, <abc>, <c>"}, "P", 67, -1, kErrMissDot},
    {"SinZero", {"V EQU @SIN_FF(0)"}, "V", 66, 127, 0},
    {"SinNinety", {"V EQU @SIN_FF(90)"}, "V", 66, 255, 0},
    {"SinThirty", {"V EQU @SIN_FF(30)"}, "V", 66, 190, 0},
    {"SinFullTurnShortPi", {"V EQU @SIN_FF(360)"}, "V", 66, 126, 0},
    {"SinNegativeClipped", {"V EQU @SIN_FF(270)"}, "V", 66, 0, 0},
    {"SinOfExpression", {"V EQU @SIN_FF(45+45)+1"}, "V", 66, 256, 0},
    {"SysRamSize", {"  CHIP KVX8T256", "V EQU @SYS(ram_size)"}, "V", 66, 256, 0},
    {"SysOtherName", {"  CHIP KVX8T256", "V EQU @SYS(ROM_SIZE)"}, "V", 66, 0, kErrSyntax},
    {"DefinedUnknown", {"V EQU @DEFINED(NEVERSEEN)"}, "V", 66, 0, 0},
    {"DefinedInstruction", {"  CHIP KVX8T256", "V EQU @DEFINED(MOV)"}, "V", 66, 1, 0},
    {"DefinedTextMacro", {"T TEXTEQU <NEVERSEEN>", "V EQU @DEFINED(T)"}, "V", 66, 1, 0},
    {"TextMacroInExpression", {"X TEXTEQU <2+3>", "V EQU X*2"}, "V", 66, 8, 0},
    {"SizestrAfterTextMacroNameDefinesItsText", {"T TEXTEQU <N>", "T SIZESTR <abc>"}, "N", 67,
     3, 0},
    {"DefinedMissingParen", {"V EQU @DEFINED NEVERSEEN", "W EQU 1"}, "W", 66, -1, kErrMissSStart},
};

class NumberTest : public SourceCase, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberTest, GivesTheValue)
{
    const NumberCase& c = GetParam();
    assembleLines(c.source);
    // Checked even when an error is expected, because several faulty lines still define their
    // symbol, such as INSTR with start 0, which gives 3.
    EXPECT_EQ(valueOf(c.symbol, c.kind), c.value) << messages();
    if (c.error != 0) {
        EXPECT_TRUE(reported(c.error)) << messages();
    }
    // One report per fault: no second error for what the first one left behind.
    EXPECT_EQ(errorCount(), c.error != 0 ? 1 : 0) << messages();
}

INSTANTIATE_TEST_SUITE_P(TextMacros, NumberTest, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourceCase, SizestrPatchesEarlierReferences)
{
    assembleLines({"  CHIP KVX8T256", "  DW N", "N SIZESTR <abcd>"});
    EXPECT_EQ(valueOf("N", 67), 4) << messages();
    EXPECT_EQ(errorCount(), 0) << messages();
    // DW N is assembled before N is known. The word at 0 must hold 4 once SIZESTR has defined it,
    // so this directive resolves waiting uses as EQU does.
    EXPECT_EQ(Asm_Rom_Word(0), 4u);
}

TEST_F(SourceCase, SysMarksTheEvaluation)
{
    // Cleared by hand once. The first source shows that @SIN_FF leaves the flag alone, so the 1
    // after the second comes from @SYS.
    g_SysFunctionMet = 0;
    assembleLines({"  CHIP KVX8T256", "V EQU @SIN_FF(0)"});
    EXPECT_EQ(g_SysFunctionMet, 0);
    assembleLines({"  CHIP KVX8T256", "V EQU @SYS(RAM_SIZE)"});
    EXPECT_EQ(g_SysFunctionMet, 1);
}

TEST_F(SourceCase, GlobalIntCarriesOverBetweenAssemblies)
{
    // The value outlives an assembly, so it may still hold what an earlier test stored.
    g_GlobalIntValue = 0;
    // Each call returns the old value and stores its argument: A gets 0, B gets 1, C gets 2, and 3
    // remains for the next assembly. A call evaluated twice would return its own argument instead,
    // so A would be 1.
    assembleLines({"A EQU @SET_GLOBAL_INT(1)", "B EQU @SET_GLOBAL_INT(2)",
              "C EQU @SET_GLOBAL_INT(3)"});
    EXPECT_EQ(valueOf("A", 66), 0) << messages();
    EXPECT_EQ(valueOf("B", 66), 1);
    EXPECT_EQ(valueOf("C", 66), 2);
    assembleLines({"A EQU @SET_GLOBAL_INT(7)"});
    EXPECT_EQ(valueOf("A", 66), 3) << messages();
    EXPECT_EQ(g_GlobalIntValue, 7);
}

TEST_F(SourceCase, DeeplyNestedBuiltinsAreRefused)
{
    // Wraps the 1 in 200 calls, each the argument of the next, so the evaluator has to go 200
    // levels deep.
    std::string expr = "1";
    for (int i = 0; i < 200; ++i)
        expr = "@SIN_FF(" + expr + ")";
    assembleLines({"V EQU " + expr, "W EQU 2"});
    EXPECT_GT(errorCount(), 0);
    // Only the statement is given up, not the assembly: the following line still defines W. The
    // messages are cut to 300 characters to keep a failure readable.
    EXPECT_EQ(valueOf("W", 66), 2) << messages().substr(0, 300);
}

// ---------------------------------------------------------------------------------------------
// Messages of ECHO and ERROR

struct EchoCase {
    const char* name;
    Lines before;
    const char* line;
    const char* text;
};

// A name after % is replaced by its text or value, but the same name without % stays as written.
// Numbers are hexadecimal by default, so 26 gives 0x1A; %3d pads it to " 26". A comment is cut
// off, but the space in front of it stays in the message. A % that starts no valid format is kept
// as it is and causes no error.
const EchoCase kEchoCases[] = {
    {"PlainTextToComment", {}, "ECHO hello world ; not this", "hello world "},
    {"LocationCounter", {"  CHIP KVX8T256", "  ORG 0x1A"}, "ECHO at %$", "at 0x1A"},
    {"PercentPercent", {}, "ECHO 100%% done", "100% done"},
    {"DefaultFormat", {"V EQU 26"}, "ECHO v=%V!", "v=0x1A!"},
    {"DecimalFormat", {"V EQU 26"}, "ECHO v=%3d:V.", "v= 26."},
    {"TextMacroByName", {"T TEXTEQU <abc>"}, "ECHO [%T]", "[abc]"},
    {"TextMacroNotExpandedInText", {"T TEXTEQU <abc>"}, "ECHO T", "T"},
    {"InvalidFormatKeptLiterally", {}, "ECHO %5 left", "%5 left"},
    {"Empty", {}, "ECHO", ""},
    {"ChipName", {"  CHIP KVX8T256"}, "ECHO %@TVQ_CPU_NAME", "KVX8T256"},
};

class EchoTest : public SourceCase, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoTest, ExpandsTheMessage)
{
    const EchoCase& c = GetParam();
    Lines source = c.before;
    source.push_back(c.line);
    // Shows that the expansion stops at the end of its own line: if it read too far, this second
    // message would be missing or joined to the first.
    source.push_back("ECHO next");
    assembleLines(source);
    EXPECT_EQ(echoes(), (Lines{c.text, "next"})) << messages();
    EXPECT_EQ(errorCount(), 0) << messages();
}

INSTANTIATE_TEST_SUITE_P(TextMacros, EchoTest, ::testing::ValuesIn(kEchoCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourceCase, EchoOfUnconvertibleTokenStops)
{
    // The string after % cannot be turned into a value. Unlike an invalid format, which is kept
    // literally, this stops the whole assembly, so neither this message nor the next one appears.
    assembleLines({"ECHO %\"x\"", "ECHO next"});
    EXPECT_TRUE(reported(kErrTranParamVal)) << messages();
    EXPECT_TRUE(g_StopAssembly);
    EXPECT_TRUE(echoes().empty()) << messages();
}

TEST_F(SourceCase, ErrorKeepsItsDefaultTextWhenEmpty)
{
    assembleLines({"V EQU 5", "ERROR", "ERROR value %1d:V"});
    // Collects only the error texts, so messages of other types do not disturb the comparison.
    std::vector<std::string> errors;
    for (int i = 0; i < g_MessageList.GetCount(); ++i)
        if (g_MessageList.GetAt(i).type == kMessageError)
            errors.push_back(g_MessageList.GetAt(i).text);
    // A text after ERROR replaces the default instead of being added to it, and it is expanded as
    // for ECHO: %1d:V gives 5.
    EXPECT_EQ(errors, (Lines{"Error Here", "value 5"}));
}

TEST_F(SourceCase, TextMacroAtStatementStartIsReadInItsPlace)
{
    // The text is read as if it stood in the line, so it can supply the directive itself. What
    // follows the name is kept: "T there" becomes "ECHO hi there".
    assembleLines({"T TEXTEQU <ECHO hi>", "T", "T there"});
    EXPECT_EQ(echoes(), (Lines{"hi", "hi there"})) << messages();
}

TEST_F(SourceCase, MessageBeyondTheSymbolHeapStopsAndKeepsTheCallersText)
{
    // Calls the expansion directly instead of assembling a source, so the test has to set up
    // input, token pointers and heap limit itself.
    Asm_Reset_Message_List();
    Asm_Reset_Pass();
    Gen_Reset_Chip();
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const std::string line = "value %1d:12345678 " + std::string(200, 'm');
    std::fputs((line + "\r\nNEXT\r\n").c_str(), f);
    // Going from writing to reading on the same stream needs a reposition in between, and the
    // input has to start at the first byte.
    std::rewind(f);
    Asm_Begin_Input(f, 1);
    Asm_Next_Char();
    // Leaves room for a symbol head at the top of the heap and puts the text behind it.
    char* scratch = g_SymbolHeapTop + kSymbolHeadSize;
    // 11 bytes are the ten characters and the closing zero. The token starts right behind them, so
    // an expansion that wrote too early would damage this text.
    std::memcpy(scratch, "Error Here", 11);
    g_TokenText = scratch + 11;
    g_TokenEnd = g_TokenText;
    *g_TokenText = '\0';
    char* const savedLow = g_SymbolHeapLow;
    // Pulls the heap's end down to 64 bytes behind scratch. The caller's text takes 11 of them,
    // which leaves 53, far too few for a line with 200 m's.
    g_SymbolHeapLow = scratch + 64;
    Asm_Expand_Message_Text();
    // Put back before the checks, so that the short limit applies to the one call only.
    g_SymbolHeapLow = savedLow;
    EXPECT_TRUE(reported(kErrBufferOver)) << messages();
    EXPECT_TRUE(g_StopAssembly);
    EXPECT_STREQ(scratch, "Error Here");
    // No partial message is left behind: after the overflow the token is empty again.
    EXPECT_STREQ(g_TokenText, "");
    // The checks after the file is opened are all EXPECTs, which do not leave the test, so this
    // line is always reached and the file is closed.
    std::fclose(f);
}

// A text macro that doubles itself outgrows the token area of the symbol heap: the assembly
// stops with the buffer error instead of growing the text without bound.
TEST_F(SourceCase, SelfDoublingTextMacroStopsAtTheTokenArea)
{
    // Without a limit, 24 doublings of 4 characters would make 4 * 2^24 = 67,108,864 characters.
    assembleLines({"TQ TEXTEQU <abcd>", " REPEAT 24", "TQ CATSTR TQ, TQ", " ENDM", "AFTER EQU 1"});
    EXPECT_TRUE(reported(kErrBufferOver)) << messages();
    EXPECT_TRUE(g_StopAssembly);
    // The failed step does not destroy the symbol: TQ is still a text macro and its text is
    // shorter than the heap.
    SYMBOL_ENTRY* tq = Asm_Find_Symbol_Kind("TQ", kvx::kKindTextMacro);
    ASSERT_NE(tq, nullptr);
    EXPECT_LT(std::strlen(Asm_Stored_Text(tq->value)), std::size_t{kvx::kSymbolHeapSize});
}

TEST_F(SourceCase, TextDirectiveWords)
{
    EXPECT_EQ(Asm_Is_Text_Directive("textequ"), 1);
    EXPECT_EQ(Asm_Is_Text_Directive("CatStr"), 1);
    EXPECT_EQ(Asm_Is_Text_Directive("SUBSTR"), 1);
    // SIZESTR is not in this group because it makes a number, not a text. The last case shows that
    // the whole word has to match, not just its beginning.
    EXPECT_EQ(Asm_Is_Text_Directive("SIZESTR"), 0);
    EXPECT_EQ(Asm_Is_Text_Directive("TEXTEQUX"), 0);
}

}  // namespace
