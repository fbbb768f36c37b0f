// The values that the emulator hardware and the ICE link must agree on and that only the two of
// them know: driver and bridge answers, unlock and test bytes, the line-check function, board
// identification wiring and codes. The link and the board model both read them from here.
#pragma once

#include <array>
#include <cstdint>

namespace kvx::hw {

// ---- Port driver --------------------------------------------------------------------------
// The 16-bit answer (little-endian in the first two buffer bytes) of the port driver to the
// identification byte 0xC0.
inline constexpr std::uint16_t kDriverIdAnswer = 0x4B56;

// ---- Printer port -------------------------------------------------------------------------
// The two complementary bytes written to a printer port's data register and read back to tell
// whether a port exists there.
inline constexpr std::array<std::uint8_t, 2> kPortLoopbackBytes = {0x55, 0xAA};

// ---- E.V.-board link ----------------------------------------------------------------------
// The three data bytes of command 5 that unlock program-RAM access on the command-mode design.
inline constexpr std::array<std::uint8_t, 3> kEvUnlockBytes = {0xA5, 0x3C, 0xC3};

// The status nibble the board answers in the line check while the data lines hold 16 i + j
// (i, j from 0 to 15). Every nibble bit depends on both halves, so a stuck or crossed line of
// either half shows.
constexpr int evLineCheckNibble(int i, int j)
{
    return ((i ^ (j << 1) ^ (j >> 3)) + 5) & 0xF;
}

// The three status values (top three bits as the link's status read delivers them, bit 7
// already turned right) that the board shows in the three steps of the EPP capability test.
inline constexpr std::array<std::uint8_t, 3> kEppStepStatus = {0x20, 0xC0, 0x60};

// The two complementary bytes of the E.V. chip loop-back (load, then read back through 0xCE).
inline constexpr std::array<std::uint8_t, 2> kEvLoopbackBytes = {0x5A, 0xA5};

// The generation codes the boards of generations 4, 5 and 6 hold in register 0xAF; any other
// value is a later board (generation 7).
inline constexpr std::array<std::uint8_t, 3> kGenerationCodes = {0x41, 0x51, 0x62};
// The code a later (generation 7) board holds there.
inline constexpr std::uint8_t kLaterGenerationCode = 0x73;

// ---- Program RAM test ---------------------------------------------------------------------
// The byte test writes test byte (bank mod 3) at the bank's base; the word test writes a word of
// two of them (kRamTestWords). The line tests write the line-test values at base + 2^n and must
// leave the base unchanged.
inline constexpr std::array<std::uint8_t, 3> kRamTestBytes = {0x5A, 0xC3, 0x96};
inline constexpr std::array<std::uint8_t, 4> kRamLineTestBytes = {0x00, 0xFF, 0x0F, 0xF0};
inline constexpr std::array<std::uint16_t, 3> kRamTestWords = {0xC35A, 0x965A, 0x5AC3};
inline constexpr std::array<std::uint16_t, 2> kRamLineTestWords = {0x0000, 0xFFFF};
// What an absent bank reads.
inline constexpr std::uint8_t kAbsentRamByte = 0xFF;

// ---- Latch ICE ----------------------------------------------------------------------------
// The four selector values written (as they are) to the data register to identify a latch ICE,
// and the upper status nibble (status >> 4, raw) it shows after each. They stay clear of the
// small selectors 0 to 3 the latch ICE answers in operation.
inline constexpr std::array<std::uint8_t, 4> kLatchIdSelectors = {0x5A, 0xA5, 0x3C, 0xC3};
inline constexpr std::array<std::uint8_t, 4> kLatchIdAnswers = {0x9, 0x6, 0xA, 0x5};
// The chip's reset line: control kLatchResetControl written outside an access frame (after 10)
// while the data lines hold kLatchResetSelector drives it low, the next 10 releases it. While it
// is low the state nibble (data 2) reads kLatchStateInReset and data 3 shows the chip's clock
// on status bit 5.
inline constexpr std::uint8_t kLatchResetControl = 7;
inline constexpr std::uint8_t kLatchResetSelector = 3;
inline constexpr std::uint8_t kLatchStateInReset = 0x1;
// The read-back of the verification: control kLatchReadBackControl after 11 (counters at 0);
// data kLatchReadBackSelector + k shows nibble k (bits 4k to 4k + 3) of the word at the counters
// on status bits 4-7; the counters move with the pulses that move them for writing.
inline constexpr std::uint8_t kLatchReadBackControl = 13;
inline constexpr std::uint8_t kLatchReadBackSelector = 4;

// ---- Board identification -----------------------------------------------------------------
// How a board wires one of the status lines 4, 5 and 6 to the data lines before its FPGA answers
// commands: the line follows data line `dataBit`, inverted when `inverted` is set.
struct LineWiring {
    int dataBit;
    bool inverted;
};
using BoardWiring = std::array<LineWiring, 3>;

constexpr bool wiredLineHigh(const LineWiring& w, unsigned data)
{
    return (((data >> w.dataBit) & 1u) != 0) != w.inverted;
}

// The identification word the line probe builds from a wiring: bits 1, 3, 5 the lines high with
// data 0x7F; bits 0, 2, 4 the lines low with data 0x00; bit 8 + 8k + n line k high with data
// 0x7F less data line n.
constexpr std::uint32_t boardIdOf(const BoardWiring& wiring)
{
    std::uint32_t id = 0;
    for (int k = 0; k < 3; ++k) {
        if (wiredLineHigh(wiring[k], 0x7F))
            id |= 1u << (1 + 2 * k);
        if (!wiredLineHigh(wiring[k], 0x00))
            id |= 1u << (2 * k);
        for (int n = 0; n < 7; ++n)
            if (wiredLineHigh(wiring[k], 0x7F & ~(1u << n)))
                id |= 1u << (8 + 8 * k + n);
    }
    return id;
}

// The word of a port whose status lines all read high (no board).
inline constexpr std::uint32_t kNoBoardId = 0x7F7F7F2A;

// The wiring of each emulator model's boards, by model row 1 to 9 (index 0 unused); row 9 has
// boards of two wirings, the others one (second entry dataBit -1 = none).
inline constexpr std::array<std::array<BoardWiring, 2>, 10> kModelWirings = {{
    {},
    {{{{{0, false}, {1, false}, {2, false}}}, {{{-1, false}, {-1, false}, {-1, false}}}}},
    {{{{{1, false}, {2, false}, {3, false}}}, {{{-1, false}, {-1, false}, {-1, false}}}}},
    {{{{{2, false}, {3, false}, {4, false}}}, {{{-1, false}, {-1, false}, {-1, false}}}}},
    {{{{{3, false}, {4, false}, {5, false}}}, {{{-1, false}, {-1, false}, {-1, false}}}}},
    {{{{{4, false}, {5, false}, {6, false}}}, {{{-1, false}, {-1, false}, {-1, false}}}}},
    {{{{{0, true}, {1, true}, {2, true}}}, {{{-1, false}, {-1, false}, {-1, false}}}}},
    {{{{{3, true}, {4, true}, {5, true}}}, {{{-1, false}, {-1, false}, {-1, false}}}}},
    {{{{{6, true}, {0, true}, {1, false}}}, {{{-1, false}, {-1, false}, {-1, false}}}}},
    {{{{{5, false}, {6, false}, {0, false}}}, {{{6, false}, {0, false}, {1, false}}}}},
}};

// The board identification words of model row `row` (1 to 9), zero-terminated.
constexpr std::array<std::uint32_t, 3> modelBoardIds(int row)
{
    std::array<std::uint32_t, 3> ids{};
    int n = 0;
    for (const BoardWiring& w : kModelWirings[row])
        if (w[0].dataBit >= 0)
            ids[n++] = boardIdOf(w);
    return ids;
}

// ---- USB bridge ---------------------------------------------------------------------------
inline constexpr int kUsbPacketSize = 64;
inline constexpr int kUsbAnswerSize = 16;
// Entry points of the bridge library "KVXUSB2PRT".
using UsbOpenDeviceFn = int (*)(int device);
using UsbCloseDeviceFn = void (*)(int device);
using UsbTransferFn = int (*)(int device, unsigned char* buffer, int length);
// Payload of a RAM-check packet (kind 6): the command-mode flag byte, the bank's base byte
// address, the bytes per bank (3 bytes each, high first) and the bank's test word (2 bytes,
// high first). The answer: bytes 0-1 the word read back at the base after the line tests (high
// first), bytes 2-4 the offset of the first line whose test disturbed the base (0 = none, high
// first), byte 5 that line's number (0xFF = none).
inline constexpr std::uint8_t kUsbNoFailedLine = 0xFF;

}  // namespace kvx::hw
