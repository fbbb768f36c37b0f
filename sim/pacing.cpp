// Pacing calls of the run loops and the step event.
#include "sim/pacing.h"

#include "platform/threads.h"
#include "sim/execute.h"
#include "sim/run_record.h"


namespace {

kvx::Event& stepEvent()
{
    static kvx::Event event(false, false);
    return event;
}

}  // namespace

void Sim_Pace_Halt()
{
    --g_SimCycles;
}

void Sim_Sound_Enable(int on)
{
    g_GoMode = on;
}

void Sim_Step_Event(int wait)
{
    if (wait != 0)
        stepEvent().wait();
    else
        stepEvent().set();
}

namespace kvx {

void resetPacing()
{
    g_PacingMode = 2;
    stepEvent().reset();
}

}  // namespace kvx
