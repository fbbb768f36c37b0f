// The simulator's peripheral box as the board model holds it: 256 register and RAM cells reached
// by the bit-serial handshake (the host toggles control bit 2 for a 1 and bit 1 for a 0, the box
// answers by toggling status bit 6 for a 1 and bit 5 for a 0).
#pragma once

#include <array>
#include <cstdint>

#include "board/port_model.h"

namespace kvx::board {

class PeripheralBox : public PortDevice {
public:
    PeripheralBox();
    void dataWritten(std::uint8_t) override {}
    void controlWritten(std::uint8_t control) override;
    std::uint8_t status() override { return lines; }

    std::array<std::uint8_t, 256> cells{};
    std::array<std::uint8_t, 4> resetBytes = {0x4B, 0x56, 0x58, 0x01};   // answer to command 0
    bool silent = false;         // the box stops answering
    int commandsDone = 0;

private:
    enum class State { Idle, Command, Address, Value, Sending };
    void hostBit(int bit);
    void answer(int bit) { lines ^= bit ? 0x40 : 0x20; }
    void received(std::uint8_t byte);
    void startSending(std::uint32_t bits, int count);

    std::uint8_t lines = 0x07;
    std::uint8_t control = 0;
    State state = State::Idle;
    int bitsIn = -1;             // -1 waiting for the start bit
    std::uint8_t shift = 0;
    int command = 0;
    std::uint8_t address = 0;
    std::uint32_t outBits = 0;
    int outCount = 0;
};

}  // namespace kvx::board
