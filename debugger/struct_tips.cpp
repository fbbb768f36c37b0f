// The data tip of a structured variable (a typed variable of a linked module): the path of
// members, embedded bases ("::") and array elements typed after the name, walked through the
// variable's type, and the text of the place it reaches.
#include "debugger/struct_tips.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "asm/lexer.h"
#include "asm/procedures.h"
#include "asm/structures.h"
#include "asm/symbols.h"
#include "debugger/memory_access.h"
#include "debugger/project_settings.h"
#include "debugger/symbol_services.h"

namespace {

constexpr std::uint32_t kRamAddressMask = 0x3FFF;
constexpr int kBaseTypeEnd = 8;   // type numbers below this are base types
constexpr int kNoData = 2;        // types 0 and 1 hold no data

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

std::string valueText(std::uint32_t address)
{
    std::string text;
    Dbg_Format_Ref_Value(address & kRamAddressMask, &text);
    return text;
}

// The walk's state: what the text selected so far.
struct Walk {
    const char* text = nullptr;
    std::size_t pos = 0;
    std::string name;          // the variable's name, or the member selected before the last
    std::string member;        // the member selected last
    bool afterMember = false;
    std::uint32_t address = 0;
    int type = 0;              // type number of the place reached
    int count = 0;             // its element count (0: no array)
    int index = 0;
    int bit = 0;

    bool atEnd() const { return text[pos] == 0; }
    char peek(std::size_t ahead = 0) const { return text[pos + ahead]; }
};

const SYMBOL_ENTRY* declaredType(int type)
{
    return type >= kBaseTypeEnd ? Asm_Type_At(type - kBaseTypeEnd) : nullptr;
}

const STRUCT_MEMBER* memberList(int type)
{
    const SYMBOL_ENTRY* entry = declaredType(type);
    const TYPE_BODY* body = entry != nullptr ? Asm_Type_Body(entry) : nullptr;
    return body != nullptr ? Asm_Type_Member_List(body) : nullptr;
}

// One array level: 0 no array and nothing more, 1 the whole array (no index, or an index not
// below the count), 2 an element; 3 when a '.' follows (consumed).
int indexStep(Walk& w, int count, int elementSize)
{
    if (w.atEnd())
        return count != 0 ? 1 : 0;
    int result = 0;
    if (count != 0) {
        if (w.peek() != '[')
            return 1;
        const char* start = w.text + w.pos + 1;
        const char* close = std::strchr(start, ']');
        int index = 0;
        if (close == nullptr ||
            !Dbg_Parse_Int(std::string(start, static_cast<std::size_t>(close - start)).c_str(),
                           &index, 0) ||
            index < 0 || index >= count)
            return 1;
        w.pos = static_cast<std::size_t>(close - w.text) + 1;
        w.index = index;
        w.address += static_cast<std::uint32_t>(index * elementSize);
        result = 2;
    }
    if (w.peek() == '.') {
        ++w.pos;
        return 3;
    }
    return result;
}

std::string readName(Walk& w)
{
    std::size_t end = w.pos;
    while (w.text[end] != 0 && (Asm_Char_Class(w.text[end]) & (kCharDigit | kCharLetter)) != 0)
        ++end;
    std::string name(w.text + w.pos, end - w.pos);
    w.pos = end;
    return name;
}

// The last step: an element of the place reached, or a bit of it.
int finalStep(Walk& w)
{
    const int step = indexStep(w, w.count, Asm_Type_Size_Of(w.type));
    if (step == 3) {
        w.bit = Dbg_Parse_Bit_Number(w.text + w.pos);
        return w.bit < 0 ? 9 : 1;
    }
    static constexpr int kPlain[] = {0, 11, 12};
    static constexpr int kMember[] = {17, 18, 19};
    return w.afterMember ? kMember[step] : kPlain[step];
}

// Selects members from the type's list until a place without members; the code of the text.
int walkMembers(Walk& w, int type)
{
    for (;;) {
        const STRUCT_MEMBER* list = memberList(type);
        if (list == nullptr)
            return 9;
        const std::string name = readName(w);
        if (name.empty())
            return 9;
        const STRUCT_MEMBER* m = Asm_Find_Member(list, name.c_str(), 0);
        int baseOffset = 0;
        if (m == nullptr)
            m = Asm_Find_Member_Deep(list, name.c_str(), static_cast<int>(name.size()), &baseOffset);
        if (m == nullptr || m == Asm_Ambiguous_Member())
            return 9;
        w.address += static_cast<std::uint32_t>(baseOffset + m->offset);
        w.member = Asm_Member_Name(m);
        w.afterMember = true;
        w.type = m->type;
        w.count = Asm_Type_Array_Count(m);
        if ((m->form & 0xF) == kMemberFormBase) {
            // An embedded base is reached with "::".
            if (w.peek() != ':' || w.peek(1) != ':')
                return 4;
            w.pos += 2;
            w.name = w.member;
            type = m->type;
            continue;
        }
        if (m->type < kBaseTypeEnd) {
            w.name = w.member;
            return finalStep(w);
        }
        if (w.count == 0) {
            // A nested structure: its own members follow a '.'.
            w.name = w.member;
            const int step = indexStep(w, 0, Asm_Type_Size_Of(m->type));
            if (step != 3)
                return 5;
            type = m->type;
            continue;
        }
        // An array of structures.
        const int step = indexStep(w, w.count, Asm_Type_Size_Of(m->type));
        if (step != 3)
            return step == 1 ? 13 : step == 2 ? 14 : 7;
        w.name = w.member;
        w.count = 0;
        type = m->type;
    }
}

int walkPath(Walk& w)
{
    if (w.type < kNoData)
        return 9;
    if (w.type < kBaseTypeEnd)
        return finalStep(w);
    const int step = indexStep(w, w.count, Asm_Type_Size_Of(w.type));
    if (step != 3)
        return step == 0 ? 5 : step == 1 ? 15 : 16;
    return walkMembers(w, w.type);
}

}  // namespace

std::string Dbg_Tip_Struct_Text(const SYMBOL_ENTRY* entry, const std::string& suffix)
{
    VAR_HEADER* header = Asm_Var_Header(const_cast<SYMBOL_ENTRY*>(entry));
    if (header == nullptr)
        return {};
    Walk w;
    w.text = suffix.c_str();
    w.name = Asm_Symbol_Name(entry);
    w.address = entry->value & kRamAddressMask;
    w.type = header->type;
    w.count = header->count;
    const int code = walkPath(w);
    const char* type = Asm_Type_Name(w.type);
    const SYMBOL_ENTRY* declared = declaredType(w.type);
    const char* declaredName = declared != nullptr ? Asm_Symbol_Name(declared) : "";
    const char* name = w.name.c_str();
    const char* member = w.member.c_str();
    const std::uint32_t a = w.address & kRamAddressMask;
    switch (code) {
    case 0:
    case 17:
        return format("%s %s (%04X) => %s", type, name, a, valueText(a).c_str());
    case 1:
        return format("%s BIT : [%s:%06X.%d] => %1X", type, name, a, w.bit,
                      Dbg_Test_Ref_Bit(a, w.bit));
    case 4:
        return format("STRUCT %s::%s (offset %06X)", name, member, a);
    case 5:
        return format("STRUCT %s %s (offset %06X)", declaredName, name, a);
    case 7:
        return format("struct %s.%s (offset %06X)", name, member, a);
    case 11:
    case 18:
        return format("%s %s [%X] (offset %06X)", type, name, w.count, a);
    case 12:
    case 19:
        return format("%s %s [%X] (%04X) => %s", type, name, w.index, a, valueText(a).c_str());
    case 13:
        return format("struct %s.%s : [0x%X] (offset %06X)", name, member, w.count, a);
    case 14:
        return format("struct %s %s [0x%X] (offset %06X)", name, member, w.index, a);
    case 15:
        return format("STRUCT %s %s : [0x%X] (offset %06X)", declaredName, name, w.count, a);
    case 16:
        return format("STRUCT %s %s [0x%X] (offset %06X)", declaredName, name, w.index, a);
    default:
        return {};
    }
}
