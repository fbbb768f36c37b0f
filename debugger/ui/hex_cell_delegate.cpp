// The hex-dump bar's cell editor: hexadecimal digits only, as many as the cell shows.
#include "debugger/ui/hex_cell_delegate.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace kvx {

QWidget* HexCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName("HexCellEdit");
    edit->setFont(option.font);
    edit->setFrame(false);
    edit->setAlignment(Qt::AlignCenter);
    // A cell shows all the digits its value can have: a byte two, a program word four.
    const int digits = std::max(static_cast<int>(index.data(Qt::EditRole).toString().size()), 1);
    edit->setMaxLength(digits);
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,%1}").arg(digits)), edit));
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const int caret = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(caret);
    });
    return edit;
}

}  // namespace kvx
