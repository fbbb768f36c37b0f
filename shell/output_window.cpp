// The output window and build-message navigation.
#include "shell/output_window.h"

#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include "ide/build_commands.h"
#include "platform/file_io.h"
#include "res/command_ids.h"
#include "services/shell_services.h"
#include "shell/child_frame.h"
#include "shell/ide_app.h"
#include "shell/main_frame.h"
#include "shell/notify.h"

namespace kvx {

namespace {
// Shows the build messages as rows in an MDI child and turns a double-click on a row into a jump
// to its source. showOutputWindow opens a document from the application's output template, binds
// its view to g_BuildMessages and then sends notification 12, on which the view sets its scroll
// ranges. Painting, saving and clicking read that bound list; rows count from 1 in rowText and
// from 0 in the list itself. The two statics track the open window: the QPointer clears itself
// when the frame is destroyed, while the view pointer has to be cleared by hand.
QPointer<CMDIChildWnd> s_outputFrame;
CErrorView* s_outputView = nullptr;
}  // namespace

CErrorView::CErrorView(CDocument*)
{
    setObjectName("CErrorView");
    setAccessibleName("Output");
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

CErrorView::~CErrorView()
{
    if (m_navigator)
        m_navigator->repaintOutputWindow = nullptr;
    // A closed frame's view is deleted later, when a newer view may already be registered; the
    // comparison keeps that newer pointer.
    if (s_outputView == this)
        s_outputView = nullptr;
}

void CErrorView::bind(CBuildMessageList* navigator)
{
    m_navigator = navigator;
    // The callback captures this view, so it must be set to null before the view goes; a later
    // call would reach a deleted widget.
    navigator->repaintOutputWindow = [this] { viewport()->update(); };
    s_outputView = this;
}

int CErrorView::rowHeight() const
{
    // Painting and double-clicks divide by this height, so text metrics of 0 must still give 1.
    return std::max(1, g_FrameTextMetric.tmHeight + g_FrameTextMetric.tmExternalLeading);
}

int CErrorView::columnCell() const
{
    return g_FrameTextMetric.tmAveCharWidth + 1;
}

std::string CErrorView::rowText(int i) const
{
    // Both counts are checked because entryCount and the list's own length are separate values; a
    // row outside either gives an empty string.
    if (!m_navigator || !m_navigator->list || i < 1 || i > m_navigator->entryCount ||
        i > m_navigator->list->GetCount())
        return {};
    const CMessageEntry& entry = m_navigator->list->GetAt(i - 1);
    if (entry.line == 0)
        return entry.text;
    return entry.file + " Line " + std::to_string(entry.line) + ", " + entry.text;
}

void CErrorView::updateScrollSizes()
{
    // Before bind there is no list to measure, so the content counts as 100 by 100 pixels.
    if (!m_navigator) {
        horizontalScrollBar()->setRange(0, std::max(0, 100 - viewport()->width()));
        verticalScrollBar()->setRange(0, std::max(0, 100 - viewport()->height()));
        return;
    }
    const int width = 200 * columnCell();
    // With 50 entries of 16 pixels the content is 800 high; a viewport of 300 gives a scroll
    // maximum of 500, and content that fits gives 0.
    const int height = m_navigator->entryCount * rowHeight();
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(columnCell());
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(rowHeight());
}

bool CErrorView::event(QEvent* event)
{
    if (event->type() == kIdeNotifyEvent) {
        auto* notify = static_cast<IdeNotifyEvent*>(event);
        if ((notify->wParam & 0xFFFF) == 12) {
            updateScrollSizes();
            notify->result = 0;
        } else {
            notify->result = 1;
        }
        // Codes other than 12 also end here, answered with 1, and do not reach the base class.
        return true;
    }
    return QAbstractScrollArea::event(event);
}

bool CEmptyDoc::OnSaveDocument(const std::string& path)
{
    std::string text;
    for (CView* view : GetViews())
        if (const auto* errors = dynamic_cast<const CErrorView*>(view)) {
            const CBuildMessageList* navigator = errors->navigator();
            // Without a bound list the loop does not run and the file is written empty.
            for (int i = 1; navigator && i <= navigator->entryCount; ++i)
                text += errors->rowText(i) + "\r\n";
            // One view's lines are enough; a second view on the document would add its rows to the
            // same text.
            break;
        }
    if (!kvx::replaceFileBytes(path, text)) {
        Ide_Message_Box("Failed to save document.", MB_ICONEXCLAMATION);
        return false;
    }
    return CDocument::OnSaveDocument(path);
}

void CErrorView::paintEvent(QPaintEvent*)
{
    if (!m_navigator)
        return;
    QPainter painter(viewport());
    // From here on y is a content coordinate: row i starts at (i - 1) * height wherever the window
    // is scrolled.
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QFontMetrics metrics(font());
    const int height = rowHeight();
    // Scrolled to 40 with rows of 16 and a viewport of 100, first is 2 and last is 9, so rows 3 to
    // 9 are drawn, including those cut at either edge.
    const int first = verticalScrollBar()->value() / height;
    const int last = (verticalScrollBar()->value() + viewport()->height()) / height + 1;
    for (int i = first + 1; i <= m_navigator->entryCount && i <= last; ++i) {
        const int y = (i - 1) * height;
        const QString text = QString::fromLocal8Bit(rowText(i).c_str());
        if (i == m_navigator->current) {
            // The current message on the highlight colour (red 0x80, green 0x80, blue 0xFF).
            painter.fillRect(QRect(0, y, metrics.horizontalAdvance(text), height),
                             QColor(0x80, 0x80, 0xFF));
        }
        // drawText takes the baseline, hence the added ascent; it follows fillRect so that the
        // highlight does not cover the text.
        painter.drawText(0, y + metrics.ascent(), text);
    }
}

void CErrorView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollSizes();
}

void CErrorView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QAbstractScrollArea::mouseDoubleClickEvent(event);
    if (!m_navigator || !m_navigator->list)
        return;
    const int y = static_cast<int>(event->position().y()) + verticalScrollBar()->value();
    if (y < 0)
        return;
    // A content position of 40 with rows of 16 gives row 2, the third entry, as this index counts
    // from 0.
    const int row = y / rowHeight();
    if (row >= m_navigator->entryCount || row >= m_navigator->list->GetCount())
        return;
    if (m_navigator->list->GetAt(row).type == 0)
        return;
    // current counts from 1, as paintEvent compares it with its row number.
    m_navigator->current = row + 1;
    m_navigator->ShowCurrent();
}

std::unique_ptr<CDocTemplate> makeOutputTemplate()
{
    return std::make_unique<CDocTemplate>(
        204, "\nOutput\nOutput\n\n.LOG\n\n", [] { return std::make_unique<CEmptyDoc>(); },
        [](CDocument* document) { return new CErrorView(document); }, FrameKind::Plain);
}

CErrorView* outputView()
{
    // A frame that is hidden but not yet deleted counts as closed, here and in showOutputWindow.
    return s_outputFrame && !s_outputFrame->isHidden() ? s_outputView : nullptr;
}

void showOutputWindow(const std::string& title)
{
    // An open window is just brought forward; the title passed in is then not used.
    if (s_outputFrame && !s_outputFrame->isHidden()) {
        if (s_outputFrame->isMinimized())
            s_outputFrame->showNormal();
        s_outputFrame->ActivateFrame();
        return;
    }
    CIdeApp* app = ideApp();
    CDocTemplate* docTemplate = app ? app->outputTemplate() : nullptr;
    if (!docTemplate)
        return;
    CDocument* document = docTemplate->OpenDocumentFile({}, false);
    if (!document)
        return;
    document->SetTitle(title);
    auto* view = dynamic_cast<CErrorView*>(document->GetFirstView());
    if (!view)
        return;
    view->bind(&g_BuildMessages);
    s_outputFrame = view->GetParentFrame();
    s_outputFrame->setWindowIcon(QIcon(":/icons/doc_output.png"));
    s_outputFrame->ActivateFrame();
    // Has to follow bind: sent earlier, it would set the ranges for an unbound view.
    sendNotify(view, 12, 0);
}

void closeOutputWindow()
{
    if (!s_outputFrame)
        return;
    // The frame goes at once; its view is deleted with it later.
    if (s_outputView && s_outputView->navigator())
        s_outputView->navigator()->repaintOutputWindow = nullptr;
    s_outputFrame->CloseWithoutAsking();
    // Cleared at once although the view is deleted later, so that the next showOutputWindow opens
    // a new window.
    s_outputFrame = nullptr;
    s_outputView = nullptr;
}

void bindOutputCommands(CMainFrame& frame)
{
    frame.onCommand(cmd::kViewOutput, [] { showOutputWindow("Output"); });
    frame.onCommand(cmd::kNextBuildMessage, [] { Ide_Next_Build_Message(); });
    frame.onCommand(cmd::kPrevBuildMessage, [] { Ide_Prev_Build_Message(); });
}

}  // namespace kvx
