// Reopening a file in its other form inside the main frame: a source shown as a binary dump and
// back, the new window in the old one's place and the old one closed; a file that cannot be read
// again keeps its window. Add to Watch fills the watch list of the hex-dump bar.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <filesystem>
#include <fstream>

#include "debugger/ui/debug_bars.h"
#include "debugger/ui/mem_dump.h"
#include "debugger/ui/memory_model.h"
#include "debugger/watch_slots.h"
#include "shell/child_frame.h"
#include "shell/plain_source_view.h"
#include "support/qt_shell.h"

namespace {

// Runs the queued close and the deferred deletion of the closed frame.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The debugger's bars in the frame: their makers are installed before the frame is created.
struct DebugBarsInstalled {
    DebugBarsInstalled() { kvx::installDebugBars(); }
};

class ReopenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell.app->docManager().AddDocTemplate(kvx::makePlainSourceTemplate());
        shell.app->docManager().AddDocTemplate(kvx::makeMemDumpTemplate());
        path = shell.folder.file("MAIN.ASM");
        std::ofstream(path, std::ios::binary) << "ABCD\r\n";
    }

    kvx::CDocTemplate* sources() { return shell.app->docManager().GetTemplates()[0]; }
    kvx::CDocTemplate* dumps() { return shell.app->docManager().GetTemplates()[1]; }

    DebugBarsInstalled bars;
    kvxtest::ShellFixture shell;
    std::string path;
};

TEST_F(ReopenTest, SourceAsBinaryAndBack)
{
    kvx::CDocument* source = shell.app->docManager().OpenDocumentFile(path);
    ASSERT_NE(source, nullptr);
    kvx::CMDIChildWnd* oldFrame = source->GetFirstView()->GetParentFrame();
    oldFrame->showNormal();
    oldFrame->setGeometry(30, 40, 400, 200);
    const QRect place = oldFrame->geometry();
    Edit_Reopen_As(source->GetFirstView(), ".BIN");
    settle();
    ASSERT_EQ(dumps()->GetDocuments().size(), 1u);
    EXPECT_TRUE(sources()->GetDocuments().empty()) << "the source window is closed";
    kvx::CDocument* dumpDoc = dumps()->GetDocuments()[0];
    auto* dump = dynamic_cast<kvx::MemDump*>(dumpDoc->GetFirstView());
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(dump->rowText(0).substr(0, 17), "0000  41 42 43 44");
    kvx::CMDIChildWnd* dumpFrame = dump->GetParentFrame();
    if (!dumpFrame->isMaximized()) {
        EXPECT_EQ(dumpFrame->geometry(), place);
    }
    Edit_Reopen_As(dump, ".ASM");
    settle();
    EXPECT_EQ(sources()->GetDocuments().size(), 1u);
    EXPECT_TRUE(dumps()->GetDocuments().empty());
}

TEST_F(ReopenTest, AFileThatCannotBeReadKeepsItsWindow)
{
    kvx::CDocument* source = shell.app->docManager().OpenDocumentFile(path);
    ASSERT_NE(source, nullptr);
    std::filesystem::remove(path);
    kvxtest::MessageBoxRecorder boxes;
    boxes.install();
    Edit_Reopen_As(source->GetFirstView(), ".BIN");
    settle();
    EXPECT_TRUE(dumps()->GetDocuments().empty());
    EXPECT_EQ(sources()->GetDocuments().size(), 1u);
    EXPECT_FALSE(boxes.texts.empty());
}

TEST_F(ReopenTest, AddToWatchShowsTheNameInTheWatchList)
{
    Dbg_Clear_Watch_Slots();
    Ide_Add_To_Watch("counter");
    Ide_Add_To_Watch("counter");
    Ide_Add_To_Watch("limit");
    auto* bar = qobject_cast<kvx::CTabHBar*>(shell.frame->tabHBar());
    ASSERT_NE(bar, nullptr);
    const kvx::WatchModel* watch = bar->watchModel();
    // Slots 0 and 1 hold the names; without a build they resolve to nothing and show no value.
    EXPECT_EQ(watch->index(0, 0).data().toString().toStdString(), "counter");
    EXPECT_EQ(watch->index(1, 0).data().toString().toStdString(), "limit");
    EXPECT_EQ(watch->index(2, 0).data().toString().toStdString(), "");
    EXPECT_EQ(watch->index(0, 1).data().toString().toStdString(), "");
    EXPECT_TRUE(bar->isVisible());
    Dbg_Clear_Watch_Slots();
}

}  // namespace
