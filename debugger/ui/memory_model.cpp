// The hex-dump bar's models: the data-memory page and the watch slots.
#include "debugger/ui/memory_model.h"

#include <algorithm>

#include "debugger/register_layout.h"

namespace kvx {

namespace {

// Pads with zeros to the given digits but does not shorten a longer value: 10 with two digits
// gives 0A.
QString hexText(std::uint32_t value, int digits)
{
    return QStringLiteral("%1").arg(value, std::max(digits, 0), 16, QLatin1Char('0')).toUpper();
}

QColor valueColour(bool changed)
{
    return QColor::fromRgb(changed ? kChangedColour : kValueColour);
}

// The value behind a watch slot's reference, read through the target reader.
struct RefValue {
    // False leaves the slot's value text empty and keeps the slot from being marked or edited.
    bool valid = false;
    std::uint32_t value = 0;
    int width = 0;      // in bits
    bool marks = true;  // program words never count as changed
};

// The top three bits of a reference choose its space, and the low 16 bits are the address in the
// byte and bit-field spaces. Bit fields also keep the lowest bit's number in bits 16 to 19 and the
// width less one in bits 20 to 23.
RefValue readRef(MEM_REF ref, const TargetReader& reader, const TargetSnapshot& snapshot)
{
    RefValue v;
    if (ref >= 0xC0000000u)  // free, unresolved and the invalid spaces
        return v;
    const int address = static_cast<int>(ref & 0xFFFF);
    switch (ref >> 29) {
    case 0:
    case 3: {
        const DataByte byte = reader.readByte(address);
        v.valid = byte.real;
        v.value = byte.value;
        v.width = 8;
        return v;
    }
    case 1:
        // Without a ROM reader the value stays invalid. The ROM address takes all 29 bits below
        // the space number.
        if (reader.readRomWord) {
            v.valid = true;
            v.value = reader.readRomWord(ref & 0x1FFFFFFF);
            v.width = 16;
            v.marks = false;
        }
        return v;
    case 2:
    case 5: {
        const DataByte byte = reader.readByte(address);
        const int bit = static_cast<int>((ref >> 16) & 15);
        v.width = static_cast<int>((ref >> 20) & 15) + 1;
        v.valid = byte.real;
        // Reference 0x40320010 is space 2, address 0x10, bit 2, width 4. With the byte 0xB4 there,
        // the shift gives 0x2D and the mask leaves 0xD.
        v.value = (std::uint32_t{byte.value} >> bit) & ((1u << v.width) - 1);
        return v;
    }
    case 4:
        v.valid = true;
        // The accumulator comes from the snapshot, not from a memory read.
        v.value = snapshot.accumulator;
        v.width = 8;
        return v;
    default:
        return v;
    }
}

}  // namespace

// --- the data-memory page ---

MemoryModel::MemoryModel(const TargetReader& reader, QObject* parent)
    : QAbstractTableModel(parent), m_reader(reader), m_cells(kColumns * kRows * kSegments)
{
}

int MemoryModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows; columnCount follows the
    // same rule.
    return parent.isValid() ? 0 : kRows;
}

int MemoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

// Counts through the segments before the current one, then its rows. The result is both the target
// address and the index into m_cells, which holds all segments.
int MemoryModel::addressAt(int row, int column) const
{
    return (m_segment * kRows + row) * kColumns + column;
}

QVariant MemoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Values come from the cells cached by readSegment; painting does not read the target.
    const Cell& cell = m_cells[static_cast<std::size_t>(addressAt(index.row(), index.column()))];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        // The cell editor takes its digit limit from the length of this text, so the padding to
        // two digits is what lets a small value be replaced by a two-digit one.
        return cell.real ? hexText(cell.value, 2) : QString();
    case kChangedRole:
        return cell.changed();
    case Qt::ForegroundRole:
        return valueColour(cell.changed());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant MemoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Vertical)
        return section < kRows ? hexText(static_cast<std::uint32_t>(addressAt(section, 0)), 4)
                               : QVariant();
    return section < kColumns ? hexText(static_cast<std::uint32_t>(section), 1) : QVariant();
}

Qt::ItemFlags MemoryModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags shown = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const bool real =
        m_cells[static_cast<std::size_t>(addressAt(index.row(), index.column()))].real;
    // Editing needs both a real cell and a target that can be written at this moment. setData asks
    // these flags again before it writes.
    return real && m_reader.canWrite() ? shown | Qt::ItemIsEditable : shown;
}

bool MemoryModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const std::string typed = value.toString().toStdString();
    const bool stored =
        m_reader.writeByte(addressAt(index.row(), index.column()), hexTextValue(typed));
    // The page is read back whether or not the write succeeded, so the cells show what the target
    // reports and not what was typed. The baseline is left alone.
    readSegment();
    emit written();
    return stored;
}

void MemoryModel::setSegment(int segment)
{
    segment = std::clamp(segment, 0, kSegments - 1);
    if (segment == m_segment)
        return;
    // The new segment must be set before readSegment, which finds its addresses through it. Cells
    // of the segment left behind keep their values and baselines.
    m_segment = segment;
    readSegment();
    emit headerDataChanged(Qt::Vertical, 0, kRows - 1);
}

void MemoryModel::readSegment()
{
    const int first = addressAt(0, 0);
    for (int a = first; a < first + kRows * kColumns; ++a) {
        Cell& cell = m_cells[static_cast<std::size_t>(a)];
        const DataByte byte = m_reader.readByte(a);
        if (!cell.read) {
            // The first value read is what later values and edits compare against.
            cell.baseline = byte.value;
            cell.hasBaseline = byte.real;
            cell.read = true;
        }
        cell.value = byte.value;
        cell.real = byte.real;
    }
    emit dataChanged(index(0, 0), index(kRows - 1, kColumns - 1));
}

void MemoryModel::refresh()
{
    const TargetSnapshot snapshot = m_reader.readSnapshot();
    // A new serial, or the first refresh, turns the last read values into baselines. This must
    // come before readSegment overwrites them: a cell read as 05 and now 07 gets baseline 05, and
    // later refreshes with the same serial keep it.
    if (!m_hasSnapshot || snapshot.serial != m_serial) {
        // Cells of all segments take part, although only the current segment is read again. Unread
        // cells are left out and get their baseline at their first read.
        for (Cell& cell : m_cells)
            if (cell.read) {
                cell.baseline = cell.value;
                cell.hasBaseline = cell.real;
            }
        m_serial = snapshot.serial;
        m_hasSnapshot = true;
    }
    readSegment();
}

// --- the watch slots ---

WatchModel::WatchModel(const TargetReader& reader, QObject* parent)
    : QAbstractTableModel(parent), m_reader(reader)
{
}

int WatchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kRows;
}

int WatchModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QString WatchModel::valueText(int slot) const
{
    if (slot < 0 || slot >= kWatchSlots || !m_slots[static_cast<std::size_t>(slot)].valid)
        return {};
    const Slot& s = m_slots[static_cast<std::size_t>(slot)];
    // The width in bits is rounded up to whole digits: 1 bit shows one digit, 5 bits two, 16 bits
    // four.
    return hexText(s.value, (s.width + 3) / 4);
}

bool WatchModel::valueChanged(int slot) const
{
    return slot >= 0 && slot < kWatchSlots && m_slots[static_cast<std::size_t>(slot)].changed;
}

QVariant WatchModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int slot = slotAt(index.row(), index.column());
    const Slot& s = m_slots[static_cast<std::size_t>(slot)];
    // Name and value columns alternate, starting with a name, and the slot comes from slotAt for
    // either kind.
    const bool nameColumn = index.column() % 2 == 0;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        return nameColumn ? QString::fromStdString(s.name) : valueText(slot);
    case kChangedRole:
        return !nameColumn && s.changed;
    case Qt::ForegroundRole:
        return valueColour(!nameColumn && s.changed);
    case Qt::TextAlignmentRole:
        return int(nameColumn ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant WatchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= kColumns)
        return {};
    return section % 2 == 0 ? QStringLiteral("Name") : QStringLiteral("Value");
}

namespace {

// The spaces of the references whose value a typed edit can replace: a RAM byte (0, 3) and a bit
// field (2, 5). The accumulator is changed by the session's own commands, program words only by
// the ROM patches.
bool writableSpace(MEM_REF ref)
{
    const MEM_REF space = ref >> 29;
    // References from 0xC0000000 up are spaces 6 and 7, which readRef does not read either.
    return ref < 0xC0000000u && space != 1 && space != 4;
}

}  // namespace

Qt::ItemFlags WatchModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags shown = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Slot& s = m_slots[static_cast<std::size_t>(slotAt(index.row(), index.column()))];
    // Only a value column whose slot was readable at the last refresh can be edited; names cannot.
    const bool writable = index.column() % 2 == 1 && s.valid && writableSpace(s.ref);
    return writable && m_reader.canWrite() ? shown | Qt::ItemIsEditable : shown;
}

bool WatchModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const MEM_REF ref = m_slots[static_cast<std::size_t>(slotAt(index.row(), index.column()))].ref;
    const int address = static_cast<int>(ref & 0xFFFF);
    std::uint32_t byte = hexTextValue(value.toString().toStdString());
    const MEM_REF space = ref >> 29;
    if (space == 2 || space == 5) {
        const int bit = static_cast<int>((ref >> 16) & 15);
        const int width = static_cast<int>((ref >> 20) & 15) + 1;
        const std::uint32_t field = ((1u << width) - 1) << bit;
        // Writes go by whole bytes, so the bits around the field are taken from a fresh read. With
        // 0xB4 in memory, bit 2, width 4 and 5 typed, the mask is 0x3C, 0x80 is kept and 0x14
        // added, giving 0x94. The mask also cuts typed bits that exceed the field.
        byte = (m_reader.readByte(address).value & ~field) | ((byte << bit) & field);
    }
    const bool stored = m_reader.writeByte(address, byte);
    // While the serial is the same, this refresh keeps the baselines, so an edited value that
    // differs from its baseline shows as changed.
    refresh();
    emit written();
    return stored;
}

void WatchModel::refresh()
{
    const TargetSnapshot snapshot = m_reader.readSnapshot();
    const bool newStop = !m_hasSnapshot || snapshot.serial != m_serial;
    m_serial = snapshot.serial;
    m_hasSnapshot = true;
    for (int i = 0; i < kWatchSlots; ++i) {
        Slot& s = m_slots[static_cast<std::size_t>(i)];
        // At a new serial the slot's previous contents become the baseline, before the lines below
        // overwrite them. The reference is saved as well, so that a slot pointed elsewhere since
        // then is not compared with the old place's value.
        if (newStop) {
            s.hasBaseline = s.valid;
            s.baseline = s.value;
            s.baselineRef = s.ref;
        }
        s.ref = g_WatchRefs[i];
        s.name = s.ref == kMemRefFree ? std::string() : g_WatchNames[i];
        const RefValue v = readRef(s.ref, m_reader, snapshot);
        s.valid = v.valid;
        s.value = v.value;
        s.width = v.width;
        // A slot that watches a place for the first time compares against its first value.
        if (!s.hasBaseline || s.baselineRef != s.ref) {
            // A place that cannot be read gets no baseline, so the first value read there later
            // becomes the baseline and is not marked as changed.
            s.hasBaseline = v.valid;
            s.baseline = v.value;
            s.baselineRef = s.ref;
        }
        // Program words have marks off and are not shown as changed, even when they differ from
        // the baseline.
        s.changed = v.valid && v.marks && s.hasBaseline && s.value != s.baseline;
    }
    emit dataChanged(index(0, 0), index(kRows - 1, kColumns - 1));
}

}  // namespace kvx
