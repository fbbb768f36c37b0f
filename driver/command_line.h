// The program's command line without a window: "-a FILE.ASM" (also "/a", any letter case)
// builds the file and ends the program, with the engines started as the settings load starts
// them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// 1 when the program was started with "-a" and a readable file: no window is shown, every
// question takes its default answer, and the program ends after the build.
extern int g_BatchMode;

namespace kvx {

// Engine start-up of the settings load (loadEngineSettings of codegen/settings_load.h): the
// settings, the replacement error texts, the operand kinds' compatibility table, the chip
// database. 0 when the database cannot be loaded (the program then ends).
int startEngines();

// The build the command line asks for, of g_MainPath: the steps of a build request for a main
// file without a project (outputs and listing on, repetitions the chip description asks for),
// then the build's messages on standard error. 0 when the build succeeded, else 1.
int batchBuild();

// Reads the command line (arguments without the program name). With "-a" and a file it runs
// the whole command-line build and returns the exit status: 1 when the file cannot be read
// ("Failed to open file (%s)."), when the chip database cannot be loaded, or when the file is
// not a ".ASM" file ("The filename can't be accessed !!!"); else the build's status. Without
// "-a" it returns nothing: the program starts normally.
std::optional<int> runCommandLine(const std::vector<std::string>& args);

// The build of "-r" (also "/r", any letter case) with a file: the settings load without a
// project, then, for a ".ASM" file, the build of it as the main file, its messages on standard
// error. 0 when the build succeeded (the run may follow), else 1: no file or no "-r", the chip
// database cannot be loaded, or the file is not a ".ASM" file ("The filename can't be
// accessed !!!").
int commandLineRunBuild(const std::vector<std::string>& args);

// The index of the file-name argument (the first that is no option), or -1.
int commandLineFileIndex(const std::vector<std::string>& args);

// 'a' or 'r' for the first option argument that is "-a", "/a", "-r" or "/r" in any letter case,
// looked for only when a file name was given; 0 otherwise.
char commandLineOption(const std::vector<std::string>& args);

// Restores the command-line state (tests).
void resetCommandLine();

}  // namespace kvx
