// The starts without a window: "kvxasm -a FILE.ASM" builds the file and ends the program;
// "kvxasm -r FILE.ASM" without a display builds it before the run (app/run_mode.h). Both start
// as the windowed program starts: the one settings load, then the one build entry, and end with
// the shut-down's writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kvx {

// The build the command line asks for, of g_MainPath: the build entry as the command line calls
// it (a build the user asked for, the main file kept), then the build's messages on standard
// error. 0 when the build succeeded, else 1.
int buildFromCommandLine();

// Reads the command line (arguments without the program name). With "-a" and a file it runs
// the whole command-line build and returns the exit status: 1 when the file cannot be read
// ("Failed to open file (%s)."), when the chip database cannot be loaded, or when the file is
// not a ".ASM" file ("The filename can't be accessed !!!"); else the build's status. Without
// "-a" it returns nothing: the program starts normally.
std::optional<int> runCommandLine(const std::vector<std::string>& args);

// The build of "-r" with a file: the settings load (no project), then, for a ".ASM" file, the
// build of it as the main file, its messages on standard error. 0 when the build succeeded (the
// run may follow), else 1: no file or no "-r", the chip database cannot be loaded, or the file
// is not a ".ASM" file ("The filename can't be accessed !!!"). The caller ends the run with
// writeShutDownSettings (ide/settings.h).
int commandLineRunBuild(const std::vector<std::string>& args);

}  // namespace kvx
