// The USB bridge's firmware side in the board model, and the placing of its library.
#include "board/usb_bridge.h"

#include <dlfcn.h>

#include <filesystem>

#include "board/usb_bridge_endpoint.h"
#include "ice/hardware_values.h"

namespace kvx::board {

namespace {

// Plays the firmware end of the USB bridge on an EvBoard. The callbacks turn the library's plain C
// entry points back into calls on the UsbBridge passed as context. A packet enters through
// writeOut, which records it, checks its framing and passes it to execute; that runs it on the
// board by its kind byte. Kinds with a reply queue it in answers, and readIn takes one reply per
// call, oldest first, so a reply left unread is what the next read gets.
int cbOpen(void* c, int d) { return static_cast<UsbBridge*>(c)->open(d); }
void cbClose(void* c, int d) { static_cast<UsbBridge*>(c)->close(d); }
int cbWrite(void* c, int d, const unsigned char* b, int n)
{
    return static_cast<UsbBridge*>(c)->writeOut(d, b, n);
}
int cbRead(void* c, int d, unsigned char* b, int n)
{
    return static_cast<UsbBridge*>(c)->readIn(d, b, n);
}

// The first byte is the most significant: 0x01, 0x23 with n = 2 gives 0x123. Up to four bytes fit
// the result.
std::uint32_t bigEndian(const std::uint8_t* p, int n)
{
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

}  // namespace

// The bridge keeps only a reference, so the board must outlive it.
UsbBridge::UsbBridge(EvBoard& board) : ev(board) { line.attach(&ev); }

UsbBridge::~UsbBridge()
{
    if (library) {
        // Detach before closing: other code may hold the same library open, and dlclose would then
        // leave it loaded with a pointer to this destroyed bridge.
        if (auto attach = reinterpret_cast<KvxBridgeAttachFn>(dlsym(library, "KvxBridge_Attach")))
            attach(nullptr);
        dlclose(library);
    }
}

std::string UsbBridge::builtLibrary() { return KVX_BOARD_BRIDGE_LIBRARY; }

bool UsbBridge::placeLibrary(const std::string& programFolder)
{
    namespace fs = std::filesystem;
    // With an error code the filesystem calls report failure instead of throwing. A folder that
    // could not be made shows up as a failed copy below.
    std::error_code ec;
    const fs::path dll = fs::path(programFolder) / "DLL";
    fs::create_directories(dll, ec);
    const fs::path target = dll / "KVXUSB2PRT.so";
    if (!fs::copy_file(builtLibrary(), target, fs::copy_options::overwrite_existing, ec))
        return false;
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's exported names out of global symbol lookup.
    library = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto attach = library ? reinterpret_cast<KvxBridgeAttachFn>(dlsym(library, "KvxBridge_Attach"))
                          : nullptr;
    if (!attach)
        return false;
    static_assert(sizeof(KvxBridgeEndpoint) > 0);
    // The values follow the field order of KvxBridgeEndpoint. A local is enough because the
    // library copies the struct.
    const KvxBridgeEndpoint endpoint{this, cbOpen, cbClose, cbWrite, cbRead};
    attach(&endpoint);
    return true;
}

int UsbBridge::open(int)
{
    ++opens;
    return present ? 1 : 0;
}

void UsbBridge::close(int) {}

int UsbBridge::writeOut(int, const unsigned char* buffer, int length)
{
    // A write refused here leaves no trace in packets; one refused for its framing below is
    // recorded first.
    if (failWrites || !present)
        return 0;
    std::array<std::uint8_t, 64> packet{};
    for (int i = 0; i < length && i < 64; ++i)
        packet[std::size_t(i)] = buffer[i];
    packets.push_back(packet);
    // Byte 0 counts the bytes after itself. A status read has byte 0 = 2, so three bytes are used:
    // count, kind and op. Fewer than two would leave no kind byte.
    const int used = packet[0] + 1;
    if (length != hw::kUsbPacketSize || used < 2 || used > hw::kUsbPacketSize) {
        ++framingErrors;
        return 0;
    }
    // The write succeeds even when execute meets an unknown kind or op; that shows only in
    // framingErrors.
    execute(packet.data(), used);
    return 1;
}

int UsbBridge::readIn(int, unsigned char* buffer, int length)
{
    if (failReads || answers.empty() || !present)
        return 0;
    std::vector<std::uint8_t> a = std::move(answers.front());
    answers.pop_front();
    // A short answer is filled up with zeros, and what a long one holds beyond length is dropped
    // with it.
    for (int i = 0; i < length; ++i)
        buffer[i] = std::size_t(i) < a.size() ? a[std::size_t(i)] : 0;
    return 1;
}

void UsbBridge::answer(std::vector<std::uint8_t> bytes)
{
    if (bytes.size() < std::size_t(hw::kUsbAnswerSize))
        bytes.resize(hw::kUsbAnswerSize, 0);
    answers.push_back(std::move(bytes));
}

// The printer-port stream: data writes (single or runs), control writes (single or runs packed
// two to a byte, earlier value low) and a closing status read that is answered.
void UsbBridge::streamOps(const std::uint8_t* p, int used)
{
    // Ops start after the count and kind bytes. An op whose operand is missing falls through to
    // the framing error at the end.
    int i = 2;
    while (i < used) {
        const std::uint8_t op = p[i++];
        if (op == 0x01 && i < used) {
            ev.tick();
            line.write(0, p[i++]);
        } else if (op == 0x09 && i < used) {
            const int count = p[i++];
            // The run ends at its count or at the end of the used bytes, whichever comes first.
            for (int k = 0; k < count && i < used; ++k) {
                ev.tick();
                line.write(0, p[i++]);
            }
        } else if (op == 0x02) {
            ev.tick();
            answer({line.read(1)});
            return;
        } else if ((op & 0x0F) == 0x04) {
            ev.tick();
            line.write(2, op >> 4);
        } else if (op == 0x0C && i < used) {
            const int count = p[i++];
            for (int k = 0; k < count && i < used; ++k) {
                const std::uint8_t packed = p[i];
                ev.tick();
                line.write(2, (k & 1) ? packed >> 4 : packed & 0x0F);
                // Move on after the high nibble, or after a last low one. Count 3 with 0x67, 0x04
                // writes 7, 6, 4; without the second test the 0x04 would be read again as an op.
                if (k & 1 || k == count - 1)
                    ++i;
            }
        } else {
            // The length of an unknown op is not known, so the rest cannot be parsed. Writes
            // already made stay in effect.
            ++framingErrors;
            return;
        }
    }
}

void UsbBridge::execute(const std::uint8_t* p, int used)
{
    const std::uint8_t kind = p[1];
    switch (kind) {
    case 0: streamOps(p, used); break;
    case 1: for (int i = 2; i < used; ++i) ev.feedIceFpgaByte(p[i]); break;
    case 2: for (int i = 2; i < used; ++i) ev.feedEvFpgaByte(p[i]); break;
    case 4: {
        // The length counts units of 16 bytes: 0x0002 reads 32 bytes.
        const std::uint32_t start = bigEndian(p + 2, 2), length = bigEndian(p + 4, 2) * 16;
        std::vector<std::uint8_t> out(length);
        for (std::uint32_t k = 0; k < length; ++k)
            out[k] = ev.readChipByte(start + k);
        answers.push_back(std::move(out));
        break;
    }
    case 5: answer({std::uint8_t(ev.lineCheckPasses() ? 1 : 0)}); break;
    case 6: answer(ramCheck(p)); break;
    case 7: {
        const std::uint32_t ptr = ev.tracePointer();
        const std::uint32_t entry = ev.traceEntry(ptr);
        const std::uint64_t counted = ev.commandMode() ? ev.cycleCounter() : ev.cycleCounter() * 4;
        answer({std::uint8_t(ptr), std::uint8_t(ptr >> 8), std::uint8_t(entry),
                std::uint8_t(entry >> 8), std::uint8_t(counted), std::uint8_t(counted >> 8),
                std::uint8_t(counted >> 16), std::uint8_t(counted >> 24)});
        break;
    }
    case 9: answer({std::uint8_t(firmware), std::uint8_t(firmware >> 8)}); break;
    case 12:
    case 15: {
        std::vector<std::uint16_t> words;
        // Kind 12 has one more byte before its words. Words come low byte first, so 0x5A, 0x2D is
        // 0x2D5A, and an odd last byte is ignored.
        for (int i = kind == 12 ? 3 : 2; i + 1 < used; i += 2)
            words.push_back(std::uint16_t(p[i] | p[i + 1] << 8));
        std::uint8_t result = 0;
        const bool ok = ev.spoolWords(words, result);
        answer({std::uint8_t(ok ? 1 : 0), result});
        break;
    }
    case 18: {
        const std::uint32_t address = bigEndian(p + 2, 2);
        std::uint8_t bank = p[4];
        // From 0x100 up the high address byte decides the bank: 0x0123 with bank byte 0 writes 1
        // to 0x87 before the reads. Lower addresses keep the packet's bank byte.
        if (address >= 0x100 && bank != address >> 8) {
            bank = std::uint8_t(address >> 8);
            ev.write(0x87, bank);
        }
        std::vector<std::uint8_t> out{1, bank};
        for (std::uint32_t k = 0; k < 14; ++k)
            out.push_back(ev.read(address + k));
        answer(std::move(out));
        break;
    }
    default: ++framingErrors; break;
    }
}

// The RAM check of one bank: the test value at the base, the line-test values at base + 2^n
// (bytes) or 2^(n+1) (words), the base read back after each line.
std::vector<std::uint8_t> UsbBridge::ramCheck(const std::uint8_t* p)
{
    const bool words = p[2] != 0;
    const std::uint32_t base = bigEndian(p + 3, 3), bank = bigEndian(p + 6, 3);
    const std::uint16_t test = std::uint16_t(bigEndian(p + 9, 2));
    auto put = [&](std::uint32_t at, std::uint16_t v) {
        ev.setRamByte(at, std::uint8_t(v));
        if (words)
            ev.setRamByte(at + 1, std::uint8_t(v >> 8));
    };
    auto get = [&](std::uint32_t at) {
        return std::uint16_t(ev.ramByte(at) | (words ? ev.ramByte(at + 1) << 8 : 0));
    };
    const std::uint16_t expect = words ? test : test & 0xFF;
    put(base, expect);
    std::uint16_t seen = get(base);
    std::uint32_t failedAt = 0;
    std::uint8_t failedLine = hw::kUsbNoFailedLine;
    // A base that already reads back wrong skips the loop, leaving failedLine at kUsbNoFailedLine,
    // so the value seen must be compared as well.
    for (int n = 0; seen == expect; ++n) {
        const std::uint32_t offset = words ? 2u << n : 1u << n;
        if (offset >= bank)
            break;
        for (std::uint16_t v : hw::kRamLineTestWords)
            put(base + offset, words ? v : v & 0xFF);
        // The base is read after the whole set of test values, so a cell that mirrors this offset
        // shows the last of them.
        seen = get(base);
        if (seen != expect) {
            failedAt = offset;
            failedLine = std::uint8_t(n);
        }
    }
    return {std::uint8_t(seen >> 8), std::uint8_t(seen), std::uint8_t(failedAt >> 16),
            std::uint8_t(failedAt >> 8), std::uint8_t(failedAt), failedLine};
}

}  // namespace kvx::board
