// Simulator speed: two programs run free (no pacing) with trace recording and the breakpoint
// test on, ended by the program's own quit command. "count" is a counting loop of four nested
// counters, OUTER passes of its outermost one (each pass 256^3 inner rounds); "mixed" mixes table
// reads, bit tests, calls and returns with T0's interrupt every 4,096 cycles, OUTER
// passes of 65,536 rounds.
//
//   sim_bench --write-source FILE OUTER [count|short-count|mixed]   writes the program
//   sim_bench --count FILE           builds and runs it in this process; prints the simulated
//                                    cycles, which scripts/run-sim-bench divides by the time the
//                                    whole "kvxasm -r" process takes
//   sim_bench --instructions FILE    the same program stepped instruction by instruction with
//                                    Step Into: prints the simulated instructions and cycles
//                                    (for the host instructions per simulated instruction that
//                                    callgrind counts in Sim_Go)
//   sim_bench --paced FILE SECONDS RATE   runs the program paced to RATE instruction cycles
//                                    per second on the steady clock for SECONDS and prints how
//                                    closely the run held the rate
// The others run at the clock of the benchmark's program folder, HighClock=4000000000 (1,000 M
// instruction cycles per second), where the pacing is no limit below that ceiling.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "debugger/breakpoints.h"
#include "debugger/session.h"
#include "driver/command_line.h"
#include "ide/command_line.h"
#include "ide/settings.h"
#include "services/debugger_services.h"
#include "services/sim_services.h"
#include "sim/chip_state.h"
#include "sim/errors.h"
#include "sim/pacing.h"
#include "sim/run_loops.h"
#include "sim/run_record.h"

namespace {

// short: the first pass starts with its third counter at 0F0h (16 x 65,536 rounds), for the
// count of host instructions.
void writeCount(std::ofstream& out, int outer, bool shortRun)
{
    if (shortRun)
        out << "        MOV     A,#0F0h\r\n"
               "        B0MOV   22h,A\r\n";
    out << "        MOV     A,#" << outer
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
}

// A round reads a row of the table (the low three bits of its counter), tests two of its bits,
// counts one of them and calls a routine on the other; T0's interrupt, every 4,096
// cycles, counts itself in 30h.
void writeMixed(std::ofstream& out, int outer)
{
    out << "        MOV     A,#0C0h         ; T0 on, a count every 16 cycles\r\n"
           "        B0MOV   0D8h,A\r\n"
           "        MOV     A,#10h          ; T0's interrupt\r\n"
           "        B0MOV   0C9h,A\r\n"
           "        B0BSET  0DFh.7          ; interrupts on\r\n"
           "        MOV     A,#"
        << outer
        << "\r\n"
           "        B0MOV   23h,A\r\n"
           "        MOV     A,#2            ; the table's page\r\n"
           "        B0MOV   84h,A\r\n"
           "round:  MOV     A,20h\r\n"
           "        AND     A,#7\r\n"
           "        B0MOV   83h,A           ; the row\r\n"
           "        MOVC                    ; the table read\r\n"
           "        MOV     24h,A\r\n"
           "        BTS0    24h.0\r\n"
           "        INCMS   25h\r\n"
           "        NOP\r\n"
           "        BTS1    24h.1\r\n"
           "        CALL    mix\r\n"
           "        INCMS   20h\r\n"
           "        JMP     round\r\n"
           "        B0BSET  FWDRST\r\n"
           "        INCMS   21h\r\n"
           "        JMP     round\r\n"
           "        DECMS   23h\r\n"
           "        JMP     round\r\n"
           "        .DBG_CMD QUIT_ASM\r\n"
           "mix:    MOV     A,24h\r\n"
           "        ADD     A,26h\r\n"
           "        MOV     26h,A\r\n"
           "        RET\r\n"
           "        ORG     200h\r\n"
           "table:  DW      1, 2, 3, 4, 5, 6, 7, 8\r\n";
}

int writeSource(const char* path, int outer, const std::string& kind)
{
    std::ofstream out(path, std::ios::binary);
    out << "; generated for the simulator speed comparison\r\n"
           "CHIP KVX8A01\r\n"
           "        JMP     start\r\n"
           "        ORG     8\r\n";
    if (kind == "mixed")
        out << "        B0XCH   A,2Eh\r\n"
               "        INCMS   30h\r\n"
               "        NOP\r\n"
               "        B0BCLR  0C8h.4          ; T0's request\r\n"
               "        B0XCH   A,2Eh\r\n";
    out << "        RETI\r\n"
           "start:\r\n";
    if (kind == "mixed")
        writeMixed(out, outer);
    else
        writeCount(out, outer, kind == "short-count");
    return out ? 0 : 1;
}

// The free-running ceiling of the benchmarks' program folder: HighClock=4000000000.
constexpr int kBenchInstructionClock = 1'000'000'000;

bool connect(const char* path, int rate = kBenchInstructionClock)
{
    if (kvx::commandLineRunBuild({"-r", path}) != 0)
        return false;
    g_HighClockHz = rate;
    g_SimulateAllowed = 1;
    Dbg_Connect();
    return g_DebugSession != 0;
}

bool stopped()
{
    if (g_SimErrorFlag != 0 || g_SimWarningFlag != 0) {
        std::printf("the program stopped: %s\n", Sim_Error_Text().c_str());
        return true;
    }
    return false;
}

// Step Into until the program's quit command: the instruction count of the run.
int instructions(const char* path)
{
    if (!connect(path))
        return 1;
    std::uint64_t n = 0;
    do {
        Sim_Step_Into(Dbg_Break_At);
        ++n;
        if (stopped())
            return 1;
    } while (g_BreakHit == 0);
    std::printf("instructions: %llu\ncycles: %u\n", static_cast<unsigned long long>(n),
                static_cast<unsigned>(g_SimCycles));
    return 0;
}

int count(const char* path)
{
    if (!connect(path))
        return 1;
    const auto start = std::chrono::steady_clock::now();
    Sim_Go(Dbg_Break_At);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (stopped())
        return 1;
    std::printf("interrupts (30h): %d\n", g_SimRam[0x30] & 0xFF);
    std::printf("cycles: %u\n", static_cast<unsigned>(g_SimCycles));
    std::printf("in-process cycles per second: %.0f\n", seconds > 0 ? g_SimCycles / seconds : 0);
    return 0;
}

// Go paced on the steady clock at the rate for the time given, stopped from another thread;
// the cycles it ran against the time it took.
int paced(const char* path, double seconds, int rate)
{
    if (!connect(path, rate))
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
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--write-source") == 0)
        return writeSource(argv[2], std::atoi(argv[3]), argc == 5 ? argv[4] : "count");
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0)
        return count(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--instructions") == 0)
        return instructions(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "--paced") == 0)
        return paced(argv[2], std::atof(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: sim_bench --write-source FILE OUTER [count|short-count|mixed] | --count FILE"
                         " | --instructions FILE | --paced FILE SECONDS RATE\n");
    return 1;
}
