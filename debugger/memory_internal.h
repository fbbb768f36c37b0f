// What the files of the memory access layer share: the one way they reach the session's target
// and the run snapshot's bytes.
#pragma once

#include <cstdint>
#include <mutex>

#include "debugger/memory_access.h"
#include "debugger/session.h"

namespace kvx {

// Runs access on the session's target unless a run holds it; false when one does (the windows
// never wait on a run).
template <typename Access>
bool withTarget(Access use)
{
    std::unique_lock<std::mutex> hold(debugSession().targetLock(), std::try_to_lock);
    if (!hold.owns_lock())
        return false;
    use(debugSession().target());
    return true;
}

// A data byte as the layer reads it: on the emulator an address that is no cell of the chip reads
// 0 and not real before the target is asked (the emulator itself would answer any address).
DataByte readLayerByte(int address);

// The run snapshot's byte of a data address (0 from 0x4000 up).
std::uint8_t snapshotByte(int address);
// The data addresses that read the PC in a simulator session: PCL, PCH and the wide core's PCHH.
bool isPcByte(int address);

}  // namespace kvx
