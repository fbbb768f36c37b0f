// The call-tree and stack report over hand-made images (words with code records, as a build
// leaves them) and over a source assembled by the real assembler.
#include <gtest/gtest.h>

#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/keywords.h"
#include "asm/message_list.h"
#include "asm/procedures.h"
#include "asm/structured_logic.h"
#include "asm/structures.h"
#include "asm/symbols.h"
#include "codegen/call_tree.h"
#include "codegen/chip_database.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "driver/build_driver.h"
#include "driver/command_line.h"
#include "ide/command_line.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "support/source_build.h"
#include "support/temp_folder.h"
#include "support/test_chips.h"
#include "support/whole_build.h"

namespace {

using Words = std::vector<std::pair<std::uint32_t, std::uint16_t>>;

// Checks the call-tree report by its visible results. A test places words in the global ROM image,
// sets the stack depth where it matters, runs Gen_Call_Tree_Report, and then looks at the texts in
// g_MessageList, at g_OutputOk or at the node table. These are globals shared between tests, so
// the fixture prepares them again before each one, and the image must be in place before the
// report runs. The last suites get their code from the assembler and from a whole command-line
// build instead of a hand-made image.
constexpr std::uint16_t kNop = 0x0000;
constexpr std::uint16_t kRet = 0x0E00;
constexpr std::uint16_t kReti = 0x0F00;
constexpr std::uint16_t kSkip = 0x2600;        // a skip-next-word instruction
constexpr std::uint16_t kTableHead = 0x03CE;   // B0ADD PCL,A
constexpr std::uint16_t kEndMark = 0x001F;
// The target is ORed in below the two opcode bits, so it must stay under 0x4000: jmp(0x10) is
// 0x8010 and call(0x10) is 0xC010.
std::uint16_t jmp(std::uint32_t t) { return static_cast<std::uint16_t>(0x8000 | t); }
std::uint16_t call(std::uint32_t t) { return static_cast<std::uint16_t>(0xC000 | t); }

// Keeps list order, so comparing the result with a vector checks the number and order of the
// messages as well as their texts.
std::vector<std::string> texts(int type)
{
    std::vector<std::string> out;
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        if (g_MessageList.GetAt(i).type == type)
            out.push_back(g_MessageList.GetAt(i).text);
    }
    return out;
}

// Matches a message of whatever type, but only as a whole: leading and trailing blanks count.
bool hasText(const std::string& text)
{
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        if (g_MessageList.GetAt(i).text == text)
            return true;
    }
    return false;
}

// Every message of the build, for failure output.
std::string dump()
{
    std::string out;
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        const CMessageEntry& entry = g_MessageList.GetAt(i);
        // The brackets make blanks at the ends of a text visible, which matter to hasText.
        out += std::to_string(entry.type) + " " + std::to_string(entry.line) + " [" + entry.text +
               "]\n";
    }
    return out;
}

class CallTreeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::buildKeywordTables();
        Gen_Init_Operand_Compat();
        Asm_Reset_Message_List();
        kvx::resetDiagnostics();
        kvxtest::selectTestChip("KVXT4K");
        Asm_Reset_Node_Table();
        // Tests of the stack report replace this depth with their own before they run the report.
        g_StackDepth = 4;
        // Starts at 1 so that a 0 after the report shows that an error was raised.
        g_OutputOk = 1;
    }

    // Places code words, each on source line address + 1 of file 0.
    static void image(const Words& words)
    {
        for (const auto& [address, word] : words) {
            g_RomImage[address] = word;
            SRC_POS& pos = g_AddrSrcPos[address];
            pos.line = address + 1;
            pos.file = 0;
            pos.attr = 3;
        }
    }
};

// ---------------------------------------------------------------------------------------------
// The walk: what each program reports

struct WalkCase {
    // Also becomes the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* label;
    Words words;
    std::vector<std::string> errors;     // error texts, in order
    std::vector<std::string> warnings;   // warning texts, in order
    // The g_OutputOk expected after the report: in these cases 0 goes with an error, while
    // warnings alone leave it at 1.
    int outputOk;
};

// GoogleTest prints a parameter with this; otherwise a failure would show the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const WalkCase& c)
{
    return out << c.label;
}

const char* const kNoInterrupt = "No find interrupt-routine at ORG 8";

// An unused run is reported up to the word before the next used one, empty cells included: code at
// 5 and 6 with the next used word at 0x10 gives 0x5 to 0xF. With nothing used after it, the run
// ends at 0xFFF, the end of the 4K chip. In the jump-table case, an entry the walk missed would
// show up as an unused warning.
const WalkCase kWalkCases[] = {
    {"CallAndReturn", {{0, call(0x10)}, {1, jmp(1)}, {0x10, kRet}}, {}, {kNoInterrupt}, 1},
    {"JumpIntoEmptyRom", {{0, jmp(0x50)}}, {"Jmp/Call to undef space"}, {kNoInterrupt}, 0},
    {"CallIntoEmptyRom", {{0, call(0x50)}, {1, jmp(1)}}, {"Jmp/Call to undef space"},
     {kNoInterrupt}, 0},
    {"CodeRunsOffItsEnd", {{0, kNop}}, {"Loss following code at here"}, {kNoInterrupt}, 0},
    {"EndMarkEndsThePath", {{0, kEndMark}}, {}, {kNoInterrupt}, 1},
    {"UnusedRun",
     {{0, jmp(0x10)}, {5, kNop}, {6, kRet}, {0x10, jmp(0x10)}},
     {},
     {kNoInterrupt, "The code never be used. 0x5 to 0xF"},
     1},
    {"UnusedRunAtTheTestWordsIsQuiet",
     {{0, jmp(0x10)}, {4, kNop}, {5, kRet}, {0x10, jmp(0x10)}},
     {},
     {kNoInterrupt},
     1},
    {"SharedByMainAndInterrupt",
     {{0, call(0x20)}, {1, jmp(1)}, {8, call(0x20)}, {9, kReti}, {0x20, kNop}, {0x21, kRet}},
     {},
     {"The code be used at Main_Program & Interrupt. 0x20 to 0x21"},
     1},
    {"ConditionalJumpGoesOnWithTheNextWord",
     {{0, kSkip}, {1, jmp(0x10)}, {2, jmp(2)}, {0x10, jmp(0x10)}},
     {},
     {kNoInterrupt},
     1},
    {"ConditionalReturnGoesOn",
     {{0, call(0x10)}, {1, jmp(1)}, {0x10, kSkip}, {0x11, kRet}, {0x12, kRet}},
     {},
     {kNoInterrupt},
     1},
    {"UnconditionalJumpLeavesTheRest",
     {{0, jmp(0x10)}, {1, kRet}, {0x10, jmp(0x10)}},
     {},
     {kNoInterrupt, "The code never be used. 0x1 to 0xF"},
     1},
    {"JumpTableEntriesAreWalked",
     {{0, jmp(0x20)},
      {0x20, kTableHead},
      {0x21, jmp(0x30)},
      {0x22, kRet},
      {0x23, jmp(0x32)},
      {0x24, kNop},
      {0x25, jmp(0x25)},
      {0x30, jmp(0x30)},
      {0x32, jmp(0x32)}},
     {},
     {kNoInterrupt},
     1},
    {"AddOnPclWithATagIsNoTable",
     {{0, 0x13CE}, {1, jmp(1)}, {2, kRet}},
     {},
     {kNoInterrupt, "The code never be used. 0x2 to 0xFFF"},
     1},
};

// The fixture is already a Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in the Test base a second time.
class Walk : public CallTreeFixture, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(Walk, Reports)
{
    const WalkCase& c = GetParam();
    image(c.words);
    // WalkCase has no field for a word's tag, so the one case that needs it is found by its label.
    // Renaming that case means changing this string too.
    if (std::string(c.label) == "AddOnPclWithATagIsNoTable")
        g_RomWordAttr[0] = 5;
    Gen_Call_Tree_Report();
    EXPECT_EQ(texts(kMessageError), c.errors);
    // Compares the whole list, so an unexpected extra warning fails the case as well.
    EXPECT_EQ(texts(kMessageWarning), c.warnings);
    EXPECT_EQ(g_OutputOk, c.outputOk);
}

INSTANTIATE_TEST_SUITE_P(Programs, Walk, ::testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CallTreeFixture, AddOnPclWithoutATagIsATable)
{
    // The same first word as in the tagged case, now taken as a table head: the walk enters words
    // 1, 2 and 3, and 3 runs on into 4. Nothing is left unused, so only the missing interrupt
    // routine is warned about.
    image({{0, 0x13CE}, {1, jmp(1)}, {2, kRet}, {3, kNop}, {4, jmp(4)}});
    // Set explicitly, so that the result does not hang on a tag left by another test.
    g_RomWordAttr[0] = 0;
    Gen_Call_Tree_Report();
    EXPECT_EQ(texts(kMessageWarning), std::vector<std::string>{kNoInterrupt});
    EXPECT_TRUE(texts(kMessageError).empty());
}

// ---------------------------------------------------------------------------------------------
// Recursion

TEST_F(CallTreeFixture, CallToItsOwnAddressIsReportedAtOnce)
{
    // The routine at 0x10 calls itself with its first word, so the loop is found without another
    // routine in between and its path has a single step.
    image({{0, call(0x10)}, {1, jmp(1)}, {0x10, call(0x10)}, {0x11, kRet}});
    Gen_Call_Tree_Report();
    EXPECT_EQ(texts(kMessageError), std::vector<std::string>{"Find call loop :"});
    EXPECT_TRUE(hasText("          -> 0010:Call (0010)"));
    EXPECT_EQ(g_OutputOk, 0);
}

TEST_F(CallTreeFixture, RecursionThroughTwoRoutinesIsReportedOnceWithItsPath)
{
    // There are two loops here: 0x10 and 0x20 call each other, and 0x20 also calls itself from
    // 0x21. Exactly one error is expected, for the first.
    image({{0, call(0x10)},
           {1, jmp(1)},
           {0x10, call(0x20)},
           {0x11, kRet},
           {0x20, call(0x10)},
           {0x21, call(0x20)},
           {0x22, kRet}});
    Gen_Call_Tree_Report();
    EXPECT_EQ(texts(kMessageError), std::vector<std::string>{"Find call loop :"});
    // The path from the routine the loop comes back to, cut before the "->" at column 40.
    EXPECT_TRUE(hasText("          -> 0000:Call (0010) -> 0010:Call (0020) ")) << dump();
    EXPECT_TRUE(hasText("          -> 0020:Call (0010)")) << dump();
    // The error stands at the routine the loop comes back to.
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        if (g_MessageList.GetAt(i).type == kMessageError) {
            EXPECT_EQ(g_MessageList.GetAt(i).line, 0x11);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Interrupt cycles

struct CycleCase {
    const char* label;
    Words words;
    // The complete message text. "Need" gives the longest path to the return; "Over" is for a path
    // that loops back, where only a lower bound can be given.
    const char* line;
};

std::ostream& operator<<(std::ostream& out, const CycleCase& c)
{
    return out << c.label;
}

// The smallest main program, one word jumping to itself, so that the interrupt routine alone
// decides the result. It must stay defined above kCycleCases, whose initializers read it through
// withMain.
const Words kMainLoop = {{0, jmp(0)}};

Words withMain(Words words)
{
    // Appending after the interrupt's words is fine, since image() places words by address and not
    // by position.
    words.insert(words.end(), kMainLoop.begin(), kMainLoop.end());
    return words;
}

// Counts start at 3 for entering the interrupt. ReturnOnly is 3 + RETI 2 = 5. TwoCallsAddUp is 3 +
// 2 x (CALL 2 + NOP 1 + RET 2) + RETI 2 = 15, so a routine called twice is paid for twice.
// LoopIsOver stops at 3 + NOP 1 + JMP 2 = 6. LongerBranchWins takes the jump, 3 + 1 + 2 + 1 + 1 +
// 2 = 10, over the 7 of the path that skips it.
const CycleCase kCycleCases[] = {
    {"ReturnOnly", withMain({{8, kReti}}), "Need 5 cycles at interrupt routine"},
    {"JumpAndWord", withMain({{8, kNop}, {9, jmp(0xA)}, {0xA, kReti}}),
     "Need 8 cycles at interrupt routine"},
    // 3 + CALL 2 + NOP 1 + RET 2 + RETI 2: the callee's words count on the caller's path.
    {"CallContinuesIntoTheCallee",
     withMain({{8, call(0x20)}, {9, kReti}, {0x20, kNop}, {0x21, kRet}}),
     "Need 10 cycles at interrupt routine"},
    {"WordsAfterTheCall",
     withMain({{8, call(0x20)}, {9, kNop}, {0xA, kReti}, {0x20, kNop}, {0x21, kRet}}),
     "Need 11 cycles at interrupt routine"},
    // The callee's branch (a copy + 2) is longer than its own path: 3 + 2 + 1 + 2 + 1 + 1 + 2.
    {"BranchInTheCallee",
     withMain({{8, call(0x20)}, {9, kReti}, {0x20, kSkip}, {0x21, jmp(0x30)}, {0x22, kRet},
               {0x30, kNop}, {0x31, kRet}}),
     "Need 11 cycles at interrupt routine"},
    {"TwoCallsAddUp",
     withMain({{8, call(0x20)}, {9, call(0x20)}, {0xA, kReti}, {0x20, kNop}, {0x21, kRet}}),
     "Need 15 cycles at interrupt routine"},
    {"LoopIsOver", withMain({{8, kNop}, {9, jmp(8)}}), "Over 6 cycles at interrupt routine"},
    {"ConditionalLoopIsOver", withMain({{8, kSkip}, {9, jmp(8)}, {0xA, kReti}}),
     "Over 7 cycles at interrupt routine"},
    {"LongerBranchWins",
     withMain({{8, kSkip}, {9, jmp(0x20)}, {0xA, kReti}, {0x20, kNop}, {0x21, kNop}, {0x22, kReti}}),
     "Need 10 cycles at interrupt routine"},
};

class Cycles : public CallTreeFixture, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(Cycles, Estimate)
{
    image(GetParam().words);
    Gen_Call_Tree_Report();
    // Looks for just the one line, since these programs may produce other messages too.
    EXPECT_TRUE(hasText(GetParam().line)) << dump();
}

INSTANTIATE_TEST_SUITE_P(Interrupt, Cycles, ::testing::ValuesIn(kCycleCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Forty branches that meet again after each word: every start is counted once, where walking
// each path anew would take 2^40 walks.
TEST_F(CallTreeFixture, ConvergingBranchesAreCountedOnce)
{
    Words words = kMainLoop;
    std::uint32_t a = 8;
    for (int i = 0; i < 40; ++i, a += 3) {
        words.push_back({a, kSkip});
        // Both ways on from a branch reach a + 3 at the same cost: skip 1 + jump 2, or skip 1 +
        // passed-over jump 1 + NOP 1. The total is therefore 3 + 40 x 3 + 2 = 125 whichever way is
        // taken.
        words.push_back({a + 1, jmp(a + 3)});
        words.push_back({a + 2, kNop});
    }
    words.push_back({a, kReti});
    image(words);
    Gen_Call_Tree_Report();
    EXPECT_TRUE(hasText("Need " + std::to_string(3 + 40 * 3 + 2) + " cycles at interrupt routine"));
}

// A chain of conditional jumps over the whole of a 16K-word code area: each jump opens a walk
// and a count of its own, thousands deep, and the count stays exact.
TEST_F(CallTreeFixture, ChainOfBranchesOverTheWholeCodeArea)
{
    // Replaces the 4K chip that SetUp selected, as the chain runs up to 0x3FFE.
    kvxtest::selectTestChip("KVXT16K");
    // Both vectors enter the same chain, so the main walk and the interrupt walk each have to cope
    // with its full length.
    Words words = {{0, jmp(0x10)}, {8, jmp(0x10)}};
    std::uint32_t a = 0x10;
    int pairs = 0;
    // Leaves room for the closing RETI: the last pair starts at 0x3FFC and a ends at 0x3FFE. That
    // makes 8,183 pairs and an expected 3 + 2 + 24,549 + 2 = 24,556 cycles.
    for (; a + 2 < 0x4000; a += 2, ++pairs) {
        words.push_back({a, kSkip});
        words.push_back({a + 1, jmp(a + 2)});
    }
    words.push_back({a, kReti});
    image(words);
    Gen_Call_Tree_Report();
    EXPECT_TRUE(texts(kMessageError).empty()) << dump();
    // Every branch taken: 3 to enter, the first jump, 3 a pair and the return.
    EXPECT_TRUE(hasText("Need " + std::to_string(3 + 2 + 3 * pairs + 2) +
                        " cycles at interrupt routine"))
        << dump();
}

// Runs the report on a thread with a small stack, as a build worker may have: the walks keep
// their own stacks, so a call chain thousands deep cannot exhaust it.
bool reportOnSmallStack()
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Small enough that one stack frame per call level or branch could overflow it at the depths
    // used here.
    pthread_attr_setstacksize(&attr, 128 * 1024);
    pthread_t thread;
    const auto run = [](void*) -> void* {
        // An exception leaving a thread's start function would end the whole test program, so it
        // is turned into a test failure here.
        try {
            Gen_Call_Tree_Report();
        } catch (...) {
            ADD_FAILURE() << "the report unwound";
        }
        return nullptr;
    };
    const bool started = pthread_create(&thread, &attr, run, nullptr) == 0;
    pthread_attr_destroy(&attr);
    // The thread handle is valid only when the creation succeeded. The result tells just that the
    // thread ran; what the report found is left to the caller to check.
    if (started)
        pthread_join(thread, nullptr);
    return started;
}

TEST_F(CallTreeFixture, CallChainThousandsDeepOnASmallStack)
{
    kvxtest::selectTestChip("KVXT16K");
    // Each routine takes a node and a call edge from each of the two walks: the node table
    // holds 4,095.
    constexpr int kDepth = 1300;
    Words words = {{0, call(0x10)}, {1, jmp(1)}, {8, call(0x10)}, {9, kReti}};
    std::uint32_t a = 0x10;
    // Each level is two words, a CALL to the next level and its own RET. With the vector's own
    // CALL that makes kDepth + 1 = 1,301 calls in the chain, the number expected in the stack
    // line.
    for (int k = 0; k < kDepth; ++k, a += 2) {
        words.push_back({a, call(a + 2)});
        words.push_back({a + 1, kRet});
    }
    words.push_back({a, kRet});
    image(words);
    ASSERT_TRUE(reportOnSmallStack());
    // Entry 3, the interrupt's CALL, each level's CALL and RET, the last RET and the RETI.
    EXPECT_TRUE(hasText("Need " + std::to_string(3 + 2 + 4 * kDepth + 2 + 2) +
                        " cycles at interrupt routine"))
        << dump().substr(0, 600);
    // The interrupt's stack is far too deep for the chip, and says so.
    EXPECT_TRUE(hasText("Interrupt Stack : call " + std::to_string(kDepth + 1) + " level : "))
        << dump().substr(0, 600);
}

TEST_F(CallTreeFixture, NoInterruptRoutineNoCyclesNoInterruptStack)
{
    image({{0, jmp(0)}});
    Gen_Call_Tree_Report();
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        // Searches for a part of the text, because a wrongly issued line could carry whatever
        // number.
        const std::string& text = g_MessageList.GetAt(i).text;
        EXPECT_EQ(text.find("cycles at interrupt routine"), std::string::npos);
        EXPECT_EQ(text.find("Interrupt Stack"), std::string::npos);
    }
    // The main stack is still reported when the program calls nothing.
    EXPECT_TRUE(hasText("Main Stack : call 0 level : "));
}

// ---------------------------------------------------------------------------------------------
// Stack report

TEST_F(CallTreeFixture, DeepestChainIsPrintedAndFitsTheStack)
{
    // Two chains start in the main program: 0x10 then 0x20, two levels, and 0x30, one level. Only
    // the deeper one may be printed.
    image({{0, call(0x10)},
           {1, call(0x30)},
           {2, jmp(2)},
           {0x10, call(0x20)},
           {0x11, kRet},
           {0x20, kRet},
           {0x30, kRet}});
    // Exactly as deep as the chain, which shows that a full stack is still accepted in the main
    // program.
    g_StackDepth = 2;
    Gen_Call_Tree_Report();
    EXPECT_TRUE(texts(kMessageError).empty());
    EXPECT_TRUE(hasText("Main Stack : call 2 level : "));
    EXPECT_TRUE(hasText("           -> Go 0x0 -> Call 0x10 -> Go 0x10 -> Call 0x20"));
    EXPECT_FALSE(hasText("           -> Go 0x1 -> Call 0x30"));
    EXPECT_EQ(g_OutputOk, 1);
}

TEST_F(CallTreeFixture, ChainDeeperThanTheStackIsAnError)
{
    image({{0, call(0x10)}, {1, jmp(1)}, {0x10, call(0x20)}, {0x11, kRet}, {0x20, kRet}});
    // One level short of the chain. The stack line keeps its text but now comes as an error, and
    // the path is still printed so that the chain can be found.
    g_StackDepth = 1;
    Gen_Call_Tree_Report();
    EXPECT_EQ(texts(kMessageError), std::vector<std::string>{"Main Stack : call 2 level : "});
    EXPECT_TRUE(hasText("           -> Go 0x0 -> Call 0x10 -> Go 0x10 -> Call 0x20"));
    EXPECT_EQ(g_OutputOk, 0);
}

TEST_F(CallTreeFixture, InterruptStackCountsItsOwnLevel)
{
    image({{0, jmp(0)}, {8, call(0x20)}, {9, kReti}, {0x20, kRet}});
    // The single call would fit one level in the main program. Here it is an error, because
    // entering the interrupt already takes a level: 1 + 1 is more than 1.
    g_StackDepth = 1;
    Gen_Call_Tree_Report();
    EXPECT_EQ(texts(kMessageError), std::vector<std::string>{"Interrupt Stack : call 1 level : "});
    EXPECT_TRUE(hasText("           -> Go 0x8 -> Call 0x20"));
}

TEST_F(CallTreeFixture, LongPathIsPrintedInPieces)
{
    Words words = {{0, call(0x100)}, {1, jmp(1)}};
    // Five routines 0x10 apart, each calling the next, and a sixth at 0x150 that only returns.
    // With the call from address 0 the path has six calls, too long for one message.
    for (std::uint32_t i = 0; i < 5; ++i) {
        words.push_back({0x100 + 0x10 * i, call(0x110 + 0x10 * i)});
        words.push_back({0x101 + 0x10 * i, kRet});
    }
    words.push_back({0x150, kRet});
    image(words);
    // Deep enough for the six calls; the fixture's depth of 4 would not be.
    g_StackDepth = 8;
    Gen_Call_Tree_Report();
    std::vector<std::string> pieces;
    for (const std::string& text : texts(kMessagePlain)) {
        // Path pieces are recognised by their ten leading blanks.
        if (text.rfind("          ", 0) == 0)
            pieces.push_back(text);
    }
    ASSERT_GE(pieces.size(), 2u);
    std::string joined;
    for (const std::string& piece : pieces) {
        EXPECT_LE(piece.size(), 10u + 40u + 24u);
        // Drops the indent, so that the joined pieces must give the path with nothing lost or
        // repeated at the cuts.
        joined += piece.substr(10);
    }
    EXPECT_EQ(joined,
              " -> Go 0x0 -> Call 0x100 -> Go 0x100 -> Call 0x110 -> Go 0x110 -> Call 0x120"
              " -> Go 0x120 -> Call 0x130 -> Go 0x130 -> Call 0x140 -> Go 0x140 -> Call 0x150");
}

TEST_F(CallTreeFixture, TreeStaysInTheNodeTableWithDepths)
{
    image({{0, call(0x10)}, {1, jmp(1)}, {0x10, kRet}, {8, kReti}});
    Gen_Call_Tree_Report();
    const std::uint16_t root = kvx::callTreeRoot();
    ASSERT_NE(root, 0);
    EXPECT_EQ(g_NodeTable[root].value, 0xFFFFFFFFu);
    std::vector<std::pair<std::uint32_t, int>> children;
    // The root's link1 starts its list of edges and an edge's link0 leads to the next, with index
    // 0 as the end. An edge's link1 is the routine's node, which holds its address in value and
    // its depth in link0.
    for (std::uint16_t edge = g_NodeTable[root].link1; edge != 0; edge = g_NodeTable[edge].link0) {
        EXPECT_EQ(g_NodeTable[edge].value, 0xFFFFFFFFu);
        const NODE_SLOT& node = g_NodeTable[g_NodeTable[edge].link1];
        children.emplace_back(node.value, node.link0);
    }
    // New edges go to the front: the interrupt routine comes first.
    EXPECT_EQ(children, (std::vector<std::pair<std::uint32_t, int>>{{8, 1}, {0, 2}}));
}

// ---------------------------------------------------------------------------------------------
// Procedure calls handed to the variable allocation

// The callee rows recorded for a procedure.
std::vector<int> calleeRows(const SYMBOL_ENTRY* proc)
{
    std::vector<int> rows;
    // Follows the list by heap reference, where 0 marks the end. A reference that yields no node
    // also ends it, so a broken list shows as missing rows and not as a crash.
    for (std::uint32_t ref = Asm_Proc_Body(proc).callees; ref != 0;) {
        const auto* node = static_cast<const CALL_NODE*>(Asm_Heap_At(ref));
        if (node == nullptr)
            break;
        rows.push_back(node->row);
        ref = node->next;
    }
    return rows;
}

TEST_F(CallTreeFixture, CallsBetweenProceduresPassThroughPlainRoutines)
{
    Asm_Build_Error_Table();
    Asm_Reset_Symbols();
    kvx::resetProcedurePass();
    // A at 0x20 and B at 0x30 are procedures; the routines at 0x10, 0x40 and 0x50 are not.
    SYMBOL_ENTRY* a = kvx::newProcRecord("PA", kvx::kKindProcPublic, 0x20, 0x22, nullptr, 0);
    SYMBOL_ENTRY* b = kvx::newProcRecord("PB", kvx::kKindProcPublic, 0x30, 0x31, nullptr, 0);
    a->flags |= kvx::kSymUsed;
    b->flags |= kvx::kSymUsed;
    // PA has three ways to PB: 0x40 to 0x30, 0x40 to 0x50 to 0x30, and 0x50 to 0x30. They must
    // still give one callee row.
    image({{0, call(0x10)},
           {1, jmp(1)},
           {0x10, call(0x20)},
           {0x11, call(0x30)},
           {0x12, kRet},
           {0x20, call(0x40)},
           {0x21, call(0x50)},
           {0x22, kRet},
           {0x30, kRet},
           {0x40, call(0x50)},
           {0x41, call(0x30)},
           {0x42, kRet},
           {0x50, call(0x30)},
           {0x51, kRet},
           {8, call(0x30)},
           {9, kReti}});
    // The longest chain, 0x10, 0x20, 0x40, 0x50, 0x30, is five calls deep. The fixture's depth of
    // 4 would add a stack error and fail the check below.
    g_StackDepth = 8;
    Gen_Call_Tree_Report();
    EXPECT_TRUE(texts(kMessageError).empty()) << dump();
    // A reaches B through the plain routines, once; the main program is no procedure.
    EXPECT_EQ(calleeRows(a), std::vector<int>{2});
    EXPECT_TRUE(calleeRows(b).empty());
    // Only PA counts as a caller, although plain routines, one of them called by the main program,
    // and the interrupt call PB as well.
    EXPECT_EQ(Asm_Proc_Body(b).callers, 1);
    // B is reached from the interrupt vector as well.
    EXPECT_NE(b->flags & kProcInterrupt, 0);
    EXPECT_EQ(a->flags & kProcInterrupt, 0);
}

// ---------------------------------------------------------------------------------------------
// Through the assembler

class AssembledSource : public CallTreeFixture {
protected:
    // The constructor runs before SetUp and before a test body, so the chip name is in place when
    // assemble() is called. It is the same chip that SetUp selects.
    AssembledSource() { build_.chip = "KVXT4K"; }

    void assemble(const std::string& text) { build_.assemble(text); }

    kvxtest::SourceBuild build_{"calltree"};
};

TEST_F(AssembledSource, ReportsTheProgramItAssembled)
{
    // After ORG 8 the RETI is at 8, START at 9, LOOP at 0xA and WORKER at 0xB. The NOP at 0xC and
    // the RET at 0xD are reached by nothing, hence the unused run from 0xC.
    assemble("        JMP START\r\n"
             "        ORG 8\r\n"
             "        RETI\r\n"
             "START:  CALL WORKER\r\n"
             "LOOP:   JMP LOOP\r\n"
             "WORKER: RET\r\n"
             "        NOP\r\n"
             "        RET");
    // Stops here if the assembly itself failed, since the report would then describe a broken
    // image.
    ASSERT_EQ(g_OutputOk, 1) << dump();
    g_StackDepth = 4;
    Gen_Call_Tree_Report();
    EXPECT_TRUE(texts(kMessageError).empty());
    EXPECT_EQ(texts(kMessageWarning),
              std::vector<std::string>{"The code never be used. 0xC to 0xFFF"});
    EXPECT_TRUE(hasText("Need 5 cycles at interrupt routine"));
    EXPECT_TRUE(hasText("Main Stack : call 1 level : "));
    EXPECT_TRUE(hasText("Interrupt Stack : call 0 level : "));
    EXPECT_TRUE(hasText("           -> Go 0x9 -> Call 0xB"));
}

// ---------------------------------------------------------------------------------------------
// Through a whole build: only CALL_CHECK 0 writes the report

struct BuildCase {
    const char* label;
    int callCheck;
    bool reported;
};

std::ostream& operator<<(std::ostream& out, const BuildCase& c)
{
    return out << c.label;
}

const BuildCase kBuildCases[] = {
    {"Enable", 0, true},
    {"Disable", 1, false},
    {"Once", 2, false},
};

// Does not build on CallTreeFixture: the command-line build produces its own image, and the
// engines are started once for the whole suite.
class WholeBuild : public ::testing::TestWithParam<BuildCase> {
protected:
    static void SetUpTestSuite()
    {
        // A fatal failure inside a helper only leaves the helper; this wrapper makes it end the
        // setup too.
        ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests());
        ASSERT_NE(g_ChipList.FindByName("KVX8A01"), nullptr);
    }

    void SetUp() override
    {
        kvxtest::resetForCommandLineBuild();
    }
    // The setting is a global that outlives the case, so it goes back to a value that writes no
    // report.
    void TearDown() override { g_CallCheck = 1; }

    kvxtest::TempFolder folder_{"calltree"};
    // Initialized from folder_, so it must stay declared after it.
    std::string dir_ = folder_.path().string();
};

TEST_P(WholeBuild, ReportFollowsTheSetting)
{
    const std::string main = dir_ + "/MAIN.ASM";
    // The stream is a temporary that closes at the end of this statement, so the source is
    // complete on disk before the build reads it. Binary mode keeps the line ends as written.
    std::ofstream(main, std::ios::binary) << "CHIP KVX8A01\r\n"
                                             "        JMP START\r\n"
                                             "        ORG 8\r\n"
                                             "        RETI\r\n"
                                             "START:  CALL WORKER\r\n"
                                             "LOOP:   JMP LOOP\r\n"
                                             "WORKER: RET\r\n";
    // Set after SetUp has reset the build state, so that the reset cannot replace it.
    g_CallCheck = GetParam().callCheck;
    g_MainPath = main;
    EXPECT_EQ(kvx::buildFromCommandLine(), 0) << dump();
    // Comparing with reported checks both directions: the line must be there for 0 and must be
    // absent for 1 and 2.
    EXPECT_EQ(hasText("Main Stack : call 1 level : "), GetParam().reported) << dump();
    EXPECT_EQ(hasText("Need 5 cycles at interrupt routine"), GetParam().reported) << dump();
}

INSTANTIATE_TEST_SUITE_P(CallCheck, WholeBuild, ::testing::ValuesIn(kBuildCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
