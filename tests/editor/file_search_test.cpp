// The Find in Files scan of a whole file: the lines it reports against the lines the
// line-by-line reading gives (CR, LF and CR LF breaks, a last line without a break, letter
// case, whole words, NUL bytes, double-byte characters), and reading files through platform/.
#include "editor/file_search.h"

#include <random>

#include "editor/edit_line.h"
#include "editor/find.h"
#include "platform/file_io.h"
#include "support/editor_fixture.h"

namespace {

using Hits = std::vector<std::pair<int, std::string>>;

Hits scan(std::string_view bytes, std::string_view text, std::uint32_t flags)
{
    Hits out;
    kvx::scanLines(bytes, text, flags,
                   [&out](int line, std::string_view t) { out.emplace_back(line, std::string(t)); });
    return out;
}

// What reading the bytes line by line and matching each line gives.
Hits reference(const std::string& bytes, const std::string& text, std::uint32_t flags)
{
    struct Context {
        const std::string* text;
        std::uint32_t flags;
        int line = 0;
        Hits hits;
    } c{&text, flags, 0, {}};
    Edit_Split_Memory(bytes.data(), bytes.size(),
                      [](const char* t, std::size_t n, void* p) {
                          auto* c = static_cast<Context*>(p);
                          ++c->line;
                          const std::string_view line(t, n);
                          if (kvx::findInLine(line, *c->text, c->flags, 0, n, true) !=
                              std::string_view::npos)
                              c->hits.emplace_back(c->line, std::string(line));
                      },
                      &c);
    return c.hits;
}

class FileSearchTest : public kvxtest::EditorTest {};

TEST_F(FileSearchTest, ReportsEachMatchingLineOnceWithItsNumber)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* text;
        std::uint32_t flags;
        Hits hits;
    };
    const Case cases[] = {
        {"CR LF lines", "a key\r\nnone\r\nkey key\r\n", "key", kFindMatchCase,
         {{1, "a key"}, {3, "key key"}}},
        {"LF, CR and a last line without a break", "x\nkey\rno\r\rkey", "key", kFindMatchCase,
         {{2, "key"}, {5, "key"}}},
        {"letter case folded", "KEY\r\nKey\r\nkex\r\n", "key", 0, {{1, "KEY"}, {2, "Key"}}},
        {"letter case kept", "KEY\r\nKey\r\nkey", "key", kFindMatchCase, {{3, "key"}}},
        {"whole word skips a word that holds it", "cab\r\nabc\r\nab c\r\nx ab", "ab",
         kFindWholeWord, {{3, "ab c"}, {4, "x ab"}}},
        {"a NUL byte inside a line", std::string("a\0key\r\nb", 8), "key", 0,
         {{1, std::string("a\0key", 5)}}},
        {"the text longer than the file", "ke", "key", 0, {}},
        {"a text that no line can hold", "a\r\nb", "a\r\nb", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(scan(c.bytes, c.text, c.flags), c.hits);
        EXPECT_EQ(scan(c.bytes, c.text, c.flags), reference(c.bytes, c.text, c.flags));
    }
}

TEST_F(FileSearchTest, ADoubleByteTrailByteIsNeverTheStartOfAMatch)
{
    kvx::setSystemCodePage(kvx::kCodePageGbk);
    // 0x81 0x41 is one character whose trail byte is "A".
    const std::string bytes = "\x81" "A\r\nA\r\n\x81" "AA";
    EXPECT_EQ(scan(bytes, "A", kFindMatchCase), (Hits{{2, "A"}, {3, "\x81" "AA"}}));
    EXPECT_EQ(scan(bytes, "A", kFindMatchCase), reference(bytes, "A", kFindMatchCase));
}

TEST_F(FileSearchTest, AgreesWithLineByLineReadingOnGeneratedText)
{
    std::mt19937 random(20261226);
    const char pieces[] = {'a', 'b', 'A', 'B', ' ', '\t', '_', '\r', '\n', '\0', '1'};
    for (int round = 0; round < 400; ++round) {
        std::string bytes;
        const int n = static_cast<int>(random() % 60);
        for (int i = 0; i < n; ++i)
            bytes.push_back(pieces[random() % sizeof pieces]);
        std::string text;
        const int m = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < m; ++i)
            text.push_back(pieces[random() % 5]);
        const std::uint32_t flags = (random() % 2 ? kFindMatchCase : 0u) |
                                    (random() % 2 ? kFindWholeWord : 0u);
        SCOPED_TRACE(round);
        ASSERT_EQ(scan(bytes, text, flags), reference(bytes, text, flags));
    }
}

TEST_F(FileSearchTest, FilesAreReadWholeOrRefused)
{
    std::vector<char> buffer{'x'};
    write("a.asm", "key\r\n");
    EXPECT_EQ(kvx::readFileInto(file("a.asm"), buffer, 100), kvx::ReadResult::Read);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "key\r\n");
    EXPECT_EQ(kvx::readFileInto(file("a.asm"), buffer, 4), kvx::ReadResult::TooLarge);
    EXPECT_EQ(kvx::readFileInto(file("missing"), buffer, 100), kvx::ReadResult::Failed);
    EXPECT_EQ(kvx::readFileInto(folder, buffer, 100), kvx::ReadResult::Failed);
    write("empty", "");
    EXPECT_EQ(kvx::readFileInto(file("empty"), buffer, 100), kvx::ReadResult::Read);
    EXPECT_TRUE(buffer.empty());
}

}  // namespace

// A result line: the file, the number and the line with every run of blanks (spaces and tabs,
// leading and trailing ones too) as one space; appended to a buffer that holds earlier lines, it
// leaves them as they were.
TEST(FileSearchResultLine, CollapsesEachRunOfBlanks)
{
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"", ""},
        {"MOV A,#1", "MOV A,#1"},
        {"\t  MOV \t A,#1  ; key\t", " MOV A,#1 ; key "},
        {" ", " "},
        {"a\t\tb", "a b"},
    };
    std::string buffer = "earlier\n";
    for (const Case& c : cases) {
        const std::string want = std::string("dir/a.asm(1234): ") + c.shown;
        EXPECT_EQ(kvx::findResultLine("dir/a.asm", 1234, c.text), want) << c.text;
        const std::size_t before = buffer.size();
        kvx::appendResultLine(buffer, "dir/a.asm", 1234, c.text);
        EXPECT_EQ(buffer.substr(before), want) << c.text;
    }
    EXPECT_EQ(buffer.substr(0, 8), "earlier\n");
    EXPECT_EQ(kvx::collapseBlanks("  x  "), " x ");
}
