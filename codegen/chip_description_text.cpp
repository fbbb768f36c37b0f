// Chip description files read as plain text: single keys (through the INCLUDE lines), numbers
// and code-option lines.
#include "codegen/chip_description.h"

#include <cctype>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "codegen/chip_description_internal.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/paths.h"

namespace kvx::inc {

bool isBlankChar(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEndChar(char c)
{
    return c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The chip's description file in "USE_INC2" read whole; false when it does not open.
bool readIncText(std::string_view chipName, std::string& text)
{
    const std::string path = Ide_Program_Path("USE_INC2", chipName, ".INC");
    std::optional<std::string> bytes = kvx::readWholeFile(path);
    if (!bytes)
        return false;
    text = std::move(*bytes);
    return true;
}

}  // namespace kvx::inc

namespace {

using kvx::inc::isBlankChar;
using kvx::inc::isLineEndChar;
using kvx::inc::readIncText;

// A cursor over the text with the readers' conventions.
class IncText {
public:
    explicit IncText(const std::string& text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }

    // Skips blanks and comments; stops at a line end (or ";", which ends the line), at the end
    // of the text or at the first character of a word.
    void skipBlanks()
    {
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if (isBlankChar(c)) {
                ++m_pos;
            } else if (c == '/' && next() == '/') {
                skipToLineEnd();
                return;
            } else if (c == '/' && next() == '*') {
                const std::size_t close = m_text.find("*/", m_pos + 2);
                m_pos = close == std::string::npos ? m_text.size() : close + 2;
            } else {
                return;
            }
        }
    }

    // At a line end, a ";" or the end of the text.
    bool atLineEnd() const
    {
        return atEnd() || isLineEndChar(m_text[m_pos]) || m_text[m_pos] == ';';
    }

    // Moves past the end of the current line.
    void nextLine()
    {
        skipToLineEnd();
        if (!atEnd())
            ++m_pos;
    }

    // The word at the cursor: up to a blank, a line end, "," or ";"; a comma that stands at the
    // cursor begins the word.
    std::string word()
    {
        const std::size_t start = m_pos;
        if (!atEnd() && m_text[m_pos] == ',')
            ++m_pos;
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if (isBlankChar(c) || isLineEndChar(c) || c == ',' || c == ';')
                break;
            ++m_pos;
        }
        return m_text.substr(start, m_pos - start);
    }

private:
    char next() const { return m_pos + 1 < m_text.size() ? m_text[m_pos + 1] : '\0'; }

    void skipToLineEnd()
    {
        while (!atEnd() && !isLineEndChar(m_text[m_pos]))
            ++m_pos;
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
};

// A decimal word as a number; -1 when it is not one.
long decimalWord(const std::string& word)
{
    if (word.empty() || word.size() > 9)
        return -1;
    long n = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

int widthMask(int count)
{
    if (count >= 9)
        return 15;
    if (count >= 5)
        return 7;
    if (count >= 3)
        return 3;
    if (count == 2)
        return 1;
    return count;
}

struct KeyQuery {
    std::string_view section;
    std::string_view key;
    int index;
    std::string_view field;   // option lookup only
    std::string_view value;
};

// One file of the lookup: true when the query matched (result or option set).
bool lookupInFile(const std::string& text, const KeyQuery& q, std::string& result, int& option)
{
    IncText t(text);
    while (true) {
        t.skipBlanks();
        if (t.atEnd())
            return false;
        if (t.atLineEnd()) {
            t.nextLine();
            continue;
        }
        if (!kvx::equalsNoCase(t.word(), q.section)) {
            t.nextLine();
            continue;
        }
        if (!q.key.empty()) {
            t.skipBlanks();
            if (t.atLineEnd() || !kvx::equalsNoCase(t.word(), q.key)) {
                t.nextLine();
                continue;
            }
        }
        if (q.index >= 0) {
            t.skipBlanks();
            if (t.atLineEnd() || decimalWord(t.word()) != q.index) {
                t.nextLine();
                continue;
            }
        }
        if (q.index == -2) {
            t.skipBlanks();
            const long n = t.atLineEnd() ? -1 : decimalWord(t.word());
            t.skipBlanks();
            if (n < 0 || t.atLineEnd() || !kvx::equalsNoCase(t.word(), q.field)) {
                t.nextLine();
                continue;
            }
            int count = 0;
            int position = -1;
            for (;;) {
                t.skipBlanks();
                if (t.atLineEnd())
                    break;
                if (kvx::equalsNoCase(t.word(), q.value))
                    position = count;
                ++count;
            }
            if (position < 0) {
                t.nextLine();
                continue;
            }
            option = (position << 16) | (widthMask(count) << 8) | static_cast<int>(n & 0xFF);
            return true;
        }
        std::string value;
        for (;;) {
            t.skipBlanks();
            if (t.atLineEnd())
                break;
            if (!value.empty())
                value += ' ';
            value += t.word();
            if (q.index == -1)
                break;
        }
        result = value;
        return true;
    }
}

// The lookup through the chip's file and the files its INCLUDE lines name. A file already
// visited is not read again, so that files including each other end the search.
void lookupKey(std::string_view chipName, const KeyQuery& q, std::string& result, int& option,
               std::set<std::string>& visited)
{
    std::string upper(chipName);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!visited.insert(upper).second)
        return;
    std::string text;
    if (!readIncText(chipName, text))
        return;
    if (lookupInFile(text, q, result, option) || kvx::equalsNoCase(q.section, "INCLUDE"))
        return;
    std::string included;
    int unused = 0;
    lookupInFile(text, KeyQuery{"INCLUDE", {}, -1, {}, {}}, included, unused);
    if (included.size() > 4 &&
        kvx::equalsNoCase(std::string_view(included).substr(included.size() - 4), ".INC"))
        lookupKey(std::string_view(included).substr(0, included.size() - 4), q, result, option,
                  visited);
}

}  // namespace


void Chip_Read_Inc_Key(std::string_view chipName, std::string_view section, std::string_view key,
                       int index, std::string& result)
{
    result.clear();
    int option = 0;
    std::set<std::string> visited;
    lookupKey(chipName, KeyQuery{section, key, index < -1 ? -1 : index, {}, {}}, result, option,
              visited);
}

int Chip_Read_Inc_Number(std::string_view chipName, std::string_view section,
                         std::string_view key, int index)
{
    std::string text;
    Chip_Read_Inc_Key(chipName, section, key, index, text);
    if (text.empty())
        return -1;
    std::string_view digits(text);
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    } else if (digits.back() == 'h' || digits.back() == 'H') {
        digits.remove_suffix(1);
        base = 16;
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            d = (c | 0x20) - 'a' + 10;
        if (d < 0)
            break;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    return static_cast<int>(value);
}

int Chip_Inc_Option_Lookup(std::string_view chipName, std::string_view section,
                           std::string_view key, std::string_view field, std::string_view value)
{
    std::string unused;
    int option = 0;
    std::set<std::string> visited;
    lookupKey(chipName, KeyQuery{section, key, -2, field, value}, unused, option, visited);
    return option;
}
