// The simulator's trace ring and the operand history.
#include "sim/trace.h"

#include "asm/arena.h"
#include "services/debugger_services.h"
#include "sim/run_record.h"
#include "sim/services.h"


namespace {

// Entries the review position leaves out of a wrapped ring, so that undoing never reaches the
// entries the head is about to overwrite.
constexpr std::uint32_t kWrappedReserve = 8;

std::uint32_t nextIndex(std::uint32_t index)
{
    index += 3;
    return index >= kTraceWordCount ? 0 : index;
}

std::uint32_t previousIndex(std::uint32_t index)
{
    return index == 0 ? kTraceWordCount - 3 : index - 3;
}

// After any change of the indices: the inline record path is left at the ring's last entry, or
// at once while the read index is behind the head.
void syncSlowIndex()
{
    const SIM_TRACE& t = g_SimTrace;
    g_TraceSlowIndex = t.readIndex == t.writeIndex ? kTraceLastEntry : t.writeIndex;
}

TRACE_ENTRY entryAt(std::uint32_t index)
{
    return {g_SimTrace.words[index], g_SimTrace.words[index + 1], g_SimTrace.words[index + 2]};
}

// Writes at the head; the read index follows the head unless a review holds it behind.
void writeAtHead(const TRACE_ENTRY& e)
{
    SIM_TRACE& t = g_SimTrace;
    const bool atHead = t.readIndex == t.writeIndex;
    t.words[t.writeIndex] = e.pc;
    t.words[t.writeIndex + 1] = e.value;
    t.words[t.writeIndex + 2] = e.status;
    t.writeIndex = nextIndex(t.writeIndex);
    if (t.writeIndex == 0)
        g_SimTraceWrapped = 1;
    if (atHead)
        t.readIndex = t.writeIndex;
    syncSlowIndex();
}

}  // namespace

void Sim_Trace_Record_Raw(std::uint32_t first, std::uint32_t second, std::uint32_t tag)
{
    writeAtHead({first, second, tag});
}

void Sim_Trace_Record_Event(std::uint32_t bits, std::uint32_t second, std::uint32_t tag)
{
    // A replay never writes one, not even once its read index has met the head within the
    // step: the event was recorded when the step first ran.
    if (g_TraceReplaying != 0 || g_SimTrace.readIndex != g_SimTrace.writeIndex) {
        if (g_SimTrace.readIndex != g_SimTrace.writeIndex) {
            g_SimTrace.readIndex = nextIndex(g_SimTrace.readIndex);
            syncSlowIndex();
        }
        return;
    }
    writeAtHead({bits, second, tag});
}

TRACE_ENTRY Sim_Trace_Pop(bool forward)
{
    SIM_TRACE& t = g_SimTrace;
    if (forward) {
        const TRACE_ENTRY e = entryAt(t.readIndex);
        t.readIndex = nextIndex(t.readIndex);
        syncSlowIndex();
        return e;
    }
    t.readIndex = previousIndex(t.readIndex);
    syncSlowIndex();
    return entryAt(t.readIndex);
}

void Sim_Clear_Trace()
{
    g_SimTrace.readIndex = 0;
    g_SimTrace.writeIndex = 0;
    g_SimTraceWrapped = 0;
    g_TraceSlowIndex = kTraceLastEntry;
    g_TraceReplaying = 0;
    Sim_Clear_Operand_History();
}

std::uint32_t Sim_Trace_Position()
{
    if (g_DebugConnected == 0)
        return 0;
    const std::uint32_t read = g_SimTrace.readIndex;
    const std::uint32_t write = g_SimTrace.writeIndex;
    if (g_SimTraceWrapped == 0)
        return ((read << 16) + write) / 3;
    std::uint32_t d = read - write;
    if (read <= write)
        d += kTraceWordCount;
    const std::uint32_t review = d / 3 - kWrappedReserve;
    return review << 16 | (kTraceEntryCount - kWrappedReserve);
}

bool Sim_Trace_Can_Step(bool forward)
{
    if (g_DebugConnected == 0)
        return false;
    if (forward)
        return g_SimTrace.readIndex != g_SimTrace.writeIndex;
    const auto review = static_cast<std::int16_t>(Sim_Trace_Position() >> 16);
    return review > 0;
}

void Sim_Push_Operand_History(std::uint32_t address)
{
    if (address == 0xFFFFFFFFu)
        return;
    g_OperandHistory.entries[g_OperandHistory.position] = address;
    if (++g_OperandHistory.position >= kOperandHistorySize) {
        g_OperandHistory.position = 0;
        g_OperandHistoryWrapped = 1;
    }
}

void Sim_Clear_Operand_History()
{
    g_OperandHistory = OPERAND_HISTORY{};
    g_OperandHistoryWrapped = 0;
}

namespace kvx {

TRACE_ENTRY tracePeekBack()
{
    return entryAt(previousIndex(g_SimTrace.readIndex));
}

TRACE_ENTRY tracePeekForward()
{
    return entryAt(g_SimTrace.readIndex);
}

void resetSimTrace()
{
    g_SimTrace = SIM_TRACE{};
    g_SimTraceWrapped = 0;
    g_TraceSlowIndex = kTraceLastEntry;
    g_TraceReplaying = 0;
    g_TraceSavedState = 0;
    g_TraceEventBits = 0;
    g_TraceEventWords[0] = 0;
    g_TraceEventWords[1] = 0;
    g_TraceOldValue = 0;
    Sim_Clear_Operand_History();
}

}  // namespace kvx
