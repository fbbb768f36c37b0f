// The one program, kvxasm. "kvxasm -a FILE.ASM" builds the file without any window (and needs
// no display) and ends with status 0 when the build succeeded, 1 when it failed; any other
// start opens the IDE's main window, with the file named on the command line.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "codegen/command_line.h"
#include "shell/run_ide.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        if (const std::optional<int> status = kvx::runCommandLine(args))
            return *status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Only "-a" builds without a window; the simulator's run mode is not part of this build.
    if (kvx::commandLineOption(args) == 'r') {
        std::fprintf(stderr, "kvxasm: -r needs the simulator, which this version does not have\n");
        return 1;
    }
    return kvx::runIde(argc, argv, args);
}
