// The debug target: what the debug session asks of the chip it debugs, the software simulator or
// the emulator behind the ICE link, through one interface. The interface holds no state; the
// session owns the one target it runs on, and the windows read the snapshots it publishes.
#pragma once

#include <cstdint>

namespace kvx {

// Why the last run or step ended.
enum class StopReason : std::uint8_t {
    None = 0,     // no run yet, or the step ended normally
    Request,      // the stop request (Break, Stop Debugging, a signal)
    Breakpoint,   // the stop test answered "stop" (a breakpoint, a count trigger, a word without code)
    Error,        // a simulator or emulator error; the PC is on the failed instruction
    Warning,      // a break event in "Enable" or "Once" mode, or a warning stop
    Halted,       // the chip went to sleep
    Quit,         // the program asked for the end of the session
};

// The state a window shows after a stop: published by the session to the user-interface thread,
// never read while a worker writes the target.
struct TargetSnapshot {
    std::uint32_t pc = 0;
    std::uint8_t accumulator = 0;
    std::uint8_t flags = 0;       // PFLAG: bit 0 Z, 1 DC, 2 C, 4-7 ROM page
    std::uint8_t ramBank = 0;     // RBANK
    StopReason stopReason = StopReason::None;
    std::uint64_t cycles = 0;     // instruction cycles since the last reset
    std::uint32_t serial = 0;     // grows by one with every snapshot the session publishes
};

// A data byte as the target holds it: real is false for an address the chip does not have
// (the value then reads 0).
struct DataByte {
    std::uint8_t value = 0;
    bool real = false;
};

// How a run proceeds; the stop test decides after every instruction whether it ends there.
enum class RunMode : std::uint8_t { StepInto, StepOver, StepOut, Go, RunToLine };

// The stop test of a run: called with the PC after each instruction; non-zero ends the run.
using StopTest = int (*)(std::uint32_t pc);

// What a target is set up with when the session connects: the clocks, the four break-event
// modes of [WARNING] (0 "Enable", 1 "Disable", 2 "Once", 3 "Warning") and the selected chip.
struct TargetConfig {
    int highClockHz = 0;
    int lowClockHz = 0;
    int warnMovc = 0;
    int warnMovr = 0;
    int warnStkp = 0;
    int warnIp16k = 0;
    int chipIndex = -1;           // the chip database's row, -1 for a described chip
};

// The operations every debug target offers. Each is called from the thread that runs the
// session's workers, except requestStop, which any thread may call.
class DebugTarget {
public:
    virtual ~DebugTarget() = default;

    // Sets the target up for the program of the last build; false when it cannot be reached.
    virtual bool connect(const TargetConfig& config) = 0;
    // The chip's reset: PC 0, registers to their reset values, counters cleared.
    virtual void reset() = 0;

    virtual DataByte readDataByte(int address) = 0;
    // False when the address is not a cell of the chip or the target refused the write.
    virtual bool writeDataByte(int address, std::uint8_t value) = 0;
    virtual std::uint16_t readRomWord(std::uint32_t address) = 0;
    virtual bool writeRomWord(std::uint32_t address, std::uint16_t word) = 0;

    virtual std::uint32_t pc() = 0;
    virtual void setPc(std::uint32_t pc) = 0;
    virtual std::uint8_t accumulator() = 0;
    virtual void setAccumulator(std::uint8_t value) = 0;

    // Runs in the mode until the stop test, the stop request or the target ends it.
    virtual StopReason run(RunMode mode, StopTest stopTest) = 0;
    // Asks a run to end after its current instruction; safe from any thread.
    virtual void requestStop() = 0;

    // The state after the last run or step, for the windows.
    virtual TargetSnapshot snapshot() = 0;

    // The operand addresses the last instructions used, newest first (a RAM address, or
    // 0x20000000 + the program address of a table read), at most capacity of them; the count.
    // A target that keeps no such history answers 0.
    virtual int recentOperands(std::uint32_t* out, int capacity)
    {
        (void)out;
        (void)capacity;
        return 0;
    }
    // The interrupt entry moves from 8 to 6 until the next reset: the debugger's request when the
    // user puts the PC on 4 before the first instruction ran. A target without that form keeps 8.
    virtual void useInterruptVector6() {}
};

}  // namespace kvx
