// Type records laid out on the symbol heap as a library reader leaves them: user types with
// their member lists (nested lists after anonymous members), for the tests of the type lookups
// and of what the debugger shows of structured variables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "asm/structures.h"
#include "asm/symbols.h"

namespace kvxtest {

// One member to lay out: nested members follow an anonymous member of form 6.
struct MemberShape {
    MemberShape(std::string n, int t, int off, int f = 0, int c = 0,
               std::vector<MemberShape> inner = {})
        : name(std::move(n)), type(static_cast<std::uint16_t>(t)),
          offset(static_cast<std::uint16_t>(off)), form(static_cast<std::uint16_t>(f)),
          count(static_cast<std::uint16_t>(c)), nested(std::move(inner))
    {
    }
    std::string name;
    std::uint16_t type;
    std::uint16_t offset;
    std::uint16_t form;
    std::uint16_t count;
    std::vector<MemberShape> nested;
};

// Lays out a member list into buf from pos on; returns the offset of its first member (from
// the buffer start) or 0 when empty.
inline std::size_t layList(std::vector<char>& buf, const std::vector<MemberShape>& list)
{
    if (list.empty())
        return 0;
    std::size_t first = 0;
    std::size_t previous = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const MemberShape& shape = list[i];
        const std::size_t at = buf.size();
        buf.resize(at + sizeof(STRUCT_MEMBER) + shape.name.size() + 1);
        STRUCT_MEMBER m{shape.type, shape.count, shape.offset, 0, 0, shape.form};
        std::memcpy(buf.data() + at, &m, sizeof m);
        std::memcpy(buf.data() + at + sizeof m, shape.name.c_str(), shape.name.size() + 1);
        if (buf.size() % 2)
            buf.push_back(0);
        if (!shape.nested.empty() || shape.form == kMemberFormAnonymous) {
            const std::size_t listAt = buf.size();
            buf.resize(listAt + sizeof(MEMBER_LIST));
            const std::size_t inner = layList(buf, shape.nested);
            MEMBER_LIST l{static_cast<std::uint16_t>(inner != 0 ? inner - listAt : 0)};
            std::memcpy(buf.data() + listAt, &l, sizeof l);
            const auto nestedOffset =
                static_cast<std::uint16_t>(listAt - (at + sizeof(STRUCT_MEMBER)));
            std::memcpy(buf.data() + at + offsetof(STRUCT_MEMBER, nested), &nestedOffset, 2);
        }
        if (i == 0) {
            first = at;
        } else {
            const auto next = static_cast<std::uint16_t>(at - previous);
            std::memcpy(buf.data() + previous + offsetof(STRUCT_MEMBER, next), &next, 2);
        }
        previous = at;
    }
    return first;
}

// A user type with its body and members on the heap; returns its type number.
inline int addType(const char* name, std::uint16_t size, const std::vector<MemberShape>& members)
{
    std::vector<char> buf(sizeof(TYPE_BODY));
    const std::size_t first = layList(buf, members);
    TYPE_BODY body{0, size, static_cast<std::uint16_t>(first)};
    std::memcpy(buf.data(), &body, sizeof body);
    char* block = static_cast<char*>(Asm_Heap_Alloc(static_cast<std::uint32_t>(buf.size())));
    std::memcpy(block, buf.data(), buf.size());
    SYMBOL_ENTRY* entry = Asm_New_Symbol(name);
    entry->value = Asm_Heap_Ref(block);
    return kFirstUserType + Asm_Type_Add(entry);
}

}  // namespace kvxtest
