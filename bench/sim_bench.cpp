// Simulator speed: a counting loop of four nested counters run free (no pacing) with trace
// recording and the breakpoint test on. "--write-source FILE OUTER" writes the loop with
// OUTER passes of its outermost counter (each pass 256^3 inner rounds), ended by the program's
// own quit command; "--count FILE" builds and runs it in this process and prints the simulated
// cycles, which scripts/run-sim-bench divides by the time the whole "kvxasm -r" process takes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "debugger/breakpoints.h"
#include "debugger/session.h"
#include "driver/command_line.h"
#include "ide/command_line.h"
#include "ide/settings.h"
#include "services/debugger_services.h"
#include "sim/errors.h"
#include "sim/run_loops.h"
#include "sim/run_record.h"

namespace {

int writeSource(const char* path, int outer)
{
    std::ofstream out(path, std::ios::binary);
    out << "; generated for the simulator speed comparison\r\n"
           "CHIP KVX8A01\r\n"
           "        JMP     start\r\n"
           "        ORG     8\r\n"
           "        RETI\r\n"
           "start:  MOV     A,#"
        << outer
        << "\r\n"
           "        B0MOV   23h,A\r\n"
           "count:  INCMS   20h             ; skips the jump when it wraps to 0\r\n"
           "        JMP     count\r\n"
           "        B0BSET  FWDRST          ; the watchdog is cleared every 256 rounds\r\n"
           "        INCMS   21h\r\n"
           "        JMP     count\r\n"
           "        INCMS   22h\r\n"
           "        JMP     count\r\n"
           "        DECMS   23h\r\n"
           "        JMP     count\r\n"
           "        .DBG_CMD QUIT_ASM\r\n";
    return out ? 0 : 1;
}

int count(const char* path)
{
    if (kvx::commandLineRunBuild({"-r", path}) != 0)
        return 1;
    g_SimulateAllowed = 1;
    Dbg_Connect();
    if (g_DebugSession == 0)
        return 1;
    const auto start = std::chrono::steady_clock::now();
    Sim_Go(Dbg_Break_At);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (g_SimErrorFlag != 0 || g_SimWarningFlag != 0) {
        std::printf("the loop stopped: %s\n", Sim_Error_Text().c_str());
        return 1;
    }
    std::printf("cycles: %u\n", static_cast<unsigned>(g_SimCycles));
    std::printf("in-process cycles per second: %.0f\n", seconds > 0 ? g_SimCycles / seconds : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--write-source") == 0)
        return writeSource(argv[2], std::atoi(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0)
        return count(argv[2]);
    std::fprintf(stderr, "usage: sim_bench --write-source FILE OUTER | --count FILE\n");
    return 1;
}
