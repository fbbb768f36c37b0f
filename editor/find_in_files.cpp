// Find in Files: worker, output pages, cancelling.
#include "editor/find_in_files.h"

#include <QApplication>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "editor/asm_view.h"
#include "editor/file_search.h"
#include "editor/find.h"
#include "editor/markers.h"
#include "platform/paths.h"
#include "res/thread_calls.h"
#include "services/editor_services.h"
#include "services/shell_services.h"
#include "sim/editor_keys.h"

// Searches the folders named by the histories on a worker thread and lists the hits on one of two
// output pages, which the engines also reach through installed services. A start first ends the
// previous search, then clears the target page and launches the worker, which hands its page
// changes to the user-interface thread. The running flag serves both as the state of the search
// and as its cancel signal. The done event tells a waiting canceller that the worker needs that
// thread no more.
FIND_IN_FILES_STATE g_FindInFilesState;
std::atomic<int> g_FindInFilesRunning{0};

namespace {

// Stays joinable after the worker function has returned, so it must be joined before a new thread
// is assigned; assigning over a joinable std::thread terminates the program.
std::thread s_worker;

// The first entry of a history, empty for none.
std::string firstEntry(const SEARCH_HISTORY& h)
{
    return h.entries.empty() ? std::string() : h.entries.front();
}

// Hits waiting to be handed to the user-interface thread, which takes them in batches (one
// blocking call per batch rather than per hit).
struct PendingHit {
    std::string file;
    int line;
    std::string shown;
};
thread_local std::vector<PendingHit> t_pending;
constexpr std::size_t kHitBatch = 256;

void flushHits()
{
    if (t_pending.empty())
        return;
    std::vector<PendingHit> batch;
    // The hits move to a local because t_pending, named on the user-interface thread, would be
    // that thread's own list. Capturing the local by reference relies on the call waiting.
    batch.swap(t_pending);
    kvx::EditOutputPages::instance().runOnUiThread([&batch] {
        kvx::EditOutputPages& pages = kvx::EditOutputPages::instance();
        for (const PendingHit& h : batch) {
            // Only a hit that the result list accepts is counted and shown, so the total matches
            // the lines sent.
            if (Edit_Add_Find_Result(h.file.c_str(), h.line)) {
                ++g_FindInFilesState.hitCount;
                pages.send(h.line, h.shown);
            }
        }
        // A hit's code is its line number, for which send does not repaint, so the whole batch is
        // painted once here.
        if (CMEditView* v = pages.page(pages.target()))
            v->viewport()->update();
    });
}

// With 600 hits, batches go out at the 256th and the 512th, and the worker's final flush sends the
// other 88.
void addHit(const std::string& file, int line, std::string_view text)
{
    t_pending.push_back({file, line, kvx::findResultLine(file, line, text)});
    if (t_pending.size() >= kHitBatch)
        flushHits();
}

void findInFilesWorker(std::uint32_t flags, std::string text)
{
    kvx::EditOutputPages& pages = kvx::EditOutputPages::instance();
    pages.runOnUiThread([flags, text] {
        Edit_Select_Find_List((flags & kFindPage2) ? 2 : 1);
        g_FindInFilesState.hitCount = 0;
        kvx::EditOutputPages::instance().send(0, "Searching for '" + text + "' ...");
    });
    // Only the newest type and folder entries are used, but all of the additional folders.
    const std::vector<std::string> types = kvx::findInFilesPatterns(firstEntry(g_TypeHistory));
    const std::vector<std::string> further(g_AddFolderHistory.entries.begin(),
                                           g_AddFolderHistory.entries.end());
    for (const std::string& folder : kvx::findInFilesFolders(
             firstEntry(g_FolderHistory), further, flags & kFindSubfolders)) {
        if (!g_FindInFilesRunning)
            break;
        kvx::searchFolderTree(kvx::resolvePath(folder), types, text, flags, g_FindInFilesRunning,
                              [](const std::string& file, int line, std::string_view bytes) {
                                  if (g_FindInFilesRunning)
                                      addHit(file, line, bytes);
                              });
    }
    // A cancelled search lists nothing more.
    if (g_FindInFilesRunning)
        flushHits();
    else
        t_pending.clear();
    // Read once, so that the closing lines agree on one outcome even if a cancel arrives
    // meanwhile.
    const bool cancelled = !g_FindInFilesRunning;
    pages.runOnUiThread([cancelled, text] {
        Edit_Select_Find_List(0);
        kvx::EditOutputPages& p = kvx::EditOutputPages::instance();
        const int hits = g_FindInFilesState.hitCount;
        if (cancelled)
            p.send(0, "Canceled");
        else if (hits > 0)
            p.send(0, std::to_string(hits) + " occurrence(s) have been found.");
        else
            p.send(0, "Cannot find the string '" + text + "'.");
        if (hits > 0 && !cancelled)
            p.send(-4, {});
        if (CMEditView* v = p.page(p.target()))
            v->viewport()->update();
    });
    // Both steps follow the last page call. A canceller that finds the flag already 0 goes
    // straight to join, which cannot deadlock because the worker no longer waits for its thread.
    g_FindInFilesRunning = 0;
    g_FindInFilesDone.set();
}

}  // namespace

void Edit_Cancel_Find_In_Files()
{
    if (g_FindInFilesRunning) {
        g_FindInFilesRunning = 0;
        // The worker may be waiting for this thread to take a page line: keep its events
        // running while waiting.
        while (!g_FindInFilesDone.wait(std::chrono::milliseconds(5)))
            if (kvx::onUiThread() && QCoreApplication::instance() != nullptr)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Also reached when the search ended by itself, since its thread still has to be joined.
    if (s_worker.joinable())
        s_worker.join();
}

void Edit_Start_Find_In_Files(std::uint32_t flags, const std::string& text)
{
    // The old worker must be gone before the page is cleared and the state replaced, or its late
    // lines would mix with the new hits.
    Edit_Cancel_Find_In_Files();
    g_FindInFilesState.flags = flags;
    g_FindInFilesState.findText = text;
    kvx::EditOutputPages::instance().selectTarget((flags & kFindPage2) ? 2 : 1);
    Edit_Save_All_Modified();
    g_FindInFilesRunning = 1;
    // An event still set from the last search would end a cancel's wait at once, leaving it
    // blocked in join while the worker waits for this thread.
    g_FindInFilesDone.reset();
    s_worker = std::thread(findInFilesWorker, flags, text);
}

namespace kvx {

EditOutputPages::EditOutputPages() = default;

EditOutputPages& EditOutputPages::instance()
{
    static EditOutputPages* pages = new EditOutputPages;
    return *pages;
}

QTabWidget* EditOutputPages::host()
{
    if (m_host == nullptr) {
        m_host = new QTabWidget;
        m_host->setObjectName(QStringLiteral("FindInFilesPages"));
        m_host->setWindowTitle(QStringLiteral("Output"));
        m_host->resize(700, 240);
        for (int n = 1; n <= 2; ++n) {
            auto* page = new CMEditView(nullptr, m_host);
            // The hook runs long after the loop, so n is captured by value.
            page->jumpHook = [n](int number) {
                (n == 1 ? g_FindPane1Marks : g_FindPane2Marks).Goto(number);
            };
            m_pages[n - 1] = page;
            m_host->addTab(page, n == 1 ? QStringLiteral("Find in Files 1")
                                        : QStringLiteral("Find in Files 2"));
        }
        // The pages are children of the host and die with it. Dropping the pointers makes the next
        // call to host build a new set.
        QObject::connect(m_host, &QObject::destroyed, this, [this] { reset(); });
        // m_host and the pages are already set, so a placer that calls host again gets this one.
        if (m_placeHost)
            m_placeHost(m_host);
    }
    return m_host;
}

void EditOutputPages::reset()
{
    m_host = nullptr;
    m_pages[0] = m_pages[1] = nullptr;
    m_target = 1;
}

// Any n other than 2 means page 1. The call to host may create widgets, so the worker comes here
// only through runOnUiThread.
CMEditView* EditOutputPages::page(int n)
{
    host();
    return m_pages[n == 2 ? 1 : 0];
}

void EditOutputPages::selectTarget(int n)
{
    m_target = n == 2 ? 2 : 1;
    CMEditView* p = page(m_target);
    p->ClearText();
    host()->setCurrentWidget(p);
    if (host()->parentWidget() == nullptr)
        host()->show();
    else
        host()->window()->show();
    // Showing the window does not reveal a container inside it that was hidden explicitly, so the
    // hidden ancestors up to the window are shown one by one.
    for (QWidget* w = host(); w != nullptr; w = w->parentWidget())
        if (w->isHidden() && !w->isWindow())
            w->show();
}

void EditOutputPages::runOnUiThread(const std::function<void()>& fn)
{
    callOnUiThread(this, fn);
}

// The target is looked up when the call runs on the user-interface thread. Code -6 only brings the
// page to the front and adds no text.
void EditOutputPages::send(int code, const std::string& text)
{
    runOnUiThread([this, code, text] {
        CMEditView* p = page(m_target);
        if (code == -6)
            host()->setCurrentWidget(p);
        else
            p->notifyPage(code, text);
        if (code == 0 || code == -7)
            p->viewport()->update();
    });
}

namespace {

// The handle must stand for a CAsmView: it is cast to that type first and only then to CMEditView.
CMEditView* viewOf(EDIT_VIEW view)
{
    return static_cast<CMEditView*>(static_cast<CAsmView*>(view));
}

}  // namespace

void installEditorServices()
{
    EditServiceHooks hooks;
    hooks.resetBuildMarks = [](int empty) { resetBuildMarks(empty); };
    hooks.addBuildMark = [](const char* file, int line) { Edit_Add_Build_Message(file, line); };
    hooks.putTextAtLine = [](EDIT_VIEW view, int line, const char* text, int mode) {
        if (view != nullptr)
            viewOf(view)->PutTextAtLine(line, text, mode);
    };
    hooks.saveDocument = [](EDIT_VIEW view) {
        // A null view reports failure, and a document is saved under its present path.
        return view != nullptr && viewOf(view)->document()->DoSave(viewOf(view)->document()->path());
    };
    hooks.markBreakpointLines = markBreakpointLines;
    hooks.storeBreakpointLines = storeAllBreakpointLines;
    installEditServices(hooks);
    IDE_SERVICES services;
    services.output2Append = [](const char* text) {
        EditOutputPages& pages = EditOutputPages::instance();
        // Null and empty text both just bring page 2 to the front. The text goes to page 2
        // whatever the current find target is.
        pages.runOnUiThread([text = std::string(text ? text : "")] {
            EditOutputPages& p = EditOutputPages::instance();
            CMEditView* page2 = p.page(2);
            if (text.empty()) {
                p.host()->setCurrentWidget(page2);
                return;
            }
            page2->notifyPage(-7, text);
            page2->viewport()->update();
        });
    };
    Ide_Install_Services(services);
}

}  // namespace kvx
