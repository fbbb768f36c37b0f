// The register bar's table model: one row per line of the register layout (a group heading or a
// labelled row of cells), one column per cell of the widest row. Every value is read through the
// target reader when the bar refreshes; a cell whose value differs from the one it showed at the
// previous published snapshot is marked changed until the next one.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <vector>

#include "debugger/register_layout.h"
#include "debugger/ui/model_roles.h"
#include "debugger/ui/target_reader.h"

namespace kvx {

class RegisterModel : public QAbstractTableModel {
    Q_OBJECT
public:
    RegisterModel(const TargetReader& reader, std::vector<RegRow> layout,
                  QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // The RAM cells and the stack pairs take edits when the reader can write; the accumulator and
    // the PC are changed by the session's own commands.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes a typed text by the cell's type (a bit cell: "1" sets its bit, anything else clears
    // it; binary and hexadecimal texts read as far as their digits go, nothing readable as 0),
    // then reads every cell again and announces the write; false when the target refused a byte.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Reads the snapshot and every cell again. At a snapshot of a new serial the values shown so
    // far become the ones the next marks compare against.
    void refresh();

    const std::vector<RegRow>& layout() const { return m_layout; }
    const TargetSnapshot& snapshot() const { return m_snapshot; }
    QString cellText(int row, int column) const;
    // The layout's cell under a model index; null for a heading or the free room of a row.
    const RegCell* cellAtIndex(const QModelIndex& index) const { return cellAt(index); }
    bool cellChanged(int row, int column) const;

signals:
    // A cell's value was written to the target.
    void written();

private:
    struct CellState {
        std::uint32_t value = 0;
        std::uint32_t baseline = 0;
        bool hasValue = false;
        bool hasBaseline = false;
        bool changed = false;
        std::uint32_t changedMask = 0;
        QString text;
    };

    const CellState* state(int row, int column) const;
    std::uint32_t readValue(const RegCell& cell) const;
    QString format(const RegCell& cell, std::uint32_t value) const;
    std::uint32_t changedBits(const RegCell& cell, const CellState& state) const;
    const RegCell* cellAt(const QModelIndex& index) const;
    bool writeCell(const RegCell& cell, const QString& text);

    const TargetReader& m_reader;
    std::vector<RegRow> m_layout;
    std::vector<std::vector<CellState>> m_cells;  // by row, then cell
    int m_columns = 1;
    TargetSnapshot m_snapshot;
    bool m_hasSnapshot = false;
};

}  // namespace kvx
