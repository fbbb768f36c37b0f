// Type table, type sizes and the member lookups over type records laid out as a library
// reader leaves them on the symbol heap.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/message_list.h"
#include "asm/structures.h"
#include "asm/symbols.h"
#include "support/type_records.h"

namespace {

using kvxtest::MemberShape;

// Builds type records by hand with addType and reads them back through the Asm_ lookups. The
// fixture empties the type table before each test, so the first type a test adds has table index 0
// and type number kFirstUserType. From a type number, members() goes through table entry and body
// to the first member, which is where the plain lookup, the deep lookup through bases and the
// steps to the next member all start. Errors show up in the message list and in g_OutputOk, so
// tests of quiet answers check those as well. The base type cases need none of this state and run
// without the fixture.
class TypeTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        Asm_Build_Error_Table();
        Asm_Reset_Symbols();
        kvx::resetTypeTable();
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        // Starts at 1 so that a test can see an error clear it to 0.
        g_OutputOk = 1;
    }

    // Returns the type number, not the table index, so the result can serve as a member's type in
    // a later record, as the base class tests do.
    int addType(const char* name, std::uint16_t size, const std::vector<MemberShape>& members)
    {
        return kvxtest::addType(name, size, members);
    }

    // Takes the number of a type that was already added: the table is indexed from 0, so
    // kFirstUserType is subtracted first. The entry is not checked for null on the way.
    static STRUCT_MEMBER* members(int type)
    {
        return Asm_Type_Member_List(Asm_Type_Body(Asm_Type_At(type - kFirstUserType)));
    }
};

struct BaseSize {
    int type;
    const char* name;
    int size;
};

// BIT and unsigned are expected to have size 0, so a zero size alone does not tell an unknown type
// from a known one.
const BaseSize kBaseSizes[] = {
    {0, "BIT", 0},   {1, "unsigned", 0}, {2, "char", 1}, {3, "BYTE", 1},
    {4, "short", 2}, {5, "WORD", 2},     {6, "int", 4},  {7, "DWORD", 4},
};

class BaseTypes : public ::testing::TestWithParam<BaseSize> {};

TEST_P(BaseTypes, NameAndSize)
{
    const BaseSize& c = GetParam();
    EXPECT_STREQ(Asm_Type_Name(c.type), c.name);
    EXPECT_EQ(Asm_Type_Size_Of(c.type), c.size);
    // Asm_Type_Size takes a record instead of a number. The type is its first word, and the 5
    // behind it must not change the size: {3, 5} still gives 1 for BYTE.
    const std::uint16_t record[2] = {static_cast<std::uint16_t>(c.type), 5};
    EXPECT_EQ(Asm_Type_Size(record), c.size);
}

INSTANTIATE_TEST_SUITE_P(AllBases, BaseTypes, ::testing::ValuesIn(kBaseSizes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TypeTable, UserTypeSizeComesFromItsBody)
{
    // The members end at byte 5 (two words and a char), yet the type is declared with 6. The
    // expected 6 shows that the size is read from the record and not summed from the members.
    const int t = addType("POINT", 6, {{"x", 5, 0}, {"y", 5, 2}, {"c", 2, 4}});
    // For a user type this gives the general word, not "POINT"; the type's own name is read from
    // its table entry with Name().
    EXPECT_STREQ(Asm_Type_Name(t), "STRUCT");
    EXPECT_EQ(Asm_Type_Size_Of(t), 6);
    EXPECT_EQ(Asm_Type_Size_Of(t + 1), 0);  // no such entry
}

TEST_F(TypeTable, EntriesPastTheFirstPageResolve)
{
    // Each type gets size i + 1, so neighbours differ and a wrong entry shows: index 299 must give
    // 300. Indexes 255 and 256 are the two sides of the page border.
    for (int i = 0; i < 300; ++i)
        addType(("T" + std::to_string(i)).c_str(), static_cast<std::uint16_t>(i + 1), {});
    ASSERT_EQ(Asm_Type_Count(), 300);
    EXPECT_STREQ(Asm_Type_At(299)->Name(), "T299");
    EXPECT_STREQ(Asm_Type_At(255)->Name(), "T255");
    EXPECT_STREQ(Asm_Type_At(256)->Name(), "T256");
    EXPECT_EQ(Asm_Type_Size_Of(kFirstUserType + 299), 300);
    // The index equal to the count is the first one outside the table.
    EXPECT_EQ(Asm_Type_At(300), nullptr);
    EXPECT_EQ(Asm_Type_At(-1), nullptr);
}

TEST_F(TypeTable, PrefixLookupNeedsTheExactLength)
{
    const int t = addType("S", 2, {{"abcd", 3, 0}, {"ABC", 3, 1}});
    const STRUCT_MEMBER* first = members(t);
    // With length 3 only "abc" is compared, in any letter case, and the member's name must have
    // exactly that length. So "abcd", which comes first, is passed over and "ABC" is found. Length
    // 0 stands for the whole string.
    const STRUCT_MEMBER* m = Asm_Find_Member(first, "abcxyz", 3);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(Asm_Member_Name(m), "ABC");
    EXPECT_STREQ(Asm_Member_Name(Asm_Find_Member(first, "ABCD", 0)), "abcd");
    EXPECT_EQ(Asm_Find_Member(first, "ab", 2), nullptr);
    EXPECT_EQ(Asm_Find_Member(first, "abcde", 0), nullptr);
}

TEST_F(TypeTable, AnonymousUnionMembersAreReachable)
{
    MemberShape u{"", 0, 2, kMemberFormAnonymous, 0, {{"lo", 3, 2}, {"word", 5, 2}}};
    const int t = addType("REG", 5, {{"tag", 5, 0}, u, {"after", 3, 4}});
    const STRUCT_MEMBER* first = members(t);
    const STRUCT_MEMBER* w = Asm_Find_Member(first, "WORD", 0);
    ASSERT_NE(w, nullptr);
    // Nested members hold offsets from the start of REG, not of the union: 2 is returned as
    // stored, without the union's own 2 added.
    EXPECT_EQ(w->offset, 2);
    // The member after the anonymous union stays reachable once its list ends.
    const STRUCT_MEMBER* a = Asm_Find_Member(first, "after", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->offset, 4);

    // Navigation: the anonymous member leads into its nested list.
    const STRUCT_MEMBER* anon = Asm_Member_Next(first);
    ASSERT_NE(anon, nullptr);
    EXPECT_STREQ(Asm_Member_Name(anon), "");
    EXPECT_STREQ(Asm_Member_Name(Asm_Member_Next_Deep(anon)), "lo");
    // The deep step enters a list only from the anonymous member itself. From "tag" it stops at
    // that member first, as the plain step does.
    EXPECT_STREQ(Asm_Member_Name(Asm_Member_Next_Deep(first)), "");
    EXPECT_STREQ(Asm_Member_Name(Asm_Member_Next(anon)), "after");
}

TEST_F(TypeTable, EmptyAnonymousListIsPassedOver)
{
    MemberShape u{"", 0, 0, kMemberFormAnonymous, 0, {}};
    const int t = addType("E", 1, {u, {"z", 3, 0, 0, 4}});
    const STRUCT_MEMBER* z = Asm_Find_Member(members(t), "z", 0);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(Asm_Type_Array_Count(z), 4);
    // With no nested member to enter, the deep step goes on to the following member instead of
    // ending the walk.
    EXPECT_STREQ(Asm_Member_Name(Asm_Member_Next_Deep(members(t))), "z");
}

TEST_F(TypeTable, BasesAddTheirOffsets)
{
    const int b1 = addType("B1", 2, {{"x", 3, 0}, {"y", 3, 1}});
    const int b2 = addType("B2", 2, {{"q", 3, 0}, {"z", 3, 1}});
    // A base is a nameless member whose type is the base's number and whose offset is where the
    // base begins inside D.
    const int d = addType("D", 6, {{"", b1, 0, kMemberFormBase},
                                   {"", b2, 2, kMemberFormBase},
                                   {"w", 3, 4}});
    const int e = addType("E2", 8, {{"", d, 2, kMemberFormBase}});
    int offset = 10;
    // The caller's offset is added to, not replaced: 10 plus the 2 of base B2 gives 12. The 1 of z
    // itself stays in the member, so the full position is their sum.
    const STRUCT_MEMBER* z = Asm_Find_Member_Deep(members(d), "z", 0, &offset);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->offset, 1);
    EXPECT_EQ(offset, 12);
    // Through a base of a base.
    offset = 0;
    // D lies at 2 in E2 and B2 at 2 in D, so the bases add up to 4.
    z = Asm_Find_Member_Deep(members(e), "Z", 0, &offset);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(offset, 4);
    // Missing names leave the offset alone.
    offset = 7;
    EXPECT_EQ(Asm_Find_Member_Deep(members(d), "nope", 0, &offset), nullptr);
    EXPECT_EQ(offset, 7);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
}

TEST_F(TypeTable, ABaseThatLeadsBackToItsOwnTypeIsPassedOver)
{
    // The number the next type will get, worked out beforehand because the record has to name
    // itself. Two such bases at different offsets must cause neither endless descent nor an
    // ambiguity report.
    const int self = kFirstUserType + Asm_Type_Count();
    addType("LOOPY", 2, {{"", self, 0, kMemberFormBase}, {"", self, 1, kMemberFormBase}});
    int offset = 0;
    EXPECT_EQ(Asm_Find_Member_Deep(members(self), "x", 0, &offset), nullptr);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
}

class AmbiguousBases : public TypeTable {
protected:
    void SetUp() override
    {
        // Has to come first: it resets the type table, which would drop types added before it.
        TypeTable::SetUp();
        const int b1 = addType("B1", 2, {{"x", 3, 0}});
        const int b2 = addType("B2", 2, {{"x", 3, 0}});
        d_ = addType("D", 4, {{"", b1, 0, kMemberFormBase},
                              {"", b2, 2, kMemberFormBase}});
    }
    int d_ = 0;
};

TEST_F(AmbiguousBases, WithALengthTheAnswerIsQuiet)
{
    int offset = 0;
    // Length 1 cuts "xyz" to "x", which both bases have. The answer is a marker of its own, so a
    // caller that passes a length must tell it apart from null and from a real member.
    EXPECT_EQ(Asm_Find_Member_Deep(members(d_), "xyz", 1, &offset), Asm_Ambiguous_Member());
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
    EXPECT_EQ(g_OutputOk, 1);
}

TEST_F(AmbiguousBases, WithoutALengthThreeErrorsAndTheStatementUnwinds)
{
    int offset = 0;
    STRUCT_MEMBER* result = nullptr;
    // The call leaves by unwinding to runAtLevel, so the assignment never happens and result keeps
    // its null.
    const int code = kvx::runAtLevel(
        [&] { result = Asm_Find_Member_Deep(members(d_), "x", 0, &offset); });
    EXPECT_NE(code, kvx::kLevelCompleted);
    EXPECT_EQ(result, nullptr);
    ASSERT_EQ(g_MessageList.GetCount(), 3);
    EXPECT_EQ(g_MessageList.GetAt(0).text, "'D::x' is ambiguous");
    EXPECT_EQ(g_MessageList.GetAt(1).text, "could be the 'x' in base 'B1' of class 'D'");
    EXPECT_EQ(g_MessageList.GetAt(2).text, "or the 'x' in base 'B2' of class 'D'");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g_MessageList.GetAt(i).type, kMessageError);
    EXPECT_EQ(g_OutputOk, 0);
}

}  // namespace
