// Structure types: the type table, sizes of types and members, and the member lookups.
#include "asm/structures.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/symbols.h"

namespace {

// Must stay 256 while Asm_Type_At and Asm_Type_Add split an index with >> 8 and & 0xFF: index 300
// is page 1, slot 44.
constexpr int kTypePageSize = 256;
using TypePage = std::array<SYMBOL_ENTRY*, kTypePageSize>;

// Entry i lives on page (i >> 8), slot (i & 0xFF): the table grows by whole pages, so an entry
// never moves once read.
std::vector<std::unique_ptr<TypePage>> g_TypePages;
// Also the index the next added entry gets, and the upper bound Asm_Type_At checks.
int g_TypeCount = 0;

// The answer for an ambiguous name: an address no member record can have.
STRUCT_MEMBER g_AmbiguousMember{};

// Deepest nesting of anonymous member lists followed by one walk; deeper lists (only a damaged
// library could hold them) end the walk.
constexpr int kMaxNesting = 64;
// Deepest chain of bases searched.
constexpr int kMaxBaseDepth = 64;

// Types of the bases on the chain being searched: a base that leads back to one of them (only a
// damaged library could hold one) is passed over instead of searched without end.
int g_BasePath[kMaxBaseDepth + 1];

// Link words are tested for 0 only after this mask, so a word with just its top two bits set still
// ends a list.
std::uint16_t low14(std::uint16_t word)
{
    return static_cast<std::uint16_t>(word & 0x3FFF);
}

// With a length, the member name must end at that length while name may run on: "abc.def" with
// length 3 matches the member "ABC" but not "ABCD".
bool nameMatches(const char* memberName, const char* name, int length)
{
    if (length == 0)
        return kvx::sameName(memberName, name);
    const auto n = static_cast<std::size_t>(length);
    // The second test keeps the loop below from reading past the end of name.
    if (std::strlen(memberName) != n || std::strlen(name) < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        auto a = static_cast<unsigned char>(memberName[i]);
        auto b = static_cast<unsigned char>(name[i]);
        if (a >= 'a' && a <= 'z')
            a = static_cast<unsigned char>(a - 32);
        if (b >= 'a' && b <= 'z')
            b = static_cast<unsigned char>(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

// Member list of the user type a base member stands for.
STRUCT_MEMBER* baseMembers(const STRUCT_MEMBER* base)
{
    // Base type numbers have no body. From 8 up, the number less 8 is the table index, so type 10
    // reads entry 2; an unknown entry comes through the calls below as null.
    if (base->type < kFirstUserType)
        return nullptr;
    return Asm_Type_Member_List(Asm_Type_Body(Asm_Type_At(base->type - kFirstUserType)));
}

// Name of the type whose member list begins with first, for the ambiguity reports.
const char* typeNameOfList(const STRUCT_MEMBER* first)
{
    // A member list holds no link back to its type, so the table is searched for the body whose
    // list starts at this very address.
    for (int i = 0; i < g_TypeCount; ++i) {
        const SYMBOL_ENTRY* entry = Asm_Type_At(i);
        if (entry != nullptr && Asm_Type_Member_List(Asm_Type_Body(entry)) == first)
            return entry->Name();
    }
    return "";
}

const char* baseTypeName(const STRUCT_MEMBER* base)
{
    const SYMBOL_ENTRY* entry = base->type >= kFirstUserType
                                    ? Asm_Type_At(base->type - kFirstUserType)
                                    : nullptr;
    return entry != nullptr ? entry->Name() : Asm_Type_Name(base->type);
}

// Depth-first search through the bases. depth is both the nesting level and the number of
// g_BasePath slots in use, so slots from depth upward are stale and may be overwritten.
STRUCT_MEMBER* findDeep(const STRUCT_MEMBER* first, const char* name, int length, int* offset,
                        int depth)
{
    // g_BasePath has one slot more than kMaxBaseDepth, so depth 64 still has a slot to write; this
    // test must come before that write.
    if (depth > kMaxBaseDepth)
        return nullptr;
    STRUCT_MEMBER* found = nullptr;
    const STRUCT_MEMBER* foundBase = nullptr;
    int foundOffset = 0;
    // The walk ends at the first member of another form, so only bases at the head of the list are
    // searched.
    for (const STRUCT_MEMBER* base = first;
         base != nullptr && (base->form & 0xF) == kMemberFormBase; base = Asm_Member_Next(base)) {
        const STRUCT_MEMBER* members = baseMembers(base);
        // Only the current path is compared, not every type visited: a base shared by two branches
        // is searched in both, and can thus make a name ambiguous.
        if (members == nullptr || std::find(g_BasePath, g_BasePath + depth, base->type) !=
                                      g_BasePath + depth)
            continue;
        g_BasePath[depth] = base->type;
        int inner = 0;
        // A base's own members, including its anonymous nested ones, hide the same name in that
        // base's bases; the deeper search runs only when this one fails.
        STRUCT_MEMBER* match = Asm_Find_Member(members, name, length);
        if (match == nullptr) {
            match = findDeep(members, name, length, &inner, depth + 1);
            if (match == Asm_Ambiguous_Member())
                return match;
        }
        if (match == nullptr)
            continue;
        // The loop goes on after a match just to reach this test: a second base that yields the
        // name makes it ambiguous, whatever the depth of either match.
        if (found != nullptr && base != foundBase) {
            if (length != 0)
                return Asm_Ambiguous_Member();
            const char* typeName = typeNameOfList(first);
            constexpr int kHere = kReportAtCurrent | kReportFails;
            Asm_Report_Error_Fmt(kHere, kErrStructAmbiguous, typeName, name);
            Asm_Report_Error_Fmt(kHere, kErrStructCouldBe, name, baseTypeName(foundBase),
                                 typeName);
            Asm_Report_Error_Fmt(kHere | kReportUnwinds, kErrStructOrThe, name,
                                 baseTypeName(base), typeName);
            return Asm_Ambiguous_Member();
        }
        found = match;
        foundBase = base;
        // Sums the base offsets only, not the found member's own offset. With a base at 8 whose
        // own base at 4 holds the name, inner is 4 and the sum 12.
        foundOffset = base->offset + inner;
    }
    // The caller's offset changes only on a single match; not found and ambiguous leave it as it
    // was.
    if (found != nullptr)
        *offset += foundOffset;
    return found;
}

}  // namespace

const char* Asm_Type_Name(int type)
{
    // The order is the type number, and Asm_Type_Size_Of depends on the same numbering.
    static const char* const kNames[kFirstUserType] = {"BIT",   "unsigned", "char", "BYTE",
                                                       "short", "WORD",     "int",  "DWORD"};
    if (type >= 0 && type < kFirstUserType)
        return kNames[type];
    return "STRUCT";
}

int Asm_Type_Size_Of(int type)
{
    switch (type) {
    case 0:
    case 1:
        return 0;
    case 2:
    case 3:
        return 1;
    case 4:
    case 5:
        return 2;
    case 6:
    case 7:
        return 4;
    default:
        break;
    }
    // A negative type gives a negative index, which Asm_Type_At answers with null, so the size is
    // 0.
    const TYPE_BODY* body = Asm_Type_Body(Asm_Type_At(type - kFirstUserType));
    return body != nullptr ? body->size : 0;
}

int Asm_Type_Size(const void* typed)
{
    if (typed == nullptr)
        return 0;
    std::uint16_t type = 0;
    // Copies the leading 16 bits, since the pointer may be to different record types.
    std::memcpy(&type, typed, sizeof type);
    return Asm_Type_Size_Of(type);
}

SYMBOL_ENTRY* Asm_Type_At(int index)
{
    if (index < 0 || index >= g_TypeCount)
        return nullptr;
    return (*g_TypePages[static_cast<std::size_t>(index >> 8)])[static_cast<std::size_t>(index & 0xFF)];
}

int Asm_Type_Add(SYMBOL_ENTRY* entry)
{
    const int index = g_TypeCount;
    // Indexes 0, 256, 512 and so on open a new page, whose slots start out null.
    if ((index & 0xFF) == 0)
        g_TypePages.push_back(std::make_unique<TypePage>());
    (*g_TypePages.back())[static_cast<std::size_t>(index & 0xFF)] = entry;
    ++g_TypeCount;
    return index;
}

int Asm_Type_Count()
{
    return g_TypeCount;
}

TYPE_BODY* Asm_Type_Body(const SYMBOL_ENTRY* entry)
{
    return entry != nullptr ? static_cast<TYPE_BODY*>(Asm_Heap_At(entry->value)) : nullptr;
}

std::uint32_t Asm_Heap_Ref(const void* record)
{
    if (record == nullptr || g_SymbolHeap == nullptr)
        return 0;
    const auto* p = static_cast<const std::uint8_t*>(record);
    if (p < g_SymbolHeap || p >= g_SymbolHeap + kvx::kSymbolHeapSize)
        return 0;
    return static_cast<std::uint32_t>(p - g_SymbolHeap) + kvx::kSymbolHeapOffset;
}

void* Asm_Heap_At(std::uint32_t ref)
{
    // Must precede the subtraction, which would wrap around for a smaller unsigned reference.
    if (ref < kvx::kSymbolHeapOffset || g_SymbolHeap == nullptr)
        return nullptr;
    // Undoes Asm_Heap_Ref. Unlike Asm_Symbol_At, it accepts offsets that are not multiples of 4.
    const std::uint32_t offset = ref - kvx::kSymbolHeapOffset;
    if (offset >= kvx::kSymbolHeapSize)
        return nullptr;
    return g_SymbolHeap + offset;
}

STRUCT_MEMBER* Asm_Type_Member_List(const TYPE_BODY* body)
{
    if (body == nullptr || body->firstMember == 0)
        return nullptr;
    auto* p = reinterpret_cast<const char*>(body) + body->firstMember;
    return reinterpret_cast<STRUCT_MEMBER*>(const_cast<char*>(p));
}

STRUCT_MEMBER* Asm_Member_Next(const STRUCT_MEMBER* member)
{
    if (member == nullptr || low14(member->next) == 0)
        return nullptr;
    // The distance is counted from this record and is above 0 here, so a list runs towards higher
    // addresses and cannot loop back.
    auto* p = reinterpret_cast<const char*>(member) + low14(member->next);
    return reinterpret_cast<STRUCT_MEMBER*>(const_cast<char*>(p));
}

MEMBER_LIST* Asm_Member_Nested_List(const STRUCT_MEMBER* member)
{
    if (member == nullptr || low14(member->nested) == 0)
        return nullptr;
    // Counted from the name, 12 bytes into the record: a nested value of 20 leads to byte 32 from
    // the record's start.
    const char* p = member->Name() + low14(member->nested);
    return reinterpret_cast<MEMBER_LIST*>(const_cast<char*>(p));
}

STRUCT_MEMBER* Asm_Type_First_Member(const MEMBER_LIST* list)
{
    if (list == nullptr || list->firstMember == 0)
        return nullptr;
    auto* p = reinterpret_cast<const char*>(list) + list->firstMember;
    return reinterpret_cast<STRUCT_MEMBER*>(const_cast<char*>(p));
}

// Steps into a nested list before moving on, but does not come back to the enclosing list at its
// end; a caller that needs the members after it must keep its own place.
STRUCT_MEMBER* Asm_Member_Next_Deep(const STRUCT_MEMBER* member)
{
    STRUCT_MEMBER* inner = Asm_Type_First_Member(Asm_Member_Nested_List(member));
    return inner != nullptr ? inner : Asm_Member_Next(member);
}

const char* Asm_Member_Name(const STRUCT_MEMBER* member)
{
    return member != nullptr ? member->Name() : nullptr;
}

int Asm_Type_Array_Count(const STRUCT_MEMBER* member)
{
    // A result of 0 means either a null member or one that is not an array.
    return member != nullptr ? member->count : 0;
}

STRUCT_MEMBER* Asm_Find_Member(const STRUCT_MEMBER* first, const char* name, int length)
{
    if (name == nullptr)
        return nullptr;
    // Members that follow an anonymous nested list in its enclosing list stay reachable: the
    // walk comes back to them when the nested list ends.
    const STRUCT_MEMBER* resume[kMaxNesting];
    int depth = 0;
    const STRUCT_MEMBER* m = first;
    // For a list a, anonymous {b, c}, d the walk compares a, b, c, d: d is stored on entering the
    // nested list and taken up after c.
    while (m != nullptr || depth > 0) {
        if (m == nullptr) {
            // The stored place is null when the anonymous member was the last of its list; the
            // loop then goes on to the next outer one.
            m = resume[--depth];
            continue;
        }
        // A named member is compared but never entered, so the members of a named nested structure
        // are not found here.
        if (m->Name()[0] != '\0') {
            if (nameMatches(m->Name(), name, length))
                return const_cast<STRUCT_MEMBER*>(m);
            m = Asm_Member_Next(m);
            continue;
        }
        // Unnamed members of other forms, such as bases, are stepped over; findDeep searches the
        // bases.
        if ((m->form & 0xF) == kMemberFormAnonymous) {
            STRUCT_MEMBER* inner = Asm_Type_First_Member(Asm_Member_Nested_List(m));
            if (inner != nullptr) {
                if (depth == kMaxNesting)
                    return nullptr;
                resume[depth++] = Asm_Member_Next(m);
                m = inner;
                continue;
            }
        }
        m = Asm_Member_Next(m);
    }
    return nullptr;
}

// Recognised by its address alone, so callers must compare against it before using a search result
// as a member.
STRUCT_MEMBER* Asm_Ambiguous_Member()
{
    return &g_AmbiguousMember;
}

STRUCT_MEMBER* Asm_Find_Member_Deep(const STRUCT_MEMBER* first, const char* name, int length,
                                    int* offset)
{
    if (name == nullptr || offset == nullptr)
        return nullptr;
    // The members of first itself are not compared, only those of its bases. The result is added
    // to *offset, so the caller must set it beforehand.
    return findDeep(first, name, length, offset, 0);
}

namespace kvx {

void resetTypeTable()
{
    // Frees the pages only; the table does not own the entries they point to. Indexes handed out
    // earlier become invalid.
    g_TypePages.clear();
    g_TypeCount = 0;
}

}  // namespace kvx
