// What every executor shares: the instruction word and its operand decoding, the trace of the
// destination, the operand history, the flag arithmetic, the PC advance with its cycle, the
// write tail and the skip. Inline, so that an executor is one call from the opcode table.
#pragma once

#include <cstdint>
#include <type_traits>

#include "asm/arena.h"
#include "codegen/chip_params.h"
#include "services/debugger_services.h"
#include "sim/chip_state.h"
#include "sim/sim_chip.h"
#include "sim/execute.h"
#include "sim/timers.h"
#include "sim/trace.h"

namespace kvx::sim {

// 0xFFFF on the standard core, 0x3FFFF on the wide core (set when the chip is installed).
inline constexpr std::uint32_t& g_PcMask = g_SimChip.pcMask;

constexpr int kTraceReviewState = 5;

inline std::uint16_t word()
{
    return g_RomImage[g_Pc & 0x7FFFF];
}

inline int operandByte()
{
    return word() & 0xFF;
}

// Decodes a memory operand into g_OperandCell: bits 0-7, plus the bank base unless the form is
// a B0 form. True for a plain RAM cell (no register, no port, nothing follows a write).
inline bool decodeInto(int address)
{
    g_SimOperandAddr = address;
    g_PortTouched = 0;
    if (!g_GoMode) Sim_Push_Operand_History(static_cast<std::uint32_t>(address));
    if (address < g_RamSize && static_cast<unsigned>(address - 0x80) >= 0x80u &&
        address < kSimRamCells) {
        g_ExecWriteBack = kWriteBackPlain;
        g_OperandCell = &g_SimRam[address];
        return true;
    }
    g_OperandCell = Sim_Map_Data_Address(address, &g_ExecWriteBack);
    return false;
}

// The cell of a memory operand.
inline std::int32_t* decodeAddress(int address)
{
    decodeInto(address);
    return g_OperandCell;
}

template <class Body>
[[gnu::noinline]] void onOperandOutOfLine(int address, Body body)
{
    if (decodeInto(address)) {
        body(g_OperandCell, std::true_type{});
    } else {
        body(g_OperandCell, std::false_type{});
    }
}

// Decodes a memory operand and runs body(cell, plain), plain a std::bool_constant: the copy of
// the body for a plain RAM cell knows that no port is touched and no register write follows.
// While Go runs no operand history is kept, and a plain RAM cell is decoded in place; the
// rest goes out of line, so the executor's common path makes no call.
template <class Body>
[[gnu::always_inline]] inline void onOperand(int address, Body body)
{
    if (g_GoMode && address < g_RamSize && static_cast<unsigned>(address - 0x80) >= 0x80u &&
        address < kSimRamCells) {
        g_SimOperandAddr = address;
        g_PortTouched = 0;
        g_ExecWriteBack = kWriteBackPlain;
        g_OperandCell = &g_SimRam[address];
        body(g_OperandCell, std::true_type{});
        return;
    }
    onOperandOutOfLine(address, body);
}

inline std::int32_t* decodeOperand()
{
    return decodeAddress(operandByte() + g_SimBankBase);
}

inline std::int32_t* decodeB0Operand()
{
    return decodeAddress(operandByte());
}

inline int acc()
{
    return g_SimAcc & 0xFF;
}

inline int flagC()
{
    return (*g_RegPflag >> 2) & 1;
}

inline int flagDc()
{
    return (*g_RegPflag >> 1) & 1;
}

// The old value of a destination cell before an instruction writes it: a port access first
// records the ports, and a port's value carries its output latch in bits 8-15.
inline std::uint32_t destinationOld(const std::int32_t* cell)
{
    std::uint32_t old = static_cast<std::uint32_t>(*cell) & 0xFF;
    if (g_PortTouched) {
        if (g_DebugState != kTraceReviewState) Sim_Trace_Ports(1);
        if (cell == &g_PortStaging) {
            const int port = (g_ExecWriteBack - 0xD0) & 7;
            old |= static_cast<std::uint32_t>(g_PortLatch[port] & 0xFF) << 8;
        }
    }
    return old;
}

inline void traceDestination(const std::int32_t* cell)
{
    Sim_Trace_Record(destinationOld(cell));
}

// An exchange's trace: the destination's old value with A in bits 16-23. The undo cannot take
// A back from the cell: a port reads its pins, and a register's write routine may change what
// it stores.
inline void traceExchange(const std::int32_t* cell)
{
    Sim_Trace_Record(destinationOld(cell) | static_cast<std::uint32_t>(g_SimAcc & 0xFF) << 16);
}

inline void traceAcc()
{
    Sim_Trace_Record(static_cast<std::uint32_t>(acc()));
}

// PFLAG = (PFLAG AND 0xF0) OR 8 OR Z OR DC << 1 OR C << 2.
inline void setArithFlags(int result, bool dc, bool c)
{
    *g_RegPflag = static_cast<std::uint8_t>((*g_RegPflag & 0xF0) | 8 | ((result & 0xFF) == 0) |
                                            (dc ? kFlagDc : 0) | (c ? kFlagC : 0));
}

inline void setCarryOnly(bool c)
{
    *g_RegPflag = static_cast<std::uint8_t>((*g_RegPflag & ~kFlagC) | (c ? kFlagC : 0));
}

// Addition with d the destination's old value: the sum's flags.
inline int addFlags(int d, int s, int carryIn)
{
    const int result = (d + s + carryIn) & 0xFF;
    if (carryIn) {
        setArithFlags(result, (result & 0xF) <= (d & 0xF), result <= d);
    } else {
        setArithFlags(result, (result & 0xF) < (d & 0xF), result < d);
    }
    return result;
}

// a - b - borrow, C set when no borrow.
inline int subFlags(int a, int b, int borrowIn)
{
    const int result = (a - b - borrowIn) & 0xFF;
    if (borrowIn) {
        setArithFlags(result, (result & 0xF) < (a & 0xF), result < a);
    } else {
        setArithFlags(result, (a & 0xF) >= (result & 0xF), a >= result);
    }
    return result;
}

inline void tick()
{
    Sim_Clock_Tick();
}

// Two cycles: counted at once when neither reaches the next clock event.
inline void tick2()
{
    if (g_TickCountdown > 2) {
        g_SimCycles += 2;
        g_TickCountdown -= 2;
        return;
    }
    Sim_Clock_Tick();
    Sim_Clock_Tick();
}

// The PC advances past the word; leaving a word whose low 14 bits are all 1 is the IP16K
// event.
inline void advance()
{
    if ((g_Pc & 0x3FFF) == 0x3FFF) Sim_Break_Event(SimBreak::Ip16k);
    g_Pc = (g_Pc + 1) & g_PcMask;
}

inline void next()
{
    advance();
    tick();
}

inline void skip()
{
    advance();
    tick();
}

// The end of an instruction that wrote a register with a write-back code: a PC byte reloads
// the PC, any other register runs its write notification (OSCM with one more cycle).
void writeTailRegister(int writeBack);

// The end of an instruction that wrote memory.
inline void writeTail()
{
    const int writeBack = g_ExecWriteBack;
    if (writeBack == kWriteBackPlain) {
        next();
        return;
    }
    writeTailRegister(writeBack);
}

// The PC advance and cycle of next() from the PC read before the instruction's stores.
inline void nextFrom(std::uint32_t pc)
{
    if ((pc & 0x3FFF) == 0x3FFF) Sim_Break_Event(SimBreak::Ip16k);
    g_Pc = (pc + 1) & g_PcMask;
    tick();
}

// Writes a memory destination (its old value traced first) and ends the instruction. A plain
// RAM cell touches no port and changes neither the PC nor a register, so its write reads the
// PC once and goes straight to the next instruction.
template <bool Plain = false>
inline void writeOperand(std::int32_t* cell, int value)
{
    if constexpr (Plain) {
        const std::uint32_t pc = g_Pc;
        kvx::traceRecordAt(pc, static_cast<std::uint32_t>(*cell) & 0xFF);
        *cell = value & 0xFF;
        nextFrom(pc);
    } else {
        traceDestination(cell);
        *cell = value & 0xFF;
        writeTail();
    }
}

inline void writeAcc(int value)
{
    traceAcc();
    g_SimAcc = value & 0xFF;
}

}  // namespace kvx::sim
