// The windowed program: the Qt application, the application object and the message loop.
#pragma once

#include <string>
#include <vector>

namespace kvx {

// Runs the IDE with the command line (arguments without the program name); returns the exit
// status.
int runIde(int argc, char** argv, const std::vector<std::string>& args);

}  // namespace kvx
