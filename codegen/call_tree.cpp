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

// Walks one start of a routine's code; 1 when a recursion path is being built.
int walk(std::uint32_t start, std::uint16_t kind, std::uint16_t mark, std::uint16_t routine)
{
    Report& r = *s_Report;
    int skip = 0;
    std::int64_t tableEnd = -1;
    int result = 0;
    std::uint32_t x = start;
    for (;;) {
        std::uint16_t& e = r.table[x];
        if (((e ^ mark) & kNodeMask) == 0 && (e & kind) != 0)
            return result;
        if (e == 0 || (e & kBodyWord) != 0)
            e = static_cast<std::uint16_t>((e & 0xC000) | mark | kind);
        else
            e = static_cast<std::uint16_t>(e | kind);
        mark = static_cast<std::uint16_t>(mark | kBodyWord);
        const std::uint32_t next = x + 1;
        switch (classOf(x)) {
        case WordClass::Return:
            if (static_cast<std::int64_t>(x) == tableEnd)
                tableEnd = x + 1;
            else if (skip)
                skip = 0;
            else
                return result;
            break;
        case WordClass::Skip:
            skip = 1;
            break;
        case WordClass::Call: {
            const std::uint32_t t = targetOf(x);
            if (!hasCode(t)) {
                Asm_Error_At(38, positionOf(x));
                return result;
            }
            std::uint16_t g = r.table[t];
            if ((g & kBodyWord) != 0)
                g = 0;
            const std::uint16_t n0 = static_cast<std::uint16_t>(g & kNodeMask);
            if (!(t == 0 || (g != 0 && hasEdgeTo(routine, n0) && (g & kind) != 0))) {
                std::uint16_t n;
                bool walkIt = true;
                if (g != 0) {
                    n = n0;
                    addEdge(routine, n, x);
                    if (g_NodeTable[n].link0 == 0 && !r.loopReported) {
                        r.loopReported = 1;
                        result = 1;
                        r.loopTarget = t;
                        r.path = pathStep("-> %04X:Call (%04X)", x, t);
                        if (x == r.loopTarget) {
                            result = 0;
                            reportLoop();
                        }
                    }
                    if ((g & kind) != 0)
                        walkIt = false;
                } else {
                    n = newRoutine(t);
                    addEdge(routine, n, x);
                }
                if (walkIt) {
                    if (walk(t, kind, n, n) == 1) {
                        r.path = pathStep("-> %04X:Call (%04X) ", x, t) + r.path;
                        if (t == r.loopTarget) {
                            result = 0;
                            reportLoop();
                        } else {
                            result = 1;
                        }
                    }
                    g_NodeTable[n].link0 = 1;
                }
            }
            skip = 0;
            break;
        }
        case WordClass::Jump: {
            const std::uint32_t t = targetOf(x);
            if (!hasCode(t)) {
                Asm_Error_At(38, positionOf(x));
                return result;
            }
            bool unconditional = false;
            if (static_cast<std::int64_t>(x) == tableEnd)
                tableEnd = x + 1;
            else if (skip)
                skip = 0;
            else
                unconditional = true;
            if (t != 0 && walk(t, kind, mark, routine) == 1) {
                r.path = pathStep("-> %04X:Jmp %04X ", x, t) + r.path;
                result = 1;
            }
            if (unconditional)
                return result;
            break;
        }
        case WordClass::TableHead:
            skip = 0;
            tableEnd = x + 1;
            break;
        case WordClass::EndMark:
            return result;
        case WordClass::Ordinary:
            skip = 0;
            break;
        }
        if (!hasCode(next)) {
            Asm_Error_At(37, positionOf(x));
            return result;
        }
        x = next;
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
            Asm_Report_Error_Fmt(0, main ? 40 : 39, a, last);
        }
        a = last;
    }
}

// Cycle count: the highest cycle count reached from x (a fresh path), relative to x; -1 when no
// path from x ends at a return or a loop. A start already counted is not counted again: its
// figure is reused, which keeps converging branches from being walked over and over.
int countFrom(std::uint32_t start);

int countPath(std::uint32_t start, int p)
{
    Report& r = *s_Report;
    int counter = 0;
    int best = -1;
    int skip = 0;
    std::int64_t tableEnd = -1;
    std::uint32_t x = start;
    const auto reach = [&](int value) { best = std::max(best, value); };
    for (;;) {
        if (!hasCode(x))
            return best;
        const std::uint16_t e = r.table[x];
        if (e != 0 && (e == p || r.activePath[e] != 0)) {
            reach(counter);
            r.over = 1;
            return best;
        }
        // A start already counted, met again in the same state: the rest of this path is the
        // rest counted there.
        if (x != start && skip == 0 && tableEnd == -1 && r.memoState[x] == 2) {
            r.over |= r.memoOver[x];
            if (r.memoCycles[x] >= 0)
                reach(counter + r.memoCycles[x]);
            return best;
        }
        r.table[x] = static_cast<std::uint16_t>(p);
        const std::uint32_t next = x + 1;
        switch (classOf(x)) {
        case WordClass::Ordinary:
            counter += 1;
            skip = 0;
            break;
        case WordClass::EndMark:
            counter += 1;
            return best;
        case WordClass::Skip:
            counter += 1;
            skip = 1;
            break;
        case WordClass::Return:
            if (static_cast<std::int64_t>(x) == tableEnd) {
                tableEnd += 1;
            } else if (skip) {
                counter += 1;
                skip = 0;
            } else {
                counter += 2;
                reach(counter);
                return best;
            }
            break;
        case WordClass::Call: {
            const std::uint32_t t = targetOf(x);
            counter += 2;
            if (t != 0) {
                const int callee = countFrom(t);
                if (callee >= 0)
                    reach(counter + callee);
            }
            skip = 0;
            break;
        }
        case WordClass::Jump: {
            const std::uint32_t t = targetOf(x);
            if (static_cast<std::int64_t>(x) == tableEnd) {
                tableEnd += 1;
                if (t != 0) {
                    const int branch = countFrom(t);
                    if (branch >= 0)
                        reach(counter + 2 + branch);
                }
            } else if (skip) {
                skip = 0;
                if (t != 0) {
                    const int branch = countFrom(t);
                    if (branch >= 0)
                        reach(counter + 2 + branch);
                }
                counter += 1;
            } else {
                counter += 2;
                x = t;
                continue;
            }
            break;
        }
        case WordClass::TableHead:
            counter += 2;
            skip = 0;
            tableEnd = x + 1;
            break;
        }
        if (next >= r.size)
            return best;
        x = next;
    }
}

int countFrom(std::uint32_t start)
{
    Report& r = *s_Report;
    if (start >= r.size)
        return -1;
    if (r.memoState[start] == 2) {
        r.over |= r.memoOver[start];
        return r.memoCycles[start];
    }
    const int p = ++r.pathCounter;
    if (p >= 0xFFFF) {
        // More paths than a mark can name: the rest is not counted.
        r.over = 1;
        return -1;
    }
    if (static_cast<std::size_t>(p) >= r.activePath.size())
        r.activePath.resize(static_cast<std::size_t>(p) + 1, 0);
    const int overBefore = r.over;
    r.over = 0;
    r.memoState[start] = 1;
    r.activePath[static_cast<std::size_t>(p)] = 1;
    const int cycles = countPath(start, p);
    r.activePath[static_cast<std::size_t>(p)] = 0;
    r.memoState[start] = 2;
    r.memoCycles[start] = cycles;
    r.memoOver[start] = static_cast<char>(r.over);
    r.over |= overBefore;
    return cycles;
}

// Procedure call edges along the call tree.
void procedureWalk(std::uint16_t node, int row, std::vector<char>& visited,
                   std::set<std::pair<std::uint16_t, int>>& seen)
{
    Report& r = *s_Report;
    const std::uint32_t entry = g_NodeTable[node].value;
    const int p = entry < r.size ? r.table[entry] : 0;
    if (p != 0) {
        if (row != 0)
            Asm_Add_Call_Edge(row, p);
        if (visited[node])
            return;
        row = p;
    } else if (visited[node] && (row == 0 || seen.count({node, row}) != 0)) {
        // A routine that is no procedure passes the caller's row on to its callees: walking it
        // again for the same row adds nothing and, on a recursion, would never end.
        return;
    }
    visited[node] = 1;
    if (p == 0)
        seen.insert({node, row});
    for (const auto& callee : calleesOf(node))
        procedureWalk(callee.first, row, visited, seen);
}

// 0 not computed, 1 being computed (a recursion: counted as no depth), 2 computed.
int depthOf(std::uint16_t node, std::vector<char>& state)
{
    if (state[node] == 2)
        return g_NodeTable[node].link0;
    if (state[node] == 1)
        return 0;
    state[node] = 1;
    int deepest = 0;
    for (const auto& callee : calleesOf(node))
        deepest = std::max(deepest, depthOf(callee.first, state));
    state[node] = 2;
    g_NodeTable[node].link0 = static_cast<std::uint16_t>(std::min(deepest + 1, 0xFFFF));
    return g_NodeTable[node].link0;
}

struct StackWalk {
    int target = 0;
    std::string path;
};

void stackWalk(std::uint16_t node, int level, StackWalk& walkState)
{
    for (const auto& callee : calleesOf(node)) {
        const std::uint16_t n = callee.first;
        const int depth = g_NodeTable[n].link0;
        if (depth + level != walkState.target)
            continue;
        const std::size_t keep = walkState.path.size();
        char step[64];
        std::snprintf(step, sizeof step, " -> Go 0x%X -> Call 0x%X",
                      static_cast<unsigned>(callee.second),
                      static_cast<unsigned>(g_NodeTable[n].value));
        walkState.path += step;
        if (depth == 1) {
            walkState.target = 0;
            printPath(walkState.path);
            return;
        }
        stackWalk(n, level + 1, walkState);
        walkState.path.resize(keep);
        if (walkState.target == 0)
            return;
    }
}

void stackReport(std::uint16_t root)
{
    for (const auto& child : calleesOf(root)) {
        const std::uint16_t node = child.first;
        const std::uint32_t entry = g_NodeTable[node].value;
        const int depth = g_NodeTable[node].link0;
        const bool main = entry == 0;
        StackWalk walkState;
        walkState.target = depth;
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
            stackWalk(node, 1, walkState);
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
        Asm_Warning(238);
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
        procedureWalk(child.first, 0, visited, seen);

    std::vector<char> depthState(kvx::kNodeSlotCount, 0);
    for (const auto& child : calleesOf(s_Root))
        depthOf(child.first, depthState);

    stackReport(s_Root);
}
