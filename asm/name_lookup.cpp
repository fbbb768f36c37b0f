// Name resolution: which symbol a name the lexer reads stands for (a LOCAL name of the running
// expansion, else the entry of its bucket that source may see, else a new undefined symbol), and
// what the operand kind makes of a symbol whose value is not final.
#include <cstdint>

#include "asm/arena.h"
#include "asm/directives.h"
#include "asm/forward_refs.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/lexer_internal.h"
#include "asm/macros.h"
#include "asm/procedures.h"
#include "asm/symbols.h"
#include "codegen/operand_kinds.h"

namespace {

using namespace kvx;

// A new undefined symbol read under operand kind 1 stays provisional until it is pushed back
// and read again under another operand kind (or is overwritten by the next name).
SYMBOL_ENTRY* g_Provisional = nullptr;
// Anchor that the failed lookup of the provisional symbol's name produced; commitProvisional hands
// it to Asm_Commit_Symbol, so it is meaningful only while g_Provisional is set.
SYMBOL_ENTRY* g_ProvisionalAnchor = nullptr;

bool isProcLocalKind(std::uint8_t kind)
{
    return kind == 42 || kind == 87 || kind == 88 || kind == 90;
}

// Kinds whose value is fixed only at link or allocation time.
bool isLateValueKind(std::uint8_t kind)
{
    return kind == 43 || kind == 45 || kind == 48 || kind == 89 || kind == 91;
}

// The number is split over two fields: scope gives the low part and byte1 the bits from 8 up, so
// scope 0x34 with byte1 0x12 gives 0x1234.
int procedureOf(const SYMBOL_ENTRY* s)
{
    return s->scope | (s->byte1 << 8);
}

bool insideOwnProcedure(const SYMBOL_ENTRY* s)
{
    return isProcLocalKind(s->kind) && currentProcedure() != kNoProcedure &&
           procedureOf(s) == currentProcedure();
}

}  // namespace

namespace kvx {

SYMBOL_ENTRY* findVisibleSymbolInChain(const char* name, int bucket, bool firstWord,
                                       SYMBOL_ENTRY** anchor)
{
    *anchor = nullptr;
    // The mask keeps the index within 1024 slots; bucket 0x402 reads slot 2.
    std::uint32_t ref = g_SymbolHash[bucket & 0x3FF];
    while (ref != 0) {
        SYMBOL_ENTRY* s = Asm_Symbol_At(ref);
        if (s == nullptr) {
            return nullptr;
        }
        // The link is taken before the tests, so a namesake that differs or is not visible just
        // moves the walk on.
        ref = s->hashChain;
        if (!sameNameNoCase(s->Name(), name)) {
            continue;
        }
        if (SYMBOL_ENTRY* found = visibleAs(s, firstWord, anchor)) {
            return found;
        }
    }
    return nullptr;
}

// Gives the first visible namesake in the order of symbolsNamed, by the same rules as the chain
// walk; the bucket number plays no part here.
SYMBOL_ENTRY* findVisibleSymbol(const char* name, int, bool firstWord, SYMBOL_ENTRY** anchor)
{
    *anchor = nullptr;
    const std::vector<std::uint32_t>* namesakes = symbolsNamed(name);
    if (namesakes == nullptr) {
        return nullptr;
    }
    for (const std::uint32_t ref : *namesakes) {
        SYMBOL_ENTRY* s = Asm_Symbol_At(ref);
        if (s == nullptr) {
            return nullptr;
        }
        if (!sameNameNoCase(s->Name(), name)) {
            continue;
        }
        if (SYMBOL_ENTRY* found = visibleAs(s, firstWord, anchor)) {
            return found;
        }
    }
    return nullptr;
}

// Returns s when source may see it, else null so that the caller tries the next namesake. A purged
// macro is visible only as the first word of a statement.
SYMBOL_ENTRY* visibleAs(SYMBOL_ENTRY* s, bool firstWord, SYMBOL_ENTRY** anchor)
{
    const std::uint8_t k = s->kind;
    const bool hidden = k == 36 || k == 39 || k == 44 || k == 46 || k == 49 || k == 50 || k == 51 ||
                        (k >= 92 && k <= 97) || k == 99 || k == 101 ||
                        (k == kKindPurgedMacro && !firstWord);
    if (hidden) {
        return nullptr;
    }
    if (isProcLocalKind(k)) {
        if (currentProcedure() == kNoProcedure) {
            // Only the first procedure-local namesake met outside a procedure is kept as the
            // anchor; later ones do not replace it.
            if (*anchor == nullptr) {
                *anchor = s;
            }
            return nullptr;
        }
        if (procedureOf(s) != currentProcedure()) {
            return nullptr;
        }
    }
    return s;
}

SYMBOL_ENTRY* findNamedSymbol(const char* name, int bucket, bool firstWord,
                              SYMBOL_ENTRY** anchor)
{
    *anchor = nullptr;
    SYMBOL_ENTRY* symbol = nullptr;
    // A LOCAL name wins over a symbol of the same name, and then the anchor stays null because the
    // symbol lookup is skipped.
    if (g_LocalNamesActive) {
        symbol = Asm_Find_Local(name);
    }
    if (symbol == nullptr) {
        symbol = findVisibleSymbol(name, bucket, firstWord, anchor);
    }
    return symbol;
}

// Builds the record at the heap top without advancing the top here. Under kOperandPlain it is only
// remembered with its anchor; under another operand kind it is committed at once and an earlier
// provisional symbol is forgotten.
SYMBOL_ENTRY* newUndefinedSymbol(SYMBOL_ENTRY* anchor)
{
    auto* entry = reinterpret_cast<SYMBOL_ENTRY*>(g_SymbolHeapTop);
    Asm_Symbol_Clear(entry);
    if (g_OperandKind == kOperandPlain) {
        g_Provisional = entry;
        g_ProvisionalAnchor = anchor;
    } else {
        g_Provisional = nullptr;
        Asm_Commit_Symbol(entry, anchor);
    }
    return entry;
}

void commitProvisional(SYMBOL_ENTRY* s)
{
    if (s == g_Provisional) {
        g_Provisional = nullptr;
        // If the heap top has moved, something else was allocated since, and the record is not
        // committed. Either way it stops being provisional.
        if (reinterpret_cast<char*>(s) == g_SymbolHeapTop) {
            Asm_Commit_Symbol(s, g_ProvisionalAnchor);
        }
    }
}

bool valueNotFinal(const SYMBOL_ENTRY* s)
{
    return s->kind == kKindUndefined || (s->flags & kvx::kSymRelocatable) != 0 ||
           isLateValueKind(s->kind) || insideOwnProcedure(s);
}

// Settles the token value for the symbol just read. A value that is not final becomes 0 in the
// token, and the operand kind decides whether a reference is recorded, an error is reported or
// nothing more happens.
void applyOperandRules(SYMBOL_ENTRY* s)
{
    const int opk = g_OperandKind;
    const bool referenced = opk == kOperandReport || opk >= kOperandFirstDeferred;
    if (s->kind != kKindUndefined && (isLateValueKind(s->kind) || insideOwnProcedure(s))) {
        // In these cases the token value is left as it is and no reference is recorded; the two
        // quiet kinds qualify only inside a data segment.
        const bool keep = opk == kOperandQuietValue ||
                          ((opk == kOperandQuiet || opk == kOperandStatementStart) &&
                           g_SegmentKind == kSegmentData);
        if (keep) {
            return;
        }
        g_Token.value = 0;
        if (referenced) {
            s->flags |= kvx::kSymUsed;
            Asm_Ref_Operand(s);
        }
        return;
    }
    // Unlike the late kinds above, kOperandReport raises the undefined-symbol report here instead
    // of recording a reference, and the symbol is not marked used.
    if (s->kind == kKindUndefined || (s->flags & kvx::kSymRelocatable) != 0) {
        g_Token.value = 0;
        if (opk == kOperandReport) {
            g_CurEntry = s;
            Asm_Report_Undefined();
        } else if (opk >= kOperandFirstDeferred) {
            s->flags |= kvx::kSymUsed;
            Asm_Ref_Operand(s);
        }
        return;
    }
    // A final value stays in the token; only the use is noted, which later decides whether a
    // variable or procedure is kept.
    if (referenced) {
        s->flags |= kvx::kSymUsed;
    }
}

void resetNameLookup()
{
    g_Provisional = nullptr;
    g_ProvisionalAnchor = nullptr;
}

}  // namespace kvx
