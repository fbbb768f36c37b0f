// The settings files KVXASM.INI and KVXASM.IN2: the one settings load of every start (windowed,
// "-a" and the headless "-r") with every key's rule and write-back, the option commands that
// change them, and what is written at exit. The values the assembler and the code generator
// read are declared in codegen/settings_load.h.
#pragma once

#include <string>
#include <string_view>

// [INI] of KVXASM.INI besides the engines' keys.
extern int g_SilWidth;         // SIL: data width of the .SIL file (6, 8, 12, 16); 0 disables it
extern int g_BackupSetting;    // BACKUP: modified sources are copied into "BACKUP" before a build

// The start-up loader: forgets any project, reads every key of both files by its rule (writing
// back defaults and replacements), restores the last project, the version check with the
// welcome dialog, protects the chip descriptions and loads the chip database, whose result it
// returns (0: the program must end).
int Ide_Load_Settings();

// At exit (not in batch mode): [INI] Project of KVXASM.INI (the open project's file, else
// empty), then the per-project settings.
void Ide_Write_Exit_Settings();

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

// [INI] HighClock and LowClock into the simulator's instruction clocks (a quarter of each);
// "3580000" or "32768" is written back when the stored value is below 3000 or 300.
void readClockSettings();

// Clears the write permission of every "*.INC" file of the program's USE_INC2 folder, then of
// the folder itself, so that the chip descriptions are not edited by mistake. A missing folder
// is no error.
void protectChipDescriptions();

// The register bar's layout, [Register] of KVXASM.INI: a start that finds the section missing
// or empty writes the default one (debugger/register_layout.h), so that the user finds the
// layout in the file to rearrange it, whatever the kind of start.
void writeRegisterLayoutIfMissing();

// The shut-down's writes: the exit settings (not in batch mode), then the search histories
// through the front end (a start without the editor changed none, and leaves them as they are
// in KVXASM.IN2).
void writeShutDownSettings();

// The option commands of the main frame that write settings: 32943, 32944 (ICE_VERSION),
// 32945-32947 (RD_SWBRK), 32953-32955 (EV_POWER), 32984, 32985 (OPTIMIZATION), 32934 (the E.V.
// clock dialog), 32980 (Add Print Port). False for any other id.
bool runOptionCommand(int commandId);
// The check mark of an option command's item: 1 when its value is the current one, 0 when not,
// -1 for a command without a mark (32934, 32980) or an unknown id.
int optionCommandChecked(int commandId);


// Restores the globals of this file (tests).
void resetSettings();

}  // namespace kvx
