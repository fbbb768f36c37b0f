// "kvxasm -r FILE.ASM" without a window: build, then reset the simulator and run the program
// until its embedded commands end it, a stop that would wait for the user, or a signal.
#pragma once

#include <string>
#include <vector>

namespace kvx {

// Whether the program can show windows: a display to connect to and a platform other than
// the offscreen one.
bool displayAvailable();

// The whole run. Exit status: 0 when the program ended itself (.DBG_CMD QUIT_ASM); 1 when the
// build failed, no session could be opened, or the run stopped where the windowed program waits
// for the user (a breakpoint, BREAK, a simulator error or warning, a PC without code), after
// the stop report on standard error; 128 + the signal number after SIGINT or SIGTERM, with the
// run stopped and its logs closed.
int runHeadless(const std::vector<std::string>& args);

// Lets SIGINT and SIGTERM stop what the program without a window does (the build at its next
// statement, the run after its current instruction) instead of killing it in the middle of a
// write; the program then ends with 128 + the signal number.
void installStopSignals();

}  // namespace kvx
