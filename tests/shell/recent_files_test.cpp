// The recent-files and recent-projects lists in KVXASM.IN2 [RECENT_FILE].
#include <gtest/gtest.h>

#include "platform/ini.h"
#include "services/paths.h"
#include "shell/recent_files.h"
#include "support/files.h"
#include "support/qt_shell.h"

namespace {

using kvx::CIdeRecentFileList;

TEST(RecentFiles, AddMovesAnEntryFirstAndDropsTheOldestWhenFull)
{
    // The list is filled and read in memory here, with room for four paths.
    CIdeRecentFileList list("RECENT_FILE", "Proj%d", 4);
    for (const char* p : {"/p/a.prj", "/p/b.prj", "/p/c.prj", "/p/d.prj"})
        list.Add(p);
    EXPECT_EQ(list[0], "/p/d.prj");
    // The match ignores case and the newer spelling is kept: d, c, b, a becomes B, d, c, a, so
    // a.prj still holds the last place.
    list.Add("/P/B.PRJ");   // the same file in another case moves up
    EXPECT_EQ(list[0], "/P/B.PRJ");
    EXPECT_EQ(list[1], "/p/d.prj");
    EXPECT_EQ(list[3], "/p/a.prj");
    list.Add("/p/e.prj");
    EXPECT_EQ(list[0], "/p/e.prj");
    EXPECT_EQ(list[3], "/p/c.prj");   // a.prj dropped
    // Removing moves the later entries up one place and leaves the last place empty.
    list.Remove(0);
    EXPECT_EQ(list[0], "/P/B.PRJ");
    EXPECT_EQ(list[3], "");
}

TEST(RecentFiles, TheSharedSectionEndsWithExactlyTheEntriesOfBothLists)
{
    kvxtest::TempFolder folder{"recent"};
    const std::string in2 = folder.file("KVXASM.IN2");
    // Key numbers count from one and list positions from zero, so File7 is read into files[6] and
    // Proj3 into projects[2].
    kvx::iniWriteString(in2, "RECENT_FILE", "File7", "/stale.asm");
    kvx::iniWriteString(in2, "RECENT_FILE", "Proj1", "/x/old.prj");
    kvx::iniWriteString(in2, "RECENT_FILE", "Proj3", "/x/third.prj");
    CIdeRecentFileList files("RECENT_FILE", "File%d", 12);
    CIdeRecentFileList projects("RECENT_FILE", "Proj%d", 4);
    files.ReadList(in2);
    projects.ReadList(in2);
    EXPECT_EQ(files[6], "/stale.asm");
    EXPECT_EQ(projects[1], "");   // an empty place stays empty
    EXPECT_EQ(projects[2], "/x/third.prj");
    files.Remove(6);
    files.Add("/w/main.asm");
    // Adding shifts the empty place along with the entries: old.prj moves to position 1, the gap
    // to 2 and third.prj to 3, which is why Proj3 is absent below and Proj4 present.
    projects.Add("/w/lamp.prj");
    // At exit: the projects list clears the section first, then the files list adds to it.
    projects.WriteToSettings(in2, true);
    // Passing true here would wipe the Proj keys just written.
    files.WriteToSettings(in2, false);
    // The stale File7 key goes with the clearing, and empty places write no key.
    EXPECT_EQ(kvx::iniGetKeys(in2, "RECENT_FILE"),
              (std::vector<std::string>{"Proj1", "Proj2", "Proj4", "File1"}));
    EXPECT_EQ(kvx::iniGetString(in2, "RECENT_FILE", "Proj1", ""), "/w/lamp.prj");
    EXPECT_EQ(kvx::iniGetString(in2, "RECENT_FILE", "Proj4", ""), "/x/third.prj");
    EXPECT_EQ(kvx::iniGetString(in2, "RECENT_FILE", "File1", ""), "/w/main.asm");
}

TEST(RecentFiles, MenuTextsAreNumberedAndShortenedKeepingTheName)
{
    CIdeRecentFileList list("RECENT_FILE", "File%d", 12);
    list.Add("/home/user/projects/kvx/samples/lamp/lamp.asm");
    const std::string text = list.MenuText(0);
    EXPECT_EQ(text.substr(0, 3), "&1 ");
    // The three characters of "&1 " are not counted; the 45-character path must fit in 30.
    EXPECT_LE(text.size() - 3, 30u);
    EXPECT_EQ(text.substr(text.size() - 8), "lamp.asm");
    EXPECT_NE(text.find("..."), std::string::npos);
    EXPECT_EQ(kvx::abbreviatePath("/a/b.asm", 30, kvx::PathRoot::FirstFolder), "/a/b.asm");
}

}  // namespace
