// The Find in Files dialog.
#pragma once

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;

class CFindInFilesDialog : public QDialog {
    Q_OBJECT
public:
    CFindInFilesDialog(QWidget* parent, const QString& text, const QString& defaultFolder);
    // 0x1 | match case | whole word | subfolders | page 2 after Find with a text and types;
    // 0 otherwise.
    std::uint32_t result() const { return m_result; }
    QString text() const;

    QComboBox* textBox() const { return m_text; }
    QComboBox* typesBox() const { return m_types; }
    QComboBox* folderBox() const { return m_folder; }
    QListWidget* folderList() const { return m_list; }
    QPushButton* findButton() const { return m_find; }
    QCheckBox* subfoldersBox() const { return m_sub; }
    QCheckBox* page2Box() const { return m_page2; }

    // The folder list's operations (its buttons, keys and double click).
    void newFolder();
    void replaceFolder();
    void deleteFolder();
    void moveFolder(int direction);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void updateFind();
    void accepted();
    // Browses for a folder that the list does not hold yet; empty when cancelled.
    QString browseNewFolder();
    QComboBox* m_text;
    QComboBox* m_types;
    QComboBox* m_folder;
    QCheckBox* m_whole;
    QCheckBox* m_case;
    QCheckBox* m_sub;
    QCheckBox* m_page2;
    QListWidget* m_list;
    QPushButton* m_find;
    std::uint32_t m_result = 0;
};
