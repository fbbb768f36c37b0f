// Profile strings over plain INI files: reads by section and key, writes that keep the layout.
#include "platform/ini.h"

#include "platform/file_io.h"
#include "platform/paths.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvx {
namespace {

// Reads and writes of every INI file of the process go one at a time, so that a write's
// read-modify-write is not interleaved with another.
std::recursive_mutex g_iniLock;

constexpr std::size_t kMaxIniFile = 16u * 1024 * 1024;

struct IniFile {
    std::vector<std::string> lines;
    bool readable = false;
    // The file is there but could not be read whole (no permission, too large, not a plain
    // file): a write must not replace it by what little was understood of it.
    bool unreadable = false;
    // The file began with a UTF-8 byte-order mark.
    bool utf8Mark = false;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (isBlank(s.front()) || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The lines of a file's text. A line ends at LF, CR LF or a lone CR; NUL bytes that end the file
// are no text; a UTF-8 byte-order mark before the first line is kept aside, not read as part of
// the line (and is written back in front of the file).
void splitLines(std::string_view all, IniFile& ini)
{
    while (!all.empty() && all.back() == '\0')
        all.remove_suffix(1);
    if (all.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        ini.utf8Mark = true;
        all.remove_prefix(kUtf8Mark.size());
    }
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = all.size();
        ini.lines.emplace_back(all.substr(start, end - start));
        if (end < all.size() && all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

IniFile readIni(std::string_view file)
{
    IniFile ini;
    const std::string path = resolvePath(file);
    std::vector<char> bytes;
    const ReadResult result = readFileInto(path, bytes, kMaxIniFile);
    if (result != ReadResult::Read) {
        // A missing file is a file without sections; anything else that hides it is a failure.
        ini.unreadable = result == ReadResult::TooLarge || (errno != ENOENT && errno != ENOTDIR);
        return ini;
    }
    const std::string_view all(bytes.data(), bytes.size());
    ini.readable = true;
    splitLines(all, ini);
    return ini;
}

// The report of a failed write, installed before main() runs (hence no lock and nothing that
// needs constructing), and the file whose last write failed, under the lock: it is told once
// until one of its writes succeeds again, so that a settings save of many keys says it once.
std::atomic<IniWriteFailed> g_writeFailed{nullptr};

std::string& failedFile()
{
    static std::string file;
    return file;
}

// Writes the lines with CR LF through a temporary file renamed over the target, so that a failed
// write leaves the old file whole. There is no writing in place: a folder that refuses the
// temporary file (no room, no free entry, no permission) fails the write.
bool writeIni(std::string_view file, const IniFile& ini)
{
    std::string bytes(ini.utf8Mark ? kUtf8Mark : std::string_view());
    for (const std::string& line : ini.lines) {
        bytes += line;
        bytes += "\r\n";
    }
    const std::string path = resolvePath(file);
    if (replaceFile(path, bytes) == ReplaceResult::Replaced) {
        if (failedFile() == path)
            failedFile().clear();
        return true;
    }
    return false;
}

// The report of a write of path that failed for the reason, unless the file's last write failed
// too; called without the lock, since the report may wait for the user.
void reportFailure(const std::string& path, int reason)
{
    IniWriteFailed report = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(g_iniLock);
        if (failedFile() == path)
            return;
        failedFile() = path;
        report = g_writeFailed.load();
    }
    if (report != nullptr)
        report(path, reason);
    errno = reason;
}

// The section name of a heading line, or false when the line is no heading.
bool headingName(std::string_view line, std::string_view& name)
{
    line = trim(line);
    if (line.empty() || line.front() != '[')
        return false;
    line.remove_prefix(1);
    std::size_t close = line.find(']');
    name = trim(close == std::string_view::npos ? line : line.substr(0, close));
    return true;
}

bool isComment(std::string_view line)
{
    line = trim(line);
    return !line.empty() && line.front() == ';';
}

// The key of a "key=value" line, or false.
bool keyOf(std::string_view line, std::string_view& key, std::string_view* value = nullptr)
{
    if (isComment(line))
        return false;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = trim(line.substr(0, eq));
    if (value != nullptr)
        *value = trim(line.substr(eq + 1));
    return true;
}

// The body of a section: lines [first, end). first is npos when the section is absent.
struct SectionRange {
    std::size_t heading = std::string::npos;
    std::size_t first = std::string::npos;
    std::size_t end = std::string::npos;
};

SectionRange findSection(const IniFile& ini, std::string_view section)
{
    SectionRange r;
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        std::string_view name;
        if (!headingName(ini.lines[i], name))
            continue;
        if (r.heading != std::string::npos) {
            r.end = i;
            return r;
        }
        if (equalsNoCase(name, section)) {
            r.heading = i;
            r.first = i + 1;
        }
    }
    if (r.heading != std::string::npos)
        r.end = ini.lines.size();
    return r;
}

std::size_t findKey(const IniFile& ini, const SectionRange& r, std::string_view key)
{
    if (r.heading == std::string::npos)
        return std::string::npos;
    for (std::size_t i = r.first; i < r.end; ++i) {
        std::string_view k;
        if (keyOf(ini.lines[i], k) && equalsNoCase(k, key))
            return i;
    }
    return std::string::npos;
}

std::string_view unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::string cut(std::string_view v, std::size_t size)
{
    if (size == 0)
        return {};
    return std::string(v.substr(0, size - 1));
}

bool hasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Names and values that would break the file's structure are refused.
bool safeNames(std::string_view section, std::string_view key)
{
    return !section.empty() && !hasLineBreak(section) && section.find(']') == std::string::npos &&
           !hasLineBreak(key) && key.find('=') == std::string::npos;
}

// Where a new line of a section goes: after its last non-empty line, so that blank lines before
// the next heading stay where they are.
std::size_t insertionPoint(const IniFile& ini, const SectionRange& r)
{
    std::size_t at = r.end;
    while (at > r.first && trim(ini.lines[at - 1]).empty())
        --at;
    return at;
}

void appendSection(IniFile& ini, std::string_view section)
{
    while (!ini.lines.empty() && trim(ini.lines.back()).empty())
        ini.lines.pop_back();
    ini.lines.push_back("[" + std::string(section) + "]");
}

// Reads the file under the lock and lets change edit its lines; the file is written back when
// change returns true and left alone when it returns false (nothing to change: true). A file
// that cannot be read is never written (false).
template <typename Change>
bool changeIni(std::string_view file, Change change)
{
    {
        std::lock_guard<std::recursive_mutex> guard(g_iniLock);
        IniFile ini = readIni(file);
        if (ini.unreadable)
            return false;
        if (!change(ini) || writeIni(file, ini))
            return true;
    }
    const int reason = errno;
    reportFailure(resolvePath(file), reason);
    return false;
}

} // namespace

void setIniWriteFailedReport(IniWriteFailed report)
{
    g_writeFailed.store(report);
}

std::string iniGetString(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view defaultValue, std::size_t size)
{
    std::lock_guard<std::recursive_mutex> guard(g_iniLock);
    IniFile ini = readIni(file);
    std::size_t at = findKey(ini, findSection(ini, section), key);
    if (at == std::string::npos) {
        while (!defaultValue.empty() && isBlank(defaultValue.back()))
            defaultValue.remove_suffix(1);
        return cut(defaultValue, size);
    }
    std::string_view k, v;
    keyOf(ini.lines[at], k, &v);
    return cut(unquote(v), size);
}

int iniGetInt(std::string_view file, std::string_view section, std::string_view key,
              int defaultValue)
{
    std::string text = iniGetString(file, section, key, "", 260);
    if (text.empty())
        return defaultValue;
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        value = value * base + digit;
    }
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

std::vector<std::string> iniGetSection(std::string_view file, std::string_view section,
                                       std::size_t size)
{
    std::lock_guard<std::recursive_mutex> guard(g_iniLock);
    IniFile ini = readIni(file);
    SectionRange r = findSection(ini, section);
    std::vector<std::string> out;
    if (r.heading == std::string::npos || size < 2)
        return out;
    std::size_t room = size - 1;   // the list's own terminator
    for (std::size_t i = r.first; i < r.end && room > 0; ++i) {
        std::string_view line = trim(ini.lines[i]);
        if (line.empty() || isComment(line))
            continue;
        std::string entry;
        std::string_view k, v;
        if (keyOf(line, k, &v))
            entry = std::string(k) + "=" + std::string(v);
        else
            entry = std::string(line);
        if (entry.size() + 1 > room)
            entry.resize(room - 1);
        room -= entry.size() + 1;
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<std::string> iniGetKeys(std::string_view file, std::string_view section)
{
    std::lock_guard<std::recursive_mutex> guard(g_iniLock);
    IniFile ini = readIni(file);
    SectionRange r = findSection(ini, section);
    std::vector<std::string> out;
    if (r.heading == std::string::npos)
        return out;
    for (std::size_t i = r.first; i < r.end; ++i) {
        std::string_view k;
        if (keyOf(ini.lines[i], k))
            out.emplace_back(k);
    }
    return out;
}

std::vector<std::string> iniGetSections(std::string_view file)
{
    std::lock_guard<std::recursive_mutex> guard(g_iniLock);
    IniFile ini = readIni(file);
    std::vector<std::string> out;
    for (const std::string& line : ini.lines) {
        std::string_view name;
        if (headingName(line, name))
            out.emplace_back(name);
    }
    return out;
}

bool iniWriteString(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value)
{
    if (!safeNames(section, key) || key.empty() || hasLineBreak(value))
        return false;
    return changeIni(file, [&](IniFile& ini) {
        SectionRange r = findSection(ini, section);
        if (r.heading == std::string::npos) {
            appendSection(ini, section);
            ini.lines.push_back(std::string(key) + "=" + std::string(value));
            return true;
        }
        std::size_t at = findKey(ini, r, key);
        if (at != std::string::npos) {
            std::string_view k;
            keyOf(ini.lines[at], k);
            ini.lines[at] = std::string(k) + "=" + std::string(value);
        } else {
            ini.lines.insert(ini.lines.begin() +
                                 static_cast<std::ptrdiff_t>(insertionPoint(ini, r)),
                             std::string(key) + "=" + std::string(value));
        }
        return true;
    });
}

bool iniDeleteKey(std::string_view file, std::string_view section, std::string_view key)
{
    return changeIni(file, [&](IniFile& ini) {
        std::size_t at = findKey(ini, findSection(ini, section), key);
        if (at == std::string::npos)
            return false;
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(at));
        return true;
    });
}

bool iniDeleteSection(std::string_view file, std::string_view section)
{
    // Every copy of a section written more than once goes: reads take the first, and a copy
    // left behind would stand in for the section once the first is gone.
    return changeIni(file, [&](IniFile& ini) {
        bool found = false;
        for (SectionRange r = findSection(ini, section); r.heading != std::string::npos;
             r = findSection(ini, section)) {
            ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(r.heading),
                            ini.lines.begin() + static_cast<std::ptrdiff_t>(r.end));
            found = true;
        }
        return found;
    });
}

bool iniWriteSection(std::string_view file, std::string_view section,
                     const std::vector<std::string>& lines)
{
    if (!safeNames(section, ""))
        return false;
    for (const std::string& line : lines)
        if (hasLineBreak(line))
            return false;
    return changeIni(file, [&](IniFile& ini) {
        SectionRange r = findSection(ini, section);
        if (r.heading == std::string::npos) {
            appendSection(ini, section);
            ini.lines.insert(ini.lines.end(), lines.begin(), lines.end());
            return true;
        }
        std::size_t keep = insertionPoint(ini, r);
        auto first = ini.lines.begin() + static_cast<std::ptrdiff_t>(r.first);
        ini.lines.erase(first, ini.lines.begin() + static_cast<std::ptrdiff_t>(keep));
        ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(r.first),
                         lines.begin(), lines.end());
        return true;
    });
}

} // namespace kvx
