// The hex-dump bar's pages that the memory access layer serves: Auto, Mem Name and ROM Code.
#include "debugger/ui/page_model.h"

#include <QColor>
#include <algorithm>

#include "debugger/register_layout.h"

namespace kvx {

namespace {

// Pads with zeros up to the requested width but never cuts: 0xA with 4 digits gives 000A, while
// 0x1234 with 2 digits still gives 1234.
QString hexText(std::uint32_t value, int digits)
{
    return QStringLiteral("%1").arg(value, std::max(digits, 1), 16, QLatin1Char('0')).toUpper();
}

constexpr int kListRows = 8;
constexpr int kListColumns = 4;
// List pages: the status of a free slot and of a name that did not resolve.
constexpr int kFreeSlot = 3;
constexpr int kUnresolved = 4;

}  // namespace

// Keeps references to both the reader and the page, so they must outlive the model. Nothing is
// read here: cells stay blank until refresh(), and a Mem Name page has no rows or columns before
// then.
PageModel::PageModel(const TargetReader& reader, const MEM_PAGE& page, QObject* parent)
    : QAbstractTableModel(parent), m_reader(reader), m_page(page)
{
    if (isHexPage()) {
        // The format packs the shape, one byte each from the lowest: columns, rows, segments.
        // 0x204010 gives 16 columns, 64 rows and 32 segments; a zero segment byte counts as one
        // segment.
        m_columns = static_cast<int>(page.format & 0xFF);
        m_rows = static_cast<int>((page.format >> 8) & 0xFF);
        m_segments = std::max(1, static_cast<int>((page.format >> 16) & 0xFF));
        // The kind also sets the digits per cell: kind 8 shows 2, kind 10 shows 4.
        m_digits = page.kind - 6;
    } else if (isListPage()) {
        m_columns = kListColumns;
        m_rows = kListRows;
    }
    m_cells.resize(static_cast<std::size_t>(m_rows * m_columns));
}

int PageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int PageModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

// The one mapping from cell to access index, shared by reads, writes and row headings. With 16
// columns and 64 rows, segment 1, row 2, column 3 of a hex page is (64 + 2) * 16 + 3 = 1059. On a
// list page the second list starts at 128, so row 5, column 3 is 133. Mem Name numbers its values
// down each group: with 16 rows, row 2, column 3 is 18.
int PageModel::cellIndex(int row, int column) const
{
    if (isHexPage())
        return (m_segment * m_rows + row) * m_columns + column;
    if (column % 2 == 0)
        return -1;
    const int group = column / 2;
    if (isListPage())
        return row + 128 * group;
    return group * m_rows + row;
}

void PageModel::setSegment(int segment)
{
    // Pages without segments clamp to 0, which is already shown, so the call does nothing for
    // them.
    segment = std::clamp(segment, 0, std::max(m_segments - 1, 0));
    if (segment == m_segment)
        return;
    // Must be set before the read, because cellIndex() takes the segment from here. The row
    // headings depend on it too, hence the header signal below.
    m_segment = segment;
    readValues();
    emit headerDataChanged(Qt::Vertical, 0, std::max(m_rows - 1, 0));
}

// The Mem Name layout: the rows, then per column group the name width n, the value width v, a
// blank and rows x n characters of names (the header text of the memory access layer).
void PageModel::readLayout()
{
    std::int32_t value = 0;
    std::string text;
    m_reader.page(m_page.access, 0, &value, kMemOpInfo, &text);
    // The counts are raw bytes; going through unsigned char keeps values above 127 from turning
    // negative.
    const int rows = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    m_groupNameWidth.clear();
    m_names.clear();
    std::size_t at = 1;
    while (rows > 0 && at + 3 <= text.size()) {
        const int n = static_cast<unsigned char>(text[at]);
        // Steps over the group's two widths and its blank. With 2 rows and n = 3, the first
        // group's names start at offset 4 and the next group at 10.
        at += 3;
        // A group whose names would run past the end of the text is dropped, along with whatever
        // follows it.
        if (n <= 0 || at + static_cast<std::size_t>(rows * n) > text.size())
            break;
        std::vector<QString> names;
        for (int r = 0; r < rows; ++r, at += static_cast<std::size_t>(n))
            names.push_back(QString::fromStdString(text.substr(at, static_cast<std::size_t>(n)))
                                .trimmed());
        m_groupNameWidth.push_back(n);
        m_names.push_back(std::move(names));
    }
    const int columns = 2 * static_cast<int>(m_names.size());
    const int shownRows = m_names.empty() ? 0 : rows;
    // Resets only when the shape changes, so that views keep their selection otherwise. The cells
    // must be resized with it, since readValues() indexes them by the new shape; changed names
    // alone reach the view through its dataChanged.
    if (columns != m_columns || shownRows != m_rows) {
        beginResetModel();
        m_columns = columns;
        m_rows = shownRows;
        m_cells.assign(static_cast<std::size_t>(m_rows * m_columns), Cell{});
        endResetModel();
    }
}

void PageModel::readValues()
{
    // Columns go left to right because a list's value column fills in the name cell to its left,
    // which must already have been cleared.
    for (int c = 0; c < m_columns; ++c) {
        bool columnEnded = false;
        for (int r = 0; r < m_rows; ++r) {
            Cell& cell = m_cells[static_cast<std::size_t>(r * m_columns + c)];
            // Cleared before any early exit, so a row that has emptied since the last read loses
            // its old text.
            cell = Cell{};
            const int index = cellIndex(r, c);
            if (index < 0) {
                // A Mem Name cell; the list pages name their rows from the value's read.
                if (!isListPage())
                    cell.name = m_names[static_cast<std::size_t>(c / 2)][static_cast<std::size_t>(r)];
                continue;
            }
            if (columnEnded)
                continue;
            std::int32_t value = index;
            std::string name;
            const int status = m_reader.page(m_page.access, index, &value, kMemOpRead, &name);
            if (isListPage()) {
                Cell& nameCell = m_cells[static_cast<std::size_t>(r * m_columns + c - 1)];
                // Once a row is empty, the rest of its list is too.
                if (status == 0) {
                    columnEnded = true;
                    continue;
                }
                if (status == kFreeSlot)
                    continue;
                nameCell.name = QString::fromStdString(name);
                // The name stays visible, while the value is left blank and not editable.
                if (status == kUnresolved)
                    continue;
            }
            if ((status & 0xFFFF) == 0)
                continue;
            cell.status = status;
            cell.editable = true;
            // The upper half of the status is the value's width, counted in bits on list pages and
            // in digits on Mem Name. A 9-bit list value needs (9 + 3) / 4 = 3 digits.
            const int width = status >> 16;
            const int digits = isHexPage() ? m_digits : isListPage() ? (width + 3) / 4 : width;
            cell.text = hexText(static_cast<std::uint32_t>(value), digits);
            // A negative value formats as eight digits, so only its low ones are kept: -1 at two
            // digits shows FF.
            if (!isHexPage() && digits < 8 && digits > 0)
                cell.text = cell.text.right(digits);
        }
    }
    if (m_rows > 0 && m_columns > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
}

void PageModel::refresh()
{
    // The layout comes first, as readValues() takes the names and the table size from it.
    if (m_page.kind == 1)
        readLayout();
    if (m_page.kind == 2) {
        // The Auto page collects the operands of the last run and of the code ahead again.
        std::int32_t value = 0;
        m_reader.page(m_page.access, 0, &value, kMemOpInfo);
    }
    readValues();
}

// The pointer refers into m_cells, so it must not be kept across a refresh, which may reallocate
// them.
const PageModel::Cell* PageModel::cellAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns)
        return nullptr;
    return &m_cells[static_cast<std::size_t>(index.row() * m_columns + index.column())];
}

QVariant PageModel::data(const QModelIndex& index, int role) const
{
    const Cell* cell = cellAt(index);
    if (cell == nullptr)
        return {};
    const bool nameCell = cellIndex(index.row(), index.column()) < 0;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        return nameCell ? cell->name : cell->text;
    case kChangedRole:
        return !nameCell && cell->changed();
    case Qt::ForegroundRole:
        return QColor::fromRgb(!nameCell && cell->changed() ? kChangedColour : kValueColour);
    case Qt::TextAlignmentRole:
        return int(nameCell && isListPage() ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant PageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (isHexPage()) {
        // The heading is the index of the row's first cell: segment 1, row 2 of a 64 by 16 page
        // reads 0420.
        if (orientation == Qt::Vertical)
            return section < m_rows ? hexText(static_cast<std::uint32_t>(cellIndex(section, 0)), 4)
                                    : QVariant();
        return section < m_columns ? hexText(static_cast<std::uint32_t>(section), 1) : QVariant();
    }
    if (orientation != Qt::Horizontal || section >= m_columns)
        return {};
    if (m_page.kind == 2)
        return section < 2 ? (section == 0 ? QStringLiteral("Last") : QStringLiteral("Value"))
                           : (section == 2 ? QStringLiteral("Next") : QStringLiteral("Value"));
    return section % 2 == 0 ? QStringLiteral("Name") : QStringLiteral("Value");
}

Qt::ItemFlags PageModel::flags(const QModelIndex& index) const
{
    const Cell* cell = cellAt(index);
    if (cell == nullptr)
        return Qt::NoItemFlags;
    const Qt::ItemFlags shown = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const bool writable = cell->editable && cellIndex(index.row(), index.column()) >= 0;
    return writable && m_reader.canWrite() ? shown | Qt::ItemIsEditable : shown;
}

bool PageModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const std::int32_t typed =
        static_cast<std::int32_t>(hexTextValue(value.toString().toStdString()));
    std::int32_t stored = typed;
    // The access function may replace the value with what was really stored. The refresh then
    // reads the whole page again, and written() is emitted even if the two differ; only the return
    // value tells the caller whether the typed value was kept.
    m_reader.page(m_page.access, cellIndex(index.row(), index.column()), &stored, kMemOpWrite);
    refresh();
    emit written();
    return stored == typed;
}

}  // namespace kvx
