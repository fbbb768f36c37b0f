// Services of the ICE link that the build reads: the rolling-code settings, and the target
// operations while no emulator is selected.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "services/ice_services.h"
#include "support/temp_folder.h"

namespace {

class RollingCodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetIceServices();
    }

    void write(const std::string& text)
    {
        std::ofstream out(path_, std::ios::binary);
        out << text;
    }

    kvxtest::TempFolder temp_{"rolling"};
    std::string path_ = temp_.file("ROLLING.INI");
};

TEST_F(RollingCodeTest, CountWordsAreTakenFourDigitsAtATimeFromTheEnd)
{
    write("[Rolling Code]\r\nAddress=0x1F0\r\nWord_Length=3\r\nCount=0012 3456 789A\r\n");
    Ice_Read_Rolling_Code(path_.c_str());
    EXPECT_EQ(g_RollAddress, 0x1F0);
    EXPECT_EQ(g_RollWordLength, 3);
    EXPECT_EQ(g_RollWords[0], 0x789A);
    EXPECT_EQ(g_RollWords[1], 0x3456);
    EXPECT_EQ(g_RollWords[2], 0x0012);
    EXPECT_EQ(g_RollWords[3], 0);
}

TEST_F(RollingCodeTest, MissingFileAndKeysReadAsZero)
{
    g_RollWords[1] = 7;
    Ice_Read_Rolling_Code(path_.c_str());
    EXPECT_EQ(g_RollAddress, 0);
    EXPECT_EQ(g_RollWordLength, 0);
    EXPECT_EQ(g_RollWords[1], 0);
}

// A hand-edited length beyond the four count words is held to four, and a count shorter than
// the length leaves the missing words 0.
TEST_F(RollingCodeTest, LengthIsBoundedAndShortCountsDoNotReadPastTheText)
{
    write("[Rolling Code]\r\nWord_Length=9\r\nCount=ABCD\r\n");
    Ice_Read_Rolling_Code(path_.c_str());
    EXPECT_EQ(g_RollWordLength, 4);
    EXPECT_EQ(g_RollWords[0], 0);
    EXPECT_EQ(g_RollWords[3], 0xABCD);
}

TEST(IceServices, WithoutAnEmulatorTargetAccessDoesNothing)
{
    kvx::resetIceServices();
    EXPECT_EQ(Ice_Read_Data_Byte(0x80), 0);
    EXPECT_EQ(Ice_Write_Rom_Word(0x10, 0x1234), -1);
    EXPECT_EQ(Ice_Connect(), 0);
    EXPECT_EQ(Ice_Ev_Check_Ice_Version(1), 1);
}

}  // namespace
