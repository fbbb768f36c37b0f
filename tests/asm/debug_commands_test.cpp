// Debugger commands written in the source: the words and records the directives leave, their
// errors, the assembly-time log and the print formatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "asm/debug_commands.h"
#include "asm/directives.h"
#include "asm/source_case_fixture.h"

namespace {

// Reads the bytes unchanged, which the checks for \r\n need. A file that cannot be opened gives an
// empty string, so it looks the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Base for the tests that assemble debugger commands. The command records, the log settings and
// the ICE flag are globals, so SetUp and TearDown reset them to keep one test from influencing the
// next.
class DebugCommands : public kvxtest::SourceCase {
protected:
    void SetUp() override
    {
        // Has to run first: the code below copies the first entry of g_ChipList, which must not be
        // empty at that point.
        SourceCase::SetUp();
        // A chip with 32K words of ROM, for commands near the 16K-word page boundary.
        auto big = std::make_shared<CHIP_INFO>(*g_ChipList.chips.front());
        // The new name lets a CHIP line select the copy. The entry it was copied from keeps its
        // own sizes for the other tests.
        big->chipName = "KVX8T32K";
        big->codeSize = 32;
        big->promSize = 32;
        g_ChipList.chips.push_back(big);
        kvx::resetDebugCommandPass();
        g_BuildLogPath.clear();
        g_BuildLogMode.clear();
        g_IceModeFlag = 0;
    }

    void TearDown() override
    {
        // A test may leave the log open after assembling. fclose must not be given a null pointer,
        // hence the check.
        if (g_BuildLogFile != nullptr)
            std::fclose(g_BuildLogFile);
        // Clearing the pointer keeps a closed file from being written to or closed a second time.
        g_BuildLogFile = nullptr;
        g_IceModeFlag = 0;
        SourceCase::TearDown();
    }

    // Takes the lines by value because it puts the CHIP line in front of them. Every line number
    // in a report is thereby one higher than the position in the caller's list.
    void build(std::vector<std::string> lines, const char* chip = "KVX8T256")
    {
        lines.insert(lines.begin(), std::string("  CHIP ") + chip);
        assembleLines(lines);
    }
};

// ---------------------------------------------------------------------------------------------
// Words emitted

struct WordCase {
    const char* name;
    std::vector<std::string> lines;
    // Address of the first word compared; the others follow it without gaps.
    std::uint32_t address;
    std::vector<std::uint16_t> words;
    std::vector<std::uint32_t> commands;  // codes of the records made, in order
};

// The .LOG row shows the layout: command at 200h, jump at 201h, arguments at 202h and 203h. The
// jump leads past them to 204h, which gives 0x8204. .SAVE_TO_DATA has no arguments, so its jump at
// 51h simply goes to 52h. A final 0 in a row checks that no further word was written. The .LOG,
// .MONITOR and .SAVE_TO_DATA forms make no records.
const WordCase kWordCases[] = {
    {"BreakAddsAStopWord", {"  ORG 100h", "  .DBG_CMD BREAK"}, 0x100, {0x001F, 0x0000, 0}, {4}},
    {"LogDateOnlyTheMarker", {"  ORG 10h", "  .DBG_CMD log_date"}, 0x10, {0x001F, 0}, {13}},
    {"RunRequests",
     {"  .DBG_CMD ASM_RUN", "  .DBG_CMD RST_RUN", "  .DBG_CMD QUIT_ASM"},
     0,
     {0x001F, 0x001F, 0x001F, 0},
     {5, 6, 7}},
    {"LogWithArguments", {"  ORG 200h", "  .LOG 10h, 11h"}, 0x200,
     {0x0012, 0x8204, 0x0010, 0x0011}, {}},
    {"MonitorLowSixteenBits", {"  ORG 20h", "  .MONITOR 12345h"}, 0x20,
     {0x0011, 0x8023, 0x2345}, {}},
    {"MonitorXy", {"  ORG 20h", "  .MONITOR_XY 1, 2"}, 0x20, {0x0013, 0x8024, 1, 2}, {}},
    {"SaveToDataJumpsOverNothing", {"  ORG 50h", "  .SAVE_TO_DATA"}, 0x50, {0x0014, 0x8052, 0},
     {}},
    {"PrintfOneMarker", {"  ORG 30h", "  .PRINTF (\"%X\", 1)", "  DW 7"}, 0x30, {0x001F, 7},
     {15}},
};

class EmittedWords : public DebugCommands, public ::testing::WithParamInterface<WordCase> {};

TEST_P(EmittedWords, WordsAndRecords)
{
    const WordCase& c = GetParam();
    build(c.lines);
    EXPECT_EQ(errorCount(), 0) << messages();
    for (std::size_t i = 0; i < c.words.size(); ++i)
        EXPECT_EQ(Asm_Rom_Word(c.address + static_cast<std::uint32_t>(i)), c.words[i])
            << "word " << i;
    // Ends the test on a wrong size, because the loop below would otherwise index past the end of
    // the records.
    ASSERT_EQ(g_DebugCommands.size(), c.commands.size());
    for (std::size_t i = 0; i < c.commands.size(); ++i)
        EXPECT_EQ(g_DebugCommands[i].command, c.commands[i]);
}

INSTANTIATE_TEST_SUITE_P(All, EmittedWords, ::testing::ValuesIn(kWordCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DebugCommands, RecordsKeepAssemblyOrderAndAddresses)
{
    // BREAK takes two words, the marker and a zero word, so LOG_DATE lands at 10. LOG_DATE takes
    // one, which puts the .PRINTF at 11.
    build({"  ORG 8", "  .DBG_CMD BREAK", "  .DBG_CMD LOG_DATE", "  .PRINTF (\"%d\", 3)"});
    ASSERT_EQ(g_DebugCommands.size(), 3u) << messages();
    EXPECT_EQ(g_DebugCommands[0].address, 8u);
    EXPECT_EQ(g_DebugCommands[1].address, 10u);
    EXPECT_EQ(g_DebugCommands[2].address, 11u);
    // The next pass starts without the records of the last one.
    build({"  NOP"});
    EXPECT_TRUE(g_DebugCommands.empty());
}

// Only .LOG counts, so the .MONITOR between them leaves the total at 2. The second build expects 1
// and not 3, because the count starts again with each assembly.
TEST_F(DebugCommands, LogStatementsCountedPerAssembly)
{
    build({"  .LOG 1", "  .MONITOR 2", "  .LOG 3, 4"});
    EXPECT_EQ(g_LogStatementCount, 2);
    build({"  .LOG 1"});
    EXPECT_EQ(g_LogStatementCount, 1);
}

// The simulator runs the command word and the jump as instructions and must not stop on them;
// the argument words are data.
TEST_F(DebugCommands, CommandAndJumpWordsAreCodeArgumentsData)
{
    // Seven words from 200h: .LOG takes four, of which the last two are its arguments,
    // .SAVE_TO_DATA takes two and NOP one. That gives the order of flags in the list below.
    build({"  ORG 200h", "  .LOG 10h, 11h", "  .SAVE_TO_DATA", "  NOP"});
    const std::vector<bool> code = {true, true, false, false, true, true, true};
    for (std::uint32_t i = 0; i < code.size(); ++i)
        EXPECT_EQ(Asm_Src_Pos_At(0x200 + i)->IsCode(), code[i]) << "word " << i;
}

// A relative name is resolved against the directory of the source, and its backslash becomes a
// slash. The doubled backslash is C++ spelling; the assembled line holds one.
TEST_F(DebugCommands, LogNamesAreFullPathsBesideTheSource)
{
    build({"  .DBG_CMD LOG_CREATE out.txt", "  .DBG_CMD LOG_APPEND sub\\more.txt"});
    ASSERT_EQ(g_DebugCommands.size(), 2u) << messages();
    EXPECT_EQ(g_DebugCommands[0].command, 11u);
    EXPECT_EQ(g_DebugCommands[0].text1, dir_ + "/out.txt");
    EXPECT_EQ(g_DebugCommands[1].command, 12u);
    EXPECT_EQ(g_DebugCommands[1].text1, dir_ + "/sub/more.txt");
}

// ---------------------------------------------------------------------------------------------
// .PRINTF arguments

TEST_F(DebugCommands, PrintfArgumentKinds)
{
    // text2 holds the values in hexadecimal and text3 a kind for each, both with a comma after
    // every entry. The constant 40h gives 40 with kind 2. The label L1 also gives 40, since no
    // word was written after ORG 40h, but with kind 1, so the value alone does not tell them
    // apart.
    build({"  ORG 40h", "L1:", "  .PRINTF (\"%X %d\", a, 40h)", "  .PRINTF (\"%x%X\", L1, @SYS(RAM_SIZE))"});
    ASSERT_EQ(g_DebugCommands.size(), 2u) << messages();
    EXPECT_EQ(g_DebugCommands[0].text1, "%X %d");
    EXPECT_EQ(g_DebugCommands[0].text2, "0,40,");
    EXPECT_EQ(g_DebugCommands[0].text3, "0,2,");
    EXPECT_EQ(g_DebugCommands[1].text2, "40,100,");
    EXPECT_EQ(g_DebugCommands[1].text3, "1,1,");
}

TEST_F(DebugCommands, PrintfListSpansLinesAndJoinsStrings)
{
    // Adjacent strings are joined into one format, and a comma at a line's end carries the list on
    // to the next line. The whole statement still takes a single word, so DW 9 lands at address 1.
    build({"  .PRINTF (\"a=%d\" \" b=%X\\n\",", "     5,", "     6)", "  DW 9"});
    ASSERT_EQ(g_DebugCommands.size(), 1u) << messages();
    EXPECT_EQ(g_DebugCommands[0].text1, "a=%d b=%X\n");
    EXPECT_EQ(g_DebugCommands[0].text2, "5,6,");
    EXPECT_EQ(Asm_Rom_Word(0), 0x001F);
    EXPECT_EQ(Asm_Rom_Word(1), 9);
}

TEST_F(DebugCommands, FormatEscapes)
{
    // After the C++ escapes are removed the source reads \r\t\101\q\". Octal 101 is 65, the letter
    // A; an unknown escape such as \q leaves its letter; and the escaped quote does not end the
    // string.
    build({"  .PRINTF (\"\\r\\t\\101\\q\\\"\")"});
    ASSERT_EQ(g_DebugCommands.size(), 1u) << messages();
    EXPECT_EQ(g_DebugCommands[0].text1, std::string("\r\tAq\""));
}

// ---------------------------------------------------------------------------------------------
// Errors

struct ErrorCase {
    const char* name;
    std::vector<std::string> lines;
    int error;
    int line;       // line of the report (the CHIP line is line 1)
    bool stopped;   // the assembly ends there: a later DW leaves no word
};

// The DW 1 behind each statement is a probe for whether the assembly went on. ElevenConversions
// supplies eleven arguments, so the counts agree and only the limit of ten is broken. The
// .ASM_PRINTF row refuses the constant 5, a kind of argument that .PRINTF accepts.
const ErrorCase kErrorCases[] = {
    {"UnknownWord", {"  .DBG_CMD STOP", "  DW 1"}, kErrSyntax, 2, false},
    {"MissingWord", {"  .DBG_CMD", "  DW 1"}, kErrSyntax, 2, false},
    {"MissingLogName", {"  .DBG_CMD LOG_CREATE", "  DW 1"}, kErrSyntax, 2, false},
    {"AsmCmdUnknown", {"  .ASM_CMD BREAK", "  DW 1"}, kErrSyntax, 2, false},
    {"FewerArguments", {"  .PRINTF (\"%X %X\", A)", "  DW 1"}, kErrSyntax, 2, false},
    {"MoreArguments", {"  .PRINTF (\"%X\", 1, 2)", "  DW 1"}, kErrSyntax, 2, false},
    {"StringConversion", {"  .PRINTF (\"%s\", 1)", "  DW 1"}, kErrSyntax, 2, false},
    {"PercentAtTheEnd", {"  .PRINTF (\"50%\")", "  DW 1"}, kErrSyntax, 2, false},
    {"ElevenConversions",
     {"  .PRINTF (\"%d%d%d%d%d%d%d%d%d%d%d\",1,2,3,4,5,6,7,8,9,10,11)", "  DW 1"}, kErrSyntax, 2,
     false},
    {"NoParenthesis", {"  .PRINTF \"%d\", 1", "  DW 1"}, kErrSyntax, 2, false},
    {"BadSeparator", {"  .PRINTF (\"%d\" 1)", "  DW 1"}, kErrSyntax, 2, false},
    {"TextAfterTheList", {"  .PRINTF (\"%d\", 1) 2", "  DW 1"}, kErrDetropChar, 2, false},
    {"UnterminatedFormat", {"  .PRINTF (\"%d", "  DW 1"}, kErrSyntax, 2, true},
    {"AsmPrintfNeedsCodeLabels", {"  .ASM_PRINTF (\"%X\", 5)", "  DW 1"}, kErrSyntax, 2, false},
    {"MonitorSeparator", {"  .LOG 1 2", "  DW 1"}, kErrIceBreakFormat, 2, false},
};

class CommandErrors : public DebugCommands, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CommandErrors, Reported)
{
    const ErrorCase& c = GetParam();
    std::vector<std::string> lines = c.lines;
    lines.insert(lines.begin(), "  ORG 0");
    build(lines);
    // ORG 0 adds a line before the case's own lines.
    EXPECT_EQ(lineOf(c.error), c.line + 1) << messages();
    EXPECT_EQ(errorCount(), 1) << messages();
    // Searches for the probe's value instead of reading a fixed address, because the faulty
    // statement may or may not have left words of its own in front of it.
    const bool wordWritten = [] {
        // The chip's 1K words: CHIP clears them for every build.
        for (std::uint32_t a = 0; a < 0x400; ++a)
            if (Asm_Rom_Word(a) == 1)
                return true;
        return false;
    }();
    EXPECT_EQ(wordWritten, !c.stopped) << messages();
}

INSTANTIATE_TEST_SUITE_P(All, CommandErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DebugCommands, JumpStaysInItsPage)
{
    // Address 4010h lies in the second 16K page. The jump's target is 4013h, and only its position
    // within the page is stored: 4013h - 4000h = 13h, giving 0x8013.
    build({"  ORG 4010h", "  .LOG 1"}, "KVX8T32K");
    EXPECT_EQ(errorCount(), 0) << messages();
    EXPECT_EQ(Asm_Rom_Word(0x4010), 0x0012);
    EXPECT_EQ(Asm_Rom_Word(0x4011), 0x8013);
    EXPECT_EQ(Asm_Rom_Word(0x4012), 1);
}

// The command sits at 3FFEh and the jump at 3FFFh, but the target 4002h is in the next page. The
// jump word stays 0 while the arguments keep their places at 4000h and 4001h, so the following DW
// still lands at 4002h.
TEST_F(DebugCommands, PageCrossingWritesNoJump)
{
    build({"  ORG 3FFEh", "  .LOG 10h, 11h", "  DW 1"}, "KVX8T32K");
    EXPECT_EQ(lineOf(kErrOverIpBound), 3) << messages();
    EXPECT_EQ(errorCount(), 1) << messages();
    EXPECT_EQ(Asm_Rom_Word(0x4002), 1);
    EXPECT_EQ(Asm_Rom_Word(0x3FFE), 0x0012);
    EXPECT_EQ(Asm_Rom_Word(0x3FFF), 0u);
    EXPECT_EQ(Asm_Rom_Word(0x4000), 0x0010);
}

TEST_F(DebugCommands, CommandsOutsideTheCodeSegmentStop)
{
    for (const char* statement : {"  .DBG_CMD BREAK", "  .PRINTF (\"x\")", "  .LOG 1",
                                  "  .ASM_CMD LOG_DATE", "  .SAVE_TO_DATA"}) {
        // Switching back to .CODE must not rescue the build: the wrong segment stops the assembly,
        // so the DW 1 leaves address 0 at zero.
        build({"  .DATA", statement, "  .CODE", "  DW 1"});
        EXPECT_NE(messages().find("The command only be accessed At .CODE segment !!!"),
                  std::string::npos)
            << statement << "\n" << messages();
        EXPECT_EQ(Asm_Rom_Word(0), 0u) << statement;
        EXPECT_TRUE(g_DebugCommands.empty());
    }
}

// With ICE_MODE set to 1 each ROMWRT becomes a single marker word with its own record, so two in a
// row occupy 12h and 13h.
TEST_F(DebugCommands, RomwrtInIceModeIsACommand)
{
    build({"ICE_MODE EQU 1", "  ORG 12h", "  ROMWRT", "  ROMWRT"});
    ASSERT_EQ(g_DebugCommands.size(), 2u) << messages();
    EXPECT_EQ(g_DebugCommands[0].command, 16u);
    EXPECT_EQ(g_DebugCommands[0].address, 0x12u);
    EXPECT_EQ(g_DebugCommands[1].address, 0x13u);
    EXPECT_EQ(Asm_Rom_Word(0x12), 0x001F);
    EXPECT_EQ(Asm_Rom_Word(0x13), 0x001F);
}

// ---------------------------------------------------------------------------------------------
// Assembly-time log

TEST_F(DebugCommands, AsmPrintfWritesTheChosenLog)
{
    // The label's value 123h is printed as 0123 by %04X and as 123 by %x. The second statement
    // spans two source lines, and its \n reaches the file as a carriage return and line feed.
    build({"  ORG 123h", "L1:", "  .ASM_CMD LOG_CREATE build.txt", "  .ASM_PRINTF (\"at %04X;\", L1)",
           "  .ASM_PRINTF (\"[%x]\\n\",", "      L1)"});
    EXPECT_EQ(errorCount(), 0) << messages();
    // The log is still open here. Reading it back on the next line works only if each write has
    // already reached the file.
    ASSERT_NE(g_BuildLogFile, nullptr);
    EXPECT_EQ(readFile(dir_ + "/build.txt"), "at 0123;[123]\r\n");
    // The .ASM_ forms act during the assembly and leave nothing behind for the debugger.
    EXPECT_TRUE(g_DebugCommands.empty());
}

TEST_F(DebugCommands, AsmCmdLogCreateStartsAnewAndAppendKeeps)
{
    // Existing content tells the two commands apart: LOG_APPEND must keep "old" and add to it,
    // while LOG_CREATE in the second build must discard everything written so far.
    write("build.txt", "old");
    build({"  .ASM_CMD LOG_APPEND build.txt", "  .ASM_PRINTF (\"+\")"});
    EXPECT_EQ(readFile(dir_ + "/build.txt"), "old+");
    build({"  .ASM_CMD LOG_CREATE build.txt", "  .ASM_PRINTF (\"new\")"});
    EXPECT_EQ(readFile(dir_ + "/build.txt"), "new");
}

TEST_F(DebugCommands, AsmLogDateOpensTheMainLog)
{
    build({"  .ASM_CMD LOG_DATE", "  .ASM_PRINTF (\"x\")"});
    EXPECT_EQ(errorCount(), 0) << messages();
    const std::string text = readFile(dir_ + "/main.LOG");
    // Five leading bytes, 24 of date text, a line end and the printed x make 32. The size is
    // asserted first because the substr at offset 29 would throw on a shorter text. The date
    // itself depends on the clock and is not compared.
    ASSERT_EQ(text.size(), 5u + 24u + 2u + 1u) << text;
    EXPECT_EQ(text.substr(0, 5), "\r\n\r\n\t");
    EXPECT_EQ(text.substr(5 + 24), "\r\nx");
}

// ---------------------------------------------------------------------------------------------
// Formatter

struct FormatCase {
    const char* name;
    const char* format;
    std::vector<std::uint32_t> values;
    std::string expected;
};

// 0xFFFFFFFD read as a signed 32-bit number is -3, and in %04d the sign takes one of the four
// places. An unknown conversion is copied and uses no value, so the 4 goes to the %d. In
// OnlyTenValues the output ends in 1 from the tenth value and 0 for the eleventh conversion; the
// final 9 is never printed.
const FormatCase kFormatCases[] = {
    {"Hex", "%X/%x", {0xABCu, 0xABCu}, "ABC/abc"},
    {"ZeroPadded", "%04X", {0xAu}, "000A"},
    {"Width", "[%5d]", {42}, "[   42]"},
    {"Negative", "%d|%04d", {0xFFFFFFFDu, 0xFFFFFFFDu}, "-3|-003"},
    {"Precision", "%.3d|%6.2X", {5, 1}, "005|    01"},
    {"PrecisionZeroOfZero", "[%.0d]", {0}, "[]"},
    {"PercentPair", "%%d %d", {7}, "%d 7"},
    {"MissingValuesAreZero", "%d %d", {1}, "1 0"},
    {"UnknownConversionStands", "%s %n %d", {4}, "%s %n 4"},
    {"OnlyTenValues", "%d%d%d%d%d%d%d%d%d%d%d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 9}, "12345678910"},
};

class Formatter : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formatter, Formats)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(kvx::formatPrintf(c.format, c.values), c.expected);
}

INSTANTIATE_TEST_SUITE_P(All, Formatter, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both the width and the precision are cut so that one number fills at most 255 characters,
// however large the figure in the format.
TEST(FormatterBounds, HugeWidthsAreLimited)
{
    EXPECT_EQ(kvx::formatPrintf("%999999999d", {1}).size(), 255u);
    EXPECT_EQ(kvx::formatPrintf("%.99999X", {1}).size(), 255u);
}

TEST(FormatterBounds, ConversionCount)
{
    // Four of these are ordinary conversions, so the expected 5 also takes in the %%d, a text for
    // which formatPrintf uses no value.
    EXPECT_EQ(kvx::countPrintfConversions("a%X b%d c%x %04X %%d"), 5);
    EXPECT_EQ(kvx::countPrintfConversions("plain"), 0);
    // -1 marks a format that cannot be used and is distinct from 0, a valid format without
    // conversions. The rows StringConversion and PercentAtTheEnd in kErrorCases expect a syntax
    // error for the same two faults.
    EXPECT_EQ(kvx::countPrintfConversions("%5s"), -1);
    EXPECT_EQ(kvx::countPrintfConversions("100%"), -1);
}

}  // namespace
