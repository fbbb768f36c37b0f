// The latch ICE of the board model.
#include "board/latch_ice.h"

#include "ice/hardware_values.h"

namespace kvx::board {

namespace {

// Host bit i goes out on line kLineOfBit[i].
constexpr int kLineOfBit[8] = {0, 4, 2, 6, 7, 5, 3, 1};

constexpr std::uint8_t kResetControl = hw::kLatchResetControl;
constexpr std::uint8_t kResetSelector = hw::kLatchResetSelector;
constexpr std::uint8_t kReadBackControl = hw::kLatchReadBackControl;
constexpr std::uint8_t kReadBackFirstSelector = hw::kLatchReadBackSelector;

// The bit of register 0xCA that variant 3 shows fixed at 1 and the other variants at 0.
constexpr std::uint8_t kVariant3OscmBit = 0x10;

}  // namespace

std::uint8_t latchWire(std::uint8_t byte)
{
    std::uint8_t out = 0;
    for (int i = 0; i < 8; ++i)
        if (byte >> i & 1)
            out |= std::uint8_t(1 << kLineOfBit[i]);
    return out;
}

std::uint8_t latchUnwire(std::uint8_t lines)
{
    std::uint8_t byte = 0;
    for (int i = 0; i < 8; ++i)
        if (lines >> kLineOfBit[i] & 1)
            byte |= std::uint8_t(1 << i);
    return byte;
}

LatchIce::LatchIce(LatchConfig config)
    : cpu(std::make_unique<InjectionCpu>()), rom(kRomMask + 1, 0x0010), cfg(config)
{
    chip.ram[0xDF] = 0x0F;
}

void LatchIce::setCpu(std::unique_ptr<BoardCpu> c) { cpu = std::move(c); }

void LatchIce::dataWritten(std::uint8_t value) { data = value; }

void LatchIce::store()
{
    const std::uint16_t word = std::uint16_t(latchUnwire(lowByte) | latchUnwire(highByte) << 8);
    haveLow = haveHigh = false;
    if (mode == Mode::Latch) {
        latch = word;
        return;
    }
    rom[counterAddress() & kRomMask] = word;
}

// Control values: 10 idle and 11 the access frame (11 after 10 clears the counters); 3-1-3
// clocks the low counter and 3-11-3 the high one; 7-6 latches the low byte and 5-4 the high one;
// 1-3 after both bytes writes the word at the counters and moves on. 11-15 selects sequential
// writing (the word goes in at 4-5, the counters advance by themselves); a 7-3 inside it turns
// to the instruction latch instead. 8 makes the chip fetch the latch, 10 after it lets it run the
// word; 9 single-steps the chip and 14 runs it.
//
// The host's verification and reset have no sequence of their own in the link's description;
// the board takes the reading its host code needs, and the link must follow it:
// - 11-13 selects the read-back of the verification: the word at the counters shows its four
//   nibbles on status bits 4-7 with data 4 to 7 (bits 0-3 first), the counters move with the
//   same pulses as for writing (3-1-3 low, 3-11-3 high), nothing is written; 10 ends it.
// - Control 7 with data 3 outside an access frame (after 10) drives the chip's reset line low;
//   the next 10 releases it. While the line is low, data 2 shows the state nibble 0x1 and data 3
//   the chip's clock on bit 5 (it changes from one read to the next while the clock runs).
//   After the release the chip starts: data 2 shows 0 (no P1Sync yet) until it stands ready at
//   address 0 (0x3), and the result byte holds the PC's low byte (one too high on variant 0).
void LatchIce::controlWritten(std::uint8_t value)
{
    const std::uint8_t old = control;
    control = value;
    if (value == kResetControl && mode == Mode::Idle && data == kResetSelector) {
        resetDriven = !faults.resetOpen;
        if (resetDriven) {
            isRunning = false;
            fetchState = 0;
        }
        return;
    }
    if (value == 10) {
        if (resetDriven && !faults.resetStuckLow) {
            resetDriven = false;
            releaseReset();
        }
        mode = Mode::Idle;
        lowPending = highPending = false;
        if (fetchState == 1) {
            fetchState = 0;
            cpu->execute(chip, *this, latch, true);
        }
        return;
    }
    if (old == 10 && value == 11) {
        low = high = 0;
        lowPending = highPending = false;
        mode = Mode::Access;
        return;
    }
    if (old == 11 && value == 15) {
        mode = Mode::Download;
        return;
    }
    if (old == 11 && value == kReadBackControl && mode == Mode::Access) {
        mode = Mode::ReadBack;
        return;
    }
    if (mode == Mode::Download && old == 7 && value == 3)
        mode = Mode::Latch;
    if (old == 7 && value == 6)
        lowByte = data, haveLow = true;
    if (old == 5 && value == 4)
        highByte = data, haveHigh = true;
    const bool wordReady = haveLow && haveHigh;
    if (old == 4 && value == 5 && mode == Mode::Download && wordReady) {
        store();
        if (++low == 0x1000)
            low = 0, ++high;
    }
    if (old == 3 && value == 1)
        lowPending = true;
    if (old == 1 && value == 3 && lowPending) {
        lowPending = false;
        if (wordReady && mode != Mode::ReadBack)
            store();
        if (mode != Mode::Latch && ++low == 0x1000)
            low = 0, ++high;
    }
    if (old == 3 && value == 11)
        highPending = true;
    if (old == 11 && value == 3 && highPending) {
        highPending = false;
        high = (high + 1) & 0xFFF;
    }
    if (value == 8 && !faults.fetchStuck && !isRunning)
        fetchState = 1;
    if (value == 9 && !isRunning)
        stepOne();
    if (value == 14)
        isRunning = true;
}

// The chip leaves reset at address 0 and needs faults.readyPolls status reads to get there.
void LatchIce::releaseReset()
{
    if (faults.resetPressed)
        return;
    chip.pc = 0;
    pcHigh = 0;
    result = 0;
    startPolls = faults.readyPolls;
}

void LatchIce::stepOne()
{
    const std::uint16_t word = rom[chip.pc & kRomMask];
    if (word == 0x0010) {
        // The board stops one word ahead of the break word.
        ++chip.pc;
        isRunning = false;
        return;
    }
    cpu->execute(chip, *this, word, false);
}

void LatchIce::tick()
{
    for (int i = 0; i < 8 && isRunning; ++i)
        stepOne();
}

// Status by the selector on the data lines: the identification answers; data 2 the state
// nibble (0x3 stopped, bit 6 while the latch is being fetched, 0 while running); data 3 the
// counters' clock check on bit 5 and the data echo on bit 3; data 0 and 1 the result's low and
// high nibble.
std::uint8_t LatchIce::status()
{
    for (int i = 0; i < 4; ++i)
        if (data == hw::kLatchIdSelectors[i])
            return std::uint8_t(hw::kLatchIdAnswers[i] << 4);
    if (resetLow())
        return resetStatus();
    const bool starting = startPolls != 0;
    if (startPolls > 0)
        --startPolls;
    const int nibble = data - kReadBackFirstSelector;
    if (mode == Mode::ReadBack && nibble >= 0 && nibble < 4)
        return readBackNibble(nibble);
    // Variant 0 gives its results one too high.
    const std::uint8_t shown = std::uint8_t(result + (cfg.variant == 0 ? 1 : 0));
    switch (data) {
    case 0: return std::uint8_t((shown & 0x0F) << 4);
    case 1: return std::uint8_t(shown & 0xF0);
    case 2:
        if (starting)
            return 0x00;
        if (isRunning)
            return 0x00;
        return fetchState == 1 ? 0x70 : 0x30;
    case 3: return faults.clockStuck ? 0x08 : 0x28;
    default: return 0x00;
    }
}

// While the reset line is low: state 1 with data 2, the chip's clock on bit 5 with data 3.
std::uint8_t LatchIce::resetStatus()
{
    switch (data) {
    case 2: return std::uint8_t(hw::kLatchStateInReset << 4);
    case 3:
        clockLine = faults.chipClock < 0 ? !clockLine : faults.chipClock != 0;
        return std::uint8_t((clockLine ? 0x20 : 0x00) | 0x08);
    default: return 0x00;
    }
}

std::uint8_t LatchIce::readBackNibble(int selector) const
{
    const std::uint32_t at = counterAddress() & kRomMask;
    std::uint16_t word = rom[at];
    if (faults.flipWord == std::int64_t(at))
        word = std::uint16_t(word ^ (1u << faults.flipBit));
    return std::uint8_t(((word >> (4 * selector)) & 0x0F) << 4);
}

// The registers a variant lacks keep their value: 0xDE on variant 0, 0xB9 on variants 0 and 1,
// and 0x80 on a chip with that fault.
bool LatchIce::fixedRegister(std::uint32_t address) const
{
    switch (address) {
    case 0x80: return faults.lRegStuck;
    case 0xDE: return cfg.variant == 0;
    case 0xB9: return cfg.variant <= 1;
    default: return false;
    }
}

std::uint8_t LatchIce::read(std::uint32_t address)
{
    address &= 0xFFFF;
    if (address == 0xCE)
        return std::uint8_t(chip.pc);
    if (address == 0xCF)
        return std::uint8_t(chip.pc >> 8);
    if (address == 0xCA)
        return std::uint8_t((chip.ram[address] & ~kVariant3OscmBit) |
                            (cfg.variant == 3 ? kVariant3OscmBit : 0));
    return chip.ram[address];
}

void LatchIce::write(std::uint32_t address, std::uint8_t value)
{
    address &= 0xFFFF;
    if (address == 0xCE) {
        // Variant 0 keeps its PC one ahead of the address stored.
        result = value;
        chip.pc = (std::uint32_t(pcHigh) << 8 | value) + (cfg.variant == 0 ? 1 : 0);
    } else if (address == 0xCF) {
        pcHigh = value;
    } else if (!fixedRegister(address)) {
        chip.ram[address] = value;
    }
}

std::uint16_t LatchIce::fetch(std::uint32_t address) { return rom[address & kRomMask]; }

void LatchIce::setMaskSlot(unsigned slot, std::uint8_t value)
{
    chip.maskSlots[slot & 0xFF] = value;
}

}  // namespace kvx::board
