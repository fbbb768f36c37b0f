// The trace ring: instruction and raw entries, wrapping, the review position and its limits,
// replays that only move the read index, and the operand history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "asm/arena.h"
#include "services/debugger_services.h"
#include "sim/run_record.h"
#include "sim/services.h"
#include "sim/trace.h"

namespace {

class Trace : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::resetSimTrace();
        kvx::resetRunRecord();
        g_DebugConnected = 1;
    }
    void TearDown() override
    {
        g_DebugConnected = 0;
        kvx::resetSimTrace();
    }

    // Records n instruction entries with PCs 0, 1, 2, ... and old values 1000 + PC.
    static void recordInstructions(int n)
    {
        for (int i = 0; i < n; ++i) {
            g_Pc = static_cast<std::uint32_t>(i);
            Sim_Trace_Record(1000u + static_cast<std::uint32_t>(i));
        }
    }

    static int review() { return static_cast<std::int16_t>(Sim_Trace_Position() >> 16); }
    static int count() { return static_cast<int>(Sim_Trace_Position() & 0xFFFF); }
};

TEST_F(Trace, InstructionEntryCarriesPcOldValueAndStatus)
{
    g_SimCycles = 0x12345678;
    g_SimRam[0x86] = 0x1F5;   // PFLAG: only the low byte counts
    g_SimRam[0xC8] = 0x21;    // INTRQ
    g_SimRam[0xDF] = 0x8B;    // STKP: only the interrupt-enable bit is kept
    g_Pc = 0x0123;
    Sim_Trace_Record(0xABCD);
    const TRACE_ENTRY e = Sim_Trace_Pop(false);
    EXPECT_EQ(e.pc, 0x0123u);
    EXPECT_EQ(e.value, 0xABCDu);
    EXPECT_EQ(e.status, 0x78F52180u);
    EXPECT_EQ(kvx::traceTag(e), 0u);
}

// Once the ring has wrapped, instruction entries land on old raw entries: every bit of the old
// status goes, tag bits included, whatever the new status holds.
TEST_F(Trace, InstructionEntryOverARawEntryLeavesNothingOfIt)
{
    struct Case {
        std::uint32_t cycles;
        int pflag, intrq, stkp;
        std::uint32_t status;
    };
    const Case cases[] = {
        {0x00, 0x00, 0x00, 0x7F, 0x00000000u},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFFFFFF80u},
        {0x1234, 0x105, 0x00, 0x80, 0x34050080u},
        {0x01, 0x00, 0x4D, 0x07, 0x01004D00u},
    };
    for (int i = 0; i < kTraceEntryCount; ++i)
        Sim_Trace_Record_Raw(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    ASSERT_EQ(g_SimTraceWrapped, 1);
    for (const Case& c : cases) {
        g_SimCycles = c.cycles;
        g_SimRam[0x86] = c.pflag;
        g_SimRam[0xC8] = c.intrq;
        g_SimRam[0xDF] = c.stkp;
        g_Pc = 0x42;
        Sim_Trace_Record(7);
        const TRACE_ENTRY e = kvx::tracePeekBack();
        EXPECT_EQ(e.pc, 0x42u);
        EXPECT_EQ(e.value, 7u);
        EXPECT_EQ(e.status, c.status) << std::hex << c.status;
        EXPECT_EQ(kvx::traceTag(e), 0u);
    }
}

TEST_F(Trace, UnwrappedRingUndoesBackToItsFirstEntry)
{
    recordInstructions(10);
    EXPECT_EQ(review(), 10);
    EXPECT_EQ(count(), 10);
    for (int i = 9; i >= 0; --i) {
        ASSERT_TRUE(Sim_Trace_Can_Step(false)) << i;
        const TRACE_ENTRY e = Sim_Trace_Pop(false);
        EXPECT_EQ(e.pc, static_cast<std::uint32_t>(i));
        EXPECT_EQ(e.value, 1000u + static_cast<std::uint32_t>(i));
    }
    EXPECT_FALSE(Sim_Trace_Can_Step(false));
    EXPECT_TRUE(Sim_Trace_Can_Step(true));
    EXPECT_EQ(review(), 0);
    EXPECT_EQ(count(), 10);
}

TEST_F(Trace, WrappedRingReads4088At4088AndStopsAtZero)
{
    recordInstructions(kTraceEntryCount + 5);
    EXPECT_EQ(g_SimTraceWrapped, 1);
    EXPECT_EQ(g_SimTrace.writeIndex, 15u);
    EXPECT_EQ(review(), 4088);
    EXPECT_EQ(count(), 4088);
    int undone = 0;
    while (Sim_Trace_Can_Step(false)) {
        const TRACE_ENTRY e = Sim_Trace_Pop(false);
        ASSERT_EQ(e.pc, static_cast<std::uint32_t>(kTraceEntryCount + 4 - undone));
        ++undone;
    }
    EXPECT_EQ(undone, 4088);
    EXPECT_EQ(review(), 0);
    // Forward pops walk back up to the head, where the position reads full again.
    for (int i = 0; i < undone; ++i)
        Sim_Trace_Pop(true);
    EXPECT_FALSE(Sim_Trace_Can_Step(true));
    EXPECT_EQ(review(), 4088);
}

TEST_F(Trace, BackwardPopFromTheStartContinuesAtTheEndOfTheRing)
{
    recordInstructions(kTraceEntryCount);
    EXPECT_EQ(g_SimTrace.writeIndex, 0u);
    const TRACE_ENTRY e = Sim_Trace_Pop(false);
    EXPECT_EQ(g_SimTrace.readIndex, kTraceWordCount - 3);
    EXPECT_EQ(e.pc, static_cast<std::uint32_t>(kTraceEntryCount - 1));
}

TEST_F(Trace, ReplayOnlyAdvancesTheReadIndex)
{
    recordInstructions(3);
    Sim_Trace_Pop(false);
    Sim_Trace_Pop(false);
    const SIM_TRACE before = g_SimTrace;
    g_Pc = 0x777;
    Sim_Trace_Record(0xDEAD);            // the replayed instruction's record
    Sim_Trace_Record_Event(0x2, 0, kTraceTagEvent);   // and its tick's timer event
    EXPECT_EQ(g_SimTrace.readIndex, before.readIndex + 6);
    EXPECT_EQ(g_SimTrace.writeIndex, before.writeIndex);
    for (std::uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(g_SimTrace.words[i], before.words[i]) << i;
}

// A replay's records leave the ring alone wherever the review stands, and once the read index
// is back at the head the next record is written there: in the middle of the ring, with the
// head on the ring's last entry, and with the review reaching back across the wrap.
TEST_F(Trace, ReplayToTheHeadThenRecordingGoesOnWherever)
{
    struct Case {
        int recorded;
        int undone;
    };
    const Case cases[] = {{10, 4}, {kTraceEntryCount - 1, 3}, {kTraceEntryCount + 2, 5},
                          {kTraceEntryCount, 1}, {kTraceEntryCount + 1, 1}};
    for (const Case& c : cases) {
        SetUp();
        recordInstructions(c.recorded);
        const std::uint32_t head = g_SimTrace.writeIndex;
        for (int i = 0; i < c.undone; ++i)
            Sim_Trace_Pop(false);
        ASSERT_NE(g_SimTrace.readIndex, head) << c.recorded;
        std::vector<std::uint32_t> words(g_SimTrace.words, g_SimTrace.words + kTraceWordCount);
        for (int i = 0; i < c.undone; ++i) {
            g_Pc = 0x777;
            Sim_Trace_Record(0xDEAD);
        }
        EXPECT_EQ(g_SimTrace.readIndex, head) << c.recorded;
        EXPECT_EQ(g_SimTrace.writeIndex, head) << c.recorded;
        EXPECT_TRUE(std::equal(words.begin(), words.end(), g_SimTrace.words)) << c.recorded;
        g_Pc = 0x555;
        Sim_Trace_Record(0xBEEF);
        const std::uint32_t next = head + 3 == kTraceWordCount ? 0 : head + 3;
        EXPECT_EQ(g_SimTrace.writeIndex, next) << c.recorded;
        EXPECT_EQ(g_SimTrace.readIndex, next) << c.recorded;
        EXPECT_EQ(g_SimTrace.words[head], 0x555u) << c.recorded;
        EXPECT_EQ(g_SimTrace.words[head + 1], 0xBEEFu) << c.recorded;
        EXPECT_EQ(g_SimTraceWrapped, c.recorded + 1 >= kTraceEntryCount ? 1 : 0) << c.recorded;
    }
}

// A held trace head writes the same entries as Sim_Trace_Record, wherever it starts and across
// the wrap, while the ring's indices wait for put(); taken during a review, it only moves the
// read index, and putting it back leaves the review where the records took it.
TEST_F(Trace, HeldHeadRecordsWhatTheRingRecords)
{
    auto statusOf = [](int i) {
        g_SimCycles = static_cast<std::uint32_t>(0x100 + i);
        g_SimRam[0x86] = i & 0xFF;
        g_SimRam[0xC8] = (i * 7) & 0xFF;
        g_SimRam[0xDF] = (i * 3) & 0xFF;
    };
    for (const int start : {0, 100, kTraceEntryCount - 2, kTraceEntryCount + 7}) {
        SetUp();
        recordInstructions(start);
        for (int i = 0; i < 10; ++i) {
            statusOf(i);
            g_Pc = 0x300u + static_cast<std::uint32_t>(i);
            Sim_Trace_Record(2000u + static_cast<std::uint32_t>(i));
        }
        const SIM_TRACE want = g_SimTrace;
        const int wantWrapped = g_SimTraceWrapped;

        SetUp();
        recordInstructions(start);
        const SIM_TRACE before = g_SimTrace;
        kvx::TraceHead head;
        for (std::uint32_t i = 0; i < 10; ++i) {
            statusOf(static_cast<int>(i));
            head.record(0x300u + i, 2000u + i, g_SimCycles, g_SimRam);
        }
        if (start + 10 < kTraceEntryCount) {
            EXPECT_EQ(g_SimTrace.writeIndex, before.writeIndex) << "put() writes the head";
        }
        head.put();
        EXPECT_EQ(g_SimTrace.writeIndex, want.writeIndex) << start;
        EXPECT_EQ(g_SimTrace.readIndex, want.readIndex) << start;
        EXPECT_EQ(g_SimTraceWrapped, wantWrapped) << start;
        EXPECT_TRUE(std::equal(want.words, want.words + kTraceWordCount, g_SimTrace.words))
            << start;
    }

    SetUp();
    recordInstructions(8);
    Sim_Trace_Pop(false);
    Sim_Trace_Pop(false);
    Sim_Trace_Pop(false);
    const SIM_TRACE review = g_SimTrace;
    kvx::TraceHead head;
    head.record(0x777, 0xDEAD, g_SimCycles, g_SimRam);
    head.put();
    EXPECT_EQ(g_SimTrace.readIndex, review.readIndex + 3);
    EXPECT_EQ(g_SimTrace.writeIndex, review.writeIndex);
    EXPECT_TRUE(std::equal(review.words, review.words + kTraceWordCount, g_SimTrace.words));
}

// A raw entry written while a review holds the read index behind the head moves only the head,
// and the replay's records still leave the ring alone.
TEST_F(Trace, RawEntryDuringAReviewMovesOnlyTheHead)
{
    recordInstructions(6);
    Sim_Trace_Pop(false);
    Sim_Trace_Pop(false);
    const std::uint32_t read = g_SimTrace.readIndex;
    Sim_Trace_Record_Raw(0x01010101, 0x02020202, kTraceTagStimulus);
    EXPECT_EQ(g_SimTrace.readIndex, read);
    EXPECT_EQ(g_SimTrace.writeIndex, 21u);
    g_Pc = 0x777;
    Sim_Trace_Record(0xDEAD);
    EXPECT_EQ(g_SimTrace.readIndex, read + 3);
    EXPECT_EQ(g_SimTrace.words[read], 4u) << "the replayed entry stays";
    EXPECT_EQ(g_SimTrace.words[21], 0u) << "nothing written behind the raw entry";
}

TEST_F(Trace, RawAndEventEntriesKeepTheirTags)
{
    Sim_Trace_Record_Raw(0x03020100, 0x07060504, kTraceTagPorts);
    Sim_Trace_Record_Event(0x6, 0, kTraceTagEvent);
    Sim_Trace_Record_Raw(0x13121110, 0x17161514, kTraceTagStimulus);
    const std::vector<std::uint32_t> tags = {kTraceTagStimulus, kTraceTagEvent, kTraceTagPorts};
    const std::vector<std::uint32_t> firsts = {0x13121110, 0x6, 0x03020100};
    for (std::size_t i = 0; i < tags.size(); ++i) {
        EXPECT_EQ(kvx::tracePeekBack().status, tags[i]);
        const TRACE_ENTRY e = Sim_Trace_Pop(false);
        EXPECT_EQ(kvx::traceTag(e), tags[i]);
        EXPECT_EQ(e.pc, firsts[i]);
    }
}

TEST_F(Trace, ClearEmptiesTheRingAndTheOperandHistory)
{
    recordInstructions(kTraceEntryCount + 1);
    Sim_Push_Operand_History(0x40);
    Sim_Clear_Trace();
    EXPECT_EQ(g_SimTrace.readIndex, 0u);
    EXPECT_EQ(g_SimTrace.writeIndex, 0u);
    EXPECT_EQ(g_SimTraceWrapped, 0);
    EXPECT_EQ(g_OperandHistory.position, 0);
    EXPECT_EQ(Sim_Trace_Position(), 0u);
    EXPECT_FALSE(Sim_Trace_Can_Step(false));
    EXPECT_FALSE(Sim_Trace_Can_Step(true));
}

TEST_F(Trace, WithoutAConnectedSessionThereIsNoPosition)
{
    recordInstructions(4);
    Sim_Trace_Pop(false);
    g_DebugConnected = 0;
    EXPECT_EQ(Sim_Trace_Position(), 0u);
    EXPECT_FALSE(Sim_Trace_Can_Step(false));
    EXPECT_FALSE(Sim_Trace_Can_Step(true));
}

TEST_F(Trace, OperandHistoryIgnoresNoneAndWrapsAt64)
{
    Sim_Push_Operand_History(0xFFFFFFFFu);
    EXPECT_EQ(g_OperandHistory.position, 0);
    for (std::uint32_t i = 0; i < kOperandHistorySize; ++i)
        Sim_Push_Operand_History(i == 5 ? kOperandRomFlag + 0x1234 : i);
    EXPECT_EQ(g_OperandHistory.position, 0);
    EXPECT_EQ(g_OperandHistoryWrapped, 1);
    EXPECT_EQ(g_OperandHistory.entries[5], kOperandRomFlag + 0x1234);
    Sim_Push_Operand_History(0x99);
    EXPECT_EQ(g_OperandHistory.entries[0], 0x99u);
    EXPECT_EQ(g_OperandHistory.position, 1);
}

}  // namespace
