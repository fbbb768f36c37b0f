// MDI child frames.
#include "shell/child_frame.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QPointer>

#include "shell/document.h"

// Hosts views in frames inside one shared MDI area, which setMdiArea supplies; without it the
// lookups give null and the frame functions skip the area's part. A frame gets its view through
// SetView, then ActivateFrame shows and focuses it. A source frame's state change leads to
// Ide_Show_All_Frames, and its closing can clear g_AsmViewActive.
void Ide_Note_Active_View(kvx::CView* view)
{
    g_AsmViewActive = view && view->IsAsmView() ? 1 : 0;
}

void Ide_Show_All_Frames()
{
    QMdiArea* area = kvx::mdiArea();
    QMdiSubWindow* active = area ? area->activeSubWindow() : nullptr;
    if (!active || !active->isMaximized())
        return;
    for (QMdiSubWindow* w : area->subWindowList())
        if (w != active && !w->isVisible())
            w->show();
    // Showing the other frames can shift the activation, so the frame that was active at the start
    // is put back.
    area->setActiveSubWindow(active);
}

namespace kvx {

namespace {
// QPointer turns null when the area is destroyed, so mdiArea() never returns a dangling pointer.
QPointer<QMdiArea> s_mdiArea;
}

void setMdiArea(QMdiArea* area)
{
    s_mdiArea = area;
}

QMdiArea* mdiArea()
{
    return s_mdiArea.data();
}

CMDIChildWnd* activeChildFrame()
{
    QMdiArea* area = mdiArea();
    return area ? dynamic_cast<CMDIChildWnd*>(area->activeSubWindow()) : nullptr;
}

CMDIChildWnd::CMDIChildWnd(QWidget* parent) : QMdiSubWindow(parent)
{
    // An accepted close also deletes the frame, so pointers to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
}

CMDIChildWnd::~CMDIChildWnd() = default;

void CMDIChildWnd::SetView(CView* view)
{
    // The view must not be null: its widget is fetched at once, and setWidget makes the frame its
    // parent.
    m_view = view;
    setWidget(view->GetWidget());
}

void CMDIChildWnd::ActivateFrame()
{
    show();
    if (QMdiArea* area = mdiArea())
        area->setActiveSubWindow(this);
    if (m_view)
        m_view->GetWidget()->setFocus();
}

void CMDIChildWnd::CloseWithoutAsking()
{
    // Must be set before close(), which runs closeEvent before it returns.
    m_noQuestion = true;
    close();
}

void CMDIChildWnd::closeEvent(QCloseEvent* event)
{
    // Closing the frame of a document's last view closes the document: ask to save first.
    CDocument* document = m_view ? m_view->GetDocument() : nullptr;
    // The tests run left to right, so SaveModified is reached only for the last view: with two
    // views open, closing one asks nothing.
    if (!m_noQuestion && document && document->GetViews().size() == 1 &&
        !document->SaveModified()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

void CChd2Frame::ActivateFrame()
{
    QMdiArea* area = mdiArea();
    QMdiSubWindow* active = area ? area->activeSubWindow() : nullptr;
    if (active == this)
        active = nullptr;
    // No active child yet counts as a maximised one, so the first source opens maximised.
    if (!active || active->isMaximized())
        showMaximized();
    else
        show();
    CMDIChildWnd::ActivateFrame();
}

void CChd2Frame::changeEvent(QEvent* event)
{
    CMDIChildWnd::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Ide_Show_All_Frames();
}

void CChd2Frame::closeEvent(QCloseEvent* event)
{
    CMDIChildWnd::closeEvent(event);
    // An ignored event means the save question stopped the close; the frame stays, and so must the
    // flag.
    if (!event->isAccepted())
        return;
    QMdiArea* area = mdiArea();
    const bool othersLeft =
        area && std::any_of(area->subWindowList().cbegin(), area->subWindowList().cend(),
                            [this](QMdiSubWindow* w) { return w != this && w->isVisible(); });
    if (!othersLeft)
        g_AsmViewActive = 0;
}

}  // namespace kvx
