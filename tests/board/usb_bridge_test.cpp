// The USB bridge of the board model: the bridge library loaded from a test program folder's
// "DLL" folder, the framing of the 64-byte packets, the printer-port stream and the bulk
// packet kinds executed on the same E.V.-board model.
#include <cstdlib>
#include <filesystem>

#include "board/board_fixture.h"
#include "board/usb_bridge.h"
#include "ice/hardware_values.h"
#include "platform/dynlib.h"
#include "support/temp_folder.h"

namespace kvx::board {
namespace {

std::vector<std::uint8_t> packet(int kind, std::vector<std::uint8_t> payload)
{
    std::vector<std::uint8_t> p(64, 0xEE);
    p[0] = std::uint8_t(payload.size() + 1);
    p[1] = std::uint8_t(kind);
    for (std::size_t i = 0; i < payload.size(); ++i)
        p[2 + i] = payload[i];
    return p;
}

struct BridgeRig {
    explicit BridgeRig(int row = 1) : board(readyBoard(row)), bridge(board) {}
    std::vector<std::uint8_t> send(const std::vector<std::uint8_t>& p, int answer = 16)
    {
        std::vector<std::uint8_t> a(std::size_t(answer), 0);
        EXPECT_EQ(bridge.writeOut(0, p.data(), 64), 1);
        if (answer) {
            EXPECT_EQ(bridge.readIn(0, a.data(), answer), 1);
        }
        return a;
    }
    EvBoard board;
    UsbBridge bridge;
};

TEST(BridgeLibrary, LoadedFromTheProgramFoldersDllFolder)
{
    const kvxtest::TempFolder folder("board");
    EvBoard board(readyBoard(1));
    UsbBridge bridge(board);
    ASSERT_TRUE(bridge.placeLibrary(folder.path().string()));
    const std::string found = findSharedLibrary(folder.file("DLL"), "KVXUSB2PRT");
    ASSERT_FALSE(found.empty());
    DynamicLibrary lib;
    ASSERT_TRUE(lib.open(found)) << lib.lastError();
    auto open = reinterpret_cast<hw::UsbOpenDeviceFn>(lib.symbol("OpenDevice"));
    auto close = reinterpret_cast<hw::UsbCloseDeviceFn>(lib.symbol("CloseDevice"));
    auto write = reinterpret_cast<hw::UsbTransferFn>(lib.symbol("USB_WriteOut"));
    auto read = reinterpret_cast<hw::UsbTransferFn>(lib.symbol("USB_ReadIn"));
    ASSERT_TRUE(open && close && write && read);
    EXPECT_EQ(open(0), 1);
    close(0);
    auto p = packet(9, {0x00, 0x01});
    ASSERT_EQ(write(0, p.data(), 64), 1);
    unsigned char answer[16] = {};
    ASSERT_EQ(read(0, answer, 16), 1);
    EXPECT_EQ(answer[0] | answer[1] << 8, 0x100);
    EXPECT_EQ(bridge.packets.size(), 1u);
    bridge.present = false;
    EXPECT_EQ(open(0), 0) << "no bridge on the bus";
    EXPECT_EQ(read(0, answer, 16), 0) << "nothing to read";
}

TEST(BridgeFraming, UsedCountAndWholePackets)
{
    BridgeRig rig;
    // A status read with nothing else queued: three bytes used, byte 0 = 2.
    auto status = rig.send(packet(0, {0x02}));
    EXPECT_EQ(rig.bridge.packets.back()[0], 2);
    EXPECT_EQ(status[0] & 0x08, 0x08) << "the status register (DONE high)";
    // Short writes and impossible used counts are refused.
    auto p = packet(0, {0x02});
    EXPECT_EQ(rig.bridge.writeOut(0, p.data(), 32), 0);
    p[0] = 64;
    EXPECT_EQ(rig.bridge.writeOut(0, p.data(), 64), 0);
    p[0] = 0;
    EXPECT_EQ(rig.bridge.writeOut(0, p.data(), 64), 0);
    EXPECT_EQ(rig.bridge.framingErrors, 3);
    rig.bridge.failWrites = true;
    EXPECT_EQ(rig.bridge.writeOut(0, packet(0, {0x02}).data(), 64), 0);
}

TEST(BridgeStream, RunsOfDataAndControlWritesDriveTheBoard)
{
    BridgeRig rig(8);
    // Command 9 (2): data 9, control 5, data 2, control 7, 6, 4 — as a data run and a control
    // run (two values a byte, the earlier in the low nibble).
    rig.send(packet(0, {0x01, 0x09, 0x54, 0x01, 0x02, 0x0C, 3, 0x67, 0x04, 0x02}));
    EXPECT_TRUE(rig.board.held());
    rig.send(packet(0, {0x09, 2, 0x00, 0x09, 0x54, 0x01, 0x00, 0x0C, 3, 0x67, 0x04, 0x02}));
    EXPECT_FALSE(rig.board.held());
    // Control runs of odd length: 5, 7, 6, 4, 5.
    rig.send(packet(0, {0x01, 0x09, 0x0C, 5, 0x75, 0x46, 0x05, 0x01, 0x02, 0x0C, 3, 0x67, 0x04,
                        0x02}));
    EXPECT_TRUE(rig.board.held());
}

TEST(BridgeBulk, PacketKindsAnswerFromTheSameBoard)
{
    BridgeRig rig(1);
    rig.board.chip.ram[0x45] = 0x99;
    rig.board.chip.acc = 0x21;
    // Kind 4: a block of 32 bytes (length 2 x 16) from 0x40; from 0x8000 the E.V. block.
    auto block = rig.send(packet(4, {0x00, 0x40, 0x00, 0x02}), 32);
    EXPECT_EQ(block[5], 0x99);
    auto evBlock = rig.send(packet(4, {0x80, 0x00, 0x00, 0x01}), 16);
    EXPECT_EQ(evBlock[0], 0x21);
    // Kind 5: the line check.
    EXPECT_EQ(rig.send(packet(5, {16, 16}))[0], 1);
    // Kind 12: injected words with a result.
    auto spool = rig.send(packet(12, {0xFF, 0x5A, 0x2D, 0xCE, 0x2F}));
    EXPECT_EQ(spool[0], 1);
    EXPECT_EQ(spool[1], 0x5A);
    // Kind 18: 14 bytes from 0x123 with the bank switched to 1.
    rig.board.chip.ram[0x125] = 0x77;
    auto cached = rig.send(packet(18, {0x01, 0x23, 0x00}));
    EXPECT_EQ(cached[1], 1);
    EXPECT_EQ(cached[2 + 2], 0x77);
    EXPECT_EQ(rig.board.chip.ram[0x87], 1);
    // Kind 7: the stop record.
    rig.board.setProgramWord(0, 0);
    rig.board.setProgramWord(1, 0x0010);
    rig.board.chip.pc = 0;   // the spool above stored 0x5A at 0xCE, which moved the PC
    BridgeRig* r = &rig;
    r->send(packet(0, {0x01, 0x07, 0x54, 0x01, 0x00, 0x0C, 3, 0x67, 0x04, 0x02}));
    for (int i = 0; i < 4; ++i)
        r->send(packet(0, {0x02}));
    auto record = rig.send(packet(7, {4}));
    EXPECT_EQ(record[0] | record[1] << 8, 1) << "one instruction traced";
    EXPECT_EQ(record[4], 1) << "one cycle";
    // Kind 9 with an old firmware.
    rig.bridge.firmware = 0x0099;
    EXPECT_EQ(rig.send(packet(9, {0x00, 0x01}))[0], 0x99);
}

TEST(BridgeBulk, RamCheckReportsTheFailingLine)
{
    for (int line : {-1, 6}) {
        BridgeRig rig(1);
        rig.board.faults.ramFaultBank = line < 0 ? -1 : 0;
        rig.board.faults.ramFaultLine = line;
        const std::uint16_t test = hw::kRamTestWords[0];
        auto a = rig.send(packet(6, {1, 0, 0, 0, 0x02, 0x00, 0x00, std::uint8_t(test >> 8),
                                     std::uint8_t(test)}));
        EXPECT_EQ(a[5], line < 0 ? hw::kUsbNoFailedLine : line);
        EXPECT_EQ((a[2] << 16 | a[3] << 8 | a[4]), line < 0 ? 0 : 2 << line);
        EXPECT_EQ(a[0] << 8 | a[1], line < 0 ? test : hw::kRamLineTestWords.back());
    }
}

TEST(BridgeBulk, IceFpgaStreamAndChipBitstreamByPackets)
{
    EvBoardConfig c;
    c.modelRow = 2;
    EvBoard board(c);
    UsbBridge bridge(board);
    const auto file = makeBitstream(0x8822, 700);
    std::size_t at = 0;
    while (file[at] != 0xFF)
        ++at;
    for (int kind : {1, 2}) {
        for (std::size_t i = at; i < file.size(); i += 62) {
            std::vector<std::uint8_t> chunk(file.begin() + long(i),
                                            file.begin() + long(std::min(file.size(), i + 62)));
            auto p = packet(kind, chunk);
            ASSERT_EQ(bridge.writeOut(0, p.data(), 64), 1);
        }
    }
    EXPECT_TRUE(board.iceFpgaDone());
    EXPECT_TRUE(board.evFpgaDone());
}

}  // namespace
}  // namespace kvx::board
