// Linking object modules: one ".LIB" file read into the assembler state of a link, its records
// decoded and relocated, and its symbol records merged with what earlier modules brought.
#include "link/linker.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "asm/arena.h"
#include "asm/debug_commands.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_numbers.h"
#include "asm/forward_refs.h"
#include "asm/initcpu_directives.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/kinds.h"
#include "asm/listing.h"
#include "asm/symbols.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "codegen/source_files.h"
#include "link/link_reader.h"
#include "link/object_module.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/shell_services.h"

// Reads one object module into a LinkState and merges its contents into the assembler's global
// state. Link_Read_Library_For_Link loads the file, readModule checks version and mode and walks
// the 12-byte record headers, and readRecord hands each to a reader that takes its payload from
// st.at. Addresses pass through place, file numbers through fileMap and scopes through scopeBase,
// so the records that fill these must come before those that use them. A format error throws
// ReadEnd, caught in readModule; what was merged before stays. In a relocation link, values and
// references are held until finishRelocationLink.
std::string kvx::linkModulePath;

namespace {

// Code runs starting below this address bring a source position and an attribute for each word;
// runs from here on bring the words alone.
constexpr std::uint32_t kLowSpace = 0x10000;
// As the count of a value group it says that the group has no value.
constexpr std::uint32_t kNoValue = 0xFFFFFFFF;
constexpr std::uint8_t kFlagExternal = kvx::kSymExternal;
constexpr std::uint8_t kFlagRelocatable = kvx::kSymRelocatable;

using kvx::link::LinkState;
using kvx::link::SymbolRecord;
using kvx::link::formatError;
using kvx::link::get16;
using kvx::link::get32;
using kvx::link::getName;
using kvx::link::getRefList;
using kvx::link::has;
using kvx::link::relocatePosition;

// Scope entries brought by the modules read so far in this link.
std::uint32_t s_scopeCount = 0;
// Public labels already on the statement-label list (a list link must never be made twice).
std::unordered_set<const SYMBOL_ENTRY*> s_listed;

// insert reports true only the first time, so a label met in several modules is linked once. The
// set is emptied at the first module of a link.
void listLabel(SYMBOL_ENTRY* s)
{
    if (s_listed.insert(s).second)
        Asm_Link_Statement_Label(s);
}

bool isAbsolute(const std::string& name)
{
    // A one-character name counts as absolute, so expandPath returns it unchanged, even a lone
    // byte 1 that would otherwise read as the program folder prefix.
    return name.size() == 1 || (name.size() >= 2 && name[1] == ':') ||
           (!name.empty() && (name[0] == '/' || name[0] == '\\'));
}

// A stored path expanded against the module folder and the program folder.
std::string expandPath(const std::string& stored)
{
    if (isAbsolute(stored))
        return stored;
    // A leading byte 1 stands for the program folder and is cut off before joining. No separator
    // is put in between, here or below, so the folder strings must end with their own.
    if (!stored.empty() && stored[0] == '\x01')
        return kvx::programFolder() + stored.substr(1);
    return g_ModuleFolder + stored;
}

// One reference entry of a list; false at the list's end.
bool getRef(LinkState& st, bool longForm, FIXUP_REF& ref)
{
    ref = FIXUP_REF{};
    // Too few bytes for an entry end the list. Moving to the end of the module keeps the leftover
    // bytes from being read as the next record header.
    if (!has(st, 8)) {
        st.at = st.bytes.size();
        return false;
    }
    ref.address = get32(st);
    ref.kind = get32(st);
    // The closing entry is 8 bytes in both forms: its line and file are not read, as a long
    // entry's would be.
    if ((ref.kind & 0xFF) == 0)
        return false;
    if (longForm) {
        if (!has(st, 8)) {
            st.at = st.bytes.size();
            return false;
        }
        ref.line = get32(st);
        ref.file = static_cast<std::int16_t>(get16(st));
        // Two unused bytes that fill a long entry up to 16 bytes; without this read the next entry
        // would start too early.
        get16(st);
        // File and line are packed into a position so that relocatePosition can map the file. Only
        // the file is taken back, and it becomes 0 when the module's file has no match in the
        // build.
        const std::uint32_t pos = relocatePosition(st, static_cast<std::uint32_t>(ref.file) << 20 |
                                                           (ref.line & 0xFFFFF));
        ref.file = static_cast<std::int16_t>(pos >> 20);
    }
    ref.address = kvx::link::place(st, ref.address);
    // Patches made while linking leave the listing alone.
    ref.kind = (ref.kind & 0xFF) | kRefNoListing << 8;
    return true;
}

// The value is not final yet: the symbol holds it in its reference chain's head, with the
// references that wait for it.
void holdRefs(SYMBOL_ENTRY* s, std::uint32_t value, const std::vector<FIXUP_REF>& refs)
{
    // Under the relocatable flag the value field refers to the reference chain. A plain number
    // left in it would be taken for a chain, so it is emptied before the first head is attached.
    if (!s->HasRefChain()) {
        s->flags |= kFlagRelocatable;
        s->value = 0;
    }
    s->flags |= kFlagRelocatable;
    s->AttachRefHead(value);
    kvx::link::keepRefs(s, refs);
}

// Relocatable and library-internal labels: private to their module.
void readPrivateLabel(LinkState& st, SymbolRecord r)
{
    std::vector<FIXUP_REF> refs;
    // Only a relocatable label is followed by a reference list. Reading one for any other label
    // would swallow the next record.
    if (r.relocatable())
        refs = getRefList(st, (r.flags & kSymLongRefs) != 0);
    const bool code = r.kind == kvx::kKindRelocCode || r.kind == kvx::kKindInternalCode;
    // Only code labels are moved by placement; the value of a data label is kept as the module
    // gives it.
    const std::uint32_t v = code ? kvx::link::place(st, r.value) : r.value;
    r.scope = static_cast<std::uint8_t>(r.scope + st.scopeBase);
    SYMBOL_ENTRY* s = kvx::link::newSymbol(r);
    s->kind = code ? kvx::kKindInternalCode : kvx::kKindInternalData;
    // In a relocation link the value and its references are held on the symbol for
    // resolveHeldReferences. Otherwise the address is final and the references are patched at
    // once.
    if (r.relocatable() && st.optimised) {
        s->value = 0;
        holdRefs(s, v, refs);
    } else {
        kvx::link::applyRefs(refs, v, kvx::kKindCode);
        // The flag copied from the record must go, or the plain address stored next would be read
        // as a reference chain.
        s->flags &= static_cast<std::uint8_t>(~kFlagRelocatable);
        s->value = v;
    }
    // No check against s_listed is needed, as the symbol was created just above and cannot be on
    // the list yet.
    Asm_Link_Statement_Label(s);
}

// The value of a defined public label: in a relocation link the one its chain's head holds.
std::uint32_t definedValue(const SYMBOL_ENTRY* q)
{
    // With the flag set, q->value refers to the chain and is not the address itself.
    return (q->flags & kFlagRelocatable) != 0 ? Asm_Ref_Head_Payload(q->value) : q->value;
}

// Public code and data labels: joined by name with what earlier modules brought.
void readPublicLabel(LinkState& st, SymbolRecord r)
{
    std::vector<FIXUP_REF> refs;
    if (r.relocatable())
        refs = getRefList(st, (r.flags & kSymLongRefs) != 0);
    const bool external = r.external();
    const bool code = r.kind == kvx::kKindCode;
    // Only a relocatable code definition is placed. An external record defines no address, and
    // data values do not move.
    std::uint32_t v = r.value;
    if (code && r.relocatable() && !external)
        v = kvx::link::place(st, v);
    const std::uint8_t relocKind = code ? kvx::kKindRelocCode : kvx::kKindRelocData;

    SYMBOL_ENTRY* q = kvx::link::findForLink(r.name);
    if (q == nullptr) {
        SYMBOL_ENTRY* s = kvx::link::newSymbol(r);
        s->kind = r.kind;
        // Only a definition in a link without relocation is final here; an external, or any label
        // of a relocation link, keeps its references waiting.
        if (!st.optimised && !external) {
            s->flags &= static_cast<std::uint8_t>(~kFlagRelocatable);
            s->value = v;
            kvx::link::applyRefs(refs, v, r.kind);
        } else {
            holdRefs(s, v, refs);
        }
        listLabel(s);
        return;
    }
    // The name is known but nothing has given it a kind yet, so the record supplies position,
    // flags and kind.
    if (q->kind == kvx::kKindUndefined) {
        q->defPos = r.defPos;
        if (st.optimised || external) {
            // The used flag is the one thing kept from the old symbol; all other flags come from
            // the record.
            q->flags = static_cast<std::uint8_t>((q->flags & kvx::kSymUsed) |
                                                 (r.flags & ~kSymLongRefs));
            q->kind = r.kind;
            holdRefs(q, v, refs);
        } else {
            q->flags &= static_cast<std::uint8_t>(~(kFlagExternal | kFlagRelocatable));
            // Resolve deals with the references already waiting on the symbol; those this module
            // brought are not among them and are patched by the next call.
            q->Resolve(r.kind, v);
            kvx::link::applyRefs(refs, v, r.kind);
        }
        listLabel(q);
        return;
    }
    // The relocatable kind counts as the same label, so only a real difference, such as code
    // against data, is a conflict.
    if (q->kind != r.kind && q->kind != relocKind) {
        kvx::link::conflict(kErrLibSymbol, external ? "extern LABEL" : "public LABEL", q, r);
        return;
    }
    // Known means that the label's value is settled after this record: a definition meeting an
    // external gives v, an external meeting a definition takes that one's value, and two externals
    // leave it open. Two definitions are a conflict.
    bool known = false;
    std::uint32_t value = 0;
    if (!external) {
        if ((q->flags & kFlagExternal) == 0) {
            kvx::link::conflict(kErrLibSymbol2, "LABEL", q, r);
            return;
        }
        // From here on the symbol counts as defined, which makes a further definition of the name
        // a conflict.
        q->flags &= static_cast<std::uint8_t>(~kFlagExternal);
        if (r.defPos != 0)
            q->defPos = r.defPos;
        known = true;
        value = v;
    } else {
        // An external declaration gives its position only to a symbol that has none, so the
        // position of a definition is not overwritten.
        if (q->defPos == 0)
            q->defPos = r.defPos;
        if ((q->flags & kFlagExternal) == 0) {
            known = true;
            value = definedValue(q);
        }
    }
    if (known && !st.optimised) {
        // The flag shows that references may still wait on the symbol. They are resolved first;
        // for a label already settled, only this module's references are left to patch.
        if ((q->flags & kFlagRelocatable) != 0)
            q->Resolve(r.kind, value);
        kvx::link::applyRefs(refs, value, q->kind);
        return;
    }
    // Only a new definition puts its value into the chain's head. For an external record the
    // references alone are added, so a value held from an earlier definition stays as it is.
    if (known && !external)
        holdRefs(q, value, refs);
    else
        kvx::link::keepRefs(q, refs);
}

// A label record uses the header itself as symbol head: the three leading bytes are scope, byte1
// and flags, the tag is the kind, the count the value and the address the definition position.
// Only the name follows in the payload.
SymbolRecord recordFromHeader(LinkState& st, const LIB_RECORD& h)
{
    SymbolRecord r;
    r.scope = h.first[0];
    r.byte1 = h.first[1];
    r.flags = h.first[2];
    r.kind = h.tag;
    r.value = h.count;
    r.defPos = relocatePosition(st, h.address);
    r.name = getName(st);
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers shared with the section readers

namespace kvx::link {

void formatError(const LinkState& st)
{
    Asm_Print_Error("%s : the format-struct happen error, please all rebuild ...", st.path.c_str());
    // The exception passes through all readers up to readModule, so callers need no checks after a
    // call that can fail.
    throw ReadEnd{};
}

bool has(const LinkState& st, std::size_t n)
{
    // The remaining bytes are compared with n instead of adding n to the position, so a huge n
    // cannot wrap around. The first test keeps the subtraction from going below zero. With 10
    // bytes and the position at 8, n = 2 fits and n = 3 does not.
    return st.at <= st.bytes.size() && st.bytes.size() - st.at >= n;
}

std::uint32_t get32(LinkState& st)
{
    if (!has(st, 4))
        formatError(st);
    const unsigned char* b = st.bytes.data() + st.at;
    st.at += 4;
    // The lowest byte comes first, whatever the byte order of the host: 78 56 34 12 gives
    // 0x12345678.
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::uint16_t get16(LinkState& st)
{
    if (!has(st, 2))
        formatError(st);
    const unsigned char* b = st.bytes.data() + st.at;
    st.at += 2;
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint8_t get8(LinkState& st)
{
    if (!has(st, 1))
        formatError(st);
    return st.bytes[st.at++];
}

std::string getName(LinkState& st)
{
    // One length byte comes before the characters, so a name has at most 255 of them; a length of
    // 0 gives an empty name.
    const std::size_t n = get8(st);
    if (!has(st, n))
        formatError(st);
    std::string name(reinterpret_cast<const char*>(st.bytes.data() + st.at), n);
    st.at += n;
    return name;
}

void splitFirstWord(std::uint32_t first, SymbolRecord& r)
{
    // The lowest byte is the scope and the highest the kind: 0x07040002 gives scope 2, byte1 0,
    // flags 4 and kind 7.
    r.scope = static_cast<std::uint8_t>(first);
    r.byte1 = static_cast<std::uint8_t>(first >> 8);
    r.flags = static_cast<std::uint8_t>(first >> 16);
    r.kind = static_cast<std::uint8_t>(first >> 24);
}

SymbolRecord getSectionEntry(LinkState& st, bool withValue)
{
    SymbolRecord r;
    splitFirstWord(get32(st), r);
    if (withValue)
        r.value = get32(st);
    r.defPos = relocatePosition(st, get32(st));
    r.name = getName(st);
    return r;
}

std::uint32_t relocatePosition(const LinkState& st, std::uint32_t pos)
{
    if (pos == 0)
        return 0;
    const std::uint32_t file = pos >> 20;
    // A file without a match, or a build index that does not fit into 12 bits, gives position 0,
    // the same as no position at all.
    if (file >= st.fileMap.size() || st.fileMap[file] < 0 || st.fileMap[file] >= 4096)
        return 0;
    return static_cast<std::uint32_t>(st.fileMap[file]) << 20 | (pos & 0xFFFFF);
}

std::vector<FIXUP_REF> getRefList(LinkState& st, bool longForm)
{
    std::vector<FIXUP_REF> refs;
    FIXUP_REF ref;
    while (getRef(st, longForm, ref))
        refs.push_back(ref);
    return refs;
}

void applyRefs(std::vector<FIXUP_REF>& refs, std::uint32_t value, std::uint8_t kind)
{
    if (!g_OutputOk)
        return;
    for (FIXUP_REF& ref : refs) {
        // Apply takes value and kind from these globals, so they are set again before each
        // reference.
        g_FixupValue = value;
        g_FixupKind = kind;
        ref.Apply();
    }
}

void keepRefs(SYMBOL_ENTRY* symbol, const std::vector<FIXUP_REF>& refs)
{
    for (const FIXUP_REF& ref : refs)
        symbol->AddRef(ref);
}

namespace {

// Kinds a lookup while linking does not see: library-internal and procedure-local kinds.
bool hiddenFromLink(int kind)
{
    return kind == 14 || kind == 42 || kind == 44 || kind == 46 || (kind >= 49 && kind <= 51) ||
           kind == 87 || kind == 88 || kind == 90 || (kind >= 92 && kind <= 97) || kind == 99 ||
           kind == 101;
}

}  // namespace

SYMBOL_ENTRY* findForLink(const std::string& name)
{
    const int bucket = Asm_Name_Hash(name.c_str());
    for (SYMBOL_ENTRY* s = Asm_Symbol_At(g_SymbolHash[bucket]); s != nullptr;
         s = Asm_Symbol_At(s->hashChain)) {
        // Hidden entries are skipped and the walk goes on, so a public symbol further down the
        // chain is still found behind a private one of the same name.
        if (!hiddenFromLink(s->kind) && kvx::equalsNoCase(s->Name(), name))
            return s;
    }
    return nullptr;
}

SYMBOL_ENTRY* newSymbol(const SymbolRecord& r)
{
    SYMBOL_ENTRY* s = Asm_New_Symbol(r.name.c_str());
    s->scope = r.scope;
    s->byte1 = r.byte1;
    s->flags = static_cast<std::uint8_t>(r.flags & ~kSymLongRefs);
    s->defPos = r.defPos;
    // Kind and value are not taken from the record: callers set them, as the final kind often
    // differs from the record's.
    return s;
}

SYMBOL_ENTRY* placeRecord(const SymbolRecord& r)
{
    auto* entry = reinterpret_cast<SYMBOL_ENTRY*>(g_SymbolHeapTop);
    const std::size_t room = static_cast<std::size_t>(g_SymbolHeapLow - g_SymbolHeapTop);
    // The 256 bytes cover the longest name of 255 characters and its terminating zero.
    if (room < kSymbolHeadSize + 256)
        return nullptr;
    // The entry is written into free space without moving the heap top, so it lasts only until the
    // next allocation and serves for the message alone.
    Asm_Symbol_Clear(entry);
    entry->kind = r.kind;
    entry->defPos = r.defPos;
    const std::size_t length = r.name.size() < 255 ? r.name.size() : 255;
    std::memcpy(entry->Name(), r.name.data(), length);
    entry->Name()[length] = 0;
    return entry;
}

void conflict(int n, const char* word, SYMBOL_ENTRY* known, const SymbolRecord& r)
{
    // The record is placed at the heap's top, where the see-declaration line finds it.
    placeRecord(r);
    std::string name = r.name;
    char* savedText = g_TokenText;
    // The message code reads the name through this global. It is restored before the local copy
    // goes out of scope, as it would point to freed memory otherwise.
    g_TokenText = name.data();
    g_CurEntry = known;
    Asm_Lib_Symbol_Conflict(n, word, kvx::linkModulePath.c_str());
    g_TokenText = savedText;
    // From now on applyRefs patches nothing, while reading continues so that further conflicts are
    // still reported.
    g_OutputOk = 0;
}

void appendToList(std::uint32_t& head, SYMBOL_ENTRY* entry)
{
    // The entry must not be on any list that uses listLink. Zeroing the link would cut that list,
    // and appending the entry that is already last would link it to itself, so the next walk would
    // never end.
    entry->listLink = 0;
    const std::uint32_t ref = Asm_Symbol_Ref(entry);
    if (head == 0) {
        head = ref;
        return;
    }
    SYMBOL_ENTRY* last = Asm_Symbol_At(head);
    while (last->listLink != 0)
        last = Asm_Symbol_At(last->listLink);
    last->listLink = ref;
}

void removeFromList(std::uint32_t& head, SYMBOL_ENTRY* entry)
{
    const std::uint32_t ref = Asm_Symbol_Ref(entry);
    if (head == ref) {
        head = entry->listLink;
        entry->listLink = 0;
        return;
    }
    // Looks for the predecessor, whose link is moved past the entry. An entry that is not on the
    // list changes nothing.
    for (SYMBOL_ENTRY* e = Asm_Symbol_At(head); e != nullptr; e = Asm_Symbol_At(e->listLink)) {
        if (e->listLink == ref) {
            e->listLink = entry->listLink;
            entry->listLink = 0;
            return;
        }
    }
}

}  // namespace kvx::link

namespace {

// ---------------------------------------------------------------------------------------------
// Records

void readSourceFiles(LinkState& st, std::uint32_t count)
{
    // Every index starts as unmapped. Skipped markers keep their index, so the file numbers used
    // by later records still fit.
    st.fileMap.assign(count, -1);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string stored = getName(st);
        if (stored.size() == 1 && (stored[0] == '\x01' || stored[0] == '\x02'))
            continue;   // group markers of a library's files
        // Without a module folder the files stay unmapped, and positions that name them are
        // dropped later.
        st.fileMap[i] = g_ModuleFolder.empty() ? -1 : kvx::addSourceFile(expandPath(stored));
    }
}

// Where each word of a code run goes; the code-size message, and the end of the module, when
// one of them falls outside the ROM space or, for a module built for relocation, on a word the
// chip reserves or that an earlier module or range already took.
std::vector<std::uint32_t> placeRun(LinkState& st, const LIB_RECORD& h)
{
    const bool low = h.address < kLowSpace;
    // A run that starts in the low space must also end there; a higher one may go up to the size
    // of the ROM.
    const std::uint64_t limit = low ? kLowSpace : kvx::kRomWordCount;
    std::vector<std::uint32_t> placed(h.count);
    // Without relocation the run's end; with it the end of the highest word placed so far.
    std::uint64_t end = st.optimised ? g_CodeCounter : std::uint64_t{h.address} + st.base + h.count;
    bool fits = true;
    for (std::uint32_t i = 0; i < h.count; ++i) {
        // The sum is made in 64 bits, so an address near the top of 32 bits cannot wrap round to a
        // small one and pass the limit test.
        const std::uint64_t a = st.optimised ? kvx::link::place(st, h.address + i)
                                             : std::uint64_t{h.address} + st.base + i;
        if (st.optimised)
            end = std::max(end, a + 1);
        // The low space can be filled up to 0xFFFF, but above it the last word of the ROM is
        // refused as well.
        if (a + 1 > limit || (!low && a + 1 == limit)) {
            fits = false;
            // The loop goes on after a miss, so that in a relocation link the end, and with it the
            // needed size in the message, covers the whole run.
            continue;
        }
        placed[i] = static_cast<std::uint32_t>(a);
        // A source position already stored for a word marks it as taken, which can only be told in
        // the low space.
        if (st.optimised && (kvx::link::isReservedWord(placed[i]) ||
                             (low && !g_AddrSrcPos[placed[i]].IsEmpty())))
            fits = false;
    }
    if (!fits) {
        // With the counter at 0xFFF0, an end of 0x10010 and a limit of 0x10000, it reports need 32
        // and free 16. The smaller of limit and counter is subtracted so that free cannot go
        // negative.
        Asm_Print_Error("%s : code size over range, exist : %d, need : %d, free : %d ...",
                        st.path.c_str(), static_cast<int>(g_CodeCounter),
                        static_cast<int>(end - g_CodeCounter),
                        static_cast<int>(limit - std::min<std::uint64_t>(limit, g_CodeCounter)));
        throw kvx::link::ReadEnd{};
    }
    g_CodeCounter = static_cast<std::uint32_t>(end);
    return placed;
}

void readCodeRun(LinkState& st, const LIB_RECORD& h)
{
    const std::uint32_t n = h.count;
    const bool low = h.address < kLowSpace;
    // The whole run is placed before anything is written, so a run that does not fit leaves the
    // ROM image untouched.
    const std::vector<std::uint32_t> at = placeRun(st, h);
    for (std::uint32_t i = 0; i < n; ++i)
        g_RomImage[at[i]] = get16(st);
    if (!low)
        return;
    // The payload is three blocks and not one row per word: all code words, then all 8-byte
    // positions, then all attributes. The order of the loops must stay as it is.
    for (std::uint32_t i = 0; i < n; ++i) {
        SRC_POS pos;
        pos.line = get32(st);
        pos.file = static_cast<std::int16_t>(get16(st));
        pos.attr = kvx::link::get8(st);
        pos.scope = kvx::link::get8(st);
        if (pos.HasLine()) {
            const int file = pos.file;
            if (file < 0 || static_cast<std::size_t>(file) >= st.fileMap.size() ||
                st.fileMap[static_cast<std::size_t>(file)] < 0) {
                pos.file = 0;
                pos.line = 0xFFFFFFFF;
            } else {
                pos.file = static_cast<std::int16_t>(st.fileMap[static_cast<std::size_t>(file)]);
            }
            pos.scope = static_cast<std::uint8_t>(pos.scope + st.scopeBase);
        }
        // This also marks the word as taken for the overlap test in placeRun.
        g_AddrSrcPos[at[i]] = pos;
    }
    for (std::uint32_t i = 0; i < n; ++i)
        g_RomWordAttr[at[i]] = get16(st);
}

void readReferenceGroup(LinkState& st, const LIB_RECORD& h)
{
    std::vector<FIXUP_REF> refs = getRefList(st, false);
    // For this tag the header's count is the target address itself, not a number of references.
    const bool valued = h.tag == kLibValueRefs && h.count != kNoValue;
    for (FIXUP_REF& ref : refs) {
        const std::uint32_t value = valued ? kvx::link::place(st, h.count) : kNoValue;
        if (st.optimised) {
            // In a relocation link the reference is only recorded, with its placed value or with
            // kNoValue.
            Asm_Add_Relocation(ref, value);
            continue;
        }
        // A group without a value patches each reference with its own placed address.
        g_FixupValue = valued ? value : ref.address;
        g_FixupKind = kvx::kKindCode;
        if (g_OutputOk)
            ref.Apply();
    }
}

void readDebugCommands(LinkState& st, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        DBG_CMD_RECORD c;
        // Command addresses are module addresses like those of the code and must be placed the
        // same way.
        c.address = kvx::link::place(st, get32(st));
        c.command = get32(st);
        c.text1 = getName(st);
        c.text2 = getName(st);
        c.text3 = getName(st);
        g_DebugCommands.push_back(c);
    }
}

// Ranges of code segments, ORG ranges and alignments. They come before the module's code: the
// ORG ranges and alignments decide where its words go. The lists of the build keep them with
// the relocation base added.
void readRanges(LinkState& st, const LIB_RECORD& h)
{
    if (!st.spans.empty())
        formatError(st);   // a placement record after the first placed address
    for (std::uint32_t i = 0; i < h.count; ++i) {
        // Value pairs have the same two-word form as alignments. They are read only to get past
        // them; nothing of them is kept.
        if (h.tag == kLibValuePairs || h.tag == kLibAlignments) {
            const std::uint32_t address = get32(st);
            const std::uint32_t exponent = get32(st);
            if (h.tag == kLibAlignments) {
                // An exponent of 16 already means a multiple of 0x10000, the whole low space.
                if (exponent > 16)
                    formatError(st);
                // Two copies with different addresses: the build's list gets the base added, while
                // the module's own list keeps the raw address, because place works from module
                // addresses.
                g_AlignRecords.push_back(ALIGN_RECORD{address + st.base, exponent});
                st.alignments.push_back({address, exponent});
            }
            continue;
        }
        const std::uint32_t start = get32(st);
        const std::uint32_t segment = get32(st);
        const std::uint32_t length = get32(st);
        const SEGMENT_RANGE range{static_cast<int>(segment & 0xFFFF), start + st.base, length};
        // ROM ranges share the three-word form but match neither branch, so they are read and
        // dropped.
        if (h.tag == kLibCodeRanges) {
            g_CodeRangeList.push_back(range);
        } else if (h.tag == kLibOrgRanges) {
            g_NamedRangeList.push_back(range);
            // For an ORG range the middle word is the origin and is kept whole, while the build's
            // list takes only its low 16 bits as segment.
            st.orgRanges.push_back({start, segment, length});
        }
    }
}

void readLayout(LinkState& st, const LIB_RECORD& h, bool& layoutSeen)
{
    // The first module of a link must bring the first-layout tag and later ones the other, and
    // each module exactly one layout.
    if ((h.tag == kLibFirstLayout) != (g_FirstModule != 0) || layoutSeen)
        formatError(st);
    layoutSeen = true;
    if (st.optimised)
        return;
    // The layout words, 20 or 40 bytes, are not used by the link, but must be read past to reach
    // the next header. A module built for relocation has none.
    for (int i = 0; i < (h.tag == kLibFirstLayout ? 5 : 10); ++i)
        get32(st);
}

void readChip(LinkState& st)
{
    const std::string chip = getName(st);
    // The first module's chip, once known, is what later modules are compared with; until then it
    // is the project's chip.
    const std::string& project = g_FirstModuleChip.empty() ? g_ChipName : g_FirstModuleChip;
    if (!kvx::equalsNoCase(chip, project)) {
        Asm_Print_Error("Chip is different : %s -> %s", project.c_str(), chip.c_str());
        throw kvx::link::ReadEnd{};
    }
}

void readDataFiles(LinkState& st, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string file = expandPath(getName(st));
        bool known = false;
        // The list belongs to the whole build, so a data file named by several modules, in
        // whatever case, is entered once.
        for (const std::string& f : g_BinaryFiles)
            known = known || kvx::equalsNoCase(f, file);
        if (!known)
            g_BinaryFiles.push_back(file);
    }
}

void readScopes(LinkState& st, std::uint32_t count)
{
    if (st.scopeBase + count > kScopeCount || !has(st, count))
        formatError(st);
    for (std::uint32_t i = 0; i < count; ++i)
        g_ScopeParent[st.scopeBase + i] =
            static_cast<std::uint8_t>(st.bytes[st.at + i] + st.scopeBase);
    st.at += count;
    st.scopesRead += count;
}

// The records that open every module, in this order: module folder, source files, chip, layout.
constexpr std::uint8_t kOpeningTags[] = {kLibModuleFolder, kLibSourceFiles, kLibChip};

// The fewest bytes one entry of a record takes in the module (zero where the header's count is
// a value and not a number of entries).
std::size_t entryBytes(const LIB_RECORD& h)
{
    switch (h.tag) {
    case kLibSourceFiles:
    case kLibDataFiles:
    case kLibScopes:
        return 1;   // a name's length byte, or one scope byte
    case kLibCodeRun:
        // In the low space a word takes 2 bytes, its position 8 and its attribute 2.
        return h.address < kLowSpace ? 12 : 2;   // the word, with its position and attribute
    case kLibValuePairs:
    case kLibAlignments:
        return 8;
    case kLibCodeRanges:
    case kLibRomRanges:
    case kLibOrgRanges:
        return 12;
    case kLibStructTypes:
        return 9;   // first word, position, name
    case kLibVariables:
    case kLibUsedRam:
    case kLibPublicRam:
    case kLibRomDataLabels:
        return 13;   // with the type word or the value
    case kLibProcTable:
        // That is 9 bytes of head with an empty name, 24 for the counter words and 12 for the
        // half-words.
        return 45;   // the head, six counter words and six half-words
    case kLibDebugCommands:
        return 11;   // address, value, three names
    default:
        return 0;
    }
}

void readRecord(LinkState& st, const LIB_RECORD& h, bool& layoutSeen)
{
    // A count is taken only when the rest of the module can hold that many entries: sized by
    // the count as given, a few bytes could ask for gigabytes.
    if (std::uint64_t{h.count} * entryBytes(h) > st.bytes.size() - st.at)
        formatError(st);
    switch (h.tag) {
    case kLibSourceFiles:
        readSourceFiles(st, h.count);
        return;
    case kLibChip:
        readChip(st);
        return;
    case kLibFirstLayout:
    case kLibLaterLayout:
        readLayout(st, h, layoutSeen);
        return;
    case kLibDataFiles:
        readDataFiles(st, h.count);
        return;
    case kLibModuleFolder: {
        const std::string folder = getName(st);
        // A folder with a drive letter is taken as it stands, any other is put under the project
        // folder. Source and data file names are then expanded against the result.
        g_ModuleFolder = folder.size() >= 2 && folder[1] == ':' ? folder : g_ProjectFolder + folder;
        return;
    }
    case kLibCodeRun:
        readCodeRun(st, h);
        return;
    case kLibScopes:
        readScopes(st, h.count);
        return;
    case kLibValueRefs:
    case kLibOpenRefs:
        readReferenceGroup(st, h);
        return;
    case kLibDataCounter:
        // The count is the data counter itself. The largest of all modules wins, so the order of
        // the modules does not matter.
        if (h.count > g_DataCounter)
            g_DataCounter = h.count;
        return;
    case kLibValuePairs:
    case kLibCodeRanges:
    case kLibRomRanges:
    case kLibOrgRanges:
    case kLibAlignments:
        readRanges(st, h);
        return;
    case kLibProcTable:
        kvx::link::readProcTable(st, h.count);
        return;
    case kLibVariables:
        kvx::link::readVariables(st, h.count);
        return;
    case kLibRomDataLabels:
        kvx::link::readRomDataLabels(st, h.count);
        return;
    case kLibUsedRam:
        kvx::link::readUsedRamNames(st, h.count);
        return;
    case kLibPublicRam:
        kvx::link::readRamSymbols(st, h.count);
        return;
    case kLibStructTypes:
        kvx::link::readStructureTypes(st, h.count);
        return;
    case kLibDebugCommands:
        readDebugCommands(st, h.count);
        return;
    // Labels have no section of their own: the symbol kind serves as the record's tag.
    case kvx::kKindRelocCode:
    case kvx::kKindInternalCode:
    case kvx::kKindRelocData:
    case kvx::kKindInternalData:
        readPrivateLabel(st, recordFromHeader(st, h));
        return;
    case kvx::kKindCode:
    case kvx::kKindDataLabel:
        readPublicLabel(st, recordFromHeader(st, h));
        return;
    default:
        formatError(st);
    }
}

LIB_RECORD nextHeader(LinkState& st)
{
    LIB_RECORD h;
    // The caller has made sure that 12 bytes are left, so the first four can be taken without a
    // check.
    const unsigned char* b = st.bytes.data() + st.at;
    std::memcpy(h.first, b, 3);
    h.tag = b[3];
    st.at += 4;
    h.count = get32(st);
    h.address = get32(st);
    return h;
}

void readModule(LinkState& st)
{
    if (st.bytes.size() < 8) {
        Asm_Print_Error("%s : the version is different ...", st.path.c_str());
        return;
    }
    const std::uint32_t version = get32(st);
    const std::uint32_t mode = get32(st);
    // The module must have been built in the mode of this link, as relocated and fixed modules
    // cannot be mixed. A refused module leaves before any counter is changed.
    if (version != kLibFormatVersion || mode != (g_OptimizeModules ? 1u : 0u)) {
        Asm_Print_Error("%s : the version is different ...", st.path.c_str());
        return;
    }
    st.optimised = mode != 0;
    // Taken once, because the code counter moves on while the module's runs are read and its
    // addresses must all start from the same base.
    st.base = st.optimised ? g_CodeCounter : 0;
    st.scopeBase = s_scopeCount;
    bool layoutSeen = false;
    std::size_t records = 0;
    int lastTag = -1;
    try {
        while (has(st, 12)) {
            const LIB_RECORD h = nextHeader(st);
            // A module whose opening records are missing or out of order was not written by
            // this linker's writer: nothing of it is taken.
            if (records < std::size(kOpeningTags) && h.tag != kOpeningTags[records])
                formatError(st);
            // The fourth record must be the layout, so chip and files are settled before any code
            // or symbol is taken.
            if (records == std::size(kOpeningTags) && h.tag != kLibFirstLayout &&
                h.tag != kLibLaterLayout)
                formatError(st);
            ++records;
            lastTag = h.tag;
            readRecord(st, h, layoutSeen);
        }
        // The debugger commands close every module: one that ends elsewhere, even between two
        // records, was cut short.
        if (st.at != st.bytes.size() || !layoutSeen || lastTag != kLibDebugCommands)
            formatError(st);
    } catch (const kvx::link::ReadEnd&) {
    }
    // Also reached after an error, so that scopes already entered are not overwritten by the next
    // module.
    s_scopeCount = st.scopeBase + st.scopesRead;
    if (st.optimised)
        ++g_CodeCounter;
}

}  // namespace

void Link_Read_Library_For_Link(std::string_view libPath)
{
    const std::string path(libPath);
    // A folder or a FIFO in the module's place is refused as a module that does not open.
    std::optional<std::string> bytes = kvx::readWholeFile(kvx::resolvePath(path));
    if (!bytes) {
        Asm_Error_Stop(kErrFileNull);
        return;
    }
    LinkState st;
    st.path = path;
    st.bytes.assign(bytes->begin(), bytes->end());
    // State kept between modules belongs to one link and must be empty before its first module is
    // read.
    if (g_FirstModule) {
        s_scopeCount = 0;
        s_listed.clear();
        kvx::link::resetProcNumbers();
    }

    kvx::linkModulePath = path;
    // Remembered before the segment is closed, as it decides at the end which counter the location
    // counter goes on from.
    const int segment = g_SegmentKind;
    Asm_Close_Segment();
    const int savedChar = g_CurChar;
    const int savedListing = g_ListingState;
    g_CurChar = ' ';
    // Character and listing state are set aside while the module is read. ReadEnd does not leave
    // readModule, so the restoring lines below are reached after a format error too.
    g_ListingState = 0;
    readModule(st);
    g_CurChar = savedChar;
    g_ListingState = savedListing;
    // Reading may have moved both counters, so the location is taken anew from the one that
    // belongs to the segment open before.
    g_LocationCounter = segment == 1 ? g_DataCounter : g_CodeCounter;
    g_ListAddr = g_LocationCounter;
    kvx::linkModulePath.clear();
}

void kvx::finishRelocationLink()
{
    // To be called after the last module, since a later one could still define a label whose
    // references are waiting.
    kvx::link::resolveHeldReferences();
}

const char* Link_Base_Type_Name(int type)
{
    static constexpr const char* kNames[] = {"BIT", "unsigned", "char", "BYTE",
                                             "short", "WORD", "int", "DWORD"};
    // Codes 0 to 7 index the table, so 5 gives WORD; any other code is named as a structure.
    return type >= 0 && type < 8 ? kNames[type] : "STRUCT";
}
