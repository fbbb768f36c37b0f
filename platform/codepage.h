// The system code page of double-byte text: lead-byte test and conversions.
#pragma once

#include <string>
#include <string_view>

namespace kvx {

// Code page numbers: 936 (GBK), 950 (Big5) or 0 (single-byte text, read as Latin-1).
inline constexpr int kCodePageNone = 0;
inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageBig5 = 950;

// The code page in force: from KVX_CODEPAGE ("936", "950", "0" or "none") when set, else from
// the locale (LC_ALL, LC_CTYPE, LANG: zh_CN gives 936, zh_TW gives 950, anything else none).
// Decided on first use; a test or the front end may set it.
int systemCodePage();
void setSystemCodePage(int codePage);
// The code page chosen from the environment, ignoring any value set.
int codePageFromEnvironment();

// True when c opens a two-byte character in the given code page / the system code page.
bool isLeadByte(int codePage, unsigned char c);
bool isLeadByte(unsigned char c);

// Conversions between the code page's bytes and UTF-8. Bytes that do not convert become '?'
// (to the code page) or U+FFFD (to UTF-8); neither direction fails.
std::string codePageToUtf8(std::string_view bytes, int codePage);
std::string codePageToUtf8(std::string_view bytes);
std::string utf8ToCodePage(std::string_view utf8, int codePage);
std::string utf8ToCodePage(std::string_view utf8);

// UTF-16 (little-endian code units) to the code page, for archive texts stored as wide text.
std::string utf16ToCodePage(std::u16string_view text, int codePage);

} // namespace kvx
