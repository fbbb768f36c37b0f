// Call-tree and stack report.
#include "codegen/call_tree.h"

#include <algorithm>
#include <new>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/input.h"
#include "asm/procedures.h"
#include "asm/structured_logic.h"
#include "codegen/chip_params.h"

int g_CallCheck = 1;

namespace {

// Reach-table bits.
constexpr std::uint16_t kFromInterrupt = 0x8000;
constexpr std::uint16_t kFromReset = 0x4000;
constexpr std::uint16_t kBodyWord = 0x2000;
constexpr std::uint16_t kNodeMask = 0x1FFF;

constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;    // entry of the root node
constexpr std::uint32_t kRootCallSite = 0xFFFFFFFF;
constexpr std::uint32_t kInterruptVector = 8;

enum class WordClass { Ordinary, Return, Skip, Call, Jump, TableHead, EndMark };

std::uint16_t s_Root = 0;

// State of one report.
struct Report {
    std::vector<std::uint16_t> table;  // reach table, later the cycle marks and procedure rows
    std::uint32_t size = 0;
    int loopReported = 0;
    std::uint32_t loopTarget = 0;
    std::string path;
    // Cycle count.
    int highest = 0;
    int over = 0;
    int pathCounter = 0;
    std::vector<char> activePath;      // by path number: on the chain being counted
    std::vector<int> memoState;        // by address: 0 not counted, 1 counting, 2 counted
    std::vector<int> memoCycles;
    std::vector<int> memoEnd;          // by address: the counter where the counted path ended
    std::vector<char> memoOver;
};

Report* s_Report = nullptr;

bool hasCode(std::uint32_t address)
{
    return address < s_Report->size && address < kvx::kAddrRecordCount &&
           Asm_Src_Pos_At(address)->attr > 1;
}

std::uint16_t romWord(std::uint32_t address)
{
    return Asm_Rom_Word(address);
}

WordClass classOf(std::uint32_t address)
{
    const std::uint16_t word = romWord(address);
    const unsigned high = word >> 8;
    const unsigned low = word & 0xFF;
    if (word == 0x001F)
        return WordClass::EndMark;
    if (high == 0x0E || high == 0x0F)
        return WordClass::Return;
    if (high == 0x06 || high == 0x07 || high == 0x15 || high == 0x16 || high == 0x25 ||
        high == 0x26 || (high >= 0x50 && high <= 0x5F) || (high >= 0x70 && high <= 0x7F))
        return WordClass::Skip;
    if (high >= 0xC0)
        return WordClass::Call;
    if (high >= 0x80)
        return WordClass::Jump;
    if (high == 0x03 && low == 0xCE)
        return WordClass::TableHead;
    if (high == 0x13 && low == 0xCE && address < kvx::kAddrRecordCount &&
        g_RomWordAttr[address] == 0)
        return WordClass::TableHead;
    return WordClass::Ordinary;
}

std::uint32_t targetOf(std::uint32_t address)
{
    return romWord(address) & 0x3FFFu;
}

const SRC_POS& positionOf(std::uint32_t address)
{
    return *Asm_Src_Pos_At(address);
}

std::uint16_t newRoutine(std::uint32_t entry)
{
    const std::uint16_t node = Asm_Alloc_Node(0, 0);
    g_NodeTable[node].value = entry;
    return node;
}

// New edges go to the front of the caller's list.
void addEdge(std::uint16_t caller, std::uint16_t callee, std::uint32_t callSite)
{
    const std::uint16_t edge = Asm_Alloc_Node(g_NodeTable[caller].link1, callee);
    g_NodeTable[edge].value = callSite;
    g_NodeTable[caller].link1 = edge;
}

bool hasEdgeTo(std::uint16_t caller, std::uint16_t callee)
{
    for (std::uint16_t edge = g_NodeTable[caller].link1; edge != 0;
         edge = g_NodeTable[edge].link0) {
        if (g_NodeTable[edge].link1 == callee)
            return true;
    }
    return false;
}

std::vector<std::pair<std::uint16_t, std::uint32_t>> calleesOf(std::uint16_t node)
{
    std::vector<std::pair<std::uint16_t, std::uint32_t>> out;
    for (std::uint16_t edge = g_NodeTable[node].link1; edge != 0;
         edge = g_NodeTable[edge].link0)
        out.emplace_back(g_NodeTable[edge].link1, g_NodeTable[edge].value);
    return out;
}

void printPath(const std::string& text)
{
    std::string rest = text;
    for (;;) {
        if (rest.size() < 40)
            break;
        const std::size_t at = rest.find("->", 40);
        if (at == std::string::npos)
            break;
        Asm_Print("          %s", rest.substr(0, at).c_str());
        rest.erase(0, at);
    }
    Asm_Print("          %s", rest.c_str());
}

void reportLoop()
{
    g_CurPos = positionOf(s_Report->loopTarget);
    Asm_Error_Text("Find call loop :");
    s_Report->loopTarget = 0;
    printPath(s_Report->path);
}

// One step of a recursion path: "-> xxxx:Call (tttt)" or "-> xxxx:Jmp tttt".
std::string pathStep(const char* fmt, std::uint32_t x, std::uint32_t t)
{
    char text[48];
    std::snprintf(text, sizeof text, fmt, static_cast<unsigned>(x), static_cast<unsigned>(t));
    return text;
}

// The code walk keeps its own stack of starts instead of recursing, so that no chain of calls
// and jumps, however long, can exhaust the thread's stack.
struct WalkFrame {
    enum class Resume { None, AfterCall, AfterJump };
    std::uint32_t x = 0;
    std::uint16_t kind = 0;
    std::uint16_t mark = 0;
    std::uint16_t routine = 0;
    int skip = 0;
    std::int64_t tableEnd = -1;
    int result = 0;
    Resume resume = Resume::None;
    std::uint32_t target = 0;        // the call or jump target being walked
    std::uint16_t node = 0;          // the callee's node (calls)
    bool unconditional = false;      // the jump ends this start (jumps)
};

WalkFrame walkStart(std::uint32_t start, std::uint16_t kind, std::uint16_t mark,
                    std::uint16_t routine)
{
    WalkFrame f;
    f.x = start;
    f.kind = kind;
    f.mark = mark;
    f.routine = routine;
    return f;
}

enum class StepEnd { Done, Child };

// A call at f.x to a routine that has code; a child start when the callee is to be walked.
StepEnd walkCall(WalkFrame& f, std::uint32_t t, WalkFrame& child)
{
    Report& r = *s_Report;
    std::uint16_t g = r.table[t];
    if ((g & kBodyWord) != 0)
        g = 0;
    const std::uint16_t n0 = static_cast<std::uint16_t>(g & kNodeMask);
    if (t == 0 || (g != 0 && hasEdgeTo(f.routine, n0) && (g & f.kind) != 0))
        return StepEnd::Done;
    std::uint16_t n;
    if (g != 0) {
        n = n0;
        addEdge(f.routine, n, f.x);
        if (g_NodeTable[n].link0 == 0 && !r.loopReported) {
            r.loopReported = 1;
            f.result = 1;
            r.loopTarget = t;
            r.path = pathStep("-> %04X:Call (%04X)", f.x, t);
            if (f.x == r.loopTarget) {
                f.result = 0;
                reportLoop();
            }
        }
        if ((g & f.kind) != 0)
            return StepEnd::Done;
    } else {
        n = newRoutine(t);
        addEdge(f.routine, n, f.x);
    }
    f.resume = WalkFrame::Resume::AfterCall;
    f.target = t;
    f.node = n;
    child = walkStart(t, f.kind, n, n);
    return StepEnd::Child;
}

// Runs one start from where it stands (after the child it waited for, whose result is last)
// until it ends (Done, its result in f.result) or needs a child start walked first.
StepEnd walkSteps(WalkFrame& f, int last, WalkFrame& child)
{
    Report& r = *s_Report;
    bool advance = false;
    if (f.resume == WalkFrame::Resume::AfterCall) {
        if (last == 1) {
            r.path = pathStep("-> %04X:Call (%04X) ", f.x, f.target) + r.path;
            if (f.target == r.loopTarget) {
                f.result = 0;
                reportLoop();
            } else {
                f.result = 1;
            }
        }
        g_NodeTable[f.node].link0 = 1;
        f.skip = 0;
        advance = true;
    } else if (f.resume == WalkFrame::Resume::AfterJump) {
        if (last == 1) {
            r.path = pathStep("-> %04X:Jmp %04X ", f.x, f.target) + r.path;
            f.result = 1;
        }
        if (f.unconditional)
            return StepEnd::Done;
        advance = true;
    }
    f.resume = WalkFrame::Resume::None;
    for (;;) {
        if (!advance) {
            std::uint16_t& e = r.table[f.x];
            if (((e ^ f.mark) & kNodeMask) == 0 && (e & f.kind) != 0)
                return StepEnd::Done;
            if (e == 0 || (e & kBodyWord) != 0)
                e = static_cast<std::uint16_t>((e & 0xC000) | f.mark | f.kind);
            else
                e = static_cast<std::uint16_t>(e | f.kind);
            f.mark = static_cast<std::uint16_t>(f.mark | kBodyWord);
            switch (classOf(f.x)) {
            case WordClass::Return:
                if (static_cast<std::int64_t>(f.x) == f.tableEnd)
                    f.tableEnd = f.x + 1;
                else if (f.skip)
                    f.skip = 0;
                else
                    return StepEnd::Done;
                break;
            case WordClass::Skip:
                f.skip = 1;
                break;
            case WordClass::Call: {
                const std::uint32_t t = targetOf(f.x);
                if (!hasCode(t)) {
                    Asm_Error_At(kErrLossJumpCode, positionOf(f.x));
                    return StepEnd::Done;
                }
                if (walkCall(f, t, child) == StepEnd::Child)
                    return StepEnd::Child;
                f.skip = 0;
                break;
            }
            case WordClass::Jump: {
                const std::uint32_t t = targetOf(f.x);
                if (!hasCode(t)) {
                    Asm_Error_At(kErrLossJumpCode, positionOf(f.x));
                    return StepEnd::Done;
                }
                f.unconditional = false;
                if (static_cast<std::int64_t>(f.x) == f.tableEnd)
                    f.tableEnd = f.x + 1;
                else if (f.skip)
                    f.skip = 0;
                else
                    f.unconditional = true;
                if (t != 0) {
                    f.resume = WalkFrame::Resume::AfterJump;
                    f.target = t;
                    child = walkStart(t, f.kind, f.mark, f.routine);
                    return StepEnd::Child;
                }
                if (f.unconditional)
                    return StepEnd::Done;
                break;
            }
            case WordClass::TableHead:
                f.skip = 0;
                f.tableEnd = f.x + 1;
                break;
            case WordClass::EndMark:
                return StepEnd::Done;
            case WordClass::Ordinary:
                f.skip = 0;
                break;
            }
        }
        advance = false;
        const std::uint32_t next = f.x + 1;
        if (!hasCode(next)) {
            Asm_Error_At(kErrLossFollowCode, positionOf(f.x));
            return StepEnd::Done;
        }
        f.x = next;
    }
}

// Walks one start of a routine's code; 1 when a recursion path is being built.
int walk(std::uint32_t start, std::uint16_t kind, std::uint16_t mark, std::uint16_t routine)
{
    std::vector<WalkFrame> stack{walkStart(start, kind, mark, routine)};
    int last = 0;
    for (;;) {
        WalkFrame child;
        if (walkSteps(stack.back(), last, child) == StepEnd::Child) {
            stack.push_back(child);
            last = 0;
            continue;
        }
        last = stack.back().result;
        stack.pop_back();
        if (stack.empty())
            return last;
    }
}

// Unused code and code shared by the main program and the interrupt routine.
void reportUnusedAndShared()
{
    Report& r = *s_Report;
    for (std::uint32_t a = 0; a < r.size; ++a) {
        if (!hasCode(a))
            continue;
        const std::uint16_t e = r.table[a];
        const bool main = (e & kFromReset) != 0;
        const bool interrupt = (e & kFromInterrupt) != 0;
        if (main != interrupt)
            continue;
        std::uint32_t last = a;
        const auto sameRun = [&](std::uint16_t v) {
            return ((v & kFromReset) != 0) == main && ((v & kFromInterrupt) != 0) == interrupt;
        };
        while (last + 1 < r.size && sameRun(r.table[last + 1]))
            ++last;
        if (!(main == false && a == 4)) {
            g_ErrPos = positionOf(a);
            Asm_Report_Error_Fmt(kReportWarning, main ? kErrMultCode : kErrUnUseCode, a, last);
        }
        a = last;
    }
}

// Cycle count: the highest cycle count reached from x (a fresh path), relative to x; -1 when no
// path from x ends at a return or a loop. A call continues the caller's counter into the callee
// (its own words and its return count on the caller's path); a branch counts a copy of it. A
// start already counted is not counted again: its figures are reused, which keeps converging
// branches from being walked over and over. Starts wait on their branches in a stack of their
// own, never on the thread's stack.
struct CountFrame {
    enum class Resume { None, AfterCall, AfterBranch, AfterCondJump };
    std::uint32_t start = 0;
    std::uint32_t x = 0;
    int p = 0;
    int counter = 0;
    int best = -1;
    int skip = 0;
    std::int64_t tableEnd = -1;
    int overBefore = 0;
    Resume resume = Resume::None;
};

// The figures of a counted start: the highest count and the counter where its path ended.
struct Counted {
    int best = -1;
    int end = 0;
};

// Opens the count of a start: true with the frame to run, or false with figures known at once
// (no such word, counted before, or more paths than a mark can name).
bool openCount(std::uint32_t start, CountFrame& frame, Counted& known)
{
    Report& r = *s_Report;
    known = {};
    if (start >= r.size)
        return false;
    if (r.memoState[start] == 2) {
        r.over |= r.memoOver[start];
        known = {r.memoCycles[start], r.memoEnd[start]};
        return false;
    }
    const int p = ++r.pathCounter;
    if (p >= 0xFFFF) {
        r.over = 1;
        return false;
    }
    if (static_cast<std::size_t>(p) >= r.activePath.size())
        r.activePath.resize(static_cast<std::size_t>(p) + 1, 0);
    frame = {};
    frame.start = start;
    frame.x = start;
    frame.p = p;
    frame.overBefore = r.over;
    r.over = 0;
    r.memoState[start] = 1;
    r.activePath[static_cast<std::size_t>(p)] = 1;
    return true;
}

Counted closeCount(const CountFrame& f)
{
    Report& r = *s_Report;
    r.activePath[static_cast<std::size_t>(f.p)] = 0;
    r.memoState[f.start] = 2;
    r.memoCycles[f.start] = f.best;
    r.memoEnd[f.start] = f.counter;
    r.memoOver[f.start] = static_cast<char>(r.over);
    r.over |= f.overBefore;
    return {f.best, f.counter};
}

// Takes in the figures of the start the frame waited for.
void resumeCount(CountFrame& f, const Counted& c)
{
    const auto reach = [&f](int value) { f.best = std::max(f.best, value); };
    switch (f.resume) {
    case CountFrame::Resume::AfterCall:
        if (c.best >= 0)
            reach(f.counter + c.best);
        f.counter += c.end;
        f.skip = 0;
        break;
    case CountFrame::Resume::AfterBranch:
        if (c.best >= 0)
            reach(f.counter + 2 + c.best);
        break;
    case CountFrame::Resume::AfterCondJump:
        if (c.best >= 0)
            reach(f.counter + 2 + c.best);
        f.counter += 1;
        break;
    case CountFrame::Resume::None:
        break;
    }
    f.resume = CountFrame::Resume::None;
}

// Counts one start until its path ends (Done) or a call or branch needs its target counted
// first (Child, with that target in *target).
StepEnd countSteps(CountFrame& f, bool advance, std::uint32_t& target)
{
    Report& r = *s_Report;
    const auto reach = [&f](int value) { f.best = std::max(f.best, value); };
    for (;;) {
        if (advance) {
            advance = false;
            const std::uint32_t next = f.x + 1;
            if (next >= r.size)
                return StepEnd::Done;
            f.x = next;
        }
        const std::uint32_t x = f.x;
        if (!hasCode(x))
            return StepEnd::Done;
        const std::uint16_t e = r.table[x];
        if (e != 0 && (e == f.p || r.activePath[e] != 0)) {
            reach(f.counter);
            r.over = 1;
            return StepEnd::Done;
        }
        // A start already counted, met again in the same state: the rest of this path is the
        // rest counted there.
        if (x != f.start && f.skip == 0 && f.tableEnd == -1 && r.memoState[x] == 2) {
            r.over |= r.memoOver[x];
            if (r.memoCycles[x] >= 0)
                reach(f.counter + r.memoCycles[x]);
            f.counter += r.memoEnd[x];
            return StepEnd::Done;
        }
        r.table[x] = static_cast<std::uint16_t>(f.p);
        advance = true;
        switch (classOf(x)) {
        case WordClass::Ordinary:
            f.counter += 1;
            f.skip = 0;
            break;
        case WordClass::EndMark:
            f.counter += 1;
            return StepEnd::Done;
        case WordClass::Skip:
            f.counter += 1;
            f.skip = 1;
            break;
        case WordClass::Return:
            if (static_cast<std::int64_t>(x) == f.tableEnd) {
                f.tableEnd += 1;
            } else if (f.skip) {
                f.counter += 1;
                f.skip = 0;
            } else {
                f.counter += 2;
                reach(f.counter);
                return StepEnd::Done;
            }
            break;
        case WordClass::Call:
            target = targetOf(x);
            f.counter += 2;
            f.skip = 0;
            if (target != 0) {
                f.resume = CountFrame::Resume::AfterCall;
                return StepEnd::Child;
            }
            break;
        case WordClass::Jump:
            target = targetOf(x);
            if (static_cast<std::int64_t>(x) == f.tableEnd) {
                f.tableEnd += 1;
                if (target != 0) {
                    f.resume = CountFrame::Resume::AfterBranch;
                    return StepEnd::Child;
                }
            } else if (f.skip) {
                f.skip = 0;
                if (target != 0) {
                    f.resume = CountFrame::Resume::AfterCondJump;
                    return StepEnd::Child;
                }
                f.counter += 1;
            } else {
                f.counter += 2;
                f.x = target;
                advance = false;
            }
            break;
        case WordClass::TableHead:
            f.counter += 2;
            f.skip = 0;
            f.tableEnd = x + 1;
            break;
        }
    }
}

int countFrom(std::uint32_t start)
{
    std::vector<CountFrame> stack(1);
    Counted known;
    if (!openCount(start, stack.back(), known))
        return known.best;
    bool advance = false;
    for (;;) {
        std::uint32_t target = 0;
        if (countSteps(stack.back(), advance, target) == StepEnd::Child) {
            CountFrame child;
            if (openCount(target, child, known)) {
                stack.push_back(child);
                advance = false;
                continue;
            }
            resumeCount(stack.back(), known);
            advance = true;
            continue;
        }
        known = closeCount(stack.back());
        stack.pop_back();
        if (stack.empty())
            return known.best;
        resumeCount(stack.back(), known);
        advance = true;
    }
}

// Procedure call edges along the call tree, depth first in callee order; the pending routines
// wait in a stack of their own.
void procedureWalk(std::uint16_t first, std::vector<char>& visited,
                   std::set<std::pair<std::uint16_t, int>>& seen)
{
    Report& r = *s_Report;
    std::vector<std::pair<std::uint16_t, int>> pending{{first, 0}};
    while (!pending.empty()) {
        auto [node, row] = pending.back();
        pending.pop_back();
        const std::uint32_t entry = g_NodeTable[node].value;
        const int p = entry < r.size ? r.table[entry] : 0;
        if (p != 0) {
            if (row != 0)
                Asm_Add_Call_Edge(row, p);
            if (visited[node])
                continue;
            row = p;
        } else if (visited[node] && (row == 0 || seen.count({node, row}) != 0)) {
            // A routine that is no procedure passes the caller's row on to its callees: walking
            // it again for the same row adds nothing and, on a recursion, would never end.
            continue;
        }
        visited[node] = 1;
        if (p == 0)
            seen.insert({node, row});
        const auto callees = calleesOf(node);
        for (auto it = callees.rbegin(); it != callees.rend(); ++it)
            pending.emplace_back(it->first, row);
    }
}

// Depth of every routine below a node: the longest chain of calls, the routine counted. State
// per node: 0 not computed, 1 being computed (a recursion: counted as no depth), 2 computed.
void depthOf(std::uint16_t first, std::vector<char>& state)
{
    struct Pending {
        std::uint16_t node;
        std::vector<std::pair<std::uint16_t, std::uint32_t>> callees;
        std::size_t next = 0;
        int deepest = 0;
    };
    if (state[first] != 0)
        return;
    state[first] = 1;
    std::vector<Pending> stack{{first, calleesOf(first)}};
    while (!stack.empty()) {
        Pending& top = stack.back();
        if (top.next < top.callees.size()) {
            const std::uint16_t n = top.callees[top.next++].first;
            if (state[n] == 2) {
                top.deepest = std::max<int>(top.deepest, g_NodeTable[n].link0);
            } else if (state[n] == 0) {
                state[n] = 1;
                stack.push_back({n, calleesOf(n)});
            }
            continue;
        }
        const std::uint16_t node = top.node;
        const int depth = std::min(top.deepest + 1, 0xFFFF);
        state[node] = 2;
        g_NodeTable[node].link0 = static_cast<std::uint16_t>(depth);
        stack.pop_back();
        if (!stack.empty())
            stack.back().deepest = std::max(stack.back().deepest, depth);
    }
}

// Prints the first deepest chain below a child of the root: "target" is that child's depth.
void stackWalk(std::uint16_t root, int target)
{
    struct Pending {
        std::vector<std::pair<std::uint16_t, std::uint32_t>> callees;
        std::size_t next = 0;
        int level = 0;
        std::size_t keep = 0;   // the path's length before this routine's step
    };
    std::string path;
    std::vector<Pending> stack{{calleesOf(root), 0, 1, 0}};
    while (!stack.empty()) {
        Pending& top = stack.back();
        if (top.next == top.callees.size()) {
            path.resize(top.keep);
            stack.pop_back();
            continue;
        }
        const auto [n, site] = top.callees[top.next++];
        const int depth = g_NodeTable[n].link0;
        if (depth + top.level != target)
            continue;
        const std::size_t keep = path.size();
        char step[64];
        std::snprintf(step, sizeof step, " -> Go 0x%X -> Call 0x%X", static_cast<unsigned>(site),
                      static_cast<unsigned>(g_NodeTable[n].value));
        path += step;
        if (depth == 1) {
            printPath(path);
            return;
        }
        const int level = top.level + 1;
        stack.push_back({calleesOf(n), 0, level, keep});
    }
}

void stackReport(std::uint16_t root)
{
    for (const auto& child : calleesOf(root)) {
        const std::uint16_t node = child.first;
        const std::uint32_t entry = g_NodeTable[node].value;
        const int depth = g_NodeTable[node].link0;
        const bool main = entry == 0;
        char text[96];
        std::snprintf(text, sizeof text, "%s : call %d level : ",
                      main ? "Main Stack" : "Interrupt Stack", depth - 1);
        g_CurPos = positionOf(entry);
        const int levels = main ? depth - 1 : depth;
        if (levels > g_StackDepth)
            Asm_Error_Text(text);
        else
            Asm_Message(text);
        if (depth > 1)
            stackWalk(node, depth);
    }
}

struct ReportScope {
    explicit ReportScope(Report& report) { s_Report = &report; }
    ~ReportScope() { s_Report = nullptr; }
};

}  // namespace

namespace kvx {

std::uint16_t callTreeRoot()
{
    return s_Root;
}

}  // namespace kvx

void Gen_Call_Tree_Report()
{
    Report report;
    report.size = std::min<std::uint32_t>(g_ChipRecord.codeSize, kvx::kAddrRecordCount);
    try {
        report.table.assign(report.size, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (report.size == 0)
        return;
    ReportScope scope(report);

    s_Root = newRoutine(kNoEntry);
    const std::uint16_t mainNode = newRoutine(0);
    addEdge(s_Root, mainNode, kRootCallSite);
    walk(0, kFromReset, mainNode, mainNode);
    g_NodeTable[mainNode].link0 = 1;

    const bool interrupt = hasCode(kInterruptVector);
    if (interrupt) {
        const std::uint16_t node = newRoutine(kInterruptVector);
        addEdge(s_Root, node, kRootCallSite);
        walk(kInterruptVector, kFromInterrupt, node, node);
        g_NodeTable[node].link0 = 1;
    } else {
        Asm_Warning(kErrMsgLossIntr);
    }
    if (!g_OutputOk)
        return;

    reportUnusedAndShared();
    Asm_Build_Proc_Table(report.table.data(), report.size);

    if (interrupt) {
        std::fill(report.table.begin(), report.table.end(), 0);
        report.over = 0;
        report.highest = 0;
        report.pathCounter = 0;
        report.memoState.assign(report.size, 0);
        report.memoCycles.assign(report.size, -1);
        report.memoEnd.assign(report.size, 0);
        report.memoOver.assign(report.size, 0);
        const int cycles = countFrom(kInterruptVector);
        const int start = 3;
        if (cycles >= 0)
            report.highest = std::max(report.highest, start + cycles);
        Asm_Print("%s %d cycles at interrupt routine", report.over ? "Over" : "Need",
                  report.highest);
    }

    std::fill(report.table.begin(), report.table.end(), 0);
    Asm_Number_Procs(report.table.data(), report.size);

    std::vector<char> visited(kvx::kNodeSlotCount, 0);
    std::set<std::pair<std::uint16_t, int>> seen;
    for (const auto& child : calleesOf(s_Root))
        procedureWalk(child.first, visited, seen);

    std::vector<char> depthState(kvx::kNodeSlotCount, 0);
    for (const auto& child : calleesOf(s_Root))
        depthOf(child.first, depthState);

    stackReport(s_Root);
}
