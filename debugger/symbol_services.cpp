// The debugger's symbol services: data tips, the definition of the tip's symbol, watch texts as
// memory references and the symbol enumeration of the searches.
#include "debugger/symbol_services.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "asm/arena.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/symbols.h"
#include "codegen/source_files.h"
#include "debugger/project_settings.h"
#include "debugger/struct_tips.h"
#include "debugger/watch_slots.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"

// Name behind the last tip, set for variables, bits and structured variables and empty for other
// kinds. Dbg_Tip_Symbol_Definition looks it up again.
std::string g_TipSymbolName;
// Below 0x10000 the search lists labels. A high half of 1 means that the chosen text goes into the
// watch slot given by the low half: 0x10003 is slot 3.
int g_SymbolSearchMode = 0;
// Bit 0 adds EQUs and register variables to a RAM search, bit 1 adds RAM bits; a label search
// ignores both.
int g_SymbolSearchOptions = 0;

namespace {

// What the debugger makes of a symbol kind.
enum class Category : std::uint8_t {
    None,
    Accumulator,
    RegisterVariable,
    RegisterBit,
    CodeLabel,
    DataLabel,
    Proc,
    ProcDeclared,
    Equ,
    RamVariable,
    RamBit,
    Immediate,
    StructInEntry,
    StructBeforeEntry,
    NoMemory,
};

// The category selects the tip's form and the reference's layout. The referenced flag is separate
// because kinds of one category differ in it: 30 and 31 are both register variables, but a watch
// gets a reference for 30 alone.
struct KindRow {
    std::uint8_t kind;
    Category category;
    bool referenced;   // a watch of the symbol has a memory reference
};

// Each kind appears once, so the order of the rows has no effect on the lookup.
constexpr KindRow kKindRows[] = {
    // kind  category                      referenced
    {29,  Category::Accumulator,        true},
    {30,  Category::RegisterVariable,   true},
    {31,  Category::RegisterVariable,   false},
    {34,  Category::RegisterVariable,   true},
    {35,  Category::RegisterVariable,   false},
    {36,  Category::RegisterVariable,   true},
    {32,  Category::RegisterBit,        true},
    {33,  Category::RegisterBit,        false},
    {37,  Category::RegisterBit,        true},
    {38,  Category::RegisterBit,        false},
    {39,  Category::RegisterBit,        true},
    {42,  Category::CodeLabel,          false},
    {44,  Category::CodeLabel,          false},
    {64,  Category::CodeLabel,          false},
    {46,  Category::DataLabel,          false},
    {70,  Category::DataLabel,          false},
    {47,  Category::Proc,               false},
    {48,  Category::Proc,               false},
    {50,  Category::Proc,               false},
    {51,  Category::Proc,               false},
    {49,  Category::ProcDeclared,       false},
    {66,  Category::Equ,                true},
    {67,  Category::Equ,                false},
    {68,  Category::RamVariable,        true},
    {69,  Category::RamVariable,        false},
    {98,  Category::RamVariable,        false},
    {99,  Category::RamVariable,        true},
    {80,  Category::RamBit,             true},
    {81,  Category::RamBit,             false},
    {100, Category::RamBit,             false},
    {101, Category::RamBit,             true},
    {82,  Category::Immediate,          false},
    {83,  Category::Immediate,          false},
    {87,  Category::StructInEntry,      true},
    {88,  Category::StructBeforeEntry,  true},
    {89,  Category::StructBeforeEntry,  true},
    {90,  Category::StructBeforeEntry,  true},
    {91,  Category::StructBeforeEntry,  false},
    {97,  Category::StructBeforeEntry,  true},
    {92,  Category::NoMemory,           false},
    {93,  Category::NoMemory,           false},
    {94,  Category::NoMemory,           false},
    {95,  Category::NoMemory,           false},
    {96,  Category::NoMemory,           false},
};

// Null for a kind without a row; categoryOf turns that into None, and Dbg_Symbol_Ref into no
// reference.
const KindRow* kindRow(int kind)
{
    for (const KindRow& row : kKindRows)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

Category categoryOf(int kind)
{
    const KindRow* row = kindRow(kind);
    return row != nullptr ? row->category : Category::None;
}

constexpr int kHashBuckets = 1024;
constexpr int kLabelSearchKind = 64;
constexpr int kRamSearchKind = 68;
constexpr int kEquKind = 66;
constexpr int kRegisterVariableKind = 30;
constexpr int kRamBitKind = 80;
constexpr int kRegisterBitKind = 32;
constexpr std::uint8_t kFlagRefChain = 0x04;
constexpr std::uint32_t kRamAddressMask = 0x3FFF;

// The walk of the symbol hash behind the searches.
struct SearchCursor {
    int bucket = 0;
    std::uint32_t next = 0;   // the next entry of the bucket's chain; 0 at a bucket's start
    // Tells a bucket whose chain is used up from one not yet loaded, since next is 0 in both
    // cases.
    bool inChain = false;
};
SearchCursor g_SearchCursor;
int g_SearchListedKind = kLabelSearchKind;

std::string format(const char* fmt, ...)
{
    // Longer text is cut to 511 characters by vsnprintf, which still ends it with a zero.
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

bool isNameChar(char c)
{
    return (Asm_Char_Class(c) & (kCharDigit | kCharLetter)) != 0;
}

const char* entryName(const SYMBOL_LOOKUP& found)
{
    if (found.keyword != nullptr)
        return found.keyword->name != nullptr ? found.keyword->name : "";
    return Asm_Symbol_Name(found.symbol);
}

// A keyword takes precedence over a symbol, as in entryName. The result is null for an empty
// lookup, so callers test the lookup first.
const ENTRY_HEAD* entryHead(const SYMBOL_LOOKUP& found)
{
    if (found.keyword != nullptr)
        return found.keyword;
    return found.symbol;
}

std::string refValueText(MEM_REF ref)
{
    std::string text;
    Dbg_Format_Ref_Value(ref, &text);
    return text;
}

// An index in brackets: the text up to the next ']' read as a decimal (or "0x" hexadecimal)
// number; pos moves past the ']'. -1 without a ']' (pos unchanged) or for a malformed number.
int parseIndex(const std::string& text, std::size_t* pos)
{
    const std::size_t close = text.find(']', *pos);
    if (close == std::string::npos)
        return -1;
    const std::string digits = text.substr(*pos, close - *pos);
    *pos = close + 1;
    int value = 0;
    // Negative numbers are refused here because -1 is the failure result; pos has already moved
    // past the bracket by then.
    if (!Dbg_Parse_Int(digits.c_str(), &value, 0) || value < 0)
        return -1;
    return value;
}

// The suffix of an array variable: 0 plain value, 1 the whole array, 2 an element, 3 a bit of
// the value or of an element.
struct Suffix {
    int result = 0;
    int index = 0;
    int bit = 0;
};

// With count 4, "[2].5" gives index 2, bit 5 and result 3, "[2]" gives result 2, and "[4]" falls
// back to the whole array. With count 0 or 1 brackets aren't read, so ".5" is a bit of the plain
// value.
Suffix parseIndexBitSuffix(const std::string& suffix, int count)
{
    Suffix s;
    if (suffix.empty()) {
        s.result = count > 1 ? 1 : 0;
        return s;
    }
    std::size_t pos = 0;
    if (count >= 2) {
        if (suffix[0] != '[') {
            s.result = 1;
            return s;
        }
        pos = 1;
        const int index = parseIndex(suffix, &pos);
        if (index < 0 || index >= count) {
            s.result = 1;
            return s;
        }
        s.index = index;
        s.result = 2;
    }
    if (pos < suffix.size() && suffix[pos] == '.') {
        // A bit outside 0 to 7 is dropped and the result found so far stands: "[2].9" still shows
        // element 2.
        const int bit = Dbg_Parse_Bit_Number(suffix.substr(pos + 1));
        if (bit >= 0 && bit <= 7) {
            s.bit = bit;
            s.result = 3;
        }
    }
    return s;
}

std::string variableText(const ENTRY_HEAD& entry, const char* name, const std::string& suffix)
{
    const bool reg = categoryOf(entry.kind) == Category::RegisterVariable;
    const char* prefix = reg ? "REG" : "RAM";
    const MEM_REF spaceBase = reg ? kMemRefRegister : 0;
    // The value packs the address in its low half and the element count in its high half:
    // 0x00040120 is 4 elements at 0x0120.
    const std::uint32_t address = entry.value & 0xFFFF;
    const int count = static_cast<int>(entry.value >> 16);
    const Suffix s = parseIndexBitSuffix(suffix, count);
    const std::uint32_t element = address + static_cast<std::uint32_t>(s.index);
    switch (s.result) {
    case 0:
        return format("%s %s (%04X) => %s", prefix, name, address,
                      refValueText(address | spaceBase).c_str());
    case 1:
        return format("%s %s[%X] (offset 0x%X)", prefix, name, count, address);
    case 2:
        return format("%s %s[%X] (%04X) => %s", prefix, name, s.index, element,
                      refValueText(element | spaceBase).c_str());
    default:
        // Below 0x20000 the count is 0 or 1, the same limit parseIndexBitSuffix uses for a plain
        // variable, so the text carries no index.
        if (entry.value < 0x20000)
            return format("%s BIT : %s (%04X).%d => %1X", prefix, name, address, s.bit,
                          Dbg_Test_Ref_Bit(address | spaceBase, s.bit));
        return format("%s BIT : %s[%X] (%04X).%d => %1X", prefix, name, s.index, element, s.bit,
                      Dbg_Test_Ref_Bit(element | spaceBase, s.bit));
    }
}

std::string bitText(const ENTRY_HEAD& entry, const std::string& typed)
{
    const bool reg = categoryOf(entry.kind) == Category::RegisterBit;
    const char* prefix = reg ? "REG" : "RAM";
    const MEM_REF spaceBase = reg ? kMemRefRegister : 0;
    const std::uint32_t address = entry.value & 0xFFFF;
    // Bits 16 to 19 hold the bit number above the 16-bit address: 0x00030025 is bit 3 of address
    // 0x25.
    const int bit = static_cast<int>((entry.value >> 16) & 0xF);
    return format("%s BIT : [%s] => %1X, adr = %02X, bit = %1X", prefix, typed.c_str(),
                  Dbg_Test_Ref_Bit(spaceBase | address, bit), address, bit);
}

// Labels, constants and the accumulator are shown under the name as typed. Variables, bits and
// structured variables also record the entry's own name in g_TipSymbolName, which makes their
// definition available afterwards. The suffix matters to variables and structured variables only.
std::string tipOfEntry(const SYMBOL_LOOKUP& found, const std::string& typed,
                       const std::string& suffix)
{
    const ENTRY_HEAD& e = *entryHead(found);
    const char* id = typed.c_str();
    switch (categoryOf(e.kind)) {
    case Category::Accumulator:
        return format("REG : [%s] => %s", id, refValueText(e.value + kMemRefAccumulator).c_str());
    case Category::CodeLabel:
        return format("LABEL : %s => %06X", id, e.value);
    case Category::DataLabel:
        return format("DATA LABEL : %s => %06X", id, e.value);
    case Category::Proc:
        return format("PROC : %s => %06X", id, e.value);
    case Category::ProcDeclared:
        return format("PROC : [%s = No defined]", id);
    case Category::Equ:
        return format("EQU : %s => %04X", id, e.value);
    case Category::Immediate:
        return format("IMM : %s => #%04X", id, e.value & 0xFFFF);
    case Category::NoMemory:
        return format("%s : [No allocate memory]", id);
    case Category::RegisterVariable:
    case Category::RamVariable:
        g_TipSymbolName = entryName(found);
        return variableText(e, g_TipSymbolName.c_str(), suffix);
    case Category::RegisterBit:
    case Category::RamBit:
        g_TipSymbolName = entryName(found);
        return bitText(e, typed);
    case Category::StructInEntry:
    case Category::StructBeforeEntry:
        // A structured variable's type is reached through its symbol entry, which a keyword match
        // doesn't supply.
        if (found.symbol == nullptr)
            return {};
        g_TipSymbolName = entryName(found);
        return Dbg_Tip_Struct_Text(found.symbol, suffix);
    default:
        return {};
    }
}

// Reads an offset the way strtol does in the base: digits up to the first that does not fit.
int readOffset(const std::string& text, int base)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, base));
}

// Accepts "0x1F" and "1Fh" as 31 and "12" as 12; the trailing h selects base 16 and then ends the
// digits. Empty text and a bare "0x" fail and leave the offset as it was.
bool parseOffset(const std::string& text, int* offset)
{
    if (text.empty())
        return false;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (text.size() == 2)
            return false;
        *offset = readOffset(text.substr(2), 16);
        return true;
    }
    const char last = text.back();
    *offset = readOffset(text, last == 'h' || last == 'H' ? 16 : 10);
    return true;
}

// Null until installSymbolSearchShow sets it; a label search then shows nothing.
void (*g_ShowSourcePos)(const SRC_POS& pos) = nullptr;

}  // namespace

// Text starting with a digit must parse as a number; other text must name an EQU of kind 66, whose
// value becomes the bit. -1 means neither. The upper limit isn't tested here: parseIndexBitSuffix
// applies its own 0 to 7.
int Dbg_Parse_Bit_Number(const std::string& rest)
{
    if (rest.empty())
        return -1;
    if ((Asm_Char_Class(rest[0]) & kCharDigit) != 0) {
        int value = 0;
        return Dbg_Parse_Int(rest.c_str(), &value, 0) ? value : -1;
    }
    const SYMBOL_LOOKUP found = Asm_Find_Symbol(rest.c_str(), false);
    if (found.symbol == nullptr || found.symbol->kind != kEquKind)
        return -1;
    return static_cast<int>(found.symbol->value);
}

std::string Dbg_Symbol_Tip_Text(const std::string& word, const std::string& path, int line)
{
    // Cleared before the early returns, so a request that yields no tip can't leave the previous
    // symbol for Dbg_Tip_Symbol_Definition.
    g_TipSymbolName.clear();
    if (g_BuildRunning || !g_BuildFinished)
        return {};
    if (!g_DebugConnected) {
        g_TipFileIndex = Gen_Source_File_Index(path);
        g_TipLine = line + 1;
    }
    // Splits the word at the first character that is neither digit nor letter class: "buf[2].3"
    // becomes the name "buf" and the suffix "[2].3".
    std::size_t n = 0;
    while (n < word.size() && isNameChar(word[n]))
        ++n;
    if (n == 0)
        return {};
    const std::string typed = word.substr(0, n);
    const SYMBOL_LOOKUP found = Asm_Find_Symbol(typed.c_str(), true);
    // The empty lookup is tested first because entryHead would return null for it. Entries with
    // the kFlagRefChain bit get no tip.
    if (!found || (entryHead(found)->flags & kFlagRefChain) != 0)
        return {};
    return tipOfEntry(found, typed, word.substr(n));
}

// Works from the saved name instead of a saved entry, so the answer comes from the symbol table as
// it is now. 0 means that there is no definition to go to.
std::uint32_t Dbg_Tip_Symbol_Definition()
{
    if (g_TipSymbolName.empty() || g_BuildRunning)
        return 0;
    const SYMBOL_LOOKUP found = Asm_Find_Symbol(g_TipSymbolName.c_str(), true);
    if (found.symbol == nullptr)
        return 0;   // a register name or bit of the chip: no source defines it
    const int kind = found.symbol->kind;
    if (kind == kRegisterVariableKind || kind == kRegisterBitKind)
        return 0;
    return found.symbol->defPos;
}

// Splits at the first '+': "BUF+0x10" finds BUF and sets the offset to 16. Without a '+' the
// offset isn't written, so callers set it to 0 beforehand. A malformed offset fails before the
// symbol is looked up.
const ENTRY_HEAD* Dbg_Parse_Symbol_Offset(const std::string& text, int* offset)
{
    const std::size_t plus = text.find('+');
    const std::string name = text.substr(0, plus);
    if (plus != std::string::npos && !parseOffset(text.substr(plus + 1), offset))
        return nullptr;
    if (name.empty())
        return nullptr;
    return Asm_Find_Symbol(name.c_str(), false).symbol;
}

// Turns an entry's packed value into a reference in the layout of its memory space. A null entry,
// an unknown kind or a row that isn't referenced gives kMemRefNone, so the result of a failed
// parse can be passed straight in.
MEM_REF Dbg_Symbol_Ref(const ENTRY_HEAD* entry, int offset)
{
    if (entry == nullptr)
        return kMemRefNone;
    const KindRow* row = kindRow(entry->kind);
    if (row == nullptr || !row->referenced)
        return kMemRefNone;
    const std::uint32_t v = entry->value + static_cast<std::uint32_t>(offset);
    switch (row->category) {
    case Category::Accumulator:
        return entry->value + kMemRefAccumulator;
    case Category::RegisterVariable:
        return (v & 0xFFFF) | kMemRefRegister;
    case Category::RegisterBit:
        // Only the bit itself can be referenced; a register bit with an offset has no reference.
        return offset == 0 ? entry->value - kMemRefRegister : kMemRefNone;
    case Category::RamBit:
        // The mask keeps the bit number from bit 16 up and a 14-bit address: 0x00050123 with
        // offset 2 becomes 0x00050125 before the bit-field mark is added.
        return (v & 0xFF3FFF) | kMemRefBitField;
    default:
        // EQUs, RAM variables and structured variables end here. The mask drops the element count
        // and leaves the address: 0x00040120 with offset 3 gives 0x0123.
        return v & kRamAddressMask;
    }
}

MEM_REF Dbg_Watch_Name_Ref(const std::string& text)
{
    int offset = 0;
    const ENTRY_HEAD* entry = Dbg_Parse_Symbol_Offset(text, &offset);
    return Dbg_Symbol_Ref(entry, offset);
}

// Call this before Dbg_Symbol_Search_Next: it picks the listed kind and rewinds the cursor. The
// option captions are empty for a label search, whose listing has no options.
void Dbg_Symbol_Search_Begin(int* mode, std::string* option0, std::string* option1)
{
    g_SymbolSearchMode = *mode;
    const bool labels = *mode < 0x10000;
    g_SearchListedKind = labels ? kLabelSearchKind : kRamSearchKind;
    *option0 = labels ? "" : "EQU access";
    *option1 = labels ? "" : "BIT access";
    g_SearchCursor = SearchCursor{};
}

// Returns one matching name per call and resumes from g_SearchCursor. After the last bucket it
// returns null and rewinds, so a further call starts the list again.
const char* Dbg_Symbol_Search_Next()
{
    const bool ram = g_SearchListedKind == kRamSearchKind;
    auto listed = [ram](int kind) {
        if (kind == g_SearchListedKind)
            return true;
        if (!ram)
            return false;
        // The options are read on every call, so a change during the walk affects just the entries
        // still to come; rewind the search to apply it to the whole list.
        if ((g_SymbolSearchOptions & 1) && (kind == kEquKind || kind == kRegisterVariableKind))
            return true;
        return (g_SymbolSearchOptions & 2) && kind == kRamBitKind;
    };
    SearchCursor& c = g_SearchCursor;
    while (c.bucket < kHashBuckets) {
        if (!c.inChain) {
            // Without a hash table each bucket counts as empty, and the walk ends normally with
            // null.
            c.next = g_SymbolHash != nullptr ? g_SymbolHash[c.bucket] : 0;
            c.inChain = true;
        }
        while (c.next != 0) {
            const SYMBOL_ENTRY* e = Asm_Symbol_At(c.next);
            if (e == nullptr)
                break;
            // The cursor moves on before the entry is tested, so the call after a returned name
            // continues behind it instead of repeating it.
            c.next = e->hashChain;
            if (listed(e->kind))
                return e->Name();
        }
        ++c.bucket;
        c.inChain = false;
    }
    c = SearchCursor{};
    return nullptr;
}

// Finishes a search in one of two ways: a watch search stores the text and its reference in the
// slot, any other mode treats symbol plus offset as an address and shows its source line. In the
// watch case the slot is set even when the text gives kMemRefNone.
void Dbg_Symbol_Search_Apply(const std::string& text)
{
    if ((g_SymbolSearchMode >> 16) == 1) {
        Dbg_Set_Watch_Slot(g_SymbolSearchMode & 0xFFFF, text, Dbg_Watch_Name_Ref(text));
        return;
    }
    int offset = 0;
    const ENTRY_HEAD* entry = Dbg_Parse_Symbol_Offset(text, &offset);
    if (entry == nullptr)
        return;
    // A copy, so that stepping the line back below doesn't alter the position table.
    SRC_POS pos = *Asm_Src_Pos_At(entry->value + static_cast<std::uint32_t>(offset));
    if (!pos.HasLine())
        return;
    if (pos.line > 1)
        --pos.line;
    if (g_ShowSourcePos != nullptr)
        g_ShowSourcePos(pos);
}

namespace kvx {

void installSymbolSearchShow(void (*show)(const SRC_POS& pos))
{
    g_ShowSourcePos = show;
}

// Leaves g_ShowSourcePos alone, so the installed callback survives a reset.
void resetSymbolServices()
{
    g_TipSymbolName.clear();
    g_SymbolSearchMode = 0;
    g_SymbolSearchOptions = 0;
    g_SearchCursor = SearchCursor{};
    g_SearchListedKind = kLabelSearchKind;
}

}  // namespace kvx
