// Printer-port I/O back ends: direct processor port I/O and the Linux parallel-port driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The table of eight entries through which the ICE link and the simulator's peripheral box
// reach the printer port; a back end fills all eight and the table is replaced whole. Ports are
// 16-bit, values travel in the low bits of a 32-bit argument, results in the low bits of the
// return value (only the reads' results mean anything).
struct PORT_ACCESS {
    std::uint32_t (*readByte)(std::uint32_t port);                          // 0
    std::uint32_t (*writeByte)(std::uint32_t port, std::uint32_t value);    // 1
    std::uint32_t (*readByte2)(std::uint32_t port);                         // 2, as 0
    std::uint32_t (*writeByte2)(std::uint32_t port, std::uint32_t value);   // 3, as 1
    std::uint32_t (*flush)();                                               // 4 queued writes
    std::uint32_t (*writeWord)(std::uint32_t port, std::uint32_t value);    // 5
    std::uint32_t (*writeDword)(std::uint32_t port, std::uint32_t value);   // 6
    std::uint32_t (*close)();                                               // 7
};

namespace kvx {

// Direct processor port I/O. It needs the I/O permission of the process (root with the raw-I/O
// right) and exists only on x86 machines. A range of ports must be enabled before it is used;
// the accessors refuse every port outside the enabled ranges (a read gives 0, a write does
// nothing), so a missing permission never becomes a fault of the program.

// Asks for access to count ports from base; false when the system refuses (or the machine has
// no port instructions). Enabling a range that is already enabled succeeds.
bool enableDirectPortIo(std::uint16_t base, unsigned count);
// Gives the access back.
void disableDirectPortIo(std::uint16_t base, unsigned count);
// True when the port lies in an enabled range.
bool directPortEnabled(std::uint16_t port);
std::uint8_t directInByte(std::uint16_t port);
void directOutByte(std::uint16_t port, std::uint8_t value);
// Word and dword writes need every port they cover (2 or 4 from port) enabled.
void directOutWord(std::uint16_t port, std::uint16_t value);
void directOutDword(std::uint16_t port, std::uint32_t value);

// Register offsets of a printer port from its base address.
inline constexpr unsigned kPortData = 0;
inline constexpr unsigned kPortStatus = 1;
inline constexpr unsigned kPortControl = 2;
inline constexpr unsigned kPortEppAddress = 3;
inline constexpr unsigned kPortEppData = 4;   // 4 to 7: the EPP data register
// The control register's bit that turns the data lines round (the port reads them).
inline constexpr std::uint8_t kControlReverse = 0x20;

// One printer port reached through the Linux parallel-port driver (/dev/parportN), claimed for
// this process while it is open. The registers are named by their offset from the port's base
// address as a program that drives the port directly sees them.
class ParallelPort {
public:
    ParallelPort() = default;
    ~ParallelPort();
    ParallelPort(const ParallelPort&) = delete;
    ParallelPort& operator=(const ParallelPort&) = delete;

    // Opens and claims /dev/parport<index>.
    bool open(int index);
    // Opens and claims the given device file; false (with lastError) when it cannot be opened
    // or is no parallel-port device.
    bool openDevice(std::string_view path);
    // Releases and closes the port.
    void close();
    bool isOpen() const { return fd >= 0; }
    const std::string& lastError() const { return error; }

    // Reads or writes the register at an offset 0 to 7 (data, status, control, EPP address,
    // EPP data). A write of the control register sets the data direction from its bit 5. False
    // when the port is not open, the offset is not a register or the driver refuses.
    bool readByte(unsigned offset, std::uint8_t& value);
    bool writeByte(unsigned offset, std::uint8_t value);
    // Writes n bytes in order to the EPP address (offset 3) or data register (4 to 7): the
    // bytes of a word or dword written at once, low byte first.
    bool writeBytes(unsigned offset, const std::uint8_t* bytes, std::size_t n);

private:
    bool setTransferMode(int mode);
    bool fail(const std::string& what);

    int fd = -1;
    int transferMode = -1;   // the mode of the last EPP transfer; -1 none yet
    std::uint8_t direction = 0;   // kControlReverse while the data lines read
    std::string error;
};

// The number N of the /dev/parportN whose base address is base, found in the driver's table
// under sysRoot (one folder "parportN" per port, holding "base-addr"); -1 when none has it.
int parallelPortForBase(std::uint16_t base,
                        std::string_view sysRoot = "/proc/sys/dev/parport");

// Who may open a device file: its group's name (the number when the system has no name for
// it), whether that group may read and write it, and whether this process may.
struct DeviceAccess {
    bool exists = false;
    std::string group;
    bool groupReadWrite = false;
    bool processReadWrite = false;
};
DeviceAccess deviceAccessOf(std::string_view path);

}  // namespace kvx
