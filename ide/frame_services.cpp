// The frame, document and output-window operations of the settings, project and build code,
// dispatched to the set the front end installed.
#include "ide/frame_services.h"


namespace {

// Passes the frame, document and output-window operations on to callbacks held in one shared set,
// so that settings, project and build code runs with or without a front end. installFrameServices
// merges callbacks into the set, and each operation fetches its own member and calls it when
// filled. An empty member makes the operation do nothing, or return an empty list or 0.
kvx::FrameServices g_frame;

// Gives a reference into g_frame, not a copy, so a callback must not install or reset services
// while it runs.
template <typename Fn>
const Fn& member(Fn kvx::FrameServices::*which)
{
    return g_frame.*which;
}

}  // namespace

namespace kvx {

// Merges instead of replacing: an empty member leaves the earlier callback in place, so several
// calls can each supply a part. Only resetFrameServices takes a callback out again.
void installFrameServices(const FrameServices& services)
{
    // Generic because the members have different signatures.
    auto keep = [](auto& mine, const auto& theirs) {
        if (theirs)
            mine = theirs;
    };
    keep(g_frame.documents, services.documents);
    keep(g_frame.openDocument, services.openDocument);
    keep(g_frame.closeOutputWindow, services.closeOutputWindow);
    keep(g_frame.showOutputWindow, services.showOutputWindow);
    keep(g_frame.moveBuildMessage, services.moveBuildMessage);
    keep(g_frame.updateFrameTitle, services.updateFrameTitle);
    keep(g_frame.invalidateAllViews, services.invalidateAllViews);
    keep(g_frame.checkDiskChanges, services.checkDiskChanges);
    keep(g_frame.refreshProjectIndexes, services.refreshProjectIndexes);
    keep(g_frame.useActiveSourceForBuild, services.useActiveSourceForBuild);
    keep(g_frame.loadRecentLists, services.loadRecentLists);
    keep(g_frame.addRecentProject, services.addRecentProject);
    keep(g_frame.createTitleTip, services.createTitleTip);
    keep(g_frame.welcome, services.welcome);
    keep(g_frame.evClockDialog, services.evClockDialog);
    keep(g_frame.writeSearchHistories, services.writeSearchHistories);
}

void resetFrameServices()
{
    g_frame = FrameServices{};
}

// The vector is the caller's own, but the documents in it are only borrowed and must not be
// deleted.
std::vector<OpenDocument*> openDocuments()
{
    if (const auto& fn = member(&FrameServices::documents))
        return fn();
    return {};
}

void openDocumentFile(const std::string& path)
{
    if (const auto& fn = member(&FrameServices::openDocument))
        fn(path);
}

void moveBuildMessage(int direction)
{
    if (const auto& fn = member(&FrameServices::moveBuildMessage))
        fn(direction);
}

int evClockDialog(int& range, int& value)
{
    if (const auto& fn = member(&FrameServices::evClockDialog))
        return fn(range, value);
    // Without a dialog, range and value stay as they were and 0 reads as not confirmed.
    return 0;
}

void loadRecentLists()
{
    if (const auto& fn = member(&FrameServices::loadRecentLists))
        fn();
}

void addRecentProject(const std::string& path)
{
    if (const auto& fn = member(&FrameServices::addRecentProject))
        fn(path);
}

void checkDiskChanges()
{
    if (const auto& fn = member(&FrameServices::checkDiskChanges))
        fn();
}

void refreshProjectIndexes()
{
    if (const auto& fn = member(&FrameServices::refreshProjectIndexes))
        fn();
}

void writeSearchHistories()
{
    if (const auto& fn = member(&FrameServices::writeSearchHistories))
        fn();
}

void useActiveSourceForBuild()
{
    if (const auto& fn = member(&FrameServices::useActiveSourceForBuild))
        fn();
}

void createTitleTip()
{
    if (const auto& fn = member(&FrameServices::createTitleTip))
        fn();
}

}  // namespace kvx

namespace {

// Serves the members without arguments or result; the others need member() directly.
void call(std::function<void()> kvx::FrameServices::*which)
{
    if (const auto& fn = member(which))
        fn();
}

}  // namespace

void Ide_Close_Output_Window()
{
    call(&kvx::FrameServices::closeOutputWindow);
}

void Ide_Show_Output_Window(std::string_view title)
{
    if (const auto& fn = member(&kvx::FrameServices::showOutputWindow))
        fn(title);
}

void Ide_Update_Frame_Title()
{
    call(&kvx::FrameServices::updateFrameTitle);
}

void Ide_Invalidate_All_Views()
{
    call(&kvx::FrameServices::invalidateAllViews);
}

void Ide_For_Each_Document(const std::function<void(kvx::OpenDocument&)>& fn)
{
    // Walks the list as it stood at the start, so a document that fn opens is not visited.
    for (kvx::OpenDocument* doc : kvx::openDocuments())
        fn(*doc);
}

int Ide_Welcome(std::string_view text1, std::string_view text2, std::string_view text3)
{
    if (const auto& fn = member(&kvx::FrameServices::welcome))
        return fn(text1, text2, text3);
    // Reads as the box not being ticked.
    return 0;
}

