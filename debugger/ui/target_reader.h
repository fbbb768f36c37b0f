// What the debugger's windows read of the target: the snapshot that the debug session published at
// the last stop and the data bytes behind it. The windows never read the simulator's or the
// emulator's state themselves; the program fills the one reader with the session's functions at
// start-up, and tests fill it with a fake target.
#pragma once

#include <cstdint>
#include <functional>

#include "services/debug_target.h"

namespace kvx {

struct TargetReader {
    // The last published snapshot; a new stop gives a new serial.
    std::function<TargetSnapshot()> snapshot;
    // A data byte with its "real cell" status.
    std::function<DataByte(int address)> readDataByte;
    // A program word; without it the windows show no ROM values.
    std::function<std::uint16_t(std::uint32_t address)> readRomWord;
    // Writes a data byte; false when the target refused it (a run is busy, the trace is being
    // reviewed, the address is no cell). Without it the windows take no edits.
    std::function<bool(int address, std::uint8_t value)> writeDataByte;

    // The calls a window makes: an empty function answers as a target without state would.
    TargetSnapshot readSnapshot() const { return snapshot ? snapshot() : TargetSnapshot{}; }
    DataByte readByte(int address) const
    {
        return readDataByte ? readDataByte(address & 0xFFFF) : DataByte{};
    }
    bool canWrite() const { return static_cast<bool>(writeDataByte); }
    bool writeByte(int address, std::uint32_t value) const
    {
        return writeDataByte && writeDataByte(address & 0xFFFF, static_cast<std::uint8_t>(value));
    }
};

// The reader every debugger window uses.
TargetReader& targetReader();

}  // namespace kvx
