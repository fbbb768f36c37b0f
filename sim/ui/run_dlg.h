// CRunDlg: the one modeless Run window. While a run goes on it shows the run status, the cycle
// count and the cycles per second with a stop button; when the program has an LCD pattern file
// it is the simulated LCD, drawn from LCD RAM by the display thread; the plot debugger word
// turns it into a 512 x 512 plot.
//
// Threads: the window lives on the user-interface thread. The run worker and the display
// thread reach it only by posted notifications (status changes, plot points, a new LCD
// picture); the display thread renders the LCD into an image of its own, handed over under a
// lock, so that neither ever waits for the user-interface thread.
#pragma once

#include <QDialog>
#include <QImage>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/lcd_display.h"

class QLabel;
class QPushButton;

namespace kvx {

// A pattern as the display draws it: per cell the pixels it lights ((y << 16) | x, within the
// picture), and the background the cells are drawn on.
struct LcdRenderPattern {
    bool picture = false;
    int width = 0;
    int height = 0;
    int zoom = 1;
    int comBits = 5;
    std::vector<std::vector<std::uint32_t>> cellPixels;
    QImage background;
};
// From the program's dot pattern g_LcdInfo or picture pattern g_BmpInfo.
std::shared_ptr<const LcdRenderPattern> lcdRenderPatternOfDots();
std::shared_ptr<const LcdRenderPattern> lcdRenderPatternOfPicture();
// The LCD as the pattern shows the dot state, at the pattern's zoom: the background, then every
// cell with pixels in black when it is on and in white when it is off.
QImage renderLcd(const LcdRenderPattern& pattern, const LCD_DOTS& dots);

class CLcdCanvas;

class CRunDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRunDlg(QWidget* parent = nullptr);
    ~CRunDlg() override;

    // The status text (static 1251) and the stop button.
    QLabel* statusLabel() const { return m_status; }
    QPushButton* stopButton() const { return m_stop; }
    // The client area that shows the LCD or the plot.
    QWidget* canvas() const;
    // What the canvas shows: the LCD picture or the plot.
    QImage shownImage() const;

    // Sim_Update_Run_Text: the text of the current status code.
    void updateRunText();
    // The LCD modes: the pattern's layout (dots or pictures), and back to Run mode
    // (Lcd_Reset_Display: caption "Run", centred).
    void layoutDisplay(std::shared_ptr<const LcdRenderPattern> pattern);
    void resetDisplay();
    // Lcd_Refresh_Display: shown, and drawn from LCD RAM when no run is active.
    void refreshDisplay();
    // Lcd_Toggle_Display: hides a visible window, shows a hidden one.
    void toggleDisplay();
    // The plot: the window made ready, and one point.
    void preparePlot();
    void plotPoint(int x, int y);

    // The display thread's painter: renders the dot state and hands the picture over.
    void paintFromDisplayThread(bool full);
    // Shows the window without activating it.
    void showWithoutActivating();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void noteVisibility(bool visible);
    void centre();
    void onStop();

    QLabel* m_status = nullptr;
    QPushButton* m_stop = nullptr;
    CLcdCanvas* m_canvas = nullptr;
    QSize m_createdSize;
    bool m_plotMode = false;
    int m_lastPlotX = -1;   // g_LastPlotX, g_LastPlotY
    int m_lastPlotY = -1;
    QImage m_plot;
    // The display thread's picture and pattern.
    mutable std::mutex m_screenLock;
    QImage m_screen;
    std::shared_ptr<const LcdRenderPattern> m_pattern;
    std::atomic<bool> m_screenPosted{false};
};

// The program's Run window, once created (g_RunDlg).
CRunDlg* runDialog();
// Installs the Run window's hooks into the engines (run status, the window's host, the LCD's
// painter and pattern load, the plot), for the window made by Sim_Create_Run_Dialog.
void installRunWindow();

}  // namespace kvx

// At start-up: the modeless Run window, centred, with the fixed font on its status text.
void Sim_Create_Run_Dialog(QWidget* parent);
// At shut-down, after the engine threads have stopped.
void Sim_Destroy_Run_Dialog();
// Loads <main file>.LCD: as a picture pattern first (quietly), then as a dot pattern; the
// window takes the layout that loaded, or leaves LCD mode when none did. User-interface thread.
void Lcd_Load_Pattern_File(const std::string& mainPath);
