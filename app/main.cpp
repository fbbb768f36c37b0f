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
    // The program's window is not part of this build: only the command-line build runs.
    std::fprintf(stderr, "usage: kvxasm -a FILE.ASM\n");
    return 1;
}
