// The peripheral box of the board model: the bit handshake, resynchronisation, and the read,
// write and reset commands as the simulator's link sends them.
#include <gtest/gtest.h>

#include "board/peripheral_box.h"
#include "board/port_model.h"

namespace kvx::board {
namespace {

// The host side of the handshake: toggle a control line, see which status lines changed.
struct BoxHost {
    explicit BoxHost(PortBench& bench) : pa(PortBench::portAccess())
    {
        bench.install();
        control = std::uint8_t(pa.readByte(0x37A) & 0xDF);
        shadow = std::uint8_t(pa.readByte(0x379) & 0x60);
    }
    int bit(int b)
    {
        control ^= b ? 0x04 : 0x02;
        pa.writeByte(0x37A, control);
        const std::uint8_t now = std::uint8_t(pa.readByte2(0x379) & 0x60);
        const int changed = now ^ shadow;
        shadow = now;
        return changed;
    }
    bool send(int b) { return bit(b) == (b ? 0x40 : 0x20); }
    bool sendByte(int v)
    {
        bool ok = send(0);
        for (int i = 7; i >= 0 && ok; --i)
            ok = send((v >> i) & 1);
        return ok;
    }
    int receiveByte()
    {
        int v = 0;
        for (int i = 0; i < 8; ++i) {
            const int c = bit(0);
            if (c != 0x40 && c != 0x20)
                return -1;
            v = v << 1 | (c == 0x40);
        }
        return v;
    }
    bool resync()
    {
        for (int i = 0; i < 64; ++i)
            send(1);
        return send(1) && send(1);
    }
    PORT_ACCESS pa;
    std::uint8_t control = 0, shadow = 0;
};

struct BoxRig {
    BoxRig() { bench.addPort(0x378).attach(&box); }
    PortBench bench;
    PeripheralBox box;
};

TEST(PeripheralBox, ResyncReadWriteAndReset)
{
    BoxRig rig;
    BoxHost host(rig.bench);
    ASSERT_TRUE(host.resync());
    rig.box.cells[0x10] = 0x5C;
    // A read of RAM 0x110 sends the address byte 0x10.
    ASSERT_TRUE(host.sendByte(1));
    ASSERT_TRUE(host.sendByte(0x110 & 0xFF));
    EXPECT_EQ(host.receiveByte(), 0x5C);
    // A write, then its read-back.
    ASSERT_TRUE(host.sendByte(2) && host.sendByte(0x90) && host.sendByte(0xA7));
    EXPECT_EQ(rig.box.cells[0x90], 0xA7);
    ASSERT_TRUE(host.sendByte(1) && host.sendByte(0x90));
    EXPECT_EQ(host.receiveByte(), 0xA7);
    // Command 0 answers four bytes.
    ASSERT_TRUE(host.sendByte(0));
    for (std::uint8_t b : rig.box.resetBytes)
        EXPECT_EQ(host.receiveByte(), b);
    EXPECT_EQ(rig.box.commandsDone, 4);
}

TEST(PeripheralBox, SilentBoxAndNoBoxNeverAnswer)
{
    BoxRig rig;
    rig.box.silent = true;
    BoxHost host(rig.bench);
    EXPECT_FALSE(host.resync());
    PortBench empty;
    empty.addPort(0x378);
    BoxHost none(empty);
    EXPECT_FALSE(none.resync());
}

TEST(PeripheralBox, ResyncRecoversFromABrokenByte)
{
    BoxRig rig;
    BoxHost host(rig.bench);
    ASSERT_TRUE(host.resync());
    host.send(0);
    host.send(1);   // a command byte cut short
    ASSERT_TRUE(host.resync());
    rig.box.cells[0x33] = 0x11;
    ASSERT_TRUE(host.sendByte(1) && host.sendByte(0x33));
    EXPECT_EQ(host.receiveByte(), 0x11);
}

}  // namespace
}  // namespace kvx::board
