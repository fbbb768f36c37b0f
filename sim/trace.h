// The simulator's trace: a ring of 4,096 entries that the executors fill before they change
// the state, walked backwards to undo instructions and forwards to replay them (trace review),
// and the history of recently used operand addresses.
#pragma once

#include <bit>
#include <cstdint>

#include "asm/arena.h"
#include "sim/run_record.h"
#include "sim/services.h"
#include "sim/sim_chip.h"

// One trace entry, three 32-bit words. An instruction entry holds the PC of the instruction, the
// old value of its destination and the status: low byte of g_SimCycles << 24 | PFLAG << 16 |
// INTRQ << 8 | (STKP AND 0x80). A raw entry holds two data words and a tag in the status word
// (kTraceTag...); instruction entries have the three tag bits clear.
struct TRACE_ENTRY {
    std::uint32_t pc = 0;
    std::uint32_t value = 0;
    std::uint32_t status = 0;
};

// Tags of raw entries.
inline constexpr std::uint32_t kTraceTagPorts = 1;      // ports before a change, PUSH/POP bytes
inline constexpr std::uint32_t kTraceTagStimulus = 2;   // ports after the pin stimulus changed
inline constexpr std::uint32_t kTraceTagEvent = 4;      // timer event of a clock tick
inline constexpr std::uint32_t kTraceTagMask = 7;

// The ring (SIM_TRACE, sim/sim_chip.h): the replay (read) index, the write index (the head) and
// the entries of kTraceEntryCount; indices count words and wrap at kTraceWordCount.
inline constexpr SIM_TRACE& g_SimTrace = g_SimChip.trace;
// The write index has wrapped once.
inline constexpr int& g_SimTraceWrapped = g_SimChip.traceWrapped;

// 1 while replaying forward, 0 while undoing.
inline constexpr int& g_TraceReplaying = g_SimChip.traceReplaying;
// The debugger state before trace review began.
inline constexpr int& g_TraceSavedState = g_SimChip.traceSavedState;
// The last timer-event entry popped during an undo: its bits and the two words after them.
inline constexpr std::uint32_t& g_TraceEventBits = g_SimChip.traceEventBits;
inline constexpr auto& g_TraceEventWords = g_SimChip.traceEventWords;
// The old value of the instruction entry being undone (read by the core's undo hook).
inline constexpr std::uint32_t& g_TraceOldValue = g_SimChip.traceOldValue;

// Recently used operand addresses (OPERAND_HISTORY, sim/sim_chip.h): a RAM address, or
// 0x20000000 + the ROM address for MOVC.
inline constexpr std::uint32_t kOperandRomFlag = 0x20000000;
inline constexpr OPERAND_HISTORY& g_OperandHistory = g_SimChip.operandHistory;
inline constexpr int& g_OperandHistoryWrapped = g_SimChip.operandHistoryWrapped;

// The write index at which a record leaves the inline path: the ring's last entry, where the
// head wraps, or the head itself while a review holds the read index behind it (a replay's
// records then only advance the read index). Kept by every change of the two indices.
inline constexpr std::uint32_t& g_TraceSlowIndex = g_SimChip.traceSlowIndex;

namespace kvx {
// The low byte of a cell of a state image, read as the one byte it is.
inline std::uint32_t cellLowByte(const std::int32_t* ram, int address)
{
    constexpr int kLowByte = std::endian::native == std::endian::little ? 0 : 3;
    return reinterpret_cast<const unsigned char*>(ram + address)[kLowByte];
}

// An instruction entry's status as one word: low byte of the cycle counter << 24 | PFLAG << 16 |
// INTRQ << 8 | (STKP AND 0x80).
inline std::uint32_t traceStatus(std::uint32_t cycles, const std::int32_t* ram)
{
    return (cycles << 24) | cellLowByte(ram, 0x86) << 16 | cellLowByte(ram, 0xC8) << 8 |
           (cellLowByte(ram, 0xDF) & 0x80);
}

// Stores an instruction entry's status (low byte of the cycle counter << 24 | PFLAG << 16 |
// INTRQ << 8 | (STKP AND 0x80)), from the cycle counter and the state image given, into the
// entry's third word one byte at a time: each byte is read and stored as it is, with no shifts
// and no merging.
[[gnu::always_inline]] inline void storeTraceStatus(std::uint32_t* word, std::uint32_t cycles,
                                                    const std::int32_t* ram)
{
    constexpr bool kLittle = std::endian::native == std::endian::little;
    auto* bytes = reinterpret_cast<unsigned char*>(word);
    bytes[kLittle ? 3 : 0] = static_cast<unsigned char>(cycles);
    bytes[kLittle ? 2 : 1] = static_cast<unsigned char>(cellLowByte(ram, 0x86));
    bytes[kLittle ? 1 : 2] = static_cast<unsigned char>(cellLowByte(ram, 0xC8));
    bytes[kLittle ? 0 : 3] = static_cast<unsigned char>(cellLowByte(ram, 0xDF) & 0x80);
}

// The instruction entry of Sim_Trace_Record with the PC of the instruction given, so that an
// executor which has the PC at hand does not read it again after its own stores. Every
// instruction calls it, so it is written out here: one test of the head covers both the wrap
// and a replay.
[[gnu::always_inline]] inline void traceRecordAt(std::uint32_t pc, std::uint32_t oldValue)
{
    SIM_TRACE& t = g_SimTrace;
    const std::uint32_t head = t.writeIndex;
    std::uint32_t next = head + 3;
    if (head == g_TraceSlowIndex) [[unlikely]] {
        if (t.readIndex != head) {
            // A replay: only the read index advances; once it meets the head, the inline path
            // takes over again.
            const std::uint32_t read = t.readIndex + 3;
            t.readIndex = read >= kTraceWordCount ? 0 : read;
            if (t.readIndex == head)
                g_TraceSlowIndex = kTraceLastEntry;
            return;
        }
        next = 0;
        g_SimTraceWrapped = 1;
    }
    std::uint32_t* e = t.words + head;
    e[0] = pc;
    e[1] = oldValue;
    storeTraceStatus(e + 2, g_SimCycles, g_SimRam);
    t.writeIndex = next;
    t.readIndex = next;
}

// The head of the trace kept in a register by a loop that records instruction after instruction
// (Go's own executor forms): the ring's indices lag behind until put() writes them back, which
// must come before anything else reads the trace or records into it; take() reads them again
// afterwards. The wrap and a replay leave the held head for the ring's own record.
class TraceHead {
public:
    TraceHead() { take(); }

    // The head as a pointer to its entry, so that a record needs no address arithmetic.
    void take()
    {
        at_ = g_SimTrace.words + g_SimTrace.writeIndex;
        slow_ = g_SimTrace.words + g_TraceSlowIndex;
    }

    // Only a head that moved is written: a replay's read index stays where it is.
    void put() const
    {
        const auto head = static_cast<std::uint32_t>(at_ - g_SimTrace.words);
        if (head != g_SimTrace.writeIndex) {
            g_SimTrace.writeIndex = head;
            g_SimTrace.readIndex = head;
        }
    }

    // Sim_Trace_Record with the PC, the cycle counter and the state image at hand.
    [[gnu::always_inline]] void record(std::uint32_t pc, std::uint32_t oldValue,
                                       std::uint32_t cycles, const std::int32_t* ram)
    {
        recordStatus(pc, oldValue, cycles, traceStatus(cycles, ram));
    }

    // The same with the entry's status word already made (traceStatus) by a loop that keeps it
    // up to date; the ring's own record, at the wrap or in a replay, takes the cycle counter
    // from g_SimCycles.
    [[gnu::always_inline]] void recordStatus(std::uint32_t pc, std::uint32_t oldValue,
                                             std::uint32_t cycles, std::uint32_t status)
    {
        if (at_ == slow_) [[unlikely]] {
            g_SimCycles = cycles;
            put();
            traceRecordAt(pc, oldValue);
            take();
            return;
        }
        at_[0] = pc;
        at_[1] = oldValue;
        at_[2] = status;
        at_ += 3;
    }

private:
    std::uint32_t* at_ = nullptr;
    const std::uint32_t* slow_ = nullptr;
};
}  // namespace kvx

// Called by an executor before it changes the state, with the destination's old value: during
// a replay only the read index advances; otherwise an instruction entry is written at the head.
inline void Sim_Trace_Record(std::uint32_t oldValue)
{
    kvx::traceRecordAt(g_Pc, oldValue);
}
// Writes a raw entry at the head.
void Sim_Trace_Record_Raw(std::uint32_t first, std::uint32_t second, std::uint32_t tag);
// A timer event of the clock tick ({bits, 0, 4}): written outside a replay, else the read index
// advances over it.
void Sim_Trace_Record_Event(std::uint32_t bits, std::uint32_t second, std::uint32_t tag);
// Forward: the entry at the read index, which advances; backward: the read index steps back one
// entry (from 0 to the end of the ring) and the entry there is returned.
TRACE_ENTRY Sim_Trace_Pop(bool forward);
// Both indices 0, the wrap flag clear, the operand history cleared.
void Sim_Clear_Trace();
// 0 without a connected session; else the review position in the high half (a signed count)
// and the entry count in the low half ("Trace: % 5d/% 5d").
std::uint32_t Sim_Trace_Position();
// Whether the trace can move: forward while the read index is behind the head, backward while
// the review position is above 0; false without a connected session.
bool Sim_Trace_Can_Step(bool forward);

// Stores an operand address (-1 is ignored); the position wraps from 64 to 0.
void Sim_Push_Operand_History(std::uint32_t address);
void Sim_Clear_Operand_History();

namespace kvx {

// The tag of an entry (0 for an instruction entry).
inline std::uint32_t traceTag(const TRACE_ENTRY& e)
{
    return e.status & kTraceTagMask;
}

// The entry just behind the read index, without moving it.
TRACE_ENTRY tracePeekBack();
// The entry at the read index, without moving it.
TRACE_ENTRY tracePeekForward();

// Restores the trace, the review words and the operand history to their start values.
void resetSimTrace();

}  // namespace kvx
