// Programs running on the board model through the simulator's executors: a whole connect of a
// blank type-17 board (line probe, JTAG scan, ICE FPGA and chip bitstream, power, reset), the
// download and verification of a 32K-word image, and a run to a break word; and single steps on
// an older design.
#include "board/board_fixture.h"
#include "board/host_fpga.h"
#include "board/sim_core_cpu.h"
#include "support/sim_program.h"

namespace kvx::board {
namespace {

// Counts 20h down from 3 while counting 21h up, then loops at "done" (address 6).
constexpr const char* kCountingProgram =
    "MOV A,#3\nMOV 20h,A\nloop:\nINCMS 21h\nNOP\nDECMS 20h\nJMP loop\ndone:\nNOP\nJMP done";
constexpr std::uint32_t kDoneAddress = 6;

void resetChip(Host& h)
{
    h.command(7, 2);
    h.strobe(5, 7);
    h.strobe(7, 4);
    h.toIdle(7);
    h.strobe(5, 7);
    h.strobe(7, 2);
    h.strobe(6);
    h.strobe(4);
}

TEST(EmulatedProgram, ConnectDownloadAndRunToABreakWord)
{
    kvxtest::SimProgram program;
    program.load(kvxtest::Core::Standard, kCountingProgram);
    g_SimRam[0x21] = 0x77;   // the host's own copy, which the board must leave alone

    EvBoardConfig blank;
    blank.modelRow = 1;
    EvRig rig(blank);
    rig.board->setCpu(std::make_unique<SimCoreCpu>());
    rig.bench.recording = false;
    Host& h = rig.host;

    ASSERT_EQ(probeBoardId(h), hw::modelBoardIds(1)[0]);
    const Scan scan = jtagScan(h, 1);
    ASSERT_EQ(scan.idcode & 0x0FFFFFFF, 0x00610093u);
    ASSERT_EQ(configure(h, 1, makeBitstream(0x8822, 4096)), (std::array<bool, 3>{true, true, true}));
    ASSERT_EQ(rig.fpgaId(), 0x8822u);
    h.command(26, 0x80, 0x32, 0x80);
    ASSERT_NE(h.statusBits() & 0x20, 0) << "power";
    h.command(22, 0, 0x20, 2);
    h.command(22, 0, 0x20, 0);
    const auto chipBits = makeBitstream(0x0101, 2048);
    for (std::size_t i = 0; i < chipBits.size(); ++i)
        if (i >= 17)   // the header and its NUL before the first 0xFF
            h.command(18, -1, chipBits[i]);
    ASSERT_NE(h.status() & 0x40, 0) << "chip bitstream done";
    resetChip(h);
    ASSERT_NE(h.status() & 0x10, 0) << "the chip works after reset";

    // Download and verify 32K words of the image.
    constexpr std::uint32_t kWords = 0x8000;
    h.dword(0);
    h.command(4);
    for (std::uint32_t i = 0; i < kWords; ++i) {
        const int low = g_RomImage[i] & 0xFF, high = g_RomImage[i] >> 8;
        if (i + 1 < kWords)
            h.command(low, high);
        else
            h.command(low, high, high, high ^ 1);
    }
    h.dword(0xFFFFFFFD);
    h.command(5);
    int wrong = 0;
    for (std::uint32_t i = 0; i + 1 < kWords; ++i)
        wrong += h.phasedWord() != g_RomImage[i];
    rig.closeAccess();
    ASSERT_EQ(wrong, 0);

    // A break word on "done", the PC and accumulator restored, then run until the chip stops.
    h.dword(2 * kDoneAddress);
    h.command(6, 0x10, 0x00, 4);
    h.execWrite(0xCE, 0);
    h.execWrite(0xCF, 0);
    h.execWrite(0x8001, 0xFF);
    h.execWrite(0x8000, 0);
    h.command(7, 0);
    h.command(9, 1);
    int polls = 0;
    while ((h.statusBits() & 0x10) == 0 && ++polls < 10000) {
    }
    ASSERT_LT(polls, 10000);
    h.command(7, 0x80);
    EXPECT_EQ(h.execRead(0x8002) | h.execRead(0x8003) << 8, int(kDoneAddress));
    EXPECT_EQ(h.execRead(0x20), 0);
    EXPECT_EQ(h.execRead(0x21), 3);
    EXPECT_EQ(rig.board->lastStop(), StopKind::BreakWord);
    EXPECT_EQ(g_SimRam[0x21], 0x77) << "the host's globals are untouched";
    EXPECT_EQ(g_RomImage[kDoneAddress], 0x0000) << "the host's image keeps its word";
}

TEST(EmulatedProgram, SingleStepsOnAnOlderDesign)
{
    kvxtest::SimProgram program;
    program.load(kvxtest::Core::Standard, kCountingProgram);
    EvRig rig(readyBoard(8));
    rig.board->setCpu(std::make_unique<SimCoreCpu>());
    for (std::uint32_t i = 0; i < 8; ++i)
        rig.board->setProgramWord(i, g_RomImage[i]);
    resetChip(rig.host);
    std::vector<std::uint32_t> pcs;
    for (int i = 0; i < 8; ++i) {
        rig.host.command(7, 0x0A);
        pcs.push_back(rig.host.read7(2) - 1);   // the older designs report one word ahead
    }
    EXPECT_EQ(pcs, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 2, 3, 4}));
    // The chip's RAM through injected words: 20h counted down once.
    rig.host.spool(0x2E20);
    EXPECT_EQ(rig.host.spool(0x2FCE), 2);
}

}  // namespace
}  // namespace kvx::board
