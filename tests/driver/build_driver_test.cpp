// Build driver, end to end through the command line's build: image words of each instruction
// family, the error log of good and failed builds, no CHIP, undefined symbols, the ROM-use
// report, the rolling-code settings file, the build log, module and link steps, and a failed
// image write keeping the old image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/chip_database.h"
#include "codegen/chip_params.h"
#include "codegen/final_passes.h"
#include "codegen/image_writer.h"
#include "driver/build_driver.h"
#include "driver/command_line.h"
#include "ide/command_line.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/whole_build.h"

namespace fs = std::filesystem;

namespace {

using kvxtest::slurp;

// Binary mode keeps the CR LF pairs of the sources as written, and an existing file is
// overwritten. The stream is a temporary, so the file is flushed and closed by the end of the
// statement and the build can read it at once.
void spit(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The size test comes first because the subtraction is unsigned: with a text shorter than the tail
// it would wrap to a huge position and compare() would throw.
bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Reads a 16-bit word stored low byte first. The offset counts bytes and i counts words: with
// offset 0 and i = 8 the bytes at 16 and 17 are read, and 12h, 2Dh give 0x2D12. at() throws if the
// image is too short.
std::uint16_t wordAt(const std::string& image, std::size_t offset, std::size_t i)
{
    // Where char is signed, a byte such as 0FFh would widen to -1 without this cast, and the OR
    // would turn 0x1DFF into 0xFFFF.
    const auto lo = static_cast<unsigned char>(image.at(offset + 2 * i));
    const auto hi = static_cast<unsigned char>(image.at(offset + 2 * i + 1));
    return static_cast<std::uint16_t>(lo | (hi << 8));
}

// The engines are started once for the suite, while the build's globals are reset before each
// test. A test may therefore set globals freely before it builds, and it works in a temporary
// folder of its own.
class BuildDriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A fatal failure inside a called function only returns from that function; the wrapper
        // makes the setup stop here too, before the chip list is searched.
        ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests());
        ASSERT_NE(g_ChipList.FindByName("KVX8A01"), nullptr);
    }

    void SetUp() override
    {
        kvxtest::resetForCommandLineBuild();
        // -1 leaves the image write without a forced failure. TearDown sets it again, so that a
        // test that forces one cannot spoil a later suite in the same process.
        kvx::replaceWriteFailAt = -1;
        // Most tests here read MAIN.ERR; the one about a build without a log clears the option
        // after this.
        g_ErrLogOption = 1;
    }
    void TearDown() override { kvx::replaceWriteFailAt = -1; }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Writes MAIN.ASM and builds it as "kvxasm -a" does; returns the exit status.
    int build(const std::string& source, const std::string& name = "MAIN.ASM")
    {
        // The source must be on disk and g_MainPath set before the call, as buildFromCommandLine
        // takes no argument. The status is 0 for a good build and 1 for a failed one, the reverse
        // of g_LastBuildResult.
        spit(path(name), source);
        g_MainPath = path(name);
        return kvx::buildFromCommandLine();
    }

    // Keeps the order of the list, so element 0 is the first message reported of that type.
    std::vector<std::string> messages(int type) const
    {
        std::vector<std::string> found;
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            if (g_MessageList.GetAt(i).type == type)
                found.push_back(g_MessageList.GetAt(i).text);
        }
        return found;
    }

    // Compares the whole text, not a part of it, and accepts a message of any type.
    bool hasMessage(const std::string& text) const
    {
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            if (g_MessageList.GetAt(i).text == text)
                return true;
        }
        return false;
    }

    // Must stay declared before dir_: members are initialized in the order of declaration, and
    // dir_ takes its value from folder_.
    kvxtest::TempFolder folder_{"build"};
    std::string dir_ = folder_.path().string();
};

// ---------------------------------------------------------------------------------------------
// Image words of each instruction family

struct ImageCase {
    const char* label;
    const char* source;
    std::vector<std::uint16_t> words;   // the image words from address 8 (after the reset jump)
};

// The words can be checked by hand. MOV A,#12h carries its constant in the low byte of 0x2D12, and
// JMP start gives 0x8008 because start is at address 8. In the forward call, CALL is at 8 and RET
// at 9, so routine is at 10 and the word is 0xC00A.
const ImageCase kImageCases[] = {
    {"BaseFamily",
     "CHIP KVX8A01\r\n JMP start\r\n ORG 8\r\nstart:\r\n MOV A,#12h\r\n NOP\r\n ADD A,#3\r\n"
     " JMP start\r\n",
     {0x2D12, 0x0000, 0x1403, 0x8008}},
    {"BaseFamilyForwardCall",
     "CHIP KVX8A02\r\n JMP 8\r\n ORG 8\r\n CALL routine\r\n RET\r\nroutine:\r\n XOR A,#0FFh\r\n"
     " RET\r\n",
     {0xC00A, 0x0E00, 0x1DFF, 0x0E00}},
    {"WideCoreChip",
     "CHIP KVX82X16\r\n JMP 8\r\n ORG 8\r\n MOV A,#5Ah\r\n AND A,#0Fh\r\n RETI\r\n",
     {0x2D5A, 0x2A0F, 0x0F00}},
};

// GoogleTest finds this overload through the namespace of the type and prints the label in its
// reports instead of the raw bytes of the struct.
void PrintTo(const ImageCase& c, std::ostream* os)
{
    *os << c.label;
}

class BuildImageTest : public BuildDriverTest, public ::testing::WithParamInterface<ImageCase> {
};

TEST_P(BuildImageTest, WordsReachTheImage)
{
    const ImageCase& c = GetParam();
    // Message 0 is the "Compile ..." line, so message 1 is the first that can explain a failure.
    // The count is tested first because a build may stop before it has added a second message.
    ASSERT_EQ(build(c.source), 0) << (g_MessageList.GetCount() > 1 ? g_MessageList.GetAt(1).text
                                                                    : std::string());
    const std::string image = slurp(path("MAIN.BIN"));
    // The image covers the whole ROM at two bytes a word, however short the program is. Being
    // fatal, this check also keeps wordAt below from reading past the end.
    ASSERT_EQ(image.size(), 2u * g_ChipRecord.romSize);
    for (std::size_t i = 0; i < c.words.size(); ++i)
        EXPECT_EQ(wordAt(image, 0, 8 + i), c.words[i]) << "word " << i;
    EXPECT_TRUE(fs::exists(path("MAIN.LST")));
    EXPECT_EQ(g_ImageFileName, path("MAIN.BIN"));
}

// The label becomes part of the test's name, so it must be unique within the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Families, BuildImageTest, ::testing::ValuesIn(kImageCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Error log and outcome

TEST_F(BuildDriverTest, GoodBuildEndsItsLogWithSuccess)
{
    EXPECT_EQ(build("CHIP KVX8A01\r\n JMP 8\r\n"), 0);
    EXPECT_EQ(g_LastBuildResult, 1);
    EXPECT_EQ(g_HasBuildMessages, 0);
    const std::string log = slurp(path("MAIN.ERR"));
    // The last line of the ROM-use report, an empty line and then the word Success, with no line
    // end after it.
    EXPECT_TRUE(endsWith(log, "for use\r\n\r\nSuccess")) << log;
    EXPECT_EQ(messages(kMessagePlain).front(), "Compile ...");
}

TEST_F(BuildDriverTest, FailedBuildLeavesTheLogWithoutSuccessAndNoImage)
{
    spit(path("MAIN.BIN"), "old image");
    // The third line is no valid statement, which is why the log is searched for MAIN.ASM(3)
    // below.
    EXPECT_EQ(build("CHIP KVX8A01\r\n JMP 8\r\n what now\r\n"), 1);
    EXPECT_EQ(g_LastBuildResult, 0);
    EXPECT_EQ(g_HasBuildMessages, 1);
    const std::string log = slurp(path("MAIN.ERR"));
    EXPECT_NE(log.find("MAIN.ASM(3) : error : "), std::string::npos) << log;
    EXPECT_EQ(log.find("Success"), std::string::npos);
    // No new image is written; the last good one stays.
    EXPECT_EQ(slurp(path("MAIN.BIN")), "old image");
}

TEST_F(BuildDriverTest, WithoutTheLogOptionNoLogRemains)
{
    // The old log shows that a build without the option removes a log left by an earlier one,
    // rather than merely writing none.
    spit(path("MAIN.ERR"), "stale");
    spit(path("MAIN.ASM"), "CHIP KVX8A01\r\n JMP 8\r\n");
    g_MainPath = path("MAIN.ASM");
    g_ErrLogOption = 0;
    Gen_Build(g_MainPath);
    EXPECT_EQ(g_LastBuildResult, 1);
    EXPECT_FALSE(fs::exists(path("MAIN.ERR")));
}

TEST_F(BuildDriverTest, NoChipIsErrorSeventyWithoutImageButWithListing)
{
    EXPECT_EQ(build("start:\r\nX = 1\r\n"), 1);
    const std::vector<std::string> errors = messages(kMessageError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], Asm_Error_Message(kErrNoChip));
    EXPECT_EQ(g_MessageList.GetAt(1).line, 0);
    EXPECT_FALSE(fs::exists(path("MAIN.BIN")));
    EXPECT_FALSE(fs::exists(path("MAIN.KVX")));
    EXPECT_TRUE(fs::exists(path("MAIN.LST")));
    EXPECT_NE(slurp(path("MAIN.ERR")).find("error : " + std::string(Asm_Error_Message(kErrNoChip))),
              std::string::npos);
}

TEST_F(BuildDriverTest, UndefinedSymbolFailsAtItsFirstUse)
{
    EXPECT_EQ(build("CHIP KVX8A01\r\n JMP 8\r\n JMP nowhere\r\n CALL nowhere\r\n"), 1);
    const std::vector<std::string> errors = messages(kMessageError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "\"nowhere\" is Undefine !!!");
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        if (g_MessageList.GetAt(i).type == kMessageError) {
            EXPECT_EQ(g_MessageList.GetAt(i).line, 3);
        }
    }
    EXPECT_FALSE(fs::exists(path("MAIN.BIN")));
}

TEST_F(BuildDriverTest, CatchStillArmedAtTheEndIsReportedAtItsStatement)
{
    EXPECT_EQ(build("CHIP KVX8A01\r\n JMP 8\r\n.CATCH Syntax_Error\r\n NOP\r\n"), 1);
    const std::vector<std::string> errors = messages(kMessageError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], Asm_Error_Message(kErrNoCatch));
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        if (g_MessageList.GetAt(i).type == kMessageError) {
            EXPECT_EQ(g_MessageList.GetAt(i).line, 3);
        }
    }
}

TEST_F(BuildDriverTest, BannerDeletesTheErrorXoLogBesideTheMainFile)
{
    spit(path("ERROR#XO.LOG"), "old");
    EXPECT_EQ(build("CHIP KVX8A01\r\n JMP 8\r\n"), 0);
    EXPECT_FALSE(fs::exists(path("ERROR#XO.LOG")));
}

TEST_F(BuildDriverTest, LogThatCannotBeOpenedLeavesTheBuildAlone)
{
    // A folder of that name, not empty, so that it can be neither removed nor opened.
    fs::create_directory(path("MAIN.ERR"));
    spit(path("MAIN.ERR/keep"), "x");
    EXPECT_EQ(build("CHIP KVX8A01\r\n JMP 8\r\n"), 0);
    // With the option on and the log impossible to open, the pointer stays null; the build must
    // still succeed and write its image.
    EXPECT_EQ(g_ErrLog, nullptr);
    EXPECT_TRUE(fs::is_directory(path("MAIN.ERR")));
    EXPECT_TRUE(fs::exists(path("MAIN.BIN")));
}

TEST_F(BuildDriverTest, TargetWithoutDotIsRefusedSilently)
{
    g_MainPath = path("MAIN");
    // The refusal shows only in the return value 0: not even the "Compile ..." line is added to
    // the list.
    EXPECT_EQ(Gen_Assemble_Or_Link(path("MAIN")), 0);
    EXPECT_EQ(g_MessageList.GetCount(), 0);
}

TEST_F(BuildDriverTest, FailedImageWriteFailsTheBuildAndKeepsTheOldImage)
{
    spit(path("MAIN.BIN"), "old image");
    // Forces the image write to fail after a source that assembles without errors, so the one
    // error expected below comes from the write itself.
    kvx::replaceWriteFailAt = 10;
    EXPECT_EQ(build("CHIP KVX8A01\r\n JMP 8\r\n"), 1);
    EXPECT_EQ(slurp(path("MAIN.BIN")), "old image");
    EXPECT_EQ(slurp(path("MAIN.ERR")).find("Success"), std::string::npos);
    EXPECT_EQ(messages(kMessageError).size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// ROM-use report

struct ReportCase {
    const char* label;
    // Selects the wording: 3 gives the lines with vrom and prom sizes, 0 those with a single
    // program ROM size.
    int evClass;
    // When set, one "need" line takes the place of the "used" and "remain free" lines.
    int overflow;
    std::vector<std::string> lines;
};

// The figures follow from the globals set in the test: 300 is 0x12C, and the free 700 is 1000 -
// 300, worked out by the report. The free vrom size is not worked out there but taken from
// g_VromFree.
const ReportCase kReportCases[] = {
    {"DatabaseChip", 3, 0,
     {"Chip KVXR %s has maximum vrom size : 2048, prom size : 1000",
      "The program has used vrom size : 16, prom size : 300 [0x12C]",
      "The program remain free vrom size : 2032, prom size : 700 for use"}},
    {"DatabaseChipOverflow", 3, 1,
     {"Chip KVXR %s has maximum vrom size : 2048, prom size : 1000",
      "The program need vrom size : 16, prom size : 300"}},
    {"DescribedChip", 0, 0,
     {"Chip KVXR %s has maximum program ROM size : 1000", "The program has used size : 300 [0x12C]",
      "The program remain free size : 700 for use"}},
    {"DescribedChipOverflow", 0, 1,
     {"Chip KVXR %s has maximum program ROM size : 1000", "The program need size : 300"}},
};

void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.label;
}

class RomReportTest : public BuildDriverTest, public ::testing::WithParamInterface<ReportCase> {
};

TEST_P(RomReportTest, LinesAsPrinted)
{
    const ReportCase& c = GetParam();
    g_ChipName = "KVXR %s";   // a name is printed as it is, never used as a format
    g_EvChipClass = c.evClass;
    g_EmitOverflow = c.overflow;
    g_UserRomSize = 1000;
    g_UsedSize = 300;
    g_VromMax = 2048;
    g_VromUsed = 16;
    g_VromFree = 2032;
    // No build runs here: the report reads the globals set above and adds its lines to the list
    // that SetUp left empty, so the count must match exactly.
    Gen_Build_Report();
    ASSERT_EQ(g_MessageList.GetCount(), static_cast<int>(c.lines.size()));
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(g_MessageList.GetAt(static_cast<int>(i)).text, c.lines[i]);
        EXPECT_EQ(g_MessageList.GetAt(static_cast<int>(i)).type, kMessagePlain);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, RomReportTest, ::testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(BuildDriverTest, ReportOfARealBuildUsesTheChipSizes)
{
    // JMP and two NOPs take three words, hence "3 [0x3]" below. The other sizes are read from the
    // globals after the build has filled them in, so the test does not depend on the chip's actual
    // figures.
    ASSERT_EQ(build("CHIP KVX8A01\r\n JMP 8\r\n NOP\r\n NOP\r\n"), 0);
    const std::string first = "Chip KVX8A01 has maximum vrom size : " + std::to_string(g_VromMax) +
                              ", prom size : " + std::to_string(g_UserRomSize);
    EXPECT_TRUE(hasMessage(first)) << first;
    EXPECT_TRUE(hasMessage("The program has used vrom size : " + std::to_string(g_VromUsed) +
                           ", prom size : 3 [0x3]"));
    EXPECT_TRUE(hasMessage("The program remain free vrom size : " + std::to_string(g_VromFree) +
                           ", prom size : " + std::to_string(g_UserRomSize - 3) + " for use"));
}

// ---------------------------------------------------------------------------------------------
// Rolling-code settings file

enum class Backup { None, Same, Different };

struct RollingCase {
    const char* label;
    const char* count;        // the "Count" key
    Backup backupBefore;
    const char* extraLine;    // added to the good source
    bool iniKept;
    // False has two meanings, told apart by backupBefore: with None no backup may exist
    // afterwards, with Different the old one must be unchanged.
    bool backupIsIni;         // the backup afterwards holds the settings file's bytes
};

// The settings file goes only after a good build without .ROLLING_CODE, and then only if its count
// is zero or the backup holds the same bytes. The last two rows show that a backup is made even
// when the file stays.
const RollingCase kRollingCases[] = {
    {"CountInUseIsBackedUpAndFileDeleted", "0000 0005", Backup::None, "", false, true},
    {"ZeroCountIsDeletedWithoutBackup", "0000 0000", Backup::None, "", false, false},
    {"IdenticalBackupLetsTheFileGo", "0000 0005", Backup::Same, "", false, true},
    // The old backup is never replaced, and the count it does not hold is not thrown away.
    {"DifferentBackupKeepsTheFile", "0000 0005", Backup::Different, "", true, false},
    {"RollingCodeDirectiveKeepsTheFile", "0000 0005", Backup::None, " .ROLLING_CODE 2\r\n", true,
     true},
    // A failed build may have stopped before its .ROLLING_CODE: the file stays.
    {"FailedBuildKeepsTheFile", "0000 0005", Backup::None, " what now\r\n", true, true},
};

void PrintTo(const RollingCase& c, std::ostream* os)
{
    *os << c.label;
}

class RollingCodeTest : public BuildDriverTest,
                        public ::testing::WithParamInterface<RollingCase> {
};

TEST_P(RollingCodeTest, BackupAndDeletion)
{
    const RollingCase& c = GetParam();
    const std::string ini = "[Rolling Code]\r\nAddress=0x1\r\nWord_Length=2\r\nOrder=L2H\r\nCount=" +
                            std::string(c.count) + "\r\n";
    spit(path("MAIN.INI"), ini);
    if (c.backupBefore == Backup::Same)
        spit(path("MAIN.INI.backup"), ini);
    if (c.backupBefore == Backup::Different)
        spit(path("MAIN.INI.backup"), "[Rolling Code]\r\nCount=0000 0001\r\n");
    // Used only in the last branch below, which the table reaches with Different alone.
    const std::string backupBefore = slurp(path("MAIN.INI.backup"));

    // The status is left unchecked because one row of the table is meant to fail.
    build("CHIP KVX8A01\r\n JMP 8\r\n" + std::string(c.extraLine));

    // Set whenever the file was there at the start, even if the build has deleted it since.
    EXPECT_EQ(g_RollingIniFound, 1);
    EXPECT_EQ(fs::exists(path("MAIN.INI")), c.iniKept);
    if (c.iniKept) {
        EXPECT_EQ(slurp(path("MAIN.INI")), ini);
    }
    if (c.backupIsIni) {
        EXPECT_EQ(slurp(path("MAIN.INI.backup")), ini);
    } else if (c.backupBefore == Backup::None) {
        EXPECT_FALSE(fs::exists(path("MAIN.INI.backup")));
    } else {
        EXPECT_EQ(slurp(path("MAIN.INI.backup")), backupBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RollingCodeTest, ::testing::ValuesIn(kRollingCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Logs, modules and links

TEST_F(BuildDriverTest, BuildLogIsClosedAtTheEndAndItsTextKept)
{
    spit(path("MAIN.ASM"), "CHIP KVX8A01\r\n JMP 8\r\n");
    g_MainPath = path("MAIN.ASM");
    g_BuildLogFile = std::fopen(path("OWN.LOG").c_str(), "wb");
    ASSERT_NE(g_BuildLogFile, nullptr);
    // The text may wait in the stream's buffer until the file is closed, so finding it on disk
    // afterwards shows that the build closed the stream and did not just drop the pointer.
    std::fputs("left open by a module", g_BuildLogFile);
    Gen_Build(g_MainPath);
    EXPECT_EQ(g_BuildLogFile, nullptr);
    EXPECT_EQ(slurp(path("OWN.LOG")), "left open by a module");
    EXPECT_EQ(g_BuildLogPath, path("MAIN.LOG"));
    EXPECT_EQ(g_BuildLogMode, "at");
}

TEST_F(BuildDriverTest, ModuleStepAddsItsPathAndClosesItsLog)
{
    spit(path("MOD.ASM"), "CHIP KVX8A01\r\n JMP 8\r\n");
    g_MainPath = path("PROJ.PRJ");
    g_WriteOutputs = 0;
    g_BuildLogFile = std::fopen(path("MOD.LOG").c_str(), "wb");
    ASSERT_NE(g_BuildLogFile, nullptr);
    // Here 1 means success, unlike the exit status that build() returns.
    EXPECT_EQ(Gen_Build_Module(path("MOD.ASM")), 1);
    EXPECT_EQ(g_MessageList.GetAt(0).text, path("MOD.ASM"));
    EXPECT_EQ(g_BuildLogFile, nullptr);
    // Although the log option is on, a module step on its own creates no error log for the
    // project.
    EXPECT_FALSE(fs::exists(path("PROJ.ERR")));
}

TEST_F(BuildDriverTest, LibraryOutputIsTheObjectModuleInTheObjFolder)
{
    spit(path("MOD.ASM"), "CHIP KVX8A01\r\n JMP 8\r\n");
    g_MainPath = path("PROJ.PRJ");
    g_LibraryMode = 1;
    EXPECT_EQ(Gen_Build_Module(path("MOD.ASM")), 1);
    EXPECT_TRUE(messages(kMessageError).empty());
    const std::string lib = slurp(path("OBJ/MOD.LIB"));
    ASSERT_GE(lib.size(), 8u);
    // The length is given because the literal contains zero bytes; without it the string would end
    // after the first byte.
    EXPECT_EQ(lib.substr(0, 4), std::string("\x08\0\0\0", 4));
}

TEST_F(BuildDriverTest, LinkStepWithoutItsObjectModulesFails)
{
    g_MainPath = path("PROJ.PRJ");
    g_FirstModuleChip = "KVX8A02";
    // Neither file is ever written, and no module step has run for them, so the link finds nothing
    // to read.
    g_LinkFiles = {path("A.ASM"), path("B.ASM")};
    g_LinkMode = 1;
    Gen_Build(path("A.ASM"));
    EXPECT_EQ(g_LastBuildResult, 0);
    EXPECT_TRUE(hasMessage("Link ..."));
    ASSERT_FALSE(messages(kMessageError).empty());
    // The first module has no object module: the link stops there.
    EXPECT_EQ(messages(kMessageError)[0], "File not exist, stop compile !!!");
    // The project's chip is selected before the modules are read.
    EXPECT_EQ(g_ChipName, "KVX8A02");
    EXPECT_EQ(slurp(path("PROJ.ERR")).find("Success"), std::string::npos);
}

TEST_F(BuildDriverTest, ChipResetLeavesNoChipAndAnEmptyChipNameText)
{
    // Selects a real chip first, so that the reset has a name, a core family and a ROM size to
    // clear.
    ASSERT_EQ(build("CHIP KVX8B02\r\n JMP 8\r\n"), 0);
    Asm_Reset_Pass();
    Gen_Reset_Chip();
    EXPECT_EQ(g_ChipName, "Undef Chip");
    EXPECT_EQ(g_ChipRecord.coreFamily, 0u);
    EXPECT_EQ(g_ChipRecord.romSize, 0u);
    // The symbol itself must survive the reset with an empty text, even though g_ChipName holds
    // "Undef Chip" at that point.
    SYMBOL_ENTRY* name = Asm_Find_Symbol_Kind("@TVQ_CPU_NAME", kvx::kKindTextMacro);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(Asm_Stored_Text(name->value), "");
}

}  // namespace
