// Linking object modules: the symbol sections of structure types, variable records, ROM data
// labels and RAM names, merged with what earlier modules brought.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "asm/error_numbers.h"
#include "asm/kinds.h"
#include "asm/procedures.h"
#include "asm/structures.h"
#include "asm/symbols.h"
#include "codegen/build_state.h"
#include "link/link_reader.h"
#include "link/linker.h"
#include "link/object_module.h"

namespace kvx::link {

namespace {

// Takes the symbol sections of a module entry by entry and merges them into the symbol table of
// the link. The readers decode from st.at onwards and must use up exactly an entry's bytes, as the
// next entry starts where it ends. Entries private to the module are added without a lookup;
// public names go through findForLink and are created, merged or reported by conflict, after which
// reading goes on with the build failed. References to a variable wait on its symbol until a ROM
// data label of the same name brings the address.
constexpr std::uint8_t kExternal = kvx::kSymExternal;
constexpr std::uint8_t kRelocatable = kvx::kSymRelocatable;
constexpr std::uint8_t kUsed = kvx::kSymUsed;
// Kind of a structure-type record that is kept out of the symbol table.
constexpr std::uint8_t kTypeOutsideTable = 25;
// Most structure types a link holds: 256 pages of 256.
constexpr int kMaxTypes = 0x10000;

// Scope numbers in a module count from its own first scope, so the scopes of earlier modules are
// added: scope 2 with a scopeBase of 5 becomes 7.
std::uint8_t raisedScope(const LinkState& st, std::uint8_t scope)
{
    return static_cast<std::uint8_t>(scope + st.scopeBase);
}

// The flag is only ever added: a later module that does not use the name must not clear the use an
// earlier one recorded.
void passUsedFlag(SYMBOL_ENTRY* q, const SymbolRecord& r)
{
    q->flags |= static_cast<std::uint8_t>(r.flags & kUsed);
}

bool isExternal(const SYMBOL_ENTRY* q)
{
    return (q->flags & kExternal) != 0;
}

// A symbol private to its module: linked without a lookup, its scope raised.
SYMBOL_ENTRY* newPrivate(const LinkState& st, SymbolRecord r, std::uint8_t kind)
{
    r.scope = raisedScope(st, r.scope);
    SYMBOL_ENTRY* s = newSymbol(r);
    s->kind = kind;
    s->value = r.value;
    return s;
}

void enterByAddress(SYMBOL_ENTRY* s)
{
    // The low half of the value is the address; for a ROM data label the high half carries its
    // size and must not take part in the slot number.
    const std::uint32_t address = s->value & 0xFFFF;
    // Slots count from address 1, so address 0x20 takes slot 31 and address 0 has none. The first
    // label at an address keeps the slot.
    if (address >= 1 && address <= kLabelByAddressSlots && g_LabelByAddress[address - 1] == nullptr)
        g_LabelByAddress[address - 1] = s;
}

// Size in bytes of a variable record's base type, as a ROM data label's word count gives it.
std::uint32_t baseTypeBytes(std::uint16_t code)
{
    // Code 3 gives 1 byte, codes 4 and 5 give 2, codes 6 and 7 give 4: for code 6, (6 - 2) / 2 = 2
    // and 1 << 2 = 4.
    return code >= 3 && code <= 7 ? 1u << ((code - 2) / 2) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Structure types

void readStructureTypes(LinkState& st, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        SymbolRecord r = getSectionEntry(st, false);
        // Tested for each entry, as the types of earlier modules count towards the same limit.
        if (Asm_Type_Count() >= kMaxTypes)
            formatError(st);
        std::uint32_t length = 0;
        // An external type has no length word and no data in the module; its length stays 0 and so
        // does its value.
        if (!r.external()) {
            length = get32(st);
            if (!has(st, length))
                formatError(st);
        }
        SYMBOL_ENTRY* type = nullptr;
        if (r.kind == kTypeOutsideTable) {
            // Not a symbol of the table, yet it takes its place in the type numbering.
            type = static_cast<SYMBOL_ENTRY*>(
                Asm_Heap_Alloc(kSymbolHeadSize + static_cast<std::uint32_t>(r.name.size()) + 1));
            Asm_Symbol_Clear(type);
            // The extra byte is the terminating zero of the name, which the allocation above made
            // room for.
            std::memcpy(type->Name(), r.name.c_str(), r.name.size() + 1);
        } else {
            type = newSymbol(r);
        }
        type->scope = r.scope;
        type->byte1 = r.byte1;
        // The long-reference flag only tells how a reference list is stored in the module, so it
        // is not carried into the link.
        type->flags = static_cast<std::uint8_t>(r.flags & ~kSymLongRefs);
        type->kind = r.kind;
        type->defPos = r.defPos;
        type->value = 0;
        if (length != 0) {
            void* data = Asm_Heap_Alloc(length);
            std::memcpy(data, st.bytes.data() + st.at, length);
            // The value becomes a heap reference to the copied data, and listLink holds the data's
            // length instead of a link. Such an entry must not be given to appendToList, which
            // would set that length to 0.
            type->value = Asm_Heap_Ref(data);
            type->listLink = length;
        }
        st.at += length;
        Asm_Type_Add(type);
    }
}

// ---------------------------------------------------------------------------------------------
// Variable records

namespace {

// Checks a variable record against the known symbol of its name; false after message 224.
bool variableMatches(const SYMBOL_ENTRY* q, std::uint32_t typeWord)
{
    // The low half is the base type code, the high half the element count: 0x00040005 is code 5
    // with 4 elements.
    const std::uint16_t base = static_cast<std::uint16_t>(typeWord);
    const std::uint16_t count = static_cast<std::uint16_t>(typeWord >> 16);
    if (q->kind == kvx::kKindRomData || q->kind == kvx::kKindRomDataReloc) {
        if (base < 2 || base > 7)
            return false;
        // A count of 0 means a single variable and is taken as 1. With a base size of 2 and a
        // count of 4 the label must give 8 in its value's high half.
        const auto size = static_cast<std::uint32_t>(Asm_Type_Size_Of(base)) *
                          (count != 0 ? count : 1u);
        return size == q->value >> 16;
    }
    // Two variable records match only when base type and count are both the same.
    if (q->kind == kvx::kKindProcVarPublic || q->kind == kvx::kKindProcVarExternal)
        return Asm_Record_Prefix_Word(q) == typeWord;
    return false;
}

void mergeVariable(SYMBOL_ENTRY* q, const SymbolRecord& r, std::uint32_t typeWord,
                   std::vector<FIXUP_REF>& refs)
{
    // On either conflict the references are neither patched nor kept; the build has failed by
    // then, so no output depends on them.
    if (!variableMatches(q, typeWord)) {
        conflict(kErrLibSymbol, r.external() ? "extern" : "public", q, r);
        return;
    }
    // A name may have one definition and several external declarations. The definition clears the
    // external flag, so that a second one is caught by the test below.
    if (!r.external()) {
        if (!isExternal(q)) {
            conflict(kErrLibSymbol2, Link_Base_Type_Name(typeWord & 0xFFFF), q, r);
            return;
        }
        q->flags &= static_cast<std::uint8_t>(~kExternal);
        if (r.defPos != 0)
            q->defPos = r.defPos;
    } else if (q->defPos == 0) {
        q->defPos = r.defPos;
    }
    passUsedFlag(q, r);
    // A ROM data label already has its address, so the references are patched now with the low
    // half alone. A variable has none yet, and the references join those waiting on its symbol.
    if (q->kind == kvx::kKindRomData || q->kind == kvx::kKindRomDataReloc)
        applyRefs(refs, q->value & 0xFFFF, q->kind);
    else
        keepRefs(q, refs);
}

// A variable of the build made from a record: its header, kept references, the variable list.
SYMBOL_ENTRY* newVariableFrom(const SymbolRecord& r, std::uint8_t kind, std::uint32_t typeWord,
                              const std::vector<FIXUP_REF>& refs)
{
    SYMBOL_ENTRY* v = kvx::newVariable(r.name.c_str(), kind, 0,
                                       static_cast<std::uint16_t>(typeWord),
                                       static_cast<std::uint16_t>(typeWord >> 16));
    v->scope = r.scope;
    v->byte1 = r.byte1;
    // The relocatable flag is set whatever the record says; romLabelForVariable clears it again
    // once the waiting references have been resolved.
    v->flags = static_cast<std::uint8_t>((r.flags & ~kSymLongRefs) | kRelocatable);
    v->defPos = r.defPos;
    keepRefs(v, refs);
    kvx::addGlobalVariable(v);
    return v;
}

}  // namespace

void readVariables(LinkState& st, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t typeWord = get32(st);
        SymbolRecord r = getSectionEntry(st, false);
        // Type word, symbol head and reference list are all read before any decision, so a
        // conflict still leaves st.at at the next entry.
        std::vector<FIXUP_REF> refs = getRefList(st, true);
        // Any kind but the public one is private to the module: no lookup, so equal names in two
        // modules stay two variables.
        if (r.kind != kvx::kKindProcVarPublic) {
            r.scope = raisedScope(st, r.scope);
            newVariableFrom(r, kvx::kKindProcVarInternal, typeWord, refs);
            continue;
        }
        if (SYMBOL_ENTRY* q = findForLink(r.name))
            mergeVariable(q, r, typeWord, refs);
        else
            newVariableFrom(r, r.kind, typeWord, refs);
    }
}

// ---------------------------------------------------------------------------------------------
// ROM data labels and bits

namespace {

void newRomLabel(const SymbolRecord& r)
{
    SYMBOL_ENTRY* s = newSymbol(r);
    s->kind = r.kind;
    s->value = r.value;
    appendToList(g_RomDataLabelList, s);
}

// A public ROM data label whose name a module declared as an external variable record.
void romLabelForVariable(SYMBOL_ENTRY* q, const SymbolRecord& r)
{
    // Without the external flag the variable is itself a definition, and the label would be a
    // second one.
    if (!isExternal(q)) {
        conflict(kErrLibSymbol2, "REG", q, r);
        return;
    }
    const auto code = static_cast<std::uint16_t>(Asm_Record_Prefix_Word(q));
    if (baseTypeBytes(code) != (r.value >> 16))
        conflict(kErrLibSymbol, "extern", q, r);
    // Both lists run through listLink, so the variable must leave its list first; appending it
    // earlier would zero the link and cut off the variables behind it.
    removeFromList(g_GlobalVarList, q);
    // The references the variable collected take the label's address alone (its word count in
    // the high half would put every operand out of range); then the label takes its value and
    // its words in the label-by-address table.
    const std::uint8_t kind = g_LibraryMode ? kvx::kKindRomDataReloc : kvx::kKindRomData;
    // With a value of 0x00020100 these references are patched with 0x0100, while the next call is
    // given the whole value.
    q->Resolve(kind, r.value & 0xFFFF);
    q->ResolveNumbered(kind, r.value);
    q->flags &= static_cast<std::uint8_t>(~(kExternal | kRelocatable));
    appendToList(g_RomDataLabelList, q);
    if (r.defPos != 0)
        q->defPos = r.defPos;
    passUsedFlag(q, r);
}

}  // namespace

void readRomDataLabels(LinkState& st, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const SymbolRecord r = getSectionEntry(st, true);
        switch (r.kind) {
        case kvx::kKindRomDataReloc:
        case kvx::kKindRomDataInternal: {
            // The relocatable and the internal kind both end up as internal, which findForLink is
            // meant to pass over for later modules.
            SYMBOL_ENTRY* s = newPrivate(st, r, kvx::kKindRomDataInternal);
            enterByAddress(s);
            appendToList(g_RomDataLabelList, s);
            break;
        }
        case kvx::kKindBitReloc:
        case kvx::kKindBitInternal:
            appendToList(g_RomDataLabelList, newPrivate(st, r, kvx::kKindBitInternal));
            break;
        // An unknown name makes a new label, a public variable is turned into the label, an
        // existing ROM data label is a second definition, and anything else is a clash of kinds.
        case kvx::kKindRomData: {
            SYMBOL_ENTRY* q = findForLink(r.name);
            if (q == nullptr)
                newRomLabel(r);
            else if (q->kind == kvx::kKindProcVarPublic)
                romLabelForVariable(q, r);
            else if (q->kind == kvx::kKindRomData || q->kind == kvx::kKindRomDataReloc)
                conflict(kErrLibSymbol2, "REG", q, r);
            else
                conflict(kErrLibSymbol, "REG", q, r);
            break;
        }
        // Unlike a data label, a bit cannot take over a variable: any known symbol of the name is
        // a conflict, and its kind only selects the message.
        case kvx::kKindBit: {
            SYMBOL_ENTRY* q = findForLink(r.name);
            if (q == nullptr)
                newRomLabel(r);
            else if (q->kind == kvx::kKindBit || q->kind == kvx::kKindBitReloc)
                conflict(kErrLibSymbol2, "BIT", q, r);
            else
                conflict(kErrLibSymbol, "BIT", q, r);
            break;
        }
        default:
            // How many bytes an unknown kind would take cannot be told, so the reading cannot go
            // on behind it.
            formatError(st);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// RAM names

void readRamSymbols(LinkState& st, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const SymbolRecord r = getSectionEntry(st, true);
        switch (r.kind) {
        case kvx::kKindRamReloc:
        case kvx::kKindRamInternal:
            newPrivate(st, r, kvx::kKindRamInternal);
            // Inside the switch this goes to the next entry; only the public kinds leave by break
            // and reach the merge below.
            continue;
        case kvx::kKindRamBitsReloc:
        case kvx::kKindRamBitsInternal:
            newPrivate(st, r, kvx::kKindRamBitsInternal);
            continue;
        case kvx::kKindRamPublic:
        case kvx::kKindRamBitsPublic:
            break;
        default:
            formatError(st);
        }
        const bool bits = r.kind == kvx::kKindRamBitsPublic;
        const char* word = bits ? "IO Bit" : "IO";
        const std::uint8_t relocKind = bits ? kvx::kKindRamBitsReloc : kvx::kKindRamReloc;
        SYMBOL_ENTRY* q = findForLink(r.name);
        if (q == nullptr) {
            SYMBOL_ENTRY* s = newSymbol(r);
            s->kind = r.kind;
            s->value = r.value;
        } else if ((q->kind == r.kind || q->kind == relocKind) && q->value == r.value) {
            q->kind = r.kind;
            passUsedFlag(q, r);
        } else {
            conflict(kErrLibSymbol, word, q, r);
        }
    }
}

void readUsedRamNames(LinkState& st, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const SymbolRecord r = getSectionEntry(st, true);
        if (r.kind != kvx::kKindRamAddr && r.kind != kvx::kKindRamBits)
            formatError(st);
        const char* word = r.kind == kvx::kKindRamAddr ? "IO" : "IO Bit";
        SYMBOL_ENTRY* q = findForLink(r.name);
        // This section never creates a symbol: the name must already be known with the same kind
        // and value, so 0x20 against a known 0x21 is a conflict.
        if (q == nullptr || q->kind != r.kind || q->value != r.value) {
            conflict(kErrLibSymbol, word, q, r);
            continue;
        }
        passUsedFlag(q, r);
    }
}

}  // namespace kvx::link
