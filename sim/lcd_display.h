// The simulated LCD's engine side: the frame of LCD RAM that the display receives, the
// dot-state bitmap drawn from it cell by cell, and the display-refresh thread that redraws the
// LCD when the program changes LCD RAM. The window that shows the LCD installs its painter
// (kvx::LcdDisplayHost); the engine never touches it.
//
// Threads: the run worker writes LCD RAM; the display thread never reads the chip record.
// Whoever runs the chip publishes a copy of LCD RAM (Lcd_Publish_Frame): the run worker when
// the display thread asks for one (at its next pacing call) and at the end of every run, and
// the thread that wrote LCD RAM while no run is active. The dot state is guarded by its own
// lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// LCD RAM as the display last received it: the standard core's cells 0xF00-0xF7F, the wide
// core's four planes 0x1000-0x1FFF, LCDM and whether the low clock runs.
struct LCD_FRAME {
    std::array<std::uint8_t, 0x80> lcdRam{};
    std::array<std::uint8_t, 0x1000> planes{};
    std::uint8_t lcdm = 0;
    bool lowClockRunning = false;
    bool wideCore = false;
    int lcdSize = 0;     // the chip's LCD RAM cells
    int lcdBits = 0;     // bits per cell
    std::uint32_t serial = 0;
};

// The dot-state bitmap: per SEG row 2^(COM bits - 5) words (at least one), one bit per COM.
inline constexpr int kLcdDotWords = 4096;
struct LCD_DOTS {
    std::array<std::uint32_t, kLcdDotWords> words{};
    int comBits = 5;
    bool cell(int seg, int com) const;
    void set(int seg, int com, bool on);
};

// Set by the display thread when it wants a fresh frame; the run worker's pacing serves it.
extern std::atomic<int> g_LcdFrameWanted;

// Copies LCD RAM into the frame, on the thread that runs the chip (or wrote it last).
void Lcd_Publish_Frame();
// The run worker's part, at every pacing call: a frame when one is wanted.
inline void Lcd_Serve_Frame()
{
    if (g_LcdFrameWanted.load(std::memory_order_relaxed) != 0)
        Lcd_Publish_Frame();
}

// Requests a redraw of the simulated LCD (full or partial) and, while the LCD display is
// shown, wakes the display thread. While no run is active the caller's LCD RAM is published at
// once.
void Lcd_Request_Refresh(int full);
// The window's request (an expose, a layout): the redraw request and the wake, without
// touching LCD RAM.
namespace kvx {
void wakeLcdDisplay(bool full);
}  // namespace kvx
// The LCD display is shown (the window's LCD zoom is non-zero and it is visible); kept by the
// window.
extern std::atomic<int> g_LcdDisplayActive;
extern std::atomic<int> g_LcdFullRedraw;
extern std::atomic<int> g_LcdPartialRedraw;
extern std::atomic<int> g_LcdThreadAwake;
// The display thread's minimum period between two redraws.
extern std::atomic<int> g_LcdRefreshMs;
// Set by the painter while it paints the background.
extern std::atomic<int> g_LcdPaintingBackground;

// Merges count bits of value into the dot state at (SEG, first COM); a count above 16 clears
// the whole dot state. The cells are drawn by the painter at the end of the redraw.
void Lcd_Draw_Cells(int seg, int com, std::uint32_t value, int count);
// The display thread's work on a frame: the standard core's cells, or the wide core's planes,
// or a cleared display when the LCD is off.
void Sim_Render_Lcd_Ram(const LCD_FRAME& frame);
// Every LCD RAM cell below the chip's LCD size from the last frame (the emulator and a stopped
// target).
void Lcd_Refresh_From_Ram();

namespace kvx {

// The dot state and the frame, each under its lock.
LCD_DOTS lcdDots();
LCD_FRAME lcdFrame();
// Sets the COM bits of the dot layout (from the loaded pattern) and clears the dots.
void setLcdComBits(int comBits);

// What the window that shows the LCD gives the display thread. paint: draw the dot state (a
// full redraw paints the background first), on the display thread, without waiting for the
// user-interface thread; loadPattern: the pattern file of a main path, at every simulator
// connect.
struct LcdDisplayHost {
    std::function<void(bool full)> paint;
    std::function<void(const std::string& mainPath)> loadPattern;
};
void installLcdDisplayHost(const LcdDisplayHost& host);
// The host's pattern load at connect (nothing without a host).
void loadLcdPatternForDisplay(const std::string& mainPath);

// Restores the dot state, the frame and the requests (not the thread).
void resetLcdDisplay();

}  // namespace kvx

// Once per process: starts the display thread and the sound thread (which ends at once: there
// is no sound device), and installs the steady clock for the pacing.
void Sim_Start_Engine_Threads();
// At shut-down: ends the display thread through its event and waits for it.
void Sim_Stop_Threads();
// Whether the display thread runs.
bool Sim_Engine_Threads_Running();
