// The option dialogs of the database chips: the per-family code-option dialog and the
// simulation-options dialog, each a row of radio-button pairs in group boxes.
#pragma once

#include <QDialog>

#include <vector>

#include "codegen/chip_option_dialogs.h"

class QRadioButton;

class CChipOptionDlg : public QDialog {
    Q_OBJECT
public:
    // A template of the per-family dialog (1490 to 1493) or of the simulation options (267).
    explicit CChipOptionDlg(int templateId, QWidget* parent = nullptr);

    // Data exchange: every pair the template has (integer not -1) checks its button.
    void load(const kvx::ChipOptionPairs& pairs);
    void save(kvx::ChipOptionPairs& pairs) const;

    // The two buttons of a pair's group (the group's caption, as the template names it), or
    // null when the template has no such group.
    QRadioButton* button(const char* group, int index) const;

private:
    struct Pair {
        const char* group;
        int kvx::ChipOptionPairs::*value;
        QRadioButton* buttons[2];
    };
    void addPair(const char* group, int kvx::ChipOptionPairs::*value, const char* first,
                 const char* second, class QBoxLayout* into);

    int m_template;
    std::vector<Pair> m_pairs;
};

namespace kvx {

// Runs a dialog on the pairs: 1 on OK (the pairs hold the choices), 2 on Cancel.
int runChipOptionWindow(int templateId, ChipOptionPairs& pairs);

}  // namespace kvx
