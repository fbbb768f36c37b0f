// Executing instructions: the step through the opcode table, the hardware stack, the call and
// return bookkeeping of Step Over and Step Out, the installation of a chip's executors and core
// hooks, and the executor of each executor id.
#pragma once

#include <cstdint>

#include "asm/arena.h"
#include "sim/executors.h"
#include "sim/services.h"
#include "sim/sim_chip.h"

// Runs the executor of the ROM word at g_Pc.
inline void Sim_Execute_One()
{
    g_SimOpTable[(g_RomImage[g_Pc & 0x7FFFF] >> 8) & 0xFF]();
}

// Connect-time set-up for the selected chip: register aliases, the opcode table filled from
// the chip's instruction family and its core selector (with the core hooks). The chip's
// parameters must be set (CHIP statement or a test chip).
void Sim_Install_Chip();
// The common part of the core selectors: core hooks, the repeated entries of the opcode table.
void Sim_Install_Core_Hooks();

// The cell the current instruction decoded; the bit number of the last bit instruction.
inline constexpr std::int32_t*& g_OperandCell = g_SimChip.operandCell;
inline constexpr int& g_SimBitNumber = g_SimChip.bitNumber;
// What PUSH saved of registers 0x80-0x87.
inline constexpr auto& g_PushSave = g_SimChip.pushSave;
// Set while the Go worker runs: executors then skip the operand history.
inline constexpr int& g_GoMode = g_SimChip.goMode;

// Step Over and Step Out bookkeeping.
inline constexpr int& g_NoCallPending = g_SimChip.noCallPending;
inline constexpr std::uint32_t& g_ReturnPc = g_SimChip.returnPc;
inline constexpr int& g_StepOutDepth = g_SimChip.stepOutDepth;
inline constexpr int& g_StepOutHit = g_SimChip.stepOutHit;

// 1 pushed, 0 a stack fault (the wide core stores before it reports the fault).
int Sim_Push(std::uint32_t value);
// The return address, or -1 after a fault of the standard core.
std::int32_t Sim_Pop();
int Sim_Stack_Depth();
void Sim_Mark_Call();
// Runs the pop with the Step Out test before it and the Step Over test after it; the PC becomes
// the popped address on success. Returns the pop's result.
std::int32_t Sim_Mark_Return(std::int32_t (*pop)());

// The PC at the start of the current instruction; during an undo, the PC at which the undone
// step ended.
inline constexpr std::uint32_t& g_PcAtStep = g_SimChip.pcAtStep;

// The executors' undo for trace review: called with the PC back on the instruction and the
// recorded old value in g_TraceOldValue; Sim_Write_Back follows an undo write.
void Sim_Undo_Instruction(std::uint16_t word);
void Sim_Write_Back();

namespace kvx {

// Restores the executors' globals.
void resetExecuteState();

}  // namespace kvx
