// The simulated LCD's frame of LCD RAM, its dot state, and the display-refresh thread.
#include "sim/lcd_display.h"

#include <chrono>
#include <condition_variable>
#include <thread>

#include "codegen/chip_params.h"
#include "platform/threads.h"
#include "services/debugger_services.h"
#include "sim/chip_state.h"
#include "sim/pacing.h"
#include "sim/run_record.h"

std::atomic<int> g_LcdFrameWanted{0};
std::atomic<int> g_LcdFullRedraw{0};
std::atomic<int> g_LcdPartialRedraw{0};
std::atomic<int> g_LcdThreadAwake{0};
std::atomic<int> g_LcdRefreshMs{50};
std::atomic<int> g_LcdPaintingBackground{0};
std::atomic<int> g_LcdDisplayActive{0};

namespace {

constexpr int kLcdRamBase = 0xF00;
constexpr int kPlaneBase = 0x1000;
constexpr int kPlaneSize = 0x400;
constexpr int kRegLcdm = 0xCB;
// The emulator's LCD is read again this often.
constexpr int kIceRefreshMs = 250;
// How long the display thread waits for the run worker's frame.
constexpr auto kFrameWait = std::chrono::milliseconds(100);

std::mutex g_FrameLock;
std::condition_variable g_FrameChanged;
LCD_FRAME g_Frame;

std::mutex g_DotsLock;
LCD_DOTS g_Dots;

kvx::LcdDisplayHost g_Host;
std::mutex g_HostLock;

// The display thread: its run flag, its event, the thread; the sound thread, which ends at once.
struct EngineThreads {
    std::atomic<bool> run{false};
    kvx::Event event{false, false};
    std::mutex stopLock;
    std::condition_variable stopped;
    std::thread display;
    std::thread sound;
};
EngineThreads& threads()
{
    static EngineThreads t;
    return t;
}

bool runActive()
{
    return (g_SimRunCounter.load() & 1) != 0;
}

int wordsPerSeg(int comBits)
{
    return comBits > 5 ? 1 << (comBits - 5) : 1;
}

// The dot state's bit of a cell index, false outside it.
bool bitOf(const LCD_DOTS& d, std::size_t index, std::size_t* word, std::uint32_t* mask)
{
    const int comBits = d.comBits;
    const std::size_t seg = index >> comBits;
    const std::size_t com = index & ((std::size_t{1} << comBits) - 1);
    *word = seg * static_cast<std::size_t>(wordsPerSeg(comBits)) + (com >> 5);
    *mask = 1u << (com & 31);
    return *word < d.words.size();
}

// The frame a redraw works on: during a run the worker's next one (or the last one, should the
// worker not come to it in time), else the frame as it stands.
LCD_FRAME currentFrame()
{
    std::unique_lock<std::mutex> hold(g_FrameLock);
    if (runActive()) {
        const std::uint32_t serial = g_Frame.serial;
        g_LcdFrameWanted = 1;
        g_FrameChanged.wait_for(hold, kFrameWait,
                                [serial] { return g_Frame.serial != serial || !runActive(); });
    }
    return g_Frame;
}

void paint(bool full)
{
    std::function<void(bool)> painter;
    {
        std::lock_guard<std::mutex> hold(g_HostLock);
        painter = g_Host.paint;
    }
    if (painter)
        painter(full);
}

// Sleeps for the time given unless the threads are being stopped.
void restFor(std::chrono::milliseconds time)
{
    EngineThreads& t = threads();
    std::unique_lock<std::mutex> hold(t.stopLock);
    t.stopped.wait_for(hold, time, [&t] { return !t.run.load(); });
}

// One redraw of the simulator's LCD; then the rest of the refresh period.
void redraw()
{
    g_LcdThreadAwake = 1;
    const auto began = std::chrono::steady_clock::now();
    g_LcdPartialRedraw = 0;
    const bool full = g_LcdFullRedraw.exchange(0) != 0;
    const LCD_FRAME frame = currentFrame();
    Sim_Render_Lcd_Ram(frame);
    paint(full);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - began);
    const auto period = std::chrono::milliseconds(g_LcdRefreshMs.load());
    if (took < period)
        restFor(period - took);
}

// Without a request, or without a display to draw on: the first time the awake flag is
// cleared, the next time the thread waits on its event.
void idle()
{
    if (g_LcdThreadAwake.exchange(0) == 0)
        threads().event.wait();
}

void Lcd_Thread_Proc()
{
    EngineThreads& t = threads();
    while (t.run) {
        const bool active = g_LcdDisplayActive.load() != 0;
        if (active && g_IceActive == 0) {
            if (g_LcdFullRedraw != 0 || g_LcdPartialRedraw != 0)
                redraw();
            else
                idle();
        } else if (active) {
            Lcd_Refresh_From_Ram();
            paint(false);
            restFor(std::chrono::milliseconds(kIceRefreshMs));
        } else {
            idle();
        }
    }
}

// The cells of a number of SEGs at the layout's COM bits: what a cleared display (64 SEGs of
// the standard core, or of one wide-core plane) draws off.
int segCells(int segs)
{
    std::lock_guard<std::mutex> hold(g_DotsLock);
    return segs << g_Dots.comBits;
}

// The wide core's plane p: its 32 COM lines from the start line on, by the control word's mode.
void renderPlane(const LCD_FRAME& frame, int p)
{
    const std::uint8_t* plane = frame.planes.data() + p * kPlaneSize;
    const int control = plane[0];
    const int firstSeg = 64 * p;
    if ((frame.lcdm & 0x08) == 0 || (control & 0x08) == 0 || (control & 0x01) != 0) {
        Lcd_Draw_Cells(firstSeg, 0, 0, segCells(64));
        return;
    }
    const int start = plane[2] & 0x3F;
    const int mode = (control >> 6) & 3;
    int lines = 0;
    for (int group = 0; lines < 32; ++group) {
        const int row = 0x200 + (((start >> 3) + group) * 64) % 0x200;
        const int shift = group == 0 ? start & 7 : 0;
        const int count = std::min(8 - shift, 32 - lines);
        for (int k = 0; k < 64; ++k) {
            const int offset = row + k;
            const int byte = plane[offset];
            const int partner = plane[offset ^ 0x100];
            const int value = mode == 0   ? byte
                              : mode == 1 ? ~byte & 0xFF
                              : mode == 2 ? byte | partner
                                          : byte ^ partner;
            Lcd_Draw_Cells(firstSeg + k, lines, static_cast<std::uint32_t>(value >> shift), count);
        }
        lines += count;
    }
}

}  // namespace

bool LCD_DOTS::cell(int seg, int com) const
{
    std::size_t word;
    std::uint32_t mask;
    const std::size_t index = (static_cast<std::size_t>(seg) << comBits) + com;
    return bitOf(*this, index, &word, &mask) && (words[word] & mask) != 0;
}

void LCD_DOTS::set(int seg, int com, bool on)
{
    std::size_t word;
    std::uint32_t mask;
    const std::size_t index = (static_cast<std::size_t>(seg) << comBits) + com;
    if (!bitOf(*this, index, &word, &mask))
        return;
    if (on)
        words[word] |= mask;
    else
        words[word] &= ~mask;
}

void Lcd_Publish_Frame()
{
    std::lock_guard<std::mutex> hold(g_FrameLock);
    for (int i = 0; i < static_cast<int>(g_Frame.lcdRam.size()); ++i)
        g_Frame.lcdRam[i] = static_cast<std::uint8_t>(g_SimRam[kLcdRamBase + i]);
    g_Frame.wideCore = g_CoreIsWide != 0;
    if (g_Frame.wideCore) {
        for (int i = 0; i < static_cast<int>(g_Frame.planes.size()); ++i)
            g_Frame.planes[i] = static_cast<std::uint8_t>(g_SimRam[kPlaneBase + i]);
    }
    g_Frame.lcdm = static_cast<std::uint8_t>(g_SimRam[kRegLcdm]);
    g_Frame.lowClockRunning = g_LowClockRunning != 0;
    g_Frame.lcdSize = g_LcdSize;
    g_Frame.lcdBits = g_LcdBits;
    ++g_Frame.serial;
    g_LcdFrameWanted.store(0, std::memory_order_relaxed);
    g_FrameChanged.notify_all();
}

void Lcd_Request_Refresh(int full)
{
    if (!runActive())
        Lcd_Publish_Frame();
    kvx::wakeLcdDisplay(full != 0);
}

void kvx::wakeLcdDisplay(bool full)
{
    if (full)
        g_LcdFullRedraw.store(1, std::memory_order_relaxed);
    else
        g_LcdPartialRedraw.store(1, std::memory_order_relaxed);
    if (g_LcdDisplayActive.load(std::memory_order_relaxed) != 0 &&
        g_LcdThreadAwake.load(std::memory_order_relaxed) == 0) {
        g_LcdThreadAwake = 1;
        threads().event.set();
    }
}

// A count above 16 draws the cells off; only those cells are cleared (a cleared display names
// all of its own), so that a wide-core plane that is off does not blank the planes drawn
// before it.
void Lcd_Draw_Cells(int seg, int com, std::uint32_t value, int count)
{
    std::lock_guard<std::mutex> hold(g_DotsLock);
    const bool clear = count > 16;
    for (int i = 0; i < count; ++i) {
        const std::size_t index = (static_cast<std::size_t>(seg) << g_Dots.comBits) + com + i;
        std::size_t word;
        std::uint32_t mask;
        if (!bitOf(g_Dots, index, &word, &mask))
            break;
        if (!clear && ((value >> i) & 1) != 0)
            g_Dots.words[word] |= mask;
        else
            g_Dots.words[word] &= ~mask;
    }
}

void Sim_Render_Lcd_Ram(const LCD_FRAME& frame)
{
    if (frame.wideCore) {
        for (int p = 0; p < 4; ++p)
            renderPlane(frame, p);
        return;
    }
    if ((frame.lcdm & 0x28) != 0x08 || !frame.lowClockRunning) {
        Lcd_Draw_Cells(0, 0, 0, segCells(64));
        return;
    }
    for (int i = 0; i < static_cast<int>(frame.lcdRam.size()); ++i)
        Lcd_Draw_Cells(i & 0x3F, (i & 0x40) != 0 ? 8 : 0, frame.lcdRam[i], 8);
}

void Lcd_Refresh_From_Ram()
{
    const LCD_FRAME frame = kvx::lcdFrame();
    const int cells = std::min<int>(frame.lcdSize, static_cast<int>(frame.lcdRam.size()));
    const int bits = std::min(frame.lcdBits, 16);
    for (int n = 0; n < cells; ++n)
        Lcd_Draw_Cells(n, 0, frame.lcdRam[n], bits);
}

namespace kvx {

LCD_DOTS lcdDots()
{
    std::lock_guard<std::mutex> hold(g_DotsLock);
    return g_Dots;
}

LCD_FRAME lcdFrame()
{
    std::lock_guard<std::mutex> hold(g_FrameLock);
    return g_Frame;
}

void setLcdComBits(int comBits)
{
    std::lock_guard<std::mutex> hold(g_DotsLock);
    g_Dots = LCD_DOTS{};
    g_Dots.comBits = comBits < 0 ? 0 : comBits > 8 ? 8 : comBits;
}

void installLcdDisplayHost(const LcdDisplayHost& host)
{
    std::lock_guard<std::mutex> hold(g_HostLock);
    g_Host = host;
}

void loadLcdPatternForDisplay(const std::string& mainPath)
{
    std::function<void(const std::string&)> load;
    {
        std::lock_guard<std::mutex> hold(g_HostLock);
        load = g_Host.loadPattern;
    }
    if (load)
        load(mainPath);
}

void resetLcdDisplay()
{
    {
        std::lock_guard<std::mutex> hold(g_FrameLock);
        g_Frame = LCD_FRAME{};
    }
    setLcdComBits(5);
    g_LcdFrameWanted = 0;
    g_LcdFullRedraw = 0;
    g_LcdPartialRedraw = 0;
    g_LcdRefreshMs = 50;
    g_LcdPaintingBackground = 0;
    g_LcdDisplayActive = 0;
}

}  // namespace kvx

void Sim_Start_Engine_Threads()
{
    EngineThreads& t = threads();
    kvx::startPacingClock();
    if (t.display.joinable())
        return;
    t.run = true;
    t.display = std::thread(Lcd_Thread_Proc);
    // There is no sound device: the sound thread finds none and ends.
    t.sound = std::thread([] {});
}

void Sim_Stop_Threads()
{
    EngineThreads& t = threads();
    if (!t.display.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(t.stopLock);
        t.run = false;
    }
    t.stopped.notify_all();
    t.event.set();
    t.display.join();
    if (t.sound.joinable())
        t.sound.join();
    t.event.reset();
}

bool Sim_Engine_Threads_Running()
{
    return threads().display.joinable();
}
