// The run-time executor of the debugger commands written in the source: what a marker word does
// on the target, the run-time log and the second output page. The target is a fake, so the
// values printed come through the target interface alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/debug_commands.h"
#include "codegen/build_state.h"
#include "debugger/debug_commands.h"
#include "debugger/fake_target.h"
#include "debugger/session.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "services/sim_services.h"
#include "support/source_build.h"

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DebugCommandRun : public ::testing::Test, protected kvxtest::SourceBuild {
protected:
    DebugCommandRun() : SourceBuild("dbgrun") {}

    void SetUp() override
    {
        kvx::resetDebugSession();
        kvx::resetDebugCommandPass();
        g_BuildLogPath.clear();
        g_BuildLogMode.clear();
        g_IceModeFlag = 0;
        g_StopRequest = 0;
        g_BreakHit = 0;
        IDE_SERVICES services;
        services.output2Append = [this](const char* text) {
            output2_.push_back(text != nullptr ? text : "<activate>");
        };
        Ide_Install_Services(services);
    }

    void TearDown() override
    {
        if (g_SimLogFile != nullptr)
            std::fclose(g_SimLogFile);
        g_SimLogFile = nullptr;
        Ide_Install_Services(IDE_SERVICES{});
        g_IceModeFlag = 0;
        g_StopRequest = 0;
        g_BreakHit = 0;
        kvx::resetDebugSession();
    }

    void build(const std::vector<std::string>& lines)
    {
        assembleLines(lines);
        ASSERT_EQ(errors(), 0);
    }

    // Runs the marker at the address as the simulator does when it meets the word there.
    std::uint32_t runAt(std::uint32_t address) { return Dbg_Run_Debug_Command(target_, address); }

    std::string dir() const { return folder().path().string(); }

    kvxtest::FakeTarget target_;
    std::vector<std::string> output2_;
};

TEST_F(DebugCommandRun, BreakStopsOnTheWordAfterTheMarker)
{
    build({"  ORG 100h", "  .DBG_CMD BREAK"});
    EXPECT_EQ(runAt(0x100), 0x101u);
    EXPECT_EQ(g_BreakHit, 1);
    EXPECT_EQ(g_StopRequest.load(), 1);
}

TEST_F(DebugCommandRun, MarkerWithoutRecordIsANoOperation)
{
    build({"  ORG 100h", "  DW 1Fh", "  .DBG_CMD BREAK"});
    EXPECT_EQ(runAt(0x100), 0x101u);
    EXPECT_EQ(g_BreakHit, 0);
    EXPECT_EQ(g_StopRequest.load(), 0);
}

TEST_F(DebugCommandRun, RunRequestsStayOnTheMarker)
{
    build({"  ORG 7", "  .DBG_CMD ASM_RUN", "  .DBG_CMD RST_RUN", "  .DBG_CMD QUIT_ASM"});
    // As during a command-line run, whose automatic run is under way and takes the requests.
    kvx::DebugSessionFlags& flags = kvx::debugSession().flags;
    flags.autoRunStarted = 1;
    for (std::uint32_t code = 5; code <= 7; ++code) {
        g_BreakHit = 0;
        EXPECT_EQ(runAt(code + 2), code + 2);
        EXPECT_EQ(g_BreakHit, 1);
        EXPECT_EQ(flags.autoRunCode.load(), static_cast<int>(code));
    }
    flags.autoRunStarted = 0;
}

TEST_F(DebugCommandRun, PrintfWritesTheLogAndTheSecondPage)
{
    // The kinds: the accumulator, the data byte at 40h, the code label's own value.
    build({"  ORG 10h", "  .DBG_CMD LOG_APPEND run.txt",
           "L1: .PRINTF (\"acc=%X ram=%d k=%x\\n\", A, 40h, L1)"});
    target_.acc = 0x3C;
    target_.cells[0x40] = 0x2A;
    EXPECT_EQ(runAt(0x10), 0x11u);
    EXPECT_EQ(g_BuildLogPath, dir() + "/run.txt");
    EXPECT_EQ(g_BuildLogMode, "at");
    runAt(0x11);
    EXPECT_EQ(runAt(0x11), 0x12u);
    EXPECT_EQ(readFile(dir() + "/run.txt"), "acc=3C ram=42 k=11\r\nacc=3C ram=42 k=11\r\n");
    ASSERT_EQ(output2_.size(), 3u);
    EXPECT_EQ(output2_[0], "<activate>");
    EXPECT_EQ(output2_[1], "acc=3C ram=42 k=11\n\n");
}

TEST_F(DebugCommandRun, PrintfOfAnAddressTheChipLacksPrintsZero)
{
    build({"  ORG 0", "  .PRINTF (\"[%X]\", 3FF0h)"});
    target_.cells[0x3FF0 - 1] = 0x55;
    runAt(0);
    ASSERT_EQ(output2_.size(), 2u);
    EXPECT_EQ(output2_[1], "[0]\n");
}

TEST_F(DebugCommandRun, LogCreateKeepsEveryLineOfTheRun)
{
    write("x.txt", "from an earlier run\r\n");
    build({"  ORG 0", "  .DBG_CMD LOG_CREATE x.txt", "  .PRINTF (\"%d;\", 1)",
           "  .PRINTF (\"%d;\", 2)"});
    target_.cells[1] = 1;
    target_.cells[2] = 2;
    runAt(0);
    EXPECT_EQ(g_BuildLogMode, "wt");
    runAt(1);
    runAt(2);
    runAt(1);
    EXPECT_EQ(readFile(dir() + "/x.txt"), "1;2;1;");
}

TEST_F(DebugCommandRun, LogDateAppendsBlankLinesAndTheDate)
{
    build({"  ORG 5", "  .DBG_CMD LOG_DATE"});
    g_BuildLogPath = dir() + "/main.LOG";
    g_BuildLogMode = "at";
    write("main.LOG", "before");
    runAt(5);
    const std::string text = readFile(dir() + "/main.LOG");
    ASSERT_EQ(text.size(), 6u + 5u + 24u + 2u) << text;
    EXPECT_EQ(text.substr(0, 11), "before\r\n\r\n\t");
    EXPECT_EQ(text.substr(11 + 3, 1), " ");
    EXPECT_EQ(text.substr(11 + 24), "\r\n");
}

TEST_F(DebugCommandRun, LogThatCannotBeOpenedIsSkipped)
{
    build({"  ORG 0", "  .PRINTF (\"%d\", 1)"});
    g_BuildLogPath = dir() + "/no/such/folder/x.log";
    g_BuildLogMode = "at";
    target_.cells[1] = 1;
    EXPECT_EQ(runAt(0), 1u);
    EXPECT_EQ(g_SimLogFile, nullptr);
    ASSERT_EQ(output2_.size(), 2u);
    EXPECT_EQ(output2_[1], "1\n");
}

TEST_F(DebugCommandRun, PrintfFromAModuleIsFormattedSafely)
{
    // Records read from an object module are not checked by the assembler: the executor bounds
    // what it takes from them.
    g_DebugCommands.push_back({3, 15, "%s%n%999999d", "1,2,3,4,5,6,7,8,9,A,B,C,", "9,9,"});
    runAt(3);
    ASSERT_EQ(output2_.size(), 2u);
    EXPECT_EQ(output2_[1].size(), 4u + 255u + 1u);
    EXPECT_EQ(output2_[1].substr(0, 4), "%s%n");
}

struct RomWriteCase {
    const char* name;
    int iceMode;
    int addressHigh, addressLow, wordHigh, wordLow;   // the register bytes read
};

const RomWriteCase kRomWrites[] = {
    {"PlainRegisters", 0, 0xA0, 0xA1, 0xA2, 0xA3},
    {"IceModeRegisters", 1, 0xB4, 0xB6, 0xC7, 0xB0},
};

class RomWrite : public DebugCommandRun, public ::testing::WithParamInterface<RomWriteCase> {};

// The address and the word come from the target's register bytes; the word goes into the
// program image and into the target's program memory.
TEST_P(RomWrite, StoresTheWordFromTheRegisters)
{
    const RomWriteCase& c = GetParam();
    g_DebugCommands.push_back({0, 16, "", "", ""});
    g_IceModeFlag = c.iceMode;
    target_.cells[c.addressHigh] = 0x01;
    target_.cells[c.addressLow] = 0x23;
    target_.cells[c.wordHigh] = 0xBE;
    target_.cells[c.wordLow] = 0xEF;
    *Asm_Rom_Word_Ptr(0x123) = 0;
    EXPECT_EQ(runAt(0), 1u);
    EXPECT_EQ(Asm_Rom_Word(0x123), 0xBEEFu);
    EXPECT_EQ(target_.rom[0x123], 0xBEEFu);
}

INSTANTIATE_TEST_SUITE_P(All, RomWrite, ::testing::ValuesIn(kRomWrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HexList, StopsAtMalformedEntries)
{
    EXPECT_EQ(kvx::readHexList("1A,ff,3,", 10), (std::vector<std::uint32_t>{0x1A, 0xFF, 3}));
    EXPECT_EQ(kvx::readHexList("1,2,3,", 2), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(kvx::readHexList("1,zz,3,", 10), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(kvx::readHexList("7", 10), (std::vector<std::uint32_t>{}));
}

}  // namespace
