// The E.V. chip's data memory and registers: the injected-instruction spool of the boards before
// the command-mode design, the direct access of that design, and the host's copies of the PC,
// the accumulator and registers 0x86 and 0x87 that the injected instructions overwrite.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

// The host's image of the emulated chip: the PC, the accumulator and one cell per data address
// (the byte in the low 8 bits), filled as the link reads the chip.
inline constexpr std::size_t kIceRamCells = 0x10000;
extern std::uint32_t g_IcePc;
extern int g_IceAcc;
extern std::array<int, kIceRamCells> g_IceRam;
extern int g_EvReg86;
extern int g_EvReg87;
extern int g_EvBankSelected;
extern std::uint32_t g_IceBankBase;
// The program was assembled for an older ICE board (ICE_VERSION 0).
extern int g_BuiltForOldIce;
// The PC of the last stop (command-mode design); -1 none.
extern std::int64_t g_EvLastStopPc;
// The PC was written since the last stop (read by the single step).
extern int g_EvPcWritten;

// Runs the injected words in order; with result the byte the chip wrote to 0xCE. 1 when every
// word ran; 0 after "CPU can't spool !!!" through Ice_Fail.
int Ice_Ev_Spool(std::initializer_list<std::uint16_t> words, unsigned* result);
// One register of bank 0; -1 when the read failed.
int Ice_Ev_Read_Reg(int reg);
int Ice_Ev_Write_Reg(int reg, int value);
// Any data address with the banks and the host copies: the byte, or -1 when the link failed
// (never a made-up value shown as data).
int Ice_Ev_Read_Data_Byte(std::uint32_t address);
int Ice_Ev_Write_Data_Byte(std::uint32_t address, int value);
// Writes the host's PC, accumulator and registers 0x86, 0x87 back before a run; 1 on success.
int Ice_Ev_Restore_State();
void Ice_Set_Reg_Break(int mode, int addressHigh, int addressLow);

namespace kvx {
void resetEvChipData();
}
