// Line markers: marks made when a file opens, shared lines, following lines through a save,
// lists beyond 255 entries, kinds cleared independently, slots freed on release.
#include "editor/markers.h"

#include "asm/message_list.h"
#include "services/editor_services.h"

#include "support/editor_fixture.h"

namespace {

class MarkersTest : public kvxtest::EditorTest {
protected:
    // A document of n lines "line1".."linen" opened from disk.
    std::string makeFile(const std::string& name, int n)
    {
        std::string bytes;
        for (int i = 1; i <= n; ++i)
            bytes += "line" + std::to_string(i) + "\r\n";
        return write(name, bytes);
    }
    static int lineWithMark(const CMEditDoc& doc, int kind)
    {
        for (int i = 0; i < doc.lines.size(); ++i)
            if (Edit_Line_Marker(doc.lines[i], kind) == 1)
                return i + 1;
        return 0;
    }
};

TEST_F(MarkersTest, OpeningMarksLinesAndDropsEntriesBeyondTheEnd)
{
    const std::string path = makeFile("a.asm", 5);
    Edit_Add_Build_Message(path.c_str(), 3);
    Edit_Add_Build_Message(path.c_str(), 3);   // shares the line
    Edit_Add_Build_Message(path.c_str(), 9);   // beyond the end
    Edit_Add_Build_Message("", 1);             // no file: nothing
    EXPECT_EQ(g_BuildMessageMarks.count(), 3);
    CMEditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(g_BuildMessageMarks.entry(2).line, 0);   // dead
    Edit_Goto_Build_Message(2);
    EXPECT_EQ(lineWithMark(doc, 0), 3);                // the same line is current
    Edit_Goto_Build_Message(1);
    EXPECT_EQ(lineWithMark(doc, 0), 3);
}

TEST_F(MarkersTest, SaveMovesEntriesWithTheirLinesAndKillsSharingEntries)
{
    const std::string path = makeFile("b.asm", 5);
    Edit_Add_Build_Message(path.c_str(), 4);
    Edit_Add_Build_Message(path.c_str(), 4);
    Edit_Select_Find_List(1);
    Edit_Add_Find_Result(path.c_str(), 2);
    CMEditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.setPath(path);
    doc.lines.insert(0, "new a");
    doc.lines.insert(0, "new b");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(g_BuildMessageMarks.entry(0).line, 6);
    EXPECT_EQ(g_BuildMessageMarks.entry(1).line, 0);
    EXPECT_EQ(g_FindPane1Marks.entry(0).line, 4);
    EXPECT_EQ(doc.lines[5]->number, 6);
}

TEST_F(MarkersTest, ListsHoldMoreThan255EntriesAndUnmarkedOnesFollowSaves)
{
    const std::string path = makeFile("c.asm", 400);
    Edit_Select_Find_List(2);
    for (int line = 1; line <= 300; ++line)
        EXPECT_EQ(Edit_Add_Find_Result(path.c_str(), line), 1);
    EXPECT_EQ(g_FindPane2Marks.count(), 300);
    CMEditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.setPath(path);
    doc.lines.remove(0);   // every line moves up by one
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(g_FindPane2Marks.entry(0).line, 0);     // its line was deleted
    EXPECT_EQ(g_FindPane2Marks.entry(1).line, 1);     // through its mark
    EXPECT_EQ(g_FindPane2Marks.entry(299).line, 299); // through the line numbers
}

TEST_F(MarkersTest, ClearingBuildMarksKeepsFindMarksOnTheSameLine)
{
    const std::string path = makeFile("d.asm", 3);
    Edit_Add_Build_Message(path.c_str(), 2);
    Edit_Select_Find_List(1);
    Edit_Add_Find_Result(path.c_str(), 2);
    CMEditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.setPath(path);
    std::uint32_t* slot = Edit_Marker_Slot(doc.lines[1]);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, 0x00010001u);
    kvx::resetBuildMarks(1);
    kvx::resetBuildMarks(0);
    EXPECT_EQ(*Edit_Marker_Slot(doc.lines[1]), 0x00010000u);
    g_FindPane1Marks.Goto(1);
    EXPECT_EQ(lineWithMark(doc, 1), 2);
}

TEST_F(MarkersTest, SlotsRunOutCleanlyAndAreFreedWhenADocumentCloses)
{
    CEditLineList lines;
    for (int i = 0; i < kMarkerSlots + 5; ++i)
        lines.append("x");
    int marked = 0;
    for (EDIT_LINE* line : lines)
        marked += Edit_Set_Line_Marker(line, 1, 0xFF, 0) != nullptr;
    EXPECT_EQ(marked, kMarkerSlots);
    EXPECT_EQ(lines[kMarkerSlots]->state & kLineSlotMask, 0u);
    for (EDIT_LINE* line : lines)
        Edit_Set_Line_Marker(line, 0, 0xFF, 0);
    for (std::uint32_t slot : g_LineMarkerSlots)
        EXPECT_EQ(slot, 0u);

    const std::string path = makeFile("e.asm", 2);
    Edit_Add_Build_Message(path.c_str(), 1);
    {
        CMEditDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path));
        doc.setPath(path);
        doc.lines[0]->state |= kLineBookmark;
        doc.OnCloseDocument();
        EXPECT_EQ(doc.lines[0]->state & kLineSlotMask, 0u);
        EXPECT_NE(doc.lines[0]->state & kLineBookmark, 0u);
    }
    for (std::uint32_t slot : g_LineMarkerSlots)
        EXPECT_EQ(slot, 0u);
}

// A build's message list begins with a line without a file ("Compile ..."); the mark list holds
// only the messages with a file, so the navigator's message numbers must be mapped onto it, or
// the second error would show the third message's line.
TEST_F(MarkersTest, BuildMessageNumbersMapOntoTheMarksOfMessagesWithAFile)
{
    const std::string path = makeFile("m.asm", 12);
    Asm_Reset_Message_List();
    g_MessageList.Add(nullptr, 0, "Compile ...", kMessagePlain);
    g_MessageList.Add(path, 4, "first error", kMessageError);
    g_MessageList.Add(nullptr, 0, "a line between", kMessagePlain);
    g_MessageList.Add(path, 9, "second error", kMessageError);
    Edit_Reset_Build_Marks(1);
    for (int i = 0; i < g_MessageList.GetCount(); ++i)
        Edit_Add_Build_Message(g_MessageList.GetAt(i).file.c_str(), g_MessageList.GetAt(i).line);
    CMEditDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));

    struct Case {
        int message, mark;
    };
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 0}, Case{4, 2}, Case{5, 0}})
        EXPECT_EQ(Edit_Build_Mark_Of_Message(c.message), c.mark) << "message " << c.message;
    Edit_Goto_Build_Message(Edit_Build_Mark_Of_Message(4));
    EXPECT_EQ(lineWithMark(doc, 0), 9);
    Edit_Goto_Build_Message(Edit_Build_Mark_Of_Message(2));
    EXPECT_EQ(lineWithMark(doc, 0), 4);
    Asm_Reset_Message_List();
}

}  // namespace
