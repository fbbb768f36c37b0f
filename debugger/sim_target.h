// The session's simulator target: the debug target interface over the simulated chip.
#pragma once

#include "services/debug_target.h"

namespace kvx {

// Holds no state of its own: the methods work on the simulator's globals, so every instance would
// drive the same chip. run() returns after the simulator's loop has ended, while requestStop()
// merely passes the request on to the simulator.
class SimulatorSessionTarget final : public DebugTarget {
public:
    bool connect(const TargetConfig& config) override;
    void reset() override;
    DataByte readDataByte(int address) override;
    bool writeDataByte(int address, std::uint8_t value) override;
    std::uint16_t readRomWord(std::uint32_t address) override;
    bool writeRomWord(std::uint32_t address, std::uint16_t word) override;
    std::uint32_t pc() override;
    void setPc(std::uint32_t pc) override;
    std::uint8_t accumulator() override;
    void setAccumulator(std::uint8_t value) override;
    StopReason run(RunMode mode, StopTest stopTest) override;
    void requestStop() override;
    TargetSnapshot snapshot() override;
};

}  // namespace kvx
