// The E.V.-board link primitives: commands, strobes, nibble reads, timed waits and the program-RAM
// access sequences, over the installed port-access table.
#include "ice/ev_link.h"

#include <chrono>

#include "ice/fpga_config.h"
#include "ice/hardware_values.h"
#include "ice/port_access.h"
#include "ice/usb_link.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/shell_services.h"

// Drives an E.V. board through a printer port's data, status and control registers. A transfer
// puts bytes on the data lines while the control register steps through 5, 7, 6 and 4, and answers
// come back four bits at a time in the upper half of the status register. Commands, strobes and
// nibble reads build on the small register functions; identification and instruction execution
// build on those. The byte on the data lines is shared state, and a nibble read overwrites it.
// Commands and strobes do nothing unless g_IceKind is ICE_KIND_EV.
std::uint16_t g_DataPort = 0x378;
std::uint16_t g_StatusPort = 0x379;
std::uint16_t g_ControlPort = 0x37A;
int g_EvCmdMode = 0;
int g_EvType = 0;
int g_IceModelFlags = 0;

namespace {

int g_dataLines = -1;   // the byte last written to the data register; -1 unknown
kvx::IceWaitLimits g_limits;
kvx::IceSessionHooks g_sessionHooks;

bool onEv()
{
    return g_IceKind == ICE_KIND_EV;
}

// The top status line arrives inverted, so bit 3 of the nibble is flipped: status 0x80 gives 0 and
// 0x70 gives 15.
int nibbleOf(std::uint8_t status)
{
    return ((status & 0xF0) >> 4) ^ 8;
}

// The data byte of a command phase: written unless not given or already on the lines.
void commandData(int byte)
{
    if (byte < 0 || byte == g_dataLines)
        return;
    g_dataLines = byte & 0xFF;
    g_PortAccess.writeByte2(g_DataPort, static_cast<std::uint32_t>(g_dataLines));
}

// Returns 1 once the condition holds. On -1 the caller reads the status once more, which still
// accepts a change that came while the thread was held up past the limit.
template <class Met>
int waitStatus(unsigned mask, int shortWait, Met met)
{
    if (met(Ice_In_Status() & mask))
        return 1;
    const auto limit = std::chrono::milliseconds(shortWait ? g_limits.shortMs : g_limits.normalMs);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < limit) {
        if (met(Ice_In_Status() & mask))
            return 1;
    }
    return -1;   // decided by one final read
}

}  // namespace

void Ice_Out_Data(int value)
{
    g_dataLines = value & 0xFF;
    g_PortAccess.writeByte(g_DataPort, static_cast<std::uint32_t>(g_dataLines));
}

void Ice_Out_Control(int value)
{
    g_PortAccess.writeByte(g_ControlPort, static_cast<std::uint32_t>(value & 0xFF));
}

std::uint8_t Ice_In_Status()
{
    return static_cast<std::uint8_t>(g_PortAccess.readByte(g_StatusPort));
}

void Ice_Flush()
{
    g_PortAccess.flush();
}

void Ice_Set_Ports(std::uint16_t base)
{
    g_DataPort = base;
    g_StatusPort = static_cast<std::uint16_t>(base + 1);
    g_ControlPort = static_cast<std::uint16_t>(base + 2);
    g_dataLines = -1;
}

void Ice_Send_Command(int command, int data1, int data2, int data3)
{
    if (!onEv())
        return;
    // The command byte is written even if it is already on the lines. Phases 7, 6 and 4 then latch
    // data1, data2 and data3, so the call ends at the idle phase 4.
    g_dataLines = command & 0xFF;
    g_PortAccess.writeByte2(g_DataPort, static_cast<std::uint32_t>(g_dataLines));
    g_PortAccess.writeByte2(g_ControlPort, 5);
    commandData(data1);
    g_PortAccess.writeByte2(g_ControlPort, 7);
    commandData(data2);
    g_PortAccess.writeByte2(g_ControlPort, 6);
    commandData(data3);
    g_PortAccess.writeByte2(g_ControlPort, 4);
}

void Ice_Send_Word(std::uint32_t value)
{
    // With data1 not given, phase 7 latches the command byte again; 0x1234 then goes out as 0x34
    // in phase 6 and 0x12 in phase 4.
    Ice_Send_Command(2, -1, static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF));
}

void Ice_Send_Dword(std::uint32_t value)
{
    Ice_Send_Word(value);
    Ice_Send_Command(3, -1, static_cast<int>((value >> 16) & 0xFF),
                     static_cast<int>((value >> 24) & 0xFF));
}

unsigned Ice_Strobe(int phase, int data, unsigned flags)
{
    if (!onEv())
        return 0;
    if (data >= 0)
        Ice_Out_Data(data);
    Ice_Out_Control(phase);
    const unsigned action = flags & ~kStrobeToIdle;
    unsigned result = 0;
    if (action == 1) {
        result = static_cast<unsigned>(nibbleOf(Ice_In_Status()));
    } else if (action >= 2 && action <= 8) {
        result = Ice_Read_Nibbles(static_cast<int>(action));
    } else if (action > 8) {
        // The low two bits choose the status line: kStrobeWaitSet | 2 waits for 0x10 << 2 = 0x40,
        // kStrobeWaitSet alone for 0x10.
        const unsigned mask = 0x10u << (action & 3);
        const int shortWait = (action & kStrobeShort) != 0;
        if (action & kStrobeWaitSet)
            result = static_cast<unsigned>(Ice_Wait_Status_Set(mask, shortWait));
        else if (action & kStrobeWaitClear)
            result = static_cast<unsigned>(Ice_Wait_Status_Clear(mask, shortWait));
    }
    if (flags & kStrobeToIdle) {
        // Only the phases after the current one are written: from 7 these are 6 and 4, from 4
        // none.
        static const int kOrder[4] = {5, 7, 6, 4};
        bool after = false;
        for (int p : kOrder) {
            if (after)
                Ice_Out_Control(p);
            after = after || p == phase;
        }
    }
    return result;
}

std::uint32_t Ice_Read_Nibbles(int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count && i < 8; ++i) {
        // The data lines select the nibble to be read, lowest first: answers 0xA and then 0x5 make
        // 0x5A.
        Ice_Out_Data(i);
        value |= static_cast<std::uint32_t>(nibbleOf(Ice_In_Status())) << (4 * i);
    }
    return value;
}

int Ice_Wait_Status_Set(unsigned mask, int shortWait)
{
    if (waitStatus(mask, shortWait, [](unsigned bits) { return bits != 0; }) == 1)
        return 1;
    // Success during the wait gives 1, but success on this last read gives the masked bits, such
    // as 0x40, so callers must test for non-zero and not for 1.
    return static_cast<int>(Ice_In_Status() & mask);
}

int Ice_Wait_Status_Clear(unsigned mask, int shortWait)
{
    if (waitStatus(mask, shortWait, [](unsigned bits) { return bits == 0; }) == 1)
        return 1;
    return (Ice_In_Status() & mask) == 0 ? 1 : 0;
}

int Ice_Read_Status()
{
    if (!onEv())
        return 0;
    return (Ice_In_Status() ^ 0x80) & 0xF0;
}

std::uint16_t Ice_Read_Phased_Word()
{
    if (!onEv())
        return 0;
    std::uint16_t word = 0;
    int shift = 0;
    for (int phase : {5, 7, 6, 4}) {
        Ice_Out_Control(phase);
        word = static_cast<std::uint16_t>(word | nibbleOf(Ice_In_Status()) << shift);
        shift += 4;
    }
    return word;
}

namespace {

void sixPulses()
{
    for (int i = 0; i < 6; ++i) {
        Ice_Out_Data(0);
        Ice_Out_Data(0x40);
    }
}

}  // namespace

void Ice_Send_Mode_Sequence()
{
    if (!onEv())
        return;
    if (g_EvCmdMode) {
        Ice_Send_Command(5, kvx::hw::kEvUnlockBytes[0], kvx::hw::kEvUnlockBytes[1],
                         kvx::hw::kEvUnlockBytes[2]);
        return;
    }
    Ice_Out_Control(5);
    sixPulses();
    Ice_Out_Control(7);
    Ice_Out_Control(6);
    Ice_Out_Control(4);
}

void Ice_Send_Mode_Sequence_Long()
{
    if (!onEv())
        return;
    if (g_EvCmdMode) {
        Ice_Send_Command(5, kvx::hw::kEvUnlockBytes[0], kvx::hw::kEvUnlockBytes[1],
                         kvx::hw::kEvUnlockBytes[2]);
        return;
    }
    for (int round = 0; round < 3; ++round) {
        Ice_Out_Data(0);
        Ice_Out_Control(5);
        sixPulses();
        Ice_Out_Data(0x80);
        Ice_Out_Control(7);
        Ice_Out_Control(6);
        Ice_Out_Control(4);
        // The last round stops here, so three pulse sequences enclose two runs of eight cycles and
        // the routine ends at phase 4.
        if (round == 2)
            break;
        for (int cycle = 0; cycle < 8; ++cycle) {
            Ice_Out_Data(0);
            Ice_Out_Control(5);
            Ice_Out_Data(0);
            Ice_Out_Data(0x80);
            Ice_Out_Control(7);
            Ice_Out_Control(6);
            Ice_Out_Data(0);
            Ice_Out_Data(0x80);
            Ice_Out_Control(4);
        }
    }
}

int Ice_Ev_Line_Check()
{
    if (g_UsbInUse)
        return Ice_Usb_Line_Check();
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            Ice_Out_Data(16 * i + j);
            if (nibbleOf(Ice_In_Status()) != kvx::hw::evLineCheckNibble(i, j))
                return 0;
        }
    }
    return 1;
}

int Ice_Read_Fpga_Type(int report)
{
    Ice_Out_Control(4);
    Ice_Send_Mode_Sequence_Long();
    Ice_Out_Data(0);
    g_PortAccess.writeByte2(g_ControlPort, 5);
    if (!Ice_Ev_Line_Check())
        return 0;
    Ice_Out_Control(7);
    const auto id = static_cast<int>(Ice_Read_Nibbles(4));
    const int row = Ice_Find_Model_By_Fpga_Id(id);
    if (row < 0) {
        if (report)
            Ide_Message_Box("The .BIT file must update !!!", MB_OK | MB_ICONQUESTION);
        return 0;
    }
    // Reached only after the line check and the table lookup succeed; a failed identification
    // leaves the earlier type and flags in place.
    g_EvType = g_IceModelTable[row].evType;
    g_IceModelFlags = g_IceModelTable[row].modelFlags;
    Ice_Out_Control(6);
    Ice_Out_Control(4);
    return 1;
}

int Ice_Ev_Probe(std::uint16_t port)
{
    // The ports stay at the probed base whatever the result. The identification runs with report
    // 0, so an unknown word shows no message while ports are being tried.
    Ice_Set_Ports(port);
    if (Ice_Read_Fpga_Type(0))
        return 1;
    Ice_Read_Board_Lines();
    return Ice_Jtag_Find_Model(g_IceModelTable) >= 0 ? 1 : 0;
}

void Ice_Send_Fpga_Byte(std::uint8_t byte)
{
    Ice_Send_Command(18, -1, byte, -1);
}

std::uint32_t Ice_Ev_Exec_Read(std::uint32_t instruction)
{
    Ice_Send_Dword(instruction);
    Ice_Strobe(5, 1, 0);
    Ice_Strobe(7, 1, 0);
    // The four nibbles are read while the control register is still at 6; kStrobeToIdle moves it
    // to 4 only afterwards.
    return Ice_Strobe(6, -1, kStrobeToIdle | 4);
}

void Ice_Ev_Exec_Write(std::uint32_t instruction, std::uint8_t byte)
{
    Ice_Send_Dword(instruction);
    Ice_Send_Command(1, 0, byte, -1);
}

void Ice_Fail(std::string_view text, unsigned type)
{
    // The session hook runs first and both flags are set before the text is shown. The file and
    // buffer downloads also finish through here on success, so g_IceActive is 0 after them too.
    if (g_sessionHooks.endSession != nullptr)
        g_sessionHooks.endSession();
    g_IceActive = 0;
    g_StopRequest = 1;
    Ide_Message_Box(text, type);
}

namespace kvx {

IceWaitLimits& iceWaitLimits()
{
    return g_limits;
}

void installIceSessionHooks(const IceSessionHooks& hooks)
{
    g_sessionHooks = hooks;
}

void resetEvLink()
{
    // This also marks the byte on the lines as unknown. The installed session hooks are kept.
    Ice_Set_Ports(0x378);
    g_EvCmdMode = 0;
    g_EvType = 0;
    g_IceModelFlags = 0;
    g_limits = IceWaitLimits{};
}

}  // namespace kvx
