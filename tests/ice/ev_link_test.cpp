// The E.V.-board link primitives through the board model: the port writes of a command, strobes
// with their nibble reads, the timed waits, the line check and the FPGA identification.
#include "ice/ice_rig.h"

#include <chrono>

#include "board/board_fixture.h"

namespace {

using kvx::board::PortAccessRecord;
using kvxtest::IceRig;

class EvLink : public IceRig {};

// Takes the entries 1 and 3 as writes, drops the reads, and stores each write with entry 1, so the
// expected lists hold whichever of the two made the write.
std::vector<PortAccessRecord> writesOf(const std::vector<PortAccessRecord>& record)
{
    std::vector<PortAccessRecord> writes;
    for (const PortAccessRecord& r : record)
        if (r.entry == 1 || r.entry == 3)
            writes.push_back({1, r.port, r.value});
    return writes;
}

TEST_F(EvLink, CommandWritesEachGivenByteOnceAndEndsIdle)
{
    attachBoard(kvx::board::readyBoard(1));
    struct Case {
        int cmd, d1, d2, d3;
        std::vector<PortAccessRecord> writes;
    };
    // A byte of -1 is one that is not given. Command 9 with the single byte 2 puts only 9 and 2 on
    // the data port, yet the control port still steps through 5, 7, 6 and 4.
    const Case cases[] = {
        {9, 2, -1, -1,
         {{1, 0x378, 9}, {1, 0x37A, 5}, {1, 0x378, 2}, {1, 0x37A, 7}, {1, 0x37A, 6},
          {1, 0x37A, 4}}},
        // The byte of phase 6 stays on the lines for phase 4.
        {22, 0, 16, 16,
         {{1, 0x378, 22}, {1, 0x37A, 5}, {1, 0x378, 0}, {1, 0x37A, 7}, {1, 0x378, 16},
          {1, 0x37A, 6}, {1, 0x37A, 4}}},
    };
    for (const Case& c : cases) {
        // The record grows with each access, so without this the second case would also be
        // compared with the writes of the first.
        bench.record.clear();
        Ice_Send_Command(c.cmd, c.d1, c.d2, c.d3);
        EXPECT_EQ(writesOf(bench.record), c.writes) << "command " << c.cmd;
    }
}

TEST_F(EvLink, StrobeReadsNibblesWithTheirIndexOnTheDataLines)
{
    attachBoard(kvx::board::readyBoard(1));
    bench.record.clear();
    // Four nibbles are asked for: 10 goes out first, then the indices 0 to 3, and the control port
    // is left at 5, the first argument.
    Ice_Strobe(5, 10, 4);
    std::vector<int> data;
    int lastControl = -1;
    for (const PortAccessRecord& r : bench.record) {
        if (r.port == 0x378 && r.entry == 1)
            data.push_back(static_cast<int>(r.value));
        if (r.port == 0x37A)
            lastControl = static_cast<int>(r.value);
    }
    EXPECT_EQ(data, (std::vector<int>{10, 0, 1, 2, 3}));
    EXPECT_EQ(lastControl, 5);
}

TEST_F(EvLink, NothingReachesThePortWithAnotherKind)
{
    attachBoard(kvx::board::readyBoard(1));
    g_IceKind = ICE_KIND_NONE;
    bench.record.clear();
    Ice_Send_Command(9, 2, -1, -1);
    EXPECT_EQ(Ice_Strobe(5, 10, 4), 0u);
    EXPECT_EQ(Ice_Read_Status(), 0);
    // A port that reads zero could also give the two results above; only the empty record shows
    // that no access was made.
    EXPECT_TRUE(bench.record.empty());
}

TEST_F(EvLink, WaitOnASilentBoardEndsAtItsTimeOut)
{
    kvx::board::EvBoard& board = attachBoard(kvx::board::readyBoard(1));
    board.faults.silent = true;
    // The first limit is the long wait and the second the short one, in milliseconds: shortWait 0
    // must last at least 80, shortWait 1 at least 20.
    kvx::iceWaitLimits() = {80, 20};
    for (int shortWait : {0, 1}) {
        const auto start = std::chrono::steady_clock::now();
        // The floating lines read high: bit 4 never clears.
        EXPECT_EQ(Ice_Wait_Status_Clear(0x10, shortWait), 0);
        const auto took = std::chrono::steady_clock::now() - start;
        // Only the lower bound is checked, so a slow machine can't fail the test.
        EXPECT_GE(took, std::chrono::milliseconds(shortWait ? 20 : 80));
    }
}

TEST_F(EvLink, LineCheckAndFpgaIdentification)
{
    for (int row : {1, 8, 9}) {
        // Declared before the bench that points to it, so the board is destroyed after the bench.
        kvx::board::EvBoard board(kvx::board::readyBoard(row));
        kvx::board::PortBench rowBench;
        rowBench.addPort(0x378).attach(&board);
        useBench(rowBench);
        // The board shows the line check after data 0 in the command phase.
        Ice_Out_Data(0);
        Ice_Out_Control(5);
        EXPECT_EQ(Ice_Ev_Line_Check(), 1) << row;
        Ice_Out_Control(4);
        EXPECT_EQ(Ice_Read_Fpga_Type(1), 1) << row;
        EXPECT_EQ(g_EvType, board.evType()) << row;
        // The same call has just succeeded, so a 0 now shows that the identification asks the
        // board again and doesn't rely on the earlier result.
        board.faults.silent = true;
        EXPECT_EQ(Ice_Read_Fpga_Type(1), 0) << row;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(EvLink, UnconfiguredFpgaIsFoundByItsBoardLines)
{
    kvx::board::EvBoardConfig config;
    config.modelRow = 3;
    attachBoard(config);
    // The type can't be read from an FPGA without its design, while the probe below still finds
    // the board and sets its id.
    EXPECT_EQ(Ice_Read_Fpga_Type(0), 0);
    EXPECT_EQ(Ice_Ev_Probe(0x378), 1);
    EXPECT_EQ(g_BoardId, kvx::hw::modelBoardIds(3)[0]);
}

TEST_F(EvLink, FailEndsTheSessionAndSetsTheStopRequest)
{
    // Static, so that the hook can count without capturing anything.
    static int ended = 0;
    kvx::installIceSessionHooks({[] { ++ended; }});
    // Set to 1 first, so the 0 expected below can only come from the failure.
    g_IceActive = 1;
    Ice_Fail("CPU can't spool !!!", MB_OK | MB_ICONQUESTION);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(g_StopRequest, 1);
    EXPECT_EQ(g_IceActive, 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"CPU can't spool !!!"}));
    // Takes the counting hook out again, so that later tests don't call it.
    kvx::installIceSessionHooks({});
}

}  // namespace
