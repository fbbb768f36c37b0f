// Symbol table: user symbols carved from the symbol heap, their hash, kinds and definition
// rules, the label-by-address table and the scoped lookup the debugger uses after a build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "asm/kinds.h"

struct KEYWORD_ENTRY;

// Size of the fixed head of an entry; the inline name follows it. The lexer builds the text of
// the token it reads this far above the heap's top, so a new entry needs no copy of its name.
inline constexpr std::uint32_t kSymbolHeadSize = 20;

// Number of slots of the label-by-address table: slot (value - 1) for values 1 to 0x3FFF.
inline constexpr std::uint32_t kLabelByAddressSlots = 0x3FFF;

// Number of local-symbol scope ids.
inline constexpr std::uint32_t kScopeCount = 256;

struct FIXUP_REF;

// One user symbol. Its head and value word (ENTRY_HEAD: scope, byte 1, flags, kind, value)
// come first, as in a keyword row, so the lexer copies them into a token unchanged. The kind
// is 40 while the symbol is undefined; the value word then (and while flag kSymRelocatable is
// set) holds the head of its reference chain. Words that held host pointers hold 32-bit
// references: a symbol reference is the entry's offset in the program-memory arena (never 0),
// a chain reference a slot of the reference pool.
struct SYMBOL_ENTRY : ENTRY_HEAD {
    std::uint32_t defPos = 0;    // definition position: file index << 20 | line; 0 = none
    std::uint32_t listLink = 0;  // next entry of the list the defining statement keeps
    std::uint32_t hashChain = 0; // next entry of the same hash bucket (0 = end)

    // The inline, NUL-terminated name as first written in the source.
    char* Name() { return reinterpret_cast<char*>(this) + kSymbolHeadSize; }
    const char* Name() const { return reinterpret_cast<const char*>(this) + kSymbolHeadSize; }

    // Sets kind and value and stamps the current position; pending references stay.
    void Assign(std::uint8_t newKind, std::uint32_t newValue);
    // Applies and frees the pending references with (value, kind), then sets kind and value.
    void Resolve(std::uint8_t newKind, std::uint32_t newValue);
    // As Resolve for address (low 16 bits) and word count (high 16 bits); also enters the
    // symbol into the label-by-address table for every word of the range below 0x4000.
    void ResolveNumbered(std::uint8_t newKind, std::uint32_t newValue);

    // Forward references (the reference chain hanging off the value word).
    // Appends one reference, a copy of the record given.
    void AddRef(const FIXUP_REF& ref);
    // Gives the symbol a chain head (first reference reserved) if it has none and stores the
    // payload in the head.
    void AttachRefHead(std::uint32_t payload);
    // End of the assembly: reports the symbol once at its earliest pending reference when
    // references are still pending, then frees them.
    void ReportUndefined();
    // Whether a reference chain hangs off the value word (undefined or relocatable symbol).
    bool HasRefChain() const;
};
static_assert(sizeof(SYMBOL_ENTRY) == kSymbolHeadSize, "symbol head layout");

// Result of the debugger's lookup: a keyword row (when asked for keywords first) or a symbol.
struct SYMBOL_LOOKUP {
    const KEYWORD_ENTRY* keyword = nullptr;
    SYMBOL_ENTRY* symbol = nullptr;
    explicit operator bool() const { return keyword != nullptr || symbol != nullptr; }
};

// Ends of the used parts of the symbol heap: entries grow upward from the bottom
// (g_SymbolHeapTop), pending "@F" records and saved state downward from the end
// (g_SymbolHeapLow). The two may never cross (error 63).
extern char* g_SymbolHeapTop;
extern char* g_SymbolHeapLow;

// Label-by-address table: slot (value - 1) names the first symbol entered for that address.
extern SYMBOL_ENTRY* g_LabelByAddress[kLabelByAddressSlots];

// Scope parent per local-symbol scope id (0 = global); filled by linked libraries.
extern std::uint8_t g_ScopeParent[kScopeCount];

// Heads of the lists kept by the defining statements (symbol references, 0 = empty): the
// statement labels (newest first) and the ROM data labels.
extern std::uint32_t g_LabelList;
extern std::uint32_t g_RomDataLabelList;

// Symbol references: the arena offset of an entry, 0 for none.
SYMBOL_ENTRY* Asm_Symbol_At(std::uint32_t ref);
std::uint32_t Asm_Symbol_Ref(const SYMBOL_ENTRY* entry);

// Start of a pass: clears both hashes, resets the reference pool, rewinds both heap ends, the
// label-by-address table, the scope table and the label lists.
void Asm_Reset_Symbols();

// Clears the label-by-address table (exactly its slots).
void Asm_Clear_Label_By_Address();

// Initialises an entry's head: scope, byte 1 and flags 0, kind 40, value, position, links 0.
void Asm_Symbol_Clear(SYMBOL_ENTRY* entry);

// Reserves size bytes at the heap's top (entries, lists); reports error 63 and stops the
// assembly when the top would cross the top-down area. Returns the block, 4-byte aligned.
void* Asm_Heap_Alloc(std::uint32_t size);

// Makes an entry whose name the lexer has already written at g_SymbolHeapTop + 20 a symbol:
// clears its head, links it at the head of its bucket (or right behind `after` when given)
// and moves the heap's top past the name. Error 63 when the name does not fit.
SYMBOL_ENTRY* Asm_Commit_Symbol(SYMBOL_ENTRY* entry, SYMBOL_ENTRY* after = nullptr);

// Links an existing entry at the head of its name's bucket (object-module readers).
void Asm_Link_Symbol(SYMBOL_ENTRY* entry);

// Creates a new undefined symbol of that name and makes it the current entry.
SYMBOL_ENTRY* Asm_New_Symbol(const char* name);

// A name for CHIP and the chip description: error 210 "Var_Keyword" (unwinding) when a user
// symbol of that name exists, else a new symbol.
SYMBOL_ENTRY* Asm_Define_Name(const char* name);

// First user symbol of that exact kind and name (letter case ignored), or null.
SYMBOL_ENTRY* Asm_Find_Symbol_Kind(const char* name, int kind);

// The lookup of the debugger and of Asm_Define_Name, with the scope rules that follow the
// debugger's program counter.
SYMBOL_LOOKUP Asm_Find_Symbol(const char* name, bool keywordsFirst);

// Steps from the scope of the debugger's current code address to the entry's scope along
// g_ScopeParent; 0xFFFFFFFF when the entry's scope is no ancestor (always for globals).
std::uint32_t Asm_Scope_Distance(const SYMBOL_ENTRY* entry);

// Accessors for the debugger.
const char* Asm_Symbol_Name(const SYMBOL_ENTRY* entry);
SYMBOL_ENTRY* Asm_Symbol_From_Link(const std::uint32_t* listLinkWord);
std::uint32_t Asm_Record_Prefix_Word(const SYMBOL_ENTRY* record);
std::uint32_t* Asm_Record_Prefix_Address(SYMBOL_ENTRY* record);

// The symbol named at a data address (values 1 to 0x3FFF), or null; 0 and larger values have
// no slot.
SYMBOL_ENTRY* Asm_Label_At_Address(std::uint32_t value);

// Records g_CurPos as the definition position (kept when file > 4095 or line > 0xFFFFF).
void Asm_Stamp_Position(SYMBOL_ENTRY* entry);

// Stamps the position, then resolves with (kind, location counter).
void Asm_Define_Label_Here(SYMBOL_ENTRY* entry, std::uint8_t kind);
// Stamps the position, then resolves numbered with (kind, value).
void Asm_Define_Data_Here(SYMBOL_ENTRY* entry, std::uint8_t kind, std::uint32_t value);

// Defines a typed value chosen by EQU or "=" (any kind but EQU's plain value 66): a name
// with pending references reports error 96 once at its first reference (and 208 at its
// definition), then kind and value are set and the position stamped.
void Asm_Define_Typed_Value(SYMBOL_ENTRY* entry, std::uint8_t kind, std::uint32_t value);
// EQU of a plain number (kind 66): pending references are patched; one that is a ROM-word
// operand on a tagged word makes the symbol a ROM data label instead.
void Asm_Define_Equ_Value(SYMBOL_ENTRY* entry, std::uint32_t value);
// SIZESTR and INSTR: kind 67, patching the references of a name that was undefined.
void Asm_Define_Count_Value(SYMBOL_ENTRY* entry, std::uint32_t value);

// Makes the entry a ROM data label of one word (kind 68, 98 in library mode) and links it at
// the head of the ROM data label list.
void Asm_Mark_Label(SYMBOL_ENTRY* entry);

// Relocatable modules: kind, flag 0x04, the chain head carrying the location counter.
void Asm_Label_Define_Here(SYMBOL_ENTRY* entry, std::uint8_t kind);
// Kind and value := location counter, position stamped, nothing patched.
void Asm_Label_Set_Here(SYMBOL_ENTRY* entry, std::uint8_t kind);

// Links an entry at the head of the statement-label list.
void Asm_Link_Statement_Label(SYMBOL_ENTRY* entry);

// For the current entry: reports "\"%s\" is Undefine !!!" once (unwinding the statement);
// when already reported, only unwinds.
void Asm_Report_Undefined();

// Small heap lists for the object-module writer: a block of size + 4 bytes whose first word
// links to the list's previous block (the list word holds the newest block's reference).
void* Asm_Heap_Push(std::uint32_t* list, std::uint32_t size);
// An 8-byte {symbol, operand kind} entry.
void Asm_Ref_List_Add(std::uint32_t* list, SYMBOL_ENTRY* symbol, std::uint32_t operandKind);
// An 8-byte entry for the symbol currently referenced with the current operand kind.
void Asm_Ref_New(std::uint32_t* list);
// A 12-byte {value, a, b} entry.
void Asm_Heap_Add_Triple(std::uint32_t* list, std::uint32_t value, std::uint32_t a,
                         std::uint32_t b);

namespace kvx {

// Restores the symbol table: both heap ends, the symbol hash, the label-by-address table, the
// scope table and the label lists (the engine reset; the pass reset adds the keyword hash and
// the references through Asm_Reset_Symbols). The stored texts and the imported symbols belong
// to the input layer's reset.
void resetSymbolState();

// The linked symbols named name (letter case aside), in the order of their hash chain; none
// when no symbol has that name. Entries renamed since they were linked stay listed: a caller
// compares the name again.
const std::vector<std::uint32_t>* symbolsNamed(const char* name);

// Frees every stored definition text (after an assembly).
void freeStoredTexts();

// Empties the list of imported symbols (before each assembly).
void clearImportedSymbols();

// Case-insensitive ASCII name comparison used by every lookup.
bool sameName(const char* a, const char* b);

}  // namespace kvx

// Copies length bytes into new memory and makes it the symbol's definition text (its value
// word then names the text; Asm_Stored_Text reads it). An undefined (40) or purged (14) symbol
// is linked into g_MacroDefs; otherwise its old text is freed. Error 125 with stop when the
// memory cannot be had.
void Asm_Store_Text(SYMBOL_ENTRY* symbol, const char* text, std::uint32_t length);
// The definition text a symbol's value word names; null for 0 or a freed text.
const char* Asm_Stored_Text(std::uint32_t value);
// Frees the text a value word names (PURGE, redefinitions); 0 is ignored.
void Asm_Free_Stored_Text(std::uint32_t value);

// The list of imported symbols (linked through the symbol's list link; symbol references).
extern std::uint32_t g_ImportedSymbols;
// Removes the symbol from the list of imported symbols.
void Asm_Unlink_Symbol(SYMBOL_ENTRY* symbol);
