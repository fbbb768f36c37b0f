// The emulator as a debug target: the operations of kvx::DebugTarget over the ICE link (the
// dispatcher, the E.V. board's chip data access and run control), so that the debug session
// runs on the emulator as it runs on the simulator.
#pragma once

#include <atomic>

#include "services/debug_target.h"

namespace kvx {

class IceTarget final : public DebugTarget {
public:
    // Finds and connects the emulator (USB bridge first, then the printer ports), downloads the
    // program of the last build and resets the session's break units and trace; false, after
    // the link's own message, when no emulator is connected.
    bool connect(const TargetConfig& config) override;
    // The E.V. chip's reset and its state read back.
    void reset() override;

    // real is false when the link could not read the byte (the session has then ended with the
    // link's message): a failed read is never shown as data.
    DataByte readDataByte(int address) override;
    bool writeDataByte(int address, std::uint8_t value) override;
    // The image of the last build, which the program RAM holds; a write goes into both.
    std::uint16_t readRomWord(std::uint32_t address) override;
    bool writeRomWord(std::uint32_t address, std::uint16_t word) override;

    std::uint32_t pc() override;
    void setPc(std::uint32_t pc) override;
    std::uint8_t accumulator() override;
    void setAccumulator(std::uint8_t value) override;

    // Step Into, Over and Out on source lines, Go until the board stops at a break or the stop
    // test answers; RunToLine runs as Go (the session's stop test holds the line).
    StopReason run(RunMode mode, StopTest stopTest) override;
    void requestStop() override;
    TargetSnapshot snapshot() override;

private:
    StopReason last_ = StopReason::None;
    std::uint32_t serial_ = 0;
};

}  // namespace kvx
