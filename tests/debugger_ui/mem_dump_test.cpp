// The memory-dump window on the offscreen platform: the cells of each format, address widths,
// rows rounded for scrolling, the cursor keys, a format switch that keeps the data position, the
// wheel, the format menu and the read-only document.
#include <gtest/gtest.h>

#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "debugger/ui/mem_dump.h"
#include "support/not_a_file.h"
#include "support/qt_app.h"
#include "support/temp_folder.h"

namespace {

class MemDumpTest : public ::testing::Test {
protected:
    // A dump of the bytes 0, 1, 2, ... (count of them) in a window of the given width in
    // characters and height in rows.
    kvx::MemDump& open(std::size_t count, int columns = 60, int rows = 10)
    {
        const std::string path = folder_.file("DATA.BIN");
        std::string bytes(count, '\0');
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<char>(i & 0xFF);
        std::ofstream(path, std::ios::binary) << bytes;
        doc_ = std::make_unique<kvx::MemDumpDoc>();
        EXPECT_TRUE(doc_->OnOpenDocument(path));
        view_ = std::make_unique<kvx::MemDump>(doc_.get());
        const QFontMetrics fm(view_->font());
        const int cw = fm.horizontalAdvance(QLatin1Char('0'));
        view_->viewport()->setFixedSize(columns * cw + cw / 2, rows * fm.height() + 2);
        view_->resize(view_->viewport()->size() + QSize(40, 40));
        view_->show();
        view_->OnInitialUpdate();
        view_->setFocus();
        QApplication::processEvents();
        return *view_;
    }

    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(view_.get(), static_cast<Qt::Key>(k), m);
    }

    kvxtest::TempFolder folder_{"memdump"};
    std::unique_ptr<kvx::MemDumpDoc> doc_;
    std::unique_ptr<kvx::MemDump> view_;
};

struct FormatCase {
    std::size_t bytes;
    int digits;
    std::size_t cells;
    const char* firstRow;   // with the window wide enough for every cell
};

TEST_F(MemDumpTest, CellsOfEachFormat)
{
    const FormatCase cases[] = {
        {5, 2, 5, "0000  00 01 02 03 04"},
        {5, 4, 2, "0000  0100 0302"},
        {5, 8, 1, "0000  03020100"},
        {0x10001, 2, 0x10001, "00000  00 01 02 03"},
        {0x10001, 4, 0x8000, "0000  0100 0302 0504 0706"},
    };
    for (const FormatCase& c : cases) {
        kvx::MemDump& dump = open(c.bytes, 120);
        dump.SetFormat(0, c.digits);
        dump.relayout();
        EXPECT_EQ(dump.cellCount(), c.cells) << c.bytes << " " << c.digits;
        EXPECT_EQ(dump.rowText(0).rfind(c.firstRow, 0), 0u)
            << dump.rowText(0) << " | " << c.firstRow;
    }
}

TEST_F(MemDumpTest, RowsAreRoundedSoThatTheyScroll)
{
    // Room for 20 byte cells beside the address: rows of 24 with the horizontal bar active.
    kvx::MemDump& dump = open(1000, 5 + 20 * 3 + 1);
    EXPECT_EQ(dump.visibleCells(), 20);
    EXPECT_EQ(dump.cellsPerRow(), 24);
    EXPECT_EQ(dump.horizontalScrollBar()->maximum(), 4);
    EXPECT_EQ(dump.rowCount(), (1000 + 23) / 24);
}

TEST_F(MemDumpTest, CursorKeys)
{
    kvx::MemDump& dump = open(100, 5 + 16 * 3 + 1);
    ASSERT_EQ(dump.cellsPerRow(), 16);
    const int firstDigit = dump.fixedWidth() + 1;
    const int rowEnd = dump.fixedWidth() + 3 * 16;
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(dump.cursorRow(), 6);
    EXPECT_EQ(dump.cursorColumn(), rowEnd);
    key(Qt::Key_Home);
    EXPECT_EQ(dump.cursorColumn(), firstDigit);
    key(Qt::Key_Home);
    EXPECT_EQ(dump.cursorColumn(), 0);
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(dump.cursorRow(), 0);
    // Right at a row's end goes to the first digit of the next row; Left back.
    key(Qt::Key_End);
    key(Qt::Key_Right);
    EXPECT_EQ(dump.cursorRow(), 1);
    EXPECT_EQ(dump.cursorColumn(), firstDigit);
    key(Qt::Key_Left);
    EXPECT_EQ(dump.cursorRow(), 0);
    EXPECT_EQ(dump.cursorColumn(), rowEnd);
    // Left at the first digit of row 0 stays.
    key(Qt::Key_Home);
    key(Qt::Key_Left);
    EXPECT_EQ(dump.cursorRow(), 0);
    EXPECT_EQ(dump.cursorColumn(), firstDigit);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(dump.cursorRow(), 2);
    key(Qt::Key_Up);
    EXPECT_EQ(dump.cursorRow(), 1);
}

TEST_F(MemDumpTest, PageKeysScrollByFullRows)
{
    kvx::MemDump& dump = open(16 * 40, 5 + 16 * 3 + 1, 10);
    key(Qt::Key_PageDown);
    EXPECT_EQ(dump.cursorRow(), 10);
    EXPECT_EQ(dump.topRow(), 10);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(dump.cursorRow(), 39);
    EXPECT_EQ(dump.topRow(), 30);
    key(Qt::Key_PageUp);
    EXPECT_EQ(dump.cursorRow(), 29);
    EXPECT_EQ(dump.topRow(), 20);
}

TEST_F(MemDumpTest, FormatSwitchKeepsTheDataPosition)
{
    kvx::MemDump& dump = open(256, 5 + 16 * 3 + 1);
    // Byte 0x25: row 2, cell 5.
    QTest::mouseClick(dump.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    ASSERT_EQ(dump.cursorColumn(), 0);
    key(Qt::Key_End);
    key(Qt::Key_Home);
    for (int i = 0; i < 2; ++i)
        key(Qt::Key_Down);
    for (int i = 0; i < 5 * 3; ++i)
        key(Qt::Key_Right);
    ASSERT_EQ(dump.cursorRow(), 2);
    dump.changeFormat(8);
    // Long cells: byte 0x25 is in cell 9 (bytes 0x24 to 0x27), of 8 cells per row.
    const int perRow = dump.cellsPerRow();
    EXPECT_EQ(dump.cursorRow() * perRow +
                  (dump.cursorColumn() - dump.fixedWidth() - 1) / 9,
              9);
}

TEST_F(MemDumpTest, WheelWithCtrlDoesNotScroll)
{
    kvx::MemDump& dump = open(16 * 40, 5 + 16 * 3 + 1, 10);
    auto wheel = [&dump](Qt::KeyboardModifiers m) {
        QWheelEvent e(QPointF(10, 10), dump.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, m, Qt::NoScrollPhase, false);
        QApplication::sendEvent(dump.viewport(), &e);
    };
    wheel(Qt::ControlModifier);
    EXPECT_EQ(dump.topRow(), 0);
    wheel(Qt::NoModifier);
    EXPECT_EQ(dump.topRow(), 3);
}

TEST_F(MemDumpTest, MenuChecksTheFormatAndTypingChangesNothing)
{
    kvx::MemDump& dump = open(64);
    std::unique_ptr<QMenu> menu(dump.buildContextMenu());
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isChecked() ? "*" : ""));
    EXPECT_EQ(items.join('|').toStdString(),
              "Byte Format*|Short Hex Format|Long Hex Format|-|Display by text format");
    menu->actions().at(1)->trigger();
    EXPECT_EQ(dump.cellDigits(), 4);
    const std::string before = dump.rowText(0);
    QTest::keyClicks(&dump, "12ab");
    key(Qt::Key_Delete);
    EXPECT_EQ(dump.rowText(0), before);
    EXPECT_FALSE(doc_->IsModified());
}

TEST_F(MemDumpTest, DrawsRowsWithGroupBars)
{
    kvx::MemDump& dump = open(300, 5 + 16 * 3 + 1);
    const QImage image = dump.viewport()->grab().toImage();
    const std::string screens = std::string(KVX_BIN_DIR) + "/../screens";
    std::filesystem::create_directories(screens);
    ASSERT_TRUE(image.save(QString::fromStdString(screens + "/mem_dump.png")));
    const QFontMetrics fm(dump.font());
    const int cw = fm.horizontalAdvance(QLatin1Char('0'));
    // The bar before cell 4 (light), cell 8 (darker) and none before cell 2.
    auto at = [&](int cell) {
        const int x = (dump.fixedWidth() + cell * 3) * cw + 3 * cw / 8;
        return image.pixelColor(x, fm.height() / 2);
    };
    EXPECT_EQ(at(4), QColor(224, 224, 128));
    EXPECT_EQ(at(8), QColor(160, 160, 0));
    EXPECT_NE(at(2), QColor(224, 224, 128));
    // Text is drawn on the rows: dark pixels in the address column of the first row.
    bool ink = false;
    for (int x = 0; x < 4 * cw && !ink; ++x)
        for (int y = 0; y < fm.height() && !ink; ++y)
            ink = image.pixelColor(x, y).lightness() < 100;
    EXPECT_TRUE(ink);
}

TEST_F(MemDumpTest, EmptyAndMissingFiles)
{
    kvx::MemDump& dump = open(0);
    EXPECT_EQ(dump.cellCount(), 0u);
    EXPECT_EQ(dump.rowCount(), 0);
    key(Qt::Key_Down);   // nothing to move over
    kvx::MemDumpDoc missing;
    EXPECT_FALSE(missing.OnOpenDocument(folder_.file("NONE.BIN")));
    // A folder or a FIFO of the file's name opens no dump, and the FIFO is not waited on.
    for (const kvxtest::NotAFile kind : {kvxtest::NotAFile::Folder, kvxtest::NotAFile::Fifo}) {
        const std::string path = folder_.file(std::string(kvxtest::notAFileName(kind)) + ".BIN");
        ASSERT_NO_FATAL_FAILURE(kvxtest::makeNotAFile(path, kind));
        kvx::MemDumpDoc other;
        EXPECT_FALSE(kvxtest::readWithoutWaiting(path, [&] { return other.OnOpenDocument(path); }))
            << path;
    }
}

}  // namespace
