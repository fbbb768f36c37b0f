// Syntax colouring: keywords from the assembler's tables in any letter case, numbers, comments,
// strings, code-option blocks and double-byte text.
#include "editor/colour_lexer.h"

#include <gtest/gtest.h>

#include "editor/edit_line.h"
#include "platform/codepage.h"

namespace {

// One letter per column: . normal, k keyword, n number, c comment, s string, o option block.
std::string classes(std::string_view text, std::uint32_t state = 0)
{
    std::vector<EditColourRun> runs;
    Edit_Colour_Line(text, state, runs);
    std::string out;
    for (const EditColourRun& r : runs) {
        // Each run has to start where the letters collected so far end, so a gap or an overlap
        // between runs fails here even if the final string happens to look right.
        EXPECT_EQ(r.start, static_cast<int>(out.size())) << text;
        // The question mark survives only for a class the switch does not list, which then shows
        // up as a mismatch in the compared string.
        char letter = '?';
        switch (r.colourClass) {
        case kColourNormal: letter = '.'; break;
        case kColourKeyword: letter = 'k'; break;
        case kColourNumber: letter = 'n'; break;
        case kColourComment: letter = 'c'; break;
        case kColourString: letter = 's'; break;
        case kColourOptionBlock: letter = 'o'; break;
        }
        out.append(static_cast<std::size_t>(r.length), letter);
    }
    return out;
}

// The state is what the lexer carries in from the line before; expected holds one letter per byte,
// so a double-byte character takes two.
struct ColourCase {
    const char* text;
    std::uint32_t state;
    const char* expected;
};

class ColourLexer : public ::testing::TestWithParam<ColourCase> {
protected:
    // GBK makes the pair d6 d0 in the table one character; the code page is global, so TearDown
    // puts the environment's back.
    void SetUp() override { kvx::setSystemCodePage(kvx::kCodePageGbk); }
    void TearDown() override { kvx::setSystemCodePage(kvx::codePageFromEnvironment()); }
};

TEST_P(ColourLexer, ColoursEachColumn)
{
    const ColourCase& c = GetParam();
    EXPECT_EQ(classes(c.text, c.state), c.expected) << c.text;
}

// Hex digits count as a number only with a prefix or suffix: "0FF 12AB 12h" gives nine dots, then
// nnn for "12h". A double-byte character touching a keyword or digit joins its word, so neither is
// coloured. In an option block, "EQU 5 " is six o's and the comment still gets its c's.
const ColourCase kCases[] = {
    {"X EQU 5", 0, "..kkk.n"},
    {"x equ 5", 0, "..kkk.n"},
    {"  include a.inc", 0, "..kkkkkkk......"},
    {"0x1F 0FFH 123", 0, "nnnn.nnnn.nnn"},
    {"0FF 12AB 12h", 0, ".........nnn"},
    {"AB12 5x", 0, "......."},
    {"MOV A,#5 ; EQU 7", 0, ".........ccccccc"},   // "#5" is a word,
    {"a // EQU", 0, "..cccccc"},
    {"a /* EQU */ EQU", 0, "..ccccccccc.kkk"},
    {"still */ EQU", kLineInComment, "cccccccc.kkk"},
    {"end\" EQU", kLineInString, "ssss.kkk"},
    {"\"EQU 5", 0, "ssssss"},
    {"DW \"a;b\" 3", 0, "kk.sssss.n"},
    {"EQU 5 ; x", kLineInOptionBlock, "ooooooccc"},
    {"EQU \xd6\xd0 5", 0, "kkk....n"},
    {"EQU\xd6\xd0", 0, "....."},
    {"7\xd6\xd0", 0, "..."},
    {"ENDM", 0, "kkkk"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ColourLexer, ::testing::ValuesIn(kCases));

TEST(KeywordHash, HoldsTheAssemblerTablesInTheirBuckets)
{
    EXPECT_GT(Edit_Keyword_Count(), 20);
    EXPECT_LE(Edit_Keyword_Count(), kEditKeywordPoolSize + 1);
    for (const char* name : {"INCLUDE", "macro", "Endm", ".REASSEMBLY", "@INT"})
        EXPECT_TRUE(Edit_Is_Keyword(name)) << name;
    for (const char* name : {"INCLUD", "INCLUDEX", "LABEL", ""})
        EXPECT_FALSE(Edit_Is_Keyword(name)) << name;
    // Bits 0-4 and 8-12 of the XOR of the little-endian pairs: "AB" is 0x4241.
    EXPECT_EQ(Edit_Keyword_Bucket("AB"), ((0x4241 >> 3) & 0x3E0) | (0x4241 & 0x1F));
    EXPECT_EQ(Edit_Keyword_Bucket("ab"), Edit_Keyword_Bucket("AB"));
    // An odd last character is mixed in alone, through its low five bits: "AB" falls in bucket
    // 0x40 | 1 = 65, 'C' & 0x1F is 3, and 65 ^ 3 gives 66.
    EXPECT_EQ(Edit_Keyword_Bucket("ABC"), Edit_Keyword_Bucket("AB") ^ ('C' & 0x1F));
}

}  // namespace
