// The ICE dispatcher: one operation per request of the debugger and the rest of the program,
// switching on the selected emulator kind, and the connect that chooses the kind.
#pragma once

#include <cstdint>

// The kind found by the last probe (-1 nothing answered) and the printer port of the ICE.
extern int g_DetectedIceKind;
extern std::uint16_t g_IcePort;

// 0 when an E.V. board answers on the port, 1 a latch ICE, -1 nothing.
int Ice_Probe_Kind(std::uint16_t port);

namespace kvx {
void resetDispatcher();
}
