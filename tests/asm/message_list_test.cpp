// Build message list: capacity, entries as added, counts kept by the navigator.
#include "asm/message_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Covers g_MessageList, a bounded list of build messages, and g_BuildMessages, the navigator that
// counts its warnings and errors and steps through them. Tests add entries with file, line, text
// and type (0 plain, 1 warning, 2 error) and then recount, because the counts stay as they were at
// the last recount. The navigator reaches the editor through two hooks, which tests replace with
// lambdas that record the calls. Both objects are global, so the fixture empties the list around
// each test.
class MessageListTest : public testing::Test {
protected:
    void SetUp() override
    {
        Asm_Reset_Message_List();
        // Hooks set by tests capture locals by reference, so one left from a finished test must
        // not be called again.
        g_BuildMessages.repaintOutputWindow = nullptr;
        g_BuildMessages.showEntry = nullptr;
    }
    void TearDown() override { Asm_Reset_Message_List(); }
};

TEST_F(MessageListTest, HundredthIsKeptHundredAndFirstRefused)
{
    EXPECT_EQ(g_MessageList.Capacity(), 100);
    EXPECT_EQ(g_MessageList.Add(nullptr, 0, "Compile ...", 0), 1);
    for (int i = 2; i <= 99; ++i)
        ASSERT_EQ(g_MessageList.Add("/src/main.asm", i, "Syntax error happen !!!", 1), 1);
    EXPECT_EQ(g_MessageList.Add("/src/main.asm", 100, "Over_Range", 2), 1);
    EXPECT_EQ(g_MessageList.GetCount(), 100);
    // Add returns 0 for the entry past capacity and leaves the list as it was, rather than pushing
    // out an old one.
    EXPECT_EQ(g_MessageList.Add("/src/main.asm", 101, "lost", 2), 0);
    EXPECT_EQ(g_MessageList.GetCount(), 100);
    EXPECT_EQ(g_MessageList.GetAt(99).text, "Over_Range");
    EXPECT_EQ(g_MessageList.GetAt(99).type, kMessageError);
}

TEST_F(MessageListTest, EntriesKeepWhatWasAddedInOrder)
{
    g_MessageList.Add(nullptr, 0, "ECHO text", 0);
    g_MessageList.Add(std::string("/a/b.inc"), 12, "warning text", 1);
    ASSERT_EQ(g_MessageList.GetCount(), 2);
    const CMessageEntry& first = g_MessageList.GetAt(0);
    // A null file name is stored as an empty string.
    EXPECT_EQ(first.file, "");
    EXPECT_EQ(first.line, 0);
    EXPECT_EQ(first.text, "ECHO text");
    const CMessageEntry& second = g_MessageList.GetAt(1);
    EXPECT_EQ(second.file, "/a/b.inc");
    EXPECT_EQ(second.line, 12);
    EXPECT_EQ(second.type, kMessageWarning);
}

TEST_F(MessageListTest, CountsChangeOnlyAtRecount)
{
    int repaints = 0;
    g_BuildMessages.repaintOutputWindow = [&] { ++repaints; };
    g_MessageList.Add(nullptr, 0, "Compile ...", 0);
    g_MessageList.Add("/m.asm", 3, "w", 1);
    g_MessageList.Add(nullptr, 0, "error without position", 2);
    g_MessageList.Add("/m.asm", 9, "e", 2);
    EXPECT_EQ(g_BuildMessages.errorCount, 0);
    // Set away from 0 so that the reset done by the recount can be seen.
    g_BuildMessages.current = 3;
    g_BuildMessages.RecountAndRepaint();
    EXPECT_EQ(g_BuildMessages.errorCount, 2);
    EXPECT_EQ(g_BuildMessages.warningCount, 1);
    EXPECT_EQ(g_BuildMessages.entryCount, 4);
    EXPECT_EQ(g_BuildMessages.current, 0);
    EXPECT_EQ(repaints, 1);

    // An error added now is not counted until the next recount.
    g_MessageList.Add("/m.asm", 10, "later", 2);
    EXPECT_EQ(g_BuildMessages.errorCount, 2);
    EXPECT_EQ(g_BuildMessages.entryCount, 4);

    g_BuildMessages.Reset();
    EXPECT_EQ(g_MessageList.GetCount(), 0);
    EXPECT_EQ(g_BuildMessages.errorCount, 0);
    EXPECT_EQ(g_BuildMessages.warningCount, 0);
    EXPECT_EQ(g_BuildMessages.entryCount, 0);
    EXPECT_EQ(g_MessageList.Add(nullptr, 0, "Compile ...", 0), 1);
}

TEST(MessageListCapacity, ComesFromTheConstructor)
{
    CMessageList small(2);
    EXPECT_EQ(small.Add(nullptr, 0, "a", 0), 1);
    EXPECT_EQ(small.Add(nullptr, 0, "b", 0), 1);
    EXPECT_EQ(small.Add(nullptr, 0, "c", 0), 0);
    small.RemoveAll();
    EXPECT_TRUE(small.IsEmpty());
}

} // namespace

// The walk over warnings and errors: each step of a table moves the navigator and says where it
// stands and which entries the editor was asked to show.
struct NavStep {
    int direction;       // 1 next, -1 previous
    // Counted from 1, with 0 for none: the first warning, GetAt(1), is position 2.
    int current;         // position afterwards
    int shownEntry;      // entry handed to the editor (0 none)
};

TEST_F(MessageListTest, NextAndPreviousWalkWarningsAndErrorsAndStopAtTheEnds)
{
    g_MessageList.Add(nullptr, 0, "Compile ...", 0);
    g_MessageList.Add("/m.asm", 3, "w", 1);
    g_MessageList.Add(nullptr, 0, "plain", 0);
    g_MessageList.Add(nullptr, 0, "error without position", 2);
    g_MessageList.Add("/m.asm", 9, "e", 2);
    g_BuildMessages.Recount();
    std::vector<int> shown;
    int repaints = 0;
    g_BuildMessages.showEntry = [&](int n, const CMessageEntry&) { shown.push_back(n); };
    g_BuildMessages.repaintOutputWindow = [&] { ++repaints; };
    // Plain entries 1 and 3 are never stepped on, and the walk does not wrap round at either end.
    const NavStep steps[] = {
        {1, 2, 2},    // first warning
        {1, 4, 0},    // an error without a line is current but opens nothing
        {1, 5, 5},
        {1, 5, 5},    // at the last one: kept and shown again
        {-1, 4, 0},
        {-1, 2, 2},
        {-1, 2, 2},   // at the first one: kept
    };
    for (const NavStep& step : steps) {
        shown.clear();
        if (step.direction > 0)
            g_BuildMessages.GoNext();
        else
            g_BuildMessages.GoPrevious();
        EXPECT_EQ(g_BuildMessages.current, step.current);
        EXPECT_EQ(shown, step.shownEntry ? std::vector<int>{step.shownEntry} : std::vector<int>{});
    }
    // One repaint per step, including those that keep the position or open nothing.
    EXPECT_EQ(repaints, 7);
    // The lambda refers to shown, which ends with this test.
    g_BuildMessages.showEntry = nullptr;
}

TEST_F(MessageListTest, OnlyPlainMessagesOrNoneLeaveThePositionAtZero)
{
    int repaints = 0;
    g_BuildMessages.repaintOutputWindow = [&] { ++repaints; };
    // Recount updates the counts without a repaint, unlike RecountAndRepaint.
    g_BuildMessages.Recount();
    g_BuildMessages.GoNext();
    EXPECT_EQ(g_BuildMessages.ShowCurrent(), 0);
    EXPECT_EQ(repaints, 0);   // an empty list shows nothing
    g_MessageList.Add(nullptr, 0, "Compile ...", 0);
    g_MessageList.Add(nullptr, 0, "Success", 0);
    g_BuildMessages.Recount();
    g_BuildMessages.GoNext();
    EXPECT_EQ(g_BuildMessages.current, 0);
    // The result tells whether the list has entries, not whether one is selected: 1 here with
    // current still 0.
    EXPECT_EQ(g_BuildMessages.ShowCurrent(), 1);
}
