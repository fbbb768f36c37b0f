// The register bar's cell editor and the delegate that paints its binary values bit by bit.
#include "debugger/ui/reg_cell_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include "debugger/ui/model_roles.h"
#include "debugger/ui/register_model.h"

namespace kvx {

bool isBinaryRegCell(const RegCell& cell)
{
    if (cell.type == RegCellType::Binary)
        return true;
    const std::uint32_t word = cell.number & 0xFFFF;
    return cell.type == RegCellType::Selector && word >= 0x800 && word < 0x900;
}

CRegCellEdit::CRegCellEdit(const RegCell& cell, QWidget* parent) : QLineEdit(parent), m_cell(cell)
{
    setObjectName("CRegCellEdit");
    setMaxLength(std::max(cell.characters(), 1));
    setFrame(false);
    setAlignment(Qt::AlignCenter);
}

void CRegCellEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    const bool character = typed.size() == 1 && typed[0].isPrint();
    if (!character) {
        // Backspace, Delete, the arrows, Home, End, Enter and the rest keep their meaning.
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar c = typed[0].toUpper();
    const bool bits = m_cell.type == RegCellType::Bit || isBinaryRegCell(m_cell);
    const bool accepted = bits ? c == QLatin1Char('0') || c == QLatin1Char('1')
                               : c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    if (!accepted)
        return;   // swallowed
    // The cell shows upper-case digits, whatever case was typed.
    QKeyEvent upper(event->type(), event->key(), event->modifiers(), QString(c));
    QLineEdit::keyPressEvent(&upper);
}

RegCellDelegate::RegCellDelegate(RegisterModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

const RegCell* RegCellDelegate::cellAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_model->layout().size()))
        return nullptr;
    const std::vector<RegCell>& cells = m_model->layout()[static_cast<std::size_t>(index.row())].cells;
    if (index.column() >= static_cast<int>(cells.size()))
        return nullptr;
    return &cells[static_cast<std::size_t>(index.column())];
}

QWidget* RegCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    const RegCell* cell = cellAt(index);
    if (cell == nullptr)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* edit = new CRegCellEdit(*cell, parent);
    edit->setFont(option.font);
    return edit;
}

void RegCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<CRegCellEdit*>(editor)) {
        // A typed key replaces the text, as in a cell that had the focus with all selected.
        if (edit->text().isEmpty())
            edit->setText(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void RegCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<CRegCellEdit*>(editor)) {
        model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void RegCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    const RegCell* cell = cellAt(index);
    const std::uint32_t bits = index.data(kChangedBitsRole).toUInt();
    const QString text = index.data(Qt::DisplayRole).toString();
    if (cell == nullptr || !isBinaryRegCell(*cell) || bits == 0 || text.size() != 8) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The frame and the selection as any cell, then the eight bits one by one, bit 7 first.
    // The style draws them from an option without text: the base class's paint would fill the
    // option from the index again and draw the value under the bits.
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    plain.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
    painter->save();
    painter->setFont(option.font);
    const QFontMetrics metrics(option.font);
    const int width = metrics.horizontalAdvance(text);
    int x = option.rect.left() + (option.rect.width() - width) / 2;
    for (int i = 0; i < 8; ++i) {
        const bool changed = (bits >> (7 - i) & 1) != 0;
        painter->setPen(QColor::fromRgb(changed ? kChangedColour : kValueColour));
        const QString digit = text.mid(i, 1);
        painter->drawText(QRect(x, option.rect.top(), metrics.horizontalAdvance(digit),
                                option.rect.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, digit);
        x += metrics.horizontalAdvance(digit);
    }
    painter->restore();
}

}  // namespace kvx
