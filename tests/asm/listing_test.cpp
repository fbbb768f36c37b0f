// The listing: record prefixes, cycle texts, the merge of the temporary line file (long lines
// included), the capture of lines read from a file, expansion and conditional line modes, and
// the failures of the two files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "platform/file_io.h"
#include "services/shell_services.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct PrefixCase {
    const char* name;
    LST_RECORD record;
    std::uint32_t line;
    const char* expected;
};

const PrefixCase kPrefixCases[] = {
    {"LineWithoutCode", {0x1A2, 0, 0, 0}, 1, "     1  0001A2             "},
    {"DataWord", {0x40, 1, 0, 0x1234}, 12, "    12  0040 D             "},
    {"ConstWord", {0x41, 2, 0, 0x1234}, 123, "   123  0041 C             "},
    {"CodeWord", {0x10, 4, 0, 0x0D12}, 99999, " 99999  000010   0D12(2)  "},
    {"AssignedValue", {0xDEADBEEF, 7, 0, 0}, 7, "     7  E DEADBEEF         "},
    {"KindWithoutFormat", {0x10, 3, 0, 0}, 1, ""},
    // Numbers wider than their fields widen the prefix.
    {"LineBeyondFiveDigits", {0x1234567, 0, 0, 0}, 300000, " 300000  1234567             "},
    {"DataAddressBeyondFourDigits", {0x12345, 1, 0, 0xF}, 1, "     1  12345 D             "},
    {"CodeWordAtZero", {0, 4, 0, 0}, 0, "     0  000000   0000(1)  "},
};

class Prefixes : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(Prefixes, FollowTheRecordKind)
{
    char out[64];
    Asm_Listing_Prefix(out, sizeof out, GetParam().line, GetParam().record);
    EXPECT_STREQ(out, GetParam().expected);
}

// A buffer too short for the prefix gets its start; the length returned is the whole prefix's.
TEST(Prefix, IntoShortBufferIsCutAndReportsItsLength)
{
    char out[8];
    EXPECT_EQ(Asm_Listing_Prefix(out, sizeof out, 1, LST_RECORD{0x1A2, 0, 0, 0}), 27);
    EXPECT_STREQ(out, "     1 ");
}

INSTANTIATE_TEST_SUITE_P(Listing, Prefixes, ::testing::ValuesIn(kPrefixCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CycleCase {
    std::uint16_t word;
    const char* text;
};

const CycleCase kCycleCases[] = {
    {0x0D12, "2"}, {0x3F00, "2"},   {0x0612, "1+S"}, {0x2600, "1+S"}, {0x5F00, "1+S"},
    {0x7000, "1+S"}, {0x3B00, "2"}, {0x3C55, "2"},   {0x9000, "2"},   {0x8000, "2"},
    {0x0012, "1"}, {0x4800, "1"},   {0x7FFF, "1+S"},
};

class CycleTexts : public ::testing::TestWithParam<CycleCase> {};

TEST_P(CycleTexts, FirstRuleThatApplies)
{
    EXPECT_STREQ(Asm_Cycle_Text(GetParam().word), GetParam().text);
    EXPECT_STREQ(g_CycleText, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Listing, CycleTexts, ::testing::ValuesIn(kCycleCases));

class Listing : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        Asm_Build_Error_Table();
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        kvx::resetListingState();
        kvx::resetInputState();
        Asm_Reset_Symbols();
        main_ = dir_ + "/MAIN.ASM";
        g_ListingWanted = 1;
        g_NoOutputs = 0;
    }
    void TearDown() override
    {
        g_ListingWanted = 0;
        g_NoOutputs = 0;
        kvx::resetListingState();
        kvx::resetInputState();
        for (std::FILE* f : files_)
            std::fclose(f);
    }

    std::string slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Reads a whole file frame through the capture; before the first character of each line
    // the hook may add records for the line before it.
    void capture(const std::string& text, int kind = kvx::kFrameFile)
    {
        std::FILE* f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        files_.push_back(f);
        g_FileFirstLine = 1;
        if (kind == kvx::kFrameFile) {
            Asm_File_Frame(0, f);
        }
        for (int c = Asm_Next_Char(); c != -1; c = Asm_Next_Char()) {
            if (c == '\n' && onLineEnd_)
                onLineEnd_(line_++);
        }
        Asm_File_Frame(0, nullptr);
    }

    // The listing of a text read as a file frame and, for each line end, the character read
    // before it and the line number. With skipping, each character after a line's first comes
    // through the skip of plain characters where it can, as a comment is read.
    std::string readAndList(const std::string& text, bool skipping, std::string* ends)
    {
        kvx::resetListingState();
        kvx::resetInputState();
        Asm_Begin_Listing(main_);
        std::FILE* f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        files_.push_back(f);
        g_FileFirstLine = 1;
        Asm_File_Frame(0, f);
        int before = 0;
        for (int c = Asm_Next_Char(); c != -1; c = Asm_Next_Char()) {
            if (c == '\n')
                *ends += std::to_string(before) + "@" + std::to_string(g_NextPos.line) + " ";
            else if (skipping)
                Asm_Skip_Plain_Chars();
            before = g_CurChar;
        }
        Asm_File_Frame(0, nullptr);
        Asm_Finish_Listing(main_);
        return slurp(dir_ + "/MAIN.LST");
    }

    kvxtest::TempFolder folder_{"listing"};
    std::string dir_ = folder_.path().string();
    std::string main_;
    std::vector<std::FILE*> files_;
    std::function<void(int)> onLineEnd_;
    int line_ = 1;
};

TEST_F(Listing, LinesOfAFileGetOneRecordEach)
{
    Asm_Begin_Listing(main_);
    ASSERT_NE(g_ListTmpFile, nullptr);
    onLineEnd_ = [](int line) {
        if (line == 2) {
            for (std::uint16_t w : {0x0D00, 0x0600, 0x1234})
                Asm_Add_Listing_Record(g_ListAddr++, 4, w);
        }
    };
    capture("first\r\nsecond\r\nthird");
    Asm_Finish_Listing(main_);
    EXPECT_EQ(slurp(dir_ + "/MAIN.LST"),
              "     1  000000             first\r\n"
              "     2  000000   0D00(2)  second\r\n"
              "     3  000001   0600(1+S)  \r\n"
              "     4  000002   1234(1)  \r\n"
              "     5  000003             third\r\n");
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN.LS0"));
    EXPECT_EQ(g_ListedLines, g_ListCount);
}

TEST_F(Listing, SkippedRunsReadAndListAsSingleReads)
{
    // Line ends of every style, a CR LF and a line crossing the file block's end, an end mark
    // byte inside a line, bytes above 0x7F, and a line longer than the capture ring.
    std::string text = "one\r\ntwo\nthree\rfour\n\rfive\xFF six \xB0\x80;\r\n";
    text += std::string(1021 - text.size(), 'p') + "\r\nnext\r\n";
    text += std::string(3000, 'q') + "\n" + std::string(1500, 'r') + "\rlast";
    std::string plainEnds;
    std::string skippedEnds;
    const std::string plain = readAndList(text, false, &plainEnds);
    const std::string skipped = readAndList(text, true, &skippedEnds);
    EXPECT_EQ(skipped, plain);
    EXPECT_EQ(skippedEnds, plainEnds);
    EXPECT_NE(plain.find("  four\r\n"), std::string::npos) << plain;
}

TEST_F(Listing, LongLinesStayPairedWithTheirPrefixes)
{
    // Lines of 511, 512, 800 and 1,000 characters: each is one listing line with its own
    // prefix, whatever the size of the merge's read buffer.
    Asm_Begin_Listing(main_);
    std::string source;
    std::vector<std::string> lines;
    for (std::size_t n : {511u, 512u, 800u, 1000u, 3u}) {
        lines.push_back(std::string(n, static_cast<char>('a' + lines.size())));
        source += lines.back() + "\r\n";
    }
    capture(source);
    Asm_Finish_Listing(main_);
    std::string expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, " %5d  %06X             ", static_cast<int>(i + 1),
                      0);
        expected += prefix + lines[i] + "\r\n";
    }
    EXPECT_EQ(slurp(dir_ + "/MAIN.LST"), expected);
}

TEST_F(Listing, MergeReadsWholeLinesFromTheTemporaryFile)
{
    std::FILE* tmp = std::tmpfile();
    files_.push_back(tmp);
    const std::string longLine(2000, 'z');
    std::fputs(("a\n" + longLine + "\n\nb\n").c_str(), tmp);
    std::rewind(tmp);
    for (std::uint32_t i = 0; i < 4; ++i)
        g_ListingRecords[i] = LST_RECORD{i, 0, 0, 0};
    g_ListCount = 4;
    std::string got;
    EXPECT_TRUE(Asm_Write_Listing(got, tmp, 4));
    EXPECT_EQ(got, "     1  000000             a\r\n"
                   "     2  000001             " + longLine + "\r\n"
                   "     3  000002             \r\n"
                   "     4  000003             b\r\n");
}

TEST_F(Listing, AssignedValueRecordOnlyWhileCapturing)
{
    g_ListingState = kvx::kListCapturing;
    g_OutputOk = 1;
    Asm_Listing_Equ_Record(0x42);
    ASSERT_EQ(g_ListCount, 1u);
    EXPECT_EQ(g_ListingRecords[0].kind, 7);
    EXPECT_EQ(g_ListingRecords[0].address, 0x42u);
    g_OutputOk = 0;
    Asm_Listing_Equ_Record(0x43);
    g_OutputOk = 1;
    g_ListingState = kvx::kListSuspended;
    Asm_Listing_Equ_Record(0x44);
    EXPECT_EQ(g_ListCount, 1u);
}

TEST_F(Listing, FullRecordTableWarnsOnceAndStopsTheCapture)
{
    g_ListingState = kvx::kListCapturing;
    g_OutputOk = 1;
    g_ListCount = kvx::kListRecordMax;
    Asm_Listing_Equ_Record(1);
    g_ListingState = kvx::kListCapturing;
    Asm_Listing_Equ_Record(2);
    EXPECT_EQ(g_ListingState, kvx::kListOff);
    EXPECT_EQ(g_ListCount, kvx::kListRecordMax);
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).type, kMessageWarning);
    EXPECT_EQ(g_MessageList.GetAt(0).text, Asm_Error_Message(kErrOverList));
}

TEST_F(Listing, ConditionalLinesFollowTheMode)
{
    for (int mode : {kvx::kListIfHide, kvx::kListIfShow}) {
        kvx::resetListingState();
        kvx::resetInputState();
        Asm_Begin_Listing(main_);
        Asm_Listing_Set_If_Mode(mode);
        line_ = 1;
        onLineEnd_ = [](int line) { g_FalseLine = line == 2; };
        capture("keep\nfalse\nkeep2\n");
        Asm_Finish_Listing(main_);
        const std::string lst = slurp(dir_ + "/MAIN.LST");
        EXPECT_NE(lst.find("keep2"), std::string::npos);
        EXPECT_EQ(lst.find("false") != std::string::npos, mode == kvx::kListIfShow) << mode;
    }
}

struct ExpansionCase {
    const char* name;
    int mode;
    const char* expected;
};

// A call line, a body of three lines of which the second emits two words, and the line after
// the call.
const ExpansionCase kExpansionCases[] = {
    {"NoListMacro", kvx::kListMacroNone,
     "     1  000000             CALLM\r\n"
     "     2  000000   0D00(2)  \r\n"
     "     3  000001   0012(1)  \r\n"
     "     4  000002             after\r\n"},
    {"ListMacro", kvx::kListMacroCode,
     "     1  000000             CALLM\r\n"
     "     2  000000   0D00(2)  code\r\n"
     "     3  000001   0012(1)  \r\n"
     "     4  000002             after\r\n"},
    {"ListMacroAll", kvx::kListMacroAll,
     "     1  000000             CALLM\r\n"
     "     2  000000             plain\r\n"
     "     3  000000   0D00(2)  code\r\n"
     "     4  000001   0012(1)  \r\n"
     "     5  000002             tail\r\n"
     "     6  000002             after\r\n"},
};

class ExpansionLines : public Listing, public ::testing::WithParamInterface<ExpansionCase> {};

TEST_P(ExpansionLines, FollowTheMode)
{
    Asm_Begin_Listing(main_);
    Asm_Listing_Set_Macro_Mode(GetParam().mode);
    // A body as its definition stores it: the lines, a blank behind the last line end, the end
    // marker.
    const std::string body = std::string("plain\ncode\ntail\n ") + std::string(2, '\0');
    std::FILE* f = std::tmpfile();
    files_.push_back(f);
    std::fputs("CALLM\nafter\n", f);
    std::rewind(f);
    g_FileFirstLine = 1;
    Asm_File_Frame(0, f);
    bool called = false;
    for (int c = Asm_Next_Char(); c != -1; c = Asm_Next_Char()) {
        // The call is read up to its line end; the body then runs above the file.
        if (c == 'a' && !called) {
            called = true;
            Asm_Push_Frame(kvx::kFrameMacro, INPUT_CURSOR(body.c_str()), INPUT_CURSOR());
        }
        // The line "code" emits two words when its line end is read.
        if (c == '\n' && g_InputKind == kvx::kFrameMacro &&
            g_InputSource.text == body.c_str() + 11) {
            for (std::uint16_t w : {0x0D00, 0x0012})
                Asm_Add_Listing_Record(g_ListAddr++, 4, w);
        }
    }
    Asm_File_Frame(0, nullptr);
    Asm_Finish_Listing(main_);
    EXPECT_EQ(slurp(dir_ + "/MAIN.LST"), GetParam().expected);
    EXPECT_EQ(g_ListedLines, g_ListCount);
}

INSTANTIATE_TEST_SUITE_P(Listing, ExpansionLines, ::testing::ValuesIn(kExpansionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Listing, NolistDropsTheLineCapturedSoFar)
{
    Asm_Begin_Listing(main_);
    onLineEnd_ = [](int line) {
        if (line == 1)
            Asm_Listing_Nolist();
    };
    capture("hidden\nalso hidden\n");
    Asm_Finish_Listing(main_);
    EXPECT_EQ(slurp(dir_ + "/MAIN.LST"), "");
}

TEST_F(Listing, ListResumesAtTheNextLine)
{
    g_ListingState = kvx::kListSuspended;
    g_CurChar = 'x';
    Asm_Listing_List();
    EXPECT_EQ(g_ListingState, kvx::kListAtNextLine);
    g_ListingState = kvx::kListSuspended;
    g_CurChar = '\n';
    Asm_Listing_List();
    EXPECT_EQ(g_ListingState, kvx::kListCapturing);
}

TEST_F(Listing, TemporaryFileThatCannotBeCreatedFailsTheBuild)
{
    g_OutputOk = 1;
    Asm_Begin_Listing(dir_ + "/no/such/folder/MAIN.ASM");
    EXPECT_EQ(g_ListingState, kvx::kListOff);
    EXPECT_EQ(g_ListTmpFile, nullptr);
    EXPECT_EQ(g_OutputOk, 0);
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text.rfind("Cannot open List-Tmp file ", 0), 0u);
}

TEST_F(Listing, NoListingWantedWritesNoFile)
{
    g_ListingWanted = 0;
    Asm_Begin_Listing(main_);
    EXPECT_EQ(g_ListingState, kvx::kListOff);
    capture("a\n");
    Asm_Finish_Listing(main_);
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN.LST"));
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN.LS0"));
}

TEST_F(Listing, TemporaryFileOfAnUnfinishedBuildIsDeleted)
{
    Asm_Begin_Listing(dir_ + "/OLD.ASM");
    capture("a\n");
    ASSERT_TRUE(fs::exists(dir_ + "/OLD.LS0"));
    // The next build begins without the merge of the last one.
    Asm_Begin_Listing(main_);
    EXPECT_FALSE(fs::exists(dir_ + "/OLD.LS0"));
    EXPECT_TRUE(fs::exists(dir_ + "/MAIN.LS0"));
    Asm_Finish_Listing(main_);
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN.LS0"));
}

TEST_F(Listing, CancelledOutputsDeleteTheTemporaryFile)
{
    Asm_Begin_Listing(main_);
    capture("a\n");
    g_NoOutputs = 1;
    Asm_Finish_Listing(main_);
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN.LST"));
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN.LS0"));
}

TEST_F(Listing, ListingFileThatCannotBeCreatedFailsTheBuild)
{
    fs::create_directory(dir_ + "/MAIN.LST");   // a folder stands where the file would go
    Asm_Begin_Listing(main_);
    capture("a\n");
    g_OutputOk = 1;
    Asm_Finish_Listing(main_);
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_EQ(g_ListingState, kvx::kListOff);
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN.LS0"));
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text.rfind("Cannot open List file ", 0), 0u);
}

// A listing that cannot be written whole (a full disk) leaves the earlier one as it was and
// fails the build with the output file's message.
TEST_F(Listing, ListingThatCannotBeWrittenKeepsTheEarlierOneAndFailsTheBuild)
{
    const std::string lst = dir_ + "/MAIN.LST";
    std::ofstream(lst, std::ios::binary) << "the earlier listing\r\n";
    Asm_Begin_Listing(main_);
    capture("a\nb\n");
    g_OutputOk = 1;
    kvx::replaceWriteFailAt = 10;
    Asm_Finish_Listing(main_);
    kvx::replaceWriteFailAt = -1;
    EXPECT_EQ(g_OutputOk, 0);
    EXPECT_EQ(slurp(lst), "the earlier listing\r\n");
    EXPECT_FALSE(fs::exists(dir_ + "/MAIN.LS0"));
    ASSERT_EQ(g_MessageList.GetCount(), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, "Cannot write output file " + lst + " ...");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
