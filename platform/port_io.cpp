// Printer-port I/O: guarded direct port instructions, and ppdev for /dev/parportN.
#include "platform/port_io.h"

#include "platform/paths.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <linux/parport.h>
#include <linux/ppdev.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
// The port instructions exist on x86 alone. Elsewhere enabling fails, direct reads give 0 and
// direct writes do nothing, while the ppdev part stays the same.
#define KVX_HAVE_PORT_INSTRUCTIONS 1
#else
#define KVX_HAVE_PORT_INSTRUCTIONS 0
#endif

namespace kvx {
namespace {

// One bit per port number: set while the port may be reached with the port instructions. The
// port instructions fault on a port the process has no right to, so every access is checked.
std::array<std::atomic<std::uint8_t>, 0x10000 / 8> g_enabledPorts{};

// Ports from 0x400 up lie beyond what a per-port permission covers; they need the process's
// I/O privilege level instead.
constexpr unsigned kPerPortLimit = 0x400;

// Port 0x37A is bit 2 of byte 0x6F. The atomic or/and leaves the other seven ports of the byte as
// they are, even when another thread changes them. p is wider than 16 bits, so the loop ends after
// port 0xFFFF instead of wrapping to 0.
void markPorts(std::uint16_t base, unsigned count, bool on)
{
    for (unsigned p = base; p < base + count && p < 0x10000; ++p) {
        const auto bit = static_cast<std::uint8_t>(1u << (p & 7));
        if (on)
            g_enabledPorts[p >> 3].fetch_or(bit, std::memory_order_relaxed);
        else
            g_enabledPorts[p >> 3].fetch_and(static_cast<std::uint8_t>(~bit),
                                             std::memory_order_relaxed);
    }
}

// A wide write touches width ports in a row, so one port that is not enabled, or lies past 0xFFFF,
// refuses the whole access.
bool allEnabled(std::uint16_t port, unsigned width)
{
    for (unsigned p = port; p < port + width; ++p)
        if (p >= 0x10000 || !directPortEnabled(static_cast<std::uint16_t>(p)))
            return false;
    return true;
}

}  // namespace

bool enableDirectPortIo(std::uint16_t base, unsigned count)
{
    if (count == 0 || base + count > 0x10000)
        return false;
#if KVX_HAVE_PORT_INSTRUCTIONS
    // The end of the range decides: 0x378 with 8 ports ends at 0x380 and takes the per-port
    // permission, while 0x3FC with 8 ends at 0x404 and needs the privilege level. Linux gives both
    // rights to the calling thread, so call this from the thread that does the port access, or
    // before starting it.
    const bool granted = base + count <= kPerPortLimit ? ::ioperm(base, count, 1) == 0
                                                       : ::iopl(3) == 0;
    if (!granted)
        return false;
    // Marked only after the system agreed, because a marked port is accessed without a further
    // check.
    markPorts(base, count, true);
    return true;
#else
    return false;
#endif
}

void disableDirectPortIo(std::uint16_t base, unsigned count)
{
    if (count == 0 || base + count > 0x10000)
        return;
    // The marks go before the permission; in the other order a port would for a moment be marked
    // but faulting.
    markPorts(base, count, false);
#if KVX_HAVE_PORT_INSTRUCTIONS
    // For higher ranges the privilege level stays as it is, since it is not tied to one range; the
    // cleared marks alone stop the access.
    if (base + count <= kPerPortLimit)
        (void)::ioperm(base, count, 0);
#endif
}

bool directPortEnabled(std::uint16_t port)
{
    return (g_enabledPorts[port >> 3].load(std::memory_order_relaxed) & (1u << (port & 7))) != 0;
}

// A port that is not enabled reads as 0, which the caller cannot tell from a real 0 except through
// directPortEnabled.
std::uint8_t directInByte(std::uint16_t port)
{
#if KVX_HAVE_PORT_INSTRUCTIONS
    if (directPortEnabled(port))
        return ::inb(port);
#endif
    (void)port;
    return 0;
}

void directOutByte(std::uint16_t port, std::uint8_t value)
{
#if KVX_HAVE_PORT_INSTRUCTIONS
    if (directPortEnabled(port))
        ::outb(value, port);
#endif
    (void)port;
    (void)value;
}

void directOutWord(std::uint16_t port, std::uint16_t value)
{
#if KVX_HAVE_PORT_INSTRUCTIONS
    // The low byte goes to port and the high byte to port + 1, so both must be enabled.
    if (allEnabled(port, 2))
        ::outw(value, port);
#endif
    (void)port;
    (void)value;
}

void directOutDword(std::uint16_t port, std::uint32_t value)
{
#if KVX_HAVE_PORT_INSTRUCTIONS
    // Covers port to port + 3; for 0x37C that is 0x37C to 0x37F.
    if (allEnabled(port, 4))
        ::outl(value, port);
#endif
    (void)port;
    (void)value;
}

// ---------------------------------------------------------------------------------------------
// ppdev

ParallelPort::~ParallelPort()
{
    close();
}

// Takes the reason from errno, so it must come right after the failed call. The constant false
// lets callers return its result directly.
bool ParallelPort::fail(const std::string& what)
{
    error = what + ": " + std::strerror(errno);
    return false;
}

bool ParallelPort::open(int index)
{
    if (index < 0)
        return fail("no parallel port");
    return openDevice("/dev/parport" + std::to_string(index));
}

bool ParallelPort::openDevice(std::string_view path)
{
    // The old port is given up first, so a failed call leaves the object closed, not on the former
    // device.
    close();
    const std::string name(path);
    const int handle = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (handle < 0)
        return fail("cannot open " + name);
    // The emulator link wants the port to itself; when another driver shares it, the claim
    // alone still gives this process the port between its own accesses.
    (void)::ioctl(handle, PPEXCL);
    if (::ioctl(handle, PPCLAIM) != 0) {
        // The message is made before the handle is closed, as close may change errno.
        fail("cannot claim " + name);
        ::close(handle);
        return false;
    }
    fd = handle;
    // -1 equals no mode that is asked for, so the first EPP access after opening sets the mode in
    // the driver.
    transferMode = -1;
    direction = 0;
    int forward = 0;
    (void)::ioctl(fd, PPDATADIR, &forward);
    error.clear();
    return true;
}

void ParallelPort::close()
{
    if (fd < 0)
        return;
    (void)::ioctl(fd, PPRELEASE);
    ::close(fd);
    fd = -1;
}

bool ParallelPort::setTransferMode(int mode)
{
    // Saves a driver call for each byte of a run in the same mode. The mode is stored only once
    // the driver took it, so a refused one is tried again next time.
    if (mode == transferMode)
        return true;
    if (::ioctl(fd, PPSETMODE, &mode) != 0)
        return fail("cannot set the transfer mode");
    transferMode = mode;
    return true;
}

bool ParallelPort::readByte(unsigned offset, std::uint8_t& value)
{
    // Cleared first, so the caller gets 0 on every failure path.
    value = 0;
    if (fd < 0) {
        error = "the port is not open";
        return false;
    }
    unsigned char byte = 0;
    switch (offset) {
    case kPortData:
        if (::ioctl(fd, PPRDATA, &byte) != 0)
            return fail("cannot read the data lines");
        break;
    case kPortStatus:
        if (::ioctl(fd, PPRSTATUS, &byte) != 0)
            return fail("cannot read the status lines");
        break;
    case kPortControl:
        if (::ioctl(fd, PPRCONTROL, &byte) != 0)
            return fail("cannot read the control lines");
        // The driver keeps the direction apart from the control lines.
        byte = static_cast<unsigned char>((byte & 0x0F) | direction);
        break;
    case kPortEppAddress:
    case 4:
    case 5:
    case 6:
    case 7: {
        // The register offset picks the kind of EPP cycle: an address cycle for kPortEppAddress, a
        // data cycle for 4 to 7 alike.
        const int mode = IEEE1284_MODE_EPP | (offset == kPortEppAddress ? IEEE1284_ADDR : 0);
        if (!setTransferMode(mode))
            return false;
        if (::read(fd, &byte, 1) != 1)
            return fail("cannot read the EPP register");
        break;
    }
    default:
        error = "no register at offset " + std::to_string(offset);
        return false;
    }
    value = byte;
    return true;
}

bool ParallelPort::writeByte(unsigned offset, std::uint8_t value)
{
    if (fd < 0) {
        error = "the port is not open";
        return false;
    }
    unsigned char byte = value;
    switch (offset) {
    case kPortData:
        if (::ioctl(fd, PPWDATA, &byte) != 0)
            return fail("cannot write the data lines");
        return true;
    case kPortStatus:
        // The status lines are inputs; writing them changes nothing, as on the hardware.
        return true;
    case kPortControl: {
        int reverse = (value & kControlReverse) != 0 ? 1 : 0;
        if (::ioctl(fd, PPDATADIR, &reverse) != 0)
            return fail("cannot set the data direction");
        // Kept as soon as the driver took the direction, so that readByte reports it rightly even
        // if writing the control lines fails next.
        direction = reverse != 0 ? kControlReverse : 0;
        // Only the four control lines go to PPWCONTROL; the direction was handled by its own call
        // above.
        byte = static_cast<unsigned char>(value & 0x0F);
        if (::ioctl(fd, PPWCONTROL, &byte) != 0)
            return fail("cannot write the control lines");
        return true;
    }
    default:
        // The remaining offsets go through the EPP path, which itself refuses those that name no
        // register.
        return writeBytes(offset, &value, 1);
    }
}

bool ParallelPort::writeBytes(unsigned offset, const std::uint8_t* bytes, std::size_t n)
{
    if (fd < 0) {
        error = "the port is not open";
        return false;
    }
    if (offset < kPortEppAddress || offset > 7) {
        error = "no EPP register at offset " + std::to_string(offset);
        return false;
    }
    const int mode = IEEE1284_MODE_EPP | (offset == kPortEppAddress ? IEEE1284_ADDR : 0);
    if (!setTransferMode(mode))
        return false;
    std::size_t done = 0;
    while (done < n) {
        // The driver may take fewer bytes than offered: if 6 of 10 went out, the next round sends
        // 4 from bytes + 6. After a failure the first done bytes are already on the port.
        const ssize_t k = ::write(fd, bytes + done, n - done);
        // A result of 0 also ends the loop, which could otherwise run forever without progress.
        if (k <= 0) {
            if (k < 0 && errno == EINTR)
                continue;
            return fail("cannot write the EPP register");
        }
        done += static_cast<std::size_t>(k);
    }
    return true;
}

int parallelPortForBase(std::uint16_t base, std::string_view sysRoot)
{
    for (const FolderEntry& entry : listFolder(sysRoot)) {
        if (!entry.isFolder || entry.name.rfind("parport", 0) != 0)
            continue;
        const std::string digits = entry.name.substr(7);
        // Leaves out names such as "parport_pc"; at most three digits also keep std::stoi below
        // from overflowing.
        if (digits.empty() || digits.size() > 3 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(joinPath(resolvePath(sysRoot), entry.name + "/base-addr"));
        long address = -1;
        // Reads the first number of the file as decimal, so base 0x378 is found where it begins
        // with 888.
        if (in >> address && address == base)
            return std::stoi(digits);
    }
    return -1;
}

DeviceAccess deviceAccessOf(std::string_view path)
{
    DeviceAccess access;
    const std::string name = resolvePath(path);
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0)
        return access;
    access.exists = true;
    const struct group* owner = ::getgrgid(info.st_gid);
    // A group without a name in the system's database is given by its number. The name is copied
    // at once, since getgrgid may reuse its storage on the next call.
    access.group = owner != nullptr ? owner->gr_name : std::to_string(info.st_gid);
    // Both bits must be set: mode 0660 gives true, 0640 false.
    access.groupReadWrite = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // Asks about this process itself, so it can be false while groupReadWrite is true, as for a
    // user outside the group.
    access.processReadWrite = ::access(name.c_str(), R_OK | W_OK) == 0;
    return access;
}

}  // namespace kvx
