// The Find and Replace dialogs of the editor view.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class CMEditView;

namespace kvx {
struct FindState;
}

// Find: text (the Find history), whole word, match case, direction; Find Next keeps the
// dialog open, Mark All ends it.
class CFindDialog : public QDialog {
    Q_OBJECT
public:
    CFindDialog(CMEditView* view, const QString& text);
    QComboBox* textBox() const { return m_text; }
    QPushButton* findNextButton() const { return m_findNext; }
    QPushButton* markAllButton() const { return m_markAll; }
    QCheckBox* wholeWordBox() const { return m_whole; }
    QCheckBox* matchCaseBox() const { return m_case; }
    QRadioButton* upButton() const { return m_up; }
    unsigned result() const { return m_result; }

private:
    void findNext();
    void updateButtons();
    CMEditView* m_view;
    QComboBox* m_text;
    QCheckBox* m_whole;
    QCheckBox* m_case;
    QRadioButton* m_up;
    QRadioButton* m_down;
    QPushButton* m_findNext;
    QPushButton* m_markAll;
    bool m_first = true;
    bool m_failed = false;
    unsigned m_result = 0;
};

// Replace: text and replacing text, whole word, match case; Find Next, Replace, Replace All.
class CReplaceDialog : public QDialog {
    Q_OBJECT
public:
    CReplaceDialog(CMEditView* view, const QString& text);
    QComboBox* textBox() const { return m_text; }
    QComboBox* replaceBox() const { return m_replace; }
    QPushButton* findNextButton() const { return m_findNext; }
    QPushButton* replaceButton() const { return m_replaceOne; }
    QPushButton* replaceAllButton() const { return m_replaceAll; }
    QPushButton* cancelButton() const { return m_cancel; }
    QCheckBox* matchCaseBox() const { return m_case; }
    QCheckBox* wholeWordBox() const { return m_whole; }

private:
    void request(unsigned extra);
    CMEditView* m_view;
    QComboBox* m_text;
    QComboBox* m_replace;
    QCheckBox* m_whole;
    QCheckBox* m_case;
    QPushButton* m_findNext;
    QPushButton* m_replaceOne;
    QPushButton* m_replaceAll;
    QPushButton* m_cancel;
    bool m_first = true;
};
