// Archive streams: byte layout of tags and texts, round trips, and corrupt or short streams.
#include "platform/archive.h"
#include "shell/paths.h"
#include "shell/services.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A record of the shape the program's persistent objects have: texts and 32-bit numbers.
class TestRecord : public kvx::Serializable {
public:
    std::string name;
    std::int32_t size = 0;
    std::uint16_t flags = 0;

    static const kvx::ArchiveClass kClass;
    const kvx::ArchiveClass* archiveClass() const override { return &kClass; }
    void Serialize(kvx::Archive& ar) override
    {
        if (ar.isStoring())
            ar << name << size << flags;
        else
            ar >> name >> size >> flags;
    }
};

const kvx::ArchiveClass TestRecord::kClass{"TEST_REC", 2,
                                           [] { return std::make_unique<TestRecord>(); }};

// A list of records stored as a count and tagged objects.
class TestList : public kvx::Serializable {
public:
    std::vector<std::shared_ptr<TestRecord>> items;
    void Serialize(kvx::Archive& ar) override
    {
        if (ar.isStoring()) {
            ar.writeCount(items.size());
            for (const auto& it : items)
                ar.writeObject(it.get());
            return;
        }
        std::size_t n = ar.readCount();
        items.clear();
        for (std::size_t i = 0; i < n; ++i) {
            auto ob = std::dynamic_pointer_cast<TestRecord>(ar.readObject(&TestRecord::kClass));
            if (ob == nullptr)
                throw kvx::ArchiveError("not a record");
            items.push_back(ob);
        }
    }
};

TestList sampleList()
{
    TestList list;
    for (int i = 0; i < 3; ++i) {
        auto r = std::make_shared<TestRecord>();
        r->name = "CHIP" + std::to_string(i);
        r->size = 1024 * (i + 1);
        r->flags = static_cast<std::uint16_t>(0xA000 + i);
        list.items.push_back(r);
    }
    return list;
}

Bytes store(kvx::Serializable& ob)
{
    kvx::Archive ar;
    ob.Serialize(ar);
    return ar.bytes();
}

TEST(ArchiveLayout, ClassTagThenReferences)
{
    TestList list = sampleList();
    Bytes b = store(list);
    // Count, new-class tag, schema, name length, name.
    Bytes head = {0x03, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0x08, 0x00,
                  'T',  'E',  'S',  'T',  '_',  'R',  'E',  'C'};
    ASSERT_GE(b.size(), head.size());
    EXPECT_EQ(Bytes(b.begin(), b.begin() + static_cast<long>(head.size())), head);
    // First record: "CHIP0", 1024 as 32-bit little-endian, the 16-bit flags.
    Bytes rec0 = {5, 'C', 'H', 'I', 'P', '0', 0x00, 0x04, 0x00, 0x00, 0x00, 0xA0};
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
    EXPECT_EQ(back.items[0], back.items[2]);
}

struct TextCase {
    const char* name;
    std::size_t length;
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
    kvx::Archive in(Bytes{0xFF, 0xFE, 0xFF, 0x02, 'A', 0x00, 'B', 0x00});
    EXPECT_EQ(in.readString(), "AB");
}

struct CorruptCase {
    const char* name;
    Bytes bytes;
};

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

    static const kvx::ArchiveClass kClass;
    const kvx::ArchiveClass* archiveClass() const override { return &kClass; }
    void Serialize(kvx::Archive& ar) override
    {
        if (ar.isStoring())
            ar.writeObject(child.get());
        else
            child = std::dynamic_pointer_cast<ChainNode>(ar.readObject(&kClass));
    }
};

const kvx::ArchiveClass ChainNode::kClass{"NODE", 1, [] { return std::make_unique<ChainNode>(); }};

// The stream of a chain of depth objects: the class once, then a class reference per object,
// then the null tag.
Bytes chainStream(int depth)
{
    Bytes b = {0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00, 'N', 'O', 'D', 'E'};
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
    EXPECT_THROW(huge.readObject(&ChainNode::kClass), kvx::ArchiveError);
}

TEST(ArchiveNesting, StoringTooDeepAChainFails)
{
    std::vector<std::shared_ptr<ChainNode>> nodes(kvx::kMaxObjectNesting + 1);
    for (std::size_t i = nodes.size(); i-- > 0;) {
        nodes[i] = std::make_shared<ChainNode>();
        if (i + 1 < nodes.size())
            nodes[i]->child = nodes[i + 1];
    }
    kvx::Archive out;
    EXPECT_THROW(out.writeObject(nodes[0].get()), kvx::ArchiveError);
    kvx::Archive fits;
    fits.writeObject(nodes[1].get());
    EXPECT_EQ(fits.bytes(), chainStream(kvx::kMaxObjectNesting));
}

class ArchiveFile : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kvx_arc_XXXXXX";
        folder = ::mkdtemp(tmpl);
        folder += "/";
        Ide_Reset_Services();
        messages.clear();
        IDE_SERVICES s;
        s.messageBox = [this](std::string_view, std::string_view text, unsigned) {
            messages.emplace_back(text);
            return IDOK;
        };
        Ide_Install_Services(s);
    }
    void TearDown() override
    {
        Ide_Reset_Services();
        for (const char* f : {"A.DEF", "EMPTY.DEF", "CUT.DEF"})
            std::remove((folder + f).c_str());
        ::rmdir(folder.c_str());
    }
    std::string folder;
    std::vector<std::string> messages;
};

TEST_F(ArchiveFile, SaveThenLoadThroughTheShell)
{
    TestList list = sampleList();
    ASSERT_EQ(Ide_Save_Object(folder + "A.DEF", list), 1);
    TestList back;
    EXPECT_EQ(Ide_Load_Object(folder + "a.def", back, {&TestRecord::kClass}), 1);
    EXPECT_EQ(back.items.size(), 3u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ArchiveFile, EmptyFileIsAnError)
{
    std::ofstream(folder + "EMPTY.DEF", std::ios::binary).flush();
    TestList back;
    EXPECT_THROW(kvx::loadArchiveFile(folder + "EMPTY.DEF", back), kvx::ArchiveError);
    EXPECT_EQ(Ide_Load_Object(folder + "EMPTY.DEF", back, {&TestRecord::kClass}), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The version are not equal, please contact Tarvo for HELP !!!");
}

TEST_F(ArchiveFile, TruncatedOrMissingFileIsAnError)
{
    TestList list = sampleList();
    Bytes whole = store(list);
    {
        std::ofstream out(folder + "CUT.DEF", std::ios::binary);
        out.write(reinterpret_cast<const char*>(whole.data()),
                  static_cast<std::streamsize>(whole.size() - 3));
    }
    TestList back;
    EXPECT_EQ(Ide_Load_Object(folder + "CUT.DEF", back, {&TestRecord::kClass}), 0);
    EXPECT_EQ(Ide_Load_Object(folder + "MISSING.DEF", back, {&TestRecord::kClass}), 0);
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(ArchiveFile, FailedSaveLeavesTheOldFile)
{
    TestList list = sampleList();
    ASSERT_EQ(Ide_Save_Object(folder + "A.DEF", list), 1);
    // An object without a class cannot be stored: the save fails and the file stays whole.
    class Bad : public kvx::Serializable {
    public:
        TestList inner;
        void Serialize(kvx::Archive& ar) override
        {
            inner.Serialize(ar);
            kvx::Serializable* self = this;
            ar.writeObject(self);
        }
    } bad;
    bad.inner = sampleList();
    EXPECT_EQ(Ide_Save_Object(folder + "A.DEF", bad), 0);
    TestList back;
    EXPECT_EQ(Ide_Load_Object(folder + "A.DEF", back, {&TestRecord::kClass}), 1);
    EXPECT_EQ(back.items.size(), 3u);
}

} // namespace
