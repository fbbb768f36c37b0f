// Executors of the jumps, calls and returns with the hardware stack, MOVC and MUL, PUSH and POP,
// NOP with the debugger words, and SMOV; the stack and the Step Over/Step Out bookkeeping.
#include "sim/execute_families.h"

#include "codegen/chip_params.h"
#include "sim/decode.h"


namespace {

constexpr int kErrorStackOver = 0;
constexpr int kErrorStackUnder = 1;

std::int32_t& cell(int address)
{
    return g_SimRam[address];
}

// A standard-core level d (8-15) lies in 0xE0 + 2d (low byte) and 0xE1 + 2d (high byte); a
// wide-core level d (0-7) in 0xF0 + 2d, 0xF1 + 2d, with PC bits 16-17 in 0xE8 + d. The trace
// keeps the whole PC-bits register in bits 16-23; a return address takes bits 16-17 of it.
std::uint32_t levelValue(int d)
{
    if (!g_CoreIsWide) {
        return (cell(0xE0 + 2 * d) & 0xFF) | ((cell(0xE1 + 2 * d) & 0xFF) << 8);
    }
    return (cell(0xF0 + 2 * d) & 0xFF) | ((cell(0xF1 + 2 * d) & 0xFF) << 8) |
           ((cell(0xE8 + d) & 0xFF) << 16);
}

std::uint32_t returnAddress(int d)
{
    return levelValue(d) & 0x3FFFFu;
}

void storeLevel(int d, std::uint32_t value)
{
    if (!g_CoreIsWide) {
        cell(0xE0 + 2 * d) = value & 0xFF;
        cell(0xE1 + 2 * d) = (value >> 8) & 0xFF;
        return;
    }
    cell(0xF0 + 2 * d) = value & 0xFF;
    cell(0xF1 + 2 * d) = (value >> 8) & 0xFF;
    cell(0xE8 + d) = (cell(0xE8 + d) & ~3) | ((value >> 16) & 3);
}

void setWideStackPointer(int d)
{
    *g_RegStkp = static_cast<std::uint8_t>((*g_RegStkp & ~7) | (d & 7));
}

// The push of a call; on a fault the PC stays on the call and no cycle is counted.
bool pushForCall(std::uint32_t returnAddress)
{
    if (Sim_Push(returnAddress)) {
        Sim_Mark_Call();
        return true;
    }
    if (g_CoreIsWide) {
        Sim_Break_Event(SimBreak::Stkp, kErrorStackOver);
    } else {
        Sim_Error_Stop(kErrorStackOver);
    }
    return false;
}

void callTo(std::uint32_t target)
{
    using namespace kvx::sim;
    if ((g_Pc & 0x3FFF) == 0x3FFF) Sim_Break_Event(SimBreak::Ip16k);
    if (!pushForCall((g_Pc + 1) & g_PcMask)) return;
    g_Pc = target & g_PcMask;
    tick2();
}

// The return: the pop through the Step Out/Step Over bookkeeping; a fault of the standard core
// stops with the PC on the return.
void returnFromCall()
{
    using namespace kvx::sim;
    if (Sim_Mark_Return(Sim_Pop) < 0) {
        Sim_Error_Stop(kErrorStackUnder);
        return;
    }
    tick2();
}

// The 24-bit pointer of a MOVC form: high register, middle, low.
std::uint32_t movcPointer(int form)
{
    switch (form) {
    case 1: return ((*g_RegX1 & 7u) << 16) | (*g_RegY1 << 8) | *g_RegZ1;
    case 2: return ((cell(0x96) & 7u) << 16) | ((cell(0x95) & 0xFFu) << 8) | (cell(0x94) & 0xFFu);
    case 3: return ((cell(0x8A) & 7u) << 16) | ((cell(0x89) & 0xFFu) << 8) | (cell(0x88) & 0xFFu);
    default: {
        const std::uint32_t high = *g_RegX & (g_CoreIsWide ? 7u : 15u);
        return (high << 16) | (*g_RegY << 8) | *g_RegZ;
    }
    }
}

// Whether the program holds the ROM word at the address as data.
bool romWordIsData(std::uint32_t address)
{
    if (address < 0x10000) return Asm_Src_Pos_At(address)->attr == 1;
    if (address >= kvx::kRomWordCount) return false;
    return (g_RomPageUsed[address >> 13] >> ((address >> 8) & 31)) & 1;
}

void incrementX1Pointer()
{
    if (++*g_RegZ1 != 0) return;
    if (++*g_RegY1 != 0) return;
    *g_RegX1 = static_cast<std::uint8_t>(((*g_RegX1 + 1) & 7) | 0xF8);
}

void traceRA()
{
    Sim_Trace_Record((static_cast<std::uint32_t>(*g_RegR) << 8) | (g_SimAcc & 0xFF));
}

void traceRegisterBytes()
{
    if (g_DebugState == kvx::sim::kTraceReviewState) return;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    for (int i = 3; i >= 0; --i) {
        low = (low << 8) | (cell(0x80 + i) & 0xFF);
        high = (high << 8) | (cell(0x84 + i) & 0xFF);
    }
    Sim_Trace_Record_Raw(low, high, 1);
}

void tracePushSave()
{
    if (g_DebugState == kvx::sim::kTraceReviewState) return;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    for (int i = 3; i >= 0; --i) {
        low = (low << 8) | g_PushSave[i];
        high = (high << 8) | g_PushSave[i + 4];
    }
    Sim_Trace_Record_Raw(low, high, 1);
}

}  // namespace

int Sim_Push(std::uint32_t value)
{
    if (!g_CoreIsWide) {
        const int stkp = *g_RegStkp;
        if (!(stkp & 8)) return 0;
        const int d = stkp & 15;
        Sim_Trace_Record(levelValue(d));
        storeLevel(d, value);
        *g_RegStkp = static_cast<std::uint8_t>(stkp - 1);
        return 1;
    }
    const int d = *g_RegStkp & 7;
    setWideStackPointer(d - 1);
    Sim_Trace_Record(levelValue(d));
    storeLevel(d, value);
    return d != 0 ? 1 : 0;
}

std::int32_t Sim_Pop()
{
    if (!g_CoreIsWide) {
        const int d = (*g_RegStkp + 1) & 15;
        if (d < 8) return -1;
        ++*g_RegStkp;
        return static_cast<std::int32_t>(returnAddress(d));
    }
    const int d = (*g_RegStkp + 1) & 7;
    setWideStackPointer(d);
    if (d == 0) Sim_Break_Event(SimBreak::Stkp, kErrorStackUnder);
    return static_cast<std::int32_t>(returnAddress(d));
}

int Sim_Stack_Depth()
{
    return *g_RegStkp & (g_CoreIsWide ? 7 : 15);
}

void Sim_Mark_Call()
{
    if (g_NoCallPending) {
        g_NoCallPending = 0;
        g_ReturnPc = (g_Pc + 1) & kvx::sim::g_PcMask;
    }
}

std::int32_t Sim_Mark_Return(std::int32_t (*pop)())
{
    if (Sim_Stack_Depth() == g_StepOutDepth) g_StepOutHit = 1;
    const std::int32_t address = pop();
    if (address >= 0) {
        g_Pc = static_cast<std::uint32_t>(address) & kvx::sim::g_PcMask;
        if (g_Pc == g_ReturnPc) g_NoCallPending = 1;
    }
    return address;
}

namespace kvx::sim {

void execJmp()
{
    // The target is taken before the trace entry is stored, so the PC and the ROM word are
    // read once.
    const std::uint32_t pc = g_Pc;
    const std::uint32_t target =
        ((g_RomImage[pc & 0x7FFFF] & 0x3FFFu) + static_cast<std::uint32_t>(g_SimRomPageBase)) &
        g_PcMask;
    kvx::traceRecordAt(pc, 0);
    g_Pc = target;
    tick2();
}

void execCall()
{
    callTo((word() & 0x3FFFu) + static_cast<std::uint32_t>(g_SimRomPageBase));
}

void execSjmp()
{
    Sim_Trace_Record(0);
    g_Pc = word() & 0x1FFu;
    tick2();
}

void execScall()
{
    callTo(word() & 0x1FFu);
}

void execRet()
{
    Sim_Trace_Record(0);
    returnFromCall();
}

void execReti()
{
    Sim_Trace_Record(0);
    *g_RegStkp |= 0x80;
    returnFromCall();
}

void execRetlw()
{
    traceAcc();
    const int saved = g_SimAcc;
    g_SimAcc = operandByte();
    if (Sim_Mark_Return(Sim_Pop) < 0) {
        g_SimAcc = saved;
        Sim_Error_Stop(kErrorStackUnder);
        return;
    }
    tick2();
}

void execMovc()
{
    const int form = word() & 3;
    const std::uint32_t address = movcPointer(form);
    traceRA();
    if (!g_GoMode) Sim_Push_Operand_History(0x20000000u + address);
    if (!romWordIsData(address)) Sim_Break_Event(SimBreak::Movc, address);
    const std::uint16_t value = Asm_Rom_Word(address);
    g_SimAcc = value & 0xFF;
    *g_RegR = static_cast<std::uint8_t>(value >> 8);
    if (form == 1) incrementX1Pointer();
    next();
    tick();
}

void execMul()
{
    const int m = *decodeOperand() & 0xFF;
    traceRA();
    const int product = acc() * m;
    g_SimAcc = product & 0xFF;
    *g_RegR = static_cast<std::uint8_t>(product >> 8);
    Sim_Set_Zero_Flag(g_SimAcc);
    next();
    tick();
}

void execPush()
{
    tracePushSave();
    Sim_Trace_Record(0);
    for (int i = 0; i < 8; ++i) g_PushSave[i] = static_cast<std::uint8_t>(cell(0x80 + i));
    next();
}

void execPop()
{
    traceRegisterBytes();
    Sim_Trace_Record(0);
    for (int i = 0; i < 8; ++i) cell(0x80 + i) = g_PushSave[i];
    Sim_Notify_Register_Write(0x87);
    Sim_Notify_Register_Write(0x86);
    next();
}

void execNop()
{
    if (Sim_Exec_Debug_Command_Word() == 0) return;
    Sim_Trace_Record(0);
    next();
}

void execSmov()
{
    Sim_Trace_Record(0);
    next();
}

}  // namespace kvx::sim
