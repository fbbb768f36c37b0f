// Our configuration-file format, the configuration receiver and the JTAG TAP of the model.
#include "board/fpga.h"

#include <cstdio>

namespace kvx::board {

namespace {

constexpr std::uint32_t kSync = 0xFF4B5658;
constexpr std::uint8_t kCheckXor = 0xA5;

}  // namespace

std::vector<std::uint8_t> makeBitstream(std::uint16_t designId, std::size_t payloadBytes,
                                        const std::string& header)
{
    std::vector<std::uint8_t> out(header.begin(), header.end());
    // The receiver hunts for a sync that begins with FF, so a header free of that byte can never
    // complete a false match.
    for (std::uint8_t& c : out)
        if (c == 0xFF)
            c = '?';
    out.push_back(0);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(kSync >> shift));
    // The first two payload bytes carry the design word, and the receiver goes to Error on a
    // length below 2.
    if (payloadBytes < 2)
        payloadBytes = 2;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(payloadBytes >> shift));
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < payloadBytes; ++i) {
        std::uint8_t b = i == 0 ? designId >> 8 : i == 1 ? designId & 0xFF
                                                         : std::uint8_t(i * 37 + 11);
        out.push_back(b);
        sum += b;
    }
    // For a payload of just 88 11 the sum is 99, and 99 XOR A5 gives the check byte 3C.
    out.push_back(sum ^ kCheckXor);
    return out;
}

bool writeBitstreamFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs first, so the file is closed even after a short write, and an error while
    // flushing the buffer also returns false.
    return std::fclose(f) == 0 && ok;
}

void ConfigReceiver::restart() { *this = ConfigReceiver{}; }

void ConfigReceiver::feedBit(int bit)
{
    // Bytes are framed by counting eight bits from the last restart, so a stream shifted by a
    // single bit never shows the sync.
    bitByte = std::uint8_t((bitByte << 1) | (bit & 1));
    if (++bits == 8) {
        feedByte(bitByte);
        bits = 0;
        bitByte = 0;
    }
}

void ConfigReceiver::feedByte(std::uint8_t byte)
{
    ++received;
    switch (at) {
    case State::Hunting:
        // The window slides over the last four bytes, so the sync is found after a header of any
        // length.
        sync = (sync << 8) | byte;
        if (sync == kSync)
            at = State::Length;
        break;
    case State::Length:
        length = (length << 8) | byte;
        if (++lengthBytes == 4)
            at = length >= 2 ? State::Payload : State::Error;
        break;
    case State::Payload:
        if (payloadSeen == 0)
            id = std::uint16_t(byte << 8);
        else if (payloadSeen == 1)
            id |= byte;
        sum += byte;
        if (++payloadSeen == length)
            at = State::Check;
        break;
    case State::Check:
        at = std::uint8_t(sum ^ kCheckXor) == byte ? State::Done : State::Error;
        break;
    // Both end states hold until restart(); further bytes only raise the received count.
    case State::Done:
    case State::Error:
        break;
    }
}

void JtagTap::clock(bool tms, bool tdi)
{
    using S = State;
    // The action of the state the edge leaves, then the move.
    switch (at) {
    case S::CaptureIr:
        shift = 0x01 | (configured ? 0x04 : 0);
        length = 5;
        break;
    case S::CaptureDr:
        // Any instruction other than 9 selects a one-bit register that captures 0, as in BYPASS.
        shift = instruction == 9 ? idcode : 0;
        length = instruction == 9 ? 32 : 1;
        break;
    case S::ShiftIr:
    case S::ShiftDr:
        out = shift & 1;
        // TDI enters at the register's top bit, so after `length` edges the first bit sent is bit
        // 0. The edge that leaves for Exit1 shifts too, so the last bit goes with TMS high.
        shift = (shift >> 1) | (std::uint64_t(tdi) << (length - 1));
        break;
    case S::UpdateIr:
        instruction = std::uint32_t(shift & 0x1F);
        break;
    default:
        break;
    }
    // Rows follow the order of the State enum and the column is TMS, so reordering the enum breaks
    // the walk.
    static constexpr S kNext[16][2] = {
        {S::Idle, S::Reset},        {S::Idle, S::SelectDr},      {S::CaptureDr, S::SelectIr},
        {S::ShiftDr, S::Exit1Dr},   {S::ShiftDr, S::Exit1Dr},    {S::PauseDr, S::UpdateDr},
        {S::PauseDr, S::Exit2Dr},   {S::ShiftDr, S::UpdateDr},   {S::Idle, S::SelectDr},
        {S::CaptureIr, S::Reset},   {S::ShiftIr, S::Exit1Ir},    {S::ShiftIr, S::Exit1Ir},
        {S::PauseIr, S::UpdateIr},  {S::PauseIr, S::Exit2Ir},    {S::ShiftIr, S::UpdateIr},
        {S::Idle, S::SelectDr},
    };
    at = kNext[int(at)][tms ? 1 : 0];
    // Entering Reset selects IDCODE again, so a data scan straight after it reads the idcode
    // without loading an instruction.
    if (at == S::Reset)
        instruction = 9;
}

}  // namespace kvx::board
