// The state of the build in progress that the assembler and the code generator read: the build
// result, link, library and module modes, the mode flags, the rolling-code flags, the debug log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// Build state (one instance, alive for the whole process), read by the assembler and written by
// the build driver (driver/build_driver.h). The shell's values around a build (g_MainPath,
// g_ErrLogOption, g_WriteOutputs, g_NoOutputs, g_InProjectBuild, g_CancelBuild, g_BuildRunning,
// g_BuildFinished) are in services/shell_services.h; the assembler's output-ok flag and error
// log (g_OutputOk, g_ErrLog, g_EmitOverflow) in asm/diagnostics.h.

// 1 when the last build succeeded (output-ok at the end of the assembly or link), else 0.
extern int g_LastBuildResult;

// 1 when the target is linked from the project's object modules instead of assembled.
extern int g_LinkMode;

// 1 when the target is assembled as a library module (project module step).
extern int g_LibraryMode;

// 1 while the first module of a project is built or linked.
extern int g_FirstModule;

// The project's optimisation mode: relocatable modules are built while it is set; cleared after
// a successful link.
extern int g_OptimizeModules;

// Bits: 1 write no outputs (size-only run of a chip description); 2 no code-option window;
// 3 "@SEARCH_ALL_CHIP" is active; 0, 4 and the repeat count in bits 5 to 31 belong to the chip
// description header and the shell's repeat run.
extern std::uint32_t g_BuildModeFlags;
inline constexpr std::uint32_t kBuildRepeat = 0x01;
inline constexpr std::uint32_t kBuildNoOutputs = 0x02;
inline constexpr std::uint32_t kBuildNoOptionWindow = 0x04;
inline constexpr std::uint32_t kBuildSearchAllChip = 0x08;
inline constexpr std::uint32_t kBuildMaskTestCode = 0x10;

// 1 when the assembly met ".ROLLING_CODE": the rolling-code settings file is then kept.
extern int g_KeepRollingIni;
// 1 when the rolling-code settings file existed at the start of the build.
extern int g_RollingIniFound;

// 1 when the last build left warnings or errors (read by the shell's finish step).
extern int g_HasBuildMessages;

// Set by an EQU that gives the name ICE_MODE a non-zero value; cleared at the start of every
// build. While set, ROMWRT is the emulator's ROM-write debugger command.
extern int g_IceModeFlag;

// The file named by ".REASSEMBLY"; the shell builds it next after a successful build.
extern std::string g_ReassemblyPath;

// The debug log of the build: its path (the main path with ".LOG") and open mode ("at"), as the
// debug-command directives use them, and the assembly-time log once one of them opened it
// (closed at the end of the build).
extern std::string g_BuildLogPath;
extern std::string g_BuildLogMode;
extern std::FILE* g_BuildLogFile;

// The shell's request to open "ERROR#XO.LOG" after the build; cleared by every banner.
extern int g_OpenErrorXoLog;

namespace kvx {

// The rolling-code settings file of a target: the path with everything after its last "."
// replaced by "INI"; empty when the path has no ".".
std::string rollingIniPath(std::string_view targetPath);

// Restores every global of this file to its start-up value; a build log still open is closed.
void resetBuildState();

}  // namespace kvx
