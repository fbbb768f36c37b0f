// Executors of the moves, exchanges, arithmetic, logic, compares, increments and decrements,
// rotates, nibble swaps, CLR and DAA.
#include "sim/execute_families.h"

#include "sim/decode.h"

namespace kvx::sim {
namespace {

// The operation of an A,M / M,A / A,I family, given A, the operand and the destination's old
// value d (A for the A forms, the memory byte for M,A). The sum's other addend is whichever of
// A and the operand d is not (both are the same when they are equal).
using AluOp = int (*)(int a, int operand, int destOld);

int opAdd(int a, int m, int d) { return addFlags(d, d == a ? m : a, 0); }
int opAdc(int a, int m, int d) { return addFlags(d, d == a ? m : a, flagC()); }
int opSub(int a, int m, int) { return subFlags(a, m, 0); }
int opSbc(int a, int m, int) { return subFlags(a, m, 1 - flagC()); }

int logicResult(int result)
{
    Sim_Set_Zero_Flag(result);
    return result & 0xFF;
}
int opAnd(int a, int m, int) { return logicResult(a & m); }
int opOr(int a, int m, int) { return logicResult(a | m); }
int opXor(int a, int m, int) { return logicResult(a ^ m); }

template <AluOp Op>
void aluAM()
{
    const std::int32_t* cell = decodeOperand();
    const int a = acc();
    traceAcc();   // before the flags change: an undo takes PFLAG from this entry
    g_SimAcc = Op(a, *cell & 0xFF, a) & 0xFF;
    next();
}

template <AluOp Op>
void aluAI()
{
    const int a = acc();
    traceAcc();
    g_SimAcc = Op(a, operandByte(), a) & 0xFF;
    next();
}

// M,A forms: the addition's d is the memory byte; the subtraction is A - M into M.
template <AluOp Op, bool B0 = false>
void aluMA()
{
    std::int32_t* cell = B0 ? decodeB0Operand() : decodeOperand();
    const int m = *cell & 0xFF;
    traceDestination(cell);
    *cell = Op(acc(), m, m);
    writeTail();
}

void movAM(std::int32_t* cell)
{
    const int value = *cell & 0xFF;
    writeAcc(value);
    Sim_Set_Zero_Flag(value);
    next();
}

void xchWith(std::int32_t* cell)
{
    const int old = *cell & 0xFF;
    traceExchange(cell);
    *cell = acc();
    g_SimAcc = old;
    writeTail();
}

// INCS/DECS: the result into A, skip when 0.
template <int Delta>
void stepToAcc()
{
    const int result = ((*decodeOperand() & 0xFF) + Delta) & 0xFF;
    writeAcc(result);
    next();
    if (result == 0) skip();
}

template <int Delta>
void stepInPlace()
{
    onOperand(operandByte() + g_SimBankBase, [](std::int32_t* cell, auto plain) {
        const int result = ((*cell & 0xFF) + Delta) & 0xFF;
        if (result != 0) [[likely]] {
            // Nothing follows the write, so the common path keeps no value across a call.
            writeOperand<decltype(plain)::value>(cell, result);
            return;
        }
        writeOperand<decltype(plain)::value>(cell, result);
        skip();
    });
}

int swapped(int value)
{
    return ((value << 4) | (value >> 4)) & 0xFF;
}

int rotatedRight(int value)
{
    const int result = (value >> 1) | (flagC() << 7);
    setCarryOnly(value & 1);
    return result;
}

int rotatedLeft(int value)
{
    const int result = ((value << 1) | flagC()) & 0xFF;
    setCarryOnly(value & 0x80);
    return result;
}

using UnaryOp = int (*)(int);

template <UnaryOp Op>
void unaryToAcc()
{
    const int value = *decodeOperand() & 0xFF;
    traceAcc();
    g_SimAcc = Op(value) & 0xFF;
    next();
}

template <UnaryOp Op>
void unaryInPlace()
{
    std::int32_t* cell = decodeOperand();
    const int value = *cell & 0xFF;
    traceDestination(cell);
    *cell = Op(value);
    writeTail();
}

void compareWith(int operand)
{
    const int a = acc();
    Sim_Trace_Record(0);
    int flags = *g_RegPflag & ~(kFlagZ | kFlagC);
    if (a >= operand) flags |= kFlagC;
    if (a == operand) flags |= kFlagZ;
    *g_RegPflag = static_cast<std::uint8_t>(flags);
    next();
    if (a == operand) skip();
}

}  // namespace

void execMovAM() { movAM(decodeOperand()); }
void execB0movAM() { movAM(decodeB0Operand()); }
void execMovMA() { std::int32_t* c = decodeOperand(); writeOperand(c, acc()); }
void execB0movMA() { std::int32_t* c = decodeB0Operand(); writeOperand(c, acc()); }
void execMovAI() { writeAcc(operandByte()); next(); }

void execB0movRI()
{
    const int address = 0x80 + ((word() >> 8) & 0x0F);
    g_ExecWriteBack = address;
    g_PortTouched = 0;
    std::int32_t* cell = &g_SimRam[address];
    writeOperand(cell, operandByte());
}

void execXch() { xchWith(decodeOperand()); }
void execB0xch() { xchWith(decodeB0Operand()); }

void execAddAM() { aluAM<opAdd>(); }
void execAddAI() { aluAI<opAdd>(); }
void execAddMA() { aluMA<opAdd>(); }
void execB0add() { aluMA<opAdd, true>(); }
void execAdcAM() { aluAM<opAdc>(); }
void execAdcMA() { aluMA<opAdc>(); }
void execSubAM() { aluAM<opSub>(); }
void execSubAI() { aluAI<opSub>(); }
void execSubMA() { aluMA<opSub>(); }
void execSbcAM() { aluAM<opSbc>(); }
void execSbcMA() { aluMA<opSbc>(); }
void execAndAM() { aluAM<opAnd>(); }
void execAndMA() { aluMA<opAnd>(); }
void execAndAI() { aluAI<opAnd>(); }
void execOrAM() { aluAM<opOr>(); }
void execOrMA() { aluMA<opOr>(); }
void execOrAI() { aluAI<opOr>(); }
void execXorAM() { aluAM<opXor>(); }
void execXorMA() { aluMA<opXor>(); }
void execXorAI() { aluAI<opXor>(); }

void execCmprsAI() { compareWith(operandByte()); }
void execCmprsAM() { compareWith(*decodeOperand() & 0xFF); }

void execIncs() { stepToAcc<1>(); }
void execDecs() { stepToAcc<-1>(); }
void execIncms() { stepInPlace<1>(); }
void execDecms() { stepInPlace<-1>(); }

void execSwap() { unaryToAcc<swapped>(); }
void execSwapm() { unaryInPlace<swapped>(); }
void execRrc() { unaryToAcc<rotatedRight>(); }
void execRrcm() { unaryInPlace<rotatedRight>(); }
void execRlc() { unaryToAcc<rotatedLeft>(); }
void execRlcm() { unaryInPlace<rotatedLeft>(); }

void execClr() { std::int32_t* c = decodeOperand(); writeOperand(c, 0); }

void execDaa()
{
    int a = acc();
    writeAcc(a);
    if ((a & 0xF) > 9 || flagDc()) a = (a + 6) & 0x1FF;
    if ((a & 0x1F0) > 0x90 || flagC()) {
        a = (a + 0x60) & 0xFF;
        *g_RegPflag |= kFlagC;
    }
    g_SimAcc = a & 0xFF;
    next();
}

}  // namespace kvx::sim
