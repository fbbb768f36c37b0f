// The printer ports of the test bench: data, status and control registers, the EPP data cycle,
// the devices wired to them, a record of every access, and the PORT_ACCESS back end through which
// the link reaches them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/port_io.h"

namespace kvx::board {

// Something on the far side of a printer-port cable. It sees the lines the host drives and
// drives the status lines.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual void dataWritten(std::uint8_t data) = 0;
    virtual void controlWritten(std::uint8_t control) = 0;
    virtual void eppWritten(std::uint8_t) {}
    // The whole status register as the device drives it.
    virtual std::uint8_t status() = 0;
    // One host access went by: the device's clock (the model's only time).
    virtual void tick() {}
};

// One access of the back end, in order: which entry, the port, the value written or read.
struct PortAccessRecord {
    int entry;              // 0 to 7, the PORT_ACCESS entry
    std::uint16_t port;     // 0 for flush and close
    std::uint32_t value;    // the value written, or the byte read
    bool operator==(const PortAccessRecord&) const = default;
};

// One printer port at a base address.
class PrinterPort {
public:
    explicit PrinterPort(std::uint16_t base) : portBase(base) {}
    std::uint16_t base() const { return portBase; }
    void attach(PortDevice* device) { wired = device; }
    PortDevice* device() const { return wired; }

    std::uint8_t read(unsigned offset);
    void write(unsigned offset, std::uint8_t value);
    std::uint8_t dataLines() const { return data; }
    // Another instance of the program drives the board on this port: this instance's accesses
    // do not reach it (reads float high), as when the port is claimed elsewhere.
    bool heldByOtherInstance = false;
    std::uint8_t controlLines() const { return control; }

private:
    std::uint16_t portBase;
    PortDevice* wired = nullptr;   // none: the status lines float high
    std::uint8_t data = 0;
    std::uint8_t control = 0x04;
};

// The ports of the bench and the back end that reaches them. Installing a bench makes it the one
// that the PORT_ACCESS entries of portAccess() reach; one bench is installed at a time.
class PortBench {
public:
    PortBench();
    ~PortBench();
    PortBench(const PortBench&) = delete;
    PortBench& operator=(const PortBench&) = delete;

    // Adds a printer port (a port that is not added does not exist: reads give 0xFF).
    PrinterPort& addPort(std::uint16_t base);
    PrinterPort* port(std::uint16_t base);
    // The port another running instance uses (what that instance answers when asked), 0 none.
    std::uint16_t otherInstancePort() const;

    // The back end's entries as a table to install in place of direct I/O.
    static PORT_ACCESS portAccess();
    void install();
    static PortBench* installed();

    // The record of every access through the back end (on by default).
    std::vector<PortAccessRecord> record;
    bool recording = true;
    std::uint64_t accesses = 0;   // every entry call, recorded or not
    int flushes = 0;
    int closes = 0;

    // The entries' work, also callable directly by tests.
    std::uint32_t readByte(int entry, std::uint32_t port);
    void writeByte(int entry, std::uint32_t port, std::uint32_t value);
    void writeWide(int entry, std::uint32_t port, std::uint32_t value, int bytes);
    void flush();
    void close();

private:
    PrinterPort* portOf(std::uint32_t port, unsigned& offset);
    void tickAll();
    std::map<std::uint16_t, PrinterPort> ports;
};

}  // namespace kvx::board
