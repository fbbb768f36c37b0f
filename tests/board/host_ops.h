// Host-side byte sequences for the board tests: the writes and reads a host makes on the
// printer-port registers, through an installed PORT_ACCESS table, written out as the board sees
// them (a command byte and its data bytes latched by control phases, nibble reads, strobes).
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/port_io.h"

namespace kvx::board {

class Host {
public:
    explicit Host(PORT_ACCESS access, std::uint16_t base = 0x378) : pa(access), data(base) {}

    void outData(int v) { lastData = v & 0xFF; pa.writeByte2(data, std::uint32_t(lastData)); }
    void outControl(int v) { pa.writeByte(data + 2, std::uint32_t(v)); }
    std::uint8_t status() { return std::uint8_t(pa.readByte(data + 1)); }
    // The upper status nibble with the inverted busy line turned right.
    int nibble() { return ((status() & 0xF0) >> 4) ^ 8; }
    // Status bits 4 to 7 unshifted, busy turned right.
    int statusBits() { return (status() ^ 0x80) & 0xF0; }

    // A command byte and up to three data bytes (-1 = not given: the byte on the lines stays).
    void command(int cmd, int d1 = -1, int d2 = -1, int d3 = -1)
    {
        outData(cmd);
        outControl(5);
        const int phases[3] = {7, 6, 4};
        const int bytes[3] = {d1, d2, d3};
        for (int i = 0; i < 3; ++i) {
            if (bytes[i] >= 0 && bytes[i] != lastData)
                outData(bytes[i]);
            outControl(phases[i]);
        }
    }
    void dword(std::uint32_t v)
    {
        command(2, -1, v & 0xFF, (v >> 8) & 0xFF);
        command(3, -1, (v >> 16) & 0xFF, (v >> 24) & 0xFF);
    }
    void word(std::uint32_t v) { command(2, -1, v & 0xFF, (v >> 8) & 0xFF); }
    // Nibble i read with data i on the lines, low nibble first.
    std::uint32_t nibbles(int count)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            outData(i);
            v |= std::uint32_t(nibble()) << (4 * i);
        }
        return v;
    }
    // One nibble in each of the phases 5, 7, 6 and 4, the nibble of phase 5 lowest.
    std::uint16_t phasedWord()
    {
        std::uint16_t w = 0;
        int shift = 0;
        for (int phase : {5, 7, 6, 4}) {
            outControl(phase);
            w |= std::uint16_t(nibble() << shift);
            shift += 4;
        }
        return w;
    }
    // Writes the data byte (when given) and the phase to the control register.
    void strobe(int phase, int byte = -1)
    {
        if (byte >= 0)
            outData(byte);
        outControl(phase);
    }
    // Back to idle through the phases after the given one.
    void toIdle(int from)
    {
        static const int kOrder[4] = {5, 7, 6, 4};
        bool after = false;
        for (int p : kOrder) {
            if (after)
                outControl(p);
            after = after || p == from;
        }
    }
    // One injected word on the designs before type 17, with its result.
    int spool(std::uint16_t w, bool* ok = nullptr)
    {
        word(w);
        strobe(5, 7);
        strobe(7, 3);
        const bool executed = (status() & 0x10) == 0;
        if (ok)
            *ok = executed;
        strobe(6);
        const int result = int(nibbles(2));
        outControl(4);
        return result;
    }
    // Phase 5 with 7, phase 7 with n, then the four nibbles of phase 6, back to idle.
    std::uint32_t read7(int n)
    {
        strobe(5, 7);
        strobe(7, n);
        strobe(6);
        const std::uint32_t v = nibbles(4);
        outControl(4);
        return v;
    }
    // The command-mode design's direct data access.
    int execRead(std::uint32_t address)
    {
        dword(address);
        strobe(5, 1);
        strobe(7, 1);
        strobe(6);
        const int v = int(nibbles(4));
        outControl(4);
        return v & 0xFF;
    }
    void execWrite(std::uint32_t address, int value)
    {
        dword(address);
        command(1, 0, value);
    }

    // Runs a written-out sequence: "Dxx" data write, "Cx" control write (hex), "E" entry 4,
    // "S" status read (appended to the result), "N" nibble read (appended).
    std::vector<int> run(const std::string& text)
    {
        std::vector<int> out;
        std::istringstream in(text);
        std::string op;
        while (in >> op) {
            const int v = op.size() > 1 ? std::stoi(op.substr(1), nullptr, 16) : 0;
            switch (op[0]) {
            case 'D': outData(v); break;
            case 'C': outControl(v); break;
            case 'E': pa.flush(); break;
            case 'S': out.push_back(status()); break;
            case 'N': out.push_back(nibble()); break;
            default: break;
            }
        }
        return out;
    }

    PORT_ACCESS pa;
    std::uint16_t data;
    int lastData = -1;
};

}  // namespace kvx::board
