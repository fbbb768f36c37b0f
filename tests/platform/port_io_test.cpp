// Printer-port back ends: refused direct accesses stay harmless, ppdev refuses what is no port,
// and the driver's table names the device of a base address.
#include "platform/port_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_folder.h"

namespace {

TEST(DirectPortIo, PortsNeverEnabledAreNotTouched)
{
    // Without the permission the port instructions would fault; the accessors must not run them.
    kvx::disableDirectPortIo(0x378, 8);
    EXPECT_FALSE(kvx::directPortEnabled(0x378));
    EXPECT_EQ(kvx::directInByte(0x379), 0);
    kvx::directOutByte(0x378, 0x55);
    kvx::directOutWord(0x37C, 0x1234);
    kvx::directOutDword(0x37C, 0x12345678u);
}

TEST(DirectPortIo, BadRangesAreRefused)
{
    EXPECT_FALSE(kvx::enableDirectPortIo(0x378, 0));
    EXPECT_FALSE(kvx::enableDirectPortIo(0xFFFE, 4));
    EXPECT_FALSE(kvx::directPortEnabled(0xFFFF));
}

TEST(DirectPortIo, EnabledRangeIsTheOnlyOneReached)
{
    // Where the system grants the permission (root with the raw-I/O right), exactly the
    // granted ports count as enabled; elsewhere the request is refused and nothing is.
    const bool granted = kvx::enableDirectPortIo(0x278, 3);
    EXPECT_EQ(kvx::directPortEnabled(0x278), granted);
    EXPECT_EQ(kvx::directPortEnabled(0x27A), granted);
    EXPECT_FALSE(kvx::directPortEnabled(0x27B));
    EXPECT_FALSE(kvx::directPortEnabled(0x277));
    kvx::disableDirectPortIo(0x278, 3);
    EXPECT_FALSE(kvx::directPortEnabled(0x278));
}

class ParallelPortTest : public testing::Test {
protected:
    void addPort(int n, const std::string& baseAddr)
    {
        std::string dir = folder + "parport" + std::to_string(n);
        ::mkdir(dir.c_str(), 0777);
        std::ofstream(dir + "/base-addr") << baseAddr;
    }
    kvxtest::TempFolder temp_{"ppdev"};
    std::string folder = temp_.path().string() + "/";
};

TEST_F(ParallelPortTest, MissingDeviceFailsCleanly)
{
    kvx::ParallelPort port;
    EXPECT_FALSE(port.openDevice(folder + "parport9"));
    EXPECT_FALSE(port.isOpen());
    EXPECT_NE(port.lastError().find("cannot open"), std::string::npos);
    EXPECT_FALSE(port.open(-1));
}

TEST_F(ParallelPortTest, FileThatIsNoPortIsRefused)
{
    std::ofstream(folder + "fake") << "x";
    kvx::ParallelPort port;
    EXPECT_FALSE(port.openDevice(folder + "fake"));
    EXPECT_FALSE(port.isOpen());
    EXPECT_NE(port.lastError().find("cannot claim"), std::string::npos);
}

TEST_F(ParallelPortTest, ClosedPortRefusesEveryAccess)
{
    kvx::ParallelPort port;
    std::uint8_t value = 0xAA;
    EXPECT_FALSE(port.readByte(kvx::kPortStatus, value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(port.writeByte(kvx::kPortData, 1));
    const std::uint8_t word[2] = {0x34, 0x12};
    EXPECT_FALSE(port.writeBytes(kvx::kPortEppData, word, 2));
}

TEST_F(ParallelPortTest, BaseAddressNamesItsDevice)
{
    addPort(0, "632\t1656\n");
    addPort(1, "888\t1912\n");
    addPort(10, "956\n");
    ::mkdir((folder + "default").c_str(), 0777);
    EXPECT_EQ(kvx::parallelPortForBase(0x278, folder), 0);
    EXPECT_EQ(kvx::parallelPortForBase(0x378, folder), 1);
    EXPECT_EQ(kvx::parallelPortForBase(0x3BC, folder), 10);
    EXPECT_EQ(kvx::parallelPortForBase(0x3F8, folder), -1);
    EXPECT_EQ(kvx::parallelPortForBase(0x378, folder + "absent"), -1);
}

TEST_F(ParallelPortTest, UnreadableTableEntriesAreSkipped)
{
    addPort(0, "garbage\n");
    addPort(1, "");
    ::mkdir((folder + "parportX").c_str(), 0777);
    std::ofstream(folder + "parportX/base-addr") << "888\n";
    EXPECT_EQ(kvx::parallelPortForBase(0x378, folder), -1);
}

}  // namespace
