// The settings values the assembler and the code generator read, and where the two settings
// files are. The settings load (ide/settings.h) fills them at start-up, in every kind of start.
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

namespace kvx {

// Restores the globals of this file to their start-up values (paths empty).
void resetSettingsLoad();

}  // namespace kvx
