// The table models of the hex-dump bar: the data memory as a hex page (16 bytes a row, 16 rows a
// segment, 32 segments) and the 16 watch slots as the Watch page lays them out (two groups of eight
// rows, each a name column and a value column). Values are read through the target reader when the
// bar refreshes; a value that differs from the one shown at the previous published snapshot is
// marked changed (kChangedRole) until the next one.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/memory_access.h"
#include "debugger/ui/model_roles.h"
#include "debugger/ui/target_reader.h"
#include "debugger/watch_slots.h"

namespace kvx {

class MemoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 16;
    static constexpr int kRows = 16;
    static constexpr int kSegments = 32;

    explicit MemoryModel(const TargetReader& reader, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // A cell shows "%02X" of its byte, blank for an address the chip lacks.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Rows are headed by the address of their first byte, columns by the low digit.
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // A real cell takes a typed hexadecimal byte when the reader can write; the cell then shows
    // what the target stored.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    int segment() const { return m_segment; }
    // Shows another segment (0 to 31), reading its bytes.
    void setSegment(int segment);
    int addressAt(int row, int column) const;
    // Reads the snapshot and the shown segment again. Only the shown segment is read, so a byte
    // compares against the last value it showed before the present stop.
    void refresh();

signals:
    // A byte was written to the target.
    void written();

private:
    struct Cell {
        std::uint8_t value = 0;
        std::uint8_t baseline = 0;
        bool real = false;
        bool read = false;
        bool hasBaseline = false;
        bool changed() const { return real && hasBaseline && value != baseline; }
    };
    void readSegment();

    const TargetReader& m_reader;
    std::vector<Cell> m_cells;  // by data address
    int m_segment = 0;
    std::uint32_t m_serial = 0;
    bool m_hasSnapshot = false;
};

class WatchModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRows = kWatchSlots / 2;
    static constexpr int kColumns = 4;

    explicit WatchModel(const TargetReader& reader, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // Columns 0 and 2 show the names of slots row and row + 8, columns 1 and 3 their values in as
    // many hexadecimal digits as the value's width needs; a free slot is blank, a name that did not
    // resolve shows no value.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // The value of a slot that watches a RAM byte or a bit field takes a typed hexadecimal value
    // when the reader can write (a field keeps the other bits of its byte).
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The slot a cell shows.
    static int slotAt(int row, int column) { return row + kRows * (column / 2); }
    QString valueText(int slot) const;
    bool valueChanged(int slot) const;
    // Reads the slots and their values again.
    void refresh();

signals:
    // A watched value was written to the target.
    void written();

private:
    struct Slot {
        std::string name;
        MEM_REF ref = kMemRefFree;
        bool valid = false;
        std::uint32_t value = 0;
        int width = 0;
        std::uint32_t baseline = 0;
        MEM_REF baselineRef = kMemRefFree;
        bool hasBaseline = false;
        bool changed = false;
    };

    const TargetReader& m_reader;
    std::array<Slot, kWatchSlots> m_slots;
    std::uint32_t m_serial = 0;
    bool m_hasSnapshot = false;
};

}  // namespace kvx
