// Tests of the structured-logic engine. A small client stands in for the rule compiler: its
// statements are "IF", "ELSEIF", "ELSE", "}" and numbers (one action word each); a comparison is
// a number n, compiled as a test word 0xA000 | n (branch when it holds) or 0xB000 | n (branch
// when it fails) followed by the engine's target word 0xC000 | address. The compiled words are
// then run by a tiny interpreter, so each condition is checked against its meaning for every
// combination of comparison outcomes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <strings.h>
#include <vector>

#include "asm/structured_logic.h"
#include "codegen/encoders.h"
#include "source_case_fixture.h"

namespace {

// The size keeps every address below 1024, so an address fits in the low 12 bits of a target word
// beside its 0xC000 marker.
constexpr std::size_t kCodeSize = 1024;
std::uint16_t g_Code[kCodeSize];
SRC_POS g_Pos[kCodeSize];
// Carries the number of the comparison just parsed to emitTrue and emitFalse, which take no
// arguments because the engine calls them through plain callback pointers.
std::uint32_t g_Comparison = 0;
// Copied into the callback record when an assembly starts, so a test has to set it before calling
// assembleLines.
int g_ClientMode = 1;

// Appends one word at g_LocationCounter and notes the source position beside it under the same
// index.
void emitWord(std::uint16_t word)
{
    g_Code[g_LocationCounter] = word;
    g_Pos[g_LocationCounter] = g_CurPos;
    ++g_LocationCounter;
    // Each new word cancels a pending "may skip" state, so only the last word emitted can leave
    // that state set.
    g_FlowState = kFlowNormal;
}

// Marks a target with the top nibble 0xC, which lets run tell a filled-in target from a word still
// left at zero. Address 5 becomes 0xC005.
std::uint16_t jumpWord(std::uint32_t address)
{
    return static_cast<std::uint16_t>(0xC000 | address);
}

void emitTrue()
{
    emitWord(static_cast<std::uint16_t>(0xA000 | g_Comparison));
}

void emitFalse()
{
    emitWord(static_cast<std::uint16_t>(0xB000 | g_Comparison));
}

bool isChar(int c)
{
    return g_Token.cls == kvx::kKindChar && g_Token.value == static_cast<std::uint32_t>(c);
}

// Comparisons: optional "!", "(" groups, then a number.
void conditionParser()
{
    // Each round handles one comparison with the groups opened before it; Asm_Parse_Condition then
    // deals with what follows and returns true while another comparison is due.
    do {
        for (;;) {
            Asm_Next_Token();
            if (isChar('!')) {
                // The negation flag is set before Asm_Open_Group so that it applies to the group
                // being opened. A "!" is accepted only in front of "(", so a single negated
                // comparison is written "!(1)".
                g_CondFlags |= 1;
                Asm_Next_Token();
                ASSERT_TRUE(isChar('('));
                Asm_Open_Group();
            } else if (isChar('(')) {
                Asm_Open_Group();
            } else {
                break;
            }
        }
        if (g_Token.cls != kvx::kKindNumber)
            Asm_Error(kErrSyntax);
        // The number is stored before the engine can call either emitter. Both senses are offered
        // and the engine picks one: comparison 3 becomes 0xA003 to branch when it holds, or 0xB003
        // to branch when it fails.
        g_Comparison = g_Token.value;
        g_EmitWhenTrue = emitTrue;
        g_EmitWhenFalse = emitFalse;
    } while (Asm_Parse_Condition());
}

// Character tokens are ruled out by their class before the text is compared, and the null check
// protects strcasecmp. Case is ignored, so "else" matches "ELSE".
bool tokenIs(const char* word)
{
    return g_Token.cls > kvx::kKindChar && g_TokenText != nullptr &&
           strcasecmp(g_TokenText, word) == 0;
}

// Installed as g_StatementRoutine and handles one statement per call. The body runs inside
// runAtLevel, so an error that abandons the level ends this statement and not the whole test.
void clientStatement()
{
    kvx::runAtLevel([] {
        Asm_Next_Token();
        if (isChar(static_cast<int>(kTokenEof))) {
            g_StopSeen = 1;
            return;
        }
        if (isChar(kTokenLineEnd))
            return;
        // A closing brace alone does not say which block call is due; the token after it decides
        // between another part and the end of the IF.
        if (isChar('}')) {
            Asm_Next_Token();
            if (tokenIs("ELSEIF")) {
                Asm_Block_Elseif();
            } else if (tokenIs("ELSE")) {
                Asm_Block_Else();
            } else {
                // This token was read only to look for ELSEIF or ELSE. Handing it back keeps it
                // from being lost: in "} 301" the word 301 is still compiled, as a statement after
                // the block.
                g_TokenPushedBack = 1;
                Asm_Block_End_If();
                // The token after "}" begins the next statement.
                g_TokenPushedBack = 1;
            }
            return;
        }
        if (tokenIs("IF")) {
            Asm_Block_If();
            return;
        }
        if (g_Token.cls == kvx::kKindNumber) {
            // The number is its own action word, so it must stay below 0xA000 or run would take it
            // for a test or a jump. It is emitted before the check for 299 because emitWord resets
            // g_FlowState.
            emitWord(static_cast<std::uint16_t>(g_Token.value));
            // Word 299 stands for an instruction that may skip the next one.
            if (g_Token.value == 299)
                g_FlowState = kFlowMaySkip;
            return;
        }
        Asm_Error(kErrSyntax);
    });
}

// Runs the compiled words with the outcomes of comparisons 1 to 8 (bit n - 1 of truth) and
// returns the action words met in order.
std::vector<int> run(std::uint32_t end, unsigned truth)
{
    std::vector<int> actions;
    std::uint32_t pc = 0;
    // The step limit ends the loop when wrongly linked targets form a cycle, so a bad compilation
    // shows up as a failed comparison and not as a hang.
    for (int steps = 0; pc < end && steps < 1000; ++steps) {
        const std::uint16_t w = g_Code[pc];
        const unsigned top = w & 0xF000;
        if (top == 0xA000 || top == 0xB000) {
            // Comparison n reads bit n - 1: with truth 4 (binary 100), 0xA003 shifts by 2 and
            // finds 1, so comparison 3 holds and the branch is taken.
            const bool holds = ((truth >> ((w & 0xFFF) - 1)) & 1) != 0;
            const bool branch = top == 0xA000 ? holds : !holds;
            const std::uint16_t target = g_Code[pc + 1];
            EXPECT_EQ(target & 0xF000, 0xC000) << "unpatched target at " << pc + 1;
            // A test takes two words, so falling through skips its target word; otherwise that
            // word would be run as a jump.
            pc = branch ? (target & 0xFFFu) : pc + 2;
        } else if (top == 0xC000) {
            // A 0xC000 word reached on its own, not as the operand of a test, is an unconditional
            // jump, such as the one that leads from the end of a part past the ELSE.
            pc = w & 0xFFF;
        } else {
            actions.push_back(w);
            ++pc;
        }
    }
    return actions;
}

// Sources assembled with the client installed and its routine level open; the blocks are
// closed at the end of the pass.
class StructuredLogic : public kvxtest::SourceCase {
protected:
    StructuredLogic()
    {
        // Starts each assembly with empty code at address 0, so a test can assemble twice and
        // compare the results word for word.
        afterChip = [] {
            std::memset(g_Code, 0, sizeof g_Code);
            g_LocationCounter = 0;
            STATEMENT_CALLBACKS record = {};
            record.conditionParser = conditionParser;
            record.makeJumpWord = jumpWord;
            record.emitWord = emitWord;
            // The engine gets the arrays themselves, since it has to go back and fill in branch
            // targets once their addresses are known.
            record.code = g_Code;
            record.positions = g_Pos;
            record.statementKeywordEnds = 0;
            record.mode = g_ClientMode;
            Gen_Install_Statement_Callbacks(record);
            g_StatementRoutine = clientStatement;
            Asm_Open_Routine_Level();
        };
        // Blocks are closed before the end address is read, so words emitted while closing would
        // still be counted in end_.
        afterSource = [this] {
            closeResult_ = Asm_Close_Blocks();
            end_ = g_LocationCounter;
        };
    }

    void SetUp() override
    {
        SourceCase::SetUp();
        std::memset(g_Code, 0, sizeof g_Code);
        std::memset(g_Pos, 0, sizeof g_Pos);
        // Restores the default, so a test that switches to mode 0 does not affect the ones after
        // it.
        g_ClientMode = 1;
    }

    // Returns a copy, which stays valid when the next assembly clears g_Code.
    std::vector<std::uint16_t> words() const
    {
        return std::vector<std::uint16_t>(g_Code, g_Code + end_);
    }

    std::uint32_t end_ = 0;
    // Starts at -1, a value distinct from the 0 expected after a normal close, so a hook that
    // never ran is noticed.
    int closeResult_ = -1;
};

// ---------------------------------------------------------------------------------------------
// Conditions against their meaning

struct ConditionCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    const char* condition;
    // Receives the outcomes of comparisons 1 to 4 in that order; cases that use fewer ignore the
    // rest.
    std::function<bool(bool, bool, bool, bool)> meaning;
};

// Cases with and without groups sit side by side to pin down precedence. When only comparison 1
// holds, "1 || 2 && 3" is true because && binds tighter, while "(1 || 2) && 3" is false.
const ConditionCase kConditions[] = {
    {"single", "1", [](bool a, bool, bool, bool) { return a; }},
    {"and", "1 && 2", [](bool a, bool b, bool, bool) { return a && b; }},
    {"or", "1 || 2", [](bool a, bool b, bool, bool) { return a || b; }},
    {"andThenOr", "1 && 2 || 3", [](bool a, bool b, bool c, bool) { return (a && b) || c; }},
    {"orThenAnd", "1 || 2 && 3", [](bool a, bool b, bool c, bool) { return a || (b && c); }},
    {"groupOrThenAnd", "(1 || 2) && 3",
     [](bool a, bool b, bool c, bool) { return (a || b) && c; }},
    {"groupAndThenOr", "(1 && 2) || 3",
     [](bool a, bool b, bool c, bool) { return (a && b) || c; }},
    {"notAnd", "!(1 && 2)", [](bool a, bool b, bool, bool) { return !(a && b); }},
    {"notOr", "!(1 || 2)", [](bool a, bool b, bool, bool) { return !(a || b); }},
    {"notOnlyFirstGroup", "!(1) && (2)", [](bool a, bool b, bool, bool) { return !a && b; }},
    {"notGroupThenOr", "!(1 && 2) || 3",
     [](bool a, bool b, bool c, bool) { return !(a && b) || c; }},
    {"twoGroups", "(1 || 2) && (3 || 4)",
     [](bool a, bool b, bool c, bool d) { return (a || b) && (c || d); }},
    {"nested", "((1 || 2) && 3) || 4",
     [](bool a, bool b, bool c, bool d) { return ((a || b) && c) || d; }},
    {"notAroundNestedGroup", "!((1 || 2))", [](bool a, bool b, bool, bool) { return !(a || b); }},
    {"notInsideGroup", "(!(1) || 2) && 3",
     [](bool a, bool b, bool c, bool) { return (!a || b) && c; }},
};

// GoogleTest finds this by argument type and prints the condition in failure messages in place of
// the raw bytes of the struct.
void PrintTo(const ConditionCase& c, std::ostream* os)
{
    *os << c.condition;
}

class Conditions : public StructuredLogic,
                   public ::testing::WithParamInterface<ConditionCase> {};

// The final 500 lies after the block, so it shows that both parts rejoin there. For "1 && 2" with
// truth 1 only comparison 1 holds, so the expected actions are 400 and 500.
TEST_P(Conditions, IfElseTakesThePartTheConditionChooses)
{
    const ConditionCase& c = GetParam();
    assembleLines({std::string("IF ") + c.condition + " {", "  300", "} ELSE {", "  400", "}", "500"});
    ASSERT_EQ(errorCount(), 0) << messages();
    for (unsigned truth = 0; truth < 16; ++truth) {
        const bool holds = c.meaning(truth & 1, truth & 2, truth & 4, truth & 8);
        const std::vector<int> expect = {holds ? 300 : 400, 500};
        EXPECT_EQ(run(end_, truth), expect) << c.condition << " with outcomes " << truth;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Conditions, ::testing::ValuesIn(kConditions),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Blocks

TEST_F(StructuredLogic, ElseifChainTakesTheFirstPartThatHolds)
{
    assembleLines({"IF 1 {", "300", "} ELSEIF 2 && 3 {", "301", "} ELSEIF 4 {", "302", "} ELSE {",
             "303", "}", "500"});
    ASSERT_EQ(errorCount(), 0) << messages();
    for (unsigned truth = 0; truth < 16; ++truth) {
        // The mask 6 covers comparisons 2 and 3. Truth 14 makes 2, 3 and 4 hold, and the result is
        // 301 because the earlier part wins over 302.
        const int part = (truth & 1) ? 300 : ((truth & 6) == 6) ? 301 : (truth & 8) ? 302 : 303;
        EXPECT_EQ(run(end_, truth), (std::vector<int>{part, 500})) << truth;
    }
}

TEST_F(StructuredLogic, NestedIfsInBothParts)
{
    // The first inner IF has no ELSE, so with truth 1 only 500 is met. The "} ELSE {" after its
    // closing brace belongs to the outer IF.
    assembleLines({"IF 1 {", "IF 2 {", "300", "}", "} ELSE {", "IF 3 {", "301", "} ELSE {", "302", "}",
             "}", "500"});
    ASSERT_EQ(errorCount(), 0) << messages();
    for (unsigned truth = 0; truth < 8; ++truth) {
        std::vector<int> expect;
        if (truth & 1) {
            if (truth & 2)
                expect.push_back(300);
        } else {
            expect.push_back((truth & 4) ? 301 : 302);
        }
        expect.push_back(500);
        EXPECT_EQ(run(end_, truth), expect) << truth;
    }
}

TEST_F(StructuredLogic, EmptyElseCompilesLikeNoElse)
{
    assembleLines({"IF 1 || 2 {", "300", "}", "500"});
    const std::vector<std::uint16_t> plain = words();
    assembleLines({"IF 1 || 2 {", "300", "} ELSE {", "}", "500"});
    ASSERT_EQ(errorCount(), 0) << messages();
    // Comparing whole word lists, targets included, shows that an empty ELSE leaves no jump
    // behind.
    EXPECT_EQ(words(), plain);
}

TEST_F(StructuredLogic, TokenAfterClosingBraceIsANewStatement)
{
    assembleLines({"IF 1 {", "300", "} 301", "500"});
    ASSERT_EQ(errorCount(), 0) << messages();
    EXPECT_EQ(run(end_, 1), (std::vector<int>{300, 301, 500}));
    EXPECT_EQ(run(end_, 0), (std::vector<int>{301, 500}));
}

TEST_F(StructuredLogic, ConditionMaySpanLinesInMode1)
{
    assembleLines({"IF 1", "   && 2 {", "300", "}"});
    ASSERT_EQ(errorCount(), 0) << messages();
    EXPECT_EQ(run(end_, 3), (std::vector<int>{300}));
    // With only comparison 1 holding the part is skipped, which proves that the second line was
    // taken as part of the condition.
    EXPECT_EQ(run(end_, 1), (std::vector<int>{}));
}

TEST_F(StructuredLogic, ConditionEndsAtLineEndInMode0)
{
    // In this mode the part needs no "{": the line end finishes the condition, while "}" still
    // closes the part.
    g_ClientMode = 0;
    assembleLines({"IF 1", "300", "} ELSE", "301", "}"});
    ASSERT_EQ(errorCount(), 0) << messages();
    EXPECT_EQ(run(end_, 1), (std::vector<int>{300}));
    EXPECT_EQ(run(end_, 0), (std::vector<int>{301}));
}

TEST_F(StructuredLogic, ClosingEverythingReachesTheRoutineLevelAndFreesTheNodes)
{
    assembleLines({"IF (1 || 2) && 3 {", "300", "} ELSE {", "301", "}"});
    ASSERT_EQ(errorCount(), 0) << messages();
    EXPECT_EQ(closeResult_, 0);
    EXPECT_EQ(g_BlockType, kvx::kBlockNone);
    // A count of zero means that the nodes taken for the groups and pending branches were all
    // given back.
    EXPECT_EQ(Asm_Nodes_In_Use(), 0);
}

// ---------------------------------------------------------------------------------------------
// Errors

struct ErrorCase {
    const char* name;
    std::vector<std::string> lines;
    int error;
    // Counted from 1 within lines.
    int line;
};

const ErrorCase kErrors[] = {
    {"moreOpenThanClose", {"IF (1 && 2 {", "}"}, kErrLogL01, 1},
    {"closeWithoutOpen", {"IF 1 && 2) {", "}"}, kErrLogL00, 1},
    {"otherOperator", {"IF 1 + 2 {", "}"}, kErrLogAndOr, 1},
    {"otherCharacter", {"IF 1 , 2 {", "}"}, kErrLogAndOr, 1},
    {"endOfInputInCondition", {"IF 1 && 2"}, kErrLogBEndIf, 1},
    {"partEndsOnAWordThatMaySkip", {"IF 1 {", "299", "} ELSE {", "300", "}"}, kErrLogChkCmd, 3},
    {"elseWithoutIf", {"300", "} ELSE {", "}"}, kErrLogAElse, 2},
    {"closeWithoutIf", {"300", "}"}, kErrLogAElse, 2},
    {"ifLeftOpen", {"300", "IF 1 {", "301"}, kErrLossEndIf, 2},
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class Errors : public StructuredLogic, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Errors, AreReportedAtTheirLine)
{
    const ErrorCase& c = GetParam();
    assembleLines(c.lines);
    EXPECT_EQ(lineOf(c.error), c.line) << messages();
    EXPECT_EQ(g_OutputOk, 0);
    // Whatever went wrong, closing leaves no block behind.
    EXPECT_EQ(g_BlockType, kvx::kBlockNone);
}

INSTANTIATE_TEST_SUITE_P(Table, Errors, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Node table

class NodeTable : public StructuredLogic {};

// Only 4095 nodes can be handed out because index 0 serves as "no node" in the links. One more
// allocation must abandon its level, set g_StopAssembly and leave the count unchanged.
TEST_F(NodeTable, The4096thSlotInUseStopsTheAssembly)
{
    Asm_Reset_Pass();
    int code = kvx::runAtLevel([] {
        for (int i = 0; i < 4095; ++i)
            Asm_Alloc_Node(0, 0);
    });
    EXPECT_EQ(code, kvx::kLevelCompleted);
    EXPECT_EQ(Asm_Nodes_In_Use(), 4095);
    EXPECT_EQ(g_StopAssembly, 0);
    code = kvx::runAtLevel([] { Asm_Alloc_Node(0, 0); });
    EXPECT_NE(code, kvx::kLevelCompleted);
    EXPECT_EQ(g_StopAssembly, 1);
    EXPECT_EQ(Asm_Nodes_In_Use(), 4095);
    EXPECT_TRUE(reported(kErrOverVylt)) << messages();
}

TEST_F(NodeTable, FreedSlotsAreFoundAgainAfterTheSearchWraps)
{
    Asm_Reset_Pass();
    std::vector<std::uint16_t> slots;
    kvx::runAtLevel([&] {
        for (int i = 0; i < 4095; ++i)
            slots.push_back(Asm_Alloc_Node(0, 0));
    });
    ASSERT_EQ(slots.size(), 4095u);
    // With all 4095 nodes taken, this is the only free slot, so the next allocation has to search
    // round past the end of the table to find it.
    Asm_Free_Node(slots[9]);
    std::uint16_t again = 0;
    kvx::runAtLevel([&] { again = Asm_Alloc_Node(7, 8); });
    EXPECT_EQ(again, slots[9]);
    EXPECT_EQ(g_NodeTable[again].link0, 7);
    EXPECT_EQ(g_NodeTable[again].link1, 8);
}

// A list head keeps the number of members in value, the first node in link0 and the last in link1;
// index 0 ends a walk in either direction. The heads a and b are local variables and take no slot
// in the table.
TEST_F(NodeTable, ListOperations)
{
    Asm_Reset_Pass();
    kvx::runAtLevel([] {
        NODE_SLOT a = {0, 0, 0};
        NODE_SLOT b = {0, 0, 0};
        for (std::uint32_t v : {1u, 2u, 3u})
            Asm_Short_List_Append(a, v);
        Asm_Short_List_Append(b, 4);
        Asm_Slist_Append_List(a, b);
        // Three members plus the one from b give 4. The nodes move over and are not copied, which
        // is why b ends up empty.
        EXPECT_EQ(a.value, 4u);
        EXPECT_EQ(b.value, 0u);
        EXPECT_EQ(b.link0, 0);
        std::vector<std::uint32_t> forward;
        for (std::uint16_t n = a.link0; n != 0; n = Asm_Slist_Next(n))
            forward.push_back(g_NodeTable[n].value);
        EXPECT_EQ(forward, (std::vector<std::uint32_t>{1, 2, 3, 4}));
        std::vector<std::uint32_t> backward;
        for (std::uint16_t n = a.link1; n != 0; n = Asm_Slist_Prev(n))
            backward.push_back(g_NodeTable[n].value);
        EXPECT_EQ(backward, (std::vector<std::uint32_t>{4, 3, 2, 1}));
        EXPECT_EQ(g_NodeTable[Asm_Slist_Find(a, 3)].value, 3u);
        // Find returns a slot index, so 0 means that the value is not in the list.
        EXPECT_EQ(Asm_Slist_Find(a, 9), 0);
        EXPECT_EQ(Asm_Slist_Pop_Tail(a), 4u);
        EXPECT_EQ(a.value, 3u);
        const std::uint16_t h = Asm_Slist_New();
        Asm_Slist_Append_List(g_NodeTable[h], a);
        EXPECT_EQ(g_NodeTable[h].value, 3u);
        Asm_Slist_Delete(h);
        // Deleting h frees its own slot and the three nodes taken over from a, so nothing remains
        // in use.
        EXPECT_EQ(Asm_Nodes_In_Use(), 0);
    });
}

// The pass reset drops whatever a compilation left open.
TEST_F(StructuredLogic, PassResetClearsBlocksAndTable)
{
    assembleLines({"IF 1 {"});
    // The assembly above already closed its blocks at the end of the pass, so a level and a node
    // are opened again to give the reset something to drop.
    kvx::runAtLevel([] {
        Asm_Open_Routine_Level();
        Asm_Alloc_Node(0, 0);
    });
    Asm_Reset_Pass();
    EXPECT_EQ(g_BlockType, kvx::kBlockNone);
    EXPECT_EQ(Asm_Nodes_In_Use(), 0);
    EXPECT_EQ(Asm_Blocks_At_Routine_Level(), 1);
    // Closing returned 0 when a routine level was open; here it returns 1, as the reset has left
    // none to close.
    EXPECT_EQ(Asm_Close_Blocks(), 1);
}

}  // namespace
