// CRunDlg: the Run window, the simulated LCD and the plot.
#include "sim/ui/run_dlg.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>

#include "platform/paths.h"
#include "platform/threads.h"
#include "res/thread_calls.h"
#include "services/debugger_services.h"
#include "services/paths.h"
#include "shell/notify.h"
#include "sim/lcd_commands.h"
#include "sim/lcd_pattern.h"
#include "sim/log_engine.h"
#include "sim/pacing.h"
#include "sim/run_loops.h"
#include "sim/run_record.h"
#include "sim/run_window.h"

namespace kvx {

namespace {

// What the engines post to the window.
enum RunNote : std::uint32_t {
    kNoteStatus = 1,      // the status code changed
    kNoteScreen = 2,      // the display thread has a new LCD picture
    kNotePlotPrepare = 3,
    kNotePlotPoint = 4,   // lParam: (x << 16) | y
    kNoteShow = 5,
    kNoteHide = 6,
    kNoteShowLater = 7,   // lParam: a std::function<bool()>*, high word of wParam the delay
    kNoteRefreshLcd = 8,
    kNoteToggleLcd = 9,
    kNoteResetLcd = 10,
};

// The window in Run mode: the static text and the stop button (dialog 254 at this font).
constexpr int kRunWidth = 220;
constexpr int kRunHeight = 124;
constexpr int kPlotSize = 512;
const QColor kPictureTint(192, 192, 240);

std::atomic<CRunDlg*> g_RunDlg{nullptr};

void post(RunNote note, std::intptr_t lParam = 0, std::uint32_t high = 0)
{
    // The note number takes the low 16 bits of wParam and `high` the upper 16, which event()
    // splits again. With no window the note is dropped, so a pointer in lParam then stays with the
    // caller.
    if (CRunDlg* dlg = g_RunDlg.load())
        postNotify(dlg, note | (high << 16), lParam);
}

QImage whiteImage(int width, int height)
{
    // An image with a zero side would be a null image that nothing can be painted on, so each side
    // is at least one pixel.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

void setPixel(QImage& image, std::uint32_t pixel, QRgb colour)
{
    // The low half is x and the high half y, so 0x00050003 is the pixel x = 3, y = 5. Pixels
    // outside the image are dropped, because the scan line write below does no bounds check of its
    // own. The cast to QRgb relies on a 32-bit image format such as the one whiteImage gives.
    const int x = static_cast<int>(pixel & 0xFFFF);
    const int y = static_cast<int>(pixel >> 16);
    if (x < image.width() && y < image.height())
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
}

}  // namespace

// The client area that shows the LCD picture or the plot.
class CLcdCanvas : public QWidget {
public:
    explicit CLcdCanvas(CRunDlg* dlg) : QWidget(dlg), m_dlg(dlg) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // shownImage returns its own QImage, so the screen lock is already released while this
        // draws.
        painter.drawImage(0, 0, m_dlg->shownImage());
    }

private:
    CRunDlg* m_dlg;
};

std::shared_ptr<const LcdRenderPattern> lcdRenderPatternOfDots()
{
    auto p = std::make_shared<LcdRenderPattern>();
    // Only the size and the zoom are clamped here. Dots in the cell lists that fall outside the
    // clamped size are skipped later by setPixel.
    p->width = std::clamp<int>(g_LcdInfo.X, 1, kLcdMaxX);
    p->height = std::clamp<int>(g_LcdInfo.Y, 1, kLcdMaxY);
    p->zoom = std::clamp<int>(g_LcdInfo.SimulationSize, 1, 16);
    p->comBits = g_LcdInfo.comBits;
    p->cellPixels = g_LcdInfo.cells;
    p->background = whiteImage(p->width, p->height);
    return p;
}

std::shared_ptr<const LcdRenderPattern> lcdRenderPatternOfPicture()
{
    auto p = std::make_shared<LcdRenderPattern>();
    p->picture = true;
    p->width = std::clamp<int>(g_BmpInfo.X, 1, kLcdMaxPictureWidth);
    p->height = std::clamp<int>(g_BmpInfo.Y, 1, kLcdMaxPictureHeight);
    p->zoom = std::clamp<int>(g_BmpInfo.SimulationSize, 1, 16);
    p->comBits = g_BmpInfo.comBits;
    // The base picture's black pixels show in the tint; a cell's picture lights its own.
    p->background = whiteImage(p->width, p->height);
    for (int y = 0; y < p->height; ++y) {
        for (int x = 0; x < p->width; ++x) {
            if (Lcd_Picture_Black(g_BmpInfo.basePicture, p->width, x, y))
                setPixel(p->background, Lcd_Dot(x, y), kPictureTint.rgb());
        }
    }
    // One list per cell, including cells without a picture, keeps the index equal to the cell
    // number, which renderLcd splits into its two coordinates.
    p->cellPixels.resize(g_BmpInfo.cells.size());
    for (std::size_t i = 0; i < g_BmpInfo.cells.size(); ++i) {
        const std::vector<std::uint8_t>& bits = g_BmpInfo.cells[i];
        if (bits.empty())
            continue;
        // The bitmap is scanned once, at layout time, so that drawing a frame only walks the
        // pixels a cell lights.
        for (int y = 0; y < p->height; ++y) {
            for (int x = 0; x < p->width; ++x) {
                if (Lcd_Picture_Black(bits, p->width, x, y))
                    p->cellPixels[i].push_back(Lcd_Dot(x, y));
            }
        }
    }
    return p;
}

QImage renderLcd(const LcdRenderPattern& pattern, const LCD_DOTS& dots)
{
    // The pattern is shared between threads and const, so the cells are drawn on a deep copy and
    // the background stays clean for the next frame.
    QImage image = pattern.background.copy();
    // The low comBits bits of a cell number are the second coordinate and the rest the first. With
    // comBits = 5 the mask is 31, and cell 70 is asked for as cell(2, 6).
    const std::size_t comMask = (std::size_t{1} << pattern.comBits) - 1;
    for (std::size_t i = 0; i < pattern.cellPixels.size(); ++i) {
        const std::vector<std::uint32_t>& pixels = pattern.cellPixels[i];
        if (pixels.empty())
            continue;
        const bool on = dots.cell(static_cast<int>(i >> pattern.comBits),
                                  static_cast<int>(i & comMask));
        // An off cell is painted white, not skipped, so it also covers any tinted background
        // beneath it. Where two cells share a pixel, the one with the higher number decides.
        const QRgb colour = on ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        for (std::uint32_t pixel : pixels)
            setPixel(image, pixel, colour);
    }
    // Scaling comes last, so the pixel lists stay in unzoomed coordinates. The default fast
    // transformation repeats pixels, which keeps the dots sharp-edged.
    if (pattern.zoom > 1)
        image = image.scaled(image.width() * pattern.zoom, image.height() * pattern.zoom);
    return image;
}

CRunDlg::CRunDlg(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QString::fromUtf8("运行"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_status = new QLabel(this);
    m_status->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_status->setGeometry(14, 8, kRunWidth - 20, 66);
    m_stop = new QPushButton(QString::fromUtf8("停止运行"), this);
    m_stop->setDefault(true);
    m_stop->setGeometry((kRunWidth - 110) / 2, 82, 110, 30);
    connect(m_stop, &QPushButton::clicked, this, [this] { onStop(); });
    m_canvas = new CLcdCanvas(this);
    m_canvas->hide();
    // resetDisplay returns to this size after the LCD or the plot has resized the window.
    m_createdSize = QSize(kRunWidth, kRunHeight);
    setFixedSize(m_createdSize);
    updateRunText();
}

CRunDlg::~CRunDlg()
{
    CRunDlg* self = this;
    // The global is cleared only if it still names this window; Sim_Destroy_Run_Dialog has already
    // emptied it by now. The local copy is needed because a failed exchange writes the value it
    // found into its first argument.
    g_RunDlg.compare_exchange_strong(self, nullptr);
    // Once this destructor has run, a hide in the base class no longer reaches hideEvent here, so
    // the visibility flags are cleared by hand.
    noteVisibility(false);
}

QWidget* CRunDlg::canvas() const
{
    return m_canvas;
}

QImage CRunDlg::shownImage() const
{
    // The plot is used only on the user-interface thread and needs no lock; m_screen is also
    // replaced by the display thread.
    if (m_plotMode)
        return m_plot;
    std::lock_guard<std::mutex> hold(m_screenLock);
    return m_screen;
}

void CRunDlg::updateRunText()
{
    const int code = g_SimRunStatus.load();
    const auto cycles = static_cast<unsigned>(g_RunFigures.cycles.load());
    const auto rate = static_cast<int>(g_CyclesPerSecond.load());
    QString text;
    switch (code) {
    case 0: text = "        Run ..       "; break;
    case 1: text = "        Halt ..      "; break;
    case 2: text = "  The uC has sleep,\n User must wakeup it."; break;
    // Returning here also skips the stop button step below.
    case 3: return;   // the previous text stays
    case 4: text = QString::asprintf("Cycles : %12X\nCycs/Sec : %10d", cycles, rate); break;
    case 5:
        text = QString::asprintf("Cycles : %12X\nmS : %16d\nCycs/Sec : %10d", cycles,
                                 static_cast<int>(g_RunFigures.elapsedMs.load()), rate);
        break;
    case 6: text = "      Download ..    "; break;
    case 7: text = "     Initialize ..   "; break;
    default: return;
    }
    m_status->setText(text);
    // The stop button belongs to Run mode, so it is brought back only when neither the plot nor an
    // LCD layout fills the window.
    if ((code == 6 || code == 7) && !m_plotMode && g_RunDlgZoom == 0)
        m_stop->show();
}

void CRunDlg::showWithoutActivating()
{
    // Status notes are ignored while the window is hidden, so the text may be out of date and is
    // rebuilt before showing.
    updateRunText();
    show();
}

void CRunDlg::layoutDisplay(std::shared_ptr<const LcdRenderPattern> pattern)
{
    const bool wasVisible = isVisible();
    // Hiding first makes the show() at the end raise a new showEvent, which sets the display flags
    // for the new zoom and wakes the display thread. A window that was hidden stays hidden.
    hide();
    const QSize size(pattern->width * pattern->zoom, pattern->height * pattern->zoom);
    setLcdComBits(pattern->comBits);
    {
        std::lock_guard<std::mutex> hold(m_screenLock);
        // Pattern and picture change under one lock, so the display thread cannot put a frame of
        // the old layout over the new one: it compares the pattern pointer before storing.
        m_pattern = pattern;
        m_screen = renderLcd(*pattern, lcdDots());
    }
    g_RunDlgZoom = pattern->zoom;
    m_plotMode = false;
    setWindowTitle("LCD Display");
    m_status->hide();
    m_stop->hide();
    m_canvas->setGeometry(0, 0, size.width(), size.height());
    m_canvas->show();
    setFixedSize(size);
    centre();
    if (wasVisible)
        show();
}

void CRunDlg::resetDisplay()
{
    if (isVisible())
        hide();
    g_LcdPatternReady = 0;
    g_RunDlgZoom = 0;
    {
        std::lock_guard<std::mutex> hold(m_screenLock);
        // Without a pattern paintFromDisplayThread returns early, and a frame still being rendered
        // is discarded. Unlike layoutDisplay, this leaves the window hidden.
        m_pattern.reset();
        m_screen = QImage();
    }
    m_plotMode = false;
    setFixedSize(m_createdSize);
    setWindowTitle("Run");
    m_canvas->hide();
    m_status->show();
    m_stop->show();
    centre();
}

void CRunDlg::refreshDisplay()
{
    // A zoom of 0 means the window is not in LCD mode, and there is nothing to refresh.
    if (g_RunDlgZoom == 0)
        return;
    if (!isVisible())
        showWithoutActivating();
    // A stopped simulator shows the LCD as its last run left it; during a run the display
    // thread draws.
    if ((g_SimRunCounter.load() & 1) == 0) {
        if (g_IceActive != 0)
            Lcd_Refresh_From_Ram();
        else
            Sim_Render_Lcd_Ram(lcdFrame());
        // Here the painter runs on the user-interface thread, but takes the same path: it stores
        // the picture under the lock and posts a note for the repaint.
        paintFromDisplayThread(true);
    }
}

void CRunDlg::toggleDisplay()
{
    if (isVisible())
        hide();
    else
        showWithoutActivating();
}

void CRunDlg::preparePlot()
{
    g_RunDlgZoom = 0;
    // -1 means no point has been plotted yet, so plotPoint has no earlier point to recolour.
    m_lastPlotX = -1;
    m_lastPlotY = -1;
    m_plot = whiteImage(kPlotSize, kPlotSize);
    m_plotMode = true;
    m_stop->hide();
    m_status->hide();
    m_canvas->setGeometry(0, 0, kPlotSize, kPlotSize);
    m_canvas->show();
    setFixedSize(kPlotSize, kPlotSize);
    centre();
}

void CRunDlg::plotPoint(int x, int y)
{
    // A point may arrive without a prepare note, or after a layout change has ended plot mode; the
    // plot is then started afresh.
    if (!m_plotMode)
        preparePlot();
    setWindowTitle(QString::asprintf("Run (%X, %X)", x, y));
    QPainter painter(&m_plot);
    // The previous point turns magenta and the new one is green, so the latest position stands
    // out. Each point is a 2 x 2 block: (10, 20) covers x 20 to 21 and y 40 to 41, and coordinates
    // 0 to 255 fill the 512 pixels.
    if (m_lastPlotX >= 0)
        painter.fillRect(2 * m_lastPlotX, 2 * m_lastPlotY, 2, 2, QColor(255, 0, 255));
    painter.fillRect(2 * x, 2 * y, 2, 2, QColor(0, 255, 0));
    m_lastPlotX = x;
    m_lastPlotY = y;
    m_canvas->update();
}

void CRunDlg::paintFromDisplayThread(bool full)
{
    std::shared_ptr<const LcdRenderPattern> pattern;
    {
        std::lock_guard<std::mutex> hold(m_screenLock);
        // The copied shared pointer keeps the pattern alive while it is rendered outside the lock,
        // even if the window changes its layout meanwhile.
        pattern = m_pattern;
    }
    if (!pattern)
        return;
    if (full)
        g_LcdPaintingBackground = 1;
    QImage image = renderLcd(*pattern, lcdDots());
    g_LcdPaintingBackground = 0;
    {
        std::lock_guard<std::mutex> hold(m_screenLock);
        if (m_pattern != pattern)
            return;   // the layout changed meanwhile
        m_screen = std::move(image);
    }
    // At most one screen note is pending. Frames finished before the window handles it share a
    // single repaint, so a fast display thread cannot flood the event queue.
    if (!m_screenPosted.exchange(true))
        postNotify(this, kNoteScreen, 0);
}

bool CRunDlg::event(QEvent* event)
{
    announceTakeOver(event);
    if (event->type() != kIdeNotifyEvent)
        return QDialog::event(event);
    auto* note = static_cast<IdeNotifyEvent*>(event);
    switch (note->wParam & 0xFFFF) {
    case kNoteStatus:
        if (isVisible())
            updateRunText();
        break;
    case kNoteScreen:
        // Cleared before the repaint is requested, so a frame stored from now on posts its own
        // note and is not missed.
        m_screenPosted = false;
        m_canvas->update();
        break;
    case kNotePlotPrepare:
        preparePlot();
        break;
    case kNotePlotPoint:
        // Undoes the packing of the plotPoint hook: 0x00120034 is x = 0x12, y = 0x34.
        plotPoint(static_cast<int>(note->lParam >> 16), static_cast<int>(note->lParam & 0xFFFF));
        break;
    case kNoteShow:
        showWithoutActivating();
        break;
    case kNoteHide:
        hide();
        break;
    case kNoteShowLater: {
        auto* still = reinterpret_cast<std::function<bool()>*>(note->lParam);
        // The function is moved into the timer's callback before its heap holder is deleted below.
        // With the window as context, the callback does not run once the window is destroyed.
        QTimer::singleShot(static_cast<int>(note->wParam >> 16), this,
                           [this, still = std::move(*still)] {
                               // The condition is asked when the delay ends, not when the note was
                               // posted; an empty function means show unconditionally.
                               if (!still || still())
                                   showWithoutActivating();
                           });
        delete still;
        break;
    }
    case kNoteRefreshLcd:
        refreshDisplay();
        break;
    case kNoteToggleLcd:
        toggleDisplay();
        break;
    case kNoteResetLcd:
        resetDisplay();
        break;
    default:
        break;
    }
    return true;
}

void CRunDlg::closeEvent(QCloseEvent* event)
{
    // The one window is reused until shut-down, so closing it only hides it, and does not stop the
    // run.
    event->ignore();
    hide();
}

void CRunDlg::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    // A right click clears the plot once it has a point. The last position is kept, so the next
    // point still redraws it in magenta.
    if (event->button() == Qt::RightButton && m_plotMode && m_lastPlotX >= 0) {
        m_plot = whiteImage(kPlotSize, kPlotSize);
        m_canvas->update();
    }
}

void CRunDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The flags are set before the wake-up below, so the display thread already finds the LCD
    // marked as active.
    noteVisibility(true);
    // The LCD is drawn afresh whenever it shows.
    if (g_RunDlgZoom != 0)
        wakeLcdDisplay(true);
}

void CRunDlg::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    noteVisibility(false);
}

void CRunDlg::noteVisibility(bool visible)
{
    g_RunDlgVisible = visible ? 1 : 0;
    // The LCD counts as active only when shown with a nonzero zoom. The value is worked out only
    // on showing and hiding, which is why layoutDisplay hides the window before changing the zoom.
    g_LcdDisplayActive = visible && g_RunDlgZoom != 0 ? 1 : 0;
}

void CRunDlg::centre()
{
    QRect area;
    if (parentWidget() != nullptr && parentWidget()->isVisible())
        area = parentWidget()->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // The larger of frame and client size is used, in case the frame does not yet reflect a new
    // size. A 220 x 124 window centred on (500, 400) goes to (390, 338).
    const QSize size = frameGeometry().size().expandedTo(this->size());
    move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void CRunDlg::onStop()
{
    // This only requests the stop and does not wait for it. The LCD stays up with its last
    // picture, while the status window goes away.
    Sim_Request_Stop();
    if (g_RunDlgZoom != 0)
        showWithoutActivating();
    else
        hide();
}

CRunDlg* runDialog()
{
    return g_RunDlg.load();
}

void installRunWindow()
{
    installRunStatusHook([](int) {
        if (g_RunDlgVisible != 0)
            post(kNoteStatus);
    });
    RunWindowHost host;
    host.show = [] { post(kNoteShow); };
    host.hide = [] { post(kNoteHide); };
    host.showLater = [](int ms, std::function<bool()> still) {
        // A note carries only integers, so the function travels as a heap pointer that event()
        // deletes. With no window nobody would receive it, hence the check before posting. The
        // delay must fit in 16 bits, at most 65535 ms.
        auto* held = new std::function<bool()>(std::move(still));
        if (g_RunDlg.load() == nullptr) {
            delete held;
            return;
        }
        post(kNoteShowLater, reinterpret_cast<std::intptr_t>(held),
             static_cast<std::uint32_t>(ms));
    };
    installRunWindowHost(host);
    // The LCD commands and the debugger's reset thread reach the window from any thread.
    LcdHooks& commands = lcdHooks();
    commands.toggleDisplay = [] { post(kNoteToggleLcd); };
    commands.refreshDisplay = [] { post(kNoteRefreshLcd); };
    commands.resetDisplay = [] {
        // On the user-interface thread the reset is done before the call returns; other threads
        // must not touch widgets and post a note instead.
        if (CRunDlg* dlg = g_RunDlg.load(); dlg != nullptr && onUiThread())
            dlg->resetDisplay();
        else
            post(kNoteResetLcd);
    };
    commands.runWindowVisible = [] { return g_RunDlgVisible.load() != 0; };
    commands.lcdZoom = [] { return g_RunDlgZoom.load(); };
    LcdDisplayHost lcd;
    lcd.paint = [](bool full) {
        // Called directly on the caller's thread, since the painter touches no widget and guards
        // the shared picture with the lock.
        if (CRunDlg* dlg = g_RunDlg.load())
            dlg->paintFromDisplayThread(full);
    };
    lcd.loadPattern = [](const std::string& mainPath) {
        // Loading a pattern lays out the window, so it has to run on the user-interface thread.
        // The path is captured by value, so the callback has its own copy.
        if (CRunDlg* dlg = g_RunDlg.load())
            callOnUiThread(dlg, [mainPath] { Lcd_Load_Pattern_File(mainPath); });
    };
    installLcdDisplayHost(lcd);
    // Starts from the host already installed, so its other callbacks survive and only the two plot
    // ones are replaced.
    SIM_LOG_HOST log = Sim_Installed_Log_Host();
    log.preparePlot = [] { post(kNotePlotPrepare); };
    log.plotPoint = [](int x, int y) {
        post(kNotePlotPoint, (static_cast<std::intptr_t>(x & 0xFFFF) << 16) | (y & 0xFFFF));
    };
    Sim_Install_Log_Host(log);
}

}  // namespace kvx

void Sim_Create_Run_Dialog(QWidget* parent)
{
    if (kvx::g_RunDlg.load() != nullptr)
        return;
    auto* dlg = new kvx::CRunDlg(parent);
    // Published before the hooks are installed, so their first call already finds the window.
    kvx::g_RunDlg = dlg;
    dlg->resetDisplay();
    // resetDisplay has just set the caption to "Run", so the start-up caption must be set after
    // it.
    dlg->setWindowTitle(QString::fromUtf8("运行"));
    kvx::installRunWindow();
}

void Sim_Destroy_Run_Dialog()
{
    // The global is emptied before the window is deleted, so hooks that load it from here on find
    // no window. Deleting null when none was created does nothing.
    kvx::CRunDlg* dlg = kvx::g_RunDlg.exchange(nullptr);
    delete dlg;
}

void Lcd_Load_Pattern_File(const std::string& mainPath)
{
    kvx::CRunDlg* dlg = kvx::runDialog();
    if (dlg == nullptr)
        return;
    const std::string path = Ide_Path_Change_Ext(mainPath, ".LCD");
    // A missing file counts as no pattern and ends in resetDisplay, so a layout left by an earlier
    // program does not stay. Loading must come before the builders below, which read the global
    // pattern data.
    const kvx::LcdPatternKind kind =
            kvx::pathExists(path) ? kvx::loadLcdPatternFile(path) : kvx::LcdPatternKind::None;
    if (kind == kvx::LcdPatternKind::Picture)
        dlg->layoutDisplay(kvx::lcdRenderPatternOfPicture());
    else if (kind == kvx::LcdPatternKind::Dots)
        dlg->layoutDisplay(kvx::lcdRenderPatternOfDots());
    else
        dlg->resetDisplay();
}
