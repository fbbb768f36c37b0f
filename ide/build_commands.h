// Build commands: the one build entry with its out-of-date question, the saves and backup
// copies before a build, repeated builds, the finish step, and the project build of object
// modules with their up-to-date test.
#pragma once

#include <string>
#include <string_view>

extern int g_BuildCancelled;        // the user cancelled the out-of-date question
extern std::string g_BackupFolder;  // the "BACKUP" folder beside the main file, when made
extern int g_AsmViewActive;         // the last activated view is a source view

// The build entry. mode 1: a build the user asked for; 0: the debugger's build before a run.
// keepMainFile 1: the main file is not taken from the active source view. value: no effect.
void Ide_Start_Build(int mode, int keepMainFile, int value);
// Before a debug command: 0 at once while a run or a debug worker is busy; else the build of
// mode 0, and 1 only when its question was not cancelled and the last build succeeded.
int Ide_Ensure_Built();
// 1 when no build is to run.
int Ide_Check_Out_Of_Date(int mode);
// 5 nothing to build, 6 build (documents saved), 7 the user declined, 2 the user cancelled.
int Ide_Ask_Out_Of_Date(int ask);
// Saves every modified document, first copying the file on disk into "BACKUP" when [INI]
// BACKUP is on.
void Ide_Save_All_For_Build();
// Runs the build on the path once, or again while the chip description asks for a repetition;
// returns the last result.
int Ide_Build_Repeated(void (*build)(std::string_view path), std::string_view path);
// The finish step of every build.
void Ide_Finish_Build();
// The project build: every LINK source into its object module (skipping those up to date), then
// the link. value: no effect.
void Ide_Start_Project_Build(int rebuildAll, int mode, int value);
void Ide_Project_Build_Modules();
// Moves the build-message navigator to the next or previous warning or error of the last build.
void Ide_Next_Build_Message();
void Ide_Prev_Build_Message();

namespace kvx {

// The build commands by id: 32772 (F7, with the .REASSEMBLY chain), 32770, 32771, 32795,
// 32983, 32773, 32774; false for another id.
bool runBuildCommand(int commandId);
bool buildCommandEnabled(int commandId);

// The up-to-date test of an object module: true when the module at libPath need not be built
// again (first: the first module of the project, whose layout is applied).
bool objectModuleUpToDate(const std::string& libPath, bool first);


// Restores the globals of this file (tests).
void resetBuildCommands();

}  // namespace kvx
