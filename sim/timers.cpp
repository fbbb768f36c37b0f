// The clock tick and its reverse, the timers, time base, watchdog and A/D conversion time,
// the core's reset and interrupt entry, and the rescaling of the time counters.
#include "sim/timers.h"

#include <algorithm>

#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "sim/chip_state.h"
#include "sim/execute.h"
#include "sim/errors.h"
#include "sim/trace.h"


namespace {

// The countdown's value when it was last computed or caught up.
constexpr auto& g_TickSpan = g_SimChip.tickSpan;
// What each cycle of the core adds to the time base (1 when it counts the core's clock) and to
// the watchdog ticks (1 when the watchdog counts the core's cycles).
constexpr auto& g_TimeBaseStep = g_SimChip.timeBaseStep;
constexpr auto& g_WdtTickStep = g_SimChip.wdtTickStep;

// A time accumulator and the remainder kept when the core changes oscillator.
using Accumulator = kvx::SimTimeAccumulator;
constexpr auto& g_MsAccum = g_SimChip.msAccum;
constexpr auto& g_OtherAccum = g_SimChip.otherAccum;
constexpr auto& g_WdtAccum = g_SimChip.wdtAccum;
// T0 counts at its events only (kvx::countT0AtEvents).
constexpr auto& g_T0AtEvents = g_SimChip.t0AtEvents;

constexpr int kErrorWatchdog = 10;
constexpr int kErrorIrqStack = 2;

// Whole divisors the accumulator reached; they are taken out of it.
int takeDivisors(Accumulator& acc)
{
    if (acc.value < g_TickDivisor) return 0;
    const std::int64_t n = acc.value / g_TickDivisor;
    acc.value -= n * g_TickDivisor;
    return static_cast<int>(n);
}

// The reverse: divisors added back until the accumulator holds at least `amount`, then the
// amount taken out.
int giveDivisors(Accumulator& acc, std::int64_t amount)
{
    int n = 0;
    if (acc.value < amount) {
        const std::int64_t missing = amount - acc.value;
        n = static_cast<int>((missing + g_TickDivisor - 1) / g_TickDivisor);
        acc.value += static_cast<std::int64_t>(n) * g_TickDivisor;
    }
    acc.value -= amount;
    return n;
}

bool watchdogAccumulates()
{
    return g_WdtClockSource == 2 ||
           (g_WdtClockSource <= 1 && g_WdtClockSource != g_ClockMode);
}

// The time base counts the other oscillator's ticks only while the watchdog runs on a clock
// other than the core's; otherwise those ticks change nothing and are no event.
bool otherTicksCount()
{
    return g_WdtClockSource != g_ClockMode;
}

void requestInterrupt(int bit)
{
    if (Sim_Oscm_Cpu_Mode_Chip() || (*g_RegInten & bit)) {
        *g_RegIntrq |= static_cast<std::uint8_t>(bit);
        g_TickEvent = 1;
    }
}

// TC0 or TC1 for one cycle; returns the event bit when the counter reached its reload value.
int countTimer(SIM_TIMER& timer, std::uint32_t& prescale, std::uint8_t* counter, std::uint8_t reload,
               int irqBit, int eventBit)
{
    if (!timer.enabled || timer.external) return 0;
    if ((++prescale & timer.prescaleMask) != 0) return 0;
    ++*counter;
    int event = 0;
    if (*counter != 0 && *counter == reload && timer.autoReload) event = eventBit;
    if (*counter == 0) {
        requestInterrupt(irqBit);
        if (timer.autoReload) *counter = reload;
    }
    return event;
}

void uncountTimer(const SIM_TIMER& timer, std::uint32_t& prescale, std::uint8_t* counter,
                  std::uint8_t reload, int eventBit)
{
    if (!timer.enabled || timer.external) return;
    if ((prescale & timer.prescaleMask) == 0) {
        if (timer.autoReload && *counter == reload && !(g_TraceEventBits & eventBit)) {
            *counter = 0xFF;
        } else {
            --*counter;
        }
    }
    --prescale;
}

// A watchdog tick that has been counted: the end of a period advances the watchdog count.
void checkWatchdogTick()
{
    if (!g_WdtEnabled || (g_WdtTicks & static_cast<std::uint32_t>(g_WdtPeriod - 1)) != 0) return;
    if (++g_WdtCount > 15) {
        Sim_Error_Stop(kErrorWatchdog);
        g_TickEvent = 1;
    }
}

// The time base has counted the core's cycles already (countCoreCycles); the other
// oscillator's ticks are added here.
void tickTimeBase(int otherTicks)
{
    if (otherTicksCount()) g_TimeBase += otherTicks;
    if (g_TimeBase > 4095) {
        g_TimeBase &= 4095;
        if ((*g_RegInten & 0x80) && (*g_IntMaskPtr & 0x80)) {
            *g_RegIntrq |= 0x80;
            g_TickEvent = 1;
        }
    }
}

void tickAdc()
{
    if (g_AdcCountdown != 0 && --g_AdcCountdown == 0) {
        g_SimRam[0xB1] = (g_SimRam[0xB1] & ~0x40) | 0x20;
    }
}

void rescale(Accumulator& acc, std::int64_t from, std::int64_t to)
{
    if (to <= 0) return;
    const std::int64_t total = acc.value * from + acc.remainder;
    acc.value = total / to;
    acc.remainder = total % to;
}

void rescaleAll(std::int64_t from, std::int64_t to)
{
    rescale(g_MsAccum, from, to);
    rescale(g_OtherAccum, from, to);
    rescale(g_WdtAccum, from, to);
}

int rate(int hz)
{
    return std::max(hz, 1);
}

// The work of one cycle beyond counting; the cycle counter, the time base of the core's clock
// and the watchdog ticks of the core's clock have been advanced by Sim_Clock_Tick.
void cycleWork()
{
    g_MsAccum.value += 1000;
    g_SimElapsedMs += static_cast<std::uint32_t>(takeDivisors(g_MsAccum));
    int otherTicks = 0;
    if (g_OtherClockRate != 0) {
        g_OtherAccum.value += g_OtherClockRate;
        otherTicks = takeDivisors(g_OtherAccum);
    }
    tickTimeBase(otherTicks);
    if (watchdogAccumulates()) {
        g_WdtAccum.value += g_WdtSourceRate;
        for (int n = takeDivisors(g_WdtAccum); n > 0; --n) {
            ++g_WdtTicks;
            checkWatchdogTick();
        }
    } else {
        checkWatchdogTick();
    }
    if (g_T0Timer.enabled && (++g_T0Prescale & g_T0Timer.prescaleMask) == 0) {
        if (++*g_RegT0c == 0) requestInterrupt(0x10);
    }
    const int events = countTimer(g_Tc0Timer, g_Tc0Prescale, g_RegTc0c, *g_RegTc0r, 0x20, 4) |
                       countTimer(g_Tc1Timer, g_Tc1Prescale, g_RegTc1c, *g_RegTc1r, 0x40, 2);
    if (events != 0) Sim_Trace_Record_Event(static_cast<std::uint32_t>(events), 0, 4);
    tickAdc();
}

// The time base and the watchdog ticks of the core's own clock for that many cycles.
void countCoreCycles(int cycles)
{
    g_TimeBase += g_TimeBaseStep * cycles;
    g_WdtTicks += g_WdtTickStep * static_cast<std::uint32_t>(cycles);
}

// Timer T0 over quiet cycles: its prescaler advances and the counter counts each prescaler
// period that ends among them; none of them reaches the counter's overflow, which is an event.
void catchUpT0(int cycles)
{
    if (!g_T0Timer.enabled || !g_T0AtEvents) return;
    const std::uint32_t periods =
        ((g_T0Prescale & g_T0Timer.prescaleMask) + static_cast<std::uint32_t>(cycles)) /
        (g_T0Timer.prescaleMask + 1);
    g_T0Prescale += static_cast<std::uint32_t>(cycles);
    *g_RegT0c = static_cast<std::uint8_t>(*g_RegT0c + periods);
}

// Quiet cycles: no accumulator reaches the divisor and T0 does not overflow, so each only adds
// its rate.
void catchUp(int cycles)
{
    if (cycles <= 0) return;
    catchUpT0(cycles);
    g_MsAccum.value += 1000LL * cycles;
    g_OtherAccum.value += static_cast<std::int64_t>(g_OtherClockRate) * cycles;
    if (watchdogAccumulates()) {
        g_WdtAccum.value += static_cast<std::int64_t>(g_WdtSourceRate) * cycles;
    }
}

constexpr int kNoEvent = 1 << 30;

// Cycles until an accumulator that grows by add per cycle reaches the divisor.
int cyclesUntilDivisor(const Accumulator& acc, std::int64_t add)
{
    if (add <= 0) return kNoEvent;
    const std::int64_t need = g_TickDivisor - acc.value;
    if (need <= 0) return 1;
    return static_cast<int>(std::min<std::int64_t>((need + add - 1) / add, kNoEvent));
}

// T0 is no event before its counter overflows: its count is caught up with the other quiet
// cycles (and whenever the program reads or writes it).
bool countsEveryCycle()
{
    return (g_T0Timer.enabled && !g_T0AtEvents) || (g_Tc0Timer.enabled && !g_Tc0Timer.external) ||
           (g_Tc1Timer.enabled && !g_Tc1Timer.external) || g_AdcCountdown != 0;
}

// Ticks of the other oscillator that nothing counts are dropped from its accumulator, as each
// cycle would have taken them out.
void dropUncountedTicks()
{
    if (!otherTicksCount()) takeDivisors(g_OtherAccum);
}

// The cycle at which T0's counter overflows: the end of the current prescaler period, then a
// period for each count left to 0FFh.
int cyclesUntilT0Overflow()
{
    if (!g_T0Timer.enabled || !g_T0AtEvents) return kNoEvent;
    const std::uint32_t period = g_T0Timer.prescaleMask + 1;
    const std::uint32_t first = period - (g_T0Prescale & g_T0Timer.prescaleMask);
    return static_cast<int>(first + (0xFFu - *g_RegT0c) * period);
}

int cyclesToNextEvent()
{
    if (countsEveryCycle()) return 1;
    int cycles = std::min(cyclesUntilDivisor(g_MsAccum, 1000), cyclesUntilT0Overflow());
    if (otherTicksCount())
        cycles = std::min(cycles, cyclesUntilDivisor(g_OtherAccum, g_OtherClockRate));
    if (g_WdtClockSource == g_ClockMode) cycles = std::min(cycles, 4096 - (g_TimeBase & 4095));
    if (watchdogAccumulates()) {
        cycles = std::min(cycles, cyclesUntilDivisor(g_WdtAccum, g_WdtSourceRate));
    } else if (g_WdtEnabled && g_WdtPeriod > 0) {
        const auto period = static_cast<std::uint32_t>(g_WdtPeriod);
        cycles = std::min(cycles, static_cast<int>(period - (g_WdtTicks & (period - 1))));
    }
    return std::max(cycles, 1);
}

}  // namespace

void Sim_Clock_Event()
{
    countCoreCycles(g_TickSpan);
    catchUp(g_TickSpan - 1);
    cycleWork();
    kvx::retimeSimClock();
}

void kvx::syncSimClock()
{
    countCoreCycles(g_TickSpan - g_TickCountdown);
    catchUp(g_TickSpan - g_TickCountdown);
    dropUncountedTicks();
    g_TickSpan = g_TickCountdown;
}

void kvx::countT0AtEvents(bool on)
{
    const SimClockChange change;
    g_T0AtEvents = on ? 1 : 0;
}

void kvx::retimeSimClock()
{
    g_TimeBaseStep = g_WdtClockSource == g_ClockMode ? 1 : 0;
    g_WdtTickStep = watchdogAccumulates() ? 0 : 1;
    g_TickCountdown = g_TickSpan = cyclesToNextEvent();
}

void Sim_Clock_Untick()
{
    const kvx::SimClockChange change;
    g_SimElapsedMs -= static_cast<std::uint32_t>(giveDivisors(g_MsAccum, 1000));
    int otherTicks = 0;
    if (g_OtherClockRate != 0) otherTicks = giveDivisors(g_OtherAccum, g_OtherClockRate);
    g_TimeBase = (g_TimeBase - (g_WdtClockSource == g_ClockMode ? 1 : otherTicks)) & 4095;
    g_WdtTicks -= watchdogAccumulates()
                      ? static_cast<std::uint32_t>(giveDivisors(g_WdtAccum, g_WdtSourceRate))
                      : 1u;
    if (g_T0Timer.enabled) {
        if ((g_T0Prescale & g_T0Timer.prescaleMask) == 0) --*g_RegT0c;
        --g_T0Prescale;
    }
    uncountTimer(g_Tc0Timer, g_Tc0Prescale, g_RegTc0c, *g_RegTc0r, 4);
    uncountTimer(g_Tc1Timer, g_Tc1Prescale, g_RegTc1c, *g_RegTc1r, 2);
    --g_SimCycles;
}

void Sim_Derive_Timer(int modeAddress)
{
    const kvx::SimClockChange change;
    SIM_TIMER& timer = modeAddress == 0xD8 ? g_T0Timer : modeAddress == 0xDA ? g_Tc0Timer
                                                                            : g_Tc1Timer;
    const int mode = g_SimRam[modeAddress] & g_RegWriteMask[modeAddress - kSysRegFirst];
    timer.prescaleMask = (1 << (8 - ((mode >> 4) & 7))) - 1;
    timer.enabled = (mode & 0x80) != 0;
    timer.external = (mode & 0x08) != 0;
    timer.autoReload = (mode & 0x04) != 0;
}

void Sim_Reset_Core()
{
    const kvx::SimClockChange change;
    g_Pc = 0;
    g_T0Prescale = g_Tc0Prescale = g_Tc1Prescale = 0;
    g_TimeBase = 0;
    g_WdtCount = 0;
    g_WdtTicks = 0;
    g_WdtEnabled = g_CoreIsWide ? 0 : (g_CodeOptionWords & 1) == 0;
    g_IrqVector6 = 0;
    kvx::resetPortState();
    for (std::uint8_t& b : g_PushSave) b = 0;
    if (g_CoreIsWide) {
        for (int plane = 0x1000; plane < 0x2000; plane += 0x400) g_SimRam[plane] = 0;
    }
    g_PortStaging = 0;
    g_RegStaging = 0;
    g_OscmStaging &= 0xE0;
    for (int address = 0x80; address <= 0xFF; ++address) {
        const SYSREG_ENTRY& row = g_SysRegTable[address - 0x80];
        g_SimRam[address] = (g_SimRam[address] & row.keepMask) + row.resetValue;
        if (row.write != nullptr) row.write(address);
    }
}

bool Sim_Interrupt_Pending()
{
    return (*g_RegStkp & 0x80) && (*g_RegIntrq & *g_RegInten & *g_IntMaskPtr) != 0;
}

void Sim_Enter_Interrupt()
{
    if (!Sim_Push(g_Pc)) {
        Sim_Error_Stop(kErrorIrqStack);
        return;
    }
    *g_RegStkp &= 0x7F;
    g_Pc = g_IrqVector6 ? 6 : 8;
    Sim_Clock_Tick();
    Sim_Clock_Tick();
    Sim_Clock_Tick();
}

void Sim_Cycles_To_High_Clock()
{
    const kvx::SimClockChange change;
    rescaleAll(rate(g_HighClockHz), rate(g_LowClockHz));
    g_ClockMode = 0;
    g_TickDivisor = rate(g_HighClockHz);
}

void Sim_Cycles_To_Low_Clock()
{
    const kvx::SimClockChange change;
    rescaleAll(rate(g_LowClockHz), rate(g_HighClockHz));
    g_ClockMode = 1;
    g_TickDivisor = rate(g_LowClockHz);
}

void Sim_Reset_Elapsed_Time()
{
    const kvx::SimClockChange change;
    g_ClockMode = 0;
    g_TickDivisor = rate(g_HighClockHz);
    g_SimElapsedMs = 0;
    g_MsAccum = {};
    g_OtherAccum = {};
    g_WdtAccum = {};
}

namespace kvx {

void resetSimTimers()
{
    Sim_Reset_Elapsed_Time();
    g_T0Prescale = g_Tc0Prescale = g_Tc1Prescale = 0;
    g_TimeBase = 0;
    g_WdtTicks = 0;
    g_T0Timer = {};
    g_Tc0Timer = {};
    g_Tc1Timer = {};
    g_AdcCountdown = 0;
    g_TickEvent = 0;
    g_IrqVector6 = 0;
    g_SimResetHook = Sim_Reset_Core;
    g_SimIrqPendingHook = Sim_Interrupt_Pending;
    g_SimEnterIrqHook = Sim_Enter_Interrupt;
    g_SimUndoHook = Sim_Undo_Instruction;
    retimeSimClock();
}

}  // namespace kvx
