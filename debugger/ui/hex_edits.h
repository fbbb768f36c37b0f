// The edit controls with which the debugger's windows take hexadecimal input: CHexDigitEdit for
// the number fields of dialogs, and CHexEdit, the in-place editor over the cursor cell of the
// memory bar, which types in overwrite mode and hands each completed value to its host at once.
#pragma once

#include <QLineEdit>
#include <string>

namespace kvx {

// A field that takes only Backspace and the hexadecimal digits as typed characters; every other
// character (the clipboard's control characters among them) is swallowed. Keys that type
// nothing (arrows, Home, End, Delete) work as in any field.
class CHexDigitEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CHexDigitEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// What the in-place editor asks of the bar it edits over.
class HexEditHost {
public:
    virtual ~HexEditHost() = default;
    // Moves the bar's cursor cell: 0 up, 1 down, 2 left, 3 right.
    virtual void MoveCursor(int direction) = 0;
    // The value typed into the cursor cell, as the edit holds it (upper-case digits).
    virtual void CommitEdit(const std::string& text) = 0;
};

// The memory bar's in-place editor. The bar keeps its two values up to date: the digit count of
// the cursor cell's value and the cell's status (0 no value, 1 unchanged, 2 changed). A cell
// without a value takes nothing but Ctrl+C.
class CHexEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CHexEdit(HexEditHost* host, QWidget* parent = nullptr);

    int digits = 2;
    int status = 0;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onChar(QKeyEvent* event, int c);
    void onKeyDown(QKeyEvent* event);
    void paste();

    HexEditHost* m_host;
};

}  // namespace kvx
