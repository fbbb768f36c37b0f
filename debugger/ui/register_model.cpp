// The register bar's table model over the published snapshot and the register cells.
#include "debugger/ui/register_model.h"

#include <QColor>
#include <algorithm>

namespace kvx {

namespace {

// Keeps the register bar's cached cell states beside its layout and serves them to a Qt view.
// refresh() is the one place that fills the cache: it takes a snapshot, reads each cell with
// readValue(), turns it into text with format() and finds its marks with changedBits(). data()
// answers from that cache without touching the target, so cells are blank until the first refresh.
// An edit goes through setData() to writeCell() and then back through refresh(), so the text shown
// comes from the target and not from what was typed.
QString hexText(std::uint32_t value, int digits)
{
    // The width is a minimum: 0x3F with 4 digits gives "003F", while a value with more digits than
    // asked for is shown whole. The clamp to 0 matters because a negative width would make arg()
    // pad on the other side.
    return QStringLiteral("%1").arg(value, std::max(digits, 0), 16, QLatin1Char('0')).toUpper();
}

// A selector word at or above this shows a two-part value that the bar keeps itself.
constexpr std::uint32_t kWideSelector = 0x900;
// Selector words from here to kWideSelector show the register in binary.
constexpr std::uint32_t kBinarySelector = 0x800;

}  // namespace

// The reader is kept by reference and must outlive the model. Nothing is read here, so the owner
// has to call refresh() before the cells have texts.
RegisterModel::RegisterModel(const TargetReader& reader, std::vector<RegRow> layout,
                             QObject* parent)
    : QAbstractTableModel(parent), m_reader(reader), m_layout(std::move(layout))
{
    // m_cells gets the same shape as m_layout, row by row and cell by cell. refresh() indexes both
    // with the same numbers and does no bounds check, so a change to the layout's shape would have
    // to resize both.
    m_cells.resize(m_layout.size());
    for (std::size_t r = 0; r < m_layout.size(); ++r) {
        m_cells[r].resize(m_layout[r].cells.size());
        m_columns = std::max(m_columns, static_cast<int>(m_layout[r].cells.size()));
    }
}

int RegisterModel::rowCount(const QModelIndex& parent) const
{
    // A table has no children, so a valid parent has to answer 0 here and in columnCount().
    return parent.isValid() ? 0 : static_cast<int>(m_layout.size());
}

int RegisterModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

const RegisterModel::CellState* RegisterModel::state(int row, int column) const
{
    // Rows differ in length, so the column is checked against its own row and not against
    // m_columns. The free room of a short row therefore gives null.
    if (row < 0 || row >= static_cast<int>(m_cells.size()) || column < 0 ||
        column >= static_cast<int>(m_cells[static_cast<std::size_t>(row)].size()))
        return nullptr;
    return &m_cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

QString RegisterModel::cellText(int row, int column) const
{
    const CellState* cell = state(row, column);
    return cell ? cell->text : QString();
}

bool RegisterModel::cellChanged(int row, int column) const
{
    const CellState* cell = state(row, column);
    return cell && cell->changed;
}

QVariant RegisterModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_layout.size()))
        return {};
    const RegRow& row = m_layout[static_cast<std::size_t>(index.row())];
    // Headings are answered before the cached states are looked at, and just in column 0, where
    // the label stands.
    if (row.heading) {
        if (index.column() != 0)
            return {};
        if (role == Qt::DisplayRole)
            return QString::fromStdString(row.label);
        if (role == kHeadingRole)
            return true;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        if (role == Qt::BackgroundRole)
            return QColor(0xE0, 0xE0, 0xE0);
        return {};
    }
    const CellState* cell = state(index.row(), index.column());
    if (cell == nullptr)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        return cell->text;
    case kChangedRole:
        return cell->changed;
    case kChangedBitsRole:
        // The mask tells which bits differ from the baseline, while kChangedRole tells just
        // whether one does.
        return cell->changedMask;
    case kHeadingRole:
        return false;
    case Qt::ForegroundRole:
        return QColor::fromRgb(cell->changed ? kChangedColour : kValueColour);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

// Finds the layout's description of a cell, where state() finds its cached value. flags() and
// setData() use it to decide whether and how an edit is possible.
const RegCell* RegisterModel::cellAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_layout.size()))
        return nullptr;
    const std::vector<RegCell>& cells = m_layout[static_cast<std::size_t>(index.row())].cells;
    if (index.column() >= static_cast<int>(cells.size()))
        return nullptr;
    return &cells[static_cast<std::size_t>(index.column())];
}

Qt::ItemFlags RegisterModel::flags(const QModelIndex& index) const
{
    const RegCell* cell = cellAt(index);
    if (cell == nullptr) {
        // A heading is drawn as enabled text; the free room of a short row is nothing.
        const bool heading = index.isValid() && index.row() < static_cast<int>(m_layout.size()) &&
                             m_layout[static_cast<std::size_t>(index.row())].heading;
        return heading && index.column() == 0 ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }
    const Qt::ItemFlags shown = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (cell->type == RegCellType::Selector) {
        // The accumulator and the PC are written as register cells, the stack pairs as cells or
        // byte by byte; the two-part form is the bar's own.
        const int selector = cell->selector();
        // These are the selectors for which readValue() has a source; the ones between 1 and 0xF8
        // read as 0 and take no edit.
        const bool known = selector == 0 || selector == 1 || selector >= 0xF8;
        const bool writable =
            known && cell->number < 0x900 &&
            (m_reader.writeRegCell ? true : selector >= 0xF8 && m_reader.canWrite());
        return writable ? shown | Qt::ItemIsEditable : shown;
    }
    // Cells that are plain target bytes need nothing but a reader with a byte writer.
    const bool writable = cell->type != RegCellType::Hidden;
    return writable && m_reader.canWrite() ? shown | Qt::ItemIsEditable : shown;
}

bool RegisterModel::writeCell(const RegCell& cell, const QString& text)
{
    // Surrounding blanks are dropped first, so " 1 " still sets a bit cell.
    const std::string typed = text.trimmed().toStdString();
    const int address = cell.address();
    switch (cell.type) {
    case RegCellType::Bit: {
        // A bit shares its byte with others, so the byte is read, one mask is changed and the
        // whole is written back. With byte 0x81 and mask 0x04, "1" writes 0x85 and "0" writes
        // 0x81.
        const std::uint32_t byte = m_reader.readByte(address).value;
        return m_reader.writeByte(address, typed == "1" ? byte | cell.mask : byte & ~cell.mask);
    }
    case RegCellType::Binary:
        return m_reader.writeByte(address, Dbg_Binary_Text_Value(typed));
    case RegCellType::Hex:
        // writeByte() narrows the value to eight bits, so a typed value of 0x1FF would be stored
        // as 0xFF.
        return m_reader.writeByte(address, hexTextValue(typed));
    case RegCellType::Word:
    case RegCellType::Triple: {
        const std::uint32_t value = hexTextValue(typed);
        const int bytes = cell.type == RegCellType::Word ? 2 : 3;
        bool stored = true;
        // Bytes go out lowest first: 123456 typed into a 24-bit cell writes 0x56, 0x34 and 0x12 to
        // rising addresses. The write stands left of && so that the remaining bytes are still
        // tried after one was refused; swapping the operands would skip them.
        for (int i = 0; i < bytes; ++i)
            stored = m_reader.writeByte(address + i, value >> (8 * i)) && stored;
        return stored;
    }
    case RegCellType::Selector: {
        // A stack pair: the low byte at 0xF0 + 2k, the high byte after it.
        const std::uint32_t word = cell.number & 0xFFFF;
        const std::uint32_t value =
            word >= kBinarySelector ? Dbg_Binary_Text_Value(typed) : hexTextValue(typed);
        // The register-cell writer takes precedence over byte writes, also for the stack pairs. It
        // returns nothing, so the edit counts as stored.
        if (m_reader.writeRegCell) {
            m_reader.writeRegCell(cell.selector(), value);
            return true;
        }
        // Without that writer flags() lets just the stack pairs through, so the selector is at
        // least 0xF8 here. Selector 0xF9 gives low address 0xF2 and high address 0xF3.
        const int low = 0xF0 + 2 * (cell.selector() - 0xF8);
        const bool stored = m_reader.writeByte(low, value);
        return m_reader.writeByte(low + 1, value >> 8) && stored;
    }
    case RegCellType::Hidden:
        return false;
    }
    return false;
}

bool RegisterModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const RegCell* cell = cellAt(index);
    // The editable flag is checked again because setData() can be called without a view;
    // writeCell() itself does not check whether a cell may be written.
    if (role != Qt::EditRole || cell == nullptr || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const bool stored = writeCell(*cell, value.toString());
    // The cells show what the target holds now, whatever it took.
    refresh();
    // The signal follows a refused write too, as some bytes of a wider cell may have been stored.
    // It comes after refresh(), so its receivers find the new texts in the model.
    emit written();
    return stored;
}

QVariant RegisterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Vertical || section < 0 ||
        section >= static_cast<int>(m_layout.size()))
        return {};
    const RegRow& row = m_layout[static_cast<std::size_t>(section)];
    // A heading shows its label in column 0, so its row header stays blank to avoid showing it
    // twice.
    return row.heading ? QString() : QString::fromStdString(row.label);
}

// Returns the raw value, before a mask or number format is applied. A bit cell yields its whole
// byte, and both format() and changedBits() pick out the bit.
std::uint32_t RegisterModel::readValue(const RegCell& cell) const
{
    const int address = cell.address();
    auto byte = [this](int a) -> std::uint32_t { return m_reader.readByte(a).value; };
    switch (cell.type) {
    case RegCellType::Bit:
    case RegCellType::Binary:
    case RegCellType::Hex:
        return byte(address);
    case RegCellType::Word:
        // The low byte comes first: 0x34 followed by 0x12 reads as 0x1234. The shift binds tighter
        // than the |, so no brackets are needed.
        return byte(address) | byte(address + 1) << 8;
    case RegCellType::Triple:
        return byte(address) | byte(address + 1) << 8 | byte(address + 2) << 16;
    case RegCellType::Selector: {
        const int selector = cell.selector();
        // What an edit or a register-cell write changed shows at once; the snapshot is the
        // state of the last stop.
        if ((selector == 0 || selector == 1) && m_reader.readRegCell)
            return m_reader.readRegCell(selector);
        // Without a register-cell reader the value stays that of the last snapshot, which
        // refresh() must have stored before it calls this method.
        if (selector == 0)
            return m_snapshot.accumulator;
        if (selector == 1)
            return m_snapshot.pc;
        if (selector >= 0xF8) {
            // The stack pairs: low byte at 0xF0 + 2k, high byte after it.
            const int low = 0xF0 + 2 * (selector - 0xF8);
            return byte(low) | byte(low + 1) << 8;
        }
        return 0;
    }
    case RegCellType::Hidden:
        return 0;
    }
    return 0;
}

QString RegisterModel::format(const RegCell& cell, std::uint32_t value) const
{
    switch (cell.type) {
    case RegCellType::Bit:
        return (value & cell.mask) != 0 ? QStringLiteral("1") : QStringLiteral("0");
    case RegCellType::Binary:
        return QString::fromStdString(Dbg_Format_Binary(value, 8));
    case RegCellType::Hex:
        return hexText(value, 2);
    case RegCellType::Word:
        return hexText(value, 4);
    case RegCellType::Triple:
        return hexText(value, 6);
    case RegCellType::Selector: {
        const std::uint32_t word = cell.number & 0xFFFF;
        // The selector word chooses the form: below 0x800 hexadecimal in the cell's own width,
        // from 0x800 up to 0x8FF binary, and from 0x900 the two-part form.
        if (word < kBinarySelector)
            return hexText(value, cell.characters());
        if (word < kWideSelector)
            return QString::fromStdString(Dbg_Format_Binary(value, 8));
        // The two-part value is the bar's own and no edit has set it yet.
        return hexText(0, cell.characters() - 8) + hexText(0, 8);
    }
    case RegCellType::Hidden:
        return {};
    }
    return {};
}

std::uint32_t RegisterModel::changedBits(const RegCell& cell, const CellState& state) const
{
    if (!state.hasBaseline)
        return 0;
    // The XOR leaves a 1 where the two values differ: 0x3D against a baseline of 0x3C gives 0x01.
    const std::uint32_t bits = state.value ^ state.baseline;
    switch (cell.type) {
    case RegCellType::Bit:
        // Other bits of the same byte are masked out, so a bit cell is not marked when just its
        // neighbour changed.
        return bits & cell.mask;
    case RegCellType::Binary:
    case RegCellType::Hex:
    case RegCellType::Selector:
        return bits;
    case RegCellType::Word:  // the word and 24-bit cells keep their colour
    case RegCellType::Triple:
    case RegCellType::Hidden:
        return 0;
    }
    return 0;
}

// Marks compare with the value shown at the previous stop. If a cell shows 10 at serial 5 and 12
// at serial 6, its baseline is 10 and it is marked; another refresh at serial 6 keeps the baseline
// and the mark. If serial 7 still reads 12, the baseline becomes 12 and the mark goes.
void RegisterModel::refresh()
{
    const TargetSnapshot next = m_reader.readSnapshot();
    // The serial is compared before m_snapshot is overwritten on the next line; afterwards the two
    // would be equal and no new stop would be noticed.
    const bool newStop = !m_hasSnapshot || next.serial != m_snapshot.serial;
    m_snapshot = next;
    for (std::size_t r = 0; r < m_layout.size(); ++r) {
        for (std::size_t c = 0; c < m_layout[r].cells.size(); ++c) {
            const RegCell& cell = m_layout[r].cells[c];
            CellState& s = m_cells[r][c];
            // The old value must move to the baseline before the new one is read over it. Within
            // one stop the baseline stays, so an edit is marked against the same value as the
            // stop's own changes.
            if (newStop && s.hasValue) {
                s.baseline = s.value;
                s.hasBaseline = true;
            }
            s.value = readValue(cell);
            if (!s.hasValue) {
                // The first value read is what later values and edits compare against.
                s.baseline = s.value;
                s.hasBaseline = true;
                s.hasValue = true;
            }
            s.text = format(cell, s.value);
            s.changedMask = changedBits(cell, s);
            s.changed = s.changedMask != 0;
        }
    }
    m_hasSnapshot = true;
    // The whole table is announced, as any cell may have changed. An empty layout has no last row
    // to name, hence the check.
    if (!m_layout.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, m_columns - 1));
}

}  // namespace kvx
