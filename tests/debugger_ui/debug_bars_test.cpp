// The register bar and the hex-dump bar over a fake target: two published snapshots give the values
// of the second and mark what changed since the first; a refresh without a new snapshot keeps the
// marks; the grabbed bars paint the changed values in dark red; the main frame's notifications
// show, refresh and hide the bars.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <array>
#include <filesystem>
#include <string>

#include "debugger/ui/debug_bars.h"
#include "debugger/ui/memory_model.h"
#include "debugger/ui/register_model.h"
#include "debugger/watch_slots.h"
#include "shell/notify.h"
#include "support/qt_shell.h"

namespace {

// A target that the test sets byte by byte; publish() gives the state a new serial, as the session
// does at a stop. Addresses from realLimit up are cells the chip lacks. Writes are taken unless
// refused; like a register with a fixed bit, 0x85 keeps its bit 7 set.
struct FakeTarget {
    kvx::TargetSnapshot snapshot;
    std::array<std::uint8_t, 0x10000> bytes{};
    int realLimit = 0x2000;
    bool refuseWrites = false;
    kvx::TargetReader reader;

    FakeTarget()
    {
        reader.snapshot = [this] { return snapshot; };
        reader.readDataByte = [this](int a) {
            return kvx::DataByte{bytes[static_cast<std::size_t>(a)], a < realLimit};
        };
        reader.writeDataByte = [this](int a, std::uint8_t value) {
            if (refuseWrites || a >= realLimit)
                return false;
            bytes[static_cast<std::size_t>(a)] = a == 0x85 ? value | 0x80 : value;
            return true;
        };
    }
    void publish() { ++snapshot.serial; }
};

std::string text(const QAbstractItemModel& model, int row, int column)
{
    return model.index(row, column).data().toString().toStdString();
}

bool changed(const QAbstractItemModel& model, int row, int column)
{
    return model.index(row, column).data(kvx::kChangedRole).toBool();
}

int rowOf(const kvx::RegisterModel& model, const std::string& label)
{
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.layout()[static_cast<std::size_t>(r)].label == label)
            return r;
    ADD_FAILURE() << "no row " << label;
    return 0;
}

// Pixels of the changed colour inside a rectangle of an image.
int changedPixels(const QImage& image, const QRect& rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 150 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
        }
    return n;
}

// A view's cell as grabbed, in the grab's device pixels.
QRect cellRect(const QTableView* view, const QImage& image, int row, int column)
{
    const QRect r = view->visualRect(view->model()->index(row, column));
    const qreal scale = image.devicePixelRatio();
    return QRect(QPoint(int(r.left() * scale), int(r.top() * scale)),
                 QPoint(int(r.right() * scale), int(r.bottom() * scale)));
}

void saveScreen(QWidget* widget, const char* name)
{
    const std::string screens = std::string(KVX_BIN_DIR) + "/../screens";
    std::filesystem::create_directories(screens);
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(screens + "/" + name)));
}

class DebugBarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvxtest::qtApp();
        Dbg_Clear_Watch_Slots();
        // The first stop: A 5A, PC 0123, C and Z set, H L 12 34, the first stack pair 0210.
        target.snapshot.accumulator = 0x5A;
        target.snapshot.pc = 0x0123;
        target.snapshot.cycles = 40;
        target.bytes[0x86] = 0x05;
        target.bytes[0x81] = 0x12;
        target.bytes[0x80] = 0x34;
        target.bytes[0xF0] = 0x10;
        target.bytes[0xF1] = 0x02;
        target.bytes[0x20] = 0x07;
        target.publish();
    }
    void TearDown() override { Dbg_Clear_Watch_Slots(); }

    // The second stop: A, the PC, Z, the stack pair and RAM 0x20 change.
    void secondStop()
    {
        target.snapshot.accumulator = 0x5B;
        target.snapshot.pc = 0x0124;
        target.snapshot.cycles = 41;
        target.snapshot.stopReason = kvx::StopReason::Breakpoint;
        target.bytes[0x86] = 0x04;
        target.bytes[0xF0] = 0x11;
        target.bytes[0x20] = 0x08;
        target.publish();
    }

    FakeTarget target;
};

TEST_F(DebugBarsTest, RegisterCellsShowTheSecondStopAndMarkWhatChanged)
{
    kvx::RegisterModel model(target.reader, kvx::parseRegisterLayout(kvx::kDefaultRegisterSection));
    model.refresh();
    const int acc = rowOf(model, "ACC"), pc = rowOf(model, "PCHL"), flags = rowOf(model, "C DC Z");
    const int hl = rowOf(model, "H L @HL"), stack = rowOf(model, "STK76");
    EXPECT_EQ(text(model, acc, 0), "01011010");
    EXPECT_EQ(text(model, pc, 0), "0123");
    EXPECT_EQ(text(model, flags, 0) + text(model, flags, 1) + text(model, flags, 2), "101");
    EXPECT_EQ(text(model, hl, 0) + text(model, hl, 1), "1234");
    EXPECT_EQ(text(model, stack, 0), "0210");
    EXPECT_FALSE(changed(model, acc, 0)) << "the first snapshot has nothing to compare with";

    secondStop();
    model.refresh();
    struct Cell {
        int row, column;
        const char* text;
        bool changed;
    };
    const Cell cells[] = {
        {acc, 0, "01011011", true}, {pc, 0, "0124", true},    {flags, 0, "1", false},
        {flags, 1, "0", false},     {flags, 2, "0", true},    {hl, 0, "12", false},
        {hl, 1, "34", false},       {stack, 0, "0211", true}, {stack, 1, "0000", false},
    };
    for (const Cell& c : cells) {
        EXPECT_EQ(text(model, c.row, c.column), c.text) << "row " << c.row << " cell " << c.column;
        EXPECT_EQ(changed(model, c.row, c.column), c.changed)
            << "row " << c.row << " cell " << c.column;
    }
    EXPECT_EQ(model.snapshot().cycles, 41u);
    EXPECT_EQ(model.snapshot().stopReason, kvx::StopReason::Breakpoint);

    // A refresh without a new snapshot (after an edit) compares with the first stop still.
    target.bytes[0x80] = 0x35;
    model.refresh();
    EXPECT_TRUE(changed(model, acc, 0));
    EXPECT_TRUE(changed(model, hl, 1));
    EXPECT_EQ(text(model, hl, 1), "35");

    // A stop that changes nothing clears every mark.
    target.publish();
    model.refresh();
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            EXPECT_FALSE(changed(model, r, c)) << "row " << r << " cell " << c;
}

TEST_F(DebugBarsTest, CellsOfEveryFormReadThroughTheReader)
{
    target.bytes[0x30] = 0x21;
    target.bytes[0x31] = 0x43;
    target.bytes[0x32] = 0x65;
    const char* layout =
        "Forms\n"
        "R=W30T30I86.9\n"      // a word, three bytes, a bit outside the byte
        "S=S200S0801S0900\n";  // A in two digits, the PC in binary, a two-part cell
    kvx::RegisterModel model(target.reader, kvx::parseRegisterLayout(layout));
    model.refresh();
    EXPECT_TRUE(model.index(0, 0).data(kvx::kHeadingRole).toBool());
    EXPECT_EQ(text(model, 0, 0), "Forms");
    EXPECT_EQ(text(model, 1, 0), "4321");
    EXPECT_EQ(text(model, 1, 1), "654321");
    EXPECT_EQ(text(model, 1, 2), "0");
    EXPECT_EQ(text(model, 2, 0), "5A");
    EXPECT_EQ(text(model, 2, 1), "00100011");
    EXPECT_EQ(text(model, 2, 2), "000000000");  // one digit of the high part, eight of the low
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString().toStdString(), "R");
    // The word and 24-bit cells keep their colour; the bit outside the byte never turns red.
    target.bytes[0x30] = 0x22;
    target.bytes[0x86] = 0xFF;
    target.publish();
    model.refresh();
    EXPECT_EQ(text(model, 1, 0), "4322");
    EXPECT_FALSE(changed(model, 1, 0));
    EXPECT_FALSE(changed(model, 1, 1));
    EXPECT_FALSE(changed(model, 1, 2));
}

bool editable(const QAbstractItemModel& model, int row, int column)
{
    return model.flags(model.index(row, column)).testFlag(Qt::ItemIsEditable);
}

bool type(QAbstractItemModel& model, int row, int column, const char* text)
{
    return model.setData(model.index(row, column), QString::fromLatin1(text));
}

TEST_F(DebugBarsTest, RegisterEditsWriteByTheCellsType)
{
    kvx::RegisterModel model(target.reader, kvx::parseRegisterLayout(kvx::kDefaultRegisterSection));
    model.refresh();
    int announced = 0;
    QObject::connect(&model, &kvx::RegisterModel::written, [&announced] { ++announced; });
    struct Edit {
        const char* row;
        int cell;
        const char* typed;
        int address;
        int bytes;  // 1 to 3 bytes from address, low byte first
        std::uint32_t stored;
        const char* shown;
    };
    const Edit edits[] = {
        {"C DC Z", 0, "0", 0x86, 1, 0x01, "0"},  // C is bit 2: cleared, Z kept
        {"C DC Z", 1, "1", 0x86, 1, 0x03, "1"},  // DC set
        {"H L @HL", 0, "ab", 0x81, 1, 0xAB, "AB"},
        {"H L @HL", 1, "zz", 0x80, 1, 0x00, "00"},  // nothing readable: 0
        {"H L @HL", 2, "0x1F", 0xE6, 1, 0x1F, "1F"},
        {"RBANK", 0, "00000011", 0x87, 1, 0x03, "00000011"},
        {"STK76", 0, "1234", 0xF0, 2, 0x1234, "1234"},
        {"X Y Z", 0, "00", 0x85, 1, 0x80, "80"},  // the target keeps bit 7: shown as stored
    };
    for (const Edit& e : edits) {
        const int row = rowOf(model, e.row);
        ASSERT_TRUE(editable(model, row, e.cell)) << e.row << " " << e.cell;
        EXPECT_TRUE(type(model, row, e.cell, e.typed)) << e.row << " " << e.typed;
        std::uint32_t stored = 0;
        for (int i = 0; i < e.bytes; ++i)
            stored |= std::uint32_t{target.bytes[static_cast<std::size_t>(e.address + i)]} << 8 * i;
        EXPECT_EQ(stored, e.stored) << e.row << " " << e.typed;
        EXPECT_EQ(text(model, row, e.cell), e.shown) << e.row << " " << e.typed;
    }
    EXPECT_EQ(announced, 8);
    // An edit shows as a change against the snapshot, as a run's change does.
    EXPECT_TRUE(changed(model, rowOf(model, "H L @HL"), 0));
    // The accumulator and the PC are not bytes of the data memory.
    EXPECT_FALSE(editable(model, rowOf(model, "ACC"), 0));
    EXPECT_FALSE(editable(model, rowOf(model, "PCHL"), 0));

    // A write the target refuses leaves the shown value as it was.
    target.refuseWrites = true;
    const int hl = rowOf(model, "H L @HL");
    EXPECT_FALSE(type(model, hl, 0, "55"));
    EXPECT_EQ(text(model, hl, 0), "AB");
    // A reader that cannot write takes no edits.
    kvx::TargetReader readOnly = target.reader;
    readOnly.writeDataByte = nullptr;
    kvx::RegisterModel shown(readOnly, kvx::parseRegisterLayout(kvx::kDefaultRegisterSection));
    shown.refresh();
    EXPECT_FALSE(editable(shown, hl, 0));
    EXPECT_FALSE(type(shown, hl, 0, "55"));
}

TEST_F(DebugBarsTest, MemoryAndWatchEditsWriteTheirBytes)
{
    kvx::MemoryModel memory(target.reader);
    memory.refresh();
    EXPECT_TRUE(type(memory, 2, 1, "5"));
    EXPECT_EQ(target.bytes[0x21], 0x05);
    EXPECT_EQ(text(memory, 2, 1), "05");
    EXPECT_TRUE(changed(memory, 2, 1));
    target.realLimit = 0x1FF0;
    memory.setSegment(31);
    EXPECT_FALSE(editable(memory, 15, 0)) << "a cell the chip lacks";
    EXPECT_TRUE(editable(memory, 14, 15));

    Dbg_Set_Watch_Slot(0, "counter", 0x20);
    Dbg_Set_Watch_Slot(1, "mode", kMemRefBitField | 1u << 20 | 1u << 16 | 0x86);  // bits 1-2
    Dbg_Set_Watch_Slot(8, "A", kMemRefAccumulator);
    kvx::WatchModel watch(target.reader);
    watch.refresh();
    EXPECT_TRUE(type(watch, 0, 1, "7F"));
    EXPECT_EQ(target.bytes[0x20], 0x7F);
    EXPECT_TRUE(type(watch, 1, 1, "1"));
    EXPECT_EQ(target.bytes[0x86], 0x03) << "the field is replaced, bits 0 and 3-7 kept";
    EXPECT_EQ(text(watch, 1, 1), "1");
    EXPECT_FALSE(editable(watch, 0, 0)) << "a name";
    EXPECT_FALSE(editable(watch, 0, 3)) << "the accumulator";
    EXPECT_FALSE(editable(watch, 2, 1)) << "a free slot";
}

TEST_F(DebugBarsTest, MemoryPageShowsBytesAndMarksWhatChanged)
{
    kvx::MemoryModel model(target.reader);
    model.refresh();
    EXPECT_EQ(text(model, 2, 0), "07");
    EXPECT_EQ(text(model, 8, 6), "05");  // 0x86
    EXPECT_EQ(model.headerData(2, Qt::Vertical).toString().toStdString(), "0020");
    secondStop();
    model.refresh();
    EXPECT_EQ(text(model, 2, 0), "08");
    EXPECT_TRUE(changed(model, 2, 0));
    EXPECT_FALSE(changed(model, 2, 1));
    EXPECT_FALSE(changed(model, 1, 0));
    EXPECT_TRUE(changed(model, 8, 6));

    // The last segment, whose last row the chip lacks: blank cells that never count as changed.
    target.realLimit = 0x1FF0;
    target.bytes[0x1FEF] = 0x99;
    model.setSegment(31);
    EXPECT_EQ(model.headerData(15, Qt::Vertical).toString().toStdString(), "1FF0");
    EXPECT_EQ(text(model, 14, 15), "99");
    EXPECT_EQ(text(model, 15, 0), "");
    EXPECT_FALSE(changed(model, 15, 0));
    model.setSegment(0);
    EXPECT_TRUE(changed(model, 2, 0)) << "the marks stay with the segment's bytes";
}

TEST_F(DebugBarsTest, WatchSlotsShowNamesValuesAndChanges)
{
    Dbg_Set_Watch_Slot(0, "counter", 0x20);
    Dbg_Set_Watch_Slot(1, "mode",
                       kMemRefBitField | 1u << 20 | 1u << 16 | 0x86);  // bits 1-2
    Dbg_Set_Watch_Slot(8, "A", kMemRefAccumulator);
    Dbg_Set_Watch_Slot(9, "gone", kMemRefNone);
    Dbg_Set_Watch_Slot(10, "far", 0x3000);
    kvx::WatchModel model(target.reader);
    model.refresh();
    EXPECT_EQ(text(model, 0, 0), "counter");
    EXPECT_EQ(text(model, 0, 1), "07");
    EXPECT_EQ(text(model, 1, 1), "2");  // a field two bits wide: one digit
    EXPECT_EQ(text(model, 0, 3), "5A");
    secondStop();
    model.refresh();
    struct Cell {
        int row, column;
        const char* text;
        bool changed;
    };
    const Cell cells[] = {
        {0, 0, "counter", false}, {0, 1, "08", true},    {1, 1, "2", false}, {0, 2, "A", false},
        {0, 3, "5B", true},       {1, 2, "gone", false}, {1, 3, "", false},  {2, 2, "far", false},
        {2, 3, "", false},        {3, 0, "", false},     {3, 1, "", false},
    };
    for (const Cell& c : cells) {
        EXPECT_EQ(text(model, c.row, c.column), c.text)
            << "row " << c.row << " column " << c.column;
        EXPECT_EQ(changed(model, c.row, c.column), c.changed)
            << "row " << c.row << " column " << c.column;
    }
    // A slot that now watches another byte has nothing to compare with.
    Dbg_Set_Watch_Slot(0, "other", 0x21);
    target.publish();
    target.bytes[0x21] = 0x44;
    model.refresh();
    EXPECT_EQ(text(model, 0, 1), "44");
    EXPECT_FALSE(changed(model, 0, 1));
}

TEST_F(DebugBarsTest, GrabbedBarsPaintTheChangedValuesRed)
{
    kvx::CRegisterBar registers(nullptr, target.reader);
    registers.resize(260, 640);
    registers.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&registers));
    Dbg_Set_Watch_Slot(0, "counter", 0x20);
    Dbg_Set_Watch_Slot(8, "A", kMemRefAccumulator);
    kvx::CTabHBar memory(nullptr, target.reader);
    memory.resize(720, 300);
    memory.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&memory));
    registers.UpdateValues();
    memory.InvalidateDump();
    secondStop();
    registers.UpdateValues();
    memory.InvalidateDump();
    QApplication::processEvents();

    const kvx::RegisterModel& regs = *registers.model();
    const int acc = rowOf(regs, "ACC"), flags = rowOf(regs, "C DC Z");
    QImage image = registers.view()->viewport()->grab().toImage();
    // 0x5A became 0x5B: only the last of the accumulator's eight bits is red.
    EXPECT_GT(changedPixels(image, cellRect(registers.view(), image, acc, 0)), 3);
    EXPECT_GT(changedPixels(image, cellRect(registers.view(), image, flags, 2)), 3);
    EXPECT_EQ(changedPixels(image, cellRect(registers.view(), image, flags, 0)), 0);
    EXPECT_EQ(registers.statusText().toStdString(), "Cycles: 41  Breakpoint");
    // A screen reader finds the accumulator's cell by its row's label.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(registers.view());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->text(QAccessible::Name).toStdString(), "Registers");
    ASSERT_NE(table->tableInterface(), nullptr);
    QAccessibleInterface* cell = table->tableInterface()->cellAt(acc, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), "01011011");
    EXPECT_EQ(table->tableInterface()->rowDescription(acc).toStdString(), "ACC");
    saveScreen(&registers, "register_bar.png");

    // The tabs follow the page table: Auto, Watch, Mem Name, Mem Wnd, ROM Code.
    memory.tabs()->setCurrentIndex(1);
    QApplication::processEvents();
    image = memory.watchView()->viewport()->grab().toImage();
    EXPECT_GT(changedPixels(image, cellRect(memory.watchView(), image, 0, 1)), 3);
    EXPECT_EQ(changedPixels(image, cellRect(memory.watchView(), image, 0, 0)), 0);
    saveScreen(&memory, "memory_bar_watch.png");

    memory.tabs()->setCurrentIndex(3);
    memory.segmentBox()->setCurrentIndex(0);
    QApplication::processEvents();
    image = memory.memoryView()->viewport()->grab().toImage();
    EXPECT_GT(changedPixels(image, cellRect(memory.memoryView(), image, 2, 0)), 3);
    EXPECT_EQ(changedPixels(image, cellRect(memory.memoryView(), image, 2, 1)), 0);
    saveScreen(&memory, "memory_bar_ram.png");
    EXPECT_EQ(memory.segmentBox()->count(), 32);
    EXPECT_EQ(memory.segmentBox()->itemText(31).toStdString(), "0x1F00");
    memory.segmentBox()->setCurrentIndex(1);
    EXPECT_EQ(memory.memoryModel()->segment(), 1);

    // After a stop that changed nothing the bar paints no value red.
    target.publish();
    registers.UpdateValues();
    QApplication::processEvents();
    image = registers.view()->viewport()->grab().toImage();
    EXPECT_EQ(changedPixels(image, image.rect()), 0);
}

TEST_F(DebugBarsTest, MainFrameNotificationsDriveTheBars)
{
    kvx::installDebugBars();
    kvx::targetReader() = target.reader;
    {
        kvxtest::ShellFixture shell;
        auto* registers = qobject_cast<kvx::CRegisterBar*>(shell.frame->registerBar());
        auto* memory = qobject_cast<kvx::CTabHBar*>(shell.frame->tabHBar());
        ASSERT_NE(registers, nullptr);
        ASSERT_NE(memory, nullptr);
        EXPECT_FALSE(registers->isVisible());
        EXPECT_FALSE(memory->isVisible());
        Ide_Send_Notify(3, 0);  // a session connected
        Dbg_Set_Watch_Slot(0, "counter", 0x20);
        EXPECT_TRUE(registers->isVisible());
        EXPECT_TRUE(memory->isVisible());
        const int acc = rowOf(*registers->model(), "ACC");
        EXPECT_EQ(text(*registers->model(), acc, 0), "01011010");
        secondStop();
        Ide_Send_Notify(2, 0);  // the target stopped
        EXPECT_EQ(text(*registers->model(), acc, 0), "01011011");
        EXPECT_TRUE(changed(*registers->model(), acc, 0));
        EXPECT_EQ(text(*memory->watchModel(), 0, 1), "08");
        EXPECT_TRUE(changed(*memory->memoryModel(), 2, 0));
        target.bytes[0x20] = 0x09;
        Ide_Send_Notify(11, 0);  // the hex-dump bar on request
        EXPECT_EQ(text(*memory->watchModel(), 0, 1), "09");

        // Typing "0" into the C cell and leaving it clears bit 2 of 0x86; both bars show it.
        const int flags = rowOf(*registers->model(), "C DC Z");
        QTableView* cells = registers->view();
        cells->setFocus();
        cells->setCurrentIndex(registers->model()->index(flags, 0));
        QTest::keyClick(cells, Qt::Key_0);
        QApplication::processEvents();
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, cells) << "a typed key opens the cell's editor";
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(target.bytes[0x86], 0x00);
        EXPECT_EQ(text(*registers->model(), flags, 0), "0");
        EXPECT_EQ(text(*memory->memoryModel(), 8, 6), "00");
        Ide_Send_Notify(4, 0);  // the session ended
        EXPECT_FALSE(registers->isVisible());
        EXPECT_FALSE(memory->isVisible());
    }
    kvx::setDebugBarMakers({}, {});
    kvx::targetReader() = {};
}

}  // namespace
