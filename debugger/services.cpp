// What the assembler and the code generator use of the debugger front end.
#include "debugger/services.h"

#include "asm/procedures.h"
#include "asm/symbols.h"

// Holds the debugger's shared state and answers two scope questions about PROC-local symbols. Both
// go from the symbol to its procedure and then to that procedure's address range; one compares the
// range with g_ScopePc, the other turns it into source lines and compares those with the tip
// position. The answers therefore depend on what these globals hold at the moment of the call.
std::atomic<int> g_DebugConnected{0};
std::atomic<int> g_DebugSession{0};
std::atomic<int> g_IceActive{0};
std::atomic<int> g_StopRequest{0};
std::atomic<int> g_RunBusy{0};
std::atomic<int> g_DebugReady{1};
std::atomic<int> g_DebugPanesShown{0};
std::atomic<int> g_SimulateAllowed{1};
std::atomic<int> g_SimSwitchNotice{1};
std::atomic<int> g_IceImageValid{0};
std::atomic<int> g_IceInitDone{0};
std::atomic<int> g_TargetRunning{0};
std::atomic<int> g_DebugThreadActive{0};
std::atomic<int> g_AutoRunning{0};
std::atomic<int> g_AutoRunStarted{0};
std::atomic<int> g_DebugState{0};

std::uint32_t g_ScopePc = 0;
int g_TipFileIndex = 0;
int g_TipLine = 0;

std::uint32_t g_RamEndAdr = 0;
int g_RamEndAdrSet = 0;

SRC_POS g_ShownRomPos{};

DEBUG_RUN_CONTROL g_RunControl;

namespace {

// The procedure whose number a PROC-local symbol holds in its first 16 bits.
const SYMBOL_ENTRY* procOf(const SYMBOL_ENTRY* symbol)
{
    if (symbol == nullptr)
        return nullptr;
    // The low byte comes from scope and the high byte from byte1: 0x34 and 0x12 give procedure
    // 0x1234.
    return Asm_Proc_Record(symbol->scope | (symbol->byte1 << 8));
}

}  // namespace

int Dbg_Symbol_In_Pc_Scope(const SYMBOL_ENTRY* symbol)
{
    const SYMBOL_ENTRY* proc = procOf(symbol);
    if (proc == nullptr)
        return 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    Asm_Proc_Range(proc, &start, &end);
    // Both ends count as inside: for a range 0x100 to 0x10F, PC 0x10F answers 1 and 0x110 answers
    // 0.
    return (start <= g_ScopePc && g_ScopePc <= end) ? 1 : 0;
}

int Dbg_Proc_Covers_Line(const SYMBOL_ENTRY* symbol)
{
    const SYMBOL_ENTRY* proc = procOf(symbol);
    if (proc == nullptr)
        return 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    Asm_Proc_Range(proc, &start, &end);
    // Either bound at 0xFFFFFFFF means no usable range, so leave before it is used to look up a
    // source position.
    if (start == 0xFFFFFFFFu || end == 0xFFFFFFFFu)
        return 0;
    const SRC_POS first = *Asm_Src_Pos_At(start);
    const SRC_POS last = *Asm_Src_Pos_At(end);
    const auto tipLine = static_cast<std::uint32_t>(g_TipLine);
    const auto tipFile = static_cast<std::int16_t>(g_TipFileIndex);
    return (first.file == tipFile && first.line <= tipLine && last.file == tipFile &&
            last.line >= tipLine)
               ? 1
               : 0;
}

// Ends the session flags; the run workers and the emulator link come with the debug session.
void Dbg_Stop_Debugging()
{
    g_IceActive = 0;
    g_DebugSession = 0;
    g_DebugConnected = 0;
}

// Repeats the initial values above, three of which are 1 and not 0; a global added there needs its
// line here too.
void kvx::resetDebuggerServices()
{
    g_DebugConnected = 0;
    g_DebugSession = 0;
    g_IceActive = 0;
    g_StopRequest = 0;
    g_RunBusy = 0;
    g_DebugReady = 1;
    g_DebugPanesShown = 0;
    g_SimulateAllowed = 1;
    g_SimSwitchNotice = 1;
    g_IceImageValid = 0;
    g_IceInitDone = 0;
    g_TargetRunning = 0;
    g_DebugThreadActive = 0;
    g_AutoRunning = 0;
    g_AutoRunStarted = 0;
    g_DebugState = 0;
    g_ScopePc = 0;
    g_TipFileIndex = 0;
    g_TipLine = 0;
    g_RamEndAdr = 0;
    g_RamEndAdrSet = 0;
    g_ShownRomPos = SRC_POS{};
    g_RunControl = DEBUG_RUN_CONTROL{};
}
