// Run control of the E.V.-board ICE: steps, the run loop, source-level requests, and the trace.
#include "ice/ev_run.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "asm/arena.h"
#include "ice/ev_chip_data.h"
#include "ice/ev_connect.h"
#include "ice/ev_link.h"
#include "ice/ev_program.h"
#include "ice/fpga_config.h"
#include "ice/usb_link.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"

// -1 means no target. Ice_Run_To_Address sets it for one run and puts the old value back;
// Ice_Ev_Go compares the PC with it after each stop.
std::int64_t g_IceRunTarget = -1;
std::uint32_t g_IceCycleBase = 0;
std::uint32_t g_TraceCount = 0;
std::uint32_t g_TraceReviewPos = 0;
std::uint32_t g_TraceSavedPc = 0;
int g_IceReviewing = 0;

namespace {

// Written over a program word to make the chip stop there. The ROM image keeps the real word, so a
// break is lifted by writing the image's word back.
constexpr std::uint16_t kBreakWord = 0x0010;
// An instruction handled by the debugger instead of the chip: kvx::runDebugCommand gets its
// address and returns the PC to go on from.
constexpr std::uint16_t kDebugCommandWord = 0x001F;

// This type is stepped with pulses of command 22, counts its trace pointer one further and reports
// cycles undivided; the branches on this test depend on that.
bool commandMode()
{
    return g_EvType == 17;
}

void sleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void stepPulse()
{
    Ice_Flush();
    sleepMs(3);
    Ice_Send_Command(22, 0, 0x20, 8);
    Ice_Send_Command(22, 0, 0x20, 0x0C);
    Ice_Flush();
    sleepMs(3);
    Ice_Send_Command(22, 0, 0x20, 0);
    Ice_Flush();
}

// Null for a PC beyond the address records, so callers must test the result before using it.
SRC_POS* posAt(std::uint32_t pc)
{
    return pc < kvx::kAddrRecordCount ? Asm_Src_Pos_At(pc) : nullptr;
}

bool hasLine(const SRC_POS* p)
{
    return p != nullptr && p->line != 0 && p->line < 0xFFFFFFFE;
}

// The file is compared too, since equal line numbers in two files are different lines. An address
// without a record matches nothing, which ends a step loop.
bool sameLine(std::uint32_t a, std::uint32_t b)
{
    const SRC_POS* pa = posAt(a);
    const SRC_POS* pb = posAt(b);
    return pa != nullptr && pb != nullptr && pa->line == pb->line && pa->file == pb->file;
}

// An attr of 77 or more marks an address whose word in program RAM is the break word, so it has to
// be lifted before the instruction there can execute.
bool breakWordAt(std::uint32_t pc)
{
    const SRC_POS* p = posAt(pc);
    return p != nullptr && p->attr >= 77;
}

// One machine step on every design: the source-level requests walk the line themselves, so a
// call on the line and a breakpoint inside it are seen instruction by instruction.
int stepMachine()
{
    return Ice_Ev_Single_Step();
}

bool stopsAt(kvx::StopTest stopTest)
{
    return stopTest != nullptr && stopTest(g_IcePc) != 0;
}

// The level is the low four bits of register 0xDF, with 0x0F read as level 0: 0x12 gives 2 and
// 0x1F gives 0. A failed read gives -1, which callers must keep apart from level 0.
int stackLevel()
{
    const int dfValue = Ice_Ev_Read_Reg(0xDF);
    return dfValue < 0 ? -1 : (dfValue & 0x0F) == 0x0F ? 0 : dfValue & 0x0F;
}

}  // namespace

// Matches 0xC000 and above and 0x3C00 to 0x3DFF. Step Into asks this before it executes the word,
// because afterwards the PC is already in the called routine.
bool Ice_Rom_Is_Call(std::uint16_t word)
{
    return word >= 0xC000 || (word >> 8) == 0x3C || (word >> 8) == 0x3D;
}

// Matches 0x0E00 to 0x0FFF and 0x3F00 to 0x3FFF.
bool Ice_Rom_Is_Return(std::uint16_t word)
{
    return (word & 0xFE00) == 0x0E00 || (word >> 8) == 0x3F;
}

int Ice_Ev_Single_Step()
{
    if (!Ice_Ev_Restore_State())
        return 0;
    if (commandMode()) {
        // A PC that was written since the last step costs one extra pulse before the one that
        // executes the instruction.
        if (g_EvPcWritten)
            stepPulse();
        stepPulse();
    } else {
        Ice_Send_Command(7, 0x0A, -1, -1);
    }
    return Ice_Ev_Check_Run_State();
}

int Ice_Ev_Run_Chip()
{
    if (!Ice_Ev_Restore_State())
        return 0;
    if (g_UsbInUse)
        Ice_Usb_Clear_Cache();
    Ice_Send_Command(7, 0, -1, -1);
    Ice_Send_Command(9, 1, -1, -1);
    // The first polls come quickly so that a short run ends without delay, then the wait settles
    // at the period. No sleep exceeds the period: with 20 ms the waits are 0, 2, 10, 20, 20 and so
    // on.
    const int schedule[] = {0, 2, 10, 50};
    std::size_t step = 0;
    const int period = std::max(1, kvx::iceWaitLimits().runPollMs);
    while (!g_StopRequest) {
        // Status bit 0x10 set means the chip has stopped by itself.
        if (Ice_In_Status() & 0x10)
            break;
        Ice_Flush();
        if (step < std::size(schedule)) {
            sleepMs(std::min(schedule[step++], period));
        } else {
            sleepMs(period);
        }
    }
    // Sent on both ways out of the loop, so that after a stop request the chip is halted before
    // its state is read.
    Ice_Send_Command(7, 0x80, -1, -1);
    return Ice_Ev_Check_Run_State();
}

void Ice_Set_Step_Range(std::uint32_t start, std::uint32_t end, int enter)
{
    if (g_EvAltBreak)
        return;
    // Addresses go out low byte first: 0x1234 is sent as 0x34, 0x12, 0x00. Only the start command
    // differs between the two kinds of range.
    Ice_Send_Command(enter ? 142 : 14, static_cast<int>(start & 0xFF),
                     static_cast<int>((start >> 8) & 0xFF), static_cast<int>((start >> 16) & 0xFF));
    Ice_Send_Command(15, static_cast<int>(end & 0xFF), static_cast<int>((end >> 8) & 0xFF),
                     static_cast<int>((end >> 16) & 0xFF));
}

void Ice_Clear_Step_Range()
{
    Ice_Send_Command(14, 0, 0, 0);
    Ice_Send_Command(15, 0xFF, 0xFF, -1);
}

// With the break unit, the address becomes a range of one and program RAM stays untouched.
// Otherwise the word itself is replaced, and clearing writes back the word of the ROM image.
void Ice_Set_Single_Break(std::uint32_t address, int set)
{
    if (g_EvSingleBreak) {
        if (set)
            Ice_Set_Step_Range(address, address, 1);
        else
            Ice_Clear_Step_Range();
        return;
    }
    Ice_Ev_Write_Rom_Word(address, set ? kBreakWord : Asm_Rom_Word(address));
}

int Ice_Ev_Step_Instruction(kvx::StopTest stopTest)
{
    const std::uint32_t pc0 = g_IcePc;
    if (Asm_Rom_Word(pc0) == kDebugCommandWord) {
        g_IcePc = kvx::runDebugCommand(pc0);
        return g_StopRequest ? 0 : 1;
    }
    const bool breakWord = breakWordAt(pc0);
    // The real word has to be in program RAM while the chip steps, or it would meet the break word
    // instead of the instruction.
    if (breakWord)
        Ice_Ev_Write_Rom_Word(pc0, Asm_Rom_Word(pc0));
    const int ok = stepMachine();
    if (breakWord && !g_StopRequest)
        Ice_Ev_Write_Rom_Word(pc0, kBreakWord);
    // A PC that did not move, as on a jump to itself, counts as stopped; otherwise a step loop on
    // that line would never end.
    if (!ok || g_StopRequest || g_IcePc == pc0)
        return 0;
    if (stopsAt(stopTest) || g_EvStopPending)
        return 0;
    return 1;
}

kvx::StopReason Ice_Ev_Step_Into(kvx::StopTest stopTest)
{
    const std::uint32_t start = g_IcePc;
    bool ok = true;
    do {
        // Read before the step, while the PC still points at the call. The loop ends after a call
        // even if the routine entered lies on the same source line.
        const bool call = Ice_Rom_Is_Call(Asm_Rom_Word(g_IcePc));
        ok = Ice_Ev_Step_Instruction(stopTest) != 0;
        if (!ok || call)
            break;
    } while (!g_StopRequest && sameLine(g_IcePc, start) && hasLine(posAt(g_IcePc)));
    Ice_Ev_After_Stop();
    if (g_StopRequest)
        return kvx::StopReason::Request;
    return ok || !stopsAt(stopTest) ? kvx::StopReason::None : kvx::StopReason::Breakpoint;
}

kvx::StopReason Ice_Run_To_Address(std::uint32_t address, kvx::StopTest stopTest)
{
    SRC_POS* p = posAt(address);
    const std::uint8_t attr = p != nullptr ? p->attr : 0;
    // These attr values already stop a run at the address, so a temporary break is not needed, and
    // clearing one afterwards would remove the break that is there.
    if (p != nullptr && ((attr >= 4 && attr <= 68) || attr >= 77))
        return Ice_Ev_Go(stopTest);
    const std::int64_t saved = g_IceRunTarget;
    g_IceRunTarget = address;
    // The temporary 5 lies in the range tested above, so the address counts as a stop while the
    // run lasts. The old value is put back before the break is cleared.
    if (p != nullptr)
        p->attr = 5;
    Ice_Set_Single_Break(address, 1);
    const kvx::StopReason reason = Ice_Ev_Go(stopTest);
    if (p != nullptr)
        p->attr = attr;
    Ice_Set_Single_Break(address, 0);
    g_IceRunTarget = saved;
    return reason;
}

kvx::StopReason Ice_Ev_Step_Over(kvx::StopTest stopTest)
{
    const std::uint32_t start = g_IcePc;
    do {
        const std::uint16_t word = Asm_Rom_Word(g_IcePc);
        if (word >= 0xC000) {
            // The call takes one word, so a call at 0x0120 comes back to 0x0121. The routine runs
            // at full speed up to there instead of being stepped.
            const std::uint32_t back = g_IcePc + 1;
            const kvx::StopReason r = Ice_Run_To_Address(back, stopTest);
            // The run ended somewhere else, such as at a breakpoint inside the routine, so the
            // step ends there. Ice_Ev_Go has already read the trace and cycle counters.
            if (g_IcePc != back)
                return r == kvx::StopReason::None ? kvx::StopReason::Breakpoint : r;
        } else if (!Ice_Ev_Step_Instruction(stopTest)) {
            break;
        }
    } while (!g_StopRequest && sameLine(g_IcePc, start) && hasLine(posAt(g_IcePc)));
    Ice_Ev_After_Stop();
    if (g_StopRequest)
        return kvx::StopReason::Request;
    return stopsAt(stopTest) ? kvx::StopReason::Breakpoint : kvx::StopReason::None;
}

kvx::StopReason Ice_Ev_Step_Out(kvx::StopTest stopTest)
{
    // Taken before anything executes, as the level that a return has to change.
    const int level = stackLevel();
    while (!g_StopRequest) {
        const std::uint16_t word = Asm_Rom_Word(g_IcePc);
        if (word >= 0xC000) {
            const std::uint32_t back = g_IcePc + 1;
            Ice_Run_To_Address(back, stopTest);
            if (g_IcePc != back)
                break;
        } else if (Ice_Rom_Is_Return(word)) {
            const int ok = Ice_Ev_Step_Instruction(stopTest);
            const int now = stackLevel();
            // Only a return that leaves the level unchanged lets the loop go on; from level 3,
            // reading 2 ends the step. If the starting level could not be read it is -1, and the
            // first return ends the step.
            if (!ok || now < 0 || now < level || now > level)
                break;
        } else if (!Ice_Ev_Step_Instruction(stopTest)) {
            break;
        }
        const SRC_POS* p = posAt(g_IcePc);
        if (p == nullptr || p->attr <= 2)
            break;
    }
    Ice_Ev_After_Stop();
    if (g_StopRequest)
        return kvx::StopReason::Request;
    return stopsAt(stopTest) ? kvx::StopReason::Breakpoint : kvx::StopReason::None;
}

kvx::StopReason Ice_Ev_Go(kvx::StopTest stopTest)
{
    if (!commandMode() && stopsAt(stopTest)) {
        // Moves off the breakpoint at the current PC before the chip is released. The null stop
        // test keeps breakpoints from being checked during this one step, but the run target still
        // is, since the step may land on it.
        if (!Ice_Ev_Step_Instruction(nullptr) ||
            (g_IceRunTarget >= 0 && g_IcePc == static_cast<std::uint32_t>(g_IceRunTarget))) {
            Ice_Ev_After_Stop();
            return g_StopRequest ? kvx::StopReason::Request : kvx::StopReason::Breakpoint;
        }
    }
    kvx::StopReason reason = kvx::StopReason::None;
    while (true) {
        // A break word at the PC is stepped over first, or the run would stop on it at once.
        if (breakWordAt(g_IcePc) && !Ice_Ev_Step_Instruction(nullptr)) {
            reason = g_StopRequest ? kvx::StopReason::Request : kvx::StopReason::Breakpoint;
            break;
        }
        const int ok = Ice_Ev_Run_Chip();
        if (g_StopRequest) {
            reason = kvx::StopReason::Request;
            break;
        }
        if (!ok) {
            reason = kvx::StopReason::Error;
            break;
        }
        // Tested before the debugger command below, so a breakpoint set on a command word stops
        // the run before the command is carried out.
        if (g_IcePc > 0xFFFF || stopsAt(stopTest) ||
            (g_IceRunTarget >= 0 && g_IcePc == static_cast<std::uint32_t>(g_IceRunTarget))) {
            reason = kvx::StopReason::Breakpoint;
            break;
        }
        if (Asm_Rom_Word(g_IcePc) == kDebugCommandWord) {
            g_IcePc = kvx::runDebugCommand(g_IcePc);
            if (g_StopRequest) {
                reason = kvx::StopReason::Request;
                break;
            }
            // The command gave a new PC, so the loop starts again and also checks that address for
            // a break word before the chip is released.
            continue;
        }
        // The board stopped by itself (a break word, a unit, an event): the run ends here.
        reason = kvx::StopReason::Breakpoint;
        break;
    }
    Ice_Ev_After_Stop();
    return reason;
}

int Ice_Reset_Session_State()
{
    g_IceCycleBase = 0;
    Ice_Send_Command(9, 0x20, -1, -1);
    Ice_Send_Command(9, 0x80, -1, -1);
    Ice_Clear_Step_Range();
    Ice_Send_Command(9, 0x10, -1, -1);
    Ice_Send_Command(8, 0, 0, 0);
    // Must come before the pointer is set: Ice_Set_Trace_Pointer(0) clears the count and review
    // position only when no review is running.
    g_IceReviewing = 0;
    Ice_Set_Trace_Pointer(0);
    return 1;
}

int Ice_Ev_Has_Trace()
{
    // The cast turns a negative type into a huge index, so the one bounds test rejects both ends.
    // Type 17 has features 0x103, so bit 0 is set and it has a trace; type 2 has 0.
    const auto type = static_cast<std::size_t>(g_EvType);
    return g_IceKind == 0 && type < g_EvTypeTable.size() && (g_EvTypeTable[type].features & 1);
}

void Ice_Set_Trace_Pointer(std::uint32_t pointer)
{
    Ice_Send_Command(10, -1, static_cast<int>(pointer & 0xFF),
                     static_cast<int>((pointer >> 8) & 0xFF));
    // Pointer 0 also selects entry 0 during a review, and then the count and position must
    // survive; hence the test for reviewing.
    if (pointer == 0 && !g_IceReviewing) {
        g_TraceReviewPos = 0;
        g_TraceCount = 0;
    }
}

std::uint32_t Ice_Read_Trace_Pointer()
{
    // The read leaves the link in the command phase; writing the pointer back is the next
    // command.
    const std::uint32_t pointer = Ice_Strobe(5, 10, 4) & 0xFFFF;
    Ice_Send_Command(10, -1, static_cast<int>(pointer & 0xFF),
                     static_cast<int>((pointer >> 8) & 0xFF));
    return pointer;
}

void Ice_Ev_After_Stop()
{
    std::uint32_t pointer = Ice_Ev_Has_Trace() ? Ice_Read_Trace_Pointer() : 0;
    if (commandMode() && pointer > 0)
        pointer -= 1;
    // Ten bits of position and the wrapped bit are kept. In command mode a pointer of 0x405
    // becomes 0x404: wrapped, with position 4.
    g_TraceCount = pointer & 0x7FF;
    g_TraceReviewPos = g_TraceCount;
    Ice_Strobe(5, 9, 0);
    std::uint32_t cycles = Ice_Strobe(7, 0xC0, 8);
    Ice_Strobe(6, 0, kStrobeToIdle);
    // Outside command mode the board counts four for each cycle reported.
    if (!commandMode())
        cycles /= 4;
    g_IceCycleBase = cycles;
}

namespace {

// The address recorded in an entry: setting the pointer shows the entry.
std::uint32_t tracedAddress(std::uint32_t position)
{
    Ice_Set_Trace_Pointer(position & 0x3FF);
    return Ice_Read_Nibbles(4) & 0xFFFF;
}

}  // namespace

void Ice_Trace_Move(int n)
{
    const std::uint32_t count = g_TraceCount;
    // The trace is a ring of 1,024 entries. Once it has wrapped, the oldest entry is the one after
    // the newest: count 0x405 gives newest 5 and oldest 6. Before that the oldest is entry 0.
    const bool wrapped = (count & 0x400) != 0;
    const std::uint32_t newest = count & 0x3FF;
    for (int guard = 0; guard < 1024; ++guard) {
        std::uint32_t pos = g_TraceReviewPos & 0x3FF;
        // The first move back keeps the live PC, because g_IcePc shows traced addresses from here
        // on until the review ends.
        if (!g_IceReviewing && n < 0) {
            g_TraceSavedPc = g_IcePc;
            g_IceReviewing = 1;
        }
        if (n > 0) {
            const std::uint32_t ahead = (newest - pos) & 0x3FF;
            // Reaching the newest position ends the review and brings the live PC back. With
            // newest 5 and position 4, a move of 1 is enough.
            if (static_cast<std::uint32_t>(n) >= ahead) {
                g_TraceReviewPos = count;
                g_IceReviewing = 0;
                g_IcePc = g_TraceSavedPc;
                Ice_Set_Trace_Pointer(newest);
                return;
            }
            pos = (pos + static_cast<std::uint32_t>(n)) & 0x3FF;
        } else {
            const std::uint32_t oldest = wrapped ? (newest + 1) & 0x3FF : 0;
            // A move back is cut at the oldest entry. With oldest 6 and position 8, asking for -5
            // moves by 2 only.
            const std::uint32_t back = (pos - oldest) & 0x3FF;
            const std::uint32_t by = std::min<std::uint32_t>(back, static_cast<std::uint32_t>(-n));
            pos = (pos - by) & 0x3FF;
        }
        g_TraceReviewPos = pos | (count & 0x400);
        const std::uint32_t address = tracedAddress(pos);
        const SRC_POS* p = posAt(address);
        if (hasLine(p) && p->attr > 2) {
            g_IcePc = address;
            return;
        }
        const std::uint32_t oldest = wrapped ? (newest + 1) & 0x3FF : 0;
        // Nothing older is left, so the review rests on this entry even if it has no source line.
        if (n < 0 && pos == oldest) {
            g_IcePc = address;
            return;
        }
        // The requested distance is covered; from here the review goes on one entry at a time in
        // the same direction until it finds an address with a source line.
        n = n < 0 ? -1 : 1;
    }
}

int Ice_Trace_Step(kvx::StopTest stopTest)
{
    Ice_Trace_Move(1);
    return stopsAt(stopTest) ? 0 : 1;
}

// Outside a review this tells whether there is anything to review; inside one, whether entries
// older than the current one remain.
int Ice_Trace_Has_More(int inReview)
{
    if (!inReview)
        return g_TraceCount != 0;
    const bool wrapped = (g_TraceCount & 0x400) != 0;
    const std::uint32_t pos = g_TraceReviewPos & 0x3FF;
    if (!wrapped)
        return pos > 0;
    return pos != ((g_TraceCount + 1) & 0x3FF);
}

int Ice_Get_Trace_Position()
{
    if (!Ice_Ev_Has_Trace())
        return -1;
    if (!(g_TraceCount & 0x400))
        return static_cast<int>((g_TraceReviewPos & 0x3FF) << 16 | (g_TraceCount & 0x3FF));
    // Counts from the oldest entry, so the position grows with time although the ring has wrapped.
    // With newest 5, entry 6 gives 0 and entry 5 gives 1023. Unwrapped, position 3 of 10 gives
    // 0x0003000A.
    const std::uint32_t rel = ((g_TraceReviewPos & 0x3FF) - (g_TraceCount & 0x3FF) - 1) & 0x3FF;
    return static_cast<int>(rel << 16 | 1023);
}

namespace kvx {

// Resets only the variables and sends nothing to the board, unlike Ice_Reset_Session_State.
void resetEvRun()
{
    g_IceRunTarget = -1;
    g_IceCycleBase = 0;
    g_TraceCount = 0;
    g_TraceReviewPos = 0;
    g_TraceSavedPc = 0;
    g_IceReviewing = 0;
}

}  // namespace kvx
