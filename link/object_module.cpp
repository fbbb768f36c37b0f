// Object modules: the writer of the ".LIB" file and the small readers of the up-to-date test.
#include "link/object_module.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/debug_commands.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/forward_refs.h"
#include "asm/initcpu_directives.h"
#include "asm/input.h"
#include "asm/kinds.h"
#include "asm/procedures.h"
#include "asm/structures.h"
#include "asm/symbols.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/settings_load.h"
#include "codegen/source_files.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"

std::FILE* g_ObjFile = nullptr;
std::string g_ModuleFolder;

namespace {

// The five counters of a layout block, in file order.
struct Layout {
    std::uint32_t words[5];
};

Layout s_startLayout{};

// The file being written is built here and written in one piece when complete.
std::string s_out;
// The one header buffer of the writer: only the fields a record needs are set.
LIB_RECORD s_header{};
// A name too long for its length byte, met while writing (the file is then refused).
std::string s_tooLong;

constexpr std::uint32_t kNoValue = 0xFFFFFFFF;
constexpr std::uint32_t kLowSpace = 0x10000;
constexpr std::uint32_t kPageCount = 2048;

Layout currentLayout()
{
    return {{g_LocationCounter, g_HighestUsed, g_CodeEnd, g_CodeCounter, g_DataCounter}};
}

void put32(std::uint32_t v)
{
    const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    s_out.append(b, 4);
}

void put16(std::uint32_t v)
{
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
    s_out.append(b, 2);
}

void putBytes(const void* p, std::size_t n)
{
    s_out.append(static_cast<const char*>(p), n);
}

// A name: length byte and text. A text over 255 bytes cannot be stored; it is noted and the
// whole file refused, so no module is ever written with a silently shortened name.
void putName(std::string_view text)
{
    if (text.size() > 255) {
        if (s_tooLong.empty())
            s_tooLong = std::string(text);
        text = text.substr(0, 255);
    }
    s_out.push_back(static_cast<char>(text.size()));
    s_out.append(text);
}

bool isSep(char c)
{
    return c == '/' || c == '\\';
}

// A stored path: short against the module folder, then the program folder (behind byte 1).
std::string storedPath(std::string_view path)
{
    if (kvx::beginsWithFolder(path, g_ModuleFolder))
        return std::string(path.substr(g_ModuleFolder.size()));
    if (kvx::beginsWithFolder(path, g_BaseFolder))
        return "\x01" + std::string(path.substr(g_BaseFolder.size()));
    return std::string(path);
}

std::uint32_t firstWord(const ENTRY_HEAD& head)
{
    return static_cast<std::uint32_t>(head.scope) | static_cast<std::uint32_t>(head.byte1) << 8 |
           static_cast<std::uint32_t>(head.flags) << 16 | static_cast<std::uint32_t>(head.kind) << 24;
}

void putLayout(const Layout& l)
{
    for (std::uint32_t w : l.words)
        put32(w);
}

// The filled references of a chain, in chain order.
std::vector<FIXUP_REF> s_chainRefs;

int collectRef(FIXUP_REF& ref)
{
    s_chainRefs.push_back(ref);
    return 0;
}

std::vector<FIXUP_REF> chainRefs(std::uint32_t head)
{
    s_chainRefs.clear();
    if (head != 0)
        Asm_Walk_Refs(head, collectRef, false);
    return s_chainRefs;
}

// A reference list ended by 8 zero bytes. References with operand kind 0 would end the list
// early when read back, so none is written.
void putRefList(const std::vector<FIXUP_REF>& refs, bool longForm)
{
    for (const FIXUP_REF& r : refs) {
        if (r.OperandKind() == 0)
            continue;
        put32(r.address);
        put32(r.kind);
        if (longForm) {
            put32(r.line);
            put16(static_cast<std::uint16_t>(r.file));
            put16(0);
        }
    }
    put32(0);
    put32(0);
}

// The entries of a list of symbols linked through listLink, in the reverse of the list order.
std::vector<SYMBOL_ENTRY*> listReversed(std::uint32_t head)
{
    std::vector<SYMBOL_ENTRY*> out;
    for (SYMBOL_ENTRY* e = Asm_Symbol_At(head); e != nullptr; e = Asm_Symbol_At(e->listLink)) {
        out.push_back(e);
        if (out.size() > kvx::kSymbolHeapSize / kSymbolHeadSize)
            break;   // a damaged link closing a loop
    }
    return {out.rbegin(), out.rend()};
}

std::vector<SYMBOL_ENTRY*> listInOrder(std::uint32_t head)
{
    std::vector<SYMBOL_ENTRY*> out = listReversed(head);
    return {out.rbegin(), out.rend()};
}

// Every symbol of the table, bucket by bucket.
std::vector<SYMBOL_ENTRY*> allSymbols()
{
    std::vector<SYMBOL_ENTRY*> out;
    for (std::uint32_t b = 0; b < kvx::kHashBucketCount; ++b) {
        std::size_t steps = 0;
        for (SYMBOL_ENTRY* e = Asm_Symbol_At(g_SymbolHash[b]); e != nullptr;
             e = Asm_Symbol_At(e->hashChain)) {
            out.push_back(e);
            if (++steps > kvx::kSymbolHeapSize / kSymbolHeadSize)
                break;
        }
    }
    return out;
}

// The report of a symbol left out of the module, shared with the procedures.
void reportBypassed(SYMBOL_ENTRY* e)
{
    Asm_Report_Bypassed_Proc(e);
}

bool isUsed(const SYMBOL_ENTRY* e)
{
    return (e->flags & 0x01) != 0;
}

bool isExternal(const SYMBOL_ENTRY* e)
{
    return (e->flags & 0x02) != 0;
}

// A 12-byte section entry: first word, value, position, then the name.
void putSectionEntry(const SYMBOL_ENTRY* e)
{
    put32(firstWord(*e));
    put32(e->value);
    put32(e->defPos);
    putName(e->Name());
}

// Bytes of a type body: the body and every member record reachable from it with its name and
// nested list records (the records hold offsets from one another, so the bytes move as a
// block).
std::uint32_t typeBodyLength(const TYPE_BODY* body)
{
    const char* base = reinterpret_cast<const char*>(body);
    const char* limit = reinterpret_cast<const char*>(g_SymbolHeap) + kvx::kSymbolHeapSize;
    std::size_t end = sizeof(TYPE_BODY);
    const auto inside = [&](const void* p) {
        const char* c = static_cast<const char*>(p);
        return c >= base && c + sizeof(STRUCT_MEMBER) <= limit;
    };
    std::vector<const STRUCT_MEMBER*> todo;
    if (const STRUCT_MEMBER* first = Asm_Type_Member_List(body))
        todo.push_back(first);
    for (int visits = 0; !todo.empty() && visits < 0x10000; ++visits) {
        const STRUCT_MEMBER* m = todo.back();
        todo.pop_back();
        if (!inside(m))
            continue;
        const char* name = m->Name();
        const std::size_t length = strnlen(name, static_cast<std::size_t>(limit - name));
        end = std::max(end, static_cast<std::size_t>(name + length + 1 - base));
        if (const MEMBER_LIST* list = Asm_Member_Nested_List(m)) {
            if (inside(list)) {
                end = std::max(end, static_cast<std::size_t>(reinterpret_cast<const char*>(list) +
                                                             sizeof(MEMBER_LIST) - base));
                if (const STRUCT_MEMBER* inner = Asm_Type_First_Member(list))
                    todo.push_back(inner);
            }
        }
        if (const STRUCT_MEMBER* next = Asm_Member_Next(m))
            todo.push_back(next);
    }
    return static_cast<std::uint32_t>(end);
}

// Structure types in table order: their numbers are their places in the table.
void writeStructureTypes()
{
    const int count = Asm_Type_Count();
    Asm_Write_Obj_Tag(kLibStructTypes, static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        const SYMBOL_ENTRY* t = Asm_Type_At(i);
        if (t == nullptr) {
            // A hole cannot be stored: an empty external type keeps the numbering.
            put32(firstWord(ENTRY_HEAD{0, 0, 0x02, 0, 0}));
            put32(0);
            putName("");
            continue;
        }
        put32(firstWord(*t));
        put32(t->defPos);
        putName(t->Name());
        if (isExternal(t))
            continue;
        const TYPE_BODY* body = Asm_Type_Body(t);
        if (body == nullptr) {
            put32(0);
            continue;
        }
        const std::uint32_t n = typeBodyLength(body);
        put32(n);
        putBytes(body, n);
    }
}

// A variable record of the PROC table: first word, position, name, short reference list.
void putProcVariable(const SYMBOL_ENTRY* v)
{
    if (v == nullptr) {
        put32(0);
        put32(0);
        putName("");
        putRefList({}, false);
        return;
    }
    put32(firstWord(*v));
    put32(v->defPos);
    putName(v->Name());
    putRefList(v->HasRefChain() ? chainRefs(v->value) : std::vector<FIXUP_REF>{}, false);
}

// The PROC table: one entry per procedure record, in table order (the order of the procedure
// list); written only when the module holds procedure records.
void writeProcTable()
{
    std::vector<SYMBOL_ENTRY*> procs;
    for (SYMBOL_ENTRY* p = Asm_Symbol_At(g_ProcList); p != nullptr && procs.size() < 0x10000;
         p = Asm_Symbol_At(Asm_Proc_Body(p).next))
        procs.push_back(p);
    if (procs.empty())
        return;
    Asm_Write_Obj_Tag(kLibProcTable, static_cast<std::uint32_t>(procs.size()));
    for (SYMBOL_ENTRY* p : procs) {
        const PROC_BODY b = Asm_Proc_Body(p);
        std::vector<SYMBOL_ENTRY*> locals;
        for (SYMBOL_ENTRY* v = Asm_Symbol_At(b.locals); v != nullptr && locals.size() < 0x10000;
             v = Asm_Symbol_At(v->listLink))
            locals.push_back(v);
        std::vector<CALL_NODE> nodes;
        for (std::uint32_t ref = b.callees; ref != 0 && nodes.size() < 0x10000;) {
            const void* at = Asm_Heap_At(ref);
            if (at == nullptr)
                break;
            CALL_NODE node;
            std::memcpy(&node, at, sizeof node);
            nodes.push_back(node);
            ref = node.next;
        }
        const bool external = p->kind == kvx::kKindProcExternal ||
                              p->kind == kvx::kKindProcDeclared || isExternal(p);

        put32(firstWord(*p));
        put32(p->defPos);
        putName(p->Name());
        put32(b.end);
        put32(b.start);
        put32(0);
        put32(static_cast<std::uint32_t>(locals.size()));
        put32(0);   // local labels: procedure records keep none
        put32(static_cast<std::uint32_t>(nodes.size()));
        put16(b.base);
        put16(0);
        put16(b.callers);
        put16(0);
        put16(b.paramCount);
        put16(0);
        if ((p->flags & 0x04) != 0)
            putRefList(chainRefs(p->value), false);
        else
            put32(p->value);
        if (p->kind == kvx::kKindProcDeclared)
            continue;
        for (int i = 0; i < b.paramCount; ++i) {
            const PROC_PARAM d = Asm_Proc_Param(p, i);
            put16(d.type);
            put16(d.count);
            s_out.push_back(static_cast<char>(d.flags));
            if (!external) {
                putProcVariable(Asm_Symbol_At(d.variable));
            } else {
                const SYMBOL_ENTRY* through = Asm_Symbol_At(d.defaultValue);
                putRefList(through != nullptr && through->HasRefChain()
                               ? chainRefs(through->value)
                               : std::vector<FIXUP_REF>{},
                           false);
            }
        }
        if (!external) {
            for (SYMBOL_ENTRY* v : locals) {
                const VAR_HEADER* h = Asm_Var_Header(v);
                put32(b.start);
                put32(b.end);
                put32(h != nullptr ? h->offset : 0);
                put16(h != nullptr ? h->type : 0);
                put16(h != nullptr ? h->count : 0);
                putProcVariable(v);
            }
        }
        for (const CALL_NODE& n : nodes) {
            put16(n.row);
            put16(n.extra);
        }
    }
}

// Label records of the statement-label list, newest first.
void writeLabelRecords()
{
    std::size_t steps = 0;
    for (SYMBOL_ENTRY* e = Asm_Symbol_At(g_LabelList); e != nullptr;
         e = Asm_Symbol_At(e->listLink)) {
        if (++steps > kvx::kSymbolHeapSize / kSymbolHeadSize)
            break;
        const bool relocatable = (e->flags & 0x04) != 0;
        const std::uint8_t flags = static_cast<std::uint8_t>(e->flags | kSymLongRefs);
        std::uint32_t value = e->value;
        // Only the label kinds have record tags; a reader refuses any other tag.
        const int k = e->kind;
        if (k != 43 && k != 44 && k != 45 && k != 46 && k != 64 && k != 70)
            continue;
        if (isExternal(e) && (!e->HasRefChain() || e->value == 0))
            continue;   // an external symbol without a reference chain: nothing to link
        std::vector<FIXUP_REF> refs;
        if (relocatable) {
            refs = chainRefs(e->value);
            value = isExternal(e) ? kNoValue : Asm_Ref_Head_Payload(e->value);
        }
        const char head[4] = {static_cast<char>(e->scope), static_cast<char>(e->byte1),
                              static_cast<char>(flags), static_cast<char>(e->kind)};
        putBytes(head, 4);
        put32(value);
        put32(e->defPos);
        putName(e->Name());
        if (relocatable)
            putRefList(refs, true);
    }
}

// Reference groups: references without a value first (tag 9), then one group per value (tag 8)
// in the order the values first appear.
void writeReferenceGroups()
{
    std::vector<RELOCATION_RECORD> records;
    std::uint32_t ref = g_RelocationList;
    std::size_t steps = 0;
    while (ref >= kvx::kSymbolHeapOffset && ref - kvx::kSymbolHeapOffset < kvx::kSymbolHeapSize &&
           ++steps < kvx::kSymbolHeapSize) {
        const std::uint8_t* block = g_SymbolHeap + (ref - kvx::kSymbolHeapOffset);
        RELOCATION_RECORD rec;
        std::memcpy(&rec, block + 4, sizeof rec);
        records.push_back(rec);
        std::memcpy(&ref, block, 4);
    }
    // The list is newest first; the groups keep statement order.
    std::vector<RELOCATION_RECORD> ordered(records.rbegin(), records.rend());
    std::vector<FIXUP_REF> noValue;
    std::vector<std::uint32_t> values;
    for (const RELOCATION_RECORD& r : ordered) {
        if (r.value == kNoValue) {
            noValue.push_back(r.ref);
        } else {
            bool seen = false;
            for (std::uint32_t v : values)
                seen = seen || v == r.value;
            if (!seen)
                values.push_back(r.value);
        }
    }
    if (!noValue.empty()) {
        Asm_Write_Obj_Tag(kLibOpenRefs, kNoValue);
        putRefList(noValue, false);
    }
    for (std::uint32_t v : values) {
        std::vector<FIXUP_REF> group;
        for (const RELOCATION_RECORD& r : ordered)
            if (r.value == v)
                group.push_back(r.ref);
        Asm_Write_Obj_Tag(kLibValueRefs, v);
        putRefList(group, false);
    }
}

// Number of scope-table entries the module uses: one past the highest scope id named by its
// table, its code words or its symbols; 0 when every scope is the global one.
std::uint32_t scopeEntryCount()
{
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < kScopeCount; ++i)
        if (g_ScopeParent[i] != 0)
            n = i + 1;
    const std::uint32_t top = g_HighestUsed < kLowSpace ? g_HighestUsed : kLowSpace;
    for (std::uint32_t a = 0; a < top; ++a)
        if (!g_AddrSrcPos[a].IsEmpty() && g_AddrSrcPos[a].scope != 0 &&
            g_AddrSrcPos[a].scope + 1u > n)
            n = g_AddrSrcPos[a].scope + 1u;
    for (const SYMBOL_ENTRY* e : allSymbols())
        if (e->scope != 0 && e->scope + 1u > n)
            n = e->scope + 1u;
    return n;
}

void writeCodeRuns()
{
    std::uint32_t cursor = 0;
    while (cursor < g_HighestUsed) {
        const std::uint32_t n = Link_Next_Used_Block(cursor, kLowSpace);
        if (n == 0)
            break;
        s_header.address = cursor;
        Asm_Write_Obj_Tag(kLibCodeRun, n);
        for (std::uint32_t i = 0; i < n; ++i)
            put16(Asm_Rom_Word(cursor + i));
        if (cursor < kLowSpace) {
            putBytes(g_AddrSrcPos + cursor, std::size_t{n} * sizeof(SRC_POS));
            for (std::uint32_t i = 0; i < n; ++i)
                put16(g_RomWordAttr[cursor + i]);
        }
        cursor += n;
    }
}

// The folder relative to the project folder when it lies inside it.
std::string relativeToProject(const std::string& folder)
{
    if (kvx::beginsWithFolder(folder, g_ProjectFolder))
        return folder.substr(g_ProjectFolder.size());
    return folder;
}

bool readBytes(void* p, std::size_t n)
{
    return g_ObjFile != nullptr && std::fread(p, 1, n, g_ObjFile) == n;
}

bool read32(std::uint32_t& v)
{
    unsigned char b[4];
    if (!readBytes(b, 4))
        return false;
    v = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return true;
}

// A name whose text is already absolute: a drive ("C:..."), or a rooted path on hosts whose
// absolute paths begin with a separator.
bool isAbsoluteName(const std::string& name)
{
    return (name.size() >= 2 && name[1] == ':') || (!name.empty() && isSep(name[0]));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writing

void Asm_Write_Obj_Tag(int tag, std::uint32_t value)
{
    s_header.first[0] = s_header.first[1] = s_header.first[2] = 0;
    s_header.tag = static_cast<std::uint8_t>(tag);
    s_header.count = value;
    put32(firstWord(ENTRY_HEAD{0, 0, 0, s_header.tag, 0}));
    put32(s_header.count);
    put32(s_header.address);
}

std::uint32_t Link_Next_Used_Block(std::uint32_t& cursor, std::uint32_t limit)
{
    if (cursor < kLowSpace) {
        while (cursor < kLowSpace && g_AddrSrcPos[cursor].IsEmpty())
            ++cursor;
        if (cursor < kLowSpace) {
            std::uint32_t n = 0;
            while (cursor + n < kLowSpace && n < limit && !g_AddrSrcPos[cursor + n].IsEmpty())
                ++n;
            return n;
        }
        if (cursor >= g_HighestUsed)
            return 0;
    }
    std::uint32_t count = 0;
    for (std::uint32_t page = cursor >> 8; page < kPageCount; ++page) {
        const bool used = (g_RomPageUsed[page >> 5] >> (page & 31) & 1u) != 0;
        if (!used) {
            if (count != 0)
                return count;
            cursor += 256;
            continue;
        }
        count += 256;
        if ((page & 31) == 31 && count >= limit)
            return count;
    }
    return count;
}

void Link_Write_Symbol_Sections()
{
    writeStructureTypes();

    // Variable records: used ones, and public ones that are not external. The variable list is
    // kept in reading order (the allocation places its entries in that order), so it is written
    // as it stands and read back in the same order.
    std::vector<SYMBOL_ENTRY*> vars;
    for (SYMBOL_ENTRY* e : listInOrder(g_GlobalVarList)) {
        if (isUsed(e) || (e->kind == kvx::kKindProcVarPublic && !isExternal(e)))
            vars.push_back(e);
        else
            reportBypassed(e);
    }
    Asm_Write_Obj_Tag(kLibVariables, static_cast<std::uint32_t>(vars.size()));
    for (const SYMBOL_ENTRY* e : vars) {
        put32(Asm_Record_Prefix_Word(e));
        put32(firstWord(*e));
        put32(e->defPos);
        putName(e->Name());
        putRefList(e->HasRefChain() ? chainRefs(e->value) : std::vector<FIXUP_REF>{}, true);
    }

    const std::vector<SYMBOL_ENTRY*> symbols = allSymbols();
    const bool dataUnusedEnabled = g_DataUnused == 0;

    // Used RAM bytes and bit fields.
    std::vector<SYMBOL_ENTRY*> ram;
    for (SYMBOL_ENTRY* e : symbols)
        if ((e->kind == kvx::kKindRamAddr || e->kind == kvx::kKindRamBits) && isUsed(e))
            ram.push_back(e);
    Asm_Write_Obj_Tag(kLibUsedRam, static_cast<std::uint32_t>(ram.size()));
    for (const SYMBOL_ENTRY* e : ram)
        putSectionEntry(e);

    // Public and relocatable RAM symbols.
    std::vector<SYMBOL_ENTRY*> ramPublic;
    for (SYMBOL_ENTRY* e : symbols) {
        const int k = e->kind;
        if (k != '"' && k != '#' && k != '%' && k != '&')
            continue;
        if (dataUnusedEnabled && !isUsed(e) && (k == '#' || k == '&')) {
            reportBypassed(e);
            continue;
        }
        ramPublic.push_back(e);
    }
    Asm_Write_Obj_Tag(kLibPublicRam, static_cast<std::uint32_t>(ramPublic.size()));
    for (const SYMBOL_ENTRY* e : ramPublic)
        putSectionEntry(e);

    // ROM data labels and bits.
    std::vector<SYMBOL_ENTRY*> rom;
    for (SYMBOL_ENTRY* e : listReversed(g_RomDataLabelList)) {
        const int k = e->kind;
        if (k != 'D' && k != 'P' && k != 'b' && k != 'd')
            continue;
        if (!isUsed(e)) {
            if (isExternal(e) || (dataUnusedEnabled && (k == 'b' || k == 'd'))) {
                reportBypassed(e);
                continue;
            }
        }
        rom.push_back(e);
    }
    Asm_Write_Obj_Tag(kLibRomDataLabels, static_cast<std::uint32_t>(rom.size()));
    for (const SYMBOL_ENTRY* e : rom)
        putSectionEntry(e);
    writeProcTable();
}

void Link_Write_Library(std::string_view path)
{
    const std::string libPath(path);
    const std::string target = kvx::resolvePath(libPath);
    s_out.clear();
    s_tooLong.clear();
    s_header = LIB_RECORD{};

    put32(kLibFormatVersion);
    put32(g_OptimizeModules ? 1u : 0u);

    g_ModuleFolder = Ide_Path_Parent_Folder(libPath, 1);
    Asm_Write_Obj_Tag(kLibModuleFolder, s_header.count);
    putName(relativeToProject(g_ModuleFolder));

    Asm_Write_Obj_Tag(kLibSourceFiles, static_cast<std::uint32_t>(g_SourceFiles.size()));
    for (const std::string& file : g_SourceFiles)
        putName(storedPath(file));

    Asm_Write_Obj_Tag(kLibChip, s_header.count);
    putName(g_ChipName);

    Asm_Write_Obj_Tag(g_FirstModule ? kLibFirstLayout : kLibLaterLayout, s_header.count);
    if (!g_OptimizeModules) {
        if (!g_FirstModule)
            putLayout(s_startLayout);
        putLayout(currentLayout());
    }

    Asm_Write_Obj_Tag(kLibDataFiles, static_cast<std::uint32_t>(g_BinaryFiles.size()));
    for (const std::string& file : g_BinaryFiles)
        putName(storedPath(file));

    Asm_Write_Obj_Tag(kLibDataCounter, g_DataCounter);

    if (!g_AlignRecords.empty()) {
        Asm_Write_Obj_Tag(kLibAlignments, static_cast<std::uint32_t>(g_AlignRecords.size()));
        for (const ALIGN_RECORD& a : g_AlignRecords) {
            put32(a.address);
            put32(a.exponent);
        }
    }
    if (!g_CodeRangeList.empty()) {
        Asm_Write_Obj_Tag(kLibCodeRanges, static_cast<std::uint32_t>(g_CodeRangeList.size()));
        for (const SEGMENT_RANGE& r : g_CodeRangeList) {
            std::uint32_t segmentWord = 0;
            if (r.segment > 0 && static_cast<std::size_t>(r.segment) <= g_CodeSegmentNames.size())
                if (const SYMBOL_ENTRY* s = Asm_Symbol_At(g_CodeSegmentNames[r.segment - 1]))
                    segmentWord = firstWord(*s);
            put32(r.start);
            put32(segmentWord);
            put32(r.length);
        }
    }
    if (!g_NamedRangeList.empty()) {
        Asm_Write_Obj_Tag(kLibOrgRanges, static_cast<std::uint32_t>(g_NamedRangeList.size()));
        for (const SEGMENT_RANGE& r : g_NamedRangeList) {
            put32(r.start);
            put32(static_cast<std::uint32_t>(r.segment));
            put32(r.length);
        }
    }

    writeCodeRuns();

    const std::uint32_t scopes = scopeEntryCount();
    Asm_Write_Obj_Tag(kLibScopes, scopes);
    putBytes(g_ScopeParent, scopes);

    writeLabelRecords();
    writeReferenceGroups();
    Link_Write_Symbol_Sections();

    Asm_Write_Obj_Tag(kLibDebugCommands, static_cast<std::uint32_t>(g_DebugCommands.size()));
    for (const DBG_CMD_RECORD& c : g_DebugCommands) {
        put32(c.address);
        put32(c.command);
        putName(c.text1);
        putName(c.text2);
        putName(c.text3);
    }

    if (!s_tooLong.empty()) {
        Asm_Print_Error("Cannot write %s: the name %s is longer than 255 characters",
                        libPath.c_str(), s_tooLong.c_str());
        s_out.clear();
        return;
    }

    // The module is written under a temporary name and renamed when whole, so a failed write
    // never leaves a shortened module that a later link would take for up to date.
    Ide_Make_Dir_Of(target);
    const kvx::ReplaceResult result = kvx::replaceFile(
        target, std::string_view(reinterpret_cast<const char*>(s_out.data()), s_out.size()));
    s_out.clear();
    if (result == kvx::ReplaceResult::NoTemporary)
        Asm_Print_Error("Cannot open output file %s", libPath.c_str());
    else if (result != kvx::ReplaceResult::Replaced)
        Asm_Print_Error("Cannot write output file %s", libPath.c_str());
}

// ---------------------------------------------------------------------------------------------
// Reading

bool Link_Read_Record_Header(LIB_RECORD& header)
{
    unsigned char b[12];
    if (!readBytes(b, 12))
        return false;
    header.first[0] = b[0];
    header.first[1] = b[1];
    header.first[2] = b[2];
    header.tag = b[3];
    header.count = static_cast<std::uint32_t>(b[4]) | static_cast<std::uint32_t>(b[5]) << 8 |
                   static_cast<std::uint32_t>(b[6]) << 16 | static_cast<std::uint32_t>(b[7]) << 24;
    header.address = static_cast<std::uint32_t>(b[8]) | static_cast<std::uint32_t>(b[9]) << 8 |
                     static_cast<std::uint32_t>(b[10]) << 16 |
                     static_cast<std::uint32_t>(b[11]) << 24;
    return true;
}

bool Link_Check_Lib_Header()
{
    std::uint32_t version = 0;
    std::uint32_t mode = 0;
    if (!read32(version) || !read32(mode))
        return false;
    return version == kLibFormatVersion && mode == (g_OptimizeModules ? 1u : 0u);
}

char* Asm_Read_Obj_Name(char* buffer)
{
    unsigned char length = 0;
    if (!readBytes(&length, 1)) {
        buffer[0] = '\0';
        return nullptr;
    }
    if (!readBytes(buffer, length)) {
        buffer[0] = '\0';
        return nullptr;
    }
    buffer[length] = '\0';
    return buffer + length + 1;
}

bool Link_Read_Path(std::string& buffer, bool apply)
{
    char name[256];
    if (Asm_Read_Obj_Name(name) == nullptr) {
        buffer.clear();
        return false;
    }
    buffer = name;
    if (apply)
        g_ModuleFolder = isAbsoluteName(buffer) ? buffer : g_ProjectFolder + buffer;
    return true;
}

bool Link_Read_Prefixed_Path(std::string& buffer)
{
    char name[256];
    if (Asm_Read_Obj_Name(name) == nullptr) {
        buffer.clear();
        return false;
    }
    const std::string text = name;
    if (text.size() == 1 || isAbsoluteName(text))
        buffer = text;
    else if (!text.empty() && text[0] == '\x01')
        buffer = g_BaseFolder + text.substr(1);
    else
        buffer = g_ModuleFolder + text;
    return true;
}

int Link_Read_Layout(bool first, bool apply)
{
    Layout start{};
    Layout end{};
    if (!first)
        for (std::uint32_t& w : start.words)
            if (!read32(w))
                return -1;
    for (std::uint32_t& w : end.words)
        if (!read32(w))
            return -1;
    if (!apply)
        return 1;
    if (!first) {
        const Layout now = currentLayout();
        if (std::memcmp(now.words, start.words, sizeof now.words) != 0)
            return 0;
    }
    g_LocationCounter = end.words[0];
    g_HighestUsed = end.words[1];
    g_CodeEnd = end.words[2];
    g_CodeCounter = end.words[3];
    g_DataCounter = end.words[4];
    return 1;
}

void Asm_Bin_Path(std::string& buffer)
{
    buffer = Ide_Path_Change_Ext(g_MainPath, ".BIN");
}

void kvx::saveModuleStartLayout()
{
    s_startLayout = currentLayout();
}

void kvx::resetObjectModuleState()
{
    if (g_ObjFile != nullptr)
        std::fclose(g_ObjFile);
    g_ObjFile = nullptr;
    g_ModuleFolder.clear();
    s_startLayout = {};
    s_out.clear();
    s_tooLong.clear();
    s_header = LIB_RECORD{};
}
