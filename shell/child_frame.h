// MDI child frames: the frame of a view inside the main frame's MDI area. CChd2Frame holds the
// source views, CChildFrame the output window and other plain views.
#pragma once

#include <QMdiSubWindow>

#include "shell/cmd_target.h"

class QMdiArea;

namespace kvx {

class CView;

class CMDIChildWnd : public QMdiSubWindow, public CCmdTarget {
    Q_OBJECT
public:
    explicit CMDIChildWnd(QWidget* parent = nullptr);
    ~CMDIChildWnd() override;

    CView* GetActiveView() const { return m_view; }
    void SetView(CView* view);
    // Shows the frame in the MDI area (maximised, minimised or normal as the frame decides)
    // and activates it.
    virtual void ActivateFrame();
    // Closes the frame without the save question (the document is closing).
    void CloseWithoutAsking();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CView* m_view = nullptr;
    bool m_noQuestion = false;
};

// The frame of the assembler sources: the first one opened while no child is active opens
// maximised; later ones follow the active child's state.
class CChd2Frame : public CMDIChildWnd {
    Q_OBJECT
public:
    using CMDIChildWnd::CMDIChildWnd;
    void ActivateFrame() override;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// The plain child frame (output window, memory dump).
class CChildFrame : public CMDIChildWnd {
    Q_OBJECT
public:
    using CMDIChildWnd::CMDIChildWnd;
};

// The MDI area every frame opens in (set by the main frame; tests set their own).
void setMdiArea(QMdiArea* area);
QMdiArea* mdiArea();
// The frame of the active MDI child, or null.
CMDIChildWnd* activeChildFrame();

}  // namespace kvx

// 1 while the last activated MDI view is an assembler-source view (kept with the build
// commands, which read it without a window).
extern int g_AsmViewActive;
// While the active source frame is maximised, shows the frame of every open view without
// activating it (the source frames call it when their maximised state changes).
void Ide_Show_All_Frames();
// Called when a child frame is activated, with its view (or null).
void Ide_Note_Active_View(kvx::CView* view);
