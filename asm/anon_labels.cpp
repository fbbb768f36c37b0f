// Anonymous labels: "@@:" and "@@.name:" with their references "@F", "@B", "@F.name" and
// "@B.name". Their state belongs to one source file, so they never bind across a file boundary.
#include <cstdio>
#include <cstring>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_numbers.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/symbols.h"
#include "codegen/build_state.h"
#include "codegen/emit.h"

namespace {

// Size of a pending plain "@F" record in the top-down area of the symbol heap.
constexpr std::uint32_t kPendingRecordSize = sizeof(FIXUP_REF);

// State of the current file.
ANON_LABEL_STATE g_Anon{};

char* pendingMark()
{
    return reinterpret_cast<char*>(g_SymbolHeap) + g_Anon.pendingMark;
}

std::uint32_t heapOffset(const char* p)
{
    return static_cast<std::uint32_t>(p - reinterpret_cast<const char*>(g_SymbolHeap));
}


// The named node whose stored name is prefix + name, or null.
SYMBOL_ENTRY* findNamed(char prefix, const char* name)
{
    std::uint32_t ref = g_Anon.namedList;
    for (std::uint32_t guard = 0; ref != 0 && guard < kvx::kSymbolHeapSize / kSymbolHeadSize;
         ++guard) {
        SYMBOL_ENTRY* node = Asm_Symbol_At(ref);
        if (node == nullptr) {
            break;
        }
        if (node->Name()[0] == prefix && kvx::sameName(node->Name() + 1, name)) {
            return node;
        }
        ref = node->listLink;
    }
    return nullptr;
}

// A node laid out like a symbol (kind 40 while undefined), not in the symbol hash.
SYMBOL_ENTRY* newNamed(char prefix, const char* name)
{
    const std::size_t length = std::strlen(name);
    auto* node = static_cast<SYMBOL_ENTRY*>(
        Asm_Heap_Alloc(static_cast<std::uint32_t>(kSymbolHeadSize + length + 2)));
    Asm_Symbol_Clear(node);
    node->Name()[0] = prefix;
    std::memcpy(node->Name() + 1, name, length + 1);
    node->listLink = g_Anon.namedList;
    g_Anon.namedList = Asm_Symbol_Ref(node);
    return node;
}

// Reads the ".name" part after "@@", "@F" or "@B" into a copy; false when there is no name.
bool readLabelName(char* out, std::size_t size)
{
    if (Asm_Scan_Raw(kRawName) == 0 || g_TokenText == nullptr || g_TokenText[0] == '\0') {
        return false;
    }
    std::snprintf(out, size, "%s", g_TokenText);
    return true;
}

void patchPlainForward(std::uint32_t address)
{
    // Oldest record first: they lie from the file's mark downwards.
    for (char* p = pendingMark(); p - kPendingRecordSize >= g_SymbolHeapLow;) {
        p -= kPendingRecordSize;
        auto* ref = reinterpret_cast<FIXUP_REF*>(p);
        if (g_OptimizeModules != 0) {
            Asm_Add_Relocation(*ref, address);
        } else if (g_OutputOk != 0) {
            g_FixupValue = address;
            g_FixupKind = kvx::kKindCode;
            ref->Apply();
        }
    }
    g_SymbolHeapLow = pendingMark();
}

void defineNamed(const char* name)
{
    SYMBOL_ENTRY* defined = findNamed(' ', name);
    SYMBOL_ENTRY* pending = findNamed('.', name);
    if (pending != nullptr) {
        if (defined != nullptr) {
            // The older definition is forgotten: its name can no longer be found.
            defined->Name()[0] = '\0';
        }
        pending->Name()[0] = ' ';
        defined = pending;
    } else if (defined != nullptr) {
        Asm_Symbol_Clear(defined);
    } else {
        defined = newNamed(' ', name);
    }
    if (g_OptimizeModules != 0) {
        Asm_Label_Define_Here(defined, kvx::kKindRelocCode);
    } else {
        Asm_Define_Label_Here(defined, kvx::kKindCode);
    }
}

TOKEN_VALUE classValue(std::uint8_t cls, std::uint32_t value)
{
    TOKEN_VALUE t;
    t.cls = cls;
    t.value = value;
    return t;
}

}  // namespace

namespace kvx {

std::uint32_t pendingForwardCount()
{
    if (g_SymbolHeap == nullptr || g_SymbolHeapLow == nullptr) {
        return 0;
    }
    const char* mark = pendingMark();
    return mark > g_SymbolHeapLow
               ? static_cast<std::uint32_t>((mark - g_SymbolHeapLow) / kPendingRecordSize)
               : 0;
}

}  // namespace kvx

void Asm_Anon_Begin_File(ANON_LABEL_STATE& saved)
{
    saved = g_Anon;
    g_Anon = ANON_LABEL_STATE{};
    g_Anon.pendingMark = heapOffset(g_SymbolHeapLow);
}

void Asm_Anon_End_File(const ANON_LABEL_STATE& saved)
{
    // Whatever this file left in the top-down area belongs to it alone.
    if (g_SymbolHeapLow < pendingMark()) {
        g_SymbolHeapLow = pendingMark();
    }
    g_Anon = saved;
}

void Asm_Anon_Report_Pending()
{
    if (g_StopAssembly == 0) {
        for (char* p = pendingMark(); p - kPendingRecordSize >= g_SymbolHeapLow;) {
            p -= kPendingRecordSize;
            const auto* ref = reinterpret_cast<const FIXUP_REF*>(p);
            g_ErrPos.line = ref->line;
            g_ErrPos.file = ref->file;
            g_ErrPos.attr = 0;
            g_ErrPos.scope = 0;
            Asm_Error_Kept_Position(kErrLossAa);
        }
        // A named "@F.name" whose label never came would otherwise keep its placeholder
        // silently: it is reported like a plain one.
        std::uint32_t ref = g_Anon.namedList;
        for (std::uint32_t guard = 0; ref != 0 && guard < kvx::kSymbolHeapSize / kSymbolHeadSize;
             ++guard) {
            SYMBOL_ENTRY* node = Asm_Symbol_At(ref);
            if (node == nullptr) {
                break;
            }
            if (node->Name()[0] == '.' && node->kind == kvx::kKindUndefined && node->value != 0) {
                if (const FIXUP_REF* first = Asm_First_Ref(node->value)) {
                    g_ErrPos.line = first->line;
                    g_ErrPos.file = first->file;
                    g_ErrPos.attr = 0;
                    g_ErrPos.scope = 0;
                    Asm_Error_Kept_Position(kErrLossAa);
                }
                Asm_Walk_Refs(node->value, nullptr, true);
                node->value = 0;
            }
            ref = node->listLink;
        }
    }
    g_SymbolHeapLow = pendingMark();
}

void Asm_Anon_Label_Statement()
{
    char name[256] = {};
    bool named = false;
    if (kvx::nextCharIs('.')) {
        if (!readLabelName(name, sizeof name)) {
            Asm_Error(kErrBadAa);
        }
        named = true;
    }
    if (!kvx::nextCharIs(':')) {
        Asm_Error(kErrBadAa);
    }
    if (!kvx::inCodeSegment()) {
        Asm_Error(kErrCodeAa);
    }
    Asm_Close_Rom_Label(nullptr);
    if (named) {
        defineNamed(name);
    } else {
        g_Anon.lastAddress = g_LocationCounter;
        g_Anon.flags |= 1;
        patchPlainForward(g_LocationCounter);
    }
    // What follows the colon on the same line is a statement of its own.
    Asm_Token_Set_Char(&g_Token, '\n');
}

TOKEN_VALUE Asm_Anon_Reference(bool forward)
{
    char name[256] = {};
    const bool named = g_CurChar == '.';
    if (named) {
        Asm_Next_Char();
        if (!readLabelName(name, sizeof name)) {
            Asm_Error_Skip_Line(kErrLossAa);
        }
    }
    if (forward) {
        if (named) {
            SYMBOL_ENTRY* node = findNamed('.', name);
            if (node == nullptr) {
                node = newNamed('.', name);
            }
            Asm_Ref_Operand(node);
            return classValue(kvx::kKindUndefined, 0);
        }
        char* record = g_SymbolHeapLow - kPendingRecordSize;
        if (g_SymbolHeapLow < g_SymbolHeapTop + kPendingRecordSize) {
            Asm_Error_Abort(kErrBufferOver);
        }
        g_SymbolHeapLow = record;
        auto* ref = reinterpret_cast<FIXUP_REF*>(record);
        Asm_Ref_Set_Here(*ref);
        return classValue(kvx::kKindUndefined, 0);
    }
    if (named) {
        SYMBOL_ENTRY* node = findNamed(' ', name);
        if (node == nullptr) {
            Asm_Error_Skip_Line(kErrLossAa);
        }
        if ((node->flags & kvx::kSymRelocatable) != 0) {
            Asm_Ref_Operand(node);
            TOKEN_VALUE t = classValue(kvx::kKindCode, 0);
            t.flags = kvx::kSymRelocatable;
            return t;
        }
        return classValue(kvx::kKindCode, node->value);
    }
    if ((g_Anon.flags & 1) == 0) {
        Asm_Error_Skip_Line(kErrLossAa);
    }
    if (g_OptimizeModules != 0) {
        FIXUP_REF reloc{};
        Asm_Ref_Set_Here(reloc);
        Asm_Add_Relocation(reloc, g_Anon.lastAddress);
        TOKEN_VALUE t = classValue(kvx::kKindCode, 0);
        t.flags = kvx::kSymRelocatable;
        return t;
    }
    return classValue(kvx::kKindCode, g_Anon.lastAddress);
}

namespace kvx {

void resetAnonLabels()
{
    g_Anon = ANON_LABEL_STATE{};
    if (g_SymbolHeap != nullptr && g_SymbolHeapLow != nullptr) {
        g_Anon.pendingMark = heapOffset(g_SymbolHeapLow);
    }
}

}  // namespace kvx
