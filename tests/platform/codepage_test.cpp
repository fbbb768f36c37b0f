// Code page: lead-byte test, conversions, and the choice from the environment.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>
#include <string>

namespace {

struct LeadCase {
    int codePage;
    unsigned char byte;
    bool lead;
};

// Tests both edges of the 936 range: 0x81 and 0xFE lead, while 0x80 and 0xFF just outside do not.
// With code page 0 no tested byte leads, even those that do under 936.
const LeadCase kLeadCases[] = {
    {936, 0x80, false}, {936, 0x81, true}, {936, 0xB0, true}, {936, 0xFE, true},
    {936, 0xFF, false}, {936, 0x41, false}, {950, 0xA4, true}, {950, 0x7F, false},
    {0, 0xB0, false},   {0, 0x81, false},
};

class LeadBytes : public testing::TestWithParam<LeadCase> {};

TEST_P(LeadBytes, Test)
{
    EXPECT_EQ(kvx::isLeadByte(GetParam().codePage, GetParam().byte), GetParam().lead);
}

INSTANTIATE_TEST_SUITE_P(CodePage, LeadBytes, testing::ValuesIn(kLeadCases));

TEST(CodePageConversion, GbkBothWays)
{
    // Each Chinese character takes two bytes here and three in UTF-8, while the ASCII tail stays
    // the same in both.
    const std::string gbk = "\xC4\xE3\xBA\xC3 KVX";   // "ni hao" in GBK
    const std::string utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD KVX";
    EXPECT_EQ(kvx::codePageToUtf8(gbk, 936), utf8);
    EXPECT_EQ(kvx::utf8ToCodePage(utf8, 936), gbk);
}

TEST(CodePageConversion, Big5BothWays)
{
    // The trail byte 0x41 is also ASCII "A", so a converter that ignored the lead byte would
    // produce a stray letter.
    const std::string big5 = "\xA7\x41";   // "ni" in Big5
    const std::string utf8 = "\xE4\xBD\xA0";
    EXPECT_EQ(kvx::codePageToUtf8(big5, 950), utf8);
    EXPECT_EQ(kvx::utf8ToCodePage(utf8, 950), big5);
}

TEST(CodePageConversion, BadBytesAreReplacedNotDropped)
{
    // A lone lead byte at the end and an unassigned character.
    EXPECT_EQ(kvx::codePageToUtf8("A\xC4", 936), "A\xEF\xBF\xBD");
    // The four UTF-8 bytes are one character that GBK lacks, so one question mark replaces them.
    // The literal is split because B would otherwise be read as part of the hex escape.
    EXPECT_EQ(kvx::utf8ToCodePage("A\xF0\x9F\x98\x80" "B", 936), "A?B");
}

TEST(CodePageConversion, NoCodePageIsLatin1)
{
    EXPECT_EQ(kvx::codePageToUtf8("\xE9", 0), "\xC3\xA9");
    EXPECT_EQ(kvx::utf8ToCodePage("\xC3\xA9\xE4\xBD\xA0", 0), "\xE9?");
}

TEST(CodePageConversion, WideTextToGbk)
{
    EXPECT_EQ(kvx::utf16ToCodePage(u"\u4F60A", 936), "\xC4\xE3" "A");
}

// Clears the variables that decide the code page, so results do not depend on the machine running
// the tests.
class CodePageEnvironment : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            // Copies the text before the variable is unset, as the pointer from getenv may not
            // outlive that; an empty optional records "was not set", which differs from an empty
            // value.
            saved.emplace_back(v != nullptr ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(name);
        }
    }
    void TearDown() override
    {
        // Relies on saved holding its entries in the order of kNames.
        for (std::size_t i = 0; i < saved.size(); ++i) {
            if (saved[i])
                ::setenv(kNames[i], saved[i]->c_str(), 1);
            else
                ::unsetenv(kNames[i]);
        }
    }
    static constexpr const char* kNames[] = {"KVX_CODEPAGE", "LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::optional<std::string>> saved;
};

TEST_F(CodePageEnvironment, ChosenFromTheLocale)
{
    EXPECT_EQ(kvx::codePageFromEnvironment(), 0);
    ::setenv("LANG", "zh_CN.GBK", 1);
    EXPECT_EQ(kvx::codePageFromEnvironment(), 936);
    ::setenv("LC_ALL", "zh_TW.Big5", 1);
    // LANG still names GBK here, so this shows LC_ALL winning over it.
    EXPECT_EQ(kvx::codePageFromEnvironment(), 950);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    // A UTF-8 locale gives 0 and does not fall back to the GBK still named in LANG.
    EXPECT_EQ(kvx::codePageFromEnvironment(), 0);
}

TEST_F(CodePageEnvironment, VariableOverridesTheLocale)
{
    ::setenv("LANG", "zh_CN.GBK", 1);
    ::setenv("KVX_CODEPAGE", "950", 1);
    EXPECT_EQ(kvx::codePageFromEnvironment(), 950);
    ::setenv("KVX_CODEPAGE", "none", 1);
    // The word "none" switches the code page off, even though LANG would give 936.
    EXPECT_EQ(kvx::codePageFromEnvironment(), 0);
}

TEST(CodePageSetting, SetValueDecidesTheLeadByteTest)
{
    // The setting is shared by the whole process, so it is put back at the end; the checks between
    // do not abort the test on failure, so the restore is still reached.
    int saved = kvx::systemCodePage();
    kvx::setSystemCodePage(936);
    EXPECT_TRUE(kvx::isLeadByte(0xB0));
    kvx::setSystemCodePage(0);
    EXPECT_FALSE(kvx::isLeadByte(0xB0));
    kvx::setSystemCodePage(saved);
}

} // namespace
