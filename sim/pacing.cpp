// Pacing of the run loops against the steady clock, the cycle-rate measurement and the step event.
#include "sim/pacing.h"

#include <chrono>
#include <thread>

#include "platform/threads.h"
#include "services/sim_services.h"
#include "sim/execute.h"
#include "sim/run_record.h"
#include "sim/timers.h"

int g_PacingBudget = kPacingBudgetUnit;
int g_PacingAccum = 0;
std::atomic<std::uint32_t> g_CyclesPerSecond{0};

namespace {

// The shown rate of the real-time pacing stays below eight digits.
constexpr std::uint32_t kShownRateLimit = 9'999'999;
constexpr std::uint32_t kDefaultRate = 1'000'000;

// The pacing's words; all of them belong to the run worker, which alone runs the pacing.
struct PacingState {
    kvx::PacingClock clock;
    bool hasCounter = false;
    // Rate R, window W = R / 5 cycles, window ticks T, half window, (W x frequency) mod R.
    std::int64_t rate = 0;
    std::uint32_t window = 0;
    std::int64_t windowTicks = 0;
    std::int64_t halfWindow = 0;
    std::int64_t windowRemainder = 0;
    // Real time: the cycle counter at the last call, the cycle-time accumulator, the clock time
    // the simulated cycles stand for, the last reading, the second mark, an eighth of a second.
    std::uint32_t lastCycles = 0;
    std::int64_t cycleTime = 0;
    std::int64_t target = 0;
    std::int64_t now = 0;
    std::int64_t secondMark = 0;
    std::int64_t eighth = 0;
    // Adaptive: the window mark (cycles), the previous reading, the error and its remainder.
    std::uint32_t windowMark = 0;
    std::int64_t previous = 0;
    std::int64_t error = 0;
    std::int64_t errorRemainder = 0;
    // The last measurement.
    std::uint32_t measureCycles = 0;
    std::int64_t measureTime = 0;
};

PacingState g_Pace;
kvx::PacingClock g_InstalledClock;
kvx::PacingHost g_PacingHost;

kvx::Event& stepEvent()
{
    static kvx::Event event(false, false);
    return event;
}

std::int64_t steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

void steadySleep(std::int64_t ticks)
{
    std::this_thread::sleep_for(std::chrono::nanoseconds(ticks));
}

std::int64_t readClock()
{
    return g_Pace.clock.now();
}

// The clock rate: R and the adaptive window derived from it (64-bit arithmetic).
void setRate(std::uint32_t rate)
{
    PacingState& p = g_Pace;
    if (!p.hasCounter) {
        g_PacingMode = 0;
        return;
    }
    p.rate = rate != 0 ? rate : kDefaultRate;
    p.window = static_cast<std::uint32_t>(p.rate / 5);
    const std::int64_t windowTime = static_cast<std::int64_t>(p.window) * p.clock.frequency;
    p.windowTicks = windowTime / p.rate;
    p.halfWindow = p.windowTicks / 2;
    p.windowRemainder = windowTime % p.rate;
}

// Cycles per second since the last measurement; the marks move to now.
std::uint32_t measure(std::int64_t now)
{
    PacingState& p = g_Pace;
    const std::uint32_t cycles = g_SimCycles;
    const std::int64_t took = now - p.measureTime;
    std::int64_t rate = 0;
    if (took > 0)
        rate = static_cast<std::int64_t>(cycles - p.measureCycles) * p.clock.frequency / took;
    p.measureCycles = cycles;
    p.measureTime = now;
    return static_cast<std::uint32_t>(rate > 0xFFFFFFFFll ? 0xFFFFFFFFll : rate);
}

void rateMeasured()
{
    if (g_PacingHost.rateMeasured != nullptr)
        g_PacingHost.rateMeasured();
}

// The real-time pacing's wait: the clock is read until it has reached the target. The cycle
// rate is measured whenever the second mark is passed; a simulation more than an eighth of a
// second behind gives the lost time up instead of racing to catch up. What is left beyond a
// short spin is slept, so that a paced run does not keep a processor busy: the target moves
// by the cycles alone, so a sleep that overshoots costs no simulated time.
void waitForTarget()
{
    PacingState& p = g_Pace;
    const std::int64_t spinTicks = p.clock.frequency / 20000;   // 50 microseconds
    for (;;) {
        const std::int64_t now = readClock();
        p.now = now;
        if (now >= p.secondMark) {
            do {
                p.secondMark += p.clock.frequency;
            } while (p.secondMark <= now);
            std::uint32_t rate = measure(now);
            if (rate > 10'000'000)
                rate = kShownRateLimit;
            g_CyclesPerSecond.store(rate, std::memory_order_relaxed);
            kvx::publishRunFigures();
            Sim_Set_Run_Status(5);
            rateMeasured();
        }
        if (now - p.target > p.eighth) {
            p.target = now - p.eighth;
            return;
        }
        if (now >= p.target)
            return;
        const std::int64_t left = p.target - now;
        if (left > 2 * spinTicks && p.clock.sleepTicks != nullptr)
            p.clock.sleepTicks(left - spinTicks);
    }
}

}  // namespace

void Sim_Reset_Pacing()
{
    PacingState& p = g_Pace;
    p.clock = g_InstalledClock;
    p.hasCounter = p.clock.now != nullptr && p.clock.frequency > 0;
    setRate(g_HighClockHz > 0 ? static_cast<std::uint32_t>(g_HighClockHz) : 0);
    g_CyclesPerSecond.store(0, std::memory_order_relaxed);
    g_PacingAccum = 0;
    p.lastCycles = g_SimCycles;
    p.windowMark = g_SimCycles;
    p.measureCycles = g_SimCycles;
    p.error = 0;
    p.errorRemainder = 0;
    p.cycleTime = 0;
    if (!p.hasCounter)
        return;
    const std::int64_t now = readClock();
    p.previous = now;
    p.secondMark = now;
    p.target = now;
    p.now = now;
    p.measureTime = now;
    p.eighth = p.clock.frequency >> 3;
}

void Sim_Pace_Real_Time()
{
    Lcd_Serve_Frame();
    PacingState& p = g_Pace;
    if (!p.hasCounter)
        return;
    const std::uint32_t cycles = g_SimCycles;
    p.cycleTime += static_cast<std::int64_t>(cycles - p.lastCycles) * p.clock.frequency;
    p.lastCycles = cycles;
    if (p.cycleTime >= p.rate) {
        p.target += p.cycleTime / p.rate;
        p.cycleTime %= p.rate;
    }
    if (p.now >= p.target)
        return;
    waitForTarget();
}

void Sim_Pace_Adaptive()
{
    Lcd_Serve_Frame();
    PacingState& p = g_Pace;
    if (!p.hasCounter || g_SimCycles - p.windowMark < p.window) {
        Sim_Pace_Budget();
        return;
    }
    p.windowMark += p.window;
    const std::int64_t now = readClock();
    const std::int64_t elapsed = now - p.previous;
    p.previous = now;
    p.error += elapsed - p.windowTicks;
    p.errorRemainder += p.windowRemainder;
    while (p.errorRemainder >= p.rate) {
        p.errorRemainder -= p.rate;
        --p.error;
    }
    std::int64_t correction;
    if (p.error > p.halfWindow) {
        p.error = 0;
        correction = 0;
    } else if (p.error > 0) {
        correction = p.error >> 1;
    } else {
        if (p.error < -p.halfWindow)
            p.error = -p.halfWindow;
        correction = p.error;
    }
    if (elapsed > 0) {
        const std::int64_t budget = (p.windowTicks - correction) * g_PacingBudget / elapsed;
        g_PacingBudget = static_cast<int>(budget > 0x3FFFFFFF ? 0x3FFFFFFF : budget) | 1;
    }
    if (now - p.secondMark >= p.clock.frequency) {
        while (now - p.secondMark >= p.clock.frequency)
            p.secondMark += p.clock.frequency;
        g_CyclesPerSecond.store(measure(now), std::memory_order_relaxed);
        kvx::publishRunFigures();
        rateMeasured();
    }
}

void Sim_Pace_Halt()
{
    --g_SimCycles;
    g_Pace.lastCycles = g_SimCycles - 1;
    Sim_Pace_Real_Time();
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

namespace sim {

int paceBudgetYield(int rest)
{
    while (rest > 0) {
        std::this_thread::yield();
        rest -= kPacingBudgetUnit;
    }
    return rest;
}

}  // namespace sim

PacingClock steadyPacingClock()
{
    PacingClock clock;
    clock.now = steadyNow;
    clock.frequency = 1'000'000'000;
    clock.sleepTicks = steadySleep;
    return clock;
}

void setPacingClock(const PacingClock& clock)
{
    g_InstalledClock = clock;
}

void startPacingClock()
{
    setPacingClock(steadyPacingClock());
}

bool pacingHasCounter()
{
    return g_InstalledClock.now != nullptr && g_InstalledClock.frequency > 0;
}

void installPacingHost(const PacingHost& host)
{
    g_PacingHost = host;
}

void resetPacing()
{
    g_PacingMode = 2;
    g_PacingBudget = kPacingBudgetUnit;
    g_PacingAccum = 0;
    g_CyclesPerSecond = 0;
    g_Pace = PacingState{};
    g_PacingHost = PacingHost{};
    stepEvent().reset();
}

}  // namespace kvx
