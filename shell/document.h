// The document/view framework: documents, views, document templates and the document manager.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/cmd_target.h"

class QWidget;

namespace kvx {

class CDocument;
class CDocTemplate;
class CMDIChildWnd;

// A view of a document. The concrete view is a QWidget (often a QAbstractScrollArea) that also
// derives from CView; the frame that holds it owns the widget.
class CView : public CCmdTarget {
public:
    ~CView() override;

    virtual QWidget* GetWidget() = 0;
    CDocument* GetDocument() const { return m_document; }
    CMDIChildWnd* GetParentFrame() const { return m_frame; }

    // Called once the view stands in its frame and its document is loaded.
    virtual void OnInitialUpdate() {}
    // The document changed; the default repaints.
    virtual void OnUpdate(CView* sender);
    // Repaints the whole view (without erasing where the view can).
    virtual void Invalidate();
    // True for the assembler-source view: the build commands are enabled while one is active.
    virtual bool IsAsmView() const { return false; }

private:
    friend class CDocument;
    friend class CDocTemplate;
    CDocument* m_document = nullptr;
    CMDIChildWnd* m_frame = nullptr;
};

// A view that can show a source line: the editor views and the plain source view.
class CSourceLineView {
public:
    virtual ~CSourceLineView() = default;
    // Moves the caret to the line (counted from 1) as the document now numbers it.
    virtual void GotoLine(int line) = 0;
    // Moves the caret to the line whose number, as of the last load or save, is line.
    virtual void GotoNumberedLine(int line) = 0;
};

// A document: a file, its title, its modified flag and its views.
class CDocument : public CCmdTarget {
public:
    // Answers File Close and File Save As.
    CDocument();
    ~CDocument() override;

    const std::string& GetPathName() const { return m_path; }
    // Sets the path and the title (the path's file part); adds it to the recent files.
    void SetPathName(const std::string& path, bool addToRecent = true);
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title);
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }
    CDocTemplate* GetDocTemplate() const { return m_template; }

    const std::vector<CView*>& GetViews() const { return m_views; }
    CView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
    void UpdateAllViews(CView* sender = nullptr);

    // A new, empty document; true on success.
    virtual bool OnNewDocument();
    // Reads the file; false (after its own message) when it cannot.
    virtual bool OnOpenDocument(const std::string& path);
    // Writes the file; false (after its own message) when it cannot. Clears the modified flag.
    virtual bool OnSaveDocument(const std::string& path);
    // Asks whether to save a modified document: Yes saves (false when that fails), No keeps it
    // unsaved, Cancel gives false. An unmodified document answers true at once.
    virtual bool SaveModified();
    // Closes every frame of the document's views and deletes the document.
    virtual void OnCloseDocument();

    // File Close: asks to save a modified document, then closes it (Cancel keeps it open).
    virtual void OnFileClose();
    // File Save As: asks for a name and saves under it; the document takes the new name.
    virtual bool OnFileSaveAs();

    // Saves under the document's path, or asks for one when it has none (Save As).
    bool DoFileSave();
    bool DoSave(const std::string& path);

private:
    friend class CDocTemplate;
    friend class CView;
    void removeView(CView* view);

    std::string m_path;
    std::string m_title;
    bool m_modified = false;
    bool m_closing = false;
    CDocTemplate* m_template = nullptr;
    std::vector<CView*> m_views;
};

// The kind of MDI child frame a template puts its views in.
enum class FrameKind { Source, Plain };

// One kind of document: its strings, its document and view classes and its frame.
class CDocTemplate {
public:
    // The fields of the document string ("\nTARVO\nTARVO-ASM\nAssembly [*.asm]\n.ASM\n...").
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };
    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using ViewFactory = std::function<CView*(CDocument* document)>;

    CDocTemplate(int resourceId, std::string docString, DocumentFactory makeDocument,
                 ViewFactory makeView, FrameKind frame);
    virtual ~CDocTemplate();

    int GetResourceId() const { return m_resourceId; }
    std::string GetDocString(DocStringIndex index) const;
    // True when the path's extension is the template's filter extension (letter case ignored).
    bool MatchesExtension(const std::string& path) const;

    // Opens the file (an empty path: a new document) in a new frame and returns the document;
    // null when it cannot be opened (its message shown).
    virtual CDocument* OpenDocumentFile(const std::string& path, bool makeVisible = true);
    // The documents of this template, in the order opened.
    std::vector<CDocument*> GetDocuments() const;
    // Creates one more view and frame for a document.
    CMDIChildWnd* CreateNewFrame(CDocument* document);

private:
    friend class CDocument;
    void deleteDocument(CDocument* document);

    int m_resourceId;
    std::string m_docString;
    DocumentFactory m_makeDocument;
    ViewFactory m_makeView;
    FrameKind m_frameKind;
    int m_untitledCount = 0;
    std::vector<std::unique_ptr<CDocument>> m_documents;
};

// The templates the application registered, and the opening, finding and saving of documents.
class CIdeDocManager {
public:
    void AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate);
    std::vector<CDocTemplate*> GetTemplates() const;
    void RemoveAll();

    // The document of that path when one is open (paths compared without regard to case).
    CDocument* FindOpenDocument(const std::string& path) const;
    // Activates an open document of that path, else opens it with the template whose extension
    // matches (else the first template). Null when it cannot be opened.
    CDocument* OpenDocumentFile(const std::string& path);
    // The template whose filter extension is ext; an open document of the path is activated
    // with the main frame, else the path is opened with that template.
    CDocument* OpenWithMatchingTemplate(const std::string& path, const std::string& ext);
    // A file dialog for a name: the template's filter, or those of every template, then
    // "All Files (*.*)". True on OK (path then holds the full name).
    bool DoPromptFileName(std::string& path, const std::string& title, bool open,
                          const CDocTemplate* docTemplate) const;
    // Asks every modified document; false when the user cancelled one.
    bool SaveAllModified();
    // Closes every document without asking.
    void CloseAllDocuments();
    // Calls fn for every document of every template, in template and document order.
    void ForEachDocument(const std::function<void(CDocument*)>& fn) const;

    void OnFileNew();
    void OnFileOpen();

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};

// The file dialog behind every file prompt: (title, path in and out, filter in Qt's form, open)
// -> true on OK. Tests install a stand-in; an empty function restores the QFileDialog.
struct FileDialogRequest {
    std::string title;
    std::string path;
    std::string filter;   // "Name (*.ext);;All Files (*)"
    bool open = true;
    std::string okText;
    std::string cancelText;
};
using FileDialogRunner = std::function<bool(FileDialogRequest& request)>;
void setFileDialogRunner(FileDialogRunner runner);
bool runFileDialog(FileDialogRequest& request);

// Compares two paths as the program does: the same file when equal without regard to case.
bool samePath(const std::string& a, const std::string& b);

}  // namespace kvx
