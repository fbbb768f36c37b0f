// Lines of an editor document: line list, display width and carried lexer state, line splitter.
#include "editor/edit_line.h"

#include <cstring>

#include "editor/protected_source.h"
#include "platform/codepage.h"

// Compares pointers, not text, in a linear search, so two lines with equal text stay distinct; -1
// means the line is not in this list.
int CEditLineList::indexOf(const EDIT_LINE* line) const
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line)
            return static_cast<int>(i);
    return -1;
}

EDIT_LINE* CEditLineList::append(std::string text)
{
    return insert(size(), std::move(text));
}

// The list owns the lines it allocates here. The index may run from 0 to size(), and size()
// appends, which is how append() works.
EDIT_LINE* CEditLineList::insert(int before, std::string text)
{
    auto* line = new EDIT_LINE;
    line->text = std::move(text);
    lines.insert(lines.begin() + before, line);
    return line;
}

// Frees the line as well as its slot, so pointers to it become invalid and later lines move down
// by one index.
void CEditLineList::remove(int i)
{
    delete lines[static_cast<std::size_t>(i)];
    lines.erase(lines.begin() + i);
}

// Keeps the first i lines and frees the rest; i must lie between 0 and size(), where size()
// removes nothing.
void CEditLineList::removeFrom(int i)
{
    for (std::size_t k = static_cast<std::size_t>(i); k < lines.size(); ++k)
        delete lines[k];
    lines.resize(static_cast<std::size_t>(i));
}

void CEditLineList::clear()
{
    removeFrom(0);
}

namespace {

// The index must not exceed the line's length, or substr throws. A tail shorter than the marker
// simply compares unequal.
bool matchesAt(std::string_view line, std::size_t i, std::string_view what)
{
    return line.substr(i, what.size()) == what;
}

}  // namespace

// Returns the display width and updates the state in place, so lines must be passed in document
// order, each starting with the state its predecessor left.
int Edit_Line_Width_And_State(std::string_view line, std::uint32_t& state, int tabWidth)
{
    if (tabWidth <= 0)
        tabWidth = 8;
    int column = 0;
    bool onlyBlanks = true;
    bool restIsComment = false;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '\t') {
            // Moves to the next tab stop, always at least one column: with width 8, column 3 goes
            // to 8 and column 8 goes to 16.
            column = (column / tabWidth + 1) * tabWidth;
            continue;
        }
        if (kvx::isLeadByte(c)) {
            column += 2;
            onlyBlanks = false;
            // Skipping the trail byte also keeps it from being taken for a quote, slash or
            // semicolon.
            ++i;   // the trail byte; a lead byte at the end ends the scan
            continue;
        }
        ++column;
        // The rest of a line comment still counts towards the width but can no longer change the
        // state.
        if (restIsComment)
            continue;
        if (state & kLineInComment) {
            if (c == '*' && i + 1 < n && line[i + 1] == '/') {
                state &= ~kLineInComment;
                ++column;
                ++i;
            }
            continue;
        }
        if (state & kLineInString) {
            onlyBlanks = false;
            if (c == '"')
                state &= ~kLineInString;
            continue;
        }
        if (c == '/' && i + 1 < n && line[i + 1] == '/') {
            // The marker counts only when nothing but blanks precedes the slashes, which is why
            // onlyBlanks is cleared at the end of the loop body, after this test.
            if (onlyBlanks && matchesAt(line, i + 2, "{{TARVO_"))
                state |= kLineInOptionBlock;
            else if (onlyBlanks && matchesAt(line, i + 2, "}}TARVO_"))
                state &= ~kLineInOptionBlock;
            restIsComment = true;
        } else if (c == '/' && i + 1 < n && line[i + 1] == '*') {
            state |= kLineInComment;
            ++column;
            ++i;
        } else if (c == ';') {
            restIsComment = true;
        } else if (c == '"') {
            state |= kLineInString;
        }
        if (c != ' ')
            onlyBlanks = false;
    }
    return column;
}

namespace {

// Accumulates the bytes of the line being split and delivers finished lines.
struct Splitter {
    EDIT_LINE_CALLBACK callback;
    void* context;
    std::string pending;
    bool skipLf = false;   // a CR ended the last block: an LF starting the next belongs to it

    // A line that ends at data[length], where its terminator stood: the terminator is replaced
    // by NUL in place, so that no copy is made.
    void deliver(char* data, std::size_t length)
    {
        // With nothing held over, the callback gets a pointer straight into the block; otherwise
        // the held bytes and this piece are joined first. Either buffer is reused, so the text is
        // valid only during the call.
        if (pending.empty()) {
            data[length] = '\0';
            callback(data, length, context);
            return;
        }
        pending.append(data, length);
        callback(pending.c_str(), pending.size(), context);
        pending.clear();
    }

    // Takes blocks cut at any byte. "ab\r" followed by "\ncd" delivers "ab" once, drops the LF and
    // holds "cd" for the next block or finish().
    void feed(char* data, std::size_t n)
    {
        std::size_t i = 0;
        if (skipLf && n > 0 && data[0] == '\n')
            i = 1;
        skipLf = false;
        std::size_t start = i;
        for (; i < n; ++i) {
            const char c = data[i];
            if (c != '\r' && c != '\n')
                continue;
            const bool crLf = c == '\r' && i + 1 < n && data[i + 1] == '\n';
            deliver(data + start, i - start);
            data[i] = c;   // the block stays as read for a CR LF test below
            if (crLf)
                data[i + 1] = '\n';
            if (c == '\r') {
                if (i + 1 < n && data[i + 1] == '\n')
                    ++i;
                else if (i + 1 == n)
                    skipLf = true;
            }
            start = i + 1;
        }
        pending.append(data + start, n - start);
    }

    // Delivers a last line that has no terminator. Text ending in a line break gives no extra
    // empty line: "a\n" is one line.
    void finish()
    {
        if (!pending.empty())
            callback(pending.c_str(), pending.size(), context);
        pending.clear();
    }
};

}  // namespace

// Reads from the file's current position and leaves the file open; start only sets the position
// given to scrambleBytes. The callback must not begin another file split on the same thread,
// because both would use the same block.
bool Edit_Split_Lines(std::FILE* file, const unsigned char* keyBlock, std::uint32_t start,
                      EDIT_LINE_CALLBACK callback, void* context)
{
    if (file == nullptr)
        return false;
    Splitter splitter{callback, context, {}, false};
    // One read block per thread, with room for the NUL after a line that ends the block.
    thread_local std::vector<char> block(kSplitBlockSize + 1);
    std::uint32_t position = start;
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, kSplitBlockSize, file);
        if (got == 0)
            break;
        if (keyBlock != nullptr)
            kvx::scrambleBytes(keyBlock, position, reinterpret_cast<unsigned char*>(block.data()),
                               got);
        // Advances by the bytes read, so the next block is unscrambled at the position where this
        // one ended.
        position += static_cast<std::uint32_t>(got);
        splitter.feed(block.data(), got);
        if (got < kSplitBlockSize)
            break;
    }
    splitter.finish();
    // A short read ends the loop for both end of file and error, and this tells them apart. On
    // failure, the lines read so far have already been delivered.
    return std::ferror(file) == 0;
}

bool Edit_Split_Memory(const char* data, std::size_t length, EDIT_LINE_CALLBACK callback,
                       void* context)
{
    if (data == nullptr || length == 0)
        return true;
    Splitter splitter{callback, context, {}, false};
    // The splitter writes NULs into its input, so it works on a copy and the caller's bytes stay
    // unchanged.
    std::vector<char> copy(data, data + length);
    copy.push_back('\0');
    splitter.feed(copy.data(), length);
    splitter.finish();
    return true;
}

bool Edit_Split_File_Lines(std::FILE* file, EDIT_LINE_CALLBACK callback, void* context)
{
    // The null key block turns unscrambling off, so the start position has no effect.
    return Edit_Split_Lines(file, nullptr, 0, callback, context);
}
