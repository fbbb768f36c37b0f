// The one program, kvxasm. "kvxasm -a FILE.ASM" builds the file without any window (and needs
// no display) and ends with status 0 when the build succeeded, 1 when it failed. "kvxasm -r
// FILE.ASM" builds the file and runs it on the simulator: in the IDE's main window when there is
// a display, else without a window (app/run_mode.h). Any other start opens the IDE's main
// window, with the file named on the command line.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/run_mode.h"
#include "app/session_hooks.h"
#include "app/source_editor.h"
#include "codegen/ui/install.h"
#include "driver/command_line.h"
#include "shell/run_ide.h"
#include "sim/executors.h"

int main(int argc, char** argv)
{
    kvx::installSimulator();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        if (const std::optional<int> status = kvx::runCommandLine(args))
            return *status;
        if (kvx::commandLineOption(args) == 'r' && !kvx::displayAvailable())
            return kvx::runHeadless(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    kvx::installCodegenDialogs();
    kvx::installSessionHooks();
    kvx::registerSourceEditor();
    return kvx::runIde(argc, argv, args);
}
