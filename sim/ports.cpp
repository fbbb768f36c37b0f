// The port model: the port write with its output latches, the outside levels of the pins, and
// the port copies that the trace keeps.
#include "asm/arena.h"
#include "codegen/chip_params.h"
#include "services/debugger_services.h"
#include "sim/chip_state.h"
#include "sim/trace.h"


namespace {

constexpr int kStateStopped = 2;   // debugger states
constexpr int kStateHaltStop = 4;

// Returns a reference into the simulated RAM, so callers change a port's level in place.
std::int32_t& portCell(int port)
{
    return g_SimRam[0xD0 + port];
}

}  // namespace

void Sim_Port_Write(int port, int value)
{
    const int pins = g_PortPinMasks[port] & 0xFF;
    const int oldLatch = g_PortLatch[port];
    // Bits without a pin are kept as 1 in the latch.
    g_PortLatch[port] = (value | ~pins) & 0xFF;
    // Only output bits that differ from the old latch count: value 0x05 over latch 0x01 with mode
    // 0x0F and all pins present gives 0x04. The XOR below yields the new level only while the
    // cell's output bits match the old latch.
    const int changed = (value ^ oldLatch) & g_SimRam[0xC0 + port] & pins;
    if (changed != 0) {
        portCell(port) ^= changed;
        if (g_SimPinWriteHook != nullptr) g_SimPinWriteHook(port, changed);
        return;
    }
    portCell(port) |= ~pins & 0xFF;
    if (port == 0 && g_DebugState == kStateHaltStop && (value & pins) != pins) {
        Sim_Wake_Core();
        g_DebugState = kStateStopped;
    }
}

// Pin 19 is port 2, bit 3. Kinds 1 and 4 raise the level, 2 and 5 lower it; 0 leaves it alone
// unless the port's 0xE0 bit is set.
void Sim_Set_Pin(int pin, int kind)
{
    if (pin < 0 || pin >= 64) return;
    const int port = pin >> 3;
    const int bit = pin & 7;
    if (bit >= g_PortPins[port]) return;
    const int d = 1 << bit;
    std::int32_t& cell = portCell(port);
    if ((g_CoreIsWide || port != 0) && (g_SimRam[0xC0 + port] & d)) {
        // An output pin shows its latch.
        const bool high = (g_PortLatch[port] & d) != 0;
        kind = high ? 4 : 5;
        cell = high ? (cell | d) : (cell & ~d);
    } else if (kind == 0) {
        if (port < 6 && (g_SimRam[0xE0 + port] & d)) {
            kind = 1;
            cell |= d;
        }
    } else if (kind == 1 || kind == 4) {
        cell |= d;
    } else if (kind == 2 || kind == 5) {
        // Read before the bit is cleared, so holding a low pin low requests nothing again.
        const bool wasHigh = (cell & d) != 0;
        cell &= ~d;
        // A falling edge on P0.0 to P0.2 requests its external interrupt.
        if (!g_CoreIsWide && port == 0 && bit < 3 && wasHigh && (*g_RegInten & d) &&
            (*g_IntMaskPtr & d)) {
            *g_RegIntrq |= static_cast<std::uint8_t>(d);
        }
    }
    // Stores the kind as resolved above, which can differ from the one passed in.
    g_PinLevelKind[pin] = kind;
}

int Sim_Get_Pin_Kind(int pin)
{
    return pin >= 0 && pin < 64 ? g_PinLevelKind[pin] : 0;
}

void Sim_Trace_Ports(int tag)
{
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    // Counting down leaves port 0 and port 4 in the lowest bytes, the layout Sim_Restore_Ports
    // unpacks.
    for (int i = 3; i >= 0; --i) {
        low = (low << 8) | (portCell(i) & 0xFF);
        high = (high << 8) | (portCell(i + 4) & 0xFF);
    }
    Sim_Trace_Record_Raw(low, high, static_cast<std::uint32_t>(tag));
}

void Sim_Restore_Ports()
{
    const TRACE_ENTRY entry = Sim_Trace_Pop(g_TraceReplaying != 0);
    for (int i = 0; i < 4; ++i) {
        portCell(i) = (entry.pc >> (8 * i)) & 0xFF;
        portCell(i + 4) = (entry.value >> (8 * i)) & 0xFF;
    }
}

bool Sim_Wakeup_Pending()
{
    const int ports = g_CoreIsWide ? 3 : 1;
    bool low = false;
    for (int p = 0; p < ports && !low; ++p) {
        const int pins = g_PortPinMasks[p] & 0xFF;
        int level = portCell(p) & 0xFF;
        // Output bits count as high, so only a low input wakes a wide core: level 0x0B with mode
        // 0x04 and pins 0x0F gives 0x0F, no wake.
        if (g_CoreIsWide) level |= g_SimRam[0xC0 + p] & 0xFF;
        low = (level & pins) != pins;
    }
    if (low) Sim_Wake_Core();
    return low;
}

namespace kvx {

// Leaves the port cells in g_SimRam untouched.
void resetPortState()
{
    for (int i = 0; i < 8; ++i) {
        g_PortLatch[i] = 0;
        g_PortModeShadow[i] = 0;
        g_PortPullShadow[i] = 0;
    }
    for (int& kind : g_PinLevelKind) kind = 0;
    g_PortTouched = 0;
}

}  // namespace kvx
