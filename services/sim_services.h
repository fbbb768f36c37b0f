// What the assembler and the code generator use of the software simulator: the executor ids and
// the table of their routines that the simulator installs, the opcode dispatch table with its
// default executor, the core selectors, the error stop, the clocks, the program counter and
// accumulator, and the loader of plug-in libraries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/dynlib.h"

// A simulator executor: runs the instruction at the simulated chip's PC; it reads the word itself.
using SIM_EXECUTOR = void (*)();

namespace kvx {

// The simulator executors that the instruction rows name, one per operation and addressing
// form. Sim_Executor gives the routine of each from the table the simulator installs.
enum class SimExec : std::uint8_t {
    None = 0,
    Nop,      // 00 (and the debugger words)
    Smov,     // 01
    B0xch,    // 02 B0XCH A,M
    B0add,    // 03 B0ADD M,A
    Push,     // 04
    Pop,      // 05
    CmprsAI,  // 06
    CmprsAM,  // 07
    Rrc,      // 08
    Rrcm,     // 09
    Rlc,      // 0A
    Rlcm,     // 0B
    Daa,      // 0C
    Movc,     // 0D
    Ret,      // 0E
    Reti,     // 0F
    AdcAM,    // 10
    AdcMA,    // 11
    AddAM,    // 12
    AddMA,    // 13
    AddAI,    // 14
    Incs,     // 15
    Incms,    // 16
    Swap,     // 17
    OrAM,     // 18
    OrMA,     // 19
    OrAI,     // 1A
    XorAM,    // 1B
    XorMA,    // 1C
    XorAI,    // 1D
    MovAM,    // 1E
    MovMA,    // 1F
    SbcAM,    // 20
    SbcMA,    // 21
    SubAM,    // 22
    SubMA,    // 23
    SubAI,    // 24
    Decs,     // 25
    Decms,    // 26
    Swapm,    // 27
    AndAM,    // 28
    AndMA,    // 29
    AndAI,    // 2A
    Clr,      // 2B
    Xch,      // 2C
    MovAI,    // 2D
    B0movAM,  // 2E
    B0movMA,  // 2F
    B0movRI,  // 30-3F
    Mul,      // 38
    Sjmp,     // 3A-3B
    Scall,    // 3C-3D
    Retlw,    // 3F
    Bclr,     // 40-47
    Bset,     // 48-4F
    Bts0,     // 50-57
    Bts1,     // 58-5F
    B0bclr,   // 60-67
    B0bset,   // 68-6F
    B0bts0,   // 70-77
    B0bts1,   // 78-7F
    Jmp,      // 80-BF
    Call,     // C0-FF
    Count
};

inline constexpr std::size_t kSimExecCount = static_cast<std::size_t>(SimExec::Count);

}  // namespace kvx


// Number of entries of the opcode dispatch table (one per high byte of an instruction word).
inline constexpr int kSimOpTableSize = 256;

// The simulator's executors, indexed by the instruction word shifted right by the core's
// opcode shift. Every entry holds Sim_Default_Executor until a family is installed in a debug
// session.
extern SIM_EXECUTOR g_SimOpTable[kSimOpTableSize];

// The executor of an opcode no installed row names: stops the run with simulator error 9.
void Sim_Default_Executor();

// Sets all 256 entries of g_SimOpTable to Sim_Default_Executor (the debugger does this at
// connect, before installing the chip's instruction family).
void Sim_Reset_Op_Table();

// Core selectors recorded in the headers of the instruction families; the family installation
// calls them in a connected debug session after writing the family's executors. Each runs the
// simulator's installed selector, if any.
void Sim_Select_Core_Base();
void Sim_Select_Core_Wide();
void Sim_Select_Core_Pic();

// The routine of an executor id: the one the simulator installed for it; while none is
// installed, one of its own for each id from Nop to Call, which runs the routine installed for
// the id at the time of the call (Sim_Default_Executor while there is none). None and ids out of
// range give Sim_Default_Executor itself.
SIM_EXECUTOR Sim_Executor(kvx::SimExec id);

// Records the code as the simulator's error, marks the Run window's error state (bit 16 of its
// stop flags, the others cleared) and sets the stop request; the run puts the PC of the failed
// instruction back. Returns the code (sim/errors.h has the texts).
int Sim_Error_Stop(int code);

// Records the code as a warning and sets the stop request; the run stops after the current
// instruction. Returns the code.
int Sim_Warning_Stop(int code);

// The last error or warning code recorded by Sim_Error_Stop or Sim_Warning_Stop (0 none).
extern int g_SimErrorCode;

// The last stop was an error (the PC of the failed instruction is put back), or a warning.
extern int g_SimErrorFlag;
extern int g_SimWarningFlag;

// A word of the Run window's record: bit 16 set by an error stop (the editor marks the PC line
// with it).
extern std::uint32_t g_RunStopFlags;
inline constexpr std::uint32_t kRunStopError = 0x10000;

// Sets the simulator's pacing rate in instructions per second.
void Sim_Set_Clock_Rate(std::uint32_t instructionsPerSecond);
extern std::uint32_t g_SimClockRate;

// The simulator's high and low instruction clocks in Hz.
extern int g_HighClockHz;
extern int g_LowClockHz;

// [ICE] COMM of KVXASM.IN2 is "YES": every simulator reset synchronises the peripheral box.
extern int g_CommRequested;

// Words of the variable-exchange record that a plug-in library receives (the writer record).
inline constexpr int kSimPluginRecordWords = 25;
// Fills the variable-exchange record before the library's export receives it.
using SIM_PLUGIN_FILLER = void (*)(std::uintptr_t* record);
// The export of a plug-in library: takes the record's address, non-zero when it accepts it.
using SIM_PLUGIN_ENTRY = int (*)(std::uintptr_t* record);

// Loads the plug-in library name from the program's "DLL" folder, lets the filler fill the
// variable-exchange record and calls the export with it. Returns the loaded library when the
// export accepted the record (the caller unloads it later), else none, after "Can't find %s.DLL"
// (the library cannot be loaded), "Can't get proc address" (no such export) or "The version is
// different from %s.DLL" (the export refused the record); every message with the question icon.
std::unique_ptr<kvx::DynamicLibrary> Sim_Load_Plugin_Dll(const char* name, const char* exportName,
                                                         SIM_PLUGIN_FILLER filler);

// Non-zero ends the run as at a breakpoint.
extern int g_BreakHit;
// The run-time log file shared by the log writer and the debugger-command executor (none
// outside a run or step; sim/log_engine.h); closed at the end of every run.
extern std::FILE* g_SimLogFile;

// The break-event modes of the MOVC, MOVR, STKP and IP16K warnings, read from [WARNING] by the
// settings load: 0 "Enable", 1 "Disable", 2 "Once", 3 "Warning". They are settings, kept from
// one build to the next; only a whole reset of the engines clears them.
extern int g_WarnMovr;
extern int g_WarnMovc;
extern int g_WarnStkp;
extern int g_WarnIp16k;

// Once-only warning flags of the MOVC, MOVR, STKP and IP16K warnings; the chip set-up clears
// them.
extern int g_WarnedMovc;
extern int g_WarnedMovr;
extern int g_WarnedStkp;
extern int g_WarnedIp16k;

namespace kvx {

// The simulator's routines behind the ids and the core selectors. The simulator library installs
// its own (installSimulator, sim/executors.h); a test may install distinct stand-ins. Empty
// entries keep the default executor, empty selectors do nothing.
struct SimulatorHooks {
    std::array<SIM_EXECUTOR, kSimExecCount> executors{};
    void (*selectCoreBase)() = nullptr;
    void (*selectCoreWide)() = nullptr;
    void (*selectCorePic)() = nullptr;
    void (*reset)() = nullptr;   // the simulator's own state, run by resetSimServices
};

// The simulated chip's PC, accumulator and data image (kSimChipRamCells cells) for the code
// below the simulator: the writer hand-over gives plug-in libraries their addresses, and DR
// stores its initial values into the image at assembly time. The simulator installs the cells
// of its one chip (sim/sim_chip.h), whose addresses never change; without it they are null.
inline constexpr std::uint32_t kSimChipRamCells = 0x4000;
struct SimChipCells {
    std::uint32_t* pc = nullptr;
    int* accumulator = nullptr;
    std::int32_t* ram = nullptr;
};
void installSimChipCells(const SimChipCells& cells);
const SimChipCells& simChipCells();
// Stores value into the cell of a data address of the chip's image: false, and nothing
// stored, for an address at or above kSimChipRamCells or without a simulator.
bool storeSimRamCell(std::uint32_t address, std::int32_t value);

// Installs the routines; a default-constructed record removes them.
void installSimulatorHooks(const SimulatorHooks& hooks);
// The routines installed now.
const SimulatorHooks& simulatorHooks();

// Clears the error and warning flags, the code and the Run window's stop flags.
void resetSimErrors();

// Restores every simulator global (opcode table to the default executor, error code, clocks,
// counters, flags, and through the installed reset the chip state, simulated time and the
// executors' state).
void resetSimServices();

}  // namespace kvx
