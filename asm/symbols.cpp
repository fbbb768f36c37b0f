// Symbol table: entries in the symbol heap, the symbol hash, definition and assignment rules,
// the label-by-address table, the debugger's scoped lookup, the symbols' stored definition
// texts and the list of imported symbols.
#include "asm/symbols.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "asm/arena.h"
#include "asm/debug_scope.h"
#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/macros.h"
#include "codegen/build_state.h"
#include "codegen/emit.h"
#include "services/debugger_services.h"

char* g_SymbolHeapTop = nullptr;
char* g_SymbolHeapLow = nullptr;
SYMBOL_ENTRY* g_LabelByAddress[kLabelByAddressSlots] = {};
std::uint8_t g_ScopeParent[kScopeCount] = {};
std::uint32_t g_LabelList = 0;
std::uint32_t g_RomDataLabelList = 0;
std::uint32_t g_ImportedSymbols = 0;

namespace {

// Every symbol of the hash by its name folded to lower case, in the order its hash chain holds
// the entries of that name: a lookup walks the few entries of its own name, not the whole
// bucket, whose chains grow with the number of symbols.
std::unordered_map<std::string, std::vector<std::uint32_t>> s_symbolsByName;

std::string foldedName(const char* name)
{
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// The entries of the entry's name, in chain order, walked from its bucket (the slow way, for
// an insertion whose place among its namesakes the index cannot tell).
std::vector<std::uint32_t> namesakesInChain(const SYMBOL_ENTRY* entry)
{
    std::vector<std::uint32_t> refs;
    for (std::uint32_t ref = g_SymbolHash[Asm_Name_Hash(entry->Name())]; ref != 0;) {
        const SYMBOL_ENTRY* e = Asm_Symbol_At(ref);
        if (e == nullptr)
            break;
        if (kvx::sameNameNoCase(e->Name(), entry->Name()))
            refs.push_back(ref);
        ref = e->hashChain;
    }
    return refs;
}

// Enters a just-linked entry: at the front when it heads its bucket, else right after the
// entry it follows in the chain.
void indexLinkedSymbol(SYMBOL_ENTRY* entry, const SYMBOL_ENTRY* after)
{
    std::vector<std::uint32_t>& refs = s_symbolsByName[foldedName(entry->Name())];
    const std::uint32_t ref = Asm_Symbol_Ref(entry);
    if (after == nullptr) {
        refs.insert(refs.begin(), ref);
        return;
    }
    const auto at = std::find(refs.begin(), refs.end(), Asm_Symbol_Ref(after));
    if (at != refs.end() && kvx::sameNameNoCase(after->Name(), entry->Name()))
        refs.insert(at + 1, ref);
    else
        refs = namesakesInChain(entry);
}

// Definition texts made by Asm_Store_Text; a symbol's value word is the slot number + 1.
std::vector<std::unique_ptr<char[]>> s_storedTexts;

char* heapStart() { return reinterpret_cast<char*>(g_SymbolHeap); }
char* heapEnd() { return reinterpret_cast<char*>(g_SymbolHeapLimit); }

// The heap ends start unset until the first pass; any use before it works on a rewound heap.
void ensureHeapEnds()
{
    if (g_SymbolHeapTop == nullptr || g_SymbolHeapLow == nullptr) {
        g_SymbolHeapTop = heapStart();
        g_SymbolHeapLow = heapEnd();
    }
}

char* alignUp(char* p)
{
    const std::uintptr_t v = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<char*>((v + 3) & ~static_cast<std::uintptr_t>(3));
}

[[noreturn]] void heapOverflow() { Asm_Error_Abort(kErrBufferOver); }

std::uint8_t entryKind(const SYMBOL_ENTRY* e) { return e->kind; }

// Kinds whose visibility in the debugger follows the scope of the program counter.
bool isScopedKind(std::uint8_t k)
{
    switch (k) {
    case 35: case 36: case 38: case 39: case 43: case 44: case 45: case 46:
    case 49: case 50: case 51: case 91: case 94:
    case 96: case 97: case 98: case 99: case 100: case 101:
        return true;
    default:
        return false;
    }
}

int defPosFile(std::uint32_t defPos) { return static_cast<int>(defPos >> 20); }

// A procedure-local symbol is shown when the debugger confirms that the program counter lies
// in its procedure; without a session when the last build failed or the procedure covers the
// line of the data tip.
bool procLocalVisible(const SYMBOL_ENTRY* e)
{
    if (g_DebugConnected.load() != 0) {
        return Dbg_Symbol_In_Pc_Scope(e) != 0;
    }
    return g_LastBuildResult == 0 || Dbg_Proc_Covers_Line(e) != 0;
}

void applyLabelRange(SYMBOL_ENTRY* e, std::uint32_t value)
{
    const std::uint32_t address = value & 0xFFFF;
    const std::uint32_t count = value >> 16;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t a = address + i;
        if (a > kLabelByAddressSlots) {
            break;
        }
        // Address 0 has no slot: the table starts at value 1.
        if (a != 0) {
            g_LabelByAddress[a - 1] = e;
        }
    }
}

// Reports error 96 once at the first pending reference of a symbol that is given a typed value
// after it was used, and frees those references.
void refusePendingReferences(SYMBOL_ENTRY* e)
{
    if (!e->HasRefChain() || e->value == 0) {
        return;
    }
    if (const FIXUP_REF* first = Asm_First_Ref(e->value)) {
        SRC_POS pos{};
        pos.line = first->line;
        pos.file = first->file;
        Asm_Error_At(kErrSymbolPredef, pos);
        if (e->defPos != 0) {
            Asm_Report_Error_Fmt(kReportAtCurrent, kErrSeeDeclaration, e->Name());
        }
    }
    Asm_Walk_Refs(e->value, nullptr, true);
    e->value = 0;
}

// Applies (while the output-ok flag is set) and frees the references of a chain; whether any
// error was reported meanwhile. The flag of errors reported before is kept for its readers.
bool patchReportedError(std::uint32_t head, RefRoutine apply)
{
    const int before = g_ErrorReported;
    g_ErrorReported = 0;
    Asm_Walk_Refs(head, g_OutputOk != 0 ? apply : nullptr, true);
    const bool reported = g_ErrorReported != 0;
    g_ErrorReported = before | g_ErrorReported;
    return reported;
}

}  // namespace

namespace kvx {

bool sameName(const char* a, const char* b) { return sameNameNoCase(a, b); }

void resetSymbolState()
{
    g_SymbolHeapTop = heapStart();
    g_SymbolHeapLow = heapEnd();
    if (g_SymbolHash != nullptr) {
        std::memset(g_SymbolHash, 0, kHashBucketCount * sizeof(std::uint32_t));
    }
    s_symbolsByName.clear();
    Asm_Clear_Label_By_Address();
    std::memset(g_ScopeParent, 0, sizeof g_ScopeParent);
    g_LabelList = 0;
    g_RomDataLabelList = 0;
}

const std::vector<std::uint32_t>* symbolsNamed(const char* name)
{
    const auto it = s_symbolsByName.find(foldedName(name));
    return it == s_symbolsByName.end() ? nullptr : &it->second;
}

void freeStoredTexts()
{
    s_storedTexts.clear();
}

void clearImportedSymbols()
{
    g_ImportedSymbols = 0;
}

}  // namespace kvx

SYMBOL_ENTRY* Asm_Symbol_At(std::uint32_t ref)
{
    if (ref < kvx::kSymbolHeapOffset || g_SymbolHeap == nullptr) {
        return nullptr;
    }
    const std::uint32_t offset = ref - kvx::kSymbolHeapOffset;
    if (offset > kvx::kSymbolHeapSize - kSymbolHeadSize || (offset & 3) != 0) {
        return nullptr;
    }
    return reinterpret_cast<SYMBOL_ENTRY*>(g_SymbolHeap + offset);
}

std::uint32_t Asm_Symbol_Ref(const SYMBOL_ENTRY* entry)
{
    if (entry == nullptr) {
        return 0;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(entry);
    return static_cast<std::uint32_t>(p - g_SymbolHeap) + kvx::kSymbolHeapOffset;
}

bool SYMBOL_ENTRY::HasRefChain() const
{
    return kind == kvx::kKindUndefined || (flags & kvx::kSymRelocatable) != 0;
}

void Asm_Clear_Label_By_Address()
{
    for (auto& slot : g_LabelByAddress) {
        slot = nullptr;
    }
}

void Asm_Reset_Symbols()
{
    kvx::clearKeywordHash();
    g_RefPool.Reset();
    kvx::resetSymbolState();
    kvx::resetForwardRefState();
}

void Asm_Symbol_Clear(SYMBOL_ENTRY* entry)
{
    // Begins the head's lifetime in the heap's bytes; the inline name behind it is untouched.
    new (entry) SYMBOL_ENTRY{};
    entry->kind = kvx::kKindUndefined;
}

void* Asm_Heap_Alloc(std::uint32_t size)
{
    ensureHeapEnds();
    char* block = alignUp(g_SymbolHeapTop);
    if (static_cast<std::size_t>(g_SymbolHeapLow - block) < size || block > g_SymbolHeapLow) {
        heapOverflow();
    }
    std::memset(block, 0, size);
    // The top stays 4-byte aligned: the lexer builds the next entry right there.
    g_SymbolHeapTop = alignUp(block + size);
    if (g_SymbolHeapTop > g_SymbolHeapLow) {
        g_SymbolHeapTop = g_SymbolHeapLow;
    }
    return block;
}

void Asm_Link_Symbol(SYMBOL_ENTRY* entry)
{
    const int bucket = Asm_Name_Hash(entry->Name());
    entry->hashChain = g_SymbolHash[bucket];
    g_SymbolHash[bucket] = Asm_Symbol_Ref(entry);
    indexLinkedSymbol(entry, nullptr);
}

SYMBOL_ENTRY* Asm_Commit_Symbol(SYMBOL_ENTRY* entry, SYMBOL_ENTRY* after)
{
    ensureHeapEnds();
    char* name = entry->Name();
    const std::size_t room = g_SymbolHeapLow > name ? static_cast<std::size_t>(g_SymbolHeapLow - name) : 0;
    const std::size_t length = strnlen(name, room);
    char* end = alignUp(name + length + 1);
    if (length >= room || end > g_SymbolHeapLow) {
        heapOverflow();
    }
    Asm_Symbol_Clear(entry);
    if (after != nullptr) {
        entry->hashChain = after->hashChain;
        after->hashChain = Asm_Symbol_Ref(entry);
        indexLinkedSymbol(entry, after);
    } else {
        Asm_Link_Symbol(entry);
    }
    if (end > g_SymbolHeapTop) {
        g_SymbolHeapTop = end;
    }
    return entry;
}

SYMBOL_ENTRY* Asm_New_Symbol(const char* name)
{
    ensureHeapEnds();
    const std::size_t length = std::strlen(name);
    char* block = alignUp(g_SymbolHeapTop);
    if (block > g_SymbolHeapLow ||
        static_cast<std::size_t>(g_SymbolHeapLow - block) < kSymbolHeadSize + length + 1) {
        heapOverflow();
    }
    auto* entry = reinterpret_cast<SYMBOL_ENTRY*>(block);
    // The name may already lie there: the lexer builds a token's text at that very place.
    std::memmove(entry->Name(), name, length + 1);
    Asm_Commit_Symbol(entry);
    g_CurEntry = entry;
    return entry;
}

SYMBOL_ENTRY* Asm_Define_Name(const char* name)
{
    const SYMBOL_LOOKUP found = Asm_Find_Symbol(name, false);
    if (found.symbol != nullptr) {
        Asm_Symbol_Error(kErrVarKeyword, found.symbol);
        Asm_Unwind();
    }
    return Asm_New_Symbol(name);
}

SYMBOL_ENTRY* Asm_Find_Symbol_Kind(const char* name, int kind)
{
    std::uint32_t ref = g_SymbolHash[Asm_Name_Hash(name)];
    for (std::uint32_t guard = 0; ref != 0 && guard < kvx::kSymbolHeapSize / kSymbolHeadSize;
         ++guard) {
        SYMBOL_ENTRY* e = Asm_Symbol_At(ref);
        if (e == nullptr) {
            break;
        }
        if (e->kind == kind && kvx::sameName(e->Name(), name)) {
            return e;
        }
        ref = e->hashChain;
    }
    return nullptr;
}

SYMBOL_LOOKUP Asm_Find_Symbol(const char* name, bool keywordsFirst)
{
    SYMBOL_LOOKUP result;
    if (name == nullptr || name[0] == '\0') {
        return result;
    }
    if (keywordsFirst) {
        if (const KEYWORD_ENTRY* row = kvx::findKeyword(name)) {
            result.keyword = row;
            return result;
        }
    }
    const bool session = g_DebugConnected.load() != 0;
    SYMBOL_ENTRY* kept = nullptr;
    std::uint32_t keptDistance = 0xFFFFFFFF;
    std::uint32_t ref = g_SymbolHash[Asm_Name_Hash(name)];
    for (std::uint32_t guard = 0; ref != 0 && guard < kvx::kSymbolHeapSize / kSymbolHeadSize;
         ++guard) {
        SYMBOL_ENTRY* e = Asm_Symbol_At(ref);
        if (e == nullptr) {
            break;
        }
        ref = e->hashChain;
        if (!kvx::sameName(e->Name(), name)) {
            continue;
        }
        const std::uint8_t k = entryKind(e);
        if (isScopedKind(k)) {
            if (session) {
                const std::uint32_t d = Asm_Scope_Distance(e);
                if (d < keptDistance) {
                    keptDistance = d;
                    kept = e;
                }
            } else if (defPosFile(e->defPos) == g_TipFileIndex) {
                result.symbol = e;
                return result;
            }
            continue;
        }
        switch (k) {
        case kvx::kKindPurgedMacro:
            continue;
        case 42: case 87: case 92: case 88: case 93: case 90: case 95:
            if (procLocalVisible(e)) {
                result.symbol = e;
                return result;
            }
            continue;
        case 47: case 64: case 89:
            if (!session) {
                result.symbol = e;
                return result;
            }
            // In a session a scoped candidate found anywhere in the chain wins over it.
            if (kept == nullptr) {
                kept = e;
            }
            continue;
        default:
            result.symbol = e;
            return result;
        }
    }
    result.symbol = kept;
    return result;
}

std::uint32_t Asm_Scope_Distance(const SYMBOL_ENTRY* entry)
{
    if (entry == nullptr || entry->scope == 0) {
        return 0xFFFFFFFF;
    }
    std::uint32_t scope = Asm_Src_Pos_At(g_ScopePc)->scope;
    // The parent table comes from libraries; a cycle in it must not hang the lookup, so the
    // walk stops after as many steps as there are scopes.
    for (std::uint32_t steps = 0; scope != 0 && steps < kScopeCount; ++steps) {
        if (scope == entry->scope) {
            return steps;
        }
        scope = g_ScopeParent[scope];
    }
    return 0xFFFFFFFF;
}

const char* Asm_Symbol_Name(const SYMBOL_ENTRY* entry)
{
    return entry != nullptr ? entry->Name() : "";
}

SYMBOL_ENTRY* Asm_Symbol_From_Link(const std::uint32_t* listLinkWord)
{
    if (listLinkWord == nullptr) {
        return nullptr;
    }
    const char* p = reinterpret_cast<const char*>(listLinkWord) - 12;
    return const_cast<SYMBOL_ENTRY*>(reinterpret_cast<const SYMBOL_ENTRY*>(p));
}

std::uint32_t* Asm_Record_Prefix_Address(SYMBOL_ENTRY* record)
{
    char* p = reinterpret_cast<char*>(record);
    if (record == nullptr || p - 4 < heapStart()) {
        return nullptr;
    }
    return reinterpret_cast<std::uint32_t*>(p - 4);
}

std::uint32_t Asm_Record_Prefix_Word(const SYMBOL_ENTRY* record)
{
    const std::uint32_t* word = Asm_Record_Prefix_Address(const_cast<SYMBOL_ENTRY*>(record));
    return word != nullptr ? *word : 0;
}

SYMBOL_ENTRY* Asm_Label_At_Address(std::uint32_t value)
{
    if (value == 0 || value > kLabelByAddressSlots) {
        return nullptr;
    }
    return g_LabelByAddress[value - 1];
}

void Asm_Stamp_Position(SYMBOL_ENTRY* entry)
{
    const auto file = static_cast<std::uint16_t>(g_CurPos.file);
    if (file > 4095 || g_CurPos.line > 0xFFFFF) {
        return;
    }
    entry->defPos = (static_cast<std::uint32_t>(file) << 20) | g_CurPos.line;
}

void SYMBOL_ENTRY::Assign(std::uint8_t newKind, std::uint32_t newValue)
{
    kind = newKind;
    value = newValue;
    Asm_Stamp_Position(this);
}

void SYMBOL_ENTRY::Resolve(std::uint8_t newKind, std::uint32_t newValue)
{
    if (HasRefChain() && value != 0) {
        g_FixupValue = newValue;
        g_FixupKind = newKind;
        const std::uint32_t head = value;
        if (patchReportedError(head, Asm_Apply_Ref) && defPos != 0) {
            Asm_Symbol_Error(kErrSeeDeclaration, this);
        }
    }
    // Once defined the value word holds the value, not a chain.
    flags &= static_cast<std::uint8_t>(~kvx::kSymRelocatable);
    kind = newKind;
    value = newValue;
}

void SYMBOL_ENTRY::ResolveNumbered(std::uint8_t newKind, std::uint32_t newValue)
{
    Resolve(newKind, newValue);
    applyLabelRange(this, newValue);
}

void Asm_Define_Label_Here(SYMBOL_ENTRY* entry, std::uint8_t kind)
{
    Asm_Stamp_Position(entry);
    entry->Resolve(kind, g_LocationCounter);
}

void Asm_Define_Data_Here(SYMBOL_ENTRY* entry, std::uint8_t kind, std::uint32_t value)
{
    Asm_Stamp_Position(entry);
    entry->ResolveNumbered(kind, value);
}

void Asm_Define_Typed_Value(SYMBOL_ENTRY* entry, std::uint8_t kind, std::uint32_t value)
{
    if (entry->kind == kvx::kKindUndefined) {
        refusePendingReferences(entry);
    }
    entry->flags &= static_cast<std::uint8_t>(~kvx::kSymRelocatable);
    entry->Assign(kind, value);
}

void Asm_Define_Equ_Value(SYMBOL_ENTRY* entry, std::uint32_t value)
{
    g_RefUsedAsRomData = 0;
    if (entry->HasRefChain() && entry->value != 0) {
        g_FixupValue = value;
        g_FixupKind = kvx::kKindValue;
        if (patchReportedError(entry->value, Asm_Apply_Ref_Checked) && entry->defPos != 0) {
            Asm_Symbol_Error(kErrSeeDeclaration, entry);
        }
    }
    entry->flags &= static_cast<std::uint8_t>(~kvx::kSymRelocatable);
    entry->kind = kvx::kKindValue;
    entry->value = value;
    Asm_Stamp_Position(entry);
    if (g_RefUsedAsRomData != 0) {
        Asm_Mark_Label(entry);
    }
}

void Asm_Define_Count_Value(SYMBOL_ENTRY* entry, std::uint32_t value)
{
    Asm_Stamp_Position(entry);
    entry->Resolve(kvx::kKindValueSet, value);
}

void Asm_Mark_Label(SYMBOL_ENTRY* entry)
{
    const std::uint32_t value = entry->value;
    // Value 0 has no slot; the table covers the values 1 to 0x3FFF.
    if (value != 0 && value < 0x4000 && g_LabelByAddress[value - 1] == nullptr) {
        g_LabelByAddress[value - 1] = entry;
    }
    entry->kind = g_LibraryMode != 0 ? kvx::kKindRomDataReloc : kvx::kKindRomData;
    entry->value = value | 0x10000;
    entry->listLink = g_RomDataLabelList;
    g_RomDataLabelList = Asm_Symbol_Ref(entry);
}

void Asm_Label_Define_Here(SYMBOL_ENTRY* entry, std::uint8_t kind)
{
    entry->kind = kind;
    entry->flags |= kvx::kSymRelocatable;
    entry->AttachRefHead(g_LocationCounter);
    Asm_Stamp_Position(entry);
}

void Asm_Label_Set_Here(SYMBOL_ENTRY* entry, std::uint8_t kind)
{
    entry->kind = kind;
    entry->value = g_LocationCounter;
    Asm_Stamp_Position(entry);
}

void Asm_Link_Statement_Label(SYMBOL_ENTRY* entry)
{
    entry->listLink = g_LabelList;
    g_LabelList = Asm_Symbol_Ref(entry);
}

void Asm_Report_Undefined()
{
    if (g_CurEntry == nullptr || kvx::isKeywordRow(g_CurEntry)) {
        Asm_Unwind();
    }
    auto* entry = static_cast<SYMBOL_ENTRY*>(g_CurEntry);
    if ((entry->flags & kvx::kSymReported) != 0) {
        Asm_Unwind();
    }
    entry->flags |= kvx::kSymReported;
    char text[600];
    std::snprintf(text, sizeof text, "\"%s\" is Undefine !!!", entry->Name());
    Asm_Error_Text_Unwind(text);
}

void* Asm_Heap_Push(std::uint32_t* list, std::uint32_t size)
{
    auto* block = static_cast<std::uint32_t*>(Asm_Heap_Alloc(size + 4));
    block[0] = *list;
    *list = static_cast<std::uint32_t>(reinterpret_cast<std::uint8_t*>(block) - g_SymbolHeap) +
            kvx::kSymbolHeapOffset;
    return block;
}

void Asm_Ref_List_Add(std::uint32_t* list, SYMBOL_ENTRY* symbol, std::uint32_t operandKind)
{
    auto* block = static_cast<std::uint32_t*>(Asm_Heap_Push(list, 8));
    block[1] = Asm_Symbol_Ref(symbol);
    block[2] = operandKind;
}

void Asm_Ref_New(std::uint32_t* list)
{
    Asm_Ref_List_Add(list, g_RefSymbol, static_cast<std::uint32_t>(g_OperandKind));
}

void Asm_Heap_Add_Triple(std::uint32_t* list, std::uint32_t value, std::uint32_t a,
                         std::uint32_t b)
{
    auto* block = static_cast<std::uint32_t*>(Asm_Heap_Push(list, 12));
    block[1] = value;
    block[2] = a;
    block[3] = b;
}

void Asm_Store_Text(SYMBOL_ENTRY* symbol, const char* text, std::uint32_t length)
{
    std::unique_ptr<char[]> copy(new (std::nothrow) char[static_cast<std::size_t>(length) + 1]);
    if (!copy)
        Asm_Error_Abort(kErrMacroNew);
    if (length != 0 && text != nullptr)
        std::memcpy(copy.get(), text, length);
    copy[length] = 0;
    if (symbol->kind == kvx::kKindUndefined || symbol->kind == kvx::kKindPurgedMacro) {
        symbol->listLink = g_MacroDefs;
        g_MacroDefs = Asm_Symbol_Ref(symbol);
    } else {
        Asm_Free_Stored_Text(symbol->value);
    }
    s_storedTexts.push_back(std::move(copy));
    symbol->value = static_cast<std::uint32_t>(s_storedTexts.size());
}

const char* Asm_Stored_Text(std::uint32_t value)
{
    if (value == 0 || value > s_storedTexts.size())
        return nullptr;
    return s_storedTexts[value - 1].get();
}

void Asm_Free_Stored_Text(std::uint32_t value)
{
    if (value != 0 && value <= s_storedTexts.size())
        s_storedTexts[value - 1].reset();
}

void Asm_Unlink_Symbol(SYMBOL_ENTRY* symbol)
{
    const std::uint32_t ref = Asm_Symbol_Ref(symbol);
    std::uint32_t* link = &g_ImportedSymbols;
    while (*link != 0) {
        SYMBOL_ENTRY* entry = Asm_Symbol_At(*link);
        if (entry == nullptr)
            return;
        if (*link == ref) {
            *link = entry->listLink;
            return;
        }
        link = &entry->listLink;
    }
}
