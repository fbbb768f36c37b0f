// Syntax colouring of assembler source: the keyword hash built from the assembler's keyword
// tables, the colour classes and the lexer that splits one expanded line into coloured runs.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Colour classes of the editor (background and text colours in g_EditColours).
enum EditColourClass : int {
    kColourNormal = 0,
    kColourComment = 2,
    kColourSelection = 4,
    kColourOptionBlock = 6,
    kColourString = 8,
    kColourNumber = 10,
    kColourKeyword = 12,
    kColourBookmarkedPage = 16,
    kColourCurrentMessage = 18,
};

struct EDIT_COLOUR {
    std::uint32_t background;   // 0xRRGGBB
    std::uint32_t text;
};
// Indexed by the class; odd and unused entries repeat normal text.
extern const EDIT_COLOUR g_EditColours[20];

// The keyword hash: 1024 buckets over the names of the chip-independent keyword tables and
// "ENDM". Built on first use.
inline constexpr int kEditKeywordBuckets = 1024;
inline constexpr int kEditKeywordPoolSize = 192;
// The bucket of a name: the XOR of its upper-cased bytes as 16-bit little-endian pairs, bits
// 0-4 and 8-12 of it.
int Edit_Keyword_Bucket(std::string_view name);
// True when the word is a keyword, compared without regard to letter case.
bool Edit_Is_Keyword(std::string_view word);
// Number of names in the hash.
int Edit_Keyword_Count();

// One run of a line in one colour class: columns [start, start + length).
struct EditColourRun {
    int start;
    int length;
    int colourClass;
};

// Colours an expanded line (tabs already spaces, so a byte is a column) that begins in the
// given lexer state (bits 29-31 of the line state). Runs cover the text from column 0 to its
// end (or to limit, when the line is longer), adjacent runs of one class merged.
void Edit_Colour_Line(std::string_view text, std::uint32_t state,
                      std::vector<EditColourRun>& runs, std::size_t limit = SIZE_MAX);
