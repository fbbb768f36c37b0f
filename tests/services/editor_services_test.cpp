// The editor services reach the installed hooks, and do nothing without them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/editor_services.h"

namespace {

// Replaces the editor by recording functions: each appends one line to this shared list, and the
// tests compare the list with the calls they made. The hooks are global to the process, so the
// fixture empties them before and after every test.
std::vector<std::string> g_Calls;

void recordReset(int empty) { g_Calls.push_back("reset " + std::to_string(empty)); }
void recordMark(const char* file, int line)
{
    g_Calls.push_back("mark " + std::string(file) + " " + std::to_string(line));
}
void recordPut(EDIT_VIEW, int line, const char* text, int mode)
{
    g_Calls.push_back("put " + std::to_string(line) + " " + text + " " + std::to_string(mode));
}
// The answer depends on the view, so a true result shows that the pointer came through.
bool recordSave(EDIT_VIEW view)
{
    g_Calls.push_back("save");
    return view != nullptr;
}

class EditorServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Calls.clear();
        kvx::installEditServices({});
    }
    void TearDown() override { kvx::installEditServices({}); }
};

TEST_F(EditorServices, WithoutHooksNothingHappensAndSavesFail)
{
    Edit_Reset_Build_Marks(1);
    kvx::editAddBuildMark("a.asm", 3);
    Edit_Put_Text_At_Line(nullptr, 1, "x", 0);
    // The list's address serves only as some non-null view; nothing reads through it as a view.
    EXPECT_FALSE(kvx::editSaveDocument(&g_Calls));
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(EditorServices, InstalledHooksReceiveEveryCall)
{
    // The hooks are given by position: reset, mark, put, save.
    kvx::installEditServices({recordReset, recordMark, recordPut, recordSave});
    Edit_Reset_Build_Marks(0);
    kvx::editAddBuildMark("a.asm", 3);
    Edit_Put_Text_At_Line(nullptr, 7, "line", 1);
    EXPECT_TRUE(kvx::editSaveDocument(&g_Calls));
    const std::vector<std::string> expected = {"reset 0", "mark a.asm 3", "put 7 line 1", "save"};
    EXPECT_EQ(g_Calls, expected);
}

}  // namespace
