// The simulated chip as one record: every word of the simulator's state, from the PC, the
// accumulator and the data image to the ports, clocks, timers, watchdog, trace ring, undo
// words, run record, log engine and pin stimulus. The program runs the one instance g_SimChip;
// the names the executors use (g_Pc, g_SimRam, g_RegPflag, ...) are references into it,
// declared beside the code that owns them, so that they cost what a plain global costs.
//
// A chip is reset by value (kvx::resetSimChip: a fresh record, then what the selected chip
// derives from it: the register aliases, the clock's next event). The aliases and the core
// hooks point into the program's instance, so another record is run by swapping it with
// g_SimChip and back, never in place.
//
// Kept outside the record: the opcode table, the clocks and the once-only warning flags that
// the assembler sets (services/sim_services.h), the error and break words and the run's log
// file shared with the embedded debugger commands (services/sim_services.h), the session's
// flags and stop request (services/debugger_services.h), the key ring that the source view fills
// from its own thread (sim/pin_stimulus.h), and the program itself: the ROM image and the
// source records of the last build (asm/arena.h).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Data addresses of the image g_SimRam: 0x0000 to 0x3FFF.
inline constexpr int kSimRamCells = 0x4000;

// A timer's settings as its mode-register write derives them.
struct SIM_TIMER {
    int enabled;       // mode bit 7
    int prescaleMask;  // 2^(8 - rate) - 1, rate = mode bits 4-6
    int external;      // mode bit 3: clocked from outside (TC0, TC1)
    int autoReload;    // mode bit 2 (TC0, TC1)

    bool operator==(const SIM_TIMER&) const = default;
};

// The trace ring's size: 4,096 entries of three words.
inline constexpr int kTraceEntryCount = 4096;
inline constexpr std::uint32_t kTraceWordCount = 3 * kTraceEntryCount;   // 12,288
// The write index at which a record leaves the inline path when nothing else holds it there:
// the ring's last entry, where the head wraps (sim/trace.h).
inline constexpr std::uint32_t kTraceLastEntry = kTraceWordCount - 3;   // 12,285

// The replay (read) index, the write index (the head) and the entries. Indices count words and
// wrap at 12,288; during trace review the read index is behind the head.
struct SIM_TRACE {
    std::uint32_t readIndex = 0;
    std::uint32_t writeIndex = 0;
    std::uint32_t words[kTraceWordCount] = {};

    bool operator==(const SIM_TRACE&) const = default;
};

// Recently used operand addresses: a RAM address, or 0x20000000 + the ROM address for MOVC.
inline constexpr int kOperandHistorySize = 64;
struct OPERAND_HISTORY {
    int position = 0;
    std::uint32_t entries[kOperandHistorySize] = {};

    bool operator==(const OPERAND_HISTORY&) const = default;
};

// Plot mode of the log engine: how often each value (x << 4) + (y AND 0xF) occurred.
inline constexpr int kSimPlotValues = 4096;

// Token codes of the pin stimulus (sim/pin_stimulus.h): one node list per code.
inline constexpr int kStimCodeCount = 512;

// The core hooks the core selector installs.
using SIM_HOOK = void (*)();
using SIM_PENDING_HOOK = bool (*)();
using SIM_UNDO_HOOK = void (*)(std::uint16_t word);

// The standard core's hooks, the record's start values (sim/timers.h, sim/execute.h).
void Sim_Reset_Core();
bool Sim_Interrupt_Pending();
void Sim_Enter_Interrupt();
void Sim_Undo_Instruction(std::uint16_t word);

namespace kvx {

// A time accumulator of the clock and the remainder kept when the core changes oscillator.
struct SimTimeAccumulator {
    std::int64_t value = 0;
    std::int64_t remainder = 0;

    bool operator==(const SimTimeAccumulator&) const = default;
};

// The pin stimulus's index of its drive chains (sim/pin_stimulus.cpp), built from the program
// when first needed.
struct SimStimChainIndex {
    struct Chain {
        std::vector<std::uint32_t> words;   // the level words, in chain order
        std::set<std::uint32_t> released;   // positions holding a release
        std::set<std::uint32_t> forced;     // positions holding a forced (or copied) level
        std::set<std::uint32_t> plain;      // positions holding a high or low level

        bool operator==(const Chain&) const = default;
    };
    bool built = false;
    std::vector<std::uint32_t> chainOf;     // program index -> chain number + 1 (0: no level word)
    std::vector<std::uint32_t> positionOf;  // program index -> position in its chain
    std::vector<Chain> chains;

    bool operator==(const SimStimChainIndex&) const = default;
};

struct SimChip {
    // The core: PC (a ROM word index), accumulator, data image, the core's PC mask, the bank and
    // ROM page bases that RBANK and PFLAG select.
    std::uint32_t pc = 0;
    int acc = 0;
    std::int32_t ram[kSimRamCells] = {};
    std::uint32_t pcMask = 0xFFFF;
    int bankBase = 0;
    int romPageBase = 0;

    // Byte views of single register cells of ram, set by Sim_Init_Aliases (sim/chip_state.h),
    // and the chip's interrupt mask.
    std::uint8_t* regL = nullptr;
    std::uint8_t* regH = nullptr;
    std::uint8_t* regR = nullptr;
    std::uint8_t* regZ = nullptr;
    std::uint8_t* regY = nullptr;
    std::uint8_t* regX = nullptr;
    std::uint8_t* regPflag = nullptr;
    std::uint8_t* regRbank = nullptr;
    std::uint8_t* regZ1 = nullptr;
    std::uint8_t* regY1 = nullptr;
    std::uint8_t* regX1 = nullptr;
    std::uint8_t* regIntrq = nullptr;
    std::uint8_t* regInten = nullptr;
    std::uint8_t* regPchh = nullptr;
    std::uint8_t* regTc0r = nullptr;
    std::uint8_t* regPcl = nullptr;
    std::uint8_t* regPch = nullptr;
    std::uint8_t* regT0c = nullptr;
    std::uint8_t* regTc0c = nullptr;
    std::uint8_t* regTc1c = nullptr;
    std::uint8_t* regTc1r = nullptr;
    std::uint8_t* regStkp = nullptr;
    const int* intMaskPtr = nullptr;

    // The data-address decoder: out-words, the operand address, the staging cells, the
    // value-is-real flag.
    int execWriteBack = 0;
    int debugWriteBack = 0;
    int operandAddr = 0;
    std::int32_t regStaging = 0;
    std::int32_t oscmStaging = 0;
    std::int32_t portStaging = 0;
    std::int32_t debugScratch = 0;
    std::int32_t dummyCell = 0;
    int ramCellValid = 1;

    // Ports and pins.
    int portLatch[8] = {};
    int pinLevelKind[64] = {};
    int portModeShadow[8] = {};
    int portPullShadow[8] = {};
    int portTouched = 0;
    void (*pinWriteHook)(int port, int changed) = nullptr;

    // The oscillator and the watchdog's clock.
    int clockMode = 0;
    int highClockRunning = 1;
    int lowClockRunning = 1;
    int otherClockRate = 0;
    int wdtClockSource = 0;
    int wdtSourceRate = 0;
    int wdtPeriod = 0x20000;
    int wdtEnabled = 0;
    int wdtCount = 0;

    // Simulated time: elapsed milliseconds, the core's clock divisor, prescalers, time base,
    // watchdog ticks, the timers, the A/D conversion, the tick's events, the core hooks, and the
    // cycles to the next clock event with what it was computed from.
    std::uint32_t elapsedMs = 0;
    int tickDivisor = 1;
    std::uint32_t t0Prescale = 0;
    std::uint32_t tc0Prescale = 0;
    std::uint32_t tc1Prescale = 0;
    int timeBase = 0;
    std::uint32_t wdtTicks = 0;
    SIM_TIMER t0Timer = {};
    SIM_TIMER tc0Timer = {};
    SIM_TIMER tc1Timer = {};
    int adcCountdown = 0;
    int tickEvent = 0;
    int irqVector6 = 0;
    SIM_HOOK resetHook = Sim_Reset_Core;
    SIM_PENDING_HOOK irqPendingHook = Sim_Interrupt_Pending;
    SIM_HOOK enterIrqHook = Sim_Enter_Interrupt;
    SIM_UNDO_HOOK undoHook = Sim_Undo_Instruction;
    int tickCountdown = 1;
    int tickSpan = 1;
    int t0AtEvents = 0;
    int timeBaseStep = 0;
    std::uint32_t wdtTickStep = 1;
    SimTimeAccumulator msAccum;
    SimTimeAccumulator otherAccum;
    SimTimeAccumulator wdtAccum;

    // The executors' words: the decoded operand, the bit number, PUSH's save, Go's switch, the
    // call and return bookkeeping of Step Over and Step Out, the PC at the start of the
    // instruction and where a run found no code, the undo's decoding.
    std::int32_t* operandCell = nullptr;
    int bitNumber = 0;
    std::uint8_t pushSave[8] = {};
    int goMode = 0;
    int noCallPending = 0;
    std::uint32_t returnPc = 0;
    int stepOutDepth = 0;
    int stepOutHit = 0;
    std::uint32_t pcAtStep = 0;
    std::uint32_t pcNoCode = 0;
    bool undoDecoding = false;

    // The trace ring, its review words and the operand history.
    SIM_TRACE trace;
    int traceWrapped = 0;
    std::uint32_t traceSlowIndex = kTraceLastEntry;
    int traceReplaying = 0;
    int traceSavedState = 0;
    std::uint32_t traceEventBits = 0;
    std::uint32_t traceEventWords[2] = {};
    std::uint32_t traceOldValue = 0;
    OPERAND_HISTORY operandHistory;
    int operandHistoryWrapped = 0;

    // The run record's cycle counter (the run counter and the status are read by the
    // user-interface thread and kept outside, sim/run_record.h).
    std::uint32_t cycles = 0;

    // The log engine of the debugger words.
    std::string logPath;
    std::int32_t logLastPc = -1;
    int logColumn = 0;
    int plotStarted = 0;
    int logDatIndex = 0;
    std::uint32_t plotCounts[kSimPlotValues] = {};
    int plotPoints = 0;

    // The pin stimulus: the compiled program, the node lists by code, the drive nodes, the keys
    // held, and the states its nodes run in.
    std::vector<std::uint32_t> stimProgram;
    std::vector<std::uint32_t> stimLists[kStimCodeCount];
    std::vector<std::uint32_t> stimDriveNodes;
    std::vector<int> stimHeldKeys;
    int stimPinState = 0;
    // The index of the drive chains; where a hold's copy stands in its source pin's list (the
    // copy's program index -> position + 1, 0 while in no list), and the lists in which a copy
    // that left was blanked out.
    SimStimChainIndex stimChains;
    std::vector<std::uint32_t> stimListPosition;
    std::vector<int> stimBlankedLists;

    // Pacing: 0 budget, 1 adaptive, 2 real time.
    int pacingMode = 2;

    // Word for word: two chips in the same state.
    bool operator==(const SimChip&) const = default;
};

}  // namespace kvx

// The program's simulated chip.
extern kvx::SimChip g_SimChip;

// The core's PC, accumulator and data image under the names the executors use.
inline constexpr std::uint32_t& g_Pc = g_SimChip.pc;
inline constexpr int& g_SimAcc = g_SimChip.acc;
inline constexpr std::int32_t (&g_SimRam)[kSimRamCells] = g_SimChip.ram;

namespace kvx {

// Resets the program's chip by value, then sets up what it derives from the selected chip (the
// register aliases, the clock's next event); an open run log is closed first.
void resetSimChip();

}  // namespace kvx
