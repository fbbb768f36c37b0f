// The whole connect to an E.V. board through the board model, on each FPGA design and through
// both the printer port and the USB bridge: model scan and configuration, power, the chip
// bitstream of the command-mode design, reset, run state, identification, the download with its
// verification (a flipped bit repaired), and the Parts' messages for each injected fault.
#include "ice/ice_rig.h"

#include "asm/arena.h"
#include "board/board_fixture.h"
#include "board/usb_bridge.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "ice/ev_chip_data.h"
#include "ice/ev_connect.h"
#include "ice/ev_program.h"

#include <fstream>
#include "support/sim_program.h"

namespace {

using kvx::board::EvBoardConfig;

constexpr const char* kProgram =
    "MOV A,#3\nMOV 20h,A\nloop:\nINCMS 21h\nNOP\nDECMS 20h\nJMP loop\ndone:\nNOP\nJMP done";

class EvConnect : public kvxtest::IceRig {
protected:
    void SetUp() override
    {
        IceRig::SetUp();
        program.load(kvxtest::Core::Standard, kProgram);
        kvx::installIceDispatcher();
        g_UserPort = 0;
        g_IceLoadMode = 1;   // "Use_Check": the used part, verified
        g_PowerModeForTests();
    }
    void TearDown() override
    {
        kvx::installIceLink({});
        IceRig::TearDown();
    }
    static void g_PowerModeForTests() { g_EvPowerMode = 0; }

    // A blank board of the row with the files its connect needs in the program folder.
    EvBoardConfig blankWithFiles(int row)
    {
        EvBoardConfig c;
        c.modelRow = row;
        kvx::board::EvBoard probe(c);
        writeBitstream("BIT", g_IceModelTable[static_cast<std::size_t>(row - 1)].configFile,
                       probe.designIdWord(), 500);
        writeBitstream("BIT_FILE/Tamo_Plus2", g_ChipName + ".BIT", 0x0101, 300);
        writeBitstream("BIT_FILE", g_ChipName + ".BIT", 0x0101, 300);
        return c;
    }
    bool imageInBoard(const kvx::board::EvBoard& board, std::uint32_t words)
    {
        for (std::uint32_t w = 0; w < words; ++w)
            if (board.programWord(w) != g_RomImage[w]) {
                ADD_FAILURE() << "word " << w << ": " << board.programWord(w) << " not "
                              << g_RomImage[w];
                return false;
            }
        return true;
    }

    std::string joined() const
    {
        std::string all;
        for (const std::string& m : messages)
            all += m + "|";
        return all;
    }
    // Every connect looks for a USB bridge first; the tests' program folder has no library.
    static constexpr const char* kNoBridge =
        "Can't find USB KVXUSB2PRT.DLL ,please check again !!!|";

    kvxtest::SimProgram program;
};

TEST_F(EvConnect, EachDesignConnectsIdentifiesAndHoldsTheProgram)
{
    for (int row : {1, 8, 9}) {
        kvx::resetIceLink();
        kvx::installInstanceQuery([] { return std::vector<int>{}; });
        kvx::installIceDispatcher();
        g_IceLoadMode = 1;
        g_EvPowerMode = 0;
        kvx::board::EvBoard board(blankWithFiles(row));
        kvx::board::PortBench rowBench;
        rowBench.addPort(0x378).attach(&board);
        rowBench.recording = false;
        rowBench.install();
        kvx::installFixedPortBackend(kvx::board::PortBench::portAccess());
        messages.clear();
        ASSERT_EQ(Ice_Connect(), 1) << "row " << row << ": " << joined();
        EXPECT_EQ(g_IceKind, ICE_KIND_EV);
        EXPECT_EQ(g_IcePort.load(), 0x378);
        EXPECT_EQ(g_IceActive, 1);
        EXPECT_TRUE(board.connectFinished()) << row;
        if (row != 1) {
            ASSERT_EQ(Ice_Initial(), 1) << row << ": " << joined();
        }
        EXPECT_TRUE(imageInBoard(board, g_HighestUsed)) << row;
        EXPECT_EQ(g_BoardGeneration, row == 1 ? 0 : 1) << row;
        // A chip described by its description file wants a later E.V. board than these.
        EXPECT_EQ(joined(), row == 1 ? std::string(kNoBridge)
                                     : std::string(kNoBridge) + "Please update E.V. board to TQ4M|")
            << row;
    }
}

// A board of the command-mode design, its files in place, on the bench port at 0x378.
class Type17 : public EvConnect {
protected:
    void SetUp() override
    {
        EvConnect::SetUp();
        board = &attachBoard(blankWithFiles(1));
        bench.recording = false;
    }
    kvx::board::EvBoard* board = nullptr;
};

TEST_F(EvConnect, VerificationRepairsOneWordAndFailsOnAWordThatStaysWrong)
{
    struct Case {
        const char* name;
        int row;
        std::int64_t word;   // -1: the last word of the download
        int count;
        bool fails;   // false: the download succeeds after one repair
    };
    // The RAM test reads word 0 back itself, so the faults lie further on.
    const Case cases[] = {
        {"word 5 once, raw download", 8, 5, 1, false},
        // The last word is verified like every other.
        {"last word once, raw download", 8, -1, 1, false},
        {"last word once, command mode", 1, -1, 1, false},
        // A word whose repair reads back wrong again.
        {"word 2 always, raw download", 8, 2, -1, true},
        {"word 2 always, command mode", 1, 2, -1, true},
        {"last word always, command mode", 1, -1, -1, true},
    };
    for (const Case& c : cases) {
        kvx::resetIceLink();
        kvx::installInstanceQuery([] { return std::vector<int>{}; });
        kvx::installIceDispatcher();
        g_EvPowerMode = 0;
        g_IceLoadMode = 1;
        kvx::board::EvBoard board(blankWithFiles(c.row));
        kvx::board::PortBench caseBench;
        caseBench.addPort(0x378).attach(&board);
        caseBench.recording = false;
        useBench(caseBench);
        g_IceKind = ICE_KIND_NONE;
        ASSERT_EQ(Ice_Connect(), 1) << c.name << ": " << joined();
        // The command-mode design loads the whole ROM (verified when asked); the others the
        // used part rounded up to 32 words.
        g_IceLoadMode = c.row == 1 ? 3 : 1;
        const std::uint32_t size = c.row == 1 ? (*g_RomSizePtr + 1023) / 1024 * 1024
                                              : (g_HighestUsed + 31) / 32 * 32;
        board.faults.flipWord = c.word >= 0 ? c.word : size - 1;
        char message[64];
        std::snprintf(message, sizeof message, "Update RAM fail : Adr %X [",
                      static_cast<unsigned>(board.faults.flipWord));
        board.faults.flipCount = c.count;
        messages.clear();
        EXPECT_EQ(Ice_Initial(), c.fails ? 0 : 1) << c.name;
        if (!c.fails) {
            EXPECT_TRUE(messages.empty()) << c.name << ": " << joined();
            EXPECT_EQ(board.faults.flipCount, 0) << c.name << ": the flipped word was read";
            EXPECT_EQ(g_IceActive, 1) << c.name;
        } else {
            ASSERT_FALSE(messages.empty()) << c.name;
            EXPECT_EQ(messages.back().rfind(message, 0), 0u) << c.name << ": " << joined();
            EXPECT_EQ(g_IceActive, 0) << c.name;
            EXPECT_EQ(g_StopRequest, 1) << c.name;
        }
        g_StopRequest = 0;
    }
}

TEST_F(EvConnect, NothingAttachedProbesThePortsAtEveryConnect)
{
    bench.addPort(0x378);
    bench.install();
    kvx::installFixedPortBackend(kvx::board::PortBench::portAccess());
    for (int attempt = 0; attempt < 2; ++attempt) {
        bench.accesses = 0;
        EXPECT_EQ(Ice_Connect(), 0);
        EXPECT_GT(bench.accesses, 0u) << attempt;
        EXPECT_EQ(g_IceKind, ICE_KIND_NONE);
        EXPECT_EQ(g_IcePort.load(), 0);
    }
}

TEST_F(EvConnect, ConnectsThroughTheUsbBridge)
{
    kvx::board::EvBoard board(blankWithFiles(1));
    kvx::board::UsbBridge bridge(board);
    ASSERT_TRUE(bridge.placeLibrary(folder()));
    EXPECT_EQ(Ice_Connect(), 1) << joined();
    EXPECT_EQ(g_UsbInUse, 1);
    EXPECT_TRUE(imageInBoard(board, g_HighestUsed));
    EXPECT_EQ(bridge.framingErrors, 0);
    EXPECT_TRUE(messages.empty()) << joined();
    kvx::resetIceLink();
    kvx::installInstanceQuery([] { return std::vector<int>{}; });
}

TEST_F(Type17, BoardThatStopsAnsweringEndsTheSession)
{
    ASSERT_EQ(Ice_Connect(), 1) << joined();
    board->faults.silent = true;
    messages.clear();
    EXPECT_EQ(Ice_Ev_Check_Run_State(), 0);
    EXPECT_EQ(joined(), "CPU can't spool !!!|");
    EXPECT_EQ(g_StopRequest, 1);
    EXPECT_EQ(g_IceActive, 0);
}

TEST_F(Type17, FaultsAtResetGiveTheirMessages)
{
    struct Case {
        const char* name;
        void (*fault)(kvx::board::EvBoard&);
        const char* message;
    };
    const Case cases[] = {
        {"reset held", [](kvx::board::EvBoard& b) { b.faults.resetPressed = true; },
         "RESET be pressed !!!|"},
        {"no clock", [](kvx::board::EvBoard& b) { b.faults.chipNoClock = true; },
         "CPU can't work after reset (Please check Crystal/RC) !!!|"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Ice_Connect(), 1) << joined();
        c.fault(*board);
        messages.clear();
        EXPECT_EQ(Ice_Ev_Reset(), 0) << c.name;
        EXPECT_EQ(joined(), c.message) << c.name;
        board->faults = {};
        g_StopRequest = 0;
    }
}

TEST_F(EvConnect, NoPowerOnTheUserSupplyFailsTheConnect)
{
    kvx::board::EvBoardConfig c = blankWithFiles(1);
    c.userPower = false;
    attachBoard(c);
    g_IceKind = ICE_KIND_NONE;
    g_EvPowerMode = 0;
    EXPECT_EQ(Ice_Connect(), 0);
    EXPECT_EQ(joined(), std::string(kNoBridge) +
                            "Please send power to E.V. board,\nor from MENU to select ICE "
                            "power.|The E.V. board can't detect power !!!|");
}

TEST_F(EvConnect, DownloadCommandsEndTheSessionAndReportFailures)
{
    kvx::board::EvBoard& board = attachBoard(blankWithFiles(8));
    bench.recording = false;
    g_IceKind = ICE_KIND_NONE;
    ASSERT_EQ(Ice_Connect(), 1) << joined();

    // An image file: a 256-byte text header, then the words low byte first.
    const std::string image = folder() + "/IMAGE.BIN";
    {
        std::string bytes(256, ' ');
        for (std::uint16_t w : {0x1234, 0xABCD, 0x0F0F})
            bytes += {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)};
        std::ofstream(image, std::ios::binary) << bytes;
    }
    messages.clear();
    EXPECT_EQ(Ice_Download_File(image.c_str(), 256), 1);
    EXPECT_EQ(board.programWord(1), 0xABCD);
    EXPECT_EQ(board.programWord(2), 0x0F0F);
    EXPECT_EQ(joined(), "Download OK. !!!|");
    EXPECT_EQ(g_IceActive, 0) << "the Download command ends the session";

    messages.clear();
    EXPECT_EQ(Ice_Download_File((folder() + "/NONE.BIN").c_str(), 256), 0);
    EXPECT_EQ(joined(), "DownLoad Fail !!!|");

    // The image in memory, verified: a word that stays wrong fails the download.
    g_StopRequest = 0;
    ASSERT_EQ(Ice_Connect(), 1) << joined();
    g_IceLoadMode = 1;
    board.faults.flipWord = 2;
    board.faults.flipCount = -1;
    answer = IDYES;
    messages.clear();
    EXPECT_EQ(Ice_Ev_Download_Buffer(), 0);
    EXPECT_EQ(messages.back(), "DownLoad Fail !!!");
    board.faults.flipCount = 0;
    g_StopRequest = 0;
    ASSERT_EQ(Ice_Connect(), 1) << joined();
    messages.clear();
    EXPECT_EQ(Ice_Ev_Download_Buffer(), 1);
    EXPECT_EQ(joined(), "DownLoad the code of internal buffer|DownLoad O.K. !!!|");
}

}  // namespace

namespace {

TEST_F(EvConnect, PortOfAnotherInstanceIsNeverProbed)
{
    kvx::board::EvBoard& second = attachBoard(blankWithFiles(8), 0x278);
    attachBoard(kvx::board::readyBoard(8), 0x378);
    g_IceKind = ICE_KIND_NONE;
    kvx::installInstanceQuery([] { return std::vector<int>{0x378}; });
    static int chooserCalls = 0;
    kvx::installPortChooser([](unsigned) { return ++chooserCalls, 0; });
    bench.record.clear();
    ASSERT_EQ(Ice_Connect(), 1) << joined();
    EXPECT_EQ(g_IcePort.load(), 0x278);
    EXPECT_TRUE(second.connectFinished());
    EXPECT_EQ(chooserCalls, 0) << "one answering port needs no choice";
    for (const kvx::board::PortAccessRecord& r : bench.record)
        EXPECT_FALSE(r.port >= 0x378 && r.port < 0x380) << "port " << std::hex << r.port;
}

TEST_F(EvConnect, TwoAnsweringPortsAreChosenBetween)
{
    attachBoard(kvx::board::readyBoard(8), 0x378);
    kvx::board::EvBoard& second = attachBoard(blankWithFiles(8), 0x278);
    g_IceKind = ICE_KIND_NONE;
    static unsigned offered = 0;
    // The other instances are asked first; none runs here.
    kvx::installPortChooser([](unsigned candidates) { offered = candidates; return 1; });
    ASSERT_EQ(Ice_Connect(), 1) << joined();
    EXPECT_EQ(offered & 7, 3u);
    EXPECT_EQ(g_IcePort.load(), 0x278);
    EXPECT_TRUE(second.connectFinished());
}

}  // namespace
