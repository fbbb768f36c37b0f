// The latch ICE as the board model holds it: program RAM filled through two address counters
// clocked by control pulses, the sequential download mode and the read-back of the verification,
// the instruction latch through which the host injects words into the E.V. chip, the result
// nibbles, the chip's reset line, the chip variants, step and run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "board/board_cpu.h"
#include "board/port_model.h"

namespace kvx::board {

// The data lines of program and instruction bytes come through the host's wiring permutation;
// the board puts the bits back in their order.
std::uint8_t latchUnwire(std::uint8_t lines);
std::uint8_t latchWire(std::uint8_t byte);

struct LatchFaults {
    bool clockStuck = false;     // the counters' clock check (data 3, status bit 5) fails
    bool fetchStuck = false;     // the chip never fetches the latch
    bool resetPressed = false;   // the board's reset button is held: the reset line stays low
    bool resetOpen = false;      // the host's reset drive does not reach the chip
    bool resetStuckLow = false;  // once driven low the reset line does not come up again
    int chipClock = -1;          // -1 the chip's clock runs; 0 or 1 it stays at that level
    int readyPolls = 0;          // status reads after a reset before the chip is ready (-1 never)
    bool lRegStuck = false;      // register 0x80 of the chip cannot change
    std::int64_t flipWord = -1;  // program word whose read-back has bit flipBit flipped
    int flipBit = 0;
};

// The E.V. chip variant on the latch ICE (0 to 3, as the connect finds it): variant 0 lacks
// register 0xDE and gives its results and its PC one too high; variants 0 and 1 lack 0xB9;
// variant 3 shows a fixed bit 4 in 0xCA.
struct LatchConfig {
    int variant = 2;
};

class LatchIce : public PortDevice, public ChipBus {
public:
    explicit LatchIce(LatchConfig config = {});
    LatchFaults faults;
    ChipState chip;
    void setCpu(std::unique_ptr<BoardCpu> cpu);

    void dataWritten(std::uint8_t data) override;
    void controlWritten(std::uint8_t control) override;
    std::uint8_t status() override;
    void tick() override;

    std::uint8_t read(std::uint32_t address) override;
    void write(std::uint32_t address, std::uint8_t value) override;
    std::uint16_t fetch(std::uint32_t address) override;
    void setMaskSlot(unsigned slot, std::uint8_t value) override;
    void noteAccess(std::uint32_t, bool) override {}

    std::uint16_t programWord(std::uint32_t address) const { return rom[address & kRomMask]; }
    void setProgramWord(std::uint32_t address, std::uint16_t w) { rom[address & kRomMask] = w; }
    std::uint32_t counterAddress() const { return high << 12 | low; }
    std::uint16_t latchedWord() const { return latch; }
    bool running() const { return isRunning; }
    bool inReset() const { return resetLow(); }

    static constexpr std::uint32_t kRomMask = 0x7FFFF;   // 512K words (1 MB)

private:
    enum class Mode { Idle, Access, Download, Latch, ReadBack };
    void store();
    void stepOne();
    bool resetLow() const { return faults.resetPressed || resetDriven; }
    void releaseReset();
    std::uint8_t resetStatus();
    std::uint8_t readBackNibble(int selector) const;
    bool fixedRegister(std::uint32_t address) const;

    std::unique_ptr<BoardCpu> cpu;
    std::vector<std::uint16_t> rom;
    std::uint8_t data = 0, control = 10;
    Mode mode = Mode::Idle;
    std::uint32_t low = 0, high = 0;
    bool lowPending = false, highPending = false;
    bool haveLow = false, haveHigh = false;
    std::uint8_t lowByte = 0, highByte = 0;
    std::uint16_t latch = 0;
    int fetchState = 0;          // 0 idle, 1 fetching the latch (bit 6), 2 executing
    std::uint8_t result = 0;
    std::uint8_t pcHigh = 0;
    bool isRunning = false;
    LatchConfig cfg;
    bool resetDriven = false;    // the host holds the reset line low
    int startPolls = 0;          // status reads until the chip is ready after a reset (-1 never)
    bool clockLine = false;      // the chip's clock as the reset check samples it
};

}  // namespace kvx::board
