// Conditional assembly and forced errors through whole sources: which lines are assembled, the
// misplaced and missing block words, the four tests, and the forced errors.
#include "source_case_fixture.h"

#include <string>
#include <vector>

namespace {

using kvxtest::SourceCase;
using Lines = std::vector<std::string>;

// One source with its expected outcome, checked by SelectTest. The rows are filled in by position,
// so a field added or moved here means changing each row. An error above 0 only has to appear
// among the messages, while 0 and -1 pin the total count.
struct SelectCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // characters GoogleTest accepts there: letters, digits and underscores.
    const char* name;
    Lines source;
    Lines echoed;      // the ECHO texts that were assembled, in order
    int error;         // error expected (0: none at all; -1: exactly one, not error 12)
    bool stopped;      // the assembly is expected to stop
};

// Each ECHO carries its own text, so the echoed list shows which branch ran. In the first row IF 0
// and ELSEIF 0 fail, ELSEIF 1 is taken and ELSE is passed over, leaving L3 and then after. In the
// second row NEVERDEFINED would be reported if it were evaluated, so the expected error count of 0
// proves that the ELSEIF behind a taken branch is not tested.
const SelectCase kSelectCases[] = {
    {"ElseifChainTakesTheFirstTrueBranch",
     {"IF 0", "ECHO L1", "ELSEIF 0", "ECHO L2", "ELSEIF 1", "ECHO L3", "ELSE", "ECHO L4",
      "ENDIF", "ECHO after"},
     {"L3", "after"}, 0, false},
    {"TakenBranchSkipsElseifWithoutEvaluatingIt",
     {"IF 1", "ECHO L1", "ELSEIF NEVERDEFINED", "ECHO L2", "ELSE", "ECHO L3", "ENDIF"},
     {"L1"}, 0, false},
    {"NestedBlockInsideSkippedLinesIsFollowed",
     {"IF 0", "IF 1", "ECHO L1", "ELSE", "ECHO L2", "ENDIF", "ELSE", "ECHO L3", "ENDIF"},
     {"L3"}, 0, false},
    {"NestedElseifInsideSkippedLines",
     {"IF 0", "IF 0", "ELSEIF 1", "ECHO L1", "ELSE", "ECHO L2", "ENDIF", "ELSEIF 1", "ECHO L3",
      "ENDIF"},
     {"L3"}, 0, false},
    {"IfeOpensOnZero", {"IFE 0", "ECHO yes", "ELSE", "ECHO no", "ENDIF"}, {"yes"}, 0, false},
    {"ElseAfterFalseIfIsAssembled", {"IF 2-2", "ECHO a", "ELSE", "ECHO b", "ENDIF"}, {"b"}, 0,
     false},
    {"SecondElseStops", {"IF 1", "ELSE", "ELSE", "ENDIF", "ECHO after"}, {}, kErrDetropElse, true},
    {"ElseifAfterElseStops",
     {"IF 0", "ELSE", "ELSEIF 1", "ENDIF", "ECHO after"}, {}, kErrDetropElseif, true},
    {"EndifWithoutIfStops", {"ENDIF", "ECHO after"}, {}, kErrDetropEndif, true},
    {"ElseWithoutIfStops", {"ELSE", "ECHO after"}, {}, kErrDetropElse, true},
    {"MissingEndifInTakenBranch", {"IF 1", "ECHO in"}, {"in"}, kErrLossEndif, true},
    {"MissingEndifWhileSkipping", {"IF 0", "ECHO in"}, {}, kErrLossEndif, true},
    // The defined label makes the inner IF an ordinary skipped line, so the first ENDIF closes
    // the outer block and the second one has no block left.
    {"DefinedLabelHidesSkippedIf",
     {"DONE:", "IF 0", "DONE: IF 1", "ECHO inner", "ENDIF", "ECHO outer", "ENDIF",
      "ECHO after"},
     {"outer"}, kErrDetropEndif, true},
    {"UndefinedLabelDoesNotHideSkippedIf",
     {"IF 0", "FRESH: IF 1", "ECHO inner", "ENDIF", "ECHO outer", "ENDIF", "ECHO after"},
     {"after"}, 0, false},
    {"ExtraTextAfterValueStops", {"IF 1 2", "ECHO in", "ENDIF"}, {}, kErrDetropChar, true},
    // The undefined name is the one fault: the IF counts it as 0 and the assembly goes on.
    {"ErrorInsideValueCountsAsZero",
     {"IF UNKNOWNNAME+1", "ECHO in", "ELSE", "ECHO else", "ENDIF", "ECHO after"},
     {"else", "after"}, -1, false},
};

// Takes the source helpers from SourceCase and the current row from WithParamInterface, so a row
// needs no code of its own.
class SelectTest : public SourceCase, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectTest, AssemblesTheSelectedLines)
{
    const SelectCase& c = GetParam();
    assembleLines(c.source);
    // Compares the whole list, so a missing line, a line too many or a changed order fails. In the
    // rows that stop, the absent "after" shows that nothing behind the faulty line was assembled.
    EXPECT_EQ(echoes(), c.echoed) << messages();
    if (c.error > 0) {
        EXPECT_TRUE(reported(c.error)) << messages();
    } else if (c.error == 0) {
        EXPECT_EQ(errorCount(), 0) << messages();
    } else {
        // For the row marked -1 the undefined name must give the only message. Were the rest of
        // the expression, the +1, taken as extra text behind the value, kErrDetropChar would be
        // reported as well.
        EXPECT_EQ(errorCount(), 1) << messages();
        EXPECT_FALSE(reported(kErrDetropChar)) << messages();
    }
    // The flag is turned into a bool first because it is compared with one; any nonzero value
    // counts as stopped.
    EXPECT_EQ(g_StopAssembly != 0, c.stopped) << messages();
    // Holds for each row, also for MissingEndifWhileSkipping, whose source ends while lines are
    // still being skipped. The skipping state must not outlast the assembly.
    EXPECT_EQ(g_IfSkipping, 0);
}

INSTANTIATE_TEST_SUITE_P(Conditionals, SelectTest, ::testing::ValuesIn(kSelectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The tests, each as an IF form with "yes" in its taken branch and "no" in its ELSE.
struct TestCase {
    // Used as the test name suffix, under the same rules as in SelectCase.
    const char* name;
    // Lines placed ahead of the tested one, such as the definitions it refers to; empty when the
    // condition stands alone.
    Lines before;
    // Only the opening IF form. The test adds the two branches and the ENDIF itself.
    const char* line;
    // The branch expected even when an error is reported: IFNB x gives kErrCondiction and still
    // assembles its "yes" branch.
    bool taken;
    int error;  // reported but not stopping (0: none)
};

// An operand without its brackets counts as not blank, hence false for IFB x and true for IFNB x.
// Text macros are expanded inside brackets, so IFIDN <T>,<abc> compares abc with abc. IFDEF looks
// up the name itself: T is defined although its text names something unknown. In <a!>b> the
// exclamation mark keeps the first closer as part of the text.
const TestCase kTestCases[] = {
    {"BlankEmptyBrackets", {}, "IFB <>", true, 0},
    {"BlankSpacedBrackets", {}, "IFB < >", true, 0},
    {"BlankWithText", {}, "IFB <x>", false, 0},
    {"NotBlankWithText", {}, "IFNB <x>", true, 0},
    {"BlankWithoutBracket", {}, "IFB x", false, kErrCondiction},
    {"NotBlankWithoutBracketOpens", {}, "IFNB x", true, kErrCondiction},
    {"BlankMissingCloser", {}, "IFB <x", false, kErrCondiction},
    {"BlankTextMacroExpanded", {"E TEXTEQU <>"}, "IFB <E>", true, 0},
    {"IdentityExact", {}, "IFIDN <abc>,<abc>", true, 0},
    {"IdentityCaseMatters", {}, "IFIDN <abc>,<ABC>", false, 0},
    {"IdentityIgnoringCase", {}, "IFIDNI <abc>,<ABC>", true, 0},
    {"IdentityOfTextMacro", {"T TEXTEQU <abc>"}, "IFIDN <T>,<abc>", true, 0},
    {"IdentityOfChipName", {"  CHIP KVX8T256"}, "IFIDN <@TVQ_CPU_NAME>,<KVX8T256>", true, 0},
    {"DifferentTexts", {}, "IFDIF <a>, <b>", true, 0},
    {"DifferentIgnoringCase", {}, "IFDIFI <a>,<A>", false, 0},
    {"IdentityWithEscapedCloser", {}, "IFIDN <a!>b>,<a!>b>", true, 0},
    {"DefinedForwardReferenceOnly", {"  CHIP KVX8T256", "  DW LATER"}, "IFDEF LATER", false, 0},
    {"DefinedKeyword", {}, "IFDEF ENDIF", true, 0},
    {"DefinedNothing", {}, "IFDEF", false, 0},
    {"DefinedValue", {"V EQU 3"}, "IFDEF V", true, 0},
    {"NotDefinedUnknown", {}, "IFNDEF UNKNOWNNAME", true, 0},
    {"DefinedTextMacroNotExpanded", {"T TEXTEQU <UNKNOWNNAME>"}, "IFDEF T", true, 0},
    {"DefinedWithExtraText", {"V EQU 3"}, "IFDEF V W", true, kErrDetropChar},
};

class ConditionTest : public SourceCase, public ::testing::WithParamInterface<TestCase> {};

TEST_P(ConditionTest, OpensByItsTest)
{
    const TestCase& c = GetParam();
    Lines source = c.before;
    // The tested line follows its preparation, and "ECHO end" stands behind the ENDIF. It is
    // assembled whichever branch was taken, so its echo shows that the block was closed and the
    // assembly went on.
    source.insert(source.end(), {c.line, "ECHO yes", "ELSE", "ECHO no", "ENDIF", "ECHO end"});
    assembleLines(source);
    // Exactly one branch may speak. Both branches, or neither, would give a list of another
    // length.
    const Lines expected = {c.taken ? "yes" : "no", "end"};
    EXPECT_EQ(echoes(), expected) << messages();
    if (c.error != 0) {
        EXPECT_TRUE(reported(c.error)) << messages();
    } else {
        EXPECT_EQ(errorCount(), 0) << messages();
    }
    // Applies to the rows with errors too. Extra text behind IFDEF V is reported and passed over,
    // whereas the same kErrDetropChar behind the value in "IF 1 2" stops the assembly in
    // kSelectCases.
    EXPECT_FALSE(g_StopAssembly) << messages();
}

INSTANTIATE_TEST_SUITE_P(Conditionals, ConditionTest, ::testing::ValuesIn(kTestCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first operand has no brackets. IFB x reports the same error and carries on, but an identity
// test stops the assembly, so neither "in" nor "after" is echoed.
TEST_F(SourceCase, MalformedIdentityTestStops)
{
    assembleLines({"IFIDN abc,<abc>", "ECHO in", "ENDIF", "ECHO after"});
    EXPECT_TRUE(reported(kErrCondiction)) << messages();
    EXPECT_TRUE(g_StopAssembly);
    EXPECT_TRUE(echoes().empty()) << messages();
}

// The ELSEIF is tested because the IF before it was false. Only the branch is lost: the ENDIF
// still closes the block and "after" is assembled.
TEST_F(SourceCase, ElseifTestErrorWhileSkippingKeepsSkipping)
{
    // The malformed value is reported once and counts as 0: the branch stays skipped.
    assembleLines({"IF 0", "ELSEIF <x", "ECHO in", "ENDIF", "ECHO after"});
    EXPECT_FALSE(g_StopAssembly) << messages();
    EXPECT_EQ(errorCount(), 1) << messages();
    EXPECT_EQ(echoes(), Lines{"after"}) << messages();
}

// The counterpart of the test above: a malformed text comparison in an ELSEIF form stops the
// assembly, where a malformed value only counts as 0.
TEST_F(SourceCase, MalformedIdentityTestWhileSkippingStops)
{
    assembleLines({"IF 0", "ELSEIFIDN <x", "ECHO in", "ENDIF", "ECHO after"});
    EXPECT_TRUE(reported(kErrCondiction)) << messages();
    EXPECT_TRUE(g_StopAssembly);
    EXPECT_TRUE(echoes().empty()) << messages();
}

TEST_F(SourceCase, ElseifValueErrorIsReportedAndSkippingGoesOn)
{
    // An undefined name in a tested ELSEIF is reported and counts as 0.
    assembleLines({"IF 0", "ELSEIF UNKNOWNNAME", "ECHO in", "ELSE", "ECHO else", "ENDIF"});
    EXPECT_EQ(echoes(), Lines{"else"}) << messages();
    // Asks for at least one report and leaves the exact number open; the echoed "else" is what
    // shows the value counted as 0.
    EXPECT_GT(errorCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Blocks and frames

TEST_F(SourceCase, OpenBlockAtIncludeEndIsReportedOnce)
{
    // Both conditions are true, so "inside" is assembled and two blocks are open when the include
    // ends. The two ENDIF lines of the including source must not close them: a block has to end in
    // the file that opened it.
    write("inc.asm", "IF 1\r\nIF 1\r\nECHO inside\r\n");
    assembleLines({"INCLUDE inc.asm", "ENDIF", "ENDIF", "ECHO after"});
    // Counts the messages by their text, because a check with reported() would pass just as well
    // if the error came once per open block.
    int count = 0;
    for (int i = 0; i < g_MessageList.GetCount(); ++i)
        count += g_MessageList.GetAt(i).text == Asm_Error_Message(kErrLossEndif) ? 1 : 0;
    EXPECT_EQ(count, 1) << messages();
    EXPECT_TRUE(g_StopAssembly);
    EXPECT_EQ(echoes(), Lines{"inside"}) << messages();
}

// Here the include ends while its lines are being skipped. Skipping must not run on into the
// including source and use up its ENDIF.
TEST_F(SourceCase, SkippingToTheEndOfAnIncludeStops)
{
    write("inc.asm", "IF 0\r\nECHO skipped\r\n");
    assembleLines({"INCLUDE inc.asm", "ENDIF", "ECHO after"});
    EXPECT_TRUE(reported(kErrLossEndif)) << messages();
    // The assembly has already stopped at the include's end, so the outer ENDIF must not add a
    // second complaint about a missing IF.
    EXPECT_FALSE(reported(kErrDetropEndif)) << messages();
    EXPECT_TRUE(g_StopAssembly);
    EXPECT_TRUE(echoes().empty()) << messages();
}

// Each repetition opens and closes its own block, which gives one "r" per pass and a single
// "after" behind the ENDM.
TEST_F(SourceCase, BlocksInsideRepeatBodies)
{
    assembleLines({"REPEAT 2", "IF 1", "ECHO r", "ELSE", "ECHO no", "ENDIF", "ENDM", "ECHO after"});
    EXPECT_EQ(echoes(), (Lines{"r", "r", "after"})) << messages();
    EXPECT_EQ(errorCount(), 0) << messages();
}

TEST_F(SourceCase, OpenBlockAtTheEndOfARepeatBodyStops)
{
    // The body leaves one taken and one skipped block open. The ENDM closes neither, and the
    // expected count is one report despite two open blocks and two requested repetitions.
    assembleLines({"REPEAT 2", "IF 1", "IF 0", "ENDM", "ECHO after"});
    int count = 0;
    for (int i = 0; i < g_MessageList.GetCount(); ++i)
        count += g_MessageList.GetAt(i).text == Asm_Error_Message(kErrLossEndif) ? 1 : 0;
    EXPECT_EQ(count, 1) << messages();
    EXPECT_TRUE(g_StopAssembly);
}

TEST_F(SourceCase, BlockEntriesAreBoundedByTheInputStack)
{
    // Thousands of nested open blocks end with a clear stop, not an overrun of the stack.
    Lines source;
    // Every condition is true, so each IF opens a block in its own right instead of being passed
    // over as a nested line in skipped text. No ENDIF ever takes one away.
    for (int i = 0; i < 5000; ++i)
        source.push_back("IF 1");
    assembleLines(source);
    EXPECT_TRUE(g_StopAssembly);
    // The failure output is cut to 400 characters because a source of this size may produce a very
    // long message text.
    EXPECT_TRUE(reported(kErrOverBuf2)) << messages().substr(0, 400);
}

// ---------------------------------------------------------------------------------------------
// Forced errors

struct ForcedCase {
    const char* name;
    Lines before;
    const char* line;
    int error;  // 0: nothing reported
};

// Most directives appear once with their condition met and once without. .ERRNZ fires on a nonzero
// value and .ERRE on zero, each with its own error. The forms that ignore case share the error of
// the exact ones: .ERRIDNI <a>,<A> gives kErrIdn, while .ERRIDN finds the same two texts different
// and stays silent.
const ForcedCase kForcedCases[] = {
    {"Err", {}, ".ERR", kErrForce},
    {"ErrNzTrue", {}, ".ERRNZ 1", kErrTrue},
    {"ErrNzFalse", {}, ".ERRNZ 0", 0},
    {"ErrEOnZero", {}, ".ERRE 0", kErrFalse},
    {"ErrEOnValue", {}, ".ERRE 5", 0},
    {"ErrBBlank", {}, ".ERRB <>", kErrBlank},
    {"ErrBNotBlank", {}, ".ERRB <a>", 0},
    {"ErrNbNotBlank", {}, ".ERRNB <a>", kErrNBlank},
    {"ErrDefDefined", {"V EQU 1"}, ".ERRDEF V", kErrDefine},
    {"ErrDefUnknown", {}, ".ERRDEF NOTHERE", 0},
    {"ErrNdefUnknown", {}, ".ERRNDEF NOTHERE", kErrNDefine},
    {"ErrIdnSame", {}, ".ERRIDN <a>,<a>", kErrIdn},
    {"ErrIdniSame", {}, ".ERRIDNI <a>,<A>", kErrIdn},
    {"ErrIdnDifferent", {}, ".ERRIDN <a>,<A>", 0},
    {"ErrDifDifferent", {}, ".ERRDIF <a>,<A>", kErrDif},
    {"ErrDifiSame", {}, ".ERRDIFI <a>,<A>", 0},
};

class ForcedTest : public SourceCase, public ::testing::WithParamInterface<ForcedCase> {};

TEST_P(ForcedTest, ReportsWhenItsConditionHolds)
{
    const ForcedCase& c = GetParam();
    Lines source = c.before;
    source.insert(source.end(), {c.line, "ECHO after"});
    assembleLines(source);
    // A forced error marks the build as failed but does not end it, so the following line is
    // assembled in both outcomes.
    EXPECT_EQ(echoes(), Lines{"after"}) << messages();
    EXPECT_FALSE(g_StopAssembly);
    if (c.error != 0) {
        EXPECT_EQ(lineOf(c.error), static_cast<int>(c.before.size() + 1)) << messages();
        EXPECT_EQ(errorCount(), 1) << messages();
        // The output is refused although the assembly ran to its end. This flag, and not
        // g_StopAssembly, tells a forced error from a clean run.
        EXPECT_FALSE(g_OutputOk);
    } else {
        EXPECT_EQ(errorCount(), 0) << messages();
        EXPECT_TRUE(g_OutputOk);
    }
}

INSTANTIATE_TEST_SUITE_P(Conditionals, ForcedTest, ::testing::ValuesIn(kForcedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two reports are expected: the forced error itself and the extra text behind it. The operand
// neither suppresses nor replaces the forced error.
TEST_F(SourceCase, ErrTakesNoOperand)
{
    assembleLines({".ERR junk", "ECHO after"});
    EXPECT_TRUE(reported(kErrForce));
    EXPECT_TRUE(reported(kErrDetropChar)) << messages();
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Listing of conditional lines

class ConditionalListing : public SourceCase {
protected:
    // Assembles with a listing and returns its text.
    std::string listed(const Lines& lines)
    {
        // Must be set before assembleLines, which takes no argument for it. It is cleared again so
        // that a later assembly in the same test starts without a listing.
        listing = true;
        assembleLines(lines);
        listing = false;
        // Finds the listing by its extension, in either case, and returns the first match.
        // Directory order is unspecified, so this relies on a single listing being present.
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".LST" || ext == ".lst") {
                std::ifstream in(entry.path(), std::ios::binary);
                return std::string(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
            }
        }
        // Contains none of the texts the tests search for. A missing listing therefore fails their
        // positive checks, and the text appears in the failure output.
        return "<no listing>";
    }
};

// The IF, the ENDIF and the skipped line stay out of the listing, while the taken branch is shown.
// The positive checks matter here, since an empty listing would satisfy the negative ones.
TEST_F(ConditionalListing, ConditionalLinesAreHiddenByDefault)
{
    const std::string lst =
        listed({"ECHO before", "IF 0", "ECHO skipped", "ELSE", "ECHO taken", "ENDIF", "ECHO after"});
    EXPECT_NE(lst.find("ECHO before"), std::string::npos) << lst;
    EXPECT_NE(lst.find("ECHO taken"), std::string::npos) << lst;
    EXPECT_NE(lst.find("ECHO after"), std::string::npos) << lst;
    EXPECT_EQ(lst.find("ECHO skipped"), std::string::npos) << lst;
    EXPECT_EQ(lst.find("IF 0"), std::string::npos) << lst;
    EXPECT_EQ(lst.find("ENDIF"), std::string::npos) << lst;
    EXPECT_EQ(g_KeepFalseLine, 0);
}

// The directive stands before the block, and from there on both the condition lines and the
// skipped line must be listed.
TEST_F(ConditionalListing, ListifShowsThem)
{
    const std::string lst = listed(
        {".LISTIF", "IF 0", "ECHO skipped", "ELSE", "ECHO taken", "ENDIF", "ECHO after"});
    EXPECT_NE(lst.find("ECHO skipped"), std::string::npos) << lst;
    EXPECT_NE(lst.find("IF 0"), std::string::npos) << lst;
    EXPECT_NE(lst.find("ENDIF"), std::string::npos) << lst;
    EXPECT_NE(lst.find("ECHO after"), std::string::npos) << lst;
}

}  // namespace
