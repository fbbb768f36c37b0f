// The debugger's reads of target memory through the session's target: memory references and the
// text of their values.
#include "debugger/memory_access.h"

#include <cstdio>
#include <mutex>

#include "debugger/session.h"

namespace {

constexpr std::uint32_t kRomWords = 0x80000;

int space(MEM_REF ref)
{
    return static_cast<int>(ref >> 29);
}

// Runs read on the session's target unless a run holds it; false when it does.
template <typename Read>
bool readTarget(Read read)
{
    std::unique_lock<std::mutex> hold(kvx::debugSession().targetLock(), std::try_to_lock);
    if (!hold.owns_lock())
        return false;
    read(kvx::debugSession().target());
    return true;
}

}  // namespace

std::int32_t Dbg_Read_Ref(MEM_REF ref, int* status)
{
    switch (space(ref)) {
    case 0:
    case 3: {
        const kvx::DataByte byte = Dbg_Read_Data_Byte(static_cast<int>(ref & 0xFFFF));
        *status = byte.real ? 0x80001 : 1;
        return byte.value;
    }
    case 1: {
        const std::uint32_t address = ref & 0x1FFFFFFF;
        if (address >= kRomWords) {
            *status = 1;
            return 0;
        }
        std::int32_t word = 0;
        if (!readTarget([&](kvx::DebugTarget& t) { word = t.readRomWord(address); })) {
            *status = 1;
            return 0;
        }
        *status = 0x100000 + 1;
        return word;
    }
    case 2:
    case 5: {
        const int bit = static_cast<int>((ref >> 16) & 0xF);
        const int width = static_cast<int>((ref >> 20) & 0xF) + 1;
        const kvx::DataByte byte = Dbg_Read_Data_Byte(static_cast<int>(ref & 0xFFFF));
        if (!byte.real) {
            *status = 1;
            return 0;
        }
        *status = (width << 16) + 1;
        const std::uint32_t image = byte.value;
        const std::uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
        return static_cast<std::int32_t>((image >> bit) & mask);
    }
    case 4: {
        std::int32_t value = 0;
        if (!readTarget([&](kvx::DebugTarget& t) { value = t.accumulator(); })) {
            *status = 1;
            return 0;
        }
        *status = 0x80001;
        return value;
    }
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
