// The editing half of a source view without widgets: caret and selection in display columns,
// the editing primitives, typing with insert and overwrite modes and double-byte characters,
// deletion, line split and join, and undo and redo over the document's shared ring.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "editor/document.h"

// One overwrite-typing flag for all views.
extern int g_OverwriteMode;

namespace kvx {

struct EditPos {
    int column = 0;
    int line = 0;
    bool operator==(const EditPos&) const = default;
    bool operator<(const EditPos& o) const
    {
        return line != o.line ? line < o.line : column < o.column;
    }
};

// Byte offset of a display column in a line: start-aligned (a column inside a tab or a
// double-byte character goes to the character's start) or end-aligned.
int byteAtColumn(std::string_view text, int column, int tabWidth, bool endAligned);
// Display column of a byte offset.
int columnAtByte(std::string_view text, int byte, int tabWidth);
// True for a word character of the assembler's classes (digits, letters, word starts, quotes).
bool isEditWordChar(unsigned char c);

class EditEngine {
public:
    explicit EditEngine(CMEditDoc* doc);

    CMEditDoc* doc;
    bool editable = true;
    bool colouring = true;
    EditPos caret;
    EditPos anchor;
    bool selectionOn = false;
    bool wholeLine = false;
    int rememberedColumn = 0;
    int doubleByteState = 0;
    std::string scratch;
    int removedLines = 0;
    int removedBytes = 0;

    // Called after every edit with the first changed line and whether the line count changed.
    std::function<void(int firstLine, bool linesChanged)> onEdited;

    int lineCount() const { return doc->lines.size(); }
    EDIT_LINE* line(int i) const { return doc->lines.at(i); }
    EDIT_LINE* caretLine();
    int tabWidth() const { return doc->tabWidth > 0 ? doc->tabWidth : 8; }
    int caretByte() const;
    void setCaretByte(int byte);
    // The ordered selection (start, end); whole-line mode gives column 0 of the line after.
    void selectionRange(EditPos& start, EditPos& end) const;
    bool hasSelection() const;
    void clearSelection() { selectionOn = false; wholeLine = false; }

    // Primitives.
    void insertText(std::string_view text, int overwrite);
    void deleteAt(int byteCount, std::string_view replacement = {});
    void insertBlock(std::string_view text);
    void deleteBlock(std::string_view text);
    // The selection's text into the scratch text; cutting removes it (the end line survives).
    bool selectionText(bool cut);
    void splitLine();
    void joinLine();
    void relex(int from, int count);

    // Stores a record at the ring's current position.
    void record(int kind, std::string text1, std::string text2 = {}, EditPos at = {-1, -1});

    // Typing one character: one byte, or the two bytes of a double-byte character. Returns
    // false for characters left to default processing.
    bool typeChar(std::string_view ch, bool shift);
    void backspace(bool ctrl);
    void deleteKey(bool ctrl);
    void cut();
    bool copyText(std::string& out);
    void paste(std::string_view text);
    void selectAll();
    bool undo();
    bool redo();
    bool canUndo() const { return doc->undoCurrent != doc->undoOldest; }
    bool canRedo() const { return doc->undoCurrent != doc->undoNewest; }
    // Puts text at a line (1-based): mode 0 before it with a line break, 1 replacing it, 2 at
    // its start; one undo step.
    void putTextAtLine(int line, std::string_view text, int mode);

    // Movement (the selection rules of the keys are the view's).
    void moveLeft(bool ctrl);
    void moveRight(bool ctrl);
    void moveVertical(int delta);
    void home(bool ctrl);
    void end(bool ctrl);
    // The word under a column by the tip-word rules: [start, end) columns; false for none.
    bool wordAt(int lineIndex, int column, int& start, int& endColumn, std::string& word) const;
    int firstNonBlankColumn(int lineIndex) const;

private:
    void edited(int firstLine, bool linesChanged);
    void setLineText(EDIT_LINE* l, std::string text);
    // The saved-point and out-of-date bookkeeping around one undo or redo step.
    void leaveStep();
    void arriveAtStep();
    void applyUndo(const UNDO_RECORD& r);
    void applyRedo(const UNDO_RECORD& r);
    void moveTo(EditPos p);
};

}  // namespace kvx
