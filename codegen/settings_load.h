// The engine side of the start-up settings load: the keys of KVXASM.INI and KVXASM.IN2 that the
// assembler, the code generator and the simulator read, and the engines' start-up sequence.
#pragma once

#include <string>
#include <string_view>

// Full paths of the two settings files. Empty until the settings load (or the main frame) sets
// them; the load takes them from the platform's settings placement when they are empty.
extern std::string g_IniPath;   // KVXASM.INI
extern std::string g_In2Path;   // KVXASM.IN2

// [INI] ICE_VERSION of KVXASM.INI: the E.V. board generation the emulator link assumes; 0 is the
// older board, whose programs refuse the immediate 0AFh. Default 1.
extern int g_IceVersion;

// [INI] LIST_TEST of KVXASM.INI: non-zero includes the chip's test-pattern file in the
// listing; 0 (the default) suspends the capture while it is assembled.
extern int g_ListTest;

// [WARNING] DATA_UNUSED of KVXASM.INI: 0 "Enable", 1 "Disable" (the default), 2 "Once",
// 3 "Warning". While 0, unused data symbols of an object module are reported as bypassed.
extern int g_DataUnused;

// [INI] OPTIMIZATION of KVXASM.IN2: 1 "YES", 0 "NO" (also when missing). The project build
// copies it into the optimisation mode of its object modules.
extern int g_OptimizationSetting;

// Maps a warning word to its value without regard to letter case: "Enable" 0, "Disable" 1,
// "Once" 2, "Warning" (and the stored misspelling "Waring") 3; any other text, and null, give
// otherValue.
int Ide_Warning_Word(const char* text, int otherValue);

// Reads a warning word of KVXASM.INI. A warning word is returned as it is, and nothing is
// written. Anything else (a number, another word, no key) is read as an integer with the given
// default, the word of that value is written back ("Disable" 1, "Once" 2, "Warning" 3,
// "Enable" for every other value) and the value of the word written is returned, so that the
// file and the program agree.
int Ide_Read_Warning_Setting(std::string_view section, std::string_view key, int defaultValue);

// Reads a YES/NO key of the given file: "YES" 1 and "NO" 0 in any letter case. Any other text or
// no key: mode 1 returns 1; mode 2 writes "NO" and returns 0; mode 3 writes "YES" and returns 1;
// every other mode returns 0 and writes nothing.
int Ide_Read_Yes_No(std::string_view section, std::string_view key, std::string_view file,
                    int mode);

namespace kvx {

// Sets g_IniPath and g_In2Path, where still empty, from the platform's settings placement (the
// program folder when it is writable, else the user's settings folder with the shipped copy).
void findSettingsFiles();

// Reads the keys the engines use, with their write-backs: [INI] HighClock and LowClock into the
// simulator's instruction clocks (a quarter of each; "3580000" or "32768" written back when the
// stored value is below 3000 or 300), Code_OverWrite, REPORT (not read for a command-line build,
// which always writes the error log), LIST_TEST, ICE_VERSION; [WARNING] CALL_CHECK and
// DATA_UNUSED; [INI] OPTIMIZATION of KVXASM.IN2. Clears g_BuildFinished.
void readEngineSettings();

// [INI] SIMULATE of KVXASM.INI into g_SimulateAllowed: "YES" lets a debug session fall back to
// the simulator when no emulator answers; anything else, or no key, writes "NO" and forbids it.
// Part of every settings load, the IDE's and the command line's.
void readSimulateSetting();

// [INI] HighClock and LowClock into the simulator's instruction clocks (a quarter of each);
// "3580000" or "32768" is written back when the stored value is below 3000 or 300.
void readClockSettings();

// Clears the write permission of every "*.INC" file of the program's USE_INC2 folder, then of
// the folder itself, so that the chip descriptions are not edited by mistake. A missing folder
// is no error.
void protectChipDescriptions();

// The start-up sequence of the engines, before any build: the settings above and SIMULATE, the
// replacement error texts (Asm_Load_Errinfo), the operand kinds' compatibility table
// (Gen_Init_Operand_Compat), the protection of the chip descriptions, then the chip database.
// Returns the result of Chip_Load_Database: 0 when the database could not be read, and the
// program must then end.
int loadEngineSettings();

// Restores the globals of this file to their start-up values (paths empty).
void resetSettingsLoad();

}  // namespace kvx
