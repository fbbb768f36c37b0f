// The output window: an MDI child listing the build messages, the current one highlighted; a
// double-click on a warning or error shows its source line.
#pragma once

#include <QAbstractScrollArea>

#include <memory>
#include <string>

#include "asm/message_list.h"
#include "shell/document.h"

namespace kvx {

class CMainFrame;

// The output window's document: it holds nothing and reads no file.
// The output window's document: it holds nothing of its own; saving it writes the lines the
// window shows, as a text file with CR LF line ends.
class CEmptyDoc : public CDocument {
public:
    bool OnSaveDocument(const std::string& path) override;
};

class CErrorView : public QAbstractScrollArea, public CView {
    Q_OBJECT
public:
    explicit CErrorView(CDocument* document);
    ~CErrorView() override;

    QWidget* GetWidget() override { return this; }
    void Invalidate() override { viewport()->update(); }
    void bind(CBuildMessageList* navigator);
    CBuildMessageList* navigator() const { return m_navigator; }

    int rowHeight() const;
    int columnCell() const;
    // The text of row i (from 1): "file Line n, text", or the text alone without a line.
    std::string rowText(int i) const;
    // Sets the scroll ranges from the entry count and the window size.
    void updateScrollSizes();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CBuildMessageList* m_navigator = nullptr;
};

// The output template (resource 204), kept by the application apart from the document manager.
std::unique_ptr<CDocTemplate> makeOutputTemplate();

// Shows the navigator's output window (activating and restoring an open one, else opening a
// new one with that title).
void showOutputWindow(const std::string& title);
// Closes the output window when it is open.
void closeOutputWindow();
// The open output window's view, or null.
CErrorView* outputView();

// Binds View Output, Next and Previous error to the main frame.
void bindOutputCommands(CMainFrame& frame);

}  // namespace kvx
