// The port-access table and its printer-port back ends: direct port I/O and the Linux
// parallel-port driver, chosen at every port selection.
#include "ice/port_access.h"

#include <cstdio>

#include "services/shell_services.h"

namespace {

// ---- Direct port I/O ------------------------------------------------------------------------
// The accessors refuse every port outside the ranges the system granted, so the table can stand
// from load on: until a range is granted it reaches nothing.

std::uint32_t directIn(std::uint32_t port)
{
    return kvx::directInByte(static_cast<std::uint16_t>(port));
}

std::uint32_t directOut(std::uint32_t port, std::uint32_t value)
{
    kvx::directOutByte(static_cast<std::uint16_t>(port), static_cast<std::uint8_t>(value));
    return 0;
}

std::uint32_t directOutWord(std::uint32_t port, std::uint32_t value)
{
    kvx::directOutWord(static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(value));
    return 0;
}

std::uint32_t directOutDword(std::uint32_t port, std::uint32_t value)
{
    kvx::directOutDword(static_cast<std::uint16_t>(port), value);
    return 0;
}

std::uint32_t portNop()
{
    return 0;
}

constexpr PORT_ACCESS kDirectTable = {directIn,  directOut,     directIn,       directOut,
                                      portNop,   directOutWord, directOutDword, portNop};

// ---- Parallel-port driver -------------------------------------------------------------------
// One device is open at a time; it covers the port window [base, end) of one printer port. An
// access outside the window reopens the device of the port it names, as the registers of
// another printer port belong to another device.

kvx::ParallelPort g_device;
std::uint16_t g_windowBase = 0x378;
std::uint16_t g_windowEnd = 0x380;
kvx::PortBackend g_backend = kvx::PortBackend::None;
kvx::PortBackendPlaces g_places;

std::string deviceOf(std::uint16_t base, const kvx::PortBackendPlaces& places)
{
    const int index = kvx::parallelPortForBase(base, places.sysRoot);
    if (index < 0)
        return {};
    return places.deviceFolder + "/parport" + std::to_string(index);
}

// The window of a port: base = the port with its low two bits cleared; the end is base + 15
// rounded down to 16, or base + 8 when that is the base itself.
bool reopenWindow(std::uint16_t port)
{
    const auto base = static_cast<std::uint16_t>(port & ~3u);
    auto end = static_cast<std::uint16_t>((base + 15) & ~15u);
    if (end == base)
        end = static_cast<std::uint16_t>(base + 8);
    g_device.close();
    g_windowBase = base;
    g_windowEnd = end;
    const std::string path = deviceOf(base, g_places);
    return !path.empty() && g_device.openDevice(path);
}

// Turns the port into its offset in the open window; false when no device reaches it.
bool checkWindow(std::uint32_t& port)
{
    if (port < g_windowBase || port >= g_windowEnd) {
        if (!reopenWindow(static_cast<std::uint16_t>(port)))
            return false;
    }
    if (!g_device.isOpen())
        return false;
    port -= g_windowBase;
    return true;
}

std::uint32_t driverIn(std::uint32_t port)
{
    std::uint8_t value = 0;
    if (!checkWindow(port) || !g_device.readByte(port, value))
        return 0;
    return value;
}

std::uint32_t driverOut(std::uint32_t port, std::uint32_t value)
{
    if (checkWindow(port))
        g_device.writeByte(port, static_cast<std::uint8_t>(value));
    return 0;
}

std::uint32_t driverOutWide(std::uint32_t port, std::uint32_t value, std::size_t bytes)
{
    if (!checkWindow(port))
        return 0;
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(value),
                               static_cast<std::uint8_t>(value >> 8),
                               static_cast<std::uint8_t>(value >> 16),
                               static_cast<std::uint8_t>(value >> 24)};
    g_device.writeBytes(port, b, bytes);
    return 0;
}

std::uint32_t driverOutWord(std::uint32_t port, std::uint32_t value)
{
    return driverOutWide(port, value, 2);
}

std::uint32_t driverOutDword(std::uint32_t port, std::uint32_t value)
{
    return driverOutWide(port, value, 4);
}

std::uint32_t driverClose()
{
    g_device.close();
    return 0;
}

constexpr PORT_ACCESS kDriverTable = {driverIn, driverOut,     driverIn,       driverOut,
                                      portNop,  driverOutWord, driverOutDword, driverClose};

// The ports the link may probe: the two usual printer ports and, when the user added one, that.
bool enableDirectRanges()
{
    if (!kvx::enableDirectPortIo(g_PortBase, 8))
        return false;
    for (std::uint16_t base : {std::uint16_t{0x378}, std::uint16_t{0x278}})
        if (base != g_PortBase)
            kvx::enableDirectPortIo(base, 8);
    return true;
}

}  // namespace

PORT_ACCESS g_PortAccess = kDirectTable;
std::uint16_t g_PortBase = 0x378;

int Ice_Select_Port_Backend()
{
    using kvx::PortBackend;
    if (g_backend == PortBackend::Fixed || g_backend == PortBackend::UsbBridge)
        return 1;
    if (g_backend == PortBackend::ParallelDriver && g_device.isOpen())
        return 1;
    if (reopenWindow(g_PortBase)) {
        g_PortAccess = kDriverTable;
        g_backend = PortBackend::ParallelDriver;
        return 1;
    }
    if (g_places.tryDirectIo && enableDirectRanges()) {
        g_PortAccess = kDirectTable;
        g_backend = PortBackend::DirectIo;
        return 1;
    }
    Ide_Message_Box(kvx::portPermissionMessage(g_PortBase, g_places), MB_OK | MB_ICONQUESTION);
    return 0;
}

namespace kvx {

PortBackendPlaces& portBackendPlaces()
{
    return g_places;
}

void installFixedPortBackend(const PORT_ACCESS& table)
{
    g_device.close();
    g_PortAccess = table;
    g_backend = PortBackend::Fixed;
}

void installUsbPortBackend(const PORT_ACCESS& table)
{
    g_device.close();
    g_PortAccess = table;
    g_backend = PortBackend::UsbBridge;
}

PortBackend currentPortBackend()
{
    return g_backend;
}

std::string portPermissionMessage(std::uint16_t base, const PortBackendPlaces& places)
{
    char port[16];
    std::snprintf(port, sizeof port, "0x%X", static_cast<unsigned>(base));
    const std::string device = deviceOf(base, places);
    std::string text = std::string("Can't reach the printer port ") + port + " for the ICE.\n";
    if (device.empty()) {
        return text + "The parallel-port driver has no device for this port: load the "
                      "modules parport_pc and ppdev, or set the port address to 0x378 or 0x278 "
                      "at BIOS.";
    }
    const DeviceAccess access = deviceAccessOf(device);
    if (!access.exists)
        return text + "The device " + device + " does not exist: load the module ppdev.";
    text += "The device " + device + " belongs to the group \"" + access.group + "\".\n";
    if (!access.groupReadWrite)
        return text + "Give that group read and write permission on it (chmod g+rw " + device +
               "), add your user to the group and log in again.";
    if (!access.processReadWrite)
        return text + "Add your user to that group (it needs read and write permission on " +
               device + ") and log in again.";
    return text + "It opens but is no parallel-port device, or another program has claimed it.";
}

void resetPortAccess()
{
    g_device.close();
    g_PortAccess = kDirectTable;
    g_PortBase = 0x378;
    g_windowBase = 0x378;
    g_windowEnd = 0x380;
    g_backend = PortBackend::None;
    g_places = PortBackendPlaces{};
}

}  // namespace kvx
