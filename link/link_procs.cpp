// Linking object modules: the PROC table of a module, its procedures with their parameters,
// local variables, local labels and call nodes, merged with the procedures already known.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/kinds.h"
#include "asm/procedures.h"
#include "asm/structures.h"
#include "asm/symbols.h"
#include "codegen/build_state.h"
#include "link/link_reader.h"
#include "link/object_module.h"

namespace kvx::link {

namespace {

constexpr std::uint8_t kExternal = kvx::kSymExternal;
constexpr std::uint8_t kRelocatable = kvx::kSymRelocatable;
constexpr std::uint8_t kUsed = kvx::kSymUsed;

// Procedures linked so far: the next one takes the next number, its row of the table.
int s_procCount = 0;

struct VarRecord {
    SymbolRecord r;
    std::vector<FIXUP_REF> refs;
};

struct ParamRecord {
    std::uint16_t type = 0;
    std::uint16_t count = 0;
    std::uint8_t flags = 0;
    VarRecord var;                 // a defined procedure's parameter
    std::vector<FIXUP_REF> refs;   // an external procedure's: stores into its descriptor
};

struct LocalRecord {
    std::uint32_t offset = 0;
    std::uint16_t type = 0;
    std::uint16_t count = 0;
    VarRecord var;
};

struct LabelRecord {
    SymbolRecord r;
    std::vector<FIXUP_REF> refs;
};

// One entry of the PROC table as read.
struct ProcEntry {
    SymbolRecord head;
    std::uint32_t end = 0;
    std::uint32_t start = 0;
    std::uint16_t base = 0;
    std::uint16_t callers = 0;
    std::uint32_t value = 0;          // a value of its own (not relocatable)
    std::vector<FIXUP_REF> refs;      // references to a relocatable procedure
    std::vector<ParamRecord> params;
    std::vector<LocalRecord> locals;
    std::vector<LabelRecord> labels;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> nodes;   // callee row, extra offset

    bool external() const
    {
        return head.kind == kvx::kKindProcExternal || head.kind == kvx::kKindProcDeclared ||
               head.external();
    }
};

bool procExternal(const SYMBOL_ENTRY* q)
{
    return q->kind == kvx::kKindProcExternal || (q->flags & kExternal) != 0;
}

VarRecord getVarRecord(LinkState& st)
{
    VarRecord v;
    v.r = getSectionEntry(st, false);
    v.refs = getRefList(st, false);
    return v;
}

LabelRecord getLabelRecord(LinkState& st)
{
    LabelRecord l;
    l.r = getSectionEntry(st, true);
    if (l.r.relocatable())
        l.refs = getRefList(st, (l.r.flags & kSymLongRefs) != 0);
    return l;
}

ProcEntry getProcEntry(LinkState& st)
{
    ProcEntry e;
    e.head = getSectionEntry(st, false);
    e.end = get32(st);
    e.start = get32(st);
    get32(st);
    const std::uint32_t locals = get32(st);
    const std::uint32_t labels = get32(st);
    const std::uint32_t nodes = get32(st);
    e.base = get16(st);
    get16(st);
    e.callers = get16(st);
    get16(st);
    const std::uint16_t params = get16(st);
    get16(st);
    if (e.head.relocatable())
        e.refs = getRefList(st, false);
    else
        e.value = get32(st);
    if (e.head.kind == kvx::kKindProcDeclared)
        return e;
    for (std::uint16_t i = 0; i < params; ++i) {
        ParamRecord p;
        p.type = get16(st);
        p.count = get16(st);
        p.flags = get8(st);
        if (e.external())
            p.refs = getRefList(st, false);
        else
            p.var = getVarRecord(st);
        e.params.push_back(std::move(p));
    }
    if (!e.external()) {
        for (std::uint32_t i = 0; i < locals; ++i) {
            LocalRecord l;
            get32(st);   // the code range in which the local is visible
            get32(st);
            l.offset = get32(st);
            l.type = get16(st);
            l.count = get16(st);
            l.var = getVarRecord(st);
            e.locals.push_back(std::move(l));
        }
        for (std::uint32_t i = 0; i < labels; ++i)
            e.labels.push_back(getLabelRecord(st));
    }
    for (std::uint32_t i = 0; i < nodes; ++i) {
        const std::uint16_t row = get16(st);
        e.nodes.emplace_back(row, get16(st));
    }
    return e;
}

void setNumber(SYMBOL_ENTRY* s, int number)
{
    s->scope = static_cast<std::uint8_t>(number);
    s->byte1 = static_cast<std::uint8_t>(number >> 8);
}

// A procedure variable of the build (parameter or local) with its kept references.
SYMBOL_ENTRY* newProcVariable(const VarRecord& v, std::uint32_t offset, std::uint16_t type,
                              std::uint16_t count, int number)
{
    SYMBOL_ENTRY* s = kvx::newVariable(v.r.name.c_str(), v.r.kind, offset, type, count);
    s->flags = static_cast<std::uint8_t>((v.r.flags & ~kSymLongRefs) | kRelocatable);
    s->defPos = v.r.defPos;
    setNumber(s, number);
    keepRefs(s, v.refs);
    return s;
}

// The slot through which an external procedure's parameter is stored: it holds the references.
SYMBOL_ENTRY* newParamSlot(const ParamRecord& p)
{
    SYMBOL_ENTRY* s = kvx::newVariable("", kvx::kKindProcVarExternal, 0, p.type, p.count);
    keepRefs(s, p.refs);
    return s;
}

// Gives a symbol a reference chain that holds the references until its value is known.
void ensureChain(SYMBOL_ENTRY* s)
{
    if (!s->HasRefChain()) {
        s->flags |= kRelocatable;
        s->value = 0;
    }
}

// Locals, local labels and call nodes of a defined entry added to a procedure; the new nodes
// come in front of its callee list and are remembered for the renumbering.
void addBody(LinkState& st, ProcEntry& e, SYMBOL_ENTRY* proc, int number,
             std::vector<CALL_NODE*>& nodes)
{
    for (const LocalRecord& l : e.locals)
        kvx::addLocalVariable(proc, newProcVariable(l.var, l.offset, l.type, l.count, number));
    PROC_BODY body = Asm_Proc_Body(proc);
    for (LabelRecord& l : e.labels) {
        SYMBOL_ENTRY* s = newSymbol(l.r);
        setNumber(s, number);
        s->kind = l.r.kind;
        const bool code = l.r.kind == kvx::kKindProcLabel || l.r.kind == kvx::kKindCode ||
                          l.r.kind == kvx::kKindRelocCode;
        const std::uint32_t value = code ? place(st, l.r.value) : l.r.value;
        if (l.r.relocatable() && st.optimised) {
            s->value = 0;
            s->AttachRefHead(value);
            keepRefs(s, l.refs);
        } else {
            applyRefs(l.refs, value, kvx::kKindCode);
            s->flags &= static_cast<std::uint8_t>(~kRelocatable);
            s->value = value;
        }
        appendToList(body.reserved0, s);
    }
    body.callers = static_cast<std::uint16_t>(body.callers + e.callers);
    const std::uint32_t oldCallees = body.callees;
    body.callees = 0;
    Asm_Proc_Set_Body(proc, body);
    CALL_NODE* last = nullptr;
    for (const auto& [row, extra] : e.nodes) {
        last = kvx::appendCallNode(proc, row, extra);
        nodes.push_back(last);
    }
    if (last != nullptr) {
        last->next = oldCallees;
    } else {
        body = Asm_Proc_Body(proc);
        body.callees = oldCallees;
        Asm_Proc_Set_Body(proc, body);
    }
}

// A new procedure record of the build; returns its number.
int newProc(LinkState& st, ProcEntry& e, std::uint8_t kind, std::vector<CALL_NODE*>& nodes)
{
    const int number = ++s_procCount;
    const bool external = e.external();
    const bool relocatable = e.head.relocatable();
    std::uint32_t start = e.start;
    std::uint32_t end = e.end;
    if (!external && relocatable) {
        start = place(st, start);
        end = place(st, end);
    }
    std::vector<PROC_PARAM> params;
    for (const ParamRecord& p : e.params) {
        PROC_PARAM d{p.type, p.count, p.flags, 0, 0, 0};
        if (external)
            d.defaultValue = Asm_Symbol_Ref(newParamSlot(p));
        else
            d.variable = Asm_Symbol_Ref(newProcVariable(p.var, 0, p.type, p.count, number));
        params.push_back(d);
    }
    SYMBOL_ENTRY* proc = kvx::newProcRecord(e.head.name.c_str(), kind, start, end, params.data(),
                                            static_cast<int>(params.size()));
    proc->scope = e.head.scope;
    proc->byte1 = e.head.byte1;
    proc->flags = static_cast<std::uint8_t>(e.head.flags & ~kSymLongRefs);
    proc->defPos = e.head.defPos;
    PROC_BODY body = Asm_Proc_Body(proc);
    body.base = e.base;
    Asm_Proc_Set_Body(proc, body);
    if (!external && relocatable) {
        if (st.optimised) {
            proc->value = 0;
            proc->AttachRefHead(start);
            keepRefs(proc, e.refs);
        } else {
            proc->flags &= static_cast<std::uint8_t>(~kRelocatable);
            proc->value = 0;
            proc->Resolve(kind, start);
            applyRefs(e.refs, start, kvx::kKindCode);
        }
    } else if (relocatable) {
        proc->value = 0;
        keepRefs(proc, e.refs);
    } else {
        proc->value = e.value;
    }
    // An external procedure brings call nodes but neither locals nor labels.
    addBody(st, e, proc, number, nodes);
    return number;
}

// The procedure of a number: its row of the procedure list.
SYMBOL_ENTRY* recordOf(int number)
{
    int n = 0;
    for (SYMBOL_ENTRY* p = Asm_Symbol_At(g_ProcList); p != nullptr;
         p = Asm_Symbol_At(Asm_Proc_Body(p).next)) {
        if (++n == number)
            return p;
    }
    return nullptr;
}

// The number of a procedure already linked: its row of the procedure list.
int numberOf(const SYMBOL_ENTRY* q)
{
    int n = 0;
    for (SYMBOL_ENTRY* p = Asm_Symbol_At(g_ProcList); p != nullptr;
         p = Asm_Symbol_At(Asm_Proc_Body(p).next)) {
        ++n;
        if (p == q)
            return n;
    }
    return 0;
}

// Error 203 for a public procedure whose parameters differ from those already known.
void parameterMismatch(const ProcEntry& e, SYMBOL_ENTRY* q)
{
    g_ErrPos = SRC_POS{};
    Asm_Report_Error(kErrParamMatch);
    g_OutputOk = 0;
    if ((e.head.defPos & 0xFFFFF) != 0) {
        SYMBOL_ENTRY* r = placeRecord(e.head);
        if (r != nullptr)
            Asm_See_Declaration(r);
    }
    Asm_See_Declaration(q);
}

bool sameParameters(const ProcEntry& e, const SYMBOL_ENTRY* q)
{
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        const PROC_PARAM d = Asm_Proc_Param(q, static_cast<int>(i));
        const ParamRecord& p = e.params[i];
        if (d.type != p.type || d.count != p.count || d.flags != p.flags)
            return false;
    }
    return true;
}

// The parameters of a public record joined with those of the known procedure.
void mergeParameters(ProcEntry& e, SYMBOL_ENTRY* q, int number)
{
    const bool qExternal = procExternal(q);
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        const int index = static_cast<int>(i);
        const PROC_PARAM d = Asm_Proc_Param(q, index);
        ParamRecord& p = e.params[i];
        if (!e.external()) {
            SYMBOL_ENTRY* v = newProcVariable(p.var, 0, p.type, p.count, number);
            kvx::setProcParamVariable(q, index, Asm_Symbol_Ref(v));
            continue;
        }
        SYMBOL_ENTRY* target = Asm_Symbol_At(qExternal ? d.defaultValue : d.variable);
        if (target != nullptr) {
            ensureChain(target);
            keepRefs(target, p.refs);
        }
    }
}

// Merges a public record into the known procedure; returns the number its row maps to.
int mergeProc(LinkState& st, ProcEntry& e, SYMBOL_ENTRY* q, std::vector<CALL_NODE*>& nodes)
{
    const bool defines = !e.external();
    if (defines && !procExternal(q)) {
        conflict(kErrLibSymbol2, "PROC", q, e.head);
        return 0;
    }
    q->flags |= static_cast<std::uint8_t>(e.head.flags & kUsed);
    PROC_BODY body = Asm_Proc_Body(q);
    if (defines) {
        const bool relocatable = e.head.relocatable();
        body.start = relocatable ? place(st, e.start) : e.start;
        body.end = relocatable ? place(st, e.end) : e.end;
        Asm_Proc_Set_Body(q, body);
        if (relocatable && st.optimised) {
            q->flags &= static_cast<std::uint8_t>(~kExternal);
            ensureChain(q);
            q->AttachRefHead(body.start);
            keepRefs(q, e.refs);
        } else {
            const std::uint32_t value = relocatable ? body.start : e.value;
            // Resolving patches the references the procedure collected; the flags go after.
            q->Resolve(kvx::kKindProcPublic, value);
            q->flags &= static_cast<std::uint8_t>(~(kExternal | kRelocatable));
            applyRefs(e.refs, value, kvx::kKindCode);
        }
    } else if (!procExternal(q) && (q->flags & kRelocatable) == 0) {
        applyRefs(e.refs, q->value, kvx::kKindCode);
    } else {
        ensureChain(q);
        keepRefs(q, e.refs);
    }
    if (e.params.size() != body.paramCount) {
        conflict(kErrLibSymbol, "PROC", q, e.head);
        return 0;
    }
    if (!sameParameters(e, q)) {
        parameterMismatch(e, q);
        return 0;
    }
    const int number = numberOf(q);
    mergeParameters(e, q, number);
    if (defines ? e.head.defPos != 0 : q->defPos == 0)
        q->defPos = e.head.defPos;
    if (defines)
        addBody(st, e, q, number, nodes);
    return number;
}

}  // namespace

void readProcTable(LinkState& st, std::uint32_t count)
{
    std::vector<std::uint16_t> rowMap(1, 0);   // file row -> procedure number; row 0 is none
    std::vector<CALL_NODE*> nodes;             // the call nodes this module brought
    for (std::uint32_t row = 1; row <= count; ++row) {
        ProcEntry e = getProcEntry(st);
        int number = 0;
        switch (e.head.kind) {
        case kvx::kKindProcDeclared:
            ++s_procCount;
            kvx::newProcRecord(e.head.name.c_str(), e.head.kind, e.start, e.end, nullptr, 0);
            break;
        case kvx::kKindProcExternal:
        case kvx::kKindCallEntry2:
        case kvx::kKindCallEntry: {
            const std::uint8_t kind = e.head.kind == kvx::kKindCallEntry ? kvx::kKindCallEntry
                                                                         : kvx::kKindCallEntry2;
            const std::uint32_t first =
                (e.head.scope | e.head.byte1 << 8) + st.scopeBase;
            e.head.scope = static_cast<std::uint8_t>(first);
            e.head.byte1 = static_cast<std::uint8_t>(first >> 8);
            number = newProc(st, e, kind, nodes);
            break;
        }
        case kvx::kKindProcPublic: {
            SYMBOL_ENTRY* q = findForLink(e.head.name);
            if (q == nullptr) {
                number = newProc(st, e, e.head.kind, nodes);
            } else if (q->kind == kvx::kKindProcPublic || q->kind == kvx::kKindProcExternal) {
                number = mergeProc(st, e, q, nodes);
            } else {
                conflict(kErrLibSymbol, e.external() ? "extern PROC" : "public PROC", q, e.head);
            }
            break;
        }
        default:
            formatError(st);
        }
        rowMap.push_back(static_cast<std::uint16_t>(number));
    }
    // Each procedure notes its number in its body; the module's call nodes name the rows of
    // its own table, which become the procedure numbers of the link.
    for (std::size_t row = 1; row < rowMap.size(); ++row) {
        if (SYMBOL_ENTRY* p = recordOf(rowMap[row])) {
            PROC_BODY body = Asm_Proc_Body(p);
            body.state = rowMap[row];
            Asm_Proc_Set_Body(p, body);
        }
    }
    for (CALL_NODE* node : nodes)
        if (node->row != 0)
            node->row = node->row < rowMap.size() ? rowMap[node->row] : 0;
}

void resetProcNumbers()
{
    s_procCount = 0;
}

}  // namespace kvx::link
