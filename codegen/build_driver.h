// Build driver: the globals of a build that the assembler's engines read.
#pragma once

// 1 when the target is assembled as a library module (project module step).
extern int g_LibraryMode;

// The project's optimisation mode: relocatable modules are built while it is set.
extern int g_OptimizeModules;

// 1 when the last build succeeded, else 0.
extern int g_LastBuildResult;

// 1 while the first module of a project is built or linked.
extern int g_FirstModule;

// Set by an EQU that gives the name ICE_MODE a non-zero value; cleared at the start of every
// build. While set, ROMWRT is the emulator's ROM-write debugger command.
extern int g_IceModeFlag;

// End of an assembly: every symbol still undefined is reported once, at its earliest pending
// reference, and its references are freed.
void Gen_Report_Undefined_Symbols();
