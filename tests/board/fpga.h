// The emulator's programmable logic as the board model holds it: our own configuration-file
// format, the serial configuration port with its PROG, INIT and DONE pins, and the JTAG TAP of
// the ICE board's FPGA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvx::board {

// Configuration files of the model are ours: a text header without any 0xFF byte, then the sync
// bytes FF 4B 56 58, the payload length (4 bytes, high first), the payload and a check byte (the
// payload's byte sum XOR 0xA5). An ICE FPGA payload starts with the design's identification word
// (high byte first), which the configured FPGA then answers with.
std::vector<std::uint8_t> makeBitstream(std::uint16_t designId, std::size_t payloadBytes,
                                        const std::string& header = "kvx model design");
// Writes such a file; false when it cannot be written.
bool writeBitstreamFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Receives a configuration stream byte by byte or bit by bit (most significant bit first),
// hunting for the sync bytes and checking the length and check byte.
class ConfigReceiver {
public:
    enum class State { Hunting, Length, Payload, Check, Done, Error };
    void restart();
    void feedByte(std::uint8_t byte);
    void feedBit(int bit);
    State state() const { return at; }
    bool done() const { return at == State::Done; }
    bool started() const { return received > 0; }
    std::uint16_t designId() const { return id; }
    std::size_t bytesReceived() const { return received; }

private:
    State at = State::Hunting;
    std::uint32_t sync = 0;
    std::uint32_t length = 0;
    int lengthBytes = 0;
    std::uint32_t payloadSeen = 0;
    std::uint8_t sum = 0;
    std::uint16_t id = 0;
    std::size_t received = 0;
    std::uint8_t bitByte = 0;
    int bits = 0;
};

// The IEEE 1149.1 test access port of the ICE board's FPGA: a five-bit instruction register with
// BYPASS (all ones) and IDCODE (9).
class JtagTap {
public:
    enum class State {
        Reset, Idle, SelectDr, CaptureDr, ShiftDr, Exit1Dr, PauseDr, Exit2Dr, UpdateDr,
        SelectIr, CaptureIr, ShiftIr, Exit1Ir, PauseIr, Exit2Ir, UpdateIr
    };
    // One rising edge of TCK with the TMS and TDI levels.
    void clock(bool tms, bool tdi);
    // The bit shifted out at the last shifting edge.
    bool tdo() const { return out; }
    State state() const { return at; }

    std::uint32_t idcode = 0x20610093;
    bool configured = false;   // shows in bit 2 of the captured instruction register

private:
    State at = State::Reset;
    std::uint64_t shift = 0;
    int length = 0;
    bool out = false;
    std::uint32_t instruction = 9;
};

}  // namespace kvx::board
