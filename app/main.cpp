// The one program, kvxasm. "kvxasm -a FILE.ASM" builds the file without any window (and needs
// no display) and ends with status 0 when the build succeeded, 1 when it failed. "kvxasm -r
// FILE.ASM" builds the file and runs it on the simulator: in the IDE's main window when there is
// a display, else without a window (app/run_mode.h). Any other start opens the IDE's main
// window, with the file named on the command line; without a display nobody could see or close
// that window, so the program then prints what its command line takes and ends with status 1.
//
// The program itself links no user-interface library: the windows live in the library beside
// it (app/windowed.h), loaded only when a window opens, so that the command-line builds start
// without loading them.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/run_mode.h"
#include "app/windowed.h"
#include "driver/command_line.h"
#include "ide/command_line.h"
#include "platform/dynlib.h"
#include "platform/paths.h"
#include "services/shell_services.h"
#include "sim/executors.h"
#include "sim/pacing.h"

namespace {

// Loads the window library from the program folder and runs the IDE through it. The library
// stays loaded until the process ends (never unloaded: the windows' code runs until exit).
int runWindowed(int argc, char** argv)
{
    static kvx::DynamicLibrary& library = *new kvx::DynamicLibrary;
    const std::string path = kvx::programFolder() + kvx::kWindowedLibrary;
    if (!library.open(path)) {
        std::fprintf(stderr, "kvxasm: cannot load the user interface: %s\n",
                     library.lastError().c_str());
        return 1;
    }
    auto entry = reinterpret_cast<kvx::WindowedEntry>(library.symbol(kvx::kWindowedEntry));
    if (entry == nullptr) {
        std::fprintf(stderr, "kvxasm: %s has no entry %s\n", path.c_str(), kvx::kWindowedEntry);
        return 1;
    }
    return entry(argc, argv);
}

// What the command line takes, for a start that would open a window where none can show.
int refuseWithoutDisplay()
{
    std::fputs("kvxasm: no display to open the IDE's window on (no DISPLAY or WAYLAND_DISPLAY, "
               "or QT_QPA_PLATFORM=offscreen).\n"
               "Usage: kvxasm [FILE.ASM]      open the IDE (needs a display)\n"
               "       kvxasm -a FILE.ASM     build the file without a window\n"
               "       kvxasm -r FILE.ASM     build the file and run it on the simulator\n"
               "The options may also be written \"/a\" and \"/r\", in any letter case.\n",
               stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    kvx::installSimulator();
    // The program's runs follow the chip's clock (the engines' tests and tools run free).
    kvx::startPacingClock();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        // The build without a window ends on SIGINT or SIGTERM as the headless run does.
        if (kvx::commandLineOption(args) == 'a')
            kvx::installStopSignals();
        if (const std::optional<int> status = kvx::runCommandLine(args))
            return kvx::stopSignal != 0 ? 128 + kvx::stopSignal : *status;
        if (!kvx::displayAvailable())
            return kvx::commandLineOption(args) == 'r' ? kvx::runHeadless(args)
                                                       : refuseWithoutDisplay();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return runWindowed(argc, argv);
}
