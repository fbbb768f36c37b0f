// What the assembler, code generation and the writer hand-over use of the ICE link: target data
// reads and program-word writes, the rolling-code settings, the emulator generation, the E.V.
// bitstream path, and the operations whose addresses the writer record carries.
#pragma once

#include <cstdint>
#include <string>

// The selected emulator kind: -1 none, 0 the E.V.-board ICE, 1 the latch ICE.
extern int g_IceKind;

// Generation of the E.V. board identified at connect (1, 2, 3, ...; 4 or more takes the chip
// description's register-mask section); 0 before any board was identified.
extern int g_BoardGeneration;

// Path of the chip's E.V. bitstream (the emulator's FPGA configuration file). Emptied by the
// ".ASSEMBLY" key INC_VER; the writer command sets it to TQ4N_TEST.BIT in BIT_FILE.
extern std::string g_EvBitWanted;

// The emulator's connection state word, saved, cleared and restored around a writer session;
// its address is word 11 of the writer record.
extern int g_IceStateWord;

// Rolling-code settings of the last Ice_Read_Rolling_Code: the "Address" key, the word length
// (0 to 4) and the count words (word 0 = the last four hexadecimal digits of "Count").
extern int g_RollAddress;
extern int g_RollWordLength;
extern int g_RollWords[4];

// The byte (0 to 255) of the target's data memory or register at the address, by the selected
// emulator kind; 0 when no kind with data access is selected.
int Ice_Read_Data_Byte(std::uint32_t address);

// Writes one program word into the emulator's program memory by the selected kind. Returns the
// kind's result; -1 (the kind value) when no emulator is selected.
int Ice_Write_Rom_Word(std::uint32_t address, std::uint16_t word);

// Reads section "Rolling Code" of the settings file: "Address", "Word_Length" (bounded to 0 to
// 4) and "Count" (hexadecimal words separated by blanks, four digits a word from the end).
// Missing keys read as 0 or empty.
void Ice_Read_Rolling_Code(const char* iniFile);

// At connect: reconciles the connected board's generation (newer = 1 for generation 6 or later)
// with the assembly. Returns 0 when the program must be assembled again.
int Ice_Ev_Check_Ice_Version(int newer);

// Operations the writer record carries for the writer library.
int Ice_Connect();                       // 1 connected, 0 not
int Ice_Initial();                       // 1 success, 0 failure
void Ice_Ev_Arm_Break(std::uint32_t address);
int Ice_Ev_Run();
void Ice_Send_Break_Range(int slot, std::uint32_t address, std::uint32_t end, int set);

namespace kvx {

// Restores the globals of this file to their start-up values (tests).
void resetIceServices();

}  // namespace kvx
