// The pin stimulus at a reset, for stimulus files of growing size: every line drives the same
// pin while another pin is high, so that each line changes one level of a long drive chain.
// The time per reset grows with the lines in a straight line (the complexity line of the
// report says O(N)); walking the chain at every change had made it grow with their square.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "asm/arena.h"
#include "codegen/chip_params.h"
#include "services/debugger_services.h"
#include "sim/chip_state.h"
#include "sim/pin_stimulus.h"
#include "sim/run_record.h"
#include "sim/trace.h"

namespace {

// A chip of the standard core with eight input pins on every port, all reading high.
void prepareChip()
{
    Asm_Create_Arena();
    kvx::resetPinStimulus();
    kvx::resetSimTrace();
    kvx::resetPortState();
    g_CoreIsWide = 0;
    for (int port = 0; port < 8; ++port) {
        g_PortPins[port] = 8;
        g_PortPinMasks[port] = 0xFF;
    }
    std::fill_n(g_SimRam, kSimRamCells, 0);
    for (int port = 0; port < 8; ++port)
        g_SimRam[0xD0 + port] = 0xFF;
    Sim_Init_Aliases();
    g_DebugState = kDbgStopped;
    g_SimRunCounter = 1;
}

void BM_StimulusAtReset(benchmark::State& state)
{
    prepareChip();
    const std::string base = "/tmp/kvx_pin_bench_" + std::to_string(::getpid());
    {
        std::ofstream out(base + ".PIN", std::ios::binary);
        out << "P01 PH TRUE\n";
        for (long i = 1; i < state.range(0); ++i)
            out << (i % 2 != 0 ? "P00 PL P01\n" : "P00 PH P01\n");
    }
    Sim_Load_Pin_File(base + ".ASM");
    for (auto _ : state)
        Sim_Stim_Reapply();
    std::remove((base + ".PIN").c_str());
    kvx::resetPinStimulus();
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_StimulusAtReset)
    ->RangeMultiplier(2)
    ->Range(6000, 48000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
