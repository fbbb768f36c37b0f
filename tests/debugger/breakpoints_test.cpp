// The stop test of the run loops: which attribute bytes stop a run, and the pass counts of the
// count-trigger rows, alone and through a Go on an assembled loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "debugger/breakpoints.h"
#include "services/debugger_services.h"
#include "sim/errors.h"
#include "sim/run_loops.h"
#include "support/sim_program.h"

namespace {

constexpr int kCodeLine = 3;
constexpr int kFirstCountRow = 78;
constexpr std::uint32_t kAt = 0x10;

// Entry `index` made a count trigger with the count byte given (0 holds 256), in use on line 5.
void makeCountTrigger(int index, std::uint32_t countByte)
{
    g_Breakpoints[index].words[0] = 5u << 12;
    g_Breakpoints[index].words[2] = 1u | 1u << 2 | countByte << 24;
}

class StopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetBreakpoints();
        saved_ = *Asm_Src_Pos_At(kAt);
        g_Pc = kAt;
    }
    void TearDown() override
    {
        *Asm_Src_Pos_At(kAt) = saved_;
        kvx::resetBreakpoints();
        g_Pc = 0;
    }
    static void setAttr(int attr) { Asm_Src_Pos_At(kAt)->attr = static_cast<std::uint8_t>(attr); }

    // The arrivals (from 1) among the first n at which the stop test stops.
    static std::vector<int> stopsOf(int n)
    {
        std::vector<int> stops;
        for (int i = 1; i <= n; ++i) {
            if (Dbg_Break_At_Pc() != 0)
                stops.push_back(i);
        }
        return stops;
    }

    SRC_POS saved_{};
};

struct AttrCase {
    int attr;
    int stops;
};

TEST_F(StopTest, AttributeDecidesWithoutCountRows)
{
    const AttrCase cases[] = {
        {0, 1}, {1, 1}, {2, 1},           // no code of a source line
        {kCodeLine, 0},                   // a code line without breakpoint
        {4, 1}, {5, 1}, {6, 1}, {68, 1},  // temporary and range breaks
        {69, 1}, {76, 1}, {77, 1},        // pass-count slots, the software break word
        {kFirstCountRow, 1},              // a row naming no count trigger stops like any break
        {kFirstCountRow + kTriggerRowCount, 1},   // a row beyond the table
        {255, 1},
    };
    for (const AttrCase& c : cases) {
        setAttr(c.attr);
        EXPECT_EQ(Dbg_Break_At_Pc(), c.stops) << "attribute " << c.attr;
    }
}

struct CountCase {
    std::uint32_t countByte;
    int arrivals;
    std::vector<int> stops;
};

TEST_F(StopTest, CountTriggerStopsAtEveryCountthArrival)
{
    const CountCase cases[] = {
        {2, 7, {2, 4, 6}},
        {3, 10, {3, 6, 9}},
        {255, 510, {255, 510}},
        {0, 513, {256, 512}},             // a count of 256 is held as 0
    };
    for (const CountCase& c : cases) {
        kvx::resetBreakpoints();
        const int row = 5;
        makeCountTrigger(7, c.countByte);
        g_TriggerRows[row] = 7;
        setAttr(kFirstCountRow + row);
        EXPECT_EQ(stopsOf(c.arrivals), c.stops) << "count byte " << c.countByte;
    }
}

TEST_F(StopTest, ArrivalBelowTheCountAsksTheRunToStepOn)
{
    makeCountTrigger(0, 2);
    g_TriggerRows[1] = 0;
    setAttr(kFirstCountRow + 1);
    EXPECT_EQ(Dbg_Break_At_Pc(), 0);
    EXPECT_EQ(g_ResumeAfterStop.load(), 1);
    EXPECT_EQ(g_TriggerRows[1], 1u << 16 | 0u) << "one arrival counted, the index kept";
    EXPECT_EQ(Dbg_Break_At_Pc(), 1);
    EXPECT_EQ(g_TriggerRows[1], 0u) << "counting starts again";
}

TEST_F(StopTest, RowOfAFreeOrSingleBreakpointStopsAtOnce)
{
    makeCountTrigger(3, 4);
    g_Breakpoints[3].words[0] = 0;   // freed
    g_TriggerRows[2] = 3;
    setAttr(kFirstCountRow + 2);
    EXPECT_EQ(stopsOf(3), (std::vector<int>{1, 2, 3}));
    makeCountTrigger(3, 4);
    g_Breakpoints[3].words[2] &= ~(3u << 2);   // a single break
    EXPECT_EQ(stopsOf(2), (std::vector<int>{1, 2}));
    g_TriggerRows[2] = 0xFFFF;       // an index beyond the table
    EXPECT_EQ(stopsOf(1), (std::vector<int>{1}));
}

// Go on a loop with a count trigger of 3 on the NOP: the run stops on the NOP at the third
// arrival, when the loop has counted 20h up three times.
TEST(CountTriggerRun, GoStopsAtTheThirdArrival)
{
    kvxtest::SimProgram program;
    program.load(kvxtest::Core::Standard, "loop:\nINCMS 20h\nNOP\nNOP\nJMP loop");
    constexpr std::uint32_t kNop = 1;
    kvx::resetBreakpoints();
    makeCountTrigger(0, 3);
    g_TriggerRows[0] = 0;
    Asm_Src_Pos_At(kNop)->attr = kFirstCountRow;
    kvxtest::openStoppedSession();
    std::vector<int> counts;
    for (int run = 0; run < 2; ++run) {
        Sim_Go(Dbg_Break_At);
        EXPECT_EQ(g_Pc, kNop);
        counts.push_back(g_SimRam[0x20] & 0xFF);
        g_StopRequest = 0;
    }
    EXPECT_EQ(counts, (std::vector<int>{3, 6}));
    Asm_Src_Pos_At(kNop)->attr = kCodeLine;
    kvx::resetBreakpoints();
    kvxtest::closeSession();
}

}  // namespace
