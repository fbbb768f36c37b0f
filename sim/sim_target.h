// The software simulator as a debug target: the operations of kvx::DebugTarget over the
// program's simulated chip (g_SimChip, sim/sim_chip.h) and the ROM image of the last build.
//
// The simulator runs one chip, the program's instance, so a SimTarget holds no state of its
// own. A debug session owns one and calls it from the thread of its run workers; requestStop is
// safe from any thread.
#pragma once

#include "services/debug_target.h"

namespace kvx {

class SimTarget final : public DebugTarget {
public:
    // Takes the clocks and the break-event modes, installs the chip the last build selected
    // (register aliases, opcode table, core hooks) and resets it; false without a program
    // memory. The simulator runs the build's chip: the configuration's chip index is the
    // emulator's.
    bool connect(const TargetConfig& config) override;
    // The core's reset with the counters, the trace and the pin stimulus.
    void reset() override;

    // Through the simulator's one decoder of data addresses, as the debugger reads: the PC
    // bytes (PCL, PCH, and on the wide core PCHH) read the PC itself; real is false for an
    // address the chip lacks.
    DataByte readDataByte(int address) override;
    // Writes the cell the decoder gives and runs what follows a write to that register; false
    // for an address the chip lacks (nothing is written).
    bool writeDataByte(int address, std::uint8_t value) override;
    // The ROM image's words 0 to 0x7FFFF; above them a read gives 0 and a write is refused.
    std::uint16_t readRomWord(std::uint32_t address) override;
    bool writeRomWord(std::uint32_t address, std::uint16_t word) override;

    std::uint32_t pc() override;
    // Masked to the core's PC width.
    void setPc(std::uint32_t pc) override;
    std::uint8_t accumulator() override;
    void setAccumulator(std::uint8_t value) override;

    // The run worker of the mode (its trace-review form while the session reviews the trace),
    // with the stop test; the reason it ended. RunToLine runs to the line of g_CurPos.
    StopReason run(RunMode mode, StopTest stopTest) override;
    void requestStop() override;

    // The stop reason is the simulator's, from the words its last run left (simStopReason), so
    // it holds for a run started through the target or by the session's own workers.
    TargetSnapshot snapshot() override;

    // The simulator's operand history, from the newest entry back to the oldest it still holds.
    int recentOperands(std::uint32_t* out, int capacity) override;
    void useInterruptVector6() override;
};

// The reason the simulator's last run or step ended, from its words: an error, a warning, a
// halted core, a break (also the break of a debugger command in the source: the session, which
// runs those commands, knows a quit from it), the stop request.
StopReason simStopReason();

}  // namespace kvx
