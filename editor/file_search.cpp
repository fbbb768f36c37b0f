// Find in Files without windows: folders, patterns, the folder walk and the line scan. A file
// is read whole and scanned for the text as one block: only the lines around a candidate are
// split out and checked with the search's own matching, and lines are counted only up to a
// line that holds the text.
#include "editor/file_search.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "editor/edit_line.h"
#include "editor/find.h"
#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace kvx {

namespace {

std::string withoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

// "inside": the name starts with the other folder's name followed by a separator.
bool isInside(const std::string& folder, const std::string& other)
{
    return folder.size() > other.size() && equalsNoCase(folder.substr(0, other.size()), other) &&
           (folder[other.size()] == '/' || folder[other.size()] == '\\');
}

unsigned char foldByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// A Horspool search for the text in the bytes, ASCII letters folded unless case matters.
class BlockSearch {
public:
    BlockSearch(std::string_view text, bool matchCase) : m_text(text), m_fold(!matchCase)
    {
        for (std::size_t i = 0; i < m_table.size(); ++i)
            m_table[i] = m_fold ? foldByte(static_cast<unsigned char>(i))
                                : static_cast<unsigned char>(i);
        m_skip.fill(m_text.size());
        for (std::size_t i = 0; i + 1 < m_text.size(); ++i)
            m_skip[m_table[static_cast<unsigned char>(m_text[i])]] = m_text.size() - 1 - i;
        for (char& c : m_folded = std::string(text))
            c = static_cast<char>(m_table[static_cast<unsigned char>(c)]);
    }
    // The first position at or after from where the text stands; npos for none.
    std::size_t find(std::string_view bytes, std::size_t from) const
    {
        const std::size_t m = m_text.size();
        if (!m_fold) {
            // The C library's search for a byte string, which skips ahead by more than the
            // first byte of the text.
            if (from >= bytes.size())
                return std::string_view::npos;
            const void* at = ::memmem(bytes.data() + from, bytes.size() - from, m_text.data(),
                                      m_text.size());
            return at == nullptr ? std::string_view::npos
                                 : static_cast<std::size_t>(static_cast<const char*>(at) -
                                                            bytes.data());
        }
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto last = static_cast<unsigned char>(m_folded[m - 1]);
        for (std::size_t p = from; p + m <= bytes.size();) {
            const unsigned char c = m_table[b[p + m - 1]];
            if (c == last && std::equal(m_folded.begin(), m_folded.end() - 1, b + p,
                                        [this](char t, unsigned char x) {
                                            return static_cast<unsigned char>(t) == m_table[x];
                                        }))
                return p;
            p += m_skip[c];
        }
        return std::string_view::npos;
    }

private:
    std::string_view m_text;
    bool m_fold;
    std::string m_folded;
    std::array<unsigned char, 256> m_table{};
    std::array<std::size_t, 256> m_skip{};
};

bool isBreak(char c)
{
    return c == '\n' || c == '\r';
}

// The line breaks in [from, to): LF, CR LF, and a CR alone.
int countBreaks(std::string_view b, std::size_t from, std::size_t to)
{
    int n = 0;
    const std::size_t safe = std::min(to, b.size() - 1);
    for (std::size_t i = from; i < safe; ++i)
        n += (b[i] == '\n') + (b[i] == '\r' && b[i + 1] != '\n');
    for (std::size_t i = std::max(from, safe); i < to; ++i)
        n += isBreak(b[i]);
    return n;
}

// Files above this size are read line by line rather than whole.
constexpr std::size_t kWholeFileLimit = std::size_t(256) << 20;

struct StreamSearch {
    std::string_view text;
    std::uint32_t flags;
    const std::function<void(int, std::string_view)>* hit;
    int line = 0;
};

void streamLine(const char* data, std::size_t length, void* context)
{
    auto* s = static_cast<StreamSearch*>(context);
    ++s->line;
    const std::string_view line(data, length);
    if (findInLine(line, s->text, s->flags, 0, line.size(), true) != std::string_view::npos)
        (*s->hit)(s->line, line);
}

void searchFile(const std::string& path, std::string_view text, std::uint32_t flags,
                const FileSearchHit& hit)
{
    thread_local std::vector<char> buffer;
    const auto onLine = [&path, &hit](int line, std::string_view bytes) { hit(path, line, bytes); };
    switch (readFileInto(path, buffer, kWholeFileLimit)) {
    case ReadResult::Read:
        scanLines(std::string_view(buffer.data(), buffer.size()), text, flags, onLine);
        return;
    case ReadResult::TooLarge: {
        std::FILE* f = openRegularFile(path);
        if (f == nullptr)
            return;
        const std::function<void(int, std::string_view)> fn = onLine;
        StreamSearch s{text, flags, &fn};
        Edit_Split_File_Lines(f, streamLine, &s);
        std::fclose(f);
        return;
    }
    case ReadResult::Failed:
        return;   // skipped silently, as a file that cannot be opened
    }
}

}  // namespace

std::vector<std::string> findInFilesFolders(const std::string& mainFolder,
                                            const std::vector<std::string>& further,
                                            bool subfolders)
{
    const std::string main = withoutTrailingSlash(mainFolder);
    std::vector<std::string> extra;
    for (std::size_t i = 0; i < further.size() && i < 10; ++i)
        extra.push_back(withoutTrailingSlash(further[i]));
    std::vector<std::string> chosen;
    for (std::size_t i = 0; i < extra.size(); ++i) {
        const std::string& f = extra[i];
        bool searched = true;
        if (subfolders) {
            if (equalsNoCase(f, main) || isInside(f, main))
                searched = false;
            for (std::size_t j = 0; j < extra.size() && searched; ++j)
                if (j != i && (isInside(f, extra[j]) || (equalsNoCase(f, extra[j]) && j < i)))
                    searched = false;
        } else {
            searched = !equalsNoCase(f, main);
            for (std::size_t j = i + 1; j < extra.size() && searched; ++j)
                searched = !equalsNoCase(f, extra[j]);
        }
        if (searched)
            chosen.push_back(f);
    }
    bool mainInside = false;
    for (const std::string& f : chosen)
        mainInside = mainInside || (subfolders && isInside(main, f));
    if (!main.empty() && !mainInside)
        chosen.insert(chosen.begin(), main);
    return chosen;
}

std::vector<std::string> findInFilesPatterns(const std::string& types)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= types.size()) {
        const std::size_t semi = std::min(types.find(';', start), types.size());
        std::string p = types.substr(start, semi - start);
        p.erase(0, p.find_first_not_of(" \t"));
        p.erase(p.find_last_not_of(" \t") + 1);
        if (!p.empty())
            out.push_back(p);
        start = semi + 1;
    }
    return out;
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Appends the text with each run of blanks as one space, a stretch without blanks at a time.
void appendCollapsed(std::string& out, std::string_view text)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        while (j < n && !isBlank(text[j]))
            ++j;
        out.append(text.data() + i, j - i);
        if (j == n)
            return;
        out.push_back(' ');
        while (j < n && isBlank(text[j]))
            ++j;
        i = j;
    }
}

}  // namespace

std::string collapseBlanks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendCollapsed(out, text);
    return out;
}

void appendResultLine(std::string& out, std::string_view file, int line, std::string_view text)
{
    char number[16];
    const auto end = std::to_chars(number, number + sizeof number, line).ptr;
    out.append(file);
    out.push_back('(');
    out.append(number, end);
    out.append("): ");
    appendCollapsed(out, text);
}

std::string findResultLine(const std::string& file, int line, std::string_view text)
{
    std::string out;
    out.reserve(file.size() + text.size() + 16);
    appendResultLine(out, file, line, text);
    return out;
}

void scanLines(std::string_view bytes, std::string_view text, std::uint32_t flags,
               const std::function<void(int line, std::string_view text)>& hit)
{
    if (text.empty() || text.size() > bytes.size())
        return;
    if (text.find_first_of("\r\n") != std::string_view::npos)
        return;   // no line holds a line break
    const BlockSearch search(text, flags & kFindMatchCase);
    // The block search folds letters as the line's own matching does, so its hit is a match of
    // the line unless a match must be a whole word or may not begin on a double-byte
    // character's trail byte: only then is the line checked again.
    const int codePage = systemCodePage();
    bool leadBytes = false;
    for (int c = 0x80; c <= 0xFF && !leadBytes; ++c)
        leadBytes = isLeadByte(codePage, static_cast<unsigned char>(c));
    const bool check = leadBytes || (flags & kFindWholeWord) != 0;
    int lineNumber = 1;
    std::size_t counted = 0;   // a line start: lineNumber is its number
    std::size_t from = 0;      // a line start: where the search goes on
    while (from < bytes.size()) {
        const std::size_t at = search.find(bytes, from);
        if (at == std::string_view::npos)
            return;
        std::size_t start = at;
        while (start > from && !isBreak(bytes[start - 1]))
            --start;
        std::size_t end = at;
        while (end < bytes.size() && !isBreak(bytes[end]))
            ++end;
        lineNumber += countBreaks(bytes, counted, start);
        counted = start;
        const std::string_view line = bytes.substr(start, end - start);
        if (!check || findInLine(line, text, flags, 0, line.size(), true) != std::string_view::npos)
            hit(lineNumber, line);
        from = end;
        if (from < bytes.size())
            from += (bytes[from] == '\r' && from + 1 < bytes.size() && bytes[from + 1] == '\n') ? 2 : 1;
    }
}

void searchFolderTree(const std::string& folder, const std::vector<std::string>& patterns,
                      std::string_view text, std::uint32_t flags, const std::atomic<int>& running,
                      const FileSearchHit& hit)
{
    if (!running)
        return;
    // One listing serves every pattern and the subfolders.
    const std::vector<FolderEntry> entries = listFolder(folder, "*");
    for (const std::string& pattern : patterns) {
        for (const FolderEntry& e : entries) {
            if (e.isFolder || !wildcardMatch(pattern, e.name))
                continue;
            searchFile(joinPath(folder, e.name), text, flags, hit);
            if (!running)
                return;
        }
    }
    if (!(flags & kFindSubfolders))
        return;
    for (const FolderEntry& e : entries)
        if (e.isFolder)
            searchFolderTree(joinPath(folder, e.name), patterns, text, flags, running, hit);
}

}  // namespace kvx
