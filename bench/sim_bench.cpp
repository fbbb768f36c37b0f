// Simulator speed: a counting loop of four nested counters run free (no pacing) with trace
// recording and the breakpoint test on. "--write-source FILE OUTER" writes the loop with
// OUTER passes of its outermost counter (each pass 256^3 inner rounds), ended by the program's
// own quit command; "--count FILE" builds and runs it in this process and prints the simulated
// cycles, which scripts/run-sim-bench divides by the time the whole "kvxasm -r" process takes.
// Both run at the clock of the benchmark's program folder, HighClock=4000000000 (1,000 M
// instruction cycles per second), where the pacing is no limit below that ceiling.
// "--paced FILE SECONDS RATE" runs the same loop paced to RATE instruction cycles per second on
// the steady clock for SECONDS and prints how closely the run held the rate.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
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
#include "services/sim_services.h"
#include "sim/errors.h"
#include "sim/pacing.h"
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

// The free-running ceiling of the benchmarks' program folder: HighClock=4000000000.
constexpr int kBenchInstructionClock = 1'000'000'000;

int count(const char* path)
{
    if (kvx::commandLineRunBuild({"-r", path}) != 0)
        return 1;
    g_HighClockHz = kBenchInstructionClock;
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

// Go paced on the steady clock at the rate for the time given, stopped from another thread;
// the cycles it ran against the time it took.
int paced(const char* path, double seconds, int rate)
{
    if (kvx::commandLineRunBuild({"-r", path}) != 0)
        return 1;
    g_HighClockHz = rate;
    g_SimulateAllowed = 1;
    Dbg_Connect();
    if (g_DebugSession == 0)
        return 1;
    kvx::startPacingClock();
    g_PacingMode = 2;
    std::atomic<bool> ended{false};
    std::thread guard([&ended, seconds] {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration<double>(seconds);
        while (!ended && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Sim_Request_Stop();
    });
    const std::uint32_t before = g_SimCycles;
    const auto start = std::chrono::steady_clock::now();
    Sim_Go(Dbg_Break_At);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ended = true;
    guard.join();
    const double achieved = (g_SimCycles - before) / took;
    const double off = (achieved - rate) / rate * 100.0;
    std::printf("paced run: %.0f cycles per second over %.2f s against the clock's %d: %+.3f%% "
                "(goal: within 1%%: %s); shown rate %u\n",
                achieved, took, rate, off, std::fabs(off) <= 1.0 ? "met" : "missed",
                static_cast<unsigned>(g_CyclesPerSecond.load()));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--write-source") == 0)
        return writeSource(argv[2], std::atoi(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0)
        return count(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "--paced") == 0)
        return paced(argv[2], std::atof(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: sim_bench --write-source FILE OUTER | --count FILE | "
                         "--paced FILE SECONDS RATE\n");
    return 1;
}
