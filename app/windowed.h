// The program's windows, kept in a library of their own beside the program (kvxasm_ui.so) so
// that the command-line builds and runs never load the user-interface libraries: the program
// loads it only when a window is wanted and calls its one entry.
#pragma once

namespace kvx {

// The file name of the library in the program folder, and its entry.
inline constexpr char kWindowedLibrary[] = "kvxasm_ui.so";
inline constexpr char kWindowedEntry[] = "kvxRunWindowed";

// The entry: installs the windows' implementations (the code generator's dialogs, the session's
// hooks into the main window, the source editor) and runs the IDE with the command line
// (argv[0] the program); returns the exit status.
using WindowedEntry = int (*)(int argc, char** argv);

}  // namespace kvx
