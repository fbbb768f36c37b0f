// The undo of one executed instruction for trace review: cycles taken back, the stack pointer,
// A, R and the written cell restored from the recorded old value, and the write notification
// that follows an undo write.
#include <cstddef>

#include "codegen/chip_params.h"
#include "sim/decode.h"


namespace {

using kvx::SimExec;
using namespace kvx::sim;

// What the undo must know of an instruction.
enum class UndoKind {
    // RetLw is a Return that also gives A back. The B0 kinds differ from their plain forms only in
    // the address: they take the low byte of the word without the bank base.
    Call, Jump, Return, RetLw, MovcMul, RegisterImm, MemoryWrite, CountWrite, Exchange, Push,
    Pop, SkipTest, CountToAcc, Nothing, ToAcc, B0MemoryWrite, B0Exchange
};

struct UndoRow {
    SimExec exec;
    UndoKind kind;
};

// Opcodes missing here count as ToAcc, so an instruction that changes anything besides A, or takes
// more than one cycle, needs a row.
constexpr UndoRow kUndoRows[] = {
    {SimExec::Call, UndoKind::Call},          {SimExec::Scall, UndoKind::Call},
    {SimExec::Jmp, UndoKind::Jump},           {SimExec::Sjmp, UndoKind::Jump},
    {SimExec::Ret, UndoKind::Return},         {SimExec::Reti, UndoKind::Return},
    {SimExec::Retlw, UndoKind::RetLw},        {SimExec::Movc, UndoKind::MovcMul},
    {SimExec::Mul, UndoKind::MovcMul},        {SimExec::B0movRI, UndoKind::RegisterImm},
    {SimExec::AdcMA, UndoKind::MemoryWrite},  {SimExec::AddMA, UndoKind::MemoryWrite},
    {SimExec::SubMA, UndoKind::MemoryWrite},  {SimExec::SbcMA, UndoKind::MemoryWrite},
    {SimExec::AndMA, UndoKind::MemoryWrite},  {SimExec::OrMA, UndoKind::MemoryWrite},
    {SimExec::XorMA, UndoKind::MemoryWrite},  {SimExec::MovMA, UndoKind::MemoryWrite},
    {SimExec::Rrcm, UndoKind::MemoryWrite},   {SimExec::Rlcm, UndoKind::MemoryWrite},
    {SimExec::Swapm, UndoKind::MemoryWrite},  {SimExec::Clr, UndoKind::MemoryWrite},
    {SimExec::Bclr, UndoKind::MemoryWrite},   {SimExec::Bset, UndoKind::MemoryWrite},
    {SimExec::B0add, UndoKind::B0MemoryWrite}, {SimExec::B0movMA, UndoKind::B0MemoryWrite},
    {SimExec::B0bclr, UndoKind::B0MemoryWrite}, {SimExec::B0bset, UndoKind::B0MemoryWrite},
    {SimExec::Incms, UndoKind::CountWrite},   {SimExec::Decms, UndoKind::CountWrite},
    {SimExec::Xch, UndoKind::Exchange},       {SimExec::B0xch, UndoKind::B0Exchange},
    {SimExec::Push, UndoKind::Push},          {SimExec::Pop, UndoKind::Pop},
    {SimExec::CmprsAI, UndoKind::SkipTest},   {SimExec::CmprsAM, UndoKind::SkipTest},
    {SimExec::Bts0, UndoKind::SkipTest},      {SimExec::Bts1, UndoKind::SkipTest},
    {SimExec::B0bts0, UndoKind::SkipTest},    {SimExec::B0bts1, UndoKind::SkipTest},
    {SimExec::Incs, UndoKind::CountToAcc},    {SimExec::Decs, UndoKind::CountToAcc},
    {SimExec::Nop, UndoKind::Nothing},        {SimExec::Smov, UndoKind::Nothing},
};

// The high byte of the word picks the executor, which is then matched by pointer against the rows
// in order. The first match wins.
UndoKind kindOf(std::uint16_t word)
{
    const SIM_EXECUTOR executor = g_SimOpTable[word >> 8];
    for (const UndoRow& row : kUndoRows) {
        if (Sim_Executor(row.exec) == executor) return row.kind;
    }
    return UndoKind::ToAcc;
}

// True when g_PcAtStep lies two words past g_Pc, with wrapping by the mask: 0x12 against 0x10. A
// skip costs one more cycle, which the callers take back.
bool stepSkipped()
{
    return g_PcAtStep == ((g_Pc + 2) & g_PcMask);
}

// On a wide core only the low three bits move and wrap, the others stay: 0xF8 with -1 becomes
// 0xFF, and 0xFF with +1 becomes 0xF8. Otherwise the whole byte moves.
void stackPointerBack(int delta)
{
    if (g_CoreIsWide) {
        *g_RegStkp = static_cast<std::uint8_t>((*g_RegStkp & ~7) | ((*g_RegStkp + delta) & 7));
    } else {
        *g_RegStkp = static_cast<std::uint8_t>(*g_RegStkp + delta);
    }
}

// CALL, SCALL and interrupt entry: the pushed level gets its old contents again.
void undoCall(std::uint32_t v)
{
    // This is the second cycle of a call; Sim_Undo_Instruction has already taken back the first.
    Sim_Clock_Untick();
    stackPointerBack(1);
    // The depth is asked for after the pointer has moved back, to name the level that the call
    // filled.
    const int d = Sim_Stack_Depth() & (g_CoreIsWide ? 7 : 15);
    if (g_CoreIsWide) {
        // For example, d = 3 and v = 0x21234 put 0x34 in 0xF6, 0x12 in 0xF7 and 2 in the low bits
        // of 0xEB.
        g_SimRam[0xF0 + 2 * d] = v & 0xFF;
        g_SimRam[0xF1 + 2 * d] = (v >> 8) & 0xFF;
        // Only the two PC bits are the level's; the register's other bits stay.
        g_SimRam[0xE8 + d] = (g_SimRam[0xE8 + d] & ~3) | ((v >> 16) & 3);
    } else if (d >= 8) {
        // Levels 8 to 15 land in 0xF0 to 0xFF; for lower levels no cell is written.
        g_SimRam[0xE0 + 2 * d] = v & 0xFF;
        g_SimRam[0xE1 + 2 * d] = (v >> 8) & 0xFF;
    }
}

// Each test sees the value before the decrement, so a zero borrows from the next register.
// F9:00:00 becomes F8:FF:FF; the top five bits of X1 are always set.
void decrementX1Pointer()
{
    if ((*g_RegZ1)-- != 0) return;
    if ((*g_RegY1)-- != 0) return;
    *g_RegX1 = static_cast<std::uint8_t>(((*g_RegX1 - 1) & 7) | 0xF8);
}

constexpr auto& g_UndoDecoding = g_SimChip.undoDecoding;

// Maps the operand again to find its cell. The call also sets g_ExecWriteBack, and g_PortTouched
// is cleared first so that it tells of this access alone. Sim_Write_Back relies on both, so
// redecode must come before it. The flag is up only during the mapping, for code that asks
// undoDecoding().
std::int32_t* redecode(std::uint16_t word, bool b0)
{
    const int address = (word & 0xFF) + (b0 ? 0 : g_SimBankBase);
    g_PortTouched = 0;
    g_UndoDecoding = true;
    std::int32_t* cell = Sim_Map_Data_Address(address, &g_ExecWriteBack);
    g_UndoDecoding = false;
    return cell;
}

void undoMemoryWrite(std::uint16_t word, bool b0, std::uint32_t v)
{
    std::int32_t* cell = redecode(word, b0);
    *cell = static_cast<std::int32_t>(v & 0xFF);
    Sim_Write_Back();
}

// Takes one more trace entry, whose two fields hold eight raw bytes, lowest first: a pc of
// 0x44332211 gives 11, 22, 33, 44 in bytes 0 to 3, and value fills bytes 4 to 7.
void restoreBytes(std::uint8_t* bytes)
{
    const TRACE_ENTRY raw = Sim_Trace_Pop(false);
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(raw.pc >> (8 * i));
        bytes[i + 4] = static_cast<std::uint8_t>(raw.value >> (8 * i));
    }
}

void undoByKind(UndoKind kind, std::uint16_t word, std::uint32_t v)
{
    switch (kind) {
    case UndoKind::Call: undoCall(v); break;
    case UndoKind::Jump: Sim_Clock_Untick(); break;
    case UndoKind::Return:
    case UndoKind::RetLw:
        Sim_Clock_Untick();
        stackPointerBack(-1);
        if (kind == UndoKind::RetLw) g_SimAcc = static_cast<int>(v & 0xFF);
        break;
    case UndoKind::MovcMul:
        Sim_Clock_Untick();
        g_SimAcc = static_cast<int>(v & 0xFF);
        *g_RegR = static_cast<std::uint8_t>(v >> 8);
        // Only words with high byte 0x0D and low two bits 01 step the pointer back, such as
        // 0x0D01.
        if ((word >> 8) == 0x0D && (word & 3) == 1) decrementX1Pointer();
        break;
    case UndoKind::RegisterImm:
        g_PortTouched = 0;
        // The register number sits in the opcode, so no decoding is done and the write-back target
        // is set by hand: high byte 0x2F gives 0x8F.
        g_ExecWriteBack = 0x80 + ((word >> 8) & 0x0F);
        g_SimRam[g_ExecWriteBack] = static_cast<std::int32_t>(v & 0xFF);
        Sim_Write_Back();
        break;
    case UndoKind::CountWrite:
        if (stepSkipped()) Sim_Clock_Untick();
        undoMemoryWrite(word, false, v);
        break;
    case UndoKind::MemoryWrite: undoMemoryWrite(word, false, v); break;
    case UndoKind::B0MemoryWrite: undoMemoryWrite(word, true, v); break;
    case UndoKind::Exchange:
    case UndoKind::B0Exchange: {
        // A comes from the entry (bits 16-23), not from the cell.
        std::int32_t* cell = redecode(word, kind == UndoKind::B0Exchange);
        g_SimAcc = static_cast<int>((v >> 16) & 0xFF);
        *cell = static_cast<std::int32_t>(v & 0xFF);
        Sim_Write_Back();
        break;
    }
    // The saved copy gets its previous contents; the registers themselves stay as they are.
    case UndoKind::Push: restoreBytes(g_PushSave); break;
    case UndoKind::Pop: {
        std::uint8_t bytes[8];
        restoreBytes(bytes);
        // All eight registers are stored before the two notifications, so that whatever these
        // trigger sees the complete old set.
        for (int i = 0; i < 8; ++i) g_SimRam[0x80 + i] = bytes[i];
        Sim_Notify_Register_Write(0x87);
        Sim_Notify_Register_Write(0x86);
        break;
    }
    case UndoKind::SkipTest:
        if (stepSkipped()) Sim_Clock_Untick();
        break;
    case UndoKind::CountToAcc:
        if (stepSkipped()) Sim_Clock_Untick();
        // The old value belongs to A here; the memory operand was only read.
        g_SimAcc = static_cast<int>(v & 0xFF);
        break;
    case UndoKind::Nothing: break;
    case UndoKind::ToAcc: g_SimAcc = static_cast<int>(v & 0xFF); break;
    }
}

}  // namespace

bool kvx::sim::undoDecoding()
{
    return g_UndoDecoding;
}

// Expects g_TraceOldValue to hold the entry of this instruction already. One cycle is taken back
// for every instruction, and the kinds take back any further ones.
void Sim_Undo_Instruction(std::uint16_t word)
{
    const std::uint32_t v = g_TraceOldValue;
    Sim_Clock_Untick();
    // An interrupt entry ignores the word and takes back three cycles: one above, one here and one
    // in undoCall.
    if (Sim_Interrupt_Pending()) {
        Sim_Clock_Untick();
        undoCall(v);
        return;
    }
    undoByKind(kindOf(word), word, v);
}

// Runs after the old value is in its cell, and reads g_TraceOldValue again for the latch.
void Sim_Write_Back()
{
    const std::uint32_t v = g_TraceOldValue;
    // A port takes its recorded output latch back through the port write. A mode or pull-up
    // register also touches the ports, but is no port: its own write routine puts the shadows
    // and the pins back. Either way the port copy taken before the step restores the levels.
    const bool port = g_ExecWriteBack >= 0xD0 && g_ExecWriteBack <= 0xD7;
    if (g_PortTouched && port) {
        // The latch is in bits 8-15, apart from the cell's value in bits 0-7: v = 0x5A3C writes
        // 0x5A to the port.
        g_PortStaging = static_cast<std::int32_t>((v >> 8) & 0xFF);
        Sim_Port_Write(g_ExecWriteBack - 0xD0, g_PortStaging);
        Sim_Restore_Ports();
        return;
    }
    switch (g_ExecWriteBack) {
    case 0xCA:
        Sim_Clock_Untick();
        Sim_Oscillator_Write(0xCA);
        break;
    case kWriteBackPlain: break;
    // A write to the program counter took a second cycle, and no register notification follows it.
    case kWriteBackPc: Sim_Clock_Untick(); break;
    default: Sim_Notify_Register_Write(g_ExecWriteBack); break;
    }
    if (g_PortTouched)
        Sim_Restore_Ports();
}
