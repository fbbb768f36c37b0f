// The latch ICE of the board model: identification, the address counters and program-word
// writes, the sequential download, injected words through the instruction latch, step and run.
#include <gtest/gtest.h>

#include "board/host_ops.h"
#include "board/latch_ice.h"
#include "board/port_model.h"
#include "ice/hardware_values.h"

namespace kvx::board {
namespace {

struct LatchRig {
    LatchRig() : host(PortBench::portAccess())
    {
        bench.addPort(0x378).attach(&ice);
        bench.install();
        host.outControl(10);
    }
    PortBench bench;
    LatchIce ice;
    Host host;

    void putWord(std::uint16_t w)
    {
        host.outControl(11);
        host.outData(latchWire(w & 0xFF));
        for (int c : {15, 7, 6, 7, 3, 1})
            host.outControl(c);
        host.outData(latchWire(w >> 8));
        for (int c : {5, 4, 5, 1, 3, 11, 10})
            host.outControl(c);
    }
    // An injected word with its result (the byte the chip stored at 0xCE).
    int spool(std::uint16_t w)
    {
        host.outData(2);
        putWord(w);
        host.outData(2);
        host.outControl(8);
        EXPECT_NE(host.status() & 0x40, 0) << "fetching";
        host.outControl(10);
        EXPECT_EQ(host.status() & 0xC0, 0) << "done";
        host.outData(0);
        int v = host.status() >> 4;
        host.outData(1);
        return v | (host.status() & 0xF0);
    }
    void writeRomWord(std::uint32_t address, std::uint16_t w)
    {
        host.outControl(11);
        host.outControl(3);
        for (std::uint32_t i = 0; i < (address & 0xFFF); ++i)
            host.run("C1 C3");
        for (std::uint32_t i = 0; i < ((address >> 12) & 0xFFF); ++i)
            host.run("C0B C3");
        host.outData(latchWire(w & 0xFF));
        for (int c : {7, 6, 7, 3, 1})
            host.outControl(c);
        host.outData(latchWire(w >> 8));
        for (int c : {5, 4, 5, 1, 3, 11, 10})
            host.outControl(c);
    }
};

TEST(LatchIce, WiringPermutation)
{
    EXPECT_EQ(latchWire(0x80), 0x02);
    EXPECT_EQ(latchWire(0x40), 0x08);
    EXPECT_EQ(latchWire(0x02), 0x10);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(latchUnwire(latchWire(std::uint8_t(b))), b);
}

TEST(LatchIce, IdentificationAnswers)
{
    LatchRig rig;
    for (int i = 0; i < 4; ++i) {
        rig.host.outData(hw::kLatchIdSelectors[i]);
        EXPECT_EQ(rig.host.status() >> 4, hw::kLatchIdAnswers[i]);
    }
}

TEST(LatchIce, CountersPlaceProgramWords)
{
    LatchRig rig;
    rig.writeRomWord(0x1005, 0xBEEF);
    EXPECT_EQ(rig.ice.programWord(0x1005), 0xBEEF);
    rig.writeRomWord(0x0003, 0x1234);
    EXPECT_EQ(rig.ice.programWord(0x0003), 0x1234);
    EXPECT_EQ(rig.ice.programWord(0x1004), 0x0010) << "untouched words hold the break word";
}

TEST(LatchIce, SequentialDownloadAndClockCheck)
{
    LatchRig rig;
    rig.host.run("C0B C0F");
    for (std::uint16_t i = 0; i < 40; ++i) {
        rig.host.outControl(7);
        rig.host.outData(latchWire(i & 0xFF));
        rig.host.run("C6 C7 C5");
        rig.host.outData(latchWire(0xA0));
        rig.host.run("C4 C5 C7");
        if (i % 16 == 15) {
            rig.host.outData(3);
            EXPECT_NE(rig.host.status() & 0x20, 0);
        }
    }
    rig.host.run("C0F C0B C0A");
    EXPECT_EQ(rig.ice.programWord(0), 0xA000);
    EXPECT_EQ(rig.ice.programWord(39), 0xA027);
    rig.ice.faults.clockStuck = true;
    rig.host.outData(3);
    EXPECT_EQ(rig.host.status() & 0x20, 0);
}

TEST(LatchIce, InjectedWordsReachTheChip)
{
    LatchRig rig;
    rig.spool(0x2D5A);
    EXPECT_EQ(rig.spool(0x2FCE), 0x5A);
    rig.spool(0x2D66);
    rig.spool(0x2F90);
    EXPECT_EQ(rig.ice.chip.ram[0x90], 0x66);
}

TEST(LatchIce, StepAndRunStopOneWordAheadOfTheBreak)
{
    LatchRig rig;
    for (std::uint32_t a = 0; a < 20; ++a)
        rig.ice.setProgramWord(a, 0x0000);
    rig.ice.chip.pc = 0;
    rig.host.run("C0B C09 D02");
    EXPECT_EQ(rig.ice.chip.pc, 1u);
    EXPECT_EQ(rig.host.status() >> 4, 0x3);
    rig.host.run("C0B C0A C0E D02");
    for (int i = 0; i < 10 && rig.ice.running(); ++i)
        rig.host.status();
    EXPECT_FALSE(rig.ice.running());
    EXPECT_EQ(rig.ice.chip.pc, 21u);
    EXPECT_EQ(rig.host.status() >> 4, 0x3);
}

}  // namespace
}  // namespace kvx::board
