// The faults a test can switch on in the board model, each as the host sees it: no board, a board
// that stops answering in the middle of a command, a port another program instance holds.
#include "board/board_fixture.h"

namespace kvx::board {
namespace {

TEST(Faults, NoBoardFloatsEveryStatusLine)
{
    PortBench bench;
    bench.addPort(0x378);
    bench.install();
    Host h(PortBench::portAccess());
    h.command(26, 0x80, 0x50, 0x80);
    EXPECT_EQ(h.status(), 0xFF);
    // The port itself is there: its data register reads back.
    for (std::uint8_t v : hw::kPortLoopbackBytes) {
        h.outData(v);
        EXPECT_EQ(bench.readByte(0, 0x378), v);
    }
    // No port at 0x278: nothing reads back.
    bench.writeByte(1, 0x278, hw::kPortLoopbackBytes[0]);
    EXPECT_EQ(bench.readByte(0, 0x278), 0xFF);
}

TEST(Faults, BoardStopsAnsweringMidCommand)
{
    EvRig rig(readyBoard(1));
    rig.host.spool(0x2D11);
    rig.board->faults.silentAfter = 3;
    rig.host.outData(7);
    rig.host.outControl(5);
    EXPECT_NE(rig.host.status(), 0xFF) << "still answering";
    rig.host.outData(2);
    rig.host.outControl(7);
    EXPECT_EQ(rig.host.status(), 0xFF);
    EXPECT_EQ(rig.host.nibbles(4), 0x7777u) << "every nibble reads 7 (busy high, inverted)";
}

TEST(Faults, PortHeldByAnotherInstance)
{
    EvRig rig(readyBoard(1));
    rig.bench.port(0x378)->heldByOtherInstance = true;
    EXPECT_EQ(rig.bench.otherInstancePort(), 0x378);
    rig.host.command(26, 0x80, 0x50, 0x80);
    EXPECT_EQ(rig.board->powerMode(), 0) << "this instance's writes never reach the board";
    EXPECT_EQ(rig.host.status(), 0xFF);
}

TEST(Faults, AccessRecordKeepsEntryPortAndValue)
{
    EvRig rig(readyBoard(1));
    rig.host.command(9, 2);
    rig.bench.flush();
    const std::vector<PortAccessRecord> expected = {
        {3, 0x378, 9}, {1, 0x37A, 5}, {3, 0x378, 2}, {1, 0x37A, 7},
        {1, 0x37A, 6}, {1, 0x37A, 4}, {4, 0, 0}};
    EXPECT_EQ(rig.bench.record, expected);
    EXPECT_EQ(rig.bench.accesses, 7u);
}

}  // namespace
}  // namespace kvx::board
