// Linking object modules, inside the linker: the state of the module being read, the readers of
// its bytes and the merge helpers shared by the record readers and the section readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "asm/forward_refs.h"
#include "asm/symbols.h"

namespace kvx::link {

// Ends the reading of a module; the message has been given.
struct ReadEnd {};

// A range of a module built for relocation that an absolute ORG places: module addresses
// [start, start + length) go to origin onwards.
struct OrgRange {
    std::uint32_t start = 0;
    std::uint32_t origin = 0;
    std::uint32_t length = 0;
};

// An alignment of a module built for relocation: the word at address goes to a multiple of
// 1 << exponent.
struct Alignment {
    std::uint32_t address = 0;
    std::uint32_t exponent = 0;
};

// From the module address `from` on (up to the next span), a word goes to its address + shift.
struct PlacedSpan {
    std::uint32_t from = 0;
    std::int64_t shift = 0;
};

// The link state of one module.
struct LinkState {
    std::string path;
    std::vector<unsigned char> bytes;
    std::size_t at = 0;
    bool optimised = false;       // the module was built for relocation (mode 1)
    std::uint32_t base = 0;       // b: relocation base of code addresses
    std::uint32_t scopeBase = 0;  // s: scope entries before this module
    std::vector<int> fileMap;     // module file index -> build file index (-1: none)
    std::uint32_t scopesRead = 0;
    // Placement of a module built for relocation (read before its code), and the spans made
    // from it when the first address is placed.
    std::vector<OrgRange> orgRanges;
    std::vector<Alignment> alignments;
    std::vector<PlacedSpan> spans;
};

// Where a code address of the module goes in the link. Without relocation: the address itself.
// With it: the words of an ORG range from the range's origin on; all other words one after
// another from the relocation base on, in module order (the ORG ranges taken out), each
// alignment padded to its multiple. A value that lies past every range (the end of a module)
// follows the last span.
std::uint32_t place(LinkState& st, std::uint32_t address);

// The words that no module's code may take: those the chip keeps for its test code (4 to 7)
// and for its own use (0x3E4 to 0x3FB), as the chip reserves them.
bool isReservedWord(std::uint32_t address);

// After the last module of a link of modules built for relocation: every value held with its
// references (labels, procedures) and every reference group is patched in, as the modules'
// values are final once placed.
void resolveHeldReferences();

// A symbol record as read: its head words and name.
struct SymbolRecord {
    std::uint8_t scope = 0;
    std::uint8_t byte1 = 0;
    std::uint8_t flags = 0;
    std::uint8_t kind = 0;
    std::uint32_t value = 0;
    std::uint32_t defPos = 0;
    std::string name;

    bool external() const { return (flags & kvx::kSymExternal) != 0; }
    bool relocatable() const { return (flags & kvx::kSymRelocatable) != 0; }
};

// "%s : the format-struct happen error, please all rebuild ..." for the module; ends reading.
[[noreturn]] void formatError(const LinkState& st);

// Readers of the module's bytes; a module that ends inside a value is a format error.
bool has(const LinkState& st, std::size_t n);
std::uint32_t get32(LinkState& st);
std::uint16_t get16(LinkState& st);
std::uint8_t get8(LinkState& st);
std::string getName(LinkState& st);
// The symbol head of a section entry or PROC-table entry: first word, then (with value set) the
// value word, then the definition position and the name.
SymbolRecord getSectionEntry(LinkState& st, bool withValue);
// The first word of a record split into its four bytes.
void splitFirstWord(std::uint32_t first, SymbolRecord& r);

// A definition position of the module made one of the build: its file index mapped.
std::uint32_t relocatePosition(const LinkState& st, std::uint32_t pos);

// A reference list of the module, each entry at its relocated address; the list ends at its
// zero entry or at the last whole entry of a file that ends early.
std::vector<FIXUP_REF> getRefList(LinkState& st, bool longForm);
// Patches every reference with the value and kind (nothing once the build has failed).
void applyRefs(std::vector<FIXUP_REF>& refs, std::uint32_t value, std::uint8_t kind);
// Keeps the references on the symbol as its pending references.
void keepRefs(SYMBOL_ENTRY* symbol, const std::vector<FIXUP_REF>& refs);

// Symbol lookup while linking (library-internal and procedure-local kinds are not seen).
SYMBOL_ENTRY* findForLink(const std::string& name);
// A new symbol of the build made from a record, linked at the head of its bucket.
SYMBOL_ENTRY* newSymbol(const SymbolRecord& r);
// Message 224 or 225 for a record against the known symbol (may be null), with its
// see-declaration lines; the build fails.
void conflict(int n, const char* word, SYMBOL_ENTRY* known, const SymbolRecord& r);
// The record as an entry at the heap's top (not linked anywhere), for a see-declaration line;
// null when the heap has no room for it.
SYMBOL_ENTRY* placeRecord(const SymbolRecord& r);

// Appends a symbol at the end of a list linked through the entries' list links.
void appendToList(std::uint32_t& head, SYMBOL_ENTRY* entry);
// Removes a symbol from such a list, when it is on it.
void removeFromList(std::uint32_t& head, SYMBOL_ENTRY* entry);

// Section readers.
void readStructureTypes(LinkState& st, std::uint32_t count);
void readVariables(LinkState& st, std::uint32_t count);
void readRomDataLabels(LinkState& st, std::uint32_t count);
void readRamSymbols(LinkState& st, std::uint32_t count);
void readUsedRamNames(LinkState& st, std::uint32_t count);
void readProcTable(LinkState& st, std::uint32_t count);

// Start of a link: the procedures numbered so far are forgotten.
void resetProcNumbers();

}  // namespace kvx::link
