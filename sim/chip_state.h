// The simulated chip: the data-address image g_SimRam with its register aliases, the
// system-register table with its access and write routines, the port, oscillator and clock
// state, and the configurable break events.
//
// To reset the chip and execute one instruction:
//     Sim_Install_Chip();        // once per chip (connect): aliases, opcode table, core hooks
//     g_SimResetHook();          // the core's reset (Sim_Reset_Core): PC 0, every register
//     Sim_Execute_One();         // runs the executor of the word at g_Pc (sim/execute.h)
// Each executor counts its cycles through Sim_Clock_Tick (sim/timers.h), records what it
// overwrites in the trace (sim/trace_ring.h) and stops a run through Sim_Error_Stop or
// Sim_Warning_Stop (sim/services.h), never by throwing. Before an instruction the run loop asks
// g_SimIrqPendingHook and, when it answers true, calls g_SimEnterIrqHook instead.
#pragma once

#include <cstdint>

#include "sim/services.h"
#include "sim/sim_chip.h"

// ---------------------------------------------------------------------------------------------
// Image and core registers

// The data image g_SimRam holds kSimRamCells addresses, 0x0000 to 0x3FFF (sim/sim_chip.h).

// Write-back codes an access routine leaves in its out-word.
inline constexpr int kWriteBackPlain = 256;   // nothing follows the write
inline constexpr int kWriteBackPc = 257;      // a PC byte: the PC is reloaded from PCL/PCH

// (RBANK AND the chip's bank mask) << 8, added to every non-B0 memory operand.
inline constexpr int& g_SimBankBase = g_SimChip.bankBase;
// (PFLAG AND the chip's ROM page mask) << 10, added to the 14-bit target of JMP and CALL.
inline constexpr int& g_SimRomPageBase = g_SimChip.romPageBase;

// Byte views of single register cells (the low byte of the cell), set by Sim_Init_Aliases.
inline constexpr std::uint8_t*& g_RegL = g_SimChip.regL;  // 0x80
inline constexpr std::uint8_t*& g_RegH = g_SimChip.regH;  // 0x81
inline constexpr std::uint8_t*& g_RegR = g_SimChip.regR;  // 0x82
inline constexpr std::uint8_t*& g_RegZ = g_SimChip.regZ;  // 0x83
inline constexpr std::uint8_t*& g_RegY = g_SimChip.regY;  // 0x84
inline constexpr std::uint8_t*& g_RegX = g_SimChip.regX;  // 0x85
// 0x86: bit 0 Z, 1 DC, 2 C, 4-7 ROM page.
inline constexpr std::uint8_t*& g_RegPflag = g_SimChip.regPflag;
inline constexpr std::uint8_t*& g_RegRbank = g_SimChip.regRbank;  // 0x87
inline constexpr std::uint8_t*& g_RegZ1 = g_SimChip.regZ1;  // 0x8C
inline constexpr std::uint8_t*& g_RegY1 = g_SimChip.regY1;  // 0x8D
inline constexpr std::uint8_t*& g_RegX1 = g_SimChip.regX1;  // 0x8E
inline constexpr std::uint8_t*& g_RegIntrq = g_SimChip.regIntrq;  // 0xC8
inline constexpr std::uint8_t*& g_RegInten = g_SimChip.regInten;  // 0xC9
inline constexpr std::uint8_t*& g_RegPchh = g_SimChip.regPchh;  // 0xCD (wide core: PC bits 16-17)
inline constexpr std::uint8_t*& g_RegTc0r = g_SimChip.regTc0r;  // 0xCD
inline constexpr std::uint8_t*& g_RegPcl = g_SimChip.regPcl;  // 0xCE
inline constexpr std::uint8_t*& g_RegPch = g_SimChip.regPch;  // 0xCF
inline constexpr std::uint8_t*& g_RegT0c = g_SimChip.regT0c;  // 0xD9
inline constexpr std::uint8_t*& g_RegTc0c = g_SimChip.regTc0c;  // 0xDB
inline constexpr std::uint8_t*& g_RegTc1c = g_SimChip.regTc1c;  // 0xDD
inline constexpr std::uint8_t*& g_RegTc1r = g_SimChip.regTc1r;  // 0xDE
// 0xDF: bits 0-3 stack pointer, bit 7 global interrupt enable.
inline constexpr std::uint8_t*& g_RegStkp = g_SimChip.regStkp;
// The chip's implemented interrupts: the writable mask of INTRQ.
inline constexpr const int*& g_IntMaskPtr = g_SimChip.intMaskPtr;

// PFLAG bits.
inline constexpr int kFlagZ = 0x01;
inline constexpr int kFlagDc = 0x02;
inline constexpr int kFlagC = 0x04;

// ---------------------------------------------------------------------------------------------
// Access routines and the register table

// Out-words of the two askers: the instruction executors and the debugger's memory layer. On
// entry an out-word holds the address; on return the register number (a write routine must
// follow a write), kWriteBackPlain or kWriteBackPc.
inline constexpr int& g_ExecWriteBack = g_SimChip.execWriteBack;
inline constexpr int& g_DebugWriteBack = g_SimChip.debugWriteBack;
// The data address the current instruction decoded.
inline constexpr int& g_SimOperandAddr = g_SimChip.operandAddr;

using SYSREG_ACCESS = std::int32_t* (*)(int* outWord);
using SYSREG_WRITE = void (*)(int address);

struct SYSREG_ENTRY {
    std::uint8_t keepMask;    // bits a reset keeps
    std::uint8_t resetValue;  // added after the keep mask
    std::uint8_t writable;    // bits outside it read 1 after a force-read-only write
    SYSREG_ACCESS access;
    SYSREG_WRITE write;       // null: nothing follows a write
};

// Rows for 0x80 to 0xFF.
extern const SYSREG_ENTRY g_SysRegTable[128];

// Staging cells: a chip-masked register, OSCM and a port as an instruction sees and writes
// them; what a debugger read gets while a run is active; the cell of an address that does not
// exist (it reads 0).
inline constexpr std::int32_t& g_RegStaging = g_SimChip.regStaging;
inline constexpr std::int32_t& g_OscmStaging = g_SimChip.oscmStaging;
inline constexpr std::int32_t& g_PortStaging = g_SimChip.portStaging;
inline constexpr std::int32_t& g_DebugScratch = g_SimChip.debugScratch;
inline constexpr std::int32_t& g_SimDummyCell = g_SimChip.dummyCell;

// The one decoder of data addresses for executors and debugger: returns the cell to read or
// write (always inside the image or one of the staging cells) and sets the out-word.
std::int32_t* Sim_Map_Data_Address(int address, int* outWord);
// The decoder for @HL, @YZ and the wide core's 0xE5: the indirect registers themselves give no
// register; for the executor's out-word the address is recorded in g_SimOperandAddr.
std::int32_t* Sim_Map_Indirect_Address(int address, int* outWord);
// The access of an address that does not exist: out-word 256, the MOVR break event for the
// executor, the debugger's value-is-real flag cleared for the debugger; the dummy cell (0).
std::int32_t* Sim_No_Register(int* outWord);
// What follows a write to an address (write routine, LCD refresh request).
void Sim_Notify_Register_Write(int address);
// PFLAG bit 0 = (value == 0).
void Sim_Set_Zero_Flag(int value);

// The debugger's value-is-real flag of the last lookup (cleared by Sim_No_Register).
inline constexpr int& g_RamCellValid = g_SimChip.ramCellValid;

// ---------------------------------------------------------------------------------------------
// Ports and pins

inline constexpr auto& g_PortLatch = g_SimChip.portLatch;  // output latch (unimplemented bits 1)
// 0 not driven, 1 high, 2 low, 4 forced high, 5 forced low.
inline constexpr auto& g_PinLevelKind = g_SimChip.pinLevelKind;
inline constexpr auto& g_PortModeShadow = g_SimChip.portModeShadow;
inline constexpr auto& g_PortPullShadow = g_SimChip.portPullShadow;
// An instruction read or wrote a port or mode register.
inline constexpr int& g_PortTouched = g_SimChip.portTouched;

// The outside level of a pin (0-63).
void Sim_Set_Pin(int pin, int kind);
int Sim_Get_Pin_Kind(int pin);
// The port write of port p with the value v.
void Sim_Port_Write(int port, int value);

// Told when output pins or the mode of a port changed (the pin stimulus installs it; null
// does nothing).
inline constexpr auto& g_SimPinWriteHook = g_SimChip.pinWriteHook;

// Appends a raw trace entry with the eight port cells (P0-P3 and P4-P7 packed, P0 lowest) and
// the tag; Sim_Restore_Ports pops such an entry and puts the cells back.
void Sim_Trace_Ports(int tag);
void Sim_Restore_Ports();

// ---------------------------------------------------------------------------------------------
// Clocks and the oscillator

// 0 core on the high clock, 1 on the low clock.
inline constexpr int& g_ClockMode = g_SimChip.clockMode;
inline constexpr int& g_HighClockRunning = g_SimChip.highClockRunning;
inline constexpr int& g_LowClockRunning = g_SimChip.lowClockRunning;
// Rate of the oscillator not driving the core, 0 stopped.
inline constexpr int& g_OtherClockRate = g_SimChip.otherClockRate;
inline constexpr int& g_WdtClockSource = g_SimChip.wdtClockSource;  // 0-3
inline constexpr int& g_WdtSourceRate = g_SimChip.wdtSourceRate;
// Watchdog ticks per period, a power of two.
inline constexpr int& g_WdtPeriod = g_SimChip.wdtPeriod;
inline constexpr int& g_WdtEnabled = g_SimChip.wdtEnabled;
inline constexpr int& g_WdtCount = g_SimChip.wdtCount;  // periods elapsed
// The chip's OSCM has the CPU-mode bits FCPUM0/FCPUM1 (bits 3-4).
int Sim_Oscm_Cpu_Mode_Chip();

// The OSCM write routine.
void Sim_Oscillator_Write(int address);
void Sim_Wake_Core();
bool Sim_Wakeup_Pending();
void Sim_Halt_Tick();
void Sim_Update_Clock_Flags();

// The debugger state's halt wait (sleeps ms during a run, or moves into the halt states).
void Dbg_Target_Halt_Wait(int ms);

// The simulated LCD's redraw requests (Lcd_Request_Refresh) are in sim/lcd_display.h.

// ---------------------------------------------------------------------------------------------
// Break events

// The events' modes are settings (g_WarnMovr and the others, services/sim_services.h).
enum class SimBreak { Movr, Movc, Stkp, Ip16k };
// Raises the event as its mode says: MOVC takes the ROM word address, STKP the code (0 over,
// 1 under range).
void Sim_Break_Event(SimBreak kind, std::uint32_t argument = 0);

// ---------------------------------------------------------------------------------------------
// Set-up

// Points the register aliases at their cells (the image must exist).
void Sim_Init_Aliases();

namespace kvx {

namespace sim {
// True while the undo of trace review decodes an operand again (no break event then).
bool undoDecoding();
}  // namespace sim

// Clears the chip-state globals (not the image): registers' derived state, ports, clocks.
void resetChipState();
void resetPortState();
void resetOscillatorState();

}  // namespace kvx
