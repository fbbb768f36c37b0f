// The ICE dispatcher: every operation switches on g_IceKind; the connect chooses the kind; the
// printer-port detection probes the candidate ports.
#include "ice/dispatcher.h"

#include "asm/arena.h"
#include "ice/break_slots.h"
#include "ice/ev_chip_data.h"
#include "ice/ev_connect.h"
#include "ice/ev_link.h"
#include "ice/ev_program.h"
#include "ice/ev_run.h"
#include "ice/fpga_config.h"
#include "ice/hardware_values.h"
#include "ice/port_access.h"
#include "ice/usb_link.h"
#include "platform/instance_link.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/shell_services.h"

// Routes the debugger's requests to the E.V.-board code when g_IceKind selects it, and finds the
// board in the first place. kvx::installIceDispatcher hands these functions to the services and to
// the break slots, so requests arrive through those hooks. iceConnect tries the kind already
// selected, then a USB bridge, then the printer ports, where Ice_Select_Parallel_Port runs the
// detection unless a port is remembered. A probe reports through g_DetectedIceKind, which is
// copied to g_IceKind just before a connect.
int g_DetectedIceKind = ICE_KIND_NONE;
std::atomic<std::uint16_t> g_IcePort{0};
std::uint16_t g_IcePortList[4] = {0x378, 0x278, 0, 0};
unsigned g_IcePortMask = 0xFF;
unsigned g_PortCandidates = 0;

namespace {

kvx::PortChooser g_chooser = nullptr;

std::vector<int> askInstances()
{
    return kvx::askOtherInstances(kvx::instanceFolder(), "KVXASM", 16, 2000);
}

kvx::InstanceQuery g_instanceQuery = askInstances;

int connectByKind()
{
    switch (g_IceKind) {
    case ICE_KIND_EV: return Ice_Ev_Connect();
    default: return 0;
    }
}

int iceConnect()
{
    const std::uint16_t remembered = g_IcePort;
    if (g_IceKind == ICE_KIND_EV && connectByKind())
        return 1;
    // Both flags are cleared before the search, so a bridge that failed in the attempt above does
    // not keep drawing the transfers that test g_UsbInUse away from the printer port.
    g_UsbInUse = 0;
    g_UsbLinkUp = 0;
    if (Ice_Usb_Present()) {
        g_IceKind = g_DetectedIceKind;
        if (connectByKind())
            return 1;
        Ide_Message_Box("     Can not find ICE !\nCheck ICE Power or connection !",
                        MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    if (!Ice_Select_Parallel_Port()) {
        g_IcePort = 0;
        g_IceKind = ICE_KIND_NONE;
        return 0;
    }
    // An unchanged port and kind would only repeat the attempt made at the top. Clearing g_IcePort
    // makes the next connect detect afresh instead of reusing this port.
    if (g_IcePort == remembered && g_IceKind == g_DetectedIceKind) {
        g_IcePort = 0;
        g_IceKind = ICE_KIND_NONE;
        return 0;
    }
    g_IceKind = g_DetectedIceKind;
    return connectByKind();
}

int iceDownloadFile(const char* path, long offset)
{
    return g_IceKind == ICE_KIND_EV ? Ice_Ev_Download_File(path, offset) : 0;
}

int iceInitial()
{
    return g_IceKind == ICE_KIND_EV ? Ice_Ev_Initial() : 0;
}

int iceReadDataByte(std::uint32_t address)
{
    return g_IceKind == ICE_KIND_EV ? Ice_Ev_Read_Data_Byte(address) : 0;
}

int iceWriteRomWord(std::uint32_t address, std::uint16_t word)
{
    if (g_IceKind != ICE_KIND_EV)
        return g_IceKind;
    Ice_Ev_Write_Rom_Word(address, word);
    return g_StopRequest ? 0 : 1;
}

// The board commands of the break slots: range slot n holds the first address of its block
// (0xFFFFFA none), slot 0 switches the unit off; the pass counter counts up from 256 - count.
void sendBreakRange(int slot, std::uint32_t address, std::uint32_t, int set)
{
    if (g_IceKind != ICE_KIND_EV)
        return;
    if (slot == 0) {
        Ice_Send_Command(25, 0xFF, -1, -1);
        Ice_Send_Command(11, 0xFA, 0xFF, 0xFF);
        return;
    }
    // The address goes out low byte first: 0x001234 is sent as 0x34, 0x12, 0x00. Command 25 has to
    // come before it, since command 11 carries no slot number.
    const std::uint32_t at = set ? address : 0xFFFFFA;
    Ice_Send_Command(25, slot & 0xFF, -1, -1);
    Ice_Send_Command(11, static_cast<int>(at & 0xFF), static_cast<int>((at >> 8) & 0xFF),
                     static_cast<int>((at >> 16) & 0xFF));
}

void sendCount(std::uint32_t address, int count)
{
    if (g_IceKind != ICE_KIND_EV)
        return;
    // A count of 3 sends 253. Only eight bits go out, so a count of 256 sends 0.
    Ice_Send_Command(25, 0, (256 - count) & 0xFF, -1);
    Ice_Send_Command(13, static_cast<int>(address & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                     static_cast<int>((address >> 16) & 0xFF));
}

void resetBreakUnits(int clear)
{
    // The kind alone is not enough here: g_IceActive becomes 1 at the very end of
    // Ice_Ev_Connect_Board, so nothing is sent to a half-connected board.
    if (g_IceKind == ICE_KIND_EV && g_IceActive)
        Ice_Send_Command(9, clear ? 2 : 0, -1, -1);
}

}  // namespace

int Ice_Probe_Kind(std::uint16_t port)
{
    const int saved = g_IceKind;
    // g_IceKind is switched for the duration of the probe and then put back, so probing does not
    // change the selected emulator. The result leaves through g_DetectedIceKind and the return
    // value.
    g_IceKind = ICE_KIND_EV;
    const int found = Ice_Ev_Probe(port) ? ICE_KIND_EV : ICE_KIND_NONE;
    g_IceKind = saved;
    g_DetectedIceKind = found;
    return found;
}

int Ice_Port_Loopback_Test(std::uint16_t port)
{
    // The value 4 leaves direction bit 5 of the printer port's control register clear, so the data
    // lines are outputs and a read returns the byte just written.
    g_PortAccess.writeByte(port + 2u, 4);
    for (std::uint8_t b : kvx::hw::kPortLoopbackBytes) {
        g_PortAccess.writeByte(port, b);
        if ((g_PortAccess.readByte(port) & 0xFF) != b)
            return 0;
    }
    return 1;
}

std::uint16_t Ice_Detect_Parallel_Ice()
{
    // A user port equal to a standard one is dropped, otherwise the same hardware would be listed
    // and offered twice.
    const bool userPort = g_UserPort != 0 && g_UserPort != 0x378 && g_UserPort != 0x278;
    g_IcePortList[2] = userPort ? static_cast<std::uint16_t>(g_UserPort) : 0;
    unsigned candidates = g_IcePortMask;
    // A port that another instance's emulator uses is not probed.
    for (int used : g_instanceQuery())
        for (int i = 0; i < 3; ++i)
            if (used != 0 && g_IcePortList[i] == used)
                candidates &= ~(1u << i);
    for (int i = 0; i < 3; ++i) {
        const std::uint16_t port = g_IcePortList[i];
        if (port == 0 || !(candidates & (1u << i)))
            continue;
        if (!Ice_Port_Loopback_Test(port)) {
            candidates &= ~(1u << i);
            // A standard port that fails stays excluded from later detections. The user's port at
            // index 2 is tested again each time, because its address is taken anew from
            // g_UserPort.
            if (i < 2)
                g_IcePortMask &= ~(1u << i);
        }
    }
    // Empty entries were skipped above with their bits still set, so they are removed here, before
    // the candidates are tested for zero.
    for (int i = 0; i < 3; ++i)
        if (g_IcePortList[i] == 0)
            candidates &= ~(1u << i);
    candidates &= 7;
    if (candidates == 0)
        Ide_Message_Box("Before use ICE, must set Parallel Port Address to 0x378 or 0x278 at "
                        "BIOS !!",
                        MB_OK | MB_ICONQUESTION);
    for (int i = 0; i < 3; ++i) {
        if (!(candidates & (1u << i)))
            continue;
        // The kind is packed into two bits above the candidate bits, at 8 + 2 * i: entry 1 uses
        // bits 10 and 11. The choice at the end unpacks it with the same shift.
        const int kind = Ice_Probe_Kind(g_IcePortList[i]);
        if (kind < 0)
            candidates &= ~(1u << i);
        else
            candidates |= static_cast<unsigned>(kind) << (8 + 2 * i);
    }
    g_PortCandidates = candidates;
    int chosen = -1;
    int found = 0;
    for (int i = 0; i < 3; ++i)
        if (candidates & (1u << i)) {
            ++found;
            if (chosen < 0)
                chosen = i;
        }
    if (found == 0)
        return 0;
    if (found > 1) {
        // The chooser sees the candidate bits without the packed kinds. Its answer is checked
        // against them, so -1 or an entry that did not answer ends the detection with port 0.
        chosen = g_chooser != nullptr ? g_chooser(candidates & 0xFF) : chosen;
        if (chosen < 0 || chosen > 2 || !(candidates & (1u << chosen)))
            return 0;
    }
    // Each probe overwrote g_DetectedIceKind, so the kind of the chosen port replaces that of the
    // last port probed.
    g_DetectedIceKind = static_cast<int>((candidates >> (8 + 2 * chosen)) & 3);
    return g_IcePortList[chosen];
}

int Ice_Select_Parallel_Port()
{
    if (!Ice_Select_Port_Backend())
        return 0;
    std::uint16_t port = g_IcePort.load();
    if (port == 0) {
        port = Ice_Detect_Parallel_Ice();
        if (port == 0) {
            g_PortAccess.close();
            return 0;
        }
    }
    g_PortBase = port;
    Ice_Set_Ports(port);
    // Runs only for a newly found port. The mask 0xDF clears direction bit 5 and keeps the other
    // control bits.
    if (port != g_IcePort) {
        g_IcePort = port;
        const std::uint32_t control = g_PortAccess.readByte(g_ControlPort) & 0xDF;
        g_PortAccess.writeByte(g_ControlPort, control);
    }
    return 1;
}

int Ice_Get_Port()
{
    return g_IcePort;
}

int Ice_Write_Data_Byte(std::uint32_t address, int value)
{
    if (g_IceKind != ICE_KIND_EV)
        return g_IceKind;
    return Ice_Ev_Write_Data_Byte(address, value);
}

void Ice_Patch_Break_Word(std::uint32_t address, int set)
{
    if (g_IceKind != ICE_KIND_EV)
        return;
    // The word put back comes from the assembled program, not from a copy saved at placement, so
    // clearing works at any address without knowing whether it was patched.
    Ice_Ev_Write_Rom_Word(address, set ? 0x0010 : Asm_Rom_Word(address));
}

namespace kvx {

void installInstanceQuery(InstanceQuery query)
{
    g_instanceQuery = query != nullptr ? query : askInstances;
}

void installPortChooser(PortChooser chooser)
{
    g_chooser = chooser;
}

void installIceDispatcher()
{
    IceLinkHooks hooks;
    hooks.connect = iceConnect;
    hooks.initial = iceInitial;
    hooks.downloadFile = iceDownloadFile;
    hooks.readDataByte = iceReadDataByte;
    hooks.writeRomWord = iceWriteRomWord;
    hooks.applySwBreakMode = evApplySwBreakMode;
    hooks.powerCheck = evPowerCheck;
    hooks.checkIceVersion = evCheckIceVersion;
    hooks.run = Ice_Ev_Run_Chip;
    installIceLink(hooks);
    IceBreakBoard board;
    board.sendBreakRange = sendBreakRange;
    board.sendCount = sendCount;
    board.resetBreakUnits = resetBreakUnits;
    installIceBreakBoard(board);
}

void resetIceLink()
{
    resetUsbLink();
    resetPortAccess();
    resetEvLink();
    resetFpgaConfig();
    resetEvChipData();
    resetEvProgram();
    resetEvConnect();
    resetEvRun();
    resetIceServices();
    g_DetectedIceKind = ICE_KIND_NONE;
    g_IcePort = 0;
    g_IcePortList[0] = 0x378;
    g_IcePortList[1] = 0x278;
    g_IcePortList[2] = 0;
    g_IcePortMask = 0xFF;
    g_PortCandidates = 0;
    g_chooser = nullptr;
    g_instanceQuery = askInstances;
}

}  // namespace kvx
