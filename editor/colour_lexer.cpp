// Syntax colouring: keyword hash and colouring lexer.
#include "editor/colour_lexer.h"

#include <array>
#include <cstring>

#include "asm/keywords.h"
#include "asm/lexer.h"
#include "editor/edit_line.h"
#include "platform/codepage.h"
#include "services/editor_services.h"

//                                            class  background  text
const EDIT_COLOUR g_EditColours[20] = {
    {0xFFFFFF, 0x000000}, {0xFFFFFF, 0x000000},   //  0 normal text, blank filling
    {0xFFFFFF, 0x008000}, {0xFFFFFF, 0x000000},   //  2 comments
    {0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000},   //  4 selection
    {0xFFFFFF, 0x808080}, {0xFFFFFF, 0x000000},   //  6 inside a code-option block
    {0xFFFFFF, 0xFF0000}, {0xFFFFFF, 0x000000},   //  8 strings
    {0xFFFFFF, 0xC08000}, {0xFFFFFF, 0x000000},   // 10 numbers
    {0xFFFFFF, 0x0000FF}, {0xFFFFFF, 0x000000},   // 12 keywords
    {0xFFFFFF, 0x000000}, {0xFFFFFF, 0x000000},   // 14 unused
    {0x80FFFF, 0x000000}, {0xFFFFFF, 0x000000},   // 16 bookmarked line of an output page
    {0x000080, 0xFFFFFF}, {0xFFFFFF, 0x000000},   // 18 current message line of a page
};

namespace {

// Chained hash in fixed arrays: heads holds the pool index of a bucket's first record, next the
// index that follows it, and -1 ends a chain. Entries of next are set just for linked records, so
// reach them from a head.
struct KeywordHash {
    std::array<int, kEditKeywordBuckets> heads{};
    EDIT_KEYWORD pool[kEditKeywordPoolSize + 1];   // the last record is "ENDM"
    int next[kEditKeywordPoolSize + 1];
    int count = 0;

    KeywordHash()
    {
        heads.fill(-1);
        int freeCount = kEditKeywordPoolSize;
        // The pool is filled from the top downwards and freeCount comes back as the lowest index
        // in use, which is why the linking loop runs from the last record down to it. ENDM takes
        // the extra record above the rest.
        Asm_Collect_Keyword_Names(pool, &freeCount);
        pool[kEditKeywordPoolSize].name = "ENDM";
        for (int i = kEditKeywordPoolSize; i >= freeCount; --i) {
            EDIT_KEYWORD& k = pool[i];
            if (k.name == nullptr)
                continue;
            k.length = static_cast<int>(std::strlen(k.name));
            const int bucket = Edit_Keyword_Bucket(k.name);
            next[i] = heads[static_cast<std::size_t>(bucket)];
            heads[static_cast<std::size_t>(bucket)] = i;
            ++count;
        }
    }
};

// The hash is built by the first call and then stays constant, so the keyword names must be in
// place before that; a later change to them would not show up here.
const KeywordHash& keywordHash()
{
    static const KeywordHash hash;
    return hash;
}

unsigned char upper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

bool equalNoCase(std::string_view a, const char* b, int length)
{
    if (static_cast<int>(a.size()) != length)
        return false;
    for (int i = 0; i < length; ++i)
        if (upper(static_cast<unsigned char>(a[static_cast<std::size_t>(i)])) !=
            upper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::uint32_t charClass(unsigned char c)
{
    return g_CharClass[c];
}

bool isWordStart(unsigned char c)
{
    return !kvx::isLeadByte(c) && (charClass(c) & (kCharLetter | kCharStatementStart)) != 0;
}

bool isWordPart(unsigned char c)
{
    return !kvx::isLeadByte(c) && (charClass(c) & (kCharLetter | kCharDigit)) != 0;
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(unsigned char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Collects runs, merging neighbours of one class.
struct RunSink {
    std::vector<EditColourRun>& runs;
    void add(std::size_t start, std::size_t end, int cls)
    {
        if (end <= start)
            return;
        // Neighbours join when the last run ends exactly where the new one begins: columns 0 to 3
        // and then 3 to 4 of the same class leave one run {0, 4}.
        if (!runs.empty() && runs.back().colourClass == cls &&
            static_cast<std::size_t>(runs.back().start + runs.back().length) == start) {
            runs.back().length += static_cast<int>(end - start);
            return;
        }
        runs.push_back({static_cast<int>(start), static_cast<int>(end - start), cls});
    }
};

// End of a number at i, or 0 when the characters there are no number.
std::size_t numberEnd(std::string_view t, std::size_t i)
{
    const auto at = [&t](std::size_t k) { return k < t.size() ? static_cast<unsigned char>(t[k]) : 0; };
    if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X') && isHexDigit(at(i + 2))) {
        std::size_t j = i + 2;
        while (isHexDigit(at(j)))
            ++j;
        return j;
    }
    std::size_t j = i;
    while (isDigit(at(j)))
        ++j;
    std::size_t k = j;
    // A number that runs on in hex digits counts when it closes with H. 1Fh gives j = 1, k = 2 and
    // the result 3; 12 gives 2; 12AB has no H and k differs from j, so the result is 0.
    while (isHexDigit(at(k)))
        ++k;
    if (at(k) == 'H' || at(k) == 'h')
        return k + 1;
    return k == j ? j : 0;
}

// Index just after the closing text (or the end of the line).
std::size_t closeAfter(std::string_view t, std::size_t from, std::string_view close)
{
    const std::size_t at = t.find(close, from);
    return at == std::string_view::npos ? t.size() : at + close.size();
}

}  // namespace

// Packs ten bits of the XOR into 0 to 1023. For ENDM the pairs are 0x4E45 and 0x4D44, their XOR is
// 0x0301, bits 8-12 shift down to 0x60 and the low five bits give 1, so the bucket is 0x61. An odd
// last byte forms a pair with a zero high byte.
int Edit_Keyword_Bucket(std::string_view name)
{
    unsigned h = 0;
    for (std::size_t i = 0; i < name.size(); i += 2) {
        unsigned pair = upper(static_cast<unsigned char>(name[i]));
        if (i + 1 < name.size())
            pair |= static_cast<unsigned>(upper(static_cast<unsigned char>(name[i + 1]))) << 8;
        h ^= pair;
    }
    return static_cast<int>(((h >> 3) & 0x3E0) | (h & 0x1F));
}

bool Edit_Is_Keyword(std::string_view word)
{
    const KeywordHash& hash = keywordHash();
    // Different words can share a bucket, since XOR loses the order of the pairs, so candidates
    // are still compared in full.
    for (int i = hash.heads[static_cast<std::size_t>(Edit_Keyword_Bucket(word))]; i >= 0;
         i = hash.next[i]) {
        const EDIT_KEYWORD& k = hash.pool[i];
        if (equalNoCase(word, k.name, k.length))
            return true;
    }
    return false;
}

int Edit_Keyword_Count()
{
    return keywordHash().count;
}

void Edit_Colour_Line(std::string_view text, std::uint32_t state,
                      std::vector<EditColourRun>& runs, std::size_t limit)
{
    runs.clear();
    if (limit < text.size())
        text = text.substr(0, limit);
    RunSink sink{runs};
    const int base = (state & kLineInOptionBlock) ? kColourOptionBlock : kColourNormal;
    const std::size_t n = text.size();
    std::size_t i = 0;
    // The text up to the closing mark belongs to a comment or string opened on an earlier line.
    // When the mark is missing, i becomes n and the main loop is skipped.
    if (state & kLineInComment) {
        i = closeAfter(text, 0, "*/");
        sink.add(0, i, kColourComment);
    } else if (state & kLineInString) {
        i = closeAfter(text, 0, "\"");
        sink.add(0, i, kColourString);
    }
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        const unsigned char c1 = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
        std::size_t end = i + 1;
        int cls = base;
        if ((c == '/' && c1 == '/') || c == ';') {
            end = n;
            cls = kColourComment;
        } else if (c == '/' && c1 == '*') {
            end = closeAfter(text, i + 2, "*/");
            cls = kColourComment;
        } else if (c == '"') {
            end = closeAfter(text, i + 1, "\"");
            cls = kColourString;
        } else if (kvx::isLeadByte(c)) {
            // Both bytes are taken together, so a trail byte that equals a quote or a letter is
            // not read as one.
            end = std::min(n, i + 2);
        } else if (isWordStart(c)) {
            end = i + 1;
            while (end < n && isWordPart(static_cast<unsigned char>(text[end])))
                ++end;
            // A word that runs straight into a double-byte character is part of a longer name, so
            // it is not looked up as a keyword.
            const bool intoDoubleByte = end < n && kvx::isLeadByte(static_cast<unsigned char>(text[end]));
            if (!intoDoubleByte && base == kColourNormal && Edit_Is_Keyword(text.substr(i, end - i)))
                cls = kColourKeyword;
        } else if (isDigit(c)) {
            const std::size_t num = numberEnd(text, i);
            const unsigned char after = num != 0 && num < n ? static_cast<unsigned char>(text[num]) : 0;
            const bool joined = num != 0 && num < n &&
                                (kvx::isLeadByte(after) || (charClass(after) & (kCharLetter | kCharDigit)));
            // A number followed directly by a letter, a digit or a double-byte character is no
            // number. The whole run is then passed over in the base class, so that its tail is not
            // taken for a keyword: 12AB becomes one plain run of four columns.
            if (num != 0 && !joined) {
                end = num;
                if (base == kColourNormal)
                    cls = kColourNumber;
            } else {
                end = i + 1;
                while (end < n && isWordPart(static_cast<unsigned char>(text[end])))
                    ++end;
            }
        }
        sink.add(i, std::min(end, n), cls);
        i = end;
    }
}
