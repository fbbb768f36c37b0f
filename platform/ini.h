// Profile-string access to INI files: case-insensitive sections and keys, layout kept on write.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// Every call takes the file's name as the program keeps it; the name goes through the path
// resolver. A missing or unreadable file reads as a file without sections; a write to a file
// that is there but cannot be read whole (no permission, larger than 16 MB, not a plain file)
// fails and leaves it untouched. Section and key names compare without regard to ASCII letter
// case. Values are trimmed of blanks and of one pair of matching surrounding quotes. Reads are
// bounded by a buffer size in characters, the terminating zero included, as the program's fixed
// buffers were: a value is cut to size - 1.

// The value of the key, or the default (trailing blanks trimmed) when the section or key is
// missing.
std::string iniGetString(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view defaultValue, std::size_t size = 260);

// The value read as an integer: leading blanks and a sign allowed, "0x" introduces hexadecimal,
// reading stops at the first character that is no digit; a value without digits gives 0. The
// default is returned when the key is missing or its value is empty.
int iniGetInt(std::string_view file, std::string_view section, std::string_view key,
              int defaultValue);

// The lines of a section as stored ("key=value" or lines without '='), blanks trimmed, empty
// and comment (';') lines left out, bounded in total by size characters (each line counting
// its own terminator and the list one more). An absent section gives an empty list.
std::vector<std::string> iniGetSection(std::string_view file, std::string_view section,
                                       std::size_t size = 4096);

// Key names of a section and section names of the file, in file order.
std::vector<std::string> iniGetKeys(std::string_view file, std::string_view section);
std::vector<std::string> iniGetSections(std::string_view file);

// Writes key=value: replaces the value of an existing key in place (its own spelling kept),
// or appends the key at the end of the section, or appends the section at the end of the file.
// The file is created when it is missing. Other lines, comments and order are kept. Each call
// writes the file at once, with CR LF line ends. False when the file could not be written.
bool iniWriteString(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value);

// Removes one key; the section stays even when it becomes empty.
bool iniDeleteKey(std::string_view file, std::string_view section, std::string_view key);

// Removes the section with its heading and every line up to the next heading, and so every
// further copy of it that the file holds.
bool iniDeleteSection(std::string_view file, std::string_view section);

// Replaces the whole body of a section by the given lines (creating the section when missing).
bool iniWriteSection(std::string_view file, std::string_view section,
                     const std::vector<std::string>& lines);

// Told when a write of an INI file failed, with the file and the system's reason (an errno
// value); the file is left as it was. A file is told once until one of its writes succeeds.
using IniWriteFailed = void (*)(const std::string& path, int reason);
void setIniWriteFailedReport(IniWriteFailed report);

} // namespace kvx
