// The editor of the hex-dump bar's value cells: a line edit that takes only hexadecimal digits,
// shown in upper case, and no more of them than the cell shows, so that a typed value can only be
// one the cell can hold.
#pragma once

#include <QStyledItemDelegate>

namespace kvx {

class HexCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

}  // namespace kvx
