// A protected source saved by the editor is read by the assembler's INCLUDE: both use the one
// scrambling rule.
#include <filesystem>
#include <fstream>

#include "asm/assemble.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/kinds.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/chip_database.h"
#include "support/editor_fixture.h"
#include "support/source_build.h"
#include "support/source_setup.h"

namespace {

// Joins the editor fixture to a source build. The assembler keeps its listing, input, chip list
// and main path in globals, so TearDown clears them before the editor's own teardown and the next
// test starts without them.
class ScrIncludeTest : public kvxtest::EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        kvxtest::resetSourceBuild();
        // The CHIP line of the source is looked up in this list, so the chip has to be there
        // before assembleFile runs.
        g_ChipList.chips.push_back(kvxtest::makeTestChip("KVX8T256", 256));
        build_.chip.clear();   // the source selects its chip from the list
    }
    void TearDown() override
    {
        kvx::resetListingState();
        kvx::resetInputState();
        kvx::clearCurrentFolder();
        g_ChipList.RemoveAll();
        g_MainPath.clear();
        EditorTest::TearDown();
    }

    // The pass as a build runs it.
    kvxtest::SourceBuild build_{"scr"};
};

TEST_F(ScrIncludeTest, TheAssemblerReadsWhatTheEditorProtected)
{
    CMEditDoc doc;
    doc.OnNewDocument();
    doc.lines[0]->text = "SECRET EQU 42";
    doc.lines.append("OTHER  EQU 7");
    services.inputs = {"pass", "pass"};
    ASSERT_TRUE(doc.OnSaveDocument(file("lib.SCR")));
    // Shows that the text on disk is really scrambled; with a plain file the include below would
    // succeed without proving anything.
    ASSERT_EQ(read(file("lib.SCR")).find("SECRET"), std::string::npos);

    // AFTER stands behind the INCLUDE, so finding it shows that the assembler returned to the main
    // file once the protected one ended. No password is supplied for the include.
    const std::string main = write("main.asm", "  CHIP KVX8T256\r\n  INCLUDE lib.SCR\r\nAFTER EQU 1\r\n");
    build_.assembleFile(main);
    std::string messages;
    for (int i = 0; i < g_MessageList.GetCount(); ++i)
        messages += g_MessageList.GetAt(i).file + ": " + g_MessageList.GetAt(i).text + "\n";
    // A missing symbol ends the test here with the assembler's messages, so the value checks below
    // never dereference null.
    for (const char* name : {"SECRET", "OTHER", "AFTER"}) {
        SYMBOL_ENTRY* s = Asm_Find_Symbol_Kind(name, kvx::kKindValue);
        ASSERT_NE(s, nullptr) << name << "\n" << messages;
    }
    EXPECT_EQ(Asm_Find_Symbol_Kind("SECRET", kvx::kKindValue)->value, 42u);
    EXPECT_EQ(Asm_Find_Symbol_Kind("OTHER", kvx::kKindValue)->value, 7u);
}

}  // namespace
