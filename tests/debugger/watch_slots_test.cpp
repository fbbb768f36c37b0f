// The watch slots in the per-project settings: [WATCH] saved and loaded with the project (and in
// KVXASM.IN2 without one), a malformed section that loads what is valid and loses nothing else,
// and the slots freed when the program forgets the project.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "codegen/build_state.h"
#include "codegen/settings_load.h"
#include "debugger/project_settings.h"
#include "debugger/symbol_services.h"
#include "debugger/watch_slots.h"
#include "ide/projects.h"
#include "platform/ini.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "support/temp_folder.h"

namespace {

// Fixture that keeps both possible settings files in a temporary folder. A test picks the file
// through g_ProjectOpen and g_MainPath, fills slots or writes a section by hand, then calls
// Dbg_Load_Save_Debug_Settings, where 0 saves and 1 loads. The slots, the option and the paths are
// globals, so SetUp and TearDown both clear the slots to keep one test's names out of the next.
class WatchSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dbg_Clear_Watch_Slots();
        g_SymbolSearchOptions = 0;
        project_ = (folder_.path() / "LAMP.PRJ").string();
        in2_ = (folder_.path() / "KVXASM.IN2").string();
        // Kept so that TearDown can put the path back; the folder it is replaced with belongs to
        // this fixture only.
        savedIn2_ = g_In2Path;
        g_In2Path = in2_;
        g_ProjectOpen = 1;
        g_MainPath = project_;
    }
    void TearDown() override
    {
        Dbg_Clear_Watch_Slots();
        g_SymbolSearchOptions = 0;
        g_ProjectOpen = 0;
        g_MainPath.clear();
        g_In2Path = savedIn2_;
    }

    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void write(const std::string& path, const std::string& text)
    {
        // Binary mode keeps each \r\n as given, and the temporary stream closes at the end of the
        // statement, so the text is on disk before a load reads it.
        std::ofstream(path, std::ios::binary) << text;
    }

    kvxtest::TempFolder folder_{"watch"};
    std::string project_;
    std::string in2_;
    std::string savedIn2_;
};

TEST_F(WatchSettings, SaveWritesExactlyTheUsedSlotsAndTheOptionAndLoadsThemBack)
{
    // VAR7 belongs to a slot that stays free, so the save has to drop the old key, not merge with
    // it; OPTION has to go from 1 to 3.
    write(project_, "[INI]\r\nMAIN_FILE=MAIN.ASM\r\n[WATCH]\r\nVAR7=old\r\nOPTION=1\r\n"
                    "[OTHER]\r\nITEM_1=A.LIB\r\n");
    Dbg_Set_Watch_Slot(0, "counter", 0x20);
    // kMemRefNone marks a used slot whose name has no address yet, unlike kMemRefFree, so VAR5 is
    // still saved.
    Dbg_Set_Watch_Slot(5, "flags.2", kMemRefNone);
    g_SymbolSearchOptions = 3;
    Dbg_Load_Save_Debug_Settings(0);
    EXPECT_EQ(kvx::iniGetKeys(project_, "WATCH"),
              (std::vector<std::string>{"VAR0", "VAR5", "OPTION"}));
    EXPECT_EQ(kvx::iniGetString(project_, "WATCH", "OPTION", ""), "3");
    // The other sections stay as they were.
    EXPECT_EQ(kvx::iniGetString(project_, "INI", "MAIN_FILE", ""), "MAIN.ASM");
    EXPECT_EQ(kvx::iniGetString(project_, "OTHER", "ITEM_1", ""), "A.LIB");

    Dbg_Clear_Watch_Slots();
    g_SymbolSearchOptions = 0;
    // Slot 9 has no key in the saved section, so it shows whether a load also frees slots the file
    // does not mention.
    Dbg_Set_Watch_Slot(9, "stale", 0x30);
    Dbg_Load_Save_Debug_Settings(1);
    // Loaded names wait for debugging to resolve them; a slot without a key is freed.
    EXPECT_EQ(g_WatchNames[0], "counter");
    EXPECT_EQ(g_WatchRefs[0], kMemRefNone);
    EXPECT_EQ(g_WatchNames[5], "flags.2");
    EXPECT_EQ(g_WatchRefs[9], kMemRefFree);
    EXPECT_EQ(g_SymbolSearchOptions, 3);
}

TEST_F(WatchSettings, WithoutAProjectTheSlotsGoToTheSecondSettingsFile)
{
    g_ProjectOpen = 0;
    g_MainPath = (folder_.path() / "MAIN.ASM").string();
    // A section already in the file shows that the save adds [WATCH] beside it.
    write(in2_, "[ICE]\r\nICE_Load=1\r\n");
    Dbg_Set_Watch_Slot(15, "last", 0x7F);
    Dbg_Load_Save_Debug_Settings(0);
    EXPECT_EQ(kvx::iniGetString(in2_, "WATCH", "VAR15", ""), "last");
    EXPECT_EQ(kvx::iniGetString(in2_, "ICE", "ICE_Load", ""), "1");
}

TEST_F(WatchSettings, MalformedSectionLoadsWhatIsValidAndLosesNothingElse)
{
    const std::string longName(400, 'x');
    // The indexes 16 and -1 fall just outside slots 0 to 15, VAR2 has a key but no name, and VAR3
    // has 400 characters, of which 259 are kept.
    write(project_, "[WATCH]\r\n"
                    "VAR1=good\r\n"
                    "garbage line without a key\r\n"
                    "VAR16=beyond the slots\r\n"
                    "VAR-1=negative\r\n"
                    "VAR2=\r\n"
                    "VAR3=" + longName + "\r\n"
                    "OPTION=junk\r\n"
                    "[OTHER]\r\nITEM_1=KEEP.INC\r\n");
    Dbg_Load_Save_Debug_Settings(1);
    EXPECT_EQ(g_WatchNames[1], "good");
    EXPECT_EQ(g_WatchRefs[2], kMemRefFree);
    // A name longer than the settings buffer is cut to it, never read past it.
    EXPECT_EQ(g_WatchNames[3], std::string(259, 'x'));
    // Slots 0 and 15 are the nearest valid ones to -1 and 16, where a clamped index would land.
    for (int i : {0, 4, 15})
        EXPECT_EQ(g_WatchRefs[i], kMemRefFree) << i;
    EXPECT_EQ(g_SymbolSearchOptions, 0);
    // Saving again rewrites only [WATCH].
    Dbg_Load_Save_Debug_Settings(0);
    EXPECT_EQ(kvx::iniGetString(project_, "OTHER", "ITEM_1", ""), "KEEP.INC");
    EXPECT_EQ(kvx::iniGetString(project_, "WATCH", "VAR1", ""), "good");
    // The default "none" comes back only if the key is gone: the save writes from the slots, and
    // no slot holds VAR16.
    EXPECT_EQ(kvx::iniGetString(project_, "WATCH", "VAR16", "none"), "none");
}

TEST_F(WatchSettings, ForgettingTheProjectFreesEverySlot)
{
    Dbg_Set_Watch_Slot(4, "kept", 0x10);
    Ide_Reset_Project_State();
    EXPECT_EQ(g_WatchRefs[4], kMemRefFree);
    EXPECT_TRUE(g_WatchNames[4].empty());
}

}  // namespace
