// Comparing a whole output file with its golden file in tests/fixtures/golden/, byte for byte.
// A golden file is made once from an output that has been read and found right; it is never
// edited to make a test pass. On a difference the failure shows the first lines that differ
// (text) or a hex dump around the first differing byte (an image).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"

namespace kvxtest {

inline std::string goldenPath(const std::string& name)
{
    return KVX_FIXTURES "/golden/" + name;
}

namespace golden {

inline bool isText(const std::string& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 || c == '\r' || c == '\n' || c == '\t';
    });
}

inline std::vector<std::string> lines(const std::string& bytes)
{
    std::vector<std::string> out;
    std::string line;
    for (char c : bytes) {
        line += c;
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        out.push_back(line);
    return out;
}

// Line ends shown, so that a lost CR is seen.
inline std::string shown(const std::string& line)
{
    std::string out;
    for (char c : line) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

inline std::string textDiff(const std::string& want, const std::string& got)
{
    const std::vector<std::string> a = lines(want);
    const std::vector<std::string> b = lines(got);
    std::ostringstream out;
    int shownLines = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) && shownLines < 6; ++i) {
        const std::string x = i < a.size() ? a[i] : "(none)";
        const std::string y = i < b.size() ? b[i] : "(none)";
        if (x == y)
            continue;
        out << "line " << i + 1 << "\n  golden: " << shown(x) << "\n  output: " << shown(y)
            << "\n";
        ++shownLines;
    }
    return out.str();
}

inline std::string hexRow(const std::string& bytes, std::size_t from)
{
    std::string out;
    char cell[4];
    for (std::size_t i = from; i < std::min(bytes.size(), from + 16); ++i) {
        std::snprintf(cell, sizeof cell, "%02X ", static_cast<unsigned char>(bytes[i]));
        out += cell;
    }
    return out;
}

inline std::string hexDiff(const std::string& want, const std::string& got)
{
    std::size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at])
        ++at;
    const std::size_t row = at / 16 * 16;
    std::ostringstream out;
    out << "sizes " << want.size() << " (golden) and " << got.size() << " (output); first "
        << "difference at byte 0x" << std::hex << at << "\n  golden 0x" << row << ": "
        << hexRow(want, row) << "\n  output 0x" << row << ": " << hexRow(got, row) << "\n";
    return out.str();
}

}  // namespace golden

// Whether the file at path holds exactly the bytes of the golden file of that name.
inline ::testing::AssertionResult matchesGolden(const std::string& path, const std::string& name)
{
    const std::string want = slurp(goldenPath(name));
    const std::string got = slurp(path);
    if (want.empty())
        return ::testing::AssertionFailure() << "no golden file " << goldenPath(name);
    if (want == got)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << path << " differs from " << goldenPath(name) << ":\n"
           << (golden::isText(want) ? golden::textDiff(want, got) : golden::hexDiff(want, got));
}

}  // namespace kvxtest
