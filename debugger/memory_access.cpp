// The debugger's reads and writes of target memory through the session's target: the run
// snapshot, data bytes, memory references with their names and the text of their values.
#include "debugger/memory_access.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "asm/build_directives.h"
#include "asm/keywords.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "codegen/register_names.h"
#include "debugger/memory_internal.h"
#include "debugger/session.h"
#include "services/debugger_services.h"

// Reads and writes target memory by reference, and tells whether a value differs from the one held
// in g_RunSnapshot. A reference carries its space in the top three bits, and Dbg_Read_Ref and
// Dbg_Write_Ref branch on it. Dbg_Snapshot_Ram has to fill the snapshot first, since the changed
// marks compare against it. Writes to data bytes and bit fields pass through Dbg_Write_Ram, which
// decides on refusal and reads the byte back.
RUN_SNAPSHOT g_RunSnapshot;

namespace {

constexpr std::uint32_t kRomWords = 0x80000;
constexpr int kSnapshotBytes = 0x4000;

// The space is the top three bits: 0x40000000 gives 2, a bit field. Spaces 0 and 3 are handled
// alike, as are 2 and 5.
int space(MEM_REF ref)
{
    return static_cast<int>(ref >> 29);
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* fmt, ...)
{
    // vsnprintf cuts the text at 95 characters, so a very long symbol name with an offset or bit
    // loses its end.
    char text[96];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// The symbol that names a data address below 0x4000: "name" or "name+offset" (hexadecimal), or
// the empty text.
std::string ramSymbolName(int address, const char* bitSuffix = nullptr, int bit = 0)
{
    const SYMBOL_ENTRY* s = Asm_Label_At_Address(static_cast<std::uint32_t>(address));
    if (s == nullptr)
        return {};
    // The label found may start below the address: for a label at 0x120, address 0x123 gives
    // "name+3", and bit 5 of it "name+3.5".
    const int offset = address - static_cast<int>(s->value & 0xFFFF);
    const char* name = Asm_Symbol_Name(s);
    if (bitSuffix == nullptr)
        return offset == 0 ? std::string(name) : format("%s+%X", name, offset);
    return offset == 0 ? format("%s.%X", name, bit) : format("%s+%X.%X", name, offset, bit);
}

const char* keywordName(const KEYWORD_ENTRY* row)
{
    return row != nullptr ? row->name : nullptr;
}

std::string byteName(int address)
{
    // A register's name wins over a symbol at the same address; the plain RAM form is the last
    // resort.
    if (address >= 0x80 && address <= 0xFF)
        if (const char* reg = keywordName(g_RegByAddress[address - 0x80]))
            return reg;
    if (address < kSnapshotBytes) {
        std::string name = ramSymbolName(address);
        if (!name.empty())
            return name;
    }
    return format("RAM[%04X]", address);
}

std::string bitFieldName(int address, int bit)
{
    // Names are tried from the most specific: the bit's own symbol, the label of its byte, the
    // keyword of the bit, then the register with a bit number. Unlike in byteName, a label here
    // comes before the register.
    if (address < kSnapshotBytes) {
        if (address < 0x100)
            if (const SYMBOL_ENTRY* s = g_BitSymbolByAddr[bit * 256 + address])
                return Asm_Symbol_Name(s);
        std::string name = ramSymbolName(address, ".", bit);
        if (!name.empty())
            return name;
        if (address >= 0x80 && address <= 0xFF) {
            // This table has 128 entries per bit, starting at address 0x80: bit 2 of 0x9A is entry
            // 2 * 128 + 0x1A = 0x11A. The symbol table above has 256 per bit.
            if (const char* b = keywordName(g_BitByAddress[bit * 128 + (address & 0x7F)]))
                return b;
            if (const char* reg = keywordName(g_RegByAddress[address - 0x80]))
                return format("%s.%X", reg, bit);
        }
    }
    return format("BIT[%04X].%X", address, bit);
}

}  // namespace

namespace kvx {

DataByte readLayerByte(int address)
{
    // Only while g_IceActive is set are addresses the chip lacks held back from the read;
    // otherwise the read itself decides what is real.
    if (g_IceActive != 0 && !Dbg_Ice_Address_Real(address & 0xFFFF))
        return {};
    return Dbg_Read_Data_Byte(address);
}

std::uint8_t snapshotByte(int address)
{
    // Addresses outside the snapshot give 0, so callers may pass any 16-bit address without a
    // range check.
    return address >= 0 && address < kSnapshotBytes
               ? g_RunSnapshot.ram[static_cast<std::size_t>(address)]
               : 0;
}

bool isPcByte(int address)
{
    return address == 0xCE || address == 0xCF || (address == 0xCD && g_CoreIsWide);
}

}  // namespace kvx

bool Dbg_Ice_Address_Real(int address)
{
    if (address < 0 || address > 0xFFFF)
        return false;
    if (g_RamEndAdrSet != 0 && g_ChipName.compare(0, 8, "KVXR7205") == 0 &&
        static_cast<std::uint32_t>(address) <= g_RamEndAdr)
        return false;
    // Registers are judged by their attribute flags, so this test must come before the RAM size
    // comparison, which would otherwise decide for them.
    if (address >= 0x80 && address <= 0xFF)
        return g_RegAttrFlags[address - 0x80] != 0;
    if (address < 0xD00)
        return address < g_RamSize;
    // From 0xD00 on, each area is real only up to its configured size: with g_UsbFifoSize 0x40,
    // 0xD3F is real and 0xD40 is not.
    if (address < 0xE00)
        return address < 0xD00 + g_UsbFifoSize;
    if (address < 0xF00)
        return address < 0xE00 + g_UsbFifoSize2;
    return address < 0xF00 + g_LcdSize;
}

void Dbg_Snapshot_Ram(kvx::DebugTarget& target)
{
    for (int a = 0; a < kSnapshotBytes; ++a)
        g_RunSnapshot.ram[static_cast<std::size_t>(a)] = target.readDataByte(a).value;
    g_RunSnapshot.accumulator = target.accumulator();
    g_RunSnapshot.pc = target.pc();
    // The PC bytes read as the PC, whatever cells the target keeps for them.
    g_RunSnapshot.ram[0xCE] = static_cast<std::uint8_t>(g_RunSnapshot.pc);
    // These stores must follow the loop, which would overwrite them. A PC of 0x1234 leaves 0x34 at
    // 0xCE and 0x12 at 0xCF.
    g_RunSnapshot.ram[0xCF] = static_cast<std::uint8_t>(g_RunSnapshot.pc >> 8);
    if (g_CoreIsWide)
        g_RunSnapshot.ram[0xCD] = static_cast<std::uint8_t>(g_RunSnapshot.pc >> 16);
}

std::uint8_t Dbg_Write_Ram(int address, std::uint8_t byte)
{
    address &= 0xFFFF;
    // Nothing is written during a run, nor to the PC bytes while g_IceActive is 0. The caller gets
    // the byte read back in either case, so a refused write shows the old content.
    const bool refused = g_RunBusy != 0 || (g_IceActive == 0 && kvx::isPcByte(address));
    if (!refused)
        Dbg_Write_Data_Byte(address, byte);
    return kvx::readLayerByte(address).value;
}

// The low half of *status is 1 for unchanged or unreadable and 2 for changed; the high half is a
// width, 0 when unreadable. An unknown space returns -1 and leaves *status and *name untouched.
std::int32_t Dbg_Read_Ref(MEM_REF ref, int* status, std::string* name)
{
    const int address = static_cast<int>(ref & 0xFFFF);
    switch (space(ref)) {
    case 0:
    case 3: {
        if (name != nullptr)
            *name = byteName(address);
        const kvx::DataByte byte = kvx::readLayerByte(address);
        if (!byte.real) {
            *status = 1;
            return byte.value;
        }
        *status = byte.value != kvx::snapshotByte(address) ? 0x80002 : 0x80001;
        return byte.value;
    }
    case 1: {
        const std::uint32_t rom = ref & 0x1FFFFFFF;
        if (name != nullptr)
            *name = format("ROM[%06X]", rom);
        std::int32_t word = 0;
        // The range test comes first, so the target is not asked for a word at 0x80000 or above.
        // The snapshot holds no ROM, so a word is never marked as changed.
        if (rom >= kRomWords ||
            !kvx::withTarget([&](kvx::DebugTarget& t) { word = t.readRomWord(rom); })) {
            *status = 1;
            return 0;
        }
        *status = 0x100000 + 1;
        return word;
    }
    case 2:
    case 5: {
        // Bits 16 to 19 hold the lowest bit and bits 20 to 23 the width less one: 0x40230025 is
        // three bits from bit 3 of address 0x25, so a byte of 0xB8 gives 7.
        const int bit = static_cast<int>((ref >> 16) & 0xF);
        const int width = static_cast<int>((ref >> 20) & 0xF) + 1;
        if (name != nullptr)
            *name = bitFieldName(address, bit);
        const kvx::DataByte byte = kvx::readLayerByte(address);
        if (!byte.real) {
            *status = 1;
            return 0;
        }
        const std::uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
        const std::uint32_t field = (std::uint32_t{byte.value} >> bit) & mask;
        // The snapshot byte is cut to the same field, so a change in a neighbouring bit does not
        // mark this one.
        const std::uint32_t before = (std::uint32_t{kvx::snapshotByte(address)} >> bit) & mask;
        *status = (width << 16) + (field != before ? 2 : 1);
        return static_cast<std::int32_t>(field);
    }
    case 4: {
        if (name != nullptr)
            *name = "A";
        std::int32_t value = 0;
        if (!kvx::withTarget([&](kvx::DebugTarget& t) { value = t.accumulator(); })) {
            *status = 1;
            return 0;
        }
        *status = value != g_RunSnapshot.accumulator ? 0x80002 : 0x80001;
        return value;
    }
    default:
        return -1;
    }
}

std::int32_t Dbg_Write_Ref(MEM_REF ref, std::int32_t value)
{
    const int address = static_cast<int>(ref & 0xFFFF);
    switch (space(ref)) {
    case 0:
    case 3:
        if (address >= kSnapshotBytes)
            return 0;
        return Dbg_Write_Ram(address, static_cast<std::uint8_t>(value));
    case 1: {
        int status = 0;
        // ROM is not written through a reference; the answer is the word as it stands.
        return Dbg_Read_Ref(ref, &status);
    }
    case 2:
    case 5: {
        if (address >= kSnapshotBytes)
            return 0;
        const int bit = static_cast<int>((ref >> 16) & 0xF);
        const int width = static_cast<int>((ref >> 20) & 0xF) + 1;
        const std::uint32_t field = (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1) << bit;
        const std::uint32_t byte = kvx::readLayerByte(address).value;
        // The other bits of the byte are kept: 0xB8 with value 2 in three bits from bit 3 becomes
        // 0x90. The answer is the whole byte read back, not the field.
        const std::uint32_t next = (byte & ~field) | ((static_cast<std::uint32_t>(value) << bit) & field);
        return Dbg_Write_Ram(address, static_cast<std::uint8_t>(next));
    }
    case 4:
        // A refused write answers the value given, as the accumulator cannot be read back then.
        if (g_RunBusy == 0)
            kvx::withTarget([&](kvx::DebugTarget& t) {
                t.setAccumulator(static_cast<std::uint8_t>(value));
                value = t.accumulator();
            });
        return value;
    default:
        return -1;
    }
}

std::string Dbg_Format_Sized_Value(std::int32_t value, int status)
{
    const int digits = status >> 16;
    if (digits <= 0)
        return {};
    char text[16];
    const auto v = static_cast<std::uint32_t>(value);
    // Eight digits are printed unmasked, because the mask below would need a shift by 32, which is
    // undefined. With three digits, 0x1234 prints as "234".
    if (digits > 7) {
        std::snprintf(text, sizeof text, "%08X", v);
    } else {
        const std::uint32_t mask = (1u << (4 * digits)) - 1;
        std::snprintf(text, sizeof text, "%0*X", digits, v & mask);
    }
    return text;
}

int Dbg_Format_Ref_Value(MEM_REF ref, std::string* text)
{
    // Starting from 0 gives an unknown space an empty text and the answer 0.
    int status = 0;
    const std::int32_t value = Dbg_Read_Ref(ref, &status);
    *text = Dbg_Format_Sized_Value(value, status);
    return status & 0xFFFF;
}

int Dbg_Test_Ref_Bit(MEM_REF ref, int n)
{
    int status = 0;
    const auto value = static_cast<std::uint32_t>(Dbg_Read_Ref(ref, &status));
    // The bit number wraps at 32 to keep the shift valid, so 33 tests bit 1. The status is
    // ignored, and an unknown space, read as -1, tests as 1.
    return static_cast<int>((value >> (n & 31)) & 1);
}
