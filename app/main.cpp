// The one program, kvxasm: command-line entry. "kvxasm -a FILE.ASM" builds the file without any
// window and ends with status 0 when the build succeeded, 1 when it failed.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "codegen/command_line.h"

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
    // The program's window and its simulator are not part of this build: only the command-line
    // build runs, so "-r" (build, then run on the simulator) is refused with a plain reason.
    for (const std::string& arg : args) {
        if (arg.size() == 2 && (arg[0] == '-' || arg[0] == '/') && (arg[1] == 'r' || arg[1] == 'R')) {
            std::fprintf(stderr, "kvxasm: %s needs the simulator, which this version does not have\n",
                         arg.c_str());
            return 1;
        }
    }
    std::fprintf(stderr, "usage: kvxasm -a FILE.ASM\n");
    return 1;
}
