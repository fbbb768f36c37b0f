// The table model of a page of the hex-dump bar that the memory access layer serves through its
// access function (debugger/memory_pages.h): the Auto page (two lists of operands, each a name and
// a value column), the Mem Name page (column groups of RAM names beside their bytes) and the hex
// pages (ROM Code: 16 words a row, 64 rows a segment, 32 segments). Values and their "changed since
// the run began" marks come from the access function at every refresh; a typed hexadecimal value
// is written through it, and the cell then shows what was stored.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/memory_pages.h"
#include "debugger/ui/model_roles.h"
#include "debugger/ui/target_reader.h"

namespace kvx {

class PageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    PageModel(const TargetReader& reader, const MEM_PAGE& page, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // A value cell with a value takes a typed hexadecimal value when the reader can write.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    const MEM_PAGE& page() const { return m_page; }
    int segments() const { return m_segments; }
    int segment() const { return m_segment; }
    // Shows another segment of a hex page and reads it.
    void setSegment(int segment);
    // The index the access function takes for a cell; -1 for a name cell.
    int cellIndex(int row, int column) const;
    // Reads the layout (Mem Name), the lists (Auto) and every shown value again.
    void refresh();

signals:
    // A value was written to the target.
    void written();

private:
    struct Cell {
        QString name;
        QString text;
        int status = 0;     // as the access function answered; 0 no value
        bool editable = false;
        bool changed() const { return (status & 0xFFFF) == 2; }
    };
    bool isHexPage() const { return m_page.kind >= 8; }
    bool isListPage() const { return m_page.kind == 2 || m_page.kind == 3; }
    void readLayout();
    void readValues();
    const Cell* cellAt(const QModelIndex& index) const;

    const TargetReader& m_reader;
    const MEM_PAGE& m_page;
    int m_columns = 0;
    int m_rows = 0;
    int m_segments = 0;
    int m_segment = 0;
    int m_digits = 2;
    std::vector<int> m_groupNameWidth;   // Mem Name: per column group
    std::vector<std::vector<QString>> m_names;  // Mem Name: [group][row]
    std::vector<Cell> m_cells;           // by row, then column
};

}  // namespace kvx
