// The Run window record's words kept by the run loops.
#include "sim/run_record.h"

#include "sim/lcd_display.h"
#include "sim/pin_stimulus.h"
#include "sim/timers.h"

// Read by the source view's key messages on the user-interface thread: outside the chip record.
std::atomic<std::uint32_t> g_SimRunCounter{0};
std::atomic<int> g_SimRunStatus{0};
RUN_FIGURES g_RunFigures;

namespace {

std::atomic<kvx::RunStatusHook> g_RunStatusHook{nullptr};

}  // namespace

void Sim_Set_Run_Status(int code)
{
    if (code <= 2 && g_SimRunStatus.load() == code)
        return;
    g_SimRunStatus = code;
    if (const kvx::RunStatusHook hook = g_RunStatusHook.load())
        hook(code);
}

void Sim_Load_Project_Extras(const std::string& mainPath)
{
    Sim_Load_Pin_File(mainPath);
    kvx::loadLcdPatternForDisplay(mainPath);
}

namespace kvx {

void installRunStatusHook(RunStatusHook hook)
{
    g_RunStatusHook = hook;
}

void publishRunFigures()
{
    g_RunFigures.cycles.store(g_SimCycles, std::memory_order_relaxed);
    g_RunFigures.elapsedMs.store(g_SimElapsedMs, std::memory_order_relaxed);
}

void resetRunRecord()
{
    g_SimCycles = 0;
    g_SimRunCounter = 0;
    g_SimRunStatus = 0;
    g_RunFigures.cycles = 0;
    g_RunFigures.elapsedMs = 0;
}

}  // namespace kvx
