// The printer-port access table of the ICE link and the simulator's peripheral box, and the
// choice of the back end that fills it: the Linux parallel-port driver (/dev/parportN), direct
// port I/O (root only), the USB bridge (ice/usb_link.h), or a table a test bench installs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/port_io.h"

// The one table through which every port access of the link goes; replaced whole when a back
// end is installed. Until a back end is chosen it holds entries that reach nothing (reads 0).
extern PORT_ACCESS g_PortAccess;

// The printer-port base in use (initially 0x378).
extern std::uint16_t g_PortBase;

// Makes sure a back end that reaches the printer ports is installed: keeps a fixed table (a
// bench, the USB bridge while it carries the link), else opens the parallel-port driver's device
// for g_PortBase, else direct port I/O. When neither is allowed it shows one message that says
// what to do (the device, its group, the permission) and returns 0; 1 otherwise.
int Ice_Select_Port_Backend();

namespace kvx {

// Where the parallel-port driver's table and devices are, and whether direct port I/O may be
// tried: the system's places by default; tests point them at folders of their own.
struct PortBackendPlaces {
    std::string sysRoot = "/proc/sys/dev/parport";
    std::string deviceFolder = "/dev";
    bool tryDirectIo = true;
};
PortBackendPlaces& portBackendPlaces();

// Installs a table that every later selection keeps as it is (the board model of the tests).
void installFixedPortBackend(const PORT_ACCESS& table);
// Which back end fills the table now.
enum class PortBackend { None, Fixed, ParallelDriver, DirectIo, UsbBridge };
PortBackend currentPortBackend();
// The USB bridge installs its table through this (it stays until the next selection).
void installUsbPortBackend(const PORT_ACCESS& table);

// The message shown when no back end may reach the port at base: names the device file (or says
// that the driver has none for the port), its group, and the permission the user needs.
std::string portPermissionMessage(std::uint16_t base, const PortBackendPlaces& places);

// Closes an open device and restores the start state (tests).
void resetPortAccess();

}  // namespace kvx
