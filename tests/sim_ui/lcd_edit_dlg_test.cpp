// The LCD pattern editor's dialog on real widgets: each drawing tool driven with the mouse on
// the grid, the grabbed grid's colours, the fields' ranges and checks, and the data handed back
// on OK.
#include "sim/ui/lcd_edit_dlg.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "services/shell_services.h"
#include "support/files.h"
#include "support/qt_app.h"
#include "support/temp_folder.h"

namespace {

// Writes a PNG of the widget into the screens folder beside the binary folder. A failed save marks
// the test as failed but lets it run on, because EXPECT does not return.
void saveScreen(QWidget* widget, const char* name)
{
    const std::string screens = std::string(KVX_BIN_DIR) + "/../screens";
    std::filesystem::create_directories(screens);
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(screens + "/" + name)));
}

// The dialog edits the session in place, so the tests read session.work while the dialog is still
// open. The session is a fixture member and so outlives each dialog built on it in a test body.
class LcdEditDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvx::resetLcdPatterns();
        IDE_SERVICES services;
        // The box is answered without a window. The lambda reads answer at the time of the call,
        // so a test can change it between two questions, and it captures this, so TearDown takes
        // the services out before the fixture dies.
        services.messageBox = [this](std::string_view, std::string_view text, unsigned) {
            shown.emplace_back(text);
            return answer;
        };
        Ide_Install_Services(services);
        // These sizes must be set before a test builds its dialog. 20 x 10 dots at zoom 6 make a
        // grid of 120 x 60 pixels.
        session.dots.X = 20;
        session.dots.Y = 10;
        session.dots.Zoom = 6;
    }
    void TearDown() override { Ide_Reset_Services(); }

    // The centre of a dot of the grid, in the grid's coordinates.
    QPoint at(const CLcdEditDlg& dlg, int x, int y) const
    {
        // The zoom is asked of the dialog, so the point stays right after a zoom change. At zoom 6
        // dot (4, 1) gives pixel (27, 9). Scrolling is not counted: y is the row as it is seen.
        const int zoom = dlg.zoom();
        return {x * zoom + zoom / 2, y * zoom + zoom / 2 - 0};
    }
    void mouse(CLcdEditDlg& dlg, QEvent::Type type, int x, int y, Qt::MouseButton button,
               Qt::MouseButtons buttons)
    {
        const QPointF pos = at(dlg, x, y);
        // button is the one that caused the event and buttons are those still held, so a move
        // passes NoButton first and a release passes NoButton last.
        QMouseEvent event(type, pos, dlg.grid()->mapToGlobal(pos), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(dlg.grid(), &event);
    }
    // A left (or right) drag from one dot to another, through the dots between on the row.
    void dragLine(CLcdEditDlg& dlg, int x0, int y0, int x1, int y1,
                  Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(dlg, QEvent::MouseButtonPress, x0, y0, button, button);
        // One move is sent for each step along the longer axis, and integer division places the
        // other one: from (2, 2) to (9, 3) the row stays 2 until the seventh step. Equal ends give
        // no moves, just a click.
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 1; i <= steps; ++i)
            mouse(dlg, QEvent::MouseMove, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps,
                  Qt::NoButton, button);
        mouse(dlg, QEvent::MouseButtonRelease, x1, y1, button, Qt::NoButton);
    }
    void chooseMode(CLcdEditDlg& dlg, const char* text)
    {
        const int index = dlg.modeList()->findText(text);
        // A missing text leaves only this helper; the calling test goes on with the failure
        // recorded.
        ASSERT_GE(index, 0) << text;
        dlg.modeList()->setCurrentIndex(index);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the
        // signal is sent by hand.
        emit dlg.modeList()->activated(index);
    }
    // The colour of a dot's square in the grabbed grid.
    QColor colourAt(CLcdEditDlg& dlg, int x, int y)
    {
        const QImage image = dlg.grid()->grab().toImage();
        // The grabbed image is in device pixels while at() counts widget pixels, so the point is
        // scaled on high density screens.
        const qreal scale = image.devicePixelRatio();
        const QPoint p = at(dlg, x, y);
        return image.pixelColor(int(p.x() * scale), int(p.y() * scale));
    }

    LcdEditSession session;
    std::vector<std::string> shown;
    int answer = IDYES;
};

TEST_F(LcdEditDlgTest, FieldsShowTheHeaderAndTheirRanges)
{
    session.dots.SEG = 7;
    session.dots.COM = 3;
    session.dots.SimulationSize = 5;
    CLcdEditDlg dlg(session);
    EXPECT_EQ(dlg.windowTitle(), "LCD Edit");
    EXPECT_EQ(dlg.xField()->value(), 20);
    EXPECT_EQ(dlg.xField()->maximum(), 639);
    EXPECT_EQ(dlg.yField()->maximum(), 127);
    EXPECT_EQ(dlg.zoomField()->minimum(), 2);
    EXPECT_EQ(dlg.zoomField()->maximum(), 10);
    EXPECT_EQ(dlg.simulationField()->value(), 5);
    EXPECT_EQ(dlg.segField()->value(), 7);
    EXPECT_EQ(dlg.segField()->maximum(), 255);
    EXPECT_EQ(dlg.comField()->maximum(), 31);
    EXPECT_EQ(dlg.maxComField()->value(), 32);
    std::vector<std::string> modes;
    for (int i = 0; i < dlg.modeList()->count(); ++i)
        modes.push_back(dlg.modeList()->itemText(i).toStdString());
    // The whole list is compared, so a change in the order of the tools fails as well as a change
    // in a text.
    EXPECT_EQ(modes, (std::vector<std::string>{"At Same Point", "Auto-Inc. SEG", "Auto-Inc. COM",
                                               "Auto-Dec. SEG", "Auto-Dec. COM", "Clear Block",
                                               "Move Block", "X-SEG Y-COM", "X-COM Y-SEG",
                                               "Transfer Code"}));
    EXPECT_EQ(dlg.grid()->width(), 20 * 6);
    EXPECT_EQ(dlg.grid()->height(), 10 * 6);
    // A new zoom lays the grid out again.
    dlg.zoomField()->setValue(3);
    EXPECT_EQ(dlg.grid()->width(), 20 * 3);
}

TEST_F(LcdEditDlgTest, DrawingAssignsFreesAndStepsTheCell)
{
    CLcdEditDlg dlg(session);
    dlg.show();
    dlg.segField()->setValue(4);
    chooseMode(dlg, "Auto-Inc. SEG");
    dragLine(dlg, 1, 1, 4, 1);   // four dots to SEG 4, then SEG 5 is current
    for (int x = 1; x <= 4; ++x)
        EXPECT_EQ(session.work.at(x, 1), Lcd_Cell_Word(4, 0)) << x;
    EXPECT_EQ(dlg.segField()->value(), 5);
    dragLine(dlg, 2, 1, 3, 1, Qt::RightButton);   // freed
    EXPECT_EQ(session.work.at(2, 1), kLcdFreeDot);
    EXPECT_EQ(session.work.at(3, 1), kLcdFreeDot);
    EXPECT_EQ(dlg.segField()->value(), 5);   // a right drag steps nothing
    chooseMode(dlg, "Auto-Dec. COM");
    // A drag onto its own dot is a single click. SEG is still 5 from the earlier drawing, so the
    // dot gets SEG 5, COM 0.
    dragLine(dlg, 6, 6, 6, 6);
    EXPECT_EQ(session.work.at(6, 6), Lcd_Cell_Word(5, 0));
    EXPECT_EQ(dlg.comField()->value(), 31);   // COM 0 steps down to MAX COM - 1

    // The current cell black, another grey, free dots white.
    EXPECT_EQ(colourAt(dlg, 1, 1), QColor(128, 128, 128));
    // The last step left SEG 5, COM 31 current, which is why dot (1, 1) was grey. Going back to
    // SEG 4, COM 0 makes it the current cell.
    dlg.segField()->setValue(4);
    dlg.comField()->setValue(0);
    EXPECT_EQ(colourAt(dlg, 1, 1), QColor(Qt::black));
    EXPECT_EQ(colourAt(dlg, 2, 1), QColor(Qt::white));
    saveScreen(&dlg, "lcd_edit_dots.png");

    // The status text names the dot under the mouse.
    mouse(dlg, QEvent::MouseMove, 4, 1, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(dlg.statusText()->text().toStdString(), "SEG : 04 COM : 00\nX : 004    Y : 001");
    mouse(dlg, QEvent::MouseMove, 9, 9, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(dlg.statusText()->text().toStdString(), "SEG :      COM :     \nX : 009    Y : 009");
}

TEST_F(LcdEditDlgTest, BlockToolsClearMoveAndFill)
{
    CLcdEditDlg dlg(session);
    dlg.show();
    dlg.segField()->setValue(250);
    dlg.comField()->setValue(2);
    chooseMode(dlg, "X-SEG Y-COM");
    // The drag spans eight columns, but SEG counts up from 250 at x = 2 and reaches 255 at x = 7,
    // so columns 8 and 9 stay free. Row 3 gets COM 3.
    dragLine(dlg, 2, 2, 9, 3);   // cut at SEG 255: six columns
    EXPECT_EQ(session.work.at(2, 2), Lcd_Cell_Word(250, 2));
    EXPECT_EQ(session.work.at(7, 3), Lcd_Cell_Word(255, 3));
    EXPECT_EQ(session.work.at(8, 3), kLcdFreeDot);
    saveScreen(&dlg, "lcd_edit_fill.png");

    chooseMode(dlg, "Move Block");
    dragLine(dlg, 2, 2, 3, 3);                 // select
    EXPECT_FALSE(dlg.selection().empty());
    // A drag that starts inside the selection moves it by end minus start, here (0, 4), so dot (3,
    // 3) lands on (3, 7).
    dragLine(dlg, 2, 2, 2, 6);                 // move down by four rows
    EXPECT_EQ(session.work.at(2, 2), kLcdFreeDot);
    EXPECT_EQ(session.work.at(2, 6), Lcd_Cell_Word(250, 2));
    EXPECT_EQ(session.work.at(3, 7), Lcd_Cell_Word(251, 3));
    EXPECT_EQ(session.work.at(4, 2), Lcd_Cell_Word(252, 2));   // outside the selection
    dragLine(dlg, 4, 2, 5, 2);
    mouse(dlg, QEvent::MouseButtonPress, 4, 2, Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(dlg.selection().empty());   // the right button drops the selection

    chooseMode(dlg, "Clear Block");
    // Dragging from the bottom right to the top left checks that the corners may come in either
    // order. The block covers both the filled columns left behind and the moved dots.
    dragLine(dlg, 9, 9, 0, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(session.work.at(x, y), kLcdFreeDot);
}

TEST_F(LcdEditDlgTest, SmallerMaxComAsksBeforeRemovingDots)
{
    // COM 20 is valid under the default MAX COM of 32 but not under 16, so the smaller value has a
    // dot to remove.
    session.work.set(3, 3, Lcd_Cell_Word(1, 20));
    CLcdEditDlg dlg(session);
    dlg.show();
    answer = IDNO;
    dlg.maxComField()->setValue(16);
    // setValue does not emit editingFinished, and the question comes with that signal, so the test
    // sends it.
    emit dlg.maxComField()->editingFinished();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Remove some LCD dot because COM smaller");
    EXPECT_EQ(dlg.maxComField()->value(), 32);
    EXPECT_EQ(session.work.at(3, 3), Lcd_Cell_Word(1, 20));
    answer = IDYES;
    dlg.maxComField()->setValue(16);
    emit dlg.maxComField()->editingFinished();
    EXPECT_EQ(session.work.at(3, 3), kLcdFreeDot);
    EXPECT_EQ(dlg.comField()->maximum(), 15);
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(session.dots.maxCom, 16);
    // Five bits is the width of the count 16 itself; the highest COM, 15, would fit in four.
    EXPECT_EQ(session.dots.comBits, 5);
}

TEST_F(LcdEditDlgTest, TransferCodeRunsAtOnceAndKeepsTheMode)
{
    kvxtest::TempFolder temp("lcddlg");
    session.patternPath = temp.file("P.LCD");
    session.dots.X = 30;
    for (int x = 0; x < 12; ++x)
        session.work.set(x, 0, Lcd_Cell_Word(x, 0));
    session.work.set(0, 1, Lcd_Cell_Word(0, 1));
    CLcdEditDlg dlg(session);
    chooseMode(dlg, "Auto-Inc. COM");
    chooseMode(dlg, "Transfer Code");
    // Transfer Code acts as a command: the file is written on choosing it, and both the mode and
    // the list go back to the tool chosen before.
    EXPECT_EQ(dlg.mode(), kLcdAutoIncCom);
    EXPECT_EQ(dlg.modeList()->currentText().toStdString(), "Auto-Inc. COM");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], temp.file("P.PAT") + " be generated ...");
    EXPECT_FALSE(kvxtest::slurp(temp.file("P.PAT")).empty());
}

// A picture 24 x 8 with two black bars; the areas go to cells and show red (current) or grey.
TEST_F(LcdEditDlgTest, PictureModeMovesAreasIntoCells)
{
    LcdEditSession pictures;
    pictures.picture = true;
    BMP_INFO& p = pictures.pictures;
    p.X = 24;
    p.Y = 8;
    p.Zoom = 5;
    // 24 pixels at one bit each fill three bytes, but a row takes four, so eight rows need 32.
    // blankPicture gets no arguments, so the sizes have to be set before it is called.
    p.byteCount = 4 * 8;
    p.basePicture = p.blankPicture();
    // The bar (x 2 to 7, row 2) and the post (x 15, rows 1 to 6) do not touch, so they count as
    // two areas.
    for (int x = 2; x < 8; ++x)
        Lcd_Picture_Set(p.basePicture, p.X, x, 2, true);
    for (int y = 1; y < 7; ++y)
        Lcd_Picture_Set(p.basePicture, p.X, 15, y, true);
    p.cells.assign(kLcdMinPictureCells, {});
    CLcdEditDlg dlg(pictures);
    dlg.show();
    EXPECT_TRUE(dlg.xField()->isReadOnly());
    EXPECT_FALSE(dlg.maxComField()->isEnabled());
    EXPECT_EQ(dlg.zoomField()->maximum(), 6);
    EXPECT_EQ(dlg.modeList()->itemText(3).toStdString(), "Move-Inc. SEG");
    EXPECT_EQ(colourAt(dlg, 4, 2), QColor(Qt::black));

    chooseMode(dlg, "Move-Inc. SEG");
    dlg.segField()->setValue(1);
    dragLine(dlg, 3, 2, 7, 2);   // one area: given once, one step
    EXPECT_EQ(dlg.segField()->value(), 2);
    dragLine(dlg, 15, 3, 15, 3);
    EXPECT_EQ(dlg.segField()->value(), 3);
    const std::size_t bar = p.cellIndex(1, 0);
    const std::size_t post = p.cellIndex(2, 0);
    // The drag began at x = 3, so a black pixel at x = 2 shows that the whole connected area
    // moved, not just the dots passed over. The post is checked the same way at row 6.
    EXPECT_TRUE(Lcd_Picture_Black(p.cells[bar], p.X, 2, 2));
    EXPECT_TRUE(Lcd_Picture_Black(p.cells[post], p.X, 15, 6));
    dlg.segField()->setValue(2);
    EXPECT_EQ(colourAt(dlg, 15, 4), QColor(255, 0, 0));
    EXPECT_EQ(colourAt(dlg, 5, 2), QColor(192, 192, 192));
    EXPECT_EQ(colourAt(dlg, 0, 0), QColor(Qt::white));
    saveScreen(&dlg, "lcd_edit_picture.png");
    // A right press on an area gives it back to the base picture: its cell is left empty and the
    // bar shows black again.
    mouse(dlg, QEvent::MouseButtonPress, 5, 2, Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(p.cells[bar].empty());
    EXPECT_EQ(colourAt(dlg, 5, 2), QColor(Qt::black));
}

// A grid taller than three quarters of the screen scrolls by whole rows, and the mouse draws on
// the row it shows.
TEST_F(LcdEditDlgTest, TallGridScrollsByWholeRows)
{
    session.dots.X = 16;
    session.dots.Y = 127;
    session.dots.Zoom = 10;
    CLcdEditDlg dlg(session);
    dlg.show();
    // The height is rounded down to whole rows: a screen 800 pixels high gives 600 pixels, or 60
    // rows.
    const int screenRows = QGuiApplication::primaryScreen()->geometry().height() * 3 / 4 / 10;
    // On a screen high enough for all 127 rows there would be nothing to scroll, so the test stops
    // here.
    ASSERT_LT(screenRows, 127);
    EXPECT_EQ(dlg.grid()->height(), screenRows * 10);
    EXPECT_TRUE(dlg.scrollBar()->isVisible());
    EXPECT_EQ(dlg.scrollBar()->maximum(), 1270 - screenRows * 10);
    dlg.scrollBar()->setValue(57);   // 5.7 rows: back to whole rows
    EXPECT_EQ(dlg.scrollBar()->value(), 50);
    mouse(dlg, QEvent::MouseButtonPress, 2, 0, Qt::LeftButton, Qt::LeftButton);
    mouse(dlg, QEvent::MouseButtonRelease, 2, 0, Qt::LeftButton, Qt::NoButton);
    // The bar stands at 50 pixels, which is five rows of 10, so a click on the top visible row
    // draws on row 5 and leaves row 0 free.
    EXPECT_EQ(session.work.at(2, 5), Lcd_Cell_Word(0, 0));
    EXPECT_EQ(session.work.at(2, 0), kLcdFreeDot);
    EXPECT_EQ(colourAt(dlg, 2, 0), QColor(Qt::black));   // drawn where it was clicked
}

}  // namespace
