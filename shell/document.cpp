// Documents, views, templates and the document manager.
#include "shell/document.h"

#include <QApplication>
#include <QFileDialog>
#include <QIcon>
#include <QMdiArea>
#include <QWidget>

#include <algorithm>
#include <filesystem>

#include "platform/paths.h"
#include "res/command_ids.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "shell/child_frame.h"
#include "ide/frame_services.h"
#include "shell/recent_files.h"

namespace kvx {

namespace {

// Carries documents from opening to closing. The manager picks a template; the template makes and
// owns the document, loads it, then builds a frame and a view for it. Documents and views hold
// plain pointers to each other, and whichever dies first clears the other's. Closing detaches the
// views and deletes their frames before the template drops the document, so after a close the
// document pointer is dead. The file prompts here go through runFileDialog, which an installed
// runner can replace.
FileDialogRunner s_fileDialogRunner;

std::string upper(std::string text)
{
    // The parameter is unsigned char because std::toupper is undefined for negative values other
    // than EOF, and a plain char outside ASCII can be negative.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Completes the path from the current directory and folds its dots by text alone, so
// "/a/x/../b.asm" becomes "/a/b.asm" and the file need not exist. An empty path stays empty, and a
// failure returns the path unchanged.
std::string absolutePath(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

}  // namespace

// Relative names are completed from the current directory, so the answer can change with it. Two
// empty paths compare equal; callers that search among untitled documents must allow for that.
bool samePath(const std::string& a, const std::string& b)
{
    return upper(absolutePath(a)) == upper(absolutePath(b));
}

// ---- views ----------------------------------------------------------------------------------

CView::~CView()
{
    // The pointer is already null when the document closed first. Otherwise this view was closed
    // on its own, and removeView may delete the document with it.
    if (m_document)
        m_document->removeView(this);
}

void CView::OnUpdate(CView*)
{
    Invalidate();
}

void CView::Invalidate()
{
    GetWidget()->update();
}

// ---- documents ------------------------------------------------------------------------------

static std::string qtFilter(const CDocTemplate& t)
{
    const std::string name = t.GetDocString(CDocTemplate::filterName);
    const std::string ext = t.GetDocString(CDocTemplate::filterExt);
    if (name.empty() || ext.empty())
        return {};
    std::string lower = ext;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Both letter cases are listed so that a case-sensitive match finds either. With the name
    // "Assembly [*.asm]" and the extension ".ASM" the result is "Assembly [*.asm] (*.asm *.ASM)".
    return name + " (*" + lower + " *" + upper(ext) + ")";
}


CDocument::CDocument()
{
    onCommand(cmd::kFileClose, [this] { OnFileClose(); });
    onCommand(cmd::kFileSaveAs, [this] { OnFileSaveAs(); });
}

CDocument::~CDocument()
{
    // A view may outlive its document. With its pointer cleared, its destructor does not call
    // removeView on a freed object.
    for (CView* view : m_views)
        view->m_document = nullptr;
}

void CDocument::SetPathName(const std::string& path, bool addToRecent)
{
    // Stored in absolute form, so that a later change of the current directory does not change
    // which file the document means.
    m_path = absolutePath(path);
    SetTitle(Ide_Path_File_Part(m_path));
    if (addToRecent)
        addToRecentFileList(m_path);
}

void CDocument::SetTitle(const std::string& title)
{
    m_title = title;
    for (CView* view : m_views)
        if (view->m_frame)
            view->m_frame->setWindowTitle(QString::fromStdString(title));
    // The main frame's title names the active document.
    Ide_Update_Frame_Title();
}

void CDocument::OnFileClose()
{
    if (SaveModified())
        OnCloseDocument();
}

bool CDocument::OnFileSaveAs()
{
    return DoSave({});
}

void CDocument::UpdateAllViews(CView* sender)
{
    // A null sender equals no view, so then every view is updated.
    for (CView* view : m_views)
        if (view != sender)
            view->OnUpdate(sender);
}

// The base versions of new, open and save touch no file: they clear the modified flag and report
// success. Reading and writing are left to the derived classes.
bool CDocument::OnNewDocument()
{
    m_modified = false;
    return true;
}

bool CDocument::OnOpenDocument(const std::string&)
{
    m_modified = false;
    return true;
}

bool CDocument::OnSaveDocument(const std::string&)
{
    m_modified = false;
    return true;
}

bool CDocument::SaveModified()
{
    if (!m_modified)
        return true;
    // A document that was never saved has no path, so the question names it by its title.
    const std::string name = m_path.empty() ? m_title : m_path;
    switch (Ide_Message_Box("Save changes to " + name + "?", MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
        return false;
    case IDYES:
        return DoFileSave();
    // No lets the caller go on but leaves m_modified set, so a later call asks again.
    default:
        return true;
    }
}

bool CDocument::DoFileSave()
{
    return DoSave(m_path);
}

bool CDocument::DoSave(const std::string& path)
{
    std::string target = path;
    if (target.empty()) {
        // The proposed name lies in the document's folder.
        std::string proposed = m_title;
        if (!m_path.empty())
            proposed = m_path;
        FileDialogRequest request{"Save As", proposed, {}, false, {}, {}};
        if (m_template)
            request.filter = qtFilter(*m_template);
        // The separator is needed only after a template's filter, which is empty when the template
        // lacks a filter name or extension. With one, the result reads "Assembly [*.asm] (*.asm
        // *.ASM);;All Files (*.*) (*)".
        request.filter += (request.filter.empty() ? "" : ";;") + std::string("All Files (*.*) (*)");
        if (!runFileDialog(request))
            return false;
        target = request.path;
    }
    // The new path is taken over only after the write succeeded, so a failed Save As leaves the
    // document under its old name.
    if (!OnSaveDocument(target))
        return false;
    // Saving under the same name skips the title and the recent files. A name that differs only in
    // letter case counts as the same, so the old spelling stays.
    if (!samePath(target, m_path))
        SetPathName(target);
    return true;
}

void CDocument::OnCloseDocument()
{
    // Keeps removeView from deleting the document when the last view goes; that is left to the end
    // of this method, after the loop is done with it.
    m_closing = true;
    // removeView erases from m_views, so the loop walks a copy.
    const std::vector<CView*> views = m_views;
    for (CView* view : views) {
        CMDIChildWnd* frame = view->m_frame;
        view->m_document = nullptr;
        // The view is detached before its frame is deleted. The frame takes the view with it, and
        // the view's destructor would otherwise call back into this document.
        removeView(view);
        if (frame)
            delete frame;   // deletes the view's widget with it
    }
    // deleteDocument destroys this object, so no member may be touched after it.
    if (m_template)
        m_template->deleteDocument(this);
}

// Also called from a view's destructor. Unless m_closing is set, removing the last view deletes
// this document, so the caller must not use the document afterwards.
void CDocument::removeView(CView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
    view->m_document = nullptr;
    // A document lives as long as it has views.
    if (m_views.empty() && !m_closing && m_template)
        m_template->deleteDocument(this);
}

// ---- templates ------------------------------------------------------------------------------

CDocTemplate::CDocTemplate(int resourceId, std::string docString, DocumentFactory makeDocument,
                           ViewFactory makeView, FrameKind frame)
    : m_resourceId(resourceId),
      m_docString(std::move(docString)),
      m_makeDocument(std::move(makeDocument)),
      m_makeView(std::move(makeView)),
      m_frameKind(frame)
{
}

CDocTemplate::~CDocTemplate()
{
    // Frames and views go first, so that no view outlives its document.
    while (!m_documents.empty()) {
        CDocument* document = m_documents.back().get();
        document->OnCloseDocument();
        // OnCloseDocument normally removes the entry itself through deleteDocument. If the same
        // document is still last, it is dropped here so that the loop moves on. The old pointer is
        // only compared, not followed, since its object may be gone.
        if (!m_documents.empty() && m_documents.back().get() == document)
            m_documents.pop_back();
    }
}

std::string CDocTemplate::GetDocString(DocStringIndex index) const
{
    // Fields are separated by line feeds, and index says how many to skip. In
    // "\nTARVO\nTARVO-ASM\nAssembly [*.asm]\n.ASM\n", index 0 gives an empty field, 2 gives
    // "TARVO-ASM" and 4 gives ".ASM". An index past the last field gives an empty string.
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = m_docString.find('\n', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    const std::size_t end = m_docString.find('\n', start);
    return m_docString.substr(start, end == std::string::npos ? end : end - start);
}

bool CDocTemplate::MatchesExtension(const std::string& path) const
{
    const std::string ext = GetDocString(filterExt);
    if (ext.empty())
        return false;
    return Ide_Path_Ext_In_List(path, {ext}) != 0;
}

// Returns a separate list, so a caller can close documents, which changes m_documents, while
// walking it.
std::vector<CDocument*> CDocTemplate::GetDocuments() const
{
    std::vector<CDocument*> documents;
    for (const auto& document : m_documents)
        documents.push_back(document.get());
    return documents;
}

namespace {

// Each kind of document shows its own picture in the corner of its frames.
QIcon documentIcon(int resourceId)
{
    switch (resourceId) {
    case 162: return QIcon(QStringLiteral(":/icons/doc_source.png"));
    case 204: return QIcon(QStringLiteral(":/icons/doc_output.png"));
    case 356: return QIcon(QStringLiteral(":/icons/doc_binary.png"));
    default: return QIcon(QStringLiteral(":/icons/app.png"));
    }
}

}  // namespace

CMDIChildWnd* CDocTemplate::CreateNewFrame(CDocument* document)
{
    CMDIChildWnd* frame = m_frameKind == FrameKind::Source
                              ? static_cast<CMDIChildWnd*>(new CChd2Frame)
                              : static_cast<CMDIChildWnd*>(new CChildFrame);
    CView* view = m_makeView(document);
    // The links are set only after the factory returns. While the view is being constructed
    // GetDocument still gives null, and the factory's argument is the way to the document.
    view->m_document = document;
    view->m_frame = frame;
    document->m_views.push_back(view);
    frame->SetView(view);
    frame->setWindowIcon(documentIcon(m_resourceId));
    frame->setWindowTitle(QString::fromStdString(document->GetTitle()));
    if (QMdiArea* area = mdiArea())
        area->addSubWindow(frame);
    return frame;
}

CDocument* CDocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible)
{
    // The document is entered before it loads, so that a failed load can drop it through
    // deleteDocument.
    m_documents.push_back(m_makeDocument());
    CDocument* document = m_documents.back().get();
    document->m_template = this;
    if (path.empty()) {
        const std::string base = GetDocString(fileNewName);
        // The number grows per template and is not reused after a close: with the base "TARVO-ASM"
        // the titles run TARVO-ASM1, TARVO-ASM2 and so on.
        document->SetTitle((base.empty() ? std::string("Untitled") : base) +
                           std::to_string(++m_untitledCount));
        if (!document->OnNewDocument()) {
            deleteDocument(document);
            return nullptr;
        }
    } else {
        if (!document->OnOpenDocument(path)) {
            deleteDocument(document);
            return nullptr;
        }
        // Set only after the load succeeded, so a file that cannot be read does not enter the
        // recent files.
        document->SetPathName(path);
    }
    CMDIChildWnd* frame = CreateNewFrame(document);
    frame->GetActiveView()->OnInitialUpdate();
    if (makeVisible)
        frame->ActivateFrame();
    return document;
}

void CDocTemplate::deleteDocument(CDocument* document)
{
    const auto it = std::find_if(m_documents.begin(), m_documents.end(),
                                 [document](const auto& d) { return d.get() == document; });
    if (it == m_documents.end())
        return;
    // The entry leaves the list before the document is destroyed at the end of this method, so
    // code run by its destructor no longer finds it there.
    std::unique_ptr<CDocument> owned = std::move(*it);
    m_documents.erase(it);
}

// ---- document manager -----------------------------------------------------------------------

void CIdeDocManager::AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate)
{
    m_templates.push_back(std::move(docTemplate));
}

std::vector<CDocTemplate*> CIdeDocManager::GetTemplates() const
{
    std::vector<CDocTemplate*> templates;
    for (const auto& t : m_templates)
        templates.push_back(t.get());
    return templates;
}

void CIdeDocManager::RemoveAll()
{
    // Destroys the templates from the last added to the first, an order that vector::clear does
    // not promise.
    while (!m_templates.empty())
        m_templates.pop_back();
}

void CIdeDocManager::ForEachDocument(const std::function<void(CDocument*)>& fn) const
{
    // GetDocuments hands out a copy, so fn may close the document it is given, but not another one
    // of the same template that is still to come.
    for (const auto& t : m_templates)
        for (CDocument* document : t->GetDocuments())
            fn(document);
}

CDocument* CIdeDocManager::FindOpenDocument(const std::string& path) const
{
    CDocument* found = nullptr;
    ForEachDocument([&](CDocument* document) {
        // The walk cannot stop early, so the first match is kept. Untitled documents are passed
        // over, because their empty path would equal an empty path searched for.
        if (!found && !document->GetPathName().empty() && samePath(document->GetPathName(), path))
            found = document;
    });
    return found;
}

static void activateDocument(CDocument* document)
{
    if (CView* view = document->GetFirstView())
        if (CMDIChildWnd* frame = view->GetParentFrame()) {
            if (frame->isMinimized())
                frame->showNormal();
            frame->ActivateFrame();
        }
}

CDocument* CIdeDocManager::OpenDocumentFile(const std::string& path)
{
    if (CDocument* open = FindOpenDocument(path)) {
        activateDocument(open);
        return open;
    }
    if (m_templates.empty())
        return nullptr;
    CDocTemplate* chosen = m_templates.front().get();
    for (const auto& t : m_templates)
        if (t->MatchesExtension(path)) {
            chosen = t.get();
            break;
        }
    return chosen->OpenDocumentFile(path);
}

// Looks only at the first template with this extension and only among its own documents. The same
// file may therefore be open under another template as well, which lets Edit_Reopen_As show it in
// a second form. An extension no template has gives null.
CDocument* CIdeDocManager::OpenWithMatchingTemplate(const std::string& path,
                                                    const std::string& ext)
{
    for (const auto& t : m_templates) {
        if (upper(t->GetDocString(CDocTemplate::filterExt)) != upper(ext))
            continue;
        for (CDocument* document : t->GetDocuments())
            if (samePath(document->GetPathName(), path)) {
                activateDocument(document);
                return document;
            }
        return t->OpenDocumentFile(path);
    }
    return nullptr;
}

bool CIdeDocManager::DoPromptFileName(std::string& path, const std::string& title, bool open,
                                      const CDocTemplate* docTemplate) const
{
    std::string filter;
    auto add = [&filter](const std::string& f) {
        // A template without a filter name or extension adds nothing, so no stray separator
        // appears.
        if (f.empty())
            return;
        if (!filter.empty())
            filter += ";;";
        filter += f;
    };
    if (docTemplate)
        add(qtFilter(*docTemplate));
    else
        for (const auto& t : m_templates)
            add(qtFilter(*t));
    add("All Files (*.*) (*)");
    FileDialogRequest request{title, path, filter, open, {}, {}};
    // path is written only after OK; on Cancel the caller keeps its old value.
    if (!runFileDialog(request))
        return false;
    path = request.path;
    return true;
}

bool CIdeDocManager::SaveAllModified()
{
    bool ok = true;
    // Once one document answers false, whether by Cancel or by a failed save, the rest are skipped
    // without a question. Those saved before it stay saved.
    ForEachDocument([&ok](CDocument* document) {
        if (ok && !document->SaveModified())
            ok = false;
    });
    return ok;
}

void CIdeDocManager::CloseAllDocuments()
{
    for (const auto& t : m_templates)
        for (CDocument* document : t->GetDocuments())
            document->OnCloseDocument();
}

void CIdeDocManager::OnFileNew()
{
    if (!m_templates.empty())
        m_templates.front()->OpenDocumentFile({});
}

void CIdeDocManager::OnFileOpen()
{
    std::string path;
    if (DoPromptFileName(path, "Open", true, nullptr))
        OpenDocumentFile(path);
}

// ---- file dialog ----------------------------------------------------------------------------

void setFileDialogRunner(FileDialogRunner runner)
{
    s_fileDialogRunner = std::move(runner);
}

bool runFileDialog(FileDialogRequest& request)
{
    if (s_fileDialogRunner)
        return s_fileDialogRunner(request);
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title),
                       QString::fromStdString(request.path),
                       QString::fromStdString(request.filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // AnyFile lets a save name a file that does not exist yet, while opening insists on an
    // existing one.
    dialog.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!request.okText.empty())
        dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.okText));
    if (!request.cancelText.empty())
        dialog.setLabelText(QFileDialog::Reject, QString::fromStdString(request.cancelText));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    request.path = dialog.selectedFiles().front().toStdString();
    return true;
}

}  // namespace kvx
