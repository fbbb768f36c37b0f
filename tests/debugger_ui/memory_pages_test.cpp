// The hex-dump bar's pages that the memory access layer serves (Auto, Mem Name, ROM Code) over the
// session's target: the values and the "changed since the run began" marks a grab shows in dark
// red, edits written to the target, the tabs in the page table's order, and the watch names that
// open the RAM-symbol search (or say why not).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "debugger/fake_target.h"
#include "debugger/memory_access.h"
#include "debugger/memory_pages.h"
#include "debugger/session.h"
#include "debugger/symbol_services.h"
#include "debugger/ui/debug_bars.h"
#include "debugger/ui/page_model.h"
#include "debugger/watch_slots.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "sim/pacing.h"
#include "sim/run_record.h"
#include "support/qt_shell.h"

namespace {

// Builds the hex-dump bar over an in-memory target and checks its pages through their models and
// through the pixels of a grab. The fixture hands the target to the global debug session,
// snapshots its RAM and points the ROM and RAM sizes at small values. A test then alters bytes
// behind the bar's back, calls InvalidateDump to load the pages, and reads cells as text, as
// changed marks or as coloured ink. The order matters: a byte altered after the snapshot counts as
// changed, and TearDown has to put the globals back because they outlive each test.
class HistoryTarget : public kvxtest::FakeTarget {
public:
    std::vector<std::uint32_t> history;
    // Copies from the front of history, stopping at whichever ends first, the list or the caller's
    // capacity, and returns the number copied. An empty history gives 0 and leaves out untouched.
    int recentOperands(std::uint32_t* out, int capacity) override
    {
        int n = 0;
        for (; n < capacity && n < static_cast<int>(history.size()); ++n)
            out[n] = history[static_cast<std::size_t>(n)];
        return n;
    }
};

// Counts the pixels in the dark red of a changed value: strong red with little green or blue. The
// rectangle is clamped to the image, so a cell partly outside the grab is counted for its visible
// part. QRect's right and bottom are inclusive, hence the <= in both loops.
int changedPixels(const QImage& image, const QRect& rect)
{
    int n = 0;
    for (int y = std::max(rect.top(), 0); y <= std::min(rect.bottom(), image.height() - 1); ++y)
        for (int x = std::max(rect.left(), 0); x <= std::min(rect.right(), image.width() - 1); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 150 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
        }
    return n;
}

// Counts ink by lightness, the mean of the largest and smallest colour channel. A dark red such as
// (151, 0, 0) has lightness 75 and counts here too, so a test that wants black text also checks
// that changedPixels is 0.
int darkPixels(const QImage& image, const QRect& rect)
{
    int n = 0;
    for (int y = std::max(rect.top(), 0); y <= std::min(rect.bottom(), image.height() - 1); ++y)
        for (int x = std::max(rect.left(), 0); x <= std::min(rect.right(), image.width() - 1); ++x)
            n += image.pixelColor(x, y).lightness() < 80 ? 1 : 0;
    return n;
}

// visualRect answers in logical pixels while a grabbed image is in device pixels, so the corners
// are scaled by the image's ratio. At a ratio of 2, a cell whose left edge is 30 starts at pixel
// 60.
QRect cellRect(const QTableView* view, const QImage& image, int row, int column)
{
    const QRect r = view->visualRect(view->model()->index(row, column));
    const qreal scale = image.devicePixelRatio();
    return QRect(QPoint(int(r.left() * scale), int(r.top() * scale)),
                 QPoint(int(r.right() * scale), int(r.bottom() * scale)));
}

// A failed save marks the test as failed but does not stop it. The folder may already exist, which
// create_directories accepts.
void saveScreen(QWidget* widget, const char* name)
{
    const std::string screens = std::string(KVX_BIN_DIR) + "/../screens";
    std::filesystem::create_directories(screens);
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(screens + "/" + name)));
}

// An index outside the model, or a cell without data, gives an empty string, so comparing with ""
// covers both.
std::string text(const QAbstractItemModel& model, int row, int column)
{
    return model.index(row, column).data().toString().toStdString();
}

// A cell that has no answer for the role converts to false, the same as an unchanged one.
bool changed(const QAbstractItemModel& model, int row, int column)
{
    return model.index(row, column).data(kvx::kChangedRole).toBool();
}

class MemoryPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvxtest::qtApp();
        kvx::resetDebugSession();
        Dbg_Clear_Watch_Slots();
        auto fake = std::make_unique<HistoryTarget>();
        fake_ = fake.get();
        // Each RAM byte holds its own address and each ROM word holds 0x2D00 plus its address, so
        // the value in a cell tells which address the page read.
        for (int a = 0; a < 0x40; ++a)
            fake_->cells[a] = static_cast<std::uint8_t>(a);
        fake_->cells[0x87] = 0;
        for (std::uint32_t a = 0; a < 0x400; ++a)
            fake_->rom[a] = static_cast<std::uint16_t>(0x2D00 + a);
        // Ownership moves to the session here; fake_ stays as a borrowed pointer for the tests and
        // must not be used after the session is reset.
        kvx::debugSession().setTarget(std::move(fake));
        // The baseline for the changed marks. It has to follow the filling of the cells, or the
        // fill itself would differ from the snapshot.
        Dbg_Snapshot_Ram(kvx::debugSession().target());
        savedRomSize_ = g_RomSizePtr;
        romSize_ = 0x400;
        g_RomSizePtr = &romSize_;
        savedRamSize_ = g_RamSize;
        g_RamSize = 0x40;
        g_LastBuildResult = 1;
        g_RunBusy = 0;
        // This writer accepts a byte and stores nothing. The bytes that tests find in fake_->cells
        // after an edit got there through the session's target.
        reader_.writeDataByte = [](int, std::uint8_t) { return true; };   // edits allowed
        IDE_SERVICES services;
        // Records the text and type and answers at once, so no real box waits for a click.
        services.messageBox = [this](std::string_view, std::string_view shown, unsigned type) {
            boxes_.emplace_back(shown);
            types_.push_back(type);
            return IDOK;
        };
        Ide_Install_Services(services);
    }
    // The patch hooks go first, since a test's hooks may point at the target that the session
    // owns. The ROM size pointer must be restored before the fixture dies, because it points at
    // the member romSize_.
    void TearDown() override
    {
        kvx::installRomPatchHooks({});
        kvx::resetDebugSession();
        Dbg_Clear_Watch_Slots();
        g_RomSizePtr = savedRomSize_;
        g_RamSize = savedRamSize_;
        g_LastBuildResult = 0;
        Ide_Install_Services(IDE_SERVICES{});
    }

    HistoryTarget* fake_ = nullptr;
    kvx::TargetReader reader_;
    std::uint32_t romSize_ = 0;
    std::uint32_t* savedRomSize_ = nullptr;
    int savedRamSize_ = 0;
    std::vector<std::string> boxes_;
    std::vector<unsigned> types_;
};

TEST_F(MemoryPages, TabsFollowThePageTable)
{
    kvx::CTabHBar bar(nullptr, reader_);
    std::vector<std::string> titles;
    for (int i = 0; i < bar.tabs()->count(); ++i)
        titles.push_back(bar.tabs()->tabText(i).toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Auto", "Watch", "Mem Name", "Mem Wnd", "ROM Code"}));
    // ROM Code's address box: 32 segments of 64 rows of 16 words.
    ASSERT_NE(bar.romSegmentBox(), nullptr);
    EXPECT_EQ(bar.romSegmentBox()->count(), 32);
    EXPECT_EQ(bar.romSegmentBox()->itemText(1).toStdString(), "0x0400");
    EXPECT_EQ(bar.romSegmentBox()->itemText(31).toStdString(), "0x7C00");
}

TEST_F(MemoryPages, RomCodeShowsTheWordsAndMarksAPatchedOne)
{
    // The hooks capture nothing and reach the test's state through these statics. The target is
    // assigned separately because a static's initialiser runs once per process.
    static std::uint32_t patched = 0xFFFFFFFF;
    static HistoryTarget* target = nullptr;
    target = fake_;
    kvx::installRomPatchHooks({[](std::uint32_t a, std::uint16_t w) {
                                   patched = a;
                                   target->rom[a] = w;
                               },
                               [](std::uint32_t a) { return a == patched; }});
    kvx::CTabHBar bar(nullptr, reader_);
    bar.resize(900, 400);
    bar.show();
    // Tab positions and page numbers differ: ROM Code is the tab at 4 but page 10, as Mem Name is
    // tab 2 and page 1, and Auto is tab 0 and page 2.
    bar.tabs()->setCurrentIndex(4);
    kvx::PageModel& rom = *bar.pageModel(10);
    bar.InvalidateDump();
    EXPECT_EQ(text(rom, 0, 0), "2D00");
    // Row 1, column 3 is address 1 * 16 + 3 = 0x13, so the word is 0x2D13.
    EXPECT_EQ(text(rom, 1, 3), "2D13");
    EXPECT_EQ(rom.headerData(1, Qt::Vertical).toString().toStdString(), "0010");
    // A typed word goes to the session's patch and then shows as changed.
    EXPECT_TRUE(rom.setData(rom.index(0, 2), QStringLiteral("1234")));
    EXPECT_EQ(patched, 2u);
    EXPECT_EQ(text(rom, 0, 2), "1234");
    EXPECT_TRUE(changed(rom, 0, 2));
    EXPECT_FALSE(changed(rom, 0, 1));
    // Beyond the ROM size (segment 1 starts at 0x400) nothing shows and nothing is typed.
    bar.romSegmentBox()->setCurrentIndex(1);
    EXPECT_EQ(text(rom, 0, 0), "");
    EXPECT_FALSE(rom.flags(rom.index(0, 0)) & Qt::ItemIsEditable);
    // Back to segment 0, so that the grab below contains the patched word.
    bar.romSegmentBox()->setCurrentIndex(0);
    QApplication::processEvents();
    QTableView* view = bar.pageView(10);
    const QImage image = view->viewport()->grab().toImage();
    EXPECT_GT(changedPixels(image, cellRect(view, image, 0, 2)), 5);
    EXPECT_EQ(changedPixels(image, cellRect(view, image, 0, 1)), 0);
    EXPECT_GT(darkPixels(image, cellRect(view, image, 0, 1)), 5);
    saveScreen(&bar, "memory_bar_rom.png");
}

TEST_F(MemoryPages, MemNameShowsGroupsOfNamesBesideTheirBytes)
{
    fake_->cells[0x09] = 0x99;   // changed since the snapshot
    kvx::CTabHBar bar(nullptr, reader_);
    bar.resize(900, 300);
    bar.show();
    bar.tabs()->setCurrentIndex(2);
    kvx::PageModel& names = *bar.pageModel(1);
    bar.InvalidateDump();
    // 64 bytes of RAM: eight groups of eight rows, each a name and a value column.
    EXPECT_EQ(names.rowCount(), 8);
    EXPECT_EQ(names.columnCount(), 16);
    // Without a build no address has a name: the cell holds its dash.
    EXPECT_EQ(text(names, 0, 0), "-");
    // A value's address is 8 * (column / 2) + row: column 3 is in group 1, so row 1 shows 8 + 1 =
    // 0x09. By the same rule row 3, column 5 is 0x13 and the last cell is 0x3F.
    EXPECT_EQ(text(names, 1, 3), "99");
    EXPECT_TRUE(changed(names, 1, 3));
    EXPECT_EQ(text(names, 2, 3), "0A");
    EXPECT_FALSE(changed(names, 2, 3));
    EXPECT_EQ(names.cellIndex(7, 15), 0x3F);
    // Typing into a value writes the byte of its address.
    EXPECT_TRUE(names.setData(names.index(3, 5), QStringLiteral("5C")));
    EXPECT_EQ(fake_->cells[0x13], 0x5C);
    EXPECT_EQ(text(names, 3, 5), "5C");
    QApplication::processEvents();
    QTableView* view = bar.pageView(1);
    const QImage image = view->viewport()->grab().toImage();
    EXPECT_GT(changedPixels(image, cellRect(view, image, 1, 3)), 5);
    EXPECT_EQ(changedPixels(image, cellRect(view, image, 2, 3)), 0);
    saveScreen(&bar, "memory_bar_names.png");
}

TEST_F(MemoryPages, AutoListsTheLastAndTheNextOperands)
{
    // Address 5 occurs twice but is listed once, which is why row 2 of the left half is empty.
    fake_->history = {0x05, 0x06, 0x05};
    fake_->cells[0x06] = 0x60;   // changed since the snapshot
    // Ahead of the PC: one word with a line, which reads RAM 0x07.
    SRC_POS* r = Asm_Src_Pos_At(0x100);
    r->line = 3;
    r->file = 0;
    r->attr = 3;
    // The next address gets no source line, so the look-ahead yields a single operand and its
    // second row stays empty.
    Asm_Position_Clear(*Asm_Src_Pos_At(0x101));
    fake_->rom[0x100] = 0x0207;
    fake_->pcValue = 0x100;
    kvx::CTabHBar bar(nullptr, reader_);
    bar.resize(900, 300);
    bar.show();
    bar.tabs()->setCurrentIndex(0);
    g_RunFigures.cycles = 0x2A;
    kvx::PageModel& autoPage = *bar.pageModel(2);
    bar.InvalidateDump();
    EXPECT_EQ(text(autoPage, 0, 0), "RAM[0005]");
    EXPECT_EQ(text(autoPage, 0, 1), "05");
    EXPECT_EQ(text(autoPage, 1, 1), "60");
    EXPECT_TRUE(changed(autoPage, 1, 1));
    EXPECT_EQ(text(autoPage, 2, 0), "");
    EXPECT_EQ(text(autoPage, 0, 2), "RAM[0007]");
    EXPECT_EQ(text(autoPage, 0, 3), "07");
    EXPECT_EQ(text(autoPage, 1, 2), "");
    // The value of an operand takes a typed byte.
    EXPECT_TRUE(autoPage.setData(autoPage.index(0, 3), QStringLiteral("7E")));
    EXPECT_EQ(fake_->cells[0x07], 0x7E);
    QApplication::processEvents();
    QTableView* view = bar.pageView(2);
    const QImage image = view->viewport()->grab().toImage();
    EXPECT_GT(changedPixels(image, cellRect(view, image, 1, 1)), 5);
    EXPECT_EQ(changedPixels(image, cellRect(view, image, 0, 1)), 0);
    saveScreen(&bar, "memory_bar_auto.png");
    // The position table and the run figures are global and TearDown leaves them alone, so the
    // test clears what it set.
    Asm_Position_Clear(*r);
    g_RunFigures.cycles = 0;
}

TEST_F(MemoryPages, WatchNameOpensTheRamSymbolSearchOnlyAfterAGoodBuild)
{
    kvx::CTabHBar bar(nullptr, reader_);
    g_LastBuildResult = 0;
    bar.OnWatchNameClicked(10);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Must after assembly ok,\nthen can search the register !!!");
    EXPECT_EQ(types_[0], static_cast<unsigned>(MB_ICONINFORMATION));
    g_LastBuildResult = 1;
    // The search opens modally for slot 10; the test closes it.
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    bar.OnWatchNameClicked(10);
    // The slot number is added to 0x10000, giving 0x1000A for slot 10. The box count below is
    // still 1, so this click raised no message.
    EXPECT_EQ(g_SymbolSearchMode, 0x10000 + 10);
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(MemoryPages, ListPagesShowTheRunFiguresBesideThem)
{
    // The cycle count is shown in hexadecimal, so 0x1234 reads 1234, while the milliseconds and
    // cycles per second are shown in decimal.
    g_RunFigures.cycles = 0x1234;
    g_RunFigures.elapsedMs = 56;
    g_CyclesPerSecond = 895000;
    kvx::CTabHBar bar(nullptr, reader_);
    bar.InvalidateDump();
    const std::string lines = bar.statusColumnText().toStdString();
    EXPECT_NE(lines.find(" Cyc:          1234\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find(" mS:             56\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find(" Cyc/Sec:    895000"), std::string::npos) << lines;
    g_RunFigures.cycles = 0;
    g_RunFigures.elapsedMs = 0;
    g_CyclesPerSecond = 0;
}

TEST_F(MemoryPages, CellEditorTakesOnlyTheDigitsTheCellShows)
{
    kvx::CTabHBar bar(nullptr, reader_);
    bar.resize(900, 300);
    bar.show();
    bar.tabs()->setCurrentIndex(2);
    bar.InvalidateDump();
    QTableView* view = bar.pageView(1);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(4, 1));   // address 4
    QTest::keyClick(view, Qt::Key_F2);
    QApplication::processEvents();
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr) << "F2 opens the cell's editor";
    // The editor opens on the cell's two digits; selecting them lets the typed keys replace them
    // instead of meeting a full field.
    edit->selectAll();
    // Of these keys g, z and q are not hexadecimal digits and are dropped, c is raised to upper
    // case, and 7 would be a third digit, which leaves 5C.
    QTest::keyClicks(edit, QStringLiteral("g5zcq7"));
    EXPECT_EQ(edit->text().toStdString(), "5C");
    QTest::keyClick(edit, Qt::Key_Return);
    // Qt's delegate commits on Return through a queued call, so events have to run before the
    // target's byte is checked.
    QApplication::processEvents();
    EXPECT_EQ(fake_->cells[4], 0x5C);
    EXPECT_EQ(text(*bar.pageModel(1), 4, 1), "5C");
}

}  // namespace
