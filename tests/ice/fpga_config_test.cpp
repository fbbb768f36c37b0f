// Configuration of the emulator's FPGAs through the board model: the model scan and the ICE
// FPGA's configuration on every model row, a kept configuration, each failure with its message,
// and the chip bitstream of the E.V. FPGA.
#include "ice/ice_rig.h"

#include "board/board_fixture.h"
#include "ice/ev_program.h"

namespace {

using kvx::board::EvBoardConfig;
using kvxtest::IceRig;

// The members are public because the fault functions of EachFailureGivesItsMessage are handed an
// FpgaConfig&, and a test's own class can't reach protected members through a reference to its
// base.
class FpgaConfig : public IceRig {
public:
    using IceRig::folder;
    // Sets nothing but the row, so the ICE FPGA starts without a design, unlike that of a
    // readyBoard.
    EvBoardConfig blank(int row)
    {
        EvBoardConfig c;
        c.modelRow = row;
        return c;
    }
    // The configuration file of a model row, holding the board's design.
    void writeDesign(int row, std::uint16_t designId)
    {
        // Rows count from 1 and the table from 0. The design is passed separately from the row, so
        // a test can put a design that doesn't fit into the file the row asks for.
        writeBitstream("BIT", g_IceModelTable[static_cast<std::size_t>(row - 1)].configFile,
                       designId, 300);
    }
};

TEST_F(FpgaConfig, EveryModelRowIsFoundAndConfigured)
{
    for (int row = 1; row <= 9; ++row) {
        kvx::board::EvBoard board(blank(row));
        kvx::board::PortBench rowBench;
        rowBench.addPort(0x378).attach(&board);
        useBench(rowBench);
        writeDesign(row, board.designIdWord());
        // Clears the id left by the previous row, so the scan has to find this board itself.
        g_BoardId = 0;
        // Starts at 1 to make the reset to 0 visible after the configuration.
        g_IceProgramLoaded = 1;
        EXPECT_EQ(Ice_Ev_Configure_Fpga(), 1) << "row " << row;
        EXPECT_TRUE(board.iceFpgaDone()) << "row " << row;
        EXPECT_EQ(g_EvType, board.evType()) << "row " << row;
        EXPECT_EQ(g_BoardId, kvx::hw::modelBoardIds(row)[0]) << "row " << row;
        // A fresh configuration means the program must be downloaded again.
        EXPECT_EQ(g_IceProgramLoaded, 0);
    }
    // The text after the check is evaluated only when it fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(FpgaConfig, ConfiguredFpgaIsKeptAfterALineProbe)
{
    attachBoard(kvx::board::readyBoard(1));
    // Stands for the result of an earlier line probe, which lets the call keep the configuration.
    // This test writes no design file for a new one.
    g_BoardId = kvx::hw::modelBoardIds(1)[0];
    // A marker that must come through the call unchanged: the chip bitstream stays known while the
    // ICE FPGA keeps its design.
    g_ChipBitPath = "kept";
    bench.record.clear();
    EXPECT_EQ(Ice_Ev_Configure_Fpga(), 1);
    EXPECT_EQ(g_ChipBitPath, "kept");
}

TEST_F(FpgaConfig, EachFailureGivesItsMessage)
{
    struct Case {
        const char* name;
        void (*fault)(kvx::board::EvBoard&, FpgaConfig&);
        std::vector<std::string> messages;
    };
    // All cases use row 1, whose file is TQ4N_V5.bit. The last case writes no file either, yet
    // reports only the JTAG value, so the device is checked before the file is opened. The two
    // design ids fail differently: 0x8811 gives one message, 0x1234 gives two.
    const Case cases[] = {
        {"no file", [](kvx::board::EvBoard&, FpgaConfig&) {},
         {"File TQ4N_V5.bit can't open !!!"}},
        {"bad stream",
         [](kvx::board::EvBoard& b, FpgaConfig& t) {
             std::vector<std::uint8_t> bytes = kvx::board::makeBitstream(b.designIdWord(), 300);
             bytes.back() ^= 0x5A;   // the check byte no longer fits
             // The folder was removed just before the fault function runs, so it has to be made
             // again.
             std::filesystem::create_directories(t.folder() + "/BIT");
             kvx::board::writeBitstreamFile(t.folder() + "/BIT/TQ4N_V5.bit", bytes);
         },
         {"Config FPGA not success (at D0 & CLK) !!!"}},
        {"INIT stuck",
         [](kvx::board::EvBoard& b, FpgaConfig& t) {
             // The file is good here, which leaves the stuck INIT line as the only cause of the
             // failure.
             t.writeDesign(1, b.designIdWord());
             b.faults.initStuckLow = true;
         },
         {"INIT -> PS3 always low !!!"}},
        {"wrong design",
         [](kvx::board::EvBoard&, FpgaConfig& t) { t.writeDesign(1, 0x8811); },
         {"The .BIT file has some question !!!"}},
        {"unknown design",
         [](kvx::board::EvBoard&, FpgaConfig& t) { t.writeDesign(1, 0x1234); },
         {"The .BIT file must update !!!", "Config OK., but can't handshake it !!!"}},
        {"another device",
         [](kvx::board::EvBoard& b, FpgaConfig&) { b.faults.jtagIdcode = 0x01234567; },
         {"Error JTAG value !!!"}},
    };
    for (const Case& c : cases) {
        kvx::board::EvBoard board(blank(1));
        kvx::board::PortBench caseBench;
        caseBench.addPort(0x378).attach(&board);
        useBench(caseBench);
        // Removes the file of the previous case; otherwise a case that needs it absent would find
        // it. It must come before the fault function, which may write a new one.
        std::filesystem::remove_all(folder() + "/BIT");
        c.fault(board, *this);
        messages.clear();
        EXPECT_EQ(Ice_Ev_Configure_Fpga(), 0) << c.name;
        // Compares the whole list, so an extra message or another order fails too.
        EXPECT_EQ(messages, c.messages) << c.name;
    }
}

TEST_F(FpgaConfig, NoBoardFailsWithoutAMessage)
{
    // The port exists but has no board on it.
    bench.addPort(0x378);
    useBench(bench);
    EXPECT_EQ(Ice_Ev_Configure_Fpga(), 0);
    EXPECT_EQ(g_BoardId, kvx::hw::kNoBoardId);
    EXPECT_TRUE(messages.empty());
}

TEST_F(FpgaConfig, ChipBitstreamLoadsOnceAndAMissingOneStaysMissing)
{
    kvx::board::EvBoardConfig config = kvx::board::readyBoard(1);
    // The ICE FPGA keeps its design; only the E.V. FPGA is left to be loaded.
    config.evFpgaConfigured = false;
    kvx::board::EvBoard& board = attachBoard(config);
    g_EvBitWanted = writeBitstream("BIT_FILE/Tamo_Plus2", "CHIP.BIT", 0x0001, 400);
    EXPECT_EQ(Ice_Ev_Load_Chip_Fpga(), 1);
    EXPECT_TRUE(board.evFpgaDone());
    EXPECT_EQ(g_ChipBitPath, g_EvBitWanted);
    // The same bitstream again is not streamed.
    bench.record.clear();
    EXPECT_EQ(Ice_Ev_Load_Chip_Fpga(), 1);
    // Not even a status read is made when the wanted path equals the one already loaded.
    EXPECT_TRUE(bench.record.empty());

    g_EvBitWanted = folder() + "/BIT_FILE/NONE.BIT";
    EXPECT_EQ(Ice_Ev_Load_Chip_Fpga(), 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"Can't find " + g_EvBitWanted}));
    // The failed load also forgets the earlier bitstream, so its path no longer counts as loaded.
    EXPECT_TRUE(g_ChipBitPath.empty());
    messages.clear();
    // This file exists under another name, yet the load still fails, now silently: one missing
    // file blocks the later loads and is reported once.
    g_EvBitWanted = writeBitstream("BIT_FILE", "LATER.BIT", 0x0001, 40);
    EXPECT_EQ(Ice_Ev_Load_Chip_Fpga(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(FpgaConfig, CutShortChipBitstreamFailsTheLoad)
{
    kvx::board::EvBoardConfig config = kvx::board::readyBoard(1);
    config.evFpgaConfigured = false;
    kvx::board::EvBoard& board = attachBoard(config);
    std::vector<std::uint8_t> bytes = kvx::board::makeBitstream(0x0001, 400);
    // One byte short is enough: the board doesn't report done.
    bytes.resize(bytes.size() - 1);
    g_EvBitWanted = folder() + "/CUT.BIT";
    kvx::board::writeBitstreamFile(g_EvBitWanted, bytes);
    EXPECT_EQ(Ice_Ev_Load_Chip_Fpga(), 0);
    EXPECT_FALSE(board.evFpgaDone());
    // A path kept here would make the next call for the same file succeed without streaming it.
    EXPECT_TRUE(g_ChipBitPath.empty());
}

}  // namespace
