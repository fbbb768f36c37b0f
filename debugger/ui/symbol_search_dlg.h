// The symbol search dialog: the program's code labels, or its RAM symbols for a watch slot, in a
// sorted list under a text field; OK shows the chosen label's source line or fills the slot.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace kvx {

class CSymbolSearchDlg : public QDialog {
    Q_OBJECT
public:
    // The dialog for the mode word of the search (below 0x10000 labels, 0x10000 + n the RAM
    // symbols for watch slot n): the check boxes take the search's option texts and bits.
    CSymbolSearchDlg(int mode, QWidget* parent = nullptr);

    // Empties the list and fills it with every name the search lists.
    void fill();
    // The text of the field (the chosen name, or what the user typed).
    std::string chosenText() const;

    QListWidget* list() const { return m_list; }
    QLineEdit* field() const { return m_field; }
    QCheckBox* option(int n) const { return n == 0 ? m_equAccess : m_bitAccess; }

private:
    void optionClicked(int bit, bool on);

    QLineEdit* m_field = nullptr;
    QListWidget* m_list = nullptr;
    QCheckBox* m_equAccess = nullptr;
    QCheckBox* m_bitAccess = nullptr;
};

}  // namespace kvx

// Runs the search dialog modally for the mode word and applies the choice unless cancelled.
void Dbg_Symbol_Search(int mode);
