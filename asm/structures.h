// Structure types of typed data: the type table, type bodies and member records, their sizes and
// the member lookups shared by the variable allocation and the debugger's structured display.
#pragma once

#include <cstdint>

struct SYMBOL_ENTRY;

// Data type numbers below this are base types; type kFirstUserType + i is type-table entry i.
inline constexpr int kFirstUserType = 8;

// Low four bits of a member's form word.
inline constexpr std::uint16_t kMemberFormBase = 4;       // a base type whose members are included
inline constexpr std::uint16_t kMemberFormAnonymous = 6;  // an anonymous nested STRUCT or UNION

// Body of a user type; its table entry's value word holds the body's heap reference
// (Asm_Heap_Ref).
struct TYPE_BODY {
    std::uint16_t unused;
    std::uint16_t size;         // size of the type in bytes
    std::uint16_t firstMember;  // offset from the body to its first member record; 0 = none
};

// One member of a type's member list; its NUL-terminated name follows the record (empty for an
// anonymous member). Offsets are in bytes from the places named.
struct STRUCT_MEMBER {
    std::uint16_t type;    // data type number
    std::uint16_t count;   // array element count; 0 = not an array
    std::uint16_t offset;  // byte offset within the enclosing type
    std::uint16_t nested;  // low 14 bits: from this record's name to its nested member-list record
    std::uint16_t next;    // low 14 bits: from this record to the next member; 0 = last
    std::uint16_t form;    // low 4 bits: kMemberFormBase, kMemberFormAnonymous or another form

    char* Name() { return reinterpret_cast<char*>(this + 1); }
    const char* Name() const { return reinterpret_cast<const char*>(this + 1); }
};
static_assert(sizeof(STRUCT_MEMBER) == 12, "member record layout");

// Nested member-list record of an anonymous nested member.
struct MEMBER_LIST {
    std::uint16_t firstMember;  // offset from this record to its first member; 0 = empty
};

// Name printed for a data type number: the base names, "STRUCT" for every user type.
const char* Asm_Type_Name(int type);

// Size in bytes of one element of the type of a typed record (a member, a parameter descriptor
// or a variable header: all begin with the 16-bit type number). Callers multiply by the count
// when it is not 0.
int Asm_Type_Size(const void* typed);
// The same for a type number; an unknown user type has size 0.
int Asm_Type_Size_Of(int type);

// Type-table entry of user type kFirstUserType + index, or null past the end.
SYMBOL_ENTRY* Asm_Type_At(int index);
// Appends a type-table entry (the object-module reader, in reading order); returns its index.
int Asm_Type_Add(SYMBOL_ENTRY* entry);
// Number of entries in the type table.
int Asm_Type_Count();
// The body of a type-table entry, or null.
TYPE_BODY* Asm_Type_Body(const SYMBOL_ENTRY* entry);

// Heap references of records that are not symbols (type bodies): the offset in the program-
// memory arena, 0 for none.
std::uint32_t Asm_Heap_Ref(const void* record);
void* Asm_Heap_At(std::uint32_t ref);

// Navigation; each returns the record or null.
STRUCT_MEMBER* Asm_Type_Member_List(const TYPE_BODY* body);
STRUCT_MEMBER* Asm_Member_Next(const STRUCT_MEMBER* member);
MEMBER_LIST* Asm_Member_Nested_List(const STRUCT_MEMBER* member);
STRUCT_MEMBER* Asm_Type_First_Member(const MEMBER_LIST* list);
STRUCT_MEMBER* Asm_Member_Next_Deep(const STRUCT_MEMBER* member);
const char* Asm_Member_Name(const STRUCT_MEMBER* member);
int Asm_Type_Array_Count(const STRUCT_MEMBER* member);

// The member of that name in a member list and the anonymous nested lists within it, or null.
// length 0: the whole name, letter case ignored; length n: the member's name is exactly n
// characters long and equals the first n characters of name, letter case ignored.
STRUCT_MEMBER* Asm_Find_Member(const STRUCT_MEMBER* first, const char* name, int length);

// The answer of Asm_Find_Member_Deep when two different bases hold the name.
STRUCT_MEMBER* Asm_Ambiguous_Member();

// Searches the bases that lead a member list (and their own bases) for the name; on a single
// match adds the offsets of the bases that lead to it to *offset. Two bases holding the name:
// with a length, Asm_Ambiguous_Member() quietly; otherwise errors 143 and 144 (continuing),
// then 145, which unwinds the statement.
STRUCT_MEMBER* Asm_Find_Member_Deep(const STRUCT_MEMBER* first, const char* name, int length,
                                    int* offset);

namespace kvx {
// Empties the type table (the pass reset; the entries live on the symbol heap just rewound).
void resetTypeTable();
}  // namespace kvx
