// The program's command line: the options "-a" and "-r" (also "/a", "/r", any letter case) and
// the file they name. The builds and runs they ask for start in ide/command_line.h.
#pragma once

#include <string>
#include <vector>

// 1 when the program was started with "-a" and a readable file: no window is shown, every
// question takes its default answer, and the program ends after the build.
extern int g_BatchMode;

namespace kvx {

// The index of the file-name argument (the first that is no option), or -1.
int commandLineFileIndex(const std::vector<std::string>& args);

// 'a' or 'r' for the first option argument that is "-a", "/a", "-r" or "/r" in any letter case,
// looked for only when a file name was given; 0 otherwise.
char commandLineOption(const std::vector<std::string>& args);

// Restores the command-line state (tests).
void resetCommandLine();

}  // namespace kvx
