// The symbol search dialog over the symbol services' enumeration.
#include "debugger/ui/symbol_search_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "debugger/symbol_services.h"

namespace kvx {

// Builds a modal picker over a name enumeration kept by the symbol services. The constructor
// starts the search, wires the widgets and calls fill(), which draws the names out one by one;
// clicking an option box changes the shared option bits and fills the list again. Selecting a name
// copies it into the field, and the field's text is what Dbg_Symbol_Search() applies after OK.
CSymbolSearchDlg::CSymbolSearchDlg(int mode, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("搜索符号"));
    std::string option0, option1;
    // The search has to begin before fill() asks for names, and its two texts decide below which
    // boxes are usable.
    Dbg_Symbol_Search_Begin(&mode, &option0, &option1);
    auto* layout = new QVBoxLayout(this);
    m_field = new QLineEdit(this);
    m_list = new QListWidget(this);
    m_list->setSortingEnabled(true);
    layout->addWidget(m_field);
    layout->addWidget(m_list);
    const std::string* texts[] = {&option0, &option1};
    for (int bit = 0; bit < 2; ++bit) {
        auto* box = new QCheckBox(QString::fromStdString(*texts[bit]), this);
        // The label search leaves the boxes without a text; a screen reader still names them.
        box->setAccessibleName(bit == 0 ? QStringLiteral("EQU access")
                                        : QStringLiteral("BIT access"));
        // A box without a text (the label search) is neither shown nor usable.
        const bool used = !texts[bit]->empty();
        // An unused box is hidden rather than left out, so option() returns a real widget in
        // either mode.
        box->setVisible(used);
        box->setEnabled(used);
        // An unused box is shown unchecked, but its bit in g_SymbolSearchOptions is left as it
        // was.
        box->setChecked(used && (g_SymbolSearchOptions & (1 << bit)) != 0);
        connect(box, &QCheckBox::clicked, this, [this, bit](bool on) { optionClicked(bit, on); });
        layout->addWidget(box);
        (bit == 0 ? m_equAccess : m_bitAccess) = box;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // This must be connected before the first fill(), whose selection of row 0 puts the first name
    // into the field.
    connect(m_list, &QListWidget::currentTextChanged, m_field, &QLineEdit::setText);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    fill();
}

void CSymbolSearchDlg::fill()
{
    m_list->clear();
    // Nothing here restarts the enumeration, so a refill depends on it beginning anew once it has
    // returned null.
    while (const char* name = Dbg_Symbol_Search_Next())
        m_list->addItem(QString::fromLocal8Bit(name));
    // The list sorts itself, so row 0 is the first name in sort order and not the first one
    // enumerated. Selecting it replaces text the user had typed.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    else
        m_field->clear();
}

std::string CSymbolSearchDlg::chosenText() const
{
    return m_field->text().toLocal8Bit().toStdString();
}

void CSymbolSearchDlg::optionClicked(int bit, bool on)
{
    // Just the clicked bit changes: with options 3, clearing bit 0 leaves 2. The change is made at
    // once and stays when the dialog is cancelled.
    if (on)
        g_SymbolSearchOptions |= 1 << bit;
    else
        g_SymbolSearchOptions &= ~(1 << bit);
    fill();
}

}  // namespace kvx

void Dbg_Symbol_Search(int mode)
{
    kvx::CSymbolSearchDlg dialog(mode);
    if (dialog.exec() == QDialog::Accepted)
        Dbg_Symbol_Search_Apply(dialog.chosenText());
}
