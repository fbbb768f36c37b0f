// Code options of described chips: OPTION definition lines with their padding, fixed bits and
// option-word modes, the .Code_Option statement, the statement lines, and the block writer
// rewriting a source file on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/build_directives.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "codegen/source_files.h"
#include "driver/build_driver.h"
#include "services/editor_services.h"
#include "services/shell_services.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Feeds single OPTION definition lines and .Code_Option operands to the option code and checks the
// fields, words and masks they leave in globals. Definitions come before statements, because a
// statement looks up its field and value among them. Both helpers go through feed(), which makes a
// fresh temporary file the input, and both give back an error number recovered from the message
// text. The derived fixtures add a ready set of definitions and then a source file on disk, which
// the block writer tests compare byte for byte.
class CodeOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        // lastError() and reported() recognise errors by the texts of this table, so it has to
        // exist before any check.
        Asm_Build_Error_Table();
        kvx::resetDiagnostics();
        g_MessageList.RemoveAll();
        kvx::resetInputState();
        Asm_Reset_Symbols();
        kvx::resetLexer();
        kvx::installPassTables();
        kvx::resetChipParams();
        Chip_Reset_Parameters();
        g_EvChipClass = 0;
        g_ChipStatementPos = SRC_POS{};
        // A line other than 0 makes the CHIP statement count as given; with the position cleared a
        // statement is refused with error 249.
        g_ChipStatementPos.line = 1;
        g_CodeOptionBlockStart = SRC_POS{};
        g_CodeOptionBlockEnd = 0;
        // State 2 lets .Code_Option statements through, while state 3 refuses them with error 250.
        g_CodeOptionBlockState = 2;
        g_LibraryMode = 0;
        g_FirstModule = 1;
        g_PromStart = 0x1000;
        g_BuildFinished = 0;
    }
    void TearDown() override
    {
        closeFeed();
        g_ChipStatementPos = SRC_POS{};
        g_CodeOptionBlockState = 3;
    }

    void feed(const std::string& text)
    {
        closeFeed();
        file_ = std::tmpfile();
        ASSERT_NE(file_, nullptr);
        std::fwrite(text.data(), 1, text.size(), file_);
        // A stream that was just written must be repositioned before it is read, and reading has
        // to start at the first character.
        std::rewind(file_);
        Asm_Begin_Input(file_, 1);
    }

    // The number of the last error reported since the message count was `from`, -1 for none
    // (found by its message text, the longest message that starts the entry).
    static int lastError(int from)
    {
        // Searches backwards so that the newest error decides, and stops at `from` so that errors
        // of earlier lines do not count.
        for (int i = g_MessageList.GetCount() - 1; i >= from; --i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            if (e.type != 2) continue;
            int best = 0;
            std::size_t bestLength = 0;
            for (int n = 1; n < kvx::kErrorCount; ++n) {
                const char* m = Asm_Error_Message(n);
                if (m == nullptr) continue;
                std::string message = m;
                // The reported text has real values where the table has format fields, so only the
                // part before the first % can be compared.
                message = message.substr(0, message.find('%'));
                // The longest match wins, so a short message that begins a longer one is not taken
                // for it. Because the comparison is strict, numbers with the same text yield the
                // lowest one. An empty prefix never matches.
                if (message.size() > bestLength && e.text.compare(0, message.size(), message) == 0) {
                    best = n;
                    bestLength = message.size();
                }
            }
            // Gives 0 for an error whose text fits no table entry, which differs from the -1 for
            // no error.
            return best;
        }
        return -1;
    }

    // One description line "KEY rest": the key word is read as .ASSEMBLY reads it, the rest by
    // the option reader. Returns the number of the error it reported, or -1.
    int optionLine(const std::string& line)
    {
        feed(line + "\n");
        const int from = g_MessageList.GetCount();
        kvx::runAtLevel([] {
            Asm_Scan_Raw(kRawWord);
            // Copied because g_TokenText is the scanner's own global, and the option reader goes
            // on scanning the rest of the line.
            const std::string key = g_TokenText;
            Chip_Option_Key_Line(key.c_str());
        });
        return lastError(from);
    }

    void defineAll(const std::vector<std::string>& lines)
    {
        for (const std::string& l : lines) ASSERT_EQ(optionLine(l), -1) << l;
    }

    // One .Code_Option statement's operands.
    int statement(const std::string& operands)
    {
        feed(operands + "\n");
        const int from = g_MessageList.GetCount();
        unwound_ = kvx::runAtLevel([] { Asm_Code_Option_Directive(); }) != kvx::kLevelCompleted;
        return lastError(from);
    }
    // Tells whether the last statement was left by unwinding; the error number alone does not show
    // that.
    bool unwound_ = false;

    // Looks through the whole message list, unlike lastError(), so an error from an earlier
    // statement of the same test counts too.
    static bool reported(int n)
    {
        std::string message = Asm_Error_Message(n);
        message = message.substr(0, message.find('%'));
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            if (e.type == kMessageError && e.text.compare(0, message.size(), message) == 0) return true;
        }
        return false;
    }
    static bool printed(const std::string& text)
    {
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            if (g_MessageList.GetAt(i).text.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    void closeFeed()
    {
        if (file_ != nullptr) std::fclose(file_);
        // Cleared so that a second call, such as the one in TearDown, does not close the same
        // stream again.
        file_ = nullptr;
    }
    std::FILE* file_ = nullptr;
};

// --- Definitions ------------------------------------------------------------------------------

struct PadCase {
    const char* line;
    std::size_t entries;   // name plus padded values
    bool error;
};

// The number of values is rounded up to 2, 4, 8 or 16, and the name adds one entry: one value
// gives 2 + 1 = 3, three give 4 + 1 = 5 and nine give 16 + 1 = 17. No value at all and a
// seventeenth value are both refused.
const PadCase kPadCases[] = {
    {"OPTION 0 Osc", 0, true},
    {"OPTION 0 Osc On", 3, false},
    {"OPTION 0 Osc On Off", 3, false},
    {"OPTION 0 Osc A B C", 5, false},
    {"OPTION 0 Osc A B C D E", 9, false},
    {"OPTION 0 Osc A B C D E F G H", 9, false},
    {"OPTION 0 Osc A B C D E F G H I", 17, false},
    {"OPTION 0 Osc 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", 17, false},
    {"OPTION 0 Osc 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", 0, true},
};

class OptionPadding : public CodeOptions, public ::testing::WithParamInterface<PadCase> {};

TEST_P(OptionPadding, PadsValuesToAPowerOfTwo)
{
    const PadCase& c = GetParam();
    const int r = optionLine(c.line);
    if (c.error) {
        EXPECT_EQ(r, 280);
        EXPECT_NE(g_StopAssembly, 0);
        return;
    }
    ASSERT_EQ(r, -1);
    EXPECT_EQ(g_CodeOptionFields[0].size(), c.entries);
    EXPECT_EQ(g_CodeOptionFields[0][0], "Osc");
    // The target is the number of the option just defined, here bit 0.
    EXPECT_EQ(g_OptionListTarget, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, OptionPadding, ::testing::ValuesIn(kPadCases));

TEST_F(CodeOptions, ThreeValuesMakeATwoBitFieldWhoseFourthValueIsOnlyANumber)
{
    defineAll({"OPTION 2 Osc RC x XT"});
    EXPECT_EQ(Chip_Option_Max_Value(g_CodeOptionFields[2]), 3);
    // Entry 0 is the name, so value v stands at entry v + 1, and the "x" with value 1 is found at
    // entry 2. It stays as an empty entry so that XT keeps value 2.
    EXPECT_EQ(g_CodeOptionFields[2][2], "");   // "X" is a value that cannot be chosen
    EXPECT_EQ(statement("Osc #3"), -1);
    EXPECT_EQ(Chip_Option_Current_Value(2), 3);
}

TEST_F(CodeOptions, FixedBitsSingleAndRange)
{
    defineAll({"OPTION 4 Fix_High", "OPTION 8 : 11 Fix_Low"});
    // Bit 4 alone is 1 << 4 = 0x10, and bits 8 to 11, both ends included, make 0xF00.
    EXPECT_EQ(g_OptionFixHigh, 0x10u);
    EXPECT_EQ(g_OptionFixLow, 0xF00u);
    EXPECT_TRUE(g_CodeOptionFields[4].empty());
}

struct BadLineCase {
    const char* line;
    // Every malformed line gives the same error, so this text is what tells a failing row from the
    // others.
    const char* why;
};

const BadLineCase kBadLines[] = {
    {"OPTION_FOO 0 Osc A B", "unknown suffix"},
    {"OPTION Osc A B", "no bit number"},
    {"OPTION 3", "nothing after the number"},
    {"OPTION 3 : 2 Fix_High", "range going down"},
    {"OPTION 3 : 4 Osc A B", "a range for a field"},
    {"OPTION_VIRTUAL", "virtual option without a name"},
};

class BadOptionLine : public CodeOptions, public ::testing::WithParamInterface<BadLineCase> {};

TEST_P(BadOptionLine, StopsWithFormatError)
{
    EXPECT_EQ(optionLine(GetParam().line), 280) << GetParam().why;
    EXPECT_NE(g_StopAssembly, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, BadOptionLine, ::testing::ValuesIn(kBadLines));

TEST_F(CodeOptions, SecondFieldAtTheSameBitAndSameVirtualNameAreRefused)
{
    defineAll({"OPTION 0 Osc A B", "OPTION_VIRTUAL Mode A B"});
    EXPECT_EQ(optionLine("OPTION 0 Other A B"), 280);
    // Neither the key word nor the virtual name depends on case, so MODE collides with Mode. The
    // count below shows that the refused line added nothing.
    EXPECT_EQ(optionLine("option_virtual MODE C D"), 280);
    EXPECT_EQ(g_VirtualOptionCount, 1);
}

TEST_F(CodeOptions, SeventeenthVirtualOptionIsRefused)
{
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(optionLine("OPTION_VIRTUAL V" + std::to_string(i) + " A B"), -1);
    }
    // Virtual options are numbered after the 64 option bits, so the sixteenth, with index 15, is
    // option 79.
    EXPECT_EQ(g_OptionListTarget, 64 + 15);
    EXPECT_EQ(optionLine("OPTION_VIRTUAL V16 A B"), 280);
    EXPECT_EQ(g_VirtualOptionCount, 16);
}

struct ModeCase {
    std::vector<std::string> lines;
    int mode;
    std::uint64_t limit;
    int romSize;
};

// Each set covers every bit up to its limit by a field or by fixed bits. In the second, nine
// values are padded to sixteen and fill bits 8 to 11, between fixed bits 0 to 7 and 12 to 15. The
// highest bit covered, 7, 15 or 63, goes with mode 0, 1 or 2. The ROM size ends 1 below the 0x1000
// of g_PromStart in modes 0 and 1, and 4 below it in mode 2.
const ModeCase kModeCases[] = {
    {{"OPTION 0 Osc A B C D", "OPTION 2 Wdt On Off", "OPTION 3 : 7 Fix_Low", "OPTION 0FFh"},
     0, 0xFF, 0x0FFF},
    {{"OPTION 0 : 7 Fix_High", "OPTION 8 Osc A B C D E F G H I", "OPTION 12 : 15 Fix_Low",
      "OPTION 0FFh"},
     1, 0xFFFF, 0x0FFF},
    {{"OPTION 0 : 15 Fix_Low", "OPTION 16 Sec A B", "OPTION 17 : 63 Fix_High", "OPTION 1FFh"},
     2, ~0ull, 0x0FFC},
};

class OptionWordMode : public CodeOptions, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(OptionWordMode, ClosingLineDerivesModeLimitAndRomSize)
{
    defineAll(GetParam().lines);
    EXPECT_EQ(g_OptionWordMode, GetParam().mode);
    EXPECT_EQ(g_OptionWordLimit, GetParam().limit);
    EXPECT_EQ(static_cast<int>(*g_RomSizePtr), GetParam().romSize);
}

INSTANTIATE_TEST_SUITE_P(Sets, OptionWordMode, ::testing::ValuesIn(kModeCases));

TEST_F(CodeOptions, UndefinedBitInsideTheOptionWordStopsTheAssembly)
{
    // Two values need only bit 0 and the fixed range starts at bit 2, so bit 1 is the hole. The
    // expected message calls it option 2.
    defineAll({"OPTION 0 Osc A B", "OPTION 2 : 7 Fix_Low"});
    optionLine("OPTION 0FFh");
    EXPECT_NE(g_StopAssembly, 0);
    EXPECT_TRUE(printed(".Assembly Option 2 not defined !!!"));
}

TEST_F(CodeOptions, CodeSizeReachingTheOtpBodyIsRefused)
{
    g_AsmFormat = 1;
    g_OtpBodySize = 0x100;
    *g_CodeSizePtr = 0x100;
    defineAll({"OPTION 0 : 7 Fix_Low"});
    EXPECT_EQ(optionLine("OPTION 0FFh"), 283);
    // Put back by hand, since this fixture's own lines do not set it for the next test.
    g_OtpBodySize = 0;
}

// --- Statements -------------------------------------------------------------------------------

class Statements : public CodeOptions {
protected:
    void SetUp() override
    {
        CodeOptions::SetUp();
        // Later numbers follow from this layout. Osc has bits 0 and 1 with RC 0, XT 1 and HS 2;
        // Wdt has bit 4 with Enable 0 and Disable 1; Package is virtual option 0 with DIP 0 and
        // SOP 1. Fixed bits fill the rest up to bit 15.
        defineAll({"OPTION 0 Osc RC XT HS", "OPTION 4 Wdt Enable Disable",
                   "OPTION_VIRTUAL Package DIP SOP", "OPTION 2 : 3 Fix_Low",
                   "OPTION 5 : 15 Fix_High", "OPTION 0FFh"});
    }
};

TEST_F(Statements, ValuesByNameNumberAndVirtual)
{
    EXPECT_EQ(statement("osc hs"), -1);
    EXPECT_EQ(statement("Wdt #1"), -1);
    EXPECT_EQ(statement("Package SOP ; comment"), -1);
    // HS is 2 and Disable is 1 << 4, together 0x12. The mask has both Osc bits although HS sets
    // only one: 0x03 + 0x10 = 0x13. The bits fixed high do not appear in this word.
    EXPECT_EQ(g_CodeOptionWords, 0x12u);
    EXPECT_EQ(g_CodeOptionSetMask, 0x13u);
    EXPECT_EQ(g_VirtualSetMask, 1u);
    EXPECT_EQ(g_VirtualValues[0], 1);
    EXPECT_EQ(g_VirtualValuesGiven[0], 1);
    EXPECT_EQ(Chip_Option_Current_Value(0), 2);
    // The number 64 asks for the first virtual option.
    EXPECT_EQ(Chip_Option_Current_Value(64), 1);
    EXPECT_FALSE(reported(kErrChkOptionNoDef1));
}

struct StatementErrorCase {
    const char* operands;
    int error;
    const char* why;
};

// The three Osc values are padded to four, so #3 is the highest number that fits.
const StatementErrorCase kStatementErrors[] = {
    {"Osc #7", kErrChkOptionNoDef1, "number above the highest value"},
    {"Osc #", kErrChkOptionNoDef1, "no number after #"},
};

class StatementError : public Statements,
                       public ::testing::WithParamInterface<StatementErrorCase> {};

TEST_P(StatementError, Reports)
{
    EXPECT_EQ(statement(GetParam().operands), GetParam().error) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(Operands, StatementError, ::testing::ValuesIn(kStatementErrors));

TEST_F(Statements, FieldNamedTwiceIsRedefinition)
{
    EXPECT_EQ(statement("Osc RC"), -1);
    EXPECT_EQ(statement("Osc XT"), 251);
    EXPECT_EQ(statement("Package DIP"), -1);
    // Repeating the very same value is refused as well; what counts is that the option was already
    // given.
    EXPECT_EQ(statement("Package DIP"), 251);
}

TEST_F(Statements, PlaceChipAndLibraryChecksComeFirst)
{
    g_CodeOptionBlockState = 3;
    EXPECT_EQ(statement("Osc RC"), 250);
    g_CodeOptionBlockState = 2;
    g_LibraryMode = 1;
    g_FirstModule = 0;
    EXPECT_EQ(statement("Osc RC"), 250);
    g_LibraryMode = 0;
    g_EvChipClass = 3;
    EXPECT_EQ(statement("Osc RC"), 74);
    // The E.V. chip class is still 3 here, so error 249 shows that the missing CHIP statement is
    // checked before the class.
    g_ChipStatementPos = SRC_POS{};
    EXPECT_EQ(statement("Osc RC"), 249);
    EXPECT_EQ(g_CodeOptionSetMask, 0u);
}

TEST_F(Statements, UnknownNameListsTheFieldsOnceThenReportsBriefly)
{
    EXPECT_EQ(statement("Speed Fast"), 253);
    EXPECT_FALSE(unwound_);   // reported without unwinding
    EXPECT_TRUE(printed("Please use the following code to defined .Code_Option"));
    EXPECT_TRUE(printed("   .Code_Option              Osc     RC/XT/HS"));
    EXPECT_TRUE(printed("   .Code_Option              Wdt     Enable/Disable"));
    const int listed = g_MessageList.GetCount();
    // Errors 253 and 254 share their text (found as 253 here): the later ones unwind and list
    // nothing.
    EXPECT_EQ(statement("Speed Slow"), 253);
    EXPECT_TRUE(unwound_);
    // A known field with an unknown value is unknown as well; the virtual options are not
    // searched then.
    EXPECT_EQ(statement("Osc Crystal"), 253);
    EXPECT_TRUE(unwound_);
    // The two later errors added one message each, so the list of fields was not printed again.
    EXPECT_EQ(g_MessageList.GetCount(), listed + 2);
}

// --- Statement lines --------------------------------------------------------------------------

TEST_F(Statements, LinesUseTheOwnNameAlternativeNamesAndHelp)
{
    EXPECT_EQ(Chip_Format_Option_Line(0, 1), "\t.Code_Option\tOsc\t\tXT");
    // Entry 3 is HS, value 2. Once its name is empty, the line has to give the value by number.
    g_CodeOptionFields[0][3] = "";
    EXPECT_EQ(Chip_Format_Option_Line(0, 2), "\t.Code_Option\tOsc\t\t#2");
    g_OptionTextLists[0] = {"Oscillator", "Resistor", "Crystal", "High speed"};
    g_OptionTextLists[1] = {"label help", "", "a quartz\rcrystal"};
    g_OptionTextListCount = 2;
    // Both arrays hold an index into g_OptionTextLists: list 0 supplies the alternative names and
    // list 1 the help. In each list entry 0 belongs to the field and value v is at entry v + 1.
    g_OptionAltNames[0] = 0;
    g_OptionHelp[0] = 1;
    // Value 1 takes "Crystal" and the help text at entry 2, whose carriage return becomes a blank
    // to keep the statement on one line.
    EXPECT_EQ(Chip_Format_Option_Line(0, 1),
              "\t.Code_Option\tOsc\t\t#1     ; Oscillator = Crystal\t; a quartz crystal");
    // The help entry for value 0 is empty, so the line ends after the alternative name.
    EXPECT_EQ(Chip_Format_Option_Line(0, 0), "\t.Code_Option\tOsc\t\t#0     ; Oscillator = Resistor");
    EXPECT_EQ(Chip_Shown_Field_Names(0), &g_OptionTextLists[0]);
    // No alternative list was set for the virtual option, so its own names are returned.
    EXPECT_EQ(Chip_Shown_Virtual_Names(0), &g_VirtualOptions[0]);
    g_CodeOptionFields[8] = {"Security", "On", "Off"};
    // A name of eight characters already reaches the next tab stop, so one tab follows instead of
    // two.
    EXPECT_EQ(Chip_Format_Option_Line(8, 1), "\t.Code_Option\tSecurity\tOff");
}

TEST_F(Statements, ResetForgetsDefinitionsAndValues)
{
    EXPECT_EQ(statement("Osc HS"), -1);
    Chip_Reset_Code_Options();
    EXPECT_TRUE(g_CodeOptionFields[0].empty());
    EXPECT_EQ(g_VirtualOptionCount, 0);
    EXPECT_EQ(g_CodeOptionWords, 0u);
    EXPECT_EQ(g_CodeOptionSetMask, 0u);
    // Option 79 is the last virtual one, 64 + 15, so this checks the far end of the array.
    EXPECT_EQ(g_OptionAltNames[79], kNoOptionList);
    EXPECT_EQ(g_OptionListTarget, -1);
}

// --- Block writer -----------------------------------------------------------------------------

class BlockWriter : public Statements {
protected:
    void SetUp() override
    {
        Statements::SetUp();
        kvx::installDiskSourceWriter();
        // The list must be empty first, so that path_ becomes file 0, the number that the
        // positions in these tests use.
        g_SourceFiles.clear();
        kvx::addSourceFile(path_);
    }
    void TearDown() override
    {
        kvx::installEditServices({});
        Ide_Reset_Services();
        g_SourceFiles.clear();
        Statements::TearDown();
    }
    void writeSource(const std::string& text)
    {
        // Binary mode keeps the line ends exactly as given. The stream is a temporary, so the file
        // is closed and complete when the statement ends.
        std::ofstream(path_, std::ios::binary) << text;
    }
    std::string readSource()
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A statement at a line of the source file.
    void given(const std::string& operands, std::uint32_t line)
    {
        ASSERT_EQ(statement(operands), -1);
        // Works only for the three names of the Statements fixture: Package is option 64, a
        // capital O means Osc at bit 0, and anything else is taken for Wdt at bit 4.
        const int index = operands.rfind("Package", 0) == 0 ? 64 : (operands[0] == 'O' ? 0 : 4);
        // The statement was read from the temporary input, so its position is replaced by one in
        // the source that the writer will edit.
        g_OptionStatementPos[index] = SRC_POS{};
        g_OptionStatementPos[index].line = line;
        g_OptionStatementPos[index].file = 0;
    }
    kvxtest::TempFolder temp_{"codeopt"};
    // Built from temp_, which therefore has to be declared before it.
    std::string path_ = temp_.file("block.asm");
};

TEST_F(BlockWriter, NothingMissingOrChangedWritesNothing)
{
    writeSource("x\r\n");
    given("Osc RC", 3);
    given("Wdt Enable", 4);
    given("Package DIP", 5);
    // All three options are given and keep their values, so there is nothing to insert or replace.
    EXPECT_EQ(Chip_Write_Code_Option_Block(0, 0, 0, 0), 0);
    EXPECT_EQ(g_BuildFinished, 0);
    EXPECT_EQ(readSource(), "x\r\n");
}

TEST_F(BlockWriter, SourceWithoutBlockGetsOneAfterTheChipLine)
{
    writeSource("\tCHIP\tTEST\r\n\tNOP\r\n");
    g_ChipStatementPos.file = 0;
    g_CodeOptionWords = 0x12;   // the code-option pass chose HS and Disable
    g_VirtualValues[0] = 1;
    // The mask 0x13 names Osc with 0x03 and Wdt with 0x10 as missing. Package is in no argument;
    // it counts as missing because g_VirtualSetMask is still 0. Virtual options are written first,
    // then the fields from the highest bit down.
    EXPECT_EQ(Chip_Write_Code_Option_Block(0x13, 0, 0, 0), 1);
    EXPECT_EQ(g_BuildFinished, 1);
    EXPECT_EQ(readSource(),
              "\tCHIP\tTEST\r\n"
              "//{{TARVO_CODE_OPTION\r\n"
              "\t.Code_Option\tPackage\t\tSOP\r\n"
              "\t.Code_Option\tWdt\t\tDisable\r\n"
              "\t.Code_Option\tOsc\t\tHS\r\n"
              "//}}TARVO_CODE_OPTION\r\n"
              "\tNOP\r\n");
}

TEST_F(BlockWriter, RuleForcedOptionsAreNotInserted)
{
    writeSource("\tCHIP\tTEST\n");
    g_ChipStatementPos.file = 0;
    // Bit 4 hides Wdt and bit 0 of g_RuleFixedVirtual holds back Package, which leaves Osc alone.
    // The source ends its lines with a bare newline, and the inserted lines do the same.
    g_RuleHiddenBits = 0x10;
    g_RuleFixedVirtual = 1;
    EXPECT_EQ(Chip_Write_Code_Option_Block(0x13, 0, 0, 0), 1);
    EXPECT_EQ(readSource(),
              "\tCHIP\tTEST\n//{{TARVO_CODE_OPTION\n\t.Code_Option\tOsc\t\tRC\n"
              "//}}TARVO_CODE_OPTION\n");
}

TEST_F(BlockWriter, ChangedStatementIsRewrittenAndMissingOneInsertedInTheBlock)
{
    writeSource("\tCHIP\tTEST\r\n//{{TARVO_CODE_OPTION\r\n\t.Code_Option\tOsc\tRC\r\n"
                "\t.Code_Option\tPackage\tDIP\r\n//}}TARVO_CODE_OPTION\r\n");
    g_CodeOptionBlockStart.line = 2;
    g_CodeOptionBlockEnd = 5;
    given("Osc RC", 3);
    given("Package DIP", 4);
    g_CodeOptionWords = (g_CodeOptionWords & ~3ull) | 1;   // the pass changed Osc to XT
    g_VirtualValues[0] = 1;                                  // and the package to SOP
    EXPECT_EQ(Chip_Write_Code_Option_Block(0x10, 0, 0x3, 0), 1);
    EXPECT_EQ(readSource(),
              "\tCHIP\tTEST\r\n//{{TARVO_CODE_OPTION\r\n\t.Code_Option\tOsc\t\tXT\r\n"
              "\t.Code_Option\tPackage\t\tSOP\r\n\t.Code_Option\tWdt\t\tEnable\r\n"
              "//}}TARVO_CODE_OPTION\r\n");
    EXPECT_EQ(g_CodeOptionSetMask, 0u);
    EXPECT_EQ(g_VirtualSetMask, 0u);
}

TEST_F(BlockWriter, MissingBitsOutsideEveryFieldWriteNothing)
{
    writeSource("\tCHIP\tTEST\n");
    g_ChipStatementPos.file = 0;
    // Bits 2 and 3 are fixed and the second mask meets no field either, so the missing Package is
    // the only reason to write.
    EXPECT_EQ(Chip_Write_Code_Option_Block(0x0C, 0x8000'0000u, 0, 0), 1);   // the virtual one
    EXPECT_EQ(readSource(),
              "\tCHIP\tTEST\n//{{TARVO_CODE_OPTION\n\t.Code_Option\tPackage\t\tDIP\n"
              "//}}TARVO_CODE_OPTION\n");
    // Marks Package as given, which removes that last reason, so the next call returns 0 and
    // leaves the file alone.
    g_VirtualSetMask = 1;
    writeSource("\tCHIP\tTEST\n");
    EXPECT_EQ(Chip_Write_Code_Option_Block(0x0C, 0x8000'0000u, 0, 0), 0);
    EXPECT_EQ(readSource(), "\tCHIP\tTEST\n");
}

TEST_F(BlockWriter, FileThatCannotBeOpenedStopsTheWriter)
{
    fs::remove(path_);
    g_ChipStatementPos.file = 0;
    // The result is 1 although nothing could be written, so 1 alone does not prove that the block
    // is in the file.
    EXPECT_EQ(Chip_Write_Code_Option_Block(0x13, 0, 0, 0), 1);
    EXPECT_FALSE(fs::exists(path_));
}

}  // namespace
