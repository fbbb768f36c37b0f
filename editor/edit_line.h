// Lines of an editor document: the line record, the owning line list, the display width with
// the lexer state carried from line to line, and the line splitter of files and memory blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// State bits of a line.
inline constexpr std::uint32_t kLineSlotMask = 0x3FF;             // bits 0-9: marker slot 1..1020
inline constexpr std::uint32_t kLineBookmark = 1u << 24;
inline constexpr std::uint32_t kLineInString = 1u << 29;
inline constexpr std::uint32_t kLineInComment = 1u << 30;
inline constexpr std::uint32_t kLineInOptionBlock = 1u << 31;
inline constexpr std::uint32_t kLineLexerBits = kLineInString | kLineInComment | kLineInOptionBlock;

// One line of text, without its line break. The text holds the file's bytes as read (any byte,
// NUL included).
struct EDIT_LINE {
    std::string text;
    int width = 0;              // display columns
    std::uint32_t state = 0;    // marker slot, bookmark, lexer state at the line's start
    int number = 0;             // number as of the last load or save; 0 for a line made since
};

// The lines of a document, first to last; owns them, so that views may keep pointers to the
// lines that survive an edit or a reload.
class CEditLineList {
public:
    CEditLineList() = default;
    ~CEditLineList() { clear(); }
    CEditLineList(const CEditLineList&) = delete;
    CEditLineList& operator=(const CEditLineList&) = delete;

    int size() const { return static_cast<int>(lines.size()); }
    bool empty() const { return lines.empty(); }
    EDIT_LINE* at(int i) const { return lines[static_cast<std::size_t>(i)]; }
    EDIT_LINE* operator[](int i) const { return at(i); }
    // Index of a line of this list, -1 when it is not one.
    int indexOf(const EDIT_LINE* line) const;

    EDIT_LINE* append(std::string text = {});
    EDIT_LINE* insert(int before, std::string text = {});
    void remove(int i);
    void removeFrom(int i);   // every line from i to the end
    void clear();

    std::vector<EDIT_LINE*>::const_iterator begin() const { return lines.begin(); }
    std::vector<EDIT_LINE*>::const_iterator end() const { return lines.end(); }

private:
    std::vector<EDIT_LINE*> lines;
};

// Returns the line's display width for the tab width and advances the lexer state (bits 29-31)
// from the line's start to its end.
int Edit_Line_Width_And_State(std::string_view line, std::uint32_t& state, int tabWidth);

// Receives one line: its bytes (NUL-terminated; a line may itself hold NUL bytes, so the length
// counts), the length and the caller's context.
using EDIT_LINE_CALLBACK = void (*)(const char* text, std::size_t length, void* context);

// Size of one read block of the splitter.
inline constexpr std::size_t kSplitBlockSize = 65535;

// Splits a file (read in blocks, descrambled with the key block from the position start when a
// key block is given) or, with no file, the memory block data/length into lines at CR, LF and
// CR LF. A CR LF pair split across two blocks is one line break; an unterminated last line is
// delivered, no empty line after a final break. Returns false when the file could not be read
// to its end.
bool Edit_Split_Lines(std::FILE* file, const unsigned char* keyBlock, std::uint32_t start,
                      EDIT_LINE_CALLBACK callback, void* context);
bool Edit_Split_Memory(const char* data, std::size_t length, EDIT_LINE_CALLBACK callback,
                       void* context);
bool Edit_Split_File_Lines(std::FILE* file, EDIT_LINE_CALLBACK callback, void* context);
