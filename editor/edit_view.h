// CMEditView: the fixed-pitch view of an editor document with its glyph margin, colouring,
// caret, selection, editing keys, mouse, clipboard, drag and drop and bookmarks; in page mode
// the read-only, uncoloured output page over a line list of its own.
#pragma once

#include <QAbstractScrollArea>
#include <QDrag>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/colour_lexer.h"
#include "editor/document.h"
#include "editor/edit_engine.h"
#include "editor/find.h"

class QPrinter;

class CMEditView : public QAbstractScrollArea, public CEditDocListener {
    Q_OBJECT
public:
    // A source view on a document (null: an output page with its own lines).
    explicit CMEditView(CMEditDoc* doc, QWidget* parent = nullptr);
    ~CMEditView() override;
    // Stops listening to the document, for a view whose document goes before the view's own
    // destructor runs (a framework view that owns its document through another base).
    void detachDocument();

    CMEditDoc* document() const { return m_doc; }
    kvx::EditEngine& engine() { return *m_engine; }
    bool AttachDocument();

    // Layout and positions.
    void layoutView();
    void GotoLine(int n);
    int GotoNumberedLine(int k);
    void CentreOnLine(int line);
    void GotoMarkedLine(int line, int kind);
    int GetCaretLineNumber() const { return m_engine->caret.line + 1; }
    void scrollCaretIntoView();
    void setTopLine(int top);
    int topLine() const { return m_topLine; }
    int leftColumn() const { return m_leftColumn; }
    int fullRows() const { return m_fullRows; }
    int fullColumns() const { return m_fullColumns; }
    int charWidth() const { return m_charWidth; }
    int lineHeight() const { return m_lineHeight; }
    int marginWidth() const { return m_marginWidth; }
    int verticalScale() const { return m_vScale; }
    // The client point of a position's cell (top-left corner).
    QPoint pointOf(int column, int line) const;

    // Commands.
    void copy();
    void cutSelection();
    void pasteClipboard();
    void selectAll();
    void undo();
    void redo();
    void toggleBookmark();
    void nextBookmark();
    void prevBookmark();
    void clearBookmarks();
    void PutTextAtLine(int line, const std::string& text, int mode);
    void ToggleBreakpoint();
    // Find and Replace (their dialogs); Find in Files.
    void runFind();
    void runReplace();
    void runFindInFiles();
    // One request of the find engine with the view's search state; false when nothing was
    // found or replaced.
    bool findRequest(unsigned flags, const std::string& find, const std::string& replace);
    // The Find or Replace dialog while it is open (tests drive it).
    QDialog* activeDialog() const { return m_activeDialog; }

    // Page mode (output pages).
    bool isPage() const { return m_ownLines; }
    void ClearText();
    // IDE_NOTIFY to a page: 0 plain line, -4 next numbered line, -5 clear, -7 multi-line
    // text, any other code a numbered line.
    void notifyPage(int code, const std::string& text);
    std::function<void(int)> jumpHook;
    int numberedLimit = 1000000;
    int currentMessageLine = -1;

    // Shows a text as the window would: the view's own drawing into an image.
    QImage render();

    // Printing: the document's lines on pages, each drawn as the window draws its rows (the
    // fixed font, the colours and the margin glyphs), without the caret and the selection.
    // The number of pages for a printable area of the given size in pixels at dpi.
    int printPageCount(QSize area, double dpi) const;
    // Paints page (0-based) into the area at dpi.
    void printPage(QPainter& p, QSize area, double dpi, int page);
    // Prints the pages of the printer's range; returns the number printed (0 on failure).
    int printDocument(QPrinter& printer);
    // The framework's Print and Print Preview commands.
    void filePrint();
    void filePrintPreview();

    // Runs a drag that a view starts and returns where it ended; the platform's drag loop
    // unless one is given (a test delivers the target's drag events in its place).
    using DragRunner = std::function<Qt::DropAction(QDrag&, Qt::DropActions)>;
    static void setDragRunner(DragRunner runner);

    // Counts the changes of the text, for the readers that keep what they learnt of it.
    int textRevision() const { return m_textRevision; }

    // CEditDocListener.
    void documentReloaded() override;
    void documentRepaint() override;
    void documentNotify(int code) override;
    void documentTitle() override;

signals:
    void caretMoved(int line, int column);
    void titleChanged();
    void nextWindowRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;

    // Hooks of the source view.
    virtual bool handleViewKey(QKeyEvent* e);
    virtual void typeText(const QString& text);

    // What rows are painted with: the window's font and cells, or a printed page's.
    struct PaintGeometry {
        QFont font;
        int charWidth = 8;
        int lineHeight = 16;
        int ascent = 12;
        int margin = 0;        // glyph margin width, 0 for none
        int leftColumn = 0;    // first column shown
        int columns = 1;       // columns that fit, a partly visible one included
        int width = 0;         // right edge of the rows
    };
    PaintGeometry windowGeometry() const;
    void paintMargin(QPainter& p, const PaintGeometry& g, int firstRow, int rows, int height);

    CMEditDoc* m_doc = nullptr;
    std::unique_ptr<CMEditDoc> m_ownDoc;   // the page's own lines
    std::unique_ptr<kvx::EditEngine> m_engine;
    std::unique_ptr<kvx::FindState> m_find;
    QDialog* m_activeDialog = nullptr;
    bool m_ownLines = false;
    int m_numberedCounter = 0;
    bool m_tipShown = false;   // this view showed the data tip now on screen

private:
    void updateScrollBars();
    // Paints line lineIndex at y; the columns from s to e are selected when selecting.
    void paintRow(QPainter& p, const PaintGeometry& g, int y, int lineIndex, bool selecting,
                  const kvx::EditPos& s, const kvx::EditPos& e);
    void drawRun(QPainter& p, const PaintGeometry& g, int x, int y, const std::string& bytes,
                 int cls);
    kvx::EditPos positionAt(QPoint pt, bool& inMargin) const;
    void placeCaretAt(QPoint pt, bool starting);
    void moveKey(int key, Qt::KeyboardModifiers mods);
    bool editKey(QKeyEvent* e);
    bool ctrlShortcut(QKeyEvent* e);
    void afterEdit(int firstLine, bool linesChanged);
    void caretChanged();
    void autoScrollTick();
    void startDrag();
    void pageAppend(const std::string& text, int number);
    void textChanged() { ++m_textRevision; }

    QFont m_font;
    int m_charWidth = 8;
    int m_lineHeight = 16;
    int m_marginWidth = 22;
    int m_topLine = 0;
    int m_leftColumn = 0;
    int m_visibleRows = 1, m_visibleColumns = 1, m_fullRows = 1, m_fullColumns = 1;
    int m_vScale = 1;
    bool m_laidOut = false;
    bool m_caretShown = false;
    bool m_caretBlink = true;
    QTimer m_blink;
    QTimer m_autoScroll;
    int m_autoScrollX = 0;
    int m_autoScrollDir = 0;
    bool m_clickStarting = false;
    bool m_captured = false;
    bool m_dragOver = false;
    bool m_dropAllowed = false;
    bool m_ownDrag = false;
    kvx::EditPos m_dropPos;
    kvx::EditPos m_pressCaret;
    kvx::EditPos m_dragClick;   // where a press inside the selection was
    kvx::EditPos m_savedCaret;
    std::vector<EditColourRun> m_runs;
    int m_textRevision = 0;
};

// The view of every source window, with the build and debugger commands.
class CAsmView;

namespace kvx {
// The editor's fixed font.
QFont editorFont();
// The letter spacing that makes each character of the font advance exactly cell pixels on the
// device (the spacing's own unit depends on the device's resolution, so it is measured).
qreal cellLetterSpacing(QFont font, QPaintDevice* device, int cell);
}  // namespace kvx
