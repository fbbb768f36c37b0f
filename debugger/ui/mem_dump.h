// The memory-dump window: MemDumpDoc holds a whole binary file, MemDump shows it read-only as a
// hex dump of bytes, 16-bit or 32-bit little-endian words with an address column, group bars
// every four cells and a character cursor, and reopens the file as a source on request.
#pragma once

#include <QAbstractScrollArea>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/document.h"

class QMenu;

namespace kvx {

// The document string of the binary file type.
inline constexpr const char* kBinaryDocString =
    "\n\n\nBinary file [*.bin]\n.BIN\nMasm.Document\nMasm Document";
inline constexpr int kBinaryTemplateId = 356;

class MemDumpDoc : public CDocument {
public:
    bool OnNewDocument() override;
    // Reads the whole file; false (after a message) when it cannot be read.
    bool OnOpenDocument(const std::string& path) override;
    // The dump never writes its file.
    bool OnSaveDocument(const std::string& path) override;

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

class MemDump : public QAbstractScrollArea, public CView {
    Q_OBJECT
public:
    explicit MemDump(MemDumpDoc* doc, QWidget* parent = nullptr);

    QWidget* GetWidget() override { return this; }
    void OnInitialUpdate() override;
    void Invalidate() override;

    // Address digits (0: as many as the cell count needs, at least 4) and cell digits 2, 4 or 8.
    void SetFormat(int addressDigits, int cellDigits);
    // Lays the rows out for the window's width, keeping the cursor on its cell.
    void relayout();
    // Another cell format (2, 4 or 8 digits); the cursor stays on the cell holding its byte.
    void changeFormat(int cellDigits);
    // The text of a cell as drawn (" 1A", " 1A2B", ...).
    std::string FormatCell(std::size_t cell) const;
    // The text of a row as drawn: its address and the cells from the left column that fit.
    std::string rowText(int row) const;
    QMenu* buildContextMenu();

    int cellDigits() const { return m_cellDigits; }
    std::size_t cellCount() const { return m_cellCount; }
    int cellsPerRow() const { return m_cellsPerRow; }
    int rowCount() const { return m_rowCount; }
    int topRow() const { return m_topRow; }
    int leftColumn() const { return m_leftColumn; }
    int cursorRow() const { return m_cursorRow; }
    int cursorColumn() const { return m_cursorColumn; }
    int fixedWidth() const { return m_fixedWidth; }
    int visibleCells() const { return m_visibleCells; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The cell under the cursor and the digit within it.
    std::size_t cursorCell(int* digit) const;
    void relayoutAt(std::size_t index, int digit, bool inCells);
    bool rowKey(int key, bool ctrl);
    bool columnKey(int key, bool ctrl);
    void ensureRowVisible();
    void ensureColumnVisible();
    void updateScrollBars();
    void cursorMoved();
    int rowEndColumn() const { return m_fixedWidth + m_cellWidth * m_cellsPerRow; }
    int maxTopRow() const;
    int maxLeftColumn() const;
    std::uint32_t cellValue(std::size_t cell) const;

    const std::vector<std::uint8_t>* m_bytes = nullptr;
    int m_charWidth = 8;
    int m_lineHeight = 16;
    int m_cellDigits = 2;
    int m_cellWidth = 3;
    int m_addressDigits = 4;
    int m_fixedWidth = 5;
    std::size_t m_cellCount = 0;
    int m_cellsPerRow = 16;
    int m_rowCount = 0;
    int m_fullRows = 1;
    int m_visibleCells = 1;
    int m_topRow = 0;
    int m_leftColumn = 0;
    int m_cursorRow = 0;
    int m_cursorColumn = 0;
    bool m_focused = false;
    bool m_caretOn = true;
    bool m_scrolling = false;
    QTimer m_caretBlink;
};

// The binary file template (a plain child frame); the program registers it after the sources.
std::unique_ptr<CDocTemplate> makeMemDumpTemplate();

}  // namespace kvx
