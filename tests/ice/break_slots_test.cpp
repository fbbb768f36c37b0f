// Break slots over hand-made source records: on the simulator a placement only marks attribute
// bytes; on the E.V. board it takes range slots per block (freeing them again when a line needs
// more than are free), break words, count slots with the counter's load, and conditional slots,
// with the board operations recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/arena.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "ice/break_slots.h"
#include "ice/ev_connect.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"

namespace {

// The file number written into each record in SetUp; the break calls must pass the same number to
// find those lines.
constexpr int kFile = 4;

// The board operations as text in the order they were sent, so one comparison checks the slot, the
// addresses and the sequence together.
std::vector<std::string> g_sent;

// Works on the program's global address records and restores them afterwards. Without onBoard a
// test runs as the simulator; with it, placements go to the recording board.
class BreakSlots : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetBreakSlots();
        savedCodeEnd_ = g_CodeEnd;
        savedCodeSize_ = *g_CodeSizePtr;
        g_CodeEnd = 0x20;
        *g_CodeSizePtr = 0x1000;
        // The 32 records are copied before any is changed; the code end is set to the same 0x20,
        // and TearDown writes this range back.
        for (std::uint32_t a = 0; a < 0x20; ++a)
            saved_[a] = *Asm_Src_Pos_At(a);
        // Line 10: one word at 2; line 11: words 3 to 5; line 12: two blocks, 6-7 and 9 (8 is
        // line 13); line 14: a data word only.
        at(2, 10);
        at(3, 11);
        at(4, 11);
        at(5, 11);
        at(6, 12);
        at(7, 12);
        at(8, 13);
        at(9, 12);
        at(10, 14).attr = 1;
        g_sent.clear();
        kvx::IceBreakBoard board;
        board.sendBreakRange = [](int slot, std::uint32_t a, std::uint32_t e, int set) {
            g_sent.push_back("range " + std::to_string(slot) + " " + std::to_string(a) + "-" +
                             std::to_string(e) + (set ? " set" : " clear"));
        };
        board.sendCount = [](std::uint32_t a, int count) {
            g_sent.push_back("count " + std::to_string(a) + " " + std::to_string(count));
        };
        board.patchBreakWord = [](std::uint32_t a, int set) {
            g_sent.push_back("word " + std::to_string(a) + (set ? " break" : " restore"));
        };
        kvx::installIceBreakBoard(board);
    }
    void TearDown() override
    {
        for (std::uint32_t a = 0; a < 0x20; ++a)
            *Asm_Src_Pos_At(a) = saved_[a];
        g_CodeEnd = savedCodeEnd_;
        *g_CodeSizePtr = savedCodeSize_;
        // These values select the simulator again, which the tests that never call onBoard depend
        // on.
        g_IceActive = 0;
        g_IceKind = -1;
        g_SwBreaksAllowed = 0;
        // An empty board replaces the recording one, so later calls no longer write to g_sent.
        kvx::installIceBreakBoard({});
        kvx::resetBreakSlots();
    }
    // Ties an address to a line of kFile and returns the record itself, so the caller can go on to
    // change its attribute.
    static SRC_POS& at(std::uint32_t address, std::uint32_t line)
    {
        SRC_POS& r = *Asm_Src_Pos_At(address);
        Asm_Addr_Record_Set(r, kFile, line);
        return r;
    }
    static int attr(std::uint32_t address) { return Asm_Src_Pos_At(address)->attr; }
    // Connects the board; softwareBreaks decides whether a line may use break words in place of
    // range slots.
    static void onBoard(bool softwareBreaks)
    {
        g_IceActive = 1;
        g_IceKind = 0;
        g_SwBreaksAllowed = softwareBreaks ? 1 : 0;
    }

    SRC_POS saved_[0x20]{};
    std::uint32_t savedCodeEnd_ = 0;
    std::uint32_t savedCodeSize_ = 0;
};

TEST_F(BreakSlots, OnTheSimulatorLinesAreMarkedAndNothingIsSent)
{
    int slot = 0;
    EXPECT_EQ(Ice_Set_Hw_Line_Break(kFile, 12, &slot), 1);
    // Slot 0 means that no board slot was taken; real slots count from 1.
    EXPECT_EQ(slot, 0);
    EXPECT_EQ((std::vector<int>{attr(6), attr(7), attr(8), attr(9)}),
              (std::vector<int>{kAttrBreakWord, kAttrBreakWord, 3, kAttrBreakWord}));
    Ice_Clear_Line_Break(kFile, 12);
    EXPECT_EQ(attr(6), 3);
    EXPECT_EQ(attr(9), 3);
    EXPECT_EQ(Ice_Set_Sw_Line_Break(kFile, 14, &slot), 0) << "a data word is no code";
    EXPECT_EQ(attr(10), 1);
    EXPECT_EQ(Ice_Line_Break_Class(kFile, 10), 3);
    EXPECT_EQ(Ice_Line_Break_Class(kFile, 11), 2);
    EXPECT_EQ(Ice_Line_Break_Class(kFile, 14), 0);
    EXPECT_EQ(Ice_Sw_Breaks_Disabled(), 0);
    EXPECT_EQ(Ice_Has_Free_Range_Slot(), 0);
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(BreakSlots, ConditionalSlotsRunOutAfterThirtyOne)
{
    // Each call takes a new slot even though the line stays the same, and the attribute at 2 shows
    // the latest one: after the third call it is kAttrFirstCond + 3.
    for (int n = 1; n <= 31; ++n) {
        int slot = 0;
        ASSERT_EQ(Ice_Set_Sw_Count_Break(kFile, 10, &slot), 1) << n;
        EXPECT_EQ(slot, n);
        EXPECT_EQ(attr(2), kAttrFirstCond + n);
    }
    EXPECT_EQ(Ice_Cond_Break_Allowed(), 0);
    int slot = 0;
    EXPECT_EQ(Ice_Set_Sw_Count_Break(kFile, 10, &slot), 0);
    // Slot 7 is now the only free one, so the next placement has to return exactly that number.
    Ice_Free_Cond_Slot(7);
    EXPECT_EQ(Ice_Set_Sw_Count_Break(kFile, 10, &slot), 1);
    EXPECT_EQ(slot, 7);
    Ice_Reset_Breaks(1);
    EXPECT_EQ(g_CondSlotMask, 0u);
}

TEST_F(BreakSlots, TwoBlocksNeedTwoRangeSlotsWithoutSoftwareBreaks)
{
    onBoard(false);
    // Bit n stands for slot n, so 0x6 offers slots 1 and 2.
    g_RangeSlotUsable = 0x6;   // slots 1 and 2
    int slot = 0;
    ASSERT_EQ(Ice_Set_Hw_Line_Break(kFile, 12, &slot), 1);
    EXPECT_EQ(slot, 2) << "the chain's head is the last block's slot";
    // Block 6-7 takes slot 1, then block 9 takes slot 2 and links back to 1. The caller keeps only
    // the head, 2, and reaches the other slot through this link.
    EXPECT_EQ(g_RangeSlotNext[2], 1);
    EXPECT_EQ((std::vector<int>{attr(6), attr(7), attr(9)}),
              (std::vector<int>{kAttrFirstRange + 1, kAttrFirstRange + 1, kAttrFirstRange + 2}));
    EXPECT_EQ(g_sent, (std::vector<std::string>{"range 1 6-7 set", "range 2 9-9 set"}));

    // With only one slot left the line fails, and the slot it took is free again.
    Ice_Clear_Range_Break(slot);
    // Clearing the head frees the whole chain: both bits are gone and the words of the first block
    // read 3 again.
    EXPECT_EQ(g_RangeSlotMask, 0u);
    EXPECT_EQ(attr(6), 3);
    g_RangeSlotMask = 0x4;   // slot 2 in use elsewhere
    g_sent.clear();
    EXPECT_EQ(Ice_Set_Hw_Line_Break(kFile, 12, &slot), 0);
    EXPECT_EQ(g_RangeSlotMask, 0x4u);
    EXPECT_EQ(attr(6), 3);
    // Slot 1 was already set for block 6-7 when block 9 found none, so it is cleared on the board
    // too, with the range 0-0. Slot 2 keeps its bit because this line never owned it.
    EXPECT_EQ(g_sent, (std::vector<std::string>{"range 1 6-7 set", "range 1 0-0 clear"}));

    // No slot at all and no software breaks: the toggle's "no room".
    g_RangeSlotMask = 0x6;
    // Set to 0 first, so the -1 checked below can only come from the failing call.
    slot = 0;
    EXPECT_EQ(Ice_Set_Hw_Line_Break(kFile, 10, &slot), 0);
    EXPECT_EQ(slot, -1);
}

TEST_F(BreakSlots, WithSoftwareBreaksOneWordTakesASlotAndMoreTakeBreakWords)
{
    onBoard(true);
    int slot = 0;
    ASSERT_EQ(Ice_Set_Hw_Line_Break(kFile, 10, &slot), 1);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(attr(2), kAttrFirstRange + 1);
    ASSERT_EQ(Ice_Set_Hw_Line_Break(kFile, 11, &slot), 1);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(g_sent, (std::vector<std::string>{"range 1 2-2 set", "word 3 break", "word 4 break",
                                                "word 5 break"}));
    g_sent.clear();
    Ice_Clear_Line_Break(kFile, 11);
    EXPECT_EQ(g_sent, (std::vector<std::string>{"word 3 restore", "word 4 restore",
                                                "word 5 restore"}));
}

TEST_F(BreakSlots, ACountSlotLoadsTheCountLessOne)
{
    onBoard(false);
    int slot = 0;
    ASSERT_EQ(Ice_Set_Hw_Count_Break(kFile, 10, &slot), 1);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(attr(2), kAttrFirstCount + 1);
    Ice_Load_Break_Counter(5);
    // Placing the break sends nothing by itself; the load sends address 2 with 5 - 1 = 4.
    EXPECT_EQ(g_sent, std::vector<std::string>{"count 2 4"});
    // The one count slot is taken: a second line without software breaks finds none.
    EXPECT_EQ(Ice_Set_Hw_Count_Break(kFile, 11, &slot), 0);
    // Clearing takes the slot number, not the line; the attribute at 2 returns to 3 and the slot
    // can be used again.
    Ice_Clear_Count_Break(1);
    EXPECT_EQ(attr(2), 3);
    EXPECT_EQ(Ice_Has_Free_Count_Slot(), 1);
}

}  // namespace
