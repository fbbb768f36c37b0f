// Executors of the bit instructions: clear, set and test a bit of a memory operand, in the
// bank-relative and the bank-0 forms.
#include "sim/execute_families.h"

#include "sim/decode.h"

namespace kvx::sim {
namespace {

// Bits 8-10 of the word; on the wide core the indirect register 0xE5 (with bank 0 for the
// bank-relative forms) takes the bit number from BITSEL.
template <bool B0>
int bitNumber()
{
    int bit = (word() >> 8) & 7;
    if (g_CoreIsWide && operandByte() == 0xE5 && (B0 || g_SimBankBase == 0)) {
        bit = g_SimRam[0x8F] & 7;
    }
    g_SimBitNumber = bit;
    return bit;
}

template <bool B0>
std::int32_t* bitOperand()
{
    return B0 ? decodeB0Operand() : decodeOperand();
}

template <bool B0, bool Set>
void bitWrite()
{
    const int mask = 1 << bitNumber<B0>();
    std::int32_t* cell = bitOperand<B0>();
    const int value = *cell & 0xFF;
    writeOperand(cell, Set ? (value | mask) : (value & ~mask));
}

template <bool B0, bool SkipWhenSet>
void bitTest()
{
    const int mask = 1 << bitNumber<B0>();
    const bool set = (*bitOperand<B0>() & mask) != 0;
    Sim_Trace_Record(0);
    next();
    if (set == SkipWhenSet) skip();
}

}  // namespace

void execBclr() { bitWrite<false, false>(); }
void execBset() { bitWrite<false, true>(); }
void execB0bclr() { bitWrite<true, false>(); }
void execB0bset() { bitWrite<true, true>(); }
void execBts0() { bitTest<false, false>(); }
void execBts1() { bitTest<false, true>(); }
void execB0bts0() { bitTest<true, false>(); }
void execB0bts1() { bitTest<true, true>(); }

}  // namespace kvx::sim
