// The read-only source view.
#include "shell/plain_source_view.h"

#include <QFontDatabase>
#include <QTextBlock>

#include <optional>
#include <string>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/shell_services.h"
#include "shell/ide_app.h"
#include "shell/main_frame.h"

namespace kvx {

// Loads a source file whole into its document and shows it in a read-only text view that can jump
// to a line. The document reads the bytes at opening, and OnInitialUpdate later decodes them and
// fills the view, so the document must have been opened by then. Callers count lines from 1, while
// Qt's text blocks count from 0.
bool CPlainSourceDoc::OnOpenDocument(const std::string& path)
{
    // Only a regular file is read: a folder or a FIFO gets the open message at once.
    std::optional<std::string> text = readWholeFile(resolvePath(path));
    // A failed read returns before m_text and the modified flag are touched.
    if (!text) {
        Ide_Message_Box("Can't open the select file !!", MB_ICONQUESTION);
        return false;
    }
    m_text = std::move(*text);
    SetModifiedFlag(false);
    return true;
}

CPlainSourceView::CPlainSourceView(CDocument*)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        const QTextCursor cursor = textCursor();
        // Column and line are both passed counting from 0, unlike caretLine.
        Ide_Show_Line_Col(cursor.positionInBlock(), cursor.blockNumber());
    });
}

void CPlainSourceView::OnInitialUpdate()
{
    const auto* document = dynamic_cast<CPlainSourceDoc*>(GetDocument());
    if (!document)
        return;
    // Sources are CR LF text; the view shows them as lines.
    QString text = QString::fromLocal8Bit(document->text().data(),
                                          static_cast<qsizetype>(document->text().size()));
    text.replace("\r\n", "\n");
    setPlainText(text);
}

void CPlainSourceView::GotoLine(int line)
{
    const QTextBlock block = this->document()->findBlockByNumber(std::max(0, line - 1));
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    setTextCursor(cursor);
    centerCursor();
    setFocus();
}

int CPlainSourceView::caretLine() const
{
    return textCursor().blockNumber() + 1;
}

std::unique_ptr<CDocTemplate> makePlainSourceTemplate()
{
    return std::make_unique<CDocTemplate>(
        162, kSourceDocString, [] { return std::make_unique<CPlainSourceDoc>(); },
        [](CDocument* document) { return new CPlainSourceView(document); }, FrameKind::Source);
}

}  // namespace kvx
