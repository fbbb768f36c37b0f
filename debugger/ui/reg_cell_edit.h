// The register bar's cell editor and its painting: CRegCellEdit takes only the digits its cell can
// hold (0 and 1 for a bit or binary cell, hexadecimal digits shown in upper case for the others)
// and no more characters than the cell shows; the delegate opens it over a cell, commits it when
// the cell is left, and paints a binary value bit by bit, each bit that changed since the run
// began in dark red and the others in black.
#pragma once

#include <QLineEdit>
#include <QStyledItemDelegate>

#include "debugger/register_layout.h"

namespace kvx {

class RegisterModel;

// A binary cell: type B, or a selector cell whose word is 0x800 to 0x8FF.
bool isBinaryRegCell(const RegCell& cell);

class CRegCellEdit : public QLineEdit {
    Q_OBJECT
public:
    CRegCellEdit(const RegCell& cell, QWidget* parent = nullptr);

    const RegCell& cell() const { return m_cell; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    RegCell m_cell;
};

class RegCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RegCellDelegate(RegisterModel* model, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    const RegCell* cellAt(const QModelIndex& index) const;

    RegisterModel* m_model;
};

}  // namespace kvx
