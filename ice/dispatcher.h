// The ICE dispatcher: one operation per request of the debugger and the rest of the program,
// switching on the selected emulator kind; the connect that chooses the kind (a USB bridge
// first, then the printer ports); the printer-port detection and choice.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// The kind found by the last probe (-1 nothing answered) and the printer port of the ICE (read
// by the thread that answers other instances).
extern int g_DetectedIceKind;
extern std::atomic<std::uint16_t> g_IcePort;
// The candidate ports in probing order (0x378, 0x278, the user's port, 0 as end), the ports
// still worth probing in this program run, and the result of the last detection.
extern std::uint16_t g_IcePortList[4];
extern unsigned g_IcePortMask;
extern unsigned g_PortCandidates;

// 0 when an E.V. board answers on the port, 1 a latch ICE, -1 nothing.
int Ice_Probe_Kind(std::uint16_t port);
int Ice_Port_Loopback_Test(std::uint16_t port);
// The chosen port (0 none); sets g_DetectedIceKind.
std::uint16_t Ice_Detect_Parallel_Ice();
// 1 when a printer port is selected (g_IcePort reused once found).
int Ice_Select_Parallel_Port();
int Ice_Get_Port();

int Ice_Write_Data_Byte(std::uint32_t address, int value);
// Writes the break word 0x0010 (set) or the assembled word back at a program address.
void Ice_Patch_Break_Word(std::uint32_t address, int set);

namespace kvx {

// The choice among several answering ports (the port dialog): the index of the list entry, -1
// none. The default takes the first candidate.
using PortChooser = int (*)(unsigned candidates);
void installPortChooser(PortChooser chooser);

// The ports the other running instances of the program use for their emulators (IDE_NOTIFY 16
// to each, 2,000 ms at most apiece). The default asks them through their local sockets; tests
// install their own.
using InstanceQuery = std::vector<int> (*)();
void installInstanceQuery(InstanceQuery query);

// Installs the link's operations behind the services of services/ice_services.h.
void installIceDispatcher();

// Every global of the link back to its start value (tests).
void resetIceLink();

}  // namespace kvx
