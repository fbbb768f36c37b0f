// Tests of the code-option rules: rule sections of a description file in the test's own program
// folder compiled into rule programs, the words they compile to, and their runs over the
// option values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../asm/source_case_fixture.h"
#include "asm/structured_logic.h"
#include "codegen/code_options.h"
#include "codegen/option_rules.h"

namespace fs = std::filesystem;

namespace {

// Compiles small option-rule sections and checks three things: the 16-bit words they become, the
// errors they raise and what running them does to the option values. The fixture builds a program
// folder holding USE_INC2 and a chip with two one-bit fields and one virtual option. compile()
// writes the section to the chip's INC file and loads it into code_ and pos_, and words() reads
// the result back. A run takes its program from g_RuleCode and works on global option words,
// virtual values and masks, so a test sets these first and reads them afterwards.
class OptionRules : public kvxtest::SourceCase {
protected:
    void SetUp() override
    {
        SourceCase::SetUp();
        savedProgramFolder_ = kvx::programFolder();
        program_ = dir_ + "/prog/";
        fs::create_directories(program_ + "USE_INC2");
        kvx::setProgramFolder(program_);
        Ide_Reset_Paths();
        Asm_Reset_Pass();
        Chip_Reset_Code_Options();
        g_ChipName = "RULECHIP";
        // Field A at bit 0 (x, w), field B at bit 1 (y, z), virtual option V (on, off).
        g_CodeOptionFields[0] = {"A", "x", "w"};
        // The second string is value 0 and the third is value 1, each stored at the field's own
        // bit. A g_CodeOptionWords of 2 therefore means A = x and B = z.
        g_CodeOptionFields[1] = {"B", "y", "z"};
        g_VirtualOptions[0] = {"V", "on", "off"};
        g_VirtualOptionCount = 1;
        g_CodeOptionWords = 0;
    }

    void TearDown() override
    {
        kvx::setProgramFolder(savedProgramFolder_);
        Ide_Reset_Paths();
        // A successful load leaves g_RuleCode pointing into code_, which dies with the fixture, so
        // the pointer must be dropped before the next test.
        g_RuleCode = nullptr;
        SourceCase::TearDown();
    }

    // Compiles a section made of the lines; the words up to the end word.
    int compile(const std::vector<std::string>& lines, const std::string& head = "")
    {
        std::string text = head + "; description\r\n//{{TARVO_OPTION_RULE\r\n";
        for (const std::string& l : lines)
            text += l + "\r\n";
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before the loader opens the file.
        std::ofstream(program_ + "USE_INC2/RULECHIP.INC", std::ios::binary) << text;
        // Messages and the output and stop flags are global. Resetting them here lets a test
        // compile twice without the first result showing in the second.
        Asm_Reset_Message_List();
        g_OutputOk = 1;
        g_StopAssembly = 0;
        // The filler keeps words of an earlier compile in the same test from passing for new
        // output.
        for (auto& w : code_)
            w = 0xEEEE;
        // An arbitrary mark: loading rules must leave the assembler's location counter as it was.
        g_LocationCounter = 77;
        const int ok = Chip_Load_Option_Rules(code_, pos_);
        EXPECT_EQ(g_LocationCounter, 77u);
        return ok;
    }

    std::vector<std::uint16_t> words() const
    {
        std::vector<std::uint16_t> out;
        // Copying stops at the first word equal to kRuleEnd, which is 6, and that word is
        // included. An operand of 6 would end the list too, so programs compared through words()
        // must avoid it.
        for (int i = 0; i < kRuleProgramWords; ++i) {
            out.push_back(code_[i]);
            if (code_[i] == kRuleEnd)
                break;
        }
        return out;
    }

    std::uint16_t code_[kRuleProgramWords] = {};
    // Runs parallel to code_: entry i is the source position of the statement that produced word
    // i.
    SRC_POS pos_[kRuleProgramWords] = {};
    std::string savedProgramFolder_;
    std::string program_;
};

using Words = std::vector<std::uint16_t>;

TEST_F(OptionRules, OnlyEndpCompilesToTheEndWordAndTheRunClearsTheMasks)
{
    ASSERT_EQ(compile({"ENDP"}), 1) << messages();
    EXPECT_EQ(words(), Words{6});
    // Nonzero values beforehand prove that the run itself clears the masks, even when the program
    // holds nothing but the end word.
    g_RuleFixedBits = g_RuleHiddenBits = 5;
    g_RuleFixedVirtual = g_RuleHiddenVirtual = 1;
    Chip_Run_Option_Rules();
    EXPECT_EQ(g_RuleFixedBits, 0u);
    EXPECT_EQ(g_RuleHiddenBits, 0u);
    EXPECT_EQ(g_RuleFixedVirtual, 0u);
    EXPECT_EQ(g_RuleHiddenVirtual, 0u);
}

TEST_F(OptionRules, IfBranchesPastItsPartWhenTheOptionDiffers)
{
    ASSERT_EQ(compile({"IF A == x {", "  B = y", "}", "ENDP"}), 1) << messages();
    // Words 0 to 3 are the condition: opcode 1, field 0, value 0 and the branch target 7, an
    // absolute index into the program. Words 4 to 6 fix field 1 to value 0, and index 7 holds the
    // end word.
    EXPECT_EQ(words(), (Words{1, 0, 0, 7, 2, 1, 0, 6}));
    // The fix statement's position names the rule line (marker line 2, statement line 4).
    EXPECT_EQ(pos_[4].line, 4u);
}

TEST_F(OptionRules, ElseRunsWhenTheConditionFails)
{
    ASSERT_EQ(compile({"IF A == w && V != off {", "  B = z", "} ", "ELSE {", "  B = y",
                       "  Option_Hide V off", "}", "ENDP"}),
              1)
        << messages();
    struct Run {
        std::uint64_t value;
        int virt;
        std::uint64_t expectValue;
        std::uint64_t fixed;
        std::uint32_t hiddenVirtual;
    };
    // Only the first row meets both conditions (A = w, V = on): B = z raises 1 to 3. The other
    // three fail on V or on A and take the ELSE part, where B = y clears bit 1 (2 becomes 0) and V
    // is hidden. The fixed mask is 2 in each row, because it marks B's bit whichever value was
    // forced.
    for (const Run& r : {Run{1, 0, 3, 2, 0}, Run{1, 1, 1, 2, 1}, Run{0, 0, 0, 2, 1},
                         Run{2, 0, 0, 2, 1}}) {
        g_CodeOptionWords = r.value;
        g_VirtualValues[0] = static_cast<std::uint8_t>(r.virt);
        g_RuleCode = code_;
        Chip_Run_Option_Rules();
        EXPECT_EQ(g_CodeOptionWords, r.expectValue) << r.value << "/" << r.virt;
        EXPECT_EQ(g_RuleFixedBits, r.fixed);
        EXPECT_EQ(g_RuleHiddenVirtual, r.hiddenVirtual);
    }
}

TEST_F(OptionRules, AnEmptyElsePartTakesItsJumpBack)
{
    ASSERT_EQ(compile({"IF A == x {", "B = y", "}", "ENDP"}), 1);
    // The program without ELSE is the reference. An ELSE part with no statements must leave no
    // jump behind, so both sources have to give identical words.
    const Words plain = words();
    ASSERT_EQ(compile({"IF A == x {", "B = y", "}", "ELSE {", "}", "ENDP"}), 1) << messages();
    EXPECT_EQ(words(), plain);
}

TEST_F(OptionRules, NestedIfWithElseBeforeAnElseDoesNotFallIntoIt)
{
    ASSERT_EQ(compile({"IF A == x {", "IF B == y {", "V = on", "}", "ELSE {", "V = off", "}",
                       "}", "ELSE {", "B = z", "}", "ENDP"}),
              1)
        << messages();
    for (std::uint64_t v = 0; v < 4; ++v) {
        g_CodeOptionWords = v;
        // 7 is neither on (0) nor off (1), so finding it after the run shows that V was not
        // written.
        g_VirtualValues[0] = 7;
        g_RuleCode = code_;
        Chip_Run_Option_Rules();
        // Bit 0 clear means A = x: the inner IF picks V from bit 1 and B must stay as it was. If
        // the inner part ran on into the outer ELSE, v = 0 would end as 2. With bit 0 set, just
        // the outer ELSE runs, so 1 becomes 3.
        if ((v & 1) == 0) {
            EXPECT_EQ(g_CodeOptionWords, v) << v;
            EXPECT_EQ(g_VirtualValues[0], (v & 2) ? 1 : 0) << v;
        } else {
            EXPECT_EQ(g_CodeOptionWords, v | 2) << v;
            EXPECT_EQ(g_VirtualValues[0], 7) << v;
        }
    }
}

TEST_F(OptionRules, OptionNamesAndHelpTexts)
{
    g_CodeOptionFields[3] = {"Bit3", "a", "b"};
    ASSERT_EQ(compile({"Option 3 Clock Fast Slow", ".Help {", "  Clock : \"The clock\"",
                       "  Slow : \"Half \" \"speed\"", "}", "ENDP"}),
              1)
        << messages();
    // The option statement is opcode 4, text list 0 and option 3. The help statement is opcode 5
    // and text list 1, with no option number, because it belongs to the option named before it.
    EXPECT_EQ(words(), (Words{4, 0, 3, 5, 1, 6}));
    g_RuleCode = code_;
    Chip_Run_Option_Rules();
    EXPECT_EQ(g_OptionAltNames[3], 0);
    EXPECT_EQ(g_OptionHelp[3], 1);
    EXPECT_EQ(g_OptionTextLists[0], (CODE_OPTION_FIELD{"Clock", "Fast", "Slow"}));
    // Help texts are matched to the option's name and values by word. Fast has no line and stays
    // empty, and the two quoted pieces for Slow are joined into one text.
    EXPECT_EQ(g_OptionTextLists[1], (CODE_OPTION_FIELD{"The clock", "", "Half speed"}));
}

struct RuleError {
    const char* name;
    std::vector<std::string> lines;
    int error;
};

void PrintTo(const RuleError& c, std::ostream* os)
{
    *os << c.name;
}

// Each row breaks one rule and names the message it must raise. Words are split at blanks, so B=y
// counts as a single unknown word, and #2 is out of range because a field has just the values 0
// and 1.
const RuleError kRuleErrors[] = {
    {"fixWithoutBlanksIsOneWord", {"B=y", "ENDP"}, kErrChkOptionNoDef1},
    {"unknownValue", {"B = q", "ENDP"}, kErrChkOptionNoDef1},
    {"numberAboveHighestValue", {"B = #2", "ENDP"}, kErrOverRange},
    {"missingEquals", {"B y", "ENDP"}, kErrChkOptionRule},
    {"unknownOptionInCondition", {"IF Q == x {", "}", "ENDP"}, kErrChkOptionRule},
    {"badOperator", {"IF A = x {", "}", "ENDP"}, kErrChkOptionRule},
    {"trailingWord", {"B = y z", "ENDP"}, kErrDetropChar},
    {"helpWithoutTarget", {".Help {", "}", "ENDP"}, kErrChkOptionPos2},
    {"ifLeftOpen", {"IF A == x {", "ENDP"}, kErrLossEndIf},
    {"noEndp", {"B = y"}, kErrChkOptionRule},
    {"noEndpAfterAnIf", {"IF A == x {", "B = y", "}"}, kErrChkOptionRule},
};

class RuleErrors : public OptionRules, public ::testing::WithParamInterface<RuleError> {};

TEST_P(RuleErrors, FailTheCompilation)
{
    const RuleError& c = GetParam();
    EXPECT_EQ(compile(c.lines), 0);
    EXPECT_TRUE(reported(c.error)) << messages();
    // A failed load must leave no program behind, so that a later run cannot execute a half-built
    // one.
    EXPECT_EQ(g_RuleCode, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, RuleErrors, ::testing::ValuesIn(kRuleErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionRules, MissingSectionOrFileGivesNoProgram)
{
    // The file exists here but has no rule marker. Further down it is removed altogether, and both
    // cases must return 0.
    std::ofstream(program_ + "USE_INC2/RULECHIP.INC", std::ios::binary) << "; nothing\r\n";
    EXPECT_EQ(Chip_Load_Option_Rules(code_, pos_), 0);
    fs::remove(program_ + "USE_INC2/RULECHIP.INC");
    EXPECT_EQ(Chip_Load_Option_Rules(code_, pos_), 0);
    EXPECT_EQ(g_RuleCode, nullptr);
}

TEST_F(OptionRules, SectionInTheIncludedFile)
{
    // The text before the marker is skipped in the included file as well. B = z then compiles to
    // opcode 2, field 1, value 1.
    std::ofstream(program_ + "USE_INC2/OTHER.INC", std::ios::binary)
        << "x\r\n//{{TARVO_OPTION_RULE\r\nB = z\r\nENDP\r\n";
    std::ofstream(program_ + "USE_INC2/RULECHIP.INC", std::ios::binary)
        << "INCLUDE OTHER.INC\r\n";
    ASSERT_EQ(Chip_Load_Option_Rules(code_, pos_), 1) << messages();
    EXPECT_EQ(words(), (Words{2, 1, 1, 6}));
}

TEST_F(OptionRules, ASectionLongerThanTheProgramIsRefused)
{
    // Each fix statement takes three words, so 400 of them and the end word need 1201, more than
    // kRuleProgramWords allows.
    std::vector<std::string> lines(400, "B = y");
    lines.push_back("ENDP");
    EXPECT_EQ(compile(lines), 0);
    EXPECT_TRUE(reported(kErrOverRange)) << messages();
    EXPECT_EQ(g_RuleCode, nullptr);
}

TEST_F(OptionRules, ViolationsAfterARun)
{
    g_CodeOptionSetMask = 1;
    g_VirtualSetMask = 1;
    g_CodeOptionWords = 0;
    // Bit 0 counts as set by the source and bit 1 does not. The second argument's bits must each
    // be set by the source or fixed by a rule, which is why 2 fails until g_RuleFixedBits covers
    // it.
    EXPECT_EQ(Chip_Option_Rules_Violated(0, 0), 0);
    EXPECT_NE(Chip_Option_Rules_Violated(1, 0), 0);  // a bit the source set was changed
    EXPECT_NE(Chip_Option_Rules_Violated(0, 2), 0);  // a missing bit nobody forces
    g_RuleFixedBits = 2;
    EXPECT_EQ(Chip_Option_Rules_Violated(0, 2), 0);
    g_VirtualSetMask = 0;
    EXPECT_NE(Chip_Option_Rules_Violated(0, 0), 0);  // virtual option neither set nor forced
    g_RuleHiddenVirtual = 1;
    EXPECT_EQ(Chip_Option_Rules_Violated(0, 0), 0);
}

TEST_F(OptionRules, TheChipResetDropsTheProgram)
{
    ASSERT_EQ(compile({"ENDP"}), 1);
    // The loader keeps a pointer to the caller's array, not a copy, so the array must outlive its
    // use or be dropped by a reset.
    EXPECT_EQ(g_RuleCode, code_);
    Chip_Reset_Parameters();
    EXPECT_EQ(g_RuleCode, nullptr);
}

TEST_F(OptionRules, NameLookupsIgnoreCase)
{
    EXPECT_EQ(Chip_Find_Option_By_Name("b"), 1);
    // Virtual options are numbered from 64 up, so one integer can name either kind; -1 means that
    // no option has the name.
    EXPECT_EQ(Chip_Find_Option_By_Name("v"), 64);
    EXPECT_EQ(Chip_Find_Option_By_Name("Q"), -1);
    EXPECT_EQ(Chip_Find_Option_Value(1, "Z"), 1);
    EXPECT_EQ(Chip_Find_Option_Value(64, "off"), 1);
    EXPECT_EQ(Chip_Find_Option_Value(1, "q"), -1);
}

}  // namespace
