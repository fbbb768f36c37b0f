// The simulated LCD's engine side: LCD RAM drawn into the dot state on the standard and the
// wide core, the frame handed over by the thread that runs the chip, and the display thread
// woken by a write, fed by the run worker during a run, and ended cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/chip_state.h"
#include "sim/lcd_display.h"
#include "sim/run_record.h"

namespace {

constexpr int kLcdOn = 0x08;   // LCDM: LCD on, not blanked

class LcdDisplay : public ::testing::Test {
protected:
    void SetUp() override { kvx::resetLcdDisplay(); }
    void TearDown() override
    {
        Sim_Stop_Threads();
        kvx::installLcdDisplayHost({});
        kvx::resetLcdDisplay();
        g_SimRunCounter = 0;
    }

    // The COM lines of a SEG that are on, as a bit mask.
    static std::uint32_t comsOn(const LCD_DOTS& dots, int seg, int coms = 32)
    {
        std::uint32_t mask = 0;
        for (int com = 0; com < coms; ++com)
            mask |= dots.cell(seg, com) ? 1u << com : 0;
        return mask;
    }
};

TEST_F(LcdDisplay, StandardCoreDrawsEachByteAsEightCells)
{
    LCD_FRAME frame;
    frame.lcdm = kLcdOn;
    frame.lowClockRunning = true;
    frame.lcdRam[0x05] = 0xFF;   // 0xF05: SEG 5, COM 0-7
    frame.lcdRam[0x45] = 0x81;   // 0xF45: SEG 5, COM 8 and 15
    frame.lcdRam[0x3F] = 0x02;   // 0xF3F: SEG 63, COM 1
    Sim_Render_Lcd_Ram(frame);
    LCD_DOTS dots = kvx::lcdDots();
    EXPECT_EQ(comsOn(dots, 5), 0x81FFu);
    EXPECT_EQ(comsOn(dots, 63), 0x2u);
    EXPECT_EQ(comsOn(dots, 4), 0u);

    // With the low clock stopped, or the LCD blanked, the display is cleared.
    for (const auto& change : {+[](LCD_FRAME& f) { f.lowClockRunning = false; },
                               +[](LCD_FRAME& f) { f.lcdm = kLcdOn | 0x20; }}) {
        Sim_Render_Lcd_Ram(frame);
        LCD_FRAME off = frame;
        change(off);
        Sim_Render_Lcd_Ram(off);
        dots = kvx::lcdDots();
        EXPECT_EQ(comsOn(dots, 5), 0u);
        EXPECT_EQ(comsOn(dots, 63), 0u);
    }
}

// A wide-core plane: 32 COM lines from its start line on (the first row group shifted by the
// start line's low bits), its value by the control word's mode; a plane that is off clears its
// own SEGs only.
TEST_F(LcdDisplay, WideCorePlanesFollowStartLineAndMode)
{
    struct Case {
        const char* name;
        int mode;
        std::uint32_t want;   // COM lines of SEG 64 + 3
    };
    // Plane 1, start line 10: rows begin at group 1 (offset 0x240), its first 6 lines from bits
    // 2-7; SEG 64 + 3 holds 0xC0, 0x0F, 0x10 in the groups at 0x240, 0x280, 0x2C0 (COM 0-5,
    // 6-13, 14-21) and its partner of 0x280 (at 0x380) 0x81.
    const Case cases[] = {
        {"Byte", 0, 0x30u | 0x0Fu << 6 | 0x10u << 14},
        {"Inverted", 1, 0x0Fu | 0xF0u << 6 | 0xEFu << 14 | 0xFFu << 22 | 0x3u << 30},
        {"OrPartner", 2, 0x30u | 0x8Fu << 6 | 0x10u << 14},
        {"XorPartner", 3, 0x30u | 0x8Eu << 6 | 0x10u << 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LCD_FRAME frame;
        frame.wideCore = true;
        frame.lcdm = kLcdOn;
        std::uint8_t* plane = frame.planes.data() + 0x400;
        plane[0] = static_cast<std::uint8_t>(0x08 | c.mode << 6);
        plane[2] = 10;
        plane[0x240 + 3] = 0xC0;
        plane[0x280 + 3] = 0x0F;
        plane[0x2C0 + 3] = 0x10;
        plane[0x380 + 3] = 0x81;
        frame.planes[0x400 * 2 + 0x200] = 0xFF;   // plane 2 is off: its data is not drawn
        Sim_Render_Lcd_Ram(frame);
        const LCD_DOTS dots = kvx::lcdDots();
        const std::uint32_t want = c.want;
        EXPECT_EQ(comsOn(dots, 64 + 3), want);
        EXPECT_EQ(comsOn(dots, 128), 0u);
    }
}

// A write while no run is active is handed over at once; during a run the display thread's
// request is served by the run worker's pacing call.
TEST_F(LcdDisplay, DisplayThreadPaintsWhatTheChipWrote)
{
    std::mutex lock;
    std::vector<std::uint32_t> painted;   // SEG 5's COM lines at each paint
    kvx::LcdDisplayHost host;
    host.paint = [&](bool) {
        std::lock_guard<std::mutex> hold(lock);
        painted.push_back(comsOn(kvx::lcdDots(), 5, 16));
    };
    kvx::installLcdDisplayHost(host);
    g_LcdRefreshMs = 1;
    Sim_Start_Engine_Threads();
    const auto paintedCount = [&] {
        std::lock_guard<std::mutex> hold(lock);
        return painted.size();
    };
    const auto waitFor = [&](std::size_t n) {
        for (int i = 0; i < 2000 && paintedCount() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return paintedCount() >= n;
    };

    // Nothing is drawn while the display is not shown; showing it and a write draw once.
    Lcd_Request_Refresh(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(paintedCount(), 0u);
    g_LcdDisplayActive = 1;
    g_SimRam[0xCB] = kLcdOn;
    g_LowClockRunning = 1;
    g_SimRam[0xF05] = 0x0F;
    Lcd_Request_Refresh(1);
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(painted.front(), 0x0Fu);

    // During a run: the worker writes and serves the frame from its pacing calls.
    g_SimRunCounter = 3;
    std::atomic<bool> stop{false};
    std::thread worker([&stop] {
        g_SimRam[0xF05] = 0xF0;
        Lcd_Request_Refresh(0);
        while (!stop) {
            Lcd_Serve_Frame();
            std::this_thread::yield();
        }
    });
    ASSERT_TRUE(waitFor(2));
    stop = true;
    worker.join();
    g_SimRunCounter = 2;
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(painted.back(), 0xF0u);
    }
    g_SimRam[0xF05] = 0;
    g_SimRam[0xCB] = 0;
}

// Shut-down while the display thread waits on its event ends it.
TEST_F(LcdDisplay, StopEndsAWaitingThread)
{
    Sim_Start_Engine_Threads();
    EXPECT_TRUE(Sim_Engine_Threads_Running());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Sim_Stop_Threads();
    EXPECT_FALSE(Sim_Engine_Threads_Running());
    Sim_Start_Engine_Threads();   // and it starts again
    EXPECT_TRUE(Sim_Engine_Threads_Running());
}

}  // namespace
