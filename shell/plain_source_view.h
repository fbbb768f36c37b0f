// A read-only view of a source file: the source template's view until the editor's view
// replaces it, so that a build message or a program line can be shown.
#pragma once

#include <QPlainTextEdit>

#include <memory>
#include <string>
#include <vector>

#include "shell/document.h"

namespace kvx {

// The file's text, read once at opening.
class CPlainSourceDoc : public CDocument {
public:
    bool OnOpenDocument(const std::string& path) override;
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

class CPlainSourceView : public QPlainTextEdit, public CView, public CSourceLineView {
    Q_OBJECT
public:
    explicit CPlainSourceView(CDocument* document);

    QWidget* GetWidget() override { return this; }
    void OnInitialUpdate() override;
    // It stands in for the assembler-source view: the build commands work while it is active.
    bool IsAsmView() const override { return true; }
    void GotoLine(int line) override;
    void GotoNumberedLine(int line) override { GotoLine(line); }
    // The line the caret stands on, from 1.
    int caretLine() const;
};

// The source template (resource 162) over the plain view.
std::unique_ptr<CDocTemplate> makePlainSourceTemplate();

}  // namespace kvx
