// Procedures imported from libraries and typed variables: procedure records and their table,
// the call graph, procedure calls in the source, the allocation of variables in RAM, ENDP and
// .ENDP.
#include "asm/procedures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_numbers.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/kinds.h"
#include "asm/lexer.h"
#include "asm/structured_logic.h"
#include "asm/structures.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"

// Heads of two lists, 0 when empty. Procedures are chained through the next field of their body,
// global variables through listLink.
std::uint32_t g_ProcList = 0;
std::uint32_t g_GlobalVarList = 0;

namespace {

// Kinds that a bypassed procedure becomes.
constexpr std::uint8_t kKindBypassedExternal = 49;
constexpr std::uint8_t kKindUnusedProc = 50;

// A loop report names at most this many procedures of the at most four it collects.
constexpr std::size_t kLoopCollect = 4;
constexpr std::size_t kLoopNames = 3;

// The procedure table of the pass (rows 1 to size), built on first need.
std::vector<SYMBOL_ENTRY*> g_ProcTable;
// newProcRecord clears this flag, so the next ensureTable rebuilds the table with the added
// procedure.
bool g_ProcTableBuilt = false;

// Highest RAM address reached by the allocation so far.
std::uint32_t g_HighestAddress = 0;

// The low 16 bits of listLink hold the distance from the start of the name to the body.
// newProcRecord sets it to the name length plus its terminator, so a two-letter name gives 3.
char* bodyAddress(const SYMBOL_ENTRY* proc)
{
    return const_cast<char*>(proc->Name()) + (proc->listLink & 0xFFFF);
}

// Copied bytewise because a body starts right behind a name and may lie at any address.
std::uint16_t read16(const char* p)
{
    std::uint16_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint32_t read32(const char* p)
{
    std::uint32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Parameter records can differ in length, so they are walked one by one through the length byte at
// offset 5. A length below kProcParamSize counts as kProcParamSize, so a zero length still
// advances. The index is not checked against paramCount.
char* paramAddress(const SYMBOL_ENTRY* proc, int index)
{
    char* p = bodyAddress(proc) + kProcBodySize;
    for (int i = 0; i < index; ++i) {
        const auto length = static_cast<std::uint8_t>(p[5]);
        p += length >= kProcParamSize ? length : kProcParamSize;
    }
    return p;
}

SRC_POS packedPosition(std::uint32_t packed)
{
    SRC_POS pos{};
    pos.line = packed & 0xFFFFF;
    pos.file = static_cast<std::int16_t>(packed >> 20);
    return pos;
}

// A plain message at a definition position.
void messageAt(std::uint32_t packed, const std::string& text)
{
    // The current position is swapped only for the message and put back, so the reading position
    // is not disturbed.
    const SRC_POS saved = g_CurPos;
    g_CurPos = packedPosition(packed);
    Asm_Message(text.c_str());
    g_CurPos = saved;
}

// An error with a ready text at a definition position.
void errorAt(std::uint32_t packed, const std::string& text)
{
    g_ErrPos = packedPosition(packed);
    Asm_Report_Text(text.c_str());
    g_OutputOk = 0;
}

std::string withName(const char* format, const char* name)
{
    // snprintf cuts a longer text to 599 characters. The format must hold exactly one %s.
    char buffer[600];
    std::snprintf(buffer, sizeof buffer, format, name);
    return buffer;
}

using kvx::tokenIsChar;

// Bytes a typed record occupies: its type's size times its count, or the size alone.
std::uint32_t typedBytes(std::uint16_t type, std::uint16_t count)
{
    // A size of 2 with count 5 gives 10 bytes; with count 0 it gives 2.
    const auto size = static_cast<std::uint32_t>(Asm_Type_Size_Of(type));
    return count != 0 ? size * count : size;
}

// A variable gets its address: its pending references are patched with the address alone (a
// byte count in the high half would put every data operand out of range), its kind is kept,
// and every byte it covers names it in the label-by-address table.
void placeVariable(SYMBOL_ENTRY* variable, std::uint32_t address, std::uint32_t bytes)
{
    address &= 0xFFFF;
    variable->Resolve(variable->kind, address);
    // With the address known the symbol no longer counts as relocatable, so its value can be used
    // directly from here on.
    variable->flags &= static_cast<std::uint8_t>(~kvx::kSymRelocatable);
    for (std::uint32_t i = 0; i < bytes; ++i) {
        // Slot a - 1 stands for address a, so address 0 has no slot. Two bytes at 0x20 fill slots
        // 0x1F and 0x20; bytes past the last slot are left out.
        const std::uint32_t a = address + i;
        if (a > kLabelByAddressSlots)
            break;
        if (a != 0)
            g_LabelByAddress[a - 1] = variable;
    }
}

// A table built here gets no interrupt map, so it marks no procedure as kProcInterrupt. A table
// that already exists is kept with its marks.
void ensureTable()
{
    if (!g_ProcTableBuilt)
        Asm_Build_Proc_Table(nullptr);
}

CALL_NODE* nodeAt(std::uint32_t ref)
{
    return static_cast<CALL_NODE*>(Asm_Heap_At(ref));
}

// Appends a node to a procedure's callee list.
CALL_NODE* appendNode(SYMBOL_ENTRY* proc, std::uint16_t row, std::uint16_t extra)
{
    auto* node = static_cast<CALL_NODE*>(Asm_Heap_Alloc(sizeof(CALL_NODE)));
    node->row = row;
    node->extra = extra;
    node->next = 0;
    PROC_BODY body = Asm_Proc_Body(proc);
    // The body is a copy, so a new list head must be written back. When the list has nodes, only
    // the last node's link changes and the body stays as it is.
    if (body.callees == 0) {
        body.callees = Asm_Heap_Ref(node);
        Asm_Proc_Set_Body(proc, body);
        return node;
    }
    CALL_NODE* last = nodeAt(body.callees);
    while (last->next != 0)
        last = nodeAt(last->next);
    last->next = Asm_Heap_Ref(node);
    return node;
}

void setState(SYMBOL_ENTRY* proc, std::uint16_t state)
{
    PROC_BODY body = Asm_Proc_Body(proc);
    body.state = state;
    Asm_Proc_Set_Body(proc, body);
}

std::uint16_t stateOf(const SYMBOL_ENTRY* proc)
{
    return Asm_Proc_Body(proc).state;
}

// Allocates one procedure in state 0: its locals below its base, its parameters from the base
// on, then the callees whose last caller this was.
void allocateProc(SYMBOL_ENTRY* proc)
{
    PROC_BODY body = Asm_Proc_Body(proc);
    if (body.state != kProcPending)
        return;
    // The state is stored before the callees are visited, so a call path that leads back here
    // returns at once instead of recursing without end.
    body.state = kProcAllocated;
    Asm_Proc_Set_Body(proc, body);

    std::uint32_t b = body.base;
    for (SYMBOL_ENTRY* v = Asm_Symbol_At(body.locals); v != nullptr;
         v = Asm_Symbol_At(v->listLink)) {
        // Locals lie below the base by their recorded offset: base 0x30 and offset 4 give address
        // 0x2C. Unused ones get no address.
        const VAR_HEADER* header = Asm_Var_Header(v);
        if (v->flags & kvx::kSymUsed)
            placeVariable(v, (body.base - header->offset) & 0xFFFF,
                          typedBytes(header->type, header->count));
        else
            Asm_Report_Bypassed_Proc(v);
    }
    for (int i = 0; i < body.paramCount; ++i) {
        const PROC_PARAM param = Asm_Proc_Param(proc, i);
        SYMBOL_ENTRY* v = Asm_Symbol_At(param.variable);
        if (v == nullptr)
            continue;
        // Parameters are packed upwards from the base, and b moves on only for used ones. With
        // base 0x30, a used 2-byte parameter followed by a used 1-byte one leaves b at 0x33.
        const std::uint32_t bytes = typedBytes(param.type, param.count);
        if (v->flags & kvx::kSymUsed) {
            placeVariable(v, b, bytes);
            b += bytes;
        } else {
            // An unused parameter can still have references waiting, from the stores of its
            // callers for example, so its chain is resolved before its kind changes.
            if (v->HasRefChain())
                Gen_Resolve_Chain(v);
            Asm_Report_Bypassed_Proc(v);
        }
    }
    g_HighestAddress = std::max(g_HighestAddress, b);

    for (std::uint32_t ref = body.callees; ref != 0;) {
        const CALL_NODE* node = nodeAt(ref);
        if (node == nullptr)
            break;
        ref = node->next;
        SYMBOL_ENTRY* callee = Asm_Proc_Record(node->row);
        // Row 0 is the main program's call record and not a procedure, so there is nothing to
        // allocate for it.
        if (node->row == 0 || callee == nullptr)
            continue;
        PROC_BODY cb = Asm_Proc_Body(callee);
        // The callee must start above every caller that can be active, so the highest proposal
        // wins. With base 0x40, b 0x48 and extra 2 it becomes 0x4A.
        cb.base = static_cast<std::uint16_t>(std::max<std::uint32_t>(cb.base, b + node->extra));
        if (cb.callers > 0)
            --cb.callers;
        Asm_Proc_Set_Body(callee, cb);
        // Only after its last caller is the callee's base final. Allocating it earlier would fix
        // addresses that a later caller could still push up.
        if (cb.callers == 0)
            allocateProc(callee);
    }
}

// Depth-first search for a loop along the callee nodes.
enum class LoopSearch { None, Collecting, Done };

// The procedures are collected from the deepest call outwards; met is the one where the path
// closed.
struct LoopState {
    std::vector<SYMBOL_ENTRY*> collected;
    SYMBOL_ENTRY* met = nullptr;
};

// Called while the recursion unwinds, so each caller on the loop adds itself after its callee.
// Reaching met ends the collecting, and procedures that merely lead to the loop are left out.
LoopSearch collect(LoopState& loop, SYMBOL_ENTRY* proc)
{
    if (loop.collected.size() < kLoopCollect)
        loop.collected.push_back(proc);
    return proc == loop.met ? LoopSearch::Done : LoopSearch::Collecting;
}

// kProcSearching marks the procedures on the current path, so meeting one again as a callee proves
// a loop. A branch that ends without one is set to kProcDone and not searched again.
LoopSearch searchLoop(LoopState& loop, SYMBOL_ENTRY* proc)
{
    setState(proc, kProcSearching);
    for (std::uint32_t ref = Asm_Proc_Body(proc).callees; ref != 0;) {
        const CALL_NODE* node = nodeAt(ref);
        if (node == nullptr)
            break;
        ref = node->next;
        SYMBOL_ENTRY* callee = node->row != 0 ? Asm_Proc_Record(node->row) : nullptr;
        if (callee == nullptr)
            continue;
        const std::uint16_t state = stateOf(callee);
        if (state == kProcSearching) {
            // The state tells the closing procedure apart from the rest of the path; the
            // comparison in collect uses met, not this state.
            setState(callee, kProcOnLoop);
            loop.met = callee;
            return collect(loop, proc);
        }
        if (state != kProcPending)
            continue;
        const LoopSearch r = searchLoop(loop, callee);
        // The loop was found deeper down and its start is not reached yet, so this procedure
        // belongs to it too.
        if (r == LoopSearch::Collecting)
            return collect(loop, proc);
        if (r == LoopSearch::Done)
            return r;
    }
    setState(proc, kProcDone);
    return LoopSearch::None;
}

void reportLoop(const LoopState& loop)
{
    const std::size_t n = std::min(loop.collected.size(), kLoopNames);
    std::string text = "Find loop call : ";
    // Printed backwards because the deepest procedure was collected first. For A calling B, B
    // calling C and C calling A the list is C, B, A and the text reads A -> B -> C.
    for (std::size_t i = n; i-- > 0;) {
        text += loop.collected[i]->Name();
        if (i != 0)
            text += " -> ";
    }
    errorAt(loop.collected.front()->defPos, text);
}

void findLoops()
{
    // Relies on the caller counts that the allocation has counted down: a procedure still pending
    // with callers left was never released by its last caller, which is what a loop on the call
    // path causes. The search stops at the first loop reported.
    for (SYMBOL_ENTRY* proc : g_ProcTable) {
        const PROC_BODY body = Asm_Proc_Body(proc);
        if (body.callers == 0 || body.state != kProcPending)
            continue;
        LoopState loop;
        if (searchLoop(loop, proc) != LoopSearch::None) {
            if (!loop.collected.empty())
                reportLoop(loop);
            return;
        }
        // Only the start goes back to pending; the callees searched below it stay kProcDone and
        // are passed over by later searches.
        setState(proc, kProcPending);
    }
}

// The user symbol an argument begins with when its address is not final yet (its load gets a
// pending reference of it, and so must its copy back); null otherwise.
SYMBOL_ENTRY* pendingSymbolOfToken()
{
    // g_CurEntry counts only when it lies in the symbol heap, which a nonzero heap reference
    // shows.
    if (g_CurEntry == nullptr || Asm_Heap_Ref(g_CurEntry) == 0)
        return nullptr;
    auto* symbol = static_cast<SYMBOL_ENTRY*>(g_CurEntry);
    return symbol->HasRefChain() ? symbol : nullptr;
}

// Reads the argument list of a call and emits the stores into the parameters; fills the
// copy-back list. Returns false when a parameter has no place to be stored (the statement
// ends there).
bool storeArguments(SYMBOL_ENTRY* proc, std::vector<PROC_COPY_BACK>& copies)
{
    const PROC_BODY body = Asm_Proc_Body(proc);
    const bool external = (proc->flags & kvx::kSymExternal) != 0;
    bool closed = false;
    for (int i = 0; i < body.paramCount; ++i) {
        const PROC_PARAM param = Asm_Proc_Param(proc, i);
        // Once the closing parenthesis is read, the remaining parameters count as omitted and no
        // more tokens are taken for them.
        bool omitted = closed;
        if (!closed) {
            Asm_Next_Token();
            omitted = tokenIsChar(',') || tokenIsChar(')');
            closed = tokenIsChar(')');
        }
        // An omitted argument is accepted only when the parameter has a default.
        if (omitted && (param.flags & kParamHasDefault) == 0)
            Asm_Error(kErrParamMatch);
        // For an external procedure the destination reference is taken from the defaultValue field
        // instead of the variable field.
        SYMBOL_ENTRY* dest = Asm_Symbol_At(external ? param.defaultValue : param.variable);
        if (dest == nullptr) {
            if (!tokenIsChar(kTokenLineEnd) && !tokenIsChar(kTokenEof))
                Asm_Skip_To_Line_End();
            return false;
        }
        // A given argument has had its first token read to test for omission, so that token is
        // pushed back to be read again as part of the expression.
        g_TokenPushedBack = omitted ? 0 : 1;
        // Must come before the load is emitted, while g_CurEntry still belongs to the first token
        // of the argument.
        SYMBOL_ENTRY* referenced = omitted ? nullptr : pendingSymbolOfToken();
        Gen_Emit_Load_Argument(param.flags & 0x07, param.defaultValue, dest);
        if (param.flags & kParamCopyBack)
            copies.push_back(PROC_COPY_BACK{dest, referenced, g_LocationCounter});
        if (!omitted) {
            if (tokenIsChar(')'))
                closed = true;
            else if (!tokenIsChar(','))
                Asm_Error(kErrParamMatch);
        }
    }
    // Without parameters the loop above reads nothing, so the closing parenthesis is fetched here.
    if (body.paramCount == 0) {
        Asm_Next_Token();
        closed = tokenIsChar(')');
    }
    if (!closed)
        Asm_Error(kErrParamMatch);
    return true;
}

// The main program's call record of a procedure: its size follows the largest temporary area
// in use at a call.
void noteMainCall(SYMBOL_ENTRY* proc)
{
    // One record with row 0 per procedure is enough, as it keeps the maximum: calls with 4, 2 and
    // 6 bytes in use leave 6. allocateProc skips this record because of its row.
    const auto size = static_cast<std::uint16_t>(Asm_Temp_Area_Size());
    for (std::uint32_t ref = Asm_Proc_Body(proc).callees; ref != 0;) {
        CALL_NODE* node = nodeAt(ref);
        if (node == nullptr)
            break;
        if (node->row == 0) {
            node->extra = std::max(node->extra, size);
            return;
        }
        ref = node->next;
    }
    appendNode(proc, 0, size);
}

}  // namespace

// Rows count from 1; row 0 or a row past the table gives null, which the callers test for.
SYMBOL_ENTRY* Asm_Proc_Record(int number)
{
    if (number < 1 || static_cast<std::size_t>(number) > g_ProcTable.size())
        return nullptr;
    return g_ProcTable[static_cast<std::size_t>(number) - 1];
}

// Both ends are preset to 0xFFFFFFFF, the answer for a null procedure.
void Asm_Proc_Range(const SYMBOL_ENTRY* proc, std::uint32_t* start, std::uint32_t* end)
{
    *start = 0xFFFFFFFFu;
    *end = 0xFFFFFFFFu;
    if (proc == nullptr)
        return;
    const PROC_BODY body = Asm_Proc_Body(proc);
    *end = body.end;
    *start = body.start;
}

// Decodes the stored body, six 32-bit fields followed by six 16-bit ones, into a copy. A change to
// the copy takes effect only through Asm_Proc_Set_Body.
PROC_BODY Asm_Proc_Body(const SYMBOL_ENTRY* proc)
{
    PROC_BODY body{};
    const char* p = bodyAddress(proc);
    body.end = read32(p);
    body.start = read32(p + 4);
    body.next = read32(p + 8);
    body.locals = read32(p + 12);
    body.reserved0 = read32(p + 16);
    body.callees = read32(p + 20);
    body.base = read16(p + 24);
    body.state = read16(p + 26);
    body.callers = read16(p + 28);
    body.reserved1 = read16(p + 30);
    body.paramCount = read16(p + 32);
    body.reserved2 = read16(p + 34);
    return body;
}

// Writes all fields in the order Asm_Proc_Body reads them. It replaces the whole body, so a copy
// taken before another update would undo that update.
void Asm_Proc_Set_Body(SYMBOL_ENTRY* proc, const PROC_BODY& body)
{
    char* p = bodyAddress(proc);
    const std::uint32_t words[6] = {body.end,      body.start,     body.next,
                                    body.locals,   body.reserved0, body.callees};
    std::memcpy(p, words, sizeof words);
    const std::uint16_t halves[6] = {body.base,      body.state,      body.callers,
                                     body.reserved1, body.paramCount, body.reserved2};
    std::memcpy(p + sizeof words, halves, sizeof halves);
}

PROC_PARAM Asm_Proc_Param(const SYMBOL_ENTRY* proc, int index)
{
    PROC_PARAM param{};
    const char* p = paramAddress(proc, index);
    param.type = read16(p);
    param.count = read16(p + 2);
    param.flags = static_cast<std::uint8_t>(p[4]);
    param.length = static_cast<std::uint8_t>(p[5]);
    param.defaultValue = read32(p + 6);
    // The variable reference occupies the last four bytes of the record whatever its length, so it
    // is found from the end; setProcParamVariable writes it at the same place.
    const std::uint32_t length = param.length >= kProcParamSize ? param.length : kProcParamSize;
    param.variable = read32(p + length - 4);
    return param;
}

// Valid only for symbols whose header was allocated directly before them, as newVariable does.
VAR_HEADER* Asm_Var_Header(SYMBOL_ENTRY* variable)
{
    return reinterpret_cast<VAR_HEADER*>(reinterpret_cast<char*>(variable) - sizeof(VAR_HEADER));
}

// Handles a call statement: checks the segment and the opening parenthesis, stores the arguments,
// emits the call and notes it. The used mark set here is what keeps the procedure from being
// bypassed when the table is built.
void Asm_Call_Proc(SYMBOL_ENTRY* proc)
{
    if (proc == nullptr) {
        if (!g_StopAssembly)
            Asm_Close_Blocks();
        return;
    }
    Asm_Next_Token();
    if (g_Token.cls == kvx::kKindDirective && kvx::sameName(g_TokenText, "ENDP")) {
        Asm_Error_Continue(kErrEndpMatch);
        kvx::endpDirective();
        return;
    }
    Asm_Require_Segment(kSegmentCode);
    if (!tokenIsChar('('))
        Asm_Error(kErrSyntax);
    std::vector<PROC_COPY_BACK> copies;
    // When a parameter has no place to go, the statement ends without a call and the procedure is
    // not marked used.
    if (!storeArguments(proc, copies))
        return;
    // The list is passed as a bare pointer, so an entry with a null destination marks its end.
    copies.push_back(PROC_COPY_BACK{nullptr, nullptr, 0});
    Gen_Emit_Proc_Call(proc, copies.data());
    proc->flags |= kvx::kSymUsed;
    noteMainCall(proc);
}

void Asm_Check_No_Open_Proc()
{
    // The chip must be chosen before the segment is checked, and open blocks are closed only after
    // both checks and the test for an open procedure.
    if (g_ChipRecord.coreFamily == kCoreFamilyNone)
        Asm_Error(kErrAfterChip);
    Asm_Require_Segment(kSegmentCode);
    if (kvx::currentProcedure() != kvx::kNoProcedure)
        Asm_Error_Abort(kErrProcExist);
    Asm_Close_Blocks();
}

// Rebuilds the rows from the procedure list, retires unused library procedures by changing their
// kind, and marks interrupt procedures. Calls must have been read by then, since the used flags
// decide.
void Asm_Build_Proc_Table(const std::uint16_t* interruptUse, std::uint32_t size)
{
    g_ProcTable.clear();
    g_ProcTableBuilt = true;
    for (SYMBOL_ENTRY* proc = Asm_Symbol_At(g_ProcList); proc != nullptr;
         proc = Asm_Symbol_At(Asm_Proc_Body(proc).next)) {
        if (g_ProcTable.size() >= 0xFFFF)
            break;  // row numbers are 16 bits wide
        g_ProcTable.push_back(proc);
        if ((proc->flags & kvx::kSymUsed) == 0) {
            if (proc->kind == kvx::kKindProcExternal) {
                messageAt(proc->defPos, withName("%s not be used, and be bypass", proc->Name()));
                proc->kind = kKindBypassedExternal;
            } else if (proc->kind == kvx::kKindProcPublic && (proc->flags & kvx::kSymExternal)) {
                messageAt(proc->defPos, withName("%s not be used", proc->Name()));
                proc->kind = kKindUnusedProc;
            }
        }
        if (interruptUse != nullptr && (proc->flags & kvx::kSymExternal) == 0) {
            // Bit 15 of the entry at the procedure's start address marks interrupt use. A start
            // beyond the map is skipped, and so is an external procedure.
            const std::uint32_t start = Asm_Proc_Body(proc).start;
            if (start < size && (interruptUse[start] & 0x8000) != 0)
                proc->flags |= kProcInterrupt;
        }
    }
}

int Asm_Proc_Count()
{
    return static_cast<int>(g_ProcTable.size());
}

// Writes a row number only at start addresses inside the array and leaves the other entries alone.
// If two procedures share a start, the later row stays.
void Asm_Number_Procs(std::uint16_t* byStart, std::uint32_t size)
{
    ensureTable();
    for (std::size_t row = 1; row <= g_ProcTable.size(); ++row) {
        const std::uint32_t start = Asm_Proc_Body(g_ProcTable[row - 1]).start;
        if (start < size)
            byStart[start] = static_cast<std::uint16_t>(row);
    }
}

// A repeated call adds neither a node nor a caller, so callers counts distinct calling procedures.
// allocateProc depends on this, because it takes off one caller per node.
void Asm_Add_Call_Edge(int callerRow, int calleeRow)
{
    SYMBOL_ENTRY* caller = Asm_Proc_Record(callerRow);
    SYMBOL_ENTRY* callee = Asm_Proc_Record(calleeRow);
    if (caller == nullptr || callee == nullptr)
        return;
    for (std::uint32_t ref = Asm_Proc_Body(caller).callees; ref != 0;) {
        const CALL_NODE* node = nodeAt(ref);
        if (node == nullptr)
            break;
        if (node->row == calleeRow)
            return;
        ref = node->next;
    }
    appendNode(caller, static_cast<std::uint16_t>(calleeRow), 0);
    PROC_BODY body = Asm_Proc_Body(callee);
    ++body.callers;
    Asm_Proc_Set_Body(callee, body);
}

// The kind moves up by 5, so 87 becomes 92, one of the kinds visibleAs hides. A second call on the
// same symbol would move it again.
void Asm_Report_Bypassed_Proc(SYMBOL_ENTRY* symbol)
{
    if (symbol == nullptr)
        return;
    messageAt(symbol->defPos, withName("%s not be used, and be bypass", symbol->Name()));
    symbol->kind = static_cast<std::uint8_t>(symbol->kind + 5);
}

// Lays out RAM from start: globals first, then the main program's procedures along the call tree,
// then those still pending above them. Procedures that cannot be active together may share
// addresses, while interrupt data stays apart from main data.
void Asm_Allocate_Variables(std::uint32_t start)
{
    ensureTable();

    // Global variables one after the other.
    std::uint32_t c = start;
    for (SYMBOL_ENTRY* v = Asm_Symbol_At(g_GlobalVarList); v != nullptr;
         v = Asm_Symbol_At(v->listLink)) {
        // Only used variables take space; an unused one is reported and c stays where it is.
        if (v->flags & kvx::kSymUsed) {
            const VAR_HEADER* header = Asm_Var_Header(v);
            const std::uint32_t bytes = typedBytes(header->type, header->count);
            placeVariable(v, c, bytes);
            c += bytes;
        } else {
            Asm_Report_Bypassed_Proc(v);
        }
    }

    for (SYMBOL_ENTRY* proc : g_ProcTable) {
        PROC_BODY body = Asm_Proc_Body(proc);
        body.state = kProcPending;
        // A used procedure that is still external has no code to call. Setting it to kProcDone
        // makes allocateProc pass it over.
        if ((proc->flags & kvx::kSymExternal) && (proc->flags & kvx::kSymUsed)) {
            Asm_Symbol_Error(kErrUnresolved, proc);
            body.state = kProcDone;
        }
        // The stored base is relative and is shifted past the globals here. Interrupt procedures
        // wait, as their area starts only where the main program's ends.
        if ((proc->flags & kProcInterrupt) == 0)
            body.base = static_cast<std::uint16_t>(body.base + c);
        Asm_Proc_Set_Body(proc, body);
    }
    // An unresolved procedure or an earlier error ends the work before any procedure variable is
    // placed.
    if (!g_OutputOk)
        return;

    // The main program's procedures along the call tree.
    g_HighestAddress = c;
    // Starts only from procedures that no other procedure calls; the rest are reached through
    // allocateProc when their last caller is done.
    for (SYMBOL_ENTRY* proc : g_ProcTable) {
        const PROC_BODY body = Asm_Proc_Body(proc);
        if ((proc->flags & kProcInterrupt) == 0 && body.callers == 0)
            allocateProc(proc);
    }
    const std::uint32_t e = g_HighestAddress;

    // The interrupt routine's procedures above everything the main program uses.
    const std::uint32_t f = std::max(e, c);
    // Whatever the first round did not allocate is moved up by f, the end of the main program's
    // area, before the second round places it.
    for (SYMBOL_ENTRY* proc : g_ProcTable) {
        PROC_BODY body = Asm_Proc_Body(proc);
        if (body.state == kProcPending) {
            body.base = static_cast<std::uint16_t>(body.base + f);
            Asm_Proc_Set_Body(proc, body);
        }
    }
    g_HighestAddress = f;
    // Procedures already allocated in the first round are met again here, but their state makes
    // allocateProc return at once.
    for (SYMBOL_ENTRY* proc : g_ProcTable) {
        if (Asm_Proc_Body(proc).callers == 0)
            allocateProc(proc);
    }
    const std::uint32_t top = g_HighestAddress;

    // Each range is printed only when it is not empty, with its last address inclusive: start 0x10
    // and c 0x14 print 0x0010 to 0x0013.
    if (c > start)
        Asm_Print("Use global variable from 0x%04X to 0x%04X ..", start, c - 1);
    if (f > c)
        Asm_Print("Use local variable from 0x%04X to 0x%04X ..", c, f - 1);
    if (top > f)
        Asm_Print("Use interrupt variable from 0x%04X to 0x%04X ..", f, top - 1);

    // Comes last because it reads the caller counts and states the allocation leaves behind and
    // overwrites the states while searching.
    findLoops();
}

namespace kvx {

int currentProcedure()
{
    // Procedures only arrive with libraries: none is ever open in a source.
    return kNoProcedure;
}

namespace {

// Outside an open procedure ENDP and .ENDP end the source: the rest of the line is skipped
// and the assembly ends at once, without an error and with the output-ok flag as it stands.
void endSourceHere()
{
    Asm_Skip_To_Line_End();
    g_StopAssembly = 1;
    g_StopSeen = 1;
}

}  // namespace

void endpDirective()
{
    endSourceHere();
}

void dotEndpDirective()
{
    endSourceHere();
}

// Creates the symbol, its body and its parameter records in one stretch of the heap and links the
// procedure into the list. The body starts zeroed, so base, callers, state and the list heads are
// 0.
SYMBOL_ENTRY* newProcRecord(const char* name, std::uint8_t kind, std::uint32_t start,
                            std::uint32_t end, const PROC_PARAM* params, int paramCount)
{
    if (paramCount < 0)
        paramCount = 0;
    SYMBOL_ENTRY* proc = Asm_New_Symbol(name);
    const auto nameLength = static_cast<std::uint32_t>(std::strlen(proc->Name()) + 1);
    const std::uint32_t bodySize =
        kProcBodySize + static_cast<std::uint32_t>(paramCount) * kProcParamSize;
    // The body follows the name unaligned; the block reserved behind the aligned top covers
    // the up to three bytes between the name's end and that top.
    Asm_Heap_Alloc(bodySize + 3);
    proc->kind = kind;
    // The start address is kept twice, as the symbol's value and in the body, where the table
    // functions read it.
    proc->value = start;
    proc->listLink = nameLength;
    PROC_BODY body{};
    body.end = end;
    body.start = start;
    body.paramCount = static_cast<std::uint16_t>(paramCount);
    Asm_Proc_Set_Body(proc, body);
    char* p = bodyAddress(proc) + kProcBodySize;
    // Every record written here has the fixed length kProcParamSize, stored in its length byte so
    // that paramAddress can step over it.
    for (int i = 0; i < paramCount; ++i, p += kProcParamSize) {
        const PROC_PARAM& d = params[i];
        std::memcpy(p, &d.type, 2);
        std::memcpy(p + 2, &d.count, 2);
        p[4] = static_cast<char>(d.flags);
        p[5] = static_cast<char>(kProcParamSize);
        std::memcpy(p + 6, &d.defaultValue, 4);
        std::memcpy(p + 10, &d.variable, 4);
    }
    // Linked at the end of the procedure list, so table rows follow the reading order.
    const std::uint32_t ref = Asm_Symbol_Ref(proc);
    if (g_ProcList == 0) {
        g_ProcList = ref;
    } else {
        // The end is found by following next from the head; only the last body is changed to point
        // to the new procedure.
        SYMBOL_ENTRY* last = Asm_Symbol_At(g_ProcList);
        for (PROC_BODY b = Asm_Proc_Body(last); b.next != 0; b = Asm_Proc_Body(last))
            last = Asm_Symbol_At(b.next);
        PROC_BODY lb = Asm_Proc_Body(last);
        lb.next = ref;
        Asm_Proc_Set_Body(last, lb);
    }
    // A table built earlier lacks this procedure, so the next ensureTable has to rebuild it.
    g_ProcTableBuilt = false;
    return proc;
}

// The header is allocated first and the symbol directly after it, which is the layout
// Asm_Var_Header relies on. No other heap allocation may come between the two.
SYMBOL_ENTRY* newVariable(const char* name, std::uint8_t kind, std::uint32_t offset,
                          std::uint16_t type, std::uint16_t count)
{
    auto* header = static_cast<VAR_HEADER*>(Asm_Heap_Alloc(sizeof(VAR_HEADER)));
    header->offset = offset;
    header->type = type;
    header->count = count;
    SYMBOL_ENTRY* v = Asm_New_Symbol(name);
    v->kind = kind;
    // Its address is fixed only by the allocation: references to it wait in its chain.
    v->flags |= kvx::kSymRelocatable;
    v->value = 0;
    return v;
}

namespace {

void appendVariable(std::uint32_t* head, SYMBOL_ENTRY* variable)
{
    // The link is cleared first, so the variable ends the list even if listLink held something
    // before. A variable can be in one list only, since it has a single link.
    variable->listLink = 0;
    const std::uint32_t ref = Asm_Symbol_Ref(variable);
    if (*head == 0) {
        *head = ref;
        return;
    }
    SYMBOL_ENTRY* last = Asm_Symbol_At(*head);
    while (last->listLink != 0)
        last = Asm_Symbol_At(last->listLink);
    last->listLink = ref;
}

}  // namespace

// Patches the reference in the stored record itself, so no body needs to be written back. The
// index must be below the procedure's paramCount.
void setProcParamVariable(SYMBOL_ENTRY* proc, int index, std::uint32_t variable)
{
    char* p = paramAddress(proc, index);
    const auto length = static_cast<std::uint8_t>(p[5]);
    std::memcpy(p + (length >= kProcParamSize ? length : kProcParamSize) - 4, &variable, 4);
}

CALL_NODE* appendCallNode(SYMBOL_ENTRY* proc, std::uint16_t row, std::uint16_t extra)
{
    return appendNode(proc, row, extra);
}

void addGlobalVariable(SYMBOL_ENTRY* variable)
{
    appendVariable(&g_GlobalVarList, variable);
}

// appendVariable may set the head in this copy of the body, so the body is written back; without
// that the first local would be lost.
void addLocalVariable(SYMBOL_ENTRY* proc, SYMBOL_ENTRY* variable)
{
    PROC_BODY body = Asm_Proc_Body(proc);
    appendVariable(&body.locals, variable);
    Asm_Proc_Set_Body(proc, body);
}

// Forgets the lists, the table and the highest address, so that references from one pass are not
// followed in the next. The records themselves are not touched here.
void resetProcedurePass()
{
    g_ProcList = 0;
    g_GlobalVarList = 0;
    g_ProcTable.clear();
    g_ProcTableBuilt = false;
    g_HighestAddress = 0;
    resetTypeTable();
}

}  // namespace kvx
