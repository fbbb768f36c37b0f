// Host-side sequences of the emulator's FPGAs for the board tests: the line probe, JTAG periods
// in each model's line encoding, the TAP walks and the serial configuration of the ICE FPGA.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "board/host_ops.h"

namespace kvx::board {

inline bool dataVariant(int row) { return row != 9; }

// The line probe: data 0x7F and 0x00, then 0x7F with each of the data lines 0 to 6 low.
inline std::uint32_t probeBoardId(Host& h)
{
    std::uint32_t id = 0;
    auto lines = [&](int data) {
        h.outData(data);
        return h.status();
    };
    h.outData(0x7F);
    h.outControl(0);
    std::uint8_t s = h.status();
    for (int k = 0; k < 3; ++k)
        if (s & (0x10 << k))
            id |= 1u << (1 + 2 * k);
    s = lines(0x00);
    for (int k = 0; k < 3; ++k)
        if (!(s & (0x10 << k)))
            id |= 1u << (2 * k);
    for (int n = 0; n < 7; ++n) {
        s = lines(0x7F & ~(1 << n));
        for (int k = 0; k < 3; ++k)
            if (s & (0x10 << k))
                id |= 1u << (8 + 8 * k + n);
    }
    return id;
}

// One TCK period in the row's line encoding; returns the bit sampled after it.
inline int period(Host& h, int row, bool tms, bool tdi)
{
    const int inv = (tms ? 0 : 1) + (tdi ? 0 : 2);
    if (dataVariant(row)) {
        h.outData(0x68 + inv);
        h.outData(0x68 + inv + 4);
        h.outData(0x68 + inv);
    } else {
        h.outData(0xFC + inv);
        h.outControl(4);
        h.outControl(0);
    }
    return (h.status() & 0x80) ? 0 : 1;
}

inline std::uint32_t shift(Host& h, int row, std::uint32_t bits, int count)
{
    std::uint32_t captured = 0;
    for (int i = 0; i < count; ++i) {
        const int b = period(h, row, i == count - 1, (bits >> i) & 1);
        captured = (captured >> 1) | (std::uint32_t(b) << 31);
    }
    period(h, row, true, false);    // Exit1 -> Update
    period(h, row, false, false);   // -> Run-Test/Idle
    return count == 32 ? captured : captured >> (32 - count);
}

struct Scan {
    std::uint32_t irCapture;
    std::uint32_t idcode;
};

// The scan runs after the line probe, which leaves control 0 (outside the command phases).
inline Scan jtagScan(Host& h, int row)
{
    h.outControl(0);
    for (int i = 0; i < 16; ++i)
        period(h, row, true, false);
    for (bool tms : {false, true, true, false, false})
        period(h, row, tms, false);
    Scan s{};
    s.irCapture = shift(h, row, 0x1F, 5);
    for (bool tms : {false, true, true, false, false})
        period(h, row, tms, false);
    shift(h, row, 9, 5);
    for (bool tms : {false, true, false, false})
        period(h, row, tms, false);
    s.idcode = shift(h, row, 0, 32);
    return s;
}

// PROG pulse, INIT wait, the bytes clocked most significant bit first, then the DONE test.
// Returns {PROG pulled INIT low, INIT high before the stream, DONE after it}.
inline std::array<bool, 3> configure(Host& h, int row, const std::vector<std::uint8_t>& file)
{
    std::array<bool, 3> seen{};
    if (dataVariant(row)) {
        h.outData(0xF6);
        h.outControl(0);
        seen[0] = (h.status() & 0x08) == 0;
        h.outData(0xEE);
        h.outControl(0x04);
        h.outControl(0);
    } else {
        h.outControl(0x0C);
        seen[0] = (h.status() & 0x08) == 0;
        h.outControl(0x04);
    }
    seen[1] = (h.status() & 0x08) != 0;
    h.outControl(0x04);
    std::size_t at = 0;
    while (at < file.size() && file[at] != 0xFF)
        ++at;
    for (; at < file.size(); ++at) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool one = (file[at] >> bit) & 1;
            h.outControl(one ? 0x05 : 0x04);
            h.outControl(one ? 0x07 : 0x06);
        }
    }
    if (dataVariant(row)) {
        h.outData(0xEE);
        h.outControl(0);
    }
    seen[2] = (h.status() & 0x08) != 0;
    h.outControl(0x04);
    return seen;
}

}  // namespace kvx::board
