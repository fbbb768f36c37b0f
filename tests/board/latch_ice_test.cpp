// The latch ICE of the board model: identification, the address counters and program-word
// writes, the sequential download and its read-back, the reset line, the chip variants, injected
// words through the instruction latch, step and run.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "board/host_ops.h"
#include "board/latch_ice.h"
#include "board/port_model.h"
#include "ice/hardware_values.h"

namespace kvx::board {
namespace {

struct LatchRig {
    explicit LatchRig(LatchConfig config = {}) : ice(config), host(PortBench::portAccess())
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

// ---- the reset line --------------------------------------------------------------------------

// What a host sees through the reset sequence: the state nibble (data 2) before it drives the
// line, while it holds it low and right after the release; the clock levels of 16 samples of
// data 3 bit 5 while low (bit 0 low seen, bit 1 high seen); the state reads until the chip is
// ready (-1: not within 100); the result byte read then.
struct ResetSeen {
    int before, held;
    int clockLevels;
    int afterRelease;
    int readsToReady;
    int resetByte;
    bool operator==(const ResetSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ResetSeen& r)
{
    return out << "before " << r.before << " held " << r.held << " clock " << r.clockLevels
               << " after " << r.afterRelease << " reads " << r.readsToReady << " byte "
               << r.resetByte;
}

int stateNibble(Host& h)
{
    h.outData(2);
    return h.status() >> 4;
}

int resultByte(Host& h)
{
    h.outData(0);
    const int low = h.status() >> 4;
    h.outData(1);
    return low | (h.status() & 0xF0);
}

ResetSeen resetSequence(LatchRig& rig)
{
    Host& h = rig.host;
    ResetSeen seen{};
    h.outControl(10);
    seen.before = stateNibble(h);
    h.outData(3);
    h.outControl(7);   // the reset line driven low
    seen.held = stateNibble(h);
    h.outData(3);
    for (int i = 0; i < 16; ++i)
        seen.clockLevels |= (h.status() & 0x20) ? 2 : 1;
    h.outControl(10);  // released
    seen.afterRelease = stateNibble(h);
    seen.readsToReady = -1;
    for (int i = 0; i < 100; ++i) {
        if (stateNibble(h) == 0x3) {
            seen.readsToReady = i;
            break;
        }
    }
    seen.resetByte = resultByte(h);
    return seen;
}

struct ResetCase {
    const char* name;
    LatchFaults faults;
    int variant;
    ResetSeen seen;
};

LatchFaults withFault(void (*set)(LatchFaults&))
{
    LatchFaults f;
    set(f);
    return f;
}

const ResetCase kResetCases[] = {
    {"ReadyAtOnce", {}, 2, {0x3, 0x1, 3, 0x3, 0, 0}},
    {"VariantZeroReadsTheByteOneHigh", {}, 0, {0x3, 0x1, 3, 0x3, 0, 1}},
    {"ButtonPressed", withFault([](LatchFaults& f) { f.resetPressed = true; }), 2,
     {0x1, 0x1, 3, 0x1, -1, 0}},
    {"LineDoesNotComeUpAgain", withFault([](LatchFaults& f) { f.resetStuckLow = true; }), 2,
     {0x3, 0x1, 3, 0x1, -1, 0}},
    {"DriveDoesNotReachTheChip", withFault([](LatchFaults& f) { f.resetOpen = true; }), 2,
     {0x3, 0x3, 2, 0x3, 0, 0}},
    {"ClockStaysLow", withFault([](LatchFaults& f) { f.chipClock = 0; }), 2,
     {0x3, 0x1, 1, 0x3, 0, 0}},
    {"ClockStaysHigh", withFault([](LatchFaults& f) { f.chipClock = 1; }), 2,
     {0x3, 0x1, 2, 0x3, 0, 0}},
    {"SlowChip", withFault([](LatchFaults& f) { f.readyPolls = 5; }), 2,
     {0x3, 0x1, 3, 0x0, 4, 0}},
    {"ChipNeverReady", withFault([](LatchFaults& f) { f.readyPolls = -1; }), 2,
     {0x3, 0x1, 3, 0x0, -1, 0}},
};

TEST(LatchIceReset, HostSeesTheLineTheClockAndTheStart)
{
    for (const ResetCase& c : kResetCases) {
        LatchConfig config;
        config.variant = c.variant;
        LatchRig rig(config);
        rig.ice.faults = c.faults;
        rig.ice.chip.pc = 0x123;
        EXPECT_EQ(resetSequence(rig), c.seen) << c.name;
        const bool wasReset = c.seen.held == 0x1 && c.seen.afterRelease != 0x1;
        EXPECT_EQ(rig.ice.chip.pc, wasReset ? 0u : 0x123u) << c.name;
    }
}

TEST(LatchIceReset, ProgramBytesInAnAccessFrameNeverResetTheChip)
{
    LatchRig rig;
    // A program byte whose wiring puts 3 on the lines, latched with control 7.
    rig.writeRomWord(0x20, 0x8181);
    EXPECT_EQ(latchWire(0x81), 0x03);
    EXPECT_FALSE(rig.ice.inReset());
    EXPECT_EQ(rig.ice.programWord(0x20), 0x8181);
}

// ---- chip detection ---------------------------------------------------------------------------

// The detection as the connect runs it after the reset: the byte read after the reset, the
// accumulator read, 0xFF loaded and run through the 256 register-table words, the complement
// written into 0xDE, 0x80 and 0xB9 and read back, bit 4 of 0xCA, the accumulator restored.
struct Detected {
    int resetByte;
    bool changes[3];   // 0xDE, 0x80, 0xB9 took their complement
    int oscmBit4;
    bool operator==(const Detected& o) const
    {
        return resetByte == o.resetByte && changes[0] == o.changes[0] &&
               changes[1] == o.changes[1] && changes[2] == o.changes[2] &&
               oscmBit4 == o.oscmBit4;
    }
};

std::ostream& operator<<(std::ostream& out, const Detected& d)
{
    return out << "byte " << d.resetByte << " DE " << d.changes[0] << " 80 " << d.changes[1]
               << " B9 " << d.changes[2] << " CA.4 " << d.oscmBit4;
}

Detected detectChip(LatchRig& rig)
{
    Detected d{};
    d.resetByte = resetSequence(rig).resetByte;
    const int high = d.resetByte == 1 ? 1 : 0;   // variant 0 reads one too high
    auto read = [&](std::uint16_t selectWord) {
        rig.spool(selectWord);
        return (rig.spool(0x2FCE) - high) & 0xFF;
    };
    const int acc = (rig.spool(0x2FCE) - high) & 0xFF;
    rig.spool(0x2DFF);
    for (int n = 0; n < 256; ++n)
        rig.spool(std::uint16_t(0x0100 + n));
    const int registers[3] = {0xDE, 0x80, 0xB9};
    for (int i = 0; i < 3; ++i) {
        const int before = read(std::uint16_t(0x2E00 + registers[i]));
        rig.spool(std::uint16_t(0x2D00 + (~before & 0xFF)));
        rig.spool(std::uint16_t(0x2F00 + registers[i]));
        d.changes[i] = read(std::uint16_t(0x2E00 + registers[i])) != before;
    }
    d.oscmBit4 = read(0x2ECA) >> 4 & 1;
    rig.spool(std::uint16_t(0x2D00 + acc));
    return d;
}

struct DetectCase {
    const char* name;
    int variant;
    bool lRegStuck;
    Detected found;
};

const DetectCase kDetectCases[] = {
    {"Variant0", 0, false, {1, {false, true, false}, 0}},
    {"Variant1", 1, false, {0, {true, true, false}, 0}},
    {"Variant2", 2, false, {0, {true, true, true}, 0}},
    {"Variant3", 3, false, {0, {true, true, true}, 1}},
    {"LRegisterCannotChange", 2, true, {0, {true, false, true}, 0}},
};

TEST(LatchIceDetect, VariantsAnswerTheDetection)
{
    for (const DetectCase& c : kDetectCases) {
        LatchConfig config;
        config.variant = c.variant;
        LatchRig rig(config);
        rig.ice.faults.lRegStuck = c.lRegStuck;
        rig.ice.chip.acc = 0x42;
        EXPECT_EQ(detectChip(rig), c.found) << c.name;
        EXPECT_EQ(rig.ice.chip.acc, 0x42) << c.name << ": the accumulator restored";
        int filled = 0;
        for (std::uint8_t slot : rig.ice.chip.maskSlots)
            filled += slot == 0xFF;
        EXPECT_EQ(filled, 256) << c.name << ": the register table runs with 0xFF";
    }
}

// ---- read-back of the verification --------------------------------------------------------

constexpr std::uint16_t patternWord(std::uint32_t a)
{
    return std::uint16_t(a * 0x9E37u + 0x1234u);
}

struct ReadBackSeen {
    std::vector<std::uint32_t> wrong;   // addresses read back with another word
    int clockFailures;                  // 16-word clock checks without status bit 5
};

// Reads words 0 to count - 1 back the way the verification does: 11-13 from idle, then per word
// the four nibbles (data 4 to 7) and one low-counter pulse, the clock checked every 16 words.
ReadBackSeen readBack(LatchRig& rig, std::uint32_t count)
{
    Host& h = rig.host;
    ReadBackSeen seen{{}, 0};
    h.run("C0A C0B C0D C03");
    for (std::uint32_t a = 0; a < count; ++a) {
        std::uint16_t w = 0;
        for (int n = 0; n < 4; ++n) {
            h.outData(4 + n);
            w |= std::uint16_t((h.status() >> 4) << (4 * n));
        }
        if (w != patternWord(a))
            seen.wrong.push_back(a);
        if (a % 16 == 15) {
            h.outData(3);
            seen.clockFailures += (h.status() & 0x20) == 0;
        }
        h.run("C1 C3");
    }
    h.run("C0B C0A");
    return seen;
}

TEST(LatchIceReadBack, VerificationReadsEveryWordThroughTheCounters)
{
    constexpr std::uint32_t kWords = 0x1010;   // across the high counter's first step
    struct Case {
        const char* name;
        std::int64_t flipWord;
        bool clockStuck;
        std::vector<std::uint32_t> wrong;
        int clockFailures;
    };
    const Case cases[] = {
        {"AllWordsRight", -1, false, {}, 0},
        {"FlippedBitInOneWord", 0x1003, false, {0x1003}, 0},
        {"ClockCheckFails", -1, true, {}, int(kWords / 16)},
    };
    for (const Case& c : cases) {
        LatchRig rig;
        for (std::uint32_t a = 0; a < kWords; ++a)
            rig.ice.setProgramWord(a, patternWord(a));
        rig.ice.faults.flipWord = c.flipWord;
        rig.ice.faults.flipBit = 9;
        rig.ice.faults.clockStuck = c.clockStuck;
        const ReadBackSeen seen = readBack(rig, kWords);
        EXPECT_EQ(seen.wrong, c.wrong) << c.name;
        EXPECT_EQ(seen.clockFailures, c.clockFailures) << c.name;
        EXPECT_EQ(rig.ice.programWord(0x1003), patternWord(0x1003)) << "the RAM keeps its word";
    }
}

TEST(LatchIceReadBack, ReadBackWritesNothing)
{
    LatchRig rig;
    for (std::uint32_t a = 0; a < 4; ++a)
        rig.ice.setProgramWord(a, patternWord(a));
    // Both bytes of a word latched in an access frame, then the read-back's pulses.
    rig.host.run("C0A C0B D55 C07 C06 C05 C04");
    const ReadBackSeen seen = readBack(rig, 4);
    EXPECT_TRUE(seen.wrong.empty());
    for (std::uint32_t a = 0; a < 4; ++a)
        EXPECT_EQ(rig.ice.programWord(a), patternWord(a)) << a;
}

}  // namespace
}  // namespace kvx::board
