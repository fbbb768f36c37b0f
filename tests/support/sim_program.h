// Running small assembled programs on the simulator: a source assembled for a test chip of a
// core variant, the chip's executors installed, the chip reset, and single steps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/keywords.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "services/debugger_services.h"
#include "sim/chip_state.h"
#include "sim/errors.h"
#include "sim/execute.h"
#include "sim/run_loops.h"
#include "sim/services.h"
#include "sim/timers.h"
#include "sim/trace.h"
#include "support/source_build.h"
#include "support/source_setup.h"

namespace kvxtest {

// The three core variants the simulator runs.
enum class Core { Standard, Pic, Wide };

inline const char* coreName(Core core)
{
    switch (core) {
    case Core::Standard: return "Standard";
    case Core::Pic: return "Pic";
    case Core::Wide: return "Wide";
    }
    return "";
}

// The test chip of a core variant, as the words after CHIP: 16K words of code and 256 bytes
// of RAM; described with every system register readable and writable, except the wide core,
// which only the chip database has.
inline const char* simTestChip(Core core)
{
    switch (core) {
    case Core::Standard: return "KVXTD16K";
    case Core::Pic: return "KVXTPIC, PIC";
    case Core::Wide: return "KVXTW16K";
    }
    return "";
}

// OSCM in the watchdog-rate layout that most chips of the database have, for the adjust step
// of SimProgram::load: the described test chip has the CPU-mode layout, in which an OSCM value
// that sets a watchdog rate there would stop the clock instead.
inline void watchdogRateLayout()
{
    g_OscmCpuMode = 0;
}

// Number of error messages of the last assembly.
inline int assemblyErrors()
{
    int n = 0;
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        n += g_MessageList.GetAt(i).type == kMessageError ? 1 : 0;
    }
    return n;
}

// A fixture that assembles a source for a core variant's test chip, installs the chip on the
// simulator and resets it.
class SimProgram {
public:
    SimProgram() : build_("sim" + std::to_string(++instances())) {}

    // Assembles text (lines separated by "\n") and resets the simulated chip. The chip
    // parameters can be changed through adjust before the assembly selects the chip.
    template <typename Adjust>
    void load(Core core, const std::string& text, Adjust adjust)
    {
        resetSourceBuild();
        build_.chip = simTestChip(core);
        build_.afterChip = adjust;
        build_.assemble(text);
        ASSERT_EQ(assemblyErrors(), 0) << "the test source must assemble";
        start();
    }

    void load(Core core, const std::string& text)
    {
        load(core, text, [] {});
    }

    // Installs the chip's executors and resets it, with the usual clocks.
    static void start()
    {
        g_HighClockHz = 895000;
        g_LowClockHz = 8192;
        std::fill_n(g_SimRam, kSimRamCells, 0);
        Sim_Install_Chip();
        kvx::resetSimTimers();
        g_SimCycles = 0;
        g_SimResetHook();
        Sim_Clear_Trace();
        g_StopRequest = 0;
        g_SimErrorCode = -1;
        g_SimErrorFlag = 0;
        g_SimWarningFlag = 0;
    }

    // One instruction (or the interrupt entry that the run loop would take instead).
    static void step()
    {
        g_PcAtStep = g_Pc;
        if (g_SimIrqPendingHook()) {
            g_SimEnterIrqHook();
            return;
        }
        Sim_Execute_One();
    }

    static void steps(int n)
    {
        for (int i = 0; i < n; ++i) step();
    }

    static int ram(int address) { return g_SimRam[address] & 0xFF; }

private:
    // Programs of one test each have a folder of their own.
    static int& instances()
    {
        static int n = 0;
        return n;
    }

    SourceBuild build_;
};

// A debug session opened and stopped on the loaded program, as connecting leaves it.
inline void openStoppedSession()
{
    g_DebugSession = 1;
    g_DebugConnected = 1;
    g_DebugState = kDbgStopped;
    kvx::resetSimErrors();
    kvx::resetRunLoops();
    g_StopRequest = 0;
}

// The session closed, with nothing of the test's run left behind.
inline void closeSession()
{
    g_DebugSession = 0;
    g_DebugConnected = 0;
    g_DebugState = 0;
    g_StopRequest = 0;
    kvx::resetSimErrors();
    Sim_Clear_Trace();
}

}  // namespace kvxtest
