// Macros through the assembler: definitions, calls with their arguments, the text operators of
// a body, REPEAT, FOR and FORC, EXITM, LOCAL names and PURGE. Small sources are assembled with a
// test chip; the words emitted, the ECHO texts and the errors reported are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/listing.h"
#include "asm/macros.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "asm/text_macros.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/operand_kinds.h"
#include "services/shell_services.h"
#include "support/source_build.h"

namespace {

// Drives the assembler with short source strings and compares what it leaves behind in globals.
// After assemble(), words() gives the code, echoes() and errors() filter g_MessageList by type,
// and g_OutputOk and g_StopAssembly tell how the run ended. Three tables feed parameterised
// suites, one test per row; the other tests stand alone. Because that state is shared by the
// tests, SetUp() resets it before each one. The listing tests at the end read the .LST file
// instead.
constexpr std::uint16_t kNop = 0x0000;
constexpr std::uint16_t kMovA1 = 0x2D01;
// The target word address is ORed in, so a jump to address 3 is 0x8003.
constexpr std::uint16_t kJmp = 0x8000;

// Sources assembled after the pass reset with the test chip selected.
class Macros : public ::testing::Test, protected kvxtest::SourceBuild {
protected:
    Macros() : SourceBuild("macros") { chip = "KVXTD32K"; }

    // Many cases define a macro named m, so definitions, messages or input frames left by one test
    // could change the next.
    void SetUp() override
    {
        kvx::resetDiagnostics();
        kvx::resetInputState();
        kvx::resetMacroState();
    }

    // The ECHO texts, joined with "|".
    static std::string echoes()
    {
        std::string all;
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            if (e.type != 0)
                continue;
            // The separator depends on text already joined, so an empty first text leaves no
            // trace; cases about empty items put brackets round them, and an empty one shows as
            // [].
            if (!all.empty())
                all += "|";
            all += e.text;
        }
        return all;
    }

    struct Report {
        std::string text;
        int line;
    };
    // Warnings are left out, so a test that expects no errors still accepts them. List order is
    // kept, which makes errors()[0] the first one reported.
    static std::vector<Report> errors()
    {
        std::vector<Report> out;
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            if (e.type == kMessageError)
                out.push_back({e.text, e.line});
        }
        return out;
    }
};

// ---------------------------------------------------------------------------------------------
// Texts a body gives: the ECHO lines of the expansions.

struct EchoCase {
    const char* name;
    const char* source;
    const char* echoes;
};

// Rows worth tracing: REPEAT 1Ah emits 26 NOPs, so %$ passes the text 0x1A. Five NOPs put cnt at
// 5, which %cnt passes as 0x5, %04X:cnt as 0005 and %5d:cnt padded to five characters. FOR runs
// once for an empty item beside a comma, while an empty list <> runs nothing. When a macro
// redefines itself, the old text finishes first and the next call uses the new one.
const EchoCase kEchoCases[] = {
    {"CommaOrBlankSeparates", "m MACRO a, b\nECHO MOV a, b\nENDM\nm 1, 2\nm 1 2",
     "MOV 1, 2|MOV 1, 2"},
    {"MissingArgumentIsEmpty", "m MACRO a, b\nECHO [a][b]\nENDM\nm 1", "[1][]"},
    {"DefaultText", "m MACRO a, b:=<5>\nECHO [a][b]\nENDM\nm 1\nm 1, 2", "[1][5]|[1][2]"},
    {"ExplicitEmptyTakesTheDefault", "m MACRO a:=<4>, b\nECHO [a][b]\nENDM\nm , 2", "[4][2]"},
    {"VariableList", "m MACRO x:VARARG\nECHO x\nENDM\nm 1, , <a b>, 3", "1,,<a b>,3"},
    {"ParametersBeforeAVariableList", "m MACRO a, x:vararg\nECHO [a][x]\nENDM\nm 1, 2, 3",
     "[1][2,3]"},
    {"Concatenation", "m MACRO x\nECHO LD&x&_L \"x\" \"&x\"\nENDM\nm 7", "LD7_L \"x\" \"7\""},
    {"AmpersandsVanishUnlessEscaped", "m MACRO\nECHO a && b !&!& c\nENDM\nm", "a  b && c"},
    {"PrefixStaysBeforeTheParameter", "m MACRO x\nECHO .x #x\nENDM\nm 9", ".9 #9"},
    {"ParameterCaseIsIgnored", "m MACRO Val\nECHO vAL\nENDM\nm 3", "3"},
    {"BracketedArgumentKeepsBlanksAndCommas", "m MACRO a, b\nECHO [a][b]\nENDM\nm <x,  y>, q",
     "[x,  y][q]"},
    {"EscapeInArgument", "m MACRO a\nECHO [a]\nENDM\nm <a!>b>", "[a>b]"},
    {"CommentEndsTheArguments", "m MACRO a, b\nECHO [a][b]\nENDM\nm 1 ; 2\nm 3 // 4",
     "[1][]|[3][]"},
    {"ContinuationReadsTheNextLine", "m MACRO a, b\nECHO [a][b]\nENDM\nm 1, \\ more\n 2",
     "[1][2]"},
    {"NestedDefinitionIsCopiedWhole",
     "outer MACRO\ninner MACRO\nECHO in\nENDM\nECHO out\nENDM\nouter\ninner", "out|in"},
    {"LabelledRepeatIsNotCounted", "m MACRO\nl1: REPEAT 2\nENDM\nECHO after", "after"},
    {"LocationCounterAsText", "m MACRO x\nECHO x\nENDM\nREPEAT 1Ah\nNOP\nENDM\nm %$", "0x1A"},
    {"ValueWithFormat",
     "m MACRO x\nECHO [x]\nENDM\nREPEAT 5\nNOP\nENDM\ncnt: NOP\nm %04X:cnt\nm %cnt\n"
     "m %5d:cnt\nm %0X:cnt",
     "[0005]|[0x5]|[    5]|[5]"},
    {"ForRunsOncePerItem", "FOR i, <,a>\nECHO [i]\nENDM\nFOR i, <b,>\nECHO [i]\nENDM",
     "[]|[a]|[b]"},
    {"ForItemsMayBeBracketed", "FOR i, <<p q>, r>\nECHO [i]\nENDM", "[p q]|[r]"},
    {"ForcRunsOncePerCharacter", "FORC c, <xyz>\nECHO c\nENDM", "x|y|z"},
    {"EmptyBlocksRunNothing",
     "REPEAT 0\nECHO r\nENDM\nFOR i, <>\nECHO f\nENDM\nFORC c, <>\nECHO c\nENDM\nECHO end",
     "end"},
    {"RepeatInsideAMacro", "m MACRO n\nREPEAT n\nECHO r\nENDM\nENDM\nm 2\nECHO end",
     "r|r|end"},
    {"PurgeAllowsANewDefinition",
     "m MACRO\nECHO one\nENDM\nm\nPURGE m\nm MACRO\nECHO two\nENDM\nm", "one|two"},
    {"CallRedefinesTheMacro", "m MACRO\nECHO one\nENDM\nm MACRO\nECHO two\nENDM\nm", "two"},
    {"CallWithParametersRedefines",
     "m MACRO a\nECHO a\nENDM\nm EXPAND b\nECHO b b\nENDM\nm 4", "4 4"},
    {"RedefinitionInsideItsOwnExpansion",
     "m MACRO\nm MACRO\nECHO new\nENDM\nECHO old\nENDM\nm\nm", "old|new"},
    {"ExitmInsideAConditionalBlock",
     "m MACRO a\nIF a\nEXITM\nENDIF\nECHO after\nENDM\nm 1\nm 0\nECHO end", "after|end"},
    {"ExitmEndsTheExpansion", "m MACRO\nECHO a\nEXITM\nECHO b\nENDM\nm\nECHO c", "a|c"},
};

class EchoCases : public Macros, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoCases, GiveTheirTexts)
{
    assemble(GetParam().source);
    EXPECT_EQ(echoes(), GetParam().echoes) << messages();
    EXPECT_TRUE(errors().empty()) << messages();
}

// The generator names each test after its row; without it gtest would number them, and inserting a
// row would shift the names.
INSTANTIATE_TEST_SUITE_P(Macros, EchoCases, ::testing::ValuesIn(kEchoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Errors: the number reported and whether the assembly stopped.

struct ErrorCase {
    const char* name;
    const char* source;
    int error;
    bool stops;
};

// Near misses fix the border between stopping and going on: a:REX is reported without a stop,
// whereas a:REQX, a letter after REQ, stops. The recursive macro has no end condition, so its
// frames pile up until the input stack refuses one more. In LocalNeverDefined the error must wait
// for the end of the expansion, because the label might still follow the jump.
const ErrorCase kErrorCases[] = {
    {"RequiredArgumentMissing", "m MACRO a, b:REQ\nECHO x\nENDM\nm 1", kErrLossParam, true},
    {"ExtraArgument", "m MACRO a\nECHO a\nENDM\nm 1, 2", kErrDetropChar, false},
    {"ExtraTextAfterAMacroWithoutParameters", "m MACRO\nECHO a\nENDM\nm x", kErrDetropChar, false},
    {"MissingEndm", "m MACRO\nNOP\n", kErrMacro, true},
    {"MissingEndmOfRepeat", "REPEAT 2\nNOP\n", kErrMacro, true},
    {"TextAfterEndm", "m MACRO\nNOP\nENDM x", kErrMacro, true},
    {"BadParameterWord", "m MACRO a:REX\nNOP\nENDM", kErrMacro, false},
    {"LetterAfterReq", "m MACRO a:REQX\nNOP\nENDM", kErrMacro, true},
    {"CommaWithoutParameter", "m MACRO a,\nNOP\nENDM", kErrMacro, true},
    {"MacroNameAlreadyUsed", "JMP m\nm MACRO\nNOP\nENDM", kErrMacroName, true},
    {"PurgeWithoutName", "PURGE\nNOP", kErrMacroName, true},
    {"ExitmOutsideAnExpansion", "EXITM\nNOP", kErrExitmFail, false},
    {"LocalOutsideAnExpansion", "LOCAL x\nNOP", kErrLocalError, false},
    {"LocalWithoutName", "m MACRO\nLOCAL\nENDM\nm", kErrLocalSyntax, false},
    {"LocalDeclaredTwice", "m MACRO\nLOCAL x, x\nENDM\nm", kErrLocalRedefined, false},
    {"LocalNeverDefined", "m MACRO\nLOCAL l\nJMP l\nENDM\nm", kErrLocalUndef, false},
    {"ValueOfAnUndefinedName", "m MACRO x\nECHO x\nENDM\nm %nothing", kErrTranParamVal, true},
    {"FormatWithoutColon", "m MACRO x\nECHO x\nENDM\nm %04X", kErrTranParamVal, true},
    {"ForWithoutList", "FOR i, a\nNOP\nENDM", kErrMacro, true},
    {"ForListNotClosed", "FOR i, <a, b\nNOP\nENDM", kErrMacro, true},
    {"RecursionFillsTheInputStack", "m MACRO\nm\nENDM\nm", kErrOverBuf2, true},
    {"NegativeRepeatCount", "REPEAT -1\nNOP\nENDM", kErrOverRange, false},
};

class ErrorCases : public Macros, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorCases, AreReported)
{
    assemble(GetParam().source);
    EXPECT_TRUE(reported(GetParam().error)) << messages();
    EXPECT_EQ(g_StopAssembly, GetParam().stops ? 1 : 0) << messages();
    // Even an error that lets the assembly go on must clear the output flag.
    EXPECT_EQ(g_OutputOk, 0);
    // Whatever happened, no frame is left on the input stack.
    EXPECT_EQ(g_InputTop, g_InputStack);
}

INSTANTIATE_TEST_SUITE_P(Macros, ErrorCases, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Code emitted through expansions.

TEST_F(Macros, ArgumentsReachTheInstructions)
{
    // The argument 2+3 is inserted as text and evaluated by the operand, #2+3, so the second call
    // gives 0x2D05.
    assemble("ld MACRO v\nMOV A,#v\nENDM\nld 1\nld 2+3");
    EXPECT_EQ(words(), (std::vector<std::uint16_t>{kMovA1, 0x2D05})) << messages();
}

TEST_F(Macros, ExitmEndsTheRemainingRepetitions)
{
    // EXITM in the first pass drops the NOP after it and the two passes still due, so one NOP
    // remains before the MOV.
    assemble("REPEAT 3\nNOP\nEXITM\nNOP\nENDM\nMOV A,#1");
    EXPECT_EQ(words(), (std::vector<std::uint16_t>{kNop, kMovA1})) << messages();
    EXPECT_TRUE(errors().empty()) << messages();
}

TEST_F(Macros, LocalLabelsAreOwnedByTheirExpansion)
{
    // Each expansion has its own label, referenced before and after its definition.
    assemble("m MACRO\nLOCAL l, k\nJMP l\nl: JMP l\nk:\nENDM\nm\nm");
    // The first expansion fills words 0 and 1 with l at 1, the second words 2 and 3 with l at 3. A
    // label shared by both would give the same target four times.
    EXPECT_EQ(words(), (std::vector<std::uint16_t>{kJmp | 1, kJmp | 1, kJmp | 3, kJmp | 3}))
        << messages();
    EXPECT_TRUE(errors().empty()) << messages();
    EXPECT_EQ(g_LocalNames, nullptr);
    EXPECT_EQ(g_LocalNamesActive, 0);
    // The names never became global symbols.
    EXPECT_EQ(Asm_Find_Symbol_Kind("l", kvx::kKindCode), nullptr);
}

TEST_F(Macros, LocalNamesOfARepetitionAreReleasedEachPass)
{
    // Label l sits at 0, 1 and 2 in turn and each JMP targets itself; a name kept from the first
    // pass would clash with the next LOCAL.
    assemble("REPEAT 3\nLOCAL l\nl: JMP l\nENDM");
    EXPECT_EQ(words(), (std::vector<std::uint16_t>{kJmp, kJmp | 1, kJmp | 2})) << messages();
    EXPECT_TRUE(errors().empty()) << messages();
}

TEST_F(Macros, UndefinedLocalIsPatchedAsZero)
{
    assemble("NOP\nm MACRO\nLOCAL l\nJMP l\nENDM\nm");
    ASSERT_TRUE(reported(kErrLocalUndef)) << messages();
    EXPECT_EQ(words(), (std::vector<std::uint16_t>{kNop, kJmp}));
    // The report names the LOCAL statement's line: the call, for a plain macro.
    EXPECT_EQ(errors()[0].line, 6) << messages();
    EXPECT_EQ(errors()[0].text, "The local name 'l' not be defined !!!");
}

TEST_F(Macros, ValueOfATextMacroIsItsText)
{
    // The text symbol has to exist before the source is read, so it is made in the hook that runs
    // once the chip is selected.
    afterChip = [] { Asm_Set_Text_Symbol(Asm_New_Symbol("tm"), "abc"); };
    // For a text macro % passes the stored text, where a label would give its value as a number
    // such as 0x5.
    assemble("m MACRO x\nECHO [x]\nENDM\nm %tm");
    EXPECT_EQ(echoes(), "[abc]") << messages();
    EXPECT_TRUE(errors().empty()) << messages();
}

TEST_F(Macros, NegativeRepeatCountRunsNothing)
{
    assemble("REPEAT -1\nNOP\nENDM\nMOV A,#1");
    // The error clears output-ok, so the one word after the block is counted, not stored.
    EXPECT_EQ(g_LocationCounter, 1u) << messages();
    ASSERT_EQ(errors().size(), 1u) << messages();
    EXPECT_EQ(errors()[0].line, 1);
}

// ---------------------------------------------------------------------------------------------
// Line numbers of messages inside expansions.

struct LineCase {
    const char* name;
    const char* source;
    std::vector<int> lines;   // of the errors, in order
};

// The probe is MOV A,#100h: 256 does not fit the eight-bit immediate, so each time the line is
// assembled one error records its line number. In MacroAtTheCall the probe stands third in the
// source but is reported at 5, the call; with EXPAND two calls report 3 twice. The After rows
// would show a line count disturbed by the expansion before them.
const LineCase kLineCases[] = {
    // A plain macro's lines are reported at the call.
    {"MacroAtTheCall", "m MACRO\nNOP\nMOV A,#100h\nENDM\nm", {5}},
    // A traced macro's lines are reported in its body.
    {"ExpandInItsBody", "m EXPAND\nNOP\nMOV A,#100h\nENDM\nm\nm", {3, 3}},
    // Repetitions are numbered from the body's first line each pass.
    {"RepeatInItsBody", "REPEAT 2\nNOP\nMOV A,#100h\nENDM", {3, 3}},
    {"ForInItsBody", "FOR i, <1, 2>\nMOV A,#100h\nENDM", {2, 2}},
    // The line after a block keeps its own number.
    {"AfterARepeat", "REPEAT 2\nNOP\nENDM\nMOV A,#100h", {4}},
    {"AfterACall", "m MACRO\nNOP\nNOP\nENDM\nm\nMOV A,#100h", {6}},
    {"AfterExitm", "REPEAT 2\nEXITM\nNOP\nENDM\nMOV A,#100h", {5}},
};

class LineCases : public Macros, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineCases, PointWhereTheTextCameFrom)
{
    assemble(GetParam().source);
    std::vector<int> lines;
    for (const Report& r : errors())
        lines.push_back(r.line);
    EXPECT_EQ(lines, GetParam().lines) << messages();
}

INSTANTIATE_TEST_SUITE_P(Macros, LineCases, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Bounds.

std::string paramList(int count)
{
    // Names are numbered from 1, so paramList(3) is p1, p2, p3 and the last name carries the
    // count.
    std::string list;
    for (int i = 1; i <= count; ++i)
        list += (i > 1 ? ", p" : "p") + std::to_string(i);
    return list;
}

TEST_F(Macros, TwoHundredFiftyFiveParametersAreTheMost)
{
    // After the 1 come 253 commas and one more before the 9, 254 in all, which makes 9 the
    // argument of p255; those between are empty.
    assemble("m MACRO " + paramList(255) + "\nECHO p1 p255\nENDM\nm 1" + std::string(253, ',') +
             ", 9");
    EXPECT_EQ(echoes(), "1 9") << messages();

    // One parameter more is refused. The empty echoes() below also needs assemble() to start with
    // a fresh message list, or 1 9 would still be there.
    assemble("m MACRO " + paramList(256) + "\nECHO p1\nENDM\nm 1");
    EXPECT_TRUE(reported(kErrMacro)) << messages();
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_EQ(echoes(), "");
}

TEST_F(Macros, DefaultTextPastTheRecordLengthIsRefused)
{
    // 0x10000 characters are one more than a 16-bit length can hold. Had the definition been
    // accepted, the call would echo [2].
    assemble("m MACRO a:=<" + std::string(0x10000, 'd') + ">, b\nECHO [b]\nENDM\nm 1, 2");
    EXPECT_TRUE(reported(kErrMacro)) << messages();
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_EQ(echoes(), "");
}

TEST_F(Macros, ArgumentsLargerThanTheInputStackAreRefusedBeforeTheyAreWritten)
{
    // Guard bytes past the input stack would be overwritten by an unchecked copy.
    const std::string big(kvx::kInputStackSize + 100, 'x');
    assemble("m MACRO a\nECHO a\nENDM\nm " + big);
    EXPECT_TRUE(reported(kErrOverBuf2)) << messages();
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_EQ(g_InputTop, g_InputStack);
}

TEST_F(Macros, RepeatBodyLargerThanTheInputStackIsRefused)
{
    std::string body;
    // Stops at the first size not below the limit, so the body alone already fills the stack.
    while (body.size() < kvx::kInputStackSize)
        body += "NOP ; filler filler filler filler filler\n";
    assemble("REPEAT 2\n" + body + "ENDM\nNOP");
    EXPECT_TRUE(reported(kErrBufferOver)) << messages();
    EXPECT_EQ(g_StopAssembly, 1);
}

TEST_F(Macros, PurgeInsideItsOwnExpansionKeepsTheRunningText)
{
    assemble("m MACRO\nPURGE m\nECHO still\nENDM\nm\nECHO done");
    EXPECT_EQ(echoes(), "still|done") << messages();
    EXPECT_TRUE(errors().empty()) << messages();
}

TEST_F(Macros, DefinitionsAreListedOnceAndPurgeUnlinks)
{
    assemble("a MACRO\nENDM\nb MACRO\nENDM\nb MACRO\nNOP\nENDM\nPURGE a");
    std::vector<std::string> names;
    for (std::uint32_t ref = g_MacroDefs; SYMBOL_ENTRY* s = Asm_Symbol_At(ref); ref = s->listLink)
        names.push_back(s->Name());
    // Only text macros the pass itself makes may follow.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "b");
    EXPECT_EQ(std::count(names.begin(), names.end(), "b"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "a"), 0);
}

TEST_F(Macros, NulByteInABodyIsNoParameterMarker)
{
    // Read as a marker, the NUL and the byte after it would insert a parameter's text (or, with a
    // number the macro lacks, read past its argument vector).
    const std::string source("m MACRO a\nECHO [\0\x01]\nENDM\nm zz", 29);
    assemble(source);
    // The source was built with its length, 29, because a plain C string would end at the NUL;
    // that byte comes back as a blank and \x01 unchanged.
    EXPECT_EQ(echoes(), "[ \x01]") << messages();
}

TEST_F(Macros, SkipOfAContinuedLineCountsBlockCommentLines)
{
    // After the backslash the rest of the line is skipped, here including a block comment that
    // closes on the next line and the word rest behind it; the second argument is then read from
    // the line after that.
    assemble("m MACRO a, b\nECHO [a][b]\nENDM\nm 1, \\ /* one\ntwo */ rest\n 2");
    EXPECT_EQ(echoes(), "[1][2]") << messages();
}

}  // namespace

namespace {
class MacroListing : public Macros {
protected:
    // Assembles the lines with the listing switched on and returns the .LST text. A file that was
    // not written gives an empty string.
    std::string listing(const std::string& lines)
    {
        // Qualified because this method has the same name and hides the flag of the base class.
        SourceBuild::listing = true;
        assemble(lines);
        SourceBuild::listing = false;
        std::filesystem::path lst = folder().file("main.asm");
        lst.replace_extension(".LST");
        // Binary mode keeps the \r\n pairs that the tests search for.
        std::ifstream in(lst, std::ios::binary);
        // The inner parentheses keep this from being parsed as a function declaration.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(lst);
        return text;
    }
};

TEST_F(MacroListing, SourceLinesStayInStepAfterExpansions)
{
    const std::string lst =
        listing("m MACRO\nNOP\nNOP\nENDM\nm\nREPEAT 2\nNOP\nENDM\nREPEAT 3\nNOP\nEXITM\nNOP\nENDM\n"
                "MOV A,#1");
    // Expansion lines are listed after their call; the line after the blocks keeps its code.
    EXPECT_NE(lst.find("    19  000005   2D01(1)  MOV A,#1\r\n"), std::string::npos) << lst;
    EXPECT_NE(lst.find("     1  000000             m MACRO\r\n"), std::string::npos) << lst;
}

TEST_F(MacroListing, EncodedSectionOfABodyIsNotListed)
{
    const std::string lst = listing("t MACRO\n.ENCODE\nsecret\n.NOENCODE\nENDM\nNOP");
    // An empty listing would pass here too; the checks below show that one was written.
    EXPECT_EQ(lst.find("secret"), std::string::npos) << lst;
    // The capture runs again after the definition.
    EXPECT_NE(lst.find("ENDM\r\n"), std::string::npos) << lst;
    EXPECT_NE(lst.find("0000(1)  NOP\r\n"), std::string::npos) << lst;
}

}  // namespace
