// Linking object modules: one ".LIB" file read into the assembler state of a link, its records
// decoded and relocated, and its symbol records merged with what earlier modules brought.
#include "codegen/linker.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "asm/arena.h"
#include "asm/debug_commands.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_numbers.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/kinds.h"
#include "asm/listing.h"
#include "asm/symbols.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/object_module.h"
#include "codegen/operand_kinds.h"
#include "codegen/source_files.h"
#include "platform/paths.h"
#include "services/shell_services.h"

// Reads one object module into memory, checks its version and mode words and works through its
// records, each a 12-byte head (three bytes, tag, count, address) followed by data the tag
// defines. The readers share one cursor in LinkState, so each must consume exactly its own data.
// Code goes to the ROM image, labels are merged by name into the symbol table, and references are
// patched or kept with their symbol. A format fault throws ReadEnd, which readModule catches.
// Scope counts and listed labels carry over between modules until a call with g_FirstModule set
// resets them.
std::string kvx::linkModulePath;

namespace {

// Words below this address come with a source position and an attribute; words from here on come
// bare.
constexpr std::uint32_t kLowSpace = 0x10000;
constexpr std::uint32_t kNoValue = 0xFFFFFFFF;
// Set when the module uses the label but does not define it.
constexpr std::uint8_t kFlagExternal = 0x02;
// Set when a list of references to the label follows the name in the record.
constexpr std::uint8_t kFlagRelocatable = 0x04;

// Ends the reading of a module; the message has been given.
struct ReadEnd {};

// The link state of one module.
struct LinkState {
    std::string path;
    std::vector<unsigned char> bytes;
    // Read position in bytes. It must not pass the end, because has() subtracts it from the size.
    std::size_t at = 0;
    std::uint32_t base = 0;       // b: relocation base of code addresses
    std::uint32_t scopeBase = 0;  // s: scope entries before this module
    std::vector<int> fileMap;     // module file index -> build file index (-1: none)
    // Added to the link's total when the module ends, so scopeBase stays fixed while its records
    // are read.
    std::uint32_t scopesRead = 0;
};

// Scope entries brought by the modules read so far in this link.
std::uint32_t s_scopeCount = 0;
// Public labels already on the statement-label list (a list link must never be made twice).
std::unordered_set<const SYMBOL_ENTRY*> s_listed;

// insert reports whether the label was new, so one met in several modules is linked at its first
// appearance and skipped later.
void listLabel(SYMBOL_ENTRY* s)
{
    if (s_listed.insert(s).second)
        Asm_Link_Statement_Label(s);
}

// Does not return: the throw unwinds to readModule, so callers need no exit of their own after it.
void formatError(const LinkState& st)
{
    Asm_Print_Error("%s : the format-struct happen error, please all rebuild ...", st.path.c_str());
    throw ReadEnd{};
}

bool has(const LinkState& st, std::size_t n)
{
    // Subtracting, instead of adding n to the position, keeps a large n from wrapping around.
    return st.bytes.size() - st.at >= n;
}

// Takes the low byte first, whatever the byte order of the host: 78 56 34 12 gives 0x12345678. Too
// few bytes end the module.
std::uint32_t get32(LinkState& st)
{
    if (!has(st, 4))
        formatError(st);
    const unsigned char* b = st.bytes.data() + st.at;
    st.at += 4;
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

// A name is one length byte and that many characters with no terminator, so it has at most 255 and
// may be empty.
std::string getName(LinkState& st)
{
    if (!has(st, 1))
        formatError(st);
    const std::size_t n = st.bytes[st.at++];
    if (!has(st, n))
        formatError(st);
    std::string name(reinterpret_cast<const char*>(st.bytes.data() + st.at), n);
    st.at += n;
    return name;
}

// Besides drive and root paths, a one-character name counts as absolute, so expandPath gives a
// lone marker byte back unchanged.
bool isAbsolute(const std::string& name)
{
    return name.size() == 1 || (name.size() >= 2 && name[1] == ':') ||
           (!name.empty() && (name[0] == '/' || name[0] == '\\'));
}

// A stored path expanded against the module folder and the program folder.
std::string expandPath(const std::string& stored)
{
    if (isAbsolute(stored))
        return stored;
    // A leading byte 1 stands for the program folder and is dropped. No separator is added here or
    // below, so both folder strings must end with one.
    if (!stored.empty() && stored[0] == '\x01')
        return kvx::programFolder() + stored.substr(1);
    return g_ModuleFolder + stored;
}

// A definition position of the module made one of the build: its file index mapped.
std::uint32_t relocatePosition(const LinkState& st, std::uint32_t pos)
{
    if (pos == 0)
        return 0;
    const std::uint32_t file = pos >> 20;
    if (file >= st.fileMap.size() || st.fileMap[file] < 0 || st.fileMap[file] >= 4096)
        return 0;
    return static_cast<std::uint32_t>(st.fileMap[file]) << 20 | (pos & 0xFFFFF);
}

// One reference entry of a list; false at the list's end.
bool getRef(LinkState& st, bool longForm, FIXUP_REF& ref)
{
    ref = FIXUP_REF{};
    if (!has(st, 8)) {
        // Moving to the end also stops the record loop of readModule, so a list that is cut short
        // here ends the module without a message.
        st.at = st.bytes.size();
        return false;
    }
    ref.address = get32(st);
    ref.kind = get32(st);
    // The end entry is 8 bytes even in a long list, so this test must come before the extra fields
    // are read.
    if ((ref.kind & 0xFF) == 0)
        return false;
    if (longForm) {
        if (!has(st, 8)) {
            st.at = st.bytes.size();
            return false;
        }
        ref.line = get32(st);
        ref.file = static_cast<std::int16_t>(get16(st));
        get16(st);
        // File and line are packed into a position only to reuse its mapping. The line is kept as
        // read, and a file without a counterpart in the build becomes 0.
        const std::uint32_t pos = relocatePosition(st, static_cast<std::uint32_t>(ref.file) << 20 |
                                                           (ref.line & 0xFFFFF));
        ref.file = static_cast<std::int16_t>(pos >> 20);
    }
    ref.address += st.base;
    // Patches made while linking leave the listing alone.
    ref.kind = (ref.kind & 0xFF) | kRefNoListing << 8;
    return true;
}

std::vector<FIXUP_REF> getRefList(LinkState& st, bool longForm)
{
    std::vector<FIXUP_REF> refs;
    FIXUP_REF ref;
    while (getRef(st, longForm, ref))
        refs.push_back(ref);
    return refs;
}

// Patches every reference with the value, as a code label of that value would.
void applyRefs(std::vector<FIXUP_REF>& refs, std::uint32_t value, std::uint8_t kind)
{
    // Once an error has cleared the flag, no more words are patched. Callers have read the list by
    // then, so the cursor is still right.
    if (!g_OutputOk)
        return;
    for (FIXUP_REF& ref : refs) {
        // Apply takes no arguments, so the value and kind are handed over in globals.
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

// ---------------------------------------------------------------------------------------------
// Symbols

// Kinds a lookup while linking does not see: library-internal and procedure-local kinds.
bool hiddenFromLink(int kind)
{
    return kind == 14 || kind == 42 || kind == 44 || kind == 46 || (kind >= 49 && kind <= 51) ||
           kind == 87 || kind == 88 || kind == 90 || (kind >= 92 && kind <= 97) || kind == 99 ||
           kind == 101;
}

// Compares without regard to case, which works only if Asm_Name_Hash puts both spellings in the
// same bucket. New symbols go to the head of the chain, so the newest visible match wins.
SYMBOL_ENTRY* findForLink(const std::string& name)
{
    const int bucket = Asm_Name_Hash(name.c_str());
    for (SYMBOL_ENTRY* s = Asm_Symbol_At(g_SymbolHash[bucket]); s != nullptr;
         s = Asm_Symbol_At(s->hashChain)) {
        if (!hiddenFromLink(s->kind) && kvx::equalsNoCase(s->Name(), name))
            return s;
    }
    return nullptr;
}

// A symbol record as read: its head words and name.
struct SymbolRecord {
    std::uint8_t scope = 0;
    std::uint8_t byte1 = 0;
    std::uint8_t flags = 0;
    std::uint8_t kind = 0;
    std::uint32_t value = 0;
    std::uint32_t defPos = 0;
    std::string name;
};

// A new symbol of the build made from a record (linked at the head of its bucket).
SYMBOL_ENTRY* newSymbol(const SymbolRecord& r)
{
    SYMBOL_ENTRY* s = Asm_New_Symbol(r.name.c_str());
    s->scope = r.scope;
    s->byte1 = r.byte1;
    s->flags = static_cast<std::uint8_t>(r.flags & ~kSymLongRefs);
    s->defPos = r.defPos;
    return s;
}

// The record as the entry at the heap's top, for the see-declaration lines of a conflict.
void conflict(int n, const char* word, SYMBOL_ENTRY* known, const SymbolRecord& r)
{
    auto* entry = reinterpret_cast<SYMBOL_ENTRY*>(g_SymbolHeapTop);
    Asm_Symbol_Clear(entry);
    entry->kind = r.kind;
    entry->defPos = r.defPos;
    std::strncpy(entry->Name(), r.name.c_str(), 255);
    entry->Name()[r.name.size() < 255 ? r.name.size() : 255] = 0;
    std::string name = r.name;
    // Points the token text at a local string, so the old pointer must be put back before that
    // string is gone.
    char* savedText = g_TokenText;
    g_TokenText = name.data();
    g_CurEntry = known;
    Asm_Lib_Symbol_Conflict(n, word);
    g_TokenText = savedText;
    g_OutputOk = 0;
}

// Relocatable and library-internal labels: private to their module.
void readPrivateLabel(LinkState& st, SymbolRecord r)
{
    std::vector<FIXUP_REF> refs;
    if ((r.flags & kFlagRelocatable) != 0)
        refs = getRefList(st, (r.flags & kSymLongRefs) != 0);
    std::uint32_t v = r.value;
    if (r.kind == kvx::kKindRelocCode || r.kind == kvx::kKindInternalCode)
        v += st.base;
    const bool code = r.kind == kvx::kKindRelocCode || r.kind == kvx::kKindInternalCode;
    // Scope numbers are relative to the module: with 5 scopes brought by earlier modules, its
    // scope 2 becomes 7.
    r.scope = static_cast<std::uint8_t>(r.scope + st.scopeBase);
    SYMBOL_ENTRY* s = newSymbol(r);
    if ((r.flags & kFlagRelocatable) != 0) {
        applyRefs(refs, v, kvx::kKindCode);
        s->flags &= static_cast<std::uint8_t>(~kFlagRelocatable);
    }
    s->kind = code ? kvx::kKindInternalCode : kvx::kKindInternalData;
    s->value = v;
    // The symbol is new and cannot be on the list yet, so s_listed is not asked.
    Asm_Link_Statement_Label(s);
}

// Public code and data labels: joined by name with what earlier modules brought.
void readPublicLabel(LinkState& st, SymbolRecord r)
{
    std::vector<FIXUP_REF> refs;
    if ((r.flags & kFlagRelocatable) != 0)
        refs = getRefList(st, (r.flags & kSymLongRefs) != 0);
    const bool external = (r.flags & kFlagExternal) != 0;
    std::uint32_t v = r.value;
    if (r.kind == kvx::kKindCode && (r.flags & kFlagRelocatable) != 0 && !external)
        v += st.base;
    const bool code = r.kind == kvx::kKindCode;
    const std::uint8_t relocKind = code ? kvx::kKindRelocCode : kvx::kKindRelocData;
    SYMBOL_ENTRY* q = findForLink(r.name);
    if (q == nullptr) {
        SYMBOL_ENTRY* s = newSymbol(r);
        if (!external) {
            s->flags &= static_cast<std::uint8_t>(~kFlagRelocatable);
            s->kind = r.kind;
            s->value = v;
            applyRefs(refs, v, r.kind);
        } else {
            // Known only from its references until a later module defines it.
            s->flags &= static_cast<std::uint8_t>(~kFlagRelocatable);
            keepRefs(s, refs);
        }
        listLabel(s);
        return;
    }
    if (q->kind == kvx::kKindUndefined) {
        q->defPos = r.defPos;
        if (external) {
            q->flags |= kFlagExternal;
            keepRefs(q, refs);
        } else {
            q->flags &= static_cast<std::uint8_t>(~(kFlagExternal | kFlagRelocatable));
            // Resolve is given the symbol's kind and value; the references of this record are not
            // on its chain, so they are patched separately afterwards.
            q->Resolve(r.kind, v);
            applyRefs(refs, v, r.kind);
        }
        listLabel(q);
        return;
    }
    if (q->kind != r.kind && q->kind != relocKind) {
        conflict(kErrLibSymbol, external ? "extern LABEL" : "public LABEL", q, r);
        return;
    }
    if (!external) {
        if ((q->flags & kFlagExternal) == 0) {
            conflict(kErrLibSymbol2, "LABEL", q, r);
            return;
        }
        q->flags &= static_cast<std::uint8_t>(~kFlagExternal);
        // Zero means the record has no position, so a known one is not overwritten.
        if (r.defPos != 0)
            q->defPos = r.defPos;
        q->Resolve(r.kind, v);
        applyRefs(refs, v, r.kind);
        return;
    }
    if (q->defPos == 0)
        q->defPos = r.defPos;
    // A finished symbol has a value to patch in right now; one still marked external, or with
    // references waiting, gets these added.
    if ((q->flags & kFlagExternal) == 0 && !q->HasRefChain())
        applyRefs(refs, q->value, q->kind);
    else
        keepRefs(q, refs);
}

// Symbol records reuse the head: tag is the symbol kind, count the value and address the
// definition position. The name comes directly after the head and any reference list after the
// name, so this must run before the list is read.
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

// RAM byte addresses and bit fields the module uses: the program must define them alike.
void readUsedRamNames(LinkState& st, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t first = get32(st);
        SymbolRecord r;
        r.scope = static_cast<std::uint8_t>(first);
        r.byte1 = static_cast<std::uint8_t>(first >> 8);
        r.flags = static_cast<std::uint8_t>(first >> 16);
        r.kind = static_cast<std::uint8_t>(first >> 24);
        r.value = get32(st);
        r.defPos = relocatePosition(st, get32(st));
        r.name = getName(st);
        if (r.kind != kvx::kKindRamAddr && r.kind != kvx::kKindRamBits)
            formatError(st);
        const char* word = r.kind == kvx::kKindRamAddr ? "IO" : "IO Bit";
        SYMBOL_ENTRY* q = findForLink(r.name);
        if (q == nullptr || q->kind != r.kind || q->value != r.value) {
            conflict(kErrLibSymbol, word, q, r);
            continue;
        }
        q->flags |= static_cast<std::uint8_t>(r.flags & kvx::kSymUsed);
    }
}

// ---------------------------------------------------------------------------------------------
// Records

void readSourceFiles(LinkState& st, std::uint32_t count)
{
    // Until this record is read the map is empty and positions are dropped, so it has to come
    // before the records that carry them.
    st.fileMap.assign(count, -1);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string stored = getName(st);
        // A marker keeps its index with -1, so the numbering of the files after it still fits the
        // stored positions.
        if (stored.size() == 1 && (stored[0] == '\x01' || stored[0] == '\x02'))
            continue;   // group markers of a library's files
        st.fileMap[i] = g_ModuleFolder.empty() ? -1 : kvx::addSourceFile(expandPath(stored));
    }
}

// The data comes in blocks: first n ROM words, then for low runs n positions of 8 bytes and n
// attribute words. A high run ends after its words.
void readCodeRun(LinkState& st, const LIB_RECORD& h)
{
    const std::uint32_t n = h.count;
    // Summed in 64 bits so that a large count or address cannot wrap and slip under the limit.
    const std::uint64_t a = std::uint64_t{h.address} + st.base;
    const bool low = h.address < kLowSpace;
    const std::uint64_t limit = low ? kLowSpace : kvx::kRomWordCount;
    // A low run may end exactly at its limit, while a high run must end below its own: 16 words at
    // 0xFFF0 end at 0x10000 and pass, 17 do not.
    if (a + n > limit || (!low && a + n == limit)) {
        Asm_Print_Error("%s : code size over range, exist : %d, need : %d, free : %d ...",
                        st.path.c_str(), static_cast<int>(g_CodeCounter),
                        static_cast<int>(a + n - g_CodeCounter),
                        static_cast<int>(limit - g_CodeCounter));
        throw ReadEnd{};
    }
    for (std::uint32_t i = 0; i < n; ++i)
        g_RomImage[a + i] = get16(st);
    g_CodeCounter = static_cast<std::uint32_t>(a + n);
    if (!low)
        return;
    for (std::uint32_t i = 0; i < n; ++i) {
        SRC_POS pos;
        pos.line = get32(st);
        pos.file = static_cast<std::int16_t>(get16(st));
        pos.attr = st.bytes[st.at];
        pos.scope = st.bytes[st.at + 1];
        st.at += 2;
        if (pos.HasLine()) {
            const int file = pos.file;
            if (file < 0 || static_cast<std::size_t>(file) >= st.fileMap.size() ||
                st.fileMap[static_cast<std::size_t>(file)] < 0) {
                // Keeping the module's own file number could point at an unrelated build file, so
                // both fields are replaced.
                pos.file = 0;
                pos.line = 0xFFFFFFFF;
            } else {
                pos.file = static_cast<std::int16_t>(st.fileMap[static_cast<std::size_t>(file)]);
            }
            pos.scope = static_cast<std::uint8_t>(pos.scope + st.scopeBase);
        }
        g_AddrSrcPos[a + i] = pos;
    }
    for (std::uint32_t i = 0; i < n; ++i)
        g_RomWordAttr[a + i] = get16(st);
}

void readReferenceGroup(LinkState& st, const LIB_RECORD& h)
{
    std::vector<FIXUP_REF> refs = getRefList(st, false);
    for (FIXUP_REF& ref : refs) {
        // A tag 8 group with a count shares one target, count plus base: count 0x120 with base 0
        // patches every reference with 0x120. Otherwise each reference is patched with its own
        // address, to which getRef has already added the base.
        const std::uint32_t value = h.tag == 8 && h.count != kNoValue ? h.count + st.base
                                                                      : ref.address;
        g_FixupValue = value;
        g_FixupKind = kvx::kKindCode;
        if (g_OutputOk)
            ref.Apply();
    }
}

void readDebugCommands(LinkState& st, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        DBG_CMD_RECORD c;
        c.address = get32(st) + st.base;
        c.command = get32(st);
        c.text1 = getName(st);
        c.text2 = getName(st);
        c.text3 = getName(st);
        g_DebugCommands.push_back(c);
    }
}

// Reads word by word instead of moving the cursor, so a file that is too short is caught. size
// must be a multiple of 4: 20 bytes are 5 words.
void skipEntries(LinkState& st, std::uint32_t count, std::size_t size)
{
    for (std::uint32_t i = 0; i < count; ++i)
        for (std::size_t w = 0; w < size / 4; ++w)
            get32(st);
}

// Heads carry no byte length, so an unknown tag cannot be stepped over and ends the module.
// Records that set state for others must come first, such as the folder (tag 5) before the file
// lists that expandPath completes.
void readRecord(LinkState& st, const LIB_RECORD& h, bool& layoutSeen)
{
    switch (h.tag) {
    case 0:
        readSourceFiles(st, h.count);
        return;
    case 1: {
        const std::string chip = getName(st);
        const std::string& project = g_FirstModuleChip.empty() ? g_ChipName : g_FirstModuleChip;
        if (!kvx::equalsNoCase(chip, project)) {
            Asm_Print_Error("Chip is different : %s -> %s", project.c_str(), chip.c_str());
            throw ReadEnd{};
        }
        return;
    }
    case 2:
    case 3:
        // Tag 2 belongs to the first module and tag 3 to later ones, and a module may hold such a
        // record once.
        if ((h.tag == 2) != (g_FirstModule != 0) || layoutSeen)
            formatError(st);
        layoutSeen = true;
        if (!g_OptimizeModules)
            skipEntries(st, h.tag == 2 ? 1 : 2, 20);
        return;
    case 4:
        for (std::uint32_t i = 0; i < h.count; ++i) {
            const std::string file = expandPath(getName(st));
            bool known = false;
            for (const std::string& f : g_BinaryFiles)
                known = known || kvx::equalsNoCase(f, file);
            if (!known)
                g_BinaryFiles.push_back(file);
        }
        return;
    case 5: {
        const std::string folder = getName(st);
        // A folder with a drive letter stands alone; one without is taken below the project
        // folder.
        g_ModuleFolder = folder.size() >= 2 && folder[1] == ':' ? folder : g_ProjectFolder + folder;
        return;
    }
    case 6:
        readCodeRun(st, h);
        return;
    case 7:
        // Checks both the room in g_ScopeParent and the bytes present, so the loop below can read
        // them directly.
        if (st.scopeBase + h.count > kScopeCount || !has(st, h.count))
            formatError(st);
        // Parents are module scope numbers, so index and content are both shifted: with base 5,
        // scope 1 with parent 0 becomes scope 6 with parent 5.
        for (std::uint32_t i = 0; i < h.count; ++i)
            g_ScopeParent[st.scopeBase + i] =
                static_cast<std::uint8_t>(st.bytes[st.at + i] + st.scopeBase);
        st.at += h.count;
        st.scopesRead += h.count;
        return;
    case 8:
    case 9:
        readReferenceGroup(st, h);
        return;
    case 10:
        // Raised but not lowered here, so the largest data size among the modules stays.
        if (h.count > g_DataCounter)
            g_DataCounter = h.count;
        return;
    case 17:
    case 21:
        skipEntries(st, h.count, 8);
        return;
    case 18:
    case 19:
    case 20:
        skipEntries(st, h.count, 12);
        return;
    case 14:
        readUsedRamNames(st, h.count);
        return;
    case 11:
    case 12:
    case 13:
    case 15:
    case 16:
        // Sections of procedures, variables, ROM data labels, RAM names and structure types
        // are not linked yet: an empty one is accepted, any other refused.
        if (h.count != 0)
            formatError(st);
        return;
    case 22:
        readDebugCommands(st, h.count);
        return;
    case 43:
    case 44:
    case 45:
    case 46:
        readPrivateLabel(st, recordFromHeader(st, h));
        return;
    case 64:
    case 70:
        readPublicLabel(st, recordFromHeader(st, h));
        return;
    default:
        formatError(st);
    }
}

void readModule(LinkState& st)
{
    if (st.bytes.size() < 8) {
        Asm_Print_Error("%s : the version is different ...", st.path.c_str());
        return;
    }
    const std::uint32_t version = get32(st);
    const std::uint32_t mode = get32(st);
    // The mode word must agree with how the link is run: 1 with g_OptimizeModules set, 0 without
    // it.
    if (version != kLibFormatVersion || mode != (g_OptimizeModules ? 1u : 0u)) {
        Asm_Print_Error("%s : the version is different ...", st.path.c_str());
        return;
    }
    if (mode != 0) {
        // Modules built for relocation are not linked yet.
        Asm_Print_Error("%s : the format-struct happen error, please all rebuild ...",
                        st.path.c_str());
        return;
    }
    // Modules that get this far are read with base 0, so the additions of the base leave their
    // addresses as stored.
    st.base = 0;
    st.scopeBase = s_scopeCount;
    bool layoutSeen = false;
    try {
        // Fewer than 12 bytes cannot hold a head, so a short rest at the end is ignored.
        while (has(st, 12)) {
            LIB_RECORD h;
            const unsigned char* b = st.bytes.data() + st.at;
            std::memcpy(h.first, b, 3);
            h.tag = b[3];
            st.at += 4;
            h.count = get32(st);
            h.address = get32(st);
            readRecord(st, h, layoutSeen);
        }
    } catch (const ReadEnd&) {
    }
    // Runs after a fault too, so scopes already stored are not overwritten by the next module.
    s_scopeCount = st.scopeBase + st.scopesRead;
}

}  // namespace

void Link_Read_Library_For_Link(std::string_view libPath)
{
    const std::string path(libPath);
    std::ifstream in(kvx::resolvePath(path), std::ios::binary);
    if (!in) {
        Asm_Error_Stop(kErrFileNull);
        return;
    }
    LinkState st;
    st.path = path;
    st.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A new link begins: the label pointers and scope count of the last one no longer apply.
    if (g_FirstModule) {
        s_scopeCount = 0;
        s_listed.clear();
    }

    kvx::linkModulePath = path;
    // Read before the segment is closed, as it decides at the end which counter to continue from.
    const int segment = g_SegmentKind;
    Asm_Close_Segment();
    const int savedChar = g_CurChar;
    const int savedListing = g_ListingState;
    // The current character and listing state are set aside for the reading and put back
    // afterwards. readModule catches ReadEnd itself, so a broken module reaches the restore as
    // well.
    g_CurChar = ' ';
    g_ListingState = 0;
    readModule(st);
    g_CurChar = savedChar;
    g_ListingState = savedListing;
    // Assembly goes on behind what the module brought: in segment 1 at the data counter, otherwise
    // at the code counter.
    g_LocationCounter = segment == 1 ? g_DataCounter : g_CodeCounter;
    g_ListAddr = g_LocationCounter;
    kvx::linkModulePath.clear();
}
