// The register bar's cells: the accumulator and the PC read and written as register cells, the
// cell editor that takes only the digits its cell holds, a binary value painted bit by bit with
// the changed bits in dark red, and a selector cell that shows its address's source line when
// it takes the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "debugger/ui/debug_bars.h"
#include "debugger/ui/reg_cell_edit.h"
#include "debugger/ui/register_model.h"
#include "support/qt_shell.h"

namespace {

int row(const kvx::RegisterModel& model, const std::string& label)
{
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.layout()[static_cast<std::size_t>(r)].label == label)
            return r;
    ADD_FAILURE() << "no row " << label;
    return 0;
}

std::string text(const QAbstractItemModel& model, int r, int c)
{
    return model.index(r, c).data().toString().toStdString();
}

bool red(const QColor& c)
{
    return c.red() > 150 && c.green() < 60 && c.blue() < 60;
}

// The x positions of red and of dark pixels across a rectangle, column by column.
std::vector<int> columnsWhere(const QImage& image, const QRect& rect, bool wantRed)
{
    std::vector<int> columns;
    for (int x = std::max(rect.left(), 0); x <= std::min(rect.right(), image.width() - 1); ++x)
        for (int y = std::max(rect.top(), 0); y <= std::min(rect.bottom(), image.height() - 1); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (wantRed ? red(c) : (c.lightness() < 80 && !red(c))) {
                columns.push_back(x);
                break;
            }
        }
    return columns;
}

// A target of the test's own: the accumulator and the PC as register cells, RAM bytes, and a
// record of the writes and focus calls the bar makes.
struct Cells {
    std::uint32_t acc = 0x12;
    std::uint32_t pc = 0x0345;
    std::uint8_t bytes[256] = {};
    std::vector<std::pair<int, std::uint32_t>> writes;
    std::vector<int> focused;
    kvx::TargetReader reader;

    Cells()
    {
        reader.readDataByte = [this](int a) { return kvx::DataByte{bytes[a & 0xFF], true}; };
        reader.writeDataByte = [this](int a, std::uint8_t v) {
            bytes[a & 0xFF] = v;
            return true;
        };
        reader.readRegCell = [this](int selector) { return selector == 0 ? acc : pc; };
        reader.writeRegCell = [this](int selector, std::uint32_t value) {
            writes.emplace_back(selector, value);
            (selector == 0 ? acc : pc) = value;
        };
        reader.focusRegCell = [this](int selector) { focused.push_back(selector); };
    }
};

class RegisterCells : public ::testing::Test {
protected:
    void SetUp() override { kvxtest::qtApp(); }
    Cells cells;
};

TEST_F(RegisterCells, AccumulatorAndPcAreWrittenAsRegisterCells)
{
    kvx::RegisterModel model(cells.reader, kvx::parseRegisterLayout(kvx::kDefaultRegisterSection));
    model.refresh();
    const int acc = row(model, "ACC"), pc = row(model, "PCHL");
    EXPECT_EQ(text(model, acc, 0), "00010010");
    EXPECT_EQ(text(model, pc, 0), "0345");
    ASSERT_TRUE(model.flags(model.index(acc, 0)) & Qt::ItemIsEditable);
    ASSERT_TRUE(model.flags(model.index(pc, 0)) & Qt::ItemIsEditable);
    model.setData(model.index(acc, 0), QStringLiteral("10100101"));
    model.setData(model.index(pc, 0), QStringLiteral("0008"));
    EXPECT_EQ(cells.writes, (std::vector<std::pair<int, std::uint32_t>>{{0, 0xA5}, {1, 0x08}}));
    // The cells show the values read back at once, before any new stop.
    EXPECT_EQ(text(model, acc, 0), "10100101");
    EXPECT_EQ(text(model, pc, 0), "0008");
}

TEST_F(RegisterCells, EditorTakesOnlyTheDigitsOfItsCell)
{
    struct Case {
        const char* item;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"B87", "10x2a01", "1001"},      // binary: 0 and 1 only
        {"I86.2", "a1", "1"},            // a bit: one character
        {"H80", "g3fZ", "3F"},           // hexadecimal, shown in upper case, two characters
        {"S800", "1121", "111"},         // the accumulator in binary
        {"S401", "0x1ab9", "01AB"},      // four hexadecimal digits
    };
    for (const Case& c : cases) {
        const std::vector<kvx::RegRow> rows =
            kvx::parseRegisterLayout(std::string("R=") + c.item + "\n");
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].cells.size(), 1u);
        kvx::CRegCellEdit edit(rows[0].cells[0]);
        QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.text().toStdString(), c.shown) << c.item;
    }
}

TEST_F(RegisterCells, BinaryValueShowsItsChangedBitsInRed)
{
    cells.bytes[0x87] = 0x0F;
    kvx::CRegisterBar bar(nullptr, cells.reader,
                          kvx::parseRegisterLayout("RBANK=B87\nPCHL=S401\nSTK=S4F8\n"));
    bar.resize(300, 200);
    bar.show();
    // The next stop changes bits 7 and 0: 0x0F becomes 0x8E.
    cells.reader.snapshot = [] {
        kvx::TargetSnapshot s;
        s.serial = 2;
        return s;
    };
    cells.bytes[0x87] = 0x8E;
    bar.UpdateValues();
    QApplication::processEvents();
    QTableView* view = bar.view();
    const QImage image = view->viewport()->grab().toImage();
    const QRect r = view->visualRect(view->model()->index(0, 0));
    const qreal scale = image.devicePixelRatio();
    const QRect cell(QPoint(int(r.left() * scale), int(r.top() * scale)),
                     QPoint(int(r.right() * scale), int(r.bottom() * scale)));
    const std::vector<int> redColumns = columnsWhere(image, cell, true);
    const std::vector<int> blackColumns = columnsWhere(image, cell, false);
    ASSERT_FALSE(redColumns.empty());
    ASSERT_FALSE(blackColumns.empty());
    // "10001110": the first and the last digit are red, the six between them black.
    EXPECT_LT(redColumns.front(), blackColumns.front());
    EXPECT_GT(redColumns.back(), blackColumns.back());
    // Nothing red between them: the value is not drawn a second time under the bits.
    for (int column : redColumns)
        EXPECT_TRUE(column < blackColumns.front() || column > blackColumns.back()) << column;
    const std::filesystem::path screens = std::filesystem::path(KVX_BIN_DIR) / ".." / "screens";
    std::filesystem::create_directories(screens);
    EXPECT_TRUE(bar.grab().save(QString::fromStdString((screens / "register_bits.png").string())));

    // The PC cell and a stack pair show their source lines when they take the focus.
    view->setCurrentIndex(view->model()->index(1, 0));
    view->setCurrentIndex(view->model()->index(2, 0));
    view->setCurrentIndex(view->model()->index(0, 0));
    EXPECT_EQ(cells.focused, (std::vector<int>{1, 0xF8}));
}

}  // namespace
