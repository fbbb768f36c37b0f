// The debugger's integer parser: decimal and hexadecimal forms, blanks, sign, and the texts it
// refuses.
#include "debugger/project_settings.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char* text;
    // Nonzero reads digits without a prefix as hexadecimal: "26" gives 26 with 0 and 0x26 with 1.
    // A "0x" prefix means hexadecimal either way.
    int hex;
    int ok;
    int value;
};

const ParseCase kParseCases[] = {
    {"0x1A", 0, 1, 26},     {"0X1a", 1, 1, 26},   {"1A", 0, 0, 0},     {"1A", 1, 1, 26},
    {"26", 0, 1, 26},       {"26", 1, 1, 0x26},   {"  -12\t ", 0, 1, -12},
    {"12 z", 1, 0, 0},      {"0", 0, 1, 0},       {"0   ", 1, 1, 0},     {"0\n", 0, 1, 0},
    {"", 0, 0, 0},          {"0x", 1, 0, 0},      {"12.5", 0, 0, 0},   {"ff", 1, 1, 255},
    {"1G", 1, 0, 0},        {"0x3BC", 0, 1, 0x3BC},
};

TEST(ParseInt, TableOfTexts)
{
    for (const ParseCase& c : kParseCases) {
        // 99 is no expected value, so a parser that left the result alone would fail: refused
        // texts must store 0 too.
        int value = 99;
        EXPECT_EQ(Dbg_Parse_Int(c.text, &value, c.hex), c.ok) << '"' << c.text << '"' << c.hex;
        EXPECT_EQ(value, c.value) << '"' << c.text << '"' << c.hex;
    }
}

}  // namespace
