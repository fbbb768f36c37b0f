// The debugger's reads of target memory on the simulator: data-address lookup, memory references
// and the text of their values.
#include "debugger/memory_access.h"

#include <cstdio>

#include "asm/arena.h"
#include "codegen/chip_params.h"
#include "services/debugger_services.h"
#include "sim/chip_state.h"

std::int32_t g_DbgScratchByte = 0;

namespace {

constexpr int kPcLowAddress = 0xCE;
constexpr int kPcHighAddress = 0xCF;
constexpr int kPcTopAddress = 0xCD;   // the wide core's third PC byte
constexpr std::uint32_t kRomWords = 0x80000;

int space(MEM_REF ref)
{
    return static_cast<int>(ref >> 29);
}

// The byte of a data address and whether the simulator has a cell for it.
std::int32_t readByte(int address, bool* real)
{
    const std::int32_t* cell = Dbg_Ram_Byte_Ptr(address);
    *real = cell != &g_SimDummyCell;
    return *cell & 0xFF;
}

}  // namespace

std::int32_t* Dbg_Ram_Byte_Ptr(int address)
{
    address &= 0xFFFF;
    g_RamCellValid = 1;
    if (g_IceActive) {
        // The emulator's memory is read through the ICE link, which this layer does not reach:
        // every address reads as one the chip lacks.
        g_RamCellValid = 0;
        g_DbgScratchByte = 0;
        return &g_DbgScratchByte;
    }
    if (address == kPcLowAddress) {
        g_DbgScratchByte = static_cast<std::int32_t>(g_Pc & 0xFF);
        return &g_DbgScratchByte;
    }
    if (address == kPcHighAddress) {
        g_DbgScratchByte = static_cast<std::int32_t>((g_Pc >> 8) & 0xFF);
        return &g_DbgScratchByte;
    }
    if (address == kPcTopAddress && g_CoreIsWide) {
        g_DbgScratchByte = static_cast<std::int32_t>((g_Pc >> 16) & 0xFF);
        return &g_DbgScratchByte;
    }
    g_DebugWriteBack = address;
    return Sim_Map_Data_Address(address, &g_DebugWriteBack);
}

std::int32_t Dbg_Read_Ref(MEM_REF ref, int* status)
{
    bool real = true;
    switch (space(ref)) {
    case 0:
    case 3: {
        const std::int32_t value = readByte(static_cast<int>(ref & 0xFFFF), &real);
        *status = real ? 0x80001 : 1;
        return value;
    }
    case 1: {
        const std::uint32_t address = ref & 0x1FFFFFFF;
        if (address >= kRomWords) {
            *status = 1;
            return 0;
        }
        *status = 0x100000 + 1;
        return Asm_Rom_Word(address);
    }
    case 2:
    case 5: {
        const int bit = static_cast<int>((ref >> 16) & 0xF);
        const int width = static_cast<int>((ref >> 20) & 0xF) + 1;
        const std::int32_t* cell = Dbg_Ram_Byte_Ptr(static_cast<int>(ref & 0xFFFF));
        if (cell == &g_SimDummyCell) {
            *status = 1;
            return 0;
        }
        *status = (width << 16) + 1;
        const auto image = static_cast<std::uint32_t>(*cell);
        const std::uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
        return static_cast<std::int32_t>((image >> bit) & mask);
    }
    case 4:
        *status = 0x80001;
        return g_SimAcc;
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
    int status = 0;
    const std::int32_t value = Dbg_Read_Ref(ref, &status);
    *text = Dbg_Format_Sized_Value(value, status);
    return status & 0xFFFF;
}

int Dbg_Test_Ref_Bit(MEM_REF ref, int n)
{
    int status = 0;
    const auto value = static_cast<std::uint32_t>(Dbg_Read_Ref(ref, &status));
    return static_cast<int>((value >> (n & 31)) & 1);
}
