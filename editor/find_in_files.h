// Find in Files: the search worker over a folder tree, the two find-result pages (and the
// second output page's text) that list the hits, cancelling and waiting without blocking the
// user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include <QObject>

class CMEditView;
class QWidget;
class QTabWidget;

struct FIND_IN_FILES_STATE {
    std::string findText;
    std::string currentFile;
    int currentLine = 0;
    int hitCount = 0;
    std::uint32_t flags = 0;
};

extern FIND_IN_FILES_STATE g_FindInFilesState;
extern std::atomic<int> g_FindInFilesRunning;

// Starts a search (flags: whole word 0x4, match case 0x8, subfolders 0x40, page 2 0x800) with
// the folders and types of the histories, after cancelling a running one.
void Edit_Start_Find_In_Files(std::uint32_t flags, const std::string& text);
// Stops a running search and waits for its end, the user-interface thread's events running.
void Edit_Cancel_Find_In_Files();

namespace kvx {

// The output pages the editor fills: find-result page 1 and page 2 (which also takes the
// second output page's text). The shell's output window may host them; without it they live in
// a tab widget of their own.
class EditOutputPages : public QObject {
    Q_OBJECT
public:
    static EditOutputPages& instance();
    CMEditView* page(int n);   // 1 or 2
    QTabWidget* host();
    // Makes page n the current target, clears it and brings it to the front.
    void selectTarget(int n);
    // IDE_NOTIFY to the current target page (from any thread: a worker waits for the
    // user-interface thread to take it).
    void send(int code, const std::string& text);
    void runOnUiThread(const std::function<void()>& fn);
    int target() const { return m_target; }
    // Forgets the pages (tests; the pages are deleted with their host).
    void reset();
    // Called once with the pages' host when it is made: the program puts it into its main
    // frame; without it the host is a window of its own.
    void setHostPlacer(std::function<void(QTabWidget*)> place) { m_placeHost = std::move(place); }

private:
    EditOutputPages();
    CMEditView* m_pages[2] = {nullptr, nullptr};
    QTabWidget* m_host = nullptr;
    int m_target = 1;
    std::function<void(QTabWidget*)> m_placeHost;
};

// Installs the editor's services for the engines: build marks, text put at a line, saving a
// view's document, the second output page.
void installEditorServices();

}  // namespace kvx
