// What the debugger's windows read of the target: the snapshot that the debug session published at
// the last stop and the data bytes behind it. The windows never read the simulator's or the
// emulator's state themselves; the program fills the one reader with the session's functions at
// start-up, and tests fill it with a fake target.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "debugger/memory_pages.h"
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
    // A register cell (0 the accumulator, 1 the PC, 0xF8 to 0xFF a stack pair) read as it is now,
    // and written; without them the accumulator and the PC show the snapshot's values and take no
    // edits, and the stack pairs are written byte by byte.
    std::function<std::uint32_t(int selector)> readRegCell;
    std::function<void(int selector, std::uint32_t value)> writeRegCell;
    // A selector cell other than the accumulator took the focus: the program shows the source
    // line of the PC, or of the program address a stack pair holds.
    std::function<void(int selector)> focusRegCell;
    // Runs a page's access function (the memory access layer's pages); the program refuses the
    // writes while the trace is being reviewed. Without it the function is called as it is.
    std::function<void(MEM_ACCESS_FN serve, int index, std::int32_t* value, int* operation,
                       std::string* name)>
        accessPage;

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
    // The status of a page access (operation word afterwards).
    int page(MEM_ACCESS_FN serve, int index, std::int32_t* value, int operation,
             std::string* name = nullptr) const
    {
        if (serve == nullptr)
            return 0;
        if (accessPage)
            accessPage(serve, index, value, &operation, name);
        else
            serve(index, value, &operation, name);
        return operation;
    }
};

// The reader every debugger window uses.
TargetReader& targetReader();

}  // namespace kvx
