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

// Emulator options of [ICE] in KVXASM.IN2, filled by the settings load and the option commands.
extern int g_IceLoadMode;     // ICE_Load: 0 "Use", 1 "Use_Check", 2 "All", 3 "All_Check"
extern int g_UserPort;        // ADD_PORT: an extra printer port to probe; 0 none
extern int g_SwBreakMode;     // RD_SWBRK: 0 disabled, 1 "DETECT", 2 "BYPASS"
extern int g_EvPowerMode;     // EV_POWER: 0 "NULL", 1 "3.3V", 2 "5.0V"
extern int g_EvClockRange;    // EV_CLOCK_SEL: 0 stop, 1 x100 kHz, 2 x10 kHz, 3 x1 kHz, 4 x100 Hz
extern int g_EvClockValue;    // EV_CLOCK: the multiplier, 100 to 999; 0 not chosen yet

// The byte (0 to 255) of the target's data memory or register at the address, by the selected
// emulator kind; 0 when no kind with data access is selected, -1 when the link failed to read it
// (a failed read is never a value shown as data).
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

// Sends the software-breakpoint mode to the board of the running emulator session. No board
// can be connected in this version: nothing to send.
void Ice_Apply_Sw_Break_Mode();
// Sends the E.V. board's power and clock again; 1 when the board has power. Without a board: 0.
int Ice_Ev_Power_Check(int fromMenu);

// Downloads the image file from the byte offset on into the connected emulator's program
// memory; 1 success, 0 failure (always 0 while no emulator can be connected).
int Ice_Download_File(const char* path, long offset);

// Operations the writer record carries for the writer library.
int Ice_Connect();                       // 1 connected, 0 not
int Ice_Initial();                       // 1 success, 0 failure
void Ice_Ev_Arm_Break(std::uint32_t address);
int Ice_Ev_Run();
void Ice_Send_Break_Range(int slot, std::uint32_t address, std::uint32_t end, int set);

// Whether the connected E.V. type supports the register breakpoint. Without an emulator: 0.
int Ice_Ev_Has_Reg_Break();

namespace kvx {

// The ICE link installs its operations here (ice/dispatcher.h); without them the functions above
// behave as with no emulator kind selected.
struct IceLinkHooks {
    int (*connect)() = nullptr;
    int (*initial)() = nullptr;
    int (*readDataByte)(std::uint32_t address) = nullptr;
    int (*writeRomWord)(std::uint32_t address, std::uint16_t word) = nullptr;
    int (*downloadFile)(const char* path, long offset) = nullptr;
    void (*applySwBreakMode)() = nullptr;
    int (*powerCheck)(int fromMenu) = nullptr;
    int (*checkIceVersion)(int newer) = nullptr;
    int (*run)() = nullptr;
};
void installIceLink(const IceLinkHooks& hooks);

// Restores the globals of this file to their start-up values (tests).
void resetIceServices();

}  // namespace kvx
