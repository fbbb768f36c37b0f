// Profile strings: reads, writes, deletions and the file text each call leaves behind.
#include "platform/ini.h"
#include "support/small_filesystem.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hands back the bytes as they are on disk. A file that cannot be opened gives nullopt and an
// empty one gives "", so a test can tell a missing file from an emptied one.
std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file. The text goes out by its length, so a NUL inside the string reaches the
// disk too.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Each element ends in "|", so an empty list gives "" while a list holding one empty line gives
// "|". A stray empty line therefore shows up in a comparison.
std::string joinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "|";
    return out;
}

// One row of the table: the file to start from, the call to make and what must hold afterwards.
// CallAndFileText runs the rows one by one, each in a temporary folder of its own.
struct IniCase {
    const char* name;
    const char* before;   // the file before the call; null: no file
    // Answers are compared as text, so a row turns its own kind of answer into a string: ok() for
    // success, std::to_string for numbers, joinLines for lists.
    std::function<std::string(const std::string& file)> call;
    const char* result;   // what the call answers
    // When before is null as well, unchanged means that there must still be no file.
    const char* after;    // the file afterwards; null: unchanged
};

// Rows depend on details of this text: the blanks around the value of LowClock, the two blanks
// inside the quoted title, the comment between two keys and the empty line before [WARNING]. A
// change here alters the expected file text of several rows.
const char* const kSample = "; settings\r\n"
                            "[INI]\r\n"
                            "HighClock=3580000\r\n"
                            "; the low one\r\n"
                            "LowClock = 32768 \r\n"
                            "Title=\"Tarvo  IDE\"\r\n"
                            "\r\n"
                            "[WARNING]\r\n"
                            "MOVC=Enable\r\n";

std::string ok(bool b)
{
    return b ? "ok" : "failed";
}

// The after texts are compared byte for byte, line ends included. Limits passed to the reads count
// more than the visible characters: with 4, the value 3580000 comes back as 358. With 10, the
// section read gives AAAA=1 and then only the B of the next line.
const IniCase kIniCases[] = {
    {"ReadIgnoresCaseOfSectionAndKey", kSample,
     [](const std::string& f) { return kvx::iniGetString(f, "ini", "HIGHCLOCK", "x"); },
     "3580000", nullptr},
    {"ReadTrimsBlanks", kSample,
     [](const std::string& f) { return kvx::iniGetString(f, "INI", "lowclock", "x"); }, "32768",
     nullptr},
    {"ReadStripsQuotes", kSample,
     [](const std::string& f) { return kvx::iniGetString(f, "INI", "Title", ""); }, "Tarvo  IDE",
     nullptr},
    {"MissingKeyGivesDefaultWithoutTrailingBlanks", kSample,
     [](const std::string& f) { return kvx::iniGetString(f, "INI", "SIL", "dflt  "); }, "dflt",
     nullptr},
    {"MissingSectionGivesDefault", kSample,
     [](const std::string& f) { return kvx::iniGetString(f, "ICE", "MOVC", "none"); }, "none",
     nullptr},
    {"KeyOfAnotherSectionIsNotFound", kSample,
     [](const std::string& f) { return kvx::iniGetString(f, "INI", "MOVC", "none"); }, "none",
     nullptr},
    {"MissingFileGivesDefault", nullptr,
     [](const std::string& f) { return kvx::iniGetString(f, "INI", "A", "d"); }, "d", nullptr},
    {"ValueIsCutToTheBuffer", kSample,
     [](const std::string& f) { return kvx::iniGetString(f, "INI", "HighClock", "", 4); },
     "358", nullptr},
    {"IntReadsDecimal", kSample,
     [](const std::string& f) {
         // The default 5 differs from the stored number, so a failed lookup cannot pass as a
         // successful read.
         return std::to_string(kvx::iniGetInt(f, "INI", "LowClock", 5));
     },
     "32768", nullptr},
    {"IntReadsHexadecimal", "[ICE]\r\nADD_PORT=0x378\r\n",
     [](const std::string& f) { return std::to_string(kvx::iniGetInt(f, "ICE", "ADD_PORT", 0)); },
     "888", nullptr},
    {"IntReadsSignAndStopsAtNonDigit", "[A]\r\nv=-12abc\r\n",
     [](const std::string& f) { return std::to_string(kvx::iniGetInt(f, "A", "v", 0)); }, "-12",
     nullptr},
    {"IntOfWordIsZero", "[A]\r\nv=Disable\r\n",
     [](const std::string& f) { return std::to_string(kvx::iniGetInt(f, "A", "v", 7)); }, "0",
     nullptr},
    {"IntOfEmptyValueIsDefault", "[A]\r\nv=\r\n",
     [](const std::string& f) { return std::to_string(kvx::iniGetInt(f, "A", "v", 7)); }, "7",
     nullptr},
    {"IntOfMissingKeyIsDefault", "[A]\r\n",
     [](const std::string& f) { return std::to_string(kvx::iniGetInt(f, "A", "v", 1)); }, "1",
     nullptr},
    {"WriteReplacesInPlaceKeepingCommentsAndOrder", kSample,
     [](const std::string& f) { return ok(kvx::iniWriteString(f, "ini", "lowclock", "300")); },
     "ok",
     "; settings\r\n[INI]\r\nHighClock=3580000\r\n; the low one\r\nLowClock=300\r\n"
     "Title=\"Tarvo  IDE\"\r\n\r\n[WARNING]\r\nMOVC=Enable\r\n"},
    {"WriteNewKeyGoesAfterTheLastLineOfItsSection", kSample,
     [](const std::string& f) { return ok(kvx::iniWriteString(f, "INI", "SIL", "1")); }, "ok",
     "; settings\r\n[INI]\r\nHighClock=3580000\r\n; the low one\r\nLowClock = 32768 \r\n"
     "Title=\"Tarvo  IDE\"\r\nSIL=1\r\n\r\n[WARNING]\r\nMOVC=Enable\r\n"},
    {"WriteNewSectionIsAppended", kSample,
     [](const std::string& f) { return ok(kvx::iniWriteString(f, "ICE", "ICE_Load", "Use")); },
     "ok",
     "; settings\r\n[INI]\r\nHighClock=3580000\r\n; the low one\r\nLowClock = 32768 \r\n"
     "Title=\"Tarvo  IDE\"\r\n\r\n[WARNING]\r\nMOVC=Enable\r\n[ICE]\r\nICE_Load=Use\r\n"},
    {"WriteToMissingFileCreatesIt", nullptr,
     [](const std::string& f) {
         // The section does not exist either, so one call has to make the file, the heading and
         // the key.
         return ok(kvx::iniWriteString(f, "INI", "HighClock", "3580000"));
     },
     "ok", "[INI]\r\nHighClock=3580000\r\n"},
    {"WriteTurnsLineEndsIntoCrLf", "[A]\nx=1\ny=2",
     [](const std::string& f) { return ok(kvx::iniWriteString(f, "A", "y", "3")); }, "ok",
     "[A]\r\nx=1\r\ny=3\r\n"},
    {"LoneCrEndsALine", "[A]\rx=1\r[B]\rx=2\r",
     [](const std::string& f) { return kvx::iniGetString(f, "B", "x", "none"); }, "2", nullptr},
    {"WriteToACrOnlyFileLandsInItsSection", "[A]\rx=1\r[B]\ry=2\r",
     [](const std::string& f) { return ok(kvx::iniWriteString(f, "A", "z", "3")); }, "ok",
     "[A]\r\nx=1\r\nz=3\r\n[B]\r\ny=2\r\n"},
    {"LfCrIsTwoLineEnds", "[A]\n\rx=1\n\r[B]\n\rx=2\n\r",
     [](const std::string& f) {
         // Each LF CR pair ends one line and then an empty one. Reading x from both sections gives
         // "1" and "2", joined to "12", which shows that neither heading nor key is lost among the
         // empty lines.
         return kvx::iniGetString(f, "A", "x", "none") + kvx::iniGetString(f, "B", "x", "none");
     },
     "12", nullptr},
    {"ByteOrderMarkHidesNoSection", "\xEF\xBB\xBF[A]\r\nx=1\r\n",
     [](const std::string& f) { return kvx::iniGetString(f, "A", "x", "none"); }, "1", nullptr},
    {"WriteBehindAByteOrderMarkKeepsOneSection", "\xEF\xBB\xBF[A]\r\nx=1\r\n",
     [](const std::string& f) { return ok(kvx::iniWriteString(f, "A", "y", "2")); }, "ok",
     "\xEF\xBB\xBF[A]\r\nx=1\r\ny=2\r\n"},
    // Deleting from a file that is not there leaves no file (Windows leaves an empty one; no
    // caller tells the two apart).
    {"DeleteFromMissingFileCreatesNothing", nullptr,
     [](const std::string& f) { return ok(kvx::iniDeleteKey(f, "A", "x")); }, "ok", nullptr},
    {"WriteRefusesALineBreakInTheValue", kSample,
     [](const std::string& f) {
         // Written as it stands, this value would put a line [EVIL] into the file and so start a
         // new section. The call must fail and leave the sample as it was.
         return ok(kvx::iniWriteString(f, "INI", "SIL", "1\r\n[EVIL]"));
     },
     "failed", nullptr},
    {"DeleteKeyKeepsTheRest", kSample,
     [](const std::string& f) { return ok(kvx::iniDeleteKey(f, "INI", "highclock")); }, "ok",
     "; settings\r\n[INI]\r\n; the low one\r\nLowClock = 32768 \r\nTitle=\"Tarvo  IDE\"\r\n"
     "\r\n[WARNING]\r\nMOVC=Enable\r\n"},
    {"DeleteSectionRemovesItsHeadingAndBody", kSample,
     [](const std::string& f) { return ok(kvx::iniDeleteSection(f, "ini")); }, "ok",
     "; settings\r\n[WARNING]\r\nMOVC=Enable\r\n"},
    // A section written twice reads from its first heading; once deleted, the second copy
    // must not stand in for it (a project's emptied file list came back from it).
    {"DeleteSectionRemovesEveryCopy",
     "[HEAD]\r\nITEM2=b\r\n[LINK]\r\nITEM_1=a\r\n[HEAD]\r\nITEM_1=c\r\n",
     [](const std::string& f) {
         return ok(kvx::iniDeleteSection(f, "HEAD")) +
                kvx::iniGetString(f, "HEAD", "ITEM_1", "none");
     },
     "oknone", "[LINK]\r\nITEM_1=a\r\n"},
    {"DeleteOfMissingSectionLeavesTheFile", kSample,
     [](const std::string& f) { return ok(kvx::iniDeleteSection(f, "RECENT_FILE")); }, "ok",
     nullptr},
    {"WholeSectionReadSkipsCommentsAndBlanks",
     "[Register]\r\n; layout\r\nSystem Register\r\nACC=S800\r\n\r\n  PCHL = S401\r\n[X]\r\na=1\r\n",
     [](const std::string& f) { return joinLines(kvx::iniGetSection(f, "REGISTER")); },
     "System Register|ACC=S800|PCHL=S401|", nullptr},
    {"WholeSectionReadIsBounded", "[R]\r\nAAAA=1\r\nBBBB=2\r\n",
     [](const std::string& f) { return joinLines(kvx::iniGetSection(f, "R", 10)); },
     "AAAA=1|B|", nullptr},
    {"MissingSectionReadsEmpty", kSample,
     [](const std::string& f) { return joinLines(kvx::iniGetSection(f, "Register")); }, "",
     nullptr},
    {"WriteSectionReplacesTheBody", kSample,
     [](const std::string& f) {
         // The section is named in lower case, yet the heading in the file keeps its spelling
         // [WARNING]. Only the lines below it are exchanged, here one old line for two new ones.
         return ok(kvx::iniWriteSection(f, "warning", {"MOVC=Once", "MOVR=Enable"}));
     },
     "ok",
     "; settings\r\n[INI]\r\nHighClock=3580000\r\n; the low one\r\nLowClock = 32768 \r\n"
     "Title=\"Tarvo  IDE\"\r\n\r\n[WARNING]\r\nMOVC=Once\r\nMOVR=Enable\r\n"},
    {"KeysAndSectionsInFileOrder", kSample,
     [](const std::string& f) {
         // The three keys of [INI] come first and the two section names follow in the same string.
         // Comment lines and the empty line add no entry.
         return joinLines(kvx::iniGetKeys(f, "INI")) + joinLines(kvx::iniGetSections(f));
     },
     "HighClock|LowClock|Title|INI|WARNING|", nullptr},
};

// A NUL byte that ends the file is no line of the last section.
TEST(IniNul, NulAtTheEndOfTheFileIsNoLine)
{
    const kvxtest::TempFolder temp("ini");
    const std::string folder = temp.path().string() + "/";
    std::string file = folder + "KVXASM.INI";
    // The NUL is appended to a std::string because a plain literal would be cut at it. The table
    // holds its texts as const char*, so this case cannot be a row there.
    writeFile(file, std::string("[A]\r\nx=1\r\n") + '\0');
    // A NUL counted as a line would add a second element after x=1.
    EXPECT_EQ(joinLines(kvx::iniGetSection(file, "A")), "x=1|");
    EXPECT_TRUE(kvx::iniWriteString(file, "A", "y", "2"));
    // The write puts y=2 straight after x=1 and drops the NUL. Were it still there, the longer
    // string would not compare equal.
    EXPECT_EQ(readFile(file).value_or("<no file>"), "[A]\r\nx=1\r\ny=2\r\n");
}

class IniTest : public testing::TestWithParam<IniCase> {};

TEST_P(IniTest, CallAndFileText)
{
    const IniCase& c = GetParam();
    const kvxtest::TempFolder temp("ini");
    const std::string folder = temp.path().string() + "/";
    std::string file = folder + "KVXASM.INI";
    // A null leaves the path without a file, whereas "" would create an empty one.
    if (c.before != nullptr)
        writeFile(file, c.before);
    EXPECT_EQ(c.call(file), c.result);
    // Read only after the call, so it holds what the call left behind. If the file has vanished,
    // the comparison below shows "<no file>" in place of its text.
    std::optional<std::string> after = readFile(file);
    // A row without an after text falls back to its before text. The result is null only when both
    // are null, and then the file must not exist.
    const char* expected = c.after != nullptr ? c.after : c.before;
    if (expected == nullptr)
        EXPECT_FALSE(after.has_value());
    else
        EXPECT_EQ(after.value_or("<no file>"), expected);
}

// The row's name becomes the end of the test's name, so names in the table must be unique and made
// of characters the test framework accepts.
INSTANTIATE_TEST_SUITE_P(Ini, IniTest, testing::ValuesIn(kIniCases),
                         [](const testing::TestParamInfo<IniCase>& i) { return i.param.name; });

TEST(IniFileName, IsResolvedWithoutRegardToCase)
{
    const kvxtest::TempFolder temp("ini");
    const std::string folder = temp.path().string() + "/";
    writeFile(folder + "KVXASM.IN2", "[ICE]\r\nCOMM=YES\r\n");
    EXPECT_EQ(kvx::iniGetString(folder + "kvxasm.in2", "ice", "comm", ""), "YES");
    // The write has to find the file under its upper-case name too. Otherwise a second file in
    // lower case would appear beside it, and later reads could pick either one.
    EXPECT_TRUE(kvx::iniWriteString(folder + "kvxasm.in2", "ICE", "COMM", "NO"));
    EXPECT_EQ(readFile(folder + "KVXASM.IN2").value_or(""), "[ICE]\r\nCOMM=NO\r\n");
    EXPECT_FALSE(readFile(folder + "kvxasm.in2").has_value());
}

// A write creates a missing file, but not the folder it belongs in. The path must not exist on the
// machine that runs the test.
TEST(IniWrite, FailsWhenTheFolderIsMissing)
{
    EXPECT_FALSE(kvx::iniWriteString("/nonexistent-kvx-folder/KVXASM.INI", "INI", "A", "1"));
}

// A settings file that is there but cannot be read whole must never be replaced by the few
// lines a write would make of it.
struct UnreadableCase {
    const char* name;
    // Gives back the bare success flag of the call, which the tests using these rows expect to be
    // false.
    std::function<bool(const std::string& file)> write;
};

// Shared by IniUnreadable and IniNoTemporary, so a new row runs against every test of both. The
// rows use section INI and key A because the files written there contain them: deleting something
// absent would succeed without a write.
const UnreadableCase kUnreadableCases[] = {
    {"WriteString", [](const std::string& f) { return kvx::iniWriteString(f, "INI", "A", "1"); }},
    {"DeleteKey", [](const std::string& f) { return kvx::iniDeleteKey(f, "INI", "A"); }},
    {"DeleteSection", [](const std::string& f) { return kvx::iniDeleteSection(f, "INI"); }},
    {"WriteSection", [](const std::string& f) { return kvx::iniWriteSection(f, "INI", {"A=1"}); }},
};

class IniUnreadable : public testing::TestWithParam<UnreadableCase> {};

TEST_P(IniUnreadable, OversizedFileIsLeftWhole)
{
    const kvxtest::TempFolder temp("ini");
    const std::string folder = temp.path().string() + "/";
    std::string file = folder + "KVXASM.INI";
    // One byte more than 16 MiB, that is 16777217 bytes.
    const off_t size = 16 * 1024 * 1024 + 1;
    {
        // The inner block closes the stream, so both lines are in the file before its size is
        // changed.
        std::ofstream out(file, std::ios::binary);
        out << "[INI]\r\nA=0\r\n";
    }
    // Growing a file this way fills the added part with zero bytes and keeps the settings at the
    // start.
    ASSERT_EQ(::truncate(file.c_str(), size), 0);
    EXPECT_FALSE(GetParam().write(file));
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // A file rebuilt from a few settings lines would be far shorter, so an equal size shows that
    // it was not replaced.
    EXPECT_EQ(st.st_size, size);
    // A=0 is still at the start of the file, but the read gives the default: a file of this size
    // counts as having no settings, not as a partly read one.
    EXPECT_EQ(kvx::iniGetString(file, "INI", "A", "none"), "none");
}

TEST_P(IniUnreadable, FolderInPlaceOfTheFileIsLeftAlone)
{
    const kvxtest::TempFolder temp("ini");
    const std::string folder = temp.path().string() + "/";
    std::string file = folder + "KVXASM.INI";
    // The folder takes the very name of the settings file, so the path exists but cannot be read
    // as a file.
    ASSERT_EQ(::mkdir(file.c_str(), 0777), 0);
    EXPECT_FALSE(GetParam().write(file));
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Ini, IniUnreadable, testing::ValuesIn(kUnreadableCases),
                         [](const testing::TestParamInfo<UnreadableCase>& i) {
                             return i.param.name;
                         });

// Where no temporary file can be made beside the settings file (no free file entry on its
// disk, or a folder that refuses new files), a write fails, the old file stays whole and the
// report is told once, however many writes fail after it.
std::vector<std::pair<std::string, int>> g_reports;

// The report handler is shared by the whole process, so it is set before each test and taken away
// after it. It collects into g_reports, which the test then counts.
class IniNoTemporary : public testing::TestWithParam<UnreadableCase> {
protected:
    void SetUp() override
    {
        // Emptied for each row, since every row expects exactly one report of its own.
        g_reports.clear();
        kvx::setIniWriteFailedReport(
            [](const std::string& path, int reason) { g_reports.emplace_back(path, reason); });
    }
    // Without this, failed writes in later tests would still add to g_reports.
    void TearDown() override { kvx::setIniWriteFailedReport(nullptr); }
};

TEST_P(IniNoTemporary, LeavesTheOldFileAndIsReportedOnce)
{
    const kvxtest::TempFolder temp("ini");
    const std::filesystem::path folder = temp.path() / "SETTINGS";
    const std::string old = "[INI]\r\nA=0\r\nPROJECT=/home/user/P.PRJ\r\n";
    // Whether this holds a value records which way the folder was made to refuse new files. The
    // chmod and the expected error code below depend on it.
    std::optional<kvxtest::SmallFilesystem> disk;
    // Permission bits do not stop root from creating files, so root gets a tiny filesystem with no
    // entry left. Other users get a folder without write permission.
    if (::geteuid() == 0) {
        // The folder and the file take the only two entries of the filesystem.
        disk.emplace(folder, 64 * 1024, 2);
        if (!disk->mounted())
            GTEST_SKIP() << disk->whyNot();
    } else {
        std::filesystem::create_directories(folder);
    }
    const std::string file = (folder / "KVXASM.INI").string();
    // Must come before the chmod, after which the folder would refuse this file as well.
    writeFile(file, old);
    if (!disk)
        ::chmod(folder.c_str(), 0555);
    EXPECT_FALSE(GetParam().write(file));
    // The second failure must stay silent, which is why one report is expected for two failed
    // writes.
    EXPECT_FALSE(GetParam().write(file));
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(readFile(file).value_or(""), old);
    // Only the settings file may be in the folder: a second entry would be a temporary file left
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].first, file);
    // Running out of file entries gives ENOSPC, a folder without write permission EACCES.
    EXPECT_EQ(g_reports[0].second, disk ? ENOSPC : EACCES);
}

INSTANTIATE_TEST_SUITE_P(Ini, IniNoTemporary, testing::ValuesIn(kUnreadableCases),
                         [](const testing::TestParamInfo<UnreadableCase>& i) {
                             return i.param.name;
                         });

// Eight threads write ten keys each into one file that does not exist at first. A write carries
// over the rest of the file, so two that overlapped without waiting for each other could lose a
// key. The threads ignore the result of their writes: a loss shows in the reads at the end.
TEST(IniWrite, WritesFromManyThreadsAllLand)
{
    const kvxtest::TempFolder temp("ini");
    const std::string folder = temp.path().string() + "/";
    std::string file = folder + "KVXASM.IN2";
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &file] {
            for (int k = 0; k < 10; ++k)
                kvx::iniWriteString(file, "S" + std::to_string(t), "K" + std::to_string(k),
                                    std::to_string(t * 100 + k));
        });
    // The threads use file by reference, so they must end before it goes out of scope, and before
    // the reads below.
    for (std::thread& th : threads)
        th.join();
    // Each of the 80 values is different, for example 307 for K7 in S3, so a value under the wrong
    // key is noticed. The default -1 is never written.
    for (int t = 0; t < 8; ++t)
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(kvx::iniGetInt(file, "S" + std::to_string(t), "K" + std::to_string(k), -1),
                      t * 100 + k);
}

} // namespace
