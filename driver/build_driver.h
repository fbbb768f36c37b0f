// Build driver: one build request of the shell turned into one assembly (or link) of a target,
// with the error log, the debug log, the "Compile ..." banner, the ROM-use report, the
// rolling-code settings file beside the target and the hand-over to the output writers.
#pragma once

#include <string>
#include <string_view>

#include "codegen/build_state.h"

// ---------------------------------------------------------------------------------------------
// Entry points

// One complete build of a target (the main source, or the project's main file); the outcome is
// left in g_LastBuildResult.
void Gen_Build(std::string_view targetPath);

// One assembly or link of the target with everything before and after it. Returns g_OutputOk
// (1 success, 0 failure); 0 at once, with no message, when the path has no ".".
int Gen_Assemble_Or_Link(std::string_view targetPath);

// The module step of a project build: one module assembled (g_LibraryMode set by the caller)
// with no banner, no error log and no report.
int Gen_Build_Module(std::string_view modulePath);

// Start of a build run: empties the message list, shows the status window, "Compile ...".
void Gen_Build_Banner();

// End of a build run: the ROM-use report, the recount, the editor's build marks and the status
// window.
void Gen_Build_Report();

// Writes the library module or the program image of the target, when outputs are wanted.
void Gen_Write_Outputs(std::string_view targetPath);

// The chip reset before a pass: the pass's keyword tables, no chip, "@TVQ_CPU_NAME" empty.
void Gen_Reset_Chip();

// The error log of a build: <main>.ERR deleted, then opened when g_ErrLogOption is set; closed
// with a line end and "Success" after a successful build.
void Gen_Open_Err_File();
void Gen_Close_Err_File();

// Reports error n of the error table without a source position and stops the assembly.
void Gen_Report_Build_Error(int n);

// End of an assembly: every symbol still undefined is reported once, at its earliest pending
// reference, and its references are freed.
void Gen_Report_Undefined_Symbols();
// The same for the external labels of the two label lists that still have pending references.
void Gen_Report_Undefined_Labels();

namespace kvx {

// Restores the build state (codegen/build_state.h) and the driver's own state to their start-up
// values. A build log still open is closed.
void resetBuildDriver();

}  // namespace kvx
