// The printer ports of the test bench and their PORT_ACCESS back end.
#include "board/port_model.h"

namespace kvx::board {

namespace {

PortBench* g_installedBench = nullptr;

PortBench& bench()
{
    static PortBench none;   // reached only when a test forgot to install one: no ports at all
    return g_installedBench ? *g_installedBench : none;
}

// The entry number passed on only labels the record; entries 0 and 2 read the same registers in
// the same way.
std::uint32_t entryRead0(std::uint32_t port) { return bench().readByte(0, port); }
std::uint32_t entryRead2(std::uint32_t port) { return bench().readByte(2, port); }
std::uint32_t entryWrite1(std::uint32_t port, std::uint32_t value)
{
    bench().writeByte(1, port, value);
    return 0;
}
std::uint32_t entryWrite3(std::uint32_t port, std::uint32_t value)
{
    bench().writeByte(3, port, value);
    return 0;
}
std::uint32_t entryFlush()
{
    bench().flush();
    return 0;
}
std::uint32_t entryWord(std::uint32_t port, std::uint32_t value)
{
    bench().writeWide(5, port, value, 2);
    return 0;
}
std::uint32_t entryDword(std::uint32_t port, std::uint32_t value)
{
    bench().writeWide(6, port, value, 4);
    return 0;
}
std::uint32_t entryClose()
{
    bench().close();
    return 0;
}

}  // namespace

std::uint8_t PrinterPort::read(unsigned offset)
{
    // This test comes before any use of the device, so a held port never asks it for its status.
    // Its clock still advances, because tickAll() does not look at the flag.
    if (heldByOtherInstance)
        return 0xFF;
    switch (offset) {
    case 0:
        // With the data lines turned round the port reads what the far side drives: nothing here.
        return (control & 0x20) ? 0xFF : data;
    case 1: return wired ? wired->status() : 0xFF;
    case 2: return control;
    default: return 0xFF;
    }
}

void PrinterPort::write(unsigned offset, std::uint8_t value)
{
    if (heldByOtherInstance)
        return;
    // Offsets 1 and 3 match no branch, so writes to them are dropped. Data and control are stored
    // before the device is told, so a callback that looks at the port sees the new value.
    if (offset == 0) {
        data = value;
        if (wired)
            wired->dataWritten(value);
    } else if (offset == 2) {
        control = value;
        if (wired)
            wired->controlWritten(value);
    } else if (offset >= 4 && wired) {
        wired->eppWritten(value);
    }
}

PortBench::PortBench() = default;

PortBench::~PortBench()
{
    // A bench installed later may have replaced this one, and then its pointer must survive this
    // destructor.
    if (g_installedBench == this)
        g_installedBench = nullptr;
}

PrinterPort& PortBench::addPort(std::uint16_t base)
{
    // Adding a base twice returns the existing port with its registers and device intact. Map
    // nodes do not move, so the reference stays valid as more ports are added.
    return ports.try_emplace(base, base).first->second;
}

PrinterPort* PortBench::port(std::uint16_t base)
{
    auto it = ports.find(base);
    return it == ports.end() ? nullptr : &it->second;
}

std::uint16_t PortBench::otherInstancePort() const
{
    for (const auto& [base, p] : ports)
        if (p.heldByOtherInstance)
            return base;
    return 0;
}

PORT_ACCESS PortBench::portAccess()
{
    // The position in this table matches the number each entry records, from 0 for the first read
    // to 7 for close, so the two must change together.
    return {entryRead0, entryWrite1, entryRead2, entryWrite3,
            entryFlush, entryWord,   entryDword, entryClose};
}

void PortBench::install() { g_installedBench = this; }

PortBench* PortBench::installed() { return g_installedBench; }

PrinterPort* PortBench::portOf(std::uint32_t port, unsigned& offset)
{
    for (auto& [base, p] : ports) {
        // Each port spans eight addresses: with base 0x378, address 0x37A gives offset 2 and 0x380
        // is outside. Without a match, offset is left untouched.
        if (port >= base && port < base + 8u) {
            offset = port - base;
            return &p;
        }
    }
    return nullptr;
}

void PortBench::tickAll()
{
    ++accesses;
    for (auto& entry : ports)
        if (entry.second.device())
            entry.second.device()->tick();
}

std::uint32_t PortBench::readByte(int entry, std::uint32_t port)
{
    // The clock advances before the lookup, so a status read sees the lines as they are after the
    // tick, and accesses to absent ports also pass time.
    tickAll();
    unsigned offset = 0;
    PrinterPort* p = portOf(port & 0xFFFF, offset);
    const std::uint8_t value = p ? p->read(offset) : 0xFF;
    if (recording)
        record.push_back({entry, std::uint16_t(port), value});
    return value;
}

void PortBench::writeByte(int entry, std::uint32_t port, std::uint32_t value)
{
    tickAll();
    if (recording)
        record.push_back({entry, std::uint16_t(port), value & 0xFF});
    unsigned offset = 0;
    if (PrinterPort* p = portOf(port & 0xFFFF, offset))
        p->write(offset, std::uint8_t(value));
}

void PortBench::writeWide(int entry, std::uint32_t port, std::uint32_t value, int bytes)
{
    // The whole wide write is one tick and one record, however many registers it reaches.
    tickAll();
    if (recording)
        record.push_back({entry, std::uint16_t(port), value});
    unsigned offset = 0;
    PrinterPort* p = portOf(port & 0xFFFF, offset);
    // A wide write covers consecutive registers, low byte first; on the EPP data register every
    // byte is one EPP data cycle.
    for (int i = 0; p && i < bytes; ++i) {
        // Writing the word 0x1234 at offset 0 puts 0x34 in data and sends 0x12 to offset 1, while
        // a dword at offset 4 makes four calls of eppWritten().
        const unsigned at = offset >= 4 ? offset : offset + i;
        p->write(at, std::uint8_t(value >> (8 * i)));
    }
}

void PortBench::flush()
{
    tickAll();
    ++flushes;
    if (recording)
        record.push_back({4, 0, 0});
}

void PortBench::close()
{
    ++closes;
    if (recording)
        record.push_back({7, 0, 0});
}

}  // namespace kvx::board
