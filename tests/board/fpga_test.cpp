// The emulator's FPGAs in the board model: the line probe's board identification, the JTAG
// scan's answer for each model, configuration of the ICE FPGA from a file of our own format, and
// the E.V. FPGA's chip bitstream, each with what a bad or cut-short stream shows.
#include <cstdlib>
#include <filesystem>

#include "board/board_fixture.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "board/host_fpga.h"

namespace kvx::board {
namespace {

EvBoardConfig blankBoard(int row)
{
    EvBoardConfig c;
    c.modelRow = row;
    return c;
}

TEST(LineProbe, EachModelRowAnswersItsBoardId)
{
    for (int row = 1; row <= 9; ++row) {
        EvRig rig(blankBoard(row));
        EXPECT_EQ(probeBoardId(rig.host), hw::modelBoardIds(row)[0]) << "row " << row;
    }
    PortBench empty;
    empty.addPort(0x378);
    empty.install();
    Host none(PortBench::portAccess());
    EXPECT_EQ(probeBoardId(none), hw::kNoBoardId);
}

TEST(LineProbe, ModelIdListsAreDisjoint)
{
    std::vector<std::uint32_t> all;
    for (int row = 1; row <= 9; ++row)
        for (std::uint32_t id : hw::modelBoardIds(row))
            if (id)
                all.push_back(id);
    EXPECT_EQ(all.size(), 10u);
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j)
            EXPECT_NE(all[i], all[j]);
}

TEST(JtagScan, EachModelAnswersCaptureAndIdcode)
{
    for (int row = 1; row <= 9; ++row) {
        for (bool configured : {false, true}) {
            EvBoardConfig c = blankBoard(row);
            c.iceFpgaConfigured = configured;
            EvRig rig(c);
            const Scan s = jtagScan(rig.host, row);
            EXPECT_EQ(s.irCapture & 3, 1u) << row;
            EXPECT_EQ((s.irCapture >> 2) & 1, configured ? 1u : 0u) << row;
            EXPECT_EQ(s.idcode & 0x0FFFFFFF, 0x00610093u) << row;
        }
    }
}

TEST(JtagScan, AnotherDeviceAnswersAnotherIdcode)
{
    EvRig rig(blankBoard(2));
    rig.board->faults.jtagIdcode = 0x01234093;
    EXPECT_NE(jtagScan(rig.host, 2).idcode & 0x0FFFFFFF, 0x00610093u);
    PortBench empty;
    empty.addPort(0x378);
    empty.install();
    Host none(PortBench::portAccess());
    EXPECT_EQ(jtagScan(none, 2).irCapture, 0u) << "floating lines capture nothing";
}

TEST(IceFpgaConfiguration, GoodFileConfiguresAndAnswersItsDesign)
{
    for (int row : {1, 8, 9}) {
        EvRig rig(blankBoard(row));
        const auto seen = configure(rig.host, row, makeBitstream(0x8811, 3000));
        EXPECT_EQ(seen, (std::array<bool, 3>{true, true, true})) << row;
        EXPECT_TRUE(rig.board->iceFpgaDone());
        EXPECT_EQ(rig.fpgaId(), 0x8811u) << "the design of the file, whatever the model";
    }
}

// The configuration files the tests make lie in a program folder's BIT folder, as the host
// expects them; read back whole, they configure the FPGA.
TEST(IceFpgaConfiguration, FileWrittenIntoABitFolder)
{
    const kvxtest::TempFolder temp("bit");
    const std::filesystem::path& folder = temp.path();
    std::filesystem::create_directories(folder / "BIT");
    const std::string file = (folder / "BIT" / "TQ4N_V5.bit").string();
    const auto bytes = makeBitstream(0x8822, 1000, "TQ4N_V5 of the model");
    ASSERT_TRUE(writeBitstreamFile(file, bytes));
    const std::string back = kvxtest::slurp(file);
    EvRig rig(blankBoard(1));
    EXPECT_TRUE(configure(rig.host, 1, std::vector<std::uint8_t>(back.begin(), back.end()))[2]);
    EXPECT_EQ(rig.fpgaId(), 0x8822u);
}

TEST(IceFpgaConfiguration, BadOrCutShortStreamLeavesDoneLow)
{
    std::vector<std::uint8_t> bad = makeBitstream(0x8822, 500);
    bad[bad.size() / 2] ^= 0x40;
    std::vector<std::uint8_t> cut = makeBitstream(0x8822, 500);
    cut.resize(cut.size() - 20);
    std::vector<std::uint8_t> noSync(200, 0x5A);
    for (const auto* file : {&bad, &cut, &noSync}) {
        EvRig rig(blankBoard(3));
        EXPECT_FALSE(configure(rig.host, 3, *file)[2]);
        EXPECT_FALSE(rig.board->iceFpgaDone());
        // Without a design the board answers no command: the line check cannot pass.
        rig.host.run("C4 D00 C5");
        int matches = 0;
        for (int v = 0; v < 256; ++v) {
            rig.host.outData(v);
            matches += rig.host.nibble() == hw::evLineCheckNibble(v >> 4, v & 15);
        }
        EXPECT_LT(matches, 256);
    }
}

TEST(IceFpgaConfiguration, InitStuckLowAndProgClearsADesign)
{
    EvRig stuck(blankBoard(2));
    stuck.board->faults.initStuckLow = true;
    EXPECT_FALSE(configure(stuck.host, 2, makeBitstream(0x8822, 100))[1]);

    EvBoardConfig c = blankBoard(2);
    c.iceFpgaConfigured = true;
    EvRig rig(c);
    EXPECT_EQ(rig.fpgaId(), 0x8822u);
    rig.host.outData(0xF6);
    rig.host.outControl(0);
    EXPECT_FALSE(rig.board->iceFpgaDone());
    // The line probe's data patterns never pulse PROG.
    EvRig kept(c);
    probeBoardId(kept.host);
    EXPECT_TRUE(kept.board->iceFpgaDone());
}

TEST(EvFpga, ChipBitstreamLoadsByCommandEighteen)
{
    for (bool good : {true, false}) {
        EvBoardConfig c = blankBoard(1);
        c.iceFpgaConfigured = true;
        EvRig rig(c);
        Host& h = rig.host;
        EXPECT_FALSE(rig.board->evFpgaDone());
        h.command(22, 0, 0x20, 2);
        EXPECT_EQ(h.status() & 0x10, 0) << "erasing";
        h.command(22, 0, 0x20, 0);
        EXPECT_NE(h.status() & 0x10, 0) << "ready for bytes";
        std::vector<std::uint8_t> file = makeBitstream(0x0001, 400);
        if (!good)
            file.resize(file.size() - 1);
        std::size_t at = 0;
        while (file[at] != 0xFF)
            ++at;
        for (; at < file.size(); ++at)
            h.command(18, -1, file[at]);
        EXPECT_EQ((h.status() & 0x40) != 0, good);
        EXPECT_EQ(rig.board->evFpgaDone(), good);
        // Without the chip bitstream the chip does not come out of reset.
        h.read7(2);
        EXPECT_EQ((h.status() & 0x10) != 0, good);
    }
}

}  // namespace
}  // namespace kvx::board
