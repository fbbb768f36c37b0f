// The E.V. chip as the board model holds it: its state, the bus the board gives it, and the small
// CPU interface through which the board has words executed (a built-in one for the injected
// words, or the simulator's executors).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace kvx::board {

// The chip's registers and data memory (bank 0 holds the registers 0x80-0xFF; RAM above 0xFF
// is reached through the bank register 0x87).
struct ChipState {
    std::array<std::uint8_t, 0x10000> ram{};
    std::array<std::uint8_t, 256> maskSlots{};   // register-mask slots
    std::uint32_t pc = 0;
    std::uint8_t acc = 0;
    bool sleeping = false;
    // Why the last program word failed or warned, as the simulator numbers its stops: 0 and 1
    // stack over and under range, 2 an interrupt with a full stack, 10 the watchdog; -1 none or
    // not told (a CPU that only answers -1).
    int fault = -1;
};

// What the chip reaches through the board: data reads and writes go through the board so that it
// can keep its special registers (the PC registers 0xCE and 0xCF, fixed registers of a board
// generation) and watch what the program does.
class ChipBus {
public:
    virtual ~ChipBus() = default;
    virtual std::uint8_t read(std::uint32_t address) = 0;
    virtual void write(std::uint32_t address, std::uint8_t value) = 0;
    // The program word at a program address (from the board's program RAM).
    virtual std::uint16_t fetch(std::uint32_t address) = 0;
    virtual void setMaskSlot(unsigned slot, std::uint8_t value) = 0;
    // Tells the board which data address a program word read or wrote when the CPU does not
    // go through read and write (the board's register breakpoint watches it).
    virtual void noteAccess(std::uint32_t address, bool write) = 0;
};

// Executes one instruction word. A program word moves chip.pc on (jumps and calls set it); an
// injected word leaves it unless it writes the PC registers. Returns the instruction's cycles,
// or -1 when the word has no executor (the board reports it as an error stop).
class BoardCpu {
public:
    virtual ~BoardCpu() = default;
    virtual int execute(ChipState& chip, ChipBus& bus, std::uint16_t word, bool injected) = 0;
    // The stack level the chip's stack pointer shows (low four bits of 0xDF, 0xF read as 0).
    virtual int stackLevel(ChipState& chip, ChipBus& bus);
    // True when the word is a call / a return (the board's step-over and step-out units).
    virtual bool isCall(std::uint16_t word) const;
    virtual bool isReturn(std::uint16_t word) const;
    // The chip was reset by its watchdog: the CPU's own time state starts again.
    virtual void chipReset() {}
};

// The built-in CPU: executes the words the link injects (load immediate, register and banked RAM
// moves, bank selects, register-mask stores) and runs any other program word as a one-cycle
// word without effect, so that the board's own units (breaks, ranges, counters, trace) can be
// exercised without the simulator's executors.
class InjectionCpu : public BoardCpu {
public:
    int execute(ChipState& chip, ChipBus& bus, std::uint16_t word, bool injected) override;
};

// The injected-word part of the built-in CPU: true when the word was one of the board's
// injection words and has been executed.
bool executeInjectionWord(ChipState& chip, ChipBus& bus, std::uint16_t word);

}  // namespace kvx::board
