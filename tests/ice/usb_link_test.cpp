// The USB bridge back end through the bridge library of the test bench and the board model: the
// library from the program's "DLL" folder, the packing of the printer-port stream, a command and
// the FPGA identification through the bridge, the firmware check and the failed transfers.
#include "ice/ice_rig.h"

#include "board/board_fixture.h"
#include "board/usb_bridge.h"

namespace {

using kvxtest::IceRig;

class UsbLink : public IceRig {
protected:
    // The board has to exist before the bridge, which is built on it. A failed placeLibrary ends
    // this helper alone; the calling test goes on.
    void plug(kvx::board::EvBoardConfig config)
    {
        board = std::make_unique<kvx::board::EvBoard>(config);
        bridge = std::make_unique<kvx::board::UsbBridge>(*board);
        ASSERT_TRUE(bridge->placeLibrary(folder()));
    }
    void TearDown() override
    {
        // The link lets go of the library before the bridge does.
        IceRig::TearDown();
        bridge.reset();
        board.reset();
    }
    // The first byte of a packet counts the bytes after it, so the used part is p[0] + 1 bytes
    // long: a leading 5 gives six bytes. Whatever lies beyond is left out of the comparison.
    std::vector<std::uint8_t> used(std::size_t packet) const
    {
        const auto& p = bridge->packets.at(packet);
        return {p.begin(), p.begin() + p[0] + 1};
    }
    std::unique_ptr<kvx::board::EvBoard> board;
    std::unique_ptr<kvx::board::UsbBridge> bridge;
};

TEST_F(UsbLink, MissingLibraryIsNamedAndNoBridgeIsFound)
{
    EXPECT_EQ(Ice_Usb_Present(), 0);
    EXPECT_EQ(g_DetectedIceKind, ICE_KIND_NONE);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Can't find USB KVXUSB2PRT.DLL ,please check again !!!"}));
}

// The library is in place here, so the absence of a bridge is a plain answer without a message,
// unlike a missing library.
TEST_F(UsbLink, AbsentBridgeIsNoKind)
{
    plug(kvx::board::readyBoard(1));
    bridge->present = false;
    EXPECT_EQ(Ice_Usb_Present(), 0);
    EXPECT_EQ(g_UsbInUse, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(UsbLink, StreamPacksRunsOfDataAndControlWrites)
{
    plug(kvx::board::readyBoard(1));
    ASSERT_EQ(Ice_Usb_Present(), 1);
    EXPECT_EQ(g_DetectedIceKind, ICE_KIND_EV);
    struct Case {
        const char* name;
        void (*writes)();
        std::vector<std::uint8_t> packet;
    };
    // Data bytes follow their count unchanged. Five control values go two to a byte, the earlier
    // one in the low nibble: 5 and 7 give 0x75, 6 and 4 give 0x46, and the odd last 5 gives 0x05.
    // Three control values carry no count and take a byte each, with the value in the high nibble:
    // 5 gives 0x54.
    const Case cases[] = {
        {"two data writes", [] { Ice_Out_Data(0x12); Ice_Out_Data(0x34); },
         {4 + 1, 0, 0x09, 2, 0x12, 0x34}},
        {"five control writes",
         [] { for (int v : {5, 7, 6, 4, 5}) Ice_Out_Control(v); },
         {5 + 1, 0, 0x0C, 5, 0x75, 0x46, 0x05}},
        {"three control writes", [] { for (int v : {5, 7, 6}) Ice_Out_Control(v); },
         {3 + 1, 0, 0x54, 0x74, 0x64}},
        {"a status read alone", [] { Ice_In_Status(); }, {2, 0, 0x02}},
    };
    for (const Case& c : cases) {
        bridge->packets.clear();
        c.writes();
        // Writes are gathered into runs, so the flush sends what is still held before the packet
        // is compared.
        g_PortAccess.flush();
        ASSERT_FALSE(bridge->packets.empty()) << c.name;
        EXPECT_EQ(used(0), c.packet) << c.name;
    }
    EXPECT_EQ(bridge->framingErrors, 0);
}

TEST_F(UsbLink, FpgaIdentifiesItselfThroughTheBridge)
{
    plug(kvx::board::readyBoard(8));
    ASSERT_EQ(Ice_Usb_Present(), 1);
    g_IceKind = ICE_KIND_EV;
    EXPECT_EQ(Ice_Read_Fpga_Type(1), 1);
    EXPECT_EQ(g_EvType, 1);
    EXPECT_EQ(bridge->framingErrors, 0);
}

TEST_F(UsbLink, OldFirmwareIsReportedButKept)
{
    plug(kvx::board::readyBoard(1));
    bridge->firmware = 0x0099;
    EXPECT_EQ(Ice_Usb_Present(), 1);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Please upgrade USB ICE firmware version V1.00 !!"}));
}

TEST_F(UsbLink, FailedTransferEndsTheLink)
{
    plug(kvx::board::readyBoard(1));
    ASSERT_EQ(Ice_Usb_Present(), 1);
    g_IceKind = ICE_KIND_EV;
    // Set after the connect, so that the status read is the first call to meet the failure.
    bridge->failReads = true;
    EXPECT_EQ(Ice_In_Status(), 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"USB read error on transfer !!!"}));
    EXPECT_EQ(g_StopRequest, 1);
    EXPECT_EQ(g_UsbLinkUp, 0);
    // No further transfer until the next connect.
    bridge->failReads = false;
    // Reads work again and the list is empty, so a packet found below could come only from the two
    // calls that the ended link must hold back.
    bridge->packets.clear();
    Ice_Send_Command(9, 2, -1, -1);
    Ice_In_Status();
    EXPECT_TRUE(bridge->packets.empty());
}

}  // namespace
