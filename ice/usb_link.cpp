// The USB bridge back end: the bridge library, the packet stream of the printer-port sequence,
// and the bulk packet kinds.
#include "ice/usb_link.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "ice/dispatcher.h"
#include "ice/ev_link.h"
#include "ice/hardware_values.h"
#include "ice/port_access.h"
#include "platform/dynlib.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/shell_services.h"

// Carries the printer-port traffic of the link over a USB bridge. Ice_Usb_Present loads the
// library, probes for the device and installs a port table whose writes become short ops in one
// shared packet, g_packet. That packet goes out when it is full, when the status port is read, on
// a flush, and before a bulk request or a change of kind. Requests with an answer skip the op
// stream: sendKind sends a packet of its own and the caller then reads the reply. A failed
// transfer clears g_UsbLinkUp, and Ice_Usb_Write and Ice_Usb_Read then refuse to work until the
// link is set up again.
int g_UsbInUse = 0;
int g_UsbLinkUp = 0;
int g_UsbDevice = 0;
int g_UsbRequiredFirmware = 0x100;

namespace {

constexpr int kPacket = kvx::hw::kUsbPacketSize;
constexpr int kAnswer = kvx::hw::kUsbAnswerSize;

struct Bridge {
    kvx::DynamicLibrary library;
    kvx::hw::UsbOpenDeviceFn open = nullptr;
    kvx::hw::UsbCloseDeviceFn close = nullptr;
    kvx::hw::UsbTransferFn writeOut = nullptr;
    kvx::hw::UsbTransferFn readIn = nullptr;
};
// Null until the library is loaded with its four entry points, and again when no device answers
// the probe.
std::unique_ptr<Bridge> g_bridge;

// The packet being filled: byte 0 the used length - 1, byte 1 the kind, then the stream.
std::array<std::uint8_t, kPacket> g_packet{};
int g_used = 2;
int g_kind = 0;
// The run being built: its kind (0 none, 1 data, 2 control) and where its count byte is; the
// plain control ops not yet turned into a run (their positions).
int g_runKind = 0;
int g_runCountAt = -1;
std::array<int, 3> g_controlOps{};
int g_controlOpCount = 0;
int g_busy = 0;

// The 14-byte groups of the cached data reads: one flag per address.
std::array<std::uint8_t, 0x10000> g_cache{};
std::array<bool, 0x10000> g_cached{};
int g_cacheBank = 0;

// The run positions point into the packet being dropped, so they are reset with it and a run never
// spans two packets.
void newPacket()
{
    g_packet.fill(0);
    g_packet[1] = static_cast<std::uint8_t>(g_kind);
    g_used = 2;
    g_runKind = 0;
    g_runCountAt = -1;
    g_controlOpCount = 0;
}

int sendPacket()
{
    // A packet with only its two header bytes is not sent and gives 0, the same result as a failed
    // write.
    if (g_used <= 2) {
        newPacket();
        return 0;
    }
    // With three stream bytes g_used is 5 and byte 0 becomes 4. The packet goes out at full size
    // and is emptied even when the write fails.
    g_packet[0] = static_cast<std::uint8_t>(g_used - 1);
    const int ok = Ice_Usb_Write(g_packet.data(), kPacket);
    newPacket();
    return ok;
}

// Makes room for n more bytes, sending the packet when they would not fit.
void room(int n)
{
    if (g_used + n > kPacket)
        sendPacket();
}

void appendOp(std::uint8_t op)
{
    g_packet[static_cast<std::size_t>(g_used++)] = op;
}

void queueData(std::uint8_t value)
{
    // A data op breaks the row of single control ops, which queueControl may merge only when
    // nothing lies between them.
    g_controlOpCount = 0;
    if (g_runKind == 1 && g_packet[static_cast<std::size_t>(g_runCountAt)] < 255 &&
        g_used < kPacket) {
        ++g_packet[static_cast<std::size_t>(g_runCountAt)];
        appendOp(value);
        if (g_packet[static_cast<std::size_t>(g_runCountAt)] == 255)
            g_runKind = 0;
    } else if (g_runKind == 3 && g_used + 1 < kPacket) {
        // The previous op was a single data write: it becomes a run of two.
        const int at = g_used - 2;
        // Saved first because the count takes its place: 01 AA followed by BB becomes 09 02 AA BB,
        // and a later CC gives 09 03 AA BB CC.
        const std::uint8_t first = g_packet[static_cast<std::size_t>(at + 1)];
        g_packet[static_cast<std::size_t>(at)] = 0x09;
        g_packet[static_cast<std::size_t>(at + 1)] = 2;
        g_packet[static_cast<std::size_t>(at + 2)] = first;
        g_packet[static_cast<std::size_t>(at + 3)] = value;
        g_used = at + 4;
        g_runKind = 1;
        g_runCountAt = at + 1;
    } else {
        room(2);
        appendOp(0x01);
        appendOp(value);
        // Kind 3 marks a lone data op at the end of the packet, which the next data byte can turn
        // into a run.
        g_runKind = 3;
    }
    if (g_used >= kPacket)
        sendPacket();
}

void queueControl(std::uint8_t value)
{
    value &= 0x0F;
    if (g_runKind == 2) {
        auto& count = g_packet[static_cast<std::size_t>(g_runCountAt)];
        // An odd count means the last byte has only its low half filled: after four values a
        // fifth, 9, appends 09, and a sixth, A, turns it into A9.
        if (count & 1) {
            g_packet[static_cast<std::size_t>(g_used - 1)] |= static_cast<std::uint8_t>(value << 4);
            ++count;
        } else if (g_used < kPacket) {
            ++count;
            appendOp(value);
        } else {
            sendPacket();
            queueControl(value);
            return;
        }
        if (count == 255)
            g_runKind = 0;
    } else if (g_controlOpCount == 3 && g_used + 1 < kPacket) {
        // Three single control ops and this one become a run of four, two values a byte.
        const int at = g_controlOps[0];
        // The values are taken out before their ops are overwritten. Values 5, 6, 7 stored as 54
        // 64 74, then 8, become 0C 04 65 87: the same four bytes, but later values cost half a
        // byte each.
        const std::uint8_t v0 = g_packet[static_cast<std::size_t>(at)] >> 4;
        const std::uint8_t v1 = g_packet[static_cast<std::size_t>(at + 1)] >> 4;
        const std::uint8_t v2 = g_packet[static_cast<std::size_t>(at + 2)] >> 4;
        g_packet[static_cast<std::size_t>(at)] = 0x0C;
        g_packet[static_cast<std::size_t>(at + 1)] = 4;
        g_packet[static_cast<std::size_t>(at + 2)] = static_cast<std::uint8_t>(v0 | v1 << 4);
        g_packet[static_cast<std::size_t>(at + 3)] = static_cast<std::uint8_t>(v2 | value << 4);
        g_used = at + 4;
        g_runKind = 2;
        g_runCountAt = at + 1;
        g_controlOpCount = 0;
    } else {
        room(1);
        if (g_runKind != 0 || g_controlOpCount == 3)
            g_controlOpCount = 0;
        g_runKind = 0;
        g_controlOps[static_cast<std::size_t>(g_controlOpCount++)] = g_used;
        appendOp(static_cast<std::uint8_t>(0x04 | value << 4));
    }
    if (g_used >= kPacket)
        sendPacket();
}

// Only queues; writes to other ports are dropped, and the result is 0 even when sending a full
// packet failed.
std::uint32_t usbOut(std::uint32_t port, std::uint32_t value)
{
    if (port == g_DataPort)
        queueData(static_cast<std::uint8_t>(value));
    else if (port == g_ControlPort)
        queueControl(static_cast<std::uint8_t>(value));
    return 0;
}

std::uint32_t usbIn(std::uint32_t port)
{
    if (port != g_StatusPort)
        return 0;
    // The read op goes last in its packet, so the writes queued before it reach the bridge ahead
    // of the status read. A failed transfer looks like a status of 0.
    room(1);
    appendOp(0x02);
    if (!sendPacket())
        return 0;
    std::array<std::uint8_t, kAnswer> answer{};
    if (!Ice_Usb_Read(answer.data(), kAnswer))
        return 0;
    return answer[0];
}

std::uint32_t usbFlush()
{
    return static_cast<std::uint32_t>(sendPacket());
}

std::uint32_t usbNoWide(std::uint32_t, std::uint32_t)
{
    return 0;
}

std::uint32_t usbClose()
{
    return 0;
}

constexpr PORT_ACCESS kUsbTable = {usbIn, usbOut, usbIn, usbOut, usbFlush, usbNoWide, usbNoWide,
                                   usbClose};

// A packet of a bulk kind with its payload, sent at once (the stream queued before goes first).
int sendKind(int kind, const std::uint8_t* payload, int n)
{
    sendPacket();
    std::array<std::uint8_t, kPacket> p{};
    n = std::min(n, kPacket - 2);
    p[0] = static_cast<std::uint8_t>(n + 1);
    p[1] = static_cast<std::uint8_t>(kind);
    std::copy(payload, payload + n, p.begin() + 2);
    return Ice_Usb_Write(p.data(), kPacket);
}

// The queue of a batch of injected words (kind 15).
std::array<std::uint8_t, kPacket - 2> g_batch{};
int g_batchUsed = 0;
// Stays false from the first failed packet until Ice_Usb_Batch_End, so later packets of the batch
// are thrown away and not run.
bool g_batchOk = true;

bool batchAnswer()
{
    std::array<std::uint8_t, kAnswer> a{};
    if (!Ice_Usb_Read(a.data(), kAnswer))
        return false;
    if (a[0] == 0) {
        Ice_Strobe(6, -1, kStrobeToIdle);
        Ice_Fail("CPU can't spool !!!", MB_OK | MB_ICONQUESTION);
        return false;
    }
    return true;
}

void sendBatch()
{
    if (g_batchUsed == 0)
        return;
    if (g_batchOk)
        g_batchOk = sendKind(15, g_batch.data(), g_batchUsed) && batchAnswer();
    g_batchUsed = 0;
}

}  // namespace

int Ice_Usb_Load_Library()
{
    if (!g_bridge) {
        // Kept local until the entry points are found, so an early return leaves g_bridge null.
        auto bridge = std::make_unique<Bridge>();
        const std::string file =
            kvx::findSharedLibrary(kvx::joinPath(kvx::programFolder(), "DLL"), "KVXUSB2PRT");
        if (file.empty() || !bridge->library.open(file)) {
            Ide_Message_Box("Can't find USB KVXUSB2PRT.DLL ,please check again !!!",
                            MB_OK | MB_ICONQUESTION);
            return 0;
        }
        bridge->open = reinterpret_cast<kvx::hw::UsbOpenDeviceFn>(
            bridge->library.symbol("OpenDevice"));
        bridge->close = reinterpret_cast<kvx::hw::UsbCloseDeviceFn>(
            bridge->library.symbol("CloseDevice"));
        bridge->writeOut = reinterpret_cast<kvx::hw::UsbTransferFn>(
            bridge->library.symbol("USB_WriteOut"));
        bridge->readIn = reinterpret_cast<kvx::hw::UsbTransferFn>(
            bridge->library.symbol("USB_ReadIn"));
        if (!bridge->open || !bridge->close || !bridge->writeOut || !bridge->readIn) {
            Ide_Message_Box("Can't find USB KVXUSB2PRT.DLL ,please check again !!!",
                            MB_OK | MB_ICONQUESTION);
            return 0;
        }
        g_bridge = std::move(bridge);
    }
    // Opening and closing at once is only a probe; later transfers name the device by its index.
    // Without a device the result is 0 with no message, and the next call loads the library anew.
    const int present = g_bridge->open(g_UsbDevice);
    g_bridge->close(g_UsbDevice);
    if (present == 1) {
        g_IceActive = 1;
        return 1;
    }
    g_bridge.reset();
    return 0;
}

int Ice_Usb_Present()
{
    g_DetectedIceKind = ICE_KIND_NONE;
    if (!Ice_Usb_Load_Library())
        return 0;
    Ice_Usb_Install_Backend();
    g_DetectedIceKind = ICE_KIND_EV;
    // Both flags must be set before the firmware check, which gets nowhere without them. An old
    // firmware brings up its message but leaves the result at 1.
    g_UsbInUse = 1;
    g_UsbLinkUp = 1;
    Ice_Usb_Check_Firmware();
    return 1;
}

void Ice_Usb_Install_Backend()
{
    newPacket();
    kvx::installUsbPortBackend(kUsbTable);
    // No real port is touched at this address; the port numbers only select the op in usbOut and
    // usbIn.
    g_PortBase = 0x378;
    Ice_Set_Ports(0x378);
}

void Ice_Usb_Set_Packet_Kind(int kind)
{
    sendPacket();
    g_kind = kind;
    // sendPacket has already opened a packet stamped with the old kind, so it is opened again.
    newPacket();
}

int Ice_Usb_Write(const std::uint8_t* buffer, int length)
{
    if (!g_UsbLinkUp || !g_bridge)
        return 0;
    if (g_busy != 0)
        return 0;
    ++g_busy;
    std::array<std::uint8_t, kPacket> copy{};
    std::copy(buffer, buffer + std::min(length, kPacket), copy.begin());
    const int ok = g_bridge->writeOut(g_UsbDevice, copy.data(), length);
    --g_busy;
    if (!ok) {
        // Cleared, with g_busy released, before Ice_Fail runs, so a transfer tried from there ends
        // at the first test and raises no second message.
        g_UsbLinkUp = 0;
        Ice_Fail("USB write error on transfer !!!", MB_OK | MB_ICONQUESTION);
    }
    return ok ? 1 : 0;
}

int Ice_Usb_Read(std::uint8_t* buffer, int length)
{
    if (!g_UsbLinkUp || !g_bridge)
        return 0;
    if (g_busy != 0)
        return 0;
    ++g_busy;
    const int ok = g_bridge->readIn(g_UsbDevice, buffer, length);
    --g_busy;
    if (!ok) {
        g_UsbLinkUp = 0;
        Ice_Fail("USB read error on transfer !!!", MB_OK | MB_ICONQUESTION);
    }
    return ok ? 1 : 0;
}

int Ice_Usb_Check_Firmware()
{
    if (!g_UsbInUse)
        return 0;
    const std::uint8_t version[2] = {static_cast<std::uint8_t>(g_UsbRequiredFirmware),
                                     static_cast<std::uint8_t>(g_UsbRequiredFirmware >> 8)};
    std::array<std::uint8_t, kAnswer> a{};
    if (!sendKind(9, version, 2) || !Ice_Usb_Read(a.data(), kAnswer))
        return 0;
    // Both versions travel low byte first and compare as numbers: answer 05 01 is 0x105, which
    // passes for 0x100. The message prints the bytes in hex, so 0x100 reads V1.00.
    const int answered = a[0] | a[1] << 8;
    if (answered < g_UsbRequiredFirmware) {
        char text[80];
        std::snprintf(text, sizeof text, "Please upgrade USB ICE firmware version V%x.%02x !!",
                      (g_UsbRequiredFirmware >> 8) & 0xFF, g_UsbRequiredFirmware & 0xFF);
        Ide_Message_Box(text, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    return 1;
}

int Ice_Usb_Line_Check()
{
    const std::uint8_t payload[2] = {16, 16};
    std::array<std::uint8_t, kAnswer> a{};
    if (!sendKind(5, payload, 2) || !Ice_Usb_Read(a.data(), kAnswer))
        return 0;
    return a[0];
}

int Ice_Usb_Program_Fpga(int kind, const std::uint8_t* bytes, std::size_t count, const char*)
{
    if (!g_UsbInUse)
        return 0;
    Ice_Usb_Set_Packet_Kind(kind);
    for (std::size_t i = 0; i < count; ++i) {
        g_packet[static_cast<std::size_t>(g_used++)] = bytes[i];
        if (g_used == kPacket && !sendPacket())
            break;
    }
    // Sends the last, partly filled packet and returns to the port stream: with 64-byte packets,
    // 100 bytes go out as 62 in the loop and 38 here.
    Ice_Usb_Set_Packet_Kind(0);
    return g_UsbLinkUp;
}

int Ice_Usb_Read_Block(std::uint32_t start, std::uint32_t length, int* values,
                       std::size_t valueCount)
{
    if (!g_UsbInUse)
        return 0;
    length = (length + 15) & ~15u;
    // The count of 16-byte blocks must fit two bytes, hence 0xFFFF * 16 as the limit; a length
    // that wraps to 0 on rounding is turned away too. A request for 20 bytes reads 32.
    if (length == 0 || length > 0xFFFF0)
        return 0;
    const std::uint8_t payload[4] = {
        static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start),
        static_cast<std::uint8_t>((length / 16) >> 8), static_cast<std::uint8_t>(length / 16)};
    std::vector<std::uint8_t> answer(length);
    if (!sendKind(4, payload, 4) || !Ice_Usb_Read(answer.data(), static_cast<int>(length)))
        return 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::size_t at = start < 0x8000 ? start + i : i;
        if (at < valueCount)
            values[at] = answer[i];
    }
    return 1;
}

int Ice_Usb_Spool(const std::uint16_t* words, int count, unsigned* result)
{
    std::array<std::uint8_t, kPacket - 2> payload{};
    payload[0] = result != nullptr ? 0xFF : 0;
    int n = 1;
    // One flag byte and two bytes a word leave room for 30 words in a 64-byte packet; words beyond
    // that are not sent, so callers must stay within it.
    for (int i = 0; i < count && n + 2 <= static_cast<int>(payload.size()); ++i) {
        payload[static_cast<std::size_t>(n++)] = static_cast<std::uint8_t>(words[i]);
        payload[static_cast<std::size_t>(n++)] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    std::array<std::uint8_t, kAnswer> a{};
    if (!sendKind(12, payload.data(), n) || !Ice_Usb_Read(a.data(), kAnswer))
        return 0;
    if (a[0] == 0) {
        Ice_Strobe(6, -1, kStrobeToIdle);
        Ice_Fail("CPU can't spool !!!", MB_OK | MB_ICONQUESTION);
        return 0;
    }
    if (result != nullptr)
        *result = a[1];
    return 1;
}

void Ice_Usb_Batch_Word(std::uint16_t word)
{
    // A 64-byte packet holds 31 words, so the 32nd sends the first 31; the caller learns of a
    // failure only from Ice_Usb_Batch_End.
    if (g_batchUsed + 2 > static_cast<int>(g_batch.size()))
        sendBatch();
    g_batch[static_cast<std::size_t>(g_batchUsed++)] = static_cast<std::uint8_t>(word);
    g_batch[static_cast<std::size_t>(g_batchUsed++)] = static_cast<std::uint8_t>(word >> 8);
}

int Ice_Usb_Batch_End()
{
    sendBatch();
    const bool ok = g_batchOk;
    g_batchOk = true;
    return ok ? 1 : 0;
}

bool Ice_Usb_Read_Data_Cached(std::uint32_t address, std::uint8_t& value)
{
    address &= 0xFFFF;
    if (!g_cached[address]) {
        const std::uint8_t payload[3] = {static_cast<std::uint8_t>(address >> 8),
                                         static_cast<std::uint8_t>(address),
                                         static_cast<std::uint8_t>(g_cacheBank)};
        std::array<std::uint8_t, kAnswer> a{};
        if (!sendKind(18, payload, 3) || !Ice_Usb_Read(a.data(), kAnswer))
            return false;
        if (a[0] == 0) {
            Ice_Strobe(6, -1, kStrobeToIdle);
            Ice_Fail("CPU can't spool !!!", MB_OK | MB_ICONQUESTION);
            return false;
        }
        g_cacheBank = a[1];
        // A group starts at the address asked for, not at a multiple of 14: reading 0x100 fills
        // 0x100 to 0x10D. At 0xFFFA only six bytes are kept, as the cache does not wrap.
        for (std::uint32_t k = 0; k < 14 && address + k < g_cache.size(); ++k) {
            g_cache[address + k] = a[2 + k];
            g_cached[address + k] = true;
        }
    }
    value = g_cache[address];
    return true;
}

// Cached bytes do not expire by themselves, so this must run once target data may have changed.
// g_cacheBank stays as it is.
void Ice_Usb_Clear_Cache()
{
    g_cached.fill(false);
}

void Ice_Usb_Forget_Cached(std::uint32_t address)
{
    g_cached[address & 0xFFFF] = false;
}

namespace kvx {

// Bytes still queued are dropped, not sent, and g_kind is cleared before newPacket stamps it into
// the fresh packet.
void resetUsbLink()
{
    g_bridge.reset();
    g_UsbInUse = 0;
    g_UsbLinkUp = 0;
    g_UsbDevice = 0;
    g_UsbRequiredFirmware = 0x100;
    g_kind = 0;
    g_busy = 0;
    g_batchUsed = 0;
    g_batchOk = true;
    g_cacheBank = 0;
    Ice_Usb_Clear_Cache();
    newPacket();
}

}  // namespace kvx
