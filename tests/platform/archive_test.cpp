// Archive streams: byte layout of tags and texts, round trips, and corrupt or short streams.
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/archive_records.h"

namespace {

using namespace kvx::test;

// Fixes the byte offsets of the stream, which a round trip alone cannot do, as a changed writer
// and reader could still agree with each other.
TEST(ArchiveLayout, ClassTagThenReferences)
{
    TestList list = sampleList();
    Bytes b = store(list);
    // Count, new-class tag, schema, name length, name.
    Bytes head = {0x03, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0x08, 0x00,
                  'T',  'E',  'S',  'T',  '_',  'R',  'E',  'C'};
    // The 16 bytes are 2 each for count, tag, schema and name length, then 8 for the name; the
    // size is checked before the slice is taken.
    ASSERT_GE(b.size(), head.size());
    EXPECT_EQ(Bytes(b.begin(), b.begin() + static_cast<long>(head.size())), head);
    // First record: "CHIP0", 1024 as 32-bit little-endian, the 16-bit flags.
    Bytes rec0 = {5, 'C', 'H', 'I', 'P', '0', 0x00, 0x04, 0x00, 0x00, 0x00, 0xA0};
    // The record takes 12 bytes: 1 for the length, 5 of text, 4 of size and 2 of flags, so it ends
    // at offset 28. The size 1024 is 0x400, hence 00 04 00 00.
    EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 28), rec0);
    // Later objects name the class by its index 1.
    EXPECT_EQ(b[28], 0x01);
    EXPECT_EQ(b[29], 0x80);
}

TEST(ArchiveRoundTrip, ListComesBackEqual)
{
    TestList list = sampleList();
    kvx::Archive in(store(list));
    TestList back;
    back.Serialize(in);
    ASSERT_EQ(back.items.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.items[i]->name, list.items[i]->name);
        EXPECT_EQ(back.items[i]->size, list.items[i]->size);
        EXPECT_EQ(back.items[i]->flags, list.items[i]->flags);
    }
    // Nothing may be left over, so the loader consumes exactly what the writer produced.
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(ArchiveRoundTrip, ObjectStoredTwiceComesBackShared)
{
    TestList list = sampleList();
    list.items[2] = list.items[0];
    Bytes b = store(list);
    kvx::Archive in(b);
    TestList back;
    back.Serialize(in);
    ASSERT_EQ(back.items.size(), 3u);
    // Compares the pointers, not the contents: the second occurrence must resolve to the object
    // already loaded, not to an equal copy.
    EXPECT_EQ(back.items[0], back.items[2]);
}

struct TextCase {
    const char* name;
    std::size_t length;
    // Lengths up to 254 take one byte. From 255 an FF escape and 16 bits follow, so 255 gives FF
    // FF 00. The 16-bit value FFFE marks wide text, so that length already needs the 32-bit form.
    Bytes prefix;
};

const TextCase kTextCases[] = {
    {"Empty", 0, {0x00}},
    {"Short", 254, {0xFE}},
    {"FirstSixteenBit", 255, {0xFF, 0xFF, 0x00}},
    {"LastSixteenBit", 0xFFFD, {0xFF, 0xFD, 0xFF}},
    {"ThirtyTwoBit", 0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
};

class ArchiveText : public testing::TestWithParam<TextCase> {};

TEST_P(ArchiveText, PrefixAndRoundTrip)
{
    const TextCase& c = GetParam();
    std::string text(c.length, 'x');
    // A different last character exposes a text that comes back shifted or cut; the empty text has
    // no last character to set.
    if (!text.empty())
        text.back() = 'y';
    kvx::Archive out;
    out.writeString(text);
    const Bytes& b = out.bytes();
    ASSERT_EQ(b.size(), c.prefix.size() + c.length);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + static_cast<long>(c.prefix.size())), c.prefix);
    kvx::Archive in(b);
    EXPECT_EQ(in.readString(), text);
}

INSTANTIATE_TEST_SUITE_P(Archive, ArchiveText, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& i) { return i.param.name; });

TEST(ArchiveText, WideTextIsConvertedToBytes)
{
    // FF FE FF announces wide text and 02 counts characters, not bytes, so four bytes follow and
    // yield two letters.
    kvx::Archive in(Bytes{0xFF, 0xFE, 0xFF, 0x02, 'A', 0x00, 'B', 0x00});
    EXPECT_EQ(in.readString(), "AB");
}

struct CorruptCase {
    const char* name;
    Bytes bytes;
};

// Each stream is well formed up to a single break. For example, 05 80 refers to class index 5
// before any class was defined, and the last case claims a text of 0xFFFFFFFF bytes with none
// following.
const CorruptCase kCorruptCases[] = {
    {"NoCount", {0x01}},
    {"CountBeyondStream", {0x10, 0x00, 0xFF, 0xFF}},
    {"UnknownClass", {0x01, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0x03, 0x00, 'A', 'B', 'C'}},
    {"WrongSchema",
     {0x01, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x08, 0x00, 'T', 'E', 'S', 'T', '_', 'R', 'E', 'C'}},
    {"ClassNameTooLong", {0x01, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0x40, 0x00}},
    {"ClassNameBeyondStream", {0x01, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0x08, 0x00, 'T', 'E'}},
    {"ReferenceToUnknownClass", {0x01, 0x00, 0x05, 0x80}},
    {"ReferenceToUnknownObject", {0x01, 0x00, 0x07, 0x00}},
    {"TextLongerThanStream",
     {0x01, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0x08, 0x00, 'T', 'E', 'S', 'T', '_', 'R', 'E', 'C',
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
};

class ArchiveCorrupt : public testing::TestWithParam<CorruptCase> {};

TEST_P(ArchiveCorrupt, LoadThrows)
{
    kvx::Archive in(GetParam().bytes);
    TestList list;
    // Only the archive's own error passes; another exception type, such as a failed allocation
    // from a huge length, fails the test.
    EXPECT_THROW(list.Serialize(in), kvx::ArchiveError);
}

INSTANTIATE_TEST_SUITE_P(Archive, ArchiveCorrupt, testing::ValuesIn(kCorruptCases),
                         [](const testing::TestParamInfo<CorruptCase>& i) {
                             return i.param.name;
                         });

TEST(ArchiveCorrupt, EveryTruncationThrows)
{
    TestList list = sampleList();
    Bytes whole = store(list);
    // Stops one short of the full size, because the whole stream is the one length that loads.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        kvx::Archive in(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
        TestList back;
        EXPECT_THROW(back.Serialize(in), kvx::ArchiveError) << "cut at " << n;
    }
}

// An object that holds another object of its own class, as a chain.
class ChainNode : public kvx::Serializable {
public:
    std::shared_ptr<ChainNode> child;

    // Only declared here: the factory in its definition creates a ChainNode, so it is defined
    // after the class is complete.
    static const kvx::ArchiveClass kClass;
    const kvx::ArchiveClass* archiveClass() const override { return &kClass; }
    void Serialize(kvx::Archive& ar) override
    {
        // Storing and loading both recurse through the archive, one level per child. A null child
        // is still written, as the tag that ends the recursion on loading.
        if (ar.isStoring())
            ar.writeObject(child.get());
        else
            child = std::dynamic_pointer_cast<ChainNode>(ar.readObject(&kClass));
    }
};

// The name and schema must match the opening bytes built by chainStream, or its streams would be
// refused for the wrong reason.
const kvx::ArchiveClass ChainNode::kClass{"NODE", 1, [] { return std::make_unique<ChainNode>(); }};

// The stream of a chain of depth objects: the class once, then a class reference per object,
// then the null tag.
Bytes chainStream(int depth)
{
    Bytes b = {0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00, 'N', 'O', 'D', 'E'};
    // Starts at 1 because the class record above already stands for the first object. A depth of 3
    // gives 10 + 2 * 2 + 2 = 16 bytes.
    for (int i = 1; i < depth; ++i) {
        b.push_back(0x01);
        b.push_back(0x80);
    }
    b.push_back(0x00);
    b.push_back(0x00);
    return b;
}

TEST(ArchiveNesting, ChainWithinTheBoundComesBack)
{
    kvx::Archive in(chainStream(kvx::kMaxObjectNesting));
    std::shared_ptr<kvx::Serializable> top = in.readObject(&ChainNode::kClass);
    int depth = 0;
    // Walks by raw pointer while top keeps the whole chain alive.
    for (auto* n = dynamic_cast<ChainNode*>(top.get()); n != nullptr; n = n->child.get())
        ++depth;
    EXPECT_EQ(depth, kvx::kMaxObjectNesting);
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(ArchiveNesting, DeeperStreamIsRefusedNotOverflowed)
{
    kvx::Archive in(chainStream(kvx::kMaxObjectNesting + 1));
    EXPECT_THROW(in.readObject(&ChainNode::kClass), kvx::ArchiveError);
    // A stream of millions of nested objects ends the same way.
    kvx::Archive huge(chainStream(2000000));
    // The stream is about 4 MB; without a bound, reading it would recurse two million levels and
    // exhaust the stack.
    EXPECT_THROW(huge.readObject(&ChainNode::kClass), kvx::ArchiveError);
}

TEST(ArchiveNesting, StoringTooDeepAChainFails)
{
    std::vector<std::shared_ptr<ChainNode>> nodes(kvx::kMaxObjectNesting + 1);
    // Runs from the last node to the first so each child exists before its parent links to it; the
    // test precedes the decrement, so the unsigned index ends cleanly after 0.
    for (std::size_t i = nodes.size(); i-- > 0;) {
        nodes[i] = std::make_shared<ChainNode>();
        if (i + 1 < nodes.size())
            nodes[i]->child = nodes[i + 1];
    }
    kvx::Archive out;
    EXPECT_THROW(out.writeObject(nodes[0].get()), kvx::ArchiveError);
    kvx::Archive fits;
    // Starting at the second node leaves exactly the permitted depth, and a fresh archive keeps
    // the refused attempt out of the compared bytes.
    fits.writeObject(nodes[1].get());
    EXPECT_EQ(fits.bytes(), chainStream(kvx::kMaxObjectNesting));
}

} // namespace
