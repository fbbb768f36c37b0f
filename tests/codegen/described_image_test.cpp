// Whole builds for chips described by their description file, one per option-word mode: the
// image holds the whole programmable ROM with the option words as its last words, its check
// sums agree with what the build printed, and the check report accepts it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "codegen/image_writer.h"
#include "driver/command_line.h"
#include "ide/command_line.h"
#include "link/image_check.h"
#include "platform/paths.h"
#include "services/editor_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/whole_build.h"

namespace fs = std::filesystem;

namespace {

// Builds small programs through the command-line path in a temporary folder and checks the files
// and messages that come out. The fixture points the program folder at a private copy, records the
// message boxes, and puts the global paths and services back afterwards. One group writes a chip
// description, builds for it, then compares three views of the same result: the globals, the bytes
// of the image and the text of the check report. Another builds for a chip looked up in the
// original program folder, and the last builds one source three times to see how the option block
// is written into it.
struct ModeCase {
    const char* label;
    const char* chip;
    std::vector<const char*> options;   // the chip's option fields besides its security bit
    const char* choices;                // the source's own option lines
    int mode;
    int optionWords;                    // words below the PROM start that hold option words
};

// With bits 0 and 1 taken by the two options that describe() adds, the rows cover bits 0 to 7, 0
// to 15 and 0 to 63 without a gap. The last therefore needs 64 / 16 = 4 option words, and the
// other two fit in one.
const ModeCase kModes[] = {
    {"ByteWord", "KVX8Y10", {"OPTION 2 : 7 Fix_High"}, "", 0, 1},
    {"SixteenBits", "KVX8Y20", {"OPTION 2 : 12 Fix_High", "OPTION 13 Clock Slow Fast",
                                "OPTION 14 : 15 Fix_Low"}, " .Code_Option Clock Fast\r\n", 1, 1},
    {"FourWords", "KVX8Y40", {"OPTION 2 : 19 Fix_High", "OPTION 20 Far A B",
                              "OPTION 21 : 63 Fix_Low"}, " .Code_Option Far B\r\n", 2, 4},
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.label;
}

// Must agree with the OTP_BODY_SIZE of 0400h that describe() writes. The option words end at the
// word below it, 0x3FF.
constexpr std::uint32_t kPromStart = 0x400;
constexpr std::size_t kHeaderSize = 256;

class WholeBuilds : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests()); }

    // The program folder is set before Ide_Reset_Paths so that the paths are reset with the
    // temporary folder in force. The old folder is kept in saved_ for TearDown and for the tests
    // that need the original chip data.
    void SetUp() override
    {
        kvxtest::resetForCommandLineBuild();
        program_ = dir_ + "/prog/";
        fs::create_directories(program_ + "USE_INC2");
        fs::copy_file(KVX_SOURCE_DIR "/data/USE_INC2/KVX8COM.INC", program_ + "USE_INC2/KVX8COM.INC");
        saved_ = kvx::programFolder();
        kvx::setProgramFolder(program_);
        Ide_Reset_Paths();
        IDE_SERVICES services;
        // Answers a message box at once with IDOK and keeps its text, which is how the check
        // report reaches the test. The lambda captures this, so it must not stay installed after
        // the fixture is gone.
        services.messageBox = [this](std::string_view, std::string_view text, unsigned type) {
            shown_.emplace_back(std::string(text), type);
            return static_cast<int>(IDOK);
        };
        Ide_Install_Services(services);
    }
    // Runs before the members are destroyed, so the services that refer to the fixture are dropped
    // while it still exists, and the temporary folder is still there for the permission change.
    // The error code keeps a failure of that change from throwing.
    void TearDown() override
    {
        kvx::installEditServices({});
        Ide_Reset_Services();
        kvx::setProgramFolder(saved_);
        Ide_Reset_Paths();
        std::error_code ec;
        fs::permissions(program_ + "USE_INC2", fs::perms::owner_all, fs::perm_options::add, ec);
    }

    // Needs the USE_INC2 folder that SetUp creates, and must run before the build that names the
    // chip. The stream is a temporary, so the file is flushed and closed when the statement ends.
    void describe(const ModeCase& c)
    {
        std::string text = ".ASSEMBLY INC_VER 0103h\r\n.ASSEMBLY ASM_FORMAT 1\r\n"
                           ".ASSEMBLY OTP_BODY_SIZE 0400h\r\n.ASSEMBLY USER_ROM_SIZE 03F0h\r\n"
                           ".ASSEMBLY RAM_SIZE 64\r\n.ASSEMBLY PGM_TYPE 3\r\n"
                           ".ASSEMBLY MASK_TEST_CODE 0, 0, 0, 0\r\n"
                           ".ASSEMBLY OPTION 0 Watch_Dog Enable Disable\r\n"
                           ".ASSEMBLY OPTION 1 Security Disable Enable\r\n";
        for (const char* line : c.options)
            text += std::string(".ASSEMBLY ") + line + "\r\n";
        text += ".ASSEMBLY OPTION 0FFh\r\nINCLUDE KVX8COM.INC\r\n";
        std::ofstream(program_ + "USE_INC2/" + c.chip + ".INC", std::ios::binary) << text;
    }

    // The number that follows the text in a build message, or -1 when none says it.
    static long printed(const std::string& lead)
    {
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const std::string& t = g_MessageList.GetAt(i).text;
            // rfind with position 0 matches at the start of the message only, so a lead in the
            // middle of another message does not count. The first match wins, and its number is
            // read as hexadecimal.
            if (t.rfind(lead, 0) == 0)
                return std::stol(t.substr(lead.size()), nullptr, 16);
        }
        return -1;
    }

    static std::string messages()
    {
        std::string all;
        for (int i = 0; i < g_MessageList.GetCount(); ++i)
            all += g_MessageList.GetAt(i).text + "\n";
        return all;
    }

    // Unlike printed(), this searches the whole text, because the report arrives as one string
    // holding several figures. The spaces in the lead are part of the match. A lead that is not
    // found gives -1.
    static long reported(const std::string& report, const std::string& lead)
    {
        const std::size_t at = report.find(lead);
        return at == std::string::npos ? -1 : std::stol(report.substr(at + lead.size()), nullptr, 16);
    }

    // Declared before dir_, which is initialised from it. Members are destroyed in reverse order,
    // so the folder object also outlives the strings and records below it.
    kvxtest::TempFolder folder_{"described"};
    std::string dir_ = folder_.path().string();
    std::string program_;
    std::string saved_;
    std::vector<std::pair<std::string, unsigned>> shown_;
};

class DescribedImage : public WholeBuilds, public ::testing::WithParamInterface<ModeCase> {};

// The description must exist before the build reads the CHIP line. The option values and printed
// sums are taken right after the build, before the chip parameters are reset for the report.
TEST_P(DescribedImage, HoldsTheWholePromWithTheOptionWordsLast)
{
    const ModeCase& c = GetParam();
    describe(c);
    const std::string source = std::string("CHIP ") + c.chip + "\r\n//{{TARVO_CODE_OPTION\r\n"
                               " .Code_Option Watch_Dog Disable\r\n .Code_Option Security Enable\r\n" +
                               c.choices + "//}}TARVO_CODE_OPTION\r\n JMP start\r\n ORG 8\r\nstart:\r\n MOV A,#12h\r\n JMP start\r\n";
    g_MainPath = dir_ + "/MAIN.ASM";
    std::ofstream(g_MainPath, std::ios::binary) << source;
    ASSERT_EQ(kvx::buildFromCommandLine(), 0) << messages();
    // Shows that the layout of the option fields led to the expected mode; the option-word checks
    // below depend on it.
    ASSERT_EQ(g_OptionWordMode, c.mode);
    const std::uint64_t options = g_CodeOptionWords;
    const long buildSum = printed("EPROM Check Sum is ");
    const long buildSecurity = printed("Security Check Sum is ");
    ASSERT_GE(buildSum, 0);
    ASSERT_GE(buildSecurity, 0);

    const std::string bytes = kvxtest::slurp(dir_ + "/MAIN.KVX");
    // 256 header bytes and 0x400 words of two bytes make 2304 bytes. The assertion also keeps the
    // word reads below inside the string.
    ASSERT_EQ(bytes.size(), kHeaderSize + 2 * kPromStart);
    // Words are stored low byte first. The cast to an unsigned byte matters because a plain char
    // of 0x80 or more could be sign-extended and spoil the high half.
    auto word = [&](std::uint32_t a) {
        const std::size_t at = kHeaderSize + 2 * a;
        return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at]) |
                                     static_cast<std::uint8_t>(bytes[at + 1]) << 8);
    };
    // Watch_Dog Disable and Security Enable are bits 0 and 1; the fixed-high bits above them.
    EXPECT_EQ(options & 0x3, 0x3u);
    // Each row of kModes starts its Fix_High range at bit 2, so this one bit can be tested in all
    // the modes.
    EXPECT_NE(options & 0x4, 0u);
    // The lowest 16 bits lie in the last word and higher parts go downwards. With four words, bits
    // 0 to 15 are at 0x3FF and bits 48 to 63 at 0x3FC.
    for (int i = 0; i < c.optionWords; ++i)
        EXPECT_EQ(word(kPromStart - 1 - i), (options >> (16 * i)) & 0xFFFF) << "option word " << i;
    // The jump at address 0 goes to start, which ORG places at 8, giving 0x8000 + 8.
    EXPECT_EQ(word(0), 0x8008u);

    // The check report takes the same image: its figures are those the build printed.
    shown_.clear();
    kvx::resetChipParams();
    Gen_Image_Report(dir_ + "/MAIN.KVX");
    // Exactly one box is expected, and the assertion protects the access to its first element.
    ASSERT_EQ(shown_.size(), 1u);
    const std::string& report = shown_[0].first;
    // The report shows just the low 16 bits of the options, even in the mode with four option
    // words.
    EXPECT_EQ(reported(report, "Code Option     : "), static_cast<long>(options & 0xFFFF)) << report;
    EXPECT_EQ(reported(report, "EPROM Sum       : "), buildSum) << report;
    EXPECT_EQ(reported(report, "Security Sum       : "), buildSecurity) << report;
}

INSTANTIATE_TEST_SUITE_P(Modes, DescribedImage, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.label); });

class DatabaseChipReport : public WholeBuilds {};

// A chip of the database without VROM reports a VROM of 0 words, never a negative one.
TEST_F(DatabaseChipReport, WithoutVromSaysNone)
{
    // Goes back from the temporary program folder to the original one, because the chip is not
    // described by the test itself.
    kvx::setProgramFolder(saved_);
    Ide_Reset_Paths();
    g_MainPath = dir_ + "/MAIN.ASM";
    std::ofstream(g_MainPath, std::ios::binary)
        << "CHIP KVXR8C04\r\n JMP start\r\n ORG 8\r\nstart:\r\n JMP start\r\n";
    kvx::buildFromCommandLine();
    // Without this flag the test would pass when the message is missing altogether, since the loop
    // would then compare nothing.
    bool seen = false;
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        const std::string& t = g_MessageList.GetAt(i).text;
        if (t.find("maximum vrom size") == std::string::npos)
            continue;
        seen = true;
        EXPECT_EQ(t, "Chip KVXR8C04 has maximum vrom size : 0, prom size : " +
                         std::to_string(g_UserRomSize));
    }
    EXPECT_TRUE(seen);
}


// ---------------------------------------------------------------------------------------------
// The code-option block written into a source of each line-end style

struct LineEndCase {
    const char* label;
    const char* eol;
    const char* chipEnd;   // the CHIP line's own line end as the assembler reads it
    const char* comment;   // the first line, a comment (a stray CR in it ends a line)
};

// In the last row the CR of the comment comes before the normal CR LF, so the file mixes two
// line-end styles ahead of the CHIP line. The block must still take the CHIP line's own style.
const LineEndCase kLineEnds[] = {
    {"CrLf", "\r\n", "\r\n", "; a program"},
    {"Lf", "\n", "\n", "; a program"},
    {"Cr", "\r", "\r", "; a program"},
    // LF CR is two line ends: an empty line follows every line.
    {"LfCr", "\n\r", "\n", "; a program"},
    {"StrayCrInAComment", "\r\n", "\r\n", "; a program\r"},
};

void PrintTo(const LineEndCase& c, std::ostream* os)
{
    *os << c.label;
}

class BlockLineEndStyles : public WholeBuilds,
                           public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(BlockLineEndStyles, BlockFollowsTheChipLineAndIsWrittenOnce)
{
    const LineEndCase& c = GetParam();
    kvx::setProgramFolder(saved_);
    Ide_Reset_Paths();
    kvx::installDiskSourceWriter();
    const std::string eol = c.eol;
    const std::string source = std::string(c.comment) + eol + "CHIP KVX8D10" + eol +
                               " JMP start" + eol + " ORG 8" + eol + "start:" + eol +
                               " MOV A,#12h ; the value" + eol + " JMP start" + eol + " IF 0" +
                               eol + " NOP" + eol + " ENDIF" + eol;
    // The 7 is the length of KVX8D10. For LF CR the head stops after the LF, so the remaining CR
    // is the first byte of rest and must come after the block.
    const std::string head = source.substr(0, source.find("KVX8D10") + 7) + c.chipEnd;
    const std::string rest = source.substr(head.size());
    g_MainPath = dir_ + "/MAIN.ASM";
    std::ofstream(g_MainPath, std::ios::binary) << source;

    std::string first;
    // The first build inserts the block and its result becomes the reference. The second and third
    // start from a source that already has one and must leave the file byte for byte the same.
    for (int build = 1; build <= 3; ++build) {
        kvxtest::resetForCommandLineBuild();
        g_MainPath = dir_ + "/MAIN.ASM";
        ASSERT_EQ(kvx::buildFromCommandLine(), 0) << "build " << build << "\n" << messages();
        const std::string text = kvxtest::slurp(g_MainPath);
        if (build == 1) {
            first = text;
            continue;
        }
        EXPECT_EQ(text, first) << "build " << build;
    }
    // The block lies right after the CHIP line, with that line's line end, in order; the
    // source's own bytes around it are untouched.
    const std::string start = std::string("//{{TARVO_CODE_OPTION") + c.chipEnd;
    const std::string end = std::string("//}}TARVO_CODE_OPTION") + c.chipEnd;
    ASSERT_EQ(first.compare(0, head.size(), head), 0) << first;
    EXPECT_EQ(first.compare(head.size(), start.size(), start), 0) << first;
    // The sizes are unsigned, so a file that is too short would make the subtraction below wrap
    // round.
    ASSERT_GE(first.size(), rest.size() + end.size());
    EXPECT_EQ(first.substr(first.size() - rest.size() - end.size()), end + rest) << first;
    // The search starts behind the opening marker, so the next hit must be the closing one. The 4
    // skips its leading //}} characters. A second block in between would be found earlier.
    EXPECT_EQ(first.find("TARVO_CODE_OPTION", head.size() + start.size()),
              first.size() - rest.size() - end.size() + 4)
        << first;
}

INSTANTIATE_TEST_SUITE_P(Styles, BlockLineEndStyles, ::testing::ValuesIn(kLineEnds),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
